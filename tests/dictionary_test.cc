/*
 * Checks a dictionary of sorted, case-blind string keys through its functions and its public
 * fields: growth, lookup, copying of values, removal, failed allocations and use after freeing.
 * The fixture routes the dictionary's memory through counting procedures, whose globals let a test
 * make allocations fail or compare the live blocks with zero. Each test body frees its dictionary
 * before the fixture takes those procedures away, and a leak check has to come after that free.
 */
#include "dictionary.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies the keys in stored order and stops at entriesLength, because slots from there up to the
// capacity hold no entry.
std::vector<std::string> keysOf(const Dictionary &dictionary)
{
    std::vector<std::string> keys;
    for (int index = 0; index < dictionary.entriesLength; index++) {
        keys.push_back(dictionary.entries[index].key);
    }
    return keys;
}

// Allocation procedures that count calls and fail on demand.
int gReallocCalls;
int gLiveBlocks;
// While true, both allocating procedures return null and leave gLiveBlocks alone; a block passed
// to realloc stays valid, as in a real failure.
bool gFailAllocations;

void *countingMalloc(size_t size)
{
    if (gFailAllocations) {
        return nullptr;
    }
    gLiveBlocks++;
    return malloc(size);
}

void *countingRealloc(void *ptr, size_t size)
{
    gReallocCalls++;
    if (gFailAllocations) {
        return nullptr;
    }
    // Growing an existing block swaps one block for another, so only a call with null adds a live
    // one.
    if (ptr == nullptr) {
        gLiveBlocks++;
    }
    return realloc(ptr, size);
}

void countingFree(void *ptr)
{
    // Null counts too: freeing the absent value of a key added with nullptr would push the total
    // to -1 and fail the leak check.
    gLiveBlocks--;
    free(ptr);
}

class DictionaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so they are cleared before the dictionary can allocate.
        gReallocCalls = 0;
        gLiveBlocks = 0;
        gFailAllocations = false;
        dictionarySetMemoryProcs(countingMalloc, countingRealloc, countingFree);
    }

    void TearDown() override
    {
        dictionarySetMemoryProcs(nullptr, nullptr, nullptr);
    }
};

TEST_F(DictionaryTest, GrowsToTwiceTheCountPlusTwo)
{
    Dictionary dictionary;
    ASSERT_EQ(dictionaryInit(&dictionary, 0, sizeof(int), nullptr), 0);
    EXPECT_EQ(dictionary.marker, DICTIONARY_MARKER);
    EXPECT_EQ(dictionary.entries, nullptr);

    // A full array of n entries grows to 2n + 2: 0 to 2, 2 to 6, 6 to 14. Adds 0, 2 and 6 find it
    // full, hence three realloc calls for eight adds.
    const int expectedCapacity[] = { 2, 2, 6, 6, 6, 6, 14, 14 };
    for (int index = 0; index < 8; index++) {
        SCOPED_TRACE(index);
        std::string key = "key" + std::to_string(index);
        // The loop counter is also the value, so the lookups below find the right numbers only if
        // the int is copied.
        ASSERT_EQ(dictionaryAddValue(&dictionary, key.c_str(), &index), 0);
        EXPECT_EQ(dictionary.entriesLength, index + 1);
        EXPECT_EQ(dictionary.entriesCapacity, expectedCapacity[index]);
    }
    EXPECT_EQ(gReallocCalls, 3);

    for (int index = 0; index < 8; index++) {
        std::string key = "KEY" + std::to_string(index);
        int found = dictionaryGetIndexByKey(&dictionary, key.c_str());
        ASSERT_NE(found, -1) << key;
        EXPECT_EQ(*(int *)dictionary.entries[found].value, index);
    }

    EXPECT_EQ(dictionaryFree(&dictionary), 0);
    EXPECT_EQ(gLiveBlocks, 0) << "every key, value and the array are freed";
}

TEST_F(DictionaryTest, KeysAreCaseBlindAndSorted)
{
    Dictionary dictionary;
    ASSERT_EQ(dictionaryInit(&dictionary, 10, 0, nullptr), 0);

    // In reverse sorted order, so each add must go in front of all earlier keys. Plain byte order
    // would put "Charlie" and "Echo" before "bravo".
    const char *keys[] = { "zeta", "Echo", "delta", "Charlie", "bravo", "ALPHA" };
    for (const char *key : keys) {
        ASSERT_EQ(dictionaryAddValue(&dictionary, key, nullptr), 0) << key;
    }
    EXPECT_EQ(keysOf(dictionary),
        (std::vector<std::string> { "ALPHA", "bravo", "Charlie", "delta", "Echo", "zeta" }));

    // Differs from "zeta" only in case, so it is a duplicate: refused, with the length still 6.
    EXPECT_EQ(dictionaryAddValue(&dictionary, "ZETA", nullptr), -1);
    EXPECT_EQ(dictionary.entriesLength, 6);
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "alpha"), 0);
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "cHARLIE"), 2);
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "ZeTa"), 5);
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "foxtrot"), -1);
    // A prefix of "ALPHA" is not a match.
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "a"), -1);
    EXPECT_EQ(dictionary.entries[0].value, nullptr) << "value size 0 keeps no value block";

    dictionaryFree(&dictionary);
}

TEST_F(DictionaryTest, ValuesAreCopiedAndRemovedWithTheirKeys)
{
    Dictionary dictionary;
    ASSERT_EQ(dictionaryInit(&dictionary, 1, sizeof(double), nullptr), 0);

    double value = 2.5;
    ASSERT_EQ(dictionaryAddValue(&dictionary, "b", &value), 0);
    value = 7.0;
    // The single slot is taken by "b", so this add grows the array to 1 * 2 + 2 = 4, the capacity
    // still expected after the removals.
    ASSERT_EQ(dictionaryAddValue(&dictionary, "a", &value), 0);
    ASSERT_EQ(dictionaryAddValue(&dictionary, "c", nullptr), 0);
    EXPECT_EQ(*(double *)dictionary.entries[1].value, 2.5);
    EXPECT_EQ(dictionary.entries[2].value, nullptr);

    EXPECT_EQ(dictionaryRemoveValue(&dictionary, "B"), 0);
    EXPECT_EQ(keysOf(dictionary), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(dictionaryRemoveValue(&dictionary, "b"), -1);
    EXPECT_EQ(dictionaryRemoveValue(&dictionary, "a"), 0);
    EXPECT_EQ(dictionaryRemoveValue(&dictionary, "c"), 0);
    EXPECT_EQ(dictionary.entriesLength, 0);
    EXPECT_EQ(dictionary.entriesCapacity, 4) << "the array never shrinks";
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "a"), -1);

    dictionaryFree(&dictionary);
    EXPECT_EQ(gLiveBlocks, 0);
}

TEST_F(DictionaryTest, FailedAllocationsLeaveTheDictionaryUnchanged)
{
    Dictionary dictionary;
    gFailAllocations = true;
    EXPECT_EQ(dictionaryInit(&dictionary, 4, sizeof(int), nullptr), -1);
    EXPECT_NE(dictionary.marker, DICTIONARY_MARKER);

    gFailAllocations = false;
    ASSERT_EQ(dictionaryInit(&dictionary, 2, sizeof(int), nullptr), 0);
    int value = 1;
    ASSERT_EQ(dictionaryAddValue(&dictionary, "m", &value), 0);

    gFailAllocations = true;
    // "a" sorts before "m", so an add that moved entries before its allocations succeeded would
    // spoil the order checked at the end.
    EXPECT_EQ(dictionaryAddValue(&dictionary, "a", &value), -1);  // key copy
    ASSERT_EQ(dictionaryAddValue(&dictionary, "n", nullptr), -1);
    gFailAllocations = false;
    // Fills the second and last slot, so the next add has to grow the array.
    ASSERT_EQ(dictionaryAddValue(&dictionary, "n", &value), 0);

    gFailAllocations = true;
    EXPECT_EQ(dictionaryAddValue(&dictionary, "z", &value), -1);  // array growth
    gFailAllocations = false;
    EXPECT_EQ(keysOf(dictionary), (std::vector<std::string> { "m", "n" }));
    EXPECT_EQ(dictionary.entriesCapacity, 2);

    dictionaryFree(&dictionary);
    EXPECT_EQ(gLiveBlocks, 0) << "no partial copy leaks";
}

TEST_F(DictionaryTest, FreedDictionaryRefusesEverything)
{
    Dictionary dictionary;
    ASSERT_EQ(dictionaryInit(&dictionary, 0, sizeof(int), nullptr), 0);
    int value = 3;
    ASSERT_EQ(dictionaryAddValue(&dictionary, "k", &value), 0);
    ASSERT_EQ(dictionaryFree(&dictionary), 0);

    EXPECT_EQ(dictionary.marker, 0u);
    EXPECT_EQ(dictionaryGetIndexByKey(&dictionary, "k"), -1);
    EXPECT_EQ(dictionaryAddValue(&dictionary, "k", &value), -1);
    EXPECT_EQ(dictionaryRemoveValue(&dictionary, "k"), -1);
    EXPECT_EQ(dictionaryFree(&dictionary), -1);
}

TEST_F(DictionaryTest, IoProceduresAreKept)
{
    DictionaryIO io = {};
    // Two different numbers, so swapped fields would show.
    io.field_8 = 8;
    io.field_10 = 16;
    Dictionary dictionary;
    ASSERT_EQ(dictionaryInit(&dictionary, 0, 0, &io), 0);
    EXPECT_EQ(dictionary.io.field_8, 8);
    EXPECT_EQ(dictionary.io.field_10, 16);
    dictionaryFree(&dictionary);
}

}  // namespace
