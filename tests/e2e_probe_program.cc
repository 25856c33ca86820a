// The real program with a trace: the main function as shipped, and in a file one line per event
// of a whole run, in order: menu choices, games and demos started and ended, maps entered, game
// modes entered and left, walks ended (each with the player's hex and the game time), monitor
// lines, save and load results and the exit status. The debug output still reaches standard
// output. In the environment:
//   ASHVALE_E2E_TRACE=PATH        where the trace goes (required)
//   ASHVALE_E2E_MENU_KEYS=KEYS    one key pushed each time the main menu has waited a few frames,
//                                 in turn: an input recording keeps the recorder busy, and a
//                                 demo plays only while it is idle
//   ASHVALE_E2E_EXIT_AT_MENU=1    at the main menu's first poll: a line on standard output with
//                                 the peak resident set so far, its parts and the processor
//                                 time, then the menu is left at once (the start-up benchmark)
//   ASHVALE_E2E_WORKING_FILES=1   each game loop's start lists the files of the patches folder's
//                                 "MAPS" and "proto" folders (of a packed set: what the game wrote)
#include <algorithm>
#include <filesystem>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <time.h>
#include <vector>

#include <SDL.h>

#include "animation.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "input.h"
#include "keyboard.h"
#include "main.h"
#include "map.h"
#include "object.h"
#include "scripts.h"
#include "settings.h"
#include "vcr.h"

static constexpr int MENU_KEY_DELAY_FRAMES = 10;

static FILE *gTrace;
static const char *gMenuKeys = "";
static bool gAtMenu;  // waiting in the main menu
static int gMenuFrames;
static int gPolls;  // runs of the ticker: input polls since start-up
static bool gExitAtMenu;
static bool gWorkingFiles;
static bool gInDemo;  // between a demo's preparation and its end
static bool gDemoPlays;
static int gModes;
static std::string gMapName;
static int gPlayerTile = -1;
static int gMonitorSlot = -1;  // the last monitor slot reported
static char gMonitor[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

static void note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Each line also goes to standard output with the count of input polls, which scripted input
// is timed by.
static void note(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fprintf(gTrace, "%s\n", line);
    fflush(gTrace);
    printf("\ne2e: poll %d: %s\n", gPolls, line);
}

static std::string where()
{
    if (gDude == nullptr) {
        return "";
    }
    return " at hex " + std::to_string(gDude->tile) + " elevation "
        + std::to_string(gDude->elevation) + " time " + std::to_string(gameTimeGetTime());
}

static const struct {
    int bit;
    const char *name;
} kModes[] = { { GAME_MODE_WORLDMAP, "world map" }, { GAME_MODE_DIALOG, "dialog" },
    { GAME_MODE_OPTIONS, "options" }, { GAME_MODE_SAVEGAME, "save game" },
    { GAME_MODE_LOADGAME, "load game" }, { GAME_MODE_COMBAT, "combat" },
    { GAME_MODE_PREFERENCES, "preferences" }, { GAME_MODE_HELP, "help" },
    { GAME_MODE_EDITOR, "editor" }, { GAME_MODE_TABRIX, "tabrix" },
    { GAME_MODE_PLAYER_TURN, "player turn" }, { GAME_MODE_INVENTORY, "inventory" },
    { GAME_MODE_AUTOMAP, "automap" }, { GAME_MODE_SKILLDEX, "skill picker" },
    { GAME_MODE_USE_ON, "use on" }, { GAME_MODE_LOOT, "loot" }, { GAME_MODE_BARTER, "barter" },
    { GAME_MODE_DIALOG_REVIEW, "dialog review" }, { GAME_MODE_COUNTER, "counter" } };

static void watchModes()
{
    int modes = GameMode::currentGameMode & ~GAME_MODE_DIALOG_PANEL_CHANGE;
    if (modes == gModes) {
        return;
    }
    for (const auto &mode : kModes) {
        if ((gModes & mode.bit) != 0 && (modes & mode.bit) == 0) {
            note("leave %s%s", mode.name, where().c_str());
        }
    }
    for (const auto &mode : kModes) {
        if ((gModes & mode.bit) == 0 && (modes & mode.bit) != 0) {
            note("enter %s%s", mode.name, where().c_str());
        }
    }
    gModes = modes;
}

static void watchMap()
{
    if (gMapName == gMapHeader.name) {
        return;
    }
    gMapName = gMapHeader.name;
    if (!gMapName.empty()) {
        note("map %s index %d%s", gMapHeader.name, gMapHeader.index, where().c_str());
        gPlayerTile = gDude != nullptr ? gDude->tile : -1;
    }
}

// A walk has ended when the player stands still on another hex than at the last report.
static void watchPlayer()
{
    if (gDude == nullptr || gMapName.empty() || gDude->tile == gPlayerTile
        || animationIsBusy(gDude) == -1) {
        return;
    }
    gPlayerTile = gDude->tile;
    note("walk ends%s", where().c_str());
}

// The monitor is a ring: new lines are the slots that changed, from the one after the last
// reported.
static void watchMonitor()
{
    // A reset empties the log, and its next line goes to the first slot.
    bool emptied = false;
    for (int slot = 0; slot < DISPLAY_MONITOR_LINES_CAPACITY; slot++) {
        if (gDisplayMonitorLines[slot][0] == '\0' && gMonitor[slot][0] != '\0') {
            gMonitor[slot][0] = '\0';
            emptied = true;
        }
    }
    if (emptied) {
        gMonitorSlot = -1;
    }
    int last = gMonitorSlot;
    for (int step = 1; step <= DISPLAY_MONITOR_LINES_CAPACITY; step++) {
        int slot = (last + step + DISPLAY_MONITOR_LINES_CAPACITY) % DISPLAY_MONITOR_LINES_CAPACITY;
        const char *line = gDisplayMonitorLines[slot];
        if (strcmp(line, gMonitor[slot]) == 0) {
            continue;
        }
        strcpy(gMonitor[slot], line);
        if (line[0] == '\0') {
            continue;
        }
        gMonitorSlot = slot;
        if ((unsigned char)line[0] == DISPLAY_MONITOR_BULLET) {
            line++;
        }
        note("message %s", line);
    }
}

static void watchDemo()
{
    bool plays = (vcrGetState() & ~VCR_STATE_STOP_REQUESTED) == VCR_STATE_PLAYING;
    if (!gInDemo || plays == gDemoPlays) {
        return;
    }
    gDemoPlays = plays;
    if (plays) {
        note("demo starts%s", where().c_str());
    } else {
        note("demo ends%s", where().c_str());
        gInDemo = false;
        gAtMenu = true;
        gMenuFrames = 0;
    }
}

// A field of /proc/self/status in kB (VmHWM: the peak resident set; RssAnon, RssFile: what is
// resident now of the program's own memory and of mapped files); -1 when it cannot be read.
static long statusKb(const char *field)
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = atol(line + length + 1);
            break;
        }
    }
    fclose(status);
    return kb;
}

// The processor time used so far, user and system, in ms.
static long processorMs()
{
    struct timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return (long)used.tv_sec * 1000 + used.tv_nsec / 1000000;
}

static void probeTicker()
{
    gPolls++;
    if (gExitAtMenu) {
        gExitAtMenu = false;
        printf("\ne2e: at the menu, peak resident %ld kB, own %ld kB, files %ld kB, processor "
               "%ld ms\n",
            statusKb("VmHWM"), statusKb("RssAnon"), statusKb("RssFile"), processorMs());
        fflush(stdout);
        enqueueInputEvent(KEY_ESCAPE);
    }
    watchMap();
    watchModes();
    watchPlayer();
    watchMonitor();
    watchDemo();
    if (gAtMenu && *gMenuKeys != '\0' && ++gMenuFrames == MENU_KEY_DELAY_FRAMES) {
        note("key %c pushed", *gMenuKeys);
        enqueueInputEvent(*gMenuKeys++);
    }
}

// What the game has written into its working folders (the maps' saved copies, the automap
// database, the party members' prototypes), as paths under the patches folder.
static void noteWorkingFiles()
{
    namespace fs = std::filesystem;
    fs::path patches = settings.system.master_patches;
    std::vector<std::string> names;
    std::error_code error;
    for (const char *folder : { "MAPS", "maps", "proto" }) {
        fs::path root = patches / folder;
        if (!fs::is_directory(root, error)) {
            continue;
        }
        for (const auto &entry : fs::recursive_directory_iterator(root, error)) {
            if (entry.is_regular_file(error)) {
                names.push_back(fs::relative(entry.path(), patches, error).string());
            }
        }
    }
    std::sort(names.begin(), names.end());
    std::string line;
    for (const std::string &name : names) {
        line += " " + name;
    }
    note("working files%s", line.c_str());
}

static bool startsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static void probeStep(const char *step)
{
    if (strcmp(step, "messageListRepositorySetStandardMessageList") == 0) {
        // The last step of start-up: the menu comes next.
        tickersAdd(probeTicker);
        gAtMenu = true;
        gMenuFrames = 0;
        note("started");
    } else if (startsWith(step, "main menu ")) {
        gAtMenu = false;
        note("menu %s", step + strlen("main menu "));
    } else if (startsWith(step, "_main_load_new ")) {
        note("new game on %s", step + strlen("_main_load_new "));
    } else if (startsWith(step, "selfrunPreparePlayback ")) {
        gInDemo = true;
        gDemoPlays = false;
        note("demo %s", step + strlen("selfrunPreparePlayback "));
    } else if (strcmp(step, "game loop") == 0) {
        watchMap();
        note("game loop starts%s", where().c_str());
        if (gWorkingFiles) {
            noteWorkingFiles();
        }
    } else if (strcmp(step, "game loop end") == 0) {
        note("game loop ends%s", where().c_str());
    } else if (strcmp(step, "gameReset") == 0) {
        // A demo's end may come with the reset that follows it, before another poll.
        if (gInDemo && gDemoPlays) {
            note("demo ends%s", where().c_str());
            gInDemo = false;
        }
        note("game reset");
        gAtMenu = !gInDemo;
        gMenuFrames = 0;
    }
}

// The debug output goes on to standard output; the save and load results join the trace.
static int probeDebug(char *text)
{
    fputs(text, stdout);
    const char *result = strstr(text, "LOADSAVE: ");
    if (result == nullptr) {
        return 0;
    }
    result += strlen("LOADSAVE: ");
    if (startsWith(result, "Save name: ") || startsWith(result, "Load name: ")
        || startsWith(result, "Total ") || startsWith(result, "** ")) {
        std::string line = result;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
            line.pop_back();
        }
        note("loadsave %s", line.c_str());
    }
    return 0;
}

int main(int argc, char **argv)
{
    const char *path = getenv("ASHVALE_E2E_TRACE");
    gTrace = path != nullptr ? fopen(path, "w") : nullptr;
    if (gTrace == nullptr) {
        fprintf(stderr, "e2e probe: ASHVALE_E2E_TRACE names no writable file\n");
        return 2;
    }
    const char *keys = getenv("ASHVALE_E2E_MENU_KEYS");
    if (keys != nullptr) {
        gMenuKeys = keys;
    }
    gExitAtMenu = getenv("ASHVALE_E2E_EXIT_AT_MENU") != nullptr;
    gWorkingFiles = getenv("ASHVALE_E2E_WORKING_FILES") != nullptr;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    _debug_register_func(probeDebug);
    gameSetLifecycleProbe(probeStep);

    SDL_ShowCursor(SDL_DISABLE);
    gProgramIsActive = true;
    int status = ashvaleMain(argc, argv);
    note("exit %d", status);
    fclose(gTrace);
    return status;
}
