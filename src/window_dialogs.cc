/*
 * Runs small modal boxes (a message, a one-line text prompt and a scrolling list chooser) and a
 * non-modal debug text window. A modal box creates its window, draws into it and registers buttons
 * that send codes, then loops over dialogPoll and dialogEndPass until a closing code arrives, so
 * keys and buttons share one path and the caller waits for the return value. The debug window has
 * no loop: _win_debug opens it on demand, appends text and returns, while file-level variables
 * keep its handle and text position between calls.
 */
#include "window_dialogs.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "button.h"
#include "color.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "input.h"
#include "keyboard.h"
#include "memory.h"
#include "mouse.h"
#include "video.h"
#include "window_manager.h"

static constexpr int DIALOG_FLAGS = WINDOW_TOP_LAYER | WINDOW_MODAL;
static constexpr int LIST_SCROLL_COLUMN_WIDTH = 15;
static constexpr int LIST_THUMB_SIZE = 15;
// Row codes are a base plus the visible row, not the item index: row 3 sends 515 when entered and
// 1027 when pressed. The bases lie above 255, clear of the character codes, and far enough apart
// for the ten rows a list can have.
static constexpr int LIST_CODE_ROW_ENTER = 512;
static constexpr int LIST_CODE_ROW_PRESS = 1024;
static constexpr int LIST_CODE_SCROLL_COLUMN = 2048;
static constexpr int DEBUG_WINDOW_X = 80;
static constexpr int DEBUG_WINDOW_Y = 80;
static constexpr int DEBUG_WINDOW_WIDTH = 300;
static constexpr int DEBUG_WINDOW_HEIGHT = 192;
// The text area covers x 9 to 290 and y 26 to 160. DEBUG_TEXT_RIGHT is left plus width (9 + 282),
// one past the last column, so these values have to change together.
static constexpr int DEBUG_TEXT_LEFT = 9;
static constexpr int DEBUG_TEXT_TOP = 26;
static constexpr int DEBUG_TEXT_WIDTH = 282;
static constexpr int DEBUG_TEXT_HEIGHT = 135;
static constexpr int DEBUG_TEXT_RIGHT = 291;   // a character may not pass it
static constexpr int DEBUG_TEXT_BOTTOM = 160;  // a line may not pass it

static int _wd = -1;  // the debug window, -1 while closed
// Kept between calls so that new text continues where the last call stopped. debugWindowOpen puts
// both back to the top left corner.
static int _currx;    // the debug window's text position
static int _curry;

// n counts from 1, so n = 2 reads entry 1, and 0 would read before the array. The entry is itself
// an index into _colorTable, which yields the pixel value.
static int dialogDefaultColor(int n)
{
    return _colorTable[_VEK_wcolor[n - 1]];
}

// One pass of a dialog's loop: mark and poll here, present and throttle in dialogEndPass.
static int dialogPoll()
{
    // The mark comes before the input is read so that the throttle at the end of the pass accounts
    // for the time spent on handling and drawing too.
    sharedFpsLimiter.mark();
    return inputGetInput();
}

static void dialogEndPass()
{
    renderPresent();
    sharedFpsLimiter.throttle();
}

// A sunken (or raised) frame drawn straight into a window's buffer.
static void dialogDrawFrame(int windowId, int left, int top, int right, int bottom, bool sunken)
{
    unsigned char *buffer = windowGetBuffer(windowId);
    int width = windowGetWidth(windowId);
    int height = windowGetHeight(windowId);
    // right and bottom are inclusive, so a value equal to the window's width or height is already
    // outside. A frame that does not fit is left out whole rather than clipped, because the
    // drawing below writes straight into the buffer.
    if (buffer == nullptr || left < 0 || top < 0 || right >= width || bottom >= height
        || left > right || top > bottom) {
        return;
    }

    int light = dialogDefaultColor(2);
    int shadow = dialogDefaultColor(3);
    // Swapping the two colours is all that separates a sunken frame from a raised one.
    if (sunken) {
        bufferDrawRectShadowed(buffer, width, left, top, right, bottom, shadow, light);
    } else {
        bufferDrawRectShadowed(buffer, width, left, top, right, bottom, light, shadow);
    }
}

// Changes the pixels already in the buffer, so the area has to be filled and its text drawn first.
// A second call without a new fill would lighten the same pixels again.
static void dialogLighten(int windowId, int x, int y, int width, int height)
{
    unsigned char *buffer = windowGetBuffer(windowId);
    int windowWidth = windowGetWidth(windowId);
    int windowHeight = windowGetHeight(windowId);
    // Here x + width is an exclusive end and may equal the window's width, unlike the inclusive
    // edges in dialogDrawFrame.
    if (buffer == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || x + width > windowWidth
        || y + height > windowHeight) {
        return;
    }

    _lighten_buf(buffer + y * windowWidth + x, width, height, windowWidth);
}

// Returns 0 once the box is dismissed, or -1 when window 0 does not exist or the box cannot be
// created.
int _win_msg(const char *text, int x, int y, int color)
{
    if (windowGetWindow(0) == nullptr) {
        return -1;
    }

    if (text == nullptr) {
        text = "";
    }

    int lineHeight = fontGetLineHeight();
    // Leaves 16 pixels on either side of the text. A text 40 pixels wide asks for 72 and gets the
    // minimum of 96, which keeps room for the button.
    int width = fontGetStringWidth(text) + 32;
    if (width < 96) {
        width = 96;
    }
    int height = 3 * lineHeight + 16;

    int windowId = windowCreate(x, y, width, height, WINDOW_COLOR_BACKGROUND, DIALOG_FLAGS);
    if (windowId == -1) {
        return -1;
    }

    windowDrawBorder(windowId);
    // The width between the margins: the whole box's width would not fit at x = 16.
    windowDrawText(windowId, text, width - 32, 16, 8, color);
    _win_register_text_button(
        windowId, width / 2 - 32, 2 * lineHeight + 2, -1, -1, -1, KEY_ESCAPE, "Done", 0);
    windowRefresh(windowId);

    // The Done button was registered with KEY_ESCAPE, so this one test covers both the key and the
    // button. Other codes are dropped.
    while (dialogPoll() != KEY_ESCAPE) {
        dialogEndPass();
    }

    windowDestroy(windowId);
    return 0;
}

// Passes on the result of _win_input_str: 0 for Done, -1 for Cancel. Failures also give -1, so the
// caller cannot tell them from a cancel.
int _win_get_str(char *buffer, int maxLength, const char *title, int x, int y)
{
    if (windowGetWindow(0) == nullptr || buffer == nullptr || maxLength < 0) {
        return -1;
    }

    if (title == nullptr) {
        title = "";
    }

    int lineHeight = fontGetLineHeight();
    // A field wider than the screen cannot be made; the product must not overflow first.
    long long fieldWidth = fontGetStringWidth(title) + 12;
    long long charsWidth = (long long)maxLength * fontGetMonospacedCharacterWidth();
    // The field takes the wider of the title and maxLength monospaced characters. With a title of
    // 60 pixels and 20 characters of 8, it is 160 rather than 72.
    if (charsWidth > fieldWidth) {
        fieldWidth = charsWidth;
    }
    if (fieldWidth > rectGetWidth(&_scr_size)) {
        return -1;
    }
    int width = (int)fieldWidth + 16;
    // At 160 the buttons start at x = 8 (80 - 72) and x = 88 (80 + 8). A narrower box would push
    // the first one towards or past the left edge.
    if (width < 160) {
        width = 160;
    }
    int height = 5 * lineHeight + 16;

    int windowId = windowCreate(x, y, width, height, WINDOW_COLOR_BACKGROUND, DIALOG_FLAGS);
    if (windowId == -1) {
        return -1;
    }

    windowDrawBorder(windowId);
    windowFill(windowId, 14, lineHeight + 14, width - 28, lineHeight + 2, WINDOW_COLOR_DEFAULT_1);
    dialogDrawFrame(windowId, 14, lineHeight + 14, width - 14, 2 * lineHeight + 16, true);
    windowDrawText(windowId, title, 0, 8, 8, WINDOW_COLOR_DEFAULT_5);

    // The buttons send the codes that the loop in _win_input_str waits for, so they must exist
    // before it is called.
    _win_register_text_button(
        windowId, width / 2 - 72, 4 * lineHeight + 2, -1, -1, -1, KEY_RETURN, "Done", 0);
    _win_register_text_button(
        windowId, width / 2 + 8, 4 * lineHeight + 2, -1, -1, -1, KEY_ESCAPE, "Cancel", 0);
    windowRefresh(windowId);

    int rc = _win_input_str(windowId, buffer, maxLength, 16, lineHeight + 16,
        WINDOW_COLOR_DEFAULT_4, WINDOW_COLOR_DEFAULT_1);

    windowDestroy(windowId);
    return rc;
}

// The editor's view: the text with its cursor, in a copy of its own.
struct LineEditor {
    int windowId;
    // The caller's own buffer, not a copy: edits made there show up at the next lineEditorDraw.
    const char *text;
    char *shown;  // maxLength + 2 bytes: the text, "_", the terminator
    int x;
    int y;
    int textColor;
    int backgroundColor;
    int drawnWidth;  // of the last drawing, so that a shorter text clears it
};

// Rebuilds the shown text from the buffer and repaints only the strip it covers. The final call
// without the cursor wipes the "_" from a window that stays open.
static void lineEditorDraw(LineEditor *editor, bool withCursor)
{
    int windowWidth = windowGetWidth(editor->windowId);
    int lineHeight = fontGetLineHeight();

    strcpy(editor->shown, editor->text);
    if (withCursor) {
        strcat(editor->shown, "_");
    }

    int width = fontGetStringWidth(editor->shown);
    // Clears the wider of the old and new drawings. If the text shrinks from 50 to 42 pixels, 50
    // are cleared, so nothing of the deleted character remains; the strip is then cut at the
    // window's right edge.
    int clearWidth = width > editor->drawnWidth ? width : editor->drawnWidth;
    if (clearWidth > windowWidth - editor->x) {
        clearWidth = windowWidth - editor->x;
    }

    if (clearWidth > 0) {
        windowFill(editor->windowId, editor->x, editor->y, clearWidth, lineHeight,
            editor->backgroundColor);
        if (editor->shown[0] != '\0') {
            windowDrawText(editor->windowId, editor->shown, 0, editor->x, editor->y,
                editor->textColor | WINDOW_TEXT_NO_FILL | WINDOW_TEXT_CLIP);
        }

        // Rect edges are inclusive, hence the - 1 on both ends.
        Rect rect = { editor->x, editor->y, editor->x + clearWidth - 1,
            editor->y + lineHeight - 1 };
        windowRefreshRect(editor->windowId, &rect);
    }

    // Stores the width before clipping; the next call clips again for itself.
    editor->drawnWidth = width;
}

// Edits the buffer in place and returns 0 on Return, -1 on Escape. Escape does not restore the
// earlier text, so a caller that needs it must keep a copy.
int _win_input_str(
    int windowId, char *buffer, int maxLength, int x, int y, int textColor, int backgroundColor)
{
    if (windowGetWindow(windowId) == nullptr || buffer == nullptr || maxLength < 0) {
        return -1;
    }

    // The buffer holds maxLength characters and the terminator; nothing beyond is read or
    // written, and a longer initial text is cut to fit.
    size_t length = strnlen(buffer, (size_t)maxLength + 1);
    if (length > (size_t)maxLength) {
        buffer[maxLength] = '\0';
        return 0;
    }

    char *shown = (char *)internal_malloc((size_t)maxLength + 2);
    if (shown == nullptr) {
        return -1;
    }

    LineEditor editor = { windowId, buffer, shown, x, y, textColor, backgroundColor, 0 };
    lineEditorDraw(&editor, true);

    // From here on len stays within 0 to maxLength and buffer[len] is the terminator.
    int len = (int)length;
    // True until the first edit. A Backspace pressed then erases the whole initial text: "abc"
    // becomes empty at once, but after typing "d" it only goes from "abcd" to "abc".
    bool firstKey = true;
    int rc = 0;
    for (;;) {
        int code = dialogPoll();
        if (code == KEY_ESCAPE) {
            rc = -1;
            break;
        }
        if (code == KEY_RETURN) {
            break;
        }

        // Escape, Return and Backspace are tested before the character range, so they are never
        // stored as text.
        if (code == KEY_BACKSPACE) {
            if (len > 0) {
                if (firstKey) {
                    len = 0;
                } else {
                    len--;
                }
                buffer[len] = '\0';
                firstKey = false;
                lineEditorDraw(&editor, true);
            }
        } else if (code >= 1 && code <= 255 && len < maxLength) {
            // len < maxLength was just checked, so the terminator written next lands at index
            // maxLength at the furthest, the last byte of the buffer.
            buffer[len++] = (char)code;
            buffer[len] = '\0';
            firstKey = false;
            lineEditorDraw(&editor, true);
        }

        dialogEndPass();
    }

    // The window may be gone if a ticker took it.
    if (windowGetWindow(windowId) != nullptr) {
        lineEditorDraw(&editor, false);
    }
    internal_free(shown);

    return rc;
}

// Returns the index of the first item starting with the letter, ignoring case, or -1. Null and
// empty items are skipped but still counted, so the index fits the caller's array.
int _find_first_letter(int code, char **items, int count)
{
    if (items == nullptr) {
        return -1;
    }

    if (code >= 'A' && code <= 'Z') {
        code += 'a' - 'A';
    }

    for (int index = 0; index < count; index++) {
        const char *item = items[index];
        // The cast keeps characters above 127 from reaching tolower as negative values, which it
        // does not accept.
        if (item != nullptr && item[0] != '\0' && tolower((unsigned char)item[0]) == code) {
            return index;
        }
    }

    return -1;
}

// Gives the pixel width of the widest item in the current font. Null items are skipped, and an
// empty or null list gives 0.
int _win_width_needed(char **items, int count)
{
    int widest = 0;
    if (items == nullptr) {
        return 0;
    }

    for (int index = 0; index < count; index++) {
        if (items[index] == nullptr) {
            continue;
        }
        int width = fontGetStringWidth(items[index]);
        if (width > widest) {
            widest = width;
        }
    }

    return widest;
}

// Returns the length of the longer of the two numbers in decimal, minus sign included, plus one
// place for the cursor: -5 and 100 take 2 and 3 characters, so the result is 4. It is -1 when the
// scratch buffer cannot be allocated.
int _calc_max_field_chars_wcursor(int a, int b)
{
    char *scratch = (char *)internal_malloc(17);
    if (scratch == nullptr) {
        return -1;
    }

    snprintf(scratch, 17, "%d", a);
    int lengthA = (int)strlen(scratch);
    snprintf(scratch, 17, "%d", b);
    int lengthB = (int)strlen(scratch);

    internal_free(scratch);

    return (lengthA > lengthB ? lengthA : lengthB) + 1;
}

// The list chooser's layout and position.
struct ListChooser {
    int windowId;
    char **items;
    int count;
    int color;
    int rows;
    // Stays between 0 and listChooserMaxTop, so the last page is always full when the list is
    // longer than the view.
    int top;        // the first visible item
    // Counted from top: the highlighted item is top + highlight.
    int highlight;  // a visible row
    int listX;
    int listY;
    int listWidth;
    int lineHeight;
    int trackX;  // the scroll column, between the arrow buttons
    int trackY;
    int trackHeight;
    // Set by listChooserDrawThumb and read back when the scroll column is clicked, so it matches
    // what is on screen.
    int thumbY;
};

// The largest value of top that still fills the view: 30 items in 10 rows give 20, and a list that
// fits gives 0.
static int listChooserMaxTop(const ListChooser *list)
{
    return list->count > list->rows ? list->count - list->rows : 0;
}

// The thumb stays at the top of its track while the whole list fits.
static int listChooserThumbY(const ListChooser *list)
{
    int range = list->trackHeight - LIST_THUMB_SIZE;
    int maxTop = listChooserMaxTop(list);
    if (range <= 0 || maxTop == 0) {
        return list->trackY;
    }
    // Multiplies before dividing to keep the fraction. With trackY 43, a track of 66, maxTop 20
    // and top 10, the range is 51 and the thumb lands at 43 + 510 / 20 = 68.
    return list->trackY + range * list->top / maxTop;
}

// Draws into the buffer only; the caller refreshes. The fill comes first, both to clear rows past
// the end of the list and to give the highlight fresh pixels to lighten.
static void listChooserDrawRow(ListChooser *list, int row)
{
    int y = list->listY + row * list->lineHeight;
    windowFill(
        list->windowId, list->listX, y, list->listWidth, list->lineHeight, WINDOW_COLOR_DEFAULT_1);
    if (list->top + row < list->count) {
        _win_text(list->windowId, list->items + list->top + row, 1, list->listWidth, list->listX, y,
            list->color | WINDOW_TEXT_NO_FILL);
    }
    if (row == list->highlight) {
        dialogLighten(list->windowId, list->listX, y, list->listWidth, list->lineHeight);
    }
}

// Repaints the whole track before lightening the thumb, which removes the thumb from its old
// place. On a track shorter than the thumb, the thumb is cut to the track's height.
static void listChooserDrawThumb(ListChooser *list)
{
    if (list->trackHeight < 1) {
        return;
    }

    windowFill(list->windowId, list->trackX, list->trackY, LIST_SCROLL_COLUMN_WIDTH,
        list->trackHeight, WINDOW_COLOR_BACKGROUND);
    list->thumbY = listChooserThumbY(list);
    int thumbHeight = list->trackHeight < LIST_THUMB_SIZE ? list->trackHeight : LIST_THUMB_SIZE;
    dialogLighten(
        list->windowId, list->trackX, list->thumbY, LIST_SCROLL_COLUMN_WIDTH, thumbHeight);
}

static void listChooserDrawList(ListChooser *list)
{
    for (int row = 0; row < list->rows; row++) {
        listChooserDrawRow(list, row);
    }
    listChooserDrawThumb(list);
}

static void listChooserRefreshRow(ListChooser *list, int row)
{
    Rect rect = { list->listX, list->listY + row * list->lineHeight,
        list->listX + list->listWidth - 1, list->listY + (row + 1) * list->lineHeight - 1 };
    windowRefreshRect(list->windowId, &rect);
}

int _win_list_select(const char *title, char **items, int count, ListSelectItemProc *itemProc,
    int x, int y, int color)
{
    // Starts with the first item highlighted.
    return _win_list_select_at(title, items, count, itemProc, x, y, color, 0);
}

// Without itemProc, returns the index of the chosen item. With one, each choice is handed to it
// and the box stays open until Escape or Done, so the result is then -1, as it is for a cancel or
// a failure.
int _win_list_select_at(const char *title, char **items, int count, ListSelectItemProc *itemProc,
    int x, int y, int color, int startIndex)
{
    if (windowGetWindow(0) == nullptr) {
        return -1;
    }

    if (title == nullptr) {
        title = "";
    }
    // With count 0 the item array is never read, so a null items gives an empty box.
    if (items == nullptr || count < 0) {
        count = 0;
    }

    ListChooser list;
    memset(&list, 0, sizeof(list));
    list.items = items;
    list.count = count;
    list.color = color;
    list.lineHeight = fontGetLineHeight();

    int lineHeight = list.lineHeight;
    int listWidth = count < 1 ? 0 : _win_width_needed(items, count);
    int boxWidth = listWidth + 16;
    int titleWidth = fontGetStringWidth(title);
    // A title wider than the box widens the list as well, since the scroll column is placed from
    // the list's right edge.
    if (boxWidth < titleWidth) {
        boxWidth = titleWidth;
        listWidth = boxWidth - 16;
    }

    int width = boxWidth + 20;
    int height = 0;
    int windowId = -1;
    // Tries ten rows first and gives up a row each time the window cannot be created, down to six.
    // The layout below works from list.rows, not from a fixed count.
    for (int rows = 10; rows >= 6; rows--) {
        height = (rows + 3) * lineHeight + 22;
        windowId = windowCreate(x, y, width, height, WINDOW_COLOR_BACKGROUND, DIALOG_FLAGS);
        if (windowId != -1) {
            list.rows = rows;
            break;
        }
    }
    if (windowId == -1) {
        return -1;
    }

    list.windowId = windowId;
    list.listX = 8;
    list.listY = lineHeight + 16;
    list.listWidth = listWidth;
    int listBottom = list.listY + list.rows * lineHeight - 1;
    int columnX = list.listX + listWidth + 3;

    windowDrawRect(windowId, 0, 0, width - 1, height - 1, _colorTable[0]);
    dialogDrawFrame(windowId, 1, 1, width - 2, height - 2, false);

    windowFill(windowId, 5, 5, width - 10, lineHeight + 6, WINDOW_COLOR_DEFAULT_1);
    windowDrawText(windowId, title, 0, (width - titleWidth) / 2, 8,
        WINDOW_COLOR_DEFAULT_4 | WINDOW_TEXT_NO_FILL);
    dialogDrawFrame(windowId, 4, 4, width - 5, lineHeight + 11, true);

    if (listWidth > 0) {
        windowFill(windowId, list.listX, list.listY, listWidth, list.rows * lineHeight,
            WINDOW_COLOR_DEFAULT_1);
    }
    dialogDrawFrame(
        windowId, list.listX - 1, list.listY - 1, list.listX + listWidth, listBottom + 1, true);

    // The arrows are made after the column's button so that the newer ones take their clicks.
    int arrowHeight = lineHeight + 7;
    list.trackX = columnX;
    list.trackY = list.listY + arrowHeight;
    // What the two arrow buttons leave free. With ten rows of 10 pixels, each arrow is 17 high and
    // the track gets 100 - 34 = 66.
    list.trackHeight = list.rows * lineHeight - 2 * arrowHeight;
    if (list.trackHeight > 0) {
        buttonCreate(windowId, list.trackX, list.trackY, LIST_SCROLL_COLUMN_WIDTH, list.trackHeight,
            -1, -1, LIST_CODE_SCROLL_COLUMN, -1, nullptr, nullptr, nullptr, 0);
    } else {
        list.trackHeight = 0;
    }

    static const char kUpArrow[] = { 0x18, '\0' };
    static const char kDownArrow[] = { 0x19, '\0' };
    int upWidth = fontGetStringWidth(kUpArrow) + 16;
    int downWidth = fontGetStringWidth(kDownArrow) + 16;
    // Centres the button on the column. A button wider than the column makes the offset negative
    // and sticks out equally on both sides, give or take a pixel.
    _win_register_text_button(windowId, columnX + (LIST_SCROLL_COLUMN_WIDTH - upWidth) / 2,
        list.listY, -1, -1, KEY_ARROW_UP, -1, kUpArrow, 0);
    _win_register_text_button(windowId, columnX + (LIST_SCROLL_COLUMN_WIDTH - downWidth) / 2,
        listBottom + 1 - arrowHeight, -1, -1, KEY_ARROW_DOWN, -1, kDownArrow, 0);

    int doneWidth = fontGetStringWidth("Done") + 16;
    int doneY = listBottom + 1 + (height - listBottom - 1 - arrowHeight) / 2;
    _win_register_text_button(
        windowId, (width - doneWidth) / 2, doneY, -1, -1, -1, KEY_ESCAPE, "Done", 0);

    // One invisible button lies over each visible row, even those past the end of the list; the
    // loop below ignores codes from rows without an item. An empty, untitled list has no width and
    // gets none.
    for (int row = 0; row < list.rows; row++) {
        if (listWidth < 1) {
            break;
        }
        buttonCreate(windowId, list.listX, list.listY + row * lineHeight, listWidth, lineHeight,
            LIST_CODE_ROW_ENTER + row, -1, LIST_CODE_ROW_PRESS + row, -1, nullptr, nullptr, nullptr,
            0);
    }

    // Has no codes of its own: it lets the title strip drag the window.
    buttonCreate(windowId, 0, 0, width, lineHeight + 8, -1, -1, -1, -1, nullptr, nullptr, nullptr,
        BUTTON_DRAGS_WINDOW);

    if (startIndex < 0 || startIndex >= count) {
        startIndex = 0;
    }
    list.top = startIndex;
    // Near the end the view is pulled back to a full page and the highlight moves down instead.
    // With 30 items, 10 rows and startIndex 25, top becomes 20 and highlight 5; startIndex 4 gives
    // top 4 and highlight 0.
    if (count - list.top < list.rows) {
        list.top = listChooserMaxTop(&list);
    }
    list.highlight = startIndex - list.top;

    listChooserDrawList(&list);
    windowRefresh(windowId);

    int result = -1;
    for (;;) {
        int code = dialogPoll();
        // Remembered so that the branches only need to change top and highlight; one comparison at
        // the end of the pass decides on the redraw.
        int oldTop = list.top;
        int oldHighlight = list.highlight;
        int maxTop = listChooserMaxTop(&list);
        bool done = false;

        if (code == KEY_ESCAPE) {
            result = -1;
            done = true;
        } else if (code == KEY_RETURN
            || (code >= LIST_CODE_ROW_PRESS && code < LIST_CODE_ROW_PRESS + list.rows)) {
            int row = code == KEY_RETURN ? list.highlight : code - LIST_CODE_ROW_PRESS;
            // Rejects empty rows and, in an empty list, Return.
            if (row >= 0 && list.top + row < count) {
                if (itemProc != nullptr) {
                    itemProc(items, list.top + row);
                } else {
                    result = list.top + row;
                    done = true;
                }
            }
        } else if (code >= LIST_CODE_ROW_ENTER && code < LIST_CODE_ROW_ENTER + list.rows) {
            int row = code - LIST_CODE_ROW_ENTER;
            if (list.top + row < count && row != list.highlight) {
                list.highlight = row;
                // Moving the pointer changes two rows only, so just these are redrawn and
                // refreshed. list.highlight is set beforehand because the drawing reads it to
                // decide which row to lighten.
                listChooserDrawRow(&list, oldHighlight);
                listChooserDrawRow(&list, row);
                listChooserRefreshRow(&list, oldHighlight);
                listChooserRefreshRow(&list, row);
            }
            // Makes the comparison below see no change, which would otherwise redraw the whole
            // list.
            oldHighlight = list.highlight;
        } else if (code == KEY_HOME) {
            list.top = 0;
        } else if (code == KEY_PAGE_UP) {
            // Paging moves top by a full view and stops at the ends; the highlight keeps its row
            // on screen.
            list.top = list.top - list.rows > 0 ? list.top - list.rows : 0;
        } else if (code == KEY_END) {
            if (maxTop > list.top) {
                list.top = maxTop;
            }
        } else if (code == KEY_PAGE_DOWN) {
            if (list.top < maxTop) {
                list.top = list.top + list.rows < maxTop ? list.top + list.rows : maxTop;
            }
        } else if (code == KEY_ARROW_UP) {
            // The highlight moves inside the view first; only at the edge does the list scroll
            // beneath it.
            if (list.highlight > 0) {
                list.highlight--;
            } else if (list.top > 0) {
                list.top--;
            }
        } else if (code == KEY_ARROW_DOWN) {
            if (list.highlight < list.rows - 1) {
                if (list.top + list.highlight + 1 < count) {
                    list.highlight++;
                }
            } else if (list.top + list.rows < count) {
                list.top++;
            }
        } else if (code == LIST_CODE_SCROLL_COLUMN) {
            int mouseX;
            int mouseY;
            mouseGetPositionInWindow(windowId, &mouseX, &mouseY);
            // A click above the thumb pages up and one below it pages down; on the thumb itself
            // nothing happens.
            if (mouseY < list.thumbY) {
                list.top = list.top - list.rows > 0 ? list.top - list.rows : 0;
            } else if (mouseY >= list.thumbY + LIST_THUMB_SIZE && list.top < maxTop) {
                list.top = list.top + list.rows < maxTop ? list.top + list.rows : maxTop;
            }
        } else if (((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
            && count > list.rows) {
            int index = _find_first_letter(code, items, count);
            if (index != -1) {
                // Puts the match in the top row where possible. For index 25 with maxTop 20, top
                // stops at 20 and the highlight goes to row 5.
                list.top = index < maxTop ? index : maxTop;
                list.highlight = index - list.top;
            }
        }

        if (done) {
            break;
        }

        if (list.top != oldTop || list.highlight != oldHighlight) {
            listChooserDrawList(&list);
            windowRefresh(windowId);
        }

        dialogEndPass();
    }

    windowDestroy(windowId);
    return result;
}

// Moves the text area up one line and clears the freed line.
static void debugWindowScroll(int lineHeight)
{
    unsigned char *buffer = windowGetBuffer(_wd);
    int pitch = windowGetWidth(_wd);
    int areaBottom = DEBUG_TEXT_TOP + DEBUG_TEXT_HEIGHT - 1;

    // Copies downwards from the top, so each source row is read before it is overwritten. With a
    // line height of 10, rows 26 to 150 receive rows 36 to 160, and 151 to 160 are cleared
    // afterwards.
    for (int y = DEBUG_TEXT_TOP; y + lineHeight <= areaBottom; y++) {
        memmove(buffer + y * pitch + DEBUG_TEXT_LEFT,
            buffer + (y + lineHeight) * pitch + DEBUG_TEXT_LEFT, DEBUG_TEXT_WIDTH);
    }

    int freedTop = areaBottom - lineHeight + 1;
    if (freedTop < DEBUG_TEXT_TOP) {
        freedTop = DEBUG_TEXT_TOP;
    }
    windowFill(_wd, DEBUG_TEXT_LEFT, freedTop, DEBUG_TEXT_WIDTH, areaBottom - freedTop + 1,
        WINDOW_COLOR_DEFAULT_1);

    // The text position moves up with the text, so the line being written stays the same one.
    _curry -= lineHeight;
}

// Unlike the dialogs it is not modal, so the program keeps running beneath it. _wd is set only
// once the window is complete.
static int debugWindowOpen()
{
    int lineHeight = fontGetLineHeight();

    int windowId = windowCreate(DEBUG_WINDOW_X, DEBUG_WINDOW_Y, DEBUG_WINDOW_WIDTH,
        DEBUG_WINDOW_HEIGHT, WINDOW_COLOR_BACKGROUND, WINDOW_TOP_LAYER);
    if (windowId == -1) {
        return -1;
    }

    windowDrawBorder(windowId);

    windowFill(windowId, 8, 8, 284, lineHeight, WINDOW_COLOR_DEFAULT_1);
    int titleWidth = fontGetStringWidth("Debug");
    windowDrawText(windowId, "Debug", 0, 8 + (284 - titleWidth) / 2, 8,
        WINDOW_COLOR_DEFAULT_4 | WINDOW_TEXT_NO_FILL);
    dialogDrawFrame(windowId, 8, 8, 291, lineHeight + 8, true);

    windowFill(windowId, DEBUG_TEXT_LEFT, DEBUG_TEXT_TOP, DEBUG_TEXT_WIDTH, DEBUG_TEXT_HEIGHT,
        WINDOW_COLOR_DEFAULT_1);
    dialogDrawFrame(windowId, 8, 25, 291, lineHeight + 145, true);

    int closeWidth = fontGetStringWidth("Close") + 16;
    int closeId = _win_register_text_button(windowId, (DEBUG_WINDOW_WIDTH - closeWidth) / 2,
        178 - lineHeight, -1, -1, -1, -1, "Close", 0);
    // The button sends no code, as no loop here waits for one; the callback closes the window
    // instead.
    buttonSetMouseCallbacks(closeId, nullptr, nullptr, nullptr, _win_debug_delete);

    buttonCreate(windowId, 8, 8, 284, lineHeight, -1, -1, -1, -1, nullptr, nullptr, nullptr,
        BUTTON_DRAGS_WINDOW);

    _wd = windowId;
    _currx = DEBUG_TEXT_LEFT;
    _curry = DEBUG_TEXT_TOP;
    return 0;
}

// Appends text at the stored position, wrapping at the right edge and scrolling when the area is
// full. Null counts as empty text, which still opens the window. Returns 0, or -1 without window 0
// or when opening fails.
int _win_debug(const char *text)
{
    if (windowGetWindow(0) == nullptr) {
        return -1;
    }

    // A debug window destroyed behind its back is opened afresh.
    if (_wd != -1 && windowGetWindow(_wd) == nullptr) {
        _wd = -1;
    }

    if (_wd == -1 && debugWindowOpen() == -1) {
        return -1;
    }

    if (text == nullptr) {
        text = "";
    }

    int lineHeight = fontGetLineHeight();
    int letterSpacing = fontGetLetterSpacing();

    for (const char *pch = text; *pch != '\0'; pch++) {
        // Only moves the position. Scrolling waits for the next visible character, so a final
        // newline does not leave a blank line at the bottom.
        if (*pch == '\n') {
            _currx = DEBUG_TEXT_LEFT;
            _curry += lineHeight;
            continue;
        }

        int charWidth = fontGetCharacterWidth((unsigned char)*pch);
        if (_currx + charWidth > DEBUG_TEXT_RIGHT) {
            _currx = DEBUG_TEXT_LEFT;
            _curry += lineHeight;
        }

        // A loop, since several newlines in a row can put the position more than one line too low.
        // With a line height of 10 the last line starts at 146; one at 156 would end past 160 and
        // scrolls once. The height test prevents an endless loop.
        while (_curry + lineHeight > DEBUG_TEXT_BOTTOM && lineHeight > 0) {
            debugWindowScroll(lineHeight);
        }

        char ch[2] = { *pch, '\0' };
        windowDrawText(_wd, ch, 0, _currx, _curry, WINDOW_COLOR_DEFAULT_4 | WINDOW_TEXT_NO_FILL);
        _currx += charWidth + letterSpacing;
    }

    windowRefresh(_wd);
    return 0;
}

// Also usable as a plain call: both arguments are ignored. Clearing _wd lets the next _win_debug
// open a new window.
void _win_debug_delete(int buttonId, int code)
{
    (void)buttonId;
    (void)code;

    windowDestroy(_wd);
    _wd = -1;
}

int windowDialogsGetDebugWindow()
{
    return _wd;
}

// Forgets the debug window without destroying it, so its handle must already be dead or be
// released elsewhere.
void windowDialogsReset()
{
    _wd = -1;
    _currx = DEBUG_TEXT_LEFT;
    _curry = DEBUG_TEXT_TOP;
}
