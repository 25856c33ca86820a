/*
 * Checks the gzip and plain file copies by round trips in a temporary folder. A test writes a
 * source there, copies it, and compares the result byte for byte with the original bytes, with
 * what the gzip program makes of it, or with a file that zlib itself wrote. The generated sample
 * is the same on each call, so a test can compare against it at any step. The last test holds the
 * cases that must return -1.
 */
#include "file_utils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "temp_dir.h"

namespace {

// The low byte of i * 7 repeats every 256 steps, while the i >> 5 term varies the pattern: byte 0
// is 0, byte 256 is 8. The whole run repeats after 8192 bytes, so it compresses without being one
// short cycle.
std::vector<unsigned char> sampleBytes()
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 200000; i++) {
        bytes.push_back((unsigned char)((i * 7) ^ (i >> 5)));
    }
    return bytes;
}

class FileUtilsTest : public testing::Test {
protected:
    TempDir mDir;
};

TEST_F(FileUtilsTest, CompressedCopyIsRealGzip)
{
    std::vector<unsigned char> original = sampleBytes();
    std::string source = mDir.write("save.dat", original);
    std::string packed = mDir.file("save.gz");

    ASSERT_EQ(fileCopyCompressed(source.c_str(), packed.c_str()), 0);
    std::vector<unsigned char> packedBytes = readFileBytes(packed);
    ASSERT_GE(packedBytes.size(), 2u);
    EXPECT_EQ(packedBytes[0], 0x1F);
    EXPECT_EQ(packedBytes[1], 0x8B);

    ASSERT_EQ(runInFolder(mDir.path(), "gzip -dc save.gz > by-gzip.dat"), 0);
    EXPECT_EQ(readFileBytes(mDir.file("by-gzip.dat")), original);

    // Copying an already compressed file keeps it as it is; decompressing gives the original.
    std::string again = mDir.file("again.gz");
    ASSERT_EQ(fileCopyCompressed(packed.c_str(), again.c_str()), 0);
    EXPECT_EQ(readFileBytes(again), packedBytes);
    std::string unpacked = mDir.file("unpacked.dat");
    ASSERT_EQ(fileCopyDecompressed(again.c_str(), unpacked.c_str()), 0);
    EXPECT_EQ(readFileBytes(unpacked), original);
}

// Slot copies go through zlib a block at a time: the file must be the one that handing zlib each
// byte alone gives, whatever the size against the block.
TEST_F(FileUtilsTest, CompressedCopyIsTheByteAtATimeFile)
{
    const std::vector<unsigned char> all = sampleBytes();
    // 4096 and 8192 are each tried one below, exact and one above. With 0 the inner loop writes
    // nothing, so the reference is just what opening and closing a gzip file leaves.
    for (size_t size : { 0, 1, 4095, 4096, 4097, 8191, 8192, 8193, 20000, 200000 }) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> original(all.begin(), all.begin() + (long)size);
        std::string source = mDir.write("plain.dat", original);
        std::string reference = mDir.file("reference.gz");
        gzFile out = gzopen(reference.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (unsigned char byte : original) {
            ASSERT_NE(gzputc(out, byte), -1);
        }
        // gzclose writes out what zlib still holds and the gzip trailer, so the reference is
        // complete only from here on.
        ASSERT_EQ(gzclose(out), Z_OK);

        std::string packed = mDir.file("packed.gz");
        ASSERT_EQ(fileCopyCompressed(source.c_str(), packed.c_str()), 0);
        EXPECT_EQ(readFileBytes(packed), readFileBytes(reference));
        std::string unpacked = mDir.file("unpacked.dat");
        ASSERT_EQ(fileCopyDecompressed(packed.c_str(), unpacked.c_str()), 0);
        EXPECT_EQ(readFileBytes(unpacked), original);
    }
}

TEST_F(FileUtilsTest, DecompressesWhatGzipMade)
{
    std::vector<unsigned char> original = sampleBytes();
    mDir.write("plain.dat", original);
    ASSERT_EQ(runInFolder(mDir.path(), "gzip -9 -c plain.dat > made.gz"), 0);

    std::string out = mDir.file("out.dat");
    ASSERT_EQ(_gzdecompress_file(mDir.file("made.gz").c_str(), out.c_str()), 0);
    EXPECT_EQ(readFileBytes(out), original);

    // A plain source is copied as it is.
    std::string copy = mDir.file("copy.dat");
    ASSERT_EQ(fileCopyDecompressed(mDir.file("plain.dat").c_str(), copy.c_str()), 0);
    EXPECT_EQ(readFileBytes(copy), original);
}

TEST_F(FileUtilsTest, FailuresAreReported)
{
    std::string out = mDir.file("out.dat");
    EXPECT_EQ(fileCopyCompressed(mDir.file("missing").c_str(), out.c_str()), -1);
    EXPECT_EQ(fileCopyDecompressed(mDir.file("missing").c_str(), out.c_str()), -1);

    std::string source = mDir.write("a.dat", "abc");
    EXPECT_EQ(fileCopyDecompressed(source.c_str(), mDir.file("no/such/dir/x").c_str()), -1);

    // A gzip stream cut short is not a good copy.
    mDir.write("big.dat", sampleBytes());
    // A shell pipeline reports its last command's status, so the 0 here comes from head, even if
    // gzip is stopped by the closed pipe.
    ASSERT_EQ(runInFolder(mDir.path(), "gzip -c big.dat | head -c 5000 > cut.gz"), 0);
    EXPECT_EQ(fileCopyDecompressed(mDir.file("cut.gz").c_str(), out.c_str()), -1);

    // A source that opens but cannot be read is no empty file.
    mDir.write("folder/a.dat", "abc");
    EXPECT_EQ(fileCopyCompressed(mDir.file("folder").c_str(), out.c_str()), -1);
    EXPECT_EQ(fileCopyDecompressed(mDir.file("folder").c_str(), out.c_str()), -1);
}

}  // namespace
