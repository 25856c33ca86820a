/*
 * Runs the town map as a loop of its own inside the open world-map window. wmTownMapFunc locks the
 * current area's picture, creates a button for each usable entrance, stops the world map's mouse
 * ticker, and then feeds input to wmTownMapHandleKey until that ends the loop. Clicks and number
 * keys share the same codes, so both choose an entrance by one path. The area index, picture and
 * button ids are file state, and every way out of wmTownMapFunc passes through wmTownMapExit,
 * which releases them.
 */
#include "worldmap_town_map.h"

#include "button.h"
#include "debug.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "input.h"
#include "map.h"
#include "palette.h"
#include "screen_kit.h"
#include "worldmap_internal.h"

static constexpr int WM_TOWN_ENTRANCES = 10;
static constexpr int WM_CODE_POINTER_LEFT = 2069;  // the pointer left an entrance button

// It is -1 while no town map is open; wmTownMapHandleKey indexes the area table with it unchecked,
// so it must be valid before the loop starts.
static int wmTownMapCurArea = -1;
static int wmTownMapButtonId[WM_TOWN_ENTRANCES] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
static WmArt gWmTownMapArt;  // the area's picture while the town map is open
bool gTownMapHotkeysFix = true;

static bool wmEntranceHasButton(const EntranceInfo &entrance)
{
    // Only state 1 counts as open, and -1 in either coordinate means the entrance has no place on
    // the picture.
    return entrance.state == 1 && entrance.x != -1 && entrance.y != -1;
}

int wmTownMapRefresh()
{
    const AreaInfo *info = wmAreaInfo(wmTownMapCurArea);
    if (wmBkWinBuf == nullptr || info == nullptr || gWmTownMapArt.data == nullptr) {
        return -1;
    }
    wmArtDraw(gWmTownMapArt, WM_VIEW_X, WM_VIEW_Y, false);
    wmRefreshInterfaceOverlay(false);

    // The buttons lie under the picture just drawn: their resting image goes back on top.
    const WmArt &marker = gWmArt[WM_ART_PARTY];
    int count = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    for (int entrance = 0; entrance < count; entrance++) {
        const EntranceInfo &spot = info->entrances[entrance];
        if (!wmEntranceHasButton(spot)) {
            continue;
        }
        wmArtDraw(marker, spot.x, spot.y, true);
        MessageListItem item;
        // Each area has ten message numbers, so area 3, entrance 2 reads 200 + 30 + 2 = 232; an
        // eleventh entrance would run into the next area's names.
        item.number = 200 + 10 * wmTownMapCurArea + entrance;
        if (!messageListGetItem(&gWmMessageList, &item)) {
            continue;
        }
        // A name that would pass the right edge is left out, not cut.
        int width = fontGetStringWidth(item.text);
        // Centres the name under the marker: with the spot at 100, a marker 40 wide and a text 60
        // wide, x is 100 + 20 - 30 = 90.
        long long x = (long long)spot.x + marker.width / 2 - width / 2;
        if (x + width <= WM_WINDOW_WIDTH) {
            screenKitDrawText(wmBkWinBuf, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT, (int)x,
                (int)((long long)spot.y + marker.height + 4), item.text,
                _colorTable[992] | 0x2010000);
        }
    }
    windowRefresh(wmBkWin);
    return 0;
}

// Ends the town map: the picture and the buttons go, the world map comes back.
static int wmTownMapExit(int rc)
{
    // Failed setups come here too, so the picture may not be locked and only some of the buttons
    // may exist.
    wmArtUnlock(&gWmTownMapArt);
    for (int &button : wmTownMapButtonId) {
        if (button != -1) {
            buttonDestroy(button);
            // The slot is emptied so that the next exit does not destroy a stale id.
            button = -1;
        }
    }
    if (wmInterfaceWasInitialized) {
        if (wmInterfaceRefresh() == -1) {
            rc = -1;
        }
        tickersAdd(wmMouseBkProc);
    }
    wmTownMapCurArea = -1;
    return rc;
}

// The keys of the town map: 1 when it ends, -1 when it failed, else 0.
static int wmTownMapHandleKey(int code, int *mapPtr)
{
    const AreaInfo *info = &wmAreaInfoList[wmTownMapCurArea];
    int entrances = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    if (code == 27 || code == 'T' || code == 't' || code == 'W' || code == 'w') {
        return 1;
    }
    // Code 49 is the key '1', so '3' (51) picks entrance 2. The tenth entrance has code 58, which
    // is no digit key.
    if (code >= 49 && code < 49 + entrances) {
        const EntranceInfo &entrance = info->entrances[code - 49];
        if (gTownMapHotkeysFix && !wmEntranceHasButton(entrance)) {
            return 0;
        }
        *mapPtr = entrance.map;
        // The arrival is set along with the map, so the caller needs only the map number to go
        // there.
        mapSetEnteringLocation(entrance.elevation, entrance.tile, entrance.rotation);
        return 1;
    }
    if (code >= 350 && code < 350 + WM_TAB_BUTTONS) {
        int area = wmTabButtonArea(code);
        if (area == WM_TAB_BEYOND || area == wmGenData.currentAreaId) {
            return 0;
        }
        // A known area starts a walk and closes the town map with no map chosen; a tab that gives
        // -1 closes it without a walk.
        if (area >= 0) {
            wmWalkToArea(area);
        }
        return 1;
    }
    if (code == 397 || code == 401) {
        wmInterfaceScrollTabsStart(code == 397 ? -WM_TAB_HEIGHT : WM_TAB_HEIGHT);
        return 0;
    }
    if (code == WM_CODE_POINTER_LEFT) {
        return wmTownMapRefresh() == -1 ? -1 : 0;
    }
    return 0;
}

int wmTownMapFunc(int *mapPtr)
{
    wmSeamProbe("wmTownMapFunc", wmGenData.currentAreaId);
    *mapPtr = -1;
    wmTownMapCurArea = wmGenData.currentAreaId;
    AreaInfo *info = wmAreaInfo(wmTownMapCurArea);
    if (!wmInterfaceWasInitialized || info == nullptr) {
        debugPrint("\nwmTownMapFunc: no world-map window or no area %d", wmTownMapCurArea);
        return wmTownMapExit(-1);
    }

    gWmTownMapArt.art = artLock(info->mapFid, &(gWmTownMapArt.handle));
    if (gWmTownMapArt.art != nullptr) {
        gWmTownMapArt.width = artGetWidth(gWmTownMapArt.art, 0, 0);
        gWmTownMapArt.height = artGetHeight(gWmTownMapArt.art, 0, 0);
        gWmTownMapArt.data = artGetFrameData(gWmTownMapArt.art, 0, 0);
    }
    if (gWmTownMapArt.data == nullptr) {
        debugPrint("\nwmTownMapFunc: can't lock the town map of area %d", wmTownMapCurArea);
        return wmTownMapExit(-1);
    }

    const WmArt &marker = gWmArt[WM_ART_PARTY];
    int entrances = std::min(info->entrancesLength, WM_TOWN_ENTRANCES);
    for (int entrance = 0; entrance < entrances; entrance++) {
        const EntranceInfo &spot = info->entrances[entrance];
        if (!wmEntranceHasButton(spot)) {
            continue;
        }
        // The release code is the entrance's number key, so a click is handled exactly like that
        // key.
        wmTownMapButtonId[entrance] = buttonCreate(wmBkWin, spot.x, spot.y, marker.width,
            marker.height, -1, WM_CODE_POINTER_LEFT, -1, 49 + entrance, marker.data,
            gWmArt[WM_ART_PARTY_PRESSED].data, nullptr, BUTTON_TRANSPARENT);
        if (wmTownMapButtonId[entrance] == -1) {
            debugPrint("\nwmTownMapFunc: can't create the button of entrance %d", entrance);
            return wmTownMapExit(-1);
        }
    }

    // Keeps the world map's mouse handling from running under the town map; wmTownMapExit adds it
    // again.
    tickersRemove(wmMouseBkProc);
    if (wmTownMapRefresh() == -1) {
        return wmTownMapExit(-1);
    }
    debugPrint("\nwmTownMapFunc: the town map of area %d", wmTownMapCurArea);

    int rc = 0;
    while (true) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
            // A key the screen kit has already handled must not also act on the town map.
            code = -1;
        }
        // Quitting leaves the result at 0 with no map chosen, as Escape does.
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        if (code != -1) {
            int handled = wmTownMapHandleKey(code, mapPtr);
            if (handled != 0) {
                rc = handled == -1 ? -1 : 0;
                break;
            }
        }
        wmInterfaceScrollTabsUpdate();
        screenKitEndFrame();
    }
    return wmTownMapExit(rc);
}
