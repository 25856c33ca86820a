/*
 * Compresses and expands byte buffers with LZSS, and finds the largest component of a palette
 * colour. The compressor keeps recent input in a ring and indexes the strings that start there in
 * binary search trees, one per first byte. Insertion doubles as the search, so the match for the
 * current position is whatever the last insertion left in the file-level variables. Because that
 * state is shared, one compression must end before another begins. The decompressor needs no
 * trees, only a ring of its own that starts alike and advances in step.
 */
#include "lzss.h"

#include <algorithm>
#include <string.h>

#include "color.h"
#include "debug.h"
#include "memory.h"

static constexpr int LZSS_RING_SIZE = 4096;
static constexpr int LZSS_MAX_MATCH = 18;
static constexpr int LZSS_THRESHOLD = 2;  // matches this short are sent as literals
// Marks an absent link. It is one past the last ring position and the link arrays have a slot for
// it, so the parent of a missing child can be written without a test.
static constexpr int LZSS_NONE = LZSS_RING_SIZE;
static constexpr int LZSS_RING_START = LZSS_RING_SIZE - LZSS_MAX_MATCH;

// Compressor work memory, made for one call and freed at its end. The ring's first 17 bytes are
// mirrored past its end so string comparisons never wrap. Right children include one tree root
// per first byte value (at 4097 + byte).
static unsigned char *gLzssRing;  // 4096 + 17
static int *gLzssLeft;            // 4096 + 1
static int *gLzssRight;           // 4096 + 257
static int *gLzssParent;          // 4096 + 1
static int gLzssMatchPosition;
static int gLzssMatchLength;
static int _codesize;  // compressed bytes written over all calls; statistics only

static void lzssFreeBuffers()
{
    internal_free(gLzssParent);
    gLzssParent = nullptr;
    internal_free(gLzssRight);
    gLzssRight = nullptr;
    internal_free(gLzssLeft);
    gLzssLeft = nullptr;
    internal_free(gLzssRing);
    gLzssRing = nullptr;
}

static bool lzssAllocateBuffers()
{
    gLzssRing = (unsigned char *)internal_malloc(LZSS_RING_SIZE + LZSS_MAX_MATCH - 1);
    gLzssLeft = (int *)internal_malloc(sizeof(int) * (LZSS_RING_SIZE + 1));
    gLzssRight = (int *)internal_malloc(sizeof(int) * (LZSS_RING_SIZE + 257));
    gLzssParent = (int *)internal_malloc(sizeof(int) * (LZSS_RING_SIZE + 1));
    if (gLzssRing == nullptr || gLzssLeft == nullptr || gLzssRight == nullptr
        || gLzssParent == nullptr) {
        debugPrint("\nGRAPHLIB: Error allocating compression buffers!\n");
        lzssFreeBuffers();
        return false;
    }
    return true;
}

// Inserts the string at `position` into its tree and leaves the longest match found in
// gLzssMatchPosition/gLzssMatchLength. A full-length match takes over the old node's place.
static void _InsertNode(int position)
{
    const unsigned char *key = gLzssRing + position;
    int node = LZSS_RING_SIZE + 1 + key[0];
    // A root has only a right child, so the first step must go right.
    int cmp = 1;

    gLzssRight[position] = LZSS_NONE;
    gLzssLeft[position] = LZSS_NONE;
    gLzssMatchLength = 0;

    for (;;) {
        if (cmp >= 0) {
            if (gLzssRight[node] == LZSS_NONE) {
                gLzssRight[node] = position;
                gLzssParent[position] = node;
                return;
            }
            node = gLzssRight[node];
        } else {
            if (gLzssLeft[node] == LZSS_NONE) {
                gLzssLeft[node] = position;
                gLzssParent[position] = node;
                return;
            }
            node = gLzssLeft[node];
        }

        int index;
        // Starts at 1 because every string in this tree shares the first byte. The loop ends with
        // the count of equal bytes, and cmp then picks the branch to follow.
        for (index = 1; index < LZSS_MAX_MATCH; index++) {
            cmp = key[index] - gLzssRing[node + index];
            if (cmp != 0) {
                break;
            }
        }

        if (index > gLzssMatchLength) {
            gLzssMatchPosition = node;
            gLzssMatchLength = index;
            if (index >= LZSS_MAX_MATCH) {
                break;
            }
        }
    }

    // Both strings agree in all 18 bytes, so the new position inherits the links of the old one.
    // Keeping the newer one is better, as it stays in the ring longer.
    gLzssParent[position] = gLzssParent[node];
    gLzssLeft[position] = gLzssLeft[node];
    gLzssRight[position] = gLzssRight[node];
    gLzssParent[gLzssLeft[node]] = position;
    gLzssParent[gLzssRight[node]] = position;
    if (gLzssRight[gLzssParent[node]] == node) {
        gLzssRight[gLzssParent[node]] = position;
    } else {
        gLzssLeft[gLzssParent[node]] = position;
    }
    gLzssParent[node] = LZSS_NONE;
}

static void _DeleteNode(int node)
{
    // Not in a tree: never inserted, or already replaced by an equal string.
    if (gLzssParent[node] == LZSS_NONE) {
        return;
    }

    int replacement;
    if (gLzssRight[node] == LZSS_NONE) {
        replacement = gLzssLeft[node];
    } else if (gLzssLeft[node] == LZSS_NONE) {
        replacement = gLzssRight[node];
    } else {
        // With two children, the largest string of the left subtree takes the place, which keeps
        // the order. If it lies deeper than the left child, its own left subtree first moves up
        // into the gap it leaves.
        replacement = gLzssLeft[node];
        if (gLzssRight[replacement] != LZSS_NONE) {
            do {
                replacement = gLzssRight[replacement];
            } while (gLzssRight[replacement] != LZSS_NONE);

            gLzssRight[gLzssParent[replacement]] = gLzssLeft[replacement];
            gLzssParent[gLzssLeft[replacement]] = gLzssParent[replacement];
            gLzssLeft[replacement] = gLzssLeft[node];
            gLzssParent[gLzssLeft[node]] = replacement;
        }
        gLzssRight[replacement] = gLzssRight[node];
        gLzssParent[gLzssRight[node]] = replacement;
    }

    gLzssParent[replacement] = gLzssParent[node];
    if (gLzssRight[gLzssParent[node]] == node) {
        gLzssRight[gLzssParent[node]] = replacement;
    } else {
        gLzssLeft[gLzssParent[node]] = replacement;
    }
    gLzssParent[node] = LZSS_NONE;
}

int graphCompress(const unsigned char *input, unsigned char *output, int length)
{
    if (input == nullptr || output == nullptr || length < 0) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    if (!lzssAllocateBuffers()) {
        return -1;
    }

    for (int index = LZSS_RING_SIZE + 1; index <= LZSS_RING_SIZE + 256; index++) {
        gLzssRight[index] = LZSS_NONE;
    }
    // Lets _DeleteNode skip positions that hold no string yet. Child links need no such setup,
    // since insertion sets them.
    for (int index = 0; index < LZSS_RING_SIZE; index++) {
        gLzssParent[index] = LZSS_NONE;
    }
    // Only the spaces matter to the format; zeroing the rest keeps the output reproducible.
    memset(gLzssRing, ' ', LZSS_RING_START);
    memset(gLzssRing + LZSS_RING_START, 0, LZSS_MAX_MATCH + LZSS_MAX_MATCH - 1);

    int inputPos = 0;
    int lookAhead = length < LZSS_MAX_MATCH ? length : LZSS_MAX_MATCH;
    memcpy(gLzssRing + LZSS_RING_START, input, (size_t)lookAhead);
    inputPos = lookAhead;

    int oldest = 0;
    int current = LZSS_RING_START;
    // Indexes the strings that begin in the leading spaces, so that even the first input bytes can
    // find a match.
    for (int index = 1; index <= LZSS_MAX_MATCH; index++) {
        _InsertNode(current - index);
    }
    // Must come last: the loop below takes its first match from this call.
    _InsertNode(current);

    unsigned char group[1 + 8 * 2];
    group[0] = 0;
    int groupLength = 1;
    unsigned int mask = 1;
    int outputLength = 0;

    while (lookAhead > 0) {
        // Near the end of the input a match can run on into bytes that are not input.
        if (gLzssMatchLength > lookAhead) {
            gLzssMatchLength = lookAhead;
        }

        if (gLzssMatchLength <= LZSS_THRESHOLD) {
            gLzssMatchLength = 1;
            group[0] |= (unsigned char)mask;
            group[groupLength++] = gLzssRing[current];
        } else {
            // Position 0x123 with length 5 becomes 0x23 0x12: the low byte, then the position's
            // top four bits beside 5 - 3 = 2.
            group[groupLength++] = (unsigned char)gLzssMatchPosition;
            group[groupLength++] = (unsigned char)(((gLzssMatchPosition >> 4) & 0xF0)
                | (gLzssMatchLength - (LZSS_THRESHOLD + 1)));
        }

        mask <<= 1;
        if (mask == 0x100) {
            // Checked before the copy, so output never receives more than `length` bytes.
            if (groupLength > length - outputLength) {
                lzssFreeBuffers();
                return -1;
            }
            memcpy(output + outputLength, group, (size_t)groupLength);
            outputLength += groupLength;
            _codesize += groupLength;
            group[0] = 0;
            groupLength = 1;
            mask = 1;
        }

        // Saved because each insertion below overwrites gLzssMatchLength.
        int consumed = gLzssMatchLength;
        int index = 0;
        for (; index < consumed && inputPos < length; index++) {
            unsigned char byte = input[inputPos++];
            // `oldest` stays 18 positions ahead of `current`, modulo the ring size. Its string
            // must leave the tree before its byte changes, or the tree's order would no longer
            // hold.
            _DeleteNode(oldest);
            gLzssRing[oldest] = byte;
            if (oldest < LZSS_MAX_MATCH - 1) {
                gLzssRing[oldest + LZSS_RING_SIZE] = byte;
            }
            oldest = (oldest + 1) & (LZSS_RING_SIZE - 1);
            current = (current + 1) & (LZSS_RING_SIZE - 1);
            _InsertNode(current);
        }
        // The input is used up, so the look-ahead shrinks instead of refilling. Insertion goes on
        // while bytes remain, because the next item needs its match.
        for (; index < consumed; index++) {
            _DeleteNode(oldest);
            oldest = (oldest + 1) & (LZSS_RING_SIZE - 1);
            current = (current + 1) & (LZSS_RING_SIZE - 1);
            lookAhead--;
            if (lookAhead != 0) {
                _InsertNode(current);
            }
        }
    }

    if (groupLength > 1) {
        // A one-byte input ends here with -1: flag and literal make 2 bytes, more than the 1
        // allowed.
        if (groupLength > length - outputLength) {
            lzssFreeBuffers();
            return -1;
        }
        memcpy(output + outputLength, group, (size_t)groupLength);
        outputLength += groupLength;
        _codesize += groupLength;
    }

    lzssFreeBuffers();
    return outputLength;
}

int graphDecompress(const unsigned char *input, int inputLength, unsigned char *output, int size)
{
    if ((input == nullptr && inputLength != 0) || (output == nullptr && size != 0)
        || inputLength < 0 || size < 0) {
        return -1;
    }

    unsigned char *ring = (unsigned char *)internal_malloc(LZSS_RING_SIZE);
    if (ring == nullptr) {
        debugPrint("\nGRAPHLIB: Error allocating decompression buffer!\n");
        return -1;
    }
    memset(ring, ' ', LZSS_RING_START);
    memset(ring + LZSS_RING_START, 0, LZSS_MAX_MATCH);

    // Compressed data travels in save games: every read is checked against the input's end.
    int inputPos = 0;
    int outputPos = 0;
    int ringPos = LZSS_RING_START;
    unsigned int flags = 0;
    while (outputPos < size) {
        flags >>= 1;
        // The 0xFF00 added to a flag byte counts its items: bit 8 stays set for seven shifts and
        // is clear after the eighth, which calls for a new flag byte. The initial 0 forces the
        // first read.
        if ((flags & 0x100) == 0) {
            if (inputPos >= inputLength) {
                break;
            }
            flags = input[inputPos++] | 0xFF00;
        }

        if (flags & 1) {
            if (inputPos >= inputLength) {
                break;
            }
            unsigned char byte = input[inputPos++];
            output[outputPos++] = byte;
            ring[ringPos] = byte;
            ringPos = (ringPos + 1) & (LZSS_RING_SIZE - 1);
        } else {
            if (inputLength - inputPos < 2) {
                break;
            }
            int low = input[inputPos++];
            int high = input[inputPos++];
            int matchPos = low | ((high & 0xF0) << 4);
            int matchLength = (high & 0x0F) + LZSS_THRESHOLD + 1;
            // Copies byte by byte because a match may overlap its own output: one starting just
            // behind ringPos repeats the last byte. A match that passes `size` is cut short.
            for (int index = 0; index < matchLength && outputPos < size; index++) {
                unsigned char byte = ring[(matchPos + index) & (LZSS_RING_SIZE - 1)];
                output[outputPos++] = byte;
                ring[ringPos] = byte;
                ringPos = (ringPos + 1) & (LZSS_RING_SIZE - 1);
            }
        }
    }

    internal_free(ring);

    // Output may already be partly written when this fails. Input left over once `size` is reached
    // is ignored.
    if (outputPos < size) {
        debugPrint("\nGRAPHLIB: Compressed data ends after %d of %d bytes!\n", outputPos, size);
        return -1;
    }
    return 0;
}

int HighRGB(int colorIndex)
{
    if (colorIndex < 0 || colorIndex > 255) {
        return 0;
    }

    int rgb = Color2RGB(colorIndex);
    // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: 0x2A45 splits into 10, 18 and
    // 5, giving 18.
    int r = (rgb >> 10) & 0x1F;
    int g = (rgb >> 5) & 0x1F;
    int b = rgb & 0x1F;
    return std::max(r, std::max(g, b));
}
