// Input: the map-list record of a SAVE.DAT (load handler 3) for a slot holding two saved maps,
// a party of none and an automap database. The names it lists are copied into the working
// folder; whatever the bytes, the handler answers 0 or -1 and writes nothing outside MAPS. The
// header names no map, as a game saved between maps does: a sound record loads with none.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "db.h"
#include "file_utils.h"
#include "fuzz_scratch.h"
#include "loadsave.h"
#include "settings.h"
#include "xfile.h"

static std::string gFolder;

// Every file of the scratch folder is one the slot or the working folder may hold.
static void checkFolder()
{
    namespace fs = std::filesystem;
    for (const auto &entry : fs::recursive_directory_iterator(gFolder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string relative = fs::relative(entry.path(), gFolder).string();
        if (relative.rfind("MAPS/", 0) != 0 && relative.rfind("SAVEGAME/SLOT01/", 0) != 0
            && relative != "record") {
            abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        gFolder = fuzzScratchFolder();
        if (chdir(gFolder.c_str()) != 0) {
            abort();
        }
        settings.system.master_patches = ".";
        fuzzWriteFile(gFolder + "/a.txt", std::string("haven state"));
        fuzzWriteFile(gFolder + "/SAVEGAME/SLOT01/proto/critters/x", std::string());
        fileCopyCompressed("a.txt", "SAVEGAME/SLOT01/HAVEN.SAV");
        fileCopyCompressed("a.txt", "SAVEGAME/SLOT01/CELLAR.SAV");
        fileCopyCompressed("a.txt", "SAVEGAME/SLOT01/AUTOMAP.SAV");
        std::filesystem::remove(gFolder + "/a.txt");
        std::filesystem::remove(gFolder + "/SAVEGAME/SLOT01/proto/critters/x");
        _slot_cursor = 0;
        _LSData[0].fileName[0] = '\0';
        ready = true;
    }
    fuzzScratchWrite("record", data, size);

    XFile *stream = fileOpen("record", "rb");
    if (stream == nullptr) {
        abort();
    }
    int rc = _SlotMap2Game(stream);
    fileClose(stream);
    if (rc != 0 && rc != -1) {
        abort();
    }
    checkFolder();
    return 0;
}
