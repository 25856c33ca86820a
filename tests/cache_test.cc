/*
 * Checks the cache through locks and unlocks against a small element store kept in global maps.
 * The cache asks sizeOf for an element's size and readElement for its contents; since the bytes
 * follow from key and offset, holdsElement can tell later whether a block was moved, overwritten
 * or mixed up. The fixture resets the store, and after each test it frees the cache and compares
 * the number of memory blocks with the count taken at the start. A second fixture adds the sound
 * layer to see when loading gives it a service pass. The last test mixes random locks and unlocks
 * with checks of the limits and the heap.
 */
#include "cache.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine.h"
#include "memory.h"
#include "sound.h"
#include "temp_dir.h"

namespace {

// The element store behind the cache's procedures: key -> size, contents derived from both.
std::map<int, int> gSizes;
std::map<int, int> gReadSizes;  // sizes the read procedure leaves, when lowered
// Keys in the order of the read calls, failed reads included. An empty list proves that a lock was
// refused before anything was read.
std::vector<int> gReads;
int gSizeCalls;
bool gFailReads;

unsigned char elementByte(int key, int offset)
{
    // Key 5 gives 68, 73, 78 and so on, cut to a byte. Neighbouring offsets and neighbouring keys
    // differ, so shifted data or another element's data is noticed.
    return (unsigned char)(key * 13 + offset * 5 + 3);
}

// A key without an entry in gSizes has no size: the result is -1 and the size is left untouched.
int sizeOf(int key, int *sizePtr)
{
    gSizeCalls++;
    auto it = gSizes.find(key);
    if (it == gSizes.end()) {
        return -1;
    }
    *sizePtr = it->second;
    return 0;
}

int readElement(int key, int *sizePtr, unsigned char *buffer)
{
    // Noted before the failure check, so a read that fails still shows up as called.
    gReads.push_back(key);
    if (gFailReads) {
        return -1;
    }
    // When gReadSizes has the key, its value replaces the size given by the cache, and the cache
    // sees the change through the pointer.
    auto lowered = gReadSizes.find(key);
    if (lowered != gReadSizes.end()) {
        *sizePtr = lowered->second;
    }
    for (int offset = 0; offset < *sizePtr; offset++) {
        buffer[offset] = elementByte(key, offset);
    }
    return 0;
}

bool holdsElement(const void *data, int key, int size)
{
    const unsigned char *bytes = (const unsigned char *)data;
    for (int offset = 0; offset < size; offset++) {
        if (bytes[offset] != elementByte(key, offset)) {
            return false;
        }
    }
    return true;
}

// The cache is a plain member and the procedures work on globals, so SetUp has to clear the
// globals before each test.
class CacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        gSizes.clear();
        gReadSizes.clear();
        gReads.clear();
        gSizeCalls = 0;
        gFailReads = false;
        // The count before the cache takes anything; TearDown expects to get back to it.
        mMemoryBlocks = gMemoryBlocksCurrentCount;
    }

    void TearDown() override
    {
        // Also runs after tests that have freed the cache themselves, so freeing it a second time
        // has to work.
        cacheFree(&cache);
        EXPECT_EQ(gMemoryBlocksCurrentCount, mMemoryBlocks) << "the cache leaves nothing behind";
    }

    void init(int maxBytes)
    {
        ASSERT_TRUE(cacheInit(&cache, sizeOf, readElement, nullptr, maxBytes));
    }

    // Takes one reference, which the test must give back with cacheUnlock unless it leaves that to
    // cacheFree. A failed lock is reported and returns null.
    CacheEntry *lock(int key, void **dataPtr = nullptr)
    {
        void *data = nullptr;
        CacheEntry *entry = nullptr;
        EXPECT_TRUE(cacheLock(&cache, key, &data, &entry)) << "key " << key;
        if (dataPtr != nullptr) {
            *dataPtr = data;
        }
        return entry;
    }

    // Locks and unlocks once: a use that leaves the entry unreferenced.
    void touch(int key)
    {
        CacheEntry *entry = lock(key);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(cacheUnlock(&cache, entry));
    }

    // The keys as they stand in the entry array, not sorted here, so tests can check the cache's
    // own order.
    std::vector<int> keys()
    {
        std::vector<int> result;
        for (int index = 0; index < cache.entryCount; index++) {
            result.push_back(cache.entries[index]->key);
        }
        return result;
    }

    Cache cache {};
    int mMemoryBlocks = 0;
};

// The first lock loads the element and the second finds it: one read, one hit, two references, 100
// bytes counted once. Both locks advance the stamp, so the entry ends with stamp 2.
TEST_F(CacheTest, RepeatedLocksShareOneEntry)
{
    init(10000);
    gSizes = { { 5, 100 } };
    void *first;
    void *second;
    CacheEntry *entry = lock(5, &first);
    CacheEntry *again = lock(5, &second);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, again);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(holdsElement(first, 5, 100));
    EXPECT_EQ(entry->hits, 1u);
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_EQ(gReads, std::vector<int>({ 5 }));
    EXPECT_EQ(cache.usedBytes, 100);
    EXPECT_EQ(cache.lockStamp, 2u);
    EXPECT_EQ(entry->lastLockStamp, 2u);

    // Still locked after one unlock: the block stays put through other loads.
    ASSERT_TRUE(cacheUnlock(&cache, entry));
    // The heap block stays locked until the last reference is gone; then it becomes moveable
    // again.
    EXPECT_EQ(cache.heap.lockedBlockCount, 1);
    ASSERT_TRUE(cacheUnlock(&cache, entry));
    EXPECT_EQ(cache.heap.lockedBlockCount, 0);
    EXPECT_EQ(cache.heap.moveableBlockCount, 1);

    EXPECT_FALSE(cacheUnlock(&cache, entry)) << "no references left";
    // The refused unlock must not take the count below 0.
    EXPECT_EQ(entry->referenceCount, 0);
    EXPECT_FALSE(cacheUnlock(&cache, nullptr));
}

TEST_F(CacheTest, EntriesStaySortedByKey)
{
    init(100000);
    // Negative keys are included, so the comparison has to be signed.
    const int order[] = { 40, -7, 12, 99, 0, -300, 41, 13 };
    for (int key : order) {
        gSizes[key] = 10;
        touch(key);
    }
    std::vector<int> sorted(std::begin(order), std::end(order));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys(), sorted);
}

// Three ways for a load to fail: too large, no size, read error. After each one, key 1 with its
// 100 bytes must be the whole content, as before.
TEST_F(CacheTest, FailedLoadsLeaveTheCacheAsItWas)
{
    init(1000);
    gSizes = { { 1, 100 }, { 2, 1001 }, { 3, 50 } };
    touch(1);
    gReads.clear();

    struct Case {
        int key;
        bool failReads;
        bool readCalled;
    };

    const Case cases[] = {
        { 2, false, false },  // larger than the whole cache
        { 4, false, false },  // no size
        { 3, true, true },    // the read fails
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        gFailReads = c.failReads;
        gReads.clear();
        // Both results start out as something other than null, so finding entry null afterwards
        // proves that the failed lock cleared it.
        void *data = (void *)&data;
        CacheEntry *entry = (CacheEntry *)&data;
        EXPECT_FALSE(cacheLock(&cache, c.key, &data, &entry));
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(!gReads.empty(), c.readCalled);
        EXPECT_EQ(keys(), std::vector<int>({ 1 }));
        EXPECT_EQ(cache.usedBytes, 100);
        EXPECT_TRUE(heapValidate(&cache.heap));
        // One block, that of key 1: the block taken for the failed read has been given back.
        EXPECT_EQ(cache.heap.moveableBlockCount, 1);
    }
}

// The size procedure says 300, but the read leaves 120, and the cache then counts 120 bytes
// instead of 300.
TEST_F(CacheTest, ReadProcedureMayLowerTheSize)
{
    init(1000);
    gSizes = { { 8, 300 } };
    gReadSizes = { { 8, 120 } };
    void *data;
    CacheEntry *entry = lock(8, &data);
    EXPECT_EQ(entry->size, 120);
    EXPECT_EQ(cache.usedBytes, 120);
    EXPECT_TRUE(holdsElement(data, 8, 120));

    // One that claims more than its buffer is not believed.
    gSizes[9] = 50;
    gReadSizes[9] = 60;
    void *other;
    CacheEntry *refused = nullptr;
    EXPECT_FALSE(cacheLock(&cache, 9, &other, &refused));
    EXPECT_EQ(cache.usedBytes, 120);
    cacheUnlock(&cache, entry);
}

// When a new element doesn't fit into the 1000 bytes, the cache tries to free its size plus 20% of
// the bytes in use. It looks for one entry large enough first, in order of usage, and collects
// several when there is none.
TEST_F(CacheTest, EvictionTakesTheLeastUsedUnreferencedFirst)
{
    struct Case {
        const char *name;
        std::map<int, int> sizes;
        std::vector<int> uses;  // keys touched in this order (each one a lock and unlock)
        std::vector<int> held;  // keys left locked
        int newKey;
        int newSize;
        // The keys expected afterwards, in ascending order because that is how the cache stores
        // them.
        std::vector<int> kept;
    };

    const Case cases[] = {
        // A (3 hits) outlives B (no hits); B alone covers 250 + 20% of 800.
        { "hits", { { 1, 300 }, { 2, 500 }, { 9, 250 } }, { 1, 2, 1, 1, 1 }, {}, 9, 250, { 1, 9 } },
        // Equal hits: the least recently locked goes.
        { "recency", { { 1, 450 }, { 2, 450 }, { 9, 110 } }, { 2, 1 }, {}, 9, 110, { 1, 9 } },
        // Y alone covers 200 + 180 although the smaller X comes first in usage order.
        { "alone", { { 1, 100 }, { 2, 500 }, { 3, 300 }, { 9, 200 } }, { 1, 2, 3, 3, 3 }, {}, 9,
            200, { 1, 3, 9 } },
        // No single entry covers 400 + 160: the least used are taken until their sum does.
        { "sum", { { 1, 200 }, { 2, 200 }, { 3, 200 }, { 4, 200 }, { 9, 400 } },
            { 1, 2, 3, 4, 4, 3 }, {}, 9, 400, { 3, 9 } },
        // Referenced entries stay whatever their usage.
        { "held", { { 1, 300 }, { 2, 300 }, { 3, 300 }, { 9, 300 } }, { 3, 3, 3, 1, 2 }, { 1, 2 },
            9, 300, { 1, 2, 9 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        init(1000);
        gSizes = c.sizes;
        // The first touch of a key loads it and counts no hit, so four touches make 3 hits.
        for (int key : c.uses) {
            touch(key);
        }
        std::vector<CacheEntry *> held;
        std::vector<void *> heldData;
        // Locking once more adds a hit and a reference. In the "held" case key 3 is the most used,
        // yet it goes because 1 and 2 are referenced. It gives 300 bytes of the wanted 300 + 180,
        // which is still enough: 600 + 300 fits into 1000.
        for (int key : c.held) {
            void *data;
            held.push_back(lock(key, &data));
            heldData.push_back(data);
        }

        void *data;
        CacheEntry *entry = lock(c.newKey, &data);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(holdsElement(data, c.newKey, c.newSize));
        // In the "sum" case keys 1 and 2 give 400 of the wanted 560, so a third is needed. Keys 3
        // and 4 have one hit each, and 4 goes because 3 was locked later.
        EXPECT_EQ(keys(), c.kept);
        EXPECT_LE(cache.usedBytes, cache.maxBytes);
        for (size_t index = 0; index < held.size(); index++) {
            EXPECT_TRUE(holdsElement(heldData[index], c.held[index], held[index]->size));
            // Making room must not move a block that somebody holds, since the caller still uses
            // its pointer.
            EXPECT_EQ(held[index]->data, heldData[index]);
        }
        // Each case starts with init, so the cache of the previous one has to be gone first.
        cacheFree(&cache);
    }
}

// The two locked elements take 800 bytes and neither may go, so 300 more can't fit into 1000. The
// lock is refused without a read, and the held data stays intact.
TEST_F(CacheTest, NoRoomWhileEverythingIsReferenced)
{
    init(1000);
    gSizes = { { 1, 400 }, { 2, 400 }, { 3, 300 } };
    void *one;
    void *two;
    CacheEntry *first = lock(1, &one);
    CacheEntry *second = lock(2, &two);
    gReads.clear();
    void *data;
    CacheEntry *entry;
    EXPECT_FALSE(cacheLock(&cache, 3, &data, &entry));
    EXPECT_TRUE(gReads.empty());
    EXPECT_EQ(keys(), std::vector<int>({ 1, 2 }));
    EXPECT_TRUE(holdsElement(one, 1, 400));
    EXPECT_TRUE(holdsElement(two, 2, 400));
    cacheUnlock(&cache, first);
    cacheUnlock(&cache, second);
}

// Keys divisible by 3 stay locked, 40 of the 120; the other 80 are free to go.
TEST_F(CacheTest, FlushKeepsReferencedEntries)
{
    init(100000);
    std::vector<CacheEntry *> held;
    std::vector<void *> heldData;
    for (int key = 0; key < 120; key++) {
        gSizes[key] = 64 + key;
        if (key % 3 == 0) {
            void *data;
            held.push_back(lock(key, &data));
            heldData.push_back(data);
        } else {
            touch(key);
        }
    }
    EXPECT_EQ(cache.entryCapacity, 150);

    ASSERT_TRUE(cacheFlush(&cache));
    EXPECT_EQ(cache.entryCount, 40);
    // The entry array shrinks with the flush to the remaining entries plus 50: 40 + 50 = 90 here,
    // and 0 + 50 = 50 at the end.
    EXPECT_EQ(cache.entryCapacity, 90);
    for (size_t index = 0; index < held.size(); index++) {
        EXPECT_EQ(held[index]->key % 3, 0);
        EXPECT_TRUE(holdsElement(heldData[index], held[index]->key, held[index]->size));
    }
    EXPECT_TRUE(heapValidate(&cache.heap));

    // Flushing again with every entry referenced changes nothing.
    ASSERT_TRUE(cacheFlush(&cache));
    EXPECT_EQ(cache.entryCount, 40);
    // With the references given back, the next flush can empty the cache.
    for (CacheEntry *entry : held) {
        ASSERT_TRUE(cacheUnlock(&cache, entry));
    }
    ASSERT_TRUE(cacheFlush(&cache));
    EXPECT_EQ(cache.entryCount, 0);
    EXPECT_EQ(cache.usedBytes, 0);
    EXPECT_EQ(cache.entryCapacity, 50);
    EXPECT_FALSE(cacheFlush(nullptr));
}

// The stamp decides which entry was locked last, so wrapping to 0 would make the newest entry look
// like the oldest. Renumbering keeps the order and starts from small numbers again.
TEST_F(CacheTest, LockStampsAreRenumberedBeforeTheyWrap)
{
    init(10000);
    gSizes = { { 1, 10 }, { 2, 10 }, { 3, 10 } };
    touch(2);
    touch(3);
    touch(1);
    // Set close to the end of the 32-bit range to save billions of locks. The entries hold stamps
    // 1, 2 and 3 at this point.
    cache.lockStamp = 0xFFFFFFFD;
    touch(3);  // stamp 0xFFFFFFFE
    touch(2);  // stamp 0xFFFFFFFF: renumbered, oldest first
    EXPECT_EQ(cache.lockStamp, 3u);
    // Keys are stored as 1, 2, 3, and their order by age is now 1, 3, 2. Key 1 therefore gets 0,
    // key 3 gets 1 and key 2 gets 2, and the counter goes on from 3.
    EXPECT_EQ(cache.entries[0]->lastLockStamp, 0u);
    EXPECT_EQ(cache.entries[2]->lastLockStamp, 1u);
    EXPECT_EQ(cache.entries[1]->lastLockStamp, 2u);
    touch(1);
    EXPECT_EQ(cache.entries[0]->lastLockStamp, 4u);
}

TEST_F(CacheTest, StatisticsAreDisabled)
{
    init(1000);
    char buffer[64];
    ASSERT_TRUE(cachePrintStats(&cache, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Cache stats are disabled.\n");
    // Room for five characters and the terminator: the text is cut short, and the call still
    // succeeds.
    char small[6];
    ASSERT_TRUE(cachePrintStats(&cache, small, sizeof(small)));
    EXPECT_STREQ(small, "Cache");
    EXPECT_FALSE(cachePrintStats(&cache, nullptr, 10));
    EXPECT_FALSE(cachePrintStats(nullptr, buffer, sizeof(buffer)));
}

// Two references to key 1 are still open. Freeing the cache succeeds all the same and takes the
// entry with it, so pointers from earlier locks must not be used after this.
TEST_F(CacheTest, FreeEndsOutstandingReferences)
{
    init(1000);
    gSizes = { { 1, 100 }, { 2, 5000 } };
    lock(1);
    lock(1);
    ASSERT_TRUE(cacheFree(&cache));
    EXPECT_EQ(cache.entries, nullptr);
    EXPECT_EQ(cache.maxBytes, 0);
    EXPECT_FALSE(cacheFree(nullptr));
    EXPECT_FALSE(cacheInit(nullptr, sizeOf, readElement, nullptr, 100));
}

// The user data is the counter to raise; the reason for the end plays no part.
void countEnd(void *userData, int reason)
{
    (void)reason;
    (*(int *)userData)++;
}

// A sound whose engine buffer has stopped ends only when the sound layer's service pass looks at
// it: its end callback tells when a cache load called that pass.
class CacheSoundFeedTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        ASSERT_EQ(soundInit(-1, 4, -1, 1024, 22050), 0);
        // Paused, so that the clip does not play to its end on its own between two steps.
        audioEnginePause();
        std::string path = mFolder.write("click.raw", std::vector<unsigned char>(2048, 0x10));
        mSound = soundAllocate(SOUND_TYPE_MEMORY, 0);
        ASSERT_NE(mSound, nullptr);
        ASSERT_EQ(soundLoad(mSound, path.data()), 0);
    }

    void TearDown() override
    {
        // Ahead of the base, whose block count was taken before the sound layer started and would
        // otherwise include what that layer still holds.
        soundExit();
        CacheTest::TearDown();
    }

    // Plays the sound and stops its buffer behind the layer's back.
    void arm()
    {
        // One arming gives one count, so the test arms the sound again before it waits for the
        // next pass.
        ASSERT_EQ(soundSetCallback(mSound, countEnd, &mServicePasses), 0);
        ASSERT_EQ(soundPlay(mSound), 0);
        ASSERT_TRUE(audioEngineSoundBufferStop(mSound->soundBuffer));
    }

    TempDir mFolder;
    Sound *mSound = nullptr;
    int mServicePasses = 0;
};

// The count behind the passes is shared by all caches in the process, so two caches are loaded in
// turn. With 10 bytes per element nothing has to be evicted.
TEST_F(CacheSoundFeedTest, EveryFourthNewEntryOverAllCachesFeedsTheSoundLayer)
{
    init(1000);
    for (int key = 1; key <= 20; key++) {
        gSizes[key] = 10;
    }
    Cache other {};
    ASSERT_TRUE(cacheInit(&other, sizeOf, readElement, nullptr, 1000));
    // Locks and unlocks at once. Whether it counts as a new entry depends on whether the target
    // cache already holds the key.
    auto load = [](Cache *target, int key) {
        void *data;
        CacheEntry *entry;
        ASSERT_TRUE(cacheLock(target, key, &data, &entry)) << key;
        ASSERT_TRUE(cacheUnlock(target, entry));
    };

    // The count runs on from earlier caches: find its phase first.
    arm();
    int key = 1;
    // Ends right after a pass, so the count of four starts over from here. Four loads must be
    // enough wherever the earlier count stood.
    while (mServicePasses == 0 && key <= 4) {
        load(&cache, key++);
    }
    ASSERT_EQ(mServicePasses, 1) << "no pass within four new entries";

    // Hits and failed loads do not count; new entries in either cache do.
    arm();
    // Key by key: new, hit, failed, new, hit, new. That makes three new entries, so the pass has
    // to wait for one more.
    load(&cache, key++);
    load(&cache, 1);
    void *data;
    CacheEntry *entry;
    EXPECT_FALSE(cacheLock(&cache, 999, &data, &entry)) << "no size for this key";
    load(&other, key++);
    load(&other, key - 1);
    load(&cache, key++);
    EXPECT_EQ(mServicePasses, 1) << "three new entries";
    load(&other, key++);
    EXPECT_EQ(mServicePasses, 2) << "the fourth";

    arm();
    for (int count = 0; count < 3; count++) {
        load(&cache, key++);
    }
    EXPECT_EQ(mServicePasses, 2);
    load(&cache, key++);
    EXPECT_EQ(mServicePasses, 3);
    // The fixture frees just its own cache; this one would be left over in the block count.
    cacheFree(&other);
}

// Random locks and unlocks over more data than fits: contents hold, the byte count stays
// under the maximum and the heap stays whole.
TEST_F(CacheTest, RandomUseKeepsContentsAndLimits)
{
    for (int seed : { 11, 12 }) {
        SCOPED_TRACE(seed);
        // Fixed seeds, so a failing run can be repeated exactly.
        std::mt19937 random((unsigned)seed);
        init(64 << 10);
        gSizes.clear();
        for (int key = 0; key < 300; key++) {
            // Keys run from -500 to 1593 in steps of 7. About one element in four may reach 15999
            // bytes, the others stay below 1500, so a few large ones crowd out many small ones.
            gSizes[key * 7 - 500] = (int)(random() % 4 == 0 ? random() % 16000 : random() % 1500);
        }
        std::vector<int> allKeys;
        for (auto &[key, size] : gSizes) {
            allKeys.push_back(key);
        }

        struct Held {
            CacheEntry *entry;
            void *data;
        };

        std::vector<Held> held;
        int misses = 0;
        for (int step = 0; step < 4000; step++) {
            // With nothing held it must lock, and with 12 held it must unlock. In between, two
            // steps in three are locks.
            if (held.size() < 12 && (held.empty() || random() % 3 != 0)) {
                int key = allKeys[random() % allKeys.size()];
                size_t readsBefore = gReads.size();
                void *data;
                CacheEntry *entry;
                if (cacheLock(&cache, key, &data, &entry)) {
                    ASSERT_EQ(entry->key, key);
                    ASSERT_EQ(entry->data, data);
                    ASSERT_TRUE(holdsElement(data, key, gSizes[key]));
                    held.push_back({ entry, data });
                } else {
                    // Only referenced bytes can leave too little room.
                    std::set<CacheEntry *> referenced;
                    // The same entry can be held several times, so the set makes its bytes count
                    // once.
                    for (const Held &h : held) {
                        referenced.insert(h.entry);
                    }
                    int referencedBytes = 0;
                    for (CacheEntry *e : referenced) {
                        referencedBytes += e->size;
                    }
                    // A refusal is accepted only if the new element does not fit beside the
                    // referenced ones, even with the rest evicted.
                    ASSERT_GT(referencedBytes + gSizes[key], cache.maxBytes);
                }
                // A lock that called the read procedure was a miss; the comparison adds 1 or 0.
                misses += gReads.size() != readsBefore;
            } else {
                size_t index = random() % held.size();
                ASSERT_TRUE(cacheUnlock(&cache, held[index].entry));
                held.erase(held.begin() + (long)index);
            }

            ASSERT_LE(cache.usedBytes, cache.maxBytes);
            for (const Held &h : held) {
                // The pointers are compared at each step, the contents, which take longer, at one
                // step in 25.
                ASSERT_EQ(h.entry->data, h.data);
                if (step % 25 == 0) {
                    ASSERT_TRUE(holdsElement(h.data, h.entry->key, h.entry->size));
                }
            }
            if (step % 100 == 0) {
                ASSERT_TRUE(heapValidate(&cache.heap));
                std::vector<int> current = keys();
                ASSERT_TRUE(std::is_sorted(current.begin(), current.end()));
                int sum = 0;
                for (int index = 0; index < cache.entryCount; index++) {
                    sum += cache.entries[index]->size;
                }
                // The running byte count must equal the sum over the entries, or the limit checked
                // above would mean nothing.
                ASSERT_EQ(sum, cache.usedBytes);
            }
        }
        // Makes sure that the run really loaded and evicted, and did not pass on hits alone.
        EXPECT_GT(misses, 100);
        for (const Held &h : held) {
            cacheUnlock(&cache, h.entry);
        }
        cacheFree(&cache);
    }
}

}  // namespace
