// Input: the subtitle file of an ending slide's narration ("text\english\cuts\slide_a.txt"),
// read, timed and drawn line by line by the whole slideshow of one still slide.
#include <stdint.h>
#include <stdlib.h>
#include <vector>

#include "endgame.h"
#include "fuzz_scratch.h"
#include "game.h"
#include "shell_screen_fuzz.h"
#include "window_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<int> globals(10, 0);
    static bool ready = false;
    if (!ready) {
        shellFuzzSetUp({ 320 });
        fuzzWriteFile(fuzzScratchFolder() + "/data/endgame.txt", "7 1 320 slide_a\n");
        fuzzWriteFile(fuzzScratchFolder() + "/text/english/cuts/slide_a.txt", "");
        globals[7] = 1;
        gGameGlobalVars = globals.data();
        gGameGlobalVarsLength = (int)globals.size();
        ready = true;
    }
    fuzzScratchWrite("text/english/cuts/slide_a.txt", data, size);

    int windows = windowGetCount();
    endgamePlaySlideshow();
    if (windowGetCount() != windows) {
        abort();
    }
    return 0;
}
