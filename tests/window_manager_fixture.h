#pragma once
// A window manager on a small 8-bit screen without a display: the screen blits land in a test
// picture that counts how often each pixel was written.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "db.h"
#include "debug.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "input.h"
#include "mouse.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"

struct TestScreen {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    std::vector<int> writes;  // per pixel, since the last clearWrites
    int blits = 0;

    void reset(int w, int h)
    {
        width = w;
        height = h;
        pixels.assign((size_t)w * h, 0xEE);
        writes.assign((size_t)w * h, 0);
        blits = 0;
    }

    void clearWrites()
    {
        writes.assign(writes.size(), 0);
        blits = 0;
    }

    unsigned char at(int x, int y) const
    {
        return pixels[(size_t)y * width + x];
    }
};

inline TestScreen gTestScreen;
inline int gTestScreenWidth = 160;
inline int gTestScreenHeight = 120;
inline int gTestVideoExitCalls = 0;
inline int gTestVideoInitResult = 0;
inline std::vector<std::string> gTestMessageBoxTexts;

inline void testScreenBlit(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY)
{
    (void)bufferHeight;
    gTestScreen.blits++;
    if (width <= 0 || height <= 0) {
        return;
    }
    // A blit outside the screen would be a fault of the caller. Row by row through pointers: the
    // tests' code is unoptimised, and a pixel at a time this took most of a screen test's time.
    if (destX < 0 || destY < 0 || destX + width > gTestScreen.width
        || destY + height > gTestScreen.height) {
        ADD_FAILURE() << "blit of " << width << "x" << height << " at " << destX << "," << destY;
        return;
    }
    for (int y = 0; y < height; y++) {
        size_t index = (size_t)(destY + y) * gTestScreen.width + destX;
        memcpy(
            gTestScreen.pixels.data() + index, buffer + (size_t)(srcY + y) * pitch + srcX, width);
        int *writes = gTestScreen.writes.data() + index;
        for (int *end = writes + width; writes != end; writes++) {
            (*writes)++;
        }
    }
}

// The blits the test screen replaced, put back when it closes: a later test in the same
// process must not draw into a picture that is gone.
inline ScreenBlitFunc *gTestSavedScreenBlit = nullptr;
inline ScreenBlitFunc *gTestSavedMouseBlit = nullptr;
inline ScreenTransBlitFunc *gTestSavedMouseBlitTrans = nullptr;

inline int testVideoInit()
{
    if (gTestVideoInitResult != 0) {
        return gTestVideoInitResult;
    }
    if (directDrawInit(gTestScreenWidth, gTestScreenHeight, 8) == -1) {
        return -1;
    }
    if (_scr_blit != testScreenBlit) {
        gTestSavedScreenBlit = _scr_blit;
        gTestSavedMouseBlit = _mouse_blit;
        gTestSavedMouseBlitTrans = _mouse_blit_trans;
    }
    _scr_size = { 0, 0, gTestScreenWidth - 1, gTestScreenHeight - 1 };
    _scr_blit = testScreenBlit;
    _mouse_blit = testScreenBlit;
    _mouse_blit_trans = nullptr;
    gTestScreen.reset(gTestScreenWidth, gTestScreenHeight);
    return 0;
}

inline void testVideoExit()
{
    gTestVideoExitCalls++;
    directDrawFree();
    if (_scr_blit == testScreenBlit) {
        _scr_blit = gTestSavedScreenBlit;
        _mouse_blit = gTestSavedMouseBlit;
        _mouse_blit_trans = gTestSavedMouseBlitTrans;
    }
}

inline void testMessageBox(const char *text)
{
    gTestMessageBoxTexts.push_back(text);
}

// Distinct palette indices for black and the six default colours.
inline constexpr unsigned char TEST_BLACK = 201;
inline constexpr unsigned char TEST_DEFAULT_COLORS[6] = { 211, 212, 213, 214, 215, 216 };
inline constexpr unsigned char TEST_RED = TEST_DEFAULT_COLORS[5];  // default colour 6 is red

class WindowManagerFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));
        saveColors();
        fontManagerReset();
        gTestVideoExitCalls = 0;
        gTestVideoInitResult = 0;
        gTestMessageBoxTexts.clear();
        windowManagerSetMessageBoxProc(testMessageBox);
        mSavedScreen = _scr_size;
        mSavedBlit = _scr_blit;
        mSavedMouseBlit = _mouse_blit;
        mSavedMouseBlitTrans = _mouse_blit_trans;
        if (initOnSetUp()) {
            ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
            setColors();
        }
    }

    void TearDown() override
    {
        windowManagerExit();
        textFontsExit();
        fontManagerReset();
        dbExit();
        windowManagerSetMessageBoxProc(nullptr);
        restoreColors();
        _scr_size = mSavedScreen;
        _scr_blit = mSavedBlit;
        _mouse_blit = mSavedMouseBlit;
        _mouse_blit_trans = mSavedMouseBlitTrans;
        mChdir.reset();
    }

    virtual bool initOnSetUp()
    {
        return true;
    }

    // The colour file is missing, so the tables are whatever they were: pin what tests read.
    void setColors()
    {
        _colorTable[0] = TEST_BLACK;
        for (int index = 0; index < WINDOW_DEFAULT_COLOR_COUNT; index++) {
            _colorTable[_VEK_wcolor[index]] = TEST_DEFAULT_COLORS[index];
        }
    }

    void saveColors()
    {
        mSavedColorTable.assign(_colorTable, _colorTable + COLOR_TABLE_SIZE);
    }

    void restoreColors()
    {
        std::copy(mSavedColorTable.begin(), mSavedColorTable.end(), _colorTable);
    }

    // Fills a window with a pattern of its own, so that every pixel tells whose it is.
    static void paintPattern(int windowId)
    {
        unsigned char *buffer = windowGetBuffer(windowId);
        int width = windowGetWidth(windowId);
        int height = windowGetHeight(windowId);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                buffer[y * width + x] = (unsigned char)(1 + (windowId * 29 + x * 3 + y * 7) % 199);
            }
        }
    }

    // Painter's algorithm over the given bottom-to-top order, window 0 as the backdrop 0.
    static std::vector<unsigned char> paintReference(const std::vector<int> &order)
    {
        std::vector<unsigned char> picture((size_t)gTestScreenWidth * gTestScreenHeight, 0);
        for (int windowId : order) {
            Window *window = windowGetWindow(windowId);
            if (window == nullptr || window->buffer == nullptr
                || (window->flags & WINDOW_HIDDEN) != 0) {
                continue;
            }
            for (int y = window->rect.top; y <= window->rect.bottom; y++) {
                for (int x = window->rect.left; x <= window->rect.right; x++) {
                    picture[(size_t)y * gTestScreenWidth + x] =
                        window->buffer[(y - window->rect.top) * window->width
                            + (x - window->rect.left)];
                }
            }
        }
        return picture;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mSavedColorTable;
    Rect mSavedScreen;
    ScreenBlitFunc *mSavedBlit;
    ScreenBlitFunc *mSavedMouseBlit;
    ScreenTransBlitFunc *mSavedMouseBlitTrans;
};
