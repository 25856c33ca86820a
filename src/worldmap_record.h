#pragma once
// The world map's saved record (save handler 19) and the new-game snapshot "worldmap.dat".
#include "db.h"

// Save handler 19. One check holds what a load refuses: a state it would refuse is never written
// (-1, one line naming the field, nothing written). A load reads the whole record before it
// applies any of it: -1 (logged) for a short record, a negative count, a state out of range or
// an index kept in the state that names nothing, and then nothing has changed. Areas, entrances,
// tiles and counters the tables do not have are read and skipped.
int wmWorldMap_save(XFile *stream);
int wmWorldMap_load(XFile *stream);
