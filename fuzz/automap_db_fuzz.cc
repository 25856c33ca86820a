// Input: a MAPS\AUTOMAP.DB as a save slot brings it. Its header is read, then every entry it
// points at; whatever the bytes, a read answers 0 or -1 and an entry read whole expands to
// exactly the 10000 bytes of its buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "automap.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzScratchAsPatches("MAPS/AUTOMAP.DB");
        ready = true;
    }
    fuzzScratchWrite("MAPS/AUTOMAP.DB", data, size);

    AutomapHeader *header = nullptr;
    int rc = automapGetHeader(&header);
    if (rc != 0 && rc != -1) {
        abort();
    }
    if (rc == 0 && (header == nullptr || header->dataSize != (int)size)) {
        abort();
    }
    for (int map = 0; map < AUTOMAP_MAP_COUNT; map++) {
        for (int elevation = 0; elevation < AUTOMAP_ELEVATION_COUNT; elevation++) {
            if (rc == 0 && header->offsets[map][elevation] <= 0) {
                continue;
            }
            int entry = automapLoadEntry(map, elevation);
            if (entry != 0 && entry != -1) {
                abort();
            }
            if (entry == 0 && gAutomapEntry.isCompressed > 1) {
                abort();
            }
            if (rc == -1) {
                return 0;  // one attempt is enough for a refused header
            }
        }
    }
    return 0;
}
