#pragma once
// Combat. Only what other components need so far: the combat issue brings the loop, attacks
// and the rest.
struct Object;

// Clears the critter's combat result flags and its damage of this turn.
void _combat_data_init(Object *critter);

// Bit 0x01: combat runs; bit 0x02: the player's turn loop may run. Seam until the combat loop
// issue: combat never starts.
extern int gCombatState;
// The critter whose turn it is; the combat loop issue sets it. Seam: null.
extern Object *_combat_turn_obj;

Object *_combat_whose_turn();  // _combat_turn_obj while combat runs, else null

// Seams until the combat issue: they do nothing.
void _combat_update_critter_outline_for_los(Object *critter, bool show);
void _combat_delete_critter(Object *critter);  // takes a critter out of the running fight

// An animation sequence started while combat runs; the combat loop issue counts them. Seam: 0.
int _combat_anim_begin();

// The team of the critter that knocked the player out in the fight that ended; -1 when there is
// none or the player is dead. Seam: no fight has run yet, so -1.
int _combat_player_knocked_out_by();

// The free move left to the critter whose turn it is; the combat loop issue keeps it. Seam: 0.
extern int _combat_free_move;
// A sequence started while combat ran has ended; the combat loop issue counts them. Seam: 0.
int _combat_anim_finished();

// One attack and its results; the attack issue fills every field, the explosion seam below only
// the extras.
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

// Seam until the attack issue: no weapon is chosen yet (null).
void attackInit(Attack *attack, Object *attacker, Object *defender, int hitMode, int hitLocation);
// Seam until the damage issue: the extras stay empty unless a test's probe fills them. 0.
int _compute_explosion_on_extras(Attack *attack, bool a2, bool isGrenade, bool a4);
typedef void(ExplosionExtrasProbe)(Attack *attack);
void combatSetExplosionExtrasProbe(ExplosionExtrasProbe *probe);  // null unhooks

// Seams until the unarmed attacks issue: every unarmed hit mode acts as the plain punch (damage
// 1 to 2, no bonus, 3 action points), and the hand-to-hand damage fix is on.
int unarmedGetDamage(int hitMode, int *minDamagePtr, int *maxDamagePtr);  // the bonus damage
int unarmedGetActionPointCost(int hitMode);
bool damageModGetBonusHthDamageFix();

// Seam until the combat loop issue: the fight is not run; a test's probe sees it (null data:
// no start record). 0.
int _combat(CombatStartData *data);
typedef void(CombatProbe)(CombatStartData *data);
void combatSetCombatProbe(CombatProbe *probe);  // null unhooks
// Seams until the attack issue: a shot from `from` to `to` is blocked when a shot-blocking
// object other than the target stands on the straight line; the bullet starts on the attacker's
// hex. accumulator may be null and is left alone.
bool _combat_is_shot_blocked(Object *source, int from, int to, Object *target, int *accumulator);
int _combat_bullet_start(Object *attacker, Object *target);
