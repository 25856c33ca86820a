#include "display_monitor.h"

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "combat.h"
#include "compat.h"
#include "font_manager.h"
#include "game_mouse.h"
#include "input.h"
#include "interface.h"
#include "mouse.h"
#include "shell_screen_fixture.h"

namespace {

// Font 101 for the monitor: every character 2 pixels wide (unless a test widens them), lines 10
// pixels high, so 6 lines show and a first line may be 167 - 6 - 2 = 159 pixels wide.
int gCharWidth = 2;

void fakeSetCurrent(int) { }

void fakeDraw(unsigned char *, const char *, int, int, int) { }

int fakeLineHeight()
{
    return 10;
}

int fakeStringWidth(const char *string)
{
    return (int)strlen(string) * gCharWidth;
}

int fakeCharacterWidth(int)
{
    return gCharWidth;
}

int fakeZero()
{
    return 0;
}

int fakeStringZero(const char *)
{
    return 0;
}

class DisplayMonitorTest : public testing::Test {
protected:
    void TearDown() override
    {
        displayMonitorExit();
        fontManagerReset();
        gCharWidth = 2;
    }

    static void addFont()
    {
        FontManager font = { DISPLAY_MONITOR_FONT, DISPLAY_MONITOR_FONT, fakeSetCurrent, fakeDraw,
            fakeLineHeight, fakeStringWidth, fakeCharacterWidth, fakeStringWidth, fakeZero,
            fakeStringZero, fakeZero };
        ASSERT_EQ(fontManagerAdd(&font), 0);
    }

    // The lines from slot first on, up to the first empty slot.
    static std::vector<std::string> lines(int first = 0)
    {
        std::vector<std::string> result;
        for (int slot = first; slot < DISPLAY_MONITOR_LINES_CAPACITY; slot++) {
            if (gDisplayMonitorLines[slot][0] == '\0') {
                break;
            }
            result.push_back(gDisplayMonitorLines[slot]);
        }
        return result;
    }

    static std::string bulleted(const std::string &text)
    {
        return std::string(1, (char)DISPLAY_MONITOR_BULLET) + text;
    }
};

TEST_F(DisplayMonitorTest, DropsMessagesOutsideItsLife)
{
    EXPECT_EQ(displayMonitorAddMessage("before"), -1);
    ASSERT_EQ(displayMonitorInit(), 0);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(displayMonitorAddMessage("during"), 0);
    EXPECT_EQ(displayMonitorAddMessage(nullptr), -1);
    EXPECT_EQ(displayMonitorInit(), 0);  // a second start keeps the log
    displayMonitorExit();
    EXPECT_EQ(displayMonitorAddMessage("after"), -1);
    displayMonitorExit();
    EXPECT_EQ(lines(), std::vector<std::string> { bulleted("during") });
}

TEST_F(DisplayMonitorTest, ResetEmptiesTheLogLikeAFreshStart)
{
    ASSERT_EQ(displayMonitorInit(), 0);
    for (int index = 0; index < 130; index++) {
        displayMonitorAddMessage("message");
    }
    EXPECT_EQ(displayMonitorReset(), 0);
    EXPECT_TRUE(lines().empty());

    // The next line goes to slot 0 again, as after a fresh start.
    displayMonitorAddMessage("first");
    EXPECT_EQ(lines(), std::vector<std::string> { bulleted("first") });
}

TEST_F(DisplayMonitorTest, RingKeepsTheLast100Lines)
{
    ASSERT_EQ(displayMonitorInit(), 0);
    for (int index = 0; index < 105; index++) {
        displayMonitorAddMessage(("m" + std::to_string(index)).c_str());
    }
    for (int slot = 0; slot < DISPLAY_MONITOR_LINES_CAPACITY; slot++) {
        SCOPED_TRACE(slot);
        int message = slot < 5 ? slot + 100 : slot;
        EXPECT_EQ(gDisplayMonitorLines[slot], bulleted("m" + std::to_string(message)));
    }
}

TEST_F(DisplayMonitorTest, WrapsAtSpacesToTheMonitorWidth)
{
    addFont();
    ASSERT_EQ(displayMonitorInit(), 0);

    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
    };

    std::string words;
    for (int index = 0; index < 9; index++) {
        words += "abcdefgh ";  // 9 characters, 18 pixels
    }
    const std::vector<Case> cases = {
        { "fits", "short message", { bulleted("short message") } },
        // 79 characters (158 pixels) fit the first line; it keeps 78 of them after the bullet.
        { "first line limit", std::string(79, 'a') + " b",
            { bulleted(std::string(78, 'a')), "b" } },
        { "cut at the last space that fits", words + "tail",
            { bulleted(words.substr(0, 71)), "abcdefgh tail" } },
        // A continuation has no bullet: 80 characters (160 pixels) fit, 79 are kept.
        { "continuation limit", "x " + std::string(80, 'c') + " d",
            { bulleted("x"), std::string(79, 'c'), "d" } },
        // A word wider than the monitor is broken where the slot or the width ends, and the
        // rest of the message follows (it used to be dropped).
        { "a word too wide", std::string(100, 'w') + " more words",
            { bulleted(std::string(78, 'w')), std::string(22, 'w') + " more words" } },
        { "a too-wide word on a continuation", "start " + std::string(100, 'z') + " kept",
            { bulleted("start"), std::string(79, 'z'), std::string(21, 'z') + " kept" } },
        // No line starts with a blank, whether the message has them or a cut leaves them.
        { "leading blanks", "  short message", { bulleted("short message") } },
        { "cut between two blanks", std::string(79, 'a') + "  b",
            { bulleted(std::string(78, 'a')), "b" } },
        { "blanks after the last cut", std::string(78, 'a') + "   ",
            { bulleted(std::string(78, 'a')) } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        displayMonitorReset();
        displayMonitorAddMessage(c.text.c_str());
        EXPECT_EQ(lines(), c.lines);
    }

    // Wider characters: the width, not the slot, breaks the word (157 pixels hold 39).
    gCharWidth = 4;
    displayMonitorReset();
    displayMonitorAddMessage(std::string(90, 'q').c_str());
    EXPECT_EQ(lines(),
        (std::vector<std::string> {
            bulleted(std::string(39, 'q')), std::string(40, 'q'), std::string(11, 'q') }));
    gCharWidth = 2;

    // The bar's content offset widens the monitor.
    gInterfaceBarContentOffset = 20;
    displayMonitorReset();
    displayMonitorAddMessage((std::string(80, 'a') + " b").c_str());
    EXPECT_EQ(lines(), std::vector<std::string> { bulleted(std::string(78, 'a')) });
    gInterfaceBarContentOffset = 0;
}

TEST_F(DisplayMonitorTest, ScrollingStopsAtBothEnds)
{
    ASSERT_EQ(displayMonitorInit(), 0);
    for (int index = 0; index < 3; index++) {
        displayMonitorAddMessage("line");
    }
    ASSERT_EQ(displayMonitorGetViewSlot(), 3);

    // Down does nothing with the newest line at the bottom.
    displayMonitorScrollDownOnMouseDown(-1, -1);
    EXPECT_EQ(displayMonitorGetViewSlot(), 3);

    // Up goes back through all 100 slots, empty ones of a young log included, and stops one
    // step before it would wrap round to the newest line.
    int steps = 0;
    for (int click = 0; click < 150; click++) {
        int before = displayMonitorGetViewSlot();
        displayMonitorScrollUpOnMouseDown(-1, -1);
        steps += displayMonitorGetViewSlot() != before ? 1 : 0;
    }
    EXPECT_EQ(steps, DISPLAY_MONITOR_LINES_CAPACITY - 1);
    EXPECT_EQ(displayMonitorGetViewSlot(), 4);

    // A new message brings the view back to the newest line.
    displayMonitorAddMessage("newest");
    EXPECT_EQ(displayMonitorGetViewSlot(), 4);
    displayMonitorScrollUpOnMouseDown(-1, -1);
    displayMonitorScrollUpOnMouseDown(-1, -1);
    for (int click = 0; click < 5; click++) {
        displayMonitorScrollDownOnMouseDown(-1, -1);
    }
    EXPECT_EQ(displayMonitorGetViewSlot(), 4);

    // While disabled the halves ignore clicks.
    displayMonitorDisable();
    displayMonitorScrollUpOnMouseDown(-1, -1);
    EXPECT_EQ(displayMonitorGetViewSlot(), 4);
    displayMonitorEnable();
    displayMonitorScrollUpOnMouseDown(-1, -1);
    EXPECT_EQ(displayMonitorGetViewSlot(), 3);
}

// The arrows point the way the view would move; leaving either half brings the arrow back.
TEST_F(DisplayMonitorTest, HalvesShowTheirArrowCursors)
{
    const struct {
        void (*proc)(int, int);
        int cursor;
    } cases[] = {
        { displayMonitorScrollUpOnMouseEnter, GAME_MOUSE_CURSOR_SMALL_ARROW_UP },
        { displayMonitorOnMouseExit, GAME_MOUSE_CURSOR_ARROW },
        { displayMonitorScrollDownOnMouseEnter, GAME_MOUSE_CURSOR_SMALL_ARROW_DOWN },
        { displayMonitorOnMouseExit, GAME_MOUSE_CURSOR_ARROW },
    };

    int cursor = gameMouseGetCursor();
    for (const auto &c : cases) {
        c.proc(-1, -1);
        EXPECT_EQ(gameMouseGetCursor(), c.cursor);
    }
    gameMouseSetCursor(cursor);
}

unsigned int gNow;
std::vector<std::string> gBeeps;

unsigned int fakeNow()
{
    return gNow;
}

int countBeep(const char *name)
{
    gBeeps.push_back(name);
    return 0;
}

TEST_F(DisplayMonitorTest, BeepsAtMostTwiceASecondAndNeverInCombat)
{
    compatSetTimeProc(fakeNow);
    displayMonitorSetBeepProc(countBeep);
    gBeeps.clear();
    ASSERT_EQ(displayMonitorInit(), 0);

    // The beep reads the tickers' clock, which each input poll stamps.
    struct Step {
        unsigned int time;
        int combatState;
        size_t beeps;  // after the message
    };

    const Step steps[] = {
        { 1000000, 0, 1 },
        { 1000499, 0, 1 },  // within 500 ms of the first
        { 1000500, 0, 2 },
        { 1002000, 1, 2 },  // combat
        { 1003000, 0, 3 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.time);
        gNow = step.time;
        tickersExecute();
        gCombatState = step.combatState;
        displayMonitorAddMessage("news");
        EXPECT_EQ(gBeeps.size(), step.beeps);
    }
    EXPECT_EQ(gBeeps, std::vector<std::string>(3, "monitor"));

    gCombatState = 0;
    displayMonitorSetBeepProc(nullptr);
    compatSetTimeProc(nullptr);
}

}  // namespace

// The monitor in a bar window at the bottom of a 640 x 480 screen, over a bar picture of one
// colour, with the shell's block font (6 pixels a character, lines 10 high: 6 lines show).
class DisplayMonitorWindowTest : public ShellScreenFixture {
protected:
    static constexpr unsigned char kBar = 88;
    static constexpr unsigned char kText = 77;
    static constexpr int kBarTop = 380;

    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writeBarArt(640);
        _colorTable[0x03E0] = kText;
        mBar = windowCreate(0, kBarTop, 640, 100, 0, 0);
        ASSERT_NE(mBar, -1);
        gInterfaceBarWindow = mBar;
        displayMonitorSetBeepProc(ignoreBeep);
    }

    void TearDown() override
    {
        displayMonitorExit();
        displayMonitorSetBeepProc(nullptr);
        gInterfaceBarWindow = -1;
        ShellScreenFixture::TearDown();
    }

    static int ignoreBeep(const char *)
    {
        return 0;
    }

    // Interface art 16, the bar's picture; width 0 leaves it out.
    void writeBarArt(int width)
    {
        artExit();
        std::vector<std::string> names(20, "none.frm");
        if (width > 0) {
            names[16] = "iface.frm";
            mDir.write("art/intrface/iface.frm",
                frmBuild(frmSingleDirection({ shell_screen::solidFrame(width, 99, kBar) })).bytes);
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        ASSERT_EQ(artInit(), 0);
    }

    // Each visible line's {first column, length} of text, from the top; {-1, 0} for none.
    std::vector<std::pair<int, int>> shownLines() const
    {
        std::vector<std::pair<int, int>> result;
        Window *window = windowGetWindow(mBar);
        for (int line = 0; line < 6; line++) {
            auto [first, last] = runOf(window, DISPLAY_MONITOR_Y + line * 10, kText);
            result.push_back({ first, first == -1 ? 0 : last - first + 1 });
        }
        return result;
    }

    std::string console() const
    {
        std::vector<unsigned char> bytes = readFileBytes(mDir.file("console.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

    int mBar = -1;
};

TEST_F(DisplayMonitorWindowTest, DrawsTheLastLinesAsAStaircaseAndScrollsOnClicks)
{
    ASSERT_EQ(displayMonitorInit(), 0);
    // Message k has k + 1 characters, so a line's length tells which message it shows.
    for (int message = 0; message < 8; message++) {
        displayMonitorAddMessage(std::string((size_t)message + 1, 'a').c_str());
    }

    // Messages 2 to 7, each line one pixel further right; the bullet is a character too.
    std::vector<std::pair<int, int>> expected;
    for (int line = 0; line < 6; line++) {
        expected.push_back({ 23 + line, (line + 2 + 2) * 6 });
    }
    EXPECT_EQ(shownLines(), expected);
    Window *window = windowGetWindow(mBar);
    EXPECT_EQ(window->buffer[(DISPLAY_MONITOR_Y + 5) * 640 + 23], kBar) << "the background";

    // A click on the upper half shows one line further back, on the lower half one forward.
    int up = -1;
    int down = -1;
    displayMonitorGetScrollButtons(&up, &down);
    ASSERT_NE(up, -1);
    ASSERT_NE(down, -1);
    auto click = [](int x, int y) {
        _mouse_set_position(x, kBarTop + y);
        for (int poll = 0; poll < 2; poll++) {  // off the last half, onto this one
            _mouse_simulate_input(0, 0, 0);
            _win_check_all_buttons();
        }
        _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
        _win_check_all_buttons();
        _mouse_simulate_input(0, 0, 0);
        _win_check_all_buttons();
    };
    mouseShowCursor();
    click(100, 30);
    EXPECT_EQ(shownLines()[0].second, (1 + 2) * 6) << "message 1 on top";
    EXPECT_EQ(shownLines()[5].second, (6 + 2) * 6) << "message 6 at the bottom";
    click(100, 60);
    EXPECT_EQ(shownLines(), expected);

    // A disabled monitor ignores them.
    displayMonitorDisable();
    click(100, 30);
    EXPECT_EQ(shownLines(), expected);
    displayMonitorEnable();
    mouseHideCursor();

    // Reset empties the monitor down to its background.
    displayMonitorReset();
    const std::vector<std::pair<int, int>> empty(6, { -1, 0 });
    EXPECT_EQ(shownLines(), empty);
}

TEST_F(DisplayMonitorWindowTest, WithoutTheBarPictureInitFailsAndDropsMessages)
{
    struct Case {
        int artWidth;
        int result;
    };

    // A picture narrower than the monitor's right edge is refused, not read past its end.
    const Case cases[] = { { 0, -1 }, { 100, -1 }, { 640, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.artWidth);
        writeBarArt(c.artWidth);
        EXPECT_EQ(displayMonitorInit(), c.result);
        EXPECT_EQ(displayMonitorAddMessage("hello"), c.result);
        displayMonitorExit();
    }
}

TEST_F(DisplayMonitorWindowTest, ConsoleFileHoldsEachMessageRaw)
{
    setMisc("ConsoleOutputPath", "console.txt");
    ASSERT_EQ(displayMonitorInit(), 0);
    std::string longMessage = std::string(40, 'x') + " " + std::string(40, 'y');
    displayMonitorAddMessage("You hit the rat for 3 points.");
    displayMonitorAddMessage(longMessage.c_str());
    displayMonitorReset();
    EXPECT_EQ(console(), "You hit the rat for 3 points.\n" + longMessage + "\n");
    displayMonitorExit();
    displayMonitorAddMessage("after exit");
    EXPECT_EQ(console(), "You hit the rat for 3 points.\n" + longMessage + "\n");

    // Bursts reach the file every 20 lines, not at each one.
    ASSERT_EQ(displayMonitorInit(), 0);
    for (int message = 1; message <= 20; message++) {
        displayMonitorAddMessage("line");
        EXPECT_EQ(console().size(), message < 20 ? 0u : 100u) << message;
    }
    displayMonitorExit();

    // A second start truncates the file; an empty setting makes none.
    ASSERT_EQ(displayMonitorInit(), 0);
    displayMonitorExit();
    EXPECT_EQ(console(), "");
    remove(mDir.file("console.txt").c_str());
    setMisc("ConsoleOutputPath", "");
    ASSERT_EQ(displayMonitorInit(), 0);
    displayMonitorAddMessage("not copied");
    displayMonitorExit();
    EXPECT_FALSE(fileExists(mDir.file("console.txt")));

    // A file that cannot be made leaves the copy off without a word.
    setMisc("ConsoleOutputPath", "no/such/folder/console.txt");
    ASSERT_EQ(displayMonitorInit(), 0);
    EXPECT_EQ(displayMonitorAddMessage("still shown"), 0);
}
