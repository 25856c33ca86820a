// The character editor's art: the two backgrounds (creation and level-up) with their stat,
// derived-stat, skill, trait and folder areas and the info card, the name, age and sex strips,
// the small plus, minus, toggle, scroll and slider buttons, the folder tabs, the card pictures
// (art of the last type), and the texts of "editor.msg".
#include <map>
#include <string>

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

constexpr int kStatY[7] = { 37, 70, 103, 136, 169, 202, 235 };
const char *const kStatLabels[7] = { "STR", "PER", "END", "CHA", "INT", "AGI", "LCK" };

// A dark inset where the engine draws green text.
void screen(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x, y, width, height, KIT_STONE, true, 2);
    kitFill(image, x + 2, y + 2, width - 4, height - 4, kitColor(KIT_STONE, 0));
}

KitImage background(bool creation)
{
    KitImage image = kitImage(640, 480);
    kitTexture(image, 0, 0, 640, 480, KIT_METAL, creation ? 17 : 23);
    kitPanel(image, 0, 0, 640, 480, KIT_METAL, false, 3);

    // The top strip behind the name, age and sex plates.
    kitPanel(image, 4, 0, 352, 30, KIT_WOOD, true, 1);

    // Primary stats: each row a label plate, the two-digit window and the value word.
    kitPanel(image, 12, 32, 168, 236, KIT_STONE, false, 2);
    for (int stat = 0; stat < 7; stat++) {
        int y = kStatY[stat];
        kitPanel(image, 18, y, 36, 24, KIT_WOOD, false, 1);
        kitTextCentred(image, 36, y + 9, kStatLabels[stat], kitColor(KIT_GOLD, 5), 1, true);
        kitFill(image, 56, y - 2, 32, 28, kitBlack());
        screen(image, 100, y + 4, 48, 16);
    }

    // The points box, or the level and experience lines.
    if (creation) {
        kitPanel(image, 8, 276, 156, 36, KIT_STONE, false, 2);
        kitFill(image, 124, 280, 32, 28, kitBlack());
    } else {
        screen(image, 26, 276, 134, 40);
    }

    // Hit points and damage states, then the derived stats.
    screen(image, 188, 40, 128, 118);
    screen(image, 188, 173, 128, 140);

    // The skill list with the slider's groove and the counter of tags or points.
    kitPanel(image, 340, 0, 300, 258, KIT_STONE, false, 2);
    screen(image, 374, 22, 242, 204);
    kitFill(image, 598, 22, 12, 204, kitColor(KIT_METAL, 1));
    kitPanel(image, 396, 228, 171, 26, KIT_WOOD, false, 1);
    kitFill(image, 520, 228, 32, 26, kitBlack());

    if (creation) {
        // The optional traits: two columns of eight with their toggles.
        kitPanel(image, 12, 320, 322, 156, KIT_STONE, false, 2);
        screen(image, 40, 348, 256, 124);
    } else {
        // The folders: tabs above a list with its scroll buttons. The list's lines and counts
        // run to x 314 and the arrows start at 317: a thin rim between them.
        kitPanel(image, 6, 320, 332, 152, KIT_STONE, false, 2);
        kitPanel(image, 28, 358, 288, 110, KIT_STONE, true, 1);
        kitFill(image, 29, 359, 286, 108, kitColor(KIT_STONE, 0));
    }

    // The info card: paper in a frame.
    kitPanel(image, 341, 263, 285, 178, KIT_WOOD, false, 3);
    kitFill(image, 345, 267, 277, 170, kitColor(KIT_SAND, 5));
    for (int y = 267; y < 437; y += 9) {
        kitFill(image, 348, y + 8, 130, 1, kitColor(KIT_SAND, 4));
    }

    // The three red buttons' plate; the engine writes their labels.
    kitPanel(image, 336, 448, 300, 28, KIT_WOOD, false, 2);
    return image;
}

// A plate of the top strip; the engine writes the name, age or sex on it.
KitImage strip(int width, bool pressed)
{
    KitImage image = kitImage(width, 26);
    kitPanel(image, 0, 0, width, 26, pressed ? KIT_METAL : KIT_WOOD, pressed, 2);
    return image;
}

KitImage solid(int width, int height)
{
    return kitImage(width, height, kitColor(KIT_METAL, 3));
}

// Three tabs, the chosen one raised; the engine writes their labels.
KitImage folderTabs(int chosen)
{
    KitImage image = kitImage(298, 30);
    for (int tab = 0; tab < 3; tab++) {
        bool up = tab == chosen;
        // The editor writes the other folders' names in dim olive: they read on pale sand.
        kitPanel(image, tab * 99, up ? 0 : 4, 98, up ? 30 : 26, up ? KIT_WOOD : KIT_SAND, !up, 2);
        if (!up) {
            kitFill(image, tab * 99 + 2, 6, 94, 22, kitColor(KIT_SAND, 5));
        }
    }
    return image;
}

KitImage sign(const std::string &label, KitButtonState state)
{
    return kitButton(14, 14, state, label, KIT_RED, false);
}

KitImage slider()
{
    KitImage image = kitImage(24, 22);
    for (int y = 0; y < 22; y++) {
        int half = 11 - (y < 11 ? 11 - y : y - 10);
        kitFill(image, 0, y, 4 + half, 1, kitColor(KIT_GOLD, 2 + half / 3));
    }
    kitFill(image, 4, 9, 20, 4, kitColor(KIT_GOLD, 4));
    kitOutline(image);
    return image;
}

KitImage toggle(bool down)
{
    KitImage image = kitImage(15, 11);
    kitPanel(image, 2, 1, 11, 9, KIT_RED, down, 1);
    if (down) {
        kitFill(image, 5, 4, 5, 3, kitColor(KIT_GOLD, 5));
    }
    return image;
}

// The card pictures, by their number: a sketch on black, so that the card's text wraps short
// of it.
enum Motif {
    MOTIF_FIGURE,
    MOTIF_STAR,
    MOTIF_HEART,
    MOTIF_FLASK,
    MOTIF_SHIELD,
    MOTIF_BOOK,
    MOTIF_PISTOL,
    MOTIF_KNIFE,
    MOTIF_BOX,
    MOTIF_COINS,
    MOTIF_COUNT,
};

Motif motifOf(int number)
{
    if (number <= 6) {
        return MOTIF_FIGURE;
    }
    if (number <= 9) {
        return MOTIF_STAR;
    }
    if (number == 10) {
        return MOTIF_HEART;
    }
    if (number <= 17) {
        return MOTIF_FLASK;
    }
    if (number <= 26 || number == 83) {
        return MOTIF_SHIELD;
    }
    if (number == 27) {
        return MOTIF_BOOK;
    }
    if (number <= 30) {
        return MOTIF_PISTOL;
    }
    if (number <= 33) {
        return MOTIF_KNIFE;
    }
    if (number <= 35) {
        return MOTIF_FLASK;
    }
    if (number <= 41) {
        return MOTIF_BOX;
    }
    if (number <= 45) {
        return MOTIF_COINS;
    }
    return (Motif)(number % MOTIF_COUNT);
}

KitImage cardPicture(Motif motif)
{
    KitImage image = kitImage(128, 112, kitBlack());
    kitPanel(image, 4, 4, 120, 104, KIT_SAND, true, 1);
    kitFill(image, 6, 6, 116, 100, kitColor(KIT_SAND, 4));
    switch (motif) {
        case MOTIF_FIGURE:
            kitFigure(image, 64, 10, 90, KIT_CLOTH, KIT_WOOD);
            break;
        case MOTIF_STAR:
            for (int y = 0; y < 60; y++) {
                int half = y < 30 ? y / 2 : (60 - y) / 2;
                kitFill(image, 64 - half, 26 + y, 2 * half + 1, 1, kitColor(KIT_GOLD, 4));
                kitFill(image, 34 + y / 3, 50, 60 - 2 * (y / 3), 4, kitColor(KIT_GOLD, 5));
            }
            break;
        case MOTIF_HEART:
            for (int y = 0; y < 50; y++) {
                int half = y < 15 ? 20 + y : 35 - (y - 15);
                kitFill(image, 64 - half, 30 + y, 2 * half, 1, kitColor(KIT_RED, 3 + (y < 10)));
            }
            kitFill(image, 62, 30, 4, 10, kitColor(KIT_SAND, 4));
            break;
        case MOTIF_FLASK:
            kitItem(image, 24, 20, 80, KIT_ITEM_FLASK);
            break;
        case MOTIF_SHIELD:
            for (int y = 0; y < 70; y++) {
                int half = y < 40 ? 30 : 30 - (y - 40);
                kitFill(
                    image, 64 - half, 20 + y, 2 * half, 1, kitColor(KIT_METAL, 2 + (y % 20 < 10)));
            }
            break;
        case MOTIF_BOOK:
            kitPanel(image, 24, 28, 80, 56, KIT_CLOTH, false, 2);
            kitFill(image, 63, 28, 2, 56, kitColor(KIT_CLOTH, 0));
            break;
        case MOTIF_PISTOL:
            kitItem(image, 24, 20, 80, KIT_ITEM_PISTOL);
            break;
        case MOTIF_KNIFE:
            kitItem(image, 24, 20, 80, KIT_ITEM_KNIFE);
            break;
        case MOTIF_BOX:
            kitItem(image, 24, 20, 80, KIT_ITEM_BOX);
            break;
        case MOTIF_COINS:
        default:
            kitItem(image, 24, 20, 80, KIT_ITEM_COINS);
            break;
    }
    return image;
}

std::string editorMessages()
{
    std::map<int, std::string> texts = {
        { 100, "DONE" },
        { 101, "OPTIONS" },
        { 102, "CANCEL" },
        { 103, "PRINT" },
        { 104, "AGE" },
        { 107, "MALE" },
        { 108, "FEMALE" },
        { 109, "PERKS" },
        { 110, "KARMA" },
        { 111, "KILLS" },
        { 112, "SKILL POINTS" },
        { 113, "Level:" },
        { 114, "Exp:" },
        { 115, "Next Level:" },
        { 116, "CHAR POINTS" },
        { 117, "SKILLS" },
        { 118, "You have unspent character points." },
        { 119, "Spend them before you go on." },
        { 120, "Character Points" },
        { 121, "Points left to spread over the seven primary statistics." },
        { 122, "Next Level" },
        { 123, "The experience needed to reach the next level." },
        { 130, "Skill Points" },
        { 131, "Points to spend on skills, gained with each level." },
        { 132, "This skill is at its maximum." },
        { 133, "It cannot be raised any further." },
        { 134, "This skill cannot be lowered" },
        { 135, "below what it was when you came here." },
        { 136, "You have no skill points left." },
        { 137, "Default:" },
        { 138, "TAG SKILLS" },
        { 139, "OPTIONAL TRAITS" },
        { 140, "You have already tagged" },
        { 141, "all the skills you may." },
        { 142, "You still have skills" },
        { 143, "to tag." },
        { 144, "Tag Skills" },
        { 145, "Tagged skills grow twice as fast. Choose three." },
        { 146, "Optional Traits" },
        { 147, "Up to two traits, each with a good side and a bad one." },
        { 148, "You already have" },
        { 149, "two traits." },
        { 150, "Skills" },
        { 151, "What the character knows how to do, in percent." },
        { 157, "A statistic is above 10." },
        { 158, "Lower it before you go on." },
        { 160, "Keep the name None?" },
        { 161, "Your character has no name of its own." },
        { 175, "Next:" },
        { 200, "Awful" },
        { 201, "V.Bad" },
        { 202, "Bad" },
        { 203, "Poor" },
        { 204, "Fair" },
        { 205, "Avrg" },
        { 206, "Good" },
        { 207, "V.Good" },
        { 208, "Great" },
        { 209, "Super" },
        { 210, "Heroic" },
        { 300, "Hit Points" },
        { 301, "Action Pts" },
        { 302, "Armor Class" },
        { 304, "Melee Dmg" },
        { 305, "Damage Res." },
        { 306, "Poison Res." },
        { 307, "Rad. Res." },
        { 308, "Sequence" },
        { 309, "Healing Rate" },
        { 310, "Critical" },
        { 311, "Carry Wt." },
        { 312, "Poisoned" },
        { 313, "Radiated" },
        { 314, "Eye Damage" },
        { 315, "Crip. R.Arm" },
        { 316, "Crip. L.Arm" },
        { 317, "Crip. R.Leg" },
        { 318, "Crip. L.Leg" },
        { 400, "Poison works in the blood until it is cured or wears off." },
        { 401, "Radiation sickness saps strength and health." },
        { 402, "A damaged eye makes every shot harder." },
        { 403, "A crippled right arm cannot hold a weapon well." },
        { 404, "A crippled left arm cannot hold a weapon well." },
        { 405, "A crippled right leg slows every step." },
        { 406, "A crippled left leg slows every step." },
        // The months, read by the date line ("/") and the printout as well.
        { 500, "January" },
        { 501, "February" },
        { 502, "March" },
        { 503, "April" },
        { 504, "May" },
        { 505, "June" },
        { 506, "July" },
        { 507, "August" },
        { 508, "September" },
        { 509, "October" },
        { 510, "November" },
        { 511, "December" },
    };
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

}  // namespace

void contentAddEditor(ContentSet &content, ContentInterfaceArtMap &art)
{
    // An index another screen already draws keeps its art.
    auto add = [&](int index, const std::string &name, const KitImage &image) {
        if (art.count(index) == 0) {
            art[index] = { name, frame(image) };
        }
    };
    add(169, "edtrcrte.frm", background(true));
    add(177, "edtrlvup.frm", background(false));
    add(175, "agemask.frm", solid(124, 26));
    add(176, "ageon.frm", strip(124, false));
    add(204, "ageoff.frm", strip(124, true));
    add(183, "namemask.frm", solid(124, 26));
    add(184, "nameoff.frm", strip(124, true));
    add(185, "nameon.frm", strip(124, false));
    add(187, "sexmask.frm", solid(94, 26));
    add(188, "sexon.frm", strip(94, false));
    add(189, "sexoff.frm", strip(94, true));
    add(181, "dnarwoff.frm", kitButton(14, 12, KIT_BUTTON_UP, "v", KIT_METAL));
    add(182, "dnarwon.frm", kitButton(14, 12, KIT_BUTTON_DOWN, "v", KIT_METAL));
    add(199, "uparwoff.frm", kitButton(14, 12, KIT_BUTTON_UP, "^", KIT_METAL));
    add(200, "uparwon.frm", kitButton(14, 12, KIT_BUTTON_DOWN, "^", KIT_METAL));
    add(186, "tabmask.frm", solid(298, 30));
    add(178, "karmafdr.frm", folderTabs(1));
    add(179, "killsfdr.frm", folderTabs(2));
    add(180, "perksfdr.frm", folderTabs(0));
    add(190, "slider.frm", slider());
    add(191, "minusoff.frm", sign("-", KIT_BUTTON_UP));
    add(192, "minuson.frm", sign("-", KIT_BUTTON_DOWN));
    add(193, "plusoff.frm", sign("+", KIT_BUTTON_UP));
    add(194, "pluson.frm", sign("+", KIT_BUTTON_DOWN));
    add(215, "tgskloff.frm", toggle(false));
    add(216, "tgsklon.frm", toggle(true));

    // Card pictures: the last art type's list, by picture number.
    std::vector<std::string> cards;
    for (int number = 0; number < 120; number++) {
        cards.push_back("edcard" + std::to_string(motifOf(number)) + ".frm");
    }
    for (int motif = 0; motif < MOTIF_COUNT; motif++) {
        content.files["art/mervane/edcard" + std::to_string(motif) + ".frm"] =
            frame(cardPicture((Motif)motif));
    }
    content.files["art/mervane/mervane.lst"] = artListBuild(cards);

    std::string texts = editorMessages();
    content.files["text/english/game/editor.msg"] = Bytes(texts.begin(), texts.end());
}
