/*
 * Draws the world map's art in code and packs it as FRM bytes, so no picture files are read. Each
 * helper paints back to front into a KitImage, and later strokes cover earlier ones, so the order
 * of calls within a helper is part of the picture. The images then go through piece(), which pairs
 * the FRM bytes with a file name. Positions come from fixed numbers or from the seed passed in,
 * and no state is kept here between calls.
 */
#include "worldmap_art.h"

#include <cmath>

#include "draw_kit.h"
#include "frm_writer.h"

namespace {

// The images become the frames of a one-direction FRM in list order, so a still picture needs a
// list of one.
WorldmapArtPiece piece(const std::string &name, const std::vector<KitImage> &frames)
{
    std::vector<FrmFrame> list;
    for (const KitImage &image : frames) {
        list.push_back(kitFrame(image));
    }
    return { name, frmBuild(frmSingleDirection(list)).bytes };
}

// Tests the bounding square against the squared radius, so no root is needed. The centre pixel
// counts, making the disc 2 * radius + 1 wide: radius 3 covers 7 pixels.
void disc(KitImage &image, int cx, int cy, int radius, int color)
{
    for (int y = -radius; y <= radius; y++) {
        for (int x = -radius; x <= radius; x++) {
            if (x * x + y * y <= radius * radius) {
                kitPut(image, cx + x, cy + y, color);
            }
        }
    }
}

// Like disc(), but drops the pixels within radius - width of the centre. Radius 11 with width 2
// keeps squared distances 82 to 121. Width must not exceed radius, as squaring a negative inner
// radius would cut a hole again.
void ring(KitImage &image, int cx, int cy, int radius, int width, int color)
{
    for (int y = -radius; y <= radius; y++) {
        for (int x = -radius; x <= radius; x++) {
            int d = x * x + y * y;
            if (d <= radius * radius && d > (radius - width) * (radius - width)) {
                kitPut(image, cx + x, cy + y, color);
            }
        }
    }
}

// The window: a riveted metal frame round the map's hole, the side panel with its plates.
KitImage windowFrame()
{
    KitImage image = kitImage(640, 480);
    kitPanel(image, 0, 0, 640, 480, KIT_METAL, false, 3);
    kitTexture(image, 3, 3, 634, 474, KIT_METAL, 41);
    // The view: sunk, with the hole left transparent for the world.
    kitPanel(image, 18, 17, 458, 451, KIT_STONE, true, 3);
    // Must follow the metal and stone, which would otherwise cover the hole. Its 450 x 443 pixels
    // are the size of the town map picture.
    kitFill(image, 22, 21, 450, 443, 0);
    // The date plate, the dial's bay, the tab bay, the car bay.
    kitPanel(image, 482, 8, 152, 24, KIT_STONE, true, 2);
    kitFill(image, 485, 11, 146, 18, kitBlack());
    kitPanel(image, 486, 38, 144, 84, KIT_STONE, true, 2);
    kitText(image, 494, 44, "DAY", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 494, 108, "NIGHT", kitColor(KIT_GOLD, 4), 1, true);
    kitPanel(image, 477, 130, 157, 188, KIT_STONE, true, 2);
    kitPanel(image, 486, 324, 148, 104, KIT_STONE, true, 2);
    kitText(image, 540, 443, "TOWN MAP", kitColor(KIT_GOLD, 5), 1, true);
    // Rivets 0 to 3 land at (8, 8), (630, 8), (8, 470) and (630, 470). They come last because the
    // second overlaps a corner of the date plate.
    for (int rivet = 0; rivet < 4; rivet++) {
        int x = rivet % 2 == 0 ? 8 : 630;
        int y = rivet < 2 ? 8 : 470;
        disc(image, x, y, 3, kitColor(KIT_METAL, 5));
    }
    return image;
}

KitImage circle(int size)
{
    KitImage image = kitImage(size, size);
    // One less than half keeps the far edge inside: size 24 has its centre at 12 and radius 11, so
    // the disc spans columns 1 to 23.
    int radius = size / 2 - 1;
    disc(image, size / 2, size / 2, radius, kitColor(KIT_GRASS, 3));
    ring(image, size / 2, size / 2, radius, 2, kitColor(KIT_METAL, 5));
    return image;
}

KitImage marker(KitRamp ramp, int shade, bool pressed)
{
    KitImage image = kitImage(13, 13);
    // Pressing takes two off the shade, 4 to 2 for the callers here, so shade must be at least 2.
    // The disc covers pixels 1 to 11 of 13, which leaves a free pixel on every side for the
    // outline.
    disc(image, 6, 6, 5, kitColor(ramp, pressed ? shade - 2 : shade));
    disc(image, 5, 5, 2, kitColor(ramp, pressed ? shade - 1 : 5));
    kitOutline(image);
    return image;
}

KitImage destination()
{
    KitImage image = kitImage(13, 13);
    // Row 1 puts shade 5 at columns 1 and 11 and shade 3 beside them at 2 and 10. By row 11 the
    // shade 3 pixels have reached columns 12 and 0, the image's edges, so the loop stops there.
    for (int i = 1; i < 12; i++) {
        kitPut(image, i, i, kitColor(KIT_RED, 5));
        kitPut(image, 12 - i, i, kitColor(KIT_RED, 5));
        kitPut(image, i + 1, i, kitColor(KIT_RED, 3));
        kitPut(image, 11 - i, i, kitColor(KIT_RED, 3));
    }
    return image;
}

// The encounter marker flashes through four pictures.
KitImage encounter(int step)
{
    KitImage image = kitImage(17, 17);
    // For steps 0 to 3 the ring shrinks from radius 8 to 5 and its shade falls from 5 to 2. The
    // gold exclamation mark stays the same and is drawn afterwards, so no ring cuts through it.
    ring(image, 8, 8, 8 - step, 2, kitColor(KIT_RED, 5 - step));
    kitFill(image, 7, 3, 3, 7, kitColor(KIT_GOLD, 5));
    kitFill(image, 7, 12, 3, 2, kitColor(KIT_GOLD, 5));
    return image;
}

// Empty tab slots a little over the seven the window shows, for the list to scroll over.
KitImage tabStrip()
{
    int height = 230 + 27 * 4;
    KitImage image = kitImage(128, height);
    kitTexture(image, 0, 0, 128, height, KIT_WOOD, 43);
    for (int y = 0; y < height; y += 27) {
        kitPanel(image, 9 + 5, y + 2, 112, 24, KIT_WOOD, true, 1);
    }
    return image;
}

KitImage tabFrame()
{
    KitImage image = kitImage(119, 178);
    kitPanel(image, 0, 0, 119, 178, KIT_METAL, false, 2);
    kitFill(image, 3, 2, 113, 174, 0);
    return image;
}

// The dial: the sky at each hour, a sun or moon riding round.
std::vector<KitImage> dial()
{
    std::vector<KitImage> frames;
    for (int frame = 0; frame < 24; frame++) {
        int hour = (frame + 12) % 24;  // the window shows frame hour + 12
        KitImage image = kitImage(70, 54);
        bool day = hour >= 6 && hour < 19;
        kitPanel(image, 0, 0, 70, 54, KIT_STONE, true, 2);
        kitGradient(image, 2, 2, 66, 50, day ? KIT_WATER : KIT_STONE, day ? KIT_SAND : KIT_STONE);
        kitFill(image, 2, 40, 66, 12, kitColor(KIT_EARTH, 1));
        // Puts 6 o'clock at angle 0, noon at a quarter turn and 18 at half a turn. The sun rises
        // at (9, 40) on the ground line, stands at (35, 10) at noon and sets at (61, 40). Dividing
        // by 24.0 matters, as integer division would give 0 for every hour.
        double angle = (hour - 6) / 24.0 * 2 * M_PI;
        int x = 35 - (int)(26 * std::cos(angle));
        int y = 40 - (int)(30 * std::sin(angle));
        if (day) {
            disc(image, x, y, 5, kitColor(KIT_GOLD, 5));
        } else {
            // At night the computed y lies below the ground line, so the moon has a fixed height
            // of 24. Adding the cosine, where the sun subtracts it, still moves it left to right:
            // x is 16 at hour 19, 35 at midnight and 54 at hour 5.
            disc(image, 35 + (int)(20 * std::cos(angle)), 24, 4, kitColor(KIT_METAL, 5));
        }
        frames.push_back(image);
    }
    return frames;
}

KitImage carPanel()
{
    KitImage image = kitImage(131, 90);
    kitPanel(image, 0, 0, 131, 90, KIT_METAL, false, 2);
    kitFill(image, 13, 4, 94, 56, 0);         // the car shows through
    kitFill(image, 0, 8, 3, 72, kitBlack());  // the fuel gauge's groove
    kitText(image, 6, 70, "FUEL", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 56, 70, "CAR", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

KitImage noCarPanel()
{
    KitImage image = kitImage(135, 90);
    kitPanel(image, 0, 0, 135, 90, KIT_METAL, false, 2);
    kitTexture(image, 4, 4, 127, 60, KIT_STONE, 47);
    kitTextCentred(image, 67, 28, "ON FOOT", kitColor(KIT_GOLD, 5), 1, true);
    return image;
}

// The car, wheels turning over four frames.
std::vector<KitImage> car()
{
    std::vector<KitImage> frames;
    for (int step = 0; step < 4; step++) {
        KitImage image = kitImage(94, 56, kitColor(KIT_SAND, 2));
        kitFill(image, 0, 44, 94, 12, kitColor(KIT_EARTH, 2));
        kitFill(image, 10, 24, 74, 14, kitColor(KIT_RED, 3));
        kitFill(image, 26, 12, 38, 13, kitColor(KIT_RED, 2));
        kitFill(image, 30, 14, 14, 9, kitColor(KIT_WATER, 4));
        kitFill(image, 47, 14, 14, 9, kitColor(KIT_WATER, 4));
        for (int wheel : { 24, 70 }) {
            disc(image, wheel, 40, 8, kitColor(KIT_STONE, 0));
            disc(image, wheel, 40, 3, kitColor(KIT_METAL, 4));
            // The frames show 0, 45, 90 and 135 degrees. The spoke runs from r = 3, the edge of
            // the hub, to 7, just inside the tyre's radius of 8, and is drawn over both.
            double angle = step * M_PI / 4;
            for (int r = 3; r < 8; r++) {
                kitPut(image, wheel + (int)(r * std::cos(angle)), 40 + (int)(r * std::sin(angle)),
                    kitColor(KIT_METAL, 3));
            }
        }
        frames.push_back(image);
    }
    return frames;
}

KitImage arrowButton(bool up, bool pressed)
{
    KitImage image = kitButton(15, 14, pressed ? KIT_BUTTON_DOWN : KIT_BUTTON_UP, "", KIT_METAL);
    int color = kitColor(KIT_GOLD, pressed ? 3 : 5);
    // Rows are 1, 3, 5 and 7 pixels wide around column 7. The up arrow widens downwards from y = 5
    // and the down arrow upwards from y = 8, so both fill rows 5 to 8.
    for (int row = 0; row < 4; row++) {
        int y = up ? 5 + row : 8 - row;
        kitFill(image, 7 - row, y, 2 * row + 1, 1, color);
    }
    return image;
}

KitImage months()
{
    static const char *const kNames[12] = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG",
        "SEP", "OCT", "NOV", "DEC" };
    // One tall frame with a 15-pixel cell per month, January first, so a month's cell starts at 15
    // * month.
    KitImage image = kitImage(29, 15 * 12, kitBlack());
    for (int month = 0; month < 12; month++) {
        kitTextCentred(image, 14, 15 * month + 4, kNames[month], kitColor(KIT_SCREEN_GREEN, 5));
    }
    return image;
}

KitImage digits()
{
    KitImage image = kitImage(90, 17, kitBlack());
    for (int digit = 0; digit < 10; digit++) {
        kitTextCentred(image, 9 * digit + 4, 5, std::string(1, (char)('0' + digit)),
            kitColor(KIT_SCREEN_GREEN, 5));
    }
    return image;
}

}  // namespace

std::map<int, WorldmapArtPiece> worldmapInterfaceArt(bool withShared)
{
    std::map<int, WorldmapArtPiece> art;
    art[136] = piece("wrldmap.frm", { windowFrame() });
    art[336] = piece("wrldcirs.frm", { circle(24) });
    art[337] = piece("wrldcirm.frm", { circle(40) });
    art[338] = piece("wrldcirl.frm", { circle(60) });
    art[168] = piece("wmaploc.frm", { marker(KIT_RED, 4, false) });
    art[223] = piece("wmaplocp.frm", { marker(KIT_RED, 4, true) });
    art[138] = piece("wmapwalk.frm", { marker(KIT_GOLD, 4, false) });
    art[139] = piece("wmapdest.frm", { destination() });
    art[154] = piece("wmaprnd0.frm", { encounter(0) });
    art[155] = piece("wmaprnd1.frm", { encounter(1) });
    art[438] = piece("wmaprnd2.frm", { encounter(2) });
    art[439] = piece("wmaprnd3.frm", { encounter(3) });
    art[364] = piece("wmtabs.frm", { tabStrip() });
    art[367] = piece("wmtbedge.frm", { tabFrame() });
    // dial() and car() already return frame lists, so they go in without the braces that wrap a
    // single image into a list of one.
    art[365] = piece("wmdial.frm", dial());
    art[363] = piece("wmscreen.frm", { carPanel() });
    art[366] = piece("wmnocar.frm", { noCarPanel() });
    art[433] = piece("wmcarmve.frm", car());
    art[199] = piece("wmtabup.frm", { arrowButton(true, false) });
    art[200] = piece("wmtabupd.frm", { arrowButton(true, true) });
    art[181] = piece("wmtabdn.frm", { arrowButton(false, false) });
    art[182] = piece("wmtabdnd.frm", { arrowButton(false, true) });
    art[129] = piece("months.frm", { months() });
    if (withShared) {
        art[8] = piece("redbutup.frm", { kitButton(15, 16, KIT_BUTTON_UP, "", KIT_RED, true) });
        art[9] = piece("redbutdn.frm", { kitButton(15, 16, KIT_BUTTON_DOWN, "", KIT_RED, true) });
        art[82] = piece("numbers.frm", { digits() });
    }
    return art;
}

WorldmapArtPiece worldmapTileArt(const std::string &name, int terrain, int seed)
{
    KitImage image = kitImage(350, 300);
    KitRamp ground = terrain == WORLDMAP_TERRAIN_GRASS ? KIT_GRASS
        : terrain == WORLDMAP_TERRAIN_MOUNTAINS        ? KIT_EARTH
                                                       : KIT_SAND;
    kitTexture(image, 0, 0, 350, 300, ground, seed);
    // A river across the tile, a dirt road the other way.
    for (int y = 0; y < 300; y++) {
        // The remainder is taken before the additions, so for seeds of 0 or more the base column
        // is 60 to 259; seed 6 gives 60 + 222 % 200 = 82. The sine swings it up to 16 pixels
        // either way, and the seed also shifts the wave.
        int river = 60 + seed * 37 % 200 + (int)(16 * std::sin((y + seed) / 21.0));
        kitFill(image, river, y, 10, 1, kitColor(KIT_WATER, 1));
        kitFill(image, river + 2, y, 6, 1, kitColor(KIT_WATER, 3));
    }
    for (int x = 0; x < 350; x++) {
        int road = 100 + seed * 53 % 120 + (int)(10 * std::sin((x + seed) / 33.0));
        kitFill(image, x, road, 1, 4, kitColor(KIT_EARTH, 3));
    }
    if (terrain == WORLDMAP_TERRAIN_MOUNTAINS) {
        for (int peak = 0; peak < 9; peak++) {
            // Multiplying by 113 and 71 scatters the peaks without a random generator, so a seed
            // gives the same mountains each time. With seed 2, peak 1 has its tip at (142, 123).
            int px = (peak * 113 + seed * 7) % 320 + 15;
            int py = (peak * 71 + seed * 11) % 250 + 30;
            for (int row = 0; row < 18; row++) {
                kitFill(image, px - row, py + row, 2 * row + 1, 1,
                    kitColor(KIT_STONE, row < 5 ? 5 : 2 + (row + peak) % 2));
            }
        }
    } else {
        for (int rock = 0; rock < 20; rock++) {
            // The offsets keep the rocks inside the tile for seeds of 0 or more: x goes from 10 to
            // 339, and the widest rock is 5 pixels.
            int x = (rock * 97 + seed * 13) % 330 + 10;
            int y = (rock * 61 + seed * 29) % 280 + 10;
            kitFill(image, x, y, 3 + rock % 3, 3,
                terrain == WORLDMAP_TERRAIN_GRASS ? kitColor(KIT_GRASS, 0)
                                                  : kitColor(KIT_STONE, 2 + rock % 3));
        }
    }
    return piece(name, { image });
}

WorldmapArtPiece worldmapLabelArt(const std::string &name, const std::string &text)
{
    KitImage image = kitImage(82, 22);
    kitPanel(image, 0, 0, 82, 22, KIT_GOLD, false, 1);
    kitTextCentred(image, 41, 8, text, kitColor(KIT_STONE, 0));
    return piece(name, { image });
}

WorldmapArtPiece worldmapTownMapArt(const std::string &name, const std::string &town, int seed)
{
    // Fields round a walled town: streets crossing at a square, roofs in the blocks between.
    KitImage image = kitImage(450, 443);
    kitTexture(image, 0, 0, 450, 443, KIT_GRASS, seed);
    kitTexture(image, 0, 330, 450, 113, KIT_SAND, seed + 1);
    kitPanel(image, 90, 70, 270, 240, KIT_STONE, false, 4);
    kitTexture(image, 96, 76, 258, 228, KIT_EARTH, seed + 2);
    kitFill(image, 96, 182, 258, 16, kitColor(KIT_SAND, 3));
    kitFill(image, 217, 76, 16, 228, kitColor(KIT_SAND, 3));
    kitFill(image, 200, 165, 50, 50, kitColor(KIT_STONE, 4));
    for (int block = 0; block < 4; block++) {
        // Blocks run left to right, then top to bottom. Houses are 26 wide and 32 apart, and the
        // middle one is wooden and sits 10 pixels lower.
        int left = block % 2 == 0 ? 110 : 245;
        int top = block / 2 == 0 ? 92 : 206;
        for (int house = 0; house < 3; house++) {
            kitPanel(image, left + 32 * house, top + 10 * (house % 2), 26, 22,
                house % 2 == 0 ? KIT_RED : KIT_WOOD, false, 1);
        }
    }
    // Runs from y = 300 inside the walls to 342, so it has to be painted after the wall it breaks
    // through. It ends on the sand, which begins at 330.
    kitFill(image, 217, 300, 16, 43, kitColor(KIT_SAND, 3));  // the road out of the gate
    kitTextCentred(image, 225, 30, town, kitColor(KIT_GOLD, 5), 2);
    return piece(name, { image });
}
