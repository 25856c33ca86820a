// The demo game's story played through the real program (the trace probe: the shipped main
// function) from input steps: a new game whose player carries the start kit, the guard's quest,
// the rats of the cellar shot dead, their loot taken, a sale to the trader through the barter
// screen, the world map to Greywell and back, the guard's pay with its level and perk, and the
// ending on the road out of Haven. Its trace is compared with a golden trace.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "story_steps.h"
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

TEST(DemoStoryTest, TheStoryPlaysToItsEndingFromInput)
{
    TempDir content;
    std::string set = storyContentSet(content.path(), true);
    TempDir run;
    std::string tracePath = run.file("trace.txt");
    HarnessRun story;
    story.program = ASHVALE_E2E_PROBE_PATH;
    story.content = set;
    story.window = true;  // the window layer needs OpenGL, which the dummy driver lacks
    story.timeLimitMs = 300000;
    story.environment = { { "ASHVALE_E2E_TRACE", tracePath },
        { "ASHVALE_E2E_STEPS", storyWriteSteps(run.path(), storyNewGameSteps() + storySteps()) } };
    HarnessResult result = harnessRun(story, run.path());
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;

    std::string trace = readText(tracePath);
    for (const char *step : { "story: start kit given.",
             "message New quest:", "story: a rat is dead.", "message The last rat lies still.",
             "leave loot", "story: the trader opens his pack.", "leave barter", "map GREYWELL.MAP",
             "wmTownMapFunc:", "message Quest complete:", "story: level 3, a perk to choose.",
             "leave editor", "endgamePlaySlideshow: slide", "exit 0" }) {
        EXPECT_NE(trace.find(step), std::string::npos) << step << "\n" << trace;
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
