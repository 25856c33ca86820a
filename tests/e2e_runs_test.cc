// Whole runs of the program on the generated set, headless through the harness, each traced by
// the probe (the shipped main function, one line per event) and compared with a golden trace
// under tests/golden/e2e; ASHVALE_UPDATE_GOLDENS=1 rewrites the goldens.
#include <filesystem>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "save_compare.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimitMs = 180000;

std::string readText(const std::string &path)
{
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool updatingGoldens()
{
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    return update != nullptr && strcmp(update, "1") == 0;
}

void expectGoldenTrace(const std::string &name, const std::string &trace)
{
    std::string path = std::string(ASHVALE_GOLDEN_DIR) + "/e2e/" + name;
    if (updatingGoldens()) {
        fs::create_directories(fs::path(path).parent_path());
        FILE *stream = fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr) << path;
        fwrite(trace.data(), 1, trace.size(), stream);
        fclose(stream);
        return;
    }
    EXPECT_EQ(trace, readText(path))
        << "the trace differs from " << path << " (ASHVALE_UPDATE_GOLDENS=1 rewrites it)";
}

struct TracedRun {
    HarnessResult result;
    std::string trace;  // the probe's, then the exit status the harness saw
};

TracedRun runTraced(const std::string &content, const std::vector<HarnessInput> &input,
    const std::string &scratch, const std::string &menuKeys = "")
{
    std::string tracePath = (fs::path(scratch) / "trace.txt").string();
    HarnessRun run;
    run.program = ASHVALE_E2E_PROBE_PATH;
    run.content = content;
    run.input = input;
    run.window = true;  // the window layer needs OpenGL, which the dummy driver lacks
    run.timeLimitMs = kTimeLimitMs;
    run.environment = { { "ASHVALE_E2E_TRACE", tracePath } };
    if (!menuKeys.empty()) {
        run.environment.push_back({ "ASHVALE_E2E_MENU_KEYS", menuKeys });
    }
    TracedRun traced;
    traced.result = harnessRun(run, scratch);
    EXPECT_TRUE(traced.result.started);
    EXPECT_FALSE(traced.result.timedOut) << traced.result.output;
    EXPECT_EQ(traced.result.exitStatus, 0) << traced.result.output;
    traced.trace =
        readText(tracePath) + "exit status " + std::to_string(traced.result.exitStatus) + "\n";
    return traced;
}

// The menu; "d" plays the generated set's demo to its end; the menu again; "e" leaves. Both
// keys are pushed by the probe: an input recording would keep the recorder that a demo needs.
TEST(EndToEndTest, DemoFromTheMenuPlaysToItsEnd)
{
    TempDir dir;
    TracedRun run = runTraced(harnessContentFolder(), {}, dir.path(), "de");
    expectGoldenTrace("demo_run.txt", run.trace);
}

}  // namespace

namespace {

// A copy of the generated set whose world has no random encounters: every frequency of the
// world map's table is 0.
std::string setWithoutEncounters(const TempDir &dir)
{
    std::string set = dir.file("set");
    fs::copy(harnessContentFolder(), set, fs::copy_options::recursive);
    std::string path = set + "/data/data/worldmap.txt";
    std::string text = readText(path);
    for (const char *word : { "rare=", "uncommon=", "common=", "frequent=", "forced=" }) {
        size_t at = text.find(std::string("\n") + word);
        EXPECT_NE(at, std::string::npos) << word;
        if (at != std::string::npos) {
            size_t end = text.find('\n', at + 1);
            text.replace(at + 1, end - at - 1, std::string(word) + "0");
        }
    }
    dir.write("set/data/data/worldmap.txt", text);
    return set;
}

// A whole game: a new game with the premade character, a walk, the inventory opened and closed,
// a save in slot 1, back to the menu and out (on a world without random encounters). A second
// process loads slot 1 and at once saves it again in slot 2 under the same description, walks out
// to the world map, goes back into the town, and leaves.
TEST(EndToEndTest, FullRunSavesLoadsAndTravels)
{
    int start = CONTENT_START_TILE;
    // The pointer stands where the first process left it when the second saves: its hex
    // outline is part of the save's picture.
    std::pair<int, int> walked = harnessHexPoint(start, start - 4);
    std::vector<HarnessInput> first = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessClickHex(60, start, start - 4),
        harnessKey(150, SDL_SCANCODE_I), harnessKey(170, SDL_SCANCODE_ESCAPE),
        harnessKey(190, SDL_SCANCODE_F4), harnessKey(200, SDL_SCANCODE_RETURN) };
    harnessType(first, 210, "haven");
    first.push_back(harnessKey(225, SDL_SCANCODE_RETURN));
    first.push_back(harnessKey(250, SDL_SCANCODE_LCTRL));
    first.push_back(harnessKey(250, SDL_SCANCODE_Q));
    first.push_back(harnessKey(260, SDL_SCANCODE_Y));
    first.push_back(harnessKey(290, SDL_SCANCODE_E));
    TempDir content;
    TempDir firstDir;
    TracedRun saved = runTraced(setWithoutEncounters(content), first, firstDir.path());

    std::vector<HarnessInput> second = { harnessKey(5, SDL_SCANCODE_L),
        harnessKey(30, SDL_SCANCODE_RETURN), harnessMove(32, walked.first, walked.second),
        harnessKey(34, SDL_SCANCODE_F4), harnessKey(44, SDL_SCANCODE_DOWN),
        harnessKey(54, SDL_SCANCODE_RETURN) };
    harnessType(second, 64, "haven");
    second.push_back(harnessKey(79, SDL_SCANCODE_RETURN));
    second.push_back(harnessClickHex(160, start, CONTENT_WORLD_EXIT_TILE));
    // The world-map window fills the screen: Haven's circle (24 x 24 at 60, 40) takes the party
    // at (72, 52); a click on it there enters the town, seen for the first time.
    second.push_back(harnessClick(250, 72, 52));
    second.push_back(harnessClick(450, 72, 52));
    second.push_back(harnessKey(600, SDL_SCANCODE_LCTRL));
    second.push_back(harnessKey(600, SDL_SCANCODE_Q));
    second.push_back(harnessKey(610, SDL_SCANCODE_Y));
    second.push_back(harnessKey(640, SDL_SCANCODE_E));
    TempDir secondDir;
    TracedRun loaded = runTraced(saved.result.folder, second, secondDir.path());

    expectGoldenTrace("full_run.txt", saved.trace + "second process\n" + loaded.trace);

    // Slot 1 as the first process wrote it, slot 2 as the second: the same records, and the
    // same header but for the real date and time. Three known differences are listed (each
    // changes this list when it is mended): the map's script counts every entry into the map in
    // a global variable, also the load's (handlers 2 and 4); and the player's object keeps a
    // pixel offset of (0, -12) from the walk, which a load sets to 0 (handler 5: y and the
    // screen y; and so the picture of the view).
    std::vector<int> sizes = saveHandlerSizes(saved.result.output, "written");
    EXPECT_EQ(saveHandlerSizes(loaded.result.output, "written"), sizes);
    std::vector<std::string> differences =
        saveDifferences(readFileBytes(loaded.result.folder + "/data/SAVEGAME/SLOT01/SAVE.DAT"),
            readFileBytes(loaded.result.folder + "/data/SAVEGAME/SLOT02/SAVE.DAT"), sizes);
    std::string visits = std::to_string(4 * CONTENT_GVAR_VISITS + 3);
    EXPECT_EQ(differences,
        (std::vector<std::string> {
            "picture", "2+" + visits, "4+" + visits, "5+12", "5+13", "5+14", "5+15", "5+23" }));
}

// The run script's content step writes the set into a fresh folder, leaves it as it is while
// the generator's output is the same, writes it anew when the stamp differs, and refuses a
// folder it did not write; then the program in that folder: a new game, Ctrl-Q and "y" back to
// the menu, "e".
TEST(EndToEndTest, ContentStepThenANewGame)
{
    TempDir dir;
    std::string folder = dir.file("content");
    auto step = [&dir](const std::string &target) {
        HarnessRun run;
        run.program = ASHVALE_CONTENT_TOOL_PATH;
        run.arguments = { "--update", target };
        TempDir scratch;
        return harnessRun(run, scratch.path());
    };

    HarnessResult written = step(folder);
    ASSERT_EQ(written.exitStatus, 0) << written.output;
    EXPECT_NE(written.output.find("wrote"), std::string::npos) << written.output;
    ASSERT_TRUE(fs::exists(folder + "/ashvale2.cfg"));
    std::string stamp = readText(folder + "/content.stamp");

    dir.write("content/data/SAVEGAME/SLOT01/SAVE.DAT", "kept");
    HarnessResult same = step(folder);
    EXPECT_EQ(same.exitStatus, 0) << same.output;
    EXPECT_NE(same.output.find("up to date"), std::string::npos) << same.output;
    EXPECT_TRUE(fs::exists(folder + "/data/SAVEGAME/SLOT01/SAVE.DAT"));

    dir.write("content/content.stamp", "0000000000000000\n");
    HarnessResult changed = step(folder);
    EXPECT_EQ(changed.exitStatus, 0) << changed.output;
    EXPECT_NE(changed.output.find("wrote"), std::string::npos) << changed.output;
    EXPECT_FALSE(fs::exists(folder + "/data/SAVEGAME")) << "the older set went as a whole";
    EXPECT_EQ(readText(folder + "/content.stamp"), stamp);

    std::string foreign = dir.write("game/readme.txt", "a game folder");
    HarnessResult refused = step(dir.file("game"));
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_EQ(readText(foreign), "a game folder");
    EXPECT_FALSE(fs::exists(dir.file("game/ashvale2.cfg")));

    std::vector<HarnessInput> input = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessKey(60, SDL_SCANCODE_LCTRL),
        harnessKey(60, SDL_SCANCODE_Q), harnessKey(70, SDL_SCANCODE_Y),
        harnessKey(100, SDL_SCANCODE_E) };
    TempDir runDir;
    TracedRun run = runTraced(folder, input, runDir.path());
    expectGoldenTrace("content_step_run.txt", run.trace);
}

}  // namespace
