/*
 * Runs the engine's own readers over a content folder and gathers what they refuse as lines of the
 * form "file: what is wrong". contentLint starts the world on the folder, lets one Lint object run
 * its checks in turn and stops the world again. Some checks walk lists and tables to see that what
 * they name loads; others follow a table of what each screen opens and look for blank art, absent
 * texts and missing sounds or movies. The checks share the problem list, and the map names found
 * in the world tables are loaded in a later step, so their order matters.
 */
#include "content_lint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "character_editor.h"
#include "character_editor_folders.h"
#include "compat.h"
#include "config.h"
#include "content_writer.h"
#include "critter.h"
#include "db.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "endgame.h"
#include "game.h"
#include "game_movie.h"
#include "interface_font.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "proto.h"
#include "text_font.h"

namespace {

namespace fs = std::filesystem;

using Item = ContentScreenItem;

constexpr int kFirstCycledSlot = 229;  // colour cycling animates the slots from here to 254

// By screen: the interface art (by its index in the art list), movies, sounds and messages it
// opens. Art that a screen locks with the rest but never draws is left out: the character
// editor's 38, 195 to 198, 206, 207 and 219, the wrist computer's 128 and 130.
const std::vector<ContentScreenItem> kScreenTable = {
    { "main menu", Item::ART, 140, 140 },
    { "main menu", Item::ART, 299, 300 },
    { "main menu", Item::MESSAGE, 9, 14, "misc.msg" },
    { "main menu: intro", Item::MOVIE, 1, 1 },
    { "main menu: intro", Item::MOVIE, 16, 16 },
    { "opening", Item::MOVIE, 0, 0 },
    { "new game", Item::MOVIE, 2, 2 },
    { "arrival at Haven", Item::MOVIE, 3, 3 },
    { "death screen", Item::ART, 309, 309 },
    { "death screen: subtitles", Item::TEXT, 0, CONTENT_DEATH_ENDINGS - 1, "cuts/nar_%d.TXT" },
    { "help screen", Item::ART, 297, 297 },
    // The in-game mouse: cursors, the hex cursor by mode, the action menu's pictures (each
    // with its highlighted one) and the frames it draws into.
    // Art 0, the bouncing cursor, rests where move mode left it: the set draws it clear.
    { "mouse", Item::SURFACE, 0, 1 },
    { "mouse", Item::ART, 249, 251 },
    { "mouse", Item::ART, 266, 281 },
    { "mouse", Item::ART, 285, 285 },
    { "mouse", Item::ART, 293, 293 },
    { "mouse", Item::ART, 295, 295 },
    { "mouse", Item::ART, 310, 310 },
    { "mouse", Item::ART, 328, 335 },
    { "action menu", Item::ART, 252, 265 },
    { "action menu", Item::ART, 301, 304 },
    { "action menu", Item::ART, 434, 435 },
    { "action menu", Item::SURFACE, 282, 284 },
    { "action menu", Item::SOUND, 0, 0, "iaccuxx1" },
    { "interface bar", Item::ART, 16, 18 },
    { "interface bar", Item::ART, 6, 7 },
    { "interface bar", Item::ART, 10, 10 },
    { "interface bar", Item::ART, 13, 13 },
    { "interface bar", Item::ART, 31, 32 },
    { "interface bar", Item::ART, 46, 47 },
    { "interface bar", Item::ART, 56, 59 },
    { "interface bar", Item::ART, 73, 73 },
    { "interface bar", Item::ART, 82, 85 },
    { "interface bar", Item::ART, 104, 110 },
    { "interface bar", Item::ART, 126, 126 },
    { "interface bar: indicator boxes", Item::MESSAGE, 100, 104, "intrface.msg" },
    { "interface bar: item slot", Item::ART, 40, 45 },
    { "interface bar: item slot", Item::ART, 117, 117 },
    { "interface bar: item slot", Item::ART, 288, 292 },
    { "interface bar: item slot", Item::ART, 294, 294 },
    { "interface bar: item slot", Item::ART, 421, 432 },
    { "interface bar", Item::SOUND, 0, 0, "iciboxx1" },
    { "interface bar", Item::SOUND, 0, 0, "icibcxx1" },
    { "interface bar", Item::SOUND, 0, 0, "icombat1" },
    { "interface bar", Item::SOUND, 0, 0, "icombat2" },
    { "interface bar", Item::SOUND, 0, 0, "icsxxxx1" },
    { "interface bar", Item::SOUND, 0, 0, "iisxxxx1" },
    { "interface bar", Item::SOUND, 0, 0, "isdxxxx1" },
    { "buttons", Item::ART, 8, 9 },
    { "buttons", Item::SOUND, 0, 0, "ib1p1xx1" },
    { "buttons", Item::SOUND, 0, 0, "ib1lu1x1" },
    { "buttons", Item::SOUND, 0, 0, "ib2p1xx1" },
    { "buttons", Item::SOUND, 0, 0, "ib2lu1x1" },
    { "buttons", Item::SOUND, 0, 0, "ib3p1xx1" },
    { "buttons", Item::SOUND, 0, 0, "ib3lu1x1" },
    { "buttons", Item::SOUND, 0, 0, "toggle" },
    { "skill picker", Item::ART, 119, 121 },
    { "skill picker", Item::ART, 170, 170 },
    { "skill picker", Item::MESSAGE, 100, 109, "mervane.msg" },
    // What using a skill on something says, whether it works or does nothing.
    { "skill use", Item::MESSAGE, 500, 503, "skill.msg" },
    { "skill use", Item::MESSAGE, 505, 505, "skill.msg" },
    { "skill use", Item::MESSAGE, 510, 510, "skill.msg" },
    { "skill use", Item::MESSAGE, 512, 514, "skill.msg" },
    { "skill use", Item::MESSAGE, 520, 521, "skill.msg" },
    { "skill use", Item::MESSAGE, 525, 526, "skill.msg" },
    { "skill use", Item::MESSAGE, 530, 534, "skill.msg" },
    { "skill use", Item::MESSAGE, 551, 553, "skill.msg" },
    { "skill use", Item::MESSAGE, 590, 592, "skill.msg" },
    { "skill use", Item::MESSAGE, 1000, 1005, "skill.msg" },
    { "skill use", Item::MESSAGE, 1100, 1104, "skill.msg" },
    { "inventory", Item::ART, 48, 54 },
    { "inventory", Item::ART, 286, 286 },
    { "inventory", Item::MESSAGE, 0, 26, "inventry.msg" },
    { "inventory: stealing", Item::MESSAGE, 29, 29, "inventry.msg" },
    { "inventory: loot", Item::MESSAGE, 31, 31, "inventry.msg" },
    { "inventory: loot", Item::MESSAGE, 50, 50, "inventry.msg" },
    { "barter", Item::MESSAGE, 27, 28, "inventry.msg" },
    { "barter", Item::MESSAGE, 30, 30, "inventry.msg" },
    { "barter", Item::MESSAGE, 32, 32, "inventry.msg" },
    { "inventory: items", Item::MESSAGE, 1, 2, "item.msg" },
    { "inventory: items", Item::MESSAGE, 10, 10, "item.msg" },
    { "inventory: items", Item::SOUND, 0, 0, "ipickup1" },
    { "inventory: items", Item::SOUND, 0, 0, "iputdown" },
    // What the monitor says of picking up, using and reloading where the engine has a word.
    { "monitor: items", Item::MESSAGE, 582, 582, "proto.msg" },
    { "monitor: items", Item::MESSAGE, 902, 902, "proto.msg" },
    { "monitor: items", Item::MESSAGE, 905, 905, "proto.msg" },
    { "monitor: items", Item::MESSAGE, 2001, 2001, "misc.msg" },
    { "monitor: items", Item::MESSAGE, 5000, 5002, "misc.msg" },
    { "monitor: items", Item::MESSAGE, 8000, 8001, "misc.msg" },
    { "use-on", Item::ART, 113, 113 },
    { "loot", Item::ART, 114, 114 },
    { "loot", Item::ART, 436, 437 },
    { "barter", Item::ART, 111, 111 },
    { "quantity and timer", Item::ART, 191, 194 },
    { "quantity and timer", Item::ART, 305, 308 },
    { "load and save", Item::ART, 181, 182 },
    { "load and save", Item::ART, 199, 200 },
    { "load and save", Item::ART, 237, 239 },
    { "options", Item::ART, 208, 209 },
    { "options", Item::ART, 220, 222 },
    { "options", Item::MESSAGE, 0, 4, "options.msg" },
    { "options", Item::MESSAGE, 100, 122, "options.msg" },
    { "options", Item::MESSAGE, 300, 301, "options.msg" },
    { "preferences", Item::ART, 240, 245 },
    { "preferences", Item::ART, 247, 247 },
    { "message box", Item::ART, 217, 218 },
    { "message box", Item::MESSAGE, 100, 103, "DBOX.MSG" },
    { "file pickers", Item::ART, 224, 225 },
    { "character editor", Item::ART, 86, 86 },
    { "character editor", Item::ART, 122, 125 },
    { "character editor", Item::ART, 169, 170 },
    { "character editor", Item::ART, 175, 194 },
    { "character editor", Item::ART, 199, 200 },
    { "character editor", Item::ART, 204, 205 },
    { "character editor", Item::ART, 208, 216 },
    { "character editor", Item::ART, 220, 222 },
    { "character editor", Item::MESSAGE, 100, 104, "editor.msg" },
    { "character editor", Item::MESSAGE, 107, 158, "editor.msg" },
    { "character editor", Item::MESSAGE, 160, 161, "editor.msg" },
    { "character editor", Item::MESSAGE, 175, 175, "editor.msg" },
    { "character editor", Item::MESSAGE, 200, 210, "editor.msg" },
    { "character editor", Item::MESSAGE, 300, 302, "editor.msg" },
    { "character editor", Item::MESSAGE, 304, 318, "editor.msg" },
    { "character editor", Item::MESSAGE, 400, 406, "editor.msg" },
    { "character editor: options", Item::MESSAGE, 600, 607, "editor.msg" },
    { "character editor: options", Item::MESSAGE, 609, 612, "editor.msg" },
    { "character editor: options", Item::MESSAGE, 615, 617, "editor.msg" },
    { "character editor: printout", Item::MESSAGE, 620, 657, "editor.msg" },
    { "character editor: addictions", Item::MESSAGE, 1004, 1011, "editor.msg" },
    { "character editor: addictions", Item::MESSAGE, 1104, 1111, "editor.msg" },
    { "character editor: reputation", Item::MESSAGE, 2000, 2006, "editor.msg" },
    { "character editor: reputation", Item::MESSAGE, 2100, 2106, "editor.msg" },
    { "character editor: folders", Item::MESSAGE, 4000, 4001, "editor.msg" },
    { "character editor: folders", Item::MESSAGE, 4100, 4101, "editor.msg" },
    // The months: the date line ("/") and the printout.
    { "date line", Item::MESSAGE, 500, 511, "editor.msg" },
    { "character editor", Item::MESSAGE, 100, 106, "stat.msg" },
    { "character editor", Item::MESSAGE, 200, 206, "stat.msg" },
    { "character editor", Item::MESSAGE, 301, 310, "stat.msg" },
    { "character editor", Item::MESSAGE, 100, 117, "skill.msg" },
    { "character editor", Item::MESSAGE, 200, 217, "skill.msg" },
    { "character editor", Item::MESSAGE, 300, 317, "skill.msg" },
    { "character editor", Item::MESSAGE, 100, 115, "trait.msg" },
    { "character editor", Item::MESSAGE, 200, 215, "trait.msg" },
    { "character editor: perks", Item::MESSAGE, 101, 219, "perk.msg" },
    { "character editor: perks", Item::MESSAGE, 1101, 1219, "perk.msg" },
    { "character editor", Item::SOUND, 0, 0, "levelup" },
    { "character selector", Item::ART, 174, 174 },
    { "wrist computer", Item::ART, 127, 127 },
    { "wrist computer", Item::ART, 129, 129 },
    { "wrist computer", Item::ART, 131, 133 },
    { "wrist computer", Item::ART, 226, 226 },
    { "automap", Item::ART, 171, 173 },
    { "world map", Item::ART, 129, 129 },
    { "world map", Item::ART, 136, 136 },
    { "world map", Item::ART, 138, 139 },
    { "world map", Item::ART, 154, 155 },
    { "world map", Item::ART, 168, 168 },
    { "world map", Item::ART, 223, 223 },
    { "world map", Item::ART, 336, 338 },
    { "world map", Item::ART, 363, 367 },
    { "world map", Item::ART, 433, 433 },
    { "world map", Item::ART, 438, 446 },
    { "world map", Item::MESSAGE, 1004, 1004, "worldmap.msg" },
    { "world map: the car", Item::MESSAGE, 1502, 1502, "worldmap.msg" },
    { "world map: encounters", Item::MESSAGE, 2998, 3000, "worldmap.msg" },
    { "world map: town map entrances", Item::MESSAGE, 200, 201, "worldmap.msg" },
    { "world map: town map entrances", Item::MESSAGE, 210, 210, "worldmap.msg" },
    { "world map: an encounter slipped past", Item::MESSAGE, 8500, 8500, "misc.msg" },
    { "world map: known places", Item::MESSAGE, 1500, 1501, "map.msg" },
    { "maps: a map that cannot be loaded", Item::MESSAGE, 100, 100, "map.msg" },
    { "conversation", Item::ART, 95, 99 },
    { "conversation", Item::ART, 102, 103 },
    { "conversation", Item::ART, 116, 116 },  // 115, the light from the top right, is dark
    { "elevators", Item::ART, 141, 151 },
    { "elevators", Item::ART, 388, 388 },
    { "called shot", Item::ART, 118, 118 },
};

// The index is the object type number, which art() compares with OBJ_TYPE_CRITTER and
// OBJ_TYPE_HEAD, so the order must follow those numbers. One word serves as both folder and list
// name: "items" gives art/items/items.lst.
const char *const kArtTypes[11] = { "items", "critters", "scenery", "walls", "tiles", "misc",
    "intrface", "inven", "heads", "backgrnd", "mervane" };
// The index becomes the top byte of a prototype number in world(), so this order is fixed as well.
const char *const kProtoTypes[6] = { "items", "critters", "scenery", "walls", "tiles", "misc" };

// A list's entries: the first word of each line, empty lines skipped.
std::vector<std::string> listLines(const fs::path &path)
{
    // An empty line between others stays as an empty entry, because a line's position is its
    // number in the engine: dropping it would shift the numbers of all later lines. A file that
    // cannot be opened yields no entries.
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Anything after a blank, comma or semicolon is a remark or an extra field: "abc.frm ;
        // door" gives "abc.frm". The file is read as binary, so '\r' is a stop too; without it,
        // names from files with CRLF line ends would carry it along. With no stop found the whole
        // line is taken.
        size_t end = line.find_first_of(" \t\r,;");
        lines.push_back(line.substr(0, end));
    }
    // Empty lines at the end number nothing, so they are dropped and not reported as broken
    // entries.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// The engine's readers are given paths with backslashes, while std::filesystem and the problem
// lines use forward slashes. The path is taken by value, so the caller's string keeps its form for
// the report.
std::string backslashed(std::string path)
{
    for (char &c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

// The state of one run. root serves the checks that look at the disk directly, and problems grows
// in the order in which things are found. The methods that call engine readers need the world
// started on the same root, which contentLint sees to.
struct Lint {
    fs::path root;
    std::vector<std::string> problems;

    void problem(const std::string &file, const std::string &what)
    {
        problems.push_back(file + ": " + what);
    }

    // On true the caller holds a filled config and must free it. On false the problem is already
    // reported and the config freed, so the caller simply goes on to its next table.
    bool readConfig(Config *config, const std::string &path)
    {
        configInit(config);
        if (!configRead(config, backslashed(path).c_str(), true)) {
            problem(path, "the configuration reader refuses it");
            configFree(config);
            return false;
        }
        return true;
    }

    // Loads what every line of the eleven art lists names. A missing list is one problem and the
    // next type goes on. An empty line inside a list counts as refused, since it takes up a number
    // that has no art.
    void art()
    {
        for (int type = 0; type < 11; type++) {
            std::string folder = std::string("art/") + kArtTypes[type] + "/";
            std::string list = folder + kArtTypes[type] + ".lst";
            if (!fs::exists(root / list)) {
                problem(list, "missing");
                continue;
            }
            std::vector<std::string> lines = listLines(root / list);
            for (size_t index = 0; index < lines.size(); index++) {
                // A critter line names the base of its frames: the standing frame must load.
                std::string name = lines[index] + (type == OBJ_TYPE_CRITTER ? "aa.frm" : "");
                // An empty line is not passed to the reader, as the path would then be the bare
                // folder, or for a critter just the ending "aa.frm".
                Art *art =
                    lines[index].empty() ? nullptr : artLoad(backslashed(folder + name).c_str());
                // A talking head's line names the base of its sheets: its neutral lips must load.
                if (art == nullptr && type == OBJ_TYPE_HEAD && !lines[index].empty()) {
                    name = lines[index] + "np.frm";
                    art = artLoad(backslashed(folder + name).c_str());
                }
                if (art == nullptr) {
                    problem(list,
                        "line " + std::to_string(index + 1) + " names \"" + name
                            + "\", which the art reader refuses");
                }
                internal_free(art);
            }
        }
    }

    // Tries every .msg file below text/english, subfolders included. The reader takes names
    // relative to that folder, so "game/misc.msg" is passed as "game\misc.msg", while the report
    // shows the full path.
    void messages()
    {
        fs::path text = root / "text" / "english";
        if (!fs::exists(text)) {
            problem("text/english", "missing");
            return;
        }
        for (const auto &entry : fs::recursive_directory_iterator(text)) {
            std::string name = fs::relative(entry.path(), text).string();
            std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".msg" && extension != ".MSG")) {
                continue;
            }
            MessageList list;
            messageListInit(&list);
            if (!messageListLoad(&list, backslashed(name).c_str())) {
                problem("text/english/" + name, "the message reader refuses it");
            }
            // The list is freed after a refused load too, since messageListInit has already set it
            // up.
            messageListFree(&list);
        }
    }

    // Font files are optional: one that is absent is no problem, one that is present must load.
    // Text fonts are tried singly, but the interface fonts load together in one call, so the
    // culprit has to be found from the debug output.
    void fonts()
    {
        for (int font = 0; font < TEXT_FONT_COUNT; font++) {
            std::string name = "font" + std::to_string(font) + ".fon";
            if (fs::exists(root / name) && textFontLoad(font) != 0) {
                problem(name, "the font reader refuses it");
            }
        }
        // The capture has to begin before the fonts are loaded again, because the reader's
        // messages about single files are what the loop further down searches. The exit before the
        // init makes the load start afresh.
        DebugCapture capture;
        interfaceFontsExit();
        int result = interfaceFontsInit();
        if (result == 0 && fs::exists(root / "font1.aaf")) {
            // The monitor starts every message with it; without a glyph it is an empty column.
            interfaceFontSetCurrentImpl(DISPLAY_MONITOR_FONT);
            if (interfaceFontGetCharacterWidthImpl(DISPLAY_MONITOR_BULLET) <= 0) {
                problem("font1.aaf", "the monitor's bullet has no glyph");
            }
        }
        interfaceFontsExit();
        for (int font = 0; font < INTERFACE_FONT_COUNT; font++) {
            std::string name = "font" + std::to_string(font) + ".aaf";
            // A failed load does not say which file caused it, so every interface font that is
            // present is then reported. After a successful one, just the files whose names turned
            // up in the debug output are.
            if (fs::exists(root / name) && (result != 0 || capture.contains(name))) {
                problem(name, "the interface font reader refuses it");
            }
        }
    }

    // Walks the numbered sections of the map, city and world map tables and checks that the keys
    // are there. The same Config serves one table after another, which works because readConfig
    // sets it up anew and each branch frees it. It also fills mapFiles, which world() needs later.
    void worldTables()
    {
        Config config;
        if (readConfig(&config, "data/maps.txt")) {
            // Maps 000 to 002 are the map table's unused slots; every other map must load (below).
            for (int map = 0;; map++) {
                char section[16];
                snprintf(section, sizeof(section), "Map %03d", map);
                char *name;
                // The first number without a lookup_name ends the table, so sections after a gap
                // in the numbering are not looked at.
                if (!configGetString(&config, section, "lookup_name", &name)) {
                    break;
                }
                char *file;
                if (!configGetString(&config, section, "map_name", &file)) {
                    problem("data/maps.txt", std::string(section) + " has no map_name");
                } else if (map >= CONTENT_MAP_HAVEN) {
                    // The name is copied into a string of its own and so outlives the config,
                    // which is freed before the maps are loaded.
                    mapFiles.push_back(std::string(file) + ".MAP");
                }
            }
            configFree(&config);
        }

        if (readConfig(&config, "data/city.txt")) {
            int areas = 0;
            while (true) {
                char section[16];
                snprintf(section, sizeof(section), "Area %02d", areas);
                char *value;
                // townmap_art_idx marks an area as present and the count stops at the first
                // section without it. If Area 03 lacks the key, the count is 3 and the comparison
                // with CONTENT_AREA_COUNT reports the difference.
                if (!configGetString(&config, section, "townmap_art_idx", &value)) {
                    break;
                }
                for (const char *key : { "area_name", "world_pos", "start_state", "size" }) {
                    if (!configGetString(&config, section, key, &value)) {
                        problem("data/city.txt", std::string(section) + " has no " + key);
                    }
                }
                areas++;
            }
            if (areas != CONTENT_AREA_COUNT) {
                problem("data/city.txt",
                    "has " + std::to_string(areas) + " areas, the world map needs "
                        + std::to_string(CONTENT_AREA_COUNT));
            }
            configFree(&config);
        }

        if (readConfig(&config, "data/worldmap.txt")) {
            // The number itself is not used; the call is made to learn whether the key is there.
            int perRow;
            if (!configGetInt(&config, "Tile Data", "num_horizontal_tiles", &perRow, 0)) {
                problem("data/worldmap.txt", "[Tile Data] has no num_horizontal_tiles");
            }
            int tiles = 0;
            for (;; tiles++) {
                std::string section = "Tile " + std::to_string(tiles);
                char *value;
                if (!configGetString(&config, section.c_str(), "art_idx", &value)) {
                    break;
                }
                // A world tile has 7 by 6 sub-tiles, with keys from "0_0" to "6_5". All 42 are
                // looked up, so each missing one gets its own line.
                for (int x = 0; x < 7; x++) {
                    for (int y = 0; y < 6; y++) {
                        std::string key = std::to_string(x) + "_" + std::to_string(y);
                        if (!configGetString(&config, section.c_str(), key.c_str(), &value)) {
                            problem("data/worldmap.txt", section + " has no sub-tile " + key);
                        }
                    }
                }
            }
            if (tiles == 0) {
                problem("data/worldmap.txt", "has no world tile");
            }
            configFree(&config);
        }

        // For these two tables it is enough here that the reader accepts them. The values in
        // ai.txt are looked at separately.
        for (const char *table : { "data/party.txt", "data/ai.txt" }) {
            if (readConfig(&config, table)) {
                configFree(&config);
            }
        }
        aiFrequencies();
    }

    // A packet's frequencies are one chance in so many: below 1 the AI draws from an empty range.
    void aiFrequencies()
    {
        std::ifstream in(root / "data" / "ai.txt");
        std::string line;
        std::string section;
        while (std::getline(in, line)) {
            // The plain text is read here and not the config, so the last header seen is kept to
            // tell which packet a bad line belongs to.
            if (line.rfind("[", 0) == 0) {
                section = line.substr(0, line.find(']') + 1);
            }
            for (const char *key : { "secondary_freq=", "called_freq=" }) {
                // rfind with position 0 matches at the start of the line only, so a key inside
                // other text does not count. atoi gives 0 for a value without digits, so
                // "called_freq=" with nothing after it is reported just like "called_freq=0".
                if (line.rfind(key, 0) == 0 && atoi(line.c_str() + strlen(key)) < 1) {
                    problem("data/ai.txt", section + " " + line + " is below 1");
                }
            }
        }
    }

    // The splash folder is optional, but every file in it must be readable as a splash, whatever
    // its extension.
    void splashes()
    {
        if (!fs::exists(root / "art" / "splash")) {
            return;
        }
        for (const auto &entry : fs::directory_iterator(root / "art" / "splash")) {
            std::string name = "art/splash/" + entry.path().filename().string();
            XFile *stream = fileOpen(backslashed(name).c_str(), "rb");
            SplashImage image;
            // The reader is not called when the file did not open. The image is freed only after a
            // successful read, while the stream is closed after a failed one as well.
            if (stream == nullptr || splashImageRead(stream, &image) != 0) {
                problem(name, "the splash reader refuses it");
            } else {
                splashImageFree(&image);
            }
            if (stream != nullptr) {
                fileClose(stream);
            }
        }
    }

    // Checks the table twice: the records are counted here by hand, then the engine's reader goes
    // over the same file. The count is needed because a reader can accept a table that is well
    // formed but too short.
    void deathEndings()
    {
        std::ifstream in(root / "data" / "enddeath.txt");
        if (!in) {
            problem("data/enddeath.txt", "missing");
            return;
        }
        int records = 0;
        std::string line;
        while (std::getline(in, line)) {
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') {
                continue;
            }
            int fields = 0;
            // strtok_r writes terminators into the text it splits, so it works on a copy that is
            // freed afterwards. It treats a run of separators as one, so "1, 2" is two fields and
            // an empty field between two commas is not counted.
            char *copy = strdup(line.c_str());
            char *save = nullptr;
            for (char *field = strtok_r(copy, " \t,\r", &save); field != nullptr;
                 field = strtok_r(nullptr, " \t,\r", &save)) {
                fields++;
            }
            free(copy);
            // A line with fewer than seven fields is no record and adds nothing, so a damaged line
            // can bring the count below 13.
            records += fields >= 7 ? 1 : 0;
        }
        // The thirteenth record is the narration of a death while variable 491 is set.
        if (records < 13) {
            problem("data/enddeath.txt", "has " + std::to_string(records) + " records, not 13");
        }
        if (endgameDeathEndingInit() != 0) {
            problem("data/enddeath.txt", "the death endings' reader refuses it");
        }
        endgameDeathEndingExit();
    }

    // The character editor's karma folder reads both tables at every opening.
    void editorFolders()
    {
        // A table that reads without error but holds no rows is a problem too, as the folder would
        // then have nothing to show. Both tables are freed afterwards, whatever the result.
        if (karmaInit() != 0 || gKarmaEntriesLength == 0) {
            problem("data/karmavar.txt", "the karma folder's reader finds no rows");
        }
        if (genericReputationInit() != 0 || gGenericReputationEntriesLength == 0) {
            problem("data/genrep.txt", "the karma folder's reader finds no titles");
        }
        karmaFree();
        genericReputationFree();
    }

    // Loads the objects the world is built from: prototypes, then maps, then the ready-made
    // characters. worldTables() must have run before, because with mapFiles still empty no map
    // would be tried and none reported.
    void world()
    {
        // The global variables were read by the start; the death endings use variable 491.
        if (gGameGlobalVarsLength < 492) {
            problem("data/obrin13.gam",
                "holds " + std::to_string(gGameGlobalVarsLength) + " variables, fewer than 492");
        }
        for (int type = 0; type < 6; type++) {
            std::string list =
                std::string("proto/") + kProtoTypes[type] + "/" + kProtoTypes[type] + ".lst";
            std::vector<std::string> lines = listLines(root / list);
            for (size_t index = 0; index < lines.size(); index++) {
                Proto *proto;
                // A prototype number has the type in its top byte and the line number, counted
                // from 1, below it: the first critter is (1 << 24) | 1 = 0x01000001. Empty lines
                // kept by listLines are therefore tried under their own number.
                if (protoGetProto((type << 24) | (int)(index + 1), &proto) != 0) {
                    problem(list,
                        "line " + std::to_string(index + 1) + " (" + lines[index]
                            + ") does not load");
                }
            }
        }
        for (const std::string &map : mapFiles) {
            if (mapLoadByName(map.c_str()) != 0) {
                problem("maps/" + map, "the map reader refuses it");
            }
        }
        if (fs::exists(root / "premade")) {
            for (const auto &entry : fs::directory_iterator(root / "premade")) {
                // Other files may lie in the folder, so anything without the .gcd ending is passed
                // over and not reported.
                if (entry.path().extension() != ".gcd") {
                    continue;
                }
                std::string name = "premade/" + entry.path().filename().string();
                if (gcdLoad(backslashed(name).c_str()) != 0) {
                    problem(name, "the character reader refuses it");
                }
            }
        }
    }

    // Map file names with their ".MAP" ending, put in by worldTables() and loaded by world().
    // Numbers below CONTENT_MAP_HAVEN are left out.
    std::vector<std::string> mapFiles;

    // The name most lines of the interface list give: the placeholder of the numbers no screen
    // shows.
    std::string placeholder()
    {
        // The most frequent name wins. The map is sorted by name and the comparison is strict, so
        // of two names with equal counts the alphabetically first is kept. A list without lines
        // gives an empty string.
        std::map<std::string, int> counts;
        for (const std::string &line : listLines(root / "art/intrface/intrface.lst")) {
            counts[line]++;
        }
        std::string most;
        for (const auto &[name, count] : counts) {
            if (most.empty() || count > counts[most]) {
                most = name;
            }
        }
        return most;
    }

    // A file of the set whatever the case of its name.
    bool exists(const std::string &path)
    {
        // The question goes to the engine's file layer and not to std::filesystem, so the answer
        // is the one the game itself would get. A file of length 0 counts as missing.
        int size;
        return dbGetFileSize(backslashed(path).c_str(), &size) == 0 && size > 0;
    }

    // Checks a range of interface art for one screen. A number can fail in four ways, tested in
    // this order: it has no line, it names the placeholder, the file does not load, or the picture
    // is blank. One line is reported per number, since each failure skips the later tests.
    void screenArt(const Item &item, const std::string &blank)
    {
        const std::string list = "art/intrface/intrface.lst";
        for (int index = item.first; index <= item.last; index++) {
            std::string what = std::string(item.screen) + ": art " + std::to_string(index);
            char name[16];
            if (artCopyFileName(OBJ_TYPE_INTERFACE, index, name) != 0) {
                problem(list, what + " has no line");
                continue;
            }
            // The comparison ignores case, as the list may spell the placeholder differently from
            // line to line. This comes before loading, because the placeholder may well load and
            // would then pass as real art.
            if (compat_stricmp(name, blank.c_str()) == 0) {
                problem(list, what + " is the blank placeholder \"" + blank + "\"");
                continue;
            }
            Art *art = artLoad(backslashed("art/intrface/" + std::string(name)).c_str());
            unsigned char *pixels = art != nullptr ? artGetFrameData(art, 0, 0) : nullptr;
            if (pixels == nullptr) {
                problem(list, what + " names \"" + name + "\", which does not load");
            } else if (item.kind == Item::ART) {
                // Colour 0 is transparent, so a picture made of nothing else shows nothing.
                // SURFACE entries skip this test because a clear picture is right for them. Just
                // the first frame of the first direction is looked at, and a size of 0 also counts
                // as empty, since all_of is true for no pixels.
                size_t size = (size_t)artGetWidth(art, 0, 0) * artGetHeight(art, 0, 0);
                if (std::all_of(pixels, pixels + size, [](unsigned char p) { return p == 0; })) {
                    problem(list, what + " (\"" + name + "\") is empty: nothing is drawn");
                }
            }
            internal_free(art);
        }
    }

    // Checks that every number in the range has a text and that the text is more than a filler. If
    // the file does not load, one problem is enough and the numbers are not tried one by one.
    void screenMessages(const Item &item)
    {
        std::string file = std::string("text/english/game/") + item.name;
        MessageList list;
        messageListInit(&list);
        if (!messageListLoad(&list, (std::string("game\\") + item.name).c_str())) {
            problem(file, std::string(item.screen) + ": does not load");
            messageListFree(&list);
            return;
        }
        // A filler text consists of the file's stem and the message number: for misc.msg and
        // number 9 that is "misc 9". The stem is cut once before the loop, and the comparison
        // ignores case, so "MISC 9" is found too.
        std::string stem = item.name;
        stem = stem.substr(0, stem.find('.'));
        for (int number = item.first; number <= item.last; number++) {
            MessageListItem message;
            message.number = number;
            std::string what = std::string(item.screen) + ": message " + std::to_string(number);
            // A number without an entry and an entry with an empty text look the same on the
            // screen, so they share one report. The text is read only after the look-up succeeds,
            // as a failed one need not fill it in.
            if (!messageListGetItem(&list, &message) || message.text[0] == '\0') {
                problem(file, what + " is missing");
            } else if (compat_stricmp(message.text, (stem + " " + std::to_string(number)).c_str())
                == 0) {
                problem(file, what + " only names itself (\"" + message.text + "\")");
            }
        }
        messageListFree(&list);
    }

    // Text the engine draws through the colour table must not land on a slot that colour
    // cycling animates: it would flicker through the cycle's colours.
    void colourTable()
    {
        std::ifstream in(root / "color.pal", std::ios::binary);
        std::vector<unsigned char> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The table follows the first 768 bytes and has one byte for each of the 32768 colours.
        // The size test keeps the loop inside the data, and a file that cannot be opened fails it
        // as well.
        if (bytes.size() < 768 + 32768) {
            problem("color.pal", "has no colour table");
            return;
        }
        for (int rgb = 0; rgb < 32768; rgb++) {
            int index = bytes[768 + rgb];
            // The byte is the palette slot a colour is drawn with. If the byte for colour 5 is
            // 230, the report says that 0x0005 maps to slot 230. The test has no upper bound, so
            // slot 255 is refused too. The first hit ends the check, as one bad table could
            // otherwise fill the report with thousands of lines.
            if (index >= kFirstCycledSlot) {
                char text[96];
                snprintf(text, sizeof(text),
                    "colour 0x%04X maps to slot %d, which colour cycling animates", rgb, index);
                problem("color.pal", text);
                return;
            }
        }
    }

    // A stat's value reads the same word in the character editor and everywhere else.
    void valueWords()
    {
        // Both lists are set up before either is loaded. When the first load fails the second is
        // not tried, yet both are freed at the end.
        MessageList editor;
        MessageList stats;
        messageListInit(&editor);
        messageListInit(&stats);
        if (messageListLoad(&editor, "game\\editor.msg")
            && messageListLoad(&stats, "game\\stat.msg")) {
            for (int value = 1; value <= 10; value++) {
                MessageListItem word;
                MessageListItem other;
                // The two files number the same ten words differently: value 1 is message 200 in
                // editor.msg and 301 in stat.msg, value 10 is 209 and 310. A word missing on
                // either side is skipped here, because the screen table covers both ranges and
                // screenMessages() reports it.
                word.number = 199 + value;
                other.number = 300 + value;
                if (messageListGetItem(&editor, &word) && messageListGetItem(&stats, &other)
                    && strcmp(word.text, other.text) != 0) {
                    problem("text/english/game/stat.msg",
                        "value " + std::to_string(value) + " reads \"" + other.text
                            + "\", the character editor's \"" + word.text + "\"");
                }
            }
        }
        messageListFree(&editor);
        messageListFree(&stats);
    }

    // Goes through the screen table and picks the check by the kind of entry. Art and messages are
    // opened and looked into; movies, sounds and plain texts only have to exist and not be empty.
    // The placeholder is worked out once, since it is the same for all art entries.
    void screens()
    {
        std::string blank = placeholder();
        for (const Item &item : contentScreenTable()) {
            switch (item.kind) {
                case Item::ART:
                case Item::SURFACE:
                    screenArt(item, blank);
                    break;
                case Item::MOVIE:
                    for (int movie = item.first; movie <= item.last; movie++) {
                        std::string path = std::string("art/cuts/") + gameMovieGetFileName(movie);
                        if (!exists(path)) {
                            problem(path,
                                std::string(item.screen) + ": movie " + std::to_string(movie)
                                    + " is missing");
                        }
                    }
                    break;
                case Item::SOUND:
                    // A sound is known by its name alone, without folder or ending, and the
                    // entry's first and last numbers play no part.
                    if (!exists(std::string("sound/sfx/") + item.name + ".acm")) {
                        problem(std::string("sound/sfx/") + item.name + ".acm",
                            std::string(item.screen) + ": the sound is missing");
                    }
                    break;
                case Item::MESSAGE:
                    screenMessages(item);
                    break;
                case Item::TEXT:
                    for (int number = item.first; number <= item.last; number++) {
                        std::string path = std::string("text/english/") + item.name;
                        // The name holds "%d" where the number goes, so "cuts/nar_%d.TXT" becomes
                        // "cuts/nar_0.TXT" for 0. A TEXT entry must contain it: without it find
                        // gives npos and replace throws out_of_range.
                        path.replace(path.find("%d"), 2, std::to_string(number));
                        if (!exists(path)) {
                            problem(path, std::string(item.screen) + ": the text is missing");
                        }
                    }
                    break;
            }
        }
    }
};

}  // namespace

// Hands out a reference to the table itself, so nothing is copied and it stays valid until the
// program ends. Lint::screens() reads the table through this function too.
const std::vector<ContentScreenItem> &contentScreenTable()
{
    return kScreenTable;
}

// Reads message texts straight from the bytes, without the engine's reader and so without a
// started world. Anything that does not fit the pattern of a record is passed over in silence.
// When a number occurs twice, the later text replaces the earlier one.
std::map<int, std::string> contentMessageTexts(const std::vector<unsigned char> &bytes)
{
    // A record is a number, a second field that is dropped, and the text, each in braces:
    // "{100}{}{Hello}" gives 100 and "Hello". A text may run over several lines, as [^}] also
    // matches line ends, and it stops at the first closing brace. The pattern is static, so it is
    // built once.
    static const std::regex record(R"(\{([-+]?[0-9]+)\}\{[^}]*\}\s*\{([^}]*)\})");
    // The regex iterators point into this string, so it needs a name and must live as long as the
    // loop; a temporary would be gone after the first step.
    std::string text(bytes.begin(), bytes.end());
    std::map<int, std::string> messages;
    for (std::sregex_iterator at(text.begin(), text.end(), record), end; at != end; ++at) {
        // stoi takes the sign that the pattern allows, and throws out_of_range for a number that
        // does not fit an int.
        messages[std::stoi((*at)[1].str())] = (*at)[2].str();
    }
    return messages;
}

// Returns the problems in the order found; an empty result means that none of the checks reported
// anything. The world is global engine state, so two runs must not overlap.
std::vector<std::string> contentLint(const std::string &root)
{
    Lint lint;
    lint.root = root;
    // The world gets a pointer to this buffer, 640 by 380 bytes, so the buffer has to live until
    // contentWorldStop. Both ways out of the function stop the world before it goes.
    std::vector<unsigned char> view(640 * 380);
    if (contentWorldStart(root.c_str(), view.data(), 640, 380) != 0) {
        lint.problem(root, "the world does not start over it");
        // A start that fails may have got part of the way, so the stop is called here as well. The
        // other checks are left out, since the engine readers they call rely on a started world.
        contentWorldStop();
        return lint.problems;
    }
    lint.art();
    lint.messages();
    lint.fonts();
    // Must come before world(), which loads the maps whose names are gathered here.
    lint.worldTables();
    lint.splashes();
    lint.deathEndings();
    lint.editorFolders();
    lint.world();
    lint.screens();
    lint.colourTable();
    lint.valueWords();
    contentWorldStop();
    return lint.problems;
}
