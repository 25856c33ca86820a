/*
 * Gives the program one stream type over three kinds of storage: plain files, gzip files and
 * entries inside archives. Opening or listing a relative path walks a global list of archives and
 * folders, newest first, and then tries the path as given. The kind chosen when a stream is opened
 * decides which library each later call goes to. Listing walks the same search path and collects
 * owned copies of the matching names. The search path has to be filled first for relative names to
 * be found anywhere but under the working folder.
 */
#include "xfile.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compat.h"
#include "debug.h"
#include "dfile.h"
#include "file_find.h"
#include "wildcard.h"

enum XListEntryKind {
    XLIST_ENTRY_FILE = 0,
    XLIST_ENTRY_FOLDER = 1,
    XLIST_ENTRY_ARCHIVE = 2,
};

// Carries the state of one listing through the folder and archive passes, so all of them append to
// the same list. The name is a work buffer that each match overwrites before it is copied into the
// list.
struct XListEnumerationContext {
    char name[COMPAT_MAX_PATH];
    unsigned char kind;  // XListEntryKind
    XList *list;
    int capacity;  // slots of list->names
};

XBase *gXbaseHead;  // newest first
static bool gXbaseExitHandlerRegistered;
static unsigned int gXbaseGeneration;  // moves on at every change of the search path

// A path is relative when it has no drive and its folder part starts with none of . / \.
// Only '/' separates folders here, so a backslash-only path is always relative.
static bool xbaseIsRelativePath(const char *path)
{
    // Keeps an overlong path out of the fixed split buffers. Such a path counts as not relative,
    // so callers fall into their plain-path branch, which must check the length again before
    // copying.
    if (strlen(path) >= COMPAT_MAX_PATH) {
        return false;
    }
    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    compat_splitpath(path, drive, dir, nullptr, nullptr);
    return drive[0] == '\0' && dir[0] != '.' && dir[0] != '/' && dir[0] != '\\';
}

// "folder\path" into a path buffer; false (nothing to open) when it does not fit, so a cut
// name is never created.
// An empty folder stands for the working folder: joining it must not make a path from the root.
static bool xbaseJoinPath(char *buffer, const char *folder, const char *path)
{
    int length = *folder == '\0' ? snprintf(buffer, COMPAT_MAX_PATH, "%s", path)
                                 : snprintf(buffer, COMPAT_MAX_PATH, "%s\\%s", folder, path);
    // snprintf answers the length the whole text needs, so a result of COMPAT_MAX_PATH or more
    // means the buffer holds a cut path, and a negative one means formatting failed.
    return length >= 0 && length < COMPAT_MAX_PATH;
}

// 1 a folder, 0 missing, -1 something else (a file).
static int xbaseFolderState(const char *path)
{
    // An overlong path counts as missing. xbaseMakeFolder then refuses it by its own length
    // checks, so nothing is created for it.
    if (strlen(path) >= COMPAT_MAX_PATH) {
        return 0;
    }
    // The two conversions below rewrite the path in place, so they work on a copy and leave the
    // caller's text alone.
    char nativePath[COMPAT_MAX_PATH];
    strcpy(nativePath, path);
    compat_windows_path_to_native(nativePath);
    compat_resolve_path(nativePath);
    struct stat st;
    // Any stat failure counts as missing, not just an absent name; a folder that cannot be reached
    // looks the same here.
    if (stat(nativePath, &st) != 0) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 1 : -1;
}

static bool xbaseIsFolder(const char *path)
{
    return xbaseFolderState(path) == 1;
}

// Empties the search path. The generation moves on even when the list was already empty, and the
// head steps past each node before that node is freed.
static void xbaseFreeAll()
{
    gXbaseGeneration++;
    while (gXbaseHead != nullptr) {
        XBase *node = gXbaseHead;
        gXbaseHead = node->next;
        if (node->isDbase) {
            dbaseClose(node->dbase);
        }
        free(node->path);
        free(node);
    }
}

void xbaseExitHandler()
{
    xbaseFreeAll();
}

// Creates a missing folder and the folders on its way; false (logged) when one cannot be.
static bool xbaseMakeFolder(const char *path, const char *workingFolder)
{
    char fullPath[COMPAT_MAX_PATH];
    // A relative folder is created under the first folder on the search path, skipping archives
    // since nothing can be created in them. With no folder there, the working folder is used.
    if (xbaseIsRelativePath(path)) {
        XBase *folderNode = gXbaseHead;
        while (folderNode != nullptr && folderNode->isDbase) {
            folderNode = folderNode->next;
        }

        bool joined = folderNode != nullptr ? xbaseJoinPath(fullPath, folderNode->path, path)
                                            : xbaseJoinPath(fullPath, workingFolder, path);
        if (!joined) {
            debugPrint("\nError: xbaseOpen: the folder path for %s is too long", path);
            return false;
        }
    } else {
        if (strlen(path) >= COMPAT_MAX_PATH) {
            return false;
        }
        strcpy(fullPath, path);
    }

    // A leading separator is stepped over, because cutting the path there would leave an empty
    // name instead of the root.
    char *ch = fullPath;
    if (*ch == '\\' || *ch == '/') {
        ch++;
    }
    for (; *ch != '\0'; ch++) {
        if (*ch != '\\' && *ch != '/') {
            continue;
        }
        // The path is cut at each separator for a moment to get the parent's name, then mended.
        // For "a\b\c" the loop handles "a" and "a\b"; the last part, "c", is left to the step
        // after the loop.
        char separator = *ch;
        *ch = '\0';
        // An existing folder is accepted before a mkdir is tried, so parents that are already
        // there do not stop the walk.
        bool ok = fullPath[0] == '\0' || xbaseIsFolder(fullPath) || compat_mkdir(fullPath) == 0;
        *ch = separator;
        if (!ok) {
            debugPrint("\nError: xbaseOpen: cannot create the folders of %s", fullPath);
            return false;
        }
    }

    // A file of that name (say, a damaged archive) stands where the folder should be.
    if (compat_mkdir(fullPath) != 0 && !xbaseIsFolder(fullPath)) {
        debugPrint("\nError: xbaseOpen: %s is neither an archive nor a folder", fullPath);
        return false;
    }
    return true;
}

// Puts an archive or folder at the front of the search path, so it is searched before all earlier
// ones. The path is tried as an archive first, then as a folder, which is created when missing. On
// failure the list and the generation stay as they were.
bool xbaseOpen(const char *path)
{
    // The flag keeps repeated opens from registering the exit handler more than once.
    if (!gXbaseExitHandlerRegistered) {
        atexit(xbaseExitHandler);
        gXbaseExitHandlerRegistered = true;
    }

    XBase *previous = nullptr;
    for (XBase *node = gXbaseHead; node != nullptr; previous = node, node = node->next) {
        // A path already on the list is moved to the front instead of being opened twice. Only the
        // text is compared, ignoring case, so "data" and "data\" count as two entries.
        if (compat_stricmp(node->path, path) == 0) {
            // Without a previous node the entry is already first, so the search order and the
            // generation both stay unchanged.
            if (previous != nullptr) {
                previous->next = node->next;
                node->next = gXbaseHead;
                gXbaseHead = node;
                gXbaseGeneration++;
            }
            return true;
        }
    }

    XBase *node = (XBase *)calloc(1, sizeof(*node));
    if (node == nullptr) {
        return false;
    }
    node->path = compat_strdup(path);
    if (node->path == nullptr) {
        free(node);
        return false;
    }

    node->dbase = dbaseOpen(path);
    if (node->dbase != nullptr) {
        node->isDbase = true;
    } else {
        // A file that is no archive can never be opened as a folder by that path.
        int state = xbaseFolderState(path);
        if (state == -1) {
            debugPrint("\nError: xbaseOpen: %s is neither an archive nor a folder", path);
        }
        char workingFolder[COMPAT_MAX_PATH];
        // The order of the tests matters: a plain file is refused before any folder is made, and
        // workingFolder is filled before xbaseMakeFolder may need it. No archive is open on this
        // path, so only the node and its name are released.
        if (state == -1 || getcwd(workingFolder, sizeof(workingFolder)) == nullptr
            || (state == 0 && !xbaseMakeFolder(path, workingFolder))) {
            free(node->path);
            free(node);
            return false;
        }
    }

    // The node is linked only once it is complete, so a search never meets a half-built entry.
    node->next = gXbaseHead;
    gXbaseHead = node;
    gXbaseGeneration++;
    return true;
}

// Lets a caller notice that the search path changed since it last looked: keep the number and
// compare for a difference.
unsigned int xbaseGeneration()
{
    return gXbaseGeneration;
}

// Replaces the whole search path with the ';'-separated entries. Each one goes to the front, so
// for "a;b" the search tries b before a. A null argument leaves the search path empty and
// succeeds. On failure the old path is gone and the entries opened before the bad one stay.
bool xbaseReopenAll(const char *paths)
{
    xbaseFreeAll();
    if (paths == nullptr) {
        return true;
    }

    // strtok_r writes into the text it splits, hence the copy. It also skips empty pieces, so
    // "a;;b" gives just a and b.
    char *copy = compat_strdup(paths);
    if (copy == nullptr) {
        return false;
    }
    bool ok = true;
    char *state = nullptr;
    for (char *path = strtok_r(copy, ";", &state); path != nullptr;
         path = strtok_r(nullptr, ";", &state)) {
        if (!xbaseOpen(path)) {
            ok = false;
            break;
        }
    }
    free(copy);
    return ok;
}

// Opens the first match along the search path, then falls back to the path as given. The caller
// owns the stream and must hand it to xfileClose; null means nothing could be opened or memory ran
// out.
XFile *xfileOpen(const char *path, const char *mode)
{
    XFile *stream = (XFile *)calloc(1, sizeof(*stream));
    if (stream == nullptr) {
        return nullptr;
    }
    // -1 marks the size as not known yet, since 0 is a real size for an empty file.
    stream->size = -1;

    char fullPath[COMPAT_MAX_PATH];
    fullPath[0] = '\0';
    FILE *file = nullptr;

    if (xbaseIsRelativePath(path)) {
        // Writes and updates go to folders: archives are read-only.
        bool readOnly = mode[0] == 'r' && strchr(mode, '+') == nullptr;
        for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
            if (node->isDbase) {
                if (!readOnly) {
                    continue;
                }
                DFile *dfile = dfileOpen(node->dbase, path, mode);
                // An archive hit ends the search at once, so an older entry with the same name
                // stays hidden. The gzip test further down is not applied to it.
                if (dfile != nullptr) {
                    stream->kind = XFILE_TYPE_DFILE;
                    stream->dfile = dfile;
                    return stream;
                }
            } else {
                if (!xbaseJoinPath(fullPath, node->path, path)) {
                    continue;
                }
                file = compat_fopen(fullPath, mode);
                if (file != nullptr) {
                    // fullPath still holds the name that opened, which the gzip branch needs to
                    // open the same file again.
                    break;
                }
            }
        }
    }

    // Reached for paths that are not relative and for relative ones found nowhere on the search
    // path; the latter are then taken from the working folder.
    if (file == nullptr) {
        if (strlen(path) >= COMPAT_MAX_PATH) {
            free(stream);
            return nullptr;
        }
        strcpy(fullPath, path);
        file = compat_fopen(fullPath, mode);
        if (file == nullptr) {
            free(stream);
            return nullptr;
        }
    }

    // 1F 8B are the two bytes that start every gzip file, so the content decides and not the file
    // name. A file with fewer than two bytes cannot match and stays a plain one.
    int ch1 = fgetc(file);
    int ch2 = ch1 != EOF ? fgetc(file) : EOF;
    if (ch1 == 0x1F && ch2 == 0x8B) {
        fclose(file);
        gzFile gzfile = compat_gzopen(fullPath, mode);
        if (gzfile == nullptr) {
            free(stream);
            return nullptr;
        }
        stream->kind = XFILE_TYPE_GZFILE;
        stream->gzfile = gzfile;
        return stream;
    }

    // Puts back the bytes read for the test and also clears the end-of-file or error mark it may
    // have set, for example on an empty or write-only stream.
    rewind(file);
    stream->kind = XFILE_TYPE_FILE;
    stream->file = file;
    stream->readOnly = mode[0] == 'r' && strchr(mode, '+') == nullptr;
    return stream;
}

// Frees the stream whatever the close answers, so the pointer must not be used again even after an
// error result.
int xfileClose(XFile *stream)
{
    int rc;
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            rc = dfileClose(stream->dfile);
            break;
        case XFILE_TYPE_GZFILE:
            rc = gzclose(stream->gzfile);
            break;
        default:
            rc = fclose(stream->file);
            break;
    }
    free(stream);
    return rc;
}

size_t xfileRead(void *buffer, size_t size, size_t count, XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileRead(buffer, size, count, stream->dfile);
        case XFILE_TYPE_GZFILE: {
            // Rules out a division by zero and a product that would wrap around.
            if (size == 0 || count > SIZE_MAX / size) {
                return 0;
            }
            // gzread takes an unsigned length and answers an int.
            size_t total = size * count;
            size_t done = 0;
            while (done < total) {
                size_t piece = total - done;
                // Pieces of at most 1 GiB fit both the unsigned length and the int answer; 2.5 GiB
                // is read as 1, 1 and 0.5.
                if (piece > (1u << 30)) {
                    piece = 1u << 30;
                }
                int got = gzread(stream->gzfile, (unsigned char *)buffer + done, (unsigned)piece);
                if (got <= 0) {
                    break;
                }
                done += (size_t)got;
                // A short piece means the data ended, so no further read is tried.
                if ((size_t)got < piece) {
                    break;
                }
            }
            // Counts whole items, as fread does: with a size of 4, 10 bytes read give 2. The two
            // odd bytes are in the buffer and the position has moved past them.
            return done / size;
        }
        default:
            return fread(buffer, size, count, stream->file);
    }
}

size_t xfileWrite(const void *buffer, size_t size, size_t count, XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileWrite(buffer, size, count, stream->dfile);
        case XFILE_TYPE_GZFILE: {
            if (size == 0 || count > SIZE_MAX / size) {
                return 0;
            }
            size_t total = size * count;
            size_t done = 0;
            while (done < total) {
                size_t piece = total - done;
                if (piece > (1u << 30)) {
                    piece = 1u << 30;
                }
                int put =
                    gzwrite(stream->gzfile, (const unsigned char *)buffer + done, (unsigned)piece);
                // gzwrite answers 0 on an error, so zero must end the loop or it would never
                // finish.
                if (put <= 0) {
                    break;
                }
                done += (size_t)put;
            }
            return done / size;
        }
        default:
            return fwrite(buffer, size, count, stream->file);
    }
}

int xfileReadChar(XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileReadChar(stream->dfile);
        case XFILE_TYPE_GZFILE:
            return gzgetc(stream->gzfile);
        default:
            return fgetc(stream->file);
    }
}

char *xfileReadString(char *buffer, int size, XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileReadString(buffer, size, stream->dfile);
        case XFILE_TYPE_GZFILE:
            return compat_gzgets(stream->gzfile, buffer, size);
        default:
            return compat_fgets(buffer, size, stream->file);
    }
}

int xfileWriteChar(int ch, XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileWriteChar(ch, stream->dfile);
        case XFILE_TYPE_GZFILE:
            return gzputc(stream->gzfile, ch);
        default:
            return fputc(ch, stream->file);
    }
}

// Adds no line end. The success value depends on the kind: gzputs answers the number of bytes
// written, while fputs promises just a non-negative number.
int xfileWriteString(const char *string, XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileWriteString(string, stream->dfile);
        case XFILE_TYPE_GZFILE:
            return gzputs(stream->gzfile, string);
        default:
            return fputs(string, stream->file);
    }
}

// The list is used up by the call, so a caller that wants to print the same arguments again needs
// a va_copy made beforehand.
int xfilePrintFormattedArgs(XFile *stream, const char *format, va_list args)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfilePrintFormattedArgs(stream->dfile, format, args);
        case XFILE_TYPE_GZFILE:
            return gzvprintf(stream->gzfile, format, args);
        default:
            return vfprintf(stream->file, format, args);
    }
}

int xfilePrintFormatted(XFile *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int rc = xfilePrintFormattedArgs(stream, format, args);
    va_end(args);
    return rc;
}

int xfileSeek(XFile *stream, long offset, int origin)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileSeek(stream->dfile, offset, origin);
        case XFILE_TYPE_GZFILE:
            // gzseek answers the new position, or -1 on failure; this is folded into the 0 or -1
            // of fseek so callers can test all kinds alike.
            return gzseek(stream->gzfile, offset, origin) != -1 ? 0 : -1;
        default:
            return fseek(stream->file, offset, origin);
    }
}

long xfileTell(XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileTell(stream->dfile);
        case XFILE_TYPE_GZFILE:
            // For gzip this is the position in the uncompressed data, the same scale xfileSeek and
            // xfileGetSize use.
            return gztell(stream->gzfile);
        default:
            return ftell(stream->file);
    }
}

void xfileRewind(XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            dfileRewind(stream->dfile);
            break;
        case XFILE_TYPE_GZFILE:
            gzrewind(stream->gzfile);
            break;
        default:
            rewind(stream->file);
            break;
    }
}

// For plain and gzip files this turns true only after a read has tried to go past the end. Reading
// exactly the remaining bytes still leaves it false, so loops should test the read's result too.
int xfileEof(XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileEof(stream->dfile);
        case XFILE_TYPE_GZFILE:
            return gzeof(stream->gzfile);
        default:
            return feof(stream->file);
    }
}

// A gzip file records no reliable size (its trailer keeps the last member's size modulo 4 GB),
// so the uncompressed bytes are counted once and the position put back.
static long xfileCountGzipSize(XFile *stream)
{
    // The count means unpacking the whole file, so a finished one is kept and later calls cost
    // nothing.
    if (stream->size >= 0) {
        return stream->size;
    }

    z_off_t position = gztell(stream->gzfile);
    if (position < 0 || gzrewind(stream->gzfile) != 0) {
        return -1;
    }

    unsigned char scratch[16384];
    long size = 0;
    int got;
    while ((got = gzread(stream->gzfile, scratch, sizeof(scratch))) > 0) {
        size += got;
    }
    // A cut-off stream reads short without an error result; zlib remembers it.
    int error = Z_OK;
    // The error has to be fetched before the rewind below, which resets the stream's error state.
    gzerror(stream->gzfile, &error);
    bool complete = got == 0 && error == Z_OK;

    // The reader's position is restored even when the count turned out incomplete. Seeking back
    // unpacks the data again from the start, so it is skipped for position 0.
    if (gzrewind(stream->gzfile) != 0
        || (position != 0 && gzseek(stream->gzfile, position, SEEK_SET) != position)) {
        return -1;
    }
    // An incomplete count is not stored, so the next call tries again instead of answering a wrong
    // size.
    if (!complete) {
        return -1;
    }
    stream->size = size;
    return size;
}

long xfileGetSize(XFile *stream)
{
    switch (stream->kind) {
        case XFILE_TYPE_DFILE:
            return dfileGetSize(stream->dfile);
        case XFILE_TYPE_GZFILE:
            return xfileCountGzipSize(stream);
        default:
            // Finding the size seeks, which throws away what the stream had read ahead.
            if (!stream->readOnly) {
                return getFileSize(stream->file);
            }
            if (stream->size < 0) {
                stream->size = getFileSize(stream->file);
            }
            return stream->size;
    }
}

// Appends an own copy of the context's name; false when out of memory.
static bool xlistAdd(XListEnumerationContext *context)
{
    XList *list = context->list;
    if (list->count == context->capacity) {
        // Room grows by doubling: 16, 32, 64 and so on, which keeps the number of reallocations
        // small for long lists.
        int capacity = context->capacity != 0 ? context->capacity * 2 : 16;
        char **names = (char **)realloc(list->names, sizeof(*names) * capacity);
        // When realloc fails the old block is still valid and still held by the list, so xlistFree
        // can release it.
        if (names == nullptr) {
            return false;
        }
        list->names = names;
        context->capacity = capacity;
    }
    char *name = compat_strdup(context->name);
    if (name == nullptr) {
        return false;
    }
    // The count rises only after the copy succeeded, so each slot below it holds a string that
    // xlistFree may free.
    list->names[list->count++] = name;
    return true;
}

// Lists the files of one folder that match the '/'-separated pattern.
static bool xlistEnumerateFolder(
    XListEnumerationContext *context, const char *pattern, const char *drive, const char *dir)
{
    DirectoryFileFindData findData;
    // No match is a normal result, not an error: false from this function means only that memory
    // ran out.
    if (!fileFindFirst(pattern, &findData)) {
        return true;
    }
    bool ok = true;
    do {
        if (fileFindIsDirectory(&findData)) {
            // In a do-while loop, continue goes on to the condition, so a skipped entry still
            // moves the search forward.
            continue;
        }
        const char *name = fileFindGetName(&findData);
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        // A name that does not fit is skipped rather than listed cut.
        if (strlen(drive) + strlen(dir) + strlen(name) + 2 >= COMPAT_MAX_PATH) {
            continue;
        }
        compat_makepath(context->name, drive, dir, name, nullptr);
        context->kind = XLIST_ENTRY_FILE;
        if (!xlistAdd(context)) {
            ok = false;
            break;
        }
    } while (fileFindNext(&findData));
    findFindClose(&findData);
    return ok;
}

// Collects matches from each search-path entry and then from the pattern as given. A file present
// in several places is listed once for each; nothing is sorted or merged here. The list's old
// content is overwritten without being freed, so it must be new or already released.
bool xlistInit(const char *pattern, XList *list)
{
    list->count = 0;
    list->names = nullptr;

    // An overlong pattern matches nothing: the caller gets an empty list and success.
    if (strlen(pattern) >= COMPAT_MAX_PATH) {
        return true;
    }

    char nativePattern[COMPAT_MAX_PATH];
    strcpy(nativePattern, pattern);
    compat_windows_path_to_native(nativePattern);

    char drive[COMPAT_MAX_DRIVE];
    char dir[COMPAT_MAX_DIR];
    compat_splitpath(nativePattern, drive, dir, nullptr, nullptr);

    XListEnumerationContext context;
    context.list = list;
    context.capacity = 0;

    bool ok = true;
    if (xbaseIsRelativePath(nativePattern)) {
        for (XBase *node = gXbaseHead; node != nullptr && ok; node = node->next) {
            if (node->isDbase) {
                DFileFindData findData;
                // Archives are asked with the pattern as the caller wrote it, while folders get
                // the '/' form.
                if (dbaseFindFirstEntry(node->dbase, &findData, pattern)) {
                    do {
                        // Spelled like the folders' names, so sorting and de-duplication
                        // see one name for one file.
                        strcpy(context.name, findData.fileName);
                        compat_windows_path_to_native(context.name);
                        context.kind = XLIST_ENTRY_ARCHIVE;
                        if (!xlistAdd(&context)) {
                            ok = false;
                            break;
                        }
                    } while (dbaseFindNextEntry(node->dbase, &findData));
                    // Also reached after the break above, so the archive search is closed when
                    // memory runs out too.
                    dbaseFindClose(node->dbase, &findData);
                }
            } else {
                char path[COMPAT_MAX_PATH];
                if (!xbaseJoinPath(path, node->path, pattern)) {
                    continue;
                }
                compat_windows_path_to_native(path);
                ok = xlistEnumerateFolder(&context, path, drive, dir);
            }
        }
    }
    // For a relative pattern this adds the matches under the working folder; for other patterns it
    // is the only search made.
    if (ok) {
        ok = xlistEnumerateFolder(&context, nativePattern, drive, dir);
    }

    if (!ok) {
        xlistFree(list);
        // Set after xlistFree, which resets the count to 0; the -1 tells a failed listing from an
        // empty one.
        list->count = -1;
        return false;
    }
    return true;
}

// Releases the names and the array but not the XList itself, which belongs to the caller. Calling
// it again, or on a failed list with a count of -1, does nothing harmful: the loop does not run
// and free accepts null.
void xlistFree(XList *list)
{
    for (int index = 0; index < list->count; index++) {
        free(list->names[index]);
    }
    free(list->names);
    list->names = nullptr;
    list->count = 0;
}
