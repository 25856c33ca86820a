// The data files are in the configuration syntax:
//   data\maps.txt      [Map %03d]            one map each, from 000 while lookup_name is there
//   data\city.txt      [Area %02d]           one area each, from 00 while townmap_art_idx is
//   data\worldmap.txt  [data]                frequencies and terrain_types
//                      [Random Maps: %s]     map_%02d per terrain
//                      [Encounter Table %d]  lookup_name, maps, enc_%02d entries
//                      [Encounter: %s]       critter groups, read when an entry names them
//                      [Tile Data], [Tile %d]
#include "worldmap_data.h"

#include <string.h>

#include "automap.h"
#include "compat.h"
#include "debug.h"
#include "game.h"
#include "proto.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "string_parsers.h"
#include "window_manager.h"
#include "worldmap_internal.h"

// Turns three text files into the global tables that the rest of the world map works on. Names in
// the files are resolved to table indices while reading, so order matters: maps come first, then
// areas, then terrains, encounter tables and finally tiles, as each step looks up names the
// earlier ones stored. Critter groups are the exception, being read on demand when an encounter
// entry first names them. Errors travel up as -1 when they are only logged, or as
// WORLDMAP_INIT_FATAL with the first fatal message kept for the caller of wmReadAll. Tables read
// before an error stay allocated until wmFreeTables.
static constexpr int WM_AREA_SECTION_LIMIT = 5000;
// Tile numbers 0 to 9998 can be tried; reading normally ends sooner, at the first section without
// art_idx.
static constexpr int WM_TILE_SECTION_LIMIT = 9999;

// In this and the following word lists the position of a word is the value stored in the tables,
// so reordering a list changes the meaning of the data. Here "yes" is 1, which wmParseYesNoFlag
// tests for.
static const char *wmYesNoStrs[] = { "no", "yes" };
static const char *wmStateStrs[] = { "off", "on" };
// An area's size is 0, 1 or 2 in this order.
static const char *wmAreaSizeStrs[] = { "small", "medium", "large" };
// Used twice: as the keys of the frequencies in [data] and as the words of a sub-tile's encounter
// chances. Both give the same index, so a stored chance can index wmFreqValues directly.
static const char *wmFreqStrs[] = { "none", "rare", "uncommon", "common", "frequent", "forced" };
static const char *wmFillStrs[] = { "no_fill", "fill_n", "fill_s", "fill_e", "fill_w", "fill_nw",
    "fill_ne", "fill_sw", "fill_se" };
// Entries start with 2, "normal", before their text is parsed.
const char *wmSceneryStrs[] = { "none", "light", "normal", "heavy" };
// The situation word between critter groups; a word outside this list is stored as -1.
static const char *wmEncOpStrs[] = { "nothing", "ambush", "fighting", "and" };
// A group type without a known position word keeps 0, "surrounding", from its zero-filled record.
const char *wmFormationStrs[] = { "surrounding", "straight_line", "double_line", "wedge", "cone",
    "huddle" };

// wmFatal keeps the pointer and not a copy, so a message given to it has to outlive the reading,
// as these literals do.
static const char *WM_ERROR_MAPS = "\nwmConfigInit::Error loading maps!";
static const char *WM_ERROR_AREAS = "\nwmConfigInit::Error loading areas!";
static const char *WM_ERROR_CITIES = "\nwmAreaInit::Error loading Cities!";
static const char *WM_ERROR_TABLE = "\nwmConfigInit::Error loading Encounter Table!";
static const char *WM_ERROR_TABLE_SIZE =
    "\nwmConfigInit::Error: Encounter Table: Too many table indexes!!";
static const char *WM_ERROR_BASE_TYPE = "\nwmConfigInit::Error Reading EncBaseType!";
static const char *WM_ERROR_TILE_DATA = "\nwmConfigInit::Error loading tile data!";
static const char *WM_ERROR_TILES = "\nwmConfigInit::Error loading tiles!";

// The growable lists below move in memory when they grow. Other records therefore refer to their
// elements by index, and a pointer to an element holds only until the next append to the same
// list.
MapInfo *wmMapInfoList;
int wmMaxMapNum;
AreaInfo *wmAreaInfoList;
int wmMaxAreaNum;
TerrainType *wmTerrainTypeList;
int wmMaxTerrainTypes;
EncounterTable *wmEncounterTableList;
int wmMaxEncounterInfoTables;
EncounterBaseType *wmEncBaseTypeList;
int wmMaxEncBaseTypes;
TileInfo *wmTileInfoList;
int wmMaxTileNum;
int wmNumHorizontalTiles;  // tiles a row, >= 1 once read
// Indexed as wmFreqStrs; a frequency that was not read stays 0.
int wmFreqValues[6];
WmGenData wmGenData;

static int gWmMapCapacity;  // elements allocated in each growable list
static int gWmAreaCapacity;
static int gWmEncounterTableCapacity;
static int gWmEncBaseTypeCapacity;
static int gWmTileCapacity;
MessageList gWmMessageList;
static Config *gWmWorldConfig;       // data\worldmap.txt while its tables are read
static const char *gWmFatalMessage;  // the first data error that ends start-up

// Logs a data error that ends start-up; wmWorldMap_init shows it when the reading stops.
static int wmFatal(const char *message)
{
    debugPrint("%s", message);
    // Only the first message is kept, because later errors may just follow from it.
    if (gWmFatalMessage == nullptr) {
        gWmFatalMessage = message;
    }
    // Returned from here so that a caller can log, record and leave in one statement.
    return WORLDMAP_INIT_FATAL;
}

// One zero-filled element more at the end; null when memory fails.
template <typename T> static T *wmListAppend(T **list, int *length, int *capacity)
{
    // Capacity doubles from 8 to 16, 32 and so on; the check against INT_MAX / 2 keeps the
    // doubling from overflowing.
    if (*length == *capacity) {
        if (*capacity > INT_MAX / 2) {
            return nullptr;
        }
        int newCapacity = *capacity == 0 ? 8 : *capacity * 2;
        // The result goes to a separate variable first: if memory fails, the list pointer and its
        // length still describe the old elements, and wmFreeTables can release them.
        T *grown = (T *)internal_realloc(*list, sizeof(T) * (size_t)newCapacity);
        if (grown == nullptr) {
            return nullptr;
        }
        *list = grown;
        *capacity = newCapacity;
    }
    T *item = &(*list)[*length];
    // The readers rely on this: lengths, flags and optional fields start at 0, and they set only
    // the defaults that differ from 0.
    memset((void *)item, 0, sizeof(*item));
    (*length)++;
    return item;
}

// Resets pointer, length and capacity together, so that the next append starts a fresh list. The
// capacity is null for the terrain list, which is allocated once at its exact size and never
// grows.
template <typename T> static void wmListFree(T **list, int *length, int *capacity)
{
    internal_free(*list);
    *list = nullptr;
    *length = 0;
    if (capacity != nullptr) {
        *capacity = 0;
    }
}

// Cut to the size, as snprintf would, without its cost: a redraw looks up many names.
void wmCopyName(char *destination, const char *source)
{
    // The destination must have room for WORLDMAP_NAME_SIZE bytes: at most one less is copied,
    // which leaves space for the terminator.
    size_t length = strnlen(source, WORLDMAP_NAME_SIZE - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

// The comparison respects case, so the condition parser lowers its text before asking.
static bool wmStartsWith(const char *string, const char *prefix)
{
    return strncmp(string, prefix, strlen(prefix)) == 0;
}

// Skips spaces only; a tab or a comma stops it.
static char *wmSkipBlanks(char *string)
{
    while (*string == ' ') {
        string++;
    }
    return string;
}

// Decimal digits at the cursor, saturating; false when there is none.
static bool wmParseDigits(char **stringPtr, int *valuePtr)
{
    char *string = *stringPtr;
    if (*string < '0' || *string > '9') {
        return false;
    }
    // The wider type holds the one step that can pass INT_MAX. For "3000000000" the value reaches
    // 300000000, then 3000000000, and is stored as 2147483647.
    long long value = 0;
    while (*string >= '0' && *string <= '9') {
        if (value < INT_MAX) {
            value = value * 10 + (*string - '0');
        }
        // Digits past the limit are still consumed, so the cursor ends behind the whole number. A
        // sign is not accepted, which lets "-" separate a minimum from a maximum.
        string++;
    }
    *valuePtr = value > INT_MAX ? INT_MAX : (int)value;
    *stringPtr = string;
    return true;
}

// The element whose name field equals the name without regard to case; -1 for none.
template <typename T>
static int wmFindName(
    const T *list, int length, char (T::*field)[WORLDMAP_NAME_SIZE], const char *name)
{
    // Linear search from the front, so with duplicate names the lowest index wins.
    for (int index = 0; index < length; index++) {
        if (compat_stricmp(list[index].*field, name) == 0) {
            return index;
        }
    }
    return -1;
}

// A section found once for its many keys (a tile has 45).
static ConfigSection *wmConfigSection(Config *config, const char *name)
{
    int index = dictionaryGetIndexByKey(config, name);
    // The section belongs to the configuration and may be used only while that is neither changed
    // nor freed.
    return index != -1 ? (ConfigSection *)config->entries[index].value : nullptr;
}

// A null section counts as one without the key, so the result of wmConfigSection can be passed on
// unchecked. The string handed out still belongs to the configuration, and *valuePtr is left alone
// when the key is missing.
static bool wmSectionGetString(ConfigSection *section, const char *key, char **valuePtr)
{
    int index = section != nullptr ? dictionaryGetIndexByKey(section, key) : -1;
    if (index == -1) {
        return false;
    }
    *valuePtr = *(char **)section->entries[index].value;
    return true;
}

// Brings the tables back to the empty state that reading expects. It also works after a reading
// that stopped half way, since the lengths count just the elements that were appended.
void wmFreeTables()
{
    // The walk masks belong to their tiles and must go first, while the tile list and its length
    // still lead to them.
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        internal_free(wmTileInfoList[tile].walkMaskData);
    }
    wmListFree(&wmMapInfoList, &wmMaxMapNum, &gWmMapCapacity);
    wmListFree(&wmAreaInfoList, &wmMaxAreaNum, &gWmAreaCapacity);
    wmListFree(&wmTerrainTypeList, &wmMaxTerrainTypes, nullptr);
    wmListFree(&wmEncounterTableList, &wmMaxEncounterInfoTables, &gWmEncounterTableCapacity);
    wmListFree(&wmEncBaseTypeList, &wmMaxEncBaseTypes, &gWmEncBaseTypeCapacity);
    wmListFree(&wmTileInfoList, &wmMaxTileNum, &gWmTileCapacity);
    wmNumHorizontalTiles = 0;
    memset(wmFreqValues, 0, sizeof(wmFreqValues));
}

// A "no"/"yes" item into a flag; -1 for another word, with the key named for the modder.
static int wmParseYesNoFlag(
    char **stringPtr, const char *section, const char *key, int *flagsPtr, int flag)
{
    int value;
    // The parser moves the caller's cursor, so repeated calls read consecutive items of one value.
    if (strParseStrFromList(stringPtr, &value, wmYesNoStrs, 2) == -1) {
        debugPrint("\nwmMapInit::Error: [%s] %s takes no or yes", section, key);
        return -1;
    }
    // Both words write the bit, because "no" has to clear a flag that MAP_INFO_FLAGS_DEFAULT may
    // have set.
    if (value == 1) {
        *flagsPtr |= flag;
    } else {
        *flagsPtr &= ~flag;
    }
    return 0;
}

// Fills the list from items of the form name:chance. The map number is used only for the log.
static void wmMapReadAmbientSfx(MapInfo *info, int map, char *string)
{
    while (*string != '\0') {
        // The record has room for seven sounds; the rest of the string is dropped with a log line,
        // and the map itself stays valid.
        if (info->ambientSfxLength == 7) {
            debugPrint("\nwmMapInit::Error reading ambient sfx.  Too many!  Str: %s, MapIdx: %d",
                info->lookupName, map);
            return;
        }
        MapAmbientSfx *sfx = &(info->ambientSfx[info->ambientSfxLength]);
        // A name too long for the record stops the list (the parser logs it).
        if (strParseKeyValue(&string, sfx->name, sizeof(sfx->name), &(sfx->chance), ":") == -1) {
            return;
        }
        // Counted only after the item parsed, so a partly filled slot lies beyond the length and
        // is not seen.
        info->ambientSfxLength++;
    }
}

// Collects points from the keys random_start_point_0, _1 and so on until a number is missing. One
// key may hold several points, and fifteen are kept for the whole map.
static void wmMapReadStartPoints(Config *config, const char *section, MapInfo *info)
{
    for (int number = 0;; number++) {
        char key[40];
        snprintf(key, sizeof(key), "random_start_point_%1d", number);
        char *string;
        if (!configGetString(config, section, key, &string)) {
            return;
        }

        while (*string != '\0' && info->startPointsLength < 15) {
            // Either part may be absent from the text and then keeps its value from here.
            MapStartPoint point = { 0, -1, -1 };
            bool hasElevation = strParseIntWithKey(&string, "elev", &(point.elevation), ":") == 0;
            bool hasTile = strParseIntWithKey(&string, "tile_num", &(point.tile), ":") == 0;
            if (!hasElevation && !hasTile) {
                // The cursor would not move: the rest of this key is not read.
                debugPrint("\nwmMapInit::Error: [%s] %s: expected elev: or tile_num: at \"%s\"",
                    section, key, string);
                break;
            }
            info->startPoints[info->startPointsLength++] = point;
        }
    }
}

// Fills one zero-filled record. Only map_name is required; another missing key keeps its default,
// while an unknown yes/no word stops the reading with -1.
static int wmMapRead(Config *config, const char *section, int map, MapInfo *info, char *lookup)
{
    // Must come before the flag keys, which change single bits of this value.
    info->flags = MAP_INFO_FLAGS_DEFAULT;
    wmCopyName(info->lookupName, lookup);

    char *string;
    if (!configGetString(config, section, "map_name", &string)) {
        debugPrint("\nwmMapInit::Error: [%s] has no map_name", section);
        return wmFatal(WM_ERROR_MAPS);
    }
    // Lowered in place in the configuration's own string, so the table holds map file names in
    // lower case.
    compat_strlwr(string);
    wmCopyName(info->mapName, string);

    if (configGetString(config, section, "music", &string)) {
        wmCopyName(info->music, string);
    }

    if (configGetString(config, section, "ambient_sfx", &string)) {
        wmMapReadAmbientSfx(info, map, string);
    }

    // Each key with the flag it controls; for can_rest_here this is the first of three adjacent
    // bits.
    static const struct {
        const char *key;
        int flag;
    } flagKeys[] = {
        { "saved", MAP_INFO_SAVED },
        { "dead_bodies_age", MAP_INFO_DEAD_BODIES_AGE },
        { "can_rest_here", MAP_INFO_CAN_REST_ELEVATION_0 },
        { "tabrix_active", MAP_INFO_TABRIX_ACTIVE },
    };

    for (const auto &flagKey : flagKeys) {
        if (!configGetString(config, section, flagKey.key, &string)) {
            continue;
        }
        // Resting is allowed per elevation: three items.
        int items = flagKey.flag == MAP_INFO_CAN_REST_ELEVATION_0 ? 3 : 1;
        // Shifting the flag by the item number picks the elevation's bit: "yes,no,yes" sets the
        // bits of elevations 0 and 2 and clears that of elevation 1. All three items must be
        // present and valid.
        for (int item = 0; item < items; item++) {
            if (wmParseYesNoFlag(
                    &string, section, flagKey.key, &(info->flags), flagKey.flag << item)
                == -1) {
                return -1;
            }
        }
    }

    if (configGetString(config, section, "automap", &string)) {
        // The automap setting is not a map flag, so the yes/no parser works on a local bit and the
        // answer goes to the automap. Without the key nothing is sent there.
        int listed = 0;
        if (wmParseYesNoFlag(&string, section, "automap", &listed, 1) == -1) {
            return -1;
        }
        automapSetDisplayMap(map, listed != 0);
    }

    wmMapReadStartPoints(config, section, info);
    return 0;
}

// Builds the map table. Sections are numbered without gaps and one element is appended for each,
// so the map index equals the section number.
static int wmMapInit()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    // Without the file there are no maps.
    configRead(&config, "data\\maps.txt", true);

    int rc = 0;
    // The first number without a lookup_name ends the table: if "Map 007" lacks it, "Map 008" is
    // not looked at.
    for (int map = 0;; map++) {
        char section[40];
        snprintf(section, sizeof(section), "Map %03d", map);
        char *lookup;
        if (!configGetString(&config, section, "lookup_name", &lookup)) {
            break;
        }
        MapInfo *info = wmListAppend(&wmMapInfoList, &wmMaxMapNum, &gWmMapCapacity);
        if (info == nullptr) {
            rc = wmFatal(WM_ERROR_MAPS);
            break;
        }
        rc = wmMapRead(&config, section, map, info, lookup);
        if (rc != 0) {
            break;
        }
    }

    // The names were copied into the records, so nothing in the table points into the
    // configuration any more.
    configFree(&config);
    return rc;
}

// Names the missing key in the log; the caller turns false into a fatal error.
static bool wmAreaGetRequired(Config *config, const char *section, const char *key, char **value)
{
    if (configGetString(config, section, key, value)) {
        return true;
    }
    debugPrint("\nwmAreaInit::Error: [%s] has no %s", section, key);
    return false;
}

// Parses into a local first, so *valuePtr keeps its default when the word is unknown.
static int wmAreaParseWord(char **stringPtr, const char *section, const char *key, int *valuePtr,
    const char **words, int count)
{
    int value;
    if (strParseStrFromList(stringPtr, &value, words, count) == -1) {
        debugPrint("\nwmAreaInit::Error: [%s] %s has an unknown word", section, key);
        return -1;
    }
    *valuePtr = value;
    return 0;
}

// Reads up to ten entrances, stopping at the first missing number. The parts are taken by
// position: state, x, y, map name, elevation, tile, rotation.
static int wmAreaReadEntrances(Config *config, const char *section, AreaInfo *info)
{
    for (int number = 0; number < 10; number++) {
        char key[40];
        snprintf(key, sizeof(key), "entrance_%d", number);
        char *string;
        if (!configGetString(config, section, key, &string)) {
            break;
        }

        EntranceInfo *entrance = &(info->entrances[number]);
        if (wmAreaParseWord(&string, section, key, &(entrance->state), wmStateStrs, 2) == -1) {
            return -1;
        }
        strParseInt(&string, &(entrance->x));
        strParseInt(&string, &(entrance->y));
        // The map is given by its lookup_name, which is why the map table must be complete before
        // the areas are read.
        if (strParseStrFromFunc(&string, &(entrance->map), wmParseFindMapIdxMatch) == -1) {
            debugPrint("\nwmAreaInit::Error: [%s] %s names no map of data\\maps.txt", section, key);
            return -1;
        }
        strParseInt(&string, &(entrance->elevation));
        strParseInt(&string, &(entrance->tile));
        strParseInt(&string, &(entrance->rotation));
        // Counted last, so the length covers only entrances whose state and map were recognised.
        info->entrancesLength++;
    }
    return 0;
}

// Fills one area. A missing required key is fatal with a message for the player, while an unknown
// word returns a plain -1 that is only logged.
static int wmAreaRead(Config *config, const char *section, int area, int artIndex, AreaInfo *info)
{
    info->areaId = area;
    info->size = 2;
    // An art index of -1 is a valid value and means no town map picture; it must not reach
    // buildFid.
    info->mapFid = artIndex != -1 ? buildFid(OBJ_TYPE_INTERFACE, artIndex, 0, 0, 0) : -1;
    info->labelFid = -1;

    int labelIndex;
    // Both a missing key and an explicit -1 leave labelFid at -1.
    if (configGetInt(config, section, "townmap_label_art_idx", &labelIndex, 0)
        && labelIndex != -1) {
        info->labelFid = buildFid(OBJ_TYPE_INTERFACE, labelIndex, 0, 0, 0);
    }

    char *string;
    if (!wmAreaGetRequired(config, section, "area_name", &string)) {
        return wmFatal(WM_ERROR_AREAS);
    }
    wmCopyName(info->name, string);

    if (!wmAreaGetRequired(config, section, "world_pos", &string)) {
        return wmFatal(WM_ERROR_AREAS);
    }
    strParseInt(&string, &(info->x));
    strParseInt(&string, &(info->y));

    if (!wmAreaGetRequired(config, section, "start_state", &string)) {
        return wmFatal(WM_ERROR_AREAS);
    }
    if (wmAreaParseWord(&string, section, "start_state", &(info->state), wmStateStrs, 2) == -1) {
        return -1;
    }

    // Optional, unlike start_state: without the key the lock state stays 0, "off", from the
    // zero-filled record.
    if (configGetString(config, section, "lock_state", &string)
        && wmAreaParseWord(&string, section, "lock_state", &(info->lockState), wmStateStrs, 2)
            == -1) {
        return -1;
    }

    if (!wmAreaGetRequired(config, section, "size", &string)) {
        return wmFatal(WM_ERROR_AREAS);
    }
    if (wmAreaParseWord(&string, section, "size", &(info->size), wmAreaSizeStrs, 3) == -1) {
        return -1;
    }

    return wmAreaReadEntrances(config, section, info);
}

// Builds the area table, in which the index again equals the section number, and insists on an
// exact number of areas.
static int wmAreaInit()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    // Without the file there are no areas, which the count below reports.
    configRead(&config, "data\\city.txt", true);

    int rc = 0;
    for (int area = 0; area < WM_AREA_SECTION_LIMIT; area++) {
        char section[40];
        snprintf(section, sizeof(section), "Area %02d", area);
        int artIndex;
        // This key also marks that the section exists, so an area without a town map still needs
        // it, with the value -1.
        if (!configGetInt(&config, section, "townmap_art_idx", &artIndex, 0)) {
            break;
        }
        AreaInfo *info = wmListAppend(&wmAreaInfoList, &wmMaxAreaNum, &gWmAreaCapacity);
        if (info == nullptr) {
            rc = wmFatal(WM_ERROR_AREAS);
            break;
        }
        rc = wmAreaRead(&config, section, area, artIndex, info);
        if (rc != 0) {
            break;
        }
    }
    configFree(&config);

    // Checked only when everything else went well; after an earlier error the count would be short
    // anyway and would hide the real cause.
    if (rc == 0 && wmMaxAreaNum != WORLDMAP_AREA_COUNT) {
        debugPrint("\nwmAreaInit::Error: data\\city.txt has %d areas, not %d", wmMaxAreaNum,
            WORLDMAP_AREA_COUNT);
        rc = wmFatal(WM_ERROR_CITIES);
    }
    return rc;
}

// One term at the cursor: 0, or -1 at text that is not a term (*term untouched).
static int wmParseConditionalTerm(char **stringPtr, EncounterConditionTerm *term)
{
    char *string = *stringPtr;
    if (string == nullptr || *string == '\0') {
        return -1;
    }

    // Changes the configuration's text from here to its end, so the later searches for "and", "or"
    // and the keywords need to know lower case only.
    compat_strlwr(string);
    if (*string == ',') {
        string++;
        *stringPtr = string;
    }
    string = wmSkipBlanks(string);

    // The parenthesis is looked for within this item only, so one that belongs to a later item
    // cannot make plain text pass for a term.
    size_t termLength = strcspn(string, ",");
    char *open = (char *)memchr(string, '(', termLength);
    if (open == nullptr || !wmStartsWith(string, "if")) {
        return -1;
    }
    string = open + 1;

    // Built separately and copied out on success, which keeps the caller's term untouched on
    // failure.
    EncounterConditionTerm parsed = {};
    if (wmStartsWith(string, "rand(")) {
        string += 5;
        parsed.kind = ENCOUNTER_CONDITION_RANDOM;
        // Conversion stops at the first character that is no digit, so "rand(30%)" gives 30.
        parsed.parameter = atoi(string);
        // Its own parenthesis, that of "if(", then the comma.
        for (int close = 0; close < 2; close++) {
            char *found = strchr(string, ')');
            if (found != nullptr) {
                string = found + 1;
            }
        }
        // With no comma left, the cursor stays right behind the parentheses, where
        // wmParseConditional looks for a linking word.
        char *comma = strchr(string, ',');
        if (comma != nullptr) {
            string = comma + 1;
        }
        *term = parsed;
        *stringPtr = string;
        return 0;
    }

    if (wmStartsWith(string, "global(")) {
        string += 7;
        parsed.kind = ENCOUNTER_CONDITION_GLOBAL;
        // The parameter is the number of the global variable; the cursor then moves past its
        // parenthesis to the operator.
        parsed.parameter = atoi(string);
        char *close = strchr(string, ')');
        if (close != nullptr) {
            string = close + 1;
        }
    } else if (wmStartsWith(string, "player(level)")) {
        // This step and those below are the lengths of the matched words: 13 for "player(level)",
        // 11 for the two names after it and 19 for "enctr(num_critters)".
        string += 13;
        parsed.kind = ENCOUNTER_CONDITION_PLAYER_LEVEL;
    } else if (wmStartsWith(string, "days_played")) {
        string += 11;
        parsed.kind = ENCOUNTER_CONDITION_DAYS_PLAYED;
    } else if (wmStartsWith(string, "time_of_day")) {
        string += 11;
        parsed.kind = ENCOUNTER_CONDITION_TIME_OF_DAY;
    } else if (wmStartsWith(string, "enctr(num_critters)")) {
        string += 19;
        parsed.kind = ENCOUNTER_CONDITION_NUMBER_OF_CRITTERS;
    } else {
        // An unknown atom still counts, as a term that is always true.
        *term = parsed;
        *stringPtr = string;
        return 0;
    }

    // "_" is accepted as an operator, but a comparison that carries it is false when evaluated,
    // through the default branch in wmEvalConditionalTerm.
    static const struct {
        const char *text;
        int op;
    } operators[] = {
        { "_", ENCOUNTER_CONDITION_OPERATOR_NONE },
        { "==", ENCOUNTER_CONDITION_OPERATOR_EQUAL },
        { "!=", ENCOUNTER_CONDITION_OPERATOR_NOT_EQUAL },
        { "<", ENCOUNTER_CONDITION_OPERATOR_LESS_THAN },
        { ">", ENCOUNTER_CONDITION_OPERATOR_GREATER_THAN },
    };

    string = wmSkipBlanks(string);
    bool found = false;
    for (const auto &candidate : operators) {
        if (wmStartsWith(string, candidate.text)) {
            parsed.op = candidate.op;
            string += strlen(candidate.text);
            found = true;
            break;
        }
    }
    // The caller's cursor still stands at this term, apart from a leading comma.
    if (!found) {
        debugPrint("\nWorldMap Error: condition without an operator at \"%s\"", string);
        return -1;
    }

    string = wmSkipBlanks(string);
    // As a whole, "if(global(12) > 3)" becomes kind global, parameter 12, operator greater-than
    // and value 3.
    parsed.value = atoi(string);
    char *close = strchr(string, ')');
    if (close != nullptr) {
        string = close + 1;
    }
    char *comma = strchr(string, ',');
    if (comma != nullptr) {
        string = comma + 1;
    }
    *term = parsed;
    *stringPtr = string;
    return 0;
}

int wmParseConditional(char **stringPtr, EncounterCondition *condition)
{
    if (stringPtr == nullptr || condition == nullptr) {
        return -1;
    }

    // Appends to the condition, which must therefore start zero-filled. When a term fails to
    // parse, -1 is returned but the terms before it stay in place.
    while (condition->termsLength < 3) {
        EncounterConditionTerm term;
        if (wmParseConditionalTerm(stringPtr, &term) == -1) {
            return -1;
        }
        int index = condition->termsLength++;
        condition->terms[index] = term;
        // A link stands between two terms, so there is none to look for after the third.
        if (condition->termsLength == 3) {
            break;
        }

        // The whole rest is searched: the first "and" anywhere wins over an earlier "or".
        char *found = strstr(*stringPtr, "and");
        if (found != nullptr) {
            condition->links[index] = ENCOUNTER_CONDITION_LINK_AND;
            *stringPtr = found + 3;
            continue;
        }
        found = strstr(*stringPtr, "or");
        if (found != nullptr) {
            condition->links[index] = ENCOUNTER_CONDITION_LINK_OR;
            *stringPtr = found + 2;
            continue;
        }
        // No linking word is left, so the condition is complete. For example "if(player(level) >
        // 5) and if(rand(50))" ends here with two terms and one AND link.
        break;
    }
    return 0;
}

static bool wmEvalConditionalTerm(const EncounterConditionTerm *term, const int *critterCount)
{
    int current;
    switch (term->kind) {
        case ENCOUNTER_CONDITION_RANDOM:
            // Rolled anew at each evaluation, so the same condition can give different answers. A
            // parameter of 100 or more passes whatever the roll.
            return randomBetween(0, 100) <= term->parameter;
        case ENCOUNTER_CONDITION_GLOBAL:
            current = gameGetGlobalVar(term->parameter);
            break;
        case ENCOUNTER_CONDITION_NUMBER_OF_CRITTERS:
            // The encounter roll has no group to count.
            if (critterCount == nullptr) {
                return false;
            }
            current = *critterCount;
            break;
        case ENCOUNTER_CONDITION_PLAYER_LEVEL:
            current = pcGetStat(PC_STAT_LEVEL);
            break;
        case ENCOUNTER_CONDITION_DAYS_PLAYED:
            // Counts whole days of 864000 ticks; the rest is dropped, so the value is 0 throughout
            // the first day.
            current = (int)(gameTimeGetTime() / 864000);
            break;
        case ENCOUNTER_CONDITION_TIME_OF_DAY:
            // Drops the last two digits, so a clock value of 1430 compares as hour 14.
            current = gameTimeGetHour() / 100;
            break;
        default:
            // Terms with an unknown atom end up here and do not block the encounter.
            return true;
    }

    switch (term->op) {
        case ENCOUNTER_CONDITION_OPERATOR_EQUAL:
            return current == term->value;
        case ENCOUNTER_CONDITION_OPERATOR_NOT_EQUAL:
            return current != term->value;
        case ENCOUNTER_CONDITION_OPERATOR_LESS_THAN:
            return current < term->value;
        case ENCOUNTER_CONDITION_OPERATOR_GREATER_THAN:
            return current > term->value;
        default:
            return false;
    }
}

// Not Boolean logic: the last term decides, except that a false term before "and" ends it.
bool wmEvalConditional(const EncounterCondition *condition, const int *critterCount)
{
    // No condition means no restriction; a condition with zero terms gives the same answer below.
    if (condition == nullptr) {
        return true;
    }

    int length = condition->termsLength < 3 ? condition->termsLength : 3;
    bool result = true;
    for (int index = 0; index < length; index++) {
        if (wmEvalConditionalTerm(&(condition->terms[index]), critterCount)) {
            result = true;
            continue;
        }
        // Ends at once, so the terms after it are neither rolled nor looked up. There are links
        // only behind the first two terms, hence the index check.
        if (index < 2 && condition->links[index] == ENCOUNTER_CONDITION_LINK_AND) {
            return false;
        }
        // Provisional, since a following term overwrites it: false "or" true gives true, while
        // true "or" false gives false.
        result = false;
    }
    return result;
}

// The next item's key (before ':') is exactly this one.
static bool wmNextItemKeyIs(const char *string, const char *key)
{
    if (*string == ',') {
        string++;
    }
    while (*string == ' ') {
        string++;
    }
    // Only looks and does not move a cursor. The whole key is measured, so "items:" has length 5
    // and does not match "item".
    size_t length = strcspn(string, ",:");
    return length == strlen(key) && strncmp(string, key, length) == 0;
}

// "item:" [ "(" min [ "-" max ] ")" ] blanks pid, with a wielded or worn mark anywhere.
static void wmParseEncounterItem(char **stringPtr, EncounterItem *item)
{
    char *string = *stringPtr;
    if (*string == ',') {
        string++;
    }
    string = wmSkipBlanks(string);
    // The item is cut off at its comma for the time of parsing, so the searches below cannot find
    // a mark or parenthesis of the next item. The saved character is put back at the end.
    char *end = string + strcspn(string, ",");
    char saved = *end;
    *end = '\0';

    item->isWielded = strstr(string, "{wielded}") != nullptr
        || strstr(string, "(wielded)") != nullptr || strstr(string, "{worn}") != nullptr
        || strstr(string, "(worn)") != nullptr;
    // An item without a count in parentheses is exactly one piece.
    item->minQuantity = 1;
    item->maxQuantity = 1;

    // The caller has checked the key with wmNextItemKeyIs, so these four characters are there.
    string += 4;  // "item"
    if (*string == ':') {
        string++;
    }
    string = wmSkipBlanks(string);
    if (*string == '(') {
        string++;
        if (wmParseDigits(&string, &(item->minQuantity))) {
            // A single number sets both ends, so "(5)" means 5 to 5; "(3-7)" then replaces the
            // upper end. If no digits follow the dash, the maximum stays equal to the minimum.
            item->maxQuantity = item->minQuantity;
            if (*string == '-') {
                string++;
                wmParseDigits(&string, &(item->maxQuantity));
            }
        }
        char *close = strchr(string, ')');
        // Also steps over a mark written before the number: in "item:(wielded)41" no digits are
        // found, the quantity stays 1 and the cursor lands on 41. Without a closing parenthesis it
        // goes to the end.
        string = close != nullptr ? close + 1 : string + strlen(string);
        string = wmSkipBlanks(string);
    }
    // Stops behind the digits, so a mark that follows the number does no harm.
    item->pid = atoi(string);

    *end = saved;
    *stringPtr = end;
}

// Parses one type_NN line into a zero-filled critter. Each step tests only the item at the cursor,
// so the parts count only in this order: ratio, dead, pid, distance, tilenum, items, script,
// condition.
static void wmParseEncounterCritter(EncounterCritter *critter, char *string)
{
    critter->ratio = 100;
    // Tells a ratio of 100 that was written in the data from the default of 100.
    critter->ratioUnset = true;
    critter->pid = -1;
    critter->tile = -1;
    critter->team = -1;
    critter->script = -1;

    if (strParseIntWithKey(&string, "ratio", &(critter->ratio), ":") == 0) {
        critter->ratioUnset = false;
    }
    if (strncmp(string, "dead,", 5) == 0) {
        critter->flags |= ENCOUNTER_CRITTER_DEAD;
        string += 5;
    }
    strParseIntWithKey(&string, "pid", &(critter->pid), ":");
    // A pid of 0 is stored as -1, so later code has one value for "no pid".
    if (critter->pid == 0) {
        critter->pid = -1;
    }
    strParseIntWithKey(&string, "distance", &(critter->distance), ":");
    strParseIntWithKey(&string, "tilenum", &(critter->tile), ":");

    // The record has room for ten items.
    while (critter->itemsLength < 10 && wmNextItemKeyIs(string, "item")) {
        wmParseEncounterItem(&string, &(critter->items[critter->itemsLength]));
        critter->itemsLength++;
    }

    strParseIntWithKey(&string, "script", &(critter->script), ":");
    // The result is not needed: without a condition the critter has zero terms, which evaluates to
    // true.
    wmParseConditional(&string, &(critter->condition));
}

// Reads the section of a critter-group type and appends it; -1 when it has no "type_00".
static int wmReadEncBaseType(const char *name, int *valuePtr)
{
    // The configuration is set only while worldmap.txt is being read. A later lookup of an unknown
    // name fails here instead of using freed data.
    if (gWmWorldConfig == nullptr) {
        return -1;
    }
    // A longer name would be cut when stored, and the next lookup by the full name would miss it
    // and append the same group again.
    if (strlen(name) >= WORLDMAP_NAME_SIZE) {
        debugPrint("\nWorldMap Error: critter group name longer than %d characters: %s",
            WORLDMAP_NAME_SIZE - 1, name);
        return -1;
    }

    char section[64];
    snprintf(section, sizeof(section), "Encounter: %s", name);
    char *string;
    // Checked before the append, so a section that does not exist leaves no empty type in the
    // table.
    if (!configGetString(gWmWorldConfig, section, "type_00", &string)) {
        debugPrint("\nWorldMap Error: no section [%s] with type_00", section);
        return -1;
    }

    EncounterBaseType *type =
        wmListAppend(&wmEncBaseTypeList, &wmMaxEncBaseTypes, &gWmEncBaseTypeCapacity);
    if (type == nullptr) {
        // The fatal code would be lost on the way up, since the entry parser takes this -1 for an
        // ordinary bad group. wmReadEncounterTable finds the recorded message instead.
        wmFatal(WM_ERROR_BASE_TYPE);
        return -1;
    }
    wmCopyName(type->name, name);
    type->spacing = 1;
    type->distance = -1;

    // At most ten critters, numbered without gaps.
    for (int number = 0; number < 10; number++) {
        char key[16];
        snprintf(key, sizeof(key), "type_%02d", number);
        if (!configGetString(gWmWorldConfig, section, key, &string)) {
            break;
        }
        wmParseEncounterCritter(&(type->critters[number]), string);
        type->crittersLength++;
    }

    int team;
    if (configGetInt(gWmWorldConfig, section, "team_num", &team, 0)) {
        for (int index = 0; index < type->crittersLength; index++) {
            EncounterCritter *critter = &(type->critters[index]);
            // The team goes only to entries whose pid is of the critter type; others keep -1.
            if (pidGetType(critter->pid) == OBJ_TYPE_CRITTER) {
                critter->team = team;
            }
        }
    }

    if (configGetString(gWmWorldConfig, section, "position", &string)) {
        int formation;
        // An unknown formation keeps the default.
        if (strParseStrFromList(&string, &formation, wmFormationStrs, 6) == 0) {
            type->position = formation;
        }
        // Both follow the formation word in the same value, spacing before distance; a missing one
        // keeps the default set above.
        strParseIntWithKey(&string, "spacing", &(type->spacing), ":");
        strParseIntWithKey(&string, "distance", &(type->distance), ":");
    }

    *valuePtr = wmMaxEncBaseTypes - 1;
    return 0;
}

// Finds a critter group by name and reads it the first time it is asked for. The name "player"
// succeeds with the index -1, so callers must tell success by the return value and not by the
// index.
int wmParseFindSubEncTypeMatch(char *name, int *valuePtr)
{
    *valuePtr = -1;
    if (compat_stricmp(name, "player") == 0) {
        return 0;
    }
    // A group named by many entries is read once and shared by its index.
    int index = wmFindName(wmEncBaseTypeList, wmMaxEncBaseTypes, &EncounterBaseType::name, name);
    if (index != -1) {
        *valuePtr = index;
        return 0;
    }
    return wmReadEncBaseType(name, valuePtr);
}

// "(" min "-" max ")" at the cursor.
static bool wmParseGroupCount(char **stringPtr, EncounterGroup *group)
{
    char *string = *stringPtr + 1;
    // Both numbers and the dash are required, with no blanks: "(2-4)" is accepted and "(3)" is
    // not. On failure the cursor stays, and the caller discards the group.
    if (!wmParseDigits(&string, &(group->minCount)) || *string != '-') {
        return false;
    }
    string++;
    if (!wmParseDigits(&string, &(group->maxCount)) || *string != ')') {
        return false;
    }
    *stringPtr = string + 1;
    return true;
}

// The group list after "enc:", up to the next comma; -1 when it is not there or a group does
// not parse (the groups before it stay).
static int wmParseEncounterGroups(EncounterEntry *entry, char **stringPtr)
{
    char *string = *stringPtr;
    if (*string == ',') {
        string++;
    }
    string = wmSkipBlanks(string);
    if (compat_strnicmp(string, "enc:", 4) != 0) {
        return -1;
    }
    string += 4;

    // The list is cut off at its comma, so the loop below can treat the end of the string as the
    // end of the groups.
    char *end = string + strcspn(string, ",");
    char saved = *end;
    *end = '\0';

    int rc = 0;
    while (true) {
        string = wmSkipBlanks(string);
        if (*string == '\0') {
            break;
        }

        EncounterGroup group = { 1, 1, -1, 0 };
        if (*string == '(') {
            if (!wmParseGroupCount(&string, &group)) {
                debugPrint("\nWorldMap Error: a critter count is (min-max), at \"%s\"", string);
                rc = -1;
                break;
            }
            string = wmSkipBlanks(string);
        }

        // The name is ended in place for the lookup and restored straight after, before the result
        // is looked at, so an error leaves the text whole.
        char *wordEnd = string + strcspn(string, " ");
        char wordSaved = *wordEnd;
        *wordEnd = '\0';
        int found = wmParseFindSubEncTypeMatch(string, &(group.baseType));
        *wordEnd = wordSaved;
        if (found == -1) {
            rc = -1;
            break;
        }

        // The next word is the situation, whatever it is.
        string = wmSkipBlanks(wordEnd);
        if (*string != '\0') {
            wordEnd = string + strcspn(string, " ");
            wordSaved = *wordEnd;
            *wordEnd = '\0';
            // For "enc:(2-4) rats ambush player" the first group is 2 to 4 rats with situation 1,
            // "ambush"; "player" then becomes the second group, with the index -1.
            group.situation = -1;
            for (int index = 0; index < 4; index++) {
                if (compat_stricmp(string, wmEncOpStrs[index]) == 0) {
                    group.situation = index;
                    break;
                }
            }
            *wordEnd = wordSaved;
            string = wordEnd;
        }

        // The record holds six groups. Further ones are still parsed, which keeps the cursor right
        // and reports their errors, but they are not stored.
        if (entry->groupsLength < 6) {
            entry->groups[entry->groupsLength++] = group;
        }
    }

    *end = saved;
    *stringPtr = end;
    return rc;
}

// Parses one enc_NN value. The loop ends when the text is used up or when no group list stands at
// the cursor; each further pass has to consume another "enc:", so it cannot run for ever.
static void wmParseEncounterEntry(EncounterEntry *entry, char *string)
{
    while (*string != '\0') {
        strParseIntWithKey(&string, "chance", &(entry->chance), ":");
        strParseIntWithKey(&string, "counter", &(entry->counter), ":");

        // "special" stands right after the counter: the cursor steps over it wherever it is.
        if (strstr(string, "special") != nullptr) {
            entry->flags |= ENCOUNTER_ENTRY_SPECIAL;
            size_t length = strlen(string);
            // Seven is the length of "special"; the step is limited to what is left, so the cursor
            // cannot pass the end. The separator behind the word is skipped next.
            string += length < 7 ? length : 7;
            if (*string != '\0') {
                string++;
            }
        }

        // Searched for ahead of the cursor, so anything before "map:" is passed over. An unknown
        // map name is logged and stored as -1.
        char *found = strstr(string, "map:");
        if (found != nullptr) {
            string = found + 4;
            strParseStrFromFunc(&string, &(entry->map), wmParseFindMapIdxMatch);
        }

        // The group list has to stand right here. Without it, scenery and condition are not read
        // either.
        if (wmParseEncounterGroups(entry, &string) == -1) {
            break;
        }

        found = strstr(string, "scenery:");
        if (found != nullptr) {
            string = found + 8;
            int scenery;
            // An unknown word keeps the default (the parser logs it).
            if (strParseStrFromList(&string, &scenery, wmSceneryStrs, 4) == 0) {
                entry->scenery = scenery;
            }
        }

        // The result is ignored because a condition is optional; text that is no term leaves it
        // without terms, which means true.
        wmParseConditional(&string, &(entry->condition));
    }
}

// Reads the table's own maps, up to six and ending at the first unknown name, and then its entries
// until a number is missing.
static int wmReadEncounterTable(Config *config, const char *section, EncounterTable *table)
{
    char *string;
    if (configGetString(config, section, "maps", &string)) {
        while (*string != '\0' && table->mapsLength < 6) {
            if (strParseStrFromFunc(
                    &string, &(table->maps[table->mapsLength]), wmParseFindMapIdxMatch)
                == -1) {
                break;
            }
            table->mapsLength++;
        }
    }

    // Stays valid throughout the loop: reading critter groups on the way only looks things up in
    // the configuration.
    ConfigSection *keys = wmConfigSection(config, section);
    for (int number = 0;; number++) {
        char key[16];
        snprintf(key, sizeof(key), "enc_%02d", number);
        if (!wmSectionGetString(keys, key, &string)) {
            break;
        }
        // Tested after the key was found, so a table with exactly WM_TABLE_ENTRY_LIMIT entries is
        // accepted and one more is fatal.
        if (number >= WM_TABLE_ENTRY_LIMIT) {
            debugPrint("\nwmConfigInit::Error: [%s] has %s", section, key);
            return wmFatal(WM_ERROR_TABLE_SIZE);
        }

        // May be kept while the entry is parsed, because parsing can grow only the critter group
        // list and not the list of tables.
        EncounterEntry *entry = &(table->entries[number]);
        entry->map = -1;
        entry->scenery = 2;
        entry->counter = -1;
        wmParseEncounterEntry(entry, string);
        table->entriesLength++;
        // The entry parser reports nothing back, so running out of memory inside a critter group
        // shows only through this message.
        if (gWmFatalMessage != nullptr) {
            return WORLDMAP_INIT_FATAL;
        }
    }
    return 0;
}

// Reads the frequencies, the terrain list and then each terrain's random maps. The maps are looked
// up by name, so the map table must be there already.
static int wmReadTerrains(Config *config)
{
    // Stops at the first missing key; the frequencies after it stay 0.
    for (int index = 0; index < 6; index++) {
        if (!configGetInt(config, "data", wmFreqStrs[index], &(wmFreqValues[index]), 0)) {
            break;
        }
    }

    char *string;
    if (!configGetString(config, "data", "terrain_types", &string) || *string == '\0') {
        return 0;
    }

    // One more than the number of commas: "a:1,b:2,c:3" has two commas and three terrains.
    int count = 1;
    for (const char *comma = strchr(string, ','); comma != nullptr;
         comma = strchr(comma + 1, ',')) {
        count++;
    }
    wmTerrainTypeList = (TerrainType *)internal_malloc(sizeof(TerrainType) * (size_t)count);
    if (wmTerrainTypeList == nullptr) {
        debugPrint("\nwmConfigInit::Error: no memory for %d terrains", count);
        return -1;
    }
    memset((void *)wmTerrainTypeList, 0, sizeof(TerrainType) * (size_t)count);

    for (int index = 0; index < count; index++) {
        TerrainType *terrain = &(wmTerrainTypeList[index]);
        if (strParseKeyValue(
                &string, terrain->name, sizeof(terrain->name), &(terrain->difficulty), ":")
            == -1) {
            debugPrint("\nwmConfigInit::Error reading terrain_types");
            return -1;
        }
        // Raised one by one, so after a failure the length covers only the terrains that were
        // parsed.
        wmMaxTerrainTypes++;
    }

    for (int index = 0; index < wmMaxTerrainTypes; index++) {
        TerrainType *terrain = &(wmTerrainTypeList[index]);
        char section[64];
        snprintf(section, sizeof(section), "Random Maps: %s", terrain->name);
        // The length doubles as the number of the next key, so the list ends at the first missing
        // key or unknown map, and at twenty maps in any case.
        while (terrain->mapsLength < 20) {
            char key[16];
            snprintf(key, sizeof(key), "map_%02d", terrain->mapsLength);
            if (!configGetString(config, section, key, &string)
                || strParseStrFromFunc(
                       &string, &(terrain->maps[terrain->mapsLength]), wmParseFindMapIdxMatch)
                    == -1) {
                break;
            }
            terrain->mapsLength++;
        }
    }
    return 0;
}

// Reads the tables in order of their number until one has no lookup_name. Sub-tiles refer to them
// by that name, so this must be done before the tiles.
static int wmReadEncounterTables(Config *config)
{
    for (int number = 0;; number++) {
        char section[40];
        snprintf(section, sizeof(section), "Encounter Table %d", number);
        char *lookup;
        if (!configGetString(config, section, "lookup_name", &lookup)) {
            return 0;
        }
        EncounterTable *table = wmListAppend(
            &wmEncounterTableList, &wmMaxEncounterInfoTables, &gWmEncounterTableCapacity);
        if (table == nullptr) {
            return wmFatal(WM_ERROR_TABLE);
        }
        table->index = number;
        wmCopyName(table->lookupName, lookup);
        int rc = wmReadEncounterTable(config, section, table);
        if (rc != 0) {
            return rc;
        }
    }
}

// Shows the box itself because its callers return -1, which carries no message for anyone else to
// show.
static void wmShowTileDataError()
{
    debugPrint("%s", WM_ERROR_TILE_DATA);
    showMesageBox(WM_ERROR_TILE_DATA);
}

// Reads terrain, fill direction, three encounter chances and encounter table, all by position. The
// words fill_w, common, rare and none are stored as 4, 3, 1 and 0.
static int wmReadSubtile(char *string, SubtileInfo *subtile)
{
    if (strParseStrFromFunc(&string, &(subtile->terrain), wmParseFindTerrainTypeMatch) == -1
        || strParseStrFromList(&string, &(subtile->fill), wmFillStrs, 9) == -1) {
        return -1;
    }
    for (int index = 0; index < 3; index++) {
        if (strParseStrFromList(&string, &(subtile->encounterChance[index]), wmFreqStrs, 6) == -1) {
            return -1;
        }
    }
    return strParseStrFromFunc(&string, &(subtile->encounterType), wmParseFindEncounterTypeMatch);
}

static int wmReadTiles(Config *config)
{
    int perRow;
    // The row count divides by it.
    if (!configGetInt(config, "Tile Data", "num_horizontal_tiles", &perRow, 0) || perRow < 1) {
        wmShowTileDataError();
        return -1;
    }
    // Stored only once known to be at least 1, since it is used as a divisor.
    wmNumHorizontalTiles = perRow;

    for (int number = 0; number < WM_TILE_SECTION_LIMIT; number++) {
        char section[40];
        snprintf(section, sizeof(section), "Tile %d", number);
        int artIndex;
        if (!configGetInt(config, section, "art_idx", &artIndex, 0)) {
            break;
        }
        TileInfo *tile = wmListAppend(&wmTileInfoList, &wmMaxTileNum, &gWmTileCapacity);
        if (tile == nullptr) {
            return wmFatal(WM_ERROR_TILES);
        }
        tile->fid = buildFid(OBJ_TYPE_INTERFACE, artIndex, 0, 0, 0);
        configGetInt(config, section, "encounter_difficulty", &(tile->encounterDifficulty), 0);
        ConfigSection *keys = wmConfigSection(config, section);
        char *string;
        // Optional: without it the mask name stays empty.
        if (wmSectionGetString(keys, "walk_mask_name", &string)) {
            wmCopyName(tile->walkMaskName, string);
        }

        for (int y = 0; y < WORLDMAP_SUBTILE_ROWS; y++) {
            for (int x = 0; x < WORLDMAP_SUBTILE_COLUMNS; x++) {
                char key[16];
                // The key puts the column first and the array puts the row first, so "3_1" is
                // stored in subtiles[1][3].
                snprintf(key, sizeof(key), "%d_%d", x, y);
                // Each sub-tile of the grid is required; a single missing or misspelt one ends
                // start-up.
                if (!wmSectionGetString(keys, key, &string)
                    || wmReadSubtile(string, &(tile->subtiles[y][x])) == -1) {
                    debugPrint("\nwmConfigInit::Error: [%s] %s is missing or wrong", section, key);
                    return wmFatal(WM_ERROR_TILES);
                }
            }
        }
    }

    // Travel needs ground to stand on.
    if (wmMaxTileNum == 0) {
        debugPrint("\nwmConfigInit::Error: data\\worldmap.txt has no [Tile 0]");
        wmShowTileDataError();
        return -1;
    }
    return 0;
}

// Reads worldmap.txt in the order that name lookup needs: terrains and encounter tables before the
// tiles that name them.
static int wmWorldInit()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    // Unlike the other two files, a missing one is reported here at once.
    if (!configRead(&config, "data\\worldmap.txt", true)) {
        debugPrint("\nwmConfigInit::Error: can't read data\\worldmap.txt");
        configFree(&config);
        return -1;
    }

    // Lends the local configuration to wmReadEncBaseType, which is reached through parser
    // callbacks that have no parameter for it.
    gWmWorldConfig = &config;
    int rc = wmReadTerrains(&config);
    if (rc == 0) {
        rc = wmReadEncounterTables(&config);
    }
    if (rc == 0) {
        rc = wmReadTiles(&config);
    }
    // Must be cleared before the configuration is freed and goes out of scope, or a later group
    // lookup would follow a dangling pointer. It is reached after a failure as well.
    gWmWorldConfig = nullptr;
    configFree(&config);
    return rc;
}

// Common end of the three lookups below. The index is stored even on failure, so the caller's
// field then holds -1 and not an old value.
static int wmLookupResult(int index, int *valuePtr, const char *failure)
{
    *valuePtr = index;
    if (index == -1) {
        debugPrint("%s", failure);
        return -1;
    }
    return 0;
}

// Matches lookup_name and not the map's file name. It has the form that strParseStrFromFunc
// expects of a callback, as do the two functions below.
int wmParseFindMapIdxMatch(char *name, int *valuePtr)
{
    return wmLookupResult(wmFindName(wmMapInfoList, wmMaxMapNum, &MapInfo::lookupName, name),
        valuePtr, "\nWorldMap Error: Couldn't find match for Map Index!");
}

int wmParseFindEncounterTypeMatch(char *name, int *valuePtr)
{
    return wmLookupResult(wmFindName(wmEncounterTableList, wmMaxEncounterInfoTables,
                              &EncounterTable::lookupName, name),
        valuePtr, "WorldMap Error: Couldn't find match for Encounter Type!");
}

// Finds something only after wmReadTerrains has run.
int wmParseFindTerrainTypeMatch(char *name, int *valuePtr)
{
    return wmLookupResult(
        wmFindName(wmTerrainTypeList, wmMaxTerrainTypes, &TerrainType::name, name), valuePtr,
        "WorldMap Error: Couldn't find match for Terrain Type!");
}

// Stops at the first part that fails. Nothing is released here, so after an error the caller still
// has the partly filled tables to free.
static int wmReadFiles()
{
    char path[64];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "worldmap.msg");
    if (!messageListLoad(&gWmMessageList, path)) {
        debugPrint("\nwmConfigInit::Error: can't load %s", path);
        return -1;
    }

    // Maps go first, because area entrances, random maps and encounter entries all refer to them
    // by name.
    int rc = wmMapInit();
    if (rc == 0) {
        rc = wmAreaInit();
    }
    if (rc == 0) {
        rc = wmWorldInit();
    }
    return rc;
}

// The entry point for start-up and for reading again. It appends to the tables, so they must be
// empty beforehand, as wmFreeTables leaves them. *fatalPtr is set on each outcome and is null
// unless an error went through wmFatal.
int wmReadAll(const char **fatalPtr)
{
    // A message left from an earlier reading would hide a new one, and would also make
    // wmReadEncounterTable give up after its first entry.
    gWmFatalMessage = nullptr;
    int rc = wmReadFiles();
    *fatalPtr = gWmFatalMessage;
    return rc;
}
