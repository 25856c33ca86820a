#include "random.h"

#include <functional>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "config.h"
#include "debug_capture.h"
#include "korva_config.h"
#include "scripts.h"

namespace {

// Worked out by hand from the recurrence (x = 16807 (x mod 127773) - 2836 (x div 127773),
// seeding from i = 40 down to 1, the 32-entry shuffle) with entry 0 of the table at 0, as at
// program start. Seed 1: twelve draws over 0..2^31-2, then twenty over 1..100.
const std::vector<int> kSeedOneRaw = { 0, 812987216, 1817129560, 1441282327, 16531729, 1998097157,
    704877633, 784575628, 893351816, 563613512, 1760750797, 1404280278 };
const std::vector<int> kSeedOneD100AfterRaw = { 41, 20, 36, 68, 70, 90, 4, 18, 43, 100, 72, 43, 81,
    80, 54, 99, 29, 32, 60, 78 };
// Seed 12345: twenty draws over 1..6.
const std::vector<int> kSeed12345D6 = { 1, 1, 2, 4, 1, 4, 4, 1, 3, 1, 6, 2, 6, 3, 4, 1, 6, 3, 6,
    4 };

constexpr int kRawHigh = 0x7FFFFFFE;

struct RollCase {
    int chance;
    int bonus;
    int roll;
    int margin;
};

// Seed 1, criticals possible, one roll after another.
const RollCase kCriticalRolls[] = {
    { 50, 0, ROLL_SUCCESS, 49 },
    { 95, 100, ROLL_CRITICAL_SUCCESS, 34 },
    { 5, 0, ROLL_FAILURE, -25 },
    { 60, 20, ROLL_SUCCESS, 26 },
    { 30, 0, ROLL_SUCCESS, 13 },
    { 100, 10, ROLL_SUCCESS, 2 },
    { 1, 0, ROLL_FAILURE, -40 },
    { 75, 5, ROLL_SUCCESS, 39 },
    { -300, 0, ROLL_FAILURE, -370 },
    { -300, 0, ROLL_CRITICAL_FAILURE, -304 },
    { -300, 0, ROLL_FAILURE, -343 },
    { -300, 0, ROLL_FAILURE, -372 },
    { 45, 0, ROLL_FAILURE, -36 },
    { 20, 0, ROLL_FAILURE, -34 },
    { 90, 30, ROLL_CRITICAL_SUCCESS, 61 },
    { 10, 0, ROLL_FAILURE, -50 },
};

std::string join(const std::vector<int> &values)
{
    std::string text;
    for (int value : values) {
        text += std::to_string(value) + " ";
    }
    return text;
}

std::vector<int> draw(int count, int low, int high)
{
    std::vector<int> values;
    for (int i = 0; i < count; i++) {
        values.push_back(randomBetween(low, high));
    }
    return values;
}

std::string criticalRollsText(bool expected)
{
    std::vector<int> values;
    for (const RollCase &c : kCriticalRolls) {
        int margin = 0;
        values.push_back(expected ? c.roll : randomRoll(c.chance, c.bonus, &margin));
        values.push_back(expected ? c.margin : margin);
    }
    return join(values);
}

// Entry 0 of the shuffle table is never seeded: it is 0 at program start and afterwards holds
// whatever a draw left there, and the sequence after a seed depends on it. Exact sequences are
// therefore taken in a fresh run of this program (a death test re-runs it), where the table
// starts as the game's does. The child prints what it got, so a failure shows it.
void expectFreshRun(const std::function<std::string()> &body, const std::string &expected)
{
    EXPECT_EXIT(
        {
            std::string got = body();
            fprintf(stderr, "got:      %s\nexpected: %s\n", got.c_str(), expected.c_str());
            fflush(stderr);
            _exit(got == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RandomTest, SeededSequencesMatchTheRecurrence)
{
    std::string seedOne = join(kSeedOneRaw) + join(kSeedOneD100AfterRaw);
    // Seeds not above 0 act as 1; the demo seed is negative as a signed value.
    for (int seed : { 1, RANDOM_DEMO_SEED, 0, -5 }) {
        SCOPED_TRACE(seed);
        expectFreshRun(
            [seed] {
                randomSeedPrerandom(seed);
                std::string text = join(draw(12, 0, kRawHigh));
                return text + join(draw(20, 1, 100));
            },
            seedOne);
    }

    expectFreshRun(
        [] {
            randomSeedPrerandom(12345);
            return join(draw(20, 1, 6));
        },
        join(kSeed12345D6));
}

TEST(RandomTest, DegenerateAndReversedRangesStillDraw)
{
    std::vector<int> rest(kSeedOneRaw.begin() + 1, kSeedOneRaw.end());
    expectFreshRun(
        [] {
            randomSeedPrerandom(1);
            std::string text = std::to_string(randomBetween(5, 5)) + " ";
            return text + join(draw(11, 0, kRawHigh));
        },
        "5 " + join(rest));
    expectFreshRun(
        [] {
            randomSeedPrerandom(1);
            std::string text = std::to_string(randomBetween(10, 1)) + " ";
            return text + join(draw(11, 0, kRawHigh));
        },
        "10 " + join(rest));
}

TEST(RandomTest, RangeResults)
{
    DebugCapture capture;
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(randomBetween(5, 5), 5);
        int value = randomBetween(-3, 3);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 3);
        // The whole int range must not overflow the span.
        randomBetween(INT_MIN, INT_MAX);
        randomBetween(INT_MIN, INT_MIN + 1);
    }
    EXPECT_TRUE(capture.text().empty()) << capture.text();

    EXPECT_EQ(randomBetween(10, 1), 10);
    EXPECT_TRUE(capture.contains("Random number "));
    EXPECT_TRUE(capture.contains(" is not in range 10 to 1"));
}

TEST(RandomTest, RollsWithoutCriticalsDrawOneDieEach)
{
    // Before the first game day has passed: margins follow the d100 sequence one by one.
    std::vector<int> d100 = { 1, 17, 61, 28, 30, 58, 34, 29, 17, 13 };
    std::string expected;
    for (int die : d100) {
        int margin = 50 - die;
        expected += std::to_string(margin >= 0 ? ROLL_SUCCESS : ROLL_FAILURE) + " "
            + std::to_string(margin) + " ";
    }
    for (unsigned int time : { 0u, 302400u, 863999u }) {
        SCOPED_TRACE(time);
        expectFreshRun(
            [time] {
                gameTimeSetTime(time);
                randomSeedPrerandom(1);
                std::string text;
                for (int i = 0; i < 10; i++) {
                    int margin = 0;
                    text += std::to_string(randomRoll(50, 100, &margin)) + " ";
                    text += std::to_string(margin) + " ";
                }
                return text;
            },
            expected);
    }
}

TEST(RandomTest, RollsWithCriticals)
{
    expectFreshRun(
        [] {
            gameTimeSetTime(864000);
            randomSeedPrerandom(1);
            return criticalRollsText(false);
        },
        criticalRollsText(true));

    // The korva setting lifts the time limit on the first day.
    expectFreshRun(
        [] {
            configInit(&gKorvaConfig);
            configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "RemoveCriticalTimelimits", true);
            gameTimeSetTime(302400);
            randomSeedPrerandom(1);
            return criticalRollsText(false);
        },
        criticalRollsText(true));
}

TEST(RandomTest, RollWithoutMarginPointer)
{
    for (int i = 0; i < 50; i++) {
        int roll = randomRoll(50, 0, nullptr);
        ASSERT_GE(roll, ROLL_CRITICAL_FAILURE);
        ASSERT_LE(roll, ROLL_CRITICAL_SUCCESS);
    }
}

TEST(RandomTest, InitLogsAConsistentChiSquareVerdict)
{
    DebugCapture capture;
    randomInit();

    const std::string &text = capture.text();
    double chiSquare = -1.0;
    ASSERT_EQ(sscanf(text.c_str(), "Chi squared is %lf, P = 36.420000 at 0.05\n", &chiSquare), 1)
        << text;
    bool random = capture.contains("\nSequence is random, 95% confidence.\n");
    bool notRandom = capture.contains("\nWarning! Sequence is not random, 95% confidence.\n");
    EXPECT_NE(random, notRandom);
    EXPECT_EQ(random, chiSquare < 36.42);

    EXPECT_EQ(randomSave(nullptr), 0);
    EXPECT_EQ(randomLoad(nullptr), 0);
}

}  // namespace
