#include "endgame.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "db.h"
#include "debug.h"
#include "game.h"
#include "game_movie.h"
#include "random.h"
#include "stat.h"
#include "worldmap.h"

namespace {

constexpr int kDeathEndingNameMax = 15;
constexpr int kDeathEndingFieldCount = 7;

struct EndgameDeathEnding {
    int gvar;
    int value;
    int worldAreaKnown;
    int worldAreaNotKnown;
    int minLevel;
    int percentage;
    char voiceOverBaseName[kDeathEndingNameMax + 1];
    bool enabled;
};

}  // namespace

static std::vector<EndgameDeathEnding> gEndgameDeathEndings;
static char gEndgameDeathEndingFileName[40];

static bool endgameParseInt(const char *text, int *valuePtr)
{
    errno = 0;
    char *end;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *valuePtr = (int)value;
    return true;
}

// 1 for a record, 0 for a comment or a short line, -1 for a line that is wrong.
static int endgameDeathEndingParseLine(char *line, EndgameDeathEnding *entry)
{
    char *start = line;
    while (*start == ' ' || *start == '\t') {
        start++;
    }
    if (*start == '#') {
        return 0;
    }

    char *fields[kDeathEndingFieldCount];
    int count = 0;
    char *save = nullptr;
    for (char *token = strtok_r(start, " \t,", &save);
         token != nullptr && count < kDeathEndingFieldCount;
         token = strtok_r(nullptr, " \t,", &save)) {
        fields[count++] = token;
    }
    if (count < kDeathEndingFieldCount) {
        return 0;
    }

    // Line ends (and a trailing carriage return) would otherwise become part of the name.
    char *name = fields[kDeathEndingFieldCount - 1];
    size_t length = strlen(name);
    while (length > 0 && isspace((unsigned char)name[length - 1])) {
        name[--length] = '\0';
    }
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

int endgameDeathEndingInit()
{
    gEndgameDeathEndings.clear();
    strcpy(gEndgameDeathEndingFileName, "narrator\\nar_5");

    XFile *stream = fileOpen("data\\enddeath.txt", "rt");
    if (stream == nullptr) {
        debugPrint("\nError: endgameDeathEndingInit: unable to open data\\enddeath.txt");
        return -1;
    }

    int rc = 0;
    int lineNumber = 0;
    char line[256];
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        lineNumber++;
        EndgameDeathEnding entry;
        int parsed = endgameDeathEndingParseLine(line, &entry);
        if (parsed < 0) {
            debugPrint(" (data\\enddeath.txt line %d ignored)", lineNumber);
            continue;
        }
        if (parsed == 0) {
            continue;
        }
        try {
            gEndgameDeathEndings.push_back(entry);
        } catch (const std::bad_alloc &) {
            rc = -1;
            break;
        }
    }

    fileClose(stream);
    return rc;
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

    strcpy(gEndgameDeathEndingFileName, "narrator\\");

    int level = pcGetStat(PC_STAT_LEVEL);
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
        chosen = &gEndgameDeathEndings[ENDGAME_DEATH_ENDING_FORCED_INDEX];
    }

    if (chosen == nullptr) {
        if (reason == ENDGAME_DEATH_ENDING_REASON_TIMEOUT) {
            gameMoviePlay(ENDGAME_DEATH_ENDING_TIMEOUT_MOVIE,
                GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT | GAME_MOVIE_PAUSE_MUSIC);
        }

        int roll = randomBetween(0, (int)(totalWeight > INT_MAX ? INT_MAX : totalWeight));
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
        if (chosen == nullptr) {
            chosen = &gEndgameDeathEndings[0];
        }
    }

    strcat(gEndgameDeathEndingFileName, chosen->voiceOverBaseName);
    debugPrint("\nendgameSetupDeathEnding: Death Filename Picked: %s", gEndgameDeathEndingFileName);
}

char *endgameDeathEndingGetFileName()
{
    if (gEndgameDeathEndings.empty()) {
        debugPrint("\nError: endgameSetupDeathEnding: No endgame death info!");
        strcpy(gEndgameDeathEndingFileName, "narrator\\nar_4");
    }
    debugPrint("\nendgameSetupDeathEnding: Death Filename: %s", gEndgameDeathEndingFileName);
    return gEndgameDeathEndingFileName;
}

void endgamePlaySlideshow() { }

int endgamePlayMovie()
{
    return -1;
}
