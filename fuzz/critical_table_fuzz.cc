// Input: one byte choosing the "OverrideCriticalTable" mode (its value modulo 5), then the
// override file. The tables are built with it and every cell is read back, in range and out.
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "combat.h"
#include "config.h"
#include "fuzz_scratch.h"
#include "korva_config.h"

static void setUp()
{
    if (!gKorvaConfigInitialized && !configInit(&gKorvaConfig)) {
        abort();
    }
    std::string path = fuzzScratchFolder() + "/critical.ini";
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "OverrideCriticalFile", path.c_str());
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
    configSetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "OverrideCriticalTable", data[0] % 5);
    fuzzScratchWrite("critical.ini", data + 1, size - 1);
    combatRulesInit();

    volatile int sum = 0;
    for (int killType = -1; killType <= CRITICAL_KILL_TYPE_PLAYER + 1; killType++) {
        for (int location = -1; location <= CRITICAL_LOCATION_COUNT; location++) {
            for (int level = -1; level <= CRITICAL_LEVEL_COUNT; level++) {
                for (int field = -1; field <= CRITICAL_FIELD_COUNT; field++) {
                    sum = sum + criticalsGetValue(killType, location, level, field);
                }
            }
        }
    }
    combatRulesReset();
    return 0;
}
