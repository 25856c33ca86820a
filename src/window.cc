/*
 * Puts 8-bit images into the current window and holds the pixel routines behind that: clipped
 * copies, nearest-pixel scaling, nine-part fills and blending through a run-coded mask. The
 * display calls ask the window layer for the buffer and size, and draw nothing when there is no
 * buffer. _displayFile, _displayFileRaw and _displayInWindow stretch an image over the whole
 * window, while _windowDisplay and _windowDisplayBuf place it unscaled and cut it at the edges.
 * Blending depends on the palette, the colour lookup and _alphaBlendTable being filled.
 */
#include "window.h"

#include <stdint.h>
#include <string.h>

#include "color.h"
#include "datafile.h"
#include "draw.h"
#include "memory.h"

// The row is a 6-bit colour channel, the column an 8-bit weight, and the entry a weighted 5-bit
// channel. Row 63 at column 255 gives 16065 >> 9 = 31, the most that 5 bits hold.
unsigned char _alphaBlendTable[ALPHA_BLEND_TABLE_ROWS][ALPHA_BLEND_TABLE_COLUMNS];

// Filled before main so the blits work before the window layer starts; start-up fills it again.
static const bool gAlphaBlendTableFilled = []() {
    for (int row = 0; row < ALPHA_BLEND_TABLE_ROWS; row++) {
        for (int column = 0; column < ALPHA_BLEND_TABLE_COLUMNS; column++) {
            _alphaBlendTable[row][column] = (unsigned char)((row * column) >> 9);
        }
    }
    return true;
}();

// Copies width x height from src to (x, y) of a destWidth x destHeight buffer, cut to it.
static void windowBlitClipped(const unsigned char *src, int srcPitch, int width, int height,
    unsigned char *dest, int destWidth, int destHeight, int destPitch, int x, int y)
{
    // The edges are 64-bit so that x + width cannot overflow. With x = -5, width 20 and destWidth
    // 10, left is 0 and right is 10.
    int64_t left = x > 0 ? x : 0;
    int64_t top = y > 0 ? y : 0;
    int64_t right = (int64_t)x + width < destWidth ? (int64_t)x + width : destWidth;
    int64_t bottom = (int64_t)y + height < destHeight ? (int64_t)y + height : destHeight;
    // Covers a rectangle wholly outside the buffer as well as a zero or negative size.
    if (right <= left || bottom <= top) {
        return;
    }
    // Skips the source rows and columns cut off at the top and left; x = -5 starts five pixels
    // into each row.
    src += (top - y) * srcPitch + (left - x);
    blitBufferToBuffer(src, (int)(right - left), (int)(bottom - top), srcPitch,
        dest + top * destPitch + left, destPitch);
}

// Fits a packed image to the whole current window.
static void windowShowImage(const unsigned char *data, int width, int height)
{
    unsigned char *buffer = _windowGetBuffer();
    if (buffer == nullptr) {
        return;
    }
    int windowWidth = _windowWidth();
    int windowHeight = _windowHeight();
    if (width == windowWidth && height == windowHeight) {
        memcpy(buffer, data, (size_t)width * (size_t)height);
    } else {
        _drawScaledBuf(buffer, windowWidth, windowHeight, data, width, height);
    }
}

static void windowShowFile(const char *path, bool raw)
{
    // Tested before loading, so no file is read when there is nowhere to draw it.
    if (_windowGetBuffer() == nullptr) {
        return;
    }
    int width;
    int height;
    unsigned char *data =
        raw ? datafileReadRaw(path, &width, &height) : datafileRead(path, &width, &height);
    if (data == nullptr) {
        return;
    }
    windowShowImage(data, width, height);
    // The loaded pixels belong to this function and are released once drawn.
    internal_free(data);
}

void _displayFile(const char *path)
{
    windowShowFile(path, false);
}

void _displayFileRaw(const char *path)
{
    windowShowFile(path, true);
}

void _displayInWindow(const unsigned char *data, int width, int height, int pitch)
{
    // Rows without gaps can take the packed path, which copies in one go when the sizes agree.
    if (pitch == width) {
        windowShowImage(data, width, height);
        return;
    }
    unsigned char *buffer = _windowGetBuffer();
    if (buffer != nullptr) {
        int windowWidth = _windowWidth();
        _drawScaled(buffer, windowWidth, _windowHeight(), windowWidth, data, width, height, pitch);
    }
}

// Returns 0 without a window buffer or when the file cannot be loaded, otherwise 1, even if
// clipping leaves nothing to draw.
int _windowDisplay(const char *path, int x, int y, int width, int height)
{
    if (_windowGetBuffer() == nullptr) {
        return 0;
    }
    int imageWidth;
    int imageHeight;
    unsigned char *data = datafileRead(path, &imageWidth, &imageHeight);
    if (data == nullptr) {
        return 0;
    }
    // The requested size can only crop the image; a larger one is cut to what was loaded, so the
    // copy stays inside the data.
    width = width < imageWidth ? width : imageWidth;
    height = height < imageHeight ? height : imageHeight;
    windowBlitClipped(data, imageWidth, width, height, _windowGetBuffer(), _windowWidth(),
        _windowHeight(), _windowWidth(), x, y);
    internal_free(data);
    return 1;
}

// The height is not checked against the source, so the caller must supply that many rows, less any
// cut off at the window's bottom.
int _windowDisplayBuf(
    const unsigned char *data, int pitch, int ignored, int x, int y, int width, int height)
{
    (void)ignored;
    unsigned char *buffer = _windowGetBuffer();
    if (buffer == nullptr) {
        return 0;
    }
    // A row of the source is no wider than its pitch.
    width = width < pitch ? width : pitch;
    windowBlitClipped(
        data, pitch, width, height, buffer, _windowWidth(), _windowHeight(), _windowWidth(), x, y);
    return 1;
}

// Destination pixel (x, y) takes source pixel ((x * xStep) >> 16, (y * yStep) >> 16). Rows that
// take the same source row as the one before (only when enlarging) are copies of it.
static void windowScale(unsigned char *dest, int destWidth, int destHeight, int destPitch,
    const unsigned char *src, int srcWidth, int srcHeight, int srcPitch)
{
    // Steps are 16.16 fixed point, and both destination sizes must be above zero, which the
    // callers check. Going from 320 to 640 pixels the step is 32768, so pixels 0 and 1 take source
    // 0, and pixel 639 takes 319. Rounding down keeps the last index inside the source.
    uint64_t xStep = ((uint64_t)srcWidth << 16) / (uint64_t)destWidth;
    uint64_t yStep = ((uint64_t)srcHeight << 16) / (uint64_t)destHeight;

    uint64_t yPosition = 0;
    // No source row is -1, so the first row is always scaled and previousDest is set before it is
    // read.
    int64_t previousRow = -1;
    unsigned char *previousDest = nullptr;
    for (int y = 0; y < destHeight; y++) {
        int64_t row = (int64_t)(yPosition >> 16);
        unsigned char *destRow = dest + (int64_t)y * destPitch;
        if (row == previousRow) {
            memcpy(destRow, previousDest, (size_t)destWidth);
        } else {
            const unsigned char *srcRow = src + row * srcPitch;
            uint64_t xPosition = 0;
            for (int x = 0; x < destWidth; x++) {
                destRow[x] = srcRow[xPosition >> 16];
                xPosition += xStep;
            }
            previousRow = row;
        }
        previousDest = destRow;
        yPosition += yStep;
    }
}

void _drawScaled(unsigned char *dest, int destWidth, int destHeight, int destPitch,
    const unsigned char *src, int srcWidth, int srcHeight, int srcPitch)
{
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return;
    }
    // Equal sizes need no scaling, but the pitches may still differ, so the copy goes row by row
    // through the blit.
    if (srcWidth == destWidth && srcHeight == destHeight) {
        blitBufferToBuffer(src, srcWidth, srcHeight, srcPitch, dest, destPitch);
        return;
    }
    windowScale(dest, destWidth, destHeight, destPitch, src, srcWidth, srcHeight, srcPitch);
}

void _drawScaledBuf(unsigned char *dest, int destWidth, int destHeight, const unsigned char *src,
    int srcWidth, int srcHeight)
{
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return;
    }
    // Both buffers are packed here, so a single copy covers the whole image.
    if (srcWidth == destWidth && srcHeight == destHeight) {
        memcpy(dest, src, (size_t)srcWidth * (size_t)srcHeight);
        return;
    }
    windowScale(dest, destWidth, destHeight, destWidth, src, srcWidth, srcHeight, srcWidth);
}

// Builds a frame of any size from a source cut into three by three equal cells: the middle is
// tiled, the edges repeated and the corners placed once. Both buffers are packed. Columns or rows
// left over by the division by three are not used.
void _fillBuf3x3(const unsigned char *src, int srcWidth, int srcHeight, unsigned char *dest,
    int destWidth, int destHeight)
{
    int cellWidth = srcWidth / 3;
    int cellHeight = srcHeight / 3;
    // A cell size of zero would keep the loops below from ever advancing.
    if (cellWidth <= 0 || cellHeight <= 0 || destWidth <= 0 || destHeight <= 0) {
        return;
    }

    auto cell = [&](int column, int row) {
        return src + (size_t)row * cellHeight * srcWidth + (size_t)column * cellWidth;
    };
    auto put = [&](const unsigned char *from, int x, int y) {
        windowBlitClipped(
            from, srcWidth, cellWidth, cellHeight, dest, destWidth, destHeight, destWidth, x, y);
    };

    // The order matters: the middle covers everything, the edges overwrite its rim, and the
    // corners overwrite the ends of the edges. Tiles that overrun the right or bottom are clipped.
    for (int y = 0; y < destHeight; y += cellHeight) {
        for (int x = 0; x < destWidth; x += cellWidth) {
            put(cell(1, 1), x, y);
        }
    }
    for (int x = 0; x < destWidth; x += cellWidth) {
        put(cell(1, 0), x, 0);
        put(cell(1, 2), x, destHeight - cellHeight);
    }
    for (int y = 0; y < destHeight; y += cellHeight) {
        put(cell(0, 1), 0, y);
        put(cell(2, 1), destWidth - cellWidth, y);
    }
    put(cell(0, 0), 0, 0);
    put(cell(2, 0), destWidth - cellWidth, 0);
    put(cell(0, 2), 0, destHeight - cellHeight);
    put(cell(2, 2), destWidth - cellWidth, destHeight - cellHeight);
}

// The mask byte weighs the foreground, its complement the background, so each 5-bit sum stays
// within 31.
static unsigned char windowBlendPixel(int foreground, int background, int alpha)
{
    // The palette has three bytes per colour; the & 63 keeps the table row in range.
    const unsigned char *front = &(_cmap[foreground * 3]);
    const unsigned char *back = &(_cmap[background * 3]);
    int inverse = 255 - alpha;
    // With channels 40 and 20 and alpha 128 the sum is (5120 >> 9) + (2540 >> 9) = 10 + 4 = 14.
    int red = _alphaBlendTable[front[0] & 63][alpha] + _alphaBlendTable[back[0] & 63][inverse];
    int green = _alphaBlendTable[front[1] & 63][alpha] + _alphaBlendTable[back[1] & 63][inverse];
    int blue = _alphaBlendTable[front[2] & 63][alpha] + _alphaBlendTable[back[2] & 63][inverse];
    // The three 5-bit sums form a 15-bit index that finds the palette colour for the blend.
    return _colorTable[(red << 10) | (green << 5) | blue];
}

// A row ends once its runs cover the width; a run reaching past it is cut at the row's end.
void _alphaBltBuf(const unsigned char *src, int width, int height, int srcPitch,
    const unsigned char *background, const unsigned char *mask, unsigned char *dest, int destPitch)
{
    for (int y = 0; y < height; y++) {
        int x = 0;
        while (x < width) {
            // Each run opens with a 16-bit word, high byte first. 0x8003 skips 3 pixels, 0x4005
            // copies 5, and 0x0003 blends 3 with the mask bytes that follow. The top bit is tested
            // first, so it means a skip whatever the next bit says.
            int word = (mask[0] << 8) | mask[1];
            mask += 2;

            int length;
            if ((word & 0x8000) != 0) {
                length = word & 0x7FFF;
            } else if ((word & 0x4000) != 0) {
                length = word & 0x3FFF;
            } else {
                length = word;
            }
            // Skip runs leave the destination as it is.
            int count = length < width - x ? length : width - x;

            if ((word & 0xC000) == 0x4000) {
                memcpy(dest + x, src + x, (size_t)count);
            } else if ((word & 0xC000) == 0) {
                for (int index = 0; index < count; index++) {
                    dest[x + index] =
                        windowBlendPixel(src[x + index], background[x + index], mask[index]);
                }
                // Moves past the full run even when it was cut at the row's end, plus a padding
                // byte after an odd length, so that the next read lands on a run word. Three mask
                // bytes take up four.
                mask += length + (length & 1);
            }
            x += count;
        }
        src += srcPitch;
        // The background is packed at the blit's width, unlike the source and destination, which
        // have their own pitches. The mask is not reset, as its runs simply continue into the next
        // row.
        background += width;
        dest += destPitch;
    }
}
