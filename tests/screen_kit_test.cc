#include "screen_kit.h"

#include <algorithm>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "automap.h"
#include "character_editor.h"
#include "content_writer.h"
#include "debug_capture.h"
#include "elevator.h"
#include "game_dialog.h"
#include "inventory.h"
#include "item.h"
#include "loadsave_screen_fixture.h"
#include "message_box.h"
#include "modal_state.h"
#include "object.h"
#include "options.h"
#include "preferences.h"
#include "proto.h"
#include "skill.h"
#include "skill_picker.h"
#include "worldmap.h"

namespace {

constexpr int kDestWidth = 8;
constexpr int kDestHeight = 6;
constexpr int kGuard = 16;  // bytes before and after the destination that must stay untouched
constexpr unsigned char kBlank = 0xEE;

struct ClipCase {
    const char *name;
    int x;
    int y;
    int width;
    int height;
    Rect clip;
    bool transparent;
};

class ScreenKitClipTest : public testing::TestWithParam<ClipCase> { };

// The picture pixel by pixel: what lands inside the clip is copied, a transparent 0 is not.
TEST_P(ScreenKitClipTest, CopiesOnlyWhatLiesInsideTheClip)
{
    const ClipCase &c = GetParam();
    int pitch = c.width + 3;  // a source wider than the part copied
    std::vector<unsigned char> src((size_t)pitch * (c.height > 0 ? c.height : 1));
    for (size_t index = 0; index < src.size(); index++) {
        src[index] = (unsigned char)(index % 7 == 0 ? 0 : 1 + index % 200);
    }
    std::vector<unsigned char> dest(kGuard + kDestWidth * kDestHeight + kGuard, kBlank);
    std::vector<unsigned char> expected = dest;
    unsigned char *canvas = dest.data() + kGuard;
    for (int row = 0; row < c.height; row++) {
        for (int column = 0; column < c.width; column++) {
            int x = c.x + column;
            int y = c.y + row;
            unsigned char pixel = src[(size_t)row * pitch + column];
            if (x >= c.clip.left && x <= c.clip.right && y >= c.clip.top && y <= c.clip.bottom
                && !(c.transparent && pixel == 0)) {
                expected[kGuard + y * kDestWidth + x] = pixel;
            }
        }
    }

    screenKitBlit(
        src.data(), c.width, c.height, pitch, canvas, kDestWidth, c.clip, c.x, c.y, c.transparent);
    EXPECT_EQ(dest, expected);
}

constexpr Rect kWhole = { 0, 0, kDestWidth - 1, kDestHeight - 1 };
constexpr Rect kInner = { 2, 1, 5, 3 };

INSTANTIATE_TEST_SUITE_P(Edges, ScreenKitClipTest,
    testing::Values(ClipCase { "inside", 1, 1, 4, 3, kWhole, false },
        ClipCase { "negative_x", -2, 1, 4, 3, kWhole, false },
        ClipCase { "negative_y", 1, -2, 4, 3, kWhole, false },
        ClipCase { "negative_both", -3, -2, 5, 4, kWhole, true },
        ClipCase { "right_edge", 6, 1, 4, 3, kWhole, false },
        ClipCase { "bottom_edge", 1, 4, 4, 3, kWhole, false },
        ClipCase { "bottom_right_corner", 7, 5, 4, 3, kWhole, true },
        ClipCase { "larger_than_dest", -1, -1, 10, 8, kWhole, false },
        ClipCase { "just_past_right", 8, 0, 4, 3, kWhole, false },
        ClipCase { "just_past_bottom", 0, 6, 4, 3, kWhole, false },
        ClipCase { "wholly_left", -4, 0, 4, 3, kWhole, false },
        ClipCase { "wholly_above", 0, -3, 4, 3, kWhole, false },
        ClipCase { "zero_width", 2, 2, 0, 3, kWhole, false },
        ClipCase { "zero_height", 2, 2, 4, 0, kWhole, false },
        ClipCase { "negative_size", 2, 2, -3, -3, kWhole, false },
        ClipCase { "inner_clip", 0, 0, 8, 6, kInner, false },
        ClipCase { "inner_clip_transparent", 3, 2, 5, 4, kInner, true },
        ClipCase { "empty_clip", 0, 0, 8, 6, Rect { 4, 4, 3, 3 }, false }),
    [](const testing::TestParamInfo<ClipCase> &info) { return std::string(info.param.name); });

constexpr int kQuitRequest = -100;  // the way out where the game asks to quit

int openSaveScreen()
{
    return lsgSaveGame(1);
}

int openLoadScreen()
{
    return lsgLoadGame(1);
}

// The pickers take a list of names and the chosen one back.
int openFilePicker(bool save)
{
    char name[] = "haven.sav";
    char *names[] = { name };
    char chosen[16] = "";
    return save ? showSaveFileDialog(nullptr, names, chosen, 1, 0, 0, 0)
                : showLoadFileDialog(nullptr, names, chosen, 1, 0, 0, 0);
}

int openLoadPicker()
{
    return openFilePicker(false);
}

int openSavePicker()
{
    return openFilePicker(true);
}

int openPause()
{
    return showPause(false);
}

int openPreferences()
{
    return doPreferences(false);
}

int openAutomap()
{
    automapShow(true, false);
    return 0;
}

// A two-level elevator from the map of neither level, so it opens on the first.
int openElevator()
{
    int map = 0;
    int level = 0;
    int tile = 0;
    elevatorsInit();
    return elevatorSelectLevel(1, &map, &level, &tile);
}

// The world map from the set's own tables, the party on Haven's circle, whose town map is known.
int openWorldMapAt(bool townMap)
{
    if (wmMaxAreaNum == 0) {
        wmSetSeamMaps(nullptr, 0);
        if (wmWorldMap_init() != 0) {
            return -1;
        }
    }
    wmAreaInfoList[CONTENT_AREA_HAVEN].visitedState = 2;
    wmTeleportToArea(CONTENT_AREA_HAVEN);
    return townMap ? wmTownMap() : wmWorldMap();
}

int openWorldMap()
{
    return openWorldMapAt(false);
}

int openTownMap()
{
    return openWorldMapAt(true);
}

int openInventory()
{
    inventoryOpen();
    return 0;
}

// The inventory screens over an object made for the call, on the player's hex.
template <typename Open> int withObject(int pid, Open open)
{
    Object *object = nullptr;
    if (objectCreateWithPid(&object, pid) != 0) {
        return -1;
    }
    objectSetLocation(object, gDude->tile, gDude->elevation, nullptr);
    int rc = open(object);
    objectDestroy(object, nullptr);
    return rc;
}

int openUseOn()
{
    return withObject(CONTENT_PID_ROCK, [](Object *target) {
        inventoryOpenUseItemOn(target);
        return 0;
    });
}

int openLoot()
{
    return withObject(
        CONTENT_PID_RAT, [](Object *target) { return inventoryOpenLooting(gDude, target); });
}

int openSteal()
{
    return withObject(
        CONTENT_PID_TRADER, [](Object *victim) { return inventoryOpenStealing(gDude, victim); });
}

// Over a barter panel of its size, as the conversation opens it.
int openBarter()
{
    return withObject(CONTENT_PID_TRADER, [](Object *merchant) {
        Object *tables[2] = {};
        int window = windowCreate(0, 290, 640, 190, 256, 2);
        for (Object *&table : tables) {
            objectCreateWithFidPid(&table, -1, -1);
        }
        // Done hands the panel back to a conversation; there is none here to take it.
        int dialogueState = _dialogue_state;
        int switchMode = _dialogue_switch_mode;
        inventoryOpenTrade(window, merchant, tables[0], tables[1], 0);
        _dialogue_state = dialogueState;
        _dialogue_switch_mode = switchMode;
        for (Object *table : tables) {
            objectDestroy(table, nullptr);
        }
        windowDestroy(window);
        return 0;
    });
}

// The counters answer -1 when cancelled: the way out is what is checked here. The quantity
// dialog opens only over an inventory screen; the timer also from the map.
int openQuantity()
{
    return withObject(CONTENT_PID_AMMO, [](Object *item) {
        if (inventoryPlayerScreenStart() == -1) {
            return -1;
        }
        int rc = std::max(inventoryQuantitySelect(item, 5), 0);
        inventoryPlayerScreenEnd();
        return rc;
    });
}

int openTimer()
{
    return withObject(
        CONTENT_PID_AMMO, [](Object *item) { return std::max(_inven_set_timer(item), 0); });
}

int openLevelUpEditor()
{
    return characterEditorShow(false);
}

// A new character that Done accepts: no points left, three skills tagged.
int openCreationEditor()
{
    const int tags[4] = { 0, 1, 2, -1 };
    skillsSetTagged(tags, 4);
    gCharacterEditorRemainingCharacterPoints = 0;
    return characterEditorShow(true);
}

// A conversation opened by a script: one reply, one answer that ends it.
int openConversation()
{
    gameDialogInit();
    if (_gdialogInitFromScript(-1, 0) != 0) {
        return -1;
    }
    _gdialogStart();
    gameDialogSetTextReply(nullptr, 0, "Keep moving, stranger.");
    gameDialogAddTextOptionWithProc(0, "Goodbye.", 0, 50);
    int rc = _gdialogGo();
    _gdialogExitFromScript();
    gameDialogExit();
    return rc;
}

int openReview()
{
    gameDialogReviewButtonOnMouseUp();
    return 0;
}

struct ScreenCase {
    const char *screen;
    int (*open)();
    int bit;  // 0 for a screen without one
    const char *way;
    int code;       // kQuitRequest for the quit request
    int then = -1;  // the next poll's, for a screen that goes back to the one under it
    int polls = 2;  // until the screen is left
};

const ScreenCase kScreenCases[] = {
    { "options", showOptions, GAME_MODE_OPTIONS, "done", 504 },
    { "options", showOptions, GAME_MODE_OPTIONS, "cancel", 'o' },
    { "options", showOptions, GAME_MODE_OPTIONS, "escape", KEY_ESCAPE },
    { "options", showOptions, GAME_MODE_OPTIONS, "quit", kQuitRequest },
    { "pause", openPause, 0, "done", 'x' },
    { "pause", openPause, 0, "cancel", 504 },
    { "pause", openPause, 0, "escape", KEY_ESCAPE },
    { "pause", openPause, 0, "quit", kQuitRequest },
    { "skill picker", mervaneOpen, GAME_MODE_SKILLDEX, "done", 503 },
    { "skill picker", mervaneOpen, GAME_MODE_SKILLDEX, "cancel", 500 },
    { "skill picker", mervaneOpen, GAME_MODE_SKILLDEX, "escape", KEY_ESCAPE },
    { "skill picker", mervaneOpen, GAME_MODE_SKILLDEX, "quit", kQuitRequest },
    { "save screen", openSaveScreen, GAME_MODE_SAVEGAME, "cancel", 501 },
    { "save screen", openSaveScreen, GAME_MODE_SAVEGAME, "escape", KEY_ESCAPE },
    { "save screen", openSaveScreen, GAME_MODE_SAVEGAME, "quit", kQuitRequest },
    { "load screen", openLoadScreen, GAME_MODE_LOADGAME, "cancel", 501 },
    { "load screen", openLoadScreen, GAME_MODE_LOADGAME, "escape", KEY_ESCAPE },
    { "load screen", openLoadScreen, GAME_MODE_LOADGAME, "quit", kQuitRequest },
    { "load picker", openLoadPicker, 0, "done", 500 },
    { "load picker", openLoadPicker, 0, "cancel", 501 },
    { "load picker", openLoadPicker, 0, "escape", KEY_ESCAPE },
    { "load picker", openLoadPicker, 0, "quit", kQuitRequest },
    { "save picker", openSavePicker, 0, "done", 500 },
    { "save picker", openSavePicker, 0, "cancel", 501 },
    { "save picker", openSavePicker, 0, "escape", KEY_ESCAPE },
    { "save picker", openSavePicker, 0, "quit", kQuitRequest },
    { "preferences", openPreferences, GAME_MODE_PREFERENCES, "done", 504 },
    { "preferences", openPreferences, GAME_MODE_PREFERENCES, "cancel", 528 },
    { "preferences", openPreferences, GAME_MODE_PREFERENCES, "escape", KEY_ESCAPE },
    { "preferences", openPreferences, GAME_MODE_PREFERENCES, "quit", kQuitRequest },
    { "automap", openAutomap, GAME_MODE_AUTOMAP, "done", KEY_TAB },
    { "automap", openAutomap, GAME_MODE_AUTOMAP, "escape", KEY_ESCAPE },
    { "automap", openAutomap, GAME_MODE_AUTOMAP, "quit", kQuitRequest },
    { "elevator", openElevator, 0, "done", 500 },
    { "elevator", openElevator, 0, "escape", KEY_ESCAPE },
    { "elevator", openElevator, 0, "quit", kQuitRequest },
    // The world map goes on under its town map; Escape does nothing over the world map.
    { "world map", openWorldMap, GAME_MODE_WORLDMAP, "town entered", 'T', '1', 3 },
    { "world map", openWorldMap, GAME_MODE_WORLDMAP, "quit", kQuitRequest },
    { "town map", openTownMap, GAME_MODE_WORLDMAP, "town entered", '1' },
    { "town map", openTownMap, GAME_MODE_WORLDMAP, "escape", KEY_ESCAPE, kQuitRequest, 3 },
    { "town map", openTownMap, GAME_MODE_WORLDMAP, "quit", kQuitRequest, -1, 3 },
    { "inventory", openInventory, GAME_MODE_INVENTORY, "done", 'i' },
    { "inventory", openInventory, GAME_MODE_INVENTORY, "escape", KEY_ESCAPE },
    { "inventory", openInventory, GAME_MODE_INVENTORY, "quit", kQuitRequest },
    { "use on", openUseOn, GAME_MODE_USE_ON, "escape", KEY_ESCAPE },
    { "use on", openUseOn, GAME_MODE_USE_ON, "quit", kQuitRequest },
    { "loot", openLoot, GAME_MODE_LOOT, "escape", KEY_ESCAPE },
    { "loot", openLoot, GAME_MODE_LOOT, "quit", kQuitRequest },
    { "steal", openSteal, GAME_MODE_LOOT, "escape", KEY_ESCAPE },
    { "steal", openSteal, GAME_MODE_LOOT, "quit", kQuitRequest },
    { "barter", openBarter, GAME_MODE_BARTER, "done", 't' },
    { "barter", openBarter, GAME_MODE_BARTER, "escape", KEY_ESCAPE },
    { "barter", openBarter, GAME_MODE_BARTER, "quit", kQuitRequest },
    { "quantity", openQuantity, GAME_MODE_COUNTER, "done", KEY_RETURN },
    { "quantity", openQuantity, GAME_MODE_COUNTER, "escape", KEY_ESCAPE },
    { "quantity", openQuantity, GAME_MODE_COUNTER, "quit", kQuitRequest },
    { "timer", openTimer, GAME_MODE_COUNTER, "done", KEY_RETURN },
    { "timer", openTimer, GAME_MODE_COUNTER, "escape", KEY_ESCAPE },
    { "timer", openTimer, GAME_MODE_COUNTER, "quit", kQuitRequest },
    { "level-up editor", openLevelUpEditor, GAME_MODE_EDITOR, "done", 500 },
    { "level-up editor", openLevelUpEditor, GAME_MODE_EDITOR, "cancel", 502 },
    { "level-up editor", openLevelUpEditor, GAME_MODE_EDITOR, "escape", KEY_ESCAPE },
    { "level-up editor", openLevelUpEditor, GAME_MODE_EDITOR, "quit", kQuitRequest },
    { "creation editor", openCreationEditor, 0, "done", 500 },
    { "creation editor", openCreationEditor, 0, "cancel", 502 },
    { "creation editor", openCreationEditor, 0, "escape", KEY_ESCAPE },
    { "creation editor", openCreationEditor, 0, "quit", kQuitRequest },
    { "conversation", openConversation, GAME_MODE_DIALOG, "done", '1' },
    { "conversation", openConversation, GAME_MODE_DIALOG, "quit", kQuitRequest },
    { "review", openReview, GAME_MODE_DIALOG_REVIEW, "done", 27 },
    { "review", openReview, GAME_MODE_DIALOG_REVIEW, "quit", kQuitRequest },
};

using ScreenWaysOutTest = LoadSaveScreenFixture;
using ScreenKitTextTest = LoadSaveScreenFixture;

// The fixture's block font fills one row, six pixels a character, in a line ten high: text is
// cut at the right edge and left out where its line would leave the buffer.
TEST_F(ScreenKitTextTest, TextIsCutAtTheRightAndLeftOutElsewhere)
{
    constexpr int kWidth = 20;
    constexpr int kHeight = 12;

    const struct {
        const char *name;
        int x;
        int y;
        int pixels;  // drawn from (x, y) along the row
    } cases[] = {
        { "inside", 0, 0, 12 },
        { "lowest line that fits", 3, 2, 12 },
        { "cut at the right edge", 15, 0, 5 },
        { "negative x", -1, 0, 0 },
        { "negative y", 0, -1, 0 },
        { "past the bottom", 0, 3, 0 },
        { "past the right", kWidth, 0, 0 },
    };

    fontSetCurrent(103);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(kGuard + kWidth * kHeight + kGuard, kBlank);
        std::vector<unsigned char> expected = buffer;
        for (int index = 0; index < c.pixels; index++) {
            expected[kGuard + c.y * kWidth + c.x + index] = 7;
        }
        screenKitDrawText(buffer.data() + kGuard, kWidth, kHeight, c.x, c.y, "ab", 7);
        EXPECT_EQ(buffer, expected);
    }
}

namespace hook {

bool gCycling;
int gWindows;

void record()
{
    gCycling = colorCycleEnabled();
    gWindows = windowGetCount();
}

}  // namespace hook

using ScreenKitLeaveTest = LoadSaveScreenFixture;

// What runs before resuming (a palette fading in) sees the window gone and colour cycling still
// paused; cycling is back after it.
TEST_F(ScreenKitLeaveTest, BeforeResumeRunsOnceTheWindowIsGoneAndBeforeCycling)
{
    colorCycleEnable();
    int windows = windowGetCount();
    hook::gCycling = true;
    hook::gWindows = -1;
    {
        ScopedScreenKit kit;
        kit.beforeResume = hook::record;
        screenKitEnter(&kit, 0, SCREEN_KIT_OWN_PALETTE);
        ASSERT_NE(screenKitCreateWindow(&kit, 0, 0, 20, 20, 0, 0), -1);
    }
    EXPECT_FALSE(hook::gCycling);
    EXPECT_EQ(hook::gWindows, windows);
    EXPECT_TRUE(colorCycleEnabled());
}

// What a screen holds while it is open, whatever it found: each stops the map view but the
// creation editor, which runs before there is one.
constexpr ModalWhileOpen kCoversMap = { -1, 0, 0 };
constexpr ModalWhileOpen kOwnPalette = { 0, 0, -1 };
constexpr ModalWhileOpen kCoversMapOwnPalette = { 0, 0, 0 };
constexpr ModalWhileOpen kStopsMap = { -1, 0, -1 };

const struct {
    const char *screen;
    ModalWhileOpen open;
} kWhileOpen[] = {
    { "options", kCoversMap },
    { "pause", kCoversMapOwnPalette },
    { "skill picker", kCoversMapOwnPalette },
    { "save screen", kOwnPalette },
    { "load screen", kOwnPalette },
    { "load picker", kStopsMap },
    { "save picker", kStopsMap },
    { "preferences", kStopsMap },
    { "automap", kStopsMap },
    { "elevator", kCoversMapOwnPalette },
    { "world map", kCoversMapOwnPalette },
    { "town map", kCoversMapOwnPalette },
    { "inventory", kCoversMap },
    { "use on", kCoversMap },
    { "loot", kCoversMap },
    { "steal", kCoversMap },
    { "barter", kCoversMap },
    { "quantity", kCoversMap },
    { "timer", kCoversMap },
    { "level-up editor", kOwnPalette },
    { "creation editor", { 0, -1, -1 } },
    { "conversation", kCoversMapOwnPalette },
    { "review", kStopsMap },
};

ModalWhileOpen whileOpen(const char *screen)
{
    for (const auto &each : kWhileOpen) {
        if (strcmp(each.screen, screen) == 0) {
            return each.open;
        }
    }
    ADD_FAILURE() << screen << " has no state while open";
    return {};
}

// A second entry would record the paused state as the one found; it is refused and logged, and
// leaving gives back what the first entry found.
TEST_F(ScreenKitLeaveTest, SecondEntryIsRefusedAndLogged)
{
    colorCycleEnable();
    fontSetCurrent(102);
    ModalState found = modalState();
    ScreenKit kit;
    const int flags = SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE;
    EXPECT_EQ(screenKitEnter(&kit, GAME_MODE_DIALOG, flags), 0);
    fontSetCurrent(103);
    DebugCapture capture;
    EXPECT_EQ(screenKitEnter(&kit, GAME_MODE_DIALOG, flags), -1);
    EXPECT_TRUE(capture.contains("already entered")) << capture.text();
    screenKitLeave(&kit);
    EXPECT_EQ(modalState(), found);
}

using ScreenKitKeysTest = LoadSaveScreenFixture;

// '+' and '=' brighten, '-' and '_' darken, and only on a screen that takes those keys.
TEST_F(ScreenKitKeysTest, BrightnessKeysStepTheirWay)
{
    const struct {
        int code;
        int keys;
        int step;  // the brightness's direction
    } cases[] = {
        { '+', SCREEN_KIT_KEYS_BRIGHTNESS, 1 },
        { '=', SCREEN_KIT_KEYS_ALL, 1 },
        { '-', SCREEN_KIT_KEYS_BRIGHTNESS, -1 },
        { '_', SCREEN_KIT_KEYS_ALL, -1 },
        { '+', SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT, 0 },
        { '-', SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (char)c.code << " with keys " << c.keys);
        double before = (PREF_BRIGHTNESS_MIN + PREF_BRIGHTNESS_MAX) / 2;
        settings.preferences.brightness = before;
        EXPECT_EQ(screenKitHandleKey(c.code, c.keys), c.step != 0);
        double after = settings.preferences.brightness;
        EXPECT_EQ((after > before) - (after < before), c.step);
    }
    colorSetBrightness(1.0);
}

// Every way out of every screen leaves the game mode, the interface lock, the cursors, colour
// cycling, the map view, the font and the windows as they were before it opened, whatever they
// were; while it is open it holds what it must.
TEST_F(ScreenWaysOutTest, EachWayOutPutsTheGameBack)
{
    ModalState fixture = modalState();
    ASSERT_EQ(gameMouseInit(), 0) << "the hex and bouncing cursors";
    for (const ScreenCase &c : kScreenCases) {
        for (int before = 0; before < 2 * MODAL_STATE_START_COUNT; before++) {
            SCOPED_TRACE(testing::Message() << c.screen << " by " << c.way << ", start " << before);
            GameMode::currentGameMode = GAME_MODE_COMBAT;
            modalStateStart(before % MODAL_STATE_START_COUNT);
            (before & 32) != 0 ? gameMouseObjectsShow() : gameMouseObjectsHide();
            // Over a running map view the in-game mouse owns the cursor; over a stopped one (a
            // screen opened from another) the screen must put back the one it found.
            if (!isoIsDisabled()) {
                gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
            }
            fontSetCurrent(100 + before % 5);
            ModalState expected = modalState();
            // Entering a town loads its map, which starts the view.
            expected.mapRunning = expected.mapRunning || strcmp(c.way, "town entered") == 0;

            bool inside = false;
            gModalLooked = false;
            loadsave_screen::gOnPoll = [&](int poll) {
                inside = inside || c.bit == 0 || GameMode::isInGameMode(c.bit);
                modalStateLook();
                if ((poll == 1 && c.code == kQuitRequest)
                    || (poll == 2 && c.then == kQuitRequest)) {
                    _game_user_wants_to_quit = 2;
                }
            };
            auto key = [](int code) { return code == kQuitRequest ? -1 : code; };
            int rc = play({ { -1 }, { key(c.code) }, { key(c.then) } }, c.open);
            loadsave_screen::gOnPoll = nullptr;
            _game_user_wants_to_quit = 0;

            EXPECT_NE(rc, -1);
            EXPECT_TRUE(inside) << "the screen's bit was set while it ran";
            EXPECT_EQ(loadsave_screen::gPolls, c.polls) << "left on the poll of its way out";
            EXPECT_EQ(modalState(), expected);
            EXPECT_TRUE(gModalLooked);
            modalStateExpectWhileOpen(gModalSeen, whileOpen(c.screen));
        }
    }
    gameMouseExit();
    modalStateRestore(fixture);
    wmWorldMap_exit();
}

}  // namespace
