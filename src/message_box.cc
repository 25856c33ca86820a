/*
 * Shows modal dialogs: a text box with up to two buttons, and pickers that take a file name from a
 * list or a typed field. showDialogBox chooses a size, fills a MessageBox, draws it and loops on
 * input until messageBoxAnswer gives 0 or 1. The load and save pickers both run showFileDialog,
 * which opens a FilePicker and hands each input to filePickerHandle until that gives 0 or 1. Text
 * is measured and drawn in the current font, so the font must be set before such calls. The
 * results read opposite ways: 1 accepts in the box but cancels in a picker.
 */
#include "message_box.h"

#include <stdio.h>
#include <string.h>

#include "art.h"
#include "button.h"
#include "character_editor.h"
#include "color.h"
#include "compat.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "message.h"
#include "mouse.h"
#include "screen_kit.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"

namespace {

enum MessageBoxSize {
    MESSAGE_BOX_SIZE_SMALL = 0,
    MESSAGE_BOX_SIZE_LARGE = 1,
    MESSAGE_BOX_SIZE_COUNT,
};

constexpr int MESSAGE_BOX_FRAME_ART = 209;
constexpr int MESSAGE_BOX_BUTTON_UP_ART = 8;
constexpr int MESSAGE_BOX_BUTTON_DOWN_ART = 9;
constexpr int MESSAGE_BOX_LABEL_FONT = 103;
constexpr int MESSAGE_BOX_TEXT_FONT = 101;
// An index into _colorTable with five bits a channel: 18 * 1024 + 17 * 32 + 3 = 18979.
constexpr int MESSAGE_BOX_LABEL_COLOR = 18979;  // (18, 17, 3)
constexpr int MESSAGE_BOX_SMALL_TEXT_WIDTH = 168;
constexpr int MESSAGE_BOX_SMALL_TEXT_LINES = 5;
constexpr int MESSAGE_BOX_PIECE_LENGTH = 259;

constexpr int MESSAGE_BOX_DONE_CODE = 500;
constexpr int MESSAGE_BOX_SECOND_CODE = 501;

constexpr int DBOX_MESSAGE_DONE = 100;
constexpr int DBOX_MESSAGE_YES = 101;
constexpr int DBOX_MESSAGE_NO = 102;

const int gMessageBoxBackgroundArt[MESSAGE_BOX_SIZE_COUNT] = { 218, 217 };
// The text rows a box has room for, counted from the first row's y in _ytable; _xtable is the
// margin kept on both sides.
const int _dblines[MESSAGE_BOX_SIZE_COUNT] = { 5, 6 };
const int _xtable[MESSAGE_BOX_SIZE_COUNT] = { 29, 29 };
const int _ytable[MESSAGE_BOX_SIZE_COUNT] = { 23, 27 };
const int _doneX[MESSAGE_BOX_SIZE_COUNT] = { 51, 37 };
const int _doneY[MESSAGE_BOX_SIZE_COUNT] = { 81, 98 };

// What one box holds while it is open; its destructor gives all of it back.
struct MessageBox {
    int window = -1;
    FrmImage background;
    FrmImage frame;
    FrmImage buttonUp;
    FrmImage buttonDown;
    MessageList messages = { 0, nullptr };
    bool messagesLoaded = false;

    // Runs on each way out of showDialogBox once the box exists. The window goes first, while the
    // art whose pixels its buttons were given is still held: the FrmImage members are destroyed
    // only after this body.
    ~MessageBox()
    {
        if (window != -1) {
            windowDestroy(window);
        }
        if (messagesLoaded) {
            messageListFree(&messages);
        }
    }
};

// A script may hand a null line; it draws as an empty one.
const char *messageBoxLine(const char **lines, int index)
{
    return lines[index] != nullptr ? lines[index] : "";
}

int interfaceFid(int index)
{
    return buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0);
}

// The button art and the labels; false when any of them is missing.
bool messageBoxLoadButtonParts(MessageBox *box)
{
    if (!box->frame.lock(interfaceFid(MESSAGE_BOX_FRAME_ART))
        || !box->buttonDown.lock(interfaceFid(MESSAGE_BOX_BUTTON_DOWN_ART))
        || !box->buttonUp.lock(interfaceFid(MESSAGE_BOX_BUTTON_UP_ART))) {
        return false;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "DBOX.MSG");
    if (!messageListInit(&box->messages)) {
        return false;
    }
    // Set before the load, because a load that fails half-way can leave records that the
    // destructor has to free.
    box->messagesLoaded = true;
    return messageListLoad(&box->messages, path);
}

// Text in the given font clipped to the box; nothing is drawn left of or below the buffer.
void messageBoxDrawText(
    unsigned char *buffer, int width, int height, int x, int y, const char *text, int color)
{
    // Text that would begin left of the buffer is moved to its edge rather than cut; a row that
    // does not fit whole in the height is left out. Without these tests the pointer below could
    // lie outside the buffer.
    if (x < 0) {
        x = 0;
    }
    if (x >= width || y < 0 || y + fontGetLineHeight() > height) {
        return;
    }
    fontDrawText(buffer + y * width + x, text, width - x, width, color);
}

// The frame behind a button at (x, y), its label and the button; false when the button fails.
bool messageBoxAddButton(MessageBox *box, int frameX, int frameY, bool transparentFrame, int labelX,
    int labelY, int buttonX, int buttonY, const char *label, int code)
{
    unsigned char *buffer = windowGetBuffer(box->window);
    int width = windowGetWidth(box->window);
    int height = windowGetHeight(box->window);

    int frameWidth = box->frame.getWidth();
    int frameHeight = box->frame.getHeight();
    // dest points straight into the window's pixels, so a frame that does not fit whole is
    // skipped; the label and the button are still made.
    if (frameX >= 0 && frameY >= 0 && frameX + frameWidth <= width
        && frameY + frameHeight <= height) {
        unsigned char *dest = buffer + frameY * width + frameX;
        if (transparentFrame) {
            blitBufferToBufferTrans(
                box->frame.getData(), frameWidth, frameHeight, frameWidth, dest, width);
        } else {
            blitBufferToBuffer(
                box->frame.getData(), frameWidth, frameHeight, frameWidth, dest, width);
        }
    }

    // Stays the current font afterwards, which is why messageBoxDrawTexts sets its own and
    // showDialogBox restores the caller's.
    fontSetCurrent(MESSAGE_BOX_LABEL_FONT);
    messageBoxDrawText(
        buffer, width, height, labelX, labelY, label, _colorTable[MESSAGE_BOX_LABEL_COLOR]);

    // The down art gives the size for both states. Of the four codes only the last, sent on
    // release, is used.
    int button = buttonCreate(box->window, buttonX, buttonY, box->buttonDown.getWidth(),
        box->buttonDown.getHeight(), -1, -1, -1, code, box->buttonUp.getData(),
        box->buttonDown.getData(), nullptr, BUTTON_TRANSPARENT);
    if (button == -1) {
        return false;
    }
    buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    return true;
}

// The lines a text needs at the given width; a text that cannot be wrapped takes none.
int messageBoxCountLines(const char *text, int width)
{
    short offsets[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text, width, offsets, &count) != 0) {
        return 0;
    }
    // offsets holds each line's start and the end of the last line, so three offsets, say 0, 20
    // and 35, are two lines.
    return count - 1;
}

// Draws one text line (wrapped when wider than the text area) from *y down, no further than
// limit; *y moves below what was drawn.
void messageBoxDrawLine(
    MessageBox *box, const char *text, int *y, int limit, bool leftAligned, int margin, int color)
{
    unsigned char *buffer = windowGetBuffer(box->window);
    int width = windowGetWidth(box->window);
    int height = windowGetHeight(box->window);
    int lineHeight = fontGetLineHeight();
    int textWidth = width - 2 * margin;

    // A text that fits is drawn as it is; if its row would pass limit, it is dropped and *y stays,
    // as it does when wrapping fails.
    if (fontGetStringWidth(text) <= textWidth) {
        if (*y + lineHeight <= limit) {
            int x = leftAligned ? margin : (width - fontGetStringWidth(text)) / 2;
            messageBoxDrawText(buffer, width, height, x, *y, text, color);
            *y += lineHeight;
        }
        return;
    }

    short offsets[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text, textWidth, offsets, &count) != 0) {
        debugPrint("\nError: dialog_out");
        return;
    }

    for (int index = 0; index < count - 1 && *y + lineHeight <= limit; index++) {
        char piece[MESSAGE_BOX_PIECE_LENGTH + 1];
        int length = offsets[index + 1] - offsets[index];
        // Caps the copy at the 259 characters that piece holds besides its terminator; the rest of
        // a longer line is not drawn.
        if (length > MESSAGE_BOX_PIECE_LENGTH) {
            length = MESSAGE_BOX_PIECE_LENGTH;
        }
        memcpy(piece, text + offsets[index], (size_t)length);
        piece[length] = '\0';
        // Measured again, as the copied span may contain the text's terminator. The space at the
        // break is then cut off, since it would push a centred line off the middle.
        length = (int)strlen(piece);
        if (length > 0 && piece[length - 1] == ' ') {
            piece[length - 1] = '\0';
        }

        int x = leftAligned ? margin : (width - fontGetStringWidth(piece)) / 2;
        messageBoxDrawText(buffer, width, height, x, *y, piece, color);
        *y += lineHeight;
    }
}

void messageBoxDrawTexts(MessageBox *box, int size, const char *title, const char **lines,
    int lineCount, int titleColor, int lineColor, int flags)
{
    fontSetCurrent(MESSAGE_BOX_TEXT_FONT);
    int width = windowGetWidth(box->window);
    int lineHeight = fontGetLineHeight();
    int margin = _xtable[size];
    // The y below the last text row. In the large box with a line height of 10 it is 27 + 10 * 6 =
    // 87, and no row of the lines may end beyond it.
    int limit = _ytable[size] + lineHeight * _dblines[size];
    bool leftAligned = (flags & MESSAGE_BOX_NORMAL) != 0;

    int y = _ytable[size];
    if ((flags & MESSAGE_BOX_NO_VERTICAL_CENTERING) == 0) {
        int count = title != nullptr ? 1 : 0;
        for (int index = 0; index < lineCount; index++) {
            count += messageBoxCountLines(messageBoxLine(lines, index), width - 2 * margin);
        }
        // Without the cap a long text would give a negative shift and start above the text area.
        // With 3 of 6 rows in use and a line height of 10, y moves from 27 to 27 + 3 * 10 / 2 =
        // 42.
        if (count > _dblines[size]) {
            count = _dblines[size];
        }
        y += (_dblines[size] - count) * lineHeight / 2;
    }

    if (title != nullptr) {
        int x = leftAligned ? margin : (width - fontGetStringWidth(title)) / 2;
        messageBoxDrawText(windowGetBuffer(box->window), width, windowGetHeight(box->window), x, y,
            title, titleColor);
        y += lineHeight;
    }

    for (int index = 0; index < lineCount && y + lineHeight <= limit; index++) {
        messageBoxDrawLine(
            box, messageBoxLine(lines, index), &y, limit, leftAligned, margin, lineColor);
    }
}

// The size the text asks for in the caller's font.
int messageBoxChooseSize(
    const char *title, const char **lines, int lineCount, int buttonCount, int flags)
{
    // The order decides between flags: the large flag or a second button wins over the small flag,
    // and the text is measured only when neither flag settles it.
    if ((flags & MESSAGE_BOX_LARGE) != 0 || buttonCount == 2) {
        return MESSAGE_BOX_SIZE_LARGE;
    }
    if ((flags & MESSAGE_BOX_SMALL) != 0) {
        return MESSAGE_BOX_SIZE_SMALL;
    }
    if (lineCount + (title != nullptr ? 1 : 0) > MESSAGE_BOX_SMALL_TEXT_LINES) {
        return MESSAGE_BOX_SIZE_LARGE;
    }
    if (title != nullptr && fontGetStringWidth(title) > MESSAGE_BOX_SMALL_TEXT_WIDTH) {
        return MESSAGE_BOX_SIZE_LARGE;
    }
    for (int index = 0; index < lineCount; index++) {
        if (fontGetStringWidth(messageBoxLine(lines, index)) > MESSAGE_BOX_SMALL_TEXT_WIDTH) {
            return MESSAGE_BOX_SIZE_LARGE;
        }
    }
    return MESSAGE_BOX_SIZE_SMALL;
}

// The buttons the flags ask for; false when their art, labels or buttons are missing.
bool messageBoxBuildButtons(
    MessageBox *box, int size, int buttonCount, const char *secondLabel, int flags)
{
    bool yesNo = (flags & MESSAGE_BOX_YES_NO) != 0;
    // A yes/no box keeps its first button even when the flags ask to hide it.
    bool doneHidden = (flags & MESSAGE_BOX_DONE_HIDDEN) != 0 && !yesNo;
    int boxWidth = windowGetWidth(box->window);

    if (!doneHidden) {
        if (!messageBoxLoadButtonParts(box)) {
            return false;
        }
        int frameWidth = box->frame.getWidth();
        int frameX = buttonCount == 2 ? _doneX[size] : (boxWidth - frameWidth) / 2;
        int frameY = _doneY[size];
        MessageListItem item;
        const char *label =
            getmsg(&box->messages, &item, yesNo ? DBOX_MESSAGE_YES : DBOX_MESSAGE_DONE);
        if (!messageBoxAddButton(box, frameX, frameY, false, frameX + 35, frameY + 3, frameX + 13,
                frameY + 4, label, MESSAGE_BOX_DONE_CODE)) {
            return false;
        }

        // The numbers repeat the first button's layout: label 35 right and 3 down from the frame,
        // button 13 right and 4 down. The frame's y of 98 equals _doneY for the large size, so
        // both buttons stand level.
        if (size == MESSAGE_BOX_SIZE_LARGE && buttonCount == 2) {
            const char *second =
                yesNo ? getmsg(&box->messages, &item, DBOX_MESSAGE_NO) : secondLabel;
            if (!messageBoxAddButton(box, frameWidth + 61, 98, true, frameWidth + 96, 101,
                    frameWidth + 74, 102, second, MESSAGE_BOX_SECOND_CODE)) {
                return false;
            }
        }
        return true;
    }

    // With the first button hidden, the second one takes its place at x 37.
    if (size == MESSAGE_BOX_SIZE_LARGE && secondLabel != nullptr) {
        if (!messageBoxLoadButtonParts(box)) {
            return false;
        }
        return messageBoxAddButton(
            box, 37, 98, true, 72, 101, 50, 102, secondLabel, MESSAGE_BOX_SECOND_CODE);
    }
    // Having no button at all is allowed; Return and Escape still close the box.
    return true;
}

// The answer to one input code; -1 keeps the box open.
int messageBoxAnswer(int code, bool yesNo)
{
    // Comes before the code is looked at, so a request to quit closes the box on its next turn
    // whatever the input is.
    if (_game_user_wants_to_quit != 0) {
        return 1;
    }

    switch (code) {
        case MESSAGE_BOX_DONE_CODE:
            return 1;
        case KEY_RETURN:
            // Played here because a key press does not go through the button callbacks.
            soundPlayFile("ib1p1xx1");
            return 1;
        case KEY_ESCAPE:
        case MESSAGE_BOX_SECOND_CODE:
            return 0;
        case 'y':
        case 'Y':
            return yesNo ? 1 : -1;
        case 'n':
        case 'N':
            return yesNo ? 0 : -1;
    }
    return -1;
}

}  // namespace

// Returns 1 for done or yes, 0 for the second button or Escape, and -1 when the box could not be
// built. The call blocks until there is an answer.
int showDialogBox(const char *title, const char **lines, int lineCount, int x, int y,
    int titleColor, const char *secondLabel, int lineColor, int flags)
{
    if (lines == nullptr || lineCount < 0) {
        lineCount = 0;
    }

    bool yesNo = (flags & MESSAGE_BOX_YES_NO) != 0;
    int buttonCount = yesNo || secondLabel != nullptr ? 2 : 1;
    // Must run before any font change here, because the widths are measured in the font the caller
    // has set.
    int size = messageBoxChooseSize(title, lines, lineCount, buttonCount, flags);

    int oldFont = fontGetCurrent();
    int result = -1;
    {
        MessageBox box;
        // A failure of the art or the window returns without touching the font, since nothing has
        // changed it yet; a failure of the buttons has to restore it.
        if (!box.background.lock(interfaceFid(gMessageBoxBackgroundArt[size]))) {
            debugPrint("\nshowDialogBox: %s: no background art\n", title != nullptr ? title : "");
            return -1;
        }

        int width = box.background.getWidth();
        int height = box.background.getHeight();
        // x and y count from a 640 by 480 area in the middle of the screen: at 1024 by 768 that
        // area starts at (192, 144).
        box.window =
            windowCreate((screenGetWidth() - 640) / 2 + x, (screenGetHeight() - 480) / 2 + y, width,
                height, WINDOW_COLOR_BACKGROUND, WINDOW_TOP_LAYER | WINDOW_MODAL);
        if (box.window == -1) {
            debugPrint("\nshowDialogBox: %s: no window\n", title != nullptr ? title : "");
            return -1;
        }
        blitBufferToBuffer(
            box.background.getData(), width, height, width, windowGetBuffer(box.window), width);

        if (!messageBoxBuildButtons(&box, size, buttonCount, secondLabel, flags)) {
            debugPrint("\nshowDialogBox: %s: no buttons\n", title != nullptr ? title : "");
            fontSetCurrent(oldFont);
            return -1;
        }

        messageBoxDrawTexts(&box, size, title, lines, lineCount, titleColor, lineColor, flags);
        windowRefresh(box.window);

        while (result == -1) {
            sharedFpsLimiter.mark();
            result = messageBoxAnswer(inputGetInput(), yesNo);
            renderPresent();
            sharedFpsLimiter.throttle();
        }
    }
    fontSetCurrent(oldFont);
    return result;
}

// ---- File pickers ----

namespace {

// The position of each picture in the id tables below and, after locking, in the kit's art; a new
// entry needs an id at the same place in both tables.
enum FilePickerArt {
    FILE_PICKER_ART_BACKGROUND,
    FILE_PICKER_ART_BUTTON_UP,
    FILE_PICKER_ART_BUTTON_DOWN,
    FILE_PICKER_ART_DOWN_ARROW_UP,
    FILE_PICKER_ART_DOWN_ARROW_DOWN,
    FILE_PICKER_ART_UP_ARROW_UP,
    FILE_PICKER_ART_UP_ARROW_DOWN,
    FILE_PICKER_ART_COUNT,
};

const int gLoadFileDialogFrmIds[FILE_PICKER_ART_COUNT] = { 224, 8, 9, 181, 182, 199, 200 };
const int gSaveFileDialogFrmIds[FILE_PICKER_ART_COUNT] = { 225, 8, 9, 181, 182, 199, 200 };

constexpr int FILE_PICKER_ROWS = 12;
constexpr int FILE_PICKER_LIST_X = 55;
constexpr int FILE_PICKER_LIST_Y = 49;
constexpr int FILE_PICKER_LIST_WIDTH = 190;
constexpr int FILE_PICKER_LIST_HEIGHT = 124;
constexpr int FILE_PICKER_FIELD_X = 57;
constexpr int FILE_PICKER_FIELD_Y = 190;
constexpr int FILE_PICKER_FIELD_WIDTH = 186;
constexpr int FILE_PICKER_FILL = 100;             // palette index behind the list and the field
constexpr int FILE_PICKER_NAME_COLOR = 0x03E0;    // (0, 31, 0)
constexpr int FILE_PICKER_CURSOR_COLOR = 0x7FEB;  // (31, 31, 11)
// The picker counts time in frames of 41 ms: 32 click frames are about 1.3 seconds and 3 blink
// frames about 0.12 seconds.
constexpr unsigned int FILE_PICKER_FRAME_MS = 41;
constexpr int FILE_PICKER_CLICK_FRAMES = 32;
constexpr int FILE_PICKER_BLINK_FRAMES = 3;
constexpr int FILE_PICKER_TYPED_MAX = 8;
constexpr int FILE_PICKER_FIELD_MAX = 12;  // a proposed or clicked name may be longer than typed
// The room that the caller's chosen buffer must have. The field's 12 characters and terminator fit
// in it, which the strcpy in filePickerAccept depends on.
constexpr int FILE_PICKER_CHOSEN_SIZE = 16;

constexpr int FILE_PICKER_CODE_DONE = 500;
constexpr int FILE_PICKER_CODE_CANCEL = 501;
constexpr int FILE_PICKER_CODE_LIST = 502;
constexpr int FILE_PICKER_CODE_DOWN_RELEASE = 503;
constexpr int FILE_PICKER_CODE_DOWN_PRESS = 504;
constexpr int FILE_PICKER_CODE_UP_RELEASE = 505;
constexpr int FILE_PICKER_CODE_UP_PRESS = 506;

constexpr int DBOX_MESSAGE_CANCEL = 103;

// One open picker; its kit gives back the window, art and messages, the destructor the rest.
struct FilePicker {
    bool save = false;
    ScopedScreenKit kit;
    // True once text input has begun, so the destructor ends it only if filePickerOpen got that
    // far.
    bool textInput = false;

    char **names = nullptr;
    int count = 0;
    // Index of the first name on view. cursor is a row on view, so the chosen name is names[top +
    // cursor].
    int top = 0;
    int cursor = 0;
    int clickedRow = -1;  // the row a second click accepts
    int clickFramesLeft = 0;
    char field[FILE_PICKER_FIELD_MAX + 1] = {};
    bool blockShown = false;
    int blinkFrames = 0;

    ~FilePicker()
    {
        if (textInput) {
            endTextInput();
        }
    }
};

// A name up to its first '.', at most FILE_PICKER_FIELD_MAX characters.
void filePickerStem(char *dest, const char *name)
{
    // Without a '.' the whole name counts: "SLOT1.SAV" and "SLOT1" both give "SLOT1". dest needs
    // 13 bytes.
    size_t length = strcspn(name, ".");
    if (length > FILE_PICKER_FIELD_MAX) {
        length = FILE_PICKER_FIELD_MAX;
    }
    memcpy(dest, name, length);
    dest[length] = '\0';
}

void filePickerDrawText(FilePicker *picker, int x, int y, const char *text, int color)
{
    messageBoxDrawText(windowGetBuffer(picker->kit.window), windowGetWidth(picker->kit.window),
        windowGetHeight(picker->kit.window), x, y, text, color);
}

// The rows on view; 0 for an empty list.
int filePickerRowsShown(const FilePicker *picker)
{
    return picker->count < FILE_PICKER_ROWS ? picker->count : FILE_PICKER_ROWS;
}

void filePickerDrawList(FilePicker *picker)
{
    fontSetCurrent(MESSAGE_BOX_TEXT_FONT);
    windowFill(picker->kit.window, FILE_PICKER_LIST_X, FILE_PICKER_LIST_Y, FILE_PICKER_LIST_WIDTH,
        FILE_PICKER_LIST_HEIGHT, FILE_PICKER_FILL);
    int lineHeight = fontGetLineHeight();
    for (int row = 0; row < filePickerRowsShown(picker); row++) {
        const char *name = picker->names[picker->top + row];
        int color = row == picker->cursor ? FILE_PICKER_CURSOR_COLOR : FILE_PICKER_NAME_COLOR;
        int y = FILE_PICKER_LIST_Y + row * lineHeight;
        // A row that would run past the list's 124 pixels is left out: with a line height of 11,
        // row 10 ends at 121 and row 11 would end at 132.
        if (y + lineHeight <= FILE_PICKER_LIST_Y + FILE_PICKER_LIST_HEIGHT) {
            filePickerDrawText(
                picker, FILE_PICKER_LIST_X, y, name != nullptr ? name : "", _colorTable[color]);
        }
    }
    windowRefresh(picker->kit.window);
}

// The field's text and a trailing space; the blinking block sits over that space.
void filePickerDrawField(FilePicker *picker)
{
    fontSetCurrent(MESSAGE_BOX_TEXT_FONT);
    int lineHeight = fontGetLineHeight();
    windowFill(picker->kit.window, FILE_PICKER_FIELD_X, FILE_PICKER_FIELD_Y,
        FILE_PICKER_FIELD_WIDTH, lineHeight, FILE_PICKER_FILL);
    char text[FILE_PICKER_FIELD_MAX + 2];
    snprintf(text, sizeof(text), "%s ", picker->field);
    filePickerDrawText(picker, FILE_PICKER_FIELD_X, FILE_PICKER_FIELD_Y, text,
        _colorTable[FILE_PICKER_NAME_COLOR]);

    int blockWidth = fontGetCharacterWidth('_') - 4;
    int right = FILE_PICKER_FIELD_X + fontGetStringWidth(text);
    if (blockWidth > 0 && right <= FILE_PICKER_FIELD_X + FILE_PICKER_FIELD_WIDTH) {
        // Filling with the background colour erases the block in its off phase. It is drawn after
        // the text, whose width places it.
        windowFill(picker->kit.window, right - blockWidth, FILE_PICKER_FIELD_Y, blockWidth,
            lineHeight - 2,
            picker->blockShown ? _colorTable[FILE_PICKER_NAME_COLOR] : FILE_PICKER_FILL);
    }
    windowRefresh(picker->kit.window);
}

// The remembered click is a row on view, not a name, so it has to go once the list may have
// scrolled; otherwise a click on the same row could accept another name.
void filePickerForgetClick(FilePicker *picker)
{
    picker->clickedRow = -1;
    picker->clickFramesLeft = 0;
}

// Each arrow step moves the choice by one name, first by scrolling and only then by moving the
// cursor. With 20 names, Down raises top to 8 and then cursor to 11, which is index 19, the last.
void filePickerStep(FilePicker *picker, int key)
{
    // This is -1 for an empty list, so Down leaves cursor at 0 and End sets it to 0.
    int lastRow = filePickerRowsShown(picker) - 1;
    switch (key) {
        case KEY_ARROW_UP:
            if (picker->top > 0) {
                picker->top--;
            } else if (picker->cursor > 0) {
                picker->cursor--;
            }
            break;
        case KEY_ARROW_DOWN:
            if (picker->count > FILE_PICKER_ROWS
                && picker->top < picker->count - FILE_PICKER_ROWS) {
                picker->top++;
            } else if (picker->cursor < lastRow) {
                picker->cursor++;
            }
            break;
        case KEY_HOME:
            picker->top = 0;
            picker->cursor = 0;
            break;
        case KEY_END:
            picker->top = picker->count > FILE_PICKER_ROWS ? picker->count - FILE_PICKER_ROWS : 0;
            picker->cursor = lastRow > 0 ? lastRow : 0;
            break;
    }
    filePickerDrawList(picker);
}

struct FilePickerHeldArrow {
    FilePicker *picker;
    int key;
};

void filePickerScrollHeld(FilePicker *picker, int key, int releaseCode)
{
    FilePickerHeldArrow arrow = { picker, key };
    screenKitScrollHeld(
        [](void *context) {
            auto *held = (FilePickerHeldArrow *)context;
            filePickerStep(held->picker, held->key);
        },
        &arrow, releaseCode, FILE_PICKER_FRAME_MS);
}

// The row under the mouse; -1 for an empty list.
int filePickerClickedRow(FilePicker *picker)
{
    if (picker->count == 0) {
        return -1;
    }
    int x;
    int y;
    mouseGetPositionInWindow(picker->kit.window, &x, &y);
    // With a line height of 10, a click at y 72 gives (72 - 49) / 10 = row 2. The result is
    // clamped at both ends, so a click below the last name picks that name.
    int row = (y - FILE_PICKER_LIST_Y) / fontGetLineHeight();
    if (row < 1) {
        row = 0;
    }
    int lastRow = filePickerRowsShown(picker) - 1;
    return row > lastRow ? lastRow : row;
}

// 0 chosen, 1 cancelled, -1 to go on.
int filePickerAccept(FilePicker *picker, char *chosen)
{
    // Loading takes the name under the cursor and saving takes the field; an empty list or field
    // counts as cancelled and leaves chosen as it was.
    if (!picker->save) {
        if (picker->count == 0) {
            return 1;
        }
        snprintf(
            chosen, FILE_PICKER_CHOSEN_SIZE, "%s", picker->names[picker->top + picker->cursor]);
        return 0;
    }
    if (picker->field[0] == '\0') {
        return 1;
    }
    strcpy(chosen, picker->field);
    return 0;
}

// The answer to one input; -1 goes on.
int filePickerHandle(FilePicker *picker, int key, char *chosen)
{
    if (_game_user_wants_to_quit != 0) {
        return 1;
    }

    if (key == FILE_PICKER_CODE_LIST) {
        // filePickerClickedRow divides by the line height of the current font, so the list's font
        // is set first.
        fontSetCurrent(MESSAGE_BOX_TEXT_FONT);
        int row = filePickerClickedRow(picker);
        if (row == -1) {
            return -1;
        }
        const char *name = picker->names[picker->top + row];
        // A second click on the same row before the count runs out accepts; a save picker takes
        // the name without its extension, as the field shows it.
        if (row == picker->clickedRow) {
            soundPlayFile("ib1p1xx1");
            if (picker->save) {
                filePickerStem(chosen, name);
            } else {
                snprintf(chosen, FILE_PICKER_CHOSEN_SIZE, "%s", name);
            }
            return 0;
        }
        // A first click only selects and starts the count; a save picker also copies the name into
        // the field, where it can be edited.
        picker->cursor = row;
        picker->clickedRow = row;
        picker->clickFramesLeft = FILE_PICKER_CLICK_FRAMES;
        filePickerDrawList(picker);
        if (picker->save) {
            filePickerStem(picker->field, name);
            filePickerDrawField(picker);
        }
        return -1;
    }

    int result = -1;
    // Tells whether the switch used the input. Used inputs forget the last click; others, such as
    // an idle turn, must not, or a second click would never be recognised.
    bool tableKey = true;
    switch (key) {
        case FILE_PICKER_CODE_DONE:
            result = filePickerAccept(picker, chosen);
            break;
        case KEY_RETURN:
            if (picker->save) {
                soundPlayFile("ib1p1xx1");
                result = filePickerAccept(picker, chosen);
            } else {
                tableKey = false;
            }
            break;
        case FILE_PICKER_CODE_CANCEL:
        case KEY_ESCAPE:
            result = 1;
            break;
        case KEY_ARROW_UP:
        case KEY_ARROW_DOWN:
        case KEY_HOME:
        case KEY_END:
            filePickerStep(picker, key);
            break;
        case FILE_PICKER_CODE_UP_PRESS:
            filePickerScrollHeld(picker, KEY_ARROW_UP, FILE_PICKER_CODE_UP_RELEASE);
            break;
        case FILE_PICKER_CODE_DOWN_PRESS:
            filePickerScrollHeld(picker, KEY_ARROW_DOWN, FILE_PICKER_CODE_DOWN_RELEASE);
            break;
        default:
            tableKey = false;
            break;
    }
    if (tableKey) {
        filePickerForgetClick(picker);
        return result;
    }

    if (!picker->save) {
        return -1;
    }
    size_t length = strlen(picker->field);
    if (key == KEY_BACKSPACE || key == KEY_DELETE) {
        if (length > 0) {
            picker->field[length - 1] = '\0';
            filePickerDrawField(picker);
        }
    } else if (key >= 32 && key <= 122 && _isdoschar(key) && length < FILE_PICKER_TYPED_MAX) {
        // Typing stops at 8 characters, so a longer proposed or clicked name must first be
        // shortened below 8. Codes above 122, the button codes among them, do not get here.
        picker->field[length] = (char)key;
        picker->field[length + 1] = '\0';
        filePickerDrawField(picker);
    }
    return -1;
}

// The window, art, labels and buttons; false with all of it given back by the kit.
bool filePickerOpen(FilePicker *picker, const int *frmIds, const char *title, int x, int y)
{
    ScreenKit *kit = &picker->kit;
    screenKitEnter(kit, 0, 0);
    if (!screenKitLockArt(kit, frmIds, FILE_PICKER_ART_COUNT)) {
        debugPrint("\nfile picker: art is missing\n");
        return false;
    }

    const FrmImage &background = kit->art[FILE_PICKER_ART_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    if (screenKitCreateWindow(kit, (screenGetWidth() - 640) / 2 + x,
            (screenGetHeight() - 480) / 2 + y, width, height, WINDOW_COLOR_BACKGROUND,
            WINDOW_TOP_LAYER | WINDOW_MODAL)
        == -1) {
        debugPrint("\nfile picker: no window\n");
        return false;
    }
    blitBufferToBuffer(
        background.getData(), width, height, width, windowGetBuffer(kit->window), width);

    if (!screenKitLoadMessages(kit, "DBOX.MSG")) {
        debugPrint("\nfile picker: DBOX.MSG is missing\n");
        return false;
    }

    int labelY = picker->save ? 213 : 187;
    int buttonY = picker->save ? 214 : 187;
    fontSetCurrent(MESSAGE_BOX_LABEL_FONT);
    int labelColor = _colorTable[MESSAGE_BOX_LABEL_COLOR];
    if (title != nullptr) {
        filePickerDrawText(picker, 49, 16, title, labelColor);
    }
    filePickerDrawText(picker, 79, labelY, screenKitText(kit, DBOX_MESSAGE_DONE), labelColor);
    filePickerDrawText(picker, 182, labelY, screenKitText(kit, DBOX_MESSAGE_CANCEL), labelColor);

    const FrmImage *art = kit->art;
    const int upHeight = art[FILE_PICKER_ART_UP_ARROW_DOWN].getHeight();

    // One row for each button: position, the art for both states, and the codes sent on press and
    // release, with -1 for no code.
    struct {
        int x;
        int y;
        int up;
        int down;
        int press;
        int release;
    } const buttons[] = {
        { 58, buttonY, FILE_PICKER_ART_BUTTON_UP, FILE_PICKER_ART_BUTTON_DOWN, -1,
            FILE_PICKER_CODE_DONE },
        { 163, buttonY, FILE_PICKER_ART_BUTTON_UP, FILE_PICKER_ART_BUTTON_DOWN, -1,
            FILE_PICKER_CODE_CANCEL },
        { 36, 44, FILE_PICKER_ART_UP_ARROW_UP, FILE_PICKER_ART_UP_ARROW_DOWN,
            FILE_PICKER_CODE_UP_PRESS, FILE_PICKER_CODE_UP_RELEASE },
        { 36, 44 + upHeight, FILE_PICKER_ART_DOWN_ARROW_UP, FILE_PICKER_ART_DOWN_ARROW_DOWN,
            FILE_PICKER_CODE_DOWN_PRESS, FILE_PICKER_CODE_DOWN_RELEASE },
    };

    for (const auto &spec : buttons) {
        // The arrows report leaving them as a release, so a held arrow stops there too.
        int exit = spec.press != -1 ? spec.release : -1;
        int button = buttonCreate(kit->window, spec.x, spec.y, art[spec.down].getWidth(),
            art[spec.down].getHeight(), -1, exit, spec.press, spec.release, art[spec.up].getData(),
            art[spec.down].getData(), nullptr, BUTTON_TRANSPARENT);
        if (button == -1) {
            return false;
        }
        buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    }
    // A button without art lies over the list, so that a click there arrives as
    // FILE_PICKER_CODE_LIST; the row is worked out later from the mouse position.
    if (buttonCreate(kit->window, FILE_PICKER_LIST_X, FILE_PICKER_LIST_Y, FILE_PICKER_LIST_WIDTH,
            FILE_PICKER_LIST_HEIGHT, -1, -1, -1, FILE_PICKER_CODE_LIST, nullptr, nullptr, nullptr,
            0)
        == -1) {
        return false;
    }

    filePickerDrawList(picker);
    if (picker->save) {
        filePickerDrawField(picker);
        // Begun last, after everything that can fail, and noted in textInput for the destructor.
        beginTextInput();
        picker->textInput = true;
    }
    return true;
}

// Returns 0 with a name in chosen, 1 when cancelled and -1 when the picker could not open. A save
// picker also reads chosen first, as the proposed name.
int showFileDialog(
    bool save, const char *title, char **names, char *chosen, int count, int x, int y)
{
    int result = -1;
    {
        FilePicker picker;
        picker.save = save;
        picker.names = names;
        // A null array or a negative count becomes an empty list, so names is not read.
        picker.count = names != nullptr && count > 0 ? count : 0;
        // An empty proposal or one that starts with '.' leaves the field blank; a longer one is
        // cut to 12 characters.
        if (save && chosen[0] != '\0' && chosen[0] != '.') {
            snprintf(picker.field, sizeof(picker.field), "%s", chosen);
        }

        if (!filePickerOpen(
                &picker, save ? gSaveFileDialogFrmIds : gLoadFileDialogFrmIds, title, x, y)) {
            return -1;
        }

        while (result == -1) {
            unsigned int start = getTicks();
            sharedFpsLimiter.mark();
            int key = inputGetInput();
            // Turns the mouse wheel into arrow keys, so it moves the list through filePickerStep
            // as the keyboard does.
            convertMouseWheelToArrowKey(&key);
            result = filePickerHandle(&picker, key, chosen);

            // Runs in the same turn as the click that set the count to 32, so the click is
            // forgotten at the end of the 31st turn after it.
            if (picker.clickFramesLeft > 0 && --picker.clickFramesLeft == 0) {
                picker.clickedRow = -1;
            }
            if (save && ++picker.blinkFrames >= FILE_PICKER_BLINK_FRAMES) {
                picker.blinkFrames = 0;
                picker.blockShown = !picker.blockShown;
                filePickerDrawField(&picker);
            }
            screenKitEndFrameAfter(start, FILE_PICKER_FRAME_MS);
        }
    }
    return result;
}

}  // namespace

int showLoadFileDialog(char *title, char **names, char *chosen, int count, int x, int y, int flags)
{
    (void)flags;
    return showFileDialog(false, title, names, chosen, count, x, y);
}

int showSaveFileDialog(char *title, char **names, char *chosen, int count, int x, int y, int flags)
{
    (void)flags;
    return showFileDialog(true, title, names, chosen, count, x, y);
}
