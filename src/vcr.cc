#include "vcr.h"

#include "keyboard.h"

// Filled in when the recorder lands: it stays idle.
VcrEntry *_vcr_buffer = nullptr;
int _vcr_buffer_index = 0;
unsigned int _vcr_time = 0;
unsigned int _vcr_counter = 0;
int gVcrTerminateFlags = 0;
int gVcrPlaybackCompletionReason = 0;

static unsigned int gVcrState = VCR_STATE_TURNED_OFF;

void vcrStop()
{
    if (gVcrState == VCR_STATE_RECORDING || gVcrState == VCR_STATE_PLAYING) {
        gVcrState |= VCR_STATE_STOP_REQUESTED;
    }

    keyboardReset();
}

unsigned int vcrGetState()
{
    return gVcrState;
}

bool vcrDump()
{
    return false;
}
