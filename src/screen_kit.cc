/*
 * Gathers what a modal screen borrows from the game in one kit: entering saves the modal state and
 * the font, the load, lock and create calls fill the kit, and leaving gives it back. Pictures are
 * cut to a clip rectangle and text to its buffer before anything is written. The button row and
 * plate helpers build their images in the kit, which therefore has to last as long as the window.
 * The remaining functions time frames, repeat the step of a held arrow and answer shared keys.
 */
#include "screen_kit.h"

#include <algorithm>
#include <string.h>

#include "button.h"
#include "color.h"
#include "cycle.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "map.h"
#include "preferences.h"
#include "video.h"
#include "window_manager.h"

// Both are indexes into _colorTable, looked up for each button row, not palette numbers
// themselves.
static constexpr int SCREEN_KIT_LABEL_COLOR = 0x4A23;
static constexpr int SCREEN_KIT_PRESSED_LABEL_COLOR = 0x3983;

ScopedScreenKit::~ScopedScreenKit()
{
    screenKitLeave(this);
}

int screenKitEnter(ScreenKit *kit, int gameModeBit, int flags)
{
    // A second entry would take the state the first one made for the state to give back.
    if (kit->entered) {
        debugPrint("\nscreenKitEnter: the screen is already entered\n");
        return -1;
    }
    kit->gameModeBit = gameModeBit;
    if (gameModeBit != 0) {
        GameMode::enterGameMode(gameModeBit);
    }
    gameModalScreenEnter(&kit->modal, flags);
    kit->oldFont = fontGetCurrent();
    kit->entered = true;
    return 0;
}

// A window, art or messages may be held without an entry, so they are released before the entered
// test. Font, modal state and game mode go back only when screenKitEnter had taken them.
void screenKitLeave(ScreenKit *kit)
{
    // The window goes before the images, because its buttons were given pointers into them.
    if (kit->window != -1) {
        windowDestroy(kit->window);
        kit->window = -1;
    }
    // Swapping with an empty vector releases the outer storage too, which clear would keep.
    std::vector<std::vector<unsigned char>>().swap(kit->buttonImages);
    for (FrmImage &image : kit->art) {
        image.unlock();
    }
    if (kit->messagesLoaded) {
        messageListFree(&kit->messages);
        kit->messagesLoaded = false;
    }
    if (!kit->entered) {
        return;
    }
    // Cleared before the calls below, so a second leave reached from beforeResume stops at the
    // test above.
    kit->entered = false;
    if (kit->oldFont != -1) {
        fontSetCurrent(kit->oldFont);
    }
    if (kit->beforeResume == nullptr) {
        gameModalScreenLeave(&kit->modal);
    } else {
        // With both flags cleared, gameModalScreenLeave is told that neither colour cycling nor
        // the map view was running. beforeResume gets its turn in that gap, and the copy remembers
        // what to start afterwards.
        GameModalScreen resume = kit->modal;
        kit->modal.colorCycleWasEnabled = false;
        kit->modal.isoWasEnabled = false;
        gameModalScreenLeave(&kit->modal);
        kit->beforeResume();
        if (resume.colorCycleWasEnabled) {
            colorCycleEnable();
        }
        if (resume.isoWasEnabled) {
            isoEnable();
        }
    }
    if (kit->gameModeBit != 0) {
        GameMode::exitGameMode(kit->gameModeBit);
    }
}

bool screenKitLoadMessages(ScreenKit *kit, const char *fileName)
{
    // The result is also the mark by which screenKitLeave knows whether there is a list to free.
    kit->messagesLoaded = gameMessageListLoad(&kit->messages, fileName);
    return kit->messagesLoaded;
}

const char *screenKitText(ScreenKit *kit, int number)
{
    return getmsg(&kit->messages, &kit->messageItem, number);
}

// Too many ids are refused before anything is locked. After a later failure the pieces already
// locked stay so until screenKitLeave.
bool screenKitLockArt(ScreenKit *kit, const int *ids, int count)
{
    if (count > SCREEN_KIT_ART_MAX) {
        return false;
    }
    for (int index = 0; index < count; index++) {
        if (!kit->art[index].lock(buildFid(OBJ_TYPE_INTERFACE, ids[index], 0, 0, 0))
            || kit->art[index].getWidth() <= 0) {
            return false;
        }
    }
    return true;
}

int screenKitCreateWindow(ScreenKit *kit, int x, int y, int width, int height, int color, int flags)
{
    kit->window = windowCreate(x, y, width, height, color, flags);
    return kit->window;
}

// Only clip bounds the writes, so it must lie within the destination buffer.
void screenKitBlit(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch, const Rect &clip, int x, int y, bool transparent)
{
    if (src == nullptr || dest == nullptr) {
        return;
    }
    // The visible part, in the picture's own coordinates. A picture 10 wide at x = -3 with a clip
    // from 0 to 99 gets left 3 and right 10, so 7 columns go to destination column 0.
    int left = std::max(0, clip.left - x);
    int top = std::max(0, clip.top - y);
    int right = std::min(width, clip.right + 1 - x);
    int bottom = std::min(height, clip.bottom + 1 - y);
    if (right <= left || bottom <= top) {
        return;
    }
    const unsigned char *from = src + (size_t)top * srcPitch + left;
    unsigned char *to = dest + (size_t)(y + top) * destPitch + x + left;
    if (transparent) {
        blitBufferToBufferTrans(from, right - left, bottom - top, srcPitch, to, destPitch);
    } else {
        blitBufferToBuffer(from, right - left, bottom - top, srcPitch, to, destPitch);
    }
}

void screenKitDrawText(
    unsigned char *buffer, int width, int height, int x, int y, const char *text, int color)
{
    screenKitDrawText(buffer, width, height, x, y, text, color, width);
}

void screenKitDrawText(unsigned char *buffer, int width, int height, int x, int y, const char *text,
    int color, int maxWidth)
{
    if (buffer == nullptr || x < 0 || y < 0 || x >= width || y + fontGetLineHeight() > height) {
        return;
    }
    // The smaller of maxWidth and the room to the right edge counts: at x = 90 in a buffer 100
    // wide, a maxWidth of 50 becomes 10.
    fontDrawText(buffer + y * width + x, text, std::min(maxWidth, width - x), width, color);
}

static void screenKitSetSounds(int button, int sounds)
{
    // Indexed by ScreenKitSounds, so the rows must keep the order of that enum. A value past the
    // table leaves the button without callbacks.
    static const struct {
        ButtonCallback *press;
        ButtonCallback *release;
    } kSounds[] = {
        { nullptr, nullptr },
        { _gsound_lrg_butt_press, _gsound_lrg_butt_release },
        { _gsound_red_butt_press, _gsound_red_butt_release },
        { _gsound_med_butt_press, _gsound_med_butt_release },
        { _gsound_lrg_butt_press, nullptr },
        { _gsound_red_butt_press, nullptr },
        { _gsound_med_butt_press, nullptr },
    };

    if (button != -1 && sounds > SCREEN_KIT_SOUNDS_NONE
        && sounds < (int)(sizeof(kSounds) / sizeof(*kSounds))) {
        buttonSetCallbacks(button, kSounds[sounds].press, kSounds[sounds].release);
    }
}

int screenKitButton(int window, int x, int y, int width, int height, int code, unsigned char *up,
    unsigned char *down, int sounds, int flags)
{
    int button =
        buttonCreate(window, x, y, width, height, -1, -1, -1, code, up, down, nullptr, flags);
    screenKitSetSounds(button, sounds);
    return button;
}

int screenKitHeldButton(int window, int x, int y, int width, int height, int pressCode,
    int releaseCode, unsigned char *up, unsigned char *down, int sounds, int flags)
{
    // releaseCode is given twice, for the pointer leaving and for the button coming up, so
    // screenKitScrollHeld ends either way.
    int button = buttonCreate(window, x, y, width, height, -1, releaseCode, pressCode, releaseCode,
        up, down, nullptr, flags);
    screenKitSetSounds(button, sounds);
    return button;
}

void screenKitButtonRow(
    ScreenKit *kit, const ScreenKitButtonRow &row, const char *const *labels, int count)
{
    int width = row.up->getWidth();
    int height = row.up->getHeight();
    size_t size = (size_t)width * height;
    size_t downSize = (size_t)row.down->getWidth() * row.down->getHeight();
    int lineHeight = fontGetLineHeight();

    // Both images have the size of the up art. If the down art is smaller, only its own bytes are
    // copied and the rest stay zero: 200 and 160 bytes leave the last 40 clear.
    const struct {
        const FrmImage *art;
        size_t size;
        int color;
    } states[2] = {
        { row.up, size, _colorTable[SCREEN_KIT_LABEL_COLOR] },
        { row.down, std::min(size, downSize), _colorTable[SCREEN_KIT_PRESSED_LABEL_COLOR] },
    };

    for (int index = 0; index < count; index++) {
        // A label wider than the button starts at its left edge: width 50 and text 70 would
        // otherwise give -10.
        int labelX = std::max((width - fontGetStringWidth(labels[index])) / 2 + row.labelDx, 0);
        int labelY = row.labelY >= 0 ? row.labelY : std::max((height - lineHeight) / 2 + 1, 0);
        unsigned char *images[2];
        for (int state = 0; state < 2; state++) {
            // Later additions may move the inner vectors, but a moved vector keeps its storage, so
            // the pointers collected in images remain valid.
            std::vector<unsigned char> &image =
                kit->buttonImages.emplace_back(size + row.spareBytes);
            memcpy(image.data(), states[state].art->getData(), states[state].size);
            screenKitDrawText(
                image.data(), width, height, labelX, labelY, labels[index], states[state].color);
            images[state] = image.data();
        }
        screenKitButton(kit->window, row.x, row.y + index * row.step, width, height,
            row.firstCode + index, images[0], images[1], row.sounds);
    }
}

Rect screenKitLabelPlate(int x, int y, int artWidth, int artHeight, int labelX, const char *label)
{
    int labelRight = labelX + fontGetStringWidth(label);
    // Rect edges are inclusive, hence the -1. Art 20 wide at x = 10 with a label 40 wide from 35
    // gives a right edge of max(75, 30) - 1 = 74.
    return { x, y, std::max(labelRight, x + artWidth) - 1,
        y + std::max(artHeight, fontGetLineHeight()) - 1 };
}

int screenKitPlateButton(ScreenKit *kit, int window, const Rect &plate, int x, int y,
    const unsigned char *up, const unsigned char *down, int artWidth, int artHeight, int code,
    int sounds)
{
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    int width = plate.right - plate.left + 1;
    int height = plate.bottom - plate.top + 1;
    // The plate must lie in the window and the art in the plate; otherwise the copy below would
    // read outside the window's buffer.
    bool fits = buffer != nullptr && plate.left >= 0 && plate.top >= 0 && plate.right < pitch
        && plate.bottom < windowGetHeight(window) && x >= plate.left && y >= plate.top
        && x + artWidth - 1 <= plate.right && y + artHeight - 1 <= plate.bottom;
    if (!fits) {
        return screenKitButton(window, x, y, artWidth, artHeight, code, (unsigned char *)up,
            (unsigned char *)down, sounds);
    }
    // The window's pixels are copied as they are now, so background and label have to be drawn
    // before this call.
    for (const unsigned char *art : { up, down }) {
        std::vector<unsigned char> image((size_t)width * height);
        blitBufferToBuffer(
            buffer + plate.top * pitch + plate.left, width, height, pitch, image.data(), width);
        screenKitBlit(art, artWidth, artHeight, artWidth, image.data(), width,
            Rect { 0, 0, width - 1, height - 1 }, x - plate.left, y - plate.top, true);
        kit->buttonImages.push_back(std::move(image));
    }
    // The two newest entries are this button's up and down images, in the order of the loop above.
    size_t count = kit->buttonImages.size();
    return screenKitButton(window, plate.left, plate.top, width, height, code,
        kit->buttonImages[count - 2].data(), kit->buttonImages[count - 1].data(), sounds);
}

void screenKitEndFrame()
{
    renderPresent();
    sharedFpsLimiter.throttle();
}

void screenKitEndFrameAfter(unsigned int start, unsigned int ms)
{
    unsigned int elapsed = getTicksSince(start);
    // The test also keeps the unsigned subtraction from wrapping when the frame has already taken
    // longer than ms.
    if (elapsed < ms) {
        inputBlockForTocks(ms - elapsed);
    }
    screenKitEndFrame();
}

void screenKitScrollHeld(
    void (*step)(void *context), void *context, int releaseCode, unsigned int frameMs)
{
    step(context);
    double rate = 5.0;
    for (int frame = 1;; frame++) {
        unsigned int start = getTicks();
        sharedFpsLimiter.mark();
        int input = inputGetInput();
        // Checked before the step, so a release adds no further movement.
        if (input == releaseCode || _game_user_wants_to_quit != 0) {
            screenKitEndFrame();
            return;
        }
        unsigned int ms = frameMs;
        // First true at frame 15. From there the frames last 200, 166, 142 ms and so on, down to
        // 41 ms at 24 steps a second.
        if (frame > 14.4) {
            step(context);
            ms = (unsigned int)(1000.0 / rate);
            rate = std::min(rate + 1.0, 24.0);
        }
        screenKitEndFrameAfter(start, ms);
    }
}

// A known key whose bit is missing from keys counts as not handled, so the screen can still use
// it. True says the key was taken, not what was answered in the quit dialog.
bool screenKitHandleKey(int code, int keys)
{
    switch (code) {
        case KEY_F10:
        case 17:  // Ctrl-Q
        case 24:  // Ctrl-X
            if ((keys & SCREEN_KIT_KEYS_QUIT) == 0) {
                return false;
            }
            showQuitConfirmationDialog();
            return true;
        case '+':
        case '=':
        case '-':
        case '_':
            if ((keys & SCREEN_KIT_KEYS_BRIGHTNESS) == 0) {
                return false;
            }
            if (code == '+' || code == '=') {
                brightnessIncrease();
            } else {
                brightnessDecrease();
            }
            return true;
        case KEY_F12:
            if ((keys & SCREEN_KIT_KEYS_SCREENSHOT) == 0) {
                return false;
            }
            takeScreenshot();
            return true;
        default:
            return false;
    }
}
