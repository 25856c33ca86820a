/*
 * Checks drawn pictures against stored PCX files, or rewrites those files when updating is
 * switched on. Raw screen pixels and the game's BMP screenshots are both brought to one form,
 * unpadded rows from the top with an 8-bit palette, and then go through the same comparison of
 * encoded bytes.
 */
#include "screen_golden.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "color.h"
#include "pcx_writer.h"
#include "temp_dir.h"

bool goldensUpdating()
{
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    // Any value but exactly "1" leaves the goldens untouched.
    return update != nullptr && strcmp(update, "1") == 0;
}

static bool writeBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return true;
}

// palette: 256 RGB triples of 8-bit components.
static void expectPictureGolden(const std::string &path, int width, int height,
    const std::vector<unsigned char> &pixels, const std::vector<unsigned char> &palette)
{
    std::vector<unsigned char> bytes = pcxFileBytes(width, height, pixels, palette);
    if (goldensUpdating()) {
        // A failed assertion returns from this function only; the caller carries on.
        ASSERT_TRUE(writeBytes(path, bytes)) << path;
        return;
    }
    if (bytes != readFileBytes(path)) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        std::string actual = testing::TempDir() + name + ".actual.pcx";
        writeBytes(actual, bytes);
        ADD_FAILURE() << "the picture differs from " << path << "; drawn: " << actual;
    }
}

void expectScreenGolden(
    const std::string &path, int width, int height, const std::vector<unsigned char> &pixels)
{
    std::vector<unsigned char> palette(768);
    for (int index = 0; index < 768; index++) {
        // Scales 6-bit components to 8 bits: 63 becomes 255 and 32 becomes 129.
        palette[index] = (unsigned char)(_cmap[index] * 255 / 63);
    }
    expectPictureGolden(path, width, height, pixels, palette);
}

bool expectScreenshotGolden(
    const std::string &screenshot, const std::string &path, int *widthPtr, int *heightPtr)
{
    std::vector<unsigned char> bmp = readFileBytes(screenshot);
    auto word = [&](size_t offset) {
        return (int)(bmp[offset] | bmp[offset + 1] << 8 | bmp[offset + 2] << 16
            | bmp[offset + 3] << 24);
    };
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes; the reads
    // below rely on this check.
    if (bmp.size() < 54 + 1024) {
        ADD_FAILURE() << "no screenshot " << screenshot;
        return false;
    }
    int width = word(18);
    int height = word(22);
    size_t pixelsAt = (size_t)word(10);
    // The info header states its own size at byte 14, so the palette is found behind longer
    // headers too.
    size_t paletteAt = 14 + (size_t)word(14);
    // BMP rows are padded to a multiple of 4 bytes: a width of 641 has a stride of 644.
    int stride = (width + 3) & ~3;
    if (width <= 0 || height <= 0 || (bmp[28] | bmp[29] << 8) != 8 || paletteAt + 1024 > bmp.size()
        || pixelsAt + (size_t)stride * height > bmp.size()) {
        ADD_FAILURE() << screenshot << " is no 8-bit screenshot";
        return false;
    }
    std::vector<unsigned char> palette(768);
    for (int index = 0; index < 256; index++) {
        for (int component = 0; component < 3; component++) {
            // Stored blue, green, red, unused; kept as the game's 6-bit components give them.
            int value = bmp[paletteAt + index * 4 + 2 - component];
            // Rounds to the nearest 6-bit value, then scales as expectScreenGolden does: 130
            // becomes 32 and then 129.
            palette[(size_t)index * 3 + component] =
                (unsigned char)((value * 63 + 127) / 255 * 255 / 63);
        }
    }
    std::vector<unsigned char> pixels((size_t)width * height);
    for (int y = 0; y < height; y++) {
        // Bottom row first.
        memcpy(&pixels[(size_t)y * width], &bmp[pixelsAt + (size_t)(height - 1 - y) * stride],
            (size_t)width);
    }
    expectPictureGolden(path, width, height, pixels, palette);
    if (widthPtr != nullptr) {
        *widthPtr = width;
    }
    if (heightPtr != nullptr) {
        *heightPtr = height;
    }
    // True means that the screenshot could be read; a picture that differs is recorded only as a
    // test failure.
    return true;
}
