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
    EXPECT_EQ(result.exitStatus, 0) << result.output;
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

// A way to a screen and back to the map, its keys at frames counted from the game loop's start.
struct ScreenPath {
    const char *name;
    std::vector<std::pair<int, SDL_Scancode>> keys;
    const char *done;  // a line of the run's output that shows the save or the load was made
    bool loads;        // a load starts the mouse over in move mode
};

// The quick save's screen (there is no save to repeat yet): the first slot, no description.
const std::vector<std::pair<int, SDL_Scancode>> kQuickSaveOnItsScreen = { { 100, SDL_SCANCODE_F6 },
    { 130, SDL_SCANCODE_RETURN }, { 150, SDL_SCANCODE_RETURN } };

std::vector<std::pair<int, SDL_Scancode>> afterQuickSave(
    std::vector<std::pair<int, SDL_Scancode>> keys)
{
    keys.insert(keys.begin(), kQuickSaveOnItsScreen.begin(), kQuickSaveOnItsScreen.end());
    return keys;
}

}  // namespace

// Whichever way a save or a load goes, back over the map the mouse is the map's again: its
// cursor the map's (0) with the hex cursor shown, in command mode, and a click on the storehouse
// door uses it.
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
            "LOADSAVE: Total save data written", false },
        { "F6, the quick save's screen", kQuickSaveOnItsScreen, "LOADSAVE: Total save data written",
            false },
        { "F5, the load screen",
            afterQuickSave({ { 200, SDL_SCANCODE_F5 }, { 230, SDL_SCANCODE_RETURN } }),
            "LOADSAVE: Load name", true },
        { "F7, the quick load", afterQuickSave({ { 200, SDL_SCANCODE_F7 } }), "LOADSAVE: Load name",
            true },
    };
    for (const ScreenPath &path : paths) {
        SCOPED_TRACE(path.name);
        // Command mode, by a right click where nothing stands, and the mouse resting on the map
        // while the screens come and go.
        run.input = newGame;
        for (const HarnessInput &event : { harnessMove(start + 2, 600, 40),
                 harnessClick(start + 10, 600, 40, true), harnessMove(start + 60, 500, 100) }) {
            run.input.push_back(event);
        }
        for (const auto &[frame, key] : path.keys) {
            run.input.push_back(harnessKey(start + frame, key));
        }
        run.input.push_back(harnessMove(start + 260, doorX + 4, doorY));
        run.input.push_back(harnessMove(start + 270, doorX, doorY));
        if (path.loads) {
            run.input.push_back(harnessClick(start + 280, doorX, doorY, true));
        }
        run.input.push_back(harnessClick(start + 300, doorX, doorY));
        run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", std::to_string(start + 360) } };
        TempDir scratch;
        HarnessResult result = harnessRun(run, scratch.path());
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        ASSERT_NE(result.output.find(path.done), std::string::npos) << result.output;

        std::vector<std::string> cursors = probeReports(result.output, "probe: mouse cursor ");
        std::vector<std::string> shown = probeReports(result.output, "probe: cursor objects ");
        std::vector<std::string> modes = probeReports(result.output, "probe: mouse mode ");
        ASSERT_FALSE(cursors.empty() || shown.empty() || modes.empty()) << result.output;
        EXPECT_EQ(cursors.back(), "0") << result.output;
        EXPECT_EQ(shown.back(), "shown") << result.output;
        EXPECT_EQ(modes.back(), "1") << result.output;
        EXPECT_EQ(probeReports(result.output, "probe: player acts on object "),
            (std::vector<std::string> { std::to_string(CONTENT_ID_DOOR) }))
            << result.output;
    }
}
