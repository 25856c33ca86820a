// Input: a whole map file (.map or saved copy), read by mapLoad into a small world: an armour, a
// container, a door, a ladder up, a ladder down, a critter and four misc prototypes, art for
// each type, a scripts list whose programs are missing. Every input starts from an empty map.
#include "map.h"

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
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "scripts.h"
#include "settings.h"
#include "tile.h"

static unsigned char gWindow[640 * 380];

static void setUp()
{
    const std::string &folder = fuzzWorldEnter();
    settings.system.master_patches = "patches";

    std::map<int, std::vector<std::string>> lines = { { OBJ_TYPE_CRITTER, { "c0" } } };
    std::vector<std::string> frames = { "critters/c0aa.frm" };
    for (int type = 0; type <= OBJ_TYPE_MISC; type++) {
        if (type != OBJ_TYPE_CRITTER) {
            lines[type] = { "a0.frm" };
            frames.push_back(std::string(artGetObjectTypeName(type)) + "/a0.frm");
        }
    }
    fuzzWorldWriteArt(lines, frames);
    fuzzWorldWriteProtoMessages({ "map" });
    const int lineCounts[PROTO_TYPE_COUNT] = { 2, 1, 3, 0, 0, 4 };
    const int subtypes[PROTO_TYPE_COUNT][4] = { { ITEM_TYPE_ARMOR, ITEM_TYPE_CONTAINER }, {},
        { SCENERY_TYPE_DOOR, SCENERY_TYPE_LADDER_UP, SCENERY_TYPE_LADDER_DOWN } };
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        std::string list;
        for (int line = 1; line <= lineCounts[type]; line++) {
            ProFixture fixture;
            fixture.pid = (type << 24) | line;
            fixture.fid = buildFid(type, 0, 0, 0, 0);
            fixture.subtype = subtypes[type][line - 1];
            std::string name = "p" + std::to_string(line) + ".pro";
            fuzzWriteFile(folder + "/proto/" + std::string(artGetObjectTypeName(type)) + "/" + name,
                proFixtureBytes(fixture));
            list += name + "\n";
        }
        fuzzWriteFile(folder + "/proto/" + std::string(artGetObjectTypeName(type)) + "/"
                + std::string(artGetObjectTypeName(type)) + ".lst",
            list);
    }
    fuzzWriteFile(folder + "/scripts/scripts.lst", "missing.int\nabsent.int\n");

    if (artInit() != 0) {
        abort();
    }
    tileInit(_square, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        gWindow, 640, 380, 640, nullptr);
    if (objectsInit(gWindow, 640, 380, 640) != 0 || protoInit() != 0) {
        abort();
    }
    gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
    mapMakeMapsDirectory();
    if (_scr_header_load() != 0 || scriptsLoadScriptsList() != 0) {
        abort();
    }
    gScriptsEnabled = true;
    _map_init();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    std::string path = fuzzScratchFolder() + "/input.map";
    fuzzWriteFile(path, std::vector<unsigned char>(data, data + size));
    XFile *stream = fileOpen(path.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    mapLoad(stream);
    fileClose(stream);

    // The next input starts from an empty map, without saving this one. Records flagged as kept
    // survive a map change by design (the party's); a crafted block can set that flag, so the
    // lists are emptied whole, as the party's preparation does before a real load.
    mapNewMap();
    _scr_remove_all_force();
    queueExit();
    return 0;
}
