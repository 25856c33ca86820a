#pragma once
// The device layer under the keyboard and the mouse: SDL's event subsystem, the mouse's motion,
// buttons and wheel. Keys arrive through the event pump, so the keyboard half keeps no state.

union SDL_Event;

// One key event as the event pump hands it over; key is a normalised key number.
struct KeyboardData {
    int key;
    unsigned char down;  // 1 for a press (auto-repeats included), 0 for a release
};

// One read of the mouse: motion since the last read, buttons (1 while down), wheel since the
// last read.
struct MouseData {
    int x;
    int y;
    unsigned char left;
    unsigned char right;
    int wheelX;
    int wheelY;
};

typedef unsigned int(MouseDeviceButtonsProc)();  // SDL_BUTTON masks of the buttons down

// Starts SDL's event subsystem. Where SDL offers no relative mouse mode (the dummy video
// driver, for one) the mouse is read from absolute positions instead. false when the event
// subsystem cannot start.
bool directInputInit();
void directInputFree();  // safe after a failed init, safe twice

bool mouseDeviceInit();
void mouseDeviceFree();
bool mouseDeviceAcquire();
bool mouseDeviceUnacquire();
bool mouseDeviceGetData(MouseData *data);  // pumps SDL's events; takes the wheel accumulated
void handleMouseEvent(const SDL_Event *event);
// Forgets the presses, wheel turns and touches no read has taken, kept or still queued; a button
// pressed since the last read and still down is reported up until it is let go.
void mouseDeviceDropPresses();
// For tests: SDL's button state in place of the device's; null restores it.
void mouseDeviceSetButtonsProc(MouseDeviceButtonsProc *proc);
bool mouseDeviceIsRelative();  // false while the mouse is read from absolute positions

bool keyboardDeviceInit();
void keyboardDeviceFree();
bool keyboardDeviceAcquire();
bool keyboardDeviceUnacquire();
bool keyboardDeviceReset();  // drops every pending key and text event, and unread mouse input
bool keyboardDeviceGetData(KeyboardData *data);
