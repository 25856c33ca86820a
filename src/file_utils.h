#pragma once
// Copies into and out of save slots, with and without gzip compression. 0 or -1.

int fileCopyDecompressed(const char *existingFilePath, const char *newFilePath);
int fileCopyCompressed(const char *existingFilePath, const char *newFilePath);
int _gzdecompress_file(const char *existingFilePath, const char *newFilePath);
