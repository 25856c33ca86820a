// The story's ending: two slides drawn with the drawing kit, shown by the ending slideshow when
// the rat quest is done and the player takes the road out of Haven ("data/endgame.txt").
#include <string>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"

namespace {

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = std::vector<unsigned char>(text.begin(), text.end());
}

// Hills against the sky: a ridge line from a few summed waves.
void hills(KitImage &image, int baseline, int height, KitRamp ramp, int shade, int seed)
{
    for (int x = 0; x < image.width; x++) {
        int top = baseline - (height * ((x * 3 + seed * 37) % 160)) / 320
            - (height * ((x + seed * 11) % 90)) / 360;
        kitFill(image, x, top, 1, image.height - top, kitColor(ramp, shade));
    }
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

// Haven at dawn: the walled town on its hill, the gate open, smoke from a chimney.
KitImage havenSlide()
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
    kitTexture(image, 299, 199, 14, 51, KIT_WOOD, 42);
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
    caption(image, "THE CELLAR IS CLEAR", "The rats are gone, and Haven sleeps a little easier.",
        "The guard tells the story to everyone who passes the gate.");
    return image;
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
    hills(image, 280, 60, KIT_EARTH, 1, 2);
    kitTexture(image, 0, 280, 640, 200, KIT_SAND, 43);
    // The road narrows to the horizon.
    for (int row = 0; row < 200; row++) {
        int half = 4 + row * 3 / 4;
        kitFill(image, 320 - half, 280 + row, 2 * half, 1, kitColor(KIT_EARTH, 3));
    }
    // Haven small behind, the hero on the road with his pistol at his side.
    kitPanel(image, 40, 250, 70, 30, KIT_STONE, false, 2);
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
}
