// Input: the korva keys "PremadePaths" and "PremadeFIDs", the first line and the rest. The
// premade list is built from them; every row must name a character under "premade\".
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "character_selector.h"
#include "config.h"
#include "korva_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        if (!gKorvaConfigInitialized && !configInit(&gKorvaConfig)) {
            abort();
        }
        ready = true;
    }
    std::string text((const char *)data, size);
    text = text.substr(0, strlen(text.c_str()));  // config values end at a NUL
    size_t newline = text.find('\n');
    std::string paths = text.substr(0, newline);
    std::string faces = newline != std::string::npos ? text.substr(newline + 1) : "";
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "PremadePaths", paths.c_str());
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "PremadeFIDs", faces.c_str());

    int count = premadeCharactersInit();
    if (count < 1 || count != gPremadeCharacterCount
        || count != (int)gCustomPremadeCharacterDescriptions.size()) {
        abort();
    }
    for (const PremadeCharacterDescription &row : gCustomPremadeCharacterDescriptions) {
        size_t length = strnlen(row.fileName, sizeof(row.fileName));
        if (length == sizeof(row.fileName) || length > 8 + PREMADE_PATH_MAX
            || strncmp(row.fileName, "premade\\", 8) != 0) {
            abort();
        }
    }
    premadeCharactersExit();
    return 0;
}
