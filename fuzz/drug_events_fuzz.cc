// Input: one byte whose bits choose, record by record, a dose (1) or a withdrawal (0) record,
// then the records' bytes. Up to 16 records are read in turn; each one read is written again,
// applied to the player as its queue handler would and settled as on leaving a map.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "item.h"
#include "memory.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "xfile.h"

static constexpr int MAX_RECORDS = 16;

static Object gFuzzDude;
static Object gFuzzBox;

static void setUp()
{
    fuzzOpenWithPlayer(&gFuzzDude);
    fuzzObjectReset(&gFuzzBox, 1);
    randomSeedPrerandom(1);
}

static void handle(bool dose, void *data)
{
    XFile *out = fileOpen("again.sav", "wb");
    if (out != nullptr) {
        if (dose) {
            drugEffectEventWrite(out, data);
        } else {
            withdrawalEventWrite(out, data);
        }
        fileClose(out);
    }
    gFuzzDude.data.critter.hitPoints = 1000;
    gFuzzDude.data.critter.results = 0;
    if (dose) {
        drugEffectEventProcess(gDude, data);
        _item_d_clear(gDude, data);
        _item_d_clear(&gFuzzBox, data);
    } else {
        withdrawalEventProcess(gDude, data);
        _item_wd_clear(&gFuzzBox, data);
        withdrawalEventProcess(&gFuzzBox, data);
    }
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
    // Each input starts from the same player.
    memset(gDudeProto.data.bonusStats, 0, sizeof(gDudeProto.data.bonusStats));
    fuzzScratchWrite("events.sav", data + 1, size - 1);
    XFile *stream = fileOpen("events.sav", "rb");
    if (stream == nullptr) {
        return 0;
    }
    for (int index = 0; index < MAX_RECORDS; index++) {
        bool dose = ((data[0] >> (index % 8)) & 1) != 0;
        void *record = nullptr;
        int rc = dose ? drugEffectEventRead(stream, &record) : withdrawalEventRead(stream, &record);
        if (rc != 0) {
            if (record != nullptr) {
                abort();
            }
            break;
        }
        handle(dose, record);
        internal_free(record);
    }
    fileClose(stream);
    queueExit();
    return 0;
}
