/*
 * Plays scripted input through the options menu and the pause screen, then checks what they return
 * and what they leave behind. A test hands play() a list of steps and a call to make; the call
 * polls its way through the steps while the loadsave_screen globals record the number of polls and
 * the game mode at each one. Sounds reach gSounds through a probe. Most closing checks compare
 * windows, game mode and map view with the state before the call, so a window left open or a map
 * left disabled fails the test.
 */
#include "options.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "color.h"
#include "cycle.h"
#include "debug_capture.h"
#include "game_mouse.h"
#include "grayscale.h"
#include "loadsave_screen_fixture.h"
#include "tile.h"

namespace {

using loadsave_screen::Step;

constexpr int kCodeSave = 500;
constexpr int kCodeLoad = 501;
constexpr int kCodePreferences = 502;
constexpr int kCodeDone = 504;

class OptionsTest : public LoadSaveScreenFixture {
protected:
    void SetUp() override
    {
        LoadSaveScreenFixture::SetUp();
        // A failed ASSERT in the base SetUp ends that function but not this one, so the failure
        // has to be asked for before going on.
        if (HasFatalFailure()) {
            return;
        }
        gSounds.clear();
        optionsSetSoundProbe(recordSound);
        // The map view has to run beforehand, or the later checks that it is not disabled would
        // say nothing about the menu restoring it.
        isoEnable();
    }

    void TearDown() override
    {
        optionsSetSoundProbe(nullptr);
        LoadSaveScreenFixture::TearDown();
    }

    static void recordSound(const char *name)
    {
        gSounds.push_back(name);
    }

    // How many polls a game mode bit was set for.
    static int pollsIn(int bit)
    {
        int count = 0;
        for (int mode : loadsave_screen::gGameModes) {
            count += (mode & bit) != 0 ? 1 : 0;
        }
        return count;
    }

    // Static because the probe is a plain function with no fixture object at hand; it outlives a
    // test, so SetUp empties it.
    static inline std::vector<std::string> gSounds;
};

TEST_F(OptionsTest, ClosingKeysAndTheDoneButton)
{
    struct Case {
        const char *what;
        int code;
        bool clicks;
    };

    for (const Case &c : { Case { "Escape", KEY_ESCAPE, false }, Case { "Enter", KEY_RETURN, true },
             Case { "o", 'o', true }, Case { "Done", kCodeDone, false } }) {
        SCOPED_TRACE(c.what);
        gSounds.clear();
        int windows = windowGetCount();
        // The idle step, -1, comes first, so the menu also has to survive a poll without input
        // before the closing code arrives.
        EXPECT_EQ(play({ { -1 }, { c.code } }, [] { return showOptions(); }), 0);
        EXPECT_EQ(gSounds.size(), c.clicks ? 1u : 0u);
        EXPECT_EQ(pollsIn(GAME_MODE_OPTIONS), loadsave_screen::gPolls);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_OPTIONS));
        EXPECT_EQ(windowGetCount(), windows);
        EXPECT_FALSE(isoIsDisabled()) << "the map view runs again";
    }
}

// 'p' clicks and opens the preferences; their button opens them without the click.
TEST_F(OptionsTest, PreferencesOpenFromTheKeyAndTheButton)
{
    for (int code : { (int)'p', kCodePreferences }) {
        SCOPED_TRACE(code);
        gSounds.clear();
        // The first Escape leaves the preferences and the second leaves the menu, which then
        // answers 0.
        EXPECT_EQ(
            play({ { code }, { KEY_ESCAPE }, { KEY_ESCAPE } }, [] { return showOptions(); }), 0);
        EXPECT_GT(pollsIn(GAME_MODE_PREFERENCES), 0);
        EXPECT_EQ(gSounds.size(), code == 'p' ? 1u : 0u);
    }
}

// Only a save or load that answers 1 closes the menu, with 1.
TEST_F(OptionsTest, SaveAndLoadCloseTheMenuOnlyWhenDone)
{
    _slot_cursor = 0;
    // Escape backs out of the save screen and then out of the load screen, and the menu goes on
    // both times; the fifth step closes the menu itself.
    EXPECT_EQ(play({ { 's' }, { KEY_ESCAPE }, { kCodeLoad }, { KEY_ESCAPE }, { KEY_ESCAPE } },
                  [] { return showOptions(); }),
        0);
    EXPECT_GT(pollsIn(GAME_MODE_SAVEGAME), 0);
    EXPECT_GT(pollsIn(GAME_MODE_LOADGAME), 0);

    // Saving takes a Return, a letter and a second Return. It has to come before the load below,
    // which needs slot 0 to be valid.
    EXPECT_EQ(play({ { kCodeSave }, { KEY_RETURN }, { 'A' }, { KEY_RETURN } },
                  [] { return showOptions(); }),
        1);
    EXPECT_EQ(_LSstatus[0], LSG_SLOT_VALID);
    EXPECT_EQ(play({ { 'l' }, { KEY_RETURN } }, [] { return showOptions(); }), 1);
}

TEST_F(OptionsTest, MissingArtFailsTheMenuAndPlayGoesOn)
{
    std::filesystem::remove(mDir.file("content/art/intrface/opbase.frm"));
    // Art already in the cache could still be found after its file is gone.
    artCacheFlush();
    DebugCapture capture;
    int windows = windowGetCount();
    EXPECT_EQ(showOptions(), -1);
    EXPECT_TRUE(capture.contains("OPTION MENU: Error loading option dialog data!"));
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_OPTIONS));
    EXPECT_FALSE(isoIsDisabled());
}

// The pause greys the map window, keeps the brightness keys, and any key brings the colours back.
TEST_F(OptionsTest, PauseGreysTheMapUntilAKey)
{
    ASSERT_EQ(_init_options_menu(), 0);
    tileWindowRefresh();
    unsigned char *view = windowGetBuffer(gIsoWindow);
    std::vector<unsigned char> colour(view, view + 640 * 480);
    std::vector<unsigned char> grey = colour;
    grayscalePaletteApply(grey.data(), 640, 480, 640);
    // If greying changed nothing in this view, the comparison of seen with grey would prove
    // nothing.
    ASSERT_NE(grey, colour);

    std::vector<unsigned char> seen;
    // Runs inside showPause and copies the window at the first poll, while the pause is up. It
    // holds references to locals of this test, so it is unset once play() returns.
    loadsave_screen::gOnPoll = [&](int poll) {
        if (poll == 0) {
            seen.assign(view, view + 640 * 480);
        }
    };
    // Starting from the minimum leaves '+' room to raise the value.
    settings.preferences.brightness = PREF_BRIGHTNESS_MIN;
    int windows = windowGetCount();
    EXPECT_EQ(
        play({ { -1 }, { '+' }, { -1 }, { KEY_ARROW_LEFT } }, [] { return showPause(false); }), 0);
    loadsave_screen::gOnPoll = nullptr;
    EXPECT_EQ(seen, grey);
    EXPECT_GT(settings.preferences.brightness, PREF_BRIGHTNESS_MIN);
    colorSetBrightness(1.0);
    EXPECT_EQ(loadsave_screen::gPolls, 4) << "the key after the brightness one closed it";
    EXPECT_EQ(std::vector<unsigned char>(view, view + 640 * 480), colour);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_FALSE(isoIsDisabled());
    EXPECT_TRUE(colorCycleEnabled());
}

TEST_F(OptionsTest, PauseIgnoresTheMouseMoving)
{
    EXPECT_EQ(play({ { -1, 100, 100 }, { -1, 200, 150 }, { -1, 300, 200 }, { 'x' } },
                  [] { return showPause(false); }),
        0);
    // Three moves without a key and then 'x' make four polls; a pause closed by a move would have
    // stopped earlier.
    EXPECT_EQ(loadsave_screen::gPolls, 4);
}

TEST_F(OptionsTest, PauseWithoutItsArtRestoresTheGame)
{
    std::filesystem::remove(mDir.file("content/art/intrface/pausewin.frm"));
    artCacheFlush();
    DebugCapture capture;
    int windows = windowGetCount();
    EXPECT_EQ(showPause(false), -1);
    EXPECT_TRUE(capture.contains("** Error loading pause window graphics! **"));
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_FALSE(isoIsDisabled());
    EXPECT_TRUE(colorCycleEnabled());
}

}  // namespace
