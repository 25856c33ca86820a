/*
 * Checks the path of an 8-bit screen to the window: index pixels enter through the blit hook, a
 * palette of 6-bit components colours them, and a present puts the result where the renderer can
 * be read back. The fixture opens a fresh screen for each of its tests, because the renderer,
 * texture and surface are globals shared with the code under test. A typical test sets a palette,
 * blits a pattern, presents, and then compares the pixels read back with colours computed from the
 * same palette. The tests at the end need no screen: they look at the mode table and at a present
 * without a renderer.
 */
#include "video.h"

#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "input.h"
#include "interface.h"

namespace {

// At this size x + 5y runs from 0 to 63 + 235 = 298, so the pattern of showPattern goes through
// all 256 indices.
static constexpr int WIDTH = 64;
static constexpr int HEIGHT = 48;

// A palette whose entries all differ: (i mod 64, (3i + 7) mod 64, 63 - i mod 64).
std::vector<unsigned char> testPalette(int shift)
{
    std::vector<unsigned char> palette(768);
    for (int index = 0; index < 256; index++) {
        // The shift moves the colour sequence along, so palettes whose shifts differ by less than
        // 64 disagree at every index. Index 0 is (0, 7, 63) with shift 0 and (11, 40, 52) with
        // shift 11.
        int i = index + shift;
        palette[index * 3] = (unsigned char)(i % 64);
        palette[index * 3 + 1] = (unsigned char)((3 * i + 7) % 64);
        palette[index * 3 + 2] = (unsigned char)(63 - i % 64);
    }
    return palette;
}

// The screen with a software renderer on a plain window (the dummy driver has no OpenGL window
// to give): what a present shows is read back from the renderer.
class ScreenSurfaceTest : public testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, but TearDown still runs, so
    // closeScreen must cope with a screen that was opened only in part.
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        openScreen(WIDTH, HEIGHT);
    }

    // Besides closing the screen this puts back the globals that single tests change; otherwise an
    // installed hook, an inactive program or a limited conversion would carry over into the next
    // test. _scr_size needs no reset because openScreen sets it anew.
    void TearDown() override
    {
        closeScreen();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        _zero_mem = nullptr;
        gProgramIsActive = true;
        gInterfaceBarMode = false;
        videoLimitConversion(VIDEO_CONVERSION_VBMI);
    }

    // Also called by ConversionTest, after closeScreen, to get a screen of another size. The size
    // is remembered because present and rgbPixel lay out the picture read back by it.
    void openScreen(int width, int height)
    {
        mWidth = width;
        mHeight = height;
        mWindow = SDL_CreateWindow("test", 0, 0, width, height, 0);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
        gSdlRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(gSdlRenderer, nullptr) << SDL_GetError();
        SDL_RenderSetLogicalSize(gSdlRenderer, width, height);
        makeTexture(width, height);
        ASSERT_EQ(directDrawInit(width, height, 8), 0);
        // The rectangle's right and bottom edges are inclusive: 64 x 48 is stored as 0, 0, 63, 47.
        _scr_size = { 0, 0, width - 1, height - 1 };
    }

    // The renderer draws to the window, so it goes first. mWindow is set to null so that a second
    // call, or one after a failed SDL_CreateWindow, destroys nothing.
    void closeScreen()
    {
        directDrawFree();
        destroyRenderer();
        if (mWindow != nullptr) {
            SDL_DestroyWindow(mWindow);
            mWindow = nullptr;
        }
    }

    // Tests call this again to swap the texture, so an old one is freed first. After
    // destroyRenderer the global must be null, or this would destroy a texture that went with its
    // renderer.
    static void makeTexture(int width, int height)
    {
        if (gSdlTexture != nullptr) {
            SDL_DestroyTexture(gSdlTexture);
        }
        gSdlTexture = SDL_CreateTexture(
            gSdlRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        ASSERT_NE(gSdlTexture, nullptr) << SDL_GetError();
    }

    // Presents, then reads the whole picture shown.
    void present()
    {
        renderPresent();
        // Refilling with zeros keeps a failed read from passing on the picture of an earlier
        // present.
        mShown.assign(mWidth * mHeight, 0);
        ASSERT_EQ(SDL_RenderReadPixels(
                      gSdlRenderer, nullptr, SDL_PIXELFORMAT_RGB888, mShown.data(), mWidth * 4),
            0)
            << SDL_GetError();
    }

    Uint32 rgbPixel(int x, int y) const
    {
        // RGB888 takes four bytes a pixel and its top byte carries no colour, so it is masked off
        // before a comparison.
        return mShown[y * mWidth + x] & 0xFFFFFF;
    }

    static unsigned char screenPixel(int x, int y)
    {
        // Rows are found by the surface's pitch, which SDL may make larger than the width.
        return ((unsigned char *)gSdlSurface->pixels)[y * gSdlSurface->pitch + x];
    }

    static Uint32 rgbOf(const std::vector<unsigned char> &palette, int index)
    {
        // Widens each 6-bit component to 8 bits by two further shifts: 18 is 16 + 2 and 10 is 8 +
        // 2. The entry (11, 40, 52) becomes 0x2CA0D0.
        return ((Uint32)palette[index * 3] << 18) | ((Uint32)palette[index * 3 + 1] << 10)
            | ((Uint32)palette[index * 3 + 2] << 2);
    }

    // Fills the whole screen through the blit hook with index (x + 5y) mod 256.
    static void showPattern()
    {
        // The buffer has the default size, so this suits only a screen of WIDTH x HEIGHT. The cast
        // to unsigned char does the mod 256.
        std::vector<unsigned char> buffer(WIDTH * HEIGHT);
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                buffer[y * WIDTH + x] = (unsigned char)(x + 5 * y);
            }
        }
        _scr_blit(buffer.data(), WIDTH, HEIGHT, 0, 0, WIDTH, HEIGHT, 0, 0);
    }

    SDL_Window *mWindow = nullptr;
    int mWidth = WIDTH;
    int mHeight = HEIGHT;
    std::vector<Uint32> mShown;
};

TEST_F(ScreenSurfaceTest, FirstSurfaceStartsWithAGreyRamp)
{
    unsigned char *palette = directDrawGetPalette();
    // The palette is read in 6-bit components, so four neighbouring indices share a shade: 0 to 3
    // give 0, and 255 gives 63.
    for (int index = 0; index < 256; index++) {
        SCOPED_TRACE(index);
        ASSERT_EQ(palette[index * 3], index >> 2);
        ASSERT_EQ(palette[index * 3 + 2], index >> 2);
    }
}

TEST_F(ScreenSurfaceTest, ShowRectCopiesAndConvertsOnlyItsRectangle)
{
    std::vector<unsigned char> palette = testPalette(0);
    directDrawSetPalette(palette.data());
    // Takes up the palette change first. Left pending, it would recolour the whole screen in the
    // later present and bring the 200s below into view.
    present();
    // Pixels changed behind the hooks' back: a conversion outside the rectangle would show them.
    SDL_FillRect(gSdlSurface, nullptr, 200);

    // A 20-byte-pitch buffer; its 6 x 4 part at (3, 2) goes to the screen at (10, 7).
    std::vector<unsigned char> buffer(20 * 10);
    for (size_t i = 0; i < buffer.size(); i++) {
        // 7 is odd, so the 200 bytes all differ mod 256 and a wrong row or column cannot match by
        // chance. Screen pixel (10, 7) must get byte 2 * 20 + 3 = 43, which is 302 mod 256 = 46.
        buffer[i] = (unsigned char)(i * 7 + 1);
    }
    _VEK95_ShowRect(buffer.data(), 20, 10, 3, 2, 6, 4, 10, 7);
    present();

    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            bool inside = x >= 10 && x < 16 && y >= 7 && y < 11;
            // Outside the rectangle the two checks part: the surface holds 200, while the picture
            // still shows index 0 from the first present.
            unsigned char expected = inside ? buffer[(y - 7 + 2) * 20 + (x - 10 + 3)] : 0;
            ASSERT_EQ(screenPixel(x, y), inside ? expected : 200);
            ASSERT_EQ(rgbPixel(x, y), rgbOf(palette, expected));
        }
    }
}

// An unscaled window takes the frame straight into its own surface, a scaled one through the
// texture: after each switch the whole picture shows, the parts unchanged since the last frame on
// the other target too.
TEST_F(ScreenSurfaceTest, ThePictureHoldsAcrossSwitchesOfWhereTheFrameGoes)
{
    std::vector<unsigned char> palette = testPalette(4);
    directDrawSetPalette(palette.data());
    showPattern();
    // Reads the output in real window pixels and checks the top left pixel of each scaled block.
    // At scale 2 a row is 128 wide, so screen pixel (10, 10) is found at 20 * 128 + 20 = 2580.
    auto expectShown = [&](int scale, const char *when) {
        SCOPED_TRACE(when);
        renderPresent();
        int width = 0;
        int height = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(gSdlRenderer, &width, &height), 0);
        ASSERT_EQ(width, WIDTH * scale);
        std::vector<Uint32> shown((size_t)width * height);
        ASSERT_EQ(SDL_RenderReadPixels(
                      gSdlRenderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), width * 4),
            0)
            << SDL_GetError();
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                Uint32 actual = shown[(size_t)(y * scale) * width + x * scale] & 0xFFFFFF;
                ASSERT_EQ(actual, rgbOf(palette, screenPixel(x, y))) << x << ", " << y;
            }
        }
    };
    std::vector<unsigned char> spot(4 * 3, 250);
    expectShown(1, "unscaled");
    SDL_SetWindowSize(mWindow, WIDTH * 2, HEIGHT * 2);
    // Only these 4 x 3 pixels change after the resize, so the other target has to be brought up to
    // date with the rest of the picture as well.
    _scr_blit(spot.data(), 4, 3, 0, 0, 4, 3, 10, 10);
    expectShown(2, "scaled");
    SDL_SetWindowSize(mWindow, WIDTH, HEIGHT);
    // The first spot was presented only while the window was scaled. Back at the old size, the
    // frame must show that one as well as this new one.
    _scr_blit(spot.data(), 4, 3, 0, 0, 4, 3, 30, 20);
    expectShown(1, "unscaled again");
}

// A renderer made anew may draw over the window surface, which SDL may also free or hand back the
// same: the first frame after it shows the whole picture, not only what changed.
TEST_F(ScreenSurfaceTest, ANewRendererShowsTheWholePicture)
{
    std::vector<unsigned char> palette = testPalette(2);
    directDrawSetPalette(palette.data());
    showPattern();
    present();

    destroyRenderer();
    gSdlRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(gSdlRenderer, nullptr) << SDL_GetError();
    SDL_RenderSetLogicalSize(gSdlRenderer, WIDTH, HEIGHT);
    makeTexture(WIDTH, HEIGHT);
    // Blackens the output so that leftovers of the old picture cannot pass for a full redraw. SDL
    // may queue draw calls, and the flush carries out the clear now instead of after the next
    // frame.
    SDL_SetRenderDrawColor(gSdlRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gSdlRenderer);
    SDL_RenderFlush(gSdlRenderer);
    std::vector<unsigned char> spot(4 * 3, 250);
    _scr_blit(spot.data(), 4, 3, 0, 0, 4, 3, 10, 10);
    present();

    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            ASSERT_EQ(rgbPixel(x, y), rgbOf(palette, screenPixel(x, y))) << x << ", " << y;
        }
    }
}

TEST_F(ScreenSurfaceTest, PaletteChangeRecoloursEveryPixel)
{
    std::vector<unsigned char> first = testPalette(0);
    directDrawSetPalette(first.data());
    showPattern();

    present();
    std::vector<unsigned char> second = testPalette(11);
    directDrawSetPalette(second.data());
    present();
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            // The index comes from the pattern's formula, as nothing was blitted between the two
            // palettes: the new colours must come from the palette change alone.
            ASSERT_EQ(rgbPixel(x, y), rgbOf(second, (x + 5 * y) & 0xFF)) << x << ", " << y;
        }
    }

    // Full 6-bit white shows as 252, not 255.
    std::vector<unsigned char> white(768, 63);
    directDrawSetPalette(white.data());
    present();
    EXPECT_EQ(rgbPixel(0, 0), 0xFCFCFCu);
}

// Each conversion the processor runs takes its own number of pixels a step and the 8-pixel
// loop the rest of a row; every one must show every index in its colour, at any width and offset
// of the changed part.
class ConversionTest : public ScreenSurfaceTest,
                       public testing::WithParamInterface<VideoConversion> { };

TEST_P(ConversionTest, ShowsEveryIndexInItsColour)
{
    static constexpr int WIDE = 133;  // two steps of 64, four of 32, and a tail of 5
    static constexpr int ROWS = 7;
    // The call returns the conversion actually in force, which is another one where the processor
    // lacks the one asked for. Running on would then test the wrong path under this name.
    if (videoLimitConversion(GetParam()) != GetParam()) {
        GTEST_SKIP() << "this processor lacks " << videoConversionName(GetParam());
    }
    // Replaces the 64 x 48 screen that SetUp opened; TearDown closes the new one.
    closeScreen();
    openScreen(WIDE, ROWS);
    std::vector<unsigned char> palette = testPalette(3);
    directDrawSetPalette(palette.data());
    // 7 is odd, so the 133 pixels of a row have different indices, and the seven rows together
    // hold all 256. A shift of 100 changes the index of each pixel.
    auto index = [](int x, int y, int shift) { return (unsigned char)(x * 7 + y * 31 + shift); };

    std::vector<unsigned char> frame(WIDE * ROWS);
    for (int y = 0; y < ROWS; y++) {
        for (int x = 0; x < WIDE; x++) {
            frame[y * WIDE + x] = index(x, y, 0);
        }
    }
    _scr_blit(frame.data(), WIDE, ROWS, 0, 0, WIDE, ROWS, 0, 0);
    present();
    // Then a part that starts off a step's edge and ends inside the tail.
    std::vector<unsigned char> part(WIDE * ROWS);
    for (size_t i = 0; i < part.size(); i++) {
        part[i] = index((int)(i % WIDE), (int)(i / WIDE), 100);
    }
    // Covers x from 3 to 129 and rows 2 to 4. The tail of a row starts at 128, so the part
    // includes two of its five pixels.
    _scr_blit(part.data(), WIDE, ROWS, 3, 2, 127, 3, 3, 2);
    present();

    for (int y = 0; y < ROWS; y++) {
        for (int x = 0; x < WIDE; x++) {
            bool inside = x >= 3 && x < 130 && y >= 2 && y < 5;
            ASSERT_EQ(rgbPixel(x, y), rgbOf(palette, index(x, y, inside ? 100 : 0)))
                << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ConversionTest,
    testing::Values(VIDEO_CONVERSION_VBMI, VIDEO_CONVERSION_AVX2, VIDEO_CONVERSION_PLAIN),
    [](const testing::TestParamInfo<VideoConversion> &info) {
        // The name becomes part of the test's name, so it must be unique and made of letters,
        // digits and underscores only.
        return std::string(videoConversionName(info.param));
    });

TEST_F(ScreenSurfaceTest, PaletteRangeChangesOnlyItsEntries)
{
    std::vector<unsigned char> base = testPalette(0);
    directDrawSetPalette(base.data());
    showPattern();

    std::vector<unsigned char> entries(768, 0);
    for (int i = 0; i < 30; i++) {
        entries[i] = (unsigned char)(20 + i);
    }
    // The entries are read from the start of the array, not from entry 10: its first 15 bytes land
    // in bytes 30 to 44 of the palette.
    directDrawSetPaletteInRange(entries.data(), 10, 5);

    std::vector<unsigned char> expected = base;
    for (int i = 0; i < 15; i++) {
        expected[30 + i] = (unsigned char)(20 + i);
    }
    unsigned char *palette = directDrawGetPalette();
    EXPECT_EQ(std::vector<unsigned char>(palette, palette + 768), expected);
    present();
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            ASSERT_EQ(rgbPixel(x, y), rgbOf(expected, (x + 5 * y) & 0xFF)) << x << ", " << y;
        }
    }

    // A range past the last entry is cut, not written beyond the palette.
    directDrawSetPaletteInRange(entries.data(), 250, 10);
    EXPECT_EQ(directDrawGetPalette()[255 * 3], 20 + 15);
}

TEST_F(ScreenSurfaceTest, RecreatedSurfaceKeepsThePalette)
{
    std::vector<unsigned char> palette = testPalette(3);
    directDrawSetPalette(palette.data());
    showPattern();

    present();
    // Called over a live surface, with no directDrawFree before it.
    ASSERT_EQ(directDrawInit(32, 24, 8), 0);
    EXPECT_EQ(gSdlSurface->w, 32);
    EXPECT_EQ(gSdlSurface->h, 24);
    unsigned char *kept = directDrawGetPalette();
    EXPECT_EQ(std::vector<unsigned char>(kept, kept + 768), palette);
    // A texture of another size is left alone; one of the new size shows the blank screen.
    present();
    // The old picture must still stand, here with index 40 + 150 = 190.
    EXPECT_EQ(rgbPixel(40, 30), rgbOf(palette, (40 + 5 * 30) & 0xFF));
    makeTexture(32, 24);
    present();
    EXPECT_EQ(rgbPixel(5, 5), rgbOf(palette, 0));
    // This point lies beyond 32 x 24, yet the smaller texture is stretched over the whole output.
    // Index 0 is (3, 16, 60) in this palette, so a blank screen differs from mere black.
    EXPECT_EQ(rgbPixel(40, 30), rgbOf(palette, 0));
}

TEST_F(ScreenSurfaceTest, PaletteCallsWithoutASurfaceDoNothing)
{
    std::vector<unsigned char> palette = testPalette(5);
    directDrawSetPalette(palette.data());
    directDrawGetPalette();
    directDrawFree();
    directDrawFree();
    EXPECT_EQ(gSdlSurface, nullptr);

    // Both setters must leave the palette alone now, and the getter must still return the one set
    // while the surface existed.
    std::vector<unsigned char> other = testPalette(9);
    directDrawSetPalette(other.data());
    directDrawSetPaletteInRange(other.data(), 0, 4);
    unsigned char *kept = directDrawGetPalette();
    EXPECT_EQ(std::vector<unsigned char>(kept, kept + 768), palette);
}

TEST_F(ScreenSurfaceTest, ZeroingClearsOnlyWhileActive)
{
    std::vector<unsigned char> palette = testPalette(1);
    directDrawSetPalette(palette.data());
    showPattern();

    _zero_vid_mem();  // no hook installed
    EXPECT_EQ(screenPixel(3, 3), (3 + 15) & 0xFF);

    // With the hook in place only the inactive program holds the clearing back, so pixel (3, 3)
    // keeps its 3 + 15 = 18.
    _zero_mem = _VEK95_zero_vid_mem;
    gProgramIsActive = false;
    _zero_vid_mem();
    EXPECT_EQ(screenPixel(3, 3), (3 + 15) & 0xFF);

    gProgramIsActive = true;
    _zero_vid_mem();
    present();
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            ASSERT_EQ(screenPixel(x, y), 0);
            ASSERT_EQ(rgbPixel(x, y), rgbOf(palette, 0));
        }
    }
}

TEST_F(ScreenSurfaceTest, VisibleHeightLeavesRoomForTheInterfaceBar)
{
    _scr_size = { 0, 0, 639, 479 };
    EXPECT_EQ(screenGetWidth(), 640);
    EXPECT_EQ(screenGetHeight(), 480);
    // Without bar mode 100 rows are set aside, 480 - 100 = 380; with it the whole height counts as
    // visible.
    EXPECT_EQ(screenGetVisibleHeight(), 380);
    gInterfaceBarMode = true;
    EXPECT_EQ(screenGetVisibleHeight(), 480);
}

TEST(VideoModeTableTest, SixteenBitEntriesAlwaysFail)
{
    EXPECT_EQ(_scr_blit, _VEK95_ShowRect);
    VideoModeInitProc *expected[VIDEO_MODE_COUNT] = { _init_mode_320_200, _init_mode_640_480,
        _init_mode_640_480_16, _init_mode_320_400, _init_mode_640_480_16, _init_mode_640_400,
        _init_mode_640_480_16, _init_mode_800_600, _init_mode_640_480_16, _init_mode_1024_768,
        _init_mode_640_480_16, _init_mode_1280_1024 };
    for (int mode = 0; mode < VIDEO_MODE_COUNT; mode++) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(_gfx_init[mode], expected[mode]);
        // From entry 2 on the even entries are the 16-bit modes. Entry 0 is even too but is the
        // 320 x 200 mode, so it is left out.
        if (mode % 2 == 0 && mode != 0) {
            EXPECT_EQ(_gfx_init[mode](), -1);
        }
    }
}

TEST(VideoModeTableTest, RenderPresentWithoutARendererIsHarmless)
{
    destroyRenderer();
    renderPresent();
    EXPECT_EQ(gSdlTexture, nullptr);
}

}  // namespace
