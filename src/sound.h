#pragma once
// Sound objects over the audio engine's buffers: whole-file and streamed sounds, the sound list
// and its per-frame service, pause and resume, looping, master volume and timed fades.
#include <stddef.h>

// Type bits given to soundAllocate.
enum SoundType {
    SOUND_TYPE_MEMORY = 0x01,           // the whole file in the engine buffer
    SOUND_TYPE_STREAMING = 0x02,        // the engine buffer is a ring refilled while playing
    SOUND_TYPE_FIRE_AND_FORGET = 0x04,  // deleted by the layer when it ends
    SOUND_TYPE_INFINITE = 0x10,         // loops endlessly
};

// Sound flags.
enum SoundFlags {
    SOUND_FLAG_16BIT = 0x08,
    SOUND_FLAG_LOOPING = 0x20,
    SOUND_FLAG_FINISHED = 0x80,      // a stream has played past its end
    SOUND_FLAG_ENDS_AT_EOF = 0x100,  // a stream that does not loop (its ring still does)
    SOUND_FLAG_EOF_READ = 0x200,     // further ring blocks are filled with silence
};

enum SoundStatus {
    SOUND_STATUS_DONE = 0x01,
    SOUND_STATUS_PLAYING = 0x02,
    SOUND_STATUS_FADING = 0x04,
    SOUND_STATUS_PAUSED = 0x08,
};

// Reasons given to the end callback.
enum SoundCallbackReason {
    SOUND_CALLBACK_ENDED = 1,     // the sound ended or is being deleted
    SOUND_CALLBACK_LOOPED = 1024  // a stream went back to the start of its file
};

enum SoundError {
    SOUND_NO_ERROR = 0,
    SOUND_SOS_DETECTION_FAILURE = 8,
    SOUND_NO_DEVICE = 20,
    SOUND_NOT_INITIALIZED = 21,
    SOUND_NO_SOUND = 22,
    SOUND_FUNC_NOT_SUPPORTED = 23,
    SOUND_NO_BUFFERS_AVAILABLE = 24,
    SOUND_FILE_NOT_FOUND = 25,
    SOUND_ALREADY_PLAYING = 26,
    SOUND_NOT_PLAYING = 27,
    SOUND_ALREADY_PAUSED = 28,
    SOUND_NOT_PAUSED = 29,
    SOUND_INVALID_HANDLE = 30,
    SOUND_NO_MEMORY = 31,
    SOUND_ERROR = 32,
    SOUND_ERR_COUNT,
};

// File hooks. Handles are small ints, -1 for none. The open hook may write the file's sample
// rate through its out argument; the length hook gives the bytes of sample data.
typedef int(SoundOpenProc)(const char *filePath, int *sampleRate);
typedef int(SoundCloseProc)(int fileHandle);
typedef int(SoundReadProc)(int fileHandle, void *buffer, unsigned int size);
typedef int(SoundWriteProc)(int fileHandle, const void *buffer, unsigned int size);
typedef long(SoundSeekProc)(int fileHandle, long offset, int origin);
typedef long(SoundTellProc)(int fileHandle);
typedef long(SoundFileLengthProc)(int fileHandle);

typedef void(SoundCallback)(void *userData, int reason);
typedef void(SoundDeleteCallback)(void *userData);
typedef void *(SoundMallocProc)(size_t size);
typedef void *(SoundReallocProc)(void *ptr, size_t size);
typedef void(SoundFreeProc)(void *ptr);

struct SoundFileIO {
    SoundOpenProc *open;
    SoundCloseProc *close;
    SoundReadProc *read;
    SoundWriteProc *write;
    SoundSeekProc *seek;
    SoundTellProc *tell;
    SoundFileLengthProc *filelength;
    int fd;
};

struct Sound {
    SoundFileIO io;
    unsigned char *lastData;    // one block; streamed sounds only
    int soundBuffer;            // audio engine buffer index, -1 for none
    int bitsPerSample;          // 16 or 8
    int channels;               // 1 or 2
    int rate;                   // Hz
    int soundFlags;             // SoundFlags
    int statusFlags;            // SoundStatus
    int type;                   // SoundType
    int pausePos;               // engine play position saved by a pause
    int volume;                 // 0..32767
    int loops;                  // further loops, -1 endless
    int field_3C;               // loop start offset, always 0
    int field_40;               // loop end offset, -1 for none
    int minReadBuffer;          // free blocks needed before a refill
    int fileSize;               // bytes of sample data, from the length hook at load
    int numBytesRead;           // stream: file position at the play position, wrapping
    int readLimit;              // most bytes one refill reads
    int lastUpdate;             // ring block where the next refill writes
    unsigned int lastPosition;  // engine play position seen by the last refill
    int numBuffers;             // ring blocks
    int dataSize;               // bytes per ring block
    SoundCallback *callback;
    void *callbackUserData;
    SoundDeleteCallback *deleteCallback;
    void *deleteUserData;
    Sound *next;
    Sound *prev;
};

extern int gSoundLastError;  // SoundError of the last operation

// Life cycle. soundInit returns 0, or 8 when the audio engine cannot start.
int soundInit(int a1, int numBuffers, int a3, int dataSize, int rate);
void soundExit();

int soundSetMemoryProcs(
    SoundMallocProc *mallocProc, SoundReallocProc *reallocProc, SoundFreeProc *freeProc);
// Null hooks keep the current ones.
int soundSetDefaultFileIO(SoundOpenProc *openProc, SoundCloseProc *closeProc,
    SoundReadProc *readProc, SoundWriteProc *writeProc, SoundSeekProc *seekProc,
    SoundTellProc *tellProc, SoundFileLengthProc *fileLengthProc);
int soundSetFileIO(Sound *sound, SoundOpenProc *openProc, SoundCloseProc *closeProc,
    SoundReadProc *readProc, SoundWriteProc *writeProc, SoundSeekProc *seekProc,
    SoundTellProc *tellProc, SoundFileLengthProc *fileLengthProc);

// The operations below return 0 or a SoundError, also left in gSoundLastError.
Sound *soundAllocate(int type, int soundFlags);  // null when the layer is not started
int soundLoad(Sound *sound, char *filePath);
int soundPlay(Sound *sound);
int soundStop(Sound *sound);
int soundDelete(Sound *sound);
void soundDeleteAll();
bool soundIsPlaying(Sound *sound);
bool _soundDone(Sound *sound);
bool soundIsPaused(Sound *sound);
int _soundType(Sound *sound, int mask);
int soundGetDuration(Sound *sound);  // seconds, rounded up
int soundSetLooping(Sound *sound, int loops);
int soundSetVolume(Sound *sound, int volume);  // 0..32767
int _soundSetMasterVolume(int volume);         // 0..32767
int _soundVolumeHMItoDirectSound(int volume);  // 0..32767 to the engine's 0..128
int soundSetCallback(Sound *sound, SoundCallback *callback, void *userData);
int soundSetChannels(Sound *sound, int channels);  // 3 makes it stereo
int soundSetReadLimit(Sound *sound, int readLimit);
int soundPause(Sound *sound);
int soundResume(Sound *sound);
int _soundGetPosition(Sound *sound);  // bytes from the start of the file
int _soundSetPosition(Sound *sound, int position);
int _soundFade(Sound *sound, int duration, int targetVolume);  // duration in ms
void soundContinueAll();  // per-frame service: refills streams, ends finished sounds
const char *soundGetErrorDescription(int error);  // -1: the last error

// One step of every running fade; the fade timer calls it every 40 ms.
void _fadeSounds();
// For tests: with false no fade timer is started, so fades step only through _fadeSounds.
void soundSetFadeTimerEnabled(bool enabled);
