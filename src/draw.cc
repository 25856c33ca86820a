/*
 * Draws lines and frames, fills, copies, scales and recolours 8-bit pixel buffers whose rows lie
 * pitch bytes apart. Nothing is clipped to the buffer, so callers must pass coordinates and sizes
 * that lie inside it. Frames are built from single lines, the two srcCopy forms only reorder
 * arguments for the blits, and both stretch calls share one routine. Index 0 is see-through in the
 * transparent copies and empty ground in the outline. No state is kept between calls.
 */
#include "draw.h"

#include <stdint.h>
#include <string.h>

#include "color.h"

// Level 147 of the intensity table: 19/128 of the way towards white.
static constexpr int LIGHTEN_LEVEL = 147;

// numerator / denominator rounded half away from zero; denominator > 0.
static int roundedDivide(int64_t numerator, int64_t denominator)
{
    // Integer division cuts towards zero, so a negative numerator is rounded as a positive one and
    // negated: 3/2 gives 8/4 = 2, and -3/2 gives -2.
    if (numerator >= 0) {
        return (int)((2 * numerator + denominator) / (2 * denominator));
    }
    return -(int)((-2 * numerator + denominator) / (2 * denominator));
}

void bufferDrawLine(unsigned char *buffer, int pitch, int x1, int y1, int x2, int y2, int color)
{
    if (y1 == y2) {
        int left = x1 < x2 ? x1 : x2;
        int right = x1 < x2 ? x2 : x1;
        // Both ends belong to the line, hence the + 1: from 5 to 5 sets one pixel.
        memset(buffer + (intptr_t)pitch * y1 + left, color, right - left + 1);
        return;
    }

    if (x1 == x2) {
        int top = y1 < y2 ? y1 : y2;
        int bottom = y1 < y2 ? y2 : y1;
        unsigned char *pixel = buffer + (intptr_t)pitch * top + x1;
        for (int y = top; y <= bottom; y++) {
            *pixel = (unsigned char)color;
            pixel += pitch;
        }
        return;
    }

    // One pixel per step of the longer axis; the other coordinate is the ideal line rounded,
    // which keeps 45-degree lines on the exact diagonal and sets both end points.
    int dx = x2 - x1;
    int dy = y2 - y1;
    int adx = dx < 0 ? -dx : dx;
    int ady = dy < 0 ? -dy : dy;
    // Horizontal and vertical lines have returned by now, so neither length is 0 and the divisions
    // below are defined. Equal lengths take the second branch.
    if (adx > ady) {
        int step = dx < 0 ? -1 : 1;
        for (int index = 0; index <= adx; index++) {
            int x = x1 + index * step;
            // From (0,0) to (4,2) the rows are 0, 1, 1, 2, 2. Each is worked out from the start
            // point, so no rounding error builds up along the line.
            int y = y1 + roundedDivide((int64_t)index * dy, adx);
            buffer[(intptr_t)pitch * y + x] = (unsigned char)color;
        }
    } else {
        int step = dy < 0 ? -1 : 1;
        for (int index = 0; index <= ady; index++) {
            int y = y1 + index * step;
            int x = x1 + roundedDivide((int64_t)index * dx, ady);
            buffer[(intptr_t)pitch * y + x] = (unsigned char)color;
        }
    }
}

void bufferDrawRect(
    unsigned char *buffer, int pitch, int left, int top, int right, int bottom, int color)
{
    // With one colour for all four edges the drawing order no longer shows at the corners.
    bufferDrawRectShadowed(buffer, pitch, left, top, right, bottom, color, color);
}

void bufferDrawRectShadowed(unsigned char *buffer, int pitch, int left, int top, int right,
    int bottom, int lightColor, int shadowColor)
{
    // bufferDrawLine sorts its own ends, but without this swap the light colour would land on the
    // right or bottom edge when the corners come reversed.
    if (left > right) {
        int temp = left;
        left = right;
        right = temp;
    }
    if (top > bottom) {
        int temp = top;
        top = bottom;
        bottom = temp;
    }

    // Edge order decides the corners: top, bottom, left, right.
    bufferDrawLine(buffer, pitch, left, top, right, top, lightColor);
    bufferDrawLine(buffer, pitch, left, bottom, right, bottom, shadowColor);
    bufferDrawLine(buffer, pitch, left, top, left, bottom, lightColor);
    // Drawn last, this edge takes both right corners for the shadow colour; the bottom left one
    // stays light because the left edge went over the bottom edge.
    bufferDrawLine(buffer, pitch, right, top, right, bottom, shadowColor);
}

void bufferFill(unsigned char *buffer, int width, int height, int pitch, int color)
{
    // memset takes an unsigned length, so a negative width would turn into a huge one.
    if (width <= 0 || height <= 0) {
        return;
    }

    for (int y = 0; y < height; y++) {
        memset(buffer, color, width);
        buffer += pitch;
    }
}

void blitBufferToBuffer(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch)
{
    if (width <= 0 || height <= 0) {
        return;
    }

    for (int y = 0; y < height; y++) {
        // memcpy requires that a source row and its destination row do not overlap.
        memcpy(dest, src, width);
        src += srcPitch;
        dest += destPitch;
    }
}

void blitBufferToBufferTrans(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch)
{
    if (width <= 0 || height <= 0) {
        return;
    }

    for (int y = 0; y < height; y++) {
        // Written as a select so that the compiler can vectorise it.
        for (int x = 0; x < width; x++) {
            unsigned char pixel = src[x];
            dest[x] = pixel != 0 ? pixel : dest[x];
        }
        src += srcPitch;
        dest += destPitch;
    }
}

void srcCopy(unsigned char *dest, int destPitch, const unsigned char *src, int srcPitch, int width,
    int height)
{
    blitBufferToBuffer(src, width, height, srcPitch, dest, destPitch);
}

void transSrcCopy(unsigned char *dest, int destPitch, const unsigned char *src, int srcPitch,
    int width, int height)
{
    blitBufferToBufferTrans(src, width, height, srcPitch, dest, destPitch);
}

// Walks the source and gives each pixel a block of the destination, bounded by the accumulator
// before and after its step. Stretching 2 columns to 5 makes the step 2.5, so the first pixel
// covers columns 0 and 1 and the second 2 to 4.
static void blitStretch(const unsigned char *src, int srcWidth, int srcHeight, int srcPitch,
    unsigned char *dest, int destWidth, int destHeight, int destPitch, bool transparent)
{
    if (srcWidth <= 0 || srcHeight <= 0) {
        return;
    }

    // 16.16 steps; 64-bit so that wide destinations do not overflow.
    int64_t xStep = (int64_t)destWidth * 65536 / srcWidth;
    int64_t yStep = (int64_t)destHeight * 65536 / srcHeight;

    int64_t yAccum = 0;
    for (int row = 0; row < srcHeight; row++) {
        int destTop = (int)(yAccum >> 16);
        yAccum += yStep;
        int destBottom = (int)(yAccum >> 16);  // exclusive
        // When shrinking, some source rows get an empty block and are passed over: from 4 rows to
        // 2 the step is 0.5, and rows 1 and 3 are the ones drawn. Columns follow the same rule
        // below.
        if (destTop >= destBottom) {
            continue;
        }

        const unsigned char *srcRow = src + (intptr_t)srcPitch * row;
        unsigned char *firstRow = dest + (intptr_t)destPitch * destTop;

        int64_t xAccum = 0;
        for (int column = 0; column < srcWidth; column++) {
            int destLeft = (int)(xAccum >> 16);
            xAccum += xStep;
            int destRight = (int)(xAccum >> 16);  // exclusive
            unsigned char pixel = srcRow[column];
            if (destLeft >= destRight || (transparent && pixel == 0)) {
                continue;
            }
            if (destRight - destLeft == 1) {
                firstRow[destLeft] = pixel;
            } else {
                memset(firstRow + destLeft, pixel, destRight - destLeft);
            }
        }

        // The other rows of the block repeat the first one.
        int blockWidth = (int)(xAccum >> 16);
        for (int y = destTop + 1; y < destBottom; y++) {
            unsigned char *destRow = dest + (intptr_t)destPitch * y;
            // An opaque first row can be copied whole. A transparent one cannot: its gaps hold
            // that row's own background, which would be smeared down the block, so the columns are
            // walked again for every row.
            if (!transparent) {
                memcpy(destRow, firstRow, blockWidth);
                continue;
            }
            xAccum = 0;
            for (int column = 0; column < srcWidth; column++) {
                int destLeft = (int)(xAccum >> 16);
                xAccum += xStep;
                int destRight = (int)(xAccum >> 16);
                if (destLeft < destRight && srcRow[column] != 0) {
                    memset(destRow + destLeft, srcRow[column], destRight - destLeft);
                }
            }
        }
    }
}

void blitBufferToBufferStretch(const unsigned char *src, int srcWidth, int srcHeight, int srcPitch,
    unsigned char *dest, int destWidth, int destHeight, int destPitch)
{
    blitStretch(src, srcWidth, srcHeight, srcPitch, dest, destWidth, destHeight, destPitch, false);
}

void blitBufferToBufferStretchTrans(const unsigned char *src, int srcWidth, int srcHeight,
    int srcPitch, unsigned char *dest, int destWidth, int destHeight, int destPitch)
{
    blitStretch(src, srcWidth, srcHeight, srcPitch, dest, destWidth, destHeight, destPitch, true);
}

// Works in place, so a second call lightens the result again. Index 0 goes through the table like
// any other colour.
void _lighten_buf(unsigned char *buffer, int width, int height, int pitch)
{
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            buffer[x] = intensityColorTable[buffer[x]][LIGHTEN_LEVEL];
        }
        buffer += pitch;
    }
}

void _swap_color_buf(
    unsigned char *buffer, int width, int height, int pitch, int colorA, int colorB)
{
    // Swapping through a table takes one pass. Turning A into B and then B into A would merge the
    // two colours.
    unsigned char map[256];
    for (int index = 0; index < 256; index++) {
        map[index] = (unsigned char)index;
    }
    // Colours beyond a byte match no pixel.
    if (colorA >= 0 && colorA < 256 && colorB >= 0 && colorB < 256) {
        // For colours 3 and 7, map[3] is 7 and map[7] is 3. If either colour is out of range the
        // table stays an identity and no pixel changes.
        map[colorA] = (unsigned char)colorB;
        map[colorB] = (unsigned char)colorA;
    }

    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            buffer[x] = map[buffer[x]];
        }
        buffer += pitch;
    }
}

// Marks the empty pixels around the non-zero shape, in place. With colour 9 the row 0 0 5 5 0 0
// becomes 0 9 5 5 9 0. The colour must not be 0, or the column pass could not see the row marks.
void bufferOutline(unsigned char *buffer, int width, int height, int pitch, int color)
{
    // Rows first, then columns, where the row marks already count as shape: together they
    // close the ring at the corners.
    for (int y = 1; y < height - 1; y++) {
        unsigned char *row = buffer + (intptr_t)pitch * y;
        bool outside = true;
        for (int x = 0; x < width; x++) {
            if (row[x] != 0 && outside) {
                // A shape that starts in column 0 has no pixel to its left to mark.
                if (x > 0) {
                    row[x - 1] = (unsigned char)color;
                }
                outside = false;
            } else if (row[x] == 0 && !outside) {
                row[x] = (unsigned char)color;
                // The mark just written counts as outside, so a shape starting at the next pixel
                // is still noticed.
                outside = true;
            }
        }
    }

    // Each column's walk reads and writes only its own column, so the columns go in strips
    // walked row by row, which keeps the memory access sequential.
    static constexpr int STRIP_WIDTH = 256;
    bool outside[STRIP_WIDTH];
    for (int stripLeft = 0; stripLeft < width; stripLeft += STRIP_WIDTH) {
        // A width of 600 gives strips of 256, 256 and 88 columns.
        int stripWidth = width - stripLeft < STRIP_WIDTH ? width - stripLeft : STRIP_WIDTH;
        for (int x = 0; x < stripWidth; x++) {
            outside[x] = true;
        }
        // A single pixel has marks left and right by now; this walk marks above and below all
        // three, which makes a closed 3 by 3 ring.
        for (int y = 0; y < height; y++) {
            unsigned char *row = buffer + (intptr_t)pitch * y + stripLeft;
            for (int x = 0; x < stripWidth; x++) {
                if (row[x] != 0 && outside[x]) {
                    if (y > 0) {
                        // The pixel above has already been walked, so this mark is not taken for
                        // shape.
                        row[x - pitch] = (unsigned char)color;
                    }
                    outside[x] = false;
                } else if (row[x] == 0 && !outside[x]) {
                    row[x] = (unsigned char)color;
                    outside[x] = true;
                }
            }
        }
    }
}

void _buf_texture(unsigned char *buffer, int width, int height, int pitch, void *texture,
    int textureX, int textureY)
{
    // No background texture exists; windows keep their fill colour.
    (void)buffer;
    (void)width;
    (void)height;
    (void)pitch;
    (void)texture;
    (void)textureX;
    (void)textureY;
}
