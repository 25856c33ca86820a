// The demo game's story played through the real program (the trace probe: the shipped main
// function) from input steps: a new game whose player carries the start kit, two quick saves,
// the guard's quest, the storehouse opened and its chest emptied, the raider who comes for it
// shot dead, the rats of the cellar shot dead, their loot taken, a sale to the trader through the
// barter screen, the world map to Greywell and back, the guard's pay with its level and perk, and
// the ending on the road out of Haven. Its trace is compared with a golden trace. A second run
// plays the intro, opens every screen of the game's keys and of the interface bar, and then the
// story, and fails on any file the engine could not open.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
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

struct StoryRun {
    HarnessResult result;
    std::string trace;
};

// The probe through the steps on a copy of a set.
StoryRun runStoryOn(const std::string &set, const std::string &steps)
{
    TempDir run;
    std::string tracePath = run.file("trace.txt");
    HarnessRun story;
    story.program = ASHVALE_E2E_PROBE_PATH;
    story.content = set;
    story.window = true;  // the window layer needs OpenGL, which the dummy driver lacks
    story.environment = { { "ASHVALE_E2E_TRACE", tracePath }, { "ASHVALE_E2E_QUESTS", "1" },
        { "ASHVALE_E2E_STEPS", storyWriteSteps(run.path(), steps) } };
    StoryRun played;
    played.result = harnessRun(story, run.path());
    EXPECT_TRUE(played.result.started);
    EXPECT_FALSE(played.result.timedOut) << harnessVerdict(played.result);
    EXPECT_EQ(played.result.exitStatus, 0) << harnessVerdict(played.result);
    played.trace = readText(tracePath);
    return played;
}

// The probe through the steps on a copy of the set without random encounters.
StoryRun runStory(const std::string &steps, bool scriptMessages)
{
    TempDir content;
    return runStoryOn(storyContentSet(content.path(), scriptMessages), steps);
}

// The game time of the trace's first line that begins with the words; -1 when there is none.
long long timeAt(const std::string &trace, const std::string &words)
{
    size_t at = trace.find("\n" + words);
    size_t time = at == std::string::npos ? at : trace.find(" time ", at);
    size_t end = time == std::string::npos ? time : trace.find('\n', time);
    if (end == std::string::npos) {
        return -1;
    }
    return std::stoll(trace.substr(time + 6, end - time - 6));
}

// Two quick saves first: the map must still take the clicks of the story after them.
TEST(DemoStoryTest, TheStoryPlaysToItsEndingFromInput)
{
    std::string trace =
        runStory(storyNewGameSteps() + storyQuickSaveSteps() + storySteps(), true).trace;
    for (const char *step : { "story: start kit given.", "message Quick save done.",
             "message New quest:", "message The door creaks open.", "message You open the Chest.",
             "message The raider attacks!", "story: the raider is dead.", "story: a rat is dead.",
             "message The last rat lies still.", "leave loot", "story: the trader opens his pack.",
             "leave barter", "map GREYWELL.MAP", "wmTownMapFunc:",
             "message Quest complete: the cellar", "story: level 3, a perk to choose.",
             "leave editor", "endgamePlaySlideshow: slide", "exit 0" }) {
        EXPECT_NE(trace.find(step), std::string::npos) << step << "\n" << trace;
    }
    EXPECT_EQ(countOf(trace, "story: a rat is dead."), CONTENT_RAT_COUNT) << trace;
    // Every quest of the wrist computer's list is done when the story ends.
    std::string end = trace.substr(std::min(trace.rfind("game loop ends"), trace.size()));
    for (int quest : { 100, 101, 102, 103 }) {
        std::string line = "quest " + std::to_string(quest) + " ";
        EXPECT_NE(end.find(line + "shown done"), std::string::npos) << line << "\n" << end;
    }
    EXPECT_EQ(countOf(end, "\nquest "), 4) << end;

    std::string golden = std::string(ASHVALE_GOLDEN_DIR) + "/story/demo_story_trace.txt";
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    if (update != nullptr && strcmp(update, "1") == 0) {
        fs::create_directories(fs::path(golden).parent_path());
        std::ofstream(golden, std::ios::binary) << trace;
    }
    EXPECT_EQ(trace, readText(golden)) << "the trace differs from tests/golden/story/"
                                          "demo_story_trace.txt";
}

// The story in the orders a player may take, each to exactly one ending: the road out tells it
// once, whoever pays for the cellar or does not, and the raid comes whatever the player does
// while it is on its way. Rows of pieces of the story (tests/support/story_steps.h), each one run
// of the program.
struct StoryOrder {
    const char *name;
    std::vector<std::string> pieces;
    bool saveAndLoad;                // a quick save and load between each pair of pieces
    std::vector<const char *> seen;  // in the trace, in this order
    std::vector<const char *> neverSeen;
    bool paid;              // the guard's pay came
    bool cameBack = false;  // back at Haven from the world map: the second visit's quest done
    bool doorAsked = true;  // the guard asked for the door before it was opened
};

void PrintTo(const StoryOrder &order, std::ostream *out)
{
    *out << order.name;
}

class StoryOrderTest : public testing::TestWithParam<StoryOrder> { };

TEST_P(StoryOrderTest, ReachesExactlyOneEnding)
{
    const StoryOrder &order = GetParam();
    std::string steps = storyNewGameSteps();
    if (order.saveAndLoad) {
        steps += storyQuickSaveSteps();
    }
    for (size_t index = 0; index < order.pieces.size(); index++) {
        steps += (index > 0 ? storyBetweenSteps(order.saveAndLoad) : "") + order.pieces[index];
    }
    std::string trace = runStory(steps, true).trace;
    EXPECT_EQ(countOf(trace, "message With the cellar clear"), 1) << trace;
    EXPECT_EQ(countOf(trace, "endgamePlaySlideshow: slide"), 2) << trace;
    EXPECT_EQ(countOf(trace, "message The raider attacks!"), 1) << trace;
    EXPECT_EQ(countOf(trace, "story: level 3, a perk to choose."), order.paid ? 1 : 0) << trace;
    EXPECT_EQ(countOf(trace, "message The guard is dead"), order.paid ? 0 : 1) << trace;
    // Every order opens the storehouse's door, which ends the guard's quest once he gave it;
    // the arrival back from the road ends one too.
    EXPECT_EQ(countOf(trace, "message storehouse door is open."), order.doorAsked ? 1 : 0) << trace;
    EXPECT_EQ(countOf(trace, "message Quest complete: you came"), order.cameBack ? 1 : 0) << trace;
    // The slides follow the guard's fate: at the gate, having paid, or gone.
    for (const char *voice : order.paid ? std::vector<const char *> { "haven", "road" }
                                        : std::vector<const char *> { "gate", "leave" }) {
        EXPECT_EQ(countOf(trace, std::string(" (") + voice + ") ended"), 1) << voice << "\n"
                                                                            << trace;
    }
    EXPECT_NE(trace.find("exit 0"), std::string::npos) << trace;
    // Climbing out of the cellar is no visit.
    std::string end = trace.substr(std::min(trace.rfind("game loop ends"), trace.size()));
    EXPECT_EQ(countOf(end, "quest 102 shown done"), order.cameBack ? 1 : 0) << end;
    size_t at = 0;
    for (const char *line : order.seen) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
    for (const char *line : order.neverSeen) {
        EXPECT_EQ(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
}

std::string keyStep(int scancode)
{
    return "key " + std::to_string(scancode) + "\n";
}

const std::string kOnHaven = "wait map " + std::string(CONTENT_HAVEN_FILE) + "\n";
const std::string kRaid = storyDoorSteps(true) + storyRaiderFightSteps();
// The cellar up to the grid back, without waiting for a quiet map: the raid meets the player.
const std::string kCellarIntoTheRaid =
    storyCellarSteps().substr(0, storyCellarSteps().rfind("wait map "));

// Out by the road and into the cellar by the town map's entrance ("T", then its second
// entrance); the rats, their loot, and the climb up, which is a return to Haven from the road.
const std::string kCellarFromTheRoad = "pointer move\nclickhex "
    + std::to_string(CONTENT_START_TILE) + "\nwait still\n" + keyStep(SDL_SCANCODE_HOME)
    + "wait polls 5\nclickhex " + std::to_string(CONTENT_WORLD_EXIT_TILE)
    + "\nwait mode world map\nwait polls 20\n" + keyStep(SDL_SCANCODE_T) + "wait polls 30\n"
    + keyStep(SDL_SCANCODE_2)
    + storyCellarSteps().substr(
        storyCellarSteps().find("wait map " + std::string(CONTENT_CELLAR_FILE)));

// With the guard shot first, the cellar is taken as soon as the door is opened: the door's timer
// would run out down there, and the raid meets the player on his return.
INSTANTIATE_TEST_SUITE_P(Orders, StoryOrderTest,
    testing::Values(
        StoryOrder { "UsualWithSaveAndLoad",
            { storyQuestSteps(), kRaid, storyCellarSteps(), storyPaySteps(),
                storyEndingSteps(false) },
            true, { "loadsave Total load data read", "message Quest complete: the cellar" }, {},
            true },
        StoryOrder { "GuardShotBeforeTheCellar",
            { kOnHaven + storyKillGuardSteps(), storyDoorSteps(false),
                kCellarIntoTheRaid + storyRaiderFightSteps(), storyEndingSteps(false) },
            false,
            { "story: the guard is dead.", "map CELLAR.MAP", "message Footsteps outside.",
                "story: the raider is dead." },
            { "message Quest complete: the cellar" }, false, false, false },
        // The guard falls in the raider's fight, before the cellar is cleared; the player's
        // shot or the raider's, his death is the same to the story.
        StoryOrder { "GuardKilledInTheRaidersFight",
            { storyQuestSteps(), storyDoorSteps(true) + storyRaiderFightSteps(true),
                storyCellarSteps(), storyEndingSteps(false) },
            false,
            { "message New quest:", "story: the guard is dead.", "story: the raider is dead.",
                "map CELLAR.MAP", "message The guard is dead" },
            { "message Quest complete: the cellar" }, false },
        StoryOrder { "GuardShotAfterTheCellar",
            { storyQuestSteps(), kRaid, storyCellarSteps(), storyKillGuardSteps(),
                storyEndingSteps(false) },
            false, { "message The last rat lies still.", "story: the guard is dead." },
            { "message Quest complete: the cellar" }, false },
        StoryOrder { "CellarByTheRoadThenUp",
            { storyQuestSteps(), kRaid, kCellarFromTheRoad, storyPaySteps(),
                storyEndingSteps(false) },
            false,
            { "enter world map", "map CELLAR.MAP", "message You arrive at Haven.",
                "message Quest complete: the cellar" },
            {}, true, true },
        StoryOrder { "RaidersFightBeforeTheQuest",
            { kOnHaven + "pointer command\n" + kRaid, storyQuestSteps(), storyCellarSteps(),
                storyPaySteps(), storyEndingSteps(false) },
            false,
            { "story: the raider is dead.",
                "message New quest:", "message Quest complete: the cellar" },
            {}, true, false, false },
        StoryOrder { "PlayingOnAfterTheEnding",
            { storyQuestSteps(), kRaid, storyCellarSteps(), storyPaySteps(),
                storyEndingSteps(true) + "wait mode world map\nwait polls 20\nclickarea "
                    + std::to_string(CONTENT_AREA_GREYWELL) + "\nwait walked\nclickparty\n"
                    + "wait map " + CONTENT_GREYWELL_FILE + "\n" + storyBackToHavenSteps()
                    + storyToGreywellSteps() + storyQuitSteps() },
            false,
            { "endgamePlaySlideshow", "map GREYWELL.MAP", "map HAVEN.MAP", "map GREYWELL.MAP" },
            { "of the map left behind dropped" }, true, true }),
    [](const testing::TestParamInfo<StoryOrder> &info) { return std::string(info.param.name); });

// The game saved at the start, loaded from the main menu after the ending with "no" to playing
// on: the start again, with nothing of the ended game's way out (the road's world map, its
// leaving of Haven, a second visit).
TEST(DemoStoryTest, ALoadAfterTheEndingIsTheGameSaved)
{
    std::string ending = storyEndingSteps(false);
    ending = ending.substr(0, ending.rfind("wait menu\n")) + "wait menu\n";
    std::string steps = storyNewGameSteps() + storyQuickSaveSteps() + storyQuestSteps() + kRaid
        + storyCellarSteps() + storyPaySteps() + ending + keyStep(SDL_SCANCODE_L)
        + "wait mode load game\nwait polls 20\n" + keyStep(SDL_SCANCODE_RETURN)
        + "wait nomode load game\nwait polls 60\n" + storyQuitSteps();
    std::string trace = runStory(steps, true).trace;
    size_t load = trace.rfind("menu 2");
    ASSERT_NE(load, std::string::npos) << trace;
    std::string loaded = trace.substr(load);
    EXPECT_NE(loaded.find("map HAVEN.MAP"), std::string::npos) << loaded;
    for (const char *line :
        { "enter world map", "message You leave Haven.", "message You arrive at Haven." }) {
        EXPECT_EQ(loaded.find(line), std::string::npos) << line << "\n" << loaded;
    }
    EXPECT_EQ(loaded.find(" done"), std::string::npos) << loaded;
}

// The first trip out of Haven after a new game: the town map ("T") opens on Haven's circle, and
// its cellar, which a player who shot the guard first hears of nowhere else, is an entrance.
TEST(DemoStoryTest, HavensTownMapOpensOnTheFirstTripOutWithTheCellar)
{
    std::string steps = storyNewGameSteps() + kOnHaven + keyStep(SDL_SCANCODE_HOME)
        + "wait polls 5\npointer move\nclickhex " + std::to_string(CONTENT_WORLD_EXIT_TILE)
        + "\nwait mode world map\nwait polls 20\n" + keyStep(SDL_SCANCODE_T) + "wait polls 30\n"
        + keyStep(SDL_SCANCODE_2) + "wait polls 60\n" + storyQuitSteps();
    std::string trace = runStory(steps, true).trace;
    size_t at = 0;
    for (const char *line :
        { "enter world map", "wmTownMapFunc: the town map of area 0", "map CELLAR.MAP" }) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
}

// An unhurt player is greeted as one and offered no treatment: his first answer is goodbye, and
// he keeps his coins.
TEST(DemoStoryTest, TheDoctorTakesNoMoneyFromAnUnhurtPlayer)
{
    std::string steps = storyNewGameSteps() + kOnHaven + storyDoctorSteps()
        + storyTraderGoodsSteps() + storyQuitSteps();
    std::string trace = runStory(steps, true).trace;
    EXPECT_NE(trace.find("reply Not a scratch on you."), std::string::npos) << trace;
    EXPECT_EQ(trace.find("reply You look pale."), std::string::npos) << trace;
    EXPECT_NE(trace.find("leave barter"), std::string::npos) << trace;
    EXPECT_NE(trace.find("money " + std::to_string(CONTENT_START_MONEY) + "\n"), std::string::npos)
        << trace;
}

// An ambush the party cannot see coming, met on the walk to Greywell; the road left again at
// once, the world map shows the party standing where it met it: the clock stays within the
// minutes the road took, the rest of the walk is the player's to start again.
TEST(DemoStoryTest, TheWorldMapAfterAnEncounterDoesNotWalkOn)
{
    // No group on the road, and no skill spots it.
    TempDir content;
    std::string set = storyAmbushSet(content.path(), "chance:10, counter:-1");

    std::string steps = storyNewGameSteps() + "pointer move\nclickhex "
        + std::to_string(CONTENT_START_TILE) + "\nwait still\nkey "
        + std::to_string(SDL_SCANCODE_HOME) + "\nwait polls 5\nclickhex "
        + std::to_string(CONTENT_WORLD_EXIT_TILE) + "\nwait mode world map\nwait polls 20\n"
        + "clickarea " + std::to_string(CONTENT_AREA_GREYWELL) + "\nwait map " + CONTENT_ROAD_FILE
        + "\nclickhex " + std::to_string(CONTENT_ROAD_EXIT_TILE)
        + "\nwait mode world map\nwait polls 60\n" + storyQuitSteps();
    std::string trace = runStoryOn(set, steps).trace;
    long long met = timeAt(trace, std::string("map ") + CONTENT_ROAD_FILE);
    ASSERT_NE(met, -1) << trace;
    long long end = timeAt(trace, "game loop ends");
    ASSERT_NE(end, -1) << trace;
    EXPECT_LT(end - met, 10 * 600) << "ten game minutes\n" << trace;
    EXPECT_EQ(countOf(trace, std::string("map ") + CONTENT_ROAD_FILE), 1) << trace;
}

// Raiders met on the road to Greywell, fought turn by turn to the last, and the walk taken up
// again: the random encounter's fight ends, its road is left, the walk reaches Greywell and the
// program ends as it should.
TEST(DemoStoryTest, AnAmbushOnTheRoadIsFoughtThroughAndTheWalkGoesOn)
{
    TempDir content;
    std::string set =
        storyAmbushSet(content.path(), "chance:10, counter:1, enc:(1-1) Raiders ambush player");
    std::string steps =
        storyNewGameSteps() + kOnHaven + "seed 7\n" + storyEncounterSteps() + storyQuitSteps();
    StoryRun played = runStoryOn(set, steps);
    const std::string &trace = played.trace;
    size_t at = 0;
    for (const char *line : { "enter world map", "map ROAD.MAP", "enter combat",
             "enter player turn", "leave combat", "map GREYWELL.MAP", "exit 0" }) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
    EXPECT_EQ(countOf(trace, "map ROAD.MAP"), 1) << trace;
}

// The engine's own lines when it cannot open what a screen asks for: art, movies, message files
// and messages, a screen's data, a map's music.
const char *const kOpenFailures[] = { "cannot be loaded", "Unable to open", "Error loading",
    "String not found", "Error calling", "Couldn't start map Music" };

TEST(DemoStoryTest, EveryScreenOpensWhatItAsksFor)
{
    StoryRun played = runStory(storyIntroSteps() + storyNewGameSteps() + "wait map "
            + CONTENT_HAVEN_FILE + "\n" + storyScreenSteps() + storySteps(),
        false);
    const std::string &trace = played.trace;
    const HarnessResult &result = played.result;
    for (const char *step : { "menu 0", "enter inventory", "enter editor", "enter tabrix",
             "enter skill picker", "enter automap", "enter options", "enter help",
             "enter save game", "enter load game", "enter dialog", "enter loot", "enter barter",
             "enter world map", "endgamePlaySlideshow: slide", "exit 0" }) {
        EXPECT_NE(trace.find(step), std::string::npos) << step << "\n" << trace;
    }
    for (const char *movie : { "intro.mve", "credits.mve", "council.mve", "gate.mve" }) {
        EXPECT_NE(result.output.find(std::string("Playing movie: ") + movie), std::string::npos)
            << movie;
    }
    // Each failure with the two lines before it, which say what the game was doing.
    std::istringstream lines(result.output);
    std::string line;
    std::string before[2];
    while (std::getline(lines, line)) {
        for (const char *failure : kOpenFailures) {
            EXPECT_EQ(line.find(failure), std::string::npos) << before[0] << "\n"
                                                             << before[1] << "\n"
                                                             << line;
        }
        if (!line.empty()) {
            before[0] = before[1];
            before[1] = line;
        }
    }
}

}  // namespace
