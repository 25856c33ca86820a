#pragma once
// Combat: the fight loop with its turn order and turns, attacks and to-hit, damage, critical
// hits, unarmed attacks, attack resolution, combat messages and the combat record of saved games.
struct Attack;
struct CombatStartData;
struct MessageList;
struct Object;
struct XFile;

// Bit 0x01: a fight runs; 0x02: the player's turn loop may run; 0x08: the player asked to end
// the fight. 2 outside combat.
extern int gCombatState;
extern Object *_combat_turn_obj;  // whose turn it is
extern int _combat_free_move;     // the player's free movement points this turn
extern int _combatNumTurns;       // rounds of the running fight

int combatInit();  // 0, or -1 when combat.msg cannot be set up or loaded
void combatReset();
void combatExit();  // safe after a failed init and twice

// A whole fight in a nested frame loop; data (borrowed, may be null) is the start request. 0.
int _combat(CombatStartData *data);
int _combat_turn(Object *critter, bool resumed);  // -1 ends the fight
void _combat_over();
void _combat_over_from_load();  // the fight is ended because a game is being loaded
void _combat_give_exps(int experience);
// The animation sequences of combat count themselves in and out. 0.
int _combat_anim_begin();
int _combat_anim_finished();
void _combat_turn_run();  // runs frames until no combat sequence runs
void _combat_begin_extra(Object *critter);
// The turn order of Object* elements: Sequence, then Luck, high first.
int _compare_faster(const void *a, const void *b);
Object *_combat_whose_turn();  // _combat_turn_obj while combat runs, else null
// Clears the critter's combat result flags and its damage of this turn.
void _combat_data_init(Object *critter);
// The team of the critter that knocked the player out; -1 when there is none or the player is
// dead.
int _combat_player_knocked_out_by();
int _combat_explode_scenery(Object *scenery, Object *attacker);  // attacker is not read; 0
void _combatKillCritterOutsideCombat(Object *critter, char *message);
int combatGetTargetHighlight();  // the target highlighting in use

// Tests of the loop answer for the AI: each non-null member takes the place of that call.
struct CombatAiHooks {
    void (*turn)(Object *critter, Object *target);
    bool (*wantToJoin)(Object *critter);
    bool (*wantToStop)(Object *critter);
};

void combatSetAiHooks(const CombatAiHooks *hooks);  // borrowed; null: the AI answers
// Tests of the callers: while set, the probe sees each request in place of the fight.
typedef void(CombatProbe)(CombatStartData *data);
void combatSetCombatProbe(CombatProbe *probe);  // null unhooks

// The player attacks the target with the bar's hit mode (checks, called shot, or a new fight);
// 0. The target outlines follow the player's line of fire and the highlight preference.
int _combat_attack_this(Object *target);
void _combat_outline_on();
void _combat_outline_off();
void _combat_update_critter_outline_for_los(Object *critter, bool show);
void _combat_delete_critter(Object *critter);  // takes a critter out of the running fight
// The object is being freed: the fight drops it from its list, the AI records, the attack under
// way, the start request and the turn.
void combatForgetObject(Object *object);

// One attack and all its results: every attack, explosion and scripted hit is resolved into one.
struct Attack {
    Object *attacker;
    int hitMode;
    Object *weapon;
    int attackerHitLocation;
    int attackerDamage;
    int attackerFlags;
    int ammoQuantity;
    int criticalMessageId;  // -1 none
    Object *defender;
    int tile;  // the defender's hex, -1 without one
    int defenderHitLocation;
    int defenderDamage;
    int defenderFlags;
    int defenderKnockback;
    Object *oops;
    int extrasLength;  // 0..6
    Object *extras[6];
    int extrasHitLocation[6];
    int extrasDamage[6];
    int extrasFlags[6];
    int extrasKnockback[6];
};

// A request to start combat: ten words.
struct CombatStartData {
    Object *attacker;
    Object *defender;
    int actionPointsBonus;
    int accuracyBonus;
    int damageBonus;
    int minDamage;
    int maxDamage;
    int overrideAttackResults;
    int attackerResults;
    int targetResults;
};

// Hit locations 0 head, 1 left arm, 2 right arm, 3 torso, 4 right leg, 5 left leg, 6 eyes,
// 7 groin, 8 uncalled.
static constexpr int HIT_LOCATION_TORSO = 3;
static constexpr int HIT_LOCATION_UNCALLED = 8;
static constexpr int HIT_LOCATION_COUNT = 9;
int combat_get_hit_location_penalty(int hitLocation);                // 0 outside 0..8
void combat_set_hit_location_penalty(int hitLocation, int penalty);  // ignored outside 0..8
void combat_reset_hit_location_penalty();

void attackInit(Attack *attack, Object *attacker, Object *defender, int hitMode, int hitLocation);
// To-hit chances in per cent, at most 95 (below -100 only for broken skill values). From the
// attacker's hex, from another hex, or as if the target stood next to the attacker without
// counting critters in the line of fire (rotations is not read).
int _determine_to_hit(Object *attacker, Object *defender, int hitLocation, int hitMode);
int _determine_to_hit_from_tile(
    Object *attacker, int tile, Object *defender, int hitLocation, int hitMode);
int _determine_to_hit_no_range(
    Object *attacker, Object *defender, int hitLocation, int hitMode, unsigned char *rotations);
// The player's chance with the bar's hit mode, uncalled; false when the bar has none or the
// attack is impossible.
bool _combat_to_hit(Object *target, int *accuracy);
// 0 possible; 1 no ammunition, 2 out of range, 3 too few action points, 4 the target is dead,
// 5 the line of fire is blocked, 6 one crippled arm and a two-handed weapon, 7 both arms crippled.
int _combat_check_bad_shot(Object *attacker, Object *target, int hitMode, bool aiming);
// True when an object other than a critter or the target stops a shot on the straight line.
// crittersInLine (may be null) counts the standing critters passed, 2 for a multi-hex one.
bool _combat_is_shot_blocked(Object *source, int from, int to, Object *target, int *crittersInLine);
int _combat_bullet_start(Object *attacker, Object *target);  // the hex projectiles start on

// Adds the living critters the blast reaches (at most six extras) with their damage, or none
// with noDamage; the attacker in reach is hurt too. Centred on the attacker with fromAttacker,
// else on the defender that was hit, else on the attack's hex. 0.
int _compute_explosion_on_extras(Attack *attack, bool fromAttacker, bool grenade, bool noDamage);
// For tests of callers: while set, the probe fills the extras in place of the blast.
typedef void(ExplosionExtrasProbe)(Attack *attack);
void combatSetExplosionExtrasProbe(ExplosionExtrasProbe *probe);  // null unhooks

// The unarmed table's rows, by hit mode 0..19 (others read as an empty row); the hand-to-hand
// damage fix setting.
int unarmedGetDamage(int hitMode, int *minDamagePtr, int *maxDamagePtr);  // the bonus damage
int unarmedGetActionPointCost(int hitMode);
bool damageModGetBonusHthDamageFix();

// Resolves and sequences one attack: 0, or -1 when it cannot be made. The burst roll, whose
// side hits become extras.
int _combat_attack(Object *attacker, Object *defender, int hitMode, int hitLocation);
int _compute_spray(
    Attack *attack, int accuracy, int *roundsHitMainTarget, int *roundsSpent, int animation);
// The AI records of the running fight: null outside combat; setting answers 0 there (nothing
// kept), -1 for a critter without a record or one naming itself.
Object *aiInfoGetFriendlyDead(Object *critter);
int aiInfoSetFriendlyDead(Object *critter, Object *dead);
Object *aiInfoGetLastTarget(Object *critter);
int aiInfoSetLastTarget(Object *critter, Object *target);  // a dead target is kept as none

// Damage, critical hits, unarmed attacks, attack resolution, combat messages and the combat
// record of saved games.

// Critical tables: kill types 0..37 and the player's table as 38; locations 0..8, levels 0..5,
// fields 0..6 (multiplier in halves, effect flags, stat, stat modifier, fail flags, message,
// fail message). Every accessor refuses numbers outside those ranges (0, nothing stored).
static constexpr int CRITICAL_KILL_TYPE_COUNT = 38;
static constexpr int CRITICAL_KILL_TYPE_PLAYER = 38;
static constexpr int CRITICAL_LOCATION_COUNT = 9;
static constexpr int CRITICAL_LEVEL_COUNT = 6;
static constexpr int CRITICAL_FIELD_COUNT = 7;
static constexpr int COMBAT_MESSAGE_SIZE = 280;  // one sentence, terminator included

extern MessageList gCombatMessageList;  // combat.msg, standard list 0

// Built-in critical tables with the "OverrideCriticalTable" modes, their base copies, the burst
// settings, the unarmed table with "UnarmedFile", the hand-to-hand settings and "DamageFormula".
void combatRulesInit();
void combatRulesReset();  // the critical tables from their base copies
void combatRulesExit();   // the same

int criticalsGetValue(int killType, int hitLocation, int level, int field);
void criticalsSetValue(int killType, int hitLocation, int level, int field, int value);
void criticalsResetValue(int killType, int hitLocation, int level, int field);

// Damage of rounds hits (multiplier in halves) to the defender when the attacker flags have
// 0x100, else to the attacker.
void attackComputeDamage(Attack *attack, int rounds, int multiplier);
// The effect of a critical hit on the defender; the attack's damage multiplier.
int attackComputeCriticalHit(Attack *attack);
// The effect of a critical failure on the attacker.
void attackComputeCriticalFailure(Attack *attack);
void attackComputeDeathFlags(Attack *attack);
void _apply_damage(Attack *attack, bool animated);

// Hit modes 0..19 (others read as an empty row).
int unarmedGetBonusCriticalChance(int hitMode);
bool unarmedIsPenetrating(int hitMode);
int unarmedGetPunchHitMode(bool secondary);  // 8..13, or 4
int unarmedGetKickHitMode(bool secondary);   // 14..19, or 5
bool damageModGetDisplayBonusDamage();

// How a burst (animation 46) spreads its rounds: left, centre and right lines and the rounds
// aimed at the main target; continuous fire (47) has one of each.
void attackComputeBurstSplit(
    int rounds, int animation, int *leftPtr, int *centrePtr, int *rightPtr, int *mainPtr);
int _shoot_along_path(Attack *attack, int endTile, int rounds, int animation);
bool _check_ranged_miss(Attack *attack);
Object *_combat_ai_random_target(Attack *attack);

// Sentences on the display monitor; buffers hold COMBAT_MESSAGE_SIZE characters.
void _combat_display(Attack *attack);
void combatCopyDamageAmountDescription(char *buffer, Object *critter, int damage);
void combatAddDamageFlagsDescription(char *buffer, int flags, Object *critter);

// Saved games: the state, then in combat the counts, the list and the AI records. 0 or -1.
int combatSave(XFile *stream);
int combatLoad(XFile *stream);

// Outside combat the getters answer null and the setters 0 with nothing stored.
Object *aiInfoGetLastItem(Object *critter);
int aiInfoSetLastItem(Object *critter, Object *item);
int _find_cid(int start, int cid, Object **list, int count);  // an index, or count

// The called-shot window: the player picks a body location of the critter (0, *hitLocationPtr
// set) or cancels (-1, also when the window cannot be built).
int calledShotSelectHitLocation(Object *critter, int *hitLocationPtr, int hitMode);
// Two digit glyphs of interface art 82 into a buffer of the window's pitch (504); a negative
// value draws two dashes.
void _print_tohit(unsigned char *buffer, int value);
void _draw_loc_(int index, int color);  // a row button's code 0..7; only while the window is open
void _draw_loc_on_(int buttonId, int code);
void _draw_loc_off(int buttonId, int code);
void _combat_highlight_change();  // after the target-highlight preference changed
