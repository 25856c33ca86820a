/*
 * Runs the ends of a game: the death screen, the slideshow of endings, and the closing credits
 * with the question that follows them. endgameDeathEndingInit loads a table of narrations,
 * endgameSetupDeathEnding later picks one and leaves its path in a static buffer, and showDeath
 * plays what that buffer names. endgamePlaySlideshow reads its own table for each run and shows a
 * still or a pan for the records whose game variable matches; its helpers share windows, speech
 * flags and subtitle lists through statics. The callbacks hooked to the sound layer just set
 * flags, which the screen loops and a ticker poll.
 */
#include "endgame.h"

#include <algorithm>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "art.h"
#include "color.h"
#include "compat.h"
#include "credits.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "map.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "palette.h"
#include "random.h"
#include "screen_kit.h"
#include "settings.h"
#include "sound.h"
#include "stat.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"
#include "worldmap.h"

namespace {

// Names are checked against this limit before they are copied or appended: a 9-character folder
// prefix, 15 characters of name and the NUL take 25 of the 40 bytes in
// gEndgameDeathEndingFileName.
constexpr int kDeathEndingNameMax = 15;
constexpr int kDeathEndingFieldCount = 7;

// One narration and the conditions under which it may be chosen. A -1 in gvar or in either world
// area field switches that condition off.
struct EndgameDeathEnding {
    int gvar;
    // The narration is out once the variable has reached this value; with 3 it is still possible
    // at 0, 1 and 2.
    int value;
    int worldAreaKnown;
    int worldAreaNotKnown;
    int minLevel;
    // A weight against the other enabled records; the sum need not be 100.
    int percentage;
    char voiceOverBaseName[kDeathEndingNameMax + 1];
    bool enabled;
};

}  // namespace

static std::vector<EndgameDeathEnding> gEndgameDeathEndings;
// Carries the choice from endgameSetupDeathEnding to showDeath. It is handed out by pointer, so a
// later setup changes what an earlier caller points at.
static char gEndgameDeathEndingFileName[40];
// Set by the speech layer when the death narration has finished.
static bool gEndgameDeathVoiceOverDone = false;

static bool endgameParseInt(const char *text, int *valuePtr)
{
    errno = 0;
    char *end;
    long value = strtol(text, &end, 10);
    // The field must be a number up to its last character: "12x" stops at the x and fails. errno
    // catches what overflows long, the comparison what overflows int.
    if (end == text || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *valuePtr = (int)value;
    return true;
}

// Splits a table line on " \t," into at most max fields; 0 for a comment. The last field loses
// its line end (and any trailing white space with it).
static int endgameSplitFields(char *line, char **fields, int max)
{
    char *start = line;
    while (*start == ' ' || *start == '\t') {
        start++;
    }
    if (*start == '#') {
        return 0;
    }
    int count = 0;
    char *save = nullptr;
    // strtok_r cuts the line in place, so the fields point into it and last as long as it does. A
    // run of separators counts as one, so an empty field cannot be written, and tokens beyond max
    // are dropped.
    for (char *token = strtok_r(start, " \t,", &save); token != nullptr && count < max;
         token = strtok_r(nullptr, " \t,", &save)) {
        fields[count++] = token;
    }
    // A line feed is not a separator and can form a field of its own: "1,2,3,name " followed by a
    // line feed splits into five fields, the last of which is trimmed to nothing and taken off
    // again, leaving four.
    if (count > 0) {
        char *last = fields[count - 1];
        size_t length = strlen(last);
        while (length > 0 && isspace((unsigned char)last[length - 1])) {
            last[--length] = '\0';
        }
        if (length == 0) {
            count--;
        }
    }
    return count;
}

// 1 for a record, 0 for a comment or a short line, -1 for a line that is wrong.
static int endgameDeathEndingParseLine(char *line, EndgameDeathEnding *entry)
{
    char *fields[kDeathEndingFieldCount];
    if (endgameSplitFields(line, fields, kDeathEndingFieldCount) < kDeathEndingFieldCount) {
        return 0;
    }

    // The name is measured here because the memcpy below relies on it fitting the 16-byte field.
    // The entry is written after the last number has parsed, so a bad line leaves it untouched.
    char *name = fields[kDeathEndingFieldCount - 1];
    size_t length = strlen(name);
    if (length == 0 || length > kDeathEndingNameMax) {
        debugPrint(
            "\nError: endgameDeathEndingInit: narration name \"%s\" is not 1 to %d characters",
            name, kDeathEndingNameMax);
        return -1;
    }

    int values[kDeathEndingFieldCount - 1];
    for (int index = 0; index < kDeathEndingFieldCount - 1; index++) {
        if (!endgameParseInt(fields[index], &values[index])) {
            debugPrint("\nError: endgameDeathEndingInit: field %d \"%s\" is not a number",
                index + 1, fields[index]);
            return -1;
        }
    }
    entry->gvar = values[0];
    entry->value = values[1];
    entry->worldAreaKnown = values[2];
    entry->worldAreaNotKnown = values[3];
    entry->minLevel = values[4];
    entry->percentage = values[5];
    memcpy(entry->voiceOverBaseName, name, length + 1);
    entry->enabled = false;
    return 1;
}

// Both tables: one record a line, a line that cannot be one logged with its number.
template <typename Entry>
static int endgameReadTable(const char *path, const char *caller, std::vector<Entry> &entries,
    int (*parse)(char *, Entry *))
{
    // Emptied before the open, so a file that cannot be read leaves an empty table and not the
    // previous one.
    entries.clear();
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        debugPrint("\nError: %s: unable to open %s", caller, path);
        return -1;
    }

    int rc = 0;
    int lineNumber = 0;
    char line[256];
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        lineNumber++;
        Entry entry;
        int parsed = parse(line, &entry);
        if (parsed < 0) {
            // Completes the message the parser began, which has no line feed at its end. Comments
            // and short lines count towards the number as well.
            debugPrint(" (%s line %d ignored)", path, lineNumber);
        }
        if (parsed <= 0) {
            continue;
        }
        // Running out of memory keeps the records read so far, but the stream is still closed and
        // -1 returned.
        try {
            entries.push_back(entry);
        } catch (const std::bad_alloc &) {
            rc = -1;
            break;
        }
    }

    fileClose(stream);
    return rc;
}

int endgameDeathEndingInit()
{
    strcpy(gEndgameDeathEndingFileName, "narrator\\nar_5");
    return endgameReadTable("data\\enddeath.txt", "endgameDeathEndingInit", gEndgameDeathEndings,
        endgameDeathEndingParseLine);
}

int endgameDeathEndingExit()
{
    gEndgameDeathEndings.clear();
    gEndgameDeathEndings.shrink_to_fit();
    return 0;
}

int endgameDeathEndingGetLength()
{
    return (int)gEndgameDeathEndings.size();
}

// Each condition can rule the record out by itself: the variable is too high, an area that should
// be known is not, an area that should be unknown is known, or the player's level is too low.
static bool endgameDeathEndingIsEligible(const EndgameDeathEnding &entry, int level)
{
    if (entry.gvar != -1 && gameGetGlobalVar(entry.gvar) >= entry.value) {
        return false;
    }
    if (entry.worldAreaKnown != -1 && !wmAreaIsKnown(entry.worldAreaKnown)) {
        return false;
    }
    if (entry.worldAreaNotKnown != -1 && wmAreaIsKnown(entry.worldAreaNotKnown)) {
        return false;
    }
    return level >= entry.minLevel;
}

void endgameSetupDeathEnding(int reason)
{
    if (gEndgameDeathEndings.empty()) {
        debugPrint("\nError: endgameSetupDeathEnding: No endgame death info!");
        return;
    }

    // Starts again from the folder, so that the strcat at the end appends to this prefix and not
    // to the previous choice.
    strcpy(gEndgameDeathEndingFileName, "narrator\\");

    int level = pcGetStat(PC_STAT_LEVEL);
    // Summed in 64 bits and cut to INT_MAX for the roll, because weights read from a file could
    // overflow an int when added.
    long long totalWeight = 0;
    for (EndgameDeathEnding &entry : gEndgameDeathEndings) {
        entry.enabled = endgameDeathEndingIsEligible(entry, level);
        if (entry.enabled) {
            totalWeight += entry.percentage;
        }
    }

    const EndgameDeathEnding *chosen = nullptr;
    // The forced narration needs its record; a shorter table falls back to the roll.
    if (reason == ENDGAME_DEATH_ENDING_REASON_DEATH
        && gameGetGlobalVar(ENDGAME_DEATH_ENDING_FORCED_VAR) != 0
        && (int)gEndgameDeathEndings.size() > ENDGAME_DEATH_ENDING_FORCED_INDEX) {
        // Taken whether or not the record is enabled, and neither the timeout movie nor the roll
        // follows.
        chosen = &gEndgameDeathEndings[ENDGAME_DEATH_ENDING_FORCED_INDEX];
    }

    if (chosen == nullptr) {
        if (reason == ENDGAME_DEATH_ENDING_REASON_TIMEOUT) {
            gameMoviePlay(ENDGAME_DEATH_ENDING_TIMEOUT_MOVIE,
                GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT | GAME_MOVIE_PAUSE_MUSIC);
        }

        int roll = randomBetween(0, (int)(totalWeight > INT_MAX ? INT_MAX : totalWeight));
        // The first enabled record whose running sum reaches the roll wins. With weights 10 and
        // 30, rolls up to 10 give the first and 11 to 40 the second.
        long long sum = 0;
        for (const EndgameDeathEnding &entry : gEndgameDeathEndings) {
            if (!entry.enabled) {
                continue;
            }
            sum += entry.percentage;
            if (sum >= roll) {
                chosen = &entry;
                break;
            }
        }
        // With nothing enabled the loop passes over each record, and record 0 is used whatever its
        // conditions say.
        if (chosen == nullptr) {
            chosen = &gEndgameDeathEndings[0];
        }
    }

    strcat(gEndgameDeathEndingFileName, chosen->voiceOverBaseName);
    debugPrint("\nendgameSetupDeathEnding: Death Filename Picked: %s", gEndgameDeathEndingFileName);
}

// Returns what the last setup left. With an empty table, where setup returns early, a fixed path
// is put in instead. The buffer is static, so the caller must not free it.
char *endgameDeathEndingGetFileName()
{
    if (gEndgameDeathEndings.empty()) {
        debugPrint("\nError: endgameSetupDeathEnding: No endgame death info!");
        strcpy(gEndgameDeathEndingFileName, "narrator\\nar_4");
    }
    debugPrint("\nendgameSetupDeathEnding: Death Filename: %s", gEndgameDeathEndingFileName);
    return gEndgameDeathEndingFileName;
}

static void endgameDeathVoiceOverCallback()
{
    gEndgameDeathVoiceOverDone = true;
}

// The narration's text: line feeds as spaces, at most 511 characters, the speakers' colons
// blanked. False when there is no file.
static bool endgameDeathReadSubtitles(const char *narration, char *text, int size)
{
    const char *name = strrchr(narration, '\\');
    if (name == nullptr) {
        return false;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(
        path, sizeof(path), "text\\%s\\cuts\\%s.TXT", settings.system.language.c_str(), name + 1);
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return false;
    }
    int length = 0;
    int ch;
    while (length < size - 1 && (ch = fileReadChar(stream)) != -1) {
        text[length++] = ch == '\n' || ch == '\r' || ch == '\0' ? ' ' : (char)ch;
    }
    text[length] = '\0';
    fileClose(stream);

    // The character before a colon is blanked too, so "3: War" becomes three blanks and War. The
    // test against text keeps colon[-1] from reaching in front of the buffer.
    for (char *colon = strchr(text, ':'); colon != nullptr && colon != text;
         colon = strchr(colon + 1, ':')) {
        colon[-1] = ' ';
        colon[0] = ' ';
    }
    return true;
}

// The subtitles' band at the bottom of the 640 x 480 buffer, its last line ending on row 471.
static void endgameDeathDrawSubtitles(unsigned char *buffer, char *text)
{
    short breaks[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text, 560, breaks, &count) != 0 || count < 2) {
        return;
    }
    // A count of n breaks describes n - 1 lines: each break starts a line, except the last, whose
    // place is taken by the text length.
    int lines = count - 1;
    int length = (int)strlen(text);
    int starts[WORD_WRAP_MAX_COUNT];
    int ends[WORD_WRAP_MAX_COUNT];
    for (int line = 0; line < lines; line++) {
        starts[line] = breaks[line];
        ends[line] = line + 1 < lines ? breaks[line + 1] : length;
    }
    // A break lands back on the space before the word it cut.
    for (int line = 1; line < lines; line++) {
        for (int at = starts[line]; at > starts[line - 1]; at--) {
            if (at < length && text[at] == ' ') {
                ends[line - 1] = at;
                starts[line] = at + 1;
                break;
            }
        }
    }

    int height = fontGetLineHeight();
    // A band taller than the screen would be drawn above its top.
    if (height <= 0 || lines * height > 471) {
        debugPrint("\n((ShowDeath)): %d subtitle lines do not fit\n", lines);
        return;
    }
    // With three lines of 10 rows the band covers rows 441 to 472 and columns 38 to 601, while the
    // lines start at rows 442, 452 and 462. That leaves a margin of one row above and below and
    // two columns at each side.
    bufferFill(buffer + 640 * (471 - lines * height) + 38, 564, lines * height + 2, 640, 0);
    for (int line = 0; line < lines; line++) {
        // Each line is cut off with a temporary NUL. The character has to be put back, because
        // after a hard break it is the first one of the next line.
        char saved = text[ends[line]];
        text[ends[line]] = '\0';
        int y = 472 - lines * height + line * height;
        fontDrawText(buffer + 640 * y + 40, text + starts[line], 560, 640, _colorTable[0x7FFF]);
        text[ends[line]] = saved;
    }
}

void showDeath()
{
    artCacheFlush();
    ScopedScreenKit kit;
    screenKitEnter(&kit, 0, SCREEN_KIT_OWN_PALETTE);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);

    static const int kDeathArt[] = { 309 };
    // Fails before gameMouseBlankCursor is called, so the early return has no blanking to undo.
    // The size test is needed because the copy below takes a full 640 x 480 from the picture.
    if (screenKitCreateWindow(&kit, (screenGetWidth() - 640) / 2, (screenGetHeight() - 480) / 2,
            640, 480, 0, WINDOW_TOP_LAYER)
            == -1
        || !screenKitLockArt(&kit, kDeathArt, 1) || kit.art[0].getWidth() < 640
        || kit.art[0].getHeight() < 480) {
        return;
    }
    unsigned char *windowBuffer = windowGetBuffer(kit.window);
    gameMouseBlankCursor();

    // Clicks and keys left over from the game are used up here; otherwise the loop below could
    // take one of them as the wish to leave.
    endgameWaitForMouseRelease();
    keyboardReset();
    inputEventQueueReset();

    screenKitBlit(kit.art[0].getData(), 640, 480, kit.art[0].getWidth(), windowBuffer, 640,
        { 0, 0, 639, 479 }, 0, 0, false);

    const char *deathFileName = endgameDeathEndingGetFileName();

    char text[512];
    if (settings.preferences.subtitles && endgameDeathReadSubtitles(deathFileName, text, 512)) {
        debugPrint("\n((ShowDeath)): %s\n", text);
        endgameDeathDrawSubtitles(windowBuffer, text);
    }

    windowRefresh(kit.window);
    colorPaletteLoad("art\\intrface\\death.pal");
    paletteFadeTo(_cmap);

    // Cleared before the callback is hooked and the speech started, so that an early end is not
    // lost.
    gEndgameDeathVoiceOverDone = false;
    speechSetEndCallback(endgameDeathVoiceOverCallback);
    // With speech the screen stays until the narration ends or input arrives; without it the loop
    // gives up after 3000 ms.
    unsigned int limit = UINT_MAX;
    if (speechLoad(deathFileName, 10, 14, 15) == -1) {
        limit = 3000;
    }
    _gsound_speech_play_preloaded();
    inputBlockForTocks(100);

    unsigned int start = getTicks();
    int keyCode = -1;
    while (keyCode == -1 && !gEndgameDeathVoiceOverDone && getTicksSince(start) < limit) {
        sharedFpsLimiter.mark();
        keyCode = inputGetInput();
        screenKitEndFrame();
    }

    speechSetEndCallback(nullptr);
    speechDelete();
    endgameWaitForMouseRelease();

    if (keyCode == -1) {
        inputPauseForTocks(500);
    }

    // Fades out while the window is still up, since the kit goes out of scope on return. The
    // game's palette is loaded once the screen is black.
    paletteFadeTo(gPaletteBlack);
    colorPaletteLoad("color.pal");
    gameMouseUnblankCursor();
}

namespace {

constexpr int kEndingNameMax = 11;
constexpr int kEndingSubtitlesMax = 50;
// This art number selects the pan in endgamePlaySlideshow; other numbers are shown as stills.
constexpr int kPanningArt = 327;

// A record is shown when its variable equals value exactly, so several can play in one run, in the
// order of the table.
struct EndgameEnding {
    int gvar;
    int value;
    int artNum;
    char voiceOverBaseName[kEndingNameMax + 1];
    int direction;
};

}  // namespace

static std::vector<EndgameEnding> gEndgameEndings;
static std::vector<std::string> gEndgameEndingSubtitles;
// One entry for each subtitle: the time in ms, counted from the start of the subtitles, after
// which the line gives way to the next.
static std::vector<unsigned int> gEndgameEndingSubtitlesTimings;
static int gEndgameEndingSubtitlesCharactersCount = 0;
static int gEndgameEndingSubtitlesCurrentLine = 0;
static unsigned int gEndgameEndingSubtitlesReferenceTime = 0;
static bool gEndgameEndingSubtitlesEnabled = false;
// The two Loaded flags say which kind of ending counts for the current slide;
// endgameEndingSlideIsOver ignores an Ended flag whose Loaded flag is not set.
static bool gEndgameEndingVoiceOverSpeechLoaded = false;
static bool gEndgameEndingVoiceOverSubtitlesLoaded = false;
static bool gEndgameEndingSpeechEnded = false;
static bool gEndgameEndingSubtitlesEnded = false;
static char gEndgameEndingSubtitlesLocalizedPath[COMPAT_MAX_PATH];
static int gEndgameEndingSlideWindow = -1;
static unsigned char *gEndgameEndingSlideWindowBuffer = nullptr;
static int gEndgameEndingFullWindow = -1;

// 1 for a record, 0 for a comment or a short line, -1 for a line that is wrong.
static int endgameEndingParseLine(char *line, EndgameEnding *entry)
{
    char *fields[5];
    int count = endgameSplitFields(line, fields, 5);
    if (count < 4) {
        return 0;
    }

    size_t length = strlen(fields[3]);
    if (length == 0 || length > kEndingNameMax) {
        debugPrint("\nError: endgameEndingInit: voice-over name \"%s\" is not 1 to %d characters",
            fields[3], kEndingNameMax);
        return -1;
    }
    // The last value is the default direction for a record of four fields. Field 3 is the name and
    // is not parsed as a number, so field 4 goes into values[3].
    int values[4] = { 0, 0, 0, 1 };
    for (int index = 0; index < count; index++) {
        if (index != 3 && !endgameParseInt(fields[index], &values[index == 4 ? 3 : index])) {
            debugPrint("\nError: endgameEndingInit: field %d \"%s\" is not a number", index + 1,
                fields[index]);
            return -1;
        }
    }

    entry->gvar = values[0];
    entry->value = values[1];
    entry->artNum = values[2];
    memcpy(entry->voiceOverBaseName, fields[3], length + 1);
    entry->direction = values[3] == -1 ? -1 : 1;
    return 1;
}

int endgameEndingInit()
{
    return endgameReadTable(
        "data\\endgame.txt", "endgameEndingInit", gEndgameEndings, endgameEndingParseLine);
}

int endgameEndingGetLength()
{
    return (int)gEndgameEndings.size();
}

void endgameEndingExit()
{
    gEndgameEndings.clear();
    gEndgameEndings.shrink_to_fit();
}

void endgameEndingLoadPalette(int artType, int artNumber)
{
    char fileName[16];
    if (artCopyFileName(artType, artNumber, fileName) != 0) {
        return;
    }
    char *dot = strrchr(fileName, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    // For names of nine or more characters no palette is loaded, and the one in force stays.
    if (strlen(fileName) < 9) {
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), "%s\\%s.pal", "art\\intrface", fileName);
        colorPaletteLoad(path);
    }
}

static void endgameEndingFreeSubtitles()
{
    gEndgameEndingSubtitles.clear();
    gEndgameEndingSubtitlesTimings.clear();
    gEndgameEndingSubtitlesCharactersCount = 0;
    gEndgameEndingSubtitlesCurrentLine = 0;
}

static void endgameEndingReadSubtitles(const char *name)
{
    char path[COMPAT_MAX_PATH * 2];
    snprintf(path, sizeof(path), "%s%s.txt", gEndgameEndingSubtitlesLocalizedPath, name);
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return;
    }
    char line[256];
    while ((int)gEndgameEndingSubtitles.size() < kEndingSubtitlesMax
        && fileReadString(line, sizeof(line), stream) != nullptr) {
        // "12:Hello" is stored as Hello and adds 5 to the character count, which later divides the
        // speech time. A line without a colon is skipped.
        char *colon = strchr(line, ':');
        if (colon == nullptr) {
            continue;
        }
        char *text = colon + 1;
        text[strcspn(text, "\n")] = '\0';
        gEndgameEndingSubtitles.emplace_back(text);
        gEndgameEndingSubtitlesCharactersCount += (int)strlen(text);
    }
    fileClose(stream);
}

void endgameEndingVoiceOverInit(const char *name)
{
    // The previous narration and its lines go first, since reading appends to the list and adds to
    // the character count. The timings are computed after both loads, as they need the lines and
    // the length of the speech.
    speechDelete();
    endgameEndingFreeSubtitles();
    gEndgameEndingVoiceOverSpeechLoaded = false;
    gEndgameEndingVoiceOverSubtitlesLoaded = false;

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", "narrator\\", name);
    if (speechLoad(path, 10, 14, 15) != -1) {
        gEndgameEndingVoiceOverSpeechLoaded = true;
    }

    if (gEndgameEndingSubtitlesEnabled) {
        endgameEndingReadSubtitles(name);
    }
    endgameEndingComputeTimings(gEndgameEndingVoiceOverSpeechLoaded ? speechGetDuration() : -1);
    gEndgameEndingVoiceOverSubtitlesLoaded = !gEndgameEndingSubtitles.empty();
}

void endgameEndingComputeTimings(int speechSeconds)
{
    // Without speech, or without a character to share its time, a steady reading pace.
    double timePerCharacter = 0.08;
    if (speechSeconds >= 0 && gEndgameEndingSubtitlesCharactersCount > 0) {
        timePerCharacter = (double)speechSeconds / gEndgameEndingSubtitlesCharactersCount;
    }
    gEndgameEndingSubtitlesTimings.clear();
    // Each time is the running sum up to the end of its line. Ten seconds of speech over 100
    // characters give 0.1 s a character, so lines of 25 and 75 characters end at 2500 and 10000
    // ms; without speech they end at 2000 and 8000.
    unsigned int time = 0;
    for (const std::string &line : gEndgameEndingSubtitles) {
        time += (unsigned int)(int)((double)line.size() * timePerCharacter * 1000.0);
        gEndgameEndingSubtitlesTimings.push_back(time);
    }
}

const std::vector<unsigned int> &endgameEndingGetSubtitleTimings()
{
    return gEndgameEndingSubtitlesTimings;
}

// Replaces the lines but leaves the timings empty, so endgameEndingComputeTimings has to follow
// before endgameEndingRefreshSubtitles, which reads one timing for each line.
void endgameEndingSetSubtitles(const std::vector<std::string> &lines)
{
    endgameEndingFreeSubtitles();
    for (const std::string &line : lines) {
        gEndgameEndingSubtitles.push_back(line);
        gEndgameEndingSubtitlesCharactersCount += (int)line.size();
    }
}

static void endgameEndingStartSubtitles()
{
    gEndgameEndingSubtitlesCurrentLine = 0;
    gEndgameEndingSubtitlesReferenceTime = getTicks();
}

// Meant to follow each redraw of the slide. A call either moves on to the next line or draws the
// current one, so at a change one redraw passes without text.
void endgameEndingRefreshSubtitles()
{
    if (gEndgameEndingSubtitlesCurrentLine >= (int)gEndgameEndingSubtitles.size()) {
        if (gEndgameEndingVoiceOverSubtitlesLoaded) {
            gEndgameEndingSubtitlesEnded = true;
        }
        return;
    }
    if (getTicksSince(gEndgameEndingSubtitlesReferenceTime)
        > gEndgameEndingSubtitlesTimings[gEndgameEndingSubtitlesCurrentLine]) {
        gEndgameEndingSubtitlesCurrentLine++;
        return;
    }
    if (gEndgameEndingSlideWindowBuffer == nullptr) {
        return;
    }

    std::string text = gEndgameEndingSubtitles[gEndgameEndingSubtitlesCurrentLine];
    short breaks[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text.c_str(), 540, breaks, &count) != 0 || count < 2) {
        return;
    }
    int rows = count - 1;
    int height = fontGetLineHeight();
    if (height <= 0 || rows * height > 480) {
        return;
    }
    // The block rests on the bottom edge: two rows of 10 start at 460 and 470.
    int y = 480 - rows * height;
    for (int row = 0; row < rows; row++) {
        int begin = breaks[row];
        int end = std::min((int)breaks[row + 1], (int)text.size());
        std::string part = text.substr(begin, std::max(end - begin, 0));
        // Trailing blanks would count towards the width and push the row off centre.
        while (!part.empty() && isspace((unsigned char)part.back())) {
            part.pop_back();
        }
        int width = std::min(fontGetStringWidth(part.c_str()), 640);
        int x = (640 - width) / 2;
        bufferFill(
            gEndgameEndingSlideWindowBuffer + 640 * y + x, width, height, 640, _colorTable[0]);
        screenKitDrawText(
            gEndgameEndingSlideWindowBuffer, 640, 480, x, y, part.c_str(), _colorTable[0x7FFF]);
        y += height;
    }
}

static void _endgame_voiceover_callback()
{
    gEndgameEndingSpeechEnded = true;
}

// Also run after each slide, so that a button still held down does not end the next one. What
// inputGetInput returns in the meantime is discarded.
void endgameWaitForMouseRelease()
{
    while (mouseGetEvent() != 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        screenKitEndFrame();
    }
}

static void endgameEndingClearSlideFlags()
{
    gEndgameEndingSpeechEnded = false;
    gEndgameEndingSubtitlesEnded = false;
}

static void endgameEndingStopVoiceOver()
{
    speechDelete();
    endgameEndingFreeSubtitles();
    gEndgameEndingVoiceOverSpeechLoaded = false;
    gEndgameEndingVoiceOverSubtitlesLoaded = false;
}

// 640 x 480 of a picture pitch wide, into the slide window.
static void endgameEndingDrawSlide(const unsigned char *data, int pitch)
{
    screenKitBlit(data, 640, 480, pitch, gEndgameEndingSlideWindowBuffer, 640, { 0, 0, 639, 479 },
        0, 0, false);
}

// Speech and subtitles can each end the slide, whichever finishes first. For stills the limit
// matters when neither is loaded; otherwise the caller passes UINT_MAX.
static bool endgameEndingSlideIsOver(unsigned int start, unsigned int limit)
{
    if (gEndgameEndingVoiceOverSpeechLoaded && gEndgameEndingSpeechEnded) {
        return true;
    }
    if (gEndgameEndingVoiceOverSubtitlesLoaded && gEndgameEndingSubtitlesEnded) {
        return true;
    }
    return getTicksSince(start) > limit;
}

// The caller must keep the art locked for the whole call, since the loop copies from it on each
// pass. A picture smaller than 640 x 480 is skipped without touching the screen.
static void endgameEndingShowStill(Art *art, int artNum, const char *name)
{
    int width = artGetWidth(art, 0, 0);
    unsigned char *data = artGetFrameData(art, 0, 0);
    if (data == nullptr || width < 640 || artGetHeight(art, 0, 0) < 480) {
        return;
    }
    endgameEndingDrawSlide(data, width);
    endgameEndingLoadPalette(OBJ_TYPE_INTERFACE, artNum);
    windowFill(gEndgameEndingFullWindow, 0, 0, windowGetWidth(gEndgameEndingFullWindow),
        windowGetHeight(gEndgameEndingFullWindow), _colorTable[0]);
    endgameEndingVoiceOverInit(name);

    unsigned int limit =
        gEndgameEndingVoiceOverSpeechLoaded || gEndgameEndingVoiceOverSubtitlesLoaded ? UINT_MAX
                                                                                      : 3000;

    windowRefresh(gEndgameEndingSlideWindow);
    paletteFadeTo(_cmap);
    inputPauseForTocks(500);
    // Reset after the pause and before the start, so an end left over from an earlier slide does
    // not close this one.
    endgameEndingClearSlideFlags();
    if (gEndgameEndingVoiceOverSpeechLoaded) {
        _gsound_speech_play_preloaded();
    }
    if (gEndgameEndingVoiceOverSubtitlesLoaded) {
        endgameEndingStartSubtitles();
    }
    unsigned int start = getTicks();
    // With the tickers off, the loop calls soundContinueAll itself. Both ways out of the loop
    // reach tickersEnable.
    tickersDisable();

    bool keyPressed = false;
    while (true) {
        sharedFpsLimiter.mark();
        if (inputGetInput() != -1) {
            keyPressed = true;
            break;
        }
        if (endgameEndingSlideIsOver(start, limit)) {
            break;
        }
        // The whole picture is copied again to wipe the subtitle drawn on the previous pass.
        endgameEndingDrawSlide(data, width);
        endgameEndingRefreshSubtitles();
        windowRefresh(gEndgameEndingSlideWindow);
        soundContinueAll();
        screenKitEndFrame();
    }

    tickersEnable();
    debugPrint("\nendgamePlaySlideshow: slide %d (%s) ended %s", artNum, name,
        keyPressed ? "by a key" : "by itself");
    endgameEndingStopVoiceOver();
    endgameEndingClearSlideFlags();
    if (!keyPressed) {
        inputPauseForTocks(500);
    }
    paletteFadeTo(gPaletteBlack);
    endgameWaitForMouseRelease();
}

static void endgameEndingScalePalette(const unsigned char *palette, int numerator, int denominator)
{
    unsigned char scaled[COLOR_PALETTE_SIZE];
    for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
        // Rounded to the nearest: 63 at 1/4 gives (63 * 1 * 2 + 4) / 8 = 16, where plain division
        // would give 15.
        scaled[index] =
            (unsigned char)((palette[index] * numerator * 2 + denominator) / (denominator * 2));
    }
    paletteSetEntries(scaled);
}

void endgameEndingRenderPanningScene(int direction, const char *name)
{
    CacheEntry *handle = nullptr;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, kPanningArt, 0, 0, 0), &handle);
    if (art == nullptr) {
        return;
    }
    int width = artGetWidth(art, 0, 0);
    unsigned char *data = artGetFrameData(art, 0, 0);
    int span = width - 640;
    // Too narrow to pan (and to fade over a quarter of the pan): an ordinary slide.
    if (data == nullptr || artGetHeight(art, 0, 0) < 480 || span < 4) {
        if (data != nullptr) {
            endgameEndingShowStill(art, kPanningArt, name);
        }
        artUnlock(handle);
        return;
    }

    bufferFill(gEndgameEndingSlideWindowBuffer, 640, 480, 640, _colorTable[0]);
    endgameEndingLoadPalette(OBJ_TYPE_INTERFACE, kPanningArt);
    windowFill(gEndgameEndingFullWindow, 0, 0, windowGetWidth(gEndgameEndingFullWindow),
        windowGetHeight(gEndgameEndingFullWindow), _colorTable[0]);
    windowRefresh(gEndgameEndingFullWindow);
    unsigned char palette[COLOR_PALETTE_SIZE];
    // The loaded palette is kept aside and the screen set to black; the loop then sets scaled
    // copies of it to fade in and out.
    memcpy(palette, _cmap, sizeof(palette));
    paletteSetEntries(gPaletteBlack);
    endgameEndingVoiceOverInit(name);

    // At least 1, because span is at least 4 here, so it can serve as the denominator of the fade.
    int fade = span / 4;
    unsigned int delay = 16;
    if (gEndgameEndingVoiceOverSpeechLoaded) {
        long long duration = (long long)speechGetDuration() * 1000;
        // A long narration slows the pan. With a span of 1000 and 30 s of speech the delay is
        // (30000 + 8000) / 1000 = 38 ms a column. The threshold of 8 ms a column makes the result
        // at least 16, so speech cannot make the pan faster than the default.
        if (duration > 8LL * span) {
            delay = (unsigned int)((duration + 8LL * span) / span);
        }
    }

    int start = direction == -1 ? span : 0;
    int end = direction == -1 ? 0 : span;
    int step = direction == -1 ? -1 : 1;
    int column = start;
    bool subtitlesStarted = false;
    // Set back by one delay so that the first column is drawn without waiting.
    unsigned int since = getTicks() - delay;

    tickersDisable();
    while (true) {
        sharedFpsLimiter.mark();
        if (inputGetInput() != -1) {
            endgameEndingStopVoiceOver();
            break;
        }
        if (getTicksSince(since) >= delay) {
            endgameEndingDrawSlide(data + column, width);
            if (subtitlesStarted) {
                endgameEndingRefreshSubtitles();
            }
            windowRefresh(gEndgameEndingSlideWindow);

            // Brightness follows the distance travelled in the first quarter and the distance left
            // in the last one: black at both ends, full in between.
            int fromStart = abs(column - start);
            int toEnd = abs(end - column);
            if (fromStart < fade) {
                endgameEndingScalePalette(palette, fromStart, fade);
            } else if (toEnd < fade) {
                endgameEndingScalePalette(palette, toEnd, fade);
            } else {
                paletteSetEntries(palette);
            }

            if (column == end) {
                break;
            }
            column += step;
            since = getTicks();

            // The column moves by one at a time, so this holds once in a pan, when the fade-in is
            // complete. Speech and subtitles start there and not at the first column.
            if (abs(column - start) == fade) {
                endgameEndingClearSlideFlags();
                if (gEndgameEndingVoiceOverSpeechLoaded) {
                    _gsound_speech_play_preloaded();
                }
                if (gEndgameEndingVoiceOverSubtitlesLoaded) {
                    endgameEndingStartSubtitles();
                    subtitlesStarted = true;
                }
            }
        }
        soundContinueAll();
        screenKitEndFrame();
    }

    tickersEnable();
    debugPrint("\nendgamePlaySlideshow: pan (%s) ended at column %d of %d", name, column, span);
    endgameEndingStopVoiceOver();
    artUnlock(handle);
    paletteFadeTo(gPaletteBlack);
    // Blanked after the fade, so that the last picture does not reappear when the next palette is
    // set.
    bufferFill(gEndgameEndingSlideWindowBuffer, 640, 480, 640, _colorTable[0]);
    windowRefresh(gEndgameEndingSlideWindow);
    endgameWaitForMouseRelease();
}

// The full-screen backing goes after the slide window; the game's palette fades in before
// colour cycling resumes.
static void endgameEndingFadeIn()
{
    if (gEndgameEndingFullWindow != -1) {
        windowDestroy(gEndgameEndingFullWindow);
        gEndgameEndingFullWindow = -1;
    }
    colorPaletteLoad("color.pal");
    paletteFadeTo(_cmap);
}

void endgamePlaySlideshow()
{
    if (endgameEndingInit() != 0) {
        return;
    }

    backgroundSoundDelete();
    ScopedScreenKit kit;
    kit.beforeResume = endgameEndingFadeIn;
    screenKitEnter(&kit, 0, SCREEN_KIT_OWN_PALETTE);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    gameMouseBlankCursor();
    fontSetCurrent(101);
    paletteFadeTo(gPaletteBlack);

    // The backing covers the rest of the screen around the 640 x 480 slide. If it cannot be made,
    // no slide window is created and the show is skipped, though the clean-up below still runs.
    gEndgameEndingFullWindow =
        windowCreate(0, 0, screenGetWidth(), screenGetHeight(), _colorTable[0], WINDOW_TOP_LAYER);
    if (gEndgameEndingFullWindow != -1) {
        screenKitCreateWindow(&kit, (screenGetWidth() - 640) / 2, (screenGetHeight() - 480) / 2,
            640, 480, _colorTable[0], WINDOW_TOP_LAYER);
    }
    gEndgameEndingSlideWindow = kit.window;
    gEndgameEndingSlideWindowBuffer = kit.window != -1 ? windowGetBuffer(kit.window) : nullptr;

    if (gEndgameEndingSlideWindowBuffer != nullptr) {
        speechSetEndCallback(_endgame_voiceover_callback);
        gEndgameEndingSubtitlesEnabled = settings.preferences.subtitles;
        if (gEndgameEndingSubtitlesEnabled) {
            snprintf(gEndgameEndingSubtitlesLocalizedPath,
                sizeof(gEndgameEndingSubtitlesLocalizedPath), "text\\%s\\cuts\\",
                settings.system.language.c_str());
        }

        for (const EndgameEnding &ending : gEndgameEndings) {
            if (gameGetGlobalVar(ending.gvar) != ending.value) {
                continue;
            }
            if (ending.artNum == kPanningArt) {
                endgameEndingRenderPanningScene(ending.direction, ending.voiceOverBaseName);
                continue;
            }
            CacheEntry *handle = nullptr;
            Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, ending.artNum, 0, 0, 0), &handle);
            if (art == nullptr) {
                debugPrint("\nendgamePlaySlideshow: no art %d, slide skipped", ending.artNum);
                continue;
            }
            endgameEndingShowStill(art, ending.artNum, ending.voiceOverBaseName);
            artUnlock(handle);
        }

        endgameEndingFreeSubtitles();
        speechSetEndCallback(nullptr);
        gEndgameEndingSubtitlesEnabled = false;
    }

    // The table lives for one show. The window statics are cleared before the kit ends with this
    // scope, so no later call draws through the old buffer.
    endgameEndingExit();
    gEndgameEndingSlideWindow = -1;
    gEndgameEndingSlideWindowBuffer = nullptr;
    gameMouseUnblankCursor();
}

static void endgameMovieTicker();

static void endgameMovieCallback()
{
    // Starts the follow-up music once: with the end callback and the ticker taken off, the end of
    // that piece triggers nothing here.
    backgroundSoundLoad("10labone", 11, 14, 16);
    backgroundSoundSetEndCallback(nullptr);
    tickersRemove(endgameMovieTicker);
}

static bool gEndgameMovieMusicEnded = false;

static void endgameMovieMusicEndCallback()
{
    gEndgameMovieMusicEnded = true;
}

// The callback comes from inside the sound layer; the next music starts from a ticker instead.
static void endgameMovieTicker()
{
    if (gEndgameMovieMusicEnded) {
        gEndgameMovieMusicEnded = false;
        endgameMovieCallback();
    }
}

static void endgameAskToKeepPlaying()
{
    MessageListItem item;
    item.number = 30;
    if (!messageListGetItem(&gMiscMessageList, &item)) {
        return;
    }

    // The mouse state is recorded before the dialog changes it and is put back in reverse order
    // afterwards.
    bool objectsWereVisible = !isoIsDisabled() && gameMouseObjectsIsVisible();
    if (objectsWereVisible) {
        gameMouseObjectsHide();
    }
    bool cursorWasHidden = cursorIsHidden();
    if (cursorWasHidden) {
        mouseShowCursor();
    }
    int oldCursor = gameMouseGetCursor();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);

    // The table is indexed by 15-bit colours with five bits a channel: red 31, green 18 and blue 8
    // give index 32328.
    int color = _colorTable[(31 << 10) | (18 << 5) | 8];
    if (showDialogBox(item.text, nullptr, 0, 169, 117, color, nullptr, color, MESSAGE_BOX_YES_NO)
        == 0) {
        _game_user_wants_to_quit = 2;
    }

    gameMouseSetCursor(oldCursor);
    if (cursorWasHidden) {
        mouseHideCursor();
    }
    if (objectsWereVisible) {
        gameMouseObjectsShow();
    }
}

int endgamePlayMovie()
{
    backgroundSoundDelete();
    bool isoWasEnabled = isoDisable();
    paletteFadeTo(gPaletteBlack);

    // Cleared before the ticker and the callback go in, so an end left from an earlier run cannot
    // start the second music too soon.
    gEndgameMovieMusicEnded = false;
    tickersAdd(endgameMovieTicker);
    backgroundSoundSetEndCallback(endgameMovieMusicEndCallback);
    backgroundSoundLoad("akiss", 12, 14, 15);
    inputPauseForTocks(3000);

    creditsOpen("credits.txt", -1, false);

    // By now the ticker may have started the second music. Whatever is playing is stopped, and
    // both hooks come off so that they do not act on music played later in the game.
    backgroundSoundDelete();
    backgroundSoundSetEndCallback(nullptr);
    tickersRemove(endgameMovieTicker);
    backgroundSoundDelete();

    colorPaletteLoad("color.pal");
    paletteFadeTo(_cmap);
    // Back on only when it was on: without a map loaded there is nothing to run.
    if (isoWasEnabled) {
        isoEnable();
    }

    endgameAskToKeepPlaying();
    return 0;
}
