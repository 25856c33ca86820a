#include "endgame.h"

void endgameSetupDeathEnding(int) { }

void endgamePlaySlideshow() { }

int endgamePlayMovie()
{
    return -1;
}
