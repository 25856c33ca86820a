#pragma once
// Critters: the critter part of a prototype and its file record, the character file, names,
// hit points, poison and radiation with their timed effects, the player's kill counters and
// state bits, knockout, who-hit-me, resting, death and the small critter predicates.
struct CritterProtoData;
struct Object;
struct XFile;

static constexpr int KILL_TYPE_COUNT = 19;
static constexpr int KILLS_MAX = 999999;   // a counter stops there; a save holding more is damaged
static constexpr int DUDE_NAME_SIZE = 32;  // terminator included

// The player's state bits in its proto's critter flags (bit numbers).
enum DudeState {
    DUDE_STATE_SNEAKING = 0,
    DUDE_STATE_IRRADIATED = 1,  // since the last radiation check
    DUDE_STATE_LEVEL_UP_AVAILABLE = 3,
};

// Object::data.critter.results.
static constexpr int CRITTER_RESULT_KNOCKED_OUT = 0x01;
static constexpr int CRITTER_RESULT_KNOCKED_DOWN = 0x02;
static constexpr int CRITTER_RESULT_CRIPPLED_LEFT_LEG = 0x04;
static constexpr int CRITTER_RESULT_CRIPPLED_RIGHT_LEG = 0x08;
static constexpr int CRITTER_RESULT_BLINDED = 0x40;
static constexpr int CRITTER_RESULT_DEAD = 0x80;

// Proto critter flag: a dead body stays upright and blocking.
static constexpr int CRITTER_FLAG_NO_FLATTEN = 0x800;

// Data of a radiation event: the effect level 0..6 and whether it is the recovery.
struct RadiationEvent {
    int radiationLevel;
    int isHealing;
};

int critterInit();  // 0, or -1 when scrname.msg cannot be set up or loaded
void critterReset();
void critterExit();  // safe twice
// Save slot 6: the sneak-roll flag, then the player's critter data. -1 on failure, nothing kept.
int critterLoad(XFile *stream);
int critterSave(XFile *stream);
// Save slot 7: the 19 kill counters. -1 on failure (nothing kept); the file stays open.
int killsLoad(XFile *stream);
int killsSave(XFile *stream);

// The 93 big-endian words, in memory order. A record that ends before the last word (the
// damage type) reads it as 0; anything shorter gives -1.
int protoCritterDataRead(XFile *stream, CritterProtoData *data);
int protoCritterDataWrite(XFile *stream, CritterProtoData *data);
void critterProtoDataCopy(CritterProtoData *dest, const CritterProtoData *src);

// Character files (.gcd), 432 bytes: critter data, name, tag slots, trait slots and the
// editor's remaining points. A load either takes every part or changes nothing. 0 or -1.
int gcdLoad(const char *path);
int gcdSave(const char *path);

char *critterGetName(Object *critter);
int dudeSetName(const char *name);  // -1 for 32 characters or more, name kept
void dudeResetName();               // "None"

// The live values; 0 for objects that are not critters.
int critterGetHitPoints(Object *critter);
int critterGetPoison(Object *critter);
int critterGetRadiation(Object *critter);
// Capped at the maximum; a living critter that reaches 0 dies. -1 for non-critters.
int critterAdjustHitPoints(Object *critter, int delta);
// The player only (-1 for anyone else): a gain is cut by the resistance.
int critterAdjustPoison(Object *critter, int delta);
int critterAdjustRadiation(Object *critter, int delta);
int _critter_check_rads(Object *critter);  // 0

int critterGetDamageType(Object *critter);
int critterGetExp(Object *critter);
int critterGetBodyType(Object *critter);

int killsIncByType(int killType);            // -1 outside 0..18 or at KILLS_MAX
int killsGetByType(int killType);            // 0 outside 0..18
int critterGetKillType(Object *critter);     // -1 for non-critters
char *killTypeGetName(int killType);         // "" outside 0..18
char *killTypeGetDescription(int killType);  // "" outside 0..18

// deathAnimation: -1 for the default fall. Nothing for non-critters.
void critterKill(Object *critter, int deathAnimation, bool refresh);

bool critterIsDead(Object *critter);
bool critterIsActive(Object *critter);
bool critterIsCrippled(Object *critter);
bool _critter_is_prone(Object *critter);
bool critterIsEncumbered(Object *critter);
bool critterIsFleeing(Object *critter);
bool _critter_flag_check(int pid, int flags);
int critterGetMovementPointCostAdjustedForCrippledLegs(Object *critter, int cost);
int _critter_heal_hours(Object *critter, int hours);  // -1 for non-critters
int _critter_set_who_hit_me(Object *victim, Object *attacker);
bool _critter_can_obj_dude_rest();

int dudeEnableState(int state);  // DudeState; 0
int dudeDisableState(int state);
int dudeToggleState(int state);
bool dudeHasState(int state);
bool dudeIsSneaking();

// Event handlers (queue types 1, 5, 6 and 10) and their map-exit tests.
int knockoutEventProcess(Object *critter, void *data);
int _critter_wake_clear(Object *critter, void *data);
int poisonEventProcess(Object *critter, void *data);
int radiationEventProcess(Object *critter, void *data);  // data: a RadiationEvent
int radiationEventRead(XFile *stream, void **dataPtr);   // -1 for a level outside 0..6
int radiationEventWrite(XFile *stream, void *data);
int sneakEventProcess(Object *critter, void *data);
int _critter_sneak_clear(Object *critter, void *data);
