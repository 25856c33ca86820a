/*
 * Turns device movement, touch gestures and simulated input into a cursor position, button events
 * and wheel values, and paints the cursor in software. mouseInit comes first and leaves the cursor
 * hidden; until mouseShowCursor reveals it, polls return without changing anything. A poll enters
 * through _mouse_info, which hands movement and buttons to _mouse_simulate_input; that records
 * them if the VCR is recording, derives the events, then moves and repaints the cursor.
 * mouseGetEvent, mouseGetPosition and mouseGetWheel read the state the last poll left. Erasing is
 * done by refreshing the windows under the cursor's rectangle, so that rectangle has to be taken
 * before position or size changes.
 */
#include "mouse.h"

#include <string.h>

#include "color.h"
#include "debug.h"
#include "direct_input.h"
#include "input.h"
#include "keyboard.h"
#include "memory.h"
#include "touch.h"
#include "vcr.h"
#include "video.h"
#include "window_manager.h"

// The arrow in colour numbers: 0 black (also transparent), 1 dark grey, 15 white.
static const unsigned char
    gMouseArrowShape[MOUSE_DEFAULT_CURSOR_WIDTH * MOUSE_DEFAULT_CURSOR_HEIGHT] = {
        // clang-format off
    1,  1,  1,  1,  1,  1,  1, 0,
    1, 15, 15, 15, 15, 15,  1, 0,
    1, 15, 15, 15, 15,  1,  1, 0,
    1, 15, 15, 15, 15,  1,  1, 0,
    1, 15, 15, 15, 15, 15,  1, 1,
    1, 15,  1,  1, 15, 15, 15, 1,
    1,  1,  1,  1,  1, 15, 15, 1,
    0,  0,  0,  0,  1,  1,  1, 1,
        // clang-format on
    };

// The hot spot is the first white pixel inside the arrow's grey outline, not the image's corner.
static constexpr int MOUSE_ARROW_HOT_X = 1;
static constexpr int MOUSE_ARROW_HOT_Y = 1;

unsigned char gMouseDefaultCursor[MOUSE_DEFAULT_CURSOR_WIDTH * MOUSE_DEFAULT_CURSOR_HEIGHT];

// May lie off the screen by the hot spot's offset: with the left edge at 0 and _mouse_hotx 1, the
// smallest value is -1.
static int gMouseCursorX = 0;  // screen position of the image's top-left pixel
static int gMouseCursorY = 0;
static int _mouse_hotx = 0;  // inside the image
static int _mouse_hoty = 0;
static int gMouseCursorWidth = 0;
static int gMouseCursorHeight = 0;
static int gMouseCursorPitch = 0;
// Held by pointer and read again at each draw, so the image must stay valid for as long as it is
// the cursor.
static unsigned char *_mouse_shape = nullptr;  // the caller's
static unsigned char _mouse_trans = 0;
// Scratch for mouseDrawCursor: the background with the shape laid over it. Its size must match
// gMouseCursorWidth and gMouseCursorHeight.
static unsigned char *gMouseCursorData = nullptr;  // width x height, owned
static bool gMouseInitialized = false;
// Also gates input: while it is true, _mouse_info and _mouse_simulate_input return at once.
static bool gCursorIsHidden = true;
static int _mouse_disabled = 0;
static double gMouseSensitivity = 1.0;
static int gMouseEvent = 0;   // MouseEvent bits of the last poll
static int _raw_buttons = 0;  // the same, also cleared when idle
static int last_buttons = 0;  // MouseButtons of the last poll
// Corner position moved by unscaled, unclamped device deltas in _mouse_get_raw_state, and set back
// to the real cursor when that is moved or its frame changes.
static int _raw_x = 0;
static int _raw_y = 0;
static bool _mouse_idling = false;
static int gMouseWheelX = 0;
static int gMouseWheelY = 0;
static unsigned char *_mouse_fptr = nullptr;  // animated cursor frames; nothing installs any
static int _mouse_curr_frame = 0;
// Start of the current repeat interval: set at the press and again at each repeat.
static unsigned int gMouseLeftButtonDownTimestamp = 0;   // ms
static unsigned int gMouseRightButtonDownTimestamp = 0;  // ms
static int gTouchPreviousX = 0;                          // gesture point of the last touch poll
static int gTouchPreviousY = 0;
static MouseTimeProc *gMouseTimeProc = getTicks;

static void mouseClampPosition();
static void mouseDrawCursor();

// Needs _colorTable to be filled already. Entry 0 serves as both black and transparent, because
// mouseSetDefaultFrame passes the same entry as the transparent colour.
static void mouseBuildDefaultCursor()
{
    unsigned char black = _colorTable[0];
    unsigned char grey = _colorTable[0x2108];
    unsigned char white = _colorTable[0x7FFF];
    for (int index = 0; index < MOUSE_DEFAULT_CURSOR_WIDTH * MOUSE_DEFAULT_CURSOR_HEIGHT; index++) {
        switch (gMouseArrowShape[index]) {
            case 0:
                gMouseDefaultCursor[index] = black;
                break;
            case 1:
                gMouseDefaultCursor[index] = grey;
                break;
            default:
                gMouseDefaultCursor[index] = white;
                break;
        }
    }
}

// Passes a non-null image, so the null case of mouseSetFrame, which calls this, goes one level
// deep and no further.
static int mouseSetDefaultFrame()
{
    return mouseSetFrame(gMouseDefaultCursor, MOUSE_DEFAULT_CURSOR_WIDTH,
        MOUSE_DEFAULT_CURSOR_HEIGHT, MOUSE_DEFAULT_CURSOR_WIDTH, MOUSE_ARROW_HOT_X,
        MOUSE_ARROW_HOT_Y, _colorTable[0]);
}

// Returns 0, or -1 when the cursor buffer or the device cannot be had; gMouseInitialized then
// stays false and the drawing and polling calls do nothing.
int mouseInit()
{
    gMouseInitialized = false;
    _mouse_disabled = 0;
    // Set before the frame is installed, so that mouseSetFrame neither refreshes windows nor draws
    // during start-up.
    gCursorIsHidden = true;

    // Nothing of an earlier session's buttons or wheel carries over.
    gMouseEvent = 0;
    _raw_buttons = 0;
    last_buttons = 0;
    _mouse_idling = false;
    gMouseWheelX = 0;
    gMouseWheelY = 0;

    // Built from the shape each time, so that a second init maps the colours only once.
    mouseBuildDefaultCursor();

    if (mouseSetDefaultFrame() == -1) {
        return -1;
    }

    if (!mouseDeviceAcquire()) {
        return -1;
    }

    gMouseInitialized = true;
    // The corner is centred, not the hot spot: with a right edge of 639 the corner goes to 319 and
    // the default arrow points at 320.
    gMouseCursorX = _scr_size.right / 2;
    gMouseCursorY = _scr_size.bottom / 2;
    _raw_x = gMouseCursorX;
    _raw_y = gMouseCursorY;

    return 0;
}

void mouseFree()
{
    mouseDeviceUnacquire();

    if (gMouseCursorData != nullptr) {
        internal_free(gMouseCursorData);
        gMouseCursorData = nullptr;
    }
    // With the size at zero, the next mouseSetFrame sees a change and allocates again. A kept size
    // would let it skip the allocation and draw into a null buffer.
    gMouseCursorWidth = 0;
    gMouseCursorHeight = 0;

    if (_mouse_fptr != nullptr) {
        tickersRemove(_mouse_anim);
        _mouse_fptr = nullptr;
    }

    // Nothing may draw through the freed buffer.
    gMouseInitialized = false;
    gCursorIsHidden = true;
}

// Swaps the image while keeping the hot spot's place on the screen and whether the cursor is
// visible. A null image selects the default arrow. On -1 the previous cursor stays in use.
int mouseSetFrame(unsigned char *image, int width, int height, int pitch, int hotX, int hotY,
    unsigned char transparent)
{
    if (image == nullptr) {
        mouseBuildDefaultCursor();
        return mouseSetDefaultFrame();
    }

    if (width <= 0 || height <= 0) {
        debugPrint("\nmouseSetFrame: bad size %d x %d", width, height);
        return -1;
    }

    // Remembered here because the next block raises the flag to wipe the old image. The wipe must
    // come before the fields change, since mouseGetRect would otherwise give the new size and
    // leave old pixels behind.
    bool cursorWasHidden = gCursorIsHidden;
    if (!gCursorIsHidden && gMouseInitialized) {
        gCursorIsHidden = true;
        Rect rect;
        mouseGetRect(&rect);
        windowRefreshAll(&rect);
    }

    // The buffer is obtained before the cursor's fields are touched, so a failed allocation leaves
    // the old image, size and buffer matching and the old cursor can be drawn again. An equal size
    // reuses the buffer.
    if (width != gMouseCursorWidth || height != gMouseCursorHeight) {
        // Zeroed, so that a cursor over no window at all shows black behind it.
        unsigned char *data = (unsigned char *)internal_malloc((size_t)width * (size_t)height);
        if (data == nullptr) {
            debugPrint("\nmouseSetFrame: no memory for a %d x %d cursor", width, height);
            if (!cursorWasHidden) {
                mouseDrawCursor();
            }
            return -1;
        }
        memset(data, 0, (size_t)width * (size_t)height);

        if (gMouseCursorData != nullptr) {
            internal_free(gMouseCursorData);
        }
        gMouseCursorData = data;
    }

    gMouseCursorWidth = width;
    gMouseCursorHeight = height;
    gMouseCursorPitch = pitch;
    _mouse_shape = image;
    _mouse_trans = transparent;

    if (_mouse_fptr != nullptr) {
        tickersRemove(_mouse_anim);
        _mouse_fptr = nullptr;
    }

    // The hot spot stays where it was on the screen.
    int hotSpotX = gMouseCursorX + _mouse_hotx;
    int hotSpotY = gMouseCursorY + _mouse_hoty;
    // The old offsets are overwritten only after the screen position was worked out from them. For
    // example, a corner at 100 with offset 1 points at 101; a new offset of 10 puts the corner at
    // 91, still pointing at 101.
    _mouse_hotx = hotX;
    _mouse_hoty = hotY;
    gMouseCursorX = hotSpotX - hotX;
    gMouseCursorY = hotSpotY - hotY;
    mouseClampPosition();

    if (!cursorWasHidden) {
        mouseDrawCursor();
    }

    _raw_x = gMouseCursorX;
    _raw_y = gMouseCursorY;

    return 0;
}

// Keeps the hot spot on the screen; the image may stick out.
static void mouseClampPosition()
{
    // The right edge is inclusive. With it at 639 and an offset of 1 the corner can reach 638, so
    // an 8 pixel wide image has 6 columns off the screen.
    if (gMouseCursorX + _mouse_hotx < _scr_size.left) {
        gMouseCursorX = _scr_size.left - _mouse_hotx;
    } else if (gMouseCursorX + _mouse_hotx > _scr_size.right) {
        gMouseCursorX = _scr_size.right - _mouse_hotx;
    }

    if (gMouseCursorY + _mouse_hoty < _scr_size.top) {
        gMouseCursorY = _scr_size.top - _mouse_hoty;
    } else if (gMouseCursorY + _mouse_hoty > _scr_size.bottom) {
        gMouseCursorY = _scr_size.bottom - _mouse_hoty;
    }
}

void mouseShowCursor()
{
    if (!gMouseInitialized) {
        return;
    }

    // Read before drawing, because mouseDrawCursor clears the flag.
    bool revealed = gCursorIsHidden;
    mouseDrawCursor();
    // A click, tap or wheel turn made while the cursor was hidden acted on nothing the player
    // saw: it must not reach what lies under the cursor now. Only a reveal: a repaint shows the
    // visible cursor again, and the player's click under it stands.
    if (revealed) {
        mouseDeviceDropPresses();
    }
}

// Also while the cursor is visible: it goes over what was repainted under it.
static void mouseDrawCursor()
{
    int srcX;
    int width;
    // Clips the image to the screen. With the left edge at 0, a corner at -1 and width 8 give srcX
    // 1 and width 7; with the right edge at 639, a corner at 638 gives width 2.
    if (gMouseCursorX < _scr_size.left) {
        srcX = _scr_size.left - gMouseCursorX;
        width = gMouseCursorWidth - srcX;
    } else {
        srcX = 0;
        width = gMouseCursorWidth;
        if (gMouseCursorX + gMouseCursorWidth - 1 > _scr_size.right) {
            width = _scr_size.right - gMouseCursorX + 1;
        }
    }

    int srcY;
    int height;
    if (gMouseCursorY < _scr_size.top) {
        srcY = _scr_size.top - gMouseCursorY;
        height = gMouseCursorHeight - srcY;
    } else {
        srcY = 0;
        height = gMouseCursorHeight;
        if (gMouseCursorY + gMouseCursorHeight - 1 > _scr_size.bottom) {
            height = _scr_size.bottom - gMouseCursorY + 1;
        }
    }

    // The direct transparent blit serves only a cursor that is being revealed. A repaint of a
    // visible one, or a display without that blit, composes the picture in gMouseCursorData first.
    if (_mouse_blit_trans != nullptr && gCursorIsHidden) {
        if (width > 0 && height > 0) {
            _mouse_blit_trans(_mouse_shape, gMouseCursorPitch, gMouseCursorHeight, srcX, srcY,
                width, height, gMouseCursorX + srcX, gMouseCursorY + srcY, _mouse_trans);
        }
    } else {
        // The background goes in first and the shape over it, so that the opaque blit below does
        // not show the image's transparent pixels as a solid box.
        _win_get_mouse_buf(gMouseCursorData);

        // Locals and a select rather than a branch: the loop then runs in vector registers
        // (byte stores could alias the globals).
        const unsigned char trans = _mouse_trans;
        const int cursorWidth = gMouseCursorWidth;
        const int cursorHeight = gMouseCursorHeight;
        for (int y = 0; y < cursorHeight; y++) {
            const unsigned char *src = _mouse_shape + y * gMouseCursorPitch;
            unsigned char *dest = gMouseCursorData + y * cursorWidth;
            for (int x = 0; x < cursorWidth; x++) {
                // A transparent pixel stores the background byte back unchanged.
                dest[x] = src[x] != trans ? src[x] : dest[x];
            }
        }

        if (width > 0 && height > 0 && _mouse_blit != nullptr) {
            _mouse_blit(gMouseCursorData, gMouseCursorWidth, gMouseCursorHeight, srcX, srcY, width,
                height, gMouseCursorX + srcX, gMouseCursorY + srcY);
        }
    }

    // Cleared even if clipping left nothing to blit, since this flag also lets polls through.
    gCursorIsHidden = false;
}

// No background is saved; the windows under the cursor's rectangle repaint themselves. A second
// call does nothing.
void mouseHideCursor()
{
    if (!gMouseInitialized || gCursorIsHidden) {
        return;
    }

    gCursorIsHidden = true;

    Rect rect;
    mouseGetRect(&rect);
    windowRefreshAll(&rect);
}

bool cursorIsHidden()
{
    return gCursorIsHidden;
}

// A gesture stands in for the device for one poll.
static void mouseHandleGesture(const Gesture *gesture)
{
    // Cleared so that an earlier poll's wheel turn is not reported again with this gesture.
    gMouseWheelX = 0;
    gMouseWheelY = 0;

    // A tap is only a press. A following poll without a button finds it gone and reports the
    // release.
    if (gesture->type == GESTURE_TYPE_TAP) {
        if (gesture->numberOfTouches == 1) {
            _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
        } else if (gesture->numberOfTouches == 2) {
            _mouse_simulate_input(0, 0, MOUSE_BUTTON_RIGHT);
        }
        return;
    }

    if (gesture->type != GESTURE_TYPE_LONG_PRESS && gesture->type != GESTURE_TYPE_PAN) {
        return;
    }

    // The first point becomes the reference, so a gesture starts with no movement. If the last one
    // ended at x 300 and this one begins at 50, dx is 0 rather than -250.
    if (gesture->state == GESTURE_STATE_BEGAN) {
        gTouchPreviousX = gesture->x;
        gTouchPreviousY = gesture->y;
    }

    int dx = gesture->x - gTouchPreviousX;
    int dy = gesture->y - gTouchPreviousY;

    // A long press drags with the button held, left for one finger and right for two, while a
    // one-finger pan moves the cursor with no button.
    if (gesture->type == GESTURE_TYPE_LONG_PRESS) {
        if (gesture->numberOfTouches == 1) {
            _mouse_simulate_input(dx, dy, MOUSE_BUTTON_LEFT);
        } else if (gesture->numberOfTouches == 2) {
            _mouse_simulate_input(dx, dy, MOUSE_BUTTON_RIGHT);
        }
    } else {
        if (gesture->numberOfTouches == 1) {
            _mouse_simulate_input(dx, dy, 0);
        } else if (gesture->numberOfTouches == 2) {
            // Two fingers scroll: a drag to the left turns the wheel right, as on a track pad.
            gMouseWheelX = (gTouchPreviousX - gesture->x) / 2;
            // Half the finger's travel, rounded toward zero: 5 pixels down give 2, and 1 pixel
            // gives no turn. Downward is positive, which convertMouseWheelToArrowKey turns into
            // the up arrow.
            gMouseWheelY = (gesture->y - gTouchPreviousY) / 2;
            if (gMouseWheelX != 0 || gMouseWheelY != 0) {
                gMouseEvent |= MOUSE_EVENT_WHEEL;
                _raw_buttons |= MOUSE_EVENT_WHEEL;
            }
        }
    }

    gTouchPreviousX = gesture->x;
    gTouchPreviousY = gesture->y;
}

void _mouse_info()
{
    if (!gMouseInitialized || gCursorIsHidden || _mouse_disabled != 0) {
        return;
    }

    // A gesture takes precedence, and the device is not read in that poll.
    Gesture gesture;
    if (touch_get_gesture(&gesture)) {
        mouseHandleGesture(&gesture);
        return;
    }

    MouseData data;
    // A failed read counts as an idle device, so outside playback a button held until now is
    // reported as released.
    if (!mouseDeviceGetData(&data)) {
        data.x = 0;
        data.y = 0;
        data.left = 0;
        data.right = 0;
        data.wheelX = 0;
        data.wheelY = 0;
    }

    int buttons =
        (data.left != 0 ? MOUSE_BUTTON_LEFT : 0) | (data.right != 0 ? MOUSE_BUTTON_RIGHT : 0);
    // The conversion to int rounds toward zero.
    int dx = (int)(data.x * gMouseSensitivity);
    // The fraction is dropped, not carried over: at sensitivity 0.5 a delta of 3 moves 1 pixel and
    // a delta of -1 moves none.
    int dy = (int)(data.y * gMouseSensitivity);

    // During playback the real mouse can end the replay, if the terminate flags allow it, but not
    // steer it. The poll that ends it is dropped.
    if (vcrGetState() == VCR_STATE_PLAYING) {
        if (((gVcrTerminateFlags & VCR_TERMINATE_ON_MOUSE_PRESS) != 0 && buttons != 0)
            || ((gVcrTerminateFlags & VCR_TERMINATE_ON_MOUSE_MOVE) != 0 && (dx != 0 || dy != 0))) {
            gVcrPlaybackCompletionReason = VCR_PLAYBACK_COMPLETION_REASON_TERMINATED;
            vcrStop();
            return;
        }

        // Repeating the last buttons with no movement leaves the replayed state alone, while a
        // button held in the replay still goes on repeating.
        buttons = last_buttons;
        dx = 0;
        dy = 0;
    }

    _mouse_simulate_input(dx, dy, buttons);

    // Must follow _mouse_simulate_input, which rewrites gMouseEvent and would wipe the wheel bit.
    gMouseWheelX = data.wheelX;
    gMouseWheelY = data.wheelY;
    if (gMouseWheelX != 0 || gMouseWheelY != 0) {
        gMouseEvent |= MOUSE_EVENT_WHEEL;
        _raw_buttons |= MOUSE_EVENT_WHEEL;
    }
}

// One button's bits from the previous poll's; downBit, heldBit and upBit are its event bits.
static int mouseButtonEvent(
    int previous, bool down, int downBit, int heldBit, int upBit, unsigned int *timestamp)
{
    // A press reports downBit, later polls heldBit, and each time more than the repeat delay has
    // passed both together. Release gives upBit for one poll; as upBit is not tested here, the
    // next poll gives 0, or a fresh downBit if the button is pressed again.
    if ((previous & (downBit | heldBit)) != 0) {
        if (!down) {
            return upBit;
        }

        int bits = heldBit;
        unsigned int now = gMouseTimeProc();
        // If the clock reads earlier than the stamp, as after a change of time source, the wait
        // counts as very long: the repeat fires at once and the stamp moves to the new time.
        unsigned int elapsed = now >= *timestamp ? now - *timestamp : 2147483647u;
        if (elapsed > MOUSE_BUTTON_REPEAT_DELAY) {
            bits |= downBit;
            *timestamp = now;
        }
        return bits;
    }

    if (down) {
        *timestamp = gMouseTimeProc();
        return downBit;
    }

    return 0;
}

// Takes movement in screen pixels, already scaled, and MOUSE_BUTTON bits rather than event bits.
void _mouse_simulate_input(int dx, int dy, int buttons)
{
    if (!gMouseInitialized || gCursorIsHidden) {
        return;
    }

    // Only movement or a change of buttons is recorded. A button held still skips both branches
    // and goes on to the repeat logic below; no movement with no button, now or before, is idle.
    if (dx != 0 || dy != 0 || buttons != last_buttons) {
        if (vcrGetState() == VCR_STATE_RECORDING && _vcr_buffer != nullptr) {
            // Dumps while one slot is still free, to make room before the buffer is full.
            if (_vcr_buffer_index >= VCR_BUFFER_CAPACITY - 1) {
                vcrDump();
            }

            // A failed dump leaves the buffer full: the entry is lost rather than written
            // past its end.
            if (_vcr_buffer_index < VCR_BUFFER_CAPACITY) {
                VcrEntry *entry = &(_vcr_buffer[_vcr_buffer_index]);
                entry->type = VCR_ENTRY_TYPE_MOUSE_EVENT;
                entry->time = _vcr_time;
                entry->counter = _vcr_counter;
                entry->mouseEvent.dx = dx;
                entry->mouseEvent.dy = dy;
                entry->mouseEvent.buttons = buttons;
                _vcr_buffer_index++;
            }
        }
    } else if (last_buttons == 0) {
        _mouse_idling = true;
        last_buttons = 0;
        _raw_buttons = 0;
        // This ends a release: the poll that sees the button go reports it, and the next idle one
        // clears it.
        gMouseEvent = 0;
        return;
    }

    _mouse_idling = false;

    // Both buttons are judged from the same earlier bits, so these are copied before gMouseEvent
    // is replaced.
    int previous = gMouseEvent;
    last_buttons = buttons;

    int event = mouseButtonEvent(previous, (buttons & MOUSE_BUTTON_LEFT) != 0,
        MOUSE_EVENT_LEFT_BUTTON_DOWN, MOUSE_EVENT_LEFT_BUTTON_REPEAT, MOUSE_EVENT_LEFT_BUTTON_UP,
        &gMouseLeftButtonDownTimestamp);
    event |= mouseButtonEvent(previous, (buttons & MOUSE_BUTTON_RIGHT) != 0,
        MOUSE_EVENT_RIGHT_BUTTON_DOWN, MOUSE_EVENT_RIGHT_BUTTON_REPEAT, MOUSE_EVENT_RIGHT_BUTTON_UP,
        &gMouseRightButtonDownTimestamp);

    gMouseEvent = event;
    _raw_buttons = event;

    if (dx != 0 || dy != 0) {
        Rect oldRect;
        mouseGetRect(&oldRect);

        gMouseCursorX += dx;
        gMouseCursorY += dy;
        mouseClampPosition();

        // Erase first, then draw: the two rectangles usually overlap, and the other order would
        // wipe part of the new image.
        windowRefreshAll(&oldRect);
        mouseDrawCursor();

        _raw_x = gMouseCursorX;
        _raw_y = gMouseCursorY;
    }
}

void _mouse_anim()
{
    // Animated cursors are never installed; the ticker has no frames to step.
    if (_mouse_fptr == nullptr) {
        return;
    }

    _mouse_curr_frame++;
}

// Keeps the last poll's bits while the cursor is hidden, because polls then return before changing
// them.
int mouseGetEvent()
{
    return gMouseEvent;
}

int mouse_get_last_buttons()
{
    return last_buttons;
}

void mouseGetPosition(int *x, int *y)
{
    *x = gMouseCursorX + _mouse_hotx;
    *y = gMouseCursorY + _mouse_hoty;
}

// If the window's rectangle cannot be had, the result stays in screen coordinates.
void mouseGetPositionInWindow(int window, int *x, int *y)
{
    mouseGetPosition(x, y);

    Rect rect;
    if (windowGetRect(window, &rect) == 0) {
        *x -= rect.left;
        *y -= rect.top;
    }
}

// Places the hot spot, clamped to the screen, and repaints nothing. Hide a visible cursor first,
// as mouseHideCursor erases at the stored position.
void _mouse_set_position(int x, int y)
{
    gMouseCursorX = x - _mouse_hotx;
    gMouseCursorY = y - _mouse_hoty;
    mouseClampPosition();

    _raw_x = gMouseCursorX;
    _raw_y = gMouseCursorY;
}

// Right and bottom are inclusive: a corner at 100 with width 8 gives 107.
void mouseGetRect(Rect *rect)
{
    rect->left = gMouseCursorX;
    rect->top = gMouseCursorY;
    rect->right = gMouseCursorX + gMouseCursorWidth - 1;
    rect->bottom = gMouseCursorY + gMouseCursorHeight - 1;
}

// Tests whether the whole image rectangle, transparent pixels included, touches the area.
// _mouse_click_in tests the hot spot alone.
bool _mouse_in(int left, int top, int right, int bottom)
{
    if (gMouseCursorY + gMouseCursorHeight - 1 < top) {
        return false;
    }
    if (gMouseCursorX + gMouseCursorWidth - 1 < left) {
        return false;
    }
    if (gMouseCursorX > right) {
        return false;
    }
    if (gMouseCursorY > bottom) {
        return false;
    }
    return true;
}

// Checks position only, with inclusive edges; whether a button is down is for the caller to ask.
bool _mouse_click_in(int left, int top, int right, int bottom)
{
    int x = gMouseCursorX + _mouse_hotx;
    int y = gMouseCursorY + _mouse_hoty;
    return x >= left && x <= right && y >= top && y <= bottom;
}

// The area is relative to the window; if the window's rectangle cannot be had, it is taken as
// screen coordinates.
bool mouseHitTestInWindow(int window, int left, int top, int right, int bottom)
{
    Rect rect;
    if (windowGetRect(window, &rect) == 0) {
        left += rect.left;
        top += rect.top;
        right += rect.left;
        bottom += rect.top;
    }

    return _mouse_click_in(left, top, right, bottom);
}

void mouseGetWheel(int *x, int *y)
{
    *x = gMouseWheelX;
    *y = gMouseWheelY;
}

// Fills in a key only when there is none (-1), so a real key press wins. The size of the turn is
// ignored: 3 gives one arrow key, like 1.
void convertMouseWheelToArrowKey(int *key)
{
    if (*key != -1 || gMouseWheelY == 0) {
        return;
    }

    *key = gMouseWheelY > 0 ? KEY_ARROW_UP : KEY_ARROW_DOWN;
}

// Both limits are excluded, and a value outside them leaves the present setting as it was.
void mouseSetSensitivity(double value)
{
    if (value > 0.0 && value < 2.0) {
        gMouseSensitivity = value;
    }
}

double mouseGetSensitivity()
{
    return gMouseSensitivity;
}

// Reads the device directly, without sensitivity, clamping, events or moving the cursor. The
// position given is the image's corner, without the hot spot offset.
void _mouse_get_raw_state(int *x, int *y, int *buttons)
{
    MouseData data;
    if (!mouseDeviceGetData(&data)) {
        data.x = 0;
        data.y = 0;
        data.left = 0;
        data.right = 0;
    }

    _raw_x += data.x;
    _raw_y += data.y;
    // These are MOUSE_BUTTON bits, whereas a poll stores event bits in the same variable.
    _raw_buttons =
        (data.left != 0 ? MOUSE_BUTTON_LEFT : 0) | (data.right != 0 ? MOUSE_BUTTON_RIGHT : 0);

    *x = _raw_x;
    *y = _raw_y;
    *buttons = _raw_buttons;
}

// Null until a frame has been set. The image still belongs to whoever passed it to mouseSetFrame.
const unsigned char *mouseGetFrame()
{
    return _mouse_shape;
}

// The clock must count in milliseconds, like the button stamps compared with it; null brings back
// getTicks.
void mouseSetTimeProc(MouseTimeProc *proc)
{
    gMouseTimeProc = proc != nullptr ? proc : getTicks;
}
