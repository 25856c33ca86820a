/*
 * Compares reading all of the player's stats through critterGetStat with adding up only their base
 * and bonus parts. Both benchmarks run in a world that writes item protos to disk, points the
 * global gDude at a player of its own and fills that player's inventory. The argument, 20 or 100,
 * is the number of different items carried, so the figures show whether the cost grows with the
 * inventory. The world's destructor puts the former player and working directory back.
 */
#include "stat.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "item.h"
#include "memory.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "trait.h"

// The player with two traits and a carried stack of each of count item protos on disk.
class StatBenchWorld {
public:
    explicit StatBenchWorld(int count)
    {
        char pattern[] = "/tmp/stat_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::create_directories(mFolder + "/proto/items");
        std::ofstream list(mFolder + "/proto/items/items.lst");
        for (int index = 1; index <= count; index++) {
            ProFixture fixture;
            fixture.pid = index;
            fixture.subtype = ITEM_TYPE_MISC;
            // Weights cycle through 1 to 7: index 6 gives 7 and index 7 gives 1 again.
            fixture.weight = 1 + index % 7;
            std::string name = "p" + std::to_string(index) + ".pro";
            std::vector<unsigned char> bytes = proFixtureBytes(fixture);
            std::ofstream(mFolder + "/proto/items/" + name, std::ios::binary)
                .write((const char *)bytes.data(), (std::streamsize)bytes.size());
            list << name << "\n";
        }
        list.close();
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);

        mSavedDude = gDude;
        memset(&mDude, 0, sizeof(mDude));
        mDude.pid = PROTO_DUDE_PID;
        mDude.sid = -1;
        mDude.scriptIndex = -1;
        // Set before the calls below, which work on gDude. Base stats are reset and traits chosen
        // before the derived stats are worked out, so that these start from the final values.
        gDude = &mDude;
        protoCritterDataResetStats(&(gDudeProto.data));
        traitsSetSelected(TRAIT_PRODIGY, TRAIT_NIMBLE);
        critterUpdateDerivedStats(gDude);
        for (int index = 1; index <= count; index++) {
            // Allocated one by one with internal_malloc, since the inventory takes them over and
            // _obj_inven_free releases them at the end. Each has its own pid, so they form
            // separate stacks of 3.
            Object *item = (Object *)internal_malloc(sizeof(Object));
            memset(item, 0, sizeof(*item));
            item->pid = index;
            item->sid = -1;
            if (itemAdd(gDude, item, 3) == -1) {
                abort();
            }
        }
    }

    ~StatBenchWorld()
    {
        // The inventory is freed while the item protos are still loaded; the cache is emptied
        // after it, and the folder goes last, once the process has left it.
        _obj_inven_free(&(mDude.data.inventory));
        gDude = mSavedDude;
        traitsReset();
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

private:
    // gDude holds this member's address while the world lives, so the world must not be moved or
    // copied.
    Object mDude;
    Object *mSavedDude;
    std::string mFolder;
    std::filesystem::path mPrevious;
};

static void BM_StatBaselineBaseAndBonusSum(benchmark::State &state)
{
    StatBenchWorld world((int)state.range(0));
    for (auto _ : state) {
        int sum = 0;
        for (int stat = 0; stat < STAT_COUNT; stat++) {
            sum += critterGetBaseStat(gDude, stat) + critterGetBonusStat(gDude, stat);
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is one stat, so the time per item can be set directly against the other
    // benchmark's.
    state.SetItemsProcessed(state.iterations() * STAT_COUNT);
}

BENCHMARK(BM_StatBaselineBaseAndBonusSum)->Arg(20)->Arg(100);

static void BM_StatCritterGetStatAll(benchmark::State &state)
{
    StatBenchWorld world((int)state.range(0));
    for (auto _ : state) {
        int sum = 0;
        for (int stat = 0; stat < STAT_COUNT; stat++) {
            // The same loop and sum as the baseline, so the difference is what critterGetStat adds
            // to the two plain reads.
            sum += critterGetStat(gDude, stat);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * STAT_COUNT);
}

BENCHMARK(BM_StatCritterGetStatAll)->Arg(20)->Arg(100);
