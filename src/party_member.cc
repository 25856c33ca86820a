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
