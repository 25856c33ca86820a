/*
 * Feeds made-up SDL finger events to the touch handlers and checks which gestures come out. Events
 * enter through finger(), which gives each its own timestamp; pump() then sets the fake clock,
 * runs the recogniser once and drains the waiting gestures for comparison. The recogniser keeps
 * its finger slots and gesture queue between calls, so the fixture resets it around each test. The
 * clock has to be set before the recogniser runs, because a long press depends on time passing
 * without any event.
 */
#include "touch.h"

#include <string.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "video.h"

// Gesture lives in the global namespace, so its operators must too.
static bool operator==(const Gesture &a, const Gesture &b)
{
    return a.type == b.type && a.state == b.state && a.numberOfTouches == b.numberOfTouches
        && a.x == b.x && a.y == b.y;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// mismatch would be shown as raw bytes.
static void PrintTo(const Gesture &gesture, std::ostream *os)
{
    *os << "{type " << gesture.type << ", state " << gesture.state << ", touches "
        << gesture.numberOfTouches << ", " << gesture.x << ", " << gesture.y << "}";
}

namespace {

// Read by the recogniser through fakeClock(). It is separate from the event timestamps, so a test
// has to keep the two in step itself.
unsigned int gNow;

unsigned int fakeClock()
{
    return gNow;
}

class TouchTest : public testing::Test {
protected:
    void SetUp() override
    {
        mScreen = _scr_size;
        // The bounds are inclusive, which makes the screen 640 by 480, the same sizes finger()
        // divides by.
        _scr_size = { 0, 0, 639, 479 };
        gNow = 0;
        touchSetTimeProc(fakeClock);
        touchReset();
    }

    void TearDown() override
    {
        touchReset();
        touchSetTimeProc(nullptr);
        _scr_size = mScreen;
    }

    static void finger(Uint32 type, SDL_FingerID id, int x, int y, Uint32 time)
    {
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = type;
        event.tfinger.fingerId = id;
        // Half a pixel in, so that the conversion back lands on the pixel.
        event.tfinger.x = (x + 0.5f) / 640.0f;
        // For y = 197 this is 197.5 / 480, about 0.4115. Without the half, float rounding could
        // leave the value just below 197, and truncation would then give 196.
        event.tfinger.y = (y + 0.5f) / 480.0f;
        event.tfinger.timestamp = time;
        switch (type) {
            case SDL_FINGERDOWN:
                touch_handle_start(&event);
                break;
            case SDL_FINGERMOTION:
                touch_handle_move(&event);
                break;
            default:
                touch_handle_end(&event);
                break;
        }
    }

    static void down(SDL_FingerID id, int x, int y, Uint32 time)
    {
        finger(SDL_FINGERDOWN, id, x, y, time);
    }

    static void move(SDL_FingerID id, int x, int y, Uint32 time)
    {
        finger(SDL_FINGERMOTION, id, x, y, time);
    }

    static void up(SDL_FingerID id, int x, int y, Uint32 time)
    {
        finger(SDL_FINGERUP, id, x, y, time);
    }

    // One pump at the given time, and every gesture waiting afterwards, newest first.
    static std::vector<Gesture> pump(unsigned int now)
    {
        gNow = now;
        touch_process_gesture();
        std::vector<Gesture> gestures;
        Gesture gesture;
        // Emptying the queue here means the next pump() returns only what was recognised since
        // this one.
        while (touch_get_gesture(&gesture)) {
            gestures.push_back(gesture);
        }
        return gestures;
    }

    Rect mScreen;
};

typedef std::vector<Gesture> Gestures;

const int TAP = GESTURE_TYPE_TAP;
const int LONG_PRESS = GESTURE_TYPE_LONG_PRESS;
const int PAN = GESTURE_TYPE_PAN;
const int BEGAN = GESTURE_STATE_BEGAN;
const int CHANGED = GESTURE_STATE_CHANGED;
const int ENDED = GESTURE_STATE_ENDED;

TEST_F(TouchTest, QuickTouchIsATapAtTheLiftPosition)
{
    down(7, 100, 200, 1000);
    EXPECT_TRUE(pump(1000).empty());
    move(7, 102, 197, 1100);
    EXPECT_TRUE(pump(1100).empty());
    up(7, 103, 197, 1400);
    // A tap reports where the finger was lifted, not where it landed. The extra parentheses keep
    // the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(pump(1400), (Gestures { { TAP, ENDED, 1, 103, 197 } }));
    EXPECT_TRUE(pump(1500).empty());
}

TEST_F(TouchTest, TwoFingerTapNeedsCloseStartsAndLifts)
{
    // The first row has gaps of 75 ms at both ends and still counts; its position is the mean of
    // the lifts, (100 + 200) / 2 = 150. The other rows each break one of the two conditions.
    const struct {
        const char *name;
        Uint32 secondDown;
        Uint32 firstUp;
        Uint32 secondUp;
        Gestures expected;
    } cases[] = {
        { "together", 1075, 1200, 1275, { { TAP, ENDED, 2, 150, 100 } } },
        { "lifts 100 ms apart", 1000, 1100, 1200, {} },
        { "starts 76 ms apart", 1076, 1200, 1200, {} },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        down(1, 100, 100, 1000);
        down(2, 200, 100, c.secondDown);
        up(1, 100, 100, c.firstUp);
        up(2, 200, 100, c.secondUp);
        EXPECT_EQ(pump(c.secondUp), c.expected);

        // Both slots were consumed: a new touch is a group of its own.
        down(3, 10, 10, 5000);
        up(3, 10, 10, 5010);
        EXPECT_EQ(pump(5010), (Gestures { { TAP, ENDED, 1, 10, 10 } }));
    }
}

TEST_F(TouchTest, StillFingerBecomesALongPress)
{
    down(1, 50, 60, 1000);
    EXPECT_TRUE(pump(1499).empty());
    // Landing at 1000, the finger gives nothing at 499 ms and starts a long press at 500 ms.
    EXPECT_EQ(pump(1500), (Gestures { { LONG_PRESS, BEGAN, 1, 50, 60 } }));
    move(1, 52, 61, 1510);
    EXPECT_EQ(pump(1516), (Gestures { { LONG_PRESS, CHANGED, 1, 52, 61 } }));
    // The finger has not moved since the last pump, yet a held long press goes on reporting its
    // position.
    EXPECT_EQ(pump(1532), (Gestures { { LONG_PRESS, CHANGED, 1, 52, 61 } }));
    up(1, 52, 61, 1600);
    EXPECT_EQ(pump(1600), (Gestures { { LONG_PRESS, ENDED, 1, 52, 61 } }));
    EXPECT_TRUE(pump(3000).empty());

    // This finger is never lifted, so later tests rely on touchReset() to start without it.
    down(2, 5, 5, 4000);
    EXPECT_EQ(pump(4500), (Gestures { { LONG_PRESS, BEGAN, 1, 5, 5 } }));
}

TEST_F(TouchTest, MovingFingerBecomesAPan)
{
    down(1, 100, 100, 1000);
    move(1, 103, 97, 1050);
    EXPECT_TRUE(pump(1050).empty());  // 3 pixels is not yet a pan
    move(1, 104, 100, 1100);
    // A shift of 3 pixels on both axes was too little; 4 pixels on one axis is enough.
    EXPECT_EQ(pump(1100), (Gestures { { PAN, BEGAN, 1, 104, 100 } }));
    move(1, 130, 90, 1200);
    EXPECT_EQ(pump(1200), (Gestures { { PAN, CHANGED, 1, 130, 90 } }));
    up(1, 131, 90, 1300);
    // Unlike a tap, a pan ends at the last moved position, so the lift at x = 131 still reports
    // 130.
    EXPECT_EQ(pump(1300), (Gestures { { PAN, ENDED, 1, 130, 90 } }));
}

TEST_F(TouchTest, SecondFingerEndsAPanUntilAllAreLifted)
{
    down(1, 100, 100, 1000);
    move(1, 120, 100, 1100);
    EXPECT_EQ(pump(1100), (Gestures { { PAN, BEGAN, 1, 120, 100 } }));

    down(2, 300, 300, 1200);
    EXPECT_EQ(pump(1200), (Gestures { { PAN, ENDED, 1, 120, 100 } }));
    move(2, 350, 300, 1300);
    // The second finger has now been down for 800 ms, past the long press time, but what remains
    // of a broken pan starts nothing new.
    EXPECT_TRUE(pump(2000).empty());
    up(1, 120, 100, 2100);
    EXPECT_TRUE(pump(2100).empty());
    up(2, 350, 300, 2200);
    EXPECT_TRUE(pump(2200).empty());

    down(3, 7, 8, 3000);
    up(3, 7, 8, 3020);
    EXPECT_EQ(pump(3020), (Gestures { { TAP, ENDED, 1, 7, 8 } }));
}

TEST_F(TouchTest, EleventhFingerIsIgnored)
{
    for (int id = 1; id <= 10; id++) {
        down(id, id * 10, 100, 1000);
    }
    // With ten fingers already down there is no slot left. The later move must be dropped too,
    // since its finger was never taken in.
    down(11, 500, 400, 1010);
    move(11, 600, 400, 1020);
    for (int id = 1; id <= 10; id++) {
        up(id, id * 10, 100, 1050);
    }

    // Ten fingers, all lifted: had the eleventh been kept, it would still be down.
    EXPECT_EQ(pump(1050), (Gestures { { TAP, ENDED, 10, 55, 100 } }));
}

TEST_F(TouchTest, GesturesComeNewestFirst)
{
    down(1, 10, 10, 1000);
    up(1, 10, 10, 1010);
    // The first tap is recognised but deliberately left in the queue, so the pump below finds two.
    // The clock still reads 0 here, so this tap has to come from the event timestamps alone.
    touch_process_gesture();
    down(2, 200, 200, 2000);
    up(2, 200, 200, 2010);
    EXPECT_EQ(pump(2010), (Gestures { { TAP, ENDED, 1, 200, 200 }, { TAP, ENDED, 1, 10, 10 } }));

    Gesture gesture;
    EXPECT_FALSE(touch_get_gesture(&gesture));
}

TEST_F(TouchTest, OverlappingTouchesFormOneGroup)
{
    // The second finger starts while the first is down and is lifted last: the group closes
    // only then, and with no gesture in progress the mixed state gives nothing before it.
    down(1, 100, 100, 1000);
    down(2, 120, 100, 1030);
    up(1, 100, 100, 1060);
    EXPECT_TRUE(pump(1060).empty());
    up(2, 120, 100, 1090);
    EXPECT_EQ(pump(1090), (Gestures { { TAP, ENDED, 2, 110, 100 } }));
}

TEST_F(TouchTest, StrayEventsAreIgnored)
{
    // Finger 9 never went down, so neither its move nor its lift has a touch to act on.
    move(9, 10, 10, 1000);
    up(9, 10, 10, 1000);
    EXPECT_TRUE(pump(1000).empty());
}

}  // namespace
