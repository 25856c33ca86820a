/*
 * Measures a proto look-up answered by the cache against a find in a std::unordered_map holding
 * the same pids. Each benchmark builds its own world, which writes the proto files, loads them and
 * records the pointers, all before the timed loop. Both loops then step through the pids in load
 * order, so that the index arithmetic costs the same on both sides.
 */
#include "proto.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "pro_writer.h"

// 512 item protos on disk, all loaded into the cache: the cache holds them without evicting.
class ProtoBenchWorld {
public:
    ProtoBenchWorld()
    {
        char pattern[] = "/tmp/proto_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::create_directories(mFolder + "/proto/items");
        std::ofstream list(mFolder + "/proto/items/items.lst");
        for (int index = 1; index <= PROTO_CACHE_MAX; index++) {
            ProFixture fixture;
            fixture.pid = index;
            fixture.subtype = ITEM_TYPE_MISC;
            std::string name = "p" + std::to_string(index) + ".pro";
            std::vector<unsigned char> bytes = proFixtureBytes(fixture);
            // The temporary stream closes at the end of the statement, so the file is complete
            // before anything loads it.
            std::ofstream(mFolder + "/proto/items/" + name, std::ios::binary)
                .write((const char *)bytes.data(), (std::streamsize)bytes.size());
            list << name << "\n";
            pids.push_back(index);
        }
        // Flushes the list to disk before the first protoGetProto below.
        list.close();

        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);
        for (int pid : pids) {
            Proto *proto;
            if (protoGetProto(pid, &proto) == -1) {
                abort();
            }
            byPid[pid] = proto;
        }
    }

    ~ProtoBenchWorld()
    {
        // The cache is emptied so that the next world loads its own files. The working directory
        // moves back before the folder it points to is deleted.
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    std::vector<int> pids;  // in load order
    std::unordered_map<int, Proto *> byPid;

private:
    std::string mFolder;
    std::filesystem::path mPrevious;
};

static void BM_ProtoBaselineHashMapFind(benchmark::State &state)
{
    ProtoBenchWorld world;
    size_t next = 0;
    for (auto _ : state) {
        auto it = world.byPid.find(world.pids[next]);
        benchmark::DoNotOptimize(it);
        // Wraps to the first pid after the last: with 512 pids, index 511 is followed by 0.
        next = (next + 1) % world.pids.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ProtoBaselineHashMapFind);

static void BM_ProtoGetProtoHit(benchmark::State &state)
{
    ProtoBenchWorld world;
    size_t next = 0;
    for (auto _ : state) {
        Proto *proto;
        benchmark::DoNotOptimize(protoGetProto(world.pids[next], &proto));
        benchmark::DoNotOptimize(proto);
        next = (next + 1) % world.pids.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ProtoGetProtoHit);
