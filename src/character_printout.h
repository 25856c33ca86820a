#pragma once
// The character sheet printed as a text file.

// The character sheet as a text file at path (a bare name lands in the file layer's first
// folder): 0, or -1 when it cannot be written or editor.msg cannot be read.
int characterPrintToFile(const char *path);
