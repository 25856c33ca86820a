#include "file_find.h"

#include <string.h>
#include <sys/stat.h>

#include "wildcard.h"

// Advances to the next entry whose name matches the pattern's file name part. Only names are
// matched: a folder whose name reads as a pattern ("Games [1]") lists as any other, and a long
// folder part costs nothing per entry.
static bool fileFindAdvance(DirectoryFileFindData *findData)
{
    while ((findData->entry = readdir(findData->dir)) != nullptr) {
        if (fpattern_match(findData->path + findData->nameAt, findData->entry->d_name)) {
            return true;
        }
    }

    closedir(findData->dir);
    findData->dir = nullptr;
    return false;
}

bool fileFindFirst(const char *pattern, DirectoryFileFindData *findData)
{
    findData->dir = nullptr;
    findData->entry = nullptr;
    if (strlen(pattern) >= sizeof(findData->path)) {
        return false;
    }
    strcpy(findData->path, pattern);

    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    compat_splitpath(pattern, drive, dir, nullptr, nullptr);

    char basePath[COMPAT_MAX_PATH];
    compat_makepath(basePath, drive, dir, nullptr, nullptr);
    if (basePath[0] == '\0') {
        return false;
    }

    findData->nameAt = (size_t)(strrchr(pattern, '/') + 1 - pattern);
    findData->dir = opendir(basePath);
    if (findData->dir == nullptr) {
        return false;
    }
    return fileFindAdvance(findData);
}

bool fileFindNext(DirectoryFileFindData *findData)
{
    if (findData->dir == nullptr) {
        return false;
    }
    return fileFindAdvance(findData);
}

bool findFindClose(DirectoryFileFindData *findData)
{
    if (findData->dir != nullptr) {
        closedir(findData->dir);
        findData->dir = nullptr;
    }
    return true;
}

const char *fileFindGetName(const DirectoryFileFindData *findData)
{
    return findData->entry->d_name;
}

bool fileFindIsDirectory(const DirectoryFileFindData *findData)
{
    if (findData->entry->d_type != DT_UNKNOWN) {
        return findData->entry->d_type == DT_DIR;
    }

    // Some file systems leave the type out of the entry.
    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    char entryPath[COMPAT_MAX_PATH];
    compat_splitpath(findData->path, drive, dir, nullptr, nullptr);
    compat_makepath(entryPath, drive, dir, findData->entry->d_name, nullptr);
    struct stat st;
    return stat(entryPath, &st) == 0 && S_ISDIR(st.st_mode);
}
