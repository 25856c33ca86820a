/*
 * Rolls for random encounters while the party travels the world map, and fills the entered map
 * with the critters of the one that was met. wmRndEncounterOccurred works through time, distance
 * and place checks to a chance roll, a table entry and a map, and stores the last two with the
 * table's number in wmGenData. The party then spots the encounter, is asked about it, or is taken
 * straight in through wmEncounterEnter. wmSetupRandomEncounter reads the stored numbers back, so
 * they must still be set and the player must already stand on the map. Each group's hexes come
 * from gWmFormation, which is restarted for every group, while gWmFormationIndex carries over.
 */
#include "worldmap_encounter.h"

#include <string.h>

#include "animation.h"
#include "combat.h"
#include "combat_ai.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "input.h"
#include "inventory.h"
#include "item.h"
#include "map.h"
#include "message_box.h"
#include "object.h"
#include "palette.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "tile.h"
#include "video.h"
#include "worldmap_internal.h"

static constexpr int WM_ROLL_INTERVAL = 1500;             // ms of frame time between rolls
static constexpr unsigned int WM_TIMED_TICKS = 31103999;  // the timed encounter after this
static constexpr int WM_TIMED_MAP = 149;
static constexpr int WM_SKILL_SURVIVAL = 17;
static constexpr int WM_PID_MOTION_SENSOR = 59;
static constexpr int WM_PID_MONEY = 41;
static constexpr int WM_PERK_MORE_MONEY = 20;      // doubles the money found on encounters
static constexpr int WM_PERK_FAR_ENCOUNTERS = 80;  // spreads a surrounding group further
static constexpr int WM_COMBAT_STATE_RUNNING = 0x01;
// Pairs of a perk's number and what holding it adds to the pick in wmEncounterPick. The bonuses
// add up, so all three perks give 4; a perk's rank above 1 adds nothing more.
static const int kWmPickPerks[3][2] = { { 41, 2 }, { 47, 1 }, { 45, 1 } };
// How much of the chance a car journey asks about at once, by day part.
static const int gDayPartEncounterFrequencyModifiers[3] = { 40, 30, 0 };

// Same numbers as EncounterGroup.situation. Only the ambush and fighting values start a fight in
// wmSetupRandomEncounter; the others just place the critters.
enum WmSituation {
    WM_SITUATION_NOTHING,
    WM_SITUATION_AMBUSH,
    WM_SITUATION_FIGHTING,
    WM_SITUATION_AND,
};

// The order matters: wmFormationStart and wmFormationNext compare by range, and the value also
// indexes wmFormationStrs. A new formation put in the middle would change which steps the others
// take.
enum WmFormation {
    WM_FORMATION_SURROUNDING,
    WM_FORMATION_STRAIGHT_LINE,
    WM_FORMATION_DOUBLE_LINE,
    WM_FORMATION_WEDGE,
    WM_FORMATION_CONE,
    WM_FORMATION_HUDDLE,
};

// Where a group's next critter goes: two centres walking away in their directions.
struct WmFormationState {
    // -1 is an unset centre. A surrounding group sets only the first, the player's hex; the other
    // formations start both on one hex.
    int centres[2] = { -1, -1 };
    int directions[2] = { 0, 0 };
    // Turns away from the facing direction, one to each side: 5 is the same as -1 on six
    // directions.
    int offsets[2] = { 1, 5 };
    // Counts every hex tried, including those refused, so that a retry moves on instead of
    // offering the first hex again.
    int handedOut = 0;
    // Where the first centre began; wmFormationPlace measures from here how far a formation has
    // strayed.
    int start = -1;
};

static WmFormationState gWmFormation;
static int gWmFormationIndex;  // which centre the next hex uses; kept between groups
static WorldmapPlacementProbe *gWmSeamPlacementProbe;  // null: every hex will do

// The hour is compared as hours times 100, so 600 is six in the morning. Night is what remains on
// both sides of midnight, 1800 and later or before 600. The result indexes encounterChance and
// gDayPartEncounterFrequencyModifiers, so it must stay within 0 to 2.
static int wmDayPart()
{
    int hour = gameTimeGetHour();
    return hour >= 600 && hour < 1200 ? 0 : (hour >= 1200 && hour < 1800 ? 1 : 2);
}

// Callers treat 0 as the easier setting and 2 as the harder one; with any other value the numbers
// stay as they are.
static int wmGameDifficulty()
{
    return settings.preferences.game_difficulty;
}

static bool wmCombatIsRunning()
{
    return (gCombatState & WM_COMBAT_STATE_RUNNING) != 0;
}

// Looks at the top level of the inventory only: an item inside a carried container is not found.
static bool wmPlayerCarries(int pid)
{
    if (gDude == nullptr) {
        return false;
    }
    const Inventory &inventory = gDude->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        if (inventory.items[index].item->pid == pid) {
            return true;
        }
    }
    return false;
}

// Null unless both numbers are in range. The -1 that wmEncounterForget stores is caught here too,
// so callers must test the result.
static EncounterEntry *wmEncounterEntry(int table, int entry)
{
    if (table < 0 || table >= wmMaxEncounterInfoTables || entry < 0
        || entry >= wmEncounterTableList[table].entriesLength) {
        return nullptr;
    }
    return &wmEncounterTableList[table].entries[entry];
}

// The text of the encounter's entry, worldmap.msg 3000 + 50 x table + entry.
static const char *wmEncounterText(MessageListItem *item)
{
    // Table 2, entry 7 gives 3000 + 100 + 7 = 3107. The step of 50 is above the 40 entries a table
    // can hold, so two tables never share a number.
    return getmsg(
        &gWmMessageList, item, 3000 + 50 * wmGenData.encounterTableId + wmGenData.encounterEntryId);
}

// The marker blinks between two of its pictures on the party's place, then hides.
static void wmEncounterBlink(int first, int second)
{
    wmGenData.encounterIconIsVisible = true;
    // Seven pictures, so the first is shown four times and the second three. The loop blocks
    // between them, and nothing else in the roll goes on until it ends.
    for (int blink = 0; blink < 7; blink++) {
        wmGenData.encounterCursorId = blink % 2 == 0 ? first : second;
        wmInterfaceRefresh();
        renderPresent();
        inputBlockForTocks(200);
    }
    wmGenData.encounterIconIsVisible = false;
}

// An encounterMapId of -1 is what makes wmRandomEncounterIdsNeeded and wmSetupRandomEncounter do
// nothing, so clearing it keeps a refused encounter off the next map.
static void wmEncounterForget()
{
    wmGenData.encounterIconIsVisible = false;
    wmGenData.encounterMapId = -1;
    wmGenData.encounterTableId = -1;
    wmGenData.encounterEntryId = -1;
}

// Loads the encounter's map; the car waits at the first area with an entrance to it. The walk
// ends there: back on the world map the party would otherwise walk on, the clock with it. 1 when
// the map was entered; -1 when it could not be: the party stays on the world map with the car
// where it was, and the encounter is forgotten, or the next map entered would set it up.
static int wmEncounterEnter(int map)
{
    wmPartyStopWalking();
    wmGenData.walkDistance = 0;
    const int carArea = wmGenData.currentCarAreaId;
    if (wmGenData.isInCar) {
        int area = wmAreaOfMap(map);
        // Area 0 is used when no area has an entrance to the map.
        wmGenData.currentCarAreaId = area != -1 ? area : 0;
    }
    if (wmEnterMap(map) == -1) {
        wmGenData.currentCarAreaId = carArea;
        wmEncounterForget();
        return -1;
    }
    return 1;
}

// Spent only once its map is entered: one that could not be is met at a later roll.
static int wmTimedEncounter()
{
    wmEncounterBlink(3, 2);
    // The timed map brings no table entry with it, so the map number is cleared before entering:
    // wmSetupRandomEncounter then returns early instead of placing critters from an earlier
    // encounter.
    wmGenData.encounterMapId = -1;
    if (wmEncounterEnter(WM_TIMED_MAP) != 1) {
        return 0;
    }
    wmGenData.timedEncounterDone = true;
    return 1;
}

// The encounter's map: the entry's, else one of the table's, else one of the terrain's; -1 when
// none of them has one.
static int wmEncounterChooseMap(
    const EncounterTable *table, const EncounterEntry *entry, const SubtileInfo *subtile)
{
    if (entry->map != -1) {
        return entry->map;
    }
    // The length is held to the array's size, here and in the similar loops below, so a count
    // larger than the array can't read past its end.
    int length = std::min(table->mapsLength, (int)(sizeof(table->maps) / sizeof(table->maps[0])));
    if (length > 0) {
        return table->maps[randomBetween(0, length - 1)];
    }
    if (subtile->terrain >= 0 && subtile->terrain < wmMaxTerrainTypes) {
        const TerrainType *terrain = &wmTerrainTypeList[subtile->terrain];
        int count = std::min(terrain->mapsLength, (int)(sizeof(terrain->maps) / sizeof(int)));
        if (count > 0) {
            return terrain->maps[randomBetween(0, count - 1)];
        }
    }
    return -1;
}

// The candidates of a table in order, and the chosen one by the pick; -1 when there is none.
static int wmEncounterPick(const EncounterTable *table)
{
    int candidates[WM_TABLE_ENTRY_LIMIT];
    int count = 0;
    int total = 0;
    int entries = std::min(table->entriesLength, WM_TABLE_ENTRY_LIMIT);
    for (int index = 0; index < entries; index++) {
        const EncounterEntry *entry = &table->entries[index];
        // A counter of 0 is used up, while -1 never runs out and passes. No group exists yet, so
        // there is no critter count to give and a condition term on it is false.
        if (entry->counter != 0 && wmEvalConditional(&entry->condition, nullptr)) {
            candidates[count++] = index;
            total += entry->chance;
        }
    }
    if (count == 0) {
        debugPrint("\nwmRndEncounterOccurred: no entry of table %d can be met", table->index);
        return -1;
    }

    // Luck 5 is neutral; each point above or below moves the pick by one. A higher pick lands on
    // later entries, so the order of a table's entries matters as well as their chances.
    int pick = critterGetStat(gDude, STAT_LUCK) - 5 + randomBetween(0, total);
    for (const auto &[perk, bonus] : kWmPickPerks) {
        if (perkGetRank(gDude, perk) != 0) {
            pick += bonus;
        }
    }
    if (wmGameDifficulty() == 0) {
        // Easy pushes the pick towards the end of the table and hard towards its start, each held
        // at that end's limit.
        pick = std::min(pick + 5, total);
    } else if (wmGameDifficulty() == 2) {
        pick = std::max(pick - 5, 0);
    }

    // Walks the chances as consecutive ranges. With chances 20, 30 and 50, a pick of 45 is not
    // below 20, becomes 25, and is below 30, so the second candidate is met. A negative pick falls
    // to the first candidate whose chance is above it.
    for (int candidate = 0; candidate < count; candidate++) {
        int chance = table->entries[candidates[candidate]].chance;
        if (pick < chance) {
            return candidates[candidate];
        }
        pick -= chance;
    }
    // Luck and perks can carry the pick to the total or beyond it, past every range; the last
    // candidate then takes it.
    return candidates[count - 1];
}

// The party may spot the encounter coming: 1 when it could not and the map was entered, -1 when
// it could not and the map could not be entered, else 0 (spotted, with the experience for it).
static int wmEncounterSpotted(int tile)
{
    int skill = partyGetBestSkillValue(WM_SKILL_SURVIVAL);
    if (wmPlayerCarries(WM_PID_MOTION_SENSOR)) {
        skill += 20;
    }
    // The cap comes before the tile's modifier, so the tile can still move the skill past it.
    // Skill 80 with the sensor is 100, capped to 95; a modifier of -10 leaves 85, so rolls of 85
    // to 100 miss the encounter and spotting it offers 15 experience.
    skill = std::min(skill, 95);
    int difficulty = wmTileInfoList[tile].encounterDifficulty;
    skill += difficulty;
    debugPrint("\nEncounter Difficulty Mod: %d", difficulty);
    if (skill <= randomBetween(1, 100)) {
        // Remembers where the encounter happened, so that wmRndEncounterOccurred waits until the
        // party has moved away from here before it rolls again.
        wmGenData.oldWorldPosX = wmGenData.worldPosX;
        wmGenData.oldWorldPosY = wmGenData.worldPosY;
        return wmEncounterEnter(wmGenData.encounterMapId);
    }

    int experience = 100 - skill;
    if (experience > 0) {
        debugPrint(
            "WorldMap: Giving Player [%d] Experience For Catching Rnd Encounter!", experience);
        int gained = 0;
        pcAddExperience(experience, &gained);
        MessageListItem item;
        char text[200];
        snprintf(text, sizeof(text), getmsg(&gMiscMessageList, &item, 8500), gained);
        if (strlen(text) < 110) {
            displayMonitorAddMessage(text);
        } else {
            debugPrint("WorldMap: Error: Rnd Encounter string too long!");
        }
    }
    return 0;
}

// The yes/no box: 1 when the party went in.
static int wmEncounterAsk()
{
    wmGenData.oldWorldPosX = wmGenData.worldPosX;
    wmGenData.oldWorldPosY = wmGenData.worldPosY;
    MessageListItem titleItem;
    MessageListItem lineItem;
    const char *title = getmsg(&gWmMessageList, &titleItem, 2999);
    const char *line = wmEncounterText(&lineItem);
    int colour = _colorTable[32328];
    if (showDialogBox(title, &line, 1, 169, 116, colour, nullptr, colour,
            MESSAGE_BOX_LARGE | MESSAGE_BOX_YES_NO)
        == 1) {
        // A map that could not be entered counts as not going in. wmEncounterEnter has already
        // forgotten the encounter in that case, so only a refusal has to do it below.
        return wmEncounterEnter(wmGenData.encounterMapId) == 1 ? 1 : 0;
    }
    wmEncounterForget();
    return 0;
}

int wmRndEncounterOccurred()
{
    unsigned int now = getTicks();
    // Unsigned subtraction keeps the interval right even when the tick counter wraps.
    if (now - wmLastRndTime < WM_ROLL_INTERVAL) {
        return 0;
    }
    // Stored before the other checks, so a check that fails also costs the whole interval.
    wmLastRndTime = now;

    // Both coordinates must differ by more than 2 from the place of the last encounter. The
    // difference is taken in 64 bits so that it can't overflow.
    if (std::llabs((long long)wmGenData.worldPosX - wmGenData.oldWorldPosX) <= 2
        || std::llabs((long long)wmGenData.worldPosY - wmGenData.oldWorldPosY) <= 2) {
        return 0;
    }
    if (wmAreaUnderParty() != -1) {
        return 0;
    }
    // Comes before the chance roll, so it needs no luck, only the time and a place outside any
    // area. If its map is not in the table, the ordinary roll goes on.
    if (gameTimeGetTime() > WM_TIMED_TICKS && !wmGenData.timedEncounterDone) {
        if (wmMapInfo(WM_TIMED_MAP) != nullptr) {
            return wmTimedEncounter();
        }
        debugPrint("\nwmRndEncounterOccurred: the timed encounter's map %d is not in the table",
            WM_TIMED_MAP);
    }

    int tile;
    SubtileInfo *subtile = wmSubtileAt(wmGenData.worldPosX, wmGenData.worldPosY, &tile);
    if (subtile == nullptr) {
        return 0;
    }
    int dayPart = wmDayPart();
    int frequency = subtile->encounterChance[dayPart];
    if (frequency < 0 || frequency >= 6) {
        debugPrint("\nwmRndEncounterOccurred: bad frequency %d", frequency);
        return 0;
    }
    int chance = wmFreqValues[frequency];
    // Chances of 0 and 100 are left alone, so difficulty can't change a none or a certain one. The
    // division is whole: 30 becomes 28 on easy and 32 on hard, while a chance below 15 does not
    // move.
    if (chance > 0 && chance < 100) {
        if (wmGameDifficulty() == 0) {
            chance -= chance / 15;
        } else if (wmGameDifficulty() == 2) {
            chance += chance / 15;
        }
    }
    int roll = randomBetween(0, 100);
    if (roll >= chance) {
        return 0;
    }

    if (subtile->encounterType < 0 || subtile->encounterType >= wmMaxEncounterInfoTables) {
        debugPrint("\nwmRndEncounterOccurred: no encounter table %d", subtile->encounterType);
        return 0;
    }
    EncounterTable *table = &wmEncounterTableList[subtile->encounterType];
    int chosen = wmEncounterPick(table);
    if (chosen == -1) {
        return 0;
    }
    EncounterEntry *entry = &table->entries[chosen];
    int map = wmEncounterChooseMap(table, entry, subtile);
    if (map == -1) {
        debugPrint("\nwmRndEncounterOccurred: no map for entry %d of table %d", chosen,
            subtile->encounterType);
        return 0;
    }
    // Spent here, before the party has spotted or accepted anything, so a refused encounter uses
    // up one of its meetings too. Unlimited entries hold -1 and are not touched.
    if (entry->counter > 0) {
        entry->counter--;
    }
    wmGenData.encounterTableId = subtile->encounterType;
    wmGenData.encounterEntryId = chosen;
    wmGenData.encounterMapId = map;

    if ((entry->flags & ENCOUNTER_ENTRY_SPECIAL) != 0) {
        // A special encounter can have a place of its own on the world map. That area is moved to
        // the party and switched on, unless it is locked against state changes.
        AreaInfo *area = wmAreaInfo(wmAreaOfMap(map));
        if (area != nullptr) {
            wmAreaCentreOnParty(area);
            if (area->lockState != 1) {
                area->state = 1;
            }
        }
        wmEncounterBlink(3, 2);
    } else {
        wmEncounterBlink(1, 0);
    }

    // In a car, the upper part of the successful rolls skips the spotting test. In the afternoon a
    // chance of 50 gives 50 - 30 = 20, so rolls 20 to 49 ask at once and 0 to 19 go on to the
    // test. At night the modifier is 0, and as the roll is already below the chance, the test is
    // always made.
    if (wmGenData.isInCar && roll >= chance - gDayPartEncounterFrequencyModifiers[dayPart]) {
        return wmEncounterAsk();
    }
    // Any result but 0 means the party was caught unaware and entry was tried, so there is nothing
    // left to ask. A failed entry is reported as no encounter.
    int met = wmEncounterSpotted(tile);
    if (met != 0) {
        return met == 1 ? 1 : 0;
    }
    return wmEncounterAsk();
}

// A set probe replaces the whole test. Otherwise the hex must be on the grid, free at the player's
// elevation and reachable by a path from the player. The range is checked first so that no lookup
// is made with a bad hex number.
bool wmEvalTileNumForPlacement(int tile)
{
    if (gWmSeamPlacementProbe != nullptr) {
        return gWmSeamPlacementProbe(tile);
    }
    if (gDude == nullptr || tile < 0 || tile >= HEX_GRID_SIZE
        || _obj_blocking_at(gDude, tile, gDude->elevation) != nullptr) {
        return false;
    }
    return pathfinderFindPath(gDude, gDude->tile, tile, nullptr, 0, _obj_shoot_blocking_at) > 0;
}

void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe)
{
    gWmSeamPlacementProbe = probe;
}

static int wmDirection(int direction)
{
    // The second remainder handles negative directions: -1 gives -1, then 5, and 5 stays; 8 gives
    // 2.
    return (direction % 6 + 6) % 6;
}

static int wmStep(int tile, int direction, int count)
{
    return tileGetTileInDirection(tile, wmDirection(direction), count);
}

// Starts a group's formation; -1 for a formation that is none of the six.
static int wmFormationStart(const EncounterBaseType *type)
{
    // A full reset, so nothing of the previous group's centres or count is left. The caller must
    // have gDude on the map by now.
    gWmFormation = WmFormationState {};
    int player = gDude->tile;
    if (type->position == WM_FORMATION_SURROUNDING) {
        gWmFormation.centres[0] = player;
        gWmFormation.directions[0] = randomBetween(0, 5);
    } else if (type->position > WM_FORMATION_SURROUNDING && type->position <= WM_FORMATION_HUDDLE) {
        int centre = player;
        const MapInfo *info = wmMapInfo(gMapHeader.index);
        if (info != nullptr && info->startPointsLength > 0) {
            int count = std::min(info->startPointsLength, 15);
            // Groups in a line, wedge, cone or huddle begin at a random start point of the current
            // map and face the player. Without start points they begin from the player's own hex.
            centre = info->startPoints[randomBetween(0, count - 1)].tile;
        }
        for (int index = 0; index < 2; index++) {
            gWmFormation.centres[index] = centre;
            gWmFormation.directions[index] = tileGetRotationTo(centre, player);
        }
    } else {
        return -1;
    }
    gWmFormation.start = gWmFormation.centres[0];
    return 0;
}

// The formation's next hex for a critter of the kind.
static int wmFormationNext(const EncounterBaseType *type, const EncounterCritter *kind)
{
    WmFormationState &f = gWmFormation;
    bool first = f.handedOut == 0;
    int spacing = type->spacing;
    int &index = gWmFormationIndex;
    switch (type->position) {
        case WM_FORMATION_SURROUNDING: {
            int distance = kind->distance;
            if (distance == 0) {
                // A kind without a distance of its own appears around the edge of the player's
                // perception. Perception 6 and a roll of -1 give 5 hexes, or 8 with the perk.
                distance = randomBetween(-2, 2) + critterGetStat(gDude, STAT_PERCEPTION)
                    + (perkGetRank(gDude, WM_PERK_FAR_ENCOUNTERS) != 0 ? 3 : 0);
            }
            distance = std::max(distance, 0);
            int base =
                kind->tile != -1 ? kind->tile : wmStep(f.centres[0], f.directions[0], distance);
            // Turns one step with each hex handed out, so successive critters land on different
            // sides of the player. The random step after it, up to half the distance, breaks up
            // the ring. A kind with its own tile keeps that as its base and gets only the random
            // step.
            f.directions[0] = (f.directions[0] + 1) % 6;
            int direction = randomBetween(0, 5) + f.directions[0];
            return wmStep(base, direction, randomBetween(0, distance / 2));
        }
        case WM_FORMATION_STRAIGHT_LINE:
        case WM_FORMATION_DOUBLE_LINE:
        case WM_FORMATION_WEDGE:
        case WM_FORMATION_CONE: {
            int tile = f.centres[index];
            // The first hex is the shared centre itself. After it the two centres take turns, each
            // moving out from its own last hex.
            if (!first) {
                int turn = type->position == WM_FORMATION_CONE ? 3 : 0;
                // Facing 0, the centres step in directions 1 and 5, so a wedge's arms reach
                // forward on both sides. The cone's extra 3 turns them round to 4 and 2, and its
                // arms trail back.
                tile = wmStep(tile, f.directions[index] + f.offsets[index] + turn, spacing);
                if (type->position <= WM_FORMATION_DOUBLE_LINE) {
                    // The second step makes the line run across the facing direction. Facing 0,
                    // one side goes 1 then 2 and the other 5 then 10, which is 4, so the forward
                    // and backward parts cancel out.
                    tile = wmStep(tile, f.directions[index] + 2 * f.offsets[index], spacing);
                }
                f.centres[index] = tile;
                index = 1 - index;
            }
            return tile;
        }
        default:  // huddle
            if (!first) {
                // Turning before every step walks the centre round a hexagon; away from the map's
                // edge, six steps bring it back to where it began.
                f.directions[0] = (f.directions[0] + 1) % 6;
                f.centres[0] = wmStep(f.centres[0], f.directions[0], spacing);
            }
            return f.centres[0];
    }
}

// A hex for the next critter of the group, or -1 (logged) when none would do.
static int wmFormationPlace(const EncounterBaseType *type, const EncounterCritter *kind)
{
    // A refused hex is not retried as it is: each attempt asks the formation for its next one. The
    // search ends after 26 attempts, or sooner when the centre next in turn is unset or more than
    // 25 hexes from the start.
    for (int attempt = 0; attempt < 26; attempt++) {
        int tile = wmFormationNext(type, kind);
        gWmFormation.handedOut++;
        if (wmEvalTileNumForPlacement(tile)) {
            debugPrint("\nwmSetupRndNextTileNum:TileNum: %d", tile);
            return tile;
        }
        debugPrint("\nWARNING: EVAL-TILE-NUM FAILED!");
        int centre = gWmFormation.centres[gWmFormationIndex];
        if (centre == -1 || tileDistanceBetween(centre, gWmFormation.start) > 25) {
            break;
        }
    }
    debugPrint("\nERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:");
    return -1;
}

// The kind's items into the critter's inventory; -1 (the world map asked for) on a failure.
static int wmSetupCritterItems(Object *critter, const EncounterCritter *kind)
{
    int count = std::min(kind->itemsLength, (int)(sizeof(kind->items) / sizeof(kind->items[0])));
    for (int index = 0; index < count; index++) {
        const EncounterItem &wanted = kind->items[index];
        // The whole quantity goes in as one object, which is why wmRandomEncounterIdsNeeded counts
        // one for each item entry and not one for each piece.
        int quantity = wanted.minQuantity == wanted.maxQuantity
            ? wanted.minQuantity
            : randomBetween(wanted.minQuantity, wanted.maxQuantity);
        if (quantity <= 0) {
            continue;
        }
        Object *item;
        if (objectCreateWithPid(&item, wanted.pid) == -1) {
            scriptsRequestWorldMap();
            return -1;
        }
        if (wanted.pid == WM_PID_MONEY && perkGetRank(gDude, WM_PERK_MORE_MONEY) != 0) {
            quantity *= 2;
        }
        if (itemAdd(critter, item, quantity) == -1) {
            scriptsRequestWorldMap();
            return -1;
        }
        _obj_disconnect(item, nullptr);
        // A critter that can't wield the item still keeps it in its inventory; this failure is
        // only logged and the set-up goes on.
        if (wanted.isWielded && _inven_wield(critter, item, 1) == -1) {
            debugPrint("\nERROR: wmSetupCritterObjs: Inven Wield Failed: %d on %s: Critter Fid: %d",
                item->pid, objectGetName(critter), critter->fid);
        }
    }
    return 0;
}

// How many critters of a kind a group of the size brings: its share, at least one.
static int wmKindCount(const EncounterCritter *kind, int size)
{
    // Size 6 at 60 percent gives 3, and at 10 percent 0, raised to 1. Each kind is rounded by
    // itself, so a group's critters need not add up to its size.
    return kind->ratioUnset ? 1 : std::max(1, kind->ratio * size / 100);
}

// Creates one group's critters in its formation; -1 (the world map asked for) on a failure.
static int wmSetupCritterObjs(int typeIndex, int size, Object **leaderPtr)
{
    const EncounterBaseType *type = &wmEncBaseTypeList[typeIndex];
    const char *formation =
        type->position >= 0 && type->position < 6 ? wmFormationStrs[type->position] : "?";
    debugPrint("\nwmSetupCritterObjs: typeIdx: %d, Formation: %s", typeIndex, formation);
    if (wmFormationStart(type) == -1) {
        debugPrint("\nERROR: wmSetupCritterObjs: invalid Formation Type!");
        scriptsRequestWorldMap();
        return -1;
    }

    int kinds =
        std::min(type->crittersLength, (int)(sizeof(type->critters) / sizeof(type->critters[0])));
    for (int kindIndex = 0; kindIndex < kinds; kindIndex++) {
        const EncounterCritter *kind = &type->critters[kindIndex];
        // The condition is given the group's full size, not the number of critters made so far.
        if (kind->pid == -1 || !wmEvalConditional(&kind->condition, &size)) {
            continue;
        }
        int count = wmKindCount(kind, size);
        for (int made = 0; made < count; made++) {
            int tile = wmFormationPlace(type, kind);
            if (tile == -1) {
                // No free hex costs the group only this critter; the rest are still tried.
                continue;
            }
            Object *object;
            if (objectCreateWithPid(&object, kind->pid) == -1) {
                scriptsRequestWorldMap();
                return -1;
            }
            bool critter = pidGetType(kind->pid) == PROTO_TYPE_CRITTER;
            // The leader is the first critter made, and it stands for the whole group when a fight
            // is set up. Objects of other kinds are passed over, so a group may end without one.
            if (*leaderPtr == nullptr && critter) {
                *leaderPtr = object;
            }
            if (kind->team != -1 && critter) {
                critterSetTeam(object, kind->team);
            }
            if (kind->script != -1) {
                // A new object may already have a script; it is removed first so that the kind's
                // script takes its place.
                if (object->sid != -1) {
                    scriptRemove(object->sid);
                    object->sid = -1;
                }
                _obj_new_sid_inst(object, SCRIPT_TYPE_CRITTER, kind->script - 1);
            }
            if (type->position == WM_FORMATION_SURROUNDING) {
                _obj_attempt_placement(object, tile, 0, 0);
            } else {
                objectSetLocation(object, tile, gDude->elevation, nullptr);
            }
            // Must follow the placement, because it turns the object from the hex it really stands
            // on towards the player.
            objectSetRotation(object, tileGetRotationTo(object->tile, gDude->tile), nullptr);
            if (wmSetupCritterItems(object, kind) == -1) {
                return -1;
            }
        }
    }
    return 0;
}

// A locked fight: the attacker's side against the defender's.
static void wmEncounterFight(Object *attacker, Object *defender)
{
    CombatStartData data = {};
    data.attacker = attacker;
    data.defender = defender;
    data.maxDamage = 500;
    _scripts_request_combat_locked(&data);
}

// A group's size from its roll, moved by the difficulty and the party.
static int wmGroupSize(const EncounterGroup &group, int rolled)
{
    // The result can lie above the group's maximum. A roll of 3 with a minimum of 2 gives 2 on
    // easy and 5 on hard, and a party of more than two adds 2 to either. A larger roll never gives
    // a smaller size, and wmRandomEncounterIdsNeeded relies on that for its upper limit.
    int size = rolled;
    if (wmGameDifficulty() == 0) {
        size = std::max(size - 2, group.minCount);
    } else if (wmGameDifficulty() == 2) {
        size += 2;
    }
    if (_getPartyMemberCount() > 2) {
        size += 2;
    }
    return size;
}

// Must follow the same limits, skips and size rule as wmSetupRandomEncounter: a change to how many
// objects that makes has to be repeated here, or the count stops being an upper limit.
int wmRandomEncounterIdsNeeded()
{
    if (wmGenData.encounterMapId == -1) {
        return 0;
    }
    const EncounterEntry *entry =
        wmEncounterEntry(wmGenData.encounterTableId, wmGenData.encounterEntryId);
    if (entry == nullptr || gDude == nullptr || entry->scenery < 0 || entry->scenery >= 4) {
        return 0;
    }
    // The most the set-up may make: every kind as if its condition held, each at the largest
    // size, each item as if its roll gave one.
    int needed = 0;
    int groups =
        std::min(entry->groupsLength, (int)(sizeof(entry->groups) / sizeof(entry->groups[0])));
    for (int index = 0; index < groups; index++) {
        const EncounterGroup &group = entry->groups[index];
        if (group.baseType < 0 || group.baseType >= wmMaxEncBaseTypes) {
            continue;
        }
        int size = wmGroupSize(group, std::max(group.minCount, group.maxCount));
        if (size <= 0) {
            continue;
        }
        const EncounterBaseType *type = &wmEncBaseTypeList[group.baseType];
        int kinds = std::min(
            type->crittersLength, (int)(sizeof(type->critters) / sizeof(type->critters[0])));
        for (int kindIndex = 0; kindIndex < kinds; kindIndex++) {
            const EncounterCritter *kind = &type->critters[kindIndex];
            if (kind->pid == -1) {
                continue;
            }
            int count = wmKindCount(kind, size);
            int items = 0;
            int itemsLength =
                std::min(kind->itemsLength, (int)(sizeof(kind->items) / sizeof(kind->items[0])));
            for (int item = 0; item < itemsLength; item++) {
                // Adds 1 when either end of the range is above zero, since the roll could then
                // give a quantity.
                items += kind->items[item].maxQuantity > 0 || kind->items[item].minQuantity > 0;
            }
            // Each critter is one object plus one for each item entry: 4 critters with 2 entries
            // need 4 x 3 = 12.
            needed += count * (1 + items);
        }
    }
    return needed;
}

// 0 covers both a finished set-up and having nothing to set up; -1 is a failure, and critters
// placed before it stay on the map.
int wmSetupRandomEncounter()
{
    if (wmGenData.encounterMapId == -1) {
        return 0;
    }
    EncounterEntry *entry =
        wmEncounterEntry(wmGenData.encounterTableId, wmGenData.encounterEntryId);
    if (entry == nullptr || gDude == nullptr) {
        debugPrint("\nwmSetupRandomEncounter: no entry %d of table %d", wmGenData.encounterEntryId,
            wmGenData.encounterTableId);
        return 0;
    }

    MessageListItem first;
    MessageListItem second;
    char text[512];
    snprintf(text, sizeof(text), "%s %s", getmsg(&gWmMessageList, &first, 2998),
        wmEncounterText(&second));
    displayMonitorAddMessage(text);

    if (entry->scenery < 0 || entry->scenery >= 4) {
        debugPrint("\nERROR: wmSetupRandomEncounter: invalid Scenery Type!");
        return -1;
    }
    debugPrint("\nwmSetupRandomEncounter: Scenery Type: %s", wmSceneryStrs[entry->scenery]);

    Object *previousLeader = nullptr;
    int previousSituation = WM_SITUATION_NOTHING;
    int groups =
        std::min(entry->groupsLength, (int)(sizeof(entry->groups) / sizeof(entry->groups[0])));
    for (int index = 0; index < groups; index++) {
        const EncounterGroup &group = entry->groups[index];
        int size = wmGroupSize(group, randomBetween(group.minCount, group.maxCount));
        if (size <= 0 || group.baseType == -1) {
            // A skipped group leaves previousLeader and previousSituation as they were, so a
            // fighting group is matched with the next group that is really placed.
            continue;
        }
        if (group.baseType < 0 || group.baseType >= wmMaxEncBaseTypes) {
            debugPrint("\nwmSetupRandomEncounter: no critter group %d", group.baseType);
            continue;
        }

        Object *leader = nullptr;
        if (wmSetupCritterObjs(group.baseType, size, &leader) == -1) {
            return -1;
        }

        // The group's own word sets the fight up: an ambush falls on the player; fighting sets
        // its leader on the next group's.
        if (leader != nullptr && group.situation == WM_SITUATION_AMBUSH) {
            if (wmCombatIsRunning()) {
                // With combat already running no second fight is asked for, and the groups after
                // this one are not placed either.
                return 0;
            }
            leader->data.critter.whoHitMe = gDude;
            _caiSetupTeamCombat(gDude, leader);
            wmEncounterFight(leader, gDude);
        }
        // Tested when the later group arrives, because both leaders must exist before they can be
        // set on each other. Each is recorded as having been hit by the other, and the earlier
        // group is the attacker.
        if (previousSituation == WM_SITUATION_FIGHTING && previousLeader != nullptr
            && leader != nullptr && previousLeader != leader && !wmCombatIsRunning()) {
            previousLeader->data.critter.whoHitMe = leader;
            leader->data.critter.whoHitMe = previousLeader;
            _caiSetupTeamCombat(leader, previousLeader);
            wmEncounterFight(previousLeader, leader);
        }
        previousLeader = leader;
        previousSituation = group.situation;
    }
    return 0;
}
