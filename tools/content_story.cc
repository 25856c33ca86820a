// The story's arrival and ending, drawn with the drawing kit: the movie of the player reaching
// Haven's gate, which the town plays at the first arrival ("art/cuts/gate.mve"), and two slides
// shown by the ending slideshow when the rat quest is done and the player takes the road out of
// Haven ("data/endgame.txt").
#include <algorithm>
#include <cmath>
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

// Haven at dawn: the walled town on its hill, the gate opened by open pixels on each side,
// smoke from a chimney, the guard at the gate and the road down the hill.
KitImage havenScene(int open)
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
    kitFigure(image, 360, 200, 50, KIT_METAL, KIT_STONE);
    for (int row = 0; row < 120; row++) {
        kitFill(image, 300 - row / 3, 250 + row, 40 + row / 2, 1, kitColor(KIT_EARTH, 3));
    }
    return image;
}

KitImage havenSlide()
{
    KitImage image = havenScene(kGateDoor - 7);
    caption(image, "THE CELLAR IS CLEAR", "The rats are gone, and Haven sleeps a little easier.",
        "The guard tells the story to everyone who passes the gate.");
    return image;
}

// The arrival: the player walks up the road, growing smaller towards the gate, which then
// opens. Frames of 8 x 8 blocks: a block the same as in the frame before stays as it is, the
// others are painted in the smallest mode that holds them.
std::vector<unsigned char> gateMovie()
{
    constexpr int kWidthBlocks = 80;
    constexpr int kHeightBlocks = 60;
    constexpr int kHold = 12;  // frames the first and the last picture stay
    constexpr int kWalk = 36;  // frames of the walk up the road
    constexpr int kOpen = 12;  // frames of the gate opening
    auto frame = [&](int index) {
        int walked = std::clamp(index - kHold, 0, kWalk);
        int open = std::clamp(index - kHold - kWalk, 0, kOpen) * (kGateDoor - 4) / kOpen;
        KitImage image = havenScene(open);
        caption(image, "HAVEN", "After days on the road, the walls of Haven rise ahead.",
            "The guard at the gate has seen you coming.");
        // The player, outlined on a sprite of his own; a step bobs him by a pixel.
        int height = 64 - walked * 34 / kWalk;
        int feet = 368 - walked * 116 / kWalk - (walked / 2) % 2;
        KitImage sprite = kitImage(height, height + 2);
        kitFigure(sprite, height / 2, 1, height, KIT_CLOTH, KIT_EARTH);
        kitCopy(image, sprite, 322 - height / 2 - walked / 8, feet - height - 1);
        return image;
    };

    MveWriter writer;
    writer.createTimer(10417, 8);  // 12 frames a second
    writer.initVideo(0, kWidthBlocks, kHeightBlocks);
    const std::vector<unsigned char> &palette = kitPalette();
    writer.setPalette(0, MveBytes(palette.begin(), palette.end()));
    writer.endChunk(2);

    MveVideoEncoder encoder(kWidthBlocks, kHeightBlocks);
    const int frames = kHold + kWalk + kOpen + kHold;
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

// The road: the hero walking away from Haven into a red sunset.
KitImage roadSlide()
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
    caption(image, "THE ROAD OUT", "You leave Haven behind with coins in your pocket.",
        "Whatever waits beyond the hills, the town will remember your name.");
    return image;
}

}  // namespace

void contentAddStory(ContentSet &content, ContentInterfaceArtMap &art)
{
    // The slides take the highest free places of the interface list.
    const KitImage slides[2] = { havenSlide(), roadSlide() };
    const char *const names[2] = { "endhaven.frm", "endroad.frm" };
    const char *const voices[2] = { "haven", "road" };
    std::string table;
    int index = CONTENT_INTERFACE_LIST_LENGTH - 1;
    for (int slide = 0; slide < 2; slide++) {
        while (art.count(index) != 0) {
            index--;
        }
        art[index] = { names[slide],
            frmBuild(frmSingleDirection({ kitFrame(slides[slide]) })).bytes };
        table += std::to_string(CONTENT_GVAR_RAT_QUEST) + ", " + std::to_string(CONTENT_QUEST_DONE)
            + ", " + std::to_string(index) + ", " + voices[slide] + "\n";
    }
    put(content, "data/endgame.txt", table);
    content.files["art/cuts/gate.mve"] = gateMovie();
}
