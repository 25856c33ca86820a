// Input: a palette file. The first byte also picks the read size, so loads that assume whole
// reads show up.
#include "color.h"

#include <stdint.h>
#include <vector>

#include "palette_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t readChunk = size != 0 ? data[0] * 1024 : 0;
    paletteMemoryFilesInstall(readChunk);
    paletteMemoryFileAdd("fuzz.pal", std::vector<unsigned char>(data, data + size));

    if (colorPaletteLoad("fuzz.pal")) {
        // The loaded tables must be usable as indexes everywhere.
        int color = size != 0 ? data[size - 1] : 0;
        unsigned char *blend = _getColorBlendTable(color);
        if (blend != nullptr) {
            _freeColorBlendTable(color);
        }
        _calculateColor(0x10000, color);
        Color2RGB(color);
    }
    _colorsClose();
    paletteMemoryFilesUninstall();
    return 0;
}
