#pragma once
// Shared by the font fuzz targets: the input becomes one font file in a scratch search-path
// folder; once loaded, every character code is drawn once and measured. The last input byte
// picks the flags and the width.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "font_manager.h"
#include "xfile.h"

inline std::string &fontFuzzFolder()
{
    static std::string folder;
    return folder;
}

inline void fontFuzzRemoveFolder()
{
    std::filesystem::remove_all(fontFuzzFolder());
}

// load returns 0 when the font is in place and current; unload undoes it.
inline int fontFuzzOne(
    const uint8_t *data, size_t size, const char *fileName, int (*load)(), void (*unload)())
{
    std::string &folder = fontFuzzFolder();
    if (folder.empty()) {
        char pattern[] = "/tmp/font_fuzz_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        folder = pattern;
        atexit(fontFuzzRemoveFolder);
        if (!xbaseOpen(folder.c_str())) {
            abort();
        }
    }

    {
        std::ofstream out(folder + "/" + fileName, std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }

    fontManagerReset();
    if (load() == 0) {
        int pick = size != 0 ? data[size - 1] : 0;
        int flags = (pick & 0x0F) | ((pick & 0x70) << 12);  // colour, shadow, underline, mono
        int width = 16 + pick * 2;
        std::string text;
        for (int code = 1; code < 256; code++) {
            text += (char)code;
        }

        // One row and one column more than the text area, for the shadow.
        int pitch = width + 1;
        size_t rows = (size_t)fontGetLineHeight() + 1;
        unsigned char *buffer = (unsigned char *)calloc(rows, pitch);
        if (buffer != nullptr) {
            fontDrawText(buffer, text.c_str(), width, pitch, flags);
            free(buffer);
        }
        fontGetBufferSize(text.c_str());
        fontGetMonospacedStringWidth(text.c_str());
    }
    unload();
    return 0;
}
