// Input: a bad-words list, then (after the first NUL) lines of text that become the records of
// a message file. The list is read, the texts filtered: a text keeps its length, only a flagged
// text changes, and only into the mask symbols; nothing stays allocated afterwards.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "memory.h"
#include "message.h"
#include "settings.h"
#include "xfile.h"

static constexpr int FUZZ_MAX_RECORDS = 64;

static void setUp()
{
    const std::string &folder = fuzzScratchFolder();
    std::filesystem::create_directories(folder + "/text/english");
    std::filesystem::create_directories(folder + "/data");
    if (!xbaseOpen(folder.c_str())) {
        abort();
    }
    settings.system.language = "english";
    settings.preferences.language_filter = true;
}

// One record per line of the text; braces would end the record's fields early.
static std::string messageFileText(const std::string &text)
{
    std::string file;
    size_t start = 0;
    for (int number = 1; start <= text.size() && number <= FUZZ_MAX_RECORDS; number++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        std::erase_if(line, [](char ch) { return ch == '{' || ch == '}' || ch == '\0'; });
        file += "{" + std::to_string(number) + "}{}{" + line + "}\n";
        start = end + 1;
    }
    return file;
}

static bool isMaskSymbol(char ch)
{
    return ch != '\0' && strchr("!@#$%&*", ch) != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    fuzzScratchWrite("data/badwords.txt", data, fuzzFirstPartSize(data, size));
    std::string messages = messageFileText(fuzzSecondPart(data, size));
    fuzzScratchWrite("text/english/words.msg", messages.data(), messages.size());

    int blocks = gMemoryBlocksCurrentCount;
    if (badwordsInit() == 0) {
        MessageList list;
        messageListInit(&list);
        messageListLoad(&list, "words.msg");
        std::vector<std::string> before;
        for (int index = 0; index < list.count; index++) {
            before.push_back(list.entries[index].text);
        }

        messageListFilterBadwords(&list);

        for (int index = 0; index < list.count; index++) {
            const MessageListItem &entry = list.entries[index];
            const std::string &old = before[(size_t)index];
            if (strlen(entry.text) != old.size()) {
                __builtin_trap();
            }
            bool flagged = (entry.flags & MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED) != 0;
            for (size_t pos = 0; pos < old.size(); pos++) {
                if (entry.text[pos] != old[pos] && (!flagged || !isMaskSymbol(entry.text[pos]))) {
                    __builtin_trap();
                }
            }
        }
        messageListFree(&list);
    }
    badwordsExit();
    if (gMemoryBlocksCurrentCount != blocks) {
        __builtin_trap();
    }
    return 0;
}
