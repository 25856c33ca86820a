#pragma once
// A small drawing kit for the generated content's art: named colour ramps over the set's
// palette, bevelled panels and buttons, labels in the generated fonts, outlined figures and
// items. Everything is drawn into 8-bit images of palette indexes, 0 being transparent, and
// the same calls give the same pixels on every run.
#include <string>
#include <vector>

#include "font_writer.h"
#include "frm_writer.h"

// The slots the engine animates (colour cycling) are never handed out by the kit, nor 0.
static constexpr int KIT_FIRST_ANIMATED_SLOT = 229;

enum KitRamp {
    KIT_GRASS,
    KIT_EARTH,
    KIT_STONE,
    KIT_WOOD,
    KIT_SKIN,
    KIT_CLOTH,
    KIT_METAL,
    KIT_RED,
    KIT_WATER,         // the world map's sea and rivers
    KIT_SAND,          // the world map's desert
    KIT_SCREEN_GREEN,  // text of the monitors and counters
    KIT_GOLD,
    KIT_RAMP_COUNT,
};

static constexpr int KIT_SHADES = 6;  // 0 darkest .. 5 lightest

// The palette the set ships ("color.pal"): the colour table the world's art and its goldens
// were drawn with, which the kit's ramps pick from.
const std::vector<unsigned char> &kitPalette();
int kitColor(KitRamp ramp, int shade);         // a palette index, never 0 or animated
int kitNearest(int red, int green, int blue);  // components 0..63; same rule
int kitBlack();

struct KitImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    unsigned char &at(int x, int y)
    {
        return pixels[(size_t)y * width + x];
    }
};

KitImage kitImage(int width, int height, int fill = 0);
void kitPut(KitImage &image, int x, int y, int color);  // clipped
void kitFill(KitImage &image, int x, int y, int width, int height, int color);
// Every pixel whose centre lies within radius of (centreX, centreY); clipped.
void kitDisc(KitImage &image, double centreX, double centreY, double radius, int color);
// A shaded fill: light from the top left, a little grain so that large areas do not look flat.
void kitTexture(KitImage &image, int x, int y, int width, int height, KitRamp ramp, int seed);
// From one ramp at the top to another at the bottom, dithered.
void kitGradient(KitImage &image, int x, int y, int width, int height, KitRamp top, KitRamp bottom);
void kitCopy(KitImage &to, const KitImage &from, int x, int y);  // 0 stays transparent

// A raised (or, sunk, pressed in) panel with a bevel of the given depth.
void kitPanel(
    KitImage &image, int x, int y, int width, int height, KitRamp ramp, bool sunk, int bevel = 2);

enum KitButtonState {
    KIT_BUTTON_UP,
    KIT_BUTTON_DOWN,
    KIT_BUTTON_HOVER,
};

// A bevelled button with an optional centred label; round draws the game's round push button.
KitImage kitButton(int width, int height, KitButtonState state, const std::string &label = "",
    KitRamp ramp = KIT_METAL, bool round = false);

// Labels in the set's fonts: the 5 x 7 glyphs, scale 1 (small) or 2 (big).
int kitTextWidth(const std::string &text, int scale = 1);
int kitTextHeight(int scale = 1);
void kitText(KitImage &image, int x, int y, const std::string &text, int color, int scale = 1,
    bool shadow = false);
void kitTextCentred(KitImage &image, int centreX, int y, const std::string &text, int color,
    int scale = 1, bool shadow = false);

// A standing figure with a black outline, facing the viewer: skin, clothing and hair ramps.
void kitFigure(KitImage &image, int x, int y, int height, KitRamp clothing, KitRamp hair);
// A face for portraits and premade characters.
void kitFace(KitImage &image, int x, int y, int size, KitRamp hair, int variant);

enum KitItem {
    KIT_ITEM_PISTOL,
    KIT_ITEM_KNIFE,
    KIT_ITEM_BOX,
    KIT_ITEM_FLASK,
    KIT_ITEM_COINS,
};

void kitItem(KitImage &image, int x, int y, int size, KitItem item);
// Draws a black outline round every coloured pixel, on transparent neighbours.
void kitOutline(KitImage &image);

FrmFrame kitFrame(const KitImage &image);
// The bytes of an art file of that one picture.
std::vector<unsigned char> kitFrmBytes(const KitImage &image);

// A green terminal screen sunk into metal around the area (x, y, width, height) the engine
// writes on, and a dark plate that olive labels read on.
void kitSunkScreen(KitImage &image, int x, int y, int width, int height);
void kitPlate(KitImage &image, int x, int y, int width, int height);

// The generated fonts: the bitmap font and the interface font (scale 1 or 2) of the same
// glyphs, so a label drawn by the kit reads as text drawn by the engine.
FonFont kitFonFont();
AafFont kitAafFont(int scale);
