#include "combat_ai.h"

int _combatai_msg(Object *critter, Attack *attack, int type, int delay)
{
    (void)critter;
    (void)attack;
    (void)type;
    (void)delay;
    return 0;
}

void _cAIPrepWeaponItem(Object *critter, Object *item)
{
    (void)critter;
    (void)item;
}
