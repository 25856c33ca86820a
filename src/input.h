#pragma once
// Input core: the event pump, the input queue and the tickers, the pause and screenshot keys,
// the program's focus state and the millisecond clock.

static constexpr int INPUT_EVENT_QUEUE_SIZE = 40;

extern bool gProgramIsActive;  // true while the program window has focus
extern int _input_mx;          // cursor position of the last code returned; -1 at start
extern int _input_my;

typedef void(TickerProc)();
typedef void(FocusFunc)(bool focus);
typedef void(IdleFunc)();
typedef int(PauseHandler)();  // makes the pause window; its id
// (width, height, pixels, palette of 256 RGB triples with 6-bit components) -> 0 or -1.
typedef int(ScreenshotHandler)(
    int width, int height, unsigned char *pixels, unsigned char *palette);

// Called only by the window manager; flags are ignored. 0 or -1.
int inputInit(int flags);
void inputExit();

// One poll: a key or button code, -2 when the mouse was pressed or released, -1 for nothing.
int inputGetInput();
void _process_bk();                // tickers, mouse, buttons and keyboard, without the event pump
void enqueueInputEvent(int code);  // queues, or runs the pause or screenshot key's action
void inputEventQueueReset();
// Waits while still serving tickers, mouse, buttons and keys; the elapsed ms.
unsigned int inputPauseForTocks(unsigned int ms);
// Waits without serving anything (no events, no tickers), asleep on the real clock; the
// elapsed ms. Under a replaced clock the first jumps as inputPauseForTocks does; the second,
// which waits until ms have passed since start, reads that clock until it gets there.
unsigned int inputBlockForTocks(unsigned int ms);
unsigned int inputBlockSince(unsigned int start, unsigned int ms);

// Tickers run once per poll, newest first.
void tickersAdd(TickerProc *proc);
void tickersRemove(TickerProc *proc);  // freed at the next run
void tickersExecute();
void tickersEnable();
void tickersDisable();
unsigned int _get_bk_time();  // when the tickers last ran

// A null handler restores the default; a key code of -1 switches the key off.
void pauseHandlerConfigure(int keyCode, PauseHandler *handler);
void screenshotHandlerConfigure(int keyCode, ScreenshotHandler *handler);
void takeScreenshot();
int pauseHandlerDefaultImpl();
// Writes "scr%.5d.bmp" under the first free number in the working folder. 0 or -1.
int screenshotHandlerDefaultImpl(
    int width, int height, unsigned char *pixels, unsigned char *palette);

// The frame clock, in milliseconds.
unsigned int getTicks();
unsigned int getTicksSince(unsigned int start);  // 2147483647 when start lies in the future
unsigned int getTicksBetween(unsigned int a, unsigned int b);  // a - b; 2147483647 when a < b

void inputSetFocusFunc(FocusFunc *func);
FocusFunc *inputGetFocusFunc();
void inputSetIdleFunc(IdleFunc *func);  // null restores the 125 ms sleep
IdleFunc *inputGetIdleFunc();

void _VEK95_process_message();  // the event pump
void _VEK95_lost_focus();       // waits, pumping events, until the program is active again
int _VEK95_input_init();        // 0
void beginTextInput();
void endTextInput();
