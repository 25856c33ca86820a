// The file pickers: a stone tablet with a green file list and its arrows, and the save picker's
// name field; and the texts of the editor's options, its questions and the printout added to
// "editor.msg". The options menu shares the game options' plate and buttons (220 to 222).
#include <map>
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes pickerFrame(const KitImage &image)
{
    return kitFrmBytes(image);
}

// The picker: title plate at the top, the list at (55, 49) with the arrows' socket left of it,
// and the done and cancel plates at buttonsY; the save picker's field sits under the list.
KitImage picker(bool save)
{
    int height = save ? 240 : 214;
    int buttonsY = save ? 210 : 183;
    KitImage image = kitImage(280, height);
    kitPanel(image, 0, 0, 280, height, KIT_STONE, false, 3);
    kitTexture(image, 3, 3, 274, height - 6, KIT_STONE, save ? 61 : 59);
    kitPlate(image, 40, 10, 210, 24);
    kitPanel(image, 33, 41, 20, 30, KIT_METAL, true, 1);
    kitSunkScreen(image, 55, 49, 190, 124);
    if (save) {
        kitSunkScreen(image, 55, 188, 190, 12);
    }
    kitPlate(image, 52, buttonsY, 96, 24);
    kitPlate(image, 157, buttonsY, 96, 24);
    // Bolts in the corners.
    for (int corner = 0; corner < 4; corner++) {
        int x = corner % 2 == 0 ? 8 : 268;
        int y = corner < 2 ? 8 : height - 12;
        kitFill(image, x, y, 4, 4, kitColor(KIT_METAL, 4));
        kitPut(image, x + 1, y + 1, kitColor(KIT_METAL, 1));
    }
    return image;
}

std::map<int, std::string> pickerMessages()
{
    return {
        { 600, "SAVE" },
        { 601, "LOAD" },
        { 602, "PRINT TO FILE" },
        { 603, "ERASE" },
        { 604, "DONE" },
        { 605, "Erase this character and" },
        { 606, "start again from the defaults?" },
        { 607, " saved." },
        { 609, "already exists." },
        { 610, "Write over it?" },
        { 611, "Could not write " },
        { 612, "Could not load the character file " },
        { 615, "The list of files could not be made." },
        { 616, "printout" },
        { 617, "hero" },
        { 620, "ASHVALE II" },
        { 621, "CHARACTER RECORD" },
        { 622, "hours" },
        { 623, " ::: Statistics ::: " },
        { 624, "Strength:" },
        { 625, "Hit Points:" },
        { 626, "Sequence:" },
        { 627, "Perception:" },
        { 628, "Armor Class:" },
        { 629, "Healing Rate:" },
        { 630, "Endurance:" },
        { 631, "Action Points:" },
        { 632, "Critical Chance:" },
        { 633, "Charisma:" },
        { 634, "Melee Damage:" },
        { 635, "Carry Weight:" },
        { 636, "Intelligence:" },
        { 637, "Damage Res.:" },
        { 638, "Agility:" },
        { 639, "Radiation Res.:" },
        { 640, "Luck:" },
        { 641, "Poison Res.:" },
        { 642, "  Name:" },
        // The sheet appends these to the line as they are: their spaces part the fields.
        { 643, " Age:" },
        { 644, "   Gender:" },
        { 645, "Male" },
        { 646, "Female" },
        { 647, " Level:" },
        { 648, "Exp:" },
        { 649, "Next Level:" },
        { 650, " ::: Traits ::: " },
        { 651, " ::: Perks ::: " },
        { 652, " ::: Karma ::: " },
        { 653, " ::: Skills ::: " },
        { 654, " ::: Inventory ::: " },
        { 655, "Total Weight:" },
        { 656, " ::: Addictions ::: " },
        { 657, " ::: Reputation ::: " },
    };
}

}  // namespace

void contentAddPickers(ContentSet &content, ContentInterfaceArtMap &art)
{
    auto add = [&](int index, const std::string &name, const KitImage &image) {
        if (art.count(index) == 0) {
            art[index] = { name, pickerFrame(image) };
        }
    };
    add(224, "lsfile.frm", picker(false));
    add(225, "ssfile.frm", picker(true));

    // Later records of a message file replace earlier ones of the same number.
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : pickerMessages()) {
        records.push_back({ std::to_string(number), "", text });
    }
    std::string text = messageFixtureText(records);
    Bytes &file = content.files["text/english/game/editor.msg"];
    file.insert(file.end(), text.begin(), text.end());
}
