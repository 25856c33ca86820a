#include "direct_input.h"

#include <SDL.h>

#include "debug.h"
#include "touch.h"

static bool gDirectInputInitialized = false;
static bool gMouseDeviceRelative = false;
static bool gMouseDeviceHasLastPosition = false;  // absolute mode: a position to diff against
static int gMouseDeviceLastX = 0;                 // window pixels
static int gMouseDeviceLastY = 0;
static int gMouseWheelDeltaX = 0;  // accumulated since the last read
static int gMouseWheelDeltaY = 0;
// Presses seen as events since the last read: a click let go before the next poll read the
// state would otherwise never be seen.
static Uint32 gMousePressesSinceRead = 0;
static Uint32 gMouseButtonsLastRead = 0;  // SDL button masks the last read reported down
// Buttons that went down before a drop of presses and were not read: not reported until let go.
static Uint32 gMouseButtonsHeldFromDrop = 0;
static MouseDeviceButtonsProc *gMouseDeviceButtonsProc = nullptr;  // null: SDL's state

bool directInputInit()
{
    if (gDirectInputInitialized) {
        return true;
    }

    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        debugPrint("\ndirectInputInit: SDL_InitSubSystem failed: %s", SDL_GetError());
        return false;
    }

    gDirectInputInitialized = true;

    if (!mouseDeviceInit() || !keyboardDeviceInit()) {
        directInputFree();
        return false;
    }

    return true;
}

void directInputFree()
{
    if (!gDirectInputInitialized) {
        return;
    }

    mouseDeviceFree();
    keyboardDeviceFree();

    if (gMouseDeviceRelative) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        gMouseDeviceRelative = false;
    }

    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    gDirectInputInitialized = false;
    gMouseDeviceHasLastPosition = false;
}

bool mouseDeviceInit()
{
    gMouseDeviceHasLastPosition = false;
    gMouseWheelDeltaX = 0;
    gMouseWheelDeltaY = 0;
    gMousePressesSinceRead = 0;
    gMouseButtonsLastRead = 0;
    gMouseButtonsHeldFromDrop = 0;

    // Without relative mode the cursor still moves: motion is taken from the difference
    // between absolute positions.
    gMouseDeviceRelative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    if (!gMouseDeviceRelative) {
        debugPrint("\nmouseDeviceInit: no relative mouse mode (%s), using absolute positions",
            SDL_GetError());
    }

    return true;
}

void mouseDeviceFree() { }

bool mouseDeviceAcquire()
{
    return true;
}

bool mouseDeviceUnacquire()
{
    return true;
}

bool mouseDeviceGetData(MouseData *data)
{
    SDL_PumpEvents();

    int x;
    int y;
    Uint32 buttons;
    if (gMouseDeviceRelative) {
        buttons = SDL_GetRelativeMouseState(&x, &y);
    } else {
        int absoluteX;
        int absoluteY;
        buttons = SDL_GetMouseState(&absoluteX, &absoluteY);
        if (gMouseDeviceHasLastPosition) {
            x = absoluteX - gMouseDeviceLastX;
            y = absoluteY - gMouseDeviceLastY;
        } else {
            x = 0;
            y = 0;
        }
        gMouseDeviceLastX = absoluteX;
        gMouseDeviceLastY = absoluteY;
        gMouseDeviceHasLastPosition = true;
    }

    if (gMouseDeviceButtonsProc != nullptr) {
        buttons = gMouseDeviceButtonsProc();
    }

    data->x = x;
    data->y = y;
    gMouseButtonsHeldFromDrop &= buttons;
    buttons = (buttons & ~gMouseButtonsHeldFromDrop) | gMousePressesSinceRead;
    gMousePressesSinceRead = 0;
    gMouseButtonsLastRead = buttons;
    data->left = (buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0;
    data->right = (buttons & SDL_BUTTON_RMASK) != 0 ? 1 : 0;
    data->wheelX = gMouseWheelDeltaX;
    data->wheelY = gMouseWheelDeltaY;

    gMouseWheelDeltaX = 0;
    gMouseWheelDeltaY = 0;

    return true;
}

void handleMouseEvent(const SDL_Event *event)
{
    if (event->type == SDL_MOUSEWHEEL) {
        gMouseWheelDeltaX += event->wheel.x;
        gMouseWheelDeltaY += event->wheel.y;
    } else if (event->type == SDL_MOUSEBUTTONDOWN) {
        gMousePressesSinceRead |= SDL_BUTTON(event->button.button);
        gMouseButtonsHeldFromDrop &= ~SDL_BUTTON(event->button.button);
    }
}

void mouseDeviceDropPresses()
{
    SDL_PumpEvents();
    // A press still queued was made since the last read as much as one the device kept.
    SDL_Event events[16];
    int count;
    while ((count = SDL_PeepEvents(events, (int)SDL_arraysize(events), SDL_GETEVENT,
                SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP))
        > 0) {
        for (int index = 0; index < count; index++) {
            if (events[index].type == SDL_MOUSEBUTTONDOWN) {
                gMousePressesSinceRead |= SDL_BUTTON(events[index].button.button);
            }
        }
    }
    SDL_FlushEvent(SDL_MOUSEWHEEL);
    SDL_FlushEvents(SDL_FINGERDOWN, SDL_FINGERMOTION);

    // A button still down that the last read did not see down, or that was pressed anew since,
    // would come as a new press or pass for the old hold.
    Uint32 down = gMouseDeviceButtonsProc != nullptr ? gMouseDeviceButtonsProc()
                                                     : SDL_GetMouseState(nullptr, nullptr);
    gMouseButtonsHeldFromDrop |= down & (~gMouseButtonsLastRead | gMousePressesSinceRead);
    gMousePressesSinceRead = 0;
    gMouseWheelDeltaX = 0;
    gMouseWheelDeltaY = 0;
    touchReset();
}

void mouseDeviceSetButtonsProc(MouseDeviceButtonsProc *proc)
{
    gMouseDeviceButtonsProc = proc;
}

bool mouseDeviceIsRelative()
{
    return gMouseDeviceRelative;
}

bool keyboardDeviceInit()
{
    return true;
}

void keyboardDeviceFree() { }

bool keyboardDeviceAcquire()
{
    return true;
}

bool keyboardDeviceUnacquire()
{
    return true;
}

bool keyboardDeviceReset()
{
    // Pumps first: what the system still holds goes too, keys as well as presses.
    mouseDeviceDropPresses();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    return true;
}

bool keyboardDeviceGetData(KeyboardData *data)
{
    (void)data;
    return true;
}
