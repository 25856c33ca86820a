#pragma once
// The interface bar at the bottom of the map view, and the display monitor in it. Until the
// bar lands there is none: its operations return at once and its queries answer none.

// Set from "xr_res.ini" section "IFACE" by the video-mode start-up.
extern bool gInterfaceBarMode;  // true: the bar overlays the map view
extern int gInterfaceBarWidth;  // -1: the bar's own width
extern int gInterfaceSidePanelsImageId;
extern bool gInterfaceSidePanelsExtendFromScreenEdge;

extern int gInterfaceBarContentOffset;  // the bar's width minus 640; 0 without a bar

int interfaceInit();  // 0, or -1; also starts the display monitor
int interfaceReset();
void interfaceFree();
void interfaceBarEnable();
void interfaceBarDisable();
bool interfaceBarEnabled();
int interfaceBarShow();
int interfaceBarHide();

void interfaceRenderHitPoints(bool animate);
void interfaceRenderArmorClass(bool animate);
void interfaceRenderActionPoints(int actionPoints, int freeMove);  // (-1, -1) clears
// For tests, until the bar lands: the values it was last asked to show.
void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr);

int interfaceGetCurrentHand();  // 0 left, 1 right
int interfaceGetItemActions(int *leftActionPtr, int *rightActionPtr);
int interfaceUpdateItems(bool animate, int leftAction, int rightAction);  // -1 without a bar
int interfaceGetCurrentHitMode(int *hitModePtr, bool *aimingPtr);         // -1 without a bar
int interface_get_current_attack_mode(int *modePtr);                      // 0 without a bar
int _intface_update_ammo_lights();                                        // -1 without a bar
int indicatorBarRefresh();  // the number of boxes shown

// For tests, until the bar lands: the hand interfaceGetCurrentHand answers (0 at start), and
// how often the bar was asked to redraw its items, hit points and armour class.
struct InterfaceSeamCounts {
    int itemUpdates;
    int hitPointRenders;
    int armorClassRenders;
};

void interfaceSetSeamCurrentHand(int hand);
// The hit mode and aiming flag interfaceGetCurrentHitMode answers; hit mode -1: none (at start).
void interfaceSetSeamCurrentHitMode(int hitMode, bool aiming);
InterfaceSeamCounts interfaceGetSeamCounts();
void interfaceResetSeam();  // hand 0, counts 0, no hit mode

void interfaceBarEndButtonsShow(bool animate);
int interfaceBarEndButtonsHide(bool animate);
void interfaceBarEndButtonsRenderGreenLights();
void interfaceBarEndButtonsRenderRedLights();
