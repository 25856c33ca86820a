#include "audio_file.h"

#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "debug.h"
#include "memory.h"
#include "sound.h"
#include "sound_decoder.h"

static constexpr int AUDIO_FILE_FLAG_IN_USE = 0x01;
static constexpr int AUDIO_FILE_FLAG_COMPRESSED = 0x02;
static constexpr int AUDIO_FILE_SEEK_BACK_PIECE = 4096;
static constexpr int AUDIO_FILE_SEEK_FORWARD_PIECE = 1024;

namespace {

struct AudioFile {
    int flags;
    FILE *stream;
    SoundDecoder *soundDecoder;
    int fileSize;  // decoded bytes when compressed
    int sampleRate;
    int channels;
    int position;  // bytes read so far
};

}  // namespace

static bool defaultCompressionFunc(char *filePath);

static AudioFileQueryCompressedFunc *gAudioFileQueryCompressedFunc = defaultCompressionFunc;
static AudioFile *gAudioFileList;  // handle - 1 indexes it
static int gAudioFileListLength;

// Without a query from the game, name.acm is played as its uncompressed twin name.raw.
static bool defaultCompressionFunc(char *filePath)
{
    char *dot = strrchr(filePath, '.');
    if (dot != nullptr) {
        snprintf(dot + 1, (size_t)(COMPAT_MAX_PATH - (dot + 1 - filePath)), "raw");
    }
    return false;
}

static int audioFileSoundDecoderReadHandler(void *data, void *buffer, unsigned int size)
{
    return (int)fread(buffer, 1, size, (FILE *)data);
}

static AudioFile *audioFileGetFile(int handle)
{
    if (handle < 1 || handle > gAudioFileListLength) {
        return nullptr;
    }
    AudioFile *audioFile = &(gAudioFileList[handle - 1]);
    return (audioFile->flags & AUDIO_FILE_FLAG_IN_USE) != 0 ? audioFile : nullptr;
}

static bool audioFileStartDecoder(AudioFile *audioFile)
{
    int channels;
    int sampleRate;
    int sampleCount;
    audioFile->soundDecoder = soundDecoderInit(
        audioFileSoundDecoderReadHandler, audioFile->stream, &channels, &sampleRate, &sampleCount);
    if (audioFile->soundDecoder == nullptr) {
        return false;
    }
    audioFile->channels = channels;
    audioFile->sampleRate = sampleRate;
    audioFile->fileSize = 2 * sampleCount;
    audioFile->position = 0;
    return true;
}

int audioFileInit(AudioFileQueryCompressedFunc *isCompressedProc)
{
    audioFileExit();
    if (isCompressedProc != nullptr) {
        gAudioFileQueryCompressedFunc = isCompressedProc;
    }
    return soundSetDefaultFileIO(audioFileOpen, audioFileClose, audioFileRead, audioFileWrite,
        audioFileSeek, audioFileTell, audioFileGetSize);
}

void audioFileExit()
{
    for (int handle = 1; handle <= gAudioFileListLength; handle++) {
        if (audioFileGetFile(handle) != nullptr) {
            audioFileClose(handle);
        }
    }
    internal_free(gAudioFileList);
    gAudioFileList = nullptr;
    gAudioFileListLength = 0;
    gAudioFileQueryCompressedFunc = defaultCompressionFunc;
}

int audioFileOpen(const char *fname, int *sampleRate)
{
    // The whole name or nothing: a cut name could open some other file.
    char path[COMPAT_MAX_PATH];
    if (strlen(fname) >= sizeof(path)) {
        debugPrint("AudiofOpen: name too long: %.64s...\n", fname);
        return -1;
    }
    strcpy(path, fname);

    bool compressed = gAudioFileQueryCompressedFunc(path);

    FILE *stream = compat_fopen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }

    int index;
    for (index = 0; index < gAudioFileListLength; index++) {
        if ((gAudioFileList[index].flags & AUDIO_FILE_FLAG_IN_USE) == 0) {
            break;
        }
    }
    if (index == gAudioFileListLength) {
        AudioFile *list = (AudioFile *)internal_realloc(
            gAudioFileList, sizeof(*list) * (size_t)(gAudioFileListLength + 1));
        if (list == nullptr) {
            fclose(stream);
            return -1;
        }
        gAudioFileList = list;
        gAudioFileListLength++;
    }

    AudioFile *audioFile = &(gAudioFileList[index]);
    memset(audioFile, 0, sizeof(*audioFile));
    audioFile->flags = AUDIO_FILE_FLAG_IN_USE;
    audioFile->stream = stream;

    if (compressed) {
        audioFile->flags |= AUDIO_FILE_FLAG_COMPRESSED;
        if (!audioFileStartDecoder(audioFile)) {
            debugPrint("AudiofOpen: %s is not a usable ACM file\n", path);
            fclose(stream);
            memset(audioFile, 0, sizeof(*audioFile));
            return -1;
        }
        *sampleRate = audioFile->sampleRate;
    } else {
        audioFile->fileSize = (int)getFileSize(stream);
    }

    return index + 1;
}

int audioFileClose(int handle)
{
    AudioFile *audioFile = audioFileGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }
    fclose(audioFile->stream);
    if ((audioFile->flags & AUDIO_FILE_FLAG_COMPRESSED) != 0) {
        soundDecoderFree(audioFile->soundDecoder);
    }
    memset(audioFile, 0, sizeof(*audioFile));
    return 0;
}

int audioFileRead(int handle, void *buffer, unsigned int size)
{
    AudioFile *audioFile = audioFileGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }

    int bytesRead;
    if ((audioFile->flags & AUDIO_FILE_FLAG_COMPRESSED) != 0) {
        if (audioFile->soundDecoder == nullptr) {
            return -1;  // lost by a failed rewind
        }
        bytesRead = (int)soundDecoderDecode(audioFile->soundDecoder, buffer, size);
    } else {
        bytesRead = (int)fread(buffer, 1, size, audioFile->stream);
    }
    audioFile->position += bytesRead;
    return bytesRead;
}

int audioFileWrite(int handle, const void *buffer, unsigned int size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    debugPrint("AudiofWrite shouldn't be ever called\n");
    return 0;
}

// Decodes and drops bytes up to target, in pieces; stops early at the end of the sound.
static void audioFileSkipTo(AudioFile *audioFile, long target, int pieceSize)
{
    unsigned char scratch[AUDIO_FILE_SEEK_BACK_PIECE];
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

long audioFileSeek(int handle, long offset, int origin)
{
    AudioFile *audioFile = audioFileGetFile(handle);
    if (audioFile == nullptr) {
        return -1;
    }

    if ((audioFile->flags & AUDIO_FILE_FLAG_COMPRESSED) == 0) {
        if (fseek(audioFile->stream, offset, origin) != 0) {
            return -1;
        }
        // Keeps tell in step with the stream.
        audioFile->position = (int)ftell(audioFile->stream);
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
        if (fseek(audioFile->stream, 0, SEEK_SET) != 0 || !audioFileStartDecoder(audioFile)) {
            return -1;
        }
        audioFileSkipTo(audioFile, target, AUDIO_FILE_SEEK_BACK_PIECE);
    } else if (target > audioFile->position) {
        audioFileSkipTo(audioFile, target, AUDIO_FILE_SEEK_FORWARD_PIECE);
    }
    return audioFile->position;
}

long audioFileTell(int handle)
{
    AudioFile *audioFile = audioFileGetFile(handle);
    return audioFile != nullptr ? audioFile->position : -1;
}

long audioFileGetSize(int handle)
{
    AudioFile *audioFile = audioFileGetFile(handle);
    return audioFile != nullptr ? audioFile->fileSize : -1;
}
