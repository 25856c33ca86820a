#pragma once
// Writes message files (.msg) for tests, fuzz seeds and benchmarks.
#include <map>
#include <string>
#include <vector>

struct MessageFixtureRecord {
    std::string number;  // as written: "100", "+7", "-3"
    std::string audio;
    std::string text;  // may hold line breaks, written as they are
};

// The records in order, each after a comment line and followed by a line break.
std::string messageFixtureText(const std::vector<MessageFixtureRecord> &records);

// count records with varied numbers (some repeated, some signed), texts over several lines
// (some with CR LF) and audio names that are mostly empty. Deterministic for a seed.
std::vector<MessageFixtureRecord> messageFixtureRecords(int count, unsigned seed);

struct MessageFixtureEntry {
    std::string audio;
    std::string text;
};

// What a loader should keep: by number, the last record wins, line feeds dropped.
std::map<int, MessageFixtureEntry> messageFixtureExpected(
    const std::vector<MessageFixtureRecord> &records);
