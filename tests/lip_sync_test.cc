// Lip sync: .LIP files of both layouts, damaged ones, the speech paths, and the marker walk
// against a play position the test sets.
#include "lip_sync.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "lip_writer.h"
#include "temp_dir.h"

namespace {

// Writes .LIP files into a temporary folder, loads them through lipsLoad and checks the global lip
// state that results. Time stands still unless a test moves it: gPosition is what the lip code
// gets as the play position, so a test sets it, calls lipsTicker once and looks at
// gLipsCurrentPhoneme, the change flag and the playing flag. That state is global, so the fixture
// installs the position callback before each test and frees the lip data after it.
int gPosition;

int testPosition()
{
    return gPosition;
}

// Six markers 100 bytes apart, each with its own phoneme.
LipFixture sixMarkers(int flags = 0)
{
    LipFixture lip;
    lip.flags = flags;
    lip.speechName = "greet";
    // Marker i goes with phoneme i, so positions 100 to 199 show phoneme 6. The two 7s in a row
    // cover 200 to 399 as one mouth.
    lip.phonemes = { 5, 6, 7, 7, 8, 9 };
    lip.markers = { { 0, 0 }, { 1, 100 }, { 0, 200 }, { 1, 300 }, { 0, 400 }, { 1, 500 } };
    return lip;
}

class LipSyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        // lipsLoad gets no folder from the tests, so the SOUND tree is found only from inside the
        // temporary directory.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        lipsSetPositionProc(testPosition);
        gPosition = 0;
    }

    void TearDown() override
    {
        lipsFree();
        lipsSetPositionProc(nullptr);
        // Ended here, while mDir still exists.
        mChdir.reset();
    }

    void writeLip(const std::string &name, const std::vector<unsigned char> &bytes)
    {
        mDir.write("SOUND/SPEECH/HEAD/" + name + ".LIP", bytes);
    }

    // Loaded and playing, nothing reported yet.
    void play(const LipFixture &lip)
    {
        // Version 2 will do for the walk, since BothLayoutsReadTheSame covers how version 1 is
        // read.
        writeLip("GREET", lipFileBytes(lip, 2));
        ASSERT_EQ(lipsLoad("GREET.ACM", "HEAD"), 0);
        gLipsData.flags |= LIPS_FLAG_PLAYING;
        // Loading already makes the first phoneme current. Levelling the previous one with it
        // keeps the first tick from reporting that as a change.
        gLipsPreviousPhoneme = gLipsCurrentPhoneme;
        gLipsPhonemeChanged = false;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
};

TEST_F(LipSyncTest, BothLayoutsReadTheSame)
{
    LipFixture lip = sixMarkers(LIPS_FLAG_LOOP);
    lip.speechName = "speech12";  // fills its field: no terminator in the file
    // The second round loads over the first with no lipsFree between, so lipsLoad must replace
    // what is loaded.
    for (int version : { 1, 2 }) {
        SCOPED_TRACE(version);
        writeLip("GREET", lipFileBytes(lip, version));
        DebugCapture capture;
        ASSERT_EQ(lipsLoad("GREET.ACM", "HEAD"), 0);
        EXPECT_TRUE(capture.contains(version == 1 ? "\nLoading old save-file version (1)"
                                                  : "\nLoading current save-file version (2)"));
        EXPECT_EQ(gLipsData.version, version);
        EXPECT_EQ(gLipsData.flags, LIPS_FLAG_LOOP);
        EXPECT_EQ(std::vector<unsigned char>(
                      gLipsData.phonemes, gLipsData.phonemes + gLipsData.phonemeCount),
            lip.phonemes);
        ASSERT_EQ(gLipsData.markerCount, 6);
        for (int index = 0; index < 6; index++) {
            EXPECT_EQ(gLipsData.markers[index].type, lip.markers[index].first);
            EXPECT_EQ(gLipsData.markers[index].position, lip.markers[index].second);
        }
        EXPECT_STREQ(gLipsData.speechName, "speech12");
        EXPECT_STREQ(gLipsData.speechExtension, "ACM");
        EXPECT_STREQ(gLipsData.lipExtension, "LIP");
        EXPECT_EQ(gLipsData.startOffset, 0);
        EXPECT_EQ(gLipsData.headerWord, version == 1 ? 0x5800 : 0x1234);
        // The first phoneme is current straight after the load, before any tick.
        EXPECT_EQ(gLipsCurrentPhoneme, 5);
        EXPECT_EQ(_head_marker_current, 0);
        // No sound layer: the speech is missing, the lip data stay.
        EXPECT_EQ(gLipsData.sound, nullptr);
    }
}

TEST_F(LipSyncTest, DamagedFilesAreRefused)
{
    std::vector<unsigned char> good = lipFileBytes(sixMarkers(), 2);
    LipFixture many = sixMarkers();
    // Even at two bytes a marker this count overflows a 32-bit int, so the size check can't rest
    // on a plain int product.
    many.markerCount = 0x7FFFFFFF;
    LipFixture morePhonemes = sixMarkers();
    morePhonemes.phonemeCount = 1000;
    LipFixture negative = sixMarkers();
    negative.phonemeCount = -5;
    std::vector<unsigned char> version3 = good;
    // The version is stored high byte first at the start of the file, so changing byte 3 alone
    // turns 2 into 3.
    version3[3] = 3;

    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *logged;
    } cases[] = {
        { "version 3", version3,
            "\nError: Lips file WRONG version: SOUND\\SPEECH\\HEAD\\GREET.LIP!" },
        { "truncated header", std::vector<unsigned char>(good.begin(), good.begin() + 30), "" },
        { "truncated markers", std::vector<unsigned char>(good.begin(), good.end() - 3), "" },
        { "markers beyond the file", lipFileBytes(many, 2), "do not fit" },
        { "phonemes beyond the file", lipFileBytes(morePhonemes, 1), "do not fit" },
        { "negative count", lipFileBytes(negative, 2), "do not fit" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeLip("GREET", c.bytes);
        DebugCapture capture;
        EXPECT_EQ(lipsLoad("GREET.ACM", "HEAD"), -1);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        // A refused load leaves both arrays null, so the lipsFree in TearDown finds nothing half
        // loaded.
        EXPECT_EQ(gLipsData.phonemes, nullptr);
        EXPECT_EQ(gLipsData.markers, nullptr);
    }
}

// A phoneme the heads have no mouth for is kept but shows the resting mouth; a marker without
// its phoneme rests too.
TEST_F(LipSyncTest, PhonemesBeyondTheMouthsRest)
{
    LipFixture lip = sixMarkers();
    // Three phonemes for six markers: markers 3 to 5 have none.
    lip.phonemes = { 5, 42, 7 };
    writeLip("GREET", lipFileBytes(lip, 2));
    DebugCapture capture;
    ASSERT_EQ(lipsLoad("GREET.ACM", "HEAD"), 0);
    EXPECT_TRUE(capture.contains("\nLoad error: Speech phoneme 1 is invalid (42)!"));
    EXPECT_EQ(gLipsData.phonemes[1], 42);

    // play() is not used here because the load itself has to run under the capture.
    gLipsData.flags |= LIPS_FLAG_PLAYING;

    const struct {
        int position;
        // 150 falls to marker 1 (phoneme 42, shown as 0), 250 to marker 2 (7), and 350 to marker
        // 3, which has no phoneme (0).
        int phoneme;
    } steps[] = { { 150, 0 }, { 250, 7 }, { 350, 0 } };

    for (const auto &step : steps) {
        gPosition = step.position;
        lipsTicker();
        EXPECT_EQ(gLipsCurrentPhoneme, step.phoneme) << step.position;
    }
}

TEST_F(LipSyncTest, MarkerWalk)
{
    struct Step {
        int position;
        int phoneme;
        bool reported;  // a change reported by this step
        bool playing;
        bool tooFew;  // "Too few markers" logged
    };

    LipFixture few = sixMarkers();
    // Markers now end at 200 while six phonemes remain. The tick at 150 logs the message, yet
    // still shows phoneme 6 and plays on.
    few.markers.resize(3);

    const struct {
        const char *name;
        LipFixture lip;
        // Past the last marker at 500 the mouth rests; playing stops unless the loop flag is set,
        // and then position 50 starts the walk again at phoneme 5. Without the flag, a position
        // that falls back, as from 450 to 100, also ends the speech.
        std::vector<Step> steps;
    } cases[] = {
        { "to the end", sixMarkers(),
            { { 0, 5, false, true, false }, { 50, 5, false, true, false },
                { 150, 6, true, true, false }, { 160, 6, false, true, false },
                { 350, 7, true, true, false }, { 450, 8, true, true, false },
                { 600, 0, true, false, false }, { 700, 0, false, false, false } } },
        { "looping", sixMarkers(LIPS_FLAG_LOOP),
            { { 150, 6, true, true, false }, { 600, 0, true, true, false },
                { 50, 5, true, true, false } } },
        { "started over", sixMarkers(),
            { { 450, 8, true, true, false }, { 100, 0, true, false, false } } },
        { "too few markers", few, { { 50, 5, false, true, false }, { 150, 6, true, true, true } } },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        play(c.lip);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.position);
            gPosition = step.position;
            // Cleared before each tick, so that a change counts only for the step that made it.
            gLipsPhonemeChanged = false;
            DebugCapture capture;
            lipsTicker();
            EXPECT_EQ(gLipsCurrentPhoneme, step.phoneme);
            EXPECT_EQ(gLipsPhonemeChanged, step.reported);
            EXPECT_EQ((gLipsData.flags & LIPS_FLAG_PLAYING) != 0, step.playing);
            EXPECT_EQ(capture.contains("Error: Too few markers to stop speech!"), step.tooFew);
        }
    }
}

TEST_F(LipSyncTest, SpeechNames)
{
    // A long speech name: its first 8 characters name the .LIP file.
    writeLip("longname", lipFileBytes(sixMarkers(), 2));
    ASSERT_EQ(lipsLoad("longnameXY", "HEAD"), 0);
    EXPECT_EQ(gLipsData.markerCount, 6);
    // The name comes from inside the file, not from the one asked for.
    EXPECT_STREQ(gLipsData.speechName, "greet");

    // Without a .LIP file the speech keeps its name and no mouth moves.
    ASSERT_EQ(lipsLoad("hello", "HEAD"), 0);
    EXPECT_STREQ(gLipsData.speechName, "hello");
    // The six markers of the load before are gone.
    EXPECT_EQ(gLipsData.markerCount, 0);
    gLipsData.flags |= LIPS_FLAG_PLAYING;
    gPosition = 5000;
    lipsTicker();
    EXPECT_EQ(gLipsCurrentPhoneme, 0);
    EXPECT_EQ(_head_marker_current, 0);
    // With no markers there is no end to pass, so even position 5000 leaves the speech playing.
    EXPECT_NE(gLipsData.flags & LIPS_FLAG_PLAYING, 0);

    // Starting without a sound fails the play and stops.
    DebugCapture capture;
    EXPECT_EQ(lipsStart(), 0);
    EXPECT_TRUE(capture.contains("Failed play!\n"));
    // The playing flag was still set before lipsStart, so this shows that the failed start clears
    // it.
    EXPECT_EQ(gLipsData.flags & (LIPS_FLAG_PLAYING | LIPS_FLAG_LOOP), 0);
}

}  // namespace
