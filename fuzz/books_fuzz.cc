// Input: the text of the books file that the korva key "BooksFile" names. The item component
// starts with it and every pid the file could name is looked up.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "config.h"
#include "fuzz_scratch.h"
#include "item.h"
#include "korva_config.h"

static void setUp()
{
    const std::string &folder = fuzzEnterScratchFolder();
    fuzzWriteFile(folder + "/text/english/game/item.msg", std::string("{1}{}{x}\n"));
    if (!gKorvaConfigInitialized && !configInit(&gKorvaConfig)) {
        abort();
    }
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "BooksFile", "books.ini");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    fuzzScratchWrite("books.ini", data, size);
    if (itemsInit() != 0) {
        abort();
    }
    for (int pid = -2; pid < 600; pid++) {
        int messageId;
        int skill;
        booksGetInfo(pid, &messageId, &skill);
    }
    itemsExit();
    return 0;
}
