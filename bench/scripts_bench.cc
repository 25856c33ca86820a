/*
 * Measures what it costs to run a script procedure through its sid, compared with running the same
 * procedure directly on its program. The procedure's body is empty, so the figures show mainly the
 * cost of getting to it. Each benchmark builds its own world, which compiles a small program to
 * disk, adds the scripts and runs the procedure once so that loading falls outside the timed loop.
 * The script list and the enabled flag are global, so the world clears them when it ends.
 */
#include "scripts.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "int_assembler.h"
#include "interpreter.h"

static constexpr int BENCH_SCRIPT_COUNT = 500;

static void benchWrite(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        abort();
    }
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
}

// 500 item scripts listed, the one that runs added last so that its look-up walks them all. Its
// program has an empty "use_p_proc", loaded by a first run.
class ScriptsBenchWorld {
public:
    ScriptsBenchWorld()
    {
        // The benchmark library may call a benchmark function several times, and each call builds
        // a new world; the opcode handlers are registered only for the first in the process.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }

        char folder[] = "/tmp/scripts-bench-XXXXXX";
        char previous[4096];
        // The checks run left to right, so the old directory is stored before chdir leaves it.
        if (mkdtemp(folder) == nullptr || getcwd(previous, sizeof(previous)) == nullptr
            || chdir(folder) != 0) {
            abort();
        }
        mFolder = folder;
        mkdir("scripts", 0755);
        // One line only, so every script added below uses list index 0.
        std::string list = "bench.int\n";
        benchWrite("scripts/scripts.lst", std::vector<unsigned char>(list.begin(), list.end()));
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("start").endProcedure();
        a.beginProcedure("use_p_proc").endProcedure();
        benchWrite("scripts/bench.int", a.build());

        _scr_remove_all_force();
        _scr_header_load();
        scriptsLoadScriptsList();
        gScriptsEnabled = true;
        for (int index = 0; index < BENCH_SCRIPT_COUNT; index++) {
            Script *script;
            // mSid is overwritten on each pass and ends as the sid of the last script added, the
            // one the benchmarks run.
            if (scriptAdd(&mSid, SCRIPT_TYPE_ITEM) != 0 || scriptGetScript(mSid, &script) != 0) {
                abort();
            }
            script->index = 0;
        }
        // The first run comes before the return to the old directory, because the program lies
        // under the scratch folder's relative scripts path.
        if (scriptExecProc(mSid, SCRIPT_PROC_USE) != 0 || chdir(previous) != 0) {
            abort();
        }
        Script *script;
        // Looked up after the first run, since the program pointer is set by loading. The
        // procedure's index is resolved here once, so that the baseline does not time a search by
        // name.
        scriptGetScript(mSid, &script);
        mProgram = script->program;
        mProcedure = programFindProcedure(mProgram, "use_p_proc");
    }

    ~ScriptsBenchWorld()
    {
        gScriptsEnabled = false;
        _scr_remove_all_force();
        scriptsFreeScriptsList();
        // Files go before their folders, as rmdir removes only empty ones. The paths are absolute
        // because the working directory was restored in the constructor.
        remove((mFolder + "/scripts/scripts.lst").c_str());
        remove((mFolder + "/scripts/bench.int").c_str());
        rmdir((mFolder + "/scripts").c_str());
        rmdir(mFolder.c_str());
    }

    int mSid = -1;
    Program *mProgram = nullptr;
    int mProcedure = -1;

private:
    std::string mFolder;
};

static void BM_ScriptsExecProc(benchmark::State &state)
{
    ScriptsBenchWorld world;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scriptExecProc(world.mSid, SCRIPT_PROC_USE));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ScriptsExecProc);

// The baseline: the same procedure of the same program run directly.
static void BM_ScriptsExecuteProcedureBaseline(benchmark::State &state)
{
    ScriptsBenchWorld world;
    for (auto _ : state) {
        _executeProcedure(world.mProgram, world.mProcedure);
        benchmark::DoNotOptimize(world.mProgram->flags);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ScriptsExecuteProcedureBaseline);

// Two sids in turn, the last two listed: every look-up walks the list.
static void BM_ScriptsExecProcAlternating(benchmark::State &state)
{
    ScriptsBenchWorld world;
    // The one before shares the loaded program.
    int previous = world.mSid - 1;
    Script *last;
    Script *script;
    if (scriptGetScript(world.mSid, &last) != 0 || scriptGetScript(previous, &script) != 0) {
        abort();
    }
    // Program, loaded flag and procedure table are copied together, so that the sibling looks as
    // it would after a first run of its own and no loading falls into the timed loop.
    script->program = last->program;
    script->flags |= SCRIPT_FLAG_LOADED;
    memcpy(script->procs, last->procs, sizeof(script->procs));
    int sids[2] = { previous, world.mSid };
    int turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scriptExecProc(sids[turn], SCRIPT_PROC_USE));
        // Flips between 0 and 1, so no two calls in a row use the same sid; a shortcut that
        // remembered only the last sid would miss each time.
        turn ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ScriptsExecProcAlternating);
