#include "word_wrap.h"

#include <ctype.h>
#include <string.h>

#include "debug.h"
#include "font_manager.h"

// The end offset is one past the text's zero byte and must fit a short.
static constexpr size_t WORD_WRAP_MAX_LENGTH = 32766;

int wordWrap(const char *string, int width, short *offsets, short *count)
{
    offsets[0] = 0;
    for (int index = 1; index < WORD_WRAP_MAX_COUNT; index++) {
        offsets[index] = -1;
    }
    *count = 1;

    if (width < fontGetMonospacedCharacterWidth()) {
        return -1;
    }

    size_t length = strlen(string);
    if (length > WORD_WRAP_MAX_LENGTH) {
        debugPrint("\nError: wordWrap: a text of %zu characters is too long", length);
        return -1;
    }

    if (fontGetStringWidth(string) < width) {
        offsets[1] = (short)length;
        *count = 2;
        return 0;
    }

    long long sum = 0;
    int breakOffset = -1;
    int offset = 0;
    while (offset < (int)length) {
        unsigned char ch = (unsigned char)string[offset];
        sum += fontGetLetterSpacing() + fontGetCharacterWidth(ch);
        if (sum > width) {
            if (*count == WORD_WRAP_MAX_COUNT) {
                return -1;
            }
            if (breakOffset != -1) {
                // The break character ends the previous line.
                offset = breakOffset + 1;
            }
            // Otherwise a word wider than the line is cut before this character.
            offsets[*count] = (short)offset;
            *count += 1;
            sum = 0;
            breakOffset = -1;
            continue;
        }
        if (isspace(ch) || ch == '-') {
            breakOffset = offset;
        }
        offset++;
    }

    if (*count == WORD_WRAP_MAX_COUNT) {
        return -1;
    }
    offsets[*count] = (short)(length + 1);
    *count += 1;
    return 0;
}
