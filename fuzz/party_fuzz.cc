// Input: the text of "data\party.txt", a NUL byte, then a save slot-23 record. The sections are
// read, the record loaded against an empty map, and every query asked of a critter of each
// section's pid.
#include <stdint.h>
#include <stdlib.h>

#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "xfile.h"

// Feeds one input to the party member code through two scratch files, since that code reads its
// data by file name. Control runs in a fixed order: init from the text, add the player, load the
// record, query, level up, exit. The party tables are globals shared by these steps, and both
// objects here are reused from one input to the next.
static Object gFuzzDude;
static Object gFuzzCritter;

static void setUp()
{
    fuzzOpenWithPlayer(&gFuzzDude);
    std::filesystem::create_directories(fuzzScratchFolder() + "/data");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // libFuzzer calls this function many times in one process, so the setup runs on the first call
    // only.
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    size_t textSize = fuzzFirstPartSize(data, size);
    fuzzScratchWrite("data/party.txt", data, textSize);
    std::string record = fuzzSecondPart(data, size);
    fuzzScratchWrite("slot23.sav", record.data(), record.size());

    if (partyMembersInit() == -1) {
        return 0;
    }
    partyMemberAdd(gDude);
    XFile *stream = fileOpen("slot23.sav", "rb");
    // A record that cannot be opened skips only the load; the queries below still run on the
    // sections.
    if (stream != nullptr) {
        partyMembersLoad(stream);
        fileClose(stream);
    }

    for (int index = 0; index < gPartyMemberDescriptionsLength; index++) {
        fuzzObjectReset(&gFuzzCritter, gPartyMemberPids[index]);
        // Eleven values from -2 to 8, negatives included, put to seven queries: 77 calls for each
        // section.
        for (int value = -2; value <= 8; value++) {
            partyMemberSupportsDisposition(&gFuzzCritter, value);
            partyMemberSupportsAreaAttackMode(&gFuzzCritter, value);
            partyMemberSupportsRunAwayMode(&gFuzzCritter, value);
            partyMemberSupportsBestWeapon(&gFuzzCritter, value);
            partyMemberSupportsDistance(&gFuzzCritter, value);
            partyMemberSupportsAttackWho(&gFuzzCritter, value);
            partyMemberSupportsChemUse(&gFuzzCritter, value);
        }
        _isPotentialPartyMember(&gFuzzCritter);
    }
    _partyMemberIncLevels();
    // Comes last because the loop above reads the pid table, and the next input runs init again in
    // this process.
    partyMembersExit();
    return 0;
}
