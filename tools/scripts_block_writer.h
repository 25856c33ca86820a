#pragma once
// Builds the scripts block of a map file: per script type the record count, then extents of 16
// record slots, each slot laid out by its own sid's type, with the extent's count and a 0.
#include <vector>

#include "byte_writer.h"

struct ScriptsBlockRecord {
    int sid = 0;
    int builtTile = 0;  // spatial
    int radius = 0;     // spatial
    int time = 0;       // timed
    int flags = 0;
    int index = 0;
    int ownerId = -1;
    int localVarsOffset = -1;
    int localVarsCount = 0;
    int fixedParam = 0;
};

// One slot: 16 words, 18 for a spatial sid, 17 for a timed one.
void scriptsBlockSlot(ByteWriter &writer, const ScriptsBlockRecord &record);
// One type: the count, then the records in extents; slots past them are blank type-0 slots.
void scriptsBlockList(ByteWriter &writer, const std::vector<ScriptsBlockRecord> &records);
// Types 0..4 in turn.
std::vector<unsigned char> scriptsBlockBytes(const std::vector<ScriptsBlockRecord> (&lists)[5]);
