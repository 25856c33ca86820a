#include "string_parsers.h"

#include <stdlib.h>
#include <string.h>

#include "compat.h"
#include "debug.h"

// Lower-cases the rest of the text, skips spaces and finds the token up to the next comma.
// The cursor moves past the token and its comma; at the end it stays on the terminator.
static char *strParseNextToken(char **stringPtr, char **endPtr)
{
    char *string = *stringPtr;
    compat_strlwr(string);

    while (*string == ' ') {
        string++;
    }

    char *end = string + strcspn(string, ",");
    *endPtr = end;
    *stringPtr = *end == ',' ? end + 1 : end;
    return string;
}

int strParseInt(char **stringPtr, int *valuePtr)
{
    if (stringPtr == nullptr || *stringPtr == nullptr) {
        return 0;
    }

    char *end;
    char *token = strParseNextToken(stringPtr, &end);
    char saved = *end;
    *end = '\0';
    *valuePtr = atoi(token);
    *end = saved;
    return 0;
}

int strParseStrFromList(char **stringPtr, int *valuePtr, const char **list, int count)
{
    if (stringPtr == nullptr || *stringPtr == nullptr) {
        return 0;
    }

    char *end;
    char *token = strParseNextToken(stringPtr, &end);
    char saved = *end;
    *end = '\0';

    int index = -1;
    for (int i = 0; i < count; i++) {
        if (compat_stricmp(token, list[i]) == 0) {
            index = i;
            break;
        }
    }

    if (index == -1) {
        debugPrint("\nstrParseStrFromList Error: Couldn't find match for string: %s!", token);
    }

    *end = saved;
    *valuePtr = index;
    return index != -1 ? 0 : -1;
}

int strParseStrFromFunc(char **stringPtr, int *valuePtr, StrParseFunc *func)
{
    if (stringPtr == nullptr || *stringPtr == nullptr) {
        return 0;
    }

    char *end;
    char *token = strParseNextToken(stringPtr, &end);
    char saved = *end;
    *end = '\0';

    int rc = func(token, valuePtr);
    if (rc != 0) {
        debugPrint("\nstrParseStrFromFunc Error: Couldn't find match for string: %s!", token);
        *valuePtr = -1;
    }

    *end = saved;
    return rc == 0 ? 0 : -1;
}

// The keyed parsers step over one leading comma (the previous token's), then split the
// token at its first delimiter. *splitPtr is the token's end when it has no delimiter.
static char *strParseNextKeyedToken(
    char **stringPtr, const char *delimiters, char **splitPtr, char **endPtr)
{
    char *string = *stringPtr;
    compat_strlwr(string);

    if (*string == ',') {
        string++;
        *stringPtr = string;
    }

    while (*string == ' ') {
        string++;
    }

    size_t length = strcspn(string, ",");
    size_t keyLength = strcspn(string, delimiters);
    if (keyLength > length) {
        keyLength = length;
    }

    *splitPtr = string + keyLength;
    *endPtr = string + length;
    return string;
}

// atoi of the text after the delimiter up to the token's end; 0 when there is none.
static int strParseValueAfter(char *split, char *end)
{
    if (split == end) {
        return 0;
    }
    char saved = *end;
    *end = '\0';
    int value = atoi(split + 1);
    *end = saved;
    return value;
}

int strParseIntWithKey(char **stringPtr, const char *key, int *valuePtr, const char *delimiters)
{
    if (stringPtr == nullptr || *stringPtr == nullptr) {
        return 0;
    }
    if (**stringPtr == '\0') {
        return -1;
    }

    char *split;
    char *end;
    char *token = strParseNextKeyedToken(stringPtr, delimiters, &split, &end);

    size_t keyLength = (size_t)(split - token);
    if (strlen(key) != keyLength || strncmp(token, key, keyLength) != 0) {
        return -1;
    }

    *valuePtr = strParseValueAfter(split, end);
    *stringPtr = *end == ',' ? end + 1 : end;
    return 0;
}

int strParseKeyValue(
    char **stringPtr, char *key, size_t keySize, int *valuePtr, const char *delimiters)
{
    if (stringPtr == nullptr || *stringPtr == nullptr) {
        return 0;
    }
    if (**stringPtr == '\0') {
        return -1;
    }

    char *split;
    char *end;
    char *token = strParseNextKeyedToken(stringPtr, delimiters, &split, &end);

    // The name comes from a data file; it must fit the caller's buffer.
    size_t keyLength = (size_t)(split - token);
    if (keyLength >= keySize) {
        if (keySize > 0) {
            key[0] = '\0';
        }
        debugPrint("\nstrParseKeyValue Error: name longer than %d characters!", (int)keySize - 1);
        return -1;
    }

    memcpy(key, token, keyLength);
    key[keyLength] = '\0';
    *valuePtr = strParseValueAfter(split, end);
    *stringPtr = end;
    return 0;
}
