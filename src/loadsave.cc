// SAVE.DAT, big-endian, text fields NUL-padded:
//   0     24  "ASHVALE SAVE FILE" and seven NULs
//   24    2+2 version 1.2, then the release letter 'R' (1)
//   29    32  player's name (no NUL at 32 characters)      61  30  description, byte 29 NUL
//   91    2x3 real day, month, year                        97  4   real hour + minute (0..82)
//   101   2x3 game month, day, year                        107 4   game ticks
//   111   2   elevation                                    113 2   map index
//   115   16  map file name as NAME.SAV                    131 29792 thumbnail 224 x 133
//   29923 128 reserved zeros
//   30051     the records of the 27 save handlers, back to back
#include "loadsave.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "automap.h"
#include "character_editor.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "file_utils.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "interface.h"
#include "item.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "korva_global_vars.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "preferences.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tabrix.h"
#include "tile.h"
#include "trait.h"
#include "worldmap.h"

SaveSlotHeader _LSData[LSG_SLOT_COUNT];
int _LSstatus[LSG_SLOT_COUNT];
int _slot_cursor;
int _ls_error_code;
unsigned char gLoadSaveThumbnail[LSG_THUMBNAIL_SIZE];

int quickSaveSlots;
bool autoQuickSaveSlots;
bool _quick_done;

static bool _loadingGame;
static XFile *_flptr;                                // the save file being read or written
static LoadSaveClockProc *gLoadSaveClock;            // null: the platform clock
static LoadSaveFailureProbe *gLoadSaveFailureProbe;  // null: nothing fails on purpose

static constexpr char LSG_SIGNATURE[] = "ASHVALE SAVE FILE";
static constexpr int LSG_SIGNATURE_SIZE = 24;
static constexpr int LSG_SIGNATURE_COMPARED = 18;  // the text and its NUL
static constexpr int LSG_RESERVED_SIZE = 128;
static constexpr int LSG_MAP_NAME_MAX = 15;  // fits a map header's 16-byte name
static constexpr const char *LSG_FOLDER_SUFFIXES[] = { "", ".NEW", ".OLD" };

SaveLoadHandler *_master_save_list[LSG_HANDLER_COUNT] = {
    _DummyFunc,
    _SaveObjDudeCid,
    scriptsSaveGameGlobalVars,
    _GameMap2Slot,
    scriptsSaveGameGlobalVars,
    _obj_save_dude,
    critterSave,
    killsSave,
    skillsSave,
    randomSave,
    perksSave,
    combatSave,
    aiSave,
    statsSave,
    itemsSave,
    traitsSave,
    automapSave,
    preferencesSave,
    characterEditorSave,
    wmWorldMap_save,
    tabrixSave,
    gameMoviesSave,
    skillsUsageSave,
    partyMembersSave,
    queueSave,
    interfaceSave,
    _DummyFunc,
};

SaveLoadHandler *_master_load_list[LSG_HANDLER_COUNT] = {
    _PrepLoad,
    _LoadObjDudeCid,
    scriptsLoadGameGlobalVars,
    _SlotMap2Game,
    scriptsSkipGameGlobalVars,
    _obj_load_dude,
    critterLoad,
    killsLoad,
    skillsLoad,
    randomLoad,
    perksLoad,
    combatLoad,
    aiLoad,
    statsLoad,
    itemsLoad,
    traitsLoad,
    automapLoad,
    preferencesLoad,
    characterEditorLoad,
    wmWorldMap_load,
    tabrixLoad,
    gameMoviesLoad,
    skillsUsageLoad,
    partyMembersLoad,
    queueLoad,
    interfaceLoad,
    _EndLoad,
};

bool _isLoadingGame()
{
    return _loadingGame;
}

void lsgSetClock(LoadSaveClockProc *proc)
{
    gLoadSaveClock = proc;
}

void lsgSetFailureProbe(LoadSaveFailureProbe *probe)
{
    gLoadSaveFailureProbe = probe;
}

// Names reach here from map records, scripts and prototype lists: nothing outside the folder
// may be touched.
static bool loadsaveIsPlainFileName(const char *name)
{
    if (name[0] == '\0' || strpbrk(name, "\\/:") != nullptr) {
        return false;
    }
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

static const char *loadsaveBaseName(const char *path)
{
    const char *base = path;
    for (const char *ch = path; *ch != '\0'; ch++) {
        if (*ch == '\\' || *ch == '/') {
            base = ch + 1;
        }
    }
    return base;
}

// "<master_patches>\<rest>", anchored so that the file API opens exactly that file rather than
// searching its folders.
static bool loadsavePatchesPath(char *path, size_t size, const char *rest)
{
    const char *patches = settings.system.master_patches.c_str();
    bool anchored = patches[0] == '/' || patches[0] == '\\' || patches[0] == '.'
        || (patches[0] != '\0' && patches[1] == ':');
    int length = snprintf(path, size, "%s%s\\%s", anchored ? "" : ".\\", patches, rest);
    return length >= 0 && (size_t)length < size;
}

bool lsgPatchesPath(char *path, size_t size, const char *rest)
{
    return loadsavePatchesPath(path, size, rest);
}

int lsgBuildSlotPath(char *path, size_t size, int slot, LoadSaveFolder folder, const char *name)
{
    if (slot < 0 || slot >= LSG_SLOT_COUNT || folder < LSG_FOLDER_SLOT || folder > LSG_FOLDER_OLD
        || name == nullptr) {
        return -1;
    }
    char rest[COMPAT_MAX_PATH];
    int length = snprintf(rest, sizeof(rest), "SAVEGAME\\SLOT%.2d%s%s%s", slot + 1,
        LSG_FOLDER_SUFFIXES[folder], name[0] != '\0' ? "\\" : "", name);
    if (length < 0 || length >= (int)sizeof(rest)) {
        return -1;
    }
    return loadsavePatchesPath(path, size, rest) ? 0 : -1;
}

static bool loadsaveExists(const char *path)
{
    return compat_access(path, F_OK) == 0;
}

static bool loadsaveStep(LoadSaveStep step)
{
    return gLoadSaveFailureProbe == nullptr || !gLoadSaveFailureProbe(step);
}

static bool loadsaveWrite(XFile *stream, const void *buffer, size_t size)
{
    return loadsaveStep(LSG_STEP_WRITE) && fileWrite(buffer, 1, size, stream) == size;
}

static bool loadsaveWriteInt16(XFile *stream, short value)
{
    return loadsaveStep(LSG_STEP_WRITE) && fileWriteInt16(stream, value) == 0;
}

static bool loadsaveWriteInt32(XFile *stream, int value)
{
    return loadsaveStep(LSG_STEP_WRITE) && fileWriteInt32(stream, value) == 0;
}

// The file is closed whatever the probe says; a close that fails lost buffered bytes.
static bool loadsaveClose(XFile *stream)
{
    int rc = fileClose(stream);
    return loadsaveStep(LSG_STEP_CLOSE) && rc == 0;
}

static bool loadsaveCopy(const char *from, const char *to)
{
    if (!loadsaveStep(LSG_STEP_COPY) || fileCopyCompressed(from, to) != 0) {
        debugPrint("\nLOADSAVE: ** Error copying %s to %s! **\n", from, to);
        return false;
    }
    return true;
}

static bool loadsaveRename(const char *from, const char *to)
{
    return loadsaveStep(LSG_STEP_RENAME) && compat_rename(from, to) == 0;
}

static bool loadsaveRemoveFolder(const char *path)
{
    return loadsaveStep(LSG_STEP_REMOVE) && compat_remove_folder(path) == 0;
}

static bool loadsaveMakeFolder(const char *path)
{
    return loadsaveStep(LSG_STEP_MKDIR) && compat_mkdir(path) == 0;
}

int lsgRecoverSlot(int slot)
{
    char slotPath[COMPAT_MAX_PATH];
    char tempPath[COMPAT_MAX_PATH];
    char oldPath[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(slotPath, sizeof(slotPath), slot, LSG_FOLDER_SLOT, "") == -1
        || lsgBuildSlotPath(tempPath, sizeof(tempPath), slot, LSG_FOLDER_TEMP, "") == -1
        || lsgBuildSlotPath(oldPath, sizeof(oldPath), slot, LSG_FOLDER_OLD, "") == -1) {
        return -1;
    }

    // An unfinished new save never counts.
    if (loadsaveExists(tempPath) && !loadsaveRemoveFolder(tempPath)) {
        debugPrint("\nLOADSAVE: ** Can't remove the unfinished save %s! **\n", tempPath);
        return -1;
    }

    bool hasSlot = loadsaveExists(slotPath);
    bool hasOld = loadsaveExists(oldPath);
    if (!hasSlot && hasOld) {
        // Stopped between the two renames: the former save is the whole one.
        if (!loadsaveRename(oldPath, slotPath)) {
            debugPrint("\nLOADSAVE: ** Can't put back the save %s! **\n", oldPath);
            return -1;
        }
        debugPrint("\nLOADSAVE: Put back the save of slot #%d.\n", slot + 1);
    } else if (hasSlot && hasOld) {
        if (!loadsaveRemoveFolder(oldPath)) {
            debugPrint("\nLOADSAVE: ** Can't remove the former save %s! **\n", oldPath);
            return -1;
        }
    }
    return 0;
}

static bool loadsaveClock(struct tm *out)
{
    if (gLoadSaveClock != nullptr) {
        return gLoadSaveClock(out);
    }
    time_t now = time(nullptr);
    return localtime_r(&now, out) != nullptr;
}

// Fills header with what it writes to _flptr; 0, or -1 (logged) at the first failed write.
static int lsgSaveHeaderInSlot(SaveSlotHeader *header)
{
    _ls_error_code = 4;

    memset(header->signature, 0, sizeof(header->signature));
    strcpy(header->signature, LSG_SIGNATURE);
    header->versionMajor = 1;
    header->versionMinor = 2;
    header->versionRelease = 'R';

    char name[LSG_CHARACTER_NAME_SIZE + 1] = { 0 };
    const char *dudeName = critterGetName(gDude);
    if (dudeName != nullptr) {
        memcpy(name, dudeName, strnlen(dudeName, LSG_CHARACTER_NAME_SIZE));
    }
    memcpy(header->characterName, name, sizeof(name));

    char description[LSG_DESCRIPTION_SIZE + 1] = { 0 };
    memcpy(
        description, header->description, strnlen(header->description, LSG_DESCRIPTION_SIZE - 1));
    memcpy(header->description, description, sizeof(description));

    struct tm now = {};
    if (!loadsaveClock(&now)) {
        memset(&now, 0, sizeof(now));
    }
    header->fileDay = (short)now.tm_mday;
    header->fileMonth = (short)(now.tm_mon + 1);
    header->fileYear = (short)(now.tm_year + 1900);
    header->fileTime = now.tm_hour + now.tm_min;

    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    header->gameMonth = (short)month;
    header->gameDay = (short)day;
    header->gameYear = (short)year;
    header->gameTime = gameTimeGetTime();
    header->elevation = (short)gElevation;
    header->map = (short)mapGetCurrentMap();

    char mapName[MAP_NAME_SIZE + 1] = { 0 };
    memcpy(mapName, gMapHeader.name, MAP_NAME_SIZE);
    char savedName[COMPAT_MAX_PATH];
    _strmfe(savedName, mapName, "SAV");
    char fileName[LSG_MAP_FILE_NAME_SIZE + 1] = { 0 };
    memcpy(fileName, savedName, strnlen(savedName, LSG_MAP_FILE_NAME_SIZE));
    memcpy(header->fileName, fileName, sizeof(fileName));

    static const unsigned char reserved[LSG_RESERVED_SIZE] = { 0 };
    XFile *stream = _flptr;
    bool ok = loadsaveWrite(stream, header->signature, LSG_SIGNATURE_SIZE)
        && loadsaveWriteInt16(stream, header->versionMajor)
        && loadsaveWriteInt16(stream, header->versionMinor)
        && loadsaveWrite(stream, &header->versionRelease, 1)
        && loadsaveWrite(stream, header->characterName, LSG_CHARACTER_NAME_SIZE)
        && loadsaveWrite(stream, header->description, LSG_DESCRIPTION_SIZE)
        && loadsaveWriteInt16(stream, header->fileDay)
        && loadsaveWriteInt16(stream, header->fileMonth)
        && loadsaveWriteInt16(stream, header->fileYear)
        && loadsaveWriteInt32(stream, header->fileTime)
        && loadsaveWriteInt16(stream, header->gameMonth)
        && loadsaveWriteInt16(stream, header->gameDay)
        && loadsaveWriteInt16(stream, header->gameYear)
        && loadsaveWriteInt32(stream, (int)header->gameTime)
        && loadsaveWriteInt16(stream, header->elevation) && loadsaveWriteInt16(stream, header->map)
        && loadsaveWrite(stream, header->fileName, LSG_MAP_FILE_NAME_SIZE)
        && loadsaveWrite(stream, gLoadSaveThumbnail, LSG_THUMBNAIL_SIZE)
        && loadsaveWrite(stream, reserved, LSG_RESERVED_SIZE);
    if (!ok) {
        debugPrint("\nLOADSAVE: ** Error writing save game header! **\n");
        debugPrint("LOADSAVE: Save file header size written: %d bytes.\n", (int)fileTell(stream));
        return -1;
    }

    _ls_error_code = 0;
    return 0;
}

int lsgLoadHeaderInSlot(int slot)
{
    _ls_error_code = 3;
    if (slot < 0 || slot >= LSG_SLOT_COUNT || _flptr == nullptr) {
        return -1;
    }

    SaveSlotHeader *header = &_LSData[slot];
    XFile *stream = _flptr;

    memset(header->signature, 0, sizeof(header->signature));
    if (fileRead(header->signature, 1, LSG_SIGNATURE_SIZE, stream) != LSG_SIGNATURE_SIZE) {
        return -1;
    }
    if (memcmp(header->signature, LSG_SIGNATURE, LSG_SIGNATURE_COMPARED) != 0) {
        debugPrint("\nLOADSAVE: ** Invalid save file on load! **\n");
        _ls_error_code = 2;
        return -1;
    }

    if (fileReadInt16(stream, &header->versionMajor) == -1
        || fileReadInt16(stream, &header->versionMinor) == -1
        || fileReadUInt8(stream, &header->versionRelease) == -1) {
        return -1;
    }
    if (header->versionMajor != 1 || header->versionMinor != 2 || header->versionRelease != 'R') {
        debugPrint("\nLOADSAVE: Load slot #%d Version: %d.%d%c\n", slot, header->versionMajor,
            header->versionMinor, header->versionRelease);
        _ls_error_code = 1;
        return -1;
    }

    memset(header->characterName, 0, sizeof(header->characterName));
    memset(header->description, 0, sizeof(header->description));
    memset(header->fileName, 0, sizeof(header->fileName));
    int fileTime = 0;
    int gameTime = 0;
    bool ok = fileRead(header->characterName, 1, LSG_CHARACTER_NAME_SIZE, stream)
            == LSG_CHARACTER_NAME_SIZE
        && fileRead(header->description, 1, LSG_DESCRIPTION_SIZE, stream) == LSG_DESCRIPTION_SIZE
        && fileReadInt16(stream, &header->fileDay) == 0
        && fileReadInt16(stream, &header->fileMonth) == 0
        && fileReadInt16(stream, &header->fileYear) == 0 && fileReadInt32(stream, &fileTime) == 0
        && fileReadInt16(stream, &header->gameMonth) == 0
        && fileReadInt16(stream, &header->gameDay) == 0
        && fileReadInt16(stream, &header->gameYear) == 0 && fileReadInt32(stream, &gameTime) == 0
        && fileReadInt16(stream, &header->elevation) == 0
        && fileReadInt16(stream, &header->map) == 0
        && fileRead(header->fileName, 1, LSG_MAP_FILE_NAME_SIZE, stream) == LSG_MAP_FILE_NAME_SIZE;
    header->fileTime = fileTime;
    header->gameTime = (unsigned int)gameTime;
    if (!ok) {
        return -1;
    }

    // A seek goes past the end without complaint: a file cut in the thumbnail is not whole.
    long end = fileTell(stream) + LSG_THUMBNAIL_SIZE + LSG_RESERVED_SIZE;
    if (end != LSG_HEADER_SIZE || fileGetSize(stream) < end
        || fileSeek(stream, LSG_THUMBNAIL_SIZE + LSG_RESERVED_SIZE, SEEK_CUR) != 0) {
        return -1;
    }

    _ls_error_code = 0;
    return 0;
}

int lsgReadSlotStatus(int slot)
{
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, "SAVE.DAT") == -1) {
        return -1;
    }
    lsgRecoverSlot(slot);

    if (!loadsaveExists(path)) {
        _LSstatus[slot] = LSG_SLOT_EMPTY;
        return _LSstatus[slot];
    }

    _flptr = fileOpen(path, "rb");
    if (_flptr == nullptr) {
        debugPrint("\nLOADSAVE: ** Error opening save  game for reading! **\n");
        return -1;
    }

    if (lsgLoadHeaderInSlot(slot) == 0) {
        _LSstatus[slot] = LSG_SLOT_VALID;
    } else if (_ls_error_code == 1) {
        debugPrint("LOADSAVE: ** save file #%d is an older version! **\n", slot);
        _LSstatus[slot] = LSG_SLOT_OLDER_VERSION;
    } else {
        debugPrint("LOADSAVE: ** Save file #%d corrupt! **", slot);
        _LSstatus[slot] = LSG_SLOT_CORRUPT;
    }

    fileClose(_flptr);
    _flptr = nullptr;
    return _LSstatus[slot];
}

int _GetSlotList()
{
    for (int slot = 0; slot < LSG_SLOT_COUNT; slot++) {
        if (lsgReadSlotStatus(slot) == -1) {
            return -1;
        }
    }
    return LSG_SLOT_COUNT;
}

int _DummyFunc(XFile *)
{
    return 0;
}

int _SaveObjDudeCid(XFile *stream)
{
    if (gDude == nullptr) {
        return -1;
    }
    return fileWriteInt32(stream, gDude->cid);
}

int _LoadObjDudeCid(XFile *stream)
{
    int cid;
    if (gDude == nullptr || fileReadInt32(stream, &cid) == -1) {
        return -1;
    }
    gDude->cid = cid;
    return 0;
}

// Prototypes of party members are copied only when the game changed them: an untouched one is
// read from the game's own data and has no working copy. Calls visit with each party
// prototype's "proto\\critters|items\\NAME" until it answers false; false then.
template <typename Visit> static bool loadsaveForEachPartyProto(Visit visit)
{
    if (gPartyMemberPids == nullptr) {
        return true;
    }

    for (int index = 1; index < gPartyMemberDescriptionsLength; index++) {
        int pid = gPartyMemberPids[index];
        if (pid == -2) {
            continue;
        }
        char name[256];
        if (_proto_list_str(pid, name) != 0) {
            continue;
        }
        if (!loadsaveIsPlainFileName(name)) {
            debugPrint("\nLOADSAVE: refused the prototype file name %s\n", name);
            continue;
        }

        char relative[COMPAT_MAX_PATH + 32];  // the joined paths check the length
        snprintf(relative, sizeof(relative), "proto\\%s\\%s",
            (pid >> 24) == 1 ? "critters" : "items", name);
        if (!visit(relative)) {
            return false;
        }
    }
    return true;
}

static int loadsaveCopyPartyProtos(int slot)
{
    bool ok = loadsaveForEachPartyProto([slot](const char *relative) {
        char from[COMPAT_MAX_PATH];
        char to[COMPAT_MAX_PATH];
        if (!loadsavePatchesPath(from, sizeof(from), relative)
            || lsgBuildSlotPath(to, sizeof(to), slot, LSG_FOLDER_TEMP, relative) == -1) {
            return false;
        }
        return !loadsaveExists(from) || loadsaveCopy(from, to);
    });
    return ok ? 0 : -1;
}

// The working maps in list order; false when they cannot be listed or there are none.
static bool loadsaveListMaps(std::vector<std::string> &maps)
{
    char pattern[COMPAT_MAX_PATH];
    if (!loadsavePatchesPath(pattern, sizeof(pattern), "MAPS\\*.SAV")) {
        return false;
    }
    char **names = nullptr;
    int count = fileNameListInit(pattern, &names, 0, 0);
    for (int index = 0; index < count; index++) {
        const char *name = loadsaveBaseName(names[index]);
        // The loader reads a name into a map header's 16 bytes.
        if (strlen(name) > LSG_MAP_NAME_MAX) {
            debugPrint("\nLOADSAVE: map file name too long, not saved: %s\n", name);
            continue;
        }
        maps.push_back(name);
    }
    fileNameListFree(&names, 0);
    return !maps.empty();
}

// Writes into the slot's new folder, which the save swaps in whole.
int _GameMap2Slot(XFile *stream)
{
    if (_partyMemberPrepSave() == -1 || _map_save_in_game(false) == -1) {
        return -1;
    }

    int slot = _slot_cursor;
    if (loadsaveCopyPartyProtos(slot) == -1) {
        return -1;
    }

    std::vector<std::string> maps;
    if (!loadsaveListMaps(maps)) {
        debugPrint("\nLOADSAVE: ** No saved map to save! **\n");
        return -1;
    }
    if (!loadsaveWriteInt32(stream, (int)maps.size())) {
        return -1;
    }

    for (const std::string &name : maps) {
        if (!loadsaveWrite(stream, name.c_str(), name.size() + 1)) {
            return -1;
        }
        char from[COMPAT_MAX_PATH];
        char to[COMPAT_MAX_PATH];
        std::string relative = "MAPS\\" + name;
        if (!loadsavePatchesPath(from, sizeof(from), relative.c_str())
            || lsgBuildSlotPath(to, sizeof(to), slot, LSG_FOLDER_TEMP, name.c_str()) == -1
            || !loadsaveCopy(from, to)) {
            return -1;
        }
    }

    char automap[COMPAT_MAX_PATH];
    char automapCopy[COMPAT_MAX_PATH];
    if (!loadsavePatchesPath(automap, sizeof(automap), "MAPS\\AUTOMAP.DB")
        || lsgBuildSlotPath(automapCopy, sizeof(automapCopy), slot, LSG_FOLDER_TEMP, "AUTOMAP.SAV")
            == -1) {
        return -1;
    }
    // No automap database yet is an empty one, recorded as size 0 with no copy.
    int automapSize = 0;
    if (loadsaveExists(automap)) {
        if (!loadsaveCopy(automap, automapCopy)) {
            return -1;
        }
        XFile *automapStream = fileOpen(automap, "rb");
        if (automapStream == nullptr) {
            return -1;
        }
        automapSize = (int)fileGetSize(automapStream);
        fileClose(automapStream);
    }
    if (!loadsaveWriteInt32(stream, automapSize)) {
        return -1;
    }

    _partyMemberUnPrepSave();
    return 0;
}

static void loadsaveShowMessage(int number)
{
    MessageList messageList;
    MessageListItem item;
    item.number = number;
    bool shown = false;
    if (messageListInit(&messageList)) {
        if (messageListLoad(&messageList, "game\\LSGAME.MSG")
            && messageListGetItem(&messageList, &item)) {
            displayMonitorAddMessage(item.text);
            shown = true;
        }
        messageListFree(&messageList);
    }
    if (!shown) {
        debugPrint("\nError: Couldn't find LoadSave Message!");
    }
}

int _PrepLoad(XFile *)
{
    gameReset();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    gMapHeader.name[0] = '\0';
    gameTimeSetTime(_LSData[_slot_cursor].gameTime);
    return 0;
}

// Saves are traded: a name from one must be a plain "NAME.SAV" so that nothing outside the maps
// folder is copied or loaded.
static bool loadsaveIsSavedMapName(const char *name)
{
    size_t length = strlen(name);
    return loadsaveIsPlainFileName(name) && length > 4 && length <= LSG_MAP_NAME_MAX
        && compat_stricmp(name + length - 4, ".SAV") == 0;
}

// Removes what the game writes into the working folder; loose prototypes of patches and mods
// beside the party's stay.
static void loadsaveEraseWorkingFiles(bool withPartyProtos)
{
    _MapDirErase("MAPS\\", "SAV");
    _MapDirEraseFile_("MAPS\\", "AUTOMAP.DB");
    if (withPartyProtos) {
        loadsaveForEachPartyProto([](const char *relative) {
            const char *name = loadsaveBaseName(relative);
            std::string folder(relative, name - relative);
            _MapDirEraseFile_(folder.c_str(), name);
            return true;
        });
    }
}

static bool loadsaveEnsureFolder(const char *relative)
{
    char path[COMPAT_MAX_PATH];
    if (!loadsavePatchesPath(path, sizeof(path), relative)) {
        return false;
    }
    return loadsaveExists(path) || compat_mkdir(path) == 0;
}

static int loadsaveRestorePartyProtos(int slot)
{
    if (!loadsaveEnsureFolder("proto") || !loadsaveEnsureFolder("proto\\critters")
        || !loadsaveEnsureFolder("proto\\items")) {
        return -1;
    }
    bool ok = loadsaveForEachPartyProto([slot](const char *relative) {
        char from[COMPAT_MAX_PATH];
        char to[COMPAT_MAX_PATH];
        if (lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, relative) == -1
            || !loadsavePatchesPath(to, sizeof(to), relative)) {
            return false;
        }
        // A prototype the game never changed was not saved.
        return !loadsaveExists(from) || _gzdecompress_file(from, to) == 0;
    });
    return ok ? 0 : -1;
}

// The slot's database, or a fresh one when the slot has none or its copy is not sound: a broken
// database would refuse every later automap of the game.
static int loadsaveRestoreAutomap(int slot)
{
    char from[COMPAT_MAX_PATH];
    char to[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, "AUTOMAP.SAV") == -1
        || !loadsavePatchesPath(to, sizeof(to), "MAPS\\AUTOMAP.DB")) {
        return -1;
    }
    if (loadsaveExists(from)) {
        if (fileCopyDecompressed(from, to) != 0) {
            return -1;
        }
        if (automapGetHeader(nullptr) == 0) {
            return 0;
        }
        debugPrint("\nLOADSAVE: the slot's automap database is not sound, started anew.\n");
    }
    return automapCreate();
}

int _SlotMap2Game(XFile *stream)
{
    debugPrint("LOADSAVE: in SlotMap2Game\n");

    int count;
    if (fileReadInt32(stream, &count) == -1) {
        debugPrint("LOADSAVE: returning 1\n");
        return -1;
    }
    if (count <= 0) {
        debugPrint("LOADSAVE: returning 2\n");
        return -1;
    }

    int slot = _slot_cursor;
    loadsaveEraseWorkingFiles(true);

    if (loadsaveRestorePartyProtos(slot) == -1) {
        debugPrint("LOADSAVE: returning 6\n");
        return -1;
    }

    if (!loadsaveEnsureFolder("MAPS")) {
        debugPrint("LOADSAVE: returning 7\n");
        return -1;
    }
    for (int index = 0; index < count; index++) {
        char name[LSG_MAP_FILE_NAME_SIZE];
        int length = 0;
        int ch = 0;
        while (length < LSG_MAP_FILE_NAME_SIZE && (ch = fileReadChar(stream)) > 0) {
            name[length++] = (char)ch;
        }
        if (ch == -1) {
            // Cut inside the list: the size below cannot be read.
            break;
        }
        if (length == LSG_MAP_FILE_NAME_SIZE) {
            debugPrint("\nLOADSAVE: ** Map name without its end in the list! **\n");
            debugPrint("LOADSAVE: returning 7\n");
            return -1;
        }
        name[length] = '\0';
        if (!loadsaveIsSavedMapName(name)) {
            debugPrint("\nLOADSAVE: ** Refused the map name %s! **\n", name);
            debugPrint("LOADSAVE: returning 7\n");
            return -1;
        }

        char from[COMPAT_MAX_PATH];
        char to[COMPAT_MAX_PATH];
        std::string relative = std::string("MAPS\\") + name;
        if (lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, name) == -1
            || !loadsavePatchesPath(to, sizeof(to), relative.c_str())
            || _gzdecompress_file(from, to) != 0) {
            debugPrint("LOADSAVE: returning 7\n");
            return -1;
        }
    }

    if (loadsaveRestoreAutomap(slot) == -1) {
        debugPrint("LOADSAVE: returning 8\n");
        return -1;
    }

    int automapSize;
    if (fileReadInt32(stream, &automapSize) == -1) {
        debugPrint("LOADSAVE: returning 9\n");
        return -1;
    }

    char mapName[LSG_MAP_FILE_NAME_SIZE + 1];
    memcpy(mapName, _LSData[slot].fileName, sizeof(mapName));
    mapName[LSG_MAP_FILE_NAME_SIZE] = '\0';
    if (!loadsaveIsSavedMapName(mapName)) {
        debugPrint("\nLOADSAVE: ** Refused the map name %s! **\n", mapName);
        debugPrint("LOADSAVE: returning 13\n");
        return -1;
    }
    if (mapLoadSaved(mapName) == -1) {
        debugPrint("LOADSAVE: returning 13\n");
        return -1;
    }
    // The saved copy is loaded by its file name; the map goes on under its own.
    if (compat_stricmp(gMapHeader.name, mapName) == 0) {
        _strmfe(gMapHeader.name, mapName, "MAP");
    }
    // The map load scheduled the clock's midnight and map update events; the queue record brings
    // the saved game's own, which would otherwise run beside them.
    _queue_clear_type(EVENT_TYPE_GAME_TIME, nullptr);
    _queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    return 0;
}

int _EndLoad(XFile *)
{
    wmMapMusicStart();
    dudeSetName(_LSData[_slot_cursor].characterName);
    interfaceRenderHitPoints(false);
    interfaceRenderArmorClass(false);
    interfaceUpdateItems(false, -1, -1);
    indicatorBarRefresh();
    tileWindowRefresh();
    if ((gCombatState & 0x01) != 0) {
        scriptsRequestCombat(nullptr);
    }
    return 0;
}

static void loadsaveReadKorvaFile(int slot)
{
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, KORVA_GLOBAL_VARS_FILE_NAME)
        == -1) {
        return;
    }
    XFile *stream = loadsaveExists(path) ? fileOpen(path, "rb") : nullptr;
    if (stream == nullptr) {
        debugPrint("LOADSAVE (KORVA): ** No global vars to load **\n");
        return;
    }
    if (!korva_gl_vars_load(stream)) {
        debugPrint("LOADSAVE (KORVA): ** Error loading global vars **\n");
    }
    fileClose(stream);
}

static int loadsaveLoadFailed(bool reset)
{
    if (_flptr != nullptr) {
        fileClose(_flptr);
        _flptr = nullptr;
    }
    if (reset) {
        gameReset();
        // A map the records had loaded goes with the rest: nothing half-loaded stays.
        mapNewMap();
        _ls_error_code = LSG_ERROR_GAME_RESET;
    }
    _loadingGame = false;
    return -1;
}

int lsgLoadGameInSlot(int slot)
{
    _loadingGame = true;
    if (slot < 0 || slot >= LSG_SLOT_COUNT) {
        _ls_error_code = 3;
        return loadsaveLoadFailed(false);
    }
    lsgRecoverSlot(slot);

    debugPrint("\nLOADSAVE: Load name: %s\n", _LSData[slot].description);
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, "SAVE.DAT") == 0) {
        _flptr = fileOpen(path, "rb");
    }
    if (_flptr == nullptr) {
        debugPrint("\nLOADSAVE: ** Error opening load game file for reading! **\n");
        _ls_error_code = 3;
        return loadsaveLoadFailed(false);
    }

    // Up to here the running game, and a fight in it, go on when the load fails.
    if (lsgLoadHeaderInSlot(slot) == -1) {
        debugPrint("\nLOADSAVE: ** Error reading save  game header! **\n");
        return loadsaveLoadFailed(false);
    }
    debugPrint("LOADSAVE: Load file header size read: %d bytes.\n", (int)fileTell(_flptr));

    if ((gCombatState & 0x01) != 0) {
        interfaceBarEndButtonsHide(false);
        _combat_over_from_load();
        gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    }

    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        long before = fileTell(_flptr);
        int rc = _master_load_list[index](_flptr);
        long read = fileTell(_flptr) - before;
        if (rc == -1) {
            debugPrint("\nLOADSAVE: ** Error reading load function #%d data! **\n", index);
            debugPrint("LOADSAVE: Load function #%d data size read: %d bytes.\n", index, (int)read);
            return loadsaveLoadFailed(true);
        }
        debugPrint("LOADSAVE: Load function #%d data size read: %d bytes.\n", index, (int)read);
    }

    debugPrint("LOADSAVE: Total load data read: %ld bytes.\n", fileTell(_flptr));
    fileClose(_flptr);
    _flptr = nullptr;

    loadsaveReadKorvaFile(slot);
    _MapDirErase("MAPS\\", "BAK");
    _proto_dude_update_gender();
    loadsaveShowMessage(LSG_MESSAGE_LOADED);

    _ls_error_code = 0;
    _loadingGame = false;
    korva_gl_scr_exec_start_proc();
    return 0;
}

static int loadsaveWriteKorvaFile(int slot)
{
    static const char *const zeroWords[] = { "next object id", "added years", "fake traits",
        "fake perks", "fake selectable perks", "arrays (old fmt)", "arrays (new fmt)",
        "drug pids" };

    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_TEMP, KORVA_GLOBAL_VARS_FILE_NAME)
        == -1) {
        return -1;
    }
    XFile *stream = fileOpen(path, "wb");
    if (stream == nullptr) {
        debugPrint("LOADSAVE (KORVA): ** Error saving global vars **\n");
        return -1;
    }

    if (!loadsaveStep(LSG_STEP_WRITE) || !korva_gl_vars_save(stream)) {
        debugPrint("LOADSAVE (KORVA): ** Error saving global vars **\n");
        fileClose(stream);
        return -1;
    }
    static const unsigned char zero[4] = { 0 };
    for (const char *what : zeroWords) {
        if (!loadsaveWrite(stream, zero, sizeof(zero))) {
            debugPrint("LOADSAVE (KORVA): ** Error saving %s **\n", what);
            fileClose(stream);
            return -1;
        }
    }
    if (!loadsaveClose(stream)) {
        debugPrint("LOADSAVE (KORVA): ** Error saving global vars **\n");
        return -1;
    }
    return 0;
}

// The commit: the complete new folder takes the slot's name, the former one goes.
static int loadsaveSwapIn(int slot)
{
    char slotPath[COMPAT_MAX_PATH];
    char tempPath[COMPAT_MAX_PATH];
    char oldPath[COMPAT_MAX_PATH];
    lsgBuildSlotPath(slotPath, sizeof(slotPath), slot, LSG_FOLDER_SLOT, "");
    lsgBuildSlotPath(tempPath, sizeof(tempPath), slot, LSG_FOLDER_TEMP, "");
    lsgBuildSlotPath(oldPath, sizeof(oldPath), slot, LSG_FOLDER_OLD, "");

    bool hadSlot = loadsaveExists(slotPath);
    if (hadSlot && !loadsaveRename(slotPath, oldPath)) {
        debugPrint("\nLOADSAVE: ** Can't set aside the save %s! **\n", slotPath);
        return -1;
    }
    if (!loadsaveRename(tempPath, slotPath)) {
        debugPrint("\nLOADSAVE: ** Can't move the new save into %s! **\n", slotPath);
        // Left as it is, the next look at the slot puts the former save back.
        if (hadSlot && compat_rename(oldPath, slotPath) != 0) {
            debugPrint("\nLOADSAVE: ** Former save left as %s! **\n", oldPath);
        }
        return -1;
    }
    if (hadSlot && !loadsaveRemoveFolder(oldPath)) {
        debugPrint("\nLOADSAVE: Former save %s not removed yet.\n", oldPath);
    }
    return 0;
}

static int loadsaveWriteSlot(int slot)
{
    char savegame[COMPAT_MAX_PATH];
    char tempPath[COMPAT_MAX_PATH];
    char dataPath[COMPAT_MAX_PATH];
    if (!loadsavePatchesPath(savegame, sizeof(savegame), "SAVEGAME")
        || lsgBuildSlotPath(tempPath, sizeof(tempPath), slot, LSG_FOLDER_TEMP, "") == -1
        || lsgBuildSlotPath(dataPath, sizeof(dataPath), slot, LSG_FOLDER_TEMP, "SAVE.DAT") == -1) {
        return -1;
    }

    if (lsgRecoverSlot(slot) == -1) {
        return -1;
    }

    // Usually there already.
    loadsaveMakeFolder(savegame);

    static const char *const subfolders[] = { "proto", "proto\\critters", "proto\\items" };
    bool ok = loadsaveMakeFolder(tempPath);
    if (!ok) {
        debugPrint("\nLOADSAVE: ** Can't make the folder %s! **\n", tempPath);
        return -1;
    }
    for (const char *subfolder : subfolders) {
        char path[COMPAT_MAX_PATH];
        ok = ok && lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_TEMP, subfolder) == 0
            && loadsaveMakeFolder(path);
    }

    SaveSlotHeader header = _LSData[slot];
    if (ok) {
        debugPrint("\nLOADSAVE: Save name: %s\n", header.description);
        _flptr = fileOpen(dataPath, "wb");
        if (_flptr == nullptr) {
            debugPrint("\nLOADSAVE: ** Error opening save game for writing! **\n");
            ok = false;
        }
    }

    if (ok && lsgSaveHeaderInSlot(&header) == -1) {
        ok = false;
    }

    for (int index = 0; ok && index < LSG_HANDLER_COUNT; index++) {
        long before = fileTell(_flptr);
        int rc = _master_save_list[index](_flptr);
        debugPrint("LOADSAVE: Save function #%d data size written: %d bytes.\n", index,
            (int)(fileTell(_flptr) - before));
        if (rc == -1) {
            debugPrint("\nLOADSAVE: ** Error writing save function #%d data! **\n", index);
            ok = false;
        }
    }

    if (_flptr != nullptr) {
        if (ok) {
            debugPrint("LOADSAVE: Total save data written: %ld bytes.\n", fileTell(_flptr));
        }
        if (!loadsaveClose(_flptr) && ok) {
            debugPrint("\nLOADSAVE: ** Error closing the save file! **\n");
            ok = false;
        }
        _flptr = nullptr;
    }

    ok = ok && loadsaveWriteKorvaFile(slot) == 0 && loadsaveSwapIn(slot) == 0;
    if (!ok) {
        if (loadsaveExists(tempPath) && compat_remove_folder(tempPath) != 0) {
            debugPrint("\nLOADSAVE: Unfinished save %s not removed yet.\n", tempPath);
        }
        return -1;
    }

    _LSData[slot] = header;
    _LSstatus[slot] = LSG_SLOT_VALID;
    return 0;
}

int lsgPerformSaveGame()
{
    _ls_error_code = 0;
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    backgroundSoundPause();

    int rc =
        _slot_cursor >= 0 && _slot_cursor < LSG_SLOT_COUNT ? loadsaveWriteSlot(_slot_cursor) : -1;
    if (rc == 0) {
        loadsaveShowMessage(LSG_MESSAGE_SAVED);
    } else {
        // Whichever step failed, the party's flags are back.
        _partyMemberUnPrepSave();
    }

    backgroundSoundResume();
    return rc;
}

int _MapDirErase(const char *folder, const char *extension)
{
    char pattern[COMPAT_MAX_PATH];
    int length = snprintf(pattern, sizeof(pattern), "%s*.%s", folder, extension);
    if (length < 0 || length >= (int)sizeof(pattern)) {
        return 0;
    }
    char **names = nullptr;
    int count = fileNameListInit(pattern, &names, 0, 0);
    for (int index = 0; index < count; index++) {
        _MapDirEraseFile_(folder, loadsaveBaseName(names[index]));
    }
    fileNameListFree(&names, 0);
    return 0;
}

int _MapDirEraseFile_(const char *folder, const char *name)
{
    if (folder == nullptr || name == nullptr) {
        return -1;
    }

    if (!compat_path_is_confined(folder) || !loadsaveIsPlainFileName(name)) {
        debugPrint("\nLOADSAVE: refused to erase %s%s\n", folder, name);
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    int length = snprintf(
        path, sizeof(path), "%s\\%s%s", settings.system.master_patches.c_str(), folder, name);
    if (length < 0 || length >= (int)sizeof(path)) {
        return -1;
    }

    return compat_remove(path) == 0 ? 0 : -1;
}

void _InitLoadSave()
{
    _quick_done = false;
    _slot_cursor = 0;
    loadsaveEraseWorkingFiles(true);

    quickSaveSlots = 0;
    autoQuickSaveSlots = false;
    int slots;
    if (gKorvaConfigInitialized && configGetInt(&gKorvaConfig, "Misc", "AutoQuickSave", &slots)) {
        quickSaveSlots = slots;
        autoQuickSaveSlots = slots >= 1 && slots <= LSG_SLOT_COUNT;
    }
}

void _ResetLoadSave()
{
    loadsaveEraseWorkingFiles(true);
}

void lsgInit()
{
    _MapDirErase("MAPS\\", "SAV");
}

int lsgLoadGame(int)
{
    return 0;
}

int lsgSaveGame(int)
{
    return 0;
}
