#include "animation.h"

int _dude_standup(Object *critter)
{
    (void)critter;
    return 0;
}
