#include "message_box.h"

#include <stdio.h>
#include <string.h>

#include "art.h"
#include "button.h"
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
    box->messagesLoaded = true;
    return messageListLoad(&box->messages, path);
}

// Text in the given font clipped to the box; nothing is drawn left of or below the buffer.
void messageBoxDrawText(
    unsigned char *buffer, int width, int height, int x, int y, const char *text, int color)
{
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

    fontSetCurrent(MESSAGE_BOX_LABEL_FONT);
    messageBoxDrawText(
        buffer, width, height, labelX, labelY, label, _colorTable[MESSAGE_BOX_LABEL_COLOR]);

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
        if (length > MESSAGE_BOX_PIECE_LENGTH) {
            length = MESSAGE_BOX_PIECE_LENGTH;
        }
        memcpy(piece, text + offsets[index], (size_t)length);
        piece[length] = '\0';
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
    int limit = _ytable[size] + lineHeight * _dblines[size];
    bool leftAligned = (flags & MESSAGE_BOX_NORMAL) != 0;

    int y = _ytable[size];
    if ((flags & MESSAGE_BOX_NO_VERTICAL_CENTERING) == 0) {
        int count = title != nullptr ? 1 : 0;
        for (int index = 0; index < lineCount; index++) {
            count += messageBoxCountLines(messageBoxLine(lines, index), width - 2 * margin);
        }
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

    if (size == MESSAGE_BOX_SIZE_LARGE && secondLabel != nullptr) {
        if (!messageBoxLoadButtonParts(box)) {
            return false;
        }
        return messageBoxAddButton(
            box, 37, 98, true, 72, 101, 50, 102, secondLabel, MESSAGE_BOX_SECOND_CODE);
    }
    return true;
}

// The answer to one input code; -1 keeps the box open.
int messageBoxAnswer(int code, bool yesNo)
{
    if (_game_user_wants_to_quit != 0) {
        return 1;
    }

    switch (code) {
        case MESSAGE_BOX_DONE_CODE:
            return 1;
        case KEY_RETURN:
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

int showDialogBox(const char *title, const char **lines, int lineCount, int x, int y,
    int titleColor, const char *secondLabel, int lineColor, int flags)
{
    if (lines == nullptr || lineCount < 0) {
        lineCount = 0;
    }

    bool yesNo = (flags & MESSAGE_BOX_YES_NO) != 0;
    int buttonCount = yesNo || secondLabel != nullptr ? 2 : 1;
    int size = messageBoxChooseSize(title, lines, lineCount, buttonCount, flags);

    int oldFont = fontGetCurrent();
    int result = -1;
    {
        MessageBox box;
        if (!box.background.lock(interfaceFid(gMessageBoxBackgroundArt[size]))) {
            debugPrint("\nshowDialogBox: %s: no background art\n", title != nullptr ? title : "");
            return -1;
        }

        int width = box.background.getWidth();
        int height = box.background.getHeight();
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
