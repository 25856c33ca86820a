/*
 * Keeps a fixed table of named events and runs their handlers later, not at the moment of the
 * signal. Registering a name claims a record, signalling it only raises that record's pending
 * count and the shared hit count, and _nevs_update then starts the waiting handlers in table
 * order. The table must exist first: a lookup without it is fatal, while the update and the
 * program clean-up simply return.
 */
#include "nevs.h"

#include <string.h>

#include "compat.h"
#include "debug.h"
#include "fatal.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "memory.h"

static Nevs *gNevs;             // NEVS_COUNT records, or null
static unsigned int gNevsHits;  // pending signals over all records

static constexpr int NEVS_FATAL_STATUS = 99;

static void nevsRequireTable()
{
    if (gNevs == nullptr) {
        debugPrint("nevs_find(): nevs_initonce() not called!");
        fatalExit(NEVS_FATAL_STATUS, "nevs_find(): nevs_initonce() not called!");
    }
}

// Names match without regard to case, so "Door" and "door" share one record.
static Nevs *nevsFind(const char *name)
{
    nevsRequireTable();
    for (int index = 0; index < NEVS_COUNT; index++) {
        Nevs *nevs = &(gNevs[index]);
        if (nevs->used && compat_stricmp(nevs->name, name) == 0) {
            return nevs;
        }
    }
    return nullptr;
}

static bool nevsHasHandler(const Nevs *nevs)
{
    return (nevs->program != nullptr && nevs->procedure != 0) || nevs->callback != nullptr;
}

const Nevs *nevsGetTable()
{
    return gNevs;
}

void _nevs_initonce()
{
    intLibRegisterProgramDeleteCallback(_nevs_removeprogramreferences);

    if (gNevs == nullptr) {
        gNevs = (Nevs *)internal_malloc(sizeof(*gNevs) * NEVS_COUNT);
        if (gNevs == nullptr) {
            debugPrint("nevs_initonce(): out of memory");
            fatalExit(NEVS_FATAL_STATUS, "nevs_initonce(): out of memory");
        }
        memset(gNevs, 0, sizeof(*gNevs) * NEVS_COUNT);
        gNevsHits = 0;
    }
}

void _nevs_close()
{
    internal_free(gNevs);
    gNevs = nullptr;
    gNevsHits = 0;
}

int _nevs_addevent(const char *name, Program *program, int procedure, int keep)
{
    if (name == nullptr) {
        name = "";
    }

    // A name already known is taken over as it is, pending signals and all.
    Nevs *nevs = nevsFind(name);
    if (nevs == nullptr) {
        for (int index = 0; index < NEVS_COUNT; index++) {
            if (!gNevs[index].used) {
                nevs = &(gNevs[index]);
                break;
            }
        }
        if (nevs == nullptr) {
            return 1;
        }
        memset(nevs, 0, sizeof(*nevs));
    }

    nevs->used = true;
    strncpy(nevs->name, name, NEVS_NAME_LENGTH);
    // strncpy adds no terminator when the name fills all NEVS_NAME_LENGTH characters.
    nevs->name[NEVS_NAME_LENGTH] = '\0';
    nevs->program = program;
    nevs->procedure = procedure;
    nevs->keep = keep;
    // The update prefers a callback to the procedure, so one left in a reused record would hide
    // the new procedure.
    nevs->callback = nullptr;
    return 0;
}

int _nevs_clearevent(const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    debugPrint("nevs_clearevent( '%s');\n", name);

    Nevs *nevs = nevsFind(name);
    if (nevs == nullptr) {
        return 1;
    }
    memset(nevs, 0, sizeof(*nevs));
    return 0;
}

int _nevs_signal(const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    debugPrint("nevs_signal( '%s');\n", name);

    Nevs *nevs = nevsFind(name);
    if (nevs == nullptr) {
        return 1;
    }

    debugPrint("nep: %p,  used = %u, prog = %p, proc = %d", (void *)nevs, (unsigned)nevs->used,
        (void *)nevs->program, nevs->procedure);

    // A refused signal is not queued: a handler that signals its own event while it runs gets 1.
    if (!nevsHasHandler(nevs) || nevs->busy) {
        return 1;
    }

    nevs->pending++;
    gNevsHits++;
    return 0;
}

void _nevs_update()
{
    if (gNevsHits == 0 || gNevs == nullptr) {
        return;
    }

    debugPrint("nevs_update(): we have anyhits = %u\n", gNevsHits);
    // Cleared before the loop, so that signals raised by the handlers themselves still count for
    // the next update.
    gNevsHits = 0;

    for (int index = 0; index < NEVS_COUNT; index++) {
        Nevs *nevs = &(gNevs[index]);
        if (!nevs->used || !nevsHasHandler(nevs) || nevs->busy || nevs->pending <= 0) {
            continue;
        }

        // While this is set, an update nested inside the handler skips the record instead of
        // starting it again.
        nevs->busy = true;
        nevs->pending--;
        // Signals left over keep the next update from returning early: with 3 pending, one runs
        // now and 2 are carried on.
        gNevsHits += nevs->pending;

        if (nevs->callback != nullptr) {
            nevs->callback();
        } else {
            _executeProc(nevs->program, nevs->procedure);
        }

        // A critical handler runs at once and may have cleared or replaced the record meanwhile.
        nevs->busy = false;
        // Signals still pending go with a one-run record: three signals before the update give a
        // single run.
        if (nevs->keep == 0) {
            memset(nevs, 0, sizeof(*nevs));
        }
    }
}

void _nevs_removeprogramreferences(Program *program)
{
    // _nevs_close leaves this callback registered, so a missing table is accepted. A null program
    // would match the records that have none.
    if (gNevs == nullptr || program == nullptr) {
        return;
    }

    for (int index = 0; index < NEVS_COUNT; index++) {
        if (gNevs[index].used && gNevs[index].program == program) {
            memset(&(gNevs[index]), 0, sizeof(gNevs[index]));
        }
    }
}
