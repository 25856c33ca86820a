#pragma once
// The search path of folders and .dat archives, and XFile: one handle over a plain file, an
// archive member or a gzip stream.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include <zlib.h>

struct DBase;
struct DFile;

enum XFileType {
    XFILE_TYPE_FILE = 0,
    XFILE_TYPE_DFILE = 1,
    XFILE_TYPE_GZFILE = 2,
};

struct XFile {
    int kind;  // XFileType

    union {
        FILE *file;
        DFile *dfile;
        gzFile gzfile;
    };

    // gzip, and plain files opened only for reading: the (uncompressed) size once counted, else
    // -1. An object's load asks for it at every record.
    long size;
    bool readOnly;
};

// One node of the search path.
struct XBase {
    char *path;    // as added
    DBase *dbase;  // archive nodes only
    bool isDbase;
    XBase *next;  // the next older node
};

// Found file names; count is -1 after a failed listing.
struct XList {
    int count;
    char **names;
    XList *next;
};

extern XBase *gXbaseHead;

bool xbaseOpen(const char *path);
bool xbaseReopenAll(const char *paths);  // ';'-separated; null only forgets the search path
void xbaseExitHandler();
unsigned int xbaseGeneration();  // changes whenever the search path does

XFile *xfileOpen(const char *path, const char *mode);
int xfileClose(XFile *stream);  // 0 on success
size_t xfileRead(void *buffer, size_t size, size_t count, XFile *stream);
size_t xfileWrite(const void *buffer, size_t size, size_t count, XFile *stream);
int xfileReadChar(XFile *stream);  // 0..255, or -1
char *xfileReadString(char *buffer, int size, XFile *stream);
int xfileWriteChar(int ch, XFile *stream);
int xfileWriteString(const char *string, XFile *stream);
int xfilePrintFormatted(XFile *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int xfilePrintFormattedArgs(XFile *stream, const char *format, va_list args);
int xfileSeek(XFile *stream, long offset, int origin);  // 0 on success
long xfileTell(XFile *stream);
void xfileRewind(XFile *stream);
int xfileEof(XFile *stream);
// Bytes of content: a member's unpacked size, a gzip file's uncompressed size; -1 when unknown.
long xfileGetSize(XFile *stream);

bool xlistInit(const char *pattern, XList *list);
void xlistFree(XList *list);  // leaves count 0
