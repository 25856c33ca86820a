// Input: a text; each byte at the start of a round picks the parser for the next token.
#include "string_parsers.h"

#include <stdint.h>
#include <string.h>
#include <vector>

static const char *kWords[] = { "off", "on", "small", "medium", "large" };

static int lookupWord(char *string, int *valuePtr)
{
    if (strcmp(string, "player") == 0) {
        *valuePtr = 1;
        return 0;
    }
    return -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char *cursor = text.data();
    char *const end = text.data() + strlen(text.data());

    // The keyed parsers do not move past a token they refuse, so rounds are bounded.
    for (int round = 0; round < 64 && cursor < end; round++) {
        int value = 0;
        char name[8];
        switch ((unsigned char)*cursor % 5) {
            case 0:
                strParseInt(&cursor, &value);
                break;
            case 1:
                strParseStrFromList(&cursor, &value, kWords, 5);
                break;
            case 2:
                strParseStrFromFunc(&cursor, &value, lookupWord);
                break;
            case 3:
                if (strParseIntWithKey(&cursor, "chance", &value, ":") != 0) {
                    strParseInt(&cursor, &value);
                }
                break;
            case 4:
                if (strParseKeyValue(&cursor, name, sizeof(name), &value, ":=") != 0) {
                    strParseInt(&cursor, &value);
                }
                break;
        }
        if (cursor < text.data() || cursor > end) {
            __builtin_trap();
        }
    }
    return 0;
}
