#pragma once
// The interface bar at the bottom of the map view: its window with the fixed buttons, the
// counters and action-point lights, the item slot, the end-turn panel of combat, the indicator
// boxes above it and the display monitor inside it. Every drawing does nothing without the
// bar's window.

struct Object;

// Set from "xr_res.ini" section "IFACE" by the video-mode start-up.
extern bool gInterfaceBarMode;  // true: the bar overlays the map view
extern int gInterfaceBarWidth;  // -1: the bar's own width
extern int gInterfaceSidePanelsImageId;
extern bool gInterfaceSidePanelsExtendFromScreenEdge;

extern int gInterfaceBarContentOffset;  // the bar's width minus 640; 0 without a bar

// Builds the bar hidden and enabled; 0, or -1 when it exists already or a step fails (then
// nothing of it is left). Also starts the display monitor.
int interfaceInit();
int interfaceReset();  // enabled, hidden, the left hand, the indicator boxes allowed
void interfaceFree();
// The bar's width from "IFACE_BAR_WIDTH" and the custom "HR_IFACE_%d.FRM" background.
void customInterfaceBarInit();
unsigned char *customInterfaceBarGetBackgroundImageData();  // null unless the bar is custom
void sidePanelsInit();
void sidePanelsDraw(const char *path, int window, bool isLeading);
void interfaceBarEnable();  // nothing when enabled already
void interfaceBarDisable();
bool interfaceBarEnabled();  // false until the bar is built or enabled
bool interfaceBarHidden();
int interfaceBarShow();
int interfaceBarHide();
int interfaceBarRefresh();

// The bar's buttons, for interfaceBarGetButton.
enum InterfaceBarButton {
    INTERFACE_BUTTON_INVENTORY,
    INTERFACE_BUTTON_OPTIONS,
    INTERFACE_BUTTON_MERVANE,
    INTERFACE_BUTTON_MAP,
    INTERFACE_BUTTON_TABRIX,
    INTERFACE_BUTTON_CHARACTER,
    INTERFACE_BUTTON_ITEM,
    INTERFACE_BUTTON_CHANGE_HANDS,
    INTERFACE_BUTTON_END_TURN,
    INTERFACE_BUTTON_END_COMBAT,
    INTERFACE_BUTTON_COUNT,
};

// For tests: a button's id and a side panel's window; -1 when absent.
int interfaceBarGetButton(int which);
int interfaceBarGetSidePanel(bool leading);

// The counters' digits image: three colour sets of 120 columns (normal, yellow, red), each
// ten digits of 9 pixels, two roll images, the minus and the plus sign of 6.
static constexpr int INTERFACE_NUMBERS_WIDTH = 360;
static constexpr int INTERFACE_NUMBERS_HEIGHT = 17;

// One counter at (x, y) of the bar, from previous to value in a colour set (its column in the
// digits image), rolling with delay ms a frame; a delay of 0 draws at once.
void interfaceRenderCounter(int x, int y, int previous, int value, int colourSet, int delay);
// A rolling counter blocks its caller, frame by frame, until it shows the new value.
void interfaceRenderHitPoints(bool animate);
void interfaceRenderArmorClass(bool animate);
void interfaceRenderActionPoints(int actionPoints, int freeMove);  // (-1, -1): all red
// The values the lights were last asked to show.
void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr);

// For tests: every frame of a rolling counter (the glyph's column in the digits image and
// where it is drawn) and every frame of the end-turn panel's animation. Null unhooks.
typedef void(InterfaceRollFrameProbe)(int glyphColumn, int x, int y);
typedef void(InterfacePanelFrameProbe)(int frame);
void interfaceSetRollFrameProbe(InterfaceRollFrameProbe *probe);
void interfaceSetPanelFrameProbe(InterfacePanelFrameProbe *probe);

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

// The bar's window; -1 while there is no bar.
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

// The indicator boxes above the bar: the player's lasting conditions.
int indicatorBarInit();     // 0, or -1 without "intrface.msg" or the box art
int indicatorBarRefresh();  // the number of boxes shown
// The previous visibility of the indicator boxes.
bool indicatorBarShow();
bool indicatorBarHide();
int indicatorBoxCompareByPosition(const void *a, const void *b);
int indicatorBarGetWindow();  // for tests; -1 when no box shows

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

// The end-turn panel of combat.
void interfaceBarEndButtonsShow(bool animate);
int interfaceBarEndButtonsHide(bool animate);
void interfaceBarEndButtonsRenderGreenLights();  // the player's turn: the buttons take clicks
void interfaceBarEndButtonsRenderRedLights();
bool interfaceBarEndButtonsShown();

struct XFile;
// Save handler 25: enabled, hidden, the current hand and the end buttons, four big-endian
// words. Saving without a bar fails; loading builds it first and refuses a hand but 0 or 1.
int interfaceSave(XFile *stream);
int interfaceLoad(XFile *stream);
