// Nothing may keep a destroyed object: every holder of an object against every way to free it.
// Each case makes a doomed object held by one component, frees it by a script's destroy_object,
// by destroying the bag that carries it, or by leaving the map, then runs the queue, the
// animation runner and the fight's readers, saves and loads: the sanitizers see any read of the
// freed record, and the bystander must come out unchanged.
#include <ctype.h>
#include <functional>
#include <stdint.h>
#include <string.h>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "combat_ai.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_extra.h"
#include "inventory.h"
#include "item.h"
#include "memory.h"
#include "party_member.h"
#include "queue.h"
#include "runner_world_fixture.h"
#include "scripting_fixture.h"
#include "scripts.h"
#include "text_object.h"
#include "xfile.h"

namespace {

constexpr uint16_t OP_PUSH_DOOMED = 0x82E0;  // pushes the doomed object as a pointer
constexpr uint16_t OP_DESTROY_OBJECT = 0x80F4;

// Set by destroy() just before the script runs and cleared again afterwards. Passing the object
// this way lets the compiled script stay the same whatever object a case wants freed.
Object *gDoomed;
std::vector<void *> gCallbackArguments;  // every argument a callback step was handed

// Moves gNow on before calling the runner, so each pass sees time go by. The loops below stop
// after 100 passes, which is at most 10000 on this clock.
void runner_world_tick()
{
    runner_world::gNow += 100;
    _object_animate();
}

void opPushDoomed(Program *program)
{
    programStackPushObject(program, gDoomed);
}

// Both recorders store raw pointers in argument order and never dereference them, so a freed
// object that reached a callback shows up as a value to compare instead of a read here.
int recordCallback(void *target, void *owner)
{
    gCallbackArguments.push_back(target);
    gCallbackArguments.push_back(owner);
    return 0;
}

int recordCallback3(void *target, void *owner, void *param)
{
    gCallbackArguments.push_back(target);
    gCallbackArguments.push_back(owner);
    gCallbackArguments.push_back(param);
    return 0;
}

// A new way needs a branch in destroy(), a name in wayName() and an entry in the testing::Values
// list at the end.
enum class Way {
    Opcode,
    Carrier,
    LeaveMap,
};

const char *wayName(Way way)
{
    switch (way) {
        case Way::Opcode:
            return "destroy_object";
        case Way::Carrier:
            return "carrier destroyed";
        case Way::LeaveMap:
            return "map left";
    }
    return "?";
}

// Builds the world each case runs in: a script that can destroy an arbitrary object, prototypes
// for a bag and an item, and a bystander critter. The members from startFight() on are public
// because the rows of holders() are plain lambdas that work through a pointer to this class.
class ObjectLifetimeTest : public RunnerWorldFixture {
protected:
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // looked up before going on.
        if (HasFatalFailure()) {
            return;
        }
        // The flag is static, so the standard handlers are registered once per process, while the
        // test's own opcode is set again for every case.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_PUSH_DOOMED, opPushDoomed);

        // The start procedure pushes the doomed object and calls destroy_object on it. The program
        // and its one-line list are written before the scripts are started, and destroy() picks
        // that single entry with index 0.
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("start").op(OP_PUSH_DOOMED).op(OP_DESTROY_OBJECT).endProcedure();
        mDir.write("scripts/destroy.int", a.build());
        mDir.write("scripts/scripts.lst", "destroy.int\n");
        scripting_fixture::startScripts();
        ASSERT_FALSE(HasFatalFailure());

        // The vector is global, so what an earlier case recorded has to go before this one starts.
        gCallbackArguments.clear();
        mBagPid = addItemProto(ITEM_TYPE_CONTAINER, 1, { 100, 0 });
        mItemPid = addItemProto(ITEM_TYPE_MISC, 1);
        mBystander = critterAt(step(kMiddle, 1, 4));
        mBystander->id = 9001;
    }

    void TearDown() override
    {
        // A case may end with its fight still running. The value 0x02 has bit 0x01 clear, the bit
        // this fixture tests for a running fight.
        combatReset();
        gCombatState = 0x02;
        // An ASSERT that fails inside destroy() returns before its own reset, so the pointer is
        // cleared here too.
        gDoomed = nullptr;
        scripting_fixture::stopScripts();
        RunnerWorldFixture::TearDown();
    }

    // Puts the object on the middle hex, away from the bystander. It returns a value, so its
    // checks are EXPECTs: the ASSERT macros work only in functions returning void.
    Object *makeDoomed(bool critter)
    {
        Object *doomed;
        if (critter) {
            doomed = critterAt(kMiddle);
        } else {
            doomed = nullptr;
            EXPECT_EQ(objectCreateWithPid(&doomed, mItemPid), 0);
            EXPECT_EQ(objectSetLocation(doomed, kMiddle, 0, nullptr), 0);
        }
        doomed->id = 9100;
        return doomed;
    }

public:
    // A running fight of the player, the doomed critter and the bystander, from a combat record.
    void startFight(Object *doomed)
    {
        // The player must be on elevation 0 with the other two: the list made next has to hold
        // exactly three critters. Their places in it become the cids 0, 1 and 2 that the record
        // names.
        ASSERT_EQ(objectSetLocation(gDude, step(kMiddle, 4, 4), 0, nullptr), 0);
        gDude->flags &= ~OBJECT_HIDDEN;
        Object **list = nullptr;
        int count = objectListCreate(-1, 0, OBJ_TYPE_CRITTER, &list);
        ASSERT_EQ(count, 3);
        for (int index = 0; index < count; index++) {
            list[index]->cid = index;
        }
        objectListFree(list);
        // The record is eleven words, the last three being the cids just given out, then four
        // words for each of the three critters: 11 + 3 * 4 = 23 words, or 92 bytes in big-endian
        // order. The first word, 0x03, has the running-fight bit 0x01 set, which is checked after
        // the load.
        std::vector<int> words = { 0x03, 0, 0, 0, 3, 0, 3, gDude->cid, 0, 1, 2 };
        for (int index = 0; index < 3; index++) {
            words.insert(words.end(), { -1, -1, -1, 0 });
        }
        ByteWriter writer;
        for (int word : words) {
            writer.u32be((uint32_t)word);
        }
        std::string path = mDir.write("fight.sav", writer.data());
        XFile *stream = xfileOpen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(combatLoad(stream), 0);
        xfileClose(stream);
        ASSERT_EQ(gCombatState & 0x01, 0x01);
        (void)doomed;
    }

    // Frees the object in the given way and checks that it is no longer live. Afterwards the
    // caller may compare the pointer but must not read through it.
    void destroy(Object *doomed, Way way)
    {
        switch (way) {
            case Way::Opcode: {
                // This has to be set before scriptExecProc(), because the script fetches the
                // object through OP_PUSH_DOOMED while it runs.
                gDoomed = doomed;
                int sid = -1;
                ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SPATIAL), 0);
                Script *script;
                ASSERT_EQ(scriptGetScript(sid, &script), 0);
                script->index = 0;
                ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
                break;
            }
            case Way::Carrier: {
                Object *bag = nullptr;
                ASSERT_EQ(objectCreateWithPid(&bag, mBagPid), 0);
                ASSERT_EQ(objectSetLocation(bag, step(kMiddle, 2, 2), 0, nullptr), 0);
                // The doomed object still lies on its hex, so it is taken out of the map's lists
                // before it goes into the bag. Only the bag is destroyed explicitly; its contents
                // must go with it. Critter rows take this path as well.
                ASSERT_EQ(_obj_disconnect(doomed, nullptr), 0);
                ASSERT_EQ(itemAdd(bag, doomed, 1), 0);
                ASSERT_EQ(objectDestroy(bag, nullptr), 0);
                break;
            }
            case Way::LeaveMap:
                // This clears the whole map, so the caller must already have set
                // OBJECT_KEPT_ON_MAP_CHANGE on the bystander, which is read again later.
                _obj_remove_all();
                break;
        }
        ASSERT_FALSE(objectIsLive(doomed));
        gDoomed = nullptr;
    }

    // What every holder reads after a free: the queue, the runner, the fight, a save and a load.
    void runEverything()
    {
        // The limit on passes keeps a sequence that never finishes from hanging the test;
        // animationStop() then ends whatever is left.
        for (int pass = 0; pass < 100 && animationGetSadCount() > 0; pass++) {
            runner_world_tick();
        }
        animationStop();
        // The holder rows queue their events with a delay of 10, so a jump of 100000 makes a
        // leftover event due and its handler would run on the freed owner.
        gameTimeSetTime(gameTimeGetTime() + 100000);
        queueProcessEvents();
        textObjectsTicker();
        critterSetTeam(mBystander, 3);
        if ((gCombatState & 0x01) != 0) {
            aiInfoGetLastTarget(mBystander);
            EXPECT_EQ(save([](XFile *stream) { return combatSave(stream); }).empty(), false);
        }
        std::vector<unsigned char> queue = save([](XFile *stream) { return queueSave(stream); });
        std::vector<unsigned char> objects =
            save([](XFile *stream) { return objectSaveAll(stream); });
        // The bytes go to a file of their own because save() writes part.sav anew on each call.
        std::string path = mDir.write("queue.sav", queue);
        XFile *stream = xfileOpen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(queueLoad(stream), 0);
        xfileClose(stream);
    }

    // Runs one writer on a scratch file and returns what it wrote. The stream is closed before the
    // file is read back, so buffered bytes have reached it.
    std::vector<unsigned char> save(const std::function<int(XFile *)> &write)
    {
        std::string path = mDir.file("part.sav");
        XFile *stream = xfileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(write(stream), 0);
        xfileClose(stream);
        return readFileBytes(path);
    }

    // A file that cannot be opened gives an empty vector, which the check on the combat save
    // reports as a failure.
    static std::vector<unsigned char> readFileBytes(const std::string &path)
    {
        std::vector<unsigned char> bytes;
        FILE *file = fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return bytes;
        }
        // An int, not a char, so that the byte 0xFF stays distinct from EOF.
        int ch;
        while ((ch = fgetc(file)) != EOF) {
            bytes.push_back((unsigned char)ch);
        }
        fclose(file);
        return bytes;
    }

    // The bystander's state that a free of another object must leave alone.
    struct Snapshot {
        int hitPoints;
        int results;
        unsigned int flags;

        bool operator==(const Snapshot &other) const = default;
    };

    // OBJECT_QUEUED and OBJECT_SEEN are masked out, so a change in either does not count as
    // damage. OBJECT_KEPT_ON_MAP_CHANGE stays in the comparison: the test sets it before the first
    // snapshot and clears it after the second.
    Snapshot snapshot() const
    {
        return { mBystander->data.critter.hitPoints, mBystander->data.critter.results,
            mBystander->flags & ~(OBJECT_QUEUED | OBJECT_SEEN) };
    }

public:
    // The bag's prototype serves Way::Carrier; the item's serves every doomed object that is not a
    // critter.
    int mBagPid = 0;
    int mItemPid = 0;
    int mWatched = -1;  // the script or variable a holder row looks at
    Object *mBystander = nullptr;
};

// One holder: whether the doomed object is a critter, how it comes to be held, and what shows
// that the holder let go (run after the free, before everything else runs).
struct Holder {
    // Only a pointer is kept, so the text must outlive the row: either a literal or an entry of
    // the static names in holders().
    const char *name;
    bool critter;
    std::function<void(ObjectLifetimeTest *, Object *)> hold;
    std::function<void(ObjectLifetimeTest *)> letGo;
};

// Gives an event the zeroed record its type carries, or null for types that need none. Nothing in
// this test frees the block once queueAddEvent() has it.
void *dataFor(int type)
{
    size_t size = 0;
    switch (type) {
        case EVENT_TYPE_DRUG_EFFECT:
            size = sizeof(DrugDoseEvent);
            break;
        case EVENT_TYPE_WITHDRAWAL:
            size = sizeof(AddictionEvent);
            break;
        case EVENT_TYPE_RADIATION:
            size = sizeof(RadiationEvent);
            break;
        default:
            return nullptr;
    }
    void *data = internal_malloc(size);
    memset(data, 0, size);
    return data;
}

// Builds the table afresh on each call. A row is known by its index, and the call that sizes the
// suite, the name generator and the test body each make their own copy, so the order must not vary
// between calls.
std::vector<Holder> holders()
{
    std::vector<Holder> list;
    const int ownerTypes[] = { EVENT_TYPE_DRUG_EFFECT, EVENT_TYPE_KNOCKOUT, EVENT_TYPE_WITHDRAWAL,
        EVENT_TYPE_POISON, EVENT_TYPE_RADIATION, EVENT_TYPE_FLARE, EVENT_TYPE_EXPLOSION,
        EVENT_TYPE_ITEM_TRICKLE, EVENT_TYPE_SNEAK, EVENT_TYPE_EXPLOSION_FAILURE };
    for (int type : ownerTypes) {
        // Static, because the rows hold pointers to these characters and are used after the
        // function has returned.
        static std::vector<std::string> names;
        names.push_back("queued event of type " + std::to_string(type));
        // Chooses who owns the event, a critter or an item. The comparison leans on the numeric
        // order of the EVENT_TYPE constants, so a renumbering would change the kind of owner.
        bool critter = type <= EVENT_TYPE_RADIATION || type == EVENT_TYPE_SNEAK;
        list.push_back({ names.back().c_str(), critter,
            [type](ObjectLifetimeTest *, Object *doomed) {
                // The event is the only one in the queue, which is why letting go can be checked
                // by the queue being empty.
                ASSERT_EQ(queueAddEvent(10, doomed, dataFor(type), type), 0);
            },
            [](ObjectLifetimeTest *) { EXPECT_TRUE(queueIsEmpty()); } });
    }
    list.push_back({ "animation callback steps", false,
        [](ObjectLifetimeTest *test, Object *doomed) {
            Object *bystander = test->mBystander;
            ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
            // A walk first: the callbacks wait behind it, as a pick-up waits for the walk.
            int destination = tileGetTileInDirection(bystander->tile, 0, 3);
            ASSERT_EQ(animationRegisterMoveToTile(bystander, destination, 0, -1, 0), 0);
            // These three steps put the doomed object in each argument position in turn: second of
            // two, first of two, last of three. If none were dropped, the callbacks would record 2
            // + 2 + 3 + 2 = 9 arguments; only the 2 of the last step may arrive.
            ASSERT_EQ(animationRegisterCallback(bystander, doomed, recordCallback, -1), 0);
            ASSERT_EQ(animationRegisterCallback(doomed, bystander, recordCallback, -1), 0);
            ASSERT_EQ(
                animationRegisterCallback3(bystander, bystander, doomed, recordCallback3, -1), 0);
            // The sequence itself goes on: a step that names only the bystander still runs.
            ASSERT_EQ(animationRegisterCallback(bystander, nullptr, recordCallback, -1), 0);
            ASSERT_EQ(reg_anim_end(), 0);
            // Had the callbacks run already, the free would come too late to test anything.
            ASSERT_TRUE(gCallbackArguments.empty()) << "the walk comes first";
        },
        [](ObjectLifetimeTest *test) {
            for (int pass = 0; pass < 100 && animationGetSadCount() > 0; pass++) {
                runner_world_tick();
            }
            EXPECT_EQ(gCallbackArguments, std::vector<void *>({ test->mBystander, nullptr }));
        } });
    list.push_back({ "another critter's whoHitMe", true,
        [](ObjectLifetimeTest *test, Object *doomed) {
            test->mBystander->data.critter.whoHitMe = doomed;
        },
        [](ObjectLifetimeTest *test) {
            EXPECT_EQ(test->mBystander->data.critter.whoHitMe, nullptr);
        } });
    list.push_back({ "the fight's list and AI records", true,
        [](ObjectLifetimeTest *test, Object *doomed) {
            // The fight is loaded first and the links are then set in both directions, so the free
            // has to clear the bystander's records as well as the doomed critter's own.
            test->startFight(doomed);
            ASSERT_EQ(aiInfoSetLastTarget(test->mBystander, doomed), 0);
            ASSERT_EQ(aiInfoSetFriendlyDead(test->mBystander, doomed), 0);
            ASSERT_EQ(aiInfoSetLastTarget(doomed, test->mBystander), 0);
            test->mBystander->data.critter.whoHitMe = doomed;
        },
        [](ObjectLifetimeTest *test) {
            EXPECT_EQ(aiInfoGetLastTarget(test->mBystander), nullptr);
            EXPECT_EQ(aiInfoGetFriendlyDead(test->mBystander), nullptr);
            EXPECT_EQ(test->mBystander->data.critter.whoHitMe, nullptr);
            EXPECT_EQ(gCombatState & 0x01, 0x01) << "the fight goes on without it";
        } });
    list.push_back({ "a script's self, source and target", false,
        [](ObjectLifetimeTest *test, Object *doomed) {
            int sid = -1;
            ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SPATIAL), 0);
            Script *script;
            ASSERT_EQ(scriptGetScript(sid, &script), 0);
            script->self = doomed;
            script->source = doomed;
            script->target = doomed;
            // The id is kept, not the Script pointer, because the record itself may be gone by the
            // time letGo looks.
            test->mWatched = sid;
        },
        [](ObjectLifetimeTest *test) {
            Script *script;
            // Leaving the map takes the record itself.
            if (scriptGetScript(test->mWatched, &script) == 0) {
                EXPECT_EQ(script->self, nullptr);
                EXPECT_EQ(script->source, nullptr);
                EXPECT_EQ(script->target, nullptr);
            }
        } });
    list.push_back({ "a map variable", false,
        [](ObjectLifetimeTest *test, Object *doomed) {
            // Here mWatched is the variable's offset. The variable holds an object pointer, and
            // after the free it must read as the integer 0, not as a null pointer value.
            test->mWatched = _map_malloc_local_var(1);
            ASSERT_GE(test->mWatched, 0);
            ASSERT_EQ(mapSetLocalVar(test->mWatched, ProgramValue(doomed)), 0);
        },
        [](ObjectLifetimeTest *test) {
            ProgramValue value;
            ASSERT_EQ(mapGetLocalVar(test->mWatched, value), 0);
            EXPECT_TRUE(value.isInt());
            EXPECT_EQ(value.integerValue, 0);
        } });
    list.push_back({ "a floating text", false,
        [](ObjectLifetimeTest *, Object *doomed) {
            ASSERT_EQ(textObjectAdd(doomed, "Ow", DISPLAY_MONITOR_FONT, 1, -1, nullptr), 0);
        },
        [](ObjectLifetimeTest *) {
            // One tick is enough for the orphaned text to go. The test resets the text objects at
            // its start, so a count of 0 speaks for this text alone.
            textObjectsTicker();
            EXPECT_EQ(textObjectsGetCount(), 0);
        } });
    return list;
}

class ObjectLifetimeTableTest : public ObjectLifetimeTest,
                                public testing::WithParamInterface<std::tuple<int, Way>> { };

// Each cell of the table must come out clean under the sanitizers.
TEST_P(ObjectLifetimeTableTest, HolderLetsGoOfTheFreedObject)
{
    // Copied, since the table returned by holders() is a temporary.
    const Holder holder = holders().at(std::get<0>(GetParam()));
    Way way = std::get<1>(GetParam());
    textObjectsReset();
    // Leaving the map frees all but what the map change keeps: the bystander stays, as a party
    // member would.
    mBystander->flags |= OBJECT_KEPT_ON_MAP_CHANGE;

    Object *doomed = makeDoomed(holder.critter);
    holder.hold(this, doomed);
    // An ASSERT inside a row's lambda only leaves the lambda, so the test has to stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    // Taken after hold(), so that whatever holding did to the bystander belongs to the baseline.
    Snapshot before = snapshot();

    destroy(doomed, way);
    ASSERT_FALSE(HasFatalFailure());
    holder.letGo(this);
    runEverything();
    EXPECT_TRUE(objectIsLive(mBystander));
    EXPECT_EQ(snapshot(), before);
    // Checked last, so callbacks that ran during runEverything() are covered too. Only pointer
    // values are compared.
    for (void *argument : gCallbackArguments) {
        EXPECT_NE(argument, doomed) << "a callback was handed the freed object";
    }
    mBystander->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
}

// Ten event rows and six others, each against three ways, give 48 cases.
INSTANTIATE_TEST_SUITE_P(HoldersByWay, ObjectLifetimeTableTest,
    testing::Combine(testing::Range(0, (int)holders().size()),
        testing::Values(Way::Opcode, Way::Carrier, Way::LeaveMap)),
    [](const testing::TestParamInfo<std::tuple<int, Way>> &info) {
        std::string name = std::string(holders().at(std::get<0>(info.param)).name) + "_"
            + wayName(std::get<1>(info.param));
        // GoogleTest accepts only letters, digits and underscores here: "a map variable" with the
        // bag becomes a_map_variable_carrier_destroyed. Names must still differ after the
        // replacement. The cast keeps isalnum() from getting a negative value.
        for (char &c : name) {
            c = isalnum((unsigned char)c) ? c : '_';
        }
        return name;
    });

}  // namespace
