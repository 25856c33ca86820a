/*
 * Checks the path of the game's settings from a configuration file and the command line into the
 * global settings structure, and from there back to disk. A test typically writes a file into a
 * temporary folder that is also the current directory, initialises from it and looks at the
 * structure. Where saving matters, it then compares the text on disk after exit with what it
 * expects. The structure and the configurations behind it are globals, so the fixture resets them
 * around a test. Within a test, an initialisation must be followed by an exit before the next one,
 * because a second one in a row is refused.
 */
#include "settings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "korva_config.h"
#include "temp_dir.h"

namespace {

// Typed by hand from the option tables, in case-blind sorted order.
const char *const kDefaultFile = "[debug]\n"
                                 "mode=environment\n"
                                 "output_map_data_info=0\n"
                                 "show_load_info=0\n"
                                 "show_script_messages=0\n"
                                 "show_tile_num=0\n"
                                 "\n"
                                 "[mapper]\n"
                                 "default_f8_as_game=1\n"
                                 "fix_map_inventory=0\n"
                                 "fix_map_objects=0\n"
                                 "ignore_rebuild_errors=0\n"
                                 "librarian=0\n"
                                 "override_librarian=0\n"
                                 "rebuild_protos=0\n"
                                 "run_mapper_as_game=0\n"
                                 "save_text_maps=0\n"
                                 "show_pid_numbers=0\n"
                                 "sort_script_list=0\n"
                                 "use_art_not_protos=0\n"
                                 "\n"
                                 "[preferences]\n"
                                 "brightness=1.000000\n"
                                 "combat_difficulty=1\n"
                                 "combat_looks=0\n"
                                 "combat_messages=1\n"
                                 "combat_speed=0\n"
                                 "combat_taunts=1\n"
                                 "game_difficulty=1\n"
                                 "item_highlight=1\n"
                                 "language_filter=0\n"
                                 "mouse_sensitivity=1.000000\n"
                                 "player_speed=0\n"
                                 "running=0\n"
                                 "running_burning_guy=1\n"
                                 "subtitles=0\n"
                                 "target_highlight=2\n"
                                 "text_base_delay=3.500000\n"
                                 "text_line_delay=1.399994\n"
                                 "violence_level=3\n"
                                 "\n"
                                 "[sound]\n"
                                 "cache_size=448\n"
                                 "debug=0\n"
                                 "debug_sfxc=1\n"
                                 "device=-1\n"
                                 "dma=-1\n"
                                 "initialize=1\n"
                                 "irq=-1\n"
                                 "master_volume=22281\n"
                                 "music=1\n"
                                 "music_path1=sound\\music\\\n"
                                 "music_path2=sound\\music\\\n"
                                 "music_volume=22281\n"
                                 "port=-1\n"
                                 "sndfx_volume=22281\n"
                                 "sounds=1\n"
                                 "speech=1\n"
                                 "speech_volume=22281\n"
                                 "\n"
                                 "[system]\n"
                                 "art_cache_size=8\n"
                                 "color_cycling=1\n"
                                 "critter_dat=critter.dat\n"
                                 "critter_patches=data\n"
                                 "cycle_speed_factor=1\n"
                                 "executable=game\n"
                                 "free_space=20480\n"
                                 "hashing=1\n"
                                 "interrupt_walk=1\n"
                                 "language=english\n"
                                 "master_dat=master.dat\n"
                                 "master_patches=data\n"
                                 "scroll_lock=0\n"
                                 "splash=0\n"
                                 "\n";

// Every key with a value that differs from its default and from every other key's value.
const char *const kChangedFile = "[debug]\n"
                                 "mode=release\n"
                                 "output_map_data_info=1\n"
                                 "show_load_info=1\n"
                                 "show_script_messages=1\n"
                                 "show_tile_num=1\n"
                                 "\n"
                                 "[mapper]\n"
                                 "default_f8_as_game=0\n"
                                 "fix_map_inventory=1\n"
                                 "fix_map_objects=1\n"
                                 "ignore_rebuild_errors=1\n"
                                 "librarian=1\n"
                                 "override_librarian=1\n"
                                 "rebuild_protos=1\n"
                                 "run_mapper_as_game=1\n"
                                 "save_text_maps=1\n"
                                 "show_pid_numbers=1\n"
                                 "sort_script_list=1\n"
                                 "use_art_not_protos=1\n"
                                 "\n"
                                 "[preferences]\n"
                                 "brightness=1.250000\n"
                                 "combat_difficulty=2\n"
                                 "combat_looks=1\n"
                                 "combat_messages=0\n"
                                 "combat_speed=50\n"
                                 "combat_taunts=0\n"
                                 "game_difficulty=0\n"
                                 "item_highlight=0\n"
                                 "language_filter=1\n"
                                 "mouse_sensitivity=2.500000\n"
                                 "player_speed=1\n"
                                 "running=1\n"
                                 "running_burning_guy=0\n"
                                 "subtitles=1\n"
                                 "target_highlight=0\n"
                                 "text_base_delay=7.000000\n"
                                 "text_line_delay=0.500000\n"
                                 "violence_level=1\n"
                                 "\n"
                                 "[sound]\n"
                                 "cache_size=1024\n"
                                 "debug=1\n"
                                 "debug_sfxc=0\n"
                                 "device=3\n"
                                 "dma=5\n"
                                 "initialize=0\n"
                                 "irq=7\n"
                                 "master_volume=100\n"
                                 "music=0\n"
                                 "music_path1=one\\\n"
                                 "music_path2=two\\\n"
                                 "music_volume=200\n"
                                 "port=544\n"
                                 "sndfx_volume=300\n"
                                 "sounds=0\n"
                                 "speech=0\n"
                                 "speech_volume=400\n"
                                 "\n"
                                 "[system]\n"
                                 "art_cache_size=16\n"
                                 "color_cycling=0\n"
                                 "critter_dat=c.dat\n"
                                 "critter_patches=cpatch\n"
                                 "cycle_speed_factor=4\n"
                                 "executable=mapper\n"
                                 "free_space=99\n"
                                 "hashing=0\n"
                                 "interrupt_walk=0\n"
                                 "language=german\n"
                                 "master_dat=m.dat\n"
                                 "master_patches=mpatch\n"
                                 "scroll_lock=1\n"
                                 "splash=6\n"
                                 "\n";

// Gives the file's bytes as one string, so that a comparison covers order, blank lines and number
// formats as well as the values.
std::string readText(const std::string &path)
{
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Gives a test its own folder and a structure at its built-in values. The argument strings and the
// pointers to them are members, so they outlive the call to init and a test can pass them again,
// as LifeCycle does.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The structure is a global, so values set by an earlier test in the same process would
        // otherwise still be there.
        settings = Settings();
    }

    // Also runs after a failed ASSERT has left the test body early, so it has to clean up from
    // whatever state the test reached.
    void TearDown() override
    {
        // False means that nothing is written. Tests that have already exited get false back here,
        // which is why the result is ignored.
        settingsExit(false);
        // Called after tests that did not initialise this configuration themselves, too, so it has
        // to tolerate that.
        korvaConfigExit();
        settings = Settings();
    }

    // Starts the settings as the program would with these arguments, the first being the program's
    // path, and returns what settingsInit returns. The vector is taken by value, so the caller's
    // strings stay untouched.
    bool init(std::vector<std::string> args = { "game" })
    {
        // The strings must be in their final place before their addresses are taken below.
        // Changing mArgs afterwards would leave mArgv pointing at old text.
        mArgs = std::move(args);
        // A test may call init more than once, and pointers from the previous call must not stay
        // in the list.
        mArgv.clear();
        for (std::string &arg : mArgs) {
            mArgv.push_back(arg.data());
        }
        // The list has no null pointer at its end, so the count is what bounds it.
        return settingsInit(false, (int)mArgv.size(), mArgv.data());
    }

    TempDir mDir;
    // Must stay declared after mDir: members are initialised in declaration order and this one
    // needs the folder's path. Destruction runs in reverse, so this object is gone before the
    // folder's own.
    ScopedChdir mChdir { mDir.path() };
    std::vector<std::string> mArgs;
    std::vector<char *> mArgv;
};

// With no file to read, the structure keeps its built-in values, and the exit has to create a
// complete file from them.
TEST_F(SettingsTest, EmptyFolderGetsExactlyTheDefaultsAtExit)
{
    ASSERT_TRUE(init());
    EXPECT_EQ(settings.system.language, "english");
    EXPECT_EQ(settings.sound.master_volume, 22281);
    // A tolerance is used because 1.399994 has no exact binary form. The round trip below can
    // compare 7.0, 0.5, 1.25 and 2.5 exactly because those do.
    EXPECT_NEAR(settings.preferences.text_line_delay, 1.399994, 1e-6);
    ASSERT_TRUE(settingsExit(true));
    // The whole text is compared, so an added, missing or reordered key fails here even if its
    // value is right.
    EXPECT_EQ(readText(mDir.file(GAME_CONFIG_FILE_NAME)), kDefaultFile);
}

// A key has to be wired in both directions to pass: the checks on the structure cover reading, and
// the comparison at the end covers writing.
TEST_F(SettingsTest, EveryKeyChangedRoundTrips)
{
    // The constant is already in the sorted order and number format that saving produces, so the
    // same text serves as input and as expected output.
    mDir.write(GAME_CONFIG_FILE_NAME, kChangedFile);
    ASSERT_TRUE(init());

    const SystemSettings &sys = settings.system;
    EXPECT_EQ(sys.executable, "mapper");
    EXPECT_EQ(sys.master_dat, "m.dat");
    EXPECT_EQ(sys.master_patches, "mpatch");
    EXPECT_EQ(sys.critter_dat, "c.dat");
    EXPECT_EQ(sys.critter_patches, "cpatch");
    EXPECT_EQ(sys.language, "german");
    EXPECT_EQ(sys.scroll_lock, 1);
    EXPECT_FALSE(sys.interrupt_walk);
    EXPECT_EQ(sys.art_cache_size, 16);
    EXPECT_FALSE(sys.color_cycling);
    EXPECT_EQ(sys.cycle_speed_factor, 4);
    EXPECT_FALSE(sys.hashing);
    EXPECT_EQ(sys.splash, 6);
    EXPECT_EQ(sys.free_space, 99);

    const PreferencesSettings &prefs = settings.preferences;
    EXPECT_EQ(prefs.game_difficulty, 0);
    EXPECT_EQ(prefs.combat_difficulty, 2);
    EXPECT_EQ(prefs.violence_level, 1);
    EXPECT_EQ(prefs.target_highlight, 0);
    EXPECT_FALSE(prefs.item_highlight);
    EXPECT_TRUE(prefs.combat_looks);
    EXPECT_FALSE(prefs.combat_messages);
    EXPECT_FALSE(prefs.combat_taunts);
    EXPECT_TRUE(prefs.language_filter);
    EXPECT_TRUE(prefs.running);
    EXPECT_TRUE(prefs.subtitles);
    EXPECT_EQ(prefs.combat_speed, 50);
    EXPECT_TRUE(prefs.player_speed);
    EXPECT_EQ(prefs.text_base_delay, 7.0);
    EXPECT_EQ(prefs.text_line_delay, 0.5);
    EXPECT_EQ(prefs.brightness, 1.25);
    EXPECT_EQ(prefs.mouse_sensitivity, 2.5);
    EXPECT_FALSE(prefs.running_burning_guy);

    const SoundSettings &sound = settings.sound;
    EXPECT_FALSE(sound.initialize);
    EXPECT_TRUE(sound.debug);
    EXPECT_FALSE(sound.debug_sfxc);
    EXPECT_EQ(sound.device, 3);
    EXPECT_EQ(sound.port, 544);
    EXPECT_EQ(sound.irq, 7);
    EXPECT_EQ(sound.dma, 5);
    EXPECT_FALSE(sound.sounds);
    EXPECT_FALSE(sound.music);
    EXPECT_FALSE(sound.speech);
    EXPECT_EQ(sound.master_volume, 100);
    EXPECT_EQ(sound.music_volume, 200);
    EXPECT_EQ(sound.sndfx_volume, 300);
    EXPECT_EQ(sound.speech_volume, 400);
    EXPECT_EQ(sound.cache_size, 1024);
    // The value ends in a single backslash, which must be kept as plain text and must not join the
    // line to the next one.
    EXPECT_EQ(sound.music_path1, "one\\");
    EXPECT_EQ(sound.music_path2, "two\\");

    EXPECT_EQ(settings.debug.mode, "release");
    EXPECT_TRUE(settings.debug.show_tile_num);
    EXPECT_TRUE(settings.debug.show_script_messages);
    EXPECT_TRUE(settings.debug.show_load_info);
    EXPECT_TRUE(settings.debug.output_map_data_info);

    // The flags in the loop default to 0 and are 1 in the changed file, so a flag that was not
    // read shows up as false.
    const MapperSettings &mapper = settings.mapper;
    for (bool flag : { mapper.override_librarian, mapper.librarian, mapper.use_art_not_protos,
             mapper.rebuild_protos, mapper.fix_map_objects, mapper.fix_map_inventory,
             mapper.ignore_rebuild_errors, mapper.show_pid_numbers, mapper.save_text_maps,
             mapper.run_mapper_as_game, mapper.sort_script_list }) {
        EXPECT_TRUE(flag);
    }
    // Kept out of the loop because its default is 1, which makes 0 the changed value.
    EXPECT_FALSE(mapper.default_f8_as_game);

    // Nothing in the structure was touched since init, so the file must come back exactly as it
    // was written.
    ASSERT_TRUE(settingsExit(true));
    EXPECT_EQ(readText(mDir.file(GAME_CONFIG_FILE_NAME)), kChangedFile);
}

// Keys absent from the file keep their defaults, and saving fills them in around the one that was
// given.
TEST_F(SettingsTest, PartialFileChangesOnlyItsKeys)
{
    mDir.write(GAME_CONFIG_FILE_NAME, "[preferences]\ngame_difficulty=2\n");
    ASSERT_TRUE(init());

    EXPECT_EQ(settings.preferences.game_difficulty, 2);
    ASSERT_TRUE(settingsExit(true));
    std::string written = readText(mDir.file(GAME_CONFIG_FILE_NAME));
    std::string defaults = kDefaultFile;
    // Both texts are 17 characters long, so only the digit changes. If the default text were not
    // found, replace would throw on the invalid position and the test would fail.
    defaults.replace(defaults.find("game_difficulty=1"), 17, "game_difficulty=2");
    EXPECT_EQ(written, defaults);
}

// Components copy the language into 32-byte buffers: a longer name reads as English, with a line.
TEST_F(SettingsTest, OverLongLanguageReadsAsTheDefault)
{
    // The lengths sit around the limit: 31 characters plus the terminating zero just fill 32
    // bytes, 32 characters are one too many, and 300 is far beyond.
    const struct {
        std::string language;
        std::string expected;
    } cases[] = {
        { std::string(31, 'x'), std::string(31, 'x') },
        { std::string(32, 'x'), "english" },
        { std::string(300, 'x'), "english" },
    };

    for (const auto &test : cases) {
        // Names the length in a failure message, since the checks are the same for each case.
        SCOPED_TRACE(test.language.size());
        mDir.write(GAME_CONFIG_FILE_NAME, "[system]\nlanguage=" + test.language + "\n");
        // Created before init, so that it catches the line printed while loading, and anew in each
        // round, so that a line from an earlier case cannot count.
        DebugCapture capture;
        ASSERT_TRUE(init());
        EXPECT_EQ(settings.system.language, test.expected);
        // Compares two truth values: the line must appear when the name was replaced and must be
        // absent when it was kept. For 32 characters it starts "language: a name of 32
        // characters".
        EXPECT_EQ(capture.contains("language: a name of " + std::to_string(test.language.size())
                      + " characters is longer than 31; using english"),
            test.expected == "english")
            << capture.text();
        // Without this, init would be refused in the next round. Passing false leaves the file
        // alone.
        settingsExit(false);
    }
}

// The same arguments go to two separate configurations, and in the settings they take precedence
// over the file: it says french, the command line german.
TEST_F(SettingsTest, CommandLineReachesBothConfigurations)
{
    mDir.write(GAME_CONFIG_FILE_NAME, "[system]\nlanguage=french\n");
    std::vector<std::string> args = { "game", "[system]language=german", "[sound]music" };
    // A list apart from the fixture's, since korvaConfigInit is called directly. The later init
    // works on a copy of args, so these pointers remain valid.
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }

    ASSERT_TRUE(korvaConfigInit((int)argv.size(), argv.data()));
    ASSERT_TRUE(init(args));
    EXPECT_EQ(settings.system.language, "german");

    char *value = nullptr;
    // An ASSERT, because value stays null if the key is missing and must not be compared then.
    ASSERT_TRUE(configGetString(&gKorvaConfig, "system", "language", &value));
    EXPECT_STREQ(value, "german");
    // The argument without "=" must not turn the music off.
    EXPECT_TRUE(settings.sound.music);
}

// The folder is taken from the program's path up to its backslash, even where the system itself
// separates folders with a slash.
TEST_F(SettingsTest, FileSitsBesideAProgramPathWithBackslashes)
{
    mDir.write("bin/" GAME_CONFIG_FILE_NAME, "[system]\nsplash=3\n");
    // A second file in the current directory with another value: reading 9 instead of 3 would show
    // that the program's folder was ignored.
    mDir.write(GAME_CONFIG_FILE_NAME, "[system]\nsplash=9\n");
    ASSERT_TRUE(init({ "bin\\game.exe" }));
    EXPECT_EQ(settings.system.splash, 3);
    // The path keeps the backslash it was given, although the test created the file with a slash,
    // so opening it has to cope with both.
    EXPECT_STREQ(gGameConfigFilePath, "bin\\" GAME_CONFIG_FILE_NAME);

    settings.system.splash = 4;
    // Saves while the settings stay initialised; no exit is needed for the change to reach the
    // disk.
    ASSERT_TRUE(settingsSave());
    EXPECT_NE(
        readText(mDir.file("bin/" GAME_CONFIG_FILE_NAME)).find("splash=4\n"), std::string::npos);
    // The save must go to the file that was read, leaving the one in the current directory as it
    // was.
    EXPECT_EQ(readText(mDir.file(GAME_CONFIG_FILE_NAME)), "[system]\nsplash=9\n");
}

// Walks through the calls in and out of order: exit and save before init, init twice, exit twice,
// and a fresh init after an exit.
TEST_F(SettingsTest, LifeCycle)
{
    EXPECT_FALSE(gameConfigExit(false)) << "nothing to free before init";
    EXPECT_FALSE(gameConfigSave());

    ASSERT_TRUE(init());
    // Written after the first init, so splash would turn from 0 to 5 if the refused second init
    // still read the file.
    mDir.write(GAME_CONFIG_FILE_NAME, "[system]\nsplash=5\n");
    EXPECT_FALSE(settingsInit(false, (int)mArgv.size(), mArgv.data()));
    EXPECT_EQ(settings.system.splash, 0) << "a second init reads nothing";

    EXPECT_TRUE(settingsExit(false));
    // An exit that saved would have replaced this short text with the full set of keys.
    EXPECT_EQ(readText(mDir.file(GAME_CONFIG_FILE_NAME)), "[system]\nsplash=5\n");
    EXPECT_FALSE(settingsExit(false));

    // Text that is no number reads as zero.
    mDir.write(
        GAME_CONFIG_FILE_NAME, "[system]\nart_cache_size=lots\n[preferences]\nbrightness=x\n");
    ASSERT_TRUE(init());
    // The default is 8, so 0 shows that unreadable text does not fall back to the default.
    // Brightness likewise becomes 0 and not 1.
    EXPECT_EQ(settings.system.art_cache_size, 0);
    EXPECT_EQ(settings.preferences.brightness, 0.0);
}

// Works on the configuration without the settings structure, so values are compared as text, "1"
// and not true.
TEST_F(SettingsTest, MapperGetsItsDefaultsInTheConfiguration)
{
    mArgs = { "mapper" };
    // Filled by hand because init would go through settingsInit. The pointer is taken after mArgs
    // has its final content.
    mArgv = { mArgs[0].data() };
    ASSERT_TRUE(gameConfigInit(true, 1, mArgv.data()));
    char *value = nullptr;
    ASSERT_TRUE(configGetString(&gGameConfig, "system", "executable", &value));
    EXPECT_STREQ(value, "mapper");
    ASSERT_TRUE(configGetString(&gGameConfig, "mapper", "default_f8_as_game", &value));
    EXPECT_STREQ(value, "1");
    // Has to come before the second gameConfigInit, which needs a configuration that is not
    // already initialised.
    EXPECT_TRUE(gameConfigExit(false));

    // The program name is still "mapper", so the first argument alone decides that the mapper's
    // defaults are left out.
    ASSERT_TRUE(gameConfigInit(false, 1, mArgv.data()));
    EXPECT_FALSE(configGetString(&gGameConfig, "mapper", "default_f8_as_game", &value));
    // This key does appear as 1 in the default file above, so that value comes from the structure
    // when the settings are saved.
    EXPECT_FALSE(configGetString(&gGameConfig, "sound", "debug_sfxc", &value))
        << "structure-only keys have no built-in default in the file";
}

}  // namespace
