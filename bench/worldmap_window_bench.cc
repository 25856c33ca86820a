// wmInterfaceRefresh (the world copied from its tiles, 49 circles with their names, the fog,
// the markers and the overlay) against a memcpy of the 640 x 480 window, in the same run: the
// figure is the ratio. The view stands still between most redraws (a marker blinks, the dial
// turns); while the party walks it moves a pixel at each step, and the world is drawn anew.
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

static void BM_WorldmapWindowMemcpyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> from(640 * 480, 7);
    std::vector<unsigned char> to(640 * 480);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_WorldmapWindowMemcpyBaseline);

static void BM_WorldmapInterfaceRefresh(benchmark::State &state)
{
    WorldmapWindowBenchWorld world;
    for (auto _ : state) {
        if (wmInterfaceRefresh() != 0) {
            state.SkipWithError("wmInterfaceRefresh failed");
            break;
        }
        benchmark::DoNotOptimize(wmBkWinBuf);
    }
}

BENCHMARK(BM_WorldmapInterfaceRefresh);

static void BM_WorldmapInterfaceRefreshScrolling(benchmark::State &state)
{
    WorldmapWindowBenchWorld world;
    int step = 0;
    for (auto _ : state) {
        wmWorldOffsetX = 100 + step % 2;
        step++;
        if (wmInterfaceRefresh() != 0) {
            state.SkipWithError("wmInterfaceRefresh failed");
            break;
        }
        benchmark::DoNotOptimize(wmBkWinBuf);
    }
}

BENCHMARK(BM_WorldmapInterfaceRefreshScrolling);

// A walk: the view follows the party a pixel a step across the world and back, so that circles
// come and go at its edges only now and then (the benchmark above swaps them at every step).
static void BM_WorldmapInterfaceRefreshWalking(benchmark::State &state)
{
    WorldmapWindowBenchWorld world;
    int step = 0;
    for (auto _ : state) {
        int place = step % 600;
        wmWorldOffsetX = 100 + (place < 300 ? place : 600 - place);
        wmWorldOffsetY = 50 + (place < 300 ? place : 600 - place) / 3;
        step++;
        if (wmInterfaceRefresh() != 0) {
            state.SkipWithError("wmInterfaceRefresh failed");
            break;
        }
        benchmark::DoNotOptimize(wmBkWinBuf);
    }
}

BENCHMARK(BM_WorldmapInterfaceRefreshWalking);
