#include "compat.h"

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

TEST(CompatStringTest, CaseBlindComparisons)
{
    EXPECT_EQ(compat_stricmp("Art\\Intrface", "art\\INTRFACE"), 0);
    EXPECT_LT(compat_stricmp("abc", "ABD"), 0);
    EXPECT_EQ(compat_strnicmp("MASTER.dat", "master.DAX", 8), 0);
    // Folding to lower case puts '_' before the letters: archives are sorted that way.
    EXPECT_GT(compat_stricmp("Z", "_"), 0);

    char text[] = "MiXeD";
    EXPECT_STREQ(compat_strupr(text), "MIXED");
    EXPECT_STREQ(compat_strlwr(text), "mixed");
    char buffer[32];
    EXPECT_STREQ(compat_itoa(-42, buffer, 10), "-42");
    EXPECT_STREQ(compat_itoa(5, buffer, 2), "101");
    char *copy = compat_strdup("dup");
    EXPECT_STREQ(copy, "dup");
    free(copy);
}

uint32_t gFakeNow;

uint32_t fakeClock()
{
    return gFakeNow;
}

TEST(CompatClockTest, ClockIsMonotonicAndReplaceable)
{
    uint32_t first = compat_timeGetTime();
    EXPECT_GE(compat_timeGetTime(), first);

    gFakeNow = 12345;
    compatSetTimeProc(fakeClock);
    EXPECT_EQ(compat_timeGetTime(), 12345u);
    compatSetTimeProc(nullptr);
    EXPECT_GE(compat_timeGetTime(), first);
}

int64_t monotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// A sound clock reads floor((t - start) / 1 ms) for one fixed start. Each reading, taken
// between two monotonic ones, bounds that start; over more than a second the bounds must still
// meet, across the seconds' boundaries where a clock that divides the nanoseconds' difference
// alone rounds up.
TEST(CompatClockTest, CountsEveryMillisecondAcrossSecondBoundaries)
{
    compatSetTimeProc(nullptr);
    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    int64_t end = monotonicNs() + 1200000000;
    int samples = 0;
    for (int64_t before = monotonicNs(); before < end; before = monotonicNs()) {
        int64_t ms = compat_timeGetTime();
        int64_t after = monotonicNs();
        low = std::max(low, before - (ms + 1) * 1000000 + 1);
        high = std::min(high, after - ms * 1000000);
        ASSERT_LE(low, high) << "reading " << ms << " ms after " << samples << " samples";
        samples++;
    }
    EXPECT_GT(samples, 1000);
}

class CompatPathTest : public testing::Test {
protected:
    TempDir mDir;
};

TEST_F(CompatPathTest, LowerCaseBackslashPathOpensMixedCaseFile)
{
    mDir.write("Data/Art/IntrFace/HR_MainMenu.FRM", "frame");
    ScopedChdir cwd(mDir.path());

    FILE *stream = compat_fopen("data\\art\\intrface\\hr_mainmenu.frm", "rb");
    ASSERT_NE(stream, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof(buffer), stream), 5u);
    EXPECT_STREQ(buffer, "frame");
    fclose(stream);

    // The same through an absolute path.
    std::string absolute = mDir.path() + "/DATA/art/INTRFACE/hr_mainmenu.frm";
    stream = compat_fopen(absolute.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    fclose(stream);

    // Only the last component, or one in the middle, spelled otherwise.
    for (const char *path :
        { "Data/Art/IntrFace/hr_mainmenu.frm", "Data/art/IntrFace/HR_MainMenu.FRM" }) {
        stream = compat_fopen(path, "rb");
        EXPECT_NE(stream, nullptr) << path;
        if (stream != nullptr) {
            fclose(stream);
        }
    }

    EXPECT_EQ(compat_fopen("data\\missing\\hr_mainmenu.frm", "rb"), nullptr);
    EXPECT_EQ(compat_fopen("Data/Art/IntrFace/missing.frm", "rb"), nullptr);
    EXPECT_EQ(compat_access("DATA\\ART", F_OK), 0);
}

// Gives a folder a modification time long past, as a folder untouched for a while has.
static void ageFolder(const std::string &path, time_t seconds)
{
    struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

static bool opens(const char *path)
{
    FILE *stream = compat_fopen(path, "rb");
    if (stream != nullptr) {
        fclose(stream);
    }
    return stream != nullptr;
}

// Lookups reuse a folder's listing while it is unchanged: every change must still be seen.
TEST_F(CompatPathTest, ALookupSeesEveryChangeToAFolderListedBefore)
{
    mDir.write("a/Data/First.TXT", "1");
    mDir.write("b/Data/Second.TXT", "2");
    ageFolder(mDir.file("a/Data"), 1700000000);
    {
        ScopedChdir cwd(mDir.file("a"));
        EXPECT_TRUE(opens("data/first.txt"));
        EXPECT_FALSE(opens("data/second.txt"));

        mDir.write("a/Data/Added.TXT", "3");
        EXPECT_TRUE(opens("data/added.txt"));
        ageFolder(mDir.file("a/Data"), 1700000100);
        EXPECT_TRUE(opens("data/added.txt"));
        ASSERT_EQ(rename("Data/Added.TXT", "Data/Renamed.TXT"), 0);
        EXPECT_FALSE(opens("data/added.txt"));
        EXPECT_TRUE(opens("data/renamed.txt"));
        ASSERT_EQ(unlink("Data/First.TXT"), 0);
        EXPECT_FALSE(opens("data/first.txt"));
        ageFolder(mDir.file("a/Data"), 1700000000);
        EXPECT_TRUE(opens("data/renamed.txt"));
        // A name that only begins an entry's is not that entry: a new file keeps its spelling.
        FILE *stream = compat_fopen("data/renamed", "wb");
        ASSERT_NE(stream, nullptr);
        fclose(stream);
        EXPECT_TRUE(fileExists("Data/renamed"));
    }
    // The same relative folder, with the same time, in another working folder.
    {
        ageFolder(mDir.file("b/Data"), 1700000000);
        ScopedChdir cwd(mDir.file("b"));
        EXPECT_TRUE(opens("data/second.txt"));
        EXPECT_FALSE(opens("data/renamed.txt"));
    }

    // A change within the file system's clock tick leaves the folder's time as it was: setting
    // the time back after the change plays that. A listing taken before such a change must not be
    // kept; one kept must give way to a change of the nanoseconds alone.
    struct timespec now;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);

    const struct {
        const char *name;
        struct timespec listed;
        struct timespec changed;
    } cases[] = {
        // Ahead of the clock, so that no pause of a loaded machine can make it settled.
        { "a nanosecond time not yet past", { now.tv_sec + 1, 500000000 },
            { now.tv_sec + 1, 500000000 } },
        // Settled for a time with nanoseconds, not for one in whole seconds.
        { "a whole second just past", { now.tv_sec - 1, 0 }, { now.tv_sec - 1, 0 } },
        { "only the nanoseconds changed", { 1700000000, 123456789 }, { 1700000000, 987654321 } },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = mDir.file(std::string("c/") + c.name);
        mDir.write(std::string("c/") + c.name + "/Data/First.TXT", "1");
        struct timespec listed[2] = { c.listed, c.listed };
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/Data").c_str(), listed, 0), 0);
        ScopedChdir cwd(folder);
        EXPECT_TRUE(opens("data/first.txt"));
        mDir.write(std::string("c/") + c.name + "/Data/Late.TXT", "2");
        struct timespec changed[2] = { c.changed, c.changed };
        ASSERT_EQ(utimensat(AT_FDCWD, "Data", changed, 0), 0);
        EXPECT_TRUE(opens("data/late.txt"));
    }
}

TEST_F(CompatPathTest, CreatesInsideExistingFolderOfAnySpelling)
{
    mDir.write("Saves/keep.txt", "x");
    ScopedChdir cwd(mDir.path());

    EXPECT_EQ(compat_mkdir("SAVES\\Slot01"), 0);
    struct stat st;
    EXPECT_EQ(stat("Saves/Slot01", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    FILE *stream = compat_fopen("saves\\slot01\\save.dat", "wb");
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    EXPECT_TRUE(fileExists("Saves/Slot01/save.dat"));

    EXPECT_EQ(compat_rename("SAVES\\SLOT01\\SAVE.DAT", "saves\\slot01\\renamed.dat"), 0);
    EXPECT_TRUE(fileExists("Saves/Slot01/renamed.dat"));
    EXPECT_EQ(compat_remove("saves\\SLOT01\\RENAMED.DAT"), 0);
    EXPECT_FALSE(fileExists("Saves/Slot01/renamed.dat"));
}

TEST_F(CompatPathTest, RemovesAFolderWithEverythingInItButNotWhatLinksLeadTo)
{
    std::string outside = mDir.write("outside/keep.txt", "keep");
    mDir.write("Saves/Slot01/SAVE.DAT", "save");
    mDir.write("Saves/Slot01/proto/critters/a.pro", "proto");
    std::filesystem::create_directories(mDir.file("Saves/Slot01/proto/items"));
    std::filesystem::create_directory_symlink(
        mDir.file("outside"), mDir.file("Saves/Slot01/linked"));
    ScopedChdir cwd(mDir.path());

    EXPECT_EQ(compat_remove_folder("saves\\SLOT01"), 0);
    EXPECT_FALSE(std::filesystem::exists(mDir.file("Saves/Slot01")));
    EXPECT_TRUE(fileExists(outside));
    EXPECT_TRUE(std::filesystem::exists(mDir.file("Saves")));

    EXPECT_EQ(compat_remove_folder("saves\\SLOT01"), -1) << "gone already";
    EXPECT_EQ(compat_remove_folder("outside\\keep.txt"), -1) << "not a folder";
    EXPECT_TRUE(fileExists(outside));
}

TEST_F(CompatPathTest, OverlongPathIsRefusedNotCut)
{
    ScopedChdir cwd(mDir.path());
    std::string longPath(300, 'a');
    errno = 0;
    EXPECT_EQ(compat_fopen(longPath.c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // Nothing under a cut name was created.
    EXPECT_FALSE(fileExists(std::string(259, 'a')));
}

TEST_F(CompatPathTest, LinesEndingInCrLfComeBackWithLf)
{
    std::string path = mDir.write("lines.txt", std::string("one\r\ntwo\r\n") + "abcdefgh\r\n");
    FILE *stream = fopen(path.c_str(), "rb");
    char buffer[64];
    EXPECT_STREQ(compat_fgets(buffer, sizeof(buffer), stream), "one\n");
    EXPECT_STREQ(compat_fgets(buffer, sizeof(buffer), stream), "two\n");
    // Cut by the buffer before the LF: the CR stays.
    EXPECT_STREQ(compat_fgets(buffer, 10, stream), "abcdefgh\r");
    EXPECT_STREQ(compat_fgets(buffer, sizeof(buffer), stream), "\n");
    EXPECT_EQ(compat_fgets(buffer, sizeof(buffer), stream), nullptr);
    EXPECT_EQ(getFileSize(stream), 20);
    fclose(stream);
}

TEST(CompatSplitPathTest, SplitsAndJoins)
{
    struct Case {
        const char *path;
        const char *drive;
        const char *dir;
        const char *fname;
        const char *ext;
    };

    const Case cases[] = {
        { "data/art/map.frm", "", "data/art/", "map", ".frm" },
        { "data/v1.2/readme", "", "data/v1.2/", "readme", "" },
        { "//nd/share/a.b.c", "//", "nd/share/", "a.b", ".c" },
        { "name.txt", "", "", "name", ".txt" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char drive[COMPAT_MAX_DRIVE];
        char dir[COMPAT_MAX_DIR];
        char fname[COMPAT_MAX_FNAME];
        char ext[COMPAT_MAX_EXT];
        compat_splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(fname, c.fname);
        EXPECT_STREQ(ext, c.ext);
    }

    char path[COMPAT_MAX_PATH];
    compat_makepath(path, nullptr, "data/art", "map", "frm");
    EXPECT_STREQ(path, "data/art/map.frm");
    compat_makepath(path, "", "data/", "/map", ".frm");
    EXPECT_STREQ(path, "data/map.frm");
    compat_makepath(path, nullptr, "data", nullptr, nullptr);
    EXPECT_STREQ(path, "data/");
}

}  // namespace
