/*
 * Keeps a fixed table of named windows for scripts, with their text settings, buttons and mouse
 * regions. The script-side text, fill, button and region calls work on the current window, chosen
 * with _selectWindow, _pushWindow or _popWindow, and report failure when no live window is
 * current. Mouse events reach scripts by two paths: buttons through the _doButton callbacks,
 * regions through _checkAllRegions, driven by _updateWindows. A procedure run on either path may
 * delete entries of the list being walked, which shapes both loops. _initWindow comes before use
 * and _windowClose ends it.
 */
#include "managed_window.h"

#include <iterator>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "button.h"
#include "color.h"
#include "compat.h"
#include "datafile.h"
#include "db.h"
#include "debug.h"
#include "direct_draw.h"
#include "draw.h"
#include "fatal.h"
#include "file_list.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "memory.h"
#include "mouse.h"
#include "mouse_manager.h"
#include "movie.h"
#include "region.h"
#include "video.h"
#include "window.h"
#include "window_manager.h"

struct VideoModeEntry {
    int width;
    int height;
    VideoSystemInitProc *init;
};

// The row number is the mode given to _initWindow, so rows must keep their places. Row 1 also
// serves as the fallback. Several sizes share one init procedure, and the size reported to scripts
// comes from this table.
static const VideoModeEntry gVideoModes[] = {
    { 320, 200, _init_mode_320_200 },
    { 640, 480, _init_mode_640_480 },
    { 640, 240, _init_mode_640_480_16 },
    { 320, 400, _init_mode_320_400 },
    { 640, 200, _init_mode_640_480_16 },
    { 640, 400, _init_mode_640_400 },
    { 800, 300, _init_mode_640_480_16 },
    { 800, 600, _init_mode_800_600 },
    { 1024, 384, _init_mode_640_480_16 },
    { 1024, 768, _init_mode_1024_768 },
    { 1280, 512, _init_mode_640_480_16 },
    { 1280, 1024, _init_mode_1280_1024 },
};

// As deep as the window table, since _pushWindow keeps an index on the stack no more than once.
static constexpr int WINDOW_STACK_SIZE = MANAGED_WINDOW_COUNT;

ManagedWindow gManagedWindows[MANAGED_WINDOW_COUNT];
// Every slot is free before start-up, so nothing takes window 0 for a script window.
static const bool gManagedWindowsFreed = []() {
    for (ManagedWindow &managedWindow : gManagedWindows) {
        managedWindow.window = -1;
    }
    return true;
}();
// An index into gManagedWindows, or -1. It may outlive its window, so it is read through
// managedWindowCurrent, which checks that the slot is still in use.
int gCurrentManagedWindowIndex = -1;
// Holds table indices, not window numbers. _winTOS is the position of the top entry, -1 when the
// stack is empty.
static int _winStack[WINDOW_STACK_SIZE];
static int _winTOS = -1;
// Text and highlight colours are kept as levels from 0 to 31 per channel. The palette index is
// looked up at each use, so it follows changes to _colorTable.
static int _currentTextColorR = 0;
static int _currentTextColorG = 0;
static int _currentTextColorB = 0;
static int _currentHighlightColorR = 0;
static int _currentHighlightColorG = 0;
static int _currentHighlightColorB = 0;
static int gWidgetTextFlags = WIDGET_TEXT_FLAGS_DEFAULT;
static int gWidgetFont = 0;
// The game's mode until start-up chooses one.
static int _xres = 640;
static int _yres = 480;
static WindowInputHandler **gWindowInputHandlers = nullptr;
static int gWindowInputHandlersLength = 0;
// Flips between 1 and 0 in _getInput while a quit is wanted. Starting at 1 makes the first such
// call return 27.
static int _said_quit = 1;
// Table index of the window whose regions the pointer was last checked against, -1 for none.
// _checkAllRegions uses it to run the off procedures when the pointer reaches another window.
static int _lastWin = -1;

// Copies at most size - 1 characters and always terminates; null gives an empty name.
static void managedWindowCopyName(char *dest, size_t size, const char *name)
{
    snprintf(dest, size, "%s", name != nullptr ? name : "");
}

// A free slot never matches, whatever its name still holds, and neither does a null name. Case is
// ignored.
static bool managedWindowNameMatches(const ManagedWindow *managedWindow, const char *name)
{
    return managedWindow->window != -1 && name != nullptr
        && compat_stricmp(managedWindow->name, name) == 0;
}

static ManagedWindow *managedWindowCurrent()
{
    if (gCurrentManagedWindowIndex < 0 || gCurrentManagedWindowIndex >= MANAGED_WINDOW_COUNT) {
        return nullptr;
    }
    ManagedWindow *managedWindow = &gManagedWindows[gCurrentManagedWindowIndex];
    return managedWindow->window != -1 ? managedWindow : nullptr;
}

// Maps 0.0 to 1.0 onto 0 to 31, rounding down: 0.5 gives 15.5 and so 15. The first test is written
// as a negation because comparisons with NaN are false; NaN therefore ends up as 0.
int managedWindowColorLevel(float value)
{
    // Held before the conversion: a script's infinity or NaN has no int.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return 31;
    }
    return (int)(value * 31.0f);
}

// Each channel must lie within 0 to 31, or it would spill into its neighbour's bits. White is (31
// << 10) | (31 << 5) | 31 = 32767.
static int managedWindowColorIndex(int r, int g, int b)
{
    return _colorTable[(r << 10) | (g << 5) | b];
}

static int managedWindowScriptColor(float r, float g, float b)
{
    return managedWindowColorIndex(
        managedWindowColorLevel(r), managedWindowColorLevel(g), managedWindowColorLevel(b));
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void _initWindow(int mode, int flags)
{
    // Lets the interpreter report a deleted program, so that no button or region goes on pointing
    // to it.
    intLibRegisterProgramDeleteCallback(_removeProgramReferences_3);

    // A mode outside the table falls back to row 1, 640 x 480.
    const VideoModeEntry &entry =
        gVideoModes[mode >= 0 && mode < (int)std::size(gVideoModes) ? mode : 1];
    _xres = entry.width;
    _yres = entry.height;
    _currentTextColorR = _currentTextColorG = _currentTextColorB = 0;
    _currentHighlightColorR = _currentHighlightColorG = _currentHighlightColorB = 0;
    gWidgetTextFlags = WIDGET_TEXT_FLAGS_DEFAULT;
    // Only marks the slots as free. Windows still open are not destroyed here, so _windowClose has
    // to come before a second start.
    for (int index = 0; index < MANAGED_WINDOW_COUNT; index++) {
        gManagedWindows[index].window = -1;
    }

    int rc = windowManagerInit(entry.init, directDrawFree, flags);
    if (rc == WINDOW_MANAGER_OK) {
        gWidgetFont = 100;
        fontSetCurrent(gWidgetFont);
        mouseManagerInit();
        mouseManagerSetNameMangler(_interpretMangleName);
        for (int a = 0; a < ALPHA_BLEND_TABLE_ROWS; a++) {
            for (int v = 0; v < ALPHA_BLEND_TABLE_COLUMNS; v++) {
                // Row times column divided by 512, rounded down: a product of 1000 gives 1.
                _alphaBlendTable[a][v] = (unsigned char)((a * v) >> 9);
            }
        }
        return;
    }

    char err[260];
    switch (rc) {
        case 1:
            snprintf(err, sizeof(err), "Error initializing video mode %dx%d\n", _xres, _yres);
            break;
        case 2:
            snprintf(err, sizeof(err), "Not enough memory to initialize video mode\n");
            break;
        case 3:
            snprintf(err, sizeof(err), "Couldn't find/load text fonts\n");
            break;
        case 4:
            snprintf(err, sizeof(err), "Attempt to initialize window system twice\n");
            break;
        case 5:
            snprintf(err, sizeof(err), "Window system not initialized\n");
            break;
        case 6:
            snprintf(err, sizeof(err), "Current windows are too big for new resolution\n");
            break;
        case 7:
            snprintf(err, sizeof(err), "Error initializing default database.\n");
            break;
        case 8:
            // No box for this one; the error output still says it.
            fatalExit(1, "the window system could not start (code 8)");
        // Case 8 above has no break and relies on fatalExit not returning.
        case 9:
            snprintf(err, sizeof(err), "Program already running.\n");
            break;
        case 10:
            snprintf(err, sizeof(err), "Program title not set.\n");
            break;
        case 11:
            snprintf(err, sizeof(err), "Failure initializing input devices.\n");
            break;
        default:
            snprintf(err, sizeof(err), "Unknown error code %d\n", rc);
            break;
    }
    // The box and the exit message share one text, so the reason is also given where the box
    // cannot be seen.
    showMesageBox(err);
    fatalExit(1, err);
}

// The managed windows go first, while the window manager they belong to is still running.
// Afterwards the indices, the stack and _said_quit return to their start values, so that
// _initWindow can be called again.
void _windowClose()
{
    for (int index = 0; index < MANAGED_WINDOW_COUNT; index++) {
        if (gManagedWindows[index].window != -1) {
            _deleteWindow(gManagedWindows[index].name);
        }
    }

    internal_free(gWindowInputHandlers);
    gWindowInputHandlers = nullptr;
    gWindowInputHandlersLength = 0;

    mouseManagerExit();
    dbExit();
    windowManagerExit();

    gCurrentManagedWindowIndex = -1;
    _winTOS = -1;
    _lastWin = -1;
    _said_quit = 1;
}

// Region procedures of scripts run inside _checkAllRegions. Windows, buttons and regions may
// therefore be different once it returns.
void _updateWindows()
{
    _movieUpdate();
    mouseManagerUpdate();
    _checkAllRegions();
    _update_widgets();
}

int _windowGetXres()
{
    return _xres;
}

int _windowGetYres()
{
    return _yres;
}

// ---------------------------------------------------------------------------------------------
// Windows

static int managedWindowFind(const char *name)
{
    // The current window is tried first, so it wins if another slot holds the same name.
    ManagedWindow *current = managedWindowCurrent();
    if (current != nullptr && managedWindowNameMatches(current, name)) {
        return gCurrentManagedWindowIndex;
    }
    for (int index = 0; index < MANAGED_WINDOW_COUNT; index++) {
        if (managedWindowNameMatches(&gManagedWindows[index], name)) {
            return index;
        }
    }
    return -1;
}

// Takes the first slot that is free or holds a window of the same name, which is deleted first.
// The result is the table index, not the window number, and -1 when no slot is left. The new
// window does not become the current one; that takes _selectWindow.
int _createWindow(const char *name, int x, int y, int width, int height, int color, int flags)
{
    int index = 0;
    for (; index < MANAGED_WINDOW_COUNT; index++) {
        ManagedWindow *managedWindow = &gManagedWindows[index];
        if (managedWindow->window == -1) {
            break;
        }
        if (managedWindowNameMatches(managedWindow, name)) {
            _deleteWindow(name);
            break;
        }
    }
    if (index == MANAGED_WINDOW_COUNT) {
        return -1;
    }

    ManagedWindow *managedWindow = &gManagedWindows[index];
    managedWindowCopyName(managedWindow->name, sizeof(managedWindow->name), name);
    managedWindow->scaleX = 1.0f;
    managedWindow->scaleY = 1.0f;
    // The pointers are overwritten without being freed, because _deleteWindow has already released
    // what an earlier window in this slot owned.
    managedWindow->regions = nullptr;
    managedWindow->regionCount = 0;
    managedWindow->currentRegion = 0;
    managedWindow->regionsDeleted = 0;
    managedWindow->buttons = nullptr;
    managedWindow->buttonCount = 0;
    managedWindow->textX = 0;
    managedWindow->textY = 0;
    managedWindow->width = width;
    managedWindow->height = height;
    managedWindow->color = color;
    managedWindow->flags = flags | WINDOW_USE_DEFAULTS | WINDOW_ALIGN_X4;
    managedWindow->window = windowCreate(x, y, width, height, color, managedWindow->flags);
    // With window at -1 the slot counts as free again. The index is still returned, and
    // _selectWindowID refuses it.
    if (managedWindow->window == -1) {
        managedWindow->name[0] = '\0';
    }
    return index;
}

// The three images belong to the button entry. They are set to null so that the entry can be kept
// and filled again, as _windowAddButton does.
static void managedWindowFreeButtonImages(ManagedButton *button)
{
    internal_free(button->pressedImage);
    internal_free(button->normalImage);
    internal_free(button->hoverImage);
    button->pressedImage = nullptr;
    button->normalImage = nullptr;
    button->hoverImage = nullptr;
}

// Returns 1 when a window was deleted and 0 when none has the name. The current index is not
// changed, so afterwards it may point to a free slot, which managedWindowCurrent reports as no
// window.
int _deleteWindow(const char *name)
{
    int index = 0;
    for (; index < MANAGED_WINDOW_COUNT; index++) {
        if (managedWindowNameMatches(&gManagedWindows[index], name)) {
            break;
        }
    }
    if (index == MANAGED_WINDOW_COUNT) {
        return 0;
    }

    ManagedWindow *managedWindow = &gManagedWindows[index];
    _delete_window_widgets(managedWindow->window);
    windowDestroy(managedWindow->window);
    managedWindow->window = -1;
    managedWindow->name[0] = '\0';

    // Done after windowDestroy, because the window's buttons were created with these images and go
    // with the window.
    for (int buttonIndex = 0; buttonIndex < managedWindow->buttonCount; buttonIndex++) {
        managedWindowFreeButtonImages(&managedWindow->buttons[buttonIndex]);
    }
    internal_free(managedWindow->buttons);
    managedWindow->buttons = nullptr;
    managedWindow->buttonCount = 0;

    for (int regionIndex = 0; regionIndex < managedWindow->regionCount; regionIndex++) {
        if (managedWindow->regions[regionIndex] != nullptr) {
            regionDelete(managedWindow->regions[regionIndex]);
        }
    }
    internal_free(managedWindow->regions);
    managedWindow->regions = nullptr;
    managedWindow->regionCount = 0;
    return 1;
}

int _selectWindowID(int index)
{
    if (index < 0 || index >= MANAGED_WINDOW_COUNT || gManagedWindows[index].window == -1) {
        return 0;
    }
    gCurrentManagedWindowIndex = index;
    return 1;
}

// When the name is not found, the current window stays as it was.
int _selectWindow(const char *name)
{
    int index = managedWindowFind(name);
    if (index != -1) {
        gCurrentManagedWindowIndex = index;
    }
    return index;
}

// Makes the named window current and stores the one that was current before, for _popWindow to
// return to. The room on the stack is checked first, so a full stack leaves the selection alone.
int _pushWindow(const char *name)
{
    if (_winTOS >= WINDOW_STACK_SIZE - 1) {
        return -1;
    }

    int oldCurrent = gCurrentManagedWindowIndex;
    int index = _selectWindow(name);
    if (index == -1) {
        return -1;
    }

    // An older entry for the same window is taken out and the rest moves down. With the stack at
    // 2, 5 and window 2 current, pushing window 7 leaves 5, 2 and makes 7 current.
    for (int pos = 0; pos <= _winTOS; pos++) {
        if (_winStack[pos] == oldCurrent) {
            memmove(&_winStack[pos], &_winStack[pos + 1], sizeof(*_winStack) * (_winTOS - pos));
            _winTOS--;
            break;
        }
    }

    _winStack[++_winTOS] = oldCurrent;
    return index;
}

int _popWindow()
{
    if (_winTOS == -1) {
        return -1;
    }
    // The entry is used up even when its window has been deleted meanwhile. The result is then -1
    // and the current window does not change.
    int index = _winStack[_winTOS--];
    if (index < 0 || index >= MANAGED_WINDOW_COUNT || gManagedWindows[index].window == -1) {
        return -1;
    }
    return _selectWindow(gManagedWindows[index].name);
}

unsigned char *_windowGetBuffer()
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    return managedWindow != nullptr ? windowGetBuffer(managedWindow->window) : nullptr;
}

int _windowWidth()
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    return managedWindow != nullptr ? managedWindow->width : 0;
}

int _windowHeight()
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    return managedWindow != nullptr ? managedWindow->height : 0;
}

int _windowDraw()
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    windowRefresh(managedWindow->window);
    return 1;
}

int _windowResize(const char *name, int x, int y, int width, int height)
{
    (void)name;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    return -1;
}

int _windowScale(const char *name, int x, int y, int width, int height)
{
    (void)name;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Text

int windowSetFont(int font)
{
    // gWidgetFont only remembers the choice. The drawing calls here measure and draw with the font
    // manager's current font, which other code can change through fontSetCurrent.
    gWidgetFont = font;
    fontSetCurrent(font);
    return 1;
}

int windowGetFont()
{
    return gWidgetFont;
}

int windowSetTextColor(float r, float g, float b)
{
    _currentTextColorR = managedWindowColorLevel(r);
    _currentTextColorG = managedWindowColorLevel(g);
    _currentTextColorB = managedWindowColorLevel(b);
    return 1;
}

int windowGetTextColor()
{
    // The result is a bare palette index, to which callers OR their text flags.
    return managedWindowColorIndex(_currentTextColorR, _currentTextColorG, _currentTextColorB);
}

int windowSetHighlightColor(float r, float g, float b)
{
    _currentHighlightColorR = managedWindowColorLevel(r);
    _currentHighlightColorG = managedWindowColorLevel(g);
    _currentHighlightColorB = managedWindowColorLevel(b);
    return 1;
}

int windowGetHighlightColor()
{
    return managedWindowColorIndex(
        _currentHighlightColorR, _currentHighlightColorG, _currentHighlightColorB);
}

int windowSetTextFlags(int flags)
{
    gWidgetTextFlags = flags;
    return 1;
}

int windowGetTextFlags()
{
    return gWidgetTextFlags;
}

// The font and the highlight colour are not reset.
void windowResetTextAttributes()
{
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowSetTextFlags(WIDGET_TEXT_FLAGS_DEFAULT);
}

int _windowGotoXY(int x, int y)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    // The position is kept per window and already scaled, so _windowOutput and _windowPrintRect
    // use it as it is. Neither of them moves it on after drawing.
    managedWindow->textX = (int)(x * managedWindow->scaleX);
    managedWindow->textY = (int)(y * managedWindow->scaleY);
    return 1;
}

int _windowOutput(char *string)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    windowDrawText(managedWindow->window, string, 0, managedWindow->textX, managedWindow->textY,
        windowGetTextColor() | gWidgetTextFlags);
    return 1;
}

int _windowPrint(char *string, int width, int x, int y, int flagsAndColor)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    // The colour comes from the caller in flagsAndColor; the current text colour and text flags
    // play no part.
    windowDrawText(managedWindow->window, string, width, (int)(x * managedWindow->scaleX),
        (int)(y * managedWindow->scaleY), flagsAndColor);
    return 1;
}

// Wraps from the position set by _windowGotoXY. The width is scaled, while the height limit is
// that of the whole window. A null string counts as success with nothing drawn.
int _windowPrintRect(char *string, int width, int justification)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    if (string == nullptr) {
        return 1;
    }
    _windowWrapLineWithSpacing(managedWindow->window, string, (int)(width * managedWindow->scaleX),
        managedWindow->height, managedWindow->textX, managedWindow->textY,
        windowGetTextColor() | WINDOW_TEXT_NO_FILL, justification, 0);
    return 1;
}

int _windowFormatMessage(char *string, int x, int y, int width, int height, int justification)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    // Position and size are used unscaled here, unlike in _windowPrintRect.
    _windowWrapLineWithSpacing(managedWindow->window, string, width, height, x, y,
        windowGetTextColor() | WINDOW_TEXT_NO_FILL, justification, 0);
    return 1;
}

void _windowPrintBuf(int window, char *string, int stringLength, int width, int maxY, int x, int y,
    int flags, int justification)
{
    if (string == nullptr) {
        return;
    }
    int lineHeight = fontGetLineHeight();
    // A line that would pass maxY is left out whole instead of being cut: at y = 90 with a line
    // height of 12 it needs a maxY of at least 102. The sum is made in long long so that a large y
    // from a script cannot overflow.
    if ((long long)maxY < (long long)y + lineHeight) {
        return;
    }
    unsigned char *windowBuffer = windowGetBuffer(window);
    int windowWidth = windowGetWidth(window);
    int windowHeight = windowGetHeight(window);
    if (windowBuffer == nullptr || windowWidth <= 0 || windowHeight <= 0) {
        return;
    }

    char text[256];
    // At most 255 characters are drawn, and a negative length counts as 0. strnlen then stops at
    // the terminator, so a length larger than the string does not read past its end.
    int length = stringLength < 0 ? 0 : (stringLength > 255 ? 255 : stringLength);
    size_t available = strnlen(string, (size_t)length);
    memcpy(text, string, available);
    text[available] = '\0';

    int stringWidth = fontGetStringWidth(text);
    if (stringWidth == 0 || lineHeight == 0) {
        return;
    }
    // The shadow flag makes the box one pixel wider and higher, so that the shadow fits into it.
    int shadow = (flags & 0x10000) != 0 ? 1 : 0;
    int boxWidth = stringWidth + shadow;
    int boxHeight = lineHeight + shadow;

    unsigned char *box = (unsigned char *)internal_malloc((size_t)boxWidth * boxHeight);
    if (box == nullptr) {
        return;
    }
    // Pixels that stay 0 are skipped by the transparent copy at the end. Without
    // WINDOW_TEXT_NO_FILL they are copied too and cover the background.
    memset(box, 0, (size_t)boxWidth * boxHeight);
    fontDrawText(box, text, boxWidth, boxWidth, flags);

    long long destX = x;
    int srcX = 0;
    int copyWidth = boxWidth;
    if (width < 0) {
        width = 0;
    }
    // 1 aligns right, 2 centres, anything else aligns left. With x = 10, width = 100 and a 60
    // pixel box, the text starts at 50, 30 or 10. A 130 pixel box is cut to 100 pixels: right
    // alignment skips the first 30 columns, centring the first 15, left alignment none.
    switch (justification) {
        case 1:
            if (boxWidth > width) {
                srcX = boxWidth - width;
                copyWidth = width;
            } else {
                destX = (long long)x + width - boxWidth;
            }
            break;
        case 2:
            if (boxWidth > width) {
                srcX = (boxWidth - width) / 2;
                copyWidth = width;
            } else {
                destX = (long long)x + (width - boxWidth) / 2;
            }
            break;
        default:
            if (boxWidth > width) {
                copyWidth = width;
            }
            break;
    }

    // Cut to the window on every side.
    long long left = destX < 0 ? 0 : destX;
    long long top = y < 0 ? 0 : y;
    // right and bottom are exclusive. A width of 0 gives right no greater than left, so the test
    // below draws nothing.
    long long right = destX + copyWidth < windowWidth ? destX + copyWidth : windowWidth;
    long long bottom =
        (long long)y + boxHeight < windowHeight ? (long long)y + boxHeight : windowHeight;
    if (right > left && bottom > top) {
        // What was cut off at the left and top is skipped in the box as well: with destX = -5 the
        // copy starts at window column 0 and five columns further into the box.
        const unsigned char *src = box + (top - y) * boxWidth + srcX + (left - destX);
        unsigned char *dest = windowBuffer + top * windowWidth + left;
        if ((flags & WINDOW_TEXT_NO_FILL) != 0) {
            blitBufferToBufferTrans(
                src, (int)(right - left), (int)(bottom - top), boxWidth, dest, windowWidth);
        } else {
            blitBufferToBuffer(
                src, (int)(right - left), (int)(bottom - top), boxWidth, dest, windowWidth);
        }
    }
    internal_free(box);
}

void _windowWrapLine(
    int window, char *string, int width, int height, int x, int y, int flags, int justification)
{
    _windowWrapLineWithSpacing(window, string, width, height, x, y, flags, justification, 0);
}

void _windowWrapLineWithSpacing(int window, char *string, int width, int height, int x, int y,
    int flags, int justification, int spacing)
{
    if (string == nullptr) {
        return;
    }
    int count = 0;
    char **lines = _windowWordWrap(string, width, 0, &count);
    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < count; index++) {
        // Lines that do not fit completely into height are left out. With line height 10, spacing
        // 2 and height 30, the lines end 10, 22 and 34 pixels below y, so two are drawn. long long
        // keeps a long list or a large y from overflowing.
        long long top = (long long)y + (long long)index * (lineHeight + spacing);
        if ((long long)y + height >= top + lineHeight) {
            _windowPrintBuf(window, lines[index], (int)strlen(lines[index]), width, y + height, x,
                (int)top, flags, justification);
        }
    }
    _windowFreeWordList(lines, count);
}

// Adds a copy of the given characters to the list. The list pointer is stored as soon as it has
// grown, since the old one is no longer valid then, and count rises only once the entry is set.
// After a failure the list can thus still be freed with _windowFreeWordList.
static bool managedWindowAppendLine(char ***lines, int *count, const char *start, size_t length)
{
    char **grown = (char **)internal_realloc(*lines, sizeof(char *) * (*count + 1));
    if (grown == nullptr) {
        return false;
    }
    *lines = grown;
    char *line = (char *)internal_malloc(length + 1);
    if (line == nullptr) {
        return false;
    }
    memcpy(line, start, length);
    line[length] = '\0';
    grown[(*count)++] = line;
    return true;
}

// Splits text into lines no wider than maxLength in the current font; startWidth counts against
// the first line only. With characters 10 wide, no letter spacing and a limit of 50, "ab cd ef"
// becomes "ab cd" and "ef", and "ab cde" becomes "ab" and "cde". The list belongs to the caller,
// who frees it with _windowFreeWordList and the same count.
char **_windowWordWrap(const char *string, int maxLength, int startWidth, int *substringListLength)
{
    *substringListLength = 0;
    if (string == nullptr) {
        return nullptr;
    }

    char **lines = nullptr;
    int count = 0;
    const char *start = string;
    const char *pos = string;
    int sum = startWidth;
    while (*pos != '\0') {
        unsigned char ch = (unsigned char)*pos;
        sum += fontGetCharacterWidth(ch);
        if (ch == '\n') {
            // The line break itself is not stored. Two in a row give an empty line, which keeps
            // its place in the list.
            managedWindowAppendLine(&lines, &count, start, (size_t)(pos - start));
            start = pos + 1;
        } else if (sum > maxLength) {
            const char *end = pos;
            if (ch != ' ') {
                // Back to the space before the last character that fits, if there is one.
                const char *last = pos - 1;
                // Looks back only if at least two characters lie before this one on the line. If
                // the last of them is a space, the line is simply cut at pos.
                if (last > start && *last != ' ') {
                    const char *space = last;
                    while (space > start && *space != ' ') {
                        space--;
                    }
                    if (*space == ' ') {
                        end = space;
                    }
                }
            }
            // Moving on by at least one character is what ends the loop when maxLength is tiny,
            // zero or negative.
            if (end == start) {
                // Not even one character fits: it goes on a line of its own.
                end = start + 1;
            }
            managedWindowAppendLine(&lines, &count, start, (size_t)(end - start));
            start = end;
        } else {
            sum += fontGetLetterSpacing();
            pos++;
            continue;
        }
        // Spaces at a break are dropped, so a new line does not begin with a gap. This also
        // removes an indent that follows a line break.
        while (*start == ' ') {
            start++;
        }
        // Goes back to the start of the new line, so characters carried over from the old one are
        // measured again.
        pos = start;
        sum = 0;
    }
    // The rest after the last break. Text that ends in a line break adds no further entry.
    if (pos > start) {
        managedWindowAppendLine(&lines, &count, start, (size_t)(pos - start));
    }
    *substringListLength = count;
    return lines;
}

// The count must be the one returned with the list. A null list, as from a null or empty text, is
// accepted.
void _windowFreeWordList(char **substringList, int substringListLength)
{
    if (substringList == nullptr) {
        return;
    }
    for (int index = 0; index < substringListLength; index++) {
        internal_free(substringList[index]);
    }
    internal_free(substringList);
}

// ---------------------------------------------------------------------------------------------
// Fills and movies

int _windowFill(float r, float g, float b)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    // Covers the window at the size given when it was created; the scale does not apply, while
    // _windowFillRect scales its rectangle.
    windowFill(managedWindow->window, 0, 0, managedWindow->width, managedWindow->height,
        managedWindowScriptColor(r, g, b));
    return 1;
}

int _windowFillRect(int x, int y, int width, int height, float r, float g, float b)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    windowFill(managedWindow->window, (int)(x * managedWindow->scaleX),
        (int)(y * managedWindow->scaleY), (int)(width * managedWindow->scaleX),
        (int)(height * managedWindow->scaleY), managedWindowScriptColor(r, g, b));
    return 1;
}

int _windowPlayMovie(char *filePath)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    // The movie calls report 0 for success, and scripts expect 1 for it, so the result is turned
    // round here and in the two functions that follow.
    return _movieRun(managedWindow->window, filePath) == 0 ? 1 : 0;
}

int _windowPlayMovieRect(char *filePath, int x, int y, int width, int height)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    return _movieRunRect(managedWindow->window, filePath, x, y, width, height) == 0 ? 1 : 0;
}

int _windowSetMovieFlags(int flags)
{
    return movieSetFlags(flags) == 0 ? 1 : 0;
}

void _windowStopMovie()
{
    _movieStop();
}

bool _windowMoviePlaying()
{
    return _moviePlaying() != 0;
}

// ---------------------------------------------------------------------------------------------
// Key filters

void _windowAddInputFunc(WindowInputHandler *handler)
{
    // An empty entry is filled before the array grows. _getInput asks the handlers in array order,
    // so a handler in a lower entry sees a key first.
    for (int index = 0; index < gWindowInputHandlersLength; index++) {
        if (gWindowInputHandlers[index] == nullptr) {
            gWindowInputHandlers[index] = handler;
            return;
        }
    }
    WindowInputHandler **handlers = (WindowInputHandler **)internal_realloc(
        gWindowInputHandlers, sizeof(*handlers) * (gWindowInputHandlersLength + 1));
    // The old array is still valid then, so the existing handlers stay and the new one is not
    // added.
    if (handlers == nullptr) {
        return;
    }
    gWindowInputHandlers = handlers;
    gWindowInputHandlers[gWindowInputHandlersLength++] = handler;
}

int _getInput()
{
    int keyCode = inputGetInput();
    if (keyCode == 17 || keyCode == 24 || keyCode == 324) {
        showQuitConfirmationDialog();
    }

    if (_game_user_wants_to_quit != 0) {
        // While a quit is wanted the calls return 27, the Escape code, and -1 in turn. Nested
        // loops that wait for input thus each get an Escape to end on. The handlers are not asked
        // during that time.
        _said_quit = 1 - _said_quit;
        return _said_quit != 0 ? -1 : 27;
    }

    for (int index = 0; index < gWindowInputHandlersLength; index++) {
        WindowInputHandler *handler = gWindowInputHandlers[index];
        // A handler that returns true has used up the key: later handlers do not see it, and the
        // caller gets -1.
        if (handler != nullptr && handler(keyCode)) {
            return -1;
        }
    }
    return keyCode;
}

// ---------------------------------------------------------------------------------------------
// Buttons

static ManagedButton *managedWindowFindButton(ManagedWindow *managedWindow, const char *name)
{
    // The result points into the window's button array. It is valid only until a button is added
    // or deleted, as both can move the entries.
    if (managedWindow == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int index = 0; index < managedWindow->buttonCount; index++) {
        if (compat_stricmp(managedWindow->buttons[index].name, name) == 0) {
            return &managedWindow->buttons[index];
        }
    }
    return nullptr;
}

// Draws a raised look into normal and third and a sunken one into pressed. Each may be null and is
// then skipped. The buffers must hold width * height bytes; a size below 3 in either direction
// gets black only.
void _setButtonGFX(
    int width, int height, unsigned char *normal, unsigned char *pressed, unsigned char *third)
{
    if (width < 1 || height < 1) {
        return;
    }
    int black = managedWindowColorIndex(0, 0, 0);
    int white = managedWindowColorIndex(31, 31, 31);
    int light = intensityColorTable[white][89];
    int dark = intensityColorTable[white][44];

    unsigned char *normals[2] = { normal, third };
    for (unsigned char *image : normals) {
        if (image == nullptr) {
            continue;
        }
        bufferFill(image, width, height, width, black);
        if (width < 3 || height < 3) {
            continue;
        }
        // Starting one row and one column in leaves a black frame of one pixel. The light upper
        // and left edges and dark lower and right ones, two pixels deep, make the button look
        // raised.
        bufferFill(image + width + 1, width - 2, height - 2, width, light);
        bufferDrawLine(image, width, 1, 1, width - 2, 1, white);
        bufferDrawLine(image, width, 2, 2, width - 3, 2, white);
        bufferDrawLine(image, width, 1, height - 2, width - 2, height - 2, dark);
        bufferDrawLine(image, width, 2, height - 3, width - 3, height - 3, dark);
        bufferDrawLine(image, width, width - 2, 1, width - 3, 2, light);
        bufferDrawLine(image, width, 1, 2, 1, height - 3, white);
        bufferDrawLine(image, width, 2, 3, 2, height - 4, white);
        bufferDrawLine(image, width, width - 2, 2, width - 2, height - 3, dark);
        bufferDrawLine(image, width, width - 3, 3, width - 3, height - 4, dark);
        bufferDrawLine(image, width, 1, height - 2, 2, height - 3, light);
    }

    if (pressed != nullptr) {
        bufferFill(pressed, width, height, width, black);
        if (width >= 3 && height >= 3) {
            bufferFill(pressed + width + 1, width - 2, height - 2, width, light);
            // The remainder keeps the shifted index within the 256 palette entries. Only the top
            // and left edges are drawn for the pressed state.
            bufferDrawLine(pressed, width, 1, 1, width - 2, 1, (white + 44) % 256);
            bufferDrawLine(pressed, width, 1, 1, 1, height - 2, (white + 44) % 256);
        }
    }
}

int _windowAddButton(const char *buttonName, int x, int y, int width, int height, int flags)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr || buttonName == nullptr) {
        return 0;
    }

    // A button with the same name is replaced in its place in the array. Otherwise the array grows
    // by one, which may move it and makes older ManagedButton pointers invalid.
    ManagedButton *button = managedWindowFindButton(managedWindow, buttonName);
    if (button != nullptr) {
        buttonDestroy(button->btn);
        managedWindowFreeButtonImages(button);
    } else {
        ManagedButton *buttons = (ManagedButton *)internal_realloc(
            managedWindow->buttons, sizeof(*buttons) * (managedWindow->buttonCount + 1));
        if (buttons == nullptr) {
            return 0;
        }
        managedWindow->buttons = buttons;
        button = &buttons[managedWindow->buttonCount++];
    }

    // Also clears procedures, callbacks and program. After a button has been replaced, these have
    // to be set again.
    memset(button, 0, sizeof(*button));
    managedWindowCopyName(button->name, sizeof(button->name), buttonName);
    button->btn = -1;
    button->width = (int)(width * managedWindow->scaleX);
    button->height = (int)(height * managedWindow->scaleY);
    button->x = (int)(x * managedWindow->scaleX);
    button->y = (int)(y * managedWindow->scaleY);
    button->buttonFlags = flags;

    if (button->width > 0 && button->height > 0) {
        size_t size = (size_t)button->width * (size_t)button->height;
        button->normalImage = (unsigned char *)internal_malloc(size);
        button->pressedImage = (unsigned char *)internal_malloc(size);
        // If either image cannot be had, both are given back, and the button is created without
        // pictures.
        if (button->normalImage == nullptr || button->pressedImage == nullptr) {
            managedWindowFreeButtonImages(button);
        } else if ((flags & BUTTON_TRANSPARENT) != 0) {
            // A transparent button starts out blank, since its look comes later from
            // _windowAddButtonText or _windowAddButtonGfx, which also renew the mask.
            memset(button->normalImage, 0, size);
            memset(button->pressedImage, 0, size);
        } else {
            _setButtonGFX(
                button->width, button->height, button->normalImage, button->pressedImage, nullptr);
        }
    }

    // All four event codes are -1, so the button sends no key codes. Its events arrive through the
    // callbacks set below.
    button->btn = buttonCreate(managedWindow->window, button->x, button->y, button->width,
        button->height, -1, -1, -1, -1, button->normalImage, button->pressedImage, nullptr, flags);
    if (button->btn != -1) {
        buttonSetMouseCallbacks(
            button->btn, _doButtonOn, _doButtonOff, _doButtonPress, _doButtonRelease);
    }
    button->flagWord |= 0x1;
    if ((flags & BUTTON_TRANSPARENT) != 0 && button->btn != -1) {
        buttonSetMask(button->btn, button->normalImage);
    }
    return 1;
}

int _windowAddButtonProc(const char *buttonName, Program *program, int mouseEnterProc,
    int mouseExitProc, int mouseDownProc, int mouseUpProc)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    // The places in procs are the event numbers of _doButtonEvent: 0 press, 1 release, 2 enter, 3
    // leave. A procedure number of 0 means none.
    button->procs[2] = mouseEnterProc;
    button->procs[3] = mouseExitProc;
    button->procs[0] = mouseDownProc;
    button->procs[1] = mouseUpProc;
    button->program = program;
    return 1;
}

int _windowAddButtonRightProc(
    const char *buttonName, Program *program, int rightMouseDownProc, int rightMouseUpProc)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    button->rightProcs[0] = rightMouseDownProc;
    button->rightProcs[1] = rightMouseUpProc;
    // The program is shared with the left-button procedures, so both sets have to belong to the
    // same one: the last call decides.
    button->program = program;
    return 1;
}

int _windowAddButtonCfunc(
    const char *buttonName, ManagedButtonMouseEventCallback *callback, void *userData)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    // The callback runs for all four left-side events and is told the event number. It runs in
    // addition to a script procedure, after it.
    button->callback = callback;
    button->callbackData = userData;
    return 1;
}

int _windowAddButtonRightCfunc(
    const char *buttonName, ManagedButtonMouseEventCallback *callback, void *userData)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    button->rightCallback = callback;
    button->rightCallbackData = userData;
    // _windowAddButton sets only the enter, leave and left-button callbacks; the right-button ones
    // are hooked up here.
    buttonSetRightMouseCallbacks(button->btn, -1, -1, _doRightButtonPress, _doRightButtonRelease);
    return 1;
}

int _windowSetButtonFlag(const char *buttonName, int value)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    // Bits can be added but not taken away. Bit 0x2 makes _doButtonEvent ignore the button.
    button->flagWord |= value;
    return 1;
}

// Draws text centred (plus an offset) into image, leaving the image where the text has no ink.
static void managedButtonDrawText(ManagedButton *button, unsigned char *image, const char *text,
    int boxWidth, int boxHeight, int offsetX, int offsetY)
{
    // On a button 80 wide, a box of 31 with an offset of 2 starts at 49 / 2 + 2 = 26. Text too
    // large for the button starts at 0 and loses its right or lower end.
    long long x = (button->width - boxWidth) / 2 + offsetX;
    long long y = (button->height - boxHeight) / 2 + offsetY;
    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }
    long long width = x + boxWidth <= button->width ? boxWidth : button->width - x;
    long long height = y + boxHeight <= button->height ? boxHeight : button->height - y;
    if (width <= 0 || height <= 0) {
        return;
    }

    // The scratch box has the full text size even when only part is copied back, since
    // fontDrawText writes the whole string into it.
    unsigned char *scratch = (unsigned char *)internal_malloc((size_t)boxWidth * (size_t)boxHeight);
    if (scratch == nullptr) {
        return;
    }
    memset(scratch, 0, (size_t)boxWidth * (size_t)boxHeight);
    unsigned char *at = image != nullptr ? image + y * button->width + x : nullptr;
    if (at != nullptr) {
        // The button's own pixels go in first, so the text is drawn over the real background
        // before the box is copied back.
        blitBufferToBuffer(at, (int)width, (int)height, button->width, scratch, boxWidth);
    }
    fontDrawText(scratch, text, boxWidth, boxWidth, windowGetTextColor() | gWidgetTextFlags);
    if (at != nullptr) {
        blitBufferToBufferTrans(scratch, (int)width, (int)height, boxWidth, at, button->width);
    }
    internal_free(scratch);
}

static int managedButtonSetText(
    const char *buttonName, const char *text, int pressedX, int pressedY, int normalX, int normalY)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr || text == nullptr) {
        return 0;
    }
    // The extra pixel in each direction leaves room for a text shadow. An empty string gives a
    // width of 1, and the test below then skips the drawing.
    int boxWidth = fontGetStringWidth(text) + 1;
    int boxHeight = fontGetLineHeight() + 1;
    if (boxWidth > 1 && boxHeight > 1) {
        // The text is painted into the button's images and not stored, so a second call draws over
        // the first text.
        managedButtonDrawText(
            button, button->normalImage, text, boxWidth, boxHeight, normalX, normalY);
        managedButtonDrawText(
            button, button->pressedImage, text, boxWidth, boxHeight, pressedX, pressedY);
    }
    if ((button->buttonFlags & BUTTON_TRANSPARENT) != 0) {
        // The mask is made again because the text has changed which pixels of the normal image are
        // filled.
        buttonSetMask(button->btn, button->normalImage);
    }
    _win_register_button_image(
        button->btn, button->normalImage, button->pressedImage, button->hoverImage, false);
    return 1;
}

int _windowAddButtonText(const char *buttonName, const char *text)
{
    // The pressed image gets its text two pixels further right and down, so the label moves when
    // the button is clicked.
    return managedButtonSetText(buttonName, text, 2, 2, 0, 0);
}

int _windowAddButtonTextWithOffsets(const char *buttonName, const char *text,
    int pressedImageOffsetX, int pressedImageOffsetY, int normalImageOffsetX,
    int normalImageOffsetY)
{
    return managedButtonSetText(buttonName, text, pressedImageOffsetX, pressedImageOffsetY,
        normalImageOffsetX, normalImageOffsetY);
}

// Scales a picture file to the button's size. If the file cannot be read, the image stays as it
// was, and a button without an area is left alone.
static void managedButtonLoadImage(ManagedButton *button, unsigned char **image, char *fileName)
{
    if (fileName == nullptr || button->width <= 0 || button->height <= 0) {
        return;
    }
    int width;
    int height;
    unsigned char *data = datafileRead(fileName, &width, &height);
    if (data == nullptr) {
        return;
    }
    // Reached for the hover image in particular, which _windowAddButton does not allocate.
    if (*image == nullptr) {
        *image = (unsigned char *)internal_malloc((size_t)button->width * (size_t)button->height);
    }
    if (*image != nullptr) {
        _drawScaledBuf(*image, button->width, button->height, data, width, height);
    }
    internal_free(data);
}

int _windowAddButtonGfx(
    const char *buttonName, char *pressedFileName, char *normalFileName, char *hoverFileName)
{
    ManagedButton *button = managedWindowFindButton(managedWindowCurrent(), buttonName);
    if (button == nullptr) {
        return 0;
    }
    // The pictures are drawn over what the images hold, so text from _windowAddButtonText has to
    // be added after this call. A null file name leaves that image unchanged.
    managedButtonLoadImage(button, &button->pressedImage, pressedFileName);
    managedButtonLoadImage(button, &button->normalImage, normalFileName);
    managedButtonLoadImage(button, &button->hoverImage, hoverFileName);
    if ((button->buttonFlags & BUTTON_TRANSPARENT) != 0) {
        buttonSetMask(button->btn, button->normalImage);
    }
    _win_register_button_image(
        button->btn, button->normalImage, button->pressedImage, button->hoverImage, false);
    return 1;
}

int _windowDeleteButton(const char *buttonName)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr || managedWindow->buttonCount == 0) {
        return 0;
    }

    // A null name deletes all buttons of the window.
    if (buttonName == nullptr) {
        for (int index = 0; index < managedWindow->buttonCount; index++) {
            buttonDestroy(managedWindow->buttons[index].btn);
            managedWindowFreeButtonImages(&managedWindow->buttons[index]);
        }
        internal_free(managedWindow->buttons);
        managedWindow->buttons = nullptr;
        managedWindow->buttonCount = 0;
        return 1;
    }

    ManagedButton *button = managedWindowFindButton(managedWindow, buttonName);
    if (button == nullptr) {
        return 0;
    }
    buttonDestroy(button->btn);
    managedWindowFreeButtonImages(button);
    int index = (int)(button - managedWindow->buttons);
    // The entries behind move down one place: with four buttons and index 1, two are moved.
    // Indices and pointers to later buttons change, which _doButtonEvent has to allow for.
    memmove(button, button + 1, sizeof(*button) * (managedWindow->buttonCount - index - 1));
    managedWindow->buttonCount--;
    if (managedWindow->buttonCount == 0) {
        internal_free(managedWindow->buttons);
        managedWindow->buttons = nullptr;
    }
    return 1;
}

// Runs what is attached to a button for one event: first the script procedure, then the C
// callback. event is the index into procs or rightProcs, so right-button calls may pass only 0 or
// 1.
static void _doButtonEvent(int btn, int event, bool right)
{
    int window = _win_last_button_winID();
    if (window == -1) {
        return;
    }
    for (int windowIndex = 0; windowIndex < MANAGED_WINDOW_COUNT; windowIndex++) {
        ManagedWindow *managedWindow = &gManagedWindows[windowIndex];
        if (managedWindow->window == -1 || managedWindow->window != window) {
            continue;
        }
        for (int index = 0; index < managedWindow->buttonCount; index++) {
            // A procedure may delete buttons: look the entry up again each time.
            if (index >= managedWindow->buttonCount || managedWindow->window != window) {
                break;
            }
            ManagedButton *button = &managedWindow->buttons[index];
            if (button->btn != btn) {
                continue;
            }
            if ((button->flagWord & 0x2) != 0) {
                // A button with this bit is put back to its rest state, and neither procedure nor
                // callback runs.
                _win_set_button_rest_state(button->btn, false, 0);
                continue;
            }
            // Procedure, callback and data are read before anything runs. The script procedure may
            // delete buttons and move the array, after which button can no longer be used; the
            // callback still gets its own data.
            int proc = right ? button->rightProcs[event] : button->procs[event];
            ManagedButtonMouseEventCallback *callback =
                right ? button->rightCallback : button->callback;
            void *callbackData = right ? button->rightCallbackData : button->callbackData;
            if (button->program != nullptr && proc != 0) {
                _executeProc(button->program, proc);
            }
            if (callback != nullptr) {
                callback(callbackData, event);
            }
        }
    }
}

// The handlers that follow turn the button library's callbacks into event numbers: press 0,
// release 1, enter 2, leave 3. The key code is ignored because the buttons are created without
// one.
void _doButtonPress(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 0, false);
}

void _doButtonRelease(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 1, false);
}

void _doButtonOn(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 2, false);
}

void _doButtonOff(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 3, false);
}

// Right-button events have their own numbering in rightProcs, again 0 for press and 1 for release.
void _doRightButtonPress(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 0, true);
}

void _doRightButtonRelease(int btn, int keyCode)
{
    (void)keyCode;
    _doButtonEvent(btn, 1, true);
}

// ---------------------------------------------------------------------------------------------
// Regions

static Region *managedWindowFindRegion(ManagedWindow *managedWindow, const char *name, int *index)
{
    if (managedWindow == nullptr || name == nullptr) {
        return nullptr;
    }
    // Deleted regions leave null entries in the array, so each one is tested. The position is
    // written only when a region is found.
    for (int pos = 0; pos < managedWindow->regionCount; pos++) {
        Region *region = managedWindow->regions[pos];
        if (region != nullptr && compat_stricmp(regionGetName(region), name) == 0) {
            if (index != nullptr) {
                *index = pos;
            }
            return region;
        }
    }
    return nullptr;
}

static Region *managedWindowCurrentRegion(ManagedWindow *managedWindow)
{
    // The range is checked because deleting all regions sets the count to 0 and leaves
    // currentRegion as it was. The result is also null for an empty slot.
    if (managedWindow == nullptr || managedWindow->currentRegion < 0
        || managedWindow->currentRegion >= managedWindow->regionCount) {
        return nullptr;
    }
    return managedWindow->regions[managedWindow->currentRegion];
}

// Opens a region, which then gets its points from _windowAddRegionPoint, is closed by
// _windowEndRegion and named by _windowAddRegionName. These act on currentRegion, so one region
// has to be finished before the next is started.
int _windowStartRegion(int initialCapacity)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    int index = 0;
    // Slots emptied by a deletion are used again before the array grows.
    while (index < managedWindow->regionCount && managedWindow->regions[index] != nullptr) {
        index++;
    }
    if (index == managedWindow->regionCount) {
        Region **regions = (Region **)internal_realloc(
            managedWindow->regions, sizeof(*regions) * (managedWindow->regionCount + 1));
        if (regions == nullptr) {
            return 0;
        }
        managedWindow->regions = regions;
        regions[managedWindow->regionCount++] = nullptr;
    }
    // Without a capacity the slot stays null until _windowAddRegionPoint creates the region. Until
    // then another _windowStartRegion would take the same slot.
    managedWindow->regions[index] = initialCapacity > 0 ? regionCreate(initialCapacity) : nullptr;
    managedWindow->currentRegion = index;
    return 1;
}

int _windowAddRegionPoint(int x, int y, bool scale)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr || managedWindow->currentRegion < 0
        || managedWindow->currentRegion >= managedWindow->regionCount) {
        return 0;
    }
    // The slot is needed here and not just the region, as the region may have to be created and
    // stored first.
    Region **slot = &managedWindow->regions[managedWindow->currentRegion];
    if (*slot == nullptr) {
        *slot = regionCreate(1);
    }
    if (scale) {
        x = (int)(x * managedWindow->scaleX);
        y = (int)(y * managedWindow->scaleY);
    }
    regionAddPoint(*slot, x, y);
    return 1;
}

int _windowEndRegion()
{
    Region *region = managedWindowCurrentRegion(managedWindowCurrent());
    if (region == nullptr) {
        return 0;
    }
    if (region->count > 0) {
        // Closes the outline by repeating the first point: a triangle ends up with four. This
        // comes before _regionSetBound, which needs the complete outline.
        regionAddPoint(region, region->points[0].x, region->points[0].y);
    }
    _regionSetBound(region);
    return 1;
}

int _windowAddRegionName(const char *regionName)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    Region *region = managedWindowCurrentRegion(managedWindow);
    if (region == nullptr || regionName == nullptr) {
        return 0;
    }
    // A name belongs to one region per window: another region that has it is deleted. Its slot
    // becomes null and nothing moves, so currentRegion stays right, and the counter tells running
    // region loops about the change.
    for (int index = 0; index < managedWindow->regionCount; index++) {
        Region *other = managedWindow->regions[index];
        if (other != nullptr && other != region
            && compat_stricmp(regionGetName(other), regionName) == 0) {
            regionDelete(other);
            managedWindow->regions[index] = nullptr;
            managedWindow->regionsDeleted++;
            break;
        }
    }
    regionSetName(region, regionName);
    return 1;
}

int _windowCheckRegionExists(const char *regionName)
{
    return managedWindowFindRegion(managedWindowCurrent(), regionName, nullptr) != nullptr ? 1 : 0;
}

int _windowAddRegionProc(const char *regionName, Program *program, int onProc, int offProc,
    int pressProc, int releaseProc)
{
    Region *region = managedWindowFindRegion(managedWindowCurrent(), regionName, nullptr);
    if (region == nullptr) {
        return 0;
    }
    // The places match the event numbers used by _doRegionFunc: 0 press, 1 release, 2 on, 3 off.
    region->procs[2] = onProc;
    region->procs[3] = offProc;
    region->procs[0] = pressProc;
    region->procs[1] = releaseProc;
    region->program = program;
    return 1;
}

int _windowAddRegionRightProc(
    const char *regionName, Program *program, int rightPressProc, int rightReleaseProc)
{
    Region *region = managedWindowFindRegion(managedWindowCurrent(), regionName, nullptr);
    if (region == nullptr) {
        return 0;
    }
    region->rightProcs[0] = rightPressProc;
    region->rightProcs[1] = rightReleaseProc;
    // The left-button procedures use this program too, so both sets have to come from the same
    // one.
    region->program = program;
    return 1;
}

int _windowSetRegionFlag(const char *regionName, int value)
{
    Region *region = managedWindowFindRegion(managedWindowCurrent(), regionName, nullptr);
    if (region == nullptr) {
        return 0;
    }
    regionAddFlag(region, value);
    return 1;
}

int _windowDeleteRegion(const char *regionName)
{
    ManagedWindow *managedWindow = managedWindowCurrent();
    if (managedWindow == nullptr) {
        return 0;
    }
    if (regionName != nullptr) {
        int index;
        Region *region = managedWindowFindRegion(managedWindow, regionName, &index);
        if (region == nullptr) {
            return 0;
        }
        regionDelete(region);
        // The slot is emptied and not closed up, so the positions of the other regions,
        // currentRegion among them, stay valid.
        managedWindow->regions[index] = nullptr;
        managedWindow->regionsDeleted++;
        return 1;
    }

    // One step is enough for any number of regions, because the loops only compare the counter
    // with the value they started with.
    managedWindow->regionsDeleted++;
    for (int index = 0; index < managedWindow->regionCount; index++) {
        if (managedWindow->regions[index] != nullptr) {
            regionDelete(managedWindow->regions[index]);
        }
    }
    internal_free(managedWindow->regions);
    managedWindow->regions = nullptr;
    managedWindow->regionCount = 0;
    return 1;
}

void _doRegionFunc(Region *region, int event)
{
    // event is used as an index into the four entries of procs, so other values are turned away
    // here.
    if (region == nullptr || event < 0 || event > 3) {
        return;
    }
    if (region->program != nullptr && region->procs[event] != 0) {
        _executeProc(region->program, region->procs[event]);
    }
}

void _doRegionRightFunc(Region *region, int event)
{
    if (region == nullptr || event < 0 || event > 1) {
        return;
    }
    if (region->program != nullptr && region->rightProcs[event] != 0) {
        _executeProc(region->program, region->rightProcs[event]);
    }
}

// Runs a region's procedure as if the mouse had caused it. Events 0 to 3 select the ordinary
// procedures, 5 and 6 the right-button press and release. Other values run nothing but still
// return 1 if the region exists.
int _windowActivateRegion(const char *regionName, int event)
{
    Region *region = managedWindowFindRegion(managedWindowCurrent(), regionName, nullptr);
    if (region == nullptr) {
        return 0;
    }
    if (event >= 0 && event <= 3) {
        _doRegionFunc(region, event);
    } else if (event == 5 || event == 6) {
        _doRegionRightFunc(region, event - 5);
    }
    return 1;
}

int _checkRegion(int windowIndex, int mouseX, int mouseY, int mouseEvent)
{
    (void)windowIndex;
    (void)mouseX;
    (void)mouseY;
    (void)mouseEvent;
    return 0;
}

// Marks the regions under the pointer, runs the off procedures of those it left and the button
// procedures of the events, then the on procedures of those it entered. x and y are screen
// positions; regions are in window coordinates.
static bool _windowCheckRegion(int windowIndex, int x, int y, int mouseEvent)
{
    ManagedWindow *managedWindow = &gManagedWindows[windowIndex];
    Rect rect;
    if (windowGetRect(managedWindow->window, &rect) != 0) {
        return false;
    }
    int wx = x - rect.left;
    int wy = y - rect.top;
    // Remembered so that a deletion by a procedure can be noticed. The region pointer in hand, and
    // even the array, may be gone after that, so the loops stop as soon as the counter differs.
    int deleted = managedWindow->regionsDeleted;
    bool handled = false;

    for (int index = 0; index < managedWindow->regionCount; index++) {
        Region *region = managedWindow->regions[index];
        if (region == nullptr) {
            continue;
        }
        bool inside = regionContainsPoint(region, wx, wy);
        if (inside && !region->mouseInside) {
            region->mouseInside = 1;
            // Entering is only noted here and its procedure runs in the second loop. The off
            // procedures of regions being left thus come before the on procedures of those being
            // entered.
            region->enterPending = 1;
        } else if (!inside && region->mouseInside) {
            // Both marks are cleared before the off procedure runs, so a check started from within
            // it does not treat the region as left a second time.
            region->mouseInside = 0;
            region->enterPending = 0;
            handled = true;
            _doRegionFunc(region, 3);
            if (managedWindow->regionsDeleted != deleted) {
                return true;
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        // The position in each table is the event number handed on: 0 for down, 1 for up. One call
        // can carry several events, so each is tested on its own.
        static const int kLeftEvents[2] = { MOUSE_EVENT_LEFT_BUTTON_DOWN,
            MOUSE_EVENT_LEFT_BUTTON_UP };
        static const int kRightEvents[2] = { MOUSE_EVENT_RIGHT_BUTTON_DOWN,
            MOUSE_EVENT_RIGHT_BUTTON_UP };
        for (int event = 0; event < 2; event++) {
            if ((mouseEvent & kLeftEvents[event]) != 0) {
                handled = true;
                _doRegionFunc(region, event);
                if (managedWindow->regionsDeleted != deleted) {
                    return true;
                }
            }
            if ((mouseEvent & kRightEvents[event]) != 0) {
                handled = true;
                _doRegionRightFunc(region, event);
                if (managedWindow->regionsDeleted != deleted) {
                    return true;
                }
            }
        }
    }

    for (int index = 0; index < managedWindow->regionCount; index++) {
        Region *region = managedWindow->regions[index];
        if (region == nullptr || !region->enterPending) {
            continue;
        }
        // Cleared before the call, so the on procedure runs once per entry even if it starts
        // another check itself.
        region->enterPending = 0;
        handled = true;
        _doRegionFunc(region, 2);
        if (managedWindow->regionsDeleted != deleted) {
            break;
        }
    }
    return handled;
}

static int managedWindowAtPoint(int x, int y)
{
    // Turns the window at the point into a table index. -1 means no window there, or one that is
    // not in this table.
    int window = windowGetAtPoint(x, y);
    if (window == -1) {
        return -1;
    }
    for (int index = 0; index < MANAGED_WINDOW_COUNT; index++) {
        if (gManagedWindows[index].window != -1 && gManagedWindows[index].window == window) {
            return index;
        }
    }
    return -1;
}

void _checkAllRegions()
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    int mouseEvent = mouseGetEvent();
    int windowIndex = managedWindowAtPoint(x, y);
    // Over no managed window, _lastWin is kept. The off procedures of the window left behind run
    // when the pointer reaches another managed window.
    if (windowIndex == -1) {
        return;
    }

    // The pointer has gone to another window, whose own check looks only at its own regions. The
    // regions left behind are therefore marked as left here and their off procedures run.
    if (_lastWin != -1 && _lastWin != windowIndex) {
        ManagedWindow *last = &gManagedWindows[_lastWin];
        // A window deleted meanwhile has no regions to leave, so the new one simply takes over.
        if (last->window == -1) {
            _lastWin = windowIndex;
        } else {
            int deleted = last->regionsDeleted;
            for (int index = 0; index < last->regionCount; index++) {
                Region *region = last->regions[index];
                if (region == nullptr || !region->mouseInside) {
                    continue;
                }
                region->mouseInside = 0;
                region->enterPending = 0;
                _doRegionFunc(region, 3);
                if (last->regionsDeleted != deleted) {
                    break;
                }
            }
            // The next call finds -1 here and then takes the window under the pointer as the last
            // one.
            _lastWin = -1;
        }
    } else {
        _lastWin = windowIndex;
    }

    _windowCheckRegion(windowIndex, x, y, mouseEvent);
}

bool _windowRefreshRegions()
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    int windowIndex = managedWindowAtPoint(x, y);
    if (windowIndex == -1) {
        return false;
    }
    ManagedWindow *managedWindow = &gManagedWindows[windowIndex];
    // Forgetting that the pointer is inside makes the check below treat the regions under it as
    // newly entered. Their on procedures run again, and no off procedures run for the others.
    for (int index = 0; index < managedWindow->regionCount; index++) {
        if (managedWindow->regions[index] != nullptr) {
            managedWindow->regions[index]->mouseInside = 0;
        }
    }
    return _windowCheckRegion(windowIndex, x, y, mouseGetEvent());
}

// Called by the interpreter when a program is deleted, as registered in _initWindow.
// _doButtonEvent and the region functions run a procedure only if program is set, so clearing it
// stops the right-button ones too. C callbacks do not depend on a program and stay in place.
void _removeProgramReferences_3(Program *program)
{
    for (int windowIndex = 0; windowIndex < MANAGED_WINDOW_COUNT; windowIndex++) {
        ManagedWindow *managedWindow = &gManagedWindows[windowIndex];
        if (managedWindow->window == -1) {
            continue;
        }
        for (int index = 0; index < managedWindow->buttonCount; index++) {
            ManagedButton *button = &managedWindow->buttons[index];
            if (button->program == program) {
                button->program = nullptr;
                memset(button->procs, 0, sizeof(button->procs));
            }
        }
        for (int index = 0; index < managedWindow->regionCount; index++) {
            Region *region = managedWindow->regions[index];
            if (region != nullptr && region->program == program) {
                region->program = nullptr;
                memset(region->procs, 0, sizeof(region->procs));
            }
        }
    }
}
