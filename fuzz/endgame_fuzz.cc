// Input: the text of "data\endgame.txt", the ending slideshow's table, which modders rewrite.
#include "endgame.h"

#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        const std::string &folder = fuzzEnterScratchFolder();
        fuzzWriteFile(folder + "/data/endgame.txt", std::string());
        ready = true;
    }
    fuzzScratchWrite("data/endgame.txt", data, size);
    if (endgameEndingInit() != 0) {
        abort();
    }
    endgameEndingExit();
    return 0;
}
