#pragma once
// The script library of windows, sounds, movies and input opcodes, and its program hooks.

struct Program;

static constexpr int INT_LIB_KEY_HANDLER_COUNT = 256;

typedef void(IntLibProgramDeleteCallback)(Program *program);

int intLibInit();  // registers the library's opcodes; the game library's result
void intLibExit();
void intLibUpdate();  // per tick, after the scheduler; runs the named events
// Drops everything the library holds for the program and runs the delete listeners.
void intLibRemoveProgramReferences(Program *program);
// Listeners run in registration order; a free slot is reused first.
void intLibRegisterProgramDeleteCallback(IntLibProgramDeleteCallback *callback);

// The key filter of the script windows: true when a script handler took the key.
bool intLibDoInput(int key);
// Wait checks: true while a say-dialogue is open; while it or the script movie runs.
int intLibCheckDialog(Program *program);
int intLibCheckMovie(Program *program);
