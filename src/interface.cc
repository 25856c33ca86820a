#include "interface.h"

#include "display_monitor.h"

bool gInterfaceBarMode = false;
int gInterfaceBarWidth = -1;
int gInterfaceSidePanelsImageId = 2;
bool gInterfaceSidePanelsExtendFromScreenEdge = false;
int gInterfaceBarContentOffset = 0;
static int gInterfaceShownActionPoints[2] = { -1, -1 };  // action points, free move; -1 cleared
static int gInterfaceSeamHand;                           // 0 left, 1 right
static InterfaceSeamCounts gInterfaceSeamCounts;
static int gInterfaceSeamHitMode = -1;  // -1: the bar has none
static bool gInterfaceSeamAiming;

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

void interfaceRenderHitPoints(bool)
{
    gInterfaceSeamCounts.hitPointRenders++;
}

void interfaceRenderArmorClass(bool)
{
    gInterfaceSeamCounts.armorClassRenders++;
}

void interfaceRenderActionPoints(int actionPoints, int freeMove)
{
    gInterfaceShownActionPoints[0] = actionPoints;
    gInterfaceShownActionPoints[1] = freeMove;
}

int interfaceGetCurrentHand()
{
    return gInterfaceSeamHand;
}

void interfaceSetSeamCurrentHand(int hand)
{
    gInterfaceSeamHand = hand;
}

InterfaceSeamCounts interfaceGetSeamCounts()
{
    return gInterfaceSeamCounts;
}

void interfaceResetSeam()
{
    gInterfaceSeamHand = 0;
    gInterfaceSeamCounts = InterfaceSeamCounts();
    gInterfaceSeamHitMode = -1;
    gInterfaceSeamAiming = false;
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
    gInterfaceSeamCounts.itemUpdates++;
    return -1;
}

int interfaceGetCurrentHitMode(int *hitModePtr, bool *aimingPtr)
{
    if (gInterfaceSeamHitMode == -1) {
        return -1;
    }
    if (hitModePtr != nullptr) {
        *hitModePtr = gInterfaceSeamHitMode;
    }
    if (aimingPtr != nullptr) {
        *aimingPtr = gInterfaceSeamAiming;
    }
    return 0;
}

void interfaceSetSeamCurrentHitMode(int hitMode, bool aiming)
{
    gInterfaceSeamHitMode = hitMode;
    gInterfaceSeamAiming = aiming;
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
