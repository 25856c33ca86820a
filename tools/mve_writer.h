#pragma once
// Writes MVE movies from their byte layout: the header, chunks of opcodes, 8 x 8 video blocks
// encoded in each of the 16 modes together with the frames the decoder should then hold, and
// DPCM audio.
#include <stddef.h>
#include <stdint.h>
#include <vector>

using MveBytes = std::vector<uint8_t>;

class MveWriter {
public:
    MveWriter();  // writes the 26-byte header

    // Opcodes go into the open chunk; endChunk and endOfStream close it with 0x01 or 0x00.
    MveWriter &opcode(uint8_t code, uint8_t version, const MveBytes &payload);
    MveWriter &endChunk(uint16_t type = 0);
    MveWriter &endOfStream();
    // Closes the chunk without a closing opcode.
    MveWriter &closeChunk(uint16_t type = 0);

    MveWriter &createTimer(uint16_t rate, uint16_t subdivision);
    // flags: bit 0 stereo, bit 1 16-bit, bit 2 compressed (version 1 and up).
    MveWriter &initAudio(uint8_t version, uint16_t flags, uint16_t rate, uint32_t length);
    MveWriter &startAudio();
    MveWriter &initVideo(uint8_t version, uint16_t widthBlocks, uint16_t heightBlocks,
        uint16_t multiplier = 1, uint16_t trueColor = 0);
    MveWriter &showFrame(uint8_t version, uint16_t first, uint16_t count, uint16_t noShow = 0);
    MveWriter &audioFrame(uint16_t streamMask, uint16_t outputLength, const MveBytes &data);
    MveWriter &audioSilence(uint16_t streamMask, uint16_t outputLength);
    MveWriter &synthesizedPalette(uint16_t firstA, uint16_t rowsA, uint16_t columnsA,
        uint16_t firstB, uint16_t rowsB, uint16_t columnsB);
    MveWriter &setPalette(uint16_t first, const MveBytes &rgb);  // count = rgb.size() / 3
    MveWriter &frameWithoutDisplay();
    MveWriter &decodingMap(const MveBytes &map);
    MveWriter &videoData(uint8_t version, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
        uint16_t flags, const MveBytes &data);

    // The movie, with the empty chunk header the reader takes after the last chunk.
    MveBytes finish() const;

private:
    MveBytes mFile;
    MveBytes mChunk;
};

// Builds the decoding map and block data of a whole-frame video opcode, block by block in the
// order the decoder reads them (left to right, top to bottom; the width must be even), and
// keeps the two frames the decoder then holds: current (surface 1) and previous (surface 2).
class MveVideoEncoder {
public:
    MveVideoEncoder(int widthBlocks, int heightBlocks);

    // Starts the next frame's opcode; with swap the frames trade places, as the opcode's flag
    // makes the decoder do.
    void beginFrame(bool swap = true);

    // Painting modes 7 to 15 from the target pixels (8 rows of 8). variant picks the layout:
    // mode 7: 0 a bit per pixel, 1 per 2 x 2; modes 8 and 10: 0 quadrants, 1 left and right
    // halves, 2 top and bottom; mode 9: 0 per pixel, 1 per 2 x 2, 2 per 2 x 1, 3 per 1 x 2.
    // False, with nothing written, when the target does not fit.
    bool paint(int mode, const uint8_t *pixels, int variant = 0);
    void copy(int mode, uint8_t b0 = 0, uint8_t b1 = 0);  // modes 0 to 5 with their bytes
    // Mode 6 at the first block of a pair: the next 17 blocks stay as they are.
    bool skip();

    const MveBytes &map() const
    {
        return mMap;
    }

    const MveBytes &data() const
    {
        return mData;
    }

    const MveBytes &current() const
    {
        return mCurrent;
    }

    const MveBytes &previous() const
    {
        return mPrevious;
    }

    int pitch() const
    {
        return mWidthBlocks * 8;
    }

private:
    void putNibble(int mode);
    size_t blockOffset() const;
    void copyFrom(const MveBytes &source, int dx, int dy);

    int mWidthBlocks;
    int mHeightBlocks;
    int mBlock;  // next block, raster order
    MveBytes mMap;
    MveBytes mData;
    MveBytes mCurrent;
    MveBytes mPrevious;
};

// The DPCM delta table, built from its steps.
const std::vector<int16_t> &mveDpcmDeltas();
// One compressed audio frame: the first sample (or pair) as it is, then a delta index per
// sample choosing the nearest reachable value. decoded receives what a decoder reproduces.
MveBytes mveEncodeDpcm(
    const std::vector<int16_t> &samples, int channels, std::vector<int16_t> *decoded);

// Target pixels (8 rows of 8) that the painting mode and variant of MveVideoEncoder::paint
// can code, drawn from seed.
MveBytes mveSampleBlock(int mode, int variant, uint32_t seed);
