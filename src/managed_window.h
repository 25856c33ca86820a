#pragma once
// The script layer's named windows: start-up of the window system, 16 slots chosen by name with
// a window stack, text with word wrap and justification, fills, movies, key filters, and the
// buttons and polygon regions that scripts bind procedures to.
#include <stddef.h>

struct Program;
struct Region;

static constexpr int MANAGED_WINDOW_COUNT = 16;
static constexpr int MANAGED_WINDOW_NAME_SIZE = 32;
static constexpr int MANAGED_BUTTON_NAME_SIZE = 32;
static constexpr int WIDGET_TEXT_FLAGS_DEFAULT = 0x2010000;

typedef void(ManagedButtonMouseEventCallback)(void *userData, int eventType);
typedef bool(WindowInputHandler)(int key);  // true: consumed

struct ManagedButton {
    int btn;
    int width;
    int height;
    int x;
    int y;
    int flagWord;  // 0x1 made, 0x2 events reset the button instead of running anything
    int buttonFlags;
    char name[MANAGED_BUTTON_NAME_SIZE];
    Program *program;
    unsigned char *pressedImage;
    unsigned char *normalImage;
    unsigned char *hoverImage;
    int procs[4];  // press, release, on, off; 0 none
    int rightProcs[2];
    ManagedButtonMouseEventCallback *callback;
    ManagedButtonMouseEventCallback *rightCallback;
    void *callbackData;
    void *rightCallbackData;
};

struct ManagedWindow {
    char name[MANAGED_WINDOW_NAME_SIZE];  // empty when free
    int window;                           // -1 when free
    int width;
    int height;
    Region **regions;  // entries may be null
    int currentRegion;
    int regionCount;
    int regionsDeleted;
    ManagedButton *buttons;
    int buttonCount;
    int textX;
    int textY;
    int color;
    int flags;
    float scaleX;
    float scaleY;
};

extern ManagedWindow gManagedWindows[MANAGED_WINDOW_COUNT];
extern int gCurrentManagedWindowIndex;

// Returns only on success: a failure shows its message and ends the process with status 1.
void _initWindow(int mode, int flags);
void _windowClose();
void _updateWindows();
int _windowGetXres();
int _windowGetYres();

int _createWindow(const char *name, int x, int y, int width, int height, int color, int flags);
int _deleteWindow(const char *name);
int _selectWindowID(int index);
int _selectWindow(const char *name);
int _pushWindow(const char *name);
int _popWindow();
int _windowDraw();
int _windowResize(const char *name, int x, int y, int width, int height);  // -1
int _windowScale(const char *name, int x, int y, int width, int height);   // -1

int windowSetFont(int font);
int windowGetFont();
int windowSetTextColor(float r, float g, float b);
int windowGetTextColor();
int windowSetHighlightColor(float r, float g, float b);
int windowGetHighlightColor();
int windowSetTextFlags(int flags);
int windowGetTextFlags();
void windowResetTextAttributes();
int _windowGotoXY(int x, int y);
int _windowOutput(char *string);
int _windowPrint(char *string, int width, int x, int y, int flagsAndColor);
int _windowPrintRect(char *string, int width, int justification);
int _windowFormatMessage(char *string, int x, int y, int width, int height, int justification);
// One line into any window, cut to the window on every side; nothing when it is below maxY.
void _windowPrintBuf(int window, char *string, int stringLength, int width, int maxY, int x, int y,
    int flags, int justification);
void _windowWrapLine(
    int window, char *string, int width, int height, int x, int y, int flags, int justification);
void _windowWrapLineWithSpacing(int window, char *string, int width, int height, int x, int y,
    int flags, int justification, int spacing);
// Fresh lines, each its own guarded block; null and a count of 0 for no text.
char **_windowWordWrap(const char *string, int maxLength, int startWidth, int *substringListLength);
void _windowFreeWordList(char **substringList, int substringListLength);

int _windowFill(float r, float g, float b);
int _windowFillRect(int x, int y, int width, int height, float r, float g, float b);

int _windowPlayMovie(char *filePath);
int _windowPlayMovieRect(char *filePath, int x, int y, int width, int height);
int _windowSetMovieFlags(int flags);
void _windowStopMovie();
bool _windowMoviePlaying();

void _windowAddInputFunc(WindowInputHandler *handler);
int _getInput();

// Buttons and regions of the current window: 0 without one or for an unknown name, else 1.
int _windowAddButton(const char *buttonName, int x, int y, int width, int height, int flags);
int _windowAddButtonProc(const char *buttonName, Program *program, int mouseEnterProc,
    int mouseExitProc, int mouseDownProc, int mouseUpProc);
int _windowAddButtonRightProc(
    const char *buttonName, Program *program, int rightMouseDownProc, int rightMouseUpProc);
int _windowAddButtonCfunc(
    const char *buttonName, ManagedButtonMouseEventCallback *callback, void *userData);
int _windowAddButtonRightCfunc(
    const char *buttonName, ManagedButtonMouseEventCallback *callback, void *userData);
int _windowSetButtonFlag(const char *buttonName, int value);
int _windowAddButtonText(const char *buttonName, const char *text);
int _windowAddButtonTextWithOffsets(const char *buttonName, const char *text,
    int pressedImageOffsetX, int pressedImageOffsetY, int normalImageOffsetX,
    int normalImageOffsetY);
int _windowAddButtonGfx(
    const char *buttonName, char *pressedFileName, char *normalFileName, char *hoverFileName);
int _windowDeleteButton(const char *buttonName);  // null: every button
void _doButtonPress(int btn, int keyCode);
void _doButtonRelease(int btn, int keyCode);
void _doButtonOn(int btn, int keyCode);
void _doButtonOff(int btn, int keyCode);
void _doRightButtonPress(int btn, int keyCode);
void _doRightButtonRelease(int btn, int keyCode);
void _setButtonGFX(
    int width, int height, unsigned char *normal, unsigned char *pressed, unsigned char *third);

int _windowStartRegion(int initialCapacity);
int _windowAddRegionPoint(int x, int y, bool scale);
int _windowEndRegion();
int _windowAddRegionName(const char *regionName);
int _windowCheckRegionExists(const char *regionName);
int _windowAddRegionProc(const char *regionName, Program *program, int onProc, int offProc,
    int pressProc, int releaseProc);
int _windowAddRegionRightProc(
    const char *regionName, Program *program, int rightPressProc, int rightReleaseProc);
int _windowSetRegionFlag(const char *regionName, int value);
int _windowDeleteRegion(const char *regionName);  // null: every region
// Events 0..3 the left-button procedures, 5 and 6 the right-button ones; others run nothing.
int _windowActivateRegion(const char *regionName, int event);
void _doRegionFunc(Region *region, int event);
void _doRegionRightFunc(Region *region, int event);
int _checkRegion(int windowIndex, int mouseX, int mouseY, int mouseEvent);  // 0
void _checkAllRegions();
bool _windowRefreshRegions();
void _removeProgramReferences_3(Program *program);

// A script's colour level (0.0 .. 1.0) as 5 bits; values outside, infinities and NaN are held to
// the range before the conversion.
int managedWindowColorLevel(float value);
