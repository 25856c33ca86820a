// Input: a slot's SAVE.DAT. Its header is read as the slot list reads it; whatever the bytes,
// the status is one of the four and every text field ends inside its buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "fuzz_scratch.h"
#include "loadsave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzScratchAsPatches("SAVEGAME/SLOT01/SAVE.DAT");
        ready = true;
    }
    fuzzScratchWrite("SAVEGAME/SLOT01/SAVE.DAT", data, size);

    int status = lsgReadSlotStatus(0);
    if (status < LSG_SLOT_EMPTY || status > LSG_SLOT_OLDER_VERSION) {
        abort();
    }
    const SaveSlotHeader &header = _LSData[0];
    if (memchr(header.characterName, '\0', sizeof(header.characterName)) == nullptr
        || memchr(header.description, '\0', sizeof(header.description)) == nullptr
        || memchr(header.fileName, '\0', sizeof(header.fileName)) == nullptr) {
        abort();
    }
    return 0;
}
