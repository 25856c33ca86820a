#pragma once
// Saved games: the ten slot folders, SAVE.DAT's header, the table of 27 save and load handlers,
// writing the running game into a slot and loading it back, and the save and load screens with
// the quick save and quick load.
#include <stddef.h>
#include <time.h>

struct XFile;

static constexpr int LSG_SLOT_COUNT = 10;
static constexpr int LSG_HANDLER_COUNT = 27;
static constexpr int LSG_HEADER_SIZE = 30051;  // the first handler record starts here
static constexpr int LSG_THUMBNAIL_OFFSET = 131;
static constexpr int LSG_THUMBNAIL_WIDTH = 224;
static constexpr int LSG_THUMBNAIL_HEIGHT = 133;
static constexpr int LSG_THUMBNAIL_SIZE = LSG_THUMBNAIL_WIDTH * LSG_THUMBNAIL_HEIGHT;
static constexpr int LSG_THUMBNAIL_SOURCE_WIDTH = 640;  // the map view's centre it shows
static constexpr int LSG_THUMBNAIL_SOURCE_HEIGHT = 380;
static constexpr int LSG_CHARACTER_NAME_SIZE = 32;
static constexpr int LSG_DESCRIPTION_SIZE = 30;
static constexpr int LSG_MAP_FILE_NAME_SIZE = 16;
static constexpr int LSG_MESSAGE_SAVED = 140;
static constexpr int LSG_MESSAGE_LOADED = 141;
// _ls_error_code after a load that failed in a record: the game was reset and holds no map.
// Every other failed load leaves the running game as it was.
static constexpr int LSG_ERROR_GAME_RESET = 5;

// The screens' windows (lsgWindowInit).
enum LoadSaveWindowType {
    LSG_WINDOW_SAVE,
    LSG_WINDOW_QUICK_SAVE,
    LSG_WINDOW_LOAD,
    LSG_WINDOW_LOAD_MAIN_MENU,  // no game runs: the map view is left alone
    LSG_WINDOW_QUICK_LOAD,
};

enum LoadSaveSlotStatus {
    LSG_SLOT_EMPTY,
    LSG_SLOT_VALID,
    LSG_SLOT_CORRUPT,
    LSG_SLOT_OLDER_VERSION,
};

// A slot's folder, or one of the two folders a save passes through beside it: the new save is
// written whole into TEMP, and the former one waits as OLD while the two are swapped.
enum LoadSaveFolder {
    LSG_FOLDER_SLOT,
    LSG_FOLDER_TEMP,
    LSG_FOLDER_OLD,
};

// The steps a save can fail at, for the failure probe.
enum LoadSaveStep {
    LSG_STEP_WRITE,
    LSG_STEP_CLOSE,
    LSG_STEP_COPY,
    LSG_STEP_RENAME,
    LSG_STEP_REMOVE,
    LSG_STEP_MKDIR,
    LSG_STEP_SYNC,  // a file or folder flushed to the disk
};

// SAVE.DAT's header without the thumbnail and the reserved bytes. Each text field keeps a NUL
// beyond its width in the file.
struct SaveSlotHeader {
    char signature[24 + 1];
    short versionMajor;
    short versionMinor;
    unsigned char versionRelease;
    char characterName[LSG_CHARACTER_NAME_SIZE + 1];
    char description[LSG_DESCRIPTION_SIZE + 1];
    short fileDay;  // the real date and time of saving
    short fileMonth;
    short fileYear;
    int fileTime;  // hour plus minute, 0..82
    short gameMonth;
    short gameDay;
    short gameYear;
    unsigned int gameTime;  // ticks
    short elevation;
    short map;
    char fileName[LSG_MAP_FILE_NAME_SIZE + 1];
    int lastObjectId;  // the object id counter; 0 in a save older than the field
};

typedef int(SaveLoadHandler)(XFile *stream);  // 0, or -1 to stop the save or load
typedef bool(LoadSaveClockProc)(struct tm *out);
typedef bool(LoadSaveFailureProbe)(LoadSaveStep step);  // true: the step fails

extern SaveSlotHeader _LSData[LSG_SLOT_COUNT];
extern int _LSstatus[LSG_SLOT_COUNT];  // LoadSaveSlotStatus
extern int _slot_cursor;               // 0..9
extern int _ls_error_code;  // 0; 1 older version, 2 bad signature, 3 reading, 4 writing header,
                            // LSG_ERROR_GAME_RESET
extern SaveLoadHandler *_master_save_list[LSG_HANDLER_COUNT];
extern SaveLoadHandler *_master_load_list[LSG_HANDLER_COUNT];
// The running game's thumbnail, 224 x 133 palette indices; the screens fill it before a save.
extern unsigned char gLoadSaveThumbnail[LSG_THUMBNAIL_SIZE];

extern int quickSaveSlots;       // "AutoQuickSave" of the korva configuration, 0 when absent
extern bool autoQuickSaveSlots;  // quick saves rotate through slots 1 to quickSaveSlots
extern bool _quick_done;         // a quick save or load has chosen its slot

void _InitLoadSave();
void _ResetLoadSave();
void lsgInit();  // empties the working map folder
// The load screen; mode 0 from the main menu, 1 in the game, 2 the quick load (the cursor's
// slot at once after a quick save or load). 1 when a game was loaded, 0 when the player left
// without loading (or a failed load sent the game back to the main menu), -1 on failure. A load
// that fails before touching the running game keeps the screen open (a quick load: -1). The
// cursor found is put back, unless the loaded game set one as it started.
int lsgLoadGame(int mode);
// The save screen; mode 1 normal, 2 the quick save (with "AutoQuickSave" rotating over the
// first slots). 1 when a game was saved, 0 when the player left, -1 on failure. A failed save
// leaves the slot's former save in place and the screen open.
int lsgSaveGame(int mode);
// The screen's window of a LoadSaveWindowType, drawn, with its buttons; 0, or -1 (logged) with
// nothing held. The screens' parts: the slot list, the info box of a slot, and the thumbnail of
// a valid slot read from its SAVE.DAT (0, or -1 logged).
int lsgWindowInit(int type);
void _ShowSlotList();
void _DrawInfoBox(int slot);
int _LoadTumbSlot(int slot);
// Where a save was made as the info box names it: the town and the map's name, or the map's
// name alone when that already names the town.
void lsgPlaceText(int map, int elevation, char *text, size_t size);
// The time of day of game ticks as the info box shows it: hours times 100 plus minutes.
int lsgTimeOfDay(unsigned int ticks);
// Shrinks a width x height area (at most 640 x 380) of an 8-bit buffer into a thumbnail of
// LSG_THUMBNAIL_SIZE bytes.
void lsgScaleThumbnail(
    const unsigned char *src, int width, int height, int pitch, unsigned char *dest);

// Replaces the running game with the save of slot (its header, records, maps and names, whatever
// the cursor says), whole or not at all; 0, or -1 (logged). What can be checked before the game
// is reset leaves it as it was when it fails: the file, its header, the records up to the map
// list's and the one after it, the slot's copies and "korvagv.sav", and the writing of the working
// files (the maps, the automap database, the party's prototypes). A later record that fails
// leaves the game reset, with no map, and _ls_error_code LSG_ERROR_GAME_RESET. The wait cursor
// it shows is the caller's to take back.
int lsgLoadGameInSlot(int slot);
bool _isLoadingGame();  // true from the start to the end of lsgLoadGameInSlot

// "<master_patches>\<rest>", anchored so the file API opens exactly that file; false when it
// does not fit.
bool lsgPatchesPath(char *path, size_t size, const char *rest);
// "<master_patches>\SAVEGAME\SLOTnn[.NEW|.OLD]\<name>" for slot 0..9 (SLOT01..SLOT10), anchored
// so the file API opens exactly that file; name may be empty. 0, or -1 when it does not fit.
int lsgBuildSlotPath(char *path, size_t size, int slot, LoadSaveFolder folder, const char *name);
// Undoes an interrupted save of the slot: a leftover TEMP goes, a missing slot gets OLD back,
// an OLD beside the slot goes. 0, or -1 when the folders could not be put in order.
int lsgRecoverSlot(int slot);

// Writes the running game into _slot_cursor with _LSData's description and the thumbnail. 0 when
// the slot holds the new save; -1, logged and with the slot exactly as it was, otherwise.
int lsgPerformSaveGame();
// Reads the header of SAVE.DAT open in the component's save file into _LSData[slot]; 0 when it
// is valid (the file is then at LSG_HEADER_SIZE), -1 with _ls_error_code set.
int lsgLoadHeaderInSlot(int slot);
// Opens the slot's SAVE.DAT and reads its header into _LSData and _LSstatus; the status (a file
// that is there but cannot be opened is corrupt), or -1 when the slot's path does not fit.
int lsgReadSlotStatus(int slot);
int _GetSlotList();  // every slot's status; 10, or -1

int _DummyFunc(XFile *stream);
int _SaveObjDudeCid(XFile *stream);
int _LoadObjDudeCid(XFile *stream);
int _GameMap2Slot(XFile *stream);
// Load handlers 0 (resets the game), 3 (the map list: the slot's maps, automap database and
// party prototypes into the working folder, then the saved map) and 26. They and save handler 3
// work on the slot of the running save or load; called on their own, on the cursor's.
int _PrepLoad(XFile *stream);
int _SlotMap2Game(XFile *stream);
int _EndLoad(XFile *stream);

// Removes every file of <master_patches>\<folder>*.<extension>, the folder matched in any case;
// 0.
int _MapDirErase(const char *folder, const char *extension);
// Removes <master_patches>\<folder><name> (folder with its trailing backslash); 0, or -1 when
// it was not removed. The name must be a plain file name and the folder stay inside the patches
// folder: anything else is refused with -1.
int _MapDirEraseFile_(const char *folder, const char *name);

// For tests: the date and time of saving (null: the platform clock), and a probe that can fail
// any write, close, copy, rename, removal, folder creation or flush of a save (null: none).
void lsgSetClock(LoadSaveClockProc *proc);
void lsgSetFailureProbe(LoadSaveFailureProbe *probe);
