#pragma once
// Comma-separated values taken one at a time from a writable text. Every parser lower-cases
// the rest of the text in place and moves the cursor on; a null text gives 0 and does nothing.
#include <stddef.h>

// 0 and *valuePtr set when the word is known.
typedef int(StrParseFunc)(char *string, int *valuePtr);

// atoi of the next token; always 0.
int strParseInt(char **stringPtr, int *valuePtr);
// The index of the token among count names (case-blind); -1 with the index -1 when none.
int strParseStrFromList(char **stringPtr, int *valuePtr, const char **list, int count);
// The function's answer for the token; -1 with the value -1 when it fails.
int strParseStrFromFunc(char **stringPtr, int *valuePtr, StrParseFunc *func);
// A token "key<delimiter>number" with this key (lower case); otherwise -1, cursor at the token.
int strParseIntWithKey(char **stringPtr, const char *key, int *valuePtr, const char *delimiters);
// A token "name<delimiter>number": the name into key (keySize bytes) and the number into
// *valuePtr. -1 for an empty text, or a name that does not fit (the cursor then stays).
int strParseKeyValue(
    char **stringPtr, char *key, size_t keySize, int *valuePtr, const char *delimiters);
