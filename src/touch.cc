/*
 * Turns SDL finger events into gestures in two stages. The down, motion and up handlers only
 * record each finger's position, time and phase in a fixed table of slots. touch_process_gesture
 * then reads that table, gathers the fingers that overlap in time into one group, and pushes at
 * most one gesture per call, which touch_get_gesture later pops. A pan or long press spans several
 * calls through currentGesture, so processing has to run repeatedly while fingers are down, even
 * when no new event arrives.
 */
#include "touch.h"

#include <stdint.h>
#include <stdlib.h>
#include <vector>

#include <SDL.h>

#include "input.h"
#include "video.h"

static constexpr unsigned int TOUCH_TAP_MAX_SPREAD = 75;    // ms between the fingers of a tap
static constexpr unsigned int TOUCH_LONG_PRESS_TIME = 500;  // ms
static constexpr int TOUCH_PAN_MIN_DISTANCE = 3;            // pixels, exclusive
// Doubles as an upper bound: being the largest Uint32, it lets every later timestamp pass the "<=
// groupEnd" test while the group is open.
static constexpr unsigned int TOUCH_GROUP_OPEN = UINT32_MAX;

enum TouchPhase {
    TOUCH_PHASE_BEGAN = 0,
    TOUCH_PHASE_MOVED = 1,
    TOUCH_PHASE_ENDED = 2,
};

struct TouchLocation {
    int x;
    int y;
};

// A lifted finger stays used with phase ENDED until its whole group has closed, because a tap is
// judged from all the fingers together.
struct Touch {
    bool used;  // holds a finger not yet consumed by a gesture
    SDL_FingerID fingerId;
    TouchLocation startLocation;
    Uint32 startTimestamp;
    TouchLocation currentLocation;
    Uint32 currentTimestamp;
    int phase;
};

static Touch touches[TOUCH_MAX_FINGERS];
// The pan or long press in progress. Its type outlives the ENDED state while fingers of the group
// are still down; taps go straight to the queue and are not stored here.
static Gesture currentGesture;
static std::vector<Gesture> gestureEventsQueue;  // a stack: the newest at the back
static TouchTimeProc *gTouchTimeProc = getTicks;

void touchReset()
{
    for (int index = 0; index < TOUCH_MAX_FINGERS; index++) {
        touches[index] = Touch {};
    }
    currentGesture = Gesture {};
    gestureEventsQueue.clear();
}

// SDL reports finger positions as fractions of the window, so they are scaled to screen pixels and
// truncated: 0.5 on a 640 wide screen gives 320.
static TouchLocation touchLocationFromEvent(const SDL_TouchFingerEvent *event)
{
    TouchLocation location;
    location.x = (int)(event->x * screenGetWidth());
    location.y = (int)(event->y * screenGetHeight());
    return location;
}

// Matches consumed slots too, not only used ones; touch_handle_start relies on that to give a
// returning finger its old slot.
static int touchFindFinger(SDL_FingerID fingerId)
{
    for (int index = 0; index < TOUCH_MAX_FINGERS; index++) {
        if (touches[index].fingerId == fingerId) {
            return index;
        }
    }
    return -1;
}

static int touchFindUnusedSlot()
{
    for (int index = 0; index < TOUCH_MAX_FINGERS; index++) {
        if (!touches[index].used) {
            return index;
        }
    }
    return -1;
}

void touch_handle_start(const SDL_Event *event)
{
    if (event->type != SDL_FINGERDOWN) {
        return;
    }

    const SDL_TouchFingerEvent *finger = &(event->tfinger);

    // A slot keeps its finger's id after use, so a returning id takes its old slot.
    int index = touchFindFinger(finger->fingerId);
    if (index == -1) {
        index = touchFindUnusedSlot();
    }
    // With all slots used the new finger is dropped, and its later motion and up events are
    // ignored unless a slot holds its id.
    if (index == -1) {
        return;
    }

    Touch *touch = &(touches[index]);
    touch->used = true;
    touch->fingerId = finger->fingerId;
    touch->startLocation = touchLocationFromEvent(finger);
    touch->startTimestamp = finger->timestamp;
    touch->currentLocation = touch->startLocation;
    touch->currentTimestamp = finger->timestamp;
    touch->phase = TOUCH_PHASE_BEGAN;
}

// Leaves used and the start values alone: a consumed finger is not revived by late events, and pan
// distance is still measured from where the finger went down.
static void touchUpdate(const SDL_TouchFingerEvent *finger, int phase)
{
    int index = touchFindFinger(finger->fingerId);
    if (index == -1) {
        return;
    }

    Touch *touch = &(touches[index]);
    touch->currentLocation = touchLocationFromEvent(finger);
    touch->currentTimestamp = finger->timestamp;
    touch->phase = phase;
}

void touch_handle_move(const SDL_Event *event)
{
    if (event->type == SDL_FINGERMOTION) {
        touchUpdate(&(event->tfinger), TOUCH_PHASE_MOVED);
    }
}

void touch_handle_end(const SDL_Event *event)
{
    if (event->type == SDL_FINGERUP) {
        touchUpdate(&(event->tfinger), TOUCH_PHASE_ENDED);
    }
}

// indexes must not be empty, since its size is the divisor; the callers test for that first. The
// cast to int keeps the division signed.
static TouchLocation touchAverage(const std::vector<int> &indexes, bool start)
{
    int sumX = 0;
    int sumY = 0;
    for (int index : indexes) {
        const TouchLocation &location =
            start ? touches[index].startLocation : touches[index].currentLocation;
        sumX += location.x;
        sumY += location.y;
    }

    TouchLocation average;
    average.x = sumX / (int)indexes.size();
    average.y = sumY / (int)indexes.size();
    return average;
}

// The largest minus the smallest of the fingers' start or lift times.
static unsigned int touchTimeSpread(const std::vector<int> &indexes, bool start)
{
    Uint32 smallest = UINT32_MAX;
    Uint32 largest = 0;
    for (int index : indexes) {
        Uint32 time = start ? touches[index].startTimestamp : touches[index].currentTimestamp;
        if (time < smallest) {
            smallest = time;
        }
        if (time > largest) {
            largest = time;
        }
    }
    return largest - smallest;
}

// The end of the group of overlapping touches that starts at the earliest finger: open while
// any of them is down, else the time the last of them was lifted.
static Uint32 touchGroupEnd(int earliest, Uint32 groupStart)
{
    if (touches[earliest].phase != TOUCH_PHASE_ENDED) {
        return TOUCH_GROUP_OPEN;
    }

    Uint32 groupEnd = touches[earliest].currentTimestamp;
    int index = 0;
    while (index < TOUCH_MAX_FINGERS) {
        const Touch *touch = &(touches[index]);
        if (touch->used && touch->startTimestamp >= groupStart
            && touch->startTimestamp <= groupEnd) {
            if (touch->phase != TOUCH_PHASE_ENDED) {
                return TOUCH_GROUP_OPEN;
            }
            if (touch->currentTimestamp > groupEnd) {
                groupEnd = touch->currentTimestamp;
                // A later end can take in fingers in slots already passed over, so the scan
                // restarts. With touches at 100-200, 150-300 and 250-320 the end grows from 200 to
                // 300 to 320. It terminates because groupEnd rises on each restart.
                index = 0;
                continue;
            }
        }
        index++;
    }

    return groupEnd;
}

// Handles one group per call, the one begun by the earliest used finger; fingers that went down
// after that group closed wait for the next call.
void touch_process_gesture()
{
    int earliest = -1;
    for (int index = 0; index < TOUCH_MAX_FINGERS; index++) {
        if (touches[index].used
            && (earliest == -1
                || touches[index].startTimestamp < touches[earliest].startTimestamp)) {
            earliest = index;
        }
    }

    if (earliest == -1) {
        return;
    }

    Uint32 groupStart = touches[earliest].startTimestamp;
    Uint32 groupEnd = touchGroupEnd(earliest, groupStart);
    bool groupClosed = groupEnd != TOUCH_GROUP_OPEN;

    std::vector<int> active;
    std::vector<int> ended;
    for (int index = 0; index < TOUCH_MAX_FINGERS; index++) {
        Touch *touch = &(touches[index]);
        if (touch->used && touch->currentTimestamp >= groupStart
            && touch->currentTimestamp <= groupEnd) {
            if (touch->phase == TOUCH_PHASE_ENDED) {
                ended.push_back(index);
            } else {
                active.push_back(index);
            }

            // An open group keeps its fingers, lifted ones included, so that the next call sees
            // the whole group again.
            if (groupClosed) {
                touch->used = false;
            }
        }
    }

    // A running gesture goes on only while the same number of fingers stays down and none has
    // lifted. Each such call queues a CHANGED, even without movement; otherwise one ENDED is
    // queued, carrying the last known position.
    if (currentGesture.type == GESTURE_TYPE_LONG_PRESS || currentGesture.type == GESTURE_TYPE_PAN) {
        if (currentGesture.state != GESTURE_STATE_ENDED) {
            if ((int)active.size() == currentGesture.numberOfTouches && ended.empty()) {
                TouchLocation location = touchAverage(active, false);
                currentGesture.state = GESTURE_STATE_CHANGED;
                currentGesture.x = location.x;
                currentGesture.y = location.y;
            } else {
                currentGesture.state = GESTURE_STATE_ENDED;
            }
            gestureEventsQueue.push_back(currentGesture);
        }

        // Keeping the type until the last finger lifts stops the remaining fingers of a finished
        // pan from starting another gesture.
        if (currentGesture.state == GESTURE_STATE_ENDED && groupClosed) {
            currentGesture.type = GESTURE_TYPE_NONE;
        }
        return;
    }

    // Everyone has lifted, so the group is a tap or nothing. Both the starts and the lifts must
    // lie within 75 ms: starts at 1000 and 1040 pass, but lifts at 1100 and 1180 are 80 apart and
    // yield no gesture.
    if (active.empty() && !ended.empty()) {
        if (touchTimeSpread(ended, true) <= TOUCH_TAP_MAX_SPREAD
            && touchTimeSpread(ended, false) <= TOUCH_TAP_MAX_SPREAD) {
            TouchLocation location = touchAverage(ended, false);
            Gesture tap;
            tap.type = GESTURE_TYPE_TAP;
            tap.state = GESTURE_STATE_ENDED;
            tap.numberOfTouches = (int)ended.size();
            tap.x = location.x;
            tap.y = location.y;
            gestureEventsQueue.push_back(tap);
        }
        currentGesture.type = GESTURE_TYPE_NONE;
        return;
    }

    // If some fingers are down and others lifted, nothing begins; the group waits for the rest to
    // lift and is then tested as a tap.
    if (!active.empty() && ended.empty()) {
        TouchLocation start = touchAverage(active, true);
        TouchLocation current = touchAverage(active, false);

        int type = GESTURE_TYPE_NONE;
        // The averages are compared, so fingers moving apart cancel out: x going from 100 and 200
        // to 90 and 210 still averages 150. A shift of 3 pixels on an axis is not yet a pan, 4 is.
        if (abs(current.x - start.x) > TOUCH_PAN_MIN_DISTANCE
            || abs(current.y - start.y) > TOUCH_PAN_MIN_DISTANCE) {
            type = GESTURE_TYPE_PAN;
        } else {
            Uint32 now = gTouchTimeProc();
            Uint32 pressStart = touches[active[0]].startTimestamp;
            // The first test protects the unsigned subtraction: a clock at 990 against a press at
            // 1000 would wrap to a huge duration and pass as a long press.
            if (now >= pressStart && now - pressStart >= TOUCH_LONG_PRESS_TIME) {
                type = GESTURE_TYPE_LONG_PRESS;
            }
        }

        if (type != GESTURE_TYPE_NONE) {
            currentGesture.type = type;
            currentGesture.state = GESTURE_STATE_BEGAN;
            currentGesture.numberOfTouches = (int)active.size();
            currentGesture.x = current.x;
            currentGesture.y = current.y;
            gestureEventsQueue.push_back(currentGesture);
        }
    }
}

// Since the newest comes out first, an ENDED is returned before a CHANGED queued earlier and not
// yet taken. When nothing waits, *gesture is left untouched.
bool touch_get_gesture(Gesture *gesture)
{
    if (gestureEventsQueue.empty()) {
        return false;
    }

    *gesture = gestureEventsQueue.back();
    gestureEventsQueue.pop_back();
    return true;
}

void touchSetTimeProc(TouchTimeProc *proc)
{
    gTouchTimeProc = proc != nullptr ? proc : getTicks;
}
