// Character file (.gcd), big-endian, 432 bytes:
//   0 critter data (93 int32, as the proto record), 372 name (32 bytes, NUL-terminated),
//   404 four tag slots (int32), 420 two trait slots (int32), 428 remaining character points.
// Save slot 6: the sneak-roll flag (int32) and the player's critter data; slot 7: 19 int32.
#include "critter.h"

#include <algorithm>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "animation.h"
#include "art.h"
#include "character_editor.h"
#include "combat.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "endgame.h"
#include "game.h"
#include "geometry.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "reaction.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"
#include "worldmap.h"

// Added to a script index in critterGetName: index 5 uses message 106.
static constexpr int CRITTER_NAME_FIRST_MESSAGE = 101;
// Names start at 1450 and descriptions at 1469, which leaves room for 19 kill types, 0 to 18,
// before the two ranges meet.
static constexpr int KILL_TYPE_NAME_FIRST_MESSAGE = 1450;
static constexpr int KILL_TYPE_DESCRIPTION_FIRST_MESSAGE = 1469;
static constexpr int RADIATION_EFFECT_STAT_COUNT = 8;
static constexpr int RADIATION_EFFECT_LEVEL_COUNT = 6;
static constexpr int RADIATION_DOSE_LEVEL_COUNT = 6;
// The clock runs at ten ticks a second: 7 * 24 * 3600 * 10 = 6048000.
static constexpr int RADIATION_RECOVERY_DELAY = 6048000;  // seven game days
// One game minute, used after a successful sneak roll and also after a failed one when the skill
// is 80 or less.
static constexpr int SNEAK_SUCCESS_DELAY = 600;
static constexpr int MANEUVER_ENGAGING = 0x01;
static constexpr int MANEUVER_FLEEING = 0x04;
static constexpr int PID_RADIATION_COUNTER = 52;
static constexpr int PID_RADIATION_COUNTER_ON = 207;
static constexpr int EVENT_TYPE_DRUG = 0;

// Misc messages.
static constexpr int MESSAGE_POISONED = 3000;
static constexpr int MESSAGE_POISON_DAMAGE = 3001;
static constexpr int MESSAGE_POISON_FADING = 3002;
static constexpr int MESSAGE_POISON_GONE = 3003;
// Effect levels 1 to 6 use messages 1000 to 1005; a seventh level would run into the death message
// at 1006.
static constexpr int MESSAGE_RADIATION_EFFECT_BASE = 999;  // + effect level
static constexpr int MESSAGE_RADIATION_DEATH = 1006;
static constexpr int MESSAGE_RADIATION_DOSE_HIGH = 1007;
static constexpr int MESSAGE_RADIATION_COUNTER_LOW = 1008;
static constexpr int MESSAGE_RADIATION_COUNTER_HIGH = 1009;

// The columns of gRadiationEffectPenalties follow this order, so the two must be changed together.
static const int gRadiationEffectStats[RADIATION_EFFECT_STAT_COUNT] = {
    STAT_STRENGTH,
    STAT_PERCEPTION,
    STAT_ENDURANCE,
    STAT_CHARISMA,
    STAT_INTELLIGENCE,
    STAT_AGILITY,
    STAT_CURRENT_HIT_POINTS,
    STAT_HEALING_RATE,
};

// Row level - 1 belongs to an effect level. Level 1 changes no stat and only brings its message;
// level 5 takes, among others, 4 from strength, 5 from agility and 15 hit points.
static const int gRadiationEffectPenalties[RADIATION_EFFECT_LEVEL_COUNT]
                                          [RADIATION_EFFECT_STAT_COUNT] = {
                                              { 0, 0, 0, 0, 0, 0, 0, 0 },
                                              { -1, 0, 0, 0, 0, 0, 0, 0 },
                                              { -1, 0, 0, 0, 0, -1, 0, -3 },
                                              { -2, 0, -1, 0, 0, -2, -5, -5 },
                                              { -4, -3, -3, -3, -1, -5, -15, -10 },
                                              { -6, -5, -5, -5, -3, -6, -20, -10 },
                                          };

// Indexed by the dose level itself, 0 to 5: the larger the dose, the harder the endurance roll in
// _critter_check_rads.
static const int gRadiationEnduranceModifiers[RADIATION_DOSE_LEVEL_COUNT] = { 2, 0, -2, -4, -6,
    -8 };

// The lowest radiation of dose levels 1..5.
static const int kRadiationDoseThresholds[RADIATION_DOSE_LEVEL_COUNT - 1] = { 100, 200, 400, 600,
    1000 };

static char gDudeName[DUDE_NAME_SIZE];  // at most 31 characters
// Keeps its last value when sneaking ends, so it says something only together with the sneaking
// state; dudeIsSneaking tests both.
static int _sneak_working;              // 1 when the last sneak roll succeeded
static int gKillsByType[KILL_TYPE_COUNT];
static MessageList gCritterMessageList;  // scrname.msg
// Set only after a complete load, so critterExit neither frees a list that failed to load nor
// frees one twice.
static bool gCritterMessageListLoaded;
// An array because the functions returning it hand out char *, which a string literal does not
// convert to. All callers share it, so it must not be written to.
static char gCritterTextNone[] = "";

// The type comes from the pid. Functions here ask this before they touch data.critter, which holds
// critter fields only for objects of this type.
static bool critterIsCritter(Object *object)
{
    return object != nullptr && pidGetType(object->pid) == PROTO_TYPE_CRITTER;
}

// Points into the prototype itself, found by pid, so writing through it changes the prototype and
// not one object. The player's stats, skills and state flags are kept there.
static CritterProtoData *critterGetProtoData(Object *critter)
{
    Proto *proto;
    if (!critterIsCritter(critter) || protoGetProto(critter->pid, &proto) == -1) {
        return nullptr;
    }
    return &(proto->critter.data);
}

// Missing messages are simply not shown.
static void critterShowMiscMessage(int number)
{
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gMiscMessageList, &item)) {
        displayMonitorAddMessage(item.text);
    }
}

// Passes on queueAddEvent's result. On -1 the event data has not been taken over, and a caller
// that allocated it frees it.
static int critterQueueEvent(int delay, Object *owner, void *data, int type)
{
    // A due time before now would wrap around the clock at the start of a game.
    return queueAddEvent(delay > 0 ? delay : 0, owner, data, type);
}

int critterInit()
{
    dudeResetName();
    memset(gKillsByType, 0, sizeof(gKillsByType));
    _sneak_working = 0;
    if (!messageListInit(&gCritterMessageList)) {
        debugPrint("\nError: Initing critter name message file!");
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%sscrname.msg", gMessagePathPrefix);
    if (!messageListLoad(&gCritterMessageList, path)) {
        debugPrint("\nError: Loading critter name message file!");
        // The flag is still false here, so critterExit will not free the list; it has to happen
        // now.
        messageListFree(&gCritterMessageList);
        return -1;
    }
    gCritterMessageListLoaded = true;
    messageListRepositorySetStandardMessageList(
        STANDARD_MESSAGE_LIST_CRITTERS, &gCritterMessageList);
    return 0;
}

// Restores the starting state of critterInit except for the message list, which stays loaded.
void critterReset()
{
    dudeResetName();
    memset(gKillsByType, 0, sizeof(gKillsByType));
    _sneak_working = 0;
}

void critterExit()
{
    if (!gCritterMessageListLoaded) {
        return;
    }
    // Withdrawn before it is freed, so the repository is not left with a pointer to a freed list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_CRITTERS, nullptr);
    messageListFree(&gCritterMessageList);
    gCritterMessageListLoaded = false;
}

// Reads everything into locals first: a save that ends early leaves both the sneak flag and the
// player's data as they were.
int critterLoad(XFile *stream)
{
    int sneakWorking;
    CritterProtoData data;
    CritterProtoData *dude = critterGetProtoData(gDude);
    if (dude == nullptr || fileReadInt32(stream, &sneakWorking) == -1
        || protoCritterDataRead(stream, &data) == -1) {
        return -1;
    }
    _sneak_working = sneakWorking;
    critterProtoDataCopy(dude, &data);
    return 0;
}

// The flag goes first and the data second, the order in which critterLoad takes them back.
int critterSave(XFile *stream)
{
    CritterProtoData *dude = critterGetProtoData(gDude);
    if (dude == nullptr || fileWriteInt32(stream, _sneak_working) == -1) {
        return -1;
    }
    return protoCritterDataWrite(stream, dude);
}

// Checks a local copy and takes it over only when every count is in range, so a refused save
// leaves the current counts alone.
int killsLoad(XFile *stream)
{
    int kills[KILL_TYPE_COUNT];
    if (fileReadInt32List(stream, kills, KILL_TYPE_COUNT) == -1) {
        return -1;
    }
    // Counts only go up from 0; the editor counts up to them again when it restores the player.
    for (int killType = 0; killType < KILL_TYPE_COUNT; killType++) {
        if (kills[killType] < 0 || kills[killType] > KILLS_MAX) {
            debugPrint("\nkillsLoad: %d kills of type %d\n", kills[killType], killType);
            return -1;
        }
    }
    memcpy(gKillsByType, kills, sizeof(gKillsByType));
    return 0;
}

int killsSave(XFile *stream)
{
    return fileWriteInt32List(stream, gKillsByType, KILL_TYPE_COUNT);
}

// The words before the damage type, which old records lack.
static int protoCritterDataReadHead(XFile *stream, CritterProtoData *data)
{
    // The order of these reads is the record's layout and must match protoCritterDataWrite word
    // for word.
    if (fileReadInt32(stream, &(data->flags)) == -1
        || fileReadInt32List(stream, data->baseStats, PROTO_SAVEABLE_STAT_COUNT) == -1
        || fileReadInt32List(stream, data->bonusStats, PROTO_SAVEABLE_STAT_COUNT) == -1
        || fileReadInt32List(stream, data->skills, PROTO_SKILL_COUNT) == -1
        || fileReadInt32(stream, &(data->bodyType)) == -1
        || fileReadInt32(stream, &(data->experience)) == -1
        || fileReadInt32(stream, &(data->killType)) == -1) {
        return -1;
    }
    return 0;
}

int protoCritterDataRead(XFile *stream, CritterProtoData *data)
{
    if (protoCritterDataReadHead(stream, data) == -1) {
        return -1;
    }
    // Failing to read this last word is not an error: the damage type becomes 0 and the record
    // counts as read.
    if (fileReadInt32(stream, &(data->damageType)) == -1) {
        data->damageType = 0;
    }
    return 0;
}

int protoCritterDataWrite(XFile *stream, CritterProtoData *data)
{
    // Writes the damage type every time, so a record saved here has its full length even if it was
    // loaded from a shorter one.
    if (fileWriteInt32(stream, data->flags) == -1
        || fileWriteInt32List(stream, data->baseStats, PROTO_SAVEABLE_STAT_COUNT) == -1
        || fileWriteInt32List(stream, data->bonusStats, PROTO_SAVEABLE_STAT_COUNT) == -1
        || fileWriteInt32List(stream, data->skills, PROTO_SKILL_COUNT) == -1
        || fileWriteInt32(stream, data->bodyType) == -1
        || fileWriteInt32(stream, data->experience) == -1
        || fileWriteInt32(stream, data->killType) == -1
        || fileWriteInt32(stream, data->damageType) == -1) {
        return -1;
    }
    return 0;
}

void critterProtoDataCopy(CritterProtoData *dest, const CritterProtoData *src)
{
    memcpy(dest, src, sizeof(*dest));
}

// Everything a character file holds, read before any of it is taken.
struct CharacterFile {
    // A holding place in memory, not an image of the file: gcdLoad fills it field by field, so its
    // padding and byte order do not matter.
    CritterProtoData data;
    char name[DUDE_NAME_SIZE];
    int taggedSkills[SKILL_TAG_SLOTS];
    int traits[2];
    int remainingCharacterPoints;
};

// All or nothing up to the copy: a missing or truncated file returns -1 with the player unchanged.
int gcdLoad(const char *path)
{
    CritterProtoData *dude = critterGetProtoData(gDude);
    if (dude == nullptr) {
        return -1;
    }
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("\nError: Couldn't open character file: %s", path);
        return -1;
    }

    CharacterFile file;
    // The fields follow each other in the file without markers, so the order is fixed. The chain
    // stops at the first failure, since anything read after it would come from the wrong place.
    bool read = protoCritterDataRead(stream, &(file.data)) == 0
        && fileRead(file.name, DUDE_NAME_SIZE, 1, stream) == 1
        && fileReadInt32List(stream, file.taggedSkills, SKILL_TAG_SLOTS) == 0
        && fileReadInt32List(stream, file.traits, 2) == 0
        && fileReadInt32(stream, &(file.remainingCharacterPoints)) == 0;
    // Closed before the result is looked at, so both outcomes release the stream.
    fileClose(stream);
    if (!read) {
        debugPrint("\nError: Character file is truncated: %s", path);
        return -1;
    }

    critterProtoDataCopy(dude, &(file.data));
    // Whatever the file says, this resistance starts at 100 and body type, experience and kill
    // type at 0. These lines must follow the copy, which would overwrite them.
    dude->baseStats[STAT_DAMAGE_RESISTANCE + 5] = 100;
    dude->bodyType = 0;
    dude->experience = 0;
    dude->killType = 0;

    // The name is 32 raw bytes that need not contain a NUL, and strcpy relies on one.
    file.name[DUDE_NAME_SIZE - 1] = '\0';
    strcpy(gDudeName, file.name);

    // Slots from a file index tables later: a number outside them is an empty slot.
    for (int &skill : file.taggedSkills) {
        if (skill < -1 || skill >= SKILL_COUNT) {
            skill = -1;
        }
    }
    skillsSetTagged(file.taggedSkills, SKILL_TAG_SLOTS);
    for (int &trait : file.traits) {
        // The same rule as for the skills, with -1 again marking an empty slot.
        if (trait < -1 || trait >= TRAIT_COUNT) {
            trait = -1;
        }
    }
    traitsSetSelected(file.traits[0], file.traits[1]);
    gCharacterEditorRemainingCharacterPoints = file.remainingCharacterPoints;
    return 0;
}

int gcdSave(const char *path)
{
    CritterProtoData *dude = critterGetProtoData(gDude);
    if (dude == nullptr) {
        return -1;
    }
    // Opened only once the player's prototype is found, so a failed lookup does not touch an
    // existing file.
    XFile *stream = fileOpen(path, "wb");
    if (stream == nullptr) {
        debugPrint("\nError: Couldn't create character file: %s", path);
        return -1;
    }

    // Padded with NULs: nothing of an earlier, longer name goes into the file.
    char name[DUDE_NAME_SIZE] = {};
    strcpy(name, gDudeName);
    int taggedSkills[SKILL_TAG_SLOTS];
    skillsGetTagged(taggedSkills, SKILL_TAG_SLOTS);
    int traits[2];
    traitsGetSelected(&(traits[0]), &(traits[1]));
    // Mirrors the order of reading in gcdLoad; a field added to one has to be added to the other
    // at the same place.
    bool written = protoCritterDataWrite(stream, dude) == 0
        && fileWrite(name, DUDE_NAME_SIZE, 1, stream) == 1
        && fileWriteInt32List(stream, taggedSkills, SKILL_TAG_SLOTS) == 0
        && fileWriteInt32List(stream, traits, 2) == 0
        && fileWriteInt32(stream, gCharacterEditorRemainingCharacterPoints) == 0;
    // fileClose stands first in the condition, so the stream is closed even when a write has
    // failed, and an error on closing also makes the save fail.
    if (fileClose(stream) != 0 || !written) {
        debugPrint("\nError: Writing character file: %s", path);
        return -1;
    }
    return 0;
}

// Tries three sources in turn: the player's own name, the message belonging to the critter's
// script, then the prototype's name.
char *critterGetName(Object *critter)
{
    if (critter == gDude) {
        return gDudeName;
    }

    // The script's index is noted on the object, so the script is looked up once. An index noted
    // before critterKill removes the script still gives the dead critter its name.
    if (critter->scriptIndex == -1) {
        Script *script;
        if (critter->sid != -1 && scriptGetScript(critter->sid, &script) != -1) {
            critter->scriptIndex = script->index;
        }
    }
    if (critter->scriptIndex != -1) {
        MessageListItem item;
        item.number = CRITTER_NAME_FIRST_MESSAGE + critter->scriptIndex;
        // An empty message counts as no name and falls through to the prototype.
        if (messageListGetItem(&gCritterMessageList, &item) && item.text[0] != '\0') {
            return item.text;
        }
    }
    return protoGetName(critter->pid);
}

// A name that is too long is refused, not cut: 32 characters or more return -1 and the old name
// stays.
int dudeSetName(const char *name)
{
    if (strlen(name) >= DUDE_NAME_SIZE) {
        return -1;
    }
    strcpy(gDudeName, name);
    return 0;
}

void dudeResetName()
{
    strcpy(gDudeName, "None");
}

// Gives 0 for null and for objects that are not critters, so a 0 alone does not prove a dead
// critter.
int critterGetHitPoints(Object *critter)
{
    return critterIsCritter(critter) ? critter->data.critter.hitPoints : 0;
}

int critterGetPoison(Object *critter)
{
    return critterIsCritter(critter) ? critter->data.critter.poison : 0;
}

int critterGetRadiation(Object *critter)
{
    return critterIsCritter(critter) ? critter->data.critter.radiation : 0;
}

// Scripts pass any value: sums and products are taken wide and held to the int range.
static int critterClampToInt(int64_t value)
{
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : (int)value);
}

// With 10 hit points of at most 30, a delta of 50 ends at 30, and a delta of -12 gives -2, which
// makes critterKill run and set them to 0.
int critterAdjustHitPoints(Object *critter, int delta)
{
    if (!critterIsCritter(critter)) {
        return -1;
    }
    int maximum = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    int hitPoints = critterClampToInt((int64_t)critter->data.critter.hitPoints + delta);
    critter->data.critter.hitPoints = hitPoints < maximum ? hitPoints : maximum;
    // The dead flag keeps a corpse that is hit again from going through critterKill a second time.
    if (critter->data.critter.hitPoints <= 0
        && (critter->data.critter.results & CRITTER_RESULT_DEAD) == 0) {
        // -1 names no particular death; critterChooseDeathFid then starts from animation 63.
        critterKill(critter, -1, true);
    }
    return 0;
}

// The stronger the poison, the sooner the next dose: level 10 waits 4550 ticks, level 100 waits 50
// and level 101 none. Higher levels give a negative delay, which critterQueueEvent raises to 0.
static int critterPoisonDelay(int poison)
{
    return critterClampToInt(5050 - 50 * (int64_t)poison);
}

// Only the player can be poisoned; for anyone else this returns -1 and changes nothing.
int critterAdjustPoison(Object *critter, int delta)
{
    if (critter != gDude) {
        return -1;
    }
    int poison = critter->data.critter.poison;
    if (delta > 0) {
        // Resistance is a percentage and weakens only increases: a dose of 20 against a resistance
        // of 30 adds 20 - 6 = 14. Cures work in full.
        delta = critterClampToInt(
            delta - (int64_t)delta * critterGetStat(critter, STAT_POISON_RESISTANCE) / 100);
    } else if (poison == 0) {
        // A cure without any poison ends here, before a message is shown.
        return 0;
    }

    int message;
    if ((int64_t)poison + delta > 0) {
        critter->data.critter.poison = critterClampToInt((int64_t)poison + delta);
        // The pending dose is replaced, not joined by another, so repeated poisoning does not
        // stack up events; the wait starts again from the new level.
        queueRemoveEventsByType(critter, EVENT_TYPE_POISON);
        critterQueueEvent(
            critterPoisonDelay(critter->data.critter.poison), critter, nullptr, EVENT_TYPE_POISON);
        message = delta >= 0 ? MESSAGE_POISONED : MESSAGE_POISON_FADING;
    } else {
        critter->data.critter.poison = 0;
        message = MESSAGE_POISON_GONE;
    }
    critterShowMiscMessage(message);
    indicatorBarRefresh();
    return 0;
}

// Each run costs one hit point and lowers the poison by 2 until it is gone. Level 5 goes to 3, 1
// and 0, three runs in all.
int poisonEventProcess(Object *critter, void *data)
{
    (void)data;
    if (critter != gDude) {
        return 0;
    }

    // Low on hit points the run stops so the player can react. The next dose then waits a tick
    // even above level 100, where it would be due at once: the ticker would run it on and on.
    bool stopsRun = critter->data.critter.hitPoints - 1 <= 5;
    int poison = critter->data.critter.poison;
    if (poison > 0) {
        if (poison > 2) {
            critter->data.critter.poison = poison - 2;
            // The wait comes from the level already lowered: after going from 5 to 3 it is 5050 -
            // 150 = 4900 ticks, so the doses get further apart as the poison fades.
            int delay = critterPoisonDelay(critter->data.critter.poison);
            critterQueueEvent(
                stopsRun ? std::max(delay, 1) : delay, critter, nullptr, EVENT_TYPE_POISON);
            critterShowMiscMessage(MESSAGE_POISON_FADING);
        } else {
            critter->data.critter.poison = 0;
            critterShowMiscMessage(MESSAGE_POISON_GONE);
        }
        indicatorBarRefresh();
    }

    critterAdjustHitPoints(critter, -1);
    interfaceRenderHitPoints(false);
    critterShowMiscMessage(MESSAGE_POISON_DAMAGE);
    // The same test that stopsRun made in advance, before the hit point was taken.
    return critter->data.critter.hitPoints <= 5 ? 1 : 0;
}

// Only the two items in hand are looked at; a counter elsewhere in the inventory gives no warning.
// Both pids are accepted here, and the caller asks miscItemIsOn whether it is running.
static Object *critterRadiationCounter(Object *critter)
{
    Object *hands[] = { critterGetItem2(critter), critterGetItem1(critter) };
    for (Object *item : hands) {
        if (item != nullptr
            && (item->pid == PID_RADIATION_COUNTER || item->pid == PID_RADIATION_COUNTER_ON)) {
            return item;
        }
    }
    return nullptr;
}

// Changes the amount and sets the irradiated state, but applies no penalties: _critter_check_rads
// later turns that state into an effect. Returns -1 for anyone but the player.
int critterAdjustRadiation(Object *critter, int delta)
{
    if (critter != gDude) {
        return -1;
    }
    if (delta > 0) {
        delta = critterClampToInt(
            delta - (int64_t)delta * critterGetStat(critter, STAT_RADIATION_RESISTANCE) / 100);
        // Tested again because resistance may have used up the whole dose. A dose of 12 against a
        // resistance of 50 leaves 6: the counter gives its high warning, but the message for doses
        // above 9 stays away.
        if (delta > 0) {
            dudeEnableState(DUDE_STATE_IRRADIATED);
            Object *counter = critterRadiationCounter(critter);
            if (counter != nullptr && miscItemIsOn(counter)) {
                critterShowMiscMessage(
                    delta > 5 ? MESSAGE_RADIATION_COUNTER_HIGH : MESSAGE_RADIATION_COUNTER_LOW);
            }
            if (delta > 9) {
                critterShowMiscMessage(MESSAGE_RADIATION_DOSE_HIGH);
            }
        }
    }
    // The total never falls below 0, however large the cure.
    int radiation = critterClampToInt((int64_t)critter->data.critter.radiation + delta);
    critter->data.critter.radiation = radiation > 0 ? radiation : 0;
    indicatorBarRefresh();
    return 0;
}

// Counts the thresholds reached: 99 is level 0, 100 is level 1, 450 is level 3 and 1000 or more is
// level 5.
static int critterRadiationDoseLevel(int radiation)
{
    int level = 0;
    while (level < RADIATION_DOSE_LEVEL_COUNT - 1 && radiation >= kRadiationDoseThresholds[level]) {
        level++;
    }
    return level;
}

// Does something only after new radiation has set the irradiated state, and clears that state at
// the end, so one exposure is judged once.
int _critter_check_rads(Object *critter)
{
    if (critter != gDude || !dudeHasState(DUDE_STATE_IRRADIATED)) {
        return 0;
    }

    // Ends up as the level of the last radiation event the queue yields, be it a coming effect or
    // a recovery; 0 when there is none.
    int pending = 0;
    for (void *data = queueFindFirstEvent(critter, EVENT_TYPE_RADIATION); data != nullptr;
         data = queueFindNextEvent(critter, EVENT_TYPE_RADIATION)) {
        pending = ((RadiationEvent *)data)->radiationLevel;
    }

    int dose = critterRadiationDoseLevel(critter->data.critter.radiation);
    int effect = dose;
    // A failed roll makes the effect one level worse than the dose. The highest dose level, 5,
    // thus gives at most 6, the last row of the penalty table.
    if (statRoll(critter, STAT_ENDURANCE, gRadiationEnduranceModifiers[dose], nullptr)
        == ROLL_FAILURE) {
        effect++;
    }

    // Only something worse than what is already queued is added, so level 0 never queues anything.
    if (effect > pending) {
        RadiationEvent *event = (RadiationEvent *)internal_malloc(sizeof(*event));
        if (event != nullptr) {
            event->radiationLevel = effect;
            event->isHealing = 0;
            // 36000 ticks are one game hour, so the effect sets in after 4 to 18 hours. Once
            // queued, the event belongs to the queue.
            if (critterQueueEvent(
                    36000 * randomBetween(4, 18), critter, event, EVENT_TYPE_RADIATION)
                == -1) {
                internal_free(event);
            }
        }
    }
    dudeDisableState(DUDE_STATE_IRRADIATED);
    return 0;
}

// Applies an effect level's penalties, or takes them back.
static void critterApplyRadiationEffect(Object *critter, int level, bool undo)
{
    // level - 1 indexes the table, so levels outside 1 to 6 do nothing.
    if (level < 1 || level > RADIATION_EFFECT_LEVEL_COUNT) {
        return;
    }
    const int *penalties = gRadiationEffectPenalties[level - 1];
    for (int index = 0; index < RADIATION_EFFECT_STAT_COUNT; index++) {
        int stat = gRadiationEffectStats[index];
        // Undoing adds back exactly what the same row took, so the level used must be the one that
        // was applied.
        int change = undo ? -penalties[index] : penalties[index];
        if (stat == STAT_CURRENT_HIT_POINTS) {
            // For current hit points the change itself is passed on, while the other stats get
            // their old bonus plus the change.
            critterSetBonusStat(critter, stat, change);
        } else {
            // A character file or save may hold any bonus: the sum stays an int.
            int64_t bonus = (int64_t)critterGetBonusStat(critter, stat) + change;
            bonus = bonus > INT_MAX ? INT_MAX : bonus < INT_MIN ? INT_MIN : bonus;
            critterSetBonusStat(critter, stat, (int)bonus);
        }
    }
}

// True when a stat in the range from strength to agility has come down to 0 or less with its bonus
// counted: a base of 3 and a bonus of -3 is enough.
static bool critterHasCollapsedPrimaryStat(Object *critter)
{
    for (int stat = STAT_STRENGTH; stat <= STAT_AGILITY; stat++) {
        if ((int64_t)critterGetBaseStatWithTraitModifier(critter, stat)
                + critterGetBonusStat(critter, stat)
            <= 0) {
            return true;
        }
    }
    return false;
}

// One function serves both halves of an illness. An effect event takes the penalties and queues a
// recovery of the same level; when that comes due seven days later, it runs through here again and
// gives them back.
int radiationEventProcess(Object *critter, void *data)
{
    RadiationEvent *event = (RadiationEvent *)data;
    if (event->isHealing == 0) {
        // A new effect replaces the pending one: its recovery is taken back now.
        for (void *other = queueFindFirstEvent(critter, EVENT_TYPE_RADIATION); other != nullptr;
             other = queueFindNextEvent(critter, EVENT_TYPE_RADIATION)) {
            RadiationEvent *pending = (RadiationEvent *)other;
            // Only recoveries stand for penalties already taken. A queued effect has not been
            // applied yet, so dropping it below is enough.
            if (pending->isHealing != 0 && pending->radiationLevel != 0) {
                critterApplyRadiationEffect(critter, pending->radiationLevel, true);
            }
        }
        // Must come after the loop: a recovery removed without being undone would leave its
        // penalties in place for good. It must also come before the new recovery is queued, or
        // that one would go too.
        queueRemoveEventsByType(critter, EVENT_TYPE_RADIATION);

        RadiationEvent *recovery = (RadiationEvent *)internal_malloc(sizeof(*recovery));
        if (recovery != nullptr) {
            recovery->radiationLevel = event->radiationLevel;
            recovery->isHealing = 1;
            if (critterQueueEvent(RADIATION_RECOVERY_DELAY, critter, recovery, EVENT_TYPE_RADIATION)
                == -1) {
                internal_free(recovery);
            }
        }
    }

    // A saved event may carry level 0, which has neither a row in the table nor a message.
    if (event->radiationLevel != 0) {
        critterApplyRadiationEffect(critter, event->radiationLevel, event->isHealing != 0);
        if (critter == gDude) {
            critterShowMiscMessage(event->isHealing != 0
                    ? MESSAGE_POISON_GONE
                    : MESSAGE_RADIATION_EFFECT_BASE + event->radiationLevel);
        }
    }

    if (event->isHealing == 0) {
        // Checked after the penalties, which may have brought a stat to 0. A recovery skips this
        // whole part.
        if (!critterIsDead(critter) && critterHasCollapsedPrimaryStat(critter)) {
            critterKill(critter, -1, true);
        }
        // Reached whether the lost hit points or a collapsed stat killed the player; other
        // critters die without a dialog.
        if (critterIsDead(critter) && critter == gDude) {
            MessageListItem item;
            item.number = MESSAGE_RADIATION_DEATH;
            if (messageListGetItem(&gMiscMessageList, &item)) {
                gameShowDeathDialog(item.text);
            }
        }
    }
    return 1;
}

// *dataPtr is set only on success, and then the caller owns the event; each failure after the
// allocation frees it first.
int radiationEventRead(XFile *stream, void **dataPtr)
{
    RadiationEvent *event = (RadiationEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return -1;
    }
    if (fileReadInt32(stream, &(event->radiationLevel)) == -1
        || fileReadInt32(stream, &(event->isHealing)) == -1) {
        internal_free(event);
        return -1;
    }
    // The level later selects a table row and a message, so a value outside 0 to 6 is refused
    // while loading.
    if (event->radiationLevel < 0 || event->radiationLevel > RADIATION_EFFECT_LEVEL_COUNT) {
        debugPrint("\nError: Radiation event level %d out of range!", event->radiationLevel);
        internal_free(event);
        return -1;
    }
    *dataPtr = event;
    return 0;
}

int radiationEventWrite(XFile *stream, void *data)
{
    RadiationEvent *event = (RadiationEvent *)data;
    // Level first, then the healing flag, as radiationEventRead expects them.
    if (fileWriteInt32(stream, event->radiationLevel) == -1
        || fileWriteInt32(stream, event->isHealing) == -1) {
        return -1;
    }
    return 0;
}

int critterGetDamageType(Object *critter)
{
    CritterProtoData *data = critterGetProtoData(critter);
    return data != nullptr ? data->damageType : 0;
}

int critterGetExp(Object *critter)
{
    CritterProtoData *data = critterGetProtoData(critter);
    return data != nullptr ? data->experience : 0;
}

// Null is reported in the debug output; an object that is no critter quietly gives 0.
int critterGetBodyType(Object *critter)
{
    if (critter == nullptr) {
        debugPrint("\nError: critter_body_type: pobj was NULL!");
        return 0;
    }
    CritterProtoData *data = critterGetProtoData(critter);
    return data != nullptr ? data->bodyType : 0;
}

static bool killTypeIsValid(int killType)
{
    return killType >= 0 && killType < KILL_TYPE_COUNT;
}

// -1 stands both for an unknown type and for a full counter. Stopping at KILLS_MAX keeps the
// counts within what killsLoad accepts.
int killsIncByType(int killType)
{
    if (!killTypeIsValid(killType) || gKillsByType[killType] >= KILLS_MAX) {
        return -1;
    }
    gKillsByType[killType]++;
    return 0;
}

int killsGetByType(int killType)
{
    return killTypeIsValid(killType) ? gKillsByType[killType] : 0;
}

// The player's kill type follows the gender stat, not the prototype, where gcdLoad sets it to 0.
// Anything that is no critter gives -1, which killTypeIsValid refuses.
int critterGetKillType(Object *critter)
{
    if (critter == gDude) {
        return critterGetStat(critter, STAT_GENDER) == 1 ? 1 : 0;
    }
    CritterProtoData *data = critterGetProtoData(critter);
    return data != nullptr ? data->killType : -1;
}

char *killTypeGetName(int killType)
{
    if (!killTypeIsValid(killType)) {
        return gCritterTextNone;
    }
    return messageListRepositoryGetMsg(
        STANDARD_MESSAGE_LIST_PROTO, KILL_TYPE_NAME_FIRST_MESSAGE + killType);
}

char *killTypeGetDescription(int killType)
{
    if (!killTypeIsValid(killType)) {
        return gCritterTextNone;
    }
    return messageListRepositoryGetMsg(
        STANDARD_MESSAGE_LIST_PROTO, KILL_TYPE_DESCRIPTION_FIRST_MESSAGE + killType);
}

// The animation sits in bits 16 to 23: a fid of 0x01300005 gives 0x30, which is 48.
static int fidGetAnimation(int fid)
{
    return (fid & 0xFF0000) >> 16;
}

// Keeps the critter's art index, bits 12 to 15 and its rotation, and exchanges only the animation.
static int critterBuildFid(Object *critter, int animation)
{
    return buildFid(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, animation,
        (critter->fid & 0xF000) >> 12, critter->rotation + 1);
}

// The violence preference turns bloody deaths into plain falls (48 for 62, 49 for the others).
static int critterDeathAnimationForViolence(int animation)
{
    // The last animation, counted from 51, that is replaced at this level. At level 2, 56 becomes
    // 49 while 57 stays; 62 becomes 48 only at level 0, since level 1 stops at 61.
    int last;
    switch (settings.preferences.violence_level) {
        case 0:
            last = 63;
            break;
        case 1:
            last = 61;
            break;
        case 2:
            last = 56;
            break;
        default:
            return animation == 66 ? 49 : animation;
    }
    if (animation >= 51 && animation <= last) {
        return animation == 62 ? 48 : 49;
    }
    return animation;
}

// Judges by the critter's present picture and result flags, so it has to run before critterKill
// changes either of them.
static int critterChooseDeathFid(Object *critter, int deathAnimation)
{
    int animation = fidGetAnimation(critter->fid);
    if ((critter->data.critter.results & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_KNOCKED_DOWN))
            != 0
        || (animation >= 20 && animation <= 35)) {
        // Already falling or lying: it stays down, only the last frames of a fall change.
        if (animation == 20) {
            return critterBuildFid(critter, 48);
        }
        if (animation == 21) {
            int fid = critterBuildFid(critter, 49);
            // Not every critter has art for animation 49, so 48 stands in for it.
            return artExists(fid) ? fid : critterBuildFid(critter, 48);
        }
        return critter->fid;
    }
    // The picture is already one of the final ones, so it stays whatever death was asked for.
    if (animation >= 48 && animation <= 63) {
        return critter->fid;
    }

    if (deathAnimation < 0) {
        deathAnimation = 63;
    } else if (deathAnimation >= 64) {
        debugPrint("\nError: Critter Kill: death_frame out of range!");
        deathAnimation = 63;
    }
    int fid = critterBuildFid(critter, critterDeathAnimationForViolence(deathAnimation));
    if (!artExists(fid)) {
        debugPrint("\nError: Critter Kill: Can't match fid!");
        // Falls back on 62, passed through the violence preference like the first choice, so at
        // level 0 it becomes 48.
        fid = critterBuildFid(critter, critterDeathAnimationForViolence(62));
    }
    return fid;
}

// Turns a critter into a corpse: it leaves the party, gets its final picture, loses its light and
// script, and is marked dead. Objects that are not critters are ignored.
void critterKill(Object *critter, int deathAnimation, bool refresh)
{
    if (!critterIsCritter(critter)) {
        return;
    }

    int elevation = critter->elevation;
    partyMemberRemove(critter);

    int fid = critterChooseDeathFid(critter, deathAnimation);
    Rect updatedRect;
    Rect rect;
    critter->frame = 0;
    objectSetFid(critter, fid, &updatedRect);

    // Critters with this flag go on blocking the way and are not flattened; all others can be
    // walked over from now on.
    if (!_critter_flag_check(critter->pid, CRITTER_FLAG_NO_FLATTEN)) {
        critter->flags |= OBJECT_NO_BLOCK;
        if ((critter->flags & OBJECT_FLAT) == 0 && _obj_toggle_flat(critter, &rect) == 0) {
            rectUnion(&updatedRect, &rect, &updatedRect);
        }
    }
    if (objectSetLight(critter, 0, 0, &rect) == 0) {
        rectUnion(&updatedRect, &rect, &updatedRect);
    }

    // Both signs of death are set, so critterIsDead holds by either test and
    // critterAdjustHitPoints will not kill it again.
    critter->data.critter.hitPoints = 0;
    critter->data.critter.results |= CRITTER_RESULT_DEAD;
    if (critter->sid != -1) {
        scriptRemove(critter->sid);
        // Cleared so that critterGetName does not look up a script that has been removed.
        critter->sid = -1;
    }

    // Only drug events are taken out here. Others may still come due for the corpse, and handlers
    // such as knockoutEventProcess test for death themselves.
    queueRemoveEventsByType(critter, EVENT_TYPE_DRUG);
    itemDestroyAllHidden(critter);

    // Without a rectangle redraw yet, the whole view of that elevation is drawn again.
    if (refresh && elevation == gElevation) {
        tileWindowRefresh();
    }

    if (critter == gDude) {
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_DEATH);
        _game_user_wants_to_quit = 2;
    }
}

// Either sign is enough: no hit points left or the dead flag. Null and other objects are never
// dead.
bool critterIsDead(Object *critter)
{
    if (!critterIsCritter(critter)) {
        return false;
    }
    return critterGetStat(critter, STAT_CURRENT_HIT_POINTS) <= 0
        || (critter->data.critter.results & CRITTER_RESULT_DEAD) != 0;
}

// Any one of bits 0, 7 and 15 in the results makes a critter inactive.
bool critterIsActive(Object *critter)
{
    return critterIsCritter(critter) && (critter->data.critter.results & 0x8081) == 0;
}

// True when at least one of the five bits 2 to 6 is set.
bool critterIsCrippled(Object *critter)
{
    return critterIsCritter(critter) && (critter->data.critter.results & 0x7C) != 0;
}

// Looks at the picture as well as the flags, with the same animation ranges as
// critterChooseDeathFid, so a critter shown falling or lying counts even when neither knock-down
// flag is set.
bool _critter_is_prone(Object *critter)
{
    if (!critterIsCritter(critter)) {
        return false;
    }
    int animation = fidGetAnimation(critter->fid);
    return (critter->data.critter.results
               & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_KNOCKED_DOWN))
        != 0
        || (animation >= 20 && animation <= 35) || (animation >= 48 && animation <= 63);
}

bool critterIsEncumbered(Object *critter)
{
    // Carrying exactly the limit is still allowed.
    return objectGetInventoryWeight(critter) > critterGetStat(critter, STAT_CARRY_WEIGHT);
}

bool critterIsFleeing(Object *critter)
{
    return critter != nullptr && (critter->data.critter.maneuver & MANEUVER_FLEEING) != 0;
}

// Takes a pid, so it works without an object. With several flags given, one that is set is enough.
bool _critter_flag_check(int pid, int flags)
{
    Proto *proto;
    if (pid == -1 || pidGetType(pid) != PROTO_TYPE_CRITTER || protoGetProto(pid, &proto) == -1) {
        return false;
    }
    return (proto->critter.data.flags & flags) != 0;
}

// One crippled leg makes movement cost four times as much and two make it eight times: a cost of 3
// becomes 12 or 24. For other objects the result is 0.
int critterGetMovementPointCostAdjustedForCrippledLegs(Object *critter, int cost)
{
    if (!critterIsCritter(critter)) {
        return 0;
    }
    int legs = critter->data.critter.results
        & (CRITTER_RESULT_CRIPPLED_LEFT_LEG | CRITTER_RESULT_CRIPPLED_RIGHT_LEG);
    if (legs == (CRITTER_RESULT_CRIPPLED_LEFT_LEG | CRITTER_RESULT_CRIPPLED_RIGHT_LEG)) {
        return cost * 8;
    }
    return legs != 0 ? cost * 4 : cost;
}

int _critter_heal_hours(Object *critter, int hours)
{
    if (!critterIsCritter(critter)) {
        return -1;
    }
    int maximum = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    if (critter->data.critter.hitPoints < maximum) {
        // Only full blocks of three hours heal, 14 points each: 7 hours give 28, 2 hours give
        // nothing.
        int hitPoints = critter->data.critter.hitPoints + (hours / 3) * 14;
        critter->data.critter.hitPoints = hitPoints < maximum ? hitPoints : maximum;
    }
    // Done even at full health, so resting always ends a flight.
    critter->data.critter.maneuver &= ~MANEUVER_FLEEING;
    return 0;
}

// A null attacker is allowed and clears the memory of the last one; an attacker that is not a
// critter is refused with -1.
int _critter_set_who_hit_me(Object *victim, Object *attacker)
{
    if (victim == nullptr) {
        return -1;
    }
    if (attacker != nullptr && ((attacker->fid >> 24) & 0x0F) != OBJ_TYPE_CRITTER) {
        return -1;
    }
    if (!critterIsCritter(victim)) {
        return 0;
    }
    // A hit from the same team is overlooked when the victim makes an intelligence roll at -1 or
    // when both belong to the party. The result is still 0, so callers cannot tell it from a
    // remembered hit.
    if (attacker != nullptr && victim->data.critter.team == attacker->data.critter.team
        && (statRoll(victim, STAT_INTELLIGENCE, -1, nullptr) >= ROLL_SUCCESS
            || (objectIsPartyMember(victim) && objectIsPartyMember(attacker)))) {
        return 0;
    }

    victim->data.critter.whoHitMe = attacker;
    if (attacker == gDude) {
        reactionSetValue(victim, -3);
    }
    return 0;
}

// Looks for living, visible critters on the current elevation that stand in the way of resting.
bool _critter_can_obj_dude_rest()
{
    bool restAllowed = wmMapCanRestHere(gElevation);
    bool result = true;
    for (Object *object = objectFindFirstAtElevation(gElevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (((object->fid >> 24) & 0x0F) != OBJ_TYPE_CRITTER || (object->flags & OBJECT_HIDDEN) != 0
            || object == gDude || critterIsDead(object)) {
            continue;
        }
        // A critter that remembers being hit by the player prevents rest even where the map allows
        // it; a mere member of another team does so only where the map does not.
        if (object->data.critter.whoHitMe == gDude) {
            result = false;
        } else if (!restAllowed && object->data.critter.team != gDude->data.critter.team) {
            result = false;
        }
    }
    return result;
}

// Sneaking works until the next check: soon after a failure, the sooner the better the skill.
static void critterSneakRoll()
{
    int delay = SNEAK_SUCCESS_DELAY;
    if (skillRoll(gDude, SKILL_SNEAK, 0, nullptr) >= ROLL_SUCCESS) {
        _sneak_working = 1;
    } else {
        _sneak_working = 0;
        // Read as pairs, highest floor first; the first floor exceeded decides. A skill of 120
        // passes 100 and waits 300 ticks, one of exactly 100 passes only 80 and waits 400.
        static const int kSkillFloors[] = { 250, 200, 170, 135, 100, 80 };
        static const int kDelays[] = { 100, 120, 150, 200, 300, 400 };
        int value = skillGetValue(gDude, SKILL_SNEAK);
        for (int index = 0; index < 6; index++) {
            if (value > kSkillFloors[index]) {
                delay = kDelays[index];
                break;
            }
        }
    }
    // Each roll queues the next through sneakEventProcess, so the chain runs on until
    // dudeDisableState removes the event.
    critterQueueEvent(delay, gDude, nullptr, EVENT_TYPE_SNEAK);
}

// The states are bits of the flags word in the player's prototype, the same word
// _critter_flag_check reads, so critterSave stores them with the rest.
static int *dudeStateFlags()
{
    CritterProtoData *data = critterGetProtoData(gDude);
    return data != nullptr ? &(data->flags) : nullptr;
}

int dudeEnableState(int state)
{
    int *flags = dudeStateFlags();
    if (flags == nullptr) {
        return -1;
    }
    *flags |= 1 << state;
    if (state == DUDE_STATE_SNEAKING) {
        // Rolls at once, so _sneak_working is fresh from the first moment and the chain of later
        // rolls starts.
        critterSneakRoll();
    }
    indicatorBarRefresh();
    return 0;
}

int dudeDisableState(int state)
{
    int *flags = dudeStateFlags();
    if (flags == nullptr) {
        return -1;
    }
    *flags &= ~(1 << state);
    if (state == DUDE_STATE_SNEAKING) {
        // Removing the queued roll breaks the chain; otherwise the rolls would go on without the
        // state.
        queueRemoveEventsByType(gDude, EVENT_TYPE_SNEAK);
    }
    indicatorBarRefresh();
    return 0;
}

int dudeToggleState(int state)
{
    return dudeHasState(state) ? dudeDisableState(state) : dudeEnableState(state);
}

// Without a prototype for the player no state counts as set.
bool dudeHasState(int state)
{
    int *flags = dudeStateFlags();
    return flags != nullptr && (*flags & (1 << state)) != 0;
}

bool dudeIsSneaking()
{
    return dudeHasState(DUDE_STATE_SNEAKING) && _sneak_working != 0;
}

// Waking takes two steps: knocked out becomes knocked down, and standing up follows, either at
// once or in combat later. The dead are left as they are.
int knockoutEventProcess(Object *critter, void *data)
{
    (void)data;
    if (critterIsDead(critter)) {
        return 0;
    }
    critter->data.critter.results &= ~CRITTER_RESULT_KNOCKED_OUT;
    critter->data.critter.results |= CRITTER_RESULT_KNOCKED_DOWN;
    if ((gCombatState & 0x01) != 0) {
        // The combat loop stands it up at its next turn.
        critter->data.critter.maneuver |= MANEUVER_ENGAGING;
    } else {
        _dude_standup(critter);
    }
    return 0;
}

// Clears both flags in one go and puts the standing picture, animation 0, in place directly,
// without the step through knocked down that knockoutEventProcess takes.
int _critter_wake_clear(Object *critter, void *data)
{
    (void)data;
    if (!critterIsDead(critter)) {
        critter->data.critter.results &=
            ~(CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_KNOCKED_DOWN);
        objectSetFid(critter, critterBuildFid(critter, 0), nullptr);
    }
    return 0;
}

// The critter is ignored, since the roll is made for gDude; it also queues the next event of this
// type.
int sneakEventProcess(Object *critter, void *data)
{
    (void)critter;
    (void)data;
    critterSneakRoll();
    return 0;
}

int _critter_sneak_clear(Object *critter, void *data)
{
    (void)critter;
    (void)data;
    // Ends the state as well as the queued rolls, so sneaking starts again only through
    // dudeEnableState.
    dudeDisableState(DUDE_STATE_SNEAKING);
    return 1;
}
