// A recording is a plain run of big-endian entries, no header, no count; the first is the
// initial state:
//   0  u32  type (1 initial state, 2 key, 3 mouse)
//   4  u32  time, ms since the start
//   8  u32  counter, input polls since the start
//   12 3 x i32  type 1: mouse x, mouse y, keyboard layout; type 3: dx, dy, buttons
//   12 i16      type 2: the key (| VCR_KEY_RELEASED for a release)
// Any other type ends reading.
#include "vcr.h"

#include <stdlib.h>
#include <string.h>

#include "db.h"
#include "debug.h"
#include "input.h"
#include "keyboard.h"
#include "memory.h"
#include "mouse.h"

// A hostile recording must not make the playback spin for long, nor move the cursor far
// enough to overflow its coordinates.
static constexpr unsigned int VCR_MAX_WAIT = 1000;  // ms per poll
// Positions and movements are held to -65536..65536.
static constexpr int VCR_MAX_MOUSE_VALUE = 0x10000;
static constexpr unsigned int VCR_RESYNC_TOLERANCE = 5;  // ms
// Draining stops even while a button is held (the held bit comes back on every read).
static constexpr int VCR_MAX_MOUSE_DRAIN_READS = 64;

VcrEntry *_vcr_buffer = nullptr;
// While recording, the number of entries waiting to be written; while playing, the next entry to
// play.
int _vcr_buffer_index = 0;
unsigned int _vcr_time = 0;
// Recording starts it at 1, since the initial state already holds 0. Playback starts it at 0 and
// raises it before comparing it with an entry.
unsigned int _vcr_counter = 0;
int gVcrTerminateFlags = 0;
int gVcrPlaybackCompletionReason = 0;

// May carry VCR_STATE_STOP_REQUESTED on top of the state, so a plain comparison with a state fails
// once a stop is due.
static unsigned int gVcrState = VCR_STATE_TURNED_OFF;
static int _vcr_buffer_end = 0;     // entries loaded for playback
static bool gVcrFileEnded = false;  // playback: the file gave its last whole entry
static XFile *gVcrFile = nullptr;
static unsigned int _vcr_start_time = 0;
// Held back here until vcrApplyInitialState copies it to gVcrTerminateFlags, which stays 0 up to
// then.
static int gVcrRequestedTerminationFlags = 0;
static VcrPlaybackCompletionCallback *gVcrPlaybackCompletionCallback = nullptr;
static int gVcrOldKeyboardLayout = KEYBOARD_LAYOUT_QWERTY;
// Time and counter of the entry played last: the starting point from which vcrWaitForEntry
// interpolates.
static unsigned int gVcrLastPlayedTime = 0;
static unsigned int gVcrLastPlayedCounter = 0;
// Keeps the handler from being registered again for each recording or playback; a failed
// registration is tried again at the next start.
static bool _vcr_registered_atexit = false;
static VcrTimeProc *gVcrTimeProc = getTicks;

static void vcrFinishStop(bool processEnding);

static bool vcrAllocateBuffer()
{
    if (_vcr_buffer == nullptr) {
        _vcr_buffer = (VcrEntry *)internal_malloc(sizeof(*_vcr_buffer) * VCR_BUFFER_CAPACITY);
        if (_vcr_buffer == nullptr) {
            debugPrint("\nvcr: out of memory for the entry buffer");
            return false;
        }
    }

    _vcr_buffer_index = 0;
    return true;
}

static void vcrFreeBuffer()
{
    internal_free(_vcr_buffer);
    _vcr_buffer = nullptr;
    _vcr_buffer_index = 0;
    _vcr_buffer_end = 0;
}

static void vcrDrainMouseEvents()
{
    for (int read = 0; read < VCR_MAX_MOUSE_DRAIN_READS; read++) {
        _mouse_info();
        if (mouseGetEvent() == 0) {
            break;
        }
    }
}

// Asking for the stop is not enough at exit: no poll carries it out, so a recording would lose
// its buffered entries and its file would stay unclosed.
static void vcrExitHandler()
{
    // The stop bit is masked off so that a stop asked for but not yet carried out is still
    // finished here.
    unsigned int state = gVcrState & ~VCR_STATE_STOP_REQUESTED;
    if (state == VCR_STATE_RECORDING || state == VCR_STATE_PLAYING) {
        vcrFinishStop(true);
    }
}

bool vcrRecord(const char *path)
{
    if (path == nullptr || gVcrState != VCR_STATE_TURNED_OFF) {
        return false;
    }

    if (!vcrAllocateBuffer()) {
        return false;
    }

    gVcrFile = fileOpen(path, "wb");
    if (gVcrFile == nullptr) {
        debugPrint("\nvcrRecord: can't create %s", path);
        vcrFreeBuffer();
        return false;
    }

    if (!_vcr_registered_atexit) {
        _vcr_registered_atexit = atexit(vcrExitHandler) == 0;
    }

    // Movement and clicks from before the start are read away before the position is taken and the
    // clock starts.
    vcrDrainMouseEvents();

    VcrEntry *entry = &(_vcr_buffer[0]);
    memset(entry, 0, sizeof(*entry));
    entry->type = VCR_ENTRY_TYPE_INITIAL_STATE;
    entry->time = 0;
    entry->counter = 0;
    entry->initial.keyboardLayout = keyboardGetLayout();
    mouseGetPosition(&(entry->initial.mouseX), &(entry->initial.mouseY));

    _vcr_counter = 1;
    _vcr_time = 0;
    _vcr_buffer_index = 1;
    _vcr_start_time = gVcrTimeProc();
    keyboardReset();
    // Set last: no failure can follow, and the buffer, file, clock and counter are ready by then.
    gVcrState = VCR_STATE_RECORDING;

    return true;
}

bool vcrPlay(const char *path, int terminationFlags, VcrPlaybackCompletionCallback *callback)
{
    if (path == nullptr || gVcrState != VCR_STATE_TURNED_OFF) {
        return false;
    }

    if (!vcrAllocateBuffer()) {
        return false;
    }

    gVcrFile = fileOpen(path, "rb");
    if (gVcrFile == nullptr) {
        debugPrint("\nvcrPlay: can't open %s", path);
        vcrFreeBuffer();
        return false;
    }

    // Has to be cleared before vcrLoad, which would otherwise refuse to read after an earlier
    // playback reached its end.
    gVcrFileEnded = false;
    // The first entries are read before any playback state changes, so a file without one fails
    // with nothing but the file and buffer to undo.
    if (!vcrLoad()) {
        debugPrint("\nvcrPlay: %s holds no entry", path);
        fileClose(gVcrFile);
        gVcrFile = nullptr;
        vcrFreeBuffer();
        return false;
    }

    if (!_vcr_registered_atexit) {
        _vcr_registered_atexit = atexit(vcrExitHandler) == 0;
    }

    vcrDrainMouseEvents();
    keyboardReset();

    gVcrPlaybackCompletionReason = VCR_PLAYBACK_COMPLETION_REASON_COMPLETED;
    gVcrTerminateFlags = 0;
    _vcr_counter = 0;
    _vcr_time = 0;
    gVcrRequestedTerminationFlags = terminationFlags;
    gVcrPlaybackCompletionCallback = callback;
    // Restored at the stop even when the file has no initial state to replace it.
    gVcrOldKeyboardLayout = keyboardGetLayout();
    _vcr_start_time = gVcrTimeProc();
    gVcrLastPlayedTime = 0;
    gVcrLastPlayedCounter = 0;
    gVcrState = VCR_STATE_PLAYING;

    return true;
}

// Only sets the bit; the next vcrUpdate does the work in vcrFinishStop. A second call before that
// changes nothing but the keyboard reset.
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

// Shared by vcrUpdate and the exit handler. The order matters: the last entries are written while
// buffer and file still exist, then both are released. At process end the keyboard layout is not
// restored and the callback is not called.
static void vcrFinishStop(bool processEnding)
{
    // Kept in a local because gVcrState is overwritten before the last check needs it.
    unsigned int state = gVcrState & ~VCR_STATE_STOP_REQUESTED;

    if (state == VCR_STATE_RECORDING && !vcrDump()) {
        debugPrint(
            "\nvcr: the last %d entries of the recording could not be written", _vcr_buffer_index);
    }

    if (gVcrFile != nullptr) {
        fileClose(gVcrFile);
        gVcrFile = nullptr;
    }
    vcrFreeBuffer();

    // Idle before the callback, so that it may start the next recording or playback.
    gVcrState = VCR_STATE_TURNED_OFF;

    if (state == VCR_STATE_PLAYING && !processEnding) {
        keyboardSetLayout(gVcrOldKeyboardLayout);
        if (gVcrPlaybackCompletionCallback != nullptr) {
            gVcrPlaybackCompletionCallback(gVcrPlaybackCompletionReason);
        }
    }
}

static int vcrClamp(int value, int limit)
{
    if (value < -limit) {
        return -limit;
    }
    if (value > limit) {
        return limit;
    }
    return value;
}

static void vcrApplyInitialState(const VcrEntry *entry)
{
    // The state reads as turned off only while the layout is changed and the mouse drained, and as
    // playing again before the cursor moves.
    gVcrState = VCR_STATE_TURNED_OFF;
    gVcrOldKeyboardLayout = keyboardGetLayout();
    keyboardSetLayout(entry->initial.keyboardLayout);
    vcrDrainMouseEvents();
    gVcrState = VCR_STATE_PLAYING;

    mouseHideCursor();
    _mouse_set_position(vcrClamp(entry->initial.mouseX, VCR_MAX_MOUSE_VALUE),
        vcrClamp(entry->initial.mouseY, VCR_MAX_MOUSE_VALUE));
    mouseShowCursor();
    keyboardReset();

    gVcrTerminateFlags = gVcrRequestedTerminationFlags;
    // Clock and counter start over, so that time 0 and poll 0 of the recording fall on this
    // moment, however long the setup took.
    _vcr_start_time = gVcrTimeProc();
    _vcr_counter = 0;
}

// Spins until this poll reaches the time it had in the recording, interpolated between the
// last entry played and the next one.
static void vcrWaitForEntry(const VcrEntry *next)
{
    // Nothing to interpolate when the next entry is not later in both polls and time. This also
    // keeps the division below from a zero divisor and the unsigned differences from wrapping.
    if (gVcrLastPlayedCounter >= next->counter || next->time <= gVcrLastPlayedTime) {
        return;
    }

    unsigned long long polls =
        _vcr_counter > gVcrLastPlayedCounter ? _vcr_counter - gVcrLastPlayedCounter : 0;
    // With the last entry at poll 10 and 200 ms and the next at poll 14 and 280 ms, poll 12 aims
    // at 200 + 2 * 80 / 4 = 240 ms. The 64-bit type keeps the product from wrapping.
    unsigned long long target = gVcrLastPlayedTime
        + polls * (next->time - gVcrLastPlayedTime) / (next->counter - gVcrLastPlayedCounter);

    // The limit counts from the start of this wait, so a long gap is spread over several polls.
    // Unsigned differences stay right even when the clock wraps.
    unsigned int waitStart = gVcrTimeProc();
    while (true) {
        unsigned int now = gVcrTimeProc();
        if ((unsigned long long)(now - _vcr_start_time) >= target
            || now - waitStart >= VCR_MAX_WAIT) {
            break;
        }
    }
}

static int vcrPlaybackStep()
{
    // The buffer is refilled only after its last entry was played. When nothing is left, the stop
    // is merely asked for, and the next vcrUpdate closes the file and calls the callback.
    if (_vcr_buffer == nullptr || gVcrFile == nullptr
        || (_vcr_buffer_index >= _vcr_buffer_end && !vcrLoad())) {
        gVcrState |= VCR_STATE_STOP_REQUESTED;
        keyboardReset();
        return 0;
    }

    vcrWaitForEntry(&(_vcr_buffer[_vcr_buffer_index]));

    // Raised after the wait, which therefore works from the number of polls already finished.
    _vcr_counter++;
    if (_vcr_counter < _vcr_buffer[_vcr_buffer_index].counter) {
        return 0;
    }

    int result = 0;
    // Several entries can be due in one poll. The loop ends at the buffer's end; entries still in
    // the file wait for the next poll.
    while (_vcr_buffer_index < _vcr_buffer_end) {
        const VcrEntry *entry = &(_vcr_buffer[_vcr_buffer_index]);
        if (entry->counter > _vcr_counter) {
            break;
        }

        unsigned int now = gVcrTimeProc();
        unsigned int elapsed = now - _vcr_start_time;
        // The smaller is taken from the larger because both are unsigned.
        unsigned int drift = elapsed > entry->time ? elapsed - entry->time : entry->time - elapsed;
        if (drift > VCR_RESYNC_TOLERANCE) {
            // Moves the start so that the elapsed time equals the entry's. With start 1000, now
            // 1520 and an entry at 500, the drift is 20 and the start becomes 1020.
            _vcr_start_time = now - entry->time;
        }

        switch (entry->type) {
            case VCR_ENTRY_TYPE_KEYBOARD_EVENT: {
                KeyboardData data;
                // A stored 0x4000 | 30 becomes key 30 with down 0; a plain 30 becomes key 30 with
                // down 1.
                data.key = entry->keyboardEvent.key & ~VCR_KEY_RELEASED;
                data.down = (entry->keyboardEvent.key & VCR_KEY_RELEASED) != 0 ? 0 : 1;
                _kb_simulate_key(&data);
                break;
            }
            case VCR_ENTRY_TYPE_MOUSE_EVENT:
                _mouse_simulate_input(vcrClamp(entry->mouseEvent.dx, VCR_MAX_MOUSE_VALUE),
                    vcrClamp(entry->mouseEvent.dy, VCR_MAX_MOUSE_VALUE),
                    entry->mouseEvent.buttons & (MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT));
                result = VCR_UPDATE_MOUSE_PLAYED;
                break;
            case VCR_ENTRY_TYPE_INITIAL_STATE:
                vcrApplyInitialState(entry);
                break;
        }

        gVcrLastPlayedTime = entry->time;
        gVcrLastPlayedCounter = entry->counter;
        _vcr_buffer_index++;
    }

    return result;
}

int vcrUpdate()
{
    // Checked before the switch, whose cases match only a state without the stop bit. The poll
    // that finishes a stop records and plays nothing.
    if ((gVcrState & VCR_STATE_STOP_REQUESTED) != 0) {
        vcrFinishStop(false);
        return 0;
    }

    switch (gVcrState) {
        case VCR_STATE_RECORDING:
            _vcr_counter++;
            _vcr_time = gVcrTimeProc() - _vcr_start_time;
            // Writes out with one slot still free. If the write fails the index stays put, so the
            // next poll tries again.
            if (_vcr_buffer_index >= VCR_BUFFER_CAPACITY - 1) {
                vcrDump();
            }
            return 0;
        case VCR_STATE_PLAYING:
            return vcrPlaybackStep();
    }

    return 0;
}

bool vcrDump()
{
    if (_vcr_buffer == nullptr || gVcrFile == nullptr) {
        return false;
    }

    // A failed write goes back to where the dump began, so that the next dump writes the
    // kept entries over the partial ones instead of after them.
    long start = fileTell(gVcrFile);
    // The index is reset only after the last entry went out; an empty buffer writes nothing and
    // succeeds.
    for (int index = 0; index < _vcr_buffer_index; index++) {
        if (!vcrWriteEntry(&(_vcr_buffer[index]), gVcrFile)) {
            debugPrint("\nvcrDump: write failed");
            if (start >= 0) {
                fileSeek(gVcrFile, start, SEEK_SET);
            }
            return false;
        }
    }

    _vcr_buffer_index = 0;
    return true;
}

bool vcrLoad()
{
    if (_vcr_buffer == nullptr || gVcrFile == nullptr) {
        return false;
    }

    // Reset before any further return, so a failed load leaves an empty buffer rather than entries
    // already played.
    _vcr_buffer_index = 0;
    _vcr_buffer_end = 0;

    // A damaged entry leaves the file mid-way through it: nothing after it can be trusted.
    if (gVcrFileEnded) {
        return false;
    }

    while (_vcr_buffer_end < VCR_BUFFER_CAPACITY) {
        // A partly read entry lies in the slot past the counted ones and is never played. The end
        // of the file and a damaged entry are treated alike.
        if (!vcrReadEntry(&(_vcr_buffer[_vcr_buffer_end]), gVcrFile)) {
            gVcrFileEnded = true;
            break;
        }
        _vcr_buffer_end++;
    }

    return _vcr_buffer_end != 0;
}

bool vcrWriteEntry(VcrEntry *entry, XFile *stream)
{
    // Checked before the first write, so an unknown type puts nothing in the file.
    if (entry->type != VCR_ENTRY_TYPE_INITIAL_STATE && entry->type != VCR_ENTRY_TYPE_KEYBOARD_EVENT
        && entry->type != VCR_ENTRY_TYPE_MOUSE_EVENT) {
        return false;
    }

    if (fileWriteUInt32(stream, entry->type) == -1 || fileWriteUInt32(stream, entry->time) == -1
        || fileWriteUInt32(stream, entry->counter) == -1) {
        return false;
    }

    // The order and widths here must match vcrReadEntry, as entries carry no length: a key entry
    // takes 14 bytes, the others 24.
    switch (entry->type) {
        case VCR_ENTRY_TYPE_INITIAL_STATE:
            return fileWriteInt32(stream, entry->initial.mouseX) == 0
                && fileWriteInt32(stream, entry->initial.mouseY) == 0
                && fileWriteInt32(stream, entry->initial.keyboardLayout) == 0;
        case VCR_ENTRY_TYPE_KEYBOARD_EVENT:
            return fileWriteInt16(stream, entry->keyboardEvent.key) == 0;
        default:
            return fileWriteInt32(stream, entry->mouseEvent.dx) == 0
                && fileWriteInt32(stream, entry->mouseEvent.dy) == 0
                && fileWriteInt32(stream, entry->mouseEvent.buttons) == 0;
    }
}

bool vcrReadEntry(VcrEntry *entry, XFile *stream)
{
    // Clears the whole union, since a key entry fills only part of it.
    memset(entry, 0, sizeof(*entry));

    if (fileReadUInt32(stream, &(entry->type)) == -1 || fileReadUInt32(stream, &(entry->time)) == -1
        || fileReadUInt32(stream, &(entry->counter)) == -1) {
        return false;
    }

    switch (entry->type) {
        case VCR_ENTRY_TYPE_INITIAL_STATE:
            return fileReadInt32(stream, &(entry->initial.mouseX)) == 0
                && fileReadInt32(stream, &(entry->initial.mouseY)) == 0
                && fileReadInt32(stream, &(entry->initial.keyboardLayout)) == 0;
        case VCR_ENTRY_TYPE_KEYBOARD_EVENT:
            return fileReadInt16(stream, &(entry->keyboardEvent.key)) == 0;
        case VCR_ENTRY_TYPE_MOUSE_EVENT:
            return fileReadInt32(stream, &(entry->mouseEvent.dx)) == 0
                && fileReadInt32(stream, &(entry->mouseEvent.dy)) == 0
                && fileReadInt32(stream, &(entry->mouseEvent.buttons)) == 0;
    }

    return false;
}

void vcrSetTimeProc(VcrTimeProc *proc)
{
    // A start time already taken came from the old clock, so a change during recording or playback
    // would mix two time bases.
    gVcrTimeProc = proc != nullptr ? proc : getTicks;
}
