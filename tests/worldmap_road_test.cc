// The main road through the real program: a new game on HAVEN.MAP, the exit grid east of the
// start opens the world map, where a new game's party stands on Haven's circle; a click on the
// party enters it, HAVEN.MAP is loaded again and the game goes on; a second trip enters through
// Haven's town map; then the player quits.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The lines of the output that begin with the prefix, in order.
std::vector<std::string> linesWith(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

TEST(WorldmapRoadTest, HavenToTheWorldMapAndBack)
{
    TempDir content;
    std::string set = content.file("set");
    fs::copy(harnessContentFolder(), set, fs::copy_options::recursive);
    // No random encounter on the way: every frequency is "none".
    std::string tablePath = set + "/data/data/worldmap.txt";
    std::ifstream in(tablePath);
    std::stringstream table;
    table << in.rdbuf();
    in.close();
    std::string text = table.str();
    for (const char *word : { "rare=", "uncommon=", "common=", "frequent=", "forced=" }) {
        size_t at = text.find(std::string("\n") + word);
        ASSERT_NE(at, std::string::npos) << word;
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, std::string(word) + "0");
    }
    std::ofstream(tablePath, std::ios::binary) << text;

    // The view (640 x 380 over the bar) is centred on the start hex; the exit grid's middle hex
    // lies 3 rows down and 5 columns east of it. The world-map window fills the screen: a new
    // game's party stands at window (195, 143), the middle of Haven's circle (40 x 40 at 175, 123).
    TempDir run;
    HarnessRun road;
    road.content = set;
    road.window = true;
    road.input = {
        harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T),
        harnessKey(25, SDL_SCANCODE_T),  // the character selector: take the one shown
        // Out to the world map, where the party stands on Haven's circle: a click on the party
        // opens Haven's town map, the game having begun there; its key 1 enters.
        harnessClick(100, 480, 190),
        harnessClick(300, 195, 143),
        harnessKey(380, SDL_SCANCODE_1),
        // Out again: the town map again.
        harnessClick(700, 480, 190),
        harnessClick(900, 195, 143),
        harnessKey(980, SDL_SCANCODE_1),
    };
    // Back on HAVEN.MAP: quit (F10, yes) until the game ends, then leave the menu.
    for (int frame = 1040; frame < 1440; frame += 40) {
        road.input.push_back(harnessKey(frame, SDL_SCANCODE_F10));
        road.input.push_back(harnessKey(frame + 15, SDL_SCANCODE_Y));
    }
    for (int frame = 1440; frame < 1940; frame += 20) {
        road.input.push_back(harnessKey(frame, SDL_SCANCODE_E));
    }
    HarnessResult result = harnessRun(road, run.path());
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << harnessVerdict(result);
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    std::vector<std::string> worldMap = linesWith(result.output, "wm");
    EXPECT_EQ(worldMap,
        (std::vector<std::string> { "wmWorldMap: the party at (173, 122), area 0",
            "wmTownMapFunc: the town map of area 0",
            "wmWorldMap: entering map " + std::to_string(CONTENT_MAP_HAVEN),
            "wmWorldMap: the party at (173, 122), area 0", "wmTownMapFunc: the town map of area 0",
            "wmWorldMap: entering map " + std::to_string(CONTENT_MAP_HAVEN) }))
        << result.output;
    EXPECT_NE(result.output.find("Game Exit"), std::string::npos) << result.output;
}

}  // namespace
