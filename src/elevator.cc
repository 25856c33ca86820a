#include "elevator.h"

void elevatorsInit() { }

int elevatorSelectLevel(int, int *, int *, int *)
{
    return -1;
}
