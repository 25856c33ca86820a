/*
 * Runs the main menu's event loop frame by frame with queued keys, clicks and a fake clock, then
 * checks the result it returns, the sounds it asks for and what it draws. The fixture's wait
 * builds and shows the menu, and its callback feeds input on chosen frames. Sound names and the
 * fake time are globals, which tests reset before they measure. A built menu is kept until it is
 * freed, so changed settings need a free and a new init.
 */
#include "main_menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "compat.h"
#include "modal_state.h"
#include "shell_screen_fixture.h"

namespace {

// Sound names in the order the menu asked for them. Tests that compare them clear the list first,
// because it keeps growing across waits.
std::vector<std::string> gSounds;

void recordSound(const char *name)
{
    gSounds.push_back(name);
}

// Milliseconds as seen by the menu once fakeClock is installed; time then moves only when a test
// changes it.
uint32_t gNow;

uint32_t fakeClock()
{
    return gNow;
}

class MainMenuTest : public ShellScreenFixture {
protected:
    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        gSounds.clear();
        mainMenuSetSoundProbe(recordSound);
    }

    void TearDown() override
    {
        // The hooks are process-wide, so they are removed here even for tests that never set the
        // clock. Freeing the menu is harmless when a test has already done it.
        mainMenuSetSoundProbe(nullptr);
        compatSetTimeProc(nullptr);
        mainMenuWindowFree();
        ShellScreenFixture::TearDown();
    }

    Window *menuWindow()
    {
        for (int position = 0; position < windowGetCount(); position++) {
            Window *window = windowGetByZOrder(position);
            // The menu is told apart by its full-screen size, and the window with id 0 is passed
            // over even if it has the same size. The result is null when no menu is built.
            if (window->width == 640 && window->height == 480 && window->id != 0) {
                return window;
            }
        }
        return nullptr;
    }

    // Builds and shows the menu, then waits with onFrame run on every frame; a wait that does
    // not end by itself is ended with Escape after a while.
    int wait(std::function<void(int frame)> onFrame)
    {
        // A menu that is already built is reused, so tests can call wait repeatedly without
        // freeing it. A new one starts hidden and has to be shown before the loop runs.
        EXPECT_EQ(mainMenuWindowInit(), 0);
        mainMenuWindowUnhide(false);
        return withFrames(
            [&](int frame) {
                onFrame(frame);
                // This is far beyond the 120 or so frames of the timeout test, so it cannot cut
                // that one short. A wait ended this way returns MAIN_MENU_EXIT and fails a test
                // that expected something else, instead of hanging.
                if (frame == 400) {
                    enqueueInputEvent(KEY_ESCAPE);
                }
            },
            [] { return mainMenuWindowHandleEvents(); });
    }

    int waitForKey(int key)
    {
        return wait([key](int frame) {
            // The key is queued once, inside the loop's first frame, so it is handled as input
            // that arrives while the menu waits.
            if (frame == 0) {
                enqueueInputEvent(key);
            }
        });
    }

    // Finds a button by its exact top left corner, so a hit confirms the layout as well as giving
    // the id to press. It needs a built menu, since the window is used without a null check; -1
    // means no button starts there.
    int buttonAt(int x, int y)
    {
        Window *window = menuWindow();
        for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
            if (button->rect.left == x && button->rect.top == y) {
                return button->id;
            }
        }
        return -1;
    }
};

TEST_F(MainMenuTest, KeysChooseTheirResults)
{
    struct Case {
        int key;
        int result;
        std::vector<std::string> sounds;
    };

    const std::vector<std::string> selection = { "nmselec1" };
    // Letters work in both cases. The six menu entries and Escape play one sound, while the two
    // selfrun results must stay silent, hence their empty lists.
    const Case cases[] = {
        { 'i', MAIN_MENU_INTRO, selection },
        { 'I', MAIN_MENU_INTRO, selection },
        { 'n', MAIN_MENU_NEW_GAME, selection },
        { 'N', MAIN_MENU_NEW_GAME, selection },
        { 'l', MAIN_MENU_LOAD_GAME, selection },
        { 'L', MAIN_MENU_LOAD_GAME, selection },
        { 'o', MAIN_MENU_OPTIONS, selection },
        { 'O', MAIN_MENU_OPTIONS, selection },
        { 'c', MAIN_MENU_CREDITS, selection },
        { 'C', MAIN_MENU_CREDITS, selection },
        { 'e', MAIN_MENU_EXIT, selection },
        { 'E', MAIN_MENU_EXIT, selection },
        { KEY_ESCAPE, MAIN_MENU_EXIT, selection },
        { 18, MAIN_MENU_RECORD_SELFRUN, {} },
        { 'D', MAIN_MENU_SELFRUN, {} },
        { 'd', MAIN_MENU_SELFRUN, {} },
    };
    for (const Case &c : cases) {
        gSounds.clear();
        EXPECT_EQ(waitForKey(c.key), c.result) << "key " << c.key;
        EXPECT_EQ(gSounds, c.sounds) << "key " << c.key;
    }
}

// A choice, Escape, the self-running demo's key and a quit request that the menu swallows before
// a choice all leave the interface lock, the cursors and colour cycling as the wait found them.
TEST_F(MainMenuTest, EachWayOutPutsTheGameBack)
{
    // Built before the state is first recorded, the window is part of what each wait finds and is
    // not taken for something left behind.
    ASSERT_EQ(mainMenuWindowInit(), 0) << "its window outlives each wait";
    modalStateCheckWaysOut(
        {
            { "choice", 'n', MAIN_MENU_NEW_GAME },
            { "escape", KEY_ESCAPE, MAIN_MENU_EXIT },
            { "demo", 'd', MAIN_MENU_SELFRUN },
            { "quit", MODAL_WAY_QUIT_REQUEST, MAIN_MENU_LOAD_GAME },
        },
        [this](const ModalWayOut &way) {
            return wait([&](int frame) {
                // A quit request is a global flag, not an input event, so it is set directly. The
                // menu must clear it and go on waiting; the 'l' on the next frame then ends the
                // wait, which is why this way expects MAIN_MENU_LOAD_GAME.
                if (frame == 0 && way.code == MODAL_WAY_QUIT_REQUEST) {
                    _game_user_wants_to_quit = 2;
                } else if (frame == 0) {
                    enqueueInputEvent(way.code);
                } else if (frame == 1 && way.code == MODAL_WAY_QUIT_REQUEST) {
                    EXPECT_EQ(_game_user_wants_to_quit, 0) << "the menu takes the request back";
                    enqueueInputEvent('l');
                }
            });
        });
}

TEST_F(MainMenuTest, ShiftTurnsCreditsIntoQuotes)
{
    // Either Shift key must work alone, so each is released before the next is tried. The state is
    // written straight into the key table, where the menu looks for it when 'c' arrives.
    for (int scanCode : { 225, 229 }) {
        gPressedPhysicalKeys[scanCode] = 1;
        EXPECT_EQ(waitForKey('c'), MAIN_MENU_QUOTES) << scanCode;
        gPressedPhysicalKeys[scanCode] = 0;
    }

    gPressedPhysicalKeys[225] = 1;
    gSounds.clear();
    int result = wait([this](int frame) {
        if (frame == 0) {
            // Credits is the fifth entry, index 4, so its button starts at y 19 + 164 = 183.
            int credits = buttonAt(30, 19 + 41 * 4);
            ASSERT_NE(credits, -1);
            _win_button_press_and_release(credits);
        }
    });
    EXPECT_EQ(result, MAIN_MENU_QUOTES) << "a click on credits with Shift";
    // A click plays the press sound and then the selection sound, where a key plays only the
    // second.
    EXPECT_EQ(gSounds, (std::vector<std::string>({ "nmselec0", "nmselec1" })));
}

TEST_F(MainMenuTest, TimesOutTwoMinutesAfterTheWaitBegan)
{
    gNow = 1000;
    compatSetTimeProc(fakeClock);
    // A second a frame, with keys that choose nothing in between.
    int result = wait([](int frame) {
        gNow += 1000;
        enqueueInputEvent(frame % 2 == 0 ? '+' : 'x');
    });
    EXPECT_EQ(result, MAIN_MENU_TIMEOUT);
    EXPECT_GE(shell_screen::gFrame, 119);
    EXPECT_LE(shell_screen::gFrame, 121);

    // A choice in the frame where the time runs out is too late, except Escape.
    for (int key : { (int)'n', (int)KEY_ESCAPE }) {
        gSounds.clear();
        gNow = 1000;
        result = wait([key](int frame) {
            if (frame == 0) {
                // The whole two minutes pass in one step, in the same frame as the key. The key is
                // still handled, as its sound shows, but for 'n' the timeout then replaces the
                // result.
                gNow += 120000;
                enqueueInputEvent(key);
            }
        });
        EXPECT_EQ(result, key == 'n' ? MAIN_MENU_TIMEOUT : MAIN_MENU_EXIT) << key;
        EXPECT_EQ(gSounds, std::vector<std::string>({ "nmselec1" })) << key;
    }
}

TEST_F(MainMenuTest, LayoutFollowsTheOffsets)
{
    ASSERT_EQ(mainMenuWindowInit(), 0);
    Window *window = menuWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->flags & WINDOW_HIDDEN, 0) << "built hidden";
    const char *labels[] = { "INTRO", "NEW GAME", "LOAD GAME", "OPTIONS", "CREDITS", "EXIT" };
    for (int index = 0; index < 6; index++) {
        int y = 19 + 41 * index;
        EXPECT_NE(buttonAt(30, y), -1) << index;
        // Labels are centred on x 126. INTRO is 30 pixels wide, so it runs from 111 to 140; the
        // row read is one below the button's top.
        int width = (int)strlen(labels[index]) * shell_screen::kBlockWidth;
        EXPECT_EQ(runOf(window, y + 1, SHELL_DEFAULT_TEXT),
            std::make_pair(126 - width / 2, 126 - width / 2 + width - 1))
            << labels[index];
    }
    EXPECT_EQ(window->buffer[0], SHELL_MENU_BACKGROUND);
    // Without this the next init would keep the old window and the new offsets would not show.
    mainMenuWindowFree();

    setMisc("MainMenuOffsetX", "10");
    setMisc("MainMenuOffsetY", "-5");
    setMisc("MainMenuBigFontColour", "0x123");
    ASSERT_EQ(mainMenuWindowInit(), 0);
    window = menuWindow();
    // The offsets move the first button from 30, 19 to 40, 14 and the text centre from 126 to 136.
    // Only the low byte of the colour is used, so 0x123 draws as 0x23.
    EXPECT_NE(buttonAt(40, 14), -1);
    EXPECT_NE(buttonAt(40, 14 + 41 * 5), -1);
    EXPECT_EQ(runOf(window, 15, 0x23), std::make_pair(136 - 15, 136 + 14)) << "INTRO, low byte";
}

TEST_F(MainMenuTest, FontColourSettingColoursNoticeAndVersion)
{
    struct Case {
        const char *value;
        unsigned char notice;
        unsigned char version;
    };

    // The low byte is the colour, and 0 keeps the default for both texts. With 0x10000 added, only
    // the version takes the colour and the notice stays at the default.
    const Case cases[] = {
        { "0", SHELL_DEFAULT_TEXT, SHELL_DEFAULT_TEXT },
        { "0x10005", SHELL_DEFAULT_TEXT, 5 },
        { "0x22", 0x22, 0x22 },
    };
    const int versionWidth = (int)strlen("ASHVALE II 1.02") * shell_screen::kBlockWidth;
    for (const Case &c : cases) {
        setMisc("MainMenuFontColour", c.value);
        ASSERT_EQ(mainMenuWindowInit(), 0);
        Window *window = menuWindow();
        auto notice = runOf(window, 460, c.notice);
        EXPECT_EQ(notice.first, 15) << c.value;
        auto version = runOf(window, 460, c.version);
        EXPECT_EQ(version.second, 614) << c.value;
        // Both texts share row 460. In one colour the run reaches from the start of the notice to
        // the end of the version, so the inner ends can be checked only when the colours differ.
        if (c.notice != c.version) {
            EXPECT_EQ(notice.second, 15 + 11 * shell_screen::kBlockWidth - 1) << c.value;
            EXPECT_EQ(version.first, 615 - versionWidth) << c.value;
        }
        mainMenuWindowFree();
    }
}

TEST_F(MainMenuTest, BuildsOnceAndFailsCleanly)
{
    int windows = windowGetCount();
    ASSERT_EQ(mainMenuWindowInit(), 0);
    EXPECT_EQ(mainMenuWindowInit(), 0);
    // The second init reports success but adds no window.
    EXPECT_EQ(windowGetCount(), windows + 1);
    mainMenuWindowUnhide(false);
    EXPECT_EQ(menuWindow()->flags & WINDOW_HIDDEN, 0);
    mainMenuWindowHide(false);
    EXPECT_NE(menuWindow()->flags & WINDOW_HIDDEN, 0);
    mainMenuWindowFree();
    mainMenuWindowFree();
    EXPECT_EQ(windowGetCount(), windows);
    mainMenuWindowUnhide(false);  // nothing to show
    EXPECT_EQ(windowGetCount(), windows);

    // Without the background art the menu is not built and leaves nothing behind.
    remove(mDir.file("art/intrface/mainmenu.frm").c_str());
    // Art that was loaded earlier could still come from the cache, so it is flushed to make the
    // missing file count.
    artCacheFlush();
    EXPECT_EQ(mainMenuWindowInit(), -1);
    EXPECT_EQ(windowGetCount(), windows);
}

}  // namespace
