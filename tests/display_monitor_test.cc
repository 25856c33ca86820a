#include "display_monitor.h"

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_manager.h"
#include "interface.h"

namespace {

// Font 101 for the monitor: every character 2 pixels wide, lines 10 pixels high, so 6 lines
// show and a first line may be 167 - 6 - 2 = 159 pixels wide.
static constexpr int kCharWidth = 2;

void fakeSetCurrent(int) { }

void fakeDraw(unsigned char *, const char *, int, int, int) { }

int fakeLineHeight()
{
    return 10;
}

int fakeStringWidth(const char *string)
{
    return (int)strlen(string) * kCharWidth;
}

int fakeCharacterWidth(int)
{
    return kCharWidth;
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
        // A word wider than the monitor is cut and the rest of the message dropped.
        { "a word too wide", std::string(100, 'w') + " more words",
            { bulleted(std::string(78, 'w')) } },
        { "a too-wide word on a continuation", "start " + std::string(100, 'z') + " dropped",
            { bulleted("start"), std::string(79, 'z') } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        displayMonitorReset();
        displayMonitorAddMessage(c.text.c_str());
        EXPECT_EQ(lines(), c.lines);
    }

    // The bar's content offset widens the monitor.
    gInterfaceBarContentOffset = 20;
    displayMonitorReset();
    displayMonitorAddMessage((std::string(80, 'a') + " b").c_str());
    EXPECT_EQ(lines(), std::vector<std::string> { bulleted(std::string(78, 'a')) });
    gInterfaceBarContentOffset = 0;
}

}  // namespace
