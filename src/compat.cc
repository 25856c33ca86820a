#include "compat.h"

#include <dirent.h>
#include <errno.h>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <SDL.h>

static CompatTimeProc *gCompatTimeProc;  // null: the monotonic clock
static bool gCompatTimeStarted;
static struct timespec gCompatTimeStart;
static uint32_t gCompatTestClockNow;
static bool gCompatEnvironmentChecked;

int compat_stricmp(const char *string1, const char *string2)
{
    return SDL_strcasecmp(string1, string2);
}

int compat_strnicmp(const char *string1, const char *string2, size_t size)
{
    return SDL_strncasecmp(string1, string2, size);
}

char *compat_strupr(char *string)
{
    return SDL_strupr(string);
}

char *compat_strlwr(char *string)
{
    return SDL_strlwr(string);
}

char *compat_itoa(int value, char *buffer, int radix)
{
    return SDL_itoa(value, buffer, radix);
}

char *compat_strdup(const char *string)
{
    return SDL_strdup(string);
}

static uint32_t compatTestClock()
{
    uint32_t now = gCompatTestClockNow;
    gCompatTestClockNow += COMPAT_TEST_CLOCK_STEP_MS;
    return now;
}

uint32_t compat_timeGetTime()
{
    if (!gCompatEnvironmentChecked) {
        gCompatEnvironmentChecked = true;
        if (gCompatTimeProc == nullptr && getenv("ASHVALE_TEST_CLOCK") != nullptr) {
            compatUseTestClock(0);
        }
    }
    if (gCompatTimeProc != nullptr) {
        return gCompatTimeProc();
    }

    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!gCompatTimeStarted) {
        gCompatTimeStart = now;
        gCompatTimeStarted = true;
    }
    // From the whole nanosecond count: dividing the nanoseconds' difference alone rounds up
    // whenever it is negative, and the clock then skips a millisecond each second.
    int64_t ns = (int64_t)(now.tv_sec - gCompatTimeStart.tv_sec) * 1000000000
        + (now.tv_nsec - gCompatTimeStart.tv_nsec);
    return (uint32_t)(ns / 1000000);
}

void compatSetTimeProc(CompatTimeProc *proc)
{
    gCompatTimeProc = proc;
    // A test's own choice of clock outlasts what the environment asks for.
    gCompatEnvironmentChecked = true;
}

bool compatTimeIsReplaced()
{
    return gCompatTimeProc != nullptr;
}

void compatUseTestClock(uint32_t start)
{
    gCompatTestClockNow = start;
    compatSetTimeProc(compatTestClock);
}

bool compatTestClockIsActive()
{
    return gCompatTimeProc == compatTestClock;
}

void compatWait(uint32_t ms)
{
    if (gCompatTimeProc == compatTestClock) {
        gCompatTestClockNow += ms;
    } else if (gCompatTimeProc == nullptr && ms != 0) {
        SDL_Delay(ms);
    }
}

// Copies, converts and resolves a caller's path; false when it does not fit.
static bool compatNativePath(const char *path, char *buffer)
{
    size_t length = strlen(path);
    if (length >= COMPAT_MAX_PATH) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(buffer, path, length + 1);
    compat_windows_path_to_native(buffer);
    compat_resolve_path(buffer);
    return true;
}

FILE *compat_fopen(const char *path, const char *mode)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return nullptr;
    }
    return fopen(nativePath, mode);
}

gzFile compat_gzopen(const char *path, const char *mode)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return nullptr;
    }
    return gzopen(nativePath, mode);
}

int compat_mkdir(const char *path)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return -1;
    }
    return mkdir(nativePath, 0755);
}

int compat_remove(const char *path)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return -1;
    }
    return remove(nativePath);
}

// Links are removed, never followed: a link inside a save slot must not take its target along.
static int compatRemoveNativeFolder(const char *nativePath)
{
    DIR *dir = opendir(nativePath);
    if (dir == nullptr) {
        return -1;
    }

    int rc = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        char child[COMPAT_MAX_PATH];
        int length = snprintf(child, sizeof(child), "%s/%s", nativePath, entry->d_name);
        if (length < 0 || length >= (int)sizeof(child)) {
            rc = -1;
            continue;
        }
        struct stat info;
        if (lstat(child, &info) != 0) {
            rc = -1;
        } else if (S_ISDIR(info.st_mode)) {
            if (compatRemoveNativeFolder(child) != 0) {
                rc = -1;
            }
        } else if (unlink(child) != 0) {
            rc = -1;
        }
    }
    closedir(dir);

    if (rmdir(nativePath) != 0) {
        rc = -1;
    }
    return rc;
}

int compat_remove_folder(const char *path)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return -1;
    }
    struct stat info;
    if (lstat(nativePath, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    return compatRemoveNativeFolder(nativePath);
}

int compat_rename(const char *oldPath, const char *newPath)
{
    char nativeOldPath[COMPAT_MAX_PATH];
    char nativeNewPath[COMPAT_MAX_PATH];
    if (!compatNativePath(oldPath, nativeOldPath) || !compatNativePath(newPath, nativeNewPath)) {
        return -1;
    }
    return rename(nativeOldPath, nativeNewPath);
}

int compat_access(const char *path, int mode)
{
    char nativePath[COMPAT_MAX_PATH];
    if (!compatNativePath(path, nativePath)) {
        return -1;
    }
    return access(nativePath, mode);
}

bool compat_path_is_confined(const char *path)
{
    if (path == nullptr || path[0] == '\\' || path[0] == '/') {
        return false;
    }

    if (strchr(path, ':') != nullptr) {
        return false;
    }

    const char *component = path;
    while (true) {
        size_t length = strcspn(component, "\\/");
        if (length == 2 && component[0] == '.' && component[1] == '.') {
            return false;
        }
        if (component[length] == '\0') {
            break;
        }
        component += length + 1;
    }

    return true;
}

void compat_windows_path_to_native(char *path)
{
    for (char *ch = path; *ch != '\0'; ch++) {
        if (*ch == '\\') {
            *ch = '/';
        }
    }
}

// Folder listings for case-blind lookups, reused while the folder's modification time stays.
// A listing is kept only when taken well after that time: a change within the same tick of the
// file system's clock could leave the time as it was. That tick is the kernel's (a few
// milliseconds) where times carry nanoseconds, up to two seconds where they hold whole seconds.
struct CompatFolderListing {
    dev_t device;
    ino_t inode;
    struct timespec modified;
    std::vector<std::string> names;  // in the folder's order: the first match wins, as on disk
};

static constexpr int64_t COMPAT_LISTING_SETTLE_NS = 100000000;
static constexpr int64_t COMPAT_LISTING_SETTLE_WHOLE_SECONDS_NS = 3000000000;
static constexpr size_t COMPAT_LISTINGS_MAX = 256;
static std::mutex gCompatListingsLock;  // the audio thread opens files too

// Looks folders up by a part of a path without making a string of it.
struct CompatListingKeyHash {
    using is_transparent = void;

    size_t operator()(std::string_view key) const
    {
        return std::hash<std::string_view> {}(key);
    }
};

static std::unordered_map<std::string, CompatFolderListing, CompatListingKeyHash, std::equal_to<>>
    gCompatListings;

static bool compatListingIsCurrent(const CompatFolderListing &listing, const struct stat &folder)
{
    return listing.device == folder.st_dev && listing.inode == folder.st_ino
        && listing.modified.tv_sec == folder.st_mtim.tv_sec
        && listing.modified.tv_nsec == folder.st_mtim.tv_nsec;
}

static bool compatFindName(const std::vector<std::string> &names, char *name, size_t length)
{
    for (const std::string &entry : names) {
        if (entry.size() == length && compat_strnicmp(entry.c_str(), name, length) == 0) {
            memcpy(name, entry.c_str(), length);
            return true;
        }
    }
    return false;
}

// Overwrites name[0, length) with the folder's first entry of that name, case-blind; false when
// none has it, or the folder cannot be read.
static bool compatFindInFolder(const char *folder, char *name, size_t length)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat info;
    if (stat(folder, &info) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(gCompatListingsLock);
    auto it = gCompatListings.find(std::string_view(folder));
    if (it != gCompatListings.end() && compatListingIsCurrent(it->second, info)) {
        return compatFindName(it->second.names, name, length);
    }

    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        names.push_back(entry->d_name);
    }
    closedir(dir);
    bool found = compatFindName(names, name, length);

    int64_t age = (int64_t)(now.tv_sec - info.st_mtim.tv_sec) * 1000000000
        + (now.tv_nsec - info.st_mtim.tv_nsec);
    int64_t settle = info.st_mtim.tv_nsec != 0 ? COMPAT_LISTING_SETTLE_NS
                                               : COMPAT_LISTING_SETTLE_WHOLE_SECONDS_NS;
    if (age >= settle) {
        if (it == gCompatListings.end() && gCompatListings.size() >= COMPAT_LISTINGS_MAX) {
            gCompatListings.clear();
        }
        gCompatListings.insert_or_assign(std::string(folder),
            CompatFolderListing { info.st_dev, info.st_ino, info.st_mtim, std::move(names) });
    } else if (it != gCompatListings.end()) {
        gCompatListings.erase(it);
    }
    return found;
}

// Overwrites the component at path[start, start + length) with the first entry of its folder
// (the path before start) that matches it case-blind; false when none does.
static bool compatMatchComponent(char *path, size_t start, size_t length)
{
    if (start == 0) {
        return compatFindInFolder(".", path, length);
    }
    if (start == 1 && path[0] == '/') {
        return compatFindInFolder("/", path + 1, length);
    }
    char saved = path[start - 1];
    path[start - 1] = '\0';
    bool found = compatFindInFolder(path, path + start, length);
    path[start - 1] = saved;
    return found;
}

void compat_resolve_path(char *path)
{
    // Components that exist as spelled need no directory scan; only the rest are looked up.
    struct stat st;
    if (*path == '\0' || lstat(path, &st) == 0) {
        return;
    }

    // The longest folder part that exists as spelled: every component in it does too, so the
    // scan starts after it. A missing file usually misses only its last component.
    size_t start = *path == '/' ? 1 : 0;
    bool knownMissing = false;  // the component at start, as spelled
    for (size_t at = strlen(path); at-- > start;) {
        if (path[at] != '/') {
            continue;
        }
        path[at] = '\0';
        bool exists = lstat(path, &st) == 0;
        path[at] = '/';
        if (exists) {
            start = at + 1;
            break;
        }
        knownMissing = true;
    }
    knownMissing = knownMissing || strchr(path + start, '/') == nullptr;

    for (;;) {
        char *end = strchr(path + start, '/');
        size_t length = end != nullptr ? (size_t)(end - (path + start)) : strlen(path + start);
        if (length != 0) {
            bool exists = false;
            if (knownMissing) {
                knownMissing = false;
            } else if (end != nullptr) {
                *end = '\0';
                exists = lstat(path, &st) == 0;
                *end = '/';
            } else {
                exists = lstat(path, &st) == 0;
            }
            if (!exists && !compatMatchComponent(path, start, length)) {
                return;
            }
        }
        if (end == nullptr) {
            return;
        }
        start = (size_t)(end - path) + 1;
    }
}

long compat_tell(int fd)
{
    return (long)lseek(fd, 0, SEEK_CUR);
}

long getFileSize(FILE *stream)
{
    long originalOffset = ftell(stream);
    fseek(stream, 0, SEEK_END);
    long size = ftell(stream);
    fseek(stream, originalOffset, SEEK_SET);
    return size;
}

static void compatFoldLineEnd(char *buffer)
{
    size_t length = strlen(buffer);
    if (length >= 2 && buffer[length - 2] == '\r' && buffer[length - 1] == '\n') {
        buffer[length - 2] = '\n';
        buffer[length - 1] = '\0';
    }
}

char *compat_fgets(char *buffer, int maxCount, FILE *stream)
{
    buffer = fgets(buffer, maxCount, stream);
    if (buffer != nullptr) {
        compatFoldLineEnd(buffer);
    }
    return buffer;
}

char *compat_gzgets(gzFile stream, char *buffer, int maxCount)
{
    buffer = gzgets(stream, buffer, maxCount);
    if (buffer != nullptr) {
        compatFoldLineEnd(buffer);
    }
    return buffer;
}

static void compatCopyPart(char *destination, const char *start, size_t length, size_t capacity)
{
    if (destination == nullptr) {
        return;
    }
    if (length > capacity - 1) {
        length = capacity - 1;
    }
    memcpy(destination, start, length);
    destination[length] = '\0';
}

void compat_splitpath(const char *path, char *drive, char *dir, char *fname, char *ext)
{
    const char *rest = path;
    size_t driveLength = 0;
    if (path[0] == '/' && path[1] == '/') {
        driveLength = 2;
    }
    compatCopyPart(drive, rest, driveLength, COMPAT_MAX_DRIVE);
    rest += driveLength;

    const char *lastSlash = strrchr(rest, '/');
    const char *name = lastSlash != nullptr ? lastSlash + 1 : rest;
    compatCopyPart(dir, rest, (size_t)(name - rest), COMPAT_MAX_DIR);

    const char *dot = strrchr(name, '.');
    const char *nameEnd = dot != nullptr ? dot : name + strlen(name);
    compatCopyPart(fname, name, (size_t)(nameEnd - name), COMPAT_MAX_FNAME);
    compatCopyPart(ext, nameEnd, strlen(nameEnd), COMPAT_MAX_EXT);
}

// Appends with at most one '/' between the parts; stops at the buffer's end.
static void compatAppendPart(char *path, size_t *length, const char *part, bool slashAfter)
{
    if (part == nullptr || *part == '\0') {
        return;
    }
    if (*length > 0 && path[*length - 1] == '/' && *part == '/') {
        part++;
    }
    while (*part != '\0' && *length < COMPAT_MAX_PATH - 1) {
        path[(*length)++] = *part++;
    }
    if (slashAfter && *length > 0 && path[*length - 1] != '/' && *length < COMPAT_MAX_PATH - 1) {
        path[(*length)++] = '/';
    }
    path[*length] = '\0';
}

void compat_makepath(
    char *path, const char *drive, const char *dir, const char *fname, const char *ext)
{
    size_t length = 0;
    path[0] = '\0';
    compatAppendPart(path, &length, drive, true);
    compatAppendPart(path, &length, dir, true);
    compatAppendPart(path, &length, fname, false);
    if (ext != nullptr && *ext != '\0') {
        if (*ext != '.' && length < COMPAT_MAX_PATH - 1) {
            path[length++] = '.';
            path[length] = '\0';
        }
        compatAppendPart(path, &length, ext, false);
    }
}
