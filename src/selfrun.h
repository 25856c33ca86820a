#pragma once
// Self-running demos: a descriptor in "selfrun\" names an input recording and a map; playback
// drives the game's key handler from the recording until its end or a real key or button, and
// recording runs it from the devices until the stop key.

static constexpr int SELFRUN_NAME_SIZE = 13;  // 12 characters and the terminator
static constexpr int SELFRUN_NAME_MAX_LENGTH = 8;
static constexpr int SELFRUN_DATA_SIZE = 30;      // the descriptor file
static constexpr int SELFRUN_STOP_KEY_CODE = 18;  // Ctrl-R

enum SelfrunState {
    SELFRUN_STATE_IDLE = 0,
    SELFRUN_STATE_PLAYING = 1,
    SELFRUN_STATE_RECORDING = 2,
};

// The descriptor file: the two names as 13 bytes each (the name, a NUL, zero bytes), then the
// stop key as a big-endian int32.
struct SelfrunData {
    char recordingFileName[SELFRUN_NAME_SIZE];  // within "selfrun\"
    char mapFileName[SELFRUN_NAME_SIZE];
    int stopKeyCode;  // ends a recording; withheld from the game during playback
};

// The descriptors ("selfrun\*.sdf") over the whole search path; 0, or -1 for a null pointer.
int selfrunInitFileList(char ***names, int *count);
int selfrunFreeFileList(char ***names);  // 0, or -1 for null

// 0 when the descriptor was read (or written) and playback (or recording) may start; -1 while
// the recorder or a demo is busy, for a missing, short or unsafe descriptor, and for a name
// that is not 1 to 8 letters, digits, '_' or '-'.
int selfrunPreparePlayback(const char *fileName, SelfrunData *data);
void selfrunPlaybackLoop(SelfrunData *data);
void selfrunPlaybackCompleted(int reason);  // the recorder's completion callback
int selfrunPrepareRecording(const char *name, const char *mapFileName, SelfrunData *data);
void selfrunRecordingLoop(SelfrunData *data);

// The descriptor from and to any path; the write first makes "selfrun\" in the patches folder.
// Names without their NUL within 13 bytes, or naming anything but a plain file, are refused.
int selfrunReadData(const char *path, SelfrunData *data);
int selfrunWriteData(const char *path, SelfrunData *data);

// A recording's name becomes a file under "selfrun\": 1 to 8 letters, digits, '_' or '-'.
bool selfrunNameIsValid(const char *name);

int selfrunGetState();  // SelfrunState

// For tests: the key handler the loops feed (null restores gameHandleKey), and the state put
// back to idle.
typedef int(SelfrunKeyHandler)(int code, bool isInCombatMode);
void selfrunSetKeyHandler(SelfrunKeyHandler *handler);
void selfrunReset();
