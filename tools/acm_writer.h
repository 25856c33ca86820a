#pragma once
// Writes ACM files from their bit layout: the header, each block's scale fields, every band
// code with its data (failing codes included), and raw PCM blocks.
#include <iterator>
#include <random>
#include <stdint.h>
#include <vector>

// Bits least-significant first into little-endian bytes, as the decoder takes them.
class AcmBitWriter {
public:
    void put(uint32_t value, int count);  // count 0..32
    std::vector<unsigned char> finish();  // pads the last byte with zero bits

private:
    std::vector<unsigned char> mBytes;
    uint64_t mHold = 0;
    int mBits = 0;
};

struct AcmHeader {
    uint32_t magic = 0x032897;
    uint32_t version = 1;
    uint32_t samples = 0;
    uint32_t channels = 1;
    uint32_t rate = 22050;
    int levels = 0;
    int rows = 1;
};

// One block described by the scale indexes of its values; codes 31 and the failing codes are
// written by AcmWriter directly.
struct AcmBlock {
    int power = 0;                          // 0..15
    int value = 0;                          // 0..65535
    std::vector<int> codes;                 // one per column
    std::vector<std::vector<int>> indexes;  // per column, one scale index per row
};

class AcmWriter {
public:
    explicit AcmWriter(const AcmHeader &header);

    void blockHeader(int power, int value);
    // The code and its column data; false when an index cannot be coded with it. Runs of two
    // zeros (or a zero in the last row) become zero pairs where the code has them.
    bool band(int code, const std::vector<int> &indexes);
    void failingBand(int code);                      // 1, 2, 25, 28 or 30: the code alone
    void rawBlock(const std::vector<int16_t> &pcm);  // code 31 and one value per block value
    bool block(const AcmBlock &block);
    void bits(uint32_t value, int count);
    std::vector<unsigned char> finish();

private:
    AcmBitWriter mWriter;
    int mRows;
};

// Smallest and largest index a code can carry; false for codes that carry none.
bool acmCodeRange(int code, int *lowPtr, int *highPtr);

// A block of random codes (never failing ones) and indexes each code can carry, all within
// the scale range the block fills. zeroPercent biases values towards zero.
AcmBlock acmRandomBlock(int levels, int rows, std::mt19937 &rng, int zeroPercent = 30);

// A whole file of random blocks covering header.samples.
std::vector<unsigned char> acmRandomFile(
    const AcmHeader &header, uint32_t seed, std::vector<AcmBlock> *blocksPtr = nullptr);
