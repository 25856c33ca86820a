/*
 * Fetches name lists from the file layer, sorts them and gives them back to it; the widget hooks
 * do no work.
 */
#include "file_list.h"

#include <stdlib.h>
#include <string.h>

#include "db.h"

char **_getFileList(const char *pattern, int *countPtr)
{
    *countPtr = 0;
    if (pattern == nullptr) {
        return nullptr;
    }

    char **names = nullptr;
    int count = fileNameListInit(pattern, &names, 0, 0);
    if (count <= 0) {
        // An empty list is still registered with the file layer; hand it back there.
        fileNameListFree(&names, 0);
        return nullptr;
    }

    qsort(names, count, sizeof(*names), _compare);
    *countPtr = count;
    return names;
}

void _freeFileList(char **names)
{
    fileNameListFree(&names, 0);
}

int _compare(const void *a, const void *b)
{
    // qsort passes the addresses of the elements, and each element is itself a char *, hence the
    // extra dereference.
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

int _update_widgets()
{
    return 1;
}

void _delete_window_widgets(int windowId)
{
    (void)windowId;
}
