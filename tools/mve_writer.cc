/*
 * Builds MVE movie files in memory and makes the test pictures and compressed sound that can go
 * into them. MveWriter gathers opcodes in a pending chunk; closing the chunk moves it into the
 * file behind its length and type, and finish() returns the whole once no chunk is pending.
 * MveVideoEncoder takes 8 x 8 blocks in row order, adding a mode nibble and data bytes for a block
 * while it also updates its own copy of the picture, because later blocks and frames copy from
 * that. The sample block and DPCM functions stand apart from both classes: one makes pixels that a
 * given paint mode can hold, the other also reports what its codes decode to.
 */
#include "mve_writer.h"

#include <algorithm>
#include <assert.h>
#include <random>
#include <set>
#include <stdlib.h>
#include <string.h>

#include "byte_writer.h"

// Writes the low byte first and drops anything above 16 bits, so 0x12345 comes out as 45 23. A
// wider value has to be split by the caller, as initAudio does.
static void appendU16(MveBytes *bytes, unsigned int value)
{
    bytes->push_back((uint8_t)value);
    bytes->push_back((uint8_t)(value >> 8));
}

static MveBytes fields(std::initializer_list<unsigned int> values)
{
    MveBytes bytes;
    for (unsigned int value : values) {
        appendU16(&bytes, value);
    }
    return bytes;
}

// The header is 18 characters without the string's terminating zero, the bytes 1A 00 and three
// 16-bit values. That makes 18 + 2 + 6 = 26 bytes, the number stored in the first of those values,
// so a change to the header's length must change it too.
MveWriter::MveWriter()
{
    const char magic[] = "Corvantis MVE File";
    mFile.assign(magic, magic + 18);
    mFile.push_back(0x1A);
    mFile.push_back(0x00);
    appendU16(&mFile, 26);
    appendU16(&mFile, 0x0100);
    appendU16(&mFile, 0x1133);
}

// Adds to the pending chunk only; nothing reaches the file until closeChunk. The length written
// first counts the payload alone, not the four bytes of length, code and version, and has to fit
// 16 bits.
MveWriter &MveWriter::opcode(uint8_t code, uint8_t version, const MveBytes &payload)
{
    assert(payload.size() <= 0xFFFF);
    appendU16(&mChunk, (unsigned int)payload.size());
    mChunk.push_back(code);
    mChunk.push_back(version);
    mChunk.insert(mChunk.end(), payload.begin(), payload.end());
    return *this;
}

// The chunk's length is known only now, which is why opcodes collect in mChunk first. It counts
// the opcode headers as well as their payloads, so several payloads that each fit 16 bits can
// still be too much for one chunk. Clearing mChunk lets the next opcode start a new one.
MveWriter &MveWriter::closeChunk(uint16_t type)
{
    assert(mChunk.size() <= 0xFFFF);
    appendU16(&mFile, (unsigned int)mChunk.size());
    appendU16(&mFile, type);
    mFile.insert(mFile.end(), mChunk.begin(), mChunk.end());
    mChunk.clear();
    return *this;
}

// The closing opcode has to go in before closeChunk measures the chunk, so that its four bytes are
// part of the length.
MveWriter &MveWriter::endChunk(uint16_t type)
{
    opcode(0x01, 0, {});
    return closeChunk(type);
}

// Opcode 0x00 stands last in this chunk where endChunk would put 0x01, and the chunk is closed
// here, so no endChunk call is needed for it.
MveWriter &MveWriter::endOfStream()
{
    opcode(0x00, 0, {});
    return closeChunk();
}

MveWriter &MveWriter::createTimer(uint16_t rate, uint16_t subdivision)
{
    return opcode(0x02, 0, fields({ rate, 0, subdivision }));
}

// The payload's size depends on the version: from version 1 the length takes 32 bits, low half
// first, while version 0 carries just the low 16. A length of 0x12345 is stored as 45 23 01 00 in
// version 1.
MveWriter &MveWriter::initAudio(uint8_t version, uint16_t flags, uint16_t rate, uint32_t length)
{
    MveBytes payload = fields({ 0, flags, rate });
    appendU16(&payload, length & 0xFFFF);
    if (version >= 1) {
        appendU16(&payload, length >> 16);
    }
    return opcode(0x03, version, payload);
}

MveWriter &MveWriter::startAudio()
{
    return opcode(0x04, 0, {});
}

// The multiplier and trueColor arguments are ignored when the version is too low to have a field
// for them: version 0 writes 4 bytes, version 1 writes 6 and version 2 writes 8.
MveWriter &MveWriter::initVideo(uint8_t version, uint16_t widthBlocks, uint16_t heightBlocks,
    uint16_t multiplier, uint16_t trueColor)
{
    MveBytes payload = fields({ widthBlocks, heightBlocks });
    if (version >= 1) {
        appendU16(&payload, multiplier);
    }
    if (version >= 2) {
        appendU16(&payload, trueColor);
    }
    return opcode(0x05, version, payload);
}

MveWriter &MveWriter::showFrame(uint8_t version, uint16_t first, uint16_t count, uint16_t noShow)
{
    MveBytes payload = fields({ first, count });
    if (version >= 1) {
        appendU16(&payload, noShow);
    }
    return opcode(0x07, version, payload);
}

// outputLength is stored as given and not worked out from data, so for compressed sound the caller
// must supply it separately from the size of the bytes passed.
MveWriter &MveWriter::audioFrame(uint16_t streamMask, uint16_t outputLength, const MveBytes &data)
{
    MveBytes payload = fields({ 0, streamMask, outputLength });
    payload.insert(payload.end(), data.begin(), data.end());
    return opcode(0x08, 0, payload);
}

MveWriter &MveWriter::audioSilence(uint16_t streamMask, uint16_t outputLength)
{
    return opcode(0x09, 0, fields({ 0, streamMask, outputLength }));
}

MveWriter &MveWriter::synthesizedPalette(uint16_t firstA, uint16_t rowsA, uint16_t columnsA,
    uint16_t firstB, uint16_t rowsB, uint16_t columnsB)
{
    return opcode(0x0B, 0, fields({ firstA, rowsA, columnsA, firstB, rowsB, columnsB }));
}

// rgb holds three bytes a colour, and the stored count comes from its size: 768 bytes give 256
// colours. Its size should be a multiple of three, since the division drops a remainder but the
// bytes are still appended.
MveWriter &MveWriter::setPalette(uint16_t first, const MveBytes &rgb)
{
    MveBytes payload = fields({ first, (unsigned int)(rgb.size() / 3) });
    payload.insert(payload.end(), rgb.begin(), rgb.end());
    return opcode(0x0C, 0, payload);
}

MveWriter &MveWriter::frameWithoutDisplay()
{
    return opcode(0x0E, 0, {});
}

MveWriter &MveWriter::decodingMap(const MveBytes &map)
{
    return opcode(0x0F, 0, map);
}

// Seven 16-bit fields, 14 bytes in all, stand before the block data. The version changes only the
// opcode's header here, not the payload's layout.
MveWriter &MveWriter::videoData(uint8_t version, uint16_t x, uint16_t y, uint16_t width,
    uint16_t height, uint16_t flags, const MveBytes &data)
{
    MveBytes payload = fields({ 0, 0, x, y, width, height, flags });
    payload.insert(payload.end(), data.begin(), data.end());
    return opcode(0x11, version, payload);
}

// Needs the last chunk closed, or its opcodes would be missing from the result. The four zero
// bytes have the shape of a chunk header with length 0 and type 0. They go on a copy, so the
// writer itself is unchanged and can be added to afterwards.
MveBytes MveWriter::finish() const
{
    assert(mChunk.empty());
    MveBytes file = mFile;
    file.insert(file.end(), 4, 0);
    return file;
}

// Block encoding. A "pair rule" says how a colour pair must be ordered for the layout wanted:
// the decoder picks the layout from that order.
enum PairRule {
    PAIR_ASCENDING,   // P0 <= P1
    PAIR_DESCENDING,  // P0 > P1
};

// Chooses count colours (2 or 4) holding every colour of used, each pair ordered by its rule.
static bool chooseColours(
    const std::set<uint8_t> &used, int count, PairRule rule0, PairRule rule1, uint8_t *colours)
{
    // More colours than the layout has room for means the block can't be held in this mode. Fewer
    // are fine, as the padding below fills the gap.
    if ((int)used.size() > count) {
        return false;
    }
    std::vector<uint8_t> values(used.begin(), used.end());
    // Pad with unused colours so that descending pairs can differ.
    for (int candidate = 0; (int)values.size() < count && candidate < 256; candidate++) {
        if (used.count((uint8_t)candidate) == 0) {
            values.push_back((uint8_t)candidate);
        }
    }
    // The values are all different, so after sorting each pair is strictly low then high and
    // either rule can be met. With used = {5, 9} and count 4, padding adds 0 and 1, the pairs
    // become (0, 1) and (5, 9), and a descending first rule gives 1, 0, 5, 9. With count 2 the
    // second rule is not used.
    std::sort(values.begin(), values.end());
    PairRule rules[2] = { rule0, rule1 };
    for (int pair = 0; pair < count / 2; pair++) {
        uint8_t low = values[pair * 2];
        uint8_t high = values[pair * 2 + 1];
        colours[pair * 2] = rules[pair] == PAIR_ASCENDING ? low : high;
        colours[pair * 2 + 1] = rules[pair] == PAIR_ASCENDING ? high : low;
    }
    return true;
}

static std::set<uint8_t> coloursIn(const uint8_t *pixels, int x0, int y0, int width, int height)
{
    std::set<uint8_t> used;
    for (int y = y0; y < y0 + height; y++) {
        for (int x = x0; x < x0 + width; x++) {
            used.insert(pixels[y * 8 + x]);
        }
    }
    return used;
}

// Packs bitsPerCell-bit colour indexes of a grid of uniform cw x ch cells, least significant
// bits first; false when a cell is not uniform or has a colour outside colours.
static bool packCells(const uint8_t *pixels, int x0, int y0, int across, int down, int cw, int ch,
    const uint8_t *colours, int bitsPerCell, MveBytes *out)
{
    // One bit a cell chooses between 2 colours, two bits between 4. Both widths divide 8, so a
    // cell's code never straddles two bytes: 8 x 8 cells at one bit fill 8 bytes, and 4 x 4 cells
    // at two bits fill 4.
    int colourCount = 1 << bitsPerCell;
    MveBytes bits((size_t)(across * down * bitsPerCell + 7) / 8);
    int bit = 0;
    for (int cy = 0; cy < down; cy++) {
        for (int cx = 0; cx < across; cx++) {
            int left = x0 + cx * cw;
            int top = y0 + cy * ch;
            uint8_t colour = pixels[top * 8 + left];
            for (int y = top; y < top + ch; y++) {
                for (int x = left; x < left + cw; x++) {
                    if (pixels[y * 8 + x] != colour) {
                        return false;
                    }
                }
            }
            int code = 0;
            while (code < colourCount && colours[code] != colour) {
                code++;
            }
            if (code == colourCount) {
                return false;
            }
            // The first cell lands in the lowest bits. At two bits a cell, codes 1, 2, 0, 3 give 1
            // + 8 + 0 + 192 = 0xC9.
            bits[bit >> 3] |= (uint8_t)(code << (bit & 7));
            bit += bitsPerCell;
        }
    }
    out->insert(out->end(), bits.begin(), bits.end());
    return true;
}

// Quadrant order of modes 8 and 10: top-left, bottom-left, top-right, bottom-right.
static const int kQuadrants[4][2] = { { 0, 0 }, { 0, 4 }, { 4, 0 }, { 4, 4 } };

// Writes the colours ahead of the packed cells for modes 7 to 10, and raw colours for the rest. It
// returns false when the pixels don't fit the mode and variant, or the mode is not a painting one.
// By then out may already hold part of the block, for example the first quadrants of mode 8, so
// the caller must discard it on failure.
static bool encodePaint(int mode, const uint8_t *pixels, int variant, MveBytes *out)
{
    uint8_t colours[16];
    switch (mode) {
        case 7: {
            // The order of the two colours is all that tells the layouts apart: ascending is
            // followed by 8 bytes for single pixels, descending by 2 bytes for 2 x 2 cells.
            PairRule rule = variant == 0 ? PAIR_ASCENDING : PAIR_DESCENDING;
            if (!chooseColours(coloursIn(pixels, 0, 0, 8, 8), 2, rule, rule, colours)) {
                return false;
            }
            out->insert(out->end(), colours, colours + 2);
            return variant == 0 ? packCells(pixels, 0, 0, 8, 8, 1, 1, colours, 1, out)
                                : packCells(pixels, 0, 0, 4, 4, 2, 2, colours, 1, out);
        }
        case 8:
        case 10: {
            int count = mode == 8 ? 2 : 4;
            int bitsPerCell = mode == 8 ? 1 : 2;
            if (variant == 0) {
                for (int quadrant = 0; quadrant < 4; quadrant++) {
                    int x0 = kQuadrants[quadrant][0];
                    int y0 = kQuadrants[quadrant][1];
                    if (!chooseColours(coloursIn(pixels, x0, y0, 4, 4), count, PAIR_ASCENDING,
                            PAIR_ASCENDING, colours)) {
                        return false;
                    }
                    out->insert(out->end(), colours, colours + count);
                    if (!packCells(pixels, x0, y0, 4, 4, 1, 1, colours, bitsPerCell, out)) {
                        return false;
                    }
                }
                return true;
            }
            // The first group descends to pick halves; the second picks their direction.
            bool leftRight = variant == 1;
            int width = leftRight ? 4 : 8;
            int height = leftRight ? 8 : 4;
            for (int half = 0; half < 2; half++) {
                int x0 = leftRight ? half * 4 : 0;
                int y0 = leftRight ? 0 : half * 4;
                // Left and right halves are marked by descending then ascending first pairs, top
                // and bottom halves by descending twice. Quadrants start with an ascending pair,
                // so the first pair is enough to tell them from halves. In mode 10 the second pair
                // of each group is ascending throughout and plays no part in the choice.
                PairRule rule =
                    half == 0 ? PAIR_DESCENDING : (leftRight ? PAIR_ASCENDING : PAIR_DESCENDING);
                if (!chooseColours(coloursIn(pixels, x0, y0, width, height), count, rule,
                        PAIR_ASCENDING, colours)) {
                    return false;
                }
                out->insert(out->end(), colours, colours + count);
                if (!packCells(pixels, x0, y0, width, height, 1, 1, colours, bitsPerCell, out)) {
                    return false;
                }
            }
            return true;
        }
        case 9: {
            static const PairRule rules[4][2] = { { PAIR_ASCENDING, PAIR_ASCENDING },
                { PAIR_ASCENDING, PAIR_DESCENDING }, { PAIR_DESCENDING, PAIR_ASCENDING },
                { PAIR_DESCENDING, PAIR_DESCENDING } };
            // Each row is cells across, cells down, cell width and cell height, and goes with the
            // same row of rules. mveSampleBlock has its own copy of this table, and the two must
            // agree or its blocks won't be uniform in the cells packed here.
            static const int cells[4][4] = { { 8, 8, 1, 1 }, { 4, 4, 2, 2 }, { 4, 8, 2, 1 },
                { 8, 4, 1, 2 } };
            if (variant < 0 || variant > 3
                || !chooseColours(coloursIn(pixels, 0, 0, 8, 8), 4, rules[variant][0],
                    rules[variant][1], colours)) {
                return false;
            }
            out->insert(out->end(), colours, colours + 4);
            const int *cell = cells[variant];
            return packCells(pixels, 0, 0, cell[0], cell[1], cell[2], cell[3], colours, 2, out);
        }
        case 11:
            out->insert(out->end(), pixels, pixels + 64);
            return true;
        case 12:
        case 13: {
            // Mode 12 writes 16 colours for 2 x 2 cells and mode 13 writes 4 for 4 x 4 cells. Both
            // go row by row, unlike the column order of kQuadrants.
            int side = mode == 12 ? 2 : 4;
            for (int y = 0; y < 8; y += side) {
                for (int x = 0; x < 8; x += side) {
                    if (coloursIn(pixels, x, y, side, side).size() != 1) {
                        return false;
                    }
                    out->push_back(pixels[y * 8 + x]);
                }
            }
            return true;
        }
        case 14:
            if (coloursIn(pixels, 0, 0, 8, 8).size() != 1) {
                return false;
            }
            out->push_back(pixels[0]);
            return true;
        case 15:
            for (int index = 0; index < 64; index++) {
                // Pixels 0 and 1 serve as the colours for even and odd x + y. Pixel 8, at x = 0
                // and y = 1, is odd and so must equal pixel 1. A block of one colour passes as
                // well.
                int parity = ((index % 8) + (index / 8)) & 1;
                if (pixels[index] != pixels[parity]) {
                    return false;
                }
            }
            out->push_back(pixels[0]);
            out->push_back(pixels[1]);
            return true;
    }
    return false;
}

// Both pictures start as all zeros, so copies in the first frame read colour 0. An even width
// keeps the two blocks that share a map byte side by side in one row.
MveVideoEncoder::MveVideoEncoder(int widthBlocks, int heightBlocks)
    : mWidthBlocks(widthBlocks)
    , mHeightBlocks(heightBlocks)
    , mBlock(0)
    , mCurrent((size_t)widthBlocks * heightBlocks * 64)
    , mPrevious((size_t)widthBlocks * heightBlocks * 64)
{
    assert(widthBlocks % 2 == 0);
}

// With swap, the frame just built becomes the source for copies from mPrevious, and the new one is
// drawn over the picture from before it. Nothing is cleared, so a block that is skipped or left
// unpainted keeps those older pixels. Without swap, drawing goes on over the same picture.
void MveVideoEncoder::beginFrame(bool swap)
{
    if (swap) {
        std::swap(mCurrent, mPrevious);
    }
    mBlock = 0;
    mMap.clear();
    mData.clear();
}

size_t MveVideoEncoder::blockOffset() const
{
    int bx = mBlock % mWidthBlocks;
    int by = mBlock / mWidthBlocks;
    return (size_t)by * 8 * pitch() + (size_t)bx * 8;
}

// Even blocks start a map byte in its low nibble and odd blocks fill the high one: mode 7 and then
// mode 14 give 0xE7. This also moves on to the next block, so it must come after everything that
// uses blockOffset().
void MveVideoEncoder::putNibble(int mode)
{
    assert(mBlock < mWidthBlocks * mHeightBlocks);
    if (mBlock % 2 == 0) {
        mMap.push_back((uint8_t)mode);
    } else {
        mMap.back() |= (uint8_t)(mode << 4);
    }
    mBlock++;
}

// The offset may be negative, hence the signed arithmetic. When the 8 x 8 source doesn't lie
// wholly inside the buffer, the block's pixels stay as they are. The test is on the linear offset
// and not on columns, so a source that crosses the left or right edge reads on in the neighbouring
// row.
void MveVideoEncoder::copyFrom(const MveBytes &source, int dx, int dy)
{
    int64_t from = (int64_t)blockOffset() + (int64_t)dy * pitch() + dx;
    if (from < 0 || from + 7 * (int64_t)pitch() + 8 > (int64_t)source.size()) {
        return;
    }
    size_t to = blockOffset();
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            mCurrent[to + (size_t)y * pitch() + x] = source[(size_t)from + (size_t)y * pitch() + x];
        }
    }
}

// Encodes into a local buffer first, so a refused block leaves the data, the map, the picture and
// the current position untouched, and the caller can try another mode or variant for the same
// block.
bool MveVideoEncoder::paint(int mode, const uint8_t *pixels, int variant)
{
    MveBytes bytes;
    if (!encodePaint(mode, pixels, variant, &bytes)) {
        return false;
    }
    mData.insert(mData.end(), bytes.begin(), bytes.end());
    size_t to = blockOffset();
    for (int y = 0; y < 8; y++) {
        memcpy(&(mCurrent[to + (size_t)y * pitch()]), pixels + y * 8, 8);
    }
    putNibble(mode);
    return true;
}

// The parameter bytes and the nibble are written even if copyFrom finds the source out of range. A
// mode without a case here, such as 1, adds only its nibble and leaves the block as mCurrent
// already has it.
void MveVideoEncoder::copy(int mode, uint8_t b0, uint8_t b1)
{
    switch (mode) {
        case 0:
            copyFrom(mPrevious, 0, 0);
            break;
        case 2:
        case 3: {
            // Codes below 56 reach 8 to 14 pixels across and 0 to 7 down; the others reach -14 to
            // 14 across and 8 to 14 down. So 0 means (8, 0), 56 means (-14, 8) and 255 means (11,
            // 14). Mode 3 negates both parts, which turns 0 into the block directly to the left.
            int dx = b0 < 56 ? 8 + b0 % 7 : -14 + (b0 - 56) % 29;
            int dy = b0 < 56 ? b0 / 7 : 8 + (b0 - 56) / 29;
            int sign = mode == 2 ? 1 : -1;
            mData.push_back(b0);
            // A copy within the frame being built reads what earlier blocks wrote.
            MveBytes snapshot = mCurrent;
            copyFrom(snapshot, sign * dx, sign * dy);
            break;
        }
        case 4:
            mData.push_back(b0);
            // The low nibble is the horizontal offset and the high one the vertical, each from -8
            // to 7: 0x88 is no movement, and 0x9F is 7 right and 1 down.
            copyFrom(mPrevious, -8 + (b0 & 0x0F), -8 + (b0 >> 4));
            break;
        case 5:
            mData.push_back(b0);
            mData.push_back(b1);
            copyFrom(mPrevious, (int8_t)b0, (int8_t)b1);
            break;
    }
    putNibble(mode);
}

// One nibble of 6 covers 17 blocks, which is possible only from an even block. The count then
// stands on an odd block, whose mode goes into the high nibble of this same byte: skipping at
// block 0 and painting block 17 in mode 14 gives 0xE6. At least one block must therefore remain
// after the skip. The skipped blocks keep the pixels in mCurrent.
bool MveVideoEncoder::skip()
{
    if (mBlock % 2 != 0 || mBlock + 17 >= mWidthBlocks * mHeightBlocks) {
        return false;
    }
    mMap.push_back(0x06);
    mBlock += 17;
    return true;
}

// A DPCM code is an index into this table, so the order of the entries is part of the encoding. It
// is built on the first call and shared after that. The parts hold 44, 76, 17, 76 and 43 entries,
// 256 together, one for each value of a byte.
const std::vector<int16_t> &mveDpcmDeltas()
{
    static const std::vector<int16_t> table = [] {
        static const int steps[] = { 47, 51, 56, 61, 66, 72, 79, 86, 94, 102, 112, 122, 133, 145,
            158, 173, 189, 206, 225, 245, 267, 292, 318, 348, 379, 414, 452, 493, 538, 587, 640,
            699, 763, 832, 908, 991, 1081, 1180, 1288, 1405, 1534, 1673, 1826, 1993, 2175, 2373,
            2590, 2826, 3084, 3365, 3672, 4008, 4373, 4772, 5208, 5683, 6202, 6767, 7385, 8059,
            8794, 9597, 10472, 11428, 12471, 13609, 14851, 16206, 17685, 19298, 21060, 22981, 25078,
            27367, 29864, 32589 };
        static const int wrapped[] = { -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1, 1,
            1, 5481, 10503, 15105, 19322, 23186, 26728, 29973 };
        std::vector<int16_t> deltas;
        for (int value = 0; value <= 43; value++) {
            deltas.push_back((int16_t)value);
        }
        for (int step : steps) {
            deltas.push_back((int16_t)step);
        }
        for (int value : wrapped) {
            deltas.push_back((int16_t)value);
        }
        // Indexes 44 to 119 are the steps, mirrored here in reverse with their signs changed, so
        // 137 holds -32589 and 212 holds -47. The small negatives follow from 213, which puts -19
        // at 237 and -18 at 238 before the swap.
        for (int index = 119; index >= 44; index--) {
            deltas.push_back((int16_t)-deltas[index]);
        }
        for (int value = -43; value <= -1; value++) {
            deltas.push_back((int16_t)value);
        }
        // Two entries stand out of order.
        std::swap(deltas[237], deltas[238]);
        assert(deltas.size() == 256);
        return deltas;
    }();
    return table;
}

// Samples are interleaved by channel, and channels must be 1 or 2 because state has two entries.
// The first sample of each channel is stored whole in 16 bits, the others as one code byte each.
// For one channel, 100 and 150 give 64 00 2D: the nearest delta to 50 is 51, at index 45, so the
// second sample decodes to 151.
MveBytes mveEncodeDpcm(
    const std::vector<int16_t> &samples, int channels, std::vector<int16_t> *decoded)
{
    const std::vector<int16_t> &deltas = mveDpcmDeltas();
    MveBytes out;
    std::vector<int16_t> result;
    int16_t state[2] = { 0, 0 };
    for (size_t index = 0; index < samples.size(); index++) {
        int channel = (int)(index % channels);
        if (index < (size_t)channels) {
            appendU16(&out, (uint16_t)samples[index]);
            state[channel] = samples[index];
            result.push_back(samples[index]);
            continue;
        }
        int best = 0;
        int bestError = 1 << 30;
        for (int code = 0; code < 256; code++) {
            // The sum wraps at 16 bits before it is compared, so a delta that overflows is judged
            // by the value it really yields: 32000 + 1081 becomes -32455. On equal errors the
            // lowest code wins.
            int16_t value = (int16_t)(uint16_t)(state[channel] + deltas[code]);
            int error = abs(value - samples[index]);
            if (error < bestError) {
                bestError = error;
                best = code;
            }
        }
        // The next delta starts from the decoded value, not from the input sample, so the encoder
        // stays in step with a decoder and rounding errors don't pile up.
        state[channel] = (int16_t)(uint16_t)(state[channel] + deltas[best]);
        out.push_back((uint8_t)best);
        result.push_back(state[channel]);
    }
    if (decoded != nullptr) {
        *decoded = result;
    }
    return out;
}

// Fills a grid of cells, each of one colour drawn from colours.
static void fillCells(MveBytes *pixels, int x0, int y0, int across, int down, int cw, int ch,
    const std::vector<uint8_t> &colours, std::mt19937 *random)
{
    for (int cy = 0; cy < down; cy++) {
        for (int cx = 0; cx < across; cx++) {
            // Cells draw independently, so some of the colours may not turn up in the block at
            // all. The encoder copes with that, since chooseColours pads a short set.
            uint8_t colour = colours[(*random)() % colours.size()];
            for (int y = 0; y < ch; y++) {
                for (int x = 0; x < cw; x++) {
                    (*pixels)[(y0 + cy * ch + y) * 8 + x0 + cx * cw + x] = colour;
                }
            }
        }
    }
}

// Draws again on a repeat, so count must not exceed 256 or the loop would not end.
static std::vector<uint8_t> distinctColours(int count, std::mt19937 *random)
{
    std::vector<uint8_t> colours;
    while ((int)colours.size() < count) {
        uint8_t colour = (uint8_t)(*random)();
        if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
            colours.push_back(colour);
        }
    }
    return colours;
}

// Lays the pixels out in the cells that encodePaint expects for the same mode and variant, with no
// more colours in a group than it can hold, so that paint accepts them. The same seed gives the
// same block, as mt19937's sequence is fixed by the standard and no library distribution is used.
// A mode without a case gives a block of zeros.
MveBytes mveSampleBlock(int mode, int variant, uint32_t seed)
{
    std::mt19937 random(seed);
    MveBytes pixels(64);
    switch (mode) {
        case 7:
            if (variant == 0) {
                fillCells(&pixels, 0, 0, 8, 8, 1, 1, distinctColours(2, &random), &random);
            } else {
                fillCells(&pixels, 0, 0, 4, 4, 2, 2, distinctColours(2, &random), &random);
            }
            break;
        case 8:
        case 10: {
            int count = mode == 8 ? 2 : 4;
            if (variant == 0) {
                for (const auto &quadrant : kQuadrants) {
                    fillCells(&pixels, quadrant[0], quadrant[1], 4, 4, 1, 1,
                        distinctColours(count, &random), &random);
                }
            } else if (variant == 1) {
                fillCells(&pixels, 0, 0, 4, 8, 1, 1, distinctColours(count, &random), &random);
                fillCells(&pixels, 4, 0, 4, 8, 1, 1, distinctColours(count, &random), &random);
            } else {
                fillCells(&pixels, 0, 0, 8, 4, 1, 1, distinctColours(count, &random), &random);
                fillCells(&pixels, 0, 4, 8, 4, 1, 1, distinctColours(count, &random), &random);
            }
            break;
        }
        case 9: {
            static const int cells[4][4] = { { 8, 8, 1, 1 }, { 4, 4, 2, 2 }, { 4, 8, 2, 1 },
                { 8, 4, 1, 2 } };
            // The mask keeps the index inside the table, so variant 4 gives the cells of variant
            // 0, whereas encodePaint refuses a variant outside 0 to 3.
            const int *cell = cells[variant & 3];
            fillCells(&pixels, 0, 0, cell[0], cell[1], cell[2], cell[3],
                distinctColours(4, &random), &random);
            break;
        }
        case 11:
            for (uint8_t &pixel : pixels) {
                pixel = (uint8_t)random();
            }
            break;
        case 12:
            fillCells(&pixels, 0, 0, 4, 4, 2, 2, distinctColours(16, &random), &random);
            break;
        case 13:
            fillCells(&pixels, 0, 0, 2, 2, 4, 4, distinctColours(4, &random), &random);
            break;
        case 14:
            fillCells(&pixels, 0, 0, 1, 1, 8, 8, distinctColours(1, &random), &random);
            break;
        case 15: {
            std::vector<uint8_t> colours = distinctColours(2, &random);
            for (int index = 0; index < 64; index++) {
                pixels[index] = colours[((index % 8) + (index / 8)) & 1];
            }
            break;
        }
    }
    return pixels;
}
