// Input: a "scripts.lst". Reading it either fails or gives rows whose local variable counts stay
// in range and whose names, used as file names, never leave their folders; nothing leaks.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "memory.h"
#include "scripts.h"

static constexpr int ROWS_LOOKED_UP = 8;  // rows whose dialogue texts are asked for

static bool gFuzzFolderReady;
static char gFuzzFolder[] = "/tmp/scripts-list-fuzz-XXXXXX";

static void removeFuzzFolder()
{
    if (chdir("/") == 0) {
        std::string folder = gFuzzFolder;
        remove((folder + "/scripts/scripts.lst").c_str());
        rmdir((folder + "/scripts").c_str());
        rmdir(folder.c_str());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gFuzzFolderReady) {
        if (mkdtemp(gFuzzFolder) == nullptr || chdir(gFuzzFolder) != 0) {
            abort();
        }
        mkdir("scripts", 0755);
        atexit(removeFuzzFolder);
        gFuzzFolderReady = true;
    }

    FILE *stream = fopen("scripts/scripts.lst", "wb");
    if (stream == nullptr) {
        abort();
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    int blocks = gMemoryBlocksCurrentCount;
    // Script indexes only grow: start every input with empty lists.
    if (_scr_header_load() != 0) {
        abort();
    }
    if (scriptsLoadScriptsList() == 0) {
        int sid;
        Script *script;
        if (scriptAdd(&sid, SCRIPT_TYPE_ITEM) != 0 || scriptGetScript(sid, &script) != 0) {
            abort();
        }
        for (int row = 0; _scr_find_str_run_info(row, nullptr, sid) == 0; row++) {
            if (script->localVarsCount < 0 || script->localVarsCount > 4096) {
                abort();
            }
            if (row < ROWS_LOOKED_UP) {
                _scr_get_msg_str(row + 1, 100);
            }
        }
        _scr_message_free();
        scriptRemove(sid);
    }
    scriptsFreeScriptsList();
    if (gMemoryBlocksCurrentCount != blocks) {
        abort();
    }
    return 0;
}
