/*
 * Binds the shared handle table to the file layer's XFile streams. The sound layer calls the
 * installed audio functions, these pass the handle to the audioHandles code, and that code reaches
 * the file again through gAudioStreamOps. The table and the compression query are module-wide
 * state with no lock here, and audioInit resets both before it installs the hooks.
 */
#include "audio.h"

#include <stdio.h>
#include <string.h>

#include "audio_handles.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "sound.h"

static constexpr int AUDIO_NAME_LENGTH = 80;  // names are cut to 79 characters

static void *audioStreamOpen(const char *path);
static void audioStreamClose(void *stream);
static int audioStreamRead(void *stream, void *buffer, unsigned int size);
static int audioStreamSeek(void *stream, long offset, int origin);
static long audioStreamTell(void *stream);
static long audioStreamSize(void *stream);

static const AudioStreamOps gAudioStreamOps = { audioStreamOpen, audioStreamClose, audioStreamRead,
    audioStreamSeek, audioStreamTell, audioStreamSize, "AudioOpen", true };

static AudioQueryCompressedFunc *gAudioQueryCompressedFunc = audioHandlesDefaultCompressionFunc;
// Starts without a list; opening files grows it one slot at a time, and audioExit brings it back
// to this state.
static AudioHandleTable gAudioHandles = { &gAudioStreamOps, nullptr, 0 };

static void *audioStreamOpen(const char *path)
{
    return fileOpen(path, "rb");
}

static void audioStreamClose(void *stream)
{
    fileClose((XFile *)stream);
}

static int audioStreamRead(void *stream, void *buffer, unsigned int size)
{
    return (int)fileRead(buffer, 1, size, (XFile *)stream);
}

static int audioStreamSeek(void *stream, long offset, int origin)
{
    return fileSeek((XFile *)stream, offset, origin);
}

static long audioStreamTell(void *stream)
{
    return fileTell((XFile *)stream);
}

static long audioStreamSize(void *stream)
{
    return fileGetSize((XFile *)stream);
}

int audioInit(AudioQueryCompressedFunc *isCompressedProc)
{
    // Resetting first closes handles from an earlier init and lets a null argument mean the
    // default query.
    audioExit();
    if (isCompressedProc != nullptr) {
        gAudioQueryCompressedFunc = isCompressedProc;
    }
    return soundSetDefaultFileIO(
        audioOpen, audioClose, audioRead, audioWrite, audioSeek, audioTell, audioGetSize);
}

void audioExit()
{
    audioHandlesCloseAll(&gAudioHandles);
    gAudioQueryCompressedFunc = audioHandlesDefaultCompressionFunc;
}

int audioOpen(const char *fname, int *sampleRate)
{
    // The query may rewrite the name in place, so it gets a private copy with the full
    // COMPAT_MAX_PATH bytes it counts on.
    char path[COMPAT_MAX_PATH];
    snprintf(path, AUDIO_NAME_LENGTH, "%s", fname);

    // Runs before the open, because the table opens whatever name the query leaves: with the
    // default query, "a.acm" is opened as "a.raw" and read uncompressed.
    bool compressed = gAudioQueryCompressedFunc(path);
    return audioHandlesOpen(&gAudioHandles, path, compressed, sampleRate);
}

int audioClose(int handle)
{
    return audioHandlesClose(&gAudioHandles, handle);
}

int audioRead(int handle, void *buffer, unsigned int size)
{
    return audioHandlesRead(&gAudioHandles, handle, buffer, size);
}

int audioWrite(int handle, const void *buffer, unsigned int size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    debugPrint("AudioWrite shouldn't be ever called\n");
    return 0;
}

long audioSeek(int handle, long offset, int origin)
{
    return audioHandlesSeek(&gAudioHandles, handle, offset, origin);
}

long audioTell(int handle)
{
    return audioHandlesTell(&gAudioHandles, handle);
}

long audioGetSize(int handle)
{
    return audioHandlesGetSize(&gAudioHandles, handle);
}
