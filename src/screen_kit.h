#pragma once
// What every modal screen shares: stepping into and out of the modal state with what the screen
// holds (messages, art, button images, window, font), clipped drawing, labelled buttons, the end
// of a frame, held-arrow scrolling and the keys every screen answers.
#include <vector>

#include "art.h"
#include "game.h"
#include "geometry.h"
#include "message.h"
#include "window_manager.h"

static constexpr int SCREEN_KIT_ART_MAX = 12;

enum ScreenKitFlags {
    SCREEN_KIT_COVERS_MAP = GAME_MODAL_SCREEN_COVERS_MAP,    // hides the hex and bouncing cursors
    SCREEN_KIT_OWN_PALETTE = GAME_MODAL_SCREEN_OWN_PALETTE,  // pauses colour cycling
    SCREEN_KIT_KEEPS_MAP = GAME_MODAL_SCREEN_KEEPS_MAP,      // the map view runs on beneath
};

enum ScreenKitSounds {
    SCREEN_KIT_SOUNDS_NONE,
    SCREEN_KIT_SOUNDS_LARGE,   // the large buttons' clicks
    SCREEN_KIT_SOUNDS_RED,     // the round red buttons' clicks
    SCREEN_KIT_SOUNDS_MEDIUM,  // the medium buttons' clicks
    // The same with a click on the press alone.
    SCREEN_KIT_SOUNDS_LARGE_PRESS,
    SCREEN_KIT_SOUNDS_RED_PRESS,
    SCREEN_KIT_SOUNDS_MEDIUM_PRESS,
};

enum ScreenKitKeys {
    SCREEN_KIT_KEYS_QUIT = 0x1,        // F10, Ctrl-Q and Ctrl-X ask whether to quit
    SCREEN_KIT_KEYS_BRIGHTNESS = 0x2,  // '+' and '=' brighter, '-' and '_' darker
    SCREEN_KIT_KEYS_SCREENSHOT = 0x4,  // F12
    SCREEN_KIT_KEYS_ALL = 0x7,
};

// One open screen. Everything it holds goes back, in reverse, when it is left, so each way out of
// a screen's loop puts the game as the screen found it. A screen's file-level kit is left by the
// screen; one that lives in a call is a ScopedScreenKit.
struct ScreenKit {
    bool entered = false;
    int gameModeBit = 0;  // 0 for a screen outside the game
    GameModalScreen modal = {};
    int oldFont = -1;
    MessageList messages = {};
    MessageListItem messageItem = {};
    bool messagesLoaded = false;
    FrmImage art[SCREEN_KIT_ART_MAX];
    std::vector<std::vector<unsigned char>> buttonImages;  // up and down image of each button
    int window = -1;
    // Run on leaving once the window is gone and the cursor is back, before colour cycling
    // resumes and the map view starts: a palette fading in must not be cycled mid-fade.
    void (*beforeResume)() = nullptr;

    ScreenKit() = default;
    ScreenKit(const ScreenKit &) = delete;
    ScreenKit &operator=(const ScreenKit &) = delete;
};

// Left on every way out of the call. Not for file-level kits: their destructors would run after
// the exit handlers have taken the window manager down.
struct ScopedScreenKit : ScreenKit {
    ~ScopedScreenKit();
};

// Sets the game-mode bit, stops the map view, shows the arrow and by the flags hides the cursor
// objects and pauses colour cycling; remembers the font. Leaving undoes it all, safe twice.
// -1 (logged) for a kit already entered, which keeps what it found at its first entry.
int screenKitEnter(ScreenKit *kit, int gameModeBit, int flags);
void screenKitLeave(ScreenKit *kit);

// The message file of the message folder; false when it cannot be read (nothing held).
bool screenKitLoadMessages(ScreenKit *kit, const char *fileName);
const char *screenKitText(ScreenKit *kit, int number);
// Interface art by index into kit->art in order; false when a piece is missing.
bool screenKitLockArt(ScreenKit *kit, const int *ids, int count);
int screenKitCreateWindow(
    ScreenKit *kit, int x, int y, int width, int height, int color, int flags);  // -1 on failure

// A copy of the picture at (x, y) of the destination, cut to clip (inclusive edges).
void screenKitBlit(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch, const Rect &clip, int x, int y, bool transparent);
// Text in the current font; left out unless its first line fits from x to the bottom.
void screenKitDrawText(
    unsigned char *buffer, int width, int height, int x, int y, const char *text, int color);
// The same cut at maxWidth pixels from x as well.
void screenKitDrawText(unsigned char *buffer, int width, int height, int x, int y, const char *text,
    int color, int maxWidth);

// A button from its up and down images with the release code, its sounds (ScreenKitSounds) and
// button flags; -1 when not made.
int screenKitButton(int window, int x, int y, int width, int height, int code, unsigned char *up,
    unsigned char *down, int sounds, int flags = BUTTON_TRANSPARENT);
// A button held down: pressCode as it goes down, releaseCode (-1 none) when it is let go or
// the mouse leaves it.
int screenKitHeldButton(int window, int x, int y, int width, int height, int pressCode,
    int releaseCode, unsigned char *up, unsigned char *down, int sounds,
    int flags = BUTTON_TRANSPARENT);

// Buttons down a column, each from copies of the up and down art with its label in the current
// font and the colours 0x4A23 and 0x3983, centred plus labelDx, one pixel down; the copies, held
// by the kit, carry spare bytes.
struct ScreenKitButtonRow {
    const FrmImage *up;
    const FrmImage *down;
    int x;
    int y;
    int step;  // from one button's top to the next
    int labelDx;
    size_t spareBytes;
    int firstCode;    // button i sends firstCode + i
    int sounds;       // ScreenKitSounds
    int labelY = -1;  // the label's top row; -1 centres it one pixel down
};

void screenKitButtonRow(
    ScreenKit *kit, const ScreenKitButtonRow &row, const char *const *labels, int count);

// The plate of a round button at (x, y) and its label from labelX on, in the current font.
Rect screenKitLabelPlate(int x, int y, int artWidth, int artHeight, int labelX, const char *label);
// A round button on a plate with its label that a click anywhere on the plate presses: the
// button spans plate (window coordinates, inclusive), its images are the window's pixels there
// with the up or down art (colour 0 clear) at (x, y); kit holds them. Only the art's own size
// when the plate does not hold the art. -1 when not made.
int screenKitPlateButton(ScreenKit *kit, int window, const Rect &plate, int x, int y,
    const unsigned char *up, const unsigned char *down, int artWidth, int artHeight, int code,
    int sounds);

void screenKitEndFrame();  // present and wait out the frame
// The same for a frame that began at start and lasts at least ms.
void screenKitEndFrameAfter(unsigned int start, unsigned int ms);

// A held arrow: one step at once, then after 14.4 frames of frameMs one a frame, faster and
// faster up to 24 a second, until releaseCode arrives or a quit is asked for.
void screenKitScrollHeld(
    void (*step)(void *context), void *context, int releaseCode, unsigned int frameMs);

// The keys of keys (ScreenKitKeys) that every screen answers; true when code was one of them.
bool screenKitHandleKey(int code, int keys);
