#include "fatal.h"

#include <stdlib.h>

static FatalExitProc *gFatalExitProc;  // null: the runtime's exit

void fatalExit(int status)
{
    if (gFatalExitProc != nullptr) {
        gFatalExitProc(status);
    }
    exit(status);
}

void fatalSetExitProc(FatalExitProc *proc)
{
    gFatalExitProc = proc;
}
