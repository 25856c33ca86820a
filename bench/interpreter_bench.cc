#include "interpreter.h"

#include <stdio.h>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "int_assembler.h"

// Minimal integer operators; the real ones accept every kind of value.
static void benchAdd(Program *program)
{
    int right = programStackPopInteger(program);
    int left = programStackPopInteger(program);
    programStackPushInteger(program, left + right);
}

static void benchGreaterEqual(Program *program)
{
    int right = programStackPopInteger(program);
    int left = programStackPopInteger(program);
    programStackPushInteger(program, left >= right ? 1 : 0);
}

static std::vector<std::string> gBenchStrings;

static void benchIntern(Program *program)
{
    for (const std::string &text : gBenchStrings) {
        programPushString(program, text.c_str());
    }
}

static constexpr uint16_t OP_BENCH_INTERN = 0x82F3;
static constexpr int LOOP_INSTRUCTIONS = 8;  // per iteration

static void benchRegister()
{
    static bool registered = false;
    if (!registered) {
        interpreterRegisterOpcodeHandlers();
        interpreterRegisterOpcode(OP_ADD, benchAdd);
        interpreterRegisterOpcode(OP_GREATER_EQUAL, benchGreaterEqual);
        interpreterRegisterOpcode(OP_BENCH_INTERN, benchIntern);
        registered = true;
    }
}

// for (i = 0; ; ) { i += 1; if (i >= n) break; }
static Program *benchLoopProgram(int iterations)
{
    IntAssembler a;
    a.push(0);
    IntAssembler::Label top = a.here();
    IntAssembler::Label end = a.newLabel();
    a.push(1).op(OP_ADD).op(OP_DUP).push(iterations).op(OP_GREATER_EQUAL).jumpIfEmpty(top);
    a.bind(end).op(OP_EXIT);
    return a.load("bench.int");
}

static void BM_InterpreterIntegerLoop(benchmark::State &state)
{
    benchRegister();
    int iterations = (int)state.range(0);
    for (auto _ : state) {
        Program *program = benchLoopProgram(iterations);
        _interpret(program, -1);
        benchmark::DoNotOptimize(program->stack.values[0].integerValue);
        programFree(program);
    }
    state.SetItemsProcessed(state.iterations() * iterations * (int64_t)LOOP_INSTRUCTIONS);
    state.counters["loops/s"] =
        benchmark::Counter((double)state.iterations() * iterations, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterIntegerLoop)->Arg(100000);

// The same loop in C++, the counter kept in memory each turn as the script's stack keeps it.
static void BM_InterpreterNativeLoopBaseline(benchmark::State &state)
{
    int iterations = (int)state.range(0);
    for (auto _ : state) {
        int i = 0;
        for (;;) {
            i += 1;
            benchmark::DoNotOptimize(i);
            if (i >= iterations) {
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * iterations * (int64_t)LOOP_INSTRUCTIONS);
    state.counters["loops/s"] =
        benchmark::Counter((double)state.iterations() * iterations, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterNativeLoopBaseline)->Arg(100000);

static void benchMakeStrings(int count)
{
    gBenchStrings.clear();
    for (int index = 0; index < count; index++) {
        gBenchStrings.push_back("string number " + std::to_string(index));
    }
}

// All strings interned within one slice, then swept; per-string time must stay flat in n.
static void BM_InterpreterInternDistinctStrings(benchmark::State &state)
{
    benchRegister();
    benchMakeStrings((int)state.range(0));
    IntAssembler a;
    a.op(OP_BENCH_INTERN).op(OP_EXIT);
    std::vector<unsigned char> image = a.build();
    for (auto _ : state) {
        Program *program = programCreateFromMemory("bench.int", image.data(), (int)image.size());
        _interpret(program, -1);
        programFree(program);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InterpreterInternDistinctStrings)->Arg(1000)->Arg(10000)->Arg(40000);

static void BM_InterpreterInternBaselineHashSet(benchmark::State &state)
{
    benchMakeStrings((int)state.range(0));
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string &text : gBenchStrings) {
            set.insert(text);
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InterpreterInternBaselineHashSet)->Arg(1000)->Arg(10000)->Arg(40000);
