// Input: a world map record (save handler 19, also the layout of "worldmap.dat"), read against
// a small table set: by wmWorldMap_load from a save file, then as the snapshot of a new game.
// Each round starts from the set's own state again.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "db.h"
#include "fuzz_scratch.h"
#include "fuzz_world.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_writer.h"

static void ignoreBox(const char *) { }

static void loadRecord()
{
    XFile *stream = fileOpen("record.sav", "rb");
    if (stream == nullptr) {
        abort();
    }
    if (wmWorldMap_load(stream) == 0) {
        // What the loaded state leads to: reveals, queries and a save.
        int x = 0;
        int y = 0;
        wmGetPartyWorldPos(&x, &y);
        wmSubTileMarkRadiusVisited(x, y, 2);
        int state;
        wmSubTileGetVisitedState(x, y, &state);
        int area;
        wmGetPartyCurArea(&area);
        wmAreaMarkVisited(area);
        wmCarCurrentArea();
        wmCheckGameAreaEvents();
    }
    fileClose(stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string folder;
    if (folder.empty()) {
        folder = fuzzWorldEnter();
        windowManagerSetMessageBoxProc(ignoreBox);
        worldmapFixtureWrite(folder, worldmapFixtureDefault());
        if (wmWorldMap_init() != 0) {
            abort();
        }
    }

    fuzzWriteFile(folder + "/record.sav", data, size);
    loadRecord();

    XFile *stream = fileOpen("saved.sav", "wb");
    if (stream != nullptr) {
        wmWorldMap_save(stream);
        fileClose(stream);
    }

    // As the snapshot; then back to the copy kept in memory.
    fuzzWriteFile(folder + "/worldmap.dat", data, size);
    wmWorldMap_reset();
    std::filesystem::remove(folder + "/worldmap.dat");
    wmWorldMap_reset();
    return 0;
}
