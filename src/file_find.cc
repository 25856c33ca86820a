#include "file_find.h"

#include <string.h>
#include <sys/stat.h>

#include "wildcard.h"

// Advances to the next entry whose joined path matches the pattern.
static bool fileFindAdvance(DirectoryFileFindData *findData)
{
    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    compat_splitpath(findData->path, drive, dir, nullptr, nullptr);

    while ((findData->entry = readdir(findData->dir)) != nullptr) {
        char entryPath[COMPAT_MAX_PATH];
        compat_makepath(entryPath, drive, dir, findData->entry->d_name, nullptr);
        if (fpattern_match(findData->path, entryPath)) {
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
