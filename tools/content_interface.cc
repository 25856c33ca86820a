// The interface bar's art: the stone bar with its monitor, item well, counters and button
// column, the inventory and options buttons, the counters' digits, the action-point lights, the
// end-turn panel of combat with its buttons and lights, and the indicator boxes' texts.
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes single(const KitImage &image)
{
    return kitFrmBytes(image);
}

// A dark recess with a bevel, as the bar's displays sit in.
void recess(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x - 2, y - 2, width + 4, height + 4, KIT_METAL, true, 2);
    kitFill(image, x, y, width, height, kitBlack());
}

KitImage bar()
{
    KitImage image = kitImage(640, 100);
    kitPanel(image, 0, 0, 640, 100, KIT_STONE, false, 3);
    kitTexture(image, 3, 3, 634, 94, KIT_STONE, 11);
    // The monitor's glass on the left.
    kitPanel(image, 19, 20, 175, 68, KIT_METAL, true, 2);
    kitFill(image, 21, 22, 171, 64, kitColor(KIT_SCREEN_GREEN, 0));
    // The wells of the inventory and options buttons and of the item slot.
    kitPanel(image, 207, 36, 40, 62, KIT_WOOD, true, 2);
    kitPanel(image, 263, 22, 196, 75, KIT_METAL, true, 2);
    // The action-point light sockets above the slot, labelled.
    recess(image, 316, 14, 90, 5);
    for (int light = 0; light < 10; light++) {
        kitFill(image, 317 + 9 * light, 15, 3, 3, kitColor(KIT_STONE, 1));
    }
    kitText(image, 296, 12, "AP", kitColor(KIT_GOLD, 4), 1, true);
    // The two counters with their labels.
    recess(image, 473, 40, 33, 17);
    recess(image, 473, 75, 33, 17);
    kitText(image, 480, 29, "HP", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 480, 64, "AC", kitColor(KIT_GOLD, 4), 1, true);
    // The hand switch's and the skill button's sockets.
    kitPanel(image, 215, 3, 28, 27, KIT_METAL, true, 1);
    kitPanel(image, 520, 3, 28, 27, KIT_METAL, true, 1);
    kitText(image, 246, 12, "HAND", kitColor(KIT_GOLD, 3), 1, true);
    kitText(image, 490, 12, "SKILL", kitColor(KIT_GOLD, 3), 1, true);
    // The button column and the closed end-turn panel.
    kitPanel(image, 522, 35, 49, 63, KIT_WOOD, true, 2);
    kitPanel(image, 578, 36, 61, 62, KIT_METAL, true, 2);
    kitTexture(image, 580, 38, 57, 58, KIT_STONE, 5);
    return image;
}

// The end-turn panel's cover slides up frame by frame, uncovering the two buttons' wells.
Bytes endPanel()
{
    std::vector<FrmFrame> frames;
    constexpr int kFrames = 5;
    for (int step = 0; step < kFrames; step++) {
        KitImage image = kitImage(57, 58);
        kitPanel(image, 0, 0, 57, 58, KIT_METAL, false, 2);
        kitFill(image, 4, 3, 49, 52, kitColor(KIT_STONE, 1));
        kitPanel(image, 8, 3, 42, 26, KIT_WOOD, true, 1);
        kitPanel(image, 8, 25, 42, 26, KIT_WOOD, true, 1);
        int cover = 58 * (kFrames - 1 - step) / (kFrames - 1);
        if (cover > 0) {
            kitTexture(image, 0, 0, 57, cover, KIT_STONE, 5);
            kitFill(image, 0, cover - 1, 57, 1, kitColor(KIT_STONE, 0));
        }
        frames.push_back(kitFrame(image));
    }
    FrmSpec spec = frmSingleDirection(frames);
    spec.framesPerSecond = 10;
    return frmBuild(spec).bytes;
}

// The lamps beside the end buttons: everything else stays clear.
KitImage panelLights(KitRamp ramp)
{
    KitImage image = kitImage(57, 58);
    for (int y : { 12, 34 }) {
        kitFill(image, 50, y, 4, 6, kitColor(ramp, 5));
        kitPut(image, 51, y + 1, kitColor(ramp, 5));
    }
    return image;
}

KitImage light(KitRamp ramp)
{
    KitImage image = kitImage(5, 5);
    kitFill(image, 1, 0, 3, 5, kitColor(ramp, 4));
    kitFill(image, 0, 1, 5, 3, kitColor(ramp, 4));
    kitPut(image, 1, 1, kitColor(ramp, 5));
    return image;
}

// Seven segments in a 9 x 17 cell: a top, b top right, c bottom right, d bottom, e bottom left,
// f top left, g middle.
void segments(KitImage &image, int x, int y, unsigned mask, int color)
{
    auto on = [mask](char segment) { return (mask & (1u << (segment - 'a'))) != 0; };
    if (on('a')) {
        kitFill(image, x + 2, y + 1, 5, 2, color);
    }
    if (on('g')) {
        kitFill(image, x + 2, y + 7, 5, 2, color);
    }
    if (on('d')) {
        kitFill(image, x + 2, y + 14, 5, 2, color);
    }
    if (on('f')) {
        kitFill(image, x + 1, y + 2, 2, 6, color);
    }
    if (on('b')) {
        kitFill(image, x + 6, y + 2, 2, 6, color);
    }
    if (on('e')) {
        kitFill(image, x + 1, y + 9, 2, 6, color);
    }
    if (on('c')) {
        kitFill(image, x + 6, y + 9, 2, 6, color);
    }
}

// Three colour sets of 120 columns: the digits 0 to 9, two rolling images (the digit wheel
// between two numbers), the minus and the blank sign of values from 0 up.
KitImage counterDigits()
{
    static const unsigned kDigits[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F,
        0x6F };
    const KitRamp ramps[3] = { KIT_SCREEN_GREEN, KIT_GOLD, KIT_RED };
    KitImage image = kitImage(360, 17, kitBlack());
    for (int set = 0; set < 3; set++) {
        int color = kitColor(ramps[set], 5);
        int dim = kitColor(ramps[set], 2);
        int base = set * 120;
        for (int digit = 0; digit < 10; digit++) {
            segments(image, base + 9 * digit, 0, kDigits[digit], color);
        }
        // The wheel part-way: the bars of two numbers passing the window.
        for (int roll = 0; roll < 2; roll++) {
            int x = base + 90 + 9 * roll;
            for (int row = 3 + 2 * roll; row < 17; row += 6) {
                kitFill(image, x + 2, row, 5, 2, roll == 0 ? color : dim);
            }
            kitFill(image, x + 1, 2, 2, 13, dim);
            kitFill(image, x + 6, 2, 2, 13, dim);
        }
        kitFill(image, base + 108, 7, 5, 2, color);
    }
    return image;
}

KitImage indicatorBox()
{
    KitImage image = kitImage(130, 21);
    kitPanel(image, 0, 0, 130, 21, KIT_METAL, false, 2);
    kitFill(image, 3, 3, 124, 15, kitColor(KIT_STONE, 0));
    return image;
}

// A button of the combat panel labelled on two lines ("END" over what it ends).
KitImage panelButton(KitButtonState state, const std::string &what, KitRamp ramp)
{
    KitImage image = kitButton(38, 22, state, "", ramp);
    int shift = state == KIT_BUTTON_DOWN ? 1 : 0;
    int color = kitColor(KIT_GOLD, state == KIT_BUTTON_DOWN ? 3 : 5);
    kitTextCentred(image, 19 + shift, 2 + shift, "END", color, 1, true);
    kitTextCentred(image, 19 + shift, 11 + shift, what, color, 1, true);
    return image;
}

// A word the item slot shows over the item: the hit mode, the action or the cost's label, in
// bright gold on a dark strip that reads over any item picture.
KitImage slotWord(const std::string &word)
{
    KitImage image = kitImage(kitTextWidth(word) + 4, kitTextHeight() + 4);
    kitFill(image, 0, 0, image.width, image.height, kitColor(KIT_STONE, 0));
    kitText(image, 2, 2, word, kitColor(KIT_GOLD, 5), 1, true);
    return image;
}

// The cost's digits, 10 pixels a cell.
KitImage slotDigits()
{
    KitImage image = kitImage(100, kitTextHeight() + 4);
    kitFill(image, 0, 0, 100, image.height, kitColor(KIT_STONE, 0));
    for (int digit = 0; digit < 10; digit++) {
        kitTextCentred(image, 10 * digit + 5, 2, std::string(1, (char)('0' + digit)),
            kitColor(KIT_GOLD, 5), 1, true);
    }
    return image;
}

}  // namespace

void contentAddInterface(ContentSet &content, ContentInterfaceArtMap &art)
{
    auto add = [&](int index, const std::string &name, const Bytes &bytes) {
        art[index] = { name, bytes };
    };
    add(16, "iface.frm", single(bar()));
    add(47, "invbutup.frm", single(kitButton(32, 21, KIT_BUTTON_UP, "INV", KIT_METAL)));
    add(46, "invbutdn.frm", single(kitButton(32, 21, KIT_BUTTON_DOWN, "INV", KIT_METAL)));
    add(18, "optiup.frm", single(kitButton(34, 34, KIT_BUTTON_UP, "OPT", KIT_WOOD)));
    add(17, "optidn.frm", single(kitButton(34, 34, KIT_BUTTON_DOWN, "OPT", KIT_WOOD)));
    add(82, "numbers.frm", single(counterDigits()));
    add(83, "greenlt.frm", single(light(KIT_GRASS)));
    add(84, "yellowlt.frm", single(light(KIT_GOLD)));
    add(85, "redlt.frm", single(light(KIT_RED)));
    add(104, "endanim.frm", endPanel());
    // The upper button ends the turn, the lower one the combat.
    add(105, "endtrnup.frm", single(panelButton(KIT_BUTTON_UP, "TURN", KIT_METAL)));
    add(106, "endtrndn.frm", single(panelButton(KIT_BUTTON_DOWN, "TURN", KIT_METAL)));
    add(107, "endcmbup.frm", single(panelButton(KIT_BUTTON_UP, "FIGHT", KIT_RED)));
    add(108, "endcmbdn.frm", single(panelButton(KIT_BUTTON_DOWN, "FIGHT", KIT_RED)));
    // The item slot's words: the hit modes' names (burst, kick, punch, single, swing, thrust,
    // throw, and the unarmed specials), reload, use and use-on, the aim mark and the cost.
    const std::pair<int, const char *> words[] = { { 40, "BURST" }, { 41, "KICK" }, { 42, "PUNCH" },
        { 43, "SINGLE" }, { 44, "SWING" }, { 45, "THRUST" }, { 117, "THROW" }, { 288, "AIMED" },
        { 289, "AP" }, { 291, "RELOAD" }, { 292, "USE" }, { 294, "USE ON" }, { 421, "JAB" },
        { 422, "SNAP KICK" }, { 423, "HAYMAKER" }, { 424, "PALM" }, { 425, "HOOK" },
        { 426, "POWER KICK" }, { 427, "HIP KICK" }, { 428, "UPPERCUT" }, { 429, "HOOK KICK" },
        { 430, "STRONG KICK" }, { 431, "ROUNDHOUSE" }, { 432, "STRONG PUNCH" } };
    for (const auto &[index, word] : words) {
        add(index, "slot" + std::to_string(index) + ".frm", single(slotWord(word)));
    }
    add(290, "slotnums.frm", single(slotDigits()));
    add(109, "endgreen.frm", single(panelLights(KIT_GRASS)));
    add(110, "endred.frm", single(panelLights(KIT_RED)));
    add(126, "indbox.frm", single(indicatorBox()));

    // The bar's texts: the indicator boxes' conditions.
    std::string file = messageFixtureText({ { "100", "", "SNEAK" }, { "101", "", "LEVEL" },
        { "102", "", "ADDICT" }, { "103", "", "POISONED" }, { "104", "", "RADIATED" } });
    content.files["text/english/game/intrface.msg"] = Bytes(file.begin(), file.end());
}
