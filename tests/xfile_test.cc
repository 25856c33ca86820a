#include "xfile.h"

#include <algorithm>
#include <filesystem>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dat_writer.h"
#include "debug_capture.h"
#include "temp_dir.h"

namespace {

std::vector<unsigned char> textBytes(const std::string &text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<std::string> searchPath()
{
    std::vector<std::string> paths;
    for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
        paths.push_back(std::string(node->path) + (node->isDbase ? " (dat)" : ""));
    }
    return paths;
}

std::string readAll(XFile *stream)
{
    std::string text;
    char buffer[256];
    size_t got;
    while ((got = xfileRead(buffer, 1, sizeof(buffer), stream)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// Every test runs in a fresh working folder with an empty search path.
class XFileTest : public testing::Test {
protected:
    XFileTest()
        : mChdir(mDir.path())
    {
    }

    void TearDown() override
    {
        xbaseReopenAll(nullptr);
    }

    TempDir mDir;
    ScopedChdir mChdir;
};

TEST_F(XFileTest, FolderInFrontOfArchiveWinsAndTakesWrites)
{
    ASSERT_TRUE(datWrite(mDir.file("master.dat"),
        {
            { "DATA\\BOTH.TXT", textBytes("from archive"), true },
            { "DATA\\ONLY.TXT", textBytes("archive only"), false },
        }));
    mDir.write("data/data/both.txt", "from folder");
    ASSERT_TRUE(xbaseOpen("master.dat"));
    ASSERT_TRUE(xbaseOpen("data"));
    EXPECT_EQ(searchPath(), (std::vector<std::string> { "data", "master.dat (dat)" }));

    XFile *stream = xfileOpen("data\\both.txt", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, XFILE_TYPE_FILE);
    EXPECT_EQ(readAll(stream), "from folder");
    xfileClose(stream);

    stream = xfileOpen("Data\\Only.txt", "rt");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, XFILE_TYPE_DFILE);
    EXPECT_EQ(xfileGetSize(stream), 12);
    // A member refuses writes and never reports them as written.
    EXPECT_EQ(xfileWrite("x", 1, 1, stream), 0u);
    EXPECT_EQ(xfileWriteChar('x', stream), -1);
    EXPECT_EQ(xfilePrintFormatted(stream, "%d", 1), -1);
    EXPECT_EQ(readAll(stream), "archive only");
    xfileClose(stream);

    // Writes and updates skip the archive and land in the folder.
    for (const char *mode : { "wb", "ab", "w" }) {
        SCOPED_TRACE(mode);
        stream = xfileOpen("data\\only.txt", mode);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->kind, XFILE_TYPE_FILE);
        EXPECT_EQ(xfileWrite("new", 1, 3, stream), 3u);
        xfileClose(stream);
        EXPECT_TRUE(fileExists(mDir.file("data/data/only.txt")));
        ASSERT_EQ(remove(mDir.file("data/data/only.txt").c_str()), 0);
    }
    // An update of a file that only the archive has finds nothing to update.
    EXPECT_EQ(xfileOpen("data\\only.txt", "r+b"), nullptr);
    EXPECT_FALSE(fileExists(mDir.file("data/data/only.txt")));
}

TEST_F(XFileTest, RelativeAndWorkingFolderPaths)
{
    mDir.write("patch/art/intrface/a.frm", "patched");
    mDir.write("art/intrface/a.frm", "working");
    ASSERT_TRUE(xbaseOpen("patch"));

    XFile *stream = xfileOpen("ART\\INTRFACE\\A.FRM", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readAll(stream), "patched");
    xfileClose(stream);

    // A path that starts with a dot and a slash is opened only under the working folder.
    stream = xfileOpen("./art/intrface/a.frm", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readAll(stream), "working");
    xfileClose(stream);

    EXPECT_EQ(xfileOpen("art\\missing.frm", "rb"), nullptr);
}

TEST_F(XFileTest, EmptyFolderNodeIsTheWorkingFolder)
{
    // "" joined naively gives "\\name": a path from the root of the file system.
    ASSERT_TRUE(xbaseOpen(""));
    XFile *stream = xfileOpen("written.txt", "wb");
    ASSERT_NE(stream, nullptr);
    xfileClose(stream);
    EXPECT_TRUE(fileExists(mDir.file("written.txt")));
    EXPECT_FALSE(fileExists("/written.txt"));
}

TEST_F(XFileTest, GzipFileReadsDecompressed)
{
    std::string original;
    for (int index = 0; index < 5000; index++) {
        original += "line " + std::to_string(index) + "\r\n";
    }
    mDir.write("data/maps/save.map", original);
    ASSERT_EQ(runInFolder(mDir.file("data/maps"), "gzip -9 save.map"), 0);
    ASSERT_EQ(
        rename(mDir.file("data/maps/save.map.gz").c_str(), mDir.file("data/maps/save.map").c_str()),
        0);
    ASSERT_TRUE(xbaseOpen("data"));

    XFile *stream = xfileOpen("maps\\save.map", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, XFILE_TYPE_GZFILE);
    EXPECT_EQ(xfileGetSize(stream), (long)original.size());

    char buffer[12];
    EXPECT_EQ(xfileRead(buffer, 4, 3, stream), 3u);
    EXPECT_EQ(memcmp(buffer, original.data(), 12), 0);
    EXPECT_EQ(xfileTell(stream), 12);
    // Counting the size keeps the position.
    EXPECT_EQ(xfileGetSize(stream), (long)original.size());
    EXPECT_EQ(xfileTell(stream), 12);
    EXPECT_EQ(xfileReadChar(stream), original[12]);

    xfileRewind(stream);
    char line[64];
    ASSERT_NE(xfileReadString(line, sizeof(line), stream), nullptr);
    EXPECT_STREQ(line, "line 0\n");
    ASSERT_EQ(xfileSeek(stream, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(stream), original);
    EXPECT_NE(xfileEof(stream), 0);
    EXPECT_EQ(xfileClose(stream), 0);
}

// A file opened only for reading keeps its size; one that is written reports what it holds now.
TEST_F(XFileTest, SizeFollowsWritesButNotReads)
{
    mDir.write("data/sized.txt", "0123456789");
    ASSERT_TRUE(xbaseOpen("data"));

    XFile *reading = xfileOpen("sized.txt", "rb");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(xfileReadChar(reading), '0');
    EXPECT_EQ(xfileGetSize(reading), 10);
    // Grown behind the reader: a size measured again would say 14.
    mDir.write("data/sized.txt", "0123456789abcd");
    EXPECT_EQ(xfileReadChar(reading), '1');
    EXPECT_EQ(xfileGetSize(reading), 10);
    xfileClose(reading);

    struct Case {
        const char *mode;
        long before;
    };

    for (const Case &c : { Case { "r+b", 10 }, Case { "ab", 10 }, Case { "wb", 0 } }) {
        SCOPED_TRACE(c.mode);
        mDir.write("data/sized.txt", "0123456789");
        XFile *stream = xfileOpen("sized.txt", c.mode);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(xfileGetSize(stream), c.before);
        ASSERT_EQ(xfileSeek(stream, 0, SEEK_END), 0);
        EXPECT_EQ(xfileWrite("abcd", 1, 4, stream), 4u);
        EXPECT_EQ(xfileGetSize(stream), c.before + 4);
        xfileClose(stream);
    }
}

TEST_F(XFileTest, AddingTwiceMovesToFront)
{
    ASSERT_TRUE(datWrite(mDir.file("critter.dat"), { { "a.txt", textBytes("a"), false } }));
    mDir.write("data/x.txt", "x");
    ASSERT_TRUE(xbaseOpen("data"));
    ASSERT_TRUE(xbaseOpen("critter.dat"));
    ASSERT_TRUE(xbaseOpen("DATA"));
    EXPECT_EQ(searchPath(), (std::vector<std::string> { "data", "critter.dat (dat)" }));

    // A list is added in its order; the first path that cannot be added stops it.
    ASSERT_TRUE(xbaseReopenAll("critter.dat;data"));
    EXPECT_EQ(searchPath(), (std::vector<std::string> { "data", "critter.dat (dat)" }));
    mDir.write("broken.dat", "not an archive");
    DebugCapture capture;
    EXPECT_FALSE(xbaseReopenAll("data;broken.dat;critter.dat"));
    EXPECT_EQ(searchPath(), (std::vector<std::string> { "data" }));
}

TEST_F(XFileTest, MissingFoldersAreCreated)
{
    mDir.write("data/keep.txt", "");
    ASSERT_TRUE(xbaseOpen("data"));
    // A relative folder is made inside the first folder node; the node keeps its path.
    ASSERT_TRUE(xbaseOpen("sub\\deeper"));
    EXPECT_TRUE(fileExists(mDir.file("data/sub/deeper")));
    EXPECT_EQ(searchPath().front(), "sub\\deeper");
    ASSERT_TRUE(xbaseOpen("sub\\deeper"));

    // Without a folder node the working folder takes it.
    xbaseReopenAll(nullptr);
    ASSERT_TRUE(xbaseOpen("patches"));
    EXPECT_TRUE(fileExists(mDir.file("patches")));

    // An absolute path is made where it says.
    std::string absolute = mDir.file("abs/one/two");
    ASSERT_TRUE(xbaseOpen(absolute.c_str()));
    EXPECT_TRUE(fileExists(absolute));
}

TEST_F(XFileTest, FileThatIsNoArchiveCannotBecomeAFolder)
{
    mDir.write("master.dat", "this is not an archive at all");
    DebugCapture capture;
    EXPECT_FALSE(xbaseOpen("master.dat"));
    EXPECT_TRUE(capture.contains("master.dat")) << capture.text();
    EXPECT_EQ(gXbaseHead, nullptr);
}

TEST_F(XFileTest, JoinedPathTooLongIsRefusedNotCut)
{
    // A folder node whose path leaves room for only a short name.
    std::string folder(200, 'f');
    mDir.write(folder + "/keep.txt", "");
    ASSERT_TRUE(xbaseOpen(folder.c_str()));

    std::string name = std::string(80, 'n') + ".txt";
    XFile *stream = xfileOpen(name.c_str(), "wb");
    // The name itself fits the working folder, so the write lands there, whole.
    ASSERT_NE(stream, nullptr);
    xfileClose(stream);
    EXPECT_TRUE(fileExists(mDir.file(name)));
    std::vector<std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(mDir.file(folder))) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, (std::vector<std::string> { "keep.txt" }));

    // A relative folder that would not fit is not created under a cut name.
    DebugCapture capture;
    std::string sub = std::string(70, 's');
    EXPECT_FALSE(xbaseOpen(sub.c_str()));
    EXPECT_TRUE(capture.contains("too long")) << capture.text();
}

TEST_F(XFileTest, ListingCoversFoldersArchivesAndWorkingFolder)
{
    ASSERT_TRUE(datWrite(mDir.file("master.dat"),
        {
            { "selfrun\\c.sdf", textBytes("c"), false },
            { "SELFRUN\\D.SDF", textBytes("d"), false },
        }));
    mDir.write("data/selfrun/a.sdf", "a");
    mDir.write("data/selfrun/sub.sdf/x", "folder named like a file");
    mDir.write("selfrun/b.sdf", "b");
    ASSERT_TRUE(xbaseOpen("master.dat"));
    ASSERT_TRUE(xbaseOpen("data"));

    XList list;
    ASSERT_TRUE(xlistInit("selfrun\\*.sdf", &list));
    std::vector<std::string> names(list.names, list.names + list.count);
    std::sort(names.begin(), names.end());
    // Archive members are matched and named with '/' like the folders' entries; letter case
    // counts.
    EXPECT_EQ(
        names, (std::vector<std::string> { "selfrun/a.sdf", "selfrun/b.sdf", "selfrun/c.sdf" }));
    xlistFree(&list);
    EXPECT_EQ(list.count, 0);

    ASSERT_TRUE(xlistInit("selfrun*.sdf", &list));
    names.assign(list.names, list.names + list.count);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "selfrun/c.sdf" }));
    xlistFree(&list);
}

}  // namespace
