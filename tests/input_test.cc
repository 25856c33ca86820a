#include "input.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "compat.h"
#include "fatal.h"
#include "keyboard.h"
#include "mouse.h"
#include "wait_cost.h"
#include "window_manager_fixture.h"

namespace {

std::vector<std::string> gTickerLog;

class InputTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        gTickerLog.clear();
    }

    static void pushKey(SDL_Scancode scancode, bool pressed)
    {
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static void tapKey(SDL_Scancode scancode)
    {
        pushKey(scancode, true);
        pushKey(scancode, false);
    }

    static void pushWindowEvent(Uint8 what)
    {
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Every code the next polls give, until one gives -1.
    static std::vector<int> pollCodes()
    {
        std::vector<int> codes;
        int code;
        while ((code = inputGetInput()) != -1 && codes.size() < 100) {
            codes.push_back(code);
        }
        return codes;
    }
};

TEST_F(InputTest, KeysComeOutOfThePollOneAtATime)
{
    EXPECT_EQ(inputGetInput(), -1);

    tapKey(SDL_SCANCODE_A);
    tapKey(SDL_SCANCODE_ESCAPE);
    tapKey(SDL_SCANCODE_F1);
    tapKey(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pollCodes(), (std::vector<int> { 'a', KEY_ESCAPE, KEY_F1, KEY_RETURN }));

    // A key the translation ignores never arrives.
    tapKey((SDL_Scancode)101);
    EXPECT_EQ(pollCodes(), std::vector<int> {});

    // With the keyboard off, keys are not even remembered.
    keyboardDisable();
    tapKey(SDL_SCANCODE_B);
    EXPECT_EQ(pollCodes(), std::vector<int> {});
    keyboardEnable();
}

unsigned int gKeyNow;

unsigned int keyClock()
{
    return gKeyNow;
}

// The screen's blit while an exposure's repaint runs: it takes 100 ms, and when asked the key
// is let go as it starts.
ScreenBlitFunc *gRealBlit;
bool gReleaseInRepaint;
bool gRepaintDone;

void slowRepaintBlit(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY)
{
    if (!gRepaintDone) {
        gRepaintDone = true;
        if (gReleaseInRepaint) {
            SDL_Event event;
            memset(&event, 0, sizeof(event));
            event.type = SDL_KEYUP;
            event.key.state = SDL_RELEASED;
            event.key.keysym.scancode = SDL_SCANCODE_DOWN;
            SDL_PushEvent(&event);
        }
        gKeyNow += 100;
    }
    gRealBlit(buffer, pitch, bufferHeight, srcX, srcY, width, height, destX, destY);
}

// A key let go before the repeat delay gives one code, however late the next poll comes and
// whether that poll finds the release waiting or learns of it while it handles other events.
TEST_F(InputTest, AKeyLetGoBeforeTheRepeatDelayNeverRepeats)
{
    keyboardSetTimeProc(keyClock);
    gRealBlit = _scr_blit;
    _scr_blit = slowRepaintBlit;
    windowCreate(10, 10, 20, 20, 5, 0);

    const struct {
        const char *name;
        unsigned int nextPoll;  // ms after the press was read
        bool releaseInRepaint;
    } rows[] = {
        { "held 80 ms, the next poll 600 ms late", 600, false },
        { "let go at 450 ms as the late poll's repaint begins", 450, true },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        gKeyNow = 1000;
        gReleaseInRepaint = row.releaseInRepaint;
        gRepaintDone = false;
        pushKey(SDL_SCANCODE_DOWN, true);
        EXPECT_EQ(inputGetInput(), KEY_ARROW_DOWN);

        if (!row.releaseInRepaint) {
            pushKey(SDL_SCANCODE_DOWN, false);
        }
        gKeyNow += row.nextPoll;
        pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
        std::vector<int> codes;
        for (int poll = 0; poll < 10; poll++) {
            int code = inputGetInput();
            if (code != -1) {
                codes.push_back(code);
            }
            gKeyNow += 100;
        }
        EXPECT_TRUE(gRepaintDone);
        EXPECT_EQ(codes, std::vector<int> {});
        EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_DOWN], 0);
    }

    _scr_blit = gRealBlit;
    keyboardSetTimeProc(nullptr);
}

TEST_F(InputTest, MouseButtonsGiveMinusTwoWithTheCursorPosition)
{
    mouseShowCursor();
    _mouse_set_position(40, 30);

    // Pressed now; the next read of the (idle) device releases it.
    _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
    ASSERT_EQ(mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_DOWN, MOUSE_EVENT_LEFT_BUTTON_DOWN);
    _input_mx = -1;
    _input_my = -1;
    EXPECT_EQ(inputGetInput(), -2);
    EXPECT_EQ(_input_mx, 40);
    EXPECT_EQ(_input_my, 30);
    EXPECT_EQ(inputGetInput(), -1);

    // A queued code comes first, with the position it was queued at.
    _mouse_simulate_input(0, 0, MOUSE_BUTTON_RIGHT);
    enqueueInputEvent(500);
    _mouse_set_position(10, 12);
    EXPECT_EQ(inputGetInput(), 500);
    EXPECT_EQ(_input_mx, 40);
    EXPECT_EQ(_input_my, 30);
    mouseHideCursor();
}

TEST_F(InputTest, QueueKeepsFortyCodesInOrder)
{
    for (int index = 0; index < 41; index++) {
        enqueueInputEvent(1000 + index);
    }
    std::vector<int> expected;
    for (int index = 0; index < 40; index++) {
        expected.push_back(1000 + index);
    }
    EXPECT_EQ(pollCodes(), expected);

    // Wrapping around the ring after a partial drain.
    for (int round = 0; round < 3; round++) {
        for (int index = 0; index < 30; index++) {
            enqueueInputEvent(round * 100 + index);
        }
        for (int index = 0; index < 30; index++) {
            ASSERT_EQ(inputGetInput(), round * 100 + index);
        }
    }

    enqueueInputEvent(-1);
    enqueueInputEvent(7);
    inputEventQueueReset();
    EXPECT_EQ(inputGetInput(), -1);
}

void tickerA()
{
    gTickerLog.push_back("A");
}

void tickerB()
{
    gTickerLog.push_back("B");
}

void tickerC()
{
    gTickerLog.push_back("C");
}

void tickerRemovesBAndItself()
{
    gTickerLog.push_back("R");
    tickersRemove(tickerB);
    tickersRemove(tickerRemovesBAndItself);
    tickersAdd(tickerC);  // first runs at the next poll
}

int gNestedRuns;

// Runs the list again from inside, as a ticker that polls input does.
void tickerNested()
{
    gTickerLog.push_back("N");
    if (gNestedRuns++ == 0) {
        tickersExecute();
    }
}

TEST_F(InputTest, TickersRunNewestFirstAndLeaveAtTheNextRun)
{
    tickersAdd(tickerA);
    tickersAdd(tickerB);
    tickersAdd(tickerRemovesBAndItself);
    inputGetInput();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "R", "A" }));

    gTickerLog.clear();
    inputGetInput();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "C", "A" }));

    // A second add of a live ticker runs it twice; a remove takes one of them.
    tickersAdd(tickerA);
    gTickerLog.clear();
    tickersExecute();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "A", "C", "A" }));
    tickersRemove(tickerA);
    gTickerLog.clear();
    tickersExecute();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "C", "A" }));

    // Removed then added before the next run: the same node lives on, in its place.
    tickersRemove(tickerC);
    tickersAdd(tickerC);
    gTickerLog.clear();
    tickersExecute();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "C", "A" }));

    // Switched off, or while pausing, nothing runs.
    tickersDisable();
    gTickerLog.clear();
    inputGetInput();
    EXPECT_TRUE(gTickerLog.empty());
    tickersEnable();

    unsigned int before = getTicks();
    inputGetInput();
    EXPECT_GE(_get_bk_time(), before);
    EXPECT_LE(_get_bk_time(), getTicks());
}

TEST_F(InputTest, ANestedRunKeepsTheNodesTheOuterRunHolds)
{
    tickersAdd(tickerB);
    tickersAdd(tickerNested);
    tickersRemove(tickerB);
    gNestedRuns = 0;

    // The nested run must not free B while the outer run is about to step onto it.
    tickersExecute();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "N", "N" }));

    gTickerLog.clear();
    tickersExecute();
    EXPECT_EQ(gTickerLog, (std::vector<std::string> { "N" }));
}

TEST_F(InputTest, PauseKeyShowsThePauseWindowUntilEscape)
{
    tickersAdd(tickerA);
    windowRefreshAll(&_scr_size);
    gTestScreen.clearWrites();

    // Keys typed while paused are swallowed; tickers stand still.
    tapKey(SDL_SCANCODE_A);
    tapKey(SDL_SCANCODE_B);
    tapKey(SDL_SCANCODE_ESCAPE);
    tapKey(SDL_SCANCODE_C);
    enqueueInputEvent(281);

    EXPECT_TRUE(gTickerLog.empty());
    EXPECT_GT(gTestScreen.blits, 0);
    EXPECT_EQ(windowGetWindow(1), nullptr);
    // The whole screen is back to the backdrop.
    for (unsigned char pixel : gTestScreen.pixels) {
        ASSERT_EQ(pixel, 0);
    }
    EXPECT_EQ(pollCodes(), std::vector<int> { 'c' });
    EXPECT_FALSE(gTickerLog.empty());

    // With the key switched off the code is an ordinary one.
    pauseHandlerConfigure(-1, nullptr);
    enqueueInputEvent(281);
    EXPECT_EQ(inputGetInput(), 281);
}

int gPauseWindowId;

int recordingPauseHandler()
{
    gPauseWindowId = pauseHandlerDefaultImpl();
    return gPauseWindowId;
}

TEST_F(InputTest, DefaultPauseWindowIsCentredAndOnTop)
{
    int lineHeight = fontGetLineHeight();
    int width = fontGetStringWidth("Paused") + 32;
    int height = 3 * lineHeight + 16;
    int windowId = pauseHandlerDefaultImpl();
    ASSERT_NE(windowId, -1);
    Window *window = windowGetWindow(windowId);
    EXPECT_EQ(window->flags, WINDOW_TOP_LAYER | WINDOW_MODAL);
    EXPECT_EQ(window->rect.left, (gTestScreenWidth - width) / 2);
    EXPECT_EQ(window->rect.top, (gTestScreenHeight - height) / 2);
    EXPECT_EQ(window->width, width);
    EXPECT_EQ(window->height, height);

    // It reached the screen, with "Paused" in red inside the frame.
    int red = 0;
    for (int y = window->rect.top + 8; y < window->rect.top + 8 + lineHeight; y++) {
        for (int x = window->rect.left + 16; x < window->rect.right - 16; x++) {
            red += gTestScreen.at(x, y) == TEST_RED;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_EQ(gTestScreen.at(window->rect.left, window->rect.top), TEST_BLACK);
    windowDestroy(windowId);

    // A configured handler is used, and the window goes away afterwards.
    pauseHandlerConfigure(300, recordingPauseHandler);
    tapKey(SDL_SCANCODE_ESCAPE);
    enqueueInputEvent(300);
    EXPECT_GT(gPauseWindowId, 0);
    EXPECT_EQ(windowGetWindow(gPauseWindowId), nullptr);
}

// Decodes a BMP with ImageMagick into RGB triples, top row first.
std::vector<unsigned char> decodeWithImageMagick(const std::string &folder, const std::string &name)
{
    std::string command = "convert " + name + " -depth 8 rgb:decoded.rgb 2>/dev/null";
    if (runInFolder(folder, command) != 0) {
        return {};
    }
    return readFileBytes(folder + "/decoded.rgb");
}

TEST_F(InputTest, ScreenshotKeyWritesTheComposedScreen)
{
    if (runInFolder(mDir.path(), "command -v convert >/dev/null") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }

    unsigned char palette[COLOR_PALETTE_SIZE];
    for (int index = 0; index < 256; index++) {
        palette[index * 3] = (unsigned char)(index % 64);
        palette[index * 3 + 1] = (unsigned char)((index * 5) % 64);
        palette[index * 3 + 2] = (unsigned char)((index * 11) % 64);
    }
    _setSystemPalette(palette);

    int a = windowCreate(10, 10, 70, 50, 5, 0);
    int b = windowCreate(50, 40, 90, 60, 5, 0);
    paintPattern(a);
    paintPattern(b);
    windowRefreshAll(&_scr_size);
    static unsigned char cursor[9] = { 250, 250, 250, 250, 0, 250, 250, 250, 250 };
    ASSERT_EQ(mouseSetFrame(cursor, 3, 3, 3, 0, 0, 0), 0);
    _mouse_set_position(60, 45);
    mouseShowCursor();
    std::vector<unsigned char> screen = gTestScreen.pixels;

    screenshotHandlerConfigure(KEY_F12, nullptr);
    tapKey(SDL_SCANCODE_F12);
    EXPECT_EQ(pollCodes(), std::vector<int> {});
    ASSERT_TRUE(fileExists(mDir.file("scr00000.bmp")));
    // The display itself was not touched.
    EXPECT_EQ(gTestScreen.pixels, screen);

    std::vector<unsigned char> file = readFileBytes(mDir.file("scr00000.bmp"));
    ASSERT_EQ(file.size(), 1078u + 160u * 120u);
    std::vector<unsigned char> rgb = decodeWithImageMagick(mDir.path(), "scr00000.bmp");
    ASSERT_EQ(rgb.size(), screen.size() * 3);
    unsigned char *systemPalette = _getSystemPalette();
    for (size_t index = 0; index < screen.size(); index++) {
        const unsigned char *entry = systemPalette + screen[index] * 3;
        unsigned char expected[3] = { (unsigned char)(entry[0] * 4), (unsigned char)(entry[1] * 4),
            (unsigned char)(entry[2] * 4) };
        ASSERT_EQ(memcmp(&rgb[index * 3], expected, 3), 0)
            << "pixel " << index % 160 << "," << index / 160 << " index " << (int)screen[index];
    }

    // Names in use are skipped.
    mDir.write("scr00001.bmp", std::string("taken"));
    takeScreenshot();
    EXPECT_TRUE(fileExists(mDir.file("scr00002.bmp")));
    mouseHideCursor();
}

TEST_F(InputTest, ScreenshotRowsArePaddedToFourBytes)
{
    if (runInFolder(mDir.path(), "command -v convert >/dev/null") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }

    const int WIDTH = 1366;
    const int HEIGHT = 3;
    std::vector<unsigned char> pixels(WIDTH * HEIGHT);
    for (size_t index = 0; index < pixels.size(); index++) {
        pixels[index] = (unsigned char)(index * 7);
    }
    unsigned char palette[COLOR_PALETTE_SIZE];
    for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
        palette[index] = (unsigned char)((index * 13) % 64);
    }

    ASSERT_EQ(screenshotHandlerDefaultImpl(WIDTH, HEIGHT, pixels.data(), palette), 0);
    std::vector<unsigned char> file = readFileBytes(mDir.file("scr00000.bmp"));
    ASSERT_EQ(file.size(), 1078u + 1368u * HEIGHT);
    // The padding bytes are zero.
    EXPECT_EQ(file[1078 + 1366], 0);
    EXPECT_EQ(file[1078 + 1367], 0);

    std::vector<unsigned char> rgb = decodeWithImageMagick(mDir.path(), "scr00000.bmp");
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t index = 0; index < pixels.size(); index++) {
        const unsigned char *entry = palette + pixels[index] * 3;
        ASSERT_EQ(rgb[index * 3], entry[0] * 4) << index;
        ASSERT_EQ(rgb[index * 3 + 1], entry[1] * 4) << index;
        ASSERT_EQ(rgb[index * 3 + 2], entry[2] * 4) << index;
    }

    // Bad arguments and an unwritable folder fail.
    EXPECT_EQ(screenshotHandlerDefaultImpl(0, 3, pixels.data(), palette), -1);
    EXPECT_EQ(screenshotHandlerDefaultImpl(3, 3, nullptr, palette), -1);
    ASSERT_EQ(runInFolder(mDir.path(), "mkdir ro && chmod 500 ro"), 0);
    {
        ScopedChdir inReadOnly(mDir.file("ro"));
        if (geteuid() != 0) {
            EXPECT_EQ(screenshotHandlerDefaultImpl(3, 3, pixels.data(), palette), -1);
        }
    }
}

int gIdleCalls;
std::vector<bool> gFocusCalls;

void focusRecorder(bool focus)
{
    gFocusCalls.push_back(focus);
}

// Gives the focus back on the third idle pass.
void idleThenRegainFocus()
{
    if (++gIdleCalls == 3) {
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&event);
    }
}

TEST_F(InputTest, LosingFocusBlocksThePollUntilFocusReturns)
{
    windowCreate(10, 10, 20, 20, 5, 0);
    tickersAdd(tickerA);
    gIdleCalls = 0;
    gFocusCalls.clear();
    inputSetIdleFunc(idleThenRegainFocus);
    inputSetFocusFunc(focusRecorder);
    EXPECT_EQ(inputGetIdleFunc(), idleThenRegainFocus);
    EXPECT_EQ(inputGetFocusFunc(), focusRecorder);
    gTestScreen.clearWrites();

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    tapKey(SDL_SCANCODE_A);
    EXPECT_EQ(inputGetInput(), 'a');

    EXPECT_TRUE(gProgramIsActive);
    EXPECT_GE(gIdleCalls, 3);
    EXPECT_EQ(gFocusCalls, (std::vector<bool> { false, true }));
    // Tickers waited for the focus; the screen was repainted on its return.
    EXPECT_EQ(gTickerLog, std::vector<std::string> { "A" });
    for (int writes : gTestScreen.writes) {
        ASSERT_EQ(writes, 1);
    }

    // An exposed window is repainted as well.
    gTestScreen.clearWrites();
    pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    inputGetInput();
    EXPECT_EQ(gTestScreen.writes[0], 1);

    inputSetIdleFunc(nullptr);
    EXPECT_NE(inputGetIdleFunc(), nullptr);
    inputSetFocusFunc(nullptr);
}

TEST(InputClockTest, DifferencesSaturateWhenTheClockRunsBackwards)
{
    EXPECT_EQ(getTicksBetween(10, 4), 6u);
    EXPECT_EQ(getTicksBetween(4, 10), 2147483647u);
    EXPECT_EQ(getTicksSince(getTicks() + 100000), 2147483647u);
    EXPECT_LT(getTicksSince(getTicks()), 1000u);
    EXPECT_GE(inputBlockForTocks(2), 2u);
}

// A screen blocks here every frame: on the real clock the wait sleeps, or it holds a core for
// as long as the player looks at the screen.
TEST(InputClockTest, BlockingWaitsSleepOnTheRealClock)
{
    constexpr unsigned int kWaitMs = 300;

    const struct {
        const char *name;
        unsigned int (*wait)();
    } rows[] = {
        { "inputBlockForTocks", [] { return inputBlockForTocks(kWaitMs); } },
        { "inputBlockSince", [] { return inputBlockSince(getTicks(), kWaitMs); } },
    };

    ASSERT_FALSE(compatTimeIsReplaced());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned int elapsed = 0;
        WaitCost cost = waitCost([&] { elapsed = row.wait(); });
        EXPECT_GE(elapsed, kWaitMs);
        // The frame clock counts whole milliseconds.
        EXPECT_GE(cost.wallMs, kWaitMs - 1.0);
        EXPECT_LT(cost.cpuMs, kWaitMs / 3.0) << "over " << cost.wallMs << " ms";
    }
}

// Registered before the window manager's, so it runs after it.
void reportWindowManagerState()
{
    fprintf(stderr, "%s\n", windowGetWindow(0) == nullptr ? "window manager closed" : "still open");
}

TEST(InputQuitTest, ClosingTheWindowEndsTheProcessAndRunsTheExitHandlers)
{
    EXPECT_EXIT(
        {
            TempDir folder;
            ScopedChdir chdir(folder.path());
            folder.write("font0.fon", fonFileBytes(fonSampleFont(6)));
            atexit(reportWindowManagerState);
            if (windowManagerInit(testVideoInit, testVideoExit, 0) != 0) {
                fprintf(stderr, "no window manager\n");
                _exit(3);
            }
            SDL_Event event;
            memset(&event, 0, sizeof(event));
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            inputGetInput();
            fprintf(stderr, "the poll returned\n");
            _exit(4);
        },
        testing::ExitedWithCode(0),
        "ashvale: the window was closed \\(status 0\\)\nwindow manager closed");
}

}  // namespace
