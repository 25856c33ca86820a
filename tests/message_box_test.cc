/*
 * Opens real dialog boxes and checks their size, answers, text layout and buttons. showDialogBox
 * does not return until the box is closed, so the show helper runs it under withFrames, whose
 * per-frame callback inspects the window on frame 0 and then queues the keys that close it. Layout
 * is read back from the window's pixels: title and lines are drawn in different colours, and
 * rowsOf and runOf look for a colour. An answer is 1 for yes or done, 0 for no or Escape, and -1
 * when the box could not be shown.
 */
#include "message_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "debug_capture.h"
#include "shell_screen_fixture.h"

namespace {

// The two text colours must differ from each other, or the title's rows could not be told from the
// lines' rows.
constexpr unsigned char kTitle = 70;
constexpr unsigned char kLine = 71;
constexpr int kSmallWidth = 280;
constexpr int kLargeWidth = 345;

// The defaults let a test spell out just the leading members; a box without a second button or
// flags stops after its lines.
struct Box {
    const char *title = nullptr;
    std::vector<std::string> lines;
    const char *second = nullptr;
    int flags = 0;
};

class MessageBoxTest : public ShellScreenFixture {
protected:
    // Opens the box; on its first frame look sees its window, then the keys are queued. A box
    // that ignores its keys is closed with Escape after a while (and answers 0).
    int show(const Box &box, std::vector<int> keys, std::function<void(Window *)> look = nullptr)
    {
        // These pointers lead into the strings of box.lines, which outlive the call because box is
        // held by reference until show returns.
        std::vector<const char *> lines;
        for (const std::string &line : box.lines) {
            lines.push_back(line.c_str());
        }
        return withFrames(
            [&](int frame) {
                if (frame == 0) {
                    // The look comes before the keys, while nothing has been queued that could
                    // close the box.
                    if (look) {
                        look(topWindow());
                    }
                    for (int key : keys) {
                        enqueueInputEvent(key);
                    }
                } else if (frame == 30) {
                    enqueueInputEvent(KEY_ESCAPE);
                }
            },
            [&] {
                // A box without lines passes a null array along with the count 0.
                return showDialogBox(box.title, lines.empty() ? nullptr : lines.data(),
                    (int)lines.size(), 100, 80, kTitle, box.second, kLine, box.flags);
            });
    }

    int widthOf(const Box &box)
    {
        // Stays -1 if the look never runs, and that matches none of the expected widths.
        int width = -1;
        show(box, { KEY_ESCAPE }, [&](Window *window) { width = window->width; });
        return width;
    }
};

TEST_F(MessageBoxTest, SizeFollowsFlagsButtonsAndText)
{
    // Characters are 6 pixels wide, so one letter more or less puts a line on either side of the
    // small box's limit.
    const std::string wide(29, 'w');    // 174 pixels
    const std::string narrow(28, 'w');  // 168 pixels
    const std::vector<std::string> four(4, "line");
    const std::vector<std::string> five(5, "line");

    struct Case {
        const char *name;
        Box box;
        int width;
    };

    // The title counts as a line: with four lines it makes five, which fit the small box, and with
    // five it makes six, which do not. The small flag overrides the line count, but a second
    // button still forces the large box.
    const Case cases[] = {
        { "title and four lines", { "T", four }, kSmallWidth },
        { "title and five lines", { "T", five }, kLargeWidth },
        { "five lines without a title", { nullptr, five }, kSmallWidth },
        { "small flag with one button", { "T", five, nullptr, MESSAGE_BOX_SMALL }, kSmallWidth },
        { "small flag with two buttons", { "T", {}, "Back", MESSAGE_BOX_SMALL }, kLargeWidth },
        { "yes/no", { "T", {}, nullptr, MESSAGE_BOX_YES_NO }, kLargeWidth },
        { "large flag", { "T", {}, nullptr, MESSAGE_BOX_LARGE }, kLargeWidth },
        { "a line of 168 pixels", { "T", { narrow } }, kSmallWidth },
        { "a line of 174 pixels", { "T", { wide } }, kLargeWidth },
        { "a title of 174 pixels", { wide.c_str(), {} }, kLargeWidth },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(widthOf(c.box), c.width) << c.name;
    }
}

TEST_F(MessageBoxTest, KeysAndButtonsAnswer)
{
    const Box yesNo = { "Sure?", {}, nullptr, MESSAGE_BOX_YES_NO };
    const Box done = { "Note", {}, nullptr, 0 };

    struct Case {
        const char *name;
        // Refers to one of the two boxes above, which therefore have to outlive the table.
        const Box &box;
        std::vector<int> keys;
        int result;
    };

    // Codes 500 and 501 stand for the first and second button. In the last row, 'n' and 'N' would
    // have answered 0 if a plain box took them, so the result 1 shows they were passed over until
    // 500 arrived.
    const Case cases[] = {
        { "y", yesNo, { 'y' }, 1 },
        { "Y", yesNo, { 'Y' }, 1 },
        { "n", yesNo, { 'n' }, 0 },
        { "N", yesNo, { 'N' }, 0 },
        { "Enter", yesNo, { KEY_RETURN }, 1 },
        { "Escape", yesNo, { KEY_ESCAPE }, 0 },
        { "yes button", yesNo, { 500 }, 1 },
        { "no button", yesNo, { 501 }, 0 },
        { "y outside a yes/no box", done, { 'y', 'Y', KEY_RETURN }, 1 },
        { "n outside a yes/no box", done, { 'n', 'N', 500 }, 1 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(show(c.box, c.keys), c.result) << c.name;
        EXPECT_EQ(windowGetCount(), 1) << c.name << ": the box is gone";
    }
}

TEST_F(MessageBoxTest, QuitRequestAnswersYesAtOnce)
{
    _game_user_wants_to_quit = 2;
    // No key is queued, and the fallback Escape would answer 0, so the 1 can come only from the
    // quit request.
    EXPECT_EQ(show({ "Sure?", {}, nullptr, MESSAGE_BOX_YES_NO }, {}), 1);
    EXPECT_EQ(show({ "Sure?", {}, nullptr, MESSAGE_BOX_YES_NO }, { 'n' }), 1);
    EXPECT_LT(shell_screen::gFrame, 30) << "closed before the fallback Escape";
}

TEST_F(MessageBoxTest, MissingPartsShowNothing)
{
    fontSetCurrent(102);
    writeDbox(false);
    // Escape in an open box answers 0, so -1 tells a box that never opened from one that was
    // closed.
    EXPECT_EQ(show({ "Note", {} }, { KEY_ESCAPE }), -1);
    EXPECT_EQ(windowGetCount(), 1) << "no window stays";
    EXPECT_EQ(fontGetCurrent(), 102);

    // Only the second button, which DBOX.MSG does not label, still shows.
    EXPECT_EQ(
        show({ "Note", {}, "Back", MESSAGE_BOX_DONE_HIDDEN | MESSAGE_BOX_LARGE }, { 501 }), -1);
    EXPECT_EQ(show({ "Note", {}, nullptr, MESSAGE_BOX_DONE_HIDDEN }, { KEY_RETURN }), 1)
        << "a box without buttons needs no labels";

    writeDbox(true);
    // Art is shut down before its files are rewritten and then started again, so that the box
    // meets the changed files and not art loaded earlier.
    artExit();
    writeArt(false);
    ASSERT_EQ(artInit(), 0);
    EXPECT_EQ(show({ "Note", {} }, { KEY_ESCAPE }), -1);
    EXPECT_EQ(windowGetCount(), 1);
}

TEST_F(MessageBoxTest, CallersFontComesBack)
{
    fontSetCurrent(102);
    EXPECT_EQ(show({ "Note", { "one", "two" }, "Back" }, { KEY_ESCAPE }), 0);
    EXPECT_EQ(fontGetCurrent(), 102);
}

TEST_F(MessageBoxTest, TextIsCentredAndCutAtTheLastLine)
{
    // Small box: title and one line, centred in five lines of 10 pixels from y 23.
    show({ "Title", { "line" } }, { KEY_ESCAPE }, [&](Window *window) {
        // Title and line fill two of the five rows. The three left over are 30 pixels, half of
        // which go above: 23 + 15 = 38 for the title and 48 for the line.
        EXPECT_EQ(rowsOf(window, kTitle), std::vector<int>({ 38 }));
        EXPECT_EQ(rowsOf(window, kLine), std::vector<int>({ 48 }));
        // Five characters are 30 pixels wide, so the title starts at (280 - 30) / 2 = 125 and ends
        // at 154, both ends included.
        EXPECT_EQ(runOf(window, 38, kTitle), std::make_pair(125, 154)) << "centred";
    });

    show({ "Title", { "line" }, nullptr, MESSAGE_BOX_NO_VERTICAL_CENTERING | MESSAGE_BOX_NORMAL },
        { KEY_ESCAPE }, [&](Window *window) {
            // With these two flags neither centring applies: text starts on the first row, 23, and
            // at column 29.
            EXPECT_EQ(rowsOf(window, kTitle), std::vector<int>({ 23 }));
            EXPECT_EQ(runOf(window, 23, kTitle).first, 29) << "at the margin";
            EXPECT_EQ(runOf(window, 33, kLine).first, 29);
        });

    // Large box: six lines from y 27; the tenth line has no place.
    std::vector<std::string> ten(10, "line");
    // The title takes the first of the six rows, so just five of the ten lines are drawn, the last
    // at 77.
    show({ "Title", ten }, { KEY_ESCAPE }, [&](Window *window) {
        EXPECT_EQ(window->width, kLargeWidth);
        EXPECT_EQ(rowsOf(window, kTitle), std::vector<int>({ 27 }));
        EXPECT_EQ(rowsOf(window, kLine), std::vector<int>({ 37, 47, 57, 67, 77 }));
    });

    // A line wider than the text area (287 pixels) wraps into pieces of its own.
    std::string longLine;
    // The text comes to 432 pixels against a text area of 345 - 58 = 287, so it needs two pieces.
    for (int word = 0; word < 12; word++) {
        longLine += "wordy ";  // 12 x 36 pixels
    }
    show({ nullptr, { longLine, "after" }, nullptr, MESSAGE_BOX_LARGE }, { KEY_ESCAPE },
        [&](Window *window) {
            std::vector<int> rows = rowsOf(window, kLine);
            ASSERT_EQ(rows.size(), 3u) << "two pieces and the next line";
            EXPECT_EQ(rows[1] - rows[0], 10);
            auto first = runOf(window, rows[0], kLine);
            // The run's ends are inclusive, hence the + 1 for its width.
            EXPECT_LE(first.second - first.first + 1, kLargeWidth - 58);
        });
}

TEST_F(MessageBoxTest, LineThatCannotWrapDrawsNothing)
{
    std::string endless;
    for (int word = 0; word < 1000; word++) {
        endless += "ab ";
    }
    DebugCapture capture;
    show({ nullptr, { endless, "after" }, nullptr,
             MESSAGE_BOX_LARGE | MESSAGE_BOX_NO_VERTICAL_CENTERING },
        { KEY_ESCAPE }, [&](Window *window) {
            // The failed line takes up no row: "after" stands at 27, where the first line goes,
            // and not at 37.
            EXPECT_EQ(rowsOf(window, kLine), std::vector<int>({ 27 })) << "only the next line";
        });
    EXPECT_TRUE(capture.contains("\nError: dialog_out"));
}

TEST_F(MessageBoxTest, ButtonsSitOnTheirFrames)
{
    auto buttonRects = [](Window *window) {
        std::vector<std::pair<int, int>> corners;
        for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
            // Inserting at the front turns the list round, so the corners run from its tail to its
            // head, which puts the left button before the right one.
            corners.insert(corners.begin(), { button->rect.left, button->rect.top });
        }
        return corners;
    };

    show({ "Note", {} }, { KEY_ESCAPE }, [&](Window *window) {
        // The pixel at row 81, column 90 is the frame's corner. The button lies 13 columns right
        // of it and 4 rows below, at 103, 85, and the yes/no box keeps the same offsets: 37 + 13 =
        // 50 and 98 + 4 = 102.
        EXPECT_EQ(window->buffer[81 * window->width + 90], SHELL_BOX_FRAME) << "centred frame";
        EXPECT_EQ(buttonRects(window), (std::vector<std::pair<int, int>>({ { 103, 85 } })));
        EXPECT_EQ(runOf(window, 84, SHELL_LABEL_TEXT), std::make_pair(125, 148)) << "DONE";
    });

    show({ "Sure?", {}, nullptr, MESSAGE_BOX_YES_NO }, { KEY_ESCAPE }, [&](Window *window) {
        EXPECT_EQ(window->buffer[98 * window->width + 37], SHELL_BOX_FRAME);
        EXPECT_EQ(window->buffer[98 * window->width + SHELL_BOX_FRAME_WIDTH + 61], SHELL_BOX_FRAME);
        EXPECT_EQ(buttonRects(window),
            (std::vector<std::pair<int, int>>(
                { { 50, 102 }, { SHELL_BOX_FRAME_WIDTH + 74, 102 } })));
        // Both labels share row 101, so the run goes from the first pixel of YES to the last of
        // NO. Each label starts 22 columns right of its button: 50 + 22 = 72, and 74 + 22 = 96
        // past the frame width, where two characters end 11 pixels on.
        EXPECT_EQ(runOf(window, 101, SHELL_LABEL_TEXT).first, 72) << "YES";
        EXPECT_EQ(runOf(window, 101, SHELL_LABEL_TEXT).second, SHELL_BOX_FRAME_WIDTH + 96 + 11)
            << "NO";
    });

    show({ "Note", {}, "Back", MESSAGE_BOX_DONE_HIDDEN | MESSAGE_BOX_LARGE }, { KEY_ESCAPE },
        [&](Window *window) {
            // With the first button hidden, the second one moves into the left place instead of
            // keeping the right one.
            EXPECT_EQ(buttonRects(window), (std::vector<std::pair<int, int>>({ { 50, 102 } })));
        });
}

}  // namespace
