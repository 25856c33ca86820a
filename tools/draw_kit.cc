#include "draw_kit.h"

#include <algorithm>
#include <stdlib.h>

#include "palette_file.h"

namespace {

// 5 x 7 glyphs of the printable characters 32..126, one byte a column, bit 0 the top row.
constexpr unsigned char kGlyphs[95][5] = { { 0x00, 0x00, 0x00, 0x00, 0x00 },
    { 0x00, 0x00, 0x5F, 0x00, 0x00 }, { 0x00, 0x07, 0x00, 0x07, 0x00 },
    { 0x14, 0x7F, 0x14, 0x7F, 0x14 }, { 0x24, 0x2A, 0x7F, 0x2A, 0x12 },
    { 0x23, 0x13, 0x08, 0x64, 0x62 }, { 0x36, 0x49, 0x55, 0x22, 0x50 },
    { 0x00, 0x05, 0x03, 0x00, 0x00 }, { 0x00, 0x1C, 0x22, 0x41, 0x00 },
    { 0x00, 0x41, 0x22, 0x1C, 0x00 }, { 0x08, 0x2A, 0x1C, 0x2A, 0x08 },
    { 0x08, 0x08, 0x3E, 0x08, 0x08 }, { 0x00, 0x50, 0x30, 0x00, 0x00 },
    { 0x08, 0x08, 0x08, 0x08, 0x08 }, { 0x00, 0x60, 0x60, 0x00, 0x00 },
    { 0x20, 0x10, 0x08, 0x04, 0x02 }, { 0x3E, 0x51, 0x49, 0x45, 0x3E },
    { 0x00, 0x42, 0x7F, 0x40, 0x00 }, { 0x42, 0x61, 0x51, 0x49, 0x46 },
    { 0x21, 0x41, 0x45, 0x4B, 0x31 }, { 0x18, 0x14, 0x12, 0x7F, 0x10 },
    { 0x27, 0x45, 0x45, 0x45, 0x39 }, { 0x3C, 0x4A, 0x49, 0x49, 0x30 },
    { 0x01, 0x71, 0x09, 0x05, 0x03 }, { 0x36, 0x49, 0x49, 0x49, 0x36 },
    { 0x06, 0x49, 0x49, 0x29, 0x1E }, { 0x00, 0x36, 0x36, 0x00, 0x00 },
    { 0x00, 0x56, 0x36, 0x00, 0x00 }, { 0x00, 0x08, 0x14, 0x22, 0x41 },
    { 0x14, 0x14, 0x14, 0x14, 0x14 }, { 0x41, 0x22, 0x14, 0x08, 0x00 },
    { 0x02, 0x01, 0x51, 0x09, 0x06 }, { 0x32, 0x49, 0x79, 0x41, 0x3E },
    { 0x7E, 0x11, 0x11, 0x11, 0x7E }, { 0x7F, 0x49, 0x49, 0x49, 0x36 },
    { 0x3E, 0x41, 0x41, 0x41, 0x22 }, { 0x7F, 0x41, 0x41, 0x22, 0x1C },
    { 0x7F, 0x49, 0x49, 0x49, 0x41 }, { 0x7F, 0x09, 0x09, 0x01, 0x01 },
    { 0x3E, 0x41, 0x41, 0x51, 0x32 }, { 0x7F, 0x08, 0x08, 0x08, 0x7F },
    { 0x00, 0x41, 0x7F, 0x41, 0x00 }, { 0x20, 0x40, 0x41, 0x3F, 0x01 },
    { 0x7F, 0x08, 0x14, 0x22, 0x41 }, { 0x7F, 0x40, 0x40, 0x40, 0x40 },
    { 0x7F, 0x02, 0x04, 0x02, 0x7F }, { 0x7F, 0x04, 0x08, 0x10, 0x7F },
    { 0x3E, 0x41, 0x41, 0x41, 0x3E }, { 0x7F, 0x09, 0x09, 0x09, 0x06 },
    { 0x3E, 0x41, 0x51, 0x21, 0x5E }, { 0x7F, 0x09, 0x19, 0x29, 0x46 },
    { 0x46, 0x49, 0x49, 0x49, 0x31 }, { 0x01, 0x01, 0x7F, 0x01, 0x01 },
    { 0x3F, 0x40, 0x40, 0x40, 0x3F }, { 0x1F, 0x20, 0x40, 0x20, 0x1F },
    { 0x7F, 0x20, 0x18, 0x20, 0x7F }, { 0x63, 0x14, 0x08, 0x14, 0x63 },
    { 0x03, 0x04, 0x78, 0x04, 0x03 }, { 0x61, 0x51, 0x49, 0x45, 0x43 },
    { 0x00, 0x00, 0x7F, 0x41, 0x41 }, { 0x02, 0x04, 0x08, 0x10, 0x20 },
    { 0x41, 0x41, 0x7F, 0x00, 0x00 }, { 0x04, 0x02, 0x01, 0x02, 0x04 },
    { 0x40, 0x40, 0x40, 0x40, 0x40 }, { 0x00, 0x01, 0x02, 0x04, 0x00 },
    { 0x20, 0x54, 0x54, 0x54, 0x78 }, { 0x7F, 0x48, 0x44, 0x44, 0x38 },
    { 0x38, 0x44, 0x44, 0x44, 0x20 }, { 0x38, 0x44, 0x44, 0x48, 0x7F },
    { 0x38, 0x54, 0x54, 0x54, 0x18 }, { 0x08, 0x7E, 0x09, 0x01, 0x02 },
    { 0x08, 0x14, 0x54, 0x54, 0x3C }, { 0x7F, 0x08, 0x04, 0x04, 0x78 },
    { 0x00, 0x44, 0x7D, 0x40, 0x00 }, { 0x20, 0x40, 0x44, 0x3D, 0x00 },
    { 0x00, 0x7F, 0x10, 0x28, 0x44 }, { 0x00, 0x41, 0x7F, 0x40, 0x00 },
    { 0x7C, 0x04, 0x18, 0x04, 0x78 }, { 0x7C, 0x08, 0x04, 0x04, 0x78 },
    { 0x38, 0x44, 0x44, 0x44, 0x38 }, { 0x7C, 0x14, 0x14, 0x14, 0x08 },
    { 0x08, 0x14, 0x14, 0x18, 0x7C }, { 0x7C, 0x08, 0x04, 0x04, 0x08 },
    { 0x48, 0x54, 0x54, 0x54, 0x20 }, { 0x04, 0x3F, 0x44, 0x40, 0x20 },
    { 0x3C, 0x40, 0x40, 0x20, 0x7C }, { 0x1C, 0x20, 0x40, 0x20, 0x1C },
    { 0x3C, 0x40, 0x30, 0x40, 0x3C }, { 0x44, 0x28, 0x10, 0x28, 0x44 },
    { 0x0C, 0x50, 0x50, 0x50, 0x3C }, { 0x44, 0x64, 0x54, 0x4C, 0x44 },
    { 0x00, 0x08, 0x36, 0x41, 0x00 }, { 0x00, 0x00, 0x7F, 0x00, 0x00 },
    { 0x00, 0x41, 0x36, 0x08, 0x00 }, { 0x02, 0x01, 0x02, 0x04, 0x02 } };

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// The message monitor starts each message with it.
constexpr int kBulletCode = 149;

bool glyphBit(int code, int x, int y)
{
    if (x < 0 || x >= kGlyphWidth || y < 0 || y >= kGlyphHeight) {
        return false;
    }
    if (code == kBulletCode) {
        return x < 3 && y >= 2 && y <= 4;
    }
    if (code < 32 || code > 126) {
        return false;
    }
    return (kGlyphs[code - 32][x] >> y) & 1;
}

// A glyph's drawn width: the columns up to its last set one (a space keeps 3).
int glyphWidth(int code)
{
    if (code == ' ') {
        return 3;
    }
    int width = 0;
    for (int x = 0; x < kGlyphWidth; x++) {
        for (int y = 0; y < kGlyphHeight; y++) {
            if (glyphBit(code, x, y)) {
                width = x + 1;
            }
        }
    }
    return width;
}

// The first set column, so that narrow glyphs (i, l, !) do not leave a gap on the left.
int glyphLeft(int code)
{
    for (int x = 0; x < kGlyphWidth; x++) {
        for (int y = 0; y < kGlyphHeight; y++) {
            if (glyphBit(code, x, y)) {
                return x;
            }
        }
    }
    return 0;
}

// Dark and light ends of each ramp, components 0..63.
constexpr int kRampEnds[KIT_RAMP_COUNT][2][3] = {
    { { 4, 14, 2 }, { 30, 58, 18 } },    // grass
    { { 14, 8, 2 }, { 52, 38, 20 } },    // earth
    { { 10, 10, 12 }, { 54, 54, 56 } },  // stone
    { { 16, 8, 0 }, { 50, 32, 12 } },    // wood
    { { 30, 16, 8 }, { 63, 48, 36 } },   // skin
    { { 4, 8, 20 }, { 24, 36, 60 } },    // cloth
    { { 12, 14, 16 }, { 52, 56, 58 } },  // metal
    { { 22, 0, 0 }, { 63, 20, 12 } },    // red
    { { 0, 6, 20 }, { 16, 40, 60 } },    // water
    { { 30, 24, 10 }, { 63, 56, 36 } },  // sand
    { { 0, 16, 0 }, { 12, 63, 12 } },    // screen green
    { { 30, 20, 0 }, { 63, 56, 10 } },   // gold
};

}  // namespace

const std::vector<unsigned char> &kitPalette()
{
    static const std::vector<unsigned char> cmap = paletteFixtureCmap();
    return cmap;
}

int kitNearest(int red, int green, int blue)
{
    // Remembered by colour: the art asks for the same few colours millions of times.
    static std::vector<short> known(64 * 64 * 64, -1);
    red = std::clamp(red, 0, 63);
    green = std::clamp(green, 0, 63);
    blue = std::clamp(blue, 0, 63);
    short &cached = known[(red * 64 + green) * 64 + blue];
    if (cached != -1) {
        return cached;
    }
    const std::vector<unsigned char> &cmap = kitPalette();
    int best = 1;
    int bestDistance = 1 << 30;
    for (int index = 1; index < KIT_FIRST_ANIMATED_SLOT; index++) {
        int dr = cmap[index * 3] - red;
        int dg = cmap[index * 3 + 1] - green;
        int db = cmap[index * 3 + 2] - blue;
        int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    cached = (short)best;
    return best;
}

int kitColor(KitRamp ramp, int shade)
{
    shade = std::clamp(shade, 0, KIT_SHADES - 1);
    const int(&ends)[2][3] = kRampEnds[ramp];
    int rgb[3];
    for (int c = 0; c < 3; c++) {
        rgb[c] = ends[0][c] + (ends[1][c] - ends[0][c]) * shade / (KIT_SHADES - 1);
    }
    return kitNearest(rgb[0], rgb[1], rgb[2]);
}

int kitBlack()
{
    return kitNearest(0, 0, 0);
}

KitImage kitImage(int width, int height, int fill)
{
    KitImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign((size_t)width * height, (unsigned char)fill);
    return image;
}

void kitPut(KitImage &image, int x, int y, int color)
{
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
        image.at(x, y) = (unsigned char)color;
    }
}

void kitFill(KitImage &image, int x, int y, int width, int height, int color)
{
    for (int row = y; row < y + height; row++) {
        for (int column = x; column < x + width; column++) {
            kitPut(image, column, row, color);
        }
    }
}

void kitDisc(KitImage &image, double centreX, double centreY, double radius, int color)
{
    for (int y = (int)(centreY - radius); y <= (int)(centreY + radius) + 1; y++) {
        for (int x = (int)(centreX - radius); x <= (int)(centreX + radius) + 1; x++) {
            double dx = x + 0.5 - centreX;
            double dy = y + 0.5 - centreY;
            if (dx * dx + dy * dy <= radius * radius) {
                kitPut(image, x, y, color);
            }
        }
    }
}

void kitTexture(KitImage &image, int x, int y, int width, int height, KitRamp ramp, int seed)
{
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            unsigned hash = (unsigned)column * 73856093u ^ (unsigned)row * 19349663u
                ^ (unsigned)seed * 83492791u;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            // Light falls from the top left; the grain dithers between neighbouring shades.
            int light = 350 - 150 * (column + row) / std::max(1, width + height);
            int shade = (light + (int)((hash >> 24) % 100)) / 100 - 1;
            kitPut(image, x + column, y + row, kitColor(ramp, shade));
        }
    }
}

void kitGradient(KitImage &image, int x, int y, int width, int height, KitRamp top, KitRamp bottom)
{
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            // An ordered dither between the two ramps' middle shades.
            static constexpr int kBayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 },
                { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
            int level = 16 * row / std::max(1, height);
            bool lower = kBayer[row % 4][column % 4] < level;
            int shade = 1 + 3 * row / std::max(1, height);
            kitPut(image, x + column, y + row, kitColor(lower ? bottom : top, shade));
        }
    }
}

void kitCopy(KitImage &to, const KitImage &from, int x, int y)
{
    for (int row = 0; row < from.height; row++) {
        for (int column = 0; column < from.width; column++) {
            unsigned char pixel = from.pixels[(size_t)row * from.width + column];
            if (pixel != 0) {
                kitPut(to, x + column, y + row, pixel);
            }
        }
    }
}

void kitPanel(
    KitImage &image, int x, int y, int width, int height, KitRamp ramp, bool sunk, int bevel)
{
    kitFill(image, x, y, width, height, kitColor(ramp, sunk ? 1 : 2));
    int light = kitColor(ramp, sunk ? 0 : 4);
    int dark = kitColor(ramp, sunk ? 4 : 0);
    for (int edge = 0; edge < bevel; edge++) {
        kitFill(image, x + edge, y + edge, width - 2 * edge, 1, light);
        kitFill(image, x + edge, y + edge, 1, height - 2 * edge, light);
        kitFill(image, x + edge, y + height - 1 - edge, width - 2 * edge, 1, dark);
        kitFill(image, x + width - 1 - edge, y + edge, 1, height - 2 * edge, dark);
    }
}

KitImage kitButton(
    int width, int height, KitButtonState state, const std::string &label, KitRamp ramp, bool round)
{
    KitImage image = kitImage(width, height);
    bool down = state == KIT_BUTTON_DOWN;
    if (round) {
        // A round red push button in a dark ring; pressed, it sinks and darkens.
        int radius = std::min(width, height) / 2;
        int cx = width / 2;
        int cy = height / 2;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int dx = 2 * x + 1 - 2 * cx;
                int dy = 2 * y + 1 - 2 * cy;
                int distance = dx * dx + dy * dy;
                int r2 = 4 * radius * radius;
                if (distance > r2) {
                    continue;
                }
                int color;
                if (distance > r2 * 3 / 5) {
                    color = kitColor(KIT_METAL, down ? 0 : 1);
                } else {
                    // Lit from the top left.
                    int shade = down ? 1 : (dx + dy < -radius ? 5 : dx + dy < radius ? 3 : 2);
                    if (state == KIT_BUTTON_HOVER) {
                        shade = std::min(shade + 1, KIT_SHADES - 1);
                    }
                    color = kitColor(ramp, shade);
                }
                image.at(x, y) = (unsigned char)color;
            }
        }
        return image;
    }

    kitPanel(image, 0, 0, width, height, ramp, down, height >= 20 ? 2 : 1);
    if (state == KIT_BUTTON_HOVER) {
        kitFill(image, 2, 2, width - 4, height - 4, kitColor(ramp, 3));
    }
    if (!label.empty()) {
        int scale = height >= 30 && kitTextWidth(label, 2) + 8 <= width ? 2 : 1;
        int y = (height - kitTextHeight(scale)) / 2 + (down ? 1 : 0);
        int color = state == KIT_BUTTON_HOVER ? kitColor(KIT_GOLD, 5) : kitColor(KIT_GOLD, 4);
        kitTextCentred(image, width / 2 + (down ? 1 : 0), y, label, color, scale, true);
    }
    return image;
}

int kitTextWidth(const std::string &text, int scale)
{
    int width = 0;
    for (unsigned char c : text) {
        width += (glyphWidth(c) - glyphLeft(c) + 1) * scale;
    }
    return width > 0 ? width - scale : 0;
}

int kitTextHeight(int scale)
{
    return kGlyphHeight * scale;
}

void kitText(
    KitImage &image, int x, int y, const std::string &text, int color, int scale, bool shadow)
{
    int black = kitBlack();
    for (unsigned char c : text) {
        int left = glyphLeft(c);
        int width = glyphWidth(c);
        for (int gx = left; gx < width; gx++) {
            for (int gy = 0; gy < kGlyphHeight; gy++) {
                if (!glyphBit(c, gx, gy)) {
                    continue;
                }
                int px = x + (gx - left) * scale;
                int py = y + gy * scale;
                if (shadow) {
                    kitFill(image, px + 1, py + 1, scale, scale, black);
                }
                kitFill(image, px, py, scale, scale, color);
            }
        }
        x += (width - left + 1) * scale;
    }
}

void kitTextCentred(
    KitImage &image, int centreX, int y, const std::string &text, int color, int scale, bool shadow)
{
    kitText(image, centreX - kitTextWidth(text, scale) / 2, y, text, color, scale, shadow);
}

namespace {

void ellipse(KitImage &image, int cx, int cy, int rx, int ry, int color)
{
    for (int y = -ry; y <= ry; y++) {
        for (int x = -rx; x <= rx; x++) {
            if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) {
                kitPut(image, cx + x, cy + y, color);
            }
        }
    }
}

}  // namespace

void kitOutline(KitImage &image)
{
    int black = kitBlack();
    KitImage source = image;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (source.at(x, y) != 0) {
                continue;
            }
            bool touches = false;
            for (int d = 0; d < 4 && !touches; d++) {
                int nx = x + (d == 0) - (d == 1);
                int ny = y + (d == 2) - (d == 3);
                touches = nx >= 0 && ny >= 0 && nx < image.width && ny < image.height
                    && source.at(nx, ny) != 0 && source.at(nx, ny) != black;
            }
            if (touches) {
                image.at(x, y) = (unsigned char)black;
            }
        }
    }
}

void kitFigure(KitImage &image, int x, int y, int height, KitRamp clothing, KitRamp hair)
{
    // Proportions of a standing person, head an eighth of the height.
    int unit = std::max(1, height / 8);
    int cx = x;
    int head = unit * 2 / 3 + 1;
    ellipse(image, cx, y + head, head, head, kitColor(KIT_SKIN, 3));
    ellipse(image, cx, y + head / 2, head, head / 2 + 1, kitColor(hair, 1));
    int shoulders = y + 2 * head + 1;
    int hips = y + height * 9 / 16;
    kitFill(image, cx - unit, shoulders, 2 * unit + 1, hips - shoulders, kitColor(clothing, 3));
    kitFill(image, cx - unit, shoulders, 1, hips - shoulders, kitColor(clothing, 4));
    // Arms.
    kitFill(image, cx - unit - unit / 2 - 1, shoulders + 1, unit / 2 + 1, hips - shoulders,
        kitColor(clothing, 2));
    kitFill(
        image, cx + unit + 1, shoulders + 1, unit / 2 + 1, hips - shoulders, kitColor(clothing, 2));
    kitFill(
        image, cx - unit - unit / 2 - 1, hips, unit / 2 + 1, unit / 2 + 1, kitColor(KIT_SKIN, 2));
    kitFill(image, cx + unit + 1, hips, unit / 2 + 1, unit / 2 + 1, kitColor(KIT_SKIN, 2));
    // Legs and boots.
    int feet = y + height - 1;
    kitFill(image, cx - unit, hips, unit, feet - hips - unit / 2, kitColor(KIT_EARTH, 1));
    kitFill(image, cx + 1, hips, unit, feet - hips - unit / 2, kitColor(KIT_EARTH, 1));
    kitFill(image, cx - unit, feet - unit / 2, unit, unit / 2 + 1, kitColor(KIT_WOOD, 0));
    kitFill(image, cx + 1, feet - unit / 2, unit, unit / 2 + 1, kitColor(KIT_WOOD, 0));
    kitOutline(image);
}

void kitFace(KitImage &image, int x, int y, int size, KitRamp hair, int variant)
{
    int cx = x + size / 2;
    int cy = y + size / 2;
    int rx = size * 3 / 10;
    int ry = size * 4 / 10;
    // Shoulders first, then the head over them.
    ellipse(image, cx, y + size, size / 2, size / 4, kitColor(KIT_CLOTH, 1 + variant % 3));
    ellipse(image, cx, cy, rx, ry, kitColor(KIT_SKIN, 3 - variant % 2));
    ellipse(image, cx, cy - ry + ry / 3, rx + 1, ry / 3 + 1, kitColor(hair, 1 + variant % 2));
    int eyeY = cy - ry / 8;
    int black = kitBlack();
    kitFill(image, cx - rx / 2 - 1, eyeY, 3, 2, black);
    kitFill(image, cx + rx / 2 - 1, eyeY, 3, 2, black);
    kitFill(image, cx - 1, eyeY + 3, 2, ry / 3, kitColor(KIT_SKIN, 1));
    kitFill(image, cx - rx / 3, cy + ry / 2, 2 * rx / 3, 2, kitColor(KIT_RED, 1));
    if (variant == 2) {
        // A beard for the third.
        ellipse(image, cx, cy + ry * 2 / 3, rx * 2 / 3, ry / 4, kitColor(hair, 1));
    }
    kitOutline(image);
}

void kitItem(KitImage &image, int x, int y, int size, KitItem item)
{
    int s = std::max(4, size);
    switch (item) {
        case KIT_ITEM_PISTOL:
            kitFill(image, x, y, s, s / 4, kitColor(KIT_METAL, 2));
            kitFill(image, x, y, s, 1, kitColor(KIT_METAL, 4));
            kitFill(image, x + s - s / 3, y, s / 4, s * 2 / 3, kitColor(KIT_WOOD, 2));
            break;
        case KIT_ITEM_KNIFE:
            kitFill(image, x, y + s / 3, s * 2 / 3, s / 6 + 1, kitColor(KIT_METAL, 4));
            kitFill(image, x + s * 2 / 3, y + s / 3 - 1, s / 3, s / 6 + 3, kitColor(KIT_WOOD, 1));
            break;
        case KIT_ITEM_BOX:
            kitPanel(image, x, y + s / 4, s, s * 3 / 4, KIT_WOOD, false, 1);
            kitFill(image, x, y + s / 2, s, 1, kitColor(KIT_METAL, 3));
            break;
        case KIT_ITEM_FLASK:
            kitFill(image, x + s / 3, y, s / 3, s / 3, kitColor(KIT_METAL, 3));
            ellipse(image, x + s / 2, y + s * 2 / 3, s / 3, s / 3, kitColor(KIT_RED, 3));
            break;
        case KIT_ITEM_COINS:
            ellipse(image, x + s / 3, y + s / 2, s / 4, s / 6, kitColor(KIT_GOLD, 3));
            ellipse(image, x + s * 2 / 3, y + s / 2 + 2, s / 4, s / 6, kitColor(KIT_GOLD, 4));
            break;
    }
    kitOutline(image);
}

FrmFrame kitFrame(const KitImage &image)
{
    FrmFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels = image.pixels;
    return frame;
}

std::vector<unsigned char> kitFrmBytes(const KitImage &image)
{
    return frmBuild(frmSingleDirection({ kitFrame(image) })).bytes;
}

void kitSunkScreen(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x - 3, y - 3, width + 6, height + 6, KIT_METAL, true, 2);
    kitFill(image, x - 1, y - 1, width + 2, height + 2, kitColor(KIT_SCREEN_GREEN, 0));
}

void kitPlate(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x, y, width, height, KIT_METAL, true, 2);
    kitFill(image, x + 2, y + 2, width - 4, height - 4, kitColor(KIT_STONE, 0));
}

FonFont kitFonFont()
{
    FonFont font;
    font.lineHeight = 10;
    font.letterSpacing = 1;
    for (int code = 0; code < 256; code++) {
        FonGlyph glyph;
        if ((code >= 32 && code <= 126) || code == kBulletCode) {
            int left = glyphLeft(code);
            glyph.width = glyphWidth(code) - left;
            for (int y = 0; y < kGlyphHeight + 1; y++) {
                std::string row;
                for (int x = left; x < left + glyph.width; x++) {
                    row += glyphBit(code, x, y - 1) ? '#' : '.';
                }
                glyph.rows.push_back(row);
            }
        }
        font.glyphs.push_back(glyph);
    }
    return font;
}

AafFont kitAafFont(int scale)
{
    AafFont font;
    font.height = (kGlyphHeight + 2) * scale;
    font.letterSpacing = scale;
    font.spaceWidth = 3 * scale;
    font.lineGap = scale;
    for (int code = 33; code <= kBulletCode; code++) {
        if (code > 126 && code != kBulletCode) {
            continue;
        }
        int left = glyphLeft(code);
        AafGlyph &glyph = font.glyphs[code];
        glyph.width = (glyphWidth(code) - left) * scale;
        glyph.height = font.height;
        glyph.levels.assign((size_t)glyph.width * glyph.height, 0);
        for (int y = 0; y < glyph.height; y++) {
            for (int x = 0; x < glyph.width; x++) {
                if (glyphBit(code, left + x / scale, y / scale - 1)) {
                    glyph.levels[(size_t)y * glyph.width + x] = 7;
                }
            }
        }
    }
    return font;
}
