#include "loadsave.h"

#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "debug.h"
#include "settings.h"

bool _isLoadingGame()
{
    return false;
}

// Names reach here from map records and scripts: nothing outside the folder may be erased.
static bool loadsaveIsPlainFileName(const char *name)
{
    if (name[0] == '\0' || strpbrk(name, "\\/:") != nullptr) {
        return false;
    }
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int _MapDirEraseFile_(const char *folder, const char *name)
{
    if (folder == nullptr || name == nullptr) {
        return -1;
    }

    if (!compat_path_is_confined(folder) || !loadsaveIsPlainFileName(name)) {
        debugPrint("\nLOADSAVE: refused to erase %s%s\n", folder, name);
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    int length = snprintf(
        path, sizeof(path), "%s\\%s%s", settings.system.master_patches.c_str(), folder, name);
    if (length < 0 || length >= (int)sizeof(path)) {
        return -1;
    }

    return compat_remove(path) == 0 ? 0 : -1;
}
