#include "interpreter.h"

#include <chrono>
#include <stdio.h>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "int_assembler.h"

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

// The same loop in C++ with the counter and the flag in registers, the floor of the hardware and
// the baseline: a loop kept in memory through volatile would flatter the script.
static void benchNativeLoop(int iterations)
{
    int i = 0;
    int bound = iterations;
    benchmark::DoNotOptimize(bound);
    for (;;) {
        i += 1;
        benchmark::DoNotOptimize(i);
        if (i >= bound) {
            break;
        }
    }
}

// Nanoseconds of the native loop, the best of a few rounds.
static double benchNativeLoopNanoseconds(int iterations)
{
    double best = 0;
    for (int round = 0; round < 20; round++) {
        auto start = std::chrono::steady_clock::now();
        benchNativeLoop(iterations);
        auto end = std::chrono::steady_clock::now();
        double each = std::chrono::duration<double, std::nano>(end - start).count();
        if (round == 0 || each < best) {
            best = each;
        }
    }
    return best;
}

// "x_native" is one run of the script loop over one of the native loop.
static void BM_InterpreterIntegerLoop(benchmark::State &state)
{
    benchRegister();
    int iterations = (int)state.range(0);
    double native = benchNativeLoopNanoseconds(iterations);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Program *program = benchLoopProgram(iterations);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        _interpret(program, -1);
        auto end = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::nano>(end - start).count();
        benchmark::DoNotOptimize(program->stack.values[0].integerValue);
        state.PauseTiming();
        programFree(program);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * iterations * (int64_t)LOOP_INSTRUCTIONS);
    state.counters["loops/s"] =
        benchmark::Counter((double)state.iterations() * iterations, benchmark::Counter::kIsRate);
    state.counters["x_native"] = total / (double)state.iterations() / native;
}

BENCHMARK(BM_InterpreterIntegerLoop)->Arg(100000);

static void BM_InterpreterNativeLoopBaseline(benchmark::State &state)
{
    int iterations = (int)state.range(0);
    for (auto _ : state) {
        benchNativeLoop(iterations);
    }
    state.SetItemsProcessed(state.iterations() * iterations * (int64_t)LOOP_INSTRUCTIONS);
    state.counters["loops/s"] =
        benchmark::Counter((double)state.iterations() * iterations, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterNativeLoopBaseline)->Arg(100000);

// The floor of the dispatch: no-ops in a loop, one jump per 32 steps.
static void BM_InterpreterDispatchNoop(benchmark::State &state)
{
    benchRegister();
    IntAssembler a;
    IntAssembler::Label top = a.here();
    for (int index = 0; index < 30; index++) {
        a.op(OP_NOOP);
    }
    a.jump(top);
    Program *program = a.load("bench.int");
    for (auto _ : state) {
        _interpret(program, 32 * 1000);
    }
    programFree(program);
    state.SetItemsProcessed(state.iterations() * 32 * 1000);
}

BENCHMARK(BM_InterpreterDispatchNoop);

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

// A procedure called from native code and run to its end: frame, prologue, body, epilogue and
// the return through the head's stub.
static void BM_InterpreterExecuteProcedure(benchmark::State &state)
{
    benchRegister();
    IntAssembler a;
    a.push(100000000).op(OP_WAIT).op(OP_STOP_PROGRAM);
    a.beginProcedure("handler").push(1).op(OP_POP).endProcedure();
    Program *program = a.load("bench.int");
    _interpret(program, 10);
    for (auto _ : state) {
        _executeProcedure(program, 0);
    }
    benchmark::DoNotOptimize(program->stack.count);
    programFree(program);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InterpreterExecuteProcedure);

// The same body run as a plain slice, without the outside call's frame.
static void BM_InterpreterExecuteProcedureBaselineSlice(benchmark::State &state)
{
    benchRegister();
    IntAssembler a;
    IntAssembler::Label body = a.newLabel();
    a.push(100000000).op(OP_WAIT).op(OP_STOP_PROGRAM);
    a.bind(body).push(1).op(OP_POP).op(OP_STOP_PROGRAM);
    Program *program = a.load("bench.int");
    int address = a.address(body);
    for (auto _ : state) {
        program->flags = 0;
        program->instructionPointer = address;
        _interpret(program, -1);
    }
    benchmark::DoNotOptimize(program->stack.count);
    programFree(program);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InterpreterExecuteProcedureBaselineSlice);

// A map's script as each load meets it again: created from the same image, its start procedure
// run once, freed. The code is straight-line, a few KB of sums stored into a global.
static void BM_InterpreterProgramCreatedAgain(benchmark::State &state)
{
    benchRegister();
    IntAssembler a;
    a.entry().op(OP_SET_GLOBAL).push(0);
    for (int index = 0; index < (int)state.range(0); index++) {
        a.push(index).push(0).op(OP_FETCH_GLOBAL).op(OP_ADD).push(0).op(OP_STORE_GLOBAL);
    }
    a.op(OP_EXIT);
    std::vector<unsigned char> image = a.build();
    for (auto _ : state) {
        Program *program = programCreateFromMemory("again.int", image.data(), (int)image.size());
        _interpret(program, -1);
        benchmark::DoNotOptimize(program->stack.count);
        programFree(program);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)image.size());
}

BENCHMARK(BM_InterpreterProgramCreatedAgain)->Arg(200);

static constexpr int SCHEDULED_PROCEDURES = 4;

// Programs that loop, each with timed procedures that are not yet due and one idle entry.
static std::vector<unsigned char> benchScheduledImage()
{
    IntAssembler a;
    for (int index = 0; index < SCHEDULED_PROCEDURES - 1; index++) {
        std::string name = "later" + std::to_string(index);
        a.push(1000000).pushProcedure(name).op(OP_DELAYED_CALL);
    }
    IntAssembler::Label loop = a.here();
    a.push(1).op(OP_POP).jump(loop);
    for (int index = 0; index < SCHEDULED_PROCEDURES - 1; index++) {
        a.beginProcedure("later" + std::to_string(index)).endProcedure();
    }
    a.beginProcedure("idle").endProcedure();
    return a.build();
}

// One tick of the scheduler over n listed programs.
static void BM_InterpreterUpdatePrograms(benchmark::State &state)
{
    benchRegister();
    std::vector<unsigned char> image = benchScheduledImage();
    for (int index = 0; index < state.range(0); index++) {
        runProgram(programCreateFromMemory("bench.int", image.data(), (int)image.size()));
    }
    _updatePrograms();
    for (auto _ : state) {
        _updatePrograms();
    }
    programListFree();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InterpreterUpdatePrograms)->Arg(500);

// The slices alone, given to the same programs directly.
static void BM_InterpreterUpdateProgramsBaselineSlices(benchmark::State &state)
{
    benchRegister();
    std::vector<unsigned char> image = benchScheduledImage();
    std::vector<Program *> programs;
    for (int index = 0; index < state.range(0); index++) {
        programs.push_back(programCreateFromMemory("bench.int", image.data(), (int)image.size()));
    }
    for (auto _ : state) {
        for (Program *program : programs) {
            _interpret(program, 10);
        }
    }
    for (Program *program : programs) {
        programFree(program);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InterpreterUpdateProgramsBaselineSlices)->Arg(500);
