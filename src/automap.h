#pragma once
// The automap window and the stored automaps of visited map levels. Until they land nothing is
// shown or stored.

void automapShow(bool isInGame, bool isUsingScanner);
// For tests, until the automap window exists: sees each automapShow call; null unhooks.
typedef void(AutomapShowProbe)(bool isInGame, bool isUsingScanner);
void automapSetShowProbe(AutomapShowProbe *probe);
int automapSaveCurrent();  // 0 or -1
