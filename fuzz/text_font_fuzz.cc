// Input: a bitmap font file, loaded as font 0 and drawn once with every character code.
#include "text_font.h"

#include "font_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fontFuzzOne(data, size, "font0.fon", textFontsInit, textFontsExit);
}
