/*
 * Builds a small game world on disk and in memory for tests that use items, doors and other
 * scenery. SetUp writes scripts, texts and art into the fixture's directory first and then
 * restarts the part of the engine that reads them, so a new file has to be written before its
 * loader runs. Tests make prototypes, turn them into objects and place those on the floor or in an
 * inventory. A script attached to an object leaves marks when its procedures run, and ran looks
 * them up. TearDown puts back the globals that SetUp saved and takes off the probes, since these
 * outlive a single test.
 */
#pragma once
// The scripting world with the texts, art and prototypes that instance actions and scenery use:
// proto.msg with the action messages, door and container art of three frames, item, door,
// stairs and ladder prototypes, the animation registry started, and scripts whose procedures
// override, mark that they ran, or return a value through opcodes this fixture registers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "art.h"
#include "display_monitor.h"
#include "frm_writer.h"
#include "interface.h"
#include "inventory.h"
#include "perk.h"
#include "proto_instance.h"
#include "scripting_fixture.h"
#include "worldmap.h"

namespace instance_world_fixture {

// The same numbers go into the assembled programs in writeScripts and into the registration in
// SetUp, so both places must use these constants.
constexpr uint16_t OP_OVERRIDE = 0x82F4;
constexpr uint16_t OP_SET_RETURN = 0x82F5;  // pops the value

// Works on the record of the script whose program is running, found through its sid. With no such
// record it changes nothing.
inline void opOverride(Program *program)
{
    Script *script;
    if (scriptGetScript(scriptGetSid(program), &script) == 0) {
        script->overrides = 1;
    }
}

// The value is popped before the record is looked up, so the stack is left the same whether or not
// a record is found.
inline void opSetReturn(Program *program)
{
    int value = programStackPopInteger(program);
    Script *script;
    if (scriptGetScript(scriptGetSid(program), &script) == 0) {
        script->returnValue = value;
    }
}

// An inline variable is one object for the whole test program and keeps its lines from test to
// test, so SetUp empties it.
inline std::vector<std::string> gSunk;

// Copies the text, so the caller may reuse its buffer afterwards. The pointer must not be null,
// because a std::string is built from it.
inline void sink(const char *text)
{
    gSunk.push_back(text);
}

}  // namespace instance_world_fixture

class InstanceWorldFixture : public ScriptingFixture {
protected:
    static constexpr int kMiddle = 20100;
    // Rows of the scripts list.
    static constexpr int kMarkerRow = 0;
    // writeScripts loops from this row through kReturnRow and appends one list line for each, so
    // the numbers must stay consecutive and begin right after the marker row.
    static constexpr int kOverrideRow = 1;
    // Its procedures leave their mark and do nothing else, which shows what happens when a script
    // runs without overriding.
    static constexpr int kPlainRow = 2;
    static constexpr int kReturnRow = 3;  // use_obj_on_p_proc returns 7, no override

    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked here before its world is used.
        if (HasFatalFailure()) {
            return;
        }
        // Binds the two extra opcodes to their handlers before a test can run a script that
        // contains them.
        interpreterRegisterOpcode(
            instance_world_fixture::OP_OVERRIDE, instance_world_fixture::opOverride);
        interpreterRegisterOpcode(
            instance_world_fixture::OP_SET_RETURN, instance_world_fixture::opSetReturn);
        instance_world_fixture::gSunk.clear();

        // The new scripts.lst must be on disk before the old list is dropped and read again.
        // Otherwise the rows above would not match the loaded list.
        writeScripts();
        scriptsFreeScriptsList();
        ASSERT_EQ(scriptsLoadScriptsList(), 0);

        // The message files come first, because the prototypes restart and the misc list loads
        // again right after.
        writeTexts();
        protoExit();
        ASSERT_EQ(protoInit(), 0);
        messageListFree(&gMiscMessageList);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));

        // The whole settings block is copied before the cache size is changed, so TearDown can put
        // everything back with one assignment.
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        writeArt();
        ASSERT_EQ(artInit(), 0);
        // Set after artInit has succeeded, so TearDown closes the art exactly when it was opened
        // here.
        mArtStarted = true;
        ASSERT_EQ(animationInit(), 0);
        queueInit();
        displayMonitorReset();
        gMapTransition = MapTransition {};
        // Tests may change the player's prototype, which is global, so a copy is kept for
        // TearDown.
        mDudeProto = gDudeProto;
        // The script records went with the fixture's reload; the player stands on the map.
        gDude->sid = -1;
        // The player stands on tile 20098 of elevation 0, which leaves kMiddle itself free for the
        // object under test.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle - 2, 0, nullptr), 0);
    }

    // Undoes SetUp while the base world still exists, and calls the base TearDown last. Probes and
    // seam values are reset here so that one test's hooks don't fire in the next.
    void TearDown() override
    {
        animationExit();
        if (mArtStarted) {
            artExit();
        }
        gDudeProto = mDudeProto;
        perksReset();
        wmSetSeamCarGas(0);
        wmSetSeamPlacementProbe(nullptr);
        wmSetSeamProbe(nullptr);
        skillsSetUseProbe(nullptr);
        inventorySetTimerSeamAnswer(-1);
        combatSetExplosionExtrasProbe(nullptr);
        scriptsSetCombatRequestProbe(nullptr);
        gMapTransition = MapTransition {};
        settings.system = mSystem;
        ScriptingFixture::TearDown();
    }

    // The monitor's lines since the last reset, bullets taken off.
    static std::vector<std::string> monitorLines()
    {
        std::vector<std::string> lines;
        for (const auto &line : gDisplayMonitorLines) {
            std::string text = line;
            // The cast matters where char is signed: a bullet code above 127 would read as a
            // negative number and not compare equal.
            if (!text.empty() && (unsigned char)text[0] == DISPLAY_MONITOR_BULLET) {
                text.erase(0, 1);
            }
            // A line that was empty, or held nothing but the bullet, is left out, so the result
            // can be shorter than the monitor's own list.
            if (!text.empty()) {
                lines.push_back(text);
            }
        }
        return lines;
    }

    // An item prototype with the art index given (0 box, 1 crate) and its subtype words.
    int itemProto(int itemType, std::vector<int> words = {}, int art = 0, int sid = -1)
    {
        ProFixture fixture;
        // Number 100 is "Box" in the pro_item.msg that writeTexts writes, and 101 there is "A
        // box."
        fixture.messageId = 100;
        // The art index is the position in the item list of writeArt, so a new picture should be
        // added at the end of that list.
        fixture.fid = buildFid(OBJ_TYPE_ITEM, art, 0, 0, 0);
        fixture.subtype = itemType;
        fixture.dataWords = words;
        fixture.sid = sid;
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    // Doors, stairs and ladders made here share art index 0, door.frm. They differ by the subtype
    // and its data words.
    int sceneryProto(int sceneryType, std::vector<int> words = {})
    {
        ProFixture fixture;
        fixture.fid = buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0);
        fixture.subtype = sceneryType;
        fixture.dataWords = words;
        return addProto(PROTO_TYPE_SCENERY, fixture);
    }

    // An item prototype under a fixed pid (the lines before it name no file); its pid.
    int itemProtoAt(int index, int itemType, std::vector<int> words = {}, int art = 0)
    {
        // A reference into the fixture's own list, so the changes below stay in place for
        // prototypes added later.
        std::vector<std::string> &lines = mLists[PROTO_TYPE_ITEM];
        // Pads a short list so that the wanted line exists: index 40 on a list of 3 lines adds 37
        // lines. A longer list keeps its length and has the one line replaced. The index counts
        // from 1, so 0 is not allowed.
        if ((int)lines.size() < index) {
            lines.resize(index, "none.pro");
        }
        ProFixture fixture;
        fixture.pid = index;
        fixture.messageId = 100;
        fixture.fid = buildFid(OBJ_TYPE_ITEM, art, 0, 0, 0);
        fixture.subtype = itemType;
        fixture.dataWords = words;
        std::string name = "fixed" + std::to_string(index) + ".pro";
        lines[index - 1] = name;
        mDir.write("proto/items/" + name, proFixtureBytes(fixture));
        // The list file is rewritten after the line is set, so that the name on disk leads to the
        // prototype file just written.
        writeList(PROTO_TYPE_ITEM);
        return index;
    }

    // ASSERT needs a function that returns void, so a failure is recorded with EXPECT and the test
    // goes on, possibly with a null object.
    Object *makeObject(int pid)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithPid(&object, pid), 0);
        return object;
    }

    // Places the object on elevation 0 and hands it back, so calls can be nested as in sceneryAt.
    Object *onFloor(Object *object, int tile)
    {
        EXPECT_EQ(objectSetLocation(object, tile, 0, nullptr), 0);
        return object;
    }

    // The item is taken off the map before the owner gets it, so that it is not on the floor and
    // in the inventory at once.
    Object *carried(Object *owner, Object *item, int quantity = 1)
    {
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        EXPECT_EQ(itemAdd(owner, item, quantity), 0);
        return item;
    }

    Object *sceneryAt(int pid, int tile)
    {
        return onFloor(makeObject(pid), tile);
    }

    Object *doorAt(int tile)
    {
        // The door prototype is made on the first call and shared by later doors. A pid of 0 means
        // it has not been made yet.
        if (mDoorPid == 0) {
            mDoorPid = sceneryProto(SCENERY_TYPE_DOOR, { 0, 0 });
        }
        return sceneryAt(mDoorPid, tile);
    }

    // A script of that row for the object; its sid.
    int attachScript(Object *object, int row, int type = SCRIPT_TYPE_ITEM)
    {
        // The record is created first and then pointed at its row, counted from 0: kReturnRow, 3,
        // selects the fourth line of scripts.lst, row3.int.
        int sid = addScript(type, object);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        script->index = row;
        return sid;
    }

    // Both the sid and the procedure must match, so marks from another object's script don't
    // count. The result doesn't tell how often or in what order procedures ran.
    static bool ran(Object *object, int proc)
    {
        for (const scripting_fixture::Mark &mark : scripting_fixture::gMarks) {
            if (mark.sid == object->sid && mark.proc == proc) {
                return true;
            }
        }
        return false;
    }

    int mDoorPid = 0;

private:
    void writeScripts()
    {
        static const char *const kProcs[] = { "description_p_proc", "pickup_p_proc", "drop_p_proc",
            "use_p_proc", "use_obj_on_p_proc", "use_skill_on_p_proc", "look_at_p_proc",
            "is_dropping_p_proc" };
        // Runs parallel to kProcs: entry n is the number that procedure n marks. An addition must
        // go into both arrays at the same place.
        static const int kProcNumbers[] = { SCRIPT_PROC_DESCRIPTION, SCRIPT_PROC_PICKUP,
            SCRIPT_PROC_DROP, SCRIPT_PROC_USE, SCRIPT_PROC_USE_OBJ_ON, SCRIPT_PROC_USE_SKILL_ON,
            SCRIPT_PROC_LOOK_AT, SCRIPT_PROC_IS_DROPPING };
        // The marker script takes row 0, so the programs built below start at row 1.
        std::string list = "marker.int\n";
        for (int row = kOverrideRow; row <= kReturnRow; row++) {
            IntAssembler a;
            a.entry().op(OP_STOP_PROGRAM);
            a.beginProcedure("placeholder").endProcedure();
            a.beginProcedure("nothing").endProcedure();
            for (size_t index = 0; index < std::size(kProcs); index++) {
                a.beginProcedure(kProcs[index]);
                // The mark comes before the override or return value, so procedures of all three
                // rows can be found by ran.
                a.op(scripting_fixture::OP_MARK, { kProcNumbers[index] });
                if (row == kOverrideRow) {
                    a.op(instance_world_fixture::OP_OVERRIDE);
                } else if (row == kReturnRow && kProcNumbers[index] == SCRIPT_PROC_USE_OBJ_ON) {
                    a.op(instance_world_fixture::OP_SET_RETURN, { 7 });
                }
                a.endProcedure();
            }
            // Row 1 becomes row1.int, and its list line is added in the same pass, which keeps
            // file names and rows in step.
            std::string name = "row" + std::to_string(row) + ".int";
            mDir.write("scripts/" + name, a.build());
            list += name + "\n";
        }
        mDir.write("scripts/scripts.lst", list);
    }

    // Builds the message files as text in the "{number}{}{text}" form, for example
    // "{487}{}{Locked.}". The placeholders are part of the contract: a text with "%d/%d" needs two
    // numbers from the code that formats it.
    void writeTexts()
    {
        std::string proto = "{10}{}{nothing special}\n";
        const std::vector<std::pair<int, const char *>> messages = { { 480, "No use: %s." },
            { 485, "Opened %s." }, { 486, "Closed %s." }, { 487, "Locked." }, { 490, "Live %s." },
            { 491, "Dead %s." }, { 492, "Corpse %s." }, { 493, "Plain thing." }, { 500, "dead" },
            { 501, "almost dead" }, { 502, "badly hurt" }, { 503, "hurt" }, { 504, "unhurt" },
            { 510, "AC %d" }, { 511, "DR %d" }, { 512, "DM %d/%d" }, { 518, "You crippled, %s." },
            { 520, "You are %s." }, { 522, "He is %s." }, { 526, "Ammo %d/%d %s." },
            { 530, " Over." }, { 531, " Limping." }, { 532, " You over." }, { 533, " You limp." },
            { 535, "He %d/%d" }, { 536, "She %d/%d" }, { 537, "It %d/%d" }, { 544, " crippled." },
            { 545, "." }, { 546, " with %s." }, { 547, " with %s %d/%d %s." },
            { 550, "Bad health." }, { 581, "Gave %s to %s." }, { 582, "That does nothing." },
            { 583, "Too late 0." }, { 584, "Too late 1." }, { 585, "Too late 2." },
            { 586, "Too late 3." }, { 588, "Flare lit." }, { 589, "Timer set." },
            { 590, "Already armed." }, { 595, "Fuel in." }, { 596, "Tank full." },
            { 597, "Something blocks it." }, { 700, "No action points." }, { 800, "You read." },
            { 801, "Nothing new." }, { 802, "Book text." }, { 900, "Doctor bag used up." },
            { 901, "Kit used up." }, { 902, "Not in combat." }, { 905, "Too heavy." },
            { 910, "Big bag used up." }, { 911, "Big kit used up." } };
        for (const auto &[number, text] : messages) {
            proto += "{" + std::to_string(number) + "}{}{" + text + "}\n";
        }
        mDir.write("text/english/game/proto.msg", proto);
        // Each prototype file has the name at 100 and the description at 101, the numbers that
        // prototypes with message id 100 lead to.
        mDir.write("text/english/game/pro_item.msg", "{100}{}{Box}\n{101}{}{A box.}\n");
        mDir.write("text/english/game/pro_crit.msg", "{100}{}{Guard}\n{101}{}{A guard.}\n");
        mDir.write("text/english/game/pro_scen.msg", "{100}{}{Door}\n{101}{}{A door.}\n");
        mDir.write("text/english/game/misc.msg", "{2001}{}{It is jammed.}\n");
    }

    // The frame number goes into the pattern, so frames differ from each other. The offsets are
    // not zero, so code that ignores them gives a different position.
    void writeFrames(const std::string &path, int count)
    {
        std::vector<FrmFrame> frames;
        for (int index = 0; index < count; index++) {
            FrmFrame frame = frmPatternFrame(8, 8, index);
            frame.x = 2;
            frame.y = -1;
            frames.push_back(frame);
        }
        mDir.write(path, frmBuild(frmSingleDirection(frames)).bytes);
    }

    void writeArt()
    {
        // The folder names are indexed by object type and must follow the order of the OBJ_TYPE
        // values.
        static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        std::vector<std::string> lists[OBJ_TYPE_COUNT];
        lists[OBJ_TYPE_ITEM] = { "box.frm", "crate.frm" };
        lists[OBJ_TYPE_CRITTER] = { "runner", "walker" };
        lists[OBJ_TYPE_SCENERY] = { "door.frm" };
        // Each type gets a list file, such as art/items/items.lst. Types without pictures get one
        // built from no names.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            mDir.write(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                artListBuild(lists[type]));
        }
        writeFrames("art/items/box.frm", 1);
        writeFrames("art/items/crate.frm", 3);
        writeFrames("art/scenery/door.frm", 3);
        // The critter list holds base names, and the files carry the suffix "aa": "runner" leads
        // to runneraa.frm.
        for (const char *name : { "runneraa", "walkeraa" }) {
            writeFrames(std::string("art/critters/") + name + ".frm", 1);
        }
    }

    SystemSettings mSystem;
    bool mArtStarted = false;
    CritterProto mDudeProto {};
};
