// Input: a .LIP lip-sync file. It is loaded for a talking head, then its marker walk follows a
// speech whose play position jumps about as the input's bytes say, looping or not.
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "lip_sync.h"

static int gPosition;

static int fuzzPosition()
{
    return gPosition;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzEnterScratchFolder();
        lipsSetPositionProc(fuzzPosition);
        ready = true;
    }
    fuzzWriteFile(fuzzScratchFolder() + "/SOUND/SPEECH/HEAD/SPEECH.LIP", data, size);
    if (lipsLoad("speech.acm", "HEAD") == 0) {
        for (int loop = 0; loop < 2; loop++) {
            gLipsData.flags = LIPS_FLAG_PLAYING | loop;
            for (size_t index = 0; index < size && index < 512; index++) {
                gPosition = data[index] * 97 + (int)(index % 7) * 1000 - 300;
                lipsTicker();
                if (gLipsCurrentPhoneme < 0 || gLipsCurrentPhoneme >= LIPS_PHONEMES) {
                    abort();
                }
                if ((gLipsData.flags & LIPS_FLAG_PLAYING) == 0) {
                    gLipsData.flags = LIPS_FLAG_PLAYING | loop;
                }
            }
        }
    }
    lipsFree();
    return 0;
}
