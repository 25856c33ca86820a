#pragma once
// The one diagnostic channel: printf-style messages handed to a registered output.

typedef int(DebugPrintProc)(char *text);

// -1 when no output is registered (nothing is formatted); else the output's result.
// Messages are cut to 259 characters.
int debugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

void _debug_register_func(DebugPrintProc *proc);  // null unregisters
void _debug_register_screen();
int _debug_screen(char *text);  // writes to standard output when it is the registered output
void _VEK_debug_init();         // registers _debug_exit with atexit
void _debug_exit();
