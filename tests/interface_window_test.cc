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

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;   // top row first
    std::vector<unsigned char> palette;  // 256 RGB triples of 8-bit components
};

// The game's 8-bit BMP screenshot; false when it is missing or not what the game writes.
bool readScreenshot(const std::string &path, Screenshot *shot)
{
    std::vector<unsigned char> bmp = readFileBytes(path);
    if (bmp.size() < 54 + 1024) {
        return false;
    }
    auto word = [&](size_t offset) {
        return (int)(bmp[offset] | bmp[offset + 1] << 8 | bmp[offset + 2] << 16
            | bmp[offset + 3] << 24);
    };
    shot->width = word(18);
    shot->height = word(22);
    size_t pixels = (size_t)word(10);
    int stride = (shot->width + 3) & ~3;
    size_t paletteAt = 14 + (size_t)word(14);
    if (shot->width <= 0 || shot->height <= 0 || paletteAt + 1024 > bmp.size()
        || pixels + (size_t)stride * shot->height > bmp.size()) {
        return false;
    }
    shot->palette.resize(768);
    for (int index = 0; index < 256; index++) {
        for (int component = 0; component < 3; component++) {
            // Stored blue, green, red, unused.
            shot->palette[(size_t)index * 3 + component] =
                bmp[paletteAt + index * 4 + 2 - component];
        }
    }
    shot->pixels.resize((size_t)shot->width * shot->height);
    for (int y = 0; y < shot->height; y++) {
        for (int x = 0; x < shot->width; x++) {
            shot->pixels[(size_t)y * shot->width + x] =
                bmp[pixels + (size_t)(shot->height - 1 - y) * stride + x];
        }
    }
    return true;
}

// The program on a new game, the keys given at frames counted from the game loop's start (a
// first run tells where it starts), the screenshot key at shotFrame, against the golden.
void expectGameScreen(
    const std::string &golden, const std::vector<std::pair<int, SDL_Scancode>> &keys, int shotFrame)
{
    HarnessRun run;
    run.program = ASHVALE_INTERFACE_PROBE_PATH;
    run.content = harnessContentFolder();
    run.window = true;
    run.timeLimitMs = 120000;

    HarnessRun look = run;
    look.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "3" } };
    look.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) };
    TempDir lookScratch;
    HarnessResult first = harnessRun(look, lookScratch.path());
    std::string marker = "\nprobe: game loop at poll ";
    size_t found = first.output.find(marker);
    ASSERT_NE(found, std::string::npos) << first.output;
    int start = std::stoi(first.output.substr(found + marker.size()));

    run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", std::to_string(shotFrame + 30) } };
    run.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
        harnessMove(start + 2, 600, 40), harnessKey(start + shotFrame, SDL_SCANCODE_F12) };
    for (const auto &[frame, key] : keys) {
        run.input.push_back(harnessKey(start + frame, key));
    }
    TempDir scratch;
    HarnessResult result = harnessRun(run, scratch.path());
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_FALSE(result.timedOut);

    Screenshot shot;
    ASSERT_TRUE(readScreenshot(result.folder + "/scr00000.bmp", &shot)) << "no screenshot\n"
                                                                        << result.output;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The golden is written in the palette the game showed.
    for (int index = 0; index < 768; index++) {
        _cmap[index] = (unsigned char)((shot.palette[(size_t)index] * 63 + 127) / 255);
    }
    expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/interface/" + golden + ".pcx",
        shot.width, shot.height, shot.pixels);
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
