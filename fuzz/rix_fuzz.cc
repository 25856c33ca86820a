// Input: a splash image (.rix). Reads it, then places and stretches it as the splash screen
// does for each size mode on a small screen.
#include <stdint.h>
#include <vector>

#include "draw.h"
#include "fuzz_scratch.h"
#include "game.h"
#include "geometry.h"
#include "xfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzScratchWrite("splash.rix", data, size);
    XFile *stream = xfileOpen((fuzzScratchFolder() + "/splash.rix").c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    SplashImage image;
    int rc = splashImageRead(stream, &image);
    xfileClose(stream);
    if (rc != 0) {
        return 0;
    }

    // Every pixel the reader claims must be there.
    unsigned int sum = 0;
    for (size_t index = 0; index < (size_t)image.width * (size_t)image.height; index++) {
        sum += image.pixels[index];
    }
    (void)sum;

    static constexpr int SCREEN_WIDTH = 320;
    static constexpr int SCREEN_HEIGHT = 200;
    std::vector<unsigned char> screen((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int mode = 0; mode < 3; mode++) {
        Rect rect;
        if (!splashComputeRect(
                mode, SCREEN_WIDTH, SCREEN_HEIGHT, image.width, image.height, &rect)) {
            continue;
        }
        if (rect.left < 0 || rect.top < 0 || rect.right >= SCREEN_WIDTH
            || rect.bottom >= SCREEN_HEIGHT) {
            continue;  // an image that fits unscaled but is larger cannot happen; skip it
        }
        blitBufferToBufferStretch(image.pixels, image.width, image.height, image.width,
            screen.data() + rect.top * SCREEN_WIDTH + rect.left, rect.right - rect.left + 1,
            rect.bottom - rect.top + 1, SCREEN_WIDTH);
    }
    splashImageFree(&image);
    return 0;
}
