/*
 * Animates part of the palette by rotating small colour tables and copying them into _systemCmap,
 * then passing the range on in one call. colorCycleInit builds the tables and registers
 * colorCycleTicker; from then on each tick compares the clock with four time stamps, and the
 * groups that are due move one step. The ticker works only while the initialized and the enabled
 * flag are both set, so pausing clears one flag and leaves tables and positions as they are. One
 * speed factor scales every period and is mirrored in the settings, from which colorCycleInit
 * reads it.
 */
#include "cycle.h"

#include <string.h>

#include "color.h"
#include "input.h"
#include "palette.h"
#include "settings.h"

static constexpr int CYCLE_FIRST_ENTRY = 229;
static constexpr int CYCLE_LAST_ENTRY = 255;  // sent along, never changed
static constexpr int BOBBER_ENTRY = 254;
static constexpr int PERIOD_SLOW = 200;  // ms, times the speed factor
static constexpr int PERIOD_MEDIUM = 142;
static constexpr int PERIOD_FAST = 100;
static constexpr int PERIOD_VERY_FAST = 33;

// Stored with 8-bit components; colorCycleInit makes the 6-bit tables below from them.
static const unsigned char kSlimeStored[12] = { 0, 108, 0, 11, 115, 7, 27, 123, 15, 43, 131, 27 };
static const unsigned char kMonitorsStored[15] = { 107, 107, 111, 99, 103, 127, 87, 107, 143, 0,
    147, 163, 107, 187, 255 };
static const unsigned char kFireSlowStored[15] = { 255, 0, 0, 215, 0, 0, 147, 43, 11, 255, 119, 0,
    255, 59, 0 };
static const unsigned char kFireFastStored[15] = { 71, 0, 0, 123, 0, 0, 179, 0, 0, 123, 0, 0, 71, 0,
    0 };
static const unsigned char kShorelineStored[18] = { 83, 63, 43, 75, 59, 43, 67, 55, 39, 63, 51, 39,
    55, 47, 35, 51, 43, 35 };

static unsigned char slime[12];      // entries 229..232
static unsigned char monitors[15];   // 233..237
static unsigned char fire_slow[15];  // 238..242
static unsigned char fire_fast[15];  // 243..247
static unsigned char shoreline[18];  // 248..253
static int slime_start;              // byte offsets into the tables, multiples of 3
static int monitors_start;
static int fire_slow_start;
static int fire_fast_start;
static int shoreline_start;
static unsigned char bobber_red;  // 0..60
// Negative at first because the ticker flips the sign at 0 before it adds: the first step turns -4
// into 4 and gives a red of 4. Both limits, 0 and 60, are multiples of 4, so the equality tests
// there hit them exactly.
static signed char bobber_diff = -4;
static unsigned int last_cycle_slow;  // frame clock, ms
static unsigned int last_cycle_medium;
static unsigned int last_cycle_fast;
static unsigned int last_cycle_very_fast;
static int gColorCycleSpeedFactor = 1;
static bool gColorCycleInitialized;
static bool gColorCycleEnabled;
static ColorCycleTimeProc *gColorCycleTimeProc = getTicks;

// Drops the two low bits of each component, which takes 0..255 to 0..63: 255 becomes 63 and 108
// becomes 27.
static void convertTable(unsigned char *table, const unsigned char *stored, int length)
{
    for (int i = 0; i < length; i++) {
        table[i] = stored[i] >> 2;
    }
}

void colorCycleInit()
{
    // The offsets and time stamps are not touched here, so a run after colorCycleFree goes on from
    // the old positions.
    if (gColorCycleInitialized || !settings.system.color_cycling) {
        return;
    }

    // Made from the stored tables each time, so a second run after colorCycleFree does not
    // shift them twice.
    convertTable(slime, kSlimeStored, sizeof(slime));
    convertTable(monitors, kMonitorsStored, sizeof(monitors));
    convertTable(fire_slow, kFireSlowStored, sizeof(fire_slow));
    convertTable(fire_fast, kFireFastStored, sizeof(fire_fast));
    convertTable(shoreline, kShorelineStored, sizeof(shoreline));

    tickersAdd(colorCycleTicker);
    gColorCycleInitialized = true;
    gColorCycleEnabled = true;
    gColorCycleSpeedFactor = settings.system.cycle_speed_factor;
}

void colorCycleReset()
{
    if (!gColorCycleInitialized) {
        return;
    }
    // Zero stamps make the elapsed time equal to the whole clock value. The table offsets stay, so
    // the colours go on from where they were.
    last_cycle_slow = 0;
    last_cycle_medium = 0;
    last_cycle_fast = 0;
    last_cycle_very_fast = 0;
    tickersAdd(colorCycleTicker);
    gColorCycleEnabled = true;
}

void colorCycleFree()
{
    if (!gColorCycleInitialized) {
        return;
    }
    tickersRemove(colorCycleTicker);
    gColorCycleInitialized = false;
    gColorCycleEnabled = false;
}

void colorCycleDisable()
{
    gColorCycleEnabled = false;
}

void colorCycleEnable()
{
    // Before colorCycleInit this changes no colour, since the ticker tests the initialized flag as
    // well.
    gColorCycleEnabled = true;
}

bool colorCycleEnabled()
{
    return gColorCycleEnabled;
}

void cycleSetSpeedFactor(int factor)
{
    // Both copies are written because isDue reads the variable while colorCycleInit reloads it
    // from the settings.
    gColorCycleSpeedFactor = factor;
    settings.system.cycle_speed_factor = factor;
}

// Entry k takes the colour entry k - 1 had, the last one wrapping to the first.
static void rotateTable(const unsigned char *table, int length, int *start, int firstEntry)
{
    // Copies the table as two pieces, from start to the end and then the part before start. With
    // length 12 and start 9, bytes 9..11 come first and 0..8 follow. At start 0 the second piece
    // is empty.
    unsigned char *out = _systemCmap + 3 * firstEntry;
    memcpy(out, table + *start, length - *start);
    memcpy(out + (length - *start), table, *start);

    *start -= 3;
    // A 12-byte table goes from 0 to -3 and is set to 9, its last triple, so the offset never
    // splits a colour.
    if (*start < 0) {
        *start = length - 3;
    }
}

// The factor comes from the configuration file: a huge one must not overflow, and zero or
// less simply makes every tick a step.
static bool isDue(unsigned int now, unsigned int stamp, int period)
{
    // The unsigned difference would wrap if the clock stood behind the stamp, as it may after
    // colorCycleSetTimeProc; a fixed large value stands in for it.
    long long elapsed = now < stamp ? 2147483647LL : (long long)(now - stamp);
    return elapsed >= (long long)period * gColorCycleSpeedFactor;
}

void colorCycleTicker()
{
    if (!gColorCycleEnabled || !gColorCycleInitialized) {
        return;
    }

    bool changed = false;
    unsigned int now = gColorCycleTimeProc();

    if (isDue(now, last_cycle_slow, PERIOD_SLOW)) {
        changed = true;
        // The stamp takes the current time, not the old stamp plus a period, so a late tick makes
        // one step: after 1000 ms at a 200 ms period the slow groups move once, not five times.
        last_cycle_slow = now;
        rotateTable(slime, sizeof(slime), &slime_start, 229);
        rotateTable(shoreline, sizeof(shoreline), &shoreline_start, 248);
        rotateTable(fire_slow, sizeof(fire_slow), &fire_slow_start, 238);
    }

    if (isDue(now, last_cycle_medium, PERIOD_MEDIUM)) {
        changed = true;
        last_cycle_medium = now;
        rotateTable(fire_fast, sizeof(fire_fast), &fire_fast_start, 243);
    }

    if (isDue(now, last_cycle_fast, PERIOD_FAST)) {
        changed = true;
        last_cycle_fast = now;
        rotateTable(monitors, sizeof(monitors), &monitors_start, 233);
    }

    if (isDue(now, last_cycle_very_fast, PERIOD_VERY_FAST)) {
        changed = true;
        last_cycle_very_fast = now;
        if (bobber_red == 0 || bobber_red == 60) {
            bobber_diff = (signed char)-bobber_diff;
        }
        bobber_red = (unsigned char)(bobber_red + bobber_diff);
        _systemCmap[3 * BOBBER_ENTRY] = bobber_red;
        _systemCmap[3 * BOBBER_ENTRY + 1] = 0;
        _systemCmap[3 * BOBBER_ENTRY + 2] = 0;
    }

    if (changed) {
        paletteSetEntriesInRange(
            _systemCmap + 3 * CYCLE_FIRST_ENTRY, CYCLE_FIRST_ENTRY, CYCLE_LAST_ENTRY);
    }
}

void colorCycleSetTimeProc(ColorCycleTimeProc *proc)
{
    gColorCycleTimeProc = proc != nullptr ? proc : getTicks;
}
