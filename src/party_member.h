#pragma once
// Party members: the companions' rules of "data\party.txt", the party list, adding and removing
// members, carrying the members' scripts and local variables and their carried items' scripts
// across map changes, the save record, companion level-ups, duplicates, and the queries.
#include <vector>

struct Object;
struct XFile;

// + the pid's index: a member's script number (older games gave it as the member's id too)
static constexpr int PARTY_MEMBER_ID_BASE = 18000;
static constexpr int PARTY_ITEM_ID_BASE = 20000;  // carried items' first script number
static constexpr int PARTY_MEMBER_LEVEL_PIDS = 6;
static constexpr int PARTY_MEMBER_EXTRA_ROOM = 20;  // list room beyond the section count
static constexpr unsigned int PARTY_MEMBER_OBJECT_FLAGS = 0x404;
static constexpr int PARTY_MEMBER_SCRIPT_FLAGS = 0x18;

// One section of party.txt each, row 0 the player's (the perks and the AI save rows follow them).
extern int *gPartyMemberPids;  // the sections' "party_member_pid"
extern int gPartyMemberDescriptionsLength;

int partyMembersInit();    // 0, or -1 when party.txt is missing
void partyMembersReset();  // clears the level-up states
void partyMembersExit();   // safe twice
// Save slot 23, big-endian int32: count, item count, the members' ids after the player, the
// level-up state of each section after the player's. The load finds the members on the map.
int partyMembersSave(XFile *stream);
int partyMembersLoad(XFile *stream);

// 0 also for a member already listed or a pid already in the party; -1 when full or prepared.
int partyMemberAdd(Object *object);
// -1 for null, a non-member, the player, or a prepared party.
int partyMemberRemove(Object *object);
// The object is being freed: the party and the carried items' saved scripts drop it.
void partyMemberForgetObject(Object *object);
int _partyMemberPrepSave();
int _partyMemberUnPrepSave();
int _partyMemberPrepLoad();  // -1 when already prepared
int _partyMemberPrepItemSaveAll();
int _partyMemberRecoverLoad();  // -1 when not prepared
// A map change refused after the prep: the party as it was before it. -1 when not prepared.
int partyMemberPrepUndo();
// The script id a member keeps from map to map (the player's is the player's script's).
int partyMemberScriptId(const Object *object);
int _partyMemberClear();  // the player alone again
// Writes every member's prototype file whole or not at all; -1 when any was not written.
int _partyMemberSaveProtos();
int partyFixMultipleMembers();
int _partyMemberSyncPosition();
int _partyMemberRestingHeal(int hours);  // 1, or 0 under 3 hours
// After a player level-up. 0, or -1 when a companion's due level-up could not be made (the
// others still level).
int _partyMemberIncLevels();

Object *partyMemberFindByPid(int pid);  // the player included; null when none
bool objectIsPartyMember(Object *object);
bool _isPotentialPartyMember(Object *object);
int _getPartyMemberCount();  // the player and the living, visible critter members
// The skill 0..17 with the critter's highest value, the lowest number on ties; 0 when no value
// is above 0 and for non-critters.
int partyMemberGetBestSkill(Object *object);
// Over the visible critter members (the player included): the one highest in skill (the first on
// ties) and that value; null and 0 when no value is above 0.
Object *partyMemberGetBestInSkill(int skill);
int partyGetBestSkillValue(int skill);
bool partyIsAnyoneCanBeHealedByRest();
int partyGetMaxWoundToHealByRest();
// In list order; without includeAll only the living, visible critters.
std::vector<Object *> get_all_party_members_objects(bool includeAll);

// The flag of an AI option value in the critter's section; false for null, non-critters, pids
// without a section and values outside the option's range.
bool partyMemberSupportsDisposition(Object *critter, int disposition);  // 0..4
bool partyMemberSupportsAreaAttackMode(Object *critter, int mode);      // 0..4
bool partyMemberSupportsRunAwayMode(Object *critter, int mode);         // -1..5
bool partyMemberSupportsBestWeapon(Object *critter, int bestWeapon);    // 0..7
bool partyMemberSupportsDistance(Object *critter, int distance);        // 0..4
bool partyMemberSupportsAttackWho(Object *critter, int attackWho);      // 0..4
bool partyMemberSupportsChemUse(Object *critter, int chemUse);          // 0..5

// For tests: adds a member (null: removes the one added before).
void partyMemberSetSeamMember(Object *member);
