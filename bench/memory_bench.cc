/*
 * Times one allocation and release per iteration through internal_malloc and internal_free,
 * against the same pair through malloc and free, for block sizes from 8 bytes to 64 KB.
 */
#include "memory.h"

#include <stdlib.h>

#include <benchmark/benchmark.h>

static void BM_MemoryPlainMallocFree(benchmark::State &state)
{
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}

BENCHMARK(BM_MemoryPlainMallocFree)->Range(8, 64 << 10);

static void BM_MemoryGuardedMallocFree(benchmark::State &state)
{
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *p = internal_malloc(size);
        benchmark::DoNotOptimize(p);
        internal_free(p);
    }
}

BENCHMARK(BM_MemoryGuardedMallocFree)->Range(8, 64 << 10);
