// Input: an ACM file. Every allocation must stay within what the largest block the decoder
// accepts needs, and decoding must give exactly the header's sample count (capped here), or
// fewer only when the count is more than the data has room for.
#include "sound_decoder.h"

#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "memory.h"

// The block (4 MiB at most) is the largest single allocation, plus the guard words.
static constexpr size_t kAllocationCap = sizeof(int) * SOUND_DECODER_MAX_BLOCK_VALUES + 64;
static constexpr size_t kMaxSamples = 1 << 18;

static void *cappedMalloc(size_t size)
{
    if (size > kAllocationCap) {
        abort();
    }
    return malloc(size);
}

static void *cappedRealloc(void *ptr, size_t size)
{
    if (size > kAllocationCap) {
        abort();
    }
    return realloc(ptr, size);
}

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

static int readInput(void *data, void *buffer, unsigned int size)
{
    Input *input = (Input *)data;
    size_t count = input->size - input->pos;
    if (count > size) {
        count = size;
    }
    memcpy(buffer, input->data + input->pos, count);
    input->pos += count;
    return (int)count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    memoryManagerSetProcs(cappedMalloc, cappedRealloc, free);

    Input input = { data, size, 0 };
    int channels;
    int rate;
    int samples;
    SoundDecoder *decoder = soundDecoderInit(readInput, &input, &channels, &rate, &samples);
    if (decoder == nullptr) {
        if (channels != 0 || rate != 0 || samples != 0) {
            abort();
        }
        return 0;
    }
    if (channels <= 0 || rate <= 0 || samples < 0) {
        abort();
    }

    // The room: blocks of at least 25 bits after the 112-bit header.
    int64_t roomBits = (int64_t)size * 8 - 112;
    int64_t room = roomBits > 0 ? (roomBits + 24) / 25 * decoder->totalSamples : 0;
    size_t comes = (size_t)std::min<int64_t>(samples, room);

    // Odd piece sizes cross block ends at every offset.
    std::vector<unsigned char> buffer(4099);
    size_t wanted = std::min(comes, kMaxSamples);
    size_t total = 0;
    while (total < wanted * 2) {
        size_t got = soundDecoderDecode(decoder, buffer.data(), buffer.size());
        if (got == 0 || got > buffer.size() - 1) {
            abort();
        }
        total += got;
    }
    if (comes <= kMaxSamples
        && (total != comes * 2 || soundDecoderDecode(decoder, buffer.data(), buffer.size()) != 0)) {
        abort();
    }
    soundDecoderFree(decoder);
    return 0;
}
