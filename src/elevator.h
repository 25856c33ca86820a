#pragma once
// Elevator panels: the table of elevators (built in, changed by the korva "ElevatorsFile" ini
// file) and the modal panel above the bar that picks a level.

static constexpr int ELEVATOR_COUNT = 50;
static constexpr int ELEVATOR_BUILT_IN_COUNT = 24;
static constexpr int ELEVATOR_LEVEL_MAX = 4;
static constexpr int ELEVATOR_INDICATOR_FRAMES = 13;

struct ElevatorDescription {
    int map;
    int elevation;
    int tile;  // -1: an empty level
};

struct ElevatorBackground {
    int backgroundFrmId;  // interface art
    int panelFrmId;       // interface art, -1 for none
};

extern ElevatorDescription gElevatorDescriptions[ELEVATOR_COUNT][ELEVATOR_LEVEL_MAX];
extern ElevatorBackground gElevatorBackgrounds[ELEVATOR_COUNT];
extern int gElevatorLevels[ELEVATOR_COUNT];  // 2..4 for a usable elevator, 0 while empty
extern char gElevatorLevelLabels[ELEVATOR_COUNT][ELEVATOR_LEVEL_MAX];  // keys; a NUL ends them

// The built-in table, then the ini file the korva setting "ElevatorsFile" names, when there is
// one: a line that does not hold a number is logged and leaves its value alone.
void elevatorsInit();

// The panel of an elevator; on entry *mapPtr is the current map and *levelPtr the requested
// start level. 0 with the chosen map, elevation and tile; 0 with map and tile untouched (and
// *levelPtr the level shown) when the player leaves with Escape; -1 without a panel (an
// elevator outside 0..49 or with fewer than two levels, missing art).
int elevatorSelectLevel(int elevator, int *mapPtr, int *levelPtr, int *tilePtr);

// For tests: answers in place of the panel while set; null puts the panel back.
typedef int(ElevatorSeamProc)(int elevator, int *mapPtr, int *levelPtr, int *tilePtr);
void elevatorSetSeamProc(ElevatorSeamProc *proc);
// For tests: sees every sound the panel plays; null unhooks.
typedef void(ElevatorSoundProbe)(const char *name);
void elevatorSetSoundProbe(ElevatorSoundProbe *probe);
// For tests: the millisecond clock the indicator's moves and the pause after them wait on;
// null restores the frame clock.
typedef unsigned int(ElevatorClockProc)();
void elevatorSetClock(ElevatorClockProc *clock);
