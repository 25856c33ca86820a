#pragma once
// Korva global scripts: programs named by "GlobalScriptPaths" that belong to no map or object.
// They are loaded at every game start and load, run "start" on their own schedule (game loop,
// input poll, world map) and receive the map procedures before the map's scripts.
struct Program;

enum GlobalScriptMode {
    GLOBAL_SCRIPT_MODE_GAME_LOOP = 0,
    GLOBAL_SCRIPT_MODE_INPUT = 1,
    GLOBAL_SCRIPT_MODE_WORLDMAP = 2,
    GLOBAL_SCRIPT_MODE_GAME_LOOP_AND_WORLDMAP = 3,
};

// Collects and sorts the paths (duplicates kept); false (and no state) without memory.
bool korva_gl_scr_init();
// Loads every path's program, runs its top-level code once, then adds the input ticker.
void korva_gl_scr_exec_start_proc();
void korva_gl_scr_process_main();      // one game-loop frame: modes 0 and 3
void korva_gl_scr_process_worldmap();  // one frame of world-map travel: modes 2 and 3
void korva_gl_scr_process_input();     // the input ticker: mode 1
// Runs procedure proc (a standard procedure number) of each script of mode 0 or 3 that has it.
void korva_gl_scr_exec_map_update_scripts(int proc);
void korva_gl_scr_update(int burstSize);  // a slice of burstSize steps for each global script

// Each does nothing for a program that is not a global script. Repeat 0 never runs "start".
void korva_gl_scr_set_repeat(Program *program, int repeat);
void korva_gl_scr_set_type(Program *program, int mode);  // modes outside 0..3 are ignored
// True once after each start or load (the flag is cleared by the call); true for other programs.
bool korva_gl_scr_is_loaded(Program *program);

void korva_gl_scr_reset();       // frees the programs and records, keeps the paths
void korva_gl_scr_remove_all();  // the same without the check for a state
void korva_gl_scr_exit();        // also frees the paths; safe after a failed init and twice

// For tests: the sorted paths, and the number of loaded scripts.
int korva_gl_scr_get_path_count();
const char *korva_gl_scr_get_path(int index);  // null outside the list
int korva_gl_scr_get_count();
