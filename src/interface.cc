#include "interface.h"

#include "display_monitor.h"

bool gInterfaceBarMode = false;
int gInterfaceBarWidth = -1;
int gInterfaceSidePanelsImageId = 2;
bool gInterfaceSidePanelsExtendFromScreenEdge = false;
int gInterfaceBarContentOffset = 0;
static int gInterfaceShownActionPoints[2] = { -1, -1 };  // action points, free move; -1 cleared

// No bar is built yet; the display monitor's log works without it.
int interfaceInit()
{
    displayMonitorInit();
    return 0;
}

int interfaceReset()
{
    displayMonitorReset();
    return 0;
}

void interfaceFree()
{
    displayMonitorExit();
}

void interfaceBarEnable() { }

void interfaceBarDisable() { }

bool interfaceBarEnabled()
{
    return false;
}

int interfaceBarShow()
{
    return -1;
}

int interfaceBarHide()
{
    return -1;
}

void interfaceRenderHitPoints(bool) { }

void interfaceRenderArmorClass(bool) { }

void interfaceRenderActionPoints(int actionPoints, int freeMove)
{
    gInterfaceShownActionPoints[0] = actionPoints;
    gInterfaceShownActionPoints[1] = freeMove;
}

int interfaceGetCurrentHand()
{
    return 0;
}

int interfaceGetItemActions(int *leftActionPtr, int *rightActionPtr)
{
    if (leftActionPtr != nullptr) {
        *leftActionPtr = 0;
    }
    if (rightActionPtr != nullptr) {
        *rightActionPtr = 0;
    }
    return 0;
}

int interfaceUpdateItems(bool, int, int)
{
    return -1;
}

int interfaceGetCurrentHitMode(int *, bool *)
{
    return -1;
}

int interface_get_current_attack_mode(int *)
{
    return 0;
}

int _intface_update_ammo_lights()
{
    return -1;
}

int indicatorBarRefresh()
{
    return 0;
}

void interfaceBarEndButtonsShow(bool) { }

int interfaceBarEndButtonsHide(bool)
{
    return -1;
}

void interfaceBarEndButtonsRenderGreenLights() { }

void interfaceBarEndButtonsRenderRedLights() { }

void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr)
{
    *actionPointsPtr = gInterfaceShownActionPoints[0];
    *freeMovePtr = gInterfaceShownActionPoints[1];
}
