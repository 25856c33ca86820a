// Runs under a real X server (Xvfb): the program on the generated content in a real window, a
// new game's first map with the interface bar under it, taken with the screenshot key and kept
// as tests/golden/interface/*.pcx (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "content_writer.h"
#include "harness.h"
#include "probe_output.h"
#include "screen_golden.h"
#include "temp_dir.h"

namespace {

// The program on a new game, the keys given at frames counted from the game loop's start (a
// first run tells where it starts), the screenshot key at shotFrame, against the golden.
void expectGameScreen(const std::string &golden,
    const std::vector<std::pair<int, SDL_Scancode>> &keys, int shotFrame,
    const std::vector<std::pair<std::string, std::string>> &environment = {})
{
    HarnessRun run;
    run.program = ASHVALE_INTERFACE_PROBE_PATH;
    run.content = harnessFrameTimedContentFolder();
    run.window = true;

    HarnessRun look = run;
    look.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "3" } };
    // Escape skips the movie of the arrival.
    look.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
        harnessKey(20, SDL_SCANCODE_ESCAPE) };
    TempDir lookScratch;
    HarnessResult first = harnessRun(look, lookScratch.path());
    std::string marker = "\nprobe: game loop at poll ";
    size_t found = first.output.find(marker);
    ASSERT_NE(found, std::string::npos) << first.output;
    int start = std::stoi(first.output.substr(found + marker.size()));

    run.environment = environment;
    run.environment.push_back({ "ASHVALE_PROBE_QUIT_FRAME", std::to_string(shotFrame + 30) });
    run.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
        harnessKey(20, SDL_SCANCODE_ESCAPE), harnessMove(start + 2, 600, 40),
        harnessKey(start + shotFrame, SDL_SCANCODE_F12) };
    for (const auto &[frame, key] : keys) {
        run.input.push_back(harnessKey(start + frame, key));
    }
    TempDir scratch;
    HarnessResult result = harnessRun(run, scratch.path());
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_FALSE(result.timedOut);

    int width = 0;
    int height = 0;
    ASSERT_TRUE(expectScreenshotGolden(result.folder + "/scr00000.bmp",
        std::string(ASHVALE_GOLDEN_DIR) + "/interface/" + golden + ".pcx", &width, &height))
        << result.output;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

}  // namespace

// The map view over the top 380 rows, the bar in the bottom 100: its monitor, buttons, counters
// and unlit lights; the cursor rests away from the map's objects.
TEST(InterfaceWindowTest, BarUnderTheFirstMap)
{
    expectGameScreen("bar_under_the_map", {}, 30);
}

// "a" starts combat: the end-turn panel opens with its buttons, the player's turn lights it
// green and the action-point lights show the player's points.
TEST(InterfaceWindowTest, CombatOpensTheEndTurnPanel)
{
    expectGameScreen("combat_panel", { { 10, SDL_SCANCODE_A } }, 120);
}

// The pistol half loaded: the gauge beside the item slot lit green to half its height, on black.
TEST(InterfaceWindowTest, HalfLoadedPistolsGauge)
{
    expectGameScreen("bar_half_loaded_pistol", {}, 30, { { "ASHVALE_PROBE_AMMO", "3" } });
}

namespace {

using TimedKeys = std::vector<std::pair<int, SDL_Scancode>>;

// A way to a screen and back to the map, its keys at polls counted from the first game loop's
// start; the mouse comes back over the map at polls from kBackOverTheMap on.
struct ScreenPath {
    const char *name;
    TimedKeys keys;
    const char *done;   // a line of the run's output that shows the save or the load was made
    int quitFrame = 0;  // the game loops' last frame; 0: after the mouse's way over the map
    int games = 1;      // the game loops that run: 2 when the menu's load starts another
};

constexpr int kBackOverTheMap = 400;

// The quick save's screen (there is no save to repeat yet): the first slot, no description.
const TimedKeys kQuickSaveOnItsScreen = { { 100, SDL_SCANCODE_F6 }, { 130, SDL_SCANCODE_RETURN },
    { 150, SDL_SCANCODE_RETURN } };

TimedKeys afterQuickSave(TimedKeys keys)
{
    keys.insert(keys.begin(), kQuickSaveOnItsScreen.begin(), kQuickSaveOnItsScreen.end());
    return keys;
}

// The last of the reports that begin with prefix in output, "" when there is none.
std::string lastReport(const std::string &output, const std::string &prefix)
{
    std::vector<std::string> reports = probeReports(output, prefix);
    return reports.empty() ? "" : reports.back();
}

}  // namespace

// Whichever way a save or a load goes, back over the map in move mode, before any click, the
// mouse is the map's again: its cursor the map's (0) and the hex cursor shown. The mouse rests
// where the screen was, moves a little, then onto the storehouse door; a right click there takes
// command mode and a click uses the door.
TEST(InterfaceWindowTest, TheMapTakesTheMouseAfterASaveOrALoad)
{
    HarnessRun run;
    run.program = ASHVALE_INTERFACE_PROBE_PATH;
    run.content = harnessFrameTimedContentFolder();
    run.window = true;
    const std::vector<HarnessInput> newGame = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessKey(20, SDL_SCANCODE_ESCAPE) };

    HarnessRun look = run;
    look.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "3" },
        { "ASHVALE_PROBE_OBJECTS", std::to_string(CONTENT_ID_DOOR) } };
    look.input = newGame;
    TempDir lookScratch;
    HarnessResult first = harnessRun(look, lookScratch.path());
    std::vector<std::string> loop = probeReports(first.output, "probe: game loop at poll ");
    std::vector<std::string> door = probeReports(first.output, "probe: object ");
    ASSERT_EQ(loop.size(), 1u) << first.output;
    ASSERT_EQ(door.size(), 1u) << first.output;
    int start = std::stoi(loop[0]);
    int left, top, right, bottom;
    ASSERT_EQ(sscanf(door[0].c_str(), "%*d at %d,%d to %d,%d", &left, &top, &right, &bottom), 4);
    int doorX = (left + right) / 2;
    int doorY = (top + bottom) / 2;

    const ScreenPath paths[] = {
        { "F4, the save screen",
            { { 100, SDL_SCANCODE_F4 }, { 130, SDL_SCANCODE_RETURN },
                { 150, SDL_SCANCODE_RETURN } },
            "LOADSAVE: Total save data written" },
        { "F6, the quick save's screen", kQuickSaveOnItsScreen,
            "LOADSAVE: Total save data written" },
        { "F6 again, the quick save without a screen", afterQuickSave({ { 200, SDL_SCANCODE_F6 } }),
            "LOADSAVE: Total save data written" },
        { "F5, the load screen",
            afterQuickSave({ { 200, SDL_SCANCODE_F5 }, { 230, SDL_SCANCODE_RETURN } }),
            "LOADSAVE: Load name" },
        { "F7, the quick load", afterQuickSave({ { 200, SDL_SCANCODE_F7 } }),
            "LOADSAVE: Load name" },
        { "O, the options menu's save",
            { { 100, SDL_SCANCODE_O }, { 115, SDL_SCANCODE_S }, { 145, SDL_SCANCODE_RETURN },
                { 165, SDL_SCANCODE_RETURN } },
            "LOADSAVE: Total save data written" },
        { "Escape, the options menu's load",
            afterQuickSave({ { 200, SDL_SCANCODE_ESCAPE }, { 215, SDL_SCANCODE_L },
                { 245, SDL_SCANCODE_RETURN } }),
            "LOADSAVE: Load name" },
        // The first game ends at its frame 200; the menu's load starts the second.
        { "the main menu's load",
            afterQuickSave({ { 240, SDL_SCANCODE_L }, { 280, SDL_SCANCODE_RETURN } }),
            "LOADSAVE: Load name", 200, 2 },
    };
    for (const ScreenPath &path : paths) {
        SCOPED_TRACE(path.name);
        run.input = newGame;
        run.input.push_back(harnessMove(start + 2, 500, 100));
        for (const auto &[frame, key] : path.keys) {
            run.input.push_back(harnessKey(start + frame, key));
        }
        // Where the screen's Done button was, a little aside, then onto the door.
        const int back = start + kBackOverTheMap;
        for (const HarnessInput &event : { harnessMove(back, 398, 356),
                 harnessMove(back + 10, 402, 350), harnessMove(back + 20, doorX + 4, doorY),
                 harnessMove(back + 30, doorX, doorY), harnessClick(back + 40, doorX, doorY, true),
                 harnessClick(back + 60, doorX, doorY) }) {
            run.input.push_back(event);
        }
        int quitFrame = path.quitFrame != 0 ? path.quitFrame : back + 120;
        run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", std::to_string(quitFrame) },
            { "ASHVALE_PROBE_GAMES", std::to_string(path.games) } };
        TempDir scratch;
        HarnessResult result = harnessRun(run, scratch.path());
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        size_t done = result.output.find(path.done);
        ASSERT_NE(done, std::string::npos) << result.output;
        ASSERT_EQ(
            probeReports(result.output, "probe: game loop at poll ").size(), (size_t)path.games)
            << result.output;

        // Up to the right click the game stays in move mode; the right click takes command mode.
        size_t rightClick = result.output.find("probe: mouse mode 1", done);
        EXPECT_NE(rightClick, std::string::npos) << result.output;
        std::string beforeClick = result.output.substr(0, rightClick);
        EXPECT_EQ(lastReport(beforeClick, "probe: mouse mode "), "0") << result.output;
        EXPECT_EQ(lastReport(beforeClick, "probe: mouse cursor "), "0") << result.output;
        EXPECT_EQ(lastReport(beforeClick, "probe: cursor objects "), "shown") << result.output;
        EXPECT_EQ(
            lastReport(beforeClick, "probe: under the mouse "), std::to_string(CONTENT_ID_DOOR))
            << result.output;

        EXPECT_EQ(lastReport(result.output, "probe: mouse cursor "), "0") << result.output;
        EXPECT_EQ(lastReport(result.output, "probe: cursor objects "), "shown") << result.output;
        EXPECT_EQ(probeReports(result.output, "probe: player acts on object "),
            (std::vector<std::string> { std::to_string(CONTENT_ID_DOOR) }))
            << result.output;
    }
}
