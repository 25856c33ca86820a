// Input: the text of "data\quests.txt", which modders rewrite; the same text is read as
// "data\holodisk.txt" too. The quest table must come out sorted by location.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_scratch.h"
#include "tabrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        const std::string &folder = fuzzEnterScratchFolder();
        fuzzWriteFile(folder + "/data/quests.txt", std::string());
        ready = true;
    }
    fuzzScratchWrite("data/quests.txt", data, size);
    std::vector<QuestDescription> quests;
    if (questsRead("data\\quests.txt", quests) != 0) {
        abort();
    }
    for (size_t index = 1; index < quests.size(); index++) {
        if (quests[index - 1].location > quests[index].location) {
            abort();
        }
    }
    std::vector<HolodiskDescription> disks;
    if (holodisksRead("data\\quests.txt", disks) != 0) {
        abort();
    }
    return 0;
}
