/*
 * Turns physical key events into logical key codes by way of a ring of pending presses.
 * keyboardHandleKeyEvent maps an SDL scancode to a key and passes it to _kb_simulate_key, which
 * tracks the keys that are down, records for the VCR and queues presses with their modifiers;
 * keyboardRepeatHeldKeys feeds the same path for keys that stay down. _kb_getch takes one press
 * off the ring and looks its code up in the layout table. keyboardInit has to run first, because
 * it builds both the scancode map and that table. The state is plain globals without locks, so the
 * calls belong on one thread.
 */
#include "keyboard.h"

#include <limits.h>
#include <string.h>

#include <SDL.h>

#include "debug.h"
#include "input.h"
#include "vcr.h"

static constexpr int KEYBOARD_LETTER_FIRST = SDL_SCANCODE_A;  // A..Z are 4..29
static constexpr int KEYBOARD_LETTER_LAST = SDL_SCANCODE_Z;
static constexpr int KEYBOARD_KEYPAD_DIGIT_FIRST = SDL_SCANCODE_KP_1;  // keypad 1..9, 0: 89..98
static constexpr int KEYBOARD_KEYPAD_DIGIT_LAST = SDL_SCANCODE_KP_0;
// A tick with this value marks a key that is not held, so keyboardRepeatHeldKeys passes over it.
static constexpr unsigned int KEY_TIME_STAMP_UP = 0xFFFFFFFFu;

// By normalized key: 0 up, 1 pressed once, 2 pressed again without a release in between, as a
// repeat does.
unsigned char gPressedPhysicalKeys[KEYBOARD_KEY_COUNT];
// Number of nonzero entries above; a repeat does not raise it.
unsigned char gPressedPhysicalKeysCount = 0;
// The lock keys only; Shift, Alt and Control are read from gPressedPhysicalKeys instead.
int gModifierKeysState = 0;
KeyboardEvent gLastKeyboardEvent;
// SDL scancode to key: the scancode itself, 0 for a key without a code, or -1 for one that is
// dropped.
int gNormalizedQwertyKeys[KEYBOARD_KEY_COUNT];
// The reader _kb_getch calls; keyboardSetLayout replaces it along with the table.
KeyboardDequeueProc *_kb_scan_to_ascii = keyboardDequeueLogicalKeyCode;

static KeyboardEvent gKeyboardEventsQueue[KEYBOARD_EVENT_QUEUE_SIZE];
static int gKeyboardEventQueueReadIndex = 0;   // 0..63; the ring is empty when read == write
static int gKeyboardEventQueueWriteIndex = 0;  // 0..63
// Indexed by normalized key; -1 in a column means no code for that modifier.
static LogicalKeyEntry gLogicalKeyEntries[KEYBOARD_KEY_COUNT];
static int gKeyboardLayout = KEYBOARD_LAYOUT_QWERTY;
static bool _kb_installed = false;
static bool gKeyboardDisabled = false;
static KeyTimeStamp _VEK95_key_time_stamps[KEYBOARD_KEY_COUNT];  // by SDL scancode
static int gKeyboardKeyRepeatRate = 80;                          // ms
static int gKeyboardKeyRepeatDelay = 500;                        // ms
static KeyboardTimeProc *gKeyboardTimeProc = getTicks;

// Answers -1 and changes nothing while already installed; after keyboardFree it can run again.
int keyboardInit()
{
    if (_kb_installed) {
        return -1;
    }

    _kb_installed = true;

    gPressedPhysicalKeysCount = 0;
    memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
    gKeyboardEventQueueReadIndex = 0;
    gKeyboardEventQueueWriteIndex = 0;

    keyboardDeviceReset();
    _VEK95_clear_time_stamps();

    // _kb_simulate_key only flips the lock bits on later presses, so they have to start from the
    // real state of the keyboard.
    SDL_Keymod modifiers = SDL_GetModState();
    if ((modifiers & KMOD_CAPS) != 0) {
        gModifierKeysState |= MODIFIER_KEY_STATE_CAPS_LOCK;
    }
    if ((modifiers & KMOD_NUM) != 0) {
        gModifierKeysState |= MODIFIER_KEY_STATE_NUM_LOCK;
    }

    keyboardSetLayout(KEYBOARD_LAYOUT_QWERTY);
    keyboardBuildNormalizedQwertyKeys();

    return 0;
}

// Only clears the flag: _kb_getch then answers -1 and keyboardReset does nothing, while the tables
// keep their contents.
void keyboardFree()
{
    _kb_installed = false;
}

// Forgets held keys and unread presses. The lock bits, layout, repeat timing and disabled flag
// stay. A key held across the reset does not repeat until a new press stamps it.
void keyboardReset()
{
    if (!_kb_installed) {
        return;
    }

    gPressedPhysicalKeysCount = 0;
    memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
    gKeyboardEventQueueReadIndex = 0;
    gKeyboardEventQueueWriteIndex = 0;

    keyboardDeviceReset();
    _VEK95_clear_time_stamps();
}

// Stops new key events and repeats at their entry points; presses already in the ring can still be
// read, and direct calls of _kb_simulate_key still work.
void keyboardDisable()
{
    gKeyboardDisabled = true;
}

void keyboardEnable()
{
    gKeyboardDisabled = false;
}

bool keyboardIsDisabled()
{
    return gKeyboardDisabled;
}

// Any layout but QWERTY is ignored and the current one stays. The reader and the table change
// together, since the reader's caps lock rule relies on where the letters sit.
void keyboardSetLayout(int layout)
{
    if (layout != KEYBOARD_LAYOUT_QWERTY) {
        return;
    }

    gKeyboardLayout = layout;
    _kb_scan_to_ascii = _kb_next_ascii_English_US;
    keyboardBuildQwertyConfiguration();
}

int keyboardGetLayout()
{
    return gKeyboardLayout;
}

static void keyboardSetEntry(int key, int unmodified, int shift, int lmenu, int rmenu, int ctrl)
{
    LogicalKeyEntry *entry = &(gLogicalKeyEntries[key]);
    entry->unmodified = (short)unmodified;
    entry->shift = (short)shift;
    entry->lmenu = (short)lmenu;
    entry->rmenu = (short)rmenu;
    entry->ctrl = (short)ctrl;
}

void keyboardBuildQwertyConfiguration()
{
    // Start with no codes at all, so a key not listed below reads as -1, key 0 included.
    for (int key = 0; key < KEYBOARD_KEY_COUNT; key++) {
        keyboardSetEntry(key, -1, -1, -1, -1, -1);
    }

    // Alt with a letter gives 256 + the letter's PC scan code.
    static const short altLetters[26] = { 286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293,
        294, 306, 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300 };
    // Control with a letter gives its place in the alphabet. For C, index 2: 'c', 'C', 302 with
    // either Alt, 3 with Control.
    for (int index = 0; index < 26; index++) {
        keyboardSetEntry(KEYBOARD_LETTER_FIRST + index, 'a' + index, 'A' + index, altLetters[index],
            altLetters[index], 1 + index);
    }

    // SDL numbers the digit keys 1 to 9 and then 0, so '0' and ')' come last, at index 9.
    static const char digits[10] = { '1', '2', '3', '4', '5', '6', '7', '8', '9', '0' };
    static const char shiftedDigits[10] = { '!', '@', '#', '$', '%', '^', '&', '*', '(', ')' };
    for (int index = 0; index < 10; index++) {
        keyboardSetEntry(SDL_SCANCODE_1 + index, digits[index], shiftedDigits[index], -1, -1, -1);
    }

    keyboardSetEntry(SDL_SCANCODE_RETURN, 13, 13, 13, 13, 10);
    keyboardSetEntry(SDL_SCANCODE_ESCAPE, 27, 27, 27, 27, 27);
    keyboardSetEntry(SDL_SCANCODE_BACKSPACE, 8, 8, 8, 8, 127);
    keyboardSetEntry(SDL_SCANCODE_TAB, 9, 9, 9, 9, 9);
    keyboardSetEntry(SDL_SCANCODE_SPACE, 32, 32, 32, 32, 32);
    keyboardSetEntry(SDL_SCANCODE_MINUS, '-', '_', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_EQUALS, '=', '+', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_LEFTBRACKET, '[', '{', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_RIGHTBRACKET, ']', '}', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_BACKSLASH, '\\', '|', -1, -1, 192);
    keyboardSetEntry(SDL_SCANCODE_SEMICOLON, ';', ':', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_APOSTROPHE, '\'', '"', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_GRAVE, '`', '~', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_COMMA, ',', '<', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_PERIOD, '.', '>', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_SLASH, '/', '?', -1, -1, -1);

    // F1 to F10 have consecutive codes in each column: F5, index 4, gives 319, 344 with Shift, 364
    // with Alt and 354 with Control. F11 and F12 break the sequence and are set on their own.
    for (int index = 0; index < 10; index++) {
        keyboardSetEntry(SDL_SCANCODE_F1 + index, 315 + index, 340 + index, 360 + index,
            360 + index, 350 + index);
    }
    keyboardSetEntry(SDL_SCANCODE_F11, 389, 391, 395, 395, 393);
    keyboardSetEntry(SDL_SCANCODE_F12, 390, 392, 396, 396, 394);

    keyboardSetEntry(SDL_SCANCODE_INSERT, 338, 338, 418, 418, 402);
    keyboardSetEntry(SDL_SCANCODE_HOME, 327, 327, 407, 407, 375);
    keyboardSetEntry(SDL_SCANCODE_PAGEUP, 329, 329, 409, 409, 388);
    keyboardSetEntry(SDL_SCANCODE_PRIOR, 329, 329, 409, 409, 388);
    keyboardSetEntry(SDL_SCANCODE_DELETE, 339, 339, 419, 419, 403);
    keyboardSetEntry(SDL_SCANCODE_END, 335, 335, 415, 415, 373);
    keyboardSetEntry(SDL_SCANCODE_PAGEDOWN, 337, 337, 417, 417, 374);
    keyboardSetEntry(SDL_SCANCODE_RIGHT, 333, 333, 413, 413, 372);
    keyboardSetEntry(SDL_SCANCODE_LEFT, 331, 331, 411, 411, 371);
    keyboardSetEntry(SDL_SCANCODE_DOWN, 336, 336, 416, 416, 401);
    keyboardSetEntry(SDL_SCANCODE_UP, 328, 328, 408, 408, 397);

    keyboardSetEntry(SDL_SCANCODE_KP_DIVIDE, '/', '/', -1, -1, 3);
    keyboardSetEntry(SDL_SCANCODE_KP_MULTIPLY, '*', '*', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_KP_MINUS, '-', '-', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_KP_PLUS, '+', '+', -1, -1, -1);
    keyboardSetEntry(SDL_SCANCODE_KP_ENTER, 13, 13, -1, -1, -1);
    // The plain column holds the cursor key's code (335 is also End) and the digit sits in the
    // Shift column. That is why num lock works by inverting Shift in keyboardDequeue.
    keyboardSetEntry(SDL_SCANCODE_KP_1, 335, '1', 415, 415, 373);
    keyboardSetEntry(SDL_SCANCODE_KP_2, 336, '2', 416, 416, 401);
    keyboardSetEntry(SDL_SCANCODE_KP_3, 337, '3', 417, 417, 374);
    keyboardSetEntry(SDL_SCANCODE_KP_4, 331, '4', 411, 411, 371);
    keyboardSetEntry(SDL_SCANCODE_KP_5, 332, '5', 9999, 9999, 399);
    keyboardSetEntry(SDL_SCANCODE_KP_6, 333, '6', 413, 413, 372);
    keyboardSetEntry(SDL_SCANCODE_KP_7, 327, '7', 407, 407, 375);
    keyboardSetEntry(SDL_SCANCODE_KP_8, 328, '8', 408, 408, 397);
    keyboardSetEntry(SDL_SCANCODE_KP_9, 329, '9', 409, 409, 388);
    keyboardSetEntry(SDL_SCANCODE_KP_0, 338, '0', 418, 418, 402);
    keyboardSetEntry(SDL_SCANCODE_KP_PERIOD, 339, '.', -1, 419, 403);
    keyboardSetEntry(SDL_SCANCODE_KP_DECIMAL, 339, '.', -1, 419, 403);
}

void keyboardBuildNormalizedQwertyKeys()
{
    for (int scancode = 0; scancode < KEYBOARD_KEY_COUNT; scancode++) {
        gNormalizedQwertyKeys[scancode] = 0;
    }

    // Keys the keyboard knows pass unchanged; a few that only confuse it are dropped; the
    // rest arrive as key 0, which gives no code.
    static const int identityRanges[][2] = { { 4, 49 }, { 51, 69 }, { 71, 71 }, { 73, 99 },
        { 157, 157 }, { 220, 220 }, { 224, 226 }, { 228, 230 } };
    // Both ends belong to the range. Scancodes in the gaps, such as 50, 70 and 72, keep the 0 set
    // above.
    for (const auto &range : identityRanges) {
        for (int scancode = range[0]; scancode <= range[1]; scancode++) {
            gNormalizedQwertyKeys[scancode] = scancode;
        }
    }

    // Unlike 0, a -1 never reaches _kb_simulate_key, so these keys are neither marked as down nor
    // given a place in the ring.
    static const int ignored[] = { 101, 103, 104, 105, 106, 120, 133, 227, 231 };
    for (int scancode : ignored) {
        gNormalizedQwertyKeys[scancode] = -1;
    }
}

// Applies one press or release. A release only updates the pressed state; a press also updates the
// locks, gLastKeyboardEvent and the ring.
void _kb_simulate_key(KeyboardData *data)
{
    int key = data->key;
    // Played-back recordings hand over keys from a file.
    if (key < 0 || key >= KEYBOARD_KEY_COUNT) {
        debugPrint("\n_kb_simulate_key: key %d out of range", key);
        return;
    }

    // Recorded before the event takes effect, so repeats and presses that find the ring full are
    // recorded too. Once only the last buffer slot is left, recording skips the event but the key
    // still acts.
    if (vcrGetState() == VCR_STATE_RECORDING && _vcr_buffer != nullptr
        && _vcr_buffer_index < VCR_BUFFER_CAPACITY - 1) {
        VcrEntry *entry = &(_vcr_buffer[_vcr_buffer_index]);
        entry->type = VCR_ENTRY_TYPE_KEYBOARD_EVENT;
        entry->time = _vcr_time;
        entry->counter = _vcr_counter;
        // A release is stored as the same key with an extra bit set.
        entry->keyboardEvent.key = (short)(data->down != 0 ? key : key | VCR_KEY_RELEASED);
        _vcr_buffer_index++;
    }

    if (data->down == 0) {
        // A release without a known press must not count down: the counter is unsigned and would
        // go from 0 to 255.
        if (gPressedPhysicalKeys[key] != 0) {
            gPressedPhysicalKeys[key] = 0;
            gPressedPhysicalKeysCount--;
        }
        return;
    }

    if (gPressedPhysicalKeys[key] == 0) {
        gPressedPhysicalKeys[key] = 1;
        gPressedPhysicalKeysCount++;
    } else {
        gPressedPhysicalKeys[key] = 2;
    }

    gLastKeyboardEvent.key = key;

    // The locks flip on the press, and not while a Control key is down.
    if (gPressedPhysicalKeys[SDL_SCANCODE_LCTRL] == 0
        && gPressedPhysicalKeys[SDL_SCANCODE_RCTRL] == 0) {
        switch (key) {
            case SDL_SCANCODE_CAPSLOCK:
                gModifierKeysState ^= MODIFIER_KEY_STATE_CAPS_LOCK;
                break;
            case SDL_SCANCODE_NUMLOCKCLEAR:
                gModifierKeysState ^= MODIFIER_KEY_STATE_NUM_LOCK;
                break;
            case SDL_SCANCODE_SCROLLLOCK:
                gModifierKeysState ^= MODIFIER_KEY_STATE_SCROLL_LOCK;
                break;
        }
    }

    // The modifiers are fixed at the time of the press, so releasing Shift before the ring is read
    // does not change the code. A modifier key's own press already carries its own bit.
    int modifiers = 0;
    if ((gModifierKeysState & MODIFIER_KEY_STATE_CAPS_LOCK) != 0) {
        modifiers |= KEYBOARD_EVENT_MODIFIER_CAPS_LOCK;
    }
    if ((gModifierKeysState & MODIFIER_KEY_STATE_NUM_LOCK) != 0) {
        modifiers |= KEYBOARD_EVENT_MODIFIER_NUM_LOCK;
    }
    if ((gModifierKeysState & MODIFIER_KEY_STATE_SCROLL_LOCK) != 0) {
        modifiers |= KEYBOARD_EVENT_MODIFIER_SCROLL_LOCK;
    }

    static const int modifierKeys[][2] = {
        { SDL_SCANCODE_LSHIFT, KEYBOARD_EVENT_MODIFIER_LEFT_SHIFT },
        { SDL_SCANCODE_RSHIFT, KEYBOARD_EVENT_MODIFIER_RIGHT_SHIFT },
        { SDL_SCANCODE_LALT, KEYBOARD_EVENT_MODIFIER_LEFT_ALT },
        { SDL_SCANCODE_RALT, KEYBOARD_EVENT_MODIFIER_RIGHT_ALT },
        { SDL_SCANCODE_LCTRL, KEYBOARD_EVENT_MODIFIER_LEFT_CONTROL },
        { SDL_SCANCODE_RCTRL, KEYBOARD_EVENT_MODIFIER_RIGHT_CONTROL },
    };
    for (const auto &modifierKey : modifierKeys) {
        if (gPressedPhysicalKeys[modifierKey[0]] != 0) {
            modifiers |= modifierKey[1];
        }
    }

    gLastKeyboardEvent.modifiers = (unsigned short)modifiers;

    // One slot stays empty, because read == write means an empty ring; 64 slots hold 63 presses.
    // With read at 0 and write at 63 the next index is 0, so the new press is dropped, though the
    // pressed state and gLastKeyboardEvent already include it.
    int nextWriteIndex = (gKeyboardEventQueueWriteIndex + 1) % KEYBOARD_EVENT_QUEUE_SIZE;
    if (nextWriteIndex == gKeyboardEventQueueReadIndex) {
        return;
    }

    KeyboardEvent *event = &(gKeyboardEventsQueue[gKeyboardEventQueueWriteIndex]);
    event->key = key;
    event->modifiers = (unsigned short)modifiers;
    gKeyboardEventQueueWriteIndex = nextWriteIndex;
}

// Answers -1 when not installed, when the ring is empty and when the press has no code; in the
// last case the press is still used up.
int _kb_getch()
{
    if (!_kb_installed) {
        return -1;
    }

    return _kb_scan_to_ascii();
}

// The two Shift keys count as one: either or both are cleared, and with neither set the left one
// stands in.
static void keyboardEventInvertShift(KeyboardEvent *event)
{
    if ((event->modifiers & KEYBOARD_EVENT_MODIFIER_ANY_SHIFT) != 0) {
        event->modifiers &= ~KEYBOARD_EVENT_MODIFIER_ANY_SHIFT;
    } else {
        event->modifiers |= KEYBOARD_EVENT_MODIFIER_LEFT_SHIFT;
    }
}

// Takes the oldest press off the ring and picks its code.
static int keyboardDequeue(bool capsLockShifts)
{
    if (gKeyboardEventQueueReadIndex == gKeyboardEventQueueWriteIndex) {
        return -1;
    }

    KeyboardEvent *event = &(gKeyboardEventsQueue[gKeyboardEventQueueReadIndex]);

    // Inverting rather than setting Shift makes caps lock with Shift give a small letter: key 4
    // gives 'A' with caps lock alone and 'a' with both.
    if (capsLockShifts && (event->modifiers & KEYBOARD_EVENT_MODIFIER_CAPS_LOCK) != 0
        && event->key >= KEYBOARD_LETTER_FIRST && event->key <= KEYBOARD_LETTER_LAST) {
        keyboardEventInvertShift(event);
    }

    // Num lock turns the keypad's cursor keys into digits, unless an Alt key is down.
    int numLockMask = KEYBOARD_EVENT_MODIFIER_NUM_LOCK | KEYBOARD_EVENT_MODIFIER_ANY_ALT;
    // The masked value equals the num lock bit only when num lock is on and neither Alt is down.
    // Keypad 1 then gives '1', and with Shift held 335.
    if (event->key >= KEYBOARD_KEYPAD_DIGIT_FIRST && event->key <= KEYBOARD_KEYPAD_DIGIT_LAST
        && (event->modifiers & numLockMask) == KEYBOARD_EVENT_MODIFIER_NUM_LOCK) {
        keyboardEventInvertShift(event);
    }

    const LogicalKeyEntry *entry = &(gLogicalKeyEntries[event->key]);
    int code;
    // The first match wins: Control, right Alt, left Alt, then Shift. A Shift inverted above has
    // no effect under Control or Alt.
    if ((event->modifiers & KEYBOARD_EVENT_MODIFIER_ANY_CONTROL) != 0) {
        code = entry->ctrl;
    } else if ((event->modifiers & KEYBOARD_EVENT_MODIFIER_RIGHT_ALT) != 0) {
        code = entry->rmenu;
    } else if ((event->modifiers & KEYBOARD_EVENT_MODIFIER_LEFT_ALT) != 0) {
        code = entry->lmenu;
    } else if ((event->modifiers & KEYBOARD_EVENT_MODIFIER_ANY_SHIFT) != 0) {
        code = entry->shift;
    } else {
        code = entry->unmodified;
    }

    gKeyboardEventQueueReadIndex = (gKeyboardEventQueueReadIndex + 1) % KEYBOARD_EVENT_QUEUE_SIZE;

    return code;
}

// Reads without the caps lock rule; num lock still applies.
int keyboardDequeueLogicalKeyCode()
{
    return keyboardDequeue(false);
}

int _kb_next_ascii_English_US()
{
    return keyboardDequeue(true);
}

// A key the player touches during playback never reaches the keyboard; it may end the playback.
static bool keyboardPlaybackIntercepts()
{
    if (vcrGetState() != VCR_STATE_PLAYING) {
        return false;
    }

    // vcrStop may end the playback here, yet the answer is still true, so the key that ended it is
    // swallowed as well.
    if ((gVcrTerminateFlags & VCR_TERMINATE_ON_KEY_PRESS) != 0) {
        gVcrPlaybackCompletionReason = VCR_PLAYBACK_COMPLETION_REASON_TERMINATED;
        vcrStop();
    }

    return true;
}

// Entry point for device events. The checks come before the stamp, so a key refused here does not
// start to repeat.
void keyboardHandleKeyEvent(int scancode, bool pressed)
{
    if (keyboardIsDisabled()) {
        return;
    }

    if (scancode < 0 || scancode >= KEYBOARD_KEY_COUNT) {
        return;
    }

    if (keyboardPlaybackIntercepts()) {
        return;
    }

    // The stamp goes by scancode and is set before the mapping, so dropped keys are stamped too;
    // the mapping is checked again when a repeat falls due.
    KeyTimeStamp *stamp = &(_VEK95_key_time_stamps[scancode]);
    if (pressed) {
        stamp->tick = gKeyboardTimeProc();
        stamp->repeatCount = 0;
    } else {
        stamp->tick = KEY_TIME_STAMP_UP;
    }

    int key = gNormalizedQwertyKeys[scancode];
    if (key != -1) {
        KeyboardData data;
        data.key = key;
        data.down = pressed ? 1 : 0;
        _kb_simulate_key(&data);
    }
}

// Meant to be polled. A held key gets at most one repeat per call, however late the call comes.
void keyboardRepeatHeldKeys()
{
    if (keyboardIsDisabled()) {
        return;
    }

    unsigned int now = gKeyboardTimeProc();
    for (int scancode = 0; scancode < KEYBOARD_KEY_COUNT; scancode++) {
        KeyTimeStamp *stamp = &(_VEK95_key_time_stamps[scancode]);
        if (stamp->tick == KEY_TIME_STAMP_UP) {
            continue;
        }

        // A clock that reads earlier than the stamp, after a wrap or a new time source, counts as
        // a very long wait, so the key is due at once instead of giving a meaningless difference.
        unsigned int elapsed = now >= stamp->tick ? now - stamp->tick : INT_MAX;
        // The longer delay applies before the first repeat, the rate after it. With 500 and 80, a
        // key pressed at tick 1000 first repeats once the clock passes 1500; if that happens at
        // 1510, the next is due after 1590.
        int wait = stamp->repeatCount == 0 ? gKeyboardKeyRepeatDelay : gKeyboardKeyRepeatRate;
        if (elapsed <= (unsigned int)wait) {
            continue;
        }

        if (!keyboardPlaybackIntercepts()) {
            stamp->tick = now;
            stamp->repeatCount = 0;

            int key = gNormalizedQwertyKeys[scancode];
            if (key != -1) {
                KeyboardData data;
                data.key = key;
                data.down = 1;
                _kb_simulate_key(&data);
            }
        }

        // Runs during playback too, so a held key that was intercepted waits another interval
        // before it is tried again.
        stamp->tick = now;
        stamp->repeatCount++;
    }
}

// The stamps need this before the first poll: a zeroed tick would read as held since time 0.
void _VEK95_clear_time_stamps()
{
    for (int scancode = 0; scancode < KEYBOARD_KEY_COUNT; scancode++) {
        _VEK95_key_time_stamps[scancode].tick = KEY_TIME_STAMP_UP;
        _VEK95_key_time_stamps[scancode].repeatCount = 0;
    }
}

// In milliseconds, and read at the next poll, so it also affects keys already held. The wait must
// be exceeded, not just reached.
void inputSetKeyboardKeyRepeatRate(int rate)
{
    gKeyboardKeyRepeatRate = rate;
}

int inputGetKeyboardKeyRepeatRate()
{
    return gKeyboardKeyRepeatRate;
}

void inputSetKeyboardKeyRepeatDelay(int delay)
{
    gKeyboardKeyRepeatDelay = delay;
}

int inputGetKeyboardKeyRepeatDelay()
{
    return gKeyboardKeyRepeatDelay;
}

// Null restores getTicks. Existing stamps are not converted, so keys held during the change are
// measured against the new clock.
void keyboardSetTimeProc(KeyboardTimeProc *proc)
{
    gKeyboardTimeProc = proc != nullptr ? proc : getTicks;
}
