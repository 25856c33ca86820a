#include "automap.h"

static AutomapShowProbe *gAutomapShowProbe;

void automapShow(bool isInGame, bool isUsingScanner)
{
    if (gAutomapShowProbe != nullptr) {
        gAutomapShowProbe(isInGame, isUsingScanner);
    }
}

void automapSetShowProbe(AutomapShowProbe *probe)
{
    gAutomapShowProbe = probe;
}

int automapSaveCurrent()
{
    return 0;
}
