// The game's binary files are big-endian throughout:
//   uint8 1 byte; int16/uint16 2 bytes; int32/uint32 4 bytes; float 4 bytes (IEEE 754 bits);
//   bool 4 bytes (written 0 or 1, read true when non-zero); fixed strings n bytes, no terminator.
#include "db.h"

#include <algorithm>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "compat.h"

char _cd_path_base[COMPAT_MAX_PATH];

static FileReadProgressHandler *gFileReadProgressHandler;
static int gFileReadProgressChunkSize;  // bytes per handler call; 0 without a handler
// Shared by all streams and kept between calls, so the handler runs by total bytes read, whichever
// file they came from.
static int gFileReadProgressBytesRead;  // bytes counted since the last call
static XList *gFileListHead;            // lists handed out by fileNameListInit

int dbOpen(const char *mainPath, int unused1, const char *patchPath, int unused2)
{
    (void)unused1;
    (void)unused2;
    if (mainPath != nullptr && !xbaseOpen(mainPath)) {
        return -1;
    }
    // A patch path that cannot be opened is not an error; only the main path decides the result.
    if (patchPath != nullptr) {
        xbaseOpen(patchPath);
    }
    return 0;
}

void dbExit()
{
    xbaseReopenAll(nullptr);
}

int _db_total()
{
    int count = 0;
    for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
        count++;
    }
    return count;
}

// Reads bytes in pieces that end on the progress handler's chunk boundaries; the bytes read.
static size_t fileReadWithProgress(void *buffer, size_t bytesToRead, XFile *stream)
{
    // Without a handler nothing is counted and the read goes straight through.
    if (gFileReadProgressHandler == nullptr) {
        return xfileRead(buffer, 1, bytesToRead, stream);
    }

    unsigned char *out = (unsigned char *)buffer;
    size_t remaining = bytesToRead;
    size_t chunkSize = (size_t)gFileReadProgressChunkSize;
    // A count left from a larger chunk size is already due.
    size_t counted = (size_t)gFileReadProgressBytesRead;
    // The first piece only fills up the chunk begun by earlier reads. With a chunk of 100, 30
    // bytes counted and 250 wanted, it reads 70 and calls the handler, then reads a full 100 and
    // calls it again, and the last 80 stay in the counter.
    size_t missing = counted < chunkSize ? chunkSize - counted : 0;
    if (remaining >= missing) {
        size_t got = xfileRead(out, 1, missing, stream);
        // A short read ends the job here; what did arrive is still counted towards the next call.
        if (got < missing) {
            gFileReadProgressBytesRead += (int)got;
            return got;
        }
        out += got;
        remaining -= got;
        gFileReadProgressHandler();
        gFileReadProgressBytesRead = 0;

        while (remaining >= chunkSize) {
            got = xfileRead(out, 1, chunkSize, stream);
            out += got;
            remaining -= got;
            if (got < chunkSize) {
                // Plain assignment is enough, because the counter was set to 0 before this loop
                // and full chunks do not touch it.
                gFileReadProgressBytesRead = (int)got;
                return (size_t)(out - (unsigned char *)buffer);
            }
            gFileReadProgressHandler();
        }
    }

    // Reached with less than a chunk left, or directly when the request was too small to complete
    // the current one. The handler is not called for it.
    if (remaining != 0) {
        size_t got = xfileRead(out, 1, remaining, stream);
        out += got;
        gFileReadProgressBytesRead += (int)got;
    }
    return (size_t)(out - (unsigned char *)buffer);
}

int dbGetFileSize(const char *path, int *sizePtr)
{
    XFile *stream = xfileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    long size = xfileGetSize(stream);
    xfileClose(stream);
    // The result is handed out as an int, so a larger size fails and leaves sizePtr untouched.
    if (size < 0 || size > INT_MAX) {
        return -1;
    }
    *sizePtr = (int)size;
    return 0;
}

// The buffer must hold the whole file, since its size is not passed in; dbGetFileSize gives the
// number of bytes needed. No terminator is added.
int dbGetFileContents(const char *path, void *buffer)
{
    XFile *stream = xfileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    long size = xfileGetSize(stream);
    // A short read means the file is not what its size promised: not a success.
    bool ok = size >= 0 && fileReadWithProgress(buffer, (size_t)size, stream) == (size_t)size;
    xfileClose(stream);
    return ok ? 0 : -1;
}

XFile *fileOpen(const char *path, const char *mode)
{
    return xfileOpen(path, mode);
}

int fileClose(XFile *stream)
{
    return xfileClose(stream);
}

size_t fileRead(void *buffer, size_t size, size_t count, XFile *stream)
{
    if (gFileReadProgressHandler == nullptr) {
        return xfileRead(buffer, size, count, stream);
    }
    // The product below must fit in size_t, and the division after it needs a size other than
    // zero. Both cases report no items read.
    if (size == 0 || count > SIZE_MAX / size) {
        return 0;
    }
    // Only whole items are reported: with size 4, 10 bytes read give 2, although the stream has
    // moved past the two odd bytes as well.
    return fileReadWithProgress(buffer, size * count, stream) / size;
}

size_t fileWrite(const void *buffer, size_t size, size_t count, XFile *stream)
{
    return xfileWrite(buffer, size, count, stream);
}

int fileReadChar(XFile *stream)
{
    int ch = xfileReadChar(stream);
    // The end of the file, -1, is no byte and is not counted.
    if (gFileReadProgressHandler != nullptr && ch != -1) {
        gFileReadProgressBytesRead++;
        if (gFileReadProgressBytesRead >= gFileReadProgressChunkSize) {
            gFileReadProgressHandler();
            gFileReadProgressBytesRead = 0;
        }
    }
    return ch;
}

char *fileReadString(char *buffer, int size, XFile *stream)
{
    char *result = xfileReadString(buffer, size, stream);
    if (gFileReadProgressHandler != nullptr && result != nullptr) {
        gFileReadProgressBytesRead += (int)strlen(result);
        // One string can span several chunks, so this loops and keeps the rest. With a chunk of
        // 10, 8 counted and a string of 25, the handler runs three times and 3 remain.
        while (gFileReadProgressBytesRead >= gFileReadProgressChunkSize) {
            gFileReadProgressHandler();
            gFileReadProgressBytesRead -= gFileReadProgressChunkSize;
        }
    }
    return result;
}

int fileWriteString(const char *string, XFile *stream)
{
    return xfileWriteString(string, stream);
}

int filePrintFormatted(XFile *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int rc = xfilePrintFormattedArgs(stream, format, args);
    va_end(args);
    return rc;
}

int fileSeek(XFile *stream, long offset, int origin)
{
    return xfileSeek(stream, offset, origin);
}

long fileTell(XFile *stream)
{
    return xfileTell(stream);
}

void fileRewind(XFile *stream)
{
    xfileRewind(stream);
}

int fileEof(XFile *stream)
{
    return xfileEof(stream);
}

long fileGetSize(XFile *stream)
{
    return xfileGetSize(stream);
}

static uint32_t fileLoadU32(const unsigned char *bytes)
{
    // Built with shifts, so the result is the same on any host byte order. The casts come first
    // because a byte of 128 or more shifted by 24 would not fit in a signed int.
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8)
        | (uint32_t)bytes[3];
}

// The four bytes of a 32-bit value in one read, without progress counting.
static int fileReadU32(XFile *stream, uint32_t *valuePtr)
{
    unsigned char bytes[4];
    if (xfileRead(bytes, 4, 1, stream) != 1) {
        return -1;
    }
    *valuePtr = fileLoadU32(bytes);
    return 0;
}

int fileReadUInt8(XFile *stream, unsigned char *valuePtr)
{
    int ch = fileReadChar(stream);
    if (ch == -1) {
        return -1;
    }
    *valuePtr = (unsigned char)ch;
    return 0;
}

int fileReadUInt16(XFile *stream, unsigned short *valuePtr)
{
    // The high byte comes first: 0x12 then 0x34 gives 0x1234. If the second byte is missing, the
    // first has been consumed but valuePtr is unchanged.
    int high = fileReadChar(stream);
    if (high == -1) {
        return -1;
    }
    int low = fileReadChar(stream);
    if (low == -1) {
        return -1;
    }
    *valuePtr = (unsigned short)(((high & 0xFF) << 8) | (low & 0xFF));
    return 0;
}

int fileReadInt16(XFile *stream, short *valuePtr)
{
    unsigned short value;
    if (fileReadUInt16(stream, &value) == -1) {
        return -1;
    }
    *valuePtr = (short)value;
    // Same 16 bits seen as signed: 0xFFFE from the file becomes -2.
    return 0;
}

int fileReadUInt32(XFile *stream, unsigned int *valuePtr)
{
    uint32_t value;
    if (fileReadU32(stream, &value) == -1) {
        return -1;
    }
    *valuePtr = value;
    return 0;
}

int fileReadInt32(XFile *stream, int *valuePtr)
{
    uint32_t value;
    if (fileReadU32(stream, &value) == -1) {
        return -1;
    }
    *valuePtr = (int)value;
    return 0;
}

int _db_freadInt(XFile *stream, int *valuePtr)
{
    return fileReadInt32(stream, valuePtr);
}

int fileReadFloat(XFile *stream, float *valuePtr)
{
    uint32_t value;
    if (fileReadU32(stream, &value) == -1) {
        return -1;
    }
    // Copies the bits instead of converting the number: the file bytes 3F 80 00 00 give 1.0, where
    // an assignment would give 1065353216.0.
    memcpy(valuePtr, &value, sizeof(*valuePtr));
    return 0;
}

int fileReadBool(XFile *stream, bool *valuePtr)
{
    uint32_t value;
    if (fileReadU32(stream, &value) == -1) {
        return -1;
    }
    *valuePtr = value != 0;
    return 0;
}

static int fileWriteByte(XFile *stream, unsigned char value)
{
    return xfileWriteChar(value, stream) == -1 ? -1 : 0;
}

int fileWriteUInt8(XFile *stream, unsigned char value)
{
    return fileWriteByte(stream, value);
}

int fileWriteUInt16(XFile *stream, unsigned short value)
{
    // If the second write fails after this one, the high byte is already in the file; nothing is
    // taken back.
    if (fileWriteByte(stream, (unsigned char)(value >> 8)) == -1) {
        return -1;
    }
    return fileWriteByte(stream, (unsigned char)value);
}

int fileWriteInt16(XFile *stream, short value)
{
    return fileWriteUInt16(stream, (unsigned short)value);
}

static int fileWriteU32List(XFile *stream, const void *arr, int count);

// The four bytes in one write: a map's records are thousands of these.
int fileWriteUInt32(XFile *stream, unsigned int value)
{
    return fileWriteU32List(stream, &value, 1);
}

int fileWriteInt32(XFile *stream, int value)
{
    return fileWriteUInt32(stream, (unsigned int)value);
}

int _db_fwriteLong(XFile *stream, int value)
{
    return fileWriteInt32(stream, value);
}

int fileWriteFloat(XFile *stream, float value)
{
    uint32_t bits;
    // The mirror of fileReadFloat: the bit pattern is written as an integer, so the value comes
    // back unchanged.
    memcpy(&bits, &value, sizeof(bits));
    return fileWriteUInt32(stream, bits);
}

int fileWriteBool(XFile *stream, bool value)
{
    // True is written as exactly 1, though fileReadBool accepts any non-zero value.
    return fileWriteUInt32(stream, value ? 1 : 0);
}

int fileReadUInt8List(XFile *stream, unsigned char *arr, int count)
{
    // Goes through fileReadChar for each byte, so progress is counted. On failure the elements
    // before the missing one are already filled; a count of zero or less succeeds without reading.
    for (int index = 0; index < count; index++) {
        if (fileReadUInt8(stream, &(arr[index])) == -1) {
            return -1;
        }
    }
    return 0;
}

int fileReadFixedLengthString(XFile *stream, char *string, int length)
{
    // Exactly length bytes are stored and no terminator is added, so a caller that wants a C
    // string must supply one.
    return fileReadUInt8List(stream, (unsigned char *)string, length);
}

int fileReadInt16List(XFile *stream, short *arr, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileReadInt16(stream, &(arr[index])) == -1) {
            return -1;
        }
    }
    return 0;
}

int fileReadUInt16List(XFile *stream, unsigned short *arr, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileReadUInt16(stream, &(arr[index])) == -1) {
            return -1;
        }
    }
    return 0;
}

// One read of all the raw bytes, then each value turned round in place.
static int fileReadU32List(XFile *stream, void *arr, int count)
{
    if (count <= 0) {
        return 0;
    }
    size_t bytesToRead = (size_t)count * 4;
    // On a short read arr may already hold raw bytes in file order, so its contents are of no use
    // after -1.
    if (fileReadWithProgress(arr, bytesToRead, stream) != bytesToRead) {
        return -1;
    }
    unsigned char *bytes = (unsigned char *)arr;
    for (int index = 0; index < count; index++) {
        // The value is assembled completely before its own four bytes are overwritten, which is
        // what lets the conversion run in place. memcpy stores it in the host's order.
        uint32_t value = fileLoadU32(bytes + index * 4);
        memcpy(bytes + index * 4, &value, 4);
    }
    return 0;
}

int fileReadInt32List(XFile *stream, int *arr, int count)
{
    return fileReadU32List(stream, arr, count);
}

int fileReadUInt32List(XFile *stream, unsigned int *arr, int count)
{
    return fileReadU32List(stream, arr, count);
}

int _db_freadIntCount(XFile *stream, int *arr, int count)
{
    return fileReadU32List(stream, arr, count);
}

int fileWriteUInt8List(XFile *stream, const unsigned char *arr, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileWriteUInt8(stream, arr[index]) == -1) {
            return -1;
        }
    }
    return 0;
}

int fileWriteFixedLengthString(XFile *stream, const char *string, int length)
{
    // Reads length bytes from the string without looking for a terminator, so the source must be
    // at least that long.
    return fileWriteUInt8List(stream, (const unsigned char *)string, length);
}

int fileWriteInt16List(XFile *stream, const short *arr, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileWriteInt16(stream, arr[index]) == -1) {
            return -1;
        }
    }
    return 0;
}

int fileWriteUInt16List(XFile *stream, const unsigned short *arr, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileWriteUInt16(stream, arr[index]) == -1) {
            return -1;
        }
    }
    return 0;
}

// Big-endian in blocks: one write per block rather than per number.
static int fileWriteU32List(XFile *stream, const void *arr, int count)
{
    constexpr int BLOCK = 256;
    // The bytes are turned round in this buffer, so the caller's array stays as it was.
    unsigned char bytes[BLOCK * 4];
    const unsigned char *from = (const unsigned char *)arr;
    for (int done = 0; done < count;) {
        // 600 values go out as blocks of 256, 256 and 88. A count of zero or less never enters the
        // loop and succeeds.
        int block = std::min(BLOCK, count - done);
        for (int index = 0; index < block; index++) {
            uint32_t value;
            memcpy(&value, from + (size_t)(done + index) * 4, 4);
            bytes[index * 4] = (unsigned char)(value >> 24);
            bytes[index * 4 + 1] = (unsigned char)(value >> 16);
            bytes[index * 4 + 2] = (unsigned char)(value >> 8);
            bytes[index * 4 + 3] = (unsigned char)value;
        }
        // Blocks written before a failure remain in the file.
        if (xfileWrite(bytes, 1, (size_t)block * 4, stream) != (size_t)block * 4) {
            return -1;
        }
        done += block;
    }
    return 0;
}

int fileWriteInt32List(XFile *stream, const int *arr, int count)
{
    return fileWriteU32List(stream, arr, count);
}

int fileWriteUInt32List(XFile *stream, const unsigned int *arr, int count)
{
    return fileWriteU32List(stream, arr, count);
}

int _db_fwriteLongCount(XFile *stream, const int *arr, int count)
{
    return fileWriteInt32List(stream, arr, count);
}

void fileSetReadProgressHandler(FileReadProgressHandler *handler, int chunkSize)
{
    // A handler is stored only with a positive chunk size. The counting loops depend on that: with
    // a chunk of 0 they would never end. The byte counter is left alone, so a count from the
    // earlier setting carries over.
    if (handler != nullptr && chunkSize > 0) {
        gFileReadProgressHandler = handler;
        gFileReadProgressChunkSize = chunkSize;
    } else {
        gFileReadProgressHandler = nullptr;
        gFileReadProgressChunkSize = 0;
    }
}

static int fileNameCompare(const void *a, const void *b)
{
    // qsort passes pointers to the array's elements, which are themselves string pointers, hence
    // the extra level. Ignoring case puts names that differ only in case next to each other, as
    // the duplicate search needs.
    return compat_stricmp(*(const char *const *)a, *(const char *const *)b);
}

// Returns the number of usable names at the front of the array. A 0 can mean failure, with
// namesPtr untouched, or that no name was kept; in the second case the list is registered and
// still has to go to fileNameListFree.
int fileNameListInit(const char *pattern, char ***namesPtr, int unused1, int unused2)
{
    (void)unused1;
    (void)unused2;

    XList *list = (XList *)calloc(1, sizeof(*list));
    if (list == nullptr) {
        return 0;
    }
    if (!xlistInit(pattern, list)) {
        free(list);
        return 0;
    }

    char **names = list->names;
    int total = list->count;
    if (total > 1) {
        qsort(names, total, sizeof(*names), fileNameCompare);
    }

    // Final order: kept names, dropped names, duplicates; the array keeps them all for freeing.
    char **rest = total > 0 ? (char **)malloc(sizeof(*rest) * total) : nullptr;
    if (total > 0 && rest == nullptr) {
        xlistFree(list);
        free(list);
        return 0;
    }

    int distinct = 0;
    int duplicates = 0;
    for (int index = 0; index < total; index++) {
        // Comparing with the last distinct name is enough, since equal names are neighbours after
        // the sort. From a.txt, A.TXT and b.txt one of the first two stays and the other goes to
        // the end of rest.
        if (distinct > 0 && compat_stricmp(names[distinct - 1], names[index]) == 0) {
            rest[total - 1 - duplicates++] = names[index];
        } else {
            names[distinct++] = names[index];
        }
    }

    // For a pattern that starts with a star, names that have a directory part are dropped below;
    // other patterns keep them and lose just the directory.
    bool starPattern = pattern[0] == '*';
    int kept = 0;
    int dropped = 0;
    for (int index = 0; index < distinct; index++) {
        char *name = names[index];
        compat_windows_path_to_native(name);

        char dir[COMPAT_MAX_DIR];
        char fileName[COMPAT_MAX_FNAME];
        char extension[COMPAT_MAX_EXT];
        compat_splitpath(name, nullptr, dir, fileName, extension);
        if (starPattern && dir[0] != '\0') {
            // Dropped names fill rest from the front and duplicates from the back. Together they
            // number at most total, so the two never meet.
            rest[dropped++] = name;
            continue;
        }
        // The bare name is never longer than the path it came from.
        snprintf(name, strlen(name) + 1, "%s%s", fileName, extension);
        // Writing into the array being read is fine here because kept never runs ahead of index.
        names[kept++] = name;
    }
    if (dropped > 0) {
        // With 5 names, 1 duplicate and 1 dropped, slots 0..2 hold the kept names, slot 3 the
        // dropped one and slot 4 the duplicate, so every pointer is back in the array exactly
        // once.
        memcpy(&(names[kept]), rest, sizeof(*names) * dropped);
    }
    // Duplicates were stored from the end backwards; put them back in sorted order.
    for (int index = 0; index < duplicates; index++) {
        names[kept + dropped + index] = rest[total - 1 - index];
    }
    free(rest);

    // Registered so that fileNameListFree can find the list from the array pointer alone.
    list->next = gFileListHead;
    gFileListHead = list;
    *namesPtr = names;
    return kept;
}

int fileNameListFree(char ***namesPtr, int unused)
{
    (void)unused;

    XList *previous = nullptr;
    for (XList *list = gFileListHead; list != nullptr; previous = list, list = list->next) {
        // The array pointer is the key, so the caller must pass back the one fileNameListInit
        // gave. An unknown pointer frees nothing and still returns 0.
        if (list->names == *namesPtr) {
            if (previous != nullptr) {
                previous->next = list->next;
            } else {
                gFileListHead = list->next;
            }
            xlistFree(list);
            free(list);
            // Leaving at once is required: the loop's step would read list->next from the freed
            // node.
            break;
        }
    }
    return 0;
}
