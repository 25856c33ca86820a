#include "party_member.h"

#include <filesystem>
#include <fstream>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "proto.h"
#include "scripts.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int MAP_OBJECTS = 5000;
static constexpr int COMPANIONS = 4;  // with the player, a party of 5
static constexpr int CARRIED_ITEMS = 100;

static void require(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "party bench: %s failed\n", what);
        abort();
    }
}

// A map of 5000 objects, the player and four companions, the companions carrying 100 items with
// scripts between them. No prototypes are on disk: nothing here reads them.
class PartyBenchWorld {
public:
    PartyBenchWorld()
    {
        // The scripts list, which a map load opens before it empties the script lists.
        char pattern[] = "/tmp/party_bench_XXXXXX";
        require(mkdtemp(pattern) != nullptr, "mkdtemp");
        mFolder = pattern;
        std::filesystem::create_directories(mFolder + "/scripts");
        std::ofstream(mFolder + "/scripts/scripts.lst") << "";
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);

        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        require(objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == 0,
            "objectsInit");
        for (int index = 0; index < MAP_OBJECTS; index++) {
            Object *object;
            require(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_MISC, 0, 0, 0, 0), -1) == 0
                    && objectSetLocation(object, (index * 7919) % HEX_GRID_SIZE, 0, nullptr) == 0,
                "a map object");
        }
        for (int index = 0; index < COMPANIONS; index++) {
            Object *companion;
            int pid = (PROTO_TYPE_CRITTER << 24) | (index + 1);
            require(objectCreateWithFidPid(&companion, buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0), pid)
                    == 0,
                "a companion");
            require(objectSetLocation(companion, 20100 + 2 * index, 0, nullptr) == 0, "placing");
            require(partyMemberAdd(companion) == 0, "partyMemberAdd");
            mCompanions.push_back(companion);
        }
        for (int index = 0; index < CARRIED_ITEMS; index++) {
            Object *item;
            require(
                objectCreateWithFidPid(&item, buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0), index + 1) == 0
                    && _obj_disconnect(item, nullptr) == 0,
                "an item");
            require(itemAdd(mCompanions[index % COMPANIONS], item, 1) == 0, "itemAdd");
            mItems.push_back(item);
        }
    }

    ~PartyBenchWorld()
    {
        _partyMemberClear();
        mapFreeLocalVars();
        objectsExit();
        tileExit();
        _scr_header_load();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    // Scripts for the items as a map's own, with ids the fresh-id search must replace.
    void giveItemsMapScripts()
    {
        require(_scr_header_load() == 0, "_scr_header_load");
        int id = 1;
        for (Object *item : mItems) {
            int sid;
            Script *script;
            require(scriptAdd(&sid, SCRIPT_TYPE_ITEM) == 0 && scriptGetScript(sid, &script) == 0,
                "scriptAdd");
            item->id = id++;
            item->sid = sid;
            script->ownerId = item->id;
        }
    }

private:
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
    std::vector<Object *> mCompanions;
    std::vector<Object *> mItems;
    std::string mFolder;
    std::filesystem::path mPrevious;
};

// Leaving a map and entering the next: the party's scripts and the carried items' scripts out,
// then in again under fresh ids.
static void BM_PartyMemberPrepareAndRecover(benchmark::State &state)
{
    PartyBenchWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        world.giveItemsMapScripts();
        state.ResumeTiming();
        _partyMemberPrepLoad();
        _partyMemberPrepItemSaveAll();
        _scr_header_load();
        _partyMemberRecoverLoad();
    }
}

BENCHMARK(BM_PartyMemberPrepareAndRecover)->Unit(benchmark::kMicrosecond);

// Baseline: one walk over the same map's objects.
static void BM_PartyMemberMapWalkBaseline(benchmark::State &state)
{
    PartyBenchWorld world;
    for (auto _ : state) {
        int count = 0;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            count++;
        }
        benchmark::DoNotOptimize(count);
    }
}

BENCHMARK(BM_PartyMemberMapWalkBaseline)->Unit(benchmark::kMicrosecond);
