#pragma once
// Copies into and out of save slots, with and without gzip compression, and the flush that makes
// a slot's files last. 0 or -1.

int fileCopyDecompressed(const char *existingFilePath, const char *newFilePath);
int fileCopyCompressed(const char *existingFilePath, const char *newFilePath);
int _gzdecompress_file(const char *existingFilePath, const char *newFilePath);

// fsync of an open descriptor; -1 with errno set. For tests: what runs in its place (null: fsync).
typedef int(FileSyncProc)(int fd);
int fileSync(int fd);
void fileSetSyncProc(FileSyncProc *proc);
