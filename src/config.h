#pragma once
// Configuration files: "[section]" headers and "key=value" lines, comments from ';', read
// through the search path or as plain files, written back sorted, with command-line overrides.
#include "dictionary.h"

// A dictionary of sections (Dictionary values stored by value); each section maps a key
// to a pointer to its value text, a guarded copy owned by the configuration.
typedef Dictionary Config;
typedef Dictionary ConfigSection;

// Section of the keys that come before any section header of a file.
#define CONFIG_INITIAL_SECTION "unknown"

bool configInit(Config *config);
void configFree(Config *config);

// Adds to and replaces what is there. isDb reads through the search path (fileOpen "rb"),
// otherwise as a plain file. False only when the file cannot be opened.
bool configRead(Config *config, const char *filePath, bool isDb);
// Every section and key in sorted order; isDb writes through the search path (fileOpen "wt").
bool configWrite(Config *config, const char *filePath, bool isDb);

// Every argument of the form "[section]key=value" sets that key.
bool configParseCommandLineArguments(Config *config, int argc, char **argv);

// The text stays owned by the configuration, valid until the key is set again or freed.
bool configGetString(Config *config, const char *sectionKey, const char *key, char **valuePtr);
bool configSetString(Config *config, const char *sectionKey, const char *key, const char *value);
// strtol with the given base; a present key always succeeds (no number reads as 0). Data
// files are written by hand, so by default "0x40" reads as hexadecimal and "010" as octal.
bool configGetInt(
    Config *config, const char *sectionKey, const char *key, int *valuePtr, int base = 0);
// Comma-separated numbers into arr[0..count-1]; false when count < 2 or fewer pieces exist.
bool configGetIntList(Config *config, const char *sectionKey, const char *key, int *arr, int count);
bool configSetInt(Config *config, const char *sectionKey, const char *key, int value);
bool configGetDouble(Config *config, const char *sectionKey, const char *key, double *valuePtr);
bool configSetDouble(Config *config, const char *sectionKey, const char *key, double value);
bool configGetBool(Config *config, const char *sectionKey, const char *key, bool *valuePtr);
bool configSetBool(Config *config, const char *sectionKey, const char *key, bool value);

bool configTrimString(char *string);  // in place; always true
// True for a section header and for a stored entry, false for an ignored line.
bool configParseLine(Config *config, char *string);
