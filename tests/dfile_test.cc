/*
 * Reads members back out of DAT archives through the dbase and dfile calls, covering lookup by
 * name, byte and character reads, seeks, text mode, wildcard search and damaged input. A test
 * lists its members as name, bytes and compressed or not, has them written as an archive in a
 * temporary folder, opens that with dbaseOpen and compares what the streams return with the bytes
 * that went in. Several tests repeat their checks on a stored and a compressed copy, since a
 * caller should see the same results from both. Random contents and operations come from fixed
 * seeds, so a failure repeats. The fixture closes the archive kept in mDbase, while tests that
 * open archives in a loop close each one themselves.
 */
#include "dfile.h"

#include <algorithm>
#include <random>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dat_writer.h"
#include "debug_capture.h"
#include "temp_dir.h"

namespace {

// Of each 97 bytes the first 60 are letters from 'a' to 'w' and the other 37 are random. The
// standard fixes the output of mt19937, so a size and seed give the same bytes on every platform.
// Bytes 0 to 59 hold no CR, which SeekBounds relies on in text mode.
std::vector<unsigned char> patternBytes(size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (size_t index = 0; index < size; index++) {
        // Compressible, but not trivially so.
        bytes[index] = (unsigned char)((index % 97 < 60) ? 'a' + index % 23 : random() & 0xFF);
    }
    return bytes;
}

std::vector<unsigned char> textBytes(const std::string &text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The set mixes letter cases, folders, a one-letter base name and empty members of both kinds.
// A_B.TXT and AB.TXT are there for the sort order: '_' (0x5F) lies after 'B' (0x42) but before 'b'
// (0x62), so the two change places depending on whether names are folded to upper or lower case.
std::vector<DatMember> sampleMembers()
{
    return {
        { "ART\\INTRFACE\\Big_File.FRM", patternBytes(100000, 1), false },
        { "data\\Packed_Text.txt", patternBytes(300000, 2), true },
        { "A_B.TXT", textBytes("underscore"), false },
        { "AB.TXT", textBytes("letters"), true },
        { "a.txt", textBytes("short"), false },
        { "empty.txt", {}, false },
        { "EMPTYZ.BIN", {}, true },
    };
}

// Swaps the case of ASCII letters and leaves digits, dots, underscores and backslashes alone, so
// "Big_File.FRM" becomes "bIG_fILE.frm". A name of mixed case thus stays mixed and differs from
// the directory's spelling in each letter.
std::string flipCase(std::string text)
{
    for (char &ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            ch = (char)(ch - 'a' + 'A');
        } else if (ch >= 'A' && ch <= 'Z') {
            ch = (char)(ch - 'A' + 'a');
        }
    }
    return text;
}

// Reads from the current position, so the stream must be freshly opened or rewound to give the
// whole member.
std::vector<unsigned char> readWhole(DFile *stream)
{
    std::vector<unsigned char> bytes((size_t)dfileGetSize(stream));
    // An empty vector's data() may be null, so a member of size 0 is not read at all.
    size_t got = bytes.empty() ? 0 : dfileRead(bytes.data(), 1, bytes.size(), stream);
    // Cutting the result to the count read makes a short read show up as a size mismatch instead
    // of as trailing zeros.
    bytes.resize(got);
    return bytes;
}

class DFileTest : public testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops early still has its archive closed,
    // along with the streams it left open. It comes before mDir is destroyed.
    void TearDown() override
    {
        if (mDbase != nullptr) {
            dbaseClose(mDbase);
        }
    }

    // Call it once per test: a second call would overwrite mDbase and the first archive would
    // never be closed. It returns null when the archive does not open, which callers must assert
    // on, because gtest's ASSERT macros cannot be used in a function that returns a value.
    DBase *open(const std::vector<DatMember> &members, size_t leadingBytes = 0)
    {
        std::string path = mDir.file("test.dat");
        EXPECT_TRUE(datWrite(path, members, leadingBytes));
        mDbase = dbaseOpen(path.c_str());
        return mDbase;
    }

    TempDir mDir;
    DBase *mDbase = nullptr;
};

TEST_F(DFileTest, MembersReadBackUnderAnyLetterCase)
{
    std::vector<DatMember> members = sampleMembers();
    // The checks must hold equally for an archive written with 37 leading bytes and for one with
    // none.
    for (size_t leadingBytes : { 0, 37 }) {
        SCOPED_TRACE(leadingBytes);
        TempDir dir;
        std::string path = dir.file("Master.DAT");
        ASSERT_TRUE(datWrite(path, members, leadingBytes));
        DBase *dbase = dbaseOpen(path.c_str());
        ASSERT_NE(dbase, nullptr);
        ASSERT_EQ(dbase->entriesLength, (int)members.size());

        for (const DatMember &member : members) {
            // Each spelling gets a stream of its own that starts at position 0. They are not
            // closed in the loop, so by its end fourteen are open on one archive, two for each of
            // the seven members.
            for (const std::string &name : { member.name, flipCase(member.name) }) {
                SCOPED_TRACE(name);
                DFile *stream = dfileOpen(dbase, name.c_str(), "rb");
                ASSERT_NE(stream, nullptr);
                EXPECT_EQ(dfileGetSize(stream), (long)member.data.size());
                EXPECT_EQ(readWhole(stream), member.data);
                EXPECT_EQ(dfileTell(stream), (long)member.data.size());
            }
        }
        EXPECT_EQ(dfileOpen(dbase, "missing.txt", "rb"), nullptr);
        // A folder that is only the beginning of a member's path must not be taken for a member.
        EXPECT_EQ(dfileOpen(dbase, "art\\intrface", "rb"), nullptr);

        // Members left open are closed with their archive (the leak checker sees to it).
        ASSERT_NE(dfileOpen(dbase, "ab.txt", "rb"), nullptr);
        // Opens the same member a second time while the first stream is still open, now in text
        // mode.
        ASSERT_NE(dfileOpen(dbase, "ab.txt", "rt"), nullptr);
        EXPECT_TRUE(dbaseClose(dbase));
    }
}

TEST_F(DFileTest, EmptyDirectoryOpensAndFindsNothing)
{
    ASSERT_NE(open({}), nullptr);
    EXPECT_EQ(mDbase->entriesLength, 0);
    EXPECT_EQ(dfileOpen(mDbase, "a.txt", "rb"), nullptr);
    DFileFindData findData;
    EXPECT_FALSE(dbaseFindFirstEntry(mDbase, &findData, "*"));
}

TEST_F(DFileTest, ArchiveServesReadsOnly)
{
    ASSERT_NE(open(sampleMembers()), nullptr);
    // A mode is refused for any sign of writing, including "r+b" and "rb+", which begin like a
    // plain read.
    for (const char *mode : { "wb", "w", "ab", "r+b", "rb+", "w+" }) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(dfileOpen(mDbase, "a.txt", mode), nullptr);
    }

    DFile *stream = dfileOpen(mDbase, "a.txt", "rb");
    ASSERT_NE(stream, nullptr);
    // A refused write never counts as written, whatever the count.
    EXPECT_EQ(dfileWrite("xy", 1, 2, stream), 0u);
    // A count of zero is the edge case: the refused write must still report 0 and not some error
    // value.
    EXPECT_EQ(dfileWrite("xy", 1, 0, stream), 0u);
    EXPECT_EQ(dfileWriteChar('x', stream), -1);
    EXPECT_EQ(dfileWriteString("x", stream), -1);
    dfileClose(stream);
}

// Text mode turns CR LF into a single '\n' for character and string reads, while positions go on
// counting the member's own bytes.
TEST_F(DFileTest, TextModeFoldsCrLf)
{
    ASSERT_NE(open({
                  { "stored.txt", textBytes("a\r\nb"), false },
                  { "packed.txt", textBytes("a\r\nb"), true },
                  { "lone.txt", textBytes("a\rb\r"), false },
                  { "lonez.txt", textBytes("a\rb\r"), true },
              }),
        nullptr);

    for (const char *name : { "stored.txt", "packed.txt" }) {
        SCOPED_TRACE(name);
        DFile *stream = dfileOpen(mDbase, name, "rt");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(dfileReadChar(stream), 'a');
        EXPECT_EQ(dfileTell(stream), 1);
        EXPECT_EQ(dfileReadChar(stream), '\n');
        // The pair was returned as one character but takes two bytes, so the position goes from 1
        // to 3.
        EXPECT_EQ(dfileTell(stream), 3);
        EXPECT_EQ(dfileReadChar(stream), 'b');
        EXPECT_EQ(dfileTell(stream), 4);
        EXPECT_EQ(dfileReadChar(stream), -1);
        EXPECT_NE(dfileEof(stream), 0);

        dfileRewind(stream);
        char line[16];
        ASSERT_NE(dfileReadString(line, sizeof(line), stream), nullptr);
        EXPECT_STREQ(line, "a\n");
        // The last line has no line end and is still returned; null comes only with the next call,
        // when nothing is left to read.
        ASSERT_NE(dfileReadString(line, sizeof(line), stream), nullptr);
        EXPECT_STREQ(line, "b");
        EXPECT_EQ(dfileReadString(line, sizeof(line), stream), nullptr);

        // Read never folds.
        dfileRewind(stream);
        char bytes[8];
        // Asks for 8 bytes and gets all 4 of the member, CR included, although the stream is in
        // text mode.
        EXPECT_EQ(dfileRead(bytes, 1, sizeof(bytes), stream), 4u);
        EXPECT_EQ(memcmp(bytes, "a\r\nb", 4), 0);
        dfileClose(stream);
    }

    // A CR without an LF after it is kept as it is. The one at the very end is the edge case, as
    // no next byte exists to look at.
    for (const char *name : { "lone.txt", "lonez.txt" }) {
        SCOPED_TRACE(name);
        DFile *stream = dfileOpen(mDbase, name, "rt");
        ASSERT_NE(stream, nullptr);
        std::string chars;
        // An int, so that the end mark -1 stays distinct from a byte of 0xFF.
        int ch;
        while ((ch = dfileReadChar(stream)) != -1) {
            chars += (char)ch;
        }
        EXPECT_EQ(chars, "a\rb\r");
        EXPECT_EQ(dfileTell(stream), 4);
        dfileClose(stream);
    }
}

TEST_F(DFileTest, ShortReadSetsEndFlag)
{
    for (bool compressed : { false, true }) {
        SCOPED_TRACE(compressed);
        TempDir dir;
        std::string path = dir.file("t.dat");
        ASSERT_TRUE(datWrite(path, { { "ten.bin", textBytes("0123456789"), compressed } }));
        DBase *dbase = dbaseOpen(path.c_str());
        ASSERT_NE(dbase, nullptr);
        DFile *stream = dfileOpen(dbase, "ten.bin", "rb");
        ASSERT_NE(stream, nullptr);
        char buffer[40];
        ASSERT_EQ(dfileRead(buffer, 1, 4, stream), 4u);
        EXPECT_EQ(dfileEof(stream), 0);
        // Six bytes remain and items of 4 are asked for, so one whole item is counted. The two
        // bytes left over are used up as well, which is why the next read gives 0.
        EXPECT_EQ(dfileRead(buffer, 4, 10, stream), 1u);
        EXPECT_NE(dfileEof(stream), 0);
        EXPECT_EQ(dfileRead(buffer, 1, 1, stream), 0u);
        EXPECT_EQ(dfileReadChar(stream), -1);
        // A seek clears the end flag.
        EXPECT_EQ(dfileSeek(stream, -1, SEEK_END), 0);
        EXPECT_EQ(dfileEof(stream), 0);
        EXPECT_EQ(dfileReadChar(stream), '9');
        // The stream is still open here and is closed together with the archive.
        dbaseClose(dbase);
    }
}

// A seek returns 0 when it is done and 1 when it is refused. In a member of 1000 bytes the last
// position that can be sought is 999; the end itself is reached only by reading.
TEST_F(DFileTest, SeekBounds)
{
    std::vector<unsigned char> data = patternBytes(1000, 3);
    ASSERT_NE(open({ { "s.bin", data, false }, { "z.bin", data, true } }), nullptr);
    for (const char *name : { "s.bin", "z.bin" }) {
        SCOPED_TRACE(name);
        DFile *stream = dfileOpen(mDbase, name, "rb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(dfileSeek(stream, 0, SEEK_END), 1);  // the very end is not a position
        EXPECT_EQ(dfileSeek(stream, -1, SEEK_SET), 1);
        // 3 is none of SEEK_SET, SEEK_CUR and SEEK_END.
        EXPECT_EQ(dfileSeek(stream, 0, 3), 1);
        ASSERT_EQ(dfileSeek(stream, -1, SEEK_END), 0);
        EXPECT_EQ(dfileTell(stream), 999);
        EXPECT_EQ(dfileReadChar(stream), data[999]);

        // From a seek to 100, reading to the end stops exactly at the member's end.
        ASSERT_EQ(dfileSeek(stream, 100, SEEK_SET), 0);
        // Larger than the 900 bytes left after position 100, so a read that ran past the member
        // would be seen in the count.
        std::vector<unsigned char> rest(2000);
        ASSERT_EQ(dfileRead(rest.data(), 1, rest.size(), stream), 900u);
        EXPECT_TRUE(std::equal(data.begin() + 100, data.end(), rest.begin()));
        dfileClose(stream);

        stream = dfileOpen(mDbase, name, "rt");
        ASSERT_NE(stream, nullptr);
        // Text mode refuses this relative seek but takes the absolute one below. The first 60
        // bytes of the pattern have no CR, so skipping five characters is the same as skipping
        // five bytes.
        EXPECT_EQ(dfileSeek(stream, 5, SEEK_CUR), 1);
        EXPECT_EQ(dfileSeek(stream, 5, SEEK_SET), 0);
        EXPECT_EQ(dfileReadChar(stream), data[5]);
        dfileClose(stream);
    }
}

TEST_F(DFileTest, RandomSeeksInCompressedMember)
{
    std::vector<unsigned char> data = patternBytes(200000, 4);
    ASSERT_NE(open({ { "z.bin", data, true } }), nullptr);
    DFile *stream = dfileOpen(mDbase, "z.bin", "rb");
    ASSERT_NE(stream, nullptr);

    std::mt19937 random(5);
    unsigned char buffer[64];
    for (int step = 0; step < 60; step++) {
        // Targets run from 0 to 199935, so a read of 64 bytes always fits and the very end, which
        // a seek refuses, is never asked for.
        long target = (long)(random() % (data.size() - sizeof(buffer)));
        SCOPED_TRACE(target);
        // The remainders 0, 1 and 2 are the values of SEEK_SET, SEEK_CUR and SEEK_END, so the
        // three origins take turns.
        int origin = step % 3;
        // Gives the same target from each origin. For target 300 with the stream at 500, the
        // offset is 300 from the start, -200 from the current position and -199700 from the end.
        long offset = origin == SEEK_SET ? target
            : origin == SEEK_CUR         ? target - dfileTell(stream)
                                         : target - (long)data.size();
        ASSERT_EQ(dfileSeek(stream, offset, origin), 0);
        ASSERT_EQ(dfileTell(stream), target);
        ASSERT_EQ(dfileRead(buffer, 1, sizeof(buffer), stream), sizeof(buffer));
        ASSERT_EQ(memcmp(buffer, data.data() + target, sizeof(buffer)), 0);
    }

    // Back from 5000 to 100 reads what a fresh member gives after skipping 100 bytes.
    ASSERT_EQ(dfileSeek(stream, 5000, SEEK_SET), 0);
    ASSERT_EQ(dfileSeek(stream, 100, SEEK_SET), 0);
    ASSERT_EQ(dfileRead(buffer, 1, sizeof(buffer), stream), sizeof(buffer));
    EXPECT_EQ(memcmp(buffer, data.data() + 100, sizeof(buffer)), 0);
    dfileClose(stream);
}

// In text mode a seek skips by characters, so a CR LF pair can carry it one byte past the
// target; compare with a member walked one character at a time.
TEST_F(DFileTest, TextSeekInCompressedMemberMatchesCharacterWalk)
{
    std::string text;
    for (int index = 0; index < 3000; index++) {
        // Mixes plain pairs, a lone CR followed by a pair, and a CR between letters, so that
        // folding must look at the next byte each time. Index 0 fits both tests and takes the
        // first.
        text += (index % 7 == 0) ? "\r\n" : (index % 11 == 0) ? "\r\r\n" : "x\ry";
    }
    ASSERT_NE(open({ { "t.txt", textBytes(text), true } }), nullptr);
    DFile *seeker = dfileOpen(mDbase, "t.txt", "rt");
    ASSERT_NE(seeker, nullptr);
    // The text begins with CR LF, so target 1 falls inside a pair and both streams end up at 2.
    // The seeker is kept from target to target and reads on after each, so the list makes it go
    // backward (502 to 40) as well as forward (40 to 4000).
    for (long target : { 1L, 2L, 3L, 4L, 5L, 17L, 18L, 500L, 501L, 502L, 40L, 4000L, 4001L }) {
        SCOPED_TRACE(target);
        DFile *walker = dfileOpen(mDbase, "t.txt", "rt");
        ASSERT_NE(walker, nullptr);
        while (dfileTell(walker) < target) {
            ASSERT_NE(dfileReadChar(walker), -1);
        }
        ASSERT_EQ(dfileSeek(seeker, target, SEEK_SET), 0);
        EXPECT_EQ(dfileTell(seeker), dfileTell(walker));
        // Equal positions are not enough: the next characters must agree too, which shows that the
        // seeker's data is in step with its position.
        for (int index = 0; index < 8; index++) {
            ASSERT_EQ(dfileReadChar(seeker), dfileReadChar(walker));
        }
        dfileClose(walker);
    }
    dfileClose(seeker);
}

// Any mix of operations gives the same results on a stored and a compressed copy.
TEST_F(DFileTest, StoredAndCompressedMembersAgree)
{
    std::vector<unsigned char> data = patternBytes(60000, 8);
    std::mt19937 random(9);
    // Puts in a CR every 1 to 40 bytes, with an LF after about two of three. At a step of 1 the
    // next CR overwrites that LF, which leaves runs of CRs as well. The bound check keeps the LF
    // inside the data when the CR is the last byte.
    for (size_t index = 0; index < data.size(); index += 1 + random() % 40) {
        data[index] = '\r';
        if (random() % 3 != 0 && index + 1 < data.size()) {
            data[index + 1] = '\n';
        }
    }
    ASSERT_NE(open({ { "s.bin", data, false }, { "z.bin", data, true } }), nullptr);

    for (const char *mode : { "rb", "rt" }) {
        SCOPED_TRACE(mode);
        bool text = mode[1] == 't';
        DFile *stored = dfileOpen(mDbase, "s.bin", mode);
        DFile *packed = dfileOpen(mDbase, "z.bin", mode);
        ASSERT_NE(stored, nullptr);
        ASSERT_NE(packed, nullptr);
        for (int step = 0; step < 3000; step++) {
            SCOPED_TRACE(step);
            int op = (int)(random() % 6);
            if (op == 0) {
                // The count may be 0, and items of up to 5 bytes often leave a partial item at the
                // end.
                size_t size = 1 + random() % 5;
                size_t count = random() % 300;
                std::vector<unsigned char> a(size * count), b(size * count);
                ASSERT_EQ(dfileRead(a.data(), size, count, stored),
                    dfileRead(b.data(), size, count, packed));
                // Both buffers start zeroed and are compared whole, so bytes of a partial item, or
                // bytes written past the returned count, must agree too.
                ASSERT_EQ(a, b);
            } else if (op == 1 || op == 2) {
                ASSERT_EQ(dfileReadChar(stored), dfileReadChar(packed));
            } else if (op == 3) {
                // Sizes run from 0 to 89 and stay within the buffers of 100. These are zeroed so
                // that the string comparison has a terminator even when nothing was read.
                int size = (int)(random() % 90);
                char a[100] = {}, b[100] = {};
                char *ra = dfileReadString(a, size, stored);
                char *rb = dfileReadString(b, size, packed);
                ASSERT_EQ(ra == nullptr, rb == nullptr);
                ASSERT_STREQ(a, b);
            } else if (op == 4 && step % 50 == 0) {
                dfileRewind(stored);
                dfileRewind(packed);
            } else if (op == 4 || op == 5) {
                // Text-mode seeks skip by characters in compressed members; binary ones agree.
                long offset = text ? 0 : (long)(random() % 70000) - 5000;
                int origin = text ? SEEK_SET : (int)(random() % 3);
                ASSERT_EQ(dfileSeek(stored, offset, origin), dfileSeek(packed, offset, origin));
            }
            // Checked after each step, so a difference is reported at the operation that caused it
            // and not at some later read.
            ASSERT_EQ(dfileTell(stored), dfileTell(packed));
            ASSERT_EQ(dfileEof(stored), dfileEof(packed));
        }
        dfileClose(stored);
        dfileClose(packed);
    }
}

TEST_F(DFileTest, CorruptCompressedDataIsAnError)
{
    // With a single member and no leading bytes, the compressed data lies at the front of the
    // image, where the loop below changes 50 bytes.
    std::vector<DatMember> members = { { "bad.bin", patternBytes(5000, 6), true } };
    DatImage image = datBuild(members);
    // Damage the deflate data past the zlib header.
    for (size_t index = 10; index < 60; index++) {
        image.bytes[index] ^= 0x5A;
    }
    std::string path = mDir.file("bad.dat");
    ASSERT_TRUE(datWrite(path, image.bytes));
    mDbase = dbaseOpen(path.c_str());
    ASSERT_NE(mDbase, nullptr);

    DFile *stream = dfileOpen(mDbase, "bad.bin", "rb");
    ASSERT_NE(stream, nullptr);
    std::vector<unsigned char> buffer(5000);
    // The damage is met within this one read, which reports 0 and not the part unpacked before it.
    // The error then stays, so the next read of a single byte gives 0 as well.
    EXPECT_EQ(dfileRead(buffer.data(), 1, buffer.size(), stream), 0u);
    EXPECT_EQ(dfileRead(buffer.data(), 1, 1, stream), 0u);
    // Rewind clears the error; reading by characters stops at the damage.
    dfileRewind(stream);
    int count = 0;
    while (dfileReadChar(stream) != -1) {
        count++;
    }
    // Only an upper limit is checked, since some characters ahead of the damage may still come
    // out.
    EXPECT_LT(count, 5000);
    dfileClose(stream);
}

// Each row of the table spoils one thing in an image that is otherwise good, and dbaseOpen must
// return null and leave a message with its name in it.
TEST_F(DFileTest, CorruptDirectoriesAreRefused)
{
    std::vector<DatMember> members = {
        { "one.txt", textBytes("first member"), false },
        { "two.txt", patternBytes(4000, 7), true },
    };
    DatImage image = datBuild(members, 16);
    size_t entry0 = image.entryOffsets[0];
    size_t entry1 = image.entryOffsets[1];
    // Both "one.txt" and "two.txt" have seven characters. An entry starts with its name length,
    // and the fields patched below come after the name, so their place is entry + nameLength +
    // DAT_ENTRY_ offset.
    const size_t nameLength = 7;
    size_t fileSize = image.bytes.size();

    struct Damage {
        const char *what;
        size_t offset;  // SIZE_MAX: truncate the file to value bytes
        uint32_t value;
    };

    // The trailer holds the directory size and, 4 bytes on, the archive size; the directory begins
    // with its entry count. Values are picked around the true ones: 3 entries where there are 2, a
    // name of 40 where it has 7, 100000 bytes for a stored member of 12. Those from 0x80000000 up
    // are negative when read as signed, so 0xFFFFFFFF is the offset -1.
    const Damage damages[] = {
        { "file shorter than a trailer", SIZE_MAX, 5 },
        { "truncated directory", SIZE_MAX, (uint32_t)(image.trailerOffset - 3) },
        { "directory size beyond the file", image.trailerOffset, (uint32_t)fileSize },
        { "directory size too small", image.trailerOffset, 2 },
        { "archive size beyond the file", image.trailerOffset + 4, (uint32_t)fileSize + 1 },
        { "archive size below the directory", image.trailerOffset + 4, 8 },
        { "huge entry count", image.directoryOffset, 0x7FFFFFFF },
        { "one entry too many", image.directoryOffset, 3 },
        { "huge name length", entry0, 0xFFFFFFF0 },
        { "zero name length", entry0, 0 },
        { "name running into the next entry", entry0, 40 },
        { "offset beyond the data", entry1 + nameLength + DAT_ENTRY_OFFSET, 0x7FFFFFF0 },
        { "stored size into the directory", entry1 + nameLength + DAT_ENTRY_STORED_SIZE,
            (uint32_t)(image.directoryOffset) },
        { "negative offset", entry0 + nameLength + DAT_ENTRY_OFFSET, 0xFFFFFFFF },
        { "stored member larger than its data", entry0 + nameLength + DAT_ENTRY_UNPACKED_SIZE,
            100000 },
        { "compressed member claiming gigabytes", entry1 + nameLength + DAT_ENTRY_UNPACKED_SIZE,
            0x7FFFFFFF },
    };

    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        // A fresh copy for each row, so damage does not add up.
        std::vector<unsigned char> bytes = image.bytes;
        if (damage.offset == SIZE_MAX) {
            bytes.resize(damage.value);
        } else {
            datPatchU32le(bytes, damage.offset, damage.value);
        }
        std::string path = mDir.file("bad.dat");
        ASSERT_TRUE(datWrite(path, bytes));
        DebugCapture capture;
        DBase *dbase = dbaseOpen(path.c_str());
        // EXPECT lets the remaining rows run after a failure, and an archive that did open is then
        // closed below, because mDbase does not hold it.
        EXPECT_EQ(dbase, nullptr);
        EXPECT_TRUE(capture.contains("dbaseOpen")) << capture.text();
        if (dbase != nullptr) {
            dbaseClose(dbase);
        }
    }

    // The undamaged image opens, and a missing file or a folder is silently no archive.
    std::string path = mDir.file("good.dat");
    // Shows that the rows above were refused for their damage alone and not for something in the
    // image itself, such as its 16 leading bytes.
    ASSERT_TRUE(datWrite(path, image.bytes));
    DBase *dbase = dbaseOpen(path.c_str());
    ASSERT_NE(dbase, nullptr);
    dbaseClose(dbase);
    DebugCapture capture;
    EXPECT_EQ(dbaseOpen(mDir.file("missing.dat").c_str()), nullptr);
    EXPECT_EQ(dbaseOpen(mDir.path().c_str()), nullptr);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(DFileTest, UnsortedDirectoryGetsAnIndex)
{
    // Listed as a modding tool may leave them: reversed, with folders mixed in.
    std::vector<DatMember> members = sampleMembers();
    std::reverse(members.begin(), members.end());
    members.push_back({ "Z_LAST.TXT", textBytes("last"), false });

    // The same members are written twice, sorted and in the reversed order. Lookups must give the
    // same results, but only the unsorted directory may bring the message and a sortedEntries
    // index.
    for (DatOrder order : { DAT_ORDER_SORTED, DAT_ORDER_AS_GIVEN }) {
        SCOPED_TRACE(order);
        TempDir dir;
        std::string path = dir.file("Mod.dat");
        ASSERT_TRUE(datWrite(path, datBuild(members, 0, order).bytes));
        DebugCapture capture;
        DBase *dbase = dbaseOpen(path.c_str());
        ASSERT_NE(dbase, nullptr);
        bool indexed = order == DAT_ORDER_AS_GIVEN;
        EXPECT_EQ(capture.contains("Mod.dat: the directory is not sorted"), indexed)
            << capture.text();
        EXPECT_EQ(dbase->sortedEntries != nullptr, indexed);

        for (const DatMember &member : members) {
            for (const std::string &name : { member.name, flipCase(member.name) }) {
                SCOPED_TRACE(name);
                DFile *stream = dfileOpen(dbase, name.c_str(), "rb");
                ASSERT_NE(stream, nullptr);
                EXPECT_EQ(readWhole(stream), member.data);
                dfileClose(stream);
            }
        }
        // The names miss in different places: "0.txt" sorts before all members, "zz.txt" after
        // them and "missing.txt" between two, while the last is a folder.
        for (const char *missing : { "missing.txt", "0.txt", "zz.txt", "art\\intrface" }) {
            SCOPED_TRACE(missing);
            EXPECT_EQ(dfileOpen(dbase, missing, "rb"), nullptr);
        }
        EXPECT_TRUE(dbaseClose(dbase));
    }
}

TEST_F(DFileTest, WildcardSearchWalksTheDirectory)
{
    ASSERT_NE(open(sampleMembers()), nullptr);
    DFileFindData findData;
    std::vector<std::string> found;
    // The first call already fills findData with a match, so the loop stores it before it asks for
    // the next.
    if (dbaseFindFirstEntry(mDbase, &findData, "*.TXT")) {
        do {
            found.push_back(findData.fileName);
        } while (dbaseFindNextEntry(mDbase, &findData));
    }
    dbaseFindClose(mDbase, &findData);
    // Letter case counts in patterns; the directory is in compat_stricmp order.
    EXPECT_EQ(found, (std::vector<std::string> { "A_B.TXT", "AB.TXT" }));
}

}  // namespace
