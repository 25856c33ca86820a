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
#include "story_steps.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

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
    const std::string &scratch, const std::string &menuKeys = "", const std::string &steps = "")
{
    std::string tracePath = (fs::path(scratch) / "trace.txt").string();
    HarnessRun run;
    run.program = ASHVALE_E2E_PROBE_PATH;
    run.content = content;
    run.input = input;
    run.window = true;  // the window layer needs OpenGL, which the dummy driver lacks
    run.environment = { { "ASHVALE_E2E_TRACE", tracePath } };
    if (!menuKeys.empty()) {
        run.environment.push_back({ "ASHVALE_E2E_MENU_KEYS", menuKeys });
    }
    if (!steps.empty()) {
        run.environment.push_back({ "ASHVALE_E2E_STEPS", storyWriteSteps(scratch, steps) });
    }
    TracedRun traced;
    traced.result = harnessRun(run, scratch);
    EXPECT_TRUE(traced.result.started);
    EXPECT_FALSE(traced.result.timedOut) << harnessVerdict(traced.result);
    EXPECT_EQ(traced.result.exitStatus, 0) << harnessVerdict(traced.result);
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

// A whole game: a new game with the premade character, a walk, the inventory opened and closed,
// a save in slot 1, back to the menu and out (on a world without random encounters). A second
// process loads slot 1 and at once saves it again in slot 2 under the same description, then
// plays the story through (tests/support/story_steps.h): the quest, the rats, their loot, a
// sale to the trader, the world map out to Greywell and back into the town, the pay with its
// level and perk, the ending, and out of the menu.
TEST(EndToEndTest, FullRunSavesLoadsAndTravels)
{
    int start = CONTENT_START_TILE;
    // The pointer stands where the first process left it when the second saves: its hex
    // outline is part of the save's picture.
    std::pair<int, int> walked = harnessHexPoint(start, start - 4);
    auto key = [](int scancode) { return "key " + std::to_string(scancode) + "\n"; };
    std::string first = storyNewGameSteps() + "wait map " + CONTENT_HAVEN_FILE + "\nclickhex "
        + std::to_string(start - 4) + "\nwait still\n" + key(SDL_SCANCODE_I)
        + "wait mode inventory\nwait polls 20\n" + key(SDL_SCANCODE_ESCAPE)
        + "wait nomode inventory\n" + key(SDL_SCANCODE_F4) + "wait mode save game\nwait polls 10\n"
        + key(SDL_SCANCODE_RETURN) + "wait polls 10\n";
    for (char letter : std::string("haven")) {
        first += key(SDL_SCANCODE_A + (letter - 'a'));
    }
    first += key(SDL_SCANCODE_RETURN) + "wait nomode save game\n" + storyQuitSteps();
    TempDir content;
    TempDir firstDir;
    TracedRun saved =
        runTraced(storyContentSet(content.path(), false), {}, firstDir.path(), "", first);

    std::vector<HarnessInput> second = { harnessKey(5, SDL_SCANCODE_L),
        harnessKey(30, SDL_SCANCODE_RETURN), harnessMove(32, walked.first, walked.second),
        harnessKey(34, SDL_SCANCODE_F4), harnessKey(44, SDL_SCANCODE_DOWN),
        harnessKey(54, SDL_SCANCODE_RETURN) };
    harnessType(second, 64, "haven");
    second.push_back(harnessKey(79, SDL_SCANCODE_RETURN));
    // The steps start once the recorded input has ended.
    TempDir secondDir;
    TracedRun loaded = runTraced(saved.result.folder, second, secondDir.path(), "", storySteps());

    expectGoldenTrace("full_run.txt", saved.trace + "second process\n" + loaded.trace);
    for (const char *step : { "message New quest:", "message The last rat lies still.",
             "leave loot", "leave barter", "map GREYWELL.MAP", "message Quest complete: the cellar",
             "leave editor", "endgamePlaySlideshow: slide", "exit 0" }) {
        EXPECT_NE(loaded.trace.find(step), std::string::npos) << step << "\n" << loaded.trace;
    }

    // Slot 1 as the first process wrote it, slot 2 as the second: the same records, and the
    // same header but for the real date and time; the player stands on his hex after the walk as
    // after the load, so his object's offsets and the picture of the view agree too. The map's
    // script counts arrivals, which a load is not.
    std::vector<int> sizes = saveHandlerSizes(saved.result.output, "written");
    EXPECT_EQ(saveHandlerSizes(loaded.result.output, "written"), sizes);
    std::vector<std::string> differences =
        saveDifferences(readFileBytes(loaded.result.folder + "/data/SAVEGAME/SLOT01/SAVE.DAT"),
            readFileBytes(loaded.result.folder + "/data/SAVEGAME/SLOT02/SAVE.DAT"), sizes);
    EXPECT_EQ(differences, std::vector<std::string> {});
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
    ASSERT_EQ(written.exitStatus, 0) << harnessVerdict(written);
    EXPECT_NE(written.output.find("wrote"), std::string::npos) << written.output;
    ASSERT_TRUE(fs::exists(folder + "/ashvale2.cfg"));
    std::string stamp = readText(folder + "/content.stamp");

    dir.write("content/data/SAVEGAME/SLOT01/SAVE.DAT", "kept");
    HarnessResult same = step(folder);
    EXPECT_EQ(same.exitStatus, 0) << harnessVerdict(same);
    EXPECT_NE(same.output.find("up to date"), std::string::npos) << same.output;
    EXPECT_TRUE(fs::exists(folder + "/data/SAVEGAME/SLOT01/SAVE.DAT"));

    dir.write("content/content.stamp", "0000000000000000\n");
    HarnessResult changed = step(folder);
    EXPECT_EQ(changed.exitStatus, 0) << harnessVerdict(changed);
    EXPECT_NE(changed.output.find("wrote"), std::string::npos) << changed.output;
    EXPECT_FALSE(fs::exists(folder + "/data/SAVEGAME")) << "the older set went as a whole";
    EXPECT_EQ(readText(folder + "/content.stamp"), stamp);

    std::string foreign = dir.write("game/readme.txt", "a game folder");
    HarnessResult refused = step(dir.file("game"));
    EXPECT_EQ(refused.exitStatus, 1) << harnessVerdict(refused);
    EXPECT_EQ(readText(foreign), "a game folder");
    EXPECT_FALSE(fs::exists(dir.file("game/ashvale2.cfg")));

    std::string steps =
        storyNewGameSteps() + "wait map " + CONTENT_HAVEN_FILE + "\n" + storyQuitSteps();
    TempDir runDir;
    TracedRun run = runTraced(folder, {}, runDir.path(), "", steps);
    expectGoldenTrace("content_step_run.txt", run.trace);
}

}  // namespace
