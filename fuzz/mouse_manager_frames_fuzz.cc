// Input: an animated cursor file, then (after the first NUL) a PCX image saved as "f.pcx". The
// cursor's frames are read by the real image reader: "f.pcx", and two well-formed images of
// other sizes, "a.pcx" (3 x 2) and "b.pcx" (5 x 4), that a frame line may name as well. Loading
// refuses the cursor or gives one whose every frame can be stepped through and shown; nothing
// stays allocated after the exit.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "datafile.h"
#include "db.h"
#include "fuzz_scratch.h"
#include "memory.h"
#include "mouse_manager.h"
#include "pcx_writer.h"

static int gNow;

static void tearDown()
{
    mouseManagerExit();
    dbExit();
}

static int fuzzClock()
{
    gNow += 50;
    return gNow;
}

static void writeImage(const std::string &name, int width, int height)
{
    std::vector<unsigned char> pixels((size_t)width * height);
    for (size_t index = 0; index < pixels.size(); index++) {
        pixels[index] = (unsigned char)(1 + index * 37 % 250);
    }
    std::vector<unsigned char> palette(768);
    for (size_t index = 0; index < palette.size(); index++) {
        palette[index] = (unsigned char)(index * 7);
    }
    std::vector<unsigned char> bytes = pcxFileBytes(width, height, pixels, palette);
    fuzzScratchWrite("data/" + name, bytes.data(), bytes.size());
}

static void setUp()
{
    const std::string &folder = fuzzScratchFolder();
    std::filesystem::create_directory(folder + "/data");
    if (chdir(folder.c_str()) != 0 || dbOpen("data", 0, nullptr, 0) != 0) {
        abort();
    }
    atexit(tearDown);
    datafileSetLoader(nullptr);
    mouseManagerSetTimeProvider(fuzzClock);
    writeImage("a.pcx", 3, 2);
    writeImage("b.pcx", 5, 4);
    // The exit hands the mouse layer its default cursor, which the layer then keeps.
    mouseManagerExit();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    size_t cursorSize = fuzzFirstPartSize(data, size);
    fuzzScratchWrite("data/c.ani", data, cursorSize);
    std::string image = fuzzSecondPart(data, size);
    fuzzScratchWrite("data/f.pcx", image.data(), image.size());

    int blocks = gMemoryBlocksCurrentCount;
    char name[] = "c.ani";
    if (mouseManagerSetMousePointer(name)) {
        // Targets past the last frame too, and a pointer asked for again from the cache.
        int targets[] = { (int)(image.size() % 128), 0, (int)(cursorSize % 9), 127 };
        for (int target : targets) {
            mouseManagerSetFrame(name, target);
            for (int step = 0; step < target % 8 + 2; step++) {
                mouseManagerUpdate();
            }
            mouseManagerResetMouse();
        }
        mouseManagerSetMousePointer(name);
        mouseManagerUpdate();
    }
    // The image alone, as a static cursor of its own.
    char frame[] = "f.pcx";
    mouseManagerSetMouseShape(frame, 1, 1);
    mouseManagerExit();
    if (gMemoryBlocksCurrentCount != blocks) {
        __builtin_trap();
    }
    return 0;
}
