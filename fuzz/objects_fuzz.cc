// Input: one byte of switches, then a file. Bit 0 picks the player's record (_obj_load_dude)
// over a map's objects block (objectLoadAll); bit 1 reads as a fresh map rather than a saved
// copy; bit 2 turns on the mapper's inventory repair mode. The world has a weapon, a container
// and a misc item, a door, a critter with art and an item without.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "art.h"
#include "db.h"
#include "fuzz_scratch.h"
#include "fuzz_world.h"
#include "map.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "tile.h"

static unsigned char gWindow[640 * 380];

static void writeProto(
    const std::string &folder, int type, int line, int subtype, const std::vector<int> &words)
{
    ProFixture fixture;
    fixture.pid = (type << 24) | line;
    fixture.subtype = subtype;
    fixture.dataWords = words;
    fuzzWriteFile(folder + "/proto/" + std::string(artGetObjectTypeName(type)) + "/p"
            + std::to_string(line) + ".pro",
        proFixtureBytes(fixture));
}

static void setUp()
{
    const std::string &folder = fuzzWorldEnter();
    fuzzWorldWriteArt(
        { { OBJ_TYPE_ITEM, { "a0.frm", "missing.frm" } }, { OBJ_TYPE_CRITTER, { "c0" } } },
        { "items/a0.frm", "critters/c0aa.frm" });
    fuzzWorldWriteProtoMessages();
    std::vector<int> weapon(16);
    weapon[15] = 6;
    writeProto(folder, PROTO_TYPE_ITEM, 1, ITEM_TYPE_WEAPON, weapon);
    writeProto(folder, PROTO_TYPE_ITEM, 2, ITEM_TYPE_CONTAINER, {});
    writeProto(folder, PROTO_TYPE_ITEM, 3, ITEM_TYPE_MISC, { 0, 0, (int)0xCCCCCCCC });
    writeProto(folder, PROTO_TYPE_SCENERY, 1, SCENERY_TYPE_DOOR, {});
    writeProto(folder, PROTO_TYPE_CRITTER, 1, 0, {});
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        std::string list;
        int lines = type == PROTO_TYPE_ITEM ? 3 : (type == 1 || type == 2 ? 1 : 0);
        for (int line = 1; line <= lines; line++) {
            list += "p" + std::to_string(line) + ".pro\n";
        }
        fuzzWriteFile(folder + "/proto/" + std::string(artGetObjectTypeName(type)) + "/"
                + std::string(artGetObjectTypeName(type)) + ".lst",
            list);
    }

    if (artInit() != 0) {
        abort();
    }
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        gWindow, 640, 380, 640, nullptr);
    if (objectsInit(gWindow, 640, 380, 640) != 0 || protoInit() != 0) {
        abort();
    }
    gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    if (size < 1) {
        return 0;
    }

    gMapHeader.flags = (data[0] & 0x02) != 0 ? 0 : MAP_SAVED;
    settings.mapper.fix_map_inventory = (data[0] & 0x04) != 0;
    std::string path = fuzzScratchFolder() + "/input.obj";
    fuzzWriteFile(path, std::vector<unsigned char>(data + 1, data + size));

    XFile *stream = fileOpen(path.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    if ((data[0] & 0x01) != 0) {
        _obj_load_dude(stream);
    } else {
        objectLoadAll(stream);
        _obj_preload_art_cache(0x0E);
    }
    fileClose(stream);
    _obj_remove_all();
    return 0;
}
