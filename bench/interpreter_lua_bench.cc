// Script loops and procedure calls beside the same programs in an embedded Lua 5.4 and in native
// code, in one run. Scripts are in the forms that .int programs take: a local lives in the
// procedure's frame and every read and write of it goes through the value stack, and a loop or a
// call is written the ways compilers emit them, not only the ones the translation fuses.

#include <algorithm>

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
static constexpr int BENCH_RATIO_ROUNDS = 15;
static constexpr double BENCH_RATIO_BUDGET_NS = 5e8;  // a ratio's script time at most
static constexpr int BENCH_FIB = 27;                  // about 630000 calls
static constexpr int BENCH_ARRAY_SIZE = 16;
static constexpr int BENCH_ARRAY[BENCH_ARRAY_SIZE] = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9,
    3 };

static void benchRegisterCore()
{
    static bool registered = false;
    if (!registered) {
        interpreterRegisterOpcodeHandlers();
        registered = true;
    }
}

static void benchFetch(IntAssembler &a, int local)
{
    a.push(local).op(OP_FETCH);
}

static void benchStore(IntAssembler &a, int local)
{
    a.push(local).op(OP_STORE);
}

// local = local + k
static void benchStep(IntAssembler &a, int local, int k)
{
    benchFetch(a, local);
    a.push(k).op(OP_ADD);
    benchStore(a, local);
}

// while (local < bound) { body } as most compilers emit it: the exit address pushed at the test,
// left on the stack through the body, popped by the back edge.
template <typename Body>
static void benchWhileBackEdge(IntAssembler &a, int local, int bound, Body &&body)
{
    IntAssembler::Label top = a.here();
    IntAssembler::Label end = a.newLabel();
    a.push(end);
    benchFetch(a, local);
    a.push(bound).op(OP_LESS).op(OP_WHILE);
    body();
    a.op(OP_POP).jump(top);
    a.bind(end);
}

// The same loop with the exit address pushed once before it: the test's while leaves it where it
// is for the next turn, and the back edge is a plain jump.
template <typename Body>
static void benchWhileExitOnce(IntAssembler &a, int local, int bound, Body &&body)
{
    IntAssembler::Label end = a.newLabel();
    a.push(end);
    IntAssembler::Label top = a.here();
    benchFetch(a, local);
    a.push(bound).op(OP_LESS).op(OP_WHILE);
    body();
    a.jump(top);
    a.bind(end);
}

// A call of a local procedure with local 0 as each of its arguments, as the compiler emits it.
static void benchCall(IntAssembler &a, const char *name, int arguments)
{
    IntAssembler::Label back = a.newLabel();
    a.push(back).op(OP_D_TO_A);
    for (int index = 0; index < arguments; index++) {
        benchFetch(a, 0);
    }
    a.push(arguments).pushProcedure(name).op(OP_CALL);
    a.bind(back);
}

// A program whose procedure "main" leaves its answer in global 0.
template <typename Main, typename Procedures>
static Program *benchProgram(Main &&main, Procedures &&procedures)
{
    IntAssembler a;
    a.entry().op(OP_SET_GLOBAL).push(0).op(OP_STOP_PROGRAM);
    a.beginProcedure("main");
    main(a);
    a.push(0).op(OP_STORE_GLOBAL);
    a.endProcedure();
    procedures(a);
    return a.load("bench.int");
}

static void benchNoProcedures(IntAssembler &a)
{
    (void)a;
}

// i = 0; while (i < n) i = i + 1; answer i
static Program *benchLoopProgram(bool exitOnce)
{
    return benchProgram(
        [&](IntAssembler &a) {
            a.push(0);
            auto body = [&] { benchStep(a, 0, 1); };
            if (exitOnce) {
                benchWhileExitOnce(a, 0, BENCH_TURNS, body);
            } else {
                benchWhileBackEdge(a, 0, BENCH_TURNS, body);
            }
            benchFetch(a, 0);
        },
        benchNoProcedures);
}

// i = 0; c = 0; while (i < 1000) { j = 0; while (j < 1000) j = j + 1; c = c + j; i = i + 1 }
static Program *benchNestedProgram()
{
    return benchProgram(
        [](IntAssembler &a) {
            a.push(0).push(0).push(0);  // i, c, j
            benchWhileBackEdge(a, 0, 1000, [&] {
                a.push(0);
                benchStore(a, 2);
                benchWhileBackEdge(a, 2, 1000, [&] { benchStep(a, 2, 1); });
                benchFetch(a, 1);
                benchFetch(a, 2);
                a.op(OP_ADD);
                benchStore(a, 1);
                benchStep(a, 0, 1);
            });
            benchFetch(a, 1);
        },
        benchNoProcedures);
}

// The array in locals 0..15, read by computed index: s = s + a[j] over it, n / 16 times.
static Program *benchArrayProgram()
{
    return benchProgram(
        [](IntAssembler &a) {
            for (int value : BENCH_ARRAY) {
                a.push(value);
            }
            constexpr int s = BENCH_ARRAY_SIZE;
            constexpr int i = s + 1;
            constexpr int j = s + 2;
            a.push(0).push(0).push(0);
            benchWhileBackEdge(a, i, BENCH_TURNS / BENCH_ARRAY_SIZE, [&] {
                a.push(0);
                benchStore(a, j);
                benchWhileBackEdge(a, j, BENCH_ARRAY_SIZE, [&] {
                    benchFetch(a, s);
                    benchFetch(a, j);
                    a.op(OP_FETCH);
                    a.op(OP_ADD);
                    benchStore(a, s);
                    benchStep(a, j, 1);
                });
                benchStep(a, i, 1);
            });
            benchFetch(a, s);
        },
        benchNoProcedures);
}

// i = 0; x = 0; while (i < n) { [x =] f(i, ...); i = i + 1 }; answer x, or i without a result.
// f answers the sum of its arguments, or 1 with none.
static Program *benchCallProgram(int arguments, bool result)
{
    return benchProgram(
        [&](IntAssembler &a) {
            a.push(0).push(0);  // i, x
            benchWhileBackEdge(a, 0, BENCH_TURNS, [&] {
                benchCall(a, "f", arguments);
                if (result) {
                    benchStore(a, 1);
                }
                benchStep(a, 0, 1);
            });
            benchFetch(a, result ? 1 : 0);
        },
        [&](IntAssembler &a) {
            a.beginProcedure("f", 0, arguments);
            if (!result) {
                a.endProcedure();
                return;
            }
            if (arguments == 0) {
                a.push(1);
            } else {
                benchFetch(a, 0);
            }
            for (int index = 1; index < arguments; index++) {
                benchFetch(a, index);
                a.op(OP_ADD);
            }
            a.returnValue();
        });
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
static Program *benchRecursionProgram()
{
    return benchProgram(
        [](IntAssembler &a) {
            a.push(BENCH_FIB);
            benchCall(a, "fib", 1);
        },
        [](IntAssembler &a) {
            IntAssembler::Label recurse = a.newLabel();
            a.beginProcedure("fib", 0, 1);
            a.push(recurse);
            benchFetch(a, 0);
            a.push(2).op(OP_LESS).op(OP_IF);
            benchFetch(a, 0);
            a.returnValue();
            a.bind(recurse);
            for (int k = 1; k <= 2; k++) {
                IntAssembler::Label back = a.newLabel();
                a.push(back).op(OP_D_TO_A);
                benchFetch(a, 0);
                a.push(k).op(OP_SUBTRACT);
                a.push(1).pushProcedure("fib").op(OP_CALL);
                a.bind(back);
            }
            a.op(OP_ADD).returnValue();
        });
}

// Native forms: the counters in registers, calls real calls. The floor of the hardware.
__attribute__((noinline)) static int benchNativeSum(int a, int b, int c, int arguments)
{
    asm volatile("");
    return arguments == 0 ? 1 : a + (arguments > 1 ? b : 0) + (arguments > 2 ? c : 0);
}

static int benchNativeLoop()
{
    int bound = BENCH_TURNS;
    benchmark::DoNotOptimize(bound);
    int i = 0;
    while (i < bound) {
        i = i + 1;
        benchmark::DoNotOptimize(i);
    }
    return i;
}

static int benchNativeNested()
{
    int bound = 1000;
    benchmark::DoNotOptimize(bound);
    int c = 0;
    for (int i = 0; i < bound; i++) {
        int j = 0;
        while (j < bound) {
            j = j + 1;
            benchmark::DoNotOptimize(j);
        }
        c += j;
    }
    return c;
}

static int benchNativeArray()
{
    int s = 0;
    for (int i = 0; i < BENCH_TURNS / BENCH_ARRAY_SIZE; i++) {
        for (int j = 0; j < BENCH_ARRAY_SIZE; j++) {
            int value = BENCH_ARRAY[j];
            benchmark::DoNotOptimize(value);
            s += value;
        }
    }
    return s;
}

template <int kArguments, bool kResult> static int benchNativeCalls()
{
    int x = 0;
    int i = 0;
    int bound = BENCH_TURNS;
    benchmark::DoNotOptimize(bound);
    while (i < bound) {
        int answer = benchNativeSum(i, i, i, kArguments);
        if (kResult) {
            x = answer;
        }
        i = i + 1;
    }
    return kResult ? x : i;
}

__attribute__((noinline)) static int benchNativeFib(int n)
{
    return n < 2 ? n : benchNativeFib(n - 1) + benchNativeFib(n - 2);
}

static int benchNativeRecursion()
{
    int n = BENCH_FIB;
    benchmark::DoNotOptimize(n);
    return benchNativeFib(n);
}

struct BenchShape {
    const char *name;
    Program *(*build)();
    const char *lua;  // a chunk called with the turn count, answering as the script does
    int (*native)();
};

#define BENCH_LUA_LOOP "local n = ... local i = 0 while i < n do i = i + 1 end return i"
#define BENCH_LUA_CALLS(parameters, body, arguments, call, answer)                                 \
    "local n = ... local function f(" parameters ") " body " end "                                 \
    "local i = 0 local x = 0 while i < n do " call "f(" arguments ") i = i + 1 end return " answer

static const BenchShape BENCH_SHAPES[] = {
    { "while, exit pushed once", [] { return benchLoopProgram(true); }, BENCH_LUA_LOOP,
        benchNativeLoop },
    { "while, exit pushed at the test", [] { return benchLoopProgram(false); }, BENCH_LUA_LOOP,
        benchNativeLoop },
    { "nested loops", benchNestedProgram,
        "local i = 0 local c = 0 while i < 1000 do local j = 0 while j < 1000 do j = j + 1 end "
        "c = c + j i = i + 1 end return c",
        benchNativeNested },
    { "loop over an array", benchArrayProgram,
        "local n = ... local a = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3} local s = 0 "
        "local i = 0 while i < n // 16 do local j = 1 while j <= 16 do s = s + a[j] j = j + 1 end "
        "i = i + 1 end return s",
        benchNativeArray },
    { "f()", [] { return benchCallProgram(0, false); }, BENCH_LUA_CALLS("", "", "", "", "i"),
        benchNativeCalls<0, false> },
    { "x = f()", [] { return benchCallProgram(0, true); },
        BENCH_LUA_CALLS("", "return 1", "", "x = ", "x"), benchNativeCalls<0, true> },
    { "f(i)", [] { return benchCallProgram(1, false); }, BENCH_LUA_CALLS("a", "", "i", "", "i"),
        benchNativeCalls<1, false> },
    { "x = f(i)", [] { return benchCallProgram(1, true); },
        BENCH_LUA_CALLS("a", "return a", "i", "x = ", "x"), benchNativeCalls<1, true> },
    { "f(i, i)", [] { return benchCallProgram(2, false); },
        BENCH_LUA_CALLS("a, b", "", "i, i", "", "i"), benchNativeCalls<2, false> },
    { "x = f(i, i)", [] { return benchCallProgram(2, true); },
        BENCH_LUA_CALLS("a, b", "return a + b", "i, i", "x = ", "x"), benchNativeCalls<2, true> },
    { "f(i, i, i)", [] { return benchCallProgram(3, false); },
        BENCH_LUA_CALLS("a, b, c", "", "i, i, i", "", "i"), benchNativeCalls<3, false> },
    { "x = f(i, i, i)", [] { return benchCallProgram(3, true); },
        BENCH_LUA_CALLS("a, b, c", "return a + b + c", "i, i, i", "x = ", "x"),
        benchNativeCalls<3, true> },
    { "recursive fib(27)", benchRecursionProgram,
        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
        "return fib(27)",
        benchNativeRecursion },
};

static constexpr int BENCH_SHAPE_COUNT = (int)(sizeof(BENCH_SHAPES) / sizeof(BENCH_SHAPES[0]));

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

static long long benchLuaRun(BenchLua &bench)
{
    lua_rawgeti(bench.lua, LUA_REGISTRYINDEX, bench.function);
    lua_pushinteger(bench.lua, BENCH_TURNS);
    lua_call(bench.lua, 1, 1);
    long long answer = lua_tointeger(bench.lua, -1);
    lua_pop(bench.lua, 1);
    return answer;
}

static int benchScriptRun(Program *program, int main)
{
    _executeProcedure(program, main);
    return program->stack.values[program->globalBase].integerValue;
}

// One shape: the script beside Lua and native code, rounds interleaved (medians of the thread's
// clock) so that a busy machine slows every side alike. The three must answer alike first.
static void BM_ScriptShape(benchmark::State &state)
{
    const BenchShape &shape = BENCH_SHAPES[state.range(0)];
    state.SetLabel(shape.name);
    benchRegisterCore();
    BenchLua lua;
    if (!benchLuaOpen(lua, shape.lua, state)) {
        return;
    }
    Program *program = shape.build();
    int main = programFindProcedure(program, "main");
    _interpret(program, -1);
    int answer = benchScriptRun(program, main);
    if (answer != benchLuaRun(lua) || answer != shape.native()) {
        state.SkipWithError("the script, Lua and native code answer differently");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(benchScriptRun(program, main));
        }
        auto script = [&] { benchmark::DoNotOptimize(benchScriptRun(program, main)); };
        // Fewer rounds where a run is slow (the sanitizer build's brief pass), never under three.
        int rounds = std::clamp(
            (int)(BENCH_RATIO_BUDGET_NS / benchNanoseconds(script)), 3, BENCH_RATIO_ROUNDS);
        state.counters["x_lua"] = benchInterleavedRatio(
            rounds, script, [&] { benchmark::DoNotOptimize(benchLuaRun(lua)); });
        state.counters["x_native"] = benchInterleavedRatio(
            rounds, script, [&] { benchmark::DoNotOptimize(shape.native()); });
    }
    programFree(program);
    lua_close(lua.lua);
}

BENCHMARK(BM_ScriptShape)->DenseRange(0, BENCH_SHAPE_COUNT - 1)->Unit(benchmark::kMillisecond);
