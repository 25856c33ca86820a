// Input: the subtitle file of a death narration ("text\english\cuts\nar_a.TXT"), read, wrapped
// and drawn by the whole death screen.
#include <stdint.h>
#include <stdlib.h>

#include "endgame.h"
#include "fuzz_scratch.h"
#include "main.h"
#include "shell_screen_fuzz.h"
#include "window_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        shellFuzzSetUp({ 309 });
        fuzzWriteFile(fuzzScratchFolder() + "/data/enddeath.txt", "-1 0 -1 -1 0 10 nar_a\n");
        if (endgameDeathEndingInit() != 0) {
            abort();
        }
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_DEATH);
        fuzzWriteFile(fuzzScratchFolder() + "/text/english/cuts/nar_a.TXT", "");
        ready = true;
    }
    fuzzScratchWrite("text/english/cuts/nar_a.TXT", data, size);

    int windows = windowGetCount();
    showDeath();
    if (windowGetCount() != windows) {
        abort();
    }
    return 0;
}
