/*
 * Keeps a stack of dialogues that scripts fill with replies and options, and shows the top one in
 * a pair of windows. A script calls _dialogStart, then _dialogReply followed by the options of
 * that reply, and _dialogEnd to put the windows up. From then on dialogHandleInput drives it: a
 * choice moves to another reply, or closes the dialogue and perhaps runs a script procedure.
 * Closing goes through _dialogQuit, which records the exit point, frees the replies and pops the
 * stack. Window rectangles, colours, title and spacing are shared by the whole stack and are read
 * each time a reply is drawn.
 */
#include "dialog.h"

#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "button.h"
#include "color.h"
#include "compat.h"
#include "datafile.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "input.h"
#include "interpreter.h"
#include "managed_window.h"
#include "memory.h"
#include "screen_kit.h"
#include "window.h"
#include "window_manager.h"

// Option index 4 sends 0x3004, well clear of the digit keys and Escape that dialogHandleInput also
// accepts.
static constexpr int DIALOG_OPTION_CODE_BASE = 0x3000;  // button codes of the shown options
static constexpr int DIALOG_KEY_ESCAPE = 27;
// 31 in each of the three five-bit channels that dialogColor packs.
static constexpr int DIALOG_WHITE = 0x7FFF;

// The window rectangles used while a script has given none.
static constexpr int DIALOG_DEFAULT_REPLY_RECT[4] = { 20, 20, 600, 180 };
static constexpr int DIALOG_DEFAULT_OPTION_RECT[4] = { 20, 220, 600, 240 };

struct DialogScrollButton {
    int id;
    int value;
    // Owned here; released with internal_free, so they must come from the matching allocator.
    char *images[4];
    int flag;
};

static Dialog _dialog[DIALOG_STACK_SIZE];
// Index of the top open dialogue, -1 with none. Slots 0 to _tods are open, and a slot above that
// holds nothing to free.
static int _tods = -1;
// An own copy, unlike the two background names, which are borrowed pointers.
static char *gDialogReplyTitle = nullptr;
static int gDialogReplyWindowX = 0;
static int gDialogReplyWindowY = 0;
static int gDialogReplyWindowWidth = 0;
static int gDialogReplyWindowHeight = 0;
static char *gDialogReplyWindowBackground = nullptr;
static int gDialogOptionWindowX = 0;
static int gDialogOptionWindowY = 0;
static int gDialogOptionWindowWidth = 0;
static int gDialogOptionWindowHeight = 0;
static char *gDialogOptionWindowBackground = nullptr;
int gDialogReplyColorR = 0;
int gDialogReplyColorG = 0;
int gDialogReplyColorB = 0;
int gDialogOptionColorR = 0;
int gDialogOptionColorG = 0;
int gDialogOptionColorB = 0;
// While 0, dialogColor ignores the three reply levels and gives white. _optionRGBset does the same
// for the options.
int _replyRGBset = 0;
int _optionRGBset = 0;
int gDialogBorderX = 7;
int gDialogBorderY = 7;
int gDialogOptionSpacing = 5;
unsigned short gDialogOptionFlags = 0;
static DialogScrollButton _upButton = {};
static DialogScrollButton _downButton = {};
static int _mediaFlag = 2;
int _TimeOut = 0;
// Exit point of the dialogue closed last. It outlives the stack slot, so a script can still ask
// for it after _dialogQuit.
static int _topDialogReply = 0;
static int _topDialogLine = 0;
static DialogWinDrawCallback *_replyWinDrawCallback = nullptr;
static DialogWinDrawCallback *_optionsWinDrawCallback = nullptr;
// The display of the top dialogue: its two windows while shown, -1 otherwise.
static int gDialogReplyWin = -1;
static int gDialogOptionWin = -1;
// Options drawn on screen, always the first ones of the reply, so any index below this count is a
// valid choice.
static int gDialogShownOptionCount = 0;

static char *dialogCopy(const char *text)
{
    return text != nullptr ? internal_strdup(text) : nullptr;
}

// Frees from the inside out: option strings, option array, reply strings, reply array. Resetting
// the pointer and the count leaves the slot empty, so nothing is freed twice.
static void dialogFreeReplies(Dialog *dialog)
{
    for (int replyIndex = 0; replyIndex < dialog->replyCount; replyIndex++) {
        DialogReply *reply = &(dialog->replies[replyIndex]);
        for (int optionIndex = 0; optionIndex < reply->optionCount; optionIndex++) {
            DialogOption *option = &(reply->options[optionIndex]);
            internal_free(option->text);
            // The union holds an owned string only for a text option; for a procedure option the
            // same bytes are a number and must not be freed.
            if (option->kind == DIALOG_OPTION_TEXT) {
                internal_free(option->string);
            }
        }
        internal_free(reply->options);
        internal_free(reply->text);
        internal_free(reply->second);
        internal_free(reply->name);
    }
    internal_free(dialog->replies);
    dialog->replies = nullptr;
    dialog->replyCount = 0;
}

// Appends a zeroed option to the current reply and returns it for the caller to fill in. Null
// means that no dialogue is open, that it has no current reply yet, or that memory ran out. The
// pointer holds only until the next option is added, since growing the array may move it.
static DialogOption *dialogAddOption()
{
    if (_tods == -1) {
        return nullptr;
    }
    Dialog *dialog = &(_dialog[_tods]);
    if (dialog->currentReply < 0 || dialog->currentReply >= dialog->replyCount) {
        return nullptr;
    }
    DialogReply *reply = &(dialog->replies[dialog->currentReply]);
    // The result goes to a local first, so a failed call leaves the old array and its count in
    // place.
    DialogOption *options = (DialogOption *)internal_realloc(
        reply->options, sizeof(DialogOption) * (reply->optionCount + 1));
    if (options == nullptr) {
        return nullptr;
    }
    reply->options = options;
    DialogOption *option = &(options[reply->optionCount++]);
    memset(option, 0, sizeof(*option));
    option->value = 0;
    // Font and flags are taken when the option is added; later changes to the current font or to
    // gDialogOptionFlags do not reach it.
    option->font = (unsigned short)windowGetFont();
    option->flags = gDialogOptionFlags;
    return option;
}

// Clears the program from each open slot but leaves the dialogue itself open. Its options can
// still be picked, and dialogHandleInput then skips the procedure call because the program is
// null.
void dialogRemoveProgramReferences(Program *program)
{
    for (int index = 0; index <= _tods; index++) {
        if (_dialog[index].program == program) {
            _dialog[index].program = nullptr;
        }
    }
}

// Pushes an empty dialogue. With _tods at 3 all four slots are taken and nothing changes.
int _dialogStart(Program *program)
{
    if (_tods == DIALOG_STACK_SIZE - 1) {
        return 1;
    }
    Dialog *dialog = &(_dialog[++_tods]);
    dialog->program = program;
    dialog->replies = nullptr;
    dialog->replyCount = 0;
    // No reply yet: options added before the first _dialogReply are refused by dialogAddOption.
    dialog->currentReply = -1;
    // The upper half of the exit point is 1 unless _dialogRestart sets it to 0 before the dialogue
    // closes.
    dialog->exitReply = 1;
    return 0;
}

int _dialogRestart()
{
    if (_tods == -1) {
        return 1;
    }
    _dialog[_tods].exitReply = 0;
    return 0;
}

// Changes the current reply by name, ignoring case; with duplicate names the first one added wins.
// While a script is building, this also decides where the next options go. On a miss it returns 1
// and the current reply stays as it was.
int _dialogGotoReply(const char *name)
{
    if (_tods == -1) {
        return 1;
    }
    Dialog *dialog = &(_dialog[_tods]);
    if (name == nullptr) {
        dialog->currentReply = 0;
        return 0;
    }
    for (int index = 0; index < dialog->replyCount; index++) {
        const char *replyName = dialog->replies[index].name;
        if (replyName != nullptr && compat_stricmp(replyName, name) == 0) {
            dialog->currentReply = index;
            return 0;
        }
    }
    return 1;
}

// Replaces the title shown above replies; null removes it. _dialogQuit drops it too, so it has to
// be set again for the next dialogue.
int dialogSetReplyTitle(const char *title)
{
    internal_free(gDialogReplyTitle);
    gDialogReplyTitle = dialogCopy(title);
    return 0;
}

// Appends a reply with copies of both strings. The array may move, so pointers to earlier replies
// must not be kept across this call.
int _dialogReply(const char *name, const char *text)
{
    if (_tods == -1) {
        return 1;
    }
    Dialog *dialog = &(_dialog[_tods]);
    DialogReply *replies = (DialogReply *)internal_realloc(
        dialog->replies, sizeof(DialogReply) * (dialog->replyCount + 1));
    if (replies == nullptr) {
        return 1;
    }
    dialog->replies = replies;
    DialogReply *reply = &(replies[dialog->replyCount]);
    reply->name = dialogCopy(name);
    reply->text = dialogCopy(text);
    reply->second = nullptr;
    reply->options = nullptr;
    reply->optionCount = 0;
    // Options that follow go under the newest reply.
    dialog->currentReply = dialog->replyCount;
    dialog->replyCount++;
    return 0;
}

// Adds an option that leads to the reply named by the second string. The name is looked up only
// when the player picks the option, so that reply may be added later. A null or unknown name makes
// the option close the dialogue.
int _dialogOption(const char *text, const char *second)
{
    DialogOption *option = dialogAddOption();
    if (option != nullptr) {
        option->kind = DIALOG_OPTION_TEXT;
        option->text = dialogCopy(text);
        option->string = dialogCopy(second);
    }
    return 0;
}

// Adds an option that closes the dialogue and then runs a procedure of its program. Procedure 0
// closes it without running anything.
int _dialogOptionProc(const char *text, int procedure)
{
    DialogOption *option = dialogAddOption();
    if (option == nullptr) {
        return 1;
    }
    option->kind = DIALOG_OPTION_PROCEDURE;
    option->text = dialogCopy(text);
    option->procedure = procedure;
    return 0;
}

// Turns three levels into a palette colour through a 15-bit index. Each level must lie in 0 to 31
// or it spills into its neighbour: 31, 16, 0 gives 0x7C00 | 0x200 = 0x7E00.
static int dialogColor(int set, int r, int g, int b)
{
    if (!set) {
        return _colorTable[DIALOG_WHITE];
    }
    return _colorTable[(r << 10) | (g << 5) | b];
}

// Creates a window and stretches the background image over it. A missing or unreadable image is no
// failure: the window keeps its plain fill. Returns -1 only when the window itself can't be
// created.
static int dialogCreateWindow(
    int x, int y, int width, int height, const int *fallback, const char *background)
{
    // One unusable dimension discards the whole rectangle, position included. The rectangles start
    // as zeros, so the fallback applies until a script sets its own.
    if (width <= 0 || height <= 0) {
        x = fallback[0];
        y = fallback[1];
        width = fallback[2];
        height = fallback[3];
    }
    int win = windowCreate(x, y, width, height, _colorTable[0], WINDOW_MODAL | WINDOW_TOP_LAYER);
    if (win == -1) {
        return -1;
    }
    if (background != nullptr) {
        int imageWidth;
        int imageHeight;
        unsigned char *image = datafileRead(background, &imageWidth, &imageHeight);
        if (image != nullptr) {
            _drawScaledBuf(windowGetBuffer(win), width, height, image, imageWidth, imageHeight);
            internal_free(image);
        }
    }
    return win;
}

// Destroys whichever windows exist and marks them gone, so it may be called with none, one or both
// open. With the reply window at -1, dialogHandleInput takes no keys.
static void dialogCloseDisplay()
{
    if (gDialogReplyWin != -1) {
        windowDestroy(gDialogReplyWin);
        gDialogReplyWin = -1;
    }
    if (gDialogOptionWin != -1) {
        windowDestroy(gDialogOptionWin);
        gDialogOptionWin = -1;
    }
    gDialogShownOptionCount = 0;
}

// Draws the current reply of the top dialogue and its options, one button per option.
static int dialogShowCurrentReply()
{
    // Moving to another reply redraws from scratch; without this the previous pair of windows
    // would stay open with no handle left to them.
    dialogCloseDisplay();

    Dialog *dialog = &(_dialog[_tods]);
    DialogReply *reply = &(dialog->replies[dialog->currentReply]);

    gDialogReplyWin =
        dialogCreateWindow(gDialogReplyWindowX, gDialogReplyWindowY, gDialogReplyWindowWidth,
            gDialogReplyWindowHeight, DIALOG_DEFAULT_REPLY_RECT, gDialogReplyWindowBackground);
    gDialogOptionWin =
        dialogCreateWindow(gDialogOptionWindowX, gDialogOptionWindowY, gDialogOptionWindowWidth,
            gDialogOptionWindowHeight, DIALOG_DEFAULT_OPTION_RECT, gDialogOptionWindowBackground);
    // The display is both windows or neither, so a lone one is taken down again.
    if (gDialogReplyWin == -1 || gDialogOptionWin == -1) {
        dialogCloseDisplay();
        return -1;
    }

    int replyColor =
        dialogColor(_replyRGBset, gDialogReplyColorR, gDialogReplyColorG, gDialogReplyColorB);
    int optionColor =
        dialogColor(_optionRGBset, gDialogOptionColorR, gDialogOptionColorG, gDialogOptionColorB);

    int replyWidth = windowGetWidth(gDialogReplyWin) - 2 * gDialogBorderX;
    int replyHeight = windowGetHeight(gDialogReplyWin) - 2 * gDialogBorderY;
    int y = gDialogBorderY;
    if (gDialogReplyTitle != nullptr && replyWidth > 0) {
        windowDrawText(gDialogReplyWin, gDialogReplyTitle, replyWidth, gDialogBorderX, y,
            replyColor | WINDOW_TEXT_NO_FILL | WINDOW_TEXT_CLIP);
        // The reply text starts below the title, or at the top border when there is none.
        y += fontGetLineHeight() + gDialogOptionSpacing;
    }
    if (reply->text != nullptr && replyWidth > 0 && replyHeight > 0) {
        _windowWrapLineWithSpacing(gDialogReplyWin, reply->text, replyWidth,
            windowGetHeight(gDialogReplyWin) - gDialogBorderY, gDialogBorderX, y,
            replyColor | WINDOW_TEXT_NO_FILL, 1, 0);
    }

    int optionWidth = windowGetWidth(gDialogOptionWin) - 2 * gDialogBorderX;
    int optionHeight = windowGetHeight(gDialogOptionWin);
    y = gDialogBorderY;
    // Measured once, before any option font is set, so rows and buttons are equally high whatever
    // font an option uses.
    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < reply->optionCount && optionWidth > 0; index++) {
        DialogOption *option = &(reply->options[index]);
        // With a window height of 240, border 7, spacing 5 and a line height of 10, rows start at
        // 7, 22 and so on up to 217, which makes 15. The next would start at 232 and end at 242,
        // past the limit of 233.
        if (y + lineHeight > optionHeight - gDialogBorderY) {
            break;  // what does not fit is not offered
        }
        int previousFont = fontGetCurrent();
        fontSetCurrent(option->font);
        char line[260];
        // Numbers count from 1 to match the digit keys; text beyond the 259 characters that the
        // buffer holds is cut off.
        snprintf(
            line, sizeof(line), "%d. %s", index + 1, option->text != nullptr ? option->text : "");
        windowDrawText(gDialogOptionWin, line, optionWidth, gDialogBorderX, y,
            optionColor | WINDOW_TEXT_NO_FILL | WINDOW_TEXT_CLIP);
        fontSetCurrent(previousFont);
        // The button covers the text row but not the spacing below it, and its code carries the
        // option index back to dialogHandleInput.
        buttonCreate(gDialogOptionWin, gDialogBorderX, y, optionWidth, lineHeight, -1, -1, -1,
            DIALOG_OPTION_CODE_BASE + index, nullptr, nullptr, nullptr, 0);
        y += lineHeight + gDialogOptionSpacing;
        gDialogShownOptionCount = index + 1;
    }

    // The callbacks run after the text is drawn and before the refresh, so what they draw appears
    // together with it.
    if (_replyWinDrawCallback != nullptr) {
        _replyWinDrawCallback(gDialogReplyWin);
    }
    if (_optionsWinDrawCallback != nullptr) {
        _optionsWinDrawCallback(gDialogOptionWin);
    }
    windowRefresh(gDialogReplyWin);
    windowRefresh(gDialogOptionWin);
    return 0;
}

// Shows the top dialogue and returns at once with -2; the choice comes later through
// dialogHandleInput. A dialogue without replies returns 0 and shows nothing, yet stays on the
// stack. A starting position out of range falls back to the first reply.
int _dialogEnd(int startingPosition)
{
    if (_tods == -1) {
        return -1;
    }
    Dialog *dialog = &(_dialog[_tods]);
    if (dialog->replyCount == 0) {
        return 0;
    }
    dialog->currentReply =
        startingPosition >= 0 && startingPosition < dialog->replyCount ? startingPosition : 0;
    // Closed without a choice, this dialogue must not report the line of an earlier one.
    _topDialogLine = 0;
    if (dialogShowCurrentReply() != 0) {
        return -1;
    }
    return -2;
}

// Turns a key into an option index and acts on it. Digits 1 to 9 give 0 to 8; button codes give
// any shown option, so a tenth one is reached by mouse only. With no options shown, any other key
// that isn't negative closes the dialogue, as Escape does.
bool dialogHandleInput(int key)
{
    if (gDialogReplyWin == -1 || _tods == -1) {
        return false;
    }

    int choice = -1;
    if (key >= '1' && key <= '9') {
        choice = key - '1';
    } else if (key >= DIALOG_OPTION_CODE_BASE
        && key < DIALOG_OPTION_CODE_BASE + gDialogShownOptionCount) {
        choice = key - DIALOG_OPTION_CODE_BASE;
    } else if (key == DIALOG_KEY_ESCAPE || (gDialogShownOptionCount == 0 && key >= 0)) {
        _dialogQuit();
        return true;
    } else {
        return false;
    }

    // A digit without a shown option is swallowed: it neither closes the dialogue nor reaches the
    // caller as unhandled.
    if (choice >= gDialogShownOptionCount) {
        return true;
    }

    Dialog *dialog = &(_dialog[_tods]);
    DialogOption *option = &(dialog->replies[dialog->currentReply].options[choice]);
    // Set before any _dialogQuit below, so that the exit point names the option just picked.
    _topDialogLine = choice;

    if (option->kind == DIALOG_OPTION_TEXT) {
        if (option->string != nullptr && _dialogGotoReply(option->string) == 0) {
            dialogShowCurrentReply();
        } else {
            _dialogQuit();
        }
        return true;
    }

    // Both values are read before _dialogQuit, which frees the option and clears the program.
    // Closing first also means the procedure runs with the windows gone and the stack slot free,
    // so it can start a dialogue of its own.
    Program *program = dialog->program;
    int procedure = option->procedure;
    _dialogQuit();
    if (program != nullptr && procedure != 0) {
        _executeProc(program, procedure);
    }
    return true;
}

// Shows up to two texts in a window of its own and blocks until it is dismissed. It borrows the
// reply window's rectangle, background and colour but leaves the dialogue stack alone. Returns 1
// only when the window can't be created.
int _dialogMessage(const char *text, const char *second, int timeout)
{
    int win = dialogCreateWindow(gDialogReplyWindowX, gDialogReplyWindowY, gDialogReplyWindowWidth,
        gDialogReplyWindowHeight, DIALOG_DEFAULT_REPLY_RECT, gDialogReplyWindowBackground);
    if (win == -1) {
        return 1;
    }
    int color =
        dialogColor(_replyRGBset, gDialogReplyColorR, gDialogReplyColorG, gDialogReplyColorB);
    int width = windowGetWidth(win) - 2 * gDialogBorderX;
    int height = windowGetHeight(win) - gDialogBorderY;
    int y = gDialogBorderY;
    for (const char *part : { text, second }) {
        if (part != nullptr && width > 0 && y < height) {
            _windowWrapLineWithSpacing(win, (char *)part, width, height, gDialogBorderX, y,
                color | WINDOW_TEXT_NO_FILL, 1, 0);
            y += fontGetLineHeight() + gDialogOptionSpacing;
        }
    }
    windowRefresh(win);

    // Shown until the timeout passes, or without one until the player presses something.
    unsigned int start = getTicks();
    while (true) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        // The values -1 and -2 don't count as a press. Any other input ends the wait, also while a
        // timeout is running.
        if (key != -1 && key != -2) {
            break;
        }
        if (timeout > 0 && getTicksSince(start) >= (unsigned int)timeout) {
            break;
        }
        screenKitEndFrame();
    }
    windowDestroy(win);
    return 0;
}

// Packs the last exit into one number, reply part above the low 16 bits. Option index 2 gives
// 65538 after a normal close, and 2 if _dialogRestart was called.
int _dialogGetExitPoint()
{
    return _topDialogReply * 65536 + _topDialogLine;
}

// Closes the top dialogue, whether or not it is on screen; with none open it does nothing. The
// exit reply is saved before the slot is given up, while _topDialogLine keeps the player's last
// choice.
int _dialogQuit()
{
    if (_tods == -1) {
        return 0;
    }
    dialogCloseDisplay();
    Dialog *dialog = &(_dialog[_tods]);
    _topDialogReply = dialog->exitReply;
    dialogFreeReplies(dialog);
    internal_free(gDialogReplyTitle);
    gDialogReplyTitle = nullptr;
    dialog->program = nullptr;
    _tods--;
    return 0;
}

// A width or height of zero or less selects the default rectangle. The background pointer is read
// again at each display, so the string must live as long as replies may be shown.
int dialogSetOptionWindow(int x, int y, int width, int height, char *background)
{
    gDialogOptionWindowX = x;
    gDialogOptionWindowY = y;
    gDialogOptionWindowWidth = width;
    gDialogOptionWindowHeight = height;
    gDialogOptionWindowBackground = background;
    return 0;
}

int dialogSetReplyWindow(int x, int y, int width, int height, char *background)
{
    gDialogReplyWindowX = x;
    gDialogReplyWindowY = y;
    gDialogReplyWindowWidth = width;
    gDialogReplyWindowHeight = height;
    gDialogReplyWindowBackground = background;
    return 0;
}

int dialogSetBorder(int x, int y)
{
    gDialogBorderX = x;
    gDialogBorderY = y;
    return 0;
}

int dialogSetOptionSpacing(int spacing)
{
    gDialogOptionSpacing = spacing;
    return 0;
}

int dialogSetOptionColor(float r, float g, float b)
{
    gDialogOptionColorR = managedWindowColorLevel(r);
    gDialogOptionColorG = managedWindowColorLevel(g);
    gDialogOptionColorB = managedWindowColorLevel(b);
    _optionRGBset = 1;
    return 0;
}

int dialogSetReplyColor(float r, float g, float b)
{
    gDialogReplyColorR = managedWindowColorLevel(r);
    gDialogReplyColorG = managedWindowColorLevel(g);
    gDialogReplyColorB = managedWindowColorLevel(b);
    _replyRGBset = 1;
    return 0;
}

// Applies to options added from now on. Only the low 16 bits are kept: 0x12345 becomes 0x2345.
int _dialogSetOptionFlags(int flags)
{
    gDialogOptionFlags = (unsigned short)flags;
    return 1;
}

// Takes ownership of the four images and frees the previous ones first. The new pointers must
// therefore not be ones the button already holds.
static void dialogSetScroll(DialogScrollButton *button, int id, int value, char *image1,
    char *image2, char *image3, char *image4, int flag)
{
    button->id = id;
    button->value = value;
    char *images[4] = { image1, image2, image3, image4 };
    for (int index = 0; index < 4; index++) {
        internal_free(button->images[index]);
        button->images[index] = images[index];
    }
    button->flag = flag;
}

int _dialogSetScrollUp(
    int id, int value, char *image1, char *image2, char *image3, char *image4, int flag)
{
    dialogSetScroll(&_upButton, id, value, image1, image2, image3, image4, flag);
    return 0;
}

int _dialogSetScrollDown(
    int id, int value, char *image1, char *image2, char *image3, char *image4, int flag)
{
    dialogSetScroll(&_downButton, id, value, image1, image2, image3, image4, flag);
    return 0;
}

// Releases the scroll button images only; open dialogues are left to _dialogQuit. The pointers are
// nulled so that a later dialogSetScroll does not free them again.
void _dialogClose()
{
    for (DialogScrollButton *button : { &_upButton, &_downButton }) {
        for (int index = 0; index < 4; index++) {
            internal_free(button->images[index]);
            button->images[index] = nullptr;
        }
    }
}

int _dialogGetDialogDepth()
{
    return _tods;
}

// Null turns a callback off. The change shows at the next drawn reply.
void _dialogRegisterWinDrawCallbacks(DialogWinDrawCallback *reply, DialogWinDrawCallback *options)
{
    _replyWinDrawCallback = reply;
    _optionsWinDrawCallback = options;
}

// Clears the given bits only if all of them are set, otherwise sets them all. From the initial 2,
// toggling 3 gives 3, and toggling 3 again gives 0.
int _dialogToggleMediaFlag(int bits)
{
    if ((_mediaFlag & bits) == bits) {
        _mediaFlag &= ~bits;
    } else {
        _mediaFlag |= bits;
    }
    return _mediaFlag;
}

int _dialogGetMediaFlag()
{
    return _mediaFlag;
}

const Dialog *dialogGetTop()
{
    return _tods != -1 ? &(_dialog[_tods]) : nullptr;
}
