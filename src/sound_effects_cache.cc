/*
 * Serves sound effects through file-style calls, decoding them on demand from compressed bytes
 * held in memory. Opening turns a name into a list tag, locks that tag's cache entry and fills a
 * free slot; the callbacks here tell the cache the entry's size and load it. A read runs a new
 * decoder over the slot's bytes, while the slot keeps the position in decoded bytes between calls.
 * Closing gives the lock back. The list must be up before the cache, because the callbacks ask it
 * for sizes and paths, and exit takes them down in the opposite order.
 */
#include "sound_effects_cache.h"

#include <stdio.h>
#include <string.h>

#include "cache.h"
#include "db.h"
#include "debug.h"
#include "memory.h"
#include "settings.h"
#include "sound_decoder.h"
#include "sound_effects_list.h"

static constexpr int SOUND_EFFECTS_CACHE_MIN_SIZE = 0x40000;  // sizes must be above it
static constexpr int SOUND_EFFECTS_SLOTS = 4;
static constexpr int SOUND_EFFECTS_SKIP_PIECE = 4096;

namespace {

// One open effect. The data pointer is borrowed from the locked cache entry, so it is valid only
// while cacheHandle stays locked and is never freed here. An all-zero slot is a free one.
struct SoundEffect {
    bool used;
    CacheEntry *cacheHandle;
    int tag;
    int dataSize;      // decoded bytes
    int fileSize;      // compressed bytes held by the cache entry
    int position;      // in decoded bytes
    int dataPosition;  // read offset in the compressed bytes while decoding
    unsigned char *data;
};

}  // namespace

static bool gSoundEffectsCacheInitialized;
static int gSoundEffectsCacheDebugLevel;  // [sound] debug_sfxc, handed to the list
static char *gSoundEffectsCacheEffectsPath;
static Cache gSoundEffectsCache;
static SoundEffect gSoundEffects[SOUND_EFFECTS_SLOTS];

// Reports the size recorded in the list, not the one on disk now; the read callback copes with a
// difference.
static int soundEffectsCacheGetFileSizeImpl(int tag, int *sizePtr)
{
    return soundEffectsListGetFileSize(tag, sizePtr) == 0 ? 0 : -1;
}

// The list may be older than the folder: a file that grew since is read only as far as its
// cache block reaches.
static int soundEffectsCacheReadDataImpl(int tag, int *sizePtr, unsigned char *data)
{
    char *path;
    if (soundEffectsListGetFilePath(tag, &path) != 0) {
        return -1;
    }

    // Stays -1 until a complete read, so every other way down to the shared free of path reports
    // failure.
    int rc = -1;
    int fileSize;
    if (dbGetFileSize(path, &fileSize) == 0 && fileSize > 0) {
        // *sizePtr comes in as the room in the block and goes out as the bytes loaded. With 5000
        // listed, a file of 4200 is read whole and reported as 4200, while one of 6000 gives its
        // first 5000.
        if (fileSize <= *sizePtr) {
            if (dbGetFileContents(path, data) == 0) {
                *sizePtr = fileSize;
                rc = 0;
            }
        } else {
            XFile *stream = fileOpen(path, "rb");
            if (stream != nullptr) {
                size_t bytesRead = fileRead(data, 1, (size_t)*sizePtr, stream);
                fileClose(stream);
                if (bytesRead == (size_t)*sizePtr) {
                    rc = 0;
                }
            }
        }
    }
    internal_free(path);
    return rc;
}

// Element memory belongs to the cache's heap, so there is nothing to release here.
static void soundEffectsCacheFreeImpl(void *ptr)
{
    (void)ptr;
}

// Feeds the decoder from the slot's compressed bytes and moves dataPosition along. With 1200 bytes
// held, requests of 512 return 512, 512, 176 and then 0, which the decoder takes as the end.
static int soundEffectsCacheSoundDecoderReadHandler(void *data, void *buffer, unsigned int size)
{
    SoundEffect *soundEffect = (SoundEffect *)data;
    int bytesLeft = soundEffect->fileSize - soundEffect->dataPosition;
    int count = (int)size < bytesLeft ? (int)size : bytesLeft;
    if (count <= 0) {
        return 0;
    }
    memcpy(buffer, soundEffect->data + soundEffect->dataPosition, (size_t)count);
    soundEffect->dataPosition += count;
    return count;
}

// Checks a handle for close, read, seek, tell and length. A position equal to dataSize passes,
// because that is simply the end of the effect.
static SoundEffect *soundEffectsCacheGetSlot(int handle)
{
    if (!gSoundEffectsCacheInitialized || handle < 0 || handle >= SOUND_EFFECTS_SLOTS) {
        return nullptr;
    }
    SoundEffect *soundEffect = &(gSoundEffects[handle]);
    if (!soundEffect->used || soundEffect->position > soundEffect->dataSize
        || !soundEffectsListIsValidTag(soundEffect->tag)) {
        return nullptr;
    }
    return soundEffect;
}

int soundEffectsCacheInit(int cacheSize, const char *effectsPath)
{
    if (gSoundEffectsCacheInitialized || cacheSize <= SOUND_EFFECTS_CACHE_MIN_SIZE) {
        return -1;
    }

    gSoundEffectsCacheEffectsPath = internal_strdup(effectsPath != nullptr ? effectsPath : "");
    if (gSoundEffectsCacheEffectsPath == nullptr) {
        return -1;
    }

    gSoundEffectsCacheDebugLevel = settings.sound.debug_sfxc ? 1 : 0;
    // The 1 picks the ACM files, which the reads below need since they always go through the
    // decoder.
    if (soundEffectsListInit(gSoundEffectsCacheEffectsPath, 1, gSoundEffectsCacheDebugLevel) != 0) {
        internal_free(gSoundEffectsCacheEffectsPath);
        gSoundEffectsCacheEffectsPath = nullptr;
        return -1;
    }

    if (!cacheInit(&gSoundEffectsCache, soundEffectsCacheGetFileSizeImpl,
            soundEffectsCacheReadDataImpl, soundEffectsCacheFreeImpl, cacheSize)) {
        soundEffectsListExit();
        internal_free(gSoundEffectsCacheEffectsPath);
        gSoundEffectsCacheEffectsPath = nullptr;
        return -1;
    }

    memset(gSoundEffects, 0, sizeof(gSoundEffects));
    gSoundEffectsCacheInitialized = true;
    return 0;
}

// Slots still open are wiped without an unlock, so handles given out earlier are refused from here
// on.
void soundEffectsCacheExit()
{
    if (!gSoundEffectsCacheInitialized) {
        return;
    }
    cacheFree(&gSoundEffectsCache);
    memset(gSoundEffects, 0, sizeof(gSoundEffects));
    soundEffectsListExit();
    internal_free(gSoundEffectsCacheEffectsPath);
    gSoundEffectsCacheEffectsPath = nullptr;
    gSoundEffectsCacheDebugLevel = 0;
    gSoundEffectsCacheInitialized = false;
}

bool soundEffectsCacheInitialized()
{
    return gSoundEffectsCacheInitialized;
}

void soundEffectsCacheFlush()
{
    if (gSoundEffectsCacheInitialized) {
        cacheFlush(&gSoundEffectsCache);
    }
}

// Leaves *sampleRate untouched. The cache entry is locked before a slot is looked for, so a full
// table has to undo the lock.
int soundEffectsCacheFileOpen(const char *fname, int *sampleRate)
{
    (void)sampleRate;
    if (!gSoundEffectsCacheInitialized) {
        return -1;
    }

    int tag;
    if (soundEffectsListGetTag(fname, &tag) != 0) {
        return -1;
    }

    void *data;
    CacheEntry *cacheHandle;
    if (!cacheLock(&gSoundEffectsCache, tag, &data, &cacheHandle)) {
        return -1;
    }

    int handle;
    for (handle = 0; handle < SOUND_EFFECTS_SLOTS; handle++) {
        if (!gSoundEffects[handle].used) {
            break;
        }
    }
    // Without this unlock the entry would stay locked with no slot left to release it.
    if (handle == SOUND_EFFECTS_SLOTS) {
        cacheUnlock(&gSoundEffectsCache, cacheHandle);
        return -1;
    }

    SoundEffect *soundEffect = &(gSoundEffects[handle]);
    soundEffect->used = true;
    soundEffect->cacheHandle = cacheHandle;
    soundEffect->tag = tag;
    // The results need no check: the tag has just come from the list, so both sizes are set.
    soundEffectsListGetDataSize(tag, &(soundEffect->dataSize));
    soundEffectsListGetFileSize(tag, &(soundEffect->fileSize));
    if (soundEffect->fileSize > cacheHandle->size) {
        soundEffect->fileSize = cacheHandle->size;  // the file shrank since it was listed
    }
    soundEffect->position = 0;
    soundEffect->dataPosition = 0;
    soundEffect->data = (unsigned char *)data;
    return handle;
}

// The slot is cleared only after the unlock succeeds; if it fails, the handle stays open and can
// be closed again.
int soundEffectsCacheFileClose(int handle)
{
    SoundEffect *soundEffect = soundEffectsCacheGetSlot(handle);
    if (soundEffect == nullptr) {
        return -1;
    }
    if (!cacheUnlock(&gSoundEffectsCache, soundEffect->cacheHandle)) {
        return -1;
    }
    memset(soundEffect, 0, sizeof(*soundEffect));
    return 0;
}

// Every read decodes from the start of the effect: decoders only go forward, and the sound
// layer reads a memory sound whole in one read anyway.
int soundEffectsCacheFileRead(int handle, void *buffer, unsigned int size)
{
    SoundEffect *soundEffect = soundEffectsCacheGetSlot(handle);
    if (soundEffect == nullptr) {
        return -1;
    }
    int bytesLeft = soundEffect->dataSize - soundEffect->position;
    if (size == 0 || bytesLeft <= 0) {
        return 0;
    }
    // A request past the end is cut to what is left: at position 900 of 1000, asking for 400 reads
    // 100.
    size_t bytesToRead = size < (unsigned int)bytesLeft ? size : (size_t)bytesLeft;

    // The new decoder must meet the header first, so the compressed offset goes back to 0 whatever
    // the last read left there.
    soundEffect->dataPosition = 0;
    int channels;
    int sampleRate;
    int sampleCount;
    SoundDecoder *soundDecoder = soundDecoderInit(soundEffectsCacheSoundDecoderReadHandler,
        soundEffect, &channels, &sampleRate, &sampleCount);
    if (soundDecoder == nullptr) {
        return -1;
    }

    unsigned char scratch[SOUND_EFFECTS_SKIP_PIECE];
    size_t skipLeft = (size_t)soundEffect->position;
    // Decodes and throws away everything before the position. For position 10000 the pieces are
    // 4096, 4096 and 1808 bytes.
    while (skipLeft > 0) {
        size_t piece = skipLeft < sizeof(scratch) ? skipLeft : sizeof(scratch);
        if (soundDecoderDecode(soundDecoder, scratch, piece) != piece) {
            soundDecoderFree(soundDecoder);
            return -1;
        }
        skipLeft -= piece;
    }

    // Sizes and positions must be even, as the decoder writes one byte less for an odd size. A
    // short result returns -1 and leaves the position where it was, since it moves only after a
    // full read.
    size_t bytesRead = soundDecoderDecode(soundDecoder, buffer, bytesToRead);
    soundDecoderFree(soundDecoder);
    if (bytesRead != bytesToRead) {
        return -1;
    }
    soundEffect->position += (int)bytesToRead;
    return (int)bytesToRead;
}

int soundEffectsCacheFileWrite(int handle, const void *buffer, unsigned int size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    return -1;
}

// Keeps the position within 0..dataSize. A target before the start is refused and changes nothing,
// while one past the end stops at the end.
long soundEffectsCacheFileSeek(int handle, long offset, int origin)
{
    SoundEffect *soundEffect = soundEffectsCacheGetSlot(handle);
    if (soundEffect == nullptr) {
        return -1;
    }

    long base;
    switch (origin) {
        case SEEK_CUR:
            base = soundEffect->position;
            break;
        case SEEK_END:
            base = soundEffect->dataSize;
            break;
        // SEEK_SET lands here, and so does an unknown origin.
        default:
            base = 0;
            break;
    }

    long position;
    if (offset < 0) {
        // Comparing with -base avoids negating offset, which would overflow for LONG_MIN. From
        // position 300, -300 gives 0 and -400 gives -1.
        if (offset < -base) {
            return -1;
        }
        position = base + offset;
    } else {
        // Testing against the room left means base + offset is added only when it cannot overflow.
        // With dataSize 1000 and base 300 the room is 700, so an offset of 900 ends at 1000.
        long room = soundEffect->dataSize - base;
        position = offset < room ? base + offset : soundEffect->dataSize;
    }
    soundEffect->position = (int)position;
    return position;
}

long soundEffectsCacheFileTell(int handle)
{
    SoundEffect *soundEffect = soundEffectsCacheGetSlot(handle);
    return soundEffect != nullptr ? soundEffect->position : -1;
}

// A bad handle gives 0, not -1, so the result looks the same as for an effect with no data.
long soundEffectsCacheFileLength(int handle)
{
    SoundEffect *soundEffect = soundEffectsCacheGetSlot(handle);
    return soundEffect != nullptr ? soundEffect->dataSize : 0;
}
