#pragma once
// Splash images (.rix) from their byte layout: the magic "RIX3", width and height as 16-bit
// little-endian words, two bytes the reader skips, a 768-byte palette of 6-bit components, then
// one palette index a pixel, row after row.
#include <vector>

static constexpr int RIX_HEADER_SIZE = 10;
static constexpr int RIX_PALETTE_SIZE = 768;

std::vector<unsigned char> rixFileBytes(int width, int height,
    const std::vector<unsigned char> &pixels, const std::vector<unsigned char> &palette);
