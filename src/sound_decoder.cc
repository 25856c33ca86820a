/*
 * Decodes ACM audio into 16-bit little-endian PCM, pulling its input through a caller-supplied
 * read callback. soundDecoderInit parses the header bits and sizes the buffers; soundDecoderDecode
 * then loads one block at a time and hands out its values across as many calls as the caller
 * makes. A block first rewrites part of the scale table, then its columns are filled by band
 * readers that turn short bit codes into table lookups, and a staged transform merges the columns
 * into consecutive samples. The scale table is shared between decoders and lives from the first
 * successful init to the last soundDecoderFree, while the transform's carry belongs to one decoder
 * and links its blocks.
 */
#include "sound_decoder.h"

// ACM layout; bit fields are taken least-significant bit first from a little-endian stream.
//   header: magic 24 (0x032897), version 8 (1), samples 32, channels 16, rate 16,
//           levels 4 (L), rows 12 (R)
//   block:  scale power 4, scale value 16, then per column (N = 2^L): band code 5 + its data
#include <string.h>

#include "debug.h"
#include "memory.h"

// Fills one column of the block, stepping by subbands from row to row. Returning false stops the
// column loop and skips the transform for that block.
typedef bool(ReadBandProc)(SoundDecoder *soundDecoder, int column);

static constexpr unsigned int SOUND_DECODER_MAGIC = 0x032897;
static constexpr int SOUND_DECODER_HEADER_BITS = 112;

static short *_AudioDecoder_scale_tbl;  // 65536 entries, shared by every live decoder
static short *_AudioDecoder_scale0;     // its middle entry: indices -32768..32767
static int gSoundDecodersCount;         // live decoders
static bool gSoundDecoderPackTablesReady;
static unsigned short pack3_3[32];    // base-3 digits in 2-bit fields
static unsigned short pack5_3[128];   // base-5 digits in 3-bit fields
static unsigned short pack11_2[128];  // base-11 digits in 4-bit fields

static bool ReadBand_Fail(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt0(SoundDecoder *soundDecoder, int column);
template <int Width> static bool ReadBand_Fmt3_16(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt17(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt18(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt19(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt20(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt21(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt22(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt23(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt24(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt26(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt27(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt29(SoundDecoder *soundDecoder, int column);
static bool ReadBand_Fmt31(SoundDecoder *soundDecoder, int column);

// Indexed by the 5-bit band code, so 32 entries cover any value that can be read. Codes 1, 2, 25,
// 28 and 30 have no format and stop the block's column loop.
static ReadBandProc *const _ReadBand_tbl[32] = {
    ReadBand_Fmt0,
    ReadBand_Fail,
    ReadBand_Fail,
    ReadBand_Fmt3_16<3>,
    ReadBand_Fmt3_16<4>,
    ReadBand_Fmt3_16<5>,
    ReadBand_Fmt3_16<6>,
    ReadBand_Fmt3_16<7>,
    ReadBand_Fmt3_16<8>,
    ReadBand_Fmt3_16<9>,
    ReadBand_Fmt3_16<10>,
    ReadBand_Fmt3_16<11>,
    ReadBand_Fmt3_16<12>,
    ReadBand_Fmt3_16<13>,
    ReadBand_Fmt3_16<14>,
    ReadBand_Fmt3_16<15>,
    ReadBand_Fmt3_16<16>,
    ReadBand_Fmt17,
    ReadBand_Fmt18,
    ReadBand_Fmt19,
    ReadBand_Fmt20,
    ReadBand_Fmt21,
    ReadBand_Fmt22,
    ReadBand_Fmt23,
    ReadBand_Fmt24,
    ReadBand_Fail,
    ReadBand_Fmt26,
    ReadBand_Fmt27,
    ReadBand_Fail,
    ReadBand_Fmt29,
    ReadBand_Fail,
    ReadBand_Fmt31,
};

// Splits each packed code into its digits once, so the band readers need only shifts and masks.
// Code 14 in base 3 has the digits 2, 1, 1 from the lowest up and is stored as 2 | 1 << 2 | 1 << 4
// = 22. Codes past the last valid one, such as 27 to 31 in base 3, keep the zero of static storage
// and read as all-zero digits.
static void soundDecoderFillPackTables()
{
    for (int code = 0; code < 27; code++) {
        pack3_3[code] = (unsigned short)((code % 3) | ((code / 3 % 3) << 2) | ((code / 9) << 4));
    }
    for (int code = 0; code < 125; code++) {
        pack5_3[code] = (unsigned short)((code % 5) | ((code / 5 % 5) << 3) | ((code / 25) << 6));
    }
    for (int code = 0; code < 121; code++) {
        pack11_2[code] = (unsigned short)((code % 11) | ((code / 11) << 4));
    }
    gSoundDecoderPackTablesReady = true;
}

// Past the end of the data the input is zero bytes, so bits run on as zeros.
static void soundDecoderRefill(SoundDecoder *soundDecoder)
{
    int count = 0;
    if (!soundDecoder->endOfData) {
        count = soundDecoder->readProc(
            soundDecoder->data, soundDecoder->bufferIn, (unsigned int)soundDecoder->bufferInSize);
        // remainingInSize must not exceed the buffer, since nextIn advances by that count without
        // another bounds check.
        if (count > soundDecoder->bufferInSize) {
            count = soundDecoder->bufferInSize;
        }
        if (count > 0) {
            // Only bytes really delivered are counted, not the zero padding below, because
            // soundDecoderBlocksRoom derives its limit from this total.
            soundDecoder->inputBytes += count;
        }
    }
    // A zero or negative count both end the data. endOfData is never cleared, so the read callback
    // is not called again; later refills just supply another buffer of zeros.
    if (count <= 0) {
        memset(soundDecoder->bufferIn, 0, (size_t)soundDecoder->bufferInSize);
        count = soundDecoder->bufferInSize;
        soundDecoder->endOfData = true;
    }
    soundDecoder->nextIn = soundDecoder->bufferIn;
    soundDecoder->remainingInSize = count;
}

// Appends whole bytes above the bits already held until count are available. With count at most
// 16, a byte is added only while 15 or fewer bits are held, so hold never needs more than 23 bits.
static inline void soundDecoderNeedBits(SoundDecoder *soundDecoder, int count)
{
    while (soundDecoder->bits < count) {
        if (soundDecoder->remainingInSize == 0) {
            soundDecoderRefill(soundDecoder);
        }
        soundDecoder->remainingInSize--;
        soundDecoder->hold |= (unsigned int)*soundDecoder->nextIn++ << soundDecoder->bits;
        soundDecoder->bits += 8;
    }
}

// count is 1..16.
static inline unsigned int soundDecoderGetBits(SoundDecoder *soundDecoder, int count)
{
    soundDecoderNeedBits(soundDecoder, count);
    // The oldest bits sit at the bottom. With hold at binary 10110101 and count 5, the result is
    // 10101 (21), and 101 stays behind with bits at 3.
    unsigned int value = soundDecoder->hold & ((1u << count) - 1);
    soundDecoder->hold >>= count;
    soundDecoder->bits -= count;
    return value;
}

static inline unsigned int soundDecoderGetBit(SoundDecoder *soundDecoder)
{
    return soundDecoderGetBits(soundDecoder, 1);
}

static bool ReadBand_Fail(SoundDecoder *soundDecoder, int column)
{
    (void)soundDecoder;
    (void)column;
    return false;
}

// Takes no bits beyond the band code. The zeros have to be written because the column still holds
// values from the previous block.
static bool ReadBand_Fmt0(SoundDecoder *soundDecoder, int column)
{
    int *p = soundDecoder->samples + column;
    int stride = soundDecoder->subbands;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        *p = 0;
        p += stride;
    }
    return true;
}

// The code is the bit width of each value.
template <int Width> static bool ReadBand_Fmt3_16(SoundDecoder *soundDecoder, int column)
{
    int *p = soundDecoder->samples + column;
    int stride = soundDecoder->subbands;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        // Recentres the unsigned field around zero: a width of 3 turns 0..7 into -4..3, and a
        // width of 16 spans the whole scale table, -32768..32767.
        int value = (int)soundDecoderGetBits(soundDecoder, Width) - (1 << (Width - 1));
        *p = _AudioDecoder_scale0[value];
        p += stride;
    }
    return true;
}

// Shared by the codes that know a zero pair: writes zero to this row and the next one.
static inline int soundDecoderZeroPair(int *p, int stride, int row, int rows)
{
    p[0] = 0;
    if (row + 1 < rows) {
        p[stride] = 0;
    }
    return 2;
}

// Bit patterns: 0 is two zero rows, 10 is one zero, and 11 plus a sign bit is index 1 or -1. The
// bits 0, 10, 111 thus give three zeros and then the entry for 1.
static bool ReadBand_Fmt17(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int rows = soundDecoder->samplesPerSubband;
    int *base = soundDecoder->samples + column;
    for (int row = 0; row < rows;) {
        int *p = base + row * stride;
        if (soundDecoderGetBit(soundDecoder) == 0) {
            row += soundDecoderZeroPair(p, stride, row, rows);
            continue;
        }
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[soundDecoderGetBit(soundDecoder) != 0 ? 1 : -1];
        }
        row++;
    }
    return true;
}

// The same values as code 17 but without the zero pair: 0 is one zero, and 1 plus a sign bit is
// index 1 or -1.
static bool ReadBand_Fmt18(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int *p = soundDecoder->samples + column;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[soundDecoderGetBit(soundDecoder) != 0 ? 1 : -1];
        }
        p += stride;
    }
    return true;
}

// Packed codes: digits of one code, lowest first, each biased down to a signed index.
static inline bool soundDecoderReadPacked(SoundDecoder *soundDecoder, int column, int codeBits,
    const unsigned short *table, int perCode, int digitBits, int bias)
{
    int stride = soundDecoder->subbands;
    int rows = soundDecoder->samplesPerSubband;
    int *p = soundDecoder->samples + column;
    int mask = (1 << digitBits) - 1;
    for (int row = 0; row < rows;) {
        unsigned int digits = table[soundDecoderGetBits(soundDecoder, codeBits)];
        // The row test drops the spare digits of the last code: 4 rows at 3 digits per code take
        // two codes, and the second supplies a single value.
        for (int index = 0; index < perCode && row < rows; index++) {
            *p = _AudioDecoder_scale0[(int)(digits & mask) - bias];
            digits >>= digitBits;
            p += stride;
            row++;
        }
    }
    return true;
}

// Three values of -1..1 in 5 bits.
static bool ReadBand_Fmt19(SoundDecoder *soundDecoder, int column)
{
    return soundDecoderReadPacked(soundDecoder, column, 5, pack3_3, 3, 2, 1);
}

// Three values of -2..2 in 7 bits.
static bool ReadBand_Fmt22(SoundDecoder *soundDecoder, int column)
{
    return soundDecoderReadPacked(soundDecoder, column, 7, pack5_3, 3, 3, 2);
}

// Two values of -5..5 in 7 bits.
static bool ReadBand_Fmt29(SoundDecoder *soundDecoder, int column)
{
    return soundDecoderReadPacked(soundDecoder, column, 7, pack11_2, 2, 4, 5);
}

// Zero is missing from these lists because it has its own shorter bit pattern; the second list
// also leaves out -1 and 1, which soundDecoderReadOneToThree reads from a single sign bit.
static const int kScaleIndexes2[4] = { -2, -1, 1, 2 };
static const int kScaleIndexes3[4] = { -3, -2, 2, 3 };
static const int kScaleIndexes4[8] = { -4, -3, -2, -1, 1, 2, 3, 4 };

// Bit patterns: 0 is two zero rows, 10 is one zero, and 11 plus two bits picks one of -2, -1, 1,
// 2.
static bool ReadBand_Fmt20(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int rows = soundDecoder->samplesPerSubband;
    int *base = soundDecoder->samples + column;
    for (int row = 0; row < rows;) {
        int *p = base + row * stride;
        if (soundDecoderGetBit(soundDecoder) == 0) {
            row += soundDecoderZeroPair(p, stride, row, rows);
            continue;
        }
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[kScaleIndexes2[soundDecoderGetBits(soundDecoder, 2)]];
        }
        row++;
    }
    return true;
}

// Code 20 without the zero pair: 0 is one zero, and 1 plus two bits picks the index, so 1 followed
// by the value 3 gives index 2.
static bool ReadBand_Fmt21(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int *p = soundDecoder->samples + column;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[kScaleIndexes2[soundDecoderGetBits(soundDecoder, 2)]];
        }
        p += stride;
    }
    return true;
}

// Codes 23 and 24 after their first "not zero" bit.
static inline int soundDecoderReadOneToThree(SoundDecoder *soundDecoder)
{
    if (soundDecoderGetBit(soundDecoder) == 0) {
        return _AudioDecoder_scale0[soundDecoderGetBit(soundDecoder) != 0 ? 1 : -1];
    }
    return _AudioDecoder_scale0[kScaleIndexes3[soundDecoderGetBits(soundDecoder, 2)]];
}

// Bit patterns: 0 is two zero rows, 10 is one zero, and 11 hands over to
// soundDecoderReadOneToThree.
static bool ReadBand_Fmt23(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int rows = soundDecoder->samplesPerSubband;
    int *base = soundDecoder->samples + column;
    for (int row = 0; row < rows;) {
        int *p = base + row * stride;
        if (soundDecoderGetBit(soundDecoder) == 0) {
            row += soundDecoderZeroPair(p, stride, row, rows);
            continue;
        }
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = soundDecoderReadOneToThree(soundDecoder);
        }
        row++;
    }
    return true;
}

// Code 23 without the zero pair, so a single 0 covers one row only.
static bool ReadBand_Fmt24(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int *p = soundDecoder->samples + column;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = soundDecoderReadOneToThree(soundDecoder);
        }
        p += stride;
    }
    return true;
}

// Bit patterns: 0 is two zero rows, 10 is one zero, and 11 plus three bits picks an index from -4
// to 4 other than zero.
static bool ReadBand_Fmt26(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int rows = soundDecoder->samplesPerSubband;
    int *base = soundDecoder->samples + column;
    for (int row = 0; row < rows;) {
        int *p = base + row * stride;
        if (soundDecoderGetBit(soundDecoder) == 0) {
            row += soundDecoderZeroPair(p, stride, row, rows);
            continue;
        }
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[kScaleIndexes4[soundDecoderGetBits(soundDecoder, 3)]];
        }
        row++;
    }
    return true;
}

// Code 26 without the zero pair: a nonzero value takes 4 bits and a zero takes one.
static bool ReadBand_Fmt27(SoundDecoder *soundDecoder, int column)
{
    int stride = soundDecoder->subbands;
    int *p = soundDecoder->samples + column;
    for (int row = 0; row < soundDecoder->samplesPerSubband; row++) {
        if (soundDecoderGetBit(soundDecoder) == 0) {
            *p = 0;
        } else {
            *p = _AudioDecoder_scale0[kScaleIndexes4[soundDecoderGetBits(soundDecoder, 3)]];
        }
        p += stride;
    }
    return true;
}

// Raw PCM for the whole block; ends the column loop like a failure so no transform runs.
static bool ReadBand_Fmt31(SoundDecoder *soundDecoder, int column)
{
    (void)column;
    // soundDecoderDecode shifts its output right by levels, so the PCM is scaled up here to come
    // out unchanged. Even at 15 levels, -32768 * 32768 still fits an int.
    int factor = 1 << soundDecoder->levels;
    int *p = soundDecoder->samples;
    for (int index = 0; index < soundDecoder->totalSamples; index++) {
        p[index] = (int)(short)soundDecoderGetBits(soundDecoder, 16) * factor;
    }
    return false;
}

// One juggle over a view of rows x columns values; the carry holds a pair per column.
// Sums wrap: hostile data may overflow them, which must not be undefined.
template <typename Carry>
static void soundDecoderJuggle(int *values, int rows, int columns, Carry *carry)
{
    for (int column = 0; column < columns; column++) {
        // The carry is the last input pair of this column from the previous call, which lets the
        // filter run on across chunk and block borders.
        unsigned int r0 = (unsigned int)(int)carry[column * 2];
        unsigned int r1 = (unsigned int)(int)carry[column * 2 + 1];
        int *p = values + column;
        for (int pair = 0; pair < rows / 2; pair++) {
            unsigned int u = (unsigned int)p[0];
            unsigned int w = (unsigned int)p[columns];
            // Each output pair mixes the current inputs with the pair before. From a zero carry,
            // inputs 10 and 3 give 10 and 17; the next inputs 4 and 0 then give 10 + 2 * 3 + 4 =
            // 20 and 2 * 4 - 3 - 0 = 5. Both inputs are copied to u and w beforehand because the
            // results overwrite them in place.
            p[0] = (int)(r0 + 2 * r1 + u);
            p[columns] = (int)(2 * u - r1 - w);
            r0 = u;
            r1 = w;
            p += columns * 2;
        }
        // The inputs are saved, not the outputs. In the first stage Carry is short, so only their
        // low 16 bits survive to the next call.
        carry[column * 2] = (Carry)(int)r0;
        carry[column * 2 + 1] = (Carry)(int)r1;
    }
}

// Works through the block in chunks of at most blockSamplesPerSubblock rows, taking each chunk
// through all its stages before the next. Every stage halves the columns and doubles the rows over
// the same memory: 8 columns by n rows are seen as 4 by 2n, 2 by 4n and finally 1 by 8n, which is
// plain sample order.
static void soundDecoderTransform(SoundDecoder *soundDecoder)
{
    int columns = soundDecoder->subbands;
    int step = soundDecoder->blockSamplesPerSubblock;
    for (int firstRow = 0; firstRow < soundDecoder->samplesPerSubband; firstRow += step) {
        int chunkRows = soundDecoder->samplesPerSubband - firstRow;
        if (chunkRows > step) {
            chunkRows = step;
        }
        int *chunk = soundDecoder->samples + firstRow * columns;

        int stageColumns = columns / 2;
        int stageRows = chunkRows * 2;
        short *carry16 = (short *)soundDecoder->prevSamples;
        // A chunk of a single row has two stage rows and skips this stage, leaving the 16-bit
        // carry as it was.
        if (stageRows != 2) {
            soundDecoderJuggle(chunk, stageRows, stageColumns, carry16);
        }
        // Rounding for the final shift. A 1 in column 0 meets nothing in its partner row, so each
        // later stage doubles it into both outputs (u = 1, w = 0 tends to 2 and 2). Once the
        // carries have filled, it has grown to 2^(L-1), half the unit that soundDecoderDecode
        // shifts away.
        for (int row = 0; row < stageRows; row++) {
            chunk[row * stageColumns] = (int)((unsigned int)chunk[row * stageColumns] + 1);
        }

        // The first stage keeps two shorts for each of columns / 2 columns, which takes up columns
        // / 2 ints; the 32-bit carries start right after them.
        int *carry32 = soundDecoder->prevSamples + columns / 2;
        for (stageColumns /= 2; stageColumns > 0; stageColumns /= 2) {
            stageRows *= 2;
            soundDecoderJuggle(chunk, stageRows, stageColumns, carry32);
            // Each stage has its own carry area of two ints per column. With 8 columns the stages
            // use 4 and then 2 ints after the first 4, matching the 10 that soundDecoderInit
            // allocates.
            carry32 += stageColumns * 2;
        }
    }
}

// The most blocks the data read so far had room for; meaningful once the data has run out.
static int64_t soundDecoderBlocksRoom(SoundDecoder *soundDecoder)
{
    // The 112 header bits hold no block, so a file of exactly 14 bytes has room for none. The
    // division below rounds up, so a partly present block still counts.
    int64_t bits = soundDecoder->inputBytes * 8 - SOUND_DECODER_HEADER_BITS;
    if (bits <= 0) {
        return 0;
    }
    return (bits + SOUND_DECODER_MIN_BLOCK_BITS - 1) / SOUND_DECODER_MIN_BLOCK_BITS;
}

// False when the data has run out and its room is used up: the header's count was a lie.
static bool soundDecoderReadBlock(SoundDecoder *soundDecoder)
{
    // At most 7 bits are held between reads and a block takes at least 25, so a block that
    // finds the data run out has nothing real in it: silence, not the transform's echo of
    // zero bits.
    if (soundDecoder->remainingInSize == 0) {
        // endOfData is set only by a refill that gets nothing, so an empty buffer has to be
        // refilled before the test below can tell whether real data remains.
        soundDecoderRefill(soundDecoder);
    }
    if (soundDecoder->endOfData) {
        // Real blocks never outnumber the room, so only silence is cut: without the cut a
        // tiny file could claim gigabytes of it.
        if (soundDecoder->blocksRead >= soundDecoderBlocksRoom(soundDecoder)) {
            return false;
        }
        soundDecoder->blocksRead++;
        memset(soundDecoder->samples, 0, sizeof(int) * (size_t)soundDecoder->totalSamples);
        return true;
    }
    soundDecoder->blocksRead++;

    // Rewrites the table entries from -2^power to 2^power - 1 as multiples of value: power 2 and
    // value 100 give -400, -300 and so on up to 300. This has to come before the columns are read,
    // since the table may still hold another decoder's block. Entries outside the range are left
    // alone.
    int power = (int)soundDecoderGetBits(soundDecoder, 4);
    int value = (int)soundDecoderGetBits(soundDecoder, 16);
    int count = 1 << power;
    for (int index = -count; index < count; index++) {
        _AudioDecoder_scale0[index] = (short)(index * value);
    }

    for (int column = 0; column < soundDecoder->subbands; column++) {
        int code = (int)soundDecoderGetBits(soundDecoder, 5);
        if (!_ReadBand_tbl[code](soundDecoder, column)) {
            // Still a block to play: after raw PCM the samples are complete, and the transform
            // must not run over them.
            return true;
        }
    }

    // With no levels there is a single column already in sample order, and prevSamples was never
    // allocated.
    if (soundDecoder->levels > 0) {
        soundDecoderTransform(soundDecoder);
    }
    return true;
}

// Leaves the decoder count and the scale table alone, so soundDecoderInit can use it on each
// failure before the decoder has been counted.
static void soundDecoderReleaseBuffers(SoundDecoder *soundDecoder)
{
    internal_free(soundDecoder->bufferIn);
    internal_free(soundDecoder->prevSamples);
    internal_free(soundDecoder->samples);
    internal_free(soundDecoder);
}

// Returns null on any failure, with the three outputs left at zero. The callback and its data are
// kept and used again by later decode calls, so data must outlive the decoder.
SoundDecoder *soundDecoderInit(SoundDecoderReadProc *readProc, void *data, int *channelsPtr,
    int *sampleRatePtr, int *sampleCountPtr)
{
    *channelsPtr = 0;
    *sampleRatePtr = 0;
    *sampleCountPtr = 0;

    SoundDecoder *soundDecoder = (SoundDecoder *)internal_malloc(sizeof(*soundDecoder));
    if (soundDecoder == nullptr) {
        return nullptr;
    }
    // The bit reader relies on this: no bits held and no input remaining make the first read call
    // the callback.
    memset(soundDecoder, 0, sizeof(*soundDecoder));
    soundDecoder->readProc = readProc;
    soundDecoder->data = data;
    soundDecoder->bufferInSize = SOUND_DECODER_INPUT_BUFFER_SIZE;
    soundDecoder->bufferIn = (unsigned char *)internal_malloc(SOUND_DECODER_INPUT_BUFFER_SIZE);
    if (soundDecoder->bufferIn == nullptr) {
        soundDecoderReleaseBuffers(soundDecoder);
        return nullptr;
    }
    soundDecoder->nextIn = soundDecoder->bufferIn;

    // Read in two parts because one read gives at most 16 bits. The leading bytes 97 28 03 (hex)
    // give 0x2897 and then 0x03 << 16, together 0x032897.
    unsigned int magic = soundDecoderGetBits(soundDecoder, 16);
    magic |= soundDecoderGetBits(soundDecoder, 8) << 16;
    unsigned int version = soundDecoderGetBits(soundDecoder, 8);
    if (magic != SOUND_DECODER_MAGIC || version != 1) {
        debugPrint("SoundDecoder: not an ACM file\n");
        soundDecoderReleaseBuffers(soundDecoder);
        return nullptr;
    }

    unsigned int samples = soundDecoderGetBits(soundDecoder, 16);
    samples |= soundDecoderGetBits(soundDecoder, 16) << 16;
    int channels = (int)soundDecoderGetBits(soundDecoder, 16);
    int rate = (int)soundDecoderGetBits(soundDecoder, 16);
    int levels = (int)soundDecoderGetBits(soundDecoder, 4);
    int rows = (int)soundDecoderGetBits(soundDecoder, 12);
    // At most 32768, as levels is a 4-bit field. Times the largest row count, 4095, that is
    // 134184960, so the product tested below cannot overflow an int.
    int columns = 1 << levels;

    // The header is all there is to go on before allocating: refuse what cannot be played
    // and blocks beyond any sound's needs.
    if (channels == 0 || rate == 0 || samples > SOUND_DECODER_MAX_SAMPLES
        || (rows == 0 && samples != 0) || rows * columns > SOUND_DECODER_MAX_BLOCK_VALUES) {
        debugPrint("SoundDecoder: unusable ACM header (%u samples, %d channels, %d Hz, "
                   "levels %d, rows %d)\n",
            samples, channels, rate, levels, rows);
        soundDecoderReleaseBuffers(soundDecoder);
        return nullptr;
    }

    soundDecoder->levels = levels;
    soundDecoder->subbands = columns;
    soundDecoder->samplesPerSubband = rows;
    soundDecoder->totalSamples = rows * columns;

    // A header with zero rows passes the check above when it also claims zero samples; one value
    // is allocated then, so the size is never zero.
    size_t blockValues = soundDecoder->totalSamples > 0 ? (size_t)soundDecoder->totalSamples : 1;
    soundDecoder->samples = (int *)internal_malloc(sizeof(int) * blockValues);
    if (soundDecoder->samples == nullptr) {
        soundDecoderReleaseBuffers(soundDecoder);
        return nullptr;
    }
    memset(soundDecoder->samples, 0, sizeof(int) * blockValues);

    if (levels > 0) {
        // The sum of the stage carries: columns / 2 ints for the 16-bit stage, then columns / 2,
        // columns / 4 and so on down to 2. For 8 columns that is 4 + 4 + 2 = 10.
        size_t carryValues = (size_t)(3 * columns / 2 - 2);
        if (carryValues == 0) {
            carryValues = 1;  // two 16-bit values when L is 1
        }
        soundDecoder->prevSamples = (int *)internal_malloc(sizeof(int) * carryValues);
        if (soundDecoder->prevSamples == nullptr) {
            soundDecoderReleaseBuffers(soundDecoder);
            return nullptr;
        }
        memset(soundDecoder->prevSamples, 0, sizeof(int) * carryValues);
    }

    // Only the first live decoder allocates the table; later ones share it.
    if (gSoundDecodersCount == 0) {
        // Zero-filled so entries no block has written yet read as silence.
        _AudioDecoder_scale_tbl = (short *)internal_malloc(sizeof(short) * 65536);
        if (_AudioDecoder_scale_tbl == nullptr) {
            soundDecoderReleaseBuffers(soundDecoder);
            return nullptr;
        }
        memset(_AudioDecoder_scale_tbl, 0, sizeof(short) * 65536);
        _AudioDecoder_scale0 = _AudioDecoder_scale_tbl + 32768;
    }
    // Raised after the last step that can fail, so a failed init never needs to undo it.
    gSoundDecodersCount++;

    // Rows per transform chunk, chosen to keep a chunk near 2048 values: 16 columns give 128 - 2 =
    // 126 rows. From 1024 columns up the quotient is below 3 and a chunk is one row.
    int step = 2048 / columns;
    soundDecoder->blockSamplesPerSubblock = step < 3 ? 1 : step - 2;
    soundDecoder->blockAdvance = soundDecoder->blockSamplesPerSubblock * columns;
    soundDecoder->channels = channels;
    soundDecoder->rate = rate;
    // Despite its name this is a count of samples still to be delivered; soundDecoderDecode counts
    // it down to zero.
    soundDecoder->fileSize = (int)samples;
    soundDecoder->nextOut = soundDecoder->samples;
    // Zero makes the first decode call read a block.
    soundDecoder->samplesLeft = 0;

    *channelsPtr = channels;
    *sampleRatePtr = rate;
    *sampleCountPtr = (int)samples;
    return soundDecoder;
}

// Accepts null. The last live decoder takes the shared scale table with it, and the next
// soundDecoderInit allocates a new one.
void soundDecoderFree(SoundDecoder *soundDecoder)
{
    if (soundDecoder == nullptr) {
        return;
    }
    soundDecoderReleaseBuffers(soundDecoder);
    gSoundDecodersCount--;
    if (gSoundDecodersCount == 0) {
        internal_free(_AudioDecoder_scale_tbl);
        _AudioDecoder_scale_tbl = nullptr;
        _AudioDecoder_scale0 = nullptr;
    }
}

// Returns the bytes written, an even number; an odd last byte of size is left untouched. The
// result falls short of that only when the header's sample count has been delivered or the data
// has run out, and later calls then return 0. A block that is only partly used is continued by the
// next call.
size_t soundDecoderDecode(SoundDecoder *soundDecoder, void *buffer, size_t size)
{
    if (!gSoundDecoderPackTablesReady) {
        soundDecoderFillPackTables();
    }

    unsigned char *out = (unsigned char *)buffer;
    size_t wanted = size / 2;
    size_t written = 0;
    int levels = soundDecoder->levels;
    while (written < wanted) {
        if (soundDecoder->samplesLeft == 0) {
            // Tested before a block is read. It also covers headers with zero rows, which init
            // accepts only with zero samples, so the loop cannot spin on empty blocks.
            if (soundDecoder->fileSize == 0) {
                break;
            }
            if (!soundDecoderReadBlock(soundDecoder)) {
                debugPrint("SoundDecoder: the header claims %d samples more than its data holds\n",
                    soundDecoder->fileSize);
                // Makes the end permanent, so later calls stop at the test above without trying
                // another block.
                soundDecoder->fileSize = 0;
                break;
            }
            soundDecoder->nextOut = soundDecoder->samples;
            // The last block may hold more than the header promised: with 1000 values in the block
            // and 300 still due, only 300 are handed out.
            soundDecoder->samplesLeft = soundDecoder->totalSamples < soundDecoder->fileSize
                ? soundDecoder->totalSamples
                : soundDecoder->fileSize;
        }

        size_t count = wanted - written;
        if (count > (size_t)soundDecoder->samplesLeft) {
            count = (size_t)soundDecoder->samplesLeft;
        }
        const int *in = soundDecoder->nextOut;
        for (size_t index = 0; index < count; index++) {
            // Removes the 2^levels gain of the transform stages. The low 16 bits are then stored
            // byte by byte, which gives little-endian output on any host and needs no alignment of
            // buffer.
            int sample = in[index] >> levels;
            out[0] = (unsigned char)sample;
            out[1] = (unsigned char)(sample >> 8);
            out += 2;
        }
        soundDecoder->nextOut += count;
        soundDecoder->samplesLeft -= (int)count;
        soundDecoder->fileSize -= (int)count;
        written += count;
    }
    return written * 2;
}
