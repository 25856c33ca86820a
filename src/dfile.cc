// Archive layout (little-endian, unlike every other format of the game):
//
//   [leading bytes] member data ... | u32 N | N entries | u32 D | u32 A |
//   entry: u32 name length L, L name bytes (no terminator), u8 compressed (1 = zlib),
//          u32 unpacked size, u32 stored size, u32 offset (from file size - A)
//   D counts the entry-count word and the entries; A counts the archive from its first byte.
//
// Archives are downloaded as patches and mods, so every count, length and offset is checked
// against the file before it is used.
#include "dfile.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "debug.h"
#include "wildcard.h"

// Opens an archive's directory into memory and serves its members as read-only streams that behave
// much like stdio files. dbaseOpen checks the trailer, parses the entries and adds a sorted index
// when the listed order cannot be searched; dfileOpen then looks a member up and gives it its own
// file handle and, if packed, its own zlib state. Read, character and seek calls all keep
// stream->position, a count of unpacked bytes, in step with the file handle, the inflated block
// and the one held-back character. Open streams hang on the archive's dfileHead list, so the
// archive must outlive them, and dbaseClose closes those that remain.
static constexpr int DBASE_TRAILER_SIZE = 8;
static constexpr int DBASE_MIN_ENTRY_SIZE = 4 + 1 + 1 + 4 + 4 + 4;  // a one-character name

// Deflate cannot expand data more than 1032:1; a bigger claim is a lie that would make callers
// allocate for nothing.
static constexpr int64_t DBASE_MAX_INFLATE_RATIO = 1032;
// Gives very small members some room above the plain ratio: 10 stored bytes may claim up to 10 *
// 1032 + 1024 = 11344 unpacked bytes.
static constexpr int64_t DBASE_INFLATE_SLACK = 1024;

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of the
// pointer matters. The casts come before the shifts because a top byte of 0x80 or more, shifted by
// 24 as an int, would run into the sign bit. Bytes 10 01 00 00 (hex) give 0x110, which is 272.
static uint32_t dbaseLoadU32(const unsigned char *bytes)
{
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16)
        | ((uint32_t)bytes[3] << 24);
}

// Also takes a half-built archive from a failed dbaseOpen: the struct comes from calloc, so
// whatever was not reached is still null. It does not look at open streams; dbaseClose has to
// close them first.
static void dbaseFree(DBase *dbase)
{
    if (dbase == nullptr) {
        return;
    }
    if (dbase->entries != nullptr && dbase->entriesLength > 0) {
        // Every name lives in one block that starts at the first entry's name.
        free(dbase->entries[0].path);
    }
    free(dbase->sortedEntries);
    free(dbase->entries);
    free(dbase->nativePath);
    free(dbase->path);
    free(dbase);
}

// Parses the directory held in memory; false (logged) when it does not fit the file.
static bool dbaseParseDirectory(DBase *dbase, const unsigned char *directory, uint32_t size,
    int64_t dataLimit, const char *filePath)
{
    // Reading the count needs at least 4 bytes, which dbaseOpen ensures by refusing a smaller
    // directory size.
    uint32_t count = dbaseLoadU32(directory);
    uint32_t offset = 4;
    // Dividing the space instead of multiplying the count keeps a huge count from overflowing. A
    // 40-byte directory has 36 bytes after the count word and so can hold at most 36 / 18 = 2
    // entries.
    if (count > (size - 4) / DBASE_MIN_ENTRY_SIZE) {
        debugPrint("\nError: dbaseOpen: %s: %u entries do not fit the directory", filePath, count);
        return false;
    }
    // An empty archive is valid: entries stays null and entriesLength 0, and dfileOpen turns such
    // an archive away before any lookup.
    if (count == 0) {
        return true;
    }

    DBaseEntry *entries = (DBaseEntry *)calloc(count, sizeof(*entries));
    // Each entry takes at least its name length plus 17 bytes in the directory, so the names
    // and their terminators fit in a block of the directory's size.
    char *names = (char *)malloc(size);
    if (entries == nullptr || names == nullptr) {
        free(entries);
        free(names);
        debugPrint("\nError: dbaseOpen: %s: out of memory", filePath);
        return false;
    }
    // The archive takes ownership before the loop starts, so each failure below can simply return
    // false and leave the freeing to dbaseFree. The name block must already hang on
    // entries[0].path, since that is where dbaseFree looks for it, even when entry 0 itself is the
    // bad one.
    dbase->entries = entries;
    dbase->entriesLength = (int)count;
    entries[0].path = names;

    char *nextName = names;
    for (uint32_t index = 0; index < count; index++) {
        DBaseEntry *entry = &(entries[index]);
        // offset never passes size, so this unsigned subtraction cannot wrap. The count check
        // above only covers one-character names; longer ones can still use up the directory early.
        if (size - offset < 4) {
            goto truncated;
        }
        uint32_t nameLength = dbaseLoadU32(directory + offset);
        offset += 4;
        // The upper limit has two uses: nameLength + 13 below cannot overflow, and a name with its
        // terminator fits the COMPAT_MAX_PATH buffers used by dbaseFindNextEntry.
        if (nameLength == 0 || nameLength >= COMPAT_MAX_PATH) {
            debugPrint("\nError: dbaseOpen: %s: entry %u has a name of %u bytes", filePath, index,
                nameLength);
            return false;
        }
        // The 13 bytes after the name are the compressed flag (1) and three 32-bit fields (12).
        if (size - offset < nameLength + 13) {
            goto truncated;
        }
        // Names become C strings, so a zero byte inside one would cut it short and the entry would
        // be compared under a different name than the one listed.
        if (memchr(directory + offset, '\0', nameLength) != nullptr) {
            debugPrint(
                "\nError: dbaseOpen: %s: entry %u has a name with a zero byte", filePath, index);
            return false;
        }
        memcpy(nextName, directory + offset, nameLength);
        nextName[nameLength] = '\0';
        entry->path = nextName;
        nextName += nameLength + 1;
        offset += nameLength;

        entry->compressed = directory[offset];
        uint32_t uncompressedSize = dbaseLoadU32(directory + offset + 1);
        uint32_t dataSize = dbaseLoadU32(directory + offset + 5);
        uint32_t dataOffset = dbaseLoadU32(directory + offset + 9);
        offset += 13;

        // The fields are stored as int, so each must fit one before it is narrowed. The sum is
        // taken in 64 bits: two values near INT_MAX would overflow an int and could pass the limit
        // test.
        bool valid = uncompressedSize <= INT_MAX && dataSize <= INT_MAX && dataOffset <= INT_MAX
            && (int64_t)dataOffset + dataSize <= dataLimit;
        if (valid) {
            if (entry->compressed == 1) {
                valid = uncompressedSize
                    <= (int64_t)dataSize * DBASE_MAX_INFLATE_RATIO + DBASE_INFLATE_SLACK;
            } else {
                // Any flag other than 1 means the bytes are stored as they are. Reads of such a
                // member are bounded by its unpacked size alone, so a size above the stored one
                // would let them run on into the data that follows.
                valid = uncompressedSize <= dataSize;
            }
        }
        if (!valid) {
            debugPrint(
                "\nError: dbaseOpen: %s: entry %s lies outside the archive", filePath, entry->path);
            return false;
        }
        entry->uncompressedSize = (int)uncompressedSize;
        entry->dataSize = (int)dataSize;
        entry->dataOffset = (int)dataOffset;
    }
    return true;

truncated:
    debugPrint("\nError: dbaseOpen: %s: the directory is truncated", filePath);
    return false;
}

// qsort passes pointers to the array's elements, and the elements are themselves pointers, hence
// the double indirection.
static int dbaseCompareEntryPointers(const void *a, const void *b)
{
    const DBaseEntry *entryA = *(const DBaseEntry *const *)a;
    const DBaseEntry *entryB = *(const DBaseEntry *const *)b;
    int order = compat_stricmp(entryA->path, entryB->path);
    if (order != 0) {
        return order;
    }
    // Names equal but for letter case keep their listed order, whatever qsort does.
    return entryA < entryB ? -1 : entryA > entryB ? 1 : 0;
}

// Lookups binary-search the directory, so one out of order would silently miss members: such a
// directory gets a sorted index of its own. False (logged) when memory runs out.
static bool dbaseIndexUnsortedDirectory(DBase *dbase, const char *filePath)
{
    // Stops at the first neighbouring pair that is out of order; equal names count as ordered.
    // Starting at 1 makes archives of zero or one entry pass without a comparison. When all is in
    // order sortedEntries stays null, and that null is what tells dbaseFindEntry to search the
    // entries directly.
    int index = 1;
    while (index < dbase->entriesLength
        && compat_stricmp(dbase->entries[index - 1].path, dbase->entries[index].path) <= 0) {
        index++;
    }
    if (index >= dbase->entriesLength) {
        return true;
    }

    dbase->sortedEntries =
        (DBaseEntry **)malloc(sizeof(*dbase->sortedEntries) * (size_t)dbase->entriesLength);
    if (dbase->sortedEntries == nullptr) {
        debugPrint("\nError: dbaseOpen: %s: out of memory", filePath);
        return false;
    }
    // Only pointers are sorted. The entries keep their listed order, which dbaseFindNextEntry
    // walks, and entries[0] keeps the address of the name block.
    for (index = 0; index < dbase->entriesLength; index++) {
        dbase->sortedEntries[index] = &(dbase->entries[index]);
    }
    qsort(dbase->sortedEntries, (size_t)dbase->entriesLength, sizeof(*dbase->sortedEntries),
        dbaseCompareEntryPointers);
    debugPrint(
        "\nWarning: dbaseOpen: %s: the directory is not sorted; using a sorted index", filePath);
    return true;
}

// Returns an archive to be released with dbaseClose, or null. The file is open only while the
// directory is read; each dfileOpen opens it again through nativePath.
DBase *dbaseOpen(const char *filePath)
{
    if (filePath == nullptr || strlen(filePath) >= COMPAT_MAX_PATH) {
        return nullptr;
    }

    char nativePath[COMPAT_MAX_PATH];
    strcpy(nativePath, filePath);
    compat_windows_path_to_native(nativePath);
    compat_resolve_path(nativePath);

    // Folders are offered here too: they are simply not archives.
    struct stat st;
    if (stat(nativePath, &st) != 0 || !S_ISREG(st.st_mode)) {
        return nullptr;
    }

    FILE *stream = fopen(nativePath, "rb");
    if (stream == nullptr) {
        return nullptr;
    }

    // These stand before the first goto because C++ does not allow a jump past an initialised
    // variable. The nulls let the fail path free both at any stage.
    DBase *dbase = nullptr;
    unsigned char *directory = nullptr;
    unsigned char trailer[DBASE_TRAILER_SIZE];
    int64_t fileSize;
    uint32_t directorySize;
    uint32_t archiveSize;
    int64_t directoryStart;

    if (fseeko(stream, 0, SEEK_END) != 0 || (fileSize = ftello(stream)) < 0) {
        debugPrint("\nError: dbaseOpen: %s: cannot take the file size", filePath);
        goto fail;
    }
    // Offsets and sizes are kept as int throughout, so a file beyond that range is refused before
    // any of them is computed.
    if (fileSize > INT_MAX) {
        debugPrint("\nError: dbaseOpen: %s: too large for an archive", filePath);
        goto fail;
    }
    // The shortest archive is 12 bytes: the 8-byte trailer and an entry count of zero.
    if (fileSize < DBASE_TRAILER_SIZE + 4) {
        debugPrint("\nError: dbaseOpen: %s: too short for an archive", filePath);
        goto fail;
    }
    if (fseeko(stream, fileSize - DBASE_TRAILER_SIZE, SEEK_SET) != 0
        || fread(trailer, sizeof(trailer), 1, stream) != 1) {
        debugPrint("\nError: dbaseOpen: %s: cannot read the trailer", filePath);
        goto fail;
    }
    directorySize = dbaseLoadU32(trailer);
    archiveSize = dbaseLoadU32(trailer + 4);
    // The archive must hold at least its directory and trailer, and both sizes must lie within the
    // file. This keeps directoryStart and dataOffset from going negative and puts dataOffset at or
    // before directoryStart.
    if (directorySize < 4 || directorySize > fileSize - DBASE_TRAILER_SIZE
        || archiveSize < (int64_t)directorySize + DBASE_TRAILER_SIZE || archiveSize > fileSize) {
        debugPrint("\nError: dbaseOpen: %s: bad directory size %u or archive size %u", filePath,
            directorySize, archiveSize);
        goto fail;
    }
    // With a file of 1000 bytes, D = 100 and A = 600, the directory starts at 1000 - 8 - 100 = 892
    // and the archive at 400, which leaves 492 bytes for member data.
    directoryStart = fileSize - DBASE_TRAILER_SIZE - directorySize;

    directory = (unsigned char *)malloc(directorySize);
    dbase = (DBase *)calloc(1, sizeof(*dbase));
    if (directory == nullptr || dbase == nullptr) {
        debugPrint("\nError: dbaseOpen: %s: out of memory", filePath);
        goto fail;
    }
    if (fseeko(stream, directoryStart, SEEK_SET) != 0
        || fread(directory, directorySize, 1, stream) != 1) {
        debugPrint("\nError: dbaseOpen: %s: cannot read the directory", filePath);
        goto fail;
    }

    // Non-zero when other bytes precede the archive in the file. Entry offsets count from here, so
    // it is added to each of them at every seek.
    dbase->dataOffset = (int)(fileSize - archiveSize);
    // Member data lie between the archive's start and its directory.
    if (!dbaseParseDirectory(
            dbase, directory, directorySize, directoryStart - dbase->dataOffset, filePath)
        || !dbaseIndexUnsortedDirectory(dbase, filePath)) {
        goto fail;
    }

    dbase->path = strdup(filePath);
    dbase->nativePath = strdup(nativePath);
    if (dbase->path == nullptr || dbase->nativePath == nullptr) {
        debugPrint("\nError: dbaseOpen: %s: out of memory", filePath);
        goto fail;
    }

    free(directory);
    fclose(stream);
    return dbase;

fail:
    dbaseFree(dbase);
    free(directory);
    fclose(stream);
    return nullptr;
}

// Invalidates every stream still open on the archive. dfileClose takes the stream off the list, so
// the head moves on and the loop ends; the streams go first because unlinking them still reads the
// archive. Returns false only for null.
bool dbaseClose(DBase *dbase)
{
    if (dbase == nullptr) {
        return false;
    }
    while (dbase->dfileHead != nullptr) {
        dfileClose(dbase->dfileHead);
    }
    dbaseFree(dbase);
    return true;
}

bool dbaseFindFirstEntry(DBase *dbase, DFileFindData *findFileData, const char *pattern)
{
    if (strlen(pattern) >= sizeof(findFileData->pattern)) {
        return false;
    }
    strcpy(findFileData->pattern, pattern);
    // Member paths separate folders with '\\', which the matcher reads as a quote: a pattern
    // with a folder part could never match. Both sides are matched with '/' instead.
    compat_windows_path_to_native(findFileData->pattern);
    // The search resumes one past this index, so -1 makes it begin at entry 0.
    findFileData->index = -1;
    return dbaseFindNextEntry(dbase, findFileData);
}

// Walks the entries in listed order and can be called until it returns false. Only a local copy of
// the name gets its separators changed; fileName receives the name as the archive spells it.
bool dbaseFindNextEntry(DBase *dbase, DFileFindData *findFileData)
{
    for (int index = findFileData->index + 1; index < dbase->entriesLength; index++) {
        DBaseEntry *entry = &(dbase->entries[index]);
        char path[COMPAT_MAX_PATH];
        strcpy(path, entry->path);
        compat_windows_path_to_native(path);
        if (fpattern_match(findFileData->pattern, path)) {
            // Names are shorter than COMPAT_MAX_PATH (checked at open).
            strcpy(findFileData->fileName, entry->path);
            findFileData->index = index;
            return true;
        }
    }
    // Parks the search past the last entry, so further calls also return false.
    findFileData->index = dbase->entriesLength;
    return false;
}

bool dbaseFindClose(DBase *dbase, DFileFindData *findFileData)
{
    (void)dbase;
    (void)findFileData;
    return true;
}

// bsearch passes the key first and the element second, so this cannot serve as a qsort comparison,
// where both arguments are elements.
int dbaseFindEntryByFilePath(const void *key, const void *entry)
{
    return compat_stricmp((const char *)key, ((const DBaseEntry *)entry)->path);
}

static int dbaseFindEntryPointerByFilePath(const void *key, const void *entry)
{
    return dbaseFindEntryByFilePath(key, *(const DBaseEntry *const *)entry);
}

// Both searches compare with compat_stricmp, the function the order was checked or sorted with;
// changing it in one place only would make lookups miss. If several entries compare equal, bsearch
// does not promise which one is found.
static DBaseEntry *dbaseFindEntry(DBase *dbase, const char *filePath)
{
    if (dbase->sortedEntries == nullptr) {
        return (DBaseEntry *)bsearch(filePath, dbase->entries, (size_t)dbase->entriesLength,
            sizeof(*dbase->entries), dbaseFindEntryByFilePath);
    }
    DBaseEntry **found =
        (DBaseEntry **)bsearch(filePath, dbase->sortedEntries, (size_t)dbase->entriesLength,
            sizeof(*dbase->sortedEntries), dbaseFindEntryPointerByFilePath);
    return found != nullptr ? *found : nullptr;
}

static void dfileUnlink(DFile *stream)
{
    // Follows the address of each link rather than the stream itself, so removing the head needs
    // no case of its own.
    DFile **link = &(stream->dbase->dfileHead);
    while (*link != nullptr) {
        if (*link == stream) {
            *link = stream->next;
            break;
        }
        link = &((*link)->next);
    }
}

// Puts the member back at its first byte; false on a failed seek or zlib call.
static bool dfileRestart(DFile *stream)
{
    // Two offsets add up: an archive starting at byte 400 with a member at 50 puts the file handle
    // at 450.
    if (fseek(stream->stream, (long)stream->dbase->dataOffset + stream->entry->dataOffset, SEEK_SET)
        != 0) {
        return false;
    }
    // The reset keeps zlib's allocated state but forgets its progress. Input left in the buffer
    // belongs to the old place in the file, so avail_in is cleared to make dfileInflate read
    // afresh.
    if (stream->entry->compressed == 1) {
        if (inflateReset(stream->decompressionStream) != Z_OK) {
            return false;
        }
        stream->decompressionStream->avail_in = 0;
    }
    // These must go back together with the file handle: a stale compressedBytesRead would end the
    // input early, and leftover inflated or held-back bytes would be delivered ahead of the
    // member's first byte.
    stream->compressedBytesRead = 0;
    stream->outputStart = 0;
    stream->outputEnd = 0;
    stream->position = 0;
    stream->flags &= ~(DFILE_EOF | DFILE_HAS_CHARACTER);
    return true;
}

DFile *dfileOpen(DBase *dbase, const char *filePath, const char *mode)
{
    // Archives serve reads only; an update mode must land in a folder.
    if (dbase == nullptr || dbase->entriesLength == 0 || mode[0] != 'r'
        || strchr(mode, '+') != nullptr) {
        return nullptr;
    }

    DBaseEntry *entry = dbaseFindEntry(dbase, filePath);
    if (entry == nullptr) {
        return nullptr;
    }

    DFile *stream = (DFile *)calloc(1, sizeof(*stream));
    if (stream == nullptr) {
        return nullptr;
    }
    // Linked before anything can fail, so the fail path always has to unlink before it frees. The
    // stream borrows the entry and the archive and owns neither.
    stream->dbase = dbase;
    stream->entry = entry;
    stream->next = dbase->dfileHead;
    dbase->dfileHead = stream;

    // Each stream has a file handle of its own, so members of one archive can be read in turn
    // without disturbing each other's place.
    stream->stream = fopen(dbase->nativePath, "rb");
    if (stream->stream == nullptr) {
        goto fail;
    }
    if (fseek(stream->stream, (long)dbase->dataOffset + entry->dataOffset, SEEK_SET) != 0) {
        goto fail;
    }

    if (entry->compressed == 1) {
        // The zeroed struct matters: null allocator fields make zlib use its default ones, and
        // inflateInit sees no pending input.
        stream->decompressionStream = (z_streamp)calloc(1, sizeof(z_stream));
        stream->decompressionBuffer = (unsigned char *)malloc(DFILE_INPUT_BUFFER_SIZE);
        if (stream->decompressionStream == nullptr || stream->decompressionBuffer == nullptr) {
            goto fail;
        }
        if (inflateInit(stream->decompressionStream) != Z_OK) {
            // Nothing to end: a failed init leaves no state.
            free(stream->decompressionStream);
            stream->decompressionStream = nullptr;
            goto fail;
        }
    }

    // Only a t in second place turns on folding of CR LF: "rt" does, while "r" and "rb" deliver
    // the bytes unchanged.
    if (mode[1] == 't') {
        stream->flags |= DFILE_TEXT;
    }
    return stream;

fail:
    if (stream->decompressionStream != nullptr) {
        inflateEnd(stream->decompressionStream);
        free(stream->decompressionStream);
    }
    free(stream->decompressionBuffer);
    if (stream->stream != nullptr) {
        fclose(stream->stream);
    }
    dfileUnlink(stream);
    free(stream);
    return nullptr;
}

// Frees everything whatever zlib reports; a failing inflateEnd only turns the result into -1. The
// archive must still exist, since unlinking goes through stream->dbase.
int dfileClose(DFile *stream)
{
    int rc = 0;
    if (stream->decompressionStream != nullptr) {
        if (inflateEnd(stream->decompressionStream) != Z_OK) {
            rc = -1;
        }
        free(stream->decompressionStream);
    }
    free(stream->decompressionBuffer);
    free(stream->outputBuffer);
    fclose(stream->stream);
    dfileUnlink(stream);
    free(stream);
    return rc;
}

// Inflates up to size bytes into out; the number produced (short on a fault or at the end).
static size_t dfileInflate(DFile *stream, unsigned char *out, size_t size)
{
    z_streamp zs = stream->decompressionStream;
    zs->next_out = out;
    zs->avail_out = (uInt)size;
    do {
        if (zs->avail_in == 0) {
            // Input is capped at the member's stored size, so a damaged stream cannot draw
            // compressed bytes from its neighbour.
            int bytesToRead = stream->entry->dataSize - stream->compressedBytesRead;
            if (bytesToRead > DFILE_INPUT_BUFFER_SIZE) {
                bytesToRead = DFILE_INPUT_BUFFER_SIZE;
            }
            if (bytesToRead <= 0
                || fread(stream->decompressionBuffer, bytesToRead, 1, stream->stream) != 1) {
                break;
            }
            zs->next_in = stream->decompressionBuffer;
            zs->avail_in = bytesToRead;
            stream->compressedBytesRead += bytesToRead;
        }
        // The end of the zlib stream leaves the loop here just like a fault. The caller tells them
        // apart only by the count: 4096 bytes asked for with 96 of room left gives 4000.
        if (inflate(zs, Z_NO_FLUSH) != Z_OK) {
            break;
        }
    } while (zs->avail_out != 0);
    return size - zs->avail_out;
}

// Produces size bytes of a compressed member into ptr, held-back character first. Leaves the
// position to the caller; false when the bytes could not all be produced.
static bool dfileReadCompressed(DFile *stream, void *ptr, size_t size)
{
    // Bytes are taken in member order: first the held-back character, then what is left of the
    // inflated block, then new output. Changing this order would shuffle the data.
    unsigned char *out = (unsigned char *)ptr;
    if (size != 0 && (stream->flags & DFILE_HAS_CHARACTER) != 0) {
        *out++ = (unsigned char)stream->ungotten;
        stream->flags &= ~DFILE_HAS_CHARACTER;
        size--;
    }

    size_t ready = (size_t)(stream->outputEnd - stream->outputStart);
    if (ready > size) {
        ready = size;
    }
    if (ready != 0) {
        memcpy(out, stream->outputBuffer + stream->outputStart, ready);
        stream->outputStart += (int)ready;
        out += ready;
        size -= ready;
    }
    if (size == 0) {
        return true;
    }

    // Character and line reads would cost one inflate call per byte: small requests are
    // served from a block inflated ahead, never past the member's end.
    if (size < DFILE_SMALL_READ_SIZE) {
        if (stream->outputBuffer == nullptr) {
            stream->outputBuffer = (unsigned char *)malloc(DFILE_OUTPUT_BUFFER_SIZE);
        }
        // By now the old block is used up, so it may be overwritten. If it could not be allocated,
        // the request falls through to the direct inflate below, which is slower but gives the
        // same bytes.
        if (stream->outputBuffer != nullptr) {
            size_t delivered = (size_t)(out - (unsigned char *)ptr);
            // position has not yet been moved for bytes handed out in this call, so they are
            // subtracted here. In a 10000-byte member at position 4000 with 3 bytes delivered,
            // 5997 are left to inflate.
            size_t left = (size_t)(stream->entry->uncompressedSize - stream->position) - delivered;
            size_t wanted = left < DFILE_OUTPUT_BUFFER_SIZE ? left : DFILE_OUTPUT_BUFFER_SIZE;
            size_t produced = dfileInflate(stream, stream->outputBuffer, wanted);
            stream->outputStart = 0;
            stream->outputEnd = (int)produced;
            // Relies on DFILE_SMALL_READ_SIZE being no larger than DFILE_OUTPUT_BUFFER_SIZE;
            // otherwise a block could be full and still too short for the request.
            if (produced < size) {
                return false;
            }
            memcpy(out, stream->outputBuffer, size);
            stream->outputStart = (int)size;
            return true;
        }
    }

    return dfileInflate(stream, out, size) == size;
}

size_t dfileRead(void *ptr, size_t size, size_t count, DFile *stream)
{
    if ((stream->flags & (DFILE_EOF | DFILE_ERROR)) != 0 || size == 0) {
        return 0;
    }

    size_t remaining = (size_t)(stream->entry->uncompressedSize - stream->position);
    size_t bytesToRead = size * count;
    // Detects a product that wrapped and replaces it with the largest value, which the next test
    // cuts to what remains. Testing count first avoids a division by zero.
    if (count != 0 && bytesToRead / count != size) {
        bytesToRead = SIZE_MAX;
    }
    // EOF is set only when more is asked for than remains, not by a read that ends exactly at the
    // last byte. With 30 bytes left, 10 items of 4 bytes read all 30, set EOF and return 7 whole
    // items.
    if (remaining < bytesToRead) {
        stream->flags |= DFILE_EOF;
        bytesToRead = remaining;
    }

    if (stream->entry->compressed == 1) {
        if (!dfileReadCompressed(stream, ptr, bytesToRead)) {
            stream->flags |= DFILE_ERROR;
            return 0;
        }
        stream->position += (int)bytesToRead;
        return bytesToRead / size;
    }

    // Reading in units of one byte yields the exact number of bytes, so position stays right even
    // when the last item is incomplete.
    size_t bytesRead = fread(ptr, 1, bytesToRead, stream->stream);
    stream->position += (int)bytesRead;
    return bytesRead / size;
}

size_t dfileWrite(const void *ptr, size_t size, size_t count, DFile *stream)
{
    (void)ptr;
    (void)size;
    (void)count;
    (void)stream;
    return 0;
}

// The next byte of the member without text folding; -1 at its end or on a fault.
static int dfileReadByte(DFile *stream)
{
    // The file handle itself does not stop at the member's end, as other data follow there; this
    // test is what ends a stored member.
    if (stream->position >= stream->entry->uncompressedSize) {
        return -1;
    }
    if (stream->entry->compressed == 1) {
        unsigned char ch;
        if (!dfileReadCompressed(stream, &ch, 1)) {
            return -1;
        }
        stream->position++;
        return ch;
    }
    int ch = fgetc(stream->stream);
    if (ch == EOF) {
        return -1;
    }
    stream->position++;
    return ch;
}

// Read a character with text folding; -1 without touching the flags.
static int dfileReadCharInternal(DFile *stream)
{
    int ch = dfileReadByte(stream);
    if (ch != '\r' || (stream->flags & DFILE_TEXT) == 0) {
        return ch;
    }
    // A CR that is the member's last byte has no partner and is returned as it is.
    if (stream->position >= stream->entry->uncompressedSize) {
        return ch;
    }

    if (stream->entry->compressed == 1) {
        unsigned char next;
        // Peeks at the byte after the CR without counting it yet. An LF is consumed and counted,
        // so the pair moves position by 2 while one character is returned; any other byte is held
        // back and counted when it is next read.
        if (!dfileReadCompressed(stream, &next, 1)) {
            return ch;
        }
        if (next == '\n') {
            stream->position++;
            return '\n';
        }
        stream->ungotten = next;
        stream->flags |= DFILE_HAS_CHARACTER;
        return ch;
    }

    // For stored members stdio's own one-character pushback does the holding, so the later fread
    // or fgetc delivers the byte again.
    int next = fgetc(stream->stream);
    if (next == '\n') {
        stream->position++;
        return '\n';
    }
    if (next != EOF) {
        ungetc(next, stream->stream);
    }
    return ch;
}

int dfileReadChar(DFile *stream)
{
    if ((stream->flags & (DFILE_EOF | DFILE_ERROR)) != 0) {
        return -1;
    }
    int ch = dfileReadCharInternal(stream);
    if (ch == -1) {
        stream->flags |= DFILE_EOF;
    }
    return ch;
}

char *dfileReadString(char *string, int size, DFile *stream)
{
    // One place is kept for the terminator, so a size of 1 or less has no room for text and leaves
    // the buffer untouched.
    if ((stream->flags & (DFILE_EOF | DFILE_ERROR)) != 0 || size - 1 <= 0) {
        return nullptr;
    }

    int length = 0;
    while (length < size - 1) {
        int ch = dfileReadCharInternal(stream);
        if (ch == -1) {
            break;
        }
        string[length++] = (char)ch;
        if (ch == '\n') {
            break;
        }
    }

    // Null means nothing was read at all. A last line without a newline is still returned, and a
    // newline that was read stays in the string.
    if (length == 0) {
        return nullptr;
    }
    string[length] = '\0';
    return string;
}

int dfileWriteChar(int ch, DFile *stream)
{
    (void)ch;
    (void)stream;
    return -1;
}

int dfileWriteString(const char *string, DFile *stream)
{
    (void)string;
    (void)stream;
    return -1;
}

int dfilePrintFormattedArgs(DFile *stream, const char *format, va_list args)
{
    (void)stream;
    (void)format;
    (void)args;
    return -1;
}

// Inflates and drops bytes up to the target, in blocks rather than a character at a time.
static bool dfileSkipCompressed(DFile *stream, long target)
{
    unsigned char scratch[4096];
    while (stream->position < target) {
        long chunk = target - stream->position;
        if (chunk > (long)sizeof(scratch)) {
            chunk = sizeof(scratch);
        }
        if (!dfileReadCompressed(stream, scratch, (size_t)chunk)) {
            return false;
        }
        stream->position += (int)chunk;
    }
    return true;
}

// Returns 0 on success and 1 on refusal or failure. Stored members seek directly; compressed ones
// can only move forward by inflating, so going back means starting over from the first byte.
int dfileSeek(DFile *stream, long offset, int origin)
{
    if ((stream->flags & DFILE_ERROR) != 0) {
        return 1;
    }
    if ((stream->flags & DFILE_TEXT) != 0 && offset != 0 && origin != SEEK_SET) {
        return 1;
    }

    long target;
    switch (origin) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = stream->position + offset;
            break;
        case SEEK_END:
            target = stream->entry->uncompressedSize + offset;
            break;
        default:
            return 1;
    }
    // The target must be an existing byte, so the end itself is refused: in a 100-byte member
    // SEEK_END with offset 0 gives 100 and fails, while -1 gives 99 and works. An empty member
    // accepts no target.
    if (target < 0 || target >= stream->entry->uncompressedSize) {
        return 1;
    }

    if (target == stream->position) {
        stream->flags &= ~DFILE_EOF;
        return 0;
    }

    if (target == 0) {
        if (!dfileRestart(stream)) {
            stream->flags |= DFILE_ERROR;
            return 1;
        }
        return 0;
    }

    if (stream->entry->compressed == 1) {
        if (target < stream->position) {
            if (!dfileRestart(stream)) {
                stream->flags |= DFILE_ERROR;
                return 1;
            }
            stream->flags &= ~DFILE_ERROR;
        }

        // Skipping by blocks visits the same positions as skipping by characters up to the
        // byte before the target; the last character decides whether a CR LF pair carries
        // the position past it.
        long blockTarget = target - 1;
        // In text mode with target 10, blocks go up to 9 and one character is then read; if bytes
        // 9 and 10 are CR LF, the position ends at 11. Without folding the blocks reach the target
        // and the loop below does nothing.
        if ((stream->flags & DFILE_TEXT) == 0) {
            blockTarget = target;
        }
        if (stream->position < blockTarget) {
            if (!dfileSkipCompressed(stream, blockTarget)) {
                return 1;
            }
        }
        while (stream->position < target) {
            if (dfileReadCharInternal(stream) == -1) {
                return 1;
            }
        }
        stream->flags &= ~DFILE_EOF;
        return 0;
    }

    // Seeking the file handle also drops a character pushed back with ungetc, so no old byte shows
    // up at the new place.
    if (fseek(stream->stream, (long)stream->dbase->dataOffset + stream->entry->dataOffset + target,
            SEEK_SET)
        != 0) {
        stream->flags |= DFILE_ERROR;
        return 1;
    }
    stream->position = (int)target;
    stream->flags &= ~DFILE_EOF;
    return 0;
}

// Counts unpacked member bytes, not characters returned: a folded CR LF adds 2.
long dfileTell(DFile *stream)
{
    return stream->position;
}

void dfileRewind(DFile *stream)
{
    if ((stream->flags & DFILE_ERROR) == 0 && stream->entry->uncompressedSize != 0) {
        if (stream->position != 0) {
            if (!dfileRestart(stream)) {
                stream->flags |= DFILE_ERROR;
            }
        } else {
            stream->flags &= ~DFILE_EOF;
        }
    }
    stream->flags &= ~DFILE_ERROR;
}

// Returns the flag bit itself, so compare the result with zero and not with 1.
int dfileEof(DFile *stream)
{
    return stream->flags & DFILE_EOF;
}

// The unpacked size, which for a compressed member differs from the bytes it takes up in the
// archive.
long dfileGetSize(DFile *stream)
{
    return stream->entry->uncompressedSize;
}
