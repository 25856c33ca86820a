/*
 * Draws menu bars on windows, turns a matching key code into a pull-down list window, and keeps a
 * ring of short messages that time out or close on a click. A bar is registered first and its
 * pull-downs after it; each title's button yields the key code that _VEK_check_menu_bars later
 * looks up. The messages lie in _tm_queue from _tm_kill, the oldest, up to _tm_add, in order of
 * creation. A ticker runs while the ring holds something, and both ways of closing a message go
 * through timedMessageAdvanceOldest, which removes that ticker when the ring empties.
 */
#include "menu.h"

#include <string.h>

#include "button.h"
#include "color.h"
#include "font_manager.h"
#include "input.h"
#include "memory.h"
#include "video.h"
#include "window_dialogs.h"
#include "window_manager.h"

// One shown message; the third word is the button that closes it.
struct TimedMessage {
    unsigned int created;  // ms
    int windowId;
    int buttonId;
};

// Non-null blocks a second pull-down from being opened while one is being created.
static MenuBar *_curr_menu;  // the bar whose pull-down is being opened
static TimedMessage _tm_queue[TIMED_MESSAGE_SLOTS];
static int _tm_kill = -1;  // the oldest message, -1 while the ring is empty
static int _tm_add;        // the next free slot; the ring is full when it equals _tm_kill
static unsigned int _tm_persistence = TIMED_MESSAGE_PERSISTENCE;  // ms
// Top row of the message windows on the screen.
static int _tm_text_y = 16;
static bool _tm_watch_active;  // re-entry guard of the ticker
static TimedMessageTimeProc *gTimedMessageTimeProc = getTicks;

// Refuses a window that already has a bar and a bar that reaches outside its window. Nothing is
// drawn until the allocation has succeeded.
int _win_register_menu_bar(
    int windowId, int x, int y, int width, int height, int borderColor, int backgroundColor)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr || window->buffer == nullptr || window->menuBar != nullptr) {
        return -1;
    }

    if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > window->width
        || y + height > window->height) {
        return -1;
    }

    MenuBar *menuBar = (MenuBar *)internal_malloc(sizeof(*menuBar));
    if (menuBar == nullptr) {
        return -1;
    }

    memset(menuBar, 0, sizeof(*menuBar));
    menuBar->windowId = windowId;
    // Edges are inclusive: x 0 with width 640 gives right 639.
    menuBar->rect = { x, y, x + width - 1, y + height - 1 };
    menuBar->pulldownsLength = 0;
    menuBar->borderColor = borderColor;
    menuBar->backgroundColor = backgroundColor;
    window->menuBar = menuBar;

    windowFill(windowId, x, y, width, height, backgroundColor);
    windowDrawRect(windowId, x, y, x + width - 1, y + height - 1, borderColor);

    return 0;
}

// The button is made before the bar is touched, so a failure adds no entry. The title is drawn but
// not kept, while items is stored as a pointer and must outlive the bar.
int _win_register_menu_pulldown(int windowId, int x, const char *title, int keyCode, int itemCount,
    char **items, int foregroundColor, int backgroundColor)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr || title == nullptr) {
        return -1;
    }

    MenuBar *menuBar = window->menuBar;
    if (menuBar == nullptr || menuBar->pulldownsLength >= MENU_BAR_MAX_PULLDOWNS) {
        return -1;
    }

    int lineHeight = fontGetLineHeight();
    int titleX = menuBar->rect.left + x;
    // Centres the title's line in the bar: top 0, bottom 19 and line height 10 give row 4, so the
    // text fills rows 4 to 13.
    int titleY = (menuBar->rect.top + menuBar->rect.bottom - lineHeight) / 2;
    int titleWidth = fontGetStringWidth(title);

    int buttonId = buttonCreate(windowId, titleX, titleY, titleWidth, lineHeight, -1, -1, keyCode,
        -1, nullptr, nullptr, nullptr, 0);
    if (buttonId == -1) {
        return -1;
    }

    windowDrawText(windowId, title, 0, titleX, titleY, menuBar->borderColor | WINDOW_TEXT_NO_FILL);

    MenuPulldown *pulldown = &(menuBar->pulldowns[menuBar->pulldownsLength]);
    pulldown->rect = { titleX, titleY, titleX + titleWidth - 1, titleY + lineHeight - 1 };
    pulldown->keyCode = keyCode;
    pulldown->itemCount = itemCount;
    pulldown->items = items;
    pulldown->foregroundColor = foregroundColor;
    pulldown->backgroundColor = backgroundColor;
    menuBar->pulldownsLength++;

    return 0;
}

// Paints the bar's area in the window's own colour, then detaches the bar before freeing it, so
// the window does not point at freed memory.
void _win_delete_menu_bar(int windowId)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr || window->menuBar == nullptr) {
        return;
    }

    MenuBar *menuBar = window->menuBar;
    windowFill(windowId, menuBar->rect.left, menuBar->rect.top, rectGetWidth(&(menuBar->rect)),
        rectGetHeight(&(menuBar->rect)), window->color);

    window->menuBar = nullptr;
    internal_free(menuBar);
}

int _VEK_check_menu_bars(int code)
{
    // A pull-down whose key code is -1 must not open on every idle poll.
    if (code == -1 || windowGetWindow(0) == nullptr) {
        return code;
    }

    // Goes from the topmost window down, leaving out position 0, so that the front window wins
    // when two bars use the same key code.
    for (int position = windowGetCount() - 1; position >= 1; position--) {
        Window *window = windowGetByZOrder(position);
        if (window == nullptr) {
            continue;
        }

        if ((window->flags & WINDOW_HIDDEN) == 0 && window->menuBar != nullptr) {
            MenuBar *menuBar = window->menuBar;
            for (int index = 0; index < menuBar->pulldownsLength; index++) {
                if (menuBar->pulldowns[index].keyCode == code) {
                    // The result is -1, which marks the code as used up and also ends the outer
                    // loop below.
                    code = _VEK_process_menu(menuBar, index);
                    break;
                }
            }
        }

        // A modal window may answer with its own bar, but keeps the code from the windows beneath
        // it.
        if ((window->flags & WINDOW_MODAL) != 0 || code == -1) {
            break;
        }
    }

    return code;
}

// Returns -1 whether or not a list was opened, so the caller treats the key as consumed.
int _VEK_process_menu(MenuBar *menuBar, int pulldownIndex)
{
    if (_curr_menu != nullptr || menuBar == nullptr || pulldownIndex < 0
        || pulldownIndex >= menuBar->pulldownsLength) {
        return -1;
    }

    Window *window = windowGetWindow(menuBar->windowId);
    if (window == nullptr) {
        return -1;
    }

    _curr_menu = menuBar;

    // The bar is in window coordinates; the list window is placed on the screen.
    MenuPulldown *pulldown = &(menuBar->pulldowns[pulldownIndex]);
    Rect rect;
    // Left edge under the title, top edge one row below the bar: a window at top 100 whose bar
    // ends at row 19 puts the list at 120.
    _create_pull_down(pulldown->items, pulldown->itemCount, window->rect.left + pulldown->rect.left,
        window->rect.top + menuBar->rect.bottom + 1, pulldown->foregroundColor,
        pulldown->backgroundColor, &rect);

    _curr_menu = nullptr;

    return -1;
}

// The window is sized from the current font, with 2 columns free on each side and 8 rows above and
// below the text. Three items of line height 10 give a height of 46, the text starting at row 8.
// The two nested frames are drawn last, in the outermost two pixels.
int _create_pull_down(
    char **items, int itemCount, int x, int y, int foregroundColor, int backgroundColor, Rect *rect)
{
    if (items == nullptr || itemCount < 1) {
        return -1;
    }

    int lineHeight = fontGetLineHeight();
    int listWidth = _win_width_needed(items, itemCount);
    int width = listWidth + 4;
    int height = itemCount * lineHeight + 16;

    int windowId =
        windowCreate(x, y, width, height, backgroundColor, WINDOW_TOP_LAYER | WINDOW_MODAL);
    if (windowId == -1) {
        return -1;
    }

    _win_text(windowId, items, itemCount, listWidth, 2, 8, foregroundColor);
    windowDrawRect(windowId, 0, 0, width - 1, height - 1, _colorTable[0]);
    windowDrawRect(windowId, 1, 1, width - 2, height - 2, foregroundColor);
    windowRefresh(windowId);

    if (rect != nullptr) {
        windowGetRect(windowId, rect);
    }

    return windowId;
}

int _win_pull_down(char **items, int itemCount, int x, int y, int color)
{
    Rect rect;
    _create_pull_down(items, itemCount, x, y, color, WINDOW_COLOR_DEFAULT_1, &rect);
    return -1;
}

int process_pull_down(int windowId, Rect *rect, char **items, int itemCount, int foregroundColor,
    int backgroundColor, MenuBar *menuBar, int pulldownIndex)
{
    (void)windowId;
    (void)rect;
    (void)items;
    (void)itemCount;
    (void)foregroundColor;
    (void)backgroundColor;
    (void)menuBar;
    (void)pulldownIndex;
    return -1;
}

// Steps towards newer messages, wrapping from the last slot to 0.
static int timedMessageNext(int slot)
{
    return slot == TIMED_MESSAGE_SLOTS - 1 ? 0 : slot + 1;
}

static int timedMessagePrevious(int slot)
{
    return slot == 0 ? TIMED_MESSAGE_SLOTS - 1 : slot - 1;
}

static void timedMessageClear(TimedMessage *message)
{
    message->created = 0;
    message->windowId = -1;
    message->buttonId = -1;
}

// The oldest index moved on: an empty ring starts over and needs no watcher.
static void timedMessageAdvanceOldest()
{
    // The caller must have cleared the oldest slot and saved its window id. Meeting _tm_add after
    // the step means empty; before the step the same equality means full.
    _tm_kill = timedMessageNext(_tm_kill);
    if (_tm_kill == _tm_add) {
        _tm_add = 0;
        _tm_kill = -1;
        tickersRemove(_tm_watch_msgs);
    }
}

// Resets the bookkeeping without destroying any window, so messages still shown must go through
// _VEK_intr_exit first.
void _VEK_intr_init()
{
    _tm_persistence = TIMED_MESSAGE_PERSISTENCE;
    _tm_add = 0;
    _tm_kill = -1;
    _tm_watch_active = false;
    // With inclusive edges, a screen of 480 rows has bottom 479 and gets 16; anything lower gets
    // 10.
    _tm_text_y = _scr_size.bottom <= 478 ? 10 : 16;
    for (int slot = 0; slot < TIMED_MESSAGE_SLOTS; slot++) {
        timedMessageClear(&(_tm_queue[slot]));
    }
    _curr_menu = nullptr;

    // The debug window's id must not outlive a manager that goes down.
    windowDialogsReset();
}

void _VEK_intr_exit()
{
    tickersRemove(_tm_watch_msgs);

    if (_tm_kill != -1) {
        int slot = _tm_kill;
        // The test comes last because a full ring starts with slot equal to _tm_add; testing first
        // would skip all its windows.
        do {
            windowDestroy(_tm_queue[slot].windowId);
            timedMessageClear(&(_tm_queue[slot]));
            slot = timedMessageNext(slot);
        } while (slot != _tm_add);
    }

    _tm_add = 0;
    _tm_kill = -1;
    windowDialogsReset();
}

void _tm_watch_msgs()
{
    if (_tm_watch_active) {
        return;
    }

    _tm_watch_active = true;

    // Messages are in order of creation, so the first one still young enough ends the search.
    while (_tm_kill != -1) {
        unsigned int now = gTimedMessageTimeProc();
        unsigned int created = _tm_queue[_tm_kill].created;
        // A clock that reads less than the creation time counts as a very large age, so the
        // message closes instead of lingering. Otherwise, created at 1000, it stays at 3999 (age
        // 2999) and closes at 4000.
        unsigned int age = now >= created ? now - created : 2147483647u;
        if (age < _tm_persistence) {
            break;
        }
        _tm_kill_msg();
    }

    _tm_watch_active = false;
}

void _tm_kill_msg()
{
    if (_tm_kill == -1) {
        return;
    }

    // The id is saved before the slot is cleared, and the ring is already up to date when the
    // window is destroyed.
    int windowId = _tm_queue[_tm_kill].windowId;
    timedMessageClear(&(_tm_queue[_tm_kill]));
    timedMessageAdvanceOldest();
    windowDestroy(windowId);
}

// Tells whether a slot lies in the used part of the ring. With _tm_kill 3 and _tm_add 1 the used
// part wraps, and slots 3, 4 and 0 are active.
bool _tm_index_active(int slot)
{
    if (slot < 0 || slot >= TIMED_MESSAGE_SLOTS || _tm_kill == -1) {
        return false;
    }

    // The empty ring was ruled out above, so equal indices mean that all slots are taken.
    if (_tm_add == _tm_kill) {
        return true;
    }

    if (_tm_kill < _tm_add) {
        return slot >= _tm_kill && slot < _tm_add;
    }

    return slot >= _tm_kill || slot < _tm_add;
}

// Closes a message anywhere in the ring while keeping the order of the others. With slots 3, 4, 0
// and 1 in use, closing 0 moves 4 to 0 and 3 to 4, clears 3 and makes 4 the oldest. Older messages
// thus change slots, so a slot number kept from timedMessageShow may later name another message.
void _tm_kill_out_of_order(int slot)
{
    if (!_tm_index_active(slot)) {
        return;
    }

    // Read first, as the shifting below overwrites this slot.
    int windowId = _tm_queue[slot].windowId;

    // The older messages move up one slot each, so the hole closes at the oldest end.
    for (int to = slot; to != _tm_kill; to = timedMessagePrevious(to)) {
        _tm_queue[to] = _tm_queue[timedMessagePrevious(to)];
    }
    timedMessageClear(&(_tm_queue[_tm_kill]));
    timedMessageAdvanceOldest();

    windowDestroy(windowId);
}

// Finds the message by the window its button belongs to, since slots can shift while a message is
// shown. An unknown button or window changes nothing.
void _tm_click_response(int buttonId)
{
    if (_tm_kill == -1) {
        return;
    }

    int windowId = buttonGetWindowId(buttonId);
    if (windowId == -1) {
        return;
    }

    int slot = _tm_kill;
    do {
        if (_tm_queue[slot].windowId == windowId) {
            _tm_kill_out_of_order(slot);
            return;
        }
        slot = timedMessageNext(slot);
    } while (slot != _tm_add);
}

static void timedMessageClicked(int buttonId, int code)
{
    (void)code;
    _tm_click_response(buttonId);
}

// Window and button are both made before the ring is touched, so a failure costs no older message
// its place.
int timedMessageShow(const char *text)
{
    if (windowGetWindow(0) == nullptr || text == nullptr) {
        return -1;
    }

    int lineHeight = fontGetLineHeight();
    // Leaves 8 columns on each side of the text, and 4 rows above and below it.
    int width = fontGetStringWidth(text) + 16;
    int height = lineHeight + 8;
    int x = (rectGetWidth(&_scr_size) - width) / 2;

    int windowId =
        windowCreate(x, _tm_text_y, width, height, WINDOW_COLOR_BACKGROUND, WINDOW_TOP_LAYER);
    if (windowId == -1) {
        return -1;
    }

    windowDrawRect(windowId, 0, 0, width - 1, height - 1, _colorTable[0]);
    windowDrawText(windowId, text, 0, 8, 4, WINDOW_COLOR_DEFAULT_4 | WINDOW_TEXT_NO_FILL);

    // Covers the whole window, so a click anywhere on the message closes it.
    int buttonId =
        buttonCreate(windowId, 0, 0, width, height, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    if (buttonId == -1) {
        windowDestroy(windowId);
        return -1;
    }
    buttonSetMouseCallbacks(buttonId, nullptr, nullptr, nullptr, timedMessageClicked);

    // True only for a full ring, as an empty one has _tm_kill at -1. Closing the oldest frees
    // exactly the slot at _tm_add.
    if (_tm_kill == _tm_add) {
        _tm_kill_msg();
    }

    int slot = _tm_add;
    _tm_queue[slot].created = gTimedMessageTimeProc();
    _tm_queue[slot].windowId = windowId;
    _tm_queue[slot].buttonId = buttonId;
    // The first message of an empty ring starts the ticker; later ones find it running, so it is
    // not added twice.
    if (_tm_kill == -1) {
        _tm_kill = slot;
        tickersAdd(_tm_watch_msgs);
    }
    _tm_add = timedMessageNext(slot);

    windowRefresh(windowId);

    return slot;
}

int timedMessageGetWindow(int slot)
{
    return _tm_index_active(slot) ? _tm_queue[slot].windowId : -1;
}

int timedMessageOldest()
{
    return _tm_kill;
}

// Messages already shown keep their old creation times; if the new clock reads lower, they count
// as overdue at the next tick.
void timedMessageSetTimeProc(TimedMessageTimeProc *proc)
{
    gTimedMessageTimeProc = proc != nullptr ? proc : getTicks;
}
