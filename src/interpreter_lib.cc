#include "interpreter_lib.h"

#include "memory.h"
#include "nevs.h"

// Filled in when the script library lands; until then only the named events and the delete
// listeners.

static IntLibProgramDeleteCallback **gIntLibProgramDeleteCallbacks;
static int gIntLibProgramDeleteCallbacksLength;

int intLibInit()
{
    _nevs_initonce();
    return 0;
}

void intLibExit()
{
    _nevs_close();

    internal_free(gIntLibProgramDeleteCallbacks);
    gIntLibProgramDeleteCallbacks = nullptr;
    gIntLibProgramDeleteCallbacksLength = 0;
}

void intLibUpdate()
{
    _nevs_update();
}

void intLibRemoveProgramReferences(Program *program)
{
    // A listener may register another; the length is read again after each call.
    for (int index = 0; index < gIntLibProgramDeleteCallbacksLength; index++) {
        IntLibProgramDeleteCallback *callback = gIntLibProgramDeleteCallbacks[index];
        if (callback != nullptr) {
            callback(program);
        }
    }
}

void intLibRegisterProgramDeleteCallback(IntLibProgramDeleteCallback *callback)
{
    for (int index = 0; index < gIntLibProgramDeleteCallbacksLength; index++) {
        if (gIntLibProgramDeleteCallbacks[index] == nullptr) {
            gIntLibProgramDeleteCallbacks[index] = callback;
            return;
        }
    }

    IntLibProgramDeleteCallback **callbacks =
        (IntLibProgramDeleteCallback **)internal_realloc(gIntLibProgramDeleteCallbacks,
            sizeof(*callbacks) * (gIntLibProgramDeleteCallbacksLength + 1));
    if (callbacks == nullptr) {
        return;
    }
    callbacks[gIntLibProgramDeleteCallbacksLength] = callback;
    gIntLibProgramDeleteCallbacks = callbacks;
    gIntLibProgramDeleteCallbacksLength++;
}
