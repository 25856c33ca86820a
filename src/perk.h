#pragma once
// Perks. Only what prototypes need so far: the perks issue brings the table and the ranks.

static constexpr int PERK_COUNT = 119;

struct Object;

void perksReset();                           // seam: no ranks yet
int perkGetRank(Object *critter, int perk);  // seam: no ranks yet, so 0 unless a test set one
// For tests, until the perks issue: the rank perkGetRank answers for a perk, whoever asks;
// perksReset takes them back.
void perkSetSeamRank(int perk, int rank);
// Seam until the perks issue: the perk bonus to a skill of the player; no bonus yet, so 0.
int perkGetSkillModifier(Object *critter, int skill);
char *perkGetName(int perk);  // seam: an empty name for 0..118 until perk.msg is loaded; null above
