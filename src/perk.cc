#include "perk.h"

static char gPerkNameNone[] = "";

void perksReset() { }

int perkGetRank(Object *critter, int perk)
{
    (void)critter;
    (void)perk;
    return 0;
}

char *perkGetName(int perk)
{
    return perk >= 0 && perk < PERK_COUNT ? gPerkNameNone : nullptr;
}
