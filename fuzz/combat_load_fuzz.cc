// Input: a combat record of a saved game, read against a small map: the player and three
// critters on elevation 0 (object ids 7001 to 7003, saved combat ids 2, 0 and 3; the player's
// is 1) and an item with id 7100. Every input starts from that same map.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "art.h"
#include "combat.h"
#include "db.h"
#include "fuzz_scratch.h"
#include "fuzz_world.h"
#include "map.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "tile.h"

// Loads arbitrary combat records into a world that is built once and then kept for the whole
// process. Before each load the combat ids and attackers are put back, since a previous record may
// have changed them. After a load that succeeds, the AI information of the three critters is
// queried, and combatReset then ends the round. The query results are not compared with anything,
// so a fault shows only as a crash or a sanitizer report.
static unsigned char gWindow[640 * 380];
static Object *gCritters[3];

// The order matters: files are written first, the components that use them start next, and objects
// are created and placed last.
static void setUp()
{
    const std::string &folder = fuzzWorldEnter();
    fuzzWorldWriteArt({ { OBJ_TYPE_CRITTER, { "c0" } } }, { "critters/c0aa.frm" });
    fuzzWorldWriteProtoMessages();
    ProFixture critter;
    critter.pid = 0x01000001;
    critter.fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
    critter.dataWords.assign(PROTO_CRITTER_DATA_WORDS, 0);
    fuzzWriteFile(folder + "/proto/critters/p1.pro", proFixtureBytes(critter));
    ProFixture item;
    item.pid = 0x00000001;
    item.subtype = ITEM_TYPE_MISC;
    fuzzWriteFile(folder + "/proto/items/p1.pro", proFixtureBytes(item));
    // Only items and critters have a prototype file above, so their lists name p1.pro and the
    // other types get an empty list.
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        fuzzWriteFile(folder + "/proto/" + std::string(artGetObjectTypeName(type)) + "/"
                + std::string(artGetObjectTypeName(type)) + ".lst",
            type <= PROTO_TYPE_CRITTER ? "p1.pro\n" : "");
    }

    if (artInit() != 0) {
        abort();
    }
    // Tiles and objects draw into the same buffer, whose 640 * 380 bytes match the width, height
    // and pitch passed to both.
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        gWindow, 640, 380, 640, nullptr);
    if (objectsInit(gWindow, 640, 380, 640) != 0 || protoInit() != 0) {
        abort();
    }
    gElevation = 0;
    gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
    gDude->flags &= ~OBJECT_HIDDEN;
    objectSetLocation(gDude, 20100, 0, nullptr);
    for (int index = 0; index < 3; index++) {
        if (objectCreateWithPid(&gCritters[index], 0x01000001) != 0) {
            abort();
        }
        objectSetLocation(gCritters[index], 20300 + 2 * index, 0, nullptr);
        // A fixed id replaces the one given at creation, so that a record can name the same
        // critter on every run.
        gCritters[index]->id = 7001 + index;
    }
    Object *thing = nullptr;
    if (objectCreateWithPid(&thing, 0x00000001) != 0) {
        abort();
    }
    objectSetLocation(thing, 20500, 0, nullptr);
    thing->id = 7100;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    const int cids[3] = { 2, 0, 3 };
    for (int index = 0; index < 3; index++) {
        gCritters[index]->cid = cids[index];
        // The field is given a combat id in encoded form, not an object's address: the first
        // critter gets 1, the player's id, and the other two get -1.
        gCritters[index]->data.critter.whoHitMe = objectAttackerWordFromCid(index == 0 ? 1 : -1);
    }
    gDude->cid = 1;
    gDude->data.critter.whoHitMe = nullptr;

    std::string path = fuzzScratchFolder() + "/combat.sav";
    fuzzWriteFile(path, data, size);
    XFile *stream = fileOpen(path.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    // The accessors are asked only after a complete load; a refused record goes straight to the
    // cleanup.
    if (combatLoad(stream) == 0) {
        for (Object *critter : gCritters) {
            aiInfoGetFriendlyDead(critter);
            aiInfoGetLastTarget(critter);
            aiInfoGetLastItem(critter);
        }
    }
    fileClose(stream);
    // Needed after a refused record too, as combatLoad may have stopped partway and its state
    // would reach the next input.
    combatReset();
    return 0;
}
