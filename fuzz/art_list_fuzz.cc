// Input: an art list, read as the item, critter and head lists at once. Every entry then names
// a path that fits its buffer, and the critter and head columns answer for every index.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "art.h"
#include "fuzz_scratch.h"
#include "settings.h"
#include "xfile.h"

// Runs the art component from start to exit on each input, with the same bytes standing as three
// of its lists. The folders and the file layer are set up once; after that only those three lists
// are rewritten. Each listed name is then combined with a range of animations into fids, whose
// paths are checked for length. The array is indexed by object type.
static const char *const kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
    "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };

static std::string listPath(int type)
{
    return std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst";
}

// A null path is accepted; otherwise 259 characters is the longest that leaves room for the
// terminator in 260 bytes.
static void checkPath(int fid)
{
    char *path = artBuildFilePath(fid);
    if (path != nullptr && strlen(path) >= 260) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        const std::string &folder = fuzzScratchFolder();
        // Every type starts with an empty list, so the types that take no input still have a file.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::filesystem::create_directories(folder + "/art/" + kFolders[type]);
            fuzzScratchWrite(listPath(type), nullptr, 0);
        }
        if (!xbaseOpen(folder.c_str())) {
            abort();
        }
        settings.system.art_cache_size = 1;
        ready = true;
    }

    fuzzScratchWrite(listPath(OBJ_TYPE_ITEM), data, size);
    fuzzScratchWrite(listPath(OBJ_TYPE_CRITTER), data, size);
    fuzzScratchWrite(listPath(OBJ_TYPE_HEAD), data, size);
    if (artInit() == 0) {
        const int types[] = { OBJ_TYPE_ITEM, OBJ_TYPE_CRITTER, OBJ_TYPE_HEAD };
        for (int type : types) {
            char name[13];
            for (int index = 0; artCopyFileName(type, index, name) == 0; index++) {
                // Index 4095 is the last that fits in the low 12 bits of the fids put together
                // below.
                if (strlen(name) > 12 || index > 0xFFF) {
                    break;
                }
                for (int animation = 0; animation < 66; animation++) {
                    checkPath(buildFid(type, index, animation, animation % 12, 1 + index % 6));
                    // Put together by hand to carry 7 in bits 28 to 30, the largest value that
                    // leaves the sign bit clear.
                    checkPath((type << 24) | (animation << 16) | index | (7 << 28));
                    artGetFidgetCount((type << 24) | (animation << 16) | index);
                }
                artAliasFid((type << 24) | (64 << 16) | index);
                artCritterFidShouldRun((type << 24) | index);
                _art_alias_num(index);
            }
        }
    }
    // Also runs when artInit failed, so the next input starts the component afresh.
    artExit();
    return 0;
}
