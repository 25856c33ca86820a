/*
 * Checks the file layer against real files: typed readers and writers, the read progress handler,
 * name lists, whole-file reads and the opening of databases. The tests make their own input in a
 * temporary folder and open it by relative names, so the working folder has to be that folder
 * while a test runs. The open databases, the progress handler and its call counter outlive a
 * single call, so the fixture resets the first two after a test and installProgress() brings the
 * counting to a known start.
 */
#include "db.h"

#include <functional>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dat_writer.h"
#include "temp_dir.h"

namespace {

// Takes the length from the string, so a literal with a zero byte inside would be cut there; data
// with zeros is given as a vector instead.
std::vector<unsigned char> textBytes(const std::string &text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Global because the progress handler takes no argument through which a test could pass its own
// counter.
int gProgressCalls;

void countProgress()
{
    gProgressCalls++;
}

class DbTest : public testing::Test {
protected:
    DbTest()
        : mChdir(mDir.path())
    {
    }

    void TearDown() override
    {
        // The handler is not tied to a stream, so without this it would go on counting in the next
        // test. TearDown() runs before the members are destroyed, so the databases are closed
        // while their folder is still the working folder.
        fileSetReadProgressHandler(nullptr, 0);
        dbExit();
    }

    // Writes with the writer, checks the bytes on disk, reads back with the reader.
    void roundTrip(const char *what, const std::function<int(XFile *)> &write,
        const std::vector<unsigned char> &expected, const std::function<int(XFile *)> &readBack)
    {
        SCOPED_TRACE(what);
        XFile *stream = fileOpen("value.bin", "wb");
        ASSERT_NE(stream, nullptr);
        // A failed ASSERT leaves only roundTrip(), not the test that called it; the trace above
        // names the case that broke.
        ASSERT_EQ(write(stream), 0);
        // Closed before the bytes are compared, since buffered output may not be on disk until
        // then.
        fileClose(stream);
        // Comparing the raw bytes catches a writer and a reader that agree with each other on the
        // wrong byte order.
        EXPECT_EQ(readFileBytes(mDir.file("value.bin")), expected);

        stream = fileOpen("value.bin", "rb");
        ASSERT_NE(stream, nullptr);
        // The callback answers 0 only if the read succeeded and gave the expected value, else -1.
        EXPECT_EQ(readBack(stream), 0);
        EXPECT_EQ(fileReadChar(stream), -1);  // nothing left over
        fileClose(stream);
    }

    // The byte count survives handler changes: read up to the next call to start from 0.
    void installProgress(int chunkSize)
    {
        // One chunk of bytes is enough to reach the next call whatever is already counted: with
        // chunks of 1000 and 300 counted, the loop below stops after 700 characters.
        mDir.write("sync.bin", std::vector<unsigned char>((size_t)chunkSize, 's'));
        XFile *stream = fileOpen("sync.bin", "rb");
        ASSERT_NE(stream, nullptr);
        fileSetReadProgressHandler(countProgress, chunkSize);
        gProgressCalls = 0;
        // Reading single characters stops exactly on the byte that completes the chunk, so nothing
        // is counted beyond it. The end of the file ends the loop if no call comes, and the
        // assertion below then fails.
        while (gProgressCalls == 0 && fileReadChar(stream) != -1) { }
        fileClose(stream);
        ASSERT_EQ(gProgressCalls, 1);
        gProgressCalls = 0;
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // folder exists before it is entered and is left before mDir goes.
    TempDir mDir;
    ScopedChdir mChdir;
};

TEST_F(DbTest, EveryWriterAndReaderIsBigEndian)
{
    const std::vector<unsigned char> int32Bytes = { 0x01, 0x02, 0x03, 0x04 };
    // -2 in 32 bits is 0xFFFFFFFE, so the signed and the unsigned cases share these bytes.
    const std::vector<unsigned char> negativeBytes = { 0xFF, 0xFF, 0xFF, 0xFE };

    roundTrip(
        "uint8", [](XFile *f) { return fileWriteUInt8(f, 0xAB); }, { 0xAB },
        [](XFile *f) {
            // The variable starts at a value other than the expected one, here and in the cases
            // below, so a reader that reports success without storing anything fails.
            unsigned char v = 0;
            return fileReadUInt8(f, &v) == 0 && v == 0xAB ? 0 : -1;
        });
    roundTrip(
        "int16", [](XFile *f) { return fileWriteInt16(f, -2); }, { 0xFF, 0xFE },
        [](XFile *f) {
            short v = 0;
            return fileReadInt16(f, &v) == 0 && v == -2 ? 0 : -1;
        });
    roundTrip(
        "uint16", [](XFile *f) { return fileWriteUInt16(f, 0x8001); }, { 0x80, 0x01 },
        [](XFile *f) {
            unsigned short v = 0;
            return fileReadUInt16(f, &v) == 0 && v == 0x8001 ? 0 : -1;
        });
    roundTrip(
        "int32", [](XFile *f) { return fileWriteInt32(f, 0x01020304); }, int32Bytes,
        [](XFile *f) {
            int v = 0;
            return fileReadInt32(f, &v) == 0 && v == 0x01020304 ? 0 : -1;
        });
    roundTrip(
        "_db_fwriteLong", [](XFile *f) { return _db_fwriteLong(f, -2); }, negativeBytes,
        [](XFile *f) {
            int v = 0;
            return _db_freadInt(f, &v) == 0 && v == -2 ? 0 : -1;
        });
    roundTrip(
        "uint32", [](XFile *f) { return fileWriteUInt32(f, 0xFFFFFFFE); }, negativeBytes,
        [](XFile *f) {
            unsigned int v = 0;
            return fileReadUInt32(f, &v) == 0 && v == 0xFFFFFFFE ? 0 : -1;
        });
    // 1.0f is 0x3F800000 as an IEEE single, written highest byte first.
    roundTrip(
        "float", [](XFile *f) { return fileWriteFloat(f, 1.0f); }, { 0x3F, 0x80, 0x00, 0x00 },
        [](XFile *f) {
            float v = 0;
            return fileReadFloat(f, &v) == 0 && v == 1.0f ? 0 : -1;
        });
    // A bool takes four bytes in the file, like an int of value 1.
    roundTrip(
        "bool", [](XFile *f) { return fileWriteBool(f, true); }, { 0x00, 0x00, 0x00, 0x01 },
        [](XFile *f) {
            bool v = false;
            return fileReadBool(f, &v) == 0 && v ? 0 : -1;
        });

    const unsigned char bytes[3] = { 1, 2, 0xFF };
    const short shorts[2] = { -1, 0x1234 };
    const unsigned short ushorts[2] = { 0xFFFF, 0x1234 };
    const int ints[2] = { -2, 0x01020304 };
    const unsigned int uints[2] = { 0xFFFFFFFE, 0x01020304 };
    // -1 and 0xFFFF have the same 16 bits, so one expectation serves both the signed and the
    // unsigned list.
    std::vector<unsigned char> shortBytes = { 0xFF, 0xFF, 0x12, 0x34 };
    std::vector<unsigned char> intBytes = negativeBytes;
    intBytes.insert(intBytes.end(), int32Bytes.begin(), int32Bytes.end());

    roundTrip(
        "uint8 list", [&](XFile *f) { return fileWriteUInt8List(f, bytes, 3); }, { 1, 2, 0xFF },
        [&](XFile *f) {
            unsigned char v[3] = {};
            return fileReadUInt8List(f, v, 3) == 0 && memcmp(v, bytes, 3) == 0 ? 0 : -1;
        });
    // Six characters cut to a length of 4: the file gets "abcd" and no terminator, or the bytes on
    // disk would differ.
    roundTrip(
        "fixed string", [](XFile *f) { return fileWriteFixedLengthString(f, "abcdef", 4); },
        textBytes("abcd"),
        [](XFile *f) {
            // The literal fills v[4] with its own terminator, so strcmp() stops there even if the
            // reader stores just four characters.
            char v[5] = "????";
            return fileReadFixedLengthString(f, v, 4) == 0 && strcmp(v, "abcd") == 0 ? 0 : -1;
        });
    roundTrip(
        "int16 list", [&](XFile *f) { return fileWriteInt16List(f, shorts, 2); }, shortBytes,
        [&](XFile *f) {
            short v[2] = {};
            return fileReadInt16List(f, v, 2) == 0 && memcmp(v, shorts, 4) == 0 ? 0 : -1;
        });
    roundTrip(
        "uint16 list", [&](XFile *f) { return fileWriteUInt16List(f, ushorts, 2); }, shortBytes,
        [&](XFile *f) {
            unsigned short v[2] = {};
            return fileReadUInt16List(f, v, 2) == 0 && memcmp(v, ushorts, 4) == 0 ? 0 : -1;
        });
    roundTrip(
        "int32 list", [&](XFile *f) { return fileWriteInt32List(f, ints, 2); }, intBytes,
        [&](XFile *f) {
            int v[2] = {};
            return fileReadInt32List(f, v, 2) == 0 && memcmp(v, ints, 8) == 0 ? 0 : -1;
        });
    roundTrip(
        "_db_fwriteLongCount", [&](XFile *f) { return _db_fwriteLongCount(f, ints, 2); }, intBytes,
        [&](XFile *f) {
            int v[2] = {};
            return _db_freadIntCount(f, v, 2) == 0 && memcmp(v, ints, 8) == 0 ? 0 : -1;
        });
    roundTrip(
        "uint32 list", [&](XFile *f) { return fileWriteUInt32List(f, uints, 2); }, intBytes,
        [&](XFile *f) {
            unsigned int v[2] = {};
            return fileReadUInt32List(f, v, 2) == 0 && memcmp(v, uints, 8) == 0 ? 0 : -1;
        });
    // Longer than a block of the writer: the numbers stay in order across its seams.
    std::vector<int> many(700);
    std::vector<unsigned char> manyBytes;
    for (int index = 0; index < (int)many.size(); index++) {
        many[index] = index * 0x01010101 - 350;
        for (int shift : { 24, 16, 8, 0 }) {
            // Highest byte first, built without the writer's help: the first number, -350, is
            // 0xFFFFFEA2 and gives FF FF FE A2.
            manyBytes.push_back((unsigned char)((unsigned int)many[index] >> shift));
        }
    }
    roundTrip(
        "int32 list of 700", [&](XFile *f) { return fileWriteInt32List(f, many.data(), 700); },
        manyBytes,
        [&](XFile *f) {
            std::vector<int> v(700);
            return fileReadInt32List(f, v.data(), 700) == 0 && v == many ? 0 : -1;
        });
    // A count of 0 succeeds on both sides, leaves the file empty and does not touch the reader's
    // array.
    roundTrip(
        "empty lists", [&](XFile *f) { return fileWriteInt32List(f, ints, 0); }, {},
        [&](XFile *f) {
            int v[1] = { 7 };
            return fileReadInt32List(f, v, 0) == 0 && v[0] == 7 ? 0 : -1;
        });
}

TEST_F(DbTest, ShortReadsLeaveTheValueAlone)
{
    mDir.write("three.bin", textBytes("\x01\x02\x03"));
    // Read as one number this is 0x200: not zero, though its lowest byte is. A reader that kept
    // only that byte would give false.
    mDir.write("bool.bin", std::vector<unsigned char> { 0x00, 0x00, 0x02, 0x00 });

    XFile *stream = fileOpen("three.bin", "rb");
    ASSERT_NE(stream, nullptr);
    int value = 77;
    EXPECT_EQ(fileReadInt32(stream, &value), -1);
    EXPECT_EQ(value, 77);
    float number = 2.5f;
    // A failed read may already have used up bytes, so each new attempt starts again from the
    // first one.
    fileRewind(stream);
    EXPECT_EQ(fileReadFloat(stream, &number), -1);
    EXPECT_EQ(number, 2.5f);
    bool flag = true;
    fileRewind(stream);
    EXPECT_EQ(fileReadBool(stream, &flag), -1);
    EXPECT_TRUE(flag);

    // Two bytes in, one left: a 16-bit read fails whole.
    fileRewind(stream);
    short pair = 5;
    ASSERT_EQ(fileReadInt16(stream, &pair), 0);
    EXPECT_EQ(pair, 0x0102);
    EXPECT_EQ(fileReadInt16(stream, &pair), -1);
    EXPECT_EQ(pair, 0x0102);
    unsigned char byte = 9;
    // The failed 16-bit read used up the last byte, so not even a single byte is left.
    EXPECT_EQ(fileReadUInt8(stream, &byte), -1);
    EXPECT_EQ(byte, 9);
    fileClose(stream);

    stream = fileOpen("bool.bin", "rb");
    ASSERT_NE(stream, nullptr);
    flag = false;
    EXPECT_EQ(fileReadBool(stream, &flag), 0);
    EXPECT_TRUE(flag);
    fileClose(stream);
}

TEST_F(DbTest, ProgressHandlerCountsChunks)
{
    std::vector<unsigned char> data(6000, 'x');
    mDir.write("big.bin", data);
    XFile *stream = fileOpen("big.bin", "rb");
    ASSERT_NE(stream, nullptr);

    installProgress(1000);
    std::vector<unsigned char> buffer(6000);
    EXPECT_EQ(fileRead(buffer.data(), 1, 2500, stream), 2500u);
    // 2500 bytes complete two chunks of 1000 and leave 500 counted.
    EXPECT_EQ(gProgressCalls, 2);
    // 500 are counted: 500 more bytes, one at a time, complete the chunk.
    for (int index = 0; index < 499; index++) {
        ASSERT_EQ(fileReadChar(stream), 'x');
    }
    EXPECT_EQ(gProgressCalls, 2);
    ASSERT_EQ(fileReadChar(stream), 'x');
    EXPECT_EQ(gProgressCalls, 3);

    // Items of 4 bytes: 2000 bytes in two whole chunks, nothing counted after.
    EXPECT_EQ(fileRead(buffer.data(), 4, 500, stream), 500u);
    EXPECT_EQ(gProgressCalls, 5);
    // The end of the file cuts the pieces short: 1000 bytes are left.
    EXPECT_EQ(fileRead(buffer.data(), 1, 2500, stream), 1000u);
    EXPECT_EQ(gProgressCalls, 6);

    // Lines count their length; 32-bit lists read in pieces too.
    fileRewind(stream);
    gProgressCalls = 0;
    // The reads so far add up to 6000 bytes, six whole chunks, so nothing is carried over into the
    // new chunk size.
    fileSetReadProgressHandler(countProgress, 100);
    std::vector<int> values(100);
    // 100 numbers are 400 bytes, which makes four calls.
    EXPECT_EQ(fileReadInt32List(stream, values.data(), 100), 0);
    EXPECT_EQ(gProgressCalls, 4);
    char line[260];
    // The data has no line break, so the size argument ends the line: 250 characters and a
    // terminator fit, which adds two calls.
    ASSERT_NE(fileReadString(line, 251, stream), nullptr);
    EXPECT_EQ(gProgressCalls, 6);
    fileSetReadProgressHandler(nullptr, 100);
    ASSERT_NE(fileReadString(line, 251, stream), nullptr);
    EXPECT_EQ(gProgressCalls, 6);
    fileClose(stream);
}

TEST_F(DbTest, NameListsAreMergedSortedAndDistinct)
{
    ASSERT_TRUE(datWrite(mDir.file("master.dat"),
        {
            { "misc.msg", textBytes("m"), false },
            { "Zeta.msg", textBytes("z"), true },
            { "alpha.msg", textBytes("a"), false },
            { "text\\english\\deep.msg", textBytes("d"), false },
        }));
    // Differs from the archive's misc.msg only in case, so the two must come out as one name.
    mDir.write("data/MISC.msg", "patched");
    mDir.write("data/beta.msg", "b");
    mDir.write("data/note.txt", "not a match");
    mDir.write("data/text/english/gamma.msg", "g");
    mDir.write("text/english/alpha.msg", "working folder");
    mDir.write("text/english/gamma.msg", "working folder");
    ASSERT_EQ(dbOpen("master.dat", 0, "data", 0), 0);

    // A pattern starting with a star keeps names without a folder part, once each, in
    // case-blind order; the archive's deep.msg matches the star but has a folder part.
    char **names = nullptr;
    int count = fileNameListInit("*.msg", &names, 0, 0);
    ASSERT_EQ(count, 4);
    std::vector<std::string> list(names, names + count);
    EXPECT_EQ(list[0], "alpha.msg");
    EXPECT_EQ(list[1], "beta.msg");
    // Both spellings exist, so the check accepts either.
    EXPECT_STRCASEEQ(list[2].c_str(), "misc.msg");
    // Comparing by character code would put the capital Z first.
    EXPECT_EQ(list[3], "Zeta.msg");
    fileNameListFree(&names, 0);

    // A pattern with a folder part gives bare file names from the archives, the folders and
    // the working folder.
    count = fileNameListInit("text\\english\\*.msg", &names, 0, 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "alpha.msg");
    EXPECT_STREQ(names[1], "deep.msg");
    EXPECT_STREQ(names[2], "gamma.msg");
    fileNameListFree(&names, 0);

    count = fileNameListInit("*.none", &names, 0, 0);
    EXPECT_EQ(count, 0);
    fileNameListFree(&names, 0);
}

TEST_F(DbTest, WholeFilesFromEveryKind)
{
    std::string text(70000, 'q');
    for (size_t index = 0; index < text.size(); index += 7) {
        text[index] = (char)('a' + index % 26);
    }
    ASSERT_TRUE(datWrite(mDir.file("master.dat"),
        {
            { "stored.txt", textBytes(text), false },
            { "packed.txt", textBytes(text), true },
        }));
    mDir.write("patch/plain.txt", text);
    mDir.write("patch/zipped.txt", text);
    // The compressed file gets its old name back, so only its contents show that it is gzip.
    ASSERT_EQ(runInFolder(mDir.file("patch"), "gzip zipped.txt && mv zipped.txt.gz zipped.txt"), 0);
    ASSERT_EQ(dbOpen("master.dat", 0, "patch", 0), 0);

    installProgress(4096);
    for (const char *name : { "stored.txt", "packed.txt", "plain.txt", "zipped.txt" }) {
        SCOPED_TRACE(name);
        int size = -1;
        ASSERT_EQ(dbGetFileSize(name, &size), 0);
        ASSERT_EQ(size, (int)text.size());
        std::vector<char> buffer(size);
        ASSERT_EQ(dbGetFileContents(name, buffer.data()), 0);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
    }
    // 280000 / 4096 gives 68 calls with 1472 bytes left over. Packed files therefore count by
    // their unpacked size, and asking for a size adds nothing.
    EXPECT_EQ(gProgressCalls, 4 * 70000 / 4096);

    int size = 5;
    EXPECT_EQ(dbGetFileSize("missing.txt", &size), -1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(dbGetFileContents("missing.txt", &size), -1);

    // A damaged gzip file is no success with nothing read.
    std::vector<unsigned char> damaged = readFileBytes(mDir.file("patch/zipped.txt"));
    // Half the file loses the end of the compressed data and the checksum and length that gzip
    // keeps last.
    damaged.resize(damaged.size() / 2);
    mDir.write("patch/zipped.txt", damaged);
    std::vector<char> buffer(text.size());
    EXPECT_EQ(dbGetFileContents("zipped.txt", buffer.data()), -1);
}

TEST_F(DbTest, MainPathThatIsNoArchiveBecomesAFolder)
{
    // Missing: created as a folder, and the patch folder goes in front.
    ASSERT_EQ(dbOpen("master.dat", 0, "data", 0), 0);
    EXPECT_TRUE(fileExists(mDir.file("master.dat")));
    ASSERT_NE(gXbaseHead, nullptr);
    EXPECT_STREQ(gXbaseHead->path, "data");

    // A file that is neither an archive nor a folder fails start-up, even with a folder node
    // in which a folder of that name could be made.
    mDir.write("critter.dat", "garbage");
    EXPECT_EQ(dbOpen("critter.dat", 0, "data", 0), -1);
    EXPECT_FALSE(fileExists(mDir.file("data/critter.dat")));
    EXPECT_EQ(dbOpen(nullptr, 0, nullptr, 0), 0);

    // TearDown() calls dbExit() again, so it also has to work with nothing open.
    dbExit();
    EXPECT_EQ(gXbaseHead, nullptr);
}

}  // namespace
