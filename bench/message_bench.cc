// Loading a message file of 5,000 records against reading its bytes alone, and look-ups by
// number against a plain binary search over the same numbers.
#include "message.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "db.h"
#include "message_writer.h"
#include "search_path_scope.h"
#include "settings.h"
#include "xfile.h"

namespace {

constexpr int RECORD_COUNT = 5000;

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/ashvale-message-bench-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/text/english");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark opens it.
        std::ofstream(folder + "/text/english/bench.msg", std::ios::binary)
            << messageFixtureText(messageFixtureRecords(RECORD_COUNT, 11));

        for (const auto &pair : messageFixtureExpected(messageFixtureRecords(RECORD_COUNT, 11))) {
            numbers.push_back(pair.first);
        }
        queries = numbers;
        // The fixed seed gives the same query order on each run of the program, and the shuffle
        // keeps successive look-ups from walking through neighbouring numbers.
        std::shuffle(queries.begin(), queries.end(), std::mt19937(3));
    }

    ~Fixture()
    {
        std::filesystem::remove_all(folder);
    }

    // Other benchmarks may change the search path; put the folder back in front.
    void useFolder()
    {
        xbaseOpen(folder.c_str());
        settings.system.language = "english";
    }

    std::string folder;
    std::vector<int> numbers;  // sorted, as the list keeps them
    std::vector<int> queries;  // the same, shuffled
};

Fixture &fixture()
{
    // Built on the first call, so the folder is written only if a benchmark that needs it runs;
    // the destructor removes it at program exit.
    static Fixture instance;
    return instance;
}

void BM_MessageFileReadCharsBaseline(benchmark::State &state)
{
    SearchPathScope searchPath;
    // The first call to fixture() writes the message file, so it has to come before the timed
    // loop.
    fixture().useFolder();
    for (auto _ : state) {
        XFile *stream = fileOpen("text\\english\\bench.msg", "rt");
        long count = 0;
        while (fileReadChar(stream) != -1) {
            count++;
        }
        fileClose(stream);
        benchmark::DoNotOptimize(count);
    }
}

BENCHMARK(BM_MessageFileReadCharsBaseline)->Unit(benchmark::kMillisecond);

void BM_MessageListLoad(benchmark::State &state)
{
    SearchPathScope searchPath;
    fixture().useFolder();
    for (auto _ : state) {
        // Set-up, load and release are all inside the loop, so the time covers the whole life of a
        // list.
        MessageList list;
        messageListInit(&list);
        if (!messageListLoad(&list, "bench.msg")) {
            state.SkipWithError("load failed");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        benchmark::DoNotOptimize(list.count);
        messageListFree(&list);
    }
    state.counters["records"] = RECORD_COUNT;
}

BENCHMARK(BM_MessageListLoad)->Unit(benchmark::kMillisecond);

void BM_MessageLookupBaseline(benchmark::State &state)
{
    const std::vector<int> &numbers = fixture().numbers;
    const std::vector<int> &queries = fixture().queries;
    size_t next = 0;
    for (auto _ : state) {
        auto it = std::lower_bound(numbers.begin(), numbers.end(), queries[next]);
        benchmark::DoNotOptimize(it);
        // Steps through the queries and wraps without a division: with 3 queries, next goes 0, 1,
        // 2, 0. BM_MessageListGetItem does the same, so the overhead is equal in both.
        next = next + 1 < queries.size() ? next + 1 : 0;
    }
}

BENCHMARK(BM_MessageLookupBaseline);

void BM_MessageListGetItem(benchmark::State &state)
{
    SearchPathScope searchPath;
    fixture().useFolder();
    MessageList list;
    messageListInit(&list);
    if (!messageListLoad(&list, "bench.msg")) {
        state.SkipWithError("load failed");
        return;
    }

    const std::vector<int> &queries = fixture().queries;
    size_t next = 0;
    for (auto _ : state) {
        MessageListItem item;
        // Only the number is filled in before the call; the text is read from the same item
        // afterwards.
        item.number = queries[next];
        benchmark::DoNotOptimize(messageListGetItem(&list, &item));
        benchmark::DoNotOptimize(item.text);
        next = next + 1 < queries.size() ? next + 1 : 0;
    }
    messageListFree(&list);
}

BENCHMARK(BM_MessageListGetItem);

}  // namespace
