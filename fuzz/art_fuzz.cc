// Input: a frame file. An accepted file gives an image whose every frame, in every direction,
// lies inside the buffer of the allocation size its header asks for; it is written back too.
#include "art.h"

#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "memory.h"

// Checks the frame reader against a size worked out here from the raw header bytes. That size
// serves first as the exact length of a buffer for artRead, then as the limit for the block
// artLoad allocates itself. Either image is walked frame by frame, and a frame that leaves the
// limit aborts the run. An image from artLoad also goes through artWrite and is loaded once more.
static int readBigEndian(const uint8_t *data, size_t offset, size_t length)
{
    uint32_t value = 0;
    for (size_t index = 0; index < length; index++) {
        value = (value << 8) | data[offset + index];
    }
    // A two-byte field keeps its sign: FF FE is gathered as 65534 and returned as -2.
    return length == 2 ? (int16_t)value : (int32_t)value;
}

// The allocation size the header promises, or -1 when the reader must refuse it anyway.
static long expectedAllocationSize(const uint8_t *data, size_t size)
{
    // The last field read below starts at byte 58 and takes 4 bytes, so 62 are needed.
    if (size < 62) {
        return -1;
    }
    int frameCount = readBigEndian(data, 8, 2);
    long dataSize = readBigEndian(data, 58, 4);
    if (dataSize == 0) {
        dataSize = (long)size;
    }
    if (frameCount < 0 || dataSize < 0) {
        return -1;
    }
    // Direction 0 counts once, a later one only if its offset differs from the one before: 0, 0,
    // 0, 500, 500, 500 gives 2.
    int directions = 1;
    for (int direction = 1; direction < 6; direction++) {
        if (readBigEndian(data, 34 + 4 * direction, 4)
            != readBigEndian(data, 30 + 4 * direction, 4)) {
            directions++;
        }
    }
    return (long)sizeof(Art) + dataSize + 3L * frameCount * directions;
}

static void visitImage(Art *art, const unsigned char *end)
{
    unsigned int sum = (unsigned int)artGetFramesPerSecond(art) + artGetActionFrame(art);
    int frameCount = artGetFrameCount(art);
    // Both loops go one step past each end, so the accessors also get directions -1 and 6 and
    // frames -1 and frameCount.
    for (int direction = -1; direction <= 6; direction++) {
        int x;
        int y;
        sum += (unsigned int)artGetRotationOffsets(art, direction, &x, &y);
        for (int frame = -1; frame <= frameCount; frame++) {
            ArtFrame *head = artGetFrame(art, frame, direction);
            unsigned char *pixels = artGetFrameData(art, frame, direction);
            int width;
            int height;
            artGetSize(art, frame, direction, &width, &height);
            artGetFrameOffsets(art, frame, direction, &x, &y);
            sum += (unsigned int)(artGetWidth(art, frame, direction)
                + artGetHeight(art, frame, direction));
            if (head == nullptr) {
                continue;
            }
            // This bounds the pixel loop below: a 10 x 10 frame needs a size of at least 100, all
            // of it before end. The product is taken as long so that large sides cannot overflow
            // an int.
            if (pixels + head->size > end || (long)width * height > head->size) {
                abort();
            }
            for (long index = 0; index < (long)width * height; index++) {
                sum += pixels[index];
            }
        }
    }
    (void)sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzScratchWrite("in.frm", data, size);
    std::string path = fuzzScratchFolder() + "/in.frm";
    std::string copyPath = fuzzScratchFolder() + "/copy.frm";

    // Exactly the promised size, so the sanitizer sees a write one byte past it.
    long allocationSize = expectedAllocationSize(data, size);
    if (allocationSize > 0 && allocationSize < (1L << 24)) {
        std::vector<unsigned char> buffer((size_t)allocationSize);
        if (artRead(path.c_str(), buffer.data()) == 0) {
            visitImage((Art *)buffer.data(), buffer.data() + buffer.size());
        }
    }

    Art *art = artLoad(path.c_str());
    if (art != nullptr) {
        // artLoad must not accept a file whose header yields no usable size.
        if (allocationSize <= 0) {
            abort();
        }
        visitImage(art, (unsigned char *)art + allocationSize);
        if (artWrite(copyPath.c_str(), art) == 0) {
            internal_free(artLoad(copyPath.c_str()));
        }
        internal_free(art);
    }
    return 0;
}
