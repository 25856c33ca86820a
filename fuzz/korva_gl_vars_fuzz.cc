// Input: a korva global variables file, checked, loaded over two variables already present and
// saved again. The check answers as the load does, and a refused file changes nothing.
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "db.h"
#include "fuzz_scratch.h"
#include "korva_global_vars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!korva_gl_vars_init()) {
        abort();
    }
    korva_gl_vars_store(1, 1);
    korva_gl_vars_store("ABCDEFGH", 2);

    std::string input = fuzzScratchFolder() + "/" + KORVA_GLOBAL_VARS_FILE_NAME;
    fuzzScratchWrite(KORVA_GLOBAL_VARS_FILE_NAME, data, size);
    XFile *stream = fileOpen(input.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    bool sound = korva_gl_vars_check(stream);
    fileRewind(stream);
    if (korva_gl_vars_load(stream) != sound) {
        abort();
    }
    fileClose(stream);
    int first = 0;
    int second = 0;
    if (!sound
        && (!korva_gl_vars_fetch(1, first) || first != 1 || !korva_gl_vars_fetch("ABCDEFGH", second)
            || second != 2)) {
        abort();
    }

    std::string output = fuzzScratchFolder() + "/again.sav";
    stream = fileOpen(output.c_str(), "wb");
    if (stream != nullptr) {
        korva_gl_vars_save(stream);
        fileClose(stream);
    }
    korva_gl_vars_exit();
    return 0;
}
