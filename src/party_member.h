#pragma once
// Party members. Until the party issue only what the object store calls exists.
struct Object;

int partyMemberAdd(Object *object);        // seam: 0
int partyMemberRemove(Object *object);     // seam: nobody is a member, so -1
bool objectIsPartyMember(Object *object);  // seam: false
int _partyMemberIncLevels();               // seam: no member levels up; 0
int _partyMemberClear();                   // seam: the player alone again; 0
// Seams around a map change, with the player alone in the party: nothing to prepare, recover,
// save or place. 0.
int _partyMemberPrepLoad();
int _partyMemberRecoverLoad();
int _partyMemberSaveProtos();
int _partyMemberPrepItemSaveAll();
int _partyMemberSyncPosition();

// The skill 0..17 with the critter's highest value, the lowest number on ties; 0 when no value
// is above 0 and for non-critters.
int partyMemberGetBestSkill(Object *object);
// Seam until the party issue: the party is the player alone, plus the member a test names. The
// visible critter member with the highest value in skill (the first on ties); null when no value
// is above 0.
Object *partyMemberGetBestInSkill(int skill);
// For tests, until the party issue: a member besides the player; null or _partyMemberClear
// takes it away.
void partyMemberSetSeamMember(Object *member);
