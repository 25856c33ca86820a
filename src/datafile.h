#pragma once
// Images named by file name: a name hook, the PCX reader or an installed loader, the image's
// own palette, and remapping of the pixels to the current palette.

static constexpr int DATAFILE_PALETTE_SIZE = 768;  // 256 RGB triples

typedef const char *(DatafileNameMangler)(const char *path);
// Pixels allocated with the memory manager, the palette written with 8-bit components.
typedef unsigned char *(
    DatafileLoader)(const char *path, unsigned char *palette, int *widthPtr, int *heightPtr);

const char *datafileDefaultNameManglerImpl(const char *path);  // the name unchanged
void datafileSetNameMangler(DatafileNameMangler *mangler);
void datafileSetLoader(DatafileLoader *loader);  // null: only PCX files are read

// Packed width x height palette indexes, freed with internal_free; null leaves the sizes alone.
// Names ending in ".pcx" (any case) are decoded here, others go to the loader.
unsigned char *datafileReadRaw(const char *path, int *widthPtr, int *heightPtr);
// The same, remapped to the current palette (index 0 stays 0).
unsigned char *datafileRead(const char *path, int *widthPtr, int *heightPtr);
unsigned char *datafileGetPalette();                   // the palette of the last image read
unsigned char *datafileReadPalette(const char *path);  // datafileGetPalette(), or null
// The whole file through the name hook, freed with internal_free; null when it does not open.
unsigned char *datafileLoad(const char *path, int *sizePtr);

// Palette components 0..255 or 0..63; pixels becomes the current palette's nearest indexes.
void datafileRemapFromPalette8(
    unsigned char *pixels, const unsigned char *palette, int width, int height);
void datafileRemapFromPalette6(
    unsigned char *pixels, const unsigned char *palette, int width, int height);
// Packs the leading pixels of the leading rows (up to each row's first 0) to the image's start.
void datafileTrimImage(unsigned char *pixels, int *widthPtr, int *heightPtr);
