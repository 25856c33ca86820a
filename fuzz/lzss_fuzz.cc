// Input: a little-endian u16 decompressed size, then a compressed stream. The decoder must agree
// with the reference decoder; the whole input must also survive a compress/decompress trip.
#include "lzss.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "lzss_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 16384) {
        return 0;
    }

    size_t outputSize = (size_t)data[0] | ((size_t)data[1] << 8);
    std::vector<unsigned char> stream(data + 2, data + size);
    std::vector<unsigned char> output(outputSize);
    int result = graphDecompress(stream.data(), (int)stream.size(), output.data(), (int)outputSize);
    auto expected = lzssReferenceDecode(stream, outputSize);
    if ((result == 0) != expected.has_value() || (expected && *expected != output)) {
        abort();
    }

    std::vector<unsigned char> input(data, data + size);
    std::vector<unsigned char> packed(size);
    int packedSize = graphCompress(input.data(), packed.data(), (int)size);
    if (packedSize >= 0) {
        std::vector<unsigned char> unpacked(size);
        if (graphDecompress(packed.data(), packedSize, unpacked.data(), (int)size) != 0
            || unpacked != input) {
            abort();
        }
    }
    return 0;
}
