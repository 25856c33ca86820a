/*
 * Lays the image out in one pass, cutting or zero-filling the palette to 768 bytes so that pixels
 * start at byte 778.
 */
#include "rix_writer.h"

#include "byte_writer.h"

std::vector<unsigned char> rixFileBytes(int width, int height,
    const std::vector<unsigned char> &pixels, const std::vector<unsigned char> &palette)
{
    ByteWriter writer;
    writer.text("RIX3").u16le((uint16_t)width).u16le((uint16_t)height).zeros(2);
    std::vector<unsigned char> colors = palette;
    colors.resize(RIX_PALETTE_SIZE, 0);
    writer.bytes(colors).bytes(pixels);
    return writer.data();
}
