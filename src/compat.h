#pragma once
// Makes a case-sensitive POSIX file system behave like the one the data was made for:
// backslash paths, case-blind path components, case-blind string functions.
#include <stdint.h>
#include <stdio.h>

#include <zlib.h>

static constexpr int COMPAT_MAX_PATH = 260;  // path buffers, terminator included
static constexpr int COMPAT_MAX_DRIVE = 3;
static constexpr int COMPAT_MAX_DIR = 256;
static constexpr int COMPAT_MAX_FNAME = 256;
static constexpr int COMPAT_MAX_EXT = 256;

typedef uint32_t(CompatTimeProc)();

int compat_stricmp(const char *string1, const char *string2);
int compat_strnicmp(const char *string1, const char *string2, size_t size);
char *compat_strupr(char *string);
char *compat_strlwr(char *string);
char *compat_itoa(int value, char *buffer, int radix);
char *compat_strdup(const char *string);  // released with free, not a guarded block

// Milliseconds since the first call (which returns 0), from a monotonic clock. Every clock of
// the engine (getTicks and the tickers, the frame limiter, fades, keyboard and cycling) reads
// this one.
uint32_t compat_timeGetTime();
void compatSetTimeProc(CompatTimeProc *proc);  // for tests; null restores the real clock
bool compatTimeIsReplaced();                   // a test's clock (or the test clock) stands in

// The test clock starts at start and moves on by COMPAT_TEST_CLOCK_STEP_MS at every read, so
// that busy waits end; waits on it jump instead of sleeping. ASHVALE_TEST_CLOCK (any value) in
// the environment starts a program on it, at 0, at its first read of the clock.
static constexpr uint32_t COMPAT_TEST_CLOCK_STEP_MS = 1;
void compatUseTestClock(uint32_t start);
bool compatTestClockIsActive();

// Lets ms pass: sleeps on the real clock, moves the test clock on, and returns at once under a
// test's own clock (that one stands where its test puts it).
void compatWait(uint32_t ms);

// Path operations: '\' becomes '/', then each component is matched case-blind against the
// disk. A path that does not fit COMPAT_MAX_PATH fails with ENAMETOOLONG.
FILE *compat_fopen(const char *path, const char *mode);
gzFile compat_gzopen(const char *path, const char *mode);
int compat_mkdir(const char *path);
int compat_remove(const char *path);
int compat_rename(const char *oldPath, const char *newPath);
// Removes a folder with everything in it; -1 when it is not a folder or anything stays.
int compat_remove_folder(const char *path);
int compat_access(const char *path, int mode);

// False for a name that could leave the folder it is joined to: absolute, with a drive, or
// with a ".." component. Names that scripts and data files supply must pass it.
bool compat_path_is_confined(const char *path);

void compat_windows_path_to_native(char *path);
void compat_resolve_path(char *path);  // in place; unmatched components stay as given
long compat_tell(int fd);
long getFileSize(FILE *stream);

// Like fgets/gzgets, but a line ending in CR LF comes back ending in LF.
char *compat_fgets(char *buffer, int maxCount, FILE *stream);
char *compat_gzgets(gzFile stream, char *buffer, int maxCount);

// Parts are written only when their buffer is given; each holds at most 255 characters.
void compat_splitpath(const char *path, char *drive, char *dir, char *fname, char *ext);
// path holds COMPAT_MAX_PATH bytes; a longer result is cut.
void compat_makepath(
    char *path, const char *drive, const char *dir, const char *fname, const char *ext);
