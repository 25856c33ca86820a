#pragma once
// Touch gestures: up to ten fingers grouped into taps, long presses and pans, kept newest first
// for the mouse to take one per poll.

union SDL_Event;

static constexpr int TOUCH_MAX_FINGERS = 10;

enum GestureType {
    GESTURE_TYPE_NONE = 0,
    GESTURE_TYPE_TAP = 1,
    GESTURE_TYPE_LONG_PRESS = 2,
    GESTURE_TYPE_PAN = 3,
};

enum GestureState {
    GESTURE_STATE_BEGAN = 1,
    GESTURE_STATE_CHANGED = 2,
    GESTURE_STATE_ENDED = 3,
};

struct Gesture {
    int type;   // GestureType
    int state;  // GestureState
    int numberOfTouches;
    int x;  // the fingers' average position, screen pixels
    int y;
};

typedef unsigned int(TouchTimeProc)();

void touchReset();  // forgets every finger and gesture

// SDL finger down, motion and up; other events are ignored.
void touch_handle_start(const SDL_Event *event);
void touch_handle_move(const SDL_Event *event);
void touch_handle_end(const SDL_Event *event);
void touch_process_gesture();              // once per drain of SDL's events
bool touch_get_gesture(Gesture *gesture);  // pops the newest; false when none waits

// For tests: the clock a long press is timed by, in SDL's event time; null restores getTicks.
void touchSetTimeProc(TouchTimeProc *proc);
