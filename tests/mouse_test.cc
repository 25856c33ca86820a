#include "mouse.h"

#include <functional>
#include <string.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "direct_input.h"
#include "keyboard.h"
#include "touch.h"
#include "video.h"

namespace {

unsigned int gNow;

unsigned int fakeClock()
{
    return gNow;
}

unsigned int gButtonsDown;  // SDL_BUTTON masks, as SDL would hold them

unsigned int buttonsDown()
{
    return gButtonsDown;
}

// The last cursor blit: where it went and the pixels it carried.
struct Blit {
    int count = 0;
    int srcX, srcY, width, height, destX, destY;
    std::vector<unsigned char> pixels;  // width x height
};

Blit gBlit;

void captureBlit(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY, int width,
    int height, int destX, int destY)
{
    (void)bufferHeight;
    gBlit.count++;
    gBlit.srcX = srcX;
    gBlit.srcY = srcY;
    gBlit.width = width;
    gBlit.height = height;
    gBlit.destX = destX;
    gBlit.destY = destY;
    gBlit.pixels.clear();
    for (int y = 0; y < height; y++) {
        const unsigned char *row = buffer + (srcY + y) * pitch + srcX;
        gBlit.pixels.insert(gBlit.pixels.end(), row, row + width);
    }
}

SDL_Event fingerEvent(Uint32 type, SDL_FingerID id, int x, int y, Uint32 time)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.tfinger.fingerId = id;
    event.tfinger.x = (x + 0.5f) / 640.0f;
    event.tfinger.y = (y + 0.5f) / 480.0f;
    event.tfinger.timestamp = time;
    return event;
}

class MouseTest : public testing::Test {
protected:
    void SetUp() override
    {
        mScreen = _scr_size;
        mBlit = _mouse_blit;
        mBlitTrans = _mouse_blit_trans;
        _scr_size = { 0, 0, 639, 479 };
        _mouse_blit = captureBlit;
        _mouse_blit_trans = nullptr;
        gBlit = Blit();

        // Distinct indices for black, dark grey and white.
        mColors[0] = _colorTable[0];
        mColors[1] = _colorTable[0x2108];
        mColors[2] = _colorTable[0x7FFF];
        _colorTable[0] = 10;
        _colorTable[0x2108] = 20;
        _colorTable[0x7FFF] = 30;

        gNow = 1000;
        mouseSetTimeProc(fakeClock);
        touchReset();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        ASSERT_EQ(mouseInit(), 0);
        mouseSetSensitivity(1.0);
        mouseShowCursor();
    }

    void TearDown() override
    {
        mouseDeviceSetButtonsProc(nullptr);
        mouseFree();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        mouseSetTimeProc(nullptr);
        touchReset();
        _colorTable[0] = mColors[0];
        _colorTable[0x2108] = mColors[1];
        _colorTable[0x7FFF] = mColors[2];
        _scr_size = mScreen;
        _mouse_blit = mBlit;
        _mouse_blit_trans = mBlitTrans;
    }

    static void hotSpot(int *x, int *y)
    {
        mouseGetPosition(x, y);
    }

    Rect mScreen;
    ScreenBlitFunc *mBlit;
    ScreenTransBlitFunc *mBlitTrans;
    unsigned char mColors[3];
};

TEST_F(MouseTest, InitCentresTheHiddenArrow)
{
    mouseFree();
    ASSERT_EQ(mouseInit(), 0);
    EXPECT_TRUE(cursorIsHidden());
    Rect rect;
    mouseGetRect(&rect);
    EXPECT_EQ(rect.left, 319);
    EXPECT_EQ(rect.top, 239);
    EXPECT_EQ(rect.right, 326);
    EXPECT_EQ(rect.bottom, 246);
    int x;
    int y;
    hotSpot(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);

    // Hidden: the mouse is frozen.
    _mouse_simulate_input(5, 5, MOUSE_BUTTON_LEFT);
    EXPECT_EQ(mouseGetEvent(), 0);
    hotSpot(&x, &y);
    EXPECT_EQ(x, 320);
}

TEST_F(MouseTest, ArrowIsComposedFromTheColourTable)
{
    // A second init maps the arrow's colours again from its shape, not from the last result.
    mouseFree();
    ASSERT_EQ(mouseInit(), 0);
    gBlit = Blit();
    mouseShowCursor();
    ASSERT_EQ(gBlit.count, 1);
    ASSERT_EQ(gBlit.width, 8);
    ASSERT_EQ(gBlit.height, 8);
    EXPECT_EQ(gBlit.destX, 319);
    EXPECT_EQ(gBlit.destY, 239);

    // 10 (black) is the transparent colour; the empty screen behind it is 0.
    const unsigned char expected[64] = {
        // clang-format off
        20, 20, 20, 20, 20, 20, 20,  0,
        20, 30, 30, 30, 30, 30, 20,  0,
        20, 30, 30, 30, 30, 20, 20,  0,
        20, 30, 30, 30, 30, 20, 20,  0,
        20, 30, 30, 30, 30, 30, 20, 20,
        20, 30, 20, 20, 30, 30, 30, 20,
        20, 20, 20, 20, 20, 30, 30, 20,
         0,  0,  0,  0, 20, 20, 20, 20,
        // clang-format on
    };
    EXPECT_EQ(gBlit.pixels, std::vector<unsigned char>(expected, expected + 64));
}

TEST_F(MouseTest, CustomImageKeepsTheHotSpotAndSkipsTransparentPixels)
{
    _mouse_set_position(100, 100);

    // 3 x 2 image in rows of 5 bytes; 7 is transparent.
    unsigned char image[] = {
        1, 7, 2, 99, 99,  //
        7, 3, 7, 99, 99,  //
    };
    gBlit = Blit();
    ASSERT_EQ(mouseSetFrame(image, 3, 2, 5, 2, 1, 7), 0);
    int x;
    int y;
    hotSpot(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    Rect rect;
    mouseGetRect(&rect);
    EXPECT_EQ(rect.left, 98);
    EXPECT_EQ(rect.top, 99);
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 100);

    ASSERT_EQ(gBlit.count, 1);
    EXPECT_EQ(gBlit.destX, 98);
    EXPECT_EQ(gBlit.destY, 99);
    EXPECT_EQ(gBlit.pixels, (std::vector<unsigned char> { 1, 0, 2, 0, 3, 0 }));

    // A null image brings the arrow back with its own hot spot.
    ASSERT_EQ(mouseSetFrame(nullptr, 0, 0, 0, 0, 0, 0), 0);
    hotSpot(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    mouseGetRect(&rect);
    EXPECT_EQ(rect.left, 99);
    EXPECT_EQ(rect.right, 106);

    EXPECT_EQ(mouseSetFrame(image, 0, 2, 5, 0, 0, 7), -1);
}

TEST_F(MouseTest, HotSpotStaysOnTheScreenAndTheImageIsClipped)
{
    const struct {
        const char *name;
        int dx;
        int dy;
        int hotX;
        int hotY;
        int srcX;
        int srcY;
        int width;
        int height;
    } cases[] = {
        { "far right and down", 10000, 10000, 639, 479, 0, 0, 2, 2 },
        { "far left and up", -10000, -10000, 0, 0, 1, 1, 7, 7 },
        { "inside", 5, 7, 6, 8, 0, 0, 8, 8 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        _mouse_set_position(1, 1);
        gBlit = Blit();
        _mouse_simulate_input(c.dx, c.dy, 0);
        int x;
        int y;
        hotSpot(&x, &y);
        EXPECT_EQ(x, c.hotX);
        EXPECT_EQ(y, c.hotY);
        ASSERT_EQ(gBlit.count, 1);
        EXPECT_EQ(gBlit.srcX, c.srcX);
        EXPECT_EQ(gBlit.srcY, c.srcY);
        EXPECT_EQ(gBlit.width, c.width);
        EXPECT_EQ(gBlit.height, c.height);
        EXPECT_EQ(gBlit.destX, x - 1 + c.srcX);
        EXPECT_EQ(gBlit.destY, y - 1 + c.srcY);
    }

    _mouse_set_position(-50, 5000);
    int x;
    int y;
    hotSpot(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
}

TEST_F(MouseTest, ButtonEventBits)
{
    const struct {
        unsigned int now;
        int buttons;
        int event;
    } steps[] = {
        { 1000, MOUSE_BUTTON_LEFT, 0x01 },
        { 1100, MOUSE_BUTTON_LEFT, 0x04 },
        { 1250, MOUSE_BUTTON_LEFT, 0x04 },
        { 1251, MOUSE_BUTTON_LEFT, 0x05 },
        { 1300, MOUSE_BUTTON_LEFT, 0x04 },
        { 1502, MOUSE_BUTTON_LEFT, 0x05 },
        { 1600, 0, 0x10 },
        { 1700, 0, 0x00 },
        { 1800, MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT, 0x03 },
        { 1900, MOUSE_BUTTON_RIGHT, 0x18 },
        { 2051, MOUSE_BUTTON_RIGHT, 0x0A },
        { 2100, 0, 0x20 },
        { 2200, 0, 0x00 },
        { 2300, MOUSE_BUTTON_RIGHT, 0x02 },
        { 2301, MOUSE_BUTTON_LEFT, 0x21 },
    };

    for (const auto &step : steps) {
        SCOPED_TRACE(step.now);
        gNow = step.now;
        _mouse_simulate_input(0, 0, step.buttons);
        EXPECT_EQ(mouseGetEvent(), step.event);
        EXPECT_EQ(mouse_get_last_buttons(), step.buttons);
    }
}

TEST_F(MouseTest, PointTestsUseTheHotSpotAndTheImage)
{
    _mouse_set_position(50, 60);  // image 49..56 x 59..66
    EXPECT_TRUE(_mouse_click_in(50, 60, 50, 60));
    EXPECT_FALSE(_mouse_click_in(51, 60, 70, 70));
    EXPECT_TRUE(_mouse_in(56, 66, 100, 100));
    EXPECT_FALSE(_mouse_in(57, 0, 100, 100));
    EXPECT_FALSE(_mouse_in(0, 0, 48, 100));

    // No windows exist: window coordinates are screen coordinates.
    int x;
    int y;
    mouseGetPositionInWindow(3, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    EXPECT_TRUE(mouseHitTestInWindow(3, 40, 50, 50, 60));
}

TEST_F(MouseTest, WheelTurnsIntoArrowKeys)
{
    const struct {
        int wheelX;
        int wheelY;
        int keyIn;
        int keyOut;
    } cases[] = {
        { 0, 2, -1, KEY_ARROW_UP },
        { 0, -1, -1, KEY_ARROW_DOWN },
        { 3, 0, -1, -1 },
        { 0, 1, 'a', 'a' },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.wheelY);
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = c.wheelX;
        event.wheel.y = c.wheelY;
        handleMouseEvent(&event);
        _mouse_info();
        EXPECT_EQ(mouseGetEvent() & MOUSE_EVENT_WHEEL, MOUSE_EVENT_WHEEL);
        int x;
        int y;
        mouseGetWheel(&x, &y);
        EXPECT_EQ(x, c.wheelX);
        EXPECT_EQ(y, c.wheelY);
        int key = c.keyIn;
        convertMouseWheelToArrowKey(&key);
        EXPECT_EQ(key, c.keyOut);
    }

    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), 0);
}

// A click whose press and release both came between two polls: the state SDL holds at the
// next poll shows the button up, yet the click must reach the game as a press, then a release.
TEST_F(MouseTest, AClickShorterThanAPollIsNotLost)
{
    const struct {
        Uint8 button;
        int down;
        int up;
    } cases[] = {
        { SDL_BUTTON_LEFT, MOUSE_EVENT_LEFT_BUTTON_DOWN, MOUSE_EVENT_LEFT_BUTTON_UP },
        { SDL_BUTTON_RIGHT, MOUSE_EVENT_RIGHT_BUTTON_DOWN, MOUSE_EVENT_RIGHT_BUTTON_UP },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.button.button = c.button;
        event.type = SDL_MOUSEBUTTONDOWN;
        handleMouseEvent(&event);
        event.type = SDL_MOUSEBUTTONUP;
        handleMouseEvent(&event);
        _mouse_info();
        EXPECT_EQ(mouseGetEvent(), c.down);
        _mouse_info();
        EXPECT_EQ(mouseGetEvent(), c.up);
        _mouse_info();
        EXPECT_EQ(mouseGetEvent(), 0);
    }
}

// A click, tap or wheel turn made while the cursor was hidden acted on nothing the player saw:
// once the cursor shows it must not reach what lies under it, whether the device kept it or it
// is still queued in SDL. The flushes that drop keys drop them alike; a new cursor image, or the
// visible cursor shown again over a repaint, keeps them.
TEST_F(MouseTest, InputMadeWhileHiddenOrBeforeAFlushIsDropped)
{
    // One kept by the device, one still in SDL's queue.
    auto both = [](SDL_Event kept, SDL_Event queued) {
        handleMouseEvent(&kept);
        touch_handle_start(&kept);
        touch_handle_end(&kept);
        ASSERT_EQ(SDL_PushEvent(&queued), 1);
    };
    auto button = [](Uint32 type, Uint8 which) {
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = type;
        event.button.button = which;
        return event;
    };
    auto click = [&] {
        for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
            both(button(type, SDL_BUTTON_LEFT), button(type, SDL_BUTTON_RIGHT));
        }
    };
    // The queue is read in batches: the last batch must go as well.
    auto manyClicks = [&] {
        for (int times = 0; times < 20; times++) {
            click();
        }
    };
    auto tap = [&] {
        for (Uint32 type : { SDL_FINGERDOWN, SDL_FINGERUP }) {
            both(fingerEvent(type, 1, 10, 10, 1000), fingerEvent(type, 2, 20, 20, 1000));
        }
        touch_process_gesture();
    };
    auto wheel = [&] {
        SDL_Event turn;
        memset(&turn, 0, sizeof(turn));
        turn.type = SDL_MOUSEWHEEL;
        turn.wheel.y = 1;
        both(turn, turn);
    };
    auto whileHidden = [](const std::function<void()> &input) {
        mouseHideCursor();
        input();
        _mouse_info();
        mouseShowCursor();
    };
    auto thenKeysFlushed = [](const std::function<void()> &input) {
        bool installed = keyboardInit() == 0;
        input();
        keyboardReset();
        if (installed) {
            keyboardFree();
        }
    };
    static unsigned char image[4] = { 1, 1, 1, 1 };
    const int bothDown = MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_RIGHT_BUTTON_DOWN;

    const struct {
        const char *name;
        std::function<void()> steps;
        int event;  // at the next poll
    } rows[] = {
        { "a click, then a new cursor image",
            [&] {
                click();
                ASSERT_EQ(mouseSetFrame(image, 2, 2, 2, 0, 0, 0), 0);
            },
            bothDown },
        { "a click, then the visible cursor shown again",
            [&] {
                click();
                mouseShowCursor();
            },
            bothDown },
        { "a click while hidden", [&] { whileHidden(click); }, 0 },
        { "more clicks while hidden than one read of the queue takes",
            [&] { whileHidden(manyClicks); }, 0 },
        { "a tap while hidden", [&] { whileHidden(tap); }, 0 },
        { "a wheel turn while hidden", [&] { whileHidden(wheel); }, 0 },
        { "a click, then the keys flushed", [&] { thenKeysFlushed(click); }, 0 },
        { "more clicks than one read of the queue takes, then the keys flushed",
            [&] { thenKeysFlushed(manyClicks); }, 0 },
        { "a tap and a wheel turn, then the keys flushed",
            [&] {
                thenKeysFlushed([&] {
                    tap();
                    wheel();
                });
            },
            0 },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.steps();
        // The input core's event pump.
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            handleMouseEvent(&event);
            touch_handle_start(&event);
            touch_handle_end(&event);
        }
        touch_process_gesture();
        _mouse_info();
        EXPECT_EQ(mouseGetEvent(), row.event);
        _mouse_info();
        _mouse_info();
        EXPECT_EQ(mouseGetEvent(), 0);
    }
}

// The second click of a double click made while the cursor was hidden, and still held when it
// shows: no press, and no release, until the button has been let go; a button held since before
// the cursor hid goes on being held, but one let go and pressed again while hidden is no old hold:
// the old one ends, whether the device kept the new press or SDL still queues it.
TEST_F(MouseTest, AButtonPressedWhileHiddenCountsOnlyAfterItIsLetGo)
{
    mouseDeviceSetButtonsProc(buttonsDown);
    SDL_Event press;
    memset(&press, 0, sizeof(press));
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;

    enum Events {
        NONE,
        PRESS_KEPT,
        RELEASE_AND_PRESS_QUEUED
    };

    struct Step {
        const char *what;
        unsigned int down;  // SDL's state from here on
        Events events;
        int event;  // at the poll that follows
    };

    const unsigned int L = SDL_BUTTON_LMASK;
    const Step steps[] = {
        { "pressed while shown", L, PRESS_KEPT, MOUSE_EVENT_LEFT_BUTTON_DOWN },
        { "hidden", L, NONE, -1 },
        { "shown, held throughout", L, NONE, MOUSE_EVENT_LEFT_BUTTON_REPEAT },
        { "let go", 0, NONE, MOUSE_EVENT_LEFT_BUTTON_UP },
        { "hidden again", 0, NONE, -1 },
        { "pressed while hidden", L, PRESS_KEPT, -1 },
        { "shown, still held", L, NONE, 0 },
        { "still held", L, NONE, 0 },
        { "let go", 0, NONE, 0 },
        { "pressed again", L, PRESS_KEPT, MOUSE_EVENT_LEFT_BUTTON_DOWN },
        { "hidden while held", L, NONE, -1 },
        { "let go and pressed again while hidden", L, PRESS_KEPT, -1 },
        { "shown, held since the new press", L, NONE, MOUSE_EVENT_LEFT_BUTTON_UP },
        { "let go", 0, NONE, 0 },
        { "pressed again", L, PRESS_KEPT, MOUSE_EVENT_LEFT_BUTTON_DOWN },
        { "hidden while held", L, NONE, -1 },
        { "let go and pressed again while hidden, still queued", L, RELEASE_AND_PRESS_QUEUED, -1 },
        { "shown, held since the new press", L, NONE, MOUSE_EVENT_LEFT_BUTTON_UP },
        { "let go", 0, NONE, 0 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        gButtonsDown = step.down;
        if (step.events == PRESS_KEPT) {
            handleMouseEvent(&press);
        } else if (step.events == RELEASE_AND_PRESS_QUEUED) {
            ASSERT_EQ(SDL_PushEvent(&release), 1);
            ASSERT_EQ(SDL_PushEvent(&press), 1);
        }
        if (strncmp(step.what, "hidden", 6) == 0) {
            mouseHideCursor();
        } else if (strncmp(step.what, "shown", 5) == 0) {
            mouseShowCursor();
        }
        _mouse_info();
        if (step.event != -1) {
            EXPECT_EQ(mouseGetEvent(), step.event);
        }
    }
}

// The device layer starts on the event subsystem alone, where SDL has no relative mode, and
// then follows absolute positions of a window. Input start-up must not fail for it.
TEST_F(MouseTest, SensitivityScalesDeviceMotionFromAbsolutePositions)
{
    ASSERT_TRUE(directInputInit());
    if (mouseDeviceIsRelative()) {
        // SDL keeps a relative mode once a video subsystem has been up in this process, and
        // warps move nothing in it.
        directInputFree();
        GTEST_SKIP() << "relative mouse mode left on by an earlier test in this process";
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window *window = SDL_CreateWindow("mouse", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);

    SDL_WarpMouseInWindow(window, 100, 100);
    _mouse_info();
    _mouse_set_position(200, 200);

    mouseSetSensitivity(0.5);
    mouseSetSensitivity(2.0);  // ignored: only (0, 2) is taken
    mouseSetSensitivity(0.0);

    const struct {
        int warpX;
        int warpY;
        int hotX;
        int hotY;
    } steps[] = {
        { 101, 100, 200, 200 },                       // half a pixel moves nothing
        { 105, 97, 202, 199 }, { 98, 97, 199, 199 },  // -3.5 rounds toward zero
    };

    for (const auto &step : steps) {
        SCOPED_TRACE(step.warpX);
        SDL_WarpMouseInWindow(window, step.warpX, step.warpY);
        _mouse_info();
        int x;
        int y;
        hotSpot(&x, &y);
        EXPECT_EQ(x, step.hotX);
        EXPECT_EQ(y, step.hotY);
    }

    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    directInputFree();
    directInputFree();
}

TEST_F(MouseTest, TapsClickAndTwoFingerPansTurnTheWheel)
{
    _mouse_set_position(300, 300);

    // One finger: a left click, released at the next poll.
    SDL_Event event = fingerEvent(SDL_FINGERDOWN, 1, 10, 10, 1000);
    touch_handle_start(&event);
    event = fingerEvent(SDL_FINGERUP, 1, 10, 10, 1050);
    touch_handle_end(&event);
    touch_process_gesture();
    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), MOUSE_EVENT_LEFT_BUTTON_DOWN);
    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), MOUSE_EVENT_LEFT_BUTTON_UP);

    // Two fingers: a right click.
    for (SDL_FingerID id : { 1, 2 }) {
        event = fingerEvent(SDL_FINGERDOWN, id, 10 * (int)id, 10, 2000);
        touch_handle_start(&event);
    }
    for (SDL_FingerID id : { 1, 2 }) {
        event = fingerEvent(SDL_FINGERUP, id, 10 * (int)id, 10, 2040);
        touch_handle_end(&event);
    }
    touch_process_gesture();
    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), MOUSE_EVENT_RIGHT_BUTTON_DOWN);
    _mouse_info();

    // Two fingers 10 pixels left and 6 down: wheel x 5, y 3; the cursor stays.
    const int startX[2] = { 300, 340 };
    for (int finger = 0; finger < 2; finger++) {
        event = fingerEvent(SDL_FINGERDOWN, 11 + finger, startX[finger], 200, 3000);
        touch_handle_start(&event);
    }
    const int moves[][2] = { { 5, 0 }, { -5, 6 } };
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step);
        for (int finger = 0; finger < 2; finger++) {
            event = fingerEvent(SDL_FINGERMOTION, 11 + finger, startX[finger] + moves[step][0],
                200 + moves[step][1], 3010 + step);
            touch_handle_move(&event);
        }
        touch_process_gesture();
        _mouse_info();
    }
    int x;
    int y;
    mouseGetWheel(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(mouseGetEvent() & MOUSE_EVENT_WHEEL, MOUSE_EVENT_WHEEL);
    hotSpot(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
}

TEST_F(MouseTest, OneFingerPanMovesAndLongPressDrags)
{
    _mouse_set_position(300, 300);

    SDL_Event event = fingerEvent(SDL_FINGERDOWN, 1, 100, 100, 1000);
    touch_handle_start(&event);
    const int path[][2] = { { 110, 100 }, { 120, 95 } };
    for (const auto &point : path) {
        event = fingerEvent(SDL_FINGERMOTION, 1, point[0], point[1], 1100);
        touch_handle_move(&event);
        touch_process_gesture();
        _mouse_info();
    }
    int x;
    int y;
    hotSpot(&x, &y);
    EXPECT_EQ(x, 310);  // the pan began at 110: only the second step moves
    EXPECT_EQ(y, 295);
    EXPECT_EQ(mouseGetEvent(), 0);
    event = fingerEvent(SDL_FINGERUP, 1, 120, 95, 1200);
    touch_handle_end(&event);
    touch_process_gesture();
    _mouse_info();

    touchSetTimeProc(fakeClock);
    event = fingerEvent(SDL_FINGERDOWN, 2, 50, 50, 2000);
    touch_handle_start(&event);
    gNow = 2500;
    touch_process_gesture();
    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), MOUSE_EVENT_LEFT_BUTTON_DOWN);
    event = fingerEvent(SDL_FINGERMOTION, 2, 52, 51, 2510);
    touch_handle_move(&event);
    touch_process_gesture();
    _mouse_info();
    EXPECT_EQ(mouseGetEvent(), MOUSE_EVENT_LEFT_BUTTON_REPEAT);
    hotSpot(&x, &y);
    EXPECT_EQ(x, 312);
    EXPECT_EQ(y, 296);
    touchSetTimeProc(nullptr);
}

}  // namespace
