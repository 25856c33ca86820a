// Input: the skill usage record (54 big-endian words), then 4 bytes of game time. The record is
// loaded and a use of every skill recorded at that time.
#include <stdint.h>
#include <stdlib.h>

#include "db.h"
#include "fuzz_scratch.h"
#include "scripts.h"
#include "skill.h"
#include "xfile.h"

static constexpr size_t USAGE_SIZE = SKILL_COUNT * 3 * 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        if (!xbaseOpen(fuzzScratchFolder().c_str())) {
            abort();
        }
        ready = true;
    }

    skillsReset();
    size_t recordSize = size < USAGE_SIZE ? size : USAGE_SIZE;
    fuzzScratchWrite("usage.sav", data, recordSize);
    XFile *stream = fileOpen("usage.sav", "rb");
    if (stream == nullptr) {
        return 0;
    }
    skillsUsageLoad(stream);
    fileClose(stream);

    unsigned int time = 1;
    for (size_t index = recordSize; index < size && index < recordSize + 4; index++) {
        time = time << 8 | data[index];
    }
    gameTimeSetTime(time);
    for (int skill = -1; skill <= SKILL_COUNT; skill++) {
        skillUpdateLastUse(skill);
        skillUpdateLastUse(skill);
    }
    return 0;
}
