#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "draw.h"
#include "file_utils.h"
#include "game_mouse.h"
#include "loadsave_screen_fixture.h"
#include "object.h"
#include "root_permissions.h"
#include "temp_dir.h"
#include "tile.h"

namespace {

using loadsave_screen::Step;

constexpr int kDescriptionWidth = 270;  // the content's description box
constexpr int kBoxWidth = 345;          // the content's large message box: failures, questions

class LoadSaveScreenTest : public LoadSaveScreenFixture {
protected:
    // The game that gets saved: the player at a known hex, a global set.
    void SetUp() override
    {
        LoadSaveScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile, 0, nullptr), 0);
        ASSERT_EQ(gameSetGlobalVar(kGlobal, kSavedValue), 0);
    }

    static constexpr int kSavedValue = 4321;

    // Records the slot each save was written to.
    static int recordingHandler(XFile *stream)
    {
        gSavedSlots.push_back(_slot_cursor);
        return _DummyFunc(stream);
    }

    static int failingHandler(XFile *)
    {
        return -1;
    }

    static bool failEverything(LoadSaveStep)
    {
        return true;
    }

    static std::vector<Step> keys(const std::string &text)
    {
        std::vector<Step> steps;
        for (char ch : text) {
            steps.push_back({ (unsigned char)ch });
        }
        return steps;
    }

    static std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
    {
        std::vector<Step> all;
        for (const std::vector<Step> &part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    // The running game moved away from what was saved.
    void moveOn()
    {
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile + 4, 0, nullptr), 0);
        ASSERT_EQ(gameSetGlobalVar(kGlobal, 1), 0);
    }

    static inline std::vector<int> gSavedSlots;
};

TEST_F(LoadSaveScreenTest, QuickSavesFollowTheRotation)
{
    _master_save_list[26] = recordingHandler;

    struct Case {
        const char *what;
        int autoQuickSave;
        std::vector<int> slots;
    };

    const Case cases[] = {
        { "three slots from slot 1", 3, { 1, 2, 0, 1 } },
        { "one slot", 1, { 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        _slot_cursor = 0;
        quickSaveSlots = c.autoQuickSave;
        autoQuickSaveSlots = true;
        gSavedSlots.clear();
        for (size_t index = 0; index < c.slots.size(); index++) {
            EXPECT_EQ(play({}, [] { return lsgSaveGame(2); }), 1);
            EXPECT_EQ(loadsave_screen::gPolls, 0) << "no screen";
            EXPECT_TRUE(_quick_done);
        }
        EXPECT_EQ(gSavedSlots, c.slots);
    }
    for (int slot : { 0, 1, 2 }) {
        EXPECT_TRUE(fileExists(slotFile(slot, "SAVE.DAT"))) << slot;
    }
    EXPECT_FALSE(fileExists(slotFile(3, "SAVE.DAT")));
}

// Without the rotation the first quick save asks for its slot on a screen; later ones use it.
TEST_F(LoadSaveScreenTest, QuickSaveWithoutRotationAsksOnce)
{
    _master_save_list[26] = recordingHandler;
    gSavedSlots.clear();
    _slot_cursor = 3;
    EXPECT_EQ(
        play(join({ { { KEY_ARROW_DOWN }, { KEY_RETURN } }, keys("Camp"), { { KEY_RETURN } } }),
            [] { return lsgSaveGame(2); }),
        1);
    EXPECT_TRUE(sawTopWidth(kDescriptionWidth));
    EXPECT_TRUE(std::count(loadsave_screen::gGameModes.begin(), loadsave_screen::gGameModes.end(),
        GAME_MODE_SAVEGAME));
    EXPECT_TRUE(_quick_done);
    EXPECT_STREQ(_LSData[4].description, "Camp");

    EXPECT_EQ(play({}, [] { return lsgSaveGame(2); }), 1);
    EXPECT_EQ(loadsave_screen::gPolls, 0);
    EXPECT_EQ(gSavedSlots, (std::vector<int> { 4, 4 }));
    EXPECT_STREQ(_LSData[4].description, "Camp") << "a quick save keeps the description";

    // A normal save in between, even one left without saving, asks again.
    EXPECT_EQ(play({ { KEY_ESCAPE } }, [] { return lsgSaveGame(1); }), 0);
    EXPECT_FALSE(_quick_done);
    EXPECT_EQ(play({ { KEY_ESCAPE } }, [] { return lsgSaveGame(2); }), 0);
    EXPECT_GT(loadsave_screen::gPolls, 0);
    EXPECT_EQ(gSavedSlots.size(), 2u);

    // So does a normal load, from the game or the main menu.
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        _quick_done = true;
        EXPECT_EQ(play({ { KEY_ESCAPE } }, [mode] { return lsgLoadGame(mode); }), 0);
        EXPECT_FALSE(_quick_done);
    }
}

// A quick save keeps only the description of a sound save in its slot: one emptied or spoilt by
// hand since the slot was last read leaves none behind.
TEST_F(LoadSaveScreenTest, QuickSaveIntoAnEmptiedSlotHasNoDescription)
{
    struct Case {
        const char *what;
        std::function<void()> spoil;
        const char *kept;
    };

    const Case cases[] = {
        { "untouched", [] {}, "Camp" },
        { "folder removed",
            [this] {
                std::filesystem::remove_all(std::filesystem::path(slotFile(4, "")).parent_path());
            },
            "" },
        { "SAVE.DAT removed", [this] { std::filesystem::remove(slotFile(4, "SAVE.DAT")); }, "" },
        { "SAVE.DAT of an older version",
            [this] {
                std::vector<unsigned char> bytes = readFileBytes(slotFile(4, "SAVE.DAT"));
                bytes[27] = 1;
                mDir.write(std::filesystem::relative(slotFile(4, "SAVE.DAT"), mDir.path()).string(),
                    bytes);
            },
            "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        saveInto(4, "Camp");
        c.spoil();
        _quick_done = true;
        EXPECT_EQ(play({}, [] { return lsgSaveGame(2); }), 1);
        EXPECT_EQ(loadsave_screen::gPolls, 0);
        EXPECT_STREQ(_LSData[4].description, c.kept);
        ASSERT_EQ(lsgReadSlotStatus(4), LSG_SLOT_VALID);
        EXPECT_STREQ(_LSData[4].description, c.kept);
    }
}

// F7 after a quick save loads the cursor's slot at once under a cover that always goes.
TEST_F(LoadSaveScreenTest, QuickLoadLoadsAtOnceAndAlwaysRemovesItsCover)
{
    quickSaveSlots = 2;
    autoQuickSaveSlots = true;
    ASSERT_EQ(play({}, [] { return lsgSaveGame(2); }), 1);
    ASSERT_EQ(_slot_cursor, 1);
    moveOn();
    int windows = windowGetCount();

    EXPECT_EQ(play({}, [] { return lsgLoadGame(2); }), 1);
    EXPECT_EQ(loadsave_screen::gPolls, 0);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_EQ(gDude->tile, kSavedTile);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), kSavedValue);

    struct Case {
        const char *what;
        bool messages;
    };

    for (const Case &c : { Case { "with its box", true }, Case { "without its texts", false } }) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(slotFile(1, "SAVE.DAT"));
        std::string texts = mDir.file("content/text/english/game/LSGAME.MSG");
        std::string hidden = texts + ".away";
        if (!c.messages) {
            std::filesystem::rename(texts, hidden);
        }
        moveOn();
        int tile = gDude->tile;
        EXPECT_EQ(play({ { KEY_RETURN } }, [] { return lsgLoadGame(2); }), -1);
        EXPECT_EQ(windowGetCount(), windows) << "the cover went";
        EXPECT_EQ(sawTopWidth(kBoxWidth), c.messages);
        // The load never started: the game goes on as it was.
        EXPECT_EQ(_game_user_wants_to_quit, 0);
        EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
        EXPECT_EQ(gDude->tile, tile);
        EXPECT_EQ(gameGetGlobalVar(kGlobal), 1);
        if (!c.messages) {
            std::filesystem::rename(hidden, texts);
        }
    }
}

// A quick save that fails shows its box, answers -1, and the slot keeps its former save.
TEST_F(LoadSaveScreenTest, FailedQuickSaveKeepsTheFormerSave)
{
    saveInto(0, "Former");
    std::vector<unsigned char> former = readFileBytes(slotFile(0, "SAVE.DAT"));
    _quick_done = true;
    _slot_cursor = 0;
    moveOn();
    lsgSetFailureProbe(failEverything);
    EXPECT_EQ(play({ { KEY_RETURN } }, [] { return lsgSaveGame(2); }), -1);
    lsgSetFailureProbe(nullptr);
    EXPECT_TRUE(sawTopWidth(kBoxWidth));
    EXPECT_EQ(readFileBytes(slotFile(0, "SAVE.DAT")), former);
    EXPECT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), kSavedValue);
}

// The wait cursor of a save or a load keeps the map from taking clicks: whichever way either
// ends, the cursor it found is back, after a second quick save as after the first.
TEST_F(LoadSaveScreenTest, EveryWayOutPutsBackTheCursorItFound)
{
    struct Case {
        const char *what;
        std::vector<Step> script;
        std::function<int()> run;
        int rc;
    };

    auto quickSave = [] { return lsgSaveGame(2); };
    auto quickLoad = [] { return lsgLoadGame(2); };
    const Case cases[] = {
        { "first quick save, on its screen",
            join({ { { KEY_RETURN } }, keys("Camp"), { { KEY_RETURN } } }), quickSave, 1 },
        { "second quick save", {}, quickSave, 1 },
        { "third quick save", {}, quickSave, 1 },
        { "quick load", {}, quickLoad, 1 },
        { "save screen left", { { KEY_ESCAPE } }, [] { return lsgSaveGame(1); }, 0 },
        { "save screen, over the quick saves", { { KEY_RETURN }, { KEY_RETURN }, { KEY_RETURN } },
            [] { return lsgSaveGame(1); }, 1 },
        { "load screen left", { { KEY_ESCAPE } }, [] { return lsgLoadGame(1); }, 0 },
        { "load screen, loaded", { { KEY_RETURN } }, [] { return lsgLoadGame(1); }, 1 },
    };
    // Each round in a slot of its own, empty at first, so the first quick save asks for it.
    const int founds[] = { GAME_MOUSE_CURSOR_NONE, GAME_MOUSE_CURSOR_USE_CROSSHAIR };
    for (int slot = 0; slot < 2; slot++) {
        int found = founds[slot];
        _quick_done = false;
        _slot_cursor = slot;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", found " + std::to_string(found));
            gameMouseSetCursor(found);
            EXPECT_EQ(play(c.script, c.run), c.rc);
            EXPECT_EQ(gameMouseGetCursor(), found);
        }

        SCOPED_TRACE("failures, found " + std::to_string(found));
        _quick_done = true;
        _slot_cursor = slot;
        gameMouseSetCursor(found);
        lsgSetFailureProbe(failEverything);
        EXPECT_EQ(play({ { KEY_RETURN } }, quickSave), -1);
        lsgSetFailureProbe(nullptr);
        EXPECT_EQ(gameMouseGetCursor(), found) << "failed quick save";
        std::filesystem::remove(slotFile(slot, "SAVE.DAT"));
        EXPECT_EQ(play({ { KEY_RETURN } }, quickLoad), -1);
        EXPECT_EQ(gameMouseGetCursor(), found) << "failed quick load";
        EXPECT_EQ(_game_user_wants_to_quit, 0);
    }
}

// A cursor the loaded game sets as it starts (here in its last record, as a start script would)
// stays, by the screen as by the quick load; it is not the one found before the load.
TEST_F(LoadSaveScreenTest, CursorTheLoadedGameSetsStays)
{
    quickSaveSlots = 1;
    autoQuickSaveSlots = true;
    ASSERT_EQ(play({}, [] { return lsgSaveGame(2); }), 1);
    ASSERT_EQ(_slot_cursor, 0);
    _master_load_list[26] = [](XFile *stream) {
        int rc = _EndLoad(stream);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_USE_CROSSHAIR);
        return rc;
    };

    const struct {
        const char *what;
        std::vector<Step> script;
        std::function<int()> run;
    } cases[] = {
        { "quick load", {}, [] { return lsgLoadGame(2); } },
        { "load screen", { { KEY_RETURN } }, [] { return lsgLoadGame(1); } },
        { "load from the main menu", { { KEY_RETURN } }, [] { return lsgLoadGame(0); } },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        moveOn();
        gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
        EXPECT_EQ(play(c.script, c.run), 1);
        EXPECT_EQ(gDude->tile, kSavedTile);
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_USE_CROSSHAIR);
    }
}

TEST_F(LoadSaveScreenTest, DescriptionBoxEditsTheText)
{
    const std::string thirty(30, 'x');

    struct Case {
        const char *what;
        std::vector<Step> typed;  // in the box, before Enter
        const char *stored;
    };

    const Case cases[] = {
        { "a 30th character refused", join({ { { KEY_BACKSPACE } }, keys(thirty) }),
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx" },
        { "braces, bar and tilde refused", keys("a{|}~b"), "Oldab" },
        { "backspace first clears", join({ { { KEY_BACKSPACE } }, keys("New") }), "New" },
        { "delete first clears", join({ { { KEY_DELETE } }, keys("N") }), "N" },
        { "backspace later removes one", join({ keys("xy"), { { KEY_BACKSPACE } } }), "Oldx" },
    };
    saveInto(0, "Old");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(_LSData[0].description, sizeof(_LSData[0].description), "Old");
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        _slot_cursor = 0;
        // Enter, yes to the question, the typing, Enter.
        std::vector<Step> script =
            join({ { { KEY_RETURN }, { 'y' } }, c.typed, { { KEY_RETURN } } });
        EXPECT_EQ(play(script, [] { return lsgSaveGame(1); }), 1);
        EXPECT_TRUE(sawTopWidth(kBoxWidth));
        ASSERT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
        EXPECT_STREQ(_LSData[0].description, c.stored);
    }
}

// Escape in the box and No to the question keep the screen; an empty slot is not asked about.
TEST_F(LoadSaveScreenTest, CancelledChoicesKeepTheScreen)
{
    saveInto(0, "Kept");
    std::vector<unsigned char> kept = readFileBytes(slotFile(0, "SAVE.DAT"));
    _slot_cursor = 0;
    EXPECT_EQ(play({ { KEY_RETURN }, { 'n' }, { KEY_RETURN }, { 'y' }, { 'z' }, { KEY_ESCAPE },
                       { KEY_ESCAPE } },
                  [] { return lsgSaveGame(1); }),
        0);
    EXPECT_TRUE(sawTopWidth(kDescriptionWidth));
    EXPECT_EQ(readFileBytes(slotFile(0, "SAVE.DAT")), kept);

    _slot_cursor = 0;
    EXPECT_EQ(
        play(join({ { { KEY_ARROW_DOWN }, { KEY_RETURN } }, keys("Fresh"), { { KEY_RETURN } } }),
            [] { return lsgSaveGame(1); }),
        1);
    EXPECT_FALSE(sawTopWidth(kBoxWidth));
    ASSERT_EQ(lsgReadSlotStatus(1), LSG_SLOT_VALID);
    EXPECT_STREQ(_LSData[1].description, "Fresh");
}

// A save that fails shows its box, reads the slots again and stays: the former save is whole.
TEST_F(LoadSaveScreenTest, FailedSaveStaysAndKeepsTheFormerSave)
{
    saveInto(0, "Former");
    std::vector<unsigned char> former = readFileBytes(slotFile(0, "SAVE.DAT"));
    moveOn();
    _slot_cursor = 0;
    lsgSetFailureProbe(failEverything);
    DebugCapture capture;
    EXPECT_EQ(play(join({ { { KEY_RETURN }, { 'y' } }, keys("Later"), { { KEY_RETURN } },
                       { { KEY_RETURN }, { -1 }, { KEY_ESCAPE } } }),
                  [] { return lsgSaveGame(1); }),
        0);
    lsgSetFailureProbe(nullptr);
    EXPECT_TRUE(sawTopWidth(kBoxWidth));
    EXPECT_EQ(_LSstatus[0], LSG_SLOT_VALID);
    EXPECT_STREQ(_LSData[0].description, "Former") << "the list was read again";
    EXPECT_EQ(readFileBytes(slotFile(0, "SAVE.DAT")), former);
    EXPECT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), kSavedValue);
}

TEST_F(LoadSaveScreenTest, UnusableSlotsShowTheirBoxesAndStay)
{
    saveInto(0, "Good");
    std::vector<unsigned char> good = readFileBytes(slotFile(0, "SAVE.DAT"));
    std::vector<unsigned char> corrupt = good;
    corrupt[0] = 'X';
    std::vector<unsigned char> older = good;
    older[27] = 1;  // version 1.1

    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        int status;
    };

    for (const Case &c : { Case { "corrupt", corrupt, LSG_SLOT_CORRUPT },
             Case { "older version", older, LSG_SLOT_OLDER_VERSION } }) {
        SCOPED_TRACE(c.what);
        mDir.write(
            std::filesystem::relative(slotFile(0, "SAVE.DAT"), mDir.path()).string(), c.bytes);
        _slot_cursor = 0;
        EXPECT_EQ(play({ { KEY_RETURN }, { KEY_RETURN }, { -1 }, { KEY_ESCAPE } },
                      [] { return lsgLoadGame(1); }),
            0);
        EXPECT_EQ(_LSstatus[0], c.status);
        EXPECT_TRUE(sawTopWidth(kBoxWidth));
        EXPECT_EQ(_game_user_wants_to_quit, 0);
    }
}

// A load that cannot open its file never touched the game: the screen stays and play goes on.
// One failing in a record has reset the game: an empty map and back to the main menu.
TEST_F(LoadSaveScreenTest, FailedLoadsKeepTheGameOrGoToTheMenu)
{
    saveInto(0, "Saved");
    moveOn();
    int tile = gDude->tile;
    _slot_cursor = 0;
    loadsave_screen::gOnPoll = [&](int poll) {
        if (poll == 1) {
            std::filesystem::rename(slotFile(0, "SAVE.DAT"), slotFile(0, "SAVE.AWAY"));
        }
    };
    EXPECT_EQ(play({ { -1 }, { KEY_RETURN }, { KEY_RETURN }, { -1 }, { KEY_ESCAPE } },
                  [] { return lsgLoadGame(1); }),
        0);
    loadsave_screen::gOnPoll = nullptr;
    EXPECT_TRUE(sawTopWidth(kBoxWidth));
    EXPECT_EQ(_LSstatus[0], LSG_SLOT_EMPTY) << "the list was read again";
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
    EXPECT_EQ(gDude->tile, tile);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 1);

    std::filesystem::rename(slotFile(0, "SAVE.AWAY"), slotFile(0, "SAVE.DAT"));
    _master_load_list[7] = failingHandler;
    EXPECT_EQ(play({ { KEY_RETURN }, { KEY_RETURN } }, [] { return lsgLoadGame(1); }), 0);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
    EXPECT_EQ(gMapHeader.name[0], '\0');
}

// From the main menu no game runs: any failed load goes back to the menu.
TEST_F(LoadSaveScreenTest, MainMenuLoadFailureGoesBackToTheMenu)
{
    saveInto(2, "Saved");
    _slot_cursor = 2;
    loadsave_screen::gOnPoll = [&](int poll) {
        if (poll == 1) {
            std::filesystem::remove(slotFile(2, "SAVE.DAT"));
        }
    };
    EXPECT_EQ(play({ { -1 }, { KEY_RETURN }, { KEY_RETURN } }, [] { return lsgLoadGame(0); }), 0);
    loadsave_screen::gOnPoll = nullptr;
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

// A SAVE.DAT that is there but cannot be opened marks its own slot damaged; the other nine stay
// in use on both screens.
TEST_F(LoadSaveScreenTest, UnopenableSaveFileShowsItsSlotDamaged)
{
    saveInto(0, "Good");

    struct Case {
        const char *what;
        std::function<void(const std::string &path)> spoil;
        bool deniesReading;  // by its permissions, which root holds to only without the override
    };

    const Case cases[] = {
        { "a folder", [](const std::string &path) { std::filesystem::create_directories(path); },
            false },
        { "no read permission",
            [](const std::string &path) {
                std::ofstream(path) << "ASHVALE";
                std::filesystem::permissions(path, std::filesystem::perms::none);
            },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(slotFile(1, ""));  // each row saves there anew
        std::filesystem::remove_all(slotFile(5, ""));
        std::filesystem::create_directories(slotFile(5, ""));
        c.spoil(slotFile(5, "SAVE.DAT"));
        moveOn();

        std::optional<ScopedPermissionsHoldForRoot> hold;
        if (c.deniesReading) {
            hold.emplace();
            ASSERT_TRUE(hold->held());
            int fd = open(slotFile(5, "SAVE.DAT").c_str(), O_RDONLY);
            ASSERT_EQ(fd, -1) << "the file opens: the row would check nothing";
            EXPECT_EQ(errno, EACCES);
        }

        DebugCapture capture;
        _slot_cursor = 5;
        EXPECT_EQ(play({ { KEY_RETURN }, { KEY_RETURN }, { KEY_HOME }, { KEY_RETURN } },
                      [] { return lsgLoadGame(1); }),
            1);
        EXPECT_TRUE(capture.contains("Error opening save  game for reading!")) << capture.text();
        EXPECT_EQ(_LSstatus[5], LSG_SLOT_CORRUPT);
        EXPECT_TRUE(sawTopWidth(kBoxWidth)) << "choosing the damaged slot shows its box";
        EXPECT_EQ(gameGetGlobalVar(kGlobal), kSavedValue) << "slot 1 loaded";

        _slot_cursor = 1;
        EXPECT_EQ(play(join({ { { KEY_RETURN } }, keys("Next"), { { KEY_RETURN } } }),
                      [] { return lsgSaveGame(1); }),
            1);
        EXPECT_EQ(_LSstatus[5], LSG_SLOT_CORRUPT);
        EXPECT_EQ(lsgReadSlotStatus(1), LSG_SLOT_VALID);
        EXPECT_STREQ(_LSData[1].description, "Next");
    }
}

// Only slots whose folder cannot even be named leave nothing to show: the list-failure box.
TEST_F(LoadSaveScreenTest, UnnamableSlotsFailTheList)
{
    settings.system.master_patches = std::string(COMPAT_MAX_PATH, 'p');
    int windows = windowGetCount();
    EXPECT_EQ(play({ { KEY_RETURN } }, [] { return lsgLoadGame(1); }), -1);
    EXPECT_TRUE(sawTopWidth(kBoxWidth));
    EXPECT_EQ(windowGetCount(), windows) << "the screen closed";
}

// The screens stop the map view beneath them while a game runs; from the main menu they leave
// it alone.
TEST_F(LoadSaveScreenTest, OnlyTheMainMenuLoadLeavesTheMapViewRunning)
{
    struct Case {
        const char *what;
        std::function<int()> open;
        bool running;
    };

    const Case cases[] = {
        { "load from the main menu", [] { return lsgLoadGame(0); }, true },
        { "load in the game", [] { return lsgLoadGame(1); }, false },
        { "quick load", [] { return lsgLoadGame(2); }, false },
        { "save", [] { return lsgSaveGame(1); }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(isoIsDisabled());
        std::vector<bool> running;
        loadsave_screen::gOnPoll = [&](int) { running.push_back(!isoIsDisabled()); };
        EXPECT_EQ(play({ { KEY_ESCAPE } }, c.open), 0);
        loadsave_screen::gOnPoll = nullptr;
        ASSERT_FALSE(running.empty());
        EXPECT_EQ(running.front(), c.running);
        EXPECT_FALSE(isoIsDisabled()) << "running again after the screen";
    }
}

// Two clicks on one slot choose it while the double-click counter runs, not across its restart
// every 24 frames; clicks above and below the list take the first and the last slot.
TEST_F(LoadSaveScreenTest, DoubleClicksCountWithinTheCounter)
{
    saveInto(0, "First");
    saveInto(9, "Last");

    struct Case {
        const char *what;
        int slot;
        int firstFrame;
        int secondFrame;
        bool loads;
    };

    const Case cases[] = {
        { "three frames apart", 0, 2, 5, true },
        { "across the restart", 0, 21, 24, false },
        { "two restarts later", 0, 30, 33, true },
        { "above the list", -2, 2, 4, true },
        { "below the list", 12, 2, 4, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        moveOn();
        _slot_cursor = 4;
        std::vector<Step> script(c.secondFrame + 1);
        Step click = clickSlot(0);
        // The list button's top and bottom rows.
        click.y = c.slot < 0 ? 88 : (c.slot > 9 ? 439 : click.y);
        script[c.firstFrame] = click;
        script[c.secondFrame] = click;
        script.push_back({ KEY_ESCAPE });
        int rc = play(script, [] { return lsgLoadGame(1); });
        EXPECT_EQ(rc, c.loads ? 1 : 0);
        EXPECT_EQ(_slot_cursor, c.slot > 9 ? 9 : 0);
        EXPECT_EQ(gameGetGlobalVar(kGlobal), c.loads ? kSavedValue : 1);
    }
}

TEST_F(LoadSaveScreenTest, CursorKeysAndHeldArrowsMoveAlongTheList)
{
    struct Case {
        const char *what;
        std::vector<Step> script;
        int cursor;
    };

    std::vector<Step> held(30, Step { -1 });
    held.front() = { 504 };
    held.push_back({ 503 });
    const Case cases[] = {
        { "down, down, up", { { KEY_ARROW_DOWN }, { KEY_ARROW_DOWN }, { KEY_ARROW_UP } }, 4 },
        { "up stops at the first", { { KEY_HOME }, { KEY_ARROW_UP } }, 0 },
        { "down stops at the last", { { KEY_END }, { KEY_ARROW_DOWN } }, 9 },
        // One slot at once, none for 14 frames, then one a frame.
        { "held down arrow to the last", held, 9 },
        { "held briefly", { { 504 }, { -1 }, { -1 }, { 503 } }, 4 },
        { "held up arrow", { { 506 }, { -1 }, { 505 } }, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        _slot_cursor = 3;
        std::vector<Step> script = c.script;
        script.push_back({ KEY_ESCAPE });
        EXPECT_EQ(play(script, [] { return lsgLoadGame(1); }), 0);
        EXPECT_EQ(_slot_cursor, c.cursor);
    }
}

TEST_F(LoadSaveScreenTest, HeldArrowWaitsBeforeRepeating)
{
    std::vector<Step> script(20, Step { -1 });
    script.front() = { 504 };
    script.push_back({ 503 });
    script.push_back({ KEY_ESCAPE });
    _slot_cursor = 0;
    EXPECT_EQ(play(script, [] { return lsgLoadGame(1); }), 0);
    // At once, then nothing up to frame 14, then frames 15 to 20.
    EXPECT_EQ(_slot_cursor, 1 + 5);
}

TEST_F(LoadSaveScreenTest, InfoBoxTimeOfDay)
{
    struct Case {
        unsigned int ticks;
        int shown;
    };

    for (const Case &c : { Case { 302400, 824 }, Case { 0, 0 }, Case { 36000 * 24 + 600 * 59, 59 },
             Case { 36000 * 23 + 600 * 59, 2359 }, Case { 36000 * 23 + 600 * 60, 0 } }) {
        EXPECT_EQ(lsgTimeOfDay(c.ticks), c.shown) << c.ticks;
    }
}

// The thumbnail samples the centre of each block of the map view's 640 x 380 centre.
TEST_F(LoadSaveScreenTest, ThumbnailShrinksTheViewCentre)
{
    std::vector<unsigned char> source(640 * 480);
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            source[(size_t)y * 640 + x] = (unsigned char)((x * 7 + y * 3) % 251);
        }
    }
    // The full view and a narrower one (a smaller window), every pixel.
    for (int width : { 640, 600 }) {
        SCOPED_TRACE(width);
        std::vector<unsigned char> thumbnail(LSG_THUMBNAIL_SIZE);
        lsgScaleThumbnail(source.data() + 640 * 50, width, 380, 640, thumbnail.data());
        int wrong = 0;
        for (int y = 0; y < LSG_THUMBNAIL_HEIGHT; y++) {
            for (int x = 0; x < LSG_THUMBNAIL_WIDTH; x++) {
                int sourceX = (2 * x + 1) * width / 448;
                int sourceY = 50 + (2 * y + 1) * 380 / 266;
                wrong += thumbnail[(size_t)y * LSG_THUMBNAIL_WIDTH + x]
                        != source[(size_t)sourceY * 640 + sourceX]
                    ? 1
                    : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // The save screen takes it from the map window, redrawn, and the save keeps it.
    tileWindowRefresh();
    std::vector<unsigned char> expected(LSG_THUMBNAIL_SIZE);
    lsgScaleThumbnail(windowGetBuffer(gIsoWindow) + 640 * 50, 640, 380, 640, expected.data());
    _slot_cursor = 0;
    ASSERT_EQ(play(join({ { { KEY_RETURN } }, keys("View"), { { KEY_RETURN } } }),
                  [] { return lsgSaveGame(1); }),
        1);
    std::vector<unsigned char> saved = readFileBytes(slotFile(0, "SAVE.DAT"));
    ASSERT_GE(saved.size(), (size_t)LSG_HEADER_SIZE);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), saved.begin() + LSG_THUMBNAIL_OFFSET));
    EXPECT_NE(std::count(expected.begin(), expected.end(), expected[0]), LSG_THUMBNAIL_SIZE)
        << "the view is drawn";
}

}  // namespace
