/*
 * Checks the script arrays: their ids and lifetime, lists and associative arrays, sorting,
 * shuffling, string splitting and the key lookup behind associative arrays. Tests make an array,
 * change it with script values through calls that take its id, and read it back as short texts
 * such as "i7" or "s:x", so type and value are compared together. Arrays live in one global
 * registry that the fixture starts and ends around each test, which is why ids begin at 1 every
 * time. A small loaded program supplies the string heap that string values are pushed to and read
 * from. The last test compares an associative array with a plain vector over thousands of random
 * steps.
 */
#include "korva_arrays.h"

#include <algorithm>
#include <limits>
#include <random>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "int_assembler.h"
#include "interpreter.h"

namespace {

// Returned by fixedSeed on each call; set it before the shuffle that should use it.
uint32_t gSeed = 0;

uint32_t fixedSeed()
{
    return gSeed;
}

// The program holds a single stop instruction and serves as the owner of strings, not as code to
// run. A test that calls korvaArraysExit itself may do so, because a second exit does nothing.
class KorvaArraysTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(korvaArraysInit());
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        mProgram = a.load("arrays.int");
        ASSERT_NE(mProgram, nullptr);
    }

    void TearDown() override
    {
        // A null function puts the default seed source back, so a fixed seed does not reach the
        // next test.
        korvaArraysSetSeedFunc(nullptr);
        korvaArraysExit();
        programFree(mProgram);
    }

    static ProgramValue F(float value)
    {
        ProgramValue programValue;
        programValue.opcode = VALUE_TYPE_FLOAT;
        programValue.floatValue = value;
        return programValue;
    }

    // Pointer values match on address and serial together, so two calls that leave the serial at 0
    // match when their addresses do.
    static ProgramValue P(uintptr_t address, uint32_t serial = 0)
    {
        ProgramValue programValue;
        programValue.opcode = VALUE_TYPE_PTR;
        programValue.serial = serial;
        programValue.pointerValue = (void *)address;
        return programValue;
    }

    // The text goes onto the heap of mProgram and the value holds what programPushString returned
    // for it, so the value has meaning only together with that program.
    ProgramValue S(const std::string &text)
    {
        ProgramValue programValue;
        programValue.opcode = VALUE_TYPE_DYNAMIC_STRING;
        programValue.integerValue = programPushString(mProgram, text.c_str());
        return programValue;
    }

    // "i7", "f2.5", "s:x", "p:1f"; what a script would see.
    std::string show(const ProgramValue &value)
    {
        char text[64];
        switch (value.opcode) {
            case VALUE_TYPE_INT:
                return "i" + std::to_string(value.integerValue);
            case VALUE_TYPE_FLOAT:
                snprintf(text, sizeof(text), "f%g", value.floatValue);
                return text;
            case VALUE_TYPE_DYNAMIC_STRING:
            case VALUE_TYPE_STRING:
                return std::string("s:")
                    + programGetString(mProgram, value.opcode, value.integerValue);
            case VALUE_TYPE_PTR:
                snprintf(text, sizeof(text), "p:%jx", (uintmax_t)(uintptr_t)value.pointerValue);
                return text;
        }
        // An opcode outside the cases above shows as "?", which matches no expected text and so
        // fails the comparison.
        return "?";
    }

    // Reads by int index, which suits lists; on an associative array the same numbers would be
    // looked up as keys. An unknown id has length -1 and gives an empty result.
    std::vector<std::string> elements(ArrayId id)
    {
        std::vector<std::string> result;
        for (int index = 0; index < LenArray(id); index++) {
            result.push_back(show(GetArray(id, ProgramValue(index), mProgram)));
        }
        return result;
    }

    // Reads keys by position, so for an associative array this is the stored order.
    std::vector<std::string> keys(ArrayId id)
    {
        std::vector<std::string> result;
        for (int index = 0; index < LenArray(id); index++) {
            result.push_back(show(GetArrayKey(id, index, mProgram)));
        }
        return result;
    }

    // Takes the key at each position and looks it up again, so a key that lookup cannot find shows
    // up as "i0" even when its entry is stored.
    std::vector<std::string> values(ArrayId id)
    {
        std::vector<std::string> result;
        for (int index = 0; index < LenArray(id); index++) {
            result.push_back(show(GetArray(id, GetArrayKey(id, index, mProgram), mProgram)));
        }
        return result;
    }

    using Strings = std::vector<std::string>;
    Program *mProgram = nullptr;
};

TEST_F(KorvaArraysTest, IdsRestartAfterResetAndUnknownIdsGiveDefaults)
{
    EXPECT_EQ(CreateArray(3, 0), 1u);
    EXPECT_EQ(CreateTempArray(-1, 0), 2u);
    FreeArray(1);
    EXPECT_EQ(CreateArray(0, 0), 3u);  // ids are not reused

    // A reset forgets the temporary ids too: id 2 made again is not swept as temporary.
    korvaArraysReset();
    // The three ids made so far are gone and numbering starts at 1 again. Id 2 was temporary
    // before the reset and is permanent now, so the sweep below must take id 1 alone.
    EXPECT_EQ(LenArray(3), -1);
    EXPECT_EQ(CreateTempArray(1, 0), 1u);
    EXPECT_EQ(CreateArray(1, 0), 2u);
    DeleteAllTempArrays();
    EXPECT_EQ(LenArray(1), -1);
    EXPECT_EQ(LenArray(2), 1);

    const ArrayId unknown = 99;
    EXPECT_EQ(LenArray(unknown), -1);
    EXPECT_EQ(show(ScanArray(unknown, ProgramValue(0), mProgram)), "i-1");
    EXPECT_EQ(show(GetArray(unknown, ProgramValue(0), mProgram)), "i0");
    EXPECT_EQ(show(GetArrayKey(unknown, -1, mProgram)), "i0");
    // Changing an unknown id does nothing: no array is made under it, as the lookup after these
    // calls shows.
    SetArray(unknown, ProgramValue(0), ProgramValue(1), true, mProgram);
    ResizeArray(unknown, 5);
    FixArray(unknown);
    FreeArray(unknown);
    EXPECT_EQ(get_array_by_id(unknown), nullptr);

    // The registry answers with defaults before init and after exit too.
    korvaArraysExit();
    korvaArraysExit();
    // Creation fails with 0 here, a number no array gets because ids start at 1.
    EXPECT_EQ(CreateArray(1, 0), 0u);
    EXPECT_EQ(LenArray(1), -1);
    EXPECT_TRUE(korvaArraysInit());
    EXPECT_EQ(CreateArray(1, 0), 1u);
}

TEST_F(KorvaArraysTest, CreationKindsAndSizes)
{
    // The size decides the kind, not the caller's flag. A negative size adds bit 0x01, so 0x02 |
    // 0x04 becomes 0x07, and a size of 0 or more removes it, so 0x01 becomes 0.
    const ArrayId assoc = CreateArray(-1, 0x02 | 0x04);
    const ArrayId list = CreateArray(0, 0x01);
    const ArrayId huge = CreateArray(250000, 0);
    EXPECT_EQ(get_array_by_id(assoc)->flags, 0x07u);
    EXPECT_EQ(get_array_by_id(list)->flags, 0x00u);
    EXPECT_EQ(LenArray(assoc), 0);
    EXPECT_EQ(LenArray(list), 0);
    EXPECT_EQ(LenArray(huge), ARRAY_MAX_SIZE);
    EXPECT_EQ(show(GetArray(huge, ProgramValue(ARRAY_MAX_SIZE - 1), mProgram)), "i0");
    // Creation cuts too large a size to the maximum, and a resize cannot go past it either.
    ResizeArray(huge, ARRAY_MAX_SIZE + 1);
    EXPECT_EQ(LenArray(huge), ARRAY_MAX_SIZE);
}

TEST_F(KorvaArraysTest, TemporaryArraysGoFixedOnesStay)
{
    const ArrayId kept = CreateTempArray(1, 0);
    const ArrayId dropped = CreateTempArray(-1, 0);
    const ArrayId freed = CreateTempArray(1, 0);
    const ArrayId permanent = CreateArray(1, 0);
    // Fixing takes the array off the temporary list, so neither sweep below may remove it.
    FixArray(kept);
    // Freed by hand while still due for the sweep, which must then cope with an id that no longer
    // exists.
    FreeArray(freed);

    DeleteAllTempArrays();
    EXPECT_EQ(LenArray(kept), 1);
    EXPECT_EQ(LenArray(permanent), 1);
    EXPECT_EQ(LenArray(dropped), -1);
    EXPECT_EQ(LenArray(freed), -1);
    DeleteAllTempArrays();
    EXPECT_EQ(LenArray(kept), 1);
}

TEST_F(KorvaArraysTest, ListIndexingAndKeys)
{
    const ArrayId list = CreateArray(3, 0);
    SetArray(list, ProgramValue(1), S("one"), true, mProgram);
    SetArray(list, ProgramValue(2), F(2.5f), true, mProgram);
    SetArray(list, F(1.0f), ProgramValue(9), true, mProgram);          // only int keys set
    SetArray(list, ProgramValue(3), ProgramValue(9), true, mProgram);  // lists never grow by set
    SetArray(list, ProgramValue(0), ProgramValue(0), true, mProgram);  // no unset in lists
    EXPECT_EQ(elements(list), (Strings { "i0", "s:one", "f2.5" }));
    // Reading is looser than setting: a float key is cut to an int, so 1.7 reads index 1, although
    // setting with the key 1.0 above was ignored.
    EXPECT_EQ(show(GetArray(list, F(1.7f), mProgram)), "s:one");
    EXPECT_EQ(show(GetArray(list, S("1"), mProgram)), "i0");  // a string key reads index 0
    EXPECT_EQ(show(GetArray(list, ProgramValue(-1), mProgram)), "i0");

    struct {
        int index;
        // A list's key is its own index, and the length itself is still accepted: with three
        // elements 3 gives 3, while 4 gives 0. Index -1 asks for the kind of array, and 0 means a
        // list.
        const char *key;
    } cases[] = { { 3, "i3" }, { 4, "i0" }, { -1, "i0" }, { -2, "i0" }, { 0, "i0" }, { 2, "i2" } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(show(GetArrayKey(list, c.index, mProgram)), c.key);
    }

    EXPECT_EQ(show(ScanArray(list, F(2.5f), mProgram)), "i2");
    EXPECT_EQ(show(ScanArray(list, ProgramValue(0), mProgram)), "i0");
    // Strings match by exact case, so "ONE" does not find "one".
    EXPECT_EQ(show(ScanArray(list, S("ONE"), mProgram)), "i-1");
    // Element 0 holds the int 0, which the float 0.0 does not match even though the numbers are
    // equal.
    EXPECT_EQ(show(ScanArray(list, F(0.0f), mProgram)), "i-1");  // types never meet

    // Shrinking frees the strings past the end (the sanitizer watches); growing adds zeros.
    ResizeArray(list, 1);
    ResizeArray(list, 2);
    // Slot 1 held "one" before the shrink. It must come back as 0, not as the old string.
    EXPECT_EQ(elements(list), (Strings { "i0", "i0" }));
    ResizeArray(list, 0);
    EXPECT_EQ(LenArray(list), 0);
}

TEST_F(KorvaArraysTest, AssocSetAndUnsetFollowTheirFlags)
{
    const ArrayId assoc = CreateArray(-1, 0);
    SetArray(assoc, ProgramValue(3), S("c"), true, mProgram);
    SetArray(assoc, ProgramValue(1), S("a"), true, mProgram);
    SetArray(assoc, ProgramValue(2), S("b"), true, mProgram);
    SetArray(assoc, F(1.0f), S("float one"), true, mProgram);  // a key of its own
    // Keys keep the order in which they were first set, and the float 1.0 stands beside the int 1.
    EXPECT_EQ(keys(assoc), (Strings { "i3", "i1", "i2", "f1" }));
    // For an associative array -1 gives 1, where a list gives 0.
    EXPECT_EQ(show(GetArrayKey(assoc, -1, mProgram)), "i1");
    // The length is out of range here, unlike in a list, because there is no entry at that
    // position to take a key from.
    EXPECT_EQ(show(GetArrayKey(assoc, 4, mProgram)), "i0");
    EXPECT_EQ(show(GetArray(assoc, ProgramValue(1), mProgram)), "s:a");
    EXPECT_EQ(show(GetArray(assoc, F(1.0f), mProgram)), "s:float one");
    // A scan answers with the key of the matching entry, not with its position: "b" is third but
    // its key is 2.
    EXPECT_EQ(show(ScanArray(assoc, S("b"), mProgram)), "i2");

    // Unset: the entry goes and the later ones move up in order.
    SetArray(assoc, ProgramValue(1), ProgramValue(0), true, mProgram);
    EXPECT_EQ(keys(assoc), (Strings { "i3", "i2", "f1" }));
    // Key 2 moved from position 2 to 1 and the float key from 3 to 2, so the lookup must follow
    // the move or it would read a neighbour's value.
    EXPECT_EQ(show(GetArray(assoc, ProgramValue(2), mProgram)), "s:b");
    EXPECT_EQ(show(GetArray(assoc, F(1.0f), mProgram)), "s:float one");

    // Zero-like values that are not the int 0 are ordinary values.
    SetArray(assoc, ProgramValue(2), F(0.0f), true, mProgram);
    SetArray(assoc, ProgramValue(3), S(""), true, mProgram);
    EXPECT_EQ(values(assoc), (Strings { "s:", "f0", "s:float one" }));

    // An absent key set to 0: nothing with unset allowed, a new entry without.
    SetArray(assoc, ProgramValue(7), ProgramValue(0), true, mProgram);
    EXPECT_EQ(LenArray(assoc), 3);
    // The fourth argument says whether the int 0 removes an entry. With false, 0 is stored like
    // other values.
    SetArray(assoc, ProgramValue(7), ProgramValue(0), false, mProgram);
    EXPECT_EQ(keys(assoc), (Strings { "i3", "i2", "f1", "i7" }));
    SetArray(assoc, ProgramValue(7), ProgramValue(0), false, mProgram);  // replaced, not removed
    EXPECT_EQ(LenArray(assoc), 4);

    // Fixed values: existing keys keep theirs, unset included; new keys are added, zeros too.
    const ArrayId fixed = CreateArray(-1, ARRAY_FLAG_CONSTVAL);
    SetArray(fixed, ProgramValue(1), S("first"), true, mProgram);
    SetArray(fixed, ProgramValue(1), S("second"), true, mProgram);
    SetArray(fixed, ProgramValue(1), ProgramValue(0), true, mProgram);
    // Unset is allowed in this call, yet the 0 is stored under the new key; in the ordinary array
    // above the same call added nothing.
    SetArray(fixed, ProgramValue(2), ProgramValue(0), true, mProgram);
    EXPECT_EQ(keys(fixed), (Strings { "i1", "i2" }));
    EXPECT_EQ(values(fixed), (Strings { "s:first", "i0" }));

    // The slot taking an element does nothing for associative arrays.
    get_array_by_id(fixed)->SetArray(ProgramValue(5), ArrayElement::fromInt(5), false);
    EXPECT_EQ(LenArray(fixed), 2);
}

TEST_F(KorvaArraysTest, AssocResizeTruncatesButNeverGrows)
{
    const ArrayId assoc = CreateArray(-1, 0);
    // The keys start in ascending order, and the values 50 to 80 are all different from 0, so a
    // key that reads as 0 later is known to be gone.
    for (int key : { 5, 6, 7, 8 }) {
        SetArray(assoc, ProgramValue(key), ProgramValue(key * 10), false, mProgram);
    }
    for (int mode : { 10, 4, -1, -8, -100 }) {
        SCOPED_TRACE(mode);
        ResizeArray(assoc, mode);
        EXPECT_EQ(keys(assoc), (Strings { "i5", "i6", "i7", "i8" }));
    }
    // Truncation keeps the entries that come first in stored order and drops the rest.
    ResizeArray(assoc, 2);
    EXPECT_EQ(keys(assoc), (Strings { "i5", "i6" }));
    // Key 7 must leave the lookup as well as the entry store. If it stayed, the set below would
    // aim at a position that no longer exists instead of adding an entry.
    EXPECT_EQ(show(GetArray(assoc, ProgramValue(7), mProgram)), "i0");
    SetArray(assoc, ProgramValue(7), ProgramValue(1), false, mProgram);
    EXPECT_EQ(keys(assoc), (Strings { "i5", "i6", "i7" }));
}

TEST_F(KorvaArraysTest, SortOrdersAcrossTypes)
{
    const ArrayId list = CreateArray(6, 0);
    const ProgramValue items[] = { F(2.5f), S("x"), ProgramValue(7), P(0x20), ProgramValue(-3),
        S("abc") };
    for (int index = 0; index < 6; index++) {
        SetArray(list, ProgramValue(index), items[index], false, mProgram);
    }

    // The cases build on each other, each acting on the order the last one left. Type comes before
    // value: ints, floats, strings, then pointers, so the int 7 stands before the float 2.5.
    // Reversing the descending order gives the ascending one back, and -6 leaves it as it is.
    struct {
        int mode;
        Strings expected;
    } cases[] = {
        { ARRAY_ACTION_SORT, { "i-3", "i7", "f2.5", "s:abc", "s:x", "p:20" } },
        { ARRAY_ACTION_RSORT, { "p:20", "s:x", "s:abc", "f2.5", "i7", "i-3" } },
        { ARRAY_ACTION_REVERSE, { "i-3", "i7", "f2.5", "s:abc", "s:x", "p:20" } },
        { -6, { "i-3", "i7", "f2.5", "s:abc", "s:x", "p:20" } },  // no value sort for lists
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        ResizeArray(list, c.mode);
        EXPECT_EQ(elements(list), c.expected);
    }

    // Associative arrays sort by key or by value.
    const ArrayId assoc = CreateArray(-1, 0);
    SetArray(assoc, ProgramValue(3), S("b"), false, mProgram);
    SetArray(assoc, ProgramValue(1), S("c"), false, mProgram);
    SetArray(assoc, ProgramValue(2), S("a"), false, mProgram);

    // These cases also run on from one another. By value the entries are "a" under 2, "b" under 3
    // and "c" under 1, hence the key order 2, 3, 1.
    struct {
        int mode;
        Strings keys;
    } assocCases[] = {
        { ARRAY_ACTION_SORT, { "i1", "i2", "i3" } },
        { ARRAY_ACTION_RSORT, { "i3", "i2", "i1" } },
        { ARRAY_ACTION_REVERSE, { "i1", "i2", "i3" } },
        { ARRAY_ACTION_SORT_BY_VALUE, { "i2", "i3", "i1" } },
        { ARRAY_ACTION_RSORT_BY_VALUE, { "i1", "i3", "i2" } },
    };

    for (const auto &c : assocCases) {
        SCOPED_TRACE(c.mode);
        ResizeArray(assoc, c.mode);
        EXPECT_EQ(keys(assoc), c.keys);
        // Lookups by key still find each entry after the reorder.
        EXPECT_EQ(show(GetArray(assoc, ProgramValue(1), mProgram)), "s:c");
        EXPECT_EQ(show(GetArray(assoc, ProgramValue(3), mProgram)), "s:b");
    }
}

// A NaN compares false with every number, itself included, so a plain less-than gives std::sort no
// valid order and the result would be undefined. The array has to give NaNs a fixed place, which
// is after the numbers.
TEST_F(KorvaArraysTest, NaNsSortSafelyAndAreNeverFound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ArrayId list = CreateArray(40, 0);
    // Every third slot from 0 is a NaN, the last one, 39, among them. The smallest number is in
    // slot 38, 40 - 38 = 2, and has to come first after the sort.
    for (int index = 0; index < 40; index++) {
        SetArray(list, ProgramValue(index), index % 3 == 0 ? F(nan) : F((float)(40 - index)), false,
            mProgram);
    }
    ResizeArray(list, ARRAY_ACTION_SORT);
    EXPECT_EQ(show(GetArray(list, ProgramValue(0), mProgram)), "f2");
    EXPECT_EQ(show(GetArray(list, ProgramValue(39), mProgram)), "fnan");
    EXPECT_EQ(show(ScanArray(list, F(nan), mProgram)), "i-1");

    const ArrayId assoc = CreateArray(-1, 0);
    SetArray(assoc, F(nan), ProgramValue(1), false, mProgram);
    // The second NaN does not equal the first, so it adds an entry of its own. With -0.0 and 0.0
    // sharing one key that makes three entries, and the shared one ends with the value 4.
    SetArray(assoc, F(nan), ProgramValue(2), false, mProgram);
    SetArray(assoc, F(-0.0f), ProgramValue(3), false, mProgram);
    SetArray(assoc, F(0.0f), ProgramValue(4), false, mProgram);  // equal to -0.0
    EXPECT_EQ(LenArray(assoc), 3);
    EXPECT_EQ(show(GetArray(assoc, F(nan), mProgram)), "i0");
    EXPECT_EQ(show(GetArray(assoc, F(-0.0f), mProgram)), "i4");
}

TEST_F(KorvaArraysTest, ShuffleTakesItsSeedFromTheInstalledSource)
{
    korvaArraysSetSeedFunc(fixedSeed);
    std::vector<int> expected(50);
    for (int index = 0; index < 50; index++) {
        expected[index] = index;
    }
    gSeed = 1234;
    std::mt19937 generator(gSeed);
    // The expected order comes from the same standard generator and shuffle. For a given seed the
    // permutation depends on the number of elements and not on what they hold, so one result
    // serves both the list and the associative array.
    std::shuffle(expected.begin(), expected.end(), generator);

    // Four shuffles over two rounds all expect the same order, so the seed has to be asked for
    // anew each time. A generator kept between calls would give a different order from the second
    // shuffle on.
    for (int round = 0; round < 2; round++) {
        const ArrayId list = CreateArray(50, 0);
        const ArrayId assoc = CreateArray(-1, 0);
        for (int index = 0; index < 50; index++) {
            SetArray(list, ProgramValue(index), ProgramValue(index), false, mProgram);
            // Unset is off, so key 0 with its value of 0 still gets an entry and the array has all
            // 50.
            SetArray(assoc, ProgramValue(index), ProgramValue(-index), false, mProgram);
        }
        ResizeArray(list, ARRAY_ACTION_SHUFFLE);
        ResizeArray(assoc, ARRAY_ACTION_SHUFFLE);
        for (int index = 0; index < 50; index++) {
            EXPECT_EQ(GetArray(list, ProgramValue(index), mProgram).integerValue, expected[index]);
            EXPECT_EQ(GetArrayKey(assoc, index, mProgram).integerValue, expected[index]);
            // Keys change places but keep their values: key 7 still reads -7 wherever it now
            // stands.
            EXPECT_EQ(GetArray(assoc, ProgramValue(index), mProgram).integerValue, -index);
        }
    }

    // The platform's device is the default and still gives a permutation.
    korvaArraysSetSeedFunc(nullptr);
    const ArrayId list = CreateArray(20, 0);
    for (int index = 0; index < 20; index++) {
        SetArray(list, ProgramValue(index), ProgramValue(index), false, mProgram);
    }
    ResizeArray(list, ARRAY_ACTION_SHUFFLE);
    // The order cannot be foretold here, so the values are sorted and must be 0 to 19, each once.
    std::vector<int> seen;
    for (int index = 0; index < 20; index++) {
        seen.push_back(GetArray(list, ProgramValue(index), mProgram).integerValue);
    }
    std::sort(seen.begin(), seen.end());
    for (int index = 0; index < 20; index++) {
        EXPECT_EQ(seen[index], index);
    }
}

TEST_F(KorvaArraysTest, StringsAreOwnCopiesCutTo254)
{
    const ArrayId assoc = CreateArray(-1, 0);
    const std::string text300(300, 'z');
    SetArray(assoc, S(text300), S(text300), false, mProgram);
    const std::string cut(254, 'z');
    EXPECT_EQ(show(GetArrayKey(assoc, 0, mProgram)), "s:" + cut);
    EXPECT_EQ(show(GetArray(assoc, S(cut), mProgram)), "s:" + cut);
    // Keys are cut when looked up as well as when stored, so this text of 255 characters finds the
    // entry of 254. It follows that strings with the same first 254 characters are one key.
    EXPECT_EQ(show(GetArray(assoc, S(std::string(255, 'z')), mProgram)), "s:" + cut);

    // Static strings read from the image, and the copy outlives the program's heap.
    IntAssembler a;
    const int offset = a.string("static text");
    a.entry().op(OP_STOP_PROGRAM);
    Program *other = a.load("other.int");
    ProgramValue staticString;
    staticString.opcode = VALUE_TYPE_STRING;
    staticString.integerValue = offset;
    // The value is an offset into the image of the other program, so that program has to be the
    // one passed in. It is freed before the read, and an array that kept a pointer to the text
    // would then read freed memory.
    SetArray(assoc, ProgramValue(1), staticString, false, other);
    programFree(other);
    EXPECT_EQ(show(GetArray(assoc, ProgramValue(1), mProgram)), "s:static text");
}

TEST_F(KorvaArraysTest, PointersKeepTheirFullWidth)
{
    // On a 64-bit build the address uses the upper half too, so storing it in 32 bits would lose
    // part of it.
    const uintptr_t address = sizeof(void *) == 8 ? (uintptr_t)0x7F12345678ABCDE0ull : 0x8765430;
    const ArrayId list = CreateArray(1, 0);
    SetArray(list, ProgramValue(0), P(address), false, mProgram);
    ProgramValue value = GetArray(list, ProgramValue(0), mProgram);
    EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
    EXPECT_EQ((uintptr_t)value.pointerValue, address);

    const ArrayId assoc = CreateArray(-1, 0);
    SetArray(assoc, P(address), ProgramValue(1), false, mProgram);
    // With 64 bits the masked address is 0x78ABCDE0, a second key. With 32 bits the mask changes
    // nothing, so this call replaces the first value, leaving one entry that reads 2.
    SetArray(assoc, P(address & 0xFFFFFFFFu), ProgramValue(2), false, mProgram);
    EXPECT_EQ(LenArray(assoc), sizeof(void *) == 8 ? 2 : 1);
    EXPECT_EQ(show(GetArray(assoc, P(address), mProgram)), sizeof(void *) == 8 ? "i1" : "i2");
}

// One address under two serials is two objects: the one destroyed and the one now in its record.
TEST_F(KorvaArraysTest, PointersMatchOnlyUnderTheirSerial)
{
    const uintptr_t address = 0x5000;
    const ArrayId list = CreateArray(1, 0);
    SetArray(list, ProgramValue(0), P(address, 7), false, mProgram);
    // The serial is stored with the address and comes back with it.
    EXPECT_EQ(GetArray(list, ProgramValue(0), mProgram).serial, 7u);
    EXPECT_EQ(show(ScanArray(list, P(address, 8), mProgram)), "i-1");
    EXPECT_EQ(show(ScanArray(list, P(address, 7), mProgram)), "i0");

    const ArrayId assoc = CreateArray(-1, 0);
    SetArray(assoc, P(address, 7), ProgramValue(1), false, mProgram);
    SetArray(assoc, P(address, 8), ProgramValue(2), false, mProgram);
    EXPECT_EQ(LenArray(assoc), 2);
    EXPECT_EQ(show(GetArray(assoc, P(address, 7), mProgram)), "i1");
    EXPECT_EQ(show(GetArray(assoc, P(address, 8), mProgram)), "i2");
    EXPECT_EQ(show(ScanArray(assoc, ProgramValue(2), mProgram)), "p:5000");
    // The text form shows the address alone, so the serial is checked apart to tell the two keys
    // at 0x5000 from each other.
    EXPECT_EQ(ScanArray(assoc, ProgramValue(2), mProgram).serial, 8u);
}

TEST_F(KorvaArraysTest, StringSplitCases)
{
    // Separators are matched from left to right without overlap. In "one--two---three" the first
    // two of the three dashes end "two", and the third stays with the next piece as "-three". A
    // separator at either end gives an empty piece there.
    struct {
        const char *text;
        const char *separator;
        Strings pieces;
    } cases[] = {
        { "abc", "", { "s:a", "s:b", "s:c" } },
        { "", "", {} },
        { "", ",", { "s:" } },
        { "a,b,", ",", { "s:a", "s:b", "s:" } },
        { "a,,b", ",", { "s:a", "s:", "s:b" } },
        { ",a", ",", { "s:", "s:a" } },
        { "one--two---three", "--", { "s:one", "s:two", "s:-three" } },
        { "no separator", ";", { "s:no separator" } },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
        const ArrayId id = StringSplit(c.text, c.separator);
        EXPECT_EQ(elements(id), c.pieces);
    }

    const std::string longPiece = std::string(300, 'k') + "|x";
    const ArrayId id = StringSplit(longPiece.c_str(), "|");
    // The cut to 254 applies to each piece and does not disturb the split: "x" still follows.
    EXPECT_EQ(elements(id), (Strings { "s:" + std::string(254, 'k'), "s:x" }));

    DeleteAllTempArrays();  // every split list is temporary
    EXPECT_EQ(LenArray(id), -1);
}

TEST_F(KorvaArraysTest, StackArrayFillsTheNewestArray)
{
    // With no array to fill the call does nothing, and 0 is still the answer.
    EXPECT_EQ(StackArray(ProgramValue(0), ProgramValue(1), mProgram), 0);  // none yet

    const ArrayId list = CreateArray(0, 0);
    // The list starts with no elements and each index equals the current length, so each call adds
    // one element. SetArray on a list would ignore such an index.
    StackArray(ProgramValue(0), S("a"), mProgram);
    StackArray(ProgramValue(1), S("b"), mProgram);
    StackArray(ProgramValue(2), S("c"), mProgram);
    EXPECT_EQ(elements(list), (Strings { "s:a", "s:b", "s:c" }));
    // An index already in the list is replaced and the length stays 3.
    StackArray(ProgramValue(1), S("B"), mProgram);
    EXPECT_EQ(elements(list), (Strings { "s:a", "s:B", "s:c" }));

    const ArrayId assoc = CreateArray(-1, 0);
    StackArray(S("k"), ProgramValue(0), mProgram);  // no unset: the entry is added
    EXPECT_EQ(keys(assoc), (Strings { "s:k" }));

    FreeArray(assoc);
    // The newest array is gone, and the call does not fall back to the older list, whose length
    // stays 3.
    StackArray(ProgramValue(3), S("d"), mProgram);
    EXPECT_EQ(LenArray(list), 3);
}

// Random operations against a plain model of the stored order: the key index must never change
// what a linear search of the entries would answer.
TEST_F(KorvaArraysTest, AssocIndexMatchesALinearModel)
{
    // The fixed seed makes each run take the same steps, so the step number printed with a failure
    // leads back to it.
    std::mt19937 random(77);
    const ArrayId assoc = CreateArray(-1, 0);
    // Key and value pairs in the order the array should hold them. A key occurs once at most.
    std::vector<std::pair<int, int>> model;
    auto modelFind = [&model](int key) {
        for (size_t index = 0; index < model.size(); index++) {
            if (model[index].first == key) {
                return (int)index;
            }
        }
        return -1;
    };

    for (int step = 0; step < 8000; step++) {
        const int key = (int)(random() % 600);
        // Values run from 0 to 4, so about one set in five is an unset. With 600 possible keys,
        // both new and existing keys turn up often.
        const int value = (int)(random() % 5);
        const int action = (int)(random() % 100);
        // Out of 100 steps about 85 set or unset an entry, and 5 each sort, reverse and truncate,
        // the operations that move many entries at once.
        if (action < 85) {
            SetArray(assoc, ProgramValue(key), ProgramValue(value), true, mProgram);
            const int at = modelFind(key);
            // The model follows the rules for a set with unset allowed: 0 removes an existing key
            // and is ignored for a new one, and other values replace in place or go at the end.
            if (at != -1 && value == 0) {
                model.erase(model.begin() + at);
            } else if (at != -1) {
                model[at].second = value;
            } else if (value != 0) {
                model.push_back({ key, value });
            }
        } else if (action < 90) {
            ResizeArray(assoc, ARRAY_ACTION_SORT);
            // Pairs compare by key first, and keys do not repeat, so the values have no say in the
            // order.
            std::sort(model.begin(), model.end());
        } else if (action < 95) {
            ResizeArray(assoc, ARRAY_ACTION_REVERSE);
            std::reverse(model.begin(), model.end());
        } else {
            // Keeps three quarters, rounded down: 100 entries become 75 and a single one becomes
            // 0. An empty array stays empty.
            const int size = (int)(model.size() * 3 / 4);
            ResizeArray(assoc, size);
            if (size < (int)model.size()) {
                model.resize(size);
            }
        }

        ASSERT_EQ(LenArray(assoc), (int)model.size()) << step;
        const int probe = (int)(random() % 600);
        const int at = modelFind(probe);
        // A stored value is never 0 here, since setting 0 removes the key, so a 0 from the array
        // can only mean an absent key.
        ASSERT_EQ(GetArray(assoc, ProgramValue(probe), mProgram).integerValue,
            at == -1 ? 0 : model[at].second)
            << step;
    }
    // The steps compare the length and one random key; this compares the whole stored order once
    // at the end.
    for (size_t index = 0; index < model.size(); index++) {
        ASSERT_EQ(GetArrayKey(assoc, (int)index, mProgram).integerValue, model[index].first);
    }
}

}  // namespace
