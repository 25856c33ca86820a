// Input: the text of a global-variable file, read with and without the section search, and
// loaded as the game's variables with their pointer table.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "fuzz_scratch.h"
#include "game.h"
#include "memory.h"
#include "xfile.h"

// Writes each input over one file in a scratch folder, parses it twice through globalVarsRead,
// then loads it as the live variables and exercises their accessors. The folder is opened as a
// search path once, before the first read, and later inputs reuse it.
static std::string gFolder;

static void setUp()
{
    gFolder = fuzzScratchFolder();
    std::filesystem::create_directories(gFolder + "/data");
    if (!xbaseOpen(gFolder.c_str())) {
        abort();
    }
}

static void readAll(const char *section)
{
    int count = 0;
    int *values = nullptr;
    if (globalVarsRead("data\\obrin13.gam", section, &count, &values) != 0 || count < 0
        || (count > 0 && values == nullptr)) {
        __builtin_trap();
    }
    long long sum = 0;
    for (int index = 0; index < count; index++) {
        sum += values[index];
    }
    (void)sum;
    internal_free(values);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    {
        // The inner scope closes the stream, so the bytes are flushed before the readers open the
        // file.
        std::ofstream out(gFolder + "/data/obrin13.gam", std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }

    readAll("GAME_GLOBAL_VARS:");
    readAll(nullptr);

    if (gameLoadGlobalVars() != 0) {
        __builtin_trap();
    }
    // Both ends lie outside the table: with 3 variables the index runs from -1 to 3.
    for (int index = -1; index <= gGameGlobalVarsLength; index++) {
        // Unsigned addition lets 2147483647 wrap instead of overflowing a signed int.
        gameSetGlobalVar(index, (int)((unsigned int)gameGetGlobalVar(index) + 1));
        gameSetGlobalPointer(index, gameGetGlobalPointer(index));
    }
    gameFreeGlobalVars();
    return 0;
}
