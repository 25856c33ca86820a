// Input: the text of "data\enddeath.txt", which modders rewrite. The table is read and a
// narration chosen for each reason with the player killed while variable 491 is set.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "endgame.h"
#include "fuzz_scratch.h"
#include "game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<int> globals(500, 0);
    static bool ready = false;
    if (!ready) {
        const std::string &folder = fuzzEnterScratchFolder();
        fuzzWriteFile(folder + "/data/enddeath.txt", std::string());
        gGameGlobalVars = globals.data();
        gGameGlobalVarsLength = (int)globals.size();
        ready = true;
    }
    fuzzScratchWrite("data/enddeath.txt", data, size);
    if (endgameDeathEndingInit() != 0) {
        abort();
    }
    for (int forced = 0; forced < 2; forced++) {
        globals[ENDGAME_DEATH_ENDING_FORCED_VAR] = forced;
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_DEATH);
        endgameDeathEndingGetFileName();
    }
    endgameDeathEndingExit();
    return 0;
}
