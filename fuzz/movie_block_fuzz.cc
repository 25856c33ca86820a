// Input: 8 bytes of set-up, then the decoding map and the block data:
//   0 frame width in blocks - 1 (low 4 bits), 1 frame height in blocks - 1 (low 4 bits),
//   2 line multiplier (1 to 3), 3..6 x, y, w, h as signed bytes, 7 map length.
// Decodes into two patterned frames; the map and the data sit in blocks of their exact size.
#include <stdint.h>
#include <string.h>
#include <vector>

#include "movie_block_decoder.h"
#include "movie_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    int widthBlocks = (data[0] & 15) + 1;
    int heightBlocks = (data[1] & 15) + 1;
    int multiplier = data[2] % 3 + 1;
    size_t mapLength = data[7];
    if (size - 8 < mapLength) {
        mapLength = size - 8;
    }

    _mveBW = widthBlocks * 8;
    _mveBH = heightBlocks * 8 * multiplier;
    gMveLineMultiplier = (uint8_t)multiplier;
    for (int index = 0; index < 256; index++) {
        gMveRowOffsets[index] = (index < 128 ? index : index - 256) * _mveBW;
    }
    std::vector<uint8_t> current((size_t)_mveBW * _mveBH);
    std::vector<uint8_t> previous(current.size());
    for (size_t index = 0; index < current.size(); index++) {
        current[index] = (uint8_t)index;
        previous[index] = (uint8_t)(index * 3);
    }
    gMovieDirectDrawSurfaceBuffer1 = current.data();
    gMovieDirectDrawSurfaceBuffer2 = previous.data();

    std::vector<uint8_t> map(data + 8, data + 8 + mapLength);
    std::vector<uint8_t> blocks(data + 8 + mapLength, data + size);
    _nfPkDecomp(map.empty() ? nullptr : map.data(), map.size(),
        blocks.empty() ? nullptr : blocks.data(), blocks.size(), (int8_t)data[3], (int8_t)data[4],
        (int8_t)data[5], (int8_t)data[6]);

    gMovieDirectDrawSurfaceBuffer1 = nullptr;
    gMovieDirectDrawSurfaceBuffer2 = nullptr;
    return 0;
}
