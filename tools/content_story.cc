// The story's movies and ending, drawn with the drawing kit: the maker's logo, the intro and the
// title that the main menu plays, the council's send-off of a new game, the movie of the player
// reaching Haven's gate, which the town plays at the first arrival ("art/cuts/gate.mve"), and
// the two slides the ending slideshow shows when the rat quest is done and the player takes the
// road out of Haven, with the guard or without him ("data/endgame.txt").
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "mve_writer.h"

namespace {

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = std::vector<unsigned char>(text.begin(), text.end());
}

// Rolling hills against the sky: a ridge of a few summed waves, lit along its crest, and a
// fainter ridge behind it.
void hills(KitImage &image, int baseline, int height, KitRamp ramp, int shade, int seed)
{
    for (int ridge = 0; ridge < 2; ridge++) {
        int lift = ridge == 0 ? height / 2 : 0;
        int tone = ridge == 0 ? std::min(shade + 2, KIT_SHADES - 1) : shade;
        for (int x = 0; x < image.width; x++) {
            double wave = std::sin(x * 0.011 + seed + ridge * 2.1) * 0.45
                + std::sin(x * 0.027 + seed * 2.3 + ridge) * 0.3
                + std::sin(x * 0.061 + seed * 0.7) * 0.1;
            int top = baseline - lift - (int)(height * (0.5 + wave / 2));
            kitFill(image, x, top, 1, baseline - top, kitColor(ramp, tone));
            kitFill(image, x, top, 1, 2, kitColor(ramp, std::min(tone + 1, KIT_SHADES - 1)));
        }
    }
}

// A walled town far off: the wall with its battlements, two towers and red roofs behind.
void distantTown(KitImage &image, int x, int baseline, int width)
{
    int wall = width / 5;
    for (int roof = 0; roof < 3; roof++) {
        int left = x + width / 6 + roof * width / 4;
        for (int row = 0; row < wall / 2; row++) {
            kitFill(image, left + wall / 2 - row, baseline - wall - wall / 2 + row, 2 * row + 1, 1,
                kitColor(KIT_RED, 1 + row * 3 / wall));
        }
    }
    kitFill(image, x, baseline - wall, width, wall, kitColor(KIT_STONE, 2));
    kitFill(image, x, baseline - wall, width, 1, kitColor(KIT_STONE, 4));
    for (int merlon = x; merlon < x + width; merlon += 6) {
        kitFill(image, merlon, baseline - wall - 2, 3, 2, kitColor(KIT_STONE, 3));
    }
    kitFill(image, x - 3, baseline - wall - 6, 8, wall + 6, kitColor(KIT_STONE, 3));
    kitFill(image, x + width - 5, baseline - wall - 6, 8, wall + 6, kitColor(KIT_STONE, 3));
    kitFill(image, x + width / 2 - 3, baseline - wall / 2 - 1, 6, wall / 2 + 1, kitBlack());
}

// A caption box along the bottom: a title and two lines of text.
void caption(
    KitImage &image, const std::string &title, const std::string &first, const std::string &second)
{
    kitPanel(image, 40, 370, 560, 92, KIT_STONE, false, 3);
    kitFill(image, 46, 376, 548, 80, kitColor(KIT_STONE, 0));
    kitTextCentred(image, 320, 384, title, kitColor(KIT_GOLD, 5), 2, true);
    kitTextCentred(image, 320, 414, first, kitColor(KIT_GOLD, 3), 1, true);
    kitTextCentred(image, 320, 432, second, kitColor(KIT_GOLD, 3), 1, true);
}

// The gate's two doors, each this wide when shut.
constexpr int kGateDoor = 21;

// Haven in the morning: the walled town on its hill, the gate opened by open pixels on each side,
// smoke from a chimney, the guard at the gate when there is one and the road down the hill.
KitImage havenScene(int open, bool guard = true)
{
    KitImage image = kitImage(640, 480);
    kitGradient(image, 0, 0, 640, 260, KIT_WATER, KIT_GOLD);
    hills(image, 250, 80, KIT_GRASS, 1, 1);
    kitTexture(image, 0, 250, 640, 230, KIT_GRASS, 41);
    // The wall, its towers and the gate.
    kitPanel(image, 150, 160, 340, 90, KIT_STONE, false, 3);
    for (int x = 150; x < 490; x += 24) {
        kitFill(image, x, 150, 12, 12, kitColor(KIT_STONE, 3));
    }
    kitPanel(image, 130, 120, 40, 130, KIT_STONE, false, 2);
    kitPanel(image, 470, 120, 40, 130, KIT_STONE, false, 2);
    kitFill(image, 295, 195, 50, 55, kitBlack());
    kitTexture(image, 299, 199, kGateDoor - open, 51, KIT_WOOD, 42);
    kitTexture(image, 299 + kGateDoor + open, 199, kGateDoor - open, 51, KIT_WOOD, 44);
    // Roofs behind the wall, one chimney smoking.
    for (int roof = 0; roof < 4; roof++) {
        int x = 180 + roof * 75;
        for (int row = 0; row < 30; row++) {
            kitFill(
                image, x + 30 - row, 130 + row, 2 * row + 2, 1, kitColor(KIT_RED, 1 + row / 10));
        }
    }
    kitFill(image, 265, 110, 8, 22, kitColor(KIT_STONE, 1));
    for (int puff = 0; puff < 5; puff++) {
        kitFill(image, 262 + puff * 6, 100 - puff * 14, 12 + puff * 2, 8, kitColor(KIT_STONE, 4));
    }
    // The guard at the gate, the road down the hill.
    if (guard) {
        kitFigure(image, 360, 200, 50, KIT_METAL, KIT_STONE);
    }
    for (int row = 0; row < 120; row++) {
        kitFill(image, 300 - row / 3, 250 + row, 40 + row / 2, 1, kitColor(KIT_EARTH, 3));
    }
    return image;
}

KitImage havenSlide(bool guardAlive)
{
    KitImage image = havenScene(kGateDoor - 7, guardAlive);
    caption(image, "THE CELLAR IS CLEAR", "The rats are gone, and Haven sleeps a little easier.",
        guardAlive ? "The guard tells the story to everyone who passes the gate."
                   : "No guard stands at the gate now; the town keeps its own watch.");
    return image;
}

// A movie of 640 x 480 frames at 12 a second, in the kit's palette. Frames of 8 x 8 blocks: a
// block the same as in the frame before stays as it is, the others are painted in the smallest
// mode that holds them.
std::vector<unsigned char> movieBytes(int frames, const std::function<KitImage(int)> &frame)
{
    constexpr int kWidthBlocks = 80;
    constexpr int kHeightBlocks = 60;
    MveWriter writer;
    writer.createTimer(10417, 8);  // 12 frames a second
    writer.initVideo(0, kWidthBlocks, kHeightBlocks);
    const std::vector<unsigned char> &palette = kitPalette();
    writer.setPalette(0, MveBytes(palette.begin(), palette.end()));
    writer.endChunk(2);

    MveVideoEncoder encoder(kWidthBlocks, kHeightBlocks);
    for (int index = 0; index < frames; index++) {
        KitImage image = frame(index);
        writer.startAudio();  // 0x04: waits for the frame's time on the movie's clock
        encoder.beginFrame(false);
        for (int by = 0; by < kHeightBlocks; by++) {
            for (int bx = 0; bx < kWidthBlocks; bx++) {
                uint8_t block[64];
                bool same = index != 0;
                for (int y = 0; y < 8; y++) {
                    for (int x = 0; x < 8; x++) {
                        block[y * 8 + x] = image.at(bx * 8 + x, by * 8 + y);
                        size_t at = (size_t)(by * 8 + y) * encoder.pitch() + bx * 8 + x;
                        same = same && encoder.current()[at] == block[y * 8 + x];
                    }
                }
                if (same) {
                    encoder.copy(1);
                    continue;
                }
                bool painted = false;
                for (const auto &[mode, variant] :
                    { std::pair { 14, 0 }, { 7, 1 }, { 7, 0 }, { 9, 1 }, { 9, 0 } }) {
                    if (encoder.paint(mode, block, variant)) {
                        painted = true;
                        break;
                    }
                }
                if (!painted) {
                    encoder.paint(11, block);
                }
            }
        }
        writer.decodingMap(encoder.map());
        writer.videoData(3, 0, 0, kWidthBlocks, kHeightBlocks, 0, encoder.data());
        writer.showFrame(0, 0, index == 0 ? 256 : 0);
        if (index == frames - 1) {
            writer.endOfStream();
        } else {
            writer.endChunk(3);
        }
    }
    MveBytes bytes = writer.finish();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The arrival: the player walks up the road, growing smaller towards the gate, which then
// opens.
std::vector<unsigned char> gateMovie()
{
    constexpr int kHold = 12;  // frames the first and the last picture stay
    constexpr int kWalk = 36;  // frames of the walk up the road
    constexpr int kOpen = 12;  // frames of the gate opening
    auto frame = [&](int index) {
        int walked = std::clamp(index - kHold, 0, kWalk);
        int open = std::clamp(index - kHold - kWalk, 0, kOpen) * (kGateDoor - 4) / kOpen;
        KitImage image = havenScene(open);
        caption(image, "HAVEN", CONTENT_ARRIVAL_CAPTION, "The guard there has seen you coming.");
        // The player, outlined on a sprite of his own; a step bobs him by a pixel.
        int height = 64 - walked * 34 / kWalk;
        int feet = 368 - walked * 116 / kWalk - (walked / 2) % 2;
        KitImage sprite = kitImage(height, height + 2);
        kitFigure(sprite, height / 2, 1, height, KIT_CLOTH, KIT_EARTH);
        kitCopy(image, sprite, 322 - height / 2 - walked / 8, feet - height - 1);
        return image;
    };
    return movieBytes(kHold + kWalk + kOpen + kHold, frame);
}

// The road: the hero walking away from Haven into a red sunset. Only a living guard has
// surely paid for the cellar.
KitImage roadSlide(bool guardAlive)
{
    KitImage image = kitImage(640, 480);
    kitGradient(image, 0, 0, 640, 280, KIT_RED, KIT_GOLD);
    // The sun on the horizon.
    for (int y = -40; y <= 0; y++) {
        for (int x = -40; x <= 40; x++) {
            if (x * x + y * y <= 1600) {
                kitPut(image, 320 + x, 270 + y, kitColor(KIT_GOLD, 5));
            }
        }
    }
    hills(image, 280, 36, KIT_EARTH, 1, 2);
    kitTexture(image, 0, 280, 640, 200, KIT_SAND, 43);
    // The road narrows to the horizon.
    for (int row = 0; row < 200; row++) {
        int half = 4 + row * 3 / 4;
        kitFill(image, 320 - half, 280 + row, 2 * half, 1, kitColor(KIT_EARTH, 3));
    }
    // Haven small behind, the hero on the road with his pistol at his side.
    distantTown(image, 60, 280, 70);
    kitFigure(image, 330, 300, 70, KIT_CLOTH, KIT_EARTH);
    caption(image, "THE ROAD OUT",
        guardAlive ? "You leave Haven behind with coins in your pocket."
                   : "You leave Haven behind and its unguarded gate.",
        "Whatever waits beyond the hills, the town will remember your name.");
    return image;
}

// Ash drifting down over a picture: specks that fall and sway a little with each frame.
void ash(KitImage &image, int index, int top, int bottom)
{
    for (int speck = 0; speck < 90; speck++) {
        int x = (speck * 149 + (int)(6 * std::sin((index + speck * 7) * 0.2))) % image.width;
        int y = top + (speck * 83 + index * (2 + speck % 3)) % (bottom - top);
        kitFill(image, x, y, 2, 2, kitColor(KIT_STONE, 2 + speck % 3));
    }
}

// The valley at dusk: the sky, the hills and, far off, a walled town.
KitImage valley(KitRamp sky, bool town)
{
    KitImage image = kitImage(640, 480);
    kitGradient(image, 0, 0, 640, 300, sky, KIT_RED);
    hills(image, 300, 90, KIT_EARTH, 0, 3);
    kitTexture(image, 0, 300, 640, 180, KIT_EARTH, 47);
    if (town) {
        distantTown(image, 380, 300, 110);
    }
    return image;
}

// The intro: the old world's ash over the valley, the towns that held on, Haven's need of a
// hand, and the title. Each scene holds for a few seconds.
std::vector<unsigned char> introMovie()
{
    constexpr int kScene = 30;
    static const char *const kLines[3][3] = {
        { "ASHVALE", "Long ago the old world burned,",
            "and its ash still drifts over the valley." },
        { "THE WALLED TOWNS", "A few towns held on behind their walls.",
            "Haven, by the river, is one of them." },
        { "HAVEN", "Its people trade, farm and keep watch.",
            "They need someone who will walk the roads." },
    };
    auto frame = [&](int index) {
        int scene = std::min(index / kScene, 3);
        KitImage image = valley(scene == 0 ? KIT_STONE : KIT_CLOTH, scene != 0);
        ash(image, index, 0, 300);
        if (scene < 3) {
            caption(image, kLines[scene][0], kLines[scene][1], kLines[scene][2]);
        } else {
            kitPanel(image, 150, 170, 340, 110, KIT_STONE, false, 3);
            kitFill(image, 156, 176, 328, 98, kitBlack());
            kitTextCentred(image, 320, 196, "ASHVALE II", kitColor(KIT_GOLD, 5), 4, true);
            kitTextCentred(image, 320, 246, "A generated world", kitColor(KIT_GOLD, 3), 1, true);
        }
        return image;
    };
    return movieBytes(4 * kScene, frame);
}

// A new game's movie: the council of Haven at its long table sends the player out, a candle
// flickering between the elders.
std::vector<unsigned char> councilMovie()
{
    auto frame = [](int index) {
        KitImage image = kitImage(640, 480);
        kitTexture(image, 0, 0, 640, 480, KIT_WOOD, 51);
        // The hall's back wall and a window on the dusk.
        kitTexture(image, 0, 0, 640, 250, KIT_STONE, 52);
        kitPanel(image, 270, 40, 100, 120, KIT_STONE, true, 3);
        kitGradient(image, 276, 46, 88, 108, KIT_CLOTH, KIT_RED);
        kitFill(image, 318, 46, 4, 108, kitColor(KIT_STONE, 1));
        // Three elders behind the table.
        static const KitRamp kRobes[3] = { KIT_RED, KIT_CLOTH, KIT_EARTH };
        for (int elder = 0; elder < 3; elder++) {
            kitFigure(image, 190 + elder * 130, 170, 120, kRobes[elder], KIT_STONE);
        }
        kitPanel(image, 90, 250, 460, 40, KIT_WOOD, false, 3);
        kitTexture(image, 93, 253, 454, 34, KIT_WOOD, 53);
        // The candle: its flame leans and grows with the frame.
        kitFill(image, 314, 226, 10, 24, kitColor(KIT_SAND, 5));
        int lean = (int)(2 * std::sin(index * 0.7));
        int tall = 8 + (index * 5) % 4;
        for (int row = 0; row < tall; row++) {
            int half = row < tall / 2 ? row / 2 + 1 : (tall - row) / 2 + 1;
            kitFill(image, 319 - half + lean * row / tall, 224 - row, 2 * half, 1,
                kitColor(row > tall / 2 ? KIT_GOLD : KIT_RED, 5));
        }
        caption(image, "THE COUNCIL OF HAVEN", "The elders send you out: the town needs a hand.",
            "The guard by the gate knows where work waits.");
        return image;
    };
    return movieBytes(48, frame);
}

// The maker's plate: a gear of gold turning on black.
std::vector<unsigned char> logoMovie()
{
    auto frame = [](int index) {
        KitImage image = kitImage(640, 480, kitBlack());
        for (int tooth = 0; tooth < 12; tooth++) {
            double angle = (tooth + index / 6.0) * 3.14159265358979 / 6;
            int x = 320 + (int)(70 * std::cos(angle));
            int y = 200 + (int)(70 * std::sin(angle));
            kitFill(image, x - 9, y - 9, 18, 18, kitColor(KIT_GOLD, 3));
        }
        for (int y = -64; y <= 64; y++) {
            for (int x = -64; x <= 64; x++) {
                int distance = x * x + y * y;
                if (distance <= 64 * 64) {
                    kitPut(image, 320 + x, 200 + y,
                        distance <= 28 * 28 ? kitBlack() : kitColor(KIT_GOLD, 4));
                }
            }
        }
        kitTextCentred(image, 320, 300, "HAVEN WORKS", kitColor(KIT_GOLD, 5), 2, true);
        return image;
    };
    return movieBytes(24, frame);
}

// What follows the intro: the sun rising over the valley under the title.
std::vector<unsigned char> titleMovie()
{
    auto frame = [](int index) {
        KitImage image = valley(KIT_CLOTH, true);
        int sunY = 300 - index * 2;
        for (int y = -30; y <= 0; y++) {
            for (int x = -30; x <= 30; x++) {
                if (x * x + y * y <= 900 && sunY + y < 300 - index / 2) {
                    kitPut(image, 160 + x, sunY + y, kitColor(KIT_GOLD, 5));
                }
            }
        }
        hills(image, 300, 60, KIT_EARTH, 1, 3);
        kitText(image, 230, 60, "ASHVALE II", kitColor(KIT_GOLD, 5), 4, true);
        return image;
    };
    return movieBytes(30, frame);
}

}  // namespace

void contentAddStory(ContentSet &content, ContentInterfaceArtMap &art)
{
    // The slides take the highest free places of the interface list. The road out plays them
    // once the rat quest is done; whether the guard lives picks the pair.
    const struct {
        KitImage picture;
        int guardDead;
        const char *name;
        const char *voice;
    } slides[4] = {
        { havenSlide(true), 0, "endhaven.frm", "haven" },
        { havenSlide(false), 1, "endgate.frm", "gate" },
        { roadSlide(true), 0, "endroad.frm", "road" },
        { roadSlide(false), 1, "endleave.frm", "leave" },
    };

    std::string table;
    int index = CONTENT_INTERFACE_LIST_LENGTH - 1;
    for (const auto &slide : slides) {
        while (art.count(index) != 0) {
            index--;
        }
        art[index] = { slide.name,
            frmBuild(frmSingleDirection({ kitFrame(slide.picture) })).bytes };
        table += std::to_string(CONTENT_GVAR_GUARD_DEAD) + ", " + std::to_string(slide.guardDead)
            + ", " + std::to_string(index) + ", " + slide.voice + "\n";
    }
    put(content, "data/endgame.txt", table);
    content.files["art/cuts/logo.mve"] = logoMovie();
    content.files["art/cuts/intro.mve"] = introMovie();
    content.files["art/cuts/council.mve"] = councilMovie();
    content.files["art/cuts/gate.mve"] = gateMovie();
    content.files["art/cuts/credits.mve"] = titleMovie();
}
