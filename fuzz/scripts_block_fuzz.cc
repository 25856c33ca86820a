// Input: one byte of switches, then a map's scripts block. Bit 0 reads it as a saved copy. The
// map has 8 local variables; the loaded records are saved again and removed, which moves their
// variable blocks.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "db.h"
#include "fuzz_scratch.h"
#include "map.h"
#include "queue.h"
#include "scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzEnterScratchFolder();
        ready = true;
    }
    if (size < 1) {
        return 0;
    }

    gMapHeader.flags = (data[0] & 0x01) != 0 ? MAP_SAVED : 0;
    mapFreeLocalVars();
    _map_malloc_local_var(8);
    std::string input = fuzzScratchFolder() + "/block.map";
    fuzzScratchWrite("block.map", data + 1, size - 1);

    _scr_remove_all_force();
    XFile *stream = fileOpen(input.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    int rc = scriptLoadAll(stream);
    fileClose(stream);

    if (rc == 0) {
        std::string output = fuzzScratchFolder() + "/again.map";
        stream = fileOpen(output.c_str(), "wb");
        if (stream != nullptr) {
            scriptSaveAll(stream);
            fileClose(stream);
        }
    }
    _scr_remove_all();
    _scr_remove_all_force();
    queueExit();
    mapFreeLocalVars();
    return 0;
}
