// The demo game's story played through the real program from recorded input: a new game whose
// player carries the start kit, the guard's quest, the rats of the cellar shot dead, their loot
// taken, the guard's pay with its level and perk, the world map to Greywell and back, and the
// ending on the road out of Haven. Its trace is compared with a golden trace.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string &text, const std::string &word)
{
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        count++;
    }
    return count;
}

// The set with script messages echoed to the output and no random encounters on the road.
std::string storySet(TempDir &dir)
{
    std::string set = dir.file("set");
    fs::copy(harnessContentFolder(), set, fs::copy_options::recursive);
    std::ofstream(set + "/ashvale2.cfg", std::ios::binary)
        << contentMainConfig("") << "\n[debug]\nshow_script_messages=1\n";
    std::string tablePath = set + "/data/data/worldmap.txt";
    std::string text = readText(tablePath);
    for (const char *word : { "rare=", "uncommon=", "common=", "frequent=", "forced=" }) {
        size_t at = text.find(std::string("\n") + word);
        if (at == std::string::npos) {
            continue;
        }
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, std::string(word) + "0");
    }
    std::ofstream(tablePath, std::ios::binary) << text;
    return set;
}

// The six hexes round the player's in the cellar fight, as the screen shows them: a rat there
// is aimed at through its middle, ten pixels over the hex's centre.
constexpr int kFightX = 272;
constexpr int kFightY = 202;
constexpr int kNeighbours[6][2] = { { -32, 0 }, { -16, 12 }, { -16, -12 }, { 16, 12 }, { 16, -12 },
    { 32, 0 } };
constexpr int kItemSlotX = 361;  // the interface bar's hand: it readies the aim
constexpr int kItemSlotY = 439;

std::vector<HarnessInput> storyInput()
{
    std::vector<HarnessInput> in = {
        harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T),
        harnessKey(25, SDL_SCANCODE_T),  // the first premade, Brakk
        // The guard, in command mode: "Is there any work in Haven?", "I'll do it.", "On my way."
        harnessClick(40, 400, 120, true),
        harnessClick(50, 176, 202),
        harnessKey(250, SDL_SCANCODE_3),
        harnessKey(350, SDL_SCANCODE_1),
        harnessKey(450, SDL_SCANCODE_1),
        // Back to moving; down the exit grid south of the start; two steps west, where the
        // nearest rat sees the player and the rats attack.
        harnessClick(550, 400, 120, true),
        harnessClick(560, 400, 250),
        harnessClick(800, 304, 202),
        harnessClick(880, 272, 202),
    };
    // Four rounds: each shot aimed anew at one of the six hexes round the player, then the turn
    // ended. The rats come close to bite, and none is left after the fourth.
    int frame = 965;
    for (int round = 0; round < 4; round++) {
        for (const auto &offset : kNeighbours) {
            in.push_back(harnessClick(frame, kItemSlotX, kItemSlotY));
            in.push_back(harnessClick(frame + 20, kFightX + offset[0], kFightY + offset[1] - 10));
            frame += 50;
        }
        in.push_back(harnessKey(frame, SDL_SCANCODE_SPACE));
        frame += 155;
    }
    std::vector<HarnessInput> rest = {
        // Loot the biggest rat in command mode: take all, close; back up the exit grid.
        harnessClick(2800, 500, 300, true),
        harnessClick(2830, 256, 198),
        harnessClick(3000, 531, 221),
        harnessKey(3040, SDL_SCANCODE_ESCAPE),
        harnessClick(3100, 500, 300, true),
        harnessClick(3120, 400, 250),
        // The guard's pay ("Glad to help."), then the character editor's perk choice, taken.
        harnessClick(3400, 500, 300, true),
        harnessClick(3420, 176, 202),
        harnessKey(3650, SDL_SCANCODE_1),
        harnessKey(3800, SDL_SCANCODE_C),
        harnessKey(3950, SDL_SCANCODE_RETURN),
        harnessKey(4050, SDL_SCANCODE_RETURN),
        // The road east to the world map, Haven's circle and its town map's entrance 1: leaving
        // Haven with the quest done plays the ending.
        harnessClick(4150, 500, 300, true),
        harnessClick(4170, 480, 190),
        harnessClick(4370, 72, 52),
        harnessKey(4450, SDL_SCANCODE_1),
    };
    in.insert(in.end(), rest.begin(), rest.end());
    // The slides end by themselves; then Escape ends the credits, answers "no" to playing on
    // and leaves the menu.
    for (int frame = 5700; frame < 6500; frame += 30) {
        in.push_back(harnessKey(frame, SDL_SCANCODE_ESCAPE));
    }
    return in;
}

// The story's events in the output, in order: the scripts' messages and notes, the world map's
// and the ending's lines, the exit.
std::string storyTrace(const std::string &output)
{
    static const std::regex events(
        "story: [^.]*\\.|New quest: [^.]*\\.|Quest complete: [^.]*\\."
        "|The guard pays you [0-9]+ coins\\.|The last rat lies still\\."
        "|You arrive at Haven\\.|You leave Haven\\.|The cellar is cold\\."
        "|With the cellar clear[^.]*\\.|wm[A-Za-z]*: [^\\n]*"
        "|endgamePlaySlideshow: [^\\n]*|Game Exit");
    std::string trace;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), events);
         it != std::sregex_iterator(); ++it) {
        trace += it->str() + "\n";
    }
    return trace;
}

TEST(DemoStoryTest, TheStoryPlaysToItsEndingFromInput)
{
    TempDir content;
    std::string set = storySet(content);
    TempDir run;
    HarnessRun story;
    story.content = set;
    story.window = true;
    story.timeLimitMs = 300000;
    story.input = storyInput();
    HarnessResult result = harnessRun(story, run.path());
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;

    std::string trace = storyTrace(result.output);
    for (const char *step : { "story: start kit given.", "New quest:", "story: a rat is dead.",
             "The last rat lies still.", "Quest complete:", "story: level 3, a perk to choose.",
             "wmTownMapFunc:", "With the cellar clear", "endgamePlaySlideshow: slide",
             "Game Exit" }) {
        EXPECT_NE(trace.find(step), std::string::npos) << step << "\n" << result.output;
    }
    EXPECT_EQ(countOf(trace, "story: a rat is dead."), CONTENT_RAT_COUNT) << trace;

    std::string golden = std::string(ASHVALE_GOLDEN_DIR) + "/story/demo_story_trace.txt";
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    if (update != nullptr && strcmp(update, "1") == 0) {
        fs::create_directories(fs::path(golden).parent_path());
        std::ofstream(golden, std::ios::binary) << trace;
    }
    EXPECT_EQ(trace, readText(golden)) << "the trace differs from tests/golden/story/"
                                          "demo_story_trace.txt";
}

}  // namespace
