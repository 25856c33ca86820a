#include "actions.h"

static ActionExplodeSeamProc *gActionExplodeSeamProc;

int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated)
{
    if (gActionExplodeSeamProc == nullptr) {
        return 0;
    }
    return gActionExplodeSeamProc(tile, elevation, minDamage, maxDamage, source, animated);
}

void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc)
{
    gActionExplodeSeamProc = proc;
}
