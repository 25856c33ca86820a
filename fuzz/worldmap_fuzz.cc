// Input: the text of "data\maps.txt", a NUL byte, "data\city.txt", a NUL byte, then
// "data\worldmap.txt"; a part that is not there is a file that is not there. The set is read by
// wmWorldMap_init and every tile's walk mask asked for; then the whole input, as text, is parsed
// as an encounter condition and evaluated with and without a critter count.
#include "worldmap.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_world.h"
#include "window_manager.h"

static void ignoreBox(const char *) { }

static void setUp()
{
    const std::string &folder = fuzzWorldEnter();
    windowManagerSetMessageBoxProc(ignoreBox);
    fuzzWriteFile(folder + "/text/english/game/worldmap.msg", std::string("{1000}{}{Day}\n"));
    // A mask for the tiles that name "wrldmp00", one byte short for those that name "short".
    std::vector<unsigned char> mask(WORLDMAP_WALK_MASK_SIZE, 0x5A);
    fuzzWriteFile(folder + "/data/wrldmp00.msk", mask);
    mask.pop_back();
    fuzzWriteFile(folder + "/data/short.msk", mask);
}

// The part of the input from offset up to the next NUL; false when the input ended before it.
static bool nextPart(const uint8_t *data, size_t size, size_t *offset, std::string *part)
{
    if (*offset > size) {
        return false;
    }
    const uint8_t *start = data + *offset;
    size_t left = size - *offset;
    const void *nul = left != 0 ? memchr(start, 0, left) : nullptr;
    size_t length = nul != nullptr ? (size_t)((const uint8_t *)nul - start) : left;
    part->assign((const char *)start, length);
    *offset += length + 1;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    static const char *files[] = { "data/maps.txt", "data/city.txt", "data/worldmap.txt" };
    size_t offset = 0;
    for (const char *file : files) {
        std::string part;
        std::string path = fuzzScratchFolder() + "/" + file;
        if (nextPart(data, size, &offset, &part)) {
            fuzzWriteFile(path, part);
        } else {
            std::filesystem::remove(path);
        }
    }

    if (wmWorldMap_init() == 0) {
        for (int tile = 0; tile < wmMaxTileNum && tile < 16; tile++) {
            if (wmGrabTileWalkMask(tile) == 0 && wmTileInfoList[tile].walkMaskData != nullptr) {
                wmWalkMaskIsBlocked(wmTileInfoList[tile].walkMaskData, tile * 37 % 350, tile % 300);
            }
        }
        wmWorldMap_reset();
    }
    wmWorldMap_exit();

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char *cursor = text.data();
    EncounterCondition condition = {};
    // Appending goes on at most until the condition is full; each round consumes text or stops.
    for (int round = 0; round < 4 && *cursor != '\0'; round++) {
        if (wmParseConditional(&cursor, &condition) == -1) {
            break;
        }
    }
    int count = (int)size;
    wmEvalConditional(&condition, nullptr);
    wmEvalConditional(&condition, &count);
    return 0;
}
