#include "elevator.h"

static ElevatorSeamProc *gElevatorSeamProc;

void elevatorsInit() { }

int elevatorSelectLevel(int elevator, int *mapPtr, int *levelPtr, int *tilePtr)
{
    if (gElevatorSeamProc == nullptr) {
        return -1;
    }
    return gElevatorSeamProc(elevator, mapPtr, levelPtr, tilePtr);
}

void elevatorSetSeamProc(ElevatorSeamProc *proc)
{
    gElevatorSeamProc = proc;
}
