#pragma once
// The scrolling credits. Until they land nothing is shown.

// backgroundFid: the frame of a background picture, -1 for none.
void creditsOpen(const char *fileName, int backgroundFid, bool alternative);
