#include "perk.h"

static char gPerkNameNone[] = "";
static int gPerkSeamRanks[PERK_COUNT];

void perksReset()
{
    for (int &rank : gPerkSeamRanks) {
        rank = 0;
    }
}

void perkSetSeamRank(int perk, int rank)
{
    if (perk >= 0 && perk < PERK_COUNT) {
        gPerkSeamRanks[perk] = rank;
    }
}

int perkGetRank(Object *critter, int perk)
{
    (void)critter;
    return perk >= 0 && perk < PERK_COUNT ? gPerkSeamRanks[perk] : 0;
}

int perkGetSkillModifier(Object *critter, int skill)
{
    (void)critter;
    (void)skill;
    return 0;
}

char *perkGetName(int perk)
{
    return perk >= 0 && perk < PERK_COUNT ? gPerkNameNone : nullptr;
}
