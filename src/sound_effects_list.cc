/*
 * Keeps a sorted table of the sound files in one folder and answers lookups by name or tag. Init
 * stores the folder and the mode, then fills the table from the list file or, if that cannot be
 * opened, scans the folder, measures the files, sorts them and saves the result. A name is found
 * by binary search and becomes a tag, which leads back to the path and sizes. The table is shared
 * by all the functions here, so lookups succeed only after init, and exit also clears up after an
 * init that failed halfway.
 */
#include "sound_effects_list.h"

// "SNDLIST.LST", text, one value a line, each line ending in a newline:
//   entry count
//   per entry: file name (relative to the folder), decoded data size, file size, 0
// Entries are stored sorted by name without regard to case; readers rely on that order.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "memory.h"
#include "sound_decoder.h"

// Bounds both the count line of the list file, before memory is taken for it, and the number of
// files a scan finds.
static constexpr int SOUND_EFFECTS_LIST_MAX_ENTRIES = 10000;
static constexpr int SOUND_EFFECTS_LIST_LINE_SIZE = 256;  // 255 characters and a terminator

namespace {

struct SoundEffectsListEntry {
    char *name;
    int dataSize;  // decoded bytes
    int fileSize;
    int field_C;  // written as 0, never used
};

}  // namespace

static char *gSoundEffectsListPath;  // the folder as given
// Length of the prefix that GetTag compares and then skips in a full name.
static int gSoundEffectsListPathLength;
static SoundEffectsListEntry *gSoundEffectsListEntries;
static int gSoundEffectsListEntriesLength;
static int _sfxl_compression;  // 1: ACM files, 0: raw files
static int gSoundEffectsListDebugLevel;
static bool gSoundEffectsListInitialized;

// An empty folder counts as having a separator, so that joining yields a plain relative name and
// not one with a leading backslash.
static bool soundEffectsListFolderHasSeparator()
{
    if (gSoundEffectsListPathLength == 0) {
        return true;
    }
    char last = gSoundEffectsListPath[gSoundEffectsListPathLength - 1];
    return last == '\\' || last == '/';
}

// folder + name, with a backslash between them where the folder lacks one; false when the
// result does not fit.
static bool soundEffectsListJoin(char *buffer, size_t size, const char *name)
{
    const char *separator = soundEffectsListFolderHasSeparator() ? "" : "\\";
    // snprintf returns the length it wanted to write. For a size of 10, a length of 9 fits with
    // its terminator, and 10 means the text was cut.
    int length = snprintf(buffer, size, "%s%s%s", gSoundEffectsListPath, separator, name);
    return length >= 0 && (size_t)length < size;
}

// Also runs on a half-filled table, where the names not reached yet are still null.
static void soundEffectsListClear()
{
    for (int index = 0; index < gSoundEffectsListEntriesLength; index++) {
        internal_free(gSoundEffectsListEntries[index].name);
    }
    internal_free(gSoundEffectsListEntries);
    gSoundEffectsListEntries = nullptr;
    gSoundEffectsListEntriesLength = 0;
}

static bool soundEffectsListAllocate(int count)
{
    gSoundEffectsListEntries =
        (SoundEffectsListEntry *)internal_malloc(sizeof(SoundEffectsListEntry) * (size_t)count);
    if (gSoundEffectsListEntries == nullptr) {
        return false;
    }
    // Clear walks the full count as soon as it is set below, so names not filled in yet must be
    // null and not garbage.
    memset(gSoundEffectsListEntries, 0, sizeof(SoundEffectsListEntry) * (size_t)count);
    gSoundEffectsListEntriesLength = count;
    return true;
}

// Must order names exactly as the comparison in GetTag does, or the binary search there would miss
// entries.
static int soundEffectsListCompareByName(const void *a, const void *b)
{
    const SoundEffectsListEntry *entry1 = (const SoundEffectsListEntry *)a;
    const SoundEffectsListEntry *entry2 = (const SoundEffectsListEntry *)b;
    return compat_stricmp(entry1->name, entry2->name);
}

// A decimal number from 0 up, alone on its line.
static bool soundEffectsListParseNumber(const char *line, int *valuePtr)
{
    // strtol sets errno on overflow but does not reset it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end;
    long value = strtol(line, &end, 10);
    // No digits leaves end at line. The INT_MAX test matters where long is wider than int. "12"
    // followed by a newline passes, while "12a", "-1" and an empty line fail.
    if (end == line || errno != 0 || value < 0 || value > INT_MAX) {
        return false;
    }
    while (*end == '\n' || *end == '\r' || *end == ' ' || *end == '\t') {
        end++;
    }
    if (*end != '\0') {
        return false;
    }
    *valuePtr = (int)value;
    return true;
}

static bool soundEffectsListReadNumber(XFile *stream, int *valuePtr)
{
    char line[SOUND_EFFECTS_LIST_LINE_SIZE];
    return fileReadString(line, sizeof(line), stream) != nullptr
        && soundEffectsListParseNumber(line, valuePtr);
}

// The file comes from the disk, so every line is checked: a short or garbled file fails
// rather than filling the list with half-read entries.
static bool soundEffectsListReadFile(XFile *stream)
{
    // A failure after the allocation leaves a partly filled table behind; init clears it by
    // calling exit.
    int count;
    if (!soundEffectsListReadNumber(stream, &count) || count < 1
        || count > SOUND_EFFECTS_LIST_MAX_ENTRIES) {
        return false;
    }
    if (!soundEffectsListAllocate(count)) {
        return false;
    }

    for (int index = 0; index < count; index++) {
        SoundEffectsListEntry *entry = &(gSoundEffectsListEntries[index]);
        char line[SOUND_EFFECTS_LIST_LINE_SIZE];
        if (fileReadString(line, sizeof(line), stream) == nullptr) {
            return false;
        }
        // The newline shows that the whole line was read. With it and the terminator in the
        // 256-byte buffer, a name can have up to 254 characters.
        size_t length = strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            return false;  // cut short, or longer than a line may be
        }
        line[--length] = '\0';
        // Drops the carriage return of a CR LF line end, which would otherwise become part of the
        // name.
        if (length > 0 && line[length - 1] == '\r') {
            line[--length] = '\0';
        }
        if (length == 0) {
            return false;
        }
        // The name is later joined to the folder and opened, so one that leads out of the folder
        // fails the whole list.
        if (!compat_path_is_confined(line)) {
            debugPrint("SFXLIST: %s leaves the sound folder\n", line);
            return false;
        }
        entry->name = internal_strdup(line);
        if (entry->name == nullptr) {
            return false;
        }
        // The third number has no use, but it must be read to keep the next name on its proper
        // line.
        if (!soundEffectsListReadNumber(stream, &(entry->dataSize))
            || !soundEffectsListReadNumber(stream, &(entry->fileSize))
            || !soundEffectsListReadNumber(stream, &(entry->field_C))) {
            return false;
        }
    }
    return true;
}

// Items of size 1 make the result of fileRead a byte count, as the decoder expects.
static int soundEffectsListDecoderReadHandler(void *data, void *buffer, unsigned int size)
{
    return (int)fileRead(buffer, 1, size, (XFile *)data);
}

// Fills in both sizes of an entry whose name is set. A false result ends the whole build, so a
// single file that is empty or cannot be opened stops it.
static bool soundEffectsListMeasure(SoundEffectsListEntry *entry)
{
    char path[COMPAT_MAX_PATH];
    if (!soundEffectsListJoin(path, sizeof(path), entry->name)) {
        return false;
    }
    if (dbGetFileSize(path, &(entry->fileSize)) != 0 || entry->fileSize <= 0) {
        return false;
    }

    // Raw files need no decoding, so both sizes are the same.
    if (_sfxl_compression != 1) {
        entry->dataSize = entry->fileSize;
        return true;
    }

    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    int channels;
    int sampleRate;
    int sampleCount;
    // Starting the decoder is enough to get the sample count; nothing is decoded. Samples take 2
    // bytes, so 22050 of them make 44100, and the header's limit of 0x3FFFFFFF makes 2147483646,
    // which still fits an int.
    SoundDecoder *soundDecoder = soundDecoderInit(
        soundEffectsListDecoderReadHandler, stream, &channels, &sampleRate, &sampleCount);
    // A file that is no usable ACM is listed with no data and so plays as silence.
    entry->dataSize = 2 * sampleCount;
    soundDecoderFree(soundDecoder);
    fileClose(stream);
    return true;
}

static bool soundEffectsListBuild()
{
    char pattern[COMPAT_MAX_PATH];
    if (!soundEffectsListJoin(
            pattern, sizeof(pattern), _sfxl_compression == 1 ? "*.ACM" : "*.SND")) {
        return false;
    }

    char **names = nullptr;
    int count = fileNameListInit(pattern, &names, 0, 0);
    // An empty folder or too many matches fails before anything is allocated. From here on ok
    // carries the first failure past the loop, so that the names are freed either way.
    bool ok =
        count > 0 && count <= SOUND_EFFECTS_LIST_MAX_ENTRIES && soundEffectsListAllocate(count);
    for (int index = 0; ok && index < count; index++) {
        SoundEffectsListEntry *entry = &(gSoundEffectsListEntries[index]);
        entry->name = internal_strdup(names[index]);
        ok = entry->name != nullptr && soundEffectsListMeasure(entry);
    }
    if (names != nullptr) {
        fileNameListFree(&names, 0);
    }
    if (!ok) {
        return false;
    }

    // An entry's place after sorting fixes its tag, so this must come before the list is saved or
    // any tag is given out.
    if (gSoundEffectsListEntriesLength != 1) {
        qsort(gSoundEffectsListEntries, (size_t)gSoundEffectsListEntriesLength,
            sizeof(*gSoundEffectsListEntries), soundEffectsListCompareByName);
    }
    return true;
}

// Writes the lines in the order ReadFile takes them, already sorted. Failing to open the file is
// only logged, since the table in memory is complete without it.
static void soundEffectsListWriteFile(const char *listPath)
{
    XFile *stream = fileOpen(listPath, "wt");
    if (stream == nullptr) {
        debugPrint("SFXLIST: Can't open file for write %s\n", listPath);
        return;
    }
    filePrintFormatted(stream, "%d\n", gSoundEffectsListEntriesLength);
    for (int index = 0; index < gSoundEffectsListEntriesLength; index++) {
        SoundEffectsListEntry *entry = &(gSoundEffectsListEntries[index]);
        filePrintFormatted(stream, "%s\n", entry->name);
        filePrintFormatted(stream, "%d\n", entry->dataSize);
        filePrintFormatted(stream, "%d\n", entry->fileSize);
        filePrintFormatted(stream, "%d\n", 0);
    }
    fileClose(stream);
}

int soundEffectsListInit(const char *effectsPath, int compression, int debugLevel)
{
    // A second init is refused and leaves the current table as it is.
    if (gSoundEffectsListInitialized) {
        return 1;
    }

    // The mode and folder are set before the table is filled, because joining, scanning and
    // measuring all read them.
    _sfxl_compression = compression;
    gSoundEffectsListDebugLevel = debugLevel;
    gSoundEffectsListPath = internal_strdup(effectsPath != nullptr ? effectsPath : "");
    if (gSoundEffectsListPath == nullptr) {
        return 1;
    }
    gSoundEffectsListPathLength = (int)strlen(gSoundEffectsListPath);

    char listPath[COMPAT_MAX_PATH];
    if (!soundEffectsListJoin(listPath, sizeof(listPath), "SNDLIST.LST")) {
        soundEffectsListExit();
        return 1;
    }

    XFile *stream = fileOpen(listPath, "rt");
    if (stream != nullptr) {
        bool ok = soundEffectsListReadFile(stream);
        fileClose(stream);
        // A damaged list fails the init; the folder is scanned only when the list cannot be
        // opened.
        if (!ok) {
            debugPrint("SFXLIST: %s is damaged\n", listPath);
            soundEffectsListExit();
            return 1;
        }
        debugPrint("Reading SNDLIST.LST Sound FX Count: %d", gSoundEffectsListEntriesLength);
    } else {
        if (!soundEffectsListBuild()) {
            soundEffectsListExit();
            return 1;
        }
        soundEffectsListWriteFile(listPath);
    }

    gSoundEffectsListInitialized = true;
    return 0;
}

// Does not test the initialized flag, because init calls it on failure before that flag is set.
void soundEffectsListExit()
{
    soundEffectsListClear();
    internal_free(gSoundEffectsListPath);
    gSoundEffectsListPath = nullptr;
    gSoundEffectsListPathLength = 0;
    _sfxl_compression = 0;
    gSoundEffectsListDebugLevel = 0;
    gSoundEffectsListInitialized = false;
}

// With 3 entries the valid tags are 2, 4 and 6; 0, odd numbers and 8 are refused. Once the table
// is cleared no tag is valid.
bool soundEffectsListIsValidTag(int tag)
{
    return tag > 0 && (tag & 1) == 0 && tag / 2 <= gSoundEffectsListEntriesLength;
}

// The name must begin with the folder as it was given to init, compared without regard to case.
int soundEffectsListGetTag(const char *name, int *tagPtr)
{
    if (!gSoundEffectsListInitialized
        || compat_strnicmp(gSoundEffectsListPath, name, (size_t)gSoundEffectsListPathLength) != 0) {
        return 1;
    }
    const char *rest = name + gSoundEffectsListPathLength;
    // Skips the separator that joining would have added. A folder that ends in one has it inside
    // the compared prefix already.
    if (!soundEffectsListFolderHasSeparator() && (*rest == '\\' || *rest == '/')) {
        rest++;
    }

    int low = 0;
    int high = gSoundEffectsListEntriesLength - 1;
    // With 5 entries and the match at index 3, middle is first 2, low moves to 3, and middle
    // becomes 3, giving tag 8.
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int cmp = compat_stricmp(rest, gSoundEffectsListEntries[middle].name);
        if (cmp == 0) {
            *tagPtr = 2 * (middle + 1);
            return 0;
        }
        if (cmp < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return 1;
}

int soundEffectsListGetFilePath(int tag, char **pathPtr)
{
    if (!soundEffectsListIsValidTag(tag)) {
        return 2;
    }
    const char *name = gSoundEffectsListEntries[tag / 2 - 1].name;
    // One byte for a possible separator and one for the terminator, so the join below always fits.
    // Folder "sfx" and name "A.ACM" take 3 + 1 + 5 + 1 = 10 bytes.
    size_t size = (size_t)gSoundEffectsListPathLength + 1 + strlen(name) + 1;
    char *path = (char *)internal_malloc(size);
    if (path == nullptr) {
        return 1;
    }
    soundEffectsListJoin(path, size, name);
    *pathPtr = path;
    return 0;
}

// For a bad tag *sizePtr is left as it was, so callers must check the result or know that the tag
// is valid.
int soundEffectsListGetDataSize(int tag, int *sizePtr)
{
    if (!soundEffectsListIsValidTag(tag)) {
        return 2;
    }
    *sizePtr = gSoundEffectsListEntries[tag / 2 - 1].dataSize;
    return 0;
}

// The cache sizes its entries by this value, which is the size at the time the list was made.
int soundEffectsListGetFileSize(int tag, int *sizePtr)
{
    if (!soundEffectsListIsValidTag(tag)) {
        return 2;
    }
    *sizePtr = gSoundEffectsListEntries[tag / 2 - 1].fileSize;
    return 0;
}
