#pragma once
// The town map: an area's picture with a button for each open entrance, over the world-map window.

// The town map of the current area, a loop inside the open world-map window: 0 and the map
// chosen (-1 none, the arrival set otherwise), or -1 when it cannot be set up or redrawn.
int wmTownMapFunc(int *mapPtr);
int wmTownMapRefresh();  // 0, or -1 while no town map is open
// The korva setting Misc/TownMapHotkeysFix (read by wmWorldMap_init): an entrance key without
// a button does nothing.
extern bool gTownMapHotkeysFix;
