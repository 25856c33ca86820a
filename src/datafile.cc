/*
 * Reads images and whole files by name and converts image pixels to the current palette. Every
 * path first goes through the name hook; datafileReadRaw then picks the PCX reader or the
 * installed loader, and either one fills the single shared palette buffer. datafileRead uses that
 * buffer at once to remap the pixels, while datafileGetPalette and datafileReadPalette hand out a
 * pointer to it, so its contents last only until the next image read.
 */
#include "datafile.h"

#include <stdint.h>
#include <string.h>

#include "color.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "memory.h"
#include "pcx.h"

static DatafileNameMangler *gDatafileNameMangler = datafileDefaultNameManglerImpl;
static DatafileLoader *gDatafileLoader;                        // null: none installed
static unsigned char gDatafilePalette[DATAFILE_PALETTE_SIZE];  // of the last image read

const char *datafileDefaultNameManglerImpl(const char *path)
{
    return path;
}

void datafileSetNameMangler(DatafileNameMangler *mangler)
{
    // Must be a real function: unlike the loader, the hook is called without a null test.
    gDatafileNameMangler = mangler;
}

void datafileSetLoader(DatafileLoader *loader)
{
    gDatafileLoader = loader;
}

unsigned char *datafileReadRaw(const char *path, int *widthPtr, int *heightPtr)
{
    const char *mangledPath = gDatafileNameMangler(path);
    // The extension is taken from the name the hook returned, so the hook can also decide which
    // reader gets the file.
    const char *dot = strrchr(mangledPath, '.');
    if (dot != nullptr && compat_stricmp(dot + 1, "pcx") == 0) {
        return pcxRead(mangledPath, widthPtr, heightPtr, gDatafilePalette);
    }
    if (gDatafileLoader != nullptr) {
        return gDatafileLoader(mangledPath, gDatafilePalette, widthPtr, heightPtr);
    }
    return nullptr;
}

unsigned char *datafileRead(const char *path, int *widthPtr, int *heightPtr)
{
    unsigned char *pixels = datafileReadRaw(path, widthPtr, heightPtr);
    // The sizes are looked at only after the pixel test, because a failed read leaves them unset.
    if (pixels != nullptr && *widthPtr > 0 && *heightPtr > 0) {
        datafileRemapFromPalette8(pixels, gDatafilePalette, *widthPtr, *heightPtr);
    }
    return pixels;
}

unsigned char *datafileGetPalette()
{
    return gDatafilePalette;
}

unsigned char *datafileReadPalette(const char *path)
{
    int width;
    int height;
    unsigned char *pixels = datafileReadRaw(path, &width, &height);
    if (pixels == nullptr) {
        return nullptr;
    }
    // The whole image is decoded just to fill the palette buffer; the pixels are not needed after
    // that.
    internal_free(pixels);
    return gDatafilePalette;
}

unsigned char *datafileLoad(const char *path, int *sizePtr)
{
    const char *mangledPath = gDatafileNameMangler(path);
    XFile *stream = fileOpen(mangledPath, "rb");
    if (stream == nullptr) {
        return nullptr;
    }

    long size = fileGetSize(stream);
    // The size leaves as an int, so anything an int cannot hold is refused before memory is asked
    // for.
    if (size < 0 || size > INT32_MAX) {
        debugPrint("datafileLoad: %s: size unknown\n", mangledPath);
        fileClose(stream);
        return nullptr;
    }

    // An empty file still gets a block, so that null only means failure.
    unsigned char *data = (unsigned char *)internal_malloc(size > 0 ? (size_t)size : 1);
    if (data == nullptr) {
        debugPrint("datafileLoad: %s: no memory for %ld bytes\n", mangledPath, size);
        fileClose(stream);
        return nullptr;
    }
    // For an empty file zero bytes are asked for and zero come back, so it passes as a success.
    if (fileRead(data, 1, (size_t)size, stream) != (size_t)size) {
        debugPrint("datafileLoad: %s: cut short\n", mangledPath);
        internal_free(data);
        fileClose(stream);
        return nullptr;
    }
    fileClose(stream);
    *sizePtr = (int)size;
    return data;
}

// Red is the first component of a triple and the top five bits of the colour table's index.
// The mask keeps an out-of-range 6-bit component inside the table.
static void datafileRemap(
    unsigned char *pixels, const unsigned char *palette, int width, int height, int shift)
{
    unsigned char map[256];
    // Index 0 skips the colour lookup, so pixels of 0 stay 0 whatever colour the image's palette
    // gives them.
    map[0] = 0;
    for (int index = 1; index < 256; index++) {
        // Each component is cut to five bits. With shift 3 the triple 255, 128, 0 becomes 31, 16,
        // 0, and the table index is 31 * 1024 + 16 * 32 = 32256.
        int red = (palette[index * 3] >> shift) & 0x1F;
        int green = (palette[index * 3 + 1] >> shift) & 0x1F;
        int blue = (palette[index * 3 + 2] >> shift) & 0x1F;
        map[index] = _colorTable[(red << 10) | (green << 5) | blue];
    }

    size_t count = (size_t)width * (size_t)height;
    for (size_t index = 0; index < count; index++) {
        pixels[index] = map[pixels[index]];
    }
}

void datafileRemapFromPalette8(
    unsigned char *pixels, const unsigned char *palette, int width, int height)
{
    if (width > 0 && height > 0) {
        datafileRemap(pixels, palette, width, height, 3);
    }
}

void datafileRemapFromPalette6(
    unsigned char *pixels, const unsigned char *palette, int width, int height)
{
    if (width > 0 && height > 0) {
        // Six-bit components need to lose only one bit: 63 >> 1 is 31, the same top value that 255
        // >> 3 gives.
        datafileRemap(pixels, palette, width, height, 1);
    }
}

void datafileTrimImage(unsigned char *pixels, int *widthPtr, int *heightPtr)
{
    int width = *widthPtr;
    int height = *heightPtr;
    if (width <= 0 || height <= 0) {
        return;
    }

    unsigned char *packed = (unsigned char *)internal_malloc((size_t)width * height);
    if (packed == nullptr) {
        debugPrint("datafileTrimImage: no memory for %d x %d\n", width, height);
        return;
    }
    size_t packedLength = 0;
    // Stops at the first row that begins with 0. A 4 x 2 image with rows 5 6 0 7 and 8 0 0 0 packs
    // to 5 6 8: the 7 is lost because it follows a 0 in its row.
    for (int y = 0; y < height; y++) {
        const unsigned char *row = pixels + (size_t)y * width;
        if (row[0] == 0) {
            break;
        }
        int length = 0;
        while (length < width && row[length] != 0) {
            length++;
        }
        memcpy(packed + packedLength, row, (size_t)length);
        packedLength += (size_t)length;
    }
    memcpy(pixels, packed, packedLength);
    internal_free(packed);
}
