#pragma once
// Keyboard: the pressed state of every key, the lock keys, a queue of presses turned into logical
// key codes through the layout's table, the SDL scancode translation and the key auto-repeat.
#include "direct_input.h"

static constexpr int KEYBOARD_KEY_COUNT = 512;  // normalised keys are SDL scancodes
static constexpr int KEYBOARD_EVENT_QUEUE_SIZE = 64;

enum KeyboardLayout {
    KEYBOARD_LAYOUT_QWERTY = 0,  // English (US), the only layout
};

// gModifierKeysState.
enum ModifierKeyState {
    MODIFIER_KEY_STATE_NUM_LOCK = 0x01,
    MODIFIER_KEY_STATE_CAPS_LOCK = 0x02,
    MODIFIER_KEY_STATE_SCROLL_LOCK = 0x04,
};

// The modifiers of a queued key event.
enum KeyboardEventModifier {
    KEYBOARD_EVENT_MODIFIER_CAPS_LOCK = 0x001,
    KEYBOARD_EVENT_MODIFIER_NUM_LOCK = 0x002,
    KEYBOARD_EVENT_MODIFIER_SCROLL_LOCK = 0x004,
    KEYBOARD_EVENT_MODIFIER_LEFT_SHIFT = 0x008,
    KEYBOARD_EVENT_MODIFIER_RIGHT_SHIFT = 0x010,
    KEYBOARD_EVENT_MODIFIER_LEFT_ALT = 0x020,
    KEYBOARD_EVENT_MODIFIER_RIGHT_ALT = 0x040,
    KEYBOARD_EVENT_MODIFIER_LEFT_CONTROL = 0x080,
    KEYBOARD_EVENT_MODIFIER_RIGHT_CONTROL = 0x100,
    KEYBOARD_EVENT_MODIFIER_ANY_SHIFT = 0x018,
    KEYBOARD_EVENT_MODIFIER_ANY_ALT = 0x060,
    KEYBOARD_EVENT_MODIFIER_ANY_CONTROL = 0x180,
};

// A few logical key codes other components name.
enum KeyCode {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_F1 = 315,
    KEY_F10 = 324,
    KEY_HOME = 327,
    KEY_ARROW_UP = 328,
    KEY_PAGE_UP = 329,
    KEY_ARROW_LEFT = 331,
    KEY_ARROW_RIGHT = 333,
    KEY_END = 335,
    KEY_ARROW_DOWN = 336,
    KEY_PAGE_DOWN = 337,
    KEY_INSERT = 338,
    KEY_DELETE = 339,
    KEY_F11 = 389,
    KEY_F12 = 390,
};

struct KeyboardEvent {
    int key;                   // normalised key
    unsigned short modifiers;  // KeyboardEventModifier bits
};

// Logical codes of one key per modifier column; -1 for nothing.
struct LogicalKeyEntry {
    short unmodified;
    short shift;
    short lmenu;  // left Alt
    short rmenu;  // right Alt
    short ctrl;
};

// Auto-repeat state of one SDL scancode.
struct KeyTimeStamp {
    unsigned int tick;  // last press or repeat; (unsigned)-1 while the key is up
    int repeatCount;
};

typedef int(KeyboardDequeueProc)();
typedef unsigned int(KeyboardTimeProc)();

extern unsigned char gPressedPhysicalKeys[KEYBOARD_KEY_COUNT];  // 0 up, 1 pressed, 2 held
extern unsigned char gPressedPhysicalKeysCount;
extern int gModifierKeysState;  // ModifierKeyState bits
extern KeyboardEvent gLastKeyboardEvent;
extern int gNormalizedQwertyKeys[KEYBOARD_KEY_COUNT];  // SDL scancode -> normalised key, -1 ignored
extern KeyboardDequeueProc *_kb_scan_to_ascii;

int keyboardInit();  // -1 when already installed
void keyboardFree();
void keyboardReset();

void keyboardDisable();
void keyboardEnable();
bool keyboardIsDisabled();
void keyboardSetLayout(int layout);  // only layout 0 is taken
int keyboardGetLayout();
void keyboardBuildQwertyConfiguration();
void keyboardBuildNormalizedQwertyKeys();  // the scancode translation of layout 0

void _kb_simulate_key(KeyboardData *data);
int _kb_getch();  // the next logical key code, or -1
int keyboardDequeueLogicalKeyCode();
int _kb_next_ascii_English_US();

// The event pump's key steps: one SDL key event (scancode, press or release) and, once per
// pump, the auto-repeat of held keys.
void keyboardHandleKeyEvent(int scancode, bool pressed);
void keyboardRepeatHeldKeys();
void _VEK95_clear_time_stamps();  // forgets all held keys

void inputSetKeyboardKeyRepeatRate(int rate);  // ms between later repeats
int inputGetKeyboardKeyRepeatRate();
void inputSetKeyboardKeyRepeatDelay(int delay);  // ms before the first repeat
int inputGetKeyboardKeyRepeatDelay();

// For tests: the clock of the auto-repeat; null restores getTicks.
void keyboardSetTimeProc(KeyboardTimeProc *proc);
