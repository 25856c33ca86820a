// Input: the queue's record in a save game, loaded over a small map (the player and two rocks
// with ids 100 and 101, one holding the other) with an event already queued, then saved again.
#include "queue.h"

#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "art.h"
#include "db.h"
#include "fuzz_scratch.h"
#include "item.h"
#include "object.h"
#include "scripts.h"
#include "tile.h"

// One byte per pixel, 640 to a row. It is static because set-up runs once and the buffer has to
// outlast it.
static unsigned char gWindow[640 * 380];

static void setUp()
{
    fuzzEnterScratchFolder();
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        gWindow, 640, 380, 640, nullptr);
    if (objectsInit(gWindow, 640, 380, 640) != 0) {
        abort();
    }

    Object *rock = nullptr;
    Object *pebble = nullptr;
    if (objectCreateWithFidPid(&rock, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), -1) != 0
        || objectCreateWithFidPid(&pebble, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), -1) != 0) {
        abort();
    }
    // Fixed ids let an input name these objects in its events; the player's is set to 18000 below
    // for the same reason.
    rock->id = 100;
    pebble->id = 101;
    // Taken off the map first, so that the pebble is held only by the rock.
    _obj_disconnect(pebble, nullptr);
    itemAdd(rock, pebble, 1);
    gDude->id = 18000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    std::string input = fuzzScratchFolder() + "/queue.sav";
    fuzzScratchWrite("queue.sav", data, size);
    // The objects stay from one input to the next, but the clock goes back to 1000 and the event
    // is queued anew each time.
    gameTimeSetTime(1000);
    queueAddEvent(5, nullptr, nullptr, EVENT_TYPE_GAME_TIME);

    XFile *stream = fileOpen(input.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    // The result is not checked: after a record that fails partway, whatever the queue then holds
    // is still saved.
    queueLoad(stream);
    fileClose(stream);

    std::string output = fuzzScratchFolder() + "/again.sav";
    stream = fileOpen(output.c_str(), "wb");
    if (stream != nullptr) {
        queueSave(stream);
        fileClose(stream);
    }
    // Drops the events of this input so that they do not pile up in the next one's queue.
    queueExit();
    return 0;
}
