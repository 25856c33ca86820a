// Input: a bitmap font file, loaded as font 0 from a scratch search path and then drawn once
// with every character code; the last byte picks the flags and the width.
#include "text_font.h"

#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "font_manager.h"
#include "xfile.h"

static std::string gFolder;

static void removeFolder()
{
    std::filesystem::remove_all(gFolder);
}

static void setUp()
{
    char pattern[] = "/tmp/text_font_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        abort();
    }
    gFolder = pattern;
    atexit(removeFolder);
    if (!xbaseOpen(gFolder.c_str())) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    {
        std::ofstream out(gFolder + "/font0.fon", std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }

    fontManagerReset();
    if (textFontsInit() == 0) {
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
    textFontsExit();
    return 0;
}
