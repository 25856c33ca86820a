// Redrawing the player's inventory list, six rows with their quantity labels, against six
// artRender calls of the same items' pictures in the same world: the list should cost little
// more than the pictures it shows.
#include "inventory.h"

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "compat.h"
#include "content_writer.h"
#include "font_manager.h"
#include "interface_font.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "proto_instance.h"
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

// The player over HAVEN.MAP carrying six stacks, the inventory screen open; the folder is left
// for the process's end.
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
    }

    InventoryBenchWorld(const InventoryBenchWorld &) = delete;
    InventoryBenchWorld &operator=(const InventoryBenchWorld &) = delete;

    std::vector<int> mFids;

private:
    std::filesystem::path mPrevious;
    Rect mScreen;
    std::vector<unsigned char> mView;
};

void BM_InventoryListRedraw(benchmark::State &state)
{
    // Each benchmark builds its own world and takes it down: the ones after it start clean.
    InventoryBenchWorld world;
    for (auto _ : state) {
        _display_inventory(0, -1, INVENTORY_WINDOW_PLAYER);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_InventoryListRedraw);

// The baseline: the six pictures alone, into the same cells of the same window.
void BM_InventoryListPicturesOnly(benchmark::State &state)
{
    InventoryBenchWorld world;
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    for (auto _ : state) {
        for (int row = 0; row < 6; row++) {
            artRender(world.mFids[row], buffer + (39 + 48 * row) * pitch + 50, 56, 40, pitch);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_InventoryListPicturesOnly);

}  // namespace
