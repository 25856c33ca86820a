#pragma once
// Party members. Until the party issue only what the object store calls exists.
struct Object;

int partyMemberAdd(Object *object);        // seam: 0
int partyMemberRemove(Object *object);     // seam: nobody is a member, so -1
bool objectIsPartyMember(Object *object);  // seam: false
int _partyMemberIncLevels();               // seam: no member levels up; 0
int _partyMemberClear();                   // seam: the party is the player alone already; 0
// Seams around a map change, with the player alone in the party: nothing to prepare, recover,
// save or place. 0.
int _partyMemberPrepLoad();
int _partyMemberRecoverLoad();
int _partyMemberSaveProtos();
int _partyMemberPrepItemSaveAll();
int _partyMemberSyncPosition();
