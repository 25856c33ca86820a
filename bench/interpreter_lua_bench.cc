// Script loops and procedure calls beside the same work in an embedded Lua 5.4 and in native
// code, in one run. Scripts are in the form a compiler of .int programs emits: a local lives in
// the procedure's frame and every read and write of it goes through the value stack.
#include <benchmark/benchmark.h>

#include "interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "int_assembler.h"

static constexpr int BENCH_TURNS = 1000000;

static void benchRegisterCore()
{
    static bool registered = false;
    if (!registered) {
        interpreterRegisterOpcodeHandlers();
        registered = true;
    }
}

// procedure main() { i = 0; while i < n: [call f()]; i = i + 1 }
static Program *benchWhileProgram(int turns, bool withCall)
{
    IntAssembler a;
    a.entry().op(OP_STOP_PROGRAM);
    a.beginProcedure("main");
    a.push(0);  // i, local 0
    IntAssembler::Label top = a.here();
    IntAssembler::Label end = a.newLabel();
    a.push(end).push(0).op(OP_FETCH).push(turns).op(OP_LESS).op(OP_WHILE);
    if (withCall) {
        a.call("f");
    }
    a.push(0).op(OP_FETCH).push(1).op(OP_ADD).push(0).op(OP_STORE);
    a.op(OP_POP).jump(top);
    a.bind(end).endProcedure();
    a.beginProcedure("f").endProcedure();
    return a.load("bench.int");
}

static void benchScript(benchmark::State &state, bool withCall)
{
    benchRegisterCore();
    Program *program = benchWhileProgram(BENCH_TURNS, withCall);
    int main = programFindProcedure(program, "main");
    _interpret(program, -1);
    for (auto _ : state) {
        _executeProcedure(program, main);
    }
    benchmark::DoNotOptimize(program->stack.count);
    programFree(program);
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

static void benchLua(benchmark::State &state, const char *chunk)
{
    lua_State *lua = luaL_newstate();
    if (luaL_loadstring(lua, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushinteger(lua, BENCH_TURNS);
        lua_call(lua, 1, 1);
        benchmark::DoNotOptimize(lua_tointeger(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

static void BM_ScriptWhileLoop(benchmark::State &state)
{
    benchScript(state, false);
}

BENCHMARK(BM_ScriptWhileLoop)->Unit(benchmark::kMillisecond);

static void BM_ScriptWhileLoopBaselineLua(benchmark::State &state)
{
    benchLua(state, "local n = ... local i = 0 while i < n do i = i + 1 end return i");
}

BENCHMARK(BM_ScriptWhileLoopBaselineLua)->Unit(benchmark::kMillisecond);

// The counter in a register: the floor of the hardware.
static void BM_ScriptWhileLoopBaselineNative(benchmark::State &state)
{
    for (auto _ : state) {
        int bound = BENCH_TURNS;
        benchmark::DoNotOptimize(bound);
        int i = 0;
        while (i < bound) {
            i = i + 1;
            benchmark::DoNotOptimize(i);
        }
    }
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

BENCHMARK(BM_ScriptWhileLoopBaselineNative)->Unit(benchmark::kMillisecond);

static void BM_ScriptProcedureCalls(benchmark::State &state)
{
    benchScript(state, true);
}

BENCHMARK(BM_ScriptProcedureCalls)->Unit(benchmark::kMillisecond);

static void BM_ScriptProcedureCallsBaselineLua(benchmark::State &state)
{
    benchLua(state,
        "local n = ... local function f() end local i = 0 "
        "while i < n do f() i = i + 1 end return i");
}

BENCHMARK(BM_ScriptProcedureCallsBaselineLua)->Unit(benchmark::kMillisecond);
