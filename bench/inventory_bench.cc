// Redrawing the player's inventory list, six rows with their quantity labels, against the
// restores and the six artRender calls that any such redraw needs, in the same world: the list
// should cost little more than that.
#include "inventory.h"

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "compat.h"
#include "content_writer.h"
#include "draw.h"
#include "font_manager.h"
#include "interface_font.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "proto_instance.h"
#include "thread_clock.h"
#include "video.h"
#include "window_manager.h"

namespace {

unsigned int gInventoryBenchClock = 1000;

unsigned int inventoryBenchClock()
{
    return gInventoryBenchClock;
}

void inventoryBenchBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

ScreenBlitFunc *gInventoryBenchSavedBlit;
ScreenBlitFunc *gInventoryBenchSavedMouseBlit;

int inventoryBenchVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, 639, 479 };
    gInventoryBenchSavedBlit = _scr_blit;
    gInventoryBenchSavedMouseBlit = _mouse_blit;
    _scr_blit = inventoryBenchBlit;
    _mouse_blit = inventoryBenchBlit;
    return 0;
}

void inventoryBenchVideoExit()
{
    _scr_blit = gInventoryBenchSavedBlit;
    _mouse_blit = gInventoryBenchSavedMouseBlit;
    directDrawFree();
}

// The player over HAVEN.MAP carrying six stacks, the inventory screen open, in a folder of its
// own that goes with it.
class InventoryBenchWorld {
public:
    InventoryBenchWorld()
        : mPrevious(std::filesystem::current_path())
        , mScreen(_scr_size)
    {
        char pattern[] = "/tmp/inventory_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::current_path(pattern);
        std::string content = std::string(pattern) + "/content";
        if (!contentWriteFolder(contentBuild(), content)) {
            abort();
        }
        compatSetTimeProc(inventoryBenchClock);
        mView.assign(640 * 480, 0);
        if (contentWorldStart(content.c_str(), mView.data(), 640, 480) != 0
            || mapLoadByName(CONTENT_HAVEN_FILE) != 0
            || windowManagerInit(inventoryBenchVideoInit, inventoryBenchVideoExit, 0) != 0) {
            abort();
        }
        fontManagerReset();
        if (interfaceFontsInit() != 0 || fontManagerAdd(&gModernFontManager) != 0) {
            abort();
        }
        const int pids[6] = { CONTENT_PID_PISTOL, CONTENT_PID_AMMO, CONTENT_PID_ARMOR,
            CONTENT_PID_DRUG, CONTENT_PID_CHEST, CONTENT_PID_MONEY };
        for (int pid : pids) {
            Object *item;
            if (objectCreateWithPid(&item, pid) != 0 || _obj_disconnect(item, nullptr) != 0
                || itemAdd(gDude, item, pid == CONTENT_PID_CHEST ? 1 : 12) != 0) {
                abort();
            }
            mFids.push_back(itemGetInventoryFid(item));
        }
        _inven_reset_dude();
        if (inventoryPlayerScreenStart() != 0) {
            abort();
        }
    }

    ~InventoryBenchWorld()
    {
        inventoryPlayerScreenEnd();
        interfaceFontsExit();
        windowManagerExit();
        fontManagerReset();
        contentWorldStop();
        compatSetTimeProc(nullptr);
        _scr_size = mScreen;
        std::filesystem::current_path(mPrevious);
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    InventoryBenchWorld(const InventoryBenchWorld &) = delete;
    InventoryBenchWorld &operator=(const InventoryBenchWorld &) = delete;

    std::vector<int> mFids;

private:
    std::filesystem::path mPrevious;
    std::filesystem::path mFolder;
    Rect mScreen;
    std::vector<unsigned char> mView;
};

static constexpr int RATIO_ROUNDS = 41;

// The least a redraw of the list must do: put back the background under the list, the armour
// slot and the two hand slots (both empty here), then draw the six pictures into their boxes.
void inventoryBenchBaseline(const InventoryBenchWorld &world, const unsigned char *background,
    int backgroundWidth, unsigned char *buffer, int pitch)
{
    struct Restore {
        int x;
        int y;
        int width;
        int height;
    };

    static constexpr Restore RESTORES[] = {
        { 46, 35, 64, 6 * 48 },  // the list
        { 154, 183, 90, 61 },    // armour
        { 154, 286, 180, 61 },   // both hands
    };
    for (const Restore &restore : RESTORES) {
        blitBufferToBuffer(background + restore.y * backgroundWidth + restore.x, restore.width,
            restore.height, backgroundWidth, buffer + restore.y * pitch + restore.x, pitch);
    }
    for (int row = 0; row < 6; row++) {
        artRender(world.mFids[row], buffer + (39 + 48 * row) * pitch + 50, 56, 40, pitch);
    }
}

// "x_baseline" is one redraw of the list over the baseline above, in the same window, from
// interleaved rounds on the thread's clock.
void BM_InventoryListRedraw(benchmark::State &state)
{
    // Each benchmark builds its own world and takes it down: the ones after it start clean.
    InventoryBenchWorld world;
    auto redraw = [] {
        _display_inventory(0, -1, INVENTORY_WINDOW_PLAYER);
        benchmark::ClobberMemory();
    };
    for (auto _ : state) {
        redraw();
    }

    CacheEntry *handle = nullptr;
    int backgroundWidth;
    int backgroundHeight;
    const unsigned char *background = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, 48, 0, 0, 0), &handle, &backgroundWidth, &backgroundHeight);
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    if (background == nullptr || backgroundWidth < 334 || backgroundHeight < 347) {
        state.SkipWithError("no inventory background");
    } else {
        auto baseline = [&] {
            inventoryBenchBaseline(world, background, backgroundWidth, buffer, pitch);
            benchmark::ClobberMemory();
        };
        state.counters["x_baseline"] = benchInterleavedRatio(RATIO_ROUNDS, redraw, baseline);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
}

BENCHMARK(BM_InventoryListRedraw);

}  // namespace
