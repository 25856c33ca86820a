#pragma once
// An object made by hand for fuzz targets that run rules without the object store: no id, off
// the map, no script, nothing held.
#include <stdlib.h>
#include <string.h>

#include "fuzz_scratch.h"
#include "object.h"
#include "proto.h"
#include "xfile.h"

inline void fuzzObjectReset(Object *object, int pid)
{
    memset(object, 0, sizeof(*object));
    object->id = -1;
    object->tile = -1;
    object->pid = pid;
    object->sid = -1;
    object->cid = -1;
    object->scriptIndex = -1;
}

// Targets of the rules: the scratch folder is the only file base and a hand-made object the
// player.
inline void fuzzOpenWithPlayer(Object *dude)
{
    if (!xbaseOpen(fuzzScratchFolder().c_str())) {
        abort();
    }
    fuzzObjectReset(dude, PROTO_DUDE_PID);
    gDude = dude;
}
