// "font%d.aaf" layout (big-endian):
//   0     4     "AAFF"
//   4     int16 height of the glyph cell
//   6     int16 letter spacing
//   8     int16 width of the space
//   10    int16 gap below the cell
//   12    256 x { int16 width; int16 height; int32 offset into the pixels }
//   2060  pixels to the end of the file: per glyph width x height bytes, row by row, each a row
//         of the drawing colour's blend table (0 keeps the destination, 7 is the colour)
#include "interface_font.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "color.h"
#include "db.h"
#include "debug.h"
#include "memory.h"

// Loads the numbered "font%d.aaf" files into one static table and draws and measures strings with
// whichever loaded font is current. At start-up each file is read, checked against its own pixels
// and turned into lists of inked pixels, so the drawing code can index without checks beyond the
// width it is given. The rest of the program reaches the drawing and measuring functions through
// the manager table. They do nothing or return 0 until at least one font has loaded, and
// afterwards use the current font's descriptor without a null test. Initialisation must therefore
// come first, and the exit function returns everything to the unloaded state.
static constexpr int INTERFACE_FONT_GLYPH_COUNT = 256;
static constexpr long INTERFACE_FONT_HEADER_SIZE = 12 + 8 * INTERFACE_FONT_GLYPH_COUNT;  // 2060
static constexpr int INTERFACE_FONT_LEVELS = COLOR_BLEND_TABLE_SIZE / 256;               // rows

// A glyph with no width or no height draws nothing, but its width still moves the text on.
struct InterfaceFontGlyph {
    short width;
    short height;
    int offset;    // into data
    int inkStart;  // into the descriptor's ink
    int inkCount;  // -1: drawn row by row only
};

// One pixel of a glyph that is not level 0. Short labels are mostly empty cells: drawing only
// these skips the blank pixels and the per-row loops.
struct InterfaceFontInk {
    unsigned short row;
    // One byte holds columns 0 to 255, which is why only glyphs up to 256 pixels wide get an ink
    // list.
    unsigned char column;
    unsigned char level;
};

// Owns both blocks, data and ink. An all-zero descriptor is the unloaded state, and a font whose
// load fails is put back to it.
struct InterfaceFontDescriptor {
    short height;  // of the cell; glyphs stand on its bottom row
    short letterSpacing;
    short spaceWidth;  // advance of code 32
    short lineGap;     // added below the cell to make the line height
    InterfaceFontGlyph glyphs[INTERFACE_FONT_GLYPH_COUNT];
    unsigned char *data;  // null: not loaded
    InterfaceFontInk *ink;
};

// Indexed by the number in the file name, which is also the font number minus
// INTERFACE_FONT_FIRST.
static InterfaceFontDescriptor gInterfaceFontDescriptors[INTERFACE_FONT_COUNT];
static InterfaceFontDescriptor *gCurrentInterfaceFontDescriptor;  // null until loaded
// True only while a current font exists, so testing this flag is enough before using the current
// descriptor.
static bool gInterfaceFontsInitialized;
static int gInterfaceFontsLength;  // fonts loaded, 0..16

FontManager gModernFontManager = {
    INTERFACE_FONT_FIRST,
    110,
    interfaceFontSetCurrentImpl,
    interfaceFontDrawImpl,
    interfaceFontGetLineHeightImpl,
    interfaceFontGetStringWidthImpl,
    interfaceFontGetCharacterWidthImpl,
    interfaceFontGetMonospacedStringWidthImpl,
    interfaceFontGetLetterSpacingImpl,
    interfaceFontGetBufferSizeImpl,
    interfaceFontGetMonospacedCharacterWidthImpl,
};

// Only the upper end needs a limit: validation refuses negative metrics, so the sums passed in
// cannot fall below 0.
static int clampToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : (int)value;
}

// Checks a loaded font against its pixels and its cell, so that drawing needs no checks
// beyond the width it is given. Logs the first fault.
static bool interfaceFontValidate(
    const InterfaceFontDescriptor *descriptor, long dataSize, const char *path)
{
    // With no negative metric the pen never moves left, which the fit test in the drawing loop
    // depends on. A height of at least 1 gives the underline a row to stand on.
    if (descriptor->height < 1 || descriptor->letterSpacing < 0 || descriptor->spaceWidth < 0
        || descriptor->lineGap < 0) {
        debugPrint("\nError: interfaceFontsInit: %s: bad height %d, spacing %d, space %d or gap %d",
            path, descriptor->height, descriptor->letterSpacing, descriptor->spaceWidth,
            descriptor->lineGap);
        return false;
    }

    for (int index = 0; index < INTERFACE_FONT_GLYPH_COUNT; index++) {
        const InterfaceFontGlyph &glyph = descriptor->glyphs[index];
        // Tested before empty glyphs are skipped, because the width is an advance even when there
        // is nothing to draw.
        if (glyph.width < 0) {
            debugPrint(
                "\nError: interfaceFontsInit: %s: glyph %d has width %d", path, index, glyph.width);
            return false;
        }
        if (glyph.width == 0 || glyph.height < 1) {
            continue;  // draws nothing
        }
        // Glyphs stand on the cell's bottom row, so a taller one would start above the caller's
        // buffer.
        if (glyph.height > descriptor->height) {
            debugPrint("\nError: interfaceFontsInit: %s: glyph %d is %d rows high in a cell of %d",
                path, index, glyph.height, descriptor->height);
            return false;
        }
        // The product fits an int (32767 x 32767 is 1,073,676,289), but adding a large offset to
        // it might not, so the range test works in 64 bits.
        long long size = (long long)glyph.width * glyph.height;
        if (glyph.offset < 0 || glyph.offset + size > dataSize) {
            debugPrint(
                "\nError: interfaceFontsInit: %s: glyph %d lies outside the pixels", path, index);
            return false;
        }
        const unsigned char *pixels = descriptor->data + glyph.offset;
        for (long long pixel = 0; pixel < size; pixel++) {
            // The level selects a 256-byte row of the blend table, so a higher value would read
            // past the table's end.
            if (pixels[pixel] >= INTERFACE_FONT_LEVELS) {
                debugPrint("\nError: interfaceFontsInit: %s: glyph %d has blend level %d", path,
                    index, pixels[pixel]);
                return false;
            }
        }
    }
    return true;
}

// Lists each glyph's inked pixels; a glyph too wide for the list's columns keeps only its rows.
static void interfaceFontBuildInk(InterfaceFontDescriptor *descriptor)
{
    // The first pass counts the inked pixels so that one block of the exact size can be allocated;
    // the second fills it. Both must accept the same glyphs, or the fill would overrun the block.
    size_t count = 0;
    for (InterfaceFontGlyph &glyph : descriptor->glyphs) {
        glyph.inkStart = 0;
        glyph.inkCount = -1;
        if (glyph.width > 0 && glyph.width <= UCHAR_MAX + 1 && glyph.height > 0) {
            const unsigned char *pixels = descriptor->data + glyph.offset;
            for (int pixel = 0; pixel < glyph.width * glyph.height; pixel++) {
                count += pixels[pixel] != 0;
            }
        }
    }
    // A font without ink still asks for one entry, which avoids a request for zero bytes.
    descriptor->ink = (InterfaceFontInk *)internal_malloc_safe(
        (count > 0 ? count : 1) * sizeof(InterfaceFontInk), "font_manager", 230);
    int next = 0;
    for (InterfaceFontGlyph &glyph : descriptor->glyphs) {
        if (glyph.width <= 0 || glyph.width > UCHAR_MAX + 1 || glyph.height <= 0) {
            continue;
        }
        glyph.inkStart = next;
        const unsigned char *pixels = descriptor->data + glyph.offset;
        for (int row = 0; row < glyph.height; row++) {
            for (int column = 0; column < glyph.width; column++) {
                unsigned char level = pixels[row * glyph.width + column];
                if (level != 0) {
                    descriptor->ink[next++] = { (unsigned short)row, (unsigned char)column, level };
                }
            }
        }
        // An entirely blank glyph gets 0 here, not -1: it takes the ink path and draws nothing.
        glyph.inkCount = next - glyph.inkStart;
    }
}

// Missing and foreign files are skipped silently: not every number is used.
static bool interfaceFontLoad(int index, InterfaceFontDescriptor *descriptor)
{
    char path[16];
    snprintf(path, sizeof(path), "font%d.aaf", index);

    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return false;
    }

    long fileSize = fileGetSize(stream);
    char magic[4];
    bool valid = fileRead(magic, 1, sizeof(magic), stream) == sizeof(magic)
        && memcmp(magic, "AAFF", sizeof(magic)) == 0;
    if (!valid) {
        fileClose(stream);
        return false;
    }

    // The reads follow the layout in the file and stop at the first failure. The size test comes
    // first and also keeps the pixel size computed below from going negative.
    valid = fileSize >= INTERFACE_FONT_HEADER_SIZE
        && fileReadInt16(stream, &descriptor->height) == 0
        && fileReadInt16(stream, &descriptor->letterSpacing) == 0
        && fileReadInt16(stream, &descriptor->spaceWidth) == 0
        && fileReadInt16(stream, &descriptor->lineGap) == 0;
    for (int glyph = 0; valid && glyph < INTERFACE_FONT_GLYPH_COUNT; glyph++) {
        InterfaceFontGlyph *record = &descriptor->glyphs[glyph];
        valid = fileReadInt16(stream, &record->width) == 0
            && fileReadInt16(stream, &record->height) == 0
            && fileReadInt32(stream, &record->offset) == 0;
    }
    if (!valid) {
        debugPrint("\nError: interfaceFontsInit: %s: the header is truncated", path);
        fileClose(stream);
        return false;
    }

    long dataSize = fileSize - INTERFACE_FONT_HEADER_SIZE;
    descriptor->data = (unsigned char *)internal_malloc_safe((size_t)dataSize, "font_manager", 191);
    valid = fileRead(descriptor->data, 1, (size_t)dataSize, stream) == (size_t)dataSize;
    if (!valid) {
        debugPrint("\nError: interfaceFontsInit: %s: the pixels are truncated", path);
    } else {
        // Runs only on a complete read, since it inspects the pixels themselves.
        valid = interfaceFontValidate(descriptor, dataSize, path);
    }
    fileClose(stream);

    // The ink list does not exist yet at this point, so the pixels are the only block to release.
    if (!valid) {
        internal_free_safe(descriptor->data, "font_manager", 198);
        descriptor->data = nullptr;
        return false;
    }
    // Must follow validation: it walks the pixels by each glyph's offset and size without checking
    // them again.
    interfaceFontBuildInk(descriptor);
    return true;
}

// Returns 0 when at least one font loads and -1 when none does; a repeated call after success
// changes nothing. The lowest loaded number becomes current: if font0 is missing and font1 loads,
// the current font is INTERFACE_FONT_FIRST + 1.
int interfaceFontsInit()
{
    if (gInterfaceFontsInitialized) {
        return 0;
    }

    int firstLoaded = -1;
    for (int index = 0; index < INTERFACE_FONT_COUNT; index++) {
        InterfaceFontDescriptor *descriptor = &gInterfaceFontDescriptors[index];
        *descriptor = InterfaceFontDescriptor {};
        if (!interfaceFontLoad(index, descriptor)) {
            *descriptor = InterfaceFontDescriptor {};  // data null, height 0: unloaded
            continue;
        }
        gInterfaceFontsLength++;
        if (firstLoaded == -1) {
            firstLoaded = index;
        }
    }

    if (firstLoaded == -1) {
        return -1;
    }

    // Set before the call below, which returns early while the flag is false and would leave the
    // current font null.
    gInterfaceFontsInitialized = true;
    interfaceFontSetCurrentImpl(firstLoaded + INTERFACE_FONT_FIRST);
    return 0;
}

// Frees whatever was loaded and clears the flag, so the fonts can be initialised again. Without an
// earlier initialisation the table is still zero and nothing is freed.
void interfaceFontsExit()
{
    for (int index = 0; index < INTERFACE_FONT_COUNT; index++) {
        InterfaceFontDescriptor *descriptor = &gInterfaceFontDescriptors[index];
        if (descriptor->data != nullptr) {
            internal_free_safe(descriptor->data, "font_manager", 111);
        }
        if (descriptor->ink != nullptr) {
            internal_free_safe(descriptor->ink, "font_manager", 112);
        }
        *descriptor = InterfaceFontDescriptor {};
    }
    gCurrentInterfaceFontDescriptor = nullptr;
    gInterfaceFontsInitialized = false;
    gInterfaceFontsLength = 0;
}

// A number out of range or a font that did not load is ignored and the previous font stays
// current, so the current pointer never lands on an unloaded descriptor.
void interfaceFontSetCurrentImpl(int font)
{
    if (!gInterfaceFontsInitialized) {
        return;
    }
    int index = font - INTERFACE_FONT_FIRST;
    if (index < 0 || index >= INTERFACE_FONT_COUNT) {
        return;
    }
    if (gInterfaceFontDescriptors[index].data != nullptr) {
        gCurrentInterfaceFontDescriptor = &gInterfaceFontDescriptors[index];
    }
}

// The space takes its advance from the header, not from the width of glyph 32. Letter spacing is
// not included; callers add it.
static int interfaceFontAdvance(const InterfaceFontDescriptor *descriptor, unsigned char code)
{
    return code == ' ' ? descriptor->spaceWidth : descriptor->glyphs[code].width;
}

// The monospaced cell is derived from the font's height, not from its widest glyph: height 10 with
// spacing 1 gives 11 columns. A glyph can therefore be wider than its cell.
static int interfaceFontCellWidth(const InterfaceFontDescriptor *descriptor)
{
    return descriptor->spaceWidth > 0 ? descriptor->height + descriptor->letterSpacing
                                      : descriptor->height + descriptor->lineGap;
}

// Columns outside 0 .. width - 1 are cut: a glyph may be wider than its advance or its cell.
static void interfaceFontDrawGlyph(unsigned char *buffer, int place, int width, int pitch,
    const InterfaceFontDescriptor *descriptor, const InterfaceFontGlyph &glyph,
    const unsigned char *blend)
{
    if (glyph.height < 1 || glyph.width < 1) {
        return;
    }
    // Finds the glyph columns that land inside the width. A 5-wide glyph at place -2 keeps columns
    // 2 to 4; at place 97 of width 100 it keeps 0 to 2. A glyph wholly outside gives first >=
    // last.
    int first = place < 0 ? -place : 0;
    long long room = (long long)width - place;
    int last = room < glyph.width ? (int)room : glyph.width;
    if (first >= last) {
        return;
    }

    // The ink list has no column test of its own, so it serves only glyphs that are not cut at
    // either side.
    if (first == 0 && last == glyph.width && glyph.inkCount >= 0) {
        // Skips the rows above a short glyph: 7 rows in a cell of 10 start on row 3.
        unsigned char *cell = buffer + (size_t)pitch * (descriptor->height - glyph.height) + place;
        // Locals: the byte stores could alias the glyph's fields.
        const InterfaceFontInk *ink = descriptor->ink + glyph.inkStart;
        const InterfaceFontInk *end = ink + glyph.inkCount;
        for (; ink != end; ink++) {
            unsigned char *pixel = cell + (size_t)pitch * ink->row + ink->column;
            *pixel = blend[(ink->level << 8) | *pixel];
        }
        return;
    }

    // Starts at the first visible column. Each row then advances the source by the full glyph
    // width, not by the visible count, so the cut columns are stepped over.
    const unsigned char *src = descriptor->data + glyph.offset + first;
    unsigned char *dest =
        buffer + (size_t)pitch * (descriptor->height - glyph.height) + (place + first);
    int count = last - first;
    for (int y = 0; y < glyph.height; y++) {
        for (int x = 0; x < count; x++) {
            unsigned char level = src[x];
            if (level != 0) {
                // The level picks the table row and the pixel already there picks the column:
                // level 3 over colour 20 reads entry 3 x 256 + 20 = 788.
                dest[x] = blend[(level << 8) | dest[x]];
            }
        }
        src += glyph.width;
        dest += pitch;
    }
}

// The low byte of flags is the colour and the higher bits select shadow, monospacing and
// underline. The buffer's height is not passed, so the caller must provide all rows of the cell,
// and with a shadow one more row and one more column.
void interfaceFontDrawImpl(
    unsigned char *buffer, const char *string, int width, int pitch, int flags)
{
    if (!gInterfaceFontsInitialized) {
        return;
    }
    const InterfaceFontDescriptor *descriptor = gCurrentInterfaceFontDescriptor;

    // The shadow is the same string drawn first, one pixel right and down, so the text covers it.
    // Removing the shadow flag ends the recursion after one level; the other style flags stay, so
    // an underline casts a shadow too.
    if ((flags & FONT_SHADOW) != 0) {
        int shadowFlags = (flags & ~(FONT_SHADOW | 0xFF)) | _colorTable[0];
        interfaceFontDrawImpl(buffer + pitch + 1, string, width, pitch, shadowFlags);
        flags &= ~FONT_SHADOW;
    }

    int color = flags & 0xFF;
    const unsigned char *blend = _getColorBlendTable(color);
    if (blend == nullptr) {
        return;
    }

    bool monospaced = (flags & FONT_MONO) != 0;
    int cell = monospaced ? interfaceFontCellWidth(descriptor) : 0;
    int letterSpacing = descriptor->letterSpacing;

    int x = 0;
    // Read as unsigned, since a plain char above 127 could give a negative glyph index.
    for (const unsigned char *at = (const unsigned char *)string; *at != '\0'; at++) {
        const InterfaceFontGlyph &glyph = descriptor->glyphs[*at];
        int advance = interfaceFontAdvance(descriptor, *at);

        if (monospaced) {
            // Centres the glyph in its cell: cell 11, advance 5 and spacing 1 give an inset of 2.
            // An advance of 14 gives -2, and the glyph drawing cuts what falls outside. It is
            // computed before the fit test because the underline ends there when the text stops.
            int place = x + (cell - advance - letterSpacing) / 2;
            if ((long long)x + cell > width) {
                x = place;
                break;
            }
            interfaceFontDrawGlyph(buffer, place, width, pitch, descriptor, glyph, blend);
            x += cell;
        } else {
            // The trailing letter spacing must fit as well: at x 14 with advance 6 and spacing 1,
            // a width of 20 stops the text. The string width counts the same way, so a buffer of
            // that width takes the whole string.
            if ((long long)x + advance + letterSpacing > width) {
                break;
            }
            interfaceFontDrawGlyph(buffer, x, width, pitch, descriptor, glyph, blend);
            x += advance + letterSpacing;
        }
    }

    // Written straight over the cell's bottom row, without blending and no further than the width.
    // The test on x keeps a zero or negative length away from memset.
    if ((flags & FONT_UNDERLINE) != 0 && x > 0) {
        int length = x < width ? x : width;
        memset(buffer + (size_t)pitch * (descriptor->height - 1), color, length);
    }

    // Pairs with the table fetched above. The loop leaves by break rather than return so that this
    // release is reached.
    _freeColorBlendTable(color);
}

// Includes the gap below the cell, while glyphs and underline touch only the cell's own rows.
int interfaceFontGetLineHeightImpl()
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    return gCurrentInterfaceFontDescriptor->height + gCurrentInterfaceFontDescriptor->lineGap;
}

// Measures proportional text, with letter spacing after the last character too; an empty string
// gives 0.
int interfaceFontGetStringWidthImpl(const char *string)
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    const InterfaceFontDescriptor *descriptor = gCurrentInterfaceFontDescriptor;
    long long width = 0;
    for (const unsigned char *at = (const unsigned char *)string; *at != '\0'; at++) {
        width += descriptor->letterSpacing + interfaceFontAdvance(descriptor, *at);
    }
    return clampToInt(width);
}

// The advance alone, without the letter spacing that the string width adds for each character.
int interfaceFontGetCharacterWidthImpl(int ch)
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    // Callers pass plain chars, which are negative above 127.
    return interfaceFontAdvance(gCurrentInterfaceFontDescriptor, (unsigned char)(ch & 0xFF));
}

// Every character takes one full cell, spaces included, so only the length matters.
int interfaceFontGetMonospacedStringWidthImpl(const char *string)
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    return clampToInt(
        (long long)strlen(string) * interfaceFontCellWidth(gCurrentInterfaceFontDescriptor));
}

int interfaceFontGetLetterSpacingImpl()
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    return gCurrentInterfaceFontDescriptor->letterSpacing;
}

// One byte per pixel for a single line of proportional text. The product is formed in 64 bits
// because each factor may be large.
int interfaceFontGetBufferSizeImpl(const char *string)
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    return clampToInt(
        (long long)interfaceFontGetStringWidthImpl(string) * interfaceFontGetLineHeightImpl());
}

// The same cell the monospaced drawing steps by, so callers can line up columns with it.
int interfaceFontGetMonospacedCharacterWidthImpl()
{
    if (!gInterfaceFontsInitialized) {
        return 0;
    }
    return interfaceFontCellWidth(gCurrentInterfaceFontDescriptor);
}
