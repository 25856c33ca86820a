// Runs under a real X server (Xvfb): the program on the generated content in a real window, a
// new game's first map with the interface bar under it, taken with the screenshot key and kept
// as tests/golden/interface/*.pcx (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "harness.h"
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
