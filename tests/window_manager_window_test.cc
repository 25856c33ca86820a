// Runs under a real X server (Xvfb): the window manager brings up the real video mode, composes
// into the 8-bit screen surface, screenshots it and takes the program window down again.
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "db.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "input.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"

namespace {

TEST(WindowManagerWindowTest, RealModeComposesScreenshotsAndCloses)
{
    // Locals are destroyed in reverse order, so the directory change ends before the folder it
    // points into goes away.
    TempDir folder;
    ScopedChdir chdir(folder.path());
    folder.write("font0.fon", fonFileBytes(fonSampleFont(8)));
    folder.write("xr_res.ini", std::string("[MAIN]\nWINDOWED=1\n"));
    fontManagerReset();

    // Set before any window exists: the created window must pick this title up, while the second
    // call below must rename the live one.
    programWindowSetTitle("ASHVALE II");
    ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
    ASSERT_NE(gSdlWindow, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(gSdlWindow), "ASHVALE II");
    programWindowSetTitle("Renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(gSdlWindow), "Renamed");

    // The windows overlap in columns 200 to 339 and rows 150 to 229, so the picture depends on
    // which one is on top.
    int a = windowCreate(40, 30, 300, 200, 17, 0);
    int b = windowCreate(200, 150, 400, 300, 33, WINDOW_TOP_LAYER);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    windowDrawBorder(b);
    windowDrawText(b, "Composed on a real screen", 0, 20, 20, 99);
    Rect screen = _scr_size;
    windowRefreshAll(&screen);
    renderPresent();

    // The 8-bit surface holds exactly the painter's picture.
    std::vector<unsigned char> expected(640 * 480, 0);
    // Bottom window first: b overwrites a where they overlap, and pixels under neither window stay
    // 0. Both fit in 640 x 480, so no copy leaves the vector; the first row of b starts at 150 *
    // 640 + 200 = 96200.
    for (int windowId : { a, b }) {
        Window *window = windowGetWindow(windowId);
        for (int y = 0; y < window->height; y++) {
            memcpy(&expected[(window->rect.top + y) * 640 + window->rect.left],
                window->buffer + y * window->width, window->width);
        }
    }
    std::vector<unsigned char> surface(640 * 480);
    // Copied row by row because the pitch may be wider than 640 pixels, and padding must not enter
    // the comparison.
    for (int y = 0; y < 480; y++) {
        memcpy(
            &surface[y * 640], (unsigned char *)gSdlSurface->pixels + y * gSdlSurface->pitch, 640);
    }
    EXPECT_EQ(surface, expected);

    // The screenshot is the same picture in the system palette.
    takeScreenshot();
    ASSERT_TRUE(fileExists(folder.file("scr00000.bmp")));
    // Without the convert tool only the file's existence is checked.
    if (runInFolder(folder.path(), "command -v convert >/dev/null") == 0) {
        ASSERT_EQ(runInFolder(folder.path(), "convert scr00000.bmp -depth 8 rgb:shot.rgb"), 0);
        std::vector<unsigned char> rgb = readFileBytes(folder.file("shot.rgb"));
        ASSERT_EQ(rgb.size(), expected.size() * 3);
        const unsigned char *palette = _getSystemPalette();
        for (size_t index = 0; index < expected.size(); index++) {
            for (int component = 0; component < 3; component++) {
                // Each palette entry is three components, scaled by 4 to match the 8-bit output:
                // 63 becomes 252. ASSERT stops at the first wrong pixel instead of reporting up to
                // 921600 of them.
                ASSERT_EQ(rgb[index * 3 + component], palette[expected[index] * 3 + component] * 4)
                    << index;
            }
        }
    }

    windowManagerExit();
    EXPECT_EQ(gSdlWindow, nullptr);
    EXPECT_EQ(gSdlRenderer, nullptr);
    EXPECT_EQ(gSdlSurface, nullptr);
    EXPECT_EQ(windowGetWindow(0), nullptr);

    fontManagerReset();
    dbExit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
