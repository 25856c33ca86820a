#pragma once
// An object made by hand for fuzz targets that run rules without the object store: no id, off
// the map, no script, nothing held.
#include <string.h>

#include "object.h"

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
