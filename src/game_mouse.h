#pragma once
// The in-game mouse: the cursor art, the mouse mode, the hex cursor and bouncing cursor that
// live in the map, the information shown once the mouse rests, and the pick and action-menu
// frames. Before gameMouseInit (and in tools that never start it) the cursor and the mode are
// only remembered, so that screens and combat can still set and read them.

struct Object;
struct Rect;

enum GameMouseCursor {
    GAME_MOUSE_CURSOR_NONE = 0,  // over the map view, where the hex cursor shows the position
    GAME_MOUSE_CURSOR_ARROW = 1,
    GAME_MOUSE_CURSOR_SMALL_ARROW_UP = 2,
    GAME_MOUSE_CURSOR_SMALL_ARROW_DOWN = 3,
    GAME_MOUSE_CURSOR_SCROLL_NW = 4,
    GAME_MOUSE_CURSOR_SCROLL_N = 5,
    GAME_MOUSE_CURSOR_SCROLL_NE = 6,
    GAME_MOUSE_CURSOR_SCROLL_E = 7,
    GAME_MOUSE_CURSOR_SCROLL_SE = 8,
    GAME_MOUSE_CURSOR_SCROLL_S = 9,
    GAME_MOUSE_CURSOR_SCROLL_SW = 10,
    GAME_MOUSE_CURSOR_SCROLL_W = 11,
    GAME_MOUSE_CURSOR_SCROLL_NW_INVALID = 12,
    GAME_MOUSE_CURSOR_SCROLL_N_INVALID = 13,
    GAME_MOUSE_CURSOR_SCROLL_NE_INVALID = 14,
    GAME_MOUSE_CURSOR_SCROLL_E_INVALID = 15,
    GAME_MOUSE_CURSOR_SCROLL_SE_INVALID = 16,
    GAME_MOUSE_CURSOR_SCROLL_S_INVALID = 17,
    GAME_MOUSE_CURSOR_SCROLL_SW_INVALID = 18,
    GAME_MOUSE_CURSOR_SCROLL_W_INVALID = 19,
    GAME_MOUSE_CURSOR_CROSSHAIR = 20,
    GAME_MOUSE_CURSOR_PLUS = 21,
    GAME_MOUSE_CURSOR_DESTROY = 22,
    GAME_MOUSE_CURSOR_USE_CROSSHAIR = 23,
    GAME_MOUSE_CURSOR_WATCH = 24,
    GAME_MOUSE_CURSOR_WAIT_PLANET = 25,
    GAME_MOUSE_CURSOR_WAIT_WATCH = 26,
    GAME_MOUSE_CURSOR_TYPE_COUNT = 27,
};

enum GameMouseMode {
    GAME_MOUSE_MODE_MOVE = 0,
    GAME_MOUSE_MODE_ARROW = 1,
    GAME_MOUSE_MODE_CROSSHAIR = 2,
    GAME_MOUSE_MODE_USE_CROSSHAIR = 3,
    GAME_MOUSE_MODE_USE_FIRST_AID = 4,
    GAME_MOUSE_MODE_USE_DOCTOR = 5,
    GAME_MOUSE_MODE_USE_LOCKPICK = 6,
    GAME_MOUSE_MODE_USE_STEAL = 7,
    GAME_MOUSE_MODE_USE_TRAPS = 8,
    GAME_MOUSE_MODE_USE_SCIENCE = 9,
    GAME_MOUSE_MODE_USE_REPAIR = 10,
    GAME_MOUSE_MODE_COUNT = 11,
};

// Items of the primary action and the action menu.
enum GameMouseActionMenuItem {
    GAME_MOUSE_ACTION_MENU_ITEM_CANCEL = 0,
    GAME_MOUSE_ACTION_MENU_ITEM_DROP = 1,
    GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY = 2,
    GAME_MOUSE_ACTION_MENU_ITEM_LOOK = 3,
    GAME_MOUSE_ACTION_MENU_ITEM_ROTATE = 4,
    GAME_MOUSE_ACTION_MENU_ITEM_TALK = 5,
    GAME_MOUSE_ACTION_MENU_ITEM_USE = 6,
    GAME_MOUSE_ACTION_MENU_ITEM_UNLOAD = 7,
    GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL = 8,
    GAME_MOUSE_ACTION_MENU_ITEM_PUSH = 9,
    GAME_MOUSE_ACTION_MENU_ITEM_COUNT = 10,
};

static constexpr int GAME_MOUSE_ACTION_MENU_MAX_ITEMS = 9;
static constexpr unsigned int GAME_MOUSE_REST_DELAY = 250;  // ms before the rest information

// Object flags of both cursor objects, and the hex cursor's outline (type 2 blended).
static constexpr unsigned int GAME_MOUSE_OBJECT_FLAGS = 0xA0000414;
static constexpr unsigned int GAME_MOUSE_HEX_CURSOR_OUTLINE = 0x40000002;

// They never count as occupying a hex. Null until gameMouseInit.
extern Object *gGameMouseBouncingCursor;
extern Object *gGameMouseHexCursor;

int gameMouseInit();   // 0, or -1 (already started, an object, the outline or an art)
int gameMouseReset();  // -1 when not started
void gameMouseExit();  // safe when not started
void gameMouseLoadItemHighlight();

void _gmouse_enable();
void _gmouse_disable(int keepScrolling);  // bit 0 keeps edge scrolling
void _gmouse_enable_scrolling();
void _gmouse_disable_scrolling();
bool gmouse_scrolling_is_enabled();

// -1 when not started, when it is current already (1, 25 and 26 are set again every time), or
// when its art cannot be used; 25 and 26 also answer -1 until their next frame is due.
int gameMouseSetCursor(int cursor);
// Full-screen pictures (death, slides, credits) show no pointer while clicks still reach them;
// the unblank comes before the screen puts its cursor back.
void gameMouseBlankCursor();
void gameMouseUnblankCursor();
int gameMouseGetCursor();
void gameMouseSetMode(int mode);  // unchanged when the hex cursor cannot take the mode's art
int gameMouseGetMode();
void gameMouseCycleMode();  // move, command, attack; attack only in combat with a usable hand

void gameMouseObjectsShow();
void gameMouseObjectsHide();
bool gameMouseObjectsIsVisible();
void gameMouseSetBouncingCursorFid(int fid);
void gameMouseResetBouncingCursorFid();
int gameMouseUpdateHexCursorFid(Rect *rect);  // -1 when it has the mode's art already
int _gmouse_3d_move_to(int x, int y, int elevation, Rect *rect);

// objectType -1 for any. topmost false passes over the player.
Object *gameMouseGetObjectUnderCursor(int objectType, bool topmost, int elevation);
bool objectIsDoor(Object *object);
void _gmouse_remove_item_outline(Object *object);

void gameMouseRefresh();  // the ticker the map component adds
void _gmouse_3d_refresh();
void gameMouseRefreshImmediately();  // also the map loader's read-progress handler

// The pick frame (one action) and the action-menu frame (1 to 9 items), composed for a mouse
// at (x, y) on a screen whose usable area ends at right, bottom. -1 when refused.
int gameMouseRenderPrimaryAction(int x, int y, int item, int right, int bottom);
void _gmouse_3d_pick_frame_hot(int *x, int *y);
int gameMouseRenderActionMenuItems(
    int x, int y, const int *items, int count, int right, int bottom);
void _gmouse_3d_menu_frame_hot(int *x, int *y);
int gameMouseHighlightActionMenuItemAtIndex(int index);  // -1 at or past the item count
// The action menu's items for an object by its art type, cancel last, into items (room for
// GAME_MOUSE_ACTION_MENU_MAX_ITEMS); their count, 0 when the object has no menu.
int gameMouseActionMenuItemsFor(Object *object, int *items);

// Edge scrolling: 0 when the mouse is at an edge and the map scrolled, else -1.
int gameMouseHandleScrolling(int x, int y, int cursor);
// One mouse event of the game loop at screen position (x, y); until the clicks land, nothing.
void _gmouse_handle_event(int x, int y, int flags);
// Whether the mouse scrolls the map at a screen edge; until edge scrolling lands, never.
bool _gmouse_is_scrolling();
