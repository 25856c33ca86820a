// Making objects on a map that fills up as it goes, against making the same objects first and
// placing them afterwards, when every new id is checked against an empty map: the two should
// cost about the same however many objects the map holds.
#include "object.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pro_writer.h"
#include "proto.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int ITEM_PID = 1;

// One misc item prototype on disk and an empty map.
class ObjectBenchWorld {
public:
    ObjectBenchWorld()
    {
        char pattern[] = "/tmp/object_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::create_directories(mFolder + "/proto/items");
        ProFixture item;
        item.pid = ITEM_PID;
        item.subtype = ITEM_TYPE_MISC;
        std::vector<unsigned char> bytes = proFixtureBytes(item);
        std::ofstream(mFolder + "/proto/items/item.pro", std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        std::ofstream(mFolder + "/proto/items/items.lst") << "item.pro\n";
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);

        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }
    }

    ~ObjectBenchWorld()
    {
        objectsExit();
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

private:
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
    std::string mFolder;
    std::filesystem::path mPrevious;
};

static Object *benchCreate()
{
    Object *object;
    if (objectCreateWithPid(&object, ITEM_PID) == -1) {
        abort();
    }
    return object;
}

static void benchPlace(Object *object, int index)
{
    if (objectSetLocation(object, index % HEX_GRID_SIZE, index / HEX_GRID_SIZE % 3, nullptr)
        == -1) {
        abort();
    }
}

static void BM_ObjectCreatePlaced(benchmark::State &state)
{
    ObjectBenchWorld world;
    int count = (int)state.range(0);
    for (auto _ : state) {
        for (int index = 0; index < count; index++) {
            benchPlace(benchCreate(), index);
        }
        state.PauseTiming();
        _obj_remove_all();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ObjectCreatePlaced)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The baseline: every object is made while the map is still empty, then all are placed, the
// last made first: it heads the off-map list, so no placing walks that list.
static void BM_ObjectCreateBaselinePlaceAfter(benchmark::State &state)
{
    ObjectBenchWorld world;
    int count = (int)state.range(0);
    std::vector<Object *> objects((size_t)count);
    for (auto _ : state) {
        for (int index = 0; index < count; index++) {
            objects[index] = benchCreate();
        }
        for (int index = count - 1; index >= 0; index--) {
            benchPlace(objects[index], index);
        }
        state.PauseTiming();
        _obj_remove_all();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ObjectCreateBaselinePlaceAfter)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
