/*
 * Checks the guarded heap blocks by reading the raw bytes around a payload and by comparing the
 * global block counters before and after each step. The counters belong to the whole process, so
 * the tests take a MemoryStats snapshot and check differences from it, not absolute values. The
 * later tests turn to the allocators with _safe in their names, which print a message and exit
 * when they fail. For those a fixture installs allocators that fail and an exit procedure that
 * throws, so message and status can be checked in one process, while the death test lets the
 * process really end.
 */
#include "memory.h"

#include <functional>
#include <string.h>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "fatal.h"
#include "game_memory.h"

namespace {

// Goes through memcpy because the blocks are handled as plain bytes here; reading them through a
// cast uint32_t pointer could break alignment and aliasing rules.
uint32_t wordAt(const void *at)
{
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

struct MemoryStats {
    int count;
    int maxCount;
    uint32_t size;
    uint32_t maxSize;

    static MemoryStats now()
    {
        return { gMemoryBlocksCurrentCount, gMemoryBlockMaximumCount, gMemoryBlocksCurrentSize,
            gMemoryBlocksMaximumSize };
    }
};

TEST(MemoryTest, BlockLayoutAroundPayload)
{
    struct Case {
        size_t request;
        uint32_t total;
    };

    // The total is 8 header bytes, the request rounded down to a multiple of 4 plus 4 more, and a
    // 4-byte footer. A request of 3 gives 8 + 4 + 4 = 16, and 4 gives 8 + 8 + 4 = 20, so even an
    // aligned request has slack before its footer.
    const Case cases[] = { { 1, 16 }, { 3, 16 }, { 4, 20 }, { 7, 20 }, { 8, 24 }, { 100, 116 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        unsigned char *payload = (unsigned char *)internal_malloc(c.request);
        ASSERT_NE(payload, nullptr);
        // The header is two words, the total size and then the guard, so the block starts 8 bytes
        // before the pointer the caller gets.
        unsigned char *block = payload - 8;
        EXPECT_EQ(wordAt(block), c.total);
        EXPECT_EQ(wordAt(block + 4), 0xFEEDFACEu);
        EXPECT_EQ(wordAt(block + c.total - 4), 0xBEEFCAFEu);
        EXPECT_EQ(memoryBlockTotalSize(c.request), c.total);
        memset(payload, 0xAB, c.request);  // the caller's bytes never touch the footer
        EXPECT_EQ(wordAt(block + c.total - 4), 0xBEEFCAFEu);
        internal_free(payload);
    }
}

TEST(MemoryTest, StatisticsFollowAllocationsAndFrees)
{
    MemoryStats before = MemoryStats::now();

    EXPECT_EQ(internal_malloc(0), nullptr);
    MemoryStats afterZero = MemoryStats::now();
    EXPECT_EQ(afterZero.count, before.count);
    EXPECT_EQ(afterZero.size, before.size);

    void *a = internal_malloc(1);
    void *b = internal_malloc(4);
    void *c = internal_malloc(8);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count + 3);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size + 16 + 20 + 24);
    // The maximums are compared with >= because earlier work in the same process may have pushed
    // them higher.
    EXPECT_GE(gMemoryBlockMaximumCount, before.count + 3);

    internal_free(b);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count + 2);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size + 16 + 24);
    // The peak was reached while all three blocks were live, 16 + 20 + 24 = 60 bytes, and freeing
    // b must not lower it.
    EXPECT_GE(gMemoryBlocksMaximumSize, before.size + 60);

    internal_free(a);
    internal_free(c);
    internal_free(nullptr);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size);
}

TEST(MemoryTest, ReallocKeepsContentsAndStatistics)
{
    MemoryStats before = MemoryStats::now();

    char *p = (char *)internal_realloc(nullptr, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count + 1);
    memcpy(p, "abc", 4);

    p = (char *)internal_realloc(p, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    // The size word must be rewritten for the new request: 100 bytes make a total of 116, which
    // puts the footer at offset 112.
    EXPECT_EQ(wordAt(p - 8), 116u);
    EXPECT_EQ(wordAt(p - 8 + 112), 0xBEEFCAFEu);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count + 1);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size + 116);

    // Resizing to nothing frees the block and counts it as gone.
    EXPECT_EQ(internal_realloc(p, 0), nullptr);
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size);
}

TEST(MemoryTest, FailedReallocKeepsTheBlock)
{
    DebugCapture capture;
    char *p = (char *)internal_malloc(8);
    memcpy(p, "payload", 8);
    MemoryStats before = MemoryStats::now();

    // No heap can meet this request. The old block must survive it with its contents and its share
    // of the counters, and the caller still owns p and has to free it.
    EXPECT_EQ(internal_realloc(p, SIZE_MAX / 2), nullptr);
    EXPECT_TRUE(capture.contains("Realloc failure.\n"));
    EXPECT_STREQ(p, "payload");
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size);
    internal_free(p);
}

TEST(MemoryTest, StompedGuardsAreReportedAndTheBlockStillFreed)
{
    DebugCapture capture;
    MemoryStats before = MemoryStats::now();

    unsigned char *footerStomp = (unsigned char *)internal_malloc(4);
    footerStomp[8] = 0;  // 4 bytes of payload, 4 of slack, then the footer
    internal_free(footerStomp);
    EXPECT_EQ(capture.text(), "Memory footer stomped.\n");
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count);
    EXPECT_EQ(gMemoryBlocksCurrentSize, before.size);

    // A smashed header carries a meaningless size word: it must not steer any read.
    capture.clear();
    unsigned char *headerStomp = (unsigned char *)internal_malloc(4);
    memset(headerStomp - 8, 0x7F, 8);
    internal_free(headerStomp);
    EXPECT_EQ(capture.text(), "Memory header stomped.\n");
    // The byte total is not compared here, since the size word that would say how much to subtract
    // was overwritten along with the guard.
    EXPECT_EQ(gMemoryBlocksCurrentCount, before.count);
}

TEST(MemoryTest, StrdupCopiesIntoAGuardedBlock)
{
    EXPECT_EQ(internal_strdup(nullptr), nullptr);
    char *copy = internal_strdup("hello");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hello");
    // Six bytes with the terminator: 8 + 8 + 4 = 20.
    EXPECT_EQ(wordAt(copy - 8), 20u);
    internal_free(copy);
}

TEST(MemoryTest, SafeAllocatorsZeroAndCopy)
{
    unsigned char *zeroed = (unsigned char *)internal_calloc_safe(3, 4, __FILE__, __LINE__);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(zeroed[i], 0);
    }
    internal_free_safe(zeroed, __FILE__, __LINE__);

    char *copy = strdup_safe("text", __FILE__, __LINE__);
    EXPECT_STREQ(copy, "text");
    copy = (char *)internal_realloc_safe(copy, 64, __FILE__, __LINE__);
    EXPECT_STREQ(copy, "text");
    internal_free_safe(copy, __FILE__, __LINE__);
}

TEST(MemoryTest, ZeroByteSafeRequestsGetABlock)
{
    gameMemoryInit();
    void *p = internal_malloc_safe(0, __FILE__, __LINE__);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(wordAt((char *)p - 4), 0xFEEDFACEu);  // a guarded block after gameMemoryInit
    // Unlike internal_realloc, which frees the block and returns null for size 0, this variant
    // must hand back a block, so the result is still there to be freed.
    p = internal_realloc_safe(p, 0, __FILE__, __LINE__);
    EXPECT_NE(p, nullptr);
    internal_free_safe(p, __FILE__, __LINE__);
    void *zeroed = internal_calloc_safe(0, 4, __FILE__, __LINE__);
    EXPECT_NE(zeroed, nullptr);
    internal_free_safe(zeroed, __FILE__, __LINE__);
}

void *failingMalloc(size_t)
{
    return nullptr;
}

void *failingRealloc(void *, size_t)
{
    return nullptr;
}

void plainFree(void *ptr)
{
    free(ptr);
}

struct FatalExitCalled {
    int status;
};

// Throwing keeps control from returning to the code that asked for the exit, and carries the
// status up to the catch in the test.
void throwOnExit(int status)
{
    throw FatalExitCalled { status };
}

class MemoryFailStopTest : public testing::Test {
protected:
    // Both hooks are process-wide. If TearDown did not put them back, allocations in later tests
    // would fail and their exits would throw.
    void SetUp() override
    {
        fatalSetExitProc(throwOnExit);
        memoryManagerSetProcs(failingMalloc, failingRealloc, plainFree);
    }

    void TearDown() override
    {
        fatalSetExitProc(nullptr);
        gameMemoryInit();
    }
};

TEST_F(MemoryFailStopTest, FailuresPrintTheirMessageAndExitWithOne)
{
    struct Case {
        std::function<void()> call;
        const char *message;
    };

    // Each message gives the size in decimal and then in hex, as in 255 (ff). The calloc size is
    // the product 3 x 4 = 12, and the strdup size counts the terminator, so "abc" asks for 4.
    const Case cases[] = {
        { [] { internal_malloc_safe(16, "a.cc", 7); },
            "malloc: Error allocating block of size 16 (10), a.cc 7\n" },
        { [] { internal_realloc_safe(nullptr, 255, "b.cc", 8); },
            "realloc: Error allocating block of size 255 (ff), b.cc 8\n" },
        { [] { internal_calloc_safe(3, 4, "c.cc", 9); },
            "calloc: Error allocating block of size 12 (c), c.cc 9\n" },
        { [] { strdup_safe("abc", "d.cc", 10); },
            "strdup: Error allocating block of size 4 (4), d.cc 10\n" },
        { [] { internal_free_safe(nullptr, "e.cc", 11); }, "free: free of a null ptr, e.cc 11\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        testing::internal::CaptureStdout();
        // Stays -1 if the call returns without exiting, which then fails the status check.
        int status = -1;
        try {
            c.call();
        } catch (const FatalExitCalled &exit) {
            status = exit.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(status, 1);
    }
}

TEST(MemoryDeathTest, FailStopEndsTheProcess)
{
    // The call runs in a child process whose stderr is matched against the pattern, so the
    // parentheses of the message have to be escaped.
    EXPECT_EXIT(internal_free_safe(nullptr, "caller.cc", 42), testing::ExitedWithCode(1),
        "ashvale: free: free of a null ptr, caller.cc 42 \\(status 1\\)");
    // An overflowing count x size must not turn into a small block.
    EXPECT_EXIT(internal_calloc_safe(0x10000, 0x10000, "a.cc", 7), testing::ExitedWithCode(1),
        "ashvale: calloc: Error allocating block of size [0-9]+ \\([0-9a-f]+\\), a.cc 7 \\(status "
        "1\\)");
}

}  // namespace
