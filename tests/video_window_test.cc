// Runs under a real X server (Xvfb): a scaled window needs OpenGL.
#include <algorithm>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "debug_capture.h"
#include "input.h"
#include "interface.h"
#include "temp_dir.h"
#include "video.h"
#include "window_manager.h"

namespace {

// Runs the real mode inits, which make the global window, renderer, texture and surface from an
// xr_res.ini that the test writes first. Each test has its own folder, and TearDown takes the
// video objects down again.
class VideoWindowTest : public testing::Test {
protected:
    // One display connection for the whole suite; each mode init only adds a reference.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    static void TearDownTestSuite()
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetUp() override
    {
        // The settings are written to this folder and the mode init must find them by the current
        // directory, so the change comes before any init.
        chdir = std::make_unique<ScopedChdir>(folder.path());
        // Mode init leaves a global alone when its key is absent, so known values are set here;
        // otherwise one test's settings would show up in the next.
        gInterfaceBarMode = false;
        gInterfaceBarWidth = -1;
        gInterfaceSidePanelsImageId = 2;
        gInterfaceSidePanelsExtendFromScreenEdge = false;
    }

    // The directory change ends here, while the folder still exists.
    void TearDown() override
    {
        closeVideo();
        chdir.reset();
    }

    // What the window manager's exit and its failure paths take down.
    static void closeVideo()
    {
        // Tests that loop over cases call this after a case and TearDown calls it once more, so it
        // must bear a second run: hence the null check and the reset of gSdlWindow. The renderer
        // goes before the window it draws to.
        directDrawFree();
        destroyRenderer();
        if (gSdlWindow != nullptr) {
            SDL_DestroyWindow(gSdlWindow);
            gSdlWindow = nullptr;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Must come before the mode init that is to see the text, since the file is read during the
    // init.
    void writeSettings(const std::string &text)
    {
        folder.write("xr_res.ini", text);
    }

    // The window's size is in real pixels, the logical size is that of the game's screen; the two
    // differ when the picture is scaled or fills the desktop.
    struct Sizes {
        int windowWidth;
        int windowHeight;
        int logicalWidth;
        int logicalHeight;
        bool fullscreen;
    };

    static Sizes currentSizes()
    {
        Sizes sizes = {};
        SDL_GetWindowSize(gSdlWindow, &sizes.windowWidth, &sizes.windowHeight);
        SDL_RenderGetLogicalSize(gSdlRenderer, &sizes.logicalWidth, &sizes.logicalHeight);
        // SDL_WINDOW_FULLSCREEN_DESKTOP is made of two bits, one of them shared with plain
        // SDL_WINDOW_FULLSCREEN. Comparing the whole value keeps an exclusive full screen from
        // counting as a desktop one.
        sizes.fullscreen = (SDL_GetWindowFlags(gSdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP)
            == SDL_WINDOW_FULLSCREEN_DESKTOP;
        return sizes;
    }

    // Every object the mode init makes has the logical size.
    static void expectLogicalSize(int width, int height)
    {
        // Checks that texture, surface and _scr_size agree. A present leaves a texture of another
        // size than the surface alone, so a mismatch would freeze the picture.
        int textureWidth = 0;
        int textureHeight = 0;
        Uint32 format = 0;
        ASSERT_EQ(
            SDL_QueryTexture(gSdlTexture, &format, nullptr, &textureWidth, &textureHeight), 0);
        EXPECT_EQ(format, (Uint32)SDL_PIXELFORMAT_RGB888);
        EXPECT_EQ(textureWidth, width);
        EXPECT_EQ(textureHeight, height);
        EXPECT_EQ(gSdlSurface->w, width);
        EXPECT_EQ(gSdlSurface->h, height);
        EXPECT_EQ(gSdlSurface->format->BitsPerPixel, 8);
        EXPECT_EQ(screenGetWidth(), width);
        EXPECT_EQ(screenGetHeight(), height);
    }

    // Declared before chdir so that it is destroyed after it, even if TearDown did not get to the
    // reset.
    TempDir folder;
    std::unique_ptr<ScopedChdir> chdir;
};

TEST_F(VideoWindowTest, SettingsChooseWindowAndLogicalSizes)
{
    struct Case {
        const char *settings;  // null: no file
        int windowWidth;       // 0: the desktop's size
        int windowHeight;
        int logicalWidth;
        int logicalHeight;
        bool fullscreen;
        // Only a scaled picture needs OpenGL; a window at the screen's size takes the
        // software renderer.
        const char *renderer;
    };

    // SCALE_2X=n divides both sizes by n + 1, provided the result is not below 640 x 480. With 2,
    // 1920 x 1440 becomes 640 x 480, but 1080 / 3 = 360 is too low and 1920 x 1080 stays unscaled.
    // In the number case 0x320 is 800, and octal 01130 is 512 + 64 + 24 = 600.
    const Case cases[] = {
        { nullptr, 0, 0, 640, 480, true, "opengl" },
        { "[MAIN]\nWINDOWED=1\n", 640, 480, 640, 480, false, "software" },
        { "[MAIN]\nSCR_WIDTH=1280\nSCR_HEIGHT=960\nSCALE_2X=1\nWINDOWED=1\n", 1280, 960, 640, 480,
            false, "opengl" },
        // 720 / 2 is below 480: no scaling.
        { "[MAIN]\nSCR_WIDTH=1280\nSCR_HEIGHT=720\nSCALE_2X=1\nWINDOWED=1\n", 1280, 720, 1280, 720,
            false, "software" },
        { "[MAIN]\nSCR_WIDTH=1920\nSCR_HEIGHT=1440\nSCALE_2X=2\nWINDOWED=1\n", 1920, 1440, 640, 480,
            false, "opengl" },
        { "[MAIN]\nSCR_WIDTH=1920\nSCR_HEIGHT=1080\nSCALE_2X=2\nWINDOWED=1\n", 1920, 1080, 1920,
            1080, false, "software" },
        // A factor of 0 scales nothing.
        { "[MAIN]\nSCR_WIDTH=1280\nSCR_HEIGHT=960\nSCALE_2X=-1\nWINDOWED=1\n", 1280, 960, 1280, 960,
            false, "software" },
        // Hexadecimal and octal numbers.
        { "[MAIN]\nSCR_WIDTH=0x320\nSCR_HEIGHT=01130\nWINDOWED=0x1\n", 800, 600, 800, 600, false,
            "software" },
        { "[MAIN]\nSCR_WIDTH=800\nSCR_HEIGHT=600\nWINDOWED=0\n", 0, 0, 800, 600, true, "opengl" },
        { "[MAIN]\nSCR_WIDTH=1280\nSCR_HEIGHT=960\nSCALE_2X=1\n", 0, 0, 640, 480, true, "opengl" },
    };

    for (const Case &test : cases) {
        SCOPED_TRACE(test.settings != nullptr ? test.settings : "no xr_res.ini");
        // Clears the file of the case before, which a case without settings would otherwise read.
        // It fails harmlessly when there is no file.
        remove(folder.file("xr_res.ini").c_str());
        if (test.settings != nullptr) {
            writeSettings(test.settings);
        }

        // Entry 1 of the table is the 640 x 480 mode, whose size holds wherever a case gives none.
        ASSERT_EQ(_gfx_init[1](), 0) << SDL_GetError();
        Sizes sizes = currentSizes();
        EXPECT_EQ(sizes.fullscreen, test.fullscreen);
        if (test.fullscreen) {
            // A desktop window takes whatever size the X server has, so the expected size is asked
            // for here and the zeros in the table go unused.
            SDL_DisplayMode desktop;
            ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
            EXPECT_EQ(sizes.windowWidth, desktop.w);
            EXPECT_EQ(sizes.windowHeight, desktop.h);
        } else {
            EXPECT_EQ(sizes.windowWidth, test.windowWidth);
            EXPECT_EQ(sizes.windowHeight, test.windowHeight);
        }
        EXPECT_EQ(sizes.logicalWidth, test.logicalWidth);
        EXPECT_EQ(sizes.logicalHeight, test.logicalHeight);
        expectLogicalSize(test.logicalWidth, test.logicalHeight);
        SDL_RendererInfo info;
        ASSERT_EQ(SDL_GetRendererInfo(gSdlRenderer, &info), 0);
        EXPECT_STREQ(info.name, test.renderer);
        // The init must also install the hooks: screen and mouse share one blit function, and
        // there is no transparent mouse blit.
        EXPECT_EQ(_scr_blit, _VEK95_ShowRect);
        EXPECT_EQ(_mouse_blit, _VEK95_ShowRect);
        EXPECT_EQ(_mouse_blit_trans, nullptr);
        EXPECT_EQ(_zero_mem, _VEK95_zero_vid_mem);

        // A further init keeps an existing window, so without this the next case would be checked
        // against the window of this one.
        closeVideo();
    }
}

TEST_F(VideoWindowTest, ModeDefaultsAndTheWindowTitle)
{
    // Set before the init, which gives the title to the window as it creates it.
    strcpy(gProgramWindowTitle, "ASHVALE II");
    writeSettings("[MAIN]\nWINDOWED=1\n");
    ASSERT_EQ(_init_mode_800_600(), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetWindowTitle(gSdlWindow), "ASHVALE II");
    // The file gives no size, so the mode's own 800 x 600 applies.
    EXPECT_EQ(currentSizes().windowWidth, 800);
    expectLogicalSize(800, 600);
}

TEST_F(VideoWindowTest, InterfaceBarSettingsAreStoredOnlyWhenPresent)
{
    writeSettings("[MAIN]\nWINDOWED=1\n[IFACE]\nIFACE_BAR_MODE=1\nIFACE_BAR_WIDTH=0x320\n");
    ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();
    EXPECT_TRUE(gInterfaceBarMode);
    // 0x320 is 800. The two keys that the file leaves out keep the values from SetUp.
    EXPECT_EQ(gInterfaceBarWidth, 800);
    EXPECT_EQ(gInterfaceSidePanelsImageId, 2);
    EXPECT_FALSE(gInterfaceSidePanelsExtendFromScreenEdge);
    // In bar mode no rows are set aside for the interface bar, so the full height is visible.
    EXPECT_EQ(screenGetVisibleHeight(), 480);

    // A second mode init reads the file again; absent keys keep what they hold.
    writeSettings("[IFACE]\nIFACE_BAR_SIDE_ART=010\nIFACE_BAR_SIDES_ORI=5\n");
    ASSERT_EQ(_init_mode_640_480(), 0);
    EXPECT_TRUE(gInterfaceBarMode);
    EXPECT_EQ(gInterfaceBarWidth, 800);
    // The leading zero makes 010 octal, so the image id is 8 and not 10. Below, the value 5 counts
    // as true just as 1 would.
    EXPECT_EQ(gInterfaceSidePanelsImageId, 8);
    EXPECT_TRUE(gInterfaceSidePanelsExtendFromScreenEdge);
}

// The screens need 640 x 480: a smaller size keeps the mode's own, with a line.
TEST_F(VideoWindowTest, SizesBelowTheScreensAreIgnored)
{
    for (const char *sizes : { "SCR_WIDTH=0\nSCR_HEIGHT=-480\n", "SCR_WIDTH=1\nSCR_HEIGHT=1\n",
             "SCR_WIDTH=639\nSCR_HEIGHT=479\n" }) {
        SCOPED_TRACE(sizes);
        // Closes the window of the round before, so that this round's init starts from nothing.
        // The last round's window is left to TearDown.
        if (gSdlWindow != nullptr) {
            closeVideo();
        }
        // Made anew each round and before the init, so the text it holds can only come from the
        // size under test.
        DebugCapture capture;
        writeSettings(std::string("[MAIN]\nWINDOWED=1\n") + sizes);
        ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();
        expectLogicalSize(640, 480);
        EXPECT_TRUE(capture.contains("SCR_WIDTH")) << capture.text();
        EXPECT_TRUE(capture.contains("SCR_HEIGHT")) << capture.text();
    }
}

TEST_F(VideoWindowTest, SecondModeInitRecreatesOnlyTheScreenSurface)
{
    writeSettings("[MAIN]\nWINDOWED=1\n");
    ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();
    SDL_Window *window = gSdlWindow;
    SDL_Texture *texture = gSdlTexture;
    std::vector<unsigned char> palette(768);
    for (int i = 0; i < 768; i++) {
        // Keeps the components at 60 or less, within the 6-bit range, so they can be read back
        // unchanged.
        palette[i] = (unsigned char)(i % 61);
    }
    directDrawSetPalette(palette.data());

    // Runs without closeVideo in between, so the window, renderer and texture of the first init
    // are still there.
    ASSERT_EQ(_init_mode_800_600(), 0);
    EXPECT_EQ(gSdlWindow, window);
    EXPECT_EQ(gSdlTexture, texture);
    int textureWidth = 0;
    ASSERT_EQ(SDL_QueryTexture(gSdlTexture, nullptr, nullptr, &textureWidth, nullptr), 0);
    // The texture keeps 640 while the surface and the screen size go to 800: only those two follow
    // the second mode.
    EXPECT_EQ(textureWidth, 640);
    EXPECT_EQ(gSdlSurface->w, 800);
    EXPECT_EQ(screenGetWidth(), 800);
    unsigned char *kept = directDrawGetPalette();
    EXPECT_EQ(std::vector<unsigned char>(kept, kept + 768), palette);
}

// What reaches the window: the 8-bit screen through its palette, scaled by the settings.
TEST_F(VideoWindowTest, PresentShowsTheScreenThroughThePalette)
{
    struct Case {
        const char *settings;
        int scale;
    };

    const Case cases[] = {
        { "[MAIN]\nWINDOWED=1\n", 1 },
        { "[MAIN]\nWINDOWED=1\nSCR_WIDTH=1280\nSCR_HEIGHT=960\nSCALE_2X=1\n", 2 },
    };

    for (const Case &test : cases) {
        SCOPED_TRACE(test.settings);
        writeSettings(test.settings);
        ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();

        std::vector<unsigned char> palette(768);
        for (int index = 0; index < 256; index++) {
            // No two entries share a colour: indices with the same red lie 64 or a multiple of it
            // apart, and their greens then differ by at least 16.
            palette[index * 3] = (unsigned char)(index % 64);
            palette[index * 3 + 1] = (unsigned char)(index / 4);
            palette[index * 3 + 2] = (unsigned char)(63 - index % 64);
        }
        directDrawSetPalette(palette.data());

        std::vector<unsigned char> screen(640 * 480);
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                // Draws 8 x 8 blocks; the multiplication binds tighter than the xor. Pixel (16, 8)
                // gets 2 ^ 3 = 1.
                screen[y * 640 + x] = (unsigned char)((x / 8) ^ (y / 8) * 3);
            }
        }
        _scr_blit(screen.data(), 640, 480, 0, 0, 640, 480, 0, 0);
        renderPresent();

        auto expectShown = [&](const char *when) {
            SCOPED_TRACE(when);
            int width = 640 * test.scale;
            int height = 480 * test.scale;
            std::vector<Uint32> shown(width * height);
            ASSERT_EQ(SDL_RenderReadPixels(
                          gSdlRenderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), width * 4),
                0)
                << SDL_GetError();
            for (int y = 0; y < 480; y += 7) {
                for (int x = 0; x < 640; x += 5) {
                    int index = screen[y * 640 + x];
                    Uint32 expected = ((Uint32)palette[index * 3] << 18)
                        | ((Uint32)palette[index * 3 + 1] << 10) | (palette[index * 3 + 2] << 2);
                    // Looks at the last pixel of each scaled block, so a picture shown at the
                    // wrong scale or cut short fails. At scale 2, screen pixel (5, 7) is read at
                    // column 11 of row 15, which is 15 * 1280 + 11 = 19211.
                    Uint32 actual = shown[(y * test.scale + test.scale - 1) * width + x * test.scale
                                        + test.scale - 1]
                        & 0xFFFFFF;
                    ASSERT_EQ(actual, expected) << x << ", " << y;
                }
            }
        };
        expectShown("first palette");

        // A palette change alone recolours the whole picture at the next present.
        for (int i = 0; i < 768; i++) {
            // Turns each component around within 0 to 63. Nothing is blitted afterwards, so the
            // screen's indices stay the same and only their colours can differ.
            palette[i] = (unsigned char)(63 - palette[i]);
        }
        directDrawSetPalette(palette.data());
        renderPresent();
        expectShown("second palette");

        closeVideo();
    }
}

// An unscaled window is shown by putting its window surface on the X window, which no read back
// through the renderer sees: the X server's own copy of the window is captured (ImageMagick's
// import finds it by its title) and compared with the screen through the palette.
TEST_F(VideoWindowTest, DirectPresentReachesTheXWindow)
{
    writeSettings("[MAIN]\nWINDOWED=1\n");
    ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(gSdlRenderer, &info), 0);
    // The direct path is taken only with the software renderer, so with another one the capture
    // below would prove nothing about it.
    ASSERT_STREQ(info.name, "software");
    // The process number keeps import from picking the window of another run on the same X server.
    std::string title = "ashvale-capture-" + std::to_string(getpid());
    SDL_SetWindowTitle(gSdlWindow, title.c_str());
    SDL_PumpEvents();

    std::vector<unsigned char> palette(768);
    for (int index = 0; index < 256; index++) {
        palette[index * 3] = (unsigned char)(index % 64);
        palette[index * 3 + 1] = (unsigned char)((index * 5 + 3) % 64);
        palette[index * 3 + 2] = (unsigned char)(63 - index / 4);
    }
    directDrawSetPalette(palette.data());
    std::vector<unsigned char> screen(640 * 480);
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            screen[y * 640 + x] = (unsigned char)(x / 3 + y * 7);
        }
    }
    _scr_blit(screen.data(), 640, 480, 0, 0, 640, 480, 0, 0);
    renderPresent();
    // A later frame changes only a corner: the window must show both.
    std::vector<unsigned char> corner(16 * 8, 3);
    _scr_blit(corner.data(), 16, 8, 0, 0, 16, 8, 600, 450);
    for (int y = 0; y < 8; y++) {
        // Repeats the change in the test's own copy of the screen, which the comparison at the end
        // reads. The corner covers columns 600 to 615 of rows 450 to 457.
        std::copy(corner.begin(), corner.begin() + 16, screen.begin() + (450 + y) * 640 + 600);
    }
    renderPresent();

    ASSERT_EQ(runInFolder(folder.path(), "import -window '" + title + "' -depth 8 shown.ppm"), 0);
    std::vector<unsigned char> file = readFileBytes(folder.file("shown.ppm"));
    // "P6", width, height, maximum, one space, then RGB bytes.
    std::string header(file.begin(), file.begin() + std::min<size_t>(file.size(), 32));
    int width = 0;
    int height = 0;
    int maximum = 0;
    int length = 0;
    // The count is 3 because %n stores the characters read so far without counting as a match. For
    // "P6", "640 480" and "255" on lines of their own, length is 14 and the pixels start at byte
    // 15.
    ASSERT_EQ(sscanf(header.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &length), 3);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(maximum, 255);
    const unsigned char *pixels = file.data() + length + 1;
    // Checked before any pixel is read: it makes sure that the 921600 colour bytes following the
    // header are there.
    ASSERT_EQ(file.size(), (size_t)(length + 1 + 640 * 480 * 3));
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            const unsigned char *entry = &palette[screen[y * 640 + x] * 3];
            const unsigned char *shown = pixels + (y * 640 + x) * 3;
            for (int component = 0; component < 3; component++) {
                // A 6-bit component reaches the window multiplied by four, so 63 arrives as 252.
                ASSERT_EQ(shown[component], entry[component] << 2)
                    << x << ", " << y << " component " << component;
            }
        }
    }
}

TEST_F(VideoWindowTest, SizeChangeRebuildsTheRenderer)
{
    writeSettings("[MAIN]\nWINDOWED=1\n");
    ASSERT_EQ(_init_mode_640_480(), 0) << SDL_GetError();
    std::vector<unsigned char> pattern(640 * 480, 9);
    _scr_blit(pattern.data(), 640, 480, 0, 0, 640, 480, 0, 0);

    SDL_SetWindowSize(gSdlWindow, 800, 700);
    // Called directly because no event loop runs here to pass the size change on.
    handleWindowSizeChanged();
    ASSERT_NE(gSdlRenderer, nullptr);
    // Only the window grew. The rebuilt renderer and texture must keep the game's 640 x 480, or
    // the surface would no longer fit the texture.
    expectLogicalSize(640, 480);
    // The new texture shows the screen as it is at the next present rather than black.
    renderPresent();
    int outputWidth = 0;
    int outputHeight = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(gSdlRenderer, &outputWidth, &outputHeight), 0);
    std::vector<Uint32> shown((size_t)outputWidth * outputHeight);
    ASSERT_EQ(SDL_RenderReadPixels(
                  gSdlRenderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), outputWidth * 4),
        0)
        << SDL_GetError();
    // This test sets no palette, so index 9 is expected in the grey of the starting ramp at its
    // full 8 bits, 0x09, and not cut to 6 bits, which would give 0x08.
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0x090909u);

    // The window and the surface are still there, so the present itself has to notice that the
    // renderer is gone.
    destroyRenderer();
    renderPresent();  // nothing to show, nothing to crash
}

}  // namespace
