#pragma once
// The party's travel over the world map: walking, the car, the clock, and the window loop's input.

// Travel. A walk is a straight line from the party to the destination, one pixel a step.
void wmPartyInitWalking(int x, int y);
void wmPartyWalkingStep();
// The first area that is on whose circle holds the world point, edges included; -1 none.
int wmAreaAtPoint(int x, int y);
// One frame of travel while walking (steps, fuel, healing, reveal, the clock, the encounter
// roll); now is the frame clock. 1 when the loop ends with 0 (a quit or an encounter), else 0.
int wmPartyTravelFrame(unsigned int now);
// Entering where the party stands: 0 and the map to load (-1 when the town map chose none), or
// -1 when the area has no entrance or the town map failed. Leaves the car when a map is chosen.
int wmPartyEnterHere(int *mapPtr);
// The loop's input: the key codes, the mouse's flags at a window point, the wheel. The same
// result as entering; a map chosen goes to *mapPtr (left alone otherwise).
int wmInterfaceHandleKey(int code, int *mapPtr);
int wmInterfaceHandleMouse(int event, int x, int y, int *mapPtr);
void wmInterfaceHandleWheel(int x, int y, int wheelX, int wheelY);

// For tests: runs the due events in place of the event queue when the travel clock moves on
// (null: the queue runs them).
typedef int(WorldmapEventRunner)();
void wmSetSeamEventRunner(WorldmapEventRunner *runner);
