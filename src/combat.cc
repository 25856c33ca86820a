#include "combat.h"

#include <string.h>

#include "animation.h"
#include "object.h"

// Seam until the damage issue: how tests put critters in an explosion's reach.
static ExplosionExtrasProbe *gExplosionExtrasProbe;
static CombatProbe *gCombatProbe;  // seam: sees the fights started

void _combat_data_init(Object *critter)
{
    critter->data.critter.results = 0;
    critter->data.critter.damageLastTurn = 0;
}

int gCombatState = 0x02;
Object *_combat_turn_obj = nullptr;

Object *_combat_whose_turn()
{
    return (gCombatState & 0x01) != 0 ? _combat_turn_obj : nullptr;
}

void _combat_update_critter_outline_for_los(Object *critter, bool show)
{
    (void)critter;
    (void)show;
}

void _combat_delete_critter(Object *critter)
{
    (void)critter;
}

int _combat_anim_begin()
{
    return 0;
}

int _combat_player_knocked_out_by()
{
    return -1;
}

int _combat_free_move = 0;

int _combat_anim_finished()
{
    return 0;
}

void attackInit(Attack *attack, Object *attacker, Object *defender, int hitMode, int hitLocation)
{
    memset(attack, 0, sizeof(*attack));
    attack->attacker = attacker;
    attack->hitMode = hitMode;
    attack->attackerHitLocation = 3;
    attack->criticalMessageId = -1;
    attack->defender = defender;
    attack->tile = defender != nullptr ? defender->tile : -1;
    attack->defenderHitLocation = hitLocation;
    attack->oops = defender;
}

int _compute_explosion_on_extras(Attack *attack, bool a2, bool isGrenade, bool a4)
{
    (void)a2;
    (void)isGrenade;
    (void)a4;
    if (gExplosionExtrasProbe != nullptr) {
        gExplosionExtrasProbe(attack);
    }
    return 0;
}

void combatSetExplosionExtrasProbe(ExplosionExtrasProbe *probe)
{
    gExplosionExtrasProbe = probe;
}

int unarmedGetDamage(int hitMode, int *minDamagePtr, int *maxDamagePtr)
{
    (void)hitMode;
    *minDamagePtr = 1;
    *maxDamagePtr = 2;
    return 0;
}

int unarmedGetActionPointCost(int hitMode)
{
    (void)hitMode;
    return 3;
}

bool damageModGetBonusHthDamageFix()
{
    return true;
}

int _combat(CombatStartData *data)
{
    if (gCombatProbe != nullptr) {
        gCombatProbe(data);
    }
    return 0;
}

void combatSetCombatProbe(CombatProbe *probe)
{
    gCombatProbe = probe;
}

bool _combat_is_shot_blocked(Object *source, int from, int to, Object *target, int *accumulator)
{
    (void)accumulator;
    Object *blocker = nullptr;
    _make_straight_path_func(source, from, to, nullptr, &blocker, 32, _obj_shoot_blocking_at);
    return blocker != nullptr && blocker != target;
}

int _combat_bullet_start(Object *attacker, Object *target)
{
    (void)target;
    return attacker->tile;
}
