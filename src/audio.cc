#include "audio.h"

#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "memory.h"
#include "sound.h"
#include "sound_decoder.h"

static constexpr int AUDIO_FILE_IN_USE = 0x01;
static constexpr int AUDIO_FILE_COMPRESSED = 0x02;
static constexpr int AUDIO_NAME_LENGTH = 80;  // names are cut to 79 characters
static constexpr int AUDIO_SEEK_BACK_PIECE = 4096;
static constexpr int AUDIO_SEEK_FORWARD_PIECE = 1024;

namespace {

struct AudioFile {
    int flags;
    XFile *stream;
    SoundDecoder *soundDecoder;
    int fileSize;  // decoded bytes when compressed
    int sampleRate;
    int channels;
    int position;  // bytes read so far
};

}  // namespace

static bool defaultCompressionFunc(char *filePath);

static AudioQueryCompressedFunc *gAudioQueryCompressedFunc = defaultCompressionFunc;
static AudioFile *gAudioList;  // handle - 1 indexes it
static int gAudioListLength;

// Without a query from the game, name.acm is played as its uncompressed twin name.raw.
static bool defaultCompressionFunc(char *filePath)
{
    char *dot = strrchr(filePath, '.');
    if (dot != nullptr) {
        snprintf(dot + 1, (size_t)(COMPAT_MAX_PATH - (dot + 1 - filePath)), "raw");
    }
    return false;
}

static int audioSoundDecoderReadHandler(void *data, void *buffer, unsigned int size)
{
    return (int)fileRead(buffer, 1, size, (XFile *)data);
}

static AudioFile *audioGetFile(int handle)
{
    if (handle < 1 || handle > gAudioListLength) {
        return nullptr;
    }
    AudioFile *audioFile = &(gAudioList[handle - 1]);
    return (audioFile->flags & AUDIO_FILE_IN_USE) != 0 ? audioFile : nullptr;
}

static bool audioStartDecoder(AudioFile *audioFile)
{
    int channels;
    int sampleRate;
    int sampleCount;
    audioFile->soundDecoder = soundDecoderInit(
        audioSoundDecoderReadHandler, audioFile->stream, &channels, &sampleRate, &sampleCount);
    if (audioFile->soundDecoder == nullptr) {
        return false;
    }
    audioFile->channels = channels;
    audioFile->sampleRate = sampleRate;
    audioFile->fileSize = 2 * sampleCount;
    audioFile->position = 0;
    return true;
}

int audioInit(AudioQueryCompressedFunc *isCompressedProc)
{
    audioExit();
    if (isCompressedProc != nullptr) {
        gAudioQueryCompressedFunc = isCompressedProc;
    }
    return soundSetDefaultFileIO(
        audioOpen, audioClose, audioRead, audioWrite, audioSeek, audioTell, audioGetSize);
}

void audioExit()
{
    for (int handle = 1; handle <= gAudioListLength; handle++) {
        if (audioGetFile(handle) != nullptr) {
            audioClose(handle);
        }
    }
    internal_free(gAudioList);
    gAudioList = nullptr;
    gAudioListLength = 0;
    gAudioQueryCompressedFunc = defaultCompressionFunc;
}

int audioOpen(const char *fname, int *sampleRate)
{
    char path[COMPAT_MAX_PATH];
    snprintf(path, AUDIO_NAME_LENGTH, "%s", fname);

    bool compressed = gAudioQueryCompressedFunc(path);

    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("AudioOpen: Couldn't open %s for read\n", path);
        return -1;
    }

    int index;
    for (index = 0; index < gAudioListLength; index++) {
        if ((gAudioList[index].flags & AUDIO_FILE_IN_USE) == 0) {
            break;
        }
    }
    if (index == gAudioListLength) {
        AudioFile *list = (AudioFile *)internal_realloc(
            gAudioList, sizeof(*list) * (size_t)(gAudioListLength + 1));
        if (list == nullptr) {
            fileClose(stream);
            return -1;
        }
        gAudioList = list;
        gAudioListLength++;
    }

    AudioFile *audioFile = &(gAudioList[index]);
    memset(audioFile, 0, sizeof(*audioFile));
    audioFile->flags = AUDIO_FILE_IN_USE;
    audioFile->stream = stream;

    if (compressed) {
        audioFile->flags |= AUDIO_FILE_COMPRESSED;
        if (!audioStartDecoder(audioFile)) {
            debugPrint("AudioOpen: %s is not a usable ACM file\n", path);
            fileClose(stream);
            memset(audioFile, 0, sizeof(*audioFile));
            return -1;
        }
        *sampleRate = audioFile->sampleRate;
    } else {
        audioFile->fileSize = (int)fileGetSize(stream);
    }

    return index + 1;
}

int audioClose(int handle)
{
    AudioFile *audioFile = audioGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }
    fileClose(audioFile->stream);
    if ((audioFile->flags & AUDIO_FILE_COMPRESSED) != 0) {
        soundDecoderFree(audioFile->soundDecoder);
    }
    memset(audioFile, 0, sizeof(*audioFile));
    return 0;
}

int audioRead(int handle, void *buffer, unsigned int size)
{
    AudioFile *audioFile = audioGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }

    int bytesRead;
    if ((audioFile->flags & AUDIO_FILE_COMPRESSED) != 0) {
        if (audioFile->soundDecoder == nullptr) {
            return -1;  // lost by a failed rewind
        }
        bytesRead = (int)soundDecoderDecode(audioFile->soundDecoder, buffer, size);
    } else {
        bytesRead = (int)fileRead(buffer, 1, size, audioFile->stream);
    }
    audioFile->position += bytesRead;
    return bytesRead;
}

int audioWrite(int handle, const void *buffer, unsigned int size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    debugPrint("AudioWrite shouldn't be ever called\n");
    return 0;
}

// Decodes and drops bytes up to target, in pieces; stops early at the end of the sound.
static void audioSkipTo(AudioFile *audioFile, long target, int pieceSize)
{
    unsigned char scratch[AUDIO_SEEK_BACK_PIECE];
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

long audioSeek(int handle, long offset, int origin)
{
    AudioFile *audioFile = audioGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }

    if ((audioFile->flags & AUDIO_FILE_COMPRESSED) == 0) {
        if (fileSeek(audioFile->stream, offset, origin) != 0) {
            return -1;
        }
        // Keeps tell in step with the stream.
        audioFile->position = (int)fileTell(audioFile->stream);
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
    if (target < 0) {
        target = 0;
    }

    if (audioFile->soundDecoder == nullptr || target < audioFile->position) {
        // The decoder only moves forward: start again from the top of the file.
        soundDecoderFree(audioFile->soundDecoder);
        audioFile->soundDecoder = nullptr;
        if (fileSeek(audioFile->stream, 0, SEEK_SET) != 0 || !audioStartDecoder(audioFile)) {
            return -1;
        }
        audioSkipTo(audioFile, target, AUDIO_SEEK_BACK_PIECE);
    } else if (target > audioFile->position) {
        audioSkipTo(audioFile, target, AUDIO_SEEK_FORWARD_PIECE);
    }
    return audioFile->position;
}

long audioTell(int handle)
{
    AudioFile *audioFile = audioGetFile(handle);
    return audioFile != nullptr ? audioFile->position : -1;
}

long audioGetSize(int handle)
{
    AudioFile *audioFile = audioGetFile(handle);
    return audioFile != nullptr ? audioFile->fileSize : -1;
}
