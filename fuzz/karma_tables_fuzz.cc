// Input: up to five parts split at NUL bytes: the text of "data\karmavar.txt", the text of
// "data\genrep.txt", then the korva settings "KarmaFRMs", "KarmaPoints" and "CityRepsList". The
// editor's folder tables are read from them and every query over the tables runs.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "character_editor.h"
#include "character_editor_folders.h"
#include "fuzz_scratch.h"

static std::vector<std::string> splitParts(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts(5);
    size_t part = 0;
    for (size_t index = 0; index < size; index++) {
        if (data[index] == 0 && part + 1 < parts.size()) {
            part++;
        } else {
            parts[part] += (char)data[index];
        }
    }
    return parts;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzEnterScratchFolder();
        ready = true;
    }
    std::vector<std::string> parts = splitParts(data, size);
    fuzzWriteFile(fuzzScratchFolder() + "/data/karmavar.txt", parts[0]);
    fuzzWriteFile(fuzzScratchFolder() + "/data/genrep.txt", parts[1]);
    if (karmaInit() != 0 || genericReputationInit() != 0) {
        abort();
    }
    // An empty setting stands for a missing one too.
    if (customKarmaFolderInitFrom(parts[2].c_str(), parts[3].c_str()) != 0
        || customKarmaFolderInitFrom(nullptr, parts[3].c_str()) != 0
        || customKarmaFolderInitFrom(parts[2].c_str(), parts[3].c_str()) != 0
        || customTownReputationInitFrom(parts[4].c_str()) != 0) {
        abort();
    }
    for (int index = 1; index < gKarmaEntriesLength; index++) {
        if (gKarmaEntries[index - 1].globalVariable > gKarmaEntries[index].globalVariable) {
            abort();
        }
    }
    for (int index = 1; index < gGenericReputationEntriesLength; index++) {
        if (gGenericReputationEntries[index - 1].threshold
            < gGenericReputationEntries[index].threshold) {
            abort();
        }
    }
    if (gCustomTownReputationEntriesLength == 0) {
        abort();
    }
    const int karmas[] = { -2147483647 - 1, -1000, -1, 0, 1, 1000, 2147483647 };
    for (int karma : karmas) {
        genericReputationFind(karma);
        customKarmaFolderGetFrmId(karma);
        townReputationWordGet(karma);
    }
    characterEditorFolderTablesFree();
    return 0;
}
