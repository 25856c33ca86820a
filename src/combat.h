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
