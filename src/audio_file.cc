/*
 * Connects the shared handle table to plain C stdio streams. The functions installed in the sound
 * layer forward each handle to the audioHandles code, which calls back through gAudioFileStreamOps
 * to work on the FILE. The table and the compression query are module-wide state without a lock
 * here; audioFileInit clears them before it installs the hooks.
 */
#include "audio_file.h"

#include <stdio.h>
#include <string.h>

#include "audio_handles.h"
#include "compat.h"
#include "debug.h"
#include "sound.h"

static void *audioFileStreamOpen(const char *path);
static void audioFileStreamClose(void *stream);
static int audioFileStreamRead(void *stream, void *buffer, unsigned int size);
static int audioFileStreamSeek(void *stream, long offset, int origin);
static long audioFileStreamTell(void *stream);
static long audioFileStreamSize(void *stream);

// The final false keeps a failed open out of the debug log. The name is still used in the message
// about an unusable ACM file.
static const AudioStreamOps gAudioFileStreamOps = { audioFileStreamOpen, audioFileStreamClose,
    audioFileStreamRead, audioFileStreamSeek, audioFileStreamTell, audioFileStreamSize,
    "AudiofOpen", false };

static AudioFileQueryCompressedFunc *gAudioFileQueryCompressedFunc =
    audioHandlesDefaultCompressionFunc;
// This table numbers its handles separately from the one in audio.cc, so handle 1 may exist in
// both and must go back to the functions that issued it.
static AudioHandleTable gAudioFileHandles = { &gAudioFileStreamOps, nullptr, 0 };

static void *audioFileStreamOpen(const char *path)
{
    return compat_fopen(path, "rb");
}

static void audioFileStreamClose(void *stream)
{
    fclose((FILE *)stream);
}

static int audioFileStreamRead(void *stream, void *buffer, unsigned int size)
{
    // An element size of 1 makes fread count bytes. A short count may mean the end of the file or
    // an error.
    return (int)fread(buffer, 1, size, (FILE *)stream);
}

static int audioFileStreamSeek(void *stream, long offset, int origin)
{
    return fseek((FILE *)stream, offset, origin);
}

static long audioFileStreamTell(void *stream)
{
    return ftell((FILE *)stream);
}

static long audioFileStreamSize(void *stream)
{
    return getFileSize((FILE *)stream);
}

int audioFileInit(AudioFileQueryCompressedFunc *isCompressedProc)
{
    // Comes first so that a query from an earlier init does not survive a null argument.
    audioFileExit();
    if (isCompressedProc != nullptr) {
        gAudioFileQueryCompressedFunc = isCompressedProc;
    }
    return soundSetDefaultFileIO(audioFileOpen, audioFileClose, audioFileRead, audioFileWrite,
        audioFileSeek, audioFileTell, audioFileGetSize);
}

void audioFileExit()
{
    audioHandlesCloseAll(&gAudioFileHandles);
    gAudioFileQueryCompressedFunc = audioHandlesDefaultCompressionFunc;
}

int audioFileOpen(const char *fname, int *sampleRate)
{
    // The whole name or nothing: a cut name could open some other file.
    char path[COMPAT_MAX_PATH];
    // Equality is refused too, because the terminating zero needs a byte: the longest accepted
    // name has COMPAT_MAX_PATH - 1 characters.
    if (strlen(fname) >= sizeof(path)) {
        debugPrint("AudiofOpen: name too long: %.64s...\n", fname);
        return -1;
    }
    strcpy(path, fname);

    // From here on the copy counts and not fname, since the query may have changed its extension.
    bool compressed = gAudioFileQueryCompressedFunc(path);
    return audioHandlesOpen(&gAudioFileHandles, path, compressed, sampleRate);
}

int audioFileClose(int handle)
{
    return audioHandlesClose(&gAudioFileHandles, handle);
}

int audioFileRead(int handle, void *buffer, unsigned int size)
{
    return audioHandlesRead(&gAudioFileHandles, handle, buffer, size);
}

int audioFileWrite(int handle, const void *buffer, unsigned int size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    debugPrint("AudiofWrite shouldn't be ever called\n");
    return 0;
}

long audioFileSeek(int handle, long offset, int origin)
{
    return audioHandlesSeek(&gAudioFileHandles, handle, offset, origin);
}

long audioFileTell(int handle)
{
    return audioHandlesTell(&gAudioFileHandles, handle);
}

long audioFileGetSize(int handle)
{
    return audioHandlesGetSize(&gAudioFileHandles, handle);
}
