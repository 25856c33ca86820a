#pragma once
// The rules world with scripts: a scripts list whose one program marks every timed event and
// critter procedure it runs (after a hook the test may set), the script lists emptied, and
// scripts enabled.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "int_assembler.h"
#include "interpreter.h"
#include "map.h"
#include "queue.h"
#include "rules_fixture.h"
#include "scripts.h"

namespace scripting_fixture {

constexpr uint16_t OP_MARK = 0x82F2;  // pops the procedure number
constexpr uint16_t OP_HOOK = 0x82F3;

struct Mark {
    int sid;
    int proc;
    int fixedParam;

    bool operator==(const Mark &other) const = default;
};

inline std::vector<Mark> gMarks;
inline std::function<void(int sid, int fixedParam)> gHook;

inline int runningFixedParam(int sid)
{
    Script *script;
    return scriptGetScript(sid, &script) == 0 ? script->fixedParam : 0;
}

inline void opMark(Program *program)
{
    int proc = programStackPopInteger(program);
    int sid = scriptGetSid(program);
    gMarks.push_back({ sid, proc, runningFixedParam(sid) });
}

inline void opHook(Program *program)
{
    int sid = scriptGetSid(program);
    if (gHook) {
        gHook(sid, runningFixedParam(sid));
    }
}

// The script lists emptied, the header and the scripts list read, the map's variables and
// script forgotten, scripts enabled; and back.
inline void startScripts()
{
    _scr_remove_all_force();
    ASSERT_EQ(_scr_header_load(), 0);
    ASSERT_EQ(scriptsLoadScriptsList(), 0);
    mapFreeLocalVars();
    gMapHeader = MapHeader();
    gMapSid = -1;
    gScriptsEnabled = true;
}

inline void stopScripts()
{
    gScriptsEnabled = false;
    _scr_remove_all_force();
    scriptsFreeScriptsList();
    mapFreeLocalVars();
    gMapHeader = MapHeader();
}

}  // namespace scripting_fixture

class ScriptingFixture : public RulesFixture {
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(scripting_fixture::OP_MARK, scripting_fixture::opMark);
        interpreterRegisterOpcode(scripting_fixture::OP_HOOK, scripting_fixture::opHook);
        scripting_fixture::gMarks.clear();
        scripting_fixture::gHook = nullptr;

        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("timed_event_p_proc")
            .op(scripting_fixture::OP_HOOK)
            .op(scripting_fixture::OP_MARK, { SCRIPT_PROC_TIMED })
            .endProcedure();
        a.beginProcedure("critter_p_proc")
            .op(scripting_fixture::OP_MARK, { SCRIPT_PROC_CRITTER })
            .endProcedure();
        mDir.write("scripts/scripts.lst", "marker.int\n");
        mDir.write("scripts/marker.int", a.build());

        scripting_fixture::startScripts();
    }

    void TearDown() override
    {
        scripting_fixture::gHook = nullptr;
        scripting_fixture::stopScripts();
        RulesFixture::TearDown();
    }

    // A script of the marker program acting for self (null: none); its sid.
    int addScript(int type, Object *self)
    {
        int sid = -1;
        EXPECT_EQ(scriptAdd(&sid, type), 0);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        script->index = 0;
        script->self = self;
        if (self != nullptr) {
            script->ownerId = self->id;
            self->sid = sid;
        }
        return sid;
    }

    static std::vector<int> markedParams(int proc)
    {
        std::vector<int> params;
        for (const scripting_fixture::Mark &mark : scripting_fixture::gMarks) {
            if (mark.proc == proc) {
                params.push_back(mark.fixedParam);
            }
        }
        return params;
    }
};
