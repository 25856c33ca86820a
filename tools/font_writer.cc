/*
 * Turns glyph descriptions into the bytes of two font formats. Text rows become glyphs in fonGlyph
 * or aafGlyph, or the sample functions fill a whole font; fonFileBytes and aafFileBytes then write
 * a header, fixed-size glyph records and the pixel data, in that order. Record offsets count from
 * the start of the pixel data, not of the file. The bitmap format is little-endian with one bit a
 * pixel, the interface format big-endian with one byte a pixel.
 */
#include "font_writer.h"

#include "byte_writer.h"

FonGlyph fonGlyph(const std::vector<std::string> &rows)
{
    FonGlyph glyph;
    glyph.rows = rows;
    for (const std::string &row : rows) {
        if ((int)row.size() > glyph.width) {
            glyph.width = (int)row.size();
        }
    }
    return glyph;
}

std::vector<unsigned char> fonFileBytes(const FonFont &font)
{
    // The bitmaps are gathered first because the records, which come before them in the file, need
    // their offsets.
    ByteWriter bitmaps;
    std::vector<size_t> offsets;
    for (const FonGlyph &glyph : font.glyphs) {
        offsets.push_back(bitmaps.size());
        // A width of 8 takes one byte a row, 9 takes two and 0 none, so an empty glyph has the
        // same offset as the next one.
        int stride = (glyph.width + 7) / 8;
        for (int y = 0; y < font.lineHeight; y++) {
            std::vector<unsigned char> row(stride);
            if (y < (int)glyph.rows.size()) {
                const std::string &text = glyph.rows[y];
                for (int x = 0; x < (int)text.size() && x < glyph.width; x++) {
                    if (text[x] == '#') {
                        // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
                        row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
                    }
                }
            }
            bitmaps.bytes(row);
        }
    }

    ByteWriter writer;
    writer.u32le((uint32_t)font.glyphs.size())
        .u32le((uint32_t)font.lineHeight)
        .u32le((uint32_t)font.letterSpacing)
        .u32le(0)
        .u32le(0);
    for (size_t index = 0; index < font.glyphs.size(); index++) {
        writer.u32le((uint32_t)font.glyphs[index].width).u32le((uint32_t)offsets[index]);
    }
    writer.bytes(bitmaps.data());
    return writer.data();
}

size_t fonGlyphRecordOffset(int glyph)
{
    // Five 32-bit header words, then two words a glyph: glyph 65 is at 540.
    return 20 + 8 * (size_t)glyph;
}

AafGlyph aafGlyph(const std::vector<std::string> &rows)
{
    AafGlyph glyph;
    glyph.height = (int)rows.size();
    for (const std::string &row : rows) {
        if ((int)row.size() > glyph.width) {
            glyph.width = (int)row.size();
        }
    }
    for (const std::string &row : rows) {
        for (int x = 0; x < glyph.width; x++) {
            // Short rows are padded with level 0, so levels holds exactly width * height entries,
            // the size by which aafFileBytes advances its offset.
            char ch = x < (int)row.size() ? row[x] : '0';
            glyph.levels.push_back(ch >= '0' && ch <= '9' ? (unsigned char)(ch - '0') : 0);
        }
    }
    return glyph;
}

std::vector<unsigned char> aafFileBytes(const AafFont &font)
{
    ByteWriter writer;
    writer.text("AAFF")
        .u16be((uint16_t)font.height)
        .u16be((uint16_t)font.letterSpacing)
        .u16be((uint16_t)font.spaceWidth)
        .u16be((uint16_t)font.lineGap);
    size_t offset = 0;
    for (const AafGlyph &glyph : font.glyphs) {
        writer.u16be((uint16_t)glyph.width).u16be((uint16_t)glyph.height).u32be((uint32_t)offset);
        offset += glyph.levels.size();
    }
    for (const AafGlyph &glyph : font.glyphs) {
        writer.bytes(glyph.levels);
    }
    return writer.data();
}

size_t aafGlyphRecordOffset(int glyph)
{
    // A four-byte tag and four 16-bit fields, then eight bytes a glyph: glyph 65 is at 532.
    return 12 + 8 * (size_t)glyph;
}

// A cheap deterministic bit pattern, so glyphs differ from each other and from blank.
static unsigned sampleBits(int code, int x, int y)
{
    // The unsigned product wraps at 32 bits, and the shift keeps its top three bits: 0..7.
    return ((unsigned)(code * 31 + x * 7 + y * 13) * 2654435761u) >> 29;
}

FonFont fonSampleFont(int lineHeight)
{
    FonFont font;
    font.lineHeight = lineHeight;
    font.letterSpacing = 1;
    font.glyphs.resize(128);
    for (int code = 33; code < 127; code++) {
        FonGlyph &glyph = font.glyphs[code];
        glyph.width = 3 + code % 6;
        for (int y = 0; y < lineHeight; y++) {
            std::string row;
            for (int x = 0; x < glyph.width; x++) {
                row += sampleBits(code, x, y) < 3 ? '#' : '.';
            }
            glyph.rows.push_back(row);
        }
    }
    // Space has a width but no rows; fonFileBytes writes blank ones for it.
    font.glyphs[' '].width = 4;
    return font;
}

AafFont aafSampleFont(int height)
{
    AafFont font;
    font.height = height;
    font.letterSpacing = 1;
    font.spaceWidth = 5;
    font.lineGap = 2;
    for (int code = 33; code < 127; code++) {
        AafGlyph &glyph = font.glyphs[code];
        glyph.width = 3 + code % 7;
        glyph.height = height - code % 3;
        for (int y = 0; y < glyph.height; y++) {
            for (int x = 0; x < glyph.width; x++) {
                glyph.levels.push_back((unsigned char)sampleBits(code, x, y));
            }
        }
    }
    return font;
}
