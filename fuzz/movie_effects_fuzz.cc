// Input: the bytes of a movie's effect file. It is loaded beside a movie path, and the movie's
// palette procedures then run over the frames its effects could name.
#include "movie_effects.h"

#include <filesystem>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "color.h"
#include "fuzz_scratch.h"
#include "palette.h"

static std::string gFolder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (gFolder.empty()) {
        gFolder = fuzzScratchFolder();
    }

    FILE *out = fopen((gFolder + "/movie.cfg").c_str(), "wb");
    if (out == nullptr) {
        abort();
    }
    if (size != 0 && fwrite(data, 1, size, out) != size) {
        abort();
    }
    fclose(out);

    movieEffectsInit();
    std::string moviePath = gFolder + "/movie.mve";
    if (movieEffectsLoad(moviePath.c_str()) == 0) {
        unsigned char palette[COLOR_PALETTE_SIZE];
        for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
            palette[index] = (unsigned char)(index % 64);
        }
        // Frames near the ends of the int range too: start frames come from the file.
        const int frames[] = { -2147483647 - 1, -1, 0, 1, 2, 3, 5, 10, 30, 100, 1000, 65535,
            2147483646, 2147483647 };
        for (int frame : frames) {
            _moviefx_palette_func(palette, 0, 255);
            _moviefx_callback_func(frame);
            for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
                palette[index] = gPalette[index];
            }
        }
    }
    movieEffectsExit();
    return 0;
}
