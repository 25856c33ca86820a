/*
 * Tests of the script records: their ids, their storage, their local variables and timers, and the
 * procedures they run. SetUp writes a scripts list and small generated programs into a temporary
 * directory and starts the tile, object and script modules on it. A test adds records, points them
 * at rows of that list and runs procedures. The programs answer through two test opcodes: one
 * appends to gMarks, the other calls gHook, through which a test acts in the middle of a run. The
 * tests then compare gMarks and the records with what they expect. Both globals outlive a test, so
 * SetUp resets them.
 */
#include "scripts.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "compat.h"
#include "debug_capture.h"
#include "game_mouse.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "scripts_block_writer.h"
#include "settings.h"
#include "temp_dir.h"
#include "tile.h"

namespace {

// Test opcodes: one records which script reached it with what, one runs a hook.
constexpr uint16_t OP_TEST_MARK = 0x82F0;
constexpr uint16_t OP_TEST_HOOK = 0x82F1;
// Must differ from each number in kProcNames, or a mark of the top-level code could not be told
// from a mark of a procedure.
constexpr int kTopLevelMark = 100;

// One arrival at the mark opcode. The sid and fixedParam are read at that moment, so they show the
// state during the run and not after it.
struct Mark {
    int sid;
    int value;
    int fixedParam;

    // Lets a test compare the whole log with an expected vector in one EXPECT_EQ.
    bool operator==(const Mark &other) const = default;
};

// In the order of execution. Tests that run scripts several times clear it between the runs.
std::vector<Mark> gMarks;
// Usually a lambda that captures locals of the test by reference, so it must not be called once
// the test body has returned.
std::function<void(Program *)> gHook;

// Takes the value that the program pushed before the opcode and finds the script through the
// program. When a hook has just removed the record, the sid is logged as -1 and the parameter as
// 0; SpatialWalkSurvivesAScriptRemovingItself counts on that.
void opTestMark(Program *program)
{
    int value = programStackPopInteger(program);
    int sid = scriptGetSid(program);
    Script *script;
    int fixedParam = scriptGetScript(sid, &script) == 0 ? script->fixedParam : 0;
    gMarks.push_back({ sid, value, fixedParam });
}

void opTestHook(Program *program)
{
    // Calling an empty std::function throws, and hooked programs also run in tests that set no
    // hook.
    if (gHook) {
        gHook(program);
    }
}

// The log without the sids, for tests where it is clear which script ran.
std::vector<int> markedValues()
{
    std::vector<int> values;
    for (const Mark &mark : gMarks) {
        values.push_back(mark.value);
    }
    return values;
}

// scriptImage looks names up with at(), which throws for a number that is not here, so a test that
// needs another procedure must add its name first.
const std::map<int, const char *> kProcNames = {
    { SCRIPT_PROC_START, "start" },
    { SCRIPT_PROC_SPATIAL, "spatial_p_proc" },
    { SCRIPT_PROC_USE, "use_p_proc" },
    { SCRIPT_PROC_TALK, "talk_p_proc" },
    { SCRIPT_PROC_DAMAGE, "damage_p_proc" },
    { SCRIPT_PROC_MAP_ENTER, "map_enter_p_proc" },
    { SCRIPT_PROC_MAP_EXIT, "map_exit_p_proc" },
    { SCRIPT_PROC_MAP_UPDATE, "map_update_p_proc" },
};

// The top-level code marks 100 and stops; procedure 0 is a placeholder, procedure 1 "start";
// each procedure marks its standard number, after the hook when it is among hooked.
std::vector<unsigned char> scriptImage(
    const std::vector<int> &procs, const std::vector<int> &hooked = {})
{
    IntAssembler a;
    a.entry().op(OP_TEST_MARK, { kTopLevelMark }).op(OP_STOP_PROGRAM);
    // Takes index 0, so that "start" becomes procedure 1, the one that runs when a script is asked
    // for a procedure it lacks.
    a.beginProcedure("placeholder").endProcedure();
    // Start is put in front of the requested procedures, so each image has it even when procs is
    // empty.
    std::vector<int> all = { SCRIPT_PROC_START };
    all.insert(all.end(), procs.begin(), procs.end());
    for (int proc : all) {
        a.beginProcedure(kProcNames.at(proc));
        // The hook comes before the mark, so the mark that follows shows what the hook did to the
        // record.
        if (std::find(hooked.begin(), hooked.end(), proc) != hooked.end()) {
            a.op(OP_TEST_HOOK);
        }
        a.op(OP_TEST_MARK, { proc }).endProcedure();
    }
    return a.build();
}

// Fixture with a fresh directory, object store and set of script lists for each test. The engine
// state is global, so whatever a test changes there has to be put back by SetUp or TearDown.
class ScriptsTest : public testing::Test {
protected:
    // Rows of the scripts list the fixture writes.
    enum Row {
        // The order must match the lines of scripts.lst in SetUp. A record's index is the row
        // counted from 0, while the dialogue functions count from 1: ROW_DIALOG is 9 and its list
        // number is 10.
        ROW_ALPHA,    // alpha.int: talk, use
        ROW_PLAIN,    // plain.int: start only
        ROW_MISSING,  // no file
        ROW_VARS2,    // vars2.int, 2 local variables
        ROW_VARS3,    // vars3.int, 3
        ROW_SPATIAL,  // spatial.int: spatial
        ROW_MAP,      // mapper.int: the map procedures
        ROW_BOOM,     // boom.int: damage
        ROW_HOOKED,   // hooked.int: use and spatial run the hook first
        ROW_DIALOG,   // talker.int and text\english\dialog\talker.msg
    };

    void SetUp() override
    {
        // Static, because the test framework builds a new fixture object for each test while the
        // opcode table lives as long as the process.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        gMarks.clear();
        gHook = nullptr;

        // The engine opens its files by relative paths such as scripts\alpha.int, so the temporary
        // directory has to be the current one before any list is loaded.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Saved for TearDown. The language is part of the path of the message files, and the ones
        // written here are under text/english.
        mLanguage = settings.system.language;
        settings.system.language = "english";
        // One line for each Row, in the same order. A count of local variables is read only after
        // a hash sign, as the LocalVars case of ScriptsListTest shows.
        mDir.write("scripts/scripts.lst",
            "alpha.int ; first\n"
            "plain.int\n"
            "missing.int\n"
            "vars2.int ; # local_vars=2\n"
            "vars3.int ; # local_vars=3\n"
            "spatial.int\n"
            "mapper.int\n"
            "boom.int\n"
            "hooked.int\n"
            "talker.int\n");
        mDir.write("scripts/alpha.int", scriptImage({ SCRIPT_PROC_TALK, SCRIPT_PROC_USE }));
        mDir.write("scripts/plain.int", scriptImage({}));
        mDir.write("scripts/vars2.int", scriptImage({}));
        mDir.write("scripts/vars3.int", scriptImage({}));
        mDir.write("scripts/spatial.int", scriptImage({ SCRIPT_PROC_SPATIAL }));
        // No image is written for missing.int, which gives the tests a listed script that fails to
        // load.
        mDir.write("scripts/mapper.int",
            scriptImage({ SCRIPT_PROC_MAP_ENTER, SCRIPT_PROC_MAP_EXIT, SCRIPT_PROC_MAP_UPDATE }));
        mDir.write("scripts/boom.int", scriptImage({ SCRIPT_PROC_DAMAGE }));
        mDir.write("scripts/hooked.int",
            scriptImage({ SCRIPT_PROC_USE, SCRIPT_PROC_SPATIAL },
                { SCRIPT_PROC_USE, SCRIPT_PROC_SPATIAL }));
        mDir.write("scripts/talker.int", scriptImage({}));
        mDir.write("text/english/dialog/talker.msg", "{100}{}{Hello there.}\n{101}{}{Bye.}\n");

        gElevation = 0;
        // The buffer has 640 by 480 bytes, more than the 640 by 380 view that is set up here and
        // for the objects.
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), 640, 380, 640, nullptr);
        ASSERT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), 0);

        // Also starts the script indexes over, which is why tests can expect exact ids, such as
        // 0x4000000 for the first critter script.
        _scr_remove_all_force();
        ASSERT_EQ(_scr_header_load(), 0);
        ASSERT_EQ(scriptsLoadScriptsList(), 0);
        mapFreeLocalVars();
        // The header's flags decide whether a map entry counts as the first visit, so a value left
        // by an earlier test would change the parameter the scripts get.
        gMapHeader = MapHeader();
        gMapSid = -1;
        // Set last: while it is false, scriptExecProc returns -1 without loading anything.
        gScriptsEnabled = true;
    }

    void TearDown() override
    {
        gScriptsEnabled = false;
        // The locals that the hook captured are gone by now.
        gHook = nullptr;
        // Tests point the cursors at objects of their own, and objectsExit below ends the life of
        // those objects.
        gGameMouseHexCursor = nullptr;
        gGameMouseBouncingCursor = nullptr;
        _scr_remove_all_force();
        queueExit();
        objectsExit();
        scriptsFreeScriptsList();
        mapFreeLocalVars();
        // Tests write script words into the player's prototype, which is a global and would carry
        // them into the next test.
        gDudeProto.sid = -1;
        // Freed after the records are gone, since a record may still have pointed at one of these
        // programs.
        for (Program *program : mPrograms) {
            programFree(program);
        }
        settings.system.language = mLanguage;
        // Leaves the temporary directory while it still exists; mDir goes later, with the fixture
        // object.
        mChdir.reset();
    }

    // A script of the type on the row; the record pointer lives until the next removal.
    Script *add(int type, int row, int *sidPtr = nullptr)
    {
        int sid;
        EXPECT_EQ(scriptAdd(&sid, type), 0);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        // A new record has index -1, which names no row, so it could not be loaded without this.
        script->index = row;
        if (sidPtr != nullptr) {
            *sidPtr = sid;
        }
        return script;
    }

    Script *addSpatial(int row, int tile, int elevation, int radius, int *sidPtr = nullptr)
    {
        Script *script = add(SCRIPT_TYPE_SPATIAL, row, sidPtr);
        // A new spatial record has -1 for both place and radius. The hex and the elevation are
        // packed into one value; radius 0 covers just the hex itself.
        script->builtTile = builtTileCreate(tile, elevation);
        script->radius = radius;
        return script;
    }

    // A program in no list, freed by the fixture.
    Program *loadUnlisted(const char *name)
    {
        IntAssembler a;
        // Stops at once and marks nothing: these programs serve as pointers to attach to records
        // or to look up.
        a.entry().op(OP_STOP_PROGRAM);
        Program *program = a.load(name);
        EXPECT_NE(program, nullptr);
        // The fixture takes ownership here, so a test must not free the program itself.
        mPrograms.push_back(program);
        return program;
    }

    // Gives null when the id is in no list. Tests call it again after a run or a removal instead
    // of keeping the pointer, since a removal can put another record in the same slot.
    static Script *find(int sid)
    {
        Script *script;
        return scriptGetScript(sid, &script) == 0 ? script : nullptr;
    }

    // A bare object placed on a hex.
    static Object *place(int tile, int elevation)
    {
        Object *object = nullptr;
        // Pid -1 stands for no prototype, so these objects have no script word to take a script
        // from.
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), -1), 0);
        EXPECT_EQ(_obj_disconnect(object, nullptr), 0);
        EXPECT_EQ(_obj_connect(object, tile, elevation, nullptr), 0);
        return object;
    }

    // Declared before mChdir, so it is destroyed after it.
    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::string mLanguage;
    // Both the tile and the object modules hold on to this memory, so it must live until TearDown
    // has shut them down.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(640 * 480);
    std::vector<Program *> mPrograms;  // loaded outside the lists: freed by the fixture
};

// An id is the type in the top byte and an index below it. Critters are type 4, so the first id is
// 0x4000000; the second is 0x4000001 although the first was removed. Spatial scripts are type 1
// and count separately, from 0x1000000.
TEST_F(ScriptsTest, IdsCountUpByTypeAndNeverGoBack)
{
    int first;
    ASSERT_EQ(scriptAdd(&first, SCRIPT_TYPE_CRITTER), 0);
    EXPECT_EQ(first, 0x4000000);
    ASSERT_EQ(scriptRemove(first), 0);

    int second;
    ASSERT_EQ(scriptAdd(&second, SCRIPT_TYPE_CRITTER), 0);
    EXPECT_EQ(second, 0x4000001);

    int spatial;
    ASSERT_EQ(scriptAdd(&spatial, SCRIPT_TYPE_SPATIAL), 0);
    EXPECT_EQ(spatial, 0x1000000);

    // The values a new record must start with. -1 stands for unset where 0 would be a valid row,
    // offset or action.
    Script *script = find(spatial);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->builtTile, -1);
    EXPECT_EQ(script->radius, -1);
    EXPECT_EQ(script->flags, 0);
    EXPECT_EQ(script->index, -1);
    EXPECT_EQ(script->localVarsOffset, -1);
    EXPECT_EQ(script->localVarsCount, 0);
    EXPECT_EQ(script->actionBeingUsed, -1);
    EXPECT_EQ(script->program, nullptr);
    EXPECT_EQ(script->self, nullptr);
}

// Ids 3 and 4 read from a map while the next index is 3: the new id skips both.
TEST_F(ScriptsTest, AddSkipsIdsAlreadyListed)
{
    int sids[3];
    for (int &sid : sids) {
        ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_ITEM), 0);
    }
    // Changing the sid in the record imitates a map load: the id is in use, but the counter for
    // new ids knows nothing of it.
    find(sids[0])->sid = 0x3000003;
    find(sids[1])->sid = 0x3000004;

    int added;
    ASSERT_EQ(scriptAdd(&added, SCRIPT_TYPE_ITEM), 0);
    EXPECT_EQ(added, 0x3000005);
    // The counter has moved past the skipped ids as well, so this add gets the next index
    // directly.
    ASSERT_EQ(scriptAdd(&added, SCRIPT_TYPE_ITEM), 0);
    EXPECT_EQ(added, 0x3000006);
}

TEST_F(ScriptsTest, IdsOutsideTheListsAreRefused)
{
    // Any recognisable value will do: a refused add must leave the caller's variable as it was.
    int sid = 12345;
    EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_COUNT), -1);
    EXPECT_EQ(scriptAdd(&sid, -1), -1);
    EXPECT_EQ(sid, 12345);

    // Gives the critter list a record, so the lookups below are not refused merely because
    // everything is empty.
    int critter;
    ASSERT_EQ(scriptAdd(&critter, SCRIPT_TYPE_CRITTER), 0);
    // The type is taken from the top byte with its sign. These ids give 5, one past the last type,
    // then 127, then -1 twice.
    for (int bad : { 0x5000000, 0x7F000000, (int)0xFF000000, -1 }) {
        SCOPED_TRACE(bad);
        // A junk pointer that is not null, to show that a failed lookup itself writes null.
        Script *script = reinterpret_cast<Script *>(1);
        EXPECT_EQ(scriptGetScript(bad, &script), -1);
        EXPECT_EQ(script, nullptr);
        EXPECT_EQ(scriptRemove(bad), -1);
        EXPECT_EQ(scriptSetObjects(bad, nullptr, nullptr), -1);
        EXPECT_FALSE(scriptHasProc(bad, SCRIPT_PROC_START));
    }

    DebugCapture log;
    Script *script;
    EXPECT_EQ(scriptGetScript(SCRIPT_UNSET_SID, &script), -1);
    EXPECT_TRUE(log.contains("scr_ptr called with UN-SET id"));
}

// The next index only grows within a game: once none is free from it up to 32000, the first
// free one below it is taken, and a game reset starts the indexes over.
TEST_F(ScriptsTest, AddTakesAFreeIndexBelowTheNextOneWhenNoneIsLeftAbove)
{
    int sid;
    // Each add moves the next index up by one and the removal keeps the list empty, so the end of
    // the range is reached quickly and with no records left over.
    for (int index = 0; index < SCRIPT_INDEX_MAX - 2; index++) {
        ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), 0);
        ASSERT_EQ(scriptRemove(sid), 0);
    }
    int kept[3];
    for (int &keep : kept) {
        ASSERT_EQ(scriptAdd(&keep, SCRIPT_TYPE_TIMED), 0);
    }
    // The last two indexes go first. After that nothing is free above, and the search from the
    // bottom finds index 0.
    EXPECT_EQ(kept[0], 0x2000000 | (SCRIPT_INDEX_MAX - 2));
    EXPECT_EQ(kept[1], 0x2000000 | (SCRIPT_INDEX_MAX - 1));
    EXPECT_EQ(kept[2], 0x2000000);
    // An id read from a map takes its index too.
    find(kept[2])->sid = 0x2000001;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), 0);
    // Changing the id above moved that record from index 0 to 1, so 0 is the lowest free index
    // again.
    EXPECT_EQ(sid, 0x2000000);

    // Other types keep their own indexes.
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SYSTEM), 0);
    // Type 0 with index 0 makes id 0 valid, so code must not take a sid of 0 for "no script".
    EXPECT_EQ(sid, 0);

    EXPECT_EQ(_scr_remove_all_force(), 0);
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), 0);
    EXPECT_EQ(sid, 0x2000000);
}

// A list with every index in use, as a long game's save may hold it, refuses an add and keeps
// nothing of it.
TEST_F(ScriptsTest, AddIsRefusedWhenEveryIndexIsInUse)
{
    // One list for each script type, indexed by the type. Just the timed one is filled, with
    // indexes 0 to SCRIPT_INDEX_MAX - 1.
    std::vector<ScriptsBlockRecord> lists[5];
    for (int index = 0; index < SCRIPT_INDEX_MAX; index++) {
        lists[SCRIPT_TYPE_TIMED].push_back({ .sid = (SCRIPT_TYPE_TIMED << 24) | index });
    }
    const std::vector<unsigned char> full = scriptsBlockBytes(lists);
    // Writes the script lists to the named file or reads them from it, and returns the engine's
    // result code.
    auto block = [&](const char *name, bool save) {
        XFile *stream = fileOpen(mDir.file(name).c_str(), save ? "wb" : "rb");
        EXPECT_NE(stream, nullptr);
        int rc = save ? scriptSaveAll(stream) : scriptLoadAll(stream);
        fileClose(stream);
        return rc;
    };
    mDir.write("full.sav", full);
    // The next index is moved past the last first: from 0, each add would probe every index of
    // the full list, for seconds.
    int sid;
    for (int index = 0; index < SCRIPT_INDEX_MAX; index++) {
        ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), 0);
        ASSERT_EQ(scriptRemove(sid), 0);
    }
    // Brings in all the records at once; building the full list by adds would have left the test
    // nothing that was read from a save.
    ASSERT_EQ(block("full.sav", false), 0);

    // The last block is full: a refused add must not start another.
    int blocks = gMemoryBlocksCurrentCount;
    sid = 77;
    {
        DebugCapture log;
        EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), -1);
        EXPECT_TRUE(log.contains("no free script index of type 2")) << log.text();
    }
    // Neither the caller's variable nor the number of memory blocks has changed.
    EXPECT_EQ(sid, 77);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    ASSERT_EQ(block("again.sav", true), 0);
    // Saving again must give the same bytes as the input, which shows that no trace of the refused
    // add is in the lists.
    EXPECT_TRUE(readFileBytes(mDir.file("again.sav")) == full);

    // One gap anywhere in the range is enough: the next add finds index 500, and the one after it
    // is refused again.
    ASSERT_EQ(scriptRemove((SCRIPT_TYPE_TIMED << 24) | 500), 0);
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), 0);
    EXPECT_EQ(sid, (SCRIPT_TYPE_TIMED << 24) | 500);
    EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_TIMED), -1);
}

TEST_F(ScriptsTest, RemovingMovesTheTailsLastRecordIntoTheSlot)
{
    std::vector<int> sids(20);
    for (int index = 0; index < 20; index++) {
        // The parameter labels each record with its position, so the checks can tell whether a
        // record's contents moved along with its id.
        add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &sids[index])->fixedParam = index;
    }
    Script *slot = find(sids[5]);

    // Extents hold 16 records, so 20 of them fill one extent and 4 slots of the next. The last,
    // number 19, is copied over slot 5: the address is the same, but sid and parameter are now
    // those of number 19. The other records stay where they were.
    ASSERT_EQ(scriptRemove(sids[5]), 0);
    EXPECT_EQ(find(sids[5]), nullptr);
    EXPECT_EQ(find(sids[19]), slot);
    EXPECT_EQ(slot->sid, sids[19]);
    EXPECT_EQ(slot->fixedParam, 19);
    for (int index = 0; index < 19; index++) {
        if (index != 5) {
            ASSERT_NE(find(sids[index]), nullptr);
            EXPECT_EQ(find(sids[index])->fixedParam, index);
        }
    }

    // The last record of the tail only shortens it.
    Script *last = find(sids[18]);
    // Number 19 has moved away, which makes 18 the last record of the tail. Nothing has to be
    // copied, and number 17 keeps its own slot.
    ASSERT_EQ(scriptRemove(sids[18]), 0);
    EXPECT_EQ(find(sids[17])->fixedParam, 17);
    EXPECT_NE(find(sids[17]), last);
}

TEST_F(ScriptsTest, RemovingTheOnlyRecordFreesItsExtent)
{
    // The count of allocated blocks is the measure here: one extent is one block.
    int blocks = gMemoryBlocksCurrentCount;
    int sid;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SPATIAL), 0);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks + 1);
    // The spatial search goes by place, so the record needs one before it can be found on
    // elevation 0.
    find(sid)->builtTile = builtTileCreate(20100, 0);
    ASSERT_NE(scriptGetFirstSpatialScript(0), nullptr);

    ASSERT_EQ(scriptRemove(sid), 0);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    EXPECT_EQ(scriptGetFirstSpatialScript(0), nullptr);
    // The id is gone, so a second removal fails instead of touching another record.
    EXPECT_EQ(scriptRemove(sid), -1);

    // Seventeen records take two extents; the second goes with its only record.
    std::vector<int> sids(17);
    for (int &each : sids) {
        ASSERT_EQ(scriptAdd(&each, SCRIPT_TYPE_SPATIAL), 0);
    }
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks + 2);
    // Number 16, alone in the second extent, moves into the slot of number 3, and its emptied
    // extent is freed. That leaves one block more than at the start.
    ASSERT_EQ(scriptRemove(sids[3]), 0);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks + 1);
    EXPECT_NE(find(sids[16]), nullptr);
}

TEST_F(ScriptsTest, KeptAndMapRecordsOnRemoval)
{
    Program *program = loadUnlisted("kept.int");

    int sid;
    Script *script = add(SCRIPT_TYPE_CRITTER, ROW_PLAIN, &sid);
    // With both the kept and the from-map flag set, scriptRemove reports success but leaves the
    // record in place and just drops its program pointer. The loaded flag stays as it was.
    script->flags = SCRIPT_FLAG_KEPT | SCRIPT_FLAG_FROM_MAP | SCRIPT_FLAG_LOADED;
    script->program = program;

    EXPECT_EQ(scriptRemove(sid), 0);
    script = find(sid);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->program, nullptr);
    EXPECT_EQ(script->flags & SCRIPT_FLAG_LOADED, SCRIPT_FLAG_LOADED);

    // Kept records survive the ordinary clearing, while the forced one takes them too.
    script->flags = SCRIPT_FLAG_KEPT;
    EXPECT_EQ(_scr_remove_all(), 0);
    EXPECT_NE(find(sid), nullptr);
    EXPECT_EQ(_scr_remove_all_force(), 0);
    EXPECT_EQ(find(sid), nullptr);
}

TEST_F(ScriptsTest, RemoveAllKeepsOnlyKeptRecordsAndForgetsPrograms)
{
    // Forty records split over two types give 20 in each list, more than one extent. Records 0, 7,
    // 14, 21, 28 and 35 are kept, so both lists have kept records between removed ones.
    std::vector<int> sids(40);
    for (int index = 0; index < 40; index++) {
        Script *script =
            add(index % 2 == 0 ? SCRIPT_TYPE_ITEM : SCRIPT_TYPE_CRITTER, ROW_PLAIN, &sids[index]);
        if (index % 7 == 0) {
            script->flags |= SCRIPT_FLAG_KEPT;
        }
    }
    // Number 7 is a kept critter script. The run gives it a loaded program, so there is something
    // to forget.
    ASSERT_EQ(scriptExecProc(sids[7], SCRIPT_PROC_START), 0);
    // Number 1 is not kept, so the map's script disappears and gMapSid must be reset with it.
    gMapSid = sids[1];

    EXPECT_EQ(_scr_remove_all(), 0);
    for (int index = 0; index < 40; index++) {
        SCOPED_TRACE(index);
        Script *script = find(sids[index]);
        EXPECT_EQ(script != nullptr, index % 7 == 0);
        if (script != nullptr) {
            EXPECT_EQ(script->program, nullptr);
            EXPECT_EQ(script->flags & SCRIPT_FLAG_LOADED, 0);
        }
    }
    EXPECT_EQ(gMapSid, -1);
    // The clearing empties the program list. A kept record that still had its pointer or its
    // loaded flag would use a program that is no longer there.
    EXPECT_EQ(gInterpreterProgramListHead, nullptr);

    // Loaded again on the next run.
    gMarks.clear();
    EXPECT_EQ(scriptExecProc(sids[7], SCRIPT_PROC_START), 0);
    // The top-level mark shows a real reload: a script whose program is still loaded runs the
    // procedure alone.
    EXPECT_EQ(markedValues(), (std::vector<int> { kTopLevelMark, SCRIPT_PROC_START }));
}

TEST_F(ScriptsTest, ObjectsAndParametersAreSetThroughTheId)
{
    int sid;
    add(SCRIPT_TYPE_ITEM, ROW_ALPHA, &sid);
    Object *source = place(20100, 0);
    Object *target = place(20102, 0);

    EXPECT_EQ(scriptSetObjects(sid, source, target), 0);
    scriptSetFixedParam(sid, 42);
    EXPECT_EQ(scriptSetActionBeingUsed(sid, 9), 0);
    Script *script = find(sid);
    EXPECT_EQ(script->source, source);
    EXPECT_EQ(script->target, target);
    EXPECT_EQ(script->fixedParam, 42);
    EXPECT_EQ(script->actionBeingUsed, 9);

    // This call returns nothing, so the test just makes it with an unknown id; the next call
    // reports the same case as -1.
    scriptSetFixedParam(0x3000999, 1);
    EXPECT_EQ(scriptSetActionBeingUsed(0x3000999, 1), -1);

    // Only a script that has run knows its procedures.
    EXPECT_FALSE(scriptHasProc(sid, SCRIPT_PROC_TALK));
    // The run loads the program and with it the procedures it has. For alpha.int that means talk
    // is known and damage is not; numbers outside the range answer false.
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
    EXPECT_TRUE(scriptHasProc(sid, SCRIPT_PROC_TALK));
    EXPECT_FALSE(scriptHasProc(sid, SCRIPT_PROC_DAMAGE));
    EXPECT_FALSE(scriptHasProc(sid, SCRIPT_PROC_COUNT));
    EXPECT_FALSE(scriptHasProc(sid, -1));
}

TEST_F(ScriptsTest, SidAndSelfAreFoundFromTheProgram)
{
    int sid;
    Script *script = add(SCRIPT_TYPE_CRITTER, ROW_ALPHA, &sid);
    Object *critter = place(20100, 0);
    script->self = critter;
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
    Program *program = find(sid)->program;
    ASSERT_NE(program, nullptr);

    // The lookup goes from the program pointer back to the record that holds it, so a program that
    // belongs to no record gives -1 and no self.
    EXPECT_EQ(scriptGetSid(program), sid);
    EXPECT_EQ(scriptGetSelf(program), critter);
    EXPECT_EQ(scriptGetSid(nullptr), -1);

    Program *unlisted = loadUnlisted("unlisted.int");
    EXPECT_EQ(scriptGetSid(unlisted), -1);
    EXPECT_EQ(scriptGetSelf(unlisted), nullptr);

    // A system script without a self has none.
    int system;
    // Attaching the program gives it a record, so this null comes from the script's type and not
    // from a failed lookup.
    add(SCRIPT_TYPE_SYSTEM, ROW_PLAIN, &system)->program = unlisted;
    EXPECT_EQ(scriptGetSelf(unlisted), nullptr);
}

TEST_F(ScriptsTest, SelflessSpatialScriptGetsOneHiddenMarker)
{
    Program *program = loadUnlisted("marker.int");
    int sid;
    // The program is attached by hand, so the marker below comes from scriptGetSelf and not from a
    // run.
    addSpatial(ROW_SPATIAL, 20304, 2, 0, &sid)->program = program;

    Object *marker = scriptGetSelf(program);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->fid, buildFid(OBJ_TYPE_INTERFACE, 3, 0, 0, 0));
    EXPECT_EQ(marker->pid, -1);
    EXPECT_EQ(marker->flags & (OBJECT_HIDDEN | OBJECT_FLAT), OBJECT_HIDDEN | OBJECT_FLAT);
    EXPECT_EQ(marker->sid, sid);
    EXPECT_EQ(marker->tile, 20304);
    EXPECT_EQ(marker->elevation, 2);
    // The record and its marker point at each other: the object has the script's sid, the record
    // has the object's id and address.
    EXPECT_EQ(find(sid)->ownerId, marker->id);
    EXPECT_EQ(find(sid)->self, marker);

    // The second call must return the self stored by the first. The walk over the objects counts
    // those with this sid, to catch a second marker that was made and lost.
    EXPECT_EQ(scriptGetSelf(program), marker);
    int markers = 0;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        markers += object->sid == sid ? 1 : 0;
    }
    EXPECT_EQ(markers, 1);
}

TEST_F(ScriptsTest, NewObjectIdsSkipIdsOnTheMap)
{
    Object *first = place(20100, 0);
    Object *second = place(20300, 1);
    int id = scriptsNewObjectId();
    // The two ids that would come next are given to objects on different elevations, so the search
    // has to look beyond a single one. With id + 1 and id + 2 taken, id + 3 follows.
    objectSetId(first, id + 1);
    objectSetId(second, id + 2);
    EXPECT_EQ(scriptsNewObjectId(), id + 3);
    EXPECT_EQ(scriptsNewObjectId(), id + 4);
}

TEST_F(ScriptsTest, LocalVariablesAreBlocksOfTheMapsVariables)
{
    int first;
    int second;
    int third;
    add(SCRIPT_TYPE_CRITTER, ROW_VARS2, &first);
    add(SCRIPT_TYPE_ITEM, ROW_VARS3, &second);
    add(SCRIPT_TYPE_CRITTER, ROW_VARS2, &third);

    for (int sid : { first, second, third }) {
        // The count in the record is 0 until the first set creates the block, so the loop goes in
        // for n = 0 in any case and then follows the real count. The value sid + n differs for
        // each variable.
        for (int n = 0; n < find(sid)->localVarsCount || n == 0; n++) {
            ProgramValue value(sid + n);
            ASSERT_EQ(scriptSetLocalVar(sid, n, value), 0);
        }
    }
    // Blocks of 2, 3 and 2 variables lie one after the other: they start at 0, 2 and 5 and end at
    // 7.
    EXPECT_EQ(find(first)->localVarsOffset, 0);
    EXPECT_EQ(find(second)->localVarsOffset, 2);
    EXPECT_EQ(find(third)->localVarsOffset, 5);
    EXPECT_EQ(gMapLocalVarsLength, 7);

    // The middle block goes; the later one moves down with its values.
    ASSERT_EQ(scriptRemove(second), 0);
    // Taking out the 3 middle variables leaves 7 - 3 = 4, and the last block moves from 5 to 2.
    // Its record's offset has to move too, or the script would read the wrong variables.
    EXPECT_EQ(gMapLocalVarsLength, 4);
    EXPECT_EQ(find(third)->localVarsOffset, 2);
    for (int sid : { first, third }) {
        for (int n = 0; n < 2; n++) {
            ProgramValue value;
            ASSERT_EQ(scriptGetLocalVar(sid, n, value), 0);
            EXPECT_EQ(value.integerValue, sid + n);
        }
    }

    // The last block only shortens the count; the only one left frees the array.
    ASSERT_EQ(scriptRemove(third), 0);
    EXPECT_EQ(gMapLocalVarsLength, 2);
    EXPECT_EQ(find(first)->localVarsOffset, 0);
    ASSERT_EQ(scriptRemove(first), 0);
    EXPECT_EQ(gMapLocalVarsLength, 0);
    EXPECT_EQ(gMapLocalVars, nullptr);
}

TEST_F(ScriptsTest, LocalVariableNumbersStayInsideTheBlock)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_VARS2, &sid);
    int other;
    add(SCRIPT_TYPE_CRITTER, ROW_VARS3, &other);
    ProgramValue stored(5);
    ASSERT_EQ(scriptSetLocalVar(other, 0, stored), 0);

    // The block has variables 0 and 1, so -1 lies before it and 2 and 3 lie past its end. Without
    // a check these numbers could reach another script's variables.
    for (int n : { -1, 2, 3 }) {
        SCOPED_TRACE(n);
        ProgramValue value(9);
        EXPECT_EQ(scriptSetLocalVar(sid, n, value), -1);
        EXPECT_EQ(scriptGetLocalVar(sid, n, value), -1);
        // A failed get does not leave the old 9 but stores -1, so a caller that ignores the result
        // still gets a fixed value.
        EXPECT_EQ(value.integerValue, -1);
    }
    ProgramValue value;
    ASSERT_EQ(scriptGetLocalVar(other, 0, value), 0);
    EXPECT_EQ(value.integerValue, 5);

    // The map's own check: a block outside its variables fails the set.
    find(sid)->localVarsOffset = 1000;
    DebugCapture log;
    EXPECT_EQ(scriptSetLocalVar(sid, 0, stored), -1);
    EXPECT_TRUE(log.contains("attempt to reference local var out of range"));
}

TEST_F(ScriptsTest, LocalVariableLookupsThatFail)
{
    // A row without "local_vars=": the get leaves the value, the set fails.
    int plain;
    add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &plain);
    ProgramValue value(33);
    // Zero variables is no error for a get, so the caller's 33 stays. A set has nowhere to store
    // the value and fails.
    EXPECT_EQ(scriptGetLocalVar(plain, 0, value), 0);
    EXPECT_EQ(value.integerValue, 33);
    EXPECT_EQ(scriptSetLocalVar(plain, 0, value), -1);
    EXPECT_EQ(gMapLocalVarsLength, 0);

    // System scripts have none.
    int system;
    add(SCRIPT_TYPE_SYSTEM, ROW_VARS2, &system);
    DebugCapture log;
    EXPECT_EQ(scriptGetLocalVar(system, 0, value), -1);
    EXPECT_EQ(value.integerValue, -1);
    EXPECT_TRUE(log.contains("System scripts/Map scripts not allowed local_vars!"));
    // The message ends with the file name of the script's row.
    EXPECT_TRUE(log.contains(":vars2.int\n"));

    // No script at all, and a well-formed critter id that is in no list. The value starts at 33 in
    // each round to show that the get overwrites it.
    for (int sid : { -1, 0x4000777 }) {
        value = ProgramValue(33);
        EXPECT_EQ(scriptGetLocalVar(sid, 0, value), -1);
        EXPECT_EQ(value.integerValue, -1);
        EXPECT_EQ(scriptSetLocalVar(sid, 0, value), -1);
    }
}

TEST_F(ScriptsTest, LocalVariablesHoldObjects)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_VARS2, &sid);
    Object *object = place(20100, 0);
    ProgramValue pointer(object);
    ASSERT_EQ(scriptSetLocalVar(sid, 1, pointer), 0);
    ProgramValue value;
    ASSERT_EQ(scriptGetLocalVar(sid, 1, value), 0);
    // The type comes back with the value, so a program can tell an object from a number.
    EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
    EXPECT_EQ(value.pointerValue, object);
    // The integer array of the map has 0 for this variable; the object is not stored there as a
    // number.
    EXPECT_EQ(gMapLocalVars[find(sid)->localVarsOffset + 1], 0);

    // Storing a number must also drop the object, or the next get would still return the pointer.
    ProgramValue number(8);
    ASSERT_EQ(scriptSetLocalVar(sid, 1, number), 0);
    ASSERT_EQ(scriptGetLocalVar(sid, 1, value), 0);
    EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(value.integerValue, 8);
}

// A destroyed object's record goes to the next object: the variable must not hand that one back.
TEST_F(ScriptsTest, LocalVariableForgetsADestroyedObject)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_VARS2, &sid);
    Object *old = place(20100, 0);
    ProgramValue pointer(old);
    ASSERT_EQ(scriptSetLocalVar(sid, 1, pointer), 0);
    ASSERT_EQ(objectDestroy(old, nullptr), 0);
    Object *fresh = place(20102, 0);
    // The test depends on the address being reused. With a different address, the checks below
    // would pass without proving anything.
    ASSERT_EQ(fresh, old) << "the store hands a freed record to the next object";

    ProgramValue value;
    ASSERT_EQ(scriptGetLocalVar(sid, 1, value), 0);
    EXPECT_EQ(programValueObject(value), nullptr);
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(ScriptsTest, MapLocalVariablesGrowAndShrink)
{
    // Returns the index of the first new variable: 0 on an empty map, then 10 for the next
    // enlargement.
    EXPECT_EQ(_map_malloc_local_var(10), 0);
    for (int index = 0; index < 10; index++) {
        ASSERT_EQ(mapSetLocalVar(index, ProgramValue(index + 1)), 0);
    }
    Object *object = place(20100, 0);
    // Variable 9 becomes an object, because it is the first of those taken out further down.
    ASSERT_EQ(mapSetLocalVar(9, ProgramValue(object)), 0);

    EXPECT_EQ(_map_malloc_local_var(3), 10);
    EXPECT_EQ(gMapLocalVarsLength, 13);
    for (int index = 10; index < 13; index++) {
        // Starts at -5, so that the 0 must come from the get.
        ProgramValue value(-5);
        ASSERT_EQ(mapGetLocalVar(index, value), 0);
        EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
        EXPECT_EQ(value.integerValue, 0);
    }

    // Taking out the last variables leaves no pointer behind for the ones added next.
    ASSERT_EQ(mapRemoveLocalVars(9, 4), 0);
    EXPECT_EQ(_map_malloc_local_var(1), 9);
    ProgramValue value;
    ASSERT_EQ(mapGetLocalVar(9, value), 0);
    EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(value.integerValue, 0);

    // Refused enlargements and removals change nothing.
    DebugCapture log;
    // A negative count, one that would overflow when added to the present 10, and one that is
    // refused as too large.
    for (int count : { -1, 0x7FFFFFFF, 0x100000 }) {
        EXPECT_EQ(_map_malloc_local_var(count), -1);
        EXPECT_EQ(gMapLocalVarsLength, 10);
    }
    EXPECT_TRUE(log.contains("Ran out of memory!"));
    // 8 + 3 = 11 reaches past the 10 variables, and the second call starts below 0.
    EXPECT_EQ(mapRemoveLocalVars(8, 3), -1);
    EXPECT_EQ(mapRemoveLocalVars(-1, 1), -1);
    EXPECT_EQ(gMapLocalVarsLength, 10);
    EXPECT_EQ(mapGetLocalVar(10, value), -1);
    EXPECT_EQ(mapSetLocalVar(-1, value), -1);
}

// Timer events of a self-less script have no owner: removing one such script keeps the others'.
TEST_F(ScriptsTest, RemovingAScriptTakesOnlyItsOwnTimers)
{
    int selfless;
    int other;
    int owned;
    add(SCRIPT_TYPE_TIMED, ROW_PLAIN, &selfless);
    add(SCRIPT_TYPE_TIMED, ROW_PLAIN, &other);
    Object *self = place(20100, 0);
    add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &owned)->self = self;

    // The event is allocated on the heap, since it stays in the queue after this lambda returns.
    auto queueTimer = [](int sid, Object *owner) {
        ScriptEvent *event = (ScriptEvent *)internal_malloc(sizeof(ScriptEvent));
        event->sid = sid;
        event->fixedParam = 0;
        ASSERT_EQ(queueAddEvent(10, owner, event, EVENT_TYPE_SCRIPT), 0);
    };
    // The timer of the other script stands between two of the one to be removed, so the removal
    // has to pass over it and go on to the second.
    queueTimer(selfless, nullptr);
    queueTimer(other, nullptr);
    queueTimer(selfless, nullptr);
    queueTimer(owned, self);

    // Both ownerless scripts have their timers under a null owner, and just the sid in the event
    // tells them apart.
    ASSERT_EQ(scriptRemove(selfless), 0);
    ScriptEvent *left = (ScriptEvent *)queueFindFirstEvent(nullptr, EVENT_TYPE_SCRIPT);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->sid, other);
    EXPECT_EQ(queueFindNextEvent(nullptr, EVENT_TYPE_SCRIPT), nullptr);
    EXPECT_NE(queueFindFirstEvent(self, EVENT_TYPE_SCRIPT), nullptr);

    ASSERT_EQ(scriptRemove(owned), 0);
    EXPECT_EQ(queueFindFirstEvent(self, EVENT_TYPE_SCRIPT), nullptr);
    // The remaining ownerless timer belongs to a different script and must outlive this removal
    // too.
    EXPECT_NE(queueFindFirstEvent(nullptr, EVENT_TYPE_SCRIPT), nullptr);
}

TEST_F(ScriptsTest, PlayerScriptIsKeptAndNotSaved)
{
    ASSERT_EQ(scriptsSetDudeScript(), 0);
    int sid = gDude->sid;
    EXPECT_EQ(sid >> 24, SCRIPT_TYPE_CRITTER);
    Script *script = find(sid);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->index, 0);
    EXPECT_EQ(script->self, gDude);
    EXPECT_EQ(script->ownerId, gDude->id);
    EXPECT_EQ(script->flags & (SCRIPT_FLAG_KEPT | SCRIPT_FLAG_NOT_SAVED),
        SCRIPT_FLAG_KEPT | SCRIPT_FLAG_NOT_SAVED);
    // A prototype's script word has the type in the top byte and the row below: critter type, row
    // 0.
    EXPECT_EQ(gDudeProto.sid, 0x4000000);

    // Setting it again replaces it under the same id, the one a saved timer holds.
    script->localVarsCount = 7;
    ASSERT_EQ(scriptsSetDudeScript(), 0);
    EXPECT_EQ(gDude->sid, sid);
    ASSERT_NE(find(sid), nullptr);
    EXPECT_EQ(find(sid)->localVarsCount, 0);

    sid = gDude->sid;
    ASSERT_EQ(scriptsClearDudeScript(), 0);
    EXPECT_EQ(gDude->sid, -1);
    EXPECT_EQ(find(sid), nullptr);

    // Kept so the pointer can be put back before TearDown; while it is null, both calls fail and
    // log.
    Object *dude = gDude;
    gDude = nullptr;
    DebugCapture log;
    EXPECT_EQ(scriptsClearDudeScript(), -1);
    EXPECT_EQ(scriptsSetDudeScript(), -1);
    EXPECT_TRUE(log.contains("obj_dude uninitialized!"));
    gDude = dude;
}

TEST_F(ScriptsTest, InstanceScriptsOfObjects)
{
    Object *object = place(20304, 1);
    int id = object->id;
    // The object gets a new id along with its script, and the record's ownerId must match that new
    // id. For the spatial type the place is taken from the object, and the radius becomes 3.
    ASSERT_EQ(_obj_new_sid_inst(object, SCRIPT_TYPE_SPATIAL, ROW_VARS3), 0);
    EXPECT_NE(object->id, id);
    Script *script = find(object->sid);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->index, ROW_VARS3);
    EXPECT_EQ(script->self, object);
    EXPECT_EQ(script->ownerId, object->id);
    EXPECT_EQ(script->builtTile, builtTileCreate(20304, 1));
    EXPECT_EQ(script->radius, 3);
    EXPECT_EQ(script->localVarsCount, 3);

    int sid = object->sid;
    // A bad row and a bad type are refused before the object loses the script it has.
    EXPECT_EQ(_obj_new_sid_inst(object, SCRIPT_TYPE_ITEM, -1), -1);
    EXPECT_EQ(_obj_new_sid_inst(object, SCRIPT_TYPE_COUNT, 0), -1);
    EXPECT_EQ(object->sid, sid);

    // From the prototype: the player's has script word 0x4000000 once set.
    gDudeProto.sid = 0x4000000 | ROW_VARS2;
    int dudeSid = 55;
    ASSERT_EQ(_obj_new_sid(gDude, &dudeSid), 0);
    script = find(dudeSid);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->index, ROW_VARS2);
    EXPECT_EQ(gDude->scriptIndex, ROW_VARS2);
    EXPECT_EQ(script->localVarsCount, 2);
    EXPECT_EQ(script->self, gDude);

    // No script at all, and a type of 127. Both must write -1 over the id from the call before.
    for (int word : { -1, 0x7F000001 }) {
        gDudeProto.sid = word;
        EXPECT_EQ(_obj_new_sid(gDude, &dudeSid), -1);
        EXPECT_EQ(dudeSid, -1);
    }
    Object *bare = place(20100, 0);
    EXPECT_EQ(_obj_new_sid(bare, &dudeSid), -1);
}

TEST_F(ScriptsTest, FirstRunRunsTheTopLevelCodeThenTheProcedure)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_ALPHA, &sid);
    // The first run loads the program and lets its top-level code run to the stop, which marks
    // 100, and then runs the requested procedure. Later runs go straight to the procedure.
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
    EXPECT_EQ(markedValues(), (std::vector<int> { kTopLevelMark, SCRIPT_PROC_TALK }));
    Script *script = find(sid);
    EXPECT_NE(script->flags & SCRIPT_FLAG_LOADED, 0);
    EXPECT_NE(script->flags & SCRIPT_FLAG_STARTED, 0);
    EXPECT_EQ(script->action, SCRIPT_PROC_TALK);

    gMarks.clear();
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
    EXPECT_EQ(markedValues(), std::vector<int> { SCRIPT_PROC_TALK });

    // A procedure the program lacks runs procedure 1.
    gMarks.clear();
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_DAMAGE), 0);
    EXPECT_EQ(markedValues(), std::vector<int> { SCRIPT_PROC_START });
    // The action still says what was asked for, not which procedure ran in its place.
    EXPECT_EQ(find(sid)->action, SCRIPT_PROC_DAMAGE);

    // So does the first run of a script with a missing procedure.
    int fresh;
    add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &fresh);
    gMarks.clear();
    EXPECT_EQ(scriptExecProc(fresh, SCRIPT_PROC_USE), 0);
    EXPECT_EQ(markedValues(), (std::vector<int> { kTopLevelMark, SCRIPT_PROC_START }));
}

TEST_F(ScriptsTest, TargetDefaultsToSelfAndSourceIsClearedAfter)
{
    int sid;
    Script *script = add(SCRIPT_TYPE_CRITTER, ROW_HOOKED, &sid);
    Object *self = place(20100, 0);
    Object *source = place(20102, 0);
    script->self = self;

    Object *seenSource = nullptr;
    Object *seenTarget = nullptr;
    // The source is cleared when the run is over, so what the procedure sees can be checked only
    // from inside it.
    gHook = [&](Program *program) {
        Script *running;
        ASSERT_EQ(scriptGetScript(scriptGetSid(program), &running), 0);
        seenSource = running->source;
        seenTarget = running->target;
        running->overrides = 1;
    };
    ASSERT_EQ(scriptSetObjects(sid, source, nullptr), 0);
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_USE), 0);
    EXPECT_EQ(seenSource, source);
    EXPECT_EQ(seenTarget, self);
    script = find(sid);
    // After the run the source is gone, while the target that was filled in stays. The overrides
    // stay as well, so that the caller can read what the procedure decided.
    EXPECT_EQ(script->source, nullptr);
    EXPECT_EQ(script->target, self);
    EXPECT_EQ(script->overrides, 1);

    // The next run starts with the overrides cleared; a set target stays.
    gHook = nullptr;
    ASSERT_EQ(scriptSetObjects(sid, source, source), 0);
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_USE), 0);
    EXPECT_EQ(find(sid)->overrides, 0);
    EXPECT_EQ(find(sid)->target, source);
}

TEST_F(ScriptsTest, HaltedProgramsAnswerWithoutRunning)
{
    for (int flag : { PROGRAM_FLAG_ERROR, PROGRAM_FLAG_CALL_WAITING, PROGRAM_FLAG_SPAWN_WAITING }) {
        SCOPED_TRACE(flag);
        int sid;
        add(SCRIPT_TYPE_CRITTER, ROW_ALPHA, &sid);
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
        Program *program = find(sid)->program;
        // The flags are set on a program that is loaded and has run, so the empty log is due to
        // the flag. The call still returns 0: a halted program is not a failure.
        program->flags |= flag;
        gMarks.clear();
        EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
        EXPECT_TRUE(gMarks.empty());
        program->flags &= ~flag;
    }
}

TEST_F(ScriptsTest, ProceduresThatCannotRun)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_ALPHA, &sid);
    gScriptsEnabled = false;
    // The switch is tested before loading, so the record's loaded flag stays clear.
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), -1);
    EXPECT_EQ(find(sid)->flags & SCRIPT_FLAG_LOADED, 0);
    gScriptsEnabled = true;

    EXPECT_EQ(scriptExecProc(-1, SCRIPT_PROC_TALK), -1);
    EXPECT_EQ(scriptExecProc(0x4000999, SCRIPT_PROC_TALK), -1);
    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_COUNT), -1);
    EXPECT_EQ(scriptExecProc(sid, -1), -1);
    EXPECT_TRUE(gMarks.empty());

    // A missing file, a row past the list: logged, and tried again on the next call.
    for (int row : { (int)ROW_MISSING, 4000, -1 }) {
        SCOPED_TRACE(row);
        int missing;
        add(SCRIPT_TYPE_ITEM, row, &missing);
        DebugCapture log;
        EXPECT_EQ(scriptExecProc(missing, SCRIPT_PROC_USE), -1);
        EXPECT_TRUE(log.contains("exec_script_proc: script load failed!"));
        // The loaded flag stays clear after a failure, which is what makes the next call try
        // again.
        EXPECT_EQ(find(missing)->flags & SCRIPT_FLAG_LOADED, 0);
    }
    DebugCapture log;
    // The function adds the directory and the extension itself. A name with a path in it is
    // refused, even when the file exists, as alpha.int does here.
    EXPECT_EQ(scriptsCreateProgramByName("missing"), nullptr);
    EXPECT_TRUE(log.contains("Couldn't open scripts\\missing.int for read"));
    EXPECT_EQ(scriptsCreateProgramByName("../alpha"), nullptr);
    EXPECT_EQ(scriptsCreateProgramByName("/etc/passwd"), nullptr);
    Program *program = scriptsCreateProgramByName("alpha");
    ASSERT_NE(program, nullptr);
    // A program made by name belongs to no record, so the fixture has to free it.
    mPrograms.push_back(program);
}

// A script whose program is missing, started from inside another program's opcode, is only
// logged: the running program goes on.
TEST_F(ScriptsTest, MissingProgramStartedFromAnOpcodeLeavesTheCallerRunning)
{
    int caller;
    add(SCRIPT_TYPE_CRITTER, ROW_HOOKED, &caller);
    int missing;
    add(SCRIPT_TYPE_CRITTER, ROW_MISSING, &missing);
    int result = 0;
    // The inner run starts while the caller's own procedure is at the hook opcode.
    gHook = [&](Program *) { result = scriptExecProc(missing, SCRIPT_PROC_TALK); };

    DebugCapture log;
    EXPECT_EQ(scriptExecProc(caller, SCRIPT_PROC_USE), 0);
    EXPECT_EQ(result, -1);
    // The mark comes after the hook in the procedure, so it shows that the caller went on to its
    // end.
    EXPECT_EQ(markedValues(), (std::vector<int> { kTopLevelMark, SCRIPT_PROC_USE }));
    EXPECT_EQ(find(caller)->program->flags & PROGRAM_FLAG_ERROR, 0);
    EXPECT_TRUE(log.contains("Couldn't open scripts\\missing.int for read"));
    EXPECT_TRUE(log.contains("script load failed!"));
}

TEST_F(ScriptsTest, ProcedureThatRemovesItsOwnScript)
{
    int sid;
    add(SCRIPT_TYPE_CRITTER, ROW_HOOKED, &sid);
    // The record that moves into the freed slot keeps its source.
    int other;
    Object *source = place(20100, 0);
    // Two critter records: when the hook removes the first, this one is copied into its slot.
    // Clearing the source after the run by the old address would wipe the source of this script
    // instead.
    add(SCRIPT_TYPE_CRITTER, ROW_PLAIN, &other)->source = source;
    gHook = [&](Program *program) { scriptRemove(scriptGetSid(program)); };

    EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_USE), 0);
    EXPECT_EQ(find(sid), nullptr);
    EXPECT_EQ(find(other)->source, source);
}

// A hex to walk to and the scripts that must answer there.
struct SpatialCase {
    int tile;
    int elevation;
    std::vector<int> fired;  // indexes of the scripts below
};

TEST_F(ScriptsTest, SpatialWalkFiresScriptsCoveringTheHex)
{
    // 0: exact hex on elevation 0; 1: same hex on elevation 1; 2: radius 2 around 20504;
    // 3: from map data, skipped; 4: radius 0 on 20508.
    int sids[5];
    addSpatial(ROW_SPATIAL, 20100, 0, 0, &sids[0]);
    addSpatial(ROW_SPATIAL, 20100, 1, 0, &sids[1]);
    addSpatial(ROW_SPATIAL, 20504, 0, 2, &sids[2]);
    // Its radius of 5 around 20100 would cover several of the cases, so if the flag were ignored
    // it would show up in them.
    addSpatial(ROW_SPATIAL, 20100, 0, 5, &sids[3])->flags |= SCRIPT_FLAG_FROM_MAP;
    addSpatial(ROW_SPATIAL, 20508, 0, 0, &sids[4]);
    Object *walker = place(20300, 0);

    // 20506 is two hexes from 20504 and just within its radius of 2; 20508 is out of it and
    // answers to its own script. The cases with an empty list miss by place or by elevation.
    const SpatialCase cases[] = {
        { 20100, 0, { 0 } },
        { 20100, 1, { 1 } },
        { 20100, 2, {} },
        { 20101, 0, {} },
        { 20504, 0, { 2 } },
        { 20506, 0, { 2 } },
        { 20508, 0, { 4 } },
        { 20510, 0, {} },
        { 20504, 1, {} },
    };
    for (const SpatialCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tile << " " << c.elevation);
        gMarks.clear();
        // The result is 1 when the walk took place, even if no script covers the hex.
        EXPECT_EQ(scriptsExecSpatialProc(walker, c.tile, c.elevation), 1);
        std::vector<int> fired;
        for (const Mark &mark : gMarks) {
            // The first run of each script also marks its top-level code, which is left out here
            // so that each firing counts once.
            if (mark.value == SCRIPT_PROC_SPATIAL) {
                fired.push_back(mark.sid);
            }
        }
        std::vector<int> expected;
        for (int index : c.fired) {
            expected.push_back(sids[index]);
        }
        EXPECT_EQ(fired, expected);
        for (int index : c.fired) {
            // After the walk neither the walker nor a default is left as target, unlike after a
            // plain scriptExecProc, which leaves the self there.
            EXPECT_EQ(find(sids[index])->target, nullptr);
            EXPECT_EQ(find(sids[index])->source, nullptr);
        }
    }
}

TEST_F(ScriptsTest, SpatialWalkIsSkippedForCursorsHiddenAndFlatObjects)
{
    addSpatial(ROW_SPATIAL, 20100, 0, 3);
    Object *walker = place(20300, 0);

    // The cursors are objects too, and they are recognised by comparing pointers, so making the
    // walker the cursor is enough.
    gGameMouseHexCursor = walker;
    EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 0);
    gGameMouseHexCursor = nullptr;
    gGameMouseBouncingCursor = walker;
    EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 0);
    gGameMouseBouncingCursor = nullptr;

    for (unsigned int flag : { OBJECT_HIDDEN, OBJECT_FLAT }) {
        walker->flags |= flag;
        EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 0);
        walker->flags &= ~flag;
    }
    EXPECT_EQ(scriptsExecSpatialProc(walker, 9, 0), 0);
    EXPECT_EQ(scriptsExecSpatialProc(nullptr, 20100, 0), 0);
    _scr_spatials_disable();
    EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 0);
    _scr_spatials_enable();
    EXPECT_TRUE(gMarks.empty());

    // The same walk goes through once the obstacles are gone, so the refusals above were not due
    // to the hex or the script.
    EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 1);
    EXPECT_FALSE(gMarks.empty());
}

// The walk ends cleanly after a procedure that removes its own script, the only record of the
// extent the walk stands in.
TEST_F(ScriptsTest, SpatialWalkSurvivesAScriptRemovingItself)
{
    std::vector<int> sids(17);
    for (int &sid : sids) {
        // Sixteen records fill the first extent and the last one stands alone in the second. Just
        // that one is on the hex the walker enters, so its removal frees the extent under the
        // walk.
        addSpatial(ROW_HOOKED, &sid == &sids.back() ? 20100 : 20200, 0, 0, &sid);
    }
    gHook = [&](Program *program) { scriptRemove(scriptGetSid(program)); };
    Object *walker = place(20300, 0);

    EXPECT_EQ(scriptsExecSpatialProc(walker, 20100, 0), 1);
    // The top-level code still finds the record. The procedure marks after the hook has removed
    // it, so its sid is -1.
    EXPECT_EQ(gMarks,
        (std::vector<Mark> { { sids.back(), kTopLevelMark, 0 }, { -1, SCRIPT_PROC_SPATIAL, 0 } }));
    EXPECT_EQ(find(sids.back()), nullptr);
    for (int index = 0; index < 16; index++) {
        EXPECT_NE(find(sids[index]), nullptr);
    }
}

TEST_F(ScriptsTest, MapEnterHandsTheFirstVisitFlag)
{
    int sids[3];
    for (int &sid : sids) {
        add(SCRIPT_TYPE_CRITTER, ROW_MAP, &sid);
    }
    int mapSid;
    add(SCRIPT_TYPE_SYSTEM, ROW_MAP, &mapSid);
    // Map entry reaches scripts that have already been run. neverRan is added below without a run
    // and must not appear in the log.
    for (int sid : sids) {
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
    }
    ASSERT_EQ(scriptExecProc(mapSid, SCRIPT_PROC_START), 0);
    // The map's own script has the procedure and has run, yet it is missing from the expected
    // marks: this call leaves it out.
    gMapSid = mapSid;
    int neverRan;
    add(SCRIPT_TYPE_CRITTER, ROW_MAP, &neverRan);

    for (int flags : { 0, MAP_SAVED }) {
        SCOPED_TRACE(flags);
        gMapHeader.flags = flags;
        gMarks.clear();
        scriptsExecMapEnterProc();
        std::vector<Mark> expected;
        for (int sid : sids) {
            // The parameter is 1 on a first visit and 0 on a map that was saved before.
            expected.push_back({ sid, SCRIPT_PROC_MAP_ENTER, flags == 0 ? 1 : 0 });
        }
        EXPECT_EQ(gMarks, expected);
    }
}

TEST_F(ScriptsTest, MapExitAndUpdateRunTheMapScriptFirst)
{
    int mapSid;
    add(SCRIPT_TYPE_SYSTEM, ROW_MAP, &mapSid);
    int critter;
    add(SCRIPT_TYPE_CRITTER, ROW_MAP, &critter);
    int item;
    add(SCRIPT_TYPE_ITEM, ROW_MAP, &item);
    int neverRan;
    add(SCRIPT_TYPE_ITEM, ROW_MAP, &neverRan);
    int lacking;
    add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &lacking);
    for (int sid : { mapSid, item, critter, lacking }) {
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
    }
    gMapSid = mapSid;

    for (int proc : { (int)SCRIPT_PROC_MAP_EXIT, (int)SCRIPT_PROC_MAP_UPDATE }) {
        SCOPED_TRACE(proc);
        gMarks.clear();
        if (proc == SCRIPT_PROC_MAP_EXIT) {
            scriptsExecMapExitProc();
        } else {
            scriptsExecMapUpdateProc();
        }
        std::vector<int> order;
        for (const Mark &mark : gMarks) {
            EXPECT_EQ(mark.value, proc);
            order.push_back(mark.sid);
        }
        // The map's script comes first, then the others by type: the item (3) before the critter
        // (4), although the critter was added earlier. The script that never ran and the one
        // without the procedure are absent.
        EXPECT_EQ(order, (std::vector<int> { mapSid, item, critter }));
    }

    // Without a map script only the others run.
    gMapSid = -1;
    gMarks.clear();
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_UPDATE);
    // The former map script is still in the lists and now runs as an ordinary one, which makes
    // three with the item and the critter.
    EXPECT_EQ(gMarks.size(), 3u);
}

// Without a fight that knocked the player out the map script is not asked.
TEST_F(ScriptsTest, EndOfCombatWithoutAKnockout)
{
    EXPECT_FALSE(_scr_end_combat());
    int mapSid;
    add(SCRIPT_TYPE_SYSTEM, ROW_MAP, &mapSid);
    gMapSid = mapSid;
    EXPECT_FALSE(_scr_end_combat());
    EXPECT_TRUE(gMarks.empty());
}

TEST_F(ScriptsTest, StartWalkRunsEveryScript)
{
    std::vector<int> sids;
    // Types are added from the last to the first, so the order of adding differs from the expected
    // order of running. Eighteen items need a second extent, which the walk must reach as well.
    for (int type = SCRIPT_TYPE_COUNT - 1; type >= 0; type--) {
        for (int count = 0; count < (type == SCRIPT_TYPE_ITEM ? 18 : 1); count++) {
            int sid;
            add(type, ROW_PLAIN, &sid);
            sids.push_back(sid);
        }
    }
    EXPECT_EQ(scriptsExecStartProc(), 0);
    std::vector<int> started;
    for (const Mark &mark : gMarks) {
        if (mark.value == SCRIPT_PROC_START) {
            started.push_back(mark.sid);
        }
    }
    // Sorting by id puts the types first and the indexes within them second, which is the order of
    // the walk.
    std::sort(sids.begin(), sids.end());
    EXPECT_EQ(started, sids);
}

TEST_F(ScriptsTest, ExplosionLoadsScriptsThroughStart)
{
    // Items: in range and never run; out of range; without damage_p_proc; held (no hex).
    Object *near = place(20102, 0);
    Object *far = place(20120, 0);
    Object *other = place(20100, 1);
    int inRange;
    add(SCRIPT_TYPE_ITEM, ROW_BOOM, &inRange)->self = near;
    int outOfRange;
    add(SCRIPT_TYPE_ITEM, ROW_BOOM, &outOfRange)->self = far;
    int otherElevation;
    add(SCRIPT_TYPE_ITEM, ROW_BOOM, &otherElevation)->self = other;
    int lacking;
    add(SCRIPT_TYPE_ITEM, ROW_PLAIN, &lacking)->self = near;
    int spatialIn;
    addSpatial(ROW_BOOM, 20102, 0, 0, &spatialIn);
    int spatialOut;
    addSpatial(ROW_BOOM, 20102, 1, 0, &spatialOut);
    Object *bomb = place(20100, 0);

    // A script that is not loaded has no known procedures, so the call starts each such script
    // first and then asks which of them handle damage. That is why those out of range are started
    // too.
    EXPECT_EQ(_scr_explode_scenery(bomb, 20100, 3, 0), 0);
    std::map<int, std::vector<int>> runs;
    for (const Mark &mark : gMarks) {
        runs[mark.sid].push_back(mark.value);
    }
    const std::vector<int> loadedAndHit = { kTopLevelMark, SCRIPT_PROC_START, SCRIPT_PROC_DAMAGE };
    const std::vector<int> loadedOnly = { kTopLevelMark, SCRIPT_PROC_START };
    EXPECT_EQ(runs[inRange], loadedAndHit);
    EXPECT_EQ(runs[spatialIn], loadedAndHit);
    EXPECT_EQ(runs[outOfRange], loadedOnly);
    EXPECT_EQ(runs[otherElevation], loadedOnly);
    EXPECT_EQ(runs[spatialOut], loadedOnly);
    EXPECT_EQ(runs[lacking], loadedOnly);
    for (int sid : { inRange, spatialIn }) {
        EXPECT_EQ(find(sid)->fixedParam, 20);
        EXPECT_EQ(find(sid)->target, bomb);
    }

    // Loaded scripts without the procedure are not started again.
    gMarks.clear();
    EXPECT_EQ(_scr_explode_scenery(bomb, 20100, 3, 0), 0);
    // Just the two scripts within range mark, once each, with no top-level or start marks.
    EXPECT_EQ(gMarks.size(), 2u);

    _scr_remove_all_force();
    EXPECT_EQ(_scr_explode_scenery(bomb, 20100, 3, 0), 0);
}

TEST_F(ScriptsTest, DialogueTexts)
{
    MessageList proto;
    messageListInit(&proto);
    mDir.write("text/english/game/proto.msg", "{650}{}{You see nothing.}\n");
    ASSERT_TRUE(messageListLoad(&proto, "game\\proto.msg"));
    // The text for list -2, message -2 comes from this standard list, so it has to be in place
    // before the first lookup.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PROTO, &proto);

    const int list = ROW_DIALOG + 1;
    // The pairs of 0 and of -1 give an empty text, not null.
    EXPECT_STREQ(_scr_get_msg_str(0, 0), "");
    EXPECT_STREQ(_scr_get_msg_str(-1, -1), "");
    EXPECT_STREQ(_scr_get_msg_str(-2, -2), "You see nothing.");
    EXPECT_STREQ(_scr_get_msg_str(list, 100), "Hello there.");
    EXPECT_STREQ(_scr_get_msg_str_speech(list, 101, 1), "Bye.");

    {
        DebugCapture log;
        // A list that exists without the message gives the text "Error"; a list that cannot be
        // loaded gives null, as the loop below shows.
        EXPECT_STREQ(_scr_get_msg_str(list, 102), "Error");
        EXPECT_TRUE(log.contains("can't find message: List: 10, Num: 102!"));
    }

    // Numbers beyond the limits, negative ones, and ROW_MISSING + 1 = 3, a listed script without a
    // message file.
    for (int bad : { 10001, 0, -1, -3, ROW_MISSING + 1, 9999 }) {
        SCOPED_TRACE(bad);
        DebugCapture log;
        EXPECT_EQ(_scr_get_msg_str(bad, 100), nullptr);
        EXPECT_TRUE(log.contains("can't find message file: List: " + std::to_string(bad) + "!"));
    }

    // Loaded once: a changed file shows only after the lists are freed.
    mDir.write("text/english/dialog/talker.msg", "{100}{}{Changed.}\n");
    EXPECT_STREQ(_scr_get_msg_str(list, 100), "Hello there.");
    EXPECT_EQ(_scr_message_free(), 0);
    EXPECT_STREQ(_scr_get_msg_str(list, 100), "Changed.");

    // The list is a local of this test, so the repository must let go of it before it is freed.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PROTO, nullptr);
    messageListFree(&proto);
}

// One text for scripts.lst and what the rows must come out as. For a failing text the two vectors
// stay empty, since its rows are not looked at.
struct ScriptsListCase {
    const char *name;
    const char *text;
    int result;
    std::vector<const char *> rowNames;  // what a load of each row asks for
    std::vector<int> localVars;
};

// Takes over the whole fixture, so SetUp has already loaded the ordinary list before a case
// replaces it.
class ScriptsListTest : public ScriptsTest, public testing::WithParamInterface<ScriptsListCase> { };

TEST_P(ScriptsListTest, Rows)
{
    const ScriptsListCase &c = GetParam();
    mDir.write("scripts/scripts.lst", c.text);
    DebugCapture log;
    ASSERT_EQ(scriptsLoadScriptsList(), c.result);
    if (c.result == -1) {
        // The list read before stays.
        int sid;
        add(SCRIPT_TYPE_ITEM, 0, &sid);
        // Copies the row's count of local variables into the record of the sid. Row 4 with 3
        // variables exists only in the list from SetUp, so finding it shows that the failed load
        // replaced nothing.
        ASSERT_EQ(_scr_find_str_run_info(ROW_VARS3, nullptr, sid), 0);
        EXPECT_EQ(find(sid)->localVarsCount, 3);
        return;
    }

    for (size_t row = 0; row < c.rowNames.size(); row++) {
        SCOPED_TRACE(row);
        int sid;
        add(SCRIPT_TYPE_ITEM, (int)row, &sid);
        log.clear();
        // None of the names in the cases has a program file, so the load fails and the log reveals
        // the name kept for the row.
        EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), -1);
        EXPECT_TRUE(log.contains(
            std::string("Couldn't open scripts\\") + c.rowNames[row] + ".int for read"))
            << log.text();
        ASSERT_EQ(_scr_find_str_run_info((int)row, nullptr, sid), 0);
        EXPECT_EQ(find(sid)->localVarsCount, c.localVars[row]);
    }
    int sid;
    add(SCRIPT_TYPE_ITEM, 0, &sid);
    // The first row past the end must be refused, which also checks that no extra row was read.
    EXPECT_EQ(_scr_find_str_run_info((int)c.rowNames.size(), nullptr, sid), -1);
    EXPECT_EQ(_scr_find_str_run_info(-1, nullptr, sid), -1);
}

// A name of 13 letters is accepted and one of 14 fails the whole list. A count needs the hash
// sign, stops at the first non-digit ("12 more" is 12), and becomes 0 when negative or too large.
// Lines without ".int" still take a row with an empty name, so later rows keep their numbers, and
// a last line without a newline counts.
INSTANTIATE_TEST_SUITE_P(ScriptsList, ScriptsListTest,
    testing::Values(ScriptsListCase { "Names", "abcdefghijklm.int\nshort.int ; x\n", 0,
                        { "abcdefghijklm", "short" }, { 0, 0 } },
        ScriptsListCase { "LongName", "good.int\nabcdefghijklmn.int\n", -1, {}, {} },
        ScriptsListCase { "LocalVars",
            "a.int ; # local_vars=4\nb.int ; local_vars=4\nc.int # local_vars= 12 more\n"
            "d.int # local_vars=-3\ne.int # local_vars=99999999999\n",
            0, { "a", "b", "c", "d", "e" }, { 4, 0, 12, 0, 0 } },
        ScriptsListCase { "NoInt", "\n# local_vars=2\nx.msg\nlast.int", 0, { "", "", "", "last" },
            { 0, 2, 0, 0 } },
        ScriptsListCase { "CutAtTheFirstDot", "a.b.int\n", 0, { "a" }, { 0 } },
        ScriptsListCase { "Empty", "", 0, {}, {} }),
    [](const testing::TestParamInfo<ScriptsListCase> &info) { return info.param.name; });

TEST_F(ScriptsTest, MissingScriptsListFails)
{
    std::remove(mDir.file("scripts/scripts.lst").c_str());
    EXPECT_EQ(scriptsLoadScriptsList(), -1);
    EXPECT_EQ(_scr_header_load(), -1);

    char path[COMPAT_MAX_PATH];
    // The result is the length of the path: seven letters and the backslash make 8.
    EXPECT_EQ(_script_make_path(path), 8);
    EXPECT_STREQ(path, "scripts\\");
}

}  // namespace
