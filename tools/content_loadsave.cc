// The save and load screens, the options menu and the pause window of the generated game: a
// wooden desk with a green slot list and a framed picture of the saved game, a column of metal
// buttons, a small pause plate; and the texts of "LSGAME.MSG".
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

// The frame of the saved game's picture; the picture itself is the engine's.
void pictureFrame(KitImage &image, int x, int y)
{
    kitPanel(image, x, y, 275, 170, KIT_WOOD, false, 3);
    kitPanel(image, x + 22, y + 15, 231, 140, KIT_METAL, true, 2);
    kitFill(image, x + 26, y + 19, 223, 132, kitBlack());
    for (int corner = 0; corner < 4; corner++) {
        int cx = corner % 2 == 0 ? x + 8 : x + 275 - 12;
        int cy = corner < 2 ? y + 7 : y + 170 - 11;
        kitFill(image, cx, cy, 4, 4, kitColor(KIT_GOLD, 3));
    }
}

KitImage loadSaveBackground()
{
    KitImage image = kitImage(640, 480);
    kitPanel(image, 0, 0, 640, 480, KIT_WOOD, false, 4);
    kitTexture(image, 4, 4, 632, 472, KIT_WOOD, 237);
    // The title plate and the list with its arrows.
    kitPlate(image, 40, 20, 250, 26);
    kitPanel(image, 28, 52, 270, 400, KIT_STONE, false, 2);
    kitSunkScreen(image, 55, 84, 230, 356);
    // The socket of the shared up and down arrows.
    kitPanel(image, 32, 55, 19, 30, KIT_METAL, true, 1);
    // The picture, the details under it and the two buttons' plate.
    pictureFrame(image, 340, 39);
    kitPanel(image, 384, 242, 188, 84, KIT_STONE, false, 2);
    kitSunkScreen(image, 396, 254, 164, 60);
    kitPlate(image, 380, 340, 230, 34);
    kitPanel(image, 388, 346, 20, 22, KIT_STONE, true, 1);
    kitPanel(image, 492, 346, 20, 22, KIT_STONE, true, 1);
    // A few scraps on the desk: the game's own papers and a pen.
    kitPanel(image, 330, 396, 110, 60, KIT_CLOTH, false, 1);
    for (int line = 0; line < 5; line++) {
        kitFill(image, 338, 404 + line * 10, 90 - line * 9, 2, kitColor(KIT_CLOTH, 1));
    }
    kitFill(image, 460, 420, 120, 4, kitColor(KIT_RED, 2));
    kitFill(image, 580, 420, 12, 4, kitColor(KIT_GOLD, 4));
    return image;
}

// The picture of a slot that holds no usable save: static on a dark screen.
KitImage noPicture()
{
    KitImage image = kitImage(275, 170);
    pictureFrame(image, 0, 0);
    unsigned int noise = 239;
    for (int y = 19; y < 151; y++) {
        for (int x = 26; x < 249; x++) {
            noise = noise * 1103515245u + 12345u;
            image.at(x, y) = (unsigned char)kitColor(KIT_STONE, (int)((noise >> 16) % 3));
        }
    }
    kitPanel(image, 82, 72, 111, 24, KIT_METAL, false, 1);
    kitTextCentred(image, 137, 80, "NO PICTURE", kitColor(KIT_GOLD, 4), 1, true);
    return image;
}

KitImage descriptionBox()
{
    KitImage image = kitImage(270, 84);
    kitPanel(image, 0, 0, 270, 84, KIT_STONE, false, 3);
    kitPlate(image, 10, 3, 250, 18);
    kitPlate(image, 28, 52, 236, 28);
    kitSunkScreen(image, 24, 33, 222, 14);
    kitPanel(image, 31, 55, 20, 22, KIT_STONE, true, 1);
    kitPanel(image, 157, 55, 20, 22, KIT_STONE, true, 1);
    return image;
}

KitImage optionsBackground()
{
    KitImage image = kitImage(170, 182);
    kitPanel(image, 0, 0, 170, 182, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 164, 176, KIT_WOOD, 220);
    kitPanel(image, 8, 12, 154, 158, KIT_STONE, true, 2);
    return image;
}

// The menu writes its labels in olive: they read on black.
KitImage optionsButton(bool pressed)
{
    KitImage image = kitButton(144, 27, pressed ? KIT_BUTTON_DOWN : KIT_BUTTON_UP, "", KIT_METAL);
    kitFill(image, 3, 3, 138, 21, kitBlack());
    return image;
}

KitImage pauseBackground()
{
    KitImage image = kitImage(190, 84);
    kitPanel(image, 0, 0, 190, 84, KIT_WOOD, false, 3);
    kitTexture(image, 3, 3, 184, 78, KIT_WOOD, 208);
    kitPlate(image, 8, 6, 174, 28);
    return image;
}

std::string lsgameTexts()
{
    std::vector<MessageFixtureRecord> records;
    const std::vector<std::pair<int, std::string>> texts = { { 100, "LOAD GAME" },
        { 101, "QUICK LOAD" }, { 102, "SAVE GAME" }, { 103, "QUICK SAVE" }, { 104, "DONE" },
        { 105, "CANCEL" }, { 106, "Error!" }, { 107, "Cannot read the saved games in" },
        { 109, "SAVE SLOT" }, { 110, "LOAD SLOT" }, { 111, "EMPTY" }, { 112, "CORRUPT SAVE FILE" },
        { 113, "OLDER VERSION" }, { 114, "An empty slot." }, { 115, "This save is damaged." },
        { 116, "A save of an older version." }, { 117, "JAN" }, { 118, "FEB" }, { 119, "MAR" },
        { 120, "APR" }, { 121, "MAY" }, { 122, "JUN" }, { 123, "JUL" }, { 124, "AUG" },
        { 125, "SEP" }, { 126, "OCT" }, { 127, "NOV" }, { 128, "DEC" },
        { 130, "DESCRIBE THE GAME" }, { 131, "Save over this game?" }, { 132, "Error!" },
        { 133, "The game could not be saved." }, { 134, "Error!" },
        { 135, "The game could not be loaded." }, { 136, "This saved game cannot be used." },
        { 140, "Game saved." }, { 141, "Game loaded." } };
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

}  // namespace

void contentAddLoadSave(ContentSet &content, ContentInterfaceArtMap &interfaceArt)
{
    interfaceArt[237] = art("lsgame.frm", loadSaveBackground());
    interfaceArt[238] = art("lscover.frm", descriptionBox());
    interfaceArt[239] = art("lsnopic.frm", noPicture());
    interfaceArt[220] = art("opbase.frm", optionsBackground());
    interfaceArt[221] = art("opbtnoff.frm", optionsButton(false));
    interfaceArt[222] = art("opbtnon.frm", optionsButton(true));
    interfaceArt[208] = art("pausewin.frm", pauseBackground());

    std::string texts = lsgameTexts();
    content.files["text/english/game/LSGAME.MSG"] =
        std::vector<unsigned char>(texts.begin(), texts.end());
}
