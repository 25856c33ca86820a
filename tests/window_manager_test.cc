/*
 * Runs the window manager on the fixture's simulated screen and checks its pixels, stacking, ids
 * and return codes. Screen output arrives in gTestScreen through the replaced blits, and is
 * compared with a picture that paintReference builds from the windows' own buffers. The random
 * scene also keeps a ZModel in step with the real manager, so that the expected stacking order
 * does not come from the code under test. Tests on WindowManagerFixture's default path start with
 * a running manager, while those on WindowManagerInitTest start it themselves and must undo a
 * failed start before the next attempt.
 */
#include "window_manager.h"

#include <algorithm>
#include <random>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw.h"
#include "keyboard.h"
#include "memory.h"
#include "menu.h"
#include "window_manager_fixture.h"
#include "xfile.h"

namespace {

// Adds two checks to the running manager: a comparison of the whole screen against a given order,
// and a way to read the real order back through the point query.
class WindowManagerTest : public WindowManagerFixture {
protected:
    // The order runs bottom to top. Failures here are non-fatal, so the caller goes on unless it
    // asks HasFailure itself.
    void expectScreenMatches(const std::vector<int> &order, const std::string &step)
    {
        SCOPED_TRACE(step);
        std::vector<unsigned char> expected = paintReference(order);
        int mismatches = 0;
        for (size_t index = 0; index < expected.size(); index++) {
            // The counter goes up for each wrong pixel, but just the first three are printed,
            // which keeps a badly wrong screen from flooding the log. The increment sits behind
            // the && and so leaves matching pixels uncounted.
            if (gTestScreen.pixels[index] != expected[index] && mismatches++ < 3) {
                ADD_FAILURE() << "pixel " << index % gTestScreenWidth << ","
                              << index / gTestScreenWidth << " is "
                              << (int)gTestScreen.pixels[index] << ", painter says "
                              << (int)expected[index];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Reads the z-order of windows that all cover (x, y) by peeling them off from the top.
    static std::vector<int> peelOrder(int x, int y)
    {
        std::vector<int> order;
        int windowId;
        // The query gives 0 once just the screen window is left and -1 off the screen, so the test
        // for > 0 ends the loop in both cases. Peeling destroys the windows, which also frees
        // their ids for the next caller.
        while ((windowId = windowGetAtPoint(x, y)) > 0) {
            order.push_back(windowId);
            windowDestroy(windowId);
        }
        // Ids were collected from the top down, so the screen window goes in last and the reversal
        // makes it the first entry, matching the bottom-to-top lists the tests use.
        order.push_back(0);
        std::reverse(order.begin(), order.end());
        return order;
    }
};

// An independent model of the stacking rules, for the randomised scene.
struct ZModel {
    // Bottom to top. The screen window holds index 0, and create and show leave it there.
    std::vector<int> order { 0 };
    // Indexed by window id. The parentheses matter: braces would make a vector of two elements
    // instead of MAX_WINDOW_COUNT zeros.
    std::vector<int> flags = std::vector<int>(MAX_WINDOW_COUNT, 0);

    int position(int windowId) const
    {
        // An id that is not in the order gives order.size(), one past the end, so callers must
        // pass a window that is live in the model.
        return (int)(std::find(order.begin(), order.end(), windowId) - order.begin());
    }

    void create(int windowId, int windowFlags)
    {
        // Ids are reused after a destroy, so the flags are overwritten rather than merged with
        // those of the former owner.
        flags[windowId] = windowFlags;
        order.push_back(windowId);
        if ((windowFlags & WINDOW_TOP_LAYER) == 0) {
            int at = (int)order.size() - 1;
            // A normal window sinks below the top-layer windows but stops at index 1, above the
            // screen window. With 1 and 2 in the top layer, a new 3 goes from { 0, 1, 2, 3 }
            // through { 0, 1, 3, 2 } to { 0, 3, 1, 2 }.
            while (at > 1 && (flags[order[at - 1]] & WINDOW_TOP_LAYER) != 0) {
                std::swap(order[at], order[at - 1]);
                at--;
            }
        }
    }

    void show(int windowId)
    {
        flags[windowId] &= ~WINDOW_HIDDEN;
        int at = position(windowId);
        bool top = (flags[windowId] & WINDOW_TOP_LAYER) != 0;
        // A top-layer window climbs to the end, a normal one stops under the first top-layer
        // window. With 3 in the top layer, showing 1 turns { 0, 1, 2, 3 } into { 0, 2, 1, 3 }.
        // WINDOW_NO_RAISE is not modelled, so the random scene must not create windows with it.
        while (
            at + 1 < (int)order.size() && (top || (flags[order[at + 1]] & WINDOW_TOP_LAYER) == 0)) {
            std::swap(order[at], order[at + 1]);
            at++;
        }
    }

    void destroy(int windowId)
    {
        order.erase(order.begin() + position(windowId));
    }
};

TEST_F(WindowManagerTest, RandomScenesComposeLikeAPainterWritingEachPixelOnce)
{
    // The fixed seed makes a failing step come back on the next run of the same build. Adding or
    // removing a random() call changes the scene from that point on.
    std::mt19937 random(11);
    ZModel model;
    std::vector<int> live;
    // The test picture starts out as 0xEE while paintReference starts from 0, so the backdrop has
    // to be painted before the first comparison.
    windowRefreshAll(&_scr_size);

    for (int step = 0; step < 300; step++) {
        int action = (int)(random() % 6);
        std::string what;
        // An empty list must lead to a create, since the other branch takes a remainder by
        // live.size(). With 12 windows live, action 0 is no longer a create and falls in with
        // action 1 as a show.
        if (live.empty() || (action == 0 && live.size() < 12)) {
            // Sizes reach 100 x 80 and so fit the 160 x 120 screen, which keeps windowCreate from
            // refusing them. Positions run from -20 to 179 and from -15 to 134, so many requests
            // lie partly or wholly off the screen.
            int width = 1 + (int)(random() % 100);
            int height = 1 + (int)(random() % 80);
            int flags = (random() % 4 == 0 ? WINDOW_TOP_LAYER : 0)
                | (random() % 5 == 0 ? WINDOW_HIDDEN : 0);
            int x = (int)(random() % 200) - 20;
            int y = (int)(random() % 150) - 15;
            int windowId = windowCreate(x, y, width, height, WINDOW_COLOR_BACKGROUND, flags);
            ASSERT_NE(windowId, -1);
            // The pattern's values lie between 1 and 199, so a window pixel cannot be mistaken for
            // the backdrop's 0.
            paintPattern(windowId);
            model.create(windowId, flags);
            live.push_back(windowId);
            // Nothing is drawn until it is refreshed.
            if ((flags & WINDOW_HIDDEN) == 0) {
                // Without this the reference would already hold the new window while the screen
                // did not. Hidden windows are left out of both.
                windowRefresh(windowId);
            }
            what = "create " + std::to_string(windowId);
        } else {
            int windowId = live[random() % live.size()];
            what = std::to_string(action) + " on " + std::to_string(windowId);
            switch (action) {
                case 0:
                case 1:
                    windowShow(windowId);
                    model.show(windowId);
                    break;
                case 2:
                    windowHide(windowId);
                    // Hiding changes no position in the order, so a later show starts from where
                    // the window was.
                    model.flags[windowId] |= WINDOW_HIDDEN;
                    break;
                case 3:
                    // The model needs no update: moving leaves the order alone, and paintReference
                    // reads the new place from the window's rect. No refresh follows, so the move
                    // itself has to repaint both the old and the new area.
                    _win_move(windowId, (int)(random() % 200) - 20, (int)(random() % 150) - 15);
                    break;
                case 4:
                    windowDestroy(windowId);
                    model.destroy(windowId);
                    live.erase(std::find(live.begin(), live.end(), windowId));
                    break;
                default: {
                    // Right and bottom are inclusive and can reach 218 and 178, past the screen.
                    // testScreenBlit reports a failure for a blit outside the screen, so this also
                    // checks the clipping.
                    Rect rect = { (int)(random() % 160), (int)(random() % 120), 0, 0 };
                    rect.right = rect.left + (int)(random() % 60);
                    rect.bottom = rect.top + (int)(random() % 60);
                    windowRefreshAll(&rect);
                    break;
                }
            }
        }
        expectScreenMatches(model.order, "step " + std::to_string(step) + ": " + what);
        // One wrong repaint tends to stay on the screen, so going on would report the same fault
        // again at later steps.
        if (HasFailure()) {
            return;
        }
    }

    // A whole-screen repaint and a partial one write each pixel of their area exactly once.
    Rect parts[] = { _scr_size, { 30, 20, 99, 70 }, { -10, -10, 5, 300 } };
    for (const Rect &part : parts) {
        gTestScreen.clearWrites();
        // The manager gets a copy, and the bounds check below keeps using the untouched part. For
        // { -10, -10, 5, 300 } that leaves columns 0 to 5 on 120 rows, 720 pixels with one write
        // each and none elsewhere.
        Rect rect = part;
        windowRefreshAll(&rect);
        for (int y = 0; y < gTestScreenHeight; y++) {
            for (int x = 0; x < gTestScreenWidth; x++) {
                bool inside =
                    x >= part.left && x <= part.right && y >= part.top && y <= part.bottom;
                ASSERT_EQ(gTestScreen.writes[y * gTestScreenWidth + x], inside ? 1 : 0)
                    << x << "," << y;
            }
        }
    }
    expectScreenMatches(model.order, "final");
}

TEST_F(WindowManagerTest, StackingRules)
{
    const int T = WINDOW_TOP_LAYER;

    struct Case {
        const char *name;
        std::vector<int> createFlags;  // ids 1, 2, ... in order
        std::vector<int> shows;
        std::vector<int> expected;  // bottom to top
    };

    // For "never below position 1", window 3 slips under top-layer window 2 to give { 0, 1, 3, 2
    // }, then 4 does the same and gives { 0, 1, 3, 4, 2 }.
    const Case cases[] = {
        { "normal window lands below the top layer", { T, T, 0 }, {}, { 0, 3, 1, 2 } },
        { "top-layer window lands on top", { T, T, 0, T }, {}, { 0, 3, 1, 2, 4 } },
        { "never below position 1", { 0, T, 0, 0 }, {}, { 0, 1, 3, 4, 2 } },
        { "show raises up to the top layer", { 0, 0, T }, { 1 }, { 0, 2, 1, 3 } },
        { "no-raise window stays", { WINDOW_NO_RAISE, 0 }, { 1 }, { 0, 1, 2 } },
        { "top-layer window goes to the very top", { T, T, T }, { 1 }, { 0, 2, 3, 1 } },
        { "raising passes hidden windows", { 0, WINDOW_HIDDEN, 0 }, { 1 }, { 0, 2, 3, 1 } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int id = 1;
        for (int flags : c.createFlags) {
            // Ids start at 1 again in each case because peelOrder destroyed the windows of the
            // case before. The windows share one rectangle, so the point (25, 25) lies in each of
            // them.
            ASSERT_EQ(windowCreate(20, 20, 30, 30, 7, flags), id++);
        }
        for (int windowId : c.shows) {
            windowShow(windowId);
        }
        // The point query answers for hidden windows too, which is why the hidden window 2 still
        // shows up in the peeled order.
        EXPECT_EQ(peelOrder(25, 25), c.expected);
    }

    // The screen window keeps its place and its life.
    windowShow(0);
    windowHide(0);
    windowDestroy(0);
    ASSERT_NE(windowGetWindow(0), nullptr);
    EXPECT_EQ(windowGetWindow(0)->flags & WINDOW_HIDDEN, 0);
    int windowId = windowCreate(0, 0, 10, 10, 7, 0);
    EXPECT_EQ(windowGetAtPoint(5, 5), windowId);
}

TEST_F(WindowManagerTest, PlacementKeepsWindowsOnTheScreen)
{
    struct Case {
        int x, y, width, height, flags;
        int left, top;  // -1: refused
    };

    // Alignment rounds to the nearest multiple of 4, so 5 gives 4 and 6 gives 8. For x 155 and
    // width 21 the rightmost fit is 139, whose nearest multiple 140 would end at column 160, one
    // past the last, so 136 is expected.
    const Case cases[] = {
        { -10, -3, 20, 20, 0, 0, 0 },
        { 150, 110, 20, 20, 0, 140, 100 },
        { 5, 0, 10, 10, WINDOW_ALIGN_X4, 4, 0 },
        { 6, 0, 10, 10, WINDOW_ALIGN_X4, 8, 0 },
        { 155, 0, 21, 10, WINDOW_ALIGN_X4, 136, 0 },
        { 0, 0, 160, 120, 0, 0, 0 },
        { 0, 0, 161, 10, 0, -1, -1 },
        { 0, 0, 10, 121, 0, -1, -1 },
        { 0, 0, 0, 10, 0, -1, -1 },
        { 0, 0, 10, -4, 0, -1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        int windowId = windowCreate(c.x, c.y, c.width, c.height, 7, c.flags);
        if (c.left == -1) {
            EXPECT_EQ(windowId, -1);
            continue;
        }
        ASSERT_NE(windowId, -1);
        Rect rect;
        ASSERT_EQ(windowGetRect(windowId, &rect), 0);
        EXPECT_EQ(rect.left, c.left);
        EXPECT_EQ(rect.top, c.top);
        // Window rectangles include their last column and row: a 20 wide window at 140 ends at
        // 159.
        EXPECT_EQ(rect.right, c.left + c.width - 1);
        EXPECT_EQ(rect.bottom, c.top + c.height - 1);
        EXPECT_EQ(windowGetWidth(windowId), c.width);
        EXPECT_EQ(windowGetHeight(windowId), c.height);
        // A window left over from these cases, such as the 160 x 120 one, would answer the point
        // queries below in place of the screen window.
        windowDestroy(windowId);
    }

    // Hidden windows still answer the point query; off the screen nothing does.
    int hidden = windowCreate(10, 10, 10, 10, 7, WINDOW_HIDDEN);
    EXPECT_EQ(windowGetAtPoint(12, 12), hidden);
    EXPECT_EQ(windowGetAtPoint(50, 50), 0);
    // Off the screen the answer is -1, which differs from the 0 for bare screen. Row 120 is the
    // first one below the screen.
    EXPECT_EQ(windowGetAtPoint(-1, 5), -1);
    EXPECT_EQ(windowGetAtPoint(5, 120), -1);

    // Unknown ids fail quietly.
    Rect rect;
    EXPECT_EQ(windowGetRect(33, &rect), -1);
    EXPECT_EQ(windowGetBuffer(-1), nullptr);
    EXPECT_EQ(windowGetWidth(50), -1);
    EXPECT_EQ(windowGetHeight(33), -1);
    // These calls return nothing to compare, so the check is that they come back without a crash.
    windowDestroy(-1);
    windowDestroy(33);
    windowShow(33);
    windowFill(33, 0, 0, 5, 5, 1);
    windowDrawText(33, "A", 0, 0, 0, 1);
}

TEST_F(WindowManagerTest, FiftyWindowsAtMostAndIdsAreReused)
{
    // Window 0 is the screen: 49 more make 50.
    for (int expected = 1; expected < 50; expected++) {
        ASSERT_EQ(windowCreate(0, 0, 4, 4, 7, 0), expected);
    }
    EXPECT_EQ(windowCreate(0, 0, 4, 4, 7, 0), -1);

    windowDestroy(7);
    windowDestroy(30);
    // The lowest free id is handed out first: 7 before 30, and after both the table is full again.
    EXPECT_EQ(windowCreate(0, 0, 4, 4, 7, 0), 7);
    EXPECT_EQ(windowCreate(0, 0, 4, 4, 7, 0), 30);
    EXPECT_EQ(windowCreate(0, 0, 4, 4, 7, 0), -1);
}

TEST_F(WindowManagerTest, ColoursResolveAndFlaggedFillsDrawNothing)
{
    struct Case {
        int color;
        int expected;  // -1: unchanged
    };

    const Case cases[] = {
        { 9, 9 },
        { WINDOW_COLOR_BACKGROUND, TEST_DEFAULT_COLORS[0] },
        { WINDOW_COLOR_DEFAULT_2, TEST_DEFAULT_COLORS[1] },
        { WINDOW_COLOR_DEFAULT_6, TEST_DEFAULT_COLORS[5] },
        { 9 | 0x10000, -1 },
        { WINDOW_COLOR_DEFAULT_2 | 0x2000000, -1 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.color);
        // Creation fills with the resolved colour; flag bits leave the buffer clear.
        int windowId = windowCreate(0, 0, 8, 6, c.color, 0);
        ASSERT_NE(windowId, -1);
        unsigned char *buffer = windowGetBuffer(windowId);
        // Index 47 is the last pixel of the 8 x 6 buffer, so the creation fill has to reach the
        // end.
        EXPECT_EQ(buffer[47], c.expected == -1 ? 0 : c.expected);

        memset(buffer, 77, 48);
        // Covers columns 2 to 4 on rows 1 and 2, six pixels. The 77 around them shows up a fill
        // that is too large or misplaced.
        windowFill(windowId, 2, 1, 3, 2, c.color);
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < 8; x++) {
                bool inside = x >= 2 && x < 5 && y >= 1 && y < 3 && c.expected != -1;
                ASSERT_EQ(buffer[y * 8 + x], inside ? c.expected : 77) << x << "," << y;
            }
        }
        windowDestroy(windowId);
    }

    // A fill that reaches past the window is cut to it.
    int windowId = windowCreate(0, 0, 8, 6, 3, 0);
    // The request spans columns -2 to 17 and rows 4 to 23. After the cut, rows 4 and 5 are filled
    // over their full width, and row 3 keeps the creation colour.
    windowFill(windowId, -2, 4, 20, 20, 5);
    unsigned char *buffer = windowGetBuffer(windowId);
    EXPECT_EQ(buffer[3 * 8 + 7], 3);
    EXPECT_EQ(buffer[4 * 8 + 0], 5);
    EXPECT_EQ(buffer[5 * 8 + 7], 5);
}

TEST_F(WindowManagerTest, TextFollowsItsFlags)
{
    const int WIDTH = 60;
    const int HEIGHT = 20;
    const int JUNK = 99;
    const int INK = 12;
    const char *TEXT = "AbZ";
    int lineHeight = fontGetLineHeight();
    ASSERT_GT(lineHeight, 0);
    int textWidth = fontGetStringWidth(TEXT);
    int monoWidth = fontGetMonospacedStringWidth(TEXT);
    // The edge cases leave two columns for the text, so it has to be wider than that to be cut or
    // refused.
    ASSERT_GT(textWidth, 4);
    // With equal widths the monospaced case would pass even if its flag were ignored.
    ASSERT_NE(textWidth, monoWidth);

    struct Case {
        const char *name;
        int x, y, width, flags;
        bool drawn;
        int boxWidth;  // of the fill and of the text
        bool filled;
    };

    // At WIDTH - 2 two columns remain: the text is dropped whole unless WINDOW_TEXT_CLIP cuts its
    // box to 2. Vertically, y = HEIGHT - lineHeight ends on the last row, 19, and one row lower
    // nothing is drawn.
    const Case cases[] = {
        { "measured", 3, 2, 0, 0, true, textWidth, true },
        { "monospaced measure", 3, 2, 0, 0x40000, true, monoWidth, true },
        { "given width", 3, 2, 40, 0, true, 40, true },
        { "no fill", 3, 2, 0, WINDOW_TEXT_NO_FILL, true, textWidth, false },
        { "past the right edge", WIDTH - 2, 2, 0, 0, false, 0, false },
        { "cut at the edge", WIDTH - 2, 2, 0, WINDOW_TEXT_CLIP, true, 2, true },
        { "past the bottom", 3, HEIGHT - lineHeight + 1, 0, 0, false, 0, false },
        { "last row that fits", 3, HEIGHT - lineHeight, 0, 0, true, textWidth, true },
    };

    int windowId = windowCreate(0, 0, WIDTH, HEIGHT, 5, 0);
    unsigned char *buffer = windowGetBuffer(windowId);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // JUNK differs from both the background 5 and the ink 12, so untouched pixels can be told
        // from filled and inked ones.
        memset(buffer, JUNK, WIDTH * HEIGHT);
        std::vector<unsigned char> expected(buffer, buffer + WIDTH * HEIGHT);
        if (c.drawn) {
            // The expected picture is built by the plain buffer and font calls: first the box in
            // the window's background colour, then the text over it, limited to the same width.
            unsigned char *at = expected.data() + c.y * WIDTH + c.x;
            if (c.filled) {
                bufferFill(at, c.boxWidth, lineHeight, WIDTH, 5);
            }
            fontDrawText(at, TEXT, c.boxWidth, WIDTH, INK | c.flags);
        }
        windowDrawText(windowId, TEXT, c.width, c.x, c.y, INK | c.flags);
        // Comparing the whole buffer also catches pixels written outside the text box.
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + WIDTH * HEIGHT), expected);
    }

    // Default colours reach the font resolved; the refresh flag shows the text at once.
    windowFill(windowId, 0, 0, WIDTH, HEIGHT, 5);
    // Shows the filled window first, so that the blits counted after clearWrites come from the
    // text call.
    windowRefresh(windowId);
    gTestScreen.clearWrites();
    windowDrawText(windowId, TEXT, 0, 3, 2, WINDOW_COLOR_DEFAULT_4 | WINDOW_TEXT_REFRESH);
    EXPECT_GT(gTestScreen.blits, 0);
    // A box of plain background would pass the loop's colour check, so at least one pixel must
    // carry the resolved ink, 214.
    bool inked = false;
    for (int y = 0; y < lineHeight; y++) {
        for (int x = 0; x < textWidth; x++) {
            unsigned char pixel = gTestScreen.at(3 + x, 2 + y);
            EXPECT_TRUE(pixel == 5 || pixel == TEST_DEFAULT_COLORS[3]) << (int)pixel;
            inked |= pixel == TEST_DEFAULT_COLORS[3];
        }
    }
    EXPECT_TRUE(inked);
}

TEST_F(WindowManagerTest, TextColumnsDrawLinesAndSeparators)
{
    int lineHeight = fontGetLineHeight();
    int windowId = windowCreate(0, 0, 120, 5 * lineHeight, 5, 0);
    unsigned char *buffer = windowGetBuffer(windowId);
    char first[] = "AB";
    char empty[] = "";
    char last[] = "C";
    char *lines[] = { first, empty, last };

    _win_text(windowId, lines, 3, 100, 4, 0, 12);

    std::vector<unsigned char> expected(120 * 5 * lineHeight, 5);
    fontDrawText(expected.data() + 4, "AB", 100, 120, 12);
    fontDrawText(expected.data() + 2 * lineHeight * 120 + 4, "C", 100, 120, 12);
    int separatorY = lineHeight + lineHeight / 2;
    for (int x = 4; x < 104; x++) {
        // The separator is a dark row above a light one, over the full column width of 100 from x
        // = 4 to 103.
        expected[separatorY * 120 + x] = TEST_DEFAULT_COLORS[2];
        expected[(separatorY + 1) * 120 + x] = TEST_DEFAULT_COLORS[1];
    }
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + expected.size()), expected);

    // Without a width an empty line leaves the window as it is.
    windowFill(windowId, 0, 0, 120, 5 * lineHeight, 5);
    // The separator takes its length from the width, so a width of 0 leaves nothing to draw.
    _win_text(windowId, &lines[1], 1, 0, 4, 0, 12);
    EXPECT_EQ(std::count(buffer, buffer + expected.size(), 5), (long)expected.size());
}

TEST_F(WindowManagerTest, BorderFramesTheWindow)
{
    int windowId = windowCreate(0, 0, 30, 20, 5, 0);
    windowDrawBorder(windowId);
    unsigned char *buffer = windowGetBuffer(windowId);
    // The window is 30 wide, so column 28 mirrors column 1 of the outer frame and column 24
    // mirrors column 5 of the inner one.
    auto at = [&](int x, int y) { return (int)buffer[y * 30 + x]; };
    EXPECT_EQ(at(0, 0), TEST_BLACK);
    EXPECT_EQ(at(29, 19), TEST_BLACK);
    EXPECT_EQ(at(10, 1), TEST_DEFAULT_COLORS[1]);   // raised outer frame: light top
    EXPECT_EQ(at(28, 10), TEST_DEFAULT_COLORS[2]);  // dark right
    EXPECT_EQ(at(10, 5), TEST_DEFAULT_COLORS[2]);   // sunken inner frame: dark top
    EXPECT_EQ(at(24, 10), TEST_DEFAULT_COLORS[1]);  // light right
    EXPECT_EQ(at(15, 10), 5);                       // the inside stays
}

TEST_F(WindowManagerTest, ButtonImagesAreComposedIntoTheirWindow)
{
    int windowId = windowCreate(10, 10, 20, 10, 5, 0);
    Window *window = windowGetWindow(windowId);

    auto makeButton = [&](int left, int top, int flags, unsigned char fill) {
        // Allocated with internal_malloc because the window takes over the button and frees it
        // when it is destroyed.
        Button *button = (Button *)internal_malloc(sizeof(Button));
        memset(button, 0, sizeof(*button));
        // The images belong to the vectors below, so the flag keeps them from being freed along
        // with the button.
        button->flags = flags | BUTTON_BORROWED_IMAGES;
        // Inclusive edges make the button 4 x 3, which matches the 12 bytes of each image.
        button->rect = { left, top, left + 3, top + 2 };
        // Static, so the pixels outlive the lambda call. Growing the outer vector moves the inner
        // ones, whose storage stays where it is, so the pointers held by earlier buttons remain
        // valid.
        static std::vector<std::vector<unsigned char>> images;
        images.emplace_back(12, fill);
        images.back()[0] = 0;  // one transparent pixel
        button->normalImage = images.back().data();
        images.emplace_back(12, (unsigned char)(fill + 1));
        button->disabledNormalImage = images.back().data();
        button->currentImage = button->normalImage;
        // Newest first.
        button->next = window->buttonListHead;
        if (window->buttonListHead != nullptr) {
            window->buttonListHead->prev = button;
        }
        window->buttonListHead = button;
        return button;
    };

    // The first button covers columns 2 to 5 and rows 2 to 4, the second columns 4 to 7 and rows 3
    // to 5. At (4, 3) the second has its transparent pixel and the first shows through with 40, at
    // (5, 3) the second gives 50.
    makeButton(2, 2, 0, 40);                   // oldest, overlapped by the next
    makeButton(4, 3, BUTTON_TRANSPARENT, 50);  // its pixel 0 shows the older button
    Button *disabled = makeButton(12, 5, BUTTON_DISABLED, 60);

    windowRefresh(windowId);
    auto screen = [](int x, int y) { return (int)gTestScreen.at(10 + x, 10 + y); };
    EXPECT_EQ(screen(2, 2), 0);   // opaque copy of the oldest keeps its 0
    EXPECT_EQ(screen(3, 2), 40);  //
    EXPECT_EQ(screen(4, 3), 40);  // transparent pixel of the newer one
    EXPECT_EQ(screen(5, 3), 50);
    EXPECT_EQ(screen(7, 5), 50);
    EXPECT_EQ(screen(1, 1), 5);
    EXPECT_EQ(screen(13, 5), 61);  // a disabled button shows its disabled image
    EXPECT_EQ(disabled->currentImage, disabled->disabledNormalImage);

    // Only the repainted part is blitted into the buffer.
    memset(window->buffer, 5, 200);
    // The rectangle is relative to the window. Column 3 lies inside it and gets the button's 40,
    // while column 6 lies outside and keeps the 5 set above.
    Rect part = { 0, 0, 4, 9 };
    windowRefreshRect(windowId, &part);
    EXPECT_EQ(window->buffer[2 * 20 + 3], 40);
    EXPECT_EQ(window->buffer[3 * 20 + 6], 5);

    // Destroying the window frees its buttons (the sanitizer checks).
    windowDestroy(windowId);
}

TEST_F(WindowManagerTest, RepaintsLeaveTheCursorOnTop)
{
    int windowId = windowCreate(20, 20, 40, 30, 5, 0);
    paintPattern(windowId);
    windowRefreshAll(&_scr_size);

    // A 4 x 4 cursor of colour 250 with one transparent pixel (0).
    static unsigned char image[16];
    memset(image, 250, sizeof(image));
    image[5] = 0;
    ASSERT_EQ(mouseSetFrame(image, 4, 4, 4, 0, 0, 0), 0);
    _mouse_set_position(30, 30);
    mouseShowCursor();

    // The cursor is laid over the painter's picture by hand. image[5] is its pixel (1, 1), so the
    // window's pattern must show at (31, 31).
    std::vector<unsigned char> expected = paintReference({ 0, windowId });
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            if (image[y * 4 + x] != 0) {
                expected[(30 + y) * gTestScreenWidth + 30 + x] = 250;
            }
        }
    }

    struct Repaint {
        const char *name;
        void (*run)(int windowId);
    };

    const Repaint repaints[] = {
        { "window", [](int id) { windowRefresh(id); } },
        { "all",
            [](int) {
                Rect rect = _scr_size;
                windowRefreshAll(&rect);
            } },
        { "part",
            [](int id) {
                // Relative to the window at (20, 20) this is 28 to 32 on the screen, so it cuts
                // through the cursor at 30 to 33. The cursor still has to come out whole.
                Rect rect = { 8, 8, 12, 12 };
                windowRefreshRect(id, &rect);
            } },
    };
    for (const Repaint &repaint : repaints) {
        SCOPED_TRACE(repaint.name);
        gTestScreen.clearWrites();
        repaint.run(windowId);
        EXPECT_EQ(gTestScreen.pixels, expected);
        // Each cursor pixel is written once, by the cursor.
        for (int y = 30; y < 34; y++) {
            for (int x = 30; x < 34; x++) {
                // A window blit followed by a cursor blit would count 2 here and flicker on a real
                // screen. The transparent pixel is included, so the cursor has to arrive already
                // merged with what lies under it.
                EXPECT_EQ(gTestScreen.writes[y * gTestScreenWidth + x], 1) << x << "," << y;
            }
        }
    }
    mouseHideCursor();
}

// Leaves the manager down after SetUp, so that each test picks its own start conditions. The
// default colours are not pinned either, as that happens together with the start.
class WindowManagerInitTest : public WindowManagerFixture {
protected:
    bool initOnSetUp() override
    {
        return false;
    }

    void cleanUpFailedInit()
    {
        // Releases what a failed start can leave behind, so that the next attempt begins afresh.
        // It calls directDrawFree directly, as testVideoExit would also raise the call count the
        // tests check.
        directDrawFree();
        textFontsExit();
        fontManagerReset();
        dbExit();
    }
};

TEST_F(WindowManagerInitTest, FailuresGiveTheirCodes)
{
    // Video init failures: the exit procedure runs for -1, not for 8.
    gTestVideoInitResult = -1;
    EXPECT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 1);
    EXPECT_EQ(gTestVideoExitCalls, 1);
    cleanUpFailedInit();

    gTestVideoInitResult = 8;
    EXPECT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 8);
    EXPECT_EQ(gTestVideoExitCalls, 1);
    cleanUpFailedInit();
    // Lets the later attempts get past the video step, so that the keyboard and the font decide
    // their result.
    gTestVideoInitResult = 0;

    // The keyboard is taken already, so input cannot start.
    ASSERT_EQ(keyboardInit(), 0);
    EXPECT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 11);
    // The test took the keyboard itself, so it has to give it back before the next attempt, which
    // must get as far as the fonts.
    keyboardFree();
    directInputFree();
    cleanUpFailedInit();
    EXPECT_EQ(windowGetWindow(0), nullptr);

    // No font at all.
    remove(mDir.file("font0.fon").c_str());
    EXPECT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 3);
    // Still 1 from the first attempt, so neither the keyboard failure nor the missing font ran the
    // exit procedure.
    EXPECT_EQ(gTestVideoExitCalls, 1);
    cleanUpFailedInit();
}

TEST_F(WindowManagerInitTest, LifeCycle)
{
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0x1 | WINDOW_DRAGGABLE), 0);
    // A second start while the manager is running is refused with 4, and the checks below find the
    // first one still in force.
    EXPECT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 4);
    // The file layer holds the working folder alone, under the empty folder name.
    ASSERT_NE(gXbaseHead, nullptr);
    EXPECT_STREQ(gXbaseHead->path, "");
    EXPECT_FALSE(gXbaseHead->isDbase);
    EXPECT_EQ(gXbaseHead->next, nullptr);

    Window *screen = windowGetWindow(0);
    ASSERT_NE(screen, nullptr);
    // The screen window has no buffer of its own, which is why paintReference skips it and leaves
    // the backdrop at 0.
    EXPECT_EQ(screen->buffer, nullptr);
    EXPECT_EQ(screen->width, gTestScreenWidth);
    EXPECT_EQ(screen->height, gTestScreenHeight);

    // Default flags join windows that ask for them.
    int windowId = windowCreate(0, 0, 10, 10, 7, WINDOW_USE_DEFAULTS | WINDOW_MODAL);
    // The defaults given to windowManagerInit are added when WINDOW_USE_DEFAULTS is set, and that
    // flag itself stays in the window's flags. The next window does without it and gets
    // WINDOW_MODAL alone.
    EXPECT_EQ(
        windowGetWindow(windowId)->flags, WINDOW_USE_DEFAULTS | WINDOW_MODAL | WINDOW_DRAGGABLE);
    windowId = windowCreate(0, 0, 10, 10, 7, WINDOW_MODAL);
    EXPECT_EQ(windowGetWindow(windowId)->flags, WINDOW_MODAL);

    windowManagerExit();
    EXPECT_EQ(gTestVideoExitCalls, 1);
    EXPECT_EQ(windowGetWindow(0), nullptr);
    EXPECT_EQ(windowCreate(0, 0, 10, 10, 7, 0), -1);
    Rect rect = { 0, 0, 10, 10 };
    // After the exit a repaint and a second exit must do nothing, and the video exit count stays
    // at 1.
    windowRefreshAll(&rect);
    windowManagerExit();
    EXPECT_EQ(gTestVideoExitCalls, 1);

    // It comes up again after an exit.
    fontManagerReset();
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
    EXPECT_EQ(windowCreate(0, 0, 10, 10, 7, 0), 1);
}

// The manager places timed messages by its screen's height: 16 rows from the top, or 10 on a
// screen whose bottom row is 478 or less.
TEST_F(WindowManagerInitTest, TimedMessagesSitHigherOnShortScreens)
{
    struct Case {
        int screenHeight;
        int top;
    };

    // The bottom row is the height less one: 479 gives 478 and so 10, while 480 gives 479 and so
    // 16.
    const Case cases[] = { { 120, 10 }, { 479, 10 }, { 480, 16 }, { 600, 16 } };
    const int savedHeight = gTestScreenHeight;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenHeight);
        gTestScreenHeight = c.screenHeight;
        fontManagerReset();
        // An ASSERT would leave the function here and skip the restore at the end, so later tests
        // would run with the wrong screen height.
        if (windowManagerInit(testVideoInit, testVideoExit, 0) != 0) {
            ADD_FAILURE() << "no window manager";
            continue;
        }
        int slot = timedMessageShow("note");
        EXPECT_NE(slot, -1);
        Rect rect = {};
        EXPECT_EQ(windowGetRect(timedMessageGetWindow(slot), &rect), 0);
        EXPECT_EQ(rect.top, c.top);
        // Without this exit the next round's start would be refused with 4.
        windowManagerExit();
    }
    gTestScreenHeight = savedHeight;
}

TEST_F(WindowManagerTest, TitleMessageBoxAndPaletteFiles)
{
    std::string longTitle(300, 'x');
    longTitle[0] = 'T';
    programWindowSetTitle(longTitle.c_str());
    // The title keeps its first 255 characters, which leaves the leading T in place. A null title
    // changes nothing, as the next check shows.
    EXPECT_EQ(std::string(gProgramWindowTitle), longTitle.substr(0, 255));
    programWindowSetTitle(nullptr);
    EXPECT_EQ(strlen(gProgramWindowTitle), 255u);

    EXPECT_EQ(showMesageBox("Out of memory"), 1);
    EXPECT_EQ(gTestMessageBoxTexts, std::vector<std::string> { "Out of memory" });

    // Palette files go through the file layer by handle.
    mDir.write("pal.bin", std::string("0123456789"));
    int handle = paletteOpenFileImpl("pal.bin", 0x200);
    ASSERT_GT(handle, 0);
    // Zeroed, so that the four bytes read form a terminated string.
    char buffer[16] = {};
    EXPECT_EQ(paletteReadFileImpl(handle, buffer, 4), 4);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(paletteCloseFileImpl(handle), 0);
    // A closed handle is refused for reading and for a second close, both with -1.
    EXPECT_EQ(paletteReadFileImpl(handle, buffer, 4), -1);
    EXPECT_EQ(paletteCloseFileImpl(handle), -1);
    EXPECT_EQ(paletteOpenFileImpl("missing.pal", 0), -1);

    handle = paletteOpenFileImpl("written.pal", 0x1 | 0x200);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(paletteCloseFileImpl(handle), 0);
    // Nothing was written to the handle, so opening it must have created the file. The relative
    // name lands in mDir because SetUp made that the working folder.
    EXPECT_TRUE(fileExists(mDir.file("written.pal")));
}

}  // namespace
