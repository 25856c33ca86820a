#include "party_member.h"

#include "object.h"
#include "proto.h"
#include "skill.h"

static Object *gPartySeamMember;  // a member besides the player, set by tests

int partyMemberAdd(Object *object)
{
    (void)object;
    return 0;
}

int partyMemberRemove(Object *object)
{
    (void)object;
    return -1;
}

bool objectIsPartyMember(Object *object)
{
    (void)object;
    return false;
}

int _partyMemberIncLevels()
{
    return 0;
}

int _partyMemberClear()
{
    gPartySeamMember = nullptr;
    return 0;
}

int _partyMemberPrepLoad()
{
    return 0;
}

int _partyMemberRecoverLoad()
{
    return 0;
}

int _partyMemberSaveProtos()
{
    return 0;
}

int _partyMemberPrepItemSaveAll()
{
    return 0;
}

int _partyMemberSyncPosition()
{
    return 0;
}

int partyMemberGetBestSkill(Object *object)
{
    if (object == nullptr || pidGetType(object->pid) != PROTO_TYPE_CRITTER) {
        return 0;
    }
    int bestSkill = 0;
    int bestValue = 0;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        int value = skillGetValue(object, skill);
        if (value > bestValue) {
            bestSkill = skill;
            bestValue = value;
        }
    }
    return bestSkill;
}

Object *partyMemberGetBestInSkill(int skill)
{
    Object *members[] = { gDude, gPartySeamMember };
    Object *best = nullptr;
    int bestValue = 0;
    for (Object *member : members) {
        if (member == nullptr || (member->flags & OBJECT_HIDDEN) != 0
            || pidGetType(member->pid) != PROTO_TYPE_CRITTER) {
            continue;
        }
        int value = skillGetValue(member, skill);
        if (value > bestValue) {
            best = member;
            bestValue = value;
        }
    }
    return best;
}

void partyMemberSetSeamMember(Object *member)
{
    gPartySeamMember = member;
}
