/*
 * Drives the mouse over the map: its cursor, the two map objects that follow it, edge scrolling,
 * the information shown once it rests, and the clicks. gameMouseInit comes first; it locks the
 * interface art that is drawn into and creates the objects. gameMouseRefresh is the poll: it tries
 * scrolling, places the objects by the current mode, and after the rest delay draws a walk cost,
 * an action or a hit chance. _gmouse_handle_event turns button flags into that mode's click or the
 * held action menu. Both paths share the mode, the cursor, the last position and the hover flag.
 */
#include "game_mouse.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "config.h"
#include "critter.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "proto.h"
#include "proto_instance.h"
#include "settings.h"
#include "skill.h"
#include "skill_picker.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

static constexpr int GAME_MOUSE_FONT = 101;
static constexpr int COMBAT_STATE_RUNNING = 0x01;
static constexpr int CRITTER_FLAG_NO_LOOT = 0x20;
static constexpr int ITEM_HOVER_OUTLINE = 0x10;
static constexpr int KEY_PHYSICAL_LEFT_SHIFT = 225;  // scan codes
static constexpr int KEY_PHYSICAL_RIGHT_SHIFT = 229;

// Interface art of the pieces drawn into.
static constexpr int ART_BOUNCING_CURSOR = 0;
// Serves two ends: the hex cursor is created with this art, and the walk's cost is drawn into it,
// after which the bouncing cursor wears it.
static constexpr int ART_HEX_CURSOR_TEXT = 1;
static constexpr int ART_PICK_FRAME = 282;
static constexpr int ART_MENU_FRAME = 283;
static constexpr int ART_HIT_FRAME = 284;
static constexpr int ART_MIRRORED_ARROW = 285;
static constexpr int ART_ARROW_CURSOR = 267;
static constexpr int ART_SKILL_CURSOR = 293;

// Indexed by cursor type, so the order must follow the cursor constants. The arrow does not come
// from here: gameMouseSetCursor takes ART_ARROW_CURSOR for it.
static const int gGameMouseCursorFrmIds[GAME_MOUSE_CURSOR_TYPE_COUNT] = { 266, 267, 268, 269, 270,
    271, 272, 273, 274, 275, 276, 277, 330, 331, 329, 328, 332, 334, 333, 335, 279, 280, 281, 293,
    310, 278, 295 };

// The hex cursor's art in each mode. Not const, because gameMouseReadSkillModeArt overwrites the
// entries from GAME_MOUSE_MODE_USE_FIRST_AID on with the configured ones.
static int gGameMouseModeFrmIds[GAME_MOUSE_MODE_COUNT] = { 249, 250, 251, 293, 293, 293, 293, 293,
    293, 293, 293 };

// Config keys in the order of the skill modes; gGameMouseModeSkills lists the skills in the same
// order, and both are indexed by the mode less GAME_MOUSE_MODE_USE_FIRST_AID.
static const char *const gGameMouseModeSkillSettings[GAME_MOUSE_MODE_COUNT
    - GAME_MOUSE_MODE_USE_FIRST_AID] = { "FirstAid", "Doctor", "Lockpick", "Steal", "Traps",
    "Science", "Repair" };

// The normal picture of each menu item. The highlighted one has the number just below, so the
// first item shows 253 normally and 252 when highlighted; a new item needs its art in such a pair.
static const short gGameMouseActionMenuItemFrmIds[GAME_MOUSE_ACTION_MENU_ITEM_COUNT] = { 253, 255,
    257, 259, 261, 263, 265, 302, 304, 435 };

// A piece of art held locked from init to exit; its first frame is drawn into.
struct GameMouseSurface {
    int art;
    // Non-null exactly while the art is locked; gameMouseReleaseSurfaces goes by this to decide
    // what to unlock.
    CacheEntry *handle = nullptr;
    Art *image = nullptr;
    ArtFrame *frame = nullptr;
    // Points into the locked art itself, so whatever is drawn here shows on each object that wears
    // this art. It is valid only until the handle is unlocked.
    unsigned char *pixels = nullptr;
    // Also the pitch of pixels: the rows follow each other without padding.
    int width = 0;
    int height = 0;
};

// The order must match the initialisers of gGameMouseSurfaces below, since each name is used as an
// index into that array.
enum {
    SURFACE_MENU,
    SURFACE_PICK,
    SURFACE_HIT,
    SURFACE_BOUNCING,
    SURFACE_TEXT,
    SURFACE_COUNT,
};

static GameMouseSurface gGameMouseSurfaces[SURFACE_COUNT] = { { ART_MENU_FRAME },
    { ART_PICK_FRAME }, { ART_HIT_FRAME }, { ART_BOUNCING_CURSOR }, { ART_HEX_CURSOR_TEXT } };

Object *gGameMouseBouncingCursor = nullptr;
Object *gGameMouseHexCursor = nullptr;

static bool gGameMouseInitialized = false;
static bool gGameMouseObjectsInitialized = false;
// While false the poll does no more than scroll or advance a wait cursor, and clicks are ignored.
static bool _gmouse_enabled = false;
// Separate from _gmouse_enabled, so the map can still scroll while the mouse is otherwise off.
// gameMouseInit leaves it alone; gameMouseReset turns it on.
static bool _gmouse_scrolling_enabled = false;
static bool gGameMouseItemHighlightEnabled = true;
// The cursor last selected; -1 stands for none, so that the next gameMouseSetCursor is not turned
// away as a repeat.
static int gGameMouseCursor = -1;
static int gGameMouseMode = GAME_MOUSE_MODE_MOVE;
static CacheEntry *gGameMouseCursorFrmHandle = nullptr;

// The position at the last poll that saw a move. Setting both to -1 makes the next poll treat the
// mouse as moved.
static int gGameMouseLastX = -1;
static int gGameMouseLastY = -1;
// When the mouse last moved or last had its information drawn. Some callers set it back by
// GAME_MOUSE_REST_DELAY so that a resting mouse need not wait again.
static unsigned int _gmouse_3d_last_move_time = 0;
// True once the information for the present resting place has been drawn; it keeps the poll from
// drawing it again until a move or a mode change clears it.
static bool _gmouse_3d_hover_test = false;
// The object last described, remembered so that resting on it again does not repeat its
// description.
static Object *gGameMousePointedObject = nullptr;
// The item that carries the hover outline, or null. It must be cleared through
// _gmouse_remove_item_outline, which takes the outline off along with the pointer.
static Object *gGameMouseHighlightedItem = nullptr;
// The cursor to put back when an edge scroll ends; -1 when there is none.
static int _gmouse_bk_last_cursor = -1;

static int gGameMouseAnimatedCursorNextFrame = 0;
static unsigned int gGameMouseAnimatedCursorLastUpdateTimestamp = 0;

// The menu's own copy of the items on view, so that highlighting does not depend on the caller's
// array.
static int gGameMouseActionMenuItems[GAME_MOUSE_ACTION_MENU_MAX_ITEMS];
static int gGameMouseActionMenuItemsLength = 0;
static int gGameMouseActionMenuHighlightedItemIndex = 0;
static int gGameMouseActionMenuItemX = 0;  // where the first item sits in the menu frame
static int gGameMouseActionMenuItemY = 0;
static int gGameMouseActionMenuItemHeight = 0;
static int gGameMousePickFrameHotX = 0;
static int gGameMousePickFrameHotY = 0;
static int gGameMouseMenuFrameHotX = 0;
static int gGameMouseMenuFrameHotY = 0;

static int gameMouseArtType(int fid)
{
    // The type sits in bits 24 to 27 of the identifier: 0x01000005 gives 1.
    return (fid >> 24) & 0x0F;
}

static int interfaceFid(int art)
{
    return buildFid(OBJ_TYPE_INTERFACE, art, 0, 0, 0);
}

static void gameMouseRefreshArea(Rect *rect)
{
    tileWindowRefreshRect(rect, gElevation);
}

static void gameMouseUnionRect(Rect *total, bool *any, const Rect *rect)
{
    // The first rectangle is copied, since total holds nothing meaningful until then; later ones
    // widen it. Callers collect their changes this way and redraw the map once.
    if (*any) {
        rectUnion(total, rect, total);
    } else {
        *total = *rect;
        *any = true;
    }
}

// Copies an image into a frame at (x, y), cut to the frame; colour 0 stays clear when trans.
static void gameMouseBlit(const unsigned char *src, int width, int height, int srcPitch,
    GameMouseSurface *surface, int x, int y, bool trans)
{
    // Cuts the image to the frame on all four sides. With x = -3 and a width of 10, left is 3, so
    // columns 3 to 9 are copied and land from column 0 of the frame on.
    int left = std::max(0, -x);
    int top = std::max(0, -y);
    int right = std::min(width, surface->width - x);
    int bottom = std::min(height, surface->height - y);
    // Also covers an image that lies wholly outside the frame, where the cut leaves no columns or
    // no rows.
    if (src == nullptr || left >= right || top >= bottom) {
        return;
    }
    const unsigned char *from = src + top * srcPitch + left;
    unsigned char *to = surface->pixels + (y + top) * surface->width + x + left;
    if (trans) {
        blitBufferToBufferTrans(from, right - left, bottom - top, srcPitch, to, surface->width);
    } else {
        blitBufferToBuffer(from, right - left, bottom - top, srcPitch, to, surface->width);
    }
}

// Works on a partly locked set too, as entries without a handle are merely cleared, and a second
// call finds nothing left to unlock.
static void gameMouseReleaseSurfaces()
{
    for (GameMouseSurface &surface : gGameMouseSurfaces) {
        if (surface.handle != nullptr) {
            artUnlock(surface.handle);
        }
        surface.handle = nullptr;
        surface.image = nullptr;
        surface.frame = nullptr;
        surface.pixels = nullptr;
        surface.width = 0;
        surface.height = 0;
    }
}

static bool gameMouseLockSurfaces()
{
    for (GameMouseSurface &surface : gGameMouseSurfaces) {
        surface.image = artLock(interfaceFid(surface.art), &surface.handle);
        surface.frame = artGetFrame(surface.image, 0, 0);
        surface.pixels = artGetFrameData(surface.image, 0, 0);
        if (surface.image == nullptr || surface.frame == nullptr || surface.pixels == nullptr) {
            debugPrint("\ngmouse_init: can't lock interface art %d", surface.art);
            // Lets go of the pieces locked earlier in the loop as well, so a failure leaves either
            // the whole set locked or none of it.
            gameMouseReleaseSurfaces();
            return false;
        }
        surface.width = surface.frame->width;
        surface.height = surface.frame->height;
    }
    return true;
}

// Where an image must stand so that its top-left pixel lies hot pixels up-left of the mouse:
// objects are placed by the bottom centre of their frame plus the art's offsets.
static void gameMouseSetSurfaceHotSpot(GameMouseSurface *surface, int hotX, int hotY)
{
    // With the direction's offsets at zero the frame's own offsets alone decide the place. This
    // undoes gameMouseArtHotSpot: for a width of 40 and hotX 5 the frame gets x = 15, and 40 / 2 -
    // 15 gives 5 again; for a height of 30 and hotY 2 it gets y = 27, and 30 - 1 - 27 gives 2.
    surface->image->xOffsets[0] = 0;
    surface->image->yOffsets[0] = 0;
    surface->frame->x = (short)(surface->width / 2 - hotX);
    surface->frame->y = (short)(surface->height - 1 - hotY);
}

// The shift of an art's first frame: its direction's offsets and the frame's own.
static void gameMouseArtOffsets(Art *art, int *offsetX, int *offsetY)
{
    int rotationX = 0;
    int rotationY = 0;
    int frameX = 0;
    int frameY = 0;
    // Both pairs start at zero and are added, because an art may carry its shift in the direction,
    // in the frame or in both.
    artGetRotationOffsets(art, 0, &rotationX, &rotationY);
    artGetFrameOffsets(art, 0, 0, &frameX, &frameY);
    *offsetX = rotationX + frameX;
    *offsetY = rotationY + frameY;
}

// The pixel of an art's first frame that its offsets put at the mouse, as the hex cursor
// places it.
static void gameMouseArtHotSpot(Art *art, int *hotX, int *hotY)
{
    int offsetX;
    int offsetY;
    gameMouseArtOffsets(art, &offsetX, &offsetY);
    *hotX = artGetWidth(art, 0, 0) / 2 - offsetX;
    *hotY = artGetHeight(art, 0, 0) - 1 - offsetY;
}

// The hit frame stands where the attack cursor would, so that the cursor copied at its left
// does not jump when the frame takes its place.
static void gameMouseAlignHitFrame()
{
    GameMouseSurface *hit = &gGameMouseSurfaces[SURFACE_HIT];
    CacheEntry *handle;
    Art *attack = artLock(interfaceFid(gGameMouseModeFrmIds[GAME_MOUSE_MODE_CROSSHAIR]), &handle);
    if (attack == nullptr) {
        // Without the attack art there is nothing to line up with, so the frame's top-left pixel
        // goes to the mouse.
        gameMouseSetSurfaceHotSpot(hit, 0, 0);
        return;
    }
    int hotX;
    int hotY;
    gameMouseArtHotSpot(attack, &hotX, &hotY);
    artUnlock(handle);
    gameMouseSetSurfaceHotSpot(hit, hotX, hotY);
}

// A setting gone since the last init gives the skill's mode its own art back.
static void gameMouseReadSkillModeArt()
{
    for (int index = 0; index < GAME_MOUSE_MODE_COUNT - GAME_MOUSE_MODE_USE_FIRST_AID; index++) {
        int art;
        if (!configGetInt(&gKorvaConfig, "Misc", gGameMouseModeSkillSettings[index], &art, 0)) {
            art = ART_SKILL_CURSOR;
        }
        gGameMouseModeFrmIds[GAME_MOUSE_MODE_USE_FIRST_AID + index] = art;
    }
}

int gameMouseInit()
{
    // A second call is refused rather than repeated: it would lock the art and create the objects
    // again over the pointers still in use.
    if (gGameMouseInitialized) {
        return -1;
    }
    if (!gameMouseLockSurfaces()) {
        return -1;
    }
    // The map objects are made with -1 in place of a prototype number. From here on each failure
    // must undo the steps before it in turn, as gameMouseExit does nothing until
    // gGameMouseInitialized is set.
    if (objectCreateWithFidPid(&gGameMouseBouncingCursor, interfaceFid(ART_BOUNCING_CURSOR), -1)
        != 0) {
        gGameMouseBouncingCursor = nullptr;
        gameMouseReleaseSurfaces();
        return -1;
    }
    if (objectCreateWithFidPid(&gGameMouseHexCursor, interfaceFid(ART_HEX_CURSOR_TEXT), -1) != 0) {
        gGameMouseHexCursor = nullptr;
        gGameMouseBouncingCursor->flags &= ~OBJECT_NOT_SAVED;
        objectDestroy(gGameMouseBouncingCursor, nullptr);
        gGameMouseBouncingCursor = nullptr;
        gameMouseReleaseSurfaces();
        return -1;
    }
    gGameMouseBouncingCursor->flags |= GAME_MOUSE_OBJECT_FLAGS;
    gGameMouseHexCursor->flags |= GAME_MOUSE_OBJECT_FLAGS;
    if (objectSetOutline(gGameMouseHexCursor, (int)GAME_MOUSE_HEX_CURSOR_OUTLINE, nullptr) != 0) {
        // The objects are kept across maps: the flag has to go before they can be destroyed.
        for (Object **object : { &gGameMouseHexCursor, &gGameMouseBouncingCursor }) {
            (*object)->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
            objectDestroy(*object, nullptr);
            *object = nullptr;
        }
        gameMouseReleaseSurfaces();
        return -1;
    }
    _obj_toggle_flat(gGameMouseHexCursor, nullptr);
    // Needs the surfaces locked, as it writes the hit frame's offsets into its art.
    gameMouseAlignHitFrame();

    int x;
    int y;
    mouseGetPosition(&x, &y);
    // Can run before gGameMouseInitialized is set, since it asks only that both objects exist.
    _gmouse_3d_move_to(x, y, gElevation, nullptr);

    // Must be set before gameMouseSetCursor below, which otherwise just remembers the number and
    // shows nothing.
    gGameMouseInitialized = true;
    gGameMouseObjectsInitialized = true;
    _gmouse_enabled = true;
    gGameMouseItemHighlightEnabled = settings.preferences.item_highlight;
    gGameMouseCursor = -1;
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    gameMouseReadSkillModeArt();
    return 0;
}

int gameMouseReset()
{
    if (!gGameMouseInitialized) {
        return -1;
    }
    Rect rect;
    int previousMode = gGameMouseMode;
    // An impossible mode, so that gameMouseSetMode does not return early when the mode is already
    // the move mode and instead sets up art, place and outline afresh.
    gGameMouseMode = -1;
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    if (gGameMouseMode != GAME_MOUSE_MODE_MOVE) {
        // Without the move art the objects still go back to the mouse.
        gGameMouseMode = GAME_MOUSE_MODE_MOVE;
        objectEnableOutline(gGameMouseHexCursor, nullptr);
    }
    // gameMouseSetMode saw -1 as the previous mode and so could not tell that the attack mode was
    // left; its combat outlines are taken off here.
    if (previousMode == GAME_MOUSE_MODE_CROSSHAIR) {
        _combat_outline_off();
    }
    objectSetFid(gGameMouseBouncingCursor, interfaceFid(ART_BOUNCING_CURSOR), nullptr);
    objectShow(gGameMouseBouncingCursor, nullptr);
    objectShow(gGameMouseHexCursor, &rect);

    // Makes the next poll count as a move, so the objects are placed anew and the rest delay
    // starts over.
    gGameMouseLastX = -1;
    gGameMouseLastY = -1;
    _gmouse_3d_hover_test = false;
    _gmouse_3d_last_move_time = getTicks();
    gGameMousePointedObject = nullptr;
    gGameMouseHighlightedItem = nullptr;
    _gmouse_bk_last_cursor = -1;
    gameMouseLoadItemHighlight();

    if (!_gmouse_enabled) {
        _gmouse_enable();
    }
    // Repeated here because _gmouse_enable does nothing when the mouse is already on, while
    // scrolling may have been switched off on its own.
    _gmouse_scrolling_enabled = true;
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    gGameMouseAnimatedCursorNextFrame = 0;
    gGameMouseAnimatedCursorLastUpdateTimestamp = 0;
    return 0;
}

void gameMouseExit()
{
    if (!gGameMouseInitialized) {
        return;
    }
    mouseHideCursor();
    // Gives the mouse its built-in arrow before the cursor art is unlocked further down, so that
    // it is not left showing a picture whose lock is gone.
    mouseSetFrame(nullptr, 0, 0, 0, 0, 0, 0);
    gameMouseReleaseSurfaces();
    for (Object **object : { &gGameMouseHexCursor, &gGameMouseBouncingCursor }) {
        // Both flags go first: they mark the objects as kept, and the objects are to be destroyed
        // now.
        if (*object != nullptr) {
            (*object)->flags &= ~(OBJECT_NOT_SAVED | OBJECT_KEPT_ON_MAP_CHANGE);
            objectDestroy(*object, nullptr);
            *object = nullptr;
        }
    }
    if (gGameMouseCursorFrmHandle != nullptr) {
        artUnlock(gGameMouseCursorFrmHandle);
        gGameMouseCursorFrmHandle = nullptr;
    }
    gGameMouseObjectsInitialized = false;
    gGameMouseInitialized = false;
    _gmouse_enabled = false;
    gGameMouseCursor = -1;
    gGameMouseMode = GAME_MOUSE_MODE_MOVE;
    gGameMousePointedObject = nullptr;
    gGameMouseHighlightedItem = nullptr;
    gGameMouseActionMenuItemsLength = 0;
}

void gameMouseLoadItemHighlight()
{
    gGameMouseItemHighlightEnabled = settings.preferences.item_highlight;
}

// Does nothing when already enabled, scrolling included; a caller that wants just the scrolling
// back uses _gmouse_enable_scrolling.
void _gmouse_enable()
{
    if (_gmouse_enabled) {
        return;
    }
    // Before start-up the cursor a screen set is kept as it is.
    if (gGameMouseInitialized) {
        // Forgetting the cursor makes the next call load its picture even if cursor 0 was the one
        // selected, as it is after _gmouse_disable.
        gGameMouseCursor = -1;
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    }
    _gmouse_scrolling_enabled = true;
    _gmouse_enabled = true;
    _gmouse_bk_last_cursor = -1;
}

// Only the lowest bit of keepScrolling counts: 1 keeps the edge scrolling, 0 or 2 ends it. When
// the mouse is already disabled the call returns first, so it cannot change the scrolling then.
void _gmouse_disable(int keepScrolling)
{
    if (!_gmouse_enabled) {
        return;
    }
    if (gGameMouseInitialized && gGameMouseCursor != GAME_MOUSE_CURSOR_NONE) {
        // Has to come before the flag is cleared in meaning only, not in effect: the cursor is
        // chosen without regard to _gmouse_enabled, so screens can still set their own while the
        // mouse is off.
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    }
    _gmouse_enabled = false;
    _gmouse_scrolling_enabled = (keepScrolling & 1) != 0;
}

void _gmouse_enable_scrolling()
{
    _gmouse_scrolling_enabled = true;
}

void _gmouse_disable_scrolling()
{
    _gmouse_scrolling_enabled = false;
}

bool gmouse_scrolling_is_enabled()
{
    return _gmouse_scrolling_enabled;
}

static bool gameMouseCursorIsAnimated(int cursor)
{
    return cursor == GAME_MOUSE_CURSOR_WAIT_PLANET || cursor == GAME_MOUSE_CURSOR_WAIT_WATCH;
}

// Returns 0 when a picture was put up and -1 otherwise, which includes a cursor that is already
// showing and a wait cursor whose next frame is not due yet. On a failure the old cursor and its
// lock stay as they were.
int gameMouseSetCursor(int cursor)
{
    if (!gGameMouseInitialized) {
        // Screens put back the cursor they found: remember it even without a mouse to show it.
        gGameMouseCursor = cursor;
        return -1;
    }
    if (cursor < 0 || cursor >= GAME_MOUSE_CURSOR_TYPE_COUNT) {
        return -1;
    }
    bool animated = gameMouseCursorIsAnimated(cursor);
    // The arrow is reloaded even when it is the current cursor, which gameMouseUnblankCursor
    // relies on. The wait cursors pass as well, because selecting them again is what moves their
    // animation on.
    if (cursor == gGameMouseCursor && cursor != GAME_MOUSE_CURSOR_ARROW && !animated) {
        return -1;
    }

    CacheEntry *handle;
    int art = cursor == GAME_MOUSE_CURSOR_ARROW ? ART_ARROW_CURSOR : gGameMouseCursorFrmIds[cursor];
    Art *image = artLock(interfaceFid(art), &handle);
    if (image == nullptr) {
        return -1;
    }

    int frame = 0;
    if (animated) {
        // A wait cursor replaces the map objects, so they are hidden once; gameMouseRefresh shows
        // them again when an ordinary cursor is back over the map.
        if (gGameMouseHexCursor != nullptr && (gGameMouseHexCursor->flags & OBJECT_HIDDEN) == 0) {
            gameMouseObjectsHide();
        }
        int framesPerSecond = artGetFramesPerSecond(image);
        // Milliseconds a frame: 10 frames a second give 100, and art without a rate gets 100 as
        // well, which also avoids a division by zero.
        unsigned int delay = framesPerSecond > 0 ? 1000u / (unsigned int)framesPerSecond : 100u;
        unsigned int now = getTicks();
        // The delay holds back repeats of the same cursor; a change to another wait cursor shows
        // at once and begins at frame 0.
        if (cursor == gGameMouseCursor
            && now - gGameMouseAnimatedCursorLastUpdateTimestamp < delay) {
            artUnlock(handle);
            return -1;
        }
        if (cursor != gGameMouseCursor) {
            gGameMouseAnimatedCursorNextFrame = 0;
        }
        int frameCount = std::max(1, artGetFrameCount(image));
        // The remainder keeps the number within the art: with 5 frames, a stored 4 shows frame 4
        // and stores 0 for the next call.
        frame = gGameMouseAnimatedCursorNextFrame % frameCount;
        gGameMouseAnimatedCursorNextFrame = (frame + 1) % frameCount;
        gGameMouseAnimatedCursorLastUpdateTimestamp = now;
    }

    int width = artGetWidth(image, frame, 0);
    int height = artGetHeight(image, frame, 0);
    unsigned char *pixels = artGetFrameData(image, frame, 0);
    int offsetX = 0;
    int offsetY = 0;
    artGetRotationOffsets(image, 0, &offsetX, &offsetY);
    // The hot spot comes from the direction's offsets: a picture 20 wide and 30 high with offsets
    // 4 and 0 has it at column 20 / 2 - 4 = 6 and row 30 - 0 - 1 = 29.
    if (pixels == nullptr || width <= 0 || height <= 0
        || mouseSetFrame(pixels, width, height, width, width / 2 - offsetX, height - offsetY - 1, 0)
            != 0) {
        artUnlock(handle);
        return -1;
    }

    // The old art is unlocked only now that the mouse has taken its new frame. The new lock is
    // kept for as long as the cursor is selected.
    if (gGameMouseCursorFrmHandle != nullptr) {
        artUnlock(gGameMouseCursorFrmHandle);
    }
    gGameMouseCursorFrmHandle = handle;
    gGameMouseCursor = cursor;
    return 0;
}

// The in-game cursor 0 that full-screen pictures select is the map's arrow in this game's art,
// yet they show no pointer. Hiding the mouse would stop its clicks from ending them, so it
// shows an image of one transparent pixel instead.
static unsigned char gGameMouseBlankCursor = 0;

void gameMouseBlankCursor()
{
    // The pixel's value is also passed as the transparent colour, so nothing is drawn.
    // gGameMouseCursor is left alone and still names the cursor selected before.
    mouseSetFrame(&gGameMouseBlankCursor, 1, 1, 1, 0, 0, gGameMouseBlankCursor);
}

// The built-in arrow stands in until the game's cursor takes its art again: the arrow always
// does, so that the screen's way out can select any cursor, cursor 0 included, with its image.
void gameMouseUnblankCursor()
{
    mouseSetFrame(nullptr, 0, 0, 0, 0, 0, 0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

int gameMouseGetCursor()
{
    return gGameMouseCursor;
}

void gameMouseSetMode(int mode)
{
    if (!gGameMouseInitialized) {
        // Combat reads the mode back; keep it for it even without the cursor objects.
        gGameMouseMode = mode;
        return;
    }
    if (mode == gGameMouseMode || mode < 0 || mode >= GAME_MOUSE_MODE_COUNT) {
        return;
    }

    Rect total;
    bool any = false;
    Rect rect;
    // Takes a walk's cost off the bouncing cursor, since that text belongs to the mode being left.
    if (objectSetFid(gGameMouseBouncingCursor, interfaceFid(ART_BOUNCING_CURSOR), &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    int fid = interfaceFid(gGameMouseModeFrmIds[mode]);
    // Without art for the new mode the old mode stays in force. The bouncing cursor has been
    // changed by then, so its area is still redrawn.
    if (!artExists(fid) || objectSetFid(gGameMouseHexCursor, fid, &rect) != 0) {
        if (any) {
            gameMouseRefreshArea(&total);
        }
        return;
    }
    gameMouseUnionRect(&total, &any, &rect);

    int previousMode = gGameMouseMode;
    // Must precede _gmouse_3d_move_to, which places the hex cursor on a tile in move mode and at
    // the mouse's pixel in the others.
    gGameMouseMode = mode;

    int x;
    int y;
    mouseGetPosition(&x, &y);
    if (_gmouse_3d_move_to(x, y, gElevation, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    // The outline belongs to the hex marker of the move mode; the pictures of the other modes are
    // shown without it.
    if (mode == GAME_MOUSE_MODE_MOVE) {
        objectEnableOutline(gGameMouseHexCursor, &rect);
    } else {
        objectDisableOutline(gGameMouseHexCursor, &rect);
    }
    gameMouseUnionRect(&total, &any, &rect);
    // Whatever information was on view belonged to the old mode, so the rest delay begins again
    // for the new one.
    _gmouse_3d_hover_test = false;
    _gmouse_3d_last_move_time = getTicks();
    gameMouseRefreshArea(&total);

    // Combat outlines follow the attack mode: they go on when it is entered and off when it is
    // left, and changes between other modes do not touch them.
    if (mode == GAME_MOUSE_MODE_CROSSHAIR) {
        _combat_outline_on();
    } else if (previousMode == GAME_MOUSE_MODE_CROSSHAIR) {
        _combat_outline_off();
    }
}

int gameMouseGetMode()
{
    return gGameMouseMode;
}

void gameMouseCycleMode()
{
    // The remainder keeps the cycle to modes 0 to 2, so a skill mode also leads back there: mode 5
    // gives 6 % 3 = 0.
    int mode = (gGameMouseMode + 1) % 3;
    if (mode == GAME_MOUSE_MODE_CROSSHAIR) {
        if ((gCombatState & COMBAT_STATE_RUNNING) == 0) {
            mode = GAME_MOUSE_MODE_MOVE;
        } else {
            Object *item = nullptr;
            // In combat the attack mode is skipped when the active item is something other than a
            // weapon. An empty hand, or a failed query, leaves it available.
            if (interfaceGetActiveItem(&item) == 0 && item != nullptr
                && itemGetType(item) != ITEM_TYPE_WEAPON) {
                mode = GAME_MOUSE_MODE_MOVE;
            }
        }
    }
    gameMouseSetMode(mode);
}

void gameMouseObjectsShow()
{
    if (!gGameMouseObjectsInitialized) {
        return;
    }
    Rect total;
    bool any = false;
    Rect rect;
    if (objectShow(gGameMouseBouncingCursor, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (objectShow(gGameMouseHexCursor, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    // Outside the move mode the hex cursor must not carry its outline, so it is taken off again
    // after showing.
    if (gGameMouseMode != GAME_MOUSE_MODE_MOVE) {
        objectDisableOutline(gGameMouseHexCursor, &rect);
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (gameMouseUpdateHexCursorFid(&rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (any) {
        gameMouseRefreshArea(&total);
    }
    _gmouse_3d_hover_test = false;
    // Counts the rest delay as already served, so that a mouse which has not moved gets its
    // information back without a fresh wait.
    _gmouse_3d_last_move_time = getTicks() - GAME_MOUSE_REST_DELAY;
}

void gameMouseObjectsHide()
{
    if (!gGameMouseObjectsInitialized) {
        return;
    }
    Rect total;
    bool any = false;
    Rect rect;
    if (objectHide(gGameMouseBouncingCursor, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (objectHide(gGameMouseHexCursor, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (any) {
        gameMouseRefreshArea(&total);
    }
}

bool gameMouseObjectsIsVisible()
{
    return gGameMouseHexCursor != nullptr && (gGameMouseHexCursor->flags & OBJECT_HIDDEN) == 0;
}

// For a caller's own picture on the bouncing cursor. It does not last: with the objects visible,
// the next move seen by gameMouseRefresh puts the plain art back.
void gameMouseSetBouncingCursorFid(int fid)
{
    if (!gGameMouseInitialized || !artExists(fid) || gGameMouseBouncingCursor->fid == fid) {
        return;
    }
    Rect rect;
    if (objectSetFid(gGameMouseBouncingCursor, fid, &rect) == 0) {
        gameMouseRefreshArea(&rect);
    }
}

void gameMouseResetBouncingCursorFid()
{
    gameMouseSetBouncingCursorFid(interfaceFid(ART_BOUNCING_CURSOR));
}

// Takes a pick, hit or menu frame off the hex cursor again. It returns -1 when the right art is
// already there, so 0 tells the caller that rect holds an area to redraw.
int gameMouseUpdateHexCursorFid(Rect *rect)
{
    if (!gGameMouseObjectsInitialized || gGameMouseMode < 0
        || gGameMouseMode >= GAME_MOUSE_MODE_COUNT) {
        return -1;
    }
    int fid = interfaceFid(gGameMouseModeFrmIds[gGameMouseMode]);
    if (gGameMouseHexCursor->fid == fid) {
        return -1;
    }
    return objectSetFid(gGameMouseHexCursor, fid, rect);
}

// Returns -1, with rect left untouched, when the objects do not exist or, in move mode, when no
// tile lies under the mouse.
int _gmouse_3d_move_to(int x, int y, int elevation, Rect *rect)
{
    if (gGameMouseHexCursor == nullptr || gGameMouseBouncingCursor == nullptr) {
        return -1;
    }
    Rect total;
    bool any = false;
    Rect changed;

    // Outside the move mode the hex cursor is the pointer itself: it goes to the mouse's exact
    // pixel, shifted by the offsets of the art it wears now. The art must therefore be set before
    // this call.
    if (gGameMouseMode != GAME_MOUSE_MODE_MOVE) {
        int offsetX = 0;
        int offsetY = 0;
        CacheEntry *handle;
        Art *art = artLock(gGameMouseHexCursor->fid, &handle);
        if (art != nullptr) {
            gameMouseArtOffsets(art, &offsetX, &offsetY);
            artUnlock(handle);
        }
        if (_obj_move(gGameMouseHexCursor, x + offsetX, y + offsetY, elevation, &changed) == 0) {
            gameMouseUnionRect(&total, &any, &changed);
        }
    } else {
        // In move mode the marker snaps to tiles, so small movements inside one tile leave it
        // where it is.
        int tile = tileFromScreenXY(x, y, 0);
        if (tile == -1) {
            return -1;
        }
        int screenX;
        int screenY;
        // The bouncing cursor is placed by pixels: a tile whose screen position is (100, 60) puts
        // it at (116, 75).
        if (tileToScreenXY(tile, &screenX, &screenY, 0) == 0
            && _obj_move(gGameMouseBouncingCursor, screenX + 16, screenY + 15, 0, &changed) == 0) {
            gameMouseUnionRect(&total, &any, &changed);
        }
        if (objectSetLocation(gGameMouseHexCursor, tile, elevation, &changed) == 0) {
            gameMouseUnionRect(&total, &any, &changed);
        }
    }
    // The call succeeds even when nothing changed; the rectangle then ends before it begins.
    if (rect != nullptr) {
        *rect = any ? total : Rect { 0, 0, -1, -1 };
    }
    return 0;
}

// An entry must have bit 0x01 and must not have bit 0x04. Dead and knocked-out critters are passed
// over too, so that one lying there does not hide something usable beneath it; the caller can
// still fall back to it.
static bool gameMouseEntryIsUsable(const ObjectWithFlags *entry)
{
    if ((entry->flags & 0x01) == 0 || (entry->flags & 0x04) != 0) {
        return false;
    }
    Object *object = entry->object;
    if (gameMouseArtType(object->fid) == OBJ_TYPE_CRITTER
        && (object->data.critter.results & (CRITTER_RESULT_DEAD | CRITTER_RESULT_KNOCKED_OUT))
            != 0) {
        return false;
    }
    return true;
}

Object *gameMouseGetObjectUnderCursor(int objectType, bool topmost, int elevation)
{
    int x;
    int y;
    mouseGetPosition(&x, &y);

    // With no type asked for, a roof at the mouse hides what is below it unless the egg object
    // reaches that pixel. A search for one type, such as critters, skips this test.
    if (objectType == -1 && _square_roof_intersect(x, y, elevation)
        && (gEgg == nullptr || _obj_intersects_with(gEgg, x, y) == OBJECT_HIT_NONE)) {
        return nullptr;
    }

    ObjectWithFlags *entries = nullptr;
    int count = _obj_create_intersect_list(x, y, elevation, objectType, &entries);
    Object *found = nullptr;
    if (count > 0 && entries != nullptr) {
        // Both branches walk the list from its end and take the first usable entry. They differ in
        // the player and in the fallback. For the list of an unusable A, a usable player and an
        // unusable B, topmost returns the player; otherwise the player is passed over and A, the
        // last one visited, is returned.
        if (topmost) {
            for (int index = count - 1; index >= 0; index--) {
                if (gameMouseEntryIsUsable(&entries[index])) {
                    found = entries[index].object;
                    break;
                }
            }
            if (found == nullptr) {
                found = entries[0].object;
            }
        } else {
            Object *lowest = nullptr;
            for (int index = count - 1; index >= 0; index--) {
                // The player is left out so that an attack aimed past him does not pick him.
                if (entries[index].object == gDude) {
                    continue;
                }
                lowest = entries[index].object;
                if (gameMouseEntryIsUsable(&entries[index])) {
                    found = entries[index].object;
                    break;
                }
            }
            if (found == nullptr) {
                found = lowest;
            }
        }
    }
    // Runs for an empty result as well, so the list is given back on each path that created it.
    _obj_delete_intersect_list(&entries);
    return found;
}

bool objectIsDoor(Object *object)
{
    // Accepts null, so the result of gameMouseGetObjectUnderCursor can be passed straight in.
    if (object == nullptr || pidGetType(object->pid) != PROTO_TYPE_SCENERY) {
        return false;
    }
    Proto *proto;
    if (protoGetProto(object->pid, &proto) == -1) {
        return false;
    }
    return proto->scenery.type == SCENERY_TYPE_DOOR;
}

// Does nothing for null or for an object other than the highlighted one, so it can be called for
// any object without asking first whether it is outlined.
void _gmouse_remove_item_outline(Object *object)
{
    if (gGameMouseHighlightedItem == nullptr || gGameMouseHighlightedItem != object) {
        return;
    }
    Rect rect;
    if (objectClearOutline(object, &rect) == 0) {
        tileWindowRefreshRect(&rect, gElevation);
    }
    // Cleared even if the outline could not be taken off, so the pointer does not outlive the
    // call.
    gGameMouseHighlightedItem = nullptr;
}

// Tries edge scrolling for the ticker; true when the mouse is at an edge (the caller returns
// then). When not at an edge a cursor remembered during the scroll is put back.
static bool gameMouseTryScrolling(int x, int y, bool *restored)
{
    *restored = false;
    // The scroll puts its own arrow up: what the player had before must be taken first.
    int previous = gGameMouseCursor;
    if (gameMouseHandleScrolling(x, y, GAME_MOUSE_CURSOR_NONE) == 0) {
        // Keeps a scroll cursor from being remembered as the one to restore: during a long scroll
        // the second poll already finds the arrow the first one put up. The test relies on the
        // scroll cursors being numbered in one unbroken run.
        if (previous < GAME_MOUSE_CURSOR_SCROLL_NW
            || previous > GAME_MOUSE_CURSOR_SCROLL_W_INVALID) {
            _gmouse_bk_last_cursor = previous;
        }
        return true;
    }
    // Runs at the first poll away from the edge and clears the memory, so the cursor is put back
    // once.
    if (_gmouse_bk_last_cursor != -1) {
        gameMouseSetCursor(_gmouse_bk_last_cursor);
        _gmouse_bk_last_cursor = -1;
        *restored = true;
    }
    return false;
}

static void gameMouseDrawText(GameMouseSurface *surface, int x, int y, const char *text, int color)
{
    if (x >= surface->width || y >= surface->height) {
        return;
    }
    // The text gets the width that remains to the right of x, which keeps it from running on into
    // the next row of the frame.
    fontDrawText(
        surface->pixels + y * surface->width + x, text, surface->width - x, surface->width, color);
}

// The walk's cost in the text frame over the hex, in move mode.
static void gameMouseShowMoveInformation()
{
    // Stays empty when there is a path and no combat is running; then the frame is cleared and the
    // bouncing cursor keeps its plain art.
    char text[16] = "";
    int color = _colorTable[0x7C00];
    if (gDude != nullptr) {
        int length = _make_path(gDude, gDude->tile, gGameMouseHexCursor->tile, nullptr, 1);
        if (length == 0) {
            strcpy(text, "X");
        } else if ((gCombatState & COMBAT_STATE_RUNNING) != 0) {
            // The free movement is spent before action points: a walk of 5 with 2 free costs 3,
            // and one of 1 with 2 free gives -1, which is raised to 0.
            int cost = critterGetMovementPointCostAdjustedForCrippledLegs(gDude, length)
                - _combat_free_move;
            cost = std::max(cost, 0);
            // Compared after the free movement is taken off, so an X in combat means that the
            // action points really do not reach; the colour then stays the red set at the start.
            if (gDude->data.critter.ap < cost) {
                strcpy(text, "X");
            } else {
                snprintf(text, sizeof(text), "%d", cost);
                color = _colorTable[0x7FFF];
            }
        }
    }

    GameMouseSurface *surface = &gGameMouseSurfaces[SURFACE_TEXT];
    // The frame still holds the text drawn last time, so it is emptied first.
    memset(surface->pixels, 0, (size_t)surface->width * surface->height);
    if (text[0] != '\0') {
        int oldFont = fontGetCurrent();
        fontSetCurrent(GAME_MOUSE_FONT);
        int x = std::max(0, (surface->width - fontGetStringWidth(text)) / 2);
        int y = std::max(0, (surface->height - fontGetLineHeight()) / 2);
        gameMouseDrawText(surface, x, y, text, color);
        // Outlines the letters in colour table entry 0 so that they stand out against the map.
        bufferOutline(
            surface->pixels, surface->width, surface->height, surface->width, _colorTable[0]);
        if (oldFont != -1) {
            fontSetCurrent(oldFont);
        }
        Rect rect;
        if (objectSetFid(gGameMouseBouncingCursor, interfaceFid(ART_HEX_CURSOR_TEXT), &rect) == 0) {
            gameMouseRefreshArea(&rect);
        }
    }
    // The frame's pixels were changed in place, which does not by itself redraw anything, so the
    // hex cursor's area is drawn again here.
    Rect rect;
    objectGetRect(gGameMouseHexCursor, &rect);
    gameMouseRefreshArea(&rect);
}

// Names the menu item that a plain click in command mode stands for, or -1 when there is none. For
// an item it also puts on the hover outline, so calling it changes what is on the screen.
static int gameMousePrimaryActionFor(Object *object)
{
    switch (gameMouseArtType(object->fid)) {
        case OBJ_TYPE_ITEM:
            // An item that already has the outline is left alone; gGameMouseHighlightedItem is set
            // only if the outline took, so the later removal matches it.
            if (gGameMouseItemHighlightEnabled && gGameMouseHighlightedItem != object) {
                Rect rect;
                if (objectSetOutline(object, ITEM_HOVER_OUTLINE, &rect) == 0) {
                    gameMouseRefreshArea(&rect);
                    gGameMouseHighlightedItem = object;
                }
            }
            return GAME_MOUSE_ACTION_MENU_ITEM_USE;
        case OBJ_TYPE_CRITTER: {
            if (object == gDude) {
                return GAME_MOUSE_ACTION_MENU_ITEM_ROTATE;
            }
            // Nobody can be talked to during combat, so the action offered is a look, as
            // gameMouseClickCommand does.
            if (_obj_action_can_talk_to(object)) {
                return (gCombatState & COMBAT_STATE_RUNNING) != 0
                    ? GAME_MOUSE_ACTION_MENU_ITEM_LOOK
                    : GAME_MOUSE_ACTION_MENU_ITEM_TALK;
            }
            Proto *proto;
            // A prototype that cannot be found counts as lootable, the same choice
            // gameMouseCritterLootable makes.
            if (protoGetProto(object->pid, &proto) != -1
                && (proto->critter.data.flags & CRITTER_FLAG_NO_LOOT) != 0) {
                return GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
            }
            return GAME_MOUSE_ACTION_MENU_ITEM_USE;
        }
        case OBJ_TYPE_SCENERY:
            return _obj_action_can_use(object) ? GAME_MOUSE_ACTION_MENU_ITEM_USE
                                               : GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
        case OBJ_TYPE_WALL:
            return GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
        default:
            return -1;
    }
}

static void gameMouseShowCommandInformation(int x, int y)
{
    Object *object = gameMouseGetObjectUnderCursor(-1, true, gElevation);
    if (object == nullptr) {
        return;
    }
    int action = gameMousePrimaryActionFor(object);
    // The pick frame is composed before the hex cursor takes it; if composing fails, the cursor
    // keeps its plain picture. The lowest 100 rows of the screen are kept free of it.
    if (action != -1
        && gameMouseRenderPrimaryAction(x, y, action, screenGetWidth(), screenGetHeight() - 100)
            == 0) {
        Rect rect;
        if (objectSetFid(gGameMouseHexCursor, interfaceFid(ART_PICK_FRAME), &rect) == 0) {
            gameMouseRefreshArea(&rect);
        }
    }
    // The description is given just when the object differs from the last one described, so
    // nudging the mouse over the same object does not fill the message log.
    if (object != gGameMousePointedObject) {
        gGameMousePointedObject = object;
        _obj_look_at(gDude, object);
    }
}

// The text colour of the chance to hit, as a 15-bit colour.
static int gameMouseHitChanceColor(Object *target, bool attackable)
{
    // Three groups, each with one colour for a possible attack and one for an impossible one:
    // targets that are not critters, critters of team 0, and all other critters, which get white
    // or red.
    if (gameMouseArtType(target->fid) != OBJ_TYPE_CRITTER) {
        return attackable ? 0x4631 : 0x7DEF;
    }
    if (target->data.critter.team == 0) {
        return attackable ? 0x7EEF : 0x46F1;
    }
    return attackable ? 0x7FFF : 0x7C00;
}

static void gameMouseShowAttackInformation()
{
    Object *target = gameMouseGetObjectUnderCursor(OBJ_TYPE_CRITTER, false, gElevation);
    if (target == nullptr) {
        // With no critter there, whatever lies under the mouse counts only if it is a door; this
        // is the same choice gameMouseClickAttack makes, so the chance shown belongs to the target
        // a click would attack.
        target = gameMouseGetObjectUnderCursor(-1, false, gElevation);
        if (!objectIsDoor(target)) {
            target = nullptr;
        }
    }
    Rect rect;
    if (target == nullptr) {
        // Takes the hit frame off when a target was shown before and none is there now.
        if (gameMouseUpdateHexCursorFid(&rect) == 0) {
            gameMouseRefreshArea(&rect);
        }
        return;
    }

    // The full description is tried first, and the short look stands in when it returns -1.
    if (settings.preferences.combat_looks && _obj_examine(gDude, target) == -1) {
        _obj_look_at(gDude, target);
    }

    int chance = 0;
    char text[16];
    // The chance is printed only when the attack is possible; otherwise an X takes its place.
    bool attackable = _combat_to_hit(target, &chance);
    if (attackable) {
        snprintf(text, sizeof(text), "%d%%", chance);
    } else {
        strcpy(text, " X ");
    }
    int color = _colorTable[gameMouseHitChanceColor(target, attackable)];

    GameMouseSurface *surface = &gGameMouseSurfaces[SURFACE_HIT];
    // The whole frame is rebuilt each time: cleared, the attack cursor copied to the left, the
    // text to its right. gameMouseAlignHitFrame has given the frame the cursor's hot spot, so the
    // cursor part does not shift.
    memset(surface->pixels, 0, (size_t)surface->width * surface->height);
    CacheEntry *handle;
    int width = 0;
    int height = 0;
    unsigned char *attack = artLockFrameDataReturningSize(
        interfaceFid(gGameMouseModeFrmIds[GAME_MOUSE_MODE_CROSSHAIR]), &handle, &width, &height);
    if (attack != nullptr) {
        gameMouseBlit(attack, width, height, width, surface, 0, 0, false);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(GAME_MOUSE_FONT);
    // One clear column separates the text from the cursor and leaves room for its outline: a
    // cursor 20 wide puts the text at column 21. Without the art the text starts at column 1.
    int textX = std::max(0, width) + 1;
    gameMouseDrawText(surface, textX, 1, text, color);
    // Outlines just the part right of the cursor; taking in the whole frame would draw a border
    // around the cursor too.
    if (textX < surface->width) {
        bufferOutline(surface->pixels + textX, surface->width - textX, surface->height,
            surface->width, _colorTable[0]);
    }
    if (oldFont != -1) {
        fontSetCurrent(oldFont);
    }
    if (objectSetFid(gGameMouseHexCursor, interfaceFid(ART_HIT_FRAME), &rect) == 0) {
        gameMouseRefreshArea(&rect);
    }
    gGameMousePointedObject = target;
}

void gameMouseRefresh()
{
    if (!gGameMouseInitialized) {
        return;
    }
    int x;
    int y;
    mouseGetPosition(&x, &y);
    bool restored;

    // While a wait cursor is up the poll merely animates and scrolls: no objects, no information.
    if (gameMouseCursorIsAnimated(gGameMouseCursor)) {
        _mouse_info();
        mouseGetPosition(&x, &y);
        if (!_gmouse_scrolling_enabled) {
            // Selecting the same wait cursor again moves it to its next frame once its delay has
            // passed.
            gameMouseSetCursor(gGameMouseCursor);
        } else if (!gameMouseTryScrolling(x, y, &restored) && !restored) {
            gameMouseSetCursor(gGameMouseCursor);
        }
        return;
    }

    if (!_gmouse_enabled) {
        if (_gmouse_scrolling_enabled) {
            gameMouseTryScrolling(x, y, &restored);
        }
        return;
    }

    if (gameMouseTryScrolling(x, y, &restored)) {
        return;
    }

    // Over any other window the mouse is an ordinary pointer. The change is made when the map's
    // cursor 0 is still selected, so a cursor that a screen chose itself is left alone.
    if (windowGetAtPoint(x, y) != gIsoWindow) {
        if (gGameMouseCursor == GAME_MOUSE_CURSOR_NONE) {
            gameMouseObjectsHide();
            gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
            // Leaving the map outside combat gives up the attack mode and the modes numbered above
            // it, so a skill or item waiting for a target is dropped.
            if (gGameMouseMode >= GAME_MOUSE_MODE_CROSSHAIR
                && (gCombatState & COMBAT_STATE_RUNNING) == 0) {
                gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
            }
        }
        return;
    }

    // Back over the map, the pointers listed here give way to the map objects. Other cursors, such
    // as a scroll arrow, stay until whoever set them changes them.
    switch (gGameMouseCursor) {
        case GAME_MOUSE_CURSOR_NONE:
        case GAME_MOUSE_CURSOR_ARROW:
        case GAME_MOUSE_CURSOR_SMALL_ARROW_UP:
        case GAME_MOUSE_CURSOR_SMALL_ARROW_DOWN:
        case GAME_MOUSE_CURSOR_CROSSHAIR:
        case GAME_MOUSE_CURSOR_USE_CROSSHAIR:
            if (gGameMouseCursor != GAME_MOUSE_CURSOR_NONE) {
                gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
            }
            if (!gameMouseObjectsIsVisible()) {
                gameMouseObjectsShow();
            }
            break;
        default:
            break;
    }

    // A new position first takes the rest information away, so that the objects are placed by
    // the mode's art and everything they covered is redrawn once.
    Rect total;
    bool any = false;
    Rect rect;
    bool moved = x != gGameMouseLastX || y != gGameMouseLastY;
    if (moved && gameMouseObjectsIsVisible()) {
        if (gGameMouseBouncingCursor->fid != interfaceFid(ART_BOUNCING_CURSOR)
            && objectSetFid(gGameMouseBouncingCursor, interfaceFid(ART_BOUNCING_CURSOR), &rect)
                == 0) {
            gameMouseUnionRect(&total, &any, &rect);
        }
        if (gameMouseUpdateHexCursorFid(&rect) == 0) {
            gameMouseUnionRect(&total, &any, &rect);
        }
    }
    // Runs for a resting mouse too, since the tile beneath it can change when the map moves.
    if (_gmouse_3d_move_to(x, y, gElevation, &rect) == 0) {
        gameMouseUnionRect(&total, &any, &rect);
    }
    if (any) {
        gameMouseRefreshArea(&total);
    }
    if (!gameMouseObjectsIsVisible()) {
        return;
    }

    // A poll that sees a move stops here, so the information appears on a later poll with the
    // mouse at the same place. The item outline goes as well, because the mouse may have left the
    // item.
    if (moved) {
        gGameMouseLastX = x;
        gGameMouseLastY = y;
        _gmouse_3d_last_move_time = _get_bk_time();
        _gmouse_3d_hover_test = false;
        _gmouse_remove_item_outline(gGameMouseHighlightedItem);
        return;
    }

    // Signed: a move time set after this poll began counts as not yet rested.
    if (_gmouse_3d_hover_test
        || (int)(_get_bk_time() - _gmouse_3d_last_move_time) < (int)GAME_MOUSE_REST_DELAY) {
        return;
    }

    // The item and skill modes have no case, so they show nothing at rest.
    switch (gGameMouseMode) {
        case GAME_MOUSE_MODE_MOVE:
            gameMouseShowMoveInformation();
            break;
        case GAME_MOUSE_MODE_ARROW:
            gameMouseShowCommandInformation(x, y);
            break;
        case GAME_MOUSE_MODE_CROSSHAIR:
            gameMouseShowAttackInformation();
            break;
        default:
            break;
    }
    // Marks this resting place as done; without it the path search or the hit chance would be
    // worked out again each time the delay ran out.
    _gmouse_3d_hover_test = true;
    _gmouse_3d_last_move_time = _get_bk_time();
}

void _gmouse_3d_refresh()
{
    // Forces the poll to see a move, so the objects return to the mode's plain art, are placed
    // anew, and the information comes back after the usual delay.
    gGameMouseLastX = -1;
    gGameMouseLastY = -1;
    _gmouse_3d_hover_test = false;
    _gmouse_3d_last_move_time = 0;
    gameMouseRefresh();
}

void gameMouseRefreshImmediately()
{
    gameMouseRefresh();
    // Shows the result at once, for callers that do not wait for the next regular frame.
    renderPresent();
}

// The arrow and the pictures of a pick or menu frame: the arrow's tip at the mouse, the
// pictures right of it, or left of a mirrored arrow near the right edge; raised near the bottom.
static int gameMouseComposeFrame(GameMouseSurface *surface, int x, int y, const int *items,
    int count, bool highlightFirst, int right, int bottom, int *hotX, int *hotY)
{
    if (!gGameMouseInitialized || surface->pixels == nullptr) {
        return -1;
    }
    // All handles start as null, so release can run after a failure at any point and unlocks just
    // what was locked.
    CacheEntry *pictureHandles[GAME_MOUSE_ACTION_MENU_MAX_ITEMS] = {};
    unsigned char *pictures[GAME_MOUSE_ACTION_MENU_MAX_ITEMS] = {};
    int widths[GAME_MOUSE_ACTION_MENU_MAX_ITEMS] = {};
    int heights[GAME_MOUSE_ACTION_MENU_MAX_ITEMS] = {};
    CacheEntry *arrowHandle = nullptr;
    int arrowWidth = 0;
    int arrowHeight = 0;
    unsigned char *arrow = nullptr;

    auto release = [&]() {
        for (CacheEntry *handle : pictureHandles) {
            if (handle != nullptr) {
                artUnlock(handle);
            }
        }
        if (arrowHandle != nullptr) {
            artUnlock(arrowHandle);
        }
    };

    int picturesWidth = 0;
    int picturesHeight = 0;
    for (int index = 0; index < count; index++) {
        int item = items[index];
        if (item < 0 || item >= GAME_MOUSE_ACTION_MENU_ITEM_COUNT) {
            release();
            return -1;
        }
        // With highlightFirst the first picture is taken from the number below, its highlighted
        // form, to match the menu opening on its first item.
        int art = gGameMouseActionMenuItemFrmIds[item] - (highlightFirst && index == 0 ? 1 : 0);
        pictures[index] = artLockFrameDataReturningSize(
            interfaceFid(art), &pictureHandles[index], &widths[index], &heights[index]);
        if (pictures[index] == nullptr || widths[index] <= 0) {
            release();
            return -1;
        }
        // The pictures stand in one column: its width is that of the widest, its height the sum of
        // all.
        picturesWidth = std::max(picturesWidth, widths[index]);
        picturesHeight += heights[index];
    }

    // The arrow's tip is its art's hot spot, which the frame takes as its own.
    int arrowHotX = 0;
    int arrowHotY = 0;
    auto lockArrow = [&](int art) {
        // Lets go of the arrow locked before, because a mirrored frame calls this a second time.
        if (arrowHandle != nullptr) {
            artUnlock(arrowHandle);
        }
        Art *image = artLock(interfaceFid(art), &arrowHandle);
        arrow = artGetFrameData(image, 0, 0);
        arrowWidth = artGetWidth(image, 0, 0);
        arrowHeight = artGetHeight(image, 0, 0);
        gameMouseArtHotSpot(image, &arrowHotX, &arrowHotY);
        return arrow != nullptr && arrowWidth > 0;
    };
    if (!lockArrow(gGameMouseModeFrmIds[GAME_MOUSE_MODE_ARROW])) {
        release();
        return -1;
    }
    // With right at 640, an arrow 20 wide and pictures 40 wide, a mouse at 580 just fits (640 is
    // not more than 640), while one at 600 gives 660 and flips the frame.
    bool flip = x + arrowWidth + picturesWidth > right;
    if (flip && !lockArrow(ART_MIRRORED_ARROW)) {
        release();
        return -1;
    }

    memset(surface->pixels, 0, (size_t)surface->width * surface->height);
    // Flipped, the pictures start at column 0 and the arrow stands after them, so its tip, and
    // with it the hot spot, moves right by the pictures' width.
    int pictureX = flip ? 0 : arrowWidth;
    int arrowX = flip ? picturesWidth : 0;
    gameMouseBlit(arrow, arrowWidth, arrowHeight, arrowWidth, surface, arrowX, 0, false);
    int pictureY = 0;
    for (int index = 0; index < count; index++) {
        gameMouseBlit(pictures[index], widths[index], heights[index], widths[index], surface,
            pictureX, pictureY, false);
        pictureY += heights[index];
    }

    *hotX = arrowX + arrowHotX;
    *hotY = arrowHotY;
    // Lowering the hot spot raises the frame. With y = 370, pictures 40 high, bottom = 380 and an
    // arrow tip in row 0, hotY becomes 31: the frame's top lies at 339 and its last picture row at
    // 378.
    if (y + picturesHeight - 1 >= bottom) {
        *hotY += y + picturesHeight - bottom + 1;
    }
    // Written into the art, so the hex cursor stands right at its next placement by
    // _gmouse_3d_move_to.
    gameMouseSetSurfaceHotSpot(surface, *hotX, *hotY);

    // Kept for gameMouseDrawMenuItem, which repaints single items later. It spaces them by the
    // height of the first picture, so the pictures of one menu need to be equally high. A pick
    // frame overwrites these values too.
    gGameMouseActionMenuItemX = pictureX;
    gGameMouseActionMenuItemY = 0;
    gGameMouseActionMenuItemHeight = count > 0 ? heights[0] : 0;
    release();
    return 0;
}

int gameMouseRenderPrimaryAction(int x, int y, int item, int right, int bottom)
{
    // A pick frame is a menu frame with one normal picture, so the item is passed as a list of
    // one.
    return gameMouseComposeFrame(&gGameMouseSurfaces[SURFACE_PICK], x, y, &item, 1, false, right,
        bottom, &gGameMousePickFrameHotX, &gGameMousePickFrameHotY);
}

void _gmouse_3d_pick_frame_hot(int *x, int *y)
{
    *x = gGameMousePickFrameHotX;
    *y = gGameMousePickFrameHotY;
}

int gameMouseRenderActionMenuItems(int x, int y, const int *items, int count, int right, int bottom)
{
    // The limit protects the fixed arrays here and in gameMouseComposeFrame, both of which hold
    // GAME_MOUSE_ACTION_MENU_MAX_ITEMS entries.
    if (items == nullptr || count <= 0 || count > GAME_MOUSE_ACTION_MENU_MAX_ITEMS) {
        return -1;
    }
    if (gameMouseComposeFrame(&gGameMouseSurfaces[SURFACE_MENU], x, y, items, count, true, right,
            bottom, &gGameMouseMenuFrameHotX, &gGameMouseMenuFrameHotY)
        != 0) {
        return -1;
    }
    // Done after composing has succeeded, so a failed call leaves the former menu's list as it
    // was.
    memcpy(gGameMouseActionMenuItems, items, sizeof(*items) * (size_t)count);
    gGameMouseActionMenuItemsLength = count;
    gGameMouseActionMenuHighlightedItemIndex = 0;

    Sound *sound = soundEffectLoad("iaccuxx1", nullptr);
    // The sound is an extra: the menu opens without it when it cannot be loaded.
    if (sound != nullptr) {
        soundEffectPlay(sound);
    }
    return 0;
}

void _gmouse_3d_menu_frame_hot(int *x, int *y)
{
    *x = gGameMouseMenuFrameHotX;
    *y = gGameMouseMenuFrameHotY;
}

// Draws a menu item's normal or highlighted picture in its place; false when its art is missing.
static bool gameMouseDrawMenuItem(int index, bool highlighted)
{
    GameMouseSurface *surface = &gGameMouseSurfaces[SURFACE_MENU];
    int art =
        gGameMouseActionMenuItemFrmIds[gGameMouseActionMenuItems[index]] - (highlighted ? 1 : 0);
    CacheEntry *handle;
    int width;
    int height;
    unsigned char *picture =
        artLockFrameDataReturningSize(interfaceFid(art), &handle, &width, &height);
    if (picture == nullptr) {
        if (handle != nullptr) {
            artUnlock(handle);
        }
        return false;
    }
    // Each item lies a whole number of picture heights below the first: with a height of 40, index
    // 2 starts at row 80.
    gameMouseBlit(picture, width, height, width, surface, gGameMouseActionMenuItemX,
        gGameMouseActionMenuItemY + index * gGameMouseActionMenuItemHeight, false);
    artUnlock(handle);
    return true;
}

// Changes just the pixels of the menu frame; the caller has to redraw the hex cursor's area, as
// gameMouseActionMenu does.
int gameMouseHighlightActionMenuItemAtIndex(int index)
{
    if (index < 0 || index >= gGameMouseActionMenuItemsLength) {
        return -1;
    }
    // The old item is drawn normally before the new one is highlighted, so asking for the current
    // item again still ends with it highlighted.
    if (!gameMouseDrawMenuItem(gGameMouseActionMenuHighlightedItemIndex, false)
        || !gameMouseDrawMenuItem(index, true)) {
        return -1;
    }
    gGameMouseActionMenuHighlightedItemIndex = index;
    return 0;
}

// The edge bits (1 left, 2 right, 4 top, 8 bottom) and their view step, scroll cursor and
// blocked cursor.
struct GameMouseScrollDirection {
    int edges;
    int dx;
    int dy;
    int cursor;
    int blockedCursor;
};

// Corners are sums of two edges, such as 5 for left and top. A sum without an entry, like 3 or 12
// for opposite edges, does not scroll.
static const GameMouseScrollDirection gGameMouseScrollDirections[] = {
    { 1, -1, 0, GAME_MOUSE_CURSOR_SCROLL_W, GAME_MOUSE_CURSOR_SCROLL_W_INVALID },
    { 2, 1, 0, GAME_MOUSE_CURSOR_SCROLL_E, GAME_MOUSE_CURSOR_SCROLL_E_INVALID },
    { 4, 0, -1, GAME_MOUSE_CURSOR_SCROLL_N, GAME_MOUSE_CURSOR_SCROLL_N_INVALID },
    { 5, -1, -1, GAME_MOUSE_CURSOR_SCROLL_NW, GAME_MOUSE_CURSOR_SCROLL_NW_INVALID },
    { 6, 1, -1, GAME_MOUSE_CURSOR_SCROLL_NE, GAME_MOUSE_CURSOR_SCROLL_NE_INVALID },
    { 8, 0, 1, GAME_MOUSE_CURSOR_SCROLL_S, GAME_MOUSE_CURSOR_SCROLL_S_INVALID },
    { 9, -1, 1, GAME_MOUSE_CURSOR_SCROLL_SW, GAME_MOUSE_CURSOR_SCROLL_SW_INVALID },
    { 10, 1, 1, GAME_MOUSE_CURSOR_SCROLL_SE, GAME_MOUSE_CURSOR_SCROLL_SE_INVALID },
};

static int gameMouseEdges(int x, int y)
{
    int edges = 0;
    // The comparisons include the screen's outermost column and row, where the mouse comes to rest
    // when pushed against an edge.
    if (x <= _scr_size.left) {
        edges |= 1;
    }
    if (x >= _scr_size.right) {
        edges |= 2;
    }
    if (y <= _scr_size.top) {
        edges |= 4;
    }
    if (y >= _scr_size.bottom) {
        edges |= 8;
    }
    return edges;
}

// Returns 0 whenever the mouse is at an edge listed in the table, even if the map could not move,
// and -1 otherwise or with scrolling off. The third argument is not used.
int gameMouseHandleScrolling(int x, int y, int)
{
    if (!_gmouse_scrolling_enabled) {
        return -1;
    }
    int edges = gameMouseEdges(x, y);
    for (const GameMouseScrollDirection &direction : gGameMouseScrollDirections) {
        if (direction.edges != edges) {
            continue;
        }
        // -2 (scrolled too recently) leaves the cursor as it is.
        int rc = mapScroll(direction.dx, direction.dy);
        if (rc == 0) {
            gameMouseSetCursor(direction.cursor);
        } else if (rc == -1) {
            gameMouseSetCursor(direction.blockedCursor);
        }
        return 0;
    }
    return -1;
}

bool _gmouse_is_scrolling()
{
    if (!_gmouse_scrolling_enabled) {
        return false;
    }
    int x;
    int y;
    mouseGetPosition(&x, &y);
    // The edge alone is not enough: the cursor must also be one of the scroll cursors, blocked
    // ones included, which shows that a scroll was really tried there.
    return gameMouseEdges(x, y) != 0 && gGameMouseCursor >= GAME_MOUSE_CURSOR_SCROLL_NW
        && gGameMouseCursor <= GAME_MOUSE_CURSOR_SCROLL_W_INVALID;
}

// Skills without a name in the skill component.
static constexpr int SKILL_LOCKPICK_ID = 9;
static constexpr int SKILL_TRAPS_ID = 11;
static constexpr int SKILL_SCIENCE_ID = 12;

// Indexed by the mode less GAME_MOUSE_MODE_USE_FIRST_AID, in the same order as
// gGameMouseModeSkillSettings.
static const int gGameMouseModeSkills[GAME_MOUSE_MODE_COUNT - GAME_MOUSE_MODE_USE_FIRST_AID] = {
    SKILL_FIRST_AID, SKILL_DOCTOR, SKILL_LOCKPICK_ID, SKILL_STEAL, SKILL_TRAPS_ID, SKILL_SCIENCE_ID,
    SKILL_REPAIR
};

// The skill picker's choices 2 to 8; choice 1 (sneak) is no use on an object.
static const int gGameMousePickerSkills[] = { SKILL_LOCKPICK_ID, SKILL_STEAL, SKILL_TRAPS_ID,
    SKILL_FIRST_AID, SKILL_DOCTOR, SKILL_SCIENCE_ID, SKILL_REPAIR };

static bool gameMouseInCombat()
{
    return (gCombatState & COMBAT_STATE_RUNNING) != 0;
}

static void gameMouseExamine(Object *object)
{
    if (_obj_examine(gDude, object) == -1) {
        _obj_look_at(gDude, object);
    }
}

static void gameMouseRotate(Object *object)
{
    Rect rect;
    if (objectRotateClockwise(object, &rect) == 0) {
        // Redraws on the object's own elevation, not on the one in view.
        tileWindowRefreshRect(&rect, object->elevation);
    }
}

static bool gameMouseCritterLootable(Object *critter)
{
    Proto *proto;
    // A critter without a prototype counts as lootable, so the menu still offers something to do
    // with it.
    return protoGetProto(critter->pid, &proto) == -1
        || (proto->critter.data.flags & CRITTER_FLAG_NO_LOOT) == 0;
}

// The click's band: the bar window's rows, across the screen unless the bar overlays the map.
static bool gameMouseInBarBand()
{
    Rect bar;
    if (gInterfaceBarWindow == -1 || windowGetRect(gInterfaceBarWindow, &bar) != 0) {
        return false;
    }
    // In this state the band is as wide as the screen, so clicks beside the bar are kept from the
    // map as well; in the other, the map stays clickable on both sides of the bar.
    if (!gInterfaceBarMode) {
        bar.left = _scr_size.left;
        bar.right = _scr_size.right;
    }
    return _mouse_click_in(bar.left, bar.top, bar.right, bar.bottom);
}

static void gameMouseClickMove()
{
    // In combat the walk is held to what the player can pay: 2 free and 7 action points allow 9.
    // Outside combat -1 is passed instead.
    int limit = -1;
    if (gameMouseInCombat()) {
        limit = _combat_free_move + gDude->data.critter.ap;
    }
    bool shift = gPressedPhysicalKeys[KEY_PHYSICAL_LEFT_SHIFT] != 0
        || gPressedPhysicalKeys[KEY_PHYSICAL_RIGHT_SHIFT] != 0;
    // Shift reverses the preference: with running on it walks, with running off it runs.
    if (settings.preferences.running != shift) {
        _dude_run(limit);
    } else {
        _dude_move(limit);
    }
}

// Carries out directly what gameMousePrimaryActionFor shows while the mouse rests, so a change to
// one of them belongs in the other as well.
static void gameMouseClickCommand()
{
    Object *object = gameMouseGetObjectUnderCursor(-1, true, gElevation);
    if (object == nullptr) {
        return;
    }
    switch (gameMouseArtType(object->fid)) {
        case OBJ_TYPE_ITEM:
            actionPickUp(gDude, object);
            break;
        case OBJ_TYPE_CRITTER:
            if (object == gDude) {
                // The player turns only while bits 16 to 23 of his art identifier are 0; otherwise
                // the click is ignored.
                if (((gDude->fid >> 16) & 0xFF) == 0) {
                    gameMouseRotate(gDude);
                }
            } else if (_obj_action_can_talk_to(object)) {
                if (gameMouseInCombat()) {
                    gameMouseExamine(object);
                } else {
                    actionTalk(gDude, object);
                }
            } else {
                _action_loot_container(gDude, object);
            }
            break;
        case OBJ_TYPE_SCENERY:
            if (_obj_action_can_use(object)) {
                _action_use_an_object(gDude, object);
            } else {
                gameMouseExamine(object);
            }
            break;
        case OBJ_TYPE_WALL:
            gameMouseExamine(object);
            break;
    }
}

static void gameMouseClickAttack(int x, int y)
{
    Object *target = gameMouseGetObjectUnderCursor(OBJ_TYPE_CRITTER, false, gElevation);
    if (target == nullptr) {
        Object *object = gameMouseGetObjectUnderCursor(-1, false, gElevation);
        if (object != nullptr && objectIsDoor(object)) {
            target = object;
        }
    }
    if (target == nullptr) {
        return;
    }
    _combat_attack_this(target);
    // These lines make the next poll at this place see neither a move nor anything left to show,
    // so the hit chance is not drawn again until the mouse moves.
    _gmouse_3d_hover_test = true;
    gGameMouseLastX = x;
    gGameMouseLastY = y;
    _gmouse_3d_last_move_time = getTicks() - GAME_MOUSE_REST_DELAY;
}

static void gameMouseClickUseItem()
{
    Object *target = gameMouseGetObjectUnderCursor(-1, true, gElevation);
    Object *item = nullptr;
    if (target != nullptr && interfaceGetActiveItem(&item) != -1 && item != nullptr) {
        if (gameMouseInCombat()) {
            // The hit mode passed for the cost depends on the hand in use: 2 for hand 1, otherwise
            // 0.
            int hitMode = interfaceGetCurrentHand() == 1 ? 2 : 0;
            int cost = itemGetActionPointCost(gDude, hitMode, false);
            // Action points are charged after the use has been accepted, so a refused one costs
            // nothing. With 6 points and a cost of 2 the player keeps 4.
            if (gDude->data.critter.ap >= cost
                && _action_use_an_item_on_object(gDude, target, item) != -1) {
                gDude->data.critter.ap = std::max(0, gDude->data.critter.ap - cost);
                interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
            }
        } else {
            _action_use_an_item_on_object(gDude, target, item);
        }
    }
    // The mode ends after one click, even when there was no target or the points did not reach.
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
}

static void gameMouseClickSkill(int mode)
{
    Object *target = gameMouseGetObjectUnderCursor(-1, true, gElevation);
    // A skill that returns -1 leaves the mode on, so another target can be tried. A click on
    // nothing skips the call and ends the mode.
    if (target != nullptr
        && actionUseSkill(gDude, target, gGameMouseModeSkills[mode - GAME_MOUSE_MODE_USE_FIRST_AID])
            == -1) {
        return;
    }
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
}

// Fills items in menu order and returns their number, or 0 for types without a menu. There is no
// check of the array's size: the longest list has six entries, for a critter that can be talked to
// or looted and also pushed, so the caller's array must hold at least those.
int gameMouseActionMenuItemsFor(Object *object, int *items)
{
    int count = 0;
    switch (gameMouseArtType(object->fid)) {
        case OBJ_TYPE_ITEM:
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE;
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
            if (itemGetType(object) == ITEM_TYPE_CONTAINER) {
                items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY;
                items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL;
            }
            break;
        case OBJ_TYPE_CRITTER:
            if (object == gDude) {
                items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_ROTATE;
            } else {
                if (_obj_action_can_talk_to(object)) {
                    // In combat a talkable critter gets neither talk nor loot; looking and the
                    // later entries remain.
                    if (!gameMouseInCombat()) {
                        items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_TALK;
                    }
                } else if (gameMouseCritterLootable(object)) {
                    items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE;
                }
                if (actionCheckPush(gDude, object)) {
                    items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_PUSH;
                }
            }
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY;
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL;
            break;
        case OBJ_TYPE_SCENERY:
            if (_obj_action_can_use(object)) {
                items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE;
            }
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY;
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL;
            break;
        case OBJ_TYPE_WALL:
            items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
            if (_obj_action_can_use(object)) {
                items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY;
            }
            break;
        default:
            return 0;
    }
    // Cancel closes each list, so letting go at the bottom of the menu does nothing.
    items[count++] = GAME_MOUSE_ACTION_MENU_ITEM_CANCEL;
    return count;
}

// Cancel has no case here and so does nothing.
static void gameMouseCarryOut(int item, Object *object)
{
    switch (item) {
        case GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY:
            inventoryOpenUseItemOn(object);
            break;
        case GAME_MOUSE_ACTION_MENU_ITEM_LOOK:
            gameMouseExamine(object);
            break;
        case GAME_MOUSE_ACTION_MENU_ITEM_ROTATE:
            gameMouseRotate(object);
            break;
        case GAME_MOUSE_ACTION_MENU_ITEM_TALK:
            actionTalk(gDude, object);
            break;
        case GAME_MOUSE_ACTION_MENU_ITEM_USE:
            // One menu item means three actions by type: critters are looted, scenery is used, and
            // anything else is picked up.
            switch (gameMouseArtType(object->fid)) {
                case OBJ_TYPE_CRITTER:
                    _action_loot_container(gDude, object);
                    break;
                case OBJ_TYPE_SCENERY:
                    _action_use_an_object(gDude, object);
                    break;
                default:
                    actionPickUp(gDude, object);
                    break;
            }
            break;
        case GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL: {
            int choice = mervaneOpen();
            if (choice == 1) {
                _action_skill_use(SKILL_SNEAK);
            } else if (choice >= 2 && choice <= 8) {
                actionUseSkill(gDude, object, gGameMousePickerSkills[choice - 2]);
            }
            break;
        }
        case GAME_MOUSE_ACTION_MENU_ITEM_PUSH:
            actionPush(gDude, object);
            break;
    }
}

static void gameMouseSetHexCursorFid(int fid)
{
    Rect rect;
    if (objectSetFid(gGameMouseHexCursor, fid, &rect) == 0) {
        gameMouseRefreshArea(&rect);
    }
}

// Held open while the left button is down; the highlighted item is carried out on release.
static void gameMouseActionMenu(int x, int y)
{
    // The object is chosen once, before the menu opens, and the item is carried out on it whatever
    // the mouse passes over meanwhile.
    Object *object = gameMouseGetObjectUnderCursor(-1, true, gElevation);
    if (object == nullptr) {
        return;
    }
    int items[GAME_MOUSE_ACTION_MENU_MAX_ITEMS];
    int count = gameMouseActionMenuItemsFor(object, items);
    if (count == 0
        || gameMouseRenderActionMenuItems(
               x, y, items, count, screenGetWidth(), screenGetHeight() - 100)
            != 0) {
        return;
    }
    gameMouseSetHexCursorFid(interfaceFid(ART_MENU_FRAME));
    Rect rect;
    // The frame has its own hot spot, so the hex cursor is placed again after it has taken the new
    // art.
    if (_gmouse_3d_move_to(x, y, gElevation, &rect) == 0) {
        gameMouseRefreshArea(&rect);
    }
    // The map is halted while the menu is open; the result tells whether it was running, so that a
    // map already halted stays so.
    bool isoWasOn = isoDisable();

    int highlighted = 0;
    int lastY = y;
    while ((mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_UP) == 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        if (_game_user_wants_to_quit != 0) {
            // On a request to quit the chosen item turns into cancel, so nothing is carried out
            // once the button is released. This repeats in each round and so also catches an item
            // highlighted afterwards.
            items[highlighted] = GAME_MOUSE_ACTION_MENU_ITEM_CANCEL;
        }
        int mouseX;
        int mouseY;
        mouseGetPosition(&mouseX, &mouseY);
        // One step for each movement of more than 10 pixels, however large: from 200 to 211 moves
        // one item, and so does a jump to 250.
        if (std::abs(mouseY - lastY) > 10) {
            int next = highlighted + (mouseY > lastY ? 1 : -1);
            if (next >= 0 && next < count) {
                gameMouseHighlightActionMenuItemAtIndex(next);
                highlighted = next;
                objectGetRect(gGameMouseHexCursor, &rect);
                gameMouseRefreshArea(&rect);
            }
            // Follows the mouse even at the ends of the list, so that moving back responds from
            // where the mouse is and need not cover the overshoot first.
            lastY = mouseY;
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    if (isoWasOn) {
        isoEnable();
    }
    _gmouse_3d_hover_test = false;
    gGameMouseLastX = x;
    gGameMouseLastY = y;
    _gmouse_3d_last_move_time = getTicks();
    _mouse_set_position(x, lastY);
    // The plain art returns before the item is carried out, since that can open another screen or
    // start an action with the menu frame still up.
    gameMouseSetHexCursorFid(interfaceFid(gGameMouseModeFrmIds[gGameMouseMode]));
    gameMouseCarryOut(items[highlighted], object);
}

void _gmouse_handle_event(int x, int y, int flags)
{
    // Clicks are ignored before start-up, under a wait cursor, while the mouse is disabled,
    // without a player, and in the interface bar's band.
    if (!gGameMouseInitialized || gameMouseCursorIsAnimated(gGameMouseCursor) || !_gmouse_enabled
        || gDude == nullptr || gameMouseInBarBand()) {
        return;
    }
    if ((flags & MOUSE_EVENT_RIGHT_BUTTON_DOWN) != 0) {
        // Only the first press changes the mode; the repeats of a held button would otherwise run
        // through the modes. Any right button event ends here, whatever the left button does.
        if ((flags & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) == 0 && gameMouseObjectsIsVisible()) {
            gameMouseCycleMode();
        }
        return;
    }
    // Clicks act when the button is released, which leaves holding it down free for the action
    // menu.
    if ((flags & MOUSE_EVENT_LEFT_BUTTON_UP) != 0) {
        switch (gGameMouseMode) {
            case GAME_MOUSE_MODE_MOVE:
                gameMouseClickMove();
                break;
            case GAME_MOUSE_MODE_ARROW:
                gameMouseClickCommand();
                break;
            case GAME_MOUSE_MODE_CROSSHAIR:
                gameMouseClickAttack(x, y);
                break;
            case GAME_MOUSE_MODE_USE_CROSSHAIR:
                gameMouseClickUseItem();
                break;
            // Each mode without a case of its own is taken for a skill mode and used as an index
            // into the skill table, so a new mode of another kind needs its own case above.
            default:
                gameMouseClickSkill(gGameMouseMode);
                break;
        }
        return;
    }
    const int held = MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_LEFT_BUTTON_REPEAT;
    // Both bits must be set, so the press itself does not open the menu; it takes a repeat, that
    // is, a button that is being held.
    if ((flags & held) == held && gGameMouseMode == GAME_MOUSE_MODE_ARROW) {
        gameMouseActionMenu(x, y);
    }
}
