#pragma once
// Perks: the fixed table of 119 with requirements and stat effects, the ranks of the player and
// of each party row, adding and removing ranks, the perks a critter may take now, the perk bonuses
// to skills, the texts of perk.msg and the ranks' save record.
struct Object;
struct XFile;

static constexpr int PERK_COUNT = 119;

// perk.msg as standard list 10; the rank table sized by the party rows (partyMembersInit first).
// 0, or -1 when the message list cannot be set up or loaded.
int perksInit();
void perksReset();  // every rank of every row to 0
void perksExit();   // safe after a failed init, safe twice
// Every row in order, 119 big-endian int32 each; the row count is the running program's, not
// the file's. -1 at the first failure.
int perksSave(XFile *stream);
int perksLoad(XFile *stream);

// A critter without a party row (neither the player nor the pid of a party section) has no ranks:
// it reads 0, and adding or removing is refused with -1.
int perkGetRank(Object *critter, int perk);  // 0 for a perk outside 0..118
int perkAdd(Object *critter, int perk);      // one rank with requirements and level; 0 or -1
// One rank without requirements; -1 for no perk or a ranked perk at its maximum. Rankless perks
// stack without limit.
int perkAddForce(Object *critter, int perk);
int perkRemove(Object *critter, int perk);  // one rank less, effect undone; -1 at rank 0
// The perks perkAdd would accept now, in perk order, into perks (room for 119); their count.
int perkGetAvailablePerks(Object *critter, int *perks);
void perkAddEffect(Object *critter, int perk);  // one rank's stat effect
void perkRemoveEffect(Object *critter, int perk);
// The perk bonus to a skill: each bonus counts once from rank 1 up.
int perkGetSkillModifier(Object *critter, int skill);

char *perkGetName(int perk);  // "" until perk.msg names it; null for no perk
char *perkGetDescription(int perk);
int perkGetFrmId(int perk);  // 0 for no perk

// For tests: sets the player's rank without any effect; perksReset takes it back.
void perkSetSeamRank(int perk, int rank);
