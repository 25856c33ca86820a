#include "endgame.h"

#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "debug_capture.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "modal_state.h"
#include "mouse.h"
#include "palette.h"
#include "random.h"
#include "shell_screen_fixture.h"
#include "stat.h"
#include "temp_dir.h"
#include "vcr.h"
#include "vcr_writer.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_writer.h"

namespace {

void ignoreBox(const char *) { }

class EndgameDeathTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mGlobals.assign(500, 0);
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
        mSavedLevel = pcGetStat(PC_STAT_LEVEL);
        pcSetStat(PC_STAT_LEVEL, 1);
    }

    void TearDown() override
    {
        endgameDeathEndingExit();
        wmWorldMap_exit();
        windowManagerSetMessageBoxProc(nullptr);
        pcSetStat(PC_STAT_LEVEL, mSavedLevel);
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        mChdir.reset();
    }

    int load(const std::string &text)
    {
        mDir.write("data/enddeath.txt", text);
        return endgameDeathEndingInit();
    }

    std::string choose(int reason)
    {
        endgameSetupDeathEnding(reason);
        return endgameDeathEndingGetFileName();
    }

    // Areas 0..n of the default world map, none of them discovered yet.
    void loadWorldmap()
    {
        windowManagerSetMessageBoxProc(ignoreBox);
        worldmapFixtureWrite(mDir.path(), worldmapFixtureDefault());
        ASSERT_EQ(wmWorldMap_init(), 0);
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<int> mGlobals;
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
    int mSavedLevel = 0;
};

// What the reader keeps of each kind of line: the only record's name shows which was taken.
TEST_F(EndgameDeathTest, ReadsRecordsAndSkipsOtherLines)
{
    struct Case {
        const char *text;
        int records;
        const char *name;  // narration of the first record; null: none
    };

    const Case cases[] = {
        { "-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1,0,-1,-1,0,10,nar_a\r\n", 1, "narrator\\nar_a" },
        { "  \t-1\t0,\t-1 -1 0 10 nar_a", 1, "narrator\\nar_a" },
        { "# -1 0 -1 -1 0 10 nar_c\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "   # -1 0 -1 -1 0 10 nar_c\n", 0, nullptr },
        { "-1 0 -1 -1 0 10\n\n", 0, nullptr },
        { "-1 0 -1 -1 0 10 nar_a extra words\n", 1, "narrator\\nar_a" },
        // Bad lines are logged and skipped; the good ones around them stay.
        { "-1 0 -1 -1 0 10 nar_0123456789abcd\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 zero -1 -1 0 10 nar_b\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 99999999999 -1 -1 0 10 nar_b\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 0 -1 -1 0 10 nar_0123456789a\n", 1, "narrator\\nar_0123456789a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(load(c.text), 0);
        EXPECT_EQ(endgameDeathEndingGetLength(), c.records);
        if (c.name != nullptr) {
            EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), c.name);
        }
        endgameDeathEndingExit();
    }
}

TEST_F(EndgameDeathTest, BadLinesAreLoggedWithTheirNumber)
{
    DebugCapture capture;
    ASSERT_EQ(load("# names\n-1 0 -1 -1 0 10 a_name_far_too_long\n"), 0);
    EXPECT_EQ(endgameDeathEndingGetLength(), 0);
    EXPECT_TRUE(capture.contains("a_name_far_too_long"));
    EXPECT_TRUE(capture.contains("line 2 ignored"));
}

TEST_F(EndgameDeathTest, MissingFileFailsAndGivesTheFallbackNarration)
{
    EXPECT_EQ(endgameDeathEndingInit(), -1);
    DebugCapture capture;
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_4");
    EXPECT_TRUE(capture.contains("No endgame death info!"));
    EXPECT_TRUE(capture.contains("Death Filename: narrator\\nar_4"));
}

TEST_F(EndgameDeathTest, ReadingSetsTheDefaultNarration)
{
    ASSERT_EQ(load("-1 0 -1 -1 0 10 nar_a\n"), 0);
    EXPECT_STREQ(endgameDeathEndingGetFileName(), "narrator\\nar_5");
}

// Each condition on its own rules out the first record. The second weighs nothing, so it is
// taken only when the first is out.
TEST_F(EndgameDeathTest, EligibilityByEachCondition)
{
    loadWorldmap();
    ASSERT_TRUE(wmAreaSetVisibleState(1, 1, true));
    wmAreaMarkVisited(1);
    ASSERT_TRUE(wmAreaIsKnown(1));
    ASSERT_FALSE(wmAreaIsKnown(2));
    mGlobals[7] = 5;
    pcSetStat(PC_STAT_LEVEL, 3);

    struct Case {
        const char *first;
        bool eligible;
    };

    const Case cases[] = {
        { "7 6 -1 -1 0", true },
        { "7 5 -1 -1 0", false },
        { "-1 0 1 -1 0", true },
        { "-1 0 2 -1 0", false },
        { "-1 0 -1 2 0", true },
        { "-1 0 -1 1 0", false },
        { "-1 0 -1 -1 3", true },
        { "-1 0 -1 -1 4", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(load(std::string(c.first) + " 1000 nar_first\n-1 0 -1 -1 0 0 nar_second\n"), 0);
        for (int seed = 1; seed <= 5; seed++) {
            randomSeedPrerandom(seed);
            EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH),
                c.eligible ? "narrator\\nar_first" : "narrator\\nar_second")
                << seed;
        }
        endgameDeathEndingExit();
    }
}

TEST_F(EndgameDeathTest, WeightedRoll)
{
    // A weight-0 record first wins a roll of 0 only; the roll is then made over 0..10.
    ASSERT_EQ(load("-1 0 -1 -1 0 0 nar_zero\n-1 0 -1 -1 0 10 nar_ten\n"), 0);
    int zeros = 0;
    for (int seed = 1; seed <= 400; seed++) {
        randomSeedPrerandom(seed);
        std::string name = choose(ENDGAME_DEATH_ENDING_REASON_DEATH);
        zeros += name == "narrator\\nar_zero" ? 1 : 0;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_LT(zeros, 100);
    endgameDeathEndingExit();

    // No record eligible: the first one.
    ASSERT_EQ(load("-1 0 -1 -1 9 5 nar_a\n-1 0 -1 -1 9 5 nar_b\n"), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_a");
}

std::string thirteenRecords(int count)
{
    std::string text;
    for (int index = 0; index < count; index++) {
        // All but the first are out of reach of the player's level.
        text += index == 0 ? "-1 0 -1 -1 0 5" : "-1 0 -1 -1 50 5";
        text += " nar_" + std::to_string(index) + "\n";
    }
    return text;
}

TEST_F(EndgameDeathTest, Variable491ForcesTheThirteenthRecord)
{
    mGlobals[ENDGAME_DEATH_ENDING_FORCED_VAR] = 1;
    ASSERT_EQ(load(thirteenRecords(13)), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_12");
    // Only a death of the player is forced.
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_TIMEOUT), "narrator\\nar_0");
    endgameDeathEndingExit();

    // Twelve records: the roll decides rather than a read past the table.
    ASSERT_EQ(load(thirteenRecords(12)), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_0");
}

TEST_F(EndgameDeathTest, TimeoutPlaysItsMovieFirst)
{
    ASSERT_EQ(load("-1 0 -1 -1 0 10 nar_a\n"), 0);
    DebugCapture capture;
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_a");
    EXPECT_FALSE(capture.contains("movie 8"));
    EXPECT_FALSE(capture.contains("Playing movie"));
    capture.clear();
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_TIMEOUT), "narrator\\nar_a");
    std::string played =
        std::string("Playing movie: ") + gameMovieGetFileName(ENDGAME_DEATH_ENDING_TIMEOUT_MOVIE);
    size_t movie = capture.text().find(played);
    size_t picked = capture.text().find("Death Filename Picked");
    ASSERT_NE(movie, std::string::npos);
    EXPECT_LT(movie, picked);
}

constexpr unsigned char kDeathPicture = 90;
constexpr unsigned char kSubtitleText = 70;  // _colorTable[0x7FFF] in the fixture

// The death screen over a one-colour picture 309, with the block font (10 rows a line, only
// the first painted) and the test clock.
class DeathScreenTest : public ShellScreenFixture {
protected:
    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writeSlides(640);
        _colorTable[0x7FFF] = kSubtitleText;
        mSubtitles = settings.preferences.subtitles;
        settings.preferences.subtitles = true;
        ASSERT_EQ(load("-1 0 -1 -1 0 10 nar_a\n"), 0);
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_DEATH);
        compatUseTestClock(0);
    }

    void TearDown() override
    {
        compatSetTimeProc(nullptr);
        settings.preferences.subtitles = mSubtitles;
        endgameDeathEndingExit();
        ShellScreenFixture::TearDown();
    }

    int load(const std::string &text)
    {
        mDir.write("data/enddeath.txt", text);
        return endgameDeathEndingInit();
    }

    // Art 309 (the death picture), slides 320 and 321, and the panning picture 327.
    void writeSlides(int panWidth)
    {
        artExit();
        std::vector<std::string> names(330, "none.frm");
        // The fixture's own art (the boxes among it) stays listed.
        const std::pair<int, const char *> kept[] = { { 8, "up.frm" }, { 9, "down.frm" },
            { 209, "dbbutton.frm" }, { 217, "lgdbox.frm" }, { 218, "dbox.frm" } };
        for (const auto &[index, name] : kept) {
            names[index] = name;
        }
        auto put = [&](int index, const char *name, int width, unsigned char color) {
            names[index] = name;
            mDir.write(std::string("art/intrface/") + name,
                frmBuild(frmSingleDirection({ shell_screen::solidFrame(width, 480, color) }))
                    .bytes);
        };
        put(309, "death.frm", 640, kDeathPicture);
        put(320, "slide_a.frm", 640, 91);
        put(321, "slide_b.frm", 640, 92);
        put(327, "pan.frm", panWidth, 93);
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        ASSERT_EQ(artInit(), 0);
    }

    // Runs the screen, keeping a copy of its window at the first frame; onFrame runs on every
    // frame. The screen's time on the test clock.
    uint32_t run(std::function<void(int frame)> onFrame = nullptr)
    {
        uint32_t start = compat_timeGetTime();
        withFrames(
            [&](int frame) {
                Window *window = topWindow();
                if (mShot.empty() && window->width == 640 && window->id != 0) {
                    mShot.assign(window->buffer, window->buffer + 640 * 480);
                }
                if (onFrame) {
                    onFrame(frame);
                }
            },
            [] {
                showDeath();
                return 0;
            });
        return compat_timeGetTime() - start;
    }

    std::vector<int> rowsWith(unsigned char color) const
    {
        std::vector<int> rows;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                if (mShot[y * 640 + x] == color) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }

    static std::vector<int> range(int first, int last)
    {
        std::vector<int> rows;
        for (int y = first; y <= last; y++) {
            rows.push_back(y);
        }
        return rows;
    }

    std::vector<unsigned char> mShot;
    bool mSubtitles = false;
};

TEST_F(DeathScreenTest, SubtitleBandEndsOnRow471)
{
    struct Case {
        std::string text;
        int lines;
    };

    // The block font fits 93 characters in 560 pixels.
    const Case cases[] = {
        { "You died in the wastes.", 1 },
        { std::string(80, 'a') + " " + std::string(80, 'b') + " " + std::string(80, 'c'), 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        mDir.write("text/english/cuts/nar_a.TXT", c.text);
        mShot.clear();
        run();
        ASSERT_FALSE(mShot.empty());
        EXPECT_EQ(rowsWith(0), range(471 - c.lines * 10, 472));
        std::vector<int> textRows;
        for (int line = 0; line < c.lines; line++) {
            textRows.push_back(472 - c.lines * 10 + line * 10);
        }
        EXPECT_EQ(rowsWith(kSubtitleText), textRows);
        EXPECT_EQ(mShot[100 * 640 + 320], kDeathPicture);
    }
}

TEST_F(DeathScreenTest, ColonsAreBlankedWithTheCharacterBefore)
{
    mDir.write("text/english/cuts/nar_a.TXT", "AB:x\nC:y");
    DebugCapture capture;
    run();
    EXPECT_TRUE(capture.contains("((ShowDeath)): A  x   y\n")) << capture.text();
}

TEST_F(DeathScreenTest, NoBandWithoutSubtitles)
{
    mDir.write("text/english/cuts/nar_a.TXT", "You died.");
    settings.preferences.subtitles = false;
    run();
    ASSERT_FALSE(mShot.empty());
    EXPECT_TRUE(rowsWith(0).empty());
    settings.preferences.subtitles = true;
    remove(mDir.file("text/english/cuts/nar_a.TXT").c_str());
    mShot.clear();
    run();
    ASSERT_FALSE(mShot.empty());
    EXPECT_TRUE(rowsWith(0).empty());
}

TEST_F(DeathScreenTest, WithoutNarrationItEndsAfterThreeSecondsOrAtAKey)
{
    uint32_t waited = run();
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 6000u);

    uint32_t skipped = run([](int frame) {
        if (frame == 0) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_LT(skipped, 1500u);
}

// The screens of this file pause colour cycling and stop the map view, and no pointer shows
// over their pictures.
constexpr ModalWhileOpen kPictureScreen = { 0, 0, -1, GAME_MOUSE_CURSOR_NONE, 0 };

// Cut short by a key or left when the narration is over, the screen leaves the interface lock,
// the cursors and colour cycling as it found them.
TEST_F(DeathScreenTest, EachWayOutPutsTheGameBack)
{
    // The result is whether it ended before the narration's three seconds.
    modalStateCheckWaysOut(
        { { "narration's end", -1, 0 }, { "key", KEY_ESCAPE, 1 } },
        [this](const ModalWayOut &way) {
            modalPointerSetVisibleImage();
            uint32_t waited = run([&way](int frame) {
                modalStateLook();
                if (way.code != -1 && frame == 0) {
                    enqueueInputEvent(way.code);
                }
            });
            Rect pointer;
            mouseGetRect(&pointer);
            EXPECT_GT(pointer.right - pointer.left, 0) << "the pointer has its image back";
            return waited < 3000 ? 1 : 0;
        },
        kPictureScreen);
}

// The button of the click that killed the player is still down when the screen opens: its
// release, however late, is not the player's wish to leave; a new press is. The recorder
// plays the mouse, so the button stays down between its press and its release (a test that
// presses from a ticker gets the device's "up" in the same poll: a click every frame).
TEST_F(DeathScreenTest, AButtonHeldFromTheKillingClickDoesNotEndIt)
{
    struct Case {
        const char *name;
        unsigned int releasePoll;     // of the recording, counted from its start
        unsigned int pressAgainPoll;  // 0: none
        bool ends;                    // before the three seconds
    };

    const Case cases[] = {
        { "held for 10 polls", 10, 0, false },
        { "held for 60 polls", 60, 0, false },
        { "pressed again after the release", 10, 100, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VcrEntry> entries = { vcrInitialStateEntry(320, 240, 0),
            vcrMouseEntry(0, 1, 0, 0, MOUSE_BUTTON_LEFT),
            vcrMouseEntry(0, c.releasePoll, 0, 0, 0) };
        if (c.pressAgainPoll != 0) {
            entries.push_back(vcrMouseEntry(0, c.pressAgainPoll, 0, 0, MOUSE_BUTTON_LEFT));
            entries.push_back(vcrMouseEntry(0, c.pressAgainPoll + 1, 0, 0, 0));
        }
        entries.push_back(vcrMouseEntry(0, 5000, 0, 0, 0));
        mDir.write("held.vcr", vcrRecordingBytes(entries));
        mouseShowCursor();
        ASSERT_TRUE(vcrPlay("held.vcr", 0, nullptr));
        for (int poll = 0; poll < 3; poll++) {
            inputGetInput();
        }
        ASSERT_NE(mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_REPEAT, 0) << "held";
        uint32_t waited = run();
        EXPECT_EQ(waited < 3000u, c.ends) << waited << " ms";
        vcrStop();
        inputGetInput();
        mouseHideCursor();
    }
}

// The ending records; only the first slide's name shows which line was taken.
TEST(EndgameEndingTest, ReadsRecordsAndSkipsOtherLines)
{
    TempDir dir;
    ScopedChdir chdir(dir.path());

    struct Case {
        const char *text;
        int records;
    };

    const Case cases[] = {
        { "7 1 320 slide_a\n", 1 },
        { "7,1,320,slide_a,-1\r\n", 1 },
        { "  # 7 1 320 slide_a\n\n7 1 320\n", 0 },
        { "7 1 320 slide_a_long\n7 1 320 slide_a\n", 1 },
        { "7 one 320 slide_a\n", 0 },
        { "7 1 327 pan 2\n7 1 327 pan x\n", 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("data/endgame.txt", c.text);
        ASSERT_EQ(endgameEndingInit(), 0);
        EXPECT_EQ(endgameEndingGetLength(), c.records);
        endgameEndingExit();
    }
    remove(dir.file("data/endgame.txt").c_str());
    EXPECT_EQ(endgameEndingInit(), -1);
}

TEST(EndgameEndingTest, SubtitleTimings)
{
    endgameEndingSetSubtitles({ "0123456789", "01234", "" });
    // 15 characters over a 3-second narration: 0.2 s a character.
    endgameEndingComputeTimings(3);
    EXPECT_EQ(endgameEndingGetSubtitleTimings(), (std::vector<unsigned int> { 2000, 3000, 3000 }));
    endgameEndingComputeTimings(-1);
    EXPECT_EQ(endgameEndingGetSubtitleTimings(), (std::vector<unsigned int> { 800, 1200, 1200 }));
    // No characters to share the narration over: the steady pace, not a division by zero.
    endgameEndingSetSubtitles({ "" });
    endgameEndingComputeTimings(3);
    EXPECT_EQ(endgameEndingGetSubtitleTimings(), (std::vector<unsigned int> { 0 }));
    endgameEndingSetSubtitles({});
}

class SlideshowTest : public DeathScreenTest {
protected:
    std::string play(const std::string &table)
    {
        mDir.write("data/endgame.txt", table);
        DebugCapture capture;
        endgamePlaySlideshow();
        return capture.text();
    }

    std::vector<int> mGlobals = std::vector<int>(500, 0);
    int *mSaved = nullptr;
    int mSavedLength = 0;

    void SetUp() override
    {
        DeathScreenTest::SetUp();
        mSaved = gGameGlobalVars;
        mSavedLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
    }

    void TearDown() override
    {
        gGameGlobalVars = mSaved;
        gGameGlobalVarsLength = mSavedLength;
        DeathScreenTest::TearDown();
    }
};

TEST_F(SlideshowTest, OnlyTheMatchingValueIsShown)
{
    mGlobals[7] = 2;
    std::string log = play("7 1 320 slide_a\n7 2 321 slide_b\n8 0 999 no_art\n");
    EXPECT_EQ(log.find("slide_a"), std::string::npos);
    EXPECT_NE(log.find("slide 321 (slide_b) ended by itself"), std::string::npos) << log;
    EXPECT_NE(log.find("no art 999, slide skipped"), std::string::npos);
}

TEST_F(SlideshowTest, AKeySkipsOnlyTheCurrentSlide)
{
    enqueueInputEvent(KEY_ESCAPE);
    std::string log = play("7 0 320 slide_a\n7 0 321 slide_b\n");
    EXPECT_NE(log.find("slide 320 (slide_a) ended by a key"), std::string::npos) << log;
    EXPECT_NE(log.find("slide 321 (slide_b) ended by itself"), std::string::npos);
}

TEST_F(SlideshowTest, PanRunsInItsDirection)
{
    writeSlides(700);
    std::string log = play("7 0 327 pan_l -1\n7 0 327 pan_r\n");
    EXPECT_NE(log.find("pan (pan_l) ended at column 0 of 60"), std::string::npos) << log;
    EXPECT_NE(log.find("pan (pan_r) ended at column 60 of 60"), std::string::npos);
}

TEST_F(SlideshowTest, PictureTooNarrowToPanIsAStillSlide)
{
    std::string log = play("7 0 327 pan\n");
    EXPECT_NE(log.find("slide 327 (pan) ended by itself"), std::string::npos) << log;
}

// Whether its slides end by themselves or by a key, the slideshow leaves the interface lock, the
// cursors and colour cycling as it found them, with no window of its own left and the game's
// palette faded back in; the result is whether a key ended the slide.
TEST_F(SlideshowTest, EachWayOutPutsTheGameBack)
{
    // No palette file in the fixture: the game's palette is the one loaded before.
    unsigned char saved[sizeof(_cmap)];
    memcpy(saved, _cmap, sizeof(_cmap));
    for (size_t index = 0; index < sizeof(_cmap); index++) {
        _cmap[index] = (unsigned char)(1 + index % 63);
    }
    modalStateCheckWaysOut(
        { { "the slide's end", -1, 0 }, { "key", KEY_ESCAPE, 1 } },
        [this](const ModalWayOut &way) {
            if (way.code != -1) {
                enqueueInputEvent(way.code);
            }
            modalPointerSetVisibleImage();
            std::string log = withFrames(
                [](int) { modalStateLook(); }, [this] { return play("7 0 320 slide_a\n"); });
            EXPECT_EQ(std::vector<unsigned char>(gPalette, gPalette + sizeof(gPalette)),
                std::vector<unsigned char>(_cmap, _cmap + sizeof(_cmap)));
            return log.find("ended by a key") != std::string::npos ? 1 : 0;
        },
        kPictureScreen);
    memcpy(_cmap, saved, sizeof(_cmap));
}

TEST_F(SlideshowTest, EndSequenceAsksToKeepPlaying)
{
    // No message 30: nothing asked, the game goes on.
    int frames = 0;
    withFrames([&](int) { frames++; }, [] { return endgamePlayMovie(); });
    EXPECT_EQ(_game_user_wants_to_quit, 0);

    writeMisc({ { 30, "Keep playing?" } });
    bool asked = false;
    EXPECT_EQ(withFrames(
                  [&](int) {
                      Window *top = topWindow();
                      if (top->width != 640 && !asked) {
                          asked = true;
                          enqueueInputEvent(KEY_ESCAPE);
                      }
                  },
                  [] { return endgamePlayMovie(); }),
        0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

}  // namespace
