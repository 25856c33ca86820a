#include "story_steps.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <SDL.h>

#include "content_writer.h"
#include "harness.h"

namespace {

std::string key(int scancode)
{
    return "key " + std::to_string(scancode) + "\n";
}

std::string hex(int tile)
{
    return "clickhex " + std::to_string(tile) + "\n";
}

std::string object(int id)
{
    return "clickobj " + std::to_string(id) + "\n";
}

// A conversation's answer by its number, once the reply has been shown.
std::string answer(int number)
{
    return "wait polls 40\n" + key(SDL_SCANCODE_1 + number - 1);
}

// The view back on the player, who may have walked out of it.
const std::string kCentre = key(SDL_SCANCODE_HOME) + "wait polls 5\n";

// The barter screen's places: the first row of the player's goods and of the trader's, the
// two offer tables and the offer and talk buttons.
constexpr const char *kOwnFirstRow = "141 343";
constexpr const char *kTraderFirstRow = "500 343";
constexpr const char *kOfferTable = "281 380";
constexpr const char *kAskTable = "366 380";
constexpr const char *kOfferButton = "click 46 460\n";
constexpr const char *kTalkButton = "click 591 459\n";
constexpr const char *kLootTakeAll = "click 531 221\n";

}  // namespace

std::string storyNewGameSteps()
{
    return "wait menu\n" + key(SDL_SCANCODE_N) + "wait polls 10\n" + key(SDL_SCANCODE_T);
}

std::string storyIntroSteps()
{
    return "wait menu\n" + key(SDL_SCANCODE_I);
}

std::string storyScreenSteps()
{
    // A screen by its key (or keys pressed together) or a click, its game mode, then Escape.
    auto screen = [](const std::string &open, const std::string &mode) {
        return open + "wait mode " + mode + "\nwait polls 10\n" + key(SDL_SCANCODE_ESCAPE)
            + "wait nomode " + mode + "\nwait polls 5\n";
    };
    auto keys = [](std::initializer_list<int> scancodes) {
        std::string step = "key";
        for (int scancode : scancodes) {
            step += " " + std::to_string(scancode);
        }
        return step + "\n";
    };
    std::string steps = kCentre;
    for (const auto &[scancode, mode] : std::initializer_list<std::pair<int, const char *>> {
             { SDL_SCANCODE_I, "inventory" }, { SDL_SCANCODE_C, "editor" },
             { SDL_SCANCODE_P, "tabrix" }, { SDL_SCANCODE_Z, "tabrix" },
             { SDL_SCANCODE_S, "skill picker" }, { SDL_SCANCODE_TAB, "automap" },
             { SDL_SCANCODE_O, "options" }, { SDL_SCANCODE_F1, "help" },
             { SDL_SCANCODE_F4, "save game" }, { SDL_SCANCODE_F5, "load game" } }) {
        steps += screen(key(scancode), mode);
    }
    // The pause window has no game mode of its own.
    steps += keys({ SDL_SCANCODE_LCTRL, SDL_SCANCODE_P }) + "wait polls 10\n"
        + key(SDL_SCANCODE_ESCAPE) + "wait polls 10\n";
    // The bar's buttons, the bar under the 380 rows of the map view: inventory, options,
    // skills, automap, character and wrist computer.
    for (const auto &[click, mode] : std::initializer_list<std::pair<const char *, const char *>> {
             { "click 227 430\n", "inventory" }, { "click 227 458\n", "options" },
             { "click 534 396\n", "skill picker" }, { "click 546 428\n", "automap" },
             { "click 546 447\n", "editor" }, { "click 546 466\n", "tabrix" } }) {
        steps += screen(click, mode);
    }
    // The date and the version lines go to the monitor.
    steps += key(SDL_SCANCODE_SLASH) + "wait polls 5\n"
        + keys({ SDL_SCANCODE_LCTRL, SDL_SCANCODE_V }) + "wait polls 5\n";
    return steps;
}

std::string storyQuickSaveSteps()
{
    std::string steps = "wait map " + std::string(CONTENT_HAVEN_FILE) + "\n" + key(SDL_SCANCODE_F6)
        + "wait mode save game\nwait polls 10\n" + key(SDL_SCANCODE_RETURN) + "wait polls 10\n";
    for (char letter : std::string("quick")) {
        steps += key(SDL_SCANCODE_A + (letter - 'a'));
    }
    return steps + key(SDL_SCANCODE_RETURN) + "wait nomode save game\nwait polls 10\n"
        + key(SDL_SCANCODE_F6) + "wait text Quick save done\nwait polls 10\n";
}

std::string storyQuitSteps()
{
    return "wait polls 10\nkey " + std::to_string(SDL_SCANCODE_LCTRL) + " "
        + std::to_string(SDL_SCANCODE_Q) + "\nwait polls 10\n" + key(SDL_SCANCODE_Y) + "wait menu\n"
        + key(SDL_SCANCODE_E);
}

std::string storyQuestSteps()
{
    // The guard: "Any trouble around here?", which ends the talk; then "Is there any work in
    // Haven?", "I'll do it.", "On my way."
    return "wait map " + std::string(CONTENT_HAVEN_FILE) + "\n" + kCentre + "pointer command\n"
        + object(CONTENT_ID_GUARD) + "wait mode dialog\n" + answer(1)
        + "wait nomode dialog\nwait still\n" + object(CONTENT_ID_GUARD) + "wait mode dialog\n"
        + answer(3) + answer(1) + "wait text New quest\n" + answer(1)
        + "wait nomode dialog\nwait still\n";
}

std::string storyDoorSteps(bool chest)
{
    // The storehouse: its door opened, the chest behind it emptied.
    std::string steps = object(CONTENT_ID_DOOR) + "wait text The door creaks open\nwait still\n";
    if (!chest) {
        return steps;
    }
    return steps + object(CONTENT_ID_CHEST) + "wait mode loot\nwait polls 20\n" + kLootTakeAll
        + "wait polls 20\n" + key(SDL_SCANCODE_ESCAPE) + "wait nomode loot\n";
}

std::string storyRaiderFightSteps(bool guardFirst)
{
    // The door's noise brings the raider, who attacks and is shot dead; the pistol reloaded,
    // back to the gate.
    return "wait text The raider attacks\n"
        + (guardFirst ? "kill " + std::to_string(CONTENT_ID_GUARD) + " " : std::string("fight "))
        + std::to_string(CONTENT_ID_RAIDER) + "\nwait still\nreload\nwait polls 10\n" + kCentre
        + "pointer move\n" + hex(CONTENT_START_TILE) + "wait still\n" + kCentre;
}

std::string storyKillGuardSteps()
{
    return "kill " + std::to_string(CONTENT_ID_GUARD) + "\nwait still\nreload\nwait polls 10\n";
}

std::string storyCellarSteps()
{
    // Down the grid south of the gate; two steps west, where the rats see the player.
    std::string steps = "pointer move\n" + hex(CONTENT_EXIT_TILE) + "wait map "
        + std::string(CONTENT_CELLAR_FILE) + "\n" + hex(CONTENT_CELLAR_START_TILE + 2) + "fight";
    for (int rat = 0; rat < CONTENT_RAT_COUNT; rat++) {
        steps += " " + std::to_string(CONTENT_ID_RAT + rat);
    }
    steps += "\nwait still\n";
    // The biggest rat's loot, all of it; back up the grid.
    return steps + "pointer command\n" + object(CONTENT_ID_RAT) + "wait mode loot\nwait polls 20\n"
        + kLootTakeAll + "wait polls 20\n" + key(SDL_SCANCODE_ESCAPE) + "wait nomode loot\n"
        + "pointer move\n" + hex(CONTENT_CELLAR_EXIT_TILE) + "wait map "
        + std::string(CONTENT_HAVEN_FILE) + "\n";
}

std::string storyToGreywellSteps()
{
    return "pointer move\n" + hex(CONTENT_START_TILE) + "wait still\n" + kCentre
        + hex(CONTENT_WORLD_EXIT_TILE) + "wait mode world map\nwait polls 20\n" + "clickarea "
        + std::to_string(CONTENT_AREA_GREYWELL) + "\nwait walked\nclickparty\n" + "wait map "
        + CONTENT_GREYWELL_FILE + "\n" + kCentre;
}

std::string storyBackToHavenSteps()
{
    return hex(CONTENT_GREYWELL_EXIT_TILE) + "wait mode world map\nwait polls 20\nclickarea "
        + std::to_string(CONTENT_AREA_HAVEN) + "\nwait walked\nclickparty\nwait polls 30\n"
        + key(SDL_SCANCODE_1) + "wait map " + CONTENT_HAVEN_FILE + "\n" + kCentre;
}

std::string storyPaySteps()
{
    // The guard's pay ("Glad to help."); the character editor's perk choice, taken.
    return "pointer command\n" + object(CONTENT_ID_GUARD) + "wait mode dialog\n" + answer(1)
        + "wait nomode dialog\nwait still\n" + key(SDL_SCANCODE_C) + "wait mode editor\n"
        + "wait polls 40\n" + key(SDL_SCANCODE_RETURN) + "wait polls 40\n"
        + key(SDL_SCANCODE_RETURN) + "wait nomode editor\nwait still\n";
}

std::string storyEndingSteps(bool keepPlaying)
{
    // The road out with the quest done: the ending as the player steps onto it; Escape ends
    // the credits, and Escape answers "no" to playing on ("e" leaves the menu), Return "yes".
    std::string steps = "pointer move\n" + hex(CONTENT_WORLD_EXIT_TILE)
        + "wait text endgamePlaySlideshow\nwait polls 200\n" + key(SDL_SCANCODE_ESCAPE)
        + "wait polls 60\n";
    if (keepPlaying) {
        return steps + key(SDL_SCANCODE_RETURN);
    }
    return steps + key(SDL_SCANCODE_ESCAPE) + "wait menu\n" + key(SDL_SCANCODE_E);
}

std::string storyBetweenSteps(bool saveAndLoad)
{
    std::string steps = kCentre + "pointer command\n";
    if (!saveAndLoad) {
        return steps;
    }
    return "wait still\n" + key(SDL_SCANCODE_F6) + "wait text Quick save done\nwait polls 10\n"
        + key(SDL_SCANCODE_F7) + "wait polls 20\nwait map " + CONTENT_HAVEN_FILE + "\n" + steps;
}

std::string storyDoctorSteps()
{
    return hex(CONTENT_DOCTOR_TILE - 4) + "wait still\n" + kCentre + "pointer command\n"
        + object(CONTENT_ID_DOCTOR) + "wait mode dialog\n" + answer(1)
        + "wait nomode dialog\nwait still\n";
}

std::string storyTraderGoodsSteps()
{
    return hex(CONTENT_TRADER_TILE - 6) + "wait still\n" + kCentre + "pointer command\n"
        + object(CONTENT_ID_TRADER) + "wait mode dialog\n" + answer(1)
        + "wait mode barter\nwait polls 40\n" + kTalkButton + "wait nomode barter\n" + answer(3)
        + "wait nomode dialog\nwait still\n";
}

std::string storyEncounterSteps()
{
    // The ambush starts a fight at once, before the road's map is quiet.
    return "pointer move\n" + hex(CONTENT_START_TILE) + "wait still\n" + kCentre
        + hex(CONTENT_WORLD_EXIT_TILE) + "wait mode world map\nwait polls 20\n" + "clickarea "
        + std::to_string(CONTENT_AREA_GREYWELL) + "\nfight\nwait map " + CONTENT_ROAD_FILE + "\n"
        + kCentre + "pointer move\n" + hex(CONTENT_ROAD_EXIT_TILE)
        + "wait mode world map\nwait polls 20\nclickarea " + std::to_string(CONTENT_AREA_GREYWELL)
        + "\nwait walked\nclickparty\nwait map " + CONTENT_GREYWELL_FILE + "\n" + kCentre;
}

std::string storySteps()
{
    std::string steps =
        storyQuestSteps() + storyDoorSteps(true) + storyRaiderFightSteps() + storyCellarSteps();
    // The trader: "Show me your goods."; the rats' healing shot offered for 20 of his coins, the
    // offer made and taken; back to the talk and "Goodbye."
    steps += hex(CONTENT_TRADER_TILE - 6) + "wait still\n" + kCentre + "pointer command\n"
        + object(CONTENT_ID_TRADER) + "wait mode dialog\n" + answer(1)
        + "wait mode barter\nwait polls 40\n" + "drag " + kOwnFirstRow + " " + kOfferTable
        + "\nwait polls 10\ndrag " + kTraderFirstRow + " " + kAskTable + "\nwait mode counter\n"
        + "wait polls 10\n" + key(SDL_SCANCODE_2) + key(SDL_SCANCODE_0) + key(SDL_SCANCODE_RETURN)
        + "wait nomode counter\nwait polls 10\n" + kOfferButton + "wait polls 30\n" + kTalkButton
        + "wait nomode barter\n" + answer(3) + "wait nomode dialog\nwait still\n";
    // The road east to the world map, Greywell and its road back, and Haven's town map.
    return steps + storyToGreywellSteps() + storyBackToHavenSteps() + storyPaySteps()
        + storyEndingSteps(false);
}

std::string storyWriteSteps(const std::string &folder, const std::string &steps)
{
    std::string path = (std::filesystem::path(folder) / "steps.txt").string();
    std::ofstream(path, std::ios::binary) << steps;
    return path;
}

namespace {

// A copy of the generated set in folder/set, with the scripts' debug messages echoed to the
// output when scriptMessages is set; each line of its world map's table that begins with one of
// the keys (every one of them) becomes key and value.
std::string worldVariant(const std::string &folder, bool scriptMessages,
    const std::vector<std::pair<std::string, std::string>> &lines)
{
    namespace fs = std::filesystem;
    std::string set = (fs::path(folder) / "set").string();
    fs::copy(harnessContentFolder(), set, fs::copy_options::recursive);
    if (scriptMessages) {
        std::ofstream(set + "/ashvale2.cfg", std::ios::binary)
            << contentMainConfig("") << "\n[debug]\nshow_script_messages=1\n";
    }
    std::string path = set + "/data/data/worldmap.txt";
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    std::string text = read.str();
    for (const auto &[key, value] : lines) {
        for (size_t at = text.find("\n" + key); at != std::string::npos;
             at = text.find("\n" + key, at + 1)) {
            size_t end = text.find('\n', at + 1);
            text.replace(at + 1, end - at - 1, key + value);
        }
    }
    std::ofstream(path, std::ios::binary) << text;
    return set;
}

const char *const kFrequencies[] = { "rare=", "uncommon=", "common=", "frequent=", "forced=" };

}  // namespace

std::string storyContentSet(const std::string &folder, bool scriptMessages)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const char *frequency : kFrequencies) {
        lines.push_back({ frequency, "0" });
    }
    return worldVariant(folder, scriptMessages, lines);
}

std::string storyAmbushSet(const std::string &folder, const std::string &entry)
{
    std::vector<std::pair<std::string, std::string>> lines = { { "enc_00=", entry },
        { "encounter_difficulty=", "-200" } };
    for (const char *frequency : kFrequencies) {
        lines.push_back({ frequency, "100" });
    }
    return worldVariant(folder, true, lines);
}
