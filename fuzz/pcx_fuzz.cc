// Input: a PCX file. Decodes it raw and remapped through the image reader, and line by line with
// the first byte choosing the line length.
#include "pcx.h"

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "datafile.h"
#include "db.h"
#include "memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/pcx_fuzz_" + std::to_string(getpid()) + ".pcx";
    FILE *stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    int width = 0;
    int height = 0;
    unsigned char palette[PCX_PALETTE_SIZE];
    unsigned char *pixels = pcxRead(path.c_str(), &width, &height, palette);
    if (pixels != nullptr) {
        // Every decoded pixel must be readable.
        unsigned int sum = 0;
        for (size_t index = 0; index < (size_t)width * height; index++) {
            sum += pixels[index];
        }
        datafileTrimImage(pixels, &width, &height);
        internal_free(pixels);
        (void)sum;
    }

    pixels = datafileRead(path.c_str(), &width, &height);
    if (pixels != nullptr) {
        internal_free(pixels);
    }

    XFile *file = fileOpen(path.c_str(), "rb");
    if (file != nullptr) {
        PcxHeader header;
        if (pcxReadHeader(&header, file) == 0) {
            std::vector<unsigned char> line(size != 0 ? data[0] + 1 : 1);
            while (pcxReadLine(line.data(), (int)line.size(), file) == (int)line.size()) { }
            pcxReadPalette(&header, palette, file);
        }
        fileClose(file);
    }
    remove(path.c_str());
    return 0;
}
