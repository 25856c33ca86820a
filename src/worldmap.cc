#include "worldmap.h"

#include <stddef.h>

int wmMapMaxCount()
{
    return 0;
}

int wmMapIdxToName(int, char *buffer, int size)
{
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    return -1;
}

int wmMapMatchNameToIdx(char *)
{
    return -1;
}

bool wmMapIdxIsSaveable(int)
{
    return true;
}

bool wmMapIsSaveable()
{
    return true;
}

bool wmMapDeadBodiesAge()
{
    return true;
}

bool wmMapCanRestHere(int)
{
    return true;
}

// No area holds a map.
int wmMapMarkVisited(int)
{
    return -1;
}

bool wmMapIsKnown(int)
{
    return false;
}

int wmMapMarkMapEntranceState(int, int, int)
{
    return -1;
}

int wmMatchAreaContainingMapIdx(int, int *areaPtr)
{
    if (areaPtr != nullptr) {
        *areaPtr = 0;
    }
    return -1;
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

bool wmEvalTileNumForPlacement(int)
{
    return true;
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

int wmTeleportToArea(int)
{
    return -1;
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
    return 0;
}

// There is no car to take the fuel.
int wmCarFillGas(int)
{
    return 0;
}

bool wmCarIsOutOfGas()
{
    return true;
}

int wmWorldMap()
{
    return -1;
}

int wmTownMap()
{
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
