/*
 * Times script opcodes that read the script's own context against the same loop made of core
 * operators. OpcodesBenchWorld writes the two assembled programs and a scripts list to a temporary
 * folder, adds 1,000 scripts that alternate between the programs, and runs each program once so
 * that loading stays out of the timing. opcodesBenchRun then executes one of the two scripts by
 * its id, and each execution goes round the loop 10,000 times.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_extra.h"
#include "map.h"
#include "scripts.h"

static constexpr int OPCODES_BENCH_SCRIPTS = 1000;
static constexpr int OPCODES_BENCH_LOOPS = 10000;

static void opcodesBenchWrite(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        abort();
    }
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
}

// A procedure that runs body 10,000 times: for (i = 0; i < n; i++) body.
static std::vector<unsigned char> opcodesBenchProgram(void (*body)(IntAssembler &))
{
    IntAssembler a;
    a.entry().op(OP_STOP_PROGRAM);
    a.beginProcedure("placeholder").endProcedure();
    a.beginProcedure("use_p_proc");
    // The loop counter lives on the stack beneath whatever body pushes, so body has to leave the
    // stack as it found it.
    a.push(0);
    IntAssembler::Label top = a.here();
    body(a);
    // Adds 1 to the counter and compares a copy with the limit. After the first pass 1 >= 10000 is
    // false, so the jump goes back to top; at 10000 it falls through and the last pop drops the
    // counter.
    a.push(1).op(OP_ADD).op(OP_DUP).push(OPCODES_BENCH_LOOPS).op(OP_GREATER_EQUAL);
    a.jumpIfEmpty(top);
    a.op(OP_POP);
    a.endProcedure();
    return a.build();
}

// Reads its self, its source and two local variables.
static void opcodesBenchContextBody(IntAssembler &a)
{
    // Each opcode leaves one value, which the pop after it removes, so the counter below is on top
    // again at the end.
    a.op(0x80BC).op(OP_POP);          // opGetSelf
    a.op(0x80BD).op(OP_POP);          // opGetSource
    a.push(0).op(0x80C1).op(OP_POP);  // opGetLocalVar
    a.push(1).op(0x80C1).op(OP_POP);
}

// As many instructions, core operators only.
static void opcodesBenchCoreBody(IntAssembler &a)
{
    // Ten instructions, in groups of 2, 2, 3 and 3 like the context body, so the difference in
    // time comes from the opcodes and not from their number.
    a.push(0).op(OP_POP);
    a.push(0).op(OP_POP);
    a.push(0).op(OP_NOT).op(OP_POP);
    a.push(1).op(OP_NOT).op(OP_POP);
}

// 1,000 critter scripts on the map; the two that run are listed last, so that a look-up by
// program walks all of them.
class OpcodesBenchWorld {
public:
    OpcodesBenchWorld()
    {
        static bool registered = false;
        // A world is built for each benchmark run, but the handlers are registered once per
        // process.
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }

        char folder[] = "/tmp/opcodes-bench-XXXXXX";
        char previous[4096];
        // The old folder has to be read before chdir, because the constructor returns to it at the
        // end.
        if (mkdtemp(folder) == nullptr || getcwd(previous, sizeof(previous)) == nullptr
            || chdir(folder) != 0) {
            abort();
        }
        mFolder = folder;
        mkdir("scripts", 0755);
        // The line order matters: context.int is entry 0 and core.int entry 1, matching the index
        // given to the scripts below. Two local variables cover the numbers 0 and 1 that the
        // context body reads.
        std::string list = "context.int ; # local_vars=2\ncore.int ; # local_vars=2\n";
        opcodesBenchWrite(
            "scripts/scripts.lst", std::vector<unsigned char>(list.begin(), list.end()));
        opcodesBenchWrite("scripts/context.int", opcodesBenchProgram(opcodesBenchContextBody));
        opcodesBenchWrite("scripts/core.int", opcodesBenchProgram(opcodesBenchCoreBody));

        _scr_remove_all_force();
        _scr_header_load();
        scriptsLoadScriptsList();
        gScriptsEnabled = true;
        for (int index = 0; index < OPCODES_BENCH_SCRIPTS; index++) {
            int sid;
            Script *script;
            if (scriptAdd(&sid, SCRIPT_TYPE_CRITTER) != 0 || scriptGetScript(sid, &script) != 0) {
                abort();
            }
            script->index = index % 2;
            // Later passes overwrite earlier ones, so the ids kept are those of scripts 998
            // (context) and 999 (core).
            mSids[index % 2] = sid;
        }
        // The first runs load the programs.
        for (int sid : mSids) {
            // Has to happen before the chdir back, since the script files were written relative to
            // the temporary folder.
            if (scriptExecProc(sid, SCRIPT_PROC_USE) != 0) {
                abort();
            }
        }
        if (chdir(previous) != 0) {
            abort();
        }
    }

    ~OpcodesBenchWorld()
    {
        gScriptsEnabled = false;
        _scr_remove_all_force();
        scriptsFreeScriptsList();
        mapFreeLocalVars();
        // The files go first because rmdir removes only an empty folder. The paths start from
        // mFolder, as the working folder is no longer the temporary one.
        for (const char *name : { "scripts.lst", "context.int", "core.int" }) {
            remove((mFolder + "/scripts/" + name).c_str());
        }
        rmdir((mFolder + "/scripts").c_str());
        rmdir(mFolder.c_str());
    }

    int mSids[2] = { -1, -1 };  // context, core

private:
    std::string mFolder;
};

static void opcodesBenchRun(benchmark::State &state, int which)
{
    OpcodesBenchWorld world;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scriptExecProc(world.mSids[which], SCRIPT_PROC_USE));
    }
    // One item is one pass of the loop, that is ten body instructions plus the counting, not a
    // single opcode.
    state.SetItemsProcessed(state.iterations() * OPCODES_BENCH_LOOPS);
}

static void BM_OpcodesContextReads(benchmark::State &state)
{
    opcodesBenchRun(state, 0);
}

BENCHMARK(BM_OpcodesContextReads);

// The baseline: the same loop over core operators, from the same map.
static void BM_OpcodesCoreOperatorsBaseline(benchmark::State &state)
{
    opcodesBenchRun(state, 1);
}

BENCHMARK(BM_OpcodesCoreOperatorsBaseline);
