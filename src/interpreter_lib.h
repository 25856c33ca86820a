#pragma once
// The script library of windows, sounds, movies and input opcodes, and its program hooks.

struct Program;

typedef void(IntLibProgramDeleteCallback)(Program *program);

int intLibInit();  // registers the library's opcodes; 0 or -1
void intLibExit();
void intLibUpdate();  // per tick, after the scheduler; runs the named events
// Drops everything the library holds for the program and runs the delete listeners.
void intLibRemoveProgramReferences(Program *program);
// Listeners run in registration order; a free slot is reused first.
void intLibRegisterProgramDeleteCallback(IntLibProgramDeleteCallback *callback);
