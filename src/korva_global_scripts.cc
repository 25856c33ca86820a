/*
 * Keeps a list of programs and calls their start procedures at set intervals. Init only turns the
 * configured patterns into sorted paths, so the configuration must be ready before it; the
 * programs are loaded by a later call. The main, world-map and input runners then share one loop
 * that picks records by mode and counts calls for each. A reset frees the programs but keeps the
 * paths. Program code may end this component while it runs, so the state pointer is tested again
 * after each run.
 */
#include "korva_global_scripts.h"

#include <algorithm>
#include <new>
#include <string.h>
#include <string>
#include <vector>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "input.h"
#include "interpreter.h"
#include "korva_config.h"
#include "scripts.h"

namespace {

// Held by value in a vector, so a pointer to a record lasts only until the list grows or is
// emptied. The list owns the program, which korva_gl_scr_remove_all frees.
struct GlobalScript {
    Program *program;
    int procs[SCRIPT_PROC_COUNT];  // program procedure indices, -1 absent
    int repeat;                    // run "start" every this many runner calls; 0 never
    int count;                     // runner calls since the last run
    int mode;                      // GlobalScriptMode
    bool loaded;                   // set when made, cleared by the first query
};

struct GlobalScriptsState {
    std::vector<std::string> paths;
    std::vector<GlobalScript> globalScripts;
};

}  // namespace

static GlobalScriptsState *gGlobalScriptsState;  // null before init and after exit

static void globalScriptsAddPattern(std::vector<std::string> &paths, std::string pattern)
{
    // Configurations name folders with backslashes, which the split does not take for one.
    compat_windows_path_to_native(pattern.data());
    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    compat_splitpath(pattern.c_str(), drive, dir, nullptr, nullptr);

    char **names = nullptr;
    int count = fileNameListInit(pattern.c_str(), &names, 0, 0);
    for (int index = 0; index < count; index++) {
        char path[COMPAT_MAX_PATH];
        // Matches are joined with the pattern's own drive and folder: for scripts\gl*.int a match
        // gl_a.int is placed in scripts again.
        compat_makepath(path, drive, dir, names[index], nullptr);
        paths.emplace_back(path);
    }
    if (names != nullptr) {
        fileNameListFree(&names, 0);
    }
}

bool korva_gl_scr_init()
{
    korva_gl_scr_exit();
    gGlobalScriptsState = new (std::nothrow) GlobalScriptsState();
    if (gGlobalScriptsState == nullptr) {
        return false;
    }

    char *paths = nullptr;
    configGetString(
        &gKorvaConfig, KORVA_CONFIG_SCRIPTS_KEY, KORVA_CONFIG_GLOBAL_SCRIPT_PATHS_KEY, &paths);
    if (paths != nullptr && paths[0] != '\0') {
        std::string list = paths;
        size_t start = 0;
        // The bound is inclusive: for "a," the last start is 2, equal to the size, where substr
        // still gives an empty part, which is skipped. For "a,b" the parts start at 0 and 2, and
        // start 4 ends the loop.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) {
                comma = list.size();
            }
            std::string pattern = list.substr(start, comma - start);
            if (!pattern.empty()) {
                globalScriptsAddPattern(gGlobalScriptsState->paths, pattern);
            }
            start = comma + 1;
        }
    }

    // Byte order, a prefix first; std::string compares exactly so.
    std::sort(gGlobalScriptsState->paths.begin(), gGlobalScriptsState->paths.end());
    return true;
}

// Adds to the list without clearing it, so a fresh set of programs needs korva_gl_scr_reset first.
void korva_gl_scr_exec_start_proc()
{
    if (gGlobalScriptsState == nullptr) {
        return;
    }

    // The vector may grow while a top-level run reaches back into this component.
    for (size_t index = 0; index < gGlobalScriptsState->paths.size(); index++) {
        std::string path = gGlobalScriptsState->paths[index];
        Program *program = programCreateByPath(path.c_str());
        if (program == nullptr) {
            debugPrint("\nkorva: global script %s does not load", path.c_str());
            continue;
        }

        // Zeroed, so repeat begins at 0 and "start" does not run until an interval is set.
        GlobalScript globalScript {};
        globalScript.program = program;
        globalScript.mode = GLOBAL_SCRIPT_MODE_GAME_LOOP;
        globalScript.loaded = true;
        for (int proc = 0; proc < SCRIPT_PROC_COUNT; proc++) {
            globalScript.procs[proc] = programFindProcedure(program, scriptGetProcName(proc));
        }
        // Stored before the first run, because a repeat or mode set by top-level code is looked up
        // in this list.
        gGlobalScriptsState->globalScripts.push_back(globalScript);

        _interpret(program, -1);
        if (gGlobalScriptsState == nullptr) {
            return;
        }
    }

    // Once only, even when a game starts twice without a reset between.
    tickersRemove(korva_gl_scr_process_input);
    tickersAdd(korva_gl_scr_process_input);
}

// Scripts may reset the component from inside "start": the list is read by index each step.
static void globalScriptsRun(int modeA, int modeB)
{
    if (gGlobalScriptsState == nullptr) {
        return;
    }

    std::vector<GlobalScript> &globalScripts = gGlobalScriptsState->globalScripts;
    for (size_t index = 0; index < globalScripts.size(); index++) {
        GlobalScript &globalScript = globalScripts[index];
        if (globalScript.repeat == 0
            || (globalScript.mode != modeA && globalScript.mode != modeB)) {
            continue;
        }

        // With repeat 3 the count goes 1, 2, 3: two calls are skipped, the third runs "start" and
        // the count begins again at 0. Repeat 1 runs on each matching call.
        globalScript.count++;
        if (globalScript.count < globalScript.repeat) {
            continue;
        }
        // Cleared before the run: the script may empty the list, after which this record no longer
        // exists.
        globalScript.count = 0;

        int start = globalScript.procs[SCRIPT_PROC_START];
        if (start != -1) {
            _executeProcedure(globalScript.program, start);
        }
        // After an exit the vector is gone with the state, so the loop condition must not be
        // reached. After a reset the vector is merely empty and the loop ends by itself.
        if (gGlobalScriptsState == nullptr) {
            return;
        }
    }
}

void korva_gl_scr_process_main()
{
    globalScriptsRun(GLOBAL_SCRIPT_MODE_GAME_LOOP, GLOBAL_SCRIPT_MODE_GAME_LOOP_AND_WORLDMAP);
}

// Mode 3 uses the same count here and in the game loop: with repeat 10, six game-loop calls and
// four world-map calls make one run.
void korva_gl_scr_process_worldmap()
{
    globalScriptsRun(GLOBAL_SCRIPT_MODE_WORLDMAP, GLOBAL_SCRIPT_MODE_GAME_LOOP_AND_WORLDMAP);
}

void korva_gl_scr_process_input()
{
    globalScriptsRun(GLOBAL_SCRIPT_MODE_INPUT, GLOBAL_SCRIPT_MODE_INPUT);
}

void korva_gl_scr_exec_map_update_scripts(int proc)
{
    if (gGlobalScriptsState == nullptr || proc < 0 || proc >= SCRIPT_PROC_COUNT) {
        return;
    }

    std::vector<GlobalScript> &globalScripts = gGlobalScriptsState->globalScripts;
    for (size_t index = 0; index < globalScripts.size(); index++) {
        GlobalScript &globalScript = globalScripts[index];
        // Repeat and count play no part here: a script with repeat 0 still receives map
        // procedures, and a map call does not shift its next "start".
        if (globalScript.mode != GLOBAL_SCRIPT_MODE_GAME_LOOP
            && globalScript.mode != GLOBAL_SCRIPT_MODE_GAME_LOOP_AND_WORLDMAP) {
            continue;
        }
        if (globalScript.procs[proc] != -1) {
            _executeProcedure(globalScript.program, globalScript.procs[proc]);
            if (gGlobalScriptsState == nullptr) {
                return;
            }
        }
    }
}

void korva_gl_scr_update(int burstSize)
{
    if (gGlobalScriptsState == nullptr) {
        return;
    }

    std::vector<GlobalScript> &globalScripts = gGlobalScriptsState->globalScripts;
    for (size_t index = 0; index < globalScripts.size(); index++) {
        _interpret(globalScripts[index].program, burstSize);
        if (gGlobalScriptsState == nullptr) {
            return;
        }
    }
}

static GlobalScript *globalScriptsFind(Program *program)
{
    if (gGlobalScriptsState == nullptr || program == nullptr) {
        return nullptr;
    }
    for (GlobalScript &globalScript : gGlobalScriptsState->globalScripts) {
        if (globalScript.program == program) {
            return &globalScript;
        }
    }
    return nullptr;
}

void korva_gl_scr_set_repeat(Program *program, int repeat)
{
    // The count is kept: at count 5, lowering repeat from 10 to 3 makes the next matching call run
    // "start", as 6 is not below 3.
    GlobalScript *globalScript = globalScriptsFind(program);
    if (globalScript != nullptr) {
        globalScript->repeat = repeat;
    }
}

void korva_gl_scr_set_type(Program *program, int mode)
{
    if (mode < GLOBAL_SCRIPT_MODE_GAME_LOOP || mode > GLOBAL_SCRIPT_MODE_GAME_LOOP_AND_WORLDMAP) {
        return;
    }
    GlobalScript *globalScript = globalScriptsFind(program);
    if (globalScript != nullptr) {
        globalScript->mode = mode;
    }
}

bool korva_gl_scr_is_loaded(Program *program)
{
    GlobalScript *globalScript = globalScriptsFind(program);
    if (globalScript == nullptr) {
        return true;
    }
    bool loaded = globalScript->loaded;
    // The flag is set again only in a new record, which takes another
    // korva_gl_scr_exec_start_proc.
    globalScript->loaded = false;
    return loaded;
}

void korva_gl_scr_remove_all()
{
    tickersRemove(korva_gl_scr_process_input);
    if (gGlobalScriptsState == nullptr) {
        return;
    }
    // Taken out of the records first: freeing a program can run code that asks for them.
    std::vector<GlobalScript> globalScripts;
    // The swap leaves an empty list and untouched paths, from which the next start loads again.
    globalScripts.swap(gGlobalScriptsState->globalScripts);
    for (GlobalScript &globalScript : globalScripts) {
        programFree(globalScript.program);
    }
}

void korva_gl_scr_reset()
{
    if (gGlobalScriptsState != nullptr) {
        korva_gl_scr_remove_all();
    }
}

void korva_gl_scr_exit()
{
    if (gGlobalScriptsState != nullptr) {
        korva_gl_scr_remove_all();
        delete gGlobalScriptsState;
        gGlobalScriptsState = nullptr;
    }
}

int korva_gl_scr_get_path_count()
{
    return gGlobalScriptsState != nullptr ? (int)gGlobalScriptsState->paths.size() : 0;
}

const char *korva_gl_scr_get_path(int index)
{
    // Without a state the count is 0, so every index is refused before the state is used. The
    // returned text belongs to the state and lasts until exit or the next init.
    if (index < 0 || index >= korva_gl_scr_get_path_count()) {
        return nullptr;
    }
    return gGlobalScriptsState->paths[(size_t)index].c_str();
}

int korva_gl_scr_get_count()
{
    return gGlobalScriptsState != nullptr ? (int)gGlobalScriptsState->globalScripts.size() : 0;
}
