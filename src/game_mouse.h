#pragma once
// The in-game mouse: cursors and modes over the map view, the hex and bouncing cursor objects.
// Until it lands there are no cursor objects: the operations return at once, the cursor is
// only remembered, and the queries answer none.

struct Object;

enum GameMouseCursor {
    GAME_MOUSE_CURSOR_NONE = 0,
    GAME_MOUSE_CURSOR_ARROW = 1,
    GAME_MOUSE_CURSOR_USE_CROSSHAIR = 23,
    GAME_MOUSE_CURSOR_WAIT_PLANET = 25,
    GAME_MOUSE_CURSOR_WAIT_WATCH = 26,
};

enum GameMouseMode {
    GAME_MOUSE_MODE_MOVE = 0,
    GAME_MOUSE_MODE_ARROW = 1,
    GAME_MOUSE_MODE_CROSSHAIR = 2,
};

// They never count as occupying a hex.
extern Object *gGameMouseBouncingCursor;
extern Object *gGameMouseHexCursor;

void _gmouse_enable();
void _gmouse_disable(int keepScrolling);  // bit 0 keeps edge scrolling
void _gmouse_enable_scrolling();
void _gmouse_disable_scrolling();
void _gmouse_3d_refresh();

void gameMouseSetCursor(int cursor);
int gameMouseGetCursor();  // the last cursor set
void gameMouseSetMode(int mode);
int gameMouseGetMode();

void gameMouseObjectsShow();
void gameMouseObjectsHide();
bool gameMouseObjectsIsVisible();
void gameMouseResetBouncingCursorFid();
void gameMouseRefreshImmediately();  // also the map loader's read-progress handler
void gameMouseRefresh();             // the ticker the map component adds
void _gmouse_remove_item_outline(Object *object);
