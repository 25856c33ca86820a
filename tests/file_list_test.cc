/*
 * Checks the file name lists built on top of the file layer: their order, the empty result and the
 * release of a list. Each test that needs files writes them below a temporary folder, makes that
 * the working directory and opens "data" as the only source.
 */
#include "file_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "temp_dir.h"

namespace {

class FileListTest : public testing::Test {
protected:
    FileListTest()
        : mChdir(mDir.path())
    {
    }

    void TearDown() override
    {
        dbExit();
    }

    // The order of the members matters: mChdir is built from the path of mDir, so mDir has to come
    // first, and it is destroyed last.
    TempDir mDir;
    ScopedChdir mChdir;
};

TEST_F(FileListTest, SortsNamesByteByByte)
{
    for (const char *name : { "b.txt", "C.txt", "a.txt", "B2.txt", "_x.txt", "skip.dat" }) {
        mDir.write(std::string("data/") + name, std::string("x"));
    }
    mDir.write("data/sub/d.txt", std::string("x"));
    ASSERT_EQ(dbOpen("data", 0, nullptr, 0), 0);

    // Starts at -1 so that the count is known to come from the call.
    int count = -1;
    char **names = _getFileList("*.txt", &count);
    ASSERT_NE(names, nullptr);
    std::vector<std::string> got(names, names + count);
    // Upper case before '_' before lower case, unlike the file layer's case-blind order.
    EXPECT_EQ(got, std::vector<std::string>({ "B2.txt", "C.txt", "_x.txt", "a.txt", "b.txt" }));
    _freeFileList(names);
}

TEST_F(FileListTest, NoMatchGivesNoListAndKeepsNothing)
{
    // The empty lists go back to the file layer; the leak checker sees any that stays.
    mDir.write("data/a.txt", std::string("x"));
    ASSERT_EQ(dbOpen("data", 0, nullptr, 0), 0);
    for (int round = 0; round < 3; round++) {
        int count = -1;
        EXPECT_EQ(_getFileList("*.none", &count), nullptr);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(FileListTest, FreeingAnUnknownArrayLeavesItAlone)
{
    // The array and its text live on the stack, so an attempt to free them would be caught.
    char name[] = "kept.txt";
    char *names[] = { name };
    _freeFileList(names);
    EXPECT_STREQ(names[0], "kept.txt");
    EXPECT_EQ(_update_widgets(), 1);
    _delete_window_widgets(3);
}

}  // namespace
