#pragma once
// Pull decoder of ACM files: bands of quantised values and an integer inverse transform,
// read through a caller's procedure and yielding signed 16-bit little-endian samples.
#include <stddef.h>
#include <stdint.h>

// Bytes read into buffer; 0 at the end of the data (a negative count counts as the end).
typedef int(SoundDecoderReadProc)(void *data, void *buffer, unsigned int size);

static constexpr int SOUND_DECODER_INPUT_BUFFER_SIZE = 512;
// Headers are 14 bytes, so a block is only as large as this bound lets it be.
static constexpr int SOUND_DECODER_MAX_BLOCK_VALUES = 1 << 20;
// Larger sample counts would not fit the byte sizes the file hooks report.
static constexpr unsigned int SOUND_DECODER_MAX_SAMPLES = 0x3FFFFFFF;
// Every block takes at least this many bits (scale fields and one band code), so data of n
// bits has room for at most ceil((n - 112) / 25) blocks after its 112-bit header.
static constexpr int SOUND_DECODER_MIN_BLOCK_BITS = 25;

struct SoundDecoder {
    SoundDecoderReadProc *readProc;
    void *data;
    unsigned char *bufferIn;  // SOUND_DECODER_INPUT_BUFFER_SIZE bytes
    int bufferInSize;
    unsigned char *nextIn;
    int remainingInSize;
    unsigned int hold;            // unread bits, the next one in bit 0
    int bits;                     // valid bits in hold
    int levels;                   // L, 0..15
    int subbands;                 // N = 2^L
    int samplesPerSubband;        // R, rows per block
    int totalSamples;             // R x N values per block
    int *prevSamples;             // carry of the transform, 3N/2 - 2 ints; null when L is 0
    int *samples;                 // the block, row by row
    int blockSamplesPerSubblock;  // step: rows per transform chunk
    int blockAdvance;
    int channels;
    int rate;
    int fileSize;        // samples still to produce
    int *nextOut;        // next block value to output
    int samplesLeft;     // values left in the current block
    bool endOfData;      // the read procedure has run dry
    int64_t inputBytes;  // real bytes the read procedure gave, header included
    int64_t blocksRead;  // blocks decoded so far, silent ones included
};

// Null on a bad or unusable header or no memory; the three outputs are then 0.
SoundDecoder *soundDecoderInit(SoundDecoderReadProc *readProc, void *data, int *channelsPtr,
    int *sampleRatePtr, int *sampleCountPtr);
void soundDecoderFree(SoundDecoder *soundDecoder);

// Bytes written; an odd size decodes one byte less. 0 once the sample count is used up.
// Past the end of the data come silent blocks up to the sample count, but no more blocks in
// all than the data had room for: a count beyond that is a lie and ends the sound early.
size_t soundDecoderDecode(SoundDecoder *soundDecoder, void *buffer, size_t size);
