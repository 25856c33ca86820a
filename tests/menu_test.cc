/*
 * Tests the menu bars of windows, the lists their pulldowns open, and the ring of timed messages.
 * A key offered to _VEK_check_menu_bars comes back unchanged, or as -1 when it was used up to open
 * a list, and the list shows up as one more window. Timed messages take their time from gFakeNow,
 * so they age only when a test adds to it, and a call to inputGetInput is what lets the watcher
 * close the due ones. Window counts include one window that is there before a test creates its
 * own.
 */
#include "menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "input.h"
#include "window_manager_fixture.h"

namespace {

// Milliseconds. The tests move it forward, so SetUp sets it back for each one.
unsigned int gFakeNow = 5000;

unsigned int fakeClock()
{
    return gFakeNow;
}

class MenuTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        gFakeNow = 5000;
        timedMessageSetTimeProc(fakeClock);
    }

    void TearDown() override
    {
        timedMessageSetTimeProc(nullptr);
        WindowManagerFixture::TearDown();
    }

    std::string mFile = "File";
    std::string mOpen = "Open";
    std::string mQuit = "Quit";
    // Points into the buffers of the strings above, which must be declared first and stay
    // unchanged while a menu may use them.
    char *mItems[2] = { mOpen.data(), mQuit.data() };
};

TEST_F(MenuTest, MenuBarsFitTheirWindowOncePerWindow)
{
    int windowId = windowCreate(10, 10, 100, 50, 256, 0);
    // The window is 100 x 50: a bar 101 wide sticks out by one column, and in the next call 40 +
    // 11 = 51 sticks out by one row.
    EXPECT_EQ(_win_register_menu_bar(windowId, 0, 0, 101, 12, 260, 257), -1) << "too wide";
    EXPECT_EQ(_win_register_menu_bar(windowId, 0, 40, 100, 11, 260, 257), -1) << "too low";
    EXPECT_EQ(_win_register_menu_pulldown(windowId, 2, "File", 400, 2, mItems, 260, 257), -1)
        << "no bar yet";
    ASSERT_EQ(_win_register_menu_bar(windowId, 0, 0, 100, 12, 260, 258), 0);
    EXPECT_EQ(_win_register_menu_bar(windowId, 0, 20, 100, 12, 260, 257), -1) << "one per window";

    unsigned char *buffer = windowGetBuffer(windowId);
    EXPECT_EQ(buffer[0], TEST_DEFAULT_COLORS[3]) << "the outline in the border colour";
    // Row 5, column 50 of a window 100 pixels wide, well inside the 12-row bar.
    EXPECT_EQ(buffer[5 * 100 + 50], TEST_DEFAULT_COLORS[1]) << "the fill";

    for (int index = 0; index < MENU_BAR_MAX_PULLDOWNS; index++) {
        ASSERT_EQ(
            _win_register_menu_pulldown(windowId, index * 6, "F", 400 + index, 2, mItems, 260, 257),
            0);
    }
    // Position 0 and a new key code do not help: every pulldown place was taken by the loop.
    EXPECT_EQ(_win_register_menu_pulldown(windowId, 0, "G", 500, 2, mItems, 260, 257), -1);

    _win_delete_menu_bar(windowId);
    EXPECT_EQ(windowGetWindow(windowId)->menuBar, nullptr);
    EXPECT_EQ(buffer[0], TEST_DEFAULT_COLORS[0]) << "the bar's area is the window's again";
    EXPECT_EQ(_win_register_menu_bar(windowId, 0, 0, 100, 12, 260, 257), 0);
}

TEST_F(MenuTest, PulldownKeyOpensItsListBelowTheBar)
{
    int windowId = windowCreate(10, 20, 100, 50, 256, 0);
    ASSERT_EQ(_win_register_menu_bar(windowId, 0, 0, 100, 12, 260, 257), 0);
    ASSERT_EQ(_win_register_menu_pulldown(windowId, 4, "File", 400, 2, mItems, 260, 257), 0);

    // A code that belongs to no pulldown, and -1 for no key at all, pass through and open nothing.
    EXPECT_EQ(_VEK_check_menu_bars(401), 401);
    EXPECT_EQ(_VEK_check_menu_bars(-1), -1);
    EXPECT_EQ(windowGetCount(), 2);

    EXPECT_EQ(_VEK_check_menu_bars(400), -1);
    ASSERT_EQ(windowGetCount(), 3);
    Window *list = windowGetByZOrder(2);
    // The list is placed in screen coordinates: window x 10 plus title x 4, and window y 20 plus
    // the bar's last row 11 plus 1, the row right below the bar.
    EXPECT_EQ(list->rect.left, 10 + 4);
    EXPECT_EQ(list->rect.top, 20 + 11 + 1);
    EXPECT_EQ(list->height, 2 * fontGetLineHeight() + 16);
    EXPECT_EQ(list->width, std::max(fontGetStringWidth("Open"), fontGetStringWidth("Quit")) + 4);
    // The list stays open until it is destroyed, and would spoil the window count of the next
    // step.
    windowDestroy(list->id);

    // The title's button gives the key code, so a click on it opens the list too.
    Button *title = windowGetWindow(windowId)->buttonListHead;
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(_win_button_press_and_release(title->id), 0);
    // The title's code is used up on its way through the input call, so the caller sees no key.
    EXPECT_EQ(inputGetInput(), -1);
    EXPECT_EQ(windowGetCount(), 3);
    windowDestroy(windowGetByZOrder(2)->id);

    // A hidden bar window or a modal window above keeps the key.
    windowHide(windowId);
    EXPECT_EQ(_VEK_check_menu_bars(400), 400);
    windowShow(windowId);
    int modal = windowCreate(0, 100, 20, 10, 256, WINDOW_MODAL);
    EXPECT_EQ(_VEK_check_menu_bars(400), 400);
    windowDestroy(modal);
    EXPECT_EQ(_VEK_check_menu_bars(400), -1);
}

class TimedMessageTest : public MenuTest { };

TEST_F(TimedMessageTest, RingKeepsItsOrderAndClosesTheHoleAtTheOldestEnd)
{
    std::vector<int> windows;
    for (int index = 0; index < 3; index++) {
        // The result is the slot that was taken, counting up from 0 in an empty ring.
        ASSERT_EQ(timedMessageShow(("message " + std::to_string(index)).c_str()), index);
        windows.push_back(timedMessageGetWindow(index));
        gFakeNow += 100;
    }
    EXPECT_EQ(timedMessageOldest(), 0);

    struct Active {
        int slot;
        bool active;
    };

    // The numbers -1 and 5 lie outside the five slots and must count as inactive, not be looked
    // up.
    for (Active a : std::vector<Active> {
             { 0, true }, { 2, true }, { 3, false }, { 4, false }, { -1, false }, { 5, false } }) {
        SCOPED_TRACE(a.slot);
        EXPECT_EQ(_tm_index_active(a.slot), a.active);
    }

    // The hole is filled from the older side: slot 0 moves into slot 1, slot 0 becomes free and
    // the oldest index goes from 0 to 1. The newer message in slot 2 stays put.
    _tm_kill_out_of_order(1);
    EXPECT_EQ(timedMessageOldest(), 1);
    EXPECT_EQ(timedMessageGetWindow(1), windows[0]) << "slot 0's message moved into slot 1";
    EXPECT_EQ(timedMessageGetWindow(2), windows[2]);
    EXPECT_EQ(timedMessageGetWindow(0), -1);
    EXPECT_EQ(windowGetWindow(windows[1]), nullptr);

    // Three more wrap around: slots 3, 4, 0; the ring is full then and every slot is active.
    for (int index = 0; index < 3; index++) {
        timedMessageShow("more");
    }
    for (int slot = 0; slot < TIMED_MESSAGE_SLOTS; slot++) {
        EXPECT_TRUE(_tm_index_active(slot));
    }
    int oldestWindow = timedMessageGetWindow(1);
    // Slots 1, 2, 3, 4, 0 run from oldest to newest. Slot 1 is closed and reused at once, so slot
    // 2 is now the oldest.
    EXPECT_EQ(timedMessageShow("one too many"), 1) << "the oldest makes room";
    EXPECT_EQ(windowGetWindow(oldestWindow), nullptr);
    EXPECT_EQ(timedMessageOldest(), 2);

    // Wrapped removal: slot 0 out of order pulls 4, 3 and 2 up by one.
    int slot2 = timedMessageGetWindow(2);
    int slot4 = timedMessageGetWindow(4);
    // From oldest to newest the slots are now 2, 3, 4, 0, 1. Removing 0 moves 4 into 0, 3 into 4
    // and 2 into 3, which frees slot 2; slot 1 is newer than the removed message and keeps its
    // place.
    _tm_kill_out_of_order(0);
    EXPECT_EQ(timedMessageOldest(), 3);
    EXPECT_EQ(timedMessageGetWindow(0), slot4);
    EXPECT_EQ(timedMessageGetWindow(3), slot2);
    EXPECT_FALSE(_tm_index_active(2));
}

TEST_F(TimedMessageTest, WatcherClosesDueMessagesAndClicksCloseTheirOwn)
{
    timedMessageShow("first");
    gFakeNow += 1000;
    timedMessageShow("second");
    gFakeNow += 1000;
    timedMessageShow("third");
    EXPECT_EQ(windowGetCount(), 4);

    gFakeNow += 999;  // the first is 2999 ms old
    inputGetInput();
    EXPECT_EQ(windowGetCount(), 4);
    // At exactly 3000 ms the first message is due, while the others are 2000 and 1000 ms old.
    gFakeNow += 1;
    inputGetInput();
    EXPECT_EQ(windowGetCount(), 3);
    EXPECT_EQ(timedMessageOldest(), 1);

    // A click on the newest removes it out of order; the older one moves into its slot.
    int newestId = timedMessageGetWindow(2);
    // Both ids are read before the click, because afterwards slot 2 holds the older message's
    // window.
    int olderId = timedMessageGetWindow(1);
    Window *newest = windowGetWindow(newestId);
    ASSERT_EQ(_win_button_press_and_release(newest->buttonListHead->id), 0);
    EXPECT_EQ(windowGetCount(), 2);
    EXPECT_EQ(windowGetWindow(newestId), nullptr);
    EXPECT_EQ(timedMessageOldest(), 2);
    EXPECT_EQ(timedMessageGetWindow(2), olderId);

    gFakeNow += 5000;
    inputGetInput();
    EXPECT_EQ(windowGetCount(), 1);
    EXPECT_EQ(timedMessageOldest(), -1);

    // The ring starts over, and the watcher with it.
    EXPECT_EQ(timedMessageShow("again"), 0);
    // Closing this one needs a running watcher, so it shows that showing a message into an emptied
    // ring starts the watcher again.
    gFakeNow += 3000;
    inputGetInput();
    EXPECT_EQ(windowGetCount(), 1);
}

TEST_F(TimedMessageTest, ManagerExitClosesEveryMessage)
{
    timedMessageShow("a");
    timedMessageShow("b");
    windowManagerExit();
    EXPECT_EQ(timedMessageOldest(), -1);
    EXPECT_EQ(timedMessageShow("c"), -1);
    // Without a window manager a message is refused with -1. The manager is brought up again to
    // show that the ring then starts from slot 0.
    textFontsExit();
    fontManagerReset();
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
    setColors();
    EXPECT_EQ(timedMessageShow("d"), 0);
}

}  // namespace
