#include "game_mouse.h"

static int gGameMouseCursor = GAME_MOUSE_CURSOR_NONE;  // GameMouseCursor
static int gGameMouseMode = GAME_MOUSE_MODE_MOVE;      // kept for its readers until the mouse lands

Object *gGameMouseBouncingCursor = nullptr;
Object *gGameMouseHexCursor = nullptr;

void _gmouse_enable() { }

void _gmouse_disable(int) { }

void _gmouse_enable_scrolling() { }

void _gmouse_disable_scrolling() { }

void _gmouse_3d_refresh() { }

// Screens put back the cursor they found: remember it even without a mouse to show it.
void gameMouseSetCursor(int cursor)
{
    gGameMouseCursor = cursor;
}

int gameMouseGetCursor()
{
    return gGameMouseCursor;
}

void gameMouseSetMode(int mode)
{
    gGameMouseMode = mode;
}

int gameMouseGetMode()
{
    return gGameMouseMode;
}

void gameMouseObjectsShow() { }

void gameMouseObjectsHide() { }

bool gameMouseObjectsIsVisible()
{
    return false;
}

void gameMouseResetBouncingCursorFid() { }

void gameMouseRefreshImmediately() { }

void gameMouseRefresh() { }

void _gmouse_remove_item_outline(Object *) { }
