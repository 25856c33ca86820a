/*
 * Tests the preferences at two levels: the saved record and the settings behind it, then the
 * dialog itself, run frame by frame on a test screen. Values move between three places: the global
 * settings, the working gPreferences variables that the dialog and the record use, and the
 * configuration file. preferencesInit copies settings to the working values, while _SavePrefs and
 * a load carry them back to settings. Both fixtures swap in fresh settings and restore the old
 * ones afterwards. In the dialog tests a frame queues input and a later frame reads its effect, so
 * the frame numbers are the order of events.
 */
#include "preferences.h"

#include <math.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "audio_engine.h"
#include "color.h"
#include "compat.h"
#include "db.h"
#include "debug_capture.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "mouse.h"
#include "settings.h"
#include "shell_content_fixture.h"
#include "temp_dir.h"
#include "window_manager.h"

namespace {

class PreferencesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are one global object, so the whole of it is kept and replaced by defaults;
        // a value left by another test would otherwise reach preferencesInit.
        mSaved = settings;
        settings = Settings();
        std::vector<char *> argv = { mProgram.data() };
        ASSERT_TRUE(settingsInit(false, 1, argv.data()));
        ASSERT_EQ(preferencesInit(), 0);
    }

    void TearDown() override
    {
        settingsExit(false);
        korvaConfigExit();
        settings = mSaved;
        // Applying preferences also changes the colour and mouse modules, which restoring the
        // settings does not undo.
        colorSetBrightness(1.0);
        mouseSetSensitivity(1.0);
    }

    std::string configPath() const
    {
        return mDir.file(GAME_CONFIG_FILE_NAME);
    }

    // Goes through a real file, so the tests compare the bytes as they lie on disk. EXPECT is used
    // because ASSERT returns without a value and does not compile in a function that returns one.
    std::vector<unsigned char> save()
    {
        std::string path = mDir.file("prefs.bin");
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(preferencesSave(stream), 0);
        fileClose(stream);
        return readFileBytes(path);
    }

    int load(const std::vector<unsigned char> &bytes)
    {
        std::string path = mDir.write("load.bin", bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        int rc = preferencesLoad(stream);
        fileClose(stream);
        return rc;
    }

    static void put32(std::vector<unsigned char> &bytes, uint32_t value)
    {
        // Most significant byte first: 256 becomes 00 00 01 00.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back((unsigned char)(value >> shift));
        }
    }

    static void putFloat(std::vector<unsigned char> &bytes, float value)
    {
        uint32_t bits;
        // Copies the bit pattern. A cast to an integer would convert the number instead and turn
        // 4.25 into 4 rather than 0x40880000.
        memcpy(&bits, &value, sizeof(bits));
        put32(bytes, bits);
    }

    // A record in file order: 13 integers, the delay, 4 volumes, brightness, sensitivity.
    static std::vector<unsigned char> record(const std::vector<int> &ints, float delay,
        const std::vector<int> &volumes, float brightness, float sensitivity)
    {
        // With 13 integers and 4 volumes this comes to 52 + 4 + 16 + 4 + 4 = 80 bytes: the delay
        // at offset 52, the volumes at 56, brightness at 72 and sensitivity at 76. The counts are
        // not checked here, so a caller that passes fewer shifts what follows.
        std::vector<unsigned char> bytes;
        for (int value : ints) {
            put32(bytes, (uint32_t)value);
        }
        putFloat(bytes, delay);
        for (int value : volumes) {
            put32(bytes, (uint32_t)value);
        }
        putFloat(bytes, brightness);
        putFloat(bytes, sensitivity);
        return bytes;
    }

    TempDir mDir;
    // Declared after mDir because it needs the path, and destroyed before it, so the process
    // leaves the directory before the TempDir object goes.
    ScopedChdir mChdir { mDir.path() };
    std::string mProgram = "game";
    Settings mSaved;
};

TEST_F(PreferencesTest, RecordHoldsEveryValueInFileOrder)
{
    int *ints[] = { &gPreferencesGameDifficulty1, &gPreferencesCombatDifficulty1,
        &gPreferencesViolenceLevel1, &gPreferencesTargetHighlight1, &gPreferencesCombatLooks1,
        &gPreferencesCombatMessages1, &gPreferencesCombatTaunts1, &gPreferencesLanguageFilter1,
        &gPreferencesRunning1, &gPreferencesSubtitles1, &gPreferencesItemHighlight1,
        &gPreferencesCombatSpeed1, &gPreferencesPlayerSpeedup1 };
    // Same order as the pointers above. Item highlight 0 and speed-up 1 differ from their
    // defaults, so a load that skipped either would show.
    const std::vector<int> values = { 2, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 37, 1 };
    for (size_t index = 0; index < values.size(); index++) {
        *ints[index] = values[index];
    }
    gPreferencesTextBaseDelay1 = 4.25;
    gPreferencesMasterVolume1 = 1;
    gPreferencesMusicVolume1 = 256;
    gPreferencesSoundEffectsVolume1 = 32767;
    gPreferencesSpeechVolume1 = 0;
    // This maximum, like 4.25 and 2.5, fits a single exactly, so the doubles can be compared for
    // equality after the round trip.
    gPreferencesBrightness1 = PREF_BRIGHTNESS_MAX;
    gPreferencesMouseSensitivity1 = 2.5;

    std::vector<unsigned char> bytes = save();
    ASSERT_EQ(bytes.size(), (size_t)PREF_SAVE_RECORD_SIZE);
    EXPECT_EQ(bytes, record(values, 4.25f, { 1, 256, 32767, 0 }, 1.17999267578125f, 2.5f));
    // The big-endian singles, spelled out once.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 52, bytes.begin() + 56),
        (std::vector<unsigned char> { 0x40, 0x88, 0x00, 0x00 }));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 72, bytes.begin() + 76),
        (std::vector<unsigned char> { 0x3F, 0x97, 0x0A, 0x00 }));

    // Everything comes back, the speed-up and item highlight included, and the settings follow.
    ASSERT_EQ(preferencesInit(), 0);
    // preferencesInit has taken the untouched settings again, so the values checked below can come
    // only from the record.
    EXPECT_EQ(gPreferencesPlayerSpeedup1, 0);
    EXPECT_EQ(load(bytes), 0);
    for (size_t index = 0; index < values.size(); index++) {
        EXPECT_EQ(*ints[index], values[index]) << index;
    }
    EXPECT_EQ(gPreferencesTextBaseDelay1, 4.25);
    EXPECT_EQ(gPreferencesBrightness1, PREF_BRIGHTNESS_MAX);
    EXPECT_TRUE(settings.preferences.player_speed);
    EXPECT_FALSE(settings.preferences.item_highlight);
    EXPECT_EQ(settings.preferences.combat_speed, 37);
    EXPECT_EQ(settings.sound.music_volume, 256);
    // The line delay is (4.25 - 1) * 0.4 = 1.3.
    EXPECT_DOUBLE_EQ(settings.preferences.text_line_delay, 1.3);
    EXPECT_FALSE(fileExists(configPath())) << "a load does not write the configuration file";
}

TEST_F(PreferencesTest, LoadClampsWhatTheRecordHolds)
{
    // Violence 7, combat speed 99 and speed-up 5 are above their ranges and come back as 3, 50 and
    // 1. Out of range values do not fail the load.
    std::vector<int> ints = { 1, 1, 7, 2, 0, 1, 1, 0, 0, 0, 1, 99, 5 };
    EXPECT_EQ(load(record(ints, 0.5f, { 40000, -3, 5, 6 }, NAN, INFINITY)), 0);
    EXPECT_EQ(gPreferencesViolenceLevel1, 3);
    EXPECT_EQ(gPreferencesCombatSpeed1, 50);
    EXPECT_EQ(gPreferencesPlayerSpeedup1, 1);
    EXPECT_EQ(gPreferencesTextBaseDelay1, 1.0);
    EXPECT_EQ(gPreferencesMasterVolume1, 32767);
    EXPECT_EQ(gPreferencesMusicVolume1, 0);
    EXPECT_EQ(gPreferencesBrightness1, 1.0) << "NaN takes the default";
    EXPECT_EQ(gPreferencesMouseSensitivity1, 1.0) << "infinity takes the default";
    EXPECT_EQ(settings.preferences.violence_level, 3);
    EXPECT_EQ(settings.sound.master_volume, 32767);

    // An infinite delay takes the default 3.5 rather than the nearer end 1.0, while a brightness
    // of 9 is finite and so is clamped to the maximum.
    EXPECT_EQ(load(record(ints, -INFINITY, { 1, 1, 1, 1 }, 9.0f, NAN)), 0);
    EXPECT_EQ(gPreferencesTextBaseDelay1, 3.5);
    EXPECT_EQ(gPreferencesBrightness1, PREF_BRIGHTNESS_MAX);
}

TEST_F(PreferencesTest, ShortRecordGivesTheDefaults)
{
    // The fields checked below differ from their defaults here, so a value that slipped in from
    // the partial record would be noticed.
    std::vector<unsigned char> full =
        record({ 2, 2, 0, 0, 1, 0, 0, 1, 1, 1, 0, 10, 1 }, 6.0f, { 1, 2, 3, 4 }, 1.1f, 2.0f);
    // An empty file, a cut inside the first integer, a cut just before the delay, and a record one
    // byte short of its 80.
    for (size_t size : { (size_t)0, (size_t)3, (size_t)52, (size_t)79 }) {
        SCOPED_TRACE(size);
        // Spoiled again in each pass, so the 3 expected below has to come from the defaults and
        // not from the pass before.
        gPreferencesViolenceLevel1 = 0;
        DebugCapture capture;
        EXPECT_EQ(load(std::vector<unsigned char>(full.begin(), full.begin() + size)), -1);
        EXPECT_TRUE(capture.contains("Error loading option data!, using defaults."));
        EXPECT_EQ(gPreferencesGameDifficulty1, 1);
        EXPECT_EQ(gPreferencesViolenceLevel1, 3);
        EXPECT_EQ(gPreferencesCombatSpeed1, 0);
        EXPECT_EQ(gPreferencesTextBaseDelay1, 3.5);
        EXPECT_EQ(gPreferencesMasterVolume1, 22281);
        EXPECT_EQ(settings.preferences.game_difficulty, 1);
        EXPECT_EQ(settings.sound.speech_volume, 22281);
    }
    EXPECT_FALSE(fileExists(configPath()));
}

TEST_F(PreferencesTest, LineDelayFollowsTheBaseDelay)
{
    // The delay follows (base - 1) * 0.4, held between 0 and 2: 3.5 gives 1.0 and 6.0 gives 2.0,
    // while 0.0 and 9.0 fall outside and take the ends.
    const double cases[][2] = { { 3.5, 1.0 }, { 6.0, 2.0 }, { 1.0, 0.0 }, { 0.0, 0.0 },
        { 9.0, 2.0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_DOUBLE_EQ(preferencesLineDelay(c[0]), c[1]);
        // The same figure must also come out of _SavePrefs, which works from the working value,
        // here set without any clamping.
        gPreferencesTextBaseDelay1 = c[0];
        _SavePrefs(false);
        EXPECT_DOUBLE_EQ(settings.preferences.text_line_delay, c[1]);
    }
}

TEST_F(PreferencesTest, InitTakesTheSettingsClamped)
{
    // The limits hold in this direction too: a difficulty of 9 becomes 2 and a NaN brightness
    // becomes 1.0, while values in range pass unchanged.
    settings.preferences.game_difficulty = 9;
    settings.preferences.brightness = NAN;
    settings.preferences.mouse_sensitivity = 2.0;
    settings.sound.sndfx_volume = 123;
    ASSERT_EQ(preferencesInit(), 0);
    EXPECT_EQ(gPreferencesGameDifficulty1, 2);
    EXPECT_EQ(gPreferencesBrightness1, 1.0);
    EXPECT_EQ(gPreferencesMouseSensitivity1, 2.0);
    EXPECT_EQ(gPreferencesSoundEffectsVolume1, 123);
}

// The mouse takes the working sensitivity whenever the preferences are applied: at start from
// the settings, and from a loaded game's record.
TEST_F(PreferencesTest, TheMouseMovesAtThePreferredSensitivity)
{
    settings.preferences.mouse_sensitivity = 1.5;
    ASSERT_EQ(preferencesInit(), 0);
    EXPECT_EQ(mouseGetSensitivity(), 1.5);

    // The record carries 1.25 against the 1.5 in the settings, so the mouse can have it only from
    // the load.
    EXPECT_EQ(
        load(record({ 1, 1, 3, 2, 0, 1, 1, 0, 0, 0, 1, 0, 0 }, 3.5f, { 1, 1, 1, 1 }, 1.0f, 1.25f)),
        0);
    EXPECT_EQ(mouseGetSensitivity(), 1.25);
}

TEST_F(PreferencesTest, BrightnessStepsStopAtTheEnds)
{
    // Brightness starts at its lowest value, 1.0.
    brightnessDecrease();
    EXPECT_EQ(settings.preferences.brightness, 1.0);
    EXPECT_FALSE(fileExists(configPath())) << "nothing to decrease: nothing written";

    // Sixteen steps bring the brightness from 1.0 to exactly the maximum; both the setting and the
    // working value have to follow.
    for (int step = 0; step < 16; step++) {
        brightnessIncrease();
    }
    EXPECT_EQ(settings.preferences.brightness, 1.17999267578125);
    EXPECT_EQ(gPreferencesBrightness1, 1.17999267578125);
    ASSERT_TRUE(fileExists(configPath()));
    EXPECT_NE(readFileBytes(configPath()).size(), 0u);

    // Removes the file written by the earlier steps, so that its absence afterwards proves that
    // nothing was written.
    std::remove(configPath().c_str());
    brightnessIncrease();
    EXPECT_EQ(settings.preferences.brightness, 1.17999267578125);
    EXPECT_FALSE(fileExists(configPath())) << "a seventeenth step writes nothing";

    brightnessDecrease();
    EXPECT_EQ(settings.preferences.brightness, 1.17999267578125 - PREF_BRIGHTNESS_STEP);
    EXPECT_EQ(gPreferencesBrightness1, settings.preferences.brightness);
    EXPECT_TRUE(fileExists(configPath()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The dialog, on the shell's test screen with the content set's art and "options.msg"; the
// block fonts make every character 6 pixels wide and a line 10 high.

namespace {

// Global because the sound probe is a plain function pointer and cannot carry the fixture with it.
// SetUp empties it, so the counts start at zero in each test.
std::vector<std::string> gDialogSounds;

void recordDialogSound(const char *name)
{
    gDialogSounds.push_back(name);
}

// Input codes the dialog answers to. A control's code is kCodeFirst plus its PREF_ index, which is
// how the tests address knobs, switches and sliders.
constexpr int kCodeDone = 504;
constexpr int kCodeFirst = 505;
constexpr int kCodeDefaults = 527;
constexpr int kCodeCancel = 528;

class PreferencesDialogTest : public ShellContentFixture {
protected:
    void SetUp() override
    {
        ShellContentFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the setup would go on over a half-built screen.
        if (HasFatalFailure()) {
            return;
        }
        mSaved = settings;
        settings = Settings();
        char program[] = "game";
        char *argv[] = { program };
        ASSERT_TRUE(settingsInit(false, 1, argv));
        settings.system.language = "english";
        ASSERT_EQ(preferencesInit(), 0);
        // Puts a configuration file in place before the dialog runs. A test can then compare it
        // for changes, or remove it and see whether the dialog writes it again.
        ASSERT_TRUE(settingsSave());
        gDialogSounds.clear();
        preferencesSetSoundProbe(recordDialogSound);
        mouseShowCursor();
    }

    void TearDown() override
    {
        // Sound is shut down only where startSound got it running, and before the settings are
        // replaced.
        if (mSound) {
            gameSoundExit();
            settings.sound = mSavedSound;
        }
        preferencesSetSoundProbe(nullptr);
        mouseHideCursor();
        settingsExit(false);
        settings = mSaved;
        colorSetBrightness(1.0);
        mouseSetSensitivity(1.0);
        ShellContentFixture::TearDown();
    }

    // The dialog with onFrame on each of its frames; Escape after 400 frames ends a stuck one.
    int run(const std::function<void(int frame)> &onFrame, bool fromMainMenu = false)
    {
        // Returns what doPreferences returns: 1 when the dialog ends with Done, 0 when it is
        // cancelled, and -1 when it could not be built.
        return withFrames(
            [&](int frame) {
                if (frame > 400) {
                    enqueueInputEvent(KEY_ESCAPE);
                    return;
                }
                onFrame(frame);
            },
            [&] { return doPreferences(fromMainMenu); });
    }

    // Sound started (no music files), so that the volumes the dialog sets are taken.
    void startSound()
    {
        mSavedSound = settings.sound;
        settings.sound.initialize = true;
        settings.sound.music = true;
        settings.sound.sounds = true;
        settings.sound.speech = true;
        settings.sound.cache_size = 448;
        ASSERT_EQ(gameSoundInit(), 0);
        audioEnginePause();
        // Set only after the start succeeded, so TearDown never shuts down sound that failed to
        // start.
        mSound = true;
        _JustUpdate_();
    }

    // A click's code with the hot spot at a point of the dialog (it fills the test screen).
    static void clickAt(int x, int y, int code)
    {
        // The position comes before the code, because the dialog looks at the mouse when it
        // handles the code: the same code at another point selects another label or nothing.
        _mouse_set_position(x, y);
        enqueueInputEvent(code);
    }

    // Ends a slider's drag: the press is released by the next poll of the mouse.
    static void release()
    {
        _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
    }

    std::string configPath() const
    {
        return mDir.file(GAME_CONFIG_FILE_NAME);
    }

    bool configWritten()
    {
        struct stat info;
        return stat(configPath().c_str(), &info) == 0;
    }

    // Whether the speed-up box at (383, 68) shows the art's opaque pixels.
    static bool checkBoxShows(Window *window, int art)
    {
        FrmImage image;
        if (!image.lock(buildFid(OBJ_TYPE_INTERFACE, art, 0, 0, 0))) {
            return false;
        }
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                unsigned char pixel = image.getData()[y * image.getWidth() + x];
                // Pixels of value 0 are transparent and skipped, since the background shows
                // through them. One opaque pixel that differs is enough to say no.
                if (pixel != 0 && window->buffer[(68 + y) * window->width + 383 + x] != pixel) {
                    return false;
                }
            }
        }
        return true;
    }

    Settings mSaved;
    SoundSettings mSavedSound;
    bool mSound = false;
};

TEST_F(PreferencesDialogTest, KnobTurnsToTheEndAndBack)
{
    gPreferencesGameDifficulty1 = 0;
    std::vector<int> shown;
    int rc = run([&](int frame) {
        // A click queued on frame 1 shows its effect on frame 2, so reading starts there and each
        // value is taken before the next click is queued. Frames 1 to 4 click, frames 2 to 5 read.
        if (frame >= 2) {
            shown.push_back(gPreferencesGameDifficulty1);
        }
        if (frame >= 1 && frame < 5) {
            clickAt(76 + 23, 71 + 21, kCodeFirst + PREF_GAME_DIFFICULTY);
        } else if (frame == 5) {
            enqueueInputEvent(kCodeDone);
        }
    });
    EXPECT_EQ(rc, 1);
    // The knob climbs to its last position and then turns back instead of wrapping round to 0.
    EXPECT_EQ(shown, std::vector<int>({ 1, 2, 1, 0 }));
    EXPECT_EQ(settings.preferences.game_difficulty, 0);
    // Four turns with two sounds each. Done, sent as a code, adds none.
    EXPECT_EQ(gDialogSounds.size(), 8u) << "a click and a release sound for each turn";
    EXPECT_EQ(gDialogSounds[0], "ib3p1xx1");
    EXPECT_EQ(gDialogSounds[1], "ib3lu1x1");
}

TEST_F(PreferencesDialogTest, KnobLabelsSelectTheirPositions)
{
    // Violence level: knob at (76, 226), labels "None" (ends at 78, so minX 54), "Minimal"
    // over the knob, "Normal" from 122 and "Maximum Gore" from 122 in two lines (maxX 194).
    struct Case {
        int x;
        int y;
        int before;
        int after;  // -1: nothing selected
    };

    const Case cases[] = {
        { 90, 220, 0, 1 },    // the top label, right of knobX + 8
        { 113, 226, 3, 1 },   //   up to knobX + 37 and knobY
        { 84, 220, 0, -1 },   //   not at knobX + 8
        { 114, 220, 0, -1 },  //   nor right of knobX + 37
        { 60, 240, 3, 0 },    // the left label
        { 54, 236, 2, 0 },    //   from minX, on the rows knobY + 10 ..
        { 53, 240, 2, -1 },   //   not left of minX
        { 150, 240, 0, 2 },   // the right label
        { 194, 246, 0, 2 },   //   .. to knobY + 10 + a line, up to maxX
        { 150, 260, 0, 3 },   // the lower right label
        { 122, 277, 0, 3 },   //   two lines from knobY + 31
        { 150, 250, 0, -1 },  // between the rows
        { 195, 260, 0, -1 },  // right of maxX
    };
    size_t index = 0;
    std::vector<int> got;
    std::vector<size_t> soundsAfter;
    run([&](int frame) {
        if (frame == 0) {
            return;
        }
        // Results lag a frame behind the clicks: frame 2 reads what case 0 did, and then queues
        // case 1.
        if (frame >= 2) {
            got.push_back(gPreferencesViolenceLevel1);
            soundsAfter.push_back(gDialogSounds.size());
        }
        if (index < std::size(cases)) {
            // Written straight into the working value, so a case does not depend on where the one
            // before left the knob.
            gPreferencesViolenceLevel1 = cases[index].before;
            clickAt(cases[index].x, cases[index].y, kCodeFirst + PREF_VIOLENCE_LEVEL);
            index++;
        } else {
            enqueueInputEvent(kCodeDone);
        }
    });
    ASSERT_GE(got.size(), std::size(cases));
    size_t sounds = 0;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        int expected = c.after == -1 ? c.before : c.after;
        EXPECT_EQ(got[i], expected) << "(" << c.x << ", " << c.y << ")";
        // The counts are running totals, so the previous total is subtracted. A label that selects
        // gives a press and a release sound, and a miss has to stay silent.
        EXPECT_EQ(soundsAfter[i] - sounds, c.after == -1 ? 0u : 2u)
            << "(" << c.x << ", " << c.y << ")";
        sounds = soundsAfter[i];
    }
}

TEST_F(PreferencesDialogTest, TopLabelTurnsTheKnobBackwards)
{
    gPreferencesCombatDifficulty1 = 2;
    std::vector<int> shown;
    run([&](int frame) {
        if (frame == 1) {
            // Two pixels above the knob's top edge, on the middle label. Going from 2 to 1 this
            // way counts as turning backwards, so the click on the knob that follows goes on to 0
            // and not back to 2.
            clickAt(76 + 20, 149 - 2, kCodeFirst + PREF_COMBAT_DIFFICULTY);
        } else if (frame == 2) {
            shown.push_back(gPreferencesCombatDifficulty1);
            clickAt(76 + 23, 149 + 21, kCodeFirst + PREF_COMBAT_DIFFICULTY);
        } else if (frame == 3) {
            shown.push_back(gPreferencesCombatDifficulty1);
            enqueueInputEvent(kCodeDone);
        }
    });
    EXPECT_EQ(shown, std::vector<int>({ 1, 0 }));
}

TEST_F(PreferencesDialogTest, SwitchesFlipAndTheirLabelsChoose)
{
    // The combat messages switch (299, 74) shows its left label, and its left lever, for 1.
    FrmImage toggle;
    ASSERT_TRUE(toggle.lock(buildFid(OBJ_TYPE_INTERFACE, 243, 0, 0, 0)));
    // The art holds two lever pictures of 22 by 25 pixels, one above the other. Returns the index
    // of the first whose opaque pixels match the window at that place, or -1 when neither does.
    auto leverShown = [&](Window *window, int x, int y) {
        for (int image = 0; image < 2; image++) {
            bool same = true;
            for (int row = 0; row < 25 && same; row++) {
                for (int column = 0; column < 22 && same; column++) {
                    unsigned char pixel = toggle.getData()[(image * 25 + row) * 22 + column];
                    same = pixel == 0
                        || window->buffer[(y + row) * window->width + x + column] == pixel;
                }
            }
            if (same) {
                return image;
            }
        }
        return -1;
    };

    gPreferencesCombatMessages1 = 1;
    gPreferencesCombatTaunts1 = 1;
    std::vector<int> messages;
    std::vector<int> taunts;
    int leverForOne = -1;
    int leverForZero = -1;
    run([&](int frame) {
        switch (frame) {
            case 1:
                // Looks at the lever before queueing the click, while the value is still 1.
                leverForOne = leverShown(topWindow(), 299, 74);
                clickAt(299 + 11, 74 + 12, kCodeFirst + PREF_COMBAT_MESSAGES);  // the lever
                break;
            case 2:
                messages.push_back(gPreferencesCombatMessages1);
                leverForZero = leverShown(topWindow(), 299, 74);
                clickAt(290, 70, kCodeFirst + PREF_COMBAT_MESSAGES);  // left label: 1
                break;
            case 3:
                messages.push_back(gPreferencesCombatMessages1);
                clickAt(330, 70, kCodeFirst + PREF_COMBAT_MESSAGES);  // right label: 0
                break;
            case 4:
                messages.push_back(gPreferencesCombatMessages1);
                // This switch is the other way round from the combat messages: its left label
                // stands for 0.
                clickAt(290, 137, kCodeFirst + PREF_COMBAT_TAUNTS);  // left label: 0
                break;
            case 5:
                taunts.push_back(gPreferencesCombatTaunts1);
                // 30 rows down is past the 25 rows of the lever, so the value must stay as it was.
                clickAt(299 + 11, 141 + 30, kCodeFirst + PREF_COMBAT_TAUNTS);  // below: nothing
                break;
            case 6:
                taunts.push_back(gPreferencesCombatTaunts1);
                enqueueInputEvent(kCodeDone);
                break;
        }
    });
    EXPECT_EQ(leverForOne, 0);
    EXPECT_EQ(leverForZero, 1);
    EXPECT_EQ(messages, std::vector<int>({ 0, 1, 0 }));
    EXPECT_EQ(taunts, std::vector<int>({ 0, 0 }));
    EXPECT_EQ(settings.preferences.combat_taunts, false);
}

TEST_F(PreferencesDialogTest, TextSliderEndsGiveOneAndSixSeconds)
{
    struct Case {
        int mouseX;
        double delay;
    };

    // The scale runs backwards: the right end gives the shortest delay. Both mouse positions are
    // at the edges of the screen, so the knob has to stop at the ends of its track.
    for (const Case &c : { Case { 639, 1.0 }, Case { 0, 6.0 } }) {
        // Both drags start from the default, so the second does not begin at the end where the
        // first stopped.
        gPreferencesTextBaseDelay1 = 3.5;
        run([&](int frame) {
            if (frame == 1) {
                clickAt(500, 130, kCodeFirst + PREF_TEXT_BASE_DELAY);
            } else if (frame == 2) {
                _mouse_set_position(c.mouseX, 130);
            } else if (frame == 4) {
                // Released two frames after the mouse moved, and Done is queued a frame later
                // still, when the drag is over.
                release();
            } else if (frame == 5) {
                enqueueInputEvent(kCodeDone);
            }
        });
        EXPECT_NEAR(gPreferencesTextBaseDelay1, c.delay, 1e-9) << c.mouseX;
        EXPECT_NEAR(settings.preferences.text_base_delay, c.delay, 1e-9) << c.mouseX;
    }
}

// A dragged knob moves a step every 35 ms: slower, and the knob lags far behind the mouse.
TEST_F(PreferencesDialogTest, DraggedKnobStepsEveryThirtyFiveMilliseconds)
{
    // With the test clock the waiting is counted in its own milliseconds, so the speed of the
    // machine has no part in the result.
    compatUseTestClock(1000);
    std::vector<unsigned int> stepTimes;
    run([&](int frame) {
        if (frame == 1) {
            clickAt(500, 130, kCodeFirst + PREF_TEXT_BASE_DELAY);
        } else if (frame >= 3 && frame <= 9) {
            stepTimes.push_back(getTicks());
            // Jumps from one side to the other on alternate frames, so the knob has somewhere to
            // go on each step.
            _mouse_set_position(frame % 2 == 0 ? 200 : 600, 130);
        } else if (frame == 10) {
            release();
        } else if (frame == 11) {
            enqueueInputEvent(kCodeDone);
        }
    });
    // Real time comes back before the assertions, because a failed ASSERT leaves the test at once
    // and would skip this call.
    compatSetTimeProc(nullptr);

    ASSERT_EQ(stepTimes.size(), 7u);
    // Seven readings give six intervals. The upper bound of 70 keeps a step shorter than two
    // waits.
    for (size_t step = 1; step < stepTimes.size(); step++) {
        SCOPED_TRACE(step);
        unsigned int took = stepTimes[step] - stepTimes[step - 1];
        // The test clock also moves on a millisecond at each of the step's other reads.
        EXPECT_GE(took, 35u);
        EXPECT_LT(took, 70u);
    }
}

TEST_F(PreferencesDialogTest, EffectsSliderAppliesAtOnceWithASampleEveryEighthStep)
{
    int during = -1;
    run([&](int frame) {
        if (frame == 1) {
            clickAt(500, 300, kCodeFirst + PREF_SOUND_EFFECTS_VOLUME);
        } else if (frame == 2) {
            _mouse_set_position(0, 300);
        } else if (frame == 3) {
            // The button is still held here, so this value was set by the drag itself and not by
            // its release.
            during = gPreferencesSoundEffectsVolume1;
        } else if (frame == 2 + 17) {
            release();  // after steps 0 to 16
        } else if (frame == 2 + 18) {
            enqueueInputEvent(kCodeDone);
        }
    });
    EXPECT_EQ(during, 0) << "the volume follows the knob while it is dragged";
    // The press sound, a sample at steps 0, 8 and 16, and the release sound. The samples go by the
    // number of steps, even after the knob has reached its end.
    EXPECT_EQ(gDialogSounds,
        std::vector<std::string>({ "ib1p1xx1", "butin1", "butin1", "butin1", "ib1lu1x1" }));
    EXPECT_EQ(settings.sound.sndfx_volume, 0);
}

TEST_F(PreferencesDialogTest, CancelAfterTheMusicSliderRestoresAndWritesTheConfiguration)
{
    startSound();
    int before = gPreferencesMusicVolume1;
    ASSERT_EQ(backgroundSoundGetVolume(), before);
    int during = -1;
    int rc = run([&](int frame) {
        if (frame == 1) {
            // Takes away the file SetUp wrote, so finding one at the end means that the dialog
            // wrote it.
            remove(configPath().c_str());
            clickAt(500, 250, kCodeFirst + PREF_MUSIC_VOLUME);
        } else if (frame == 2) {
            _mouse_set_position(0, 250);
        } else if (frame == 3) {
            // Asks the sound system and not the working value, to show that the drag reaches what
            // is heard.
            during = backgroundSoundGetVolume();
            release();
        } else if (frame == 4) {
            enqueueInputEvent(kCodeCancel);
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(during, 0) << "audible while dragged";
    EXPECT_EQ(gPreferencesMusicVolume1, before);
    EXPECT_EQ(backgroundSoundGetVolume(), before);
    EXPECT_EQ(settings.sound.music_volume, before);
    EXPECT_TRUE(configWritten()) << "every control marks the dialog changed";

    // A quit request cancels the same way.
    gPreferencesMusicVolume1 = 100;
    rc = run([&](int frame) {
        if (frame == 1) {
            // Changed behind the dialog's back: the 100 expected later has to come from the copy
            // taken when the dialog opened.
            gPreferencesMusicVolume1 = 200;
            _game_user_wants_to_quit = 2;
        }
    });
    // This flag is global and would end the next dialog too if it stayed set.
    _game_user_wants_to_quit = 0;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gPreferencesMusicVolume1, 100);
}

TEST_F(PreferencesDialogTest, DoneWithoutTouchingAnythingWritesNothing)
{
    std::vector<unsigned char> bytes = readFileBytes(configPath());
    struct stat before;
    // The file's time is compared as well as its content, since writing the same settings again
    // would leave identical bytes.
    ASSERT_EQ(stat(configPath().c_str(), &before), 0);
    // Done, Return and p accept and return 1, while Escape cancels and returns 0. None of them may
    // touch the file when no control was used.
    for (int key : { kCodeDone, (int)KEY_RETURN, (int)'p', (int)KEY_ESCAPE }) {
        int rc = run([&](int frame) {
            if (frame == 1) {
                enqueueInputEvent(key);
            }
        });
        EXPECT_EQ(rc, key == KEY_ESCAPE ? 0 : 1) << key;
    }
    struct stat after;
    ASSERT_EQ(stat(configPath().c_str(), &after), 0);
    EXPECT_EQ(readFileBytes(configPath()), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Two of the four ways out make a sound. The code of the Done button is not one of them, as
    // the knob test counts no sound for it.
    EXPECT_EQ(gDialogSounds, std::vector<std::string>({ "ib1p1xx1", "ib1p1xx1" }));
}

TEST_F(PreferencesDialogTest, DefaultsSetsEveryDefaultAndMarksTheDialogChanged)
{
    // The values set here all differ from their defaults, so one that the defaults code forgot
    // would keep its odd value and fail below.
    gPreferencesGameDifficulty1 = 2;
    gPreferencesViolenceLevel1 = 0;
    gPreferencesCombatMessages1 = 0;
    gPreferencesItemHighlight1 = 0;
    gPreferencesCombatSpeed1 = 40;
    gPreferencesPlayerSpeedup1 = 1;
    gPreferencesTextBaseDelay1 = 1.5;
    gPreferencesSpeechVolume1 = 5;
    gPreferencesBrightness1 = PREF_BRIGHTNESS_MAX;
    gPreferencesMouseSensitivity1 = 2.0;
    bool boxClear = false;
    int rc = run([&](int frame) {
        if (frame == 1) {
            remove(configPath().c_str());
            enqueueInputEvent(kCodeDefaults);
        } else if (frame == 2) {
            // Checks the picture as well as the value: with speed-up off the box must match art
            // 245 and must not match art 244. Frame 2 is the first to show the redrawn box.
            boxClear = checkBoxShows(topWindow(), 245) && !checkBoxShows(topWindow(), 244);
            enqueueInputEvent(kCodeDone);
        }
    });
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(boxClear);
    EXPECT_EQ(gPreferencesGameDifficulty1, 1);
    EXPECT_EQ(gPreferencesViolenceLevel1, 3);
    EXPECT_EQ(gPreferencesCombatMessages1, 1);
    EXPECT_EQ(gPreferencesItemHighlight1, 1);
    EXPECT_EQ(gPreferencesCombatSpeed1, 0);
    EXPECT_EQ(gPreferencesPlayerSpeedup1, 0);
    EXPECT_DOUBLE_EQ(gPreferencesTextBaseDelay1, 3.5);
    EXPECT_EQ(gPreferencesSpeechVolume1, 22281);
    EXPECT_DOUBLE_EQ(gPreferencesBrightness1, 1.0);
    EXPECT_DOUBLE_EQ(gPreferencesMouseSensitivity1, 1.0);
    EXPECT_TRUE(configWritten());
    EXPECT_EQ(settings.preferences.violence_level, 3);
}

TEST_F(PreferencesDialogTest, BrightnessKeysStepAndTheSpeedupBoxToggles)
{
    double brightness = 0;
    int rc = run([&](int frame) {
        if (frame == 1) {
            // Two steps up and one down leave a single step above 1.0, which also shows that =
            // works like +. The three keys are queued on one frame and handled before the next.
            enqueueInputEvent('+');
            enqueueInputEvent('=');
            enqueueInputEvent('-');
        } else if (frame == 2) {
            brightness = gPreferencesBrightness1;
            // The code of the speed-up box, which starts at 0 and so turns on.
            enqueueInputEvent(524);
        } else if (frame == 3) {
            enqueueInputEvent(kCodeDone);
        }
    });
    EXPECT_EQ(rc, 1);
    EXPECT_DOUBLE_EQ(brightness, 1.0 + PREF_BRIGHTNESS_STEP);
    EXPECT_EQ(gPreferencesPlayerSpeedup1, 1);
    EXPECT_TRUE(settings.preferences.player_speed);
}

TEST_F(PreferencesDialogTest, MissingArtOrMessagesCannotBuildTheDialog)
{
    int windows = windowGetCount();
    remove(mDir.file("art/intrface/prfbknbs.frm").c_str());
    // Art loaded earlier may still be in the cache, and the dialog would then be built in spite of
    // the deleted file.
    artCacheFlush();
    {
        DebugCapture capture;
        EXPECT_EQ(doPreferences(false), -1);
        EXPECT_TRUE(capture.contains("no interface art 242")) << capture.text();
    }
    remove(mDir.file("text/english/game/options.msg").c_str());
    DebugCapture capture;
    EXPECT_EQ(doPreferences(false), -1);
    EXPECT_TRUE(capture.contains("\nPREFERENCE MENU: Error loading preference dialog data!\n"));
    // Neither failed attempt may leave a window open or the preferences mode switched on, since no
    // dialog is there to close them later.
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_PREFERENCES));
}

}  // namespace
