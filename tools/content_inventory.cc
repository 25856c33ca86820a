// The inventory screens' art and "inventry.msg": the player's inventory window with its item
// list, hand and armour slots, body view and summary panel, the use-on and loot windows with the
// take-all key, the list's scroll buttons, the move cursor, the quantity and timer dialogs with
// their buttons, and the items' inventory pictures.
#include <map>
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes frame(const KitImage &image)
{
    return kitFrmBytes(image);
}

// A labelled sunk well that items are dropped into.
void slot(KitImage &image, int x, int y, int width, int height, const std::string &label)
{
    kitPanel(image, x - 2, y - 2, width + 4, height + 4, KIT_STONE, true, 2);
    kitTexture(image, x, y, width, height, KIT_STONE, x + y);
    kitFill(image, x, y, width, height, kitColor(KIT_STONE, 1));
    if (!label.empty()) {
        kitText(image, x, y - 11, label, kitColor(KIT_GOLD, 4), 1, true);
    }
}

// A wooden window with its title on a metal strip along the top.
KitImage titledWindow(int width, int height, const std::string &title, int seed)
{
    KitImage image = kitImage(width, height);
    kitPanel(image, 0, 0, width, height, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, width - 6, height - 6, KIT_WOOD, seed);
    if (!title.empty()) {
        kitPanel(image, 8, 6, width - 16, 16, KIT_METAL, true, 1);
        kitTextCentred(image, width / 2, 10, title, kitColor(KIT_GOLD, 4), 1, true);
    }
    return image;
}

KitImage inventoryWindow()
{
    KitImage image = titledWindow(499, 377, "INVENTORY", 48);

    // The item list: six cells with a rule between them, the scroll buttons beside it.
    kitPanel(image, 42, 31, 72, 6 * 48 + 8, KIT_STONE, true, 2);
    kitFill(image, 44, 33, 68, 6 * 48 + 4, kitColor(KIT_STONE, 1));
    for (int row = 1; row < 6; row++) {
        kitFill(image, 48, 35 + 48 * row, 60, 1, kitColor(KIT_STONE, 0));
    }
    kitPanel(image, 124, 35, 30, 54, KIT_METAL, true, 1);

    // The body view, the armour and the two hands.
    kitPanel(image, 172, 33, 68, 108, KIT_STONE, true, 2);
    kitGradient(image, 176, 37, 60, 100, KIT_STONE, KIT_EARTH);
    slot(image, 154, 183, 90, 61, "ARMOR");
    slot(image, 154, 286, 90, 61, "LEFT HAND");
    slot(image, 245, 286, 90, 61, "RIGHT HAND");

    // The summary panel reads like a monitor: green text on black.
    kitPanel(image, 291, 38, 164, 200, KIT_METAL, true, 3);
    kitFill(image, 294, 41, 158, 194, kitBlack());
    kitFill(image, 297, 44, 152, 188, kitColor(KIT_STONE, 0));

    kitPanel(image, 370, 324, 90, 26, KIT_METAL, true, 1);
    kitText(image, 377, 333, "DONE", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// The list of one side of the loot and use-on screens: six cells with a rule between them and
// the scroll buttons' well at scrollX.
void listWell(KitImage &image, int x, int y, int scrollX)
{
    kitPanel(image, x - 4, y - 4, 72, 6 * 48 + 8, KIT_STONE, true, 2);
    kitFill(image, x - 2, y - 2, 68, 6 * 48 + 4, kitColor(KIT_STONE, 1));
    for (int row = 1; row < 6; row++) {
        kitFill(image, x + 2, y + 48 * row, 60, 1, kitColor(KIT_STONE, 0));
    }
    kitPanel(image, scrollX - 4, 35, 30, 54, KIT_METAL, true, 1);
}

// A body view's frame: a sunk window onto the ground the figure stands on.
void bodyWell(KitImage &image, int x, int y)
{
    kitPanel(image, x - 4, y - 4, 68, 108, KIT_STONE, true, 2);
    kitGradient(image, x, y, 60, 100, KIT_STONE, KIT_EARTH);
}

// The loot screen: the player's picture and list on the left, the other side's on the right,
// the weight lines under the lists, the take-all key and the body arrows on the right. Stealing
// opens the same picture, so it bears no title.
KitImage lootWindow()
{
    KitImage image = titledWindow(537, 376, "", 114);
    bodyWell(image, 48, 39);
    bodyWell(image, 426, 39);
    kitText(image, 60, 146, "YOU", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 434, 146, "OTHER", kitColor(KIT_GOLD, 4), 1, true);
    listWell(image, 180, 37, 128);
    listWell(image, 297, 37, 379);
    // The weight lines under the lists.
    for (int x : { 180, 297 }) {
        kitPanel(image, x - 2, 6 * 48 + 37, 68, 14, KIT_METAL, true, 1);
        kitFill(image, x, 6 * 48 + 39, 64, 10, kitBlack());
    }
    kitPanel(image, 430, 160, 48, 22, KIT_METAL, true, 1);
    kitPanel(image, 428, 200, 47, 49, KIT_METAL, true, 1);
    kitPanel(image, 420, 324, 90, 26, KIT_METAL, true, 1);
    kitText(image, 430, 333, "DONE", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// The use-on screen: the player's list and picture, and a note of what it is for.
KitImage useOnWindow()
{
    KitImage image = titledWindow(292, 376, "USE ON", 113);
    listWell(image, 46, 35, 128);
    bodyWell(image, 176, 37);
    kitPanel(image, 168, 150, 112, 60, KIT_STONE, true, 2);
    kitFill(image, 170, 152, 108, 56, kitColor(KIT_STONE, 0));
    kitTextCentred(image, 224, 162, "PICK AN ITEM", kitColor(KIT_SCREEN_GREEN, 5), 1);
    kitTextCentred(image, 224, 176, "TO USE", kitColor(KIT_SCREEN_GREEN, 5), 1);
    kitPanel(image, 180, 322, 84, 26, KIT_METAL, true, 1);
    kitText(image, 188, 331, "DONE", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// The take-all key: a hand scooping a pile, labelled.
KitImage takeAllButton(KitButtonState state)
{
    KitImage image = kitButton(39, 41, state, "", KIT_METAL);
    int shift = state == KIT_BUTTON_DOWN ? 1 : 0;
    kitItem(image, 8 + shift, 4 + shift, 22, KIT_ITEM_COINS);
    kitTextCentred(image, 19 + shift, 29 + shift, "ALL",
        kitColor(KIT_GOLD, state == KIT_BUTTON_DOWN ? 3 : 5), 1, true);
    return image;
}

// A scroll button: an arrow on a metal key, greyed when it cannot be pressed.
KitImage scrollButton(bool up, KitButtonState state, bool disabled)
{
    KitImage image = kitButton(22, 23, state, "", disabled ? KIT_STONE : KIT_METAL);
    int color =
        disabled ? kitColor(KIT_STONE, 3) : kitColor(KIT_GOLD, state == KIT_BUTTON_DOWN ? 3 : 5);
    int shift = state == KIT_BUTTON_DOWN ? 1 : 0;
    for (int row = 0; row < 7; row++) {
        int half = up ? row : 6 - row;
        kitFill(image, 11 - half + shift, 8 + row + shift, 2 * half + 1, 1, color);
    }
    return image;
}

KitImage counterWindow()
{
    KitImage image = kitImage(259, 162);
    kitPanel(image, 0, 0, 259, 162, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 253, 156, KIT_WOOD, 305);
    kitPanel(image, 8, 6, 243, 18, KIT_METAL, true, 1);
    slot(image, 16, 46, 90, 61, "");
    kitPanel(image, 121, 41, 78, 32, KIT_METAL, true, 2);
    kitFill(image, 123, 43, 74, 28, kitBlack());
    kitPanel(image, 196, 42, 24, 32, KIT_METAL, true, 1);
    kitText(image, 116, 132, "DONE", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 166, 132, "CANCEL", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

// The timer's face: minutes, a colon and seconds on black, over the quantity counter.
KitImage timerFace()
{
    KitImage image = kitImage(105, 81);
    kitPanel(image, 0, 0, 105, 81, KIT_WOOD, false, 2);
    kitTexture(image, 2, 2, 101, 77, KIT_WOOD, 306);
    kitPanel(image, 16, 26, 64, 32, KIT_METAL, true, 2);
    kitFill(image, 18, 28, 60, 28, kitBlack());
    int green = kitColor(KIT_SCREEN_GREEN, 5);
    kitFill(image, 39, 36, 3, 3, green);
    kitFill(image, 39, 46, 3, 3, green);
    kitText(image, 20, 62, "MIN", kitColor(KIT_GOLD, 4), 1, true);
    kitText(image, 52, 62, "SEC", kitColor(KIT_GOLD, 4), 1, true);
    kitPanel(image, 78, 27, 24, 30, KIT_METAL, true, 1);
    return image;
}

// The items as the inventory shows them, drawn a little larger than their boxes need.
KitImage pistolPicture()
{
    KitImage image = kitImage(50, 32);
    kitFill(image, 4, 6, 40, 8, kitColor(KIT_METAL, 2));
    kitFill(image, 4, 6, 40, 2, kitColor(KIT_METAL, 4));
    kitFill(image, 2, 7, 3, 4, kitColor(KIT_METAL, 1));
    kitFill(image, 30, 14, 11, 16, kitColor(KIT_WOOD, 2));
    kitFill(image, 31, 15, 3, 14, kitColor(KIT_WOOD, 3));
    kitFill(image, 22, 14, 9, 2, kitColor(KIT_METAL, 1));
    kitFill(image, 22, 14, 2, 7, kitColor(KIT_METAL, 1));
    kitOutline(image);
    return image;
}

KitImage ammoPicture()
{
    KitImage image = kitImage(40, 32);
    for (int round = 0; round < 5; round++) {
        int x = 5 + round * 6;
        kitFill(image, x, 3, 4, 10, kitColor(KIT_GOLD, 4));
        kitFill(image, x, 3, 4, 3, kitColor(KIT_METAL, 3));
    }
    kitPanel(image, 2, 12, 36, 18, KIT_EARTH, false, 1);
    kitText(image, 6, 18, "9MM", kitColor(KIT_GOLD, 5));
    kitOutline(image);
    return image;
}

KitImage armorPicture()
{
    KitImage image = kitImage(44, 40);
    kitFill(image, 10, 4, 24, 34, kitColor(KIT_EARTH, 2));
    kitFill(image, 2, 6, 10, 22, kitColor(KIT_EARTH, 1));
    kitFill(image, 32, 6, 10, 22, kitColor(KIT_EARTH, 1));
    kitFill(image, 18, 4, 8, 6, 0);
    kitFill(image, 21, 10, 2, 26, kitColor(KIT_METAL, 3));
    kitFill(image, 10, 30, 24, 2, kitColor(KIT_EARTH, 0));
    kitOutline(image);
    return image;
}

KitImage healingShotPicture()
{
    KitImage image = kitImage(48, 20);
    kitFill(image, 2, 8, 6, 4, kitColor(KIT_METAL, 4));
    kitFill(image, 8, 4, 26, 12, kitColor(KIT_METAL, 3));
    kitFill(image, 10, 6, 18, 8, kitColor(KIT_RED, 3));
    kitFill(image, 34, 9, 12, 2, kitColor(KIT_METAL, 5));
    kitOutline(image);
    return image;
}

KitImage chestPicture()
{
    KitImage image = kitImage(48, 36);
    kitPanel(image, 2, 4, 44, 30, KIT_WOOD, false, 2);
    kitFill(image, 2, 14, 44, 2, kitColor(KIT_METAL, 2));
    kitFill(image, 10, 4, 3, 30, kitColor(KIT_METAL, 2));
    kitFill(image, 35, 4, 3, 30, kitColor(KIT_METAL, 2));
    kitFill(image, 21, 16, 6, 6, kitColor(KIT_GOLD, 4));
    kitOutline(image);
    return image;
}

KitImage coinsPicture()
{
    KitImage image = kitImage(40, 30);
    kitItem(image, 2, 2, 36, KIT_ITEM_COINS);
    kitItem(image, 10, 8, 28, KIT_ITEM_COINS);
    return image;
}

std::string inventoryMessages()
{
    std::map<int, std::string> texts = { { 0, "ST" }, { 1, "PE" }, { 2, "EN" }, { 3, "CH" },
        { 4, "IN" }, { 5, "AG" }, { 6, "LK" }, { 7, "Hit Points" }, { 8, "Armor Class" },
        { 9, "Normal" }, { 10, "Laser" }, { 11, "Fire" }, { 12, "Plasma" }, { 13, "Explode" },
        { 14, "No Item" }, { 15, "Dmg:" }, { 16, "Rng:" }, { 17, "Ammo:" }, { 18, "Not worn" },
        { 19, "You don't have enough action points to use the inventory." }, { 20, "Total Wt:" },
        { 21, "MOVE ITEMS" }, { 22, "ALL" }, { 23, "SET TIMER" }, { 24, "Unarmed Dmg:" },
        { 25, "You cannot carry any more." }, { 26, "That will not fit there." },
        // 27, 28, 30 and 32 are the barter screen's.
        { 27, "It's a deal." }, { 28, "No, that is not a fair trade." },
        { 29, "You gain %d experience for the theft." }, { 30, "Wt:" },
        { 31, "You cannot carry that much." }, { 32, "They cannot carry that much." },
        { 50, "You find nothing you can take." } };
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

// The quantity dialog's ALL button: the dialog writes its label in olive, which reads on black.
KitImage allButton(bool pressed)
{
    KitImage image = kitButton(94, 33, pressed ? KIT_BUTTON_DOWN : KIT_BUTTON_UP, "", KIT_METAL);
    kitFill(image, 3, 3, 88, 27, kitBlack());
    return image;
}

}  // namespace

void contentAddInventory(ContentSet &content, ContentInterfaceArtMap &art)
{
    art[48] = { "invbox.frm", frame(inventoryWindow()) };
    art[49] = { "invupout.frm", frame(scrollButton(true, KIT_BUTTON_UP, false)) };
    art[50] = { "invupin.frm", frame(scrollButton(true, KIT_BUTTON_DOWN, false)) };
    art[51] = { "invdnout.frm", frame(scrollButton(false, KIT_BUTTON_UP, false)) };
    art[52] = { "invdnin.frm", frame(scrollButton(false, KIT_BUTTON_DOWN, false)) };
    art[53] = { "invupds.frm", frame(scrollButton(true, KIT_BUTTON_UP, true)) };
    art[54] = { "invdnds.frm", frame(scrollButton(false, KIT_BUTTON_UP, true)) };
    art[113] = { "useon.frm", frame(useOnWindow()) };
    art[114] = { "loot.frm", frame(lootWindow()) };
    art[436] = { "invmaup.frm", frame(takeAllButton(KIT_BUTTON_UP)) };
    art[437] = { "invmadn.frm", frame(takeAllButton(KIT_BUTTON_DOWN)) };
    art[191] = { "mnusup.frm", frame(kitButton(17, 12, KIT_BUTTON_UP, "-", KIT_METAL)) };
    art[192] = { "mnusdn.frm", frame(kitButton(17, 12, KIT_BUTTON_DOWN, "-", KIT_METAL)) };
    art[193] = { "plusup.frm", frame(kitButton(16, 12, KIT_BUTTON_UP, "+", KIT_METAL)) };
    art[194] = { "plusdn.frm", frame(kitButton(16, 12, KIT_BUTTON_DOWN, "+", KIT_METAL)) };
    art[305] = { "counter.frm", frame(counterWindow()) };
    art[306] = { "timer.frm", frame(timerFace()) };
    art[307] = { "allup.frm", frame(allButton(false)) };
    art[308] = { "alldn.frm", frame(allButton(true)) };

    const std::pair<const char *, KitImage> pictures[] = { { "ipistol.frm", pistolPicture() },
        { "iammo.frm", ammoPicture() }, { "iarmor.frm", armorPicture() },
        { "idrug.frm", healingShotPicture() }, { "ichest.frm", chestPicture() },
        { "imoney.frm", coinsPicture() } };
    for (const auto &[name, picture] : pictures) {
        content.files[std::string("art/inven/") + name] = frame(picture);
    }

    std::string text = inventoryMessages();
    content.files["text/english/game/inventry.msg"] = Bytes(text.begin(), text.end());
}
