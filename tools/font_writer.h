#pragma once
// Bitmap (.fon) and interface (.aaf) font files built from their byte layouts, with glyphs
// drawn as rows of characters so that a test shows the pixels it expects.
#include <stddef.h>
#include <string>
#include <vector>

// A bitmap glyph: rows of '#' (set) and anything else (clear). Rows beyond the ones given are
// blank; width may exceed the rows' length.
struct FonGlyph {
    int width = 0;
    std::vector<std::string> rows;
};

struct FonFont {
    int lineHeight = 0;
    int letterSpacing = 0;
    std::vector<FonGlyph> glyphs;  // glyph count = size
};

FonGlyph fonGlyph(const std::vector<std::string> &rows);  // width of the longest row

// Bitmaps are stored in glyph order, each lineHeight rows of ceil(width / 8) bytes.
std::vector<unsigned char> fonFileBytes(const FonFont &font);
size_t fonGlyphRecordOffset(int glyph);  // of its little-endian {width, offset}

// An interface glyph: width x height blend levels, row by row.
struct AafGlyph {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> levels;
};

struct AafFont {
    int height = 0;
    int letterSpacing = 0;
    int spaceWidth = 0;
    int lineGap = 0;
    AafGlyph glyphs[256];
};

// Rows of digits '0'..'9' (any other character is level 0).
AafGlyph aafGlyph(const std::vector<std::string> &rows);

// Pixels are stored in code order, each glyph's at the offset its record gives.
std::vector<unsigned char> aafFileBytes(const AafFont &font);
size_t aafGlyphRecordOffset(int glyph);  // of its big-endian {width, height, offset}

// Printable ASCII in a plausible shape: widths varying with the code, every pixel pattern
// derived from the code. For benchmarks and fuzz seeds.
FonFont fonSampleFont(int lineHeight);
AafFont aafSampleFont(int height);
