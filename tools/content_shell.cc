// The part of the content set that the game shell reads: its three configuration files, the
// fonts, the interface art, the shell's message files, the map table, the death
// endings and the premade characters. Art is drawn with the drawing kit.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdio.h>

#include "content_writer.h"
#include "draw_kit.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "gcd_writer.h"
#include "message_writer.h"
#include "mouse_art_writer.h"
#include "rix_writer.h"
#include "worldmap_art.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = Bytes(text.begin(), text.end());
}

std::string format(const char *pattern, int value)
{
    char text[64];
    snprintf(text, sizeof(text), pattern, value);
    return text;
}

Bytes frame(const KitImage &image)
{
    return kitFrmBytes(image);
}

// ---- Interface art ----

KitImage window(int width, int height, const std::string &title, KitRamp ramp)
{
    KitImage image = kitImage(width, height);
    kitPanel(image, 0, 0, width, height, ramp, false, 3);
    kitTexture(image, 3, 3, width - 6, height - 6, ramp, width + height);
    if (!title.empty()) {
        kitPanel(image, 8, 6, width - 16, 16, KIT_METAL, true, 1);
        kitTextCentred(image, width / 2, 10, title, kitColor(KIT_GOLD, 4), 1, true);
    }
    return image;
}

// The map view's ground seen through a window: grass with a dirt road.
void landscape(KitImage &image, int x, int y, int width, int height)
{
    kitTexture(image, x, y, width, height, KIT_GRASS, 3);
    for (int row = 0; row < height; row++) {
        int centre = x + width / 2 + (row - height / 2) / 3;
        kitFill(image, centre - 12 - row / 8, y + row, 24 + row / 4, 1, kitColor(KIT_EARTH, 3));
    }
}

KitImage mainMenuBackground()
{
    KitImage image = kitImage(640, 480);
    // A dusk sky over hills, a ruined tower, the title.
    kitGradient(image, 0, 0, 640, 300, KIT_CLOTH, KIT_RED);
    kitTexture(image, 0, 300, 640, 180, KIT_EARTH, 5);
    for (int x = 0; x < 640; x++) {
        int hill = 290 - (x % 200 < 100 ? x % 100 : 200 - x % 200) / 3 - (x * 7 % 13) / 6;
        kitFill(image, x, hill, 1, 300 - hill, kitColor(KIT_EARTH, 1));
    }
    kitPanel(image, 470, 150, 60, 150, KIT_STONE, false, 2);
    kitFill(image, 480, 170, 12, 18, kitBlack());
    kitFill(image, 505, 210, 12, 18, kitBlack());
    kitFigure(image, 400, 330, 90, KIT_CLOTH, KIT_WOOD);
    kitText(image, 230, 40, "ASHVALE II", kitColor(KIT_GOLD, 5), 4, true);
    // The panel the six buttons and their labels sit on.
    kitPanel(image, 20, 10, 200, 250, KIT_STONE, false, 3);
    for (int i = 0; i < 6; i++) {
        kitPanel(image, 62, 18 + 41 * i, 140, 28, KIT_METAL, true, 1);
    }
    return image;
}

KitImage conversationBackground()
{
    KitImage image = window(640, 480, "", KIT_WOOD);
    kitPanel(image, 124, 12, 392, 204, KIT_METAL, true, 2);
    landscape(image, 126, 14, 388, 200);
    kitPanel(image, 20, 230, 600, 230, KIT_STONE, true, 2);
    kitFill(image, 22, 232, 596, 226, kitColor(KIT_SCREEN_GREEN, 0));
    return image;
}

KitImage itemSlot(KitButtonState state, bool disabled)
{
    KitImage image = kitButton(188, 67, state, "", disabled ? KIT_STONE : KIT_METAL);
    if (!disabled) {
        kitText(image, 8, 6, "HAND", kitColor(KIT_GOLD, state == KIT_BUTTON_DOWN ? 2 : 4));
    }
    return image;
}

// Digits 0..9 (and a minus) in cells of cellWidth, a second colour in the right half when
// twoColours.
KitImage digits(int width, int height, int cellWidth, bool twoColours)
{
    KitImage image = kitImage(width, height, kitBlack());
    int halves = twoColours ? 2 : 1;
    for (int half = 0; half < halves; half++) {
        int color = half == 0 ? kitColor(KIT_SCREEN_GREEN, 5) : kitColor(KIT_RED, 5);
        int scale = height >= 20 ? 2 : 1;
        for (int cell = 0; cell * cellWidth < width / halves; cell++) {
            std::string text = cell < 10 ? std::string(1, (char)('0' + cell)) : "-";
            kitTextCentred(image, half * width / halves + cell * cellWidth + cellWidth / 2,
                (height - kitTextHeight(scale)) / 2, text, color, scale);
        }
    }
    return image;
}

// The pictures of the action menu, one a command: what a player reads at a glance.
enum ActionIcon {
    ICON_CANCEL,
    ICON_DROP,
    ICON_INVENTORY,
    ICON_LOOK,
    ICON_ROTATE,
    ICON_TALK,
    ICON_USE,
    ICON_UNLOAD,
    ICON_SKILL,
    ICON_PUSH,
};

// A line of discs from one point to another: the icons' strokes.
void stroke(KitImage &image, double x0, double y0, double x1, double y1, double width, int color)
{
    int steps = (int)(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
    for (int step = 0; step <= steps; step++) {
        double t = (double)step / steps;
        kitDisc(image, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, color);
    }
}

// An open hand, palm towards the viewer, fingers up, at (x, y) its wrist's middle.
void hand(KitImage &image, int x, int y, int color)
{
    kitFill(image, x - 6, y - 12, 12, 12, color);
    for (int finger = 0; finger < 4; finger++) {
        kitFill(
            image, x - 6 + finger * 3, y - 20 + (finger == 0 || finger == 3 ? 2 : 0), 2, 9, color);
    }
    stroke(image, x - 6, y - 6, x - 10, y - 12, 2.5, color);
}

void arrowHead(KitImage &image, int x, int y, int dx, int dy, int color)
{
    for (int row = 0; row < 5; row++) {
        for (int side = -row; side <= row; side++) {
            kitPut(image, x - dx * row + dy * side, y - dy * row + dx * side, color);
        }
    }
}

KitImage icon(ActionIcon kind, bool highlighted)
{
    KitImage image =
        kitButton(40, 40, highlighted ? KIT_BUTTON_HOVER : KIT_BUTTON_UP, "", KIT_WOOD);
    int ink = kitColor(KIT_GOLD, highlighted ? 5 : 4);
    int dark = kitBlack();
    switch (kind) {
        case ICON_CANCEL:
            stroke(image, 11, 11, 29, 29, 4, kitColor(KIT_RED, highlighted ? 5 : 4));
            stroke(image, 29, 11, 11, 29, 4, kitColor(KIT_RED, highlighted ? 5 : 4));
            break;
        case ICON_DROP:
            hand(image, 20, 22, ink);
            stroke(image, 20, 24, 20, 31, 2, ink);
            arrowHead(image, 20, 35, 0, 1, ink);
            break;
        case ICON_INVENTORY:
            // A backpack with its flap and straps.
            kitFill(image, 11, 12, 18, 20, kitColor(KIT_EARTH, highlighted ? 4 : 3));
            kitFill(image, 11, 12, 18, 6, kitColor(KIT_EARTH, highlighted ? 5 : 4));
            kitFill(image, 18, 17, 4, 3, ink);
            kitFill(image, 14, 6, 12, 2, ink);
            kitFill(image, 14, 6, 2, 6, ink);
            kitFill(image, 24, 6, 2, 6, ink);
            break;
        case ICON_LOOK:
            // An eye: the lids, the white, the iris and the pupil.
            for (int x = 6; x <= 34; x++) {
                double half = 9 * std::sin((x - 6) * 3.14159265 / 28);
                kitFill(image, x, 20 - (int)half, 1, 2 * (int)half + 1, kitColor(KIT_STONE, 5));
                kitPut(image, x, 20 - (int)half - 1, ink);
                kitPut(image, x, 20 + (int)half + 1, ink);
            }
            kitDisc(image, 20, 20.5, 6.5, kitColor(KIT_WATER, 4));
            kitDisc(image, 20, 20.5, 3, dark);
            kitPut(image, 18, 18, kitColor(KIT_STONE, 5));
            break;
        case ICON_ROTATE:
            // Three quarters of a circle with an arrow head: turn round.
            for (int degree = 20; degree <= 300; degree += 4) {
                double radians = degree * 3.14159265 / 180;
                kitDisc(image, 20 + 11 * std::cos(radians), 20 - 11 * std::sin(radians), 1.6, ink);
            }
            arrowHead(image, 26, 29, 1, 0, ink);
            break;
        case ICON_TALK:
            // A speech bubble with its tail and three dots.
            kitFill(image, 7, 9, 26, 16, kitColor(KIT_STONE, 5));
            kitFill(image, 9, 7, 22, 20, kitColor(KIT_STONE, 5));
            for (int row = 0; row < 7; row++) {
                kitFill(image, 12, 25 + row, 6 - row, 1, kitColor(KIT_STONE, 5));
            }
            for (int dot = 0; dot < 3; dot++) {
                kitFill(image, 12 + dot * 6, 15, 3, 3, dark);
            }
            break;
        case ICON_USE:
            // A hand reaching for a lever.
            kitFill(image, 27, 8, 4, 24, kitColor(KIT_METAL, 3));
            kitDisc(image, 29, 8, 3.5, kitColor(KIT_RED, 4));
            hand(image, 16, 34, ink);
            break;
        case ICON_UNLOAD:
            // Cartridges falling out of a magazine.
            kitFill(image, 9, 7, 10, 20, kitColor(KIT_METAL, 2));
            kitFill(image, 10, 8, 8, 4, kitColor(KIT_METAL, 4));
            for (int round = 0; round < 3; round++) {
                int x = 22 + round * 4;
                int y = 14 + round * 7;
                kitFill(image, x, y, 4, 7, kitColor(KIT_GOLD, 3));
                kitFill(image, x, y, 4, 2, kitColor(KIT_RED, 3));
            }
            break;
        case ICON_SKILL:
            // An open book.
            kitFill(image, 6, 11, 13, 19, kitColor(KIT_STONE, 5));
            kitFill(image, 21, 11, 13, 19, kitColor(KIT_STONE, 5));
            kitFill(image, 19, 10, 2, 21, kitColor(KIT_EARTH, 2));
            for (int line = 0; line < 5; line++) {
                kitFill(image, 8, 14 + line * 3, 9, 1, kitColor(KIT_STONE, 1));
                kitFill(image, 23, 14 + line * 3, 9, 1, kitColor(KIT_STONE, 1));
            }
            break;
        case ICON_PUSH:
            hand(image, 14, 32, ink);
            stroke(image, 22, 20, 31, 20, 2, ink);
            arrowHead(image, 35, 20, 1, 0, ink);
            break;
    }
    return image;
}

// The skill picker over the bar's right end: a steel case with the title's plate, a sunk
// well for each skill's three large digits beside its button, and the cancel plate.
KitImage skillPickerPanel()
{
    KitImage image = window(170, 370, "", KIT_METAL);
    kitPlate(image, 10, 8, 150, 22);
    for (int row = 0; row < 8; row++) {
        kitPanel(image, 12, 42 + 36 * row, 96, 34, KIT_METAL, true, 1);
        kitPanel(image, 106, 45 + 36 * row, 50, 30, KIT_METAL, true, 2);
        kitFill(image, 108, 47 + 36 * row, 46, 26, kitBlack());
    }
    kitPlate(image, 44, 334, 90, 22);
    return image;
}

// A skill button: a raised plate that the picker writes the skill's name on; pressed, it sinks.
KitImage skillPickerButton(bool pressed)
{
    KitImage image = kitImage(90, 28);
    kitPanel(image, 0, 0, 90, 28, KIT_STONE, pressed, 2);
    kitFill(image, 2, 2, 86, 24, kitColor(KIT_STONE, pressed ? 3 : 4));
    return image;
}

KitImage face(int variant)
{
    static const KitRamp hair[3] = { KIT_WOOD, KIT_EARTH, KIT_STONE };
    KitImage image = kitImage(100, 100);
    kitFill(image, 0, 0, 100, 100, kitColor(KIT_STONE, 1));
    kitFace(image, 5, 5, 90, hair[variant % 3], variant);
    return image;
}

KitImage townMap()
{
    KitImage image = kitImage(640, 480);
    landscape(image, 0, 0, 640, 480);
    kitPanel(image, 240, 140, 160, 120, KIT_STONE, false, 3);
    kitTexture(image, 243, 143, 154, 114, KIT_EARTH, 29);
    kitText(image, 260, 100, "HAVEN", kitColor(KIT_GOLD, 5), 3, true);
    return image;
}

KitImage boxBackground(int width, int height)
{
    KitImage image = kitImage(width, height);
    kitPanel(image, 0, 0, width, height, KIT_STONE, false, 3);
    kitPanel(image, 20, 16, width - 40, height * 5 / 8 - 16, KIT_METAL, true, 1);
    kitFill(image, 21, 17, width - 42, height * 5 / 8 - 18, kitColor(KIT_SCREEN_GREEN, 0));
    return image;
}

KitImage buttonFrame()
{
    KitImage image = kitImage(96, 28);
    kitPanel(image, 0, 0, 96, 28, KIT_WOOD, false, 2);
    kitPanel(image, 11, 3, 19, 20, KIT_METAL, true, 1);
    return image;
}

KitImage splash()
{
    KitImage image = mainMenuBackground();
    kitFill(image, 20, 10, 200, 250, 0);
    kitTexture(image, 0, 0, 240, 300, KIT_CLOTH, 31);
    kitText(image, 200, 420, "A generated world", kitColor(KIT_GOLD, 4), 2, true);
    for (unsigned char &pixel : image.pixels) {
        pixel = pixel == 0 ? (unsigned char)kitBlack() : pixel;
    }
    return image;
}

// The called-shot window (504 x 309): the target's picture in the middle, and on each side four
// dark rows where the engine writes a body part's chance (two digits, then the "%" drawn here)
// and its name; the cancel button's plate below the picture.
KitImage calledShotBackground()
{
    KitImage image = window(504, 309, "", KIT_METAL);
    kitTextCentred(image, 252, 9, "AIM AT", kitColor(KIT_GOLD, 5), 1, true);
    kitPanel(image, 164, 27, 178, 233, KIT_METAL, true, 2);
    kitFill(image, 166, 29, 174, 229, kitBlack());
    static const int kRows[4] = { 36, 102, 165, 230 };
    for (int row : kRows) {
        kitPanel(image, 27, row - 6, 137, 29, KIT_METAL, true, 2);
        kitFill(image, 29, row - 4, 133, 25, kitBlack());
        kitPanel(image, 342, row - 6, 150, 29, KIT_METAL, true, 2);
        kitFill(image, 344, row - 4, 146, 25, kitBlack());
        for (int x : { 33 + 19, 453 + 19 }) {
            kitText(image, x, row + 2, "%", kitColor(KIT_SCREEN_GREEN, 5), 2);
        }
    }
    kitPlate(image, 200, 264, 110, 24);
    kitText(image, 230, 270, "CANCEL", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// The help screen (F1): the game's keys on a parchment in two columns.
KitImage helpScreen()
{
    KitImage image = window(640, 480, "", KIT_WOOD);
    kitPanel(image, 30, 20, 580, 440, KIT_SAND, true, 3);
    kitTexture(image, 33, 23, 574, 434, KIT_SAND, 61);
    kitTextCentred(image, 320, 40, "KEYS", kitColor(KIT_EARTH, 0), 2);
    const auto &keys = contentHelpKeys();
    int count = (int)keys.size();
    for (int index = 0; index < count; index++) {
        int column = index < (count + 1) / 2 ? 0 : 1;
        int row = column == 0 ? index : index - (count + 1) / 2;
        int x = 60 + 280 * column;
        int y = 84 + 26 * row;
        kitText(image, x, y, keys[index].first.c_str(), kitColor(KIT_RED, 1), 1);
        kitText(image, x + 110, y, keys[index].second.c_str(), kitColor(KIT_EARTH, 0), 1);
    }
    return image;
}

// ---- Preferences ----

// A thick line from a point, a length along an angle (degrees, counter-clockwise from east).
void pointer(KitImage &image, double x, double y, double degrees, double from, double to, int color)
{
    double radians = degrees * 3.14159265358979 / 180.0;
    for (double r = from; r <= to; r += 0.5) {
        kitDisc(image, x + r * std::cos(radians), y - r * std::sin(radians), 1.5, color);
    }
}

// The dialog's background: three columns of sunk panels (knobs, switches, sliders) on stone,
// dark sockets where the knobs and switches sit, grooves for the sliders and a button shelf.
KitImage preferencesBackground()
{
    KitImage image = window(640, 480, "", KIT_STONE);
    kitPanel(image, 14, 40, 176, 396, KIT_STONE, true, 2);
    kitPanel(image, 196, 40, 174, 396, KIT_STONE, true, 2);
    kitPanel(image, 376, 12, 256, 456, KIT_STONE, true, 2);
    kitPanel(image, 14, 442, 356, 30, KIT_WOOD, false, 2);
    static const int kKnobY[5] = { 71, 149, 226, 309, 387 };
    for (int y : kKnobY) {
        kitDisc(image, 76 + 23, y + 26, 20, kitColor(KIT_STONE, 0));
        kitDisc(image, 76 + 23, y + 26, 18, kitColor(KIT_METAL, 1));
    }
    static const int kSwitchY[6] = { 74, 141, 207, 271, 338, 404 };
    for (int y : kSwitchY) {
        kitPanel(image, 299 + 4, y, 14, 26, KIT_METAL, true, 1);
    }
    static const int kSliderY[8] = { 50, 125, 196, 247, 298, 349, 400, 451 };
    for (int y : kSliderY) {
        kitPanel(image, 386, y + 3, 236, 6, KIT_METAL, true, 1);
        kitFill(image, 388, y + 5, 232, 2, kitBlack());
        for (int tick = 0; tick <= 10; tick++) {
            kitFill(image, 394 + tick * 219 / 10, y + 10, 1, 2, kitColor(KIT_GOLD, 2));
        }
    }
    return image;
}

// The rotary knob's positions stacked: its pointer at the label of each position.
KitImage preferencesDial()
{
    KitImage image = kitImage(46, 47 * 4);
    static const double kAngles[4] = { 200, 90, -20, -55 };
    // The knob sits low in its 46 x 47 cell: the label above it is drawn at the cell's top.
    for (int position = 0; position < 4; position++) {
        double centreY = 47 * position + 26;
        kitDisc(image, 23, centreY, 17, kitColor(KIT_METAL, 1));
        kitDisc(image, 22, centreY - 1, 15, kitColor(KIT_METAL, 4));
        kitDisc(image, 23, centreY, 12, kitColor(KIT_METAL, 3));
        pointer(image, 23, centreY, kAngles[position], 3, 13, kitColor(KIT_RED, 4));
    }
    return image;
}

// The two-way switch: its lever to the left (0) or to the right (1).
KitImage preferencesToggle()
{
    KitImage image = kitImage(22, 50);
    // A narrow plate in the middle of the cell: the labels reach a few pixels into it.
    for (int position = 0; position < 2; position++) {
        int top = 25 * position;
        kitPanel(image, 5, top + 2, 12, 22, KIT_METAL, false, 2);
        kitDisc(image, 11, top + 16, 3, kitColor(KIT_STONE, 0));
        pointer(image, 11, top + 16, position == 0 ? 115 : 65, 2, 11, kitColor(KIT_GOLD, 4));
    }
    return image;
}

KitImage preferencesCheckBox(bool checked)
{
    KitImage image = kitImage(16, 16);
    kitPanel(image, 0, 0, 16, 16, KIT_METAL, true, 2);
    kitFill(image, 3, 3, 10, 10, kitColor(KIT_STONE, 0));
    if (checked) {
        for (int i = 0; i < 8; i++) {
            kitFill(image, 4 + i, 4 + i, 2, 1, kitColor(KIT_GOLD, 5));
            kitFill(image, 11 - i, 4 + i, 2, 1, kitColor(KIT_GOLD, 5));
        }
    }
    return image;
}

// ---- Elevators ----

// A panel of four numbered level plates with the indicator's window beside them.
KitImage elevatorBackground(KitRamp ramp, const std::string &title)
{
    KitImage image = window(230, 290, title, ramp);
    for (int level = 0; level < 4; level++) {
        int y = 40 + 60 * level;
        kitPanel(image, 9, y - 4, 104, 34, KIT_METAL, true, 1);
        kitText(image, 46, y + 7, format("LEVEL %d", level + 1), kitColor(KIT_GOLD, 4), 1, true);
    }
    kitPanel(image, 117, 37, 98, 98, KIT_METAL, true, 2);
    kitTextCentred(image, 166, 142, "FLOOR", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// Covers the plates of the levels an elevator does not have.
KitImage elevatorPanel(int height, KitRamp ramp)
{
    KitImage image = kitImage(230, height);
    kitPanel(image, 0, 0, 230, height, ramp, false, 3);
    kitTexture(image, 3, 3, 224, height - 6, ramp, height);
    for (int x : { 12, 214 }) {
        kitDisc(image, x + 2, 12, 3, kitColor(KIT_METAL, 4));
        kitDisc(image, x + 2, height - 12, 3, kitColor(KIT_METAL, 4));
    }
    return image;
}

// Thirteen frames of the level indicator: a gauge whose needle sweeps over the top from the
// first level (frame 0, left) to the last (frame 12, right).
KitImage elevatorIndicator()
{
    KitImage image = kitImage(90, 90 * 13);
    for (int frame = 0; frame < 13; frame++) {
        int top = 90 * frame;
        kitFill(image, 0, top, 90, 90, kitColor(KIT_METAL, 1));
        kitDisc(image, 45, top + 47, 41, kitColor(KIT_METAL, 3));
        kitDisc(image, 45, top + 47, 37, kitColor(KIT_STONE, 0));
        for (int mark = 0; mark < 13; mark++) {
            double degrees = 210.0 - mark * 20.0;
            bool major = mark % 4 == 0 || mark % 6 == 0;
            pointer(image, 45, top + 47, degrees, major ? 27 : 31, 34,
                kitColor(KIT_GOLD, major ? 4 : 2));
        }
        pointer(image, 45, top + 47, 210.0 - frame * 20.0, 0, 26, kitColor(KIT_RED, 4));
        kitDisc(image, 45, top + 47, 5, kitColor(KIT_METAL, 4));
    }
    return image;
}

// The death screen: a dark field at night under a pale moon, a fallen figure in a pool of
// blood, a dropped knife beside the hand and a grave marker behind.
KitImage deathPicture()
{
    KitImage image = kitImage(640, 480);
    kitGradient(image, 0, 0, 640, 300, KIT_STONE, KIT_CLOTH);
    for (int y = 0; y < 300; y++) {
        for (int x = 0; x < 640; x++) {
            if (image.pixels[(size_t)y * 640 + x] != 0 && (x * 7 + y * 13) % 5 != 0) {
                image.pixels[(size_t)y * 640 + x] = (unsigned char)kitColor(KIT_STONE, 0);
            }
        }
    }
    kitDisc(image, 500, 80, 34, kitColor(KIT_STONE, 4));
    kitDisc(image, 512, 72, 30, kitColor(KIT_STONE, 0));
    kitTexture(image, 0, 300, 640, 180, KIT_EARTH, 309);
    for (int y = 300; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            if ((x + y) % 2 == 0) {
                image.pixels[(size_t)y * 640 + x] = (unsigned char)kitColor(KIT_EARTH, 0);
            }
        }
    }
    // The grave marker: a stone cross on a mound.
    kitFill(image, 150, 190, 16, 120, kitColor(KIT_STONE, 2));
    kitFill(image, 126, 220, 64, 14, kitColor(KIT_STONE, 2));
    kitFill(image, 150, 190, 3, 120, kitColor(KIT_STONE, 3));
    for (int row = 0; row < 14; row++) {
        kitFill(image, 120 + row * 2, 300 + row, 76 - row * 4, 1, kitColor(KIT_EARTH, 1));
    }
    // The pool, then the figure lying across it: drawn standing, turned on its side.
    for (int row = 0; row < 40; row++) {
        int half = (int)(150 * std::sqrt(1.0 - ((row - 20) / 20.0) * ((row - 20) / 20.0)));
        kitFill(image, 330 - half, 360 + row, 2 * half, 1, kitColor(KIT_RED, row < 6 ? 2 : 1));
    }
    KitImage standing = kitImage(60, 170);
    kitFigure(standing, 30, 5, 160, KIT_CLOTH, KIT_WOOD);
    kitOutline(standing);
    KitImage fallen = kitImage(170, 60);
    for (int y = 0; y < 170; y++) {
        for (int x = 0; x < 60; x++) {
            fallen.pixels[(size_t)x * 170 + (169 - y)] = standing.pixels[(size_t)y * 60 + x];
        }
    }
    kitCopy(image, fallen, 240, 340);
    kitItem(image, 222, 392, 24, KIT_ITEM_KNIFE);
    return image;
}

// The see-through marker around the player. Its pixels are not colours but the weight a wall or
// roof in front of him keeps where they fall: 0 leaves it whole, 1 lets it all but vanish, up to
// 128, whole again. A clear core holds the whole 12 x 24 figure; a rim of a few pixels eases back
// to whole beside and above him, so that a wall opens round his outline with no seam, and nothing
// fades below his feet, where he covers nothing.
Bytes eggFrame()
{
    constexpr int kFigureWidth = 12;
    constexpr int kFigureHeight = 24;
    constexpr int kRim = 4;
    constexpr int kWidth = kFigureWidth + 2 * kRim;
    constexpr int kHeight = kFigureHeight + kRim;
    KitImage image = kitImage(kWidth, kHeight);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            // How far the pixel lies outside the figure's box.
            int dx = std::max({ kRim - x, x - (kRim + kFigureWidth - 1), 0 });
            int dy = std::max(kRim - y, 0);
            double t = std::hypot(dx, dy) / (kRim + 1);
            if (t < 1) {
                image.at(x, y) = (unsigned char)(1 + std::lround(127 * t * t * (3 - 2 * t)));
            }
        }
    }
    // The engine puts a frame's bottom row on the middle of the hex, where the figure's feet are,
    // and centres it there as it centres the figure.
    return frmBuild(frmSingleDirection({ kitFrame(image) })).bytes;
}

// Interface art by index. Every index that no screen shows names the one placeholder.
ContentInterfaceArtMap interfaceArt()
{
    ContentInterfaceArtMap art;
    auto add = [&](int index, const std::string &name, const KitImage &image) {
        art[index] = { name, frame(image) };
    };

    // The bouncing cursor stays wherever move mode left it, so at rest it shows nothing.
    add(0, "bounce.frm", kitImage(16, 12));
    add(1, "hextext.frm", kitImage(80, 20));  // a drawing surface, cleared before use
    art[2] = { "egg.frm", eggFrame() };
    add(6, "smbtnup.frm", kitButton(22, 21, KIT_BUTTON_UP, "", KIT_RED, true));
    add(7, "smbtndn.frm", kitButton(22, 21, KIT_BUTTON_DOWN, "", KIT_RED, true));
    add(8, "redbutup.frm", kitButton(15, 16, KIT_BUTTON_UP, "", KIT_RED, true));
    add(9, "redbutdn.frm", kitButton(15, 16, KIT_BUTTON_DOWN, "", KIT_RED, true));
    add(10, "mapdn.frm", kitButton(41, 19, KIT_BUTTON_DOWN, "MAP"));
    add(13, "mapup.frm", kitButton(41, 19, KIT_BUTTON_UP, "MAP"));
    add(31, "slotdn.frm", itemSlot(KIT_BUTTON_DOWN, false));
    add(32, "slotup.frm", itemSlot(KIT_BUTTON_UP, false));
    add(73, "slotoff.frm", itemSlot(KIT_BUTTON_UP, true));
    add(48, "invbox.frm", window(499, 377, "INVENTORY", KIT_WOOD));
    add(56, "chadn.frm", kitButton(41, 19, KIT_BUTTON_DOWN, "CHA"));
    add(57, "chaup.frm", kitButton(41, 19, KIT_BUTTON_UP, "CHA"));
    add(58, "tbxdn.frm", kitButton(41, 19, KIT_BUTTON_DOWN, "TBX"));
    add(59, "tbxup.frm", kitButton(41, 19, KIT_BUTTON_UP, "TBX"));
    add(103, "alltlk.frm", conversationBackground());
    add(111, "barter.frm", window(640, 191, "BARTER", KIT_WOOD));
    add(113, "useon.frm", window(292, 376, "USE ON", KIT_WOOD));
    add(114, "loot.frm", window(537, 376, "", KIT_WOOD));
    add(122, "prevup.frm", kitButton(20, 18, KIT_BUTTON_UP, "<"));
    add(123, "prevdn.frm", kitButton(20, 18, KIT_BUTTON_DOWN, "<"));
    add(124, "nextup.frm", kitButton(20, 18, KIT_BUTTON_UP, ">"));
    add(125, "nextdn.frm", kitButton(20, 18, KIT_BUTTON_DOWN, ">"));
    add(140, "mainmenu.frm", mainMenuBackground());
    add(170, "bignum.frm", digits(336, 24, 14, true));
    add(119, "skldn.frm", skillPickerButton(true));
    add(120, "sklup.frm", skillPickerButton(false));
    add(121, "skilldex.frm", skillPickerPanel());
    add(201, "combat.frm", face(0));
    add(202, "stealth.frm", face(1));
    add(203, "diplomat.frm", face(2));
    add(209, "dbbutton.frm", buttonFrame());
    add(217, "lgdbox.frm", boxBackground(345, 150));
    add(218, "dbox.frm", boxBackground(280, 120));
    add(240, "prefscrn.frm", preferencesBackground());
    add(241, "prfsldof.frm", kitButton(21, 12, KIT_BUTTON_UP, "", KIT_METAL));
    add(242, "prfbknbs.frm", preferencesDial());
    add(243, "prflknbs.frm", preferencesToggle());
    add(244, "prfxin.frm", preferencesCheckBox(true));
    add(245, "prfxout.frm", preferencesCheckBox(false));
    add(247, "prfsldon.frm", kitButton(21, 12, KIT_BUTTON_HOVER, "", KIT_GOLD));
    add(141, "elvbtdn.frm", kitButton(26, 26, KIT_BUTTON_DOWN, "", KIT_RED, true));
    add(142, "elvbtup.frm", kitButton(26, 26, KIT_BUTTON_UP, "", KIT_RED, true));
    add(149, "elvind.frm", elevatorIndicator());
    add(143, "elvmetal.frm", elevatorBackground(KIT_METAL, "ELEVATOR"));
    add(144, "elvstone.frm", elevatorBackground(KIT_STONE, "ELEVATOR"));
    add(146, "elvwood.frm", elevatorBackground(KIT_WOOD, "LIFT"));
    add(148, "elvearth.frm", elevatorBackground(KIT_EARTH, "LIFT"));
    add(388, "elvcloth.frm", elevatorBackground(KIT_CLOTH, "ELEVATOR"));
    add(145, "elvpstn.frm", elevatorPanel(134, KIT_STONE));
    add(147, "elvpwood.frm", elevatorPanel(134, KIT_WOOD));
    add(150, "elvpmetl.frm", elevatorPanel(134, KIT_METAL));
    add(151, "elvpwd3.frm", elevatorPanel(74, KIT_WOOD));
    // The cursors and the hex cursor's art, as the mouse tests see them too.
    mouseArtAddCursors(art);
    // Action-menu items in the menu's order: each picture's highlighted one is the number
    // before it.
    const int actions[] = { 253, 255, 257, 259, 261, 263, 265, 302, 304, 435 };
    for (int item = 0; item < (int)(sizeof(actions) / sizeof(*actions)); item++) {
        add(actions[item], format("act%03d.frm", actions[item]), icon((ActionIcon)item, false));
        add(actions[item] - 1, format("acth%03d.frm", actions[item]), icon((ActionIcon)item, true));
    }
    // Drawing surfaces: the command arrow (16) beside one picture (40), or beside a menu of at
    // most nine.
    add(282, "pick.frm", kitImage(120, 40));
    add(283, "actmenu.frm", kitImage(56, 400));
    add(284, "hit.frm", kitImage(120, 20));
    add(299, "menuup.frm", kitButton(26, 26, KIT_BUTTON_UP, "", KIT_RED, true));
    add(300, "menudown.frm", kitButton(26, 26, KIT_BUTTON_DOWN, "", KIT_RED, true));
    add(305, "counter.frm", window(259, 162, "", KIT_WOOD));
    add(309, "death.frm", deathPicture());
    add(118, "called.frm", calledShotBackground());
    add(297, "help.frm", helpScreen());
    add(CONTENT_ART_TOWN_MAP, "townhvn.frm", townMap());
    // The world map's window; its world tiles are the world map's own (content_worldmap.cc).
    for (const auto &[index, piece] : worldmapInterfaceArt(false)) {
        art[index] = { piece.name, piece.bytes };
    }

    KitImage placeholder = kitButton(16, 16, KIT_BUTTON_UP, "", KIT_STONE);
    art[-1] = { "blank.frm", frame(placeholder) };
    return art;
}

// ---- Texts ----

std::string messages(const std::map<int, std::string> &entries)
{
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : entries) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

void addTexts(ContentSet &content)
{
    const std::string game = "text/english/game/";
    put(content, game + "DBOX.MSG",
        messages({ { 100, "DONE" }, { 101, "YES" }, { 102, "NO" }, { 103, "CANCEL" } }));
    put(content, game + "mervane.msg",
        messages({ { 100, "SKILLS" }, { 101, "CANCEL" }, { 102, "SNEAK" }, { 103, "LOCKPICK" },
            { 104, "STEAL" }, { 105, "TRAPS" }, { 106, "FIRST AID" }, { 107, "DOCTOR" },
            { 108, "SCIENCE" }, { 109, "REPAIR" } }));
    put(content, game + "options.msg",
        messages({ { 0, "SAVE GAME" }, { 1, "LOAD GAME" }, { 2, "PREFERENCES" }, { 3, "EXIT" },
            { 4, "DONE" }, { 300, "DONE" }, { 301, "PAUSED" }, { 100, "PREFERENCES" },
            { 101, "GAME DIFFICULTY" }, { 102, "COMBAT DIFFICULTY" }, { 103, "VIOLENCE LEVEL" },
            { 104, "TARGET HIGHLIGHT" }, { 105, "COMBAT LOOKS" }, { 106, "COMBAT MESSAGES" },
            { 107, "COMBAT TAUNTS" }, { 108, "LANGUAGE FILTER" }, { 109, "RUNNING" },
            { 110, "SUBTITLES" }, { 111, "ITEM HIGHLIGHT" }, { 112, "COMBAT SPEED" },
            { 113, "TEXT DELAY" }, { 114, "MASTER VOLUME" }, { 115, "MUSIC VOLUME" },
            { 116, "EFFECTS VOLUME" }, { 117, "SPEECH VOLUME" }, { 118, "BRIGHTNESS" },
            { 119, "MOUSE SPEED" }, { 120, "DEFAULT" }, { 121, "CANCEL" },
            { 122, "Player speed-up" }, { 201, "On" }, { 202, "Off" }, { 203, "Easy" },
            { 204, "Normal" }, { 205, "Hard" }, { 206, "Gentle" }, { 207, "Normal" },
            { 208, "Rough" }, { 209, "Normal" }, { 210, "Fastest" }, { 211, "Verbose" },
            { 212, "Brief" }, { 213, "Targets" }, { 214, "None" }, { 215, "Minimal" },
            { 216, "Maximum Gore" }, { 217, "Slow" }, { 218, "Fast" }, { 219, "Always" },
            { 221, "Quiet" }, { 222, "Loud" }, { 223, "Bright" } }));
}

// ---- Tables ----

std::string globalVars()
{
    std::string text = "// The game's global variables, one a line, numbered from 0.\n"
                       "GAME_GLOBAL_VARS:\n"
                       "GVAR_KARMA := 0;\nGVAR_VISITS := 0;\nGVAR_DOOR_USED := 0;\n";
    for (int index = 3; index < CONTENT_GLOBAL_VAR_COUNT; index++) {
        text += format("GVAR_%03d := 0;\n", index);
    }
    return text;
}

std::string mapsTable()
{
    // Maps 000 to 002 stand for the unused first slots of the map table, which keep no automap;
    // their files do not exist.
    std::string text;
    for (int map = 0; map < CONTENT_MAP_HAVEN; map++) {
        const std::string suffix = map == 0 ? "" : std::to_string(map);
        text += format("[Map %03d]\n", map) + "lookup_name=Nowhere" + suffix + "\nmap_name=nowhere"
            + suffix + "\nsaved=no\n\n";
    }
    return text + format("[Map %03d]\n", CONTENT_MAP_HAVEN)
        + "lookup_name=Haven\nmap_name=haven\nmusic=07desert\n"
          "ambient_sfx=wind1:20, wind2:10\nsaved=yes\ndead_bodies_age=yes\n"
          "can_rest_here=yes,yes,yes\ntabrix_active=yes\nautomap=yes\n"
          "random_start_point_0=elev:0, tile_num:20100\n\n"
        + format("[Map %03d]\n", CONTENT_MAP_CELLAR)
        + "lookup_name=Cellar\nmap_name=cellar\nmusic=07desert\nsaved=yes\n"
          "can_rest_here=no,no,no\nautomap=yes\n\n"
        + format("[Map %03d]\n", CONTENT_MAP_GREYWELL)
        + "lookup_name=Greywell\nmap_name=greywell\nmusic=07desert\nsaved=yes\n"
          "can_rest_here=yes,yes,yes\nautomap=yes\n\n"
        + format("[Map %03d]\n", CONTENT_MAP_ROAD)
        + "lookup_name=Road\nmap_name=road\nmusic=07desert\nsaved=no\n"
          "can_rest_here=no,no,no\n"
          "random_start_point_0=elev:0, tile_num:20100\n";
}

std::string deathEndings()
{
    std::string text = "# variable, value, discovered area, undiscovered area, level, weight, "
                       "narration\n";
    for (int record = 0; record < CONTENT_DEATH_ENDINGS; record++) {
        text += format("-1, 0, -1, -1, %d, ", record % 3);
        text += format("%d, ", 10 + record);
        text += format("nar_%d\n", record);
    }
    return text;
}

// The narrations' subtitles, by death ending: records 0, 3, 6 and 9 can come at any level, the
// others only after a level or two was gained; the thirteenth is the forced one.
std::string deathNarrationText(int record)
{
    static const char *const kTexts[CONTENT_DEATH_ENDINGS] = {
        "The wastes took you before Haven ever learned your name. The gate stays shut, and "
        "the rats keep the cellar.",
        "You had begun to matter to Haven. Now the guard tells travellers of the one who "
        "went out and never came back.",
        "You had made a name in Haven, and Haven buries it with you. The raiders will come "
        "again, and no one will stand in the doorway.",
        "Your bones bleach in the sun by the road. Haven waits in vain for the one who went "
        "out to save it.",
        "The doctor kept a bed for you for a week. Then someone else needed it.",
        "They found your pack on the east road, empty. Haven's traders still argue over "
        "who took it.",
        "Dust settles over your tracks. The wasteland keeps no graves and no names.",
        "Haven lit a lamp at the gate for three nights. On the fourth the wind put it out.",
        "The trader sold your boots in Haven's market. He swore they had walked farther than any "
        "boots he ever owned.",
        "The rats of the cellar grew bolder after you fell. Haven never knew why.",
        "Your story ends here, in the dust between Haven and Greywell. No one tells it twice.",
        "The raiders took your gun and left the rest to the sun. Haven remembers you a while, "
        "then forgets.",
        "You knew the risk and went anyway. Haven will remember the one who did not turn back.",
    };
    return record >= 0 && record < CONTENT_DEATH_ENDINGS ? kTexts[record] : "";
}

struct Premade {
    const char *file;
    const char *name;
    int stats[7];
    int tags[3];
    const char *bio;
    int age;
};

void addPremades(ContentSet &content)
{
    static const Premade kPremades[3] = {
        { "combat", CONTENT_VETERAN_NAME, { 8, 6, 7, 3, 5, 6, 5 }, { 0, 3, 4 },
            "Brakk grew up on the walls of\nHaven and never lost a fight he\nstarted. He trusts "
            "his fists,\nhis old pistol and little else.\n\nHe left the guard after the\nraiders "
            "burned the east gate,\nand he means to find them.\n",
            32 },
        { "stealth", "Sela", { 5, 7, 5, 5, 6, 9, 3 }, { 8, 9, 10 },
            "Sela knows every roof and\ncellar of the old town. Locks\nopen for her, guards look "
            "the\nother way, and purses grow\nlighter when she walks by.\n\nShe works alone, and "
            "she\nalways has a way out.\n",
            23 },
        { "diplomat", "Oren", { 4, 6, 5, 9, 8, 5, 3 }, { 14, 15, 12 },
            "Oren talks his way into places\nothers fight their way out of.\nA trader's son, he "
            "reads\npeople the way scholars read\nbooks.\n\nHe carries no weapon he cannot\nhide, "
            "and he is rarely caught.\n",
            29 },
    };
    for (const Premade &premade : kPremades) {
        GcdFixture player;
        player.name = premade.name;
        for (int stat = 0; stat < 7; stat++) {
            player.critterWords[GcdFixture::baseStatWord(stat)] = premade.stats[stat];
        }
        player.critterWords[GcdFixture::baseStatWord(7)] = 30;  // maximum hit points
        player.critterWords[GcdFixture::baseStatWord(8)] = 8;   // action points
        player.critterWords[GcdFixture::baseStatWord(33)] = premade.age;
        for (int tag = 0; tag < 3; tag++) {
            player.taggedSkills[tag] = premade.tags[tag];
        }
        std::string path = std::string("premade/") + premade.file;
        content.files[path + ".gcd"] = gcdFixtureBytes(player);
        put(content, path + ".bio", premade.bio);
    }
}

}  // namespace

// Each key as typed, without Shift: the engine answers "/" and "?" alike, but the key's own
// face shows "/".
const std::vector<std::pair<std::string, std::string>> &contentHelpKeys()
{
    static const std::vector<std::pair<std::string, std::string>> kKeys = { { "I", "Inventory" },
        { "C", "Character" }, { "P", "Wrist computer" }, { "Z", "Rest" }, { "S", "Skills" },
        { "TAB", "Automap" }, { "B", "Change hands" }, { "N", "Change the hand's action" },
        { "M", "Pointer mode" }, { "A", "Start combat" }, { "SPACE", "End the turn" },
        { "ENTER", "End the combat" }, { "1 - 8", "Use a skill" }, { ", .", "Turn left, right" },
        { "HOME", "View on you" }, { "ARROWS", "Scroll the view" }, { "/", "Date and time" },
        { "O, ESC", "Options" }, { "F1", "Help" }, { "F4, F5", "Save, load" },
        { "CTRL-S, CTRL-L", "Save, load" }, { "F6, F7", "Quick save, load" },
        { "F2, F3", "Volume down, up" }, { "+ -", "Brightness" }, { "CTRL-P", "Pause" },
        { "CTRL-V", "Version" }, { "F12", "Screenshot" }, { "F10, CTRL-Q, CTRL-X", "Quit" } };
    return kKeys;
}

const std::vector<std::string> &contentConfigFiles()
{
    static const std::vector<std::string> names = { "ashvale2.cfg", "ddraw.ini", "xr_res.ini" };
    return names;
}

std::string contentMainConfig(const std::string &masterDat)
{
    return "[system]\nexecutable=game\nmaster_dat=" + masterDat
        + "\nmaster_patches=data\ncritter_dat=\ncritter_patches=data\nlanguage=english\n"
          "splash=0\n\n[preferences]\ncombat_speed=0\n\n"
          "[sound]\nmusic_path1=data\\sound\\music\\\nmusic_path2=data\\sound\\music\\\n";
}

std::vector<std::string> contentAddShell(ContentSet &content)
{
    put(content, "ashvale2.cfg", contentMainConfig(""));
    put(content, "ddraw.ini",
        std::string("[Misc]\nSkipOpeningMovies=2\nStartingMap=") + CONTENT_HAVEN_FILE
            + "\n\n[Scripts]\nIniConfigFolder=\n");
    put(content, "xr_res.ini",
        "[MAIN]\nSCR_WIDTH=640\nSCR_HEIGHT=480\nWINDOWED=1\nSCALE_2X=0\n\n"
        "[IFACE]\nIFACE_BAR_MODE=0\nIFACE_BAR_WIDTH=640\nIFACE_BAR_SIDE_ART=0\n\n"
        "[STATIC_SCREENS]\nSPLASH_SCRN_SIZE=0\n");

    // Text fonts 0 to 4 and interface fonts 100 to 104; 104 is the big one of the menu.
    Bytes fon = fonFileBytes(kitFonFont());
    for (int font = 0; font < 5; font++) {
        content.files[format("font%d.fon", font)] = fon;
        content.files[format("font%d.aaf", font)] = aafFileBytes(kitAafFont(font == 4 ? 2 : 1));
    }

    ContentInterfaceArtMap art = interfaceArt();
    // Each screen's own art and texts, from its tools/content_<screen>.cc.
    contentAddInventory(content, art);
    contentAddBarter(content, art);
    contentAddTabrix(content, art);
    contentAddInterface(content, art);
    contentAddLoadSave(content, art);
    contentAddDialog(content, art);
    contentAddEditor(content, art);
    contentAddNames(content, art);
    contentAddEditorFolders(content, art);
    contentAddPickers(content, art);
    contentAddCredits(content);
    contentAddWorldmap(content, art);
    contentAddSelector(content, art);
    contentAddStory(content, art);
    std::vector<std::string> list(CONTENT_INTERFACE_LIST_LENGTH, art[-1].name);
    for (const auto &[index, piece] : art) {
        content.files["art/intrface/" + piece.name] = piece.bytes;
        if (index >= 0) {
            list[index] = piece.name;
        }
    }

    KitImage image = splash();
    content.files["art/splash/splash0.rix"] =
        rixFileBytes(image.width, image.height, image.pixels, kitPalette());

    addTexts(content);
    put(content, "data/obrin13.gam", globalVars());
    put(content, "data/maps.txt", mapsTable());
    put(content, "data/enddeath.txt", deathEndings());
    // The death screen shows each narration's text with subtitles on.
    for (int record = 0; record < CONTENT_DEATH_ENDINGS; record++) {
        put(content, format("text/english/cuts/nar_%d.TXT", record), deathNarrationText(record));
    }
    addPremades(content);
    return list;
}
