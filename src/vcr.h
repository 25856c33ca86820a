#pragma once
// Input recording and playback: keyboard and mouse input with its timing, written to a file
// and played back as if it came from the devices. Driven once per input poll by vcrUpdate.

struct XFile;

static constexpr int VCR_BUFFER_CAPACITY = 4096;

enum VcrState : unsigned int {
    VCR_STATE_RECORDING = 0,
    VCR_STATE_PLAYING = 1,
    VCR_STATE_TURNED_OFF = 2,
};

static constexpr unsigned int VCR_STATE_STOP_REQUESTED = 0x80000000;

enum VcrTerminationFlags {
    VCR_TERMINATE_ON_KEY_PRESS = 0x01,
    VCR_TERMINATE_ON_MOUSE_MOVE = 0x02,
    VCR_TERMINATE_ON_MOUSE_PRESS = 0x04,
};

enum VcrEntryType {
    VCR_ENTRY_TYPE_INITIAL_STATE = 1,
    VCR_ENTRY_TYPE_KEYBOARD_EVENT = 2,
    VCR_ENTRY_TYPE_MOUSE_EVENT = 3,
};

enum VcrPlaybackCompletionReason {
    VCR_PLAYBACK_COMPLETION_REASON_COMPLETED = 1,
    VCR_PLAYBACK_COMPLETION_REASON_TERMINATED = 2,
};

// Set in a key entry's key for a release; keys are below 512, so a key without it is a press
// (as in recordings made before releases were marked).
static constexpr int VCR_KEY_RELEASED = 0x4000;

// vcrUpdate's result when playback fed the mouse this poll: the poll skips its own mouse read.
static constexpr int VCR_UPDATE_MOUSE_PLAYED = 3;

struct VcrEntry {
    unsigned int type;
    unsigned int time;     // ms since the recording started
    unsigned int counter;  // input polls since the recording started

    union {
        struct {
            int mouseX;
            int mouseY;
            int keyboardLayout;
        } initial;

        struct {
            short key;  // normalised key, | VCR_KEY_RELEASED for a release
        } keyboardEvent;

        struct {
            int dx;
            int dy;
            int buttons;  // bit 0 left, bit 1 right
        } mouseEvent;
    };
};

typedef void(VcrPlaybackCompletionCallback)(int reason);  // VcrPlaybackCompletionReason
typedef unsigned int(VcrTimeProc)();

extern VcrEntry *_vcr_buffer;  // VCR_BUFFER_CAPACITY entries while recording or playing
extern int _vcr_buffer_index;
extern unsigned int _vcr_time;
extern unsigned int _vcr_counter;
extern int gVcrTerminateFlags;
extern int gVcrPlaybackCompletionReason;

// false while not idle, without memory or when the file cannot be created. A recording still
// running when the process ends is written out and closed.
bool vcrRecord(const char *path);
// false while not idle, without memory, or when the file cannot be opened or holds no entry.
// terminationFlags (VcrTerminationFlags) take effect once the recording's initial state has
// been applied; the callback, if any, gets the reason after the stop.
bool vcrPlay(const char *path, int terminationFlags, VcrPlaybackCompletionCallback *callback);
void vcrStop();              // asks for the stop; resets the keyboard in any case
unsigned int vcrGetState();  // VcrState, with VCR_STATE_STOP_REQUESTED while a stop is due

// Once per input poll: counts the poll, writes or plays entries, carries out an asked stop.
// VCR_UPDATE_MOUSE_PLAYED or 0.
int vcrUpdate();

bool vcrDump();  // writes the buffered entries and empties the buffer
bool vcrLoad();  // the next up to 4096 entries; true when at least one was read

// One entry in the file's layout (big-endian); false for an unknown type or a short file.
bool vcrWriteEntry(VcrEntry *entry, XFile *stream);
bool vcrReadEntry(VcrEntry *entry, XFile *stream);

// For tests: the clock of recording and playback; null restores getTicks.
void vcrSetTimeProc(VcrTimeProc *proc);
