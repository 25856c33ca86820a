#include "mouse_art_writer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "draw_kit.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The palette the art is drawn for: 256 RGB triples of 6-bit components.
std::vector<unsigned char> gMouseArtCmap;

// The palette entry nearest to a colour given with components 0..5.
unsigned char cube(int r, int g, int b)
{
    int best = 1;
    long bestDistance = -1;
    const int want[3] = { r * 63 / 5, g * 63 / 5, b * 63 / 5 };
    // Entry 0 is transparent in art: it is never chosen.
    for (int index = 1; index < 256 && (size_t)index * 3 + 2 < gMouseArtCmap.size(); index++) {
        long distance = 0;
        for (int component = 0; component < 3; component++) {
            long delta = gMouseArtCmap[(size_t)index * 3 + component] - want[component];
            distance += delta * delta;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return (unsigned char)best;
}

// Colours, set from the palette by mouseArtFiles.
unsigned char kBlack;
unsigned char kYellow;
unsigned char kAmber;
unsigned char kRed;
unsigned char kDarkRed;
unsigned char kWhite;
unsigned char kSteel;
unsigned char kSteelLight;
unsigned char kSteelDark;
unsigned char kBronze;
unsigned char kBronzeLight;
unsigned char kBlue;

void pickColors()
{
    kBlack = cube(0, 0, 0);
    kYellow = cube(5, 5, 1);
    kAmber = cube(5, 3, 0);
    kRed = cube(5, 0, 0);
    kDarkRed = cube(3, 0, 0);
    kWhite = cube(5, 5, 5);
    kSteel = cube(2, 2, 2);
    kSteelLight = cube(3, 3, 3);
    kSteelDark = cube(1, 1, 1);
    kBronze = cube(3, 2, 1);
    kBronzeLight = cube(4, 3, 1);
    kBlue = cube(1, 2, 5);
}

struct Canvas {
    int width;
    int height;
    Bytes pixels;

    Canvas(int w, int h, unsigned char fill = 0)
        : width(w)
        , height(h)
        , pixels((size_t)w * h, fill)
    {
    }

    void set(int x, int y, unsigned char color)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[(size_t)y * width + x] = color;
        }
    }

    void rect(int x, int y, int w, int h, unsigned char color)
    {
        for (int row = y; row < y + h; row++) {
            for (int column = x; column < x + w; column++) {
                set(column, row, color);
            }
        }
    }

    // A frame one pixel wide, lighter on the top and left edges.
    void bevel(int x, int y, int w, int h, unsigned char light, unsigned char dark)
    {
        rect(x, y, w, 1, light);
        rect(x, y, 1, h, light);
        rect(x, y + h - 1, w, 1, dark);
        rect(x + w - 1, y, 1, h, dark);
    }

    void disc(double cx, double cy, double radius, unsigned char color)
    {
        ring(cx, cy, radius, -1, color);
    }

    void ring(double cx, double cy, double outer, double inner, unsigned char color)
    {
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (distance <= outer && distance > inner) {
                    set(x, y, color);
                }
            }
        }
    }

    void line(int x0, int y0, int x1, int y1, unsigned char color, int thickness = 1)
    {
        int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int step = 0; step <= steps; step++) {
            double t = steps == 0 ? 0 : (double)step / steps;
            int x = (int)std::lround(x0 + (x1 - x0) * t);
            int y = (int)std::lround(y0 + (y1 - y0) * t);
            rect(x - thickness / 2, y - thickness / 2, thickness, thickness, color);
        }
    }

    void triangle(
        double ax, double ay, double bx, double by, double cx, double cy, unsigned char color)
    {
        auto side = [](double px, double py, double qx, double qy, double x, double y) {
            return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                double px = x + 0.5;
                double py = y + 0.5;
                double d1 = side(ax, ay, bx, by, px, py);
                double d2 = side(bx, by, cx, cy, px, py);
                double d3 = side(cx, cy, ax, ay, px, py);
                bool negative = d1 < 0 || d2 < 0 || d3 < 0;
                bool positive = d1 > 0 || d2 > 0 || d3 > 0;
                if (!(negative && positive)) {
                    set(x, y, color);
                }
            }
        }
    }

    FrmFrame frame() const
    {
        FrmFrame frame;
        frame.width = width;
        frame.height = height;
        frame.pixels = pixels;
        return frame;
    }
};

// Capitals, digits and a few signs, 5 x 7.
const std::map<char, std::vector<std::string>> &glyphRows()
{
    static const std::map<char, std::vector<std::string>> rows = {
        { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
        { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
        { 'C', { ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###." } },
        { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
        { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
        { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
        { 'G', { ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####" } },
        { 'H', { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
        { 'I', { "###", ".#.", ".#.", ".#.", ".#.", ".#.", "###" } },
        { 'J', { "..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.." } },
        { 'K', { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" } },
        { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
        { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
        { 'N', { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" } },
        { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
        { 'P', { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." } },
        { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
        { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
        { 'S', { ".####", "#....", "#....", ".###.", "....#", "....#", "####." } },
        { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
        { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
        { 'V', { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." } },
        { 'W', { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#" } },
        { 'X', { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" } },
        { 'Y', { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." } },
        { 'Z', { "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####" } },
        { '0', { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." } },
        { '1', { ".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###" } },
        { '2', { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" } },
        { '3', { "####.", "....#", "....#", ".###.", "....#", "....#", "####." } },
        { '4', { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." } },
        { '5', { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." } },
        { '6', { ".###.", "#....", "#....", "####.", "#...#", "#...#", ".###." } },
        { '7', { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." } },
        { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
        { '9', { ".###.", "#...#", "#...#", ".####", "....#", "....#", ".###." } },
        { '%', { "##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##" } },
        { '-', { ".....", ".....", ".....", "#####", ".....", ".....", "....." } },
        { '.', { ".", ".", ".", ".", ".", ".", "#" } },
        { '!', { "#", "#", "#", "#", "#", ".", "#" } },
    };
    return rows;
}

// An interface font of the capitals: lower case draws as upper case, level 7 the full colour.
Bytes capitalsFont(int height)
{
    AafFont font;
    font.height = height;
    font.letterSpacing = 1;
    font.spaceWidth = 4;
    font.lineGap = 1;
    int top = height - 7;
    for (const auto &[character, rows] : glyphRows()) {
        std::vector<std::string> cell(top, std::string(rows[0].size(), '0'));
        for (const std::string &row : rows) {
            std::string levels;
            for (char pixel : row) {
                levels += pixel == '#' ? '7' : '0';
            }
            cell.push_back(levels);
        }
        AafGlyph glyph = aafGlyph(cell);
        font.glyphs[(unsigned char)character] = glyph;
        if (character >= 'A' && character <= 'Z') {
            font.glyphs[(unsigned char)(character - 'A' + 'a')] = glyph;
        }
    }
    return aafFileBytes(font);
}

// Seven segments in a 14 x 24 cell: top, upper right, lower right, bottom, lower left, upper
// left, middle.
void sevenSegments(Canvas &canvas, int left, int digit, unsigned char on, unsigned char off)
{
    static const char *const kSegments[10] = { "1111110", "0110000", "1101101", "1111001",
        "0110011", "1011011", "1011111", "1110000", "1111111", "1111011" };
    canvas.rect(left, 0, MOUSE_ART_DIGIT_WIDTH, MOUSE_ART_DIGIT_HEIGHT, kBlack);
    const char *lit = kSegments[digit];
    auto segment = [&](int index, int x, int y, int w, int h) {
        canvas.rect(left + x, y, w, h, lit[index] == '1' ? on : off);
    };
    segment(0, 3, 2, 8, 2);
    segment(1, 10, 3, 2, 8);
    segment(2, 10, 13, 2, 8);
    segment(3, 3, 20, 8, 2);
    segment(4, 2, 13, 2, 8);
    segment(5, 2, 3, 2, 8);
    segment(6, 3, 11, 8, 2);
}

// A round bronze button with a symbol; highlighted buttons have a bright rim.
Canvas actionPicture(int item, bool highlighted)
{
    const int size = MOUSE_ART_ACTION_SIZE;
    Canvas canvas(size, size);
    double centre = size / 2.0;
    canvas.disc(centre, centre, 19, kBlack);
    canvas.disc(centre, centre, 17, highlighted ? kBronzeLight : kBronze);
    canvas.ring(centre, centre, 19, 17, highlighted ? kYellow : kSteel);
    unsigned char ink = highlighted ? kWhite : kBlack;
    switch (item) {
        case 0:  // cancel: a cross
            canvas.line(12, 12, 27, 27, kRed, 3);
            canvas.line(27, 12, 12, 27, kRed, 3);
            break;
        case 1:  // drop: a downward arrow
        case 9:  // push: a sideways arrow
            if (item == 1) {
                canvas.triangle(20, 31, 11, 20, 29, 20, ink);
                canvas.rect(17, 9, 6, 12, ink);
            } else {
                canvas.triangle(31, 20, 20, 11, 20, 29, ink);
                canvas.rect(9, 17, 12, 6, ink);
            }
            break;
        case 2:  // inventory: a pack
            canvas.rect(12, 14, 16, 14, kSteelDark);
            canvas.rect(14, 11, 12, 4, ink);
            canvas.bevel(12, 14, 16, 14, ink, ink);
            break;
        case 3:  // look: an eye
            for (int x = 9; x <= 30; x++) {
                double half = 7 * std::sin((x - 9) / 21.0 * M_PI);
                canvas.line(x, (int)(20 - half), x, (int)(20 + half), kWhite);
            }
            canvas.disc(centre, centre, 5, kBlue);
            canvas.disc(centre, centre, 2, kBlack);
            break;
        case 4:  // rotate: a broken ring with a head
            canvas.ring(centre, centre, 11, 8, ink);
            canvas.rect(20, 7, 12, 12, highlighted ? kBronzeLight : kBronze);
            canvas.triangle(20, 6, 27, 12, 20, 17, ink);
            break;
        case 5:  // talk: a speech bubble
            canvas.disc(centre, 18, 10, kWhite);
            canvas.triangle(13, 23, 19, 27, 11, 33, kWhite);
            canvas.rect(14, 15, 12, 2, kBlack);
            canvas.rect(14, 19, 9, 2, kBlack);
            break;
        case 6:  // use: an open hand
            canvas.rect(13, 19, 14, 11, kAmber);
            for (int finger = 0; finger < 4; finger++) {
                canvas.rect(
                    13 + finger * 4 - (finger == 0 ? 0 : 0), 10 + (finger % 2), 3, 10, kAmber);
            }
            canvas.rect(27, 20, 4, 3, kAmber);
            break;
        case 7:  // unload: a clip
            canvas.rect(15, 10, 10, 20, kSteelLight);
            canvas.bevel(15, 10, 10, 20, ink, ink);
            break;
        default:  // use a skill: a star
            canvas.triangle(20, 8, 26, 28, 12, 16, kYellow);
            canvas.triangle(20, 8, 14, 28, 28, 16, kYellow);
            canvas.triangle(12, 16, 28, 16, 20, 25, kYellow);
            break;
    }
    return canvas;
}

// ---- The cursors, drawn with the content's kit ----

// An arrow pointing along (dx, dy); the plain pointer (0, 0) has its tip at kArrowTip.
KitImage arrow(int dx, int dy, KitRamp ramp)
{
    KitImage image = kitImage(16, 16);
    if (dx == 0 && dy == 0) {
        for (int y = 0; y < 14; y++) {
            kitFill(image, 1, 1 + y, y * 2 / 3 + 1, 1, kitColor(ramp, 5 - y / 4));
        }
        kitFill(image, 5, 10, 3, 5, kitColor(ramp, 2));
    } else {
        for (int step = 0; step < 7; step++) {
            int cx = 8 + dx * step;
            int cy = 8 + dy * step;
            kitFill(image, cx - (6 - step) / 2, cy - (6 - step) / 2, 7 - step, 7 - step,
                kitColor(ramp, 2 + step / 2));
        }
        kitFill(image, 8 - 1 - dx * 5, 8 - 1 - dy * 5, 3, 3, kitColor(ramp, 3));
    }
    kitOutline(image);
    return image;
}

// The outline leaves a pixel round the tip.
constexpr int kArrowTip = MOUSE_ART_ARROW_TIP;

KitImage mirrored(const KitImage &image)
{
    KitImage flipped = kitImage(image.width, image.height);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            flipped.at(image.width - 1 - x, y) = image.pixels[(size_t)y * image.width + x];
        }
    }
    return flipped;
}

// A cross of four ticks round an open middle.
KitImage crosshair(KitRamp ramp)
{
    KitImage image = kitImage(21, 21);
    for (int arm = 0; arm < 7; arm++) {
        for (int side : { arm, 20 - arm }) {
            kitPut(image, 10, side, kitColor(ramp, 4));
            kitPut(image, side, 10, kitColor(ramp, 4));
        }
    }
    kitPut(image, 10, 10, kitColor(ramp, 5));
    kitOutline(image);
    return image;
}

KitImage plus(KitRamp ramp, bool diagonal)
{
    KitImage image = kitImage(13, 13);
    for (int step = 1; step < 12; step++) {
        if (diagonal) {
            kitFill(image, step, step, 2, 1, kitColor(ramp, 4));
            kitFill(image, 11 - step, step, 2, 1, kitColor(ramp, 4));
        } else {
            kitFill(image, 5, step, 3, 1, kitColor(ramp, 4));
            kitFill(image, step, 5, 1, 3, kitColor(ramp, 4));
        }
    }
    kitOutline(image);
    return image;
}

// A pocket watch whose long hand points up, right, down or left as the step goes.
KitImage watch(int step)
{
    KitImage image = kitImage(16, 16);
    kitDisc(image, 8, 8.5, 7, kitColor(KIT_GOLD, 3));
    kitDisc(image, 8, 8.5, 5.5, kitColor(KIT_SAND, 5));
    static const int kHand[4][4] = { { 8, 4, 1, 5 }, { 8, 8, 5, 1 }, { 8, 8, 1, 5 },
        { 4, 8, 5, 1 } };
    const int *hand = kHand[step % 4];
    kitFill(image, hand[0], hand[1], hand[2], hand[3], kitBlack());
    kitFill(image, 8, 8, 3, 1, kitBlack());
    kitFill(image, 7, 0, 3, 2, kitColor(KIT_GOLD, 4));
    kitOutline(image);
    return image;
}

// An hourglass whose sand runs from the upper bulb into the lower one as the step goes.
KitImage hourglass(int step)
{
    KitImage image = kitImage(16, 16);
    int glass = kitColor(KIT_STONE, 5);
    int sand = kitColor(KIT_SAND, 3);
    for (int row = 0; row < 5; row++) {
        int half = 5 - row;
        bool upperSand = row >= 1 + step;
        bool lowerSand = row <= step;
        kitFill(image, 8 - half, 3 + row, 2 * half, 1, upperSand ? sand : glass);
        kitFill(image, 8 - half, 12 - row, 2 * half, 1, lowerSand ? sand : glass);
    }
    kitFill(image, 8, 8, 1, 4 - step, sand);
    kitFill(image, 2, 1, 12, 2, kitColor(KIT_WOOD, 3));
    kitFill(image, 2, 13, 12, 2, kitColor(KIT_WOOD, 3));
    kitOutline(image);
    return image;
}

// Whether a pixel of the 32 x 16 cell at a hex's screen position belongs to that hex, as the map
// finds the hex under the mouse: a point at the top, straight sides from row 4 to row 11, and the
// two hexes of the next row taking the bottom corners.
bool inHex(int x, int y)
{
    if (x < 0 || x > 31 || y < 0 || y > 15) {
        return false;
    }
    if (y < 4) {
        return x >= 16 - 4 * y && x <= 16 + 4 * y;
    }
    return y < 12 || (x > 4 * (y - 12) && x < 32 - 4 * (y - 12));
}

// The rim of the pixels a click on that hex reaches.
KitImage hexOutline(KitRamp ramp)
{
    KitImage image = kitImage(32, 16);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 32; x++) {
            if (inHex(x, y)
                && !(inHex(x - 1, y) && inHex(x + 1, y) && inHex(x, y - 1) && inHex(x, y + 1))) {
                kitPut(image, x, y, kitColor(ramp, 4));
            }
        }
    }
    return image;
}

// The move cursor of the inventory screens: an arrow gripping a small crate, its tip at
// (kArrowTip, kArrowTip) as the plain arrow's.
KitImage moveCursor()
{
    KitImage image = kitImage(24, 24);
    for (int row = 0; row < 14; row++) {
        kitFill(image, 1, 1 + row, row / 2 + 1, 1, kitColor(KIT_GOLD, 5));
    }
    kitFill(image, 4, 13, 3, 6, kitColor(KIT_GOLD, 4));
    kitPanel(image, 11, 12, 11, 10, KIT_WOOD, false, 1);
    kitOutline(image);
    return image;
}

// Who reads a cursor's first frame. The map takes the hot spot from the direction's shift (a
// cursor image) or from the shift and the frame's own offsets together (the hex cursor and the
// command arrow it draws as objects); the inventory screens take the frame's offsets alone as
// the hot spot. Art that both read carries the hot spot in its frame for the inventory, and the
// shift keeps the map's sum where the map adds the two.
enum CursorReaders {
    CURSOR_MAP,
    CURSOR_MAP_AND_INVENTORY,
    CURSOR_OBJECT_AND_INVENTORY,
};

// The offsets put the hot spot (hotX, hotY) of the frames at the mouse, for every reader of the
// art; on a hex the hex cursor's frame stands on the hex's cell.
std::vector<unsigned char> cursorBytes(const std::vector<KitImage> &frames, int hotX, int hotY,
    int framesPerSecond = 10, CursorReaders readers = CURSOR_MAP)
{
    std::vector<FrmFrame> heads;
    for (const KitImage &image : frames) {
        heads.push_back(kitFrame(image));
    }
    if (readers != CURSOR_MAP) {
        heads[0].x = hotX;
        heads[0].y = hotY;
    }
    FrmSpec spec = frmSingleDirection(heads);
    spec.framesPerSecond = framesPerSecond;
    spec.xShifts[0] = frames[0].width / 2 - hotX;
    spec.yShifts[0] = frames[0].height - 1 - hotY;
    if (readers == CURSOR_OBJECT_AND_INVENTORY) {
        spec.xShifts[0] -= heads[0].x;
        spec.yShifts[0] -= heads[0].y;
    }
    return frmBuild(spec).bytes;
}

std::string indexed(const char *prefix, int number)
{
    return prefix + std::to_string(number) + ".frm";
}

}  // namespace

void mouseArtAddCursors(ContentInterfaceArtMap &art)
{
    auto add = [&](int index, const std::string &name, const KitImage &image, int hotX, int hotY,
                   CursorReaders readers = CURSOR_MAP) {
        art[index] = { name, cursorBytes({ image }, hotX, hotY, 10, readers) };
    };
    // The hex's cell is 32 x 16 and its middle (16, 8): on a hex, that puts the outline on the
    // cell; off the grid, round the mouse.
    add(249, "hexmove.frm", hexOutline(KIT_GOLD), 16, 8);
    // Off the grid nothing outlines them: they take the kit's black edge, to read on any ground.
    for (auto [index, name, ramp] : { std::tuple(251, "attack.frm", KIT_RED),
             std::tuple(293, "crossh.frm", KIT_SCREEN_GREEN) }) {
        KitImage hex = hexOutline(ramp);
        kitOutline(hex);
        add(index, name, hex, 16, 8);
    }
    add(250, "cmdarrow.frm", arrow(0, 0, KIT_GOLD), kArrowTip, kArrowTip,
        CURSOR_OBJECT_AND_INVENTORY);
    add(285, "cmdarrwl.frm", mirrored(arrow(0, 0, KIT_GOLD)), MOUSE_ART_ARROW_SIZE - 1 - kArrowTip,
        kArrowTip);

    add(266, "mapcurs.frm", arrow(0, 0, KIT_METAL), kArrowTip, kArrowTip, CURSOR_MAP_AND_INVENTORY);
    add(286, "invmove.frm", moveCursor(), kArrowTip, kArrowTip, CURSOR_MAP_AND_INVENTORY);
    add(267, "arrow.frm", arrow(0, 0, KIT_GOLD), kArrowTip, kArrowTip);
    add(268, "scrollup.frm", arrow(0, -1, KIT_GOLD), 8, 8);
    add(269, "scrolldn.frm", arrow(0, 1, KIT_GOLD), 8, 8);
    static const int kDirections[8][2] = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 },
        { 0, 1 }, { -1, 1 }, { -1, 0 } };
    static const int kBlocked[8] = { 330, 331, 329, 328, 332, 334, 333, 335 };
    for (int direction = 0; direction < 8; direction++) {
        add(270 + direction, indexed("scroll", direction),
            arrow(kDirections[direction][0], kDirections[direction][1], KIT_GOLD), 8, 8);
        add(kBlocked[direction], indexed("noscrl", direction),
            arrow(kDirections[direction][0], kDirections[direction][1], KIT_RED), 8, 8);
    }
    add(279, "crossaim.frm", crosshair(KIT_GOLD), 10, 10);
    add(280, "plus.frm", plus(KIT_SCREEN_GREEN, false), 6, 6);
    add(281, "destroy.frm", plus(KIT_RED, true), 6, 6);
    add(310, "watch.frm", watch(0), 8, 8);

    std::vector<KitImage> sand;
    std::vector<KitImage> hands;
    for (int step = 0; step < MOUSE_ART_WAIT_FRAMES; step++) {
        sand.push_back(hourglass(step));
        hands.push_back(watch(step));
    }
    art[278] = { "wait.frm", cursorBytes(sand, 8, 8, MOUSE_ART_WAIT_FPS) };
    art[295] = { "waitcmbt.frm", cursorBytes(hands, 8, 8, 10) };
}

std::map<std::string, std::vector<unsigned char>> mouseArtFiles(
    const std::vector<unsigned char> &palette)
{
    gMouseArtCmap.assign(
        palette.begin(), palette.begin() + (long)std::min<size_t>(palette.size(), 768));
    pickColors();
    std::map<std::string, Bytes> files;
    std::vector<std::string> list(436, "blank.frm");
    auto add = [&](int index, const std::string &name, const FrmSpec &spec) {
        list[index] = name;
        files["art/intrface/" + name] = frmBuild(spec).bytes;
    };
    auto image = [&](int index, const std::string &name, const Canvas &canvas) {
        add(index, name, frmSingleDirection({ canvas.frame() }));
    };
    files["art/intrface/blank.frm"] = frmBuild(frmSingleDirection({ Canvas(1, 1).frame() })).bytes;

    // The bouncing cursor stays wherever move mode left it, so at rest it shows nothing: only
    // the text frame it takes over the hex is seen. Then the egg.
    image(0, "bounce.frm", Canvas(12, 12));
    image(1, "hextext.frm", Canvas(40, 20));
    Canvas egg(64, 96);
    egg.disc(32, 48, 30, kWhite);
    image(2, "egg.frm", egg);
    image(3, "marker.frm", Canvas(8, 8, kAmber));

    // The cancel button and the skill picker.
    for (int pressed = 0; pressed < 2; pressed++) {
        Canvas button(15, 16);
        button.disc(7.5, 8, 7.5, kBlack);
        button.disc(7.5, 8, 6, pressed ? kDarkRed : kRed);
        button.disc(pressed ? 7 : 6, pressed ? 8 : 6.5, 2, pressed ? kRed : cube(5, 3, 3));
        image(8 + pressed, pressed ? "cancdn.frm" : "cancup.frm", button);
    }
    for (int pressed = 0; pressed < 2; pressed++) {
        Canvas plate(90, 28, pressed ? kSteelDark : kSteel);
        plate.bevel(0, 0, 90, 28, pressed ? kBlack : kSteelLight, pressed ? kSteel : kBlack);
        plate.rect(3, 3, 3, 3, kSteelLight);
        plate.rect(84, 22, 3, 3, kSteelLight);
        image(pressed ? 119 : 120, pressed ? "skldn.frm" : "sklup.frm", plate);
    }
    Canvas panel(MOUSE_ART_PICKER_WIDTH, MOUSE_ART_PICKER_HEIGHT, kSteelDark);
    panel.bevel(0, 0, MOUSE_ART_PICKER_WIDTH, MOUSE_ART_PICKER_HEIGHT, kSteelLight, kBlack);
    panel.bevel(3, 3, MOUSE_ART_PICKER_WIDTH - 6, MOUSE_ART_PICKER_HEIGHT - 6, kBlack, kSteel);
    panel.rect(10, 8, 150, 20, kBlack);
    for (int row = 0; row < 8; row++) {
        panel.rect(107, 45 + 36 * row, 48, 30, kBlack);
        panel.bevel(107, 45 + 36 * row, 48, 30, kSteel, kSteelLight);
    }
    panel.rect(44, 334, 90, 22, kSteel);
    image(121, "skilldex.frm", panel);

    Canvas digits(MOUSE_ART_DIGITS_WIDTH, MOUSE_ART_DIGIT_HEIGHT, kBlack);
    for (int cell = 0; cell < 10; cell++) {
        sevenSegments(digits, cell * MOUSE_ART_DIGIT_WIDTH, cell, kAmber, cube(1, 1, 0));
        sevenSegments(digits, MOUSE_ART_DIGITS_WIDTH / 2 + cell * MOUSE_ART_DIGIT_WIDTH, cell, kRed,
            cube(1, 0, 0));
    }
    image(170, "bignum.frm", digits);

    // The pictures and the frames they are drawn into.
    image(282, "actpick.frm", Canvas(60, 44));
    image(283, "actmenu.frm", Canvas(60, MOUSE_ART_ACTION_SIZE * 9 + 2));
    image(284, "acttohit.frm", Canvas(72, 24));
    static const int kActionArt[10] = { 253, 255, 257, 259, 261, 263, 265, 302, 304, 435 };
    for (int item = 0; item < 10; item++) {
        std::string name = "act" + std::to_string(item);
        image(kActionArt[item], name + "up.frm", actionPicture(item, false));
        image(kActionArt[item] - 1, name + "hi.frm", actionPicture(item, true));
    }

    // The game's own cursors.
    ContentInterfaceArtMap cursors;
    mouseArtAddCursors(cursors);
    for (const auto &[index, piece] : cursors) {
        list[index] = piece.name;
        files["art/intrface/" + piece.name] = piece.bytes;
    }

    files["art/intrface/intrface.lst"] = artListBuild(list);
    files["font1.aaf"] = capitalsFont(9);
    files["font3.aaf"] = capitalsFont(9);

    std::vector<MessageFixtureRecord> records = { { "100", "", "SKILLS" }, { "101", "", "CANCEL" },
        { "102", "", "SNEAK" }, { "103", "", "LOCKPICK" }, { "104", "", "STEAL" },
        { "105", "", "TRAPS" }, { "106", "", "FIRST AID" }, { "107", "", "DOCTOR" },
        { "108", "", "SCIENCE" }, { "109", "", "REPAIR" } };
    std::string text = messageFixtureText(records);
    files["text/english/game/mervane.msg"] = Bytes(text.begin(), text.end());
    return files;
}
