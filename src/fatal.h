#pragma once
// The single way the engine ends the process, replaceable so tests can intercept it.

typedef void(FatalExitProc)(int status);

// Runs the exit procedure; if a replacement returns, the process still exits.
[[noreturn]] void fatalExit(int status);
void fatalSetExitProc(FatalExitProc *proc);  // null restores the runtime's exit
