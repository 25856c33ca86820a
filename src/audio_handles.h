#pragma once
// The handle table behind both sound-file components: ACM files presented as seekable 16-bit
// PCM streams, plain files passed through. Each component brings its own file operations.
#include <stddef.h>

#include "sound_decoder.h"

struct AudioStreamOps {
    void *(*open)(const char *path);  // for reading; null on failure
    void (*close)(void *stream);
    SoundDecoderReadProc *read;                          // (stream, buffer, size): bytes read
    int (*seek)(void *stream, long offset, int origin);  // 0 on success
    long (*tell)(void *stream);
    long (*size)(void *stream);
    const char *openName;  // names the component in its log lines
    bool logMissingFile;
};

struct AudioHandle;

struct AudioHandleTable {
    const AudioStreamOps *ops;
    AudioHandle *list;  // handle - 1 indexes it
    int length;
};

// The query used when the game gives none: name.acm is played as its uncompressed twin
// name.raw (filePath holds COMPAT_MAX_PATH bytes); never compressed.
bool audioHandlesDefaultCompressionFunc(char *filePath);

void audioHandlesCloseAll(AudioHandleTable *table);  // and frees the list

// Handles count from 1; -1 when the file cannot be opened or is not usable ACM.
int audioHandlesOpen(AudioHandleTable *table, const char *path, bool compressed, int *sampleRate);
int audioHandlesClose(AudioHandleTable *table, int handle);
int audioHandlesRead(AudioHandleTable *table, int handle, void *buffer, unsigned int size);
long audioHandlesSeek(AudioHandleTable *table, int handle, long offset, int origin);
long audioHandlesTell(AudioHandleTable *table, int handle);
long audioHandlesGetSize(AudioHandleTable *table, int handle);
