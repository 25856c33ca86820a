/*
 * Keeps a growable table of open sound files and makes compressed and plain ones look alike to the
 * caller. Opening picks a slot and, for a compressed file, starts a decoder that pulls its input
 * through the table's stream operations; later calls look the slot up by handle and use either the
 * decoder or the stream. Seeking in decoded sound is done by decoding and dropping bytes, after a
 * restart when the target lies behind. The table has no lock of its own.
 */
#include "audio_handles.h"

#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "debug.h"
#include "memory.h"

static constexpr int AUDIO_HANDLE_IN_USE = 0x01;
static constexpr int AUDIO_HANDLE_COMPRESSED = 0x02;
// Also the size of the scratch array in audioSkipTo, so no piece size passed there may be larger.
static constexpr int AUDIO_SEEK_BACK_PIECE = 4096;
static constexpr int AUDIO_SEEK_FORWARD_PIECE = 1024;

// One slot of the table, all zero while free. The list may move when another file is opened, so a
// pointer to a slot must not be kept across an open.
struct AudioHandle {
    int flags;
    void *stream;
    const AudioStreamOps *ops;
    // Null for an uncompressed file, and for a compressed one whose rewind failed.
    SoundDecoder *soundDecoder;
    int fileSize;  // decoded bytes when compressed
    int sampleRate;
    int channels;
    int position;  // bytes read so far
};

// Handle n lives in list[n - 1]. A number out of range or a closed slot gives null, which the
// callers report as -1.
static AudioHandle *audioHandlesGet(AudioHandleTable *table, int handle)
{
    if (handle < 1 || handle > table->length) {
        return nullptr;
    }
    AudioHandle *audioFile = &(table->list[handle - 1]);
    return (audioFile->flags & AUDIO_HANDLE_IN_USE) != 0 ? audioFile : nullptr;
}

// Serves both the first open and the restart in a backward seek, so the stream must stand at the
// top of the file, and the position goes back to 0.
static bool audioStartDecoder(AudioHandle *audioFile)
{
    int channels;
    int sampleRate;
    int sampleCount;
    // The stream, not the handle: the handle table moves when it grows.
    audioFile->soundDecoder = soundDecoderInit(
        audioFile->ops->read, audioFile->stream, &channels, &sampleRate, &sampleCount);
    if (audioFile->soundDecoder == nullptr) {
        return false;
    }
    audioFile->channels = channels;
    audioFile->sampleRate = sampleRate;
    // Two bytes for each 16-bit sample: a count of 11025 gives 22050 bytes.
    audioFile->fileSize = 2 * sampleCount;
    audioFile->position = 0;
    return true;
}

// Replaces what follows the last dot, so "theme.acm" becomes "theme.raw"; a name without a dot is
// kept. The space left is counted from the byte after the dot, which keeps the write inside
// COMPAT_MAX_PATH. The answer is uncompressed in either case.
bool audioHandlesDefaultCompressionFunc(char *filePath)
{
    char *dot = strrchr(filePath, '.');
    if (dot != nullptr) {
        snprintf(dot + 1, (size_t)(COMPAT_MAX_PATH - (dot + 1 - filePath)), "raw");
    }
    return false;
}

void audioHandlesCloseAll(AudioHandleTable *table)
{
    // Closing clears a slot but does not shrink the list, so the length holds still during the
    // loop.
    for (int handle = 1; handle <= table->length; handle++) {
        if (audioHandlesGet(table, handle) != nullptr) {
            audioHandlesClose(table, handle);
        }
    }
    internal_free(table->list);
    // An empty list lets the table be used again: the next open grows it from nothing.
    table->list = nullptr;
    table->length = 0;
}

int audioHandlesOpen(AudioHandleTable *table, const char *path, bool compressed, int *sampleRate)
{
    const AudioStreamOps *ops = table->ops;
    // Opened before a slot is looked for, so a missing file does not grow the table.
    void *stream = ops->open(path);
    if (stream == nullptr) {
        if (ops->logMissingFile) {
            debugPrint("%s: Couldn't open %s for read\n", ops->openName, path);
        }
        return -1;
    }

    int index;
    // The lowest closed slot is reused: with handles 1 to 3 given out and 2 closed, the next open
    // returns 2.
    for (index = 0; index < table->length; index++) {
        if ((table->list[index].flags & AUDIO_HANDLE_IN_USE) == 0) {
            break;
        }
    }
    if (index == table->length) {
        // The result goes into a local first, because on failure the old list is still valid and
        // must stay with the table.
        AudioHandle *list = (AudioHandle *)internal_realloc(
            table->list, sizeof(*list) * (size_t)(table->length + 1));
        if (list == nullptr) {
            ops->close(stream);
            return -1;
        }
        table->list = list;
        table->length++;
    }

    AudioHandle *audioFile = &(table->list[index]);
    // A slot fresh from the reallocation holds arbitrary bytes.
    memset(audioFile, 0, sizeof(*audioFile));
    audioFile->flags = AUDIO_HANDLE_IN_USE;
    audioFile->stream = stream;
    audioFile->ops = ops;

    if (compressed) {
        audioFile->flags |= AUDIO_HANDLE_COMPRESSED;
        if (!audioStartDecoder(audioFile)) {
            debugPrint("%s: %s is not a usable ACM file\n", ops->openName, path);
            ops->close(stream);
            // Zeroing the flags gives the slot back; the table keeps its new length.
            memset(audioFile, 0, sizeof(*audioFile));
            return -1;
        }
        *sampleRate = audioFile->sampleRate;
    } else {
        // The sampleRate argument is not written for an uncompressed file, so the caller's own
        // value stands.
        audioFile->fileSize = (int)ops->size(stream);
    }

    return index + 1;
}

int audioHandlesClose(AudioHandleTable *table, int handle)
{
    AudioHandle *audioFile = audioHandlesGet(table, handle);
    if (audioFile == nullptr) {
        return -1;
    }
    audioFile->ops->close(audioFile->stream);
    if ((audioFile->flags & AUDIO_HANDLE_COMPRESSED) != 0) {
        soundDecoderFree(audioFile->soundDecoder);
    }
    memset(audioFile, 0, sizeof(*audioFile));
    return 0;
}

int audioHandlesRead(AudioHandleTable *table, int handle, void *buffer, unsigned int size)
{
    AudioHandle *audioFile = audioHandlesGet(table, handle);
    if (audioFile == nullptr) {
        return -1;
    }

    int bytesRead;
    if ((audioFile->flags & AUDIO_HANDLE_COMPRESSED) != 0) {
        if (audioFile->soundDecoder == nullptr) {
            return -1;  // lost by a failed rewind
        }
        bytesRead = (int)soundDecoderDecode(audioFile->soundDecoder, buffer, size);
    } else {
        bytesRead = audioFile->ops->read(audioFile->stream, buffer, size);
    }
    // Counts decoded bytes for a compressed file and file bytes for a plain one, the same unit as
    // fileSize.
    audioFile->position += bytesRead;
    return bytesRead;
}

// Decodes and drops bytes up to target, in pieces; stops early at the end of the sound.
static void audioSkipTo(AudioHandle *audioFile, long target, int pieceSize)
{
    unsigned char scratch[AUDIO_SEEK_BACK_PIECE];
    // From position 0 to target 10000 with pieces of 4096, the reads are 4096, 4096 and 1808
    // bytes.
    while (audioFile->position < target) {
        long piece = target - audioFile->position;
        if (piece > pieceSize) {
            piece = pieceSize;
        }
        size_t got = soundDecoderDecode(audioFile->soundDecoder, scratch, (size_t)piece);
        audioFile->position += (int)got;
        if (got < (size_t)piece) {
            break;
        }
    }
}

long audioHandlesSeek(AudioHandleTable *table, int handle, long offset, int origin)
{
    AudioHandle *audioFile = audioHandlesGet(table, handle);
    if (audioFile == nullptr) {
        return -1;
    }

    const AudioStreamOps *ops = audioFile->ops;
    // A plain file leaves the offset and origin to the stream itself, without the clamping done
    // below.
    if ((audioFile->flags & AUDIO_HANDLE_COMPRESSED) == 0) {
        if (ops->seek(audioFile->stream, offset, origin) != 0) {
            return -1;
        }
        // Keeps tell in step with the stream.
        audioFile->position = (int)ops->tell(audioFile->stream);
        return audioFile->position;
    }

    long target;
    switch (origin) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = audioFile->position + offset;
            break;
        case SEEK_END:
            target = audioFile->fileSize + offset;
            break;
        default:
            target = 0;
            break;
    }
    // From position 1000 an offset of -1500 gives -500, which becomes the start. A target past the
    // end is let through, since skipping stops when the decoder runs out.
    if (target < 0) {
        target = 0;
    }

    // A decoder lost in an earlier failed rewind is started anew by the next seek, whichever way
    // it goes.
    if (audioFile->soundDecoder == nullptr || target < audioFile->position) {
        // The decoder only moves forward: start again from the top of the file.
        soundDecoderFree(audioFile->soundDecoder);
        // Cleared before the steps that can fail, so that a later read finds null and not a freed
        // decoder.
        audioFile->soundDecoder = nullptr;
        if (ops->seek(audioFile->stream, 0, SEEK_SET) != 0 || !audioStartDecoder(audioFile)) {
            return -1;
        }
        audioSkipTo(audioFile, target, AUDIO_SEEK_BACK_PIECE);
    } else if (target > audioFile->position) {
        audioSkipTo(audioFile, target, AUDIO_SEEK_FORWARD_PIECE);
    }
    // May be less than the target when the sound ended first.
    return audioFile->position;
}

long audioHandlesTell(AudioHandleTable *table, int handle)
{
    AudioHandle *audioFile = audioHandlesGet(table, handle);
    return audioFile != nullptr ? audioFile->position : -1;
}

long audioHandlesGetSize(AudioHandleTable *table, int handle)
{
    AudioHandle *audioFile = audioHandlesGet(table, handle);
    return audioFile != nullptr ? audioFile->fileSize : -1;
}
