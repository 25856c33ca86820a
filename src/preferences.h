#pragma once
// The player's preferences: working values, their ranges and defaults, the settings they follow,
// their save record (handler 17), the brightness keys and the dialog that edits them.

struct XFile;

static constexpr int PREF_COUNT = 19;  // the dialog's preferences; the speed-up box is extra
static constexpr int PREF_SAVE_RECORD_SIZE = 80;
static constexpr double PREF_BRIGHTNESS_MIN = 1.0;
static constexpr double PREF_BRIGHTNESS_MAX = 1.17999267578125;  // a single-precision value
static constexpr double PREF_BRIGHTNESS_STEP = 0.01124954223632812;

enum Preference {
    PREF_GAME_DIFFICULTY,
    PREF_COMBAT_DIFFICULTY,
    PREF_VIOLENCE_LEVEL,
    PREF_TARGET_HIGHLIGHT,
    PREF_COMBAT_LOOKS,
    PREF_COMBAT_MESSAGES,
    PREF_COMBAT_TAUNTS,
    PREF_LANGUAGE_FILTER,
    PREF_RUNNING,
    PREF_SUBTITLES,
    PREF_ITEM_HIGHLIGHT,
    PREF_COMBAT_SPEED,
    PREF_TEXT_BASE_DELAY,
    PREF_MASTER_VOLUME,
    PREF_MUSIC_VOLUME,
    PREF_SOUND_EFFECTS_VOLUME,
    PREF_SPEECH_VOLUME,
    PREF_BRIGHTNESS,
    PREF_MOUSE_SENSITIVITY,
};

struct PreferenceDescription {
    short valuesCount;  // knob positions, or slider labels
    short direction;    // knobs: 1 while turning back towards 0
    short knobX;
    short knobY;
    short minX;  // label extent, set when drawn
    short maxX;
    short labelIds[4];  // "options.msg"
    int btn;
    char name[32];  // the settings key
    double minValue;
    double maxValue;
    int *valueVar;  // null for the three real-valued preferences
};

extern PreferenceDescription gPreferenceDescriptions[PREF_COUNT];

// The working values; the booleans are 0 or 1.
extern int gPreferencesGameDifficulty1;
extern int gPreferencesCombatDifficulty1;
extern int gPreferencesViolenceLevel1;
extern int gPreferencesTargetHighlight1;
extern int gPreferencesCombatLooks1;
extern int gPreferencesCombatMessages1;
extern int gPreferencesCombatTaunts1;
extern int gPreferencesLanguageFilter1;
extern int gPreferencesRunning1;
extern int gPreferencesSubtitles1;
extern int gPreferencesItemHighlight1;
extern int gPreferencesCombatSpeed1;
extern int gPreferencesPlayerSpeedup1;
extern double gPreferencesTextBaseDelay1;  // seconds, 1.0..6.0
extern int gPreferencesMasterVolume1;      // 0..32767
extern int gPreferencesMusicVolume1;
extern int gPreferencesSoundEffectsVolume1;
extern int gPreferencesSpeechVolume1;
extern double gPreferencesBrightness1;        // PREF_BRIGHTNESS_MIN..PREF_BRIGHTNESS_MAX
extern double gPreferencesMouseSensitivity1;  // 1.0..2.5

int preferencesInit();        // the working values from the settings, applied; 0
void _JustUpdate_();          // clamps every working value and applies it
void _SavePrefs(bool write);  // into the settings; write also writes the configuration file
// Line delay of a text base delay: (delay - 1) * 0.4, within 0..2 seconds.
double preferencesLineDelay(double textBaseDelay);

// Save handler 17: the 80-byte big-endian record. A load that cannot read it whole applies the
// defaults and answers -1; either way the settings follow and the file is not written.
int preferencesSave(XFile *stream);
int preferencesLoad(XFile *stream);

// The dialog (full screen, under the preferences game mode): 1 after Done, 0 after Cancel or
// Escape (the values of its opening restored), -1 when it cannot be built. Controls apply as
// they move; on closing after any control was used the settings and the configuration file
// follow. From the main menu it fades in from black and out to black.
int doPreferences(bool fromMainMenu);
int preferencesWindowInit();   // 0, or -1 with nothing held
void _UpdateThing(int index);  // redraws a preference's control (sliders also apply their value)
// For tests: sees each sample the dialog plays, speech by its name; null unhooks.
typedef void(PreferencesSoundProbe)(const char *name);
void preferencesSetSoundProbe(PreferencesSoundProbe *probe);

// One step, applied and written to the configuration file at once; nothing at either end.
void brightnessIncrease();
void brightnessDecrease();
