#pragma once
// The display monitor: the log of player-facing messages in the interface bar, a ring of the
// last 100 word-wrapped lines drawn as a staircase in the bar's left part, scrolled by clicks
// on its upper and lower halves, with an optional copy of every message in a console file.

static constexpr int DISPLAY_MONITOR_LINES_CAPACITY = 100;
static constexpr int DISPLAY_MONITOR_LINE_SIZE = 80;  // 79 characters and a NUL
static constexpr int DISPLAY_MONITOR_FONT = 101;
static constexpr int DISPLAY_MONITOR_X = 23;  // the monitor's top left in the bar window
static constexpr int DISPLAY_MONITOR_Y = 24;
static constexpr int DISPLAY_MONITOR_WIDTH = 167;             // plus the bar's content offset
static constexpr int DISPLAY_MONITOR_HEIGHT = 60;             // pixels
static constexpr unsigned char DISPLAY_MONITOR_BULLET = 149;  // starts each message
static constexpr int DISPLAY_MONITOR_BEEP_INTERVAL = 500;     // ms between two beeps at least

// The next message's first line goes to the slot after the last one written, modulo 100.
extern char gDisplayMonitorLines[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

// Copies the background and makes the scroll halves when the bar's window exists; without it
// the log works alone. 0; -1 without memory or without interface art 16 for a window.
int displayMonitorInit();
int displayMonitorReset();  // empties the log and flushes the console file
void displayMonitorExit();  // safe twice

// Wraps the text at spaces to the monitor's width in font 101 and stores its lines, the first
// one after the bullet; a word wider than the monitor is broken where it reaches the edge.
// Dropped before displayMonitorInit and after displayMonitorExit: -1.
int displayMonitorAddMessage(const char *text);

void displayMonitorEnable();  // the scroll halves take clicks again
void displayMonitorDisable();
void displayMonitorRefresh();  // nothing without the bar's window

// The scroll halves' mouse procedures.
void displayMonitorScrollUpOnMouseEnter(int buttonId, int keyCode);
void displayMonitorScrollDownOnMouseEnter(int buttonId, int keyCode);
void displayMonitorOnMouseExit(int buttonId, int keyCode);
void displayMonitorScrollUpOnMouseDown(int buttonId, int keyCode);
void displayMonitorScrollDownOnMouseDown(int buttonId, int keyCode);

// For tests: the view (the slot after the bottom line), the scroll halves' buttons (-1 without
// a window), and the procedure that plays the beep (null restores soundPlayFile).
int displayMonitorGetViewSlot();
void displayMonitorGetScrollButtons(int *upPtr, int *downPtr);
typedef int(DisplayMonitorBeepProc)(const char *name);
void displayMonitorSetBeepProc(DisplayMonitorBeepProc *proc);
