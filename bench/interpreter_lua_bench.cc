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
#include "thread_clock.h"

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

// A chunk of Lua loaded once and called with the turn count.
struct BenchLua {
    lua_State *lua = nullptr;
    int function = LUA_NOREF;
};

static bool benchLuaOpen(BenchLua &bench, const char *chunk, benchmark::State &state)
{
    bench.lua = luaL_newstate();
    if (luaL_loadstring(bench.lua, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(bench.lua, -1));
        lua_close(bench.lua);
        bench.lua = nullptr;
        return false;
    }
    bench.function = luaL_ref(bench.lua, LUA_REGISTRYINDEX);
    return true;
}

static void benchLuaRun(BenchLua &bench)
{
    lua_rawgeti(bench.lua, LUA_REGISTRYINDEX, bench.function);
    lua_pushinteger(bench.lua, BENCH_TURNS);
    lua_call(bench.lua, 1, 1);
    benchmark::DoNotOptimize(lua_tointeger(bench.lua, -1));
    lua_pop(bench.lua, 1);
}

// An empty function that stays a real call and return.
__attribute__((noinline)) static void benchNativeEmpty()
{
    asm volatile("");
}

// The counter in a register: the floor of the hardware.
template <bool withCall> static void benchNativeRun()
{
    int bound = BENCH_TURNS;
    benchmark::DoNotOptimize(bound);
    int i = 0;
    while (i < bound) {
        if (withCall) {
            benchNativeEmpty();
        }
        i = i + 1;
        benchmark::DoNotOptimize(i);
    }
}

static constexpr int BENCH_RATIO_ROUNDS = 15;

// The script beside Lua and native code in the same process, rounds interleaved so that a busy
// machine slows all three alike; each side's fastest round counts. "x_native" compares with
// native code doing the same work (the calls too); "x_native_loop" with the bare loop.
static void benchScript(benchmark::State &state, bool withCall, const char *luaChunk)
{
    benchRegisterCore();
    BenchLua lua;
    if (!benchLuaOpen(lua, luaChunk, state)) {
        return;
    }
    Program *program = benchWhileProgram(BENCH_TURNS, withCall);
    int main = programFindProcedure(program, "main");
    _interpret(program, -1);
    for (auto _ : state) {
        _executeProcedure(program, main);
    }
    double script = 0;
    double luaBest = 0;
    double native = 0;
    double nativeLoop = 0;
    for (int round = 0; round < BENCH_RATIO_ROUNDS; round++) {
        double scriptRound = benchNanoseconds([&] { _executeProcedure(program, main); });
        double luaRound = benchNanoseconds([&] { benchLuaRun(lua); });
        double nativeRound =
            benchNanoseconds(withCall ? benchNativeRun<true> : benchNativeRun<false>);
        double nativeLoopRound = benchNanoseconds(benchNativeRun<false>);
        if (round == 0 || scriptRound < script) {
            script = scriptRound;
        }
        if (round == 0 || luaRound < luaBest) {
            luaBest = luaRound;
        }
        if (round == 0 || nativeRound < native) {
            native = nativeRound;
        }
        if (round == 0 || nativeLoopRound < nativeLoop) {
            nativeLoop = nativeLoopRound;
        }
    }
    state.counters["x_lua"] = script / luaBest;
    state.counters["x_native"] = script / native;
    if (withCall) {
        state.counters["x_native_loop"] = script / nativeLoop;
    }
    benchmark::DoNotOptimize(program->stack.count);
    programFree(program);
    lua_close(lua.lua);
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

static void benchLua(benchmark::State &state, const char *chunk)
{
    BenchLua lua;
    if (!benchLuaOpen(lua, chunk, state)) {
        return;
    }
    for (auto _ : state) {
        benchLuaRun(lua);
    }
    lua_close(lua.lua);
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

static const char *const BENCH_LUA_WHILE =
    "local n = ... local i = 0 while i < n do i = i + 1 end return i";
static const char *const BENCH_LUA_CALLS = "local n = ... local function f() end local i = 0 "
                                           "while i < n do f() i = i + 1 end return i";

static void BM_ScriptWhileLoop(benchmark::State &state)
{
    benchScript(state, false, BENCH_LUA_WHILE);
}

BENCHMARK(BM_ScriptWhileLoop)->Unit(benchmark::kMillisecond);

static void BM_ScriptWhileLoopBaselineLua(benchmark::State &state)
{
    benchLua(state, BENCH_LUA_WHILE);
}

BENCHMARK(BM_ScriptWhileLoopBaselineLua)->Unit(benchmark::kMillisecond);

static void BM_ScriptWhileLoopBaselineNative(benchmark::State &state)
{
    for (auto _ : state) {
        benchNativeRun<false>();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

BENCHMARK(BM_ScriptWhileLoopBaselineNative)->Unit(benchmark::kMillisecond);

static void BM_ScriptProcedureCalls(benchmark::State &state)
{
    benchScript(state, true, BENCH_LUA_CALLS);
}

BENCHMARK(BM_ScriptProcedureCalls)->Unit(benchmark::kMillisecond);

static void BM_ScriptProcedureCallsBaselineLua(benchmark::State &state)
{
    benchLua(state, BENCH_LUA_CALLS);
}

BENCHMARK(BM_ScriptProcedureCallsBaselineLua)->Unit(benchmark::kMillisecond);

static void BM_ScriptProcedureCallsBaselineNative(benchmark::State &state)
{
    for (auto _ : state) {
        benchNativeRun<true>();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_TURNS);
}

BENCHMARK(BM_ScriptProcedureCallsBaselineNative)->Unit(benchmark::kMillisecond);
