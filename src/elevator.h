#pragma once
// Elevator panels. Until they land there is no panel: the player always leaves it.

void elevatorsInit();
// Shows the panel of the type from the given map and level; 0 with the chosen map, level and
// tile, or -1 when the player leaves the panel.
int elevatorSelectLevel(int elevator, int *mapPtr, int *levelPtr, int *tilePtr);

// For tests, until the panels land: answers the panel in its place; null: the player leaves it.
typedef int(ElevatorSeamProc)(int elevator, int *mapPtr, int *levelPtr, int *tilePtr);
void elevatorSetSeamProc(ElevatorSeamProc *proc);
