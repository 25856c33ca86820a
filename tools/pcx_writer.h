#pragma once
// Writes PCX files from their byte layout: 8-bit single-plane images, run-length coded one line
// at a time, with the 256-colour palette at the end.
#include <vector>

struct PcxWriterOptions {
    int version = 5;
    int minX = 0;
    int minY = 0;
    int planes = 1;
    int bytesPerLine = -1;  // -1: the width rounded up to even, as most writers do
};

// The 128-byte header of a width x height image (maxX = minX + width - 1).
std::vector<unsigned char> pcxHeaderBytes(
    int width, int height, const PcxWriterOptions &options = PcxWriterOptions());

// Runs of at most 63 that stay inside the line; a lone byte of 0xC0 and up becomes a run of 1.
std::vector<unsigned char> pcxEncodeLine(const unsigned char *line, int length);

// Header, the packed pixels' lines padded with 0 to bytes per line, then a 12 and the palette
// when one (768 bytes) is given.
std::vector<unsigned char> pcxFileBytes(int width, int height,
    const std::vector<unsigned char> &pixels, const std::vector<unsigned char> &palette,
    const PcxWriterOptions &options = PcxWriterOptions());
