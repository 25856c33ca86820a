#include "party_member.h"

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
    return 0;
}
