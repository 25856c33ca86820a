// Input: a message text used as a format. The first byte picks the arguments that the call
// passes; whatever the text asks for, only those may be read.
#include <stdint.h>
#include <string.h>
#include <string>

#include "message.h"

static void check(const char *buffer, size_t size)
{
    if (memchr(buffer, '\0', size) == nullptr) {
        __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    int choice = data[0];
    std::string text((const char *)data + 1, size - 1);

    char small[16];
    char large[4096];
    for (char *buffer : { small, large }) {
        size_t bufferSize = buffer == small ? sizeof(small) : sizeof(large);
        switch (choice % 6) {
            case 0:
                messageFormat(buffer, bufferSize, text.c_str());
                break;
            case 1:
                messageFormat(buffer, bufferSize, text.c_str(), choice);
                break;
            case 2:
                messageFormat(buffer, bufferSize, text.c_str(), choice / 7.0);
                break;
            case 3:
                messageFormat(buffer, bufferSize, text.c_str(), "name");
                break;
            case 4:
                messageFormat(buffer, bufferSize, text.c_str(), "name", choice);
                break;
            default:
                messageFormat(buffer, bufferSize, text.c_str(), choice, "name", 1.5, nullptr);
                break;
        }
        check(buffer, bufferSize);
    }
    return 0;
}
