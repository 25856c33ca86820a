// The game opcode library: its table and registration, the conventions every handler follows
// (null objects, fatal argument types, one result on every path, the busy and stop flags), and
// the script context, variable, message and timer opcodes.
#include <set>
#include <string.h>

#include <gtest/gtest.h>

#include "combat.h"
#include "game.h"
#include "interpreter_extra.h"
#include "opcodes_fixture.h"
#include "party_member.h"

using namespace opcodes_fixture;

namespace {

// The opcode must be one the table holds. A function with a return value cannot use ASSERT, so a
// miss is recorded as a failure and execution still goes on to the dereference.
const GameOpcode &entry(int opcode)
{
    const GameOpcode *found = intExtraFindOpcode(opcode);
    EXPECT_NE(found, nullptr);
    return *found;
}

}  // namespace

// Adds a critter prototype, made on demand, to the scripting world of the base fixture, so that
// tests can place critters by tile alone.
class OpcodesCoreTest : public OpcodesFixture {
protected:
    // Makes the prototype on the first call and hands the same one back afterwards, with 0
    // standing for "not made yet". The test framework builds a new fixture object for each test,
    // so the cached pid does not pass from one test to the next.
    int critterPid()
    {
        if (mCritterPid == 0) {
            mCritterPid = addCritterProto();
        }
        return mCritterPid;
    }

    // Tests that need several critters at once pass different tiles, such as 20100 and 20102, so
    // that the critters stand apart.
    Object *newCritter(int tile = 20100)
    {
        return placeCritter(critterPid(), tile);
    }

    int mCritterPid = 0;
};

// Walks the table by position. An entry's index fixes its number (entry 0 is GAME_OPCODE_FIRST,
// entry 1 the next), so a row inserted or dropped in the middle shifts the rows after it and fails
// here.
TEST_F(OpcodesCoreTest, TableCoversTheRangeAndEveryBuiltHandlerIsRegistered)
{
    const GameOpcode *table = intExtraGetOpcodes();
    std::set<std::string> names;
    for (int index = 0; index < GAME_OPCODE_COUNT; index++) {
        const GameOpcode &each = table[index];
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.opcode, GAME_OPCODE_FIRST + index);
        EXPECT_EQ(intExtraFindOpcode(each.opcode), &each);
        // strspn gives the length of the leading run of permitted letters, which equals the full
        // length when no other letter occurs. "oii" gives 3 of 3, while "oxi" would stop at 1 of
        // 3. An empty argument list gives 0 of 0 and passes.
        EXPECT_EQ(strspn(each.arguments, "iosv"), strlen(each.arguments));
        // A result of 0 declares that the opcode pushes nothing; otherwise it is one letter from
        // the same set as the arguments.
        EXPECT_TRUE(each.result == 0 || strchr("iosv", each.result) != nullptr);
        // Entries may have no handler. Those still need a number, a name and valid letters, but
        // there is nothing to compare with the interpreter's registration.
        if (each.handler != nullptr) {
            EXPECT_EQ(interpreterGetOpcodeHandler(each.opcode), each.handler);
        }
        // 0x80DD carries the same name as 0x80D0, so it is kept out of the duplicate check; the
        // end of the test compares that pair on its own. insert().second is false when the name
        // was already in the set.
        if (each.opcode != 0x80DD) {
            EXPECT_TRUE(names.insert(each.name).second) << "registered twice";
        }
    }
    // One step outside either end must be not found, which catches an off-by-one in the range
    // check of the lookup.
    EXPECT_EQ(intExtraFindOpcode(GAME_OPCODE_FIRST - 1), nullptr);
    EXPECT_EQ(intExtraFindOpcode(GAME_OPCODE_LAST + 1), nullptr);

    const GameOpcode &first = entry(0x80D0);
    const GameOpcode &second = entry(0x80DD);
    EXPECT_STREQ(first.name, "opAttackComplex");
    EXPECT_STREQ(second.name, first.name);
    EXPECT_EQ(second.handler, first.handler);
    EXPECT_STREQ(second.arguments, first.arguments);
}

// Each built handler pushes exactly its declared results, with good arguments and with every
// object argument the null object.
TEST_F(OpcodesCoreTest, EveryHandlerPushesItsDeclaredResults)
{
    int itemPid = addItemProto(ITEM_TYPE_MISC, 1);
    // The first pass gives real objects and the second gives 0 for each object argument, so a
    // handler's early return for a null object is held to the same stack rule as its normal path.
    for (bool nullObjects : { false, true }) {
        for (int index = 0; index < GAME_OPCODE_COUNT; index++) {
            const GameOpcode &each = intExtraGetOpcodes()[index];
            if (each.handler == nullptr) {
                continue;
            }
            SCOPED_TRACE(std::string(each.name) + (nullObjects ? " with nulls" : " with objects"));
            gDepths.clear();
            // Each opcode gets a new owner on its own tile, because the handler under test may
            // destroy, move or change the object it is given.
            Object *owner = newCritter(20100 + index);
            // The arguments go between two depth readings, so the difference shows whether the
            // handler took them all. With arguments "oi" and a result, the stack grows by 2,
            // shrinks by 2 and grows by 1, a difference of 1. An argument left behind would make
            // it 2.
            run(nullptr, [&](IntAssembler &a) {
                a.op(OP_DEPTH);
                // Letters are pushed from left to right, so the first declared argument lies
                // deepest on the stack.
                for (const char *kind = each.arguments; *kind != '\0'; kind++) {
                    switch (*kind) {
                        case 'o':
                            if (nullObjects) {
                                a.push(0);
                            } else {
                                // Each object argument its own: an item held by the owner after
                                // the first.
                                pushObject(
                                    a, kind == each.arguments ? owner : give(owner, itemPid));
                            }
                            break;
                        case 's':
                            a.push("x");
                            break;
                        // Takes both 'i' and 'v': an integer will do for an argument that accepts
                        // more than one type.
                        default:
                            a.push(1);
                            break;
                    }
                }
                a.op((uint16_t)each.opcode);
                a.op(OP_DEPTH);
            });
            // A handler that ended its program with a fatal error would never reach the second
            // OP_DEPTH, leaving one reading. This must hold before gDepths[1] is read.
            ASSERT_EQ(gDepths.size(), 2u);
            EXPECT_EQ(gDepths[1] - gDepths[0], each.result != 0 ? 1 : 0);
            // Party members outlive the map: let the owner go with it.
            if (objectIsLive(owner) && objectIsPartyMember(owner)) {
                partyMemberRemove(owner);
            }
        }
    }
}

TEST_F(OpcodesCoreTest, ZeroIsTheNullObjectAndOtherValuesAreFatal)
{
    {
        // The capture lives in its own block so that it has ended before the loop below starts
        // captures of its own.
        DebugCapture capture;
        run(nullptr, [](IntAssembler &a) {
            a.op(0x8100, { 0 }).op(OP_RECORD);  // opGetObjectPid
        });
        EXPECT_EQ(recordedInts(), std::vector<int>({ -1 }));
        EXPECT_TRUE(capture.contains("op_obj_pid: obj is NULL"));
    }

    // A non-zero integer and a string are both wrong types for an object argument. Unlike 0, they
    // must end the program instead of giving the handler's failure value.
    const IntAssembler::Arg wrong[] = { 5, "text" };
    for (const IntAssembler::Arg &argument : wrong) {
        SCOPED_TRACE(argument.kind);
        gRecorded.clear();
        DebugCapture capture;
        // OP_RECORD follows the opcode, so an empty gRecorded proves that the program stopped
        // there. A handler that pushed -1 and went on would leave one entry.
        run(nullptr, [&](IntAssembler &a) { a.push(argument).op(0x8100).op(OP_RECORD); });
        EXPECT_TRUE(gRecorded.empty());
        EXPECT_TRUE(capture.contains("Error during execution"));
    }
}

TEST_F(OpcodesCoreTest, DestroyedAndForgedObjectsReadAsNull)
{
    // Destroyed before pushObject takes its pointer, so the value is made from an object that has
    // already ended. The next test covers the other case, a reference taken while the object
    // lived.
    Object *gone = newCritter();
    ASSERT_EQ(objectDestroy(gone, nullptr), 0);
    // Readable memory that was never an object. The handlers have to reject the pointer by
    // checking it against the live objects, not by what they find behind it.
    static int notAnObject[64];

    for (void *pointer : { (void *)gone, (void *)notAnObject }) {
        gRecorded.clear();
        DebugCapture capture;
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, pointer).op(0x8100).op(OP_RECORD);                  // opGetObjectPid
            // A second opcode with further arguments shows that the -1 is not peculiar to one
            // handler, and that the program keeps running after the first null object.
            pushObject(a, pointer).push(1).push(2).op(0x80CB).op(OP_RECORD);  // opSetCritterStat
        });
        EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1 }));
        EXPECT_TRUE(capture.contains("op_obj_pid: obj is NULL"));
    }
}

// A reference kept past its object's end, its record now the new object's: comparisons and
// truth tests answer for it as for the null object, in both dispatches.
TEST_F(OpcodesCoreTest, StaleReferenceComparesAndTestsAsTheNullObject)
{
    Object *old = newCritter(20100);
    // Stored by hand because pushObject takes its value when the program is assembled, which here
    // would be after the record has passed to the new object. SetUp emptied gPointers, so this
    // entry has index 0, the one that the stale pushes below ask for.
    opcodes_fixture::gPointers.push_back(ProgramValue(old));  // taken while it lives
    ASSERT_EQ(objectDestroy(old, nullptr), 0);
    Object *fresh = newCritter(20102);
    // The whole test rests on both objects sharing one address. With different addresses "stale ==
    // new" would be 0 just from comparing pointers, and nothing would be learnt about the
    // reference's age.
    ASSERT_EQ(fresh, old) << "the store hands a freed record to the next object";

    using Body = std::function<void(IntAssembler &)>;
    auto stale = [](IntAssembler &a) { a.op(OP_PUSH_POINTER, { 0 }); };
    auto live = [fresh](IntAssembler &a) { pushObject(a, fresh); };
    // The left operand is pushed first and so lies deeper, which decides the direction of the
    // ordered comparisons. The returned lambda copies its operands because it is called after this
    // function has ended.
    auto binary = [](Body left, Body right, uint16_t op) {
        return [=](IntAssembler &a) {
            left(a);
            right(a);
            a.op(op);
        };
    };
    auto zero = [](IntAssembler &a) { a.push(0); };
    auto one = [](IntAssembler &a) { a.push(1); };
    // The branch's answer: 1 when the body would run.
    auto branch = [](Body condition, uint16_t op) {
        // The skip address is pushed before the condition, so the branch finds the condition on
        // top. A false condition jumps to skip and pushes 0; a true one falls through, pushes 1
        // and jumps past the 0. Either way one answer is left for OP_RECORD.
        return [=](IntAssembler &a) {
            IntAssembler::Label skip = a.newLabel();
            IntAssembler::Label end = a.newLabel();
            a.push(skip);
            condition(a);
            a.op(op);
            // OP_WHILE leaves the skip address on the stack when the condition holds, as a loop
            // body would expect, so it is dropped here. OP_IF needs no such step.
            if (op == OP_WHILE) {
                a.op(OP_POP);
            }
            a.push(1).jump(end);
            a.bind(skip).push(0);
            a.bind(end);
        };
    };
    // The reference in local 0, tested by an expression the translation fuses.
    auto fusedIfEqualsZero = [](IntAssembler &a) {
        IntAssembler::Label skip = a.newLabel();
        IntAssembler::Label end = a.newLabel();
        // The first value pushed in the procedure becomes local 0, which push(0) and OP_FETCH then
        // read back. It stays beneath the answer, so OP_RECORD pops the answer alone.
        a.op(OP_PUSH_POINTER, { 0 });
        a.push(skip).push(0).op(OP_FETCH).push(0).op(OP_EQUAL).op(OP_IF);
        a.push(1).jump(end);
        a.bind(skip).push(0);
        a.bind(end);
    };

    // The expected answers are those that the integer 0 would give in place of the stale
    // reference. "stale < new" is 0 against a non-zero pointer, so 1, and "new <= stale" is the
    // reverse, so 0.
    const struct {
        const char *name;
        Body body;
        int stale;  // the answer with the stale reference
    } cases[] = {
        { "stale == new", binary(stale, live, OP_EQUAL), 0 },
        { "stale != new", binary(stale, live, OP_NOT_EQUAL), 1 },
        { "stale == 0", binary(stale, zero, OP_EQUAL), 1 },
        { "0 != stale", binary(zero, stale, OP_NOT_EQUAL), 0 },
        { "stale < new", binary(stale, live, OP_LESS), 1 },
        { "new <= stale", binary(live, stale, OP_LESS_EQUAL), 0 },
        { "stale > 0", binary(stale, zero, OP_GREATER), 0 },
        { "stale >= new", binary(stale, live, OP_GREATER_EQUAL), 0 },
        { "!stale",
            [=](IntAssembler &a) {
                stale(a);
                a.op(OP_NOT);
            },
            1 },
        { "stale and 1", binary(stale, one, OP_AND), 0 },
        { "0 or stale", binary(zero, stale, OP_OR), 0 },
        { "if (stale)", branch(stale, OP_IF), 0 },
        { "while (stale)", branch(stale, OP_WHILE), 0 },
        { "if (stale == 0), fused", fusedIfEqualsZero, 1 },
    };

    for (bool reference : { false, true }) {
        // The choice of dispatch is made for the interpreter as a whole, not for one program, so
        // it has to be put back after the loop.
        interpreterSetReferenceDispatch(reference);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reference ? ", reference" : ", translated"));
            gRecorded.clear();
            run(nullptr, [&](IntAssembler &a) {
                c.body(a);
                a.op(OP_RECORD);
            });
            EXPECT_EQ(recordedInts(), std::vector<int>({ c.stale }));
        }
    }
    interpreterSetReferenceDispatch(false);

    // The new object itself is no null object.
    gRecorded.clear();
    // The counterpart to the table: a live reference equals itself (1), passes an if (1) and
    // differs from 0 (0). An interpreter that took every pointer for null would pass the cases
    // above and fail here.
    run(nullptr, [&](IntAssembler &a) {
        binary(live, live, OP_EQUAL)(a);
        a.op(OP_RECORD);
        branch(live, OP_IF)(a);
        a.op(OP_RECORD);
        binary(live, zero, OP_EQUAL)(a);
        a.op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 1, 1, 0 }));
}

TEST_F(OpcodesCoreTest, DestroyingTheSelfObjectStopsTheProgramAfterThatOpcode)
{
    Object *self = newCritter();
    run(self, [&](IntAssembler &a) {
        // The opcode after which the program must stop. The push and record that follow would
        // leave an entry in gRecorded if it ran on. The helper run also expects scriptExecProc to
        // give 0, so such a stop does not count as a failure.
        pushObject(a, self).op(0x80F4);  // opDestroyObject
        a.push(1).op(OP_RECORD);
    });
    EXPECT_TRUE(gRecorded.empty());
    EXPECT_FALSE(objectIsLive(self));
}

TEST_F(OpcodesCoreTest, CarriedSelfObjectIsHiddenNotDestroyed)
{
    Object *owner = newCritter();
    // The script belongs to an item in a critter's inventory, which is what sets this case apart
    // from the previous test, where self stood on the map.
    Object *self = give(owner, addItemProto(ITEM_TYPE_MISC, 1));
    int sid = run(self, [&](IntAssembler &a) {
        pushObject(a, self).op(0x80F4);
        a.push(1).op(OP_RECORD);
    });
    (void)sid;
    EXPECT_TRUE(gRecorded.empty());
    // An ASSERT, since the lines below read fields of the object. The item is detached from its
    // script and taken out of its owner's inventory, and its flags hide it and keep it out of
    // saves.
    ASSERT_TRUE(objectIsLive(self));
    EXPECT_EQ(self->sid, -1);
    EXPECT_EQ(self->flags & (OBJECT_HIDDEN | OBJECT_NOT_SAVED), OBJECT_HIDDEN | OBJECT_NOT_SAVED);
    EXPECT_EQ(itemGetQuantity(owner, self), 0);
}

// A handler that runs other scripts marks its program busy: they cannot start it again, and the
// mark goes even when one of them ends in a fatal error.
TEST_F(OpcodesCoreTest, NestedRunOfABusyProgramDoesNothing)
{
    Object *caller = newCritter(20100);
    Object *victim = newCritter(20102);
    // The caller destroys the victim, whose destroy procedure runs inside that opcode. The hook
    // there tries to start the caller's talk procedure, then the victim fails with a fatal error.
    // The caller must still come back to OP_FLAGS.
    int callerSid = addProgramScript(caller,
        { { "start",
              [&](IntAssembler &a) {
                  pushObject(a, victim).op(0x80F4);  // opDestroyObject
                  a.op(OP_FLAGS);
              } },
            { "talk_p_proc", [](IntAssembler &a) {
                 a.op(scripting_fixture::OP_MARK, { SCRIPT_PROC_TALK });
             } } });
    addProgramScript(victim,
        { { "start", [](IntAssembler &) {} },
            { "destroy_p_proc", [](IntAssembler &a) {
                 a.op(scripting_fixture::OP_HOOK);
                 a.push("not a number").op(0x80AF);  // opSuccess: fatal
             } } });
    // Starts at 1 so that a hook which was never called cannot pass for a skipped run, which gives
    // 0.
    int nested = 1;
    scripting_fixture::gHook = [&](int, int) {
        nested = scriptExecProc(callerSid, SCRIPT_PROC_TALK);
    };

    DebugCapture capture;
    ASSERT_EQ(scriptExecProc(callerSid, SCRIPT_PROC_START), 0);
    EXPECT_EQ(nested, 0);  // skipped
    // A skipped run and a completed one both give 0, so the absence of a mark is what shows that
    // the talk procedure did not run.
    EXPECT_TRUE(markedParams(SCRIPT_PROC_TALK).empty());
    EXPECT_TRUE(capture.contains("Error during execution"));
    // One entry means the caller continued after the victim's fatal error, and its flags at that
    // point no longer hold the waiting bit.
    ASSERT_EQ(gFlags.size(), 1u);
    EXPECT_EQ(gFlags[0] & PROGRAM_IS_WAITING, 0);
    EXPECT_FALSE(objectIsLive(victim));

    // Not busy any more: the same procedure runs now.
    EXPECT_EQ(scriptExecProc(callerSid, SCRIPT_PROC_TALK), 0);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TALK).size(), 1u);
}

TEST_F(OpcodesCoreTest, ContextReadsTheCallingScript)
{
    Object *self = newCritter(20100);
    Object *source = newCritter(20102);
    Object *target = newCritter(20104);
    // Built with addProgramScript and not with run, because the source, target, fixed parameter
    // and action must be set on the script after it exists and before it executes.
    int sid = addProgramScript(self, { { "start", [](IntAssembler &a) {
                                            a.op(0x80BC).op(OP_RECORD);  // opGetSelf
                                            a.op(0x80BD).op(OP_RECORD);  // opGetSource
                                            a.op(0x80BE).op(OP_RECORD);  // opGetTarget
                                            a.op(0x80C0).op(OP_RECORD);  // opGetObjectBeingUsed
                                            a.op(0x80BF).op(OP_RECORD);  // opGetDude
                                            a.op(0x80C7).op(OP_RECORD);  // opGetScriptAction
                                            a.op(0x80F7).op(OP_RECORD);  // opGetFixedParam
                                            a.op(0x80FA).op(OP_RECORD);  // opGetActionBeingUsed
                                            a.op(0x80B1, { 0 }).op(OP_RECORD);  // opHowMuch
                                            // This opcode and the next push nothing, so their
                                            // effect is read from the script record afterwards and
                                            // the count of recorded values stays at 9.
                                            a.op(0x80B9);                       // opScriptOverrides
                                            a.op(0x80A2, { 77 });               // opScrReturn
                                        } } });
    scriptSetObjects(sid, source, target);
    scriptSetFixedParam(sid, 12);
    scriptSetActionBeingUsed(sid, 3);
    Script *script;
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    script->howMuch = 9;
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);

    ASSERT_EQ(gRecorded.size(), 9u);
    EXPECT_EQ(recordedObject(0), self);
    EXPECT_EQ(recordedObject(1), source);
    EXPECT_EQ(recordedObject(2), target);
    EXPECT_EQ(recordedObject(3), target);
    EXPECT_EQ(recordedObject(4), gDude);
    // recordedInts covers the five object entries too, whose integer reading means nothing here.
    // The comparison therefore starts at index 5.
    std::vector<int> ints = recordedInts();
    EXPECT_EQ(std::vector<int>(ints.begin() + 5, ints.end()),
        std::vector<int>({ SCRIPT_PROC_START, 12, 3, 9 }));
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    EXPECT_EQ(script->returnValue, 77);
    EXPECT_EQ(script->overrides, 1);
}

TEST_F(OpcodesCoreTest, GameVariableHoldsAnObjectThenANumber)
{
    mDir.write("data/obrin13.gam", "GAME_GLOBAL_VARS:\nGVAR_0 := 0;\nGVAR_1 := 4;\n");
    ASSERT_EQ(gameLoadGlobalVars(), 0);
    Object *object = newCritter();
    Object *gone = newCritter(20102);
    // Destroys the object while the program is running. It must still be alive when the body is
    // assembled, so that the value stored in variable 0 is a reference to a live object.
    scripting_fixture::gHook = [&](int, int) { objectDestroy(gone, nullptr); };
    run(nullptr, [&](IntAssembler &a) {
        a.push(1);
        pushObject(a, object).op(0x80C6);  // opSetGlobalVar
        a.op(0x80C5, { 1 }).op(OP_RECORD);
        // Writing a number over an object must also clear the pointer kept for that variable,
        // which the check of gameGetGlobalPointer(1) confirms.
        a.op(0x80C6, { 1, 5 });
        a.op(0x80C5, { 1 }).op(OP_RECORD);
        a.push(0);
        pushObject(a, gone).op(0x80C6);
        a.op(scripting_fixture::OP_HOOK);
        a.op(0x80C5, { 0 }).op(OP_RECORD);
    });
    ASSERT_EQ(gRecorded.size(), 3u);
    EXPECT_EQ(recordedObject(0), object);
    // The type is checked along with the number, because recordedInts would also turn a leftover
    // pointer into some integer.
    EXPECT_EQ(gRecorded[1].value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(gRecorded[1].value.integerValue, 5);
    EXPECT_EQ(gameGetGlobalPointer(1), nullptr);
    // The object stored in variable 0 was destroyed meanwhile: it reads as the null object.
    EXPECT_EQ(gRecorded[2].value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(gRecorded[2].value.integerValue, 0);
    gameFreeGlobalVars();

    DebugCapture capture;
    gRecorded.clear();
    // The variables have just been freed, so an index that was valid a moment ago now gives -1 and
    // a log line, and the program goes on.
    run(nullptr, [](IntAssembler &a) { a.op(0x80C5, { 1 }).op(OP_RECORD); });
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1 }));
    EXPECT_TRUE(capture.contains("op_global_var: no global vars found!"));
}

TEST_F(OpcodesCoreTest, VariablesThatCannotBeReadGiveMinusOne)
{
    Object *self = newCritter();
    // run lists its program with local_vars=0, so even index 0 is out of range for the local
    // variable read.
    run(self, [](IntAssembler &a) {
        a.op(0x80C1, { 0 }).op(OP_RECORD);  // opGetLocalVar: the script has no variables
        a.op(0x80C3, { 0 }).op(OP_RECORD);  // opGetMapVar: no map variables
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1 }));
}

TEST_F(OpcodesCoreTest, MessageStringOfANegativeLineIsErrorWithoutALogLine)
{
    DebugCapture capture;
    // Line -1 gives the text "Error" as an ordinary string result, so a script that uses it
    // carries on.
    run(nullptr, [](IntAssembler &a) { a.op(0x8105, { 1, -1 }).op(OP_RECORD); });
    ASSERT_EQ(gRecorded.size(), 1u);
    EXPECT_EQ(gRecorded[0].text, "Error");
    EXPECT_FALSE(capture.contains("No message file"));
}

TEST_F(OpcodesCoreTest, DisplayMessageReachesTheMonitorWithTheDebugSettingOff)
{
    // The setting is shared by the whole process. It is restored at the end, which is reached even
    // after a failed check because this test uses EXPECT throughout.
    bool shown = settings.debug.show_script_messages;
    settings.debug.show_script_messages = false;
    DebugCapture capture;
    run(nullptr, [](IntAssembler &a) {
        a.op(0x80B8, { "Hello there" });
        a.op(0x8154, { "quiet" });  // opDebugMessage
    });
    EXPECT_TRUE(monitorShows("Hello there"));
    EXPECT_FALSE(capture.contains("Hello there"));
    EXPECT_FALSE(capture.contains("quiet"));
    settings.debug.show_script_messages = shown;
}

// Script timers go; on a critter the other events it carries (drugs, knockouts) stay.
TEST_F(OpcodesCoreTest, RemoveTimerEventKeepsACritterOwnEvents)
{
    Object *critter = newCritter();
    Object *item = give(critter, addItemProto(ITEM_TYPE_MISC, 1));
    for (Object *owner : { critter, item }) {
        int sid = addScript(SCRIPT_TYPE_CRITTER, owner);
        (void)sid;
        // Gives both owners an event that no script timer made. What becomes of it is the
        // difference between the critter and the item.
        ASSERT_EQ(queueAddEvent(10, owner, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    }
    run(nullptr, [&](IntAssembler &a) {
        for (Object *owner : { critter, item }) {
            // Adds and removes a script timer for each owner. On the critter the removal takes
            // script events alone, while on the item it takes the knockout event as well.
            pushObject(a, owner).push(5).push(1).op(0x80F0);  // opAddTimerEvent
            pushObject(a, owner).op(0x80F1);                  // opRemoveTimerEvent
        }
    });
    EXPECT_FALSE(queueHasEvent(critter, EVENT_TYPE_SCRIPT));
    EXPECT_TRUE(queueHasEvent(critter, EVENT_TYPE_KNOCKOUT));
    EXPECT_FALSE(queueHasEvent(item, EVENT_TYPE_SCRIPT));
    EXPECT_FALSE(queueHasEvent(item, EVENT_TYPE_KNOCKOUT));
}

// A request names objects that a script may destroy before the frame carries it out.
TEST_F(OpcodesCoreTest, RequestsForDestroyedObjectsAreDropped)
{
    const struct {
        const char *label;
        std::function<void(Object *, Object *)> request;
    } rows[] = {
        { "dialog", [](Object *, Object *target) { scriptsRequestDialog(target); } },
        { "looting", [](Object *by, Object *target) { scriptsRequestLooting(by, target); } },
        { "stealing", [](Object *by, Object *target) { scriptsRequestStealing(by, target); } },
        { "combat",
            [](Object *by, Object *target) {
                CombatStartData data = {};
                data.attacker = by;
                data.defender = target;
                scriptsRequestCombat(&data);
            } },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        Object *by = newCritter(20100);
        Object *target = newCritter(20102);
        // Starts each row with nothing pending, so the check after the request speaks for this
        // row's request.
        scriptsClearPendingRequests();
        row.request(by, target);
        // Without this, a request that was never made would look the same as one that was dropped.
        ASSERT_NE(gScriptsRequests, 0);
        // Freeing the object drops the request that names it, before the frame carries it out.
        ASSERT_EQ(objectDestroy(target, nullptr), 0);
        EXPECT_EQ(gScriptsRequests, 0);
        // Handling the requests with nothing left must neither touch the destroyed target nor
        // raise a new request.
        scriptsHandleRequests();
        EXPECT_EQ(gScriptsRequests, 0);
    }
}
