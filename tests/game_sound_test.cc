/*
 * Exercises the game's sound system through its public calls: start-up and shutdown, music,
 * speech, effects, ambient events and the names built for sound files. GameSoundTest works in a
 * temporary folder of small generated ACM files; a test writes its files and settings first, then
 * calls init(), which pauses the device so that playback advances through mixFrames. Results are
 * read from return codes, from the folder's contents and from captured debug text.
 * RelativeVolumeTest places objects at measured distances from the player, and SoundNameTest
 * builds prototypes and art lists for the name builders. Settings, prototypes and combat state are
 * globals, so they are put back after use.
 */
#include "game_sound.h"

#include <functional>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "art.h"
#include "audio_engine.h"
#include "combat.h"
#include "config.h"
#include "db.h"
#include "debug_capture.h"
#include "frm_writer.h"
#include "input.h"
#include "korva_config.h"
#include "map.h"
#include "object.h"
#include "proto.h"
#include "proto_fixture.h"
#include "queue.h"
#include "scripts.h"
#include "settings.h"
#include "sound.h"
#include "stat.h"
#include "temp_dir.h"
#include "tile.h"
#include "window_manager_fixture.h"
#include "worldmap.h"

namespace {

// The player's tile in RelativeVolumeTest. It needs room for 40 hexes in direction 1, the farthest
// that test places an object.
constexpr int kMiddle = 20100;

// The samples argument counts per channel while the header counts them all, so 4000 samples in 2
// channels are written as 8000. Different seeds give different contents, which lets a byte
// comparison tell two files apart.
std::vector<unsigned char> acmFile(uint32_t samples, uint32_t seed, uint32_t channels = 1)
{
    AcmHeader header;
    header.levels = 3;
    header.rows = 12;
    header.samples = samples * channels;
    header.channels = channels;
    return acmRandomFile(header, seed);
}

// Time in milliseconds as the sound system sees it once fakeClock is installed. Tests move it by
// hand, so the ambient limits can be hit to the millisecond.
unsigned int gNow;

unsigned int fakeClock()
{
    return gNow;
}

// Mixes by hand (the device is paused), serving the sounds after each period.
void mixFrames(int frames)
{
    // One period is 256 stereo frames of 16-bit samples: 256 * 2 * 2 = 1024 bytes, the length
    // passed to the mixer.
    std::vector<int16_t> period(256 * 2);
    // Whole periods are mixed, so a frame count is rounded up to a multiple of 256: 1024 frames
    // take 4 rounds, and 1000 would take 4 as well.
    for (int done = 0; done < frames; done += 256) {
        audioEngineMixin(nullptr, (Uint8 *)period.data(), (int)(period.size() * 2));
        soundContinueAll();
    }
}

// Starts each test with every kind of sound switched on but the sound system still down, because
// files and settings have to be in place before init() is called.
class GameSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first change, as the settings are global and outlive the test.
        mSavedSound = settings.sound;
        gProgramIsActive = true;
        SoundSettings &sound = settings.sound;
        sound.initialize = true;
        sound.debug = true;
        sound.sounds = true;
        sound.music = true;
        sound.speech = true;
        // A full master volume leaves the other volumes unscaled, so the numbers expected below
        // follow from the music and effects settings alone.
        sound.master_volume = 32767;
        sound.music_volume = 20000;
        sound.sndfx_volume = 32767;
        sound.speech_volume = 20000;
        sound.cache_size = 448;
        sound.music_path1 = "m1\\";
        sound.music_path2 = "m2\\";
        // Writing a file makes the m1 folder exist, so that streamed music has somewhere to be
        // copied to.
        mDir.write("m1/readme.txt", "music copies land here\n");
    }

    void TearDown() override
    {
        // The result is ignored on purpose: some tests have already shut the sound system down,
        // and then this returns -1. It runs while the working directory is still the temporary
        // folder, so a copied music file can be found and deleted.
        gameSoundExit();
        // Drops an ambient event that a test may have left waiting.
        queueExit();
        gameSoundSetTimeProc(nullptr);
        wmSfxSetSeamSounds(nullptr, 0);
        // An empty map name stands for no map, the state in which the ambient effects stay quiet.
        memset(gMapHeader.name, 0, sizeof(gMapHeader.name));
        // The value used here for play outside combat; the ambient test adds bit 0x01 to enter it.
        gCombatState = 0x02;
        settings.sound = mSavedSound;
    }

    // Effects are mono and lie in sound/sfx. The sample count decides how much mixing it takes
    // until the effect ends.
    void writeEffect(const std::string &name, uint32_t samples, uint32_t seed = 1)
    {
        mDir.write("sound/sfx/" + name + ".ACM", acmFile(samples, seed));
    }

    // Music is stereo. The folder is m1 or m2, the first and second music path set in SetUp.
    void writeMusic(const std::string &folder, const std::string &name, uint32_t seed = 7)
    {
        mDir.write(folder + "/" + name + ".ACM", acmFile(4000, seed, 2));
    }

    // A failed assertion in here ends this helper and not the calling test, which goes on with the
    // sound system down.
    void init()
    {
        ASSERT_EQ(gameSoundInit(), 0);
        // The tests mix by calling the device callback themselves.
        audioEnginePause();
    }

    // The order of these members matters: mChdir is built from mDir's path, and since members are
    // destroyed in reverse, the working directory is left before the folder object goes away.
    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
    SoundSettings mSavedSound;
};

TEST_F(GameSoundTest, InitializeOffAnswersZeroAndRefusesEverythingAfter)
{
    // With sound switched off, start-up counts as a success although nothing is started. The files
    // written next do exist, so the refusals below come from the setting and not from a failed
    // search.
    settings.sound.initialize = false;
    writeEffect("CLICK", 500);
    writeMusic("m1", "SONG");
    ASSERT_EQ(gameSoundInit(), 0);

    EXPECT_EQ(gameSoundSetMasterVolume(100), -1);
    EXPECT_EQ(soundEffectsSetVolume(100), -1);
    EXPECT_EQ(
        backgroundSoundLoad("SONG", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        -1);
    EXPECT_EQ(
        speechLoad("HELLO", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_IN_MEMORY, GAME_SOUND_PLAY_ONCE),
        -1);
    EXPECT_EQ(soundPlayFile("CLICK"), -1);
    EXPECT_EQ(soundEffectLoad("CLICK", nullptr), nullptr);
    EXPECT_EQ(_gsound_play_sfx_file_volume("CLICK", 100), -1);
    EXPECT_FALSE(backgroundSoundIsEnabled());
    EXPECT_FALSE(speechIsEnabled());
    EXPECT_EQ(gameSoundReset(), -1);
    EXPECT_EQ(gameSoundExit(), -1);
    // A second start-up is again answered with 0, because the first never left a running system
    // behind; on a running one it gives -1.
    EXPECT_EQ(gameSoundInit(), 0);
}

TEST_F(GameSoundTest, CacheSizeAboveLimitRefusesStartUpAndKilobytesSizeTheCache)
{
    // A 458752-byte cache holds an effect file of exactly that size and no byte more.
    std::vector<unsigned char> fits = acmFile(500, 3);
    // 448 K are 448 * 1024 = 458752 bytes. A short valid ACM file is padded with zeros to that
    // size, and the second file gets one byte more.
    fits.resize(458752, 0);
    std::vector<unsigned char> tooBig = fits;
    tooBig.push_back(0);
    mDir.write("sound/sfx/FITS.ACM", fits);
    mDir.write("sound/sfx/TOOBIG.ACM", tooBig);

    settings.sound.debug = false;
    // This value is 256 K written in bytes. Taken as K it would ask for 262144 * 1024 = 268435456
    // bytes, which is why start-up stops and asks for the line to be removed.
    settings.sound.cache_size = 262144;
    {
        DebugCapture capture;
        EXPECT_EQ(gameSoundInit(), -1);
        EXPECT_EQ(capture.text(),
            "\n!!! Config file needs adustment.  Please remove the "
            "cache_size line and run ashvale again.  This will reset "
            "cache_size to the new default, which is expressed in K.\n");
    }
    // After a failed start-up there is nothing to shut down, so exit reports -1.
    EXPECT_EQ(gameSoundExit(), -1);
    EXPECT_EQ(soundAllocate(SOUND_TYPE_MEMORY, 0), nullptr);  // the sound layer went down again

    // The failure must not be lasting: with a fitting size the same process can start the sound
    // system.
    settings.sound.cache_size = 448;
    init();
    EXPECT_EQ(soundPlayFile("FITS"), 0);
    EXPECT_EQ(soundPlayFile("TOOBIG"), -1);
}

TEST_F(GameSoundTest, MusicPathsEndInASeparatorInTheConfiguration)
{
    // The corrected path is written back to gGameConfig, so the configuration has to exist before
    // init().
    ASSERT_TRUE(gameConfigInit(false, 0, nullptr));
    // One path lacks a separator and gets a backslash; the other ends in a slash already and stays
    // as it is.
    settings.sound.music_path1 = "music";
    settings.sound.music_path2 = "other/";
    init();

    char *value;
    ASSERT_TRUE(configGetString(&gGameConfig, GAME_CONFIG_SOUND_KEY, "music_path1", &value));
    EXPECT_STREQ(value, "music\\");
    EXPECT_EQ(settings.sound.music_path1, "music\\");
    EXPECT_EQ(settings.sound.music_path2, "other/");
    // Without this exit the next gameSoundInit would return -1 merely because the system is still
    // running, and the length check would go untested.
    gameSoundExit();
    gameConfigExit(false);

    // 248 letters and the backslash make a path of 249 characters, too long for start-up to
    // accept.
    settings.sound.music_path2 = std::string(248, 'x') + "\\";
    DebugCapture capture;
    EXPECT_EQ(gameSoundInit(), -1);
    EXPECT_TRUE(capture.contains("Music paths way too long.\n"));
}

TEST_F(GameSoundTest, StreamedMusicOnlyInTheSecondFolderIsCopiedDownAndReplaced)
{
    // The three songs have their own seeds, so the byte comparisons below also prove that the
    // right one was copied. None of them lies in m1.
    writeMusic("m2", "FIRST", 1);
    writeMusic("m2", "SECOND", 2);
    writeMusic("m2", "WHOLE", 3);
    init();

    ASSERT_EQ(backgroundSoundLoad(
                  "FIRST", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        0);
    EXPECT_EQ(readFileBytes(mDir.file("m1/FIRST.ACM")), readFileBytes(mDir.file("m2/FIRST.ACM")));
    EXPECT_NE(gameSoundGetBackgroundSound(), nullptr);

    ASSERT_EQ(backgroundSoundLoad(
                  "SECOND", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        0);
    // At most one copied song is kept: loading SECOND deletes the copy of FIRST in m1.
    EXPECT_FALSE(fileExists(mDir.file("m1/FIRST.ACM")));
    EXPECT_EQ(readFileBytes(mDir.file("m1/SECOND.ACM")), readFileBytes(mDir.file("m2/SECOND.ACM")));

    // A sound kept in memory is read where it lies.
    ASSERT_EQ(backgroundSoundLoad(
                  "WHOLE", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_IN_MEMORY, GAME_SOUND_PLAY_ONCE),
        0);
    EXPECT_FALSE(fileExists(mDir.file("m1/WHOLE.ACM")));
    // Loading WHOLE made no copy, and it left the earlier copy of SECOND in place too.
    EXPECT_TRUE(fileExists(mDir.file("m1/SECOND.ACM")));

    DebugCapture capture;
    EXPECT_EQ(backgroundSoundLoad(
                  "NOWHERE", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        -1);
    EXPECT_TRUE(capture.contains("Unable to find music file NOWHERE to copy down.\n"));
    // The old music is gone even though the new one could not be found; a failed load leaves
    // silence and not the previous song.
    EXPECT_EQ(gameSoundGetBackgroundSound(), nullptr);

    // The copy goes with the sound system.
    writeMusic("m2", "LAST", 4);
    // Loading without playing is enough to make the copy, so the clean-up on exit has to cover
    // music that never started.
    ASSERT_EQ(
        backgroundSoundLoad("LAST", GAME_SOUND_LOAD_ONLY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP), 0);
    EXPECT_TRUE(fileExists(mDir.file("m1/LAST.ACM")));
    EXPECT_EQ(gameSoundExit(), 0);
    EXPECT_FALSE(fileExists(mDir.file("m1/LAST.ACM")));
    // Only the copy is deleted on exit. The source in the second folder must survive, as the next
    // session needs it again.
    EXPECT_TRUE(fileExists(mDir.file("m2/LAST.ACM")));
}

TEST_F(GameSoundTest, MusicNamesThatLeaveTheirFolderAreRefused)
{
    writeMusic("m2", "SAFE");
    // This file really exists, and from m1 or m2 the first two names below lead straight to it. A
    // refusal therefore comes from the check of the name and not from a file that is absent.
    mDir.write("outside/EVIL.ACM", acmFile(4000, 9, 2));
    init();
    ASSERT_EQ(
        backgroundSoundLoad("SAFE", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        0);

    // Covers both kinds of slash, a subfolder, a drive letter, a leading separator, the bare
    // parent folder and a null name.
    const char *const names[] = { "..\\outside\\EVIL", "../outside/EVIL", "sub\\EVIL", "sub/EVIL",
        "C:EVIL", "\\EVIL", "/EVIL", "..", nullptr };
    for (const char *name : names) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        DebugCapture capture;
        EXPECT_EQ(backgroundSoundLoad(
                      name, GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
            -1);
        EXPECT_TRUE(capture.contains("refusing music name"));
        // The refusal has to come before the old music is cleared away, otherwise the copy of the
        // current song would already be deleted.
        EXPECT_TRUE(fileExists(mDir.file("m1/SAFE.ACM")));
        EXPECT_TRUE(fileExists(mDir.file("outside/EVIL.ACM")));
    }

    // The remembered music is still the safe one.
    EXPECT_EQ(backgroundSoundRestart(GAME_SOUND_LOAD_AND_PLAY), 0);
    EXPECT_TRUE(fileExists(mDir.file("m1/SAFE.ACM")));
}

TEST_F(GameSoundTest, ZeroVolumesSwitchMusicOffAndBackOn)
{
    writeMusic("m1", "SONG");
    init();
    ASSERT_EQ(
        backgroundSoundLoad("SONG", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        0);
    ASSERT_NE(gameSoundGetBackgroundSound(), nullptr);
    EXPECT_EQ(gameSoundGetBackgroundSound()->volume, 18799);  // 0.94 as a double is below 0.94

    // Volume 0 does more than silence the music: the sound is deleted and the music counts as
    // disabled, while its name stays remembered for later.
    backgroundSoundSetVolume(0);
    EXPECT_FALSE(backgroundSoundIsEnabled());
    EXPECT_EQ(gameSoundGetBackgroundSound(), nullptr);

    // Returns the volume from before the call, here 0, and sets the new one. Leaving zero loads
    // the remembered song again and starts it.
    EXPECT_EQ(_gsound_background_volume_get_set(1000), 0);
    EXPECT_TRUE(backgroundSoundIsEnabled());
    ASSERT_NE(gameSoundGetBackgroundSound(), nullptr);
    // Music gets 0.94 of its setting, cut down to a whole number: 1000 gives a little under 940,
    // so 939.
    EXPECT_EQ(gameSoundGetBackgroundSound()->volume, 939);
    EXPECT_TRUE(soundIsPlaying(gameSoundGetBackgroundSound()));

    // The master volume does the same.
    EXPECT_EQ(gameSoundSetMasterVolume(0), 0);
    EXPECT_FALSE(backgroundSoundIsEnabled());
    EXPECT_EQ(gameSoundGetBackgroundSound(), nullptr);
    EXPECT_EQ(gameSoundSetMasterVolume(5000), 0);
    EXPECT_TRUE(backgroundSoundIsEnabled());
    EXPECT_NE(gameSoundGetBackgroundSound(), nullptr);

    // Out of range changes nothing.
    backgroundSoundSetVolume(32768);
    EXPECT_EQ(backgroundSoundGetVolume(), 1000);
    EXPECT_EQ(gameSoundSetMasterVolume(-1), -1);
    EXPECT_EQ(gameSoundGetMasterVolume(), 5000);
}

TEST_F(GameSoundTest, AFifthEffectIsRefusedUntilOneEnds)
{
    // The lengths are chosen against the mixing below: 2048 frames finish the 300 samples of SHORT
    // but come nowhere near the end of 20000.
    writeEffect("SHORT", 300, 1);
    for (int index = 0; index < 4; index++) {
        writeEffect("LONG" + std::to_string(index), 20000, 2 + index);
    }
    init();

    // Nothing is mixed until mixFrames is called, so all four effects are sure to be active still
    // when the fifth is asked for.
    ASSERT_EQ(soundPlayFile("SHORT"), 0);
    for (int index = 0; index < 3; index++) {
        ASSERT_EQ(soundPlayFile(("LONG" + std::to_string(index)).c_str()), 0);
    }

    DebugCapture capture;
    EXPECT_EQ(soundPlayFile("LONG3"), -1);
    EXPECT_TRUE(capture.contains("failed because there are already 4 active effects.\n"));

    // The short one ends and deletes itself.
    mixFrames(2048);
    EXPECT_EQ(soundPlayFile("LONG3"), 0);
    // LONG3 took the one place that came free and four effects are active again, so even a short
    // one is refused.
    EXPECT_EQ(soundPlayFile("SHORT"), -1);
}

TEST_F(GameSoundTest, DeletingAnUnplayedEffectFreesExactlyOnePlace)
{
    writeEffect("LONG", 20000);
    init();

    ASSERT_EQ(soundPlayFile("LONG"), 0);
    ASSERT_EQ(soundPlayFile("LONG"), 0);
    // Two effects are playing and a third is loaded but not started. If loading took no place, or
    // deleting gave back none or two, the number of effects that fit afterwards would differ.
    Sound *loaded = soundEffectLoadWithVolume("LONG", nullptr, 16000);
    ASSERT_NE(loaded, nullptr);
    // The requested volume is scaled by the effects volume, which is at its full 32767 here, so
    // 16000 stays 16000.
    EXPECT_EQ(loaded->volume, 16000 * 32767 / 32767);
    soundEffectDelete(loaded);

    // Two places are in use after the delete, so exactly two more effects fit and the next one is
    // refused.
    EXPECT_EQ(soundPlayFile("LONG"), 0);
    EXPECT_EQ(soundPlayFile("LONG"), 0);
    EXPECT_EQ(soundPlayFile("LONG"), -1);

    // A playing effect is not deleted by hand.
    ASSERT_EQ(gameSoundReset(), 0);
    Sound *playing = soundEffectLoad("LONG", nullptr);
    ASSERT_NE(playing, nullptr);
    ASSERT_EQ(soundEffectPlay(playing), 0);
    DebugCapture capture;
    soundEffectDelete(playing);
    EXPECT_TRUE(capture.contains("Trying to manually delete a sound effect after it has started"));
    EXPECT_TRUE(soundIsPlaying(playing));
}

TEST_F(GameSoundTest, CritterEffectsTryTheirAliases)
{
    // These are the two files on disk, so a lookup succeeds only if its aliases lead to one of
    // them.
    writeEffect("HMXXXXAB", 400);
    writeEffect("MAMTNTXY", 400);
    init();

    // The critter carries the player's prototype id, so its gender is read from gDudeProto. That
    // prototype is global and is put back at the end of the test.
    CritterProto savedProto = gDudeProto;
    Object critter {};
    critter.fid = OBJ_TYPE_CRITTER << 24;
    critter.pid = PROTO_DUDE_PID;

    struct Case {
        const char *name;
        int gender;
        bool found;
        // The aliases expected in the debug text, in the order they are tried; an empty list means
        // that no alias is tried.
        std::vector<std::string> tries;
    };

    // Gender 1 tries the HF name first and falls back to HM, while gender 0 goes straight to HM.
    // The part from the seventh character on is kept: HAXXXXAB becomes HF, XXXX and AB. Names such
    // as MALIEUXY are mapped to MAMTNT plus their own ending XY.
    const Case cases[] = {
        { "HAXXXXAB", 1, true, { "HFXXXXAB", "HMXXXXAB" } },
        { "HAXXXXAB", 0, true, { "HMXXXXAB" } },
        { "HFXXXXAB", 1, true, { "HFXXXXAB", "HMXXXXAB" } },
        { "NAXXXXAB", 1, true, { "HFXXXXAB", "HMXXXXAB" } },
        // Names too short for "the seventh character on" use an empty part.
        { "HA", 1, false, { "HFXXXX", "HMXXXX" } },
        { "H", 0, false, {} },
        { "MALIEUXY", 0, true, { "MAMTNTXY" } },
        { "MAMTN2XY", 0, true, { "MAMTNTXY" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gDudeProto.data.baseStats[STAT_GENDER] = c.gender;
        // The bonus is zeroed so that the gender comes from the base value alone.
        gDudeProto.data.bonusStats[STAT_GENDER] = 0;
        DebugCapture capture;
        Sound *sound = soundEffectLoad(c.name, &critter);
        EXPECT_EQ(sound != nullptr, c.found);
        std::string expected;
        for (const std::string &name : c.tries) {
            expected += "tyring sound\\sfx\\" + name + ".ACM ";
        }
        std::string text = capture.text();
        std::string tried;
        for (size_t at = text.find("tyring "); at != std::string::npos;
             at = text.find("tyring ", at + 1)) {
            // Cuts one attempt out of the text, from "tyring " up to and including ".ACM ", whose
            // 5 characters are the 5 added here. Other messages in between are skipped, and the
            // spelling has to match what the program prints.
            tried += text.substr(at, text.find(".ACM ", at) + 5 - at);
        }
        EXPECT_EQ(tried, expected);
        if (sound != nullptr) {
            // Six of the cases load a sound. Without this delete the four effect places would be
            // full after the fourth, and the later ones would fail for that reason.
            soundEffectDelete(sound);
        }
    }

    // Without a critter no alias is tried.
    DebugCapture capture;
    EXPECT_EQ(soundEffectLoad("HAXXXXAB", nullptr), nullptr);
    EXPECT_FALSE(capture.contains("tyring"));
    gDudeProto = savedProto;
}

TEST_F(GameSoundTest, SpeechPlaysFromItsFolderAtItsVolume)
{
    mDir.write("sound/speech/HELLO.ACM", acmFile(3000, 5));
    init();

    EXPECT_EQ(
        speechLoad("NOBODY", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_IN_MEMORY, GAME_SOUND_PLAY_ONCE),
        -1);
    // Loaded without playing, so that the separate call below is what starts it.
    ASSERT_EQ(speechLoad("HELLO", GAME_SOUND_LOAD_ONLY, GAME_SOUND_IN_MEMORY, GAME_SOUND_LOOP), 0);
    EXPECT_EQ(speechGetDuration(), 1);
    ASSERT_EQ(_gsound_speech_play_preloaded(), 0);
    EXPECT_EQ(_gsound_speech_play_preloaded(), -1);  // already playing

    // The variable is static so that the lambda can count without a capture. It is set to 0 on a
    // line of its own because a static keeps its value if the test runs again in the same process.
    static int ended;
    ended = 0;
    speechSetEndCallback([]() { ended++; });
    speechDelete();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(_gsound_speech_play_preloaded(), -1);
    // Taken away before TearDown, so that the shutdown has no callback of this test left to call.
    speechSetEndCallback(nullptr);
}

TEST_F(GameSoundTest, FileHooksReadThroughTheFileLayer)
{
    mDir.write("data/blob.bin", std::string("0123456789"));
    int rate = 0;
    // The path uses a backslash although the file was written with a slash; the file layer finds
    // it either way.
    int handle = gameSoundFileOpen("data\\blob.bin", &rate);
    ASSERT_NE(handle, -1);
    char buffer[4] = {};
    EXPECT_EQ(gameSoundFileRead(handle, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // Three bytes have been read, so moving 2 on from the current position gives 5.
    EXPECT_EQ(gameSoundFileSeek(handle, 2, SEEK_CUR), 5);
    EXPECT_EQ(gameSoundFileTell(handle), 5);
    EXPECT_EQ(gameSoundFileGetSize(handle), 10);
    // The hooks are for reading: a write is refused even on a valid open handle.
    EXPECT_EQ(gameSoundFileWrite(handle, buffer, 1), -1);
    EXPECT_EQ(gameSoundFileTellNotImplemented(handle), -1);
    EXPECT_EQ(gameSoundFileClose(handle), 0);
    EXPECT_EQ(gameSoundFileClose(handle), -1);

    EXPECT_EQ(gameSoundFileOpen("data\\missing.bin", &rate), -1);
    // -1 is what a failed open returns, so the other hooks must answer it with an error too.
    EXPECT_EQ(gameSoundFileRead(-1, buffer, 1), -1);
    EXPECT_EQ(gameSoundFileSeek(-1, 0, SEEK_SET), -1);
    EXPECT_EQ(gameSoundFileTell(-1), -1);
    EXPECT_EQ(gameSoundFileGetSize(-1), -1);
    char name[] = "anything.acm";
    EXPECT_TRUE(gameSoundIsCompressed(name));
}

TEST_F(GameSoundTest, AmbientEffectsComeEveryTenTimesFifteenToTwentyTicks)
{
    writeEffect("WIND", 300, 1);
    writeEffect("BIRDS", 300, 2);
    init();
    gameSoundSetTimeProc(fakeClock);
    char wind[] = "WIND";
    char birds[] = "BIRDS";
    // No file exists for this name. It shows that an effect that cannot be loaded still leads to
    // the next event.
    char missing[] = "GHOST";
    char *names[] = { wind, birds, missing };
    wmSfxSetSeamSounds(names, 3);

    // Without a map nothing is queued and nothing plays.
    gNow = 100000;
    {
        DebugCapture capture;
        EXPECT_EQ(_gsound_sfx_q_start(), 0);
        EXPECT_TRUE(queueIsEmpty());
        EXPECT_FALSE(capture.contains("ambient"));
    }

    wmSfxSetSeamSounds(names, 3);  // the rolls start over
    strcpy(gMapHeader.name, "TEST.MAP");
    std::vector<std::string> played;
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        // 6000 ms is more than the 5000 ms that must lie between two effects, so an effect is due
        // in every round.
        gNow += 6000;
        DebugCapture capture;
        // The queue is empty in the first round, so the handler is called with null data. Later
        // rounds pass on what the previous one queued.
        void *data = queueFindFirstEvent(nullptr, GAME_SOUND_AMBIENT_EVENT);
        int *copy = nullptr;
        if (data != nullptr) {
            // The handler replaces the waiting event, so it is given a copy and not the block that
            // belongs to the queue.
            copy = (int *)internal_malloc(sizeof(int));
            *copy = *(int *)data;
        }
        EXPECT_EQ(ambientSoundEffectEventProcess(nullptr, copy), 0);
        internal_free(copy);
        // Lets the 300-sample effect end and give back its place. Without it the limit of four
        // active effects would soon refuse new ones.
        mixFrames(1024);

        // Exactly one event, its delay 150 to 200 ticks in steps of 10.
        void *next = queueFindFirstEvent(nullptr, GAME_SOUND_AMBIENT_EVENT);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(queueFindNextEvent(nullptr, GAME_SOUND_AMBIENT_EVENT), nullptr);
        unsigned int delay = queueGetNextEventTime() - gameTimeGetTime();
        EXPECT_GE(delay, 150u);
        EXPECT_LE(delay, 200u);
        EXPECT_EQ(delay % 10, 0u);
        std::string text = capture.text();
        if (text.find("FAILED") != std::string::npos) {
            played.push_back("failed");
        } else if (text.find("playing ambient map sfx: ") != std::string::npos) {
            size_t start = text.find("sfx: ") + 5;
            played.push_back(text.substr(start, text.find_first_of("\n.", start) - start));
        }
    }
    // Each round has to add exactly one entry, played or failed. The first three follow the order
    // of the list, with GHOST as the failure.
    ASSERT_EQ(played.size(), 30u);
    EXPECT_EQ(played[0], "WIND");
    EXPECT_EQ(played[1], "BIRDS");
    EXPECT_EQ(played[2], "failed");

    // In combat the queue goes on and nothing plays.
    gCombatState |= 0x01;
    gNow += 6000;
    {
        DebugCapture capture;
        EXPECT_EQ(_gsound_sfx_q_start(), 0);
        EXPECT_FALSE(capture.contains("ambient"));
        EXPECT_FALSE(queueIsEmpty());
    }
    gCombatState = 0x02;

    // Events closer than 5000 ms play nothing and still reset the clock.
    const struct {
        unsigned int advance;
        bool plays;
    } steps[] = { { 6000, true }, { 4000, false }, { 4500, false }, { 5000, true },
        { 4999, false } };

    // The third step shows the reset: 4000 + 4500 = 8500 ms have passed since the last effect, but
    // just 4500 since the last event, so nothing plays. The limit itself is enough, as 5000 plays
    // and 4999 does not.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.advance);
        gNow += step.advance;
        DebugCapture capture;
        EXPECT_EQ(_gsound_sfx_q_start(), 0);
        EXPECT_EQ(capture.contains("playing ambient map sfx"), step.plays);
        mixFrames(1024);
    }

    // A map without ambient effects queues nothing.
    wmSfxSetSeamSounds(nullptr, 0);
    EXPECT_EQ(_gsound_sfx_q_start(), 0);
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(GameSoundTest, ResetDeletesEverySoundAndFreesTheEffectPlaces)
{
    writeEffect("LONG", 20000);
    writeMusic("m1", "SONG");
    init();
    ASSERT_EQ(
        backgroundSoundLoad("SONG", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_STREAMED, GAME_SOUND_LOOP),
        0);
    for (int index = 0; index < 4; index++) {
        ASSERT_EQ(soundPlayFile("LONG"), 0);
    }
    EXPECT_EQ(soundPlayFile("LONG"), -1);

    // Reset stops the music and all four effects, and the count of active effects returns to zero:
    // again four can be played.
    EXPECT_EQ(gameSoundReset(), 0);
    EXPECT_EQ(gameSoundGetBackgroundSound(), nullptr);
    for (int index = 0; index < 4; index++) {
        EXPECT_EQ(soundPlayFile("LONG"), 0);
    }
    EXPECT_TRUE(backgroundSoundIsEnabled());
    // Reset keeps the system running, so another start-up is refused.
    EXPECT_EQ(gameSoundInit(), -1);  // twice
}

// Objects around the player on the hex grid; the map window, when there is one, at its place.
class RelativeVolumeTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            nullptr, 640, 380, 640, nullptr);
        mSavedProto = gDudeProto;
        mSavedDude = gDude;
        // Base and bonus together give a perception of 8, which puts the two limits of the volume
        // curve at distances 8 and 16.
        gDudeProto.data.baseStats[STAT_PERCEPTION] = 8;
        gDudeProto.data.bonusStats[STAT_PERCEPTION] = 0;
        // With this id the player's perception is taken from gDudeProto, set just above.
        mDude.pid = PROTO_DUDE_PID;
        mDude.fid = OBJ_TYPE_CRITTER << 24;
        mDude.tile = kMiddle;
        gDude = &mDude;
    }

    void TearDown() override
    {
        // The window belongs to this test's window manager, so its id must not stay in the global
        // once that is gone.
        gIsoWindow = -1;
        gDude = mSavedDude;
        gDudeProto = mSavedProto;
        tileExit();
        WindowManagerFixture::TearDown();
    }

    // Tiles are counted in one straight direction, so the distance from the player is the argument
    // itself. The pid of -1 gives the object no prototype.
    Object at(int type, int distance)
    {
        Object object {};
        object.fid = type << 24;
        object.pid = -1;
        object.tile = tileGetTileInDirection(kMiddle, 1, distance);
        return object;
    }

    Object mDude {};
    Object *mSavedDude = nullptr;
    CritterProto mSavedProto;
};

TEST_F(RelativeVolumeTest, FallsFromPerceptionToTwicePerception)
{
    // With perception 8, volume is full up to distance 8 and then drops by (distance - 8) * 21844
    // / 8 in whole numbers. At 12 that is 32767 - 10922 = 21845, at 15 it is 32767 - 19113 =
    // 13654. From 16 on it is a fixed 10922. Walls and misc objects stay at full volume at any
    // distance.
    const struct {
        int type;
        int distance;
        int volume;
    } cases[] = {
        { OBJ_TYPE_CRITTER, 0, 32767 },
        { OBJ_TYPE_CRITTER, 8, 32767 },
        { OBJ_TYPE_CRITTER, 9, 32767 - 21844 / 8 },
        { OBJ_TYPE_CRITTER, 12, 21845 },
        { OBJ_TYPE_ITEM, 15, 32767 - 7 * 21844 / 8 },
        { OBJ_TYPE_SCENERY, 16, 10922 },
        { OBJ_TYPE_CRITTER, 40, 10922 },
        { OBJ_TYPE_WALL, 40, 32767 },
        { OBJ_TYPE_MISC, 40, 32767 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.distance);
        Object object = at(c.type, c.distance);
        EXPECT_EQ(_gsound_compute_relative_volume(&object), c.volume);
    }
    EXPECT_EQ(_gsound_compute_relative_volume(nullptr), 32767);

    // A held object sounds from its outermost holder.
    Object holder = at(OBJ_TYPE_CRITTER, 16);
    // The bag and the coin have the player's own tile, where they would be heard in full. A result
    // of 10922 can therefore come only from the holder at distance 16.
    Object bag = at(OBJ_TYPE_ITEM, 0);
    Object coin = at(OBJ_TYPE_ITEM, 0);
    bag.owner = &holder;
    coin.owner = &bag;
    EXPECT_EQ(_gsound_compute_relative_volume(&coin), 10922);

    // Anything whose rectangle meets the map window is heard in full; objects without art
    // have the rectangle 0, 0, 0, 0.
    gIsoWindow = windowCreate(0, 0, 100, 80, 0, 0);
    ASSERT_NE(gIsoWindow, -1);
    Object far = at(OBJ_TYPE_CRITTER, 40);
    EXPECT_EQ(_gsound_compute_relative_volume(&far), 32767);
    windowDestroy(gIsoWindow);
    gIsoWindow = windowCreate(20, 20, 100, 80, 0, 0);
    EXPECT_EQ(_gsound_compute_relative_volume(&far), 10922);
}

// The name builders over a small world: prototypes for weapons, targets, doors and
// containers, and a critter art list.
class SoundNameTest : public ProtoFixture {
protected:
    void SetUp() override
    {
        ProtoFixture::SetUp();
        mSystem = settings.system;
        // Set before artInit, along with the configuration and the list files; TearDown takes
        // these down in the opposite order.
        settings.system.art_cache_size = 1;
        char program[] = "game";
        char *argv[] = { program };
        korvaConfigInit(1, argv);
        // Each object type gets a list file, empty except for critters. Critter art 0 is hmjmps
        // and art 1 is hfjmps, the names that the character sounds begin with.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> lines;
            if (type == OBJ_TYPE_CRITTER) {
                lines = { "hmjmps", "hfjmps" };
            }
            std::string folder = artGetObjectTypeName(type);
            mDir.write("art/" + folder + "/" + folder + ".lst", artListBuild(lines));
        }
        ASSERT_EQ(artInit(), 0);
    }

    void TearDown() override
    {
        artExit();
        korvaConfigExit();
        settings.system = mSystem;
        ProtoFixture::TearDown();
    }

    // The sound code and damage type are the parts that vary between the weapons. Returns the id
    // of the new prototype.
    int weapon(char soundCode, int damageType)
    {
        ProFixture fixture = itemFixture(ITEM_TYPE_WEAPON, { 0, 1, 2, damageType });
        fixture.weaponSoundCode = soundCode;
        return addProtoAndList(PROTO_TYPE_ITEM, fixture);
    }

    SystemSettings mSystem;
};

TEST_F(SoundNameTest, BuildersMakeUpperCaseNamesOfAtMostTwelveCharacters)
{
    // The code letter becomes the third character of the name. The damage type matters on impact:
    // the last three weapons ignore what they hit, so even the metal plate leaves an X in the
    // material place.
    int pistol = weapon('b', 0);
    int grenade = weapon('g', 6);
    int flamer = weapon('f', 3);
    int zapper = weapon('z', 5);
    // Each type of prototype needs its own kind of fixture. On impact material 1 gives M, 3 gives
    // W and 6 gives S, while 7 falls back to F, the letter that critters get too.
    auto material = [&](int type, int value) {
        ProFixture fixture = type == PROTO_TYPE_ITEM ? itemFixture(ITEM_TYPE_MISC)
            : type == PROTO_TYPE_SCENERY             ? sceneryFixture(SCENERY_TYPE_GENERIC)
                                                     : ProFixture();
        fixture.material = value;
        return addProtoAndList(type, fixture);
    };
    int metal = material(PROTO_TYPE_ITEM, 1);
    int wood = material(PROTO_TYPE_SCENERY, 3);
    int stone = material(PROTO_TYPE_WALL, 6);
    int odd = material(PROTO_TYPE_ITEM, 7);
    ProFixture doorFixture = sceneryFixture(SCENERY_TYPE_DOOR);
    // The sound id ends the name in upper case: k gives SODOORSK for the door, and t gives
    // ICCNTNRT for the container below.
    doorFixture.soundId = 'k';
    int door = addProtoAndList(PROTO_TYPE_SCENERY, doorFixture);
    ProFixture chestFixture = itemFixture(ITEM_TYPE_CONTAINER);
    chestFixture.soundId = 't';
    int chest = addProtoAndList(PROTO_TYPE_ITEM, chestFixture);

    // The lower bits of fid select the critter art, and bits from 12 on carry the weapon code.
    auto object = [](int type, int pid, int fidRest = 0) {
        Object made {};
        made.fid = (type << 24) | fidRest;
        made.pid = pid;
        return made;
    };
    Object gun = object(OBJ_TYPE_ITEM, pistol);
    Object bomb = object(OBJ_TYPE_ITEM, grenade);
    Object torch = object(OBJ_TYPE_ITEM, flamer);
    Object rod = object(OBJ_TYPE_ITEM, zapper);
    Object plate = object(OBJ_TYPE_ITEM, metal);
    Object crate = object(OBJ_TYPE_SCENERY, wood);
    Object wall = object(OBJ_TYPE_WALL, stone);
    Object junk = object(OBJ_TYPE_ITEM, odd);
    Object guard = object(OBJ_TYPE_CRITTER, PROTO_DUDE_PID);
    Object gate = object(OBJ_TYPE_SCENERY, door);
    // No prototype has number 99, so no sound id can be read and the name ends in A.
    Object lostGate = object(OBJ_TYPE_SCENERY, (PROTO_TYPE_SCENERY << 24) | 99);
    Object box = object(OBJ_TYPE_ITEM, chest);
    // The last character counts up from A with the animation: 0 gives A and 16 gives Q. The
    // knockback animations start over, so 20 gives A and 21 gives B. The letter before it is A
    // when unarmed and D for the armed critter, or B, Y or Z for the special variants.
    Object male = object(OBJ_TYPE_CRITTER, PROTO_DUDE_PID);
    Object female = object(OBJ_TYPE_CRITTER, PROTO_DUDE_PID, 1);
    Object armed = object(OBJ_TYPE_CRITTER, PROTO_DUDE_PID, 1 << 12);
    // The critter list has two entries, so art 7 has no name to build from and the result is null.
    Object unknown = object(OBJ_TYPE_CRITTER, PROTO_DUDE_PID, 7);

    // Long names are cut at 12 characters in all: the ambient prefix A leaves 11 letters, the
    // scenery prefix SAN leaves 9. Short ones are padded on the left, so wind becomes two spaces
    // and WIND, followed by 1.
    const std::string longName = "averyveryverylongname";

    struct Case {
        const char *what;
        std::function<char *()> build;
        const char *name;  // null: none
    };

    // Read WHB2MXX1 as W, H for the hit, B for the weapon's code, 2 for the hit mode, M for metal
    // and a fixed end. Modes 1 and 3 give 2 on attack, flight and impact, while ready and out of
    // ammo keep 1.
    const Case cases[] = {
        { "weapon impact", [&] { return sfxBuildWeaponName(4, &gun, 0, nullptr); }, "WHB1XXX1" },
        { "ready", [&] { return sfxBuildWeaponName(0, &gun, 1, nullptr); }, "WRB1XXX1" },
        { "attack", [&] { return sfxBuildWeaponName(1, &gun, 1, nullptr); }, "WAB2XXX1" },
        { "attack mode 2", [&] { return sfxBuildWeaponName(1, &gun, 2, nullptr); }, "WAB1XXX1" },
        { "out of ammo", [&] { return sfxBuildWeaponName(2, &gun, 3, nullptr); }, "WOB1XXX1" },
        { "flight", [&] { return sfxBuildWeaponName(3, &gun, 3, nullptr); }, "WFB2XXX1" },
        { "hit metal", [&] { return sfxBuildWeaponName(4, &gun, 3, &plate); }, "WHB2MXX1" },
        { "hit wood", [&] { return sfxBuildWeaponName(4, &gun, 3, &crate); }, "WHB2WXX1" },
        { "hit stone", [&] { return sfxBuildWeaponName(4, &gun, 3, &wall); }, "WHB2SXX1" },
        { "hit odd", [&] { return sfxBuildWeaponName(4, &gun, 3, &junk); }, "WHB2FXX1" },
        { "hit flesh", [&] { return sfxBuildWeaponName(4, &gun, 3, &guard); }, "WHB2FXX1" },
        { "explosion", [&] { return sfxBuildWeaponName(4, &bomb, 0, &plate); }, "WHG1XXX1" },
        { "fire", [&] { return sfxBuildWeaponName(4, &torch, 0, &plate); }, "WHF1XXX1" },
        { "energy", [&] { return sfxBuildWeaponName(4, &rod, 0, &plate); }, "WHZ1XXX1" },
        { "bad action", [&] { return sfxBuildWeaponName(5, &gun, 0, nullptr); }, nullptr },
        { "stand", [&] { return sfxBuildCharName(&male, 0, 0); }, "HMJMPSAA" },
        { "other art", [&] { return sfxBuildCharName(&female, 0, 0); }, "HFJMPSAA" },
        { "knockback", [&] { return sfxBuildCharName(&male, 20, 1); }, "HMJMPSBA" },
        { "Y variant", [&] { return sfxBuildCharName(&male, 20, 2); }, "HMJMPSYA" },
        { "Z variant", [&] { return sfxBuildCharName(&male, 21, 3); }, "HMJMPSZB" },
        { "melee impact", [&] { return sfxBuildCharName(&male, 16, 4); }, "HMJMPSZQ" },
        { "no variant 4", [&] { return sfxBuildCharName(&male, 16, 0); }, "HMJMPSAQ" },
        { "weapon code", [&] { return sfxBuildCharName(&armed, 0, 0); }, "HMJMPSDA" },
        { "animation 38", [&] { return sfxBuildCharName(&male, 38, 1); }, "HMJMPSDC" },
        { "38 unarmed", [&] { return sfxBuildCharName(&male, 38, 0); }, nullptr },
        { "past the list", [&] { return sfxBuildCharName(&unknown, 0, 0); }, nullptr },
        { "door open", [&] { return sfxBuildOpenName(&gate, 0); }, "SODOORSK" },
        { "door locked", [&] { return sfxBuildOpenName(&gate, 2); }, "SLDOORSK" },
        { "door without proto", [&] { return sfxBuildOpenName(&lostGate, 1); }, "SCDOORSA" },
        { "container", [&] { return sfxBuildOpenName(&box, 1); }, "ICCNTNRT" },
        { "scenery use", [&] { return sfxBuildSceneryName(1, 4, "lever"); }, "SPULEVER1" },
        { "scenery short", [&] { return sfxBuildSceneryName(0, 0, "ab"); }, "SAO  AB1" },
        { "scenery long", [&] { return sfxBuildSceneryName(0, 3, longName.c_str()); },
            "SANAVERYVERY" },
        { "ambient", [&] { return gameSoundBuildAmbientSoundEffectName("wind"); }, "A  WIND1" },
        { "ambient long", [&] { return gameSoundBuildAmbientSoundEffectName(longName.c_str()); },
            "AAVERYVERYVE" },
        { "interface", [&] { return gameSoundBuildInterfaceName("bttn"); }, "N  BTTN1" },
        { "interface long", [&] { return gameSoundBuildInterfaceName(longName.c_str()); },
            "NAVERYVERYVE" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built inside the loop, so each name is checked before the next builder runs.
        char *name = c.build();
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

}  // namespace
