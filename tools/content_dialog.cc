// The conversation screen of the generated game: the wooden lower panel with its options
// screen, money plate, barter and review buttons (and the party member's combat button), and
// the review window's ledger with its arrows and done button; the light over the talking head;
// the party member's control and customisation panels with their buttons and texts.
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

ContentInterfaceArt art(const std::string &name, const KitImage &image)
{
    return { name, kitFrmBytes(image) };
}

void label(KitImage &image, int x, int y, const std::string &text)
{
    kitText(image, x, y, text, kitColor(KIT_GOLD, 4), 1, true);
}

// 640 x 190, the bottom of the screen: options at (127, 45), money at (5, 36), barter at
// (593, 41), review at (13, 154), the party member's combat control at (593, 116).
KitImage lowerPanel(bool partyMember)
{
    KitImage image = kitImage(640, 190);
    kitPanel(image, 0, 0, 640, 190, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 634, 184, KIT_WOOD, 190);
    kitSunkScreen(image, 127, 45, 393, 117);
    // The money plate.
    kitPanel(image, 2, 20, 72, 36, KIT_STONE, false, 2);
    kitTextCentred(image, 38, 24, "COINS", kitColor(KIT_GOLD, 4), 1, true);
    kitSunkScreen(image, 8, 35, 60, 14);
    // The buttons' plates and their labels.
    kitPanel(image, 538, 34, 76, 28, KIT_STONE, false, 2);
    label(image, 544, 44, "BARTER");
    kitPanel(image, 8, 148, 61, 39, KIT_STONE, true, 2);
    if (partyMember) {
        kitPanel(image, 538, 109, 76, 28, KIT_STONE, false, 2);
        label(image, 544, 119, "COMBAT");
    }
    // Brass studs in the corners.
    for (int corner = 0; corner < 4; corner++) {
        int x = corner % 2 == 0 ? 8 : 627;
        int y = corner < 2 ? 6 : 180;
        kitFill(image, x, y, 4, 4, kitColor(KIT_GOLD, 3));
    }
    return image;
}

// 640 x 480: the ledger the review writes on from row 76 (names at 88, text 113 to 422), the
// arrows' plate at (470, 145) and the done button's at (494, 393).
KitImage reviewBackground()
{
    KitImage image = kitImage(640, 480);
    kitPanel(image, 0, 0, 640, 480, KIT_WOOD, false, 4);
    kitTexture(image, 4, 4, 632, 472, KIT_WOOD, 102);
    kitPanel(image, 200, 22, 240, 28, KIT_METAL, false, 2);
    kitTextCentred(image, 320, 27, "CONVERSATION", kitColor(KIT_GOLD, 5), 2, true);
    kitSunkScreen(image, 84, 70, 354, 366);
    kitPanel(image, 468, 144, 49, 92, KIT_STONE, false, 2);
    kitPanel(image, 492, 391, 96, 60, KIT_STONE, false, 2);
    return image;
}

// A soft glow for the head display: the blend's strength falls off from the centre (the engine
// blends pixel p by row (256 - p) >> 4 of the table; 0 leaves the picture alone).
KitImage glow(int width, int height, int strongest)
{
    KitImage image = kitImage(width, height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double dx = (x - width / 2.0) / (width / 2.0);
            double dy = (y - height / 2.0) / (height / 2.0);
            double distance = dx * dx + dy * dy;
            if (distance < 1.0) {
                // Rows 1 and 2 mix too little for the palette: their edge would show as a rim.
                int row = 3 + (int)((1.0 - distance) * (strongest - 3) + 0.5);
                image.at(x, y) = (unsigned char)(256 - row * 16);
            }
        }
    }
    return image;
}

// A label to the left of x, ending there.
void labelLeftOf(KitImage &image, int x, int y, const std::string &text)
{
    label(image, x - kitTextWidth(text), y, text);
}

// 640 x 190: the member's weapon and armour at (112, 20) and (112, 49) with the best-gear buttons
// at (236, 15) and (235, 46), the portrait at (8, 84), the numbers from (240, 96), talk and trade
// at (593, 41) and (593, 97), the dispositions' column at x 438.
KitImage controlPanel()
{
    KitImage image = kitImage(640, 190);
    kitPanel(image, 0, 0, 640, 190, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 634, 184, KIT_WOOD, 390);
    labelLeftOf(image, 106, 22, "WEAPON");
    labelLeftOf(image, 106, 51, "ARMOR");
    kitSunkScreen(image, 112, 18, 110, 14);
    kitSunkScreen(image, 112, 47, 110, 14);
    label(image, 254, 18, "BEST WEAPON");
    label(image, 253, 49, "BEST ARMOR");
    kitSunkScreen(image, 8, 84, 70, 98);
    kitSunkScreen(image, 232, 80, 132, 106);
    const char *names[] = { "HIT POINTS", "BEST SKILL", "CARRY WT", "MELEE DMG", "ACTION PTS" };
    const int rows[] = { 96, 113, 131, 148, 167 };
    for (int index = 0; index < 5; index++) {
        labelLeftOf(image, 224, rows[index] + 2, names[index]);
    }
    kitPanel(image, 430, 8, 126, 24, KIT_STONE, false, 2);
    label(image, 446, 16, "DISPOSITION");
    kitPanel(image, 566, 34, 62, 28, KIT_STONE, false, 2);
    label(image, 572, 44, "TALK");
    kitPanel(image, 566, 90, 62, 28, KIT_STONE, false, 2);
    label(image, 568, 100, "TRADE");
    return image;
}

// 640 x 190: six rows, each a button at x 95 and its choice written at (232, row).
KitImage customPanel()
{
    KitImage image = kitImage(640, 190);
    kitPanel(image, 0, 0, 640, 190, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 634, 184, KIT_WOOD, 391);
    const int rows[] = { 20, 48, 78, 108, 137, 166 };
    for (int row : rows) {
        kitSunkScreen(image, 230, row - 2, 252, 14);
    }
    kitPanel(image, 566, 94, 62, 28, KIT_STONE, false, 2);
    label(image, 572, 104, "DONE");
    return image;
}

// The selection window: the title at (40, 15), the choices from (42, 42), done at (70, 164)
// and cancel at (176, 163).
KitImage selectWindow()
{
    KitImage image = kitImage(280, 190);
    kitPanel(image, 0, 0, 280, 190, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 274, 184, KIT_WOOD, 419);
    kitPanel(image, 30, 8, 220, 22, KIT_STONE, false, 2);
    kitSunkScreen(image, 40, 40, 200, 110);
    return image;
}

std::string customMessages()
{
    std::vector<MessageFixtureRecord> records;
    auto add = [&](int number, const std::string &text) {
        records.push_back({ std::to_string(number), "", text });
    };
    const char *titles[] = { "Burst", "Run Away", "Weapon Pref", "Distance", "Attack Who",
        "Chem Use" };
    for (int row = 0; row < 6; row++) {
        add(row, titles[row]);
    }
    add(10, "Done");
    add(11, "Cancel");
    add(99, "None");
    const std::vector<std::vector<std::string>> choices = {
        { "Never near me", "Careful", "Careful but quick", "Shoot freely", "Anything goes" },
        { "Flee at once", "Flee early", "When bloodied", "When hurt", "When near death", "Never" },
        { "No preference", "Melee", "Melee over ranged", "Ranged over melee", "Ranged", "Unarmed" },
        { "Keep by my side", "Rush them", "Shoot from afar", "Your call", "Hold your ground" },
        { "Whoever attacks me", "The strongest", "The weakest", "Your choice", "The nearest" },
        { "No drugs", "Shots only", "Shots when hurt", "Any time", "Freely" },
    };
    for (int row = 0; row < 6; row++) {
        for (size_t index = 0; index < choices[row].size(); index++) {
            add(100 * (row + 1) + (int)index, choices[row][index]);
        }
    }
    return messageFixtureText(records);
}

}  // namespace

void contentAddDialog(ContentSet &content, ContentInterfaceArtMap &interfaceArt)
{
    interfaceArt[99] = art("di_talk.frm", lowerPanel(false));
    interfaceArt[389] = art("di_talkp.frm", lowerPanel(true));
    interfaceArt[102] = art("review.frm", reviewBackground());
    interfaceArt[96] = art("di_rdbt2.frm", kitButton(14, 14, KIT_BUTTON_UP, "", KIT_RED, true));
    interfaceArt[95] = art("di_rdbt1.frm", kitButton(14, 14, KIT_BUTTON_DOWN, "", KIT_RED, true));
    interfaceArt[97] = art("di_rest1.frm", kitButton(51, 29, KIT_BUTTON_UP, "REVIEW"));
    interfaceArt[98] = art("di_rest2.frm", kitButton(51, 29, KIT_BUTTON_DOWN, "REVIEW"));
    interfaceArt[89] = art("di_up1.frm", kitButton(35, 35, KIT_BUTTON_UP, "UP"));
    interfaceArt[90] = art("di_up2.frm", kitButton(35, 35, KIT_BUTTON_DOWN, "UP"));
    interfaceArt[87] = art("di_down1.frm", kitButton(35, 37, KIT_BUTTON_UP, "DOWN"));
    interfaceArt[88] = art("di_down2.frm", kitButton(35, 37, KIT_BUTTON_DOWN, "DOWN"));
    interfaceArt[91] = art("di_done1.frm", kitButton(82, 46, KIT_BUTTON_UP, "DONE", KIT_RED));
    interfaceArt[92] = art("di_done2.frm", kitButton(82, 46, KIT_BUTTON_DOWN, "DONE", KIT_RED));

    // The light over the talking head: a shade along the bottom. The light from the top right
    // is left dark: the game's speakers show the map round them, not a head, and it lay on the
    // map as a grey disc.
    interfaceArt[115] = art("hilight1.frm", kitImage(84, 96));
    interfaceArt[116] = art("hilight2.frm", glow(380, 30, 3));

    interfaceArt[390] = art("control.frm", controlPanel());
    interfaceArt[391] = art("custom.frm", customPanel());
    interfaceArt[419] = art("cussel.frm", selectWindow());

    // Dispositions: normal, pressed, disabled of berserk, aggressive, defensive, coward, custom.
    const struct {
        int first;
        const char *name;
        const char *label;
    } dispositions[] = { { 395, "berserk", "BERSERK" }, { 392, "aggress", "AGGRESSIVE" },
        { 404, "defens", "DEFENSIVE" }, { 398, "coward", "COWARD" }, { 401, "custom", "CUSTOM" } };

    for (const auto &each : dispositions) {
        std::string name = each.name;
        interfaceArt[each.first + 2] =
            art(name + "1.frm", kitButton(110, 28, KIT_BUTTON_UP, each.label, KIT_STONE));
        interfaceArt[each.first] =
            art(name + "2.frm", kitButton(110, 28, KIT_BUTTON_DOWN, each.label, KIT_GOLD));
        interfaceArt[each.first + 1] =
            art(name + "3.frm", kitButton(110, 28, KIT_BUTTON_UP, "", KIT_METAL));
    }

    // The customisation rows' buttons: normal, pressed.
    const struct {
        int normal;
        const char *name;
        const char *label;
    } rows[] = { { 410, "cburst", "BURST" }, { 416, "crun", "RUN AWAY" },
        { 418, "cweap", "WEAPON PREF" }, { 414, "cdist", "DISTANCE" },
        { 408, "cwho", "ATTACK WHO" }, { 412, "cchem", "CHEM USE" } };

    for (const auto &each : rows) {
        std::string name = each.name;
        interfaceArt[each.normal] =
            art(name + "1.frm", kitButton(126, 24, KIT_BUTTON_UP, each.label, KIT_STONE));
        interfaceArt[each.normal - 1] =
            art(name + "2.frm", kitButton(126, 24, KIT_BUTTON_DOWN, each.label, KIT_GOLD));
    }
    std::string custom = customMessages();
    content.files["text/english/game/custom.msg"] =
        std::vector<unsigned char>(custom.begin(), custom.end());
}
