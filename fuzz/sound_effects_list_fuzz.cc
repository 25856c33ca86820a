// Input: a "SNDLIST.LST". Reading it either fails or gives a list whose every tag has a path
// and sizes, and whose names (when stored in order) are found again.
#include "sound_effects_list.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "debug.h"
#include "memory.h"

// Set once the temporary folder exists and is the working directory; later inputs only rewrite the
// list file in it.
static bool gFuzzFolderReady;
// mkdtemp writes the real name over the X's, so this has to be a writable array; removeFuzzFolder
// reads the name back from it.
static char gFuzzFolder[] = "/tmp/sfxlist-fuzz-XXXXXX";

static void removeFuzzFolder()
{
    // Leaves the folder before deleting it and works from the inside out, as rmdir takes only an
    // empty folder.
    if (chdir("/") == 0) {
        std::string folder = gFuzzFolder;
        remove((folder + "/sfx/SNDLIST.LST").c_str());
        rmdir((folder + "/sfx").c_str());
        rmdir(folder.c_str());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gFuzzFolderReady) {
        if (mkdtemp(gFuzzFolder) == nullptr || chdir(gFuzzFolder) != 0) {
            abort();
        }
        mkdir("sfx", 0755);
        atexit(removeFuzzFolder);
        gFuzzFolderReady = true;
    }

    FILE *stream = fopen("sfx/SNDLIST.LST", "wb");
    if (stream == nullptr) {
        abort();
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    // Counted before the load, so a block kept after soundEffectsListExit shows up whether the
    // load succeeded or failed.
    int blocks = gMemoryBlocksCurrentCount;
    if (soundEffectsListInit("sfx\\", 1, 0) == 0) {
        for (int tag = 2; soundEffectsListIsValidTag(tag); tag += 2) {
            char *path = nullptr;
            int dataSize = -1;
            int fileSize = -1;
            if (soundEffectsListGetFilePath(tag, &path) != 0
                || soundEffectsListGetDataSize(tag, &dataSize) != 0
                || soundEffectsListGetFileSize(tag, &fileSize) != 0 || dataSize < 0 || fileSize < 0
                || strncmp(path, "sfx\\", 4) != 0) {
                abort();
            }
            // Not finding the path is accepted, because a list stored out of order may miss its
            // own names; a hit must give a valid tag.
            int found = 0;
            if (soundEffectsListGetTag(path, &found) == 0 && !soundEffectsListIsValidTag(found)) {
                abort();
            }
            internal_free(path);
        }
        int tag;
        soundEffectsListGetTag("sfx\\", &tag);
        soundEffectsListGetTag("elsewhere\\A.ACM", &tag);
    }
    soundEffectsListExit();
    if (gMemoryBlocksCurrentCount != blocks) {
        abort();
    }
    return 0;
}
