// A script is followed by its record through a run, not by its number or by its self's address:
// a join gives the number to another record, and a freed self's record goes to the next object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "scripting_fixture.h"
#include "scripts.h"

namespace {

class ScriptsFollowTest : public ScriptingFixture { };

// The self is freed in its procedure and its record goes at once to a new critter with a script
// of its own: the run does not take that script for the one it ran.
TEST_F(ScriptsFollowTest, ASelfFreedInItsProcedureIsNotTakenForTheObjectInItsRecord)
{
    const int pid = addCritterProto();
    Object *self = placeCritter(pid);
    const int sid = addScript(SCRIPT_TYPE_CRITTER, self);
    Object *other = nullptr;
    int otherSid = -1;
    scripting_fixture::gHook = [&](int, int) {
        // Once: the destruction runs the script again.
        if (other != nullptr) {
            return;
        }
        other = self;
        ASSERT_EQ(objectDestroy(self, nullptr), 0);
        other = placeCritter(pid);
        otherSid = addScript(SCRIPT_TYPE_CRITTER, other);
    };
    int followed = sid;
    EXPECT_EQ(scriptExecProcFollowing(&followed, SCRIPT_PROC_TIMED), 0);
    ASSERT_EQ(other, self) << "the freed record did not go to the next object";
    EXPECT_EQ(followed, -1);
    Script *script;
    ASSERT_EQ(scriptGetScript(otherSid, &script), 0);
    EXPECT_EQ(script->self, other);
}

// A critter joins the party in the map-update run: its script takes the party's number of its
// pid, and the critter that held that number takes another. Each record runs once all the same.
TEST_F(ScriptsFollowTest, AJoinInTheMapUpdateRunRunsEveryRecordOnce)
{
    const int pid = addCritterProto();
    mDir.write("data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID)
            + "\n[Party Member 1]\nparty_member_pid=" + std::to_string(pid) + "\n");
    ASSERT_EQ(partyMembersInit(), 0);
    const int partyNumber = (SCRIPT_TYPE_CRITTER << 24) | (18000 + (pid & 0xFFFFFF));
    Object *joining = placeCritter(pid, 20300);
    Object *holder = placeCritter(pid, 20302);
    const int joiningSid = addScript(SCRIPT_TYPE_CRITTER, joining);
    Script *script;
    ASSERT_EQ(scriptGetScript(addScript(SCRIPT_TYPE_CRITTER, holder), &script), 0);
    script->sid = partyNumber;
    holder->sid = partyNumber;
    // Only records that have run take part in the run.
    for (int sid : { joiningSid, partyNumber }) {
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TIMED), 0);
    }
    scripting_fixture::gMarks.clear();
    scripting_fixture::gHook = [&](int sid, int) {
        if (sid == joiningSid) {
            ASSERT_EQ(partyMemberAdd(joining), 0);
        }
    };

    scriptsExecMapUpdateScripts(SCRIPT_PROC_TIMED);

    ASSERT_EQ(joining->sid, partyNumber);
    ASSERT_NE(holder->sid, partyNumber);
    std::vector<int> ran;
    for (const scripting_fixture::Mark &mark : scripting_fixture::gMarks) {
        ran.push_back(mark.sid);
    }
    EXPECT_EQ(ran, (std::vector<int> { partyNumber, holder->sid }));
    ASSERT_EQ(partyMemberRemove(joining), 0);
    _partyMemberClear();
    partyMembersExit();
}

}  // namespace
