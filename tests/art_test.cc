/*
 * Exercises the art module against a small game folder built in a temporary directory. A fixture
 * makes that directory current, sets the settings and the configuration, and the test then writes
 * list files and FRM images before it calls artInit, because the lists are read there. After that
 * a FID is the key: it becomes a path, the path becomes an image in the cache, and a lock lends it
 * with a handle that goes back through artUnlock. Tests of a single image skip artInit and hand a
 * path straight to artLoad or artRead. What the module has found or missed on disk is remembered,
 * so tests that change files call artCacheFlush between steps.
 */
#include "art.h"

#include <functional>
#include <limits.h>
#include <map>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache.h"
#include "config.h"
#include "dat_writer.h"
#include "db.h"
#include "debug_capture.h"
#include "draw.h"
#include "frm_writer.h"
#include "korva_config.h"
#include "memory.h"
#include "settings.h"
#include "temp_dir.h"

namespace {

// Indexed by object type, so the order has to follow the OBJ_TYPE values: type 1 gives "critters"
// and type 8 gives "heads". The same word names both the folder and the list file inside it.
const char *const kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
    "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };

// Packs the fields by hand, so that expected values do not depend on buildFid. For example fid(1,
// 2, 38, 2) is 0x01262002: type 1, animation 0x26, weapon code 2, index 2. Nothing is masked, so
// an argument too wide for its field would spill into the next one.
int fid(int type, int index, int animation, int weaponCode = 0, int rotation = 0)
{
    return (rotation << 28) | (type << 24) | (animation << 16) | (weaponCode << 12) | index;
}

// Type 1 gives "art/critters/critters.lst", relative to the temporary directory.
std::string listPath(int type)
{
    return std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst";
}

// The read progress handler is a plain function without arguments, so what it counts or removes
// has to be kept at file scope.
int gProgressCalls;
// Borrowed from the running fixture, which owns the directory. It may be used only while that
// fixture lives, so the handler has to be cleared before the test ends.
TempDir *gProgressDir;
std::string gProgressVictim;

void countProgress()
{
    gProgressCalls++;
}

// Takes a list away once every list has been read for the first time.
void removeVictim()
{
    remove(gProgressDir->file(gProgressVictim).c_str());
}

// Base of the fixtures here. It leaves artInit to the test or to a derived SetUp, since lists and
// model names have to be in place before that call.
class ArtTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global to the test program. The copy taken here is put back in
        // TearDown, so a test may change the cache size or the language freely.
        mSystem = settings.system;
        // One megabyte, small enough for a few images to overflow it; the eviction tests rely on
        // this figure.
        settings.system.art_cache_size = 1;
        settings.system.language = "english";
        char program[] = "game";
        char *argv[] = { program };
        // Has to run before setModel, which writes into the configuration set up here.
        korvaConfigInit(1, argv);
    }

    void TearDown() override
    {
        // Runs even when a test stopped at a failed ASSERT, and also for tests that never called
        // artInit or had already called artExit; a repeated exit is allowed.
        artExit();
        dbExit();
        // Covers a test that stopped before clearing its own handler; otherwise the next test
        // would go on calling it.
        fileSetReadProgressHandler(nullptr, 0);
        korvaConfigExit();
        settings.system = mSystem;
    }

    // Every list: the given lines, the others empty.
    void writeLists(const std::map<int, std::vector<std::string>> &lists)
    {
        // Writes a file for each type, even when it has no lines, because artInit fails if a list
        // is missing. A second call replaces the earlier lists.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            auto found = lists.find(type);
            mDir.write(listPath(type),
                artListBuild(found != lists.end() ? found->second : std::vector<std::string>()));
        }
    }

    void writeFrm(const std::string &relativePath, const FrmSpec &spec)
    {
        mDir.write(relativePath, frmBuild(spec).bytes);
    }

    // Takes effect at the next artInit, which looks the model names up in the critter list.
    void setModel(const char *key, const char *value)
    {
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, value);
    }

    // Declared before mChdir because members are built in this order and mChdir needs the path.
    // Destruction runs the other way round, so mChdir is gone before the directory object is.
    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
    SystemSettings mSystem;
};

// Lists shared by the FID and path cases: index 1 is the male start model.
class ArtPathTest : public ArtTest {
protected:
    void SetUp() override
    {
        // The base has to go first: it sets up the configuration that setModel changes.
        ArtTest::SetUp();
        // Upper case on purpose of the match: the list holds "qmbase", and the lookup ignores
        // case.
        setModel("MaleStartModel", "QMBASE");
        // The critter lines cover the column forms: a name alone, an alias, an alias with a run
        // flag, and an alias of 4000 that lies far outside the six entries.
        writeLists({
            { OBJ_TYPE_ITEM, { "qsword.frm" } },
            { OBJ_TYPE_CRITTER,
                { "qfbase", "qmbase", "qrunner,0", "qtall,2,1", "qbad,4000", "qbrute" } },
            { OBJ_TYPE_INTERFACE, { "qbar.frm" } },
            { OBJ_TYPE_HEAD, { "qhead,1,2,3" } },
        });
        // A fatal failure in SetUp makes the test framework skip the test body, so the cases can
        // count on loaded lists.
        ASSERT_EQ(artInit(), 0);
    }
};

// Checks the way from a FID to a file name. For a critter the name is the list entry, two code
// letters and an extension chosen by the rotation field; for a head, the weapon code field serves
// as the number of the fidget file.
TEST_F(ArtPathTest, FidsNameTheirFiles)
{
    struct Case {
        int fid;
        const char *path;  // null: no file can be named
    };

    // Weapon codes 1 to 10 give the letters d to m, so animation 13 with code 3 ends in "fe".
    // Animation 18 shows an exception: codes 1 and 4 give "dm" and "gm", but code 2 gives "as".
    // Rotation 0 means .frm and rotations 1 to 6 mean .fr0 to .fr5, so rotation 3 gives .fr2 and 7
    // has no file. Animations 27 and 64 of entry 3 take the name of its alias, entry 2, while 63
    // keeps its own.
    const Case cases[] = {
        { fid(1, 2, 38, 0), nullptr },  // a weapon animation without a weapon
        { fid(1, 2, 38, 2), "art\\critters\\qrunnerec.frm" },
        { fid(1, 2, 13, 0), "art\\critters\\qrunneran.frm" },
        { fid(1, 2, 13, 3), "art\\critters\\qrunnerfe.frm" },
        { fid(1, 3, 64, 0), "art\\critters\\qrunnerna.frm" },  // the alias entry's files
        { fid(1, 3, 63, 0), "art\\critters\\qtallrp.frm" },
        { fid(1, 3, 27, 1, 2), "art\\critters\\qrunnerbh.fr1" },
        { fid(1, 4, 64, 0), nullptr },  // an alias outside the list
        { fid(1, 4, 63, 0), "art\\critters\\qbadrp.frm" },
        { fid(1, 2, 18, 1), "art\\critters\\qrunnerdm.frm" },
        { fid(1, 2, 18, 4), "art\\critters\\qrunnergm.frm" },
        { fid(1, 2, 18, 2), "art\\critters\\qrunneras.frm" },
        { fid(1, 2, 0, 5), "art\\critters\\qrunnerha.frm" },
        { fid(1, 2, 1, 0), "art\\critters\\qrunnerab.frm" },
        { fid(1, 2, 19, 7), "art\\critters\\qrunnerat.frm" },
        { fid(1, 2, 36, 0), "art\\critters\\qrunnerch.frm" },
        { fid(1, 2, 37, 0), "art\\critters\\qrunnercj.frm" },
        { fid(1, 2, 35, 0), "art\\critters\\qrunnerbp.frm" },
        { fid(1, 2, 47, 10), "art\\critters\\qrunnerml.frm" },
        { fid(1, 2, 48, 0), "art\\critters\\qrunnerra.frm" },
        { fid(1, 2, 0, 11), nullptr },  // weapon codes stop at 10
        { fid(1, 2, 20, 0, 3), "art\\critters\\qrunnerba.fr2" },
        { fid(1, 2, 20, 0, 6), "art\\critters\\qrunnerba.fr5" },
        { fid(1, 2, 20, 0, 7), nullptr },
        { fid(1, 6, 0, 0), nullptr },  // past the list
        { fid(8, 0, 4, 2), "art\\heads\\qheadnf2.frm" },
        { fid(8, 0, 1, 0), "art\\heads\\qheadgf0.frm" },
        { fid(8, 0, 0, 0), "art\\heads\\qheadgv.frm" },
        { fid(8, 0, 3, 0), "art\\heads\\qheadng.frm" },
        { fid(8, 0, 11, 0), "art\\heads\\qheadbp.frm" },
        { fid(8, 0, 12, 0), nullptr },
        { fid(8, 1, 0, 0), nullptr },
        { fid(0, 0, 0, 0), "art\\items\\qsword.frm" },
        { fid(6, 0, 5, 3), "art\\intrface\\qbar.frm" },
        { fid(2, 0, 0, 0), nullptr },  // an empty list
        { fid(11, 0, 0, 0), nullptr },
    };
    // A FID that names no file has to be refused by artExists too, not only by the path builder.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "fid 0x" << c.fid);
        char *path = artBuildFilePath(c.fid);
        if (c.path == nullptr) {
            EXPECT_EQ(path, nullptr);
            EXPECT_FALSE(artExists(c.fid));
        } else {
            // Stops here on null, because the string comparison below needs a real path.
            ASSERT_NE(path, nullptr);
            EXPECT_STREQ(path, c.path);
        }
    }

    // The letters are checked on their own here, without a list entry. Both functions have to
    // agree: 13 gives "an" and 64 gives "na", as in the paths above.
    char first = 0;
    char second = 0;
    EXPECT_EQ(_art_get_code(13, 0, &first, &second), 0);
    EXPECT_EQ(std::string() + first + second, "an");
    EXPECT_EQ(_art_get_code(64, 0, &first, &second), 0);
    EXPECT_EQ(std::string() + first + second, "na");
    EXPECT_EQ(_art_get_code(40, 0, &first, &second), -1);
    // Code 10 is the last weapon code and gives the letter m; 11 is refused instead of running on
    // to n.
    EXPECT_EQ(_art_get_code(0, 11, &first, &second), -1);
    // A script's animation can be any number; an FID holds 0-255.
    EXPECT_EQ(_art_get_code(255, 0, &first, &second), 0);
    EXPECT_EQ(_art_get_code(256, 0, &first, &second), -1);
    EXPECT_EQ(_art_get_code(INT_MAX, 0, &first, &second), -1);
}

TEST_F(ArtPathTest, BuildFidKeepsADirectionOnlyWhereItsFileExists)
{
    struct Case {
        const char *file;  // the one file present, if any
        int expected;
    };

    // Rotation 3 is asked for each time. In 0x31140005 the leading 3 is the rotation, 1 the type,
    // 0x14 animation 20 and 5 the index of qbrute. With only .fr0 present the leading digit
    // becomes 1, and with neither .fr2 nor .fr0 it becomes 0.
    const Case cases[] = {
        { nullptr, 0x01140005 }, { "qbruteba.frm", 0x01140005 }, { "qbruteba.fr2", 0x31140005 },
        { "qbruteba.fr0", 0x11140005 },
        { "qbruteba.fr1", 0x01140005 },  // another direction's file does not stand in
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "none");
        // Without a file this is the folder itself. The folder still holds critters.lst, so the
        // remove at the end of the round fails and leaves it in place.
        std::string relative = std::string("art/critters/") + (c.file != nullptr ? c.file : "");
        if (c.file != nullptr) {
            mDir.write(relative, "x");
        }
        // Which files exist is remembered until a flush: the game adds none while it runs.
        artCacheFlush();
        EXPECT_EQ(buildFid(1, 5, 20, 0, 3), c.expected);
        remove(mDir.file(relative).c_str());
    }

    // Only animations 20-35 but 33, only critters, look for direction files.
    mDir.write("art/critters/qmbasebn.fr2", "x");  // qbrute's alias for animation 33
    // Here the direction file does exist, so the 0 in the rotation field shows that animation 0
    // does not look for one.
    mDir.write("art/critters/qbruteaa.fr2", "x");
    EXPECT_EQ(buildFid(1, 5, 33, 0, 3), 0x01210005);
    EXPECT_EQ(buildFid(1, 5, 0, 0, 3), 0x01000005);
    EXPECT_EQ(buildFid(0, 5, 20, 0, 3), 0x00140005);
    // Values too wide are cut to their fields: index 0x1234 keeps 12 bits as 0x234, animation
    // 0x1FF keeps 0xFF and weapon code 0x1F keeps 0xF. The rotation is dropped because type 5 has
    // no direction files.
    EXPECT_EQ(buildFid(5, 0x1234, 0x1FF, 0x1F, 3), 0x05FFF234);
}

// Reads back the columns after the names: alias and run flag for critters, three fidget counts for
// heads.
TEST_F(ArtPathTest, CritterAndHeadColumns)
{
    // Index of "qmbase", the entry that matched the configured male start model. Entries without
    // an alias column fall back to it.
    EXPECT_EQ(_art_obrin_guy_num, 1);

    struct Case {
        int index;
        int alias;
        int run;
    };

    // An alias without a run flag means no running, while a name with no columns at all means
    // running. That is why entry 0 runs and entry 4 does not.
    const Case cases[] = {
        { 0, 1, 1 },  // a name alone: the male start model, running
        { 2, 0, 0 },
        { 3, 2, 1 },
        { 4, 4000, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(_art_alias_num(c.index), c.alias);
        EXPECT_EQ(artCritterFidShouldRun(fid(1, c.index, 0)), c.run);
    }
    // The list has six entries, so 6 is the first index outside it and gives -1, which no real
    // alias can be.
    EXPECT_EQ(_art_alias_num(6), -1);
    EXPECT_EQ(_art_alias_num(-1), -1);
    // Entry 3 does run as a critter; type 0 turns the answer into 0.
    EXPECT_EQ(artCritterFidShouldRun(fid(0, 3, 0)), 0);
    EXPECT_EQ(artCritterFidShouldRun(fid(1, 6, 0)), 0);

    // Only the index changes: 0x11402003 becomes 0x11402002, with rotation, animation and weapon
    // code kept. Animation 63, a type other than critter and an index past the list have no alias
    // FID and give -1.
    EXPECT_EQ(artAliasFid(fid(1, 3, 64, 2, 1)), fid(1, 2, 64, 2, 1));
    EXPECT_EQ(artAliasFid(fid(1, 3, 63)), -1);
    EXPECT_EQ(artAliasFid(fid(0, 3, 64)), -1);
    EXPECT_EQ(artAliasFid(fid(1, 6, 64)), -1);

    // The line "qhead,1,2,3" fills three counts, read through animations 1, 4 and 7. Other
    // animations, such as 2, have no fidgets and give 0.
    EXPECT_EQ(artGetFidgetCount(fid(8, 0, 1)), 1);
    EXPECT_EQ(artGetFidgetCount(fid(8, 0, 4)), 2);
    EXPECT_EQ(artGetFidgetCount(fid(8, 0, 7)), 3);
    EXPECT_EQ(artGetFidgetCount(fid(8, 0, 2)), 0);
    EXPECT_EQ(artGetFidgetCount(fid(8, 1, 1)), 0);  // index = head count
    EXPECT_EQ(artGetFidgetCount(fid(1, 0, 1)), 0);
}

// Checks how list lines are cut into names and columns, and how the base models are found in them.
TEST_F(ArtTest, ListLinesAndColumns)
{
    // The names have to be set before artInit, which resolves them to indices. They are chosen to
    // show a repeated match, an empty value and a name the list does not have.
    setModel("MaleStartModel", "qmw");
    setModel("FemaleStartModel", "");  // empty: the default
    setModel("MaleDefaultModel", "nobody");
    writeLists({
        { OBJ_TYPE_ITEM,
            { "abcdefghijklm.frm", "two words", "comma,after", "semi;colon", "tab\tbed", "",
                "last.frm" } },
        { OBJ_TYPE_CRITTER, { "QMW", "solo", "pair,12", "trio,12,1", "HFPRIM", "qmw", "hfjmps" } },
        { OBJ_TYPE_HEAD, { "h0", "h1,3", "h2,3,4", "h3,3,4,5" } },
    });
    // A last line without its line end still counts.
    mDir.write("art/misc/misc.lst", "first\r\nsecond");
    // The misc list was replaced after writeLists had made it empty, so it has to be in place
    // before this call.
    ASSERT_EQ(artInit(), 0);

    // A name ends at a space, comma, semicolon or tab and keeps at most 12 characters, so
    // "abcdefghijklm.frm" loses its m and its extension. The empty line still takes index 5;
    // skipping it would shift later FIDs to the wrong file.
    const char *items[] = { "abcdefghijkl", "two", "comma", "semi", "tab", "", "last.frm" };
    // Twelve characters and the terminating zero, the longest name a list entry can give.
    char name[13];
    for (int index = 0; index < 7; index++) {
        SCOPED_TRACE(index);
        ASSERT_EQ(artCopyFileName(OBJ_TYPE_ITEM, index, name), 0);
        EXPECT_STREQ(name, items[index]);
    }
    // Seven lines were written, so 7 is the first index outside. Types -1 and 11 are refused the
    // same way.
    EXPECT_EQ(artCopyFileName(OBJ_TYPE_ITEM, 7, name), -1);
    EXPECT_EQ(artCopyFileName(OBJ_TYPE_ITEM, -1, name), -1);
    EXPECT_EQ(artCopyFileName(11, 0, name), -1);
    EXPECT_EQ(artCopyFileName(-1, 0, name), -1);
    ASSERT_EQ(artCopyFileName(OBJ_TYPE_MISC, 1, name), 0);
    EXPECT_STREQ(name, "second");

    // Base models: without regard to case, the last match wins, missing ones stay 0.
    EXPECT_EQ(_art_obrin_person_nums[0], 5);
    // The empty FemaleStartModel gives way to the default name, found as "HFPRIM" at index 4.
    EXPECT_EQ(_art_obrin_person_nums[1], 4);
    EXPECT_EQ(_art_obrin_person_nums[2], 0);
    EXPECT_EQ(_art_obrin_person_nums[3], 6);
    EXPECT_EQ(_art_obrin_guy_num, 5);

    struct Column {
        int index;
        int alias;
        int run;
    };

    // Entry 1 has no columns, so its alias is the male start model: 5, the later of the two "qmw"
    // lines.
    for (const Column &c : { Column { 1, 5, 1 }, Column { 2, 12, 0 }, Column { 3, 12, 1 } }) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(_art_alias_num(c.index), c.alias);
        EXPECT_EQ(artCritterFidShouldRun(fid(1, c.index, 0)), c.run);
    }

    // A missing count repeats the one before it, so "h2,3,4" gives 3, 4, 4. With no count at all,
    // as in "h0", the three are 0.
    const int fidgets[4][3] = { { 0, 0, 0 }, { 3, 3, 3 }, { 3, 4, 4 }, { 3, 4, 5 } };
    for (int index = 0; index < 4; index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(artGetFidgetCount(fid(8, index, 1)), fidgets[index][0]);
        EXPECT_EQ(artGetFidgetCount(fid(8, index, 4)), fidgets[index][1]);
        EXPECT_EQ(artGetFidgetCount(fid(8, index, 7)), fidgets[index][2]);
    }

    for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
        EXPECT_STREQ(artGetObjectTypeName(type), kFolders[type]);
        EXPECT_FALSE(artIsObjectTypeHidden(type));
    }
    // The count itself is the first type outside the range, and it gives null, not a name.
    EXPECT_EQ(artGetObjectTypeName(OBJ_TYPE_COUNT), nullptr);
    EXPECT_EQ(artGetObjectTypeName(-1), nullptr);
    EXPECT_FALSE(artIsObjectTypeHidden(OBJ_TYPE_COUNT));
}

// No model is configured here, so the built-in names are looked up. The list holds them in the
// reverse of the slot order, which makes the slots come out as 3, 2, 1, 0 and would show up two
// swapped slots.
TEST_F(ArtTest, DefaultBaseModelsAndReset)
{
    writeLists({ { OBJ_TYPE_CRITTER, { "hfjmps", "hmjmps", "hfprim", "hmwarr" } } });
    ASSERT_EQ(artInit(), 0);
    EXPECT_EQ(_art_obrin_person_nums[0], 3);
    EXPECT_EQ(_art_obrin_person_nums[1], 2);
    EXPECT_EQ(_art_obrin_person_nums[2], 1);
    EXPECT_EQ(_art_obrin_person_nums[3], 0);

    // Reset keeps what init read; exit twice is harmless, and a second init reads afresh.
    artReset();
    EXPECT_STREQ(artBuildFilePath(fid(1, 1, 0)), "art\\critters\\hmjmpsaa.frm");
    artExit();
    artExit();
    // The lists are gone after the exit, so the same FID that named a file above names none now.
    EXPECT_EQ(artBuildFilePath(fid(1, 1, 0)), nullptr);
    // The exit also puts the start model back to 0; the next artInit has to find it again at index
    // 3.
    EXPECT_EQ(_art_obrin_guy_num, 0);
    ASSERT_EQ(artInit(), 0);
    EXPECT_EQ(_art_obrin_guy_num, 3);
}

// Makes artInit fail at different stages and compares the whole log text, so an extra line fails
// the test as much as a missing one. A failed init must leave no cache behind.
TEST_F(ArtTest, InitFailuresLogTheirLine)
{
    const std::vector<std::string> critters = { "qone", "qtwo,0" };
    const std::vector<std::string> heads = { "qhead,1" };
    // Text reads fold each CR LF into one character.
    auto textBytes = [](const std::vector<std::string> &lines) {
        size_t bytes = 0;
        for (const std::string &line : lines) {
            // One extra for the line end. The critter lines give 5 + 7 = 12 bytes and the head
            // line gives 8, so listBytes is 20; the other lists are empty and add nothing.
            bytes += line.size() + 1;
        }
        return bytes;
    };
    size_t listBytes = textBytes(critters) + textBytes(heads);

    struct Case {
        const char *line;
        int cacheSize;
        const char *missing;  // a list that is not there
        const char *victim;   // a list taken away after the first reading
        size_t victimAfter;   // list bytes read before it goes
    };

    // The victim counts follow the order of reading. After 2 * 20 = 40 bytes the critter list is
    // about to be opened once more for its columns, and after another 12, at 52, the head list is.
    // A change in how often or in which order artInit reads the lists moves these points.
    const Case cases[] = {
        // An unusable size falls back to the default: the cache is made and the lists read.
        { "\nart_cache_size: 0 is outside 1..1024 megabytes; using 8\n"
          "art_read_lst failed in art_init\n",
            0, "art/misc/misc.lst", nullptr, 0 },
        { "\nart_cache_size: 1025 is outside 1..1024 megabytes; using 8\n"
          "art_read_lst failed in art_init\n",
            1025, "art/misc/misc.lst", nullptr, 0 },
        { "art_read_lst failed in art_init\n", 1, "art/misc/misc.lst", nullptr, 0 },
        { "Unable to open art\\critters\\critters.lst in art_init\n", 1, nullptr,
            "art/critters/critters.lst", 2 * listBytes },
        { "Unable to open art\\heads\\heads.lst in art_init\n", 1, nullptr, "art/heads/heads.lst",
            2 * listBytes + textBytes(critters) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Written afresh for each case, because the case before may have removed a list.
        writeLists({ { OBJ_TYPE_CRITTER, critters }, { OBJ_TYPE_HEAD, heads } });
        if (c.missing != nullptr) {
            remove(mDir.file(c.missing).c_str());
        }
        if (c.victim != nullptr) {
            // Both globals have to be set before the handler is installed, as it uses them when it
            // fires during artInit.
            gProgressDir = &mDir;
            gProgressVictim = c.victim;
            fileSetReadProgressHandler(removeVictim, (int)c.victimAfter);
        }
        settings.system.art_cache_size = c.cacheSize;

        // Made after the lists are written and just before artInit, so that only the lines of this
        // init are compared.
        DebugCapture capture;
        EXPECT_EQ(artInit(), -1);
        EXPECT_EQ(capture.text(), c.line);
        // Cleared before more files are handled, so that no later read can trigger another
        // removal.
        fileSetReadProgressHandler(nullptr, 0);

        // The cache is gone: nothing can be lent.
        mDir.write("art/critters/qoneaa.frm",
            frmBuild(frmSingleDirection({ frmPatternFrame(1, 1) })).bytes);
        // The image just written is valid and its list entry was read, so a null from artLock can
        // only come from the cache being gone.
        CacheEntry *handle = nullptr;
        EXPECT_EQ(artLock(fid(1, 0, 0), &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
        char name[13];
        // Names read before the failure stay available until artExit, even though artInit returned
        // -1.
        EXPECT_EQ(artCopyFileName(OBJ_TYPE_CRITTER, 0, name), 0);
        artExit();
    }
}

// Reads the image that a frame file would give in the cache, through artLoad.
struct LoadedArt {
    // Takes the block that artLoad allocates and frees it in the destructor, so a test can stop at
    // a failed ASSERT without leaking it.
    explicit LoadedArt(const std::string &path)
        : art(artLoad(path.c_str()))
    {
    }

    ~LoadedArt()
    {
        internal_free(art);
    }

    // Null when the file was refused, so tests check it before use.
    Art *art;
};

// A file with one direction names the same offset six times. The frames are then stored once and
// the six directions point at the same memory.
TEST_F(ArtTest, SharedDirectionsAreReadOnce)
{
    FrmSpec spec = frmSingleDirection({ frmPatternFrame(3, 2, 1), frmPatternFrame(2, 2, 9) });
    writeFrm("one.frm", spec);
    LoadedArt loaded(mDir.file("one.frm"));
    Art *art = loaded.art;
    ASSERT_NE(art, nullptr);
    // Two frame heads of 12 bytes and the pixels, 3 * 2 and 2 * 2, which makes 34.
    EXPECT_EQ(art->dataSize, 2 * 12 + 6 + 4);
    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        SCOPED_TRACE(direction);
        EXPECT_EQ(art->padding[direction], 0);
        for (int frame = 0; frame < 2; frame++) {
            EXPECT_EQ(artGetFrameData(art, frame, direction), artGetFrameData(art, frame, 0));
        }
    }
    EXPECT_EQ(0, memcmp(artGetFrameData(art, 1, 0), spec.directions[0][1].pixels.data(), 4));
    // Six repeated offsets count as one direction in the allocation.
    writeLists({ { OBJ_TYPE_ITEM, { "one.frm" } } });
    mDir.write("art/items/one.frm", frmBuild(spec).bytes);
    ASSERT_EQ(artInit(), 0);
    CacheEntry *handle;
    ASSERT_NE(artLock(fid(0, 0, 0), &handle), nullptr);
    // The cache charges the Art header, the 34 data bytes and up to 3 fill bytes for each of the
    // two frames. Counting the six directions separately would add 36 bytes instead of 6.
    EXPECT_EQ(gArtCache.usedBytes, (int)sizeof(Art) + art->dataSize + 3 * 2);
    artUnlock(handle);
}

// Pixel data has to start on a multiple of 4 in memory, though the file packs frames without gaps.
// Fill is put in after frames, and a later direction has to be found behind the fill of the
// earlier one.
TEST_F(ArtTest, DirectionsAreAlignedAfterEarlierFill)
{
    FrmSpec spec;
    spec.directions[0] = { frmPatternFrame(5, 1, 0), frmPatternFrame(7, 1, 3) };
    spec.directions[1] = { frmPatternFrame(4, 1, 5), frmPatternFrame(1, 1, 6) };
    spec.xShifts[1] = -3;
    spec.yShifts[1] = 8;
    writeFrm("two.frm", spec);
    LoadedArt loaded(mDir.file("two.frm"));
    Art *art = loaded.art;
    ASSERT_NE(art, nullptr);
    // Offsets keep their file values: direction 0 takes 17 + 19 = 36 bytes there.
    EXPECT_EQ(art->dataOffsets[1], 12 + 5 + 12 + 7);
    // Five pixels need 3 fill bytes and seven need 1, so direction 1 lies 4 bytes further on in
    // memory than its offset of 36 says.
    EXPECT_EQ(art->padding[1], 3 + 1);
    unsigned char *frameArea = (unsigned char *)art + sizeof(Art);
    EXPECT_EQ(artGetFrame(art, 0, 1), (ArtFrame *)(frameArea + art->dataOffsets[1] + 4));
    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        // Directions 2 to 5 were left empty in the spec and repeat direction 1, so their frames
        // are compared with that one.
        int source = direction == 0 ? 0 : 1;
        for (int frame = 0; frame < 2; frame++) {
            SCOPED_TRACE(testing::Message() << direction << "/" << frame);
            const FrmFrame &expected = spec.directions[source][frame];
            unsigned char *data = artGetFrameData(art, frame, direction);
            ASSERT_NE(data, nullptr);
            // Fill is also needed between the frames of one direction; without it the second frame
            // here would be misaligned.
            EXPECT_EQ((uintptr_t)data % 4, 0u);
            EXPECT_EQ(artGetWidth(art, frame, direction), expected.width);
            EXPECT_EQ(0, memcmp(data, expected.pixels.data(), expected.pixels.size()));
        }
    }
    int x = 0;
    int y = 0;
    // Shifts belong to a direction even when its frames are shared: direction 4 shows the frames
    // of direction 1 but keeps its own shift of 0, not -3.
    EXPECT_EQ(artGetRotationOffsets(art, 4, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(artGetRotationOffsets(art, 1, &x, &y), 0);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(artGetRotationOffsets(art, 6, &x, &y), -1);
    EXPECT_EQ(artGetRotationOffsets(art, -1, &x, &y), -1);
    EXPECT_EQ(artGetRotationOffsets(nullptr, 0, &x, &y), -1);
}

// Covers the fallback values for zero header fields and what the accessors give for a frame, a
// direction or an image that does not exist.
TEST_F(ArtTest, HeaderValuesAndAccessorRanges)
{
    FrmSpec spec = frmSingleDirection({ frmPatternFrame(3, 2) });
    spec.directions[0][0].x = -4;
    spec.directions[0][0].y = 9;
    spec.framesPerSecond = 0;
    spec.actionFrame = 1;
    spec.dataSize = 0;  // the file's size stands in
    std::vector<unsigned char> bytes = frmBuild(spec).bytes;
    mDir.write("rate.frm", bytes);
    LoadedArt loaded(mDir.file("rate.frm"));
    Art *art = loaded.art;
    ASSERT_NE(art, nullptr);
    // Here the size of the whole file is taken, header included, because the header gives 0 as the
    // data size.
    EXPECT_EQ(art->dataSize, (int)bytes.size());
    // A rate of 0 is read as 10 frames per second; the stored value 7 below is passed through
    // unchanged.
    EXPECT_EQ(artGetFramesPerSecond(art), 10);
    art->framesPerSecond = 7;
    EXPECT_EQ(artGetFramesPerSecond(art), 7);
    EXPECT_EQ(artGetActionFrame(art), 1);
    EXPECT_EQ(artGetFrameCount(art), 1);

    int width = 5;
    int height = 5;
    EXPECT_EQ(artGetSize(art, 0, 5, &width, &height), 0);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // Either output may be null; the other one is still filled in.
    EXPECT_EQ(artGetSize(art, 0, 0, nullptr, &height), 0);
    // The variables are reused: they now receive the x and y offsets, -4 and 9.
    EXPECT_EQ(artGetFrameOffsets(art, 0, 2, &width, &height), 0);
    EXPECT_EQ(width, -4);
    EXPECT_EQ(height, 9);

    struct Range {
        Art *art;
        int frame;
        int direction;
    };

    // The image has one frame and six directions, so frame 1 and direction 6 are the first values
    // outside.
    for (const Range &r : { Range { art, 1, 0 }, Range { art, -1, 0 }, Range { art, 0, 6 },
             Range { art, 0, -1 }, Range { nullptr, 0, 0 } }) {
        SCOPED_TRACE(testing::Message() << r.frame << "/" << r.direction);
        EXPECT_EQ(artGetWidth(r.art, r.frame, r.direction), -1);
        EXPECT_EQ(artGetHeight(r.art, r.frame, r.direction), -1);
        EXPECT_EQ(artGetFrame(r.art, r.frame, r.direction), nullptr);
        EXPECT_EQ(artGetFrameData(r.art, r.frame, r.direction), nullptr);
        width = 5;
        height = 5;
        EXPECT_EQ(artGetSize(r.art, r.frame, r.direction, &width, &height), -1);
        // Both started at 5, so the sum of 0 shows that a failed call overwrites its outputs.
        // Callers cannot expect their old values to survive.
        EXPECT_EQ(width + height, 0);
        EXPECT_EQ(artGetFrameOffsets(r.art, r.frame, r.direction, &width, &height), -1);
        EXPECT_EQ(artGetSize(r.art, r.frame, r.direction, nullptr, nullptr), -1);
    }
    EXPECT_EQ(artGetFramesPerSecond(nullptr), 10);
    EXPECT_EQ(artGetActionFrame(nullptr), -1);
    EXPECT_EQ(artGetFrameCount(nullptr), -1);
}

// Loads a file, writes it and compares the bytes. This holds only if artWrite leaves out the fill
// added in memory and writes shared directions once.
TEST_F(ArtTest, WrittenImagesReadBackTheSame)
{
    FrmSpec spec;
    spec.version = 4;
    spec.framesPerSecond = 12;
    spec.actionFrame = 2;
    spec.directions[0] = { frmPatternFrame(3, 3, 1), frmPatternFrame(2, 1, 2) };
    spec.directions[1] = { frmPatternFrame(1, 5, 3), frmPatternFrame(6, 2, 4) };
    // Direction 2 repeats 1, and directions 4 and 5 repeat 3, so there are three stored
    // directions. The 0 by 0 frame has a head but no pixels.
    spec.directions[3] = { frmPatternFrame(2, 2, 5), frmPatternFrame(0, 0, 6) };
    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        spec.xShifts[direction] = direction - 2;
        spec.yShifts[direction] = 10 * direction;
    }
    std::vector<unsigned char> bytes = frmBuild(spec).bytes;
    mDir.write("in.frm", bytes);
    LoadedArt first(mDir.file("in.frm"));
    ASSERT_NE(first.art, nullptr);
    ASSERT_EQ(artWrite(mDir.file("out.frm").c_str(), first.art), 0);
    EXPECT_EQ(readFileBytes(mDir.file("out.frm")), bytes);

    LoadedArt second(mDir.file("out.frm"));
    ASSERT_NE(second.art, nullptr);
    // artRead is given no buffer size, so the caller has to provide enough room: the Art header
    // and up to 3 fill bytes for each of 2 frames in 3 stored directions, 18 in all. The file size
    // already covers the data.
    std::vector<unsigned char> buffer(bytes.size() + sizeof(Art) + 3 * 2 * 3, 0xEE);
    EXPECT_EQ(artRead(mDir.file("out.frm").c_str(), buffer.data()), 0);
    for (int direction = 0; direction < ROTATION_COUNT; direction++) {
        for (int frame = 0; frame < 2; frame++) {
            SCOPED_TRACE(testing::Message() << direction << "/" << frame);
            Art *copy = (Art *)buffer.data();
            // For the empty frame this is 0, and the comparison of no bytes passes.
            int size = artGetWidth(first.art, frame, direction)
                * artGetHeight(first.art, frame, direction);
            EXPECT_EQ(
                artGetWidth(copy, frame, direction), artGetWidth(first.art, frame, direction));
            EXPECT_EQ(0,
                memcmp(artGetFrameData(copy, frame, direction),
                    artGetFrameData(second.art, frame, direction), size));
        }
    }
    // A null image and a path whose folder does not exist both report -1.
    EXPECT_EQ(artWrite(mDir.file("out.frm").c_str(), nullptr), -1);
    EXPECT_EQ(artWrite(mDir.file("no/such/folder/out.frm").c_str(), first.art), -1);
}

// Broken files: each one is refused whole, with a line in the log.
TEST_F(ArtTest, BrokenFramesAreRefused)
{
    FrmSpec spec;
    spec.directions[0] = { frmPatternFrame(4, 2), frmPatternFrame(3, 3) };
    spec.directions[1] = { frmPatternFrame(2, 2), frmPatternFrame(1, 1) };
    const FrmBytes good = frmBuild(spec);
    // Frames 0 and 1 belong to direction 0, frame 3 is the last frame of direction 1. The offsets
    // count from the start of the file, so they can be used for cutting and patching directly.
    const size_t frame0 = good.frameOffsets[0];
    const size_t frame1 = good.frameOffsets[1];
    const size_t frame3 = good.frameOffsets[3];

    struct Case {
        const char *name;
        std::function<void(std::vector<unsigned char> &)> damage;
        int rc;
    };

    // Most cases damage one value of a good file. Direction 0 takes 12 + 8 + 12 + 9 = 41 bytes, so
    // a start of 8 for direction 1 overlaps it, and a third frame would not fit before it. A
    // height of 3 for the first frame asks for 4 * 3 = 12 pixels while its size says 8. Only a
    // file too short for its header gives -3; the others give -5.
    const Case cases[] = {
        { "short header", [](auto &b) { b.resize(40); }, -3 },
        { "header alone", [](auto &b) { b.resize(FRM_HEADER_SIZE); }, -5 },
        { "cut, the data size unchanged", [&](auto &b) { b.resize(frame3 + 12); }, -5 },
        { "cut in a frame head",
            [&](auto &b) {
                b.resize(frame1 + 6);
                // With a data size of 0 the file's size stands in, so the cut has to be caught
                // while the frames are walked, not by comparing the header with the file.
                frmPatch32(b, FRM_DATA_SIZE, 0);
            },
            -5 },
        { "cut in the pixels",
            [&](auto &b) {
                // Keeps the last frame's 12-byte head and drops its single pixel.
                b.resize(frame3 + 12);
                frmPatch32(b, FRM_DATA_SIZE, 0);
            },
            -5 },
        { "negative frame count", [](auto &b) { frmPatch16(b, FRM_FRAME_COUNT, -1); }, -5 },
        { "more frames than bytes", [](auto &b) { frmPatch16(b, FRM_FRAME_COUNT, 30000); }, -5 },
        { "one frame more", [](auto &b) { frmPatch16(b, FRM_FRAME_COUNT, 3); }, -5 },
        { "first direction late", [](auto &b) { frmPatch32(b, FRM_DATA_OFFSETS, 4); }, -5 },
        { "direction overlapping", [](auto &b) { frmPatch32(b, FRM_DATA_OFFSETS + 4, 8); }, -5 },
        { "direction far away", [](auto &b) { frmPatch32(b, FRM_DATA_OFFSETS + 4, 0x7FFFFFF0); },
            -5 },
        { "negative direction",
            [](auto &b) {
                // Directions 1 to 5 share one offset in the good file. Moving them together keeps
                // them shared, so the negative value is the only thing wrong.
                for (int d = 1; d < 6; d++) {
                    frmPatch32(b, FRM_DATA_OFFSETS + 4 * d, -64);
                }
            },
            -5 },
        { "data size past the file",
            [](auto &b) { frmPatch32(b, FRM_DATA_SIZE, (int)b.size() + 1); }, -5 },
        { "huge data size", [](auto &b) { frmPatch32(b, FRM_DATA_SIZE, 0x7FFFFFFF); }, -5 },
        { "negative data size", [](auto &b) { frmPatch32(b, FRM_DATA_SIZE, -2); }, -5 },
        { "frames past the data size", [](auto &b) { frmPatch32(b, FRM_DATA_SIZE, 30); }, -5 },
        { "negative width", [&](auto &b) { frmPatch16(b, frame0 + FRM_FRAME_WIDTH, -4); }, -5 },
        { "negative height", [&](auto &b) { frmPatch16(b, frame1 + FRM_FRAME_HEIGHT, -1); }, -5 },
        { "pixels short of the size", [&](auto &b) { frmPatch16(b, frame0 + FRM_FRAME_HEIGHT, 3); },
            -5 },
        { "negative size", [&](auto &b) { frmPatch32(b, frame0 + FRM_FRAME_SIZE, -8); }, -5 },
        { "size past the end", [&](auto &b) { frmPatch32(b, frame3 + FRM_FRAME_SIZE, 0x10000); },
            -5 },
    };
    writeLists({ { OBJ_TYPE_ITEM, { "bad.frm" } } });
    ASSERT_EQ(artInit(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<unsigned char> bytes = good.bytes;
        c.damage(bytes);
        mDir.write("art/items/bad.frm", bytes);
        std::string path = mDir.file("art/items/bad.frm");

        DebugCapture capture;
        // Much larger than the good image needs, since artRead cannot be told where the buffer
        // ends.
        std::vector<unsigned char> buffer(good.bytes.size() * 4 + sizeof(Art));
        EXPECT_EQ(artRead(path.c_str(), buffer.data()), c.rc);
        // The log line has to name the refused file.
        EXPECT_TRUE(capture.contains(path)) << capture.text();
        Art *loaded = artLoad(path.c_str());
        EXPECT_EQ(loaded, nullptr);
        internal_free(loaded);
        CacheEntry *handle = nullptr;
        EXPECT_EQ(artLock(fid(0, 0, 0), &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
        artUnlock(handle);
        // A file that could not be loaded is remembered as such. Without the flush the next case,
        // and the good file at the end, would be refused from memory without being read.
        artCacheFlush();
    }
    std::vector<unsigned char> buffer(good.bytes.size() * 4);
    // A file that cannot be opened has its own code, -2, apart from the codes for a damaged one.
    EXPECT_EQ(artRead(mDir.file("missing.frm").c_str(), buffer.data()), -2);

    // The undamaged file reads.
    mDir.write("art/items/bad.frm", good.bytes);
    CacheEntry *handle = nullptr;
    EXPECT_NE(artLock(fid(0, 0, 0), &handle), nullptr);
    artUnlock(handle);
}

// Adds item images picked by size for the one megabyte cache. The test calls artInit itself, so it
// can still change files or lists first.
class ArtCacheTest : public ArtTest {
protected:
    void SetUp() override
    {
        ArtTest::SetUp();
        // The list names late.frm, but no such file is written: index 4 is a valid FID without a
        // file until a test makes one.
        writeLists({
            { OBJ_TYPE_ITEM, { "small.frm", "big.frm", "huge.frm", "empty.frm", "late.frm" } },
        });
        mSmall = frmSingleDirection({ frmPatternFrame(6, 4), frmPatternFrame(3, 1, 7) });
        writeFrm("art/items/small.frm", mSmall);
        writeFrm("art/items/big.frm", frmSingleDirection({ frmPatternFrame(700, 600) }));
        // 1100 * 1000 is 1,100,000 bytes of pixels, more than the 1,048,576 of the whole cache,
        // while big.frm with 420,000 fits.
        writeFrm("art/items/huge.frm", frmSingleDirection({ frmPatternFrame(1100, 1000) }));
        writeFrm("art/items/empty.frm", FrmSpec());
    }

    FrmSpec mSmall;
};

// Shows when a caller owes a handle. A null result alone does not tell: the image may be held
// although the wanted frame does not exist.
TEST_F(ArtCacheTest, LendingFramesAndSizes)
{
    ASSERT_EQ(artInit(), 0);
    CacheEntry *handle = nullptr;
    EXPECT_EQ(artLockFrameData(fid(0, 0, 0), 2, 0, &handle), nullptr);
    EXPECT_NE(handle, nullptr);  // the image was found: the handle must go back
    artUnlock(handle);
    // Direction 3 shares the frames of direction 0, so the second frame's three pixels are
    // expected.
    unsigned char *data = artLockFrameData(fid(0, 0, 0), 1, 3, &handle);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(0, memcmp(data, mSmall.directions[0][1].pixels.data(), 3));
    artUnlock(handle);
    // Without a place for the handle nothing is lent, as the caller could not give it back.
    EXPECT_EQ(artLockFrameData(fid(0, 0, 0), 0, 0, nullptr), nullptr);
    EXPECT_EQ(artLock(fid(0, 0, 0), nullptr), nullptr);
    EXPECT_EQ(artUnlock(nullptr), 0);

    int width = 0;
    int height = 0;
    data = artLockFrameDataReturningSize(fid(0, 0, 0), &handle, &width, &height);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    artUnlock(handle);

    width = 99;
    height = 99;
    // Index 9 is past the list, so no image is found: the handle becomes null and the sizes stay
    // at 99. In the next case the image exists without frames, so the width becomes -1 and the
    // handle has to go back.
    EXPECT_EQ(artLockFrameDataReturningSize(fid(0, 9, 0), &handle, &width, &height), nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(width, 99);
    EXPECT_EQ(height, 99);
    EXPECT_EQ(artLockFrameDataReturningSize(fid(0, 3, 0), &handle, &width, &height), nullptr);
    EXPECT_EQ(width, -1);
    EXPECT_NE(handle, nullptr);
    artUnlock(handle);
}

// A second lock has to be served from memory after an unlock. The file is removed and reads are
// counted, so any access to the disk would show.
TEST_F(ArtCacheTest, HitsTouchNoFile)
{
    ASSERT_EQ(artInit(), 0);
    CacheEntry *handle = nullptr;
    Art *art = artLock(fid(0, 0, 0), &handle);
    ASSERT_NE(art, nullptr);
    artUnlock(handle);

    remove(mDir.file("art/items/small.frm").c_str());
    gProgressCalls = 0;
    // Asks for a call after every single byte, so that even the shortest read would be counted.
    fileSetReadProgressHandler(countProgress, 1);
    Art *again = artLock(fid(0, 0, 0), &handle);
    // The same address, so the image was kept and not loaded a second time.
    EXPECT_EQ(again, art);
    EXPECT_EQ(gProgressCalls, 0);
    EXPECT_EQ(artGetWidth(again, 1, 0), 3);
    artUnlock(handle);
}

// Asks artExists, changes the disk, takes a step and asks again. The second answer tells whether
// the step made the module forget the first.
TEST_F(ArtCacheTest, FilesFoundAreRememberedUntilAFlushOrANewSearchPath)
{
    struct Case {
        const char *between;
        std::function<void()> step;
        bool forgets;
    };

    const Case cases[] = {
        { "nothing", [] {}, false },
        { "a load's reset", [] { artReset(); }, false },
        { "a flush", [] { artCacheFlush(); }, true },
        { "a new search path", [&] { ASSERT_TRUE(xbaseReopenAll(mDir.path().c_str())); }, true },
        { "an exit and an init",
            [] {
                // The ASSERT sits in a lambda, so a failure leaves only the lambda; the loop then
                // goes on to its check.
                artExit();
                ASSERT_EQ(artInit(), 0);
            },
            true },
    };
    ASSERT_EQ(artInit(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        // A file that appears, then one that goes.
        for (bool appears : { true, false }) {
            // This first question also stores the answer that the step may or may not clear.
            // Before the file appears it is false, before it goes it is true.
            EXPECT_EQ(artExists(fid(0, 4, 0)), !appears);
            if (appears) {
                writeFrm("art/items/late.frm", mSmall);
            } else {
                remove(mDir.file("art/items/late.frm").c_str());
            }
            c.step();
            // If the step forgets, the answer follows the disk; if not, the old answer stays.
            // After a reset, for instance, a file that has just appeared is still reported as
            // missing.
            EXPECT_EQ(artExists(fid(0, 4, 0)), c.forgets ? appears : !appears);
            // Clears the remembered answer so that the next round starts from the disk.
            artCacheFlush();
        }
    }
}

TEST_F(ArtCacheTest, EvictionAndOversizedImages)
{
    ASSERT_EQ(artInit(), 0);  // a cache of one megabyte
    CacheEntry *handle = nullptr;
    // Larger than the whole cache, so it is refused without a handle instead of pushing everything
    // else out.
    EXPECT_EQ(artLock(fid(0, 2, 0), &handle), nullptr);
    EXPECT_EQ(handle, nullptr);

    // A held image stays while others come and go; unheld ones make room.
    CacheEntry *held = nullptr;
    Art *small = artLock(fid(0, 0, 0), &held);
    ASSERT_NE(small, nullptr);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ASSERT_NE(artLock(fid(0, 1, 0), &handle), nullptr);
        artUnlock(handle);
        ASSERT_EQ(artCacheFlush(), 0);
        // The flush drops the big image that was given back, and the small one stays because it is
        // still held.
        EXPECT_EQ(gArtCache.entryCount, 1);
    }
    EXPECT_EQ(0, memcmp(artGetFrameData(small, 0, 0), mSmall.directions[0][0].pixels.data(), 24));
    ASSERT_NE(artLock(fid(0, 1, 0), &handle), nullptr);
    artUnlock(handle);
    // 800 * 800 is 640,000 bytes of pixels. With the 420,000 of the big image that makes
    // 1,060,000, over the limit of 1,048,576, so one of them has to go.
    writeFrm("art/items/late.frm", frmSingleDirection({ frmPatternFrame(800, 800) }));
    ASSERT_NE(artLock(fid(0, 4, 0), &handle), nullptr);  // needs the big image's room
    artUnlock(handle);
    // The held small image and the new one; the big image made room.
    EXPECT_EQ(gArtCache.entryCount, 2);
    artUnlock(held);

    // A missing file is searched for and logged once; a file that appears is found after a
    // flush or a change of the search path, not before.
    remove(mDir.file("art/items/late.frm").c_str());
    artCacheFlush();
    for (int round = 0; round < 2; round++) {
        DebugCapture capture;
        for (int lend = 0; lend < 3; lend++) {
            EXPECT_EQ(artLock(fid(0, 4, 0), &handle), nullptr);
            EXPECT_EQ(handle, nullptr);
        }
        // Three failed lends leave one line, because the second and third are answered from
        // memory.
        EXPECT_EQ(capture.text(), "artLock: art\\items\\late.frm cannot be loaded\n");
        writeFrm("art/items/late.frm", mSmall);
        // The file is on disk now, yet the remembered failure still decides until the step below.
        EXPECT_EQ(artLock(fid(0, 4, 0), &handle), nullptr);
        if (round == 0) {
            ASSERT_EQ(artCacheFlush(), 0);
        } else {
            // Opening a database changes the search path, which clears remembered failures just as
            // the flush does in the first round.
            ASSERT_EQ(dbOpen(mDir.path().c_str(), 0, nullptr, 0), 0);
        }
        EXPECT_NE(artLock(fid(0, 4, 0), &handle), nullptr);
        artUnlock(handle);
        remove(mDir.file("art/items/late.frm").c_str());
        artCacheFlush();
    }

    // A lend refused for want of room is no missing file: it is tried again.
    EXPECT_EQ(artLock(fid(0, 2, 0), &handle), nullptr);
    // No flush comes between the refusal and the next lock, so success shows that the refusal for
    // lack of room was not stored.
    writeFrm("art/items/huge.frm", mSmall);
    EXPECT_NE(artLock(fid(0, 2, 0), &handle), nullptr);
    artUnlock(handle);
}

// An image in the folder of the chosen language is preferred to the plain one, and the plain one
// is used when the translation is absent or cannot be read.
TEST_F(ArtCacheTest, LanguageFolderFirst)
{
    writeFrm("art/QLang/items/small.frm", frmSingleDirection({ frmPatternFrame(2, 2) }));
    writeFrm("art/QLang/items/late.frm", frmSingleDirection({ frmPatternFrame(9, 1) }));
    // A broken translation falls back to the plain file, however much larger.
    std::vector<unsigned char> broken =
        frmBuild(frmSingleDirection({ frmPatternFrame(2, 2) })).bytes;
    // Drops the last of the four pixels, so the frame is shorter than its head says and the file
    // is refused.
    broken.resize(broken.size() - 1);
    mDir.write("art/QLang/items/big.frm", broken);

    struct Case {
        const char *language;
        int index;
        int width;  // -1: no image
    };

    // The widths tell which file was used: small.frm is 2 wide in the language folder and 6 in the
    // plain one. late.frm exists only under QLang, so the other language gets no image.
    const Case cases[] = {
        { "QLang", 0, 2 },
        { "QLang", 1, 700 },
        { "QLang", 4, 9 },
        { "QLang", 3, -1 },  // an image without frames
        { "ENGLISH", 0, 6 },
        { "ENGLISH", 4, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.index);
        // Set before artInit, and the round ends with artExit, so an image cached for one language
        // is not served for the next.
        settings.system.language = c.language;
        ASSERT_EQ(artInit(), 0);
        CacheEntry *handle = nullptr;
        Art *art = artLock(fid(0, c.index, 0), &handle);
        EXPECT_EQ(artGetWidth(art, 0, 0), c.width);
        artUnlock(handle);
        // The existence test never looks in the language folder.
        EXPECT_FALSE(artExists(fid(0, 4, 0)));
        EXPECT_TRUE(artExists(fid(0, 0, 0)));
        artExit();
    }
}

// FrmImage keeps the handle for its owner: it holds one image at a time and gives it back through
// unlock or its destructor.
TEST_F(ArtCacheTest, FrmImageHoldsOneImage)
{
    ASSERT_EQ(artInit(), 0);
    {
        FrmImage image;
        EXPECT_FALSE(image.isLocked());
        ASSERT_TRUE(image.lock(fid(0, 0, 0)));
        unsigned char *data = image.getData();
        // A second lock is refused while one is held, and the first image and its data stay as
        // they were.
        EXPECT_FALSE(image.lock(fid(0, 1, 0)));
        EXPECT_EQ(image.getData(), data);
        EXPECT_EQ(image.getWidth(), 6);
        EXPECT_EQ(image.getHeight(), 4);
        image.unlock();
        EXPECT_FALSE(image.isLocked());
        EXPECT_EQ(image.getData(), nullptr);
        // Unlocking an image that holds nothing is allowed.
        image.unlock();

        EXPECT_FALSE(image.lock(fid(0, 3, 0)));  // found, but without a frame: still held
        EXPECT_TRUE(image.isLocked());
        image.unlock();
        EXPECT_FALSE(image.lock(fid(0, 9, 0)));
        EXPECT_FALSE(image.isLocked());
        // Left locked on purpose of the check after the block: only the destructor can give this
        // one back.
        ASSERT_TRUE(image.lock(fid(0, 0, 0)));
    }
    // The destructor gave the last handle back: the image can be flushed.
    artCacheFlush();
    EXPECT_EQ(gArtCache.entryCount, 0);
}

// Draws into a 50 by 50 area. Images that fit are centred at their own size; larger ones are
// shrunk with their proportions kept and then centred.
TEST_F(ArtCacheTest, RenderCentresOrShrinks)
{
    FrmFrame holed = frmPatternFrame(10, 6);
    // Value 0 is transparent in the blits, so the background has to show through at this pixel.
    holed.pixels[0] = 0;
    // Replaces the item list of the base fixture, which works because artInit has not run yet.
    writeLists({ { OBJ_TYPE_INVENTORY, { "wide.frm", "tall.frm", "small.frm", "none.frm" } } });
    writeFrm("art/inven/wide.frm", frmSingleDirection({ frmPatternFrame(100, 50) }));
    writeFrm("art/inven/tall.frm", frmSingleDirection({ frmPatternFrame(20, 100) }));
    writeFrm("art/inven/small.frm", frmSingleDirection({ holed }));
    writeFrm("art/inven/none.frm", FrmSpec());
    ASSERT_EQ(artInit(), 0);

    struct Case {
        int index;
        const FrmFrame *source;
        int x, y, width, height;  // where the picture lands; width 0: nothing drawn
    };

    FrmFrame wide = frmPatternFrame(100, 50);
    FrmFrame tall = frmPatternFrame(20, 100);
    // The wide image is halved to 50 by 25 and starts at (50 - 25) / 2 = 12. The tall one becomes
    // 10 by 50 at x = 20, and the small one keeps 10 by 6 at 20, 22. Index 3 has no frame and
    // index 4 is past the list, so both leave the buffer as it was.
    const Case cases[] = {
        { 0, &wide, 0, 12, 50, 25 },
        { 1, &tall, 20, 0, 10, 50 },
        { 2, &holed, 20, 22, 10, 6 },
        { 3, nullptr, 0, 0, 0, 0 },
        { 4, nullptr, 0, 0, 0, 0 },
    };
    // Ten bytes wider than the area, so drawing past its right edge lands in bytes that the
    // comparison covers.
    const int pitch = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<unsigned char> dest(pitch * 50, 0xEE);
        std::vector<unsigned char> expected = dest;
        if (c.source != nullptr) {
            unsigned char *at = expected.data() + pitch * c.y + c.x;
            // An unchanged width means no shrinking, so the plain transparent blit gives the
            // expected picture; otherwise the stretching one does.
            if (c.width == c.source->width) {
                blitBufferToBufferTrans(
                    c.source->pixels.data(), c.width, c.height, c.width, at, pitch);
            } else {
                blitBufferToBufferStretchTrans(c.source->pixels.data(), c.source->width,
                    c.source->height, c.source->width, at, c.width, c.height, pitch);
            }
        }
        artRender(fid(OBJ_TYPE_INVENTORY, c.index, 0), dest.data(), 50, 50, pitch);
        EXPECT_EQ(dest, expected);
        if (c.source != nullptr) {
            // Looks one pixel to the right of the corner, because the corner of the small image is
            // the transparent one. The next line checks that the byte just past the end of the
            // last row is untouched.
            EXPECT_NE(dest[pitch * c.y + c.x + 1], 0xEE);
            EXPECT_EQ(dest[pitch * (c.y + c.height - 1) + c.x + c.width], 0xEE);
        }
    }
    EXPECT_EQ(gArtCache.entryCount, 4);  // the frameless image is cached too
    artCacheFlush();
    EXPECT_EQ(gArtCache.entryCount, 0);  // every image was given back
}

// Serves the lists and images from an archive alone, with no loose files in the art folder, to
// show that lists, images and the search for direction files go through the database layer.
TEST_F(ArtTest, ArchivesServeListsAndFrames)
{
    std::vector<DatMember> members;
    for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
        std::vector<std::string> lines;
        if (type == OBJ_TYPE_CRITTER) {
            lines = { "qarch" };
        }
        std::string name = std::string("art\\") + kFolders[type] + "\\" + kFolders[type] + ".lst";
        members.push_back({ name, artListBuild(lines), type == OBJ_TYPE_CRITTER });
    }
    FrmSpec spec = frmSingleDirection({ frmPatternFrame(5, 5) });
    members.push_back({ "art\\critters\\qarchaa.frm", frmBuild(spec).bytes, true });
    members.push_back({ "art\\critters\\qarchba.fr4", frmBuild(spec).bytes, false });
    ASSERT_TRUE(datWrite(mDir.file("master.dat"), members));
    // A relative name is enough because the fixture made the temporary directory current.
    ASSERT_EQ(dbOpen("master.dat", 0, nullptr, 0), 0);
    ASSERT_EQ(artInit(), 0);

    // Rotation 5 asks for .fr4, which exists only in the archive. Keeping the 5 shows that the
    // file was found there.
    EXPECT_EQ(buildFid(1, 0, 20, 0, 5), fid(1, 0, 20, 0, 5));
    CacheEntry *handle = nullptr;
    unsigned char *data = artLockFrameData(fid(1, 0, 0), 0, 2, &handle);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(0, memcmp(data, spec.directions[0][0].pixels.data(), 25));
    artUnlock(handle);
}

}  // namespace
