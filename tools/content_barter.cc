// The barter panel of the generated game: the wooden counter that slides in under the talking
// head, with the two body views at its ends, the player's and the merchant's goods on the
// shelves beside them, the two offer trays in the middle with their price plates, the arrows
// of each, and the OFFER and TALK buttons; a party member's variant reads TRADE; and the list
// arrows. Its lines are in the inventory's message file (content_inventory.cc).
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 190;

ContentInterfaceArt art(const std::string &name, const KitImage &image)
{
    return { name, kitFrmBytes(image) };
}

void label(KitImage &image, int x, int y, const std::string &text)
{
    kitText(image, x, y, text, kitColor(KIT_GOLD, 4), 1, true);
}

// A shelf of three 64 x 48 cells whose top-left cell is at (x, y), with rules between them.
void shelf(KitImage &image, int x, int y, KitRamp ramp)
{
    kitPanel(image, x - 4, y - 4, 72, 3 * 48 + 8, ramp, true, 2);
    kitFill(image, x - 2, y - 2, 68, 3 * 48 + 4, kitColor(ramp, 1));
    for (int row = 1; row < 3; row++) {
        kitFill(image, x + 2, y + 48 * row - 1, 60, 1, kitColor(ramp, 0));
    }
}

// A body view at (x, y): a window onto the ground the figure stands on.
void bodyWell(KitImage &image, int x, int y)
{
    kitPanel(image, x - 3, y - 3, 66, 106, KIT_STONE, true, 2);
    kitGradient(image, x, y, 60, 100, KIT_STONE, KIT_EARTH);
}

// An offer tray: its three rows from (x, 20) and the price plate under them, where the engine
// writes the total in white.
void tray(KitImage &image, int x)
{
    kitPanel(image, x - 4, 16, 72, 150, KIT_WOOD, true, 2);
    kitTexture(image, x - 2, 18, 68, 146, KIT_CLOTH, x);
    kitPanel(image, x - 4, 166, 84, 13, KIT_METAL, true, 1);
    kitFill(image, x - 2, 167, 80, 11, kitBlack());
}

KitImage barterPanel(bool partyMember)
{
    KitImage image = kitImage(kWidth, kHeight);
    kitPanel(image, 0, 0, kWidth, kHeight, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, kWidth - 6, kHeight - 6, KIT_WOOD, partyMember ? 420 : 111);

    bodyWell(image, 15, 25);
    bodyWell(image, 560, 25);
    label(image, 30, 131, "YOU");
    label(image, partyMember ? 571 : 566, 131, partyMember ? "ALLY" : "TRADER");

    // The goods on the shelves (this panel's x is the screen's x + 80 at the shelves).
    shelf(image, 109, 30, KIT_STONE);
    shelf(image, 468, 30, KIT_STONE);
    label(image, 109, 8, "YOUR GOODS");
    label(image, partyMember ? 476 : 470, 8, partyMember ? "THEIRS" : "FOR SALE");
    // The arrow wells beside the shelves.
    kitPanel(image, 186, 53, 30, 57, KIT_METAL, true, 1);
    kitPanel(image, 419, 53, 30, 57, KIT_METAL, true, 1);

    // The offer trays in the middle with their arrows between them and the shelves.
    tray(image, 249);
    tray(image, 334);
    label(image, 253, 6, "OFFER");
    label(image, 338, 6, partyMember ? "TAKE" : "ASK");
    kitPanel(image, 205, 110, 28, 52, KIT_METAL, true, 1);
    kitPanel(image, 410, 110, 28, 52, KIT_METAL, true, 1);

    // The OFFER and TALK buttons' plates: the red buttons sit at (41, 163) and (584, 162).
    kitPanel(image, 6, 157, 72, 26, KIT_STONE, false, 2);
    label(image, 12, 166, partyMember ? "TRADE" : "OFFER");
    kitPanel(image, 546, 156, 86, 26, KIT_STONE, false, 2);
    label(image, 553, 165, "TALK");

    for (int corner = 0; corner < 4; corner++) {
        int x = corner % 2 == 0 ? 8 : 627;
        int y = corner < 2 ? 6 : 180;
        kitFill(image, x, y, 4, 4, kitColor(KIT_GOLD, 3));
    }
    return image;
}

}  // namespace

void contentAddBarter(ContentSet &, ContentInterfaceArtMap &interfaceArt)
{
    interfaceArt[111] = art("barter.frm", barterPanel(false));
    interfaceArt[420] = art("barterp.frm", barterPanel(true));
    interfaceArt[100] = art("btrupout.frm", kitButton(23, 24, KIT_BUTTON_UP, "UP", KIT_METAL));
    interfaceArt[101] = art("btrupin.frm", kitButton(23, 24, KIT_BUTTON_DOWN, "UP", KIT_METAL));
    interfaceArt[93] = art("btrdnout.frm", kitButton(24, 25, KIT_BUTTON_UP, "DN", KIT_METAL));
    interfaceArt[94] = art("btrdnin.frm", kitButton(24, 25, KIT_BUTTON_DOWN, "DN", KIT_METAL));
}
