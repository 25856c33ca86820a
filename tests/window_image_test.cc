/*
 * Tests scaling, nine-cell fills and masked blending by working out each expected picture pixel by
 * pixel and comparing whole buffers. Sources are generated byte patterns, and exactly sized
 * buffers with filler bytes between rows expose writes outside the picture. The blending tests
 * swap the global colour tables for computed ones and put them back afterwards. The last test
 * calls the display functions with no current window and checks that no memory blocks remain
 * allocated.
 */
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "datafile.h"
#include "memory.h"
#include "pcx_writer.h"
#include "temp_dir.h"
#include "window.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes pattern(int width, int height, int seed = 0)
{
    Bytes bytes((size_t)width * height);
    for (size_t index = 0; index < bytes.size(); index++) {
        // Multiplying by 7 alone would repeat every 256 bytes. The slow index / 251 term breaks
        // that: index 0 gives seed and index 256 gives seed + 1, so a copy from the wrong row
        // shows up.
        bytes[index] = (unsigned char)(index * 7 + index / 251 + seed);
    }
    return bytes;
}

// Nearest pixel as stated: column (x * step) >> 16 with step = (srcWidth << 16) / destWidth.
Bytes scaledReference(const Bytes &src, int srcWidth, int srcHeight, int destWidth, int destHeight)
{
    // Steps are 16.16 fixed point, rounded down, so the last index stays inside the source. From 3
    // to 7 columns the step is 196608 / 7 = 28086, and the source columns are 0 0 0 1 1 2 2.
    uint64_t xStep = ((uint64_t)srcWidth << 16) / destWidth;
    uint64_t yStep = ((uint64_t)srcHeight << 16) / destHeight;
    Bytes dest((size_t)destWidth * destHeight);
    for (int y = 0; y < destHeight; y++) {
        for (int x = 0; x < destWidth; x++) {
            dest[(size_t)y * destWidth + x] =
                src[((y * yStep) >> 16) * srcWidth + ((x * xStep) >> 16)];
        }
    }
    return dest;
}

TEST(WindowImageTest, ScaledCopiesOfTheNamedSizes)
{
    Bytes full = pattern(640, 480);
    Bytes same(640 * 480);
    _drawScaledBuf(same.data(), 640, 480, full.data(), 640, 480);
    EXPECT_EQ(same, full);

    Bytes half(320 * 240);
    _drawScaledBuf(half.data(), 320, 240, full.data(), 640, 480);
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            // Halving keeps the top left pixel of each 2 x 2 block and averages nothing.
            ASSERT_EQ(half[y * 320 + x], full[(2 * y) * 640 + 2 * x]) << x << "," << y;
        }
    }

    Bytes small = pattern(320, 240, 3);
    Bytes doubled(640 * 480);
    _drawScaledBuf(doubled.data(), 640, 480, small.data(), 320, 240);
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            ASSERT_EQ(doubled[y * 640 + x], small[(y / 2) * 320 + x / 2]) << x << "," << y;
        }
    }
}

TEST(WindowImageTest, ScaledCopiesOfOddSizesStayInBothBuffers)
{
    struct Case {
        int srcWidth;
        int srcHeight;
        int destWidth;
        int destHeight;
    };

    // Rounding the step down can leave the source's far edge undrawn. From 640 to 639 columns the
    // step is 65638, and the last column, 638, reads source column 638, so column 639 is never
    // used.
    const Case cases[] = {
        { 3, 3, 7, 5 },
        { 7, 5, 3, 2 },
        { 1, 1, 5, 4 },
        { 5, 1, 1, 9 },
        { 640, 480, 1, 1 },
        { 13, 11, 640, 480 },
        { 640, 480, 639, 481 },
        { 100, 3, 99, 300 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::to_string(test.srcWidth) + "x" + std::to_string(test.srcHeight) + " -> "
            + std::to_string(test.destWidth) + "x" + std::to_string(test.destHeight));
        Bytes src = pattern(test.srcWidth, test.srcHeight, 1);
        Bytes expected =
            scaledReference(src, test.srcWidth, test.srcHeight, test.destWidth, test.destHeight);

        // Exact-size heap buffers, so the address checker sees any stray access.
        Bytes packed((size_t)test.destWidth * test.destHeight);
        _drawScaledBuf(packed.data(), test.destWidth, test.destHeight, src.data(), test.srcWidth,
            test.srcHeight);
        EXPECT_EQ(packed, expected);

        // With pitches: the same picture, the bytes beyond each row untouched.
        int srcPitch = test.srcWidth + 3;
        int destPitch = test.destWidth + 5;
        // The last row has no gap after it: 3 x 3 with a pitch of 6 takes 6 * 2 + 3 = 15 bytes.
        // The 0xAA filler shows up in the result if the source pitch is ignored.
        Bytes srcWide((size_t)srcPitch * (test.srcHeight - 1) + test.srcWidth, 0xAA);
        for (int y = 0; y < test.srcHeight; y++) {
            memcpy(&srcWide[(size_t)y * srcPitch], &src[(size_t)y * test.srcWidth], test.srcWidth);
        }
        Bytes destWide((size_t)destPitch * (test.destHeight - 1) + test.destWidth, 0xEE);
        _drawScaled(destWide.data(), test.destWidth, test.destHeight, destPitch, srcWide.data(),
            test.srcWidth, test.srcHeight, srcPitch);
        for (int y = 0; y < test.destHeight; y++) {
            const unsigned char *row = &destWide[(size_t)y * destPitch];
            ASSERT_EQ(Bytes(row, row + test.destWidth),
                Bytes(&expected[(size_t)y * test.destWidth],
                    &expected[(size_t)y * test.destWidth] + test.destWidth));
            // The last row is left out because the buffer ends with its pixels. The 5 below is the
            // gap added to destPitch, and the two must change together.
            if (y + 1 < test.destHeight) {
                ASSERT_EQ(Bytes(row + test.destWidth, row + destPitch), Bytes(5, 0xEE));
            }
        }
    }

    // Same size with pitches is a plain copy of the rows.
    Bytes src = { 1, 2, 9, 3, 4 };
    Bytes dest(7, 0xEE);
    _drawScaled(dest.data(), 2, 2, 5, src.data(), 2, 2, 3);
    EXPECT_EQ(dest, Bytes({ 1, 2, 0xEE, 0xEE, 0xEE, 3, 4 }));
}

TEST(WindowImageTest, EmptySourcesAndDestinationsDrawNothing)
{
    unsigned char sentinel = 0x5A;
    unsigned char source = 7;
    // Each entry is destination width and height, then source width and height. Both buffers are a
    // single byte, so drawing even one pixel could disturb the sentinel.
    const int sizes[][4] = { { 0, 4, 4, 4 }, { 4, 0, 4, 4 }, { 4, 4, 0, 4 }, { 4, 4, 4, -1 },
        { -3, 4, 4, 4 } };
    for (const auto &size : sizes) {
        _drawScaledBuf(&sentinel, size[0], size[1], &source, size[2], size[3]);
        _drawScaled(&sentinel, size[0], size[1], size[0], &source, size[2], size[3], size[2]);
        // This function takes the source first, unlike the two above, so the size pairs change
        // places.
        _fillBuf3x3(&source, size[2], size[3], &sentinel, size[0], size[1]);
    }
    // 2 / 3 is 0, and tiling with such a cell would divide by zero.
    _fillBuf3x3(&source, 2, 9, &sentinel, 1, 1);  // cells zero wide
    EXPECT_EQ(sentinel, 0x5A);
}

// Which cell and where in it, pixel by pixel: corners, then edges, then the tiled centre.
Bytes nineCellReference(
    const Bytes &src, int srcWidth, int srcHeight, int destWidth, int destHeight)
{
    // Integer division drops the remainder: a 10 x 8 source gives cells of 3 x 2, all taken from
    // its top left 9 x 6 pixels.
    int cellWidth = srcWidth / 3;
    int cellHeight = srcHeight / 3;
    // Returns the cell number along one axis, 0, 1 or 2, and stores the position within that cell.
    auto classify = [](int at, int size, int cell, int *offset) {
        // The far cell is tested first, so it wins where corners overlap. At width 5 with cells of
        // 3, columns 0 and 1 come from the near cell and 2 to 4 from the far one. At width 2 the
        // far cell would start at -1, so only its last two columns are seen.
        if (at >= size - cell) {
            *offset = at - (size - cell);
            return 2;
        }
        if (at < cell) {
            *offset = at;
            return 0;
        }
        *offset = at % cell;
        return 1;
    };
    Bytes dest((size_t)destWidth * destHeight);
    for (int y = 0; y < destHeight; y++) {
        for (int x = 0; x < destWidth; x++) {
            int offsetX;
            int offsetY;
            int column = classify(x, destWidth, cellWidth, &offsetX);
            int row = classify(y, destHeight, cellHeight, &offsetY);
            // An edge cell tiles along the edge from 0, not from the corner.
            if (row != 1 && column == 1) {
                offsetX = x % cellWidth;
            }
            if (column != 1 && row == 1) {
                offsetY = y % cellHeight;
            }
            dest[(size_t)y * destWidth + x] =
                src[(size_t)(row * cellHeight + offsetY) * srcWidth + column * cellWidth + offsetX];
        }
    }
    return dest;
}

TEST(WindowImageTest, NineCellFills)
{
    Bytes exact = pattern(9, 6, 2);
    Bytes copy(9 * 6);
    // At equal sizes every cell lands on itself once, so the fill must reproduce the source.
    _fillBuf3x3(exact.data(), 9, 6, copy.data(), 9, 6);
    EXPECT_EQ(copy, exact);

    struct Case {
        int srcWidth;
        int srcHeight;
        int destWidth;
        int destHeight;
    };

    const Case cases[] = {
        { 9, 6, 20, 13 },   // partial tiles at the far edges
        { 10, 8, 17, 11 },  // cells of 3 x 2, the source's spare row and column unused
        { 9, 6, 5, 3 },     // narrower than two cells: the corners overlap
        { 9, 6, 2, 1 },     // smaller than one cell
        { 30, 30, 640, 480 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::to_string(test.destWidth) + "x" + std::to_string(test.destHeight));
        Bytes src = pattern(test.srcWidth, test.srcHeight, 5);
        Bytes dest((size_t)test.destWidth * test.destHeight, 0xEE);
        _fillBuf3x3(src.data(), test.srcWidth, test.srcHeight, dest.data(), test.destWidth,
            test.destHeight);
        EXPECT_EQ(dest,
            nineCellReference(src, test.srcWidth, test.srcHeight, test.destWidth, test.destHeight));
    }
}

// The palette and colour table are globals that other tests may read, so they are saved, filled
// with computed values and restored. Expected colours then do not depend on a loaded palette.
class AlphaBlitTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedCmap.assign(_cmap, _cmap + COLOR_PALETTE_SIZE);
        mSavedTable.assign(_colorTable, _colorTable + COLOR_TABLE_SIZE);
        for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
            // Keeps components within 0 to 63, the range for which the blend stays at or below 31:
            // (63 * 255) >> 9 is 31.
            _cmap[index] = (unsigned char)((index * 11) % 64);
        }
        for (int index = 0; index < COLOR_TABLE_SIZE; index++) {
            _colorTable[index] = (unsigned char)((index * 131) ^ (index >> 8));
        }
    }

    void TearDown() override
    {
        memcpy(_cmap, mSavedCmap.data(), mSavedCmap.size());
        memcpy(_colorTable, mSavedTable.data(), mSavedTable.size());
    }

    // Blends two palette entries at 5 bits per component and looks the 15-bit result up in the
    // colour table, with the first component in the highest bits.
    static unsigned char blended(int foreground, int background, int alpha)
    {
        int color = 0;
        for (int component = 0; component < 3; component++) {
            int front = _cmap[foreground * 3 + component];
            int back = _cmap[background * 3 + component];
            // The two products are shifted separately, which can lose one level against shifting
            // their sum. With both components 63 and alpha 128 this is 15 + 15 = 30, where the sum
            // would give 31.
            int level = ((front * alpha) >> 9) + ((back * (255 - alpha)) >> 9);
            EXPECT_LE(level, 31);
            color = (color << 5) | level;
        }
        return _colorTable[color];
    }

    Bytes mSavedCmap;
    Bytes mSavedTable;
};

TEST_F(AlphaBlitTest, SkipOpaqueAndBlendedRuns)
{
    const int width = 6;
    const int height = 2;
    // The source and destination rows are wider than the 6 pixels drawn, but the background is
    // packed, so each buffer steps to row 1 by a different amount.
    const int srcPitch = 8;
    const int destPitch = 9;
    Bytes src = pattern(srcPitch, height, 40);
    Bytes background = pattern(width, height, 90);
    Bytes original = pattern(destPitch, height, 200);

    // Skipping every row leaves the destination as it was.
    Bytes skipMask = { 0x80, 0x06, 0x80, 0x06 };
    // Each run in a mask starts with a kind byte (0x80 skip, 0x40 copy, 0x00 blend) and a count. A
    // blend is followed by one weight per pixel, padded to an even number of bytes.
    Bytes dest = original;
    _alphaBltBuf(src.data(), width, height, srcPitch, background.data(), skipMask.data(),
        dest.data(), destPitch);
    EXPECT_EQ(dest, original);

    // Row 0: copy 2, blend 3 (odd: one padding byte), skip 1.
    // Row 1: blend 2 of full and no weight, then a copy of 9 cut to the 4 pixels left.
    Bytes mask = { 0x40, 0x02, 0x00, 0x03, 0xFF, 0x80, 0x10, 0x00, 0x80, 0x01,  //
        0x00, 0x02, 0xFF, 0x00, 0x40, 0x09 };
    dest = original;
    _alphaBltBuf(src.data(), width, height, srcPitch, background.data(), mask.data(), dest.data(),
        destPitch);

    Bytes expected = original;
    expected[0] = src[0];
    expected[1] = src[1];
    expected[2] = blended(src[2], background[2], 0xFF);
    expected[3] = blended(src[3], background[3], 0x80);
    expected[4] = blended(src[4], background[4], 0x10);
    unsigned char *row1 = &expected[destPitch];
    row1[0] = blended(src[srcPitch], background[width], 0xFF);
    // Weight 0 is still a blend: the pixel becomes the background passed through the colour table,
    // not the byte already in the destination.
    row1[1] = blended(src[srcPitch + 1], background[width + 1], 0x00);
    // Two of the six pixels are used, so four are left. Copying all 9 would run over the gap after
    // the row and beyond the buffer.
    memcpy(row1 + 2, &src[srcPitch + 2], 4);
    EXPECT_EQ(dest, expected);
}

TEST(WindowImageTest, NothingIsShownWithoutACurrentWindow)
{
    TempDir dir;
    // Lets the bare file name below resolve. It is declared after dir and so destroyed before it.
    ScopedChdir chdir(dir.path());
    dir.write("pic.pcx", pcxFileBytes(4, 4, Bytes(16, 3), Bytes(768, 10)));
    // Taken after the setup, so a later difference can only come from the display calls, for
    // instance an image loaded and not freed when there is no window to show it.
    int blocks = gMemoryBlocksCurrentCount;
    _displayFile("pic.pcx");
    _displayFileRaw("pic.pcx");
    Bytes data(16, 1);
    _displayInWindow(data.data(), 4, 4, 4);
    _displayInWindow(data.data(), 2, 4, 4);
    EXPECT_EQ(_windowDisplay("pic.pcx", 0, 0, 4, 4), 0);
    EXPECT_EQ(_windowDisplayBuf(data.data(), 4, 0, 0, 0, 4, 4), 0);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    // The table is indexed by component and then weight, and is already filled although no window
    // exists. The second entry checks the rounding: 1000 >> 9 is 1.
    EXPECT_EQ(_alphaBlendTable[63][255], 31);
    EXPECT_EQ(_alphaBlendTable[10][100], (10 * 100) >> 9);
}

}  // namespace
