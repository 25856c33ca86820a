#pragma once
// Input recording and playback.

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
            short key;
        } keyboardEvent;

        struct {
            int dx;
            int dy;
            int buttons;  // bit 0 left, bit 1 right
        } mouseEvent;
    };
};

extern VcrEntry *_vcr_buffer;  // VCR_BUFFER_CAPACITY entries while recording or playing
extern int _vcr_buffer_index;
extern unsigned int _vcr_time;
extern unsigned int _vcr_counter;
extern int gVcrTerminateFlags;
extern int gVcrPlaybackCompletionReason;

void vcrStop();  // asks for the stop; resets the keyboard in any case
unsigned int vcrGetState();
bool vcrDump();
