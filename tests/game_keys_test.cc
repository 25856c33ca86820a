// The in-game keys, the quit and death questions and the help screen.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdio.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "draw_kit.h"
#include "game.h"
#include "game_sound.h"
#include "interface.h"
#include "keyboard.h"
#include "mouse.h"
#include "palette.h"
#include "queue.h"
#include "scripts.h"
#include "shell_screen_fixture.h"

namespace {

// Filled by recordCall and read by press. It lives at namespace scope because the probe is handed
// to the game as a plain function, which has no way to carry a pointer to the fixture.
std::vector<std::string> gCalls;

void recordCall(const char *call)
{
    gCalls.push_back(call);
}

// With the probe set, a key press is judged by the names the key handler reports. Tests that need
// the real screens, sounds or settings take the probe out first with gameSetKeyProbe(nullptr).
class GameKeysTest : public ShellScreenFixture {
protected:
    // The base fixture comes first, since the rest builds on it. The interface bar is enabled
    // because many keys do nothing without it, so a test starts from the state in which the whole
    // key table applies.
    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        gCalls.clear();
        gameSetKeyProbe(recordCall);
        interfaceBarEnable();
    }

    // The probe goes first, so nothing below is recorded. A state request takes effect through
    // gameUpdateState, hence the pair of calls: a test may leave the dialog state requested, and
    // the next test must not start a conversation.
    void TearDown() override
    {
        gameSetKeyProbe(nullptr);
        interfaceBarDisable();
        gameRequestState(GAME_STATE_NORMAL);
        gameUpdateState();
        GameMode::currentGameMode = 0;
        displayMonitorExit();
        ShellScreenFixture::TearDown();
    }

    // Clears the record before the key is handled, so the result holds this press alone, in call
    // order. It is returned as a copy and survives the next press. The handler must also answer 0,
    // whatever the key.
    std::vector<std::string> press(int code, bool isInCombatMode = false)
    {
        gCalls.clear();
        EXPECT_EQ(gameHandleKey(code, isInCombatMode), 0);
        return gCalls;
    }

    // Runs body while the screens it opens see onFrame on every frame; a screen that ignores
    // its input is closed with Escape after a while.
    template <typename Body> auto framed(std::function<void(int frame)> onFrame, Body body)
    {
        return withFrames(
            [&](int frame) {
                // Some tests pass nullptr here, and calling an empty std::function throws.
                if (onFrame) {
                    onFrame(frame);
                }
                // Sent on each frame from 60 on, not just once, so that a second screen opened
                // behind the first is closed too. Tests compare gFrame with 60 to tell a screen
                // closed by their own input from one closed by this fallback.
                if (frame >= 60) {
                    enqueueInputEvent(KEY_ESCAPE);
                }
            },
            body);
    }

    // Searches from the highest index down for the first line with text. When all lines are blank
    // the result is an empty string, which a test can compare like any other line.
    static std::string lastMonitorLine()
    {
        for (int index = DISPLAY_MONITOR_LINES_CAPACITY - 1; index >= 0; index--) {
            if (gDisplayMonitorLines[index][0] != '\0') {
                return gDisplayMonitorLines[index] + 1;  // after the bullet
            }
        }
        return "";
    }
};

TEST_F(GameKeysTest, KeyTableWithAndWithoutTheBar)
{
    // One key code, the call it must report, and whether that call depends on the bar. Rows with
    // needsBar set must report nothing once the bar is disabled; the others must report the same
    // call both times.
    struct Case {
        int code;
        const char *call;  // null: nothing
        bool needsBar;
    };

    // The codes 12, 16, 17, 19, 22 and 24 are Ctrl with L, P, Q, S, V and X: a letter's code with
    // its low five bits kept. For example 'q' is 113, and 113 & 0x1F is 17.
    const Case cases[] = {
        { KEY_ESCAPE, "showOptions", true },
        { 'o', "showOptions", true },
        { 'O', "showOptions", true },
        { KEY_TAB, "automapShow", true },
        { 'a', "_combat", true },
        { 'A', "_combat", true },
        { 'i', "inventoryOpen", true },
        { 'c', "characterEditorShow", true },
        { 'p', "tabrixOpen 0", true },
        { 'z', "tabrixOpen 1", true },
        { 'Z', "tabrixOpen 1", true },
        { 's', "mervaneOpen", true },
        { 'b', "interfaceBarSwapHands", true },
        { 'n', "interfaceCycleItemAction", true },
        { '1', "sneak", true },
        { '!', "sneak", true },
        { '2', "mode 6", true },
        { '@', "mode 6", true },
        { '3', "mode 7", true },
        { '4', "mode 8", true },
        { '5', "mode 4", true },
        { '6', "mode 5", true },
        { '7', "mode 9", true },
        { '8', "mode 10", true },
        { '*', "mode 10", true },
        { -20, "_intface_use_item", true },
        { KEY_F1, "help", false },
        { 316, "volume down", false },
        { 317, "volume up", false },
        { 318, "lsgSaveGame", false },
        { 319, "lsgLoadGame", false },
        { 320, "quick save", false },
        { 321, "quick load", false },
        { KEY_F10, "showQuitConfirmationDialog", false },
        { 12, "lsgLoadGame", false },
        { 16, "showPause", false },
        { 17, "showQuitConfirmationDialog", false },
        { 19, "lsgSaveGame", false },
        { 22, "version", false },
        { 24, "showQuitConfirmationDialog", false },
        { '+', "brightnessIncrease", false },
        { '=', "brightnessIncrease", false },
        { '-', "brightnessDecrease", false },
        { '_', "brightnessDecrease", false },
        { ',', "rotate counter-clockwise", false },
        { '>', "rotate clockwise", false },
        { 'm', "gameMouseCycleMode", false },
        { '/', "date", false },
        { '?', "date", false },
        { KEY_HOME, "center", false },
        { KEY_ARROW_UP, "mapScroll 0 -1", false },
        { KEY_ARROW_LEFT, "mapScroll -1 0", false },
        { KEY_ARROW_RIGHT, "mapScroll 1 0", false },
        { KEY_ARROW_DOWN, "mapScroll 0 1", false },
        { 'x', nullptr, false },
        { '9', nullptr, false },
        { KEY_F11, nullptr, false },
        { 1111, nullptr, false },
    };
    for (const Case &c : cases) {
        // Stays empty for a row without a call, so an unused key is checked to report nothing at
        // all rather than being skipped.
        std::vector<std::string> expected;
        if (c.call != nullptr) {
            expected.push_back(c.call);
        }
        // The previous row left the bar disabled, so it has to be enabled again before the first
        // of the two presses.
        interfaceBarEnable();
        EXPECT_EQ(press(c.code), expected) << "bar enabled, code " << c.code;
        interfaceBarDisable();
        EXPECT_EQ(press(c.code), c.needsBar ? std::vector<std::string>() : expected)
            << "bar disabled, code " << c.code;
    }
}

TEST_F(GameKeysTest, AltTabCombatAndConversationRules)
{
    // The scan codes of the left and right Alt keys. The flag is cleared again after each press,
    // or the key would count as held in the checks that follow.
    for (int scanCode : { 226, 230 }) {
        gPressedPhysicalKeys[scanCode] = 1;
        EXPECT_TRUE(press(KEY_TAB).empty()) << "Alt-Tab belongs to the system";
        gPressedPhysicalKeys[scanCode] = 0;
    }

    EXPECT_TRUE(press('a', true).empty()) << "the combat turn starts no combat";
    EXPECT_EQ(press('p', true), std::vector<std::string>({ "refusal" }));
    EXPECT_EQ(press('z', true), std::vector<std::string>({ "refusal" }));
    EXPECT_EQ(press('i', true), std::vector<std::string>({ "inventoryOpen" }));
    interfaceBarDisable();
    EXPECT_EQ(press(-2), std::vector<std::string>({ "_gmouse_handle_event" }))
        << "mouse events go to the in-game mouse, bar or not";
    interfaceBarEnable();

    // The request stays pending over both presses, so each reports the start of the conversation
    // first. The code -1 stands for no key, which shows that the conversation does not wait for
    // one. TearDown puts the normal state back.
    ASSERT_EQ(gameRequestState(GAME_STATE_DIALOG), 0);
    EXPECT_EQ(press(-1), std::vector<std::string>({ "_gdialogSystemEnter" }));
    EXPECT_EQ(press('m'), std::vector<std::string>({ "_gdialogSystemEnter", "gameMouseCycleMode" }))
        << "the conversation starts before the frame's key";
}

TEST_F(GameKeysTest, WheelScrollsOneStepPerAxis)
{
    // Only the sign of each axis counts: 40 and 9 both give one step up, -3 one step down. A
    // positive y scrolls towards smaller rows, so its sign turns round, while x keeps its sign.
    // Both axes can move in one call, as the last row shows.
    struct Case {
        int x;
        int y;
        const char *call;
    };

    const Case cases[] = {
        { 0, 40, "mapScroll 0 -1" },
        { 0, -3, "mapScroll 0 1" },
        { 25, 0, "mapScroll 1 0" },
        { -7, 9, "mapScroll -1 -1" },
    };
    mouseShowCursor();  // a hidden cursor takes no mouse input
    for (const Case &c : cases) {
        SDL_Event event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = c.x;
        event.wheel.y = c.y;
        // SDL answers 1 when the event is queued, 0 when a filter drops it and a negative number
        // on failure, so anything but 1 would leave the next read without a wheel event.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        int code = inputGetInput();
        EXPECT_EQ(press(code), std::vector<std::string>({ c.call })) << c.x << "," << c.y;
    }
    // Reads once more with nothing queued. Movement left over from the last case would show up
    // here as another scroll.
    EXPECT_TRUE(press(inputGetInput()).empty()) << "no wheel, no scroll";
    mouseHideCursor();
}

TEST_F(GameKeysTest, QuitConfirmationAsksOnlyWithItsQuestion)
{
    gameSetKeyProbe(nullptr);
    // Opens the dialog and queues the given key on frame 1, when the box is already running. The
    // result is the dialog's own: 1 for yes, 0 for no, -1 when it could not ask.
    auto ask = [&](int key) {
        return framed(
            [key](int frame) {
                if (frame == 1) {
                    enqueueInputEvent(key);
                }
            },
            [] { return showQuitConfirmationDialog(); });
    };

    EXPECT_EQ(ask(KEY_ESCAPE), 0);
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    EXPECT_EQ(ask('y'), 1);
    EXPECT_EQ(_game_user_wants_to_quit, 2) << "back to the main menu";
    // Cleared so that the failing cases below can show that they leave it at 0; a 2 left over from
    // the yes would hide the difference.
    _game_user_wants_to_quit = 0;

    // A box that cannot be shown is no yes.
    writeDbox(false);
    EXPECT_EQ(ask('y'), -1);
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    // The box art is put back, so the next case can fail for its message alone.
    writeDbox(true);

    writeMisc({ { 0, "" } });
    // Counted before the call, so a window created and then left behind on the failure path would
    // show.
    int windows = windowGetCount();
    EXPECT_EQ(ask('y'), -1);
    // Not one frame ran, so the queued 'y' was never sent and the -1 cannot come from an answer.
    EXPECT_EQ(shell_screen::gFrame, 0) << "no box";
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_EQ(_game_user_wants_to_quit, 0);
}

TEST_F(GameKeysTest, DeathDialogWaitsAndPutsTheQuitRequestBack)
{
    gameSetKeyProbe(nullptr);
    // A request to quit is already standing when the dialog opens. The dialog must still wait for
    // the player and leave the same value behind.
    _game_user_wants_to_quit = 2;
    int result = framed(
        [](int frame) {
            // Return comes only on frame 5. A box that closed by itself before then would leave
            // gFrame below 5 and fail the check below.
            if (frame == 5) {
                enqueueInputEvent(KEY_RETURN);
            }
        },
        [] { return gameShowDeathDialog("You died of radiation."); });
    EXPECT_EQ(result, 1);
    EXPECT_GE(shell_screen::gFrame, 5) << "the box waited for the player";
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

TEST_F(GameKeysTest, RefusalBoxShowsMiscMessageSeven)
{
    gameSetKeyProbe(nullptr);
    // Filled in while the box is open, because the window is gone by the time framed returns. A
    // lineRow of -1 means that no row held the warning colour.
    Rect rect = {};
    int lineRow = -1;
    framed(
        [&](int frame) {
            if (frame == 0) {
                Window *box = topWindow();
                rect = box->rect;
                lineRow = rowsOf(box, _colorTable[0x7E48]).empty()
                    ? -1
                    : rowsOf(box, _colorTable[0x7E48]).front();
                // Closes the box in the same frame in which it was measured, so the test does not
                // wait for the fallback at frame 60.
                enqueueInputEvent(KEY_ESCAPE);
            }
        },
        [&] { return gameHandleKey('p', true); });
    EXPECT_EQ(rect.left, 192);
    EXPECT_EQ(rect.top, 116);
    EXPECT_EQ(rectGetWidth(&rect), 280) << "one short line: the small box";
    EXPECT_NE(lineRow, -1) << "the message in the warning colour";
}

TEST_F(GameKeysTest, SkillPickerThatCannotOpenIsLogged)
{
    gameSetKeyProbe(nullptr);
    DebugCapture capture;
    int windows = windowGetCount();
    // No frame callback is needed, as nothing should open. If the picker did open, the Escape from
    // frame 60 on would still end the call.
    framed(nullptr, [] { return gameHandleKey('s', false); });
    EXPECT_TRUE(capture.contains("\n ** Error calling mervane_select()! ** \n")) << capture.text();
    EXPECT_EQ(windowGetCount(), windows);
}

TEST_F(GameKeysTest, DateLineNamesTheMonth)
{
    gameSetKeyProbe(nullptr);
    ASSERT_EQ(displayMonitorInit(), 0);
    // One month from the middle of the list of names and the last one, where a lookup that is off
    // by one would run past the end.
    for (int wanted : { 5, 12 }) {
        int month = 0;
        int day = 0;
        int year = 0;
        // Moves the clock on a day at a time: 864000 ticks are 24 hours at ten ticks a second. The
        // limit of 400 days covers a whole year, so each month comes up whatever the starting
        // date. The month starts at 0, which matches neither wanted value, so the clock is set at
        // least once.
        for (unsigned int days = 0; days < 400 && month != wanted; days++) {
            gameTimeSetTime(days * 864000u + 1);
            gameTimeGetDate(&month, &day, &year);
        }
        ASSERT_EQ(month, wanted);
        press('/');
        char expected[128];
        snprintf(expected, sizeof(expected), "%s: %d/%d %s", wanted == 5 ? "May" : "December", day,
            year, gameTimeGetTimeString());
        EXPECT_EQ(lastMonitorLine(), expected);
    }

    // Without this the December line would still be on the monitor and lastMonitorLine would
    // return it, although the key added nothing.
    displayMonitorReset();
    remove(mDir.file("text/english/game/editor.msg").c_str());
    press('/');
    EXPECT_EQ(lastMonitorLine(), "") << "no month names, no line";
}

TEST_F(GameKeysTest, HelpScreenClosesOnAnyInput)
{
    gameSetKeyProbe(nullptr);
    int windows = windowGetCount();
    bool sawPicture = false;
    bool inHelpMode = false;
    framed(
        [&](int frame) {
            if (frame == 2) {
                Window *top = topWindow();
                // All three facts are taken from the live window: full screen width, the help
                // picture's colour in the first pixel, and not hidden. They are kept in flags
                // because the window is destroyed before the checks run.
                sawPicture = top->width == 640 && top->buffer[0] == SHELL_HELP
                    && (top->flags & WINDOW_HIDDEN) == 0;
                inHelpMode = GameMode::isInGameMode(GAME_MODE_HELP);
                // A letter with no meaning on this screen, so it stands for any key. The check
                // against frame 60 further down shows that it, not the fallback Escape, closed the
                // screen.
                enqueueInputEvent('q');
            }
        },
        [&] { return gameHandleKey(KEY_F1, false); });
    EXPECT_TRUE(sawPicture);
    EXPECT_TRUE(inHelpMode);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_HELP));
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_LT(shell_screen::gFrame, 60) << "closed by the key";

    // A click closes it, and its release is taken before the map could see it.
    mouseShowCursor();
    // Button down on frame 2, up on frame 4. The screen has to swallow both halves: a release left
    // in the mouse state would be read as a click on the map once the screen is gone.
    framed(
        [&](int frame) {
            if (frame == 2) {
                _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
            } else if (frame == 4) {
                _mouse_simulate_input(0, 0, 0);
            }
        },
        [&] { return gameHandleKey(KEY_F1, false); });
    EXPECT_LT(shell_screen::gFrame, 60) << "closed by the click";
    EXPECT_EQ(mouseGetEvent(), 0);
    EXPECT_NE(inputGetInput(), -2) << "the release does not reach the map";
    mouseHideCursor();

    // Without the picture nothing shows, and the game's palette is set again.
    remove(mDir.file("art/intrface/helpscrn.frm").c_str());
    // The picture was loaded by the two openings above, so a cached copy could still be shown
    // after its file is removed.
    artCacheFlush();
    // Blackens the palette on purpose. The comparison with _cmap below, 256 colours of 3 bytes,
    // can then succeed only if the failed opening set the palette again.
    paletteSetEntries(gPaletteBlack);
    framed(nullptr, [&] { return gameHandleKey(KEY_F1, false); });
    EXPECT_EQ(shell_screen::gFrame, 0);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_EQ(memcmp(_getSystemPalette(), _cmap, 768), 0);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_HELP));
}

// What the keyboard gives for a key pressed alone: -1 for none.
int plainCode(int scancode)
{
    // Empties the queue so that the code read below belongs to this key. The second loop drops
    // whatever else the press and release produced, leaving nothing for the next caller.
    while (_kb_getch() != -1) { }
    keyboardHandleKeyEvent(scancode, true);
    keyboardHandleKeyEvent(scancode, false);
    int code = _kb_getch();
    while (_kb_getch() != -1) { }
    return code;
}

// Every key the help screen names is a key as its face shows it, pressed without Shift, and on
// the map it does what the help says (the combat's keys and the screenshot are taken elsewhere:
// for them only the key is checked).
TEST_F(GameKeysTest, TheHelpScreenNamesKeysThatDoWhatItSays)
{
    std::map<int, int> plain;  // code -> scancode, for every key but the locks
    for (int scancode = 0; scancode < KEYBOARD_KEY_COUNT; scancode++) {
        // Pressing a lock key could switch a state that changes the codes of the keys tried after
        // it.
        if (scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR
            || scancode == SDL_SCANCODE_SCROLLLOCK) {
            continue;
        }
        int code = plainCode(scancode);
        if (code != -1) {
            // When two keys give the same code, emplace keeps the first. The test asks only
            // whether a code is present, so the choice does not matter.
            plain.emplace(code, scancode);
        }
    }
    const std::map<std::string, std::vector<int>> named = { { "TAB", { SDL_SCANCODE_TAB } },
        { "SPACE", { SDL_SCANCODE_SPACE } }, { "ENTER", { SDL_SCANCODE_RETURN } },
        { "HOME", { SDL_SCANCODE_HOME } }, { "ESC", { SDL_SCANCODE_ESCAPE } },
        { "ARROWS",
            { SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN } } };
    // Keyed by the words of a help row, with the calls in the order in which the row names its
    // keys. For ARROWS that order is up, left, right, down. An empty list means that only the key
    // names are checked.
    const std::map<std::string, std::vector<std::string>> calls = { { "Inventory",
                                                                        { "inventoryOpen" } },
        { "Character", { "characterEditorShow" } }, { "Wrist computer", { "tabrixOpen 0" } },
        { "Rest", { "tabrixOpen 1" } }, { "Skills", { "mervaneOpen" } },
        { "Automap", { "automapShow" } }, { "Change hands", { "interfaceBarSwapHands" } },
        { "Change the hand's action", { "interfaceCycleItemAction" } },
        { "Pointer mode", { "gameMouseCycleMode" } }, { "Start combat", { "_combat" } },
        { "End the turn", {} }, { "End the combat", {} },
        { "Use a skill",
            { "sneak", "mode 6", "mode 7", "mode 8", "mode 4", "mode 5", "mode 9", "mode 10" } },
        { "Turn left, right", { "rotate counter-clockwise", "rotate clockwise" } },
        { "View on you", { "center" } },
        { "Scroll the view",
            { "mapScroll 0 -1", "mapScroll -1 0", "mapScroll 1 0", "mapScroll 0 1" } },
        { "Date and time", { "date" } }, { "Options", { "showOptions", "showOptions" } },
        { "Save, load", { "lsgSaveGame", "lsgLoadGame" } },
        { "Quick save, load", { "quick save", "quick load" } },
        { "Volume down, up", { "volume down", "volume up" } },
        { "Brightness", { "brightnessIncrease", "brightnessDecrease" } },
        { "Quit",
            { "showQuitConfirmationDialog", "showQuitConfirmationDialog",
                "showQuitConfirmationDialog" } },
        { "Help", { "help" } }, { "Pause", { "showPause" } }, { "Version", { "version" } },
        { "Screenshot", {} } };

    std::set<std::string> shown;  // every key the screen names, as the README writes it
    for (const auto &[label, what] : contentHelpKeys()) {
        SCOPED_TRACE(label + ": " + what);
        std::vector<int> codes;
        std::stringstream words(label);
        std::string word;
        int rangeFrom = -1;
        while (words >> word) {
            // Drops the comma after a key in a list such as "F6, F7". The size test keeps a lone
            // "," as the key it is.
            if (word.size() > 1 && word.back() == ',') {
                word.pop_back();
            }
            shown.insert(word.compare(0, 5, "CTRL-") == 0 ? "Ctrl-" + word.substr(5) : word);
            // A dash after a digit opens a range; elsewhere it is the minus key. For "1 - 8" the
            // codes start with 49 and rangeFrom becomes 49, then the "8" adds 50 to 56. That makes
            // eight codes, as many as "Use a skill" has calls.
            if (word == "-" && !codes.empty() && isdigit(codes.back())) {
                rangeFrom = codes.back();
            } else if (named.count(word)) {
                for (int scancode : named.at(word)) {
                    codes.push_back(plainCode(scancode));
                }
            } else if (word[0] == 'F' && word.size() > 1) {
                int number = std::stoi(word.substr(1));
                codes.push_back(
                    plainCode(number <= 10 ? SDL_SCANCODE_F1 + number - 1 : SDL_SCANCODE_F12));
            } else if (word.compare(0, 5, "CTRL-") == 0 && word.size() == 6) {
                // Computed instead of pressed, since plainCode holds no second key down. "CTRL-S"
                // gives 115 & 0x1F, which is 19, the save code of the key table.
                codes.push_back(tolower(word[5]) & 0x1F);
            } else if (word.size() == 1) {
                // Key faces show capitals, but the key alone gives the small letter, so the label
                // is lowered before the lookup.
                int code = tolower((unsigned char)word[0]);
                EXPECT_EQ(plain.count(code), 1u) << "\"" << word << "\" needs Shift";
                int to = code;
                // Without an open range this starts and ends at code and adds just that one key.
                for (int from = rangeFrom >= 0 ? rangeFrom + 1 : code; from <= to; from++) {
                    codes.push_back(from);
                }
                rangeFrom = -1;
            } else {
                ADD_FAILURE() << "no such key: " << word;
            }
        }
        // A row added to the help screen needs an entry in calls as well, or the test stops here.
        ASSERT_EQ(calls.count(what), 1u) << "a row the test does not know";
        const std::vector<std::string> &expected = calls.at(what);
        if (expected.empty()) {
            continue;
        }
        // The loop below uses one index for both lists, so their lengths must agree first.
        if (codes.size() != expected.size()) {
            ADD_FAILURE() << codes.size() << " keys for " << expected.size() << " calls";
            continue;
        }
        for (size_t index = 0; index < codes.size(); index++) {
            EXPECT_EQ(press(codes[index]), std::vector<std::string> { expected[index] })
                << "key " << codes[index];
        }
    }

    // The function keys, the Ctrl keys and the letters of the README's table of the map's keys
    // are all on the screen.
    std::ifstream readme(ASHVALE_README_PATH);
    ASSERT_TRUE(readme.good()) << ASHVALE_README_PATH;
    std::string line;
    // Runs to the heading, then over the blank lines after it, which leaves the first table row in
    // line for the loop below.
    while (std::getline(readme, line) && line != "Keys on the map:") { }
    while (std::getline(readme, line) && line.empty()) { }
    // The word boundaries keep the capital of a word like "Home" from passing for the H key.
    // "Ctrl-S" is taken whole, since the match starts at its C before the S is reached.
    const std::regex key("\\b(F[0-9]+|Ctrl-[A-Z]|[A-Z])\\b");
    int rows = 0;
    for (; !line.empty(); std::getline(readme, line)) {
        if (line.rfind("| Key ", 0) == 0 || line.rfind("| ---", 0) == 0) {
            continue;
        }
        rows++;
        // The first cell of the row. The search starts at 1 to pass over the bar that opens the
        // line.
        std::string keys = line.substr(0, line.find('|', 1));
        for (std::sregex_iterator it(keys.begin(), keys.end(), key), end; it != end; ++it) {
            EXPECT_EQ(shown.count(it->str()), 1u) << "the README's " << it->str();
        }
    }
    // If the heading or the table were renamed, the loop would check nothing and still pass; the
    // row count catches that.
    EXPECT_GT(rows, 5) << "the README's table of keys";
}

// The help screen as the game ships it: each key and each word of its rows, and its heading,
// lies whole on the parchment (the sunk panel at 30, 20 of 580 x 440, within its bevel of 3), so
// the parchment holds as many pixels of the keys' and of the words' colours as their labels have.
TEST(HelpScreenArtTest, EveryRowLiesOnTheParchment)
{
    ContentSet content;
    contentAddShell(content);
    const std::vector<unsigned char> &bytes = content.at("art/intrface/help.frm");
    ASSERT_GE(bytes.size(), FRM_HEADER_SIZE + FRM_FRAME_HEAD_SIZE);
    const unsigned char *head = bytes.data() + FRM_HEADER_SIZE;
    // The sizes are stored high byte first: 640 is the bytes 2 and 128, and 2 << 8 | 128 gives
    // 640.
    int width = head[FRM_FRAME_WIDTH] << 8 | head[FRM_FRAME_WIDTH + 1];
    int height = head[FRM_FRAME_HEIGHT] << 8 | head[FRM_FRAME_HEIGHT + 1];
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(bytes.size(), FRM_HEADER_SIZE + FRM_FRAME_HEAD_SIZE + (size_t)width * height);
    const unsigned char *pixels = head + FRM_FRAME_HEAD_SIZE;

    // Draws a label alone, in colour 1 with a free pixel on every side, and counts what was
    // painted. This is the number of pixels the same label should have on the finished screen.
    auto labelPixels = [](const std::string &text, int scale) {
        KitImage label = kitImage(kitTextWidth(text, scale) + 2, kitTextHeight(scale) + 2);
        kitText(label, 1, 1, text, 1, scale);
        return (long)std::count(label.pixels.begin(), label.pixels.end(), 1);
    };
    const int keyColor = kitColor(KIT_RED, 1);
    const int wordColor = kitColor(KIT_EARTH, 0);
    long keys = 0;
    long words = labelPixels("KEYS", 2);
    for (const auto &[key, what] : contentHelpKeys()) {
        keys += labelPixels(key, 1);
        words += labelPixels(what, 1);
    }

    long keysOn = 0;
    long wordsOn = 0;
    // The panel without its bevel: rows 20 + 3 to 20 + 440 - 3, columns 30 + 3 to 30 + 580 - 3,
    // ends excluded. Label pixels beyond it are not counted, so a label that runs over the edge or
    // is painted over makes the sum too small.
    for (int y = 23; y < 457; y++) {
        for (int x = 33; x < 607; x++) {
            keysOn += pixels[y * width + x] == keyColor ? 1 : 0;
            wordsOn += pixels[y * width + x] == wordColor ? 1 : 0;
        }
    }
    EXPECT_EQ(keysOn, keys);
    EXPECT_EQ(wordsOn, words);
}

TEST_F(GameKeysTest, VolumeKeysReachSilenceAndFullVolume)
{
    gameSetKeyProbe(nullptr);
    SoundSettings saved = settings.sound;
    settings.sound.initialize = true;
    settings.sound.sounds = false;
    settings.sound.music = false;
    settings.sound.speech = false;
    // Less than one step of 2047, so a plain subtraction would go below zero; the key must stop at
    // 0. Likewise 32000 + 2047 is 34047, which must stop at 32767.
    settings.sound.master_volume = 1000;
    settings.sound.cache_size = 448;
    ASSERT_EQ(gameSoundInit(), 0);
    press(316);
    EXPECT_EQ(gameSoundGetMasterVolume(), 0) << "the last step down is silence";
    ASSERT_EQ(gameSoundSetMasterVolume(32000), 0);
    press(317);
    EXPECT_EQ(gameSoundGetMasterVolume(), 32767);
    press(316);
    EXPECT_EQ(gameSoundGetMasterVolume(), 32767 - 2047);
    gameSoundExit();
    queueExit();
    // Restored after gameSoundExit, so the sound system shuts down under the settings it was
    // started with.
    settings.sound = saved;
}

TEST_F(GameKeysTest, ScreenshotReportsOnTheMonitor)
{
    ASSERT_EQ(displayMonitorInit(), 0);
    // Sixteen bytes for the 4 x 4 picture, and 256 colours of 3 bytes for the palette.
    unsigned char pixels[16] = {};
    unsigned char palette[768] = {};
    EXPECT_EQ(gameTakeScreenshot(4, 4, pixels, palette), 0);
    EXPECT_TRUE(fileExists(mDir.file("scr00000.bmp")));
    EXPECT_EQ(lastMonitorLine(), "Screenshot saved");

    // A failed write is reported too.
    EXPECT_EQ(gameTakeScreenshot(4, 4, nullptr, palette), -1);
    EXPECT_EQ(lastMonitorLine(), "Screenshot failed");
}

}  // namespace
