// Input: an interface font file, loaded as font 100 and drawn once with every character code.
#include "interface_font.h"

#include "font_fuzz_driver.h"

static int loadInterfaceFont()
{
    fontManagerAdd(&gModernFontManager);
    if (interfaceFontsInit() != 0) {
        return -1;
    }
    fontSetCurrent(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fontFuzzOne(data, size, "font0.aaf", loadInterfaceFont, interfaceFontsExit);
}
