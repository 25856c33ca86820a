// Input: the "UnarmedFile" override. The table is built with it and every row is read back,
// with the player's best punch and kick.
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "combat.h"
#include "config.h"
#include "db.h"
#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "korva_config.h"
#include "object.h"
#include "proto.h"
#include "xfile.h"

static Object gFuzzDude;

static void setUp()
{
    // An already initialised config is kept; configInit runs only when nothing has set it up.
    if (!gKorvaConfigInitialized && !configInit(&gKorvaConfig)) {
        abort();
    }
    fuzzOpenWithPlayer(&gFuzzDude);
    std::string path = fuzzScratchFolder() + "/unarmed.ini";
    // The path stays the same for the whole run; each input only replaces the file's contents.
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "UnarmedFile", path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    fuzzScratchWrite("unarmed.ini", data, size);
    // Has to follow the write, so that the table is built from this input's file.
    combatRulesInit();

    // Volatile, so the compiler cannot drop the reads whose results nobody uses.
    volatile int sum = 0;
    // Starts at -1 so that a hit mode below the first one is asked for too.
    for (int hitMode = -1; hitMode <= 20; hitMode++) {
        int minDamage;
        int maxDamage;
        sum = sum + unarmedGetDamage(hitMode, &minDamage, &maxDamage) + minDamage + maxDamage
            + unarmedGetBonusCriticalChance(hitMode) + unarmedGetActionPointCost(hitMode)
            + unarmedIsPenetrating(hitMode);
    }
    for (bool secondary : { false, true }) {
        sum = sum + unarmedGetPunchHitMode(secondary) + unarmedGetKickHitMode(secondary);
    }
    return 0;
}
