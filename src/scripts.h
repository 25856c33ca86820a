#pragma once
// Script instances: the records in five lists by script type, their ids, local variables and
// objects, the scripts list, running their procedures and the walks that run one procedure over
// many scripts, their dialogue texts; the game clock and the script ticker; the scripts block of
// maps, the game's global variables in saves, and the scripting life cycle.

struct CombatStartData;
struct Object;
struct Program;
struct ProgramValue;
struct XFile;

// A sid: the script type in bits 24-31, the index within the type in bits 0-23; -1 none.
enum ScriptType {
    SCRIPT_TYPE_SYSTEM = 0,  // the map's own script among them
    SCRIPT_TYPE_SPATIAL = 1,
    SCRIPT_TYPE_TIMED = 2,
    SCRIPT_TYPE_ITEM = 3,  // scenery too
    SCRIPT_TYPE_CRITTER = 4,
    SCRIPT_TYPE_COUNT = 5,
};

// The standard procedures, in the order of a script's procedure entries.
enum ScriptProc {
    SCRIPT_PROC_NO = 0,
    SCRIPT_PROC_START = 1,
    SCRIPT_PROC_SPATIAL = 2,
    SCRIPT_PROC_DESCRIPTION = 3,
    SCRIPT_PROC_PICKUP = 4,
    SCRIPT_PROC_DROP = 5,
    SCRIPT_PROC_USE = 6,
    SCRIPT_PROC_USE_OBJ_ON = 7,
    SCRIPT_PROC_USE_SKILL_ON = 8,
    SCRIPT_PROC_TALK = 11,
    SCRIPT_PROC_CRITTER = 12,
    SCRIPT_PROC_COMBAT = 13,
    SCRIPT_PROC_DAMAGE = 14,
    SCRIPT_PROC_MAP_ENTER = 15,
    SCRIPT_PROC_MAP_EXIT = 16,
    SCRIPT_PROC_CREATE = 17,
    SCRIPT_PROC_DESTROY = 18,
    SCRIPT_PROC_LOOK_AT = 21,
    SCRIPT_PROC_TIMED = 22,
    SCRIPT_PROC_MAP_UPDATE = 23,
    SCRIPT_PROC_PUSH = 24,
    SCRIPT_PROC_IS_DROPPING = 25,
    SCRIPT_PROC_COMBAT_IS_STARTING = 26,
    SCRIPT_PROC_COMBAT_IS_OVER = 27,
    SCRIPT_PROC_COUNT = 28,
};

// Script::flags.
static constexpr int SCRIPT_FLAG_LOADED = 0x01;     // its program is loaded
static constexpr int SCRIPT_FLAG_FROM_MAP = 0x02;   // skipped by the spatial walks
static constexpr int SCRIPT_FLAG_STARTED = 0x04;    // a procedure of it has been started
static constexpr int SCRIPT_FLAG_NOT_SAVED = 0x08;  // not written with the map
static constexpr int SCRIPT_FLAG_KEPT = 0x10;       // not removed, so it survives map changes

static constexpr int SCRIPT_LIST_EXTENT_SIZE = 16;
static constexpr int SCRIPT_INDEX_MAX = 32000;  // indexes that scriptAdd hands out stay below
static constexpr int SCRIPT_UNSET_SID = (int)0xCCCCCCCC;  // an id that was never set
static constexpr int SCRIPT_DIALOG_MESSAGE_LIST_COUNT = 10000;

// A built tile: the hex in bits 0-25, the elevation in bits 29-31.
inline int builtTileGetTile(int builtTile)
{
    return builtTile & 0x3FFFFFF;
}

inline int builtTileGetElevation(int builtTile)
{
    return (int)((unsigned)builtTile >> 29);
}

inline int builtTileCreate(int tile, int elevation)
{
    return (int)((unsigned)tile | ((unsigned)elevation << 29));
}

struct Script {
    int sid;
    int link;  // kept and saved, given no meaning

    union {
        int builtTile;  // spatial scripts
        int time;       // timed scripts
    };

    int radius;        // spatial scripts, in hexes; 0: only the built tile
    int flags;         // SCRIPT_FLAG_*
    int index;         // row of the scripts list (bits 0-23)
    Program *program;  // null until the first run; the interpreter's program list owns it
    int ownerId;
    int localVarsOffset;  // first of its variables among the map's, -1 none yet
    int localVarsCount;   // 0: not known yet
    int returnValue;
    int action;  // the procedure now being run
    int fixedParam;
    Object *self;
    Object *source;
    Object *target;
    int actionBeingUsed;
    int overrides;  // non-zero: the caller skips its default action
    int spare1;
    int howMuch;
    int spare2;
    int procs[SCRIPT_PROC_COUNT];  // index in the program, 0 absent or not looked up yet
    unsigned int mapRun;           // the map-update run it is still to run in, 0 none; not saved
};

// Scripts may run at all. The clock's switches set it.
extern bool gScriptsEnabled;

// Game time in ticks: 10 a second, 864000 a day.
static constexpr unsigned int GAME_TIME_END = 4099679999u;  // 4745 days; one tick more: the end
unsigned int gameTimeGetTime();
void gameTimeSetTime(unsigned int time);  // 0 becomes 1
// Past GAME_TIME_END these end the game (death ending 2). The clock stays within 1..UINT_MAX.
void gameTimeAddTicks(int ticks);
void gameTimeAddSeconds(int seconds);
void gameTimeGetDate(int *monthPtr, int *dayPtr, int *yearPtr);  // 1-12, from 1; any may be null
int gameTimeGetHour();                                           // hours * 100 + minutes
char *gameTimeGetTimeString();                                   // "8:24"; one static buffer
// The next midnight event and, with a map loaded, a map-update event; 0 or -1.
int gameTimeScheduleUpdateEvent();
int gameTimeEventProcess(Object *owner, void *data);   // midnight, queue type 4
int mapUpdateEventProcess(Object *owner, void *data);  // queue type 12
// Plays a due timed movie (window, when not -1, is hidden meanwhile); *moviePtr gets its number
// or -1. 0.
int _scriptsCheckGameEvents(int *moviePtr, int window);

// Switches. scriptsEnable is -1 (nothing changed) while no game runs.
int scriptsEnable();
int scriptsDisable();
void _scr_enable_critters();
void _scr_disable_critters();
// The script ticker: program slices, one critter_p_proc, the clock, due events.
void _doBkProcesses();

// The scripts block of a map file or its saved copy, big-endian. scriptSaveAll reorders the
// records (the unsaved ones go behind); scriptLoadAll needs empty lists. 0 or -1.
struct ScriptListExtent;
int scriptSaveAll(XFile *stream);
int scriptLoadAll(XFile *stream);
// Reads a scripts block past, as scriptLoadAll reads it, keeping nothing. 0, or -1 where
// scriptLoadAll would fail.
int scriptReadPastAll(XFile *stream);
int scriptListExtentWrite(ScriptListExtent *extent, XFile *stream);
int scriptListExtentRead(ScriptListExtent *extent, XFile *stream);
// The game's global variables in a save game, as many as loaded at start, no count. 0 or -1.
int scriptsSaveGameGlobalVars(XFile *stream);
int scriptsLoadGameGlobalVars(XFile *stream);
int scriptsSkipGameGlobalVars(XFile *stream);

// Life cycle: scriptsInit at program start, _scr_game_init once the game's global variables
// are loaded; _scr_reset and scriptsReset at game reset; _scr_game_exit and scriptsExit at the
// end. 0 or -1; scriptsReset gives the player script's result.
int scriptsInit();
int _scr_game_init();
int _scr_reset();
int scriptsReset();
int _scr_game_exit();
int scriptsExit();

// The scripts list "scripts\scripts.lst": row n names the program of list index n. Reading it
// again replaces the rows. 0, or -1 (missing file, a name over 13 characters, no memory).
int scriptsLoadScriptsList();
void scriptsFreeScriptsList();
// Writes the folder of script files into buffer (260 bytes); the length written.
int _script_make_path(char *buffer);

// Records. A Script pointer stays valid only until the next removal in its list.
int scriptAdd(int *sidPtr, int type);  // 0, or -1 (type outside 0..4, no free index, no memory)
int scriptRemove(int sid);             // 0 (also for a kept record), -1 when none has the id
// Every record under the id goes, kept or not: the id is about to be given to a new script.
void scriptRemoveAllWithSid(int sid);
// The record takes a fresh id of its type, as scriptAdd gives one: the new id, or -1 (none has the
// id, or no index is free).
int scriptTakeNewSid(int sid);
// The record naming the owner takes a new number, else one not naming the keeper; -1 when none
// does (the number stays as it is).
int scriptTakeNewSidOfOwner(int sid, int ownerId, int keeperId);
void scriptsSetOwnerId(int sid, int ownerId);  // every record under the sid
int scriptsCountRecordsWithSid(int sid);
int scriptGetScript(int sid, Script **scriptPtr);  // -1 with null when none has the id
int scriptGetSid(Program *program);                // -1 when no record runs it
const char *scriptGetProcName(int proc);           // the standard name; null outside 0..27
// The object the running script acts for; a hidden marker on the built tile for a spatial
// script without one; null when no record runs the program.
Object *scriptGetSelf(Program *program);
int scriptSetObjects(int sid, Object *source, Object *target);
void scriptSetFixedParam(int sid, int value);
int scriptSetActionBeingUsed(int sid, int value);
bool scriptHasProc(int sid, int proc);  // only a script that has run can answer true
int _scr_find_str_run_info(int row, int *ignored, int sid);
// Variable n of the script's own block; a failed get sets value to the integer -1.
int scriptGetLocalVar(int sid, int n, ProgramValue &value);
int scriptSetLocalVar(int sid, int n, ProgramValue &value);
// The spatial scripts of one elevation, one cursor for the whole program; null at the end.
Script *scriptGetFirstSpatialScript(int elevation);
Script *scriptGetNextSpatialScript();
// Whether the counter hands out the id: 4 to 17999 and 0x100000 to 0xFFFFFF. The player's 18000
// and the ids older games gave the party and its carried items lie between.
bool scriptsIsCounterId(int id);
// A fresh object id from the counter: above every id of its ranges that the game holds, and on no
// object on the map. -1 (logged) when none is left.
int scriptsNewObjectId();
// Whether scriptsNewObjectId would give one, for an action that must not start without it.
bool scriptsObjectIdIsLeft();
// Whether the counter, once at id (the last given), would give count more, for a load that must
// not start without them.
bool scriptsObjectIdsAreLeft(int id, int count);
// The last id given, which a save carries (0 there: a save older than the field).
int scriptsGetLastObjectId();
bool scriptsLastObjectIdFits(int id);  // what a save may carry
// After a game reset, before a load reads or makes any object: the save's counter. A save without
// one moves the counter past every id an older game gave.
void scriptsRestoreLastObjectId(int saved);
// At a load's end, and before a save writes the counter: the save's counter (as restored), or the
// highest counter id that the game holds when that is higher.
void scriptsSettleLastObjectId(int saved);
// An id an object brought from a saved file: new ids pass it when it is one of the counter's.
void scriptsPassObjectId(int id);
int scriptsSetDudeScript();
int scriptsClearDudeScript();

// Empty the lists on a map change: every record but the kept ones, timer events, dialogue
// texts, programs. _scr_remove_all_force drops the kept ones too. 0.
int _scr_remove_all();
int _scr_remove_all_force();
// Opens the scripts list (-1 when it does not open) and empties the five lists, next indexes
// included.
int _scr_header_load();

// Running procedures: 0 when run or skipped because the program is halted, -1 otherwise.
int scriptExecProc(int sid, int proc);
// The same, and *sidPtr follows the script when the run gives it another id (its critter joined or
// left the party); -1 there when the run removed it.
int scriptExecProcFollowing(int *sidPtr, int proc);
Program *scriptsCreateProgramByName(const char *name);  // null when it does not load (logged)
int scriptsExecStartProc();                             // 0
int scriptsExecSpatialProc(Object *object, int tile, int elevation);  // 1 walked, 0 skipped
void scriptsExecMapUpdateScripts(int proc);
void scriptsExecMapEnterProc();
void scriptsExecMapExitProc();
void scriptsExecMapUpdateProc();
bool _scr_end_combat();  // the map script's overrides after its combat procedure
int _scr_explode_scenery(Object *object, int tile, int radius, int elevation);  // 0 or -1
void _scr_spatials_enable();
void _scr_spatials_disable();

// Dialogue text num of list (1..10000, the scripts-list row + 1). Owned by the list until
// _scr_message_free; null when the list cannot be had, "Error" for a missing message.
char *_scr_get_msg_str(int list, int num);
char *_scr_get_msg_str_speech(int list, int num, int speech);
int _scr_message_free();  // 0, or -1

// Script requests: what a procedure cannot do at once, carried out once a frame.
enum ScriptRequest {
    SCRIPT_REQUEST_COMBAT = 0x01,
    SCRIPT_REQUEST_TOWN_MAP = 0x02,
    SCRIPT_REQUEST_WORLD_MAP = 0x04,
    SCRIPT_REQUEST_ELEVATOR = 0x08,
    SCRIPT_REQUEST_EXPLOSION = 0x10,
    SCRIPT_REQUEST_DIALOG = 0x20,
    SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE = 0x40,  // combat without a start record
    SCRIPT_REQUEST_ENDGAME = 0x80,
    SCRIPT_REQUEST_LOOTING = 0x100,
    SCRIPT_REQUEST_STEALING = 0x200,
    SCRIPT_REQUEST_LOCKED = 0x400,  // plain combat requests are refused
};

static constexpr int ELEVATOR_STUB_PID = 0x200050D;

extern int gScriptsRequests;  // SCRIPT_REQUEST_* bits pending

// Drops a pending combat request whose attacker is the script's self. 0.
int _scripts_clear_combat_requests(Script *script);
void scriptsClearPendingRequests();  // every bit and its data
// The object is being freed: records let go of it as self, source and target, and requests
// naming it are dropped.
void scriptsForgetObject(Object *object);

// Lets tests see procedures asked for and removals (proc -1) by sid. Null unhooks.
typedef void(ScriptsSeamProbe)(int sid, int proc);
void scriptsSetSeamProbe(ScriptsSeamProbe *probe);

// -1 while a locked request is pending; null asks for combat without a start record. 0.
int scriptsRequestCombat(CombatStartData *data);
int _scripts_request_combat_locked(CombatStartData *data);  // never refused; 0
// Also sees every combat request. Null unhooks.
typedef void(CombatRequestProbe)(const CombatStartData *data);
void scriptsSetCombatRequestProbe(CombatRequestProbe *probe);
void scriptsRequestWorldMap();  // in combat the fight is ended first
// The elevator stub near the object gives type and level; 0 when a request was made, else -1.
int scriptsRequestElevator(Object *object, int type);
int scriptsRequestExplosion(int tile, int elevation, int minDamage, int maxDamage);  // 0
void scriptsRequestDialog(Object *critter);
void scriptsRequestEndgame();
int scriptsRequestLooting(Object *looter, Object *target);  // 0
int scriptsRequestStealing(Object *thief, Object *target);  // 0
// Once a frame after the keys: carries out what is pending. 0.
int scriptsHandleRequests();
// At the start of a combat turn: the elevator and the loot screen; the fight drops the
// conversation and the combat bits, the rest waits for its end. 0.
int _scripts_check_state_in_combat();
// For tests: sees each request (one SCRIPT_REQUEST_* bit) just before it is carried out.
typedef void(ScriptsRequestProbe)(int request);
void scriptsSetRequestProbe(ScriptsRequestProbe *probe);  // null unhooks
