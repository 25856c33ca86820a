/*
 * Turns a decoding map and a stream of block bytes into pixels on the current surface. _nfPkDecomp
 * checks the rectangle, records it in pixels as the dirty area and walks the map, whose bytes hold
 * two 4-bit modes: the low one for the left block of a pair, the high one for the right.
 * decodeBlock takes the bytes its mode needs from one shared BlockInput, so blocks must be decoded
 * strictly in map order, or later ones would read bytes meant for others. A mode that writes
 * copies a block, stores raw pixels, or builds rows or palette indexes aside and paints them last.
 */
#include "movie_block_decoder.h"

#include <bit>
#include <string.h>

#include "debug.h"
#include "movie_lib.h"

// Block data by mode (P0, P1 ... are palette indexes; flag bits are used from the least
// significant, pixels left to right, rows top to bottom):
//   0  -        copy from the previous frame      8  12/16   two colours per half/quadrant
//   1  -        unchanged                         9  8..20   four colours, 2-bit codes
//   2  b        motion in this frame              10 24/32   four colours per half/quadrant
//   3  b        motion in this frame, negated     11 64      raw pixels
//   4  b        short motion, previous frame      12 16      a colour per 2 x 2 square
//   5  dx dy    motion in the previous frame      13 4       a colour per 4 x 4 quadrant
//   6  -        skip block pairs                  14 1       one colour
//   7  4/10     two colours, 1 bit per pixel/2x2  15 2       checkerboard

static_assert(std::endian::native == std::endian::little, "rows are written as 64-bit words");

// clang-format off
const int8_t gMveMotionTable2[256][2] = {
    {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {8, 1},
    {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {8, 2}, {9, 2},
    {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {8, 3}, {9, 3}, {10, 3},
    {11, 3}, {12, 3}, {13, 3}, {14, 3}, {8, 4}, {9, 4}, {10, 4}, {11, 4},
    {12, 4}, {13, 4}, {14, 4}, {8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5},
    {13, 5}, {14, 5}, {8, 6}, {9, 6}, {10, 6}, {11, 6}, {12, 6}, {13, 6},
    {14, 6}, {8, 7}, {9, 7}, {10, 7}, {11, 7}, {12, 7}, {13, 7}, {14, 7},
    {-14, 8}, {-13, 8}, {-12, 8}, {-11, 8}, {-10, 8}, {-9, 8}, {-8, 8}, {-7, 8},
    {-6, 8}, {-5, 8}, {-4, 8}, {-3, 8}, {-2, 8}, {-1, 8}, {0, 8}, {1, 8},
    {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}, {8, 8}, {9, 8},
    {10, 8}, {11, 8}, {12, 8}, {13, 8}, {14, 8}, {-14, 9}, {-13, 9}, {-12, 9},
    {-11, 9}, {-10, 9}, {-9, 9}, {-8, 9}, {-7, 9}, {-6, 9}, {-5, 9}, {-4, 9},
    {-3, 9}, {-2, 9}, {-1, 9}, {0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9},
    {5, 9}, {6, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {11, 9}, {12, 9},
    {13, 9}, {14, 9}, {-14, 10}, {-13, 10}, {-12, 10}, {-11, 10}, {-10, 10}, {-9, 10},
    {-8, 10}, {-7, 10}, {-6, 10}, {-5, 10}, {-4, 10}, {-3, 10}, {-2, 10}, {-1, 10},
    {0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10},
    {8, 10}, {9, 10}, {10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {-14, 11},
    {-13, 11}, {-12, 11}, {-11, 11}, {-10, 11}, {-9, 11}, {-8, 11}, {-7, 11}, {-6, 11},
    {-5, 11}, {-4, 11}, {-3, 11}, {-2, 11}, {-1, 11}, {0, 11}, {1, 11}, {2, 11},
    {3, 11}, {4, 11}, {5, 11}, {6, 11}, {7, 11}, {8, 11}, {9, 11}, {10, 11},
    {11, 11}, {12, 11}, {13, 11}, {14, 11}, {-14, 12}, {-13, 12}, {-12, 12}, {-11, 12},
    {-10, 12}, {-9, 12}, {-8, 12}, {-7, 12}, {-6, 12}, {-5, 12}, {-4, 12}, {-3, 12},
    {-2, 12}, {-1, 12}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12},
    {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12}, {13, 12},
    {14, 12}, {-14, 13}, {-13, 13}, {-12, 13}, {-11, 13}, {-10, 13}, {-9, 13}, {-8, 13},
    {-7, 13}, {-6, 13}, {-5, 13}, {-4, 13}, {-3, 13}, {-2, 13}, {-1, 13}, {0, 13},
    {1, 13}, {2, 13}, {3, 13}, {4, 13}, {5, 13}, {6, 13}, {7, 13}, {8, 13},
    {9, 13}, {10, 13}, {11, 13}, {12, 13}, {13, 13}, {14, 13}, {-14, 14}, {-13, 14},
    {-12, 14}, {-11, 14}, {-10, 14}, {-9, 14}, {-8, 14}, {-7, 14}, {-6, 14}, {-5, 14},
    {-4, 14}, {-3, 14}, {-2, 14}, {-1, 14}, {0, 14}, {1, 14}, {2, 14}, {3, 14},
    {4, 14}, {5, 14}, {6, 14}, {7, 14}, {8, 14}, {9, 14}, {10, 14}, {11, 14},
};

// Covers the square -8..7 in both directions, row by row: dx is the low nibble minus 8 and dy the
// high nibble minus 8. Byte 0x2B gives {3, -6}, and 0x88 gives {0, 0}, the same place in the
// previous frame.
const int8_t gMveMotionTable4[256][2] = {
    {-8, -8}, {-7, -8}, {-6, -8}, {-5, -8}, {-4, -8}, {-3, -8}, {-2, -8}, {-1, -8},
    {0, -8}, {1, -8}, {2, -8}, {3, -8}, {4, -8}, {5, -8}, {6, -8}, {7, -8},
    {-8, -7}, {-7, -7}, {-6, -7}, {-5, -7}, {-4, -7}, {-3, -7}, {-2, -7}, {-1, -7},
    {0, -7}, {1, -7}, {2, -7}, {3, -7}, {4, -7}, {5, -7}, {6, -7}, {7, -7},
    {-8, -6}, {-7, -6}, {-6, -6}, {-5, -6}, {-4, -6}, {-3, -6}, {-2, -6}, {-1, -6},
    {0, -6}, {1, -6}, {2, -6}, {3, -6}, {4, -6}, {5, -6}, {6, -6}, {7, -6},
    {-8, -5}, {-7, -5}, {-6, -5}, {-5, -5}, {-4, -5}, {-3, -5}, {-2, -5}, {-1, -5},
    {0, -5}, {1, -5}, {2, -5}, {3, -5}, {4, -5}, {5, -5}, {6, -5}, {7, -5},
    {-8, -4}, {-7, -4}, {-6, -4}, {-5, -4}, {-4, -4}, {-3, -4}, {-2, -4}, {-1, -4},
    {0, -4}, {1, -4}, {2, -4}, {3, -4}, {4, -4}, {5, -4}, {6, -4}, {7, -4},
    {-8, -3}, {-7, -3}, {-6, -3}, {-5, -3}, {-4, -3}, {-3, -3}, {-2, -3}, {-1, -3},
    {0, -3}, {1, -3}, {2, -3}, {3, -3}, {4, -3}, {5, -3}, {6, -3}, {7, -3},
    {-8, -2}, {-7, -2}, {-6, -2}, {-5, -2}, {-4, -2}, {-3, -2}, {-2, -2}, {-1, -2},
    {0, -2}, {1, -2}, {2, -2}, {3, -2}, {4, -2}, {5, -2}, {6, -2}, {7, -2},
    {-8, -1}, {-7, -1}, {-6, -1}, {-5, -1}, {-4, -1}, {-3, -1}, {-2, -1}, {-1, -1},
    {0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1},
    {-8, 0}, {-7, 0}, {-6, 0}, {-5, 0}, {-4, 0}, {-3, 0}, {-2, 0}, {-1, 0},
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0},
    {-8, 1}, {-7, 1}, {-6, 1}, {-5, 1}, {-4, 1}, {-3, 1}, {-2, 1}, {-1, 1},
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
    {-8, 2}, {-7, 2}, {-6, 2}, {-5, 2}, {-4, 2}, {-3, 2}, {-2, 2}, {-1, 2},
    {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2},
    {-8, 3}, {-7, 3}, {-6, 3}, {-5, 3}, {-4, 3}, {-3, 3}, {-2, 3}, {-1, 3},
    {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3},
    {-8, 4}, {-7, 4}, {-6, 4}, {-5, 4}, {-4, 4}, {-3, 4}, {-2, 4}, {-1, 4},
    {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4},
    {-8, 5}, {-7, 5}, {-6, 5}, {-5, 5}, {-4, 5}, {-3, 5}, {-2, 5}, {-1, 5},
    {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5},
    {-8, 6}, {-7, 6}, {-6, 6}, {-5, 6}, {-4, 6}, {-3, 6}, {-2, 6}, {-1, 6},
    {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6},
    {-8, 7}, {-7, 7}, {-6, 7}, {-5, 7}, {-4, 7}, {-3, 7}, {-2, 7}, {-1, 7},
    {0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7},
};

// clang-format on

namespace {

// The unread rest of the video data. One instance serves a whole _nfPkDecomp call, and take() is
// what moves it forward.
struct BlockInput {
    const uint8_t *data;
    size_t left;
};

// Where blocks are written and where the previous frame is read. Both surfaces share one size and
// pitch at one byte per pixel, so a single offset names the same place in either of them.
struct BlockTarget {
    uint8_t *current;   // surface 1
    uint8_t *previous;  // surface 2
    size_t surfaceSize;
    int pitch;
};

}  // namespace

// Hands out the next count bytes and steps past them. If fewer are left it returns null and
// consumes nothing; since left never grows, a later request of the same or a larger size then
// fails too. Modes 8 and 10 rely on this when they test only the last of three takes.
static const uint8_t *take(BlockInput *input, size_t count)
{
    if (input->left < count) {
        return nullptr;
    }
    const uint8_t *bytes = input->data;
    input->data += count;
    input->left -= count;
    return bytes;
}

// Copies a block from source offset (dx, dy) pixels away; a source outside the frame leaves
// the block as it was.
static void copyBlock(
    const BlockTarget &target, size_t offset, const uint8_t *source, int dx, int dy)
{
    // The row table is indexed by dy as an unsigned byte, so -1 reads entry 255 and dy has to stay
    // within -128..127. The sum is signed 64-bit because a vector pointing up or left can take it
    // below zero.
    int64_t from = (int64_t)offset + gMveRowOffsets[(uint8_t)dy] + dx;
    // The last byte read is 7 rows down and 7 pixels along. With a pitch of 640 and from = 0 that
    // is byte 4487, so the surface needs at least 4488 bytes.
    if (from < 0 || from + 7 * (int64_t)target.pitch + 8 > (int64_t)target.surfaceSize) {
        return;
    }
    uint8_t *dest = target.current + offset;
    const uint8_t *src = source + from;
    for (int row = 0; row < 8; row++) {
        // Modes 2 and 3 read from the same surface they write, and memmove, unlike memcpy, permits
        // overlapping ranges.
        memmove(dest, src, 8);
        dest += target.pitch;
        src += target.pitch;
    }
}

// Spreads the codes of a grid of cells, each cw x ch pixels, over the block's pixel indexes:
// bitsPerCell bits per cell from bits, cells left to right and top to bottom; base is added.
static void spreadCodes(uint8_t *indexes, int x0, int y0, int across, int down, int cw, int ch,
    const uint8_t *bits, int bitsPerCell, int base)
{
    // Counts bits across the whole grid, so codes run on from one row of cells to the next without
    // padding. Codes are 1 or 2 bits wide and start at a multiple of their width, so none
    // straddles two bytes. With 2 bits, byte 0xE4 yields 0, 1, 2, 3; with base 4 it yields 4, 5,
    // 6, 7.
    int bit = 0;
    int mask = (1 << bitsPerCell) - 1;
    for (int cy = 0; cy < down; cy++) {
        for (int cx = 0; cx < across; cx++) {
            int code = ((bits[bit >> 3] >> (bit & 7)) & mask) + base;
            bit += bitsPerCell;
            // The index block is 8 wide whatever the grid covers, hence the stride of 8. The code
            // is then repeated over the cw x ch pixels of its cell.
            uint8_t *cell = indexes + (y0 + cy * ch) * 8 + x0 + cx * cw;
            for (int y = 0; y < ch; y++) {
                for (int x = 0; x < cw; x++) {
                    cell[y * 8 + x] = (uint8_t)code;
                }
            }
        }
    }
}

// Looks up each of the 64 indexes in colours and writes the block row by row. The caller's grids
// must have covered the whole 8 x 8 area, since indexes starts out uninitialized.
static void paintIndexes(
    const BlockTarget &target, size_t offset, const uint8_t *indexes, const uint8_t *colours)
{
    uint8_t *dest = target.current + offset;
    for (int row = 0; row < 8; row++) {
        uint8_t pixels[8];
        for (int x = 0; x < 8; x++) {
            pixels[x] = colours[indexes[row * 8 + x]];
        }
        memcpy(dest, pixels, 8);
        dest += target.pitch;
    }
}

// Writes eight ready-made rows. The lowest byte of each word becomes the leftmost pixel, which is
// why the file insists on a little-endian machine.
static void paintRows(const BlockTarget &target, size_t offset, const uint64_t *rows)
{
    uint8_t *dest = target.current + offset;
    for (int row = 0; row < 8; row++) {
        memcpy(dest, &(rows[row]), 8);
        dest += target.pitch;
    }
}

static uint64_t splat(uint8_t colour)
{
    // Each 0x01 byte of the constant becomes one copy of the colour: 0x2A gives
    // 0x2A2A2A2A2A2A2A2A. A byte times 1 cannot carry into its neighbour.
    return 0x0101010101010101ull * colour;
}

// One row of 8 pixels from 8 flag bits: set bits take c1.
static uint64_t selectRow(uint8_t bits, uint64_t c0, uint64_t c1)
{
    // The mask gets 0xFF in the byte of each set bit, bit 0 being the leftmost pixel. Where the
    // mask is set, c0 ^ (c0 ^ c1) leaves c1; elsewhere c0 stays. Bits 0x03 colour the first two
    // pixels c1 and the other six c0.
    uint64_t mask = 0;
    for (int x = 0; x < 8; x++) {
        if ((bits >> x) & 1) {
            mask |= (uint64_t)0xFF << (x * 8);
        }
    }
    return c0 ^ (mask & (c0 ^ c1));
}

// The quadrant origins of modes 8 and 10: top-left, bottom-left, top-right, bottom-right.
static const int kQuadrantX[4] = { 0, 0, 4, 4 };
// Read with the same index as kQuadrantX. The left side is finished before the right, unlike mode
// 13, which goes across first.
static const int kQuadrantY[4] = { 0, 4, 0, 4 };

// Decodes one block at offset into surface 1; false when the data ran out.
static bool decodeBlock(int mode, const BlockTarget &target, size_t offset, BlockInput *input)
{
    // p is the piece taken last, and several modes reuse it, so colours must be copied out before
    // the next take. Modes paint only after all their takes have succeeded: a block that runs out
    // of data leaves the surface untouched, though earlier pieces of it are already consumed.
    const uint8_t *p;
    uint8_t indexes[64];
    uint8_t colours[16];
    uint64_t rows[8];

    switch (mode) {
        case 0:
            copyBlock(target, offset, target.previous, 0, 0);
            return true;
        // Neither mode needs data or writes anything, so the block keeps what the current surface
        // already holds. For mode 6 the skipping itself is done by _nfPkDecomp.
        case 1:
        case 6:
            return true;
        case 2:
        case 3:
            if ((p = take(input, 1)) == nullptr) {
                return false;
            }
            // The source is the frame being built, so the result depends on the blocks decoded
            // before this one. Mode 3 points the opposite way: a table vector of {8, 0} reads 8
            // pixels to the left instead of the right.
            if (mode == 2) {
                copyBlock(target, offset, target.current, gMveMotionTable2[p[0]][0],
                    gMveMotionTable2[p[0]][1]);
            } else {
                copyBlock(target, offset, target.current, -gMveMotionTable2[p[0]][0],
                    -gMveMotionTable2[p[0]][1]);
            }
            return true;
        case 4:
            if ((p = take(input, 1)) == nullptr) {
                return false;
            }
            copyBlock(target, offset, target.previous, gMveMotionTable4[p[0]][0],
                gMveMotionTable4[p[0]][1]);
            return true;
        case 5:
            if ((p = take(input, 2)) == nullptr) {
                return false;
            }
            // The two bytes are signed, so 0xFF means -1 and either direction reaches -128..127.
            copyBlock(target, offset, target.previous, (int8_t)p[0], (int8_t)p[1]);
            return true;
        case 7:
            if ((p = take(input, 2)) == nullptr) {
                return false;
            }
            // The order of the two colours doubles as a format switch and costs no extra bits.
            // Ascending or equal means 8 more bytes, one flag per pixel; descending means 2 more
            // bytes, one flag per 2 x 2 square. An encoder picks the form by swapping the colours
            // and their flags.
            if (p[0] <= p[1]) {
                uint64_t c0 = splat(p[0]);
                uint64_t c1 = splat(p[1]);
                if ((p = take(input, 8)) == nullptr) {
                    return false;
                }
                for (int row = 0; row < 8; row++) {
                    rows[row] = selectRow(p[row], c0, c1);
                }
                paintRows(target, offset, rows);
                return true;
            }
            colours[0] = p[0];
            colours[1] = p[1];
            if ((p = take(input, 2)) == nullptr) {
                return false;
            }
            spreadCodes(indexes, 0, 0, 4, 4, 2, 2, p, 1, 0);
            paintIndexes(target, offset, indexes, colours);
            return true;
        case 8:
            if ((p = take(input, 2)) == nullptr) {
                return false;
            }
            colours[0] = p[0];
            colours[1] = p[1];
            // Ascending or equal first colours select four quadrants, each with its own pair and 2
            // bytes of flags, 16 bytes in all. Descending selects two halves with 4 bytes of flags
            // each, 12 bytes in all.
            if (p[0] <= p[1]) {
                for (int quadrant = 0; quadrant < 4; quadrant++) {
                    // The first pair was already taken to choose the format, so only the later
                    // quadrants fetch theirs. The order of these later pairs has no meaning.
                    if (quadrant != 0) {
                        if ((p = take(input, 2)) == nullptr) {
                            return false;
                        }
                        colours[quadrant * 2] = p[0];
                        colours[quadrant * 2 + 1] = p[1];
                    }
                    if ((p = take(input, 2)) == nullptr) {
                        return false;
                    }
                    // The base quadrant * 2 points each quadrant's flags at its own pair: in
                    // quadrant 3 a clear flag becomes index 6 and a set one index 7.
                    spreadCodes(indexes, kQuadrantX[quadrant], kQuadrantY[quadrant], 4, 4, 1, 1, p,
                        1, quadrant * 2);
                }
            } else {
                // The stream order is flags, pair, flags, so the three takes must stay in this
                // order. Testing the last is enough: if the first fails, fewer than 4 bytes are
                // left and the equally large last one fails as well.
                const uint8_t *first = take(input, 4);
                const uint8_t *pair = take(input, 2);
                const uint8_t *second = take(input, 4);
                if (second == nullptr) {
                    return false;
                }
                colours[2] = pair[0];
                colours[3] = pair[1];
                // The order of the second pair chooses the split: ascending or equal gives a left
                // and a right half, descending a top and a bottom one.
                if (pair[0] <= pair[1]) {
                    spreadCodes(indexes, 0, 0, 4, 8, 1, 1, first, 1, 0);
                    spreadCodes(indexes, 4, 0, 4, 8, 1, 1, second, 1, 2);
                } else {
                    spreadCodes(indexes, 0, 0, 8, 4, 1, 1, first, 1, 0);
                    spreadCodes(indexes, 0, 4, 8, 4, 1, 1, second, 1, 2);
                }
            }
            paintIndexes(target, offset, indexes, colours);
            return true;
        case 9:
            if ((p = take(input, 4)) == nullptr) {
                return false;
            }
            memcpy(colours, p, 4);
            // Two order tests give four cell sizes for the 2-bit codes. Both pairs ascending: one
            // code per pixel, 16 bytes. Only the first: 2 x 2 squares, 4 bytes. Only the second:
            // cells 2 wide and 1 high, 8 bytes. Neither: cells 1 wide and 2 high, also 8 bytes.
            // Equal colours count as ascending.
            if (colours[0] <= colours[1]) {
                if (colours[2] <= colours[3]) {
                    if ((p = take(input, 16)) == nullptr) {
                        return false;
                    }
                    spreadCodes(indexes, 0, 0, 8, 8, 1, 1, p, 2, 0);
                } else {
                    if ((p = take(input, 4)) == nullptr) {
                        return false;
                    }
                    spreadCodes(indexes, 0, 0, 4, 4, 2, 2, p, 2, 0);
                }
            } else {
                if ((p = take(input, 8)) == nullptr) {
                    return false;
                }
                if (colours[2] <= colours[3]) {
                    spreadCodes(indexes, 0, 0, 4, 8, 2, 1, p, 2, 0);
                } else {
                    spreadCodes(indexes, 0, 0, 8, 4, 1, 2, p, 2, 0);
                }
            }
            paintIndexes(target, offset, indexes, colours);
            return true;
        case 10:
            if ((p = take(input, 4)) == nullptr) {
                return false;
            }
            memcpy(colours, p, 4);
            // Works like mode 8 with four colours per part. Only the first two colours of a group
            // act as the switch: ascending or equal means quadrants of 4 colours and 4 code bytes,
            // 32 bytes in all; descending means two halves of 4 colours and 8 code bytes, 24 in
            // all.
            if (colours[0] <= colours[1]) {
                for (int quadrant = 0; quadrant < 4; quadrant++) {
                    if (quadrant != 0) {
                        if ((p = take(input, 4)) == nullptr) {
                            return false;
                        }
                        memcpy(colours + quadrant * 4, p, 4);
                    }
                    if ((p = take(input, 4)) == nullptr) {
                        return false;
                    }
                    spreadCodes(indexes, kQuadrantX[quadrant], kQuadrantY[quadrant], 4, 4, 1, 1, p,
                        2, quadrant * 4);
                }
            } else {
                // As in mode 8, the last take also fails whenever an earlier one did, because it
                // asks for at least as much.
                const uint8_t *first = take(input, 8);
                const uint8_t *group = take(input, 4);
                const uint8_t *second = take(input, 8);
                if (second == nullptr) {
                    return false;
                }
                memcpy(colours + 4, group, 4);
                // Again the second group picks the split, left and right or top and bottom. Base 4
                // sends the second half's codes to colours 4..7.
                if (group[0] <= group[1]) {
                    spreadCodes(indexes, 0, 0, 4, 8, 1, 1, first, 2, 0);
                    spreadCodes(indexes, 4, 0, 4, 8, 1, 1, second, 2, 4);
                } else {
                    spreadCodes(indexes, 0, 0, 8, 4, 1, 1, first, 2, 0);
                    spreadCodes(indexes, 0, 4, 8, 4, 1, 1, second, 2, 4);
                }
            }
            paintIndexes(target, offset, indexes, colours);
            return true;
        case 11:
            if ((p = take(input, 64)) == nullptr) {
                return false;
            }
            for (int row = 0; row < 8; row++) {
                memcpy(target.current + offset + (size_t)row * target.pitch, p + row * 8, 8);
            }
            return true;
        case 12:
            if ((p = take(input, 16)) == nullptr) {
                return false;
            }
            for (int row = 0; row < 8; row++) {
                // Each group of 4 bytes serves two rows and each byte two pixels. The pixel at x =
                // 5 in row 3 takes byte 4 + 2 = 6.
                const uint8_t *square = p + (row / 2) * 4;
                uint64_t value = 0;
                for (int x = 0; x < 8; x++) {
                    value |= (uint64_t)square[x / 2] << (x * 8);
                }
                rows[row] = value;
            }
            paintRows(target, offset, rows);
            return true;
        case 13:
            if ((p = take(input, 4)) == nullptr) {
                return false;
            }
            for (int row = 0; row < 8; row++) {
                // The colours come top-left, top-right, bottom-left, bottom-right: rows 0..3 use
                // bytes 0 and 1, rows 4..7 bytes 2 and 3. The low half of the word is the left
                // side.
                const uint8_t *half = p + (row / 4) * 2;
                rows[row] = (splat(half[0]) & 0xFFFFFFFFull) | (splat(half[1]) << 32);
            }
            paintRows(target, offset, rows);
            return true;
        case 14:
            if ((p = take(input, 1)) == nullptr) {
                return false;
            }
            for (int row = 0; row < 8; row++) {
                rows[row] = splat(p[0]);
            }
            paintRows(target, offset, rows);
            return true;
        case 15: {
            if ((p = take(input, 2)) == nullptr) {
                return false;
            }
            // 0xAA sets the odd pixels, so even rows begin with the first colour and odd rows with
            // the second.
            uint64_t even = selectRow(0xAA, splat(p[0]), splat(p[1]));
            uint64_t odd = selectRow(0x55, splat(p[0]), splat(p[1]));
            for (int row = 0; row < 8; row++) {
                rows[row] = (row & 1) == 0 ? even : odd;
            }
            paintRows(target, offset, rows);
            return true;
        }
    }
    // The callers pass one nibble and the cases above cover 0..15, so control does not get here.
    return true;
}

int _nfPkDecomp(const uint8_t *map, size_t mapLength, const uint8_t *data, size_t dataLength, int x,
    int y, int w, int h)
{
    // Both surfaces must be in place and the frame size set up before the call. The divisions
    // below also need a positive multiplier.
    int multiplier = gMveLineMultiplier;
    if (gMovieDirectDrawSurfaceBuffer1 == nullptr || gMovieDirectDrawSurfaceBuffer2 == nullptr
        || _mveBW <= 0 || multiplier <= 0) {
        return -1;
    }

    int blocksAcross = _mveBW / 8;
    int blocksDown = _mveBH / (8 * multiplier);
    // Written as x > blocksAcross - w instead of x + w > blocksAcross so that large arguments
    // cannot overflow the sum.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x > blocksAcross - w || y > blocksDown - h) {
        debugPrint("MVE: video data rectangle (%d, %d, %d, %d) outside the frame\n", x, y, w, h);
        return -1;
    }

    // The dirty area is set in pixels before decoding starts, so it keeps this rectangle even if
    // the data runs out later.
    gMveDirtyX = 8 * x;
    gMveDirtyWidth = 8 * w;
    gMveDirtyY = 8 * y * multiplier;
    gMveDirtyHeight = 8 * h * multiplier;

    BlockTarget target;
    target.current = gMovieDirectDrawSurfaceBuffer1;
    target.previous = gMovieDirectDrawSurfaceBuffer2;
    target.surfaceSize = (size_t)_mveBW * (size_t)_mveBH;
    target.pitch = _mveBW;

    // Null data counts as empty: modes that need no bytes still work and the others fail in
    // take().
    BlockInput input = { data, data != nullptr ? dataLength : 0 };
    // Bytes from one row of blocks to the next. With a width of 640 and a multiplier of 1 this is
    // 5120, and block (2, 3) starts at 16 + 3 * 5120 = 15376.
    size_t rowStep = (size_t)8 * multiplier * _mveBW;
    size_t rowStart = (size_t)8 * x + (size_t)y * rowStep;
    // A map byte describes two neighbouring blocks, so positions are counted in pairs of 16
    // pixels. If w is odd, the last column has no map entry and is not written.
    int pairsPerRow = w / 2;
    int row = 0;
    int pair = 0;
    size_t mapPos = 0;

    // Mode 6 skips n + 2 pairs, n being the low nibble of its map byte, onto the next rows
    // when a row runs out.
    auto skip = [&](int count) {
        // Also used with 1 as the normal step to the next pair. With 40 pairs per row, skipping 8
        // from pair 38 gives 46, which becomes pair 6 of the next row. The row < h test stops the
        // carry at the end of the rectangle.
        pair += count;
        while (pair >= pairsPerRow && row < h) {
            pair -= pairsPerRow;
            row++;
            rowStart += rowStep;
        }
    };

    // With no whole pair in a row, the loop below would still read the map and decode at pair 0,
    // outside the requested width.
    if (pairsPerRow == 0) {
        return 0;
    }

    while (row < h) {
        // Running out is an error only while rows remain; map bytes beyond the last row are not
        // looked at.
        if (map == nullptr || mapPos >= mapLength) {
            debugPrint("MVE: decoding map ran out\n");
            return -1;
        }
        uint8_t entry = map[mapPos++];
        int low = entry & 0x0F;
        int high = entry >> 4;

        if (low == 6) {
            // Here the low nibble is 6 itself, so this skips 8 pairs. The high nibble then applies
            // to the pair reached: byte 0x16 at pair 0 moves to pair 8, leaves its left block
            // alone and gives mode 1 to its right one.
            skip(low + 2);
            if (row >= h) {
                break;
            }
        } else if (!decodeBlock(low, target, rowStart + (size_t)pair * 16, &input)) {
            debugPrint("MVE: video data ran out\n");
            return -1;
        }

        if (high == 6) {
            // The left block has been handled by now, and the count includes the current pair.
            // Byte 0x6E fills the left block with one colour and then moves on 14 + 2 = 16 pairs,
            // leaving the right block as it was.
            skip(low + 2);
        } else {
            if (!decodeBlock(high, target, rowStart + (size_t)pair * 16 + 8, &input)) {
                debugPrint("MVE: video data ran out\n");
                return -1;
            }
            skip(1);
        }
    }

    return 0;
}
