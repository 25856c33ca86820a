/*
 * Checks the splash picture's reader and placement, the pair of calls that brackets a modal
 * screen, the count of searched data folders and the rule for recording names. The splash tests
 * build a small RIX picture in memory, write it to a temporary folder and read it back through the
 * game's file layer; damaged files are made by cutting or altering those same bytes. Cursor,
 * colour cycling and search path are global state, so the tests that use them set their own
 * starting point and tidy up at the end.
 */
#include <stdio.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cycle.h"
#include "db.h"
#include "game.h"
#include "game_mouse.h"
#include "geometry.h"
#include "main.h"
#include "mouse.h"
#include "rix_writer.h"
#include "temp_dir.h"
#include "window_manager_fixture.h"
#include "xfile.h"

namespace {

// Pixels and palette count upwards, so data read from a wrong offset differs from what is
// expected. The palette wraps at 64 and stays within 0 to 63. A width or height of 0 gives no
// pixels but still a header, as two of the damaged cases need.
std::vector<unsigned char> sampleRix(int width, int height)
{
    std::vector<unsigned char> pixels((size_t)width * (size_t)height);
    for (size_t index = 0; index < pixels.size(); index++) {
        pixels[index] = (unsigned char)index;
    }
    std::vector<unsigned char> palette(RIX_PALETTE_SIZE);
    for (size_t index = 0; index < palette.size(); index++) {
        palette[index] = (unsigned char)(index % 64);
    }
    return rixFileBytes(width, height, pixels, palette);
}

// Returns the reader's own result, or -2 when the file could not be opened, so that a test
// expecting a refusal with -1 cannot pass for the wrong reason. The stream is closed after success
// and failure alike; freeing the image is left to the caller.
int readSplash(const TempDir &dir, const std::vector<unsigned char> &bytes, SplashImage *image)
{
    std::string path = dir.write("splash.rix", bytes);
    XFile *stream = xfileOpen(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) {
        return -2;
    }
    int rc = splashImageRead(stream, image);
    xfileClose(stream);
    return rc;
}

TEST(SplashImageTest, ReadsPaletteAndPixels)
{
    TempDir dir;
    std::vector<unsigned char> bytes = sampleRix(5, 3);
    SplashImage image;
    ASSERT_EQ(readSplash(dir, bytes, &image), 0);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(std::vector<unsigned char>(image.palette, image.palette + RIX_PALETTE_SIZE),
        std::vector<unsigned char>(
            bytes.begin() + RIX_HEADER_SIZE, bytes.begin() + RIX_HEADER_SIZE + RIX_PALETTE_SIZE));
    // 5 x 3 makes 15 pixels, and they are the last bytes of the file.
    EXPECT_EQ(std::vector<unsigned char>(image.pixels, image.pixels + 15),
        std::vector<unsigned char>(bytes.end() - 15, bytes.end()));
    splashImageFree(&image);
    EXPECT_EQ(image.pixels, nullptr);
}

// Outside input: every damaged file is refused without a read past its end.
TEST(SplashImageTest, RefusesDamagedFiles)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    };

    std::vector<unsigned char> good = sampleRix(4, 4);
    std::vector<unsigned char> badMagic = good;
    badMagic[3] = '2';
    // Each part of the file is cut once: inside the header, 100 bytes into the palette and one
    // byte before the end of the pixels. The last is the closest miss, where a short read is
    // easiest to overlook.
    std::vector<Case> cases = {
        { "empty", {} },
        { "header cut", std::vector<unsigned char>(good.begin(), good.begin() + 6) },
        { "wrong magic", badMagic },
        { "width 0", sampleRix(0, 4) },
        { "height 0", sampleRix(4, 0) },
        { "palette cut",
            std::vector<unsigned char>(good.begin(), good.begin() + RIX_HEADER_SIZE + 100) },
        { "pixels cut", std::vector<unsigned char>(good.begin(), good.end() - 1) },
    };

    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplashImage image;
        EXPECT_EQ(readSplash(dir, c.bytes, &image), -1);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// The three size modes: 0 centres an image that fits and otherwise fits it like the default,
// 2 stretches, anything else keeps the aspect ratio.
TEST(SplashImageTest, PlacesTheImageByMode)
{
    struct Case {
        int mode;
        int screenWidth;
        int screenHeight;
        int width;
        int height;
        Rect expected;
    };

    // Rectangles include their last row and column. For mode 0 on 1920 x 1080, (1920 - 640) / 2 is
    // 640 and the right edge is 640 + 640 - 1 = 1279. For mode 1 the height sets the scale: 1080 /
    // 480 is 2.25, the width becomes 1440, and (1920 - 1440) / 2 leaves 240 on the left.
    const Case cases[] = {
        { 0, 1920, 1080, 640, 480, { 640, 300, 1279, 779 } },  // fits: centred, unscaled
        { 0, 640, 480, 640, 480, { 0, 0, 639, 479 } },
        { 0, 640, 480, 1280, 480, { 0, 120, 639, 359 } },  // too wide: scaled down
        { 0, 640, 480, 640, 960, { 160, 0, 479, 479 } },   // too tall: scaled down
        { 2, 1920, 1080, 640, 480, { 0, 0, 1919, 1079 } },
        { 2, 640, 480, 1280, 1024, { 0, 0, 639, 479 } },
        { 1, 1920, 1080, 640, 480, { 240, 0, 1679, 1079 } },  // fills the height
        { 1, 1280, 1024, 640, 480, { 0, 32, 1279, 991 } },    // fills the width
        { 1, 640, 480, 640, 480, { 0, 0, 639, 479 } },
        { 7, 1920, 1080, 640, 480, { 240, 0, 1679, 1079 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "mode " << c.mode << " screen " << c.screenWidth << "x" << c.screenHeight
            << " image " << c.width << "x" << c.height);
        Rect rect;
        ASSERT_TRUE(
            splashComputeRect(c.mode, c.screenWidth, c.screenHeight, c.width, c.height, &rect));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }

    Rect rect;
    EXPECT_FALSE(splashComputeRect(0, 640, 480, 0, 480, &rect)) << "nothing to divide by";
    // At a width of 640 the single row shrinks to about a hundredth of a row, which rounds down to
    // nothing.
    EXPECT_FALSE(splashComputeRect(1, 640, 480, 65535, 1, &rect)) << "scaled to no rows";
}

using GameModalScreenTest = WindowManagerFixture;

// A screen puts back exactly what it changed: the cursor it found hidden is hidden again, and
// colour cycling that was off stays off.
TEST_F(GameModalScreenTest, LeavesThingsAsItFoundThem)
{
    const struct {
        int flags;
        bool cursorHidden;
        bool cycling;
    } cases[] = {
        { GAME_MODAL_SCREEN_COVERS_MAP | GAME_MODAL_SCREEN_OWN_PALETTE, true, true },
        { GAME_MODAL_SCREEN_OWN_PALETTE, false, false },
        { 0, true, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        if (c.cursorHidden) {
            mouseHideCursor();
        } else {
            mouseShowCursor();
        }
        if (c.cycling) {
            colorCycleEnable();
        } else {
            colorCycleDisable();
        }
        // Set to no cursor beforehand, so the arrow seen after entering must come from the screen,
        // and leaving has something to put back.
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);

        GameModalScreen screen;
        gameModalScreenEnter(&screen, c.flags);
        EXPECT_FALSE(cursorIsHidden());
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_ARROW);
        // Cycling stops only for a screen with its own palette. The first case turns it off, while
        // the last, with flags 0, keeps it running.
        EXPECT_EQ(colorCycleEnabled(), c.cycling && (c.flags & GAME_MODAL_SCREEN_OWN_PALETTE) == 0);
        EXPECT_FALSE(screen.isoWasEnabled) << "no map view was running";

        gameModalScreenLeave(&screen);
        EXPECT_EQ(cursorIsHidden(), c.cursorHidden);
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_NONE);
        EXPECT_EQ(colorCycleEnabled(), c.cycling);
    }
    // The last case ends with cycling on, as it found it, so it is switched off for the tests that
    // follow.
    colorCycleDisable();
}

TEST(DbTotalTest, CountsTheSearchPath)
{
    TempDir dir;
    ScopedChdir chdir(dir.path());
    // Closes whatever an earlier test left open, so the count starts from 0.
    dbExit();
    EXPECT_EQ(_db_total(), 0);
    ASSERT_EQ(dbOpen("one", 0, "two", 0), 0);
    EXPECT_EQ(_db_total(), 2);
    ASSERT_EQ(dbOpen(nullptr, 0, "two", 0), 0);
    EXPECT_EQ(_db_total(), 2) << "a folder already searched is moved, not added";
    dbExit();
    EXPECT_EQ(_db_total(), 0);
}

TEST(MainTest, RecordingNamesArePlainShortNames)
{
    // Eight characters are the most allowed, so "12345678" passes and "123456789" does not. Dots
    // and both kinds of slash are refused, which leaves a name no way to carry an extension or
    // point to another folder.
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        { "demo", true },
        { "a", true },
        { "Run_2-b", true },
        { "12345678", true },
        { "", false },
        { "123456789", false },
        { "..", false },
        { "a\\b", false },
        { "a/b", false },
        { "demo.sdf", false },
        { "two words", false },
    };

    for (const auto &c : cases) {
        EXPECT_EQ(mainRecordingNameIsValid(c.name), c.valid) << c.name;
    }
}

}  // namespace
