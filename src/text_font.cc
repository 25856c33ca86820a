// "font%d.fon" layout (little-endian, as stored):
//   0    int32  glyph count
//   4    int32  line height
//   8    int32  letter spacing
//   12   int32  x 2, ignored
//   20   glyph count x { int32 width; int32 offset into the bitmaps }
//   ...  bitmaps: per glyph, line height rows of ceil(width / 8) bytes, leftmost pixel in the
//        most significant bit
// The size of the bitmaps is not stored; it is taken from the last glyph.
#include "text_font.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "color.h"
#include "db.h"
#include "debug.h"
#include "memory.h"

static constexpr int TEXT_FONT_HEADER_SIZE = 20;
static constexpr int TEXT_FONT_GLYPH_RECORD_SIZE = 8;
// Sizes beyond this are not fonts; refusing them keeps every sum of a text in range.
static constexpr int TEXT_FONT_CELL_LIMIT = 32767;

struct TextFontGlyph {
    int width;       // pixels
    int dataOffset;  // into data
};

struct TextFontDescriptor {
    int glyphCount;  // 0: not loaded
    int lineHeight;
    int letterSpacing;
    // textFontFree releases this block and data together, on a reload, a failed load or at exit.
    TextFontGlyph *glyphs;
    unsigned char *data;
};

// Static storage starts zeroed, so each slot reads as not loaded until textFontRead fills it.
static TextFontDescriptor gTextFontDescriptors[TEXT_FONT_COUNT];
static TextFontDescriptor *gCurrentTextFontDescriptor;  // null until a font is current

// The fields are filled by position, from the inclusive font range to the functions. Several
// functions share a signature, such as the line height and letter spacing getters, so swapping two
// of those would compile without a word and return wrong measures.
FontManager gTextFontManager = {
    0,
    TEXT_FONT_COUNT - 1,
    textFontSetCurrentImpl,
    textFontDrawImpl,
    textFontGetLineHeightImpl,
    textFontGeStringWidthImpl,
    textFontGetCharacterWidthImpl,
    textFontGetMonospacedStringWidthImpl,
    textFontGetLetterSpacingImpl,
    textFontGetBufferSizeImpl,
    textFontGetMonospacedCharacterWidthImpl,
};

// Only the upper end is cut, which is enough because the callers pass sums and products of
// non-negative sizes.
static int clampToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : (int)value;
}

static int readInt32Le(const unsigned char *bytes)
{
    // The bytes are joined as unsigned because shifting a high byte into the sign bit of an int
    // could overflow. FF FF FF FF becomes -1, which the range checks in textFontRead then refuse.
    return (int)((uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16)
        | ((uint32_t)bytes[3] << 24));
}

static void textFontFree(TextFontDescriptor *descriptor)
{
    // The current font is dropped before its blocks are freed, so drawing and measuring find null
    // instead of a stale pointer. Clearing the descriptor afterwards brings glyphCount back to 0,
    // the mark of an unloaded font.
    if (gCurrentTextFontDescriptor == descriptor) {
        gCurrentTextFontDescriptor = nullptr;
    }
    internal_free(descriptor->glyphs);
    internal_free(descriptor->data);
    *descriptor = TextFontDescriptor {};
}

static long long textFontGlyphSize(const TextFontGlyph &glyph, int lineHeight)
{
    // Rows are padded to whole bytes: a glyph 9 pixels wide takes 2 bytes a row, so 20 bytes at
    // line height 10. The result is long long so that adding an offset near INT_MAX can't
    // overflow.
    return (long long)((glyph.width + 7) / 8) * lineHeight;
}

// Reads the font behind an open stream; every failure is logged with the file's name.
static bool textFontRead(XFile *stream, const char *path, TextFontDescriptor *descriptor)
{
    unsigned char header[TEXT_FONT_HEADER_SIZE];
    if (fileRead(header, 1, sizeof(header), stream) != sizeof(header)) {
        debugPrint("\nError: textFontLoad: %s: the header is truncated", path);
        return false;
    }
    int glyphCount = readInt32Le(header);
    int lineHeight = readInt32Le(header + 4);
    int letterSpacing = readInt32Le(header + 8);

    long fileSize = fileGetSize(stream);
    if (fileSize < TEXT_FONT_HEADER_SIZE) {
        debugPrint("\nError: textFontLoad: %s: cannot take the file size", path);
        return false;
    }
    long long bytesLeft = fileSize - TEXT_FONT_HEADER_SIZE;

    // The file's own size bounds the count before anything is allocated from it: a 100-byte file
    // has 80 bytes after the header, so 10 glyphs at most.
    if (glyphCount < 1 || glyphCount > bytesLeft / TEXT_FONT_GLYPH_RECORD_SIZE) {
        debugPrint("\nError: textFontLoad: %s: bad glyph count %d", path, glyphCount);
        return false;
    }
    if (lineHeight < 1 || lineHeight > TEXT_FONT_CELL_LIMIT || letterSpacing < 0
        || letterSpacing > TEXT_FONT_CELL_LIMIT) {
        debugPrint("\nError: textFontLoad: %s: bad line height %d or letter spacing %d", path,
            lineHeight, letterSpacing);
        return false;
    }

    TextFontGlyph *glyphs = (TextFontGlyph *)internal_malloc(sizeof(*glyphs) * glyphCount);
    if (glyphs == nullptr) {
        debugPrint("\nError: textFontLoad: %s: out of memory", path);
        return false;
    }
    // The table is handed over before it is filled, so that on a later failure textFontLoad can
    // free it through the descriptor.
    descriptor->glyphs = glyphs;

    for (int index = 0; index < glyphCount; index++) {
        unsigned char record[TEXT_FONT_GLYPH_RECORD_SIZE];
        if (fileRead(record, 1, sizeof(record), stream) != sizeof(record)) {
            debugPrint("\nError: textFontLoad: %s: the glyph table is truncated", path);
            return false;
        }
        glyphs[index].width = readInt32Le(record);
        glyphs[index].dataOffset = readInt32Le(record + 4);
        if (glyphs[index].width < 0 || glyphs[index].width > TEXT_FONT_CELL_LIMIT
            || glyphs[index].dataOffset < 0) {
            debugPrint("\nError: textFontLoad: %s: glyph %d has width %d at offset %d", path, index,
                glyphs[index].width, glyphs[index].dataOffset);
            return false;
        }
    }
    bytesLeft -= (long long)glyphCount * TEXT_FONT_GLYPH_RECORD_SIZE;

    const TextFontGlyph &last = glyphs[glyphCount - 1];
    // With the last glyph at offset 190, 9 pixels wide and line height 10, this gives 190 + 20 =
    // 210 bytes. Bytes in the file beyond that are accepted and not read.
    long long dataSize = last.dataOffset + textFontGlyphSize(last, lineHeight);
    if (dataSize > bytesLeft) {
        debugPrint("\nError: textFontLoad: %s: %lld bytes of bitmaps, %lld in the file", path,
            dataSize, bytesLeft);
        return false;
    }

    // The size comes from the last glyph only: every other one must lie inside it too.
    for (int index = 0; index < glyphCount; index++) {
        if (glyphs[index].dataOffset + textFontGlyphSize(glyphs[index], lineHeight) > dataSize) {
            debugPrint("\nError: textFontLoad: %s: glyph %d lies outside the bitmaps", path, index);
            return false;
        }
    }

    // One byte at least, so that an all-blank font still owns a block.
    descriptor->data = (unsigned char *)internal_malloc(dataSize != 0 ? (size_t)dataSize : 1);
    if (descriptor->data == nullptr) {
        debugPrint("\nError: textFontLoad: %s: out of memory", path);
        return false;
    }
    if (fileRead(descriptor->data, 1, (size_t)dataSize, stream) != (size_t)dataSize) {
        debugPrint("\nError: textFontLoad: %s: the bitmaps are truncated", path);
        return false;
    }

    // These are set only after the last read succeeds. Until then glyphCount stays 0, and
    // textFontSetCurrentImpl would not select a half-read font.
    descriptor->glyphCount = glyphCount;
    descriptor->lineHeight = lineHeight;
    descriptor->letterSpacing = letterSpacing;
    return true;
}

int textFontLoad(int font)
{
    if (font < 0 || font >= TEXT_FONT_COUNT) {
        return -1;
    }

    TextFontDescriptor *descriptor = &gTextFontDescriptors[font];
    // The old font goes first, so a missing file also leaves the slot empty. If this font was
    // current, no font is current afterwards, even when the reload succeeds, until one is selected
    // again.
    textFontFree(descriptor);

    char path[16];
    snprintf(path, sizeof(path), "font%d.fon", font);

    // A missing font is normal: the numbers are not all used.
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }

    bool loaded = textFontRead(stream, path, descriptor);
    fileClose(stream);
    if (!loaded) {
        textFontFree(descriptor);
        return -1;
    }
    return 0;
}

int textFontsInit()
{
    int firstLoaded = -1;
    for (int font = 0; font < TEXT_FONT_COUNT; font++) {
        // The lowest number that loads is kept: with only fonts 1 and 3 present, font 1 becomes
        // current. A font that fails does not stop the loop.
        if (textFontLoad(font) == 0 && firstLoaded == -1) {
            firstLoaded = font;
        }
    }

    if (firstLoaded == -1) {
        return -1;
    }

    if (fontManagerAdd(&gTextFontManager) == -1) {
        return -1;
    }

    fontSetCurrent(firstLoaded);
    return 0;
}

// The family stays registered, but with the current descriptor null its functions draw nothing and
// measure 0.
void textFontsExit()
{
    for (int font = 0; font < TEXT_FONT_COUNT; font++) {
        textFontFree(&gTextFontDescriptors[font]);
    }
}

void textFontSetCurrentImpl(int font)
{
    if (font < 0 || font >= TEXT_FONT_COUNT) {
        return;
    }
    if (gTextFontDescriptors[font].glyphCount != 0) {
        // This points into the table and copies nothing, which is why textFontFree has to reset
        // it.
        gCurrentTextFontDescriptor = &gTextFontDescriptors[font];
    }
}

static void textFontDrawGlyph(unsigned char *dest, int pitch, const TextFontDescriptor *descriptor,
    const TextFontGlyph &glyph, unsigned char color)
{
    if (glyph.width == 0) {
        return;
    }
    int stride = (glyph.width + 7) / 8;
    const unsigned char *row = descriptor->data + glyph.dataOffset;
    for (int y = 0; y < descriptor->lineHeight; y++) {
        for (int x = 0; x < glyph.width; x++) {
            // Pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20. Clear bits leave the destination
            // as it was, so text has a transparent background.
            if ((row[x >> 3] & (0x80 >> (x & 7))) != 0) {
                dest[x] = color;
            }
        }
        row += stride;
        dest += pitch;
    }
}

void textFontDrawImpl(unsigned char *buffer, const char *string, int width, int pitch, int flags)
{
    const TextFontDescriptor *descriptor = gCurrentTextFontDescriptor;
    if (descriptor == nullptr) {
        return;
    }

    // The shadow is drawn first so that the text lies over it. It sits one row down and one pixel
    // right, so the buffer must hold one row more than the line height.
    if ((flags & FONT_SHADOW) != 0) {
        // The shadow takes none of the other flags: a monospaced text casts a proportional one.
        textFontDrawImpl(buffer + pitch + 1, string, width, pitch, _colorTable[0]);
        flags &= ~FONT_SHADOW;
    }

    bool monospaced = (flags & FONT_MONO) != 0;
    // The cell is taken once, before the loop, because finding it scans all the glyphs of the
    // font.
    int cell = monospaced ? textFontGetMonospacedCharacterWidthImpl() : 0;
    unsigned char color = (unsigned char)(flags & 0xFF);
    int letterSpacing = descriptor->letterSpacing;

    // Loading bounded every glyph by the bitmaps and the cell: a glyph drawn at x stays
    // within x .. x + advance, inside the width.
    int x = 0;
    for (const unsigned char *at = (const unsigned char *)string; *at != '\0'; at++) {
        // A code without a glyph is skipped and takes no room, as in textFontGeStringWidthImpl.
        // Reading the string as unsigned char keeps codes above 127 from becoming negative
        // indices.
        if (*at >= descriptor->glyphCount) {
            continue;
        }
        const TextFontGlyph &glyph = descriptor->glyphs[*at];

        if (monospaced) {
            // The glyph is centred in the cell less its spacing. With a widest glyph of 9 and
            // spacing 1 the cell is 10, and a glyph 5 wide starts (10 - 1 - 5) / 2 = 2 pixels in.
            // The shift can't be negative, as no glyph is wider than the widest.
            int place = x + (cell - letterSpacing - glyph.width) / 2;
            if ((long long)x + cell > width) {
                x = place;
                break;
            }
            textFontDrawGlyph(buffer + place, pitch, descriptor, glyph, color);
            x += cell;
        } else {
            // The spacing after the glyph must fit too: at x 5 in a width of 10, a glyph 5 wide
            // with spacing 1 needs 11 and ends the text. A width from textFontGeStringWidthImpl
            // counts the same spacing and so holds the whole string.
            if ((long long)x + glyph.width + letterSpacing > width) {
                break;
            }
            textFontDrawGlyph(buffer + x, pitch, descriptor, glyph, color);
            x += glyph.width + letterSpacing;
        }
    }

    // The underline takes the last row of the line and runs under the spacing after the last glyph
    // as well.
    if ((flags & FONT_UNDERLINE) != 0 && x > 0) {
        // The place of a monospaced glyph that did not fit may lie past the width.
        int length = x < width ? x : width;
        memset(buffer + (size_t)pitch * (descriptor->lineHeight - 1), color, length);
    }
}

int textFontGetLineHeightImpl()
{
    return gCurrentTextFontDescriptor != nullptr ? gCurrentTextFontDescriptor->lineHeight : 0;
}

int textFontGeStringWidthImpl(const char *string)
{
    const TextFontDescriptor *descriptor = gCurrentTextFontDescriptor;
    if (descriptor == nullptr) {
        return 0;
    }

    long long width = 0;
    for (const unsigned char *at = (const unsigned char *)string; *at != '\0'; at++) {
        if (*at < descriptor->glyphCount) {
            // Spacing follows each glyph, the last one included: widths 5 and 7 with spacing 1
            // give 14.
            width += descriptor->glyphs[*at].width + descriptor->letterSpacing;
        }
    }
    return clampToInt(width);
}

int textFontGetCharacterWidthImpl(int ch)
{
    const TextFontDescriptor *descriptor = gCurrentTextFontDescriptor;
    if (descriptor == nullptr) {
        return 0;
    }
    // The mask turns a negative char into its byte value, -1 into 255. Unlike the string width,
    // the result leaves out the letter spacing.
    int code = ch & 0xFF;
    return code < descriptor->glyphCount ? descriptor->glyphs[code].width : 0;
}

// Counts all bytes of the string, also codes without a glyph that textFontDrawImpl skips, so the
// drawn text may be narrower.
int textFontGetMonospacedStringWidthImpl(const char *string)
{
    return clampToInt(
        (long long)textFontGetMonospacedCharacterWidthImpl() * (long long)strlen(string));
}

int textFontGetLetterSpacingImpl()
{
    return gCurrentTextFontDescriptor != nullptr ? gCurrentTextFontDescriptor->letterSpacing : 0;
}

int textFontGetBufferSizeImpl(const char *string)
{
    // One byte per pixel: a width of 14 at line height 10 needs 140. The room a shadow takes is
    // not counted.
    return clampToInt((long long)textFontGeStringWidthImpl(string) * textFontGetLineHeightImpl());
}

int textFontGetMonospacedCharacterWidthImpl()
{
    const TextFontDescriptor *descriptor = gCurrentTextFontDescriptor;
    if (descriptor == nullptr) {
        return 0;
    }

    int widest = 0;
    for (int index = 0; index < descriptor->glyphCount; index++) {
        if (descriptor->glyphs[index].width > widest) {
            widest = descriptor->glyphs[index].width;
        }
    }
    // With no font current the result is 0; with only blank glyphs it is the spacing alone.
    return widest + descriptor->letterSpacing;
}
