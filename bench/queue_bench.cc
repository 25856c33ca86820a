/*
 * Compares the game's event queue with a std::multimap on two jobs: adding and then processing
 * 10,000 events, and loading the same number from a saved record. The add benchmarks run once with
 * increasing delays and once with random ones, and both containers get the same list of delays.
 * The load benchmarks read one shared file, written when its path is first asked for. The queue is
 * global state, so its benchmarks empty it with queueExit, while each multimap lives for one
 * iteration.
 */
#include "queue.h"

#include <map>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "byte_writer.h"
#include "db.h"
#include "scripts.h"

// The queue against a std::multimap keyed by (time, arrival), the same events in the same run.
// Added events are script timers without data: their handler returns at once.
static constexpr int BENCH_EVENT_COUNT = 10000;

struct BenchEvent {
    int type;
    void *owner;
    void *data;
};

typedef std::multimap<std::pair<unsigned int, unsigned int>, BenchEvent> BenchQueue;

static std::vector<int> benchDelays(bool increasing)
{
    // The fixed seed gives both containers the same random order. Increasing delays run from 0 to
    // 9999; random ones lie between 0 and 99999 and may repeat.
    std::vector<int> delays(BENCH_EVENT_COUNT);
    std::mt19937 random(34);
    for (int index = 0; index < BENCH_EVENT_COUNT; index++) {
        delays[index] = increasing ? index : (int)(random() % 100000);
    }
    return delays;
}

static void benchQueueAddProcess(benchmark::State &state, bool increasing)
{
    std::vector<int> delays = benchDelays(increasing);
    for (auto _ : state) {
        // Each iteration puts the clock back to 1 before adding, as the one before left it at
        // 100001.
        gameTimeSetTime(1);
        for (int delay : delays) {
            queueAddEvent(delay, nullptr, nullptr, EVENT_TYPE_SCRIPT);
        }
        // The largest delay is 99999, so the latest event is set for 1 + 99999 = 100000 and all of
        // them are due at 100001.
        gameTimeSetTime(1 + 100000);
        benchmark::DoNotOptimize(queueProcessEvents());
    }
    queueExit();
}

static void benchMultimapAddProcess(benchmark::State &state, bool increasing)
{
    std::vector<int> delays = benchDelays(increasing);
    for (auto _ : state) {
        BenchQueue queue;
        unsigned int arrival = 0;
        for (int delay : delays) {
            // The arrival number keeps events of equal time in the order they were added: two with
            // delay 7 get keys such as (8, 3) and (8, 9), and the first added comes out first.
            queue.emplace(std::make_pair(1 + (unsigned int)delay, arrival++),
                BenchEvent { EVENT_TYPE_SCRIPT, nullptr, nullptr });
        }
        int rc = 0;
        while (!queue.empty() && queue.begin()->first.first <= 1 + 100000) {
            // Copied out before the erase, which destroys the node it lives in.
            BenchEvent event = queue.begin()->second;
            queue.erase(queue.begin());
            rc = scriptEventProcess((Object *)event.owner, event.data);
        }
        benchmark::DoNotOptimize(rc);
    }
}

static void BM_QueueAddProcessIncreasing(benchmark::State &state)
{
    benchQueueAddProcess(state, true);
}

static void BM_QueueAddProcessIncreasingMultimap(benchmark::State &state)
{
    benchMultimapAddProcess(state, true);
}

static void BM_QueueAddProcessRandom(benchmark::State &state)
{
    benchQueueAddProcess(state, false);
}

static void BM_QueueAddProcessRandomMultimap(benchmark::State &state)
{
    benchMultimapAddProcess(state, false);
}

// A save record of owner-less map-update events at increasing times.
static const std::string &benchQueueFile()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/queue-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd == -1) {
            abort();
        }
        close(fd);
        path = name;
        ByteWriter writer;
        // The count comes first, then time, type and owner id for each event, 32 bits each: 4 +
        // 10,000 * 12 = 120,004 bytes.
        writer.u32be(BENCH_EVENT_COUNT);
        for (int index = 0; index < BENCH_EVENT_COUNT; index++) {
            writer.u32be(10 + index)
                .u32be(EVENT_TYPE_MAP_UPDATE)
                .u32be((uint32_t)QUEUE_NO_OWNER_ID);
        }
        FILE *stream = fopen(name, "wb");
        fwrite(writer.data().data(), 1, writer.size(), stream);
        fclose(stream);
        // Registered after path was constructed, so it runs before path is destroyed; path is no
        // longer empty then, so the call only returns it.
        atexit([] { unlink(benchQueueFile().c_str()); });
    }
    return path;
}

static void BM_QueueLoad(benchmark::State &state)
{
    const std::string &path = benchQueueFile();
    for (auto _ : state) {
        XFile *stream = fileOpen(path.c_str(), "rb");
        benchmark::DoNotOptimize(queueLoad(stream));
        fileClose(stream);
        // Empties the queue for the next load. The clean-up is timed, as is the multimap's
        // destruction in the counterpart.
        queueExit();
    }
}

static void BM_QueueLoadMultimap(benchmark::State &state)
{
    const std::string &path = benchQueueFile();
    for (auto _ : state) {
        XFile *stream = fileOpen(path.c_str(), "rb");
        BenchQueue queue;
        int count = 0;
        fileReadInt32(stream, &count);
        for (int index = 0; index < count; index++) {
            unsigned int time;
            int type;
            int ownerId;
            if (fileReadUInt32(stream, &time) == -1 || fileReadInt32(stream, &type) == -1
                || fileReadInt32(stream, &ownerId) == -1) {
                break;
            }
            // The file's times increase, so the end is the right hint and each insert skips the
            // tree search. A key out of order would still land in its proper place, only more
            // slowly.
            queue.emplace_hint(queue.end(), std::make_pair(time, (unsigned int)index),
                BenchEvent { type, nullptr, nullptr });
        }
        fileClose(stream);
        benchmark::DoNotOptimize(queue.size());
    }
}

BENCHMARK(BM_QueueAddProcessIncreasing);
BENCHMARK(BM_QueueAddProcessIncreasingMultimap);
BENCHMARK(BM_QueueAddProcessRandom);
BENCHMARK(BM_QueueAddProcessRandomMultimap);
BENCHMARK(BM_QueueLoad);
BENCHMARK(BM_QueueLoadMultimap);
