/*
 * Keeps the list of objects that travel with the player and carries their scripts and level-ups
 * across map changes and saves. partyMembersInit reads numbered sections into parallel vectors
 * indexed by section, while the list holds live objects with the player at entry 0. A map change
 * runs a prep that copies scripts and variables aside, then a recovery that builds new scripts
 * from the copies; the prep for a save just lifts flags, and its counterpart sets them again.
 * _partyStatePrepped marks the time between either pair, when nobody may join or leave. Many entry
 * points first drop a list that an object other than gDude heads.
 */
#include "party_member.h"

// Save slot 23, big-endian int32:
//   count               members with the player, at most the list's room
//   item count          the next carried item's script number
//   count - 1 ids       the members after the player
//   per section 1..n-1  level-ups done, player level-ups counted, early flag
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "animation.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "fatal.h"
#include "game.h"
#include "game_dialog.h"
#include "inventory.h"
#include "item.h"
#include "loadsave.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "skill.h"
#include "stat.h"
#include "string_parsers.h"
#include "text_object.h"
#include "tile.h"
#include "window_manager.h"

static constexpr int PARTY_SCRIPT_TIMER_EVENT = 3;  // queue type
static constexpr int PARTY_KILL_TYPE_UNHEALED = 10;
static constexpr int PARTY_LEVEL_UP_MESSAGE = 9000;
// Section 1 at its first level-up reads message 8999 + 10 + 1 = 9010, section 2 reads 9020. A
// section has at most 6 level pids, so its texts stay inside its own ten numbers.
static constexpr int PARTY_LEVEL_TEXT_BASE = 8999;  // + 10 x section + level-ups done
static constexpr int PARTY_LEVEL_TEXT_FONT = 101;
static constexpr int PARTY_COPIED_STATS = 33;  // base and bonus stats 0..32 follow a level-up
// The type sits in the top byte of a script id and the number in the low 24 bits, so the two are
// joined with a plain OR.
static constexpr int PARTY_SCRIPT_ID_CRITTER = 0x4000000;
static constexpr int PARTY_SCRIPT_ID_ITEM = 0x3000000;
static constexpr int PARTY_SCRIPT_NUMBER_MAX = 0xFFFFFF;  // below the script type bits

// One section's rules. A flag array holds 1 at the index of each word the section lists. Arrays
// with "none" first are read one place up, so value -1 finds entry 0 and value 0 finds entry 1.
struct PartyMemberRules {
    unsigned char areaAttackMode[AREA_ATTACK_MODE_COUNT];
    unsigned char runAwayMode[RUN_AWAY_MODE_COUNT];  // "none" first
    unsigned char bestWeapon[BEST_WEAPON_COUNT];
    unsigned char distance[DISTANCE_MODE_COUNT];
    unsigned char attackWho[ATTACK_WHO_COUNT];
    unsigned char chemUse[CHEM_USE_COUNT];
    unsigned char disposition[DISPOSITION_COUNT];  // "none" first
    int levelMinimum;
    int levelUpInterval;                     // player level-ups per companion level-up; 0 never
    int levelPidsLength;                     // 0..6
    int levelPids[PARTY_MEMBER_LEVEL_PIDS];  // entry 0 the starting pid; -1 unset
};

// Kept per section and not per object: leaving the party does not touch it, so a companion who
// joins again goes on from the level-ups already done.
struct PartyMemberLevelUpState {
    int levelUpsDone;
    int playerLevelUpsCounted;
    int early;  // a level-up was taken ahead of the interval
};

// What a member or a carried item keeps of its script while no map holds it.
struct PartySavedScript {
    // Borrowed, not owned. partyMemberForgetObject takes the entry out when the object goes,
    // without reading through the pointer.
    Object *object;
    // Set by partyCopyScript once the record is copied. For a member, recovery clears it again, so
    // one copy is put back one time.
    bool hasScript;
    Script script;
    std::vector<int> localVars;
};

// A plain view into gPartyMemberPidRows, good for gPartyMemberDescriptionsLength entries. It must
// be taken again whenever that vector is resized, and is null while no sections are loaded.
int *gPartyMemberPids;
int gPartyMemberDescriptionsLength;
static std::vector<int> gPartyMemberPidRows;
static std::vector<PartyMemberRules> gPartyMemberDescriptions;
static std::vector<PartyMemberLevelUpState> _partyMemberLevelUpInfoList;
static std::vector<PartySavedScript> gPartyMembers;  // entry 0 the player
static std::vector<PartySavedScript> _itemSaveList;  // carried items' scripts, in save order
// Set by the prep for a save and by the prep for a map change. While it holds, partyMemberAdd
// takes in nobody new and partyMemberRemove refuses, so the entries still match what the prep did
// to them.
static bool _partyStatePrepped;
static int _partyMemberItemCount = PARTY_ITEM_ID_BASE;  // the next item script number
static Object *gPartySeamMember;                        // the member a test added

// The list's room: the sections + 20.
static size_t partyMemberRoom()
{
    // The player takes one of these places: with 10 sections the list holds 30 entries, at most 29
    // of them companions. The same limit checks the count read from a save.
    return (size_t)gPartyMemberDescriptionsLength + PARTY_MEMBER_EXTRA_ROOM;
}

static int partyPidIndex(int pid)
{
    // Drops the type byte: pid 0x0100004C gives 0x4C. Pids of different types can therefore share
    // an index, and the type bits of the script id keep them apart.
    return pid & 0xFFFFFF;
}

static bool partyIsCritter(Object *object)
{
    // Null is answered with false here, and callers rely on it to pass list entries without a
    // check of their own.
    return object != nullptr && pidGetType(object->pid) == PROTO_TYPE_CRITTER;
}

// The section of a pid among sections 1 and up; -1 when none.
static int partySectionOfPid(int pid)
{
    // Section 0 is left out, so its pid gives -1 and its object gets no level-ups, no rules and no
    // search for duplicates. When two sections name one pid, the lower one wins.
    for (int index = 1; index < gPartyMemberDescriptionsLength; index++) {
        if (gPartyMemberPids[index] == pid) {
            return index;
        }
    }
    return -1;
}

// Sets flags[i] to 1 for each word of the key's value found at place i of keys. Flags are never
// cleared here, so the caller hands in zeroed ones; a missing key leaves them all 0, which reads
// as "nothing allowed".
static void partyReadFlags(Config *config, const char *section, const char *key, const char **keys,
    int count, unsigned char *flags)
{
    char *value;
    if (!configGetString(config, section, key, &value)) {
        return;
    }
    // A copy: the parser walks and cuts the text.
    std::vector<char> text(value, value + strlen(value) + 1);
    // The closing zero was copied too, and the loop relies on it: parsing stops when the cursor
    // has been moved onto it.
    char *cursor = text.data();
    while (*cursor != '\0') {
        int index;
        strParseStrFromList(&cursor, &index, keys, count);
        // A word that gives an index outside the list is passed over, and the rest of the value is
        // still read.
        if (index >= 0 && index < count) {
            flags[index] = 1;
        }
    }
}

// Fills the rows of one section. The vectors must already have their full size, and a key the
// section lacks keeps the default set here.
static void partyReadSection(Config *config, int index, const char *section)
{
    PartyMemberRules &rules = gPartyMemberDescriptions[index];
    // The zeroing comes before the loop below, or it would turn the -1 marks of unset level pids
    // into pid 0.
    memset(&rules, 0, sizeof(rules));
    for (int &pid : rules.levelPids) {
        pid = -1;
    }
    configGetInt(config, section, "party_member_pid", &(gPartyMemberPidRows[index]));

    partyReadFlags(config, section, "area_attack_mode", gAreaAttackModeKeys, AREA_ATTACK_MODE_COUNT,
        rules.areaAttackMode);
    partyReadFlags(
        config, section, "attack_who", gAttackWhoKeys, ATTACK_WHO_COUNT, rules.attackWho);
    partyReadFlags(
        config, section, "best_weapon", gBestWeaponKeys, BEST_WEAPON_COUNT, rules.bestWeapon);
    partyReadFlags(config, section, "chem_use", gChemUseKeys, CHEM_USE_COUNT, rules.chemUse);
    partyReadFlags(
        config, section, "distance", gDistanceModeKeys, DISTANCE_MODE_COUNT, rules.distance);
    partyReadFlags(
        config, section, "run_away_mode", gRunAwayModeKeys, RUN_AWAY_MODE_COUNT, rules.runAwayMode);
    partyReadFlags(
        config, section, "disposition", gDispositionKeys, DISPOSITION_COUNT, rules.disposition);

    // Without this key the interval stays 0 and the companion never levels, so the minimum and the
    // level pids are not read either.
    if (configGetInt(config, section, "level_up_every", &(rules.levelUpInterval))) {
        configGetInt(config, section, "level_minimum", &(rules.levelMinimum));
        char *value;
        if (configGetString(config, section, "level_pids", &value)) {
            std::vector<char> text(value, value + strlen(value) + 1);
            char *cursor = text.data();
            // Words past the sixth are ignored, which keeps levelPidsLength usable as a bound for
            // levelPids. It counts entry 0, the starting pid, too.
            while (*cursor != '\0' && rules.levelPidsLength < PARTY_MEMBER_LEVEL_PIDS) {
                strParseInt(&cursor, &(rules.levelPids[rules.levelPidsLength]));
                rules.levelPidsLength++;
            }
        }
    }
}

// Returns -1 when the config can't be set up or read; the tables are then empty, since the old
// ones were dropped first. The sections are counted before they are read, so the vectors get their
// final size in one go.
int partyMembersInit()
{
    partyMembersExit();

    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    if (!configRead(&config, "data\\party.txt", true)) {
        configFree(&config);
        return -1;
    }

    char section[32];
    int count = 0;
    // Sections must be numbered from 0 without a gap: with 0 to 3 and 5 present, the count stops
    // at 4 and section 5 is never read.
    for (;; count++) {
        snprintf(section, sizeof(section), "Party Member %d", count);
        char *value;
        if (!configGetString(&config, section, "party_member_pid", &value)) {
            break;
        }
    }

    gPartyMemberPidRows.assign(count, -1);
    gPartyMemberDescriptions.assign(count, PartyMemberRules {});
    _partyMemberLevelUpInfoList.assign(count, PartyMemberLevelUpState {});
    // Taken after assign, which may move the storage. From here on the rows are written in place,
    // so the pointer stays good until the next init or exit.
    gPartyMemberPids = gPartyMemberPidRows.data();
    gPartyMemberDescriptionsLength = count;
    for (int index = 0; index < count; index++) {
        snprintf(section, sizeof(section), "Party Member %d", index);
        partyReadSection(&config, index, section);
    }
    configFree(&config);

    // Room for the longest list that joining or loading allows, so additions up to that limit
    // don't move the entries.
    gPartyMembers.reserve(partyMemberRoom());
    return 0;
}

// Forgets the level-ups alone: the sections read from the config and the list of members stay.
void partyMembersReset()
{
    for (PartyMemberLevelUpState &state : _partyMemberLevelUpInfoList) {
        state = PartyMemberLevelUpState {};
    }
}

// partyMembersInit calls this first, so reading the sections a second time starts from empty
// tables and not on top of the old ones.
void partyMembersExit()
{
    gPartyMemberPidRows.clear();
    gPartyMemberDescriptions.clear();
    _partyMemberLevelUpInfoList.clear();
    gPartyMemberPids = nullptr;
    gPartyMemberDescriptionsLength = 0;
}

// Entry 0 is the player: a list headed by another object outlived the player it was made for
// (the object store was closed and opened again), and its entries are gone with it.
static void partyForgetStaleList()
{
    // An empty list passes through unchanged. The prepped mark goes with the entries, because it
    // spoke of members that are no longer listed.
    if (!gPartyMembers.empty() && gPartyMembers[0].object != gDude) {
        gPartyMembers.clear();
        _partyStatePrepped = false;
    }
}

// Gives 0 for the player, so callers that mean companions must test for an index above 0 and not
// just for -1.
static int partyMemberListIndex(Object *object)
{
    for (size_t index = 0; index < gPartyMembers.size(); index++) {
        if (gPartyMembers[index].object == object) {
            return (int)index;
        }
    }
    return -1;
}

// Asks the conversation screen to redraw its party display when it talks with this critter.
static void partyMemberTellDialog(Object *object)
{
    if (_gdialogActive() && gGameDialogSpeaker == object) {
        _gdialogUpdatePartyStatus();
    }
}

// Changes the script record alone; the object's own flags are up to the caller. An object without
// a script, or whose script can't be found, is left as it is.
static void partySetScriptFlags(Object *object, bool on)
{
    Script *script;
    if (object->sid == -1 || scriptGetScript(object->sid, &script) == -1) {
        return;
    }
    if (on) {
        script->flags |= PARTY_MEMBER_SCRIPT_FLAGS;
    } else {
        script->flags &= ~PARTY_MEMBER_SCRIPT_FLAGS;
    }
}

// A critter that left the party in a game saved before a leaver gave up the number still holds the
// party's script number of its pid: it takes another first, its object and its timers with it.
static int partyFreeScriptNumber(int sid, Object *joining)
{
    Script *script;
    // Each pass moves one holder to another number, and the loop goes on until no script answers
    // to sid, since more than one may hold it. -1 means no new number could be had.
    while (scriptGetScript(sid, &script) == 0) {
        Object *self = script->self;
        int moved = scriptTakeNewSid(sid);
        if (moved == -1) {
            return -1;
        }
        // The record's self may be gone or may belong to another script by now. It counts only if
        // it is live and still carries this sid; otherwise all objects are searched for one that
        // does, leaving out the one about to join.
        if (!objectIsLive(self) || self->sid != sid) {
            self = nullptr;
            objectVisitEveryObject([&](Object *object) {
                if (self == nullptr && object != joining && object->sid == sid) {
                    self = object;
                }
            });
        }
        // No object holds the number, so moving the record was enough.
        if (self == nullptr) {
            continue;
        }
        self->sid = moved;
        // A queued event stores the sid by value. One left with the old number would reach the
        // script of the newcomer, who is about to take it.
        for (auto *event = (ScriptEvent *)queueFindFirstEvent(self, EVENT_TYPE_SCRIPT);
             event != nullptr; event = (ScriptEvent *)queueFindNextEvent(self, EVENT_TYPE_SCRIPT)) {
            if (event->sid == sid) {
                event->sid = moved;
            }
        }
    }
    return 0;
}

// Adds an object to the list and gives its script the party's number for its pid. The checks come
// before the object is touched, so a refusal with -1 leaves its flags, team and script as they
// were.
int partyMemberAdd(Object *object)
{
    if (object == nullptr) {
        return -1;
    }
    // A member is saved with the party, not where it lies: one held in an inventory would be
    // marked not saved there, and every save would refuse that inventory.
    if (object->owner != nullptr) {
        debugPrint("\npartyMemberAdd DENIED: pid %d is held in an inventory\n", object->pid);
        return -1;
    }
    // The player heads every list: a new player starts a new one.
    partyForgetStaleList();
    if (gPartyMembers.empty() && object != gDude && gDude != nullptr) {
        PartySavedScript player = {};
        player.object = gDude;
        gPartyMembers.push_back(player);
    }
    if (gPartyMembers.size() >= partyMemberRoom()) {
        debugPrint("\npartyMemberAdd DENIED: %s\n", critterGetName(object));
        return -1;
    }
    for (PartySavedScript &entry : gPartyMembers) {
        // There is one member per pid, because the script number is made from the pid and two
        // would share it. A second object of the same pid also gets 0 without being listed, so 0
        // does not prove that this object joined.
        if (entry.object == object || entry.object->pid == object->pid) {
            return 0;
        }
    }
    if (_partyStatePrepped) {
        debugPrint("\npartyMemberAdd DENIED: %s\n", critterGetName(object));
        return -1;
    }

    // The member keeps its id, which no other object holds (the player his own); its script takes
    // the party's number of its pid.
    Script *script;
    // Keeps the top byte, the script type, and replaces the number: for pid index 76 the low 24
    // bits become PARTY_MEMBER_ID_BASE + 76.
    int sid = (object->sid & 0xFF000000) | (PARTY_MEMBER_ID_BASE + partyPidIndex(object->pid));
    // The number is cleared of other holders only when this object has a script under a different
    // one. If it carries the number already, the holder found would be itself.
    if (object->sid != -1 && object->sid != sid && scriptGetScript(object->sid, &script) != -1
        && partyFreeScriptNumber(sid, object) == -1) {
        debugPrint("\npartyMemberAdd DENIED: %s\n", critterGetName(object));
        return -1;
    }

    PartySavedScript entry = {};
    entry.object = object;
    gPartyMembers.push_back(entry);

    object->flags |= PARTY_MEMBER_OBJECT_FLAGS;
    if (object->sid != -1 && scriptGetScript(object->sid, &script) != -1) {
        script->flags |= PARTY_MEMBER_SCRIPT_FLAGS;
        script->ownerId = object->id;
        // Record and object change together: scripts are looked up by object->sid, so if one kept
        // the old number the member would lose its script.
        script->sid = sid;
        object->sid = sid;
    }
    if (partyIsCritter(object)) {
        // partyFindSavedMember leans on this team: it tells the member from another critter saved
        // with the same id.
        critterSetTeam(object, 0);
    }
    // Timers queued before joining name the sid the object had then, so they are dropped and not
    // carried over.
    queueRemoveEventsByType(object, PARTY_SCRIPT_TIMER_EVENT);
    partyMemberTellDialog(object);
    return 0;
}

// Takes a companion off the list and undoes the flags and the script number that joining gave.
// Null, an unlisted object, the player, and a call between a prep and its end all give -1 with
// nothing changed.
int partyMemberRemove(Object *object)
{
    if (object == nullptr) {
        return -1;
    }
    int index = partyMemberListIndex(object);
    if (index <= 0 || object == gDude) {
        return -1;
    }
    if (_partyStatePrepped) {
        debugPrint("\npartyMemberRemove DENIED: %s\n", critterGetName(object));
        return -1;
    }
    // The last entry fills the gap, so the order of companions may change. Entry 0 can't be hit,
    // as the index is above 0 here. Code that walks the list by index while removing must look at
    // the same index again.
    gPartyMembers[index] = gPartyMembers.back();
    gPartyMembers.pop_back();

    object->flags &= ~PARTY_MEMBER_OBJECT_FLAGS;
    partySetScriptFlags(object, false);
    queueRemoveEventsByType(object, PARTY_SCRIPT_TIMER_EVENT);
    // The party's script number of the pid is the next member's: the one who left takes another.
    if (object->sid != -1
        && (object->sid & 0xFFFFFF) == PARTY_MEMBER_ID_BASE + partyPidIndex(object->pid)) {
        // When no other number can be had, the object keeps the party's one, and
        // partyFreeScriptNumber moves it when the next member of that pid joins.
        int sid = scriptTakeNewSid(object->sid);
        if (sid != -1) {
            object->sid = sid;
        }
    }
    partyMemberTellDialog(object);
    if (object == gPartySeamMember) {
        gPartySeamMember = nullptr;
    }
    return 0;
}

// Drops an object from both lists without touching the object or its script, and works during a
// prep too, when partyMemberRemove would refuse.
void partyMemberForgetObject(Object *object)
{
    for (std::vector<PartySavedScript> *list : { &gPartyMembers, &_itemSaveList }) {
        // Entry 0 of the member list is the player and is not looked at. The index moves on only
        // when nothing was removed, because the entry swapped in from the end still has to be
        // checked.
        for (size_t index = list == &gPartyMembers ? 1 : 0; index < list->size();) {
            if ((*list)[index].object == object) {
                (*list)[index] = list->back();
                list->pop_back();
            } else {
                index++;
            }
        }
    }
    if (object == gPartySeamMember) {
        gPartySeamMember = nullptr;
    }
}

// The party flags of every member's script, and 0x404 of every member but the player.
static void partySetMemberFlags(bool on)
{
    for (size_t index = 0; index < gPartyMembers.size(); index++) {
        Object *object = gPartyMembers[index].object;
        if (object == nullptr) {
            continue;
        }
        partySetScriptFlags(object, on);
        if (index == 0) {
            continue;
        }
        if (on) {
            object->flags |= PARTY_MEMBER_OBJECT_FLAGS;
        } else {
            object->flags &= ~PARTY_MEMBER_OBJECT_FLAGS;
        }
    }
}

// Lifts the party flags from members and their scripts for the time of a save. The party's own
// record holds just ids, so the objects themselves have to be found again on the saved map.
// _partyMemberUnPrepSave must follow.
int _partyMemberPrepSave()
{
    partyForgetStaleList();
    _partyStatePrepped = true;
    partySetMemberFlags(false);
    return 0;
}

int _partyMemberUnPrepSave()
{
    partySetMemberFlags(true);
    _partyStatePrepped = false;
    return 0;
}

// Writes the record in the order given at the top. The count includes the player, whose id is not
// written: with two companions it is 3, followed by the item number and two ids. A failed write
// gives -1 and leaves the record cut short.
int partyMembersSave(XFile *stream)
{
    partyForgetStaleList();
    if (fileWriteInt32(stream, (int)gPartyMembers.size()) == -1
        || fileWriteInt32(stream, _partyMemberItemCount) == -1) {
        return -1;
    }
    for (size_t index = 1; index < gPartyMembers.size(); index++) {
        if (fileWriteInt32(stream, gPartyMembers[index].object->id) == -1) {
            return -1;
        }
    }
    // The number of sections is not stored. partyMembersLoad reads as many states as there are
    // sections then, so a save fits only a config with the same number of them.
    for (int index = 1; index < gPartyMemberDescriptionsLength; index++) {
        const PartyMemberLevelUpState &state = _partyMemberLevelUpInfoList[index];
        if (fileWriteInt32(stream, state.levelUpsDone) == -1
            || fileWriteInt32(stream, state.playerLevelUpsCounted) == -1
            || fileWriteInt32(stream, state.early) == -1) {
            return -1;
        }
    }
    return 0;
}

// The member the record names by id. A save from before every id was one object's may give it to
// a critter who left the party too: the member is the one on the party's team, which joining put
// him on, that is not listed yet.
static Object *partyFindSavedMember(int id)
{
    Object *found = nullptr;
    for (Object *object : objectsFromSavedId(id)) {
        // An object already matched to an earlier id is passed over, so two equal ids in the
        // record find two different objects.
        if (partyMemberListIndex(object) != -1) {
            continue;
        }
        if (found == nullptr) {
            found = object;
        }
        if (partyIsCritter(object) && object->data.critter.team == 0) {
            return object;
        }
    }
    // With nobody on team 0, the first unlisted object of that id will do; null when there was
    // none.
    return found;
}

// Rebuilds the list from the record. The saved ids are looked up among existing objects, so the
// map must be loaded before this. A bad count or item number is refused before the old list is
// touched; a later failure leaves the new list partly read.
int partyMembersLoad(XFile *stream)
{
    int count;
    int itemCount;
    if (fileReadInt32(stream, &count) == -1 || fileReadInt32(stream, &itemCount) == -1) {
        return -1;
    }
    // A negative count is as corrupt as one past the room.
    if (count < 0 || (size_t)count > partyMemberRoom()) {
        debugPrint("\npartyMembersLoad: bad member count %d\n", count);
        return -1;
    }
    // The next item script number goes into the low 24 bits of a script id.
    if (itemCount < PARTY_ITEM_ID_BASE || itemCount > PARTY_SCRIPT_NUMBER_MAX) {
        debugPrint("\npartyMembersLoad: bad item script number %d\n", itemCount);
        return -1;
    }
    _partyMemberItemCount = itemCount;

    gPartyMembers.clear();
    PartySavedScript entry = {};
    entry.object = gDude;
    gPartyMembers.push_back(entry);
    // An id without an object costs just that member. It was still read from the stream, so the
    // ids and states after it line up.
    for (int index = 1; index < count; index++) {
        int id;
        if (fileReadInt32(stream, &id) == -1) {
            return -1;
        }
        Object *object = partyFindSavedMember(id);
        if (object == nullptr) {
            debugPrint("Couldn't find party member on map...trying to load anyway.\n");
            continue;
        }
        entry.object = object;
        gPartyMembers.push_back(entry);
    }

    partySetMemberFlags(true);
    _partyStatePrepped = false;
    // Comes after the whole list stands, because the list is what tells a member from a copy: a
    // scriptless companion not listed yet would be destroyed.
    partyFixMultipleMembers();

    // Level-ups done index the level pids; the player's level-ups counted go up by one a level
    // (and again after a level lost), so they only must not overflow.
    for (int index = 1; index < gPartyMemberDescriptionsLength; index++) {
        PartyMemberLevelUpState state;
        if (fileReadInt32(stream, &(state.levelUpsDone)) == -1
            || fileReadInt32(stream, &(state.playerLevelUpsCounted)) == -1
            || fileReadInt32(stream, &(state.early)) == -1) {
            return -1;
        }
        // 6 level-ups done is a fair value although the last index is 5: partyMemberLevelUp raises
        // the count before it finds that no pid is left.
        if (state.levelUpsDone < 0 || state.levelUpsDone > PARTY_MEMBER_LEVEL_PIDS
            || state.playerLevelUpsCounted < 0 || state.playerLevelUpsCounted == INT_MAX
            || (state.early != 0 && state.early != 1)) {
            debugPrint("\npartyMembersLoad: bad level-up state %d, %d, %d of section %d\n",
                state.levelUpsDone, state.playerLevelUpsCounted, state.early, index);
            return -1;
        }
        _partyMemberLevelUpInfoList[index] = state;
    }
    return 0;
}

// Ends the program after showing the message. Callers go on as if the call that failed had worked,
// which is sound only because this never returns.
[[noreturn]] static void partyFatal(const char *message)
{
    debugPrint("%s", message);
    showMesageBox(message);
    fatalExit(1, message);
}

// Copies the script's record and its variables out of the map's; false when it is missing.
static bool partyCopyScript(int sid, PartySavedScript *saved)
{
    Script *script;
    if (sid == -1 || scriptGetScript(sid, &script) == -1) {
        return false;
    }
    saved->hasScript = true;
    saved->script = *script;
    // Filled with zeros first, so if the map's variables can't be read below, the copy still has
    // the right number of them and the script gets its full block on recovery.
    saved->localVars.assign(script->localVarsCount > 0 ? script->localVarsCount : 0, 0);
    if (script->localVarsCount <= 0) {
        return true;
    }
    int offset = script->localVarsOffset;
    // The sum is made in long long: a large offset plus the count could overflow an int and slip
    // under the length.
    if (gMapLocalVars == nullptr || offset < 0
        || (long long)offset + script->localVarsCount > gMapLocalVarsLength) {
        debugPrint("\nWarning: partyMemberPrepLoadInstance: No map_local_vars found, but script "
                   "references them!");
        return true;
    }
    for (int index = 0; index < script->localVarsCount; index++) {
        saved->localVars[index] = gMapLocalVars[offset + index];
    }
    return true;
}

// Copies the script of an item, then those of what it contains, to any depth. The order of
// _itemSaveList decides which script number each item gets on recovery. The scripts themselves
// stay in place.
static void partyMemberItemSave(Object *item)
{
    // The item keeps its id: no object of the next map holds it, the map's own file renumbered.
    if (item->sid != -1) {
        PartySavedScript saved = {};
        saved.object = item;
        if (!partyCopyScript(item->sid, &saved)) {
            partyFatal("\n  Error!: partyMemberItemSave: Can't find script!");
        }
        _itemSaveList.push_back(std::move(saved));
    }
    Inventory &inventory = item->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        partyMemberItemSave(inventory.items[index].item);
    }
}

static void partyMemberPrepLoadInstance(PartySavedScript *entry)
{
    entry->hasScript = false;
    entry->localVars.clear();
    Object *object = entry->object;
    if (object == nullptr) {
        debugPrint("\n  Error!: partyMemberPrepLoadInstance: No Critter Object!");
        return;
    }
    if (partyIsCritter(object)) {
        // The attacker may belong to the map being left, and the pointer would outlive it.
        object->data.critter.whoHitMe = nullptr;
    }

    if (!partyCopyScript(object->sid, entry)) {
        debugPrint("\n  Error!: partyMemberPrepLoadInstance: Can't find script!");
        debugPrint(
            "\n          partyMemberPrepLoadInstance: script was: (%s)", critterGetName(object));
        return;
    }

    Inventory &inventory = object->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        partyMemberItemSave(inventory.items[index].item);
    }
    Script *script;
    if (scriptGetScript(object->sid, &script) != -1) {
        // The record and its variables are in the entry by now, so the map's script can go. The
        // flags that keep a script are taken off before it is removed.
        script->flags &= ~PARTY_MEMBER_SCRIPT_FLAGS;
        scriptRemove(object->sid);
    }
    if (partyIsCritter(object)) {
        _dude_stand(object, object->rotation, -1);
    }
}

// Puts the scripts of the player, the companions and the items they carry aside before the map
// goes. _partyMemberRecoverLoad or partyMemberPrepUndo must follow.
int _partyMemberPrepLoad()
{
    partyForgetStaleList();
    // A second prep would lose the copies: it empties each entry first, and the scripts to copy
    // from are already removed.
    if (_partyStatePrepped) {
        return -1;
    }
    _partyStatePrepped = true;
    for (PartySavedScript &entry : gPartyMembers) {
        partyMemberPrepLoadInstance(&entry);
    }
    return 0;
}

// Goes down into containers, so an item inside a bag inside a pack is reached too.
static void partyItemSetScriptFlags(Object *item, bool on)
{
    partySetScriptFlags(item, on);
    Inventory &inventory = item->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        partyItemSetScriptFlags(inventory.items[index].item, on);
    }
}

// The flags that keep the scripts of what the party carries through the map's removal.
static void partyItemsSetScriptFlags(bool on)
{
    for (PartySavedScript &entry : gPartyMembers) {
        if (entry.object == nullptr) {
            continue;
        }
        Inventory &inventory = entry.object->data.inventory;
        for (int index = 0; index < inventory.length; index++) {
            partyItemSetScriptFlags(inventory.items[index].item, on);
        }
    }
}

// Marks carried items' scripts alone, not the members' own. The marks come off again in
// _partyMemberRecoverLoad, or in partyMemberPrepUndo when the map change is given up.
int _partyMemberPrepItemSaveAll()
{
    partyItemsSetScriptFlags(true);
    return 0;
}

// A new script of the type holding the saved record and variables; its record.
static Script *partyRecreateScript(
    const PartySavedScript &saved, int type, const char *cantCreate, const char *cantFind)
{
    int sid;
    // The new sid serves just to reach the new record. The saved record then overwrites it whole,
    // its sid included, so callers must set the lasting number on both script and object.
    if (scriptAdd(&sid, type) == -1) {
        partyFatal(cantCreate);
    }
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        partyFatal(cantFind);
    }
    *script = saved.script;
    if (!saved.localVars.empty()) {
        // The saved offset pointed into the variables of the map that was left, so the values get
        // a new block among those of the current map.
        int offset = _map_malloc_local_var((int)saved.localVars.size());
        if (offset != -1) {
            script->localVarsOffset = offset;
            for (size_t index = 0; index < saved.localVars.size(); index++) {
                gMapLocalVars[offset + (int)index] = saved.localVars[index];
            }
        }
    }
    return script;
}

// Gives the number partyMemberAdd gives: a critter of pid index 76 gets 0x4000000 |
// (PARTY_MEMBER_ID_BASE + 76). It depends on the pid alone, so it is the same on each map.
int partyMemberScriptId(const Object *object)
{
    bool critter = pidGetType(object->pid) == PROTO_TYPE_CRITTER;
    return (critter ? PARTY_SCRIPT_ID_CRITTER : PARTY_SCRIPT_ID_ITEM)
        | (PARTY_MEMBER_ID_BASE + partyPidIndex(object->pid));
}

// The members' scripts the prep put aside, back on them.
static void partyMemberRecoverScripts()
{
    for (size_t index = 0; index < gPartyMembers.size(); index++) {
        PartySavedScript &entry = gPartyMembers[index];
        if (entry.hasScript) {
            Object *object = entry.object;
            bool critter = partyIsCritter(object);
            // A map's copy written by a save holds the member's record too: the party's own
            // takes its place, or the two would share the id and one be lost at the next map.
            scriptRemoveAllWithSid(partyMemberScriptId(object));
            Script *script =
                partyRecreateScript(entry, critter ? SCRIPT_TYPE_CRITTER : SCRIPT_TYPE_ITEM,
                    "\n  Error!: partyMemberRecoverLoad: Can't create script!",
                    "\n  Error!: partyMemberRecoverLoad: Can't find script!");
            int sid = partyMemberScriptId(object);
            script->sid = sid;
            object->sid = sid;
            // The copied record still carries the state of its last run. These flags go, or the
            // new script would pass for one already loaded and started.
            script->flags &= ~(SCRIPT_FLAG_LOADED | SCRIPT_FLAG_STARTED);
            script->flags |= PARTY_MEMBER_SCRIPT_FLAGS;
            entry.hasScript = false;
            entry.localVars.clear();
        } else if (entry.object != nullptr) {
            debugPrint("\n  Error!: partyMemberRecoverLoadInstance: No script!");
        }
        debugPrint("[Party Member %d]: %s\n", (int)index,
            entry.object != nullptr ? critterGetName(entry.object) : "");
    }
}

// Ends a map change: members get their scripts back under their fixed numbers, then the carried
// items under fresh ones. Without a prep there are no copies to put back, and it gives -1.
int _partyMemberRecoverLoad()
{
    if (!_partyStatePrepped) {
        debugPrint("\npartyMemberRecoverLoad DENIED");
        return -1;
    }

    partyMemberRecoverScripts();
    for (PartySavedScript &saved : _itemSaveList) {
        Script *script = partyRecreateScript(saved, SCRIPT_TYPE_ITEM,
            "\n  Error!: partyMemberItemRecover: Can't create script!",
            "\n  Error!: partyMemberItemRecover: Can't find script!");
        // Items are numbered in sequence: with the counter at N, two items get N and N + 1 and the
        // next map change starts at N + 2. The counter is saved with the party, so a loaded game
        // goes on from there.
        int sid = PARTY_SCRIPT_ID_ITEM | _partyMemberItemCount;
        _partyMemberItemCount++;
        script->sid = sid;
        saved.object->sid = sid;
        // The copy may have been made with the party flags on. They were needed to bring the
        // script through the map's removal and would otherwise stay on the item's script.
        script->flags &= ~(SCRIPT_FLAG_LOADED | SCRIPT_FLAG_STARTED | PARTY_MEMBER_SCRIPT_FLAGS);
        script->program = nullptr;
    }
    _itemSaveList.clear();

    _partyStatePrepped = false;
    // During a load this is left to partyMembersLoad, which runs it once the list has been rebuilt
    // from the save.
    if (!_isLoadingGame()) {
        partyFixMultipleMembers();
    }
    return 0;
}

// Takes back _partyMemberPrepLoad when the map change does not happen. The members' scripts were
// removed by the prep and have to be made anew. Gives -1 when there is nothing to undo.
int partyMemberPrepUndo()
{
    if (!_partyStatePrepped) {
        return -1;
    }
    partyMemberRecoverScripts();
    // The items' scripts never left them: only the copies go, and the flags that keep them.
    partyItemsSetScriptFlags(false);
    _itemSaveList.clear();
    _partyStatePrepped = false;
    return 0;
}

// Empties the party down to the player and removes the scripts. The companions leave first,
// because partyMemberRemove still looks up and renumbers their scripts.
int _partyMemberClear()
{
    partyForgetStaleList();
    // partyMemberRemove refuses while a prep is open, so the prep is closed first.
    if (_partyStatePrepped) {
        _partyMemberUnPrepSave();
    }
    while (gPartyMembers.size() > 1) {
        // Index 1 is taken each time, since removal moves the last entry there. An entry that
        // can't be removed properly is erased, or the loop would never end.
        if (partyMemberRemove(gPartyMembers[1].object) == -1) {
            gPartyMembers.erase(gPartyMembers.begin() + 1);
        }
    }
    gPartySeamMember = nullptr;
    _scr_remove_all_force();
    _itemSaveList.clear();
    _partyMemberItemCount = PARTY_ITEM_ID_BASE;
    return 0;
}

// A level-up writes the new stats into the companion's own prototype, so these have to be stored
// for the levels to last.
int _partyMemberSaveProtos()
{
    // Every member is tried: one failed file does not cost the others theirs.
    int rc = 0;
    for (int index = 1; index < gPartyMemberDescriptionsLength; index++) {
        if (_proto_save_pid(gPartyMemberPids[index]) == -1) {
            debugPrint("\nError: party: can't save the prototype of %d", gPartyMemberPids[index]);
            rc = -1;
        }
    }
    return rc;
}

// The member object of the pid, the player included; null when none.
Object *partyMemberFindByPid(int pid)
{
    partyForgetStaleList();
    for (PartySavedScript &entry : gPartyMembers) {
        if (entry.object != nullptr && entry.object->pid == pid) {
            return entry.object;
        }
    }
    return nullptr;
}

static void partyDestroyDuplicate(Object *object)
{
    debugPrint("\nDestroying evil critter doppleganger!");
    if (object->sid != -1) {
        // The sid is cleared once the script is gone, so the object does not go on naming a
        // removed script. A copy without a script has its queued script timers taken out directly
        // instead.
        scriptRemove(object->sid);
        object->sid = -1;
    } else if (queueRemoveEventsByType(object, PARTY_SCRIPT_TIMER_EVENT) == -1) {
        debugPrint("\nERROR Removing Timed Events on FIX remove!!\n");
    }
    _combat_delete_critter(object);
    object->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    objectDestroy(object, nullptr);
}

// Destroys extra copies of companions. An object with a script goes only if another object is
// listed for its pid, so a companion who has not joined stays. One without a script goes unless it
// is the member itself. Afterwards the scripts are tied to the listed objects again.
int partyFixMultipleMembers()
{
    debugPrint("\n\n\n[Party Members]:");
    int critterCount = 0;
    Object *object = objectFindFirst();
    while (object != nullptr) {
        if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
            critterCount++;
        }
        if (partySectionOfPid(object->pid) == -1) {
            object = objectFindNext();
            continue;
        }
        debugPrint("\n   PM: %s", critterGetName(object));
        Object *member = partyMemberFindByPid(object->pid);
        bool destroy;
        if (object->sid != -1) {
            destroy = member != nullptr && member != object;
            // A copy sharing the member's sid gives it up first, or partyDestroyDuplicate would
            // remove the script the member is using.
            if (destroy && object->sid == member->sid) {
                object->sid = -1;
            }
        } else if (member == object) {
            debugPrint("\nError: Attempting to destroy evil critter doppleganger FAILED!");
            destroy = false;
        } else {
            destroy = true;
        }
        if (!destroy) {
            object = objectFindNext();
            continue;
        }
        partyDestroyDuplicate(object);
        // Destroying an object changes what the walk runs over, so it starts again from the first
        // object with a fresh count. Each restart has one copy fewer, so it comes to an end.
        critterCount = 0;
        object = objectFindFirst();
    }

    for (PartySavedScript &entry : gPartyMembers) {
        Script *script;
        if (entry.object == nullptr || scriptGetScript(entry.object->sid, &script) == -1) {
            debugPrint("\nError: Failed to fix party member critter scripts!");
            continue;
        }
        // The record may still point at a copy or at an object from before the load; from here it
        // names the one in the list.
        script->self = entry.object;
        // A save may have given the member's id to one who left, whose record this was.
        if (&entry != &gPartyMembers[0]) {
            script->ownerId = entry.object->id;
        }
    }
    debugPrint("\nTotal Critter Count: %d\n\n", critterCount);
    return 0;
}

static bool partyIsLivingVisibleCritter(Object *object)
{
    return partyIsCritter(object) && (object->flags & OBJECT_HIDDEN) == 0 && !critterIsDead(object);
}

// The dead pass here, unlike in partyIsLivingVisibleCritter. Choose between the two with that in
// mind.
static bool partyIsVisibleCritter(Object *object)
{
    return partyIsCritter(object) && (object->flags & OBJECT_HIDDEN) == 0;
}

// Sets the companions in two lines behind the player, left and right in turn. Hidden ones are
// skipped without leaving a gap.
int _partyMemberSyncPosition()
{
    partyForgetStaleList();
    if (gDude == nullptr) {
        return 0;
    }
    int placed = 0;
    for (size_t index = 1; index < gPartyMembers.size(); index++) {
        Object *object = gPartyMembers[index].object;
        if (!partyIsVisibleCritter(object)) {
            continue;
        }
        // With the player facing 0, the first goes in direction 4 at distance 1, the second in
        // direction 2 at distance 1, the third in direction 4 at distance 2. The remainder by 6
        // keeps the sum a valid direction.
        int rotation = (gDude->rotation + (placed % 2 == 0 ? 4 : 2)) % 6;
        int tile = tileGetTileInDirection(gDude->tile, rotation, placed / 2 + 1);
        _objPMAttemptPlacement(object, tile, gDude->elevation);
        placed++;
    }
    return 0;
}

int _partyMemberRestingHeal(int hours)
{
    partyForgetStaleList();
    // Whole blocks of three hours count: 8 hours give 2, so a healing rate of 3 restores 6 points.
    // Under 3 hours nobody heals and the answer is 0. The player heals here along with the
    // companions.
    int times = hours / 3;
    if (times == 0) {
        return 0;
    }
    for (PartySavedScript &entry : gPartyMembers) {
        if (partyIsCritter(entry.object)) {
            int rate = critterGetStat(entry.object, STAT_HEALING_RATE);
            critterAdjustHitPoints(entry.object, times * rate);
        }
    }
    return 1;
}

// The monitor line and the text over the critter are looked up separately, so a missing message
// costs one and not the other.
static void partyShowLevelUp(Object *object, int section, int levelUpsDone)
{
    char text[260];
    MessageListItem item;
    item.number = PARTY_LEVEL_UP_MESSAGE;
    if (messageListGetItem(&gMiscMessageList, &item)
        && messageFormat(text, sizeof(text), item.text, critterGetName(object))) {
        displayMonitorAddMessage(text);
    }
    item.number = PARTY_LEVEL_TEXT_BASE + 10 * section + levelUpsDone;
    if (messageListGetItem(&gMiscMessageList, &item)
        && messageFormat(text, sizeof(text), item.text, critterGetName(object))) {
        textObjectAdd(
            object, text, PARTY_LEVEL_TEXT_FONT, _colorTable[0x7FFF], _colorTable[0], nullptr);
    }
}

// The companion takes the stats and skills of its next level pid. false when there is none or a
// proto is missing.
static bool partyMemberLevelUp(Object *object, int section)
{
    PartyMemberRules &rules = gPartyMemberDescriptions[section];
    PartyMemberLevelUpState &state = _partyMemberLevelUpInfoList[section];
    // Goes up even when the level can't be given. Entry 0 is the starting pid, so the first
    // level-up uses entry 1: with three pids there are two level-ups, a third try finds done = 3
    // and fails, and _partyMemberIncLevels then stops trying.
    state.levelUpsDone++;
    int done = state.levelUpsDone;
    if (done >= rules.levelPidsLength || rules.levelPids[done] == -1) {
        return false;
    }
    Proto *own;
    Proto *next;
    if (protoGetProto(object->pid, &own) == -1
        || protoGetProto(rules.levelPids[done], &next) == -1) {
        return false;
    }

    // Weapon and armour come off before the stats are overwritten and go back on after, so
    // _adjust_ac takes the armour's effect from the old stats and adds it to the new ones.
    Object *weapon = critterGetItem2(object);
    if (weapon != nullptr) {
        _invenUnwieldFunc(object, HAND_RIGHT, false);
    }
    // Armour that cannot leave the pack (no id left to split its stack) stays worn through the
    // change: added again, it would stand in two entries.
    Object *armor = critterGetArmor(object);
    if (armor != nullptr && itemGetQuantity(object, armor) > 1 && !scriptsObjectIdIsLeft()) {
        armor = nullptr;
    }
    if (armor != nullptr) {
        _adjust_ac(object, armor, nullptr);
        itemRemove(object, armor, 1);
    }
    critterAdjustHitPoints(object, critterGetStat(object, STAT_MAXIMUM_HIT_POINTS));
    for (int stat = 0; stat < PARTY_COPIED_STATS; stat++) {
        // Written into the companion's own prototype, not into the object: the pid stays the same,
        // so the section, the script number and the list entry still fit.
        own->critter.data.baseStats[stat] = next->critter.data.baseStats[stat];
        own->critter.data.bonusStats[stat] = next->critter.data.bonusStats[stat];
    }
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        own->critter.data.skills[skill] = next->critter.data.skills[skill];
    }
    // The maximum is read again from the new stats, so the companion comes out of a level-up at
    // full hit points.
    object->data.critter.hitPoints = critterGetStat(object, STAT_MAXIMUM_HIT_POINTS);
    if (armor != nullptr) {
        if (itemAdd(object, armor, 1) == 0) {
            armor->flags |= OBJECT_WORN;
            _adjust_ac(object, nullptr, armor);
        }
    }
    if (weapon != nullptr) {
        _invenWieldFunc(object, weapon, HAND_RIGHT, false);
    }
    partyShowLevelUp(object, section, done);
    return true;
}

// Gives the companions their chance of a level-up when the player gains one. Each interval of
// player levels brings one level-up, either at its end or early by a roll. Returns -1 if a
// level-up that was due failed.
int _partyMemberIncLevels()
{
    partyForgetStaleList();
    int rc = 0;
    int playerLevel = pcGetStat(PC_STAT_LEVEL);
    for (size_t index = 1; index < gPartyMembers.size(); index++) {
        Object *object = gPartyMembers[index].object;
        int section = object != nullptr ? partySectionOfPid(object->pid) : -1;
        if (section == -1 || !partyIsCritter(object)) {
            continue;
        }
        debugPrint("\npartyMemberIncLevels: %s", critterGetName(object));
        PartyMemberRules &rules = gPartyMemberDescriptions[section];
        PartyMemberLevelUpState &state = _partyMemberLevelUpInfoList[section];
        // The interval is tested here because the remainder below divides by it. Player levels
        // gained under the section's minimum are not counted at all.
        if (rules.levelUpInterval == 0 || playerLevel < rules.levelMinimum
            || state.levelUpsDone >= rules.levelPidsLength) {
            continue;
        }

        state.playerLevelUpsCounted++;
        int mod = state.playerLevelUpsCounted % rules.levelUpInterval;
        debugPrint("pm: levelMod: %d, Lvl: %d, Early: %d, Every: %d", mod,
            state.playerLevelUpsCounted, state.early, rules.levelUpInterval);
        if (mod == 0) {
            // The level-up of this interval was already taken early. Its end just clears the mark,
            // so the next interval can bring one again.
            if (state.early != 0) {
                state.early = 0;
                continue;
            }
        } else {
            if (state.early != 0) {
                continue;
            }
            int die = randomBetween(0, 100);
            // The chance grows through the interval. With an interval of 3, the first level gives
            // 100 / 3 = 33 and succeeds on a roll of 33 or less, the second gives 66, and the
            // third needs no roll.
            if (mod * 100 / rules.levelUpInterval < die) {
                continue;
            }
            state.early = 1;
        }
        // A companion without its next level goes without it; the others still level.
        if (!partyMemberLevelUp(object, section)) {
            debugPrint("\npartyMemberIncLevels: no next level for %s", critterGetName(object));
            rc = -1;
        }
    }
    return rc;
}

// True for the player as well, who is entry 0.
bool objectIsPartyMember(Object *object)
{
    return object != nullptr && partyMemberListIndex(object) != -1;
}

// Asks whether the pid has a section, not whether the object is in the party. Section 0 counts
// here, unlike in partySectionOfPid.
bool _isPotentialPartyMember(Object *object)
{
    if (object == nullptr) {
        return false;
    }
    for (int index = 0; index < gPartyMemberDescriptionsLength; index++) {
        if (gPartyMemberPids[index] == object->pid) {
            return true;
        }
    }
    return false;
}

int _getPartyMemberCount()
{
    partyForgetStaleList();
    // The player counts as 1 whatever his state; companions who are dead or hidden are left out.
    int count = 1;
    for (size_t index = 1; index < gPartyMembers.size(); index++) {
        if (partyIsLivingVisibleCritter(gPartyMembers[index].object)) {
            count++;
        }
    }
    return count;
}

int partyMemberGetBestSkill(Object *object)
{
    if (!partyIsCritter(object)) {
        return 0;
    }
    int bestSkill = 0;
    int bestValue = 0;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        int value = skillGetValue(object, skill);
        // A tie goes to the lower skill number. 0 also comes back when no value is above 0 or the
        // object is no critter, so it can't be told from skill 0 being best.
        if (value > bestValue) {
            bestSkill = skill;
            bestValue = value;
        }
    }
    return bestSkill;
}

static Object *partyBestInSkill(int skill, int *valuePtr)
{
    partyForgetStaleList();
    Object *best = nullptr;
    int bestValue = 0;
    for (PartySavedScript &entry : gPartyMembers) {
        if (!partyIsVisibleCritter(entry.object)) {
            continue;
        }
        int value = skillGetValue(entry.object, skill);
        // Only a value above 0 can win, and a tie goes to the earlier entry, so the player wins
        // his ties. When nobody qualifies, the object is null and the value 0.
        if (value > bestValue) {
            best = entry.object;
            bestValue = value;
        }
    }
    *valuePtr = bestValue;
    return best;
}

Object *partyMemberGetBestInSkill(int skill)
{
    int value;
    return partyBestInSkill(skill, &value);
}

int partyGetBestSkillValue(int skill)
{
    int value;
    partyBestInSkill(skill, &value);
    return value;
}

// The companions that rest heals, with their wounds.
static int partyRestWound(Object *object)
{
    if (!partyIsLivingVisibleCritter(object)
        || critterGetKillType(object) == PARTY_KILL_TYPE_UNHEALED) {
        return 0;
    }
    int wound = critterGetStat(object, STAT_MAXIMUM_HIT_POINTS)
        - critterGetStat(object, STAT_CURRENT_HIT_POINTS);
    // Never negative, even when current hit points stand above the maximum. Critters that rest
    // does not heal give 0 too, so callers can simply compare wounds.
    return wound > 0 ? wound : 0;
}

bool partyIsAnyoneCanBeHealedByRest()
{
    return partyGetMaxWoundToHealByRest() > 0;
}

// The player is not counted, as the walk starts at entry 1. 0 means no companion needs rest.
int partyGetMaxWoundToHealByRest()
{
    partyForgetStaleList();
    int most = 0;
    for (size_t index = 1; index < gPartyMembers.size(); index++) {
        int wound = partyRestWound(gPartyMembers[index].object);
        if (wound > most) {
            most = wound;
        }
    }
    return most;
}

// Returns a copy, so a caller may add or remove members while going through it. With includeAll
// the hidden and the dead are in it too.
std::vector<Object *> get_all_party_members_objects(bool includeAll)
{
    partyForgetStaleList();
    std::vector<Object *> objects;
    for (PartySavedScript &entry : gPartyMembers) {
        if (includeAll || partyIsLivingVisibleCritter(entry.object)) {
            objects.push_back(entry.object);
        }
    }
    return objects;
}

// The rules of the critter's section; null for null, non-critters and pids without one.
static PartyMemberRules *partyRulesOf(Object *critter)
{
    if (!partyIsCritter(critter)) {
        return nullptr;
    }
    int section = partySectionOfPid(critter->pid);
    return section != -1 ? &(gPartyMemberDescriptions[section]) : nullptr;
}

// Looks up one flag of the critter's section in the array named by the member pointer, whose
// length N the compiler deduces. With shift 1, value 0 reads entry 1; with shift 0, it reads entry
// 0. Values outside the array give false.
template <int N>
static bool partySupports(
    Object *critter, unsigned char (PartyMemberRules::*flags)[N], int value, int shift)
{
    PartyMemberRules *rules = partyRulesOf(critter);
    int index = value + shift;
    if (rules == nullptr || index < 0 || index >= N) {
        return false;
    }
    return (rules->*flags)[index] != 0;
}

bool partyMemberSupportsDisposition(Object *critter, int disposition)
{
    // Dispositions 0..4 only: "none" is not one to choose.
    return disposition >= 0
        && partySupports(critter, &PartyMemberRules::disposition, disposition, 1);
}

bool partyMemberSupportsAreaAttackMode(Object *critter, int mode)
{
    return partySupports(critter, &PartyMemberRules::areaAttackMode, mode, 0);
}

bool partyMemberSupportsRunAwayMode(Object *critter, int mode)
{
    // Mode -1 is accepted here and reads entry 0, the "none" of the list.
    return partySupports(critter, &PartyMemberRules::runAwayMode, mode, 1);
}

bool partyMemberSupportsBestWeapon(Object *critter, int bestWeapon)
{
    return partySupports(critter, &PartyMemberRules::bestWeapon, bestWeapon, 0);
}

bool partyMemberSupportsDistance(Object *critter, int distance)
{
    return partySupports(critter, &PartyMemberRules::distance, distance, 0);
}

bool partyMemberSupportsAttackWho(Object *critter, int attackWho)
{
    return partySupports(critter, &PartyMemberRules::attackWho, attackWho, 0);
}

bool partyMemberSupportsChemUse(Object *critter, int chemUse)
{
    return partySupports(critter, &PartyMemberRules::chemUse, chemUse, 0);
}

// Keeps at most one member added this way: the former one leaves before the new one joins, and
// null just makes it leave. partyMemberRemove and partyMemberForgetObject clear the pointer when
// that object goes.
void partyMemberSetSeamMember(Object *member)
{
    if (gPartySeamMember != nullptr) {
        partyMemberRemove(gPartySeamMember);
    }
    gPartySeamMember = member;
    if (member != nullptr) {
        partyMemberAdd(member);
    }
}
