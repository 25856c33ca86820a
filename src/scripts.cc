#include "scripts.h"

// Filled in when the game scripting layer lands.
static unsigned int gGameTime;  // ticks

unsigned int gameTimeGetTime()
{
    return gGameTime;
}

void gameTimeSetTime(unsigned int time)
{
    gGameTime = time != 0 ? time : 1;
}
