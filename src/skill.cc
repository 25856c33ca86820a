#include "skill.h"

#include "object.h"
#include "proto.h"
#include "random.h"
#include "stat.h"

static int gTaggedSkills[SKILL_TAG_SLOTS] = { -1, -1, -1, -1 };  // -1 empty
static SkillRollProbe *gSkillRollProbe;

int protoCritterDataResetSkills(CritterProtoData *data)
{
    for (int skill = 0; skill < PROTO_SKILL_COUNT; skill++) {
        data->skills[skill] = 0;
    }
    return 0;
}

void skillsReset()
{
    for (int &slot : gTaggedSkills) {
        slot = -1;
    }
}

void skillsSetTagged(const int *skills, int count)
{
    for (int index = 0; index < count && index < SKILL_TAG_SLOTS; index++) {
        gTaggedSkills[index] = skills[index];
    }
}

void skillsGetTagged(int *skills, int count)
{
    for (int index = 0; index < count && index < SKILL_TAG_SLOTS; index++) {
        skills[index] = gTaggedSkills[index];
    }
}

int skillGetValue(Object *critter, int skill)
{
    if (skill < 0 || skill >= SKILL_COUNT) {
        return -5;
    }
    Proto *proto;
    if (critter == nullptr || pidGetType(critter->pid) != PROTO_TYPE_CRITTER
        || protoGetProto(critter->pid, &proto) == -1) {
        return 0;
    }
    return proto->critter.data.skills[skill];
}

int skillRoll(Object *critter, int skill, int modifier, int *howMuch)
{
    if (gSkillRollProbe != nullptr) {
        return gSkillRollProbe(critter, skill, modifier, howMuch);
    }
    if (skill < 0 || skill >= SKILL_COUNT) {
        return ROLL_FAILURE;
    }
    int value = skillGetValue(critter, skill);
    return randomRoll(value + modifier, critterGetStat(critter, STAT_CRITICAL_CHANCE), howMuch);
}

void skillsSetRollProbe(SkillRollProbe *probe)
{
    gSkillRollProbe = probe;
}
