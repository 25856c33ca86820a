#pragma once
// A screen under a real X server (Xvfb) on the real 640 x 480 video mode, drawn from the
// generated content set (written once per suite) with its fonts, art and palette; a ticker runs
// a test's code on every frame of a screen's own loop, and what the windows show is compared
// with golden images under ASHVALE_GOLDEN_DIR (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "color.h"
#include "content_writer.h"
#include "db.h"
#include "font_manager.h"
#include "harness.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "korva_config.h"
#include "palette.h"
#include "screen_golden.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"

// Frames of the loops that run reach a test: onFrame runs on each, with the frame's number; past
// escapeAfter frames (when set) Escape ends a loop that ignores its input.
struct ScreenFrames {
    static std::function<void(int frame)> &onFrame()
    {
        static std::function<void(int)> callback;
        return callback;
    }

    static int &frame()
    {
        static int count = 0;
        return count;
    }

    static int &escapeAfter()
    {
        static int frames = 0;
        return frames;
    }

    static void frameTicker()
    {
        if (onFrame()) {
            onFrame()(frame()++);
            if (escapeAfter() > 0 && frame() > escapeAfter()) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        }
    }

    // Counts from 0 with nothing to run yet, and hooks the ticker.
    static void framesStart(int escape = 0)
    {
        onFrame() = nullptr;
        frame() = 0;
        escapeAfter() = escape;
        tickersRemove(frameTicker);
        tickersAdd(frameTicker);
    }

    static void framesStop()
    {
        tickersRemove(frameTicker);
        onFrame() = nullptr;
    }
};

class ContentWindowFixture : public testing::Test, protected ScreenFrames {
protected:
    // Building the content set takes a while.
    static void SetUpTestSuite()
    {
        gContentDir = new TempDir();
        gContentWritten = contentWriteFolder(harnessContentSet(), gContentDir->path());
    }

    static void TearDownTestSuite()
    {
        delete gContentDir;
        gContentDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(gContentWritten);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mSystem = settings.system;
        mChdir = std::make_unique<ScopedChdir>(gContentDir->path());
        settings.system.language = "english";
        settings.system.master_patches = "patches";
        settings.system.art_cache_size = 8;
        char program[] = "game";
        char *argv[] = { program };
        ASSERT_TRUE(korvaConfigInit(1, argv));
        mKorva = true;
        ASSERT_EQ(dbOpen(gContentDir->path().c_str(), 0, "patches", 0), 0);
        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        mWindows = true;
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        ASSERT_EQ(artInit(), 0);
        mArt = true;
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        paletteSetEntries(_cmap);
        framesStart();
        inputEventQueueReset();
    }

    void TearDown() override
    {
        framesStop();
        if (mArt) {
            artExit();
        }
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        textFontsExit();
        fontManagerReset();
        dbExit();
        if (mKorva) {
            korvaConfigExit();
        }
        mChdir.reset();
        settings.system = mSystem;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The screen as the windows compose it, bottom to top.
    static std::vector<unsigned char> composeScreen()
    {
        int width = screenGetWidth();
        int height = screenGetHeight();
        std::vector<unsigned char> screen((size_t)width * height, 0);
        for (int position = 0; position < windowGetCount(); position++) {
            Window *window = windowGetByZOrder(position);
            if (window->buffer == nullptr || (window->flags & WINDOW_HIDDEN) != 0) {
                continue;
            }
            for (int y = 0; y < window->height; y++) {
                int screenY = window->rect.top + y;
                for (int x = 0; x < window->width; x++) {
                    int screenX = window->rect.left + x;
                    if (screenX >= 0 && screenY >= 0 && screenX < width && screenY < height) {
                        screen[(size_t)screenY * width + screenX] =
                            window->buffer[y * window->width + x];
                    }
                }
            }
        }
        return screen;
    }

    // The screen against ASHVALE_GOLDEN_DIR/<path>.pcx.
    static void checkGolden(const std::string &path)
    {
        expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/" + path + ".pcx", screenGetWidth(),
            screenGetHeight(), composeScreen());
    }

    static inline TempDir *gContentDir = nullptr;
    static inline bool gContentWritten = false;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
    bool mKorva = false;
    bool mWindows = false;
    bool mArt = false;
};
