// Input: an animated cursor file. Loading either refuses it or caches a cursor whose every frame
// can be stepped through and shown; nothing stays allocated after the exit.
#include "mouse_manager.h"

#include <filesystem>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

#include "datafile.h"
#include "db.h"
#include "memory.h"

static bool gReady;
static std::string gFolder;
static int gNow;

static void removeFuzzFolder()
{
    dbExit();
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
}

// Names starting with a digit d give a (d + 1) x 2 image; the rest do not load.
static unsigned char *fuzzLoader(
    const char *path, unsigned char *palette, int *widthPtr, int *heightPtr)
{
    if (path[0] < '0' || path[0] > '9') {
        return nullptr;
    }
    int width = path[0] - '0' + 1;
    memset(palette, path[0], 768);
    unsigned char *pixels = (unsigned char *)internal_malloc(width * 2);
    memset(pixels, 1, width * 2);
    *widthPtr = width;
    *heightPtr = 2;
    return pixels;
}

static int fuzzClock()
{
    gNow += 50;
    return gNow;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gReady) {
        char pattern[] = "/tmp/mouse-manager-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
            abort();
        }
        gFolder = pattern;
        std::filesystem::create_directory(gFolder + "/data");
        if (dbOpen("data", 0, nullptr, 0) != 0) {
            abort();
        }
        atexit(removeFuzzFolder);
        datafileSetLoader(fuzzLoader);
        mouseManagerSetTimeProvider(fuzzClock);
        gReady = true;
    }

    FILE *stream = fopen((gFolder + "/data/c.ani").c_str(), "wb");
    if (stream == nullptr) {
        abort();
    }
    if (size > 0) {
        fwrite(data, 1, size, stream);
    }
    fclose(stream);

    char name[] = "c.ani";
    if (mouseManagerSetMousePointer(name)) {
        for (int target : { 1, 5, 0, 126 }) {
            mouseManagerSetFrame(name, target);
            for (int step = 0; step < 8; step++) {
                mouseManagerUpdate();
            }
        }
        mouseManagerResetMouse();
    }
    mouseManagerExit();
    return 0;
}
