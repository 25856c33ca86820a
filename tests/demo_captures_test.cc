// Runs under a real X server (Xvfb): the generated demo game played through the real program by
// recorded input, screen by screen, each taken with the game's screenshot key and kept as
// tests/golden/demo/*.pcx (ASHVALE_UPDATE_GOLDENS=1 writes them again). A first, short run of
// the same game tells at which input poll the game loop starts and where the guard and the road
// out stand on the screen, so that the steps follow the content rather than fixed guesses.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "screen_golden.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Point {
    int x = -1;
    int y = -1;
};

// What the first run of the probe program saw at the game loop's first frame.
struct GameStart {
    int poll = -1;  // the input poll at which the game loop starts
    Point guard;    // the middle of the guard's figure
    Point road;     // the middle hex of the grid out to the world map
    Point cellar;   // and of the grid down to the cellar
};

// The number after prefix in the output, or -1.
int numberAfter(const std::string &output, const std::string &prefix, size_t *atPtr = nullptr)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos) {
        return -1;
    }
    if (atPtr != nullptr) {
        *atPtr = at + prefix.size();
    }
    return std::stoi(output.substr(at + prefix.size()));
}

HarnessRun probeRun(const std::string &content)
{
    HarnessRun run;
    run.program = ASHVALE_INTERFACE_PROBE_PATH;
    run.content = content;
    run.window = true;
    return run;
}

// A new game: "n" at the menu, "t" takes the premade character shown; the selector stays up
// long enough for its capture.
std::vector<HarnessInput> newGame()
{
    return { harnessKey(5, SDL_SCANCODE_N), harnessKey(20, SDL_SCANCODE_T) };
}

// A screen to take: the screenshot key at frame, its golden's name.
struct Capture {
    int frame;
    std::string name;
};

// The input and the captures of a run, made from where its game starts.
using Plan = std::function<void(
    const GameStart &start, std::vector<HarnessInput> *input, std::vector<Capture> *captures)>;

// The run's input with the screenshot keys, and a last entry long after the run ends: the
// recording's poll counter, which tells where the game loop starts, stops with the recording,
// and a new game's arrival movie runs on past the last key before the game loop.
std::vector<HarnessInput> withCaptureKeys(
    std::vector<HarnessInput> input, const std::vector<Capture> &captures)
{
    for (const Capture &capture : captures) {
        input.push_back(harnessKey(capture.frame, SDL_SCANCODE_F12));
    }
    Point cursor = { 320, 240 };
    int last = 0;
    for (const HarnessInput &event : input) {
        if (event.kind != HarnessInput::KEY && event.frame >= last) {
            last = event.frame;
            cursor = { event.a, event.b };
        }
    }
    input.push_back(harnessMove(100000, cursor.x, cursor.y));
    return input;
}

// A copy of the generated set in dir, with one of its text files changed by edit.
std::string editedSet(
    TempDir &dir, const std::string &file, const std::function<void(std::string &)> &edit)
{
    std::string set = dir.file("set");
    fs::copy(harnessContentFolder(), set, fs::copy_options::recursive);
    std::ifstream in(set + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string contents = text.str();
    edit(contents);
    std::ofstream(set + "/" + file, std::ios::binary) << contents;
    return set;
}

// The probe program stopped at the game loop's third frame, with the run's whole input: the
// input recording's times drive the clock while the first map loads, so later input can move
// the start.
GameStart findGameStart(const std::string &content, const std::vector<HarnessInput> &input)
{
    HarnessRun run = probeRun(content);
    run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "3" },
        { "ASHVALE_PROBE_OBJECTS", std::to_string(CONTENT_ID_GUARD) },
        { "ASHVALE_PROBE_HEXES",
            std::to_string(CONTENT_WORLD_EXIT_TILE) + "," + std::to_string(CONTENT_EXIT_TILE) } };
    run.input = input;
    TempDir scratch;
    HarnessResult result = harnessRun(run, scratch.path());
    GameStart start;
    start.poll = numberAfter(result.output, "\nprobe: game loop at poll ");
    auto object = [&](int id) {
        Point middle;
        size_t at;
        int left, top, right, bottom;
        if (numberAfter(result.output, "\nprobe: object " + std::to_string(id) + " at ", &at) != -1
            && sscanf(result.output.c_str() + at, "%d,%d to %d,%d", &left, &top, &right, &bottom)
                == 4) {
            middle = { (left + right) / 2, (top + bottom) / 2 };
        }
        return middle;
    };
    auto hex = [&](int tile) {
        Point middle;
        size_t at;
        if (numberAfter(result.output, "\nprobe: hex " + std::to_string(tile) + " at ", &at)
            != -1) {
            sscanf(result.output.c_str() + at, "%d,%d", &middle.x, &middle.y);
        }
        return middle;
    };
    start.guard = object(CONTENT_ID_GUARD);
    start.road = hex(CONTENT_WORLD_EXIT_TILE);
    start.cellar = hex(CONTENT_EXIT_TILE);
    EXPECT_NE(start.poll, -1) << result.output;
    return start;
}

// Plays the plan once its start holds still, and compares the screenshots, in order, with
// tests/golden/demo/<name>.pcx.
void expectCaptures(
    const std::string &content, const Plan &plan, int quitFrame, int width = 640, int height = 480)
{
    GameStart start;
    std::vector<HarnessInput> input;
    std::vector<Capture> captures;
    for (int attempt = 0; attempt < 4; attempt++) {
        input.clear();
        captures.clear();
        plan(start, &input, &captures);
        GameStart found = findGameStart(content, withCaptureKeys(input, captures));
        ASSERT_NE(found.poll, -1);
        bool same = found.poll == start.poll;
        start = found;
        if (same) {
            break;
        }
    }
    input.clear();
    captures.clear();
    plan(start, &input, &captures);

    HarnessRun run = probeRun(content);
    run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", std::to_string(quitFrame) } };
    run.input = withCaptureKeys(input, captures);
    TempDir scratch;
    HarnessResult result = harnessRun(run, scratch.path());
    EXPECT_FALSE(result.timedOut) << harnessVerdict(result);
    EXPECT_NE(result.output.find("\nprobe: game loop at poll " + std::to_string(start.poll)),
        std::string::npos)
        << "the game started elsewhere than its probe said\n"
        << result.output;
    for (size_t index = 0; index < captures.size(); index++) {
        SCOPED_TRACE(captures[index].name);
        char shot[32];
        snprintf(shot, sizeof(shot), "/scr%05zu.bmp", index);
        int shotWidth = 0;
        int shotHeight = 0;
        if (!expectScreenshotGolden(result.folder + shot,
                std::string(ASHVALE_GOLDEN_DIR) + "/demo/" + captures[index].name + ".pcx",
                &shotWidth, &shotHeight)) {
            ADD_FAILURE() << result.output;
            return;
        }
        EXPECT_EQ(shotWidth, width);
        EXPECT_EQ(shotHeight, height);
    }
}

// The menu, the character selector, then in town: the map view with the bar, the inventory,
// the character editor, the save screen, a conversation with the guard, and the world map reached
// by the road out of town.
TEST(DemoCapturesTest, TheDemoGameScreenByScreen)
{
    expectCaptures(
        harnessContentFolder(),
        [](const GameStart &start, std::vector<HarnessInput> *input,
            std::vector<Capture> *captures) {
            int s = start.poll;
            *input = newGame();
            *captures = { { 3, "main_menu" }, { 15, "character_selector" } };
            if (s == -1) {
                return;  // only the way to the game loop, to find where it starts
            }
            input->insert(input->end(),
                { harnessMove(s + 2, 600, 40),
                    // Each screen opened by its key and closed again by Escape.
                    harnessKey(s + 20, SDL_SCANCODE_I), harnessKey(s + 60, SDL_SCANCODE_ESCAPE),
                    harnessKey(s + 80, SDL_SCANCODE_C), harnessKey(s + 120, SDL_SCANCODE_ESCAPE),
                    harnessKey(s + 200, SDL_SCANCODE_F4), harnessKey(s + 240, SDL_SCANCODE_ESCAPE),
                    // Talk to the guard: the command cursor (a right click), then a click on
                    // him; his last answer ends the talk.
                    harnessClick(s + 260, 600, 40, true),
                    harnessClick(s + 264, start.guard.x, start.guard.y),
                    harnessKey(s + 310, SDL_SCANCODE_4),
                    // The road out, back in the walking cursor: its grid opens the world map.
                    harnessClick(s + 340, 600, 40, true),
                    harnessClick(s + 344, start.road.x, start.road.y),
                    harnessMove(s + 540, 630, 10) });
            captures->insert(captures->end(),
                { { s + 10, "town" }, { s + 50, "inventory" }, { s + 110, "character_editor" },
                    { s + 230, "save_screen" }, { s + 300, "dialogue" },
                    { s + 560, "world_map" } });
        },
        700);
}

// A button takes a press only once the cursor has rested over it for a frame: a click, or a
// drag, first moves there and waits.
constexpr int kRest = 4;

std::vector<HarnessInput> click(int frame, Point at)
{
    return { harnessMove(frame - kRest, at.x, at.y), harnessClick(frame, at.x, at.y) };
}

// A drag of the left button from one point to another: held at the first, let go at the second.
std::vector<HarnessInput> drag(int frame, Point from, Point to)
{
    constexpr int kHeld = 8;
    // The move and the release land on the hold's last frame, in that order.
    return { harnessMove(frame - kRest, from.x, from.y), harnessHold(frame, from.x, from.y, kHeld),
        harnessMove(frame + kHeld, to.x, to.y) };
}

// Where the player stops on the way to the trader, and the screen point of a critter standing
// on a hex once the view is centred on another: the middle of its figure (24 high), whose feet
// are on the hex's middle.
constexpr int kTraderWay = 20112;

Point figureOn(int centre, int tile)
{
    auto [x, y] = harnessHexPoint(centre, tile);
    return { x, y - 12 };
}

// The story's own screens: the wrist computer's quest list once the guard gave the rat quest
// (the arrival movie of the new game turned the wrist computer on), then the trader's barter
// screen with the player's knife on the offer table and a drug of the trader's on his.
TEST(DemoCapturesTest, TheWristComputerAndBarterInTheStory)
{
    expectCaptures(
        harnessContentFolder(),
        [](const GameStart &start, std::vector<HarnessInput> *input,
            std::vector<Capture> *captures) {
            int s = start.poll;
            *input = newGame();
            if (s == -1) {
                return;
            }
            std::vector<HarnessInput> steps = {
                harnessMove(s + 2, 600, 40),
                // The guard, in command mode: "Is there any work in Haven?", "I'll do it.",
                // "On my way."
                harnessClick(s + 20, 600, 40, true),
                harnessClick(s + 24, start.guard.x, start.guard.y),
                harnessKey(s + 80, SDL_SCANCODE_3),
                harnessKey(s + 120, SDL_SCANCODE_1),
                harnessKey(s + 160, SDL_SCANCODE_1),
                // The wrist computer: its status page, then Haven's quests.
                harnessKey(s + 200, SDL_SCANCODE_P),
                harnessClick(s + 240, 60, 349),
                harnessMove(s + 300, 560, 300),
                harnessKey(s + 340, SDL_SCANCODE_ESCAPE),
                // Walking again, west towards the trader; the view follows on Home.
                harnessClick(s + 380, 600, 40, true),
                harnessClick(s + 390, 32, 262),
                harnessKey(s + 640, SDL_SCANCODE_HOME),
                // The trader in command mode; his first answer opens his goods.
                harnessClick(s + 680, 600, 40, true),
                harnessClick(s + 690, figureOn(kTraderWay, CONTENT_TRADER_TILE).x,
                    figureOn(kTraderWay, CONTENT_TRADER_TILE).y),
                harnessKey(s + 900, SDL_SCANCODE_1),
                // One of the stack's asks how many: Return takes the one offered.
                harnessKey(s + 1090, SDL_SCANCODE_RETURN),
                harnessMove(s + 1120, 630, 10),
            };
            input->insert(input->end(), steps.begin(), steps.end());
            // Haven's line of the status page; the player's knife onto the offer table, one of
            // the trader's drugs onto his.
            for (const std::vector<HarnessInput> &more :
                { click(s + 280, { 300, 71 }), drag(s + 1000, { 140, 436 }, { 280, 360 }),
                    drag(s + 1050, { 500, 436 }, { 365, 360 }) }) {
                input->insert(input->end(), more.begin(), more.end());
            }
            *captures = { { s + 320, "wrist_computer" }, { s + 1140, "barter" } };
        },
        1300);
}

// The ending: with the rat quest done from the start (the set's start value of its global),
// the road out of Haven plays the ending slides.
TEST(DemoCapturesTest, TheEnding)
{
    TempDir content;
    std::string set = editedSet(content, "data/data/obrin13.gam", [](std::string &table) {
        char line[32];
        snprintf(line, sizeof(line), "GVAR_%03d := 0;", CONTENT_GVAR_RAT_QUEST);
        size_t at = table.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        table.replace(at + strlen(line) - 2, 1, std::to_string(CONTENT_QUEST_DONE));
    });

    expectCaptures(
        set,
        [](const GameStart &start, std::vector<HarnessInput> *input,
            std::vector<Capture> *captures) {
            int s = start.poll;
            *input = newGame();
            if (s == -1) {
                return;
            }
            // The road out: stepping onto its grid ends the story. The cursor goes out of the
            // slides' way, short of the screen's edge, where the map would scroll; Escape ends
            // the credits after the slides.
            std::vector<HarnessInput> road = click(s + 20, start.road);
            input->insert(input->end(), road.begin(), road.end());
            input->push_back(harnessMove(s + 30, 630, 470));
            input->push_back(harnessKey(s + 520, SDL_SCANCODE_ESCAPE));
            input->push_back(harnessMove(s + 530, 630, 10));
            *captures = { { s + 200, "ending_haven" }, { s + 380, "ending_road" },
                { s + 560, "ending_question" } };
        },
        720);
}

// The cellar under the town, reached by its grid: its floor, wall and rats, and the fight that
// "a" starts there.
TEST(DemoCapturesTest, AFightInTheCellar)
{
    expectCaptures(
        harnessContentFolder(),
        [](const GameStart &start, std::vector<HarnessInput> *input,
            std::vector<Capture> *captures) {
            int s = start.poll;
            *input = newGame();
            if (s == -1) {
                return;
            }
            // Down the grid; in the cellar "a" starts the fight, the rats move in.
            input->insert(input->end(),
                { harnessClick(s + 40, start.cellar.x, start.cellar.y),
                    harnessMove(s + 50, 630, 10), harnessKey(s + 240, SDL_SCANCODE_A) });
            *captures = { { s + 230, "cellar" }, { s + 340, "cellar_fight" } };
        },
        440);
}

// The town once more at 1280 x 720, set through "xr_res.ini": the map view fills the larger
// screen, the bar keeps its width at the bottom.
TEST(DemoCapturesTest, TheTownAt1280x720)
{
    TempDir content;
    std::string set = editedSet(content, "xr_res.ini", [](std::string &ini) {
        for (const auto &[key, value] :
            { std::pair<std::string, std::string> { "SCR_WIDTH=", "1280" },
                { "SCR_HEIGHT=", "720" } }) {
            size_t at = ini.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            ini.replace(at + key.size(), ini.find('\n', at) - at - key.size(), value);
        }
    });

    expectCaptures(
        set,
        [](const GameStart &start, std::vector<HarnessInput> *input,
            std::vector<Capture> *captures) {
            *input = newGame();
            if (start.poll != -1) {
                input->push_back(harnessMove(start.poll + 2, 1240, 40));
                *captures = { { start.poll + 30, "town_1280x720" } };
            }
        },
        60, 1280, 720);
}

}  // namespace
