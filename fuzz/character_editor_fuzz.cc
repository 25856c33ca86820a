// Input: the character editor's record of a saved game (save handler 18). Whatever the bytes,
// a load that succeeds leaves a last level the level-up bookkeeping can count from, and saves
// back the record it read; a load that fails changes nothing.
#include "character_editor.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "db.h"
#include "fuzz_scratch.h"
#include "stat.h"

static constexpr size_t RECORD_SIZE = 5;

// Up to size bytes of a file as the file layer yields them (a gzip file through zlib).
static size_t readThroughFileLayer(const char *path, unsigned char *buffer, size_t size)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        abort();
    }
    size_t read = fileRead(buffer, 1, size, stream);
    fileClose(stream);
    return read;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzEnterScratchFolder();
        ready = true;
    }
    characterEditorInit();
    gCharacterEditorLastLevel = 7;
    gCharacterEditorHasFreePerk = true;

    fuzzScratchWrite("editor.sav", data, size);
    XFile *stream = fileOpen("editor.sav", "rb");
    if (stream == nullptr) {
        abort();
    }
    int rc = characterEditorLoad(stream);
    fileClose(stream);

    if (rc != 0) {
        if (gCharacterEditorLastLevel != 7 || !gCharacterEditorHasFreePerk) {
            abort();
        }
        return 0;
    }
    unsigned char record[RECORD_SIZE];
    if (readThroughFileLayer("editor.sav", record, RECORD_SIZE) != RECORD_SIZE
        || gCharacterEditorLastLevel < 1 || gCharacterEditorLastLevel > PC_LEVEL_MAX) {
        abort();
    }

    stream = fileOpen("saved.sav", "wb");
    if (stream == nullptr || characterEditorSave(stream) != 0) {
        abort();
    }
    fileClose(stream);
    unsigned char saved[RECORD_SIZE + 1];
    if (readThroughFileLayer("saved.sav", saved, sizeof(saved)) != RECORD_SIZE
        || memcmp(saved, record, 4) != 0 || saved[4] != (record[4] != 0 ? 1 : 0)) {
        abort();
    }
    return 0;
}
