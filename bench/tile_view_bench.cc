#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "draw.h"
#include "frm_writer.h"
#include "light.h"
#include "lit_image_cache.h"
#include "object.h"
#include "settings.h"
#include "thread_clock.h"
#include "tile.h"

static constexpr int VIEW_WIDTH = 1920;
static constexpr int VIEW_HEIGHT = 1080;
static constexpr int OBJECT_COUNT = 2000;
static constexpr int LIGHT_COUNT = 30;
static constexpr int OUTLINE_COUNT = 20;
static constexpr int MIDDLE = 20100;

static const char *const kArtFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
    "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };

// A frame with a clear border, as object art has.
static FrmFrame benchFrame(int width, int height, int border, int seed)
{
    FrmFrame frame = frmPatternFrame(width, height, seed);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (x < border || x >= width - border || y < border) {
                frame.pixels[width * y + x] = 0;
            }
        }
    }
    return frame;
}

// A dense town view: every square has a floor and a roof, 2,000 objects of a few sizes stand in
// and around the view, 30 of them lights of radius 8, 20 outlined; the player and the egg stand
// in the middle. The art lives in a folder removed at exit.
class TileViewBenchWorld {
public:
    TileViewBenchWorld()
    {
        char pattern[] = "/tmp/tile_view_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr || getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr
            || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        writeArt();
        settings.system.art_cache_size = 64;
        if (artInit() != 0) {
            abort();
        }

        for (int elevation = 0; elevation < 3; elevation++) {
            mSquarePointers[elevation] = &mSquares[elevation];
            for (int &square : mSquares[elevation].squares) {
                square = 2 | (3 << 16);
            }
        }
        tileInit(mSquarePointers, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH,
            HEX_GRID_HEIGHT, buffer.data(), VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH, nullptr);
        if (objectsInit(buffer.data(), VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH) == -1) {
            abort();
        }
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
        gDude->flags &= ~OBJECT_HIDDEN;
        placeObjects();
        // Moving the player in hides the roof region over it, as in play.
        objectSetLocation(gDude, MIDDLE, 0, nullptr);
        lightSetAmbientIntensity(0x6000, false);
    }

    ~TileViewBenchWorld()
    {
        objectsExit();
        artExit();
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::filesystem::remove_all(mFolder);
    }

    std::vector<unsigned char> buffer = std::vector<unsigned char>(VIEW_WIDTH * VIEW_HEIGHT);

private:
    void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    }

    void writeArt()
    {
        std::vector<std::string> lists[OBJ_TYPE_COUNT];
        auto add = [&](int type, const FrmFrame &frame) {
            std::string name = "a" + std::to_string(lists[type].size()) + ".frm";
            lists[type].push_back(name);
            writeFile(std::string("art/") + kArtFolders[type] + "/" + name,
                frmBuild(frmSingleDirection({ frame })).bytes);
        };
        for (int index = 0; index < 4; index++) {
            add(OBJ_TYPE_TILE, benchFrame(80, 36, 0, index));
        }
        add(OBJ_TYPE_SCENERY, benchFrame(48, 64, 4, 1));
        add(OBJ_TYPE_SCENERY, benchFrame(32, 40, 3, 2));
        add(OBJ_TYPE_WALL, benchFrame(80, 100, 8, 3));
        add(OBJ_TYPE_ITEM, benchFrame(20, 16, 2, 4));
        for (int index = 0; index < 3; index++) {
            add(OBJ_TYPE_INTERFACE, frmPatternFrame(128, 128, 5));
        }
        lists[OBJ_TYPE_CRITTER].push_back("c0");
        writeFile("art/critters/c0aa.frm",
            frmBuild(frmSingleDirection({ benchFrame(40, 72, 4, 6) })).bytes);
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            writeFile(std::string("art/") + kArtFolders[type] + "/" + kArtFolders[type] + ".lst",
                artListBuild(lists[type]));
        }
    }

    void placeObjects()
    {
        std::mt19937 random(11);
        const int kinds[][2] = { { OBJ_TYPE_SCENERY, 0 }, { OBJ_TYPE_SCENERY, 1 },
            { OBJ_TYPE_WALL, 0 }, { OBJ_TYPE_ITEM, 0 }, { OBJ_TYPE_CRITTER, 0 } };
        // The update area of a 1920 x 1080 view spans about 80 hexes across and 135 down.
        for (int index = 0; index < OBJECT_COUNT; index++) {
            int row = 100 - 55 + (int)(random() % 110);
            int column = 100 - 40 + (int)(random() % 80);
            const int *kind = kinds[random() % 5];
            Object *object;
            if (objectCreateWithFidPid(&object, buildFid(kind[0], kind[1], 0, 0, 0), -1) == -1) {
                abort();
            }
            if (index < LIGHT_COUNT) {
                objectSetLight(object, 8, LIGHT_INTENSITY_MAX, nullptr);
            }
            if (random() % 4 == 0) {
                object->flags |= OBJECT_FLAT;
            }
            if (objectSetLocation(object, row * HEX_GRID_WIDTH + column, 0, nullptr) == -1) {
                abort();
            }
            if (index >= OBJECT_COUNT - OUTLINE_COUNT) {
                objectSetOutline(object, 1 << (index % 6), nullptr);
            }
        }
    }

    std::string mFolder;
    char mSavedFolder[4096];
    TileData mSquares[3];
    TileData *mSquarePointers[3];
};

// One memcpy of the 8-bit frame: the redraw's yardstick.
static void copyFrame(const std::vector<unsigned char> &source, std::vector<unsigned char> &dest)
{
    memcpy(dest.data(), source.data(), dest.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
}

static constexpr int RATIO_ROUNDS = 41;
static constexpr int RATIO_COPIES = 4;  // memcpys a round

// "x_memcpy" is one redraw over one memcpy of the 8-bit frame, with the lit images copied the
// way `copy` or the fastest slower one the processor runs (the label names it). Rounds of the two
// alternate, so that a machine whose load changes slows both alike, and each side's median round
// counts. Each side runs once untimed first: both are timed with the caches they leave, as in a
// run of frames.
static void tileRefreshGameAgainstMemcpy(benchmark::State &state, ObjectLitCopy copy)
{
    // Made per benchmark: later benchmarks start the world components themselves.
    TileViewBenchWorld world;
    ObjectLitCopy used = objectLimitLitCopy(copy);
    Rect rect = { 0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT - 1 };
    auto redraw = [&]() {
        tileRefreshGame(&rect, 0);
        benchmark::DoNotOptimize(world.buffer.data());
    };
    for (auto _ : state) {
        redraw();
    }
    state.SetBytesProcessed(state.iterations() * VIEW_WIDTH * VIEW_HEIGHT);

    std::vector<unsigned char> source(VIEW_WIDTH * VIEW_HEIGHT, 7);
    std::vector<unsigned char> dest(VIEW_WIDTH * VIEW_HEIGHT);
    std::vector<double> redraws;
    std::vector<double> copies;
    for (int round = 0; round < RATIO_ROUNDS; round++) {
        redraw();
        redraws.push_back(benchNanoseconds(redraw));
        copyFrame(source, dest);
        copies.push_back(benchNanoseconds([&] {
            for (int index = 0; index < RATIO_COPIES; index++) {
                copyFrame(source, dest);
            }
        }) / RATIO_COPIES);
    }
    objectLimitLitCopy(OBJECT_LIT_COPY_AVX512);
    // Both sides, in microseconds, so that a ratio that moves shows which side moved.
    state.counters["redraw_us"] = benchMedian(redraws) / 1000;
    state.counters["memcpy_us"] = benchMedian(copies) / 1000;
    state.counters["x_memcpy"] = benchMedian(redraws) / benchMedian(copies);
    state.SetLabel(objectLitCopyName(used));
}

static void BM_TileRefreshGame(benchmark::State &state)
{
    tileRefreshGameAgainstMemcpy(state, OBJECT_LIT_COPY_AVX512);
}

BENCHMARK(BM_TileRefreshGame)->Unit(benchmark::kMillisecond);

// The same through each way of copying the lit images, to show where a faster one pays.
static void BM_TileRefreshGameByCopy(benchmark::State &state)
{
    tileRefreshGameAgainstMemcpy(state, (ObjectLitCopy)state.range(0));
}

BENCHMARK(BM_TileRefreshGameByCopy)
    ->DenseRange(OBJECT_LIT_COPY_AVX512, OBJECT_LIT_COPY_PLAIN)
    ->Unit(benchmark::kMillisecond);

// Lit copies of art with holes, as figures have between arms and legs, drawn through each way
// of copying at places of every alignment across the frame: the rows that are not solid, which
// the view above has none of.
static void BM_ObjectCopyLitHoled(benchmark::State &state)
{
    constexpr int width = 64;
    constexpr int height = 96;
    std::mt19937 random(3);
    FrmFrame frame = benchFrame(width, height, 3, 7);
    for (unsigned char &pixel : frame.pixels) {
        if (random() % 6 == 0) {
            pixel = 0;
        }
    }
    std::vector<unsigned char> buffer(VIEW_WIDTH * VIEW_HEIGHT, 9);
    std::vector<int> places;
    for (int index = 0; index < 400; index++) {
        int x = (int)(random() % (VIEW_WIDTH - width));
        int y = (int)(random() % (VIEW_HEIGHT - height));
        places.push_back(VIEW_WIDTH * y + x);
    }
    ObjectLitCopy used = objectLimitLitCopy((ObjectLitCopy)state.range(0));
    litImageCacheBeginPass();
    const LitImageSpan *spans = nullptr;
    const unsigned char *lit =
        litImageCacheGetDark(frame.pixels.data(), width, height, 0x8000, &spans);
    for (auto _ : state) {
        for (int place : places) {
            objectCopyLitTrans(frame.pixels.data(), lit, width, height, width,
                buffer.data() + place, VIEW_WIDTH, spans, 0);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    litImageCacheEndPass();
    litImageCacheReset();
    objectLimitLitCopy(OBJECT_LIT_COPY_AVX512);
    state.SetBytesProcessed(state.iterations() * (int64_t)places.size() * width * height);
    state.SetLabel(objectLitCopyName(used));
}

BENCHMARK(BM_ObjectCopyLitHoled)->DenseRange(OBJECT_LIT_COPY_AVX512, OBJECT_LIT_COPY_PLAIN);

// The same with the lit copies of floors, roofs and objects dropped first, as on the first
// frame after a palette change: every image is lit again.
static void BM_TileRefreshGameRelit(benchmark::State &state)
{
    TileViewBenchWorld world;
    Rect rect = { 0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT - 1 };
    for (auto _ : state) {
        litImageCacheReset();
        tileRefreshGame(&rect, 0);
        benchmark::DoNotOptimize(world.buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * VIEW_WIDTH * VIEW_HEIGHT);
}

BENCHMARK(BM_TileRefreshGameRelit)->Unit(benchmark::kMillisecond);

// Baseline: copying the same 8-bit frame once.
static void BM_TileRefreshMemcpyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> source(VIEW_WIDTH * VIEW_HEIGHT, 7);
    std::vector<unsigned char> dest(VIEW_WIDTH * VIEW_HEIGHT);
    for (auto _ : state) {
        copyFrame(source, dest);
    }
    state.SetBytesProcessed(state.iterations() * VIEW_WIDTH * VIEW_HEIGHT);
}

BENCHMARK(BM_TileRefreshMemcpyBaseline)->Unit(benchmark::kMillisecond);

// The floors alone, lit per corner; most squares lie near one of the 30 lights.
static void BM_TileRenderFloorsLit(benchmark::State &state)
{
    TileViewBenchWorld world;
    Rect rect = { 0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT - 1 };
    for (auto _ : state) {
        tileRenderFloorsInRect(&rect, 0);
        benchmark::DoNotOptimize(world.buffer.data());
    }
}

BENCHMARK(BM_TileRenderFloorsLit)->Unit(benchmark::kMillisecond);

// Baseline: the same floor images at the same places, copied unlit.
static void BM_TileRenderFloorsUnlitBlit(benchmark::State &state)
{
    TileViewBenchWorld world;

    struct Blit {
        const unsigned char *src;
        int width;
        int height;
        unsigned char *dest;
    };

    std::vector<Blit> blits;
    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_TILE, 2, 0, 0, 0), &handle);
    const unsigned char *pixels = artGetFrameData(art, 0, 0);
    Rect view = { 0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT - 1 };
    for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
        int x;
        int y;
        squareTileToScreenXY(square, &x, &y, 0);
        Rect image = { x, y, x + 79, y + 35 };
        Rect visible;
        if (rectIntersection(&image, &view, &visible) == 0) {
            blits.push_back({ pixels + 80 * (visible.top - y) + (visible.left - x),
                rectGetWidth(&visible), rectGetHeight(&visible),
                world.buffer.data() + VIEW_WIDTH * visible.top + visible.left });
        }
    }
    for (auto _ : state) {
        for (const Blit &blit : blits) {
            blitBufferToBufferTrans(blit.src, blit.width, blit.height, 80, blit.dest, VIEW_WIDTH);
        }
        benchmark::DoNotOptimize(world.buffer.data());
    }
    artUnlock(handle);
}

BENCHMARK(BM_TileRenderFloorsUnlitBlit)->Unit(benchmark::kMillisecond);
