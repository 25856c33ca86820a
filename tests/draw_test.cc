/*
 * Checks the 8-bit drawing primitives by running them on small in-memory canvases and comparing
 * every pixel, not just those that should change. Most cases are rows of a table: a picture in
 * text becomes a Canvas, a lambda draws on it, and the result is turned back into text for
 * comparison. Slanted lines are compared with exact geometry on random end points instead, and
 * lightening is checked against a temporarily altered column of the global intensity table.
 */
#include "draw.h"

#include <functional>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"

namespace {

// Pictures: '.' is index 0, digits and letters are indices 1..35.
unsigned char pixelFromChar(char c)
{
    // '0' would also give index 0, but charFromPixel turns index 0 into '.', so an expected
    // picture has to use '.' to match.
    if (c == '.') {
        return 0;
    }
    if (c >= '0' && c <= '9') {
        return (unsigned char)(c - '0');
    }
    // Lower-case letters only: 'a' is 10, 'c' is 12 and 'z' is 35.
    return (unsigned char)(c - 'a' + 10);
}

char charFromPixel(unsigned char pixel)
{
    if (pixel == 0) {
        return '.';
    }
    if (pixel <= 9) {
        return (char)('0' + pixel);
    }
    // Indices above 35 have no character of their own. They become '?', which no expected picture
    // contains, so a stray colour still fails the comparison.
    return pixel < 36 ? (char)('a' + pixel - 10) : '?';
}

// Pixels lie row by row with no padding, so width is also the pitch handed to the primitives. The
// members must stay in this order: they are initialised as declared, and the size of pixels is
// computed from width and height.
struct Canvas {
    int width;
    int height;
    std::vector<unsigned char> pixels;

    // The first row sets the width, so the picture needs at least one row and every row must be as
    // long as the first; a shorter one would be read past its end.
    explicit Canvas(const std::vector<std::string> &picture)
        : width((int)picture[0].size())
        , height((int)picture.size())
        , pixels(width * height)
    {
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                pixels[y * width + x] = pixelFromChar(picture[y][x]);
            }
        }
    }

    Canvas(int w, int h)
        : width(w)
        , height(h)
        , pixels(w * h, 0)
    {
    }

    // Gives a primitive its origin inside the canvas. On a canvas 12 wide, at(2, 1) is byte 14,
    // and a primitive told the pitch is 12 then steps down from there. The coordinates are not
    // checked.
    unsigned char *at(int x, int y)
    {
        return pixels.data() + y * width + x;
    }

    std::vector<std::string> picture() const
    {
        std::vector<std::string> result;
        for (int y = 0; y < height; y++) {
            std::string row;
            for (int x = 0; x < width; x++) {
                row += charFromPixel(pixels[y * width + x]);
            }
            result.push_back(row);
        }
        return result;
    }
};

// std::function lets calls with different parameters share one table. Both pictures must have the
// same size, as drawing never resizes the canvas.
struct DrawCase {
    const char *name;
    std::vector<std::string> before;
    std::function<void(Canvas &)> draw;
    std::vector<std::string> after;
};

// Every case draws into a canvas whose border must stay as it was: nothing writes outside
// the area it is given.
TEST(DrawTest, PrimitivesSetExactlyTheirPixels)
{
    const std::vector<std::string> blank(8, "............");
    // Argument order differs between the copies: the blit functions take the source first, srcCopy
    // and transSrcCopy the destination. In the shadowed rectangle the first colour takes the top
    // and left edges and the second the bottom and right, including the top right and bottom left
    // corners except for the latter's first pixel. An outline also covers diagonal neighbours and
    // fills holes, but is cut at the edge of its area.
    const DrawCase cases[] = {
        { "horizontal line, points reversed", blank,
            [](Canvas &c) { bufferDrawLine(c.at(0, 0), c.width, 9, 3, 1, 3, 5); },
            { "............", "............", "............", ".555555555..", "............",
                "............", "............", "............" } },
        { "vertical line", blank,
            [](Canvas &c) { bufferDrawLine(c.at(0, 0), c.width, 2, 5, 2, 1, 5); },
            { "............", "..5.........", "..5.........", "..5.........", "..5.........",
                "..5.........", "............", "............" } },
        { "a point", blank, [](Canvas &c) { bufferDrawLine(c.at(0, 0), c.width, 2, 2, 2, 2, 5); },
            { "............", "............", "..5.........", "............", "............",
                "............", "............", "............" } },
        { "diagonal", blank, [](Canvas &c) { bufferDrawLine(c.at(0, 0), c.width, 5, 6, 1, 2, 7); },
            { "............", "............", ".7..........", "..7.........", "...7........",
                "....7.......", ".....7......", "............" } },
        { "rectangle, corners reversed", blank,
            [](Canvas &c) { bufferDrawRect(c.at(0, 0), c.width, 8, 5, 1, 1, 3); },
            { "............", ".33333333...", ".3......3...", ".3......3...", ".3......3...",
                ".33333333...", "............", "............" } },
        { "flat rectangle is a line", blank,
            [](Canvas &c) { bufferDrawRect(c.at(0, 0), c.width, 2, 4, 6, 4, 3); },
            { "............", "............", "............", "............", "..33333.....",
                "............", "............", "............" } },
        { "shadowed rectangle", blank,
            [](Canvas &c) { bufferDrawRectShadowed(c.at(0, 0), c.width, 1, 1, 6, 4, 1, 2); },
            { "............", ".111112.....", ".1....2.....", ".1....2.....", ".122222.....",
                "............", "............", "............" } },
        { "fill inside a pitch", blank, [](Canvas &c) { bufferFill(c.at(2, 1), 3, 2, c.width, 9); },
            { "............", "..999.......", "..999.......", "............", "............",
                "............", "............", "............" } },
        { "fill of no width", blank, [](Canvas &c) { bufferFill(c.at(2, 1), 0, 2, c.width, 9); },
            blank },
        { "copy",
            { "12..........", "34..........", "............", "............", "............",
                "............", "............", "............" },
            [](Canvas &c) { blitBufferToBuffer(c.at(0, 0), 2, 2, c.width, c.at(5, 4), c.width); },
            { "12..........", "34..........", "............", "............", ".....12.....",
                ".....34.....", "............", "............" } },
        { "transparent copy keeps what lies under index 0",
            { "1.3.........", ".5..........", "............", "............", "....9999....",
                "....9999....", "............", "............" },
            [](Canvas &c) { transSrcCopy(c.at(4, 4), c.width, c.at(0, 0), c.width, 3, 2); },
            { "1.3.........", ".5..........", "............", "............", "....1939....",
                "....9599....", "............", "............" } },
        { "copy with destination first",
            { "78..........", "............", "............", "............", "............",
                "............", "............", "............" },
            [](Canvas &c) { srcCopy(c.at(9, 6), c.width, c.at(0, 0), c.width, 2, 1); },
            { "78..........", "............", "............", "............", "............",
                "............", ".........78.", "............" } },
        { "stretch 2x2 to 5x5",
            { "12..........", "34..........", "............", "............", "............",
                "............", "............", "............" },
            [](Canvas &c) {
                // Five does not divide evenly by two: the first source column and row get 5 / 2 =
                // 2 destination ones, and the second get the remaining 3.
                blitBufferToBufferStretch(c.at(0, 0), 2, 2, c.width, c.at(4, 1), 5, 5, c.width);
            },
            { "12..........", "34..11222...", "....11222...", "....33444...", "....33444...",
                "....33444...", "............", "............" } },
        { "stretch 4 wide to 2 drops columns 0 and 2",
            { "1234........", "............", "............", "............", "............",
                "............", "............", "............" },
            [](Canvas &c) {
                // Source column i covers destination columns from i * 2 / 4 up to (i + 1) * 2 / 4,
                // rounded down. Column 1 covers 0 to 1 and column 3 covers 1 to 2, while 0 and 2
                // cover nothing, which leaves "24".
                blitBufferToBufferStretch(c.at(0, 0), 4, 1, c.width, c.at(0, 3), 2, 1, c.width);
            },
            { "1234........", "............", "............", "24..........", "............",
                "............", "............", "............" } },
        { "transparent stretch leaves the blocks of index 0",
            { "1.........", ".2........", "..........", "...7777...", "...7777...", "...7777...",
                "...7777...", ".........." },
            [](Canvas &c) {
                // Each source pixel becomes a 2 x 2 block. The two blocks of index 0 are skipped,
                // so the 7s beneath them survive.
                blitBufferToBufferStretchTrans(
                    c.at(0, 0), 2, 2, c.width, c.at(3, 3), 4, 4, c.width);
            },
            { "1.........", ".2........", "..........", "...1177...", "...1177...", "...7722...",
                "...7722...", ".........." } },
        { "stretch of an empty source", blank,
            [](Canvas &c) {
                // With a source width of 0 there is no ratio to scale by, so the call must leave
                // the destination untouched.
                blitBufferToBufferStretch(c.at(0, 0), 0, 2, c.width, c.at(1, 1), 4, 4, c.width);
            },
            blank },
        { "swap colours", { "121.3.....", "2.1.......", "..........", ".........." },
            [](Canvas &c) { _swap_color_buf(c.at(0, 0), 3, 2, c.width, 1, 2); },
            { "212.3.....", "1.2.......", "..........", ".........." } },
        { "outline of one pixel",
            { ".......", ".......", ".......", "...5...", ".......", ".......", "......." },
            [](Canvas &c) { bufferOutline(c.at(0, 0), 7, 7, c.width, 9); },
            { ".......", ".......", "..999..", "..959..", "..999..", ".......", "......." } },
        { "outline of a shape with a hole",
            { ".........", ".........", "..55555..", "..5...5..", "..55555..", ".........",
                "........." },
            [](Canvas &c) { bufferOutline(c.at(0, 0), 9, 7, c.width, 9); },
            { ".........", ".9999999.", ".9555559.", ".9599959.", ".9555559.", ".9999999.",
                "........." } },
        { "outline stays inside its area", { "55.....", "55.....", ".......", "......." },
            [](Canvas &c) { bufferOutline(c.at(0, 0), 7, 4, c.width, 9); },
            { "559....", "559....", "999....", "......." } },
    };

    for (const DrawCase &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh canvas for each case, so no case sees what another drew.
        Canvas canvas(test.before);
        test.draw(canvas);
        EXPECT_EQ(canvas.picture(), test.after);
    }
}

// Slanted lines: one pixel per step of the longer axis, both end points set, each pixel
// within half a pixel of the ideal line.
TEST(DrawTest, SlantedLinesFollowTheIdealLine)
{
    // The fixed seed repeats the same lines on every run with a given standard library, so a
    // failure can be reproduced; the trace names its end points.
    std::mt19937 random(77);
    // Both bounds are included, matching the 40 x 40 canvas, so no end point falls outside it.
    std::uniform_int_distribution<int> coordinate(0, 39);
    for (int round = 0; round < 500; round++) {
        int x1 = coordinate(random);
        int y1 = coordinate(random);
        int x2 = coordinate(random);
        int y2 = coordinate(random);
        SCOPED_TRACE(
            testing::Message() << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")");
        Canvas canvas(40, 40);
        bufferDrawLine(canvas.at(0, 0), canvas.width, x1, y1, x2, y2, 1);

        int dx = x2 - x1;
        int dy = y2 - y1;
        // Ties go to y. If this is true dx is not zero, and if it is false dy is zero only when
        // both points coincide, so the division below is safe once steps is known not to be 0.
        bool alongX = abs(dx) > abs(dy);
        int steps = alongX ? abs(dx) : abs(dy);
        int count = 0;
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 40; x++) {
                if (*canvas.at(x, y) == 0) {
                    continue;
                }
                count++;
                // A single point has no direction and would give 0 / 0 below. It is still counted,
                // so exactly one pixel is required.
                if (steps == 0) {
                    continue;
                }
                // Distance from the ideal line along the shorter axis.
                double t = alongX ? (double)(x - x1) / dx : (double)(y - y1) / dy;
                // For (0, 0) to (4, 2), the pixel at x = 1 has t = 0.25 and an ideal y of 0.5.
                double ideal = alongX ? y1 + t * dy : x1 + t * dx;
                double actual = alongX ? y : x;
                // At such a midpoint y = 0 and y = 1 are both exactly 0.5 away, and either is
                // accepted. The tiny margin absorbs floating-point rounding.
                ASSERT_LE(std::abs(actual - ideal), 0.5 + 1e-9) << "pixel " << x << ", " << y;
            }
        }
        // The distance check alone would pass both midpoint pixels, or one lying beyond the end of
        // the line. The count rules that out: (0, 0) to (4, 2) must set exactly 5.
        EXPECT_EQ(count, steps + 1);
        EXPECT_EQ(*canvas.at(x1, y1), 1);
        EXPECT_EQ(*canvas.at(x2, y2), 1);
    }
}

TEST(DrawTest, LightenTakesLevel147OfTheIntensityTable)
{
    // The table is global, so the changed column is saved here and put back at the end. The check
    // between them is an EXPECT, which carries on after a failure; an ASSERT would return before
    // the restore.
    unsigned char saved[256];
    for (int color = 0; color < 256; color++) {
        saved[color] = intensityColorTable[color][147];
        // Gives every colour a different result, so 1, 2, 3 and 4 must become 254, 253, 252 and
        // 251.
        intensityColorTable[color][147] = (unsigned char)(255 - color);
    }

    Canvas canvas({ "12.", "34.", "..." });
    // Only 2 x 2 of the 3 x 3 canvas is lightened. Index 0 would turn into 255, so touching the
    // last column or row would show.
    _lighten_buf(canvas.at(0, 0), 2, 2, canvas.width);
    EXPECT_EQ(canvas.pixels, (std::vector<unsigned char> { 254, 253, 0, 252, 251, 0, 0, 0, 0 }));

    for (int color = 0; color < 256; color++) {
        intensityColorTable[color][147] = saved[color];
    }
}

}  // namespace
