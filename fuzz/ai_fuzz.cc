// Input: the text of "data\ai.txt", a NUL byte, then a save slot-12 record for a party of the
// player alone. The packets are read, the record loaded into them, and every accessor asked.
#include <stdint.h>
#include <stdlib.h>

#include "combat_ai.h"
#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "xfile.h"

static Object gFuzzDude;
static int gFuzzPartyPids[1] = { PROTO_DUDE_PID };

static void setUp()
{
    fuzzOpenWithPlayer(&gFuzzDude);
    std::filesystem::create_directories(fuzzScratchFolder() + "/data");
    gPartyMemberPids = gFuzzPartyPids;
    gPartyMemberDescriptionsLength = 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    size_t textSize = fuzzFirstPartSize(data, size);
    fuzzScratchWrite("data/ai.txt", data, textSize);
    std::string record = fuzzSecondPart(data, size);
    fuzzScratchWrite("slot12.sav", record.data(), record.size());

    aiInit();
    if (gAiPacketsLength < 1) {
        abort();  // the lookup needs a first packet whatever the file held
    }
    gDudeProto.aiPacket = gAiPackets[0].packet_num;
    gAiPackets[0].disposition = 0;
    XFile *stream = fileOpen("slot12.sav", "rb");
    if (stream != nullptr) {
        aiLoad(stream);
        fileClose(stream);
    }

    gFuzzDude.data.critter.aiPacket = gAiPackets[gAiPacketsLength - 1].packet_num;
    aiGetAreaAttackMode(&gFuzzDude);
    aiGetRunAwayMode(&gFuzzDude);
    aiGetBestWeapon(&gFuzzDude);
    aiGetDistance(&gFuzzDude);
    aiGetAttackWho(&gFuzzDude);
    aiGetChemUse(&gFuzzDude);
    aiGetDisposition(&gFuzzDude);
    aiSetRunAwayMode(&gFuzzDude, gAiPackets[0].run_away_mode);
    aiSetDisposition(&gFuzzDude, gAiPackets[0].disposition);
    aiExit();
    return 0;
}
