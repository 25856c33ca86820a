/*
 * Times filling and reading associative arrays keyed by ints or strings, with a plain
 * std::unordered_map fill as the yardstick. Keys are prepared before the timed loop, so an
 * iteration pays only for the container work. Array calls sit between korvaArraysInit and
 * korvaArraysExit, and ids are used only inside that span. Each benchmark reports its items as
 * iterations times count, which gives a rate per element that can be compared across sizes.
 */
#include "korva_arrays.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "int_assembler.h"

static constexpr int BENCH_ENTRIES = 100000;

// Keys spread over the int range so that neither the index nor the baseline sees a dense run.
static std::vector<ProgramValue> benchIntKeys(int count)
{
    // The fixed seed gives the same keys on every run, so the int fill, the lookup and the
    // baseline work on identical data. The unsigned product wraps at 32 bits by definition; the
    // first key comes out as 87628868. Nothing here checks that keys are distinct.
    std::vector<ProgramValue> keys;
    keys.reserve(count);
    uint32_t state = 12345;
    for (int index = 0; index < count; index++) {
        state = state * 1664525u + 1013904223u;
        keys.push_back(ProgramValue((int)(state ^ (uint32_t)index)));
    }
    return keys;
}

// Fills a fresh associative array as opSetArray would, then frees it.
static void BM_KorvaArraysAssocFillInt(benchmark::State &state)
{
    const int count = (int)state.range(0);
    const std::vector<ProgramValue> keys = benchIntKeys(count);
    korvaArraysInit();
    for (auto _ : state) {
        const ArrayId id = CreateArray(-1, 0);
        for (int index = 0; index < count; index++) {
            SetArray(id, keys[index], ProgramValue(index + 1), true, nullptr);
        }
        benchmark::DoNotOptimize(LenArray(id));
        FreeArray(id);
    }
    korvaArraysExit();
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_KorvaArraysAssocFillInt)->Arg(1000)->Arg(BENCH_ENTRIES)->Unit(benchmark::kMillisecond);

// The same fill with string keys and values read from a program's string heap.
static void BM_KorvaArraysAssocFillString(benchmark::State &state)
{
    const int count = (int)state.range(0);
    IntAssembler assembler;
    // The program is never run here: it is loaded for its string heap, so a lone stop is enough.
    assembler.entry().op(OP_STOP_PROGRAM);
    Program *program = assembler.load("bench.int");
    std::vector<ProgramValue> keys;
    keys.reserve(count);
    for (int index = 0; index < count; index++) {
        ProgramValue key;
        key.opcode = VALUE_TYPE_DYNAMIC_STRING;
        key.integerValue = programPushString(program, ("item_" + std::to_string(index)).c_str());
        keys.push_back(key);
    }

    korvaArraysInit();
    for (auto _ : state) {
        const ArrayId id = CreateArray(-1, 0);
        for (int index = 0; index < count; index++) {
            // Values are the keys in reverse order, so with 100000 entries item_0 maps to
            // item_99999 and both sides are strings from the heap.
            SetArray(id, keys[index], keys[count - 1 - index], true, program);
        }
        benchmark::DoNotOptimize(LenArray(id));
        FreeArray(id);
    }
    korvaArraysExit();
    // The keys refer to strings in this program, so it has to outlive every fill.
    programFree(program);
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_KorvaArraysAssocFillString)->Arg(BENCH_ENTRIES)->Unit(benchmark::kMillisecond);

// Reads every key of a full array back by key.
static void BM_KorvaArraysAssocLookup(benchmark::State &state)
{
    const int count = (int)state.range(0);
    const std::vector<ProgramValue> keys = benchIntKeys(count);
    korvaArraysInit();
    const ArrayId id = CreateArray(-1, 0);
    for (int index = 0; index < count; index++) {
        SetArray(id, keys[index], ProgramValue(index + 1), true, nullptr);
    }
    for (auto _ : state) {
        // Unsigned because the sum can wrap: 1 to 100000 adds up to 5000050000, which would
        // overflow an int.
        unsigned int sum = 0;
        for (int index = 0; index < count; index++) {
            sum += (unsigned int)GetArray(id, keys[index], nullptr).integerValue;
        }
        benchmark::DoNotOptimize(sum);
    }
    korvaArraysExit();
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_KorvaArraysAssocLookup)->Arg(1000)->Arg(BENCH_ENTRIES)->Unit(benchmark::kMillisecond);

// Baseline: the standard hash map alone, keyed and filled the same way.
static void BM_KorvaArraysBaselineHashMapFill(benchmark::State &state)
{
    const int count = (int)state.range(0);
    const std::vector<ProgramValue> keys = benchIntKeys(count);
    for (auto _ : state) {
        // Built and destroyed inside the iteration, as the arrays are created and freed in theirs,
        // and with no reserve, so growth is timed too.
        std::unordered_map<int, int> map;
        for (int index = 0; index < count; index++) {
            map[keys[index].integerValue] = index + 1;
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_KorvaArraysBaselineHashMapFill)->Arg(BENCH_ENTRIES)->Unit(benchmark::kMillisecond);
