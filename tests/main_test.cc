// The program as a whole through the harness: start-up and its failures, the search path, the
// splash number, the main menu's choices, the game loop's ends, demos and recordings. Runs that
// need the window go under Xvfb; the probe program reports the life cycle's steps.
#include <algorithm>
#include <filesystem>
#include <sstream>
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
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

// The lines that begin with one of the prefixes, in order.
std::vector<std::string> linesWith(const std::string &text, std::vector<std::string> prefixes)
{
    std::vector<std::string> result;
    for (const std::string &line : lines(text)) {
        for (const std::string &prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                result.push_back(line);
                break;
            }
        }
    }
    return result;
}

int countLines(const std::string &text, const std::string &line)
{
    std::vector<std::string> all = lines(text);
    return (int)std::count(all.begin(), all.end(), line);
}

std::string ddrawIni(int skipOpeningMovies, const std::string &startingMap)
{
    return "[Misc]\nSkipOpeningMovies=" + std::to_string(skipOpeningMovies)
        + "\nStartingMap=" + startingMap + "\n\n[Scripts]\nIniConfigFolder=\n";
}

class ProgramTest : public testing::Test {
protected:
    // A copy of the generated set that a test may change before running on it.
    std::string content()
    {
        std::string folder = mContent.file("set");
        if (!fs::exists(folder)) {
            fs::copy(harnessContentFolder(), folder, fs::copy_options::recursive);
        }
        return folder;
    }

    void writeContent(const std::string &path, const std::string &text)
    {
        content();
        mContent.write("set/" + path, text);
    }

    HarnessResult run(std::vector<HarnessInput> input,
        std::vector<std::pair<std::string, std::string>> environment = {}, bool probe = true,
        bool window = true)
    {
        HarnessRun run;
        if (probe) {
            run.program = ASHVALE_SHELL_PROBE_PATH;
        }
        run.content = content();
        run.input = std::move(input);
        run.environment = std::move(environment);
        run.window = window;
        HarnessResult result = harnessRun(run, mRun.path());
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut) << harnessVerdict(result);
        return result;
    }

    TempDir mContent;
    TempDir mRun;
};

// Exit from the menu writes the settings back, with the splash number advanced when the splash
// was shown: SkipOpeningMovies 1 shows it, 2 does not. Only image 0 exists: from 5, the numbers
// 5 to 9 are tried, then 0, and the next start would show image 1; a number outside 0 to 9 (a
// hand-edited file) starts at 0.
TEST_F(ProgramTest, ExitWritesTheSettingsWithTheNextSplash)
{
    const struct {
        int skipOpeningMovies;
        const char *splash;
        const char *splashWritten;
    } cases[] = { { 1, "splash=5", "splash=1" }, { 2, "splash=5", "splash=5" },
        { 1, "splash=12", "splash=1" } };

    ASSERT_TRUE(fs::exists(content() + "/data/art/splash/splash0.rix"));

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.skipOpeningMovies << " " << c.splash);
        std::string config = contentMainConfig("");
        size_t at = config.find("splash=0");
        ASSERT_NE(at, std::string::npos);
        config.replace(at, 8, c.splash);
        writeContent("ashvale2.cfg", config);
        writeContent("ddraw.ini", ddrawIni(c.skipOpeningMovies, "HAVEN.MAP"));

        HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_E) }, {}, false);
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        EXPECT_NE(result.output.find("Game Exit"), std::string::npos);
        EXPECT_EQ(result.output.find("ashvale: "), std::string::npos)
            << "a plain quit names no reason, nor an exit outside the engine";
        std::string written = readText(result.folder + "/ashvale2.cfg");
        EXPECT_NE(written.find(std::string(c.splashWritten) + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find("[sound]"), std::string::npos) << "every setting is written";
    }
}

// "n" takes the premade character and runs the game loop on the starting map with the player
// shown on its start hex; a quit request ends the loop in that frame, one reset follows, and
// the menu comes back (its "e" ends the program).
TEST_F(ProgramTest, NewGameRunsTheLoopUntilTheQuitRequest)
{
    HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
        { { "ASHVALE_PROBE_QUIT_FRAME", "30" } });
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);

    EXPECT_EQ(linesWith(result.output,
                  { "step: _main_load_new", "probe: map", "probe: quit", "probe: loop",
                      "step: game loop end" }),
        (std::vector<std::string> { "step: _main_load_new HAVEN.MAP",
            "probe: map HAVEN.MAP, player at hex " + std::to_string(CONTENT_START_TILE)
                + " elevation 0, shown",
            "probe: quit request at frame 30", "step: game loop end",
            "probe: loop ended after frame 30" }));
    EXPECT_EQ(countLines(result.output, "step: gameReset"), 1);
    EXPECT_EQ(countLines(result.output, "step: showDeath"), 0);
    EXPECT_EQ(countLines(result.output, "step: gameExit"), 1);
}

// The dead bit prepares death ending 0 and ends the loop in the same frame; the death screen
// comes once, after the reset.
TEST_F(ProgramTest, DeathShowsTheDeathScreenAfterTheReset)
{
    HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
        { { "ASHVALE_PROBE_DIE_FRAME", "20" } });
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_EQ(linesWith(result.output,
                  { "probe: dead", "step: endgameSetupDeathEnding", "probe: loop",
                      "step: gameReset", "step: showDeath" }),
        (std::vector<std::string> { "probe: dead at frame 20", "step: endgameSetupDeathEnding 0",
            "probe: loop ended after frame 20", "step: gameReset", "step: showDeath" }));
}

// A script's input lock still on when the game ends (by a death, or by the quit request that
// the ending's "No" makes) is off at the menu, and keys reach it.
TEST_F(ProgramTest, InputLockEndsWithTheGame)
{
    for (const char *end : { "ASHVALE_PROBE_DIE_FRAME", "ASHVALE_PROBE_QUIT_FRAME" }) {
        SCOPED_TRACE(end);
        HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
            { { "ASHVALE_PROBE_LOCK_FRAME", "10" }, { end, "20" } });
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        EXPECT_EQ(linesWith(result.output, { "probe: input lock", "probe: at the menu" }),
            (std::vector<std::string> { "probe: input lock on at frame 10",
                "probe: at the menu the input lock is off, the keyboard on" }));
    }
}

TEST_F(ProgramTest, EmptyStartingMapStartsOnTheBuiltInMap)
{
    writeContent("ddraw.ini", ddrawIni(2, ""));
    HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
        { { "ASHVALE_PROBE_QUIT_FRAME", "5" } });
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_EQ(countLines(result.output, "step: _main_load_new start.map"), 1) << result.output;
}

// A starting map named outside the maps folder is refused for the built-in one, which the
// generated set lacks; a starting map that is not there is named. Either way no game starts: a
// box with its text names the map, and the main menu comes back (its "e" ends the program).
TEST_F(ProgramTest, StartingMapThatCannotBeLoadedShowsABoxAndTheMenu)
{
    const struct {
        const char *startingMap;
        const char *loaded;
        const char *line;
    } cases[] = {
        { "..\\..\\ashvale2.cfg", "start.map",
            "Error: StartingMap is not a map file name: ..\\..\\ashvale2.cfg; using start.map" },
        { "maps/HAVEN.MAP", "start.map", "Error: StartingMap is not a map file name" },
        { "NOWHERE.MAP", "NOWHERE.MAP", "Error: could not load the map NOWHERE.MAP" },
    };

    for (const auto &test : cases) {
        SCOPED_TRACE(test.startingMap);
        writeContent("ddraw.ini", ddrawIni(2, test.startingMap));
        HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
            { { "ASHVALE_PROBE_QUIT_FRAME", "5" } });
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        EXPECT_NE(result.output.find(test.line), std::string::npos) << result.output;

        std::vector<std::string> steps = linesWith(result.output,
            { "step: _main_load_new", "step: mapShowLoadError", "probe: box", "step: game loop",
                "step: main menu", "step: gameReset" });
        ASSERT_EQ(steps.size(), 6u) << result.output;
        EXPECT_EQ(steps[1], std::string("step: _main_load_new ") + test.loaded);
        EXPECT_EQ(steps[2], std::string("step: mapShowLoadError ") + test.loaded);
        ASSERT_EQ(steps[3].rfind("probe: box ", 0), 0u) << steps[3];
        EXPECT_GT(std::stoi(steps[3].substr(steps[3].find(", ") + 2)), 0) << "its text";
        EXPECT_EQ(steps[4], "step: gameReset");
        EXPECT_EQ(steps[5].rfind("step: main menu", 0), 0u) << "the menu again";
    }
}

// Settings the engine cannot use get their line and the default, and the menu comes up.
TEST_F(ProgramTest, UnusableSettingsTakeTheDefaults)
{
    const std::string longLanguage(40, 'x');

    const struct {
        const char *name;
        const char *file;
        std::string from;  // replaced in the generated file by the text after it
        std::string to;
        std::string line;
    } cases[] = {
        { "text delay past any int", "ashvale2.cfg", "[preferences]\n",
            "[preferences]\ntext_base_delay=3000000\n",
            "text_base_delay: 3e+06 is outside 1..6 seconds; using 3.5" },
        { "no art cache", "ashvale2.cfg", "[system]\n", "[system]\nart_cache_size=0\n",
            "art_cache_size: 0 is outside 1..1024 megabytes; using 8" },
        { "art cache past any int", "ashvale2.cfg", "[system]\n", "[system]\nart_cache_size=4096\n",
            "art_cache_size: 4096 is outside" },
        { "over-long language", "ashvale2.cfg", "language=english", "language=" + longLanguage,
            "language: a name of 40 characters is longer than 31; using english" },
        { "one-pixel window", "xr_res.ini", "SCR_WIDTH=640\nSCR_HEIGHT=480",
            "SCR_WIDTH=1\nSCR_HEIGHT=1", "xr_res.ini: SCR_WIDTH 1 is below 640; using 640" },
    };

    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        std::string text = readText(harnessContentFolder() + "/" + test.file);
        size_t at = text.find(test.from);
        ASSERT_NE(at, std::string::npos);
        writeContent(test.file, text.replace(at, test.from.size(), test.to));
        HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_E) });
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        EXPECT_NE(result.output.find(test.line), std::string::npos) << result.output;
        EXPECT_EQ(countLines(result.output, "step: gameExit"), 1) << result.output;
        writeContent(test.file, readText(harnessContentFolder() + "/" + test.file));
    }
}

// With two demos listed and each refused, the idle shows alternate: demo 0, the intro, demo 1,
// the intro, demo 0.
TEST_F(ProgramTest, IdleShowsAlternateDemosAndTheIntro)
{
    fs::remove(content() + "/data/selfrun/demo0.sdf");  // the generated set's own demo
    // Without the intro's movies: each would swallow the frames the next key is timed by.
    fs::remove(content() + "/data/art/cuts/intro.mve");
    fs::remove(content() + "/data/art/cuts/credits.mve");
    writeContent("data/selfrun/alpha.sdf", "short");
    writeContent("data/selfrun/beta.sdf", "short");
    std::vector<HarnessInput> input;
    for (int show = 0; show < 5; show++) {
        input.push_back(harnessKey(5 + 10 * show, SDL_SCANCODE_D));
    }
    input.push_back(harnessKey(60, SDL_SCANCODE_E));

    HarnessResult result = run(input);
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_EQ(linesWith(result.output, { "step: selfrunPreparePlayback", "step: gameMoviePlay" }),
        (std::vector<std::string> { "step: selfrunPreparePlayback alpha.sdf",
            "step: gameMoviePlay 1", "step: selfrunPreparePlayback beta.sdf",
            "step: gameMoviePlay 1", "step: selfrunPreparePlayback alpha.sdf" }));
}

// Ctrl-R and a map chosen: only a plain name of 1 to 8 characters goes on to prepare the
// recording; Cancel, or a name cut at the editor's 10 characters, return to the menu with
// nothing written. The map list's pattern is lower case, and listing compares case.
TEST_F(ProgramTest, RecordingTakesOnlyAPlainShortName)
{
    content();
    fs::copy_file(content() + "/data/maps/HAVEN.MAP", content() + "/data/maps/haven.map");

    const struct {
        const char *typed;  // then Return; null: Escape
        const char *prepared;
    } cases[] = {
        { nullptr, nullptr },
        { "abcdefghijkl", nullptr },
        { "demo", "step: selfrunPrepareRecording demo haven.map" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "cancel");
        std::vector<HarnessInput> input = { harnessKey(5, SDL_SCANCODE_LCTRL),
            harnessKey(5, SDL_SCANCODE_R), harnessKey(15, SDL_SCANCODE_RETURN) };
        int frame = 25;
        if (c.typed != nullptr) {
            for (const char *letter = c.typed; *letter != '\0'; letter++, frame += 2) {
                input.push_back(harnessKey(frame, SDL_SCANCODE_A + (*letter - 'a')));
            }
            input.push_back(harnessKey(frame, SDL_SCANCODE_RETURN));
        } else {
            input.push_back(harnessKey(frame, SDL_SCANCODE_ESCAPE));
        }
        input.push_back(harnessKey(frame + 15, SDL_SCANCODE_E));

        HarnessResult result = run(input);
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        EXPECT_EQ(countLines(result.output, "step: main menu 8"), 1) << result.output;
        std::vector<std::string> prepared =
            linesWith(result.output, { "step: selfrunPrepareRecording" });
        EXPECT_EQ(prepared,
            c.prepared != nullptr ? std::vector<std::string> { c.prepared }
                                  : std::vector<std::string> {})
            << result.output;
        EXPECT_FALSE(fs::exists(result.folder + "/data/selfrun/demo.sdf"));
    }
}

// The steps between two lines of the probe's log, both included.
std::vector<std::string> stepsFrom(
    const std::string &output, const std::string &first, const std::string &last)
{
    std::vector<std::string> steps = linesWith(output, { "step: " });
    auto begin = std::find(steps.begin(), steps.end(), "step: " + first);
    auto end = begin == steps.end() ? steps.end() : std::find(begin, steps.end(), "step: " + last);
    std::vector<std::string> result;
    for (auto step = begin; step != steps.end(); ++step) {
        result.push_back(step->substr(6));
        if (step == end) {
            break;
        }
    }
    return result;
}

// Later components rely on earlier ones: start-up, reset and exit keep their order.
TEST_F(ProgramTest, StartUpResetAndExitKeepTheirOrder)
{
    HarnessResult result = run({ harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
        { { "ASHVALE_PROBE_QUIT_FRAME", "2" } });
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);

    EXPECT_EQ(stepsFrom(result.output, "gameInitWithOptions",
                  "messageListRepositorySetStandardMessageList"),
        (std::vector<std::string> { "gameInitWithOptions", "gameMemoryInit", "korvaConfigInit",
            "settingsInit", "dbOpen master", "dbOpen critter", "messageListRepositoryInit",
            "_initWindow", "paletteInit", "interfaceFontsInit", "tileDisable", "randomInit",
            "badwordsInit", "skillsInit", "statsInit", "partyMembersInit", "perksInit",
            "traitsInit", "itemsInit", "queueInit", "critterInit", "aiInit", "_inven_reset_dude",
            "gameSoundInit", "movieInit", "gameMoviesInit", "movieEffectsInit", "isoInit",
            "gameMouseInit", "protoInit", "animationInit", "scriptsInit", "gameLoadGlobalVars",
            "_scr_game_init", "wmWorldMap_init", "characterEditorInit", "tabrixInit",
            "_InitLoadSave", "gameDialogInit", "combatInit", "automapInit", "messageListInit",
            "messageListLoad", "scriptsDisable", "_init_options_menu", "endgameDeathEndingInit",
            "premadeCharactersInit", "korva_gl_vars_init", "korvaListsInit", "korvaArraysInit",
            "korva_gl_scr_init", "messageListRepositorySetStandardMessageList" }));

    EXPECT_EQ(stepsFrom(result.output, "gameReset", "korva_gl_scr_reset"),
        (std::vector<std::string> { "gameReset", "tileDisable", "paletteReset", "randomReset",
            "skillsReset", "statsReset", "perksReset", "traitsReset", "itemsReset", "queueExit",
            "animationReset", "lsgInit", "critterReset", "aiReset", "_inven_reset_dude",
            "gameSoundReset", "_movieStop", "movieEffectsReset", "gameMoviesReset", "isoReset",
            "gameMouseReset", "protoReset", "_scr_reset", "gameLoadGlobalVars", "scriptsReset",
            "wmWorldMap_reset", "partyMembersReset", "characterEditorInit", "tabrixReset",
            "_ResetLoadSave", "gameDialogReset", "combatReset", "_game_user_wants_to_quit",
            "automapReset", "_init_options_menu", "korva_gl_vars_reset", "korvaListsReset",
            "messageListRepositoryReset", "korvaArraysReset", "korva_gl_scr_reset" }));

    EXPECT_EQ(stepsFrom(result.output, "gameExit", "korvaConfigExit"),
        (std::vector<std::string> { "gameExit", "korva_gl_scr_exit", "korvaArraysExit",
            "korvaListsExit", "korva_gl_vars_exit", "premadeCharactersExit", "tileDisable",
            "messageListFree", "combatExit", "gameDialogExit", "_scr_game_exit",
            "gameFreeGlobalVars", "scriptsExit", "animationExit", "protoExit", "gameMouseExit",
            "isoExit", "movieEffectsExit", "movieExit", "gameSoundExit", "aiExit", "critterExit",
            "itemsExit", "queueExit", "perksExit", "statsExit", "skillsExit", "traitsExit",
            "randomExit", "badwordsExit", "automapExit", "paletteExit", "wmWorldMap_exit",
            "partyMembersExit", "endgameDeathEndingExit", "interfaceFontsExit", "_windowClose",
            "messageListRepositoryExit", "dbExit", "settingsExit", "korvaConfigExit" }));
}

// Start-up stops at the first failing step: the line, status 1, no later step.
TEST_F(ProgramTest, MissingPartyTableEndsStartUp)
{
    content();
    fs::remove(content() + "/data/data/party.txt");
    HarnessResult result = run({});
    EXPECT_EQ(result.exitStatus, 1) << harnessVerdict(result);
    EXPECT_NE(result.output.find("Failed on partyMember_init\n"), std::string::npos);
    std::vector<std::string> steps = linesWith(result.output, { "step: " });
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "step: partyMembersInit");

    // Without a debug output the line still reaches the standard error.
    HarnessRun quiet;
    quiet.program = "/bin/sh";
    quiet.arguments = { "-c", "unset ASHVALE_DEBUG; exec \"$0\"", harnessProgramPath() };
    quiet.content = content();
    quiet.window = true;
    HarnessResult silent = harnessRun(quiet, mRun.path());
    EXPECT_EQ(silent.exitStatus, 1) << harnessVerdict(silent);
    EXPECT_EQ(silent.output.find(">gsound_init"), std::string::npos) << "no debug output";
    EXPECT_NE(silent.output.find("Failed on partyMember_init\n"), std::string::npos)
        << silent.output;
    EXPECT_NE(
        silent.output.find("ashvale: the game could not start (status 1)\n"), std::string::npos)
        << silent.output;
}

// A menu without its background cannot be opened: the program shuts down and says so with a
// failure status, through its own way out.
TEST_F(ProgramTest, MainMenuThatCannotBeOpenedEndsWithAFailure)
{
    content();
    ASSERT_TRUE(fs::remove(content() + "/data/art/intrface/mainmenu.frm"));
    HarnessResult result = run({}, {}, false);
    EXPECT_EQ(result.exitStatus, 1) << harnessVerdict(result);
    EXPECT_EQ(countLines(result.output, "ashvale: the main menu could not be opened (status 1)"), 1)
        << result.output;
    EXPECT_EQ(result.output.find("exit outside the engine"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Game Exit"), std::string::npos) << "the game shut down";
}

// The menu cannot be opened at start-up, nor when it comes back after a game, a choice of
// character given up or a load given up: each ends in the same failure, not in an exit from a
// menu that is not there.
TEST_F(ProgramTest, MainMenuThatCannotBeOpenedAgainEndsWithAFailure)
{
    const struct {
        const char *name;
        std::vector<HarnessInput> input;
        const char *step;  // from which on no window can be had
    } cases[] = {
        { "at start-up", {}, "messageListRepositorySetStandardMessageList" },
        { "after a game", { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) },
            "game loop end" },
        { "after a choice of character given up",
            { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_ESCAPE) },
            "characterSelectorOpen 3" },
        { "after a load given up",
            { harnessKey(5, SDL_SCANCODE_L), harnessKey(15, SDL_SCANCODE_ESCAPE) }, "gameReset" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HarnessResult result = run(c.input,
            { { "ASHVALE_PROBE_QUIT_FRAME", "5" }, { "ASHVALE_PROBE_NO_WINDOWS", c.step } });
        EXPECT_EQ(result.exitStatus, 1) << harnessVerdict(result);
        EXPECT_EQ(
            linesWith(result.output, { "step: " + std::string(c.step), "mainMenuWindowInit" }),
            (std::vector<std::string> {
                "step: " + std::string(c.step), "mainMenuWindowInit: no window" }))
            << result.output;
        EXPECT_EQ(
            countLines(result.output, "ashvale: the main menu could not be opened (status 1)"), 1)
            << result.output;
        EXPECT_NE(result.output.find("Game Exit"), std::string::npos) << "the game shut down";
    }
}

// The global variables' array cannot be had: start-up stops on its line.
TEST_F(ProgramTest, GlobalVarsWithoutMemoryEndStartUp)
{
    content();
    HarnessResult result = run({}, { { "ASHVALE_PROBE_NO_VARS_MEMORY", "1" } });
    EXPECT_EQ(result.exitStatus, 1) << harnessVerdict(result);
    EXPECT_NE(result.output.find("Failed on game_load_info\n"), std::string::npos);
    std::vector<std::string> steps = linesWith(result.output, { "step: " });
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "step: gameLoadGlobalVars");
}

// The master and critter paths, then the patch archives from the highest, then "xr_res.dat",
// each in front; the patches folder stays the first folder, where written files land.
TEST_F(ProgramTest, SearchPathOrder)
{
    std::string config = contentMainConfig("");
    for (const char *key : { "master_dat=", "critter_dat=" }) {
        size_t at = config.find(std::string(key) + "\n");
        ASSERT_NE(at, std::string::npos) << key;
        config.insert(at + strlen(key), key[0] == 'm' ? "master.dat" : "critter.dat");
    }
    writeContent("ashvale2.cfg", config);
    writeContent("ddraw.ini", ddrawIni(2, "HAVEN.MAP"));

    std::vector<HarnessInput> exitKey = { harnessKey(5, SDL_SCANCODE_E) };
    HarnessResult plain = run(exitKey);
    EXPECT_EQ(plain.exitStatus, 0) << harnessVerdict(plain);
    EXPECT_EQ(linesWith(plain.output, { "probe: search" }),
        (std::vector<std::string> {
            "probe: search data", "probe: search critter.dat", "probe: search master.dat" }));

    ContentSet patch;
    patch.files["text/english/game/patch.msg"] = { '{', '1', '}', '{', '}', '{', 'x', '}' };
    for (const char *name : { "patch000.dat", "patch005.dat", "xr_res.dat" }) {
        ASSERT_TRUE(contentWriteDat(patch, content() + "/" + name));
    }
    HarnessResult patched = run(exitKey, { { "ASHVALE_PROBE_WRITE", "probe.txt" } });
    EXPECT_EQ(patched.exitStatus, 0) << harnessVerdict(patched);
    EXPECT_EQ(linesWith(patched.output, { "probe: search", "probe: write" }),
        (std::vector<std::string> { "probe: search xr_res.dat", "probe: search patch005.dat",
            "probe: search patch000.dat", "probe: search data", "probe: search critter.dat",
            "probe: search master.dat", "probe: write probe.txt opened" }));
    EXPECT_TRUE(fs::exists(patched.folder + "/data/probe.txt"));
    EXPECT_FALSE(fs::exists(patched.folder + "/probe.txt"));
}

// A master archive that is a file but no archive: the box text, status 1, and the settings
// file as it was.
TEST_F(ProgramTest, MasterFileThatIsNoArchiveEndsStartUp)
{
    std::string config = contentMainConfig("master.dat");
    writeContent("ashvale2.cfg", config);
    writeContent("master.dat", "not an archive at all");
    HarnessResult result = run({}, {}, false, false);
    EXPECT_EQ(result.exitStatus, 1) << harnessVerdict(result);
    EXPECT_NE(result.output.find("Could not find the master datafile. Please make sure the "
                                 "ASHVALE CD is in the drive"),
        std::string::npos)
        << result.output;
    EXPECT_EQ(readText(result.folder + "/ashvale2.cfg"), config);
}

}  // namespace
