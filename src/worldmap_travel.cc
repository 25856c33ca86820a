/*
 * Moves the party over the world map and turns keys, clicks and the wheel into walks, scrolling
 * and map entries. wmPartyInitWalking stores a line to the target in wmGenData, and
 * wmPartyTravelFrame then takes steps along it, burns car fuel, reveals the surroundings, advances
 * game time and tests for an encounter. Tabs and clicks start walks, while a click on the party
 * goes through wmPartyEnterHere, which picks an entrance or opens the town map. The view offsets
 * follow the party as it steps.
 */
#include "worldmap_travel.h"

#include "debug.h"
#include "game.h"
#include "interface.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "queue.h"
#include "scripts.h"
#include "video.h"
#include "worldmap_internal.h"

static constexpr int WM_PERK_FAST_TRAVEL = 43;
static constexpr int WM_TRAVEL_TICKS = 18000;  // game time of one frame of travel

// Cycles through 1 to 4 over the walking steps and sets how many of them rough terrain swallows.
static int gWmTerrainCounter = 1;
unsigned int gWmLastHealTime;  // frame clock of the last heal
// When set, it runs in place of queueProcessEvents after each time advance; null restores the
// normal queue.
static WorldmapEventRunner *gWmSeamEventRunner;

static long long wmWorldWidth()
{
    // A table with fewer tiles than one row is only as wide as the tiles it has.
    int columns = wmNumHorizontalTiles < wmMaxTileNum ? wmNumHorizontalTiles : wmMaxTileNum;
    return columns > 0 ? (long long)columns * WORLDMAP_TILE_WIDTH : 0;
}

static long long wmWorldHeight()
{
    // Rounds up to whole rows: 21 tiles in rows of 4 give (21 + 4 - 1) / 4 = 6 rows.
    return wmNumHorizontalTiles > 0 ? ((long long)wmMaxTileNum + wmNumHorizontalTiles - 1)
            / wmNumHorizontalTiles * WORLDMAP_TILE_HEIGHT
                                    : 0;
}

// A script may put the party anywhere: points are wide enough for its marker's centre.
static int wmAreaAtWidePoint(long long x, long long y)
{
    int sizes[3][2];
    bool sized[3] = { false, false, false };
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo *info = &wmAreaInfoList[area];
        // State 0 areas cannot be hit, and the size check also guards the three-slot arrays below.
        if (info->state == 0 || info->size < 0 || info->size >= 3) {
            continue;
        }
        if (!sized[info->size]) {
            wmCircleSize(info->size, &sizes[info->size][0], &sizes[info->size][1]);
            sized[info->size] = true;
        }
        // The hit test uses the circle's bounding box with its edges included; where boxes
        // overlap, the lowest area index wins.
        if (x >= info->x && x <= (long long)info->x + sizes[info->size][0] && y >= info->y
            && y <= (long long)info->y + sizes[info->size][1]) {
            return area;
        }
    }
    return -1;
}

int wmAreaAtPoint(int x, int y)
{
    return wmAreaAtWidePoint(x, y);
}

int wmAreaUnderParty()
{
    // Adding 22 and 21 leads from the party's position to its marker's centre; wmWalkToArea
    // subtracts the same amounts.
    return wmAreaAtWidePoint(
        (long long)wmGenData.worldPosX + 22, (long long)wmGenData.worldPosY + 21);
}

// The area whose circle's centre lies nearest the party marker's centre; -1 in an empty table.
static int wmAreaNearestParty()
{
    int nearest = -1;
    double best = 0.0;
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo *info = &wmAreaInfoList[area];
        int width;
        int height;
        wmCircleSize(info->size, &width, &height);
        // Every area counts here, whatever its state. Doubles keep the squares from overflowing,
        // and comparing squared distances gives the same order without a root.
        double dx = (double)info->x + width / 2 - ((double)wmGenData.worldPosX + 22);
        double dy = (double)info->y + height / 2 - ((double)wmGenData.worldPosY + 21);
        double distance = dx * dx + dy * dy;
        if (nearest == -1 || distance < best) {
            nearest = area;
            best = distance;
        }
    }
    return nearest;
}

void wmViewScroll(int dx, int dy)
{
    long long x = (long long)wmWorldOffsetX + dx;
    long long y = (long long)wmWorldOffsetY + dy;
    // The upper limit is applied before zero, so a negative maximum still ends at offset 0.
    x = x > wmGenData.viewportMaxX ? wmGenData.viewportMaxX : x;
    y = y > wmGenData.viewportMaxY ? wmGenData.viewportMaxY : y;
    wmWorldOffsetX = x < 0 ? 0 : (int)x;
    wmWorldOffsetY = y < 0 ? 0 : (int)y;
}

// Sets up a Bresenham line. From (100, 100) to (110, 104), dx is 10 and dy 4: the distance is 10
// steps, the delta starts at -2, a straight step adds 8 and a diagonal one adds -12. Steps 2, 4, 7
// and 9 come out diagonal, which gives the 4 rows needed. Leaving currentAreaId at -1 marks the
// party as in no area while under way.
void wmPartyInitWalking(int x, int y)
{
    wmGenData.walkDestinationX = x;
    wmGenData.walkDestinationY = y;
    wmGenData.currentAreaId = -1;
    wmGenData.isWalking = true;

    // Script positions may lie anywhere; the walk stops at the world's edge long before.
    long long limit = INT_MAX / 4;
    // The cap of INT_MAX / 4 keeps the doubled differences below within an int.
    long long dx = std::min(std::llabs((long long)x - wmGenData.worldPosX), limit);
    long long dy = std::min(std::llabs((long long)y - wmGenData.worldPosY), limit);
    bool yMajor = dx < dy;
    if (yMajor) {
        wmGenData.walkDistance = (int)dy;
        wmGenData.walkLineDeltaMainAxisStep = (int)(2 * dx);
        wmGenData.walkLineDeltaCrossAxisStep = (int)(2 * (dx - dy));
        wmGenData.walkLineDelta = (int)(2 * dx - dy);
        wmGenData.walkWorldPosMainAxisStepX = 0;
        wmGenData.walkWorldPosMainAxisStepY = 1;
    } else {
        wmGenData.walkDistance = (int)dx;
        wmGenData.walkLineDeltaMainAxisStep = (int)(2 * dy);
        wmGenData.walkLineDeltaCrossAxisStep = (int)(2 * (dy - dx));
        wmGenData.walkLineDelta = (int)(2 * dy - dx);
        wmGenData.walkWorldPosMainAxisStepX = 1;
        wmGenData.walkWorldPosMainAxisStepY = 0;
    }
    // A cross step moves on both axes at once, so both of its signs follow the target, while the
    // main step moves on the longer axis only.
    wmGenData.walkWorldPosCrossAxisStepX = 1;
    wmGenData.walkWorldPosCrossAxisStepY = 1;
    if (x < wmGenData.worldPosX) {
        wmGenData.walkWorldPosCrossAxisStepX = -1;
        if (!yMajor) {
            wmGenData.walkWorldPosMainAxisStepX = -1;
        }
    }
    if (y < wmGenData.worldPosY) {
        wmGenData.walkWorldPosCrossAxisStepY = -1;
        if (yMajor) {
            wmGenData.walkWorldPosMainAxisStepY = -1;
        }
    }

    // Steps only shift the view by the party's own movement, so a party that starts outside it
    // would stay out of sight without this recentring.
    long long right = (long long)wmWorldOffsetX + WM_VIEW_WIDTH - 1;
    long long bottom = (long long)wmWorldOffsetY + WM_VIEW_HEIGHT - 1;
    if (wmGenData.worldPosX < wmWorldOffsetX || wmGenData.worldPosY < wmWorldOffsetY
        || wmGenData.worldPosX > right || wmGenData.worldPosY > bottom) {
        wmRecentre();
        wmInterfaceRefresh();
    }
}

// Leaves walkDistance alone. wmPartyWalkingStep looks only at that count, so a caller that must
// prevent further steps clears it itself.
void wmPartyStopWalking()
{
    wmGenData.walkDestinationX = 0;
    wmGenData.walkDestinationY = 0;
    wmGenData.isWalking = false;
}

void wmPartyWalkingStep()
{
    if (wmGenData.walkDistance <= 0) {
        return;
    }

    gWmTerrainCounter = gWmTerrainCounter % 4 + 1;
    int difficulty = 1;
    SubtileInfo *subtile = wmSubtileAt(wmGenData.worldPosX, wmGenData.worldPosY, nullptr);
    if (subtile != nullptr && subtile->terrain >= 0 && subtile->terrain < wmMaxTerrainTypes) {
        difficulty = wmTerrainTypeList[subtile->terrain].difficulty;
    }
    // Keeps the division below from dividing by zero.
    if (difficulty < 1) {
        difficulty = 1;
    }
    // The step is lost while the counter is below the difficulty: difficulty 1 loses none, 2 loses
    // one in four, and 4 moves only when the counter is 4. A value above 4 would hold the party in
    // place.
    if (gWmTerrainCounter / difficulty == 0) {
        return;
    }

    // The choice is taken before the delta changes, and the same flag must pick the matching
    // correction further down.
    bool diagonal = wmGenData.walkLineDelta >= 0;
    int stepX =
        diagonal ? wmGenData.walkWorldPosCrossAxisStepX : wmGenData.walkWorldPosMainAxisStepX;
    int stepY =
        diagonal ? wmGenData.walkWorldPosCrossAxisStepY : wmGenData.walkWorldPosMainAxisStepY;
    long long nextX = (long long)wmGenData.worldPosX + stepX;
    long long nextY = (long long)wmGenData.worldPosY + stepY;

    // Beyond the world's edge counts as blocked, like a set bit of the mask.
    int tile = -1;
    // The range is tested in the wide type first, so the casts to int cannot cut the value.
    bool blocked = nextX < 0 || nextY < 0 || nextX > INT_MAX || nextY > INT_MAX
        || wmSubtileAt((int)nextX, (int)nextY, &tile) == nullptr;
    if (!blocked) {
        TileInfo *info = &wmTileInfoList[tile];
        // Masks are loaded when a step first needs them; a tile that ends up without mask data is
        // open ground.
        if (info->walkMaskData == nullptr && info->walkMaskName[0] != '\0') {
            wmGrabTileWalkMask(tile);
        }
        blocked = info->walkMaskData != nullptr
            && wmWalkMaskIsBlocked(info->walkMaskData, (int)(nextX % WORLDMAP_TILE_WIDTH),
                (int)(nextY % WORLDMAP_TILE_HEIGHT));
    }
    // The party stays on its last free point, and the area is looked up there because the walk had
    // set it to -1.
    if (blocked) {
        wmPartyStopWalking();
        wmGenData.walkDistance = 0;
        wmGenData.currentAreaId = wmAreaUnderParty();
        return;
    }

    wmGenData.walkLineDelta +=
        diagonal ? wmGenData.walkLineDeltaCrossAxisStep : wmGenData.walkLineDeltaMainAxisStep;
    wmGenData.worldPosX = (int)nextX;
    wmGenData.worldPosY = (int)nextY;
    // The view moves with the party only until it reaches the world's edge; from then on the
    // marker moves within the view.
    if ((stepX < 0 && wmWorldOffsetX > 0)
        || (stepX > 0 && wmWorldOffsetX < wmGenData.viewportMaxX)) {
        wmWorldOffsetX += stepX;
    }
    if ((stepY < 0 && wmWorldOffsetY > 0)
        || (stepY > 0 && wmWorldOffsetY < wmGenData.viewportMaxY)) {
        wmWorldOffsetY += stepY;
    }

    wmGenData.walkDistance--;
    if (wmGenData.walkDistance == 0) {
        wmPartyStopWalking();
    }
}

// Puts the area's circle centred on the party marker, when that place lies inside the world.
void wmAreaCentreOnParty(AreaInfo *info)
{
    int partyWidth;
    int partyHeight;
    int circleWidth;
    int circleHeight;
    wmArtSize(kWmArtIndexes[WM_ART_PARTY], &partyWidth, &partyHeight);
    wmCircleSize(info->size, &circleWidth, &circleHeight);
    long long x = (long long)wmGenData.worldPosX + partyWidth / 2 - circleWidth / 2;
    long long y = (long long)wmGenData.worldPosY + partyHeight / 2 - circleHeight / 2;
    // An area that would fall outside the world keeps its old place.
    if (x >= 0 && y >= 0 && x < wmWorldWidth() && y < wmWorldHeight()) {
        info->x = (int)x;
        info->y = (int)y;
    }
}

// The car stops where its fuel ran out: in the area there, or at area 21 put down on the spot.
// A table without area 21 leaves the car at the nearest area, one a load takes.
static void wmCarRanDry()
{
    wmPartyStopWalking();
    wmGenData.isInCar = false;

    // The area is looked up before area 21 is moved, so a car that stops inside a known area stays
    // with that area.
    int area = wmAreaUnderParty();
    if (area != -1) {
        wmGenData.currentAreaId = area;
        wmGenData.currentCarAreaId = area;
    } else if (wmMaxAreaNum > WM_AREA_CAR_LEFT) {
        wmGenData.currentAreaId = WM_AREA_CAR_LEFT;
        wmGenData.currentCarAreaId = WM_AREA_CAR_LEFT;
        AreaInfo *info = &wmAreaInfoList[WM_AREA_CAR_LEFT];
        wmAreaCentreOnParty(info);
        // A state other than 0 lets wmAreaAtPoint find the area, and a visitedState other than 0
        // is needed for its tab to work.
        info->state = 1;
        info->visitedState = 1;
    } else {
        wmGenData.currentAreaId = -1;
        wmGenData.currentCarAreaId = wmAreaNearestParty();
    }
    debugPrint("\nRan outta gas!");
}

void wmSetSeamEventRunner(WorldmapEventRunner *runner)
{
    gWmSeamEventRunner = runner;
}

static int wmTravelAddTicks(int ticks)
{
    gameTimeAddTicks(ticks);
    // Dial and date are brought up to the new time before the events due at that time run.
    wmDialFollowClock();
    wmInterfaceRefreshDate(true);
    return gWmSeamEventRunner != nullptr ? gWmSeamEventRunner() : queueProcessEvents();
}

// The frame's game time, less the fast-travel perk's share; an event due inside it runs at
// its time, and a handler that asks to stop drops the rest of the frame's time.
static void wmTravelClock()
{
    // Each perk rank saves a quarter of the frame: rank 1 saves 4500 ticks, which leaves 13500.
    // The fraction cut off is carried into the next frame through gGameTimeIncRemainder.
    double share =
        perkGetRank(gDude, WM_PERK_FAST_TRAVEL) * WM_TRAVEL_TICKS * 0.25 + gGameTimeIncRemainder;
    int whole = (int)share;
    gGameTimeIncRemainder = share - whole;
    int ticks = WM_TRAVEL_TICKS - whole;
    // Four ranks already use up the whole frame, so a larger share must not turn the clock back.
    if (ticks < 0) {
        ticks = 0;
    }

    unsigned int now = gameTimeGetTime();
    unsigned int next = queueGetNextEventTime();
    if (next != 0 && next < now + (unsigned int)ticks) {
        // With now at 1000, 18000 ticks to go and an event at 5000, the clock moves 4000, runs the
        // event, then moves the other 14000. An overdue event gives 0 and runs at once.
        int first = next > now ? (int)(next - now) : 0;
        if (wmTravelAddTicks(first) != 0) {
            return;
        }
        ticks -= first;
    }
    wmTravelAddTicks(ticks);
}

// One frame of travel: -1 when a redraw fails, 1 when travel must stop for a quit or an encounter,
// else 0. The order matters, since the area is settled before game time runs and the encounter
// test sees the state that the events left.
int wmPartyTravelFrame(unsigned int now)
{
    wmPartyWalkingStep();
    if (wmGenData.isInCar) {
        // These come on top of the step above: a plain car takes 4 steps a frame, and one with all
        // three globals set takes 1 + 3 + 1 + 1 + 3 = 9.
        int steps = 3;
        if (gameGetGlobalVar(439) != 0) {
            steps++;
        }
        if (gameGetGlobalVar(455) != 0) {
            steps++;
        }
        if (gameGetGlobalVar(456) != 0) {
            steps += 3;
        }
        for (int step = 0; step < steps; step++) {
            wmPartyWalkingStep();
        }
        int frames =
            gWmArt[WM_ART_CAR].art != nullptr ? artGetFrameCount(gWmArt[WM_ART_CAR].art) : 1;
        // The check for a positive count avoids a modulo by zero.
        wmGenData.carImageFrameIndex = frames > 0 ? (wmGenData.carImageFrameIndex + 1) % frames : 0;
        wmCarUseGas(100);
        if (wmGenData.carFuel <= 0) {
            wmCarRanDry();
        }
    }

    if (wmInterfaceWasInitialized && wmInterfaceRefresh() == -1) {
        return -1;
    }
    // The unsigned difference stays right when the clock wraps. The time is stored only after a
    // heal that reports success, so otherwise the next frame tries again.
    if (now - gWmLastHealTime > 1000) {
        if (_partyMemberRestingHeal(3)) {
            interfaceRenderHitPoints(false);
            gWmLastHealTime = now;
        }
    }
    wmSubTileMarkRadiusVisited(wmGenData.worldPosX, wmGenData.worldPosY, wmRevealRadius());
    // Arrival is judged by the distance, which also ends a walk to the spot where the party
    // already stands. With isWalking cleared, the arriving frame brings no encounter.
    if (wmGenData.walkDistance <= 0) {
        wmGenData.isWalking = false;
        wmGenData.currentAreaId = wmAreaUnderParty();
    }
    // A second redraw shows the tiles just revealed and the area just reached.
    if (wmInterfaceWasInitialized && wmInterfaceRefresh() == -1) {
        return -1;
    }

    wmTravelClock();
    if (_game_user_wants_to_quit != 0) {
        return 1;
    }
    if (wmGenData.isWalking && wmRndEncounterOccurred()) {
        return 1;
    }
    return 0;
}

// The area of a tab button's code: WM_TAB_BEYOND past the tab list, -1 when the tab's area is
// not a valid area that is known and on.
int wmTabButtonArea(int code)
{
    // With the list scrolled down by two tab heights, code 352 means place 2 + 2 = 4.
    int place = wmGenData.tabsOffsetY / WM_TAB_HEIGHT + code - 350;
    if (place < 0 || place >= wmLabelCount) {
        return WM_TAB_BEYOND;
    }
    int area = wmLabelList[place];
    AreaInfo *info = wmAreaInfo(area);
    if (info == nullptr || wmAreaInfo(info->areaId) == nullptr || info->visitedState == 0
        || !wmAreaIsOn(info)) {
        return -1;
    }
    return area;
}

// A walk to the centre of the area's circle.
void wmWalkToArea(int area)
{
    const AreaInfo *info = &wmAreaInfoList[area];
    int width;
    int height;
    wmCircleSize(info->size, &width, &height);
    // The target is the marker's position, not its centre, so the marker ends up centred on the
    // circle.
    wmPartyInitWalking(info->x + width / 2 - 22, info->y + height / 2 - 21);
    // Drops a press begun on the party, so that a later button release is not taken as a click on
    // it.
    wmGenData.mousePressedOnParty = false;
}

// The party gets out of the car at the map it enters; the car stays in the area, or in the first
// area with an entrance to the map.
static void wmPartyLeaveCar(int map, bool byTownMap)
{
    if (!wmGenData.isInCar) {
        return;
    }
    wmGenData.isInCar = false;
    // Entries from the T key always look the area up by map; other entries do so only when the
    // party stands in no valid area.
    if (!byTownMap && wmAreaInfo(wmGenData.currentAreaId) != nullptr) {
        wmGenData.currentCarAreaId = wmGenData.currentAreaId;
    } else {
        int area;
        wmMatchAreaContainingMapIdx(map, &area);
        wmGenData.currentCarAreaId = area;
    }
}

int wmPartyEnterHere(int *mapPtr)
{
    *mapPtr = -1;
    int map;
    AreaInfo *info = wmAreaInfo(wmGenData.currentAreaId);
    if (info == nullptr) {
        // Outside any area the party enters map 0.
        map = 0;
    } else if (info->visitedState == 2 && info->mapFid != -1) {
        if (wmTownMapFunc(&map) == -1) {
            return -1;
        }
    } else {
        if (info->entrancesLength <= 0) {
            debugPrint("\nwmWorldMap: area %d has no entrance", wmGenData.currentAreaId);
            return -1;
        }
        int entrance = 0;
        while (entrance < info->entrancesLength && info->entrances[entrance].state != 1) {
            entrance++;
        }
        // When no entrance is open, the first one is opened so that the area can always be
        // entered.
        if (entrance == info->entrancesLength) {
            entrance = 0;
            info->entrances[0].state = 1;
        }
        map = info->entrances[entrance].map;
        // From now on, entering this area offers the town map if it has a picture.
        info->visitedState = 2;
    }

    // With -1 the town map was closed without a choice, so the party stays in its car.
    if (map != -1) {
        wmPartyLeaveCar(map, false);
    }
    *mapPtr = map;
    return 0;
}

// The cases that break have moved the view and need the redraw at the end; the others return at
// once. *mapPtr is written only when a map was chosen, so the caller must set it beforehand.
int wmInterfaceHandleKey(int code, int *mapPtr)
{
    switch (code) {
        case 'T':
        case 't': {
            AreaInfo *info = wmAreaInfo(wmGenData.currentAreaId);
            // The town map opens by key only while the party stands still in an area it has
            // already entered and that has a picture.
            if (wmGenData.isWalking || info == nullptr || info->visitedState != 2
                || info->mapFid == -1) {
                return 0;
            }
            int map;
            if (wmTownMapFunc(&map) == -1) {
                return -1;
            }
            if (map != -1) {
                wmPartyLeaveCar(map, true);
                *mapPtr = map;
            }
            return 0;
        }
        case 327:
            wmRecentre();
            break;
        case 328:
            wmViewScroll(0, -WM_SCROLL_STEP);
            break;
        case 331:
            wmViewScroll(-WM_SCROLL_STEP, 0);
            break;
        case 336:
            wmViewScroll(0, WM_SCROLL_STEP);
            break;
        case 333:
            wmViewScroll(WM_SCROLL_STEP, 0);
            break;
        case 397:
            wmInterfaceScrollTabsStart(-WM_TAB_HEIGHT);
            return 0;
        case 401:
            wmInterfaceScrollTabsStart(WM_TAB_HEIGHT);
            return 0;
        default:
            if (code >= 350 && code < 350 + WM_TAB_BUTTONS) {
                int area = wmTabButtonArea(code);
                if (area >= 0 && area != wmGenData.currentAreaId) {
                    wmWalkToArea(area);
                }
            }
            return 0;
    }
    wmInterfaceRefresh();
    return 0;
}

static bool wmPointInView(int x, int y)
{
    return x >= WM_VIEW_X && x <= WM_VIEW_X + WM_VIEW_WIDTH && y >= WM_VIEW_Y
        && y <= WM_VIEW_Y + WM_VIEW_HEIGHT + 1;
}

int wmInterfaceHandleMouse(int event, int x, int y, int *mapPtr)
{
    bool inView = wmPointInView(x, y);
    // Converts the pointer from window to world coordinates; the wide type keeps the sum from
    // overflowing.
    long long targetX = (long long)x + wmWorldOffsetX - WM_VIEW_X;
    long long targetY = (long long)y + wmWorldOffsetY - WM_VIEW_Y;
    bool onParty = std::llabs(targetX - wmGenData.worldPosX) <= 4
        && std::llabs(targetY - wmGenData.worldPosY) <= 4;

    // Only a fresh press on a resting party arms the entry; repeats of a held button are ignored.
    if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && (event & MOUSE_EVENT_LEFT_BUTTON_REPEAT) == 0
        && inView && !wmGenData.isWalking && !wmGenData.mousePressedOnParty && onParty) {
        wmGenData.mousePressedOnParty = true;
        wmInterfaceRefresh();
        // Shows the pressed marker at once, without waiting for the next frame.
        renderPresent();
    }

    if ((event & MOUSE_EVENT_LEFT_BUTTON_UP) != 0) {
        // A release in the view with no press on the party starts a walk, or redirects one already
        // under way. After a press on the party, a release elsewhere only cancels it.
        if (!wmGenData.mousePressedOnParty) {
            if (inView) {
                wmPartyInitWalking((int)targetX, (int)targetY);
            }
        } else {
            wmGenData.mousePressedOnParty = false;
            wmInterfaceRefresh();
            if (onParty) {
                return wmPartyEnterHere(mapPtr);
            }
        }
        wmGenData.mousePressedOnParty = false;
    }
    return 0;
}

void wmInterfaceHandleWheel(int x, int y, int wheelX, int wheelY)
{
    // Both wheel axes may move the view in one event, and a single redraw then covers both.
    if (wmPointInView(x, y)) {
        if (wheelY > 0) {
            wmViewScroll(0, -WM_SCROLL_STEP);
        } else if (wheelY < 0) {
            wmViewScroll(0, WM_SCROLL_STEP);
        }
        if (wheelX < 0) {
            wmViewScroll(-WM_SCROLL_STEP, 0);
        } else if (wheelX > 0) {
            wmViewScroll(WM_SCROLL_STEP, 0);
        }
        wmInterfaceRefresh();
    } else if (x >= 501 && x <= 620 && y >= 135 && y <= 313) {
        if (wheelY > 0) {
            wmInterfaceScrollTabsStart(WM_TAB_HEIGHT);
        } else if (wheelY < 0) {
            wmInterfaceScrollTabsStart(-WM_TAB_HEIGHT);
        }
    }
}
