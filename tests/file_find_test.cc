/*
 * Checks the search for directory entries by wildcard against real files in a temporary folder. A
 * search starts with fileFindFirst, goes on with fileFindNext until that returns false, and ends
 * with findFindClose; the same data block can then serve another search. Only the last part of the
 * path acts as a pattern.
 */
#include "file_find.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

TEST(FileFindTest, ListsMatchingEntriesOfOneFolder)
{
    TempDir dir;
    dir.write("maps/arroyo.map", "1");
    dir.write("maps/klamath.map", "2");
    dir.write("maps/notes.txt", "3");
    dir.write("maps/sub/inner.map", "4");

    std::string pattern = dir.path() + "/maps/*.map";
    DirectoryFileFindData findData;
    // A set, because the order in which entries arrive is not part of the check. The map inside
    // sub must not appear: the search does not descend.
    std::set<std::string> found;
    for (bool ok = fileFindFirst(pattern.c_str(), &findData); ok; ok = fileFindNext(&findData)) {
        EXPECT_FALSE(fileFindIsDirectory(&findData));
        found.insert(fileFindGetName(&findData));
    }
    findFindClose(&findData);
    EXPECT_EQ(found, (std::set<std::string> { "arroyo.map", "klamath.map" }));

    pattern = dir.path() + "/maps/s*";
    ASSERT_TRUE(fileFindFirst(pattern.c_str(), &findData));
    EXPECT_STREQ(fileFindGetName(&findData), "sub");
    EXPECT_TRUE(fileFindIsDirectory(&findData));
    EXPECT_FALSE(fileFindNext(&findData));
    EXPECT_TRUE(findFindClose(&findData));
}

// A player's install folder may hold the characters of a pattern.
TEST(FileFindTest, FolderNamesAreNotPatterns)
{
    TempDir dir;
    // Read as a wildcard, "Games [1]" would stand for "Games 1" and miss the real folder.
    for (const char *folder : { "Games [1]", "a*b", "!x", "q?" }) {
        dir.write(std::string(folder) + "/save.dat", "1");
        dir.write(std::string(folder) + "/notes.txt", "2");
        std::string pattern = dir.path() + "/" + folder + "/*.dat";
        DirectoryFileFindData findData;
        ASSERT_TRUE(fileFindFirst(pattern.c_str(), &findData)) << folder;
        EXPECT_STREQ(fileFindGetName(&findData), "save.dat");
        EXPECT_FALSE(fileFindNext(&findData));
    }
}

TEST(FileFindTest, NothingFoundWithoutAFolderOrForAMissingOne)
{
    DirectoryFileFindData findData;
    EXPECT_FALSE(fileFindFirst("*.map", &findData));
    EXPECT_FALSE(fileFindFirst("/no/such/folder/*.map", &findData));
    // Closing is allowed after a search that found nothing.
    EXPECT_TRUE(findFindClose(&findData));
}

}  // namespace
