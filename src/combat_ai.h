#pragma once
// Combat AI. Until the AI issues land only the calls the actions make.
struct Attack;
struct Object;

// The critter's combat remark of a kind (2 attacking, 3 missed, 4 hit) as a sequence step.
// Seam: nothing is said; 0.
int _combatai_msg(Object *critter, Attack *attack, int type, int delay);
// Gets a weapon ready to be used (a thrown flare is lit in the dark). Seam: nothing to do.
void _cAIPrepWeaponItem(Object *critter, Object *item);
