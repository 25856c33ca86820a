#pragma once
// Read-only access to .dat archives: a little-endian directory at the end of the file, members
// stored as they are or as zlib streams, found by case-blind binary search.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include <zlib.h>

#include "compat.h"

static constexpr int DFILE_EOF = 0x02;
static constexpr int DFILE_ERROR = 0x04;
static constexpr int DFILE_TEXT = 0x08;
static constexpr int DFILE_HAS_CHARACTER = 0x10;

// Refills of 1 KB cost about 40% over zlib's own inflate; 16 KB keep member reads at its pace.
static constexpr int DFILE_INPUT_BUFFER_SIZE = 16384;
static constexpr int DFILE_OUTPUT_BUFFER_SIZE = 4096;
static constexpr int DFILE_SMALL_READ_SIZE = 64;  // reads below this come from outputBuffer

struct DFile;

struct DBaseEntry {
    char *path;
    unsigned char compressed;  // 1: a zlib stream
    int uncompressedSize;
    int dataSize;
    int dataOffset;  // from DBase::dataOffset
};

struct DBase {
    char *path;        // as given to dbaseOpen
    char *nativePath;  // resolved once, so members reopen the file without directory scans
    int dataOffset;    // file size - archive size
    int entriesLength;
    DBaseEntry *entries;  // in directory order, which should be compat_stricmp order
    // The entries in compat_stricmp order when the directory is not (a modding tool's archive);
    // null for a sorted directory.
    DBaseEntry **sortedEntries;
    DFile *dfileHead;  // open members
};

struct DFile {
    DBase *dbase;
    DBaseEntry *entry;
    int flags;
    FILE *stream;
    z_streamp decompressionStream;  // compressed members only
    unsigned char *decompressionBuffer;
    unsigned char *outputBuffer;  // inflated ahead for small reads, compressed members only
    int outputStart;              // next byte of outputBuffer to deliver
    int outputEnd;
    int ungotten;  // the held-back character (low byte)
    int compressedBytesRead;
    int position;
    DFile *next;
};

struct DFileFindData {
    char fileName[COMPAT_MAX_PATH];  // the last match
    char pattern[COMPAT_MAX_PATH];
    int index;
};

DBase *dbaseOpen(const char *filePath);  // null, logged, for a missing or malformed archive
bool dbaseClose(DBase *dbase);           // also closes its open members
bool dbaseFindFirstEntry(DBase *dbase, DFileFindData *findFileData, const char *pattern);
bool dbaseFindNextEntry(DBase *dbase, DFileFindData *findFileData);
bool dbaseFindClose(DBase *dbase, DFileFindData *findFileData);
int dbaseFindEntryByFilePath(const void *key, const void *entry);  // bsearch comparison

DFile *dfileOpen(DBase *dbase, const char *filePath, const char *mode);  // read modes only
int dfileClose(DFile *stream);
size_t dfileRead(void *ptr, size_t size, size_t count, DFile *stream);
size_t dfileWrite(const void *ptr, size_t size, size_t count, DFile *stream);  // always 0
int dfileReadChar(DFile *stream);
char *dfileReadString(char *string, int size, DFile *stream);
int dfileWriteChar(int ch, DFile *stream);                                     // -1
int dfileWriteString(const char *string, DFile *stream);                       // -1
int dfilePrintFormattedArgs(DFile *stream, const char *format, va_list args);  // -1
int dfileSeek(DFile *stream, long offset, int origin);                         // 0, or 1 on failure
long dfileTell(DFile *stream);
void dfileRewind(DFile *stream);
int dfileEof(DFile *stream);
long dfileGetSize(DFile *stream);
