#pragma once
// Lists the entries of one folder that match a wildcard pattern.
#include <dirent.h>

#include "compat.h"

struct DirectoryFileFindData {
    DIR *dir;
    struct dirent *entry;
    char path[COMPAT_MAX_PATH];  // the pattern
    size_t nameAt;               // where its file name part starts
};

// The pattern's folder part is opened as spelled, and only its file name part is a pattern; a
// pattern without a folder part finds nothing.
bool fileFindFirst(const char *pattern, DirectoryFileFindData *findData);
bool fileFindNext(DirectoryFileFindData *findData);  // closes the folder at the end
bool findFindClose(DirectoryFileFindData *findData);

const char *fileFindGetName(const DirectoryFileFindData *findData);  // the current match
bool fileFindIsDirectory(const DirectoryFileFindData *findData);
