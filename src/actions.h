#pragma once
// Actions: explosions at a hex. Until the actions issue only the call the timed explosives make.
struct Object;

// Explodes at the hex with damage in min..max, source the blame (null none). 0; -1 on failure;
// -2 when animated and an explosion already runs. Seam: the seam proc answers, else 0.
int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);

// For tests, until the actions issue: what actionExplode does and answers; null: nothing, 0.
typedef int(ActionExplodeSeamProc)(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);
void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc);
