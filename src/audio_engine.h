#pragma once
// The one SDL audio device and its eight sound buffers, mixed on SDL's audio thread.
#include <stdint.h>

#include <SDL.h>

static constexpr int AUDIO_ENGINE_SOUND_BUFFERS = 8;

// Play flags.
static constexpr unsigned int AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING = 0x01;
// Lock flags.
static constexpr unsigned int AUDIO_ENGINE_SOUND_BUFFER_LOCK_FROM_WRITE_POS = 0x01;
static constexpr unsigned int AUDIO_ENGINE_SOUND_BUFFER_LOCK_ENTIRE_BUFFER = 0x02;
// Status bits.
static constexpr unsigned int AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING = 0x01;
static constexpr unsigned int AUDIO_ENGINE_SOUND_BUFFER_STATUS_LOOPING = 0x04;

extern SDL_AudioDeviceID gAudioEngineDeviceId;  // -1 when there is no device
extern SDL_AudioSpec gAudioEngineSpec;          // what the device obtained

bool audioEngineInit();
void audioEngineExit();  // buffers are not released
void audioEnginePause();
void audioEngineResume();

// Buffer operations answer false (creation -1) without a device, for an index outside 0..7 and
// for a free slot. Sample data is signed: 16-bit little-endian, or 8-bit.
int audioEngineCreateSoundBuffer(unsigned int size, int bits, int channels, int rate);
bool audioEngineSoundBufferRelease(int soundBufferIndex);
bool audioEngineSoundBufferSetVolume(int soundBufferIndex, int volume);  // 0..128
bool audioEngineSoundBufferGetVolume(int soundBufferIndex, int *volumePtr);
bool audioEngineSoundBufferSetPan(int soundBufferIndex, int pan);
bool audioEngineSoundBufferPlay(int soundBufferIndex, unsigned int flags);
bool audioEngineSoundBufferStop(int soundBufferIndex);
// Either out pointer may be null. While playing, the write position leads by rate / 150 bytes.
bool audioEngineSoundBufferGetCurrentPosition(
    int soundBufferIndex, unsigned int *readPosPtr, unsigned int *writePosPtr);
bool audioEngineSoundBufferSetCurrentPosition(int soundBufferIndex, unsigned int pos);
// Regions point into the buffer's data; the second is where a region wraps to the start.
bool audioEngineSoundBufferLock(int soundBufferIndex, unsigned int writePos,
    unsigned int writeBytes, void **audioPtr1, unsigned int *audioBytes1, void **audioPtr2,
    unsigned int *audioBytes2, unsigned int flags);
bool audioEngineSoundBufferUnlock(int soundBufferIndex, void *audioPtr1, unsigned int audioBytes1,
    void *audioPtr2, unsigned int audioBytes2);
bool audioEngineSoundBufferGetStatus(int soundBufferIndex, unsigned int *statusPtr);

// The device callback; runs on SDL's audio thread.
void audioEngineMixin(void *userData, Uint8 *stream, int length);
