#include "scripts.h"

#include <algorithm>
#include <limits.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "automap.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "elevator.h"
#include "endgame.h"
#include "export.h"
#include "game.h"
#include "game_dialog.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "input.h"
#include "interpreter.h"
#include "inventory.h"
#include "korva_arrays.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "light.h"
#include "loadsave.h"
#include "managed_window.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "stat.h"
#include "tile.h"
#include "window_dialogs.h"
#include "window_manager.h"
#include "worldmap.h"

// The scripts list, "scripts\scripts.lst": one row per line of at most 259 characters. A line
// names its program before ".int" (at most 13 characters) and may carry "# ... local_vars=N".
static constexpr int SCRIPTS_LIST_NAME_MAX = 13;
static constexpr int SCRIPTS_LIST_LINE_SIZE = 260;
static constexpr int SCRIPT_LOCAL_VARS_MAX = 4096;  // per script; larger counts are data faults
// A program stopped after an error or waiting on another one answers without running.
static constexpr int PROGRAM_FLAGS_HALTED =
    PROGRAM_FLAG_ERROR | PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING;
static constexpr int SPATIAL_MARKER_ART = 3;  // interface art of a self-less spatial
static constexpr int SPATIAL_TILE_MIN = 10;   // hexes below it start no spatial walk
static constexpr int PROTO_MESSAGE_DIALOG_EMPTY = 650;
static constexpr int EXPLOSION_FIXED_PARAM = 20;
static constexpr int DUDE_SID = 0x4000000;  // a critter script on row 0

// The clock: 10 ticks a second.
static constexpr unsigned int GAME_TIME_TICKS_PER_MINUTE = 600;
static constexpr unsigned int GAME_TIME_TICKS_PER_HOUR = 36000;
static constexpr unsigned int GAME_TIME_TICKS_PER_DAY = 864000;
static constexpr unsigned int GAME_TIME_START = 302400;  // 8:24 in the morning of day 0
static constexpr int GAME_TIME_DAYS_PER_YEAR = 365;
static constexpr int GAME_TIME_MONTHS = 12;
static constexpr int GAME_TIME_START_YEAR = 2241;
static constexpr int GAME_TIME_START_MONTH = 6;     // month index
static constexpr int GAME_TIME_START_DAY = 24;      // day index within the month
static constexpr int MAP_UPDATE_EVENT_DELAY = 600;  // ticks
static constexpr unsigned int TICKER_CLOCK_STEP_MS = 100;
static constexpr unsigned int TICKER_MAP_UPDATE_MS = 29999;  // the walk runs once more have passed
static constexpr int COMBAT_STATE_RUNNING = 0x01;
// The timed movies, the ending movie, and the global variables that pick and pay for them.
static constexpr int TIMED_MOVIE_COUNT = 4;
static constexpr int TIMED_MOVIE_FIRST = 12;  // 12..15, one per day limit
static constexpr int TIMED_MOVIE_LAST = 15;
static constexpr int ENDING_MOVIE = 4;
static constexpr int ENDING_MOVIE_FLAGS = 5;
static constexpr int TIMED_MOVIE_FLAGS = 11;
static constexpr int GVAR_ENDING_DUE = 7;
static constexpr int GVAR_LAST_MOVIE_DUE = 494;  // above 2: the last movie whatever the day
static constexpr int GVAR_LOWERED_BY_MOVIE = 47;
static constexpr int TIMED_MOVIE_GVAR_COST = 15;
static constexpr int WORLDMAP_AREA_LEFT = 0;    // hidden before the last movie
static constexpr int WORLDMAP_AREA_SHOWN = 22;  // shown and visited (state 2) before it
static constexpr int QUIT_REQUEST_GAME_OVER = 2;
static constexpr int SCRIPT_WORDS_MAX = 18;  // a record slot of a spatial script

static const int gGameTimeDaysPerMonth[GAME_TIME_MONTHS] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31,
    30, 31 };
static const char *const gMovieTimerKeys[TIMED_MOVIE_COUNT] = { KORVA_CONFIG_MOVIE_TIMER_1_KEY,
    KORVA_CONFIG_MOVIE_TIMER_2_KEY, KORVA_CONFIG_MOVIE_TIMER_3_KEY,
    KORVA_CONFIG_MOVIE_TIMER_4_KEY };
static const int gMovieTimerDefaults[TIMED_MOVIE_COUNT] = { 90, 180, 270, 360 };

struct ScriptListExtent {
    Script scripts[SCRIPT_LIST_EXTENT_SIZE];
    int length;  // records in use: the first ones
    ScriptListExtent *next;
};

// Every extent but the tail is full; the tail is never empty.
struct ScriptList {
    ScriptListExtent *head;
    ScriptListExtent *tail;
    int length;        // extents
    int nextScriptId;  // only grows within a game
};

struct ScriptsListEntry {
    char name[16];
    int localVarsCount;  // 0..SCRIPT_LOCAL_VARS_MAX
};

static const char *const gScriptProcNames[SCRIPT_PROC_COUNT] = { "no_p_proc", "start",
    "spatial_p_proc", "description_p_proc", "pickup_p_proc", "drop_p_proc", "use_p_proc",
    "use_obj_on_p_proc", "use_skill_on_p_proc", "none_x_bad", "none_x_bad", "talk_p_proc",
    "critter_p_proc", "combat_p_proc", "damage_p_proc", "map_enter_p_proc", "map_exit_p_proc",
    "create_p_proc", "destroy_p_proc", "none_x_bad", "none_x_bad", "look_at_p_proc",
    "timed_event_p_proc", "map_update_p_proc", "push_p_proc", "is_dropping_p_proc",
    "combat_is_starting_p_proc", "combat_is_over_p_proc" };

bool gScriptsEnabled;
static unsigned int gGameTime;  // ticks
static constexpr int SCRIPTS_ID_START = 4;
// The counter's ids run below the player's, then on far above the ids that the party and the
// carried items of older games took from 18000 up (which a saved copy may still hold).
static constexpr int SCRIPTS_ID_HIGH_FIRST = 0x100000;
// Far from the int's end: the counter's steps never overflow.
static constexpr int SCRIPTS_ID_MAX = 0xFFFFFF;
// The one source of new object ids, and the last one given: at or above every id of its ranges
// that the game holds, on the map, carried, or in another map's saved copy. A game reset starts it
// over; a load sets it to the slot's before it reads any object.
static int _cur_id = SCRIPTS_ID_START;
static ScriptList gScriptLists[SCRIPT_TYPE_COUNT];
static ScriptsListEntry *gScriptsListEntries;
static int gScriptsListEntriesLength;
static int gScriptsEnumerationElevation;                       // the spatial walk's cursor
static ScriptListExtent *gScriptsEnumerationScriptListExtent;  // null: the walk has ended
static int gScriptsEnumerationScriptIndex;
static bool _scr_SpatialsEnabled = true;
static MessageList _script_dialog_msgs[SCRIPT_DIALOG_MESSAGE_LIST_COUNT];  // empty: not loaded
// The lists from this index on are empty: a map's scripts use a few, and each reset freed all.
static int gScriptDialogMessageListsEnd;
static int gScriptsRemovedSid;  // whose timer events the queue test picks out
// Bumped by every change that moves a record or frees an extent: a record found before stays
// where it was while the count is the same (adding only appends).
static unsigned int gScriptsListChanges;
static unsigned int gScriptsMapRuns;  // map-update runs started, not reset; a mark names one
// The last record found, valid while the changes count is the one it was found at.
static int gScriptsLookupSid = -1;
static ScriptListExtent *gScriptsLookupExtent;
static int gScriptsLookupIndex;
static unsigned int gScriptsLookupChanges;
static ScriptsSeamProbe *gScriptsSeamProbe;
static CombatRequestProbe *gCombatRequestProbe;  // sees combat requests
int gScriptsRequests;
static CombatStartData gScriptsPendingCombatRequest;
static CombatStartData gScriptsCombatStartData;  // the copy the fight runs with
static int gScriptsRequestedElevatorType;
static int gScriptsRequestedElevatorLevel;
static int gScriptsRequestedExplosionTile;
static int gScriptsRequestedExplosionElevation;
static int gScriptsRequestedExplosionMinDamage;
static int gScriptsRequestedExplosionMaxDamage;
static Object *gScriptsRequestedDialogWith;
static Object *gScriptsRequestedLootingBy;
static Object *gScriptsRequestedLootingFrom;
static Object *gScriptsRequestedStealingBy;
static Object *gScriptsRequestedStealingFrom;
static ScriptsRequestProbe *gScriptsRequestProbe;
static char gScriptsEmptyText[] = "";
static char gScriptsErrorText[] = "Error";
static int gStartYear = GAME_TIME_START_YEAR;
static int gStartMonth = GAME_TIME_START_MONTH;  // 0..11
static int gStartDay = GAME_TIME_START_DAY;
static int gMovieTimerDays[TIMED_MOVIE_COUNT] = { 90, 180, 270, 360 };
static char gGameTimeString[7];             // "23:59"
static bool _script_engine_run_critters;    // the ticker runs critters, the clock and the queue
static bool _script_engine_game_mode;       // a game runs
static unsigned int _last_time__;           // real ms of the last clock step
static unsigned int _last_light_time;       // real ms of the last map-update walk
static int _count_;                         // the critter script that ran last
static bool gScriptsTickerFirstRun = true;  // the two times start at the first run
static MessageList gScriptsMessageList;     // "script.msg"

static int sidGetType(int sid)
{
    return (int)((unsigned)sid >> 24);
}

static const ScriptsListEntry *scriptsListRow(int row)
{
    if (row < 0 || row >= gScriptsListEntriesLength) {
        return nullptr;
    }
    return &(gScriptsListEntries[row]);
}

unsigned int gameTimeGetTime()
{
    return gGameTime;
}

void gameTimeSetTime(unsigned int time)
{
    gGameTime = time != 0 ? time : 1;
}

// Jumps of the clock may end the game; the ticker's own steps never do.
static void gameTimeCheckEnd()
{
    if (gGameTime > GAME_TIME_END) {
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_TIMEOUT);
        _game_user_wants_to_quit = QUIT_REQUEST_GAME_OVER;
    }
}

void gameTimeAddTicks(int ticks)
{
    // Wrapped, the clock would read as early in the game: it stops at its last tick instead.
    long long time = (long long)gGameTime + ticks;
    gGameTime = (unsigned int)std::clamp(time, 1LL, (long long)UINT_MAX);
    gameTimeCheckEnd();
}

// The ticker's step: past the game's end too, but not round to the clock's start.
static void gameTimeStep()
{
    if (gGameTime < UINT_MAX) {
        gGameTime++;
    }
}

void gameTimeAddSeconds(int seconds)
{
    gameTimeAddTicks(10 * seconds);
}

void gameTimeGetDate(int *monthPtr, int *dayPtr, int *yearPtr)
{
    unsigned int days = gGameTime / GAME_TIME_TICKS_PER_DAY + (unsigned int)gStartDay;
    int year = gStartYear + (int)(days / GAME_TIME_DAYS_PER_YEAR);
    int day = (int)(days % GAME_TIME_DAYS_PER_YEAR);
    int month = gStartMonth;
    while (day >= gGameTimeDaysPerMonth[month]) {
        day -= gGameTimeDaysPerMonth[month];
        month++;
        if (month == GAME_TIME_MONTHS) {
            month = 0;
            year++;
        }
    }

    if (monthPtr != nullptr) {
        *monthPtr = month + 1;
    }
    if (dayPtr != nullptr) {
        *dayPtr = day + 1;
    }
    if (yearPtr != nullptr) {
        *yearPtr = year;
    }
}

static int gameTimeHours()
{
    return (int)(gGameTime / GAME_TIME_TICKS_PER_HOUR % 24);
}

static int gameTimeMinutes()
{
    return (int)(gGameTime / GAME_TIME_TICKS_PER_MINUTE % 60);
}

int gameTimeGetHour()
{
    return gameTimeHours() * 100 + gameTimeMinutes();
}

char *gameTimeGetTimeString()
{
    snprintf(
        gGameTimeString, sizeof(gGameTimeString), "%d:%02d", gameTimeHours(), gameTimeMinutes());
    return gGameTimeString;
}

static bool scriptsMapIsLoaded()
{
    return gMapHeader.name[0] != '\0';
}

// The next midnight, plus the seconds already gone in this minute.
static int gameTimeQueueMidnight()
{
    int delay = (int)GAME_TIME_TICKS_PER_DAY - gameTimeMinutes() * (int)GAME_TIME_TICKS_PER_MINUTE
        - gameTimeHours() * (int)GAME_TIME_TICKS_PER_HOUR;
    return queueAddEvent(delay, nullptr, nullptr, EVENT_TYPE_GAME_TIME);
}

static int gameTimeQueueMapUpdate()
{
    if (!scriptsMapIsLoaded()) {
        return 0;
    }
    return queueAddEvent(MAP_UPDATE_EVENT_DELAY, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE);
}

int gameTimeScheduleUpdateEvent()
{
    if (gameTimeQueueMidnight() == -1) {
        return -1;
    }
    return gameTimeQueueMapUpdate();
}

int gameTimeEventProcess(Object *owner, void *data)
{
    (void)owner;
    (void)data;
    debugPrint("\nQUEUE PROCESS: Midnight!");

    // The next midnight is queued even now: it alone brings the unjamming, the radiation check
    // and the timed movies back before the next map load or save.
    if (gameMovieIsPlaying()) {
        _queue_clear_type(EVENT_TYPE_GAME_TIME, nullptr);
        gameTimeQueueMidnight();
        return 0;
    }

    objectUnjamAll();
    int movie = -1;
    if (!_gdialogActive()) {
        _scriptsCheckGameEvents(&movie, -1);
    }
    int rc = _critter_check_rads(gDude);

    _queue_clear_type(EVENT_TYPE_GAME_TIME, nullptr);
    if (gameTimeQueueMidnight() == 0) {
        gameTimeQueueMapUpdate();
    }
    return movie != -1 ? 1 : rc;
}

int mapUpdateEventProcess(Object *owner, void *data)
{
    (void)owner;
    (void)data;
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_UPDATE);
    _queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    return gameTimeQueueMapUpdate();
}

// The timed movie due at this day, -1 for none.
static int scriptsDueTimedMovie()
{
    unsigned int days = gGameTime / GAME_TIME_TICKS_PER_DAY;
    if (days >= (unsigned int)gMovieTimerDays[3] || gameGetGlobalVar(GVAR_LAST_MOVIE_DUE) > 2) {
        return TIMED_MOVIE_LAST;
    }
    for (int limit = TIMED_MOVIE_COUNT - 2; limit >= 0; limit--) {
        if (days >= (unsigned int)gMovieTimerDays[limit]) {
            return TIMED_MOVIE_FIRST + limit;
        }
    }
    return -1;
}

static int scriptsPlayTimedMovie(int movie, int window)
{
    if (movie == TIMED_MOVIE_LAST && !gameMovieIsSeen(movie)) {
        wmAreaSetVisibleState(WORLDMAP_AREA_LEFT, 0, true);
        wmAreaSetVisibleState(WORLDMAP_AREA_SHOWN, 1, true);
        wmAreaMarkVisitedState(WORLDMAP_AREA_SHOWN, 2);
    }
    if (gameMovieIsSeen(movie)) {
        tileWindowRefresh();
        return -1;
    }

    if (window != -1) {
        windowHide(window);
    }
    if (gameMoviePlay(movie, TIMED_MOVIE_FLAGS) == -1) {
        // The event happens once, played or not: a movie the game's files lack came back at
        // every midnight, lowering the variable again each time.
        gGameMoviesSeen[movie] = 1;
    }
    if (window != -1) {
        windowShow(window);
    }
    gameSetGlobalVar(
        GVAR_LOWERED_BY_MOVIE, gameGetGlobalVar(GVAR_LOWERED_BY_MOVIE) - TIMED_MOVIE_GVAR_COST);
    tileWindowRefresh();
    return movie;
}

int _scriptsCheckGameEvents(int *moviePtr, int window)
{
    int movie = -1;
    if (gameGetGlobalVar(GVAR_ENDING_DUE) != 0) {
        if (!gameMovieIsSeen(ENDING_MOVIE)) {
            gameMoviePlay(ENDING_MOVIE, ENDING_MOVIE_FLAGS);
            movie = ENDING_MOVIE;
        }
        _game_user_wants_to_quit = QUIT_REQUEST_GAME_OVER;
    } else {
        movie = scriptsDueTimedMovie();
        if (movie == -1) {
            tileWindowRefresh();
        } else {
            movie = scriptsPlayTimedMovie(movie, window);
        }
    }

    if (moviePtr != nullptr) {
        *moviePtr = movie;
    }
    return 0;
}

int scriptsEnable()
{
    if (!_script_engine_game_mode) {
        return -1;
    }
    gScriptsEnabled = true;
    _script_engine_run_critters = true;
    return 0;
}

int scriptsDisable()
{
    gScriptsEnabled = false;
    return 0;
}

void _scr_enable_critters()
{
    _script_engine_run_critters = true;
}

void _scr_disable_critters()
{
    _script_engine_run_critters = false;
}

// The calendar start and the movie day limits from the korva configuration.
static void scriptsReadCalendar()
{
    gStartYear = GAME_TIME_START_YEAR;
    gStartMonth = GAME_TIME_START_MONTH;
    gStartDay = GAME_TIME_START_DAY;
    for (int limit = 0; limit < TIMED_MOVIE_COUNT; limit++) {
        gMovieTimerDays[limit] = gMovieTimerDefaults[limit];
    }
    if (!gKorvaConfigInitialized) {
        return;
    }

    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "StartYear", &gStartYear);
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "StartDay", &gStartDay);
    int month = GAME_TIME_START_MONTH;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "StartMonth", &month);
    // The month indexes the table of month lengths.
    if (month < 0 || month >= GAME_TIME_MONTHS) {
        debugPrint("\nkorva: StartMonth %d is not a month index 0-11, %d is used", month,
            GAME_TIME_START_MONTH);
        month = GAME_TIME_START_MONTH;
    }
    gStartMonth = month;
    for (int limit = 0; limit < TIMED_MOVIE_COUNT; limit++) {
        configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, gMovieTimerKeys[limit],
            &(gMovieTimerDays[limit]));
    }
}

int _script_make_path(char *buffer)
{
    return snprintf(buffer, COMPAT_MAX_PATH, "%sscripts\\", _cd_path_base);
}

// Reads local_vars=N as atoi would, refusing what no script needs.
static int scriptsListParseLocalVars(const char *line, int row)
{
    if (strchr(line, '#') == nullptr) {
        return 0;
    }
    const char *field = strstr(line, "local_vars=");
    if (field == nullptr) {
        return 0;
    }
    long count = strtol(field + strlen("local_vars="), nullptr, 10);
    if (count < 0 || count > SCRIPT_LOCAL_VARS_MAX) {
        debugPrint("\nError: scripts.lst row %d: local_vars=%ld out of range", row, count);
        return 0;
    }
    return (int)count;
}

static XFile *scriptsListOpen()
{
    char path[COMPAT_MAX_PATH];
    int length = _script_make_path(path);
    snprintf(path + length, sizeof(path) - length, "%s", "scripts.lst");
    return fileOpen(path, "rt");
}

int scriptsLoadScriptsList()
{
    XFile *stream = scriptsListOpen();
    if (stream == nullptr) {
        return -1;
    }

    ScriptsListEntry *rows = nullptr;
    int rowCount = 0;
    int capacity = 0;
    char line[SCRIPTS_LIST_LINE_SIZE];
    int rc = 0;
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        if (rowCount == capacity) {
            int grown = capacity == 0 ? 64 : capacity * 2;
            ScriptsListEntry *bigger =
                (ScriptsListEntry *)internal_realloc(rows, sizeof(*rows) * grown);
            if (bigger == nullptr) {
                rc = -1;
                break;
            }
            rows = bigger;
            capacity = grown;
        }

        ScriptsListEntry *row = &(rows[rowCount]);
        memset(row, 0, sizeof(*row));
        const char *extension = strstr(line, ".int");
        if (extension != nullptr) {
            size_t nameLength = (size_t)(extension - line);
            if (nameLength > SCRIPTS_LIST_NAME_MAX) {
                debugPrint("\nError: scripts.lst row %d: name longer than %d characters", rowCount,
                    SCRIPTS_LIST_NAME_MAX);
                rc = -1;
                break;
            }
            memcpy(row->name, line, nameLength);
        }
        row->localVarsCount = scriptsListParseLocalVars(line, rowCount);
        rowCount++;
    }
    fileClose(stream);

    if (rc == -1) {
        internal_free(rows);
        return -1;
    }
    scriptsFreeScriptsList();
    gScriptsListEntries = rows;
    gScriptsListEntriesLength = rowCount;
    return 0;
}

void scriptsFreeScriptsList()
{
    internal_free(gScriptsListEntries);
    gScriptsListEntries = nullptr;
    gScriptsListEntriesLength = 0;
}

// The row's name with ".int" appended into size bytes and cut at a dot (the first or the last);
// false when the list has no such row.
static bool scriptsListRowFileName(int row, char *buffer, size_t size, bool lastDot)
{
    const ScriptsListEntry *entry = scriptsListRow(row);
    if (entry == nullptr) {
        return false;
    }
    if (snprintf(buffer, size, "%s.int", entry->name) < 0) {
        return false;
    }
    char *dot = lastDot ? strrchr(buffer, '.') : strchr(buffer, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    return true;
}

static bool scriptListHasSid(const ScriptList *list, int sid)
{
    for (ScriptListExtent *extent = list->head; extent != nullptr; extent = extent->next) {
        for (int index = 0; index < extent->length; index++) {
            if (extent->scripts[index].sid == sid) {
                return true;
            }
        }
    }
    return false;
}

// The list of a sid's type, or null for -1, the unset marker (logged) and types past the lists.
static ScriptList *scriptListForSid(int sid)
{
    if (sid == -1) {
        return nullptr;
    }
    if (sid == SCRIPT_UNSET_SID) {
        debugPrint("\nERROR: scr_ptr called with UN-SET id #!!!!");
        return nullptr;
    }
    int type = sidGetType(sid);
    return type < SCRIPT_TYPE_COUNT ? &(gScriptLists[type]) : nullptr;
}

// Callers look the same id up several times in a row (set the objects, run, read the overrides):
// the last record found is tried first.
static bool scriptFind(int sid, ScriptListExtent **extentPtr, int *indexPtr)
{
    ScriptList *list = scriptListForSid(sid);
    if (list == nullptr) {
        return false;
    }
    if (sid == gScriptsLookupSid && gScriptsLookupChanges == gScriptsListChanges
        && gScriptsLookupExtent->scripts[gScriptsLookupIndex].sid == sid) {
        *extentPtr = gScriptsLookupExtent;
        *indexPtr = gScriptsLookupIndex;
        return true;
    }

    for (ScriptListExtent *extent = list->head; extent != nullptr; extent = extent->next) {
        for (int index = 0; index < extent->length; index++) {
            if (extent->scripts[index].sid == sid) {
                gScriptsLookupSid = sid;
                gScriptsLookupExtent = extent;
                gScriptsLookupIndex = index;
                gScriptsLookupChanges = gScriptsListChanges;
                *extentPtr = extent;
                *indexPtr = index;
                return true;
            }
        }
    }
    return false;
}

int scriptGetScript(int sid, Script **scriptPtr)
{
    ScriptListExtent *extent;
    int index;
    if (!scriptFind(sid, &extent, &index)) {
        *scriptPtr = nullptr;
        return -1;
    }
    *scriptPtr = &(extent->scripts[index]);
    return 0;
}

// Record position of a list counted from 0 across its extents; null past the end.
static Script *scriptListRecordAt(int type, int position)
{
    ScriptListExtent *extent = gScriptLists[type].head;
    while (extent != nullptr && position >= SCRIPT_LIST_EXTENT_SIZE) {
        extent = extent->next;
        position -= SCRIPT_LIST_EXTENT_SIZE;
    }
    if (extent == nullptr || position >= extent->length) {
        return nullptr;
    }
    return &(extent->scripts[position]);
}

// Every record, list by list in list order, until visit answers true: that record, or null.
template <typename Visit> static Script *scriptsFindRecord(Visit visit)
{
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        for (ScriptListExtent *extent = gScriptLists[type].head; extent != nullptr;
             extent = extent->next) {
            for (int index = 0; index < extent->length; index++) {
                if (visit(&(extent->scripts[index]))) {
                    return &(extent->scripts[index]);
                }
            }
        }
    }
    return nullptr;
}

// Ids read from a map may already use the list's next index: the first free one from it, else the
// first free one below the limit; -1 (logged) when every index is taken.
static int scriptListFreeIndex(const ScriptList *list, int type)
{
    int index = list->nextScriptId;
    while (index < SCRIPT_INDEX_MAX && scriptListHasSid(list, (type << 24) | index)) {
        index++;
    }
    if (index >= SCRIPT_INDEX_MAX) {
        // None is free from the next index up: after that many scripts in one game, a long one
        // would add no more, nor load a save. The first index below that no record uses.
        std::vector<bool> used(SCRIPT_INDEX_MAX);
        for (ScriptListExtent *extent = list->head; extent != nullptr; extent = extent->next) {
            for (int at = 0; at < extent->length; at++) {
                int sid = extent->scripts[at].sid;
                if ((sid >> 24) == type && (sid & 0xFFFFFF) < SCRIPT_INDEX_MAX) {
                    used[sid & 0xFFFFFF] = true;
                }
            }
        }
        index = 0;
        while (index < SCRIPT_INDEX_MAX && used[index]) {
            index++;
        }
    }
    if (index >= SCRIPT_INDEX_MAX) {
        debugPrint("\nError: scr_new: no free script index of type %d!", type);
        return -1;
    }
    return index;
}

int scriptAdd(int *sidPtr, int type)
{
    if (type < 0 || type >= SCRIPT_TYPE_COUNT) {
        return -1;
    }

    ScriptList *list = &(gScriptLists[type]);
    int index = scriptListFreeIndex(list, type);
    if (index == -1) {
        return -1;
    }

    ScriptListExtent *extent = list->tail;
    if (extent == nullptr || extent->length == SCRIPT_LIST_EXTENT_SIZE) {
        ScriptListExtent *added = (ScriptListExtent *)internal_malloc(sizeof(*added));
        if (added == nullptr) {
            return -1;
        }
        memset(added, 0, sizeof(*added));
        if (extent == nullptr) {
            list->head = added;
        } else {
            extent->next = added;
        }
        list->tail = added;
        list->length++;
        extent = added;
    }
    list->nextScriptId++;

    // The link word and the owner id keep what the slot held: the creator sets the owner.
    Script *script = &(extent->scripts[extent->length]);
    script->sid = (type << 24) | index;
    script->builtTile = -1;
    script->radius = -1;
    script->flags = 0;
    script->index = -1;
    script->program = nullptr;
    script->localVarsOffset = -1;
    script->localVarsCount = 0;
    script->returnValue = 0;
    script->action = 0;
    script->fixedParam = 0;
    script->self = nullptr;
    script->source = nullptr;
    script->target = nullptr;
    script->actionBeingUsed = -1;
    script->overrides = 0;
    script->spare1 = 0;
    script->howMuch = 0;
    script->spare2 = 0;
    memset(script->procs, 0, sizeof(script->procs));
    script->mapRun = 0;
    extent->length++;

    *sidPtr = script->sid;
    return 0;
}

static void scriptRemoveLocalVars(Script *removed)
{
    int count = removed->localVarsCount;
    int offset = removed->localVarsOffset;
    if (count <= 0 || gMapLocalVarsLength <= 0 || offset < 0) {
        return;
    }

    // Offsets and counts come from map files: a block past the map's variables is left alone.
    if (mapRemoveLocalVars(offset, count) == -1) {
        debugPrint("\nError: scr_remove_local_vars: block %d+%d outside the map's %d variables!",
            offset, count, gMapLocalVarsLength);
        return;
    }

    scriptsFindRecord([&](Script *script) {
        if (script != removed && script->localVarsOffset > offset) {
            script->localVarsOffset -= count;
        }
        return false;
    });
}

static int scriptEventIsOfRemovedScript(Object *owner, void *data)
{
    ScriptEvent *event = (ScriptEvent *)data;
    return owner == nullptr && event != nullptr && event->sid == gScriptsRemovedSid ? 1 : 0;
}

static void scriptListFreeExtent(ScriptListExtent *extent)
{
    gScriptsListChanges++;
    if (gScriptsEnumerationScriptListExtent == extent) {
        gScriptsEnumerationScriptListExtent = nullptr;
    }
    internal_free(extent);
}

// The tail's last record fills the slot; a tail left empty goes.
static void scriptListFreeSlot(ScriptList *list, ScriptListExtent *extent, int index)
{
    gScriptsListChanges++;
    ScriptListExtent *tail = list->tail;
    if (extent != tail || index != tail->length - 1) {
        extent->scripts[index] = tail->scripts[tail->length - 1];
    }
    tail->length--;
    if (tail->length != 0) {
        return;
    }

    list->length--;
    if (list->head == tail) {
        list->head = nullptr;
        list->tail = nullptr;
    } else {
        ScriptListExtent *previous = list->head;
        while (previous->next != tail) {
            previous = previous->next;
        }
        previous->next = nullptr;
        list->tail = previous;
    }
    scriptListFreeExtent(tail);
}

static void scriptRemoveAt(ScriptList *list, ScriptListExtent *extent, int index)
{
    Script *script = &(extent->scripts[index]);
    _scripts_clear_combat_requests(script);
    scriptRemoveLocalVars(script);

    // A script without a self takes only its own timers, not those of other self-less scripts.
    if (script->self != nullptr) {
        if (queueRemoveEventsByType(script->self, EVENT_TYPE_SCRIPT) == -1) {
            debugPrint("\nERROR Removing Timed Events on scr_remove!!\n");
        }
    } else {
        gScriptsRemovedSid = script->sid;
        _queue_clear_type(EVENT_TYPE_SCRIPT, scriptEventIsOfRemovedScript);
    }

    scriptListFreeSlot(list, extent, index);
}

int scriptRemove(int sid)
{
    if (gScriptsSeamProbe != nullptr) {
        gScriptsSeamProbe(sid, -1);
    }

    ScriptListExtent *extent;
    int index;
    if (!scriptFind(sid, &extent, &index)) {
        return -1;
    }

    Script *script = &(extent->scripts[index]);
    if ((script->flags & SCRIPT_FLAG_FROM_MAP) != 0) {
        script->program = nullptr;
    }
    if ((script->flags & SCRIPT_FLAG_KEPT) != 0) {
        return 0;
    }
    scriptRemoveAt(&(gScriptLists[sidGetType(sid)]), extent, index);
    return 0;
}

void scriptsSetOwnerId(int sid, int ownerId)
{
    scriptsFindRecord([&](Script *script) {
        if (script->sid == sid) {
            script->ownerId = ownerId;
        }
        return false;
    });
}

int scriptsCountRecordsWithSid(int sid)
{
    int count = 0;
    scriptsFindRecord([&](Script *script) {
        count += script->sid == sid ? 1 : 0;
        return false;
    });
    return count;
}

static int scriptMoveToNewSid(Script *script)
{
    int type = sidGetType(script->sid);
    ScriptList *list = &(gScriptLists[type]);
    int index = scriptListFreeIndex(list, type);
    if (index == -1) {
        return -1;
    }
    list->nextScriptId++;
    script->sid = (type << 24) | index;
    return script->sid;
}

int scriptTakeNewSid(int sid)
{
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    return scriptMoveToNewSid(script);
}

int scriptTakeNewSidOfOwner(int sid, int ownerId, int keeperId)
{
    Script *script = scriptsFindRecord(
        [&](Script *each) { return each->sid == sid && each->ownerId == ownerId; });
    // None names the owner: another that is not the keeper's, or none.
    if (script == nullptr) {
        script = scriptsFindRecord(
            [&](Script *each) { return each->sid == sid && each->ownerId != keeperId; });
    }
    return script != nullptr ? scriptMoveToNewSid(script) : -1;
}

void scriptRemoveAllWithSid(int sid)
{
    Script *script;
    while (scriptGetScript(sid, &script) == 0) {
        script->flags &= ~(SCRIPT_FLAG_NOT_SAVED | SCRIPT_FLAG_KEPT);
        scriptRemove(sid);
    }
}

int scriptGetSid(Program *program)
{
    Script *script = scriptsFindRecord([&](Script *each) { return each->program == program; });
    return script != nullptr ? script->sid : -1;
}

Object *scriptGetSelf(Program *program)
{
    Script *script;
    if (scriptGetScript(scriptGetSid(program), &script) == -1) {
        return nullptr;
    }
    if (script->self != nullptr || sidGetType(script->sid) != SCRIPT_TYPE_SPATIAL) {
        return script->self;
    }

    Object *marker;
    if (objectCreateWithFidPid(
            &marker, buildFid(OBJ_TYPE_INTERFACE, SPATIAL_MARKER_ART, 0, 0, 0), -1)
        == -1) {
        return nullptr;
    }
    objectHide(marker, nullptr);
    _obj_toggle_flat(marker, nullptr);
    marker->sid = script->sid;
    objectTakeNewId(marker);
    script->ownerId = marker->id;
    script->self = marker;

    // A marker whose tile no hex has stays off the map.
    for (int elevation = 0; elevation < 3; elevation++) {
        for (Script *spatial = scriptGetFirstSpatialScript(elevation); spatial != nullptr;
             spatial = scriptGetNextSpatialScript()) {
            if (spatial == script) {
                objectSetLocation(marker, builtTileGetTile(script->builtTile), elevation, nullptr);
                return marker;
            }
        }
    }
    return marker;
}

int scriptSetObjects(int sid, Object *source, Object *target)
{
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    script->source = source;
    script->target = target;
    return 0;
}

void scriptSetFixedParam(int sid, int value)
{
    Script *script;
    if (scriptGetScript(sid, &script) == 0) {
        script->fixedParam = value;
    }
}

int scriptSetActionBeingUsed(int sid, int value)
{
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    script->actionBeingUsed = value;
    return 0;
}

bool scriptHasProc(int sid, int proc)
{
    Script *script;
    if (proc < 0 || proc >= SCRIPT_PROC_COUNT || scriptGetScript(sid, &script) == -1) {
        return false;
    }
    return script->procs[proc] != 0;
}

int _scr_find_str_run_info(int row, int *ignored, int sid)
{
    (void)ignored;
    Script *script;
    const ScriptsListEntry *entry = scriptsListRow(row);
    if (entry == nullptr || scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    script->localVarsCount = entry->localVarsCount;
    return 0;
}

static void scriptFetchLocalVarsCount(Script *script)
{
    if (script->localVarsCount == 0) {
        const ScriptsListEntry *entry = scriptsListRow(script->index & 0xFFFFFF);
        if (entry != nullptr) {
            script->localVarsCount = entry->localVarsCount;
        }
    }
}

// The map's index of variable n of the script's block, allocating the block on first use; -1
// for a number outside the block.
static int scriptLocalVarIndex(Script *script, int n)
{
    if (n < 0 || n >= script->localVarsCount) {
        debugPrint("\nError: local var %d outside the script's %d!", n, script->localVarsCount);
        return -1;
    }
    if (script->localVarsOffset == -1) {
        int offset = _map_malloc_local_var(script->localVarsCount);
        if (offset == -1) {
            return -1;
        }
        script->localVarsOffset = offset;
    }
    return script->localVarsOffset + n;
}

int scriptGetLocalVar(int sid, int n, ProgramValue &value)
{
    Script *script;
    int found = scriptGetScript(sid, &script);
    if (sid != -1 && sidGetType(sid) == SCRIPT_TYPE_SYSTEM) {
        debugPrint("\nError! System scripts/Map scripts not allowed local_vars! ");
        char name[SCRIPTS_LIST_NAME_MAX + 8] = "";
        if (found == 0) {
            const ScriptsListEntry *entry = scriptsListRow(script->index & 0xFFFFFF);
            snprintf(name, sizeof(name), "%s.int", entry != nullptr ? entry->name : "");
        }
        debugPrint(":%s\n", name);
        found = -1;
    }

    if (found == 0) {
        scriptFetchLocalVarsCount(script);
        if (script->localVarsCount == 0) {
            return 0;
        }
        int index = scriptLocalVarIndex(script, n);
        if (index != -1 && mapGetLocalVar(index, value) == 0) {
            return 0;
        }
    }

    value = ProgramValue(-1);
    return -1;
}

int scriptSetLocalVar(int sid, int n, ProgramValue &value)
{
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    scriptFetchLocalVarsCount(script);
    if (script->localVarsCount <= 0) {
        return -1;
    }
    int index = scriptLocalVarIndex(script, n);
    if (index == -1) {
        return -1;
    }
    return mapSetLocalVar(index, value);
}

static bool scriptIsSpatialOf(const Script *script, int elevation)
{
    return (script->flags & SCRIPT_FLAG_FROM_MAP) == 0
        && builtTileGetElevation(script->builtTile) == elevation;
}

Script *scriptGetFirstSpatialScript(int elevation)
{
    gScriptsEnumerationElevation = elevation;
    gScriptsEnumerationScriptListExtent = gScriptLists[SCRIPT_TYPE_SPATIAL].head;
    gScriptsEnumerationScriptIndex = 0;
    if (gScriptsEnumerationScriptListExtent == nullptr) {
        return nullptr;
    }

    Script *script = &(gScriptsEnumerationScriptListExtent->scripts[0]);
    return scriptIsSpatialOf(script, elevation) ? script : scriptGetNextSpatialScript();
}

Script *scriptGetNextSpatialScript()
{
    ScriptListExtent *extent = gScriptsEnumerationScriptListExtent;
    int index = gScriptsEnumerationScriptIndex;
    while (extent != nullptr) {
        index++;
        if (index == SCRIPT_LIST_EXTENT_SIZE) {
            extent = extent->next;
            index = 0;
        }
        if (extent == nullptr || index >= extent->length) {
            extent = nullptr;
            break;
        }
        if (scriptIsSpatialOf(&(extent->scripts[index]), gScriptsEnumerationElevation)) {
            break;
        }
    }

    gScriptsEnumerationScriptListExtent = extent;
    gScriptsEnumerationScriptIndex = index;
    return extent != nullptr ? &(extent->scripts[index]) : nullptr;
}

bool scriptsIsCounterId(int id)
{
    return (id >= SCRIPTS_ID_START && id < OBJECT_ID_PLAYER)
        || (id >= SCRIPTS_ID_HIGH_FIRST && id <= SCRIPTS_ID_MAX);
}

// The id the counter would give next, standing at id; -1 when none is left.
static int scriptsFindFreeObjectId(int id)
{
    do {
        id++;
        if (id >= OBJECT_ID_PLAYER && id < SCRIPTS_ID_HIGH_FIRST) {
            id = SCRIPTS_ID_HIGH_FIRST;
        }
        if (id > SCRIPTS_ID_MAX) {
            return -1;
        }
    } while (objectIdInUse(id));
    return id;
}

int scriptsNewObjectId()
{
    int id = scriptsFindFreeObjectId(_cur_id);
    if (id == -1) {
        debugPrint("\nError: new_obj_id: every object id is taken");
        return -1;
    }
    _cur_id = id;
    return id;
}

bool scriptsObjectIdIsLeft()
{
    return scriptsFindFreeObjectId(_cur_id) != -1;
}

bool scriptsObjectIdsAreLeft(int id, int count)
{
    for (; count > 0; count--) {
        id = scriptsFindFreeObjectId(id);
        if (id == -1) {
            return false;
        }
    }
    return true;
}

int scriptsGetLastObjectId()
{
    return _cur_id;
}

bool scriptsLastObjectIdFits(int id)
{
    return id >= SCRIPTS_ID_START && id <= SCRIPTS_ID_MAX;
}

// A save older than the field says nothing of the ids its maps' copies hold: none of them reaches
// the counter's second range.
static int scriptsCounterOfSave(int saved)
{
    return scriptsLastObjectIdFits(saved) ? saved : SCRIPTS_ID_HIGH_FIRST - 1;
}

void scriptsRestoreLastObjectId(int saved)
{
    _cur_id = std::max(_cur_id, scriptsCounterOfSave(saved));
}

void scriptsSettleLastObjectId(int saved)
{
    _cur_id = std::max(scriptsCounterOfSave(saved), objectGetHighestId(scriptsIsCounterId));
}

void scriptsPassObjectId(int id)
{
    if (scriptsIsCounterId(id)) {
        _cur_id = std::max(_cur_id, id);
    }
}

int scriptsClearDudeScript()
{
    if (gDude == nullptr) {
        debugPrint("\nError in scr_clear_dude_script: obj_dude uninitialized!");
        return -1;
    }

    if (gDude->sid != -1) {
        Script *script;
        if (scriptGetScript(gDude->sid, &script) == 0) {
            script->flags &= ~(SCRIPT_FLAG_NOT_SAVED | SCRIPT_FLAG_KEPT);
        }
        scriptRemove(gDude->sid);
        gDude->sid = -1;
    }
    return 0;
}

int scriptsSetDudeScript()
{
    if (scriptsClearDudeScript() == -1) {
        return -1;
    }

    Proto *proto;
    if (protoGetProto(PROTO_DUDE_PID, &proto) == -1) {
        debugPrint("Error in scr_set_dude_script: can't find obj_dude proto!");
        return -1;
    }
    proto->critter.sid = DUDE_SID;

    // The script takes the id the party gives it on every map, so that timers saved with that id
    // find it after a load. A record left with it (the map's saved copy, the party's) goes.
    int sid = partyMemberScriptId(gDude);
    scriptRemoveAllWithSid(sid);
    Script *script;
    _obj_new_sid(gDude, &(gDude->sid));
    if (scriptGetScript(gDude->sid, &script) == -1) {
        debugPrint("Error in scr_set_dude_script: can't find obj_dude script!");
        return -1;
    }
    script->sid = sid;
    gDude->sid = sid;
    script->flags |= SCRIPT_FLAG_NOT_SAVED | SCRIPT_FLAG_KEPT;
    return 0;
}

static void scriptsFreeAllExtents()
{
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        ScriptList *list = &(gScriptLists[type]);
        while (list->head != nullptr) {
            ScriptListExtent *next = list->head->next;
            scriptListFreeExtent(list->head);
            list->head = next;
        }
        list->tail = nullptr;
        list->length = 0;
    }
}

static void scriptsRemoveTimersAndTexts()
{
    _queue_clear_type(EVENT_TYPE_SCRIPT, nullptr);
    _scr_message_free();
}

// The cursor and the map script go with the records; the records left lose their programs with
// the interpreter's list, and load them again on their next run.
static void scriptsForgetPrograms()
{
    gScriptsEnumerationScriptListExtent = nullptr;
    gScriptsEnumerationScriptIndex = 0;
    gMapSid = -1;

    programListFree();
    _exportClearAllVariables();
    scriptsFindRecord([](Script *script) {
        script->program = nullptr;
        script->flags &= ~SCRIPT_FLAG_LOADED;
        return false;
    });
}

int _scr_remove_all()
{
    scriptsRemoveTimersAndTexts();

    // By position, not by sid: two records of a map may share one.
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        ScriptList *list = &(gScriptLists[type]);
        ScriptListExtent *extent = list->head;
        int index = 0;
        while (extent != nullptr) {
            if (index >= extent->length) {
                extent = extent->next;
                index = 0;
            } else if ((extent->scripts[index].flags & SCRIPT_FLAG_KEPT) != 0) {
                index++;
            } else {
                bool lastOfList = extent == list->tail && extent->length == 1;
                scriptRemoveAt(list, extent, index);
                if (lastOfList) {
                    break;
                }
            }
        }
    }

    scriptsForgetPrograms();
    return 0;
}

int _scr_remove_all_force()
{
    scriptsRemoveTimersAndTexts();
    scriptsFreeAllExtents();
    scriptsForgetPrograms();
    // A new or loaded game runs its critters in the order, and hands out the script ids, it
    // would in a fresh session.
    _count_ = 0;
    for (ScriptList &list : gScriptLists) {
        list.nextScriptId = 0;
    }
    return 0;
}

int _scr_header_load()
{
    XFile *stream = scriptsListOpen();
    if (stream == nullptr) {
        return -1;
    }
    fileClose(stream);

    // Records still listed are freed rather than forgotten.
    scriptsFreeAllExtents();
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        gScriptLists[type].nextScriptId = 0;
    }
    return 0;
}

Program *scriptsCreateProgramByName(const char *name)
{
    // Names come from the scripts list: they stay inside the scripts folder.
    if (!compat_path_is_confined(name)) {
        debugPrint("\nError: script name leaves the scripts folder: %s\n", name);
        return nullptr;
    }

    char path[COMPAT_MAX_PATH];
    int length = _script_make_path(path);
    int written = snprintf(path + length, sizeof(path) - length, "%s.int", name);
    if (written < 0 || written >= (int)sizeof(path) - length) {
        return nullptr;
    }

    // The loader raises a fatal script error for a missing file, which would end whatever
    // program runs now: a missing script is only logged.
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("Couldn't open %s for read\n", path);
        return nullptr;
    }
    return programCreateFromStream(path, stream);
}

// Loads the record's program; false (logged) when it does not load.
static bool scriptLoadProgram(Script *script)
{
    char name[16];
    Program *program = nullptr;
    if (scriptsListRowFileName(script->index & 0xFFFFFF, name, sizeof(name), false)) {
        program = scriptsCreateProgramByName(name);
    }
    if (program == nullptr) {
        debugPrint("\nError: exec_script_proc: script load failed!");
        return false;
    }
    script->program = program;
    script->flags |= SCRIPT_FLAG_LOADED;
    return true;
}

// Engine-started procedures running inside one another.
static int gScriptExecDepth = 0;
static constexpr int SCRIPT_EXEC_DEPTH_LIMIT = 32;

// A procedure that makes its critter join or leave the party gives the script another id: the
// record is found again through its self, whose id follows it. A self freed meanwhile may have
// left its record to another object: the serial tells.
static int scriptSidAfterRun(int sid, Object *self, unsigned int serial)
{
    if (self == nullptr) {
        return sid;
    }
    return objectIsLiveWithSerial(self, serial) ? self->sid : -1;
}

int scriptExecProc(int sid, int proc)
{
    return scriptExecProcFollowing(&sid, proc);
}

int scriptExecProcFollowing(int *sidPtr, int proc)
{
    int &sid = *sidPtr;
    if (gScriptsSeamProbe != nullptr) {
        gScriptsSeamProbe(sid, proc);
    }

    Script *script;
    if (!gScriptsEnabled || sid == -1 || proc < 0 || proc >= SCRIPT_PROC_COUNT
        || scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    script->overrides = 0;
    // Only a self that names the script is followed.
    Object *self = objectIsLive(script->self) && script->self->sid == sid ? script->self : nullptr;
    unsigned int serial = self != nullptr ? self->serial : 0;

    bool loadedNow = false;
    if ((script->flags & SCRIPT_FLAG_LOADED) == 0) {
        if (!scriptLoadProgram(script)) {
            return -1;
        }
        loadedNow = true;
    }

    Program *program = script->program;
    if (program == nullptr) {
        return -1;
    }
    if ((program->flags & PROGRAM_FLAGS_HALTED) != 0) {
        return 0;
    }

    int entry = script->procs[proc];
    if (entry == -1) {
        return -1;
    }

    if (script->target == nullptr) {
        script->target = script->self;
    }
    script->flags |= SCRIPT_FLAG_STARTED;

    if (loadedNow) {
        for (int index = 0; index < SCRIPT_PROC_COUNT; index++) {
            int found = programFindProcedure(program, gScriptProcNames[index]);
            script->procs[index] = found != -1 ? found : 0;
        }
        script->action = 0;
        runProgram(program);
        _interpret(program, -1);

        // The top-level code may have removed records (this one moved or gone) or the programs.
        sid = scriptSidAfterRun(sid, self, serial);
        if (scriptGetScript(sid, &script) == -1 || script->program != program) {
            return 0;
        }
        entry = script->procs[proc];
    }

    // A procedure that makes the engine run a procedure of its own again (a drop from its own
    // start, say) would recurse until the stack runs out: a hostile script must not crash us.
    if (gScriptExecDepth >= SCRIPT_EXEC_DEPTH_LIMIT) {
        debugPrint("\nScript Error: %s: procedures nested %d deep, %s not run", program->name,
            gScriptExecDepth, gScriptProcNames[proc]);
        return -1;
    }
    script->action = proc;
    gScriptExecDepth++;
    _executeProcedure(program, entry != 0 ? entry : 1);
    gScriptExecDepth--;

    sid = scriptSidAfterRun(sid, self, serial);
    if (scriptGetScript(sid, &script) == 0) {
        script->source = nullptr;
    }
    return 0;
}

// A game load runs procedures of the records it read: each keeps the words a run sets as the slot
// has them (the procedure last run, the overrides, the fixed parameter it was last handed, whether
// it was ever started).
// handed: the fixed parameter the run is handed, if any.
static void scriptExecProcKeepingWords(int *sidPtr, int proc, const int *handed)
{
    Script *script;
    if (scriptGetScript(*sidPtr, &script) == -1) {
        return;
    }
    const bool loading = _isLoadingGame();
    const Script kept = *script;
    if (handed != nullptr) {
        script->fixedParam = *handed;
    }
    scriptExecProcFollowing(sidPtr, proc);
    if (loading && scriptGetScript(*sidPtr, &script) == 0) {
        script->action = kept.action;
        script->overrides = kept.overrides;
        script->fixedParam = kept.fixedParam;
        script->flags = (script->flags & ~SCRIPT_FLAG_STARTED) | (kept.flags & SCRIPT_FLAG_STARTED);
    }
}

int scriptsExecStartProc()
{
    // By position, the count read afresh: a start procedure may add or remove records.
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        for (int position = 0;; position++) {
            Script *script = scriptListRecordAt(type, position);
            if (script == nullptr) {
                break;
            }
            int sid = script->sid;
            scriptExecProcKeepingWords(&sid, SCRIPT_PROC_START, nullptr);
        }
    }
    return 0;
}

int scriptsExecSpatialProc(Object *object, int tile, int elevation)
{
    if (object == nullptr || object == gGameMouseBouncingCursor || object == gGameMouseHexCursor
        || (object->flags & (OBJECT_HIDDEN | OBJECT_FLAT)) != 0 || tile < SPATIAL_TILE_MIN
        || !_scr_SpatialsEnabled) {
        return 0;
    }

    _scr_SpatialsEnabled = false;
    int builtTile = builtTileCreate(tile, elevation);
    for (Script *script = scriptGetFirstSpatialScript(elevation); script != nullptr;
         script = scriptGetNextSpatialScript()) {
        bool covers = script->builtTile == builtTile
            || (script->radius != 0
                && tileDistanceBetween(builtTileGetTile(script->builtTile), tile)
                    <= script->radius);
        if (covers) {
            int sid = script->sid;
            scriptSetObjects(sid, object, nullptr);
            scriptExecProc(sid, SCRIPT_PROC_SPATIAL);
        }
    }
    _scr_SpatialsEnabled = true;
    return 1;
}

void scriptsExecMapUpdateScripts(int proc)
{
    if (proc < 0 || proc >= SCRIPT_PROC_COUNT) {
        return;
    }
    korva_gl_scr_exec_map_update_scripts(proc);

    _scr_SpatialsEnabled = false;
    int fixedParam = 0;
    if (proc == SCRIPT_PROC_MAP_ENTER) {
        fixedParam = (gMapHeader.flags & MAP_SAVED) == 0 ? 1 : 0;
    } else {
        scriptExecProc(gMapSid, proc);
    }

    // The records that run are marked before any runs, and found by the mark: a join or a leave
    // on the way gives a record another number, and may give its old number to another.
    unsigned int run = ++gScriptsMapRuns;
    if (run == 0) {
        run = ++gScriptsMapRuns;
    }
    // Only scripts that have run have their entries filled: those that never ran are left out.
    scriptsFindRecord([&](Script *script) {
        if (script->sid != gMapSid && script->procs[proc] > 0) {
            script->mapRun = run;
        }
        return false;
    });

    Script *script;
    while ((script = scriptsFindRecord([&](Script *each) { return each->mapRun == run; }))
        != nullptr) {
        script->mapRun = 0;
        int sid = script->sid;
        scriptExecProcKeepingWords(
            &sid, proc, proc == SCRIPT_PROC_MAP_ENTER ? &fixedParam : nullptr);
    }
    _scr_SpatialsEnabled = true;
}

void scriptsExecMapEnterProc()
{
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_ENTER);
}

void scriptsExecMapExitProc()
{
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_EXIT);
}

void scriptsExecMapUpdateProc()
{
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_UPDATE);
}

bool _scr_end_combat()
{
    if (gMapSid == 0 || gMapSid == -1) {
        return false;
    }

    int team = _combat_player_knocked_out_by();
    if (team == -1) {
        return false;
    }

    scriptSetFixedParam(gMapSid, team);
    scriptExecProc(gMapSid, SCRIPT_PROC_COMBAT);

    Script *script;
    return scriptGetScript(gMapSid, &script) == 0 && script->overrides != 0;
}

// A script that never ran runs "start" once so that its procedure entries are known.
static Script *scriptWithDamageProc(int type, int position)
{
    Script *script = scriptListRecordAt(type, position);
    if (script == nullptr || script->procs[SCRIPT_PROC_DAMAGE] > 0) {
        return script;
    }
    if ((script->flags & SCRIPT_FLAG_LOADED) != 0) {
        return nullptr;
    }
    int sid = script->sid;
    scriptExecProc(sid, SCRIPT_PROC_START);
    if (scriptGetScript(sid, &script) == -1 || script->procs[SCRIPT_PROC_DAMAGE] <= 0) {
        return nullptr;
    }
    return script;
}

int _scr_explode_scenery(Object *object, int tile, int radius, int elevation)
{
    if (gScriptLists[SCRIPT_TYPE_ITEM].length + gScriptLists[SCRIPT_TYPE_SPATIAL].length == 0) {
        return 0;
    }

    // Start procedures may add records: the list grows with them.
    std::vector<int> sids;
    _scr_SpatialsEnabled = false;
    try {
        static const int types[] = { SCRIPT_TYPE_ITEM, SCRIPT_TYPE_SPATIAL };
        for (int type : types) {
            for (int position = 0; scriptListRecordAt(type, position) != nullptr; position++) {
                Script *script = scriptWithDamageProc(type, position);
                if (script == nullptr) {
                    continue;
                }

                int hex;
                int hexElevation;
                if (type == SCRIPT_TYPE_ITEM) {
                    if (script->self == nullptr) {
                        continue;
                    }
                    hex = script->self->tile;
                    hexElevation = script->self->elevation;
                } else {
                    hex = builtTileGetTile(script->builtTile);
                    hexElevation = builtTileGetElevation(script->builtTile);
                }
                if (hexElevation == elevation && tileDistanceBetween(hex, tile) <= radius) {
                    sids.push_back(script->sid);
                }
            }
        }
    } catch (const std::bad_alloc &) {
        _scr_SpatialsEnabled = true;
        return -1;
    }

    for (int sid : sids) {
        scriptSetFixedParam(sid, EXPLOSION_FIXED_PARAM);
        scriptSetObjects(sid, nullptr, object);
        scriptExecProc(sid, SCRIPT_PROC_DAMAGE);
    }
    _scr_SpatialsEnabled = true;
    return 0;
}

void _scr_spatials_enable()
{
    _scr_SpatialsEnabled = true;
}

void _scr_spatials_disable()
{
    _scr_SpatialsEnabled = false;
}

// The dialogue list of a list number, loaded and filtered on first use; null (logged) when it
// cannot be had.
static MessageList *scriptsDialogMessageList(int list)
{
    MessageList *messageList = &(_script_dialog_msgs[list - 1]);
    if (messageList->count != 0) {
        return messageList;
    }

    char name[20];
    if (!scriptsListRowFileName(list - 1, name, sizeof(name), true)) {
        return nullptr;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "dialog\\%s.msg", name);
    gScriptDialogMessageListsEnd = std::max(gScriptDialogMessageListsEnd, list);

    if (!messageListLoad(messageList, path)) {
        debugPrint("\nError loading script dialog message file!");
        messageListFree(messageList);
        return nullptr;
    }
    if (!messageListFilterBadwords(messageList)) {
        debugPrint("\nError filtering script dialog message file!");
        messageListFree(messageList);
        return nullptr;
    }
    messageListFilterGenderWords(
        messageList, gDude != nullptr ? critterGetStat(gDude, STAT_GENDER) : 0);
    return messageList;
}

char *_scr_get_msg_str(int list, int num)
{
    return _scr_get_msg_str_speech(list, num, 0);
}

char *_scr_get_msg_str_speech(int list, int num, int speech)
{
    if ((list == 0 && num == 0) || (list == -1 && num == -1)) {
        return gScriptsEmptyText;
    }
    if (list == -2 && num == -2) {
        return messageListRepositoryGetMsg(STANDARD_MESSAGE_LIST_PROTO, PROTO_MESSAGE_DIALOG_EMPTY);
    }

    MessageList *messageList = nullptr;
    if (list >= 1 && list <= SCRIPT_DIALOG_MESSAGE_LIST_COUNT) {
        messageList = scriptsDialogMessageList(list);
    }
    if (messageList == nullptr) {
        debugPrint("\nERROR: message_str: can't find message file: List: %d!", list);
        return nullptr;
    }

    MessageListItem item;
    item.number = num;
    if (!messageListGetItem(messageList, &item)) {
        debugPrint("\nError: can't find message: List: %d, Num: %d!", list, num);
        return gScriptsErrorText;
    }

    if (((gGameDialogHeadFid & 0xF000000) >> 24) == OBJ_TYPE_HEAD && speech != 0
        && _gdialogActive()) {
        if (item.audio == nullptr || item.audio[0] == '\0') {
            debugPrint("Missing speech name: %d\n", item.number);
        } else if ((item.flags & MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED) != 0) {
            gameDialogStartLips(nullptr);
        } else {
            gameDialogStartLips(item.audio);
        }
    }
    return item.text;
}

int _scr_message_free()
{
    for (int index = 0; index < gScriptDialogMessageListsEnd; index++) {
        MessageList *messageList = &(_script_dialog_msgs[index]);
        if (messageList->count != 0 && !messageListFree(messageList)) {
            debugPrint("\nERROR in scr_message_free!");
            return -1;
        }
    }
    gScriptDialogMessageListsEnd = 0;
    return 0;
}

// One critter_p_proc a run, in list order, the first after the last.
static void scriptsRunNextCritter()
{
    int count = 0;
    for (ScriptListExtent *extent = gScriptLists[SCRIPT_TYPE_CRITTER].head; extent != nullptr;
         extent = extent->next) {
        count += extent->length;
    }
    if (count == 0) {
        _count_ = 0;
        return;
    }

    _count_++;
    if (_count_ >= count) {
        _count_ = 0;
    }
    Script *script = scriptListRecordAt(SCRIPT_TYPE_CRITTER, _count_);
    if (script != nullptr) {
        scriptExecProc(script->sid, SCRIPT_PROC_CRITTER);
    }
}

// Steps the clock; false when the run stops here.
static bool scriptsStepClock(bool inCombat)
{
    unsigned int now = compat_timeGetTime();
    if (gameGetState() == GAME_STATE_DIALOG) {
        if (getTicksBetween(now, _last_time__) < TICKER_CLOCK_STEP_MS) {
            return false;
        }
        _last_time__ = now;
        if (!inCombat) {
            gameTimeStep();
        }
        return true;
    }

    if (getTicksBetween(now, _last_light_time) > TICKER_MAP_UPDATE_MS) {
        _last_light_time = now;
        scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_UPDATE);
    }

    now = compat_timeGetTime();
    if (getTicksBetween(now, _last_time__) >= TICKER_CLOCK_STEP_MS) {
        _last_time__ = now;
        if ((gCombatState & COMBAT_STATE_RUNNING) == 0) {
            gameTimeStep();
        }
        return true;
    }
    return !inCombat;
}

void _doBkProcesses()
{
    if (gScriptsTickerFirstRun) {
        gScriptsTickerFirstRun = false;
        _last_time__ = compat_timeGetTime();
        _last_light_time = _last_time__;
    }

    if (gScriptsEnabled) {
        _updatePrograms();
    }
    _updateWindows();

    if (!gScriptsEnabled || !_script_engine_run_critters || _gdialogActive()
        || gameMovieIsPlaying()) {
        return;
    }

    bool inCombat = (gCombatState & COMBAT_STATE_RUNNING) != 0;
    if (!inCombat) {
        scriptsRunNextCritter();
    }
    if (!scriptsStepClock(inCombat)) {
        return;
    }

    // A handler that stops a run ends only that call; each call runs at least one event.
    while (queueHasEventDueBy(gGameTime)) {
        queueProcessEvents();
    }
}

// The scripts block, each type 0..4 in turn, all big-endian:
//   int32 N (records of the type)
//   ceil(N / 16) extents: 16 record slots, int32 records in use, int32 next (0)
// A record slot, laid out by its own sid's type: sid, link, [spatial: built tile, radius],
// [timed: time], flags, list index, program (0), owner id, local variables offset and count,
// return value, action, fixed parameter, action being used, overrides, spare, how much, spare.

// The slot's words in file order; their count.
static int scriptSlotWords(Script *script, int *words[SCRIPT_WORDS_MAX], int *program)
{
    int count = 0;
    words[count++] = &(script->sid);
    words[count++] = &(script->link);
    int type = sidGetType(script->sid);
    if (type == SCRIPT_TYPE_SPATIAL) {
        words[count++] = &(script->builtTile);
        words[count++] = &(script->radius);
    } else if (type == SCRIPT_TYPE_TIMED) {
        words[count++] = &(script->time);
    }
    int *rest[] = { &(script->flags), &(script->index), program, &(script->ownerId),
        &(script->localVarsOffset), &(script->localVarsCount), &(script->returnValue),
        &(script->action), &(script->fixedParam), &(script->actionBeingUsed), &(script->overrides),
        &(script->spare1), &(script->howMuch), &(script->spare2) };
    for (int *word : rest) {
        words[count++] = word;
    }
    return count;
}

int scriptListExtentWrite(ScriptListExtent *extent, XFile *stream)
{
    for (int index = 0; index < SCRIPT_LIST_EXTENT_SIZE; index++) {
        // A slot past the count holds whatever a removal left: a blank one is written instead.
        // A record goes without the loaded mark, which every load takes off.
        Script written;
        memset(&written, 0, sizeof(written));
        if (index < extent->length) {
            written = extent->scripts[index];
            written.flags &= ~SCRIPT_FLAG_LOADED;
        }
        int program = 0;
        int *words[SCRIPT_WORDS_MAX];
        int count = scriptSlotWords(&written, words, &program);
        for (int word = 0; word < count; word++) {
            if (fileWriteInt32(stream, *words[word]) == -1) {
                return -1;
            }
        }
    }
    if (fileWriteInt32(stream, extent->length) == -1 || fileWriteInt32(stream, 0) == -1) {
        return -1;
    }
    return 0;
}

// Offsets and counts come from the file: a block outside the map's variables is dropped.
static void scriptCheckLocalVars(Script *script)
{
    long long offset = script->localVarsOffset;
    long long count = script->localVarsCount;
    bool inside = count >= 0
        && (offset == -1 || (offset >= 0 && offset + count <= (long long)gMapLocalVarsLength));
    if (!inside) {
        debugPrint("\nError: script %x: local variables %lld+%lld outside the map's %d!",
            (unsigned)script->sid, offset, count, gMapLocalVarsLength);
        script->localVarsOffset = -1;
        script->localVarsCount = 0;
    }
}

int scriptListExtentRead(ScriptListExtent *extent, XFile *stream)
{
    for (int index = 0; index < SCRIPT_LIST_EXTENT_SIZE; index++) {
        Script *script = &(extent->scripts[index]);
        if (fileReadInt32(stream, &(script->sid)) == -1) {
            return -1;
        }
        // The type decides the layout: an unknown one leaves the rest unreadable.
        if (sidGetType(script->sid) >= SCRIPT_TYPE_COUNT) {
            debugPrint("\nError: scripts block: slot %d has sid %x of no script type", index,
                (unsigned)script->sid);
            return -1;
        }
        int program;
        int *words[SCRIPT_WORDS_MAX];
        int count = scriptSlotWords(script, words, &program);
        for (int word = 1; word < count; word++) {
            if (fileReadInt32(stream, words[word]) == -1) {
                return -1;
            }
        }

        script->program = nullptr;
        script->self = nullptr;
        script->source = nullptr;
        script->target = nullptr;
        memset(script->procs, 0, sizeof(script->procs));
        script->mapRun = 0;
        // The map's own file: the count comes from the scripts list again.
        if ((gMapHeader.flags & MAP_SAVED) == 0) {
            script->localVarsCount = 0;
        }
    }

    int next;
    if (fileReadInt32(stream, &(extent->length)) == -1 || fileReadInt32(stream, &next) == -1) {
        return -1;
    }
    if (extent->length < 0 || extent->length > SCRIPT_LIST_EXTENT_SIZE) {
        debugPrint("\nError: scripts block: extent count %d outside 0-%d", extent->length,
            SCRIPT_LIST_EXTENT_SIZE);
        return -1;
    }
    extent->next = nullptr;
    return 0;
}

// The player's record is not: a load makes it anew at its list's end, wherever a map's copy held
// it, and a save then writes the others in another order.
static bool scriptIsSaved(const Script *script)
{
    return (script->flags & SCRIPT_FLAG_NOT_SAVED) == 0
        && (gDude == nullptr || gDude->sid == -1 || script->sid != gDude->sid);
}

// Walking from the front, each unsaved record changes places with the last saved one after it.
static void scriptListMoveUnsavedBack(int type)
{
    int back = 0;
    for (ScriptListExtent *extent = gScriptLists[type].head; extent != nullptr;
         extent = extent->next) {
        back += extent->length;
    }
    back--;

    for (int front = 0; front < back; front++) {
        Script *script = scriptListRecordAt(type, front);
        if (script == nullptr || scriptIsSaved(script)) {
            continue;
        }
        Script *last = nullptr;
        while (back > front) {
            last = scriptListRecordAt(type, back);
            if (last != nullptr && scriptIsSaved(last)) {
                break;
            }
            back--;
        }
        if (back <= front) {
            break;
        }
        Script swapped = *script;
        *script = *last;
        *last = swapped;
        back--;
        gScriptsListChanges++;
    }
}

static int scriptListSave(int type, XFile *stream)
{
    scriptListMoveUnsavedBack(type);

    int saved = 0;
    for (ScriptListExtent *extent = gScriptLists[type].head; extent != nullptr;
         extent = extent->next) {
        for (int index = 0; index < extent->length; index++) {
            if (scriptIsSaved(&(extent->scripts[index]))) {
                saved++;
            }
        }
    }
    if (fileWriteInt32(stream, saved) == -1) {
        return -1;
    }

    int left = saved;
    for (ScriptListExtent *extent = gScriptLists[type].head; extent != nullptr && left > 0;
         extent = extent->next) {
        int length = extent->length;
        if (left < SCRIPT_LIST_EXTENT_SIZE) {
            extent->length = left;
        }
        int rc = scriptListExtentWrite(extent, stream);
        extent->length = length;
        if (rc == -1) {
            return -1;
        }
        left -= SCRIPT_LIST_EXTENT_SIZE;
    }
    return 0;
}

int scriptSaveAll(XFile *stream)
{
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        if (scriptListSave(type, stream) == -1) {
            return -1;
        }
    }
    return 0;
}

// One type's records; kept: they replace the list, else they are read past.
static int scriptListLoad(int type, XFile *stream, bool kept)
{
    // The block replaces the list: records still kept (a carried item's, whose copy the party
    // holds) are freed, not dropped.
    ScriptList *list = &(gScriptLists[type]);
    for (ScriptListExtent *extent = list->head; kept && extent != nullptr;) {
        ScriptListExtent *next = extent->next;
        internal_free(extent);
        extent = next;
    }
    if (kept) {
        list->head = nullptr;
        list->tail = nullptr;
        list->length = 0;
    }

    int count;
    if (fileReadInt32(stream, &count) == -1) {
        return -1;
    }
    if (count < 0) {
        debugPrint("\nError: scripts block: %d records of type %d", count, type);
        return -1;
    }

    // Extents are linked only once read whole; empty ones hold nothing and are dropped.
    int extents = (count + SCRIPT_LIST_EXTENT_SIZE - 1) / SCRIPT_LIST_EXTENT_SIZE;
    for (int index = 0; index < extents; index++) {
        ScriptListExtent *extent = (ScriptListExtent *)internal_malloc(sizeof(*extent));
        if (extent == nullptr) {
            return -1;
        }
        if (scriptListExtentRead(extent, stream) == -1) {
            internal_free(extent);
            return -1;
        }
        if (extent->length == 0 || !kept) {
            internal_free(extent);
            continue;
        }

        for (int slot = 0; slot < extent->length; slot++) {
            extent->scripts[slot].flags &= ~SCRIPT_FLAG_LOADED;
            scriptCheckLocalVars(&(extent->scripts[slot]));
        }
        if (list->tail == nullptr) {
            list->head = extent;
        } else {
            list->tail->next = extent;
        }
        list->tail = extent;
        list->length++;
    }
    return 0;
}

static int scriptLoadBlock(XFile *stream, bool kept)
{
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        if (scriptListLoad(type, stream, kept) == -1) {
            return -1;
        }
    }
    return 0;
}

int scriptLoadAll(XFile *stream)
{
    gScriptsListChanges++;
    return scriptLoadBlock(stream, true);
}

int scriptReadPastAll(XFile *stream)
{
    return scriptLoadBlock(stream, false);
}

int scriptsSaveGameGlobalVars(XFile *stream)
{
    return fileWriteInt32List(stream, gGameGlobalVars, gGameGlobalVarsLength);
}

int scriptsLoadGameGlobalVars(XFile *stream)
{
    return fileReadInt32List(stream, gGameGlobalVars, gGameGlobalVarsLength);
}

int scriptsSkipGameGlobalVars(XFile *stream)
{
    if (gGameGlobalVarsLength <= 0) {
        return 0;
    }
    int *values = (int *)internal_malloc(sizeof(*values) * (size_t)gGameGlobalVarsLength);
    if (values == nullptr) {
        return -1;
    }
    int rc = fileReadInt32List(stream, values, gGameGlobalVarsLength);
    internal_free(values);
    return rc;
}

static bool scriptsInitMessageLists()
{
    if (!messageListInit(&gScriptsMessageList)) {
        return false;
    }
    for (int index = 0; index < gScriptDialogMessageListsEnd; index++) {
        if (!messageListInit(&(_script_dialog_msgs[index]))) {
            return false;
        }
    }
    return true;
}

static int scriptsDebugOutput(char *text)
{
    return _win_debug(text);
}

int scriptsInit()
{
    if (!scriptsInitMessageLists()) {
        return -1;
    }
    _scr_remove_all();
    _interpretOutputFunc(scriptsDebugOutput);
    interpreterRegisterOpcodeHandlers();
    _scr_header_load();
    scriptsClearPendingRequests();
    _partyMemberClear();
    if (scriptsLoadScriptsList() == -1) {
        return -1;
    }
    messageListRepositorySetStandardMessageList(
        STANDARD_MESSAGE_LIST_SCRIPTS, &gScriptsMessageList);
    scriptsReadCalendar();
    return 0;
}

int _scr_game_init()
{
    if (!messageListInit(&gScriptsMessageList)) {
        debugPrint("\nError initing script message file!");
        return -1;
    }
    for (int index = 0; index < gScriptDialogMessageListsEnd; index++) {
        if (!messageListInit(&(_script_dialog_msgs[index]))) {
            debugPrint("\nERROR IN SCRIPT_DIALOG_MSGS!");
            return -1;
        }
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%sscript.msg", gMessagePathPrefix);
    if (!messageListLoad(&gScriptsMessageList, path)) {
        debugPrint("\nError loading script message file!");
        return -1;
    }

    gScriptsEnabled = true;
    _script_engine_game_mode = true;
    gameTimeSetTime(GAME_TIME_START);
    gScriptsTickerFirstRun = true;
    tickersAdd(_doBkProcesses);

    if (scriptsSetDudeScript() == -1) {
        return -1;
    }
    _scr_SpatialsEnabled = true;
    scriptsClearPendingRequests();
    messageListRepositorySetStandardMessageList(
        STANDARD_MESSAGE_LIST_SCRIPTS, &gScriptsMessageList);
    return 0;
}

int _scr_reset()
{
    _scr_remove_all();
    scriptsClearPendingRequests();
    _partyMemberClear();
    return 0;
}

// The end of a game up to the player's script, which the callers treat differently.
static void scriptsEndGame()
{
    _script_engine_game_mode = false;
    gScriptsEnabled = false;
    _script_engine_run_critters = false;
    _scr_message_free();
    _scr_remove_all();
    programListFree();
    tickersRemove(_doBkProcesses);
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SCRIPTS, nullptr);
    messageListFree(&gScriptsMessageList);
}

int _scr_game_exit()
{
    scriptsEndGame();
    if (scriptsClearDudeScript() == -1) {
        return -1;
    }
    scriptsClearPendingRequests();
    return 0;
}

int scriptsReset()
{
    debugPrint("\nScripts: [Game Reset]");
    // A new game hands out the ids a fresh session would; a load then restores the save's.
    _cur_id = SCRIPTS_ID_START;
    scriptsEndGame();
    scriptsClearDudeScript();
    scriptsClearPendingRequests();
    _scr_game_init();
    _partyMemberClear();
    _scr_remove_all_force();
    return scriptsSetDudeScript();
}

int scriptsExit()
{
    // The next start gives ids as a new program does.
    _cur_id = SCRIPTS_ID_START;
    gScriptsEnabled = false;
    _script_engine_run_critters = false;
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SCRIPTS, nullptr);
    if (!messageListFree(&gScriptsMessageList)) {
        debugPrint("\nError exiting script message file!");
        return -1;
    }

    _scr_remove_all();
    _scr_remove_all_force();
    _interpretClose();
    programListFree();
    scriptsClearPendingRequests();
    scriptsFreeScriptsList();
    return 0;
}

void scriptsClearPendingRequests()
{
    gScriptsRequests = 0;
    gScriptsPendingCombatRequest = {};
    gScriptsCombatStartData = {};
    gScriptsRequestedElevatorType = 0;
    gScriptsRequestedElevatorLevel = 0;
    gScriptsRequestedExplosionTile = 0;
    gScriptsRequestedExplosionElevation = 0;
    gScriptsRequestedExplosionMinDamage = 0;
    gScriptsRequestedExplosionMaxDamage = 0;
    gScriptsRequestedDialogWith = nullptr;
    gScriptsRequestedLootingBy = nullptr;
    gScriptsRequestedLootingFrom = nullptr;
    gScriptsRequestedStealingBy = nullptr;
    gScriptsRequestedStealingFrom = nullptr;
}

int _scripts_clear_combat_requests(Script *script)
{
    if ((gScriptsRequests & SCRIPT_REQUEST_COMBAT) != 0
        && gScriptsPendingCombatRequest.attacker == script->self) {
        gScriptsRequests &= ~(SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_LOCKED);
    }
    return 0;
}

void scriptsForgetObject(Object *object)
{
    scriptsFindRecord([object](Script *script) {
        for (Object **field : { &script->self, &script->source, &script->target }) {
            if (*field == object) {
                *field = nullptr;
            }
        }
        return false;
    });

    // A request naming the object has nothing left to act on.
    if ((gScriptsRequests & SCRIPT_REQUEST_COMBAT) != 0
        && (gScriptsPendingCombatRequest.attacker == object
            || gScriptsPendingCombatRequest.defender == object)) {
        gScriptsRequests &= ~(SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_LOCKED);
        gScriptsPendingCombatRequest = {};
    }
    if (gScriptsRequestedDialogWith == object) {
        gScriptsRequestedDialogWith = nullptr;
        gScriptsRequests &= ~SCRIPT_REQUEST_DIALOG;
    }
    if (gScriptsRequestedLootingBy == object || gScriptsRequestedLootingFrom == object) {
        gScriptsRequestedLootingBy = nullptr;
        gScriptsRequestedLootingFrom = nullptr;
        gScriptsRequests &= ~SCRIPT_REQUEST_LOOTING;
    }
    if (gScriptsRequestedStealingBy == object || gScriptsRequestedStealingFrom == object) {
        gScriptsRequestedStealingBy = nullptr;
        gScriptsRequestedStealingFrom = nullptr;
        gScriptsRequests &= ~SCRIPT_REQUEST_STEALING;
    }
}

void scriptsSetSeamProbe(ScriptsSeamProbe *probe)
{
    gScriptsSeamProbe = probe;
}

static void scriptsStoreCombatRequest(CombatStartData *data)
{
    if (data != nullptr) {
        gScriptsPendingCombatRequest = *data;
    } else {
        gScriptsRequests |= SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE;
    }
    gScriptsRequests |= SCRIPT_REQUEST_COMBAT;
    if (gCombatRequestProbe != nullptr) {
        gCombatRequestProbe(data);
    }
}

int scriptsRequestCombat(CombatStartData *data)
{
    if ((gScriptsRequests & SCRIPT_REQUEST_LOCKED) != 0) {
        return -1;
    }
    scriptsStoreCombatRequest(data);
    return 0;
}

int _scripts_request_combat_locked(CombatStartData *data)
{
    scriptsStoreCombatRequest(data);
    gScriptsRequests |= SCRIPT_REQUEST_LOCKED;
    return 0;
}

void scriptsSetCombatRequestProbe(CombatRequestProbe *probe)
{
    gCombatRequestProbe = probe;
}

void scriptsRequestWorldMap()
{
    if ((gCombatState & COMBAT_STATE_RUNNING) != 0) {
        _game_user_wants_to_quit = 1;
    }
    gScriptsRequests |= SCRIPT_REQUEST_WORLD_MAP;
}

int scriptsRequestElevator(Object *object, int type)
{
    if (object->tile == -1) {
        debugPrint("\nError: scripts_request_elevator! Bad tile num");
        return -1;
    }

    int level = gElevation;
    // The 10 x 10 block around the object; near the grid's edge part of it lies outside.
    int rowStart = object->tile - 1005;
    bool found = false;
    for (int row = 0; row < 10 && !found; row++, rowStart += HEX_GRID_WIDTH) {
        for (int column = 0; column < 10 && !found; column++) {
            int tile = rowStart + column;
            if (tile < 0 || tile >= HEX_GRID_SIZE) {
                continue;
            }
            for (Object *stub = objectFindFirstAtLocation(object->elevation, tile); stub != nullptr;
                 stub = objectFindNextAtLocation()) {
                if (stub->pid == ELEVATOR_STUB_PID) {
                    type = stub->data.scenery.elevatorType;
                    level = stub->data.scenery.elevatorLevel;
                    found = true;
                    break;
                }
            }
        }
    }

    if (type == -1) {
        return -1;
    }
    gScriptsRequestedElevatorType = type;
    gScriptsRequestedElevatorLevel = level;
    gScriptsRequests |= SCRIPT_REQUEST_ELEVATOR;
    return 0;
}

int scriptsRequestExplosion(int tile, int elevation, int minDamage, int maxDamage)
{
    gScriptsRequestedExplosionTile = tile;
    gScriptsRequestedExplosionElevation = elevation;
    gScriptsRequestedExplosionMinDamage = minDamage;
    gScriptsRequestedExplosionMaxDamage = maxDamage;
    gScriptsRequests |= SCRIPT_REQUEST_EXPLOSION;
    return 0;
}

void scriptsRequestDialog(Object *critter)
{
    gScriptsRequestedDialogWith = critter;
    gScriptsRequests |= SCRIPT_REQUEST_DIALOG;
}

void scriptsRequestEndgame()
{
    gScriptsRequests |= SCRIPT_REQUEST_ENDGAME;
}

int scriptsRequestLooting(Object *looter, Object *target)
{
    gScriptsRequestedLootingBy = looter;
    gScriptsRequestedLootingFrom = target;
    gScriptsRequests |= SCRIPT_REQUEST_LOOTING;
    return 0;
}

int scriptsRequestStealing(Object *thief, Object *target)
{
    gScriptsRequestedStealingBy = thief;
    gScriptsRequestedStealingFrom = target;
    gScriptsRequests |= SCRIPT_REQUEST_STEALING;
    return 0;
}

void scriptsSetRequestProbe(ScriptsRequestProbe *probe)
{
    gScriptsRequestProbe = probe;
}

// Objects named by a request may be destroyed before the frame carries it out: such a request
// is dropped (null names none).
static bool scriptsRequestObjectsLive(Object *first, Object *second)
{
    for (Object *object : { first, second }) {
        if (object != nullptr && !objectIsLive(object)) {
            debugPrint("\nError: script request for an object that is gone: dropped");
            return false;
        }
    }
    return true;
}

// Clears the bit; true when it was set, after the probe has seen it.
static bool scriptsTakeRequest(int request)
{
    if ((gScriptsRequests & request) == 0) {
        return false;
    }
    gScriptsRequests &= ~request;
    if (gScriptsRequestProbe != nullptr) {
        gScriptsRequestProbe(request);
    }
    return true;
}

static bool isElevatorDoor(int pid)
{
    return pid == 0x2000099 || pid == 0x20001A5 || pid == 0x20001D6;
}

// The elevator door within 4 hexes of the player, looked for before he moves.
static Object *scriptsFindElevatorDoor()
{
    for (Object *object = objectFindFirstAtElevation(gDude->elevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (isElevatorDoor(object->pid) && tileDistanceBetween(gDude->tile, object->tile) <= 4) {
            return object;
        }
    }
    return nullptr;
}

static void scriptsCloseElevatorDoor(Object *door)
{
    if (door == nullptr) {
        debugPrint("\nWarning: Elevator: Couldn't find old elevator doors!");
        return;
    }

    Rect rect;
    objectSetFrame(door, 0, &rect);
    objectSetLocation(door, door->tile, door->elevation, &rect);
    door->flags &= ~(OBJECT_NO_BLOCK | OBJECT_LIGHT_THROUGH | OBJECT_SHOOT_THROUGH);
    door->data.scenery.doorFlags &= ~1;
    _obj_rebuild_all_light();
}

static void scriptsPlaceDude(int tile, int elevation)
{
    reg_anim_clear(gDude);
    objectSetRotation(gDude, 2, nullptr);
    _obj_attempt_placement(gDude, tile, elevation, 0);
}

static void scriptsRideElevator()
{
    int map = gMapHeader.index;
    int level = gScriptsRequestedElevatorLevel;
    int tile = -1;
    // Escape answers 0 but chooses no hex: the player stays where he is.
    if (elevatorSelectLevel(gScriptsRequestedElevatorType, &map, &level, &tile) == -1
        || tile == -1) {
        return;
    }

    automapSaveCurrent();
    if (map == gMapHeader.index && level == gElevation) {
        scriptsPlaceDude(tile, level);
    } else if (map == gMapHeader.index) {
        Object *door = scriptsFindElevatorDoor();
        scriptsPlaceDude(tile, level);
        scriptsCloseElevatorDoor(door);
    } else {
        scriptsCloseElevatorDoor(scriptsFindElevatorDoor());
        MapTransition transition = { map, level, tile, 2 };
        mapSetTransition(&transition);
    }
}

int scriptsHandleRequests()
{
    // Temporary arrays live one frame whether or not anything was asked for.
    DeleteAllTempArrays();
    if (gScriptsRequests == 0) {
        return 0;
    }

    if ((gScriptsRequests & SCRIPT_REQUEST_COMBAT) != 0 && !_action_explode_running()) {
        gScriptsRequests &= ~(SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_LOCKED);
        if (gScriptsRequestProbe != nullptr) {
            gScriptsRequestProbe(SCRIPT_REQUEST_COMBAT);
        }
        gScriptsCombatStartData = gScriptsPendingCombatRequest;
        if (!scriptsRequestObjectsLive(
                gScriptsCombatStartData.attacker, gScriptsCombatStartData.defender)) {
            gScriptsRequests &= ~SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE;
            gScriptsCombatStartData = {};
        } else if ((gScriptsRequests & SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE) != 0) {
            gScriptsRequests &= ~SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE;
            _combat(nullptr);
        } else {
            _combat(&gScriptsCombatStartData);
            gScriptsCombatStartData = {};
        }
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_TOWN_MAP)) {
        wmTownMap();
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_WORLD_MAP)) {
        wmWorldMap();
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_ELEVATOR)) {
        scriptsRideElevator();
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_EXPLOSION)) {
        actionExplode(gScriptsRequestedExplosionTile, gScriptsRequestedExplosionElevation,
            gScriptsRequestedExplosionMinDamage, gScriptsRequestedExplosionMaxDamage, nullptr,
            true);
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_DIALOG)
        && scriptsRequestObjectsLive(gScriptsRequestedDialogWith, nullptr)) {
        gameDialogEnter(gScriptsRequestedDialogWith, 0);
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_ENDGAME)) {
        endgamePlaySlideshow();
        endgamePlayMovie();
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_LOOTING)
        && scriptsRequestObjectsLive(gScriptsRequestedLootingBy, gScriptsRequestedLootingFrom)) {
        inventoryOpenLooting(gScriptsRequestedLootingBy, gScriptsRequestedLootingFrom);
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_STEALING)
        && scriptsRequestObjectsLive(gScriptsRequestedStealingBy, gScriptsRequestedStealingFrom)) {
        inventoryOpenStealing(gScriptsRequestedStealingBy, gScriptsRequestedStealingFrom);
    }
    return 0;
}

int _scripts_check_state_in_combat()
{
    if (scriptsTakeRequest(SCRIPT_REQUEST_ELEVATOR)) {
        scriptsRideElevator();
    }
    if (scriptsTakeRequest(SCRIPT_REQUEST_LOOTING)
        && scriptsRequestObjectsLive(gScriptsRequestedLootingBy, gScriptsRequestedLootingFrom)) {
        inventoryOpenLooting(gScriptsRequestedLootingBy, gScriptsRequestedLootingFrom);
    }
    // A fight already runs and a conversation cannot open in one; the map screens, an
    // explosion, the ending and stealing run once it is over.
    gScriptsRequests &= ~(SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE
        | SCRIPT_REQUEST_LOCKED | SCRIPT_REQUEST_DIALOG);
    return 0;
}

const char *scriptGetProcName(int proc)
{
    return proc >= 0 && proc < SCRIPT_PROC_COUNT ? gScriptProcNames[proc] : nullptr;
}
