// The main road through the real program: a new game (the premade taken in the selector) on the
// generated set's first map shows the interface bar under the map view; a click on a free hex walks
// the player there, and the button held on the storehouse door in command mode opens the action
// menu, whose first item (use) starts the use action on the door.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "geometry.h"
#include "harness.h"
#include "probe_output.h"
#include "temp_dir.h"

namespace {

HarnessResult runProbe(const TempDir &dir, const std::vector<HarnessInput> &input,
    const std::vector<std::pair<std::string, std::string>> &environment)
{
    HarnessRun run;
    run.program = ASHVALE_INTERFACE_PROBE_PATH;
    run.content = harnessFrameTimedContentFolder();
    run.input = input;
    run.environment = environment;
    run.window = true;  // the window layer needs a real X server
    return harnessRun(run, dir.path());
}

}  // namespace

TEST(InterfaceRoadTest, NewGameBarWalkAndPickUpFromTheActionMenu)
{
    const int walkTo = CONTENT_START_TILE - 4;
    const std::string hexes = std::to_string(walkTo) + "," + std::to_string(CONTENT_DOOR_TILE);

    // A first look: when the loop starts, where the bar stands and where the hexes lie.
    TempDir look;
    HarnessResult first = runProbe(look,
        { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
            harnessKey(20, SDL_SCANCODE_ESCAPE) },
        { { "ASHVALE_PROBE_QUIT_FRAME", "3" }, { "ASHVALE_PROBE_HEXES", hexes },
            { "ASHVALE_PROBE_OBJECTS", std::to_string(CONTENT_ID_DOOR) } });
    ASSERT_EQ(first.exitStatus, 0) << harnessVerdict(first);
    std::vector<std::string> loop = probeReports(first.output, "probe: game loop at poll ");
    ASSERT_EQ(loop.size(), 1u) << first.output;
    int start = std::stoi(loop[0]);
    EXPECT_EQ(probeReports(first.output, "probe: bar "),
        (std::vector<std::string> { "0,380 640x100 shown" }));
    std::map<int, std::pair<int, int>> at;
    for (const std::string &line : probeReports(first.output, "probe: hex ")) {
        int tile = 0;
        int x = 0;
        int y = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%d at %d,%d", &tile, &x, &y), 3) << line;
        at[tile] = { x, y };
    }
    std::vector<std::string> door = probeReports(first.output, "probe: object ");
    ASSERT_EQ(door.size(), 1u) << first.output;
    Rect box;
    ASSERT_EQ(sscanf(door[0].c_str(), "%*d at %d,%d to %d,%d", &box.left, &box.top, &box.right,
                  &box.bottom),
        4)
        << door[0];
    // Its middle: the storehouse's roof rests on its top.
    int doorX = (box.left + box.right) / 2;
    int doorY = (box.top + box.bottom) / 2;
    ASSERT_EQ(at.count(walkTo), 1u) << first.output;
    ASSERT_LT(doorY, 380) << "the door lies above the bar";

    // The walk; then the right button for command mode and the left one held on the door.
    auto [walkX, walkY] = at[walkTo];
    TempDir play;
    HarnessResult result = runProbe(play,
        { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
            harnessKey(20, SDL_SCANCODE_ESCAPE), harnessClick(start + 10, walkX, walkY),
            harnessClick(start + 200, doorX, doorY, true),
            harnessHold(start + 210, doorX, doorY, 40) },
        { { "ASHVALE_PROBE_QUIT_FRAME", "400" } });
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_FALSE(result.timedOut);
    std::vector<std::string> hexesStood = probeReports(result.output, "probe: player at hex ");
    ASSERT_FALSE(hexesStood.empty()) << result.output;
    EXPECT_EQ(hexesStood.front(), std::to_string(CONTENT_START_TILE));
    EXPECT_NE(
        std::find(hexesStood.begin(), hexesStood.end(), std::to_string(walkTo)), hexesStood.end())
        << "the walk reached the clicked hex\n"
        << result.output;
    // The held button showed the menu's frame, the release carried out its first item.
    std::vector<std::string> cursors = probeReports(result.output, "probe: map cursor art ");
    EXPECT_NE(std::find(cursors.begin(), cursors.end(), "283"), cursors.end())
        << "the action menu opened\n"
        << result.output;
    EXPECT_EQ(probeReports(result.output, "probe: player acts on object "),
        (std::vector<std::string> { std::to_string(CONTENT_ID_DOOR) }))
        << result.output;
}
