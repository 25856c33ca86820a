// The save file's contract across processes: the program, driven through the harness, starts a
// new game and saves it from the save screen; a second program loads it from the main menu's
// load screen and saves it again. The two saves agree record by record.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_writer.h"
#include "harness.h"
#include "loadsave.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimitMs = 120000;

// The letters typed as keys from a frame on, one every two frames.
void type(std::vector<HarnessInput> &input, int frame, const std::string &letters)
{
    for (char letter : letters) {
        input.push_back(harnessKey(frame, SDL_SCANCODE_A + (letter - 'a')));
        frame += 2;
    }
}

// The handler sizes from a save's or a load's log lines, in order.
std::vector<int> handlerSizes(const std::string &log, const char *verb)
{
    std::vector<int> sizes;
    std::string marker = std::string(" data size ") + verb + ": ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        sizes.push_back(std::stoi(log.substr(at + marker.size())));
    }
    return sizes;
}

HarnessResult runProgram(
    const std::string &content, const std::vector<HarnessInput> &input, const std::string &scratch)
{
    HarnessRun run;
    run.content = content;
    run.input = input;
    run.window = true;
    run.timeLimitMs = kTimeLimitMs;
    HarnessResult result = harnessRun(run, scratch);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return result;
}

// Quits the game (F10, yes) and then the program from the main menu.
void quit(std::vector<HarnessInput> &input, int frame)
{
    input.push_back(harnessKey(frame, SDL_SCANCODE_F10));
    input.push_back(harnessKey(frame + 10, SDL_SCANCODE_Y));
    input.push_back(harnessKey(frame + 40, SDL_SCANCODE_E));
}

TEST(LoadSaveProgramTest, SavedGameLoadsInANewProcess)
{
    // A new game with the premade character ("t" takes it), F4, Enter on the first (empty)
    // slot, a description, Enter; then quit.
    std::vector<HarnessInput> first = { harnessKey(5, SDL_SCANCODE_N),
        harnessKey(7, SDL_SCANCODE_T), harnessKey(60, SDL_SCANCODE_F4),
        harnessKey(70, SDL_SCANCODE_RETURN) };
    type(first, 80, "haven");
    first.push_back(harnessKey(95, SDL_SCANCODE_RETURN));
    quit(first, 120);
    TempDir firstDir;
    HarnessResult saved = runProgram(harnessContentFolder(), first, firstDir.path());
    ASSERT_NE(saved.output.find("LOADSAVE: Total save data written"), std::string::npos)
        << saved.output;

    // Load from the main menu's screen (the cursor on the first slot), then save into the
    // second slot.
    std::vector<HarnessInput> second = { harnessKey(5, SDL_SCANCODE_L),
        harnessKey(30, SDL_SCANCODE_RETURN), harnessKey(90, SDL_SCANCODE_F4),
        harnessKey(100, SDL_SCANCODE_DOWN), harnessKey(110, SDL_SCANCODE_RETURN) };
    type(second, 120, "again");
    second.push_back(harnessKey(135, SDL_SCANCODE_RETURN));
    quit(second, 160);
    TempDir secondDir;
    HarnessResult loaded = runProgram(saved.folder, second, secondDir.path());
    EXPECT_NE(loaded.output.find("LOADSAVE: Load name: haven"), std::string::npos) << loaded.output;
    ASSERT_NE(loaded.output.find("LOADSAVE: Total load data read"), std::string::npos)
        << loaded.output;

    // Every record read as many bytes as it was written with.
    std::vector<int> written = handlerSizes(saved.output, "written");
    std::vector<int> read = handlerSizes(loaded.output, "read");
    ASSERT_EQ(written.size(), (size_t)LSG_HANDLER_COUNT) << saved.output;
    ASSERT_GE(read.size(), (size_t)LSG_HANDLER_COUNT);
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        EXPECT_EQ(read[index], written[index]) << "record #" << index;
    }

    std::vector<unsigned char> one =
        readFileBytes(loaded.folder + "/data/SAVEGAME/SLOT01/SAVE.DAT");
    std::vector<unsigned char> two =
        readFileBytes(loaded.folder + "/data/SAVEGAME/SLOT02/SAVE.DAT");
    std::vector<int> again =
        handlerSizes(loaded.output.substr(loaded.output.find("Save name:")), "written");
    ASSERT_EQ(again.size(), (size_t)LSG_HANDLER_COUNT);
    ASSERT_GT(one.size(), (size_t)LSG_HEADER_SIZE);
    ASSERT_GT(two.size(), (size_t)LSG_HEADER_SIZE);
    // The header: signature, version, name; the saved map and elevation.
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + 61, two.begin()));
    EXPECT_TRUE(std::equal(one.begin() + 111, one.begin() + 131, two.begin() + 111));

    // Record by record the same, but for the count of entries into the first map in both
    // records of the global variables: the load entered it once more.
    size_t atOne = LSG_HEADER_SIZE;
    size_t atTwo = LSG_HEADER_SIZE;
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        ASSERT_LE(atOne + written[index], one.size());
        ASSERT_LE(atTwo + again[index], two.size());
        std::vector<unsigned char> first(one.begin() + atOne, one.begin() + atOne + written[index]);
        std::vector<unsigned char> second(two.begin() + atTwo, two.begin() + atTwo + again[index]);
        if (index == 2 || index == 4) {
            size_t visits = 4 * CONTENT_GVAR_VISITS + 3;
            ASSERT_GT(first.size(), visits);
            EXPECT_EQ(second[visits], first[visits] + 1);
            second[visits] = first[visits];
        }
        EXPECT_EQ(first, second) << "record #" << index << " of the second save";
        atOne += written[index];
        atTwo += again[index];
    }
    EXPECT_EQ(atOne, one.size());
    EXPECT_EQ(atTwo, two.size());

    // Each slot holds the same files: its maps, the automap database, the party's prototypes.
    auto files = [](const std::string &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(files(loaded.folder + "/data/SAVEGAME/SLOT01"),
        files(loaded.folder + "/data/SAVEGAME/SLOT02"));
}

}  // namespace
