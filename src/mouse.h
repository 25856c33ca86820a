#pragma once
// The mouse: the software cursor with its hot spot, cursor motion scaled by the sensitivity,
// and the button event bits of each poll. Touch gestures stand in for the device when present.
#include "geometry.h"

enum MouseEvent {
    MOUSE_EVENT_LEFT_BUTTON_DOWN = 0x01,  // again every 250 ms while held
    MOUSE_EVENT_RIGHT_BUTTON_DOWN = 0x02,
    MOUSE_EVENT_LEFT_BUTTON_REPEAT = 0x04,  // held
    MOUSE_EVENT_RIGHT_BUTTON_REPEAT = 0x08,
    MOUSE_EVENT_LEFT_BUTTON_UP = 0x10,
    MOUSE_EVENT_RIGHT_BUTTON_UP = 0x20,
    MOUSE_EVENT_WHEEL = 0x40,
    MOUSE_EVENT_ANY_BUTTON_DOWN = MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_RIGHT_BUTTON_DOWN,
    MOUSE_EVENT_ANY_BUTTON_UP = MOUSE_EVENT_LEFT_BUTTON_UP | MOUSE_EVENT_RIGHT_BUTTON_UP,
};

// Button bits of mouse_get_last_buttons and _mouse_simulate_input.
enum MouseButtons {
    MOUSE_BUTTON_LEFT = 0x01,
    MOUSE_BUTTON_RIGHT = 0x02,
};

static constexpr int MOUSE_DEFAULT_CURSOR_WIDTH = 8;
static constexpr int MOUSE_DEFAULT_CURSOR_HEIGHT = 8;
static constexpr unsigned int MOUSE_BUTTON_REPEAT_DELAY = 250;  // ms

typedef unsigned int(MouseTimeProc)();

// The built-in arrow, as palette indices once mouseInit has run.
extern unsigned char gMouseDefaultCursor[MOUSE_DEFAULT_CURSOR_WIDTH * MOUSE_DEFAULT_CURSOR_HEIGHT];

int mouseInit();   // the cursor stays hidden until shown
void mouseFree();  // safe twice

// The image is the caller's and is not copied; null selects the built-in arrow. The hot spot
// keeps its place on the screen. -1 without memory (the previous image stays).
int mouseSetFrame(unsigned char *image, int width, int height, int pitch, int hotX, int hotY,
    unsigned char transparent);
void mouseShowCursor();  // from hidden: drops the presses, taps and wheel turns no poll read
void mouseHideCursor();  // also freezes mouse input
bool cursorIsHidden();

void _mouse_info();  // one poll
void _mouse_simulate_input(int dx, int dy, int buttons);
void _mouse_anim();

int mouseGetEvent();
int mouse_get_last_buttons();
void mouseGetPosition(int *x, int *y);  // the hot spot
void mouseGetPositionInWindow(int window, int *x, int *y);
void _mouse_set_position(int x, int y);  // the hot spot, kept on the screen; not redrawn
void mouseGetRect(Rect *rect);           // the cursor image on the screen
bool _mouse_in(int left, int top, int right, int bottom);        // overlaps the image
bool _mouse_click_in(int left, int top, int right, int bottom);  // holds the hot spot
bool mouseHitTestInWindow(int window, int left, int top, int right, int bottom);
void mouseGetWheel(int *x, int *y);
void convertMouseWheelToArrowKey(int *key);
void mouseSetSensitivity(double value);  // taken only in (0, 2)
double mouseGetSensitivity();
void _mouse_get_raw_state(int *x, int *y, int *buttons);

// For tests: the clock of the button repeats; null restores getTicks.
void mouseSetTimeProc(MouseTimeProc *proc);
// For tests: the pixels the cursor shows (the image last set, or the built-in arrow).
const unsigned char *mouseGetFrame();
