#pragma once
// The movie library's 8-bit video decoder: fills a rectangle of 8 x 8 blocks of the frame being
// built, each block coded by one of 16 modes that a 4-bit entry of the decoding map chooses.
#include <stddef.h>
#include <stdint.h>

// Mode 2's vector for each byte value (mode 3 negates it), and mode 4's: {dx, dy} in pixels.
extern const int8_t gMveMotionTable2[256][2];
extern const int8_t gMveMotionTable4[256][2];

// Decodes into the locked surfaces of the movie library. x, y, w, h are in blocks. The
// rectangle must lie inside the frame; decoding stops where the map or the data runs out and a
// block whose motion source leaves the frame is left as it was. 0, or -1 (logged) when the
// rectangle or the lengths were wrong.
int _nfPkDecomp(const uint8_t *map, size_t mapLength, const uint8_t *data, size_t dataLength, int x,
    int y, int w, int h);
