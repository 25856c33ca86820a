#pragma once
// Menu bars with pull-down lists, looked at on every input poll, and the ring of timed messages
// that close themselves.
#include "geometry.h"

static constexpr int MENU_BAR_MAX_PULLDOWNS = 15;
static constexpr int TIMED_MESSAGE_SLOTS = 5;
static constexpr int TIMED_MESSAGE_PERSISTENCE = 3000;  // ms

struct MenuPulldown {
    Rect rect;  // the title, window coordinates
    int keyCode;
    int itemCount;
    char **items;  // the caller's
    int foregroundColor;
    int backgroundColor;
};

// Owned by its window (one allocation, freed with it).
struct MenuBar {
    int windowId;
    Rect rect;  // window coordinates
    int pulldownsLength;
    MenuPulldown pulldowns[MENU_BAR_MAX_PULLDOWNS];
    int borderColor;  // the outline and the pull-down titles
    int backgroundColor;
};

typedef unsigned int(TimedMessageTimeProc)();

// At most one bar per window, inside the window. 0 or -1.
int _win_register_menu_bar(
    int windowId, int x, int y, int width, int height, int borderColor, int backgroundColor);
// x is from the bar's left; an invisible button over the title gives keyCode. 0 or -1.
int _win_register_menu_pulldown(int windowId, int x, const char *title, int keyCode, int itemCount,
    char **items, int foregroundColor, int backgroundColor);
void _win_delete_menu_bar(int windowId);  // the title buttons stay

int _VEK_check_menu_bars(int code);  // the code, or -1 when it opened a pull-down
int _VEK_process_menu(MenuBar *menuBar, int pulldownIndex);  // opens the list; -1
// A list window at (x, y) in screen coordinates; its screen rectangle into rect. Id or -1.
int _create_pull_down(char **items, int itemCount, int x, int y, int foregroundColor,
    int backgroundColor, Rect *rect);
int _win_pull_down(char **items, int itemCount, int x, int y, int color);  // -1
int process_pull_down(int windowId, Rect *rect, char **items, int itemCount, int foregroundColor,
    int backgroundColor, MenuBar *menuBar, int pulldownIndex);  // -1

// Timed messages: started and stopped by the window manager.
void _VEK_intr_init();
void _VEK_intr_exit();
void _tm_watch_msgs();  // the ticker: closes the messages that are due
void _tm_kill_msg();    // closes the oldest
void _tm_kill_out_of_order(int slot);
void _tm_click_response(int buttonId);
bool _tm_index_active(int slot);
// Shows text in a message window that closes itself after TIMED_MESSAGE_PERSISTENCE ms or when
// clicked; the oldest message makes room when all slots are taken. The slot, or -1.
int timedMessageShow(const char *text);
int timedMessageGetWindow(int slot);  // -1 for a free slot
int timedMessageOldest();             // -1 while none is shown
// For tests: the clock of the messages; null restores getTicks.
void timedMessageSetTimeProc(TimedMessageTimeProc *proc);
