// The save file's contract across processes: the program, driven through the harness and traced
// by the end-to-end probe, plays a new game through both maps and saves it from the save screen;
// a second program loads it from the main menu's load screen and saves it again. The two saves
// agree record by record.
#include <algorithm>
#include <filesystem>
#include <map>
#include <signal.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "content_writer.h"
#include "harness.h"
#include "int_assembler.h"
#include "loadsave.h"
#include "save_compare.h"
#include "story_steps.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGuardTimerTicks = 150;                        // 15 seconds of game time
constexpr int kGuardEntries = CONTENT_GLOBAL_VAR_COUNT - 1;  // a global the set leaves unused

// The content for the round trip: the generated set packed into master.dat, as a game is
// installed (the patches folder "data" then holds only what the game writes: start-up removes
// the party members' prototype files there). Its guard is a party member who joins at every
// entry into the town and, back from the cellar (his third entry: he travels with the party),
// sets himself a timer, so that the save holds a party member and a queued event. Leaving a
// map drops every script timer, so a timer set in the cellar would never reach the save.
std::string roundTripContent(const TempDir &dir)
{
    ContentSet content = harnessContentSet();
    // The input is timed by frames from the menu: no new game's movie moves them.
    content.files.erase("art/cuts/council.mve");
    std::vector<unsigned char> &party = content.at("data/party.txt");
    std::string member =
        "\n[Party Member 1]\nparty_member_pid=" + std::to_string(CONTENT_PID_GUARD) + "\n";
    party.insert(party.end(), member.begin(), member.end());

    constexpr uint16_t kDisplayMessage = 0x80B8;
    constexpr uint16_t kSelfObject = 0x80BC;
    constexpr uint16_t kAddTimerEvent = 0x80F0;
    constexpr uint16_t kPartyAdd = 0x8124;
    IntAssembler a;
    a.entry().op(OP_STOP_PROGRAM);
    a.beginProcedure("placeholder").endProcedure();
    a.beginProcedure("start").endProcedure();
    constexpr uint16_t kGlobalVar = 0x80C5;
    constexpr uint16_t kSetGlobalVar = 0x80C6;
    a.beginProcedure("map_enter_p_proc");
    a.op(kSelfObject).op(kPartyAdd);
    a.push(kGuardEntries).op(kGlobalVar, { kGuardEntries }).op(OP_ADD, { 1 }).op(kSetGlobalVar);
    IntAssembler::Label done = a.newLabel();
    a.op(kGlobalVar, { kGuardEntries }).op(OP_EQUAL, { 3 });
    a.jumpIfEmpty(done);
    a.op(kSelfObject).push(kGuardTimerTicks).push(7).op(kAddTimerEvent);
    a.bind(done);
    a.endProcedure();
    a.beginProcedure("timed_event_p_proc").op(kDisplayMessage, { "The guard yawns." });
    a.endProcedure();
    content.at("scripts/guard.int") = a.build();

    std::string folder = dir.file("set");
    EXPECT_TRUE(contentWriteGame(content, folder, true));
    return folder;
}

std::string readText(const std::string &path)
{
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The probe's trace lines that begin with the prefix, the prefix taken off.
std::vector<std::string> traced(const std::string &trace, const std::string &prefix)
{
    std::vector<std::string> found;
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        end = end == std::string::npos ? trace.size() : end;
        if (trace.compare(at, prefix.size(), prefix) == 0) {
            found.push_back(trace.substr(at + prefix.size(), end - at - prefix.size()));
        }
        at = end + 1;
    }
    return found;
}

struct TracedRun {
    HarnessResult result;
    std::string trace;
};

// With steps, the probe takes them (tests/support/story_steps.h) instead of the timed input;
// with a file-size limit (bytes, a multiple of 512), a shell sets it for the program alone.
TracedRun runProgram(const std::string &content, const std::vector<HarnessInput> &input,
    const std::string &scratch, const std::string &steps = "", long fileSizeLimit = 0)
{
    HarnessRun run;
    run.program = ASHVALE_E2E_PROBE_PATH;
    run.content = content;
    run.input = input;
    run.window = true;
    std::string tracePath = scratch + "/trace.txt";
    run.environment = { { "ASHVALE_E2E_TRACE", tracePath }, { "ASHVALE_E2E_WORKING_FILES", "1" } };
    if (!steps.empty()) {
        run.environment.push_back({ "ASHVALE_E2E_STEPS", storyWriteSteps(scratch, steps) });
    }
    if (fileSizeLimit > 0) {
        run.arguments = { "-c",
            "ulimit -f " + std::to_string(fileSizeLimit / 512) + " && exec \"$0\"", run.program };
        run.program = "/bin/sh";
    }
    TracedRun traced;
    traced.result = harnessRun(run, scratch);
    EXPECT_TRUE(traced.result.started);
    EXPECT_FALSE(traced.result.timedOut) << harnessVerdict(traced.result);
    EXPECT_EQ(traced.result.exitStatus, 0) << harnessVerdict(traced.result);
    traced.trace = readText(tracePath);
    return traced;
}

// Quits the game (Ctrl-Q, yes) and then the program from the main menu.
void quit(std::vector<HarnessInput> &input, int frame)
{
    input.push_back(harnessKey(frame, SDL_SCANCODE_LCTRL));
    input.push_back(harnessKey(frame, SDL_SCANCODE_Q));
    input.push_back(harnessKey(frame + 10, SDL_SCANCODE_Y));
    input.push_back(harnessKey(frame + 40, SDL_SCANCODE_E));
}

// The files of a folder and its subfolders, as relative paths in upper case (the game matches
// names in any case), sorted.
std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            std::string name = fs::relative(entry.path(), folder).string();
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The entry offsets of an automap database kept gzip-compressed in a slot; empty when it
// cannot be read.
std::vector<int> automapOffsets(const std::string &path)
{
    gzFile stream = gzopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return {};
    }
    std::vector<unsigned char> bytes(5 + 4 * 480);
    int read = gzread(stream, bytes.data(), (unsigned int)bytes.size());
    gzclose(stream);
    if (read != (int)bytes.size()) {
        return {};
    }
    std::vector<int> offsets;
    for (size_t at = 5; at < bytes.size(); at += 4) {
        offsets.push_back((int)((unsigned)bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8
            | bytes[at + 3]));
    }
    return offsets;
}

// A game through both maps with a party member and a queued event, saved in slot 1 by one
// process; a second process loads slot 1 from the main menu and saves it at once into slot 2.
TEST(LoadSaveProgramTest, SavedGameLoadsInANewProcess)
{
    // A new game with the premade character ("t" takes it); the exit grid to the cellar and
    // the cellar's back to the town; F4, Enter on the first (empty) slot, a description, Enter.
    int start = CONTENT_START_TILE;
    auto cellarExit = harnessHexPoint(CONTENT_CELLAR_START_TILE, CONTENT_CELLAR_EXIT_TILE);
    std::vector<HarnessInput> first = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessKey(20, SDL_SCANCODE_ESCAPE),
        harnessClickHex(60, start, CONTENT_EXIT_TILE),
        harnessClick(300, cellarExit.first, cellarExit.second), harnessKey(420, SDL_SCANCODE_F4),
        harnessKey(430, SDL_SCANCODE_RETURN) };
    harnessType(first, 440, "haven");
    first.push_back(harnessKey(455, SDL_SCANCODE_RETURN));
    quit(first, 480);
    TempDir content;
    TempDir firstDir;
    TracedRun saved = runProgram(roundTripContent(content), first, firstDir.path());
    ASSERT_EQ(traced(saved.trace, "loadsave Total save data written").size(), 1u) << saved.trace;
    EXPECT_EQ(traced(saved.trace, "map CELLAR.MAP").size(), 1u) << saved.trace;
    EXPECT_TRUE(traced(saved.trace, "message The guard yawns.").empty())
        << "the guard's timer is still waiting at the save\n"
        << saved.trace;

    // Load from the main menu's screen (the cursor on the first slot), with the pointer where
    // the first process left it (its picture is in the save); at once F4, the second slot, the
    // same description.
    std::vector<HarnessInput> second = { harnessKey(5, SDL_SCANCODE_L),
        harnessKey(30, SDL_SCANCODE_RETURN), harnessMove(32, cellarExit.first, cellarExit.second),
        harnessKey(34, SDL_SCANCODE_F4), harnessKey(44, SDL_SCANCODE_DOWN),
        harnessKey(54, SDL_SCANCODE_RETURN) };
    harnessType(second, 64, "haven");
    second.push_back(harnessKey(79, SDL_SCANCODE_RETURN));
    quit(second, 100);
    TempDir secondDir;
    TracedRun loaded = runProgram(saved.result.folder, second, secondDir.path());
    ASSERT_EQ(traced(loaded.trace, "loadsave Total load data read").size(), 1u) << loaded.trace;
    EXPECT_EQ(traced(loaded.trace, "loadsave Load name: "), std::vector<std::string> { "haven" });
    // The map that was saved, under its own name.
    EXPECT_EQ(traced(loaded.trace, "map ")
                  .front()
                  .rfind("HAVEN.MAP index " + std::to_string(CONTENT_MAP_HAVEN) + " at hex "
                          + std::to_string(start),
                      0),
        0u)
        << loaded.trace;

    // Every record read as many bytes as it was written with.
    std::vector<int> written = saveHandlerSizes(saved.result.output, "written");
    std::vector<int> read = saveHandlerSizes(loaded.result.output, "read");
    ASSERT_EQ(written.size(), (size_t)LSG_HANDLER_COUNT) << saved.result.output;
    ASSERT_EQ(read.size(), (size_t)LSG_HANDLER_COUNT) << loaded.result.output;
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        EXPECT_EQ(read[index], written[index]) << "record #" << index;
    }

    // The slot holds the visited maps, the automap database, the party member's prototype and
    // the extension's file; the load put exactly those maps, database and prototype into the
    // working folders (the database as "AUTOMAP.DB").
    std::string slot = saved.result.folder + "/data/SAVEGAME/SLOT01";
    std::vector<std::string> slotFiles = filesIn(slot);
    EXPECT_EQ(slotFiles,
        (std::vector<std::string> { "AUTOMAP.SAV", "CELLAR.SAV", "HAVEN.SAV", "KORVAGV.SAV",
            "PROTO/CRITTERS/00000001.PRO", "SAVE.DAT" }));
    std::vector<std::string> working = traced(loaded.trace, "working files ");
    ASSERT_FALSE(working.empty()) << loaded.trace;
    std::string expected;
    for (const std::string &name : slotFiles) {
        if (name == "AUTOMAP.SAV") {
            expected += " MAPS/AUTOMAP.DB";
        } else if (name.rfind("PROTO/", 0) == 0) {
            expected += " " + name;
        } else if (name != "SAVE.DAT" && name != "KORVAGV.SAV") {
            expected += " MAPS/" + name;
        }
    }
    std::string listed = " " + working.front();
    std::transform(listed.begin(), listed.end(), listed.begin(), ::toupper);
    std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
    EXPECT_EQ(listed, expected);

    // The database has the town's and the cellar's first elevation.
    std::vector<int> offsets = automapOffsets(slot + "/AUTOMAP.SAV");
    ASSERT_EQ(offsets.size(), 480u);
    EXPECT_NE(offsets[3 * CONTENT_MAP_HAVEN], 0);
    EXPECT_NE(offsets[3 * CONTENT_MAP_CELLAR], 0);

    // Slot 1 as the first process wrote it and slot 2 as the second did: the same header but
    // for the real date and time, the same records but for the guard's count of entries into the
    // town in both records of the global variables (handlers 2 and 4): his script counts every
    // entry, the load's too, where the town's counts only arrivals.
    std::vector<unsigned char> one = readFileBytes(slot + "/SAVE.DAT");
    std::vector<unsigned char> two =
        readFileBytes(loaded.result.folder + "/data/SAVEGAME/SLOT02/SAVE.DAT");
    std::vector<std::string> differences = saveDifferences(one, two, written);
    std::string entries = std::to_string(4 * kGuardEntries + 3);
    EXPECT_EQ(differences, (std::vector<std::string> { "2+" + entries, "4+" + entries }));

    // The maps' object records agree too: the load draws the map, stands the player on his hex
    // and hooks the objects to their scripts, and each record keeps what the first process saved.
    EXPECT_EQ(slotMapObjectDifferences(slot, loaded.result.folder + "/data/SAVEGAME/SLOT02"),
        std::vector<std::string> {});
}

// A write past the file-size limit, with the signal it raises at its default as a player's shell
// leaves it: the program's own start-up makes the write fail as on a full disk. The quick load
// of the first process's save and a quick save into the next slot are refused, the game runs on
// to an orderly exit, and the slot keeps its save whole.
TEST(LoadSaveProgramTest, WritesPastTheFileSizeLimitRefuseTheLoadAndTheSave)
{
    auto key = [](int scancode) { return "key " + std::to_string(scancode) + "\n"; };
    TempDir content;
    const std::string set = storyContentSet(content.path(), false);
    TempDir firstDir;
    TracedRun saved = runProgram(
        set, {}, firstDir.path(), storyNewGameSteps() + storyQuickSaveSteps() + storyQuitSteps());
    ASSERT_EQ(traced(saved.trace, "loadsave Total save data written").size(), 2u) << saved.trace;
    // Every file of the saves, by its path.
    auto saves = [](const std::string &folder) {
        std::map<std::string, std::vector<unsigned char>> files;
        for (const auto &entry : fs::recursive_directory_iterator(folder + "/data/SAVEGAME")) {
            files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file()
                ? readFileBytes(entry.path().string())
                : std::vector<unsigned char>();
        }
        return files;
    };
    const auto before = saves(saved.result.folder);

    // Below SAVE.DAT's header and a map's working copy; above the trace and the settings.
    constexpr long kLimit = 16 * 1024;
    const std::string back =
        "wait polls 20\n" + key(SDL_SCANCODE_RETURN) + "wait polls 10\n" + key(SDL_SCANCODE_ESCAPE);
    std::string steps = storyNewGameSteps() + "wait map " + CONTENT_HAVEN_FILE + "\n"
        + key(SDL_SCANCODE_F7) + "wait mode load game\nwait polls 10\n" + key(SDL_SCANCODE_RETURN)
        + back + "wait nomode load game\nwait polls 10\n" + key(SDL_SCANCODE_F6)
        + "wait mode save game\nwait polls 10\n" + key(SDL_SCANCODE_DOWN) + "wait polls 5\n"
        + key(SDL_SCANCODE_RETURN) + "wait polls 10\n" + key(SDL_SCANCODE_X)
        + key(SDL_SCANCODE_RETURN) + back + "wait nomode save game\n" + storyQuitSteps();
    // The child starts as from a player's shell; only its own start-up may change the signal.
    void (*disposition)(int) = signal(SIGXFSZ, SIG_DFL);
    TempDir secondDir;
    TracedRun limited = runProgram(saved.result.folder, {}, secondDir.path(), steps, kLimit);
    signal(SIGXFSZ, disposition);

    EXPECT_EQ(traced(limited.trace, "exit "), std::vector<std::string> { "0" }) << limited.trace;
    const std::string refused = "loadsave ** Can't write the slot's maps into the working folder!";
    EXPECT_EQ(traced(limited.trace, refused).size(), 1u) << limited.trace;
    EXPECT_TRUE(traced(limited.trace, "loadsave Total load data read").empty()) << limited.trace;
    EXPECT_EQ(traced(limited.trace, "loadsave Save name: "), std::vector<std::string> { "x" })
        << limited.trace;
    EXPECT_TRUE(traced(limited.trace, "loadsave Total save data written").empty()) << limited.trace;
    EXPECT_TRUE(saves(limited.result.folder) == before) << "the first slot as it was, no other";
}

// A game whose view the player scrolled away from him before saving it in slot 1; a second
// process loads slot 1 from the main menu and saves it at once into slot 2. A scroll draws only
// the edge it shows, where the load draws the whole view: the objects out of sight round it were
// last drawn from elsewhere (or never) in the first game, and are drawn from this view after the
// load. The maps' object records agree all the same.
TEST(LoadSaveProgramTest, AViewScrolledBeforeTheSaveKeepsTheObjectRecords)
{
    auto key = [](int scancode) { return "key " + std::to_string(scancode) + "\n"; };
    // Left and then up, a step at a time (the scroll takes one step in 32 ms).
    std::string scroll;
    for (int step = 0; step < 14; step++) {
        scroll += key(step < 8 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_UP) + "wait polls 3\n";
    }
    auto save = [&](bool second) {
        return key(SDL_SCANCODE_F4) + "wait mode save game\nwait polls 10\n"
            + (second ? key(SDL_SCANCODE_DOWN) + "wait polls 10\n" : std::string())
            + key(SDL_SCANCODE_RETURN) + "wait polls 10\n" + key(SDL_SCANCODE_H)
            + key(SDL_SCANCODE_RETURN) + "wait nomode save game\n" + storyQuitSteps();
    };
    TempDir content;
    const std::string set = storyContentSet(content.path(), false);
    TempDir firstDir;
    TracedRun saved = runProgram(set, {}, firstDir.path(),
        storyNewGameSteps() + "wait map " + CONTENT_HAVEN_FILE + "\nwait still\n" + scroll
            + "wait polls 10\n" + save(false));
    ASSERT_EQ(traced(saved.trace, "loadsave Total save data written").size(), 1u) << saved.trace;

    TempDir secondDir;
    TracedRun loaded = runProgram(saved.result.folder, {}, secondDir.path(),
        "wait menu\n" + key(SDL_SCANCODE_L) + "wait polls 20\n" + key(SDL_SCANCODE_RETURN)
            + "wait map " + CONTENT_HAVEN_FILE + "\n" + save(true));
    ASSERT_EQ(traced(loaded.trace, "loadsave Total load data read").size(), 1u) << loaded.trace;
    ASSERT_EQ(traced(loaded.trace, "loadsave Total save data written").size(), 1u) << loaded.trace;
    EXPECT_EQ(slotMapObjectDifferences(saved.result.folder + "/data/SAVEGAME/SLOT01",
                  loaded.result.folder + "/data/SAVEGAME/SLOT02"),
        std::vector<std::string> {});
}

// A game quick saved into the first slot, loaded again at once with F7 and saved into the second:
// the slots hold one state, though the load runs the map's scripts again and takes up the fight
// where it was. Only the header's real time and picture of the view differ.
TEST(LoadSaveProgramTest, AQuickLoadedGameSavesTheSameAgain)
{
    auto key = [](int scancode) { return "key " + std::to_string(scancode) + "\n"; };
    // F6 opens the save screen for the quick save's slot, the first; F4 the screen for the second.
    // Either is saved under the name "quick".
    auto save = [&](bool second) {
        std::string steps = key(second ? SDL_SCANCODE_F4 : SDL_SCANCODE_F6)
            + "wait mode save game\nwait polls 10\n"
            + (second ? key(SDL_SCANCODE_DOWN) + "wait polls 10\n" : std::string())
            + key(SDL_SCANCODE_RETURN) + "wait polls 10\n";
        for (char letter : std::string("quick")) {
            steps += key(SDL_SCANCODE_A + (letter - 'a'));
        }
        return steps + key(SDL_SCANCODE_RETURN) + "wait nomode save game\nwait polls 10\n";
    };

    struct Row {
        const char *name;
        std::string play;
        std::string loaded;  // the wait for the loaded game
    };

    const Row rows[] = {
        // The door's timer brought the raider: its script last ran that timer's procedure, and
        // the raider's record left the list.
        { "on Haven's map after the raider's fight",
            storyQuestSteps() + storyBetweenSteps(false) + storyDoorSteps(false)
                + storyRaiderFightSteps() + storyBetweenSteps(false),
            "wait map " + std::string(CONTENT_HAVEN_FILE) + "\n" },
        // The load ends the turn it was made from and takes up the saved one; the pointer aimed.
        { "in the cellar's fight just after a rat died",
            "pointer move\nclickhex " + std::to_string(CONTENT_EXIT_TILE) + "\nwait map "
                + CONTENT_CELLAR_FILE + "\nclickhex "
                + std::to_string(CONTENT_CELLAR_START_TILE + 2) + "\nfightuntil "
                + std::to_string(CONTENT_ID_RAT + 1) + "\n",
            "wait mode player turn\nwait still\n" },
    };
    TempDir content;
    const std::string set = storyContentSet(content.path(), false);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        TracedRun run = runProgram(set, {}, dir.path(),
            storyNewGameSteps() + "wait map " + CONTENT_HAVEN_FILE + "\n" + row.play + save(false)
                + key(SDL_SCANCODE_F7) + row.loaded + save(true) + storyQuitSteps());
        ASSERT_EQ(traced(run.trace, "loadsave Total load data read").size(), 1u) << run.trace;
        std::vector<int> written = saveHandlerSizes(run.result.output, "written");
        ASSERT_EQ(written.size(), 2u * LSG_HANDLER_COUNT) << run.result.output;
        written.resize(LSG_HANDLER_COUNT);
        const std::string slots = run.result.folder + "/data/SAVEGAME/";
        std::vector<std::string> differences =
            saveDifferences(readFileBytes(slots + "SLOT01/SAVE.DAT"),
                readFileBytes(slots + "SLOT02/SAVE.DAT"), written);
        std::erase(differences, "picture");
        EXPECT_EQ(differences, std::vector<std::string> {});
        for (bool maps : { true, false }) {
            EXPECT_EQ(slotFileDifferences(slots + "SLOT01", slots + "SLOT02", maps),
                std::vector<std::string> {});
        }
    }
}

}  // namespace
