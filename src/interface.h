#pragma once
// The interface bar at the bottom of the map view, with its item slot and the display monitor.
// Until the bar's window is built the slot keeps its state and composes its images off screen;
// interfaceInit makes the bar exist for the slot.

struct Object;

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
bool interfaceBarEnabled();  // until the bar lands, whether it was last enabled (not at start)
int interfaceBarShow();
int interfaceBarHide();

void interfaceRenderHitPoints(bool animate);
void interfaceRenderArmorClass(bool animate);
void interfaceRenderActionPoints(int actionPoints, int freeMove);  // (-1, -1) clears
// For tests, until the bar lands: the values it was last asked to show.
void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr);

// The item slot: one state per hand, the player's active hand and the action a click performs.
enum InterfaceItemAction {
    INTERFACE_ITEM_ACTION_USE = 0,
    INTERFACE_ITEM_ACTION_PRIMARY = 1,
    INTERFACE_ITEM_ACTION_PRIMARY_AIMING = 2,
    INTERFACE_ITEM_ACTION_SECONDARY = 3,
    INTERFACE_ITEM_ACTION_SECONDARY_AIMING = 4,
    INTERFACE_ITEM_ACTION_RELOAD = 5,
};

struct InterfaceItemState {
    Object *item;  // null for an empty hand
    bool isDisabled;
    bool isWeapon;  // a weapon, or an empty hand (unarmed attacks)
    int primaryHitMode;
    int secondaryHitMode;
    int action;   // InterfaceItemAction
    int itemFid;  // -1 for an empty hand
};

static constexpr int INTERFACE_ITEM_BUTTON_WIDTH = 188;
static constexpr int INTERFACE_ITEM_BUTTON_HEIGHT = 67;
static constexpr int INTERFACE_AMMO_GAUGE_HEIGHT = 70;

// The bar's window; -1 until the bar's window is built.
extern int gInterfaceBarWindow;

// Actions of -1 let the update choose. -1 without a bar.
int interfaceUpdateItems(bool animate, int leftAction, int rightAction);
int interfaceBarRefreshMainAction();
int interfaceCycleItemAction();           // -1 without a bar
int interfaceBarSwapHands(bool animate);  // -1 without a bar
void interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(int previousWeaponCode, int newWeaponCode);
void _intface_use_item();
int _intface_update_ammo_lights();             // -1 without a bar
int interfaceGetCurrentHand();                 // 0 left, 1 right
int interfaceGetActiveItem(Object **itemPtr);  // 0 (the item may be null), or -1 without a bar
int interfaceGetItemActions(int *leftActionPtr, int *rightActionPtr);
// -1 without a bar or when the action is no attack (use, reload).
int interfaceGetCurrentHitMode(int *hitModePtr, bool *aimingPtr);
int interface_get_current_attack_mode(int *modePtr);  // 1, or 0 without a bar
int _intface_redraw_items_callback(void *target, void *owner);
// The item is being freed: a slot that shows it is rebuilt by the next update.
void interfaceForgetItem(Object *item);
int _intface_change_fid_callback(void *target, void *owner);

// For tests: a hand's slot state, the composed slot images (188 x 67), whether the slot button
// takes clicks, and the gauge column (70 rows from the top).
const InterfaceItemState *interfaceGetItemState(int hand);
const unsigned char *interfaceGetItemButtonImage(bool pressed);
bool interfaceItemButtonEnabled();
const unsigned char *interfaceGetAmmoGauge();

int indicatorBarRefresh();  // the number of boxes shown
// The previous visibility of the indicator boxes; false until they land.
bool indicatorBarShow();
bool indicatorBarHide();

// For tests: how often the bar was asked to redraw its items, hit points and armour class.
struct InterfaceSeamCounts {
    int itemUpdates;
    int hitPointRenders;
    int armorClassRenders;
};

// Test hooks on the real slot state. The hand hook makes that hand active; the hit-mode hook
// gives the test a bar, reads the player's hands and selects the attack (hit mode -1: the
// active hand's use action, which is no attack).
void interfaceSetSeamCurrentHand(int hand);
void interfaceSetSeamCurrentHitMode(int hitMode, bool aiming);
InterfaceSeamCounts interfaceGetSeamCounts();
void interfaceResetSeam();  // the left hand, counts 0, the slot as at start, no test bar

void interfaceBarEndButtonsShow(bool animate);
int interfaceBarEndButtonsHide(bool animate);
void interfaceBarEndButtonsRenderGreenLights();
void interfaceBarEndButtonsRenderRedLights();

struct XFile;
// Save handler 25, the bar's state. Until it lands nothing is written or read.
int interfaceSave(XFile *stream);
int interfaceLoad(XFile *stream);
