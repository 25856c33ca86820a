/*
 * Runs blocking dialogs by feeding them from inside their own input loops. A ticker queues one
 * scripted code per poll and first calls an optional callback, which can inspect the open dialog
 * or press its buttons. A test sets the callback and the script, makes the blocking call, then
 * checks the result and that one window is left. The later tests read the debug window's pixels
 * directly and try the helpers with no window manager.
 */
#include "window_dialogs.h"

#include <functional>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "input.h"
#include "keyboard.h"
#include "mouse.h"
#include "window_manager_fixture.h"

namespace {

// Once a script is used up, polls through 200 queue -1, polls 201 to 399 queue Escape, and from
// 400 on nothing is queued.
constexpr int kPollLimit = 400;

// Codes pushed into the input queue, one per poll, by a ticker; a dialog that outlives its
// script gets Escapes until the limit fails the test.
std::vector<int> gScript;
size_t gScriptIndex;
int gPolls;
// Runs before the same poll's code is queued, so at poll n it can act ahead of code n.
std::function<void(int poll)> gOnPoll;

void scriptTicker()
{
    int poll = gPolls++;
    if (gOnPoll) {
        gOnPoll(poll);
    }
    if (gScriptIndex < gScript.size()) {
        enqueueInputEvent(gScript[gScriptIndex++]);
    } else if (poll < kPollLimit) {
        enqueueInputEvent(poll > kPollLimit / 2 ? KEY_ESCAPE : -1);
    }
}

// Each character becomes one code; the tests end such texts with '\r' to accept the entry.
std::vector<int> keys(const std::string &text)
{
    return std::vector<int>(text.begin(), text.end());
}

std::vector<int> repeated(int code, int count, int last)
{
    // The parentheses matter: braces would build a vector of two elements, count and code.
    std::vector<int> codes(count, code);
    codes.push_back(last);
    return codes;
}

// The base class runs both its SetUp and its TearDown with the screen at 640 x 480, because the
// size is set before the first and restored after the second.
class WindowDialogsTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        WindowManagerFixture::SetUp();
        gScript.clear();
        gScriptIndex = 0;
        gPolls = 0;
        gOnPoll = nullptr;
        tickersAdd(scriptTicker);
    }

    void TearDown() override
    {
        // The callback captures locals of the test body by reference, and these are gone by now,
        // so it must be dropped before anything else can poll.
        gOnPoll = nullptr;
        WindowManagerFixture::TearDown();
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
    }

    // Restarts the poll count but leaves gOnPoll alone. A callback from an earlier dialog would
    // fire again in the next one unless the test replaces it.
    void script(const std::vector<int> &codes)
    {
        gScript = codes;
        gScriptIndex = 0;
        gPolls = 0;
    }

    // The dialog is the top window while its loop runs.
    static Window *topWindow()
    {
        return windowGetByZOrder(windowGetCount() - 1);
    }

    int mSavedWidth = 0;
    int mSavedHeight = 0;
};

TEST_F(WindowDialogsTest, MessageBoxClosesOnEscapeOrDone)
{
    int width = 0;
    // The width is read while the box is open, since the window no longer exists once _win_msg
    // returns.
    gOnPoll = [&](int poll) {
        if (poll == 0) {
            width = topWindow()->width;
        }
    };
    script({ 'x', KEY_ESCAPE });
    EXPECT_EQ(_win_msg("Hi", 10, 10, 260), 0);
    EXPECT_EQ(width, 96) << "a short text still makes a 96-pixel box";
    EXPECT_EQ(windowGetCount(), 1);

    // "Done" is the box's only button.
    gOnPoll = [&](int poll) {
        if (poll == 1) {
            _win_button_press_and_release(topWindow()->buttonListHead->id);
        }
    };
    script({});
    EXPECT_EQ(_win_msg("A longer text than the least box", 10, 10, 260), 0);
    // Escape gives the same result of 0, so only the poll count shows that the button closed the
    // box and not the fallback Escapes that start after poll 200.
    EXPECT_LT(gPolls, kPollLimit / 2);
    EXPECT_EQ(windowGetCount(), 1);
}

TEST_F(WindowDialogsTest, TextEntryEditsWithinTheCallersBuffer)
{
    struct Case {
        const char *name;
        const char *initial;
        int maxLength;
        std::vector<int> codes;
        int rc;
        const char *text;
    };

    // Only a backspace pressed before any typing clears the whole initial text. After 'd' the text
    // counts as edited, so two backspaces take "abcd" to "abc" and then "ab".
    std::vector<Case> cases = {
        { "typing appends to the initial text", "abc", 8, { 'd', KEY_RETURN }, 0, "abcd" },
        { "a first backspace erases the initial text", "abc", 8, { 8, 'x', KEY_RETURN }, 0, "x" },
        { "a later backspace removes one character", "abc", 8, { 'd', 8, 8, KEY_RETURN }, 0, "ab" },
        { "backspace on nothing is no character", "", 8, { 8, 'a', KEY_RETURN }, 0, "a" },
        { "escape keeps what was typed", "", 8, { 'a', 'b', KEY_ESCAPE }, -1, "ab" },
        { "eight accepted, the ninth ignored", "", 8, keys("123456789\r"), 0, "12345678" },
        { "a full initial text takes no more", "abcd", 4, keys("e\r"), 0, "abcd" },
        { "no room at all", "", 0, keys("ab\r"), 0, "" },
        { "mouse events are not characters", "", 8, { -2, 'q', KEY_RETURN }, 0, "q" },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly maxLength + 1 bytes, so that a write past them trips the address checker.
        std::unique_ptr<char[]> buffer(new char[c.maxLength + 1]);
        // Each initial text must fit in maxLength characters; "abcd" with a limit of 4 fills all
        // five bytes.
        strcpy(buffer.get(), c.initial);
        script(c.codes);
        EXPECT_EQ(_win_get_str(buffer.get(), c.maxLength, "Name", 10, 10), c.rc);
        EXPECT_STREQ(buffer.get(), c.text);
        EXPECT_EQ(windowGetCount(), 1);
    }
}

TEST_F(WindowDialogsTest, TextEntryButtonsAndDrawnCursor)
{
    char buffer[9] = "";
    // Stays -1 if poll 1 never comes, so the final check for more than 0 fails in that case too.
    int textPixels = -1;
    gOnPoll = [&](int poll) {
        if (poll == 1) {
            // The field holds only the cursor: it is drawn, though the buffer stays empty.
            Window *window = topWindow();
            int lineHeight = fontGetLineHeight();
            textPixels = 0;
            // Scans a strip one text line high that starts one line height plus 16 pixels down,
            // and counts pixels in the text colour.
            for (int y = lineHeight + 16; y < 2 * lineHeight + 16; y++) {
                for (int x = 16; x < 40; x++) {
                    textPixels += window->buffer[y * window->width + x] == TEST_DEFAULT_COLORS[3];
                }
            }
            EXPECT_STREQ(buffer, "");
        }
        // The 'z' is queued at poll 2, so pressing at poll 3 comes after it and the letter is part
        // of the accepted text.
        if (poll == 3) {
            // Done is the older of the two buttons.
            _win_button_press_and_release(topWindow()->buttonListHead->next->id);
        }
    };
    script({ -1, -1, 'z' });
    EXPECT_EQ(_win_get_str(buffer, 8, "Name", 10, 10), 0);
    EXPECT_STREQ(buffer, "z");
    EXPECT_GT(textPixels, 0);

    // The head of the button list is the newer button, which cancels. The 'y' from poll 0 is
    // already added to the "z" left by the first call, and cancelling does not take it back.
    gOnPoll = [&](int poll) {
        if (poll == 1) {
            _win_button_press_and_release(topWindow()->buttonListHead->id);
        }
    };
    script({ 'y' });
    EXPECT_EQ(_win_get_str(buffer, 8, "Name", 10, 10), -1);
    EXPECT_STREQ(buffer, "zy");
}

TEST_F(WindowDialogsTest, LineEditorCutsAnInitialTextLongerThanItsBuffer)
{
    // The array is larger than the limit of 4 passed below, so the eleven characters can exist
    // before the editor cuts them to "abcd". The typed 'x' then finds no room.
    char buffer[16] = "abcdefghijk";
    int windowId = windowCreate(0, 0, 100, 30, 256, 0);
    script(keys("x\r"));
    EXPECT_EQ(_win_input_str(windowId, buffer, 4, 2, 2, 260, 257), 0);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(_win_input_str(-5, buffer, 4, 2, 2, 260, 257), -1);
    // 2147483647 is the largest int, so even adding one for a terminator would overflow; the call
    // has to refuse the length.
    EXPECT_EQ(_win_get_str(buffer, 2147483647, "Name", 0, 0), -1) << "no such field fits";
}

// Supplies the list as char pointers into strings that it owns. The object must outlive the dialog
// call, and a copy of it would still point into the original's strings.
class ListItems {
public:
    explicit ListItems(int count)
    {
        for (int index = 0; index < count; index++) {
            // The first letter cycles through the alphabet, so item 16 is "qitem16", item 25 is
            // "zitem25" and item 26 starts with 'a' again.
            mTexts.push_back(
                std::string(1, (char)('a' + index % 26)) + "item" + std::to_string(index));
        }
        // Pointers are taken only after all strings are in place. Growth of the vector moves the
        // strings, and short ones keep their characters inside the object, so earlier pointers
        // would dangle.
        for (std::string &text : mTexts) {
            mPointers.push_back(text.data());
        }
    }

    char **items()
    {
        return mPointers.empty() ? nullptr : mPointers.data();
    }

private:
    std::vector<std::string> mTexts;
    std::vector<char *> mPointers;
};

std::vector<int> gChosen;

// The chooser takes a plain function, which cannot capture, so choices go to a global that the
// test clears first.
void recordChoice(char **items, int index)
{
    (void)items;
    gChosen.push_back(index);
}

TEST_F(WindowDialogsTest, ListChooserScrollsAndChooses)
{
    struct Case {
        const char *name;
        int count;
        int start;
        std::vector<int> codes;
        int result;
    };

    // Ten rows are shown, so 30 items scroll to a top row of at most 20. The result is the top
    // item plus the highlighted row: 'z' finds item 25, the list stops at 20 and row 5 is
    // highlighted. Page down twice and up once moves the top through 10 and 20 back to 10. Codes
    // from 512 mean the mouse is over a row, and codes from 1024 a press on it.
    std::vector<Case> cases = {
        { "fewer than the rows: from the top, first highlighted", 3, 0, { KEY_RETURN }, 0 },
        { "fewer: page down does nothing", 3, 0, { KEY_PAGE_DOWN, KEY_END, KEY_RETURN }, 0 },
        { "fewer: down stops at the last item", 3, 0,
            { KEY_ARROW_DOWN, KEY_ARROW_DOWN, KEY_ARROW_DOWN, KEY_RETURN }, 2 },
        { "as many as the rows: end does nothing", 10, 0, { KEY_END, KEY_RETURN }, 0 },
        { "as many: down to the last row and no further", 10, 0,
            repeated(KEY_ARROW_DOWN, 12, KEY_RETURN), 9 },
        { "more: end shows the last rows", 30, 0, { KEY_END, KEY_RETURN }, 20 },
        { "more: page down then up", 30, 0,
            { KEY_PAGE_DOWN, KEY_PAGE_DOWN, KEY_PAGE_UP, KEY_RETURN }, 10 },
        { "more: down past the last row scrolls", 30, 0, repeated(KEY_ARROW_DOWN, 10, KEY_RETURN),
            10 },
        { "more: up on the first row scrolls back", 30, 0,
            { KEY_PAGE_DOWN, KEY_ARROW_UP, KEY_RETURN }, 9 },
        { "more: a letter scrolls to its first item", 30, 0, { 'Q', KEY_RETURN }, 16 },
        { "more: a late letter stops at the last rows", 30, 0, { 'z', KEY_RETURN }, 25 },
        { "more: home after end", 30, 0, { KEY_END, KEY_HOME, KEY_RETURN }, 0 },
        { "start index near the end", 30, 25, { KEY_RETURN }, 25 },
        { "start index outside the list", 30, 40, { KEY_RETURN }, 0 },
        { "the mouse over a row, then a press on it", 30, 0, { 512 + 3, 1024 + 3 }, 3 },
        { "a press on a row past the items", 3, 0, { 1024 + 5, KEY_ESCAPE }, -1 },
        { "no items", 0, 0, { KEY_RETURN, KEY_PAGE_DOWN, KEY_ARROW_DOWN, 'a', KEY_ESCAPE }, -1 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListItems items(c.count);
        script(c.codes);
        int result =
            _win_list_select_at("Pick", items.items(), c.count, nullptr, 10, 10, 260, c.start);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(windowGetCount(), 1);
    }
}

TEST_F(WindowDialogsTest, ListChooserWithAnItemProcedureStaysOpen)
{
    ListItems items(3);
    gChosen.clear();
    // Each Return reports the highlighted item 1 to the procedure and leaves the list open, so it
    // takes the Escape to end the call, with -1.
    script({ KEY_ARROW_DOWN, KEY_RETURN, KEY_RETURN, KEY_ESCAPE });
    EXPECT_EQ(_win_list_select("Pick", items.items(), 3, recordChoice, 10, 10, 260), -1);
    EXPECT_EQ(gChosen, (std::vector<int> { 1, 1 }));
}

// Reads strips of the debug window's text area, columns 9 to 290, either as a count of
// text-coloured pixels or as raw bytes to compare. Both need the debug window to exist, as they
// use its pointer unchecked.
class DebugWindowTest : public WindowDialogsTest {
protected:
    static int textPixelsInBand(int top, int height)
    {
        Window *window = windowGetWindow(windowDialogsGetDebugWindow());
        int count = 0;
        for (int y = top; y < top + height; y++) {
            for (int x = 9; x < 291; x++) {
                count += window->buffer[y * window->width + x] == TEST_DEFAULT_COLORS[3];
            }
        }
        return count;
    }

    static std::vector<unsigned char> band(int top, int height)
    {
        Window *window = windowGetWindow(windowDialogsGetDebugWindow());
        std::vector<unsigned char> pixels;
        for (int y = top; y < top + height; y++) {
            pixels.insert(pixels.end(), window->buffer + y * window->width + 9,
                window->buffer + y * window->width + 291);
        }
        return pixels;
    }
};

TEST_F(DebugWindowTest, LongTextWrapsAtTheRightEdge)
{
    int lineHeight = fontGetLineHeight();
    // The text area is 282 columns wide, so 200 letters cannot fit on one line even at two pixels
    // each.
    ASSERT_EQ(_win_debug(std::string(200, 'W').c_str()), 0);
    int windowId = windowDialogsGetDebugWindow();
    ASSERT_NE(windowId, -1);
    EXPECT_GT(textPixelsInBand(26, lineHeight), 0);
    EXPECT_GT(textPixelsInBand(26 + lineHeight, lineHeight), 0) << "wrapped to a second line";

    // Nothing of the text lies right of x = 291.
    Window *window = windowGetWindow(windowId);
    for (int y = 26; y < 161; y++) {
        for (int x = 292; x < 300; x++) {
            EXPECT_NE(window->buffer[y * window->width + x], TEST_DEFAULT_COLORS[3]);
        }
    }
}

TEST_F(DebugWindowTest, TextScrollsLineByLineAndCloseOpensAFreshWindow)
{
    int lineHeight = fontGetLineHeight();
    // With a line height of 10, for example, this gives 134 / 10 = 13 whole lines.
    int fit = (160 - 26) / lineHeight;  // lines that fit above y = 160
    ASSERT_GE(fit, 3);

    ASSERT_EQ(_win_debug("A\nBB\n"), 0);
    // Keeps the picture of the "BB" line, to recognise it when it moves up.
    std::vector<unsigned char> second = band(26 + lineHeight, lineHeight);
    for (int line = 2; line < fit; line++) {
        _win_debug("C\n");
    }
    // The first line is still "A": the final newline alone has not scrolled the text. Only writing
    // "D" does.
    EXPECT_NE(band(26, lineHeight), second);
    _win_debug("D");
    EXPECT_EQ(band(26, lineHeight), second) << "one line up: the second line is now the first";
    EXPECT_GT(textPixelsInBand(26 + (fit - 1) * lineHeight, lineHeight), 0) << "D on the last line";

    // "Close" is the older of its two buttons.
    int windowId = windowDialogsGetDebugWindow();
    Window *window = windowGetWindow(windowId);
    ASSERT_EQ(_win_button_press_and_release(window->buttonListHead->next->id), 0);
    EXPECT_EQ(windowDialogsGetDebugWindow(), -1);
    // The old id must stop resolving, so that the next text opens a window and does not draw into
    // a closed one.
    EXPECT_EQ(windowGetWindow(windowId), nullptr);

    ASSERT_EQ(_win_debug("E"), 0);
    EXPECT_GT(textPixelsInBand(26, lineHeight), 0);
    EXPECT_EQ(textPixelsInBand(26 + lineHeight, lineHeight), 0) << "a fresh, empty text area";
}

TEST(WindowDialogsSmallTest, Helpers)
{
    // The empty last item makes the search pass over a string with no first letter, as happens for
    // 'z' and '1'.
    std::string a = "apple", b = "Banana", c = "cherry", d = "";
    char *items[] = { a.data(), b.data(), c.data(), d.data() };

    struct LetterCase {
        int code;
        int index;
    };

    for (LetterCase lc : std::vector<LetterCase> { { 'a', 0 }, { 'A', 0 }, { 'b', 1 }, { 'B', 1 },
             { 'C', 2 }, { 'z', -1 }, { '1', -1 } }) {
        SCOPED_TRACE(lc.code);
        EXPECT_EQ(_find_first_letter(lc.code, items, 4), lc.index);
    }

    struct FieldCase {
        int a;
        int b;
        int chars;
    };

    // The result is the length of the longer number, minus sign included, plus one for the cursor:
    // 12345 gives 5 + 1 = 6 and -100 gives 4 + 1 = 5. The smallest int is written as a subtraction
    // because 2147483648 does not fit in an int.
    for (FieldCase fc : std::vector<FieldCase> {
             { 0, 0, 2 }, { 5, 12345, 6 }, { -100, 99, 5 }, { -2147483647 - 1, 7, 12 } }) {
        SCOPED_TRACE(fc.a);
        EXPECT_EQ(_calc_max_field_chars_wcursor(fc.a, fc.b), fc.chars);
    }

    EXPECT_EQ(_win_width_needed(items, 0), 0);
    EXPECT_EQ(_win_msg("x", 0, 0, 0), -1) << "no window manager";
    EXPECT_EQ(_win_debug("x"), -1);
}

}  // namespace
