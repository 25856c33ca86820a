// Input: the 16 bytes of the saved tag slots, then big-endian words, missing ones 0: the
// player's 18 stored skill points and its unspent skill points. Every skill's value is read,
// raised and lowered, and rolled.
#include "skill.h"

#include <stdint.h>
#include <stdlib.h>

#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "object.h"
#include "proto.h"
#include "stat.h"
#include "xfile.h"

static constexpr size_t TAGS_SIZE = SKILL_TAG_SLOTS * 4;

static Object gFuzzDude;

static void setUp()
{
    fuzzOpenWithPlayer(&gFuzzDude);
}

static int wordAt(const uint8_t *data, size_t size, size_t index)
{
    size_t at = TAGS_SIZE + index * 4;
    if (at + 4 > size) {
        return 0;
    }
    return (int)((uint32_t)data[at] << 24 | (uint32_t)data[at + 1] << 16 | data[at + 2] << 8
        | data[at + 3]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    skillsReset();
    fuzzScratchWrite("tags.sav", data, size < TAGS_SIZE ? size : TAGS_SIZE);
    XFile *stream = fileOpen("tags.sav", "rb");
    if (stream == nullptr) {
        return 0;
    }
    skillsLoad(stream);
    fileClose(stream);

    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        gDudeProto.data.skills[skill] = wordAt(data, size, (size_t)skill);
    }
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, wordAt(data, size, SKILL_COUNT));
    for (int skill = -1; skill <= SKILL_COUNT; skill++) {
        skillGetValue(gDude, skill);
        skillIsTagged(skill);
        skillAdd(gDude, skill);
        skillSub(gDude, skill);
        skillAddForce(gDude, skill);
        skillSubForce(gDude, skill);
        int margin;
        skillRoll(gDude, skill, wordAt(data, size, SKILL_COUNT + 1), &margin);
    }
    return 0;
}
