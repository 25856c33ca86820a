/*
 * Exercises a global map from 64-bit keys to integers through its fetch, store, reset, save, load
 * and check calls. The map sits behind free functions, so the fixture builds it before a test and
 * drops it afterwards, which keeps one test's variables out of the next. Saving and loading pass
 * through real files in a temporary directory, and the tests compare the bytes. The layout they
 * hold the code to is a 32-bit little-endian count, then 16-byte records of key (8 bytes), value
 * (4) and a last word that is written as zero and ignored on loading.
 */
#include "korva_global_vars.h"

#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "db.h"
#include "temp_dir.h"

namespace {

class KorvaGlobalVarsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(korva_gl_vars_init());
    }

    void TearDown() override
    {
        korva_gl_vars_exit();
    }

    // The stream is closed before the file is read back, so buffered bytes have reached it. The
    // checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<unsigned char> save()
    {
        std::string path = mDir.file(KORVA_GLOBAL_VARS_FILE_NAME);
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_TRUE(korva_gl_vars_save(stream));
        fileClose(stream);
        return readFileBytes(path);
    }

    // Does not reset the map first, so a test that wants just the file's variables must call
    // korva_gl_vars_reset() itself.
    bool load(const std::vector<unsigned char> &bytes)
    {
        std::string path = mDir.write("load.sav", bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        bool loaded = korva_gl_vars_load(stream);
        fileClose(stream);
        return loaded;
    }

    // Gives -12345 for a variable that does not exist, which tells it apart from one that holds 0.
    // A test must therefore not store -12345 itself.
    static int fetched(int key)
    {
        int value = -12345;
        return korva_gl_vars_fetch(key, value) ? value : -12345;
    }

    TempDir mDir;
};

TEST_F(KorvaGlobalVarsTest, NamesCountOnlyWithEightCharacters)
{
    EXPECT_TRUE(korva_gl_vars_store("ABCDEFGH", 42));
    int value = 0;
    EXPECT_TRUE(korva_gl_vars_fetch("ABCDEFGH", value));
    EXPECT_EQ(value, 42);

    // The 7 shows that a failed fetch leaves the caller's variable untouched.
    value = 7;
    EXPECT_FALSE(korva_gl_vars_fetch("ABCDEFG", value));
    EXPECT_FALSE(korva_gl_vars_fetch("ABCDEFGHI", value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(korva_gl_vars_store("ABCDEFG", 1));
    EXPECT_FALSE(korva_gl_vars_store("", 1));

    // The name's bytes, first lowest, are the key.
    EXPECT_EQ(fetched(0x48474645), -12345);
    std::vector<unsigned char> bytes = save();
    // 4 bytes of count and one 16-byte record: the refused names above stored nothing. The name
    // sits at offsets 4 to 11.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "ABCDEFGH");
}

TEST_F(KorvaGlobalVarsTest, StoringZeroCreatesThenErases)
{
    EXPECT_EQ(fetched(9), -12345);
    // Zero on a missing key creates a variable holding 0; zero on a key that exists removes it,
    // whatever its value was.
    EXPECT_TRUE(korva_gl_vars_store(9, 0));
    EXPECT_EQ(fetched(9), 0);
    EXPECT_TRUE(korva_gl_vars_store(9, 0));
    EXPECT_EQ(fetched(9), -12345);

    EXPECT_TRUE(korva_gl_vars_store(9, 5));
    EXPECT_TRUE(korva_gl_vars_store(9, 6));
    EXPECT_EQ(fetched(9), 6);
    EXPECT_TRUE(korva_gl_vars_store(9, 0));
    EXPECT_EQ(fetched(9), -12345);

    korva_gl_vars_store(1, 1);
    korva_gl_vars_reset();
    EXPECT_EQ(fetched(1), -12345);
}

TEST_F(KorvaGlobalVarsTest, SavesMatchHandWrittenLittleEndianBytes)
{
    EXPECT_EQ(save(), (std::vector<unsigned char> { 0, 0, 0, 0 }));

    // Numbers sign-extend: -1 is the key of all ones.
    korva_gl_vars_store(-1, 0x01020304);
    // The words are the count, the low and high halves of the key, the value and the closing zero.
    ByteWriter expected;
    expected.u32le(1).u32le(0xFFFFFFFF).u32le(0xFFFFFFFF).u32le(0x01020304).u32le(0);
    EXPECT_EQ(save(), expected.data());

    // The key -1 exists here, so storing zero removes it and leaves 5 as the single record. The
    // value -2 is written as 0xFFFFFFFE, while the high half of key 5 stays 0.
    korva_gl_vars_store(-1, 0);
    korva_gl_vars_store(5, -2);
    ByteWriter five;
    five.u32le(1).u32le(5).u32le(0).u32le(0xFFFFFFFE).u32le(0);
    EXPECT_EQ(save(), five.data());
}

TEST_F(KorvaGlobalVarsTest, LoadingMergesWithTheVariablesPresent)
{
    korva_gl_vars_store(1, 10);
    korva_gl_vars_store(2, 20);
    ByteWriter file;
    // Key 2 is in both map and file, and the file's 200 wins over 20. The 0xDEADBEEF in its last
    // word must not matter.
    file.u32le(2).u32le(2).u32le(0).u32le(200).u32le(0xDEADBEEF);
    file.u32le(3).u32le(0).u32le(300).u32le(0);
    EXPECT_TRUE(load(file.data()));
    EXPECT_EQ(fetched(1), 10);
    EXPECT_EQ(fetched(2), 200);
    EXPECT_EQ(fetched(3), 300);

    // Round trip.
    std::vector<unsigned char> bytes = save();
    EXPECT_EQ(bytes.size(), 4u + 3 * 16);
    korva_gl_vars_reset();
    EXPECT_TRUE(load(bytes));
    for (int key : { 1, 2, 3 }) {
        EXPECT_EQ(fetched(key), key * (key == 1 ? 10 : 100));
    }
}

// Whatever order the variables came in, a save writes them by key, so a save after a load writes
// the same file.
TEST_F(KorvaGlobalVarsTest, SavesListTheVariablesByKeySoALoadSavesTheSameFile)
{
    const std::vector<std::vector<int>> orders = { { 3, 1, 2 }, { 1, 2, 3 }, { 2, 3, 1 },
        { -1, 0, 7, 5 }, { 0x7FFFFFFF, 4, 1000, 6, 9, 12, 40, 8 } };
    for (const std::vector<int> &keys : orders) {
        SCOPED_TRACE(::testing::PrintToString(keys));
        korva_gl_vars_reset();
        for (int key : keys) {
            // For these keys the values run from 999 (key -1) to 1647 (key 0x7FFFFFFF).
            korva_gl_vars_store(key, 1000 + key % 1000);
        }
        std::vector<unsigned char> first = save();
        ASSERT_EQ(first.size(), 4 + 16 * keys.size());
        uint64_t previous = 0;
        for (size_t record = 0; record < keys.size(); record++) {
            uint64_t key = 0;
            // Goes from the highest byte down to the lowest, since the file keeps the lowest
            // first.
            for (int byte = 7; byte >= 0; byte--) {
                key = key << 8 | first[4 + 16 * record + byte];
            }
            // The comparison is unsigned, so -1, the key of all ones, comes after 0, 5 and 7.
            // Being strict, it also rules out duplicate keys.
            EXPECT_TRUE(record == 0 || key > previous) << "record " << record;
            previous = key;
        }

        for (int round = 0; round < 2; round++) {
            korva_gl_vars_reset();
            ASSERT_TRUE(load(first));
            EXPECT_EQ(save(), first) << "after load " << round + 1;
        }
    }
}

// A record is taken whole or not at all, and a check answers as the load would, keeping nothing.
TEST_F(KorvaGlobalVarsTest, CutRecordsAndCountsTheFileCannotHoldLoadNothing)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        bool loaded;
        int kept;  // variable 1 as loaded, -12345 for none
    };

    ByteWriter whole;
    whole.u32le(1).u32le(1).u32le(0).u32le(11).u32le(0);
    // Claims 0x7FFFFFFF records but carries one.
    ByteWriter huge;
    huge.u32le(0x7FFFFFFF).u32le(1).u32le(0).u32le(11).u32le(0);
    ByteWriter highBit;
    highBit.u32le(0x80000000);
    ByteWriter cut;
    // The second record has 4 of its 16 bytes. The load must fail and not keep the complete first
    // record either.
    cut.u32le(2).u32le(1).u32le(0).u32le(11).u32le(0).u32le(7);
    const Case cases[] = {
        { "whole", whole.data(), true, 11 },
        { "none", { 0, 0, 0, 0 }, true, -12345 },
        { "huge count", huge.data(), false, -12345 },
        { "count with the high bit", highBit.data(), false, -12345 },
        { "cut short", cut.data(), false, -12345 },
        { "no count", { 1, 0 }, false, -12345 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        korva_gl_vars_reset();
        std::string path = mDir.write("check.sav", c.bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        // The check runs on an empty map and before the load, so the fetch after it would reveal
        // anything it had stored.
        EXPECT_EQ(korva_gl_vars_check(stream), c.loaded);
        fileClose(stream);
        EXPECT_EQ(fetched(1), -12345);
        EXPECT_EQ(load(c.bytes), c.loaded);
        EXPECT_EQ(fetched(1), c.kept);
    }
}

TEST_F(KorvaGlobalVarsTest, WithoutAMapNothingIsKept)
{
    korva_gl_vars_exit();
    korva_gl_vars_exit();
    int value = 3;
    EXPECT_FALSE(korva_gl_vars_fetch(1, value));
    // Without a map a store still reports success, although the fetch after it finds nothing.
    EXPECT_TRUE(korva_gl_vars_store(1, 1));
    EXPECT_FALSE(korva_gl_vars_fetch(1, value));
    ASSERT_TRUE(korva_gl_vars_init());
}

}  // namespace
