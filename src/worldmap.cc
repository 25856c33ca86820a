// The data files are in the configuration syntax:
//   data\maps.txt      [Map %03d]            one map each, from 000 while lookup_name is there
//   data\city.txt      [Area %02d]           one area each, from 00 while townmap_art_idx is
//   data\worldmap.txt  [data]                frequencies and terrain_types
//                      [Random Maps: %s]     map_%02d per terrain
//                      [Encounter Table %d]  lookup_name, maps, enc_%02d entries
//                      [Encounter: %s]       critter groups, read when an entry names them
//                      [Tile Data], [Tile %d]
// A walk mask "data\%s.msk" is 300 rows of 44 bytes, row 0 first: the pixel (x, y) of its tile
// is bit x % 8 (least significant first) of byte y * 44 + x / 8; a set bit blocks it.
#include "worldmap.h"

#include <algorithm>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "animation.h"
#include "art.h"
#include "automap.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "config.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "dictionary.h"
#include "display_monitor.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "random.h"
#include "screen_kit.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "string_parsers.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

static constexpr int WM_AREA_SECTION_LIMIT = 5000;
static constexpr int WM_TILE_SECTION_LIMIT = 9999;
static constexpr int WM_TABLE_ENTRY_LIMIT = 40;

static const char *wmYesNoStrs[] = { "no", "yes" };
static const char *wmStateStrs[] = { "off", "on" };
static const char *wmAreaSizeStrs[] = { "small", "medium", "large" };
static const char *wmFreqStrs[] = { "none", "rare", "uncommon", "common", "frequent", "forced" };
static const char *wmFillStrs[] = { "no_fill", "fill_n", "fill_s", "fill_e", "fill_w", "fill_nw",
    "fill_ne", "fill_sw", "fill_se" };
static const char *wmSceneryStrs[] = { "none", "light", "normal", "heavy" };
static const char *wmEncOpStrs[] = { "nothing", "ambush", "fighting", "and" };
static const char *wmFormationStrs[] = { "surrounding", "straight_line", "double_line", "wedge",
    "cone", "huddle" };

static const char *WM_ERROR_MAPS = "\nwmConfigInit::Error loading maps!";
static const char *WM_ERROR_AREAS = "\nwmConfigInit::Error loading areas!";
static const char *WM_ERROR_CITIES = "\nwmAreaInit::Error loading Cities!";
static const char *WM_ERROR_TABLE = "\nwmConfigInit::Error loading Encounter Table!";
static const char *WM_ERROR_TABLE_SIZE =
    "\nwmConfigInit::Error: Encounter Table: Too many table indexes!!";
static const char *WM_ERROR_BASE_TYPE = "\nwmConfigInit::Error Reading EncBaseType!";
static const char *WM_ERROR_TILE_DATA = "\nwmConfigInit::Error loading tile data!";
static const char *WM_ERROR_TILES = "\nwmConfigInit::Error loading tiles!";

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
int wmFreqValues[6];
WmGenData wmGenData;

static int gWmMapCapacity;  // elements allocated in each growable list
static int gWmAreaCapacity;
static int gWmEncounterTableCapacity;
static int gWmEncBaseTypeCapacity;
static int gWmTileCapacity;
static MessageList gWmMessageList;   // worldmap.msg, standard list 19
static Config *gWmWorldConfig;       // data\worldmap.txt while its tables are read
static const char *gWmFatalMessage;  // the first data error that ends start-up

// Logs a data error that ends start-up; wmWorldMap_init shows it when the reading stops.
static int wmFatal(const char *message)
{
    debugPrint("%s", message);
    if (gWmFatalMessage == nullptr) {
        gWmFatalMessage = message;
    }
    return WORLDMAP_INIT_FATAL;
}

// One zero-filled element more at the end; null when memory fails.
template <typename T> static T *wmListAppend(T **list, int *length, int *capacity)
{
    if (*length == *capacity) {
        if (*capacity > INT_MAX / 2) {
            return nullptr;
        }
        int newCapacity = *capacity == 0 ? 8 : *capacity * 2;
        T *grown = (T *)internal_realloc(*list, sizeof(T) * (size_t)newCapacity);
        if (grown == nullptr) {
            return nullptr;
        }
        *list = grown;
        *capacity = newCapacity;
    }
    T *item = &(*list)[*length];
    memset((void *)item, 0, sizeof(*item));
    (*length)++;
    return item;
}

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
static void wmCopyName(char *destination, const char *source)
{
    size_t length = strnlen(source, WORLDMAP_NAME_SIZE - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

static bool wmStartsWith(const char *string, const char *prefix)
{
    return strncmp(string, prefix, strlen(prefix)) == 0;
}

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
    long long value = 0;
    while (*string >= '0' && *string <= '9') {
        if (value < INT_MAX) {
            value = value * 10 + (*string - '0');
        }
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
    return index != -1 ? (ConfigSection *)config->entries[index].value : nullptr;
}

static bool wmSectionGetString(ConfigSection *section, const char *key, char **valuePtr)
{
    int index = section != nullptr ? dictionaryGetIndexByKey(section, key) : -1;
    if (index == -1) {
        return false;
    }
    *valuePtr = *(char **)section->entries[index].value;
    return true;
}

static void wmFreeTables()
{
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
    if (strParseStrFromList(stringPtr, &value, wmYesNoStrs, 2) == -1) {
        debugPrint("\nwmMapInit::Error: [%s] %s takes no or yes", section, key);
        return -1;
    }
    if (value == 1) {
        *flagsPtr |= flag;
    } else {
        *flagsPtr &= ~flag;
    }
    return 0;
}

static void wmMapReadAmbientSfx(MapInfo *info, int map, char *string)
{
    while (*string != '\0') {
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
        info->ambientSfxLength++;
    }
}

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

static int wmMapRead(Config *config, const char *section, int map, MapInfo *info, char *lookup)
{
    info->flags = MAP_INFO_FLAGS_DEFAULT;
    wmCopyName(info->lookupName, lookup);

    char *string;
    if (!configGetString(config, section, "map_name", &string)) {
        debugPrint("\nwmMapInit::Error: [%s] has no map_name", section);
        return wmFatal(WM_ERROR_MAPS);
    }
    compat_strlwr(string);
    wmCopyName(info->mapName, string);

    if (configGetString(config, section, "music", &string)) {
        wmCopyName(info->music, string);
    }

    if (configGetString(config, section, "ambient_sfx", &string)) {
        wmMapReadAmbientSfx(info, map, string);
    }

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
        for (int item = 0; item < items; item++) {
            if (wmParseYesNoFlag(
                    &string, section, flagKey.key, &(info->flags), flagKey.flag << item)
                == -1) {
                return -1;
            }
        }
    }

    if (configGetString(config, section, "automap", &string)) {
        int listed = 0;
        if (wmParseYesNoFlag(&string, section, "automap", &listed, 1) == -1) {
            return -1;
        }
        automapSetDisplayMap(map, listed != 0);
    }

    wmMapReadStartPoints(config, section, info);
    return 0;
}

static int wmMapInit()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    // Without the file there are no maps.
    configRead(&config, "data\\maps.txt", true);

    int rc = 0;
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

    configFree(&config);
    return rc;
}

static bool wmAreaGetRequired(Config *config, const char *section, const char *key, char **value)
{
    if (configGetString(config, section, key, value)) {
        return true;
    }
    debugPrint("\nwmAreaInit::Error: [%s] has no %s", section, key);
    return false;
}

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
        if (strParseStrFromFunc(&string, &(entrance->map), wmParseFindMapIdxMatch) == -1) {
            debugPrint("\nwmAreaInit::Error: [%s] %s names no map of data\\maps.txt", section, key);
            return -1;
        }
        strParseInt(&string, &(entrance->elevation));
        strParseInt(&string, &(entrance->tile));
        strParseInt(&string, &(entrance->rotation));
        info->entrancesLength++;
    }
    return 0;
}

static int wmAreaRead(Config *config, const char *section, int area, int artIndex, AreaInfo *info)
{
    info->areaId = area;
    info->size = 2;
    info->mapFid = artIndex != -1 ? buildFid(OBJ_TYPE_INTERFACE, artIndex, 0, 0, 0) : -1;
    info->labelFid = -1;

    int labelIndex;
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

    compat_strlwr(string);
    if (*string == ',') {
        string++;
        *stringPtr = string;
    }
    string = wmSkipBlanks(string);

    size_t termLength = strcspn(string, ",");
    char *open = (char *)memchr(string, '(', termLength);
    if (open == nullptr || !wmStartsWith(string, "if")) {
        return -1;
    }
    string = open + 1;

    EncounterConditionTerm parsed = {};
    if (wmStartsWith(string, "rand(")) {
        string += 5;
        parsed.kind = ENCOUNTER_CONDITION_RANDOM;
        parsed.parameter = atoi(string);
        // Its own parenthesis, that of "if(", then the comma.
        for (int close = 0; close < 2; close++) {
            char *found = strchr(string, ')');
            if (found != nullptr) {
                string = found + 1;
            }
        }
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
        parsed.parameter = atoi(string);
        char *close = strchr(string, ')');
        if (close != nullptr) {
            string = close + 1;
        }
    } else if (wmStartsWith(string, "player(level)")) {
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
    if (!found) {
        debugPrint("\nWorldMap Error: condition without an operator at \"%s\"", string);
        return -1;
    }

    string = wmSkipBlanks(string);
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

    while (condition->termsLength < 3) {
        EncounterConditionTerm term;
        if (wmParseConditionalTerm(stringPtr, &term) == -1) {
            return -1;
        }
        int index = condition->termsLength++;
        condition->terms[index] = term;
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
        break;
    }
    return 0;
}

static bool wmEvalConditionalTerm(const EncounterConditionTerm *term, const int *critterCount)
{
    int current;
    switch (term->kind) {
        case ENCOUNTER_CONDITION_RANDOM:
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
            current = (int)(gameTimeGetTime() / 864000);
            break;
        case ENCOUNTER_CONDITION_TIME_OF_DAY:
            current = gameTimeGetHour() / 100;
            break;
        default:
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
        if (index < 2 && condition->links[index] == ENCOUNTER_CONDITION_LINK_AND) {
            return false;
        }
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
    char *end = string + strcspn(string, ",");
    char saved = *end;
    *end = '\0';

    item->isWielded = strstr(string, "{wielded}") != nullptr
        || strstr(string, "(wielded)") != nullptr || strstr(string, "{worn}") != nullptr
        || strstr(string, "(worn)") != nullptr;
    item->minQuantity = 1;
    item->maxQuantity = 1;

    string += 4;  // "item"
    if (*string == ':') {
        string++;
    }
    string = wmSkipBlanks(string);
    if (*string == '(') {
        string++;
        if (wmParseDigits(&string, &(item->minQuantity))) {
            item->maxQuantity = item->minQuantity;
            if (*string == '-') {
                string++;
                wmParseDigits(&string, &(item->maxQuantity));
            }
        }
        char *close = strchr(string, ')');
        string = close != nullptr ? close + 1 : string + strlen(string);
        string = wmSkipBlanks(string);
    }
    item->pid = atoi(string);

    *end = saved;
    *stringPtr = end;
}

static void wmParseEncounterCritter(EncounterCritter *critter, char *string)
{
    critter->ratio = 100;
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
    if (critter->pid == 0) {
        critter->pid = -1;
    }
    strParseIntWithKey(&string, "distance", &(critter->distance), ":");
    strParseIntWithKey(&string, "tilenum", &(critter->tile), ":");

    while (critter->itemsLength < 10 && wmNextItemKeyIs(string, "item")) {
        wmParseEncounterItem(&string, &(critter->items[critter->itemsLength]));
        critter->itemsLength++;
    }

    strParseIntWithKey(&string, "script", &(critter->script), ":");
    wmParseConditional(&string, &(critter->condition));
}

// Reads the section of a critter-group type and appends it; -1 when it has no "type_00".
static int wmReadEncBaseType(const char *name, int *valuePtr)
{
    if (gWmWorldConfig == nullptr) {
        return -1;
    }
    if (strlen(name) >= WORLDMAP_NAME_SIZE) {
        debugPrint("\nWorldMap Error: critter group name longer than %d characters: %s",
            WORLDMAP_NAME_SIZE - 1, name);
        return -1;
    }

    char section[64];
    snprintf(section, sizeof(section), "Encounter: %s", name);
    char *string;
    if (!configGetString(gWmWorldConfig, section, "type_00", &string)) {
        debugPrint("\nWorldMap Error: no section [%s] with type_00", section);
        return -1;
    }

    EncounterBaseType *type =
        wmListAppend(&wmEncBaseTypeList, &wmMaxEncBaseTypes, &gWmEncBaseTypeCapacity);
    if (type == nullptr) {
        wmFatal(WM_ERROR_BASE_TYPE);
        return -1;
    }
    wmCopyName(type->name, name);
    type->spacing = 1;
    type->distance = -1;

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
        strParseIntWithKey(&string, "spacing", &(type->spacing), ":");
        strParseIntWithKey(&string, "distance", &(type->distance), ":");
    }

    *valuePtr = wmMaxEncBaseTypes - 1;
    return 0;
}

int wmParseFindSubEncTypeMatch(char *name, int *valuePtr)
{
    *valuePtr = -1;
    if (compat_stricmp(name, "player") == 0) {
        return 0;
    }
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

        if (entry->groupsLength < 6) {
            entry->groups[entry->groupsLength++] = group;
        }
    }

    *end = saved;
    *stringPtr = end;
    return rc;
}

static void wmParseEncounterEntry(EncounterEntry *entry, char *string)
{
    while (*string != '\0') {
        strParseIntWithKey(&string, "chance", &(entry->chance), ":");
        strParseIntWithKey(&string, "counter", &(entry->counter), ":");

        // "special" stands right after the counter: the cursor steps over it wherever it is.
        if (strstr(string, "special") != nullptr) {
            entry->flags |= ENCOUNTER_ENTRY_SPECIAL;
            size_t length = strlen(string);
            string += length < 7 ? length : 7;
            if (*string != '\0') {
                string++;
            }
        }

        char *found = strstr(string, "map:");
        if (found != nullptr) {
            string = found + 4;
            strParseStrFromFunc(&string, &(entry->map), wmParseFindMapIdxMatch);
        }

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

        wmParseConditional(&string, &(entry->condition));
    }
}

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

    ConfigSection *keys = wmConfigSection(config, section);
    for (int number = 0;; number++) {
        char key[16];
        snprintf(key, sizeof(key), "enc_%02d", number);
        if (!wmSectionGetString(keys, key, &string)) {
            break;
        }
        if (number >= WM_TABLE_ENTRY_LIMIT) {
            debugPrint("\nwmConfigInit::Error: [%s] has %s", section, key);
            return wmFatal(WM_ERROR_TABLE_SIZE);
        }

        EncounterEntry *entry = &(table->entries[number]);
        entry->map = -1;
        entry->scenery = 2;
        entry->counter = -1;
        wmParseEncounterEntry(entry, string);
        table->entriesLength++;
        if (gWmFatalMessage != nullptr) {
            return WORLDMAP_INIT_FATAL;
        }
    }
    return 0;
}

static int wmReadTerrains(Config *config)
{
    for (int index = 0; index < 6; index++) {
        if (!configGetInt(config, "data", wmFreqStrs[index], &(wmFreqValues[index]), 0)) {
            break;
        }
    }

    char *string;
    if (!configGetString(config, "data", "terrain_types", &string) || *string == '\0') {
        return 0;
    }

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
        wmMaxTerrainTypes++;
    }

    for (int index = 0; index < wmMaxTerrainTypes; index++) {
        TerrainType *terrain = &(wmTerrainTypeList[index]);
        char section[64];
        snprintf(section, sizeof(section), "Random Maps: %s", terrain->name);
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

static void wmShowTileDataError()
{
    debugPrint("%s", WM_ERROR_TILE_DATA);
    showMesageBox(WM_ERROR_TILE_DATA);
}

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
        if (wmSectionGetString(keys, "walk_mask_name", &string)) {
            wmCopyName(tile->walkMaskName, string);
        }

        for (int y = 0; y < WORLDMAP_SUBTILE_ROWS; y++) {
            for (int x = 0; x < WORLDMAP_SUBTILE_COLUMNS; x++) {
                char key[16];
                snprintf(key, sizeof(key), "%d_%d", x, y);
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

static int wmWorldInit()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    if (!configRead(&config, "data\\worldmap.txt", true)) {
        debugPrint("\nwmConfigInit::Error: can't read data\\worldmap.txt");
        configFree(&config);
        return -1;
    }

    gWmWorldConfig = &config;
    int rc = wmReadTerrains(&config);
    if (rc == 0) {
        rc = wmReadEncounterTables(&config);
    }
    if (rc == 0) {
        rc = wmReadTiles(&config);
    }
    gWmWorldConfig = nullptr;
    configFree(&config);
    return rc;
}

static int wmLookupResult(int index, int *valuePtr, const char *failure)
{
    *valuePtr = index;
    if (index == -1) {
        debugPrint("%s", failure);
        return -1;
    }
    return 0;
}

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

int wmParseFindTerrainTypeMatch(char *name, int *valuePtr)
{
    return wmLookupResult(
        wmFindName(wmTerrainTypeList, wmMaxTerrainTypes, &TerrainType::name, name), valuePtr,
        "WorldMap Error: Couldn't find match for Terrain Type!");
}

static int wmReadAll()
{
    char path[64];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "worldmap.msg");
    if (!messageListLoad(&gWmMessageList, path)) {
        debugPrint("\nwmConfigInit::Error: can't load %s", path);
        return -1;
    }

    int rc = wmMapInit();
    if (rc == 0) {
        rc = wmAreaInit();
    }
    if (rc == 0) {
        rc = wmWorldInit();
    }
    return rc;
}

static constexpr int WM_SUBTILES_PER_TILE = WORLDMAP_SUBTILE_ROWS * WORLDMAP_SUBTILE_COLUMNS;
static constexpr int WM_PERK_WIDE_VIEW = 45;  // reveals with radius 2
static constexpr int WM_GENERAL_VALUES = 11;

int wmWorldOffsetX;
int wmWorldOffsetY;
double gGameTimeIncRemainder;
unsigned int wmLastRndTime;
unsigned char *wmCircleBlendTable;
static int gWmCircleBlendColor;
// The record as the data files left it, kept in case "worldmap.dat" goes missing.
static std::vector<unsigned char> gWmSnapshot;

static int wmRevealRadius()
{
    return perkGetRank(gDude, WM_PERK_WIDE_VIEW) > 0 ? 2 : 1;
}

static bool wmIndexIsNoneOrIn(int index, int count)
{
    return index == -1 || (index >= 0 && index < count);
}

static bool wmEncounterEntryExists(int table, int entry)
{
    return table >= 0 && table < wmMaxEncounterInfoTables && entry >= 0
        && entry < wmEncounterTableList[table].entriesLength;
}

static void wmRecordPut(std::vector<unsigned char> *record, int value)
{
    unsigned int bits = (unsigned int)value;
    for (int shift = 24; shift >= 0; shift -= 8) {
        record->push_back((unsigned char)(bits >> shift));
    }
}

static void wmRecordBuild(std::vector<unsigned char> *record)
{
    record->clear();
    const int general[WM_GENERAL_VALUES] = { wmGenData.timedEncounterDone ? 1 : 0,
        wmGenData.currentAreaId, wmGenData.worldPosX, wmGenData.worldPosY,
        wmGenData.encounterIconIsVisible ? 1 : 0, wmGenData.encounterMapId,
        wmGenData.encounterTableId, wmGenData.encounterEntryId, wmGenData.isInCar ? 1 : 0,
        wmGenData.currentCarAreaId, wmGenData.carFuel };
    for (int value : general) {
        wmRecordPut(record, value);
    }

    wmRecordPut(record, wmMaxAreaNum);
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int value : { info.x, info.y, info.state, info.visitedState, info.entrancesLength }) {
            wmRecordPut(record, value);
        }
        for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
            wmRecordPut(record, info.entrances[entrance].state);
        }
    }

    wmRecordPut(record, wmMaxTileNum);
    wmRecordPut(record, wmNumHorizontalTiles);
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (const auto &row : wmTileInfoList[tile].subtiles) {
            for (const SubtileInfo &subtile : row) {
                wmRecordPut(record, subtile.state);
            }
        }
    }

    int used = 0;
    for (int table = 0; table < wmMaxEncounterInfoTables; table++) {
        const EncounterTable &info = wmEncounterTableList[table];
        for (int entry = 0; entry < info.entriesLength; entry++) {
            used += info.entries[entry].counter != -1 ? 1 : 0;
        }
    }
    wmRecordPut(record, used);
    for (int table = 0; table < wmMaxEncounterInfoTables; table++) {
        const EncounterTable &info = wmEncounterTableList[table];
        for (int entry = 0; entry < info.entriesLength; entry++) {
            if (info.entries[entry].counter != -1) {
                wmRecordPut(record, table);
                wmRecordPut(record, entry);
                wmRecordPut(record, info.entries[entry].counter);
            }
        }
    }
}

// Reads from the file layer, or from bytes in memory when there is no stream.
struct WmRecordReader {
    XFile *stream;
    const unsigned char *data;
    size_t size;
    size_t offset;
};

static bool wmRecordGet(WmRecordReader *reader, int *valuePtr)
{
    if (reader->stream != nullptr) {
        return fileReadInt32(reader->stream, valuePtr) == 0;
    }
    if (reader->size - reader->offset < 4) {
        return false;
    }
    const unsigned char *bytes = reader->data + reader->offset;
    *valuePtr = (int)((unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16
        | (unsigned int)bytes[2] << 8 | (unsigned int)bytes[3]);
    reader->offset += 4;
    return true;
}

struct WmRecordArea {
    int x;
    int y;
    int state;
    int visitedState;
    int entrancesLength;  // of the states below; the area keeps its own count
    int entranceStates[10];
};

struct WmRecordCounter {
    int table;
    int entry;
    int counter;
};

// A record as read, holding only what the tables have room for.
struct WmRecord {
    int general[WM_GENERAL_VALUES];
    std::vector<WmRecordArea> areas;
    std::vector<int> subtileStates;  // 42 a tile
    std::vector<WmRecordCounter> counters;
};

static int wmRecordFail(const char *what)
{
    debugPrint("\nwmWorldMap_load: %s", what);
    return -1;
}

static int wmRecordReadCount(WmRecordReader *reader, int *countPtr, const char *what)
{
    if (!wmRecordGet(reader, countPtr)) {
        return wmRecordFail("the record ends early");
    }
    if (*countPtr < 0) {
        debugPrint("\nwmWorldMap_load: %s count %d", what, *countPtr);
        return -1;
    }
    return 0;
}

// Reads one state, 0..max: a state outside it is a damaged record.
static int wmRecordReadState(WmRecordReader *reader, int *valuePtr, int max, const char *what)
{
    if (!wmRecordGet(reader, valuePtr)) {
        return wmRecordFail("the record ends early");
    }
    if (*valuePtr < 0 || *valuePtr > max) {
        debugPrint("\nwmWorldMap_load: %s %d out of range", what, *valuePtr);
        return -1;
    }
    return 0;
}

static int wmRecordRead(WmRecordReader *reader, WmRecord *record)
{
    for (int &value : record->general) {
        if (!wmRecordGet(reader, &value)) {
            return wmRecordFail("the record ends early");
        }
    }
    if (record->general[10] < 0 || record->general[10] > WORLDMAP_CAR_FUEL_MAX) {
        debugPrint("\nwmWorldMap_load: fuel %d out of range", record->general[10]);
        return -1;
    }

    int areaCount;
    if (wmRecordReadCount(reader, &areaCount, "area") == -1) {
        return -1;
    }
    for (int area = 0; area < areaCount; area++) {
        WmRecordArea entry = {};
        int entranceCount;
        if (!wmRecordGet(reader, &entry.x) || !wmRecordGet(reader, &entry.y)) {
            return wmRecordFail("an area record is cut short");
        }
        if (wmRecordReadState(reader, &entry.state, 1, "area state") == -1
            || wmRecordReadState(reader, &entry.visitedState, 2, "area visited state") == -1
            || wmRecordReadCount(reader, &entranceCount, "entrance") == -1) {
            return -1;
        }
        for (int entrance = 0; entrance < entranceCount; entrance++) {
            int state;
            if (wmRecordReadState(reader, &state, 1, "entrance state") == -1) {
                return -1;
            }
            if (entrance < 10) {
                entry.entranceStates[entrance] = state;
                entry.entrancesLength = entrance + 1;
            }
        }
        if (area < wmMaxAreaNum) {
            record->areas.push_back(entry);
        }
    }

    int tileCount;
    int tilesPerRow;  // the layout comes from the data files
    if (wmRecordReadCount(reader, &tileCount, "tile") == -1 || !wmRecordGet(reader, &tilesPerRow)) {
        return wmRecordFail("the tile counts are cut short");
    }
    for (int tile = 0; tile < tileCount; tile++) {
        for (int subtile = 0; subtile < WM_SUBTILES_PER_TILE; subtile++) {
            int state;
            if (wmRecordReadState(reader, &state, 2, "sub-tile state") == -1) {
                return -1;
            }
            if (tile < wmMaxTileNum) {
                record->subtileStates.push_back(state);
            }
        }
    }

    int counterCount;
    if (wmRecordReadCount(reader, &counterCount, "counter") == -1) {
        return -1;
    }
    for (int index = 0; index < counterCount; index++) {
        WmRecordCounter counter;
        if (!wmRecordGet(reader, &counter.table) || !wmRecordGet(reader, &counter.entry)
            || !wmRecordGet(reader, &counter.counter)) {
            return wmRecordFail("the record ends early");
        }
        if (wmEncounterEntryExists(counter.table, counter.entry)) {
            record->counters.push_back(counter);
        }
    }

    const int *general = record->general;
    int table = general[6];
    int entry = general[7];
    bool entryIsIn = entry == -1 || wmEncounterEntryExists(table, entry);
    if (!wmIndexIsNoneOrIn(general[1], wmMaxAreaNum) || !wmIndexIsNoneOrIn(general[5], wmMaxMapNum)
        || !wmIndexIsNoneOrIn(table, wmMaxEncounterInfoTables) || !entryIsIn
        || !wmIndexIsNoneOrIn(general[9], wmMaxAreaNum)) {
        debugPrint("\nwmWorldMap_load: an index outside the tables (area %d, encounter map %d, "
                   "table %d, entry %d, car area %d)",
            general[1], general[5], table, entry, general[9]);
        return -1;
    }
    return 0;
}

// The view's top-left corner so that the party stands where the window shows it.
static void wmRecentre()
{
    int x = wmGenData.worldPosX - 203;
    int y = wmGenData.worldPosY - 200;
    wmWorldOffsetX = x > wmGenData.viewportMaxX ? wmGenData.viewportMaxX : x;
    wmWorldOffsetY = y > wmGenData.viewportMaxY ? wmGenData.viewportMaxY : y;
    wmWorldOffsetX = wmWorldOffsetX < 0 ? 0 : wmWorldOffsetX;
    wmWorldOffsetY = wmWorldOffsetY < 0 ? 0 : wmWorldOffsetY;
}

static void wmRecordApply(const WmRecord &record)
{
    const int *general = record.general;
    wmGenData.timedEncounterDone = general[0] != 0;
    wmGenData.currentAreaId = general[1];
    wmGenData.worldPosX = general[2];
    wmGenData.worldPosY = general[3];
    wmGenData.encounterIconIsVisible = general[4] != 0;
    wmGenData.encounterMapId = general[5];
    wmGenData.encounterTableId = general[6];
    wmGenData.encounterEntryId = general[7];
    wmGenData.isInCar = general[8] != 0;
    wmGenData.currentCarAreaId = general[9];
    wmGenData.carFuel = general[10];

    for (size_t area = 0; area < record.areas.size(); area++) {
        const WmRecordArea &entry = record.areas[area];
        AreaInfo &info = wmAreaInfoList[area];
        info.x = entry.x;
        info.y = entry.y;
        info.state = entry.state;
        info.visitedState = entry.visitedState;
        for (int entrance = 0; entrance < entry.entrancesLength && entrance < info.entrancesLength;
             entrance++) {
            info.entrances[entrance].state = entry.entranceStates[entrance];
        }
    }

    const int *state = record.subtileStates.data();
    for (size_t tile = 0; tile < record.subtileStates.size() / WM_SUBTILES_PER_TILE; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = *state++;
            }
        }
    }

    for (const WmRecordCounter &counter : record.counters) {
        wmEncounterTableList[counter.table].entries[counter.entry].counter = counter.counter;
    }

    // The world-map window redraws from this state when it opens.
    wmRecentre();
}

static int wmRecordLoad(WmRecordReader *reader)
{
    WmRecord record;
    if (wmRecordRead(reader, &record) == -1) {
        return -1;
    }
    wmRecordApply(record);
    return 0;
}

int wmWorldMap_save(XFile *stream)
{
    std::vector<unsigned char> record;
    wmRecordBuild(&record);
    if (stream == nullptr || fileWrite(record.data(), 1, record.size(), stream) != record.size()) {
        debugPrint("\nwmWorldMap_save: can't write the world map's record");
        return -1;
    }
    return 0;
}

int wmWorldMap_load(XFile *stream)
{
    if (stream == nullptr) {
        return -1;
    }
    WmRecordReader reader = { stream, nullptr, 0, 0 };
    return wmRecordLoad(&reader);
}

static void wmSnapshotWrite()
{
    wmRecordBuild(&gWmSnapshot);
    XFile *stream = fileOpen("worldmap.dat", "wb");
    if (stream == nullptr) {
        debugPrint("\nwmWorldMap_init: can't create worldmap.dat; new games start from memory");
        return;
    }
    size_t written = fileWrite(gWmSnapshot.data(), 1, gWmSnapshot.size(), stream);
    if (fileClose(stream) != 0 || written != gWmSnapshot.size()) {
        debugPrint("\nwmWorldMap_init: worldmap.dat is incomplete; new games start from memory");
    }
}

static void wmSnapshotRestore()
{
    XFile *stream = fileOpen("worldmap.dat", "rb");
    if (stream != nullptr) {
        int rc = wmWorldMap_load(stream);
        fileClose(stream);
        if (rc == 0) {
            return;
        }
        debugPrint("\nwmWorldMap_reset: worldmap.dat can't be read whole; restoring from memory");
    }
    if (!gWmSnapshot.empty()) {
        WmRecordReader reader = { nullptr, gWmSnapshot.data(), gWmSnapshot.size(), 0 };
        wmRecordLoad(&reader);
    }
}

static void wmStartTaken();

int wmWorldMap_init()
{
    wmWorldMap_exit();
    gWmFatalMessage = nullptr;
    wmGenData = WmGenData {};

    int rc = wmReadAll();
    if (rc != 0) {
        if (gWmFatalMessage != nullptr) {
            showMesageBox(gWmFatalMessage);
            return WORLDMAP_INIT_FATAL;
        }
        return -1;
    }

    long long maxX = (long long)wmNumHorizontalTiles * WORLDMAP_TILE_WIDTH - 450;
    long long maxY = (long long)(wmMaxTileNum / wmNumHorizontalTiles) * WORLDMAP_TILE_HEIGHT - 443;
    // A world smaller than the view does not scroll.
    wmGenData.viewportMaxX = maxX > INT_MAX ? INT_MAX : (maxX < 0 ? 0 : (int)maxX);
    wmGenData.viewportMaxY = maxY > INT_MAX ? INT_MAX : (maxY < 0 ? 0 : (int)maxY);

    gWmCircleBlendColor = _colorTable[0x03E0];
    wmCircleBlendTable = _getColorBlendTable(gWmCircleBlendColor);
    if (wmCircleBlendTable == nullptr) {
        debugPrint("\nwmConfigInit::Error: no memory for the circles' blend table");
        return -1;
    }

    gTownMapHotkeysFix = true;
    if (gKorvaConfigInitialized) {
        configGetBool(&gKorvaConfig, "Misc", "TownMapHotkeysFix", &gTownMapHotkeysFix);
    }

    wmStartTaken();
    wmSnapshotWrite();

    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_WORLDMAP, &gWmMessageList);
    return 0;
}

// The general fields at their new-game values, the start position revealed.
static void wmStartTaken()
{
    int viewportMaxX = wmGenData.viewportMaxX;
    int viewportMaxY = wmGenData.viewportMaxY;
    wmGenData = WmGenData {};
    wmGenData.viewportMaxX = viewportMaxX;
    wmGenData.viewportMaxY = viewportMaxY;
    wmSubTileMarkRadiusVisited(wmGenData.worldPosX, wmGenData.worldPosY, wmRevealRadius());
}

int wmWorldMap_reset()
{
    gGameTimeIncRemainder = 0.0;
    wmWorldOffsetX = 0;
    wmWorldOffsetY = 0;
    wmLastRndTime = 0;

    wmSnapshotRestore();

    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = 0;
            }
        }
    }
    wmStartTaken();
    return 0;
}

int wmWorldMap_exit()
{
    wmFreeTables();
    if (wmCircleBlendTable != nullptr) {
        _freeColorBlendTable(gWmCircleBlendColor);
        wmCircleBlendTable = nullptr;
    }
    gWmSnapshot.clear();
    gWmSnapshot.shrink_to_fit();
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_WORLDMAP, nullptr);
    return messageListFree(&gWmMessageList) ? 0 : -1;
}

int wmGrabTileWalkMask(int tile)
{
    if (tile < 0 || tile >= wmMaxTileNum) {
        return -1;
    }
    TileInfo *info = &(wmTileInfoList[tile]);
    if (info->walkMaskData != nullptr || info->walkMaskName[0] == '\0') {
        return 0;
    }

    unsigned char *mask = (unsigned char *)internal_malloc(WORLDMAP_WALK_MASK_SIZE);
    if (mask == nullptr) {
        return -1;
    }

    char path[80];
    snprintf(path, sizeof(path), "data\\%s.msk", info->walkMaskName);
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("\nwmGrabTileWalkMask: can't open %s", path);
        internal_free(mask);
        return -1;
    }
    size_t read = fileRead(mask, 1, WORLDMAP_WALK_MASK_SIZE, stream);
    fileClose(stream);
    if (read != WORLDMAP_WALK_MASK_SIZE) {
        debugPrint("\nwmGrabTileWalkMask: %s holds %d of %d bytes", path, (int)read,
            WORLDMAP_WALK_MASK_SIZE);
        internal_free(mask);
        return -1;
    }

    info->walkMaskData = mask;
    return 0;
}

bool wmWalkMaskIsBlocked(const unsigned char *mask, int x, int y)
{
    if (mask == nullptr || x < 0 || x >= WORLDMAP_TILE_WIDTH || y < 0
        || y >= WORLDMAP_TILE_HEIGHT) {
        return false;
    }
    return (mask[y * WORLDMAP_WALK_MASK_STRIDE + x / 8] >> (x % 8) & 1) != 0;
}

static const WorldmapSeamMap *gWmSeamMaps;
static int gWmSeamMapCount;
static WorldmapSeamProbe *gWmSeamProbe;
static WorldmapPlacementProbe *gWmSeamPlacementProbe;  // null: every hex will do

static void wmSeamProbe(const char *call, int value)
{
    if (gWmSeamProbe != nullptr) {
        gWmSeamProbe(call, value);
    }
}

static const WorldmapSeamMap *wmSeamMap(int map)
{
    return map >= 0 && map < gWmSeamMapCount ? &gWmSeamMaps[map] : nullptr;
}

void wmSetSeamMaps(const WorldmapSeamMap *maps, int count)
{
    gWmSeamMaps = maps;
    gWmSeamMapCount = maps != nullptr && count > 0 ? count : 0;
}

void wmSetSeamProbe(WorldmapSeamProbe *probe)
{
    gWmSeamProbe = probe;
}

// The length of the name before its extension.
static size_t wmSeamBaseLength(const char *name)
{
    const char *dot = strchr(name, '.');
    return dot != nullptr ? (size_t)(dot - name) : strlen(name);
}

static MapInfo *wmMapInfo(int map)
{
    return map >= 0 && map < wmMaxMapNum ? &wmMapInfoList[map] : nullptr;
}

static AreaInfo *wmAreaInfo(int area)
{
    return area >= 0 && area < wmMaxAreaNum ? &wmAreaInfoList[area] : nullptr;
}

// Scripts reach the area setters with any number.
static AreaInfo *wmAreaInfoOrLog(int area, const char *call)
{
    AreaInfo *info = wmAreaInfo(area);
    if (info == nullptr) {
        debugPrint("\n%s: area %d is not one of the %d areas", call, area, wmMaxAreaNum);
    }
    return info;
}

static bool wmAreaIsOn(const AreaInfo *info)
{
    return info->state == 1;
}

// The sub-tile at a column and row of sub-tiles over the whole world; null outside it.
static SubtileInfo *wmSubtileAtCell(long long column, long long row, int *tilePtr)
{
    if (column < 0 || row < 0 || wmNumHorizontalTiles <= 0
        || column / WORLDMAP_SUBTILE_COLUMNS >= wmNumHorizontalTiles) {
        return nullptr;
    }
    long long tile =
        row / WORLDMAP_SUBTILE_ROWS * wmNumHorizontalTiles + column / WORLDMAP_SUBTILE_COLUMNS;
    if (tile >= wmMaxTileNum) {
        return nullptr;
    }
    if (tilePtr != nullptr) {
        *tilePtr = (int)tile;
    }
    return &wmTileInfoList[tile]
                .subtiles[row % WORLDMAP_SUBTILE_ROWS][column % WORLDMAP_SUBTILE_COLUMNS];
}

// The sub-tile holding a world position; null outside the world.
static SubtileInfo *wmSubtileAt(int x, int y, int *tilePtr)
{
    if (x < 0 || y < 0) {
        return nullptr;
    }
    return wmSubtileAtCell(x / WORLDMAP_SUBTILE_SIZE, y / WORLDMAP_SUBTILE_SIZE, tilePtr);
}

int wmSubTileMarkRadiusVisited(int x, int y, int radius)
{
    int tile;
    SubtileInfo *centre = wmSubtileAt(x, y, &tile);
    if (centre == nullptr) {
        return 0;
    }

    // The square, clipped to the world's edges (tiles exist only below the tile count).
    long long columns =
        (long long)(wmNumHorizontalTiles < wmMaxTileNum ? wmNumHorizontalTiles : wmMaxTileNum)
        * WORLDMAP_SUBTILE_COLUMNS;
    long long rows = ((long long)wmMaxTileNum + wmNumHorizontalTiles - 1) / wmNumHorizontalTiles
        * WORLDMAP_SUBTILE_ROWS;
    long long centreX = x / WORLDMAP_SUBTILE_SIZE;
    long long centreY = y / WORLDMAP_SUBTILE_SIZE;
    long long reach = radius < 0 ? 0 : radius;
    long long left = centreX - reach < 0 ? 0 : centreX - reach;
    long long right = centreX + reach >= columns ? columns - 1 : centreX + reach;
    long long top = centreY - reach < 0 ? 0 : centreY - reach;
    long long bottom = centreY + reach >= rows ? rows - 1 : centreY + reach;
    for (long long row = top; row <= bottom; row++) {
        for (long long column = left; column <= right; column++) {
            // A short last row of tiles leaves holes.
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            if (subtile != nullptr && subtile->state == 0) {
                subtile->state = 1;
            }
        }
    }

    centre->state = 2;
    auto &subtiles = wmTileInfoList[tile].subtiles;
    int subtileX = (x % WORLDMAP_TILE_WIDTH) / WORLDMAP_SUBTILE_SIZE;
    int subtileY = (y % WORLDMAP_TILE_HEIGHT) / WORLDMAP_SUBTILE_SIZE;
    if (centre->fill == 2) {  // fill_s: the column above, up to the tile's top
        for (int row = 0; row < subtileY; row++) {
            subtiles[row][subtileX].state = 2;
        }
    } else if (centre->fill == 4) {  // fill_w: the row to its left
        for (int column = 0; column < subtileX; column++) {
            subtiles[subtileY][column].state = 2;
        }
    }
    return 0;
}

int wmSubTileGetVisitedState(int x, int y, int *statePtr)
{
    SubtileInfo *subtile = wmSubtileAt(x, y, nullptr);
    if (statePtr != nullptr) {
        *statePtr = subtile != nullptr ? subtile->state : 0;
    }
    return 0;
}

int wmMapMaxCount()
{
    return gWmSeamMapCount > 0 ? gWmSeamMapCount : wmMaxMapNum;
}

int wmMapIdxToName(int map, char *buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        if (entry == nullptr) {
            buffer[0] = '\0';
            return -1;
        }
        snprintf(buffer, size, "%s", entry->name);
        return 0;
    }
    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        buffer[0] = '\0';
        return -1;
    }
    snprintf(buffer, size, "%s.MAP", info->mapName);
    return 0;
}

int wmMapMatchNameToIdx(char *name)
{
    if (name == nullptr) {
        return -1;
    }
    if (gWmSeamMapCount > 0) {
        size_t length = wmSeamBaseLength(name);
        for (int map = 0; map < gWmSeamMapCount; map++) {
            const char *candidate = gWmSeamMaps[map].name;
            if (wmSeamBaseLength(candidate) == length
                && compat_strnicmp(candidate, name, length) == 0) {
                return map;
            }
        }
        return -1;
    }

    compat_strlwr(name);
    char *dot = strchr(name, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    int found = -1;
    for (int map = 0; map < wmMaxMapNum; map++) {
        if (strcmp(wmMapInfoList[map].mapName, name) == 0) {
            found = map;
            break;
        }
    }
    if (dot != nullptr) {
        *dot = '.';
    }
    return found;
}

static bool wmMapHasFlag(int map, int flag)
{
    MapInfo *info = wmMapInfo(map);
    return info != nullptr && (info->flags & flag) != 0;
}

bool wmMapIdxIsSaveable(int map)
{
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        return entry == nullptr || entry->saveable;
    }
    return wmMapHasFlag(map, MAP_INFO_SAVED);
}

bool wmMapIsSaveable()
{
    return wmMapIdxIsSaveable(gMapHeader.index);
}

bool wmMapDeadBodiesAge()
{
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(gMapHeader.index);
        return entry == nullptr || entry->deadBodiesAge;
    }
    return wmMapHasFlag(gMapHeader.index, MAP_INFO_DEAD_BODIES_AGE);
}

bool wmMapCanRestHere(int elevation)
{
    if (gWmSeamMapCount > 0) {
        return true;
    }
    return elevation >= 0 && elevation <= 2
        && wmMapHasFlag(gMapHeader.index, MAP_INFO_CAN_REST_ELEVATION_0 << elevation);
}

// The map's own wrist-computer flag is not what decides.
bool wmMapTabrixActive()
{
    return gameMovieIsSeen(3);
}

// The first area in table order with an entrance to the map; -1 when none.
static int wmAreaOfMap(int map)
{
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
            if (info.entrances[entrance].map == map) {
                return area;
            }
        }
    }
    return -1;
}

// The first entrance of the area to the map that the elevation (-1: any) fits; null when none.
static EntranceInfo *wmAreaEntranceToMap(int area, int map, int elevation)
{
    AreaInfo &info = wmAreaInfoList[area];
    for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
        EntranceInfo *candidate = &info.entrances[entrance];
        if (candidate->map == map
            && (elevation == -1 || candidate->elevation == -1
                || candidate->elevation == elevation)) {
            return candidate;
        }
    }
    return nullptr;
}

bool wmMapIsKnown(int map)
{
    if (gWmSeamMapCount > 0) {
        return false;
    }
    int area = wmMapInfo(map) != nullptr ? wmAreaOfMap(map) : -1;
    EntranceInfo *entrance = area != -1 ? wmAreaEntranceToMap(area, map, -1) : nullptr;
    return entrance != nullptr && entrance->state == 1;
}

int wmMatchAreaContainingMapIdx(int map, int *areaPtr)
{
    int area;
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        area = entry != nullptr && entry->area >= 0 ? entry->area : -1;
    } else {
        area = wmMapInfo(map) != nullptr ? wmAreaOfMap(map) : -1;
    }
    if (areaPtr != nullptr) {
        *areaPtr = area != -1 ? area : 0;
    }
    return area != -1 ? 0 : -1;
}

int wmMapMarkMapEntranceState(int map, int elevation, int state)
{
    wmSeamProbe("wmMapMarkMapEntranceState", elevation);
    if (gWmSeamMapCount > 0) {
        return wmSeamMap(map) != nullptr ? 0 : -1;
    }

    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        debugPrint(
            "\nwmMapMarkMapEntranceState: map %d is not one of the %d maps", map, wmMaxMapNum);
        return -1;
    }
    if ((info->flags & MAP_INFO_SAVED) == 0) {
        return -1;
    }
    int area = wmAreaOfMap(map);
    if (area == -1) {
        return -1;
    }
    EntranceInfo *entrance = wmAreaEntranceToMap(area, map, elevation);
    if (entrance == nullptr) {
        debugPrint("\nwmMapMarkMapEntranceState: area %d has no entrance to map %d, elevation %d",
            area, map, elevation);
        return -1;
    }
    entrance->state = state;
    return 0;
}

// Reveals the ground around a known area and counts it visited.
static void wmAreaVisit(AreaInfo *info)
{
    if (wmAreaIsOn(info)) {
        wmSubTileMarkRadiusVisited(info->x, info->y, wmRevealRadius());
    }
    info->visitedState = info->visitedState != 0 ? 2 : 1;
}

int wmMapMarkVisited(int map)
{
    wmSeamProbe("wmMapMarkVisited", map);
    if (gWmSeamMapCount > 0) {
        return wmSeamMap(map) != nullptr ? 0 : -1;
    }

    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        debugPrint("\nwmMapMarkVisited: map %d is not one of the %d maps", map, wmMaxMapNum);
        return -1;
    }
    if ((info->flags & MAP_INFO_SAVED) == 0) {
        return 0;
    }
    int area = wmAreaOfMap(map);
    if (area == -1) {
        return -1;
    }
    wmAreaVisit(&wmAreaInfoList[area]);
    return 0;
}

int wmGetAreaIdxName(int area, char *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    buffer[0] = '\0';
    if (wmAreaInfo(area) != nullptr) {
        wmCopyName(buffer, messageListRepositoryGetMsg(STANDARD_MESSAGE_LIST_MAPS, 1500 + area));
    }
    return 0;
}

bool wmAreaIsKnown(int area)
{
    AreaInfo *info = wmAreaInfo(area);
    return info != nullptr && info->visitedState != 0 && wmAreaIsOn(info);
}

int wmAreaVisitedState(int area)
{
    AreaInfo *info = wmAreaInfo(area);
    return info != nullptr && wmAreaIsOn(info) ? info->visitedState : 0;
}

int wmAreaMarkVisited(int area)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaMarkVisited");
    if (info == nullptr) {
        return 0;
    }
    wmAreaVisit(info);
    return 1;
}

int wmAreaMarkVisitedState(int area, int state)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaMarkVisitedState");
    if (info == nullptr) {
        return 0;
    }
    int before = info->visitedState;
    if (wmAreaIsOn(info) && state != 0) {
        wmSubTileMarkRadiusVisited(info->x, info->y, wmRevealRadius());
    }
    info->visitedState = state;
    if (state == 1) {
        SubtileInfo *subtile = wmSubtileAt(info->x, info->y, nullptr);
        if (subtile != nullptr) {
            subtile->state = 1;
        }
    } else if (state == 2 && before == 0) {
        info->visitedState = 1;
    }
    return 1;
}

bool wmAreaSetVisibleState(int area, int state, bool force)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaSetVisibleState");
    if (info == nullptr || (!force && info->lockState == 1)) {
        return false;
    }
    info->state = state;
    return true;
}

int wmAreaSetWorldPos(int area, int x, int y)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaSetWorldPos");
    if (info == nullptr) {
        return -1;
    }
    long long width = (long long)wmNumHorizontalTiles * WORLDMAP_TILE_WIDTH;
    long long height = wmNumHorizontalTiles > 0
        ? (long long)(wmMaxTileNum / wmNumHorizontalTiles) * WORLDMAP_TILE_HEIGHT
        : 0;
    if (x < 0 || x >= width || y < 0 || y >= height) {
        debugPrint("\nwmAreaSetWorldPos: (%d, %d) is outside the world", x, y);
        return -1;
    }
    info->x = x;
    info->y = y;
    return 0;
}

int wmCheckGameAreaEvents()
{
    if (wmGenData.currentAreaId == 45 && wmMaxAreaNum > 45) {
        wmAreaInfoList[45].state = 0;
        if (wmMaxAreaNum > 46) {
            AreaInfo *info = &wmAreaInfoList[46];
            info->state = 1;
            wmAreaVisit(info);
        }
    }
    return 0;
}

int wmGetPartyWorldPos(int *xPtr, int *yPtr)
{
    if (xPtr != nullptr) {
        *xPtr = wmGenData.worldPosX;
    }
    if (yPtr != nullptr) {
        *yPtr = wmGenData.worldPosY;
    }
    return 0;
}

int wmGetPartyCurArea(int *areaPtr)
{
    if (areaPtr == nullptr) {
        return -1;
    }
    *areaPtr = wmAreaInfo(wmGenData.currentAreaId) != nullptr ? wmGenData.currentAreaId : -1;
    return 0;
}

void wmSetPartyWorldPos(int x, int y)
{
    wmGenData.worldPosX = x;
    wmGenData.worldPosY = y;
}

static const int kWmCircleArt[3] = { 336, 337, 338 };  // small, medium, large

static int wmCircleSize(int size, int *widthPtr, int *heightPtr);

int wmTeleportToArea(int area)
{
    wmSeamProbe("wmTeleportToArea", area);
    if (gWmSeamMapCount > 0) {
        return 0;
    }

    AreaInfo *info = wmAreaInfoOrLog(area, "wmTeleportToArea");
    if (info == nullptr) {
        return -1;
    }
    wmGenData.currentAreaId = area;
    wmGenData.walkDestinationX = 0;
    wmGenData.walkDestinationY = 0;
    wmGenData.isWalking = false;

    // The party marker's centre goes on the circle's centre.
    int width;
    int height;
    if (wmCircleSize(info->size, &width, &height) == -1) {
        debugPrint("\nwmTeleportToArea: no circle art for area %d; placed at its corner", area);
    }
    wmGenData.worldPosX = info->x + width / 2 - 22;
    wmGenData.worldPosY = info->y + height / 2 - 21;
    return 0;
}

int wmCarCurrentArea()
{
    return wmAreaInfo(wmGenData.currentCarAreaId) != nullptr ? wmGenData.currentCarAreaId : -1;
}

void wmCarSetCurrentArea(int area)
{
    wmGenData.currentCarAreaId = area;
}

static constexpr int WM_AREA_CAR_LEFT = 21;  // where the car stands when it ran dry

int wmCarGiveToParty()
{
    if (wmGenData.carFuel <= 0) {
        MessageListItem item;
        displayMonitorAddMessage(getmsg(&gWmMessageList, &item, 1502));
        return -1;
    }

    MapTransition transition = { -2, 0, 0, 0 };
    mapSetTransition(&transition);
    wmGenData.isInCar = true;
    AreaInfo *info = wmAreaInfo(WM_AREA_CAR_LEFT);
    if (info != nullptr) {
        info->state = 0;
        info->visitedState = 0;
    }
    return 0;
}

int wmCarGasAmount()
{
    return wmGenData.carFuel;
}

int wmCarFillGas(int amount)
{
    long long fuel = (long long)wmGenData.carFuel + amount;
    // A script may pass a negative amount: the tank empties, it never goes below empty.
    if (fuel < 0) {
        wmGenData.carFuel = 0;
        return 0;
    }
    if (fuel <= WORLDMAP_CAR_FUEL_MAX) {
        wmGenData.carFuel = (int)fuel;
        return 0;
    }
    int fitted = WORLDMAP_CAR_FUEL_MAX - wmGenData.carFuel;
    wmGenData.carFuel = WORLDMAP_CAR_FUEL_MAX;
    return fitted;
}

void wmSetSeamCarGas(int amount)
{
    wmGenData.carFuel = amount;
}

bool wmCarIsOutOfGas()
{
    return wmGenData.carFuel <= 0;
}

int wmCarUseGas(int amount)
{
    if (gameGetGlobalVar(456) != 0) {
        amount -= amount * 90 / 100;
    }
    if (gameGetGlobalVar(455) != 0) {
        amount -= amount / 10;
    }
    if (gameGetGlobalVar(453) != 0) {
        amount /= 2;
    }
    wmGenData.carFuel -= amount;
    if (wmGenData.carFuel < 0) {
        wmGenData.carFuel = 0;
    }
    return 0;
}

int wmMapMusicStart()
{
    wmSeamProbe("wmMapMusicStart", -1);
    MapInfo *info = wmMapInfo(gMapHeader.index);
    if (info == nullptr || info->music[0] == '\0'
        || _gsound_background_play_level_music(info->music, 12) == -1) {
        debugPrint("\nWorldMap Error: Couldn't start map Music!");
        return -1;
    }
    return 0;
}

int wmSetMapMusic(int map, const char *name)
{
    MapInfo *info = wmMapInfo(map);
    if (info == nullptr || name == nullptr) {
        debugPrint(
            "\nwmSetMapMusic: map %d is not one of the %d maps, or no name", map, wmMaxMapNum);
        return -1;
    }
    debugPrint("\nwmSetMapMusic: %d, %s", map, name);
    snprintf(info->music, 40, "%s", name);
    if (map == gMapHeader.index) {
        backgroundSoundDelete();
        wmMapMusicStart();
    }
    return 0;
}

static char *const *gWmSfxSeamNames;
static int gWmSfxSeamCount;
static int gWmSfxSeamNextRoll;

// The current map's sounds; null when it is not in the table.
static MapInfo *wmSfxMap()
{
    return wmMapInfo(gMapHeader.index);
}

int wmSfxMaxCount()
{
    if (gWmSfxSeamCount > 0) {
        return gWmSfxSeamCount;
    }
    MapInfo *info = wmSfxMap();
    return info != nullptr ? info->ambientSfxLength : -1;
}

int wmSfxRollNextIdx()
{
    if (gWmSfxSeamCount > 0) {
        int index = gWmSfxSeamNextRoll;
        gWmSfxSeamNextRoll = (gWmSfxSeamNextRoll + 1) % gWmSfxSeamCount;
        return index;
    }

    MapInfo *info = wmSfxMap();
    if (info == nullptr) {
        return -1;
    }
    // A negative chance claims no values.
    int total = 0;
    for (int index = 0; index < info->ambientSfxLength; index++) {
        int chance = info->ambientSfx[index].chance;
        total += chance > 0 && chance <= INT_MAX - total ? chance : 0;
    }
    int roll = randomBetween(0, total);
    int claimed = 0;
    for (int index = 0; index < info->ambientSfxLength; index++) {
        int chance = info->ambientSfx[index].chance;
        claimed += chance > 0 && chance <= INT_MAX - claimed ? chance : 0;
        if (roll < claimed) {
            return index;
        }
    }
    return -1;
}

int wmSfxIdxName(int index, char **namePtr)
{
    if (namePtr == nullptr) {
        return -1;
    }
    *namePtr = nullptr;
    if (gWmSfxSeamCount > 0) {
        if (index < 0 || index >= gWmSfxSeamCount) {
            return -1;
        }
        *namePtr = gWmSfxSeamNames[index];
        return 0;
    }

    MapInfo *info = wmSfxMap();
    if (info == nullptr || index < 0 || index >= info->ambientSfxLength) {
        return -1;
    }
    char *name = info->ambientSfx[index].name;
    int time = gameTimeGetHour();
    if (time < 601 || time > 1799) {
        static char cricket[] = "cricket";
        static char cricket1[] = "cricket1";
        if (strcmp(name, "brdchir1") == 0) {
            name = cricket;
        } else if (strcmp(name, "brdchirp") == 0) {
            name = cricket1;
        }
    }
    *namePtr = name;
    return 0;
}

void wmSfxSetSeamSounds(char *const *names, int count)
{
    gWmSfxSeamNames = names;
    gWmSfxSeamCount = names != nullptr && count > 0 ? count : 0;
    gWmSfxSeamNextRoll = 0;
}

// ---- Travel and the world-map screen ----

int wmBkWin = -1;
unsigned char *wmBkWinBuf;
bool wmInterfaceWasInitialized;
int *wmLabelList;
int wmLabelCount;

static constexpr int WM_WINDOW_WIDTH = 640;
static constexpr int WM_WINDOW_HEIGHT = 480;
static constexpr int WM_VIEW_X = 22;  // the view's place in the window
static constexpr int WM_VIEW_Y = 21;
static constexpr int WM_VIEW_WIDTH = 450;
static constexpr int WM_VIEW_HEIGHT = 443;
static constexpr int WM_TAB_HEIGHT = 27;
static constexpr int WM_TAB_BUTTONS = 7;
static constexpr int WM_PERK_FAST_TRAVEL = 43;
static constexpr int WM_TRAVEL_TICKS = 18000;  // game time of one frame of travel
static constexpr int WM_SCROLL_STEP = 20;

enum WmArtSlot {
    WM_ART_FRAME,
    WM_ART_CIRCLE_SMALL,
    WM_ART_CIRCLE_MEDIUM,
    WM_ART_CIRCLE_LARGE,
    WM_ART_PARTY,
    WM_ART_PARTY_PRESSED,
    WM_ART_PARTY_WALKING,
    WM_ART_DESTINATION,
    WM_ART_ENCOUNTER_0,
    WM_ART_ENCOUNTER_1,
    WM_ART_ENCOUNTER_2,
    WM_ART_ENCOUNTER_3,
    WM_ART_TAB_STRIP,
    WM_ART_TAB_FRAME,
    WM_ART_DIAL,
    WM_ART_CAR_PANEL,
    WM_ART_NO_CAR_PANEL,
    WM_ART_RED_UP,
    WM_ART_RED_DOWN,
    WM_ART_TABS_UP_UP,
    WM_ART_TABS_UP_DOWN,
    WM_ART_TABS_DOWN_UP,
    WM_ART_TABS_DOWN_DOWN,
    WM_ART_MONTHS,
    WM_ART_DIGITS,
    WM_ART_CAR,  // locked only in the car
    WM_ART_COUNT,
};

static const int kWmArtIndexes[WM_ART_COUNT] = { 136, 336, 337, 338, 168, 223, 138, 139, 154, 155,
    438, 439, 364, 367, 365, 363, 366, 8, 9, 199, 200, 181, 182, 129, 82, 433 };

// A row's run of pixels that are not transparent.
struct WmRun {
    int offset;  // into the picture
    int length;
    int place;  // into the window, from where the picture's top-left corner goes
};

struct WmArt {
    CacheEntry *handle = nullptr;
    Art *art = nullptr;
    int width = 0;
    int height = 0;
    unsigned char *data = nullptr;  // frame 0
    // The picture's runs row by row (runStarts[row] to runStarts[row + 1]), made at its first
    // transparent drawing: the frame is mostly a hole.
    std::vector<WmRun> runs;
    std::vector<int> runStarts;
    std::vector<WmRun> joinedRuns;             // of a window-wide picture
    const unsigned char *runsSplit = nullptr;  // a run also ends where this table's value changes
};

static WmArt gWmArt[WM_ART_COUNT];
static std::vector<WmArt> gWmTileArt;  // by tile, locked on first sight
static int gWmTabButtons[WM_TAB_BUTTONS] = { -1, -1, -1, -1, -1, -1, -1 };
static int gWmTerrainCounter = 1;
static unsigned int gWmLastHealTime;
static unsigned int gWmLastScrollTime;  // background clock of the last edge step
static bool gWmCouldScroll = true;
static bool gWmFaded;
static ScreenKit gWmKit;  // the window's modal state and the font it found
static int gWmDialFrame = -1;

static bool wmArtLock(int index, WmArt *art)
{
    art->art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &(art->handle));
    if (art->art != nullptr) {
        art->width = artGetWidth(art->art, 0, 0);
        art->height = artGetHeight(art->art, 0, 0);
        art->data = artGetFrameData(art->art, 0, 0);
    }
    if (art->data == nullptr || art->width <= 0 || art->height <= 0) {
        debugPrint("\nwmInterfaceInit: can't lock interface art %d", index);
        return false;
    }
    return true;
}

static void wmArtUnlock(WmArt *art)
{
    if (art->handle != nullptr) {
        artUnlock(art->handle);
    }
    *art = WmArt {};
}

// The size of interface art by its number: from the window's locked art, else looked up.
static int wmArtSize(int index, int *widthPtr, int *heightPtr)
{
    *widthPtr = 0;
    *heightPtr = 0;
    for (int slot = 0; slot < WM_ART_COUNT; slot++) {
        if (kWmArtIndexes[slot] == index && gWmArt[slot].art != nullptr) {
            *widthPtr = gWmArt[slot].width;
            *heightPtr = gWmArt[slot].height;
            return 0;
        }
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle);
    if (art != nullptr) {
        *widthPtr = artGetWidth(art, 0, 0);
        *heightPtr = artGetHeight(art, 0, 0);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    return art != nullptr ? 0 : -1;
}

static int wmCircleSize(int size, int *widthPtr, int *heightPtr)
{
    if (size < 0 || size >= 3) {
        *widthPtr = 0;
        *heightPtr = 0;
        return -1;
    }
    return wmArtSize(kWmCircleArt[size], widthPtr, heightPtr);
}

static long long wmWorldWidth()
{
    int columns = wmNumHorizontalTiles < wmMaxTileNum ? wmNumHorizontalTiles : wmMaxTileNum;
    return columns > 0 ? (long long)columns * WORLDMAP_TILE_WIDTH : 0;
}

static long long wmWorldHeight()
{
    return wmNumHorizontalTiles > 0 ? ((long long)wmMaxTileNum + wmNumHorizontalTiles - 1)
            / wmNumHorizontalTiles * WORLDMAP_TILE_HEIGHT
                                    : 0;
}

int wmAreaAtPoint(int x, int y)
{
    int sizes[3][2];
    bool sized[3] = { false, false, false };
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo *info = &wmAreaInfoList[area];
        if (info->state == 0 || info->size < 0 || info->size >= 3) {
            continue;
        }
        if (!sized[info->size]) {
            wmCircleSize(info->size, &sizes[info->size][0], &sizes[info->size][1]);
            sized[info->size] = true;
        }
        if (x >= info->x && (long long)x <= (long long)info->x + sizes[info->size][0]
            && y >= info->y && (long long)y <= (long long)info->y + sizes[info->size][1]) {
            return area;
        }
    }
    return -1;
}

static void wmViewScroll(int dx, int dy)
{
    long long x = (long long)wmWorldOffsetX + dx;
    long long y = (long long)wmWorldOffsetY + dy;
    x = x > wmGenData.viewportMaxX ? wmGenData.viewportMaxX : x;
    y = y > wmGenData.viewportMaxY ? wmGenData.viewportMaxY : y;
    wmWorldOffsetX = x < 0 ? 0 : (int)x;
    wmWorldOffsetY = y < 0 ? 0 : (int)y;
}

void wmPartyInitWalking(int x, int y)
{
    wmGenData.walkDestinationX = x;
    wmGenData.walkDestinationY = y;
    wmGenData.currentAreaId = -1;
    wmGenData.isWalking = true;

    // Script positions may lie anywhere; the walk stops at the world's edge long before.
    long long limit = INT_MAX / 4;
    long long dx = std::min(std::llabs((long long)x - wmGenData.worldPosX), limit);
    long long dy = std::min(std::llabs((long long)y - wmGenData.worldPosY), limit);
    bool yMajor = dx < dy;
    if (yMajor) {
        wmGenData.walkDistance = (int)dy;
        wmGenData.walkLineDeltaMainAxisStep = (int)(2 * dx);
        wmGenData.walkLineDeltaCrossAxisStep = (int)(2 * (dx - dy));
        wmGenData.walkLineDelta = (int)(2 * dx - dy);
        wmGenData.walkWorldPosMainAxisStepX = 0;
        wmGenData.walkWorldPosMainAxisStepY = 1;
    } else {
        wmGenData.walkDistance = (int)dx;
        wmGenData.walkLineDeltaMainAxisStep = (int)(2 * dy);
        wmGenData.walkLineDeltaCrossAxisStep = (int)(2 * (dy - dx));
        wmGenData.walkLineDelta = (int)(2 * dy - dx);
        wmGenData.walkWorldPosMainAxisStepX = 1;
        wmGenData.walkWorldPosMainAxisStepY = 0;
    }
    wmGenData.walkWorldPosCrossAxisStepX = 1;
    wmGenData.walkWorldPosCrossAxisStepY = 1;
    if (x < wmGenData.worldPosX) {
        wmGenData.walkWorldPosCrossAxisStepX = -1;
        if (!yMajor) {
            wmGenData.walkWorldPosMainAxisStepX = -1;
        }
    }
    if (y < wmGenData.worldPosY) {
        wmGenData.walkWorldPosCrossAxisStepY = -1;
        if (yMajor) {
            wmGenData.walkWorldPosMainAxisStepY = -1;
        }
    }

    long long right = (long long)wmWorldOffsetX + WM_VIEW_WIDTH - 1;
    long long bottom = (long long)wmWorldOffsetY + WM_VIEW_HEIGHT - 1;
    if (wmGenData.worldPosX < wmWorldOffsetX || wmGenData.worldPosY < wmWorldOffsetY
        || wmGenData.worldPosX > right || wmGenData.worldPosY > bottom) {
        wmRecentre();
        wmInterfaceRefresh();
    }
}

// Ends a walk where the party stands.
static void wmPartyStopWalking()
{
    wmGenData.walkDestinationX = 0;
    wmGenData.walkDestinationY = 0;
    wmGenData.isWalking = false;
}

void wmPartyWalkingStep()
{
    if (wmGenData.walkDistance <= 0) {
        return;
    }

    gWmTerrainCounter = gWmTerrainCounter % 4 + 1;
    int difficulty = 1;
    SubtileInfo *subtile = wmSubtileAt(wmGenData.worldPosX, wmGenData.worldPosY, nullptr);
    if (subtile != nullptr && subtile->terrain >= 0 && subtile->terrain < wmMaxTerrainTypes) {
        difficulty = wmTerrainTypeList[subtile->terrain].difficulty;
    }
    if (difficulty < 1) {
        difficulty = 1;
    }
    if (gWmTerrainCounter / difficulty == 0) {
        return;
    }

    bool diagonal = wmGenData.walkLineDelta >= 0;
    int stepX =
        diagonal ? wmGenData.walkWorldPosCrossAxisStepX : wmGenData.walkWorldPosMainAxisStepX;
    int stepY =
        diagonal ? wmGenData.walkWorldPosCrossAxisStepY : wmGenData.walkWorldPosMainAxisStepY;
    long long nextX = (long long)wmGenData.worldPosX + stepX;
    long long nextY = (long long)wmGenData.worldPosY + stepY;

    // Beyond the world's edge counts as blocked, like a set bit of the mask.
    int tile = -1;
    bool blocked = nextX < 0 || nextY < 0 || nextX > INT_MAX || nextY > INT_MAX
        || wmSubtileAt((int)nextX, (int)nextY, &tile) == nullptr;
    if (!blocked) {
        TileInfo *info = &wmTileInfoList[tile];
        if (info->walkMaskData == nullptr && info->walkMaskName[0] != '\0') {
            wmGrabTileWalkMask(tile);
        }
        blocked = info->walkMaskData != nullptr
            && wmWalkMaskIsBlocked(info->walkMaskData, (int)(nextX % WORLDMAP_TILE_WIDTH),
                (int)(nextY % WORLDMAP_TILE_HEIGHT));
    }
    if (blocked) {
        wmPartyStopWalking();
        wmGenData.walkDistance = 0;
        wmGenData.currentAreaId = wmAreaAtPoint(wmGenData.worldPosX + 22, wmGenData.worldPosY + 21);
        return;
    }

    wmGenData.walkLineDelta +=
        diagonal ? wmGenData.walkLineDeltaCrossAxisStep : wmGenData.walkLineDeltaMainAxisStep;
    wmGenData.worldPosX = (int)nextX;
    wmGenData.worldPosY = (int)nextY;
    if ((stepX < 0 && wmWorldOffsetX > 0)
        || (stepX > 0 && wmWorldOffsetX < wmGenData.viewportMaxX)) {
        wmWorldOffsetX += stepX;
    }
    if ((stepY < 0 && wmWorldOffsetY > 0)
        || (stepY > 0 && wmWorldOffsetY < wmGenData.viewportMaxY)) {
        wmWorldOffsetY += stepY;
    }

    wmGenData.walkDistance--;
    if (wmGenData.walkDistance == 0) {
        wmPartyStopWalking();
    }
}

// Puts the area's circle centred on the party marker, when that place lies inside the world.
static void wmAreaCentreOnParty(AreaInfo *info)
{
    int partyWidth;
    int partyHeight;
    int circleWidth;
    int circleHeight;
    wmArtSize(kWmArtIndexes[WM_ART_PARTY], &partyWidth, &partyHeight);
    wmCircleSize(info->size, &circleWidth, &circleHeight);
    long long x = (long long)wmGenData.worldPosX + partyWidth / 2 - circleWidth / 2;
    long long y = (long long)wmGenData.worldPosY + partyHeight / 2 - circleHeight / 2;
    if (x >= 0 && y >= 0 && x < wmWorldWidth() && y < wmWorldHeight()) {
        info->x = (int)x;
        info->y = (int)y;
    }
}

// The car stops where its fuel ran out: in the area there, or at area 21 put down on the spot.
static void wmCarRanDry()
{
    wmPartyStopWalking();
    wmGenData.isInCar = false;

    int area = wmAreaAtPoint(wmGenData.worldPosX + 22, wmGenData.worldPosY + 21);
    if (area != -1) {
        wmGenData.currentAreaId = area;
        wmGenData.currentCarAreaId = area;
    } else {
        wmGenData.currentAreaId = WM_AREA_CAR_LEFT;
        wmGenData.currentCarAreaId = WM_AREA_CAR_LEFT;
        if (wmMaxAreaNum > WM_AREA_CAR_LEFT) {
            AreaInfo *info = &wmAreaInfoList[WM_AREA_CAR_LEFT];
            wmAreaCentreOnParty(info);
            info->state = 1;
            info->visitedState = 1;
        }
    }
    debugPrint("\nRan outta gas!");
}

// Redraws the dial when the hour has turned it.
static void wmDialFollowClock()
{
    const WmArt &dial = gWmArt[WM_ART_DIAL];
    if (dial.art == nullptr) {
        return;
    }
    int frames = artGetFrameCount(dial.art);
    int frame = frames > 0 ? (gameTimeGetHour() / 100 + 12) % frames : 0;
    if (frame != gWmDialFrame) {
        wmRefreshInterfaceOverlay(true);
    }
}

static WorldmapEventRunner *gWmSeamEventRunner;

void wmSetSeamEventRunner(WorldmapEventRunner *runner)
{
    gWmSeamEventRunner = runner;
}

static int wmTravelAddTicks(int ticks)
{
    gameTimeAddTicks(ticks);
    wmDialFollowClock();
    wmInterfaceRefreshDate(true);
    return gWmSeamEventRunner != nullptr ? gWmSeamEventRunner() : queueProcessEvents();
}

// The frame's game time, less the fast-travel perk's share; an event due inside it runs at
// its time, and a handler that asks to stop drops the rest of the frame's time.
static void wmTravelClock()
{
    double share =
        perkGetRank(gDude, WM_PERK_FAST_TRAVEL) * WM_TRAVEL_TICKS * 0.25 + gGameTimeIncRemainder;
    int whole = (int)share;
    gGameTimeIncRemainder = share - whole;
    int ticks = WM_TRAVEL_TICKS - whole;
    if (ticks < 0) {
        ticks = 0;
    }

    unsigned int now = gameTimeGetTime();
    unsigned int next = queueGetNextEventTime();
    if (next != 0 && next < now + (unsigned int)ticks) {
        int first = next > now ? (int)(next - now) : 0;
        if (wmTravelAddTicks(first) != 0) {
            return;
        }
        ticks -= first;
    }
    wmTravelAddTicks(ticks);
}

int wmPartyTravelFrame(unsigned int now)
{
    wmPartyWalkingStep();
    if (wmGenData.isInCar) {
        int steps = 3;
        if (gameGetGlobalVar(439) != 0) {
            steps++;
        }
        if (gameGetGlobalVar(455) != 0) {
            steps++;
        }
        if (gameGetGlobalVar(456) != 0) {
            steps += 3;
        }
        for (int step = 0; step < steps; step++) {
            wmPartyWalkingStep();
        }
        int frames =
            gWmArt[WM_ART_CAR].art != nullptr ? artGetFrameCount(gWmArt[WM_ART_CAR].art) : 1;
        wmGenData.carImageFrameIndex = frames > 0 ? (wmGenData.carImageFrameIndex + 1) % frames : 0;
        wmCarUseGas(100);
        if (wmGenData.carFuel <= 0) {
            wmCarRanDry();
        }
    }

    if (wmInterfaceWasInitialized && wmInterfaceRefresh() == -1) {
        return -1;
    }
    if (now - gWmLastHealTime > 1000) {
        if (_partyMemberRestingHeal(3)) {
            interfaceRenderHitPoints(false);
            gWmLastHealTime = now;
        }
    }
    wmSubTileMarkRadiusVisited(wmGenData.worldPosX, wmGenData.worldPosY, wmRevealRadius());
    if (wmGenData.walkDistance <= 0) {
        wmGenData.isWalking = false;
        wmGenData.currentAreaId = wmAreaAtPoint(wmGenData.worldPosX + 22, wmGenData.worldPosY + 21);
    }
    if (wmInterfaceWasInitialized && wmInterfaceRefresh() == -1) {
        return -1;
    }

    wmTravelClock();
    if (_game_user_wants_to_quit != 0) {
        return 1;
    }
    if (wmGenData.isWalking && wmRndEncounterOccurred()) {
        return 1;
    }
    return 0;
}

// The area of a tab button's code: WM_TAB_BEYOND past the tab list, -1 when the tab's area is
// not a valid area that is known and on.
static constexpr int WM_TAB_BEYOND = -2;

static int wmTabButtonArea(int code)
{
    int place = wmGenData.tabsOffsetY / WM_TAB_HEIGHT + code - 350;
    if (place < 0 || place >= wmLabelCount) {
        return WM_TAB_BEYOND;
    }
    int area = wmLabelList[place];
    AreaInfo *info = wmAreaInfo(area);
    if (info == nullptr || wmAreaInfo(info->areaId) == nullptr || info->visitedState == 0
        || !wmAreaIsOn(info)) {
        return -1;
    }
    return area;
}

// A walk to the centre of the area's circle.
static void wmWalkToArea(int area)
{
    const AreaInfo *info = &wmAreaInfoList[area];
    int width;
    int height;
    wmCircleSize(info->size, &width, &height);
    wmPartyInitWalking(info->x + width / 2 - 22, info->y + height / 2 - 21);
    wmGenData.mousePressedOnParty = false;
}

// ---- The town map ----

static constexpr int WM_TOWN_ENTRANCES = 10;
static constexpr int WM_CODE_POINTER_LEFT = 2069;  // the pointer left an entrance button

static int wmTownMapCurArea = -1;
static int wmTownMapButtonId[WM_TOWN_ENTRANCES] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
static WmArt gWmTownMapArt;  // the area's picture while the town map is open
static void wmArtDraw(const WmArt &art, int x, int y, bool transparent);
bool gTownMapHotkeysFix = true;

static bool wmEntranceHasButton(const EntranceInfo &entrance)
{
    return entrance.state == 1 && entrance.x != -1 && entrance.y != -1;
}

int wmTownMapRefresh()
{
    const AreaInfo *info = wmAreaInfo(wmTownMapCurArea);
    if (wmBkWinBuf == nullptr || info == nullptr || gWmTownMapArt.data == nullptr) {
        return -1;
    }
    wmArtDraw(gWmTownMapArt, WM_VIEW_X, WM_VIEW_Y, false);
    wmRefreshInterfaceOverlay(false);

    // The buttons lie under the picture just drawn: their resting image goes back on top.
    const WmArt &marker = gWmArt[WM_ART_PARTY];
    int count = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    for (int entrance = 0; entrance < count; entrance++) {
        const EntranceInfo &spot = info->entrances[entrance];
        if (!wmEntranceHasButton(spot)) {
            continue;
        }
        wmArtDraw(marker, spot.x, spot.y, true);
        MessageListItem item;
        item.number = 200 + 10 * wmTownMapCurArea + entrance;
        if (!messageListGetItem(&gWmMessageList, &item)) {
            continue;
        }
        // A name that would pass the right edge is left out, not cut.
        int width = fontGetStringWidth(item.text);
        long long x = (long long)spot.x + marker.width / 2 - width / 2;
        if (x + width <= WM_WINDOW_WIDTH) {
            screenKitDrawText(wmBkWinBuf, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT, (int)x,
                (int)((long long)spot.y + marker.height + 4), item.text,
                _colorTable[992] | 0x2010000);
        }
    }
    windowRefresh(wmBkWin);
    return 0;
}

// Ends the town map: the picture and the buttons go, the world map comes back.
static int wmTownMapExit(int rc)
{
    wmArtUnlock(&gWmTownMapArt);
    for (int &button : wmTownMapButtonId) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    if (wmInterfaceWasInitialized) {
        if (wmInterfaceRefresh() == -1) {
            rc = -1;
        }
        tickersAdd(wmMouseBkProc);
    }
    wmTownMapCurArea = -1;
    return rc;
}

// The keys of the town map: 1 when it ends, -1 when it failed, else 0.
static int wmTownMapHandleKey(int code, int *mapPtr)
{
    const AreaInfo *info = &wmAreaInfoList[wmTownMapCurArea];
    int entrances = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    if (code == 27 || code == 'T' || code == 't' || code == 'W' || code == 'w') {
        return 1;
    }
    if (code >= 49 && code < 49 + entrances) {
        const EntranceInfo &entrance = info->entrances[code - 49];
        if (gTownMapHotkeysFix && !wmEntranceHasButton(entrance)) {
            return 0;
        }
        *mapPtr = entrance.map;
        mapSetEnteringLocation(entrance.elevation, entrance.tile, entrance.rotation);
        return 1;
    }
    if (code >= 350 && code < 350 + WM_TAB_BUTTONS) {
        int area = wmTabButtonArea(code);
        if (area == WM_TAB_BEYOND || area == wmGenData.currentAreaId) {
            return 0;
        }
        if (area >= 0) {
            wmWalkToArea(area);
        }
        return 1;
    }
    if (code == 397 || code == 401) {
        wmInterfaceScrollTabsStart(code == 397 ? -WM_TAB_HEIGHT : WM_TAB_HEIGHT);
        return 0;
    }
    if (code == WM_CODE_POINTER_LEFT) {
        return wmTownMapRefresh() == -1 ? -1 : 0;
    }
    return 0;
}

int wmTownMapFunc(int *mapPtr)
{
    wmSeamProbe("wmTownMapFunc", wmGenData.currentAreaId);
    *mapPtr = -1;
    wmTownMapCurArea = wmGenData.currentAreaId;
    AreaInfo *info = wmAreaInfo(wmTownMapCurArea);
    if (!wmInterfaceWasInitialized || info == nullptr) {
        debugPrint("\nwmTownMapFunc: no world-map window or no area %d", wmTownMapCurArea);
        return wmTownMapExit(-1);
    }

    gWmTownMapArt.art = artLock(info->mapFid, &(gWmTownMapArt.handle));
    if (gWmTownMapArt.art != nullptr) {
        gWmTownMapArt.width = artGetWidth(gWmTownMapArt.art, 0, 0);
        gWmTownMapArt.height = artGetHeight(gWmTownMapArt.art, 0, 0);
        gWmTownMapArt.data = artGetFrameData(gWmTownMapArt.art, 0, 0);
    }
    if (gWmTownMapArt.data == nullptr) {
        debugPrint("\nwmTownMapFunc: can't lock the town map of area %d", wmTownMapCurArea);
        return wmTownMapExit(-1);
    }

    const WmArt &marker = gWmArt[WM_ART_PARTY];
    int entrances = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    for (int entrance = 0; entrance < entrances; entrance++) {
        const EntranceInfo &spot = info->entrances[entrance];
        if (!wmEntranceHasButton(spot)) {
            continue;
        }
        wmTownMapButtonId[entrance] = buttonCreate(wmBkWin, spot.x, spot.y, marker.width,
            marker.height, -1, WM_CODE_POINTER_LEFT, -1, 49 + entrance, marker.data,
            gWmArt[WM_ART_PARTY_PRESSED].data, nullptr, BUTTON_TRANSPARENT);
        if (wmTownMapButtonId[entrance] == -1) {
            debugPrint("\nwmTownMapFunc: can't create the button of entrance %d", entrance);
            return wmTownMapExit(-1);
        }
    }

    tickersRemove(wmMouseBkProc);
    if (wmTownMapRefresh() == -1) {
        return wmTownMapExit(-1);
    }
    debugPrint("\nwmTownMapFunc: the town map of area %d", wmTownMapCurArea);

    int rc = 0;
    while (true) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
            code = -1;
        }
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        if (code != -1) {
            int handled = wmTownMapHandleKey(code, mapPtr);
            if (handled != 0) {
                rc = handled == -1 ? -1 : 0;
                break;
            }
        }
        wmInterfaceScrollTabsUpdate();
        screenKitEndFrame();
    }
    return wmTownMapExit(rc);
}

// ---- Random encounters ----

static constexpr int WM_ROLL_INTERVAL = 1500;             // ms of frame time between rolls
static constexpr unsigned int WM_TIMED_TICKS = 31103999;  // the timed encounter after this
static constexpr int WM_TIMED_MAP = 149;
static constexpr int WM_SKILL_SURVIVAL = 17;
static constexpr int WM_PID_MOTION_SENSOR = 59;
static constexpr int WM_PID_MONEY = 41;
static constexpr int WM_PERK_MORE_MONEY = 20;      // doubles the money found on encounters
static constexpr int WM_PERK_FAR_ENCOUNTERS = 80;  // spreads a surrounding group further
static constexpr int WM_COMBAT_STATE_RUNNING = 0x01;
static const int kWmPickPerks[3][2] = { { 41, 2 }, { 47, 1 }, { 45, 1 } };
// How much of the chance a car journey asks about at once, by day part.
static const int gDayPartEncounterFrequencyModifiers[3] = { 40, 30, 0 };

enum WmSituation {
    WM_SITUATION_NOTHING,
    WM_SITUATION_AMBUSH,
    WM_SITUATION_FIGHTING,
    WM_SITUATION_AND,
};

enum WmFormation {
    WM_FORMATION_SURROUNDING,
    WM_FORMATION_STRAIGHT_LINE,
    WM_FORMATION_DOUBLE_LINE,
    WM_FORMATION_WEDGE,
    WM_FORMATION_CONE,
    WM_FORMATION_HUDDLE,
};

// Where a group's next critter goes: two centres walking away in their directions.
struct WmFormationState {
    int centres[2] = { -1, -1 };
    int directions[2] = { 0, 0 };
    int offsets[2] = { 1, 5 };
    int handedOut = 0;
    int start = -1;
};

static WmFormationState gWmFormation;
static int gWmFormationIndex;  // which centre the next hex uses; kept between groups

static int wmDayPart()
{
    int hour = gameTimeGetHour();
    return hour >= 600 && hour < 1200 ? 0 : (hour >= 1200 && hour < 1800 ? 1 : 2);
}

static int wmGameDifficulty()
{
    return settings.preferences.game_difficulty;
}

static bool wmCombatIsRunning()
{
    return (gCombatState & WM_COMBAT_STATE_RUNNING) != 0;
}

static bool wmPlayerCarries(int pid)
{
    if (gDude == nullptr) {
        return false;
    }
    const Inventory &inventory = gDude->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        if (inventory.items[index].item->pid == pid) {
            return true;
        }
    }
    return false;
}

static EncounterEntry *wmEncounterEntry(int table, int entry)
{
    if (table < 0 || table >= wmMaxEncounterInfoTables || entry < 0
        || entry >= wmEncounterTableList[table].entriesLength) {
        return nullptr;
    }
    return &wmEncounterTableList[table].entries[entry];
}

// The text of the encounter's entry, worldmap.msg 3000 + 50 x table + entry.
static const char *wmEncounterText(MessageListItem *item)
{
    return getmsg(
        &gWmMessageList, item, 3000 + 50 * wmGenData.encounterTableId + wmGenData.encounterEntryId);
}

// The marker blinks between two of its pictures on the party's place, then hides.
static void wmEncounterBlink(int first, int second)
{
    wmGenData.encounterIconIsVisible = true;
    for (int blink = 0; blink < 7; blink++) {
        wmGenData.encounterCursorId = blink % 2 == 0 ? first : second;
        wmInterfaceRefresh();
        renderPresent();
        inputBlockForTocks(200);
    }
    wmGenData.encounterIconIsVisible = false;
}

static void wmFadeOut();

// Loads the encounter's map; the car waits at the first area with an entrance to it.
static int wmEncounterEnter(int map)
{
    if (wmGenData.isInCar) {
        int area = wmAreaOfMap(map);
        wmGenData.currentCarAreaId = area != -1 ? area : 0;
    }
    wmFadeOut();
    mapLoadById(map);
    return 1;
}

static int wmTimedEncounter()
{
    wmEncounterBlink(3, 2);
    wmGenData.timedEncounterDone = true;
    wmGenData.encounterMapId = -1;
    return wmEncounterEnter(WM_TIMED_MAP);
}

// The encounter's map: the entry's, else one of the table's, else one of the terrain's; -1 when
// none of them has one.
static int wmEncounterChooseMap(
    const EncounterTable *table, const EncounterEntry *entry, const SubtileInfo *subtile)
{
    if (entry->map != -1) {
        return entry->map;
    }
    int length = std::min(table->mapsLength, (int)(sizeof(table->maps) / sizeof(table->maps[0])));
    if (length > 0) {
        return table->maps[randomBetween(0, length - 1)];
    }
    if (subtile->terrain >= 0 && subtile->terrain < wmMaxTerrainTypes) {
        const TerrainType *terrain = &wmTerrainTypeList[subtile->terrain];
        int count = std::min(terrain->mapsLength, (int)(sizeof(terrain->maps) / sizeof(int)));
        if (count > 0) {
            return terrain->maps[randomBetween(0, count - 1)];
        }
    }
    return -1;
}

// The candidates of a table in order, and the chosen one by the pick; -1 when there is none.
static int wmEncounterPick(const EncounterTable *table)
{
    int candidates[WM_TABLE_ENTRY_LIMIT];
    int count = 0;
    int total = 0;
    int entries = std::min(table->entriesLength, WM_TABLE_ENTRY_LIMIT);
    for (int index = 0; index < entries; index++) {
        const EncounterEntry *entry = &table->entries[index];
        if (entry->counter != 0 && wmEvalConditional(&entry->condition, nullptr)) {
            candidates[count++] = index;
            total += entry->chance;
        }
    }
    if (count == 0) {
        debugPrint("\nwmRndEncounterOccurred: no entry of table %d can be met", table->index);
        return -1;
    }

    int pick = critterGetStat(gDude, STAT_LUCK) - 5 + randomBetween(0, total);
    for (const auto &[perk, bonus] : kWmPickPerks) {
        if (perkGetRank(gDude, perk) != 0) {
            pick += bonus;
        }
    }
    if (wmGameDifficulty() == 0) {
        pick = std::min(pick + 5, total);
    } else if (wmGameDifficulty() == 2) {
        pick = std::max(pick - 5, 0);
    }

    for (int candidate = 0; candidate < count; candidate++) {
        int chance = table->entries[candidates[candidate]].chance;
        if (pick < chance) {
            return candidates[candidate];
        }
        pick -= chance;
    }
    return candidates[count - 1];
}

// The party may spot the encounter coming: 1 when it could not and the map was entered, else 0
// (spotted, with the experience for it).
static int wmEncounterSpotted(int tile)
{
    int skill = partyGetBestSkillValue(WM_SKILL_SURVIVAL);
    if (wmPlayerCarries(WM_PID_MOTION_SENSOR)) {
        skill += 20;
    }
    skill = std::min(skill, 95);
    int difficulty = wmTileInfoList[tile].encounterDifficulty;
    skill += difficulty;
    debugPrint("\nEncounter Difficulty Mod: %d", difficulty);
    if (skill <= randomBetween(1, 100)) {
        wmGenData.oldWorldPosX = wmGenData.worldPosX;
        wmGenData.oldWorldPosY = wmGenData.worldPosY;
        return wmEncounterEnter(wmGenData.encounterMapId);
    }

    int experience = 100 - skill;
    if (experience > 0) {
        debugPrint(
            "WorldMap: Giving Player [%d] Experience For Catching Rnd Encounter!", experience);
        int gained = 0;
        pcAddExperience(experience, &gained);
        MessageListItem item;
        char text[200];
        snprintf(text, sizeof(text), getmsg(&gMiscMessageList, &item, 8500), gained);
        if (strlen(text) < 110) {
            displayMonitorAddMessage(text);
        } else {
            debugPrint("WorldMap: Error: Rnd Encounter string too long!");
        }
    }
    return 0;
}

// The yes/no box: 1 when the party went in.
static int wmEncounterAsk()
{
    wmGenData.oldWorldPosX = wmGenData.worldPosX;
    wmGenData.oldWorldPosY = wmGenData.worldPosY;
    MessageListItem titleItem;
    MessageListItem lineItem;
    const char *title = getmsg(&gWmMessageList, &titleItem, 2999);
    const char *line = wmEncounterText(&lineItem);
    int colour = _colorTable[32328];
    if (showDialogBox(title, &line, 1, 169, 116, colour, nullptr, colour,
            MESSAGE_BOX_LARGE | MESSAGE_BOX_YES_NO)
        == 1) {
        return wmEncounterEnter(wmGenData.encounterMapId);
    }
    wmGenData.encounterIconIsVisible = false;
    wmGenData.encounterMapId = -1;
    wmGenData.encounterTableId = -1;
    wmGenData.encounterEntryId = -1;
    return 0;
}

int wmRndEncounterOccurred()
{
    unsigned int now = getTicks();
    if (now - wmLastRndTime < WM_ROLL_INTERVAL) {
        return 0;
    }
    wmLastRndTime = now;

    if (std::llabs((long long)wmGenData.worldPosX - wmGenData.oldWorldPosX) <= 2
        || std::llabs((long long)wmGenData.worldPosY - wmGenData.oldWorldPosY) <= 2) {
        return 0;
    }
    if (wmAreaAtPoint(wmGenData.worldPosX + 22, wmGenData.worldPosY + 21) != -1) {
        return 0;
    }
    if (gameTimeGetTime() > WM_TIMED_TICKS && !wmGenData.timedEncounterDone) {
        if (wmMapInfo(WM_TIMED_MAP) != nullptr) {
            return wmTimedEncounter();
        }
        debugPrint("\nwmRndEncounterOccurred: the timed encounter's map %d is not in the table",
            WM_TIMED_MAP);
    }

    int tile;
    SubtileInfo *subtile = wmSubtileAt(wmGenData.worldPosX, wmGenData.worldPosY, &tile);
    if (subtile == nullptr) {
        return 0;
    }
    int dayPart = wmDayPart();
    int frequency = subtile->encounterChance[dayPart];
    if (frequency < 0 || frequency >= 6) {
        debugPrint("\nwmRndEncounterOccurred: bad frequency %d", frequency);
        return 0;
    }
    int chance = wmFreqValues[frequency];
    if (chance > 0 && chance < 100) {
        if (wmGameDifficulty() == 0) {
            chance -= chance / 15;
        } else if (wmGameDifficulty() == 2) {
            chance += chance / 15;
        }
    }
    int roll = randomBetween(0, 100);
    if (roll >= chance) {
        return 0;
    }

    if (subtile->encounterType < 0 || subtile->encounterType >= wmMaxEncounterInfoTables) {
        debugPrint("\nwmRndEncounterOccurred: no encounter table %d", subtile->encounterType);
        return 0;
    }
    EncounterTable *table = &wmEncounterTableList[subtile->encounterType];
    int chosen = wmEncounterPick(table);
    if (chosen == -1) {
        return 0;
    }
    EncounterEntry *entry = &table->entries[chosen];
    int map = wmEncounterChooseMap(table, entry, subtile);
    if (map == -1) {
        debugPrint("\nwmRndEncounterOccurred: no map for entry %d of table %d", chosen,
            subtile->encounterType);
        return 0;
    }
    if (entry->counter > 0) {
        entry->counter--;
    }
    wmGenData.encounterTableId = subtile->encounterType;
    wmGenData.encounterEntryId = chosen;
    wmGenData.encounterMapId = map;

    if ((entry->flags & ENCOUNTER_ENTRY_SPECIAL) != 0) {
        AreaInfo *area = wmAreaInfo(wmAreaOfMap(map));
        if (area != nullptr) {
            wmAreaCentreOnParty(area);
            if (area->lockState != 1) {
                area->state = 1;
            }
        }
        wmEncounterBlink(3, 2);
    } else {
        wmEncounterBlink(1, 0);
    }

    if (wmGenData.isInCar && roll >= chance - gDayPartEncounterFrequencyModifiers[dayPart]) {
        return wmEncounterAsk();
    }
    if (wmEncounterSpotted(tile) != 0) {
        return 1;
    }
    return wmEncounterAsk();
}

// ---- Setting an encounter up ----

bool wmEvalTileNumForPlacement(int tile)
{
    if (gWmSeamPlacementProbe != nullptr) {
        return gWmSeamPlacementProbe(tile);
    }
    if (gDude == nullptr || tile < 0 || tile >= HEX_GRID_SIZE
        || _obj_blocking_at(gDude, tile, gDude->elevation) != nullptr) {
        return false;
    }
    return pathfinderFindPath(gDude, gDude->tile, tile, nullptr, 0, _obj_shoot_blocking_at) > 0;
}

void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe)
{
    gWmSeamPlacementProbe = probe;
}

static int wmDirection(int direction)
{
    return (direction % 6 + 6) % 6;
}

static int wmStep(int tile, int direction, int count)
{
    return tileGetTileInDirection(tile, wmDirection(direction), count);
}

// Starts a group's formation; -1 for a formation that is none of the six.
static int wmFormationStart(const EncounterBaseType *type)
{
    gWmFormation = WmFormationState {};
    int player = gDude->tile;
    if (type->position == WM_FORMATION_SURROUNDING) {
        gWmFormation.centres[0] = player;
        gWmFormation.directions[0] = randomBetween(0, 5);
    } else if (type->position > WM_FORMATION_SURROUNDING && type->position <= WM_FORMATION_HUDDLE) {
        int centre = player;
        const MapInfo *info = wmMapInfo(gMapHeader.index);
        if (info != nullptr && info->startPointsLength > 0) {
            int count = std::min(info->startPointsLength, 15);
            centre = info->startPoints[randomBetween(0, count - 1)].tile;
        }
        for (int index = 0; index < 2; index++) {
            gWmFormation.centres[index] = centre;
            gWmFormation.directions[index] = tileGetRotationTo(centre, player);
        }
    } else {
        return -1;
    }
    gWmFormation.start = gWmFormation.centres[0];
    return 0;
}

// The formation's next hex for a critter of the kind.
static int wmFormationNext(const EncounterBaseType *type, const EncounterCritter *kind)
{
    WmFormationState &f = gWmFormation;
    bool first = f.handedOut == 0;
    int spacing = type->spacing;
    int &index = gWmFormationIndex;
    switch (type->position) {
        case WM_FORMATION_SURROUNDING: {
            int distance = kind->distance;
            if (distance == 0) {
                distance = randomBetween(-2, 2) + critterGetStat(gDude, STAT_PERCEPTION)
                    + (perkGetRank(gDude, WM_PERK_FAR_ENCOUNTERS) != 0 ? 3 : 0);
            }
            distance = std::max(distance, 0);
            int base =
                kind->tile != -1 ? kind->tile : wmStep(f.centres[0], f.directions[0], distance);
            f.directions[0] = (f.directions[0] + 1) % 6;
            int direction = randomBetween(0, 5) + f.directions[0];
            return wmStep(base, direction, randomBetween(0, distance / 2));
        }
        case WM_FORMATION_STRAIGHT_LINE:
        case WM_FORMATION_DOUBLE_LINE:
        case WM_FORMATION_WEDGE:
        case WM_FORMATION_CONE: {
            int tile = f.centres[index];
            if (!first) {
                int turn = type->position == WM_FORMATION_CONE ? 3 : 0;
                tile = wmStep(tile, f.directions[index] + f.offsets[index] + turn, spacing);
                if (type->position <= WM_FORMATION_DOUBLE_LINE) {
                    tile = wmStep(tile, f.directions[index] + 2 * f.offsets[index], spacing);
                }
                f.centres[index] = tile;
                index = 1 - index;
            }
            return tile;
        }
        default:  // huddle
            if (!first) {
                f.directions[0] = (f.directions[0] + 1) % 6;
                f.centres[0] = wmStep(f.centres[0], f.directions[0], spacing);
            }
            return f.centres[0];
    }
}

// A hex for the next critter of the group, or -1 (logged) when none would do.
static int wmFormationPlace(const EncounterBaseType *type, const EncounterCritter *kind)
{
    for (int attempt = 0; attempt < 26; attempt++) {
        int tile = wmFormationNext(type, kind);
        gWmFormation.handedOut++;
        if (wmEvalTileNumForPlacement(tile)) {
            debugPrint("\nwmSetupRndNextTileNum:TileNum: %d", tile);
            return tile;
        }
        debugPrint("\nWARNING: EVAL-TILE-NUM FAILED!");
        int centre = gWmFormation.centres[gWmFormationIndex];
        if (centre == -1 || tileDistanceBetween(centre, gWmFormation.start) > 25) {
            break;
        }
    }
    debugPrint("\nERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:");
    return -1;
}

// The kind's items into the critter's inventory; -1 (the world map asked for) on a failure.
static int wmSetupCritterItems(Object *critter, const EncounterCritter *kind)
{
    int count = std::min(kind->itemsLength, (int)(sizeof(kind->items) / sizeof(kind->items[0])));
    for (int index = 0; index < count; index++) {
        const EncounterItem &wanted = kind->items[index];
        int quantity = wanted.minQuantity == wanted.maxQuantity
            ? wanted.minQuantity
            : randomBetween(wanted.minQuantity, wanted.maxQuantity);
        if (quantity <= 0) {
            continue;
        }
        Object *item;
        if (objectCreateWithPid(&item, wanted.pid) == -1) {
            scriptsRequestWorldMap();
            return -1;
        }
        if (wanted.pid == WM_PID_MONEY && perkGetRank(gDude, WM_PERK_MORE_MONEY) != 0) {
            quantity *= 2;
        }
        if (itemAdd(critter, item, quantity) == -1) {
            scriptsRequestWorldMap();
            return -1;
        }
        _obj_disconnect(item, nullptr);
        if (wanted.isWielded && _inven_wield(critter, item, 1) == -1) {
            debugPrint("\nERROR: wmSetupCritterObjs: Inven Wield Failed: %d on %s: Critter Fid: %d",
                item->pid, objectGetName(critter), critter->fid);
        }
    }
    return 0;
}

// Creates one group's critters in its formation; -1 (the world map asked for) on a failure.
static int wmSetupCritterObjs(int typeIndex, int size, Object **leaderPtr)
{
    const EncounterBaseType *type = &wmEncBaseTypeList[typeIndex];
    const char *formation =
        type->position >= 0 && type->position < 6 ? wmFormationStrs[type->position] : "?";
    debugPrint("\nwmSetupCritterObjs: typeIdx: %d, Formation: %s", typeIndex, formation);
    if (wmFormationStart(type) == -1) {
        debugPrint("\nERROR: wmSetupCritterObjs: invalid Formation Type!");
        scriptsRequestWorldMap();
        return -1;
    }

    int kinds =
        std::min(type->crittersLength, (int)(sizeof(type->critters) / sizeof(type->critters[0])));
    for (int kindIndex = 0; kindIndex < kinds; kindIndex++) {
        const EncounterCritter *kind = &type->critters[kindIndex];
        if (kind->pid == -1 || !wmEvalConditional(&kind->condition, &size)) {
            continue;
        }
        int count = kind->ratioUnset ? 1 : std::max(1, kind->ratio * size / 100);
        for (int made = 0; made < count; made++) {
            int tile = wmFormationPlace(type, kind);
            if (tile == -1) {
                continue;
            }
            Object *object;
            if (objectCreateWithPid(&object, kind->pid) == -1) {
                scriptsRequestWorldMap();
                return -1;
            }
            bool critter = pidGetType(kind->pid) == PROTO_TYPE_CRITTER;
            if (*leaderPtr == nullptr && critter) {
                *leaderPtr = object;
            }
            if (kind->team != -1 && critter) {
                critterSetTeam(object, kind->team);
            }
            if (kind->script != -1) {
                if (object->sid != -1) {
                    scriptRemove(object->sid);
                    object->sid = -1;
                }
                _obj_new_sid_inst(object, SCRIPT_TYPE_CRITTER, kind->script - 1);
            }
            if (type->position == WM_FORMATION_SURROUNDING) {
                _obj_attempt_placement(object, tile, 0, 0);
            } else {
                objectSetLocation(object, tile, gDude->elevation, nullptr);
            }
            objectSetRotation(object, tileGetRotationTo(object->tile, gDude->tile), nullptr);
            if (wmSetupCritterItems(object, kind) == -1) {
                return -1;
            }
        }
    }
    return 0;
}

// A locked fight: the attacker's side against the defender's.
static void wmEncounterFight(Object *attacker, Object *defender)
{
    CombatStartData data = {};
    data.attacker = attacker;
    data.defender = defender;
    data.maxDamage = 500;
    _scripts_request_combat_locked(&data);
}

int wmSetupRandomEncounter()
{
    if (wmGenData.encounterMapId == -1) {
        return 0;
    }
    EncounterEntry *entry =
        wmEncounterEntry(wmGenData.encounterTableId, wmGenData.encounterEntryId);
    if (entry == nullptr || gDude == nullptr) {
        debugPrint("\nwmSetupRandomEncounter: no entry %d of table %d", wmGenData.encounterEntryId,
            wmGenData.encounterTableId);
        return 0;
    }

    MessageListItem first;
    MessageListItem second;
    char text[512];
    snprintf(text, sizeof(text), "%s %s", getmsg(&gWmMessageList, &first, 2998),
        wmEncounterText(&second));
    displayMonitorAddMessage(text);

    if (entry->scenery < 0 || entry->scenery >= 4) {
        debugPrint("\nERROR: wmSetupRandomEncounter: invalid Scenery Type!");
        return -1;
    }
    debugPrint("\nwmSetupRandomEncounter: Scenery Type: %s", wmSceneryStrs[entry->scenery]);

    Object *previousLeader = nullptr;
    int previousSituation = WM_SITUATION_NOTHING;
    int groups =
        std::min(entry->groupsLength, (int)(sizeof(entry->groups) / sizeof(entry->groups[0])));
    for (int index = 0; index < groups; index++) {
        const EncounterGroup &group = entry->groups[index];
        int size = randomBetween(group.minCount, group.maxCount);
        if (wmGameDifficulty() == 0) {
            size = std::max(size - 2, group.minCount);
        } else if (wmGameDifficulty() == 2) {
            size += 2;
        }
        if (_getPartyMemberCount() > 2) {
            size += 2;
        }
        if (size <= 0 || group.baseType == -1) {
            continue;
        }
        if (group.baseType < 0 || group.baseType >= wmMaxEncBaseTypes) {
            debugPrint("\nwmSetupRandomEncounter: no critter group %d", group.baseType);
            continue;
        }

        Object *leader = nullptr;
        if (wmSetupCritterObjs(group.baseType, size, &leader) == -1) {
            return -1;
        }

        // The group's own word sets the fight up: an ambush falls on the player; fighting sets
        // its leader on the next group's.
        if (leader != nullptr && group.situation == WM_SITUATION_AMBUSH) {
            if (wmCombatIsRunning()) {
                return 0;
            }
            leader->data.critter.whoHitMe = gDude;
            _caiSetupTeamCombat(gDude, leader);
            wmEncounterFight(leader, gDude);
        }
        if (previousSituation == WM_SITUATION_FIGHTING && previousLeader != nullptr
            && leader != nullptr && previousLeader != leader && !wmCombatIsRunning()) {
            previousLeader->data.critter.whoHitMe = leader;
            leader->data.critter.whoHitMe = previousLeader;
            _caiSetupTeamCombat(leader, previousLeader);
            wmEncounterFight(previousLeader, leader);
        }
        previousLeader = leader;
        previousSituation = group.situation;
    }
    return 0;
}

// The party gets out of the car at the map it enters; the car stays in the area, or in the first
// area with an entrance to the map.
static void wmPartyLeaveCar(int map, bool byTownMap)
{
    if (!wmGenData.isInCar) {
        return;
    }
    wmGenData.isInCar = false;
    if (!byTownMap && wmAreaInfo(wmGenData.currentAreaId) != nullptr) {
        wmGenData.currentCarAreaId = wmGenData.currentAreaId;
    } else {
        int area;
        wmMatchAreaContainingMapIdx(map, &area);
        wmGenData.currentCarAreaId = area;
    }
}

int wmPartyEnterHere(int *mapPtr)
{
    *mapPtr = -1;
    int map;
    AreaInfo *info = wmAreaInfo(wmGenData.currentAreaId);
    if (info == nullptr) {
        map = 0;
    } else if (info->visitedState == 2 && info->mapFid != -1) {
        if (wmTownMapFunc(&map) == -1) {
            return -1;
        }
    } else {
        if (info->entrancesLength <= 0) {
            debugPrint("\nwmWorldMap: area %d has no entrance", wmGenData.currentAreaId);
            return -1;
        }
        int entrance = 0;
        while (entrance < info->entrancesLength && info->entrances[entrance].state != 1) {
            entrance++;
        }
        if (entrance == info->entrancesLength) {
            entrance = 0;
            info->entrances[0].state = 1;
        }
        map = info->entrances[entrance].map;
        info->visitedState = 2;
    }

    if (map != -1) {
        wmPartyLeaveCar(map, false);
    }
    *mapPtr = map;
    return 0;
}

int wmInterfaceHandleKey(int code, int *mapPtr)
{
    switch (code) {
        case 'T':
        case 't': {
            AreaInfo *info = wmAreaInfo(wmGenData.currentAreaId);
            if (wmGenData.isWalking || info == nullptr || info->visitedState != 2
                || info->mapFid == -1) {
                return 0;
            }
            int map;
            if (wmTownMapFunc(&map) == -1) {
                return -1;
            }
            if (map != -1) {
                wmPartyLeaveCar(map, true);
                *mapPtr = map;
            }
            return 0;
        }
        case 327:
            wmRecentre();
            break;
        case 328:
            wmViewScroll(0, -WM_SCROLL_STEP);
            break;
        case 331:
            wmViewScroll(-WM_SCROLL_STEP, 0);
            break;
        case 336:
            wmViewScroll(0, WM_SCROLL_STEP);
            break;
        case 333:
            wmViewScroll(WM_SCROLL_STEP, 0);
            break;
        case 397:
            wmInterfaceScrollTabsStart(-WM_TAB_HEIGHT);
            return 0;
        case 401:
            wmInterfaceScrollTabsStart(WM_TAB_HEIGHT);
            return 0;
        default:
            if (code >= 350 && code < 350 + WM_TAB_BUTTONS) {
                int area = wmTabButtonArea(code);
                if (area >= 0 && area != wmGenData.currentAreaId) {
                    wmWalkToArea(area);
                }
            }
            return 0;
    }
    wmInterfaceRefresh();
    return 0;
}

static bool wmPointInView(int x, int y)
{
    return x >= WM_VIEW_X && x <= WM_VIEW_X + WM_VIEW_WIDTH && y >= WM_VIEW_Y
        && y <= WM_VIEW_Y + WM_VIEW_HEIGHT + 1;
}

int wmInterfaceHandleMouse(int event, int x, int y, int *mapPtr)
{
    bool inView = wmPointInView(x, y);
    long long targetX = (long long)x + wmWorldOffsetX - WM_VIEW_X;
    long long targetY = (long long)y + wmWorldOffsetY - WM_VIEW_Y;
    bool onParty = std::llabs(targetX - wmGenData.worldPosX) <= 4
        && std::llabs(targetY - wmGenData.worldPosY) <= 4;

    if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && (event & MOUSE_EVENT_LEFT_BUTTON_REPEAT) == 0
        && inView && !wmGenData.isWalking && !wmGenData.mousePressedOnParty && onParty) {
        wmGenData.mousePressedOnParty = true;
        wmInterfaceRefresh();
        renderPresent();
    }

    if ((event & MOUSE_EVENT_LEFT_BUTTON_UP) != 0) {
        if (!wmGenData.mousePressedOnParty) {
            if (inView) {
                wmPartyInitWalking((int)targetX, (int)targetY);
            }
        } else {
            wmGenData.mousePressedOnParty = false;
            wmInterfaceRefresh();
            if (onParty) {
                return wmPartyEnterHere(mapPtr);
            }
        }
        wmGenData.mousePressedOnParty = false;
    }
    return 0;
}

void wmInterfaceHandleWheel(int x, int y, int wheelX, int wheelY)
{
    if (wmPointInView(x, y)) {
        if (wheelY > 0) {
            wmViewScroll(0, -WM_SCROLL_STEP);
        } else if (wheelY < 0) {
            wmViewScroll(0, WM_SCROLL_STEP);
        }
        if (wheelX < 0) {
            wmViewScroll(-WM_SCROLL_STEP, 0);
        } else if (wheelX > 0) {
            wmViewScroll(WM_SCROLL_STEP, 0);
        }
        wmInterfaceRefresh();
    } else if (x >= 501 && x <= 620 && y >= 135 && y <= 313) {
        if (wheelY > 0) {
            wmInterfaceScrollTabsStart(WM_TAB_HEIGHT);
        } else if (wheelY < 0) {
            wmInterfaceScrollTabsStart(-WM_TAB_HEIGHT);
        }
    }
}

// ---- Drawing ----

// A part of the window, right and bottom excluded.
struct WmClip {
    int left;
    int top;
    int right;
    int bottom;
};

static constexpr WmClip WM_WHOLE_WINDOW = { 0, 0, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT };
static constexpr WmClip WM_WHOLE_VIEW = { WM_VIEW_X, WM_VIEW_Y, WM_VIEW_X + WM_VIEW_WIDTH,
    WM_VIEW_Y + WM_VIEW_HEIGHT };

static bool wmClipMeets(const WmClip &clip, int x, int y, int width, int height)
{
    return x < clip.right && x + width > clip.left && y < clip.bottom && y + height > clip.top;
}

// Copies a picture into the window with its top-left corner at (x, y); only what lies inside
// clip.
static void wmBlitClipped(const unsigned char *data, int width, int height, int pitch, int x, int y,
    bool transparent, const WmClip &clip)
{
    // The window's clips end before right and bottom; the kit's take them in.
    screenKitBlit(data, width, height, pitch, wmBkWinBuf, WM_WINDOW_WIDTH,
        Rect { clip.left, clip.top, clip.right - 1, clip.bottom - 1 }, x, y, transparent);
}

static void wmBlit(
    const unsigned char *data, int width, int height, int pitch, int x, int y, bool transparent)
{
    wmBlitClipped(data, width, height, pitch, x, y, transparent, WM_WHOLE_WINDOW);
}

// The picture's runs, made when first needed; with split, a run also ends where split's value
// for the pixels changes.
static void wmArtRunsReady(const WmArt &picture, const unsigned char *split)
{
    if (!picture.runStarts.empty() && picture.runsSplit == split) {
        return;
    }
    WmArt *art = const_cast<WmArt *>(&picture);
    art->runsSplit = split;
    art->runs.clear();
    art->runStarts.assign(1, 0);
    for (int row = 0; row < art->height; row++) {
        const unsigned char *pixels = art->data + (size_t)row * art->width;
        int x = 0;
        while (x < art->width) {
            while (x < art->width && pixels[x] == 0) {
                x++;
            }
            int start = x;
            while (x < art->width && pixels[x] != 0
                && (split == nullptr || split[pixels[x]] == split[pixels[start]])) {
                x++;
            }
            if (x > start) {
                art->runs.push_back(
                    { row * art->width + start, x - start, row * WM_WINDOW_WIDTH + start });
            }
        }
        art->runStarts.push_back((int)art->runs.size());
    }
    // A window-wide picture's runs that go on from one row to the next are one copy.
    art->joinedRuns.clear();
    if (art->width == WM_WINDOW_WIDTH) {
        for (const WmRun &run : art->runs) {
            if (!art->joinedRuns.empty()
                && art->joinedRuns.back().offset + art->joinedRuns.back().length == run.offset) {
                art->joinedRuns.back().length += run.length;
            } else {
                art->joinedRuns.push_back(run);
            }
        }
    }
}

// Hands each run of the picture, placed with its top-left corner at (x, y) inside the window,
// to paint with the canvas pixels under it (a window-sized buffer); only what lies inside clip.
// The runs are ready.
template <typename Paint>
static void wmArtRunsPaint(
    unsigned char *canvas, const WmArt &art, int x, int y, const WmClip &clip, Paint paint)
{
    int firstRow = std::max(0, clip.top - y);
    int lastRow = std::min(art.height, clip.bottom - y);
    for (int row = firstRow; row < lastRow; row++) {
        unsigned char *line = canvas + (size_t)(y + row) * WM_WINDOW_WIDTH;
        int rowStart = row * art.width;
        for (int run = art.runStarts[row]; run < art.runStarts[row + 1]; run++) {
            const WmRun &span = art.runs[run];
            int from = x + span.offset - rowStart;
            int start = std::max(from, clip.left);
            int end = std::min(from + span.length, clip.right);
            if (start < end) {
                paint(line + start, art.data + span.offset + (start - from), end - start);
            }
        }
    }
}

// Short rows (a narrow part such as an edge come into view, a frame's edges) are not worth a call
// each: a row of up to 16 pixels goes as two moves of a fixed size, which may overlap.
static constexpr int WM_SHORT_ROW = 16;

static void wmShortRowCopy(unsigned char *dest, const unsigned char *src, int length)
{
    auto twoMoves = [&](auto word) {
        decltype(word) head;
        decltype(word) tail;
        memcpy(&head, src, sizeof(word));
        memcpy(&tail, src + length - sizeof(word), sizeof(word));
        memcpy(dest, &head, sizeof(word));
        memcpy(dest + length - sizeof(word), &tail, sizeof(word));
    };
    if (length >= 8) {
        twoMoves(uint64_t {});
    } else if (length >= 4) {
        twoMoves(uint32_t {});
    } else if (length >= 2) {
        twoMoves(uint16_t {});
    } else if (length == 1) {
        dest[0] = src[0];
    }
}

static void wmRowsCopy(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch)
{
    if (width > WM_SHORT_ROW) {
        blitBufferToBuffer(src, width, height, srcPitch, dest, destPitch);
        return;
    }
    for (int y = 0; y < height; y++, src += srcPitch, dest += destPitch) {
        wmShortRowCopy(dest, src, width);
    }
}

static void wmRowsFill(unsigned char *dest, int width, int height, int pitch, unsigned char colour)
{
    unsigned char row[WM_SHORT_ROW];
    memset(row, colour, sizeof(row));
    for (int y = 0; y < height; y++, dest += pitch) {
        if (width > WM_SHORT_ROW) {
            memset(dest, colour, width);
        } else {
            wmShortRowCopy(dest, row, width);
        }
    }
}

// Long runs are copied out of line: an inlined copy of a run is a slow string move.
static void wmRunCopy(unsigned char *dest, const unsigned char *src, int length)
{
    if (length <= WM_SHORT_ROW) {
        wmShortRowCopy(dest, src, length);
    } else {
        blitBufferToBuffer(src, length, 1, length, dest, length);
    }
}

static void wmArtDraw(const WmArt &art, int x, int y, bool transparent)
{
    bool inside =
        x >= 0 && y >= 0 && x + art.width <= WM_WINDOW_WIDTH && y + art.height <= WM_WINDOW_HEIGHT;
    if (!transparent || !inside || wmBkWinBuf == nullptr || art.data == nullptr) {
        wmBlit(art.data, art.width, art.height, art.width, x, y, transparent);
        return;
    }
    // Inside the window nothing is clipped: each run goes straight to its place.
    wmArtRunsReady(art, nullptr);
    unsigned char *origin = wmBkWinBuf + (size_t)y * WM_WINDOW_WIDTH + x;
    for (const WmRun &run : art.width == WM_WINDOW_WIDTH ? art.joinedRuns : art.runs) {
        wmRunCopy(origin + run.place, art.data + run.offset, run.length);
    }
}

static WmArt *wmTileArt(int tile)
{
    if (tile < 0 || (size_t)tile >= gWmTileArt.size()) {
        return nullptr;
    }
    WmArt *art = &gWmTileArt[tile];
    if (art->art == nullptr) {
        art->art = artLock(wmTileInfoList[tile].fid, &(art->handle));
        if (art->art != nullptr) {
            art->width = artGetWidth(art->art, 0, 0);
            art->height = artGetHeight(art->art, 0, 0);
            art->data = artGetFrameData(art->art, 0, 0);
        }
        if (art->data == nullptr) {
            debugPrint("\nwmInterfaceRefresh: can't lock the art of tile %d", tile);
            wmArtUnlock(art);
            return nullptr;
        }
    }
    return art;
}

// The world pixels of a part of the view; what lies beyond the tiles is black.
static int wmDrawWorld(unsigned char *canvas, const WmClip &clip)
{
    unsigned char *view = canvas + WM_VIEW_Y * WM_WINDOW_WIDTH + WM_VIEW_X;
    long long left = wmWorldOffsetX;
    long long top = wmWorldOffsetY;
    long long clipLeft = left + clip.left - WM_VIEW_X;  // the clip in world pixels
    long long clipTop = top + clip.top - WM_VIEW_Y;
    long long clipRight = left + clip.right - WM_VIEW_X;
    long long clipBottom = top + clip.bottom - WM_VIEW_Y;
    // Hands each tile the clip meets to visit with its art (null beyond the world); -1 when an
    // art cannot be had.
    auto eachTile = [&](auto visit) {
        for (long long row = clipTop / WORLDMAP_TILE_HEIGHT;
             wmNumHorizontalTiles > 0 && row * WORLDMAP_TILE_HEIGHT < clipBottom; row++) {
            for (long long column = clipLeft / WORLDMAP_TILE_WIDTH;
                 column * WORLDMAP_TILE_WIDTH < clipRight; column++) {
                long long tile = row * wmNumHorizontalTiles + column;
                if (column >= wmNumHorizontalTiles || tile >= wmMaxTileNum) {
                    visit(row, column, nullptr);
                    continue;
                }
                WmArt *art = wmTileArt((int)tile);
                if (art == nullptr) {
                    return -1;
                }
                visit(row, column, art);
            }
        }
        return 0;
    };

    // Black first where the tiles leave a gap: beyond the world, or under a short picture.
    bool covered = wmNumHorizontalTiles > 0;
    if (eachTile([&](long long, long long, const WmArt *art) {
            covered = covered && art != nullptr && art->width >= WORLDMAP_TILE_WIDTH
                && art->height >= WORLDMAP_TILE_HEIGHT;
        })
        == -1) {
        return -1;
    }
    if (!covered) {
        bufferFill(canvas + clip.top * WM_WINDOW_WIDTH + clip.left, clip.right - clip.left,
            clip.bottom - clip.top, WM_WINDOW_WIDTH, _colorTable[0]);
    }
    return eachTile([&](long long row, long long column, const WmArt *art) {
        if (art == nullptr) {
            return;
        }
        // The part of the tile inside the clip, and of the picture.
        long long tileX = column * WORLDMAP_TILE_WIDTH;
        long long tileY = row * WORLDMAP_TILE_HEIGHT;
        long long x0 = std::max(tileX, clipLeft);
        long long y0 = std::max(tileY, clipTop);
        long long x1 = std::min(tileX + std::min(art->width, WORLDMAP_TILE_WIDTH), clipRight);
        long long y1 = std::min(tileY + std::min(art->height, WORLDMAP_TILE_HEIGHT), clipBottom);
        if (x0 < x1 && y0 < y1) {
            wmRowsCopy(art->data + (y0 - tileY) * art->width + (x0 - tileX), (int)(x1 - x0),
                (int)(y1 - y0), art->width, view + (y0 - top) * WM_WINDOW_WIDTH + (x0 - left),
                WM_WINDOW_WIDTH);
        }
    });
}

// The circles' green blend at full light, a row of 256 made for each grey level met: what
// _dark_translucent_trans_buf_to_buf does a pixel at a time through three tables.
struct WmCircleBlend {
    int level;
    bool made[256];
    unsigned char rows[256][256];  // [grey][pixel under]
};

static const unsigned char *wmCircleBlendRow(WmCircleBlend *blend, int grey)
{
    if (!blend->made[grey]) {
        for (int under = 0; under < 256; under++) {
            blend->rows[grey][under] =
                intensityColorTable[wmCircleBlendTable[(grey << 8) | under]][blend->level];
        }
        blend->made[grey] = true;
    }
    return blend->rows[grey];
}

static void wmDrawCircle(unsigned char *canvas, const WmArt &circle, int x, int y,
    const WmClip &clip, WmCircleBlend *blend)
{
    wmArtRunsReady(circle, _commonGrayTable);
    wmArtRunsPaint(canvas, circle, x, y, clip,
        [blend](unsigned char *pixel, const unsigned char *src, int length) {
            const unsigned char *blended = wmCircleBlendRow(blend, _commonGrayTable[src[0]]);
            for (int k = 0; k < length; k++) {
                pixel[k] = blended[pixel[k]];
            }
        });
}

// Where an area's circle and its name go in the window at a view place.
struct WmAreaPlace {
    const WmArt *circle;  // null: not drawn
    int x;
    int y;
    bool nameKnown;  // name, named and the text's place are set
    bool named;
    int textX;
    int textY;
    int textWidth;
    char name[WORLDMAP_NAME_SIZE];
};

// A circle reaching past the view's edges is dropped with its name; a name is dropped near the
// bottom (textY -1 here) or past the window's sides (wmAreaPlaceName).
static void wmAreaPlace(int area, int offsetX, int offsetY, int lineHeight, WmAreaPlace *place)
{
    place->circle = nullptr;
    place->nameKnown = false;
    place->named = false;
    const AreaInfo *info = &wmAreaInfoList[area];
    if (!wmAreaIsOn(info) || info->size < 0 || info->size >= 3) {
        return;
    }
    const WmArt &circle = gWmArt[WM_ART_CIRCLE_SMALL + info->size];
    long long x = (long long)info->x - offsetX;
    long long y = (long long)info->y - offsetY;
    if (x < 0 || x > 472 - circle.width || y < 0 || y > 465 - circle.height) {
        return;
    }
    place->circle = &circle;
    place->x = (int)x;
    place->y = (int)y;
    long long textY = y + circle.height + 3;
    place->textY = textY >= 464 - lineHeight ? -1 : (int)textY;
}

static void wmAreaName(int area, char *name)
{
    const AreaInfo *info = &wmAreaInfoList[area];
    const AreaInfo *named = wmAreaInfo(info->areaId);
    if (named != nullptr && wmAreaIsKnown(info->areaId) && wmAreaIsOn(named)) {
        wmGetAreaIdxName(info->areaId, name);
    } else {
        MessageListItem item;
        wmCopyName(name, getmsg(&gWmMessageList, &item, 1004));
    }
}

// Centres a name of that width under its circle, unless it would pass the window's sides.
static void wmAreaPlaceName(WmAreaPlace *place, int width)
{
    place->nameKnown = true;
    place->named = false;
    if (place->circle == nullptr || place->textY == -1) {
        return;
    }
    int textX = place->x + place->circle->width / 2 - width / 2;
    if (textX < 0 || textX + width > WM_WINDOW_WIDTH) {
        return;
    }
    place->named = true;
    place->textX = textX;
    place->textWidth = width;
}

// The box a name's pixels may reach: its shadow lies one pixel right and down.
static WmClip wmAreaNameBox(const WmAreaPlace &place, int lineHeight)
{
    return { place.textX, place.textY, place.textX + place.textWidth + 2,
        place.textY + lineHeight + 2 };
}

static void wmDrawAreaName(
    unsigned char *canvas, const WmAreaPlace &place, int lineHeight, const WmClip &clip)
{
    int color = _colorTable[992] | FONT_SHADOW;
    WmClip box = wmAreaNameBox(place, lineHeight);
    if (box.left >= clip.left && box.top >= clip.top && box.right <= clip.right
        && box.bottom <= clip.bottom) {
        fontDrawText(canvas + place.textY * WM_WINDOW_WIDTH + place.textX, place.name,
            place.textWidth, WM_WINDOW_WIDTH, color);
        return;
    }
    // Drawn whole into a copy of its box; only the part inside clip goes back.
    int left = std::max(box.left, clip.left);
    int right = std::min(box.right, clip.right);
    int top = std::max(box.top, clip.top);
    int bottom = std::min(box.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    static std::vector<unsigned char> copy;
    int pitch = box.right - box.left;
    copy.assign((size_t)pitch * (box.bottom - box.top), 0);
    blitBufferToBuffer(canvas + (size_t)box.top * WM_WINDOW_WIDTH + box.left,
        std::min(box.right, WM_WINDOW_WIDTH) - box.left, box.bottom - box.top, WM_WINDOW_WIDTH,
        copy.data(), pitch);
    fontDrawText(copy.data(), place.name, place.textWidth, pitch, color);
    blitBufferToBuffer(copy.data() + (size_t)(top - box.top) * pitch + (left - box.left),
        right - left, bottom - top, pitch, canvas + (size_t)top * WM_WINDOW_WIDTH + left,
        WM_WINDOW_WIDTH);
}

// The areas' places at the view's place of this redraw, names found when first needed.
static std::vector<WmAreaPlace> gWmAreaPlaces;

static void wmAreaPlacesUpdate(int lineHeight)
{
    gWmAreaPlaces.resize(wmMaxAreaNum > 0 ? wmMaxAreaNum : 0);
    for (int area = 0; area < wmMaxAreaNum; area++) {
        wmAreaPlace(area, wmWorldOffsetX, wmWorldOffsetY, lineHeight, &gWmAreaPlaces[area]);
    }
}

// The tables of one redraw, which may draw the view in several parts.
static WmCircleBlend gWmCircleBlend;
static unsigned char gWmFogDim[256];  // seen but not visited: the colours at light level 75

// The grey levels the circles' runs were split by (each run is of one grey): other levels, from
// another palette, split them anew.
static unsigned char gWmCircleGreys[256];

static void wmRedrawBegin()
{
    if (memcmp(gWmCircleGreys, _commonGrayTable, sizeof(gWmCircleGreys)) != 0) {
        memcpy(gWmCircleGreys, _commonGrayTable, sizeof(gWmCircleGreys));
        for (int slot = WM_ART_CIRCLE_SMALL; slot <= WM_ART_CIRCLE_LARGE; slot++) {
            gWmArt[slot].runStarts.clear();
        }
    }
    wmAreaPlacesUpdate(fontGetLineHeight());
    gWmCircleBlend.level = objectLightLevel(0x10000);
    memset(gWmCircleBlend.made, 0, sizeof(gWmCircleBlend.made));
    for (int colour = 0; colour < 256; colour++) {
        gWmFogDim[colour] = intensityColorTable[colour][75];
    }
}

static void wmDrawAreas(unsigned char *canvas, const WmClip &clip)
{
    int lineHeight = fontGetLineHeight();
    for (int area = 0; area < wmMaxAreaNum; area++) {
        WmAreaPlace &place = gWmAreaPlaces[area];
        if (place.circle == nullptr) {
            continue;
        }
        if (wmClipMeets(clip, place.x, place.y, place.circle->width, place.circle->height)) {
            wmDrawCircle(canvas, *place.circle, place.x, place.y, clip, &gWmCircleBlend);
        }
        if (place.textY == -1 || place.textY >= clip.bottom
            || place.textY + lineHeight + 2 <= clip.top) {
            continue;
        }
        if (!place.nameKnown) {
            wmAreaName(area, place.name);
            wmAreaPlaceName(&place, fontGetStringWidth(place.name));
        }
        if (place.named) {
            wmDrawAreaName(canvas, place, lineHeight, clip);
        }
    }
}

// The fog over a part of the view.
static void wmDrawFog(unsigned char *canvas, const WmClip &clip)
{
    const unsigned char *dim = gWmFogDim;
    int firstColumn = (wmWorldOffsetX + clip.left - WM_VIEW_X) / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (wmWorldOffsetX + clip.right - 1 - WM_VIEW_X) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = (wmWorldOffsetY + clip.top - WM_VIEW_Y) / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (wmWorldOffsetY + clip.bottom - 1 - WM_VIEW_Y) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        for (int column = firstColumn; column <= lastColumn; column++) {
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            if (subtile == nullptr || subtile->state == 2) {
                continue;
            }
            int x0 =
                std::max(column * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetX + WM_VIEW_X, clip.left);
            int y0 = std::max(row * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetY + WM_VIEW_Y, clip.top);
            int x1 = std::min(
                (column + 1) * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetX + WM_VIEW_X, clip.right);
            int y1 = std::min(
                (row + 1) * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetY + WM_VIEW_Y, clip.bottom);
            if (subtile->state == 0) {
                wmRowsFill(canvas + y0 * WM_WINDOW_WIDTH + x0, x1 - x0, y1 - y0, WM_WINDOW_WIDTH,
                    _colorTable[0]);
                continue;
            }
            for (int y = y0; y < y1; y++) {
                unsigned char *pixel = canvas + y * WM_WINDOW_WIDTH + x0;
                for (int x = 0; x < x1 - x0; x++) {
                    pixel[x] = dim[pixel[x]];
                }
            }
        }
    }
}

// A marker centred on a world point, when the point is in the view; with viewOnly, only its
// pixels inside the view (the frame covers the rest).
static void wmDrawMarker(const WmArt &art, long long worldX, long long worldY, bool viewOnly)
{
    if (worldX < wmWorldOffsetX || worldX > (long long)wmWorldOffsetX + WM_VIEW_WIDTH - 1
        || worldY < wmWorldOffsetY || worldY > (long long)wmWorldOffsetY + WM_VIEW_HEIGHT - 1) {
        return;
    }
    int x = (int)(worldX - wmWorldOffsetX) + WM_VIEW_X;
    int y = (int)(worldY - wmWorldOffsetY) + WM_VIEW_Y;
    wmBlitClipped(art.data, art.width, art.height, art.width, x - art.width / 2, y - art.height / 2,
        true, viewOnly ? WM_WHOLE_VIEW : WM_WHOLE_WINDOW);
}

static void wmDrawParty(bool viewOnly)
{
    int encounter = WM_ART_ENCOUNTER_0 + (wmGenData.encounterCursorId & 3);
    int picture;
    if (wmGenData.walkDestinationX == 0 && wmGenData.walkDestinationY == 0) {
        picture = wmGenData.encounterIconIsVisible ? encounter
            : wmGenData.mousePressedOnParty        ? WM_ART_PARTY_PRESSED
                                                   : WM_ART_PARTY;
    } else {
        picture = wmGenData.encounterIconIsVisible ? encounter : WM_ART_PARTY_WALKING;
        wmDrawMarker(gWmArt[WM_ART_DESTINATION], wmGenData.walkDestinationX,
            wmGenData.walkDestinationY, viewOnly);
    }
    wmDrawMarker(gWmArt[picture], wmGenData.worldPosX, wmGenData.worldPosY, viewOnly);
}

// The window as the frame leaves it outside the view and the world, the areas and the fog inside,
// kept while what the view shows is the same: most redraws only move a marker or turn the dial.
// It serves only while the frame paints over every pixel outside the view, so that the frame's
// part there is drawn into it once.
static std::vector<unsigned char> gWmLayer;
static unsigned long long gWmLayerKey;
static int gWmLayerOffsetX;  // the view's place it shows
static int gWmLayerOffsetY;
static bool gWmLayerValid;
static bool gWmLayerUsable;
static bool gWmFrameInView;  // the frame has pixels over the view, drawn over the markers

static void wmKeyMix(unsigned long long *key, unsigned long long value)
{
    *key = (*key ^ value) * 1099511628211ULL;
}

// What the layer is drawn from but the view's place and fog: the areas, the tables and the font.
static unsigned long long wmLayerBaseKey()
{
    unsigned long long key = 14695981039346656037ULL;
    for (unsigned long long value :
        { (unsigned long long)objectLightLevel(0x10000), (unsigned long long)wmNumHorizontalTiles,
            (unsigned long long)wmMaxTileNum, (unsigned long long)(uintptr_t)wmTileInfoList,
            (unsigned long long)wmMaxAreaNum, (unsigned long long)(uintptr_t)wmAreaInfoList,
            (unsigned long long)fontGetCurrent(), (unsigned long long)_colorTable[0],
            (unsigned long long)_colorTable[992], (unsigned long long)(uintptr_t)wmCircleBlendTable,
            (unsigned long long)(uintptr_t)gWmMessageList.entries }) {
        wmKeyMix(&key, value);
    }
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int value :
            { info.state, info.size, info.x, info.y, info.areaId, info.visitedState }) {
            wmKeyMix(&key, (unsigned int)value);
        }
    }
    return key;
}

// The base with the view's place and the fog in the view at that place.
static unsigned long long wmLayerKey(unsigned long long base, int offsetX, int offsetY)
{
    unsigned long long key = base;
    wmKeyMix(&key, (unsigned long long)offsetX);
    wmKeyMix(&key, (unsigned long long)offsetY);
    int firstColumn = offsetX / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (offsetX + WM_VIEW_WIDTH - 1) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = offsetY / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (offsetY + WM_VIEW_HEIGHT - 1) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        for (int column = firstColumn; column <= lastColumn; column++) {
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            wmKeyMix(&key, subtile != nullptr ? (unsigned int)subtile->state : 3);
        }
    }
    return key;
}

// Whether the frame paints over every pixel outside the view.
static bool wmFrameHidesOutsideTheView()
{
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    if (frame.data == nullptr || frame.width < WM_WINDOW_WIDTH || frame.height < WM_WINDOW_HEIGHT) {
        return false;
    }
    for (int y = 0; y < WM_WINDOW_HEIGHT; y++) {
        for (int x = 0; x < WM_WINDOW_WIDTH; x++) {
            if (!wmClipMeets(WM_WHOLE_VIEW, x, y, 1, 1)
                && frame.data[(size_t)y * frame.width + x] == 0) {
                return false;
            }
        }
    }
    return true;
}

// The layer starts as the frame: nothing but the view is drawn into it afterwards.
static void wmLayersBegin()
{
    gWmLayerValid = false;
    gWmLayerUsable = wmFrameHidesOutsideTheView();
    if (!gWmLayerUsable) {
        return;
    }
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    gWmLayer.resize((size_t)WM_WINDOW_WIDTH * WM_WINDOW_HEIGHT);
    blitBufferToBuffer(frame.data, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT, frame.width, gWmLayer.data(),
        WM_WINDOW_WIDTH);
    gWmFrameInView = false;
    for (int y = WM_VIEW_Y; y < WM_VIEW_Y + WM_VIEW_HEIGHT && !gWmFrameInView; y++) {
        for (int x = WM_VIEW_X; x < WM_VIEW_X + WM_VIEW_WIDTH; x++) {
            if (frame.data[(size_t)y * frame.width + x] != 0) {
                gWmFrameInView = true;
                break;
            }
        }
    }
}

static void wmLayersFree()
{
    gWmLayerValid = false;
    gWmLayerUsable = false;
    gWmLayer.clear();
    gWmLayer.shrink_to_fit();
}

// The world, the areas and the fog inside clip; the world and the fog stay inside the view.
static int wmDrawLayerPart(unsigned char *canvas, const WmClip &clip)
{
    WmClip inView = { std::max(clip.left, WM_WHOLE_VIEW.left),
        std::max(clip.top, WM_WHOLE_VIEW.top), std::min(clip.right, WM_WHOLE_VIEW.right),
        std::min(clip.bottom, WM_WHOLE_VIEW.bottom) };
    if (wmDrawWorld(canvas, inView) == -1) {
        return -1;
    }
    wmDrawAreas(canvas, clip);
    wmDrawFog(canvas, inView);
    return 0;
}

// The pieces of a part of the view that lie outside black fog, gathered along each row of fog
// cells: under black fog what the layer moved there is black already.
static void wmLayerPartPieces(const WmClip &part, std::vector<WmClip> *pieces)
{
    if (wmWorldOffsetX < 0 || wmWorldOffsetY < 0) {  // set by hand: the cells' sums differ
        pieces->push_back(part);
        return;
    }
    int originX = WM_VIEW_X - wmWorldOffsetX;  // the window place of world point 0
    int originY = WM_VIEW_Y - wmWorldOffsetY;
    int firstColumn = (part.left - originX) / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (part.right - 1 - originX) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = (part.top - originY) / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (part.bottom - 1 - originY) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        int top = std::max(part.top, originY + row * WORLDMAP_SUBTILE_SIZE);
        int bottom = std::min(part.bottom, originY + (row + 1) * WORLDMAP_SUBTILE_SIZE);
        int left = -1;  // where the piece being gathered starts
        for (int column = firstColumn; column <= lastColumn + 1; column++) {
            int cellLeft = originX + column * WORLDMAP_SUBTILE_SIZE;
            SubtileInfo *subtile =
                column <= lastColumn ? wmSubtileAtCell(column, row, nullptr) : nullptr;
            bool black = subtile != nullptr && subtile->state == 0;
            if (column <= lastColumn && !black) {
                if (left == -1) {
                    left = std::max(part.left, cellLeft);
                }
            } else if (left != -1) {
                pieces->push_back({ left, top, std::min(part.right, cellLeft), bottom });
                left = -1;
            }
        }
    }
}

// A view moved by less than its size over what the layer was drawn from: the layer's view is
// moved, and drawn anew are only the edges that came into view and the circles and names that
// came or went with the move. Answers 0 when this does not apply.
static int wmLayerRedrawMoved(unsigned long long baseKey)
{
    int dx = wmWorldOffsetX - gWmLayerOffsetX;
    int dy = wmWorldOffsetY - gWmLayerOffsetY;
    if (std::abs(dx) >= WM_VIEW_WIDTH || std::abs(dy) >= WM_VIEW_HEIGHT
        || wmLayerKey(baseKey, gWmLayerOffsetX, gWmLayerOffsetY) != gWmLayerKey) {
        return 0;
    }
    // In place, row by row so that the frame beside the view stays, in the order that reads each
    // row before it is written over.
    const WmClip &view = WM_WHOLE_VIEW;
    int left = view.left + std::max(0, -dx);
    int right = view.right - std::max(0, dx);
    int top = view.top + std::max(0, -dy);
    int bottom = view.bottom - std::max(0, dy);
    unsigned char *canvas = gWmLayer.data();
    for (int row = 0; row < bottom - top; row++) {
        int y = dy > 0 ? top + row : bottom - 1 - row;
        memmove(canvas + (size_t)y * WM_WINDOW_WIDTH + left,
            canvas + (size_t)(y + dy) * WM_WINDOW_WIDTH + left + dx, right - left);
    }

    std::vector<WmClip> parts;
    if (dx != 0) {
        parts.push_back(dx > 0 ? WmClip { right, view.top, view.right, view.bottom }
                               : WmClip { view.left, view.top, left, view.bottom });
    }
    if (dy != 0) {
        parts.push_back(dy > 0 ? WmClip { view.left, bottom, view.right, view.bottom }
                               : WmClip { view.left, view.top, view.right, top });
    }
    size_t edges = parts.size();
    int lineHeight = fontGetLineHeight();
    for (int area = 0; area < wmMaxAreaNum; area++) {
        WmAreaPlace before;
        WmAreaPlace &now = gWmAreaPlaces[area];
        wmAreaPlace(area, gWmLayerOffsetX, gWmLayerOffsetY, lineHeight, &before);
        if (before.circle == nullptr && now.circle == nullptr) {
            continue;
        }
        // The name is the same at both places: only where it goes differs.
        int width = 0;
        if ((before.circle != nullptr && before.textY != -1)
            || (now.circle != nullptr && now.textY != -1)) {
            wmAreaName(area, now.name);
            width = fontGetStringWidth(now.name);
        }
        wmAreaPlaceName(&before, width);
        wmAreaPlaceName(&now, width);
        // A box at the old place moves with the layer.
        auto redraw = [&](WmClip box, bool old) {
            int shiftX = old ? dx : 0;
            int shiftY = old ? dy : 0;
            parts.push_back(
                { box.left - shiftX, box.top - shiftY, box.right - shiftX, box.bottom - shiftY });
        };
        bool circleChanged = (before.circle == nullptr) != (now.circle == nullptr);
        if (circleChanged) {
            const WmAreaPlace &drawn = now.circle != nullptr ? now : before;
            redraw(
                { drawn.x, drawn.y, drawn.x + drawn.circle->width, drawn.y + drawn.circle->height },
                &drawn == &before);
        }
        if (circleChanged || before.named != now.named) {
            if (before.named) {
                redraw(wmAreaNameBox(before, lineHeight), true);
            }
            if (now.named) {
                redraw(wmAreaNameBox(now, lineHeight), false);
            }
        }
    }
    std::vector<WmClip> pieces;
    for (size_t part = 0; part < parts.size(); part++) {
        WmClip clip = { std::max(parts[part].left, view.left), std::max(parts[part].top, view.top),
            std::min(parts[part].right, view.right), std::min(parts[part].bottom, view.bottom) };
        if (clip.left >= clip.right || clip.top >= clip.bottom) {
            continue;
        }
        pieces.clear();
        if (part < edges) {
            pieces.push_back(clip);
        } else {
            wmLayerPartPieces(clip, &pieces);
        }
        for (const WmClip &piece : pieces) {
            if (wmDrawLayerPart(canvas, piece) == -1) {
                return -1;
            }
        }
    }
    return 1;
}

// Brings the layer to what the view shows now; -1 when a tile's art is missing.
static int wmLayerUpdate()
{
    unsigned long long baseKey = wmLayerBaseKey();
    unsigned long long key = wmLayerKey(baseKey, wmWorldOffsetX, wmWorldOffsetY);
    if (gWmLayerValid && key == gWmLayerKey) {
        return 0;
    }
    wmRedrawBegin();
    int moved = gWmLayerValid ? wmLayerRedrawMoved(baseKey) : 0;
    gWmLayerValid = false;
    if (moved == -1 || (moved == 0 && wmDrawLayerPart(gWmLayer.data(), WM_WHOLE_VIEW) == -1)) {
        return -1;
    }
    gWmLayerKey = key;
    gWmLayerOffsetX = wmWorldOffsetX;
    gWmLayerOffsetY = wmWorldOffsetY;
    gWmLayerValid = true;
    return 0;
}

static void wmDrawOverFrame(bool show);

int wmInterfaceRefresh()
{
    if (!wmInterfaceWasInitialized) {
        return 0;
    }
    if (!gWmLayerUsable) {
        wmRedrawBegin();
        if (wmDrawLayerPart(wmBkWinBuf, WM_WHOLE_WINDOW) == -1) {
            wmInterfaceExit();
            return -1;
        }
        wmDrawParty(false);
        wmRefreshInterfaceOverlay(true);
        return 0;
    }
    if (wmLayerUpdate() == -1) {
        wmInterfaceExit();
        return -1;
    }
    // The layer holds the frame outside the view, so the markers go only inside it; the frame's
    // pixels over the view go over them.
    memcpy(wmBkWinBuf, gWmLayer.data(), gWmLayer.size());
    wmDrawParty(true);
    if (gWmFrameInView) {
        wmArtRunsReady(gWmArt[WM_ART_FRAME], nullptr);
        wmArtRunsPaint(wmBkWinBuf, gWmArt[WM_ART_FRAME], 0, 0, WM_WHOLE_VIEW,
            [](unsigned char *dest, const unsigned char *src, int length) {
                wmRunCopy(dest, src, length);
            });
    }
    wmDrawOverFrame(true);
    return 0;
}

static void wmDrawTabs()
{
    const WmArt &strip = gWmArt[WM_ART_TAB_STRIP];
    int offset = std::max(0, std::min(wmGenData.tabsOffsetY, strip.height - 1));
    int rows = std::min(178, strip.height - offset);
    if (strip.width > 9) {
        wmBlit(strip.data + (size_t)offset * strip.width + 9, std::min(119, strip.width - 9), rows,
            strip.width, 501, 135, false);
    }

    int first = wmGenData.tabsOffsetY / WM_TAB_HEIGHT;
    int skip = wmGenData.tabsOffsetY % WM_TAB_HEIGHT;
    for (int k = 0; k < WM_TAB_BUTTONS; k++) {
        int place = first + k;
        if (place < 0 || place >= wmLabelCount) {
            break;
        }
        const AreaInfo *info = wmAreaInfo(wmLabelList[place]);
        if (info == nullptr || info->labelFid == -1) {
            continue;
        }
        CacheEntry *handle = nullptr;
        Art *art = artLock(info->labelFid, &handle);
        unsigned char *data = art != nullptr ? artGetFrameData(art, 0, 0) : nullptr;
        if (data == nullptr) {
            if (handle != nullptr) {
                artUnlock(handle);
            }
            break;
        }
        int width = artGetWidth(art, 0, 0);
        int height = artGetHeight(art, 0, 0);
        int fromRow = k == 0 ? skip : 0;
        int y = k == 0 ? (skip != 0 ? 137 : 138) : 138 + WM_TAB_HEIGHT * k - skip;
        int rowsDrawn = height - fromRow - (k == WM_TAB_BUTTONS - 1 ? 5 : 0);
        if (rowsDrawn > 0) {
            wmBlit(data + (size_t)fromRow * width, width, rowsDrawn, width, 530, y, false);
        }
        artUnlock(handle);
    }

    const WmArt &frame = gWmArt[WM_ART_TAB_FRAME];
    if (frame.width <= 119 && frame.height <= 178) {
        wmArtDraw(frame, 501, 135, true);
    } else {
        wmBlit(frame.data, std::min(119, frame.width), std::min(178, frame.height), frame.width,
            501, 135, true);
    }
}

static void wmDrawFuelGauge()
{
    int filled = (int)((long long)std::max(0, wmGenData.carFuel) * 70 / WORLDMAP_CAR_FUEL_MAX);
    filled = std::min(70, filled) & ~1;
    for (int row = 0; row < 70; row++) {
        int fromBottom = 69 - row;
        unsigned char colour = 14;
        if (fromBottom < filled) {
            colour = (filled - 1 - fromBottom) % 2 == 0 ? 196 : 14;
        }
        wmBkWinBuf[(339 + row) * WM_WINDOW_WIDTH + 500] = colour;
    }
}

void wmRefreshInterfaceOverlay(bool show)
{
    if (!wmInterfaceWasInitialized) {
        return;
    }
    wmArtDraw(gWmArt[WM_ART_FRAME], 0, 0, true);
    wmDrawOverFrame(show);
}

// What the window shows over its frame: the tabs, the dial, the car and the date.
static void wmDrawOverFrame(bool show)
{
    wmDrawTabs();

    const WmArt &dial = gWmArt[WM_ART_DIAL];
    int frames = artGetFrameCount(dial.art);
    gWmDialFrame = frames > 0 ? (gameTimeGetHour() / 100 + 12) % frames : 0;
    unsigned char *dialData = artGetFrameData(dial.art, gWmDialFrame, 0);
    if (dialData != nullptr) {
        wmBlit(dialData, artGetWidth(dial.art, gWmDialFrame, 0),
            artGetHeight(dial.art, gWmDialFrame, 0), artGetWidth(dial.art, gWmDialFrame, 0), 532,
            48, true);
    }

    const WmArt &car = gWmArt[WM_ART_CAR];
    if (wmGenData.isInCar && car.art != nullptr) {
        int frame = wmGenData.carImageFrameIndex;
        unsigned char *data = artGetFrameData(car.art, frame, 0);
        if (data != nullptr) {
            int width = artGetWidth(car.art, frame, 0);
            wmBlit(data, width, artGetHeight(car.art, frame, 0), width, 514, 336, false);
        }
        wmArtDraw(gWmArt[WM_ART_CAR_PANEL], 499, 330, true);
        wmDrawFuelGauge();
    } else {
        wmArtDraw(gWmArt[WM_ART_NO_CAR_PANEL], 495, 330, true);
    }

    wmInterfaceRefreshDate(false);
    if (show) {
        windowRefresh(wmBkWin);
    }
}

static void wmDrawDigit(int digit, int x)
{
    const WmArt &digits = gWmArt[WM_ART_DIGITS];
    if (digits.width < 9 * (digit + 1)) {
        return;
    }
    wmBlit(digits.data + 9 * digit, 9, digits.height, digits.width, x, 12, false);
}

void wmInterfaceRefreshDate(bool show)
{
    if (!wmInterfaceWasInitialized) {
        return;
    }
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    wmDrawDigit(day / 10 % 10, 487);
    wmDrawDigit(day % 10, 496);

    const WmArt &months = gWmArt[WM_ART_MONTHS];
    if (month >= 1 && month <= 12 && months.height >= 15 * (month - 1) + 14) {
        wmBlit(months.data + (size_t)15 * (month - 1) * months.width, std::min(29, months.width),
            14, months.width, 513, 13, false);
    }

    int hour = gameTimeGetHour();
    for (int place = 0; place < 4; place++) {
        int divisor = place == 0 ? 1000 : (place == 1 ? 100 : (place == 2 ? 10 : 1));
        wmDrawDigit(year / divisor % 10, 549 + 9 * place);
        wmDrawDigit(hour / divisor % 10, 594 + 9 * place);
    }

    if (show) {
        Rect rect = { 487, 12, 630, 12 + gWmArt[WM_ART_DIGITS].height };
        windowRefreshRect(wmBkWin, &rect);
    }
}

static void wmTabButtonsEnable(bool enable)
{
    for (int button : gWmTabButtons) {
        if (button != -1) {
            enable ? buttonEnable(button) : buttonDisable(button);
        }
    }
}

// Moves the tab list by its speed, stopping at the target.
static void wmTabsMove()
{
    wmGenData.tabsOffsetY += wmGenData.tabsScrollSpeed;
    bool arrived = wmGenData.tabsScrollSpeed > 0
        ? wmGenData.tabsOffsetY >= wmGenData.tabsScrollTarget
        : wmGenData.tabsOffsetY <= wmGenData.tabsScrollTarget;
    if (arrived) {
        wmGenData.tabsOffsetY = wmGenData.tabsScrollTarget;
    }
    wmRefreshInterfaceOverlay(true);
    if (arrived) {
        wmGenData.tabsScrollSpeed = 0;
        wmTabButtonsEnable(true);
    }
}

void wmInterfaceScrollTabsStart(int delta)
{
    int limit = gWmArt[WM_ART_TAB_STRIP].height - 230;
    if (delta > 0 && wmGenData.tabsOffsetY < limit) {
        wmGenData.tabsScrollTarget = std::min(wmGenData.tabsOffsetY + 7 * delta, limit);
        wmGenData.tabsScrollSpeed = delta;
    } else if (delta < 0 && wmGenData.tabsOffsetY > 0) {
        wmGenData.tabsScrollTarget = std::max(wmGenData.tabsOffsetY + 7 * delta, 0);
        wmGenData.tabsScrollSpeed = delta;
    } else if (wmGenData.tabsScrollSpeed == 0) {
        return;
    }
    wmTabButtonsEnable(false);
    wmTabsMove();
}

void wmInterfaceScrollTabsUpdate()
{
    if (wmGenData.tabsScrollSpeed != 0) {
        wmTabsMove();
    }
}

void wmMouseBkProc()
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    int dx = x == 0 ? -1 : (x == screenGetWidth() - 1 ? 1 : 0);
    int dy = y == 0 ? -1 : (y == screenGetHeight() - 1 ? 1 : 0);
    if (dx == 0 && dy == 0) {
        if (gameMouseGetCursor() != 1) {
            gameMouseSetCursor(1);
        }
        return;
    }

    unsigned int now = _get_bk_time();
    if (now - gWmLastScrollTime > 50) {
        gWmLastScrollTime = now;
        gWmCouldScroll = true;
        if ((dx < 0 && wmWorldOffsetX <= 0) || (dx > 0 && wmWorldOffsetX >= wmGenData.viewportMaxX)
            || (dy < 0 && wmWorldOffsetY <= 0)
            || (dy > 0 && wmWorldOffsetY >= wmGenData.viewportMaxY)) {
            gWmCouldScroll = false;
        }
        wmViewScroll(dx * WM_SCROLL_STEP, dy * WM_SCROLL_STEP);
        wmInterfaceRefresh();
    }

    // up-left, up, up-right / left, -, right / down-left, down, down-right
    static const int kCursors[3][3] = { { 4, 5, 6 }, { 11, 1, 7 }, { 10, 9, 8 } };
    int cursor = kCursors[dy + 1][dx + 1] + (gWmCouldScroll ? 0 : 8);
    if (gameMouseGetCursor() != cursor) {
        gameMouseSetCursor(cursor);
    }
}

static bool wmTabsNameLess(int a, int b)
{
    return compat_stricmp(wmAreaInfoList[a].name, wmAreaInfoList[b].name) < 0;
}

static int wmTabsBuild()
{
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo *info = &wmAreaInfoList[area];
        if (info->visitedState == 0 || !wmAreaIsOn(info) || info->labelFid == -1) {
            continue;
        }
        if (wmLabelCount % 10 == 0) {
            int *list = (int *)internal_realloc(wmLabelList, sizeof(int) * (wmLabelCount + 10));
            if (list == nullptr) {
                return -1;
            }
            wmLabelList = list;
        }
        wmLabelList[wmLabelCount++] = area;
    }
    if (wmLabelCount > 0) {
        std::stable_sort(wmLabelList, wmLabelList + wmLabelCount, wmTabsNameLess);
    }
    return 0;
}

static int wmButtonAdd(int x, int y, int code, int upSlot, int downSlot)
{
    const WmArt &up = gWmArt[upSlot];
    return screenKitButton(wmBkWin, x, y, up.width, up.height, code, up.data, gWmArt[downSlot].data,
        SCREEN_KIT_SOUNDS_RED);
}

int wmInterfaceInit()
{
    if (wmInterfaceWasInitialized) {
        return 0;
    }
    wmBkWin = windowCreate((screenGetWidth() - WM_WINDOW_WIDTH) / 2,
        (screenGetHeight() - WM_WINDOW_HEIGHT) / 2, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT,
        _colorTable[0], WINDOW_TOP_LAYER);
    if (wmBkWin == -1) {
        debugPrint("\nwmInterfaceInit: can't create the window");
        return wmInterfaceExit(), -1;
    }
    wmBkWinBuf = windowGetBuffer(wmBkWin);

    for (int slot = 0; slot < WM_ART_COUNT; slot++) {
        if (slot == WM_ART_CAR && !wmGenData.isInCar) {
            continue;
        }
        if (!wmArtLock(kWmArtIndexes[slot], &gWmArt[slot])) {
            return wmInterfaceExit(), -1;
        }
    }
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    wmBlit(frame.data, frame.width, frame.height, frame.width, 0, 0, false);

    bool buttons = wmButtonAdd(519, 439, 'T', WM_ART_RED_UP, WM_ART_RED_DOWN) != -1
        && wmButtonAdd(480, 137, 397, WM_ART_TABS_UP_UP, WM_ART_TABS_UP_DOWN) != -1
        && wmButtonAdd(480, 152, 401, WM_ART_TABS_DOWN_UP, WM_ART_TABS_DOWN_DOWN) != -1;
    for (int k = 0; buttons && k < WM_TAB_BUTTONS; k++) {
        gWmTabButtons[k] =
            wmButtonAdd(508, 138 + WM_TAB_HEIGHT * k, 350 + k, WM_ART_RED_UP, WM_ART_RED_DOWN);
        buttons = gWmTabButtons[k] != -1;
    }
    if (!buttons) {
        debugPrint("\nwmInterfaceInit: can't create the buttons");
        return wmInterfaceExit(), -1;
    }

    gWmCouldScroll = true;
    gWmLastScrollTime = 0;
    tickersAdd(wmMouseBkProc);
    if (wmTabsBuild() == -1) {
        debugPrint("\nwmInterfaceInit: no memory for the tab list");
        return wmInterfaceExit(), -1;
    }
    gWmTileArt.assign(wmMaxTileNum > 0 ? wmMaxTileNum : 0, WmArt {});
    wmLayersBegin();
    wmInterfaceWasInitialized = true;
    return wmInterfaceRefresh();
}

int wmInterfaceExit()
{
    tickersRemove(wmMouseBkProc);
    if (wmBkWin != -1) {
        windowDestroy(wmBkWin);  // its buttons go with it
        wmBkWin = -1;
    }
    wmBkWinBuf = nullptr;
    for (int &button : gWmTabButtons) {
        button = -1;
    }
    for (WmArt &art : gWmArt) {
        wmArtUnlock(&art);
    }
    for (size_t tile = 0; tile < gWmTileArt.size(); tile++) {
        if (gWmTileArt[tile].handle != nullptr && (int)tile < wmMaxTileNum) {
            internal_free(wmTileInfoList[tile].walkMaskData);
            wmTileInfoList[tile].walkMaskData = nullptr;
        }
        wmArtUnlock(&gWmTileArt[tile]);
    }
    gWmTileArt.clear();
    wmLayersFree();

    wmGenData.encounterIconIsVisible = false;
    wmGenData.encounterMapId = -1;
    wmGenData.encounterTableId = -1;
    wmGenData.encounterEntryId = -1;

    interfaceBarShow();
    tileEnable();
    screenKitLeave(&gWmKit);
    internal_free(wmLabelList);
    wmLabelList = nullptr;
    wmLabelCount = 0;
    wmInterfaceWasInitialized = false;
    gWmDialFrame = -1;
    scriptsEnable();
    return 0;
}

// ---- The loop ----

// Leaves the screen: -1 when the window could not be released (the palette is then set at once).
static int wmWorldMapClose(int rc)
{
    if (wmInterfaceExit() == -1) {
        gWmFaded = false;
        paletteSetEntries(_cmap);
        return -1;
    }
    if (gWmFaded) {
        paletteFadeTo(_cmap);
        gWmFaded = false;
    }
    return rc;
}

static void wmFadeOut()
{
    if (!gWmFaded) {
        paletteFadeTo(gPaletteBlack);
        gWmFaded = true;
    }
}

static int wmWorldMapFunc(bool townMap)
{
    ScopedGameMode mode(GAME_MODE_WORLDMAP);
    wmFadeOut();
    wmLastRndTime = getTicks();
    _map_save_in_game(true);
    _gsound_background_play_level_music(wmGenData.isInCar ? "20car" : "23world", 12);

    interfaceBarHide();
    tileDisable();
    // The map's exit scripts above run with the map view still going.
    screenKitEnter(&gWmKit, 0, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    fontSetCurrent(101);
    if (gIsoWindow != -1) {
        unsigned char *buffer = windowGetBuffer(gIsoWindow);
        int width = windowGetWidth(gIsoWindow);
        if (buffer != nullptr) {
            bufferFill(buffer, width, windowGetHeight(gIsoWindow), width, _colorTable[0]);
        }
        windowRefresh(gIsoWindow);
    }
    animationStop();

    if (wmInterfaceInit() == -1) {
        return wmWorldMapClose(-1);
    }
    scriptsDisable();
    _scr_remove_all();
    if (gWmFaded) {
        paletteFadeTo(_cmap);
        gWmFaded = false;
    }

    wmGenData.currentAreaId = wmAreaAtPoint(wmGenData.worldPosX + 22, wmGenData.worldPosY + 21);
    gWmLastHealTime = 0;
    debugPrint("\nwmWorldMap: the party at (%d, %d), area %d", wmGenData.worldPosX,
        wmGenData.worldPosY, wmGenData.currentAreaId);
    int map = -1;
    int rc = townMap ? wmInterfaceHandleKey('T', &map) : 0;
    while (rc == 0 && map == -1) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        korva_gl_scr_process_worldmap();
        unsigned int now = getTicks();
        int mouseX;
        int mouseY;
        mouseGetPositionInWindow(wmBkWin, &mouseX, &mouseY);
        if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
            code = -1;
        }
        _scriptsCheckGameEvents(nullptr, wmBkWin);
        if (_game_user_wants_to_quit != 0) {
            break;
        }

        int event = mouseGetEvent();
        if (wmGenData.isWalking) {
            int travel = wmPartyTravelFrame(now);
            if (travel != 0) {
                rc = travel == 1 ? 0 : -1;
                break;
            }
        }
        rc = wmInterfaceHandleMouse(event, mouseX, mouseY, &map);
        wmInterfaceScrollTabsUpdate();
        if (rc == 0 && map == -1) {
            rc = wmInterfaceHandleKey(code, &map);
        }
        if ((event & MOUSE_EVENT_WHEEL) != 0) {
            int wheelX;
            int wheelY;
            mouseGetWheel(&wheelX, &wheelY);
            wmInterfaceHandleWheel(mouseX, mouseY, wheelX, wheelY);
        }
        if (!wmInterfaceWasInitialized) {
            rc = -1;  // a tile's art went missing
        }
        if (rc == 0 && map == -1) {
            screenKitEndFrame();
        }
    }

    if (rc == 0 && map != -1) {
        debugPrint("\nwmWorldMap: entering map %d", map);
        wmFadeOut();
        mapLoadById(map);
    }
    return wmWorldMapClose(rc);
}

int wmWorldMap()
{
    wmSeamProbe("wmWorldMap", -1);
    return wmWorldMapFunc(false);
}

int wmTownMap()
{
    wmSeamProbe("wmTownMap", -1);
    return wmWorldMapFunc(true);
}
