#pragma once
// The display monitor: the log of player-facing messages in the interface bar, a ring of the
// last 100 word-wrapped lines. Drawing, scrolling and the console copy come with the bar.

static constexpr int DISPLAY_MONITOR_LINES_CAPACITY = 100;
static constexpr int DISPLAY_MONITOR_LINE_SIZE = 80;  // 79 characters and a NUL
static constexpr int DISPLAY_MONITOR_FONT = 101;
static constexpr int DISPLAY_MONITOR_HEIGHT = 60;             // pixels
static constexpr unsigned char DISPLAY_MONITOR_BULLET = 149;  // starts each message

// The next message's first line goes to the slot after the last one written, modulo 100.
extern char gDisplayMonitorLines[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

int displayMonitorInit();   // 0; 0 at once when already started
int displayMonitorReset();  // empties the log
void displayMonitorExit();  // safe twice

// Wraps the text at spaces to the monitor's width in font 101 and stores its lines, the first
// one after the bullet. Dropped before displayMonitorInit and after displayMonitorExit: -1.
int displayMonitorAddMessage(const char *text);
