#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "light.h"
#include "map.h"
#include "object.h"
#include "settings.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

static constexpr int SCREEN_WIDTH = 1920;
static constexpr int SCREEN_HEIGHT = 1180;  // the map window leaves 100 rows to the bar
static constexpr int WINDOW_HEIGHT = 1080;
static constexpr int SCROLL_OBJECT_COUNT = 2000;

static unsigned int gScrollBenchClock;

// Every step is paced 40 ms after the last.
static unsigned int scrollBenchClock()
{
    return gScrollBenchClock += 40;
}

static void scrollBenchBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

// The blits in place before the world took the screen, put back when it lets go, so that the
// benchmarks after this one present for real.
static ScreenBlitFunc *gScrollBenchSavedBlit;
static ScreenBlitFunc *gScrollBenchSavedMouseBlit;

static int scrollBenchVideoInit()
{
    if (directDrawInit(SCREEN_WIDTH, SCREEN_HEIGHT, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1 };
    gScrollBenchSavedBlit = _scr_blit;
    gScrollBenchSavedMouseBlit = _mouse_blit;
    _scr_blit = scrollBenchBlit;
    _mouse_blit = scrollBenchBlit;
    return 0;
}

static void scrollBenchVideoExit()
{
    _scr_blit = gScrollBenchSavedBlit;
    _mouse_blit = gScrollBenchSavedMouseBlit;
    directDrawFree();
}

// The game's map window at 1920 x 1080 over a dense town: a floor and a roof on every square and
// 2,000 objects of a few sizes in and around the view. Files live in a folder removed at exit.
class MapScrollBenchWorld {
public:
    MapScrollBenchWorld()
    {
        char pattern[] = "/tmp/map_scroll_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr || getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr
            || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        writeFiles();
        settings.system.art_cache_size = 64;
        if (windowManagerInit(scrollBenchVideoInit, scrollBenchVideoExit, 0) != 0
            || isoInit() != 0) {
            abort();
        }
        for (int elevation = 0; elevation < 3; elevation++) {
            for (int &square : _square[elevation]->squares) {
                square = 2 | (3 << 16);
            }
        }
        placeObjects();
        lightSetAmbientIntensity(0x6000, false);
        tileScrollLimitingDisable();
        mapScrollSetTimeProc(scrollBenchClock);
    }

    ~MapScrollBenchWorld()
    {
        mapScrollSetTimeProc(nullptr);
        isoExit();
        windowManagerExit();
        // The window manager leaves its text fonts' manager registered, as the tests know.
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
        const char *folders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
            "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        const int sizes[][3] = { { OBJ_TYPE_TILE, 80, 36 }, { OBJ_TYPE_TILE, 80, 36 },
            { OBJ_TYPE_TILE, 80, 36 }, { OBJ_TYPE_TILE, 80, 36 }, { OBJ_TYPE_SCENERY, 48, 64 },
            { OBJ_TYPE_WALL, 80, 100 }, { OBJ_TYPE_ITEM, 20, 16 }, { OBJ_TYPE_INTERFACE, 128, 128 },
            { OBJ_TYPE_INTERFACE, 128, 128 }, { OBJ_TYPE_INTERFACE, 128, 128 } };
        std::vector<std::string> lists[OBJ_TYPE_COUNT];
        int seed = 0;
        for (const auto &size : sizes) {
            std::vector<std::string> &list = lists[size[0]];
            std::string name = "s" + std::to_string(list.size()) + ".frm";
            list.push_back(name);
            writeFile(std::string("art/") + folders[size[0]] + "/" + name,
                frmBuild(frmSingleDirection({ frmPatternFrame(size[1], size[2], seed++) })).bytes);
        }
        // The map window's start builds the interface bar: pictures as large as any of its
        // buttons and digits, and "intrface.msg".
        while (lists[OBJ_TYPE_INTERFACE].size() < 127) {
            std::string name = "s" + std::to_string(lists[OBJ_TYPE_INTERFACE].size()) + ".frm";
            lists[OBJ_TYPE_INTERFACE].push_back(name);
            writeFile("art/intrface/" + name,
                frmBuild(frmSingleDirection({ frmPatternFrame(360, 67, 9) })).bytes);
        }
        std::string messages = "{100}{}{SNEAK}\n";
        writeFile("text/english/game/intrface.msg",
            std::vector<unsigned char>(messages.begin(), messages.end()));
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            writeFile(std::string("art/") + folders[type] + "/" + folders[type] + ".lst",
                artListBuild(lists[type]));
        }
    }

    static void placeObjects()
    {
        std::mt19937 random(17);
        const int kinds[][2] = { { OBJ_TYPE_SCENERY, 0 }, { OBJ_TYPE_WALL, 0 },
            { OBJ_TYPE_ITEM, 0 } };
        for (int index = 0; index < SCROLL_OBJECT_COUNT; index++) {
            int tile = (45 + (int)(random() % 110)) * HEX_GRID_WIDTH + 60 + (int)(random() % 80);
            const int *kind = kinds[random() % 3];
            Object *object;
            if (objectCreateWithFidPid(&object, buildFid(kind[0], kind[1], 0, 0, 0), -1) == -1
                || objectSetLocation(object, tile, 0, nullptr) == -1) {
                abort();
            }
        }
    }

    std::string mFolder;
    char mSavedFolder[4096];
};

// One step at a time, there and back: the pixel shift and the 33-column strip; with the
// argument 1 a diagonal step, which adds the 25-row strip.
static void BM_MapScrollStep(benchmark::State &state)
{
    MapScrollBenchWorld world;
    int dx = 1;
    int dy = (int)state.range(0);
    for (auto _ : state) {
        if (mapScroll(dx, dy) != 0) {
            state.SkipWithError("the view did not move");
            break;
        }
        dx = -dx;
        dy = -dy;
    }
}

BENCHMARK(BM_MapScrollStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: redrawing the whole map window at the same centre.
static void BM_MapScrollFullRedrawBaseline(benchmark::State &state)
{
    MapScrollBenchWorld world;
    Rect all = { 0, 0, SCREEN_WIDTH - 1, WINDOW_HEIGHT - 1 };
    for (auto _ : state) {
        isoWindowRefreshRectGame(&all);
    }
}

BENCHMARK(BM_MapScrollFullRedrawBaseline)->Unit(benchmark::kMicrosecond);
