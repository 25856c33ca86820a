// The main road of the player's inventory screen through the real program: in a new game (the
// premade taken in the selector) "i" opens the screen, the knife the player starts with is
// dragged from the list into the right hand, Escape closes the screen, and the player holds it
// there: the item's right-hand flag in the inventory, and the bar's slot showing it once "b"
// makes the right hand the active one.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "probe_output.h"
#include "temp_dir.h"

namespace {

constexpr int RIGHT_HAND_FLAG = 0x02000000;

HarnessResult runProbe(const TempDir &dir, const std::vector<HarnessInput> &input, int quitFrame)
{
    HarnessRun run;
    run.program = ASHVALE_INVENTORY_PROBE_PATH;
    run.content = harnessFrameTimedContentFolder();
    run.input = input;
    run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", std::to_string(quitFrame) } };
    run.window = true;  // the window layer needs a real X server
    return harnessRun(run, dir.path());
}

struct Carried {
    int quantity;
    unsigned int flags;
};

// The player's items by pid as the probe last reported them.
std::map<int, Carried> carriedAtTheEnd(const std::string &output)
{
    std::map<int, Carried> carried;
    for (const std::string &line : probeReports(output, "probe: carries pid ")) {
        int pid = 0;
        Carried item {};
        if (sscanf(line.c_str(), "%d quantity %d flags %x", &pid, &item.quantity, &item.flags)
            == 3) {
            carried[pid] = item;
        }
    }
    return carried;
}

}  // namespace

TEST(InventoryRoadTest, NewGameDragTheKnifeIntoTheRightHand)
{
    // Escape skips the movie of the arrival.
    const std::vector<HarnessInput> newGame = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessKey(20, SDL_SCANCODE_ESCAPE) };

    // A first look: when the loop starts, and where the screen and the knife's row are.
    TempDir look;
    std::vector<HarnessInput> input = newGame;
    HarnessResult first = runProbe(look, newGame, 3);
    ASSERT_EQ(first.exitStatus, 0) << harnessVerdict(first);
    std::vector<std::string> loop = probeReports(first.output, "probe: game loop at poll ");
    ASSERT_EQ(loop.size(), 1u) << first.output;
    int start = std::stoi(loop[0]);
    std::map<int, Carried> before = carriedAtTheEnd(first.output);
    if (before.count(CONTENT_PID_KNIFE) == 0) {
        GTEST_SKIP() << "a new game's player carries no knife in the generated set";
    }

    TempDir opened;
    input.push_back(harnessKey(start + 10, SDL_SCANCODE_I));
    HarnessResult second = runProbe(opened, input, 40);
    ASSERT_EQ(second.exitStatus, 0) << harnessVerdict(second);
    std::vector<std::string> at = probeReports(second.output, "probe: inventory at ");
    ASSERT_EQ(at.size(), 1u) << second.output;
    int windowX = 0;
    int windowY = 0;
    ASSERT_EQ(sscanf(at[0].c_str(), "%d,%d", &windowX, &windowY), 2) << at[0];
    int knifeRow = -1;
    for (const std::string &line : probeReports(second.output, "probe: list row ")) {
        int row = 0;
        int pid = 0;
        if (sscanf(line.c_str(), "%d pid %d", &row, &pid) == 2 && pid == CONTENT_PID_KNIFE) {
            knifeRow = row;
        }
    }
    ASSERT_NE(knifeRow, -1) << "the knife is in the list\n" << second.output;

    // The list's slots are 64 x 48 from (46, 35) of the window; the right hand's box is 90 x 61
    // at (245, 286). Held on the knife's slot, moved to the hand and let go there.
    int listX = windowX + 46 + 32;
    int listY = windowY + 35 + 48 * knifeRow + 24;
    int handX = windowX + 245 + 45;
    int handY = windowY + 286 + 30;
    int press = start + 20;
    TempDir play;
    // The cursor rests on the slot first: a button takes a press only once it is hovered.
    input.push_back(harnessMove(press - 5, listX, listY));
    input.push_back(harnessHold(press, listX, listY, 12));
    input.push_back(harnessMove(press + 12, handX, handY));
    input.push_back(harnessKey(press + 30, SDL_SCANCODE_ESCAPE));
    input.push_back(harnessKey(press + 40, SDL_SCANCODE_B));
    HarnessResult result = runProbe(play, input, press + 60);
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(probeReports(result.output, "probe: inventory closed").size(), 1u) << result.output;

    std::map<int, Carried> carried = carriedAtTheEnd(result.output);
    ASSERT_EQ(carried.count(CONTENT_PID_KNIFE), 1u) << result.output;
    EXPECT_EQ(carried[CONTENT_PID_KNIFE].flags & 0x07000000, (unsigned int)RIGHT_HAND_FLAG)
        << result.output;
    // Whatever the right hand held went to the list; nothing else moved.
    EXPECT_EQ(carried.size(), before.size()) << result.output;
    for (const auto &[pid, item] : before) {
        if (pid == CONTENT_PID_KNIFE) {
            continue;
        }
        SCOPED_TRACE(pid);
        ASSERT_EQ(carried.count(pid), 1u);
        EXPECT_EQ(carried[pid].quantity, item.quantity);
        unsigned int expected = item.flags & 0x07000000;
        if ((expected & RIGHT_HAND_FLAG) != 0) {
            expected = 0;
        }
        EXPECT_EQ(carried[pid].flags & 0x07000000, expected);
    }
    // "b" made the right hand the active one; its slot shows the knife.
    std::vector<std::string> hands = probeReports(result.output, "probe: bar hand 1 pid ");
    ASSERT_FALSE(hands.empty()) << result.output;
    EXPECT_EQ(hands.back().rfind(std::to_string(CONTENT_PID_KNIFE) + " fid ", 0), 0u)
        << hands.back();
    EXPECT_EQ(probeReports(result.output, "probe: bar current hand ").back(), "1") << result.output;
}
