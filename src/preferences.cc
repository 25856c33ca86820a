// Save record of handler 17, big-endian, 80 bytes:
//   0  int32 x13  game difficulty, combat difficulty, violence level, target highlight,
//                 combat looks, combat messages, combat taunts, language filter, running,
//                 subtitles, item highlight, combat speed, player speed-up
//   52 float      text base delay
//   56 int32 x4   master, music, sound effects, speech volume
//   72 float x2   brightness, mouse sensitivity
#include "preferences.h"

#include <algorithm>
#include <math.h>
#include <string.h>
#include <string>
#include <utility>

#include "art.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "db.h"
#include "debug.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "mouse.h"
#include "palette.h"
#include "screen_kit.h"
#include "scripts.h"
#include "settings.h"
#include "text_object.h"
#include "video.h"
#include "window_manager.h"

// The working copies of the preferences. The dialog edits them, _JustUpdate_ clamps them and hands
// them to the subsystems, and _SavePrefs copies them to the settings. A dial or switch moved in
// the dialog therefore reaches the settings when the dialog closes, not before.
int gPreferencesGameDifficulty1;
int gPreferencesCombatDifficulty1;
int gPreferencesViolenceLevel1;
int gPreferencesTargetHighlight1;
int gPreferencesCombatLooks1;
int gPreferencesCombatMessages1;
int gPreferencesCombatTaunts1;
int gPreferencesLanguageFilter1;
int gPreferencesRunning1;
int gPreferencesSubtitles1;
int gPreferencesItemHighlight1;
int gPreferencesCombatSpeed1;
int gPreferencesPlayerSpeedup1;
// A double, like the brightness and the mouse sensitivity, so the int pointer valueVar cannot
// reach it; preferencesRealValue finds these three.
double gPreferencesTextBaseDelay1;
int gPreferencesMasterVolume1;
int gPreferencesMusicVolume1;
int gPreferencesSoundEffectsVolume1;
int gPreferencesSpeechVolume1;
double gPreferencesBrightness1;
double gPreferencesMouseSensitivity1;

// One row per control in the order of the PREF_ indexes, and the code relies on the grouping: rows
// 0 to 4 are dials, 5 to 10 switches, 11 to 18 sliders. The click bounds minX and maxX start at 0
// and are filled in by _UpdateThing for dials and switches. A null value pointer marks a
// preference kept as a double.
PreferenceDescription gPreferenceDescriptions[PREF_COUNT] = {
    { 3, 0, 76, 71, 0, 0, { 203, 204, 205, 0 }, 0, "game_difficulty", 0, 0,
        &gPreferencesGameDifficulty1 },
    { 3, 0, 76, 149, 0, 0, { 206, 204, 208, 0 }, 0, "combat_difficulty", 0, 0,
        &gPreferencesCombatDifficulty1 },
    { 4, 0, 76, 226, 0, 0, { 214, 215, 204, 216 }, 0, "violence_level", 0, 0,
        &gPreferencesViolenceLevel1 },
    { 3, 0, 76, 309, 0, 0, { 202, 201, 213, 0 }, 0, "target_highlight", 0, 0,
        &gPreferencesTargetHighlight1 },
    { 2, 0, 76, 387, 0, 0, { 202, 201, 0, 0 }, 0, "combat_looks", 0, 0, &gPreferencesCombatLooks1 },
    { 2, 0, 299, 74, 0, 0, { 211, 212, 0, 0 }, 0, "combat_messages", 0, 0,
        &gPreferencesCombatMessages1 },
    { 2, 0, 299, 141, 0, 0, { 202, 201, 0, 0 }, 0, "combat_taunts", 0, 0,
        &gPreferencesCombatTaunts1 },
    { 2, 0, 299, 207, 0, 0, { 202, 201, 0, 0 }, 0, "language_filter", 0, 0,
        &gPreferencesLanguageFilter1 },
    { 2, 0, 299, 271, 0, 0, { 209, 219, 0, 0 }, 0, "running", 0, 0, &gPreferencesRunning1 },
    { 2, 0, 299, 338, 0, 0, { 202, 201, 0, 0 }, 0, "subtitles", 0, 0, &gPreferencesSubtitles1 },
    { 2, 0, 299, 404, 0, 0, { 202, 201, 0, 0 }, 0, "item_highlight", 0, 0,
        &gPreferencesItemHighlight1 },
    { 2, 0, 384, 50, 0, 0, { 207, 210, 0, 0 }, 0, "combat_speed", 0.0, 50.0,
        &gPreferencesCombatSpeed1 },
    { 3, 0, 384, 125, 0, 0, { 217, 209, 218, 0 }, 0, "text_base_delay", 1.0, 6.0, nullptr },
    { 4, 0, 384, 196, 0, 0, { 202, 221, 209, 222 }, 0, "master_volume", 0, 32767.0,
        &gPreferencesMasterVolume1 },
    { 4, 0, 384, 247, 0, 0, { 202, 221, 209, 222 }, 0, "music_volume", 0, 32767.0,
        &gPreferencesMusicVolume1 },
    { 4, 0, 384, 298, 0, 0, { 202, 221, 209, 222 }, 0, "sndfx_volume", 0, 32767.0,
        &gPreferencesSoundEffectsVolume1 },
    { 4, 0, 384, 349, 0, 0, { 202, 221, 209, 222 }, 0, "speech_volume", 0, 32767.0,
        &gPreferencesSpeechVolume1 },
    { 2, 0, 384, 400, 0, 0, { 207, 223, 0, 0 }, 0, "brightness", PREF_BRIGHTNESS_MIN,
        PREF_BRIGHTNESS_MAX, nullptr },
    { 2, 0, 384, 451, 0, 0, { 207, 218, 0, 0 }, 0, "mouse_sensitivity", 1.0, 2.5, nullptr },
};

static constexpr int PREF_VOLUME_MAX = 32767;
static constexpr double PREF_TEXT_BASE_DELAY_DEFAULT = 3.5;
static constexpr double PREF_MOUSE_SENSITIVITY_DEFAULT = 1.0;

// Expects min <= max. For example, 7 clamped to 0..2 gives 2 and -1 gives 0.
static int clampInt(int value, int min, int max)
{
    return value < min ? min : (value > max ? max : value);
}

// A record or a settings file can hold NaN or infinity, which no comparison clamps.
static double clampReal(double value, double min, double max, double fallback)
{
    // The fallback goes through the clamp below as well, so the result lies in min..max even for
    // NaN.
    if (!isfinite(value)) {
        value = fallback;
    }
    return value < min ? min : (value > max ? max : value);
}

// Maps the base delay's range 1..6 linearly to a line delay of 0..2: 1.0 gives 0, 3.5 gives 2.5 *
// 0.2 * 2 = 1.0 and 6.0 gives 2.0.
double preferencesLineDelay(double textBaseDelay)
{
    return clampReal((textBaseDelay - 1.0) * 0.2 * 2.0, 0.0, 2.0, 0.0);
}

// Changes the working copies and nothing else, so the caller still has to apply them:
// preferencesLoad does it through _JustUpdate_, the Defaults button through _UpdateThing and the
// save on closing.
static void preferencesSetDefaults()
{
    gPreferencesGameDifficulty1 = 1;
    gPreferencesCombatDifficulty1 = 1;
    gPreferencesViolenceLevel1 = 3;
    gPreferencesTargetHighlight1 = 2;
    gPreferencesCombatLooks1 = 0;
    gPreferencesCombatMessages1 = 1;
    gPreferencesCombatTaunts1 = 1;
    gPreferencesLanguageFilter1 = 0;
    gPreferencesRunning1 = 0;
    gPreferencesSubtitles1 = 0;
    gPreferencesItemHighlight1 = 1;
    gPreferencesCombatSpeed1 = 0;
    gPreferencesPlayerSpeedup1 = 0;
    gPreferencesTextBaseDelay1 = PREF_TEXT_BASE_DELAY_DEFAULT;
    gPreferencesMasterVolume1 = 22281;
    gPreferencesMusicVolume1 = 22281;
    gPreferencesSoundEffectsVolume1 = 22281;
    gPreferencesSpeechVolume1 = 22281;
    gPreferencesBrightness1 = PREF_BRIGHTNESS_MIN;
    gPreferencesMouseSensitivity1 = PREF_MOUSE_SENSITIVITY_DEFAULT;
}

// Fills the working copies from the settings and lets _JustUpdate_ clamp and apply them. The
// clamped values are not written back, so the settings keep what they held until _SavePrefs runs.
int preferencesInit()
{
    // Direction 0 makes the next click on a dial step upwards, unless it already stands at its
    // last value.
    for (int index = 0; index <= PREF_ITEM_HIGHLIGHT; index++) {
        gPreferenceDescriptions[index].direction = 0;
    }

    const PreferencesSettings &prefs = settings.preferences;
    gPreferencesGameDifficulty1 = prefs.game_difficulty;
    gPreferencesCombatDifficulty1 = prefs.combat_difficulty;
    gPreferencesViolenceLevel1 = prefs.violence_level;
    gPreferencesTargetHighlight1 = prefs.target_highlight;
    gPreferencesCombatLooks1 = prefs.combat_looks;
    gPreferencesCombatMessages1 = prefs.combat_messages;
    gPreferencesCombatTaunts1 = prefs.combat_taunts;
    gPreferencesLanguageFilter1 = prefs.language_filter;
    gPreferencesRunning1 = prefs.running;
    gPreferencesSubtitles1 = prefs.subtitles;
    gPreferencesItemHighlight1 = prefs.item_highlight;
    gPreferencesCombatSpeed1 = prefs.combat_speed;
    gPreferencesPlayerSpeedup1 = prefs.player_speed;
    gPreferencesTextBaseDelay1 = prefs.text_base_delay;
    gPreferencesBrightness1 = prefs.brightness;
    gPreferencesMouseSensitivity1 = prefs.mouse_sensitivity;
    gPreferencesMasterVolume1 = settings.sound.master_volume;
    gPreferencesMusicVolume1 = settings.sound.music_volume;
    gPreferencesSoundEffectsVolume1 = settings.sound.sndfx_volume;
    gPreferencesSpeechVolume1 = settings.sound.speech_volume;

    _JustUpdate_();
    return 0;
}

// Clamps the working copies first and then hands them on, so a record with a combat difficulty of
// 7 is applied as 2. The settings themselves are not changed here.
void _JustUpdate_()
{
    gPreferencesGameDifficulty1 = clampInt(gPreferencesGameDifficulty1, 0, 2);
    gPreferencesCombatDifficulty1 = clampInt(gPreferencesCombatDifficulty1, 0, 2);
    gPreferencesViolenceLevel1 = clampInt(gPreferencesViolenceLevel1, 0, 3);
    gPreferencesTargetHighlight1 = clampInt(gPreferencesTargetHighlight1, 0, 2);
    gPreferencesCombatMessages1 = clampInt(gPreferencesCombatMessages1, 0, 1);
    gPreferencesCombatLooks1 = clampInt(gPreferencesCombatLooks1, 0, 1);
    gPreferencesCombatTaunts1 = clampInt(gPreferencesCombatTaunts1, 0, 1);
    gPreferencesLanguageFilter1 = clampInt(gPreferencesLanguageFilter1, 0, 1);
    gPreferencesRunning1 = clampInt(gPreferencesRunning1, 0, 1);
    gPreferencesSubtitles1 = clampInt(gPreferencesSubtitles1, 0, 1);
    gPreferencesItemHighlight1 = clampInt(gPreferencesItemHighlight1, 0, 1);
    gPreferencesPlayerSpeedup1 = clampInt(gPreferencesPlayerSpeedup1, 0, 1);
    gPreferencesCombatSpeed1 = clampInt(gPreferencesCombatSpeed1, 0, 50);
    gPreferencesTextBaseDelay1 =
        clampReal(gPreferencesTextBaseDelay1, 1.0, 6.0, PREF_TEXT_BASE_DELAY_DEFAULT);
    gPreferencesMasterVolume1 = clampInt(gPreferencesMasterVolume1, 0, PREF_VOLUME_MAX);
    gPreferencesMusicVolume1 = clampInt(gPreferencesMusicVolume1, 0, PREF_VOLUME_MAX);
    gPreferencesSoundEffectsVolume1 = clampInt(gPreferencesSoundEffectsVolume1, 0, PREF_VOLUME_MAX);
    gPreferencesSpeechVolume1 = clampInt(gPreferencesSpeechVolume1, 0, PREF_VOLUME_MAX);
    gPreferencesBrightness1 = clampReal(
        gPreferencesBrightness1, PREF_BRIGHTNESS_MIN, PREF_BRIGHTNESS_MAX, PREF_BRIGHTNESS_MIN);
    gPreferencesMouseSensitivity1 =
        clampReal(gPreferencesMouseSensitivity1, 1.0, 2.5, PREF_MOUSE_SENSITIVITY_DEFAULT);

    textObjectsSetBaseDelay(gPreferencesTextBaseDelay1);
    // Reads the settings, not the working copy clamped above, so a new highlight takes effect here
    // only if _SavePrefs ran first.
    gameMouseLoadItemHighlight();
    textObjectsSetLineDelay(preferencesLineDelay(gPreferencesTextBaseDelay1));
    aiMessageListReloadIfNeeded();
    _scr_message_free();
    gameSoundSetMasterVolume(gPreferencesMasterVolume1);
    backgroundSoundSetVolume(gPreferencesMusicVolume1);
    soundEffectsSetVolume(gPreferencesSoundEffectsVolume1);
    speechSetVolume(gPreferencesSpeechVolume1);
    mouseSetSensitivity(gPreferencesMouseSensitivity1);
    colorSetBrightness(gPreferencesBrightness1);
}

// Copies the working copies into the settings. With write false the change stays in memory;
// preferencesLoad uses that to take over a record without saving the settings.
void _SavePrefs(bool write)
{
    PreferencesSettings &prefs = settings.preferences;
    prefs.game_difficulty = gPreferencesGameDifficulty1;
    prefs.combat_difficulty = gPreferencesCombatDifficulty1;
    prefs.violence_level = gPreferencesViolenceLevel1;
    prefs.target_highlight = gPreferencesTargetHighlight1;
    // Reduced to on or off: a nonzero value counts as on.
    prefs.combat_looks = gPreferencesCombatLooks1 != 0;
    prefs.combat_messages = gPreferencesCombatMessages1 != 0;
    prefs.combat_taunts = gPreferencesCombatTaunts1 != 0;
    prefs.language_filter = gPreferencesLanguageFilter1 != 0;
    prefs.running = gPreferencesRunning1 != 0;
    prefs.subtitles = gPreferencesSubtitles1 != 0;
    prefs.item_highlight = gPreferencesItemHighlight1 != 0;
    prefs.combat_speed = gPreferencesCombatSpeed1;
    prefs.player_speed = gPreferencesPlayerSpeedup1 != 0;
    prefs.text_base_delay = gPreferencesTextBaseDelay1;
    // Derived from the base delay on each save. It has no working copy, and preferencesInit does
    // not read it.
    prefs.text_line_delay = preferencesLineDelay(gPreferencesTextBaseDelay1);
    prefs.brightness = gPreferencesBrightness1;
    prefs.mouse_sensitivity = gPreferencesMouseSensitivity1;
    settings.sound.master_volume = gPreferencesMasterVolume1;
    settings.sound.music_volume = gPreferencesMusicVolume1;
    settings.sound.sndfx_volume = gPreferencesSoundEffectsVolume1;
    settings.sound.speech_volume = gPreferencesSpeechVolume1;

    if (write) {
        settingsSave();
    }
}

// The integer fields in record order; the singles sit between them.
static int *const gPreferencesRecordInts[] = { &gPreferencesGameDifficulty1,
    &gPreferencesCombatDifficulty1, &gPreferencesViolenceLevel1, &gPreferencesTargetHighlight1,
    &gPreferencesCombatLooks1, &gPreferencesCombatMessages1, &gPreferencesCombatTaunts1,
    &gPreferencesLanguageFilter1, &gPreferencesRunning1, &gPreferencesSubtitles1,
    &gPreferencesItemHighlight1, &gPreferencesCombatSpeed1, &gPreferencesPlayerSpeedup1 };

// A list of its own because the text base delay comes before it in the record: the 13 integers
// take bytes 0 to 51, the float 52 to 55 and these four 56 to 71.
static int *const gPreferencesRecordVolumes[] = { &gPreferencesMasterVolume1,
    &gPreferencesMusicVolume1, &gPreferencesSoundEffectsVolume1, &gPreferencesSpeechVolume1 };

// Writes the fields in record order, with the doubles narrowed to 32-bit floats. After the first
// failed write, ok stops the remaining ones and the result is -1. The order must match
// preferencesLoad.
int preferencesSave(XFile *stream)
{
    bool ok = true;
    for (int *value : gPreferencesRecordInts) {
        ok = ok && fileWriteInt32(stream, *value) == 0;
    }
    ok = ok && fileWriteFloat(stream, (float)gPreferencesTextBaseDelay1) == 0;
    for (int *value : gPreferencesRecordVolumes) {
        ok = ok && fileWriteInt32(stream, *value) == 0;
    }
    ok = ok && fileWriteFloat(stream, (float)gPreferencesBrightness1) == 0;
    ok = ok && fileWriteFloat(stream, (float)gPreferencesMouseSensitivity1) == 0;

    if (!ok) {
        debugPrint("\nOPTION MENU: Error save option data!\n");
        return -1;
    }
    return 0;
}

// Reads the record, applies it and copies it to the settings in memory. When a read fails the
// result is -1, but the defaults have then been applied and copied in the same way.
int preferencesLoad(XFile *stream)
{
    preferencesSetDefaults();

    // The record holds floats and the working copies are doubles, so these are read aside and
    // assigned once the whole record has been read.
    float textBaseDelay = 0.0f;
    float brightness = 0.0f;
    float mouseSensitivity = 0.0f;
    bool ok = true;
    // Read straight into the working copies, so a record that breaks off midway leaves some of
    // them overwritten. That is why the failure branch sets the defaults again.
    for (int *value : gPreferencesRecordInts) {
        ok = ok && fileReadInt32(stream, value) == 0;
    }
    ok = ok && fileReadFloat(stream, &textBaseDelay) == 0;
    for (int *value : gPreferencesRecordVolumes) {
        ok = ok && fileReadInt32(stream, value) == 0;
    }
    ok = ok && fileReadFloat(stream, &brightness) == 0;
    ok = ok && fileReadFloat(stream, &mouseSensitivity) == 0;

    if (ok) {
        gPreferencesTextBaseDelay1 = textBaseDelay;
        gPreferencesBrightness1 = brightness;
        gPreferencesMouseSensitivity1 = mouseSensitivity;
    } else {
        debugPrint("\nOPTION MENU: Error loading option data!, using defaults.\n");
        preferencesSetDefaults();
    }

    // Clamping comes before the copy, so out-of-range values from a record do not reach the
    // settings.
    _JustUpdate_();
    _SavePrefs(false);
    // The game mouse reads the highlight from the settings, which only now hold the loaded one.
    gameMouseLoadItemHighlight();
    return ok ? 0 : -1;
}

// Starts from the brightness in the settings, not from the working copy. A step updates the
// working copy, the display and the settings and saves at once; at the limit the working copy is
// just brought back in line with the settings.
static void brightnessStep(double step)
{
    double brightness = settings.preferences.brightness;
    // Only the limit in the direction of the step counts, so a brightness at the maximum can still
    // go down.
    bool room = step > 0 ? brightness < PREF_BRIGHTNESS_MAX : brightness > PREF_BRIGHTNESS_MIN;
    if (room) {
        brightness = clampReal(
            brightness + step, PREF_BRIGHTNESS_MIN, PREF_BRIGHTNESS_MAX, PREF_BRIGHTNESS_MIN);
        gPreferencesBrightness1 = brightness;
        colorSetBrightness(brightness);
        settings.preferences.brightness = brightness;
        settingsSave();
    } else {
        gPreferencesBrightness1 = settings.preferences.brightness;
    }
}

void brightnessIncrease()
{
    brightnessStep(PREF_BRIGHTNESS_STEP);
}

void brightnessDecrease()
{
    brightnessStep(-PREF_BRIGHTNESS_STEP);
}

// ---------------------------------------------------------------------------------------------
// The dialog

namespace {

// Indexes both gPreferencesWindowFrmIds and gPreferencesKit.art, so the order here and the numbers
// there must change together.
enum PreferencesWindowFrm {
    PREFERENCES_WINDOW_FRM_BACKGROUND,
    PREFERENCES_WINDOW_FRM_KNOB_OFF,  // the slider knob
    PREFERENCES_WINDOW_FRM_DIAL,      // the knob positions, 46 x 47 each
    PREFERENCES_WINDOW_FRM_TOGGLE,    // the switch positions, 22 x 25 each
    PREFERENCES_WINDOW_FRM_CHECKBOX_ON,
    PREFERENCES_WINDOW_FRM_CHECKBOX_OFF,
    PREFERENCES_WINDOW_FRM_KNOB_ON,  // the slider knob while dragged
    PREFERENCES_WINDOW_FRM_LITTLE_RED_BUTTON_UP,
    PREFERENCES_WINDOW_FRM_LITTLE_RED_BUTTON_DOWN,
    PREFERENCES_WINDOW_FRM_COUNT,
};

// Entry n is locked into art slot n: the dial, enumerator 2, takes art 242. An enumerator added
// without a number here would get 0.
const int gPreferencesWindowFrmIds[PREFERENCES_WINDOW_FRM_COUNT] = { 240, 241, 242, 243, 244, 245,
    247, 8, 9 };

constexpr int PREFERENCES_WINDOW_WIDTH = 640;
constexpr int PREFERENCES_WINDOW_HEIGHT = 480;
constexpr int PREFERENCES_LABEL_COLOR = 0x4A23;
constexpr int PREFERENCES_DIAL_WIDTH = 46;
constexpr int PREFERENCES_DIAL_HEIGHT = 47;
constexpr int PREFERENCES_TOGGLE_WIDTH = 22;
constexpr int PREFERENCES_TOGGLE_HEIGHT = 25;
constexpr int PREFERENCES_KNOB_WIDTH = 21;
constexpr int PREFERENCES_KNOB_HEIGHT = 12;
constexpr int PREFERENCES_SLIDER_LEFT = 384;
// The knob's left edge runs from 384 to 603, a travel of 219 pixels. With its width of 21 the knob
// then ends at 624, which is 384 plus the row width of 240.
constexpr int PREFERENCES_SLIDER_RIGHT = 603;
constexpr int PREFERENCES_SLIDER_WIDTH = 240;

constexpr int PREFERENCES_CODE_DONE = 504;
constexpr int PREFERENCES_CODE_FIRST = 505;  // 505 + a preference's index
// Follows directly on the 19 preference codes 505 to 523, so doPreferences sees it as index 19,
// past the last slider.
constexpr int PREFERENCES_CODE_SPEEDUP = 524;
// Lies above the range of codes doPreferences acts on, so these slider events do nothing there.
constexpr int PREFERENCES_CODE_SLIDER_MOVE = 526;
constexpr int PREFERENCES_CODE_DEFAULTS = 527;
constexpr int PREFERENCES_CODE_CANCEL = 528;

ScreenKit gPreferencesKit;
// The drawing buffer of the kit's window, set once the window exists and cleared when the dialog
// is freed.
unsigned char *gPreferencesWindowBuffer;
// Set when a control was used or the defaults were chosen, even if no value differs in the end.
// Without it, closing the dialog neither saves nor applies anything.
bool _changed;
int _plyrspdbid = -1;
PreferencesSoundProbe *gPreferencesSoundProbe;

// The values at the time the dialog opened, put back on a cancel.
int gPreferencesGameDifficulty2;
int gPreferencesCombatDifficulty2;
int gPreferencesViolenceLevel2;
int gPreferencesTargetHighlight2;
int gPreferencesCombatLooks2;
int gPreferencesCombatMessages2;
int gPreferencesCombatTaunts2;
int gPreferencesLanguageFilter2;
int gPreferencesRunning2;
int gPreferencesSubtitles2;
int gPreferencesItemHighlight2;
int gPreferencesCombatSpeed2;
int gPreferencesPlayerSpeedup2;
double gPreferencesTextBaseDelay2;
int gPreferencesMasterVolume2;
int gPreferencesMusicVolume2;
int gPreferencesSoundEffectsVolume2;
int gPreferencesSpeechVolume2;
double gPreferencesBrightness2;
double gPreferencesMouseSensitivity2;

// Every working value beside its backup.
const std::pair<int *, int *> gPreferencesIntBackups[] = {
    { &gPreferencesGameDifficulty1, &gPreferencesGameDifficulty2 },
    { &gPreferencesCombatDifficulty1, &gPreferencesCombatDifficulty2 },
    { &gPreferencesViolenceLevel1, &gPreferencesViolenceLevel2 },
    { &gPreferencesTargetHighlight1, &gPreferencesTargetHighlight2 },
    { &gPreferencesCombatLooks1, &gPreferencesCombatLooks2 },
    { &gPreferencesCombatMessages1, &gPreferencesCombatMessages2 },
    { &gPreferencesCombatTaunts1, &gPreferencesCombatTaunts2 },
    { &gPreferencesLanguageFilter1, &gPreferencesLanguageFilter2 },
    { &gPreferencesRunning1, &gPreferencesRunning2 },
    { &gPreferencesSubtitles1, &gPreferencesSubtitles2 },
    { &gPreferencesItemHighlight1, &gPreferencesItemHighlight2 },
    { &gPreferencesCombatSpeed1, &gPreferencesCombatSpeed2 },
    { &gPreferencesPlayerSpeedup1, &gPreferencesPlayerSpeedup2 },
    { &gPreferencesMasterVolume1, &gPreferencesMasterVolume2 },
    { &gPreferencesMusicVolume1, &gPreferencesMusicVolume2 },
    { &gPreferencesSoundEffectsVolume1, &gPreferencesSoundEffectsVolume2 },
    { &gPreferencesSpeechVolume1, &gPreferencesSpeechVolume2 },
};

// The double preferences. A preference missing from both lists would keep its edited value after a
// cancel.
const std::pair<double *, double *> gPreferencesRealBackups[] = {
    { &gPreferencesTextBaseDelay1, &gPreferencesTextBaseDelay2 },
    { &gPreferencesBrightness1, &gPreferencesBrightness2 },
    { &gPreferencesMouseSensitivity1, &gPreferencesMouseSensitivity2 },
};

void preferencesBackUp()
{
    for (const auto &[value, backup] : gPreferencesIntBackups) {
        *backup = *value;
    }
    for (const auto &[value, backup] : gPreferencesRealBackups) {
        *backup = *value;
    }
}

void preferencesRestoreBackup()
{
    for (const auto &[value, backup] : gPreferencesIntBackups) {
        *value = *backup;
    }
    for (const auto &[value, backup] : gPreferencesRealBackups) {
        *value = *backup;
    }
}

void preferencesPlaySound(const char *name)
{
    if (gPreferencesSoundProbe != nullptr) {
        gPreferencesSoundProbe(name);
    }
    soundPlayFile(name);
}

// The real-valued working value of a slider; null for the integer ones.
double *preferencesRealValue(int index)
{
    switch (index) {
        case PREF_TEXT_BASE_DELAY:
            return &gPreferencesTextBaseDelay1;
        case PREF_BRIGHTNESS:
            return &gPreferencesBrightness1;
        case PREF_MOUSE_SENSITIVITY:
            return &gPreferencesMouseSensitivity1;
    }
    // The caller then goes through valueVar, which is null for exactly the three preferences
    // handled above.
    return nullptr;
}

const char *preferencesMessage(int number)
{
    return screenKitText(&gPreferencesKit, number);
}

// Draws in the current font, so the caller has to choose the font first.
void preferencesDrawText(int x, int y, const char *text)
{
    screenKitDrawText(gPreferencesWindowBuffer, PREFERENCES_WINDOW_WIDTH, PREFERENCES_WINDOW_HEIGHT,
        x, y, text, _colorTable[PREFERENCES_LABEL_COLOR]);
}

// A label is split into two lines at its first space; the caller aligns it by the whole width.
void preferencesDrawLabel(int x, int y, const char *text)
{
    const char *space = strchr(text, ' ');
    if (space == nullptr) {
        preferencesDrawText(x, y, text);
        return;
    }
    // The first word needs a terminated copy of its own. The second line is the rest of the text
    // itself, so further spaces stay in it.
    std::string first(text, (size_t)(space - text));
    preferencesDrawText(x, y, first.c_str());
    preferencesDrawText(x, y + fontGetLineHeight(), space + 1);
}

// Copies a block of the background over the window.
void preferencesRestore(int x, int y, int width, int height)
{
    const FrmImage &background = gPreferencesKit.art[PREFERENCES_WINDOW_FRM_BACKGROUND];
    // The ends are inclusive: x 384 with width 240 ends at 623. A block that runs past the window
    // is cut at the right and bottom edges.
    Rect block = { x, y, std::min(x + width, PREFERENCES_WINDOW_WIDTH) - 1,
        std::min(y + height, PREFERENCES_WINDOW_HEIGHT) - 1 };
    // The whole picture is placed at 0, 0 and clipped to the block, so each background pixel
    // returns to its own place.
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gPreferencesWindowBuffer, PREFERENCES_WINDOW_WIDTH, block, 0, 0,
        false);
}

// One image of art that stacks its images vertically, with transparency.
void preferencesDrawImage(int frm, int image, int width, int height, int x, int y)
{
    const FrmImage &art = gPreferencesKit.art[frm];
    // Images count from 0, so dial position 2 needs 3 * 47 = 141 rows of art. Art that is too
    // small is skipped, not read past its end.
    if (art.getWidth() < width || art.getHeight() < (image + 1) * height) {
        return;
    }
    const Rect window = { 0, 0, PREFERENCES_WINDOW_WIDTH - 1, PREFERENCES_WINDOW_HEIGHT - 1 };
    // Skips the images stacked above: 2 * 46 * 47 = 4324 pixels for dial position 2.
    screenKitBlit(art.getData() + image * width * height, width, height, width,
        gPreferencesWindowBuffer, PREFERENCES_WINDOW_WIDTH, window, x, y, true);
}

// Turns a value into the x of the knob's left edge, 384 to 603. A double preference is clamped in
// place on the way, an integer one just for the calculation. A volume of 22281 gives 22281 * 219 /
// 32767 = 148.9, cut to 148, so x is 532.
int preferencesSliderKnobX(int index)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    if (index == PREF_TEXT_BASE_DELAY) {
        gPreferencesTextBaseDelay1 =
            clampReal(gPreferencesTextBaseDelay1, 1.0, 6.0, PREF_TEXT_BASE_DELAY_DEFAULT);
        // This slider runs backwards, with the longest delay, 6.0, at the left end. 43.8 is 219
        // pixels over a range of 5, so a delay of 3.5 gives 2.5 * 43.8 = 109.5, cut to 109, and x
        // is 493.
        return PREFERENCES_SLIDER_LEFT + (int)((6.0 - gPreferencesTextBaseDelay1) * 43.8);
    }
    double value;
    double *real = preferencesRealValue(index);
    if (real != nullptr) {
        *real = clampReal(*real, meta->minValue, meta->maxValue, meta->minValue);
        value = *real;
    } else {
        value = clampReal(*meta->valueVar, meta->minValue, meta->maxValue, meta->minValue);
    }
    return PREFERENCES_SLIDER_LEFT
        + (int)((value - meta->minValue) * 219.0 / (meta->maxValue - meta->minValue));
}

void preferencesDrawSliderLabels(int index)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    int y = meta->knobY - 12;
    for (int label = 0; label < meta->valuesCount; label++) {
        const char *text = preferencesMessage(meta->labelIds[label]);
        int width = fontGetStringWidth(text);
        int x = PREFERENCES_SLIDER_LEFT;
        // The last label ends at 624, the right end of the row. The middle one of three is centred
        // on 502; of four, the second starts half its width to the right of 436 and the third ends
        // at 560.
        if (label == meta->valuesCount - 1 && label != 0) {
            x = 624 - width;
        } else if (label == 1 && meta->valuesCount == 3) {
            x = 502 - width / 2;
        } else if (label == 1) {
            x = 436 + width / 2;
        } else if (label == 2) {
            x = 560 - width;
        }
        preferencesDrawText(x, y, text);
    }
}

// Hands one slider's working value to its subsystem. The combat speed has no case: it is just
// stored and reaches the settings through _SavePrefs.
void preferencesApplySlider(int index)
{
    switch (index) {
        case PREF_TEXT_BASE_DELAY:
            textObjectsSetBaseDelay(gPreferencesTextBaseDelay1);
            textObjectsSetLineDelay(preferencesLineDelay(gPreferencesTextBaseDelay1));
            break;
        case PREF_MASTER_VOLUME:
            gameSoundSetMasterVolume(gPreferencesMasterVolume1);
            break;
        case PREF_MUSIC_VOLUME:
            backgroundSoundSetVolume(gPreferencesMusicVolume1);
            break;
        case PREF_SOUND_EFFECTS_VOLUME:
            soundEffectsSetVolume(gPreferencesSoundEffectsVolume1);
            break;
        case PREF_SPEECH_VOLUME:
            speechSetVolume(gPreferencesSpeechVolume1);
            break;
        case PREF_BRIGHTNESS:
            colorSetBrightness(gPreferencesBrightness1);
            break;
        case PREF_MOUSE_SENSITIVITY:
            mouseSetSensitivity(gPreferencesMouseSensitivity1);
            break;
    }
}

// Top edges of the background blocks that _UpdateThing restores, by dial index and by switch index
// counted from PREF_COMBAT_MESSAGES.
const int gPreferencesKnobBlockY[5] = { 66, 143, 222, 304, 382 };
const int gPreferencesSwitchBlockY[6] = { 66, 133, 200, 264, 331, 397 };

}  // namespace

// Redraws one control from its working value, after restoring the background under it. It also
// computes the minX and maxX that the buttons and hit tests need, and it applies a slider's value.
// The window is not refreshed here, so a caller can redraw several controls and refresh once.
void _UpdateThing(int index)
{
    if (index < 0 || index >= PREF_COUNT || gPreferencesKit.window == -1) {
        return;
    }
    // The label widths below and the line heights in the click handlers count on this font.
    fontSetCurrent(101);
    PreferenceDescription *meta = &gPreferenceDescriptions[index];

    if (index <= PREF_COMBAT_LOOKS) {
        preferencesRestore(23, gPreferencesKnobBlockY[index], 160, 54);
        // The labels sit around the dial: 0 ends at its left edge, 1 is centred above it, 2 and 3
        // start at its right edge with 3 lower down. The hit areas in preferencesHandleKnob follow
        // these offsets.
        static const int kOffsetX[4] = { 2, 25, 46, 46 };
        static const int kOffsetY[4] = { 10, -4, 10, 31 };
        for (int label = 0; label < meta->valuesCount; label++) {
            const char *text = preferencesMessage(meta->labelIds[label]);
            int width = fontGetStringWidth(text);
            int x = meta->knobX + kOffsetX[label];
            if (label == 0) {
                x -= width;
                meta->minX = (short)x;
            } else if (label == 1) {
                x -= width / 2;
            }
            if (label != 0) {
                // Overwritten for each label, so the right end of the last one remains.
                meta->maxX = (short)(x + width);
            }
            preferencesDrawLabel(x, meta->knobY + kOffsetY[label], text);
        }
        // Limits the image number without changing the working copy.
        int value = clampInt(*meta->valueVar, 0, meta->valuesCount - 1);
        preferencesDrawImage(PREFERENCES_WINDOW_FRM_DIAL, value, PREFERENCES_DIAL_WIDTH,
            PREFERENCES_DIAL_HEIGHT, meta->knobX, meta->knobY);
        return;
    }

    if (index <= PREF_ITEM_HIGHLIGHT) {
        preferencesRestore(251, gPreferencesSwitchBlockY[index - PREF_COMBAT_MESSAGES], 113, 34);
        const char *left = preferencesMessage(meta->labelIds[0]);
        meta->minX = (short)(meta->knobX - fontGetStringWidth(left) + 4);
        preferencesDrawLabel(meta->minX, meta->knobY - 5, left);
        const char *right = preferencesMessage(meta->labelIds[1]);
        meta->maxX = (short)(meta->knobX + 21 + fontGetStringWidth(right));
        preferencesDrawLabel(meta->knobX + 21, meta->knobY - 5, right);
        int value = clampInt(*meta->valueVar, 0, 1);
        // The combat messages switch is reversed: value 1 shows image 0, the left position.
        // preferencesHandleSwitch has the same exception, and the two must agree.
        int image = index == PREF_COMBAT_MESSAGES ? 1 - value : value;
        preferencesDrawImage(PREFERENCES_WINDOW_FRM_TOGGLE, image, PREFERENCES_TOGGLE_WIDTH,
            PREFERENCES_TOGGLE_HEIGHT, meta->knobX, meta->knobY);
        return;
    }

    // The 24 rows from knobY - 12 hold the labels and, below them, the 12 rows of the knob, so the
    // old knob is wiped wherever it stood.
    preferencesRestore(PREFERENCES_SLIDER_LEFT, meta->knobY - 12, PREFERENCES_SLIDER_WIDTH, 24);
    int x = preferencesSliderKnobX(index);
    preferencesDrawImage(PREFERENCES_WINDOW_FRM_KNOB_OFF, 0, PREFERENCES_KNOB_WIDTH,
        PREFERENCES_KNOB_HEIGHT, x, meta->knobY);
    // Applying here makes the slider defaults take effect at once and gives a dragged slider its
    // final value.
    preferencesApplySlider(index);
    preferencesDrawSliderLabels(index);
}

namespace {

// Used by the failure paths of preferencesWindowInit as well as at the end of doPreferences, so it
// has to work with a dialog that is only partly set up.
void preferencesWindowFree()
{
    gPreferencesWindowBuffer = nullptr;
    _plyrspdbid = -1;
    screenKitLeave(&gPreferencesKit);
}

// Draws the texts that stay the same while the dialog is open. They are drawn once, after the
// background, as later redraws restore just the blocks of the controls.
void preferencesDrawFixedTexts()
{
    fontSetCurrent(104);
    preferencesDrawText(74, 10, preferencesMessage(100));

    fontSetCurrent(103);
    static const int kKnobTitleY[5] = { 48, 125, 203, 286, 363 };
    for (int title = 0; title < 5; title++) {
        const char *text = preferencesMessage(101 + title);
        // 99 is the middle of a dial, knobX 76 plus half of 46. The titles follow the table:
        // messages 101 to 105 for the dials, 106 to 111 for the switches and 112 to 119 for the
        // sliders.
        preferencesDrawText(99 - fontGetStringWidth(text) / 2, kKnobTitleY[title], text);
    }
    static const int kSwitchTitleY[6] = { 49, 116, 181, 247, 313, 380 };
    for (int title = 0; title < 6; title++) {
        preferencesDrawText(206, kSwitchTitleY[title], preferencesMessage(106 + title));
    }
    static const int kSliderTitleY[8] = { 19, 94, 165, 216, 268, 319, 369, 420 };
    for (int title = 0; title < 8; title++) {
        preferencesDrawText(384, kSliderTitleY[title], preferencesMessage(112 + title));
    }
    preferencesDrawText(43, 449, preferencesMessage(120));
    preferencesDrawText(169, 449, preferencesMessage(4));
    preferencesDrawText(283, 449, preferencesMessage(121));

    fontSetCurrent(101);
    preferencesDrawText(405, 72, preferencesMessage(122));
}

// Needs the label bounds computed by _UpdateThing, so the controls must be drawn first. Gives up
// with false at the first button that cannot be created and leaves the clean-up to the caller.
bool preferencesCreateButtons()
{
    for (int index = 0; index < PREF_COUNT; index++) {
        PreferenceDescription *meta = &gPreferenceDescriptions[index];
        int x = meta->minX;
        int y;
        int width = meta->maxX - meta->minX;
        int height;
        int down = -1;
        int enter = -1;
        int exit = -1;
        // Dials and switches report when the mouse button is released; their handlers then look at
        // the mouse position to see which part was hit.
        int up = PREFERENCES_CODE_FIRST + index;
        if (index <= PREF_COMBAT_LOOKS) {
            y = meta->knobY - 4;
            height = 48;
        } else if (index <= PREF_ITEM_HIGHLIGHT) {
            y = meta->knobY - 5;
            height = 28;
        } else {
            x = PREFERENCES_SLIDER_LEFT;
            y = meta->knobY - 12;
            width = PREFERENCES_SLIDER_WIDTH;
            height = 23;
            // A slider reports on the press instead, because preferencesHandleSlider follows the
            // mouse itself until the button is let go.
            down = PREFERENCES_CODE_FIRST + index;
            enter = exit = up = PREFERENCES_CODE_SLIDER_MOVE;
        }
        // The width comes from the label bounds; the lower limit of 1 keeps it positive whatever
        // they are.
        meta->btn = buttonCreate(gPreferencesKit.window, x, y, std::max(width, 1), height, enter,
            exit, down, up, nullptr, nullptr, nullptr, BUTTON_TRANSPARENT);
        if (meta->btn == -1) {
            return false;
        }
    }

    const FrmImage &checkOn = gPreferencesKit.art[PREFERENCES_WINDOW_FRM_CHECKBOX_ON];
    const FrmImage &checkOff = gPreferencesKit.art[PREFERENCES_WINDOW_FRM_CHECKBOX_OFF];
    _plyrspdbid = buttonCreate(gPreferencesKit.window, 383, 68, checkOff.getWidth(),
        checkOn.getHeight(), -1, -1, PREFERENCES_CODE_SPEEDUP, PREFERENCES_CODE_SPEEDUP,
        checkOff.getData(), checkOn.getData(), nullptr,
        BUTTON_TOGGLE | BUTTON_SWITCH_ON_PRESS | BUTTON_TRANSPARENT);
    if (_plyrspdbid == -1) {
        return false;
    }
    // The button keeps its own on or off state, so it has to be set from the working value here
    // and again after the defaults are chosen.
    _win_set_button_rest_state(_plyrspdbid, gPreferencesPlayerSpeedup1 != 0, 0);
    buttonSetCallbacks(_plyrspdbid, _gsound_med_butt_press, _gsound_med_butt_press);

    const FrmImage &up = gPreferencesKit.art[PREFERENCES_WINDOW_FRM_LITTLE_RED_BUTTON_UP];
    const FrmImage &down = gPreferencesKit.art[PREFERENCES_WINDOW_FRM_LITTLE_RED_BUTTON_DOWN];
    static const int kButtons[3][2] = { { 23, PREFERENCES_CODE_DEFAULTS },
        { 148, PREFERENCES_CODE_DONE }, { 263, PREFERENCES_CODE_CANCEL } };
    for (const auto &[x, code] : kButtons) {
        if (screenKitButton(gPreferencesKit.window, x, 450, up.getWidth(), down.getHeight(), code,
                up.getData(), down.getData(), SCREEN_KIT_SOUNDS_RED)
            == -1) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Opens the dialog in steps that build on each other: messages, art, window, background, texts,
// controls, buttons. Returns 0, or -1 after freeing what it had set up, so a caller has nothing to
// clean up on failure.
int preferencesWindowInit()
{
    screenKitEnter(&gPreferencesKit, GAME_MODE_PREFERENCES, 0);
    if (!screenKitLoadMessages(&gPreferencesKit, "options.msg")) {
        preferencesWindowFree();
        return -1;
    }

    // Taken before a control can change a value, since a cancel returns to this state.
    preferencesBackUp();
    for (int frm = 0; frm < PREFERENCES_WINDOW_FRM_COUNT; frm++) {
        FrmImage &image = gPreferencesKit.art[frm];
        if (!image.lock(buildFid(OBJ_TYPE_INTERFACE, gPreferencesWindowFrmIds[frm], 0, 0, 0))) {
            debugPrint(
                "\npreferencesWindowInit: no interface art %d\n", gPreferencesWindowFrmIds[frm]);
            preferencesWindowFree();
            return -1;
        }
    }
    _changed = false;

    if (screenKitCreateWindow(&gPreferencesKit, (screenGetWidth() - PREFERENCES_WINDOW_WIDTH) / 2,
            (screenGetHeight() - PREFERENCES_WINDOW_HEIGHT) / 2, PREFERENCES_WINDOW_WIDTH,
            PREFERENCES_WINDOW_HEIGHT, WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE)
        == -1) {
        preferencesWindowFree();
        return -1;
    }
    gPreferencesWindowBuffer = windowGetBuffer(gPreferencesKit.window);
    preferencesRestore(0, 0, PREFERENCES_WINDOW_WIDTH, PREFERENCES_WINDOW_HEIGHT);

    preferencesDrawFixedTexts();
    // Has to come before the buttons, whose areas use the label bounds found here.
    for (int index = 0; index < PREF_COUNT; index++) {
        _UpdateThing(index);
    }
    if (!preferencesCreateButtons()) {
        preferencesWindowFree();
        return -1;
    }
    fontSetCurrent(101);
    windowRefresh(gPreferencesKit.window);
    return 0;
}

namespace {

// The click of a knob or switch that moved: its sounds 70 ms apart, then the control redrawn.
void preferencesClicked(int index, const char *press, const char *release)
{
    preferencesPlaySound(press);
    inputBlockForTocks(70);
    preferencesPlaySound(release);
    _UpdateThing(index);
    windowRefresh(gPreferencesKit.window);
}

// Finds out from the mouse position which part of a dial was clicked. Within 16 pixels of the
// centre the value moves one step; on a label it becomes that label's value. A click elsewhere
// changes nothing and makes no sound.
void preferencesHandleKnob(int index)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    int x;
    int y;
    mouseGetPositionInWindow(gPreferencesKit.window, &x, &y);
    int *value = meta->valueVar;
    int last = meta->valuesCount - 1;

    double distance = hypot(x - (meta->knobX + 23), y - (meta->knobY + 21));
    if (distance <= 16) {
        // Direction 0 steps up and 1 steps down, turning round at the ends. With three values,
        // clicks from 0 give 1, 2, 1, 0, 1. With two values last - 1 is 0, so the dial simply
        // alternates.
        if (meta->direction == 0) {
            if (*value >= last) {
                meta->direction = 1;
                *value = last - 1;
            } else {
                *value += 1;
            }
        } else {
            if (*value <= 0) {
                meta->direction = 0;
                *value = 1;
            } else {
                *value -= 1;
            }
        }
    } else {
        int lineHeight = fontGetLineHeight();
        bool lowRows = y >= meta->knobY + 10 && y <= meta->knobY + 10 + lineHeight;
        bool rightColumn = x >= meta->knobX + 46 && x <= meta->maxX;
        if (meta->valuesCount == 4 && y >= meta->knobY + 31
            && y <= meta->knobY + 31 + 2 * lineHeight && rightColumn) {
            *value = 3;
            // The highest value was chosen, so the next click on the dial steps down to 2.
            meta->direction = 1;
        } else if (y <= meta->knobY && x > meta->knobX + 8 && x <= meta->knobX + 37) {
            // From a value other than 0 the next click on the dial goes down to 0; from 0 the
            // direction stays as it was.
            if (*value != 0) {
                meta->direction = 1;
            }
            *value = 1;
        } else if (lowRows && x >= meta->minX && x <= meta->knobX) {
            *value = 0;
            meta->direction = 0;
        } else if (meta->valuesCount >= 3 && lowRows && rightColumn) {
            *value = 2;
            meta->direction = 0;
        } else {
            return;
        }
    }

    preferencesClicked(index, "ib3p1xx1", "ib3lu1x1");
}

// The two-value counterpart of the dial handler: within 10 pixels of the centre the value flips,
// on a label it takes that side's value, and elsewhere the click is ignored without a sound.
void preferencesHandleSwitch(int index)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    int x;
    int y;
    mouseGetPositionInWindow(gPreferencesKit.window, &x, &y);
    int *value = meta->valueVar;
    // The combat messages show their "on" value on the left.
    int left = index == PREF_COMBAT_MESSAGES ? 1 : 0;

    double distance = hypot(x - (meta->knobX + 11), y - (meta->knobY + 12));
    if (distance <= 10) {
        *value = 1 - clampInt(*value, 0, 1);
    } else if (y >= meta->knobY - 5 && y <= meta->knobY - 3 + fontGetLineHeight()) {
        if (x >= meta->minX && x <= meta->knobX) {
            *value = left;
        } else if (x >= meta->knobX + 22 && x <= meta->maxX) {
            *value = 1 - left;
        } else {
            return;
        }
    } else {
        return;
    }

    preferencesClicked(index, "ib2p1xx1", "ib2lu1x1");
}

// Repaints a slider during a drag with the knob at x. With wholeRow the labels are redrawn too;
// otherwise just the 12 knob rows are restored and the labels above are left alone.
void preferencesDrawDraggedKnob(int index, int x, bool wholeRow)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    if (wholeRow) {
        preferencesRestore(PREFERENCES_SLIDER_LEFT, meta->knobY - 12, PREFERENCES_SLIDER_WIDTH, 24);
        fontSetCurrent(101);
        preferencesDrawSliderLabels(index);
    } else {
        preferencesRestore(PREFERENCES_SLIDER_LEFT, meta->knobY, PREFERENCES_SLIDER_WIDTH,
            PREFERENCES_KNOB_HEIGHT);
    }
    preferencesDrawImage(PREFERENCES_WINDOW_FRM_KNOB_ON, 0, PREFERENCES_KNOB_WIDTH,
        PREFERENCES_KNOB_HEIGHT, x, meta->knobY);
    windowRefresh(gPreferencesKit.window);
}

// Entered on the press, it keeps control until the left button is released and runs its own frames
// meanwhile. On each pass the knob follows the mouse and the value is computed from the knob's x,
// the reverse of preferencesSliderKnobX.
void preferencesHandleSlider(int index)
{
    PreferenceDescription *meta = &gPreferenceDescriptions[index];
    preferencesPlaySound("ib1p1xx1");
    int x = preferencesSliderKnobX(index);
    preferencesDrawDraggedKnob(index, x, false);

    bool volume = index >= PREF_MASTER_VOLUME && index <= PREF_SPEECH_VOLUME;
    int step = 0;
    while (true) {
        sharedFpsLimiter.mark();
        // The returned code is dropped, so a key pressed during a drag does not reach the dialog's
        // loop.
        inputGetInput();
        unsigned int start = getTicks();
        int mouseX;
        int mouseY;
        mouseGetPositionInWindow(gPreferencesKit.window, &mouseX, &mouseY);
        // Tested before the knob is moved, so the release itself does not change the value any
        // more.
        if ((mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_UP) != 0) {
            break;
        }

        // The knob rests while the mouse is 6 to 13 pixels right of its left edge. With x at 493,
        // a mouse at 499 to 506 leaves it there, 507 moves it to 501 and 498 to 492.
        if (mouseX > x + 13) {
            x = std::min(mouseX - 6, PREFERENCES_SLIDER_RIGHT);
        } else if (mouseX <= x + 5) {
            x = std::max(mouseX - 6, PREFERENCES_SLIDER_LEFT);
        }
        // The 219 pixels of travel span the range. For the combat speed, x 493 gives 109 / 4.38 =
        // 24.9, stored as 24; for a volume one pixel is about 150 units.
        double value = meta->minValue
            + (x - PREFERENCES_SLIDER_LEFT) / (219.0 / (meta->maxValue - meta->minValue));

        switch (index) {
            case PREF_COMBAT_SPEED:
                gPreferencesCombatSpeed1 = (int)value;
                break;
            case PREF_TEXT_BASE_DELAY:
                // Mirrors the range for the slider that runs backwards: at x 384 the value is 1.0
                // and the delay 6.0.
                gPreferencesTextBaseDelay1 = 7.0 - value;
                break;
            case PREF_MASTER_VOLUME:
            case PREF_MUSIC_VOLUME:
            case PREF_SOUND_EFFECTS_VOLUME:
            case PREF_SPEECH_VOLUME:
                *meta->valueVar = (int)value;
                preferencesApplySlider(index);
                // step counts the passes, so the effects sample plays on passes 0, 8, 16 and so
                // on, and the speech sample on 0, 41, 82, instead of starting anew on each pass.
                if (index == PREF_SOUND_EFFECTS_VOLUME && step % 8 == 0) {
                    preferencesPlaySound("butin1");
                } else if (index == PREF_SPEECH_VOLUME && step % 41 == 0) {
                    if (gPreferencesSoundProbe != nullptr) {
                        gPreferencesSoundProbe("narrator\\options");
                    }
                    speechLoad("narrator\\options", GAME_SOUND_LOAD_AND_PLAY, GAME_SOUND_IN_MEMORY,
                        GAME_SOUND_PLAY_ONCE);
                }
                break;
            case PREF_BRIGHTNESS:
                gPreferencesBrightness1 = value;
                colorSetBrightness(value);
                break;
            case PREF_MOUSE_SENSITIVITY:
                // Not applied during the drag, like the text delay; _UpdateThing does that after
                // the release.
                gPreferencesMouseSensitivity1 = value;
                break;
        }
        step++;

        preferencesDrawDraggedKnob(index, x, volume);
        // Measured from the start of the pass, so the time spent on drawing counts towards the 35
        // ms.
        inputBlockSince(start, 35);
        screenKitEndFrame();
    }

    preferencesPlaySound("ib1lu1x1");
    _UpdateThing(index);
    windowRefresh(gPreferencesKit.window);
    renderPresent();
}

}  // namespace

// Replaces the probe set before; null turns it off.
void preferencesSetSoundProbe(PreferencesSoundProbe *probe)
{
    gPreferencesSoundProbe = probe;
}

// Runs the dialog until it is closed: 1 when accepted, 0 when cancelled, -1 when it could not be
// opened. The handlers change just the working copies and what the sliders apply live; the
// settings are updated in one go after the loop.
int doPreferences(bool fromMainMenu)
{
    if (preferencesWindowInit() == -1) {
        debugPrint("\nPREFERENCE MENU: Error loading preference dialog data!\n");
        return -1;
    }

    // Pairs with the fade to black after the loop; when the dialog is opened from elsewhere,
    // neither takes place.
    if (fromMainMenu && colorPaletteLoad("color.pal")) {
        paletteFadeTo(_cmap);
    }

    int rc = -1;
    while (rc == -1) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // A pending quit closes the dialog like a cancel, so edits that were not confirmed are
        // dropped.
        if (_game_user_wants_to_quit != 0) {
            code = PREFERENCES_CODE_CANCEL;
        }
        if (screenKitHandleKey(code, SCREEN_KIT_KEYS_ALL)) {
            // -1 matches none of the cases and lies outside the control codes, so a key the kit
            // has handled is not acted on again.
            code = -1;
        }

        switch (code) {
            case KEY_RETURN:
            case 'P':
            case 'p':
                // A key press clicks no button, so the sound is played here.
                preferencesPlaySound("ib1p1xx1");
                rc = 1;
                break;
            case PREFERENCES_CODE_DONE:
                rc = 1;
                break;
            case PREFERENCES_CODE_DEFAULTS:
                preferencesSetDefaults();
                for (int index = 0; index < PREF_COUNT; index++) {
                    _UpdateThing(index);
                }
                _win_set_button_rest_state(_plyrspdbid, gPreferencesPlayerSpeedup1 != 0, 0);
                windowRefresh(gPreferencesKit.window);
                _changed = true;
                break;
            case KEY_ESCAPE:
            case PREFERENCES_CODE_CANCEL:
                preferencesRestoreBackup();
                // The sliders have already changed the volumes, the brightness and other live
                // values, so the restored ones must be applied as well.
                _JustUpdate_();
                rc = 0;
                break;
            default:
                if (code >= PREFERENCES_CODE_FIRST && code <= PREFERENCES_CODE_SPEEDUP) {
                    int index = code - PREFERENCES_CODE_FIRST;
                    if (index <= PREF_COMBAT_LOOKS) {
                        preferencesHandleKnob(index);
                    } else if (index <= PREF_ITEM_HIGHLIGHT) {
                        preferencesHandleSwitch(index);
                    } else if (index < PREF_COUNT) {
                        preferencesHandleSlider(index);
                    } else {
                        // Relies on the value being 0 or 1, which the clamp in _JustUpdate_
                        // ensures.
                        gPreferencesPlayerSpeedup1 = 1 - gPreferencesPlayerSpeedup1;
                    }
                    _changed = true;
                }
                break;
        }

        screenKitEndFrame();
    }

    if (fromMainMenu) {
        paletteFadeTo(gPaletteBlack);
    }
    if (_changed) {
        // The save comes first because _JustUpdate_ loads the item highlight from the settings.
        // After a cancel the working copies hold the backup again, so the old values are what gets
        // written.
        _SavePrefs(true);
        _JustUpdate_();
        _combat_highlight_change();
    }
    preferencesWindowFree();
    return rc;
}
