/*
 * Produces a whole PCX image in memory: the header first, then each row copied into a scratch line
 * and run-length coded by itself, then the palette. Header and rows take their line length from
 * the same helper, so the declared and the coded length agree.
 */
#include "pcx_writer.h"

#include <algorithm>

#include "byte_writer.h"

static int pcxWriterBytesPerLine(int width, const PcxWriterOptions &options)
{
    // Adding 1 and clearing the low bit rounds up to even: 5 becomes 6, and 6 stays 6. An explicit
    // 0 is kept.
    return options.bytesPerLine >= 0 ? options.bytesPerLine : (width + 1) & ~1;
}

std::vector<unsigned char> pcxHeaderBytes(int width, int height, const PcxWriterOptions &options)
{
    ByteWriter writer;
    writer.u8(0x0A).u8((uint8_t)options.version).u8(1).u8(8);
    writer.u16le((uint16_t)options.minX).u16le((uint16_t)options.minY);
    writer.u16le((uint16_t)(options.minX + width - 1)).u16le((uint16_t)(options.minY + height - 1));
    writer.u16le(72).u16le(72);
    writer.zeros(48);
    writer.u8(0).u8((uint8_t)options.planes);
    writer.u16le((uint16_t)pcxWriterBytesPerLine(width, options)).u16le(1);
    writer.u16le(0).u16le(0);
    // Fills the header up to 128 bytes; 74 come before it.
    writer.zeros(54);
    return writer.data();
}

std::vector<unsigned char> pcxEncodeLine(const unsigned char *line, int length)
{
    std::vector<unsigned char> coded;
    int index = 0;
    while (index < length) {
        unsigned char value = line[index];
        int run = 1;
        while (index + run < length && run < 63 && line[index + run] == value) {
            run++;
        }
        // A byte with its top two bits set reads as a run count, so such values need a count even
        // when alone. Five 7s become C5 07, and a single C8 becomes C1 C8.
        if (run > 1 || value >= 0xC0) {
            coded.push_back((unsigned char)(0xC0 | run));
        }
        coded.push_back(value);
        index += run;
    }
    return coded;
}

std::vector<unsigned char> pcxFileBytes(int width, int height,
    const std::vector<unsigned char> &pixels, const std::vector<unsigned char> &palette,
    const PcxWriterOptions &options)
{
    std::vector<unsigned char> file = pcxHeaderBytes(width, height, options);
    int lineLength = pcxWriterBytesPerLine(width, options) * options.planes;
    std::vector<unsigned char> line((size_t)(lineLength > 0 ? lineLength : 0));
    for (int y = 0; y < height; y++) {
        std::fill(line.begin(), line.end(), 0);
        // Pixels past the line length are cut off; bytes past the width keep the 0 from the fill.
        for (int x = 0; x < width && x < lineLength; x++) {
            line[(size_t)x] = pixels[(size_t)y * width + x];
        }
        std::vector<unsigned char> coded = pcxEncodeLine(line.data(), lineLength);
        file.insert(file.end(), coded.begin(), coded.end());
    }
    if (!palette.empty()) {
        file.push_back(12);
        file.insert(file.end(), palette.begin(), palette.end());
    }
    return file;
}
