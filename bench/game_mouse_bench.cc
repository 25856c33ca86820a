// The in-game mouse's ticker with the mouse moving over a 1920 x 1080 map view full of objects,
// against one redraw of the cursor objects' area in the same world: the ticker should cost
// little more than redrawing what the cursor objects cover.
#include "game_mouse.h"

#include <cmath>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "compat.h"
#include "content_writer.h"
#include "font_manager.h"
#include "geometry.h"
#include "interface_font.h"
#include "map.h"
#include "mouse.h"
#include "mouse_art_writer.h"
#include "object.h"
#include "tile.h"
#include "video.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kObjectCount = 1500;

unsigned int gBenchClock = 1000;

unsigned int benchClock()
{
    return gBenchClock;
}

// The generated content with the mouse's art, written once into a folder that goes at the
// process's end.
struct BenchContentFolder {
    BenchContentFolder()
    {
        char pattern[] = "/tmp/game_mouse_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        ContentSet content = contentBuild();
        for (auto &[path, bytes] : mouseArtFiles(content.at("color.pal"))) {
            content.files[path] = bytes;
        }
        if (!contentWriteFolder(content, std::string(pattern) + "/content")) {
            abort();
        }
        path = pattern;
    }

    ~BenchContentFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }

    std::string path;
};

const std::string &benchContentFolder()
{
    static const BenchContentFolder folder;
    return folder.path;
}

// HAVEN.MAP scattered with rocks and items around the player, and the in-game mouse started;
// everything it changed goes back when it ends.
class MouseBenchWorld {
public:
    MouseBenchWorld()
        : mPrevious(std::filesystem::current_path())
        , mScreen(_scr_size)
    {
        const std::string &folder = benchContentFolder();
        std::filesystem::current_path(folder);
        _scr_size = { 0, 0, kViewWidth - 1, kViewHeight - 1 };
        compatSetTimeProc(benchClock);
        mView.assign((size_t)kViewWidth * kViewHeight, 0);
        std::string content = folder + "/content";
        if (contentWorldStart(content.c_str(), mView.data(), kViewWidth, kViewHeight) != 0
            || mapLoadByName(CONTENT_HAVEN_FILE) != 0) {
            abort();
        }
        fontManagerReset();
        if (interfaceFontsInit() != 0 || fontManagerAdd(&gModernFontManager) != 0) {
            abort();
        }
        // Rocks and ammunition on every few hexes within 40 of the player.
        const int pids[2] = { CONTENT_PID_ROCK, CONTENT_PID_AMMO };
        for (int index = 0; index < kObjectCount; index++) {
            int row = 100 + (index * 7) % 61 - 30;
            int column = 100 + (index * 13) % 81 - 40;
            Object *object;
            if (objectCreateWithPid(&object, pids[index % 2]) == 0) {
                objectSetLocation(object, row * 200 + column, 0, nullptr);
            }
        }
        if (gameMouseInit() != 0) {
            abort();
        }
        tileWindowRefresh();
    }

    ~MouseBenchWorld()
    {
        gameMouseExit();
        interfaceFontsExit();
        contentWorldStop();
        compatSetTimeProc(nullptr);
        _scr_size = mScreen;
        std::filesystem::current_path(mPrevious);
    }

    MouseBenchWorld(const MouseBenchWorld &) = delete;
    MouseBenchWorld &operator=(const MouseBenchWorld &) = delete;

private:
    std::filesystem::path mPrevious;
    Rect mScreen;
    std::vector<unsigned char> mView;
};

// The mouse a few pixels further along a circle around the view's middle each call, as a hand
// moves it between two frames.
void moveMouse(int step)
{
    double angle = (step % 96) * 2 * M_PI / 96;
    _mouse_set_position(
        kViewWidth / 2 + (int)(90 * cos(angle)), kViewHeight / 2 + (int)(90 * sin(angle)));
}

void BM_GameMouseRefreshMoving(benchmark::State &state)
{
    MouseBenchWorld world;
    int step = 0;
    for (auto _ : state) {
        moveMouse(step++);
        gBenchClock += 16;
        gameMouseRefresh();
    }
    Rect hex;
    objectGetRect(gGameMouseHexCursor, &hex);
    state.counters["shown"] = gameMouseObjectsIsVisible() ? 1 : 0;
    state.counters["hexWidth"] = hex.right - hex.left + 1;
}

BENCHMARK(BM_GameMouseRefreshMoving);

// The yardstick: one redraw of the area both cursor objects cover.
void BM_GameMouseCursorAreaRedraw(benchmark::State &state)
{
    MouseBenchWorld world;
    moveMouse(0);
    gameMouseRefresh();
    Rect hex;
    Rect bouncing;
    objectGetRect(gGameMouseHexCursor, &hex);
    objectGetRect(gGameMouseBouncingCursor, &bouncing);
    Rect area;
    rectUnion(&hex, &bouncing, &area);
    for (auto _ : state) {
        Rect rect = area;
        tileWindowRefreshRect(&rect, gElevation);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = (area.right - area.left + 1) * (area.bottom - area.top + 1);
}

BENCHMARK(BM_GameMouseCursorAreaRedraw);

}  // namespace
