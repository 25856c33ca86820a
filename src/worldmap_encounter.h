#pragma once
// Random encounters: the roll while travelling, and the encounter map set up once loaded.

// The encounter roll of a travel frame: 1 when an encounter map was entered (the loop ends),
// else 0. Bad tables (no candidate, no map) roll nothing.
int wmRndEncounterOccurred();
// Populates the encounter map just loaded: 0 (also with no encounter), or -1 for bad scenery,
// or (the world map asked for again) a bad formation or a creation that failed.
int wmSetupRandomEncounter();
// The most object ids the set-up of the chosen encounter may take; 0 with none chosen.
int wmRandomEncounterIdsNeeded();
// Nothing but the player blocks the hex and the player has a path there.
bool wmEvalTileNumForPlacement(int tile);

// For tests: the hexes wmEvalTileNumForPlacement accepts (null: all).
typedef bool(WorldmapPlacementProbe)(int tile);
void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe);
