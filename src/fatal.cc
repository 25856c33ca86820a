/*
 * Ends the process with one reason line on the error output and notices exits that nobody
 * announced. fatalWatchExits clears a flag, fatalExit and fatalEndKnown set it, and the exit
 * handler writes its own line if the flag is still clear.
 */
#include "fatal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FatalExitProc *gFatalExitProc;  // null: the runtime's exit
static bool gFatalEndKnown;            // the program itself asked for the end under way

void fatalSay(int status, const char *reason)
{
    // The engine's messages carry their own line breaks and indents.
    const char *text = reason != nullptr ? reason : "";
    text += strspn(text, "\n\r\t ");
    size_t length = strlen(text);
    // Trailing line breaks would push the status onto a line of its own.
    while (length > 0 && strchr("\n\r\t ", text[length - 1]) != nullptr) {
        length--;
    }
    fprintf(stderr, "ashvale: %.*s (status %d)\n", (int)length, text, status);
    fflush(stderr);
}

void fatalExit(int status, const char *reason)
{
    gFatalEndKnown = true;
    fatalSay(status, reason);
    if (gFatalExitProc != nullptr) {
        gFatalExitProc(status);
    }
    exit(status);
}

void fatalSetExitProc(FatalExitProc *proc)
{
    gFatalExitProc = proc;
}

static void fatalUnannouncedExit()
{
    if (!gFatalEndKnown) {
        fputs("ashvale: the process ends through an exit outside the engine, not the game's "
              "own\n",
            stderr);
        fflush(stderr);
    }
}

void fatalWatchExits()
{
    // atexit runs a handler once per registration, so a repeated call must only clear the flag
    // again.
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(fatalUnannouncedExit);
    }
    gFatalEndKnown = false;
}

void fatalEndKnown()
{
    gFatalEndKnown = true;
}
