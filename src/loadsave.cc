// SAVE.DAT, big-endian, text fields NUL-padded:
//   0     24  "ASHVALE SAVE FILE" and seven NULs
//   24    2+2 version 1.2, then the release letter 'R' (1)
//   29    32  player's name (no NUL at 32 characters)      61  30  description, byte 29 NUL
//   91    2x3 real day, month, year                        97  4   real hour + minute (0..82)
//   101   2x3 game month, day, year                        107 4   game ticks
//   111   2   elevation                                    113 2   map index, -1 between maps
//   115   16  map file name as NAME.SAV                    131 29792 thumbnail 224 x 133
//   29923 4   the last object id given (0 in older saves)  29927 124 reserved zeros
//   30051     the records of the 27 save handlers, back to back
#include "loadsave.h"

#include <algorithm>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "animation.h"
#include "art.h"
#include "automap.h"
#include "button.h"
#include "character_editor.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "draw.h"
#include "file_utils.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "korva_global_vars.h"
#include "map.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "preferences.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "screen_kit.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tabrix.h"
#include "tile.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"
#include "worldmap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

SaveSlotHeader _LSData[LSG_SLOT_COUNT];
int _LSstatus[LSG_SLOT_COUNT];
int _slot_cursor;
int _ls_error_code;
unsigned char gLoadSaveThumbnail[LSG_THUMBNAIL_SIZE];

int quickSaveSlots;
bool autoQuickSaveSlots;
bool _quick_done;

static bool _loadingGame;
static XFile *_flptr;  // the save file being read or written
// The slot of the running save or load, for the handlers, which get only the file; -1 between.
static int gLoadSaveSlot = -1;
static LoadSaveClockProc *gLoadSaveClock;            // null: the platform clock
static LoadSaveFailureProbe *gLoadSaveFailureProbe;  // null: nothing fails on purpose
static int gLoadSaveGameCursor = -1;  // the cursor a load's game set as it started; -1 none

// A load writes the slot's working files beside their places under staged names before it gives
// up the running game, and renames them after: a disk or folder that refuses a file refuses the
// load with the game as it was, and a rename within a folder needs neither room nor other rights.
struct LoadSaveStaging {
    int slot = -1;                   // -1: nothing staged
    std::vector<std::string> maps;   // the map list it was made for
    std::vector<std::string> files;  // working files under master_patches, staged or being so
};

static LoadSaveStaging gLoadSaveStaging;

static constexpr char LSG_SIGNATURE[] = "ASHVALE SAVE FILE";
static constexpr int LSG_SIGNATURE_SIZE = 24;
static constexpr int LSG_SIGNATURE_COMPARED = 18;  // the text and its NUL
// The object id counter's 4 bytes, then zeros.
static constexpr int LSG_RESERVED_SIZE = 128;
static constexpr int LSG_MAP_NAME_MAX = 15;  // fits a map header's 16-byte name
static constexpr const char *LSG_FOLDER_SUFFIXES[] = { "", ".NEW", ".OLD" };
static constexpr const char *LSG_STAGED_SUFFIX = ".LOAD";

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

// A handler called on its own works on the cursor's slot.
static int loadsaveHandlerSlot()
{
    return gLoadSaveSlot != -1 ? gLoadSaveSlot : _slot_cursor;
}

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

// "<master_patches>\<folder>\<wildcard>" with the folder spelled as it is on the disk: the file
// API lists a folder exactly as named, and the game's folders ("MAPS", "maps") may differ in case.
static bool loadsaveListPattern(
    char *pattern, size_t size, const char *folder, const char *wildcard)
{
    char path[COMPAT_MAX_PATH];
    if (!loadsavePatchesPath(path, sizeof(path), folder)) {
        return false;
    }
    compat_windows_path_to_native(path);
    compat_resolve_path(path);
    size_t end = strlen(path);
    int length = snprintf(
        pattern, size, "%s%s%s", path, end > 0 && path[end - 1] == '/' ? "" : "/", wildcard);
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

static bool loadsaveNativePath(char *native, size_t size, const char *path)
{
    int length = snprintf(native, size, "%s", path);
    if (length < 0 || (size_t)length >= size) {
        return false;
    }
    compat_windows_path_to_native(native);
    compat_resolve_path(native);
    return true;
}

static bool loadsaveIsFolder(const char *path)
{
    char native[COMPAT_MAX_PATH];
    struct stat info;
    return loadsaveNativePath(native, sizeof(native), path) && stat(native, &info) == 0
        && S_ISDIR(info.st_mode);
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

// A closed file or a folder (native path) to the disk: a rename is only as safe as what it
// names, and a power cut may otherwise keep the new names over files not yet written.
static bool loadsaveSyncNative(const char *native, bool folder)
{
    if (!loadsaveStep(LSG_STEP_SYNC)) {
        return false;
    }
    int fd = open(native, O_RDONLY);
    if (fd == -1) {
        return false;
    }
    bool ok = fileSync(fd) == 0;
    // A file system that cannot flush a folder offers nothing better: its names are as safe as
    // it makes them. A file's bytes that miss the disk still fail the save.
    int error = errno;
    if (!ok && folder && (error == EINVAL || error == ENOTSUP)) {
        debugPrint("\nLOADSAVE: Warning, can't flush the folder %s: %s\n", native, strerror(error));
        ok = true;
    }
    return close(fd) == 0 && ok;
}

// Every file and folder below a native folder, the folder itself last.
static bool loadsaveSyncTree(const char *native)
{
    DIR *dir = opendir(native);
    if (dir == nullptr) {
        return false;
    }
    bool ok = true;
    struct dirent *entry;
    while (ok && (entry = readdir(dir)) != nullptr) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        char child[COMPAT_MAX_PATH];
        int length = snprintf(child, sizeof(child), "%s/%s", native, entry->d_name);
        struct stat info;
        ok = length >= 0 && length < (int)sizeof(child) && lstat(child, &info) == 0
            && (S_ISDIR(info.st_mode) ? loadsaveSyncTree(child) : loadsaveSyncNative(child, false));
    }
    closedir(dir);
    return ok && loadsaveSyncNative(native, true);
}

static bool loadsaveSyncFolder(const char *path, bool withContents)
{
    char native[COMPAT_MAX_PATH];
    if (!loadsaveNativePath(native, sizeof(native), path)) {
        return false;
    }
    return withContents ? loadsaveSyncTree(native) : loadsaveSyncNative(native, true);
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

    // A game between maps, which still holds the index of the map it left, saves no map name and
    // the index -1, and loads with no map.
    char mapName[MAP_NAME_SIZE + 1] = { 0 };
    memcpy(mapName, gMapHeader.name, MAP_NAME_SIZE);
    header->map = (short)(mapName[0] != '\0' ? mapGetCurrentMap() : -1);
    char fileName[LSG_MAP_FILE_NAME_SIZE + 1] = { 0 };
    if (mapName[0] != '\0') {
        char savedName[COMPAT_MAX_PATH];
        _strmfe(savedName, mapName, "SAV");
        memcpy(fileName, savedName, strnlen(savedName, LSG_MAP_FILE_NAME_SIZE));
    }
    memcpy(header->fileName, fileName, sizeof(fileName));

    // Never below an id the game holds, whatever handed it out.
    scriptsSettleLastObjectId(scriptsGetLastObjectId());
    header->lastObjectId = scriptsGetLastObjectId();
    if (!scriptsLastObjectIdFits(header->lastObjectId)) {
        debugPrint("\nLOADSAVE: ** Object id counter %d out of range! **\n", header->lastObjectId);
        return -1;
    }

    static const unsigned char reserved[LSG_RESERVED_SIZE - 4] = { 0 };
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
        && loadsaveWriteInt32(stream, header->lastObjectId)
        && loadsaveWrite(stream, reserved, sizeof(reserved));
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
    // Any game time is a game's: the ticker's steps and a rest go on past the game's end, which
    // only the clock's jumps end, and the queue keeps its events past the clock's own end.

    // A seek goes past the end without complaint: a file cut in the thumbnail is not whole.
    long end = fileTell(stream) + LSG_THUMBNAIL_SIZE + LSG_RESERVED_SIZE;
    int lastObjectId = 0;
    if (end != LSG_HEADER_SIZE || fileGetSize(stream) < end
        || fileSeek(stream, LSG_THUMBNAIL_SIZE, SEEK_CUR) != 0
        || fileReadInt32(stream, &lastObjectId) == -1
        || fileSeek(stream, LSG_RESERVED_SIZE - 4, SEEK_CUR) != 0) {
        return -1;
    }
    if (lastObjectId != 0 && !scriptsLastObjectIdFits(lastObjectId)) {
        debugPrint("\nLOADSAVE: ** Object id counter %d out of range! **\n", lastObjectId);
        return -1;
    }
    header->lastObjectId = lastObjectId;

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

    // A folder of that name opens on some systems but never reads. One slot that cannot be
    // read must not cost the player the other nine: it shows as damaged.
    _flptr = loadsaveIsFolder(path) ? nullptr : fileOpen(path, "rb");
    if (_flptr == nullptr) {
        debugPrint("\nLOADSAVE: ** Error opening save  game for reading! **\n");
        _LSstatus[slot] = LSG_SLOT_CORRUPT;
        return _LSstatus[slot];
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
    if (!loadsaveListPattern(pattern, sizeof(pattern), "MAPS", "*.SAV")) {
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

    int slot = loadsaveHandlerSlot();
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
    gameTimeSetTime(_LSData[loadsaveHandlerSlot()].gameTime);
    // Before any object is read or made (the map's scripts run before the player's record is
    // read): the ids of the maps' saved copies and of what the player carries are all at or below
    // it.
    scriptsRestoreLastObjectId(_LSData[loadsaveHandlerSlot()].lastObjectId);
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

// One name of the map list into name (16 bytes): 1; 0 at the end of the file; -1 (logged) for a
// name without its NUL within 16 bytes or one that is not a saved map's.
static int loadsaveReadMapName(XFile *stream, char *name)
{
    int length = 0;
    int ch = 0;
    while (length < LSG_MAP_FILE_NAME_SIZE && (ch = fileReadChar(stream)) > 0) {
        name[length++] = (char)ch;
    }
    if (ch == -1) {
        return 0;
    }
    if (length == LSG_MAP_FILE_NAME_SIZE) {
        debugPrint("\nLOADSAVE: ** Map name without its end in the list! **\n");
        return -1;
    }
    name[length] = '\0';
    if (!loadsaveIsSavedMapName(name)) {
        debugPrint("\nLOADSAVE: ** Refused the map name %s! **\n", name);
        return -1;
    }
    return 1;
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

static bool loadsaveStagedPath(char *path, size_t size, const std::string &relative)
{
    return loadsavePatchesPath(path, size, (relative + LSG_STAGED_SUFFIX).c_str());
}

// Removes what a staging wrote and forgets it.
static void loadsaveDropStaging()
{
    for (const std::string &relative : gLoadSaveStaging.files) {
        char path[COMPAT_MAX_PATH];
        if (loadsaveStagedPath(path, sizeof(path), relative) && loadsaveExists(path)
            && compat_remove(path) != 0) {
            debugPrint("\nLOADSAVE: %s not removed yet.\n", path);
        }
    }
    gLoadSaveStaging = LoadSaveStaging();
}

// Noted before it is written, so that a file cut short goes with the rest. A folder under the
// staged or the working name is none of the game's making: it stays, and refuses the loads that
// need the name.
static bool loadsaveNoteStaged(const std::string &relative, char *path, size_t size)
{
    char working[COMPAT_MAX_PATH];
    if (!loadsaveStagedPath(path, size, relative)
        || !loadsavePatchesPath(working, sizeof(working), relative.c_str())) {
        return false;
    }
    const char *const names[] = { path, working };
    for (const char *taken : names) {
        if (loadsaveIsFolder(taken)) {
            debugPrint("\nLOADSAVE: ** The folder %s is in the way of the load! **\n", taken);
            return false;
        }
    }
    std::vector<std::string> &files = gLoadSaveStaging.files;
    if (std::find(files.begin(), files.end(), relative) == files.end()) {
        files.push_back(relative);
    }
    return true;
}

static bool loadsaveStageCopy(const char *from, const std::string &relative)
{
    char to[COMPAT_MAX_PATH];
    if (!loadsaveNoteStaged(relative, to, sizeof(to)) || fileCopyDecompressed(from, to) != 0) {
        debugPrint("\nLOADSAVE: ** Error copying %s to %s! **\n", from, relative.c_str());
        return false;
    }
    return true;
}

// The slot's database, or a fresh one when the slot has none or its copy is not sound: a broken
// database would refuse every later automap of the game.
static bool loadsaveStageAutomap(int slot)
{
    static const std::string relative = "MAPS\\AUTOMAP.DB";
    char from[COMPAT_MAX_PATH];
    char to[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, "AUTOMAP.SAV") == -1
        || !loadsaveNoteStaged(relative, to, sizeof(to))) {
        return false;
    }
    if (loadsaveExists(from)) {
        if (!loadsaveStageCopy(from, relative)) {
            return false;
        }
        if (automapFileIsSound(to)) {
            return true;
        }
        debugPrint("\nLOADSAVE: the slot's automap database is not sound, started anew.\n");
    }
    return automapCreateFile(to) == 0;
}

// The slot's listed maps, its automap database and the party's prototypes it holds, staged.
// 0, or -1 (logged) with nothing of it left.
static int loadsaveStage(int slot, const std::vector<std::string> &maps)
{
    loadsaveDropStaging();
    gLoadSaveStaging.slot = slot;
    gLoadSaveStaging.maps = maps;

    bool ok = loadsaveEnsureFolder("MAPS") && loadsaveEnsureFolder("proto")
        && loadsaveEnsureFolder("proto\\critters") && loadsaveEnsureFolder("proto\\items");
    for (size_t index = 0; ok && index < maps.size(); index++) {
        char from[COMPAT_MAX_PATH];
        ok = lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, maps[index].c_str()) == 0
            && loadsaveStageCopy(from, "MAPS\\" + maps[index]);
    }
    ok = ok && loadsaveForEachPartyProto([slot](const char *relative) {
        char from[COMPAT_MAX_PATH];
        // A prototype the game never changed was not saved.
        return lsgBuildSlotPath(from, sizeof(from), slot, LSG_FOLDER_SLOT, relative) == 0
            && (!loadsaveExists(from) || loadsaveStageCopy(from, relative));
    });
    ok = ok && loadsaveStageAutomap(slot);
    if (!ok) {
        debugPrint("\nLOADSAVE: ** Can't write the slot's maps into the working folder! **\n");
        loadsaveDropStaging();
        return -1;
    }
    return 0;
}

// The staged files take their working names. 0, or -1 (logged).
static int loadsaveMoveStaged()
{
    for (const std::string &relative : gLoadSaveStaging.files) {
        char from[COMPAT_MAX_PATH];
        char to[COMPAT_MAX_PATH];
        if (!loadsaveStagedPath(from, sizeof(from), relative)
            || !loadsavePatchesPath(to, sizeof(to), relative.c_str())
            || compat_rename(from, to) != 0) {
            debugPrint("\nLOADSAVE: ** Can't move %s into place! **\n", relative.c_str());
            loadsaveDropStaging();
            return -1;
        }
    }
    gLoadSaveStaging = LoadSaveStaging();
    return 0;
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

    std::vector<std::string> maps;
    for (int index = 0; index < count; index++) {
        char name[LSG_MAP_FILE_NAME_SIZE];
        int rc = loadsaveReadMapName(stream, name);
        if (rc == 0) {
            // Cut inside the list: the size below cannot be read.
            break;
        }
        if (rc == -1) {
            debugPrint("LOADSAVE: returning 7\n");
            return -1;
        }
        maps.push_back(name);
    }

    int automapSize;
    if (fileReadInt32(stream, &automapSize) == -1) {
        debugPrint("LOADSAVE: returning 9\n");
        return -1;
    }

    // The load stages the files before it resets the game; called on its own, the handler does.
    int slot = loadsaveHandlerSlot();
    if ((gLoadSaveStaging.slot != slot || gLoadSaveStaging.maps != maps)
        && loadsaveStage(slot, maps) == -1) {
        debugPrint("LOADSAVE: returning 7\n");
        return -1;
    }
    loadsaveEraseWorkingFiles(true);
    if (loadsaveMoveStaged() == -1 || automapGetHeader(nullptr) == -1) {
        debugPrint("LOADSAVE: returning 8\n");
        return -1;
    }

    char mapName[LSG_MAP_FILE_NAME_SIZE + 1];
    memcpy(mapName, _LSData[slot].fileName, sizeof(mapName));
    mapName[LSG_MAP_FILE_NAME_SIZE] = '\0';
    if (mapName[0] == '\0') {
        // Saved between maps.
        mapNewMap();
    } else if (!loadsaveIsSavedMapName(mapName)) {
        debugPrint("\nLOADSAVE: ** Refused the map name %s! **\n", mapName);
        debugPrint("LOADSAVE: returning 13\n");
        return -1;
    } else if (mapLoadSaved(mapName) == -1) {
        debugPrint("LOADSAVE: returning 13\n");
        return -1;
    } else if (compat_stricmp(gMapHeader.name, mapName) == 0) {
        // The saved copy is loaded by its file name; the map goes on under its own.
        _strmfe(gMapHeader.name, mapName, "MAP");
    }
    // The map load scheduled the clock's midnight, map update and ambient sound events; the queue
    // record brings the saved game's own, which would otherwise run beside them.
    _queue_clear_type(EVENT_TYPE_GAME_TIME, nullptr);
    _queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    _queue_clear_type(EVENT_TYPE_AMBIENT_SOUND_EFFECT, nullptr);
    return 0;
}

int _EndLoad(XFile *)
{
    wmMapMusicStart();
    SaveSlotHeader *header = &(_LSData[loadsaveHandlerSlot()]);
    scriptsSettleLastObjectId(header->lastObjectId);
    // The view may have been on another elevation than the player's, as a script's map start
    // leaves it: the header holds the view's, and placing the player brought the view to his.
    if (header->elevation >= 0 && header->elevation <= 2 && header->elevation != gElevation) {
        mapSetElevation(header->elevation);
    }
    dudeSetName(header->characterName);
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

// The slot's extension file, checked or loaded; a slot without one is sound. False (logged) for
// a file that is there but cannot be read whole.
static bool loadsaveReadKorvaFile(int slot, bool check)
{
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, KORVA_GLOBAL_VARS_FILE_NAME)
        == -1) {
        return false;
    }
    if (!loadsaveExists(path)) {
        if (!check) {
            debugPrint("LOADSAVE (KORVA): ** No global vars to load **\n");
        }
        return true;
    }
    XFile *stream = loadsaveIsFolder(path) ? nullptr : fileOpen(path, "rb");
    bool ok =
        stream != nullptr && (check ? korva_gl_vars_check(stream) : korva_gl_vars_load(stream));
    if (stream != nullptr) {
        fileClose(stream);
    }
    if (!ok) {
        debugPrint("LOADSAVE (KORVA): ** Error loading global vars **\n");
    }
    return ok;
}

// A copy in the slot that decompresses to its end (a plain file reads as it is).
static bool loadsaveIsWholeCopy(const char *path)
{
    gzFile in = loadsaveIsFolder(path) ? nullptr : compat_gzopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    unsigned char buffer[16384];
    int read;
    while ((read = gzread(in, buffer, sizeof(buffer))) > 0) { }
    int error = Z_OK;
    gzerror(in, &error);
    gzclose(in);
    return read == 0 && (error == Z_OK || error == Z_STREAM_END);
}

static bool loadsaveIsWholeSlotCopy(int slot, const char *name)
{
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, name) == -1
        || !loadsaveIsWholeCopy(path)) {
        debugPrint("\nLOADSAVE: ** The slot's copy of %s is missing or damaged! **\n", name);
        return false;
    }
    return true;
}

// The map list as _SlotMap2Game reads it into maps, with every file it copies whole and the
// saved map among them, copying nothing.
static bool loadsaveCheckMapList(int slot, XFile *stream, std::vector<std::string> &maps)
{
    int count;
    if (fileReadInt32(stream, &count) == -1 || count <= 0) {
        return false;
    }
    bool savedMapListed = false;
    for (int index = 0; index < count; index++) {
        char name[LSG_MAP_FILE_NAME_SIZE];
        if (loadsaveReadMapName(stream, name) != 1 || !loadsaveIsWholeSlotCopy(slot, name)) {
            return false;
        }
        maps.push_back(name);
        savedMapListed = savedMapListed || compat_stricmp(name, _LSData[slot].fileName) == 0;
    }
    int automapSize;
    if (fileReadInt32(stream, &automapSize) == -1) {
        return false;
    }
    if (!savedMapListed && _LSData[slot].fileName[0] != '\0') {
        debugPrint(
            "\nLOADSAVE: ** The saved map %s is not in the list! **\n", _LSData[slot].fileName);
        return false;
    }

    char automap[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(automap, sizeof(automap), slot, LSG_FOLDER_SLOT, "AUTOMAP.SAV") == -1
        || (loadsaveExists(automap) && !loadsaveIsWholeSlotCopy(slot, "AUTOMAP.SAV"))) {
        return false;
    }
    return loadsaveForEachPartyProto([slot](const char *relative) {
        char path[COMPAT_MAX_PATH];
        return lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, relative) == 0
            && (!loadsaveExists(path) || loadsaveIsWholeSlotCopy(slot, relative));
    });
}

// A map's name, or what a game saved between maps writes: a name of zeros and no map index. A
// name cleared in a save made on a map would load into a game with no map and no way on.
static bool loadsaveHeaderPlaceIsSound(const SaveSlotHeader &header)
{
    if (header.fileName[0] != '\0') {
        return true;
    }
    for (int index = 0; index < LSG_MAP_FILE_NAME_SIZE; index++) {
        if (header.fileName[index] != '\0') {
            return false;
        }
    }
    return header.map == -1;
}

// What can be known of the slot before the running game is given up: the header's place, the
// records up to the second copy of the globals, whose sizes do not hang on what they hold, the
// slot's copies and the extension's file, and the map list. The file is left at the first record.
// 0, or -1 (logged).
static int loadsaveCheckSlot(int slot, XFile *stream, std::vector<std::string> &maps)
{
    if (!loadsaveHeaderPlaceIsSound(_LSData[slot])) {
        debugPrint("\nLOADSAVE: ** The save names no map but was not made between maps! **\n");
        return -1;
    }

    long start = fileTell(stream);
    int cid;
    bool ok = fileReadInt32(stream, &cid) == 0 && scriptsSkipGameGlobalVars(stream) == 0
        && loadsaveCheckMapList(slot, stream, maps) && scriptsSkipGameGlobalVars(stream) == 0;
    if (!ok) {
        debugPrint("\nLOADSAVE: ** The map list or the records before it are damaged! **\n");
    }
    ok = ok && loadsaveReadKorvaFile(slot, true);
    if (fileSeek(stream, start, SEEK_SET) != 0) {
        ok = false;
    }
    return ok ? 0 : -1;
}

static int loadsaveLoadFailed(bool reset)
{
    tileHoldRefresh(false);
    loadsaveDropStaging();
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
    gLoadSaveSlot = -1;
    _loadingGame = false;
    return -1;
}

// The wait cursor a save or a load shows must not outlive it: while it shows, the map takes no
// clicks. Each way out puts back the cursor that was found, unless the loaded game set its own.
namespace {
struct ScopedLoadSaveCursor {
    int cursor = gameMouseGetCursor();

    ScopedLoadSaveCursor()
    {
        gLoadSaveGameCursor = -1;
    }

    ~ScopedLoadSaveCursor()
    {
        gameMouseSetCursor(gLoadSaveGameCursor != -1 ? gLoadSaveGameCursor : cursor);
        gLoadSaveGameCursor = -1;
    }

    ScopedLoadSaveCursor(const ScopedLoadSaveCursor &) = delete;
    ScopedLoadSaveCursor &operator=(const ScopedLoadSaveCursor &) = delete;
};
}  // namespace

// The cursor is left to the caller's guard (lsgLoadGame's).
int lsgLoadGameInSlot(int slot)
{
    _loadingGame = true;
    if (slot < 0 || slot >= LSG_SLOT_COUNT) {
        _ls_error_code = 3;
        return loadsaveLoadFailed(false);
    }
    gLoadSaveSlot = slot;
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

    if (lsgLoadHeaderInSlot(slot) == -1) {
        debugPrint("\nLOADSAVE: ** Error reading save  game header! **\n");
        return loadsaveLoadFailed(false);
    }
    debugPrint("LOADSAVE: Load file header size read: %d bytes.\n", (int)fileTell(_flptr));
    // Up to here, the staging of the working files included, the running game and a fight in it
    // go on when the load fails.
    std::vector<std::string> maps;
    if (loadsaveCheckSlot(slot, _flptr, maps) == -1 || loadsaveStage(slot, maps) == -1) {
        _ls_error_code = 3;
        return loadsaveLoadFailed(false);
    }

    if ((gCombatState & 0x01) != 0) {
        interfaceBarEndButtonsHide(false);
        _combat_over_from_load();
        gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    }

    // The last record draws the view; the map's and the player's records would each draw it.
    tileHoldRefresh(true);
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        if (index == LSG_HANDLER_COUNT - 1) {
            tileHoldRefresh(false);
        }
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

    // Checked before the game was given up: only a file changed since fails here.
    if (!loadsaveReadKorvaFile(slot, false)) {
        return loadsaveLoadFailed(true);
    }
    _MapDirErase("MAPS\\", "BAK");
    // The player keeps the art he was saved with: worked out again from what he holds, it
    // would drop a weapon pose that a cut-short put-away left him in.
    protoDudeSetBaseArt();
    loadsaveShowMessage(LSG_MESSAGE_LOADED);

    _ls_error_code = 0;
    gLoadSaveSlot = -1;
    _loadingGame = false;
    korva_gl_scr_exec_start_proc();
    // Past the load's own wait cursor, whatever shows was set by the loaded game.
    int cursor = gameMouseGetCursor();
    gLoadSaveGameCursor = cursor != GAME_MOUSE_CURSOR_WAIT_PLANET ? cursor : -1;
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
    char savegame[COMPAT_MAX_PATH];
    char slotPath[COMPAT_MAX_PATH];
    char tempPath[COMPAT_MAX_PATH];
    char oldPath[COMPAT_MAX_PATH];
    loadsavePatchesPath(savegame, sizeof(savegame), "SAVEGAME");
    lsgBuildSlotPath(slotPath, sizeof(slotPath), slot, LSG_FOLDER_SLOT, "");
    lsgBuildSlotPath(tempPath, sizeof(tempPath), slot, LSG_FOLDER_TEMP, "");
    lsgBuildSlotPath(oldPath, sizeof(oldPath), slot, LSG_FOLDER_OLD, "");

    // The new save's bytes and names, and its folder's name, reach the disk before it takes the
    // slot's name.
    if (!loadsaveSyncFolder(tempPath, true) || !loadsaveSyncFolder(savegame, false)) {
        debugPrint("\nLOADSAVE: ** Can't flush the new save %s to the disk! **\n", tempPath);
        return -1;
    }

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
    // The swap is done either way: a swap lost to a power cut leaves the former save whole.
    if (!loadsaveSyncFolder(savegame, false)) {
        debugPrint("\nLOADSAVE: The swap of %s is not on the disk yet.\n", slotPath);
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
    ScopedLoadSaveCursor cursor;
    _ls_error_code = 0;
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    backgroundSoundPause();

    // An animation's end may run a script (a death, a door's use) that changes what the records
    // hold: every end runs before the first of them, so that the save holds one state.
    animationStop();

    int rc = -1;
    if (_slot_cursor >= 0 && _slot_cursor < LSG_SLOT_COUNT) {
        gLoadSaveSlot = _slot_cursor;
        rc = loadsaveWriteSlot(gLoadSaveSlot);
        gLoadSaveSlot = -1;
    }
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
    char wildcard[COMPAT_MAX_PATH];
    char pattern[COMPAT_MAX_PATH];
    int length = snprintf(wildcard, sizeof(wildcard), "*.%s", extension);
    if (length < 0 || length >= (int)sizeof(wildcard) || !compat_path_is_confined(folder)
        || !loadsaveListPattern(pattern, sizeof(pattern), folder, wildcard)) {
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
    // Left by a load stopped between its staging and its use, and by a save stopped while it
    // wrote a map, a party prototype or the automap database: files under the game's own names.
    _MapDirErase("MAPS\\", "LOAD");
    _MapDirErase("MAPS\\", "SAV.tmp");
    _MapDirEraseFile_("MAPS\\", "AUTOMAP.TMP");
    for (const char *folder : { "proto\\critters\\", "proto\\items\\" }) {
        _MapDirErase(folder, "pro.LOAD");
        _MapDirErase(folder, "pro.tmp");
    }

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

// ---- The save and load screens ----

namespace {

enum LoadSaveFrm {
    LSG_FRM_BACKGROUND,
    LSG_FRM_BOX,
    LSG_FRM_PREVIEW,
    LSG_FRM_BUTTON_PRESSED,
    LSG_FRM_BUTTON_NORMAL,
    LSG_FRM_DOWN_NORMAL,
    LSG_FRM_DOWN_PRESSED,
    LSG_FRM_UP_NORMAL,
    LSG_FRM_UP_PRESSED,
    LSG_FRM_COUNT,
};

constexpr int gLoadSaveFrmIds[LSG_FRM_COUNT] = { 237, 238, 239, 9, 8, 181, 182, 199, 200 };

constexpr int LSG_WINDOW_WIDTH = 640;
constexpr int LSG_WINDOW_HEIGHT = 480;
constexpr int LSG_CODE_DONE = 500;
constexpr int LSG_CODE_CANCEL = 501;
constexpr int LSG_CODE_LIST = 502;
constexpr int LSG_CODE_DOWN_RELEASE = 503;
constexpr int LSG_CODE_DOWN_PRESS = 504;
constexpr int LSG_CODE_UP_RELEASE = 505;
constexpr int LSG_CODE_UP_PRESS = 506;
constexpr int LSG_CODE_BOX_DONE = 507;
constexpr int LSG_CODE_BOX_CANCEL = 508;
constexpr int LSG_COLOR_LABEL = 18979;
constexpr int LSG_COLOR_TEXT = 992;
constexpr int LSG_COLOR_CURSOR = 32747;
constexpr int LSG_COLOR_WARNING = 32328;
constexpr int LSG_LIST_X = 55;
constexpr int LSG_LIST_Y = 87;
constexpr int LSG_LIST_WIDTH = 230;
constexpr int LSG_LIST_HEIGHT = 353;
constexpr int LSG_INFO_X = 396;
constexpr int LSG_INFO_Y = 254;
constexpr int LSG_INFO_WIDTH = 164;
constexpr int LSG_INFO_HEIGHT = 60;
constexpr int LSG_PREVIEW_X = 340;
constexpr int LSG_PREVIEW_Y = 39;
constexpr int LSG_THUMBNAIL_X = 366;
constexpr int LSG_THUMBNAIL_Y = 58;
constexpr int LSG_BOX_X = 169;
constexpr int LSG_BOX_Y = 116;
constexpr int LSG_FRAME_MS = 41;
constexpr int LSG_DOUBLE_CLICK_FRAMES = 24;
constexpr int LSG_DESCRIPTION_MAX = LSG_DESCRIPTION_SIZE - 1;
constexpr int LSG_STAY = -2;  // a choice that keeps the screen open

}  // namespace

static int gLoadSaveWindow = -1;
static unsigned char *gLoadSaveWindowBuffer;
static int gLoadSaveWindowType;
static ScreenKit gLoadSaveKit;  // the modal state, the art and the window
static FrmImage *const gLoadSaveFrmImages = gLoadSaveKit.art;
static MessageList gLoadSaveMessageList;  // also read by the quick save and load
static unsigned char gLoadSaveSlotThumbnail[LSG_THUMBNAIL_SIZE];
static int _dbleclkcntr;
static int gLoadSaveClickedSlot = -1;

static bool loadsaveIsLoadScreen()
{
    return gLoadSaveWindowType >= LSG_WINDOW_LOAD;
}

static const char *loadsaveText(int number)
{
    MessageListItem item;
    return getmsg(&gLoadSaveMessageList, &item, number);
}

static bool loadsaveLoadMessages()
{
    return gameMessageListLoad(&gLoadSaveMessageList, "LSGAME.MSG");
}

// The running game's 640 x 380 view centre, or what the map window has of it.
static void loadsaveTakeThumbnail()
{
    memset(gLoadSaveThumbnail, 0, sizeof(gLoadSaveThumbnail));
    if (gIsoWindow == -1) {
        return;
    }
    bool objectsShown = gameMouseObjectsIsVisible();
    if (objectsShown) {
        gameMouseObjectsHide();
    }
    bool cursorShown = !cursorIsHidden();
    if (cursorShown) {
        mouseHideCursor();
    }
    tileWindowRefresh();
    if (cursorShown) {
        mouseShowCursor();
    }
    if (objectsShown) {
        gameMouseObjectsShow();
    }

    int width = windowGetWidth(gIsoWindow);
    int height = windowGetHeight(gIsoWindow);
    unsigned char *buffer = windowGetBuffer(gIsoWindow);
    if (buffer == nullptr || width <= 0 || height <= 0) {
        return;
    }
    int areaWidth = std::min(width, LSG_THUMBNAIL_SOURCE_WIDTH);
    int areaHeight = std::min(height, LSG_THUMBNAIL_SOURCE_HEIGHT);
    lsgScaleThumbnail(
        buffer + (size_t)width * ((height - areaHeight) / 2) + (width - areaWidth) / 2, areaWidth,
        areaHeight, width, gLoadSaveThumbnail);
}

#if defined(__x86_64__) || defined(__i386__)
// A 640-pixel row: every 20 source pixels give 7, those at 1, 4, 7, 10, 12, 15 and 18, the same
// pixels the general rule picks. Two blocks a step: three loads and three byte shuffles.
__attribute__((target("ssse3"))) static void loadsaveShrinkFullRow(
    const unsigned char *row, unsigned char *out)
{
    const __m128i pickLow =
        _mm_setr_epi8(1, 4, 7, 10, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pickMiddle =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pickHigh =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 8, 11, 14, -1, -1);
    constexpr int kPairs = LSG_THUMBNAIL_SOURCE_WIDTH / 40;
    for (int pair = 0; pair < kPairs; pair++) {
        const unsigned char *in = row + 40 * pair;
        __m128i low = _mm_loadu_si128((const __m128i *)in);
        __m128i middle = _mm_loadu_si128((const __m128i *)(in + 16));
        __m128i high = _mm_loadu_si128((const __m128i *)(in + 24));
        __m128i pixels = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(low, pickLow), _mm_shuffle_epi8(middle, pickMiddle)),
            _mm_shuffle_epi8(high, pickHigh));
        // 14 pixels in a 16-byte store: the next step overwrites the two extra, the last keeps
        // inside the row.
        if (pair + 1 < kPairs) {
            _mm_storeu_si128((__m128i *)(out + 14 * pair), pixels);
        } else {
            unsigned char last[16];
            _mm_storeu_si128((__m128i *)last, pixels);
            memcpy(out + 14 * pair, last, 14);
        }
    }
}

static bool loadsaveCanShrinkFullRows()
{
    return __builtin_cpu_supports("ssse3");
}
#else
static void loadsaveShrinkFullRow(const unsigned char *, unsigned char *) { }

static bool loadsaveCanShrinkFullRows()
{
    return false;
}
#endif

void lsgScaleThumbnail(
    const unsigned char *src, int width, int height, int pitch, unsigned char *dest)
{
    // Each thumbnail pixel takes the source pixel at the centre of the block it stands for.
    bool fullRows = width == LSG_THUMBNAIL_SOURCE_WIDTH && loadsaveCanShrinkFullRows();
    int columns[LSG_THUMBNAIL_WIDTH];
    for (int x = 0; x < LSG_THUMBNAIL_WIDTH; x++) {
        columns[x] = (2 * x + 1) * width / (2 * LSG_THUMBNAIL_WIDTH);
    }
    for (int y = 0; y < LSG_THUMBNAIL_HEIGHT; y++) {
        const unsigned char *row =
            src + (size_t)pitch * ((2 * y + 1) * height / (2 * LSG_THUMBNAIL_HEIGHT));
        unsigned char *out = dest + (size_t)LSG_THUMBNAIL_WIDTH * y;
        if (fullRows) {
            loadsaveShrinkFullRow(row, out);
            continue;
        }
        for (int x = 0; x < LSG_THUMBNAIL_WIDTH; x++) {
            out[x] = row[columns[x]];
        }
    }
}

static void loadsaveDrawText(int x, int y, const char *text, int color, int width = 0)
{
    if (width <= 0) {
        width = LSG_WINDOW_WIDTH - x;
    }
    fontDrawText(
        gLoadSaveWindowBuffer + LSG_WINDOW_WIDTH * y + x, text, width, LSG_WINDOW_WIDTH, color);
}

static int loadsaveCreateButton(int x, int y, LoadSaveFrm normal, LoadSaveFrm pressed, int exitCode,
    int pressCode, int releaseCode)
{
    const FrmImage &image = gLoadSaveFrmImages[pressed];
    int button = buttonCreate(gLoadSaveWindow, x, y, image.getWidth(), image.getHeight(), -1,
        exitCode, pressCode, releaseCode, gLoadSaveFrmImages[normal].getData(), image.getData(),
        nullptr, BUTTON_TRANSPARENT);
    if (button != -1) {
        buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    }
    return button;
}

int lsgWindowInit(int type)
{
    static constexpr int kTitles[] = { 102, 103, 100, 100, 101 };
    if (type < LSG_WINDOW_SAVE || type > LSG_WINDOW_QUICK_LOAD) {
        return -1;
    }
    gLoadSaveWindowType = type;
    ScreenKit *kit = &gLoadSaveKit;
    // From the main menu no game runs: its map view is not the screen's to stop or start.
    screenKitEnter(kit, 0,
        SCREEN_KIT_OWN_PALETTE | (type == LSG_WINDOW_LOAD_MAIN_MENU ? SCREEN_KIT_KEEPS_MAP : 0));
    fontSetCurrent(103);
    if (!loadsaveLoadMessages()) {
        screenKitLeave(kit);
        debugPrint("\nLOADSAVE: ** Error loading save game screen data! **\n");
        return -1;
    }
    if (type == LSG_WINDOW_SAVE || type == LSG_WINDOW_QUICK_SAVE) {
        loadsaveTakeThumbnail();
    }

    if (!screenKitLockArt(kit, gLoadSaveFrmIds, LSG_FRM_COUNT)
        || screenKitCreateWindow(kit, (screenGetWidth() - LSG_WINDOW_WIDTH) / 2,
               (screenGetHeight() - LSG_WINDOW_HEIGHT) / 2, LSG_WINDOW_WIDTH, LSG_WINDOW_HEIGHT,
               WINDOW_COLOR_BACKGROUND, WINDOW_TOP_LAYER | WINDOW_MODAL)
            == -1) {
        messageListFree(&gLoadSaveMessageList);
        screenKitLeave(kit);
        debugPrint("\nLOADSAVE: ** Error loading save game screen data! **\n");
        return -1;
    }

    gLoadSaveWindow = kit->window;
    gLoadSaveWindowBuffer = windowGetBuffer(gLoadSaveWindow);
    const FrmImage &background = gLoadSaveFrmImages[LSG_FRM_BACKGROUND];
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gLoadSaveWindowBuffer, LSG_WINDOW_WIDTH,
        Rect { 0, 0, LSG_WINDOW_WIDTH - 1, LSG_WINDOW_HEIGHT - 1 }, 0, 0, false);

    int labelColor = _colorTable[LSG_COLOR_LABEL];
    loadsaveDrawText(48, 27, loadsaveText(kTitles[type]), labelColor);
    loadsaveDrawText(410, 348, loadsaveText(104), labelColor);
    loadsaveDrawText(515, 348, loadsaveText(105), labelColor);

    loadsaveCreateButton(
        391, 349, LSG_FRM_BUTTON_NORMAL, LSG_FRM_BUTTON_PRESSED, -1, -1, LSG_CODE_DONE);
    loadsaveCreateButton(
        495, 349, LSG_FRM_BUTTON_NORMAL, LSG_FRM_BUTTON_PRESSED, -1, -1, LSG_CODE_CANCEL);
    loadsaveCreateButton(35, 58, LSG_FRM_UP_NORMAL, LSG_FRM_UP_PRESSED, LSG_CODE_UP_RELEASE,
        LSG_CODE_UP_PRESS, LSG_CODE_UP_RELEASE);
    loadsaveCreateButton(35, 58 + gLoadSaveFrmImages[LSG_FRM_UP_PRESSED].getHeight(),
        LSG_FRM_DOWN_NORMAL, LSG_FRM_DOWN_PRESSED, LSG_CODE_DOWN_RELEASE, LSG_CODE_DOWN_PRESS,
        LSG_CODE_DOWN_RELEASE);
    buttonCreate(gLoadSaveWindow, LSG_LIST_X, LSG_LIST_Y, LSG_LIST_WIDTH, LSG_LIST_HEIGHT, -1, -1,
        -1, LSG_CODE_LIST, nullptr, nullptr, nullptr, BUTTON_TRANSPARENT);

    fontSetCurrent(101);
    return 0;
}

static void lsgWindowFree()
{
    gLoadSaveWindow = -1;
    gLoadSaveWindowBuffer = nullptr;
    messageListFree(&gLoadSaveMessageList);
    screenKitLeave(&gLoadSaveKit);
    if (!loadsaveIsLoadScreen()) {
        tileWindowRefresh();
    }
}

void _ShowSlotList()
{
    unsigned char *buffer = gLoadSaveWindowBuffer;
    bufferFill(buffer + LSG_WINDOW_WIDTH * LSG_LIST_Y + LSG_LIST_X, LSG_LIST_WIDTH, LSG_LIST_HEIGHT,
        LSG_WINDOW_WIDTH, buffer[LSG_WINDOW_WIDTH * (LSG_LIST_Y - 1) + LSG_LIST_X]);

    int lineHeight = fontGetLineHeight();
    int y = LSG_LIST_Y;
    for (int slot = 0; slot < LSG_SLOT_COUNT; slot++) {
        int color = _colorTable[slot == _slot_cursor ? LSG_COLOR_CURSOR : LSG_COLOR_TEXT];
        char text[LSG_DESCRIPTION_SIZE + 64];
        snprintf(text, sizeof(text), "[   %s %.2d:   ]",
            loadsaveText(loadsaveIsLoadScreen() ? 110 : 109), slot + 1);
        loadsaveDrawText(LSG_LIST_X, y, text, color, LSG_LIST_WIDTH);

        switch (_LSstatus[slot]) {
            case LSG_SLOT_VALID:
                snprintf(
                    text, sizeof(text), "%.*s", LSG_DESCRIPTION_MAX, _LSData[slot].description);
                break;
            case LSG_SLOT_CORRUPT:
                snprintf(text, sizeof(text), "%s", loadsaveText(112));
                color = _colorTable[LSG_COLOR_WARNING];
                break;
            case LSG_SLOT_OLDER_VERSION:
                snprintf(text, sizeof(text), " %s", loadsaveText(113));
                color = _colorTable[LSG_COLOR_WARNING];
                break;
            default:
                snprintf(text, sizeof(text), "       %s", loadsaveText(111));
                break;
        }
        loadsaveDrawText(LSG_LIST_X, y + lineHeight, text, color, LSG_LIST_WIDTH);
        y += 3 * lineHeight + 4;
    }
}

void lsgPlaceText(int map, int elevation, char *text, size_t size)
{
    const char *city = mapGetDistinctCityName(map, elevation);
    const char *mapName = mapGetName(map, elevation);
    snprintf(text, size, "%s%s%s", city != nullptr ? city : "",
        city != nullptr && mapName != nullptr ? " " : "", mapName != nullptr ? mapName : "");
}

// "%.4d" of the time of day, hours times 100 plus minutes.
int lsgTimeOfDay(unsigned int ticks)
{
    return (int)(ticks / 36000 % 24 * 100 + ticks / 600 % 60);
}

void _DrawInfoBox(int slot)
{
    const FrmImage &background = gLoadSaveFrmImages[LSG_FRM_BACKGROUND];
    if (background.getWidth() >= LSG_INFO_X + LSG_INFO_WIDTH
        && background.getHeight() >= LSG_INFO_Y + LSG_INFO_HEIGHT) {
        blitBufferToBuffer(
            background.getData() + (size_t)background.getWidth() * LSG_INFO_Y + LSG_INFO_X,
            LSG_INFO_WIDTH, LSG_INFO_HEIGHT, background.getWidth(),
            gLoadSaveWindowBuffer + LSG_WINDOW_WIDTH * LSG_INFO_Y + LSG_INFO_X, LSG_WINDOW_WIDTH);
    }

    int text = _colorTable[LSG_COLOR_TEXT];
    int warning = _colorTable[LSG_COLOR_WARNING];
    switch (_LSstatus[slot]) {
        case LSG_SLOT_EMPTY:
            loadsaveDrawText(404, 262, loadsaveText(114), text, LSG_INFO_WIDTH);
            return;
        case LSG_SLOT_CORRUPT:
            loadsaveDrawText(404, 262, loadsaveText(115), warning, LSG_INFO_WIDTH);
            return;
        case LSG_SLOT_OLDER_VERSION:
            loadsaveDrawText(400, 262, loadsaveText(116), warning, LSG_INFO_WIDTH);
            return;
        default:
            break;
    }

    const SaveSlotHeader &header = _LSData[slot];
    int lineHeight = fontGetLineHeight();
    char name[LSG_CHARACTER_NAME_SIZE + 1];
    snprintf(name, sizeof(name), "%s", header.characterName);
    loadsaveDrawText(LSG_INFO_X, LSG_INFO_Y, name, text, LSG_INFO_WIDTH);

    // Saves are traded: a month outside the year names nothing.
    const char *month =
        header.gameMonth >= 1 && header.gameMonth <= 12 ? loadsaveText(116 + header.gameMonth) : "";
    char line[256];
    snprintf(line, sizeof(line), "%.2d %s %.4d   %.4d", header.gameDay, month, header.gameYear,
        lsgTimeOfDay(header.gameTime));
    loadsaveDrawText(397, 256 + lineHeight, line, text, LSG_INFO_WIDTH);

    lsgPlaceText(header.map, header.elevation, line, sizeof(line));
    short offsets[WORD_WRAP_MAX_COUNT];
    short count = 0;
    if (wordWrap(line, LSG_INFO_WIDTH, offsets, &count) != 0 || count < 1) {
        return;
    }
    int y = 259 + 2 * lineHeight;
    for (int index = 0; index + 1 < count; index++) {
        int length = offsets[index + 1] - offsets[index];
        char part[256];
        snprintf(part, sizeof(part), "%.*s", length, line + offsets[index]);
        // The wrap leaves the line's own space or end at its end.
        size_t end = strlen(part);
        while (end > 0 && (part[end - 1] == ' ' || part[end - 1] == '\n')) {
            part[--end] = '\0';
        }
        if (y + lineHeight > LSG_INFO_Y + LSG_INFO_HEIGHT + lineHeight * 2) {
            break;
        }
        loadsaveDrawText(399, y, part, text, LSG_INFO_WIDTH);
        y += lineHeight + 2;
    }
}

int _LoadTumbSlot(int slot)
{
    if (slot < 0 || slot >= LSG_SLOT_COUNT || _LSstatus[slot] != LSG_SLOT_VALID) {
        return 0;
    }
    char path[COMPAT_MAX_PATH];
    XFile *stream = nullptr;
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, "SAVE.DAT") == 0) {
        stream = fileOpen(path, "rb");
    }
    if (stream == nullptr) {
        debugPrint("\nLOADSAVE: ** (A) Error reading thumbnail #%d! **\n", slot);
        return -1;
    }
    if (fileSeek(stream, LSG_THUMBNAIL_OFFSET, SEEK_SET) != 0) {
        debugPrint("\nLOADSAVE: ** (B) Error reading thumbnail #%d! **\n", slot);
        fileClose(stream);
        return -1;
    }
    if (fileRead(gLoadSaveSlotThumbnail, 1, LSG_THUMBNAIL_SIZE, stream) != LSG_THUMBNAIL_SIZE) {
        debugPrint("\nLOADSAVE: ** (C) Error reading thumbnail #%d! **\n", slot);
        fileClose(stream);
        return -1;
    }
    fileClose(stream);
    return 0;
}

static void loadsaveDrawThumbnailPixels(const unsigned char *pixels)
{
    blitBufferToBuffer(pixels, LSG_THUMBNAIL_WIDTH - 1, LSG_THUMBNAIL_HEIGHT - 1,
        LSG_THUMBNAIL_WIDTH,
        gLoadSaveWindowBuffer + LSG_WINDOW_WIDTH * LSG_THUMBNAIL_Y + LSG_THUMBNAIL_X,
        LSG_WINDOW_WIDTH);
}

static void loadsaveDrawThumbnail()
{
    int slot = _slot_cursor;
    bool usable = _LSstatus[slot] == LSG_SLOT_VALID && _LoadTumbSlot(slot) == 0;
    if (!loadsaveIsLoadScreen()) {
        loadsaveDrawThumbnailPixels(usable ? gLoadSaveSlotThumbnail : gLoadSaveThumbnail);
        return;
    }

    const FrmImage &preview = gLoadSaveFrmImages[LSG_FRM_PREVIEW];
    const FrmImage &background = gLoadSaveFrmImages[LSG_FRM_BACKGROUND];
    int width = std::min(preview.getWidth(), LSG_WINDOW_WIDTH - LSG_PREVIEW_X);
    int height = std::min(preview.getHeight(), LSG_WINDOW_HEIGHT - LSG_PREVIEW_Y);
    unsigned char *dest = gLoadSaveWindowBuffer + LSG_WINDOW_WIDTH * LSG_PREVIEW_Y + LSG_PREVIEW_X;
    if (!usable) {
        blitBufferToBuffer(
            preview.getData(), width, height, preview.getWidth(), dest, LSG_WINDOW_WIDTH);
        return;
    }
    if (background.getWidth() >= LSG_PREVIEW_X + width
        && background.getHeight() >= LSG_PREVIEW_Y + height) {
        blitBufferToBuffer(
            background.getData() + (size_t)background.getWidth() * LSG_PREVIEW_Y + LSG_PREVIEW_X,
            width, height, background.getWidth(), dest, LSG_WINDOW_WIDTH);
    }
    loadsaveDrawThumbnailPixels(gLoadSaveSlotThumbnail);
}

static void loadsaveRedraw()
{
    loadsaveDrawThumbnail();
    _ShowSlotList();
    _DrawInfoBox(_slot_cursor);
    windowRefresh(gLoadSaveWindow);
}

static void loadsaveMoveCursor(int slot)
{
    _slot_cursor = std::clamp(slot, 0, LSG_SLOT_COUNT - 1);
    gLoadSaveClickedSlot = -1;
    loadsaveRedraw();
}

// A box over the screen or the map: title and up to two lines, in the warning colour.
static void loadsaveShowBox(int title, int line1, int line2, int flags = MESSAGE_BOX_LARGE)
{
    const char *lines[2];
    int count = 0;
    if (line1 != -1) {
        lines[count++] = loadsaveText(line1);
    }
    if (line2 != -1) {
        lines[count++] = loadsaveText(line2);
    }
    int color = _colorTable[LSG_COLOR_WARNING];
    showDialogBox(
        loadsaveText(title), lines, count, LSG_BOX_X, LSG_BOX_Y, color, nullptr, color, flags);
}

static void loadsaveFailureBox(int title, int line1, int line2 = -1)
{
    soundPlayFile("iisxxxx1");
    loadsaveShowBox(title, line1, line2);
}

static void loadsaveListFailureBox()
{
    if (gLoadSaveWindow != -1) {
        windowRefresh(gLoadSaveWindow);
    }
    soundPlayFile("iisxxxx1");
    const char *lines[2] = { loadsaveText(107), "\"SAVEGAME\\\"" };
    int color = _colorTable[LSG_COLOR_WARNING];
    showDialogBox(loadsaveText(106), lines, 2, LSG_BOX_X, LSG_BOX_Y, color, nullptr, color,
        MESSAGE_BOX_LARGE);
}

// Moves the cursor while an arrow is held: one slot at once, then after a pause faster and
// faster up to 24 slots a second, until the arrow's release code arrives.
static void loadsaveScrollHeld(int delta, int releaseCode)
{
    screenKitScrollHeld([](void *context) { loadsaveMoveCursor(_slot_cursor + *(int *)context); },
        &delta, releaseCode, LSG_FRAME_MS);
}

// The description box over the save screen: 1 with description filled, 0 cancelled, -1 when
// the box cannot be made.
static int loadsaveGetDescription(int slot, char *description)
{
    const FrmImage &box = gLoadSaveFrmImages[LSG_FRM_BOX];
    int width = box.getWidth();
    int height = box.getHeight();
    int x = screenGetWidth() == LSG_WINDOW_WIDTH ? LSG_BOX_X : (screenGetWidth() - width) / 2;
    int y = screenGetHeight() == LSG_WINDOW_HEIGHT ? LSG_BOX_Y : (screenGetHeight() - height) / 2;
    int window =
        windowCreate(x, y, width, height, WINDOW_COLOR_BACKGROUND, WINDOW_TOP_LAYER | WINDOW_MODAL);
    if (window == -1) {
        return -1;
    }
    unsigned char *buffer = windowGetBuffer(window);
    memcpy(buffer, box.getData(), (size_t)width * height);

    int oldFont = fontGetCurrent();
    fontSetCurrent(103);
    int labelColor = _colorTable[LSG_COLOR_LABEL];
    auto draw = [&](int atX, int atY, const char *text, int color) {
        if (atX >= 0 && atX < width && atY >= 0 && atY + fontGetLineHeight() <= height) {
            fontDrawText(buffer + width * atY + atX, text, width - atX, width, color);
        }
    };
    draw(56, 57, loadsaveText(104), labelColor);
    draw(181, 57, loadsaveText(105), labelColor);
    const char *title = loadsaveText(130);
    draw((width - fontGetStringWidth(title)) / 2, 7, title, labelColor);
    fontSetCurrent(101);

    const FrmImage &normal = gLoadSaveFrmImages[LSG_FRM_BUTTON_NORMAL];
    const FrmImage &pressed = gLoadSaveFrmImages[LSG_FRM_BUTTON_PRESSED];
    for (const auto &[buttonX, code] :
        { std::pair { 34, LSG_CODE_BOX_DONE }, std::pair { 160, LSG_CODE_BOX_CANCEL } }) {
        int button = buttonCreate(window, buttonX, 58, pressed.getWidth(), pressed.getHeight(), -1,
            -1, -1, code, normal.getData(), pressed.getData(), nullptr, BUTTON_TRANSPARENT);
        if (button != -1) {
            buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }

    char text[LSG_DESCRIPTION_SIZE] = { 0 };
    if (_LSstatus[slot] == LSG_SLOT_VALID) {
        snprintf(text, sizeof(text), "%.*s", LSG_DESCRIPTION_MAX, _LSData[slot].description);
    }

    constexpr int kTextX = 24;
    constexpr int kTextY = 35;
    int textColor = _colorTable[LSG_COLOR_TEXT];
    int fillColor = kTextX < width && kTextY < height ? box.getData()[width * kTextY + kTextX] : 0;
    int lineHeight = fontGetLineHeight();
    int cursorWidth = std::max(fontGetStringWidth("_") - 4, 1);
    int fieldWidth = std::max(width - 2 * kTextX, 0);
    bool cursorOn = false;
    auto drawText = [&]() {
        if (kTextY + lineHeight > height) {
            return;
        }
        bufferFill(buffer + width * kTextY + kTextX, fieldWidth, lineHeight, width, fillColor);
        std::string shown = std::string(text) + " ";
        fontDrawText(buffer + width * kTextY + kTextX, shown.c_str(), fieldWidth, width, textColor);
        int end = kTextX + std::min(fontGetStringWidth(shown.c_str()), fieldWidth);
        int left = std::max(end - cursorWidth, kTextX);
        bufferFill(buffer + width * kTextY + left, end - left, std::max(lineHeight - 2, 1), width,
            cursorOn ? textColor : fillColor);
    };
    drawText();
    windowRefresh(window);

    beginTextInput();
    bool firstKey = true;
    int rc = -1;
    for (int frame = 0; rc == -1; frame++) {
        unsigned int start = getTicks();
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        size_t length = strlen(text);
        bool changed = false;
        if (key == KEY_RETURN || key == LSG_CODE_BOX_DONE) {
            rc = 1;
        } else if (key == KEY_ESCAPE || key == LSG_CODE_BOX_CANCEL
            || _game_user_wants_to_quit != 0) {
            rc = 0;
        } else if (key == KEY_BACKSPACE || key == KEY_DELETE) {
            if (firstKey) {
                text[0] = '\0';
            } else if (length > 0) {
                text[length - 1] = '\0';
            }
            changed = true;
        } else if (key >= 32 && key <= 122 && length < (size_t)LSG_DESCRIPTION_MAX) {
            text[length] = (char)key;
            text[length + 1] = '\0';
            changed = true;
        }
        if (key >= 0) {
            firstKey = false;
        }
        if (frame % 3 == 0) {
            cursorOn = !cursorOn;
            changed = true;
        }
        if (changed && rc == -1) {
            drawText();
            windowRefresh(window);
        }
        screenKitEndFrameAfter(start, LSG_FRAME_MS);
    }
    endTextInput();
    windowDestroy(window);
    fontSetCurrent(oldFont);

    if (rc == 1) {
        memset(description, 0, LSG_DESCRIPTION_SIZE);
        memcpy(description, text, strnlen(text, LSG_DESCRIPTION_MAX));
    }
    return rc;
}

static int loadsaveChooseSave()
{
    int slot = _slot_cursor;
    if (_LSstatus[slot] == LSG_SLOT_VALID) {
        int color = _colorTable[LSG_COLOR_WARNING];
        if (showDialogBox(loadsaveText(131), nullptr, 0, LSG_BOX_X, 131, color, nullptr, color,
                MESSAGE_BOX_YES_NO)
            != 1) {
            return LSG_STAY;
        }
    }

    char description[LSG_DESCRIPTION_SIZE];
    int rc = loadsaveGetDescription(slot, description);
    if (rc == -1) {
        debugPrint("\nLOADSAVE: ** Error getting save file comment **\n");
        loadsaveFailureBox(132, 133);
        return LSG_STAY;
    }
    if (rc == 0) {
        return LSG_STAY;
    }

    memcpy(_LSData[slot].description, description, LSG_DESCRIPTION_SIZE);
    _LSData[slot].description[LSG_DESCRIPTION_SIZE] = '\0';
    if (lsgPerformSaveGame() == 0) {
        return 1;
    }

    // The slot still holds its former save, whole: the list shows it again.
    loadsaveFailureBox(132, 133);
    if (_GetSlotList() == -1) {
        loadsaveListFailureBox();
        return -1;
    }
    loadsaveRedraw();
    return LSG_STAY;
}

// A failed load: the running game goes on when the load never touched it; otherwise, and from
// the main menu, an empty map and back to the main menu.
static bool loadsaveLoadFailedToMenu(int mode)
{
    if (mode != 0 && _ls_error_code != LSG_ERROR_GAME_RESET) {
        return false;
    }
    mapNewMap();
    _game_user_wants_to_quit = 2;
    return true;
}

static int loadsaveChooseLoad(int mode)
{
    int slot = _slot_cursor;
    switch (_LSstatus[slot]) {
        case LSG_SLOT_EMPTY:
            return LSG_STAY;
        case LSG_SLOT_CORRUPT:
            loadsaveFailureBox(134, 136);
            return LSG_STAY;
        case LSG_SLOT_OLDER_VERSION:
            loadsaveFailureBox(134, 136, 135);
            return LSG_STAY;
        default:
            break;
    }

    if (lsgLoadGameInSlot(slot) == 0) {
        return 1;
    }
    loadsaveFailureBox(134, 135);
    if (loadsaveLoadFailedToMenu(mode)) {
        return 0;
    }
    if (_GetSlotList() == -1) {
        loadsaveListFailureBox();
        return -1;
    }
    loadsaveRedraw();
    return LSG_STAY;
}

static int loadsaveScreenLoop(int mode)
{
    loadsaveRedraw();
    _dbleclkcntr = LSG_DOUBLE_CLICK_FRAMES;
    gLoadSaveClickedSlot = -1;

    int rc = LSG_STAY;
    while (rc == LSG_STAY) {
        unsigned int start = getTicks();
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        convertMouseWheelToArrowKey(&key);

        bool choose = false;
        if (key == KEY_ESCAPE || key == LSG_CODE_CANCEL || _game_user_wants_to_quit != 0) {
            rc = 0;
        } else if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_BRIGHTNESS)) {
            if (_game_user_wants_to_quit != 0) {
                rc = 0;
            }
        } else {
            switch (key) {
                case LSG_CODE_DONE:
                case KEY_RETURN:
                    choose = true;
                    break;
                case KEY_ARROW_UP:
                    loadsaveMoveCursor(_slot_cursor - 1);
                    break;
                case KEY_ARROW_DOWN:
                    loadsaveMoveCursor(_slot_cursor + 1);
                    break;
                case KEY_HOME:
                    loadsaveMoveCursor(0);
                    break;
                case KEY_END:
                    loadsaveMoveCursor(LSG_SLOT_COUNT - 1);
                    break;
                case LSG_CODE_UP_PRESS:
                    loadsaveScrollHeld(-1, LSG_CODE_UP_RELEASE);
                    break;
                case LSG_CODE_DOWN_PRESS:
                    loadsaveScrollHeld(1, LSG_CODE_DOWN_RELEASE);
                    break;
                case LSG_CODE_LIST: {
                    int x;
                    int y;
                    mouseGetPositionInWindow(gLoadSaveWindow, &x, &y);
                    int slot =
                        std::clamp((y - 79) / (3 * fontGetLineHeight() + 4), 0, LSG_SLOT_COUNT - 1);
                    if (slot == gLoadSaveClickedSlot) {
                        soundPlayFile("ib1p1xx1");
                        choose = true;
                    } else {
                        loadsaveMoveCursor(slot);
                        gLoadSaveClickedSlot = slot;
                    }
                    break;
                }
                default:
                    break;
            }
        }

        if (choose) {
            rc = loadsaveIsLoadScreen() ? loadsaveChooseLoad(mode) : loadsaveChooseSave();
        }

        if (--_dbleclkcntr <= 0) {
            _dbleclkcntr = LSG_DOUBLE_CLICK_FRAMES;
            gLoadSaveClickedSlot = -1;
        }
        screenKitEndFrameAfter(start, LSG_FRAME_MS);
    }
    return rc;
}

// The slot list read at opening; on failure the list-failure box has been shown and the screen
// closed.
static int loadsaveRunScreen(int type, int mode)
{
    if (lsgWindowInit(type) == -1) {
        return -1;
    }
    int rc;
    if (_GetSlotList() == -1) {
        loadsaveListFailureBox();
        rc = -1;
    } else {
        rc = loadsaveScreenLoop(mode);
    }
    lsgWindowFree();
    if (mode == 2 && rc == 1) {
        _quick_done = true;
    }
    return rc;
}

// Saves into the cursor's slot without a screen, keeping the slot's description.
static int loadsaveQuickSave()
{
    int slot = _slot_cursor;
    // The record may hold the description of a save that has gone since it was read.
    if (lsgReadSlotStatus(slot) != LSG_SLOT_VALID) {
        memset(_LSData[slot].description, 0, sizeof(_LSData[slot].description));
    }
    loadsaveTakeThumbnail();
    if (lsgPerformSaveGame() == 0) {
        return 1;
    }
    if (loadsaveLoadMessages()) {
        loadsaveFailureBox(132, 133);
        messageListFree(&gLoadSaveMessageList);
    } else {
        soundPlayFile("iisxxxx1");
    }
    return -1;
}

// Loads the cursor's slot under a black cover, which goes whatever the outcome.
static int loadsaveQuickLoad()
{
    int cover = windowCreate((screenGetWidth() - LSG_WINDOW_WIDTH) / 2,
        (screenGetHeight() - LSG_WINDOW_HEIGHT) / 2, LSG_WINDOW_WIDTH, LSG_WINDOW_HEIGHT,
        WINDOW_COLOR_BACKGROUND, WINDOW_NO_RAISE | WINDOW_MODAL);
    if (cover != -1) {
        bufferFill(windowGetBuffer(cover), LSG_WINDOW_WIDTH, LSG_WINDOW_HEIGHT, LSG_WINDOW_WIDTH,
            _colorTable[0]);
        windowRefresh(cover);
    }

    int rc = lsgLoadGameInSlot(_slot_cursor);
    bool messages = rc == -1 && loadsaveLoadMessages();
    if (cover != -1) {
        windowDestroy(cover);
    }
    if (rc == 0) {
        return 1;
    }

    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    if (messages) {
        loadsaveFailureBox(134, 135);
        messageListFree(&gLoadSaveMessageList);
    } else {
        soundPlayFile("iisxxxx1");
    }
    loadsaveLoadFailedToMenu(2);
    return -1;
}

int lsgSaveGame(int mode)
{
    ScopedLoadSaveCursor cursor;
    ScopedGameMode gameMode(GAME_MODE_SAVEGAME);
    if (mode != 2) {
        _quick_done = false;
        return loadsaveRunScreen(LSG_WINDOW_SAVE, mode);
    }

    if (autoQuickSaveSlots) {
        _quick_done = true;
        _slot_cursor = _slot_cursor + 2 <= quickSaveSlots ? _slot_cursor + 1 : 0;
        return loadsaveQuickSave();
    }
    if (_quick_done) {
        return loadsaveQuickSave();
    }
    return loadsaveRunScreen(LSG_WINDOW_QUICK_SAVE, mode);
}

int lsgLoadGame(int mode)
{
    ScopedLoadSaveCursor cursor;
    ScopedGameMode gameMode(GAME_MODE_LOADGAME);
    if (mode == 2 && _quick_done) {
        return loadsaveQuickLoad();
    }
    if (mode != 2) {
        _quick_done = false;
    }
    int type = mode == 0 ? LSG_WINDOW_LOAD_MAIN_MENU
                         : (mode == 1 ? LSG_WINDOW_LOAD : LSG_WINDOW_QUICK_LOAD);
    return loadsaveRunScreen(type, mode);
}
