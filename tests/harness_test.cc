// The headless harness: a child's exit status and output, the kill at a time limit, the
// content folder left as it was, and the real program started on the generated set.
#include "harness.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

HarnessRun shell(const std::string &script, int timeLimitMs = 0)
{
    HarnessRun run;
    run.program = "/bin/sh";
    run.arguments = { "-c", script };
    run.timeLimitMs = timeLimitMs;
    return run;
}

TEST(HarnessTest, ReportsTheExitStatusOutputAndEnvironment)
{
    TempDir dir;
    HarnessResult result = harnessRun(
        shell("echo \"$SDL_VIDEODRIVER $ASHVALE_TEST_CLOCK $ASHVALE_DEBUG\"; echo oops >&2; "
              "exit 3"),
        dir.path());
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.output, "dummy 1 1\noops\n");
}

// A long run that died: the verdict names the status or the signal, keeps the engine's reason
// and a sanitizer's report from wherever they stand, and the end of the output, but not the
// whole of it.
TEST(HarnessTest, TheVerdictOfALongRunKeepsWhyItEnded)
{
    TempDir dir;
    HarnessResult exited =
        harnessRun(shell("i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); done; "
                         "echo 'ashvale: Mouse cache overflow!!!! (status 1)' >&2; "
                         "echo 'SUMMARY: AddressSanitizer: heap-use-after-free'; "
                         "i=0; while [ $i -lt 50 ]; do echo after $i; i=$((i+1)); done; exit 1"),
            dir.path());
    std::string verdict = harnessVerdict(exited, 10);
    EXPECT_EQ(verdict.find("the program exited with status 1\n"), 0u) << verdict;
    for (const char *line : { "ashvale: Mouse cache overflow!!!! (status 1)\n",
             "SUMMARY: AddressSanitizer: heap-use-after-free\n", "\nafter 40\n", "after 49\n" }) {
        EXPECT_NE(verdict.find(line), std::string::npos) << line << "\n" << verdict;
    }
    EXPECT_EQ(verdict.find("after 39\n"), std::string::npos) << verdict;
    EXPECT_LT(verdict.size(), 1000u) << verdict;

    HarnessResult killed = harnessRun(shell("kill -ABRT $$"), dir.path());
    EXPECT_NE(harnessVerdict(killed).find("ended by signal 6"), std::string::npos)
        << harnessVerdict(killed);
}

// A process gone, or a zombie waiting to be reaped by whoever inherited it.
bool processEnded(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

// The child sleeps far past its limit, so the verdict does not ride on the machine's speed; a
// grandchild left alive would hold the wait below until the test program's own time-out.
TEST(HarnessTest, KillsAChildThatPassesItsTimeLimit)
{
    TempDir dir;
    HarnessResult result =
        harnessRun(shell("sleep 1000 & echo $! > grandchild; sleep 1000", 300), dir.path());
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitStatus, -1);
    EXPECT_EQ(result.signal, SIGKILL);
    // Killed before it could tell its child's id, it may not have one to check.
    std::ifstream stream(result.folder + "/grandchild");
    int grandchild = 0;
    if (stream >> grandchild) {
        while (!processEnded(grandchild)) {
            usleep(10000);
        }
    }
}

TEST(HarnessTest, RunsInACopyAndLeavesTheContentFolderAsItWas)
{
    TempDir content;
    content.write("data/keep.txt", "kept");
    content.write("ashvale2.cfg", "[system]\n");
    TempDir dir;
    HarnessRun run = shell("rm data/keep.txt && mkdir -p data/SAVEGAME && echo saved > "
                           "data/SAVEGAME/x && echo changed > ashvale2.cfg && pwd");
    run.content = content.path();
    HarnessResult result = harnessRun(run, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_EQ(result.output, fs::canonical(result.folder).string() + "\n");
    EXPECT_FALSE(fs::exists(result.folder + "/data/keep.txt"));
    EXPECT_TRUE(fs::exists(result.folder + "/data/SAVEGAME/x"));

    std::vector<unsigned char> kept = readFileBytes(content.file("data/keep.txt"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
    std::vector<unsigned char> config = readFileBytes(content.file("ashvale2.cfg"));
    EXPECT_EQ(std::string(config.begin(), config.end()), "[system]\n");
    EXPECT_FALSE(fs::exists(content.file("data/SAVEGAME")));

    // A second run starts from a fresh copy, not from what the first left.
    run = shell("cat data/keep.txt");
    run.content = content.path();
    result = harnessRun(run, dir.path());
    EXPECT_EQ(result.output, "kept");
    EXPECT_FALSE(fs::exists(result.folder + "/data/SAVEGAME"));
}

TEST(HarnessTest, WritesTheInputAsARecordingForTheProgram)
{
    TempDir dir;
    HarnessRun run = shell("test -s \"$ASHVALE_INPUT_RECORDING\" && echo recorded");
    run.input = { harnessKey(3, SDL_SCANCODE_ESCAPE), harnessClick(10, 100, 120) };
    HarnessResult result = harnessRun(run, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "recorded\n");
}

// The shared content set is made anew when the engine or the generator is rebuilt: a set cached
// by an older generator must not pass for this one's.
TEST(HarnessTest, TheContentCacheNameFollowsEachLibrary)
{
    TempDir dir;
    std::string engine = dir.write("libengine.a", std::string("engine"));
    std::string generator = dir.write("libfixtures.a", std::string("generator"));
    std::string name = harnessContentCacheName("set", { engine, generator });
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(harnessContentCacheName("set", { engine, generator }), name);
    EXPECT_NE(harnessContentCacheName("game", { engine, generator }), name);

    for (const std::string &library : { engine, generator }) {
        SCOPED_TRACE(library);
        struct timespec times[2] = { { 0, UTIME_OMIT }, { 1000000000, 123 } };
        ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), times, 0), 0);
        std::string rebuilt = harnessContentCacheName("set", { engine, generator });
        EXPECT_NE(rebuilt, name);
        name = rebuilt;
    }
    dir.write("libfixtures.a", std::string("the generator, changed"));
    EXPECT_NE(harnessContentCacheName("set", { engine, generator }), name);
    EXPECT_EQ(harnessContentCacheName("set", { engine, dir.file("missing.a") }), "");

    std::vector<std::string> names;
    for (const std::string &input : harnessContentCacheInputs()) {
        names.push_back(fs::path(input).filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>({ "libengine.a", "libfixtures.a" }));
}

// The generator's front end, run as the run script runs it.
TEST(HarnessTest, TheContentToolWritesTheGameFolder)
{
    TempDir dir;
    HarnessRun run;
    run.program = ASHVALE_CONTENT_TOOL_PATH;
    run.arguments = { "--pack", "out" };
    HarnessResult result = harnessRun(run, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_TRUE(fs::exists(result.folder + "/out/master.dat"));
    EXPECT_TRUE(fs::exists(result.folder + "/out/ashvale2.cfg"));

    run.arguments = { "--bogus", "out" };
    result = harnessRun(run, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.output.find("usage"), std::string::npos) << result.output;
}

// The program on the generated set, told to leave at once (Escape on the main menu once the
// shell is there), ends in order.
TEST(HarnessTest, TheProgramStartsOnTheGeneratedSetAndEnds)
{
    TempDir dir;
    HarnessRun run;
    run.content = harnessContentFolder();
    run.input = { harnessKey(20, SDL_SCANCODE_ESCAPE) };
    run.window = true;  // the window layer needs OpenGL, which the dummy driver lacks
    HarnessResult result = harnessRun(run, dir.path());
    EXPECT_FALSE(result.timedOut) << harnessVerdict(result);
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_TRUE(fs::exists(result.folder + "/ddraw.ini"));
    // The debug output comes back with the rest: the shell's last line at its exit.
    EXPECT_NE(result.output.find("Game Exit"), std::string::npos) << result.output;
}

}  // namespace
