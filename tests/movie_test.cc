/*
 * Plays small movies built in memory and checks what reaches the window, the screen surface, the
 * palette hooks and the debug log, plus the parsing of subtitle text. A frame number fixes the
 * colour of each block, so one function feeds the movie writer and the expected pixels alike. The
 * fixture writes the movie to a temporary directory, a test starts it with flags and a target, and
 * each call of _movieUpdate() moves it on. The hooks append to file-level lists, which the fixture
 * empties before each test. Flags have to be set anew before each start.
 */
#include "movie.h"

#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "db.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "managed_window.h"
#include "movie_lib.h"
#include "mve_writer.h"
#include "temp_dir.h"
#include "video.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

uint32_t gNow;

// Time moves on by one at each reading, so a loop that waits for the clock makes progress and no
// result depends on real time. The count carries on from one test to the next.
uint32_t fakeClock()
{
    return gNow += 1;
}

// One call of the palette hook. Both first and last are inclusive, and entries holds three bytes
// for each colour: 4 to 5 gives six bytes.
struct PaletteCall {
    int first;
    int last;
    MveBytes entries;
};

std::vector<PaletteCall> gPaletteCalls;
std::vector<int> gPaletteFrames;

// The bytes are copied, so a record doesn't depend on the caller's buffer. The pointer is read as
// the data of entry first, not as the start of a whole palette.
void recordPaletteEntries(const unsigned char *palette, int first, int last)
{
    gPaletteCalls.push_back({ first, last, MveBytes(palette, palette + (last - first + 1) * 3) });
}

void recordPaletteFrame(int frame)
{
    gPaletteFrames.push_back(frame);
}

// Turns "intro.mve" into "intro.mve.txt". The result lives in a static buffer that the next call
// overwrites.
char *subtitlePath(char *moviePath)
{
    static char path[260];
    snprintf(path, sizeof(path), "%s.txt", moviePath);
    return path;
}

// 8 x 6 blocks (64 x 48 pixels); every block one colour of its own.
constexpr int kBlocksWide = 8;
constexpr int kBlocksHigh = 6;
constexpr int kFrameWidth = kBlocksWide * 8;
constexpr int kFrameHeight = kBlocksHigh * 8;

// Values run from 1 to 200, so no block has the 0 of an untouched window. The 48 blocks span 47 *
// 3 = 141, less than 200, so no two in a frame are equal; from one frame to the next every block
// shifts by 7. Frame 1 starts 8, 11, 14.
MveBytes blockColours(int frame)
{
    MveBytes colours;
    for (int block = 0; block < kBlocksWide * kBlocksHigh; block++) {
        colours.push_back((uint8_t)(1 + (frame * 7 + block * 3) % 200));
    }
    return colours;
}

// Spreads each block colour over 8 x 8 pixels, row by row. Pixel x 9, y 8 belongs to block 1 * 8 +
// 1 = 9.
MveBytes expectedFrame(int frame)
{
    MveBytes colours = blockColours(frame);
    MveBytes pixels;
    for (int y = 0; y < kFrameHeight; y++) {
        for (int x = 0; x < kFrameWidth; x++) {
            pixels.push_back(colours[(y / 8) * kBlocksWide + x / 8]);
        }
    }
    return pixels;
}

// Needs at least one frame, because the end-of-stream mark takes the place of the last frame's
// chunk end. With a width other than 8 the block colours still run on in order: at 60 wide the
// first 48 blocks of the top row have them and the other 312 blocks are 5.
MveBytes makeMovie(int frames, bool palette = false, int widthBlocks = kBlocksWide)
{
    MveWriter writer;
    writer.initVideo(0, (uint16_t)widthBlocks, kBlocksHigh);
    if (palette) {
        writer.setPalette(4, { 1, 2, 3, 10, 20, 30 });
    }
    writer.endChunk(2);
    for (int frame = 1; frame <= frames; frame++) {
        MveBytes colours = blockColours(frame);
        colours.resize((size_t)widthBlocks * kBlocksHigh, 5);
        // The map has four bits for each block, two blocks to a byte: 48 blocks take 24 bytes.
        // Code 0xE makes a block one solid colour, which is why the video data holds one byte per
        // block.
        writer.decodingMap(MveBytes((size_t)widthBlocks * kBlocksHigh / 2, 0xEE));
        writer.videoData(3, 0, 0, (uint16_t)widthBlocks, kBlocksHigh, 1, colours);
        writer.showFrame(0, 4, palette ? 2 : 0);
        if (frame == frames) {
            writer.endOfStream();
        } else {
            writer.endChunk(3);
        }
    }
    return writer.finish();
}

class MovieTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        // The screen size has to be in place before the base set-up runs; TearDown() puts back 160
        // x 120 after the base has finished.
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        WindowManagerFixture::SetUp();
        fontSetCurrent(0);
        // Subtitles are drawn with this entry. A value other than 0 makes the text differ from the
        // window's background.
        _colorTable[0x7FFF] = 250;  // white
        movieInit();
        movieLibSetTimeProc(fakeClock);
        _movieSetPaletteFunc(recordPaletteEntries);
        movieSetPaletteProc(recordPaletteFrame);
        // No subtitle lookup by default; a test that wants subtitles installs its own path
        // builder.
        movieSetBuildSubtitleFilePathProc(nullptr);
        gPaletteCalls.clear();
        gPaletteFrames.clear();
        mWindow = windowCreate(0, 0, 640, 480, 0, 0);
        ASSERT_NE(mWindow, -1);
    }

    void TearDown() override
    {
        movieExit();
        movieSetPaletteProc(nullptr);
        _movieSetPaletteFunc(nullptr);
        movieSetBuildSubtitleFilePathProc(nullptr);
        movieLibReset();
        WindowManagerFixture::TearDown();
        gTestScreenWidth = 160;
        gTestScreenHeight = 120;
    }

    // Returns the bare name in a writable member buffer, so the pointer holds good until the next
    // call, which replaces the name.
    char *write(const char *name, const MveBytes &bytes)
    {
        mDir.write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        snprintf(mPath, sizeof(mPath), "%s", name);
        return mPath;
    }

    // Rows y .. y + height of the window.
    MveBytes strip(int window, int y, int height)
    {
        unsigned char *buffer = windowGetBuffer(window);
        int width = windowGetWidth(window);
        return MveBytes(buffer + y * width, buffer + (y + height) * width);
    }

    int mWindow = -1;
    char mPath[260];
};

// Plays 30 frames through the window buffer and compares the subtitle box and the top picture row
// after each update.
TEST_F(MovieTest, SubtitlesAppearAtTheirFramesAndPalettesReachTheHooks)
{
    char *path = write("intro.mve", makeMovie(30, true));
    // Four lines are counted: the blank one is skipped, while the one without a colon counts
    // although it yields no subtitle. Two entries share frame 25, and the later one is expected to
    // stay on show.
    mDir.write("intro.mve.txt", "10:first words\n\nno colon here\n25:one\n25:second\n");
    movieSetBuildSubtitleFilePathProc(subtitlePath);
    movieSetFlags(MOVIE_EXTENDED_FLAG_SUBTITLES);

    DebugCapture capture;
    ASSERT_EQ(_movieRunRect(mWindow, path, 0, 0, kFrameWidth, kFrameHeight), 0);
    EXPECT_TRUE(capture.contains("subtitle: couldn't parse no colon here\n"));
    EXPECT_TRUE(capture.contains("Read 4 subtitles\n"));

    // The subtitle box, drawn the same way into a second window for reference.
    int lineHeight = fontGetLineHeight();
    // The text is centred in the space below the picture: 48 rows of picture leave 432, and half
    // of what the line doesn't fill goes above it.
    int top = kFrameHeight + (480 - kFrameHeight - lineHeight) / 2;
    int boxHeight = lineHeight + 4;
    int reference = windowCreate(0, 0, 640, 480, 0, 0);
    // Clears the box before drawing, so text from an earlier call can't show through. The string
    // is copied because the wrap function takes a writable buffer.
    auto referenceStrip = [&](const char *text) {
        windowFill(reference, 0, top, 640, boxHeight, 0);
        std::string copy = text;
        _windowWrapLine(reference, copy.data(), 640, boxHeight, 0, top,
            _colorTable[0x7FFF] | WINDOW_TEXT_NO_FILL, 2);
        return strip(reference, top, boxHeight);
    };
    // Taken before the first update, while nothing has been drawn in the box.
    const MveBytes empty = strip(mWindow, top, boxHeight);
    const MveBytes first = referenceStrip("first words");
    const MveBytes second = referenceStrip("second");
    // If these strips were equal, the comparisons in the loop could not tell the subtitles apart.
    ASSERT_NE(first, empty);
    ASSERT_NE(first, second);

    int steps = 0;
    // The limit of 100 keeps a movie that fails to end from hanging the test.
    while (_moviePlaying() && steps < 100) {
        _movieUpdate();
        steps++;
        if (!_moviePlaying()) {
            break;
        }
        SCOPED_TRACE("frame " + std::to_string(steps));
        // Frames 1 to 9 have no text, 10 to 24 the first subtitle, and 25 to 30 the second of the
        // two at 25.
        const MveBytes &want = steps < 10 ? empty : (steps < 25 ? first : second);
        EXPECT_EQ(strip(mWindow, top, boxHeight), want);
        MveBytes frame = expectedFrame(steps);
        MveBytes row(frame.begin(), frame.begin() + kFrameWidth);
        // The picture covers 64 of 640 columns; the rest of the row must still be background.
        row.resize(640, 0);
        EXPECT_EQ(strip(mWindow, 0, 1), row);
    }
    EXPECT_FALSE(_moviePlaying());
    // Thirty updates show frames, and one more finds the end of the stream.
    EXPECT_EQ(steps, 31);

    ASSERT_EQ(gPaletteFrames.size(), 30u);
    for (int frame = 0; frame < 30; frame++) {
        EXPECT_EQ(gPaletteFrames[frame], frame + 1);
    }
    bool seen = false;
    // Each call must cover entries 4 to 5, but it is enough that one of them carries the written
    // colours.
    for (const PaletteCall &call : gPaletteCalls) {
        EXPECT_EQ(call.first, 4);
        EXPECT_EQ(call.last, 5);
        seen = seen || call.entries == MveBytes { 1, 2, 3, 10, 20, 30 };
    }
    EXPECT_TRUE(seen);
    // The flags are cleared when a movie ends, so they don't carry over to the next one.
    EXPECT_EQ(gMovieFlags, 0);
}

// Reads the pixels from the screen surface rather than from a window buffer.
TEST_F(MovieTest, DirectOutputPutsTheDecodersFrameOnTheScreen)
{
    ASSERT_NE(gSdlSurface, nullptr);
    int window = windowCreate(100, 60, 200, 100, 0, 0);
    char *path = write("direct.mve", makeMovie(2));
    movieSetFlags(MOVIE_EXTENDED_FLAG_DIRECT);
    ASSERT_EQ(_movieRunRect(window, path, 8, 4, kFrameWidth, kFrameHeight), 0);

    for (int frame = 1; frame <= 2; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        _movieUpdate();
        ASSERT_TRUE(_moviePlaying());
        MveBytes expected = expectedFrame(frame);
        SDL_LockSurface(gSdlSurface);
        MveBytes shown;
        for (int y = 0; y < kFrameHeight; y++) {
            // Window origin plus rectangle offset gives the screen position: 60 + 4 = 64 down and
            // 100 + 8 = 108 across. Rows are stepped by pitch, which can be larger than the width.
            const unsigned char *row =
                (const unsigned char *)gSdlSurface->pixels + (64 + y) * gSdlSurface->pitch + 108;
            shown.insert(shown.end(), row, row + kFrameWidth);
        }
        SDL_UnlockSurface(gSdlSurface);
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(MovieTest, CentredDirectOutputOfAFullFrameStartsAtTheOrigin)
{
    // 80 x 60 blocks: 640 x 480.
    MveWriter writer;
    writer.initVideo(0, 80, 60).endChunk(2);
    // 80 x 60 is 4800 blocks, so 2400 map bytes and 4800 colour bytes.
    writer.decodingMap(MveBytes(2400, 0xEE)).videoData(3, 0, 0, 80, 60, 1, MveBytes(4800, 77));
    writer.showFrame(0, 0, 0).endOfStream();
    char *path = write("full.mve", writer.finish());
    movieSetFlags(MOVIE_EXTENDED_FLAG_DIRECT_CENTERED);
    ASSERT_EQ(_movieRun(mWindow, path), 0);
    _movieUpdate();
    SDL_LockSurface(gSdlSurface);
    const unsigned char *pixels = (const unsigned char *)gSdlSurface->pixels;
    EXPECT_EQ(pixels[0], 77);
    // With the first pixel, this last one at 639, 479 shows that the picture covers the screen
    // from corner to corner.
    EXPECT_EQ(pixels[479 * gSdlSurface->pitch + 639], 77);
    SDL_UnlockSurface(gSdlSurface);
}

TEST_F(MovieTest, StretchedCopies)
{
    // Into the whole 640-wide window a frame must be 480 wide; 64 is an error.
    {
        DebugCapture capture;
        char *path = write("wrong.mve", makeMovie(3));
        movieSetFlags(MOVIE_EXTENDED_FLAG_SCALED);
        ASSERT_EQ(_movieRun(mWindow, path), 0);
        _movieUpdate();
        EXPECT_TRUE(_moviePlaying());
        // Three frames were written, so a stop at the second update comes from the error and not
        // from the end of the stream.
        _movieUpdate();
        EXPECT_FALSE(_moviePlaying());
        EXPECT_TRUE(capture.contains("Movie error\n"));
    }

    // 480 wide (60 blocks): every third source pixel twice, and never a read past the row.
    {
        char *path = write("wide.mve", makeMovie(1, false, 60));
        movieSetFlags(MOVIE_EXTENDED_FLAG_SCALED);
        ASSERT_EQ(_movieRun(mWindow, path), 0);
        _movieUpdate();
        MveBytes row = strip(mWindow, 0, 1);
        MveBytes colours = blockColours(1);
        colours.resize(60 * kBlocksHigh, 5);
        for (int x = 0; x < 640; x++) {
            // Four output pixels advance the source by three, so x 3 and x 4 both show source
            // pixel 3. The last one, x 639, would ask for 159 * 3 + 3 = 480 and is held at 479.
            int group = x / 4;
            int source = group * 3 + x % 4;
            source = source < 480 ? source : 479;
            ASSERT_EQ(row[x], colours[source / 8]) << "x " << x;
        }
        // A stop takes effect at the next update, and a new movie can't start until then.
        _movieStop();
        _movieUpdate();
    }

    // A sub-rectangle: p0 p1 p2 become p0 p1 p2 p2; a rectangle too narrow is an error.
    {
        char *path = write("sub.mve", makeMovie(1));
        movieSetFlags(MOVIE_EXTENDED_FLAG_SCALED);
        // 85 is the exact fit for 64 pixels: 21 groups of three become 84, and the one left over
        // is copied as it is. At 84, tried below, the frame no longer fits.
        ASSERT_EQ(_movieRunRect(mWindow, path, 10, 20, 85, kFrameHeight), 0);
        _movieUpdate();
        MveBytes source = expectedFrame(1);
        unsigned char *buffer = windowGetBuffer(mWindow);
        const unsigned char *dest = buffer + 20 * 640 + 10;
        int out = 0;
        int x = 0;
        for (; x + 3 <= kFrameWidth; x += 3) {
            for (int index : { 0, 1, 2, 2 }) {
                ASSERT_EQ(dest[out++], source[x + index]) << "x " << x;
            }
        }
        for (; x < kFrameWidth; x++) {
            ASSERT_EQ(dest[out++], source[x]);
        }
        _movieStop();
        _movieUpdate();

        movieSetFlags(MOVIE_EXTENDED_FLAG_SCALED);
        ASSERT_EQ(_movieRunRect(mWindow, path, 10, 20, 84, kFrameHeight), 0);
        _movieUpdate();
        _movieUpdate();
        EXPECT_FALSE(_moviePlaying());
    }
}

TEST_F(MovieTest, StartingStoppingAndTargets)
{
    DebugCapture capture;
    char missing[] = "missing.mve";
    EXPECT_EQ(_movieRun(mWindow, missing), 1);
    EXPECT_TRUE(capture.contains("Couldn't find movie file missing.mve\n"));
    EXPECT_FALSE(_moviePlaying());

    char *path = write("a.mve", makeMovie(5));
    ASSERT_EQ(_movieRun(mWindow, path), 0);
    // A start while a movie is playing is refused, and the running movie goes on undisturbed.
    EXPECT_EQ(_movieRun(mWindow, path), 1);
    EXPECT_EQ(_movieRunRect(mWindow, path, 0, 0, 10, 10), 1);
    _movieUpdate();
    EXPECT_TRUE(_moviePlaying());
    _movieStop();
    EXPECT_TRUE(_moviePlaying());
    _movieUpdate();
    EXPECT_FALSE(_moviePlaying());
    EXPECT_TRUE(capture.contains("Movie aborted\n"));
    EXPECT_TRUE(capture.contains("Frames 1, dropped 0\n"));

    // Rectangles are kept inside the window; an empty one draws nothing.
    struct RectCase {
        int x;
        int y;
        int width;
        int height;
    };

    // In turn: an empty rectangle, one running past the right and bottom edges, one starting above
    // and left of the window, and one wholly outside it.
    const RectCase cases[] = { { 0, 0, 0, 0 }, { 600, 450, 200, 200 }, { -50, -50, 100, 80 },
        { 700, 500, 64, 48 } };
    for (const RectCase &test : cases) {
        SCOPED_TRACE("rect " + std::to_string(test.x) + "," + std::to_string(test.y));
        // Frame 1 uses 8, 11, 14 and so on up to 149, never 9, so any pixel drawn would show
        // against this fill.
        windowFill(mWindow, 0, 0, 640, 480, 9);
        ASSERT_EQ(_movieRunRect(mWindow, path, test.x, test.y, test.width, test.height), 0);
        _movieUpdate();
        _movieStop();
        _movieUpdate();
        if (test.width == 0 || test.x >= 640) {
            EXPECT_EQ(strip(mWindow, 0, 480), MveBytes(640 * 480, 9));
        }
    }
}

// Runs the parser alone on small files and compares the line count and the list, which keeps file
// order: number 7 stays after 25.
TEST_F(MovieTest, SubtitleFilesParse)
{
    struct Parsed {
        int num;
        std::string text;

        bool operator==(const Parsed &other) const
        {
            return num == other.num && text == other.text;
        }
    };

    struct ParseCase {
        const char *name;
        std::string file;
        int lines;
        std::vector<Parsed> want;
    };

    const std::string longText(300, 'a');
    const ParseCase cases[] = {
        { "good lines", "10:first words\n\n25:one\r\n25:two:three\n  7:x\n", 4,
            { { 10, "first words" }, { 25, "one" }, { 25, "two:three" }, { 7, "x" } } },
        { "missing colon", "no colon here\n:no number\nx:word\n", 3,
            { { 0, "no number" }, { 0, "word" } } },
        { "huge numbers",
            "99999999999999999999:far\n-99999999999999999999:before\n2147483648:over\n", 3,
            { { INT_MAX, "far" }, { INT_MIN, "before" }, { INT_MAX, "over" } } },
        // The rest of an over-long line is dropped, even when it looks like a subtitle.
        { "over-long line", "5:" + longText + "\n9:tail\n", 2,
            { { 5, std::string(257, 'a') }, { 9, "tail" } } },
        { "over-long tail", "5:" + longText + ":8:hidden\n6:next", 2,
            { { 5, std::string(257, 'a') }, { 6, "next" } } },
        { "empty file", "", 0, {} },
    };
    for (const ParseCase &test : cases) {
        SCOPED_TRACE(test.name);
        mDir.write("subtitles.txt", test.file);
        XFile *stream = fileOpen("subtitles.txt", "r");
        ASSERT_NE(stream, nullptr);
        // Starts at -1 so that the empty file passes only if the parser itself stores 0.
        int lines = -1;
        MovieSubtitleListNode *head = movieParseSubtitles(stream, &lines);
        fileClose(stream);
        std::vector<Parsed> got;
        for (MovieSubtitleListNode *node = head; node != nullptr; node = node->next) {
            // The text is copied into a string here because the list is freed before the
            // comparison.
            got.push_back({ node->num, node->text });
        }
        movieFreeSubtitleList(head);
        EXPECT_EQ(lines, test.lines);
        EXPECT_TRUE(got == test.want);
    }
}

}  // namespace
