// The character selector's background: a title, the portrait frame, dark insets where the engine
// writes the name, stats, derived values, tags and traits and the biography, and the plates with
// the labels of the take, modify, create and back buttons and the paging arrows.
#include <string>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"

namespace {

constexpr int kLine = 10;  // the line height of the text font the selector writes with

// A dark inset where the engine writes green text.
void screen(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x, y, width, height, KIT_METAL, true, 2);
    kitFill(image, x + 2, y + 2, width - 4, height - 4, kitColor(KIT_SCREEN_GREEN, 0));
}

void label(KitImage &image, int x, int y, const std::string &text)
{
    kitText(image, x, y, text, kitColor(KIT_GOLD, 5), 2, true);
}

void hint(KitImage &image, int y, const std::string &text)
{
    kitTextCentred(image, 320, y, text, kitColor(KIT_SAND, 5), 1, true);
}

KitImage background()
{
    KitImage image = kitImage(640, 480);
    kitTexture(image, 0, 0, 640, 480, KIT_STONE, 41);
    kitPanel(image, 0, 0, 640, 480, KIT_STONE, false, 3);
    kitTextCentred(image, 336, 3, "CHOOSE YOUR CHARACTER", kitColor(KIT_GOLD, 5), 2, true);

    // The information area; the engine clears it from here before drawing each premade.
    kitPanel(image, 12, 28, 616, 318, KIT_METAL, false, 3);
    kitTexture(image, 15, 31, 610, 312, KIT_METAL, 43);

    // The portrait under the face, and a plate below it.
    kitPanel(image, 19, 15, 116, 116, KIT_METAL, false, 3);
    kitFill(image, 25, 21, 104, 104, kitBlack());
    kitPanel(image, 27, 138, 100, 20, KIT_METAL, true, 1);
    kitTextCentred(image, 77, 144, "PREMADE", kitColor(KIT_GOLD, 4), 1, true);

    // Name, primary stats, hit points and derived values, tags and traits.
    screen(image, 228, 35, 180, kLine + 8);
    screen(image, 222, 36 + 3 * kLine, 206, 7 * kLine + 8);
    screen(image, 222, 36 + 11 * kLine, 206, 4 * kLine + 8);
    screen(image, 222, 36 + 16 * kLine, 206, 5 * kLine + 8);
    kitText(image, 150, 40 + 3 * kLine, "STATS", kitColor(KIT_GOLD, 5), 1, true);
    kitText(image, 150, 40 + 11 * kLine, "HEALTH", kitColor(KIT_GOLD, 5), 1, true);
    kitText(image, 150, 40 + 16 * kLine, "SKILLS", kitColor(KIT_GOLD, 5), 1, true);
    kitText(image, 150, 40 + 19 * kLine, "TRAITS", kitColor(KIT_GOLD, 5), 1, true);

    // The biography column.
    // Its tab stands on it, clear of the title above.
    kitPanel(image, 432, 23, 204, 11, KIT_WOOD, false, 1);
    screen(image, 432, 34, 204, 244);
    kitTextCentred(image, 534, 25, "BIOGRAPHY", kitColor(KIT_GOLD, 5), 1, true);

    // Take, the paging arrows and modify.
    kitPanel(image, 72, 316, 80, 28, KIT_METAL, false, 2);
    label(image, 100, 324, "TAKE");
    kitPanel(image, 286, 314, 58, 30, KIT_METAL, true, 2);
    kitPanel(image, 426, 314, 118, 28, KIT_METAL, false, 2);
    label(image, 455, 321, "MODIFY");

    // Create and back, with how the screen is used between them.
    kitPanel(image, 60, 356, 520, 110, KIT_WOOD, false, 2);
    kitPanel(image, 72, 418, 116, 30, KIT_METAL, false, 2);
    label(image, 100, 426, "CREATE");
    kitPanel(image, 453, 418, 96, 30, KIT_METAL, false, 2);
    label(image, 481, 426, "BACK");
    hint(image, 368, "Page through the premade characters with the arrows.");
    hint(image, 382, "TAKE starts the game with the one shown; MODIFY changes it first;");
    hint(image, 396, "CREATE builds a new character of your own.");
    return image;
}

}  // namespace

void contentAddSelector(ContentSet &, ContentInterfaceArtMap &art)
{
    art[174] = { "select.frm", frmBuild(frmSingleDirection({ kitFrame(background()) })).bytes };
}
