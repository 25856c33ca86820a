#pragma once
// Windows, their buffers and the composition of the screen; brings video and input up and down.
// Buttons, radio groups and menu bars belong to the windows that hold them.
#include <stddef.h>

#include "geometry.h"

struct ButtonGroup;
struct MenuBar;

static constexpr int WINDOW_MANAGER_TITLE_SIZE = 256;
static constexpr int MAX_WINDOW_COUNT = 50;  // window 0, the screen, included
static constexpr int WINDOW_DEFAULT_COLOR_COUNT = 6;
static constexpr int BUTTON_GROUP_MAX_MEMBERS = 64;

// windowManagerInit results.
enum WindowManagerErr {
    WINDOW_MANAGER_OK = 0,
    WINDOW_MANAGER_ERR_INITIALIZING_VIDEO_MODE = 1,
    WINDOW_MANAGER_ERR_NO_MEMORY = 2,
    WINDOW_MANAGER_ERR_INITIALIZING_TEXT_FONTS = 3,
    WINDOW_MANAGER_ERR_WINDOW_SYSTEM_ALREADY_INITIALIZED = 4,
    WINDOW_MANAGER_ERR_INITIALIZING_DEFAULT_DATABASE = 7,
    WINDOW_MANAGER_ERR_8 = 8,  // passed through from the video init procedure
    WINDOW_MANAGER_ERR_INITIALIZING_INPUT = 11,
};

enum WindowFlags {
    WINDOW_USE_DEFAULTS = 0x001,  // ORs in the flags given to windowManagerInit
    WINDOW_NO_RAISE = 0x002,
    WINDOW_TOP_LAYER = 0x004,
    WINDOW_HIDDEN = 0x008,
    WINDOW_MODAL = 0x010,
    WINDOW_TRANSPARENT = 0x020,  // kept; composed as opaque
    WINDOW_NO_RAISE_ON_CLICK = 0x040,
    WINDOW_DRAGGABLE = 0x080,
    WINDOW_ALIGN_X4 = 0x100,
};

// Colour arguments: 0..255 a palette index, 256 the window background, 257..262 the default
// colours 1..6; bits 16 and up are text flags.
static constexpr int WINDOW_COLOR_BACKGROUND = 256;
static constexpr int WINDOW_COLOR_DEFAULT_1 = 257;
static constexpr int WINDOW_COLOR_DEFAULT_2 = 258;
static constexpr int WINDOW_COLOR_DEFAULT_3 = 259;
static constexpr int WINDOW_COLOR_DEFAULT_4 = 260;
static constexpr int WINDOW_COLOR_DEFAULT_5 = 261;
static constexpr int WINDOW_COLOR_DEFAULT_6 = 262;

// Text flags besides the font's own (shadow 0x10000, underline 0x20000, monospaced 0x40000).
static constexpr int WINDOW_TEXT_REFRESH = 0x1000000;  // repaint the text's box at once
static constexpr int WINDOW_TEXT_NO_FILL = 0x2000000;  // leave the background under the text
static constexpr int WINDOW_TEXT_CLIP = 0x4000000;     // cut at the right edge instead of skipping

enum ButtonFlags {
    BUTTON_TOGGLE = 0x00001,
    BUTTON_SWITCH_ON_PRESS = 0x00002,
    BUTTON_NO_SWITCH_OFF = 0x00004,
    BUTTON_DISABLED = 0x00008,
    BUTTON_DRAGS_WINDOW = 0x00010,
    BUTTON_TRANSPARENT = 0x00020,
    BUTTON_CODE_WITH_PROC = 0x00040,
    BUTTON_BORROWED_IMAGES = 0x10000,
    BUTTON_CHECKED = 0x20000,
    BUTTON_RADIO = 0x40000,
    BUTTON_RIGHT_CLICKS = 0x80000,
};

typedef int(VideoSystemInitProc)();
typedef void(VideoSystemExitProc)();
typedef void(ButtonCallback)(int buttonId, int code);
typedef void(MessageBoxProc)(const char *text);

// Owned by its window; images are width x height, the button's width as pitch.
struct Button {
    int id;
    int flags;
    Rect rect;  // window coordinates
    int enterCode;
    int exitCode;
    int leftDownCode;
    int leftUpCode;
    int rightDownCode;
    int rightUpCode;
    unsigned char *normalImage;
    unsigned char *pressedImage;
    unsigned char *hoverImage;
    unsigned char *disabledNormalImage;
    unsigned char *disabledPressedImage;
    unsigned char *disabledHoverImage;
    unsigned char *currentImage;  // the image in the window buffer; null before the first draw
    unsigned char *mask;
    ButtonCallback *enterProc;
    ButtonCallback *exitProc;
    ButtonCallback *leftDownProc;
    ButtonCallback *leftUpProc;
    ButtonCallback *rightDownProc;
    ButtonCallback *rightUpProc;
    ButtonCallback *pressSoundProc;
    ButtonCallback *releaseSoundProc;
    ButtonGroup *radioGroup;
    Button *prev;  // towards newer buttons
    Button *next;  // towards older buttons
};

struct ButtonGroup {
    int checkedCount;
    int memberCount;  // the group is free while 0
    Button *members[BUTTON_GROUP_MAX_MEMBERS];
};

struct Window {
    int id;
    int flags;  // WindowFlags
    Rect rect;  // screen coordinates
    int width;
    int height;
    int color;               // a palette index, with any flag bits the creator passed
    unsigned char *buffer;   // width x height; null only for window 0
    Button *buttonListHead;  // newest first
    Button *hoveredButton;
    Button *pressedButton;
    MenuBar *menuBar;
};

extern char gProgramWindowTitle[WINDOW_MANAGER_TITLE_SIZE];  // read by the video mode init
extern int _VEK_wcolor[WINDOW_DEFAULT_COLOR_COUNT];          // default colours 1..6, RGB555

// 0 or a WindowManagerErr. The exit procedure runs when the video init fails.
int windowManagerInit(VideoSystemInitProc *videoInit, VideoSystemExitProc *videoExit, int flags);
void windowManagerExit();  // also registered with atexit

// Windows. Ids run from 0 to 49; -1 means none. Operations on an unknown id do nothing or
// return their failure value.
int windowCreate(int x, int y, int width, int height, int color, int flags);  // id or -1
void windowDestroy(int windowId);  // the screen window stays
void windowShow(int windowId);     // also raises, unless WINDOW_NO_RAISE
void windowHide(int windowId);
void _win_move(int windowId, int x, int y);  // the top-left corner, kept on the screen

void windowRefresh(int windowId);
void windowRefreshRect(int windowId, const Rect *rect);  // rect in window coordinates
void windowRefreshAll(Rect *rect);  // repaints a screen rectangle from all visible windows
// Composes one window's visible part of rect (screen coordinates) into dest, whose top-left is
// rect's and whose pitch is rect's width; a null dest is the screen.
void _VEK_win_refresh(Window *window, Rect *rect, unsigned char *dest);
// Composes the windows under the cursor's rectangle into a cursor-sized buffer.
void _win_get_mouse_buf(unsigned char *buffer);

Window *windowGetWindow(int windowId);
int windowGetCount();                     // windows in the z-order, window 0 included
Window *windowGetByZOrder(int position);  // 0 is the bottom; null past the top
unsigned char *windowGetBuffer(int windowId);
int windowGetWidth(int windowId);             // -1 for no such window
int windowGetHeight(int windowId);            // -1 for no such window
int windowGetRect(int windowId, Rect *rect);  // 0, or -1 for no such window
int windowGetAtPoint(int x, int y);           // topmost, hidden ones included; -1 off every window

// Drawing into a window's buffer, in window coordinates; nothing reaches the screen until a
// refresh unless WINDOW_TEXT_REFRESH asks for it. Areas outside the window are not drawn.
void windowFill(int windowId, int x, int y, int width, int height, int color);
void windowDrawLine(int windowId, int x1, int y1, int x2, int y2, int color);
void windowDrawRect(int windowId, int left, int top, int right, int bottom, int color);
// Width 0 measures the text; a line that does not fit is not drawn unless WINDOW_TEXT_CLIP.
void windowDrawText(int windowId, const char *string, int width, int x, int y, int color);
// A column of lines; an empty line with a width draws a separator.
void _win_text(int windowId, char **lines, int count, int width, int x, int y, int color);
void windowDrawBorder(int windowId);

void programWindowSetTitle(const char *title);  // at most 255 characters are kept
int showMesageBox(const char *text);            // modal; always 1
// For tests: shows the text in place of SDL's message box; null restores it.
void windowManagerSetMessageBoxProc(MessageBoxProc *proc);

// The palette component's file procedures, installed by windowManagerInit.
int paletteOpenFileImpl(const char *path, int flags);  // handle, or -1
int paletteReadFileImpl(int handle, void *buffer, size_t size);
int paletteCloseFileImpl(int handle);

// Buttons (button.h), menu bars and timed messages (menu.h): called by the composition and
// the input poll.
int _win_register_text_button(int windowId, int x, int y, int enterCode, int exitCode,
    int leftDownCode, int leftUpCode, const char *text, int flags);  // button id or -1
int _win_check_all_buttons();                                        // the code of this poll, or -1
int _VEK_check_menu_bars(int code);  // the code, or -1 when it opened a pull-down
void _VEK_intr_init();
void _VEK_intr_exit();
