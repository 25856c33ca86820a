/*
 * Tests the decoder through soundDecoderInit, soundDecoderDecode and soundDecoderFree, with the
 * input held in memory. A test builds its bytes by hand, with AcmWriter or with acmRandomFile,
 * lets the decoder read them through memRead, and compares the samples with numbers worked out by
 * hand or with AcmModel, a second implementation. The fixture keeps one source that the decoder
 * reads while it lives, so it serves one decoder at a time. A block's values lie row by row in 1
 * << levels columns, while the bands in the data fill it column by column.
 */
#include "sound_decoder.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "debug_capture.h"
#include "memory.h"

namespace {

// Input for one decoder. The position moves as memRead hands out bytes, so a source must be
// rewound before it is opened again, and it must outlive the decoder that holds its address.
struct MemSource {
    std::vector<unsigned char> bytes;
    size_t pos = 0;
    size_t chunk = SOUND_DECODER_INPUT_BUFFER_SIZE;  // most bytes one read gives
    int reads = 0;
    bool failAtEnd = false;  // report an error instead of the end
};

int memRead(void *data, void *buffer, unsigned int size)
{
    MemSource *source = (MemSource *)data;
    source->reads++;
    // The smallest of three limits wins: a request for 512 bytes with chunk 1 and 300 bytes left
    // gives 1 byte. Once the data is used up the count is 0.
    size_t count = std::min({ (size_t)size, source->chunk, source->bytes.size() - source->pos });
    if (count == 0 && source->failAtEnd) {
        return -1;
    }
    memcpy(buffer, source->bytes.data() + source->pos, count);
    source->pos += count;
    return (int)count;
}

// Decodes piece bytes at a time until a call gives nothing or at least limit samples have come.
// The limit is checked only after a whole piece, so the result can run past it; with piece 64 and
// limit 32 a full first piece ends the loop exactly at the limit.
std::vector<int16_t> decodeAll(SoundDecoder *decoder, size_t piece, size_t limit = SIZE_MAX)
{
    std::vector<int16_t> samples;
    std::vector<unsigned char> buffer(piece);
    for (;;) {
        size_t got = soundDecoderDecode(decoder, buffer.data(), piece);
        for (size_t index = 0; index + 1 < got; index += 2) {
            // Joins the bytes low byte first, whatever the host's own order: 0xDC, 0xFE gives
            // 0xFEDC, which the cast turns into -292.
            samples.push_back((int16_t)(buffer[index] | (buffer[index + 1] << 8)));
        }
        if (got == 0 || samples.size() >= limit) {
            return samples;
        }
    }
}

// The decoder's definition written out a second way: whole 2D views, 64-bit sums wrapped
// to 32 bits, one block at a time.
class AcmModel {
public:
    explicit AcmModel(const AcmHeader &header)
        : mHeader(header)
        , mColumns(1 << header.levels)
        , mScale(65536, 0)
        , mCarry1((size_t)mColumns, 0)
        , mCarry2((size_t)(2 * mColumns), 0)
    {
        // The transform takes mStep rows at a time: 2048 / columns less 2, but at least 1. With
        // 256 columns that is 8 - 2 = 6 rows, with 512 it is 2, and from 1024 columns on it is 1.
        // The size shows in the output, since a one-row chunk skips the first stage and the first
        // stage's carry is cut to 16 bits at the end of a chunk.
        int step = 2048 / mColumns;
        mStep = step < 3 ? 1 : step - 2;
    }

    // Must be called once per block and in stream order, because it changes the scale and the
    // carries that later blocks start from.
    std::vector<int32_t> block(const AcmBlock &block)
    {
        // Power 1 and value 100 set indexes -2 to 1 to -200, -100, 0 and 100. Products wrap to 16
        // bits. Power must not exceed 15, where the range fills the table exactly.
        for (int index = -(1 << block.power); index < (1 << block.power); index++) {
            mScale[(size_t)(index + 32768)] = (int16_t)(index * block.value);
        }
        std::vector<int32_t> values((size_t)(mHeader.rows * mColumns));
        for (int column = 0; column < mColumns; column++) {
            for (int row = 0; row < mHeader.rows; row++) {
                int index = block.indexes[(size_t)column][(size_t)row];
                values[(size_t)(row * mColumns + column)] = mScale[(size_t)(index + 32768)];
            }
        }
        // Without levels there is one column and no half-width view to work on, so the scaled
        // values are the result.
        if (mHeader.levels > 0) {
            transform(values);
        }
        return values;
    }

    std::vector<int16_t> decode(const std::vector<AcmBlock> &blocks)
    {
        std::vector<int16_t> out;
        for (const AcmBlock &each : blocks) {
            for (int32_t value : block(each)) {
                // Blocks are worked out whole; what lies past the header's sample count is dropped
                // here.
                if (out.size() < mHeader.samples) {
                    // The shift rounds down for negative values too: with one level, -12 gives -6
                    // and -1 stays -1.
                    out.push_back((int16_t)(value >> mHeader.levels));
                }
            }
        }
        return out;
    }

private:
    // Going through unsigned types keeps the low 32 bits, so a sum that is too large wraps:
    // 0x80000000 becomes -2147483648.
    static int32_t wrap(int64_t value)
    {
        return (int32_t)(uint32_t)(uint64_t)value;
    }

    // rows x columns view at start; carry holds (r0, r1) per column.
    static void juggle(
        std::vector<int32_t> &v, size_t start, int rows, int columns, int32_t *carry, bool narrow)
    {
        // Each column is filtered on its own, two rows at a time, with the two inputs before them
        // as memory, so the row count must be even. From a zero carry the column 1, 2, 3, -1
        // becomes 1, 0, 8, 5 and leaves 3, -1 as its carry.
        for (int c = 0; c < columns; c++) {
            int64_t r0 = carry[2 * c];
            int64_t r1 = carry[2 * c + 1];
            for (int j = 0; j < rows / 2; j++) {
                int32_t &even = v[start + (size_t)((2 * j) * columns + c)];
                int32_t &odd = v[start + (size_t)((2 * j + 1) * columns + c)];
                // Both inputs are copied before either is overwritten: the odd row needs the old
                // even value, and the carry takes inputs, not results.
                int64_t u = even;
                int64_t w = odd;
                even = wrap(r0 + 2 * r1 + u);
                odd = wrap(2 * u - r1 - w);
                r0 = u;
                r1 = w;
            }
            // Only the stored carry is narrowed; between row pairs inside one call it keeps its
            // full width.
            carry[2 * c] = narrow ? (int16_t)r0 : (int32_t)r0;
            carry[2 * c + 1] = narrow ? (int16_t)r1 : (int32_t)r1;
        }
    }

    // In each chunk the view starts half as wide and twice as tall as the block's own. Every
    // further stage halves the width and doubles the height, until a single column runs through
    // all of the chunk's values.
    void transform(std::vector<int32_t> &v)
    {
        for (int first = 0; first < mHeader.rows; first += mStep) {
            // The last chunk takes the rows that are left: 70 rows at 32 columns make chunks of 62
            // and 8.
            int m = std::min(mStep, mHeader.rows - first);
            size_t start = (size_t)(first * mColumns);
            int columns = mColumns / 2;
            int rows = 2 * m;
            // A chunk of one row neither runs the first stage nor touches its carry, but it still
            // gets the 1 added below and any later stages.
            if (rows != 2) {
                juggle(v, start, rows, columns, mCarry1.data(), true);
            }
            // The 1 goes to the first value of each half-width row, after the first stage and
            // before the others, so later stages spread it further.
            for (int r = 0; r < rows; r++) {
                v[start + (size_t)(r * columns)] =
                    wrap((int64_t)v[start + (size_t)(r * columns)] + 1);
            }
            int32_t *carry = mCarry2.data();
            // With one level the first halving already gives 0 and no later stage runs.
            for (columns /= 2; columns > 0; columns /= 2) {
                rows *= 2;
                juggle(v, start, rows, columns, carry, false);
                carry += 2 * columns;
            }
        }
    }

    AcmHeader mHeader;
    int mColumns;
    int mStep;
    // One value per 16-bit index, stored at index + 32768. It is kept between blocks, so entries
    // outside a block's own power still hold what an earlier block put there, or 0.
    std::vector<int16_t> mScale;
    // Carry of the first stage, two entries for each of its mColumns / 2 columns. It lasts from
    // chunk to chunk and from block to block.
    std::vector<int32_t> mCarry1;
    // Carries of the later stages, end to end. With 16 columns those stages are 4, 2 and 1 columns
    // wide and use 8 + 4 + 2 = 14 entries.
    std::vector<int32_t> mCarry2;
};

class SoundDecoderTest : public testing::Test {
protected:
    // Copies the bytes and rewinds, so a temporary such as writer.finish() can be passed. The
    // previous source is overwritten, so an earlier decoder must have finished reading. The
    // failAtEnd flag is left as it was.
    SoundDecoder *open(const std::vector<unsigned char> &bytes, size_t chunk = 512)
    {
        mSource.bytes = bytes;
        mSource.pos = 0;
        mSource.chunk = chunk;
        return soundDecoderInit(memRead, &mSource, &mChannels, &mRate, &mSamples);
    }

    MemSource mSource;
    int mChannels = -1;
    int mRate = -1;
    int mSamples = -1;
};

// A writer finished without any block gives just the 14 header bytes.
std::vector<unsigned char> headerBytes(const AcmHeader &header)
{
    AcmWriter writer(header);
    return writer.finish();
}

TEST_F(SoundDecoderTest, RefusesBadAndHostileHeaders)
{
    struct Case {
        const char *what;
        AcmHeader header;
    };

    std::vector<Case> cases;
    // Starts from the same small header each time, so the changed field is the reason for the
    // refusal. Only the two block size cases change two fields, since levels and rows make the
    // size together.
    auto add = [&](const char *what, auto change) {
        AcmHeader header;
        header.samples = 100;
        header.channels = 2;
        header.rows = 4;
        header.levels = 2;
        change(header);
        cases.push_back({ what, header });
    };
    add("magic byte 0", [](AcmHeader &h) { h.magic = 0x032896; });
    add("magic byte 1", [](AcmHeader &h) { h.magic = 0x032997; });
    add("magic byte 2", [](AcmHeader &h) { h.magic = 0x042897; });
    add("version 0", [](AcmHeader &h) { h.version = 0; });
    add("version 2", [](AcmHeader &h) { h.version = 2; });
    add("no channels", [](AcmHeader &h) { h.channels = 0; });
    add("rate 0", [](AcmHeader &h) { h.rate = 0; });
    add("no rows", [](AcmHeader &h) { h.rows = 0; });
    // 4095 << 15 is 134184960 values.
    add("huge block", [](AcmHeader &h) {
        h.levels = 15;
        h.rows = 4095;
    });
    // 1025 << 10 is 1049600 values, 1024 more than the 1024 << 10 that the next test accepts.
    add("block just over the bound", [](AcmHeader &h) {
        h.levels = 10;
        h.rows = 1025;
    });
    // At two bytes a sample this is 2^31 bytes, one more than a signed 32-bit size can hold.
    add("sample count beyond byte sizes", [](AcmHeader &h) { h.samples = 0x40000000; });
    add("sample count 2^32 - 1", [](AcmHeader &h) { h.samples = 0xFFFFFFFF; });

    int blocksBefore = gMemoryBlocksCurrentCount;
    // Taken before the first open. The smallest oversized block has 1049600 values, so allocating
    // it would exceed the allowance of 65536 ints even at one byte a value.
    uint32_t peakBefore = gMemoryBlocksMaximumSize;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture capture;
        // Preset to -1 so that the zeros below show that a refused open writes all three.
        mChannels = mRate = mSamples = -1;
        EXPECT_EQ(open(headerBytes(c.header)), nullptr);
        EXPECT_EQ(mChannels, 0);
        EXPECT_EQ(mRate, 0);
        EXPECT_EQ(mSamples, 0);
        EXPECT_NE(capture.text(), "");
    }
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocksBefore);
    // Refused headers never allocate their block.
    EXPECT_LT(gMemoryBlocksMaximumSize, peakBefore + 65536 * sizeof(int));

    // A header cut short reads as zero bits, which is no magic.
    std::vector<unsigned char> cut = headerBytes(cases[0].header);
    cut.resize(2);
    EXPECT_EQ(open(cut), nullptr);
}

TEST_F(SoundDecoderTest, AcceptsTheLargestBlockAndReportsTheHeader)
{
    AcmHeader header;
    header.samples = 3;
    header.channels = 2;
    header.rate = 44100;
    header.levels = 10;
    header.rows = 1024;  // exactly the bound
    SoundDecoder *decoder = open(headerBytes(header));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(mChannels, 2);
    EXPECT_EQ(mRate, 44100);
    EXPECT_EQ(mSamples, 3);
    soundDecoderFree(decoder);

    header.rows = 0;
    header.samples = 0;  // nothing to decode, so no rows are needed
    decoder = open(headerBytes(header));
    ASSERT_NE(decoder, nullptr);
    unsigned char buffer[4];
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, sizeof(buffer)), 0u);
    soundDecoderFree(decoder);
}

// Bytes worked out by hand from the bit layout, so the writer is checked too.
TEST_F(SoundDecoderTest, HandCheckedRawPcmBlock)
{
    // L 0, R 2: scale power 0 and value 0 (20 bits), code 31 (5 bits), 0x1234, 0xFEDC.
    std::vector<unsigned char> bytes = { 0x97, 0x28, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x22, 0x56, 0x20, 0x00, 0x00, 0x00, 0xF0, 0x69, 0x24, 0xB8, 0xFD, 0x01 };

    AcmHeader header;
    header.samples = 2;
    header.rate = 22050;
    header.rows = 2;
    AcmWriter writer(header);
    writer.blockHeader(0, 0);
    // Fields are packed from the low bit up. After 25 bits, 0x1234 starts at bit 1 of a byte, so
    // it appears as 0x2468 with the code's last bit below it: 0x69, 0x24. The block's 57 bits take
    // 8 bytes after the header.
    writer.rawBlock({ 0x1234, (int16_t)0xFEDC });
    EXPECT_EQ(writer.finish(), bytes);

    SoundDecoder *decoder = open(bytes);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(mChannels, 1);
    EXPECT_EQ(mRate, 22050);
    EXPECT_EQ(mSamples, 2);
    EXPECT_EQ(decodeAll(decoder, 64), (std::vector<int16_t> { 0x1234, -292 }));
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, HandCheckedZeroLevelCount)
{
    // L 0, R 3, power 1 and value 100: scale -200, -100, 0, 100. Code 18 with 1, 0, -1:
    // bits 1 1 | 0 | 1 0.
    std::vector<unsigned char> bytes = { 0x97, 0x28, 0x03, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x22, 0x56, 0x30, 0x00, 0x41, 0x06, 0x20, 0x17 };

    AcmHeader header;
    header.samples = 3;
    header.rate = 22050;
    header.rows = 3;
    AcmWriter writer(header);
    writer.blockHeader(1, 100);
    // In code 18 a single 0 bit is index 0, while a 1 bit is followed by a sign bit, 1 for +1 and
    // 0 for -1. These five bits sit above the code's top bit in the last byte, 0x17.
    ASSERT_TRUE(writer.band(18, { 1, 0, -1 }));
    EXPECT_EQ(writer.finish(), bytes);

    SoundDecoder *decoder = open(bytes);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decodeAll(decoder, 64), (std::vector<int16_t> { 100, 0, -100 }));
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, HandCheckedTransform)
{
    // L 1, R 2. An all-zero block (30 zero bits) becomes all 1 and outputs 0 with the carry
    // left at 0; the next two blocks hold 1, 2 / 3, -1 (code 3 at scale value 1) and show the
    // carry moving from one block to the next.
    AcmHeader header;
    header.samples = 12;
    header.levels = 1;
    header.rows = 2;
    std::vector<unsigned char> bytes = headerBytes(header);
    // The zero block is 20 bits of scale and a 5-bit code 0 for each of the two columns. Of these
    // 30 bits, 24 make whole bytes.
    bytes.insert(bytes.end(), { 0x00, 0x00, 0x00 });
    AcmBitWriter tail;
    tail.put(0, 6);  // the zero block's last 6 bits share a byte with the next block
    for (int repeat = 0; repeat < 2; repeat++) {
        tail.put(2, 4);
        tail.put(1, 16);
        tail.put(3, 5);
        // Code 3 stores index + 4 in 3 bits. Column 0 gets 1 and 3, then column 1 gets 2 and -1,
        // which makes the rows 1, 2 and 3, -1.
        tail.put(1 + 4, 3);
        tail.put(3 + 4, 3);
        tail.put(3, 5);
        tail.put(2 + 4, 3);
        tail.put(-1 + 4, 3);
    }
    std::vector<unsigned char> rest = tail.finish();
    bytes.insert(bytes.end(), rest.begin(), rest.end());

    SoundDecoder *decoder = open(bytes);
    ASSERT_NE(decoder, nullptr);
    // Block 2 starts from a zero carry: 1, 2, 3, -1 become 1, 0, 8, 5, and adding 1 and halving
    // gives 1, 0, 4, 3. It leaves 3, -1 as carry, so block 3 begins 3 - 2 + 1 = 2 and 2 + 1 - 2 =
    // 1, which both come out as 1.
    EXPECT_EQ(
        decodeAll(decoder, 64), (std::vector<int16_t> { 0, 0, 0, 0, 1, 0, 4, 3, 1, 1, 4, 3 }));
    soundDecoderFree(decoder);

    // L 2, R 1: one-row chunks skip the first stage; 4, 8, 12, -4 become 1, 0, 8, 5.
    header.samples = 4;
    header.levels = 2;
    header.rows = 1;
    AcmWriter writer(header);
    writer.blockHeader(2, 4);
    // One band per column, with a single index each. Adding 1 to the first and third value gives
    // 5, 8, 13, -4, the one-column stage makes that 5, 2, 34, 22, and the shift by 2 gives the
    // samples expected below.
    for (int index : { 1, 2, 3, -1 }) {
        ASSERT_TRUE(writer.band(3, { index }));
    }
    decoder = open(writer.finish());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decodeAll(decoder, 64), (std::vector<int16_t> { 1, 0, 8, 5 }));
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, EveryBandCodeGivesItsValues)
{
    // Codes 1, 2, 25, 28 and 30 are left out because they fail, and 31 because it holds raw
    // samples. Other tests cover both kinds.
    static const int kCodes[] = { 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
        20, 21, 22, 23, 24, 26, 27, 29 };
    for (int code : kCodes) {
        SCOPED_TRACE(code);
        int low = 0;
        int high = 0;
        ASSERT_TRUE(acmCodeRange(code, &low, &high));
        // Every value (or the ends and the middle of wide codes), zero pairs, lone zeros, and a
        // length that leaves packed codes a short last group and ends on a lone zero.
        std::vector<int> indexes;
        if (high - low <= 16) {
            for (int index = low; index <= high; index++) {
                indexes.push_back(index);
            }
        } else {
            indexes = { low, low + 1, -1, 1, high - 1, high };
        }
        indexes.insert(indexes.end(), { 0, 0, high, 0, low, 0, 0, 0 });
        if (indexes.size() % 3 == 0) {
            indexes.push_back(high);
        }
        indexes.push_back(0);
        // Code 0 stands for a column of zeros, so only the length of the list is kept.
        if (code == 0) {
            indexes.assign(indexes.size(), 0);
        }

        AcmHeader header;
        // With no levels there is one column, so the list is a single band and exactly one block.
        header.samples = (uint32_t)indexes.size();
        header.rows = (int)indexes.size();
        AcmWriter writer(header);
        // Power 15 makes the scale span indexes -32768 to 32767, so wide codes find their entries
        // too. Products past 16 bits wrap, as the cast in the expected values does.
        writer.blockHeader(15, 3);
        ASSERT_TRUE(writer.band(code, indexes));

        SoundDecoder *decoder = open(writer.finish());
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> expected;
        for (int index : indexes) {
            expected.push_back((int16_t)(index * 3));
        }
        EXPECT_EQ(decodeAll(decoder, 64), expected);
        soundDecoderFree(decoder);
    }
}

TEST_F(SoundDecoderTest, FailingCodesKeepStaleColumnsAndSkipTheTransform)
{
    // L 1, R 1: the transform only adds 1 to both values. Block 2 fails in column 1, so
    // column 0 is untransformed and column 1 keeps block 1's transformed value; block 3 reads
    // on from the bits right after the failing code.
    for (int failing : { 1, 2, 25, 28, 30 }) {
        SCOPED_TRACE(failing);
        AcmHeader header;
        header.samples = 6;
        header.levels = 1;
        header.rows = 1;
        AcmWriter writer(header);
        writer.blockHeader(2, 4);
        ASSERT_TRUE(writer.band(3, { 1 }));
        ASSERT_TRUE(writer.band(3, { 2 }));
        writer.blockHeader(2, 4);
        ASSERT_TRUE(writer.band(3, { -3 }));
        writer.failingBand(failing);
        writer.blockHeader(2, 4);
        ASSERT_TRUE(writer.band(3, { 0 }));
        ASSERT_TRUE(writer.band(3, { 1 }));

        SoundDecoder *decoder = open(writer.finish());
        ASSERT_NE(decoder, nullptr);
        // Block 1 holds 4 and 8, becomes 5 and 9, and halves to 2 and 4. Block 2 sets column 0 to
        // -12 and keeps the 9, giving -6 and 4. Block 3 holds 0 and 4, becomes 1 and 5, and gives
        // 0 and 2.
        EXPECT_EQ(decodeAll(decoder, 64), (std::vector<int16_t> { 2, 4, -6, 4, 0, 2 }));
        soundDecoderFree(decoder);
    }

    // Raw PCM after L > 0 also skips the transform: the output is the stored samples.
    AcmHeader header;
    header.samples = 16;
    header.levels = 2;
    header.rows = 4;
    AcmWriter writer(header);
    writer.blockHeader(0, 0);
    std::vector<int16_t> pcm;
    for (int index = 0; index < 16; index++) {
        // Runs from -30000 to 31485, so nothing wraps, and a stray transform or a shift by the two
        // levels would show.
        pcm.push_back((int16_t)(index * 4099 - 30000));
    }
    writer.rawBlock(pcm);
    SoundDecoder *decoder = open(writer.finish());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decodeAll(decoder, 64), pcm);
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, RandomBandDataMatchesTheModel)
{
    struct Geometry {
        int levels;
        int rows;
    };

    // One-row chunks (L >= 10), chunks split inside a block (L 9, 8), odd row counts.
    const Geometry geometries[] = { { 0, 5 }, { 1, 1 }, { 1, 3 }, { 2, 7 }, { 3, 4 }, { 4, 33 },
        { 5, 70 }, { 7, 16 }, { 8, 9 }, { 9, 5 }, { 10, 2 }, { 11, 1 } };
    // By the model's step, 70 rows at L 5 and 16 rows at L 7 split as well, into 62 and 8 and into
    // 14 and 2. The seed moves on with every run, so runs that share a geometry still get
    // different data.
    uint32_t seed = 1;
    for (const Geometry &geometry : geometries) {
        for (size_t piece : { (size_t)2, (size_t)6, (size_t)4096 }) {
            SCOPED_TRACE(testing::Message()
                << "levels " << geometry.levels << " rows " << geometry.rows << " piece " << piece);
            AcmHeader header;
            header.levels = geometry.levels;
            header.rows = geometry.rows;
            // Ends inside the fourth block.
            header.samples = (uint32_t)(3 * (geometry.rows << geometry.levels) + 1);
            std::vector<AcmBlock> blocks;
            std::vector<unsigned char> bytes = acmRandomFile(header, seed++, &blocks);
            ASSERT_EQ(blocks.size(), 4u);

            // The 6-byte runs also get their input one byte per read, so header fields and codes
            // arrive in parts.
            SoundDecoder *decoder = open(bytes, piece == 6 ? 1 : 512);
            ASSERT_NE(decoder, nullptr);
            std::vector<int16_t> samples = decodeAll(decoder, piece);
            // A new model for each run starts with an empty scale and zero carries, as a newly
            // opened decoder must.
            EXPECT_EQ(samples, AcmModel(header).decode(blocks));
            soundDecoderFree(decoder);
        }
    }
}

TEST_F(SoundDecoderTest, CountEndingInsideABlockYieldsExactlyThatMany)
{
    AcmHeader header;
    header.levels = 3;
    header.rows = 4;
    header.samples = 32 + 7;
    std::vector<unsigned char> bytes = acmRandomFile(header, 99);
    SoundDecoder *decoder = open(bytes);
    ASSERT_NE(decoder, nullptr);
    unsigned char buffer[100];
    // 39 samples are 78 bytes, and 60 + 4 + 14 = 78. The second call ends exactly where the first
    // block does, at 64 bytes; the third crosses into the last 7 samples and stops at the count.
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, 60), 60u);
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, 5), 4u);  // odd sizes decode whole samples
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, 100), 14u);
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, 100), 0u);
    EXPECT_EQ(soundDecoderDecode(decoder, buffer, 100), 0u);
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, DataRunningOutGivesWhatThereIsThenSilence)
{
    AcmHeader header;
    header.levels = 4;
    header.rows = 6;
    const int blockValues = header.rows << header.levels;
    header.samples = (uint32_t)(4 * blockValues);
    std::vector<AcmBlock> blocks;
    std::vector<unsigned char> whole = acmRandomFile(header, 7, &blocks);
    std::vector<int16_t> expected = AcmModel(header).decode(blocks);

    // Where block 2 ends, from a file of blocks 0 and 1 only.
    AcmWriter prefix(header);
    ASSERT_TRUE(prefix.block(blocks[0]));
    ASSERT_TRUE(prefix.block(blocks[1]));
    // The writer is finished here and then given another block, so this relies on finish leaving
    // it able to go on.
    size_t twoBlocks = prefix.finish().size();
    ASSERT_TRUE(prefix.block(blocks[2]));
    // Makes sure that the cut below, 10 bytes further on, falls inside block 2 and loses the end
    // of it.
    ASSERT_GT(prefix.finish().size(), twoBlocks + 11);

    for (bool failAtEnd : { false, true }) {
        SCOPED_TRACE(failAtEnd ? "read error at the end" : "end of data");
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + (long)twoBlocks + 10);
        // Must be set before open, since init already reads the header through memRead. Both ways
        // of ending are held to the same output.
        mSource.failAtEnd = failAtEnd;
        SoundDecoder *decoder = open(cut);
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> samples = decodeAll(decoder, 1000);
        ASSERT_EQ(samples.size(), expected.size());
        // Blocks 0 and 1 are whole; block 2 is cut; block 3 starts after the data.
        EXPECT_TRUE(
            std::equal(samples.begin(), samples.begin() + 2 * blockValues, expected.begin()));
        // Zero values sent through the transform would still pick up the carry of earlier blocks.
        // Plain silence is expected instead.
        EXPECT_TRUE(std::all_of(samples.begin() + 3 * blockValues, samples.end(),
            [](int16_t sample) { return sample == 0; }));
        soundDecoderFree(decoder);
    }
    mSource.failAtEnd = false;

    // Past the data, silence comes only as far as the data had room for, at 25 bits a block
    // after the 112-bit header; a count beyond that is a lie and is cut, with a message.
    std::vector<unsigned char> oneBlock;
    {
        AcmWriter writer(header);
        ASSERT_TRUE(writer.block(blocks[0]));
        oneBlock = writer.finish();
    }
    // Adding 24 before the division rounds up, so a block that has only begun counts: 1 bit after
    // the header has room for one block, 26 bits for two.
    const uint32_t room = (uint32_t)((oneBlock.size() * 8 - 112 + 24) / 25 * blockValues);
    ASSERT_GT(room, (uint32_t)blockValues);

    const struct {
        const char *what;
        uint32_t claimed;
        uint32_t comes;
    } lies[] = {
        { "within the room", room - 1, room - 1 },
        { "the whole room", room, room },
        { "one past the room", room + 1, room },
        { "far beyond", 3000000, room },
        { "the largest count", SOUND_DECODER_MAX_SAMPLES, room },
    };

    for (const auto &lie : lies) {
        SCOPED_TRACE(lie.what);
        header.samples = lie.claimed;
        AcmWriter writer(header);
        ASSERT_TRUE(writer.block(blocks[0]));
        // Starts before open and is read after the decoder is freed, so a message from any of its
        // calls counts. One is wanted exactly when fewer samples come than were claimed.
        DebugCapture capture;
        SoundDecoder *decoder = open(writer.finish());
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> samples = decodeAll(decoder, 65536);
        ASSERT_EQ(samples.size(), lie.comes);
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + blockValues, expected.begin()));
        EXPECT_TRUE(std::all_of(samples.begin() + blockValues, samples.end(),
            [](int16_t sample) { return sample == 0; }));
        unsigned char more[4];
        EXPECT_EQ(soundDecoderDecode(decoder, more, sizeof(more)), 0u);
        soundDecoderFree(decoder);
        EXPECT_EQ(capture.text().empty(), lie.comes == lie.claimed) << capture.text();
    }

    // A header and no data has no room at all.
    header.samples = 1000;
    SoundDecoder *decoder = open(headerBytes(header));
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decodeAll(decoder, 64).empty());
    soundDecoderFree(decoder);
}

TEST_F(SoundDecoderTest, BlocksAsSmallAsTheyComeAreNeverTakenForALie)
{
    // A failing code in the first column makes a 25-bit block that repeats the last values.
    // Such blocks leave the data hardly any room to spare (a 26-bit bound would cut the last
    // one), and every one of them comes.
    AcmHeader header;
    header.rows = 3;
    header.samples = 41 * 3;
    AcmWriter writer(header);
    // Power 3 covers indexes -8 to 7, so 7, -8 and 1 at value 5 become 35, -40 and 5.
    writer.blockHeader(3, 5);
    ASSERT_TRUE(writer.band(5, { 7, -8, 1 }));
    for (int block = 1; block < 41; block++) {
        writer.blockHeader(0, 0);
        // Adds 5 bits to the 20 of the block header. With a single column, failing there leaves
        // the whole block as it was.
        writer.failingBand(1);
    }
    std::vector<unsigned char> bytes = writer.finish();

    DebugCapture capture;
    SoundDecoder *decoder = open(bytes);
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> samples = decodeAll(decoder, 64);
    soundDecoderFree(decoder);
    ASSERT_EQ(samples.size(), 41u * 3);
    for (size_t index = 0; index < samples.size(); index += 3) {
        ASSERT_EQ(
            std::vector<int16_t>(samples.begin() + (long)index, samples.begin() + (long)index + 3),
            (std::vector<int16_t> { 35, -40, 5 }))
            << index;
    }
    EXPECT_EQ(capture.text(), "");
}

TEST_F(SoundDecoderTest, DecodersShareTheScaleTable)
{
    AcmHeader header;
    header.levels = 2;
    header.rows = 8;
    header.samples = 5 * 32;
    std::vector<AcmBlock> blocksA;
    std::vector<AcmBlock> blocksB;
    // Two decoders need two sources, because the read position is kept in the source.
    MemSource sourceA;
    MemSource sourceB;
    sourceA.bytes = acmRandomFile(header, 11, &blocksA);
    sourceB.bytes = acmRandomFile(header, 12, &blocksB);
    int channels;
    int rate;
    int samples;
    SoundDecoder *a = soundDecoderInit(memRead, &sourceA, &channels, &rate, &samples);
    SoundDecoder *b = soundDecoderInit(memRead, &sourceB, &channels, &rate, &samples);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // Block by block, in turn; then b alone once a is gone.
    std::vector<int16_t> outA;
    std::vector<int16_t> outB;
    // A block is 32 samples or 64 bytes, so each call decodes one block. With a single table for
    // both, a's scale is overwritten by b before a's next turn, and the other way round.
    for (int block = 0; block < 2; block++) {
        std::vector<int16_t> part = decodeAll(a, 64, 32);
        outA.insert(outA.end(), part.begin(), part.end());
        part = decodeAll(b, 64, 32);
        outB.insert(outB.end(), part.begin(), part.end());
    }
    std::vector<int16_t> rest = decodeAll(a, 64);
    outA.insert(outA.end(), rest.begin(), rest.end());
    // Freeing a must leave the table usable for b, which still has three blocks to decode.
    soundDecoderFree(a);
    rest = decodeAll(b, 64);
    outB.insert(outB.end(), rest.begin(), rest.end());
    soundDecoderFree(b);

    // Each model has a scale of its own, so a match shows that neither decoder picked up the
    // other's values.
    EXPECT_EQ(outA, AcmModel(header).decode(blocksA));
    EXPECT_EQ(outB, AcmModel(header).decode(blocksB));
}

}  // namespace
