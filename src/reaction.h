#pragma once
// A critter's reaction to the player: local variable 0 of its script, read by conversations and
// barter; its coarse class is 0 (bad), 1 (neutral) or 2 (good).
struct Object;

int reactionSetValue(Object *critter, int value);  // 0
int reactionGetValue(Object *critter);             // -1 when the variable cannot be read
int reactionTranslateValue(int value);             // 2 above 10, 1 from -9 to 10, 0 below -9
int _reaction_influence_();                        // 0
