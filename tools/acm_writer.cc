/*
 * Encodes ACM sound data as one continuous bit stream. Constructing an AcmWriter puts the file
 * header into its AcmBitWriter, block then adds the scale fields and one band per column, and
 * finish hands back the bytes. Nothing aligns the stream between bands or blocks, so fields must
 * be written in exactly the order a decoder reads them. acmCodeRange is the shared limit: band
 * refuses indexes outside it, and acmRandomBlock draws inside it, which lets acmRandomFile produce
 * whole files from a seed.
 */
#include "acm_writer.h"

void AcmBitWriter::put(uint32_t value, int count)
{
    if (count <= 0) {
        return;
    }
    uint64_t mask = count >= 32 ? 0xFFFFFFFFull : ((1ull << count) - 1);
    // New bits go above those still waiting, so the first field put ends up lowest: put(1, 4) then
    // put(2, 4) gives the byte 0x21. The loop below leaves at most 7 bits waiting, so even a
    // 32-bit value fits in the 64-bit hold.
    mHold |= ((uint64_t)value & mask) << mBits;
    mBits += count;
    while (mBits >= 8) {
        mBytes.push_back((unsigned char)mHold);
        mHold >>= 8;
        mBits -= 8;
    }
}

// Returns a copy and keeps the bytes, so a second call gives the same result. A put after it
// starts on a new byte, because the padding is already stored.
std::vector<unsigned char> AcmBitWriter::finish()
{
    if (mBits > 0) {
        mBytes.push_back((unsigned char)mHold);
        mHold = 0;
        mBits = 0;
    }
    return mBytes;
}

AcmWriter::AcmWriter(const AcmHeader &header)
    : mRows(header.rows)
{
    // The fields add up to 112 bits, so the first block starts at byte 14. Magic and version share
    // one 32-bit word, and levels takes the low 4 bits of the last 16-bit word with rows above it.
    mWriter.put(header.magic, 24);
    mWriter.put(header.version, 8);
    mWriter.put(header.samples, 32);
    mWriter.put(header.channels, 16);
    mWriter.put(header.rate, 16);
    mWriter.put((uint32_t)header.levels, 4);
    mWriter.put((uint32_t)header.rows, 12);
}

void AcmWriter::blockHeader(int power, int value)
{
    mWriter.put((uint32_t)power, 4);
    mWriter.put((uint32_t)value, 16);
}

void AcmWriter::bits(uint32_t value, int count)
{
    mWriter.put(value, count);
}

std::vector<unsigned char> AcmWriter::finish()
{
    return mWriter.finish();
}

void AcmWriter::failingBand(int code)
{
    mWriter.put((uint32_t)code, 5);
}

// No length is stored, so pcm must hold exactly as many samples as the block has values, or
// whatever follows is read from the wrong bit.
void AcmWriter::rawBlock(const std::vector<int16_t> &pcm)
{
    mWriter.put(31, 5);
    for (int16_t sample : pcm) {
        mWriter.put((uint16_t)sample, 16);
    }
}

bool acmCodeRange(int code, int *lowPtr, int *highPtr)
{
    int low;
    int high;
    if (code == 0) {
        low = 0;
        high = 0;
    } else if (code >= 3 && code <= 16) {
        // Two's complement range of a code-bit number: code 3 gives -4..3 and code 16 gives
        // -32768..32767.
        low = -(1 << (code - 1));
        high = (1 << (code - 1)) - 1;
    } else if (code == 17 || code == 18 || code == 19) {
        low = -1;
        high = 1;
    } else if (code == 20 || code == 21 || code == 22) {
        low = -2;
        high = 2;
    } else if (code == 23 || code == 24) {
        low = -3;
        high = 3;
    } else if (code == 26 || code == 27) {
        low = -4;
        high = 4;
    } else if (code == 29) {
        low = -5;
        high = 5;
    } else {
        // The outputs stay untouched here, so callers must check the result or set them
        // beforehand.
        return false;
    }
    *lowPtr = low;
    *highPtr = high;
    return true;
}

namespace {

// Codes 18, 21, 24 and 27 use the same value bits as these but spend no bit on pairs.
bool hasZeroPairs(int code)
{
    return code == 17 || code == 20 || code == 23 || code == 26;
}

// The bits of one non-zero value after the code's "not zero" bits; false when it cannot go.
bool putValue(AcmBitWriter &writer, int code, int index)
{
    switch (code) {
        case 17:
        case 18:
            if (index != 1 && index != -1) {
                return false;
            }
            writer.put(index == 1 ? 1 : 0, 1);
            return true;
        case 20:
        case 21: {
            // The position in the table is the bit pattern, so the order must not change: -2 is
            // written as 0 and 2 as 3.
            static const int values[4] = { -2, -1, 1, 2 };
            for (int b = 0; b < 4; b++) {
                if (values[b] == index) {
                    writer.put((uint32_t)b, 2);
                    return true;
                }
            }
            return false;
        }
        case 23:
        case 24: {
            // Here 1 and -1 take two bits and the larger values three, the first bit telling the
            // two forms apart.
            if (index == 1 || index == -1) {
                writer.put(0, 1);
                writer.put(index == 1 ? 1 : 0, 1);
                return true;
            }
            static const int values[4] = { -3, -2, 2, 3 };
            for (int b = 0; b < 4; b++) {
                if (values[b] == index) {
                    writer.put(1, 1);
                    writer.put((uint32_t)b, 2);
                    return true;
                }
            }
            return false;
        }
        case 26:
        case 27: {
            static const int values[8] = { -4, -3, -2, -1, 1, 2, 3, 4 };
            for (int b = 0; b < 8; b++) {
                if (values[b] == index) {
                    writer.put((uint32_t)b, 3);
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

// Packs perCode indexes into one number, first row as the lowest digit. With radix 3 and bias 1,
// the indexes 1, 0, -1 become the digits 2, 1, 0 and the code 2 + 1*3 + 0*9 = 5. Rows missing from
// the last group count as digit 0.
bool putPacked(AcmBitWriter &writer, const std::vector<int> &indexes, int perCode, int radix,
    int bias, int codeBits)
{
    for (size_t row = 0; row < indexes.size(); row += (size_t)perCode) {
        uint32_t code = 0;
        uint32_t weight = 1;
        for (int digit = 0; digit < perCode; digit++) {
            int value =
                row + (size_t)digit < indexes.size() ? indexes[row + (size_t)digit] + bias : 0;
            if (value < 0 || value >= radix) {
                return false;
            }
            code += (uint32_t)value * weight;
            weight *= (uint32_t)radix;
        }
        writer.put(code, codeBits);
    }
    return true;
}

}  // namespace

bool AcmWriter::band(int code, const std::vector<int> &indexes)
{
    if ((int)indexes.size() != mRows) {
        return false;
    }
    int low;
    int high;
    if (!acmCodeRange(code, &low, &high)) {
        return false;
    }
    // All indexes are checked before the first bit goes out, so a band refused here leaves the
    // stream as it was.
    for (int index : indexes) {
        if (index < low || index > high) {
            return false;
        }
    }

    mWriter.put((uint32_t)code, 5);
    if (code == 0) {
        return true;
    }
    if (code >= 3 && code <= 16) {
        for (int index : indexes) {
            // The offset makes the lowest index 0: with code 3, -4 is stored as 0 and 3 as 7.
            mWriter.put((uint32_t)(index + (1 << (code - 1))), code);
        }
        return true;
    }
    if (code == 19) {
        // The widths just hold the largest code: 3*3*3 = 27 values in 5 bits, and below 5*5*5 =
        // 125 and 11*11 = 121 in 7.
        return putPacked(mWriter, indexes, 3, 3, 1, 5);
    }
    if (code == 22) {
        return putPacked(mWriter, indexes, 3, 5, 2, 7);
    }
    if (code == 29) {
        return putPacked(mWriter, indexes, 2, 11, 5, 7);
    }

    // The codes with leading "zero?" bits. Codes with a zero pair spend one more bit.
    bool pairs = hasZeroPairs(code);
    for (size_t row = 0; row < indexes.size();) {
        int index = indexes[row];
        if (pairs) {
            // With code 17 the indexes 0, 0, 1, 0 give 0 for the pair, 1 1 1 for the one, and 0
            // for the last row, where row steps past the end and stops the loop. A zero before a
            // non-zero value costs two bits, 1 then 0.
            bool nextZero = row + 1 >= indexes.size() || indexes[row + 1] == 0;
            if (index == 0 && nextZero) {
                mWriter.put(0, 1);
                row += 2;
                continue;
            }
            mWriter.put(1, 1);
        }
        if (index == 0) {
            mWriter.put(0, 1);
        } else {
            mWriter.put(1, 1);
            if (!putValue(mWriter, code, index)) {
                return false;
            }
        }
        row++;
    }
    return true;
}

// On false the scale fields and any earlier bands are already in the stream. The block needs an
// indexes entry for each code.
bool AcmWriter::block(const AcmBlock &block)
{
    blockHeader(block.power, block.value);
    for (size_t column = 0; column < block.codes.size(); column++) {
        if (!band(block.codes[column], block.indexes[column])) {
            return false;
        }
    }
    return true;
}

AcmBlock acmRandomBlock(int levels, int rows, std::mt19937 &rng, int zeroPercent)
{
    static const int kCodes[] = { 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
        20, 21, 22, 23, 24, 26, 27, 29 };
    AcmBlock block;
    // Power 3 or more covers every fixed code (up to index -5..5 within -8..7).
    block.power = std::uniform_int_distribution<int>(3, 15)(rng);
    block.value = std::uniform_int_distribution<int>(0, 65535)(rng);
    int columns = 1 << levels;
    for (int column = 0; column < columns; column++) {
        int code;
        do {
            code = kCodes[std::uniform_int_distribution<size_t>(0, std::size(kCodes) - 1)(rng)];
        } while (code >= 3 && code <= 16 && code - 1 > block.power);
        int low = 0;
        int high = 0;
        acmCodeRange(code, &low, &high);
        std::vector<int> indexes((size_t)rows);
        for (int &index : indexes) {
            if (std::uniform_int_distribution<int>(0, 99)(rng) < zeroPercent) {
                index = 0;
            } else {
                // This draw can also give zero, so zeros come up more often than zeroPercent alone
                // says.
                index = std::uniform_int_distribution<int>(low, high)(rng);
            }
        }
        block.codes.push_back(code);
        block.indexes.push_back(std::move(indexes));
    }
    return block;
}

std::vector<unsigned char> acmRandomFile(
    const AcmHeader &header, uint32_t seed, std::vector<AcmBlock> *blocksPtr)
{
    std::mt19937 rng(seed);
    AcmWriter writer(header);
    uint64_t blockValues = (uint64_t)header.rows << header.levels;
    uint64_t written = 0;
    // Blocks are written whole, so the last may run past header.samples: 4 rows at 2 levels make
    // 16 values, and 20 samples take two blocks. The blockValues test prevents an endless loop
    // when rows is 0.
    while (blockValues > 0 && written < header.samples) {
        AcmBlock block = acmRandomBlock(header.levels, header.rows, rng);
        writer.block(block);
        if (blocksPtr != nullptr) {
            // Moving empties the block, so this has to follow the write.
            blocksPtr->push_back(std::move(block));
        }
        written += blockValues;
    }
    return writer.finish();
}
