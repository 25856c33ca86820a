#include "worldmap.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "map.h"

static const WorldmapSeamMap *gWmSeamMaps;
static int gWmSeamMapCount;
static WorldmapSeamProbe *gWmSeamProbe;
static int gWmSeamCarGas;                              // the car's fuel
static WorldmapPlacementProbe *gWmSeamPlacementProbe;  // null: every hex will do

static void wmSeamProbe(const char *call, int value)
{
    if (gWmSeamProbe != nullptr) {
        gWmSeamProbe(call, value);
    }
}

static const WorldmapSeamMap *wmSeamMap(int map)
{
    return map >= 0 && map < gWmSeamMapCount ? &gWmSeamMaps[map] : nullptr;
}

void wmSetSeamMaps(const WorldmapSeamMap *maps, int count)
{
    gWmSeamMaps = maps;
    gWmSeamMapCount = maps != nullptr && count > 0 ? count : 0;
}

void wmSetSeamProbe(WorldmapSeamProbe *probe)
{
    gWmSeamProbe = probe;
}

int wmMapMaxCount()
{
    return gWmSeamMapCount;
}

int wmMapIdxToName(int map, char *buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    const WorldmapSeamMap *entry = wmSeamMap(map);
    if (entry == nullptr) {
        buffer[0] = '\0';
        return -1;
    }
    snprintf(buffer, size, "%s", entry->name);
    return 0;
}

// The length of the name before its extension.
static size_t wmSeamBaseLength(const char *name)
{
    const char *dot = strchr(name, '.');
    return dot != nullptr ? (size_t)(dot - name) : strlen(name);
}

int wmMapMatchNameToIdx(char *name)
{
    if (name == nullptr) {
        return -1;
    }
    size_t length = wmSeamBaseLength(name);
    for (int map = 0; map < gWmSeamMapCount; map++) {
        const char *candidate = gWmSeamMaps[map].name;
        if (wmSeamBaseLength(candidate) == length
            && compat_strnicmp(candidate, name, length) == 0) {
            return map;
        }
    }
    return -1;
}

bool wmMapIdxIsSaveable(int map)
{
    const WorldmapSeamMap *entry = wmSeamMap(map);
    return entry == nullptr || entry->saveable;
}

bool wmMapIsSaveable()
{
    return wmMapIdxIsSaveable(gMapHeader.index);
}

bool wmMapDeadBodiesAge()
{
    const WorldmapSeamMap *entry = wmSeamMap(gMapHeader.index);
    return entry == nullptr || entry->deadBodiesAge;
}

bool wmMapCanRestHere(int)
{
    return true;
}

int wmMapMarkVisited(int map)
{
    wmSeamProbe("wmMapMarkVisited", map);
    return wmSeamMap(map) != nullptr ? 0 : -1;
}

bool wmMapIsKnown(int)
{
    return false;
}

int wmMapMarkMapEntranceState(int map, int elevation, int)
{
    wmSeamProbe("wmMapMarkMapEntranceState", elevation);
    return wmSeamMap(map) != nullptr ? 0 : -1;
}

int wmMatchAreaContainingMapIdx(int map, int *areaPtr)
{
    const WorldmapSeamMap *entry = wmSeamMap(map);
    int area = entry != nullptr && entry->area >= 0 ? entry->area : -1;
    if (areaPtr != nullptr) {
        *areaPtr = area != -1 ? area : 0;
    }
    return area != -1 ? 0 : -1;
}

int wmGetAreaIdxName(int, char *buffer)
{
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return -1;
}

int wmSetMapMusic(int, const char *)
{
    return -1;
}

int wmMapMusicStart()
{
    wmSeamProbe("wmMapMusicStart", -1);
    return -1;
}

int wmCheckGameAreaEvents()
{
    return 0;
}

int wmSetupRandomEncounter()
{
    return 0;
}

bool wmEvalTileNumForPlacement(int tile)
{
    return gWmSeamPlacementProbe == nullptr || gWmSeamPlacementProbe(tile);
}

void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe)
{
    gWmSeamPlacementProbe = probe;
}

bool wmAreaSetVisibleState(int, int, bool)
{
    return false;
}

int wmAreaMarkVisitedState(int, int)
{
    return 0;
}

int wmAreaVisitedState(int)
{
    return 0;
}

int wmAreaSetWorldPos(int, int, int)
{
    return -1;
}

int wmGetPartyWorldPos(int *xPtr, int *yPtr)
{
    if (xPtr != nullptr) {
        *xPtr = 0;
    }
    if (yPtr != nullptr) {
        *yPtr = 0;
    }
    return 0;
}

void wmSetPartyWorldPos(int, int) { }

int wmGetPartyCurArea(int *areaPtr)
{
    if (areaPtr == nullptr) {
        return -1;
    }
    *areaPtr = -1;
    return 0;
}

int wmTeleportToArea(int area)
{
    wmSeamProbe("wmTeleportToArea", area);
    return gWmSeamMapCount > 0 ? 0 : -1;
}

int wmSubTileMarkRadiusVisited(int, int, int)
{
    return 0;
}

int wmSubTileGetVisitedState(int, int, int *statePtr)
{
    if (statePtr != nullptr) {
        *statePtr = 0;
    }
    return 0;
}

int wmCarCurrentArea()
{
    return -1;
}

void wmCarSetCurrentArea(int) { }

int wmCarGiveToParty()
{
    return -1;
}

int wmCarGasAmount()
{
    return gWmSeamCarGas;
}

// Until the car exists its tank has no limit: all of it fits.
int wmCarFillGas(int amount)
{
    gWmSeamCarGas += amount;
    return 0;
}

void wmSetSeamCarGas(int amount)
{
    gWmSeamCarGas = amount;
}

bool wmCarIsOutOfGas()
{
    return true;
}

int wmWorldMap()
{
    wmSeamProbe("wmWorldMap", -1);
    return -1;
}

int wmTownMap()
{
    wmSeamProbe("wmTownMap", -1);
    return -1;
}

static char *const *gWmSfxSeamNames;
static int gWmSfxSeamCount;
static int gWmSfxSeamNextRoll;

int wmSfxMaxCount()
{
    return gWmSfxSeamCount > 0 ? gWmSfxSeamCount : -1;
}

int wmSfxRollNextIdx()
{
    if (gWmSfxSeamCount <= 0) {
        return -1;
    }
    int index = gWmSfxSeamNextRoll;
    gWmSfxSeamNextRoll = (gWmSfxSeamNextRoll + 1) % gWmSfxSeamCount;
    return index;
}

int wmSfxIdxName(int index, char **namePtr)
{
    if (namePtr == nullptr) {
        return -1;
    }
    if (index < 0 || index >= gWmSfxSeamCount) {
        *namePtr = nullptr;
        return -1;
    }
    *namePtr = gWmSfxSeamNames[index];
    return 0;
}

void wmSfxSetSeamSounds(char *const *names, int count)
{
    gWmSfxSeamNames = names;
    gWmSfxSeamCount = names != nullptr && count > 0 ? count : 0;
    gWmSfxSeamNextRoll = 0;
}
