// Input: one byte choosing the record (modulo 6: a character file, then the save records of
// slots 6, 7, 13 and 15, then a radiation event), then its bytes. After a load the player's
// stats, name, traits and kill type are read back through the rules that use them.
#include "critter.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "db.h"
#include "fuzz_scratch.h"
#include "memory.h"
#include "object.h"
#include "proto.h"
#include "stat.h"
#include "trait.h"
#include "xfile.h"

static Object gFuzzDude;

static void setUp()
{
    if (!xbaseOpen(fuzzScratchFolder().c_str())) {
        abort();
    }
    memset(&gFuzzDude, 0, sizeof(gFuzzDude));
    gFuzzDude.pid = PROTO_DUDE_PID;
    gFuzzDude.id = -1;
    gFuzzDude.tile = -1;
    gFuzzDude.sid = -1;
    gFuzzDude.cid = -1;
    gFuzzDude.scriptIndex = -1;
    gDude = &gFuzzDude;
}

static int loadRecord(int kind)
{
    if (kind == 0) {
        return gcdLoad("fuzz.gcd");
    }
    XFile *stream = fileOpen("fuzz.gcd", "rb");
    if (stream == nullptr) {
        return -1;
    }
    int result;
    switch (kind) {
        case 1:
            result = critterLoad(stream);
            break;
        case 2:
            result = killsLoad(stream);
            break;
        case 3:
            result = statsLoad(stream);
            break;
        case 4:
            result = traitsLoad(stream);
            break;
        default: {
            void *data = nullptr;
            result = radiationEventRead(stream, &data);
            if (result == 0) {
                RadiationEvent *event = (RadiationEvent *)data;
                event->isHealing = 1;  // a recovery queues nothing
                radiationEventProcess(gDude, event);
                internal_free(data);
            }
            break;
        }
    }
    fileClose(stream);
    return result;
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

    fuzzScratchWrite("fuzz.gcd", data + 1, size - 1);
    if (loadRecord(data[0] % 6) == 0) {
        for (int stat = 0; stat < STAT_COUNT; stat++) {
            critterGetStat(gDude, stat);
        }
        int first;
        int second;
        traitsGetSelected(&first, &second);
        traitGetName(first);
        traitGetName(second);
        killTypeGetName(critterGetKillType(gDude));
        pcGetExperienceForNextLevel();
        if (strlen(critterGetName(gDude)) >= DUDE_NAME_SIZE) {
            abort();
        }
    }
    return 0;
}
