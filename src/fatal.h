#pragma once
// The single way the engine ends the process, replaceable so tests can intercept it. Every way
// out names its reason on the error output, whatever the debug output is set to: a run that
// ends early says why even when nothing else of it was kept.

typedef void(FatalExitProc)(int status);

// Writes the reason, then runs the exit procedure; if a replacement returns, the process still
// exits.
[[noreturn]] void fatalExit(int status, const char *reason);
void fatalSetExitProc(FatalExitProc *proc);  // null restores the runtime's exit

// One line on the error output: "ashvale: REASON (status N)".
void fatalSay(int status, const char *reason);

// From here on, an exit that neither fatalExit nor fatalEndKnown announced (a library's own
// exit) still leaves a line on the error output; fatalEndKnown marks the program's own end.
void fatalWatchExits();
void fatalEndKnown();
