#include "combat.h"

#include "object.h"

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
