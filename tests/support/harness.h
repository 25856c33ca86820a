#pragma once
// Runs the real program (or any program) headless in a child process over a scratch copy of a
// content set, feeds it scripted input, and reports how it ended.
//
//     TempDir dir;                                  // the scratch folder; the caller keeps it
//     HarnessRun run;                               // program: ashvale2 of this build
//     run.content = harnessContentFolder();         // the generated set, copied, never changed
//     run.input = { harnessKey(5, SDL_SCANCODE_N), harnessClick(40, 45, 32) };
//     HarnessResult result = harnessRun(run, dir.path());
//     EXPECT_EQ(result.exitStatus, 0);              // -1 when it was killed or crashed
//     result.output;                                // its standard output and error
//     result.folder;                                // where it ran: saves, written settings
//
// The child runs in result.folder (dir/game, the copy of run.content) with:
// - SDL_VIDEODRIVER and SDL_AUDIODRIVER "dummy", or under xvfb-run with the x11 driver when
//   run.window is set (the window layer needs a real X server for its OpenGL);
// - ASHVALE_DEBUG=1: the engine writes its debugPrint output to standard output;
// - ASHVALE_TEST_CLOCK=1 unless run.testClock is false: the engine's clock moves on a little at
//   every read and waits jump instead of sleeping, so time-outs cost no wall time;
// - ASHVALE_INPUT_RECORDING=dir/input.vcr when run.input is not empty: the input, written as an
//   input recording, played from the program's first input poll. Frames count input polls
//   (one a frame in every loop of the game); the cursor starts at (320, 240).
// The run waits for the child's exit however long it takes: a hang is the test program's
// to catch (its ctest TIMEOUT). Only with run.timeLimitMs set is the child killed (with
// everything it started) when it passes that much wall time.
#include <string>
#include <utility>
#include <vector>

#include "content_writer.h"

struct HarnessInput {
    enum Kind {
        KEY,    // a: SDL scan code; pressed at the frame, released at the next
        MOVE,   // a, b: the cursor's new position
        CLICK,  // a, b: moved there at the frame, pressed at the next, released after; c: 1 right
        HOLD,   // a, b: moved there at the frame, the left button held c frames from the next
    };

    Kind kind;
    int frame;
    int a = 0;
    int b = 0;
    int c = 0;
};

HarnessInput harnessKey(int frame, int scancode);
HarnessInput harnessMove(int frame, int x, int y);
HarnessInput harnessClick(int frame, int x, int y, bool right = false);
HarnessInput harnessHold(int frame, int x, int y, int frames);
// Letters a to z typed as keys from the frame on, one every two frames.
void harnessType(std::vector<HarnessInput> &input, int frame, const std::string &letters);

// Where a hex's middle lies on the 640 x 480 screen while the map view over the interface bar
// (640 x 380, a grid of 200 x 200 hexes) is centred on another hex, and a click there.
std::pair<int, int> harnessHexPoint(int centre, int tile);
HarnessInput harnessClickHex(int frame, int centre, int tile);

struct HarnessRun {
    std::string program;  // empty: this build's ashvale2
    std::vector<std::string> arguments;
    std::string content;  // a folder copied to be the child's folder; empty: an empty folder
    std::vector<HarnessInput> input;
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of the above
    bool testClock = true;
    bool window = false;
    int timeLimitMs = 0;  // ms of wall time; 0: none, for every verdict but the kill's own
};

struct HarnessResult {
    int exitStatus = -1;  // the status it exited with; -1 when a signal ended it
    int signal = 0;       // the signal that ended it, 0 when it exited
    bool timedOut = false;
    bool started = false;  // false when the scratch folder or the child could not be made
    std::string output;
    std::string folder;
};

HarnessResult harnessRun(const HarnessRun &run, const std::string &scratch);

// How the child ended (its status, the signal that ended it, or the time limit) with the lines
// the engine and the sanitizers give for an end, and the last lines of its output: a failure
// message short enough that the test runner's cut of a long output keeps it.
std::string harnessVerdict(const HarnessResult &result, int lastLines = 40);

// The name of KIND's set in the build's cache, made from the size and time of every file in INPUTS
// (the libraries the set is made by); empty when one cannot be found.
std::string harnessContentCacheName(
    const std::string &kind, const std::vector<std::string> &inputs);
// This build's libraries that make the set: the engine and the content generator.
std::vector<std::string> harnessContentCacheInputs();
// The generated content set (tools/content_writer: contentBuild), built once per build: the
// first process to ask writes it into the build's cache and the others read it from there.
const ContentSet &harnessContentSet();
// The set laid out for the program (contentWriteGame), in the build's cache: read it, copy it,
// never change it.
const std::string &harnessContentFolder();
// The same without the new game's movie, for runs whose input is timed by frames from the main
// menu: the movie would move every later frame.
const std::string &harnessFrameTimedContentFolder();

// This build's program.
std::string harnessProgramPath();
