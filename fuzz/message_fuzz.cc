// Input: the bytes of a message file, loaded from the text folder of a scratch search path,
// then run through both text filters.
#include "message.h"

#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "config.h"
#include "korva_config.h"
#include "settings.h"
#include "xfile.h"

// Saves each input as a message file, loads it and traps unless the resulting list is well formed:
// texts and audio names present, numbers strictly rising, texts below the field limit. The filters
// and one lookup then run on that same list before it is freed. Folder, language and filter
// settings are prepared once and shared by later inputs.
static std::string gFolder;

static void removeFolder()
{
    std::filesystem::remove_all(gFolder);
}

static void setUp()
{
    char pattern[] = "/tmp/message_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        abort();
    }
    gFolder = pattern;
    // Registered after gFolder was constructed, so it runs before that string is destroyed at
    // exit.
    atexit(removeFolder);

    std::filesystem::create_directories(gFolder + "/text/english");
    std::filesystem::create_directories(gFolder + "/data");
    std::ofstream(gFolder + "/data/badwords.txt") << "darn\nheck\n\nzap \n";
    if (!xbaseOpen(gFolder.c_str())) {
        abort();
    }

    settings.system.language = "english";
    settings.preferences.language_filter = true;
    configInit(&gKorvaConfig);
    configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogGenderWords", true);
    if (badwordsInit() != 0) {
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
        std::ofstream out(gFolder + "/text/english/fuzz.msg", std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }

    MessageList list;
    messageListInit(&list);
    // The result is ignored, so whatever entries a failed load leaves are checked as well.
    messageListLoad(&list, "fuzz.msg");

    for (int index = 0; index < list.count; index++) {
        const MessageListItem &entry = list.entries[index];
        // Equal neighbours trap too, so a number may appear only once in the list.
        if (entry.text == nullptr || entry.audio == nullptr
            || (index > 0 && list.entries[index - 1].number >= entry.number)) {
            __builtin_trap();
        }
        if (strlen(entry.text) >= MESSAGE_LIST_ITEM_FIELD_MAX_SIZE) {
            __builtin_trap();
        }
    }

    messageListFilterBadwords(&list);
    messageListFilterGenderWords(&list, (int)(size % 2));

    MessageListItem item;
    // An empty input has no first byte, so it looks up number 0.
    getmsg(&list, &item, size > 0 ? data[0] : 0);
    messageListFree(&list);
    return 0;
}
