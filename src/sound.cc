/*
 * Plays sounds through the audio engine, either from memory, with the data read whole and the file
 * closed, or streamed, with the file kept open and a ring of numBuffers blocks of dataSize bytes
 * refilled during play. A sound goes through soundAllocate, soundLoad and soundPlay; after that
 * soundContinueAll has to be called regularly, because it refills the rings, notices ends, runs
 * end callbacks and deletes fire-and-forget sounds. Fades are separate entries that point at
 * sounds and are stepped by an SDL timer or by direct calls of _fadeSounds. The sound list, the
 * fade lists and the settings for new sounds are shared state under one recursive lock, which the
 * static helpers expect their caller to hold.
 */
#include "sound.h"

#include <algorithm>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <SDL.h>

#include "audio_engine.h"
#include "compat.h"
#include "debug.h"

// An entry is in one of two lists: the running fades, linked both ways, or the kept entries,
// linked through next alone. A null sound marks a kept entry, and _fadeSounds relies on that to
// notice that an entry was put away behind its back.
struct FadeSound {
    Sound *sound;
    int deltaVolume;  // per tick
    int targetVolume;
    int initialVolume;
    // The fade counts from this copy, not from the sound's volume, so a volume set from elsewhere
    // during a fade is overwritten at the next step.
    int currentVolume;
    int pause;  // always 0
    FadeSound *prev;
    FadeSound *next;
};

static constexpr int SOUND_MAX_VOLUME = 32767;
static constexpr Uint32 SOUND_FADE_INTERVAL = 40;  // ms between fade steps
// First step of a memory sound's buffer, doubled while the file goes on giving.
static constexpr int SOUND_PRELOAD_FIRST_READ = 64 * 1024;

static void *soundMallocProcDefaultImpl(size_t size);
static void *soundReallocProcDefaultImpl(void *ptr, size_t size);
static void soundFreeProcDefaultImpl(void *ptr);
static char *soundFileManglerDefaultImpl(char *fname);
static int soundOpenData(const char *filePath, int *sampleRate);
static int soundCloseData(int fileHandle);
static int soundReadData(int fileHandle, void *buf, unsigned int size);
static int soundWriteData(int fileHandle, const void *buf, unsigned int size);
static long soundSeekData(int fileHandle, long offset, int origin);
static long soundTellData(int fileHandle);
static long soundFileSize(int fileHandle);

static bool gSoundInitialized = false;
static Sound *gSoundListHead = nullptr;    // newest first
static int _masterVol = SOUND_MAX_VOLUME;  // 0..32767
// soundAllocate copies this and the two settings below into the new sound, so a later soundInit
// leaves existing sounds with their old ring layout and rate.
static int _numBuffers = 0;                // ring blocks of new sounds
static int _dataSize = 0;                  // bytes per ring block of new sounds
static int _sampleRate = 0;                // Hz, default rate of new sounds
int gSoundLastError = SOUND_NO_ERROR;
// The template that soundAllocate copies into a sound. The trailing -1 is the file handle and
// means no open file; 0 would not do, as it is a valid descriptor.
static SoundFileIO gSoundDefaultFileIO = {
    soundOpenData,
    soundCloseData,
    soundReadData,
    soundWriteData,
    soundSeekData,
    soundTellData,
    soundFileSize,
    -1,
};
static SoundMallocProc *gSoundMallocProc = soundMallocProcDefaultImpl;
static SoundReallocProc *gSoundReallocProc = soundReallocProcDefaultImpl;
static SoundFreeProc *gSoundFreeProc = soundFreeProcDefaultImpl;
static char *(*gSoundFileNameMangler)(char *) = soundFileManglerDefaultImpl;
static FadeSound *_fadeHead = nullptr;      // running fades
static FadeSound *_fadeFreeList = nullptr;  // entries kept for reuse
// Also tells the timer callback whether to go on: once it is 0, a tick that was still waiting for
// the lock ends the timer.
static SDL_TimerID gFadeSoundsTimerId = 0;  // 0 when no fade timer runs
static bool gSoundFadeTimerEnabled = true;
// The fade timer steps fades on its own thread and may delete a sound; every operation of the
// layer runs under this lock so the two never meet. Recursive: operations call each other and
// the end callbacks may call back in.
static std::recursive_mutex gSoundLock;

// Indexed by error code in soundGetErrorDescription, so the order must follow the numbering of the
// codes.
static const char *gSoundErrorDescriptions[SOUND_ERR_COUNT] = {
    "sound: No error",
    "sound: SOS driver not loaded",
    "sound: SOS invalid pointer",
    "sound: SOS detect initialized",
    "sound: SOS fail on file open",
    "sound: SOS memory fail",
    "sound: SOS invalid driver ID",
    "sound: SOS no driver found",
    "sound: SOS detection failure",
    "sound: SOS driver loaded",
    "sound: SOS invalid handle",
    "sound: SOS no handles",
    "sound: SOS paused",
    "sound: SOS not paused",
    "sound: SOS invalid data",
    "sound: SOS drv file fail",
    "sound: SOS invalid port",
    "sound: SOS invalid IRQ",
    "sound: SOS invalid DMA",
    "sound: SOS invalid DMA IRQ",
    "sound: no device",
    "sound: not initialized",
    "sound: no sound",
    "sound: function not supported",
    "sound: no buffers available",
    "sound: file not found",
    "sound: already playing",
    "sound: not playing",
    "sound: already paused",
    "sound: not paused",
    "sound: invalid handle",
    "sound: no memory available",
    "sound: unknown error",
};

typedef std::lock_guard<std::recursive_mutex> SoundLockGuard;

static void *soundMallocProcDefaultImpl(size_t size)
{
    return malloc(size);
}

static void *soundReallocProcDefaultImpl(void *ptr, size_t size)
{
    return realloc(ptr, size);
}

static void soundFreeProcDefaultImpl(void *ptr)
{
    free(ptr);
}

static char *soundFileManglerDefaultImpl(char *fname)
{
    return fname;
}

// Leaves the rate alone, so a sound opened through the default hooks keeps the one given to
// soundInit. An open hook that knows its file's rate can write it here.
static int soundOpenData(const char *filePath, int *sampleRate)
{
    (void)sampleRate;
    return open(filePath, O_RDONLY);
}

static int soundCloseData(int fileHandle)
{
    return close(fileHandle);
}

static int soundReadData(int fileHandle, void *buf, unsigned int size)
{
    return (int)read(fileHandle, buf, size);
}

static int soundWriteData(int fileHandle, const void *buf, unsigned int size)
{
    return (int)write(fileHandle, buf, size);
}

static long soundSeekData(int fileHandle, long offset, int origin)
{
    return lseek(fileHandle, offset, origin);
}

static long soundTellData(int fileHandle)
{
    return compat_tell(fileHandle);
}

// Finds the length by seeking to the end and then puts the position back, so a caller may ask in
// the middle of reading. A failing seek gives -1, which soundPreload refuses as a bad length.
static long soundFileSize(int fileHandle)
{
    off_t pos = lseek(fileHandle, 0, SEEK_CUR);
    off_t size = lseek(fileHandle, 0, SEEK_END);
    lseek(fileHandle, pos, SEEK_SET);
    return size;
}

// Returns its argument, so that a caller can record an error and return it in one statement.
static int soundSetError(int error)
{
    gSoundLastError = error;
    return error;
}

// 21 when the layer is not started, 22 for a null sound or (when asked) one without a buffer.
static int soundCheck(Sound *sound, bool needsBuffer)
{
    if (!gSoundInitialized) {
        return SOUND_NOT_INITIALIZED;
    }

    // The null test has to come first, as the buffer test reads the sound.
    if (sound == nullptr || (needsBuffer && sound->soundBuffer == -1)) {
        return SOUND_NO_SOUND;
    }

    return SOUND_NO_ERROR;
}

// Scales a volume by the master volume and maps 0..32767 to the engine's 0..128. With both at
// 16384 the product is 16384 * 16384 / 32767 = 8192, which becomes 32. The product is formed in 64
// bits because soundSetVolume accepts values outside the range; the result is cut here instead.
static int soundVolumeToEngine(int volume, int masterVolume)
{
    int64_t scaled = (int64_t)volume * masterVolume / SOUND_MAX_VOLUME;
    if (scaled > SOUND_MAX_VOLUME) {
        scaled = SOUND_MAX_VOLUME;
    }
    if (scaled < 0) {
        scaled = 0;
    }
    return (int)((float)scaled / 32767.0f * 128.0f);
}

// sound->volume stays as the caller set it and the master volume is mixed in here, so a change of
// the master needs no more than another call. The sound must have a buffer.
static bool soundSetEngineVolume(Sound *sound)
{
    return audioEngineSoundBufferSetVolume(
        sound->soundBuffer, soundVolumeToEngine(sound->volume, _masterVol));
}

// Compares addresses without reading through the argument, so it may be asked about a sound that a
// callback has just freed.
static bool soundIsListed(Sound *sound)
{
    for (Sound *curr = gSoundListHead; curr != nullptr; curr = curr->next) {
        if (curr == sound) {
            return true;
        }
    }
    return false;
}

static FadeSound *soundFindFade(Sound *sound)
{
    for (FadeSound *fade = _fadeHead; fade != nullptr; fade = fade->next) {
        if (fade->sound == sound) {
            return fade;
        }
    }
    return nullptr;
}

// Takes the entry out of the running list and keeps it for reuse. Its next link is overwritten on
// the way, so a caller walking the running list must fetch next beforehand.
static void soundRemoveFade(FadeSound *fade)
{
    if (fade->prev != nullptr) {
        fade->prev->next = fade->next;
    } else {
        _fadeHead = fade->next;
    }

    if (fade->next != nullptr) {
        fade->next->prev = fade->prev;
    }

    // The flag has to be cleared while the entry still points at its sound.
    fade->sound->statusFlags &= ~SOUND_STATUS_FADING;
    fade->sound = nullptr;
    fade->prev = nullptr;
    fade->next = _fadeFreeList;
    _fadeFreeList = fade;
}

// May be called with no timer running. A callback already waiting for the lock is not lost track
// of: it finds the id 0 and returns 0.
static void soundRemoveFadeTimer()
{
    if (gFadeSoundsTimerId != 0) {
        SDL_RemoveTimer(gFadeSoundsTimerId);
        gFadeSoundsTimerId = 0;
    }
}

// Reads up to size bytes; a failing read counts as nothing read.
static int soundReadFile(Sound *sound, unsigned char *dest, int size)
{
    int bytesRead = sound->io.read(sound->io.fd, dest, (unsigned int)size);
    if (bytesRead < 0) {
        return 0;
    }
    // A hook that reports more than was asked is cut to size, since callers add the result to
    // offsets in their buffers.
    return bytesRead > size ? size : bytesRead;
}

// Reads up to size bytes into a buffer that grows with what the reads yield, not with size:
// the length hook only relays what a file claims (an ACM header may claim 2 GiB in 28 bytes).
// Stops at a short read. The caller frees *bufPtr; on failure nothing is left to free.
static int soundReadGrowing(Sound *sound, int size, unsigned char **bufPtr, int *bytesReadPtr)
{
    unsigned char *buf = nullptr;
    int capacity = 0;
    int bytesRead = 0;
    while (bytesRead < size) {
        if (bytesRead == capacity) {
            // For a size of 200000 the capacity goes 65536, 131072, 200000: doubling, with the
            // last step cut to the size. The doubling is done in 64 bits so that it cannot
            // overflow near the top of int.
            int64_t next = capacity == 0 ? SOUND_PRELOAD_FIRST_READ : (int64_t)capacity * 2;
            capacity = (int)std::min<int64_t>(next, size);
            unsigned char *grown = (unsigned char *)gSoundMallocProc((size_t)capacity);
            if (grown == nullptr) {
                if (buf != nullptr) {
                    gSoundFreeProc(buf);
                }
                return SOUND_NO_MEMORY;
            }
            if (buf != nullptr) {
                memcpy(grown, buf, (size_t)bytesRead);
                gSoundFreeProc(buf);
            }
            buf = grown;
        }
        int wanted = capacity - bytesRead;
        int got = soundReadFile(sound, buf + bytesRead, wanted);
        bytesRead += got;
        // A short read is taken as the end of the data, so a read hook must deliver full counts
        // until its file is exhausted.
        if (got < wanted) {
            break;
        }
    }
    *bufPtr = buf;
    *bytesReadPtr = bytesRead;
    return SOUND_NO_ERROR;
}

// Fills a stream's ring from the start of its file: what a short file lacks is its bytes again
// (a looping sound) or silence.
static int soundFillRing(Sound *sound, unsigned char *buf, int size)
{
    int bytesRead = soundReadFile(sound, buf, size);
    if (bytesRead < size) {
        if ((sound->soundFlags & SOUND_FLAG_LOOPING) != 0
            && (sound->soundFlags & SOUND_FLAG_ENDS_AT_EOF) == 0) {
            // A looping sound repeats what it read; with nothing read it could only spin.
            if (bytesRead == 0) {
                debugPrint("soundLoad: no sample data to loop\n");
                return SOUND_ERROR;
            }

            // With 3 bytes ABC read for a size of 10, copies of 3, 3 and 1 bytes give ABCABCABCA.
            // The source is the part that was read, so it never overlaps the target. The file is
            // then set to offset 10 % 3 = 1, and the next refill goes on with B.
            for (int64_t pos = bytesRead; pos < size; pos += bytesRead) {
                memcpy(buf + pos, buf, (size_t)std::min<int64_t>(bytesRead, size - pos));
            }
            // The refills go on from where the repeated copy stops, not from the file's end,
            // or the ring's wrap would jump back to the file's start.
            sound->io.seek(sound->io.fd, (long)(size % bytesRead), SEEK_SET);
        } else {
            memset(buf + bytesRead, 0, (size_t)(size - bytesRead));
        }
    }
    return SOUND_NO_ERROR;
}

// Reads the start of the file into the engine buffer, creating it when needed.
static int soundPreload(Sound *sound)
{
    // Runs at the first load and again from soundRewind. It settles the sound's type and ring
    // layout from the file length, reads the data into a temporary block and copies that into the
    // engine buffer.
    long fileSize = sound->io.filelength(sound->io.fd);
    // Nothing to play (or a length that does not fit): the service could never end it.
    if (fileSize <= 0 || fileSize > INT_MAX) {
        debugPrint("soundLoad: bad sound file length %ld\n", fileSize);
        return SOUND_ERROR;
    }
    sound->fileSize = (int)fileSize;

    int64_t size;
    if ((sound->type & SOUND_TYPE_STREAMING) != 0) {
        if ((sound->soundFlags & SOUND_FLAG_LOOPING) == 0) {
            // The ring itself must loop in the engine even when the sound is to be heard once, so
            // LOOPING is set on these streams too. ENDS_AT_EOF tells the two apart: a stream
            // repeats its file when LOOPING is set and ENDS_AT_EOF is not.
            sound->soundFlags |= SOUND_FLAG_ENDS_AT_EOF | SOUND_FLAG_LOOPING;
        }

        if (sound->numBuffers <= 0 || sound->dataSize <= 0) {
            return SOUND_ERROR;
        }

        size = (int64_t)sound->numBuffers * sound->dataSize;
        if ((sound->soundFlags & SOUND_FLAG_ENDS_AT_EOF) == 0
            && sound->fileSize <= sound->dataSize) {
            // A looping file that fits one block is never refilled, so its ring must wrap
            // where the file does: the block shrinks to the file and the engine loops it.
            sound->dataSize = sound->fileSize;
            // With one block the play position stays in block 0, so _refreshSoundBuffers finds no
            // block to refill and the engine repeats the whole file by itself.
            sound->numBuffers = 1;
            size = sound->fileSize;
        } else if (size >= sound->fileSize) {
            // The ring shrinks to the file; its block count must follow, or the refill's
            // wrap arithmetic would write over the block being played.
            size = ((int64_t)sound->fileSize + sound->dataSize - 1) / sound->dataSize
                * sound->dataSize;
            // For a file of 10000 bytes, blocks of 4096 and 6 buffers, the ring of 24576 shrinks
            // to 3 blocks, 12288 bytes. The part past the file's end is filled with its repeat or
            // with silence by soundFillRing.
            sound->numBuffers = (int)(size / sound->dataSize);
        }
        if (size > INT_MAX) {
            return SOUND_ERROR;
        }
    } else {
        // Whatever was not asked to stream becomes a memory sound, so after this point exactly one
        // of the two bits is set.
        sound->type &= ~(SOUND_TYPE_MEMORY | SOUND_TYPE_STREAMING);
        sound->type |= SOUND_TYPE_MEMORY;
        size = sound->fileSize;
    }

    unsigned char *buf;
    if ((sound->type & SOUND_TYPE_STREAMING) == 0) {
        int bytesRead;
        int rc = soundReadGrowing(sound, (int)size, &buf, &bytesRead);
        if (rc != SOUND_NO_ERROR) {
            return rc;
        }
        // A memory sound is what its file yields: padding it out to a claimed length would
        // make the allocation that reading in steps avoided.
        if (bytesRead == 0) {
            debugPrint("soundLoad: no sample data\n");
            gSoundFreeProc(buf);
            return SOUND_ERROR;
        }
        // Both the engine buffer and the duration follow what was really read, not the length the
        // hook reported.
        size = bytesRead;
        sound->fileSize = bytesRead;
    } else {
        buf = (unsigned char *)gSoundMallocProc((size_t)size);
        if (buf == nullptr) {
            return SOUND_NO_MEMORY;
        }
        int rc = soundFillRing(sound, buf, (int)size);
        if (rc != SOUND_NO_ERROR) {
            gSoundFreeProc(buf);
            return rc;
        }
    }

    // A rewind arrives here with the buffer already made and fills it again.
    if (sound->soundBuffer == -1) {
        sound->soundBuffer = audioEngineCreateSoundBuffer(
            (unsigned int)size, sound->bitsPerSample, sound->channels, sound->rate);
        if (sound->soundBuffer == -1) {
            gSoundFreeProc(buf);
            return SOUND_ERROR;
        }
    }

    void *audioPtr1;
    void *audioPtr2;
    unsigned int audioBytes1;
    unsigned int audioBytes2;
    if (!audioEngineSoundBufferLock(sound->soundBuffer, 0, (unsigned int)size, &audioPtr1,
            &audioBytes1, &audioPtr2, &audioBytes2,
            AUDIO_ENGINE_SOUND_BUFFER_LOCK_FROM_WRITE_POS)) {
        gSoundFreeProc(buf);
        return SOUND_ERROR;
    }

    // The engine may hand the region out in two pieces when it wraps round the end of the ring;
    // the second piece takes the bytes that follow the first.
    memcpy(audioPtr1, buf, audioBytes1);
    if (audioPtr2 != nullptr) {
        memcpy(audioPtr2, buf + audioBytes1, audioBytes2);
    }

    if (!audioEngineSoundBufferUnlock(
            sound->soundBuffer, audioPtr1, audioBytes1, audioPtr2, audioBytes2)) {
        gSoundFreeProc(buf);
        return SOUND_ERROR;
    }

    gSoundFreeProc(buf);

    // The engine now holds the whole sound. Setting the handle to -1 keeps soundDelete from
    // closing the file a second time.
    if ((sound->type & SOUND_TYPE_MEMORY) != 0) {
        sound->io.close(sound->io.fd);
        sound->io.fd = -1;
    } else if (sound->lastData == nullptr) {
        // The scratch block that soundFillBlock reads into before the data goes to the ring. It is
        // allocated once with the final block size, and a rewind uses it again.
        sound->lastData = (unsigned char *)gSoundMallocProc((size_t)sound->dataSize);
        if (sound->lastData == nullptr) {
            return SOUND_NO_MEMORY;
        }
    }

    return SOUND_NO_ERROR;
}

// Takes a finished sound back to its start. A stream needs its file, flags and counters reset and
// its ring filled afresh, since the ring holds the end of the file by now; a memory sound still
// has its data in the engine and needs nothing but the position.
static void soundRewind(Sound *sound)
{
    bool positioned;
    if ((sound->type & SOUND_TYPE_STREAMING) != 0) {
        sound->io.seek(sound->io.fd, 0, SEEK_SET);
        // FINISHED must go or _refreshSoundBuffers would return at once, and with EOF_READ left
        // set the refills would be silence.
        sound->soundFlags &= ~(SOUND_FLAG_FINISHED | SOUND_FLAG_EOF_READ);
        sound->lastUpdate = 0;
        sound->lastPosition = 0;
        sound->numBytesRead = 0;
        positioned = audioEngineSoundBufferSetCurrentPosition(sound->soundBuffer, 0);
        soundPreload(sound);
    } else {
        positioned = audioEngineSoundBufferSetCurrentPosition(sound->soundBuffer, 0);
    }

    // If the engine refused the position, DONE stays set, and the next soundPlay tries the rewind
    // again.
    if (positioned) {
        sound->statusFlags &= ~SOUND_STATUS_DONE;
    }
}

// Fills one ring block's worth of the read buffer from the file.
static void soundFillBlock(Sound *sound)
{
    unsigned char *dest = sound->lastData;
    int blockSize = sound->dataSize;

    // The file's end has been read but may not have been heard yet. Until the play position gets
    // there, the ring is fed silence so that old blocks are not heard again.
    if ((sound->soundFlags & SOUND_FLAG_EOF_READ) != 0) {
        memset(dest, 0, (size_t)blockSize);
        return;
    }

    int filled = soundReadFile(sound, dest, blockSize);
    if (filled < blockSize) {
        if ((sound->soundFlags & SOUND_FLAG_LOOPING) != 0
            && (sound->soundFlags & SOUND_FLAG_ENDS_AT_EOF) == 0) {
            int bytesRead;
            do {
                // loops counts how many more times a refill may go back to the start, with -1 for
                // no limit. Starting from 2, the file's end sends the reading back twice, leaving
                // 1 and then 0; the third time LOOPING is cleared instead.
                if (sound->loops != -1) {
                    if (sound->loops <= 0) {
                        sound->loops = 0;
                        sound->soundFlags &= ~SOUND_FLAG_LOOPING;
                        filled += soundReadFile(sound, dest + filled, blockSize - filled);
                        break;
                    }
                    sound->loops -= 1;
                }

                // field_3C is the file offset a repeat starts from; soundAllocate sets it to 0.
                sound->io.seek(sound->io.fd, sound->field_3C, SEEK_SET);
                // This runs in the middle of filling a block, with the ring locked in the engine,
                // and the sound is used again right after. The callback must therefore not delete
                // the sound.
                if (sound->callback != nullptr) {
                    sound->callback(sound->callbackUserData, SOUND_CALLBACK_LOOPED);
                }

                // A file shorter than the block is read several times over: the loop goes on until
                // the block is full. With 1000 bytes of file and 2500 to fill, the reads give
                // 1000, 1000 and 500.
                bytesRead = soundReadFile(sound, dest + filled, blockSize - filled);
                filled += bytesRead;
                if (bytesRead == 0) {
                    // The file yields nothing even from its start: end like a stream that
                    // does not loop instead of going back to the start for ever.
                    debugPrint("soundContinue: no sample data to loop, ending the sound\n");
                    sound->soundFlags &= ~SOUND_FLAG_LOOPING;
                    sound->soundFlags |= SOUND_FLAG_ENDS_AT_EOF | SOUND_FLAG_EOF_READ;
                    break;
                }
            } while (filled < blockSize);

            if (filled < blockSize) {
                memset(dest + filled, 0, (size_t)(blockSize - filled));
            }
        } else {
            // The last partial block is completed with silence, and the flag makes the following
            // blocks silent without touching the file.
            memset(dest + filled, 0, (size_t)(blockSize - filled));
            sound->soundFlags |= SOUND_FLAG_EOF_READ;
        }
    }
}

// Works out from the engine's play position how far a stream has got, marks it finished when its
// file has been played, and refills the ring blocks that have been played since the last refill.
static void _refreshSoundBuffers(Sound *sound)
{
    if ((sound->soundFlags & SOUND_FLAG_FINISHED) != 0) {
        return;
    }

    unsigned int readPos;
    if (!audioEngineSoundBufferGetCurrentPosition(sound->soundBuffer, &readPos, nullptr)) {
        return;
    }

    int64_t ringSize = (int64_t)sound->numBuffers * sound->dataSize;
    int64_t played = sound->numBytesRead;
    // A position below the last one means that the ring has wrapped. With a ring of 4096, going
    // from 3800 to 200 counts as 200 + 4096 - 3800 = 496 bytes. One wrap is all this can see, so
    // the passes must come more often than the ring goes round.
    if (readPos < sound->lastPosition) {
        played += readPos + ringSize - sound->lastPosition;
    } else {
        played += readPos - sound->lastPosition;
    }

    // Reading the file's end is not enough to finish; the bytes must have been played.
    // soundContinue looks at the flag right after this returns and ends the sound in the same
    // pass.
    if ((sound->soundFlags & SOUND_FLAG_ENDS_AT_EOF) != 0 && played >= sound->fileSize) {
        sound->soundFlags |= SOUND_FLAG_FINISHED | SOUND_FLAG_EOF_READ;
    }

    sound->lastPosition = readPos;

    // Wraps into 1..fileSize, as subtracting the file size while above it would.
    if (played > sound->fileSize) {
        // For a file of 1000 bytes, 2500 becomes 2499 % 1000 + 1 = 500. A full file stays 1000
        // rather than turning into 0.
        played = (played - 1) % sound->fileSize + 1;
    }
    sound->numBytesRead = (int)played;

    // lastUpdate is the next block to refill. The blocks from there up to, but not including, the
    // one being played are free to overwrite; the current block must not be touched.
    int currentBlock = (int)(readPos / (unsigned int)sound->dataSize);
    if (currentBlock == sound->lastUpdate) {
        return;
    }

    int numBlocks;
    if (currentBlock > sound->lastUpdate) {
        numBlocks = currentBlock - sound->lastUpdate;
    } else {
        // With 4 blocks, lastUpdate 3 and current block 1, this gives 1 + 4 - 3 = 2 blocks to
        // refill, namely 3 and 0.
        numBlocks = currentBlock + sound->numBuffers - sound->lastUpdate;
    }

    // Bounds the reading done in one pass, rounded up to whole blocks: a limit of 5000 with blocks
    // of 4096 allows 2.
    if ((int64_t)numBlocks * sound->dataSize >= sound->readLimit) {
        numBlocks = (sound->readLimit + sound->dataSize - 1) / sound->dataSize;
    }

    // lastUpdate is left alone here, so the played blocks add up until there are enough of them
    // for one refill.
    if (numBlocks < sound->minReadBuffer) {
        return;
    }

    void *audioPtr1;
    void *audioPtr2;
    unsigned int audioBytes1;
    unsigned int audioBytes2;
    unsigned int wanted = (unsigned int)numBlocks * (unsigned int)sound->dataSize;
    if (!audioEngineSoundBufferLock(sound->soundBuffer,
            (unsigned int)sound->lastUpdate * (unsigned int)sound->dataSize, wanted, &audioPtr1,
            &audioBytes1, &audioPtr2, &audioBytes2, 0)) {
        return;
    }

    if (audioBytes1 + audioBytes2 != wanted) {
        unsigned int got = audioBytes1 + audioBytes2;
        debugPrint("locked memory region not big enough, wanted %d (%d * %d), got %d (%d + %d)\n",
            (int)wanted, numBlocks, sound->dataSize, (int)got, (int)audioBytes1, (int)audioBytes2);
        debugPrint("Resetting readBuffers from %d to %d\n", numBlocks,
            (int)(got / (unsigned int)sound->dataSize));

        // Goes on with the whole blocks that fit into what the engine gave; should those be too
        // few, the region must still be unlocked before returning.
        numBlocks = (int)(got / (unsigned int)sound->dataSize);
        if (numBlocks < sound->minReadBuffer) {
            debugPrint("No longer above read buffer size, returning\n");
            audioEngineSoundBufferUnlock(
                sound->soundBuffer, audioPtr1, audioBytes1, audioPtr2, audioBytes2);
            return;
        }
    }

    unsigned char *dest1 = (unsigned char *)audioPtr1;
    unsigned int left1 = audioBytes1;
    unsigned char *dest2 = (unsigned char *)audioPtr2;
    // Without a second pointer its length is not to be relied on, so it counts as 0.
    unsigned int left2 = audioPtr2 != nullptr ? audioBytes2 : 0;
    unsigned int blockSize = (unsigned int)sound->dataSize;
    for (int index = 0; index < numBlocks; index++) {
        soundFillBlock(sound);

        if (left1 >= blockSize) {
            memcpy(dest1, sound->lastData, blockSize);
            dest1 += blockSize;
            left1 -= blockSize;
            continue;
        }

        if (dest2 == nullptr) {
            debugPrint("Hm, no second write pointer, but buffer not big enough, this shouldn't "
                       "happen\n");
            continue;
        }

        // The block crosses the end of the ring: its head fills what is left of the first piece
        // and its tail starts the second. From then on left1 is 0, so later blocks take this same
        // path and go wholly to the second piece.
        memcpy(dest1, sound->lastData, left1);
        unsigned int rest = std::min(blockSize - left1, left2);
        memcpy(dest2, sound->lastData + left1, rest);
        dest1 += left1;
        left1 = 0;
        dest2 += rest;
        left2 -= rest;
    }

    audioEngineSoundBufferUnlock(
        sound->soundBuffer, audioPtr1, audioBytes1, audioPtr2, audioBytes2);

    // Moved on after the refill, so a pass that returned early leaves its blocks for a later one.
    sound->lastUpdate = currentBlock;
}

// One service pass over one sound; it may delete the sound.
static void soundContinue(Sound *sound)
{
    // Results go to gSoundLastError, since the function returns nothing. The checks below let just
    // a playing, unpaused and unfinished sound through.
    if (!gSoundInitialized) {
        soundSetError(SOUND_NOT_INITIALIZED);
        return;
    }

    if (sound->soundBuffer == -1) {
        soundSetError(SOUND_NO_SOUND);
        return;
    }

    if ((sound->statusFlags & SOUND_STATUS_PLAYING) == 0
        || (sound->statusFlags & SOUND_STATUS_PAUSED) != 0) {
        soundSetError(SOUND_NOT_PLAYING);
        return;
    }

    if ((sound->statusFlags & SOUND_STATUS_DONE) != 0) {
        soundSetError(SOUND_ERROR);
        return;
    }

    unsigned int status;
    if (!audioEngineSoundBufferGetStatus(sound->soundBuffer, &status)) {
        debugPrint("Error in soundContinue, %x\n", 0);
        soundSetError(SOUND_ERROR);
        return;
    }

    // Memory sounds have their data in the engine already, so for them a pass merely watches for
    // the engine to stop.
    if ((sound->soundFlags & SOUND_FLAG_FINISHED) == 0
        && (status
               & (AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING
                   | AUDIO_ENGINE_SOUND_BUFFER_STATUS_LOOPING))
            != 0) {
        if ((sound->type & SOUND_TYPE_STREAMING) != 0) {
            _refreshSoundBuffers(sound);
        }
    }

    // A stream that has just played past its end ends in this pass: its ring loops, and by
    // the next pass it would have started over.
    if ((sound->soundFlags & SOUND_FLAG_FINISHED) != 0
        || (status
               & (AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING
                   | AUDIO_ENGINE_SOUND_BUFFER_STATUS_LOOPING))
            == 0) {
        // Cleared before the call, so that it runs once even if the callback calls back in.
        SoundCallback *callback = sound->callback;
        sound->callback = nullptr;
        if (callback != nullptr) {
            callback(sound->callbackUserData, SOUND_CALLBACK_ENDED);
            // The callback may have deleted the sound, so membership in the list is tested before
            // the sound is read again.
            if (!soundIsListed(sound)) {
                return;
            }
        }

        if ((sound->type & SOUND_TYPE_FIRE_AND_FORGET) != 0) {
            soundDelete(sound);
        } else {
            // The sound stays allocated and is marked DONE, which makes the next soundPlay rewind
            // it first. Its callback has been used up, so a replay reports its end only if
            // soundSetCallback is called again.
            audioEngineSoundBufferStop(sound->soundBuffer);
            sound->statusFlags |= SOUND_STATUS_DONE;
            sound->statusFlags &= ~SOUND_STATUS_PLAYING;
        }
    }

    soundSetError(SOUND_NO_ERROR);
}

// Called by SDL, which takes the returned value as the next interval and drops the timer on 0.
// _fadeSounds clears the id when it finds no fades, and the return value follows that.
static Uint32 _doTimerEvent(Uint32 interval, void *param)
{
    (void)interval;
    (void)param;

    SoundLockGuard guard(gSoundLock);
    _fadeSounds();
    return gFadeSoundsTimerId != 0 ? SOUND_FADE_INTERVAL : 0;
}

// Starts the engine and stores the ring layout and rate for sounds allocated from now on. a1 and
// a3 have no effect.
int soundInit(int a1, int numBuffers, int a3, int dataSize, int rate)
{
    (void)a1;
    (void)a3;
    SoundLockGuard guard(gSoundLock);

    if (!audioEngineInit()) {
        debugPrint("soundInit: Unable to init audio engine\n");
        return soundSetError(SOUND_SOS_DETECTION_FAILURE);
    }

    gSoundInitialized = true;
    _masterVol = SOUND_MAX_VOLUME;
    _numBuffers = numBuffers;
    _dataSize = dataSize;
    _sampleRate = rate;

    // The master volume has just been set back to full, so sounds that already have a buffer need
    // their engine volume worked out again.
    for (Sound *curr = gSoundListHead; curr != nullptr; curr = curr->next) {
        if (curr->soundBuffer != -1) {
            soundSetEngineVolume(curr);
        }
    }

    return soundSetError(SOUND_NO_ERROR);
}

// Deletes the sounds while the engine is still up, as their buffers have to be released through
// it. gSoundInitialized must stay true until the list is empty: soundDelete refuses to work
// without it, and the loop would not end.
void soundExit()
{
    SoundLockGuard guard(gSoundLock);

    while (gSoundListHead != nullptr) {
        soundDelete(gSoundListHead);
    }

    soundRemoveFadeTimer();

    // soundDelete has moved every running fade to the kept entries.
    while (_fadeFreeList != nullptr) {
        FadeSound *next = _fadeFreeList->next;
        // These entries came from the same memory procedures as the sounds and have no other
        // owner.
        gSoundFreeProc(_fadeFreeList);
        _fadeFreeList = next;
    }

    audioEngineExit();
    gSoundInitialized = false;
}

// Call this before sounds or fades are allocated: a block is freed with the procedure set at that
// moment, which must match the one that allocated it. The pointers are called without a null test.
int soundSetMemoryProcs(
    SoundMallocProc *mallocProc, SoundReallocProc *reallocProc, SoundFreeProc *freeProc)
{
    SoundLockGuard guard(gSoundLock);
    gSoundMallocProc = mallocProc;
    gSoundReallocProc = reallocProc;
    gSoundFreeProc = freeProc;
    (void)gSoundReallocProc;
    return soundSetError(SOUND_NO_ERROR);
}

// A null procedure keeps the one already there, so a caller can replace just some of the hooks.
static void soundApplyFileIO(SoundFileIO *io, SoundOpenProc *openProc, SoundCloseProc *closeProc,
    SoundReadProc *readProc, SoundWriteProc *writeProc, SoundSeekProc *seekProc,
    SoundTellProc *tellProc, SoundFileLengthProc *fileLengthProc)
{
    if (openProc != nullptr) {
        io->open = openProc;
    }
    if (closeProc != nullptr) {
        io->close = closeProc;
    }
    if (readProc != nullptr) {
        io->read = readProc;
    }
    if (writeProc != nullptr) {
        io->write = writeProc;
    }
    if (seekProc != nullptr) {
        io->seek = seekProc;
    }
    if (tellProc != nullptr) {
        io->tell = tellProc;
    }
    if (fileLengthProc != nullptr) {
        io->filelength = fileLengthProc;
    }
}

// Changes the template, so it reaches sounds allocated afterwards; existing ones keep the hooks
// they were given.
int soundSetDefaultFileIO(SoundOpenProc *openProc, SoundCloseProc *closeProc,
    SoundReadProc *readProc, SoundWriteProc *writeProc, SoundSeekProc *seekProc,
    SoundTellProc *tellProc, SoundFileLengthProc *fileLengthProc)
{
    SoundLockGuard guard(gSoundLock);
    soundApplyFileIO(&gSoundDefaultFileIO, openProc, closeProc, readProc, writeProc, seekProc,
        tellProc, fileLengthProc);
    return soundSetError(SOUND_NO_ERROR);
}

// Meant for the time between soundAllocate and soundLoad: a handle opened by one set of hooks must
// be read and closed by the same set.
int soundSetFileIO(Sound *sound, SoundOpenProc *openProc, SoundCloseProc *closeProc,
    SoundReadProc *readProc, SoundWriteProc *writeProc, SoundSeekProc *seekProc,
    SoundTellProc *tellProc, SoundFileLengthProc *fileLengthProc)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    soundApplyFileIO(
        &(sound->io), openProc, closeProc, readProc, writeProc, seekProc, tellProc, fileLengthProc);
    return soundSetError(SOUND_NO_ERROR);
}

Sound *soundAllocate(int type, int soundFlags)
{
    SoundLockGuard guard(gSoundLock);

    if (!gSoundInitialized) {
        soundSetError(SOUND_NOT_INITIALIZED);
        return nullptr;
    }

    Sound *sound = (Sound *)gSoundMallocProc(sizeof(*sound));
    if (sound == nullptr) {
        soundSetError(SOUND_NO_MEMORY);
        return nullptr;
    }

    // Zero serves as the starting state for the rest: no status flags, no callbacks, no scratch
    // block, no list links and a play count of 0.
    memset(sound, 0, sizeof(*sound));
    sound->io = gSoundDefaultFileIO;
    sound->io.fd = -1;
    sound->type = type;
    sound->soundFlags = soundFlags;
    sound->bitsPerSample = (soundFlags & SOUND_FLAG_16BIT) != 0 ? 16 : 8;
    sound->channels = 1;
    sound->rate = _sampleRate;
    sound->numBuffers = _numBuffers;
    sound->dataSize = _dataSize;
    // By default a pass may refill as much as the whole ring. The product is formed in 64 bits and
    // cut to what an int holds.
    sound->readLimit = (int)std::min<int64_t>((int64_t)_numBuffers * _dataSize, INT_MAX);
    sound->volume = SOUND_MAX_VOLUME;
    sound->soundBuffer = -1;
    sound->field_3C = 0;
    sound->field_40 = -1;
    sound->minReadBuffer = 1;

    // Sets an endless loop before the load, so that soundPreload sees LOOPING and does not give
    // the stream an end.
    if ((type & SOUND_TYPE_INFINITE) != 0) {
        sound->loops = -1;
        sound->soundFlags |= SOUND_FLAG_LOOPING;
    }

    // New sounds go to the front, so one that a callback creates during soundContinueAll is behind
    // the walk and is first served in the next pass.
    sound->next = gSoundListHead;
    if (gSoundListHead != nullptr) {
        gSoundListHead->prev = sound;
    }
    gSoundListHead = sound;

    soundSetError(SOUND_NO_ERROR);
    return sound;
}

// Opens the file and fills the engine buffer. Hooks, channels and looping must be set beforehand,
// because the preload uses them to create the buffer and choose the ring layout.
int soundLoad(Sound *sound, char *filePath)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    // Loading again replaces the file: the first one's handle would otherwise stay open.
    if (sound->io.fd != -1) {
        sound->io.close(sound->io.fd);
        sound->io.fd = -1;
    }

    // The open hook receives the sound's rate by address and may replace it. This has to happen
    // before soundPreload, which creates the engine buffer with that rate.
    sound->io.fd = sound->io.open(gSoundFileNameMangler(filePath), &(sound->rate));
    if (sound->io.fd == -1) {
        return soundSetError(SOUND_FILE_NOT_FOUND);
    }

    rc = soundPreload(sound);
    // If a buffer does exist, the file stays open despite the error and is closed by soundDelete
    // or by the next soundLoad.
    if (rc != SOUND_NO_ERROR && sound->soundBuffer == -1) {
        // Nothing will ever read the file of a sound that did not load.
        sound->io.close(sound->io.fd);
        sound->io.fd = -1;
    }
    return soundSetError(rc);
}

int soundPlay(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    // A sound that played to its end starts over; one that was merely stopped is not rewound here.
    if ((sound->statusFlags & SOUND_STATUS_DONE) != 0) {
        soundRewind(sound);
    }

    // The volume may have been set before there was a buffer, when it was just stored, so it is
    // handed to the engine before the first sample is heard.
    soundSetEngineVolume(sound);

    unsigned int flags =
        (sound->soundFlags & SOUND_FLAG_LOOPING) != 0 ? AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING : 0;
    if (!audioEngineSoundBufferPlay(sound->soundBuffer, flags)) {
        return soundSetError(SOUND_ERROR);
    }

    unsigned int readPos = 0;
    audioEngineSoundBufferGetCurrentPosition(sound->soundBuffer, &readPos, nullptr);
    // The block under the play position counts as the next one to refill, so the first pass leaves
    // the fresh data ahead alone. The test keeps a memory sound without a block size from dividing
    // by zero.
    sound->lastUpdate = sound->dataSize > 0 ? (int)(readPos / (unsigned int)sound->dataSize) : 0;

    sound->statusFlags |= SOUND_STATUS_PLAYING;

    return soundSetError(SOUND_NO_ERROR);
}

// Stops the engine without marking the sound DONE, which is why a later soundPlay does not rewind.
// A paused sound has lost its PLAYING bit and gets SOUND_NOT_PLAYING here.
int soundStop(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    if ((sound->statusFlags & SOUND_STATUS_PLAYING) == 0) {
        return soundSetError(SOUND_NOT_PLAYING);
    }

    if (!audioEngineSoundBufferStop(sound->soundBuffer)) {
        return soundSetError(SOUND_ERROR);
    }

    sound->statusFlags &= ~SOUND_STATUS_PLAYING;
    return soundSetError(SOUND_NO_ERROR);
}

// Ends a sound and frees it; the pointer is invalid afterwards. The order matters because the end
// callback can call back in: the file, the fade and the callback pointer are cleared first, so a
// nested delete finds them already dealt with.
int soundDelete(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    if (sound->io.fd != -1) {
        sound->io.close(sound->io.fd);
        sound->io.fd = -1;
    }

    // The fade must be put away before the sound is freed, or the next fade step would work on
    // freed memory.
    if ((sound->statusFlags & SOUND_STATUS_FADING) != 0) {
        FadeSound *fade = soundFindFade(sound);
        if (fade != nullptr) {
            soundRemoveFade(fade);
        }
    }

    if (sound->soundBuffer != -1) {
        // Cleared first: a callback that deletes this sound again finds nothing left to end.
        SoundCallback *callback = sound->callback;
        sound->callback = nullptr;
        if (callback != nullptr) {
            callback(sound->callbackUserData, SOUND_CALLBACK_ENDED);
            // The callback deleted this sound itself, so everything below has already been done.
            if (!soundIsListed(sound)) {
                return soundSetError(SOUND_NO_ERROR);
            }
        }

        audioEngineSoundBufferRelease(sound->soundBuffer);
        sound->soundBuffer = -1;
    }

    // Unlike the end callback, this one also runs for a sound that never got a buffer. The sound
    // is still in the list at this point.
    if (sound->deleteCallback != nullptr) {
        sound->deleteCallback(sound->deleteUserData);
    }

    if (sound->lastData != nullptr) {
        gSoundFreeProc(sound->lastData);
        sound->lastData = nullptr;
    }

    // Joins the neighbours in the list. A sound without a predecessor is the head, so the head
    // moves on to the next one.
    if (sound->next != nullptr) {
        sound->next->prev = sound->prev;
    }

    if (sound->prev != nullptr) {
        sound->prev->next = sound->next;
    } else {
        gSoundListHead = sound->next;
    }

    gSoundFreeProc(sound);

    return soundSetError(SOUND_NO_ERROR);
}

// Starts again from the head after each delete rather than holding a next pointer, which an end
// callback could have freed.
void soundDeleteAll()
{
    SoundLockGuard guard(gSoundLock);
    while (gSoundListHead != nullptr) {
        soundDelete(gSoundListHead);
    }
}

// Reads the layer's own flag, not the engine: a sound that has run out still counts as playing
// until a pass of soundContinueAll notices. A null or unloaded sound gives false and leaves the
// reason in gSoundLastError.
bool soundIsPlaying(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundSetError(soundCheck(sound, true));
    return rc == SOUND_NO_ERROR && (sound->statusFlags & SOUND_STATUS_PLAYING) != 0;
}

// Becomes true through soundContinue, so it needs the regular passes. Waiting on it does not suit
// a fire-and-forget sound, which is deleted at its end instead of being marked.
bool _soundDone(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundSetError(soundCheck(sound, true));
    return rc == SOUND_NO_ERROR && (sound->statusFlags & SOUND_STATUS_DONE) != 0;
}

bool soundIsPaused(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundSetError(soundCheck(sound, true));
    return rc == SOUND_NO_ERROR && (sound->statusFlags & SOUND_STATUS_PAUSED) != 0;
}

// Answers with the bits of mask that are set in the type, so a mask of one bit works as a yes or
// no question.
int _soundType(Sound *sound, int mask)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundSetError(soundCheck(sound, true));
    return rc == SOUND_NO_ERROR ? (sound->type & mask) : 0;
}

int soundGetDuration(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    // Every channel's samples count; a sound without a rate has no length in time.
    int64_t bytesPerSecond = (int64_t)(sound->bitsPerSample / 8) * sound->channels * sound->rate;
    if (bytesPerSecond <= 0) {
        soundSetError(SOUND_ERROR);
        return 0;
    }

    soundSetError(SOUND_NO_ERROR);
    // Whole seconds, rounded up. At 22050 Hz, 16 bits and 2 channels a second takes 88200 bytes,
    // so 100000 bytes give 2.
    return (int)((sound->fileSize + bytesPerSecond - 1) / bytesPerSecond);
}

// A loop count of -1 repeats without limit, a positive one is the number of returns to the start,
// and 0 turns looping off. For a stream this must come before soundLoad, as soundPreload gives a
// stream that is not looping by then its end at the file's end.
int soundSetLooping(Sound *sound, int loops)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    if (loops != 0) {
        sound->soundFlags |= SOUND_FLAG_LOOPING;
        sound->loops = loops;
    } else {
        sound->loops = 0;
        sound->field_3C = 0;
        sound->field_40 = -1;
        sound->soundFlags &= ~SOUND_FLAG_LOOPING;
    }

    return soundSetError(SOUND_NO_ERROR);
}

// Before the load the volume is just stored, and soundPlay passes it on. It is kept as given;
// soundVolumeToEngine does the cutting to range.
int soundSetVolume(Sound *sound, int volume)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    sound->volume = volume;

    if (sound->soundBuffer != -1 && !soundSetEngineVolume(sound)) {
        return soundSetError(SOUND_ERROR);
    }

    return soundSetError(SOUND_NO_ERROR);
}

int _soundSetMasterVolume(int volume)
{
    SoundLockGuard guard(gSoundLock);

    // Out of range is refused with the old master volume kept, unlike a sound's own volume, which
    // is stored and cut later.
    if (volume < 0 || volume > SOUND_MAX_VOLUME) {
        return soundSetError(SOUND_ERROR);
    }

    _masterVol = volume;

    for (Sound *curr = gSoundListHead; curr != nullptr; curr = curr->next) {
        if (curr->soundBuffer != -1) {
            soundSetEngineVolume(curr);
        }
    }

    return soundSetError(SOUND_NO_ERROR);
}

// Converts to the engine's scale as if the master volume were full: 32767 gives 128, 16384 gives
// 64 and a negative volume gives 0.
int _soundVolumeHMItoDirectSound(int volume)
{
    return soundVolumeToEngine(std::min(volume, SOUND_MAX_VOLUME), SOUND_MAX_VOLUME);
}

// There is one callback slot per sound, and setting it replaces the former one; null removes it.
// It is emptied just before the end is reported, so an end is reported once per call of this
// function.
int soundSetCallback(Sound *sound, SoundCallback *callback, void *userData)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    sound->callback = callback;
    sound->callbackUserData = userData;
    return soundSetError(SOUND_NO_ERROR);
}

int soundSetChannels(Sound *sound, int channels)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, false);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    // The value 3 selects two channels; other values change nothing and still report success. The
    // engine buffer is created with this count, so it must be set before soundLoad.
    if (channels == 3) {
        sound->channels = 2;
    }

    return soundSetError(SOUND_NO_ERROR);
}

// Sets how many bytes of the ring one pass may refill. _refreshSoundBuffers rounds it up to whole
// blocks, and a limit of 0 leaves no block to refill. A null sound is answered with
// SOUND_NO_DEVICE here, not SOUND_NO_SOUND.
int soundSetReadLimit(Sound *sound, int readLimit)
{
    SoundLockGuard guard(gSoundLock);

    if (!gSoundInitialized) {
        return soundSetError(SOUND_NOT_INITIALIZED);
    }

    if (sound == nullptr) {
        return soundSetError(SOUND_NO_DEVICE);
    }

    sound->readLimit = readLimit;
    return soundSetError(SOUND_NO_ERROR);
}

int soundPause(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    // Paused is asked first: a pause clears the playing bit, so a second pause is "already
    // paused", not "not playing".
    if ((sound->statusFlags & SOUND_STATUS_PAUSED) != 0) {
        return soundSetError(SOUND_ALREADY_PAUSED);
    }

    if ((sound->statusFlags & SOUND_STATUS_PLAYING) == 0) {
        return soundSetError(SOUND_NOT_PLAYING);
    }

    unsigned int readPos;
    if (!audioEngineSoundBufferGetCurrentPosition(sound->soundBuffer, &readPos, nullptr)) {
        return soundSetError(SOUND_ERROR);
    }

    // Read and stored before the engine is stopped, because soundResume puts the play position
    // back from this value.
    sound->pausePos = (int)readPos;
    sound->statusFlags |= SOUND_STATUS_PAUSED;

    if (!audioEngineSoundBufferStop(sound->soundBuffer)) {
        return soundSetError(SOUND_ERROR);
    }

    // With PLAYING cleared, soundContinue skips the sound, so the stopped engine is not mistaken
    // for the sound's end.
    sound->statusFlags &= ~SOUND_STATUS_PLAYING;
    return soundSetError(SOUND_NO_ERROR);
}

int soundResume(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    if ((sound->statusFlags & SOUND_STATUS_PLAYING) != 0
        || (sound->statusFlags & SOUND_STATUS_PAUSED) == 0) {
        return soundSetError(SOUND_NOT_PAUSED);
    }

    // The position must be back before soundPlay runs, as that derives the next block to refill
    // from it.
    if (!audioEngineSoundBufferSetCurrentPosition(
            sound->soundBuffer, (unsigned int)sound->pausePos)) {
        return soundSetError(SOUND_ERROR);
    }

    sound->statusFlags &= ~SOUND_STATUS_PAUSED;
    sound->pausePos = 0;

    return soundPlay(sound);
}

// Answers in bytes. A memory sound's position is the engine's own; a stream's is the count kept by
// the last pass plus what has been played since then.
int _soundGetPosition(Sound *sound)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    unsigned int readPos;
    if (!audioEngineSoundBufferGetCurrentPosition(sound->soundBuffer, &readPos, nullptr)) {
        return soundSetError(SOUND_ERROR);
    }

    soundSetError(SOUND_NO_ERROR);

    if ((sound->type & SOUND_TYPE_MEMORY) != 0) {
        return (int)readPos;
    }

    // With 5000 bytes counted, a last position of 3800, a read position of 200 and a ring of 4096,
    // this is 5000 + 200 - 3800 + 4096 = 5496. Nothing is stored, so asking does not disturb the
    // next pass.
    int64_t position = (int64_t)sound->numBytesRead + readPos - sound->lastPosition;
    if (readPos < sound->lastPosition) {
        position += (int64_t)sound->numBuffers * sound->dataSize;
    }
    return (int)position;
}

int _soundSetPosition(Sound *sound, int position)
{
    SoundLockGuard guard(gSoundLock);
    int rc = soundCheck(sound, true);
    if (rc != SOUND_NO_ERROR) {
        return soundSetError(rc);
    }

    if (position < 0) {
        return soundSetError(SOUND_ERROR);
    }

    if ((sound->type & SOUND_TYPE_MEMORY) != 0) {
        if (!audioEngineSoundBufferSetCurrentPosition(sound->soundBuffer, (unsigned int)position)) {
            return soundSetError(SOUND_ERROR);
        }
        return soundSetError(SOUND_NO_ERROR);
    }

    // The block arithmetic divides by these two, and the read below needs the scratch block, which
    // exists once a stream has been loaded.
    if (sound->dataSize <= 0 || sound->numBuffers <= 0 || sound->lastData == nullptr) {
        return soundSetError(SOUND_ERROR);
    }

    // Maps a byte position to a place in the ring. With 3 blocks of 4096, position 20000 lies in
    // block 4, which is ring block 4 % 3 = 1, and the engine goes to 4096 + 20000 % 4096 = 7712.
    int block = (position / sound->dataSize) % sound->numBuffers;
    int blockOffset = block * sound->dataSize;
    if (!audioEngineSoundBufferSetCurrentPosition(
            sound->soundBuffer, (unsigned int)(position % sound->dataSize + blockOffset))) {
        return soundSetError(SOUND_ERROR);
    }

    sound->io.seek(sound->io.fd, blockOffset, SEEK_SET);
    int bytesRead = soundReadFile(sound, sound->lastData, sound->dataSize);
    if (bytesRead < sound->dataSize) {
        sound->io.seek(sound->io.fd, 0, SEEK_SET);
        soundReadFile(sound, sound->lastData + bytesRead, sound->dataSize - bytesRead);
    }

    sound->numBytesRead = position;

    int nextBlock = block + 1;
    // Refilling goes on with the block after the one being played, and after the last block comes
    // block 0.
    sound->lastUpdate = nextBlock == sound->numBuffers ? 0 : nextBlock;

    // This pass may end and delete the sound, so it must not be read after this line.
    soundContinue(sound);

    return soundSetError(SOUND_NO_ERROR);
}

// Moves a sound's volume step by step to a target, starting the sound if it is not playing. The
// steps themselves are made by _fadeSounds.
int _soundFade(Sound *sound, int duration, int targetVolume)
{
    SoundLockGuard guard(gSoundLock);

    if (!gSoundInitialized) {
        return soundSetError(SOUND_NOT_INITIALIZED);
    }

    // Without a buffer there is nothing to play and no volume to start from.
    if (sound == nullptr || sound->soundBuffer == -1) {
        return soundSetError(SOUND_NO_SOUND);
    }

    // A sound that is already fading has its entry taken over, so it has one fade at most, and the
    // new one starts from the volume reached so far.
    FadeSound *fade = nullptr;
    if ((sound->statusFlags & SOUND_STATUS_FADING) != 0) {
        fade = soundFindFade(sound);
    }

    if (fade == nullptr) {
        // Entries from ended fades are used before new memory is asked for; soundExit frees them.
        if (_fadeFreeList != nullptr) {
            fade = _fadeFreeList;
            _fadeFreeList = fade->next;
        } else {
            fade = (FadeSound *)gSoundMallocProc(sizeof(*fade));
            if (fade == nullptr) {
                return soundSetError(SOUND_NO_MEMORY);
            }
        }

        fade->prev = nullptr;
        fade->next = _fadeHead;
        if (_fadeHead != nullptr) {
            _fadeHead->prev = fade;
        }
        _fadeHead = fade;
    }

    fade->sound = sound;
    fade->targetVolume = targetVolume;
    fade->initialVolume = sound->volume;
    fade->currentVolume = sound->volume;
    fade->pause = 0;

    int64_t delta = (int64_t)targetVolume - sound->volume;
    int64_t ticks = (int64_t)duration * 40;
    // From 32767 to 0 with a duration of 1000 the step is -32767 * 1000 / 40000 = -819, which
    // reaches the target on the 41st tick. A duration of 0 or less takes the whole way in one
    // tick.
    int64_t step = ticks > 0 ? delta * 1000 / ticks : delta;
    // A step that rounds to nothing would leave the fade running for ever.
    if (step == 0 && delta != 0) {
        step = delta > 0 ? 1 : -1;
    }
    fade->deltaVolume = (int)step;

    sound->statusFlags |= SOUND_STATUS_FADING;

    // The fade entry is set up before the sound starts, and the start uses the sound's present
    // volume, so a fade in should begin from a low volume set beforehand.
    if ((sound->statusFlags & SOUND_STATUS_PLAYING) == 0) {
        int rc = soundPlay(sound);
        if (rc != SOUND_NO_ERROR) {
            return rc;
        }
    }

    // One timer serves the running fades together. When timers are disabled, the fade is
    // registered all the same and waits for direct calls of _fadeSounds.
    if (gFadeSoundsTimerId == 0 && gSoundFadeTimerEnabled) {
        gFadeSoundsTimerId = SDL_AddTimer(SOUND_FADE_INTERVAL, _doTimerEvent, nullptr);
        if (gFadeSoundsTimerId == 0) {
            return soundSetError(SOUND_ERROR);
        }
    }

    return soundSetError(SOUND_NO_ERROR);
}

// Makes one step for the running fades. The timer is removed by the first call that finds none
// left, not by the one that ends the last fade.
void _fadeSounds()
{
    SoundLockGuard guard(gSoundLock);

    if (_fadeHead == nullptr) {
        soundRemoveFadeTimer();
        return;
    }

    FadeSound *fade = _fadeHead;
    while (fade != nullptr) {
        // Fetched first, because putting an entry away turns its next link into one of the kept
        // list.
        FadeSound *next = fade->next;
        int current = fade->currentVolume;
        int target = fade->targetVolume;
        int64_t stepped = (int64_t)current + fade->deltaVolume;

        // A step is made while it stays short of the target; one that would reach or pass it ends
        // the fade. Going from 7 towards 0 by -819 therefore ends instead of going negative, and a
        // fade whose volume equals its target ends at once.
        if ((current > target && stepped > target) || (current < target && stepped < target)) {
            fade->currentVolume = (int)stepped;
            soundSetVolume(fade->sound, fade->currentVolume);
        } else {
            Sound *sound = fade->sound;
            if (target == 0) {
                if ((sound->type & SOUND_TYPE_FIRE_AND_FORGET) != 0) {
                    // Deleting the sound also puts its fade entry away.
                    soundDelete(sound);
                    // Its end callback may have ended other fades: stop at a put-away entry.
                    if (next != nullptr && next->sound == nullptr) {
                        break;
                    }
                    fade = next;
                    continue;
                }

                // A sound faded to silence is stopped but kept. Its volume stays 0, so it needs a
                // new volume or a fade up before it can be heard again.
                if ((sound->statusFlags & SOUND_STATUS_PLAYING) != 0) {
                    soundStop(sound);
                }
                fade->initialVolume = 0;
                fade->currentVolume = 0;
                soundSetVolume(sound, 0);
            }

            soundRemoveFade(fade);
        }

        fade = next;
    }
}

// Turning the timer off leaves running fades in place, to be stepped by direct calls of
// _fadeSounds. Turning it on starts nothing by itself; the next _soundFade does.
void soundSetFadeTimerEnabled(bool enabled)
{
    SoundLockGuard guard(gSoundLock);
    gSoundFadeTimerEnabled = enabled;
    if (!enabled) {
        soundRemoveFadeTimer();
    }
}

// The regular service call that the layer depends on. It must come often enough that no stream
// plays through its whole ring between two calls, or old data is heard again and the count of
// played bytes falls behind.
void soundContinueAll()
{
    SoundLockGuard guard(gSoundLock);

    Sound *curr = gSoundListHead;
    while (curr != nullptr) {
        // Fetched first: the service may delete the current sound.
        Sound *next = curr->next;
        soundContinue(curr);

        // An end callback may have deleted other sounds too; the rest wait for the next pass.
        if (next != nullptr && !soundIsListed(next)) {
            break;
        }
        curr = next;
    }
}

// Passing -1 asks for the text of the last recorded error. Codes outside the table get the general
// text, and the strings are constants that the caller must not free.
const char *soundGetErrorDescription(int error)
{
    if (error == -1) {
        error = gSoundLastError;
    }

    if (error < 0 || error >= SOUND_ERR_COUNT) {
        return "sound: unknown error";
    }

    return gSoundErrorDescriptions[error];
}
