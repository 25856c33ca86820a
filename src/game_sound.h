#pragma once
// The game's music, speech and sound effects over the sound layer.

bool backgroundSoundIsEnabled();
bool speechIsEnabled();
