/*
 * Tests the routine that unpacks a movie frame's 8 x 8 blocks from a map, four bits of mode per
 * block, and a stream of data bytes. The fixture points the library's frame globals at two
 * patterned buffers, and setFrame() refills both, so a copy taken right after it shows what has to
 * stay unchanged. Each test then calls decode() or the routine itself and compares blocks with
 * hand-worked rows, the encoder's target, the source of a copy or the earlier picture. Broken
 * input has to give -1 and, where a message is named, that message.
 */
#include "movie_block_decoder.h"

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "movie_lib.h"
#include "mve_writer.h"

namespace {

// Sets up the library's frame state around two plain buffers.
class MovieBlockDecoderTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The frame globals point into vectors that this fixture owns, so the library's state is
        // reset before those vectors are destroyed.
        movieLibReset();
    }

    // Sizes are given in blocks. Calling it again restores both pictures to the same pattern, so
    // cases run in a loop do not see each other's pixels.
    void setFrame(int widthBlocks, int heightBlocks, int multiplier = 1)
    {
        _mveBW = widthBlocks * 8;
        // The height is in pixel rows and counts the rows that a multiplier leaves between blocks:
        // 2 block rows at multiplier 2 give 32.
        _mveBH = heightBlocks * 8 * multiplier;
        gMveLineMultiplier = (uint8_t)multiplier;
        for (int index = 0; index < 256; index++) {
            // The index is a row distance held in a signed byte: 0 to 127 go down and 128 to 255
            // go up. In a frame 16 pixels wide, entry 0xFE is -2 rows, or -32 bytes.
            gMveRowOffsets[index] = (index < 128 ? index : index - 256) * _mveBW;
        }
        mCurrent.assign((size_t)_mveBW * _mveBH, 0);
        mPrevious.assign((size_t)_mveBW * _mveBH, 0);
        for (size_t index = 0; index < mCurrent.size(); index++) {
            // The two patterns start at 0 and 3 and step by 7 and 13, so a copy from the wrong
            // buffer or from a shifted position shows up as different pixels.
            mCurrent[index] = (uint8_t)(index * 7 % 251);
            mPrevious[index] = (uint8_t)(index * 13 % 241 + 3);
        }
        // Taken after the assign() calls, which may move the storage of either vector.
        gMovieDirectDrawSurfaceBuffer1 = mCurrent.data();
        gMovieDirectDrawSurfaceBuffer2 = mPrevious.data();
    }

    // The rectangle is in blocks, unlike the pixel positions that blockAt() and region() take.
    // Both lengths are the exact vector sizes, so the decoder knows where its input ends.
    int decode(const MveBytes &map, const MveBytes &data, int x, int y, int w, int h)
    {
        return _nfPkDecomp(map.data(), map.size(), data.data(), data.size(), x, y, w, h);
    }

    // The 8 x 8 block whose top-left pixel is (x, y), as rows of hex digits.
    std::vector<std::string> blockAt(const MveBytes &frame, int x, int y) const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < 8; row++) {
            std::string text;
            for (int column = 0; column < 8; column++) {
                // Just the low four bits are shown, so a pixel of 0x14 would read as 4. Full bytes
                // are compared through region().
                text += "0123456789ABCDEF"[frame[(size_t)(y + row) * _mveBW + x + column] & 15];
            }
            rows.push_back(text);
        }
        return rows;
    }

    // The 64 whole bytes of the block at pixel (x, y), row by row, which is the layout the
    // encoder's target blocks use too.
    MveBytes region(const MveBytes &frame, int x, int y) const
    {
        MveBytes pixels;
        for (int row = 0; row < 8; row++) {
            for (int column = 0; column < 8; column++) {
                pixels.push_back(frame[(size_t)(y + row) * _mveBW + x + column]);
            }
        }
        return pixels;
    }

    // The picture decoded into; modes 2 and 3 also copy from it. mPrevious is the source for modes
    // 0, 4 and 5.
    MveBytes mCurrent;
    MveBytes mPrevious;
};

// The bytes are the data of the left block alone, since its partner in mode 1 takes none.
struct PaintCase {
    int mode;
    MveBytes bytes;
    std::vector<std::string> expected;
};

// Hand-worked blocks, colours kept below 16 so the rows read as hex digits.
TEST_F(MovieBlockDecoderTest, PaintingModesGiveTheirBlocks)
{
    MveBytes raw(64);
    for (int index = 0; index < 64; index++) {
        // Column plus row is at most 14, so the mask changes nothing here and each pixel stays one
        // hex digit.
        raw[index] = (uint8_t)((index % 8 + index / 8) & 15);
    }
    MveBytes mode12(16);
    for (int index = 0; index < 16; index++) {
        mode12[index] = (uint8_t)index;
    }
    // Two bits per pixel, lowest first: 0xE4 is 3, 2, 1, 0 from the top, so it picks colours 1, 2,
    // 3, 4 from left to right. Two bytes make a row: row 0 is 12341234, six rows of zeros give
    // colour 1, and 0xFF 0xFF gives 44444444.
    MveBytes mode9PerPixel = { 1, 2, 3, 4, 0xE4, 0xE4 };
    mode9PerPixel.insert(mode9PerPixel.end(), 12, 0);
    mode9PerPixel.insert(mode9PerPixel.end(), { 0xFF, 0xFF });

    // The order of the colours picks the layout. In mode 7, 5 then 9 means a bit per pixel, while
    // 9 then 5 means a bit per 2 x 2 cell; a set bit takes the second colour and the lowest bit is
    // leftmost. In modes 8 and 10 a rising first pair means quadrants, in the order top left,
    // bottom left, top right, bottom right. A falling one means halves: in mode 8 a second pair of
    // 3, 4 splits left and right, and 4, 3 splits top and bottom.
    const std::vector<PaintCase> cases = {
        { 7, { 5, 9, 0x01, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0xAA, 0x55 },
            { "95555555", "55555559", "99999999", "55555555", "99995555", "55559999", "59595959",
                "95959595" } },
        { 7, { 9, 5, 0x01, 0x80 },
            { "55999999", "55999999", "99999999", "99999999", "99999999", "99999999", "99999955",
                "99999955" } },
        { 8, { 1, 2, 0x01, 0x00, 3, 4, 0x00, 0x80, 5, 6, 0x10, 0x00, 7, 8, 0xFF, 0xFF },
            { "21115555", "11116555", "11115555", "11115555", "33338888", "33338888", "33338888",
                "33348888" } },
        { 8, { 2, 1, 0x01, 0, 0, 0, 3, 4, 0, 0, 0, 0x80 },
            { "12223333", "22223333", "22223333", "22223333", "22223333", "22223333", "22223333",
                "22223334" } },
        { 8, { 2, 1, 0, 0x01, 0, 0, 4, 3, 0x80, 0, 0, 0 },
            { "22222222", "12222222", "22222222", "22222222", "44444443", "44444444", "44444444",
                "44444444" } },
        { 9, mode9PerPixel,
            { "12341234", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111",
                "44444444" } },
        { 9, { 1, 2, 4, 3, 0xE4, 0, 0, 0 },
            { "11224433", "11224433", "11111111", "11111111", "11111111", "11111111", "11111111",
                "11111111" } },
        { 9, { 2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0 },
            { "22113344", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222",
                "22222222" } },
        { 9, { 2, 1, 4, 3, 0xE4, 0xE4, 0, 0, 0, 0, 0, 0 },
            { "21432143", "21432143", "22222222", "22222222", "22222222", "22222222", "22222222",
                "22222222" } },
        { 10,
            { 1, 2, 3, 4, 0xE4, 0, 0, 0, 5, 6, 7, 8, 0xFF, 0, 0, 0, 9, 10, 11, 12, 0, 0, 0, 0, 13,
                14, 15, 0, 0x55, 0x55, 0x55, 0x55 },
            { "12349999", "11119999", "11119999", "11119999", "8888EEEE", "5555EEEE", "5555EEEE",
                "5555EEEE" } },
        { 10, { 2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF },
            { "21345555", "22225555", "22225555", "22225555", "22225555", "22225555", "22225555",
                "22228888" } },
        { 10,
            { 2, 1, 3, 4, 0xE4, 0xE4, 0, 0, 0, 0, 0, 0, 6, 5, 7, 8, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF },
            { "21342134", "22222222", "22222222", "22222222", "66666666", "66666666", "66666666",
                "88888888" } },
        { 11, raw,
            { "01234567", "12345678", "23456789", "3456789A", "456789AB", "56789ABC", "6789ABCD",
                "789ABCDE" } },
        { 12, mode12,
            { "00112233", "00112233", "44556677", "44556677", "8899AABB", "8899AABB", "CCDDEEFF",
                "CCDDEEFF" } },
        { 13, { 1, 2, 3, 4 },
            { "11112222", "11112222", "11112222", "11112222", "33334444", "33334444", "33334444",
                "33334444" } },
        { 14, { 7 },
            { "77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777",
                "77777777" } },
        { 15, { 3, 7 },
            { "37373737", "73737373", "37373737", "73737373", "37373737", "73737373", "37373737",
                "73737373" } },
    };

    for (size_t index = 0; index < cases.size(); index++) {
        const PaintCase &test = cases[index];
        SCOPED_TRACE("case " + std::to_string(index) + ", mode " + std::to_string(test.mode));
        setFrame(2, 1);
        // The map byte below puts the tested mode in the low nibble, for the left block, and mode
        // 1 in the high nibble: mode 7 gives 0x17.
        MveBytes before = mCurrent;
        // The block's partner keeps its pixels (mode 1).
        ASSERT_EQ(decode({ (uint8_t)(test.mode | 0x10) }, test.bytes, 0, 0, 2, 1), 0);
        EXPECT_EQ(blockAt(mCurrent, 0, 0), test.expected);
        EXPECT_EQ(region(mCurrent, 8, 0), region(before, 8, 0));
    }
}

// The encoder paints each layout from target pixels; the decoder must give the target back,
// having read exactly the bytes the layout takes.
TEST_F(MovieBlockDecoderTest, EveryLayoutRoundTripsThroughTheEncoder)
{
    struct Layout {
        int mode;
        int variant;
        size_t bytes;
    };

    // The sizes are colours plus selector bits. Mode 9 has 4 colours and then 16 bytes for single
    // pixels (20), 4 for 2 x 2 cells (8) or 8 for cells of two pixels (12). Mode 10 takes 4 x (4 +
    // 4) = 32 as quadrants and 2 x (4 + 8) = 24 as halves.
    const Layout layouts[] = { { 7, 0, 10 }, { 7, 1, 4 }, { 8, 0, 16 }, { 8, 1, 12 }, { 8, 2, 12 },
        { 9, 0, 20 }, { 9, 1, 8 }, { 9, 2, 12 }, { 9, 3, 12 }, { 10, 0, 32 }, { 10, 1, 24 },
        { 10, 2, 24 }, { 11, 0, 64 }, { 12, 0, 16 }, { 13, 0, 4 }, { 14, 0, 1 }, { 15, 0, 2 } };
    for (const Layout &layout : layouts) {
        for (uint32_t seed = 1; seed <= 20; seed++) {
            SCOPED_TRACE("mode " + std::to_string(layout.mode) + " variant "
                + std::to_string(layout.variant) + " seed " + std::to_string(seed));
            MveBytes target = mveSampleBlock(layout.mode, layout.variant, seed);
            MveVideoEncoder encoder(2, 1);
            encoder.beginFrame(false);
            ASSERT_TRUE(encoder.paint(layout.mode, target.data(), layout.variant));
            // Measured before the second block is added, so the size is that of the painted block
            // alone.
            ASSERT_EQ(encoder.data().size(), layout.bytes);
            // The map holds blocks in pairs, so the right block needs a mode as well.
            encoder.copy(1);

            setFrame(2, 1);
            ASSERT_EQ(decode(encoder.map(), encoder.data(), 0, 0, 2, 1), 0);
            EXPECT_EQ(region(mCurrent, 0, 0), target);
        }
    }
}

TEST_F(MovieBlockDecoderTest, MotionModesCopyFromTheirSources)
{
    // dx and dy are the pixel distance from the block at (16, 16) to the 8 x 8 area it is copied
    // from.
    struct MotionCase {
        int mode;
        MveBytes bytes;
        bool fromPrevious;
        int dx;
        int dy;
    };

    // Mode 2 below 56 gives dx = 8 + b % 7 and dy = b / 7, so 55 is (14, 7). From 56 on, dx = -14
    // + (b - 56) % 29 and dy = 8 + (b - 56) / 29, so 255 is (11, 14). Mode 3 negates both. Mode 4
    // takes 8 from each nibble, low one first: 0xF3 is (-5, 7). Mode 5 reads two signed bytes.
    const MotionCase cases[] = {
        { 0, {}, true, 0, 0 }, { 2, { 0 }, false, 8, 0 }, { 2, { 55 }, false, 14, 7 },
        { 2, { 56 }, false, -14, 8 }, { 2, { 255 }, false, 11, 14 }, { 3, { 0 }, false, -8, 0 },
        { 3, { 56 }, false, 14, -8 }, { 4, { 0x88 }, true, 0, 0 }, { 4, { 0x00 }, true, -8, -8 },
        { 4, { 0xF3 }, true, -5, 7 }, { 5, { 0xFE, 0x03 }, true, -2, 3 },
        { 5, { 0x10, 0x80 }, true, 16, -128 },  // leaves the frame: unchanged
    };
    for (const MotionCase &test : cases) {
        SCOPED_TRACE("mode " + std::to_string(test.mode) + " dx " + std::to_string(test.dx) + " dy "
            + std::to_string(test.dy));
        setFrame(6, 6);
        // Modes 2 and 3 read the buffer that is being written, so the expected pixels come from a
        // copy made before decoding.
        MveBytes current = mCurrent;
        const MveBytes &source = test.fromPrevious ? mPrevious : current;
        ASSERT_EQ(decode({ (uint8_t)(test.mode | 0x10) }, test.bytes, 2, 2, 2, 1), 0);
        int sourceY = 16 + test.dy;
        bool inside = sourceY >= 0 && sourceY + 8 <= _mveBH;
        // The source is looked up just when it lies inside: dy = -128 gives row -112, which would
        // index before the start of the vector.
        EXPECT_EQ(region(mCurrent, 16, 16),
            inside ? region(source, 16 + test.dx, sourceY) : region(current, 16, 16));
        EXPECT_EQ(region(mCurrent, 24, 16), region(current, 24, 16));
    }
}

TEST_F(MovieBlockDecoderTest, SkipsOddWidthsAndLineMultiplier)
{
    // Mode 6 in the low nibble skips 8 pairs and the high nibble runs at the new position;
    // in the high nibble it skips low nibble + 2 pairs.
    setFrame(4, 6);
    MveBytes before = mCurrent;
    ASSERT_EQ(decode({ 0xE6, 0xEE, 0x11, 0x11 }, { 1, 2, 3 }, 0, 0, 4, 6), 0);
    for (int by = 0; by < 6; by++) {
        for (int bx = 0; bx < 4; bx++) {
            SCOPED_TRACE("block " + std::to_string(bx) + ", " + std::to_string(by));
            // Zero stands for an unchanged block. The skip covers 8 pairs, which is 4 rows of 2,
            // and lands on row 4. Its low nibble is used up, so block 0 there stays, the high
            // nibble paints block 1, and the next byte paints blocks 2 and 3.
            int colour = by == 4 ? bx : 0;
            if (colour == 0) {
                EXPECT_EQ(region(mCurrent, bx * 8, by * 8), region(before, bx * 8, by * 8));
            } else {
                EXPECT_EQ(region(mCurrent, bx * 8, by * 8), MveBytes(64, (uint8_t)colour));
            }
        }
    }

    setFrame(4, 3);
    before = mCurrent;
    // Low nibble 1 makes the skip 1 + 2 = 3 pairs long. Pairs 0 and 1 fill row 0 and pair 2 starts
    // row 1, so 0xEE paints pair 3, at pixel (16, 8).
    ASSERT_EQ(decode({ 0x61, 0xEE, 0x11, 0x11 }, { 4, 5 }, 0, 0, 4, 3), 0);
    EXPECT_EQ(region(mCurrent, 16, 8), MveBytes(64, 4));
    EXPECT_EQ(region(mCurrent, 24, 8), MveBytes(64, 5));
    EXPECT_EQ(region(mCurrent, 8, 0), region(before, 8, 0));
    EXPECT_EQ(region(mCurrent, 0, 8), region(before, 0, 8));

    // Width 3: one pair per row is coded, the third block stays.
    setFrame(3, 2);
    before = mCurrent;
    ASSERT_EQ(decode({ 0xEE, 0xEE }, { 1, 2, 3, 4 }, 0, 0, 3, 2), 0);
    EXPECT_EQ(region(mCurrent, 8, 0), MveBytes(64, 2));
    EXPECT_EQ(region(mCurrent, 16, 0), region(before, 16, 0));
    EXPECT_EQ(region(mCurrent, 0, 8), MveBytes(64, 3));
    EXPECT_EQ(region(mCurrent, 8, 8), MveBytes(64, 4));

    // Line multiplier 2: block rows are 16 pixel rows apart, rows inside a block adjacent.
    setFrame(2, 2, 2);
    before = mCurrent;
    ASSERT_EQ(decode({ 0xEE, 0xEE }, { 1, 2, 3, 4 }, 0, 0, 2, 2), 0);
    EXPECT_EQ(region(mCurrent, 0, 0), MveBytes(64, 1));
    // Pixel rows 8 to 15 are the gap between the two block rows and keep their old pixels.
    EXPECT_EQ(region(mCurrent, 0, 8), region(before, 0, 8));
    EXPECT_EQ(region(mCurrent, 8, 16), MveBytes(64, 4));
    EXPECT_EQ(gMveDirtyY, 0);
    // Two block rows of 16 pixel rows each, so the gaps count towards the dirty height.
    EXPECT_EQ(gMveDirtyHeight, 32);
    EXPECT_EQ(gMveDirtyWidth, 16);
}

TEST_F(MovieBlockDecoderTest, MalformedInputStaysInBounds)
{
    DebugCapture capture;

    struct BadCase {
        const char *name;
        MveBytes map;
        MveBytes data;
        int x, y, w, h;
        const char *message;
    };

    // The frame is 4 x 4 blocks, so x 1 with width 4 ends at 5. Four blocks need two map bytes and
    // get one. Two raw blocks need 128 data bytes and get 100. The mode 10 block stops one byte
    // short of its first quadrant's 8.
    const BadCase cases[] = {
        { "rectangle too wide", { 0xEE }, { 1, 2 }, 1, 0, 4, 1, "outside the frame" },
        { "rectangle too low", { 0xEE }, { 1, 2 }, 0, 3, 2, 2, "outside the frame" },
        { "negative rectangle", { 0xEE }, { 1, 2 }, -2, 0, 2, 1, "outside the frame" },
        { "huge rectangle", { 0xEE }, { 1, 2 }, 0, 0, 65535, 65535, "outside the frame" },
        { "map too short", { 0xEE }, { 1, 2, 3, 4 }, 0, 0, 4, 1, "map ran out" },
        { "data too short", { 0xBB }, MveBytes(100, 1), 0, 0, 2, 1, "data ran out" },
        { "mode 10 cut short", { 0x1A }, { 1, 2, 3, 4, 5, 6, 7 }, 0, 0, 2, 1, "data ran out" },
    };
    for (const BadCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Without this, a message left by an earlier case could satisfy the check below.
        capture.clear();
        setFrame(4, 4);
        MveBytes before = mCurrent;
        // Exact-size copies let ASan catch a read past either.
        MveBytes map = test.map;
        MveBytes data = test.data;
        EXPECT_EQ(decode(map, data, test.x, test.y, test.w, test.h), -1);
        EXPECT_TRUE(capture.contains(test.message)) << capture.text();
    }

    setFrame(2, 1);
    // No input at all counts as a map that is too short, since a 2 x 1 rectangle needs one map
    // byte.
    EXPECT_EQ(_nfPkDecomp(nullptr, 0, nullptr, 0, 0, 0, 2, 1), -1);
}

}  // namespace
