#include "display_monitor.h"

#include <string.h>
#include <string>

#include "font_manager.h"
#include "interface.h"

static constexpr int DISPLAY_MONITOR_WIDTH = 167;  // plus the bar's content offset

char gDisplayMonitorLines[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

static bool gDisplayMonitorInitialized;
static int _disp_start;  // the next slot to write; the oldest line once the ring is full
static int _disp_curr;   // the view: the newest line after every message
static int _max_disp;    // visible lines: the monitor height over font 101's line height

static void displayMonitorClear()
{
    memset(gDisplayMonitorLines, 0, sizeof(gDisplayMonitorLines));
    _disp_start = 0;
    _disp_curr = 0;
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

    displayMonitorClear();
    gDisplayMonitorInitialized = true;
    return 0;
}

int displayMonitorReset()
{
    if (gDisplayMonitorInitialized) {
        displayMonitorClear();
    }
    return 0;
}

void displayMonitorExit()
{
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

int displayMonitorAddMessage(const char *text)
{
    if (!gDisplayMonitorInitialized || text == nullptr) {
        return -1;
    }

    int oldFont = fontGetCurrent();
    fontSetCurrent(DISPLAY_MONITOR_FONT);

    const char bullet[2] = { (char)DISPLAY_MONITOR_BULLET, '\0' };
    int width = DISPLAY_MONITOR_WIDTH + gInterfaceBarContentOffset - _max_disp;
    int limit = width - fontGetStringWidth(bullet);
    bool first = true;
    const char *pending = text;
    while (true) {
        size_t pendingLength = strlen(pending);
        size_t end = pendingLength;
        bool fits = true;
        while (fontGetStringWidth(std::string(pending, end).c_str()) >= limit) {
            const char *space = (const char *)memrchr(pending, ' ', end);
            if (space == nullptr) {
                fits = false;
                break;
            }
            end = (size_t)(space - pending);
        }

        displayMonitorStoreLine(pending, end, first);
        // A word wider than the monitor ends the message.
        if (!fits || end == pendingLength) {
            break;
        }

        pending += end + 1;
        first = false;
        limit = width;
    }

    _disp_curr = _disp_start;
    fontSetCurrent(oldFont);
    return 0;
}
