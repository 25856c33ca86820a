// Input: one byte, the number of party sections (0 to 15), then the perks record. The rank
// table is sized by the sections, the record loaded, and every rank read.
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "xfile.h"

static Object gFuzzDude;
static Object gFuzzCritter;

static void setUp()
{
    fuzzOpenWithPlayer(&gFuzzDude);
    std::filesystem::create_directories(fuzzScratchFolder() + "/data");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    if (size < 1) {
        return 0;
    }

    int sections = data[0] & 0x0F;
    std::string text;
    for (int index = 0; index < sections; index++) {
        text += "[Party Member " + std::to_string(index)
            + "]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID + index) + "\n";
    }
    fuzzScratchWrite("data/party.txt", text.data(), text.size());
    partyMembersInit();
    perksInit();  // without perk.msg it fails, with the rank table sized all the same
    fuzzScratchWrite("perks.sav", data + 1, size - 1);
    XFile *stream = fileOpen("perks.sav", "rb");
    if (stream != nullptr) {
        perksLoad(stream);
        fileClose(stream);
    }

    for (int index = 0; index <= sections; index++) {
        fuzzObjectReset(&gFuzzCritter, PROTO_DUDE_PID + index);
        Object *critter = index == 0 ? gDude : &gFuzzCritter;
        for (int perk = -1; perk <= PERK_COUNT; perk++) {
            perkGetRank(critter, perk);
        }
        for (int skill = 0; skill < 18; skill++) {
            perkGetSkillModifier(critter, skill);
        }
    }
    perksExit();
    partyMembersExit();
    return 0;
}
