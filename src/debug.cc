#include "debug.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static constexpr int DEBUG_BUFFER_SIZE = 260;

static DebugPrintProc *gDebugPrintProc;  // null: messages are dropped unformatted
static FILE *gDebugLogFile;              // never opened by the engine itself

static void debugCloseLogFile()
{
    if (gDebugLogFile != nullptr) {
        fclose(gDebugLogFile);
        gDebugLogFile = nullptr;
    }
}

// A program started with ASHVALE_DEBUG in its environment (as the test harness starts it)
// writes its debug output to standard output, line by line, from the first message on.
static void debugTakeEnvironment()
{
    static bool checked = false;
    if (!checked) {
        checked = true;
        if (getenv("ASHVALE_DEBUG") != nullptr) {
            setvbuf(stdout, nullptr, _IOLBF, 0);
            gDebugPrintProc = _debug_screen;
        }
    }
}

int debugPrint(const char *format, ...)
{
    if (gDebugPrintProc == nullptr) {
        debugTakeEnvironment();
    }
    if (gDebugPrintProc == nullptr) {
        return -1;
    }

    char buffer[DEBUG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return gDebugPrintProc(buffer);
}

void _debug_register_func(DebugPrintProc *proc)
{
    if (proc != gDebugPrintProc) {
        debugCloseLogFile();
        gDebugPrintProc = proc;
    }
}

void _debug_register_screen()
{
    _debug_register_func(_debug_screen);
}

int _debug_screen(char *text)
{
    if (gDebugPrintProc == _debug_screen) {
        printf("%s", text);
    }
    return 0;
}

void _VEK_debug_init()
{
    atexit(_debug_exit);
}

void _debug_exit()
{
    debugCloseLogFile();
}
