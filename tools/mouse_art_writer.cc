#include "mouse_art_writer.h"

#include <algorithm>
#include <cmath>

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
unsigned char kGreen;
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
    kGreen = cube(1, 5, 1);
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

    Canvas mirrored() const
    {
        Canvas out(width, height);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                out.pixels[(size_t)y * width + x] = pixels[(size_t)y * width + width - 1 - x];
            }
        }
        return out;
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

// An arrow whose tip is the top-left pixel: a straight left edge, a slanted right one and a
// short tail, outlined in black.
Canvas arrowCursor(int width, int height, unsigned char fill)
{
    Canvas canvas(width, height);
    canvas.line(width / 4, height * 3 / 5, width / 2, height - 2, kBlack, 4);
    canvas.triangle(0, 0, 0, height * 0.8, width * 0.8, height * 0.62, kBlack);
    canvas.triangle(
        1.3, 2.5, 1.3, height * 0.8 - 2.5, width * 0.8 - 3.2, height * 0.62 - 1.2, fill);
    canvas.line(width / 4 + 1, height * 3 / 5, width / 2, height - 3, fill, 2);
    return canvas;
}

// A scroll arrow pointing in one of eight directions (0 up-left, clockwise).
Canvas scrollCursor(int direction, unsigned char fill)
{
    static const int kDx[8] = { -1, 0, 1, 1, 1, 0, -1, -1 };
    static const int kDy[8] = { -1, -1, -1, 0, 1, 1, 1, 0 };
    Canvas canvas(16, 16);
    double dx = kDx[direction];
    double dy = kDy[direction];
    double length = std::hypot(dx, dy);
    dx /= length;
    dy /= length;
    double tipX = 8 + dx * 7;
    double tipY = 8 + dy * 7;
    double baseX = 8 - dx * 2;
    double baseY = 8 - dy * 2;
    canvas.triangle(
        tipX, tipY, baseX - dy * 6, baseY + dx * 6, baseX + dy * 6, baseY - dx * 6, kBlack);
    canvas.triangle(tipX - dx * 1.5, tipY - dy * 1.5, baseX - dy * 4.5 + dx, baseY + dx * 4.5 + dy,
        baseX + dy * 4.5 + dx, baseY - dx * 4.5 + dy, fill);
    canvas.line(
        (int)(8 - dx * 2), (int)(8 - dy * 2), (int)(8 - dx * 7), (int)(8 - dy * 7), fill, 2);
    return canvas;
}

Canvas crosshair(int size, unsigned char color)
{
    Canvas canvas(size, size);
    double centre = size / 2.0;
    canvas.ring(centre, centre, size / 2.0 - 1, size / 2.0 - 3, color);
    canvas.rect(size / 2 - 1, 0, 2, size / 2 - 2, color);
    canvas.rect(size / 2 - 1, size / 2 + 2, 2, size / 2 - 2, color);
    canvas.rect(0, size / 2 - 1, size / 2 - 2, 2, color);
    canvas.rect(size / 2 + 2, size / 2 - 1, size / 2 - 2, 2, color);
    return canvas;
}

// The outline of a hex, as the hex cursor shows it on the floor.
Canvas hexOutline(unsigned char color)
{
    Canvas canvas(32, 16);
    canvas.line(0, 8, 8, 0, color);
    canvas.line(8, 0, 23, 0, color);
    canvas.line(23, 0, 31, 8, color);
    canvas.line(31, 8, 23, 15, color);
    canvas.line(23, 15, 8, 15, color);
    canvas.line(8, 15, 0, 8, color);
    return canvas;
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

// A wait cursor's frames: the planet turns its band, the watch its hand.
std::vector<FrmFrame> waitFrames(bool watch)
{
    std::vector<FrmFrame> frames;
    for (int step = 0; step < MOUSE_ART_WAIT_FRAMES; step++) {
        Canvas canvas(16, 16);
        if (watch) {
            canvas.disc(8, 8, 7.5, kBlack);
            canvas.disc(8, 8, 6, kWhite);
            static const int kHandX[4] = { 8, 13, 8, 3 };
            static const int kHandY[4] = { 3, 8, 13, 8 };
            canvas.line(8, 8, kHandX[step], kHandY[step], kBlack, 2);
        } else {
            canvas.disc(8, 8, 7.5, kBlue);
            canvas.rect(0, 6 + step, 16, 2, kGreen);
            canvas.ring(8, 8, 8, 7, kBlack);
            for (int y = 0; y < 16; y++) {
                for (int x = 0; x < 16; x++) {
                    if (std::hypot(x + 0.5 - 8, y + 0.5 - 8) > 8) {
                        canvas.set(x, y, 0);
                    }
                }
            }
        }
        frames.push_back(canvas.frame());
    }
    return frames;
}

// Shifts so that hot spot (hotX, hotY) of the image is the point that art offsets name.
FrmSpec withHotSpot(const Canvas &canvas, int hotX, int hotY)
{
    FrmSpec spec = frmSingleDirection({ canvas.frame() });
    spec.xShifts[0] = canvas.width / 2 - hotX;
    spec.yShifts[0] = canvas.height - 1 - hotY;
    return spec;
}

}  // namespace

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

    // The hex cursor's art by mode, the command arrow's mirror and the pictures' frames.
    add(249, "hexmove.frm", withHotSpot(hexOutline(kYellow), 16, 8));
    Canvas arrow = arrowCursor(MOUSE_ART_ARROW_SIZE, MOUSE_ART_ARROW_SIZE, kYellow);
    add(250, "actarrow.frm", withHotSpot(arrow, 0, 0));
    add(285, "actarrom.frm", withHotSpot(arrow.mirrored(), MOUSE_ART_ARROW_SIZE - 1, 0));
    add(251, "crossred.frm", withHotSpot(crosshair(20, kRed), 10, 10));
    add(293, "crossuse.frm", withHotSpot(crosshair(20, kGreen), 10, 10));
    image(282, "actpick.frm", Canvas(60, 44));
    image(283, "actmenu.frm", Canvas(60, MOUSE_ART_ACTION_SIZE * 9 + 2));
    image(284, "acttohit.frm", Canvas(72, 24));
    static const int kActionArt[10] = { 253, 255, 257, 259, 261, 263, 265, 302, 304, 435 };
    for (int item = 0; item < 10; item++) {
        std::string name = "act" + std::to_string(item);
        image(kActionArt[item], name + "up.frm", actionPicture(item, false));
        image(kActionArt[item] - 1, name + "hi.frm", actionPicture(item, true));
    }

    // The cursors.
    add(266, "stdarrow.frm", withHotSpot(Canvas(1, 1), 0, 0));
    add(267, "arrow.frm", withHotSpot(arrowCursor(16, 24, kYellow), 0, 0));
    Canvas up(12, 12);
    up.triangle(6, 0, 12, 11, 0, 11, kGreen);
    add(268, "arrowup.frm", withHotSpot(up, 6, 0));
    Canvas down(12, 12);
    down.triangle(0, 0, 12, 0, 6, 11, kGreen);
    add(269, "arrowdn.frm", withHotSpot(down, 6, 11));
    static const int kBlockedArt[8] = { 330, 331, 329, 328, 332, 334, 333, 335 };
    for (int direction = 0; direction < 8; direction++) {
        std::string name = std::to_string(direction);
        add(270 + direction, "scroll" + name + ".frm",
            withHotSpot(scrollCursor(direction, kGreen), 8, 8));
        add(kBlockedArt[direction], "scrlx" + name + ".frm",
            withHotSpot(scrollCursor(direction, kRed), 8, 8));
    }
    add(279, "crossaim.frm", withHotSpot(crosshair(20, kYellow), 10, 10));
    Canvas plus(12, 12);
    plus.rect(5, 0, 2, 12, kGreen);
    plus.rect(0, 5, 12, 2, kGreen);
    add(280, "plus.frm", withHotSpot(plus, 6, 6));
    Canvas destroy(12, 12);
    destroy.line(0, 0, 11, 11, kRed, 2);
    destroy.line(11, 0, 0, 11, kRed, 2);
    add(281, "destroy.frm", withHotSpot(destroy, 6, 6));
    FrmSpec watch = frmSingleDirection(waitFrames(true));
    watch.framesPerSecond = 10;
    watch.xShifts[0] = 0;
    watch.yShifts[0] = 7;
    FrmSpec still = watch;
    still.directions[0].resize(1);
    add(310, "watch.frm", still);
    add(295, "wait2.frm", watch);
    FrmSpec planet = frmSingleDirection(waitFrames(false));
    planet.framesPerSecond = MOUSE_ART_WAIT_FPS;
    planet.xShifts[0] = 0;
    planet.yShifts[0] = 7;
    add(278, "wait.frm", planet);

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
