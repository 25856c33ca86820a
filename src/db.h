#pragma once
// The file API of the whole game: the search path at start-up, files by relative path, and the
// big-endian readers and writers of the game's binary files.
#include <stddef.h>

#include "xfile.h"

typedef void(FileReadProgressHandler)();

// The folder prefix of art, prototype and script paths. Nothing sets it: it stays empty.
extern char _cd_path_base[];

// Main archive or folder, then the patch folder or archive in front of it. The int arguments
// are not used. -1 when the main path cannot be added.
int dbOpen(const char *mainPath, int unused1, const char *patchPath, int unused2);
void dbExit();
int _db_total();  // entries of the search path
int dbGetFileSize(const char *path, int *sizePtr);
int dbGetFileContents(const char *path, void *buffer);  // buffer holds dbGetFileSize bytes

XFile *fileOpen(const char *path, const char *mode);
int fileClose(XFile *stream);
size_t fileRead(void *buffer, size_t size, size_t count, XFile *stream);
size_t fileWrite(const void *buffer, size_t size, size_t count, XFile *stream);
int fileReadChar(XFile *stream);
char *fileReadString(char *buffer, int size, XFile *stream);
int fileWriteString(const char *string, XFile *stream);
int filePrintFormatted(XFile *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int fileSeek(XFile *stream, long offset, int origin);
long fileTell(XFile *stream);
void fileRewind(XFile *stream);
int fileEof(XFile *stream);
long fileGetSize(XFile *stream);

// Big-endian readers: 0, or -1 with a scalar output left unchanged.
int fileReadUInt8(XFile *stream, unsigned char *valuePtr);
int fileReadInt16(XFile *stream, short *valuePtr);
int fileReadUInt16(XFile *stream, unsigned short *valuePtr);
int fileReadInt32(XFile *stream, int *valuePtr);
int fileReadUInt32(XFile *stream, unsigned int *valuePtr);
int _db_freadInt(XFile *stream, int *valuePtr);
int fileReadFloat(XFile *stream, float *valuePtr);
int fileReadBool(XFile *stream, bool *valuePtr);  // a 4-byte int, true when non-zero

// Big-endian writers: 0, or -1 (a partial value may be in the file).
int fileWriteUInt8(XFile *stream, unsigned char value);
int fileWriteInt16(XFile *stream, short value);
int fileWriteUInt16(XFile *stream, unsigned short value);
int fileWriteInt32(XFile *stream, int value);
int fileWriteUInt32(XFile *stream, unsigned int value);
int _db_fwriteLong(XFile *stream, int value);
int fileWriteFloat(XFile *stream, float value);
int fileWriteBool(XFile *stream, bool value);

// Lists of count values; a failed read may already have stored some of them.
int fileReadUInt8List(XFile *stream, unsigned char *arr, int count);
int fileReadFixedLengthString(XFile *stream, char *string, int length);  // adds no terminator
int fileReadInt16List(XFile *stream, short *arr, int count);
int fileReadUInt16List(XFile *stream, unsigned short *arr, int count);
int fileReadInt32List(XFile *stream, int *arr, int count);
int fileReadUInt32List(XFile *stream, unsigned int *arr, int count);
int _db_freadIntCount(XFile *stream, int *arr, int count);
int fileWriteUInt8List(XFile *stream, const unsigned char *arr, int count);
int fileWriteFixedLengthString(XFile *stream, const char *string, int length);
int fileWriteInt16List(XFile *stream, const short *arr, int count);
int fileWriteUInt16List(XFile *stream, const unsigned short *arr, int count);
int fileWriteInt32List(XFile *stream, const int *arr, int count);
int fileWriteUInt32List(XFile *stream, const unsigned int *arr, int count);
int _db_fwriteLongCount(XFile *stream, const int *arr, int count);

// Called every chunkSize bytes read; a null handler or chunk size 0 removes it.
void fileSetReadProgressHandler(FileReadProgressHandler *handler, int chunkSize);

// Sorted, de-duplicated names matching the pattern across the search path; returns the count.
// The arguments after the names are not used. Free with fileNameListFree.
int fileNameListInit(const char *pattern, char ***namesPtr, int unused1, int unused2);
int fileNameListFree(char ***namesPtr, int unused);
