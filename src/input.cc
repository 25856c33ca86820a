/*
 * Gathers SDL events, mouse, keyboard and recorded input into one stream of integer codes, and
 * runs the background tickers between reads. inputGetInput pumps SDL, waits out a lost focus, runs
 * tickers and devices through _process_bk, then hands out the oldest code of a ring buffer. The
 * pause and screenshot keys are caught on the way into that buffer and never enter it. Pausing
 * calls inputGetInput again from inside enqueueInputEvent, so the pause flag guards both tickers
 * and a second pause. The clock helpers, timed waits, screen capture and BMP writer live here too,
 * and inputInit puts the shared state at its defaults.
 */
#include "input.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "audio_engine.h"
#include "color.h"
#include "compat.h"
#include "debug.h"
#include "direct_input.h"
#include "fatal.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "keyboard.h"
#include "memory.h"
#include "mouse.h"
#include "touch.h"
#include "vcr.h"
#include "video.h"
#include "window_manager.h"

static constexpr int DEFAULT_PAUSE_KEY_CODE = 281;
static constexpr int DEFAULT_SCREENSHOT_KEY_CODE = 302;
static constexpr unsigned int IDLE_SLEEP_MS = 125;
// Largest signed 32-bit value: longer than any ordinary wait, and still positive when a caller
// keeps the result in an int.
static constexpr unsigned int TICKS_FAR_AWAY = 2147483647u;
static constexpr int TICKER_REMOVED = 0x1;
// Bounds the search to the names 00000 to 99999, which fit the five digits of the file name.
static constexpr int SCREENSHOT_MAX_FILES = 100000;
static constexpr int INPUT_EVENT_PASSES = 4;    // a steady stream of motion must not hold the poll
static constexpr int BMP_PIXELS_OFFSET = 1078;  // both headers and 256 colours
static constexpr int BMP_INFO_HEADER_SIZE = 40;

struct InputEvent {
    // The mouse position is taken when the code is queued, so a click read late still reports
    // where it happened.
    int code;
    int mouseX;
    int mouseY;
};

struct TickerListNode {
    // Removal only sets TICKER_REMOVED here; the node stays linked until an outermost
    // tickersExecute unlinks and frees it.
    int flags;
    TickerProc *proc;
    TickerListNode *next;
};

static void idleImpl();

static InputEvent gInputEventQueue[INPUT_EVENT_QUEUE_SIZE];
static int gInputEventQueueReadIndex = -1;  // -1 while the queue is empty
static int gInputEventQueueWriteIndex = 0;
static TickerListNode *gTickerListHead;
// Start time of the last ticker run that was not skipped; it stands still while the game is paused
// or tickers are disabled.
static unsigned int gTickerLastTimestamp;
static int gTickersExecuting;  // nesting depth; only the outermost run frees nodes
static bool gRunLoopDisabled;
static bool gPaused;
static int gPauseKeyCode = DEFAULT_PAUSE_KEY_CODE;
static PauseHandler *gPauseHandler = pauseHandlerDefaultImpl;
static int gScreenshotKeyCode = DEFAULT_SCREENSHOT_KEY_CODE;
static ScreenshotHandler *gScreenshotHandler = screenshotHandlerDefaultImpl;
static FocusFunc *_focus_func;
static IdleFunc *_idle_func = idleImpl;
// Non-null only while takeScreenshot is at work; screenshotBlitter draws into it and has no other
// way to receive it.
static unsigned char *gScreenshotBuffer;

bool gProgramIsActive = true;
// Mouse position belonging to the last queued code or button event that inputGetInput returned; -1
// until there has been one.
int _input_mx = -1;
int _input_my = -1;

static void idleImpl()
{
    compatWait(IDLE_SLEEP_MS);
}

// The end of a wait of ms from start under a replaced clock: the test clock moves on by what is
// left; a test's own clock stands where it is, and the wait counts as done.
static unsigned int inputJumpTo(unsigned int start, unsigned int ms)
{
    // With start 1000, ms 50 and the clock at 1020, 30 ms are left to wait. A test clock that
    // advances then gives 50; one that stands still gives 20, which is raised to 50 below.
    unsigned int elapsed = getTicksSince(start);
    if (elapsed < ms) {
        compatWait(ms - elapsed);
    }
    elapsed = getTicksSince(start);
    return elapsed < ms ? ms : elapsed;
}

// Frees every node whatever its flags, so it must not be called from within a ticker:
// tickersExecute would go on to use the freed nodes.
static void tickersFreeAll()
{
    TickerListNode *node = gTickerListHead;
    while (node != nullptr) {
        TickerListNode *next = node->next;
        internal_free(node);
        node = next;
    }
    gTickerListHead = nullptr;
}

int inputInit(int flags)
{
    (void)flags;

    if (!directInputInit()) {
        return -1;
    }

    if (keyboardInit() == -1) {
        return -1;
    }

    if (mouseInit() == -1) {
        return -1;
    }

    keyboardBuildNormalizedQwertyKeys();
    _VEK95_clear_time_stamps();

    // From here on the state is put back to its defaults, so handlers, key codes, tickers and
    // queued codes from an earlier run do not survive a second init.
    inputEventQueueReset();
    _input_mx = -1;
    _input_my = -1;

    gPauseHandler = pauseHandlerDefaultImpl;
    gScreenshotHandler = screenshotHandlerDefaultImpl;
    _idle_func = idleImpl;
    _focus_func = nullptr;
    gRunLoopDisabled = false;
    gPaused = false;
    gPauseKeyCode = DEFAULT_PAUSE_KEY_CODE;
    gScreenshotKeyCode = DEFAULT_SCREENSHOT_KEY_CODE;
    tickersFreeAll();
    gTickersExecuting = 0;

    // The test harness drives the whole program with a recording named in the environment.
    const char *recording = getenv("ASHVALE_INPUT_RECORDING");
    // A recording that can't be played is only logged; init still succeeds and live input is used.
    if (recording != nullptr && !vcrPlay(recording, 0, nullptr)) {
        debugPrint("\ninputInit: cannot play the recording %s", recording);
    }

    return 0;
}

void inputExit()
{
    mouseFree();
    keyboardFree();
    directInputFree();
    tickersFreeAll();
}

// Returns a code, -2 for a mouse button event with nothing queued, or what the menu bar check
// makes of -1 when there is no input. Each call also gives the tickers a turn, so a loop that
// polls it keeps the background work going.
int inputGetInput()
{
    _VEK95_process_message();

    // Blocks here until the window has focus again, so callers see no input and no tickers run
    // from this loop meanwhile.
    if (!gProgramIsActive) {
        _VEK95_lost_focus();
    }

    _process_bk();

    if (gInputEventQueueReadIndex != -1) {
        InputEvent *event = &(gInputEventQueue[gInputEventQueueReadIndex]);
        int code = event->code;
        _input_mx = event->mouseX;
        _input_my = event->mouseY;

        gInputEventQueueReadIndex++;
        if (gInputEventQueueReadIndex == INPUT_EVENT_QUEUE_SIZE) {
            gInputEventQueueReadIndex = 0;
        }

        // Reading has caught up with writing, so the queue is empty. It must be reset to -1,
        // because equal indexes otherwise mean a full queue.
        if (gInputEventQueueReadIndex == gInputEventQueueWriteIndex) {
            inputEventQueueReset();
        }

        return _VEK_check_menu_bars(code);
    }

    // Reached only with an empty queue, so codes already waiting, button codes included, take
    // precedence over the bare mouse event.
    if ((mouseGetEvent() & (MOUSE_EVENT_ANY_BUTTON_DOWN | MOUSE_EVENT_ANY_BUTTON_UP)) != 0) {
        mouseGetPosition(&_input_mx, &_input_my);
        return -2;
    }

    return _VEK_check_menu_bars(-1);
}

// The recorder or the mouse, then a button's code or else the next key.
static int inputReadDevices()
{
    // When vcrUpdate returns 3 the mouse is not polled, but buttons and keys are still read below.
    if (vcrUpdate() != 3) {
        _mouse_info();
    }

    int code = _win_check_all_buttons();
    // The key is fetched only when no button produced a code; otherwise it is left for a later
    // call.
    if (code == -1) {
        code = _kb_getch();
    }

    return code;
}

// One round of background work: tickers first, then at most one device code into the queue. It may
// not return for a while, since a pause key read here runs the whole pause loop.
void _process_bk()
{
    if (!gPaused && !gRunLoopDisabled) {
        tickersExecute();
    }

    int code = inputReadDevices();
    if (code != -1) {
        enqueueInputEvent(code);
    }
}

// Shows the pause window and consumes input until Escape or its button.
static void inputPause()
{
    // Set before the handler runs, so that neither tickers nor a second pause can start while the
    // window is up.
    gPaused = true;

    int windowId = gPauseHandler();

    // The window must reach the display, and the wait must not spin.
    for (;;) {
        sharedFpsLimiter.mark();
        // This drains the ordinary queue, so codes queued before the pause are consumed too, and
        // an Escape among them ends it.
        int code = inputGetInput();
        if (code == KEY_ESCAPE) {
            break;
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    gPaused = false;
    windowDestroy(windowId);
}

void enqueueInputEvent(int code)
{
    if (code == -1) {
        return;
    }

    // The special keys are tested before the check for a full queue, so they work even when no
    // slot is left. While paused, the pause key is swallowed without effect.
    if (code == gPauseKeyCode) {
        if (!gPaused) {
            inputPause();
        }
        return;
    }

    if (code == gScreenshotKeyCode) {
        takeScreenshot();
        return;
    }

    // Equal indexes mean every slot is taken, and the new code is dropped. An empty queue never
    // matches, as its read index is -1.
    if (gInputEventQueueWriteIndex == gInputEventQueueReadIndex) {
        return;
    }

    InputEvent *event = &(gInputEventQueue[gInputEventQueueWriteIndex]);
    event->code = code;
    mouseGetPosition(&(event->mouseX), &(event->mouseY));

    gInputEventQueueWriteIndex++;
    if (gInputEventQueueWriteIndex == INPUT_EVENT_QUEUE_SIZE) {
        gInputEventQueueWriteIndex = 0;
    }

    // The first code after a reset went into slot 0, so reading starts there. With all slots
    // filled the write index wraps to 0 and meets it, which is the full state.
    if (gInputEventQueueReadIndex == -1) {
        gInputEventQueueReadIndex = 0;
    }
}

void inputEventQueueReset()
{
    gInputEventQueueReadIndex = -1;
    gInputEventQueueWriteIndex = 0;
}

// Waits while tickers and devices keep running; codes read meanwhile stay queued for a later
// inputGetInput. Returns the time that really passed, which exceeds ms if a ticker or a pause took
// long.
unsigned int inputPauseForTocks(unsigned int ms)
{
    unsigned int start = getTicks();
    unsigned int elapsed;
    while ((elapsed = getTicksSince(start)) < ms) {
        if (!gPaused && !gRunLoopDisabled) {
            tickersExecute();
        }

        int code = inputReadDevices();
        if (code != -1) {
            enqueueInputEvent(code);
        }

        // A test's clock would make the wait spin (or, standing still, never end): the time
        // passes in one step after a single pass of the work.
        if (compatTimeIsReplaced()) {
            return inputJumpTo(start, ms);
        }
    }
    return elapsed;
}

// Waits without running tickers or reading devices, unlike inputPauseForTocks.
unsigned int inputBlockForTocks(unsigned int ms)
{
    unsigned int start = getTicks();
    if (compatTimeIsReplaced()) {
        return inputJumpTo(start, ms);
    }
    return inputBlockSince(start, ms);
}

// Counts from a start the caller took earlier, so work done since then is part of the wait: with
// start 100, ms 33 and the clock at 112, it sleeps 21 ms. If the time is already up it returns at
// once.
unsigned int inputBlockSince(unsigned int start, unsigned int ms)
{
    // A screen waits here every frame: a sleep on the real clock, or it holds a core while the
    // player reads it. The clock counts whole ms and a sleep ends no earlier than asked. A test's
    // clock moves at its reads.
    unsigned int elapsed;
    while ((elapsed = getTicksSince(start)) < ms) {
        if (!compatTimeIsReplaced()) {
            compatWait(ms - elapsed);
        }
    }
    return elapsed;
}

void tickersAdd(TickerProc *proc)
{
    if (proc == nullptr) {
        return;
    }

    // A ticker removed and added again before its node was freed gets that node back. Only removed
    // nodes match, so adding an active ticker twice makes it run twice per pass.
    for (TickerListNode *node = gTickerListHead; node != nullptr; node = node->next) {
        if (node->proc == proc && (node->flags & TICKER_REMOVED) != 0) {
            node->flags &= ~TICKER_REMOVED;
            return;
        }
    }

    TickerListNode *node = (TickerListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        debugPrint("\ntickersAdd: out of memory");
        return;
    }

    node->flags = 0;
    node->proc = proc;
    // New nodes go in front, so a ticker added by another ticker is first called by the next run,
    // not the current one.
    node->next = gTickerListHead;
    gTickerListHead = node;
}

void tickersRemove(TickerProc *proc)
{
    for (TickerListNode *node = gTickerListHead; node != nullptr; node = node->next) {
        if (node->proc == proc) {
            // Only marked, because the ticker may be removing itself or a node that a running
            // tickersExecute is about to visit.
            node->flags |= TICKER_REMOVED;
            return;
        }
    }
}

void tickersExecute()
{
    if (gPaused || gRunLoopDisabled) {
        return;
    }

    gTickerLastTimestamp = getTicks();

    // A ticker may poll input and so run the list again; nodes that an outer run holds
    // must stay alive until it has passed them.
    gTickersExecuting++;
    bool outermost = gTickersExecuting == 1;

    TickerListNode *previous = nullptr;
    TickerListNode *node = gTickerListHead;
    while (node != nullptr) {
        // Taken before the ticker is called. It stays valid even if the ticker runs the list
        // again, since nested runs free nothing.
        TickerListNode *next = node->next;
        if ((node->flags & TICKER_REMOVED) != 0) {
            if (outermost) {
                if (previous != nullptr) {
                    // The removed node drops out and previous stays where it is, so several
                    // removed nodes in a row unlink correctly.
                    previous->next = next;
                } else {
                    // Tickers added meanwhile lie in front of it.
                    TickerListNode **link = &gTickerListHead;
                    while (*link != node) {
                        link = &((*link)->next);
                    }
                    *link = next;
                }
                internal_free(node);
            } else {
                previous = node;
            }
        } else {
            // The flag is tested just before the call, so a ticker removed by an earlier one in
            // the same pass is no longer called.
            node->proc();
            previous = node;
        }
        node = next;
    }

    gTickersExecuting--;
}

void tickersEnable()
{
    gRunLoopDisabled = false;
}

void tickersDisable()
{
    gRunLoopDisabled = true;
}

unsigned int _get_bk_time()
{
    return gTickerLastTimestamp;
}

// A null handler selects the built-in one, so gPauseHandler can be called unchecked. A handler
// returns the id of its window, which inputPause destroys afterwards.
void pauseHandlerConfigure(int keyCode, PauseHandler *handler)
{
    gPauseKeyCode = keyCode;
    gPauseHandler = handler != nullptr ? handler : pauseHandlerDefaultImpl;
}

// The handler gets one palette index per pixel, rows from the top without padding. The buffer is
// freed when it returns, so it must copy what it wants to keep.
void screenshotHandlerConfigure(int keyCode, ScreenshotHandler *handler)
{
    gScreenshotKeyCode = keyCode;
    gScreenshotHandler = handler != nullptr ? handler : screenshotHandlerDefaultImpl;
}

// Stands in for the screen and the cursor blits while a screenshot is composed.
static void screenshotBlitter(unsigned char *buffer, int pitch, int bufferHeight, int srcX,
    int srcY, int width, int height, int destX, int destY)
{
    (void)bufferHeight;

    int screenWidth = rectGetWidth(&_scr_size);
    int screenHeight = rectGetHeight(&_scr_size);
    // A blit that sticks out of the screen is dropped whole rather than clipped, which keeps the
    // copy within the buffer.
    if (destX < 0 || destY < 0 || width <= 0 || height <= 0 || destX + width > screenWidth
        || destY + height > screenHeight) {
        return;
    }

    for (int y = 0; y < height; y++) {
        // The buffer's pitch is the screen width: on a screen 640 wide, destination (10, 2) is
        // byte 2 * 640 + 10 = 1290.
        memcpy(gScreenshotBuffer + (destY + y) * screenWidth + destX,
            buffer + (srcY + y) * pitch + srcX, (size_t)width);
    }
}

void takeScreenshot()
{
    int width = rectGetWidth(&_scr_size);
    int height = rectGetHeight(&_scr_size);
    if (width <= 0 || height <= 0) {
        return;
    }

    gScreenshotBuffer = (unsigned char *)internal_malloc((size_t)width * (size_t)height);
    if (gScreenshotBuffer == nullptr) {
        return;
    }
    // Places that no window draws keep colour index 0 instead of leftover memory.
    memset(gScreenshotBuffer, 0, (size_t)width * (size_t)height);

    ScreenBlitFunc *oldScreenBlit = _scr_blit;
    ScreenBlitFunc *oldMouseBlit = _mouse_blit;
    ScreenTransBlitFunc *oldMouseBlitTrans = _mouse_blit_trans;
    // With the blit pointers redirected, a full refresh composes the windows into the buffer
    // instead of on the display.
    _scr_blit = screenshotBlitter;
    _mouse_blit = screenshotBlitter;
    _mouse_blit_trans = nullptr;

    windowRefreshAll(&_scr_size);

    // Restored before the handler is called, so anything it draws reaches the real screen again.
    _scr_blit = oldScreenBlit;
    _mouse_blit = oldMouseBlit;
    _mouse_blit_trans = oldMouseBlitTrans;

    gScreenshotHandler(width, height, gScreenshotBuffer, _getSystemPalette());

    internal_free(gScreenshotBuffer);
    gScreenshotBuffer = nullptr;
}

// BMP fields are little-endian; writing byte by byte gives the same file on any host and needs no
// alignment. 1078, or 0x0436, is stored as 36 04.
static void screenshotPutUInt16(unsigned char *out, unsigned int value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
}

static void screenshotPutUInt32(unsigned char *out, unsigned int value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
    out[2] = (unsigned char)((value >> 16) & 0xFF);
    out[3] = (unsigned char)((value >> 24) & 0xFF);
}

int screenshotHandlerDefaultImpl(
    int width, int height, unsigned char *pixels, unsigned char *palette)
{
    if (width <= 0 || height <= 0 || pixels == nullptr || palette == nullptr) {
        return -1;
    }

    char fileName[16];
    FILE *stream = nullptr;
    for (int index = 0; index < SCREENSHOT_MAX_FILES; index++) {
        snprintf(fileName, sizeof(fileName), "scr%.5d.bmp", index);

        // Existence is tested by opening for reading; the first number that can't be opened is
        // taken, so earlier screenshots are not overwritten.
        FILE *existing = compat_fopen(fileName, "rb");
        if (existing == nullptr) {
            stream = compat_fopen(fileName, "wb");
            break;
        }
        fclose(existing);
    }

    if (stream == nullptr) {
        return -1;
    }

    // BMP rows are padded to a multiple of 4 bytes: a width of 640 stays 640, while 641 becomes
    // 644.
    size_t stride = ((size_t)width + 3) & ~(size_t)3;
    size_t imageSize = stride * (size_t)height;

    unsigned char header[BMP_PIXELS_OFFSET];
    // Fields not set below, such as the compression type, rely on being zero.
    memset(header, 0, sizeof(header));
    header[0] = 'B';
    header[1] = 'M';
    screenshotPutUInt32(header + 2, (unsigned int)(BMP_PIXELS_OFFSET + imageSize));
    screenshotPutUInt32(header + 10, BMP_PIXELS_OFFSET);
    screenshotPutUInt32(header + 14, BMP_INFO_HEADER_SIZE);
    screenshotPutUInt32(header + 18, (unsigned int)width);
    // A positive height means the rows are stored bottom-up, which the write loop further down
    // must match.
    screenshotPutUInt32(header + 22, (unsigned int)height);
    screenshotPutUInt16(header + 26, 1);
    screenshotPutUInt16(header + 28, 8);

    unsigned char *colors = header + 54;
    for (int index = 0; index < 256; index++) {
        // The palette holds red, green, blue, while BMP wants blue, green, red and a spare byte.
        // Components are scaled by 4, so 63 becomes 252.
        colors[index * 4] = (unsigned char)(palette[index * 3 + 2] * 4);
        colors[index * 4 + 1] = (unsigned char)(palette[index * 3 + 1] * 4);
        colors[index * 4 + 2] = (unsigned char)(palette[index * 3] * 4);
        colors[index * 4 + 3] = 0;
    }

    bool ok = fwrite(header, sizeof(header), 1, stream) == 1;

    unsigned char *row = ok ? (unsigned char *)internal_malloc(stride) : nullptr;
    if (row == nullptr) {
        ok = false;
    } else {
        // Clearing once is enough: each copy touches only the first width bytes, so the padding
        // stays zero for all rows.
        memset(row, 0, stride);
        for (int y = height - 1; y >= 0 && ok; y--) {
            memcpy(row, pixels + (size_t)y * (size_t)width, (size_t)width);
            ok = fwrite(row, stride, 1, stream) == 1;
        }
        internal_free(row);
    }

    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    if (fclose(stream) != 0) {
        ok = false;
    }

    if (!ok) {
        debugPrint("\nscreenshotHandlerDefaultImpl: could not write %s", fileName);
        return -1;
    }

    return 0;
}

int pauseHandlerDefaultImpl()
{
    int lineHeight = fontGetLineHeight();
    int width = fontGetStringWidth("Paused") + 32;
    // Three text lines plus 16 pixels: with a line height of 10 the window is 46 high, and the
    // button starts at 22.
    int height = 3 * lineHeight + 16;

    int windowId = windowCreate((rectGetWidth(&_scr_size) - width) / 2,
        (rectGetHeight(&_scr_size) - height) / 2, width, height, WINDOW_COLOR_BACKGROUND,
        WINDOW_TOP_LAYER | WINDOW_MODAL);
    if (windowId == -1) {
        return -1;
    }

    windowDrawBorder(windowId);
    windowDrawText(windowId, "Paused", 0, 16, 8, _colorTable[0x7C00]);

    // The button yields KEY_ESCAPE, the same code that inputPause waits for from the keyboard, so
    // both end the pause.
    _win_register_text_button(windowId, (width - fontGetStringWidth("Done") - 16) / 2,
        2 * lineHeight + 2, -1, -1, -1, KEY_ESCAPE, "Done", 0);

    windowRefresh(windowId);

    return windowId;
}

unsigned int getTicks()
{
    return compat_timeGetTime();
}

unsigned int getTicksSince(unsigned int start)
{
    unsigned int now = getTicks();
    // A start later than now, as after the 32-bit clock wraps, counts as very long ago. Waits
    // built on this then end at once instead of hanging.
    return now < start ? TICKS_FAR_AWAY : now - start;
}

// The later time comes first: (150, 100) gives 50, while (100, 150) gives TICKS_FAR_AWAY.
unsigned int getTicksBetween(unsigned int a, unsigned int b)
{
    return a < b ? TICKS_FAR_AWAY : a - b;
}

void inputSetFocusFunc(FocusFunc *func)
{
    _focus_func = func;
}

FocusFunc *inputGetFocusFunc()
{
    return _focus_func;
}

// The function runs over and over while the window lacks focus, so a replacement should sleep as
// the default does, or that loop spins. Null brings the default back.
void inputSetIdleFunc(IdleFunc *func)
{
    _idle_func = func != nullptr ? func : idleImpl;
}

IdleFunc *inputGetIdleFunc()
{
    return _idle_func;
}

static void inputHandleWindowEvent(const SDL_WindowEvent *event)
{
    switch (event->event) {
        case SDL_WINDOWEVENT_EXPOSED:
            windowRefreshAll(&_scr_size);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            handleWindowSizeChanged();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // This ends the loop in _VEK95_lost_focus, which keeps processing messages precisely
            // so that this event can arrive.
            gProgramIsActive = true;
            windowRefreshAll(&_scr_size);
            audioEngineResume();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Only the flag and the sound change here; the wait itself begins when inputGetInput
            // next tests the flag.
            gProgramIsActive = false;
            audioEnginePause();
            break;
        default:
            break;
    }
}

// One pass over the events SDL has gathered; false when there were none.
static bool inputHandlePendingEvents()
{
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
        any = true;
        switch (event.type) {
            case SDL_QUIT:
                // At once, without the game's shutdown; the exit handlers still run.
                fatalExit(0, "the window was closed");
            case SDL_WINDOWEVENT:
                inputHandleWindowEvent(&(event.window));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                keyboardHandleKeyEvent(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL:
                handleMouseEvent(&event);
                break;
            case SDL_FINGERDOWN:
                touch_handle_start(&event);
                break;
            case SDL_FINGERMOTION:
                touch_handle_move(&event);
                break;
            case SDL_FINGERUP:
                touch_handle_end(&event);
                break;
            default:
                break;
        }
    }
    return any;
}

void _VEK95_process_message()
{
    // SDL reads the platform once per pass: a release that came while a pass ran (an
    // exposure's repaint can be slow) must be handled before the repeat reads the clock, or a
    // key let go before the delay repeats.
    int passes = 1;
    // Stops at the first pass that finds nothing, or after INPUT_EVENT_PASSES passes.
    while (inputHandlePendingEvents() && passes < INPUT_EVENT_PASSES) {
        passes++;
    }

    touch_process_gesture();

    // Held keys must not repeat while the window is in the background or the keyboard is disabled.
    if (!gProgramIsActive || keyboardIsDisabled()) {
        return;
    }

    keyboardRepeatHeldKeys();
}

// The focus function hears false before the wait and true after it, so it can release and take
// back what it needs around the blocked time.
void _VEK95_lost_focus()
{
    if (_focus_func != nullptr) {
        _focus_func(false);
    }

    while (!gProgramIsActive) {
        _VEK95_process_message();
        _idle_func();
    }

    if (_focus_func != nullptr) {
        _focus_func(true);
    }
}

int _VEK95_input_init()
{
    return 0;
}

void beginTextInput()
{
    SDL_StartTextInput();
}

void endTextInput()
{
    SDL_StopTextInput();
}
