/*
 * Drives the sound effects list through real folders: a test writes effect files or a ready-made
 * SNDLIST.LST into a temporary directory, starts the list with soundEffectsListInit and checks its
 * tags, sizes, paths, log text and return codes. The fixture makes that directory current, so the
 * relative, backslashed folder names given to the list land in it. A first start scans the folder
 * and writes SNDLIST.LST, while a later one reads that file, so a test that wants a new scan must
 * remove it first. The list and the db are global state, which TearDown shuts down after each
 * test.
 */
#include "sound_effects_list.h"

#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "db.h"
#include "debug_capture.h"
#include "memory.h"
#include "temp_dir.h"

namespace {

// Samples decode to two bytes apiece, which is where the data sizes in the tests come from: 100
// samples are listed as 200 bytes.
std::vector<unsigned char> acmOf(uint32_t samples, uint32_t seed)
{
    AcmHeader header;
    header.samples = samples;
    header.levels = 2;
    header.rows = 8;
    return acmRandomFile(header, seed);
}

struct Effect {
    std::string name;
    uint32_t samples;
};

class SoundEffectsListTest : public testing::Test {
protected:
    SoundEffectsListTest()
        : mChdir(mDir.path())
    {
    }

    // Runs even when a failed ASSERT has left a test early, so a list that the test did not close
    // cannot reach the next one.
    void TearDown() override
    {
        soundEffectsListExit();
        dbExit();
    }

    // Writes the effects into sound/sfx and returns their file sizes by name.
    std::vector<int> writeEffects(const std::vector<Effect> &effects)
    {
        // Sizes come back in the order of the argument, not in the list's sorted order, so callers
        // index them by their own initializer.
        std::vector<int> sizes;
        uint32_t seed = 1;
        for (const Effect &effect : effects) {
            std::vector<unsigned char> bytes = acmOf(effect.samples, seed++);
            mDir.write("sound/sfx/" + effect.name, bytes);
            sizes.push_back((int)bytes.size());
        }
        return sizes;
    }

    // Takes the file byte for byte, so that comparisons also see its line ends.
    std::string listFile()
    {
        std::vector<unsigned char> bytes = readFileBytes(mDir.file("sound/sfx/SNDLIST.LST"));
        return std::string(bytes.begin(), bytes.end());
    }

    // Declared before mChdir, whose initializer uses its path, and therefore destroyed after it.
    TempDir mDir;
    ScopedChdir mChdir;
};

TEST_F(SoundEffectsListTest, BuildsTheListThenReadsItBackOnTheNextStart)
{
    // Listed sorted without regard to case: Boom, CLICK, zap. The pattern's letters must
    // agree in case, so quiet.acm is not an effect.
    std::vector<int> sizes =
        writeEffects({ { "zap.ACM", 100 }, { "Boom.ACM", 200 }, { "CLICK.ACM", 50 } });
    mDir.write("sound/sfx/readme.txt", std::string("not an effect"));
    mDir.write("sound/sfx/quiet.acm", acmOf(10, 8));
    // A count line, then four lines to an entry: name, decoded size, file size and 0. Boom.ACM has
    // 200 samples and so 400 bytes of data, and as the second file written its file size is
    // sizes[1].
    const std::string expectedFile = "3\nBoom.ACM\n400\n" + std::to_string(sizes[1])
        + "\n0\nCLICK.ACM\n100\n" + std::to_string(sizes[2]) + "\n0\nzap.ACM\n200\n"
        + std::to_string(sizes[0]) + "\n0\n";

    // With and without the folder's trailing backslash, the list lives in the folder.
    for (const char *folder : { "sound\\sfx\\", "sound\\sfx" }) {
        SCOPED_TRACE(folder);
        // Without this the second pass would read the list that the first pass wrote instead of
        // scanning the folder.
        remove(mDir.file("sound/sfx/SNDLIST.LST").c_str());
        ASSERT_EQ(soundEffectsListInit(folder, 1, 0), 0);
        EXPECT_EQ(listFile(), expectedFile);
        soundEffectsListExit();
    }

    // The next start reads the file and does not notice the folder's changes.
    mDir.write("sound/sfx/NEW.ACM", acmOf(10, 9));
    remove(mDir.file("sound/sfx/zap.ACM").c_str());
    DebugCapture capture;
    ASSERT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 0);
    // Comparing the whole log text shows that nothing besides the reading was reported.
    EXPECT_EQ(capture.text(), "Reading SNDLIST.LST Sound FX Count: 3");
    EXPECT_EQ(listFile(), expectedFile);

    struct Listed {
        const char *name;
        int tag;
        int dataSize;
        int fileSize;
    };

    // Tags are twice the one-based place in the sorted list, so Boom.ACM is 2, CLICK.ACM 4 and
    // zap.ACM 6. The spellings differ from those on disk to show that lookup ignores case in both
    // folder and file name.
    const Listed listed[] = {
        { "sound\\sfx\\boom.acm", 2, 400, sizes[1] },
        { "SOUND\\SFX\\click.ACM", 4, 100, sizes[2] },
        { "sound\\sfx\\zap.acm", 6, 200, sizes[0] },
    };
    for (const Listed &entry : listed) {
        SCOPED_TRACE(entry.name);
        int tag = 0;
        ASSERT_EQ(soundEffectsListGetTag(entry.name, &tag), 0);
        EXPECT_EQ(tag, entry.tag);
        int size = 0;
        EXPECT_EQ(soundEffectsListGetDataSize(tag, &size), 0);
        EXPECT_EQ(size, entry.dataSize);
        EXPECT_EQ(soundEffectsListGetFileSize(tag, &size), 0);
        EXPECT_EQ(size, entry.fileSize);
    }
    int tag;
    // NEW.ACM lies in the folder but not in the list that was read, so it is not found.
    EXPECT_EQ(soundEffectsListGetTag("sound\\sfx\\new.acm", &tag), 1);
    EXPECT_EQ(soundEffectsListGetTag("sound\\sfx\\quiet.acm", &tag), 1);
}

TEST_F(SoundEffectsListTest, TagsAndNameLookups)
{
    // Listing matches the folder's spelling exactly; lookups do not.
    for (const char *name : { "ABC.ACM", "DEF.ACM", "GHI.ACM" }) {
        mDir.write(std::string("SOUND/SFX/") + name, acmOf(10, 1));
    }
    ASSERT_EQ(soundEffectsListInit("SOUND\\SFX\\", 1, 0), 0);

    for (int tag : { 2, 4, 6 }) {
        EXPECT_TRUE(soundEffectsListIsValidTag(tag)) << tag;
    }
    // With three entries the valid tags end at 6: 8 lies past them, 0 and -2 before them, and odd
    // numbers are no tags at all.
    for (int tag : { 8, 0, -2, 3, 1 }) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(soundEffectsListIsValidTag(tag));
        // Marker values: a refused tag must give 2 and leave the caller's variables as they were.
        int size = 123;
        char *path = nullptr;
        EXPECT_EQ(soundEffectsListGetDataSize(tag, &size), 2);
        EXPECT_EQ(soundEffectsListGetFileSize(tag, &size), 2);
        EXPECT_EQ(soundEffectsListGetFilePath(tag, &path), 2);
        EXPECT_EQ(size, 123);
        EXPECT_EQ(path, nullptr);
    }

    struct Lookup {
        const char *name;
        int tag;  // 0: not found
    };

    const Lookup lookups[] = {
        { "sound\\sfx\\abc.acm", 2 },
        { "SOUND\\SFX\\GHI.ACM", 6 },
        { "sound\\sfx\\def.acm", 4 },
        { "sound\\music\\abc.acm", 0 },  // another folder
        { "abc.acm", 0 },                // no folder
        { "sound\\sfx\\", 0 },
        { "sound\\sfx\\abd.acm", 0 },
        { "sound\\sfx\\abc.acm.bak", 0 },
    };
    for (const Lookup &lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        int tag = -1;
        // An unknown name is error 1, unlike the 2 that the getters return for a bad tag.
        EXPECT_EQ(soundEffectsListGetTag(lookup.name, &tag), lookup.tag != 0 ? 0 : 1);
        if (lookup.tag != 0) {
            EXPECT_EQ(tag, lookup.tag);
        }
    }

    char *path = nullptr;
    // The path is an allocation handed to the caller, who frees it with internal_free. Tag 4 is
    // the second entry, and the folder part keeps the spelling given at the start.
    ASSERT_EQ(soundEffectsListGetFilePath(4, &path), 0);
    EXPECT_STREQ(path, "SOUND\\SFX\\DEF.ACM");
    internal_free(path);

    // A folder given without its backslash still makes whole paths and finds names.
    soundEffectsListExit();
    ASSERT_EQ(soundEffectsListInit("SOUND\\SFX", 1, 0), 0);
    ASSERT_EQ(soundEffectsListGetFilePath(2, &path), 0);
    EXPECT_STREQ(path, "SOUND\\SFX\\ABC.ACM");
    internal_free(path);
    int tag = 0;
    EXPECT_EQ(soundEffectsListGetTag("sound\\sfx\\ghi.acm", &tag), 0);
    EXPECT_EQ(tag, 6);
}

TEST_F(SoundEffectsListTest, RawEffectsAreTheirOwnDataSize)
{
    mDir.write("fx/one.SND", std::string(300, 'a'));
    mDir.write("fx/two.SND", std::string(17, 'b'));
    mDir.write("fx/three.ACM", acmOf(10, 1));
    // A second argument of 0 lists the .SND files where 1 lists the .ACM files, so three.ACM is
    // left out. With nothing to decode, both size lines carry the file's length, as in 300 and 300
    // for one.SND.
    ASSERT_EQ(soundEffectsListInit("fx\\", 0, 0), 0);
    std::vector<unsigned char> bytes = readFileBytes(mDir.file("fx/SNDLIST.LST"));
    EXPECT_EQ(
        std::string(bytes.begin(), bytes.end()), "2\none.SND\n300\n300\n0\ntwo.SND\n17\n17\n0\n");
}

TEST_F(SoundEffectsListTest, ReadsHandWrittenListsAndRefusesDamagedOnes)
{
    // Lists taken as they are, CR LF line ends included.
    const std::string good[] = {
        "2\nA.ACM\n10\n20\n0\nB.ACM\n30\n40\n0\n",
        "2\r\nA.ACM\r\n10\r\n20\r\n0\r\nB.ACM\r\n30\r\n40\r\n0\r\n",
    };
    for (const std::string &text : good) {
        SCOPED_TRACE(text);
        // No effect files exist here: the sizes come straight from the list's text, and B.ACM as
        // the second entry gets tag 4 and file size 40.
        mDir.write("sound/sfx/SNDLIST.LST", text);
        ASSERT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 0);
        int tag = 0;
        int size = 0;
        EXPECT_EQ(soundEffectsListGetTag("sound\\sfx\\b.acm", &tag), 0);
        EXPECT_EQ(tag, 4);
        EXPECT_EQ(soundEffectsListGetFileSize(tag, &size), 0);
        EXPECT_EQ(size, 40);
        char *path = nullptr;
        ASSERT_EQ(soundEffectsListGetFilePath(2, &path), 0);
        EXPECT_STREQ(path, "sound\\sfx\\A.ACM");
        internal_free(path);
        // Gives back the list's memory, so that the block count taken below starts from an
        // unloaded state.
        soundEffectsListExit();
    }

    // The later cases break a single entry: a negative or non-numeric size, a missing fourth line,
    // a number too large for 32 bits, a text that stops after the name.
    const std::string damaged[] = {
        "", "abc\n", "0\n", "-3\n", "10001\n",
        "2\nA.ACM\n10\n20\n0\n",  // fewer entries than announced
        "1\n\n10\n20\n0\n",       // no name
        "1\nA.ACM\n-10\n20\n0\n", "1\nA.ACM\n10\n20\n", "1\nA.ACM\n1x0\n20\n0\n",
        "1\nA.ACM\n99999999999\n20\n0\n", "1\nA.ACM",
        "1\n" + std::string(300, 'n') + "\n10\n20\n0\n",  // a name longer than a line
    };
    // A refused start has to free whatever it had read. No exit call follows the failures below,
    // so a single lost block would show in the comparison.
    int blocks = gMemoryBlocksCurrentCount;
    for (const std::string &text : damaged) {
        // Cut short, because one case holds a name of 300 characters.
        SCOPED_TRACE(text.substr(0, 40));
        mDir.write("sound/sfx/SNDLIST.LST", text);
        DebugCapture capture;
        EXPECT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 1);
        EXPECT_TRUE(capture.contains("SNDLIST.LST is damaged"));
        // One damaged text has a whole first entry, so tag 2 would be valid if a partial list were
        // kept.
        EXPECT_FALSE(soundEffectsListIsValidTag(2));
        EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    }

    // Names from the list are joined to the folder: none may lead out of it.
    const char *escaping[] = { "..\\SECRET.ACM", "SUB\\..\\..\\A.ACM", "../A.ACM", "\\A.ACM",
        "/A.ACM", "C:A.ACM" };
    for (const char *name : escaping) {
        SCOPED_TRACE(name);
        // The bad name comes second, after a good entry, to show that one such name refuses the
        // whole list.
        mDir.write(
            "sound/sfx/SNDLIST.LST", "2\nA.ACM\n10\n20\n0\n" + std::string(name) + "\n10\n20\n0\n");
        DebugCapture capture;
        EXPECT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 1);
        EXPECT_TRUE(capture.contains(std::string(name) + " leaves the sound folder"))
            << capture.text();
        EXPECT_FALSE(soundEffectsListIsValidTag(2));
        EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    }
    // A name with dots that is no parent step stays.
    mDir.write("sound/sfx/SNDLIST.LST", "1\n..A.ACM\n10\n20\n0\n");
    EXPECT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 0);
    soundEffectsListExit();
}

TEST_F(SoundEffectsListTest, FolderProblemsFailTheStart)
{
    int blocks = gMemoryBlocksCurrentCount;
    // Nothing to list.
    EXPECT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 1);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);

    // An empty effect file.
    writeEffects({ { "A.ACM", 10 } });
    mDir.write("sound/sfx/B.ACM", std::string());
    // One empty file fails the whole start, although A.ACM is good.
    EXPECT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 1);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    // A list left behind would be read by the next start instead of the folder being scanned
    // again.
    EXPECT_FALSE(fileExists(mDir.file("sound/sfx/SNDLIST.LST")));

    // A file that is no ACM is listed with no data rather than failing the others.
    mDir.write("sound/sfx/B.ACM", std::string("garbage"));
    {
        DebugCapture capture;
        ASSERT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 0);
    }
    int tag = 0;
    // Starts at -1 so that the 0 checked below must have been written by the getter.
    int size = -1;
    ASSERT_EQ(soundEffectsListGetTag("sound\\sfx\\b.acm", &tag), 0);
    EXPECT_EQ(soundEffectsListGetDataSize(tag, &size), 0);
    EXPECT_EQ(size, 0);
}

TEST_F(SoundEffectsListTest, ListThatCannotBeWrittenIsLoggedAndKept)
{
    writeEffects({ { "B.ACM", 30 }, { "A.ACM", 20 } });
    // The list's name leads nowhere: it cannot be read, nor created.
    ASSERT_EQ(
        symlink("/nonexistent-folder/SNDLIST.LST", mDir.file("sound/sfx/SNDLIST.LST").c_str()), 0);

    DebugCapture capture;
    ASSERT_EQ(soundEffectsListInit("sound\\sfx\\", 1, 0), 0);
    // The failed write is the whole log, and the start has still returned 0: the scanned list
    // stays usable in memory.
    EXPECT_EQ(capture.text(), "SFXLIST: Can't open file for write sound\\sfx\\SNDLIST.LST\n");
    int tag = 0;
    int size = 0;
    ASSERT_EQ(soundEffectsListGetTag("sound\\sfx\\b.acm", &tag), 0);
    // B.ACM was written first but sorts second, hence tag 4, and its 30 samples make the 60 bytes
    // below.
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(soundEffectsListGetDataSize(tag, &size), 0);
    EXPECT_EQ(size, 60);
}

}  // namespace
