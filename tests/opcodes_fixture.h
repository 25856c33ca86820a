#pragma once
// The scripting world with the game opcodes: a test's procedure body is assembled into its own
// program, listed in the scripts list and run as the start procedure of a script acting for a
// self object. Test opcodes record values and stack depths, and push pointers the test holds.
#include <functional>
#include <string>
#include <vector>

#include "debug_capture.h"
#include "game.h"
#include "interpreter_extra.h"
#include "scripting_fixture.h"

namespace opcodes_fixture {

constexpr uint16_t OP_RECORD = 0x82F0;        // pops a value into gRecorded
constexpr uint16_t OP_DEPTH = 0x82F1;         // records the value stack's depth
constexpr uint16_t OP_PUSH_POINTER = 0x82EF;  // pops n, pushes gPointers[n] as an object
constexpr uint16_t OP_FLAGS = 0x82EE;         // records the program's flags

struct Recorded {
    ProgramValue value;
    std::string text;  // for strings
};

inline std::vector<Recorded> gRecorded;
inline std::vector<int> gDepths;
inline std::vector<int> gFlags;
inline std::vector<ProgramValue> gPointers;  // taken when pushed: a live object's has its serial

inline void opRecord(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    Recorded recorded { value, "" };
    if (value.isString()) {
        const char *text = programGetString(program, value.opcode, value.integerValue);
        recorded.text = text != nullptr ? text : "";
    }
    gRecorded.push_back(recorded);
}

inline void opDepth(Program *program)
{
    gDepths.push_back(program->stack.count);
}

inline void opPushPointer(Program *program)
{
    int index = programStackPopInteger(program);
    programStackPushValue(program, gPointers.at(index));
}

inline void opFlags(Program *program)
{
    gFlags.push_back(program->flags);
}

}  // namespace opcodes_fixture

class OpcodesFixture : public ScriptingFixture {
protected:
    using Body = std::function<void(IntAssembler &)>;

    void SetUp() override
    {
        ScriptingFixture::SetUp();
        using namespace opcodes_fixture;
        interpreterRegisterOpcode(OP_RECORD, opRecord);
        interpreterRegisterOpcode(OP_DEPTH, opDepth);
        interpreterRegisterOpcode(OP_PUSH_POINTER, opPushPointer);
        interpreterRegisterOpcode(OP_FLAGS, opFlags);
        gRecorded.clear();
        gDepths.clear();
        gFlags.clear();
        gPointers.clear();
    }

    void TearDown() override
    {
        opcodes_fixture::gPointers.clear();
        ScriptingFixture::TearDown();
    }

    // Loads count game global variables of value 0 (gameFreeGlobalVars frees them).
    void loadGlobalVars(int count)
    {
        std::string text = "GAME_GLOBAL_VARS:\n";
        for (int index = 0; index < count; index++) {
            text += "GVAR_" + std::to_string(index) + " := 0;\n";
        }
        mDir.write("data/obrin13.gam", text);
        ASSERT_EQ(gameLoadGlobalVars(), 0);
    }

    // Lists a program whose procedures are the given bodies (the first is "start"); its row.
    int listProgram(const std::vector<std::pair<std::string, Body>> &procedures, int localVars = 0)
    {
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        // Procedure 0 stands for "absent" in a script's procedure table.
        a.beginProcedure("placeholder").endProcedure();
        for (const auto &procedure : procedures) {
            a.beginProcedure(procedure.first);
            procedure.second(a);
            a.endProcedure();
        }
        std::string name = "t" + std::to_string(mPrograms.size()) + ".int";
        mPrograms.push_back(name + " ; # local_vars=" + std::to_string(localVars));
        mDir.write("scripts/" + name, a.build());
        std::string list = "marker.int\n";
        for (const std::string &each : mPrograms) {
            list += each + "\n";
        }
        mDir.write("scripts/scripts.lst", list);
        EXPECT_EQ(scriptsLoadScriptsList(), 0);
        return (int)mPrograms.size();
    }

    // A script of a new program with these procedures acting for self; its sid.
    int addProgramScript(Object *self, const std::vector<std::pair<std::string, Body>> &procedures,
        int type = SCRIPT_TYPE_CRITTER, int localVars = 0)
    {
        int row = listProgram(procedures, localVars);
        int sid = addScript(type, self);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        script->index = row;
        return sid;
    }

    // Runs body as the start procedure of a script acting for self; the script's sid.
    int run(Object *self, const Body &body, int type = SCRIPT_TYPE_CRITTER)
    {
        int sid = addProgramScript(self, { { "start", body } }, type);
        EXPECT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
        return sid;
    }

    // The values recorded, as integers.
    static std::vector<int> recordedInts()
    {
        std::vector<int> values;
        for (const auto &recorded : opcodes_fixture::gRecorded) {
            values.push_back(recorded.value.integerValue);
        }
        return values;
    }

    static Object *recordedObject(size_t index)
    {
        const auto &recorded = opcodes_fixture::gRecorded;
        if (index >= recorded.size() || !recorded[index].value.isPointer()) {
            return nullptr;
        }
        return (Object *)recorded[index].value.pointerValue;
    }

    // Pushes a pointer the test holds (live, destroyed or forged) as an object argument.
    static IntAssembler &pushObject(IntAssembler &a, void *object)
    {
        opcodes_fixture::gPointers.push_back(ProgramValue((Object *)object));
        return a.op(
            opcodes_fixture::OP_PUSH_POINTER, { (int)opcodes_fixture::gPointers.size() - 1 });
    }

    std::vector<std::string> mPrograms;
};
