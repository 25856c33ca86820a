#include "display_monitor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "art.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "compat.h"
#include "config.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "korva_config.h"
#include "window_manager.h"

static constexpr int DISPLAY_MONITOR_BAR_ART = 16;
static constexpr int DISPLAY_MONITOR_TEXT_COLOR = 0x03E0;  // green
static constexpr int DISPLAY_MONITOR_FLUSH_LINES = 20;
static constexpr int COMBAT_RUNNING = 0x01;  // gCombatState bit

char gDisplayMonitorLines[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

static bool gDisplayMonitorInitialized;
static bool gDisplayMonitorEnabled;
static int _disp_start;           // the next slot to write; the oldest line once the ring is full
static int _disp_curr;            // the view: the visible lines are the _max_disp slots before it
static int _max_disp;             // visible lines: the monitor height over font 101's line height
static Rect gDisplayMonitorRect;  // in the bar window
static unsigned char *gDisplayMonitorBackgroundFrmData;  // width x 60, owned
static int gDisplayMonitorBackgroundWidth;               // O + 167
static int gDisplayMonitorScrollUpButton = -1;
static int gDisplayMonitorScrollDownButton = -1;
static unsigned int gDisplayMonitorLastBeepTimestamp;  // ms, by the tickers' clock
static FILE *gConsoleFileStream;                       // null: no console copy
static int gConsoleFilePrintCount;                     // lines since the last flush
static DisplayMonitorBeepProc *gDisplayMonitorBeepProc = soundPlayFile;

static void displayMonitorClear()
{
    memset(gDisplayMonitorLines, 0, sizeof(gDisplayMonitorLines));
    _disp_start = 0;
    _disp_curr = 0;
}

static int displayMonitorWidth()
{
    return DISPLAY_MONITOR_WIDTH + gInterfaceBarContentOffset;
}

// The bar's background under the monitor, restored before every redraw: the custom picture of
// a wide bar (as wide as the bar), else art 16, the bar's own; an art 16 too small for the
// monitor is refused rather than read past its end.
static int displayMonitorCopyBackground()
{
    int width = displayMonitorWidth();
    gDisplayMonitorBackgroundFrmData =
        (unsigned char *)malloc((size_t)width * DISPLAY_MONITOR_HEIGHT);
    if (gDisplayMonitorBackgroundFrmData == nullptr) {
        debugPrint("\ndisplayMonitorInit: no memory for the background");
        return -1;
    }
    gDisplayMonitorBackgroundWidth = width;

    unsigned char *custom = customInterfaceBarGetBackgroundImageData();
    if (custom != nullptr) {
        blitBufferToBuffer(custom + gInterfaceBarWidth * DISPLAY_MONITOR_Y + DISPLAY_MONITOR_X,
            width, DISPLAY_MONITOR_HEIGHT, gInterfaceBarWidth, gDisplayMonitorBackgroundFrmData,
            width);
        return 0;
    }

    CacheEntry *handle = nullptr;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, DISPLAY_MONITOR_BAR_ART, 0, 0, 0), &handle);
    unsigned char *data = art != nullptr ? artGetFrameData(art, 0, 0) : nullptr;
    int pitch = art != nullptr ? artGetWidth(art, 0, 0) : 0;
    if (data == nullptr || pitch < DISPLAY_MONITOR_X + width
        || artGetHeight(art, 0, 0) < DISPLAY_MONITOR_Y + DISPLAY_MONITOR_HEIGHT) {
        debugPrint(
            "\ndisplayMonitorInit: no bar background (interface art %d)", DISPLAY_MONITOR_BAR_ART);
        if (handle != nullptr) {
            artUnlock(handle);
        }
        free(gDisplayMonitorBackgroundFrmData);
        gDisplayMonitorBackgroundFrmData = nullptr;
        return -1;
    }

    blitBufferToBuffer(data + pitch * DISPLAY_MONITOR_Y + DISPLAY_MONITOR_X, width,
        DISPLAY_MONITOR_HEIGHT, pitch, gDisplayMonitorBackgroundFrmData, width);
    artUnlock(handle);
    return 0;
}

static int displayMonitorCreateHalf(int y, ButtonCallback *enterProc, ButtonCallback *downProc)
{
    int button = buttonCreate(gInterfaceBarWindow, DISPLAY_MONITOR_X, y, displayMonitorWidth(),
        DISPLAY_MONITOR_HEIGHT / 2, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    if (button != -1) {
        buttonSetMouseCallbacks(button, enterProc, displayMonitorOnMouseExit, downProc, nullptr);
    }
    return button;
}

// The console copy: a setting naming a file that cannot be made leaves the copy off, silently.
static void displayMonitorOpenConsole()
{
    char *path = nullptr;
    if (!configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ConsoleOutputPath", &path)
        || path == nullptr || path[0] == '\0') {
        return;
    }
    gConsoleFileStream = compat_fopen(path, "w");
    gConsoleFilePrintCount = 0;
}

int displayMonitorInit()
{
    if (gDisplayMonitorInitialized) {
        return 0;
    }

    int oldFont = fontGetCurrent();
    fontSetCurrent(DISPLAY_MONITOR_FONT);
    int lineHeight = fontGetLineHeight();
    _max_disp = lineHeight > 0 ? DISPLAY_MONITOR_HEIGHT / lineHeight : 0;
    fontSetCurrent(oldFont);

    gDisplayMonitorRect = { DISPLAY_MONITOR_X, DISPLAY_MONITOR_Y,
        gInterfaceBarContentOffset + DISPLAY_MONITOR_WIDTH + DISPLAY_MONITOR_X - 1,
        DISPLAY_MONITOR_Y + DISPLAY_MONITOR_HEIGHT - 1 };

    if (gInterfaceBarWindow != -1) {
        if (displayMonitorCopyBackground() == -1) {
            return -1;
        }
        gDisplayMonitorScrollUpButton = displayMonitorCreateHalf(DISPLAY_MONITOR_Y,
            displayMonitorScrollUpOnMouseEnter, displayMonitorScrollUpOnMouseDown);
        gDisplayMonitorScrollDownButton =
            displayMonitorCreateHalf(DISPLAY_MONITOR_Y + DISPLAY_MONITOR_HEIGHT / 2,
                displayMonitorScrollDownOnMouseEnter, displayMonitorScrollDownOnMouseDown);
    }

    gDisplayMonitorEnabled = true;
    gDisplayMonitorInitialized = true;
    displayMonitorClear();
    displayMonitorRefresh();

    displayMonitorOpenConsole();
    return 0;
}

int displayMonitorReset()
{
    if (gDisplayMonitorInitialized) {
        displayMonitorClear();
        displayMonitorRefresh();
    }
    if (gConsoleFileStream != nullptr) {
        gConsoleFilePrintCount = 0;
        fflush(gConsoleFileStream);
    }
    return 0;
}

void displayMonitorExit()
{
    if (!gDisplayMonitorInitialized) {
        return;
    }

    if (gConsoleFileStream != nullptr) {
        fclose(gConsoleFileStream);
        gConsoleFileStream = nullptr;
    }
    // The bar destroys its window, and the scroll halves with it, right after.
    gDisplayMonitorScrollUpButton = -1;
    gDisplayMonitorScrollDownButton = -1;
    free(gDisplayMonitorBackgroundFrmData);
    gDisplayMonitorBackgroundFrmData = nullptr;
    gDisplayMonitorInitialized = false;
}

// A line holds 79 characters; the bullet takes one of them.
static void displayMonitorStoreLine(const char *text, size_t length, bool withBullet)
{
    char *line = gDisplayMonitorLines[_disp_start];
    size_t used = 0;
    if (withBullet) {
        line[used++] = (char)DISPLAY_MONITOR_BULLET;
    }
    size_t room = DISPLAY_MONITOR_LINE_SIZE - 1 - used;
    size_t copied = length < room ? length : room;
    memcpy(line + used, text, copied);
    line[used + copied] = '\0';
    _disp_start = (_disp_start + 1) % DISPLAY_MONITOR_LINES_CAPACITY;
}

static int displayMonitorTextWidth(const char *text, size_t length)
{
    return fontGetStringWidth(std::string(text, length).c_str());
}

// The longest start of a word narrower than the limit that also fits the slot; one character
// at least, so that a long word always moves on.
static size_t displayMonitorBreakWord(const char *text, size_t length, int limit, size_t room)
{
    size_t end = length < room ? length : room;
    while (end > 1 && displayMonitorTextWidth(text, end) >= limit) {
        end--;
    }
    return end;
}

static void displayMonitorBeep()
{
    if ((gCombatState & COMBAT_RUNNING) != 0) {
        return;
    }
    unsigned int now = _get_bk_time();
    if (getTicksBetween(now, gDisplayMonitorLastBeepTimestamp) >= DISPLAY_MONITOR_BEEP_INTERVAL) {
        gDisplayMonitorBeepProc("monitor");
        gDisplayMonitorLastBeepTimestamp = now;
    }
}

int displayMonitorAddMessage(const char *text)
{
    if (!gDisplayMonitorInitialized || text == nullptr) {
        return -1;
    }

    if (gConsoleFileStream != nullptr) {
        fprintf(gConsoleFileStream, "%s\n", text);
        if (++gConsoleFilePrintCount >= DISPLAY_MONITOR_FLUSH_LINES) {
            fflush(gConsoleFileStream);
            gConsoleFilePrintCount = 0;
        }
    }

    int oldFont = fontGetCurrent();
    fontSetCurrent(DISPLAY_MONITOR_FONT);

    displayMonitorBeep();

    const char bullet[2] = { (char)DISPLAY_MONITOR_BULLET, '\0' };
    int width = displayMonitorWidth() - _max_disp;
    int limit = width - fontGetStringWidth(bullet);
    bool first = true;
    const char *pending = text;
    while (true) {
        // Blanks at a line's start (a message's own, or the second of two where it was cut)
        // would push it right of the lines around it.
        while (*pending == ' ') {
            pending++;
        }
        if (*pending == '\0' && !first) {
            break;
        }
        size_t pendingLength = strlen(pending);
        size_t end = pendingLength;
        size_t next = end;  // where the following line starts
        while (displayMonitorTextWidth(pending, end) >= limit) {
            const char *space = (const char *)memrchr(pending, ' ', end);
            if (space == nullptr) {
                // A word wider than the monitor goes on in the following lines.
                size_t room = DISPLAY_MONITOR_LINE_SIZE - 1 - (first ? 1 : 0);
                end = displayMonitorBreakWord(pending, end, limit, room);
                next = end;
                break;
            }
            end = (size_t)(space - pending);
            next = end + 1;
        }

        displayMonitorStoreLine(pending, end, first);
        if (next >= pendingLength) {
            break;
        }

        pending += next;
        first = false;
        limit = width;
    }

    _disp_curr = _disp_start;
    displayMonitorRefresh();
    fontSetCurrent(oldFont);
    return 0;
}

void displayMonitorRefresh()
{
    unsigned char *buffer =
        gInterfaceBarWindow != -1 ? windowGetBuffer(gInterfaceBarWindow) : nullptr;
    if (!gDisplayMonitorInitialized || buffer == nullptr
        || gDisplayMonitorBackgroundFrmData == nullptr) {
        return;
    }

    int pitch = windowGetWidth(gInterfaceBarWindow);
    int width = gDisplayMonitorBackgroundWidth;
    blitBufferToBuffer(gDisplayMonitorBackgroundFrmData, width, DISPLAY_MONITOR_HEIGHT, width,
        buffer + pitch * DISPLAY_MONITOR_Y + DISPLAY_MONITOR_X, pitch);

    int oldFont = fontGetCurrent();
    fontSetCurrent(DISPLAY_MONITOR_FONT);
    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < _max_disp; index++) {
        int slot = (DISPLAY_MONITOR_LINES_CAPACITY + _disp_curr + index - _max_disp)
            % DISPLAY_MONITOR_LINES_CAPACITY;
        int x = DISPLAY_MONITOR_X + index;
        int y = DISPLAY_MONITOR_Y + index * lineHeight;
        fontDrawText(buffer + pitch * y + x, gDisplayMonitorLines[slot], width, pitch,
            _colorTable[DISPLAY_MONITOR_TEXT_COLOR]);
    }

    windowRefreshRect(gInterfaceBarWindow, &gDisplayMonitorRect);
    fontSetCurrent(oldFont);
}

void displayMonitorEnable()
{
    if (gDisplayMonitorEnabled) {
        return;
    }
    buttonEnable(gDisplayMonitorScrollUpButton);
    buttonEnable(gDisplayMonitorScrollDownButton);
    gDisplayMonitorEnabled = true;
}

void displayMonitorDisable()
{
    if (!gDisplayMonitorEnabled) {
        return;
    }
    buttonDisable(gDisplayMonitorScrollDownButton);
    buttonDisable(gDisplayMonitorScrollUpButton);
    gDisplayMonitorEnabled = false;
}

void displayMonitorScrollUpOnMouseEnter(int, int)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_SMALL_ARROW_UP);
}

void displayMonitorScrollDownOnMouseEnter(int, int)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_SMALL_ARROW_DOWN);
}

void displayMonitorOnMouseExit(int, int)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

// Up stops one step before the view would wrap round to the newest line.
void displayMonitorScrollUpOnMouseDown(int, int)
{
    if (!gDisplayMonitorInitialized || !gDisplayMonitorEnabled) {
        return;
    }
    int previous =
        (_disp_curr - 1 + DISPLAY_MONITOR_LINES_CAPACITY) % DISPLAY_MONITOR_LINES_CAPACITY;
    if (previous != _disp_start) {
        _disp_curr = previous;
        displayMonitorRefresh();
    }
}

// Down stops with the newest line at the bottom.
void displayMonitorScrollDownOnMouseDown(int, int)
{
    if (!gDisplayMonitorInitialized || !gDisplayMonitorEnabled || _disp_curr == _disp_start) {
        return;
    }
    _disp_curr = (_disp_curr + 1) % DISPLAY_MONITOR_LINES_CAPACITY;
    displayMonitorRefresh();
}

int displayMonitorGetViewSlot()
{
    return _disp_curr;
}

void displayMonitorGetScrollButtons(int *upPtr, int *downPtr)
{
    *upPtr = gDisplayMonitorScrollUpButton;
    *downPtr = gDisplayMonitorScrollDownButton;
}

void displayMonitorSetBeepProc(DisplayMonitorBeepProc *proc)
{
    gDisplayMonitorBeepProc = proc != nullptr ? proc : soundPlayFile;
}
