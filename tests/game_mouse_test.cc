// The in-game mouse over HAVEN.MAP of the generated content: the rest information on the test
// clock, the modes, the objects under the mouse, the animated cursors and the pick and menu
// frames.
#include "game_mouse.h"

#include <algorithm>
#include <functional>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "config.h"
#include "critter.h"
#include "draw_kit.h"
#include "font_manager.h"
#include "game.h"
#include "interface.h"
#include "interface_font.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "mouse.h"
#include "mouse_world_fixture.h"
#include "object.h"
#include "proto.h"
#include "settings.h"
#include "tile.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

constexpr int kRed = 200;  // what the colour table answers for the text colours below
constexpr int kWhite = 201;
constexpr int kOutline = 202;

// Font 101 as blocks: each character a 6 x 10 cell whose first row is painted.
void blockSetCurrent(int) { }

void blockDraw(unsigned char *buffer, const char *string, int width, int, int color)
{
    int length = std::min((int)strlen(string) * 6, width);
    memset(buffer, color & 0xFF, (size_t)std::max(length, 0));
}

int blockLineHeight()
{
    return 10;
}

int blockStringWidth(const char *string)
{
    return (int)strlen(string) * 6;
}

int blockCharacterWidth(int)
{
    return 6;
}

int blockZero()
{
    return 0;
}

int blockStringZero(const char *)
{
    return 0;
}

int interfaceFid(int art)
{
    return buildFid(OBJ_TYPE_INTERFACE, art, 0, 0, 0);
}

// The pixels of a piece of interface art the mouse draws into.
struct Surface {
    CacheEntry *handle = nullptr;
    unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;

    explicit Surface(int art)
    {
        pixels = artLockFrameDataReturningSize(interfaceFid(art), &handle, &width, &height);
    }

    ~Surface()
    {
        if (handle != nullptr) {
            artUnlock(handle);
        }
    }

    int count(int color) const
    {
        return (int)std::count(pixels, pixels + (size_t)width * height, (unsigned char)color);
    }
};

struct ViewPixel {
    int x;
    int y;
    int color;
};

Rect boundsOf(const std::vector<ViewPixel> &pixels)
{
    Rect rect = { pixels[0].x, pixels[0].y, pixels[0].x, pixels[0].y };
    for (const ViewPixel &pixel : pixels) {
        rect.left = std::min(rect.left, pixel.x);
        rect.top = std::min(rect.top, pixel.y);
        rect.right = std::max(rect.right, pixel.x);
        rect.bottom = std::max(rect.bottom, pixel.y);
    }
    return rect;
}

}  // namespace

class GameMouseTest : public MouseWorldFixture {
protected:
    void SetUp() override
    {
        MouseWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fontManagerReset();
        FontManager block = { 101, 101, blockSetCurrent, blockDraw, blockLineHeight,
            blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockStringZero,
            blockZero };
        ASSERT_EQ(fontManagerAdd(&block), 0);
        for (int color : { 0x7C00, 0x7FFF, 0 }) {
            mColors.push_back(_colorTable[color]);
        }
        _colorTable[0x7C00] = kRed;
        _colorTable[0x7FFF] = kWhite;
        _colorTable[0] = kOutline;
        mCombatState = gCombatState;
        mFreeMove = _combat_free_move;
        mPreferences = settings.preferences;
        // Empty hands, as the cases below are written: a new game's start kit puts a pistol in one,
        // and the figure must stand unarmed at once, not wherever its wield animation got to.
        for (int hand : { HAND_LEFT, HAND_RIGHT }) {
            ASSERT_EQ(_invenUnwieldFunc(gDude, hand, false), 0);
        }
        for (int index = gDude->data.inventory.length - 1; index >= 0; index--) {
            InventoryEntry &entry = gDude->data.inventory.items[index];
            Object *item = entry.item;
            if (itemRemove(gDude, item, entry.quantity) == 0) {
                objectDestroy(item, nullptr);
            }
        }
        ASSERT_EQ(gameMouseInit(), 0);
        mInitialized = true;
        // The tests park the mouse in a corner; the view stays put unless a test scrolls it.
        _gmouse_disable_scrolling();
    }

    void TearDown() override
    {
        if (mInitialized) {
            gameMouseExit();
        }
        gCombatState = mCombatState;
        _combat_free_move = mFreeMove;
        settings.preferences = mPreferences;
        interfaceResetSeam();
        if (!mColors.empty()) {
            _colorTable[0x7C00] = mColors[0];
            _colorTable[0x7FFF] = mColors[1];
            _colorTable[0] = mColors[2];
        }
        MouseWorldFixture::TearDown();
    }

    // The mouse on a hex's centre; false when the hex is not under that point.
    static bool pointAtTile(int tile)
    {
        int x;
        int y;
        if (tileToScreenXY(tile, &x, &y, 0) != 0) {
            return false;
        }
        _mouse_set_position(x + 16, y + 8);
        return tileFromScreenXY(x + 16, y + 8, 0) == tile;
    }

    static void pointAtObject(Object *object)
    {
        Rect rect;
        objectGetRect(object, &rect);
        _mouse_set_position((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }

    // Shifts an object's art within its hex so that it lies behind the other's middle.
    static void moveBehind(Object *object, Object *other)
    {
        Rect rect;
        Rect target;
        objectGetRect(object, &rect);
        objectGetRect(other, &target);
        _obj_offset(object, (target.left + target.right - rect.left - rect.right) / 2,
            (target.top + target.bottom - rect.top - rect.bottom) / 2, nullptr);
    }

    // The mouse where both objects' frames overlap; false when they do not.
    static bool pointAtBoth(Object *a, Object *b)
    {
        Rect first;
        Rect second;
        objectGetRect(a, &first);
        objectGetRect(b, &second);
        Rect both = { std::max(first.left, second.left), std::max(first.top, second.top),
            std::min(first.right, second.right), std::min(first.bottom, second.bottom) };
        if (both.left > both.right || both.top > both.bottom) {
            return false;
        }
        _mouse_set_position((both.left + both.right) / 2, (both.top + both.bottom) / 2);
        return true;
    }

    static Object *findById(int id)
    {
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->id == id) {
                return object;
            }
        }
        return nullptr;
    }

    // A wall hex in reach of the eye but out of reach of the feet.
    static int unreachableTile()
    {
        // From the west, in the storehouse's south wall between two of its pieces: east of the
        // door the wall runs a row further south, in front of the hexes of this row.
        for (int column = 109; column >= 90; column--) {
            int tile = 96 * 200 + column;
            if (_obj_blocking_at(nullptr, tile - 1, 0) != nullptr
                && _obj_blocking_at(nullptr, tile, 0) != nullptr
                && _obj_blocking_at(nullptr, tile + 1, 0) != nullptr
                && _make_path(gDude, gDude->tile, tile, nullptr, 1) == 0) {
                return tile;
            }
        }
        return -1;
    }

    Object *itemAt(int pid, int tile)
    {
        Object *item;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(objectSetLocation(item, tile, 0, nullptr), 0);
        return item;
    }

    // The pixels of the map view that change when hide runs: what a player sees of what it
    // hides, in the colours shown.
    std::vector<ViewPixel> drawnPixels(const std::function<void()> &hide)
    {
        tileWindowRefresh();
        std::vector<unsigned char> before = mView;
        hide();
        tileWindowRefresh();
        std::vector<ViewPixel> pixels;
        for (int y = 0; y < kViewHeight; y++) {
            for (int x = 0; x < kViewWidth; x++) {
                size_t at = (size_t)y * kViewWidth + x;
                if (before[at] != mView[at]) {
                    pixels.push_back({ x, y, before[at] });
                }
            }
        }
        return pixels;
    }

    std::vector<unsigned char> mColors;
    int mCombatState = 0;
    int mFreeMove = 0;
    PreferencesSettings mPreferences;
    bool mInitialized = false;
};

TEST_F(GameMouseTest, RestInformationComesOnceAfterTheMouseStops)
{
    int tile = unreachableTile();
    ASSERT_NE(tile, -1);
    ASSERT_TRUE(pointAtTile(tile));
    int text = interfaceFid(1);

    advance(20);
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_NONE) << "over the map view";
    EXPECT_EQ(gGameMouseHexCursor->tile, tile);
    advance(200);
    EXPECT_NE(gGameMouseBouncingCursor->fid, text) << "too early";
    advance(60);
    EXPECT_EQ(gGameMouseBouncingCursor->fid, text);
    Surface frame(1);
    EXPECT_GT(frame.count(kRed), 0);

    // Not drawn again while the mouse rests.
    memset(frame.pixels, 0, (size_t)frame.width * frame.height);
    advance(1000);
    EXPECT_EQ(frame.count(kRed), 0);

    // A move takes it away; the next rest brings it back.
    ASSERT_TRUE(pointAtTile(tile + 1) || pointAtTile(tile - 1));
    advance(20);
    EXPECT_NE(gGameMouseBouncingCursor->fid, text);
    advance(300);
    EXPECT_EQ(gGameMouseBouncingCursor->fid, text);
}

TEST_F(GameMouseTest, MoveModeShowsTheWalksCost)
{
    int blocked = unreachableTile();
    ASSERT_NE(blocked, -1);
    int near = CONTENT_START_TILE - 2;  // two hexes west of the player
    ASSERT_EQ(_make_path(gDude, gDude->tile, near, nullptr, 1), 2);

    const struct {
        const char *name;
        int tile;
        bool combat;
        int actionPoints;
        int freeMove;
        int red;    // painted pixels in red and white
        int white;  // (the block font paints 6 per character)
    } cases[] = {
        { "no path", blocked, false, 10, 0, 6, 0 },
        { "no path in combat", blocked, true, 10, 0, 6, 0 },
        { "too expensive", near, true, 1, 0, 6, 0 },
        { "affordable", near, true, 2, 0, 0, 6 },
        { "free move pays", near, true, 0, 2, 0, 6 },
        { "outside combat", near, false, 0, 0, 0, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gCombatState = c.combat ? 0x01 : 0;
        gDude->data.critter.ap = c.actionPoints;
        _combat_free_move = c.freeMove;
        _mouse_set_position(0, 0);
        advance(20);
        ASSERT_TRUE(pointAtTile(c.tile));
        advance(300);
        Surface frame(1);
        EXPECT_EQ(frame.count(kRed), c.red);
        EXPECT_EQ(frame.count(kWhite), c.white);
        bool shown = c.red + c.white > 0;
        EXPECT_EQ(gGameMouseBouncingCursor->fid == interfaceFid(1), shown);
        if (shown) {
            EXPECT_GT(frame.count(kOutline), 0) << "outlined in black";
        }
    }
}

TEST_F(GameMouseTest, AttackModeShowsTheChanceByTeamAndAttackability)
{
    Object *guard = findById(CONTENT_ID_GUARD);
    Object *door = findById(CONTENT_ID_DOOR);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(door, nullptr);
    objectShow(gDude, nullptr);
    gCombatState = 0x01;
    gDude->data.critter.ap = 10;
    gameMouseSetMode(GAME_MOUSE_MODE_CROSSHAIR);
    ASSERT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_CROSSHAIR);

    // Punches reach the guard beside the player; the use action attacks nothing.
    ASSERT_EQ(objectSetLocation(guard, gDude->tile + 1, 0, nullptr), 0);

    const struct {
        const char *name;
        Object *target;
        int team;  // -1: not a critter
        int hitMode;
        bool attackable;
        int color;  // 15-bit
    } cases[] = {
        { "player's team, attackable", guard, 0, HIT_MODE_PUNCH, true, 0x7EEF },
        { "player's team, not", guard, 0, -1, false, 0x46F1 },
        { "other team, attackable", guard, 5, HIT_MODE_PUNCH, true, 0x7FFF },
        { "other team, not", guard, 5, -1, false, 0x7C00 },
        { "a door, not", door, -1, -1, false, 0x7DEF },
    };

    // Distinct indices for the six colours, none of the attack cursor's that the frame shows
    // beside the text, so that the drawn one names its row.
    const int colors[] = { 0x7EEF, 0x46F1, 0x7FFF, 0x7C00, 0x4631, 0x7DEF };
    Surface attack(251);
    ASSERT_NE(attack.pixels, nullptr);
    int index = 150;
    for (int color : colors) {
        while (attack.count(index) > 0) {
            index++;
        }
        _colorTable[color] = (unsigned char)index++;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.team != -1) {
            c.target->data.critter.team = c.team;
        }
        interfaceSetSeamCurrentHitMode(c.hitMode, false);
        int chance = 0;
        ASSERT_EQ(_combat_to_hit(c.target, &chance), c.attackable);
        _mouse_set_position(0, 0);
        advance(20);
        pointAtObject(c.target);
        advance(300);
        EXPECT_EQ(gGameMouseHexCursor->fid, interfaceFid(284)) << "the hit frame";
        Surface frame(284);
        // The block font paints 6 pixels a character: "NN%" or " X ", three either way.
        EXPECT_EQ(frame.count(_colorTable[c.color]), 18);
        for (int other : colors) {
            if (other != c.color) {
                EXPECT_EQ(frame.count(_colorTable[other]), 0) << std::hex << other;
            }
        }
    }
    _colorTable[0x7C00] = kRed;
    _colorTable[0x7FFF] = kWhite;
}

TEST_F(GameMouseTest, CycleAndLeavingTheMapView)
{
    gCombatState = 0;
    std::vector<int> seen;
    for (int step = 0; step < 2; step++) {
        gameMouseCycleMode();
        seen.push_back(gameMouseGetMode());
    }
    EXPECT_EQ(seen, (std::vector<int> { 1, 0 })) << "outside combat attack is skipped";

    // In combat: an empty hand may attack, a drug in it may not.
    gCombatState = 0x01;
    gameMouseCycleMode();
    gameMouseCycleMode();
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_CROSSHAIR);
    gameMouseCycleMode();
    Object *drug;
    ASSERT_EQ(objectCreateWithPid(&drug, CONTENT_PID_DRUG), 0);
    ASSERT_EQ(_obj_disconnect(drug, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, drug, 1), 0);
    drug->flags |= OBJECT_IN_LEFT_HAND;
    // A test bar whose item slot reads the player's hands; the left one active.
    interfaceSetSeamCurrentHitMode(-1, false);
    interfaceSetSeamCurrentHand(0);
    Object *active = nullptr;
    ASSERT_EQ(interfaceGetActiveItem(&active), 0);
    ASSERT_EQ(active, drug);
    gameMouseCycleMode();
    gameMouseCycleMode();
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE);

    // Leaving the map view in a skill mode.
    int isoWindow = gIsoWindow;
    for (bool combat : { false, true }) {
        SCOPED_TRACE(combat ? "in combat" : "outside combat");
        gCombatState = combat ? 0x01 : 0;
        gIsoWindow = isoWindow;
        ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 2));
        advance(20);
        gameMouseSetMode(GAME_MOUSE_MODE_USE_FIRST_AID);
        ASSERT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_USE_FIRST_AID);
        gIsoWindow = isoWindow + 17;  // another window is under the mouse now
        advance(20);
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_ARROW);
        EXPECT_FALSE(gameMouseObjectsIsVisible());
        EXPECT_EQ(
            gameMouseGetMode(), combat ? GAME_MOUSE_MODE_USE_FIRST_AID : GAME_MOUSE_MODE_MOVE);
        gIsoWindow = isoWindow;
        advance(20);
        EXPECT_TRUE(gameMouseObjectsIsVisible()) << "back over the map view";
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    }
    gIsoWindow = isoWindow;
}

TEST_F(GameMouseTest, AModeWhoseArtIsMissingIsNotEntered)
{
    gameMouseExit();
    configSetInt(&gKorvaConfig, "Misc", "FirstAid", 4000);
    configSetInt(&gKorvaConfig, "Misc", "Doctor", 0x126);  // automatic base: 294
    ASSERT_EQ(gameMouseInit(), 0);
    gameMouseSetMode(GAME_MOUSE_MODE_USE_FIRST_AID);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE);
    gameMouseSetMode(GAME_MOUSE_MODE_USE_DOCTOR);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_USE_DOCTOR);
    EXPECT_EQ(gGameMouseHexCursor->fid, interfaceFid(0x126));

    // Settings gone by the next init (the next game's) give the modes their own art back.
    configFree(&gKorvaConfig);
    ASSERT_TRUE(configInit(&gKorvaConfig));
    gameMouseExit();
    ASSERT_EQ(gameMouseInit(), 0);
    gameMouseSetMode(GAME_MOUSE_MODE_USE_FIRST_AID);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_USE_FIRST_AID);
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
}

TEST_F(GameMouseTest, ObjectsUnderTheMouse)
{
    Object *guard = findById(CONTENT_ID_GUARD);
    ASSERT_NE(guard, nullptr);
    Object *ammo = itemAt(CONTENT_PID_AMMO, guard->tile);
    ASSERT_EQ(_obj_toggle_flat(ammo, nullptr), 0);  // drawn below the guard
    moveBehind(ammo, guard);
    ASSERT_TRUE(pointAtBoth(guard, ammo));

    const struct {
        const char *name;
        int results;
        Object *expected;
    } cases[] = {
        { "alive", 0, guard },
        { "dead", 0x80, ammo },
        { "unconscious", 0x01, ammo },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        guard->data.critter.results = c.results;
        EXPECT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), c.expected);
    }
    guard->data.critter.results = 0;

    // The player: topmost finds him, the other search passes over him.
    objectShow(gDude, nullptr);
    Object *under = itemAt(CONTENT_PID_AMMO, gDude->tile);
    ASSERT_EQ(_obj_toggle_flat(under, nullptr), 0);
    moveBehind(under, gDude);
    ASSERT_TRUE(pointAtBoth(gDude, under));
    EXPECT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), gDude);
    EXPECT_EQ(gameMouseGetObjectUnderCursor(-1, false, 0), under);
    EXPECT_EQ(gameMouseGetObjectUnderCursor(OBJ_TYPE_CRITTER, false, 0), nullptr);

    EXPECT_TRUE(objectIsDoor(findById(CONTENT_ID_DOOR)));
    EXPECT_FALSE(objectIsDoor(guard));
    EXPECT_FALSE(objectIsDoor(nullptr));
}

// The hourglass turns: each time it is drawn anew it shows the next of its frames, in the art's
// order and round again, at the art's rate.
TEST_F(GameMouseTest, AnimatedCursorKeepsItsArtsRate)
{
    CacheEntry *handle = nullptr;
    Art *hourglass = artLock(interfaceFid(278), &handle);
    ASSERT_NE(hourglass, nullptr);
    ASSERT_EQ(artGetFrameCount(hourglass), MOUSE_ART_WAIT_FRAMES);

    // Set far more often than the art's 8 frames a second.
    int shown = 0;
    for (int elapsed = 0; elapsed < 1000; elapsed += 5) {
        if (gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET) == 0) {
            SCOPED_TRACE(shown);
            EXPECT_EQ(
                mouseGetFrame(), artGetFrameData(hourglass, shown % MOUSE_ART_WAIT_FRAMES, 0));
            shown++;
        }
        gMouseWorldClockMs += 5;
    }
    artUnlock(handle);
    EXPECT_EQ(shown, MOUSE_ART_WAIT_FPS);
    EXPECT_FALSE(gameMouseObjectsIsVisible()) << "a wait cursor hides the cursor objects";
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_WAIT_PLANET);

    // Other cursors are set once; the arrow every time.
    EXPECT_EQ(gameMouseSetCursor(GAME_MOUSE_CURSOR_SCROLL_N), 0);
    EXPECT_EQ(gameMouseSetCursor(GAME_MOUSE_CURSOR_SCROLL_N), -1);
    EXPECT_EQ(gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW), 0);
    EXPECT_EQ(gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW), 0);
    EXPECT_EQ(gameMouseSetCursor(GAME_MOUSE_CURSOR_TYPE_COUNT), -1);
}

TEST_F(GameMouseTest, PickAndMenuFramesStayOnTheScreen)
{
    const int picture = MOUSE_ART_ACTION_SIZE;
    const int arrow = MOUSE_ART_ARROW_SIZE;
    const int tip = MOUSE_ART_ARROW_TIP;
    // The last mouse column that keeps the arrow on the left: from the next one on, arrow and
    // picture from the mouse on would pass the screen's right edge.
    const int lastUnflipped = 640 - arrow - picture;

    const struct {
        const char *name;
        int x;
        int y;
        int count;
        bool flipped;
    } cases[] = {
        { "open space", 100, 100, 1, false },
        { "the last column with the arrow on the left", lastUnflipped, 100, 1, false },
        { "one column further", lastUnflipped + 1, 100, 1, true },
        { "two columns further", lastUnflipped + 2, 100, 1, true },
        { "right edge", 620, 100, 1, true },
        { "bottom", 100, 370, 1, false },
        { "menu at the bottom right", 610, 350, 3, true },
        { "nine items", 100, 10, 9, false },
    };

    const int items[9] = { 3, 5, 6, 2, 4, 8, 9, 0, 1 };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int hotX;
        int hotY;
        if (c.count == 1) {
            ASSERT_EQ(gameMouseRenderPrimaryAction(c.x, c.y, items[0], 640, 380), 0);
            _gmouse_3d_pick_frame_hot(&hotX, &hotY);
        } else {
            ASSERT_EQ(gameMouseRenderActionMenuItems(c.x, c.y, items, c.count, 640, 380), 0);
            _gmouse_3d_menu_frame_hot(&hotX, &hotY);
        }
        // The hot spot is the arrow's tip: at the frame's left, or its right when mirrored.
        EXPECT_EQ(hotX, c.flipped ? picture + arrow - 1 - tip : tip);
        int left = c.x - hotX;
        EXPECT_GE(left, 0);
        EXPECT_LE(left + arrow + picture - 1, 639) << "the frame's last column on the screen";
        int lastRow = c.y - hotY + c.count * picture - 1;
        EXPECT_LT(lastRow, 380);
        // Raised only when its last row would reach the bottom, and then to stop a row short.
        int end = c.y + c.count * picture - 1;
        int raise = end >= 380 ? end - 380 + 2 : 0;
        EXPECT_EQ(hotY, tip + raise);
    }

    // The menu frame: the first item highlighted, then the one asked for.
    ASSERT_EQ(gameMouseRenderActionMenuItems(100, 100, items, 3, 640, 380), 0);
    Surface menu(283);
    auto itemPixels = [&](int index) {
        // A pixel of the picture's rim, which the highlight brightens.
        return menu.pixels[(size_t)(index * picture + 2) * menu.width + arrow + 20];
    };
    unsigned char first = itemPixels(0);
    unsigned char second = itemPixels(1);
    ASSERT_EQ(gameMouseHighlightActionMenuItemAtIndex(1), 0);
    EXPECT_NE(itemPixels(0), first) << "the first item back to its plain picture";
    EXPECT_NE(itemPixels(1), second) << "the second highlighted";

    // Refusals.
    EXPECT_EQ(gameMouseHighlightActionMenuItemAtIndex(3), -1);
    EXPECT_EQ(gameMouseHighlightActionMenuItemAtIndex(-1), -1);
    EXPECT_EQ(gameMouseRenderActionMenuItems(100, 100, items, 0, 640, 380), -1);
    int ten[10] = { 0 };
    EXPECT_EQ(gameMouseRenderActionMenuItems(100, 100, ten, 10, 640, 380), -1);
    EXPECT_EQ(gameMouseRenderActionMenuItems(100, 100, nullptr, 1, 640, 380), -1);
    EXPECT_EQ(gameMouseRenderPrimaryAction(100, 100, 10, 640, 380), -1);
}

TEST_F(GameMouseTest, ARoofHidesWhatLiesBelowOutsideTheSeeThroughCircle)
{
    // An item under a roof of the map's north-east corner, its middle at a point of the roof.
    ASSERT_EQ(tileSetCenter(86 * 200 + 86, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
    int roofX = 0;
    int roofY = 0;
    bool found = false;
    for (int y = 0; y < kViewHeight && !found; y += 4) {
        for (int x = 0; x < kViewWidth && !found; x += 4) {
            found = _square_roof_intersect(x, y, 0) && tileFromScreenXY(x, y, 0) != -1;
            roofX = x;
            roofY = y;
        }
    }
    ASSERT_TRUE(found);
    Object *item = itemAt(CONTENT_PID_AMMO, tileFromScreenXY(roofX, roofY, 0));
    Rect rect;
    objectGetRect(item, &rect);
    _obj_offset(
        item, roofX - (rect.left + rect.right) / 2, roofY - (rect.top + rect.bottom) / 2, nullptr);
    _mouse_set_position(roofX, roofY);
    objectShow(gDude, nullptr);
    EXPECT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), nullptr) << "the roof is in the way";
    EXPECT_EQ(gameMouseGetObjectUnderCursor(OBJ_TYPE_ITEM, true, 0), item) << "typed: no roof";

    // The player walks up to it: the see-through circle opens the roof around him.
    bool inCircle = false;
    for (int row = 1; row < 6 && !inCircle; row++) {
        for (int column = -2; column <= 2 && !inCircle; column++) {
            ASSERT_EQ(objectSetLocation(gDude, item->tile + row * 200 + column, 0, nullptr), 0);
            inCircle = _obj_intersects_with(gEgg, roofX, roofY) != 0;
        }
    }
    ASSERT_TRUE(inCircle);
    EXPECT_NE(gameMouseGetObjectUnderCursor(-1, true, 0), nullptr);
}

// What a person sees when the mouse rests: the red "X" over a hex out of reach, the look action
// over the door in command mode, and the chance to hit over the raider, each in the map view.
TEST_F(GameMouseTest, RestPicturesInTheMapView)
{
    fontManagerReset();
    ASSERT_EQ(interfaceFontsInit(), 0);
    ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
    for (size_t index = 0; index < mColors.size(); index++) {
        _colorTable[std::vector<int> { 0x7C00, 0x7FFF, 0 }[index]] = mColors[index];
    }
    objectShow(gDude, nullptr);
    Object *door = findById(CONTENT_ID_DOOR);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(raider, nullptr);

    constexpr int kCell = 128;
    std::vector<unsigned char> picture((size_t)kCell * 3 * kCell, 0);
    auto capture = [&](int slot) {
        int x;
        int y;
        mouseGetPosition(&x, &y);
        tileWindowRefresh();
        int left = std::clamp(x - kCell / 2, 0, kViewWidth - kCell);
        int top = std::clamp(y - kCell / 2, 0, kViewHeight - kCell);
        for (int row = 0; row < kCell; row++) {
            memcpy(&picture[(size_t)row * kCell * 3 + (size_t)slot * kCell],
                &mView[(size_t)(top + row) * kViewWidth + left], kCell);
        }
    };

    ASSERT_TRUE(pointAtTile(unreachableTile()));
    advance(300);
    capture(0);

    gameMouseSetMode(GAME_MOUSE_MODE_ARROW);
    pointAtObject(door);
    advance(300);
    EXPECT_EQ(gGameMouseHexCursor->fid, interfaceFid(282)) << "the pick frame";
    capture(1);

    gCombatState = 0x01;
    gameMouseSetMode(GAME_MOUSE_MODE_CROSSHAIR);
    pointAtObject(raider);
    advance(300);
    EXPECT_EQ(gGameMouseHexCursor->fid, interfaceFid(284)) << "the hit frame";
    capture(2);
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);

    expectPaletteGolden("mouse/rest_pictures", picture.data(), kCell * 3, kCell, kCell * 3);
    interfaceFontsExit();
}

// Each mode's cursor, in the game's own art, points where a click acts: the arrow's tip (mirrored
// at the screen's right edge) at the mouse, the attack and use hexes round it, and in move mode
// the outline on the hex that a click walks to.
TEST_F(GameMouseTest, EachModesCursorPointsWhereAClickActs)
{
    enum Aim {
        AIM_HEX,
        AIM_TIP_UP_LEFT,
        AIM_TIP_UP_RIGHT,
        AIM_MIDDLE,
    };

    Object *door = findById(CONTENT_ID_DOOR);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(raider, nullptr);
    Object *edge = itemAt(CONTENT_PID_AMMO, tileFromScreenXY(kViewWidth - 30, 40, 0));
    // Open ground, off the middle of its hex.
    int hexX;
    int hexY;
    ASSERT_EQ(tileToScreenXY(CONTENT_START_TILE - 2, &hexX, &hexY, 0), 0);

    const struct {
        const char *name;
        int mode;
        bool combat;
        Object *target;  // the mouse on its middle, else on the open ground
        int shown;       // the hex cursor's art
        int cursor;      // the art whose colours the drawn cursor has
        Aim aim;
    } cases[] = {
        { "move", GAME_MOUSE_MODE_MOVE, false, nullptr, 249, 249, AIM_HEX },
        { "command over nothing", GAME_MOUSE_MODE_ARROW, false, nullptr, 250, 250,
            AIM_TIP_UP_LEFT },
        { "command over the door", GAME_MOUSE_MODE_ARROW, false, door, 282, 250, AIM_TIP_UP_LEFT },
        { "command at the right edge", GAME_MOUSE_MODE_ARROW, false, edge, 282, 285,
            AIM_TIP_UP_RIGHT },
        { "attack over nothing", GAME_MOUSE_MODE_CROSSHAIR, true, nullptr, 251, 251, AIM_MIDDLE },
        { "attack over the raider", GAME_MOUSE_MODE_CROSSHAIR, true, raider, 284, 251, AIM_MIDDLE },
        { "use an item", GAME_MOUSE_MODE_USE_CROSSHAIR, false, nullptr, 293, 293, AIM_MIDDLE },
        { "use a skill", GAME_MOUSE_MODE_USE_LOCKPICK, false, nullptr, 293, 293, AIM_MIDDLE },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gCombatState = c.combat ? 0x01 : 0;
        gameMouseSetMode(c.mode);
        ASSERT_EQ(gameMouseGetMode(), c.mode);
        gameMouseObjectsShow();
        _mouse_set_position(0, 0);
        advance(20);
        if (c.target != nullptr) {
            pointAtObject(c.target);
        } else {
            _mouse_set_position(hexX + 5, hexY + 6);
        }
        advance(300);
        ASSERT_EQ(gGameMouseHexCursor->fid, interfaceFid(c.shown));
        int x;
        int y;
        mouseGetPosition(&x, &y);

        // What the cursor objects add to the view in the cursor's colours, the black edge left out.
        Surface art(c.cursor);
        ASSERT_NE(art.pixels, nullptr);
        std::vector<ViewPixel> cursor;
        for (const ViewPixel &pixel : drawnPixels([] { gameMouseObjectsHide(); })) {
            if (pixel.color != kitBlack() && art.count(pixel.color) > 0) {
                cursor.push_back(pixel);
            }
        }
        ASSERT_FALSE(cursor.empty());
        Rect drawn = boundsOf(cursor);
        switch (c.aim) {
            case AIM_HEX: {
                // The hex a click there walks to, as the pixels that lead to it.
                int tile = tileFromScreenXY(x, y, 0);
                std::vector<ViewPixel> hex;
                for (int row = y - 32; row <= y + 32; row++) {
                    for (int column = x - 48; column <= x + 48; column++) {
                        if (tileFromScreenXY(column, row, 0) == tile) {
                            hex.push_back({ column, row, 0 });
                        }
                    }
                }
                Rect cell = boundsOf(hex);
                EXPECT_EQ(drawn.left + drawn.right, cell.left + cell.right);
                EXPECT_EQ(drawn.top + drawn.bottom, cell.top + cell.bottom);
                int outside = 0;
                for (const ViewPixel &pixel : cursor) {
                    outside += tileFromScreenXY(pixel.x, pixel.y, 0) != tile ? 1 : 0;
                }
                EXPECT_EQ(outside, 0) << "pixels of the outline on other hexes";
                break;
            }
            case AIM_TIP_UP_LEFT:
            case AIM_TIP_UP_RIGHT: {
                int side = c.aim == AIM_TIP_UP_LEFT ? -1 : 1;
                const ViewPixel *tip = &cursor[0];
                for (const ViewPixel &pixel : cursor) {
                    if (side * pixel.x - pixel.y > side * tip->x - tip->y) {
                        tip = &pixel;
                    }
                }
                EXPECT_EQ(tip->x, x);
                EXPECT_EQ(tip->y, y);
                // And the arrow is the one that points that way: its tip is its outermost
                // column on that side, where the other arrow has its tail.
                EXPECT_EQ(tip->x, side < 0 ? drawn.left : drawn.right);
                break;
            }
            case AIM_MIDDLE:
                // An even size has no middle pixel: half a pixel either way.
                EXPECT_LE(std::abs(drawn.left + drawn.right - 2 * x), 1);
                EXPECT_LE(std::abs(drawn.top + drawn.bottom - 2 * y), 1);
                break;
        }
    }
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
}

// A click on a pixel picks the object drawn there and nothing where it is not drawn.
TEST_F(GameMouseTest, AClickPicksTheObjectDrawnUnderIt)
{
    gameMouseObjectsHide();
    Object *door = findById(CONTENT_ID_DOOR);
    ASSERT_NE(door, nullptr);
    Object *wall = nullptr;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->pid == CONTENT_PID_WALL
            && (wall == nullptr
                || tileDistanceBetween(object->tile, door->tile)
                    < tileDistanceBetween(wall->tile, door->tile))) {
            wall = object;
        }
    }

    const struct {
        const char *name;
        Object *object;
    } cases[] = {
        { "a critter", findById(CONTENT_ID_GUARD) },
        { "scenery", door },
        { "a wall", wall },
        { "an item", itemAt(CONTENT_PID_AMMO, CONTENT_START_TILE - 3) },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.object, nullptr);
        // Its frame in a colour of the cycling range, which no art of the view uses, so that
        // none of its pixels can pass for what lies behind it.
        CacheEntry *handle;
        Art *art = artLock(c.object->fid, &handle);
        ASSERT_NE(art, nullptr);
        unsigned char *frame = artGetFrameData(art, c.object->frame, c.object->rotation);
        ASSERT_NE(frame, nullptr);
        std::vector<unsigned char> original(frame,
            frame
                + (size_t)artGetWidth(art, c.object->frame, c.object->rotation)
                    * artGetHeight(art, c.object->frame, c.object->rotation));
        for (size_t index = 0; index < original.size(); index++) {
            frame[index] = original[index] != 0 ? 255 : 0;
        }
        std::vector<ViewPixel> drawn = drawnPixels([&] { objectHide(c.object, nullptr); });
        objectShow(c.object, nullptr);
        std::copy(original.begin(), original.end(), frame);
        artUnlock(handle);
        ASSERT_FALSE(drawn.empty());

        std::vector<bool> shown((size_t)kViewWidth * kViewHeight, false);
        for (const ViewPixel &pixel : drawn) {
            shown[(size_t)pixel.y * kViewWidth + pixel.x] = true;
        }
        Rect rect;
        objectGetRect(c.object, &rect);
        int missed = 0;  // drawn, but a click there picks something else
        int stray = 0;   // picked where it is not drawn
        for (int y = std::max(rect.top - 2, 0); y <= std::min(rect.bottom + 2, kViewHeight - 1);
             y++) {
            for (int x = std::max(rect.left - 2, 0); x <= std::min(rect.right + 2, kViewWidth - 1);
                 x++) {
                _mouse_set_position(x, y);
                bool picked = gameMouseGetObjectUnderCursor(-1, true, 0) == c.object;
                bool seen = shown[(size_t)y * kViewWidth + x];
                missed += seen && !picked ? 1 : 0;
                stray += picked && !seen ? 1 : 0;
            }
        }
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(stray, 0);
    }
}

// The bouncing cursor follows the mouse only in move mode: in the other modes it stays where
// move mode left it, and nothing may show there.
TEST_F(GameMouseTest, NothingMarksWhereMoveModeWasLeft)
{
    ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 2));
    advance(20);
    gameMouseSetMode(GAME_MOUSE_MODE_ARROW);
    ASSERT_TRUE(pointAtTile(CONTENT_START_TILE + 6 * 200));
    advance(20);
    ASSERT_TRUE(gameMouseObjectsIsVisible());

    Rect rect;
    objectGetRect(gGameMouseBouncingCursor, &rect);
    auto area = [&]() {
        tileWindowRefresh();
        std::vector<unsigned char> pixels;
        for (int y = std::max(rect.top, 0); y <= std::min(rect.bottom, kViewHeight - 1); y++) {
            for (int x = std::max(rect.left, 0); x <= std::min(rect.right, kViewWidth - 1); x++) {
                pixels.push_back(mView[(size_t)y * kViewWidth + x]);
            }
        }
        return pixels;
    };
    std::vector<unsigned char> shown = area();
    ASSERT_FALSE(shown.empty());
    gameMouseObjectsHide();
    std::vector<unsigned char> hidden = area();
    int differences = 0;
    for (size_t index = 0; index < shown.size(); index++) {
        differences += shown[index] != hidden[index] ? 1 : 0;
    }
    EXPECT_EQ(differences, 0) << "pixels of the bouncing cursor";
}

// Clicks, the action menu and edge scrolling.
class GameMouseClickTest : public GameMouseTest {
protected:
    void SetUp() override
    {
        GameMouseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        _gmouse_enable();
        mPressed[0] = gPressedPhysicalKeys[225];
        mPressed[1] = gPressedPhysicalKeys[229];
    }

    void TearDown() override
    {
        animationStop();
        gPressedPhysicalKeys[225] = mPressed[0];
        gPressedPhysicalKeys[229] = mPressed[1];
        GameMouseTest::TearDown();
    }

    // The player's newest walk or run: its animation and length, or -1.
    static const AnimationSad *dudeWalk()
    {
        for (int index = animationGetSadCount() - 1; index >= 0; index--) {
            const AnimationSad *sad = animationGetSad(index);
            if (sad->owner == gDude && sad->pathLength > 0) {
                return sad;
            }
        }
        return nullptr;
    }

    // Whether a registered sequence has the player walk to, or act on, the object.
    static bool sequenceNames(Object *object)
    {
        for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
            const AnimationSequence *sequence = animationGetSequence(slot);
            if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
                continue;
            }
            for (int step = 0; step < sequence->length; step++) {
                if (sequence->steps[step].owner == gDude
                    && sequence->steps[step].target == object) {
                    return true;
                }
            }
        }
        return false;
    }

    static void clickAt(int x, int y)
    {
        _mouse_set_position(x, y);
        advance(20);
        _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_UP);
    }

    static void clickTile(int tile)
    {
        ASSERT_TRUE(pointAtTile(tile));
        advance(20);
        int x;
        int y;
        mouseGetPosition(&x, &y);
        _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_UP);
    }

    unsigned char mPressed[2] {};
};

TEST_F(GameMouseClickTest, MoveClickWalksOrRunsByPreferenceAndShift)
{
    const struct {
        const char *name;
        bool running;
        int shiftKey;  // 0 none
        int animation;
    } cases[] = {
        { "walk", false, 0, 1 },
        { "shift runs", false, 225, 19 },
        { "running preference", true, 0, 19 },
        { "right shift walks when running", true, 229, 1 },
    };

    int tile = CONTENT_START_TILE - 4;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        animationStop();
        gMouseWorldClockMs += 10000;  // never a second click on the same hex
        settings.preferences.running = c.running;
        gPressedPhysicalKeys[225] = c.shiftKey == 225 ? 1 : 0;
        gPressedPhysicalKeys[229] = c.shiftKey == 229 ? 1 : 0;
        clickTile(tile--);
        const AnimationSad *walk = dudeWalk();
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->animation, c.animation);
    }
}

TEST_F(GameMouseClickTest, MoveClickInCombatStopsAtFreeMovePlusActionPoints)
{
    gCombatState = 0x01;
    gDude->data.critter.ap = 1;
    _combat_free_move = 2;
    clickTile(CONTENT_START_TILE - 6);
    const AnimationSad *walk = dudeWalk();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->pathLength, 3);
}

TEST_F(GameMouseClickTest, TheBarsBandKeepsClicksOffTheMap)
{
    // A narrow bar: in the default mode its rows block across the screen, in bar mode only
    // its own rectangle does.
    int savedWidth = gTestScreenWidth;
    int savedHeight = gTestScreenHeight;
    gTestScreenWidth = kViewWidth;
    gTestScreenHeight = kViewHeight;
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
    gTestScreenWidth = savedWidth;
    gTestScreenHeight = savedHeight;
    int window = windowCreate(200, 380, 240, 100, 0, 0);
    ASSERT_NE(window, -1);
    int savedWindow = gInterfaceBarWindow;
    bool savedMode = gInterfaceBarMode;
    gInterfaceBarWindow = window;

    const struct {
        const char *name;
        bool barMode;
        int x;
        bool walks;
    } cases[] = {
        { "on the bar", false, 300, false },
        { "beside the bar", false, 40, false },
        { "on the bar in bar mode", true, 300, false },
        { "beside the bar in bar mode", true, 40, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        animationStop();
        gMouseWorldClockMs += 10000;
        gInterfaceBarMode = c.barMode;
        clickAt(c.x, 400);
        EXPECT_EQ(dudeWalk() != nullptr, c.walks);
    }
    gInterfaceBarWindow = savedWindow;
    gInterfaceBarMode = savedMode;
    windowDestroy(window);
    windowManagerExit();
}

TEST_F(GameMouseClickTest, RightClickCyclesOnlyWhileTheCursorObjectsShow)
{
    ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 3));
    advance(20);
    gameMouseObjectsHide();
    _gmouse_handle_event(10, 10, MOUSE_EVENT_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE);
    gameMouseObjectsShow();
    _gmouse_handle_event(10, 10, MOUSE_EVENT_RIGHT_BUTTON_DOWN | MOUSE_EVENT_RIGHT_BUTTON_REPEAT);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE) << "a held button";
    _gmouse_handle_event(10, 10, MOUSE_EVENT_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_ARROW);
}

TEST_F(GameMouseClickTest, CommandClickActsByArtType)
{
    Object *ammo = itemAt(CONTENT_PID_AMMO, CONTENT_START_TILE - 3);
    gameMouseSetMode(GAME_MOUSE_MODE_ARROW);
    pointAtObject(ammo);
    advance(20);
    int x;
    int y;
    mouseGetPosition(&x, &y);
    ASSERT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), ammo);
    _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_UP);
    EXPECT_TRUE(sequenceNames(ammo)) << "the pick-up";
    animationStop();

    // The standing player turns.
    objectShow(gDude, nullptr);
    pointAtObject(gDude);
    advance(20);
    mouseGetPosition(&x, &y);
    ASSERT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), gDude);
    int rotation = gDude->rotation;
    _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_UP);
    EXPECT_EQ(gDude->rotation, (rotation + 1) % 6);
}

TEST_F(GameMouseClickTest, UseAndSkillModesReturnToMove)
{
    Object *guard = findById(CONTENT_ID_GUARD);
    ASSERT_NE(guard, nullptr);

    // No active item to use: back to move.
    gameMouseSetMode(GAME_MOUSE_MODE_USE_CROSSHAIR);
    pointAtObject(guard);
    advance(20);
    int x;
    int y;
    mouseGetPosition(&x, &y);
    _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_UP);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE);

    // A skill on nothing: back to move. Two hexes west of the player nothing lies.
    gameMouseSetMode(GAME_MOUSE_MODE_USE_LOCKPICK);
    ASSERT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_USE_LOCKPICK);
    ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 2));
    ASSERT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), nullptr);
    clickTile(CONTENT_START_TILE - 2);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_MOVE);
}

TEST_F(GameMouseClickTest, EdgeScrolling)
{
    const int right = kViewWidth - 1;
    const int bottom = kViewHeight - 1;

    const struct {
        const char *name;
        int x;
        int y;
        int dx;  // the view's step in hexes' screen width
        int dy;
        int cursor;
    } cases[] = {
        { "left", 0, 200, -1, 0, GAME_MOUSE_CURSOR_SCROLL_W },
        { "right", right, 200, 1, 0, GAME_MOUSE_CURSOR_SCROLL_E },
        { "top", 300, 0, 0, -1, GAME_MOUSE_CURSOR_SCROLL_N },
        { "bottom", 300, bottom, 0, 1, GAME_MOUSE_CURSOR_SCROLL_S },
        { "top left", 0, 0, -1, -1, GAME_MOUSE_CURSOR_SCROLL_NW },
        { "top right", right, 0, 1, -1, GAME_MOUSE_CURSOR_SCROLL_NE },
        { "bottom left", 0, bottom, -1, 1, GAME_MOUSE_CURSOR_SCROLL_SW },
        { "bottom right", right, bottom, 1, 1, GAME_MOUSE_CURSOR_SCROLL_SE },
    };

    _gmouse_disable_scrolling();
    EXPECT_EQ(gameMouseHandleScrolling(0, 0, 0), -1) << "edge scrolling off";
    _gmouse_enable_scrolling();
    EXPECT_EQ(gameMouseHandleScrolling(300, 200, 0), -1) << "not at an edge";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gMouseWorldClockMs += 100;
        int before = gCenterTile;
        int centerX;
        int centerY;
        tileToScreenXY(before, &centerX, &centerY, 0);
        int expected = tileFromScreenXY(centerX + 32 * c.dx + 16, centerY + 24 * c.dy + 8, 0);
        EXPECT_EQ(gameMouseHandleScrolling(c.x, c.y, 0), 0);
        EXPECT_EQ(gameMouseGetCursor(), c.cursor);
        EXPECT_EQ(gCenterTile, expected);
        _mouse_set_position(c.x, c.y);
        EXPECT_TRUE(_gmouse_is_scrolling());
        tileSetCenter(before, 0);
    }

    // Scrolled too recently: the cursor stays.
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    EXPECT_EQ(gameMouseHandleScrolling(0, 200, 0), 0);
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_ARROW);
    _mouse_set_position(0, 200);
    EXPECT_FALSE(_gmouse_is_scrolling()) << "not a scroll cursor";
    _mouse_set_position(300, 200);
    EXPECT_FALSE(_gmouse_is_scrolling());
}

TEST_F(GameMouseClickTest, TheCursorComesBackWhenTheMouseLeavesTheEdge)
{
    const struct {
        const char *name;
        bool mapMouse;
        int cursor;  // the cursor before and after the scroll
    } cases[] = {
        { "over the map", true, GAME_MOUSE_CURSOR_NONE },
        { "map mouse off", false, GAME_MOUSE_CURSOR_ARROW },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 2));
        advance(20);
        if (!c.mapMouse) {
            _gmouse_disable(1);
            gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
        }
        ASSERT_EQ(gameMouseGetCursor(), c.cursor);
        _gmouse_enable_scrolling();
        _mouse_set_position(0, 200);
        advance(100);
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_SCROLL_W);
        ASSERT_TRUE(pointAtTile(CONTENT_START_TILE - 2));
        advance(20);
        EXPECT_EQ(gameMouseGetCursor(), c.cursor);
        if (c.mapMouse) {
            EXPECT_TRUE(gameMouseObjectsIsVisible());
        }
        _gmouse_disable_scrolling();
        _gmouse_enable();
    }
}

// The mouse as the menu's loop polls it: the test's step moves it with the button held, then
// the device (no button down under the dummy driver) reports the release.
struct MenuDrag {
    static inline bool armed = false;
    static inline int dy = 0;

    static void ticker()
    {
        if (armed) {
            armed = false;
            _mouse_simulate_input(0, dy, MOUSE_BUTTON_LEFT);
        }
    }
};

TEST_F(GameMouseClickTest, ActionMenuItemsByArtType)
{
    Object *ammo = itemAt(CONTENT_PID_AMMO, CONTENT_START_TILE - 3);
    Object *chest = findById(CONTENT_ID_CHEST);
    Object *guard = findById(CONTENT_ID_GUARD);
    Object *door = findById(CONTENT_ID_DOOR);
    Object *wall = nullptr;
    Object *exitGrid = nullptr;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->pid == CONTENT_PID_WALL && wall == nullptr) {
            wall = object;
        }
        if (object->pid == CONTENT_PID_EXIT_GRID && exitGrid == nullptr) {
            exitGrid = object;
        }
    }
    ASSERT_TRUE(chest != nullptr && guard != nullptr && door != nullptr && wall != nullptr
        && exitGrid != nullptr);
    ASSERT_TRUE(_obj_action_can_talk_to(guard));
    // Push comes between talk and look when the rules allow it.
    std::vector<int> pushed;
    if (actionCheckPush(gDude, guard)) {
        pushed.push_back(GAME_MOUSE_ACTION_MENU_ITEM_PUSH);
    }
    auto guardItems = [&](bool combat) {
        std::vector<int> items;
        if (!combat) {
            items.push_back(GAME_MOUSE_ACTION_MENU_ITEM_TALK);
        }
        items.insert(items.end(), pushed.begin(), pushed.end());
        for (int item : { GAME_MOUSE_ACTION_MENU_ITEM_LOOK, GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY,
                 GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL, GAME_MOUSE_ACTION_MENU_ITEM_CANCEL }) {
            items.push_back(item);
        }
        return items;
    };

    Proto *doorProto;
    ASSERT_EQ(protoGetProto(door->pid, &doorProto), 0);
    int doorFlags = doorProto->extendedFlags;

    const struct {
        const char *name;
        Object *object;
        bool combat;
        std::vector<int> items;
        bool usable = false;  // the door's prototype marked usable
    } cases[] = {
        { "an item", ammo, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_USE, GAME_MOUSE_ACTION_MENU_ITEM_LOOK,
                GAME_MOUSE_ACTION_MENU_ITEM_CANCEL } },
        { "a container", chest, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_USE, GAME_MOUSE_ACTION_MENU_ITEM_LOOK,
                GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY, GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL,
                GAME_MOUSE_ACTION_MENU_ITEM_CANCEL } },
        { "the player", gDude, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_ROTATE, GAME_MOUSE_ACTION_MENU_ITEM_LOOK,
                GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY, GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL,
                GAME_MOUSE_ACTION_MENU_ITEM_CANCEL } },
        { "a talker", guard, false, guardItems(false) },
        { "a talker in combat", guard, true, guardItems(true) },
        { "usable scenery", door, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_USE, GAME_MOUSE_ACTION_MENU_ITEM_LOOK,
                GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY, GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL,
                GAME_MOUSE_ACTION_MENU_ITEM_CANCEL },
            true },
        { "scenery that cannot be used", door, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_LOOK, GAME_MOUSE_ACTION_MENU_ITEM_INVENTORY,
                GAME_MOUSE_ACTION_MENU_ITEM_USE_SKILL, GAME_MOUSE_ACTION_MENU_ITEM_CANCEL } },
        { "a wall", wall, false,
            { GAME_MOUSE_ACTION_MENU_ITEM_LOOK, GAME_MOUSE_ACTION_MENU_ITEM_CANCEL } },
        { "an exit grid has none", exitGrid, false, {} },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gCombatState = c.combat ? 0x01 : 0;
        doorProto->extendedFlags =
            c.usable ? doorFlags | PROTO_EXT_CAN_USE : doorFlags & ~PROTO_EXT_CAN_USE;
        int items[GAME_MOUSE_ACTION_MENU_MAX_ITEMS];
        int count = gameMouseActionMenuItemsFor(c.object, items);
        EXPECT_EQ(std::vector<int>(items, items + count), c.items);
    }
    doorProto->extendedFlags = doorFlags;
}

TEST_F(GameMouseClickTest, ActionMenuCarriesOutTheHighlightedItem)
{
    Object *ammo = itemAt(CONTENT_PID_AMMO, CONTENT_START_TILE - 3);
    gameMouseSetMode(GAME_MOUSE_MODE_ARROW);

    // An item's menu: use, look, cancel.
    const struct {
        const char *name;
        int dy;
        int quit;
        bool picksUp;
    } cases[] = {
        { "released at once: use", 0, 0, true },
        { "within 10 pixels: use", 10, 0, true },
        { "down one: look", 11, 0, false },
        { "up past the first: use", -11, 0, true },
        { "far past the last: cancel", 200, 0, false },
        { "a quit request cancels", 0, 1, false },
    };

    int savedQuit = _game_user_wants_to_quit;
    ASSERT_EQ(mouseInit(), 0);
    mouseShowCursor();
    tickersAdd(MenuDrag::ticker);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        animationStop();
        pointAtObject(ammo);
        advance(20);
        int x;
        int y;
        mouseGetPosition(&x, &y);
        ASSERT_EQ(gameMouseGetObjectUnderCursor(-1, true, 0), ammo);
        MenuDrag::dy = c.dy;
        MenuDrag::armed = true;
        _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
        _game_user_wants_to_quit = c.quit;
        _gmouse_handle_event(x, y, MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_LEFT_BUTTON_REPEAT);
        _game_user_wants_to_quit = savedQuit;
        EXPECT_EQ(sequenceNames(ammo), c.picksUp);
        EXPECT_EQ(gGameMouseHexCursor->fid, interfaceFid(250)) << "the mode's art is back";
    }
    tickersRemove(MenuDrag::ticker);
    mouseFree();
}
