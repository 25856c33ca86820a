#pragma once
// The program's outermost control: start-up, the main menu loop, new, loaded and demo games,
// the game loop, and shutdown.

// Single-instance guard: create always succeeds, close does nothing.
bool autorunMutexCreate();
void autorunMutexClose();

// 0 after an orderly exit from the main menu, 1 when start-up failed.
int ashvaleMain(int argc, char **argv);

// Readies the player and the screen for a fresh game on the map and loads it; 0, or -1 when
// the map could not be loaded (logged).
int _main_load_new(char *mapFileName);

// One frame of the game loop without its frame-rate limiter: input, the per-frame global
// scripts, the key handler, script requests, a pending map change, the death test, present.
void mainGameLoopFrame();

// A demo recording's name becomes a file under "selfrun\": 1 to 8 letters, digits, '_' or '-'.
bool mainRecordingNameIsValid(const char *name);
