/*
 * Mixes sound buffers in software into the period that SDL's device callback asks for. A caller
 * creates a buffer, fills its memory through the spans that a lock returns, and starts it; the
 * callback then feeds the data through the buffer's own SDL_AudioStream, which converts it to the
 * device format, and adds the result to the output. Each slot's mutex guards its fields between
 * the calling threads and the audio thread. The device must be open before a buffer is created,
 * because each converter is built for the format the device obtained.
 */
#include "audio_engine.h"

#include <algorithm>
#include <mutex>
#include <stdlib.h>
#include <string.h>

#include "input.h"

// One slot of the mixer. The stream converts from the buffer's own format to the device's, and the
// position counts bytes already handed to that stream, so it can run ahead of what has been mixed.
struct AudioEngineSoundBuffer {
    // False marks a free slot. While it is true, the slot owns both its data and its stream.
    bool active;
    unsigned int size;  // bytes of data
    int bits;           // 16 or 8
    int channels;
    int rate;
    void *data;
    int volume;  // 0..128
    // The mixer clears this itself when a sound that does not loop has run out, so a caller can
    // learn of the end by asking for the status.
    bool playing;
    bool looping;
    unsigned int position;  // play position, bytes into data
    SDL_AudioStream *stream;
    // Recursive: a lock from the write position asks for the position under the same lock.
    std::recursive_mutex mutex;
};

// Converted bytes fetched in one go; the array lives on the audio thread's stack.
static constexpr int AUDIO_ENGINE_SCRATCH_SIZE = 1024;
// Gets that yield nothing in a row before a buffer gives up for the period; a resampler needs
// only a few frames before it yields, so this is reached only by a broken stream.
static constexpr int AUDIO_ENGINE_MAX_EMPTY_GETS = 1 << 16;

// The value -1 marks a missing device. SDL reports a failed open as 0, and that value is not
// stored here.
SDL_AudioDeviceID gAudioEngineDeviceId = (SDL_AudioDeviceID)-1;
// The converters and the mixer work from these obtained values, not from the ones audioEngineInit
// requests.
SDL_AudioSpec gAudioEngineSpec;
// Built before main and destroyed at exit, last first, so that the locks outlive every caller.
static AudioEngineSoundBuffer gAudioEngineSoundBuffers[AUDIO_ENGINE_SOUND_BUFFERS];

static bool audioEngineIsInitialized()
{
    return gAudioEngineDeviceId != (SDL_AudioDeviceID)-1;
}

static bool soundBufferIsValid(int soundBufferIndex)
{
    // The unsigned cast turns a negative index into a huge one (-1 becomes 4294967295), so a
    // single comparison rejects both ends.
    return (unsigned int)soundBufferIndex < (unsigned int)AUDIO_ENGINE_SOUND_BUFFERS;
}

// Mixes one buffer into the period; the caller holds the buffer's lock.
static void soundBufferMix(AudioEngineSoundBuffer *soundBuffer, Uint8 *stream, int length)
{
    // 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes a frame.
    unsigned int frameSize = (unsigned int)(soundBuffer->bits / 8 * soundBuffer->channels);
    // A buffer that cannot supply one whole frame is stopped here. Otherwise a frame size of 0
    // would be a divisor below, and a looping buffer smaller than a frame would wrap forever
    // without feeding anything.
    if (frameSize == 0 || soundBuffer->size < frameSize || soundBuffer->stream == nullptr) {
        soundBuffer->playing = false;
        return;
    }

    // For 16-bit stereo output this is 4 bytes and a piece is the full 1024; for 16-bit output
    // with 6 channels it is 12 bytes and a piece is 1024 / 12 * 12 = 1020.
    int outFrameSize = SDL_AUDIO_BITSIZE(gAudioEngineSpec.format) / 8 * gAudioEngineSpec.channels;
    // The stream hands out whole frames only: fetch pieces that hold a whole number of them.
    int piece = AUDIO_ENGINE_SCRATCH_SIZE / std::max(outFrameSize, 1) * outFrameSize;
    if (piece <= 0) {
        return;
    }

    Uint8 scratch[AUDIO_ENGINE_SCRATCH_SIZE];
    // Set once the source has nothing more to give and the converter has been flushed; from then
    // on the loop only drains the converter.
    bool ended = false;
    int emptyGets = 0;
    int out = 0;
    // Each turn tops up the converter when it holds too little, then takes at most one piece from
    // it. The loop ends when the period is full, the sound is drained or the converter fails.
    while (out < length) {
        int want = std::min(length - out, piece);
        int available = SDL_AudioStreamAvailable(soundBuffer->stream);
        if (available < want && !ended) {
            // Whole frames only: a partial frame at the end of the data is never read.
            unsigned int framesLeft = soundBuffer->position < soundBuffer->size
                ? (soundBuffer->size - soundBuffer->position) / frameSize
                : 0;
            // Happens when the position was set inside a partial frame at the end, or when a
            // finished sound is started again without being moved back.
            if (framesLeft == 0) {
                if (soundBuffer->looping) {
                    // A position at the very end folds to the start. One inside the partial tail
                    // goes there directly.
                    soundBuffer->position = soundBuffer->position >= soundBuffer->size
                        ? soundBuffer->position % soundBuffer->size
                        : 0;
                    // Position 0 is sure to have a whole frame, thanks to the size check at the
                    // top, so the retry cannot land here again and spin.
                    if ((soundBuffer->size - soundBuffer->position) / frameSize == 0) {
                        soundBuffer->position = 0;
                    }
                    continue;
                }
                // Let the converter give up what it holds back so the tail is heard.
                ended = true;
                SDL_AudioStreamFlush(soundBuffer->stream);
            } else {
                // Source frames for the missing output, rounded up; the converter keeps the rest.
                int64_t missingFrames = (want - available + outFrameSize - 1) / outFrameSize;
                // Example: 1024 missing bytes of 4-byte frames are 256 output frames. From a 22050
                // Hz source to a 44100 Hz device that takes (256 * 22050 + 44099) / 44100 = 128
                // source frames. The 64-bit type keeps the product from overflowing.
                int64_t frames = (missingFrames * soundBuffer->rate + gAudioEngineSpec.freq - 1)
                    / std::max(gAudioEngineSpec.freq, 1);
                // At least one frame, so that the loop makes progress, and no more than remain.
                // The bounds are in order because framesLeft is not 0 in this branch.
                frames = std::clamp<int64_t>(frames, 1, framesLeft);
                int bytes = (int)(frames * frameSize);
                if (SDL_AudioStreamPut(soundBuffer->stream,
                        (Uint8 *)soundBuffer->data + soundBuffer->position, bytes)
                    != 0) {
                    // A failed put leaves the position alone and the sound playing, so the next
                    // period tries the same bytes again.
                    return;
                }
                soundBuffer->position += (unsigned int)bytes;

                // Past the last whole frame: wrap at once, or let the tail out and stop.
                if (soundBuffer->size - soundBuffer->position < frameSize) {
                    // A loop neither flushes nor clears the converter, so the end and the start of
                    // the data are resampled as one continuous signal without a gap.
                    if (soundBuffer->looping) {
                        soundBuffer->position = 0;
                    } else {
                        ended = true;
                        SDL_AudioStreamFlush(soundBuffer->stream);
                    }
                }
            }
        }

        int got = SDL_AudioStreamGet(soundBuffer->stream, scratch, want);
        if (got < 0) {
            return;
        }

        // An empty get is normal while a resampler is still collecting input, so the loop goes
        // round to feed it more. After the flush it means the tail has been used up.
        if (got == 0) {
            if (ended || ++emptyGets >= AUDIO_ENGINE_MAX_EMPTY_GETS) {
                break;
            }
            continue;
        }

        emptyGets = 0;
        // Adds to what earlier buffers left in the period and clips at the format's limits; a
        // volume of 128 mixes the samples at full level.
        SDL_MixAudioFormat(
            stream + out, scratch, gAudioEngineSpec.format, (Uint32)got, soundBuffer->volume);
        out += got;
    }

    if (ended) {
        // Whatever the converter still holds belongs to this play, not the next one.
        SDL_AudioStreamClear(soundBuffer->stream);
        soundBuffer->playing = false;
    }
}

void audioEngineMixin(void *userData, Uint8 *stream, int length)
{
    (void)userData;
    // Mixing only adds to what is already there, so the period must start as silence. It also has
    // to be silent when the callback returns early below.
    memset(stream, gAudioEngineSpec.silence, length);

    // While the program is inactive no buffer is advanced, so sounds later continue from where
    // they were. The atomic read is needed because this runs on the audio thread.
    if (!__atomic_load_n(&gProgramIsActive, __ATOMIC_RELAXED)) {
        return;
    }

    for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
        AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[index]);
        // Held for the whole mix of this buffer, so that a release on another thread cannot free
        // the data or the stream while they are being read. Callers who keep the same lock for
        // long would hold up the audio.
        std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

        if (soundBuffer->active && soundBuffer->playing) {
            soundBufferMix(soundBuffer, stream, length);
        }
    }
}

// Opens the default output device and starts it. Calling it again while a device is open changes
// nothing and succeeds.
bool audioEngineInit()
{
    if (audioEngineIsInitialized()) {
        return true;
    }

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }

    SDL_AudioSpec desiredSpec;
    SDL_zero(desiredSpec);
    // These values are a request. With the changes allowed below the device may settle on, say,
    // 48000 Hz, and the converters of the buffers make up the difference.
    desiredSpec.freq = 22050;
    desiredSpec.format = AUDIO_S16LSB;
    desiredSpec.channels = 2;
    desiredSpec.samples = 1024;
    desiredSpec.callback = audioEngineMixin;

    int allowedChanges = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE
        | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    SDL_AudioDeviceID deviceId =
        SDL_OpenAudioDevice(nullptr, 0, &desiredSpec, &gAudioEngineSpec, allowedChanges);
    // On failure the device id stays at -1, so buffer operations go on refusing.
    if (deviceId == 0) {
        return false;
    }

    gAudioEngineDeviceId = deviceId;
    // SDL opens a device paused, so the callback starts running only here, when the id and the
    // obtained spec are already in place.
    SDL_PauseAudioDevice(gAudioEngineDeviceId, 0);

    return true;
}

// Releasing a buffer is refused once there is no device, so a caller who wants the memory back
// must release its buffers before this call.
void audioEngineExit()
{
    if (audioEngineIsInitialized()) {
        // SDL waits for a running callback before the device is closed, so no mix is in progress
        // after this line.
        SDL_CloseAudioDevice(gAudioEngineDeviceId);
        gAudioEngineDeviceId = (SDL_AudioDeviceID)-1;
    }

    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Stops the callback for the whole device. Buffers keep their playing flags and positions, and go
// on from there after a resume.
void audioEnginePause()
{
    if (audioEngineIsInitialized()) {
        SDL_PauseAudioDevice(gAudioEngineDeviceId, 1);
    }
}

void audioEngineResume()
{
    if (audioEngineIsInitialized()) {
        SDL_PauseAudioDevice(gAudioEngineDeviceId, 0);
    }
}

// Takes the lowest free slot and returns its index, or -1 when all slots are in use. The slot is
// marked active only after both the converter and the memory exist, so a failure leaves it free.
int audioEngineCreateSoundBuffer(unsigned int size, int bits, int channels, int rate)
{
    if (!audioEngineIsInitialized()) {
        return -1;
    }

    // An empty buffer could never be played or locked (every position is taken modulo size).
    if (size == 0) {
        return -1;
    }

    for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
        AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[index]);
        // Let go at the end of each turn, so the search holds one slot's lock at a time.
        std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

        if (soundBuffer->active) {
            continue;
        }

        SDL_AudioFormat format = bits == 16 ? AUDIO_S16LSB : AUDIO_S8;
        // The target is the device's obtained format, which lets the mixer add the converter's
        // output to the period directly.
        SDL_AudioStream *stream = SDL_NewAudioStream(format, (Uint8)channels, rate,
            gAudioEngineSpec.format, gAudioEngineSpec.channels, gAudioEngineSpec.freq);
        if (stream == nullptr) {
            return -1;
        }

        // The memory starts out uninitialised, so the caller has to fill it through a lock before
        // playing.
        void *data = malloc(size);
        if (data == nullptr) {
            SDL_FreeAudioStream(stream);
            return -1;
        }

        soundBuffer->active = true;
        soundBuffer->size = size;
        soundBuffer->bits = bits;
        soundBuffer->channels = channels;
        soundBuffer->rate = rate;
        soundBuffer->data = data;
        soundBuffer->volume = SDL_MIX_MAXVOLUME;
        soundBuffer->playing = false;
        soundBuffer->looping = false;
        soundBuffer->position = 0;
        soundBuffer->stream = stream;
        return index;
    }

    return -1;
}

// Frees the slot for reuse. The next creation may hand out the same index, so the caller must
// forget it, along with any pointers a lock returned.
bool audioEngineSoundBufferRelease(int soundBufferIndex)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    soundBuffer->active = false;
    soundBuffer->playing = false;

    free(soundBuffer->data);
    soundBuffer->data = nullptr;

    SDL_FreeAudioStream(soundBuffer->stream);
    soundBuffer->stream = nullptr;

    return true;
}

// Heard from the next period on, because the mixer keeps the lock while it works on the current
// one.
bool audioEngineSoundBufferSetVolume(int soundBufferIndex, int volume)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    soundBuffer->volume = volume;
    return true;
}

bool audioEngineSoundBufferGetVolume(int soundBufferIndex, int *volumePtr)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    if (volumePtr != nullptr) {
        *volumePtr = soundBuffer->volume;
    }
    return true;
}

// The pan value is ignored; the result only tells whether the buffer exists.
bool audioEngineSoundBufferSetPan(int soundBufferIndex, int pan)
{
    (void)pan;
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    return soundBuffer->active;
}

// Starts from the current position, not from the beginning. A finished sound stays at its end and
// must be repositioned before it can be heard again.
bool audioEngineSoundBufferPlay(int soundBufferIndex, unsigned int flags)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    soundBuffer->playing = true;

    if ((flags & AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING) != 0) {
        soundBuffer->looping = true;
    }

    return true;
}

// Leaves the position and the converter's contents in place, so a later play carries on from the
// same point.
bool audioEngineSoundBufferStop(int soundBufferIndex)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    soundBuffer->playing = false;
    return true;
}

bool audioEngineSoundBufferGetCurrentPosition(
    int soundBufferIndex, unsigned int *readPosPtr, unsigned int *writePosPtr)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    if (readPosPtr != nullptr) {
        *readPosPtr = soundBuffer->position;
    }

    if (writePosPtr != nullptr) {
        *writePosPtr = soundBuffer->position;

        // At 22050 Hz the lead is 22050 / 150 = 147 bytes, so at position 900 of a 1000-byte
        // buffer the write position is 1047 % 1000 = 47. A stopped buffer has no lead, and both
        // positions are equal.
        if (soundBuffer->playing) {
            // The lead a hardware buffer keeps between what it plays and where one may write.
            uint64_t lead = (uint64_t)(unsigned int)(soundBuffer->rate / 150);
            *writePosPtr = (unsigned int)((soundBuffer->position + lead) % soundBuffer->size);
        }
    }

    return true;
}

bool audioEngineSoundBufferSetCurrentPosition(int soundBufferIndex, unsigned int pos)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active) {
        return false;
    }

    // Position 1200 in a 1000-byte buffer becomes 200. The division is sound because creation
    // refuses a size of 0.
    soundBuffer->position = pos % soundBuffer->size;
    return true;
}

// Gives out pointers to the writeBytes bytes that start at writePos, as one span or, when they run
// past the end, as two. The mutex is held only while the spans are worked out, not until the
// unlock. The pointer audioBytes1 is required; the other out pointers may be null.
bool audioEngineSoundBufferLock(int soundBufferIndex, unsigned int writePos,
    unsigned int writeBytes, void **audioPtr1, unsigned int *audioBytes1, void **audioPtr2,
    unsigned int *audioBytes2, unsigned int flags)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active || audioBytes1 == nullptr) {
        return false;
    }

    if ((flags & AUDIO_ENGINE_SOUND_BUFFER_LOCK_FROM_WRITE_POS) != 0) {
        // Replaces the caller's writePos with the current write position.
        if (!audioEngineSoundBufferGetCurrentPosition(soundBufferIndex, nullptr, &writePos)) {
            return false;
        }
    }

    // The span still begins at writePos, so locking the entire buffer from any offset but 0 yields
    // two spans.
    if ((flags & AUDIO_ENGINE_SOUND_BUFFER_LOCK_ENTIRE_BUFFER) != 0) {
        writeBytes = soundBuffer->size;
    }

    // Both regions must stay inside the data: a longer region is cut to the buffer, and an
    // offset past the end counts from the start like a position does.
    writeBytes = std::min(writeBytes, soundBuffer->size);
    writePos %= soundBuffer->size;

    // With a size of 1000, writePos 900 and writeBytes 300, the first span is 100 bytes at offset
    // 900 and the second is 200 bytes at offset 0. The 64-bit sum cannot wrap round and hide an
    // overrun.
    if ((uint64_t)writePos + writeBytes > soundBuffer->size) {
        if (audioPtr1 != nullptr) {
            *audioPtr1 = (unsigned char *)soundBuffer->data + writePos;
        }
        *audioBytes1 = soundBuffer->size - writePos;

        if (audioPtr2 != nullptr) {
            *audioPtr2 = soundBuffer->data;
        }
        if (audioBytes2 != nullptr) {
            *audioBytes2 = writeBytes - (soundBuffer->size - writePos);
        }
    } else {
        // A span that stops exactly at the end of the data also comes here. The second span is
        // then reported as null and 0, so a caller can tell there is nothing more to fill.
        if (audioPtr1 != nullptr) {
            *audioPtr1 = (unsigned char *)soundBuffer->data + writePos;
        }
        *audioBytes1 = writeBytes;

        if (audioPtr2 != nullptr) {
            *audioPtr2 = nullptr;
        }
        if (audioBytes2 != nullptr) {
            *audioBytes2 = 0;
        }
    }

    return true;
}

// There is nothing to commit, since the lock gave out pointers straight into the data. The
// arguments are ignored and the result only confirms that the slot is in use.
bool audioEngineSoundBufferUnlock(int soundBufferIndex, void *audioPtr1, unsigned int audioBytes1,
    void *audioPtr2, unsigned int audioBytes2)
{
    (void)audioPtr1;
    (void)audioBytes1;
    (void)audioPtr2;
    (void)audioBytes2;
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    return soundBuffer->active;
}

bool audioEngineSoundBufferGetStatus(int soundBufferIndex, unsigned int *statusPtr)
{
    if (!audioEngineIsInitialized() || !soundBufferIsValid(soundBufferIndex)) {
        return false;
    }

    AudioEngineSoundBuffer *soundBuffer = &(gAudioEngineSoundBuffers[soundBufferIndex]);
    std::lock_guard<std::recursive_mutex> lock(soundBuffer->mutex);

    if (!soundBuffer->active || statusPtr == nullptr) {
        return false;
    }

    *statusPtr = 0;
    // Looping is reported only together with playing: a playing loop gives 0x01 | 0x04 = 0x05, and
    // a stopped one gives 0.
    if (soundBuffer->playing) {
        *statusPtr |= AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING;
        if (soundBuffer->looping) {
            *statusPtr |= AUDIO_ENGINE_SOUND_BUFFER_STATUS_LOOPING;
        }
    }

    return true;
}
