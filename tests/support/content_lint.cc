#include "content_lint.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "character_editor.h"
#include "config.h"
#include "content_writer.h"
#include "critter.h"
#include "db.h"
#include "debug_capture.h"
#include "endgame.h"
#include "game.h"
#include "interface_font.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "proto.h"
#include "text_font.h"

namespace {

namespace fs = std::filesystem;

const char *const kArtTypes[11] = { "items", "critters", "scenery", "walls", "tiles", "misc",
    "intrface", "inven", "heads", "backgrnd", "mervane" };
const char *const kProtoTypes[6] = { "items", "critters", "scenery", "walls", "tiles", "misc" };

// A list's entries: the first word of each line, empty lines skipped.
std::vector<std::string> listLines(const fs::path &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        size_t end = line.find_first_of(" \t\r,;");
        lines.push_back(line.substr(0, end));
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string backslashed(std::string path)
{
    for (char &c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

struct Lint {
    fs::path root;
    std::vector<std::string> problems;

    void problem(const std::string &file, const std::string &what)
    {
        problems.push_back(file + ": " + what);
    }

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
            messageListFree(&list);
        }
    }

    void fonts()
    {
        for (int font = 0; font < TEXT_FONT_COUNT; font++) {
            std::string name = "font" + std::to_string(font) + ".fon";
            if (fs::exists(root / name) && textFontLoad(font) != 0) {
                problem(name, "the font reader refuses it");
            }
        }
        DebugCapture capture;
        interfaceFontsExit();
        int result = interfaceFontsInit();
        interfaceFontsExit();
        for (int font = 0; font < INTERFACE_FONT_COUNT; font++) {
            std::string name = "font" + std::to_string(font) + ".aaf";
            if (fs::exists(root / name) && (result != 0 || capture.contains(name))) {
                problem(name, "the interface font reader refuses it");
            }
        }
    }

    void worldTables()
    {
        Config config;
        if (readConfig(&config, "data/maps.txt")) {
            // Map 000 is the map table's unused slot; every other map must load (below).
            for (int map = 0;; map++) {
                char section[16];
                snprintf(section, sizeof(section), "Map %03d", map);
                char *name;
                if (!configGetString(&config, section, "lookup_name", &name)) {
                    break;
                }
                char *file;
                if (!configGetString(&config, section, "map_name", &file)) {
                    problem("data/maps.txt", std::string(section) + " has no map_name");
                } else if (map != 0) {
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
            if (line.rfind("[", 0) == 0) {
                section = line.substr(0, line.find(']') + 1);
            }
            for (const char *key : { "secondary_freq=", "called_freq=" }) {
                if (line.rfind(key, 0) == 0 && atoi(line.c_str() + strlen(key)) < 1) {
                    problem("data/ai.txt", section + " " + line + " is below 1");
                }
            }
        }
    }

    void splashes()
    {
        if (!fs::exists(root / "art" / "splash")) {
            return;
        }
        for (const auto &entry : fs::directory_iterator(root / "art" / "splash")) {
            std::string name = "art/splash/" + entry.path().filename().string();
            XFile *stream = fileOpen(backslashed(name).c_str(), "rb");
            SplashImage image;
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
            char *copy = strdup(line.c_str());
            char *save = nullptr;
            for (char *field = strtok_r(copy, " \t,\r", &save); field != nullptr;
                 field = strtok_r(nullptr, " \t,\r", &save)) {
                fields++;
            }
            free(copy);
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
        if (karmaInit() != 0 || gKarmaEntriesLength == 0) {
            problem("data/karmavar.txt", "the karma folder's reader finds no rows");
        }
        if (genericReputationInit() != 0 || gGenericReputationEntriesLength == 0) {
            problem("data/genrep.txt", "the karma folder's reader finds no titles");
        }
        karmaFree();
        genericReputationFree();
    }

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

    std::vector<std::string> mapFiles;
};

}  // namespace

std::vector<std::string> contentLint(const std::string &root)
{
    Lint lint;
    lint.root = root;
    std::vector<unsigned char> view(640 * 380);
    if (contentWorldStart(root.c_str(), view.data(), 640, 380) != 0) {
        lint.problem(root, "the world does not start over it");
        contentWorldStop();
        return lint.problems;
    }
    lint.art();
    lint.messages();
    lint.fonts();
    lint.worldTables();
    lint.splashes();
    lint.deathEndings();
    lint.editorFolders();
    lint.world();
    contentWorldStop();
    return lint.problems;
}
