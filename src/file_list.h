#pragma once
// Sorted lists of the file names that match a pattern across the search path, and the hooks
// through which the script windows tell a widget layer about their windows.

// Null with *countPtr 0 when nothing matches. Free with _freeFileList.
char **_getFileList(const char *pattern, int *countPtr);
void _freeFileList(char **names);
int _compare(const void *a, const void *b);  // qsort order of two char * entries, case-sensitive

int _update_widgets();  // 1
void _delete_window_widgets(int windowId);
