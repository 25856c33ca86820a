/*
 * Turns a numeric FID into the path of an image file, loads that file through a cache and hands
 * out its frames, sizes and offsets. artInit has to run first: it sets up the cache and reads the
 * art lists, whose entries supply the names that artBuildFilePath puts into paths. artLock asks
 * the cache for an image; on a miss the cache calls back for the size and then for the data, and
 * the reader checks the file and moves its frames to aligned places. Each lock is paired with an
 * artUnlock on the handle it gave. FIDs whose files failed, and answers about which files exist,
 * are remembered until the search path changes or the cache is flushed.
 */
#include "art.h"

// Frame file (.frm, .fr0-.fr5), big-endian:
//   0  i32 version            4  i16 frames per second    6  i16 action frame
//   8  i16 frames per direction
//   10 i16 x shift[6]         22 i16 y shift[6]
//   34 i32 data offset[6]: from byte 62; equal to the previous one shares its frames
//   58 i32 frame data size (0: the file's size)
//   62 frames, direction after direction: i16 width, i16 height, i32 pixel bytes, i16 x,
//      i16 y, then the pixels (height rows of width bytes)
// Art lists ("art\<type>\<type>.lst"): one name a line; the critter list adds ",alias,run",
// the head list ",good,neutral,bad" fidget counts.
#include <algorithm>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_map>
#include <vector>

#include "cache.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "korva_config.h"
#include "memory.h"
#include "settings.h"

// The sum of the header fields: 4 + 3 * 2 for the counts, 2 * 12 for the shifts, 24 for the
// offsets and 4 for the size make 62.
static constexpr int ART_FILE_HEADER_SIZE = 62;
// Two 16-bit sizes, a 32-bit byte count and two 16-bit offsets: 4 + 4 + 4 = 12. A multiple of
// four, so only the pixels can upset the alignment of the next frame.
static constexpr int ART_FRAME_HEAD_SIZE = 12;
static constexpr int ART_NAME_LENGTH = 13;  // 12 characters and a terminator
static constexpr int ART_LIST_LINE_SIZE = 200;
static constexpr int ART_LANGUAGE_LENGTH = 32;
static constexpr int ART_CACHE_MAX_MEGABYTES = 1024;  // the cache's heap counts bytes in an int
static constexpr int ART_HEAD_ANIMATION_COUNT = 12;
static constexpr int ART_ANIMATION_MAX = 0xFF;  // the widest an FID's animation field holds

static_assert(sizeof(ArtFrame) == ART_FRAME_HEAD_SIZE, "frame heads are stored as in the file");
static_assert(sizeof(Art) % 4 == 0, "the frame area starts aligned");

namespace {

// The names lie back to back in records of fixed size, so a name is found by multiplication.
// fileNames stays null for an empty list, and fileNamesLength guards access to it.
struct ArtListDescription {
    int flags;  // ART_LIST_HIDDEN
    char name[16];
    char *fileNames;  // fileNamesLength names of ART_NAME_LENGTH characters
    int fileNamesLength;
};

struct HeadDescription {
    int goodFidgetCount;
    int neutralFidgetCount;
    int badFidgetCount;
};

}  // namespace

static constexpr int ART_LIST_HIDDEN = 0x01;

// The order is fixed: the type field of an FID is used directly as the index here, and the name
// serves both as folder and as list file name.
static ArtListDescription gArtListDescriptions[OBJ_TYPE_COUNT] = {
    { 0, "items", nullptr, 0 },
    { 0, "critters", nullptr, 0 },
    { 0, "scenery", nullptr, 0 },
    { 0, "walls", nullptr, 0 },
    { 0, "tiles", nullptr, 0 },
    { 0, "misc", nullptr, 0 },
    { 0, "intrface", nullptr, 0 },
    { 0, "inven", nullptr, 0 },
    { 0, "heads", nullptr, 0 },
    { 0, "backgrnd", nullptr, 0 },
    { 0, "mervane", nullptr, 0 },
};
static char gArtLanguage[ART_LANGUAGE_LENGTH];  // empty unless gArtLanguageInitialized
static bool gArtLanguageInitialized;
static int *_anon_alias;                    // per critter list entry
static int *gArtCritterFidShoudRunData;     // per critter list entry
static HeadDescription *gHeadDescriptions;  // per head list entry
// One buffer shared by all path builders: the next call overwrites it, so a path that must last is
// copied out first.
static char _art_name[COMPAT_MAX_PATH];     // artBuildFilePath's result
static bool gArtCacheInitialized;
int _art_obrin_person_nums[4];
int _art_obrin_guy_num;
Cache gArtCache;

// The images that could not be found or read, sorted: a map naming a missing image would search
// the disk at every draw. Forgotten at a flush, at init and exit, and when the search path moves.
static std::vector<int> gArtFailedFids;
// The search path generation for which both memories hold. artLock and artExists compare it with
// the current one and clear both when it has moved.
static unsigned int gArtFailedSearchPath;
static bool gArtLoadFailed;  // set by the cache's procedures when the file let them down
// Whether each image asked about has its file: every object record a load or save checks asks,
// each a search of the disk. The game adds no image while it runs: forgotten with the failures.
static std::unordered_map<int, bool> gArtFilesFound;

// Runs parallel to gArtBaseModelDefaults and _art_obrin_person_nums: slot n of each belongs to the
// same model, so the orders must change together.
static const char *const gArtBaseModelKeys[4] = {
    "MaleStartModel",
    "FemaleStartModel",
    "MaleDefaultModel",
    "FemaleDefaultModel",
};

static const char *const gArtBaseModelDefaults[4] = {
    "hmwarr",
    "hfprim",
    "hmjmps",
    "hfjmps",
};

// The fields of an FID from the low end: index under FID_INDEX_MASK, weapon code from bit 12,
// animation from bit 16, type from bit 24, rotation from bit 28. makeFid packs the same layout, so
// these readers and it must change together.
static int fidIndex(int fid)
{
    return fid & FID_INDEX_MASK;
}

static int fidWeaponCode(int fid)
{
    return (fid >> 12) & 0xF;
}

static int fidAnimation(int fid)
{
    return (fid >> 16) & 0xFF;
}

static int fidType(int fid)
{
    return (fid >> 24) & 0xF;
}

static int fidRotation(int fid)
{
    return (fid >> 28) & 0x7;
}

// Asked both when a path is built and when artAliasFid answers, so the two agree on which
// animations are borrowed from another critter entry.
static bool artIsAliasedAnimation(int animation)
{
    switch (animation) {
        case 27:
        case 29:
        case 30:
        case 33:
        case 55:
        case 57:
        case 58:
        case 64:
            return true;
    }
    return false;
}

// Does no range check: the caller must already have compared both numbers with the table and the
// list length.
static const char *artListName(int objectType, int index)
{
    return gArtListDescriptions[objectType].fileNames + index * ART_NAME_LENGTH;
}

// The list length is also the length of _anon_alias and gArtCritterFidShoudRunData, so this one
// test covers all three arrays.
static bool artCritterIndexIsValid(int index)
{
    return index >= 0 && index < gArtListDescriptions[OBJ_TYPE_CRITTER].fileNamesLength;
}

// Hostile lists may carry numbers of any size: they are clamped, never overflowed.
static int artParseNumber(const char *text)
{
    // Text without digits gives 0, so an empty column counts as 0. strtol itself stops at the
    // limits of long, and the tests below narrow that to int where long is wider.
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return (int)value;
}

// For the type named "items" this gives "art\items\items.lst" behind the base path.
static void artListPath(char *path, int objectType)
{
    const char *name = gArtListDescriptions[objectType].name;
    snprintf(path, COMPAT_MAX_PATH, "%s%s%s\\%s.lst", _cd_path_base, "art\\", name, name);
}

// Every line counts, also an empty one; a line longer than the buffer counts once per piece,
// the same in every pass.
static int artReadList(int objectType)
{
    char path[COMPAT_MAX_PATH];
    artListPath(path, objectType);

    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return -1;
    }

    char line[ART_LIST_LINE_SIZE];
    int count = 0;
    // The first pass only counts, so that the names can go into one block of the exact size.
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        count++;
    }

    ArtListDescription *list = &(gArtListDescriptions[objectType]);
    if (count != 0) {
        if (fileSeek(stream, 0, SEEK_SET) != 0) {
            fileClose(stream);
            return -1;
        }
        list->fileNames = (char *)internal_malloc((size_t)count * ART_NAME_LENGTH);
        if (list->fileNames == nullptr) {
            fileClose(stream);
            return -1;
        }
        // The zeros end every name: at most 12 of the 13 bytes are copied below, and the last one
        // is never written.
        memset(list->fileNames, 0, (size_t)count * ART_NAME_LENGTH);
        int index = 0;
        // The count bounds the second pass as well, so a reading that yields more lines than the
        // first cannot write past the block.
        while (index < count && fileReadString(line, sizeof(line), stream) != nullptr) {
            // Names are cut to 12 characters by design, so the copy is bounded rather than checked.
            size_t length = strcspn(line, " ,;\r\t\n");
            memcpy(list->fileNames + index * ART_NAME_LENGTH, line,
                std::min(length, (size_t)ART_NAME_LENGTH - 1));
            index++;
        }
    }
    // Set only once the names are in place: the error returns above leave the old length, so it
    // never announces names that were not read.
    list->fileNamesLength = count;
    fileClose(stream);
    return 0;
}

static void artFindBaseModels()
{
    // Found afresh from the lists: a model the lists no longer name must not survive a re-init.
    memset(_art_obrin_person_nums, 0, sizeof(_art_obrin_person_nums));
    // A configured name replaces the default only when the configuration is loaded, has the key
    // and gives it a text that is not empty.
    for (int slot = 0; slot < 4; slot++) {
        const char *model = gArtBaseModelDefaults[slot];
        char *value;
        if (gKorvaConfigInitialized
            && configGetString(
                &gKorvaConfig, KORVA_CONFIG_MISC_KEY, gArtBaseModelKeys[slot], &value)
            && value[0] != '\0') {
            model = value;
        }

        const ArtListDescription *critters = &(gArtListDescriptions[OBJ_TYPE_CRITTER]);
        for (int index = 0; index < critters->fileNamesLength; index++) {
            // The search runs on after a match, so the last of several equal names wins. A model
            // that no entry matches keeps index 0, the first critter.
            if (compat_stricmp(model, artListName(OBJ_TYPE_CRITTER, index)) == 0) {
                _art_obrin_person_nums[slot] = index;
            }
        }
    }
    // Critter lines without columns take this number as their alias, so it has to be known before
    // artParseCritterColumns runs.
    _art_obrin_guy_num = _art_obrin_person_nums[0];
}

// "name,21,1" gives alias 21 and run value 1, and "name,21" gives alias 21 and run value 0. A line
// with no comma at all falls back to the first base model and run value 1.
static void artParseCritterColumns(int index, char *line)
{
    char *comma = strchr(line, ',');
    if (comma == nullptr) {
        _anon_alias[index] = _art_obrin_guy_num;
        gArtCritterFidShoudRunData[index] = 1;
        return;
    }
    _anon_alias[index] = artParseNumber(comma + 1);
    char *second = strchr(comma + 1, ',');
    gArtCritterFidShoudRunData[index] = second != nullptr ? artParseNumber(second + 1) : 0;
}

// A missing column repeats the one before it.
static void artParseHeadColumns(int index, char *line)
{
    int counts[3] = { 0, 0, 0 };
    char *cursor = line;
    // The cursor moves behind each comma found and turns null at the first one missing. "name,3,2"
    // thus gives 3, 2, 2, and a line without a comma gives 0, 0, 0.
    for (int column = 0; column < 3; column++) {
        char *comma = cursor != nullptr ? strchr(cursor, ',') : nullptr;
        if (comma != nullptr) {
            counts[column] = artParseNumber(comma + 1);
        } else if (column > 0) {
            counts[column] = counts[column - 1];
        }
        cursor = comma != nullptr ? comma + 1 : nullptr;
    }
    gHeadDescriptions[index].goodFidgetCount = counts[0];
    gHeadDescriptions[index].neutralFidgetCount = counts[1];
    gHeadDescriptions[index].badFidgetCount = counts[2];
}

// The second reading of a list, for its columns: at most as many lines as the first found.
static int artReadListColumns(int objectType, void (*parseLine)(int index, char *line))
{
    // The list file has to open even when the list is empty; then no line is parsed and the
    // arrays, which may be null, are not touched.
    char path[COMPAT_MAX_PATH];
    artListPath(path, objectType);
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        debugPrint("Unable to open %s in art_init\n", path);
        return -1;
    }

    char line[ART_LIST_LINE_SIZE];
    int count = gArtListDescriptions[objectType].fileNamesLength;
    // The parsers write at index without a check, so the loop must stay within the length for
    // which the arrays were allocated.
    for (int index = 0; index < count; index++) {
        if (fileReadString(line, sizeof(line), stream) == nullptr) {
            // Entries whose line is not reached keep the zeros artInit filled in.
            break;
        }
        parseLine(index, line);
    }
    fileClose(stream);
    return 0;
}

static int artCacheGetFileSizeImpl(int fid, int *sizePtr);
static int artCacheReadDataImpl(int fid, int *sizePtr, unsigned char *data);

// Taking over the current generation here keeps artLock and artExists from clearing again on their
// next call.
static void artForgetFailures()
{
    gArtFailedFids.clear();
    gArtFilesFound.clear();
    gArtFailedSearchPath = xbaseGeneration();
}

// Called on the failure paths of artInit and again by artExit; the flag makes sure that a cache is
// given back once only.
static void artFreeCache()
{
    artForgetFailures();
    if (gArtCacheInitialized) {
        cacheFree(&gArtCache);
        gArtCacheInitialized = false;
    }
}

// The order matters: the lists give the lengths of the column arrays, and the base models must be
// known before the critter columns are parsed. On failure the cache is gone, but lists and arrays
// already read stay allocated until artExit frees them.
int artInit()
{
    artForgetFailures();
    // Megabytes from the configuration file, where anything may stand.
    int megabytes = settings.system.art_cache_size;
    if (megabytes <= 0 || megabytes > ART_CACHE_MAX_MEGABYTES) {
        // A freshly constructed settings object carries the built-in default, so the fallback
        // needs no second copy of the number here.
        int fallback = SystemSettings().art_cache_size;
        debugPrint("\nart_cache_size: %d is outside 1..%d megabytes; using %d\n", megabytes,
            ART_CACHE_MAX_MEGABYTES, fallback);
        megabytes = fallback;
    }
    // The shift turns megabytes into bytes. The upper limit of 1024 gives 1073741824, which still
    // fits an int, while 2048 would not.
    if (!cacheInit(&gArtCache, artCacheGetFileSizeImpl, artCacheReadDataImpl, internal_free,
            megabytes << 20)) {
        debugPrint("cache_init failed in art_init\n");
        return -1;
    }
    gArtCacheInitialized = true;

    const char *language = settings.system.language.c_str();
    // English is the plain art itself: the flag stays unset and no language path is tried.
    if (compat_stricmp(language, "english") != 0) {
        snprintf(gArtLanguage, sizeof(gArtLanguage), "%s", language);
        gArtLanguageInitialized = true;
    }

    for (int objectType = 0; objectType < OBJ_TYPE_COUNT; objectType++) {
        gArtListDescriptions[objectType].flags = 0;
        if (artReadList(objectType) != 0) {
            debugPrint("art_read_lst failed in art_init\n");
            artFreeCache();
            return -1;
        }
    }

    ArtListDescription *critters = &(gArtListDescriptions[OBJ_TYPE_CRITTER]);
    if (critters->fileNamesLength != 0) {
        size_t bytes = sizeof(int) * (size_t)critters->fileNamesLength;
        _anon_alias = (int *)internal_malloc(bytes);
        if (_anon_alias == nullptr) {
            // With a length of 0 every index test fails, so later lookups answer "none" instead of
            // reading an array that was never allocated.
            critters->fileNamesLength = 0;
            debugPrint("Out of memory for anon_alias in art_init\n");
            artFreeCache();
            return -1;
        }
        gArtCritterFidShoudRunData = (int *)internal_malloc(bytes);
        if (gArtCritterFidShoudRunData == nullptr) {
            critters->fileNamesLength = 0;
            debugPrint("Out of memory for artCritterFidShouldRunData in art_init\n");
            artFreeCache();
            return -1;
        }
        // Fewer lines may be parsed than were counted, and those entries must read as alias 0 and
        // run value 0.
        memset(_anon_alias, 0, bytes);
        memset(gArtCritterFidShoudRunData, 0, bytes);
    }

    // Needs the critter names read above, and must come before the critter columns, which use its
    // result.
    artFindBaseModels();

    if (artReadListColumns(OBJ_TYPE_CRITTER, artParseCritterColumns) != 0) {
        artFreeCache();
        return -1;
    }

    ArtListDescription *heads = &(gArtListDescriptions[OBJ_TYPE_HEAD]);
    if (heads->fileNamesLength != 0) {
        gHeadDescriptions = (HeadDescription *)internal_malloc(
            sizeof(HeadDescription) * (size_t)heads->fileNamesLength);
        if (gHeadDescriptions == nullptr) {
            // As with the critters, a zero length keeps artGetFidgetCount away from the missing
            // array.
            heads->fileNamesLength = 0;
            debugPrint("Out of memory for head_info in art_init\n");
            artFreeCache();
            return -1;
        }
        memset(gHeadDescriptions, 0, sizeof(HeadDescription) * (size_t)heads->fileNamesLength);
    }

    if (artReadListColumns(OBJ_TYPE_HEAD, artParseHeadColumns) != 0) {
        artFreeCache();
        return -1;
    }

    return 0;
}

void artReset() { }

// Pointers, lengths and flags all return to their starting values, so that a later artInit begins
// from the same state as the first. With the lengths at 0, artBuildFilePath refuses every FID from
// here on.
void artExit()
{
    artFreeCache();

    internal_free(_anon_alias);
    _anon_alias = nullptr;
    internal_free(gArtCritterFidShoudRunData);
    gArtCritterFidShoudRunData = nullptr;
    internal_free(gHeadDescriptions);
    gHeadDescriptions = nullptr;

    for (int objectType = 0; objectType < OBJ_TYPE_COUNT; objectType++) {
        internal_free(gArtListDescriptions[objectType].fileNames);
        gArtListDescriptions[objectType].fileNames = nullptr;
        gArtListDescriptions[objectType].fileNamesLength = 0;
        gArtListDescriptions[objectType].flags = 0;
    }

    memset(_art_obrin_person_nums, 0, sizeof(_art_obrin_person_nums));
    _art_obrin_guy_num = 0;
    gArtLanguage[0] = '\0';
    gArtLanguageInitialized = false;
    _art_name[0] = '\0';
}

const char *artGetObjectTypeName(int objectType)
{
    if (objectType < 0 || objectType >= OBJ_TYPE_COUNT) {
        return nullptr;
    }
    return gArtListDescriptions[objectType].name;
}

bool artIsObjectTypeHidden(int objectType)
{
    if (objectType < 0 || objectType >= OBJ_TYPE_COUNT) {
        return false;
    }
    return (gArtListDescriptions[objectType].flags & ART_LIST_HIDDEN) != 0;
}

// Animations 1, 4 and 7 are the ones for which artBuildHeadFilePath adds a number to the file
// name; the count tells how many such files the list promises. Other animations, other types and
// unknown heads give 0.
int artGetFidgetCount(int fid)
{
    if (fidType(fid) != OBJ_TYPE_HEAD) {
        return 0;
    }
    int index = fidIndex(fid);
    if (index >= gArtListDescriptions[OBJ_TYPE_HEAD].fileNamesLength) {
        return 0;
    }
    switch (fidAnimation(fid)) {
        case 1:
            return gHeadDescriptions[index].goodFidgetCount;
        case 4:
            return gHeadDescriptions[index].neutralFidgetCount;
        case 7:
            return gHeadDescriptions[index].badFidgetCount;
    }
    return 0;
}

// Finds the two letters that follow a critter's name in its file name. Animations 0, 1, 13, 18 and
// 38 to 47 depend on the weapon code, the rest ignore it. On -1 the output letters are left
// untouched.
int _art_get_code(int animation, int weaponCode, char *firstPtr, char *secondPtr)
{
    // Callers pass script values too: a letter is computed from the animation below.
    if (weaponCode < 0 || weaponCode > 10 || animation < 0 || animation > ART_ANIMATION_MAX) {
        return -1;
    }

    // Used for codes above 0 only, so the letters run from 'd' for code 1 to 'm' for code 10.
    char weaponLetter = (char)('c' + weaponCode);
    char first = 'a';
    // The plain case, kept by animations no branch below claims: animation 5 gives "af".
    char second = (char)('a' + animation);
    if (animation == 0 || animation == 1) {
        // Animation 1 without a weapon gives "ab", with weapon code 4 it gives "gb".
        first = weaponCode > 0 ? weaponLetter : 'a';
    } else if (animation == 13) {
        first = weaponCode > 0 ? weaponLetter : 'a';
        // Unarmed this is the plain "an". Armed, with code 1, it is "de", the same letters that
        // animation 40 gets below.
        second = weaponCode > 0 ? 'e' : 'n';
    } else if (animation == 18) {
        // Only weapon codes 1 and 4 have letters of their own here, "dm" and "gm"; the other codes
        // share "as".
        first = weaponCode == 1 ? 'd' : (weaponCode == 4 ? 'g' : 'a');
        second = weaponCode == 1 || weaponCode == 4 ? 'm' : 's';
    } else if (animation >= 20 && animation <= 35) {
        first = 'b';
        // Runs from "ba" for animation 20 to "bp" for animation 35.
        second = (char)('a' + (animation - 20));
    } else if (animation == 36 || animation == 37) {
        first = 'c';
        second = animation == 36 ? 'h' : 'j';
    } else if (animation >= 38 && animation <= 47) {
        // These animations have no unarmed form, so there is no file to name.
        if (weaponCode == 0) {
            return -1;
        }
        first = weaponLetter;
        // Animation 38 gives 'c' and 47 gives 'l'; with weapon code 2, animation 41 becomes "ef".
        second = (char)('c' + (animation - 38));
    } else if (animation == 64) {
        // This case has to stand before the range from 48, which would turn animation 64 into
        // "rq".
        first = 'n';
        second = 'a';
    } else if (animation >= 48) {
        first = 'r';
        second = (char)('a' + (animation - 48));
    }

    *firstPtr = first;
    *secondPtr = second;
    return 0;
}

// Critter files live under the alias entry for the few animations only base models have.
static char *artBuildCritterFilePath(int fid)
{
    // The index was checked by artBuildFilePath, so the alias table can be read without another
    // test.
    int index = fidIndex(fid);
    int animation = fidAnimation(fid);
    if (artIsAliasedAnimation(animation)) {
        // The alias comes from a text file and may be any number: the mask brings it into the
        // range of an index, and the test after it refuses one past the end of the list.
        index = _anon_alias[index] & FID_INDEX_MASK;
        if (!artCritterIndexIsValid(index)) {
            return nullptr;
        }
    }

    char first;
    char second;
    if (_art_get_code(animation, fidWeaponCode(fid), &first, &second) == -1) {
        return nullptr;
    }

    const char *name = artListName(OBJ_TYPE_CRITTER, index);
    int rotation = fidRotation(fid);
    // Rotation 0 names the file that holds all directions. Rotations from 1 name files for a
    // single direction, counted from 0: "hmwarr" with animation 21 and rotation 2 gives
    // "hmwarrbb.fr1".
    if (rotation == 0) {
        snprintf(_art_name, sizeof(_art_name), "%s%s%s\\%s%c%c.frm", _cd_path_base, "art\\",
            "critters", name, first, second);
    } else if (rotation <= ROTATION_COUNT) {
        snprintf(_art_name, sizeof(_art_name), "%s%s%s\\%s%c%c.fr%c", _cd_path_base, "art\\",
            "critters", name, first, second, '0' + rotation - 1);
    } else {
        // The three-bit field can hold one value more than there are directions.
        return nullptr;
    }
    return _art_name;
}

static char *artBuildHeadFilePath(int fid)
{
    // The two strings are read in parallel, one letter each per animation: animation 3 gives "ng",
    // animation 10 gives "np".
    static const char kFirst[ART_HEAD_ANIMATION_COUNT + 1] = "gggnnnbbbgnb";
    static const char kSecond[ART_HEAD_ANIMATION_COUNT + 1] = "vfngfbnfvppp";

    int animation = fidAnimation(fid);
    if (animation >= ART_HEAD_ANIMATION_COUNT) {
        return nullptr;
    }
    const char *name = artListName(OBJ_TYPE_HEAD, fidIndex(fid));
    char first = kFirst[animation];
    char second = kSecond[animation];
    // The second letter 'f' marks a numbered file, and the weapon code field carries the number:
    // animation 4 with 2 in that field ends in "nf2.frm".
    if (second == 'f') {
        snprintf(_art_name, sizeof(_art_name), "%s%s%s\\%s%c%c%d.frm", _cd_path_base, "art\\",
            "heads", name, first, second, fidWeaponCode(fid));
    } else {
        snprintf(_art_name, sizeof(_art_name), "%s%s%s\\%s%c%c.frm", _cd_path_base, "art\\",
            "heads", name, first, second);
    }
    return _art_name;
}

// Null means that the FID names no list entry or has no valid letters. Otherwise the result lies
// in the shared buffer and lasts until the next call.
char *artBuildFilePath(int fid)
{
    int type = fidType(fid);
    // The type field is four bits wide and can name types beyond the table.
    if (type >= OBJ_TYPE_COUNT) {
        return nullptr;
    }
    int index = fidIndex(fid);
    // The masked index cannot be negative, so the upper bound is enough. An empty list refuses
    // every index, which keeps its null name block from being read.
    if (index >= gArtListDescriptions[type].fileNamesLength) {
        return nullptr;
    }

    if (type == OBJ_TYPE_CRITTER) {
        return artBuildCritterFilePath(fid);
    }
    if (type == OBJ_TYPE_HEAD) {
        return artBuildHeadFilePath(fid);
    }
    snprintf(_art_name, sizeof(_art_name), "%s%s%s\\%s", _cd_path_base, "art\\",
        gArtListDescriptions[type].name, artListName(type, index));
    return _art_name;
}

int artCopyFileName(int objectType, int index, char *out)
{
    if (objectType < 0 || objectType >= OBJ_TYPE_COUNT) {
        return -1;
    }
    if (index < 0 || index >= gArtListDescriptions[objectType].fileNamesLength) {
        return -1;
    }
    // The caller's buffer needs room for ART_NAME_LENGTH characters; the stored name always ends
    // within them.
    strcpy(out, artListName(objectType, index));
    return 0;
}

bool artExists(int fid)
{
    if (gArtFailedSearchPath != xbaseGeneration()) {
        artForgetFailures();
    }
    // Both answers are kept, yes and no, so an FID costs one disk search until the memory is
    // cleared.
    auto found = gArtFilesFound.find(fid);
    if (found != gArtFilesFound.end()) {
        return found->second;
    }
    char *path = artBuildFilePath(fid);
    int size;
    // Asks for the plain file only and does not look inside it: an FID that exists here can still
    // fail to load in artLock.
    bool exists = path != nullptr && dbGetFileSize(path, &size) == 0;
    gArtFilesFound.emplace(fid, exists);
    return exists;
}

bool _art_fid_valid(int fid)
{
    return artExists(fid);
}

// Answers -1 when the FID is not a critter's or its animation is not a borrowed one. Otherwise
// only the index changes; weapon code, animation, type and rotation stay as they were.
int artAliasFid(int fid)
{
    if (fidType(fid) != OBJ_TYPE_CRITTER || !artIsAliasedAnimation(fidAnimation(fid))) {
        return -1;
    }
    int alias = _art_alias_num(fidIndex(fid));
    if (alias == -1) {
        return -1;
    }
    return (fid & ~FID_INDEX_MASK) | (alias & FID_INDEX_MASK);
}

int _art_alias_num(int index)
{
    if (!artCritterIndexIsValid(index)) {
        return -1;
    }
    // The number as the list gives it, which need not be a valid index; users mask or check it
    // themselves.
    return _anon_alias[index];
}

int artCritterFidShouldRun(int fid)
{
    if (fidType(fid) != OBJ_TYPE_CRITTER) {
        return 0;
    }
    int index = fidIndex(fid);
    if (!artCritterIndexIsValid(index)) {
        return 0;
    }
    return gArtCritterFidShoudRunData[index];
}

// Each value is masked to its field, so one that is too large cannot spill into its neighbours.
// Type 1, index 5, animation 21, weapon code 4 and rotation 2 give 0x21154005. Bit 31 is never
// set, so the result is not negative.
static int makeFid(int objectType, int artIndex, int animation, int weaponCode, int rotation)
{
    return (int)(((unsigned int)rotation & 0x7) << 28 | ((unsigned int)objectType & 0xF) << 24
        | ((unsigned int)animation & 0xFF) << 16 | ((unsigned int)weaponCode & 0xF) << 12
        | ((unsigned int)artIndex & FID_INDEX_MASK));
}

// Only some critters have one file per direction for these animations: the direction is kept
// where its file exists, else direction 0's file stands in for all, else the six-direction file.
int buildFid(int objectType, int artIndex, int animation, int weaponCode, int rotation)
{
    int rotationBits = 0;
    if (objectType == OBJ_TYPE_CRITTER && animation >= 20 && animation <= 35 && animation != 33) {
        // For rotation 3 the ".fr2" file is tried first, then ".fr0" through rotation 1, and if
        // both are missing the bits stay 0 for the ".frm" file. Rotation 1 skips the second
        // question, as it would repeat the first.
        if (artExists(makeFid(objectType, artIndex, animation, weaponCode, rotation))) {
            rotationBits = rotation;
        } else if (rotation != 1
            && artExists(makeFid(objectType, artIndex, animation, weaponCode, 1))) {
            rotationBits = 1;
        }
    }
    return makeFid(objectType, artIndex, animation, weaponCode, rotationBits);
}

// The bytes that bring a size up to a multiple of four: 10 needs 2, 12 needs none. The outer mask
// turns the 4 of an exact multiple into 0.
static int artPaddingForSize(int size)
{
    return (4 - (size & 3)) & 3;
}

// 1 plus the directions with frames of their own after the first.
static int artDirectionsWithData(const Art *art)
{
    // Each offset is compared with its direct neighbour only, the same test artReadBounded and
    // artWrite use, so all three agree on which directions own frames.
    int count = 1;
    for (int direction = 1; direction < ROTATION_COUNT; direction++) {
        if (art->dataOffsets[direction] != art->dataOffsets[direction - 1]) {
            count++;
        }
    }
    return count;
}

// The header is checked, so this fits an int (a data size never exceeds its file's size).
static int artGetAllocationSize(const Art *art)
{
    // A frame needs at most 3 alignment bytes. With 1000 data bytes, 10 frames and 6 directions
    // that allows 180 bytes on top of the data.
    return (int)sizeof(Art) + art->dataSize + 3 * art->frameCount * artDirectionsWithData(art);
}

// Reads and checks the header; *frameBytesPtr gets the frame data bytes the file holds.
// 0, -3 when the header cannot be read, -5 when its counts cannot be true of the file.
static int artReadHeader(XFile *stream, const char *path, Art *art, int *frameBytesPtr)
{
    // The reads follow the order of the fields in the file and go one by one, which turns the
    // big-endian values into native ones.
    if (fileReadInt32(stream, &(art->version)) == -1
        || fileReadInt16(stream, &(art->framesPerSecond)) == -1
        || fileReadInt16(stream, &(art->actionFrame)) == -1
        || fileReadInt16(stream, &(art->frameCount)) == -1
        || fileReadInt16List(stream, art->xOffsets, ROTATION_COUNT) == -1
        || fileReadInt16List(stream, art->yOffsets, ROTATION_COUNT) == -1
        || fileReadInt32List(stream, art->dataOffsets, ROTATION_COUNT) == -1
        || fileReadInt32(stream, &(art->dataSize)) == -1) {
        debugPrint("artRead: %s: the header cannot be read\n", path);
        return -3;
    }
    // The padding is not in the file; artReadBounded works it out while it places the frames.
    memset(art->padding, 0, sizeof(art->padding));

    long fileSize = fileGetSize(stream);
    if (fileSize < ART_FILE_HEADER_SIZE || fileSize > INT_MAX) {
        debugPrint("artRead: %s: bad file size %ld\n", path, fileSize);
        return -5;
    }
    if (art->dataSize == 0) {
        // The whole file size then stands in, header included, so the frame bytes are cut below to
        // what follows the header: a file of 1062 bytes gives a data size of 1062 but 1000 frame
        // bytes.
        art->dataSize = (int)fileSize;
    }

    int frameBytes = (int)fileSize - ART_FILE_HEADER_SIZE;
    if (art->dataSize < 0 || art->dataSize > fileSize) {
        debugPrint(
            "artRead: %s: data size %d in a file of %ld bytes\n", path, art->dataSize, fileSize);
        return -5;
    }
    // Every frame has a head of 12 bytes, so 1000 frame bytes can hold 83 frames at most. This
    // looks at one direction; artPlaceDirection checks the others as it meets them.
    if (art->frameCount < 0 || art->frameCount > frameBytes / ART_FRAME_HEAD_SIZE) {
        debugPrint("artRead: %s: bad frame count %d\n", path, art->frameCount);
        return -5;
    }
    *frameBytesPtr = art->dataSize < frameBytes ? art->dataSize : frameBytes;
    return 0;
}

static int artReadBigEndian16(const unsigned char *data)
{
    // The cast to short restores the sign: bytes FF FE become -2, as offsets may be negative.
    return (short)((data[0] << 8) | data[1]);
}

static int artReadBigEndian32(const unsigned char *data)
{
    // Shifted as unsigned, because the top byte reaches the sign bit.
    return (int)(((unsigned int)data[0] << 24) | ((unsigned int)data[1] << 16)
        | ((unsigned int)data[2] << 8) | data[3]);
}

// Moves one direction's frames from the raw file bytes to their aligned places and turns their
// heads into ArtFrames. A frame never lands past its own source, so unread frames are intact.
// *consumedPtr counts the raw bytes used so far, *fillPtr gets the alignment bytes added.
static int artPlaceDirection(const char *path, Art *art, const unsigned char *raw,
    unsigned char *frameArea, int frameBytes, int shift, int *consumedPtr, int *fillPtr)
{
    int consumed = *consumedPtr;
    int fill = 0;
    for (int frame = 0; frame < art->frameCount; frame++) {
        // The subtraction cannot overflow, since consumed never passes frameBytes.
        if (frameBytes - consumed < ART_FRAME_HEAD_SIZE) {
            debugPrint("artRead: %s: frame %d runs past the frame data\n", path, frame);
            return -5;
        }
        const unsigned char *source = raw + consumed;
        int width = artReadBigEndian16(source);
        int height = artReadBigEndian16(source + 2);
        int size = artReadBigEndian32(source + 4);
        consumed += ART_FRAME_HEAD_SIZE;
        // A frame may hold more bytes than width times height but never fewer, because drawing
        // reads width times height pixels.
        if (width < 0 || height < 0 || size < 0 || (int64_t)width * height > size
            || size > frameBytes - consumed) {
            debugPrint("artRead: %s: frame %d of %d x %d in %d bytes does not fit\n", path, frame,
                width, height, size);
            return -5;
        }

        // The place in the file plus all alignment bytes so far. With frames of 10 pixels the
        // second one starts at raw byte 22 and lands at 24, behind the 2 bytes that fill up the
        // first.
        unsigned char *target = frameArea + (consumed - ART_FRAME_HEAD_SIZE) + shift + fill;
        // The head is taken apart into a local copy first, because the pixels moved below may
        // cover the place it was read from.
        ArtFrame head;
        head.width = (short)width;
        head.height = (short)height;
        head.size = size;
        head.x = (short)artReadBigEndian16(source + 8);
        head.y = (short)artReadBigEndian16(source + 10);
        // Source and target may overlap, so this has to be a memmove.
        memmove(target + ART_FRAME_HEAD_SIZE, source + ART_FRAME_HEAD_SIZE, (size_t)size);
        memcpy(target, &head, sizeof(head));

        consumed += size;
        // Counted after the last frame too, so that the next direction also starts aligned.
        fill += artPaddingForSize(size);
    }
    *consumedPtr = consumed;
    *fillPtr = fill;
    return 0;
}

// Writes stay inside capacity bytes whatever the file says: the frames must lie, in order, in
// the frame data that the file really holds, which the allocation size covers.
static int artReadBounded(const char *path, unsigned char *buffer, int capacity)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return -2;
    }

    // The header is read straight into the buffer before the capacity test, so the buffer must
    // hold at least an Art. After a failure its contents are not usable.
    Art *art = (Art *)buffer;
    int frameBytes;
    int rc = artReadHeader(stream, path, art, &frameBytes);
    if (rc != 0) {
        fileClose(stream);
        return rc;
    }
    int allocationSize = artGetAllocationSize(art);
    if (allocationSize > capacity) {
        debugPrint("artRead: %s: the image does not fit its buffer\n", path);
        fileClose(stream);
        return -5;
    }

    // One read for all frames, to the end of the buffer, whence they move down into place: the
    // room left in front of them is the alignment bytes the allocation size allows for.
    unsigned char *frameArea = buffer + sizeof(Art);
    // With 1000 data and frame bytes and 10 frames in one direction, the raw bytes start 30 bytes
    // into the frame area. Alignment adds at most 3 bytes for each of the 10 frames, so the frames
    // being placed cannot overtake those still to be read.
    unsigned char *raw = buffer + allocationSize - frameBytes;
    if (art->frameCount != 0 && frameBytes != 0
        && fileRead(raw, (size_t)frameBytes, 1, stream) != 1) {
        debugPrint("artRead: %s: the frame data cannot be read\n", path);
        fileClose(stream);
        return -5;
    }
    fileClose(stream);

    // consumed counts raw bytes over all directions, shift the alignment bytes in front of the
    // current one, and lastFill those added inside the direction placed last.
    int consumed = 0;
    int shift = 0;
    int lastFill = 0;
    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        if (direction > 0 && art->dataOffsets[direction] == art->dataOffsets[direction - 1]) {
            // A direction that shares its frames takes the same padding, so that artGetFrame
            // arrives at the same address for both.
            art->padding[direction] = art->padding[direction - 1];
            continue;
        }
        // Added only when a new direction begins, so shared directions in between do not count the
        // fill twice.
        shift += lastFill;
        art->padding[direction] = shift;
        if (art->frameCount == 0) {
            continue;
        }
        // Frames follow one another in the file, so a direction starts where the last one ended.
        if (art->dataOffsets[direction] != consumed) {
            debugPrint("artRead: %s: direction %d starts at %d, not %d\n", path, direction,
                art->dataOffsets[direction], consumed);
            return -5;
        }
        rc = artPlaceDirection(path, art, raw, frameArea, frameBytes, shift, &consumed, &lastFill);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// The allocation size of a frame file from its header alone; 0 or -1.
static int artGetFileAllocationSize(const char *path, int *sizePtr)
{
    // Only the header is looked at, so a file with damaged frames still gets a size here and is
    // refused when it is read.
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    Art header;
    int frameBytes;
    int rc = artReadHeader(stream, path, &header, &frameBytes);
    fileClose(stream);
    if (rc != 0) {
        return -1;
    }
    *sizePtr = artGetAllocationSize(&header);
    return 0;
}

int artRead(const char *path, unsigned char *buffer)
{
    // No real capacity is known here: the caller must bring a buffer as large as
    // artGetAllocationSize would ask for this file.
    return artReadBounded(path, buffer, INT_MAX);
}

// Loads an image outside the cache. The caller owns the block and gives it back with
// internal_free, not with artUnlock.
Art *artLoad(const char *path)
{
    int size;
    if (artGetFileAllocationSize(path, &size) != 0) {
        return nullptr;
    }
    unsigned char *buffer = (unsigned char *)internal_malloc((size_t)size);
    if (buffer == nullptr) {
        return nullptr;
    }
    // The file is opened a second time, so the size found before bounds the read in case the file
    // has changed.
    if (artReadBounded(path, buffer, size) != 0) {
        internal_free(buffer);
        return nullptr;
    }
    return (Art *)buffer;
}

// The reverse of artReadBounded: the alignment bytes and the padding fields are left out. The data
// offsets never counted them, so they can be written as they stand.
int artWrite(const char *path, Art *art)
{
    if (art == nullptr) {
        return -1;
    }
    XFile *stream = fileOpen(path, "wb");
    if (stream == nullptr) {
        return -1;
    }

    int rc = -1;
    if (fileWriteInt32(stream, art->version) == -1
        || fileWriteInt16(stream, art->framesPerSecond) == -1
        || fileWriteInt16(stream, art->actionFrame) == -1
        || fileWriteInt16(stream, art->frameCount) == -1
        || fileWriteInt16List(stream, art->xOffsets, ROTATION_COUNT) == -1
        || fileWriteInt16List(stream, art->yOffsets, ROTATION_COUNT) == -1
        || fileWriteInt32List(stream, art->dataOffsets, ROTATION_COUNT) == -1
        || fileWriteInt32(stream, art->dataSize) == -1) {
        goto fail;
    }

    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        // Shared frames go out once, with the first direction that uses them.
        if (direction > 0 && art->dataOffsets[direction] == art->dataOffsets[direction - 1]) {
            continue;
        }
        for (int frame = 0; frame < art->frameCount; frame++) {
            ArtFrame *head = artGetFrame(art, frame, direction);
            if (fileWriteInt16(stream, head->width) == -1
                || fileWriteInt16(stream, head->height) == -1
                || fileWriteInt32(stream, head->size) == -1 || fileWriteInt16(stream, head->x) == -1
                || fileWriteInt16(stream, head->y) == -1) {
                goto fail;
            }
            if (head->size != 0
                && fileWrite((unsigned char *)(head + 1), (size_t)head->size, 1, stream) != 1) {
                goto fail;
            }
        }
    }
    rc = 0;

// Success passes through here as well, with rc already 0, so the stream is closed in one place.
fail:
    fileClose(stream);
    return rc;
}

// "art\<language>\<type folder>\<file>": the built path from its first separator on.
static bool artBuildLanguagePath(const char *path, char *out)
{
    // Keeps the part from the separator on: "art\critters\hmwarraa.frm" becomes
    // "art\german\critters\hmwarraa.frm" when the language is "german".
    const char *separator = strchr(path, '\\');
    if (separator == nullptr) {
        return false;
    }
    int length = snprintf(out, COMPAT_MAX_PATH, "art\\%s%s", gArtLanguage, separator);
    // A length at or past the limit means that the path was cut; it is refused rather than opened
    // under a wrong name.
    return length > 0 && length < COMPAT_MAX_PATH;
}

// With a language set the buffer must hold either file: the read falls back to the plain one
// when the language one fails.
static int artCacheGetFileSizeImpl(int fid, int *sizePtr)
{
    char *built = artBuildFilePath(fid);
    if (built == nullptr) {
        // An FID without a path does not set gArtLoadFailed, so artLock does not remember it;
        // refusing it again needs no disk search.
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s", built);

    int plainSize;
    // Both files are measured even when the language one is found. With 5000 bytes for the plain
    // file and 4200 for the other, 5000 are reserved, and the fallback read fits.
    bool plainFound = artGetFileAllocationSize(path, &plainSize) == 0;
    char localized[COMPAT_MAX_PATH];
    int localizedSize;
    if (gArtLanguageInitialized && artBuildLanguagePath(path, localized)
        && artGetFileAllocationSize(localized, &localizedSize) == 0) {
        *sizePtr = plainFound && plainSize > localizedSize ? plainSize : localizedSize;
        return 0;
    }
    if (!plainFound) {
        gArtLoadFailed = true;
        return -1;
    }
    *sizePtr = plainSize;
    return 0;
}

// Each candidate is read bounded by the buffer: the files may have changed since the size query.
static int artCacheReadDataImpl(int fid, int *sizePtr, unsigned char *data)
{
    // On entry *sizePtr is the room in data, on success it becomes the size the image really
    // takes, which can be smaller than what was reserved.
    char *built = artBuildFilePath(fid);
    if (built == nullptr) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s", built);

    char localized[COMPAT_MAX_PATH];
    // The order is the preference: the language file first, then the plain one, which overwrites
    // whatever a failed first attempt left in the buffer.
    if ((gArtLanguageInitialized && artBuildLanguagePath(path, localized)
            && artReadBounded(localized, data, *sizePtr) == 0)
        || artReadBounded(path, data, *sizePtr) == 0) {
        *sizePtr = artGetAllocationSize((Art *)data);
        return 0;
    }
    gArtLoadFailed = true;
    return -1;
}

// Gives the image and, in *handlePtr, the handle that the caller passes to artUnlock when done;
// the frame pointers lead into the cached block and must not be used after that. A remembered
// failure answers null without touching the cache.
Art *artLock(int fid, CacheEntry **handlePtr)
{
    if (handlePtr == nullptr) {
        return nullptr;
    }
    *handlePtr = nullptr;
    if (gArtFailedSearchPath != xbaseGeneration()) {
        artForgetFailures();
    }
    // This position also serves the insertion below and keeps the list sorted. It stays valid only
    // because nothing in the load between them changes the list.
    auto failed = std::lower_bound(gArtFailedFids.begin(), gArtFailedFids.end(), fid);
    if (failed != gArtFailedFids.end() && *failed == fid) {
        return nullptr;
    }

    // Only a file that let the load down is remembered: a cache without room may have some later.
    Art *art = nullptr;
    // Cleared before each load, so that what is read afterwards belongs to this FID alone.
    gArtLoadFailed = false;
    if (!cacheLock(&gArtCache, fid, (void **)&art, handlePtr) && gArtLoadFailed) {
        char *path = artBuildFilePath(fid);
        debugPrint("artLock: %s cannot be loaded\n", path != nullptr ? path : "(no name)");
        gArtFailedFids.insert(failed, fid);
        return nullptr;
    }
    return art;
}

// A null result can still come with a handle, when the image loaded but has no such frame; what
// has to be unlocked is decided by the handle, not by the pointer.
unsigned char *artLockFrameData(int fid, int frame, int direction, CacheEntry **handlePtr)
{
    Art *art = artLock(fid, handlePtr);
    if (art == nullptr) {
        return nullptr;
    }
    return artGetFrameData(art, frame, direction);
}

// Works on frame 0 of direction 0. The sizes are not written when the image cannot be loaded, and
// as in artLockFrameData a handle can be set although the result is null.
unsigned char *artLockFrameDataReturningSize(
    int fid, CacheEntry **handlePtr, int *widthPtr, int *heightPtr)
{
    if (handlePtr == nullptr) {
        return nullptr;
    }
    *handlePtr = nullptr;

    Art *art = artLock(fid, handlePtr);
    if (art == nullptr) {
        return nullptr;
    }
    *widthPtr = artGetWidth(art, 0, 0);
    if (*widthPtr == -1) {
        return nullptr;
    }
    *heightPtr = artGetHeight(art, 0, 0);
    return artGetFrameData(art, 0, 0);
}

int artUnlock(CacheEntry *handle)
{
    // Null is accepted, so the handle of a failed lock can be passed on without a test.
    if (handle != nullptr) {
        cacheUnlock(&gArtCache, handle);
    }
    return 0;
}

int artCacheFlush()
{
    // Files that were missing get another chance after a flush.
    artForgetFailures();
    return cacheFlush(&gArtCache) ? 0 : -1;
}

int artGetFramesPerSecond(Art *art)
{
    // A rate of 0 in the file counts as 10, the same as no image, so the answer is never 0.
    if (art == nullptr || art->framesPerSecond == 0) {
        return 10;
    }
    return art->framesPerSecond;
}

int artGetActionFrame(Art *art)
{
    return art != nullptr ? art->actionFrame : -1;
}

int artGetFrameCount(Art *art)
{
    return art != nullptr ? art->frameCount : -1;
}

// Walks from the direction's first frame: frames have no index.
ArtFrame *artGetFrame(Art *art, int frame, int direction)
{
    if (art == nullptr || frame < 0 || frame >= art->frameCount || direction < 0
        || direction >= ROTATION_COUNT) {
        return nullptr;
    }
    // The offset is the one from the file; the padding adds the alignment bytes put in before this
    // direction. For an offset of 44 and a padding of 4 the frame starts 48 bytes behind the Art.
    unsigned char *position =
        (unsigned char *)art + sizeof(Art) + art->dataOffsets[direction] + art->padding[direction];
    for (int index = 0; index < frame; index++) {
        ArtFrame *head = (ArtFrame *)position;
        // Must step exactly as artPlaceDirection laid the frames out: head, pixels, then the fill
        // up to a multiple of four.
        position += sizeof(ArtFrame) + head->size + artPaddingForSize(head->size);
    }
    return (ArtFrame *)position;
}

unsigned char *artGetFrameData(Art *art, int frame, int direction)
{
    ArtFrame *head = artGetFrame(art, frame, direction);
    return head != nullptr ? (unsigned char *)(head + 1) : nullptr;
}

int artGetWidth(Art *art, int frame, int direction)
{
    ArtFrame *head = artGetFrame(art, frame, direction);
    return head != nullptr ? head->width : -1;
}

int artGetHeight(Art *art, int frame, int direction)
{
    ArtFrame *head = artGetFrame(art, frame, direction);
    return head != nullptr ? head->height : -1;
}

// Shared ending of the two getters below: either pointer may be null, and a missing frame gives
// zeros and -1, whereas artGetWidth and artGetHeight answer -1 as the size.
static int artGetPair(ArtFrame *head, int first, int second, int *firstPtr, int *secondPtr)
{
    if (firstPtr != nullptr) {
        *firstPtr = head != nullptr ? first : 0;
    }
    if (secondPtr != nullptr) {
        *secondPtr = head != nullptr ? second : 0;
    }
    return head != nullptr ? 0 : -1;
}

int artGetSize(Art *art, int frame, int direction, int *widthPtr, int *heightPtr)
{
    ArtFrame *head = artGetFrame(art, frame, direction);
    // The arguments are evaluated before artGetPair can look at head, so each one has to test for
    // null itself.
    return artGetPair(head, head != nullptr ? head->width : 0, head != nullptr ? head->height : 0,
        widthPtr, heightPtr);
}

int artGetFrameOffsets(Art *art, int frame, int direction, int *xPtr, int *yPtr)
{
    ArtFrame *head = artGetFrame(art, frame, direction);
    return artGetPair(
        head, head != nullptr ? head->x : 0, head != nullptr ? head->y : 0, xPtr, yPtr);
}

// Unlike the frame getters, this leaves both outputs untouched when it fails.
int artGetRotationOffsets(Art *art, int direction, int *xPtr, int *yPtr)
{
    if (art == nullptr || direction < 0 || direction >= ROTATION_COUNT) {
        return -1;
    }
    if (xPtr != nullptr) {
        *xPtr = art->xOffsets[direction];
    }
    if (yPtr != nullptr) {
        *yPtr = art->yOffsets[direction];
    }
    return 0;
}

// Draws frame 0 of direction 0 centred in the box. An image that fits keeps its size, as small
// ones are not enlarged, and a missing image leaves dest as it was.
void artRender(int fid, unsigned char *dest, int width, int height, int pitch)
{
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art == nullptr) {
        return;
    }

    unsigned char *data = artGetFrameData(art, 0, 0);
    if (data != nullptr) {
        int frameWidth = artGetWidth(art, 0, 0);
        int frameHeight = artGetHeight(art, 0, 0);
        if (frameWidth <= width && frameHeight <= height) {
            // A frame of 40 x 20 in a box of 100 x 60 starts at x 30, y 20.
            int x = (width - frameWidth) / 2;
            int y = (height - frameHeight) / 2;
            blitBufferToBufferTrans(
                data, frameWidth, frameHeight, frameWidth, dest + pitch * y + x, pitch);
        } else {
            // Shrunk to the box's limiting side, the other side in proportion.
            int64_t wide = (int64_t)height * frameWidth;
            // Comparing the cross products compares the proportions without division. A 200 x 100
            // frame in a 100 x 100 box gives wide 20000 and tall 10000, so the width is the limit:
            // the height becomes 10000 / 200 = 50, and drawing starts 25 rows down.
            int64_t tall = (int64_t)width * frameHeight;
            int newWidth = width;
            int newHeight = height;
            unsigned char *target = dest;
            if (wide >= tall) {
                newHeight = (int)(tall / frameWidth);
                target += pitch * ((height - newHeight) / 2);
            } else {
                newWidth = (int)(wide / frameHeight);
                target += (width - newWidth) / 2;
            }
            // A very flat or narrow frame can shrink to nothing: 1000 x 1 in a 100 x 100 box gets
            // height 100 / 1000 = 0 and is not drawn.
            if (newWidth > 0 && newHeight > 0) {
                blitBufferToBufferStretchTrans(
                    data, frameWidth, frameHeight, frameWidth, target, newWidth, newHeight, pitch);
            }
        }
    }

    // Comes after the drawing, as data points into the cached image, and also runs when the image
    // has no frame.
    artUnlock(handle);
}

FrmImage::FrmImage()
    : mHandle(nullptr)
    , mData(nullptr)
    , mWidth(0)
    , mHeight(0)
{
}

// Gives back an image still held, so leaving the scope is enough to release it.
FrmImage::~FrmImage()
{
    unlock();
}

// Holds one image at a time: while a handle is held the call is refused and the old image stays,
// so unlock has to come first.
bool FrmImage::lock(int fid)
{
    if (mHandle != nullptr) {
        return false;
    }
    mData = artLockFrameDataReturningSize(fid, &mHandle, &mWidth, &mHeight);
    // False can leave a handle behind when the image has no first frame; unlock or the destructor
    // then returns it.
    return mData != nullptr;
}

void FrmImage::unlock()
{
    // The handle, not the data, tells whether something is held, so a second call does nothing.
    if (mHandle == nullptr) {
        return;
    }
    artUnlock(mHandle);
    mHandle = nullptr;
    mData = nullptr;
    mWidth = 0;
    mHeight = 0;
}
