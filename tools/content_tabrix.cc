// The wrist computer and the automap screen of the generated game: a steel wrist unit with a
// green monitor, a date and clock bar, labelled page buttons and a rest button; the greeting
// emblem, the month names and the drifting screensaver sprite; the automap's console with its
// scanner and close buttons and the detail lever; the texts of "tabrix.msg" and "quests.msg" and
// a small quest and holodisk table that the first map's variables open.
#include <cmath>
#include <ctype.h>
#include <map>
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "game_movie.h"
#include "message_writer.h"

namespace {

ContentInterfaceArt frameArt(const std::string &name, const KitImage &image)
{
    return { name, kitFrmBytes(image) };
}

std::string messageFile(const std::map<int, std::string> &entries)
{
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : entries) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

void putText(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = std::vector<unsigned char>(text.begin(), text.end());
}

// A sunk monitor of the terminal green.
void monitor(KitImage &image, int x, int y, int width, int height)
{
    kitPanel(image, x - 4, y - 4, width + 8, height + 8, KIT_METAL, true, 3);
    kitFill(image, x, y, width, height, kitColor(KIT_SCREEN_GREEN, 0));
    // Faint scan lines.
    for (int row = y + 1; row < y + height; row += 4) {
        kitFill(image, x, row, width, 1, kitBlack());
    }
}

void screw(KitImage &image, int x, int y)
{
    kitFill(image, x, y, 5, 5, kitColor(KIT_METAL, 1));
    kitFill(image, x + 1, y + 1, 3, 3, kitColor(KIT_METAL, 4));
    kitFill(image, x + 1, y + 2, 3, 1, kitColor(KIT_METAL, 0));
}

// The wrist unit: the date and clock bar at the top, the strap, the page labels beside the red
// buttons at x 53, and the monitor over the content area {254, 46, 628, 456}.
KitImage tabrixBackground()
{
    KitImage image = kitImage(640, 480, kitBlack());
    // The strap behind the unit.
    kitTexture(image, 0, 0, 640, 480, KIT_EARTH, 11);
    kitPanel(image, 6, 4, 628, 472, KIT_METAL, false, 4);
    kitTexture(image, 10, 8, 620, 464, KIT_METAL, 5);

    // Date and clock bar.
    kitPanel(image, 12, 9, 184, 33, KIT_METAL, true, 2);
    kitFill(image, 16, 13, 176, 25, kitBlack());
    kitFill(image, 18, 15, 22, 21, kitColor(KIT_SCREEN_GREEN, 0));
    kitFill(image, 44, 16, 33, 18, kitColor(KIT_SCREEN_GREEN, 0));
    kitFill(image, 81, 15, 40, 21, kitColor(KIT_SCREEN_GREEN, 0));
    kitFill(image, 153, 15, 40, 21, kitColor(KIT_SCREEN_GREEN, 0));
    kitText(image, 20, 46, "DAY", kitColor(KIT_GOLD, 4));
    kitText(image, 46, 46, "MONTH", kitColor(KIT_GOLD, 4));
    kitText(image, 88, 46, "YEAR", kitColor(KIT_GOLD, 4));
    kitText(image, 160, 46, "TIME", kitColor(KIT_GOLD, 4));

    // The maker's plate and a little sweep of the unit's radar over the left panel.
    kitPanel(image, 22, 70, 204, 92, KIT_METAL, true, 2);
    kitTextCentred(image, 124, 82, "ASHVALE", kitColor(KIT_GOLD, 5), 2, true);
    kitTextCentred(image, 124, 104, "WRIST COMPUTER", kitColor(KIT_GOLD, 3), 1, true);
    kitTextCentred(image, 124, 120, "MODEL II", kitColor(KIT_METAL, 5), 1);
    kitTextCentred(image, 124, 140, "PERSONAL ASSISTANT", kitColor(KIT_METAL, 5), 1);
    monitor(image, 46, 182, 156, 120);
    for (int ring = 1; ring <= 3; ring++) {
        int radius = ring * 18;
        for (int step = 0; step < 360; step += 2) {
            double angle = step * 3.14159265 / 180.0;
            kitPut(image, 124 + (int)(radius * 1.4 * std::cos(angle)),
                242 + (int)(radius * std::sin(angle)), kitColor(KIT_SCREEN_GREEN, 2));
        }
    }
    kitFill(image, 124, 242, 60, 1, kitColor(KIT_SCREEN_GREEN, 5));
    kitFill(image, 150, 226, 3, 3, kitColor(KIT_SCREEN_GREEN, 5));
    kitFill(image, 98, 260, 3, 3, kitColor(KIT_SCREEN_GREEN, 4));

    // The page buttons' plate: status, automaps, archives, close. The second of the five places
    // has no button; an engraved groove there reads as a divider, not as a missing button.
    kitPanel(image, 40, 330, 196, 140, KIT_METAL, true, 2);
    const std::pair<int, const char *> labels[] = { { 341, "STATUS" }, { 395, "AUTOMAPS" },
        { 422, "ARCHIVES" }, { 449, "CLOSE" } };
    kitFill(image, 56, 374, 164, 1, kitColor(KIT_METAL, 0));
    kitFill(image, 56, 375, 164, 1, kitColor(KIT_METAL, 5));
    for (const auto &[y, label] : labels) {
        kitFill(image, 51, y - 2, 19, 20, kitColor(KIT_METAL, 0));
        kitText(image, 78, y + 4, label, kitColor(KIT_GOLD, 4), 1, true);
    }

    monitor(image, 254, 46, 374, 410);
    for (int corner = 0; corner < 4; corner++) {
        screw(image, corner % 2 == 0 ? 240 : 636 - 9, corner < 2 ? 32 : 462);
    }
    return image;
}

// The greeting emblem: a gear round a green globe, with the maker's name under it.
KitImage greeting()
{
    KitImage image = kitImage(200, 150);
    int cx = 100;
    int cy = 62;
    for (int y = 0; y < 150; y++) {
        for (int x = 0; x < 200; x++) {
            int dx = x - cx;
            int dy = y - cy;
            int distance = dx * dx + dy * dy;
            double angle = std::atan2(dy, dx);
            bool tooth = std::cos(angle * 12) > 0.3;
            if (distance <= 38 * 38) {
                int shade = distance < 30 * 30 ? 3 + ((x + y) / 9) % 2 : 1;
                image.at(x, y) = (unsigned char)kitColor(KIT_SCREEN_GREEN, shade);
            } else if (distance <= 48 * 48 || (tooth && distance <= 56 * 56)) {
                image.at(x, y) = (unsigned char)kitColor(KIT_SCREEN_GREEN, 5);
            }
        }
    }
    // Meridians over the globe.
    for (int y = cy - 30; y <= cy + 30; y++) {
        kitPut(image, cx, y, kitColor(KIT_SCREEN_GREEN, 1));
    }
    kitFill(image, cx - 30, cy, 61, 1, kitColor(KIT_SCREEN_GREEN, 1));
    kitTextCentred(image, cx, 126, "ASHVALE", kitColor(KIT_SCREEN_GREEN, 5), 2);
    return image;
}

KitImage months()
{
    static const char *const kNames[12] = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG",
        "SEP", "OCT", "NOV", "DEC" };
    KitImage image = kitImage(29, 15 * 12, kitColor(KIT_SCREEN_GREEN, 0));
    for (int month = 0; month < 12; month++) {
        kitTextCentred(image, 14, 15 * month + 3, kNames[month], kitColor(KIT_SCREEN_GREEN, 5));
    }
    return image;
}

// A drifting green moth for the screensaver.
KitImage screensaverSprite()
{
    KitImage image = kitImage(36, 28);
    for (int y = 0; y < 28; y++) {
        for (int x = 0; x < 36; x++) {
            int dx = x < 18 ? 17 - x : x - 18;
            int dy = y - 13;
            if (dx * dx * 9 + dy * dy * 16 < 1500 && dx > 1) {
                image.at(x, y) = (unsigned char)kitColor(KIT_SCREEN_GREEN, dx % 6 < 2 ? 5 : 3);
            }
        }
    }
    kitFill(image, 17, 4, 2, 20, kitColor(KIT_GOLD, 4));
    kitOutline(image);
    return image;
}

KitImage automapBackground()
{
    KitImage image = kitImage(519, 480, kitBlack());
    kitPanel(image, 0, 0, 519, 480, KIT_METAL, false, 4);
    kitTexture(image, 4, 4, 511, 472, KIT_METAL, 17);
    // The map's screen, where the hexes land (x 51 to 452, y 8 to 408): near black with a faint
    // grid, so that the dim green of scenery stands out as well as the bright walls.
    kitPanel(image, 44, 4, 416, 410, KIT_METAL, true, 3);
    kitFill(image, 47, 6, 410, 405, kitNearest(0, 3, 1));
    for (int row = 10; row < 410; row += 20) {
        kitFill(image, 47, row, 410, 1, kitNearest(0, 8, 2));
    }
    for (int column = 55; column < 457; column += 20) {
        kitFill(image, column, 6, 1, 405, kitNearest(0, 8, 2));
    }
    // Labels beside the buttons at the bottom and over the detail lever.
    kitPanel(image, 100, 446, 120, 30, KIT_METAL, true, 2);
    kitText(image, 132, 457, "SCANNER", kitColor(KIT_GOLD, 4), 1, true);
    kitPanel(image, 266, 446, 100, 30, KIT_METAL, true, 2);
    kitText(image, 298, 457, "CLOSE", kitColor(KIT_GOLD, 4), 1, true);
    kitPanel(image, 452, 300, 52, 140, KIT_METAL, true, 2);
    kitTextCentred(image, 478, 308, "HIGH", kitColor(KIT_GOLD, 4), 1, true);
    kitTextCentred(image, 478, 326, "DETAIL", kitColor(KIT_GOLD, 3), 1);
    kitTextCentred(image, 478, 422, "LOW", kitColor(KIT_GOLD, 4), 1, true);
    kitTextCentred(image, 478, 40, "AUTO", kitColor(KIT_GOLD, 5), 1, true);
    kitTextCentred(image, 478, 52, "MAP", kitColor(KIT_GOLD, 5), 1, true);
    return image;
}

// The detail lever: up for high detail, pressed down for low.
KitImage detailLever(bool down)
{
    KitImage image = kitImage(42, 74);
    kitPanel(image, 0, 0, 42, 74, KIT_METAL, true, 2);
    kitFill(image, 19, 6, 4, 62, kitBlack());
    int knobY = down ? 46 : 8;
    kitPanel(image, 8, knobY, 26, 20, KIT_RED, false, 2);
    kitFill(image, 12, knobY + 9, 18, 2, kitColor(KIT_RED, 1));
    return image;
}

// The video archive names a movie after what it shows: the set's own movies
// (tools/content_story.cc) by their scenes, the others of the movie table, which the set does not
// carry, by their files.
std::string movieTitle(int movie)
{
    static const std::map<std::string, std::string> kTitles = {
        { "council.mve", "The Council of Haven" },
        { "gate.mve", "Arrival at Haven's Gate" },
    };
    std::string file = gameMovieGetFileName(movie);
    auto found = kTitles.find(file);
    if (found != kTitles.end()) {
        return found->second;
    }
    std::string stem = file.substr(0, file.find('.'));
    stem[0] = (char)toupper((unsigned char)stem[0]);
    return stem;
}

std::string tabrixTexts()
{
    std::map<int, std::string> entries = {
        { 100, "Happy New Year!" },
        { 101, "Happy Valentine's Day!" },
        { 102, "Beware of fools today." },
        { 103, "Founders' Day in Ashvale." },
        { 104, "Independence Day!" },
        { 105, "Happy Halloween!" },
        { 106, "Harvest Day." },
        { 107, "Merry Christmas!" },
        { 200, "MORE" },
        { 201, "BACK" },
        { 202, "QUESTS" },
        { 203, "No quests yet." },
        { 205, "AUTOMAPS" },
        { 206, "VIDEO ARCHIVES" },
        { 210, "Quests" },
        { 211, "HOLODISKS" },
        { 212, "of" },
        { 214, "DONE" },
        { 215, "You cannot rest here right now." },
        { 300, "ALARM CLOCK" },
        { 301, "Hit Points" },
        { 302, "Rest for ten minutes" },
        { 303, "Rest for thirty minutes" },
        { 304, "Rest for one hour" },
        { 305, "Rest for two hours" },
        { 306, "Rest for three hours" },
        { 307, "Rest for four hours" },
        { 308, "Rest for five hours" },
        { 309, "Rest for six hours" },
        { 310, "Rest until morning (8:00)" },
        { 311, "Rest until noon (12:00)" },
        { 312, "Rest until evening (18:00)" },
        { 313, "Rest until midnight (0:00)" },
        { 314, "Rest until healed" },
        { 315, "Rest until party is healed" },
        // The holodisk of the first map: its name, then its text.
        { 1000, "Haven Journal" },
        { 1001, "Day 1. The raiders came from the north-west" },
        { 1002, "at dusk. The guard held the door." },
        { 1003, "**END-PAR**" },
        { 1004, "Day 2. We hid the ammunition in the chest" },
        { 1005, "behind the door. Rats have the cellar now." },
        { 1006, "**END-PAR**" },
        { 1007, "Whoever reads this: trust the guard." },
        { 1008, "**END-DISK**" },
    };
    for (int movie = 2; movie <= 15; movie++) {
        entries[500 + movie] = movieTitle(movie);
    }
    return messageFile(entries);
}

std::string questTexts()
{
    return messageFile({ { 100, "Find out who attacks Haven." },
        { 101, "Open the door of the storehouse and look behind it." },
        { 102, "Come back to Haven from the road." },
        { 103, "Clear the rats from the cellar under Haven." } });
}

}  // namespace

void contentAddTabrix(ContentSet &content, ContentInterfaceArtMap &art)
{
    art[127] = frameArt("tabrix.frm", tabrixBackground());
    art[128] = frameArt("tbxnote.frm", kitImage(4, 4));
    art[129] = frameArt("months.frm", months());
    art[130] = frameArt("tbxmap.frm", kitImage(4, 4));
    art[131] = frameArt("alarmdn.frm", kitButton(30, 20, KIT_BUTTON_DOWN, "REST", KIT_METAL));
    art[132] = frameArt("alarmup.frm", kitButton(30, 20, KIT_BUTTON_UP, "REST", KIT_METAL));
    art[133] = frameArt("tbxlogo.frm", greeting());
    art[226] = frameArt("tbxsaver.frm", screensaverSprite());
    art[171] = frameArt("automap.frm", automapBackground());
    art[172] = frameArt("autoup.frm", detailLever(false));
    art[173] = frameArt("autodn.frm", detailLever(true));

    const std::string game = "text/english/game/";
    putText(content, game + "tabrix.msg", tabrixTexts());
    putText(content, game + "quests.msg", questTexts());
    // Location 1500 is Haven in the map messages. Each quest shows once it is given and is done
    // from its next value: the rats from the guard's work, the door from his word of the
    // storehouse, the raiders from his warning, the way back from the first road out.
    std::string quests = "# location, description, variable, shown from, done from\n";
    const std::pair<int, int> rows[] = { { 103, CONTENT_GVAR_RAT_QUEST },
        { 100, CONTENT_GVAR_RAIDER_QUEST }, { 101, CONTENT_GVAR_DOOR_QUEST },
        { 102, CONTENT_GVAR_RETURN_QUEST } };
    for (const auto &[description, variable] : rows) {
        quests += "1500, " + std::to_string(description) + ", " + std::to_string(variable) + ", "
            + std::to_string(CONTENT_QUEST_GIVEN) + ", "
            + std::to_string(variable == CONTENT_GVAR_RAT_QUEST ? CONTENT_QUEST_RATS_DEAD
                                                                : CONTENT_QUEST_FINISHED)
            + "\n";
    }
    putText(content, "data/quests.txt", quests);
    putText(content, "data/holodisk.txt",
        "# variable, name, first text message\n"
        "1, 1000, 1001\n");
}
