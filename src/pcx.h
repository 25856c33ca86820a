#pragma once
// PCX images: a 128-byte little-endian header, run-length coded scan lines and, in version 5
// files, a 256-colour palette after a 12 byte at the end of the file.

struct XFile;

static constexpr int PCX_HEADER_SIZE = 128;
static constexpr int PCX_PALETTE_SIZE = 768;  // 256 RGB triples, 8-bit components
static constexpr int PCX_MAX_SIDE = 16384;    // wider or taller images are refused

struct PcxHeader {
    unsigned char identifier;
    unsigned char version;
    unsigned char encoding;
    unsigned char bitsPerPixel;
    short minX;
    short minY;
    short maxX;
    short maxY;
    short horizontalResolution;
    short verticalResolution;
    unsigned char palette[48];
    unsigned char reserved;
    unsigned char planeCount;
    short bytesPerLine;
    short paletteType;
    short horizontalScreenSize;
    short verticalScreenSize;
    unsigned char filler[54];
};

// Packed width x height palette indexes, freed with internal_free; null when the file does not
// open or is malformed (logged). The palette is written only when the file carries one.
unsigned char *pcxRead(const char *path, int *widthPtr, int *heightPtr, unsigned char *palette);
int pcxReadHeader(PcxHeader *header, XFile *stream);  // 0, or -1 when the header is cut short
// Decodes up to length bytes, continuing the run left over by the previous line; returns the
// bytes decoded, fewer at the end of the file.
int pcxReadLine(unsigned char *buffer, int length, XFile *stream);
// 1 when the palette was read; the file position is kept.
int pcxReadPalette(PcxHeader *header, unsigned char *palette, XFile *stream);
