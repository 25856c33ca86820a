#pragma once
// The automap window and the stored automaps of visited map levels. Until they land nothing is
// shown or stored.

void automapShow(bool isInGame, bool isUsingScanner);
int automapSaveCurrent();  // 0 or -1
