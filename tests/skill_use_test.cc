/*
 * Checks what happens when a skill is used on a target: healing, doctoring, repair, lockpicking
 * and stealing, along with the record of recent uses and the replies shown. SetUp writes the
 * messages, starts the skill system and places a companion and a patient; a test then arranges hit
 * points, injuries, game time and rolls and calls the skill. Results are read from the return
 * value, the target, the clock, the player's experience, the message monitor and the debug log.
 * Where a test installs scriptedRoll, the queue in gRolls decides the rolls that go through the
 * probe, while the doctor's heal and the repair keep using the real dice, so tests fix those by
 * setting very high points.
 */
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "debug_capture.h"
#include "fps_limiter.h"
#include "inventory.h"
#include "party_fixture.h"
#include "skill.h"

namespace {

// Rolls a test decides, in order; once used up every roll fails.
std::deque<int> gRolls;

// Stands in for a skill roll: it ignores who rolls and takes the next queued result. The margin is
// -7 whatever the result, which is where the "(7)" in the failure texts comes from.
int scriptedRoll(Object *, int, int, int *howMuch)
{
    if (howMuch != nullptr) {
        *howMuch = -7;
    }
    // Calling front on an empty deque is undefined, so an empty queue needs its own answer.
    if (gRolls.empty()) {
        return ROLL_FAILURE;
    }
    int roll = gRolls.front();
    gRolls.pop_front();
    return roll;
}

class SkillUseTest : public PartyFixture {
protected:
    void SetUp() override
    {
        PartyFixture::SetUp();
        std::string text = "{500}{}{You heal %d hit points.}\n"
                           "{501}{}{You look healthy already.}\n"
                           "{502}{}{%s looks healthy already.}\n"
                           "{503}{}{You fail to do any healing. (%d)}\n"
                           "{504}{}{%s is beyond your care.}\n"
                           "{505}{}{You earn %d experience points.}\n"
                           "{510}{}{Nothing to use it on.}\n"
                           "{512}{}{Dead one.}\n{513}{}{Dead two.}\n{514}{}{Dead three.}\n"
                           "{520}{}{You heal your %s.}\n{521}{}{You heal the %s.}\n"
                           "{525}{}{You fail to heal your %s.}\n{526}{}{You fail to heal the %s.}\n"
                           "{530}{}{eyes}\n{531}{}{right arm}\n{532}{}{left arm}\n"
                           "{533}{}{right leg}\n{534}{}{left leg}\n"
                           "{551}{}{Traps need a trap.}\n{552}{}{Science needs a computer.}\n"
                           "{553}{}{You cannot repair that.}\n"
                           "{570}{}{You were caught stealing %s.}\n{571}{}{You stole %s.}\n"
                           "{590}{}{Too tired 1.}\n{591}{}{Too tired 2.}\n{592}{}{Too tired 3.}\n"
                           "{1101}{}{It is beyond repair.}\n";
        for (int number = 1000; number <= 1005; number++) {
            text += "{" + std::to_string(number) + "}{}{Generic " + std::to_string(number) + "}\n";
        }
        for (int number = 1100; number <= 1104; number++) {
            // 1101 already has its own text above, and leaving it out here keeps that text from
            // being defined twice.
            if (number != 1101) {
                text +=
                    "{" + std::to_string(number) + "}{}{Other " + std::to_string(number) + "}\n";
            }
        }
        mDir.write("text/english/game/skill.msg", text);
        ASSERT_EQ(skillsInit(), 0);
        // Treatments fade the screen: no frame waits.
        mLimiter = sharedFpsLimiter;
        sharedFpsLimiter = FpsLimiter(100000);
        gRolls.clear();
        mCompanion = placeCritter(mCompanionPid, 20300);
        mPatient = placeCritter(addCritterProto(), 20302);
        // Leaves plenty of room above the 10 hit points the tests start from, so that a full heal
        // is not cut short by the maximum.
        critterSetBonusStat(mPatient, STAT_MAXIMUM_HIT_POINTS, 100);
        // An unused slot of the usage record is saved as 0, so a start above 0 keeps a real use
        // distinct from it.
        gameTimeSetTime(1000);
    }

    void TearDown() override
    {
        // The probe and the frame limiter are global, so both go back before the next test, which
        // may want real dice.
        skillsSetRollProbe(nullptr);
        skillsExit();
        sharedFpsLimiter = mLimiter;
        PartyFixture::TearDown();
    }

    // Sets the hit points to the given number; it does not subtract them.
    void hurt(Object *critter, int hitPoints)
    {
        critter->data.critter.hitPoints = hitPoints;
    }

    // Counts the monitor lines that contain the text, for messages that should appear a known
    // number of times.
    int messageCount(const std::string &text)
    {
        int count = 0;
        for (const auto &line : gDisplayMonitorLines) {
            if (strstr(line, text.c_str()) != nullptr) {
                count++;
            }
        }
        return count;
    }

    // Makes a proto of its own, so the patient keeps its body type. The check is an EXPECT because
    // a fatal assertion cannot be used in a function that returns a value.
    int robotProto()
    {
        int pid = addCritterProto();
        Proto *proto;
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        proto->critter.data.bodyType = 2;
        return pid;
    }

    Object *mCompanion = nullptr;
    Object *mPatient = nullptr;
    FpsLimiter mLimiter;
};

TEST_F(SkillUseTest, AFourthTreatmentWithinTwentyFiveHoursIsRefused)
{
    skillsSetRollProbe(scriptedRoll);
    unsigned int start = gameTimeGetTime();
    for (int treatment = 0; treatment < 3; treatment++) {
        SCOPED_TRACE(treatment);
        // The patient must be hurt again for each treatment, since a healthy one is told so and
        // not healed.
        hurt(mPatient, 10);
        gRolls.push_back(ROLL_SUCCESS);
        EXPECT_EQ(skillUse(gDude, mPatient, SKILL_FIRST_AID, 0), 0);
        EXPECT_GT(critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS), 10);
    }
    // One first aid takes 18000 ticks, half an hour at 10 ticks a second; the limit of 900000
    // ticks is then 25 hours.
    EXPECT_EQ(gameTimeGetTime(), start + 3 * 18000);

    hurt(mPatient, 10);
    // The refusal comes before the roll, so this success stays in the queue and serves the
    // treatment that is allowed further down. Were it used up here, that later one would fail.
    gRolls.push_back(ROLL_SUCCESS);
    displayMonitorReset();
    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_FIRST_AID, 0), -1);
    EXPECT_TRUE(monitorShows("Too tired"));
    EXPECT_EQ(gameTimeGetTime(), start + 3 * 18000);
    EXPECT_EQ(critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS), 10);

    // 900000 ticks after the first use the oldest slot gives way.
    gameTimeSetTime(start + 900000);
    // Works at exactly 900000 ticks after start, so the first use was stamped before its own 18000
    // ticks were added.
    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_FIRST_AID, 0), 0);
    EXPECT_GT(critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS), 10);
}

TEST_F(SkillUseTest, AnotherUserHealsSilentlyAndCostsNoTime)
{
    skillsSetRollProbe(scriptedRoll);
    hurt(mPatient, 10);
    unsigned int start = gameTimeGetTime();
    // The first result heals without a word. The second fails, and the failure is reported even
    // though the companion did it; neither moves the clock.
    gRolls = { ROLL_SUCCESS, ROLL_FAILURE };
    EXPECT_EQ(skillUse(mCompanion, mPatient, SKILL_FIRST_AID, 0), 0);
    EXPECT_GT(critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS), 10);
    EXPECT_FALSE(monitorShows("You heal"));
    EXPECT_EQ(gameTimeGetTime(), start);

    hurt(mPatient, 10);
    EXPECT_EQ(skillUse(mCompanion, mPatient, SKILL_FIRST_AID, 0), 0);
    EXPECT_TRUE(monitorShows("You fail to do any healing. (7)"));
    EXPECT_EQ(gameTimeGetTime(), start);

    // Unhurt: the player hears so and the time passes; another user neither.
    displayMonitorReset();
    // An unhurt target is noticed without a roll: the queue is empty by now, and a roll from it
    // would fail and be reported as failed healing.
    EXPECT_EQ(skillUse(mCompanion, gDude, SKILL_FIRST_AID, 0), 0);
    EXPECT_EQ(gameTimeGetTime(), start);
    EXPECT_EQ(skillUse(gDude, gDude, SKILL_FIRST_AID, 0), 0);
    EXPECT_TRUE(monitorShows("You look healthy already."));
    EXPECT_EQ(gameTimeGetTime(), start + 18000);

    // The dead: first aid writes only to the debug log.
    critterKill(mPatient, -1, false);
    DebugCapture capture;
    displayMonitorReset();
    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_FIRST_AID, 0), 0);
    EXPECT_TRUE(capture.contains("Dead"));
    EXPECT_FALSE(monitorShows("Dead"));
}

TEST_F(SkillUseTest, TheBetterHealingPerkWidensTheHeal)
{
    struct Case {
        const char *name;
        int skill;
        int low;
        int high;
    };

    const Case cases[] = {
        { "first aid", SKILL_FIRST_AID, 9, 25 },
        { "doctor", SKILL_DOCTOR, 12, 30 },
    };
    // Rank 2 of perk 19 moves both ends of each range, so the test looks for the exact lowest and
    // highest gain and not just for a larger one.
    perkSetSeamRank(19, 2);
    skillsSetRollProbe(scriptedRoll);
    setPoints(gDude, SKILL_DOCTOR, 300);  // the doctor's heal roll cannot fail
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        int lowest = 1000;
        int highest = 0;
        for (int seed = 1; seed <= 300; seed++) {
            // Clears the record of uses. Without it the fourth pass would be refused, as each
            // treatment moves the clock by far less than 25 hours.
            skillsReset();
            // Fixed seeds make the 300 heals the same on each run, and they are many enough to
            // reach both ends of ranges with 17 and 19 values.
            randomSeedPrerandom(seed);
            hurt(mPatient, 10);
            // Assigns the queue instead of adding to it, because the doctor has no limb to roll
            // for here and would leave the entry behind.
            gRolls = { ROLL_SUCCESS };
            ASSERT_EQ(skillUse(gDude, mPatient, test.skill, 0), 0);
            int gain = critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS) - 10;
            lowest = std::min(lowest, gain);
            highest = std::max(highest, gain);
        }
        EXPECT_EQ(lowest, test.low);
        EXPECT_EQ(highest, test.high);
    }
}

TEST_F(SkillUseTest, TheDoctorTriesEachCrippledLimbAndHealsAfter)
{
    skillsSetRollProbe(scriptedRoll);
    setPoints(gDude, SKILL_DOCTOR, 300);
    hurt(mPatient, 10);
    // Three crippling flags, together 0x54. They are added to the results, so flags already set
    // stay.
    mPatient->data.critter.results |= 0x40 | 0x10 | 0x04;
    // One result for each limb in the order the doctor takes them: the eyes fail, the other two
    // succeed. The heal that follows needs no entry, since it rolls on its own.
    gRolls = { ROLL_FAILURE, ROLL_SUCCESS, ROLL_SUCCESS };
    unsigned int start = gameTimeGetTime();
    int experience = pcGetStat(PC_STAT_EXPERIENCE);

    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_DOCTOR, 0), 0);
    // Each limb tried costs 36000 ticks, the failed one included, and the heal costs as much
    // again: 4 x 36000.
    EXPECT_EQ(gameTimeGetTime(), start + 4 * 36000);
    // Only the eyes' flag, 0x40, is left after the failed roll.
    EXPECT_EQ(mPatient->data.critter.results & 0x54, 0x40);
    EXPECT_TRUE(monitorShows("You fail to heal the eyes."));
    EXPECT_TRUE(monitorShows("You heal the right arm."));
    EXPECT_TRUE(monitorShows("You heal the left leg."));
    EXPECT_GT(critterGetStat(mPatient, STAT_CURRENT_HIT_POINTS), 10);
    // Two healed limbs and the heal earn 50 each; the failed limb earns nothing.
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), experience + 3 * 50);
    EXPECT_EQ(messageCount("You earn 50 experience points."), 3);
}

// A failed roll's margin is below 0: the player reads how far it fell short, never "-20".
TEST_F(SkillUseTest, AFailedTreatmentSaysHowFarItFellShort)
{
    skillsSetRollProbe(scriptedRoll);
    hurt(mPatient, 10);
    // The queue is empty, so the roll fails with the fixed margin of -7, shown as 7.
    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_FIRST_AID, 0), 0);
    EXPECT_TRUE(monitorShows("You fail to do any healing. (7)"));

    // The doctor's heal rolls on its own: with no points in the skill most tries fail.
    skillsSetRollProbe(nullptr);
    setPoints(gDude, SKILL_DOCTOR, 0);
    int failures = 0;
    for (int attempt = 0; attempt < 20; attempt++) {
        // Steps past the 900000-tick window, so that no attempt is refused. With the clock left
        // alone, the fourth would end before any roll.
        gameTimeSetTime(gameTimeGetTime() + 900001);
        hurt(mPatient, 10);
        displayMonitorReset();
        skillUse(gDude, mPatient, SKILL_DOCTOR, 0);
        for (const auto &line : gDisplayMonitorLines) {
            const char *shown = strstr(line, "You fail to do any healing. (");
            if (shown != nullptr) {
                failures++;
                // Reads the number just after the bracket. A margin printed with its minus sign
                // would come out below 1 and fail the check.
                int shortfall = atoi(shown + strlen("You fail to do any healing. ("));
                EXPECT_GE(shortfall, 1) << line;
                EXPECT_LE(shortfall, 100) << line;
            }
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(SkillUseTest, RobotsAreForRepairAlone)
{
    skillsSetRollProbe(scriptedRoll);
    setPoints(gDude, SKILL_DOCTOR, 300);
    Object *robot = placeCritter(robotProto(), 20304);
    // One hit point is far from full, so the robot cannot be taken for healthy, which would give
    // another message.
    hurt(robot, 1);
    // Neither treatment rolls on a robot, so neither tells of a margin.
    std::string untreatable = std::string(objectGetName(robot)) + " is beyond your care.";
    for (int skill : { SKILL_FIRST_AID, SKILL_DOCTOR }) {
        SCOPED_TRACE(skill);
        displayMonitorReset();
        unsigned int before = gameTimeGetTime();
        EXPECT_EQ(skillUse(gDude, robot, skill, 0), 0);
        EXPECT_TRUE(monitorShows(untreatable.c_str()));
        EXPECT_FALSE(monitorShows("You fail to do any healing."));
        EXPECT_EQ(critterGetStat(robot, STAT_CURRENT_HIT_POINTS), 1);
        // The time is spent even though nothing could be done: 36000 ticks for the doctor and
        // 18000 for first aid.
        EXPECT_EQ(gameTimeGetTime(), before + (skill == SKILL_DOCTOR ? 36000 : 18000));
    }
    unsigned int start = gameTimeGetTime();

    displayMonitorReset();
    // Repair works the other way round. On a body that is no robot it is refused with -1, and no
    // time passes.
    EXPECT_EQ(skillUse(gDude, mPatient, SKILL_REPAIR, 0), -1);
    EXPECT_TRUE(monitorShows("You cannot repair that."));
    EXPECT_EQ(gameTimeGetTime(), start);

    setPoints(gDude, SKILL_REPAIR, 300);
    // The queue is empty, so a roll through the probe would fail. The repair succeeds because it
    // uses the real dice, and 300 points make that certain.
    EXPECT_EQ(skillUse(gDude, robot, SKILL_REPAIR, 0), 0);
    // A repair gives 4 to 10 hit points, so a robot at 1 ends between 5 and 11.
    EXPECT_GE(critterGetStat(robot, STAT_CURRENT_HIT_POINTS), 5);
    EXPECT_LE(critterGetStat(robot, STAT_CURRENT_HIT_POINTS), 11);
    EXPECT_EQ(gameTimeGetTime(), start + 18000);

    critterKill(robot, -1, false);
    displayMonitorReset();
    // A destroyed robot still answers 0; the message alone tells the player that nothing was done.
    EXPECT_EQ(skillUse(gDude, robot, SKILL_REPAIR, 0), 0);
    EXPECT_TRUE(monitorShows("It is beyond repair."));
}

TEST_F(SkillUseTest, SkillsWithoutAUseGiveTheirFixedAnswers)
{
    struct Case {
        int skill;
        int result;
        const char *shown;   // null: nothing
        const char *logged;  // null: nothing
    };

    // Sneak answers 0, and 11 and 12 tell the player what kind of target they need. The number 18
    // lies just past the last skill and gets the same logged answer as 14.
    const Case cases[] = {
        { SKILL_SNEAK, 0, nullptr, nullptr },
        { 11, -1, "Traps need a trap.", nullptr },
        { 12, -1, "Science needs a computer.", nullptr },
        { 14, -1, nullptr, "Nothing to use it on." },
        { 18, -1, nullptr, "Nothing to use it on." },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.skill);
        displayMonitorReset();
        // A new capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        DebugCapture capture;
        EXPECT_EQ(skillUse(gDude, mPatient, test.skill, 0), test.result);
        if (test.shown != nullptr) {
            EXPECT_TRUE(monitorShows(test.shown));
        }
        // Checks both ways: the line must be there where the case names it and absent where it
        // does not.
        EXPECT_EQ(capture.contains("Nothing to use it on."), test.logged != nullptr);
    }
}

// Lockpick leaves locks to their scripts, but on something with no lock at all the player is
// told the skill does nothing there (and a lockpick item is not worn down by it).
TEST_F(SkillUseTest, LockpickOnSomethingWithoutALockSaysSo)
{
    Object *chest = nullptr;
    Object *stone = nullptr;
    ASSERT_EQ(objectCreateWithPid(&chest, addItemProto(ITEM_TYPE_CONTAINER, 10)), 0);
    ASSERT_EQ(objectCreateWithPid(&stone, addItemProto(ITEM_TYPE_MISC, 1)), 0);
    // Of scenery only a door holds a lock.
    auto scenery = [this](int type, std::vector<int> words) {
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.subtype = type;
        fixture.dataWords = words;
        // Stays null if the creation fails. The EXPECT inside does not stop the test, so the null
        // checks after both calls do.
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithPid(&object, addProto(PROTO_TYPE_SCENERY, fixture)), 0);
        return object;
    };
    Object *door = scenery(SCENERY_TYPE_DOOR, { 0, 0 });
    Object *boulder = scenery(SCENERY_TYPE_GENERIC, { 0 });
    ASSERT_NE(door, nullptr);
    ASSERT_NE(boulder, nullptr);

    struct Case {
        const char *name;
        Object *user;
        Object *target;
        int result;
        bool told;
    };

    // Containers and doors can hold a lock, so they answer 0 with no message. Targets without one
    // answer -1, but only to the player: the companion gets 0 and nothing is shown.
    const Case cases[] = {
        { "a chest", gDude, chest, 0, false },
        { "a stone", gDude, stone, -1, true },
        { "a door", gDude, door, 0, false },
        { "a boulder", gDude, boulder, -1, true },
        { "a critter", gDude, mPatient, -1, true },
        { "a stone, by another", mCompanion, stone, 0, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        displayMonitorReset();
        EXPECT_EQ(skillUse(test.user, test.target, 9, 0), test.result);
        EXPECT_EQ(monitorShows("Nothing to use it on."), test.told);
    }
}

TEST_F(SkillUseTest, StealingFollowsTheBonusAndTheCounterRoll)
{
    ProFixture bulky;
    bulky.messageId = 100;
    bulky.subtype = ITEM_TYPE_MISC;
    bulky.size = 3;
    // The size of the item, the knocked-out target and the approach from behind all feed the steal
    // bonus, which comes to 9 with these settings.
    int bulkyPid = addProto(PROTO_TYPE_ITEM, bulky);
    Object *loot = give(mPatient, bulkyPid);
    mPatient->data.critter.results |= 0x01;  // knocked out
    mPatient->rotation = gDude->rotation;    // seen from behind
    ASSERT_FALSE(_is_hit_from_front(gDude, mPatient));

    // Within the first game day the thief's roll is never critical, so the target's
    // counter-roll at (its value - bonus) alone decides: at value 9 it can never succeed, at 109
    // it always does. Any other bonus would let an attempt go the other way.
    auto successes = [&](int trials) {
        int count = 0;
        for (int trial = 0; trial < trials; trial++) {
            // Adds up the results, 1 for a theft and 0 for being caught. A -1 would lower the sum,
            // so a full count also rules out errors.
            count += skillsPerformStealing(gDude, mPatient, loot, false);
        }
        return count;
    };
    setPoints(gDude, SKILL_STEAL, 0);
    // Agility 1 keeps the target's value without points below the 9 needed next, so that the
    // points added are not negative.
    setBase(mPatient, STAT_AGILITY, 1);
    // Points go to 0 first, so the value read in the next line holds the stats' share alone and
    // the difference lands exactly on the wanted value.
    setPoints(mPatient, SKILL_STEAL, 0);
    setPoints(mPatient, SKILL_STEAL, 9 - skillGetValue(mPatient, SKILL_STEAL));
    ASSERT_EQ(skillGetValue(mPatient, SKILL_STEAL), 9);
    // 9 - 9 leaves a chance of 0, which a die of 1 to 100 cannot meet. With a bonus of 8 the
    // chance would be 1, and a target rolling a 1 would catch the thief about ten times in 1000.
    EXPECT_EQ(successes(1000), 1000);
    EXPECT_TRUE(monitorShows("You stole Rock."));
    setPoints(mPatient, SKILL_STEAL, 0);
    setPoints(mPatient, SKILL_STEAL, 109 - skillGetValue(mPatient, SKILL_STEAL));
    ASSERT_EQ(skillGetValue(mPatient, SKILL_STEAL), 109);
    // 109 - 9 leaves a chance of 100, which no die can miss. With a bonus of 10 it would be 99,
    // and about ten thefts in 1000 would get through.
    EXPECT_EQ(successes(1000), 0);
    EXPECT_TRUE(monitorShows("You were caught stealing Rock."));

    // After it, only a critical roll beats a sure counter-roll. A chance of 150 held to 95
    // makes that 4.05 per cent (9.5 uncapped).
    gameTimeSetTime(864000 * 2);
    critterSetBonusStat(gDude, STAT_CRITICAL_CHANCE, 0);
    // With the bonus cleared first, the stat reads as its base, and an equal negative bonus
    // cancels it. What is left of the critical chance then comes from the roll's margin alone.
    critterSetBonusStat(gDude, STAT_CRITICAL_CHANCE, -critterGetStat(gDude, STAT_CRITICAL_CHANCE));
    ASSERT_EQ(critterGetStat(gDude, STAT_CRITICAL_CHANCE), 0);
    setPoints(gDude, SKILL_STEAL, 150 - 9 - skillGetValue(gDude, SKILL_STEAL));
    ASSERT_EQ(skillGetValue(gDude, SKILL_STEAL) + 9, 150);
    // A success is critical with margin / 10 per cent, rounded down. At 95 the margins run from 0
    // to 94, and the tenths add up to 10 x (1 + ... + 8) + 5 x 9 = 405, or 4.05 per cent over 100
    // dice. In 4000 tries that is about 162, well inside 110 to 230, whereas an uncapped 150 would
    // give about 380.
    int count = successes(4000);
    EXPECT_GE(count, 110);
    EXPECT_LE(count, 230);
    critterSetBonusStat(gDude, STAT_CRITICAL_CHANCE, 0);

    // From a companion the player always succeeds; a missing message answers -1.
    ASSERT_EQ(partyMemberAdd(mPatient), 0);
    // Points this low would make an ordinary theft hopeless, so 50 successes in a row can only
    // come from the target being in the party.
    setPoints(gDude, SKILL_STEAL, -100);
    for (int seed = 1; seed <= 50; seed++) {
        randomSeedPrerandom(seed);
        ASSERT_EQ(skillsPerformStealing(gDude, mPatient, loot, false), 1);
    }
    // The flag asks for a different pair of texts than 570 and 571, and SetUp wrote no others for
    // stealing.
    EXPECT_EQ(skillsPerformStealing(gDude, mPatient, loot, true), -1);
}

TEST_F(SkillUseTest, TheUsageRecordShiftsAndRoundTrips)
{
    unsigned int start = gameTimeGetTime();
    for (int use = 0; use < 3; use++) {
        // Spaces the three uses 10 ticks apart, so the slots can be told from each other in the
        // saved bytes.
        gameTimeSetTime(start + 10 * use);
        EXPECT_EQ(skillUpdateLastUse(SKILL_REPAIR), 0);
    }
    EXPECT_EQ(skillUpdateLastUse(SKILL_REPAIR), -1);
    // The oldest use, at start, is one tick short of the limit here. Refused uses must leave no
    // stamp, or the slots checked below would differ.
    gameTimeSetTime(start + 899999);
    EXPECT_EQ(skillUpdateLastUse(SKILL_REPAIR), -1);
    gameTimeSetTime(start + 900000);
    EXPECT_EQ(skillUpdateLastUse(SKILL_REPAIR), 0);
    EXPECT_EQ(skillUpdateLastUse(-1), -1);

    std::vector<unsigned char> bytes = saveBytes("usage.dat", skillsUsageSave);
    // 18 skills with three slots each make 54 words of four bytes.
    ASSERT_EQ(bytes.size(), 54u * 4);
    // Reads one big-endian word; a skill's three slots lie side by side, the oldest first. The
    // casts come before the shifts because a byte of 0x80 or more moved up by 24 would not fit an
    // int.
    auto word = [&](int skill, int slot) {
        size_t at = (size_t)(skill * 3 + slot) * 4;
        return (unsigned)bytes[at] << 24 | (unsigned)bytes[at + 1] << 16
            | (unsigned)bytes[at + 2] << 8 | bytes[at + 3];
    };
    // The use at start has dropped out, the other two have moved down a slot, and the newest has
    // taken the last one.
    EXPECT_EQ(word(SKILL_REPAIR, 0), start + 10);
    EXPECT_EQ(word(SKILL_REPAIR, 1), start + 20);
    EXPECT_EQ(word(SKILL_REPAIR, 2), start + 900000);
    EXPECT_EQ(word(0, 0), 0u);

    skillsReset();
    // Loading into a cleared record and saving it again must give the same bytes, which covers
    // each slot without reading them one by one.
    ASSERT_EQ(loadBytes("usage.dat", bytes, skillsUsageLoad), 0);
    EXPECT_EQ(saveBytes("again.dat", skillsUsageSave), bytes);
    // One word short, which the load must report as -1.
    bytes.resize(53 * 4);
    EXPECT_EQ(loadBytes("short.dat", bytes, skillsUsageLoad), -1);
}

TEST_F(SkillUseTest, GenericResponsesComeFromTheirRanges)
{
    // Replies are drawn at random, so one call proves little; 60 draws are made from each range.
    for (int draw = 0; draw < 60; draw++) {
        std::string first = skillsGetGenericResponse(mCompanion, false);
        // A result of 0 from rfind with start 0 means that the text begins with these words, which
        // fits the replies 1000 to 1005.
        EXPECT_EQ(first.rfind("Generic 100", 0), 0u) << first;
        std::string other = skillsGetGenericResponse(mCompanion, true);
        // 1101 lies within the second range but carries the repair text, so that line is a valid
        // draw too.
        EXPECT_TRUE(other.rfind("Other 110", 0) == 0 || other == "It is beyond repair.") << other;
    }
}

}  // namespace
