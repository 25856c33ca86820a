#include "game_sound.h"

// Filled in when game sound lands; until then no music or speech plays.
bool backgroundSoundIsEnabled()
{
    return false;
}

bool speechIsEnabled()
{
    return false;
}
