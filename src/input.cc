#include "input.h"

#include <SDL.h>

bool gProgramIsActive = true;

// Filled in when the input core lands.
void tickersAdd(TickerProc *proc)
{
    (void)proc;
}

void tickersRemove(TickerProc *proc)
{
    (void)proc;
}

unsigned int getTicks()
{
    return SDL_GetTicks();
}

unsigned int getTicksSince(unsigned int start)
{
    unsigned int now = getTicks();
    return now < start ? 2147483647u : now - start;
}
