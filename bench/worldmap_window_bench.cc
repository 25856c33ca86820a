// wmInterfaceRefresh (the world copied from its tiles, 49 circles with their names, the fog,
// the markers and the overlay) against a memcpy of the 640 x 480 window: the figure is each
// redraw benchmark's "x_memcpy", both sides timed in the same benchmark. The view stands still
// between most redraws (a marker blinks, the dial turns); while the party walks it moves a pixel
// at each step, and the world is drawn anew.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "settings.h"
#include "thread_clock.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_art.h"
#include "worldmap_writer.h"

static void worldmapBenchBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

static ScreenBlitFunc *gWorldmapBenchSavedBlit;
static ScreenBlitFunc *gWorldmapBenchSavedMouseBlit;

static int worldmapBenchVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, 639, 479 };
    gWorldmapBenchSavedBlit = _scr_blit;
    gWorldmapBenchSavedMouseBlit = _mouse_blit;
    _scr_blit = worldmapBenchBlit;
    _mouse_blit = worldmapBenchBlit;
    return 0;
}

static void worldmapBenchVideoExit()
{
    _scr_blit = gWorldmapBenchSavedBlit;
    _mouse_blit = gWorldmapBenchSavedMouseBlit;
    directDrawFree();
}

// A 4 x 4 world with all 49 areas on and known, half of it seen, the window open over its
// middle. Files live in a folder removed at exit.
class WorldmapWindowBenchWorld {
public:
    WorldmapWindowBenchWorld()
    {
        char pattern[] = "/tmp/worldmap_window_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr || getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr
            || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        writeFiles();
        settings.system.art_cache_size = 64;
        settings.system.language = "english";
        if (windowManagerInit(worldmapBenchVideoInit, worldmapBenchVideoExit, 0) != 0
            || artInit() != 0 || wmWorldMap_init() != 0) {
            abort();
        }
        for (int tile = 0; tile < wmMaxTileNum; tile++) {
            for (int row = 0; row < WORLDMAP_SUBTILE_ROWS; row++) {
                for (int column = 0; column < WORLDMAP_SUBTILE_COLUMNS; column++) {
                    wmTileInfoList[tile].subtiles[row][column].state = (row + column + tile) % 3;
                }
            }
        }
        for (int area = 0; area < wmMaxAreaNum; area++) {
            wmAreaInfoList[area].visitedState = 1;
        }
        wmWorldOffsetX = 100;
        wmWorldOffsetY = 50;
        wmSetPartyWorldPos(300, 250);
        if (wmInterfaceInit() != 0) {
            abort();
        }
    }

    ~WorldmapWindowBenchWorld()
    {
        wmInterfaceExit();
        wmWorldMap_exit();
        artExit();
        windowManagerExit();
        fontManagerReset();
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::filesystem::remove_all(mFolder);
    }

private:
    static void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        std::filesystem::path file(path);
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path());
        }
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    }

    void writeFiles()
    {
        writeFile("font0.fon", fonFileBytes(fonSampleFont(8)));
        WorldmapFixtureSize size;
        size.tiles = 16;
        size.tilesPerRow = 4;
        WorldmapFixture fixture = worldmapFixtureDefault(size);
        for (int area = 0; area < 49; area++) {
            char section[16];
            snprintf(section, sizeof(section), "Area %02d", area);
            worldmapFixtureSet(fixture.cities, section, "start_state", "On");
        }
        worldmapFixtureWrite(".", fixture);
        writeFile("data/wrldmp00.msk", worldmapFixtureWalkMask({}));

        std::vector<std::string> names(450, "none.frm");
        auto put = [&](int index, const WorldmapArtPiece &piece) {
            names[index] = piece.name;
            writeFile("art/intrface/" + piece.name, piece.bytes);
        };
        for (const auto &[index, piece] : worldmapInterfaceArt(true)) {
            put(index, piece);
        }
        for (int tile = 0; tile < 16; tile++) {
            put(200 + tile,
                worldmapTileArt("tile" + std::to_string(tile) + ".frm", tile % 3, tile));
        }
        writeFile("art/intrface/intrface.lst", artListBuild(names));
        for (const char *folder : { "items", "critters", "scenery", "walls", "tiles", "misc",
                 "inven", "heads", "backgrnd", "mervane" }) {
            writeFile(std::string("art/") + folder + "/" + folder + ".lst",
                artListBuild(std::vector<std::string>()));
        }
    }

    std::string mFolder;
    char mSavedFolder[4096];
};

static void worldmapBenchCopyWindow(
    std::vector<unsigned char> &to, const std::vector<unsigned char> &from)
{
    memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
}

static void BM_WorldmapWindowMemcpyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> from(640 * 480, 7);
    std::vector<unsigned char> to(640 * 480);
    for (auto _ : state) {
        worldmapBenchCopyWindow(to, from);
    }
}

BENCHMARK(BM_WorldmapWindowMemcpyBaseline);

static constexpr int WORLDMAP_BENCH_RATIO_ROUNDS = 15;

// The benchmark's loop of redraws, each after step has placed the view; then "x_memcpy": rounds
// of roundSteps redraws and as many copies of the window, interleaved so that a changing machine
// slows both alike, the fastest round of each side counting.
template <typename Step>
static void worldmapBenchRedraws(benchmark::State &state, int roundSteps, Step step)
{
    WorldmapWindowBenchWorld world;
    auto redraw = [&] {
        step();
        if (wmInterfaceRefresh() != 0) {
            state.SkipWithError("wmInterfaceRefresh failed");
            return false;
        }
        benchmark::DoNotOptimize(wmBkWinBuf);
        return true;
    };
    for (auto _ : state) {
        if (!redraw()) {
            return;
        }
    }
    std::vector<unsigned char> from(640 * 480, 7);
    std::vector<unsigned char> to(640 * 480);
    double redraws = 0;
    double copies = 0;
    for (int round = 0; round < WORLDMAP_BENCH_RATIO_ROUNDS; round++) {
        double start = benchThreadNanoseconds();
        for (int k = 0; k < roundSteps; k++) {
            if (!redraw()) {
                return;
            }
        }
        double middle = benchThreadNanoseconds();
        for (int k = 0; k < roundSteps; k++) {
            worldmapBenchCopyWindow(to, from);
        }
        double end = benchThreadNanoseconds();
        redraws = round == 0 ? middle - start : std::min(redraws, middle - start);
        copies = round == 0 ? end - middle : std::min(copies, end - middle);
    }
    state.counters["x_memcpy"] = redraws / copies;
}

static void BM_WorldmapInterfaceRefresh(benchmark::State &state)
{
    worldmapBenchRedraws(state, 100, [] {});
}

BENCHMARK(BM_WorldmapInterfaceRefresh);

static void BM_WorldmapInterfaceRefreshScrolling(benchmark::State &state)
{
    int step = 0;
    worldmapBenchRedraws(state, 100, [&] {
        wmWorldOffsetX = 100 + step % 2;
        step++;
    });
}

BENCHMARK(BM_WorldmapInterfaceRefreshScrolling);

// A walk: the view follows the party a pixel a step across the world and back, so that circles
// come and go at its edges only now and then (the benchmark above swaps them at every step). A
// round is the whole walk.
static void BM_WorldmapInterfaceRefreshWalking(benchmark::State &state)
{
    int step = 0;
    worldmapBenchRedraws(state, 600, [&] {
        int place = step % 600;
        wmWorldOffsetX = 100 + (place < 300 ? place : 600 - place);
        wmWorldOffsetY = 50 + (place < 300 ? place : 600 - place) / 3;
        step++;
    });
}

BENCHMARK(BM_WorldmapInterfaceRefreshWalking);
