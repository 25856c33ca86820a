/*
 * Brings video, palette and input up and down around a stack of windows, and composes their pixel
 * buffers into the screen image. Drawing calls change a window's buffer; a refresh then copies the
 * parts of it that no higher visible window covers to the screen, so the two steps must come in
 * that order. Windows are looked up by id through a table that gives their place in the z-order
 * array, and create, show and destroy keep the two tables in step. windowManagerInit has to
 * succeed before the window functions do anything.
 */
#include "window_manager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "button.h"
#include "color.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "input.h"
#include "memory.h"
#include "mouse.h"
#include "pointer_registry.h"
#include "text_font.h"
#include "video.h"

static constexpr int WINDOW_BORDER_MARGIN = 5;

// Windows in z-order: position 0 is the bottom and always window 0.
static Window *gWindows[MAX_WINDOW_COUNT];
static int gWindowIndexes[MAX_WINDOW_COUNT];  // z-order position of each id, -1 when free
static int gWindowsLength;
static bool gWindowSystemInitialized;
static int _window_flags;
// Palette index painted where window 0 shows, since that window has no buffer of its own.
static int _bk_color;
static bool _doing_refresh_all;  // whole-area repaint: the cursor is drawn once at the end
static VideoSystemExitProc *gVideoSystemExitProc;
// Set while windowManagerExit runs, so that a call made from one of its own steps returns at once
// instead of freeing things twice.
static bool _insideWinExit;
static unsigned char *gWindowManagerBackBuffer;
static MessageBoxProc *gMessageBoxProc;
static bool gWindowManagerExitRegistered;
static unsigned char *gBackdrop;  // gBackdropSize bytes of gBackdropColor
static size_t gBackdropSize;
static int gBackdropColor;

char gProgramWindowTitle[WINDOW_MANAGER_TITLE_SIZE];
int _VEK_wcolor[WINDOW_DEFAULT_COLOR_COUNT];

// The common check behind the functions that take an id: null before the manager is up, for an id
// out of range and for a free one. The pointer holds until the window is destroyed.
static Window *windowFind(int windowId)
{
    if (!gWindowSystemInitialized || windowId < 0 || windowId >= MAX_WINDOW_COUNT) {
        return nullptr;
    }

    int index = gWindowIndexes[windowId];
    if (index == -1) {
        return nullptr;
    }

    return gWindows[index];
}

// Turns the default-colour forms of a colour argument into a palette index; flag bits stay.
static int windowResolveColor(int color)
{
    if ((color & 0xFF00) == 0) {
        return color;
    }

    int low = color & 0xFF;
    // 256 and 257 both give the first default colour, and 259, low byte 3, gives _VEK_wcolor[2]. A
    // low byte above 6 is itself taken as the palette index. With WINDOW_TEXT_REFRESH, 0x1000103
    // becomes 0x1000000 plus the index found.
    int index = low;
    if (low == 0) {
        // The window background.
        index = _colorTable[_VEK_wcolor[0]];
    } else if (low <= WINDOW_DEFAULT_COLOR_COUNT) {
        index = _colorTable[_VEK_wcolor[low - 1]];
    }

    return (color & ~0xFFFF) | index;
}

// n counts from 1 to WINDOW_DEFAULT_COLOR_COUNT and is not checked. The stored colour is RGB555,
// which _colorTable maps to a palette index.
static int windowDefaultColorIndex(int n)
{
    return _colorTable[_VEK_wcolor[n - 1]];
}

// Exchanges two z-order places and rewrites both index entries, keeping the rule that
// gWindowIndexes[gWindows[p]->id] is p. Both positions must be below gWindowsLength; nothing is
// repainted here.
static void windowSwapPositions(int a, int b)
{
    Window *window = gWindows[a];
    gWindows[a] = gWindows[b];
    gWindows[b] = window;
    gWindowIndexes[gWindows[a]->id] = a;
    gWindowIndexes[gWindows[b]->id] = b;
}

// Frees the window's buffer, menu bar and buttons, and the record.
static void windowFree(Window *window)
{
    // Both callers take the window out of gWindows and gWindowIndexes first, so windowFind cannot
    // reach a record that is being freed. The buffer is null for window 0.
    if (window->buffer != nullptr) {
        internal_free(window->buffer);
    }

    if (window->menuBar != nullptr) {
        internal_free(window->menuBar);
    }

    Button *button = window->buttonListHead;
    while (button != nullptr) {
        Button *next = button->next;
        buttonFree(button);
        button = next;
    }

    internal_free(window);
}

// Starts files, fonts, video, palette and input, then puts window 0 at the bottom of the stack. A
// failing step ends it with an error code, except that colour tables which fail to load are
// reported and passed over. The initialized flag is set near the end, so window functions called
// by the earlier steps find no windows.
int windowManagerInit(VideoSystemInitProc *videoInit, VideoSystemExitProc *videoExit, int flags)
{
    if (gWindowSystemInitialized) {
        return WINDOW_MANAGER_ERR_WINDOW_SYSTEM_ALREADY_INITIALIZED;
    }

    for (int id = 0; id < MAX_WINDOW_COUNT; id++) {
        gWindowIndexes[id] = -1;
    }

    // The working folder as the only patches folder.
    if (_db_total() == 0) {
        if (dbOpen(nullptr, 0, "", 0) == -1) {
            return WINDOW_MANAGER_ERR_INITIALIZING_DEFAULT_DATABASE;
        }
    }

    if (textFontsInit() == -1) {
        return WINDOW_MANAGER_ERR_INITIALIZING_TEXT_FONTS;
    }

    _get_start_mode_();

    // Stored before videoInit runs, because the failure paths below call it.
    gVideoSystemExitProc = videoExit;

    // A missing init procedure counts as a failure. Result 8 goes back to the caller without the
    // exit procedure; another nonzero result runs that procedure first.
    int rc = videoInit != nullptr ? videoInit() : -1;
    if (rc == 8) {
        return WINDOW_MANAGER_ERR_8;
    }
    if (rc != 0) {
        if (gVideoSystemExitProc != nullptr) {
            gVideoSystemExitProc();
        }
        return WINDOW_MANAGER_ERR_INITIALIZING_VIDEO_MODE;
    }

    if ((flags & 0x1) != 0) {
        size_t size = (size_t)rectGetWidth(&_scr_size) * (size_t)rectGetHeight(&_scr_size);
        gWindowManagerBackBuffer = (unsigned char *)internal_malloc(size);
        if (gWindowManagerBackBuffer == nullptr) {
            if (gVideoSystemExitProc != nullptr) {
                gVideoSystemExitProc();
            }
            return WINDOW_MANAGER_ERR_NO_MEMORY;
        }
    }

    colorPaletteSetFileIO(paletteOpenFileImpl, paletteReadFileImpl, paletteCloseFileImpl);
    colorPaletteSetMemoryProcs(internal_malloc, internal_realloc, internal_free);

    if (!_initColors()) {
        debugPrint("\nwindowManagerInit: the colour tables did not load");
    }

    _VEK_debug_init();

    if (inputInit(flags) == -1) {
        return WINDOW_MANAGER_ERR_INITIALIZING_INPUT;
    }

    _VEK_intr_init();

    Window *window = (Window *)internal_malloc(sizeof(*window));
    if (window == nullptr) {
        if (gVideoSystemExitProc != nullptr) {
            gVideoSystemExitProc();
        }
        if (gWindowManagerBackBuffer != nullptr) {
            internal_free(gWindowManagerBackBuffer);
            gWindowManagerBackBuffer = nullptr;
        }
        return WINDOW_MANAGER_ERR_NO_MEMORY;
    }

    memset(window, 0, sizeof(*window));
    window->id = 0;
    window->flags = 0;
    window->rect = _scr_size;
    window->width = rectGetWidth(&_scr_size);
    window->height = rectGetHeight(&_scr_size);
    window->color = 0;
    window->buffer = nullptr;

    gWindows[0] = window;
    gWindowIndexes[0] = 0;
    gWindowsLength = 1;
    gWindowSystemInitialized = true;
    _window_flags = flags;
    _bk_color = 0;
    _doing_refresh_all = false;
    // RGB555 values, five bits a channel: 0x294A is 10, 10, 10, a dark grey; 0x7FEB is 31, 31, 11,
    // a yellow; 0x7C00 is 31, 0, 0, pure red.
    _VEK_wcolor[0] = 0x294A;
    _VEK_wcolor[1] = 0x3DEF;
    _VEK_wcolor[2] = 0x2108;
    _VEK_wcolor[3] = 0x5294;
    _VEK_wcolor[4] = 0x7FEB;
    _VEK_wcolor[5] = 0x7C00;

    // Once per process: the handler copes with an exit that already happened.
    if (!gWindowManagerExitRegistered) {
        atexit(windowManagerExit);
        gWindowManagerExitRegistered = true;
    }

    return WINDOW_MANAGER_OK;
}

// Can be called by the program and again at process exit, so it does nothing when the manager is
// not up. The initialized flag is cleared last, which keeps window lookups working during the
// first steps.
void windowManagerExit()
{
    if (_insideWinExit || !gWindowSystemInitialized) {
        return;
    }

    _insideWinExit = true;

    _VEK_intr_exit();

    for (int index = gWindowsLength - 1; index >= 0; index--) {
        Window *window = gWindows[index];
        gWindowIndexes[window->id] = -1;
        gWindows[index] = nullptr;
        windowFree(window);
    }
    gWindowsLength = 0;

    if (gWindowManagerBackBuffer != nullptr) {
        internal_free(gWindowManagerBackBuffer);
        gWindowManagerBackBuffer = nullptr;
    }

    internal_free(gBackdrop);
    gBackdrop = nullptr;
    gBackdropSize = 0;

    if (gVideoSystemExitProc != nullptr) {
        gVideoSystemExitProc();
    }

    inputExit();
    _VEK_rect_exit();
    textFontsExit();
    _colorsClose();

    // The renderer and its texture go first: they belong to the window.
    destroyRenderer();
    if (gSdlWindow != nullptr) {
        SDL_DestroyWindow(gSdlWindow);
        gSdlWindow = nullptr;
    }

    gWindowSystemInitialized = false;
    _insideWinExit = false;
}

// Makes a window on top of its layer and fills its buffer, but does not paint it: the caller draws
// and then shows or refreshes it. Window 0 counts towards the limit, so 49 more fit.
int windowCreate(int x, int y, int width, int height, int color, int flags)
{
    if (!gWindowSystemInitialized || gWindowsLength == MAX_WINDOW_COUNT) {
        return -1;
    }

    if (width > rectGetWidth(&_scr_size) || height > rectGetHeight(&_scr_size)) {
        return -1;
    }

    if (width < 1 || height < 1) {
        debugPrint("\nwindowCreate: bad size %d x %d", width, height);
        return -1;
    }

    Window *window = (Window *)internal_malloc(sizeof(*window));
    if (window == nullptr) {
        return -1;
    }

    // Zeroed: a colour with flag bits fills nothing below.
    size_t size = (size_t)width * (size_t)height;
    window->buffer = (unsigned char *)internal_malloc(size);
    if (window->buffer == nullptr) {
        internal_free(window);
        return -1;
    }
    memset(window->buffer, 0, size);

    // The lowest free id is taken, so an id can come back after its window is destroyed. The
    // search ends inside the table because the length test above left at least one id free.
    int windowId = 1;
    while (gWindowIndexes[windowId] != -1) {
        windowId++;
    }

    if ((flags & WINDOW_USE_DEFAULTS) != 0) {
        flags |= _window_flags;
    }

    // Text flag bits survive this step. A colour that has them makes the windowFill below do
    // nothing, and since it is kept in window->color, the background fill in windowDrawText does
    // nothing for this window either.
    if (color == WINDOW_COLOR_BACKGROUND) {
        color = windowDefaultColorIndex(1);
    } else if ((color & 0xFF00) != 0) {
        color = windowResolveColor(color);
    }

    // The record is not zeroed, so a field added to Window must be set here too.
    window->id = windowId;
    window->flags = flags;
    window->rect = { 0, 0, width - 1, height - 1 };
    window->width = width;
    window->height = height;
    window->color = color;
    window->buttonListHead = nullptr;
    window->hoveredButton = nullptr;
    window->pressedButton = nullptr;
    window->menuBar = nullptr;

    gWindows[gWindowsLength] = window;
    gWindowIndexes[windowId] = gWindowsLength;
    gWindowsLength++;

    windowFill(windowId, 0, 0, width, height, color);

    // Hidden for the length of the move, so that _win_move clamps and sets the rectangle without
    // painting.
    window->flags = flags | WINDOW_HIDDEN;
    _win_move(windowId, x, y);
    window->flags = flags;

    // The new window was put at the end and now sinks below the top-layer ones. With window 0, an
    // ordinary window and a top-layer window in place, it starts at position 3 and ends at 2. The
    // loop stops at 1, so window 0 stays at the bottom.
    if ((flags & WINDOW_TOP_LAYER) == 0) {
        int position = gWindowsLength - 1;
        while (position > 1 && (gWindows[position - 1]->flags & WINDOW_TOP_LAYER) != 0) {
            windowSwapPositions(position, position - 1);
            position--;
        }
    }

    return windowId;
}

void windowDestroy(int windowId)
{
    // The screen window lives as long as the manager.
    if (windowId <= 0) {
        return;
    }

    Window *window = windowFind(windowId);
    if (window == nullptr) {
        return;
    }

    Rect rect = window->rect;

    int position = gWindowIndexes[windowId];
    // The windows above move down one place and their index entries follow: destroying position 2
    // of 5 moves 3 to 2 and 4 to 3.
    for (int index = position + 1; index < gWindowsLength; index++) {
        gWindows[index - 1] = gWindows[index];
        gWindowIndexes[gWindows[index - 1]->id] = index - 1;
    }
    gWindowsLength--;
    gWindows[gWindowsLength] = nullptr;
    gWindowIndexes[windowId] = -1;

    windowFree(window);

    windowRefreshAll(&rect);
}

// The hidden flag is cleared before painting, since _VEK_win_refresh skips a hidden window. The
// window is painted even when it is already on top or may not be raised.
void windowShow(int windowId)
{
    Window *window = windowFind(windowId);
    if (window == nullptr) {
        return;
    }

    window->flags &= ~WINDOW_HIDDEN;

    int position = gWindowIndexes[windowId];
    if (windowId != 0 && (window->flags & WINDOW_NO_RAISE) == 0 && position < gWindowsLength - 1) {
        bool topLayer = (window->flags & WINDOW_TOP_LAYER) != 0;
        // Climbs one swap at a time, which keeps the order of the windows it passes. An ordinary
        // window stops under the first top-layer one; a top-layer window goes to the very end.
        while (position < gWindowsLength - 1) {
            if (!topLayer && (gWindows[position + 1]->flags & WINDOW_TOP_LAYER) != 0) {
                break;
            }
            windowSwapPositions(position, position + 1);
            position++;
        }
    }

    _VEK_win_refresh(window, &(window->rect), nullptr);
}

void windowHide(int windowId)
{
    // Nothing lies under the screen window to show in its place.
    if (windowId == 0) {
        return;
    }

    Window *window = windowFind(windowId);
    if (window == nullptr || (window->flags & WINDOW_HIDDEN) != 0) {
        return;
    }

    // The flag comes first: the repaint must neither draw this window nor cut its area out of
    // those below.
    window->flags |= WINDOW_HIDDEN;
    windowRefreshAll(&(window->rect));
}

void _win_move(int windowId, int x, int y)
{
    Window *window = windowFind(windowId);
    if (window == nullptr) {
        return;
    }

    Rect oldRect = window->rect;

    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }

    // Adding 2 here and clearing the low two bits later rounds to the nearest multiple of 4: 5
    // becomes 7 and then 4, 6 becomes 8. The clearing comes after the right-edge clamp and rounds
    // down, so it cannot push the window off the screen.
    if ((window->flags & WINDOW_ALIGN_X4) != 0) {
        x += 2;
    }

    if (x + window->width - 1 > _scr_size.right) {
        x = _scr_size.right - window->width + 1;
    }
    if (y + window->height - 1 > _scr_size.bottom) {
        y = _scr_size.bottom - window->height + 1;
    }

    if ((window->flags & WINDOW_ALIGN_X4) != 0) {
        x &= ~3;
    }

    window->rect.left = x;
    window->rect.top = y;
    window->rect.right = x + window->width - 1;
    window->rect.bottom = y + window->height - 1;

    if ((window->flags & WINDOW_HIDDEN) != 0) {
        return;
    }

    // The new place is painted first; the repaint of the old one then fills what the window
    // uncovered, without drawing over the part it still covers.
    _VEK_win_refresh(window, &(window->rect), nullptr);
    windowRefreshAll(&oldRect);
}

void windowRefresh(int windowId)
{
    Window *window = windowFind(windowId);
    if (window == nullptr) {
        return;
    }

    _VEK_win_refresh(window, &(window->rect), nullptr);
}

void windowRefreshRect(int windowId, const Rect *rect)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || rect == nullptr) {
        return;
    }

    Rect screenRect = *rect;
    screenRect.left += window->rect.left;
    screenRect.top += window->rect.top;
    screenRect.right += window->rect.left;
    screenRect.bottom += window->rect.top;

    _VEK_win_refresh(window, &screenRect, nullptr);
}

// Blits the part of a button's current image that meets r (a part of the window, screen
// coordinates) into the window's buffer.
static void windowBlitButton(Window *window, Button *button, const Rect *r)
{
    Rect buttonRect = button->rect;
    buttonRect.left += window->rect.left;
    buttonRect.top += window->rect.top;
    buttonRect.right += window->rect.left;
    buttonRect.bottom += window->rect.top;

    Rect part;
    if (rectIntersection(&buttonRect, r, &part) == -1) {
        return;
    }

    unsigned char *image = buttonGetShownImage(button, button->currentImage);
    if (image == nullptr) {
        return;
    }

    int buttonWidth = rectGetWidth(&buttonRect);
    // Skips the image rows above part and the columns left of it. In a button 20 wide, a part 2
    // rows down and 3 columns in is read from byte 43.
    const unsigned char *src =
        image + (part.top - buttonRect.top) * buttonWidth + (part.left - buttonRect.left);
    unsigned char *dest = window->buffer + (part.top - window->rect.top) * window->width
        + (part.left - window->rect.left);
    if ((button->flags & BUTTON_TRANSPARENT) != 0) {
        blitBufferToBufferTrans(
            src, rectGetWidth(&part), rectGetHeight(&part), buttonWidth, dest, window->width);
    } else {
        blitBufferToBuffer(
            src, rectGetWidth(&part), rectGetHeight(&part), buttonWidth, dest, window->width);
    }

    button->currentImage = image;
}

// Every button with an image, oldest first so that newer ones lie on top. The list runs newest
// first; one walk gathers them, as a screen's many image-less hit areas make each walk cost.
static void windowBlitButtons(Window *window, const Rect *r)
{
    constexpr int GATHERED = 64;
    Button *shown[GATHERED];
    int count = 0;
    Button *button = window->buttonListHead;
    for (; button != nullptr && count < GATHERED; button = button->next) {
        if (button->currentImage != nullptr) {
            shown[count++] = button;
        }
    }
    // A null button means the whole list was seen, so the array is complete and is drawn from its
    // end, the oldest. Otherwise the array filled up first and the list is walked back from its
    // tail.
    if (button == nullptr) {
        while (count > 0) {
            windowBlitButton(window, shown[--count], r);
        }
        return;
    }

    button = window->buttonListHead;
    while (button->next != nullptr) {
        button = button->next;
    }
    for (; button != nullptr; button = button->prev) {
        if (button->currentImage != nullptr) {
            windowBlitButton(window, button, r);
        }
    }
}

// A buffer of at least size bytes of the backdrop colour, kept between repaints so that a
// repaint cut into many pieces does not allocate and fill one buffer per piece.
static unsigned char *windowGetBackdrop(size_t size)
{
    // A change of _bk_color refills the buffer at its present size. When an allocation fails, the
    // old buffer and size stay valid and the caller skips its piece.
    if (size > gBackdropSize || gBackdropColor != _bk_color) {
        if (size > gBackdropSize) {
            unsigned char *buffer = (unsigned char *)internal_malloc(size);
            if (buffer == nullptr) {
                return nullptr;
            }
            internal_free(gBackdrop);
            gBackdrop = buffer;
            gBackdropSize = size;
        }
        memset(gBackdrop, _bk_color, gBackdropSize);
        gBackdropColor = _bk_color;
    }
    return gBackdrop;
}

// The wanted area starts as one rectangle, is cut by the visible windows above and, for the
// screen, by the cursor; what is left is a list of pieces copied one by one. The list becomes null
// when nothing is left to paint. Nodes come from _rect_malloc and go back through _rect_free as
// the list is used up.
void _VEK_win_refresh(Window *window, Rect *rect, unsigned char *dest)
{
    if (window == nullptr || rect == nullptr || (window->flags & WINDOW_HIDDEN) != 0) {
        return;
    }

    RectListNode *list = _rect_malloc();
    if (list == nullptr) {
        return;
    }

    list->next = nullptr;
    list->rect.left = rect->left > window->rect.left ? rect->left : window->rect.left;
    list->rect.top = rect->top > window->rect.top ? rect->top : window->rect.top;
    list->rect.right = rect->right < window->rect.right ? rect->right : window->rect.right;
    list->rect.bottom = rect->bottom < window->rect.bottom ? rect->bottom : window->rect.bottom;

    if (list->rect.right < list->rect.left || list->rect.bottom < list->rect.top) {
        _rect_free(list);
        return;
    }

    for (int index = gWindowIndexes[window->id] + 1; index < gWindowsLength && list != nullptr;
         index++) {
        Window *above = gWindows[index];
        if ((above->flags & WINDOW_HIDDEN) == 0) {
            _rect_clip_list(&list, &(above->rect));
        }
    }

    bool toScreen = dest == nullptr;
    // The area under a visible cursor is left alone here, and the cursor is redrawn afterwards.
    // Output to a buffer keeps that area.
    if (toScreen && list != nullptr && !cursorIsHidden()) {
        Rect mouseRect;
        mouseGetRect(&mouseRect);
        _rect_clip_list(&list, &mouseRect);
    }

    // Taken from the area asked for, not the clipped one, since dest is laid out for the full
    // rect. With rect 16 wide, a piece 2 rows down and 4 columns in starts at byte 36.
    int destPitch = rectGetWidth(rect);

    while (list != nullptr) {
        Rect *r = &(list->rect);
        int width = rectGetWidth(r);
        int height = rectGetHeight(r);

        if (window->buffer == nullptr) {
            if (toScreen) {
                unsigned char *backdrop = windowGetBackdrop((size_t)width * height);
                if (backdrop != nullptr) {
                    _scr_blit(backdrop, width, height, 0, 0, width, height, r->left, r->top);
                }
            } else {
                unsigned char *out =
                    dest + (r->top - rect->top) * destPitch + (r->left - rect->left);
                bufferFill(out, width, height, destPitch, _bk_color);
            }
        } else {
            // Buttons go into the window's buffer before the copy, so they cover what drawing
            // calls left there and change the buffer itself.
            windowBlitButtons(window, r);

            int srcX = r->left - window->rect.left;
            int srcY = r->top - window->rect.top;
            if (toScreen) {
                _scr_blit(window->buffer, window->width, window->height, srcX, srcY, width, height,
                    r->left, r->top);
            } else {
                unsigned char *out =
                    dest + (r->top - rect->top) * destPitch + (r->left - rect->left);
                blitBufferToBuffer(window->buffer + srcY * window->width + srcX, width, height,
                    window->width, out, destPitch);
            }
        }

        RectListNode *next = list->next;
        _rect_free(list);
        list = next;
    }

    // Needed when the area meets the cursor, whose rectangle was cut out above. During a
    // whole-area repaint this is left to windowRefreshAll, which does it once after the last
    // window.
    if (toScreen && !_doing_refresh_all && !cursorIsHidden()
        && _mouse_in(rect->left, rect->top, rect->right, rect->bottom)) {
        mouseShowCursor();
    }
}

void windowRefreshAll(Rect *rect)
{
    if (!gWindowSystemInitialized || rect == nullptr) {
        return;
    }

    // The former value is put back instead of false, so a call made inside another repaint does
    // not end the outer one's hold on the cursor.
    bool wasDoingRefreshAll = _doing_refresh_all;
    _doing_refresh_all = true;

    for (int index = 0; index < gWindowsLength; index++) {
        _VEK_win_refresh(gWindows[index], rect, nullptr);
    }

    _doing_refresh_all = wasDoingRefreshAll;

    if (!cursorIsHidden() && _mouse_in(rect->left, rect->top, rect->right, rect->bottom)) {
        mouseShowCursor();
    }
}

// buffer needs one byte for each pixel of the mouse rectangle, row by row. Bytes for parts beyond
// the screen edge are left unchanged, because _VEK_win_refresh clips to the window.
void _win_get_mouse_buf(unsigned char *buffer)
{
    if (!gWindowSystemInitialized || buffer == nullptr) {
        return;
    }

    Rect rect;
    mouseGetRect(&rect);

    bool wasDoingRefreshAll = _doing_refresh_all;
    _doing_refresh_all = true;

    for (int index = 0; index < gWindowsLength; index++) {
        _VEK_win_refresh(gWindows[index], &rect, buffer);
    }

    _doing_refresh_all = wasDoingRefreshAll;
}

Window *windowGetWindow(int windowId)
{
    return windowFind(windowId);
}

int windowGetCount()
{
    return gWindowSystemInitialized ? gWindowsLength : 0;
}

Window *windowGetByZOrder(int position)
{
    if (!gWindowSystemInitialized || position < 0 || position >= gWindowsLength) {
        return nullptr;
    }

    return gWindows[position];
}

unsigned char *windowGetBuffer(int windowId)
{
    Window *window = windowFind(windowId);
    return window != nullptr ? window->buffer : nullptr;
}

int windowGetWidth(int windowId)
{
    Window *window = windowFind(windowId);
    return window != nullptr ? window->width : -1;
}

int windowGetHeight(int windowId)
{
    Window *window = windowFind(windowId);
    return window != nullptr ? window->height : -1;
}

int windowGetRect(int windowId, Rect *rect)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || rect == nullptr) {
        return -1;
    }

    *rect = window->rect;
    return 0;
}

int windowGetAtPoint(int x, int y)
{
    if (!gWindowSystemInitialized) {
        return -1;
    }

    // Window 0 covers the screen, so a bare spot gives 0 and -1 means that the point is off the
    // screen.
    for (int index = gWindowsLength - 1; index >= 0; index--) {
        Window *window = gWindows[index];
        if (x >= window->rect.left && x <= window->rect.right && y >= window->rect.top
            && y <= window->rect.bottom) {
            return window->id;
        }
    }

    return -1;
}

void windowFill(int windowId, int x, int y, int width, int height, int color)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr) {
        return;
    }

    if (color == WINDOW_COLOR_BACKGROUND) {
        color = windowDefaultColorIndex(1);
    } else if ((color & 0xFF00) != 0) {
        color = windowResolveColor(color);
    }

    // Flag bits that are left over mean that nothing is filled; windowCreate counts on this.
    if ((color & ~0xFF) != 0) {
        return;
    }

    // Cut to the window.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    // An x past the right edge makes width negative here, which the test below catches.
    if (width > window->width - x) {
        width = window->width - x;
    }
    if (height > window->height - y) {
        height = window->height - y;
    }
    if (width <= 0 || height <= 0) {
        return;
    }

    bufferFill(window->buffer + y * window->width + x, width, height, window->width, color);
}

static bool windowHoldsPoint(const Window *window, int x, int y)
{
    return x >= 0 && y >= 0 && x < window->width && y < window->height;
}

void windowDrawLine(int windowId, int x1, int y1, int x2, int y2, int color)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr) {
        return;
    }

    // A line with an end outside is dropped whole rather than cut, because bufferDrawLine is told
    // the pitch but not the height.
    if (!windowHoldsPoint(window, x1, y1) || !windowHoldsPoint(window, x2, y2)) {
        return;
    }

    color = windowResolveColor(color);
    bufferDrawLine(window->buffer, window->width, x1, y1, x2, y2, color & 0xFF);
}

void windowDrawRect(int windowId, int left, int top, int right, int bottom, int color)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr) {
        return;
    }

    if (left > right) {
        int tmp = left;
        left = right;
        right = tmp;
    }
    if (top > bottom) {
        int tmp = top;
        top = bottom;
        bottom = tmp;
    }

    if (!windowHoldsPoint(window, left, top) || !windowHoldsPoint(window, right, bottom)) {
        return;
    }

    color = windowResolveColor(color);
    bufferDrawRect(window->buffer, window->width, left, top, right, bottom, color & 0xFF);
}

void windowDrawText(int windowId, const char *string, int width, int x, int y, int color)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr || string == nullptr) {
        return;
    }

    if (x < 0 || y < 0) {
        return;
    }

    if (width == 0) {
        width = (color & FONT_MONO) != 0 ? fontGetMonospacedStringWidth(string)
                                         : fontGetStringWidth(string);
    }

    // In a window 100 wide, text 30 wide at x 90 is dropped, or cut to 10 pixels with
    // WINDOW_TEXT_CLIP. At x 100 or beyond the cut leaves nothing and the next test returns.
    if (x + width > window->width) {
        if ((color & WINDOW_TEXT_CLIP) == 0) {
            return;
        }
        width = window->width - x;
    }

    if (width <= 0) {
        return;
    }

    int lineHeight = fontGetLineHeight();
    if (y + lineHeight > window->height) {
        return;
    }

    if ((color & WINDOW_TEXT_NO_FILL) == 0) {
        windowFill(windowId, x, y, width, lineHeight, window->color);
    }

    color = windowResolveColor(color);
    fontDrawText(window->buffer + y * window->width + x, string, width, window->width, color);

    if ((color & WINDOW_TEXT_REFRESH) != 0) {
        Rect rect;
        rect.left = window->rect.left + x;
        rect.top = window->rect.top + y;
        rect.right = rect.left + width;
        rect.bottom = rect.top + lineHeight;
        _VEK_win_refresh(window, &rect, nullptr);
    }
}

// A row takes one font line height, separators included. Width 0 is passed on, so a line is then
// measured by itself, and an empty line leaves a blank row.
void _win_text(int windowId, char **lines, int count, int width, int x, int y, int color)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr || lines == nullptr) {
        return;
    }

    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < count; index++) {
        int lineY = y + index * lineHeight;
        const char *line = lines[index];
        if (line != nullptr && *line != '\0') {
            windowDrawText(windowId, line, width, x, lineY, color);
        } else if (width != 0) {
            // Two lines one pixel apart in different colours form the separator. With a line
            // height of 10 they lie 5 and 6 pixels below the row's top, and width 50 at x 10
            // covers columns 10 to 59.
            int separatorY = lineY + lineHeight / 2;
            windowDrawLine(
                windowId, x, separatorY, x + width - 1, separatorY, WINDOW_COLOR_DEFAULT_3);
            windowDrawLine(
                windowId, x, separatorY + 1, x + width - 1, separatorY + 1, WINDOW_COLOR_DEFAULT_2);
        }
    }
}

void windowDrawBorder(int windowId)
{
    Window *window = windowFind(windowId);
    if (window == nullptr || window->buffer == nullptr) {
        return;
    }

    int width = window->width;
    int height = window->height;
    // The inner frame needs its 5-pixel margins on every side.
    if (width < 2 * WINDOW_BORDER_MARGIN + 1 || height < 2 * WINDOW_BORDER_MARGIN + 1) {
        return;
    }

    unsigned char *buffer = window->buffer;
    int margin = WINDOW_BORDER_MARGIN;
    // The bands are changed in place. The top and bottom ones leave out the corners because the
    // side bands run the full height, so no pixel is lightened twice in one call.
    _lighten_buf(buffer + margin, width - 2 * margin, margin, width);
    _lighten_buf(buffer, margin, height, width);
    _lighten_buf(buffer + width - margin, margin, height, width);
    _lighten_buf(buffer + (height - margin) * width + margin, width - 2 * margin, margin, width);

    bufferDrawRect(buffer, width, 0, 0, width - 1, height - 1, _colorTable[0]);

    int color2 = windowDefaultColorIndex(2);
    int color3 = windowDefaultColorIndex(3);
    bufferDrawRectShadowed(buffer, width, 1, 1, width - 2, height - 2, color2, color3);
    // The two colours are swapped against the outer frame, so the inner edge is shaded the
    // opposite way.
    bufferDrawRectShadowed(
        buffer, width, margin, margin, width - margin - 1, height - margin - 1, color3, color2);
}

void programWindowSetTitle(const char *title)
{
    if (title == nullptr) {
        return;
    }

    // A caller may pass gProgramWindowTitle itself, and strncpy must not copy a buffer onto
    // itself.
    if (title != gProgramWindowTitle) {
        strncpy(gProgramWindowTitle, title, sizeof(gProgramWindowTitle) - 1);
    }
    gProgramWindowTitle[sizeof(gProgramWindowTitle) - 1] = '\0';

    // Before the SDL window exists the text is just kept, for the video mode init to read.
    if (gSdlWindow != nullptr) {
        SDL_SetWindowTitle(gSdlWindow, gProgramWindowTitle);
    }
}

// SDL's own cursor is turned on for the box and off after it, whatever its state was before. A
// null text is shown as an empty one.
int showMesageBox(const char *text)
{
    SDL_Cursor *previousCursor = SDL_GetCursor();
    SDL_Cursor *arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow != nullptr) {
        SDL_SetCursor(arrow);
    }
    SDL_ShowCursor(SDL_ENABLE);

    if (gMessageBoxProc != nullptr) {
        gMessageBoxProc(text != nullptr ? text : "");
    } else if (SDL_ShowSimpleMessageBox(
                   SDL_MESSAGEBOX_ERROR, nullptr, text != nullptr ? text : "", nullptr)
        != 0) {
        // Without a desktop to show it on, the text must still reach someone.
        fprintf(stderr, "%s\n", text != nullptr ? text : "");
    }

    SDL_ShowCursor(SDL_DISABLE);
    // The old cursor goes back before the arrow is freed, so the arrow is no longer in use by
    // then.
    if (previousCursor != nullptr) {
        SDL_SetCursor(previousCursor);
    }
    if (arrow != nullptr) {
        SDL_FreeCursor(arrow);
    }

    return 1;
}

void windowManagerSetMessageBoxProc(MessageBoxProc *proc)
{
    gMessageBoxProc = proc;
}

// Turns flag bits into an fopen-style mode: 0x200 gives rb, 0x101 gives wt, and 0x1 wins over
// 0x10. Two letters and the terminator fit in mode.
int paletteOpenFileImpl(const char *path, int flags)
{
    char mode[4];
    int length = 0;

    if ((flags & 0x1) != 0) {
        mode[length++] = 'w';
    } else if ((flags & 0x10) != 0) {
        mode[length++] = 'a';
    } else {
        mode[length++] = 'r';
    }

    if ((flags & 0x100) != 0) {
        mode[length++] = 't';
    } else if ((flags & 0x200) != 0) {
        mode[length++] = 'b';
    }
    mode[length] = '\0';

    XFile *stream = fileOpen(path, mode);
    if (stream == nullptr) {
        return -1;
    }

    // The palette code holds a file as an int, and a pointer can be wider than that, so the stream
    // is handed over as a registry handle.
    return ptrToInt(stream);
}

int paletteReadFileImpl(int handle, void *buffer, size_t size)
{
    XFile *stream = (XFile *)intToPtr(handle);
    if (stream == nullptr) {
        return -1;
    }

    // With an item size of 1 the result counts bytes.
    return (int)fileRead(buffer, 1, size, stream);
}

// The handle must not be used after this call. One that leads to no stream gives -1.
int paletteCloseFileImpl(int handle)
{
    XFile *stream = (XFile *)intToPtr(handle, true);
    if (stream == nullptr) {
        return -1;
    }

    return fileClose(stream);
}
