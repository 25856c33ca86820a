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

void expectScreenGolden(
    const std::string &path, int width, int height, const std::vector<unsigned char> &pixels)
{
    std::vector<unsigned char> palette(768);
    for (int index = 0; index < 768; index++) {
        palette[index] = (unsigned char)(_cmap[index] * 255 / 63);
    }
    std::vector<unsigned char> bytes = pcxFileBytes(width, height, pixels, palette);
    if (goldensUpdating()) {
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
