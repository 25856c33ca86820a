#include "elevator.h"

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "compat.h"
#include "debug_capture.h"
#include "game.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "shell_content_fixture.h"
#include "wait_cost.h"
#include "window_manager.h"

namespace {

std::vector<std::string> gSounds;
unsigned int gClock;

void recordSound(const char *name)
{
    gSounds.push_back(name);
}

// Every read moves the clock on by a millisecond, so waits end after as many reads.
unsigned int testClock()
{
    return gClock++;
}

struct Ride {
    int rc;
    int map;
    int level;
    int tile;
    int shownFrame;  // the indicator frame on the panel's first frame; -1 none
    int windows;     // windows while the panel was open
};

class ElevatorTest : public ShellContentFixture {
protected:
    void SetUp() override
    {
        ShellContentFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gSounds.clear();
        gClock = 0;
        elevatorSetSoundProbe(recordSound);
        elevatorSetClock(testClock);
        elevatorsInit();
    }

    void TearDown() override
    {
        elevatorSetSoundProbe(nullptr);
        elevatorSetClock(nullptr);
        setMisc("ElevatorsFile", "");
        elevatorsInit();
        ShellContentFixture::TearDown();
    }

    // The indicator frame the panel's window shows, by its pixels; -1 when none matches.
    static int indicatorFrame(Window *window)
    {
        FrmImage indicator;
        if (!indicator.lock(buildFid(OBJ_TYPE_INTERFACE, 149, 0, 0, 0))) {
            return -1;
        }
        int width = indicator.getWidth();
        int height = indicator.getHeight() / ELEVATOR_INDICATOR_FRAMES;
        for (int frame = 0; frame < ELEVATOR_INDICATOR_FRAMES; frame++) {
            bool same = true;
            for (int y = 0; y < height && same; y++) {
                same = memcmp(window->buffer + (41 + y) * window->width + 121,
                           indicator.getData() + (frame * height + y) * width, (size_t)width)
                    == 0;
            }
            if (same) {
                return frame;
            }
        }
        return -1;
    }

    // Opens the panel and answers it with the key on its first frame.
    Ride ride(int elevator, int map, int level, int key)
    {
        Ride result = { -1, map, level, 777, -1, 0 };
        result.rc = withFrames(
            [&](int frame) {
                if (frame == 1) {
                    result.windows = windowGetCount();
                    result.shownFrame = indicatorFrame(topWindow());
                    enqueueInputEvent(key);
                } else if (frame > 30) {
                    enqueueInputEvent(KEY_ESCAPE);
                }
            },
            [&] {
                return elevatorSelectLevel(elevator, &result.map, &result.level, &result.tile);
            });
        return result;
    }

    void writeIni(const std::string &text)
    {
        setMisc("ElevatorsFile", mDir.write("elevators.ini", text).c_str());
        elevatorsInit();
    }
};

TEST_F(ElevatorTest, OpensAtTheRequestedLevelCountedFromTheCurrentMap)
{
    // Map 15 is elevator 0's third level (index 2); one further down is index 3.
    int windows = windowGetCount();
    Ride ride = this->ride(0, 15, 1, KEY_ESCAPE);
    EXPECT_EQ(ride.shownFrame, 12);
    EXPECT_EQ(ride.windows, windows + 1);
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.map, 15) << "Escape leaves map and tile";
    EXPECT_EQ(ride.tile, 777);
    EXPECT_EQ(ride.level, 3);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_TRUE(gSounds.empty());

    // A quit request closes it the same way.
    _game_user_wants_to_quit = 2;
    ride = this->ride(0, 15, 1, '1');
    _game_user_wants_to_quit = 0;
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.tile, 777);
    EXPECT_EQ(ride.level, 3);
}

TEST_F(ElevatorTest, KeysAndButtonsChooseLevels)
{
    // Elevator 1's keys are "G" and "1": "g" either case, or the first button, is its first
    // level (the one it opens at on map 13, so the indicator stays).
    for (int key : { (int)'g', (int)'G', 500 }) {
        Ride ride = this->ride(1, 13, 0, key);
        EXPECT_EQ(ride.shownFrame, 0) << key;
        EXPECT_EQ(ride.rc, 0) << key;
        EXPECT_EQ(ride.map, 13) << key;
        EXPECT_EQ(ride.level, 0) << key;
        EXPECT_EQ(ride.tile, 20502) << key;
    }
    // A key the elevator has not, or a button beyond its levels, leaves the panel open.
    Ride ride = this->ride(1, 13, 0, '3');
    EXPECT_EQ(ride.tile, 777);
    ride = this->ride(1, 13, 0, 502);
    EXPECT_EQ(ride.tile, 777);
    EXPECT_TRUE(gSounds.empty());
}

TEST_F(ElevatorTest, TheLevelShownGoesNowhereAndIsSilent)
{
    Ride ride = this->ride(0, 14, 0, '1');
    EXPECT_EQ(ride.shownFrame, 0);
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.map, 14);
    EXPECT_EQ(ride.level, 0);
    EXPECT_EQ(ride.tile, 18940);
    EXPECT_TRUE(gSounds.empty());
    EXPECT_EQ(gClock, 0u) << "no indicator move, no pause";
}

TEST_F(ElevatorTest, TheWholeShaftTakesFortyEightStepsOfSixtyNineMilliseconds)
{
    Ride ride = this->ride(0, 14, 0, '4');
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.map, 15);
    EXPECT_EQ(ride.level, 1);
    EXPECT_EQ(ride.tile, 21340);
    EXPECT_EQ(gSounds, std::vector<std::string>({ "ELV1_1" }));
    // A step reads the clock at its start and once a millisecond until 69 have passed; the
    // 200 ms pause after the move the same way.
    EXPECT_EQ(gClock, 48u * (69 + 1) + 200 + 1);
    // The indicator stops on the last frame.
    EXPECT_EQ(this->ride(0, 15, 1, KEY_ESCAPE).shownFrame, 12);
}

// On the frame clock the steps and the pause take real time: a ride the player could not see
// would land him on the next level at once.
TEST_F(ElevatorTest, OnTheRealClockTheMoveTakesItsTime)
{
    elevatorSetClock(nullptr);
    ASSERT_FALSE(compatTimeIsReplaced());
    Ride ride = {};
    WaitCost cost = waitCost([&] { ride = this->ride(0, 15, 1, '3'); });
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.map, 15);
    EXPECT_EQ(ride.level, 0);  // the third level of the four
    // One level of four: 16 steps of 69 ms, then the 200 ms pause; the clock counts whole ms.
    EXPECT_GE(cost.wallMs, 16 * 69 + 200 - 2.0);
}

TEST_F(ElevatorTest, StartLevelRules)
{
    struct Case {
        int elevator;
        int map;
        int level;
        int shown;
    };

    const Case cases[] = {
        { 4, 99, 4, 2 },   // elevator 4: 4 becomes 2
        { 4, 49, 1, 1 },   // map 49 is its first level
        { 4, 50, 0, 2 },   // map 50 is its third level
        { 4, 50, 1, 1 },   // index 2 + 1 has no tile: the request stays
        { 0, 15, 2, 2 },   // index 2 + 2 lies past the four levels: no tile there either
        { 5, 50, 3, 1 },   // elevator 5: 2 less from 2 up
        { 5, 99, 1, 1 },   //   and below 2 untouched
        { 11, 99, 4, 1 },  // elevator 11: 3 less above 2
        { 11, 99, 2, 0 },  //   2 less up to 2
        { 11, 29, 1, 0 },  //   map 29 is index 1, index 2 is empty: 1 - 2, shown as level 0
        { 2, 99, 5, 2 },   // everyone else: 3 less above 3
        { 0, 99, 3, 3 }, { 4, 99, 3, 2 },  // a level past the last one shows the last one
        { 0, 14, -5, 0 },                  // and a negative request the first
    };
    for (const Case &c : cases) {
        Ride ride = this->ride(c.elevator, c.map, c.level, KEY_ESCAPE);
        EXPECT_EQ(ride.rc, 0) << c.elevator << " " << c.map << " " << c.level;
        EXPECT_EQ(ride.level, c.shown) << c.elevator << " " << c.map << " " << c.level;
        int framesPerLevel = 12 / (gElevatorLevels[c.elevator] - 1);
        EXPECT_EQ(ride.shownFrame, framesPerLevel * c.shown)
            << c.elevator << " " << c.map << " " << c.level;
    }
}

TEST_F(ElevatorTest, ElevatorsWithoutLevelsAreRefusedWithoutAWindow)
{
    int windows = windowGetCount();
    for (int elevator : { -1, 30, 49, 50 }) {
        int map = 3;
        int level = 1;
        int tile = 777;
        int frames = withFrames([](int) { enqueueInputEvent(KEY_ESCAPE); },
            [&] {
                EXPECT_EQ(elevatorSelectLevel(elevator, &map, &level, &tile), -1) << elevator;
                return shell_screen::gFrame;
            });
        EXPECT_EQ(frames, 0) << elevator;
        EXPECT_EQ(windowGetCount(), windows);
        EXPECT_EQ(map, 3);
        EXPECT_EQ(level, 1);
        EXPECT_EQ(tile, 777);
    }
}

TEST_F(ElevatorTest, MissingArtRefusesThePanelAndPutsEverythingBack)
{
    writeIni("[2]\nMainFrm=999\n");
    int windows = windowGetCount();
    int map = 33;
    int level = 0;
    int tile = 777;
    DebugCapture capture;
    EXPECT_EQ(elevatorSelectLevel(2, &map, &level, &tile), -1);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_TRUE(capture.contains("no interface art 999")) << capture.text();
    EXPECT_EQ(tile, 777);
}

TEST_F(ElevatorTest, IniFileChangesAndAddsElevators)
{
    writeIni("[30]\nButtonCount=7\nID1=5\nElevation1=1\nTile1=100\n"
             "[31]\nButtonCount=1\n"
             "[32]\nTile1=200\n"
             "[33]\nImage=0\nID1=7\nTile1=300\nTile2=301\n"
             "[34]\nImage=80\n"
             "[35]\nButtonCount=4\nImage=1\n"
             "[49]\nMainFrm=146\nButtonsFrm=151\nButtonCount=3\n"
             "[3]\nTile2=16141\nButtonCount=4\n");
    EXPECT_EQ(gElevatorLevels[30], 4);
    EXPECT_EQ(gElevatorDescriptions[30][0].map, 5);
    EXPECT_EQ(gElevatorDescriptions[30][0].elevation, 1);
    EXPECT_EQ(gElevatorDescriptions[30][0].tile, 100);
    EXPECT_EQ(gElevatorLevels[31], 2);
    EXPECT_EQ(gElevatorLevels[32], 2);

    // Image: art, level count and keys, never the destinations.
    EXPECT_EQ(gElevatorBackgrounds[33].backgroundFrmId, 143);
    EXPECT_EQ(gElevatorBackgrounds[33].panelFrmId, -1);
    EXPECT_EQ(gElevatorLevels[33], 4);
    EXPECT_EQ(memcmp(gElevatorLevelLabels[33], "1234", 4), 0);
    EXPECT_EQ(gElevatorDescriptions[33][0].map, 7);
    EXPECT_EQ(gElevatorDescriptions[33][1].tile, 301);
    EXPECT_EQ(gElevatorDescriptions[33][2].tile, 0) << "an ini elevator starts empty";
    EXPECT_EQ(gElevatorBackgrounds[34].backgroundFrmId, 146) << "80 is taken as 49";
    EXPECT_EQ(gElevatorBackgrounds[34].panelFrmId, 151);
    EXPECT_EQ(gElevatorLevels[34], 3);
    EXPECT_EQ(gElevatorLevels[35], 2) << "Image wins over ButtonCount";
    EXPECT_EQ(memcmp(gElevatorLevelLabels[35], "G1", 2), 0);

    // A built-in elevator keeps what the file leaves and ignores ButtonCount.
    EXPECT_EQ(gElevatorDescriptions[3][1].tile, 16141);
    EXPECT_EQ(gElevatorDescriptions[3][0].tile, 16140);
    EXPECT_EQ(gElevatorLevels[3], 2);

    // The new elevator rides like a built-in one.
    Ride ride = this->ride(33, 0, 0, '2');
    EXPECT_EQ(ride.rc, 0);
    EXPECT_EQ(ride.tile, 301);
}

TEST_F(ElevatorTest, BadOrMissingFilesKeepTheBuiltInTable)
{
    writeIni("[0]\nTile1=123\n");
    ASSERT_EQ(gElevatorDescriptions[0][0].tile, 123);

    DebugCapture capture;
    setMisc("ElevatorsFile", mDir.file("missing.ini").c_str());
    elevatorsInit();
    EXPECT_EQ(gElevatorDescriptions[0][0].tile, 18940) << "each start begins from the table";
    EXPECT_EQ(gElevatorLevels[30], 0);
    EXPECT_TRUE(capture.contains("cannot read")) << capture.text();

    writeIni("[0]\nTile1=abc\nElevation2=7x\nID3=99999999999\nMainFrm=\n[1]\nTile1=  42 \n"
             "ID2=014\nButtonsFrm=0x91\n");
    EXPECT_EQ(gElevatorDescriptions[0][0].tile, 18940);
    EXPECT_EQ(gElevatorDescriptions[0][1].elevation, 1);
    EXPECT_EQ(gElevatorDescriptions[0][2].map, 15);
    EXPECT_EQ(gElevatorBackgrounds[0].backgroundFrmId, 143);
    EXPECT_EQ(gElevatorDescriptions[1][0].tile, 42);
    EXPECT_EQ(gElevatorDescriptions[1][1].map, 14) << "decimal, leading zero or not";
    EXPECT_EQ(gElevatorBackgrounds[1].panelFrmId, 150);
    EXPECT_TRUE(capture.contains("[0] Tile1=abc is not a number")) << capture.text();
    EXPECT_TRUE(capture.contains("[0] Elevation2=7x is not a number")) << capture.text();
}

}  // namespace
