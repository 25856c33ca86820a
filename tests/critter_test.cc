/*
 * Drives the critter rules through their public calls: character files, saves, kill counters,
 * names, poison, radiation, death, knockout, healing and sneaking. A test puts the player or a
 * placed critter into a known state, makes one call, then reads the result back from the object,
 * the event queue, the message monitor or the captured debug text. The player, its proto, the
 * event queue and the game settings are shared globals, so loops over cases reset what the
 * previous case left behind. Tests of timed effects empty the queue first, since the delay they
 * check is that of the earliest event of whatever kind. File tests work on raw bytes in the
 * fixture's temporary directory, so they pin the stored layout too.
 */
#include "critter.h"

#include <limits.h>
#include <set>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "db.h"
#include "debug_capture.h"
#include "gcd_writer.h"
#include "memory.h"
#include "rules_fixture.h"

namespace {

// Adds to the rules fixture a sample character file and small readers for state that takes more
// than one call or some bit work to get at.
class CritterTest : public RulesFixture {
protected:
    // The seven primary stats get the distinct values 3 to 9, so a swapped or shifted field shows
    // up in a comparison. Some other fields hold values that loading is expected to replace:
    // resistance 7, body type 4, experience 77 and kill type 5.
    static GcdFixture characterFixture()
    {
        GcdFixture fixture;
        for (int stat = 0; stat < 7; stat++) {
            fixture.critterWords[GcdFixture::baseStatWord(stat)] = 3 + stat;
        }
        fixture.critterWords[GcdFixture::baseStatWord(STAT_AGE)] = 30;
        fixture.critterWords[GcdFixture::baseStatWord(STAT_DAMAGE_RESISTANCE + 5)] = 7;
        fixture.critterWords[GcdFixture::bonusStatWord(STAT_LUCK)] = 2;
        // The critter record is 93 words, 372 bytes, so words 89 to 92 below are its last four and
        // the name follows them in the file.
        fixture.critterWords[71 + 8] = 12;  // sneak skill points
        fixture.critterWords[89] = 4;       // body type
        fixture.critterWords[90] = 77;      // experience value
        fixture.critterWords[91] = 5;       // kill type
        fixture.critterWords[92] = 3;       // damage type
        fixture.name = "Ranger";
        fixture.taggedSkills[0] = 8;
        fixture.taggedSkills[1] = 3;
        fixture.traits[0] = 15;
        fixture.traits[1] = 2;
        fixture.remainingCharacterPoints = 4;
        return fixture;
    }

    // Copies out the whole slot table and picks one entry; -1 means the slot is empty. The slot
    // must lie within 0 to SKILL_TAG_SLOTS - 1, as the index is not checked.
    static int tagged(int slot)
    {
        int slots[SKILL_TAG_SLOTS];
        skillsGetTagged(slots, SKILL_TAG_SLOTS);
        return slots[slot];
    }

    // Looks at the head of the whole queue, not at a type or owner, so a leftover event that is
    // due sooner would be measured instead. The subtraction is unsigned: an event already overdue
    // would come out as a huge delay.
    static unsigned int nextEventDelay()
    {
        return queueGetNextEventTime() - gameTimeGetTime();
    }

    // The animation number sits in bits 16 to 23 of an art id.
    static int animationOf(int fid)
    {
        return (fid & 0xFF0000) >> 16;
    }

    // Events of a type, of any owner; the count keeps them all.
    static int countEvents(int type)
    {
        // Static because the callback captures nothing, and zeroed on each call because it
        // outlives the call. Returning 0 from the callback leaves the event in the queue.
        static int sCount;
        sCount = 0;
        _queue_clear_type(type, [](Object *, void *) {
            sCount++;
            return 0;
        });
        return sCount;
    }
};

// Loads a file built by hand, checks the fields one system at a time, then saves and compares all
// the bytes, which also catches fields that no getter here covers.
TEST_F(CritterTest, CharacterFileReadsBackAndWritesTheSameFields)
{
    GcdFixture fixture = characterFixture();
    std::vector<unsigned char> bytes = gcdFixtureBytes(fixture);
    ASSERT_EQ(bytes.size(), 432u);
    std::string path = mDir.write("ranger.gcd", bytes);

    ASSERT_EQ(gcdLoad(path.c_str()), 0);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 3);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_LUCK), 9);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_LUCK), 2);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_AGE), 30);
    // The file holds 7 here, but loading a player sets this resistance to 100. The body type and
    // experience below likewise come back as 0 instead of 4 and 77, while the damage type is kept.
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_DAMAGE_RESISTANCE + 5), 100);
    EXPECT_EQ(skillGetBaseValue(gDude, SKILL_SNEAK), 12);
    EXPECT_EQ(critterGetBodyType(gDude), 0);
    EXPECT_EQ(critterGetExp(gDude), 0);
    EXPECT_EQ(critterGetDamageType(gDude), 3);
    EXPECT_STREQ(critterGetName(gDude), "Ranger");
    EXPECT_EQ(tagged(0), 8);
    EXPECT_EQ(tagged(1), 3);
    // The sample file leaves slot 2 alone, and an unused slot reads as -1.
    EXPECT_EQ(tagged(2), -1);
    EXPECT_TRUE(traitIsSelected(TRAIT_PRODIGY));
    EXPECT_TRUE(traitIsSelected(TRAIT_NIMBLE));
    EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, 4);

    std::string saved = mDir.file("saved.gcd");
    ASSERT_EQ(gcdSave(saved.c_str()), 0);
    // The save writes what loading put in place, not what the first file held, so the expected
    // bytes take on the four replaced fields: the resistance, body type, experience and kill type.
    fixture.critterWords[GcdFixture::baseStatWord(STAT_DAMAGE_RESISTANCE + 5)] = 100;
    fixture.critterWords[89] = 0;
    fixture.critterWords[90] = 0;
    fixture.critterWords[91] = 0;
    EXPECT_EQ(readFileBytes(saved), gcdFixtureBytes(fixture));
}

// A name of 32 characters fills its 32-byte field and leaves no room for a terminating zero. The
// loader has to end the string itself, giving up the last character.
TEST_F(CritterTest, CharacterFileNameIsCutTo31Characters)
{
    GcdFixture fixture = characterFixture();
    fixture.name = std::string(32, 'x');
    std::string path = mDir.write("long.gcd", gcdFixtureBytes(fixture));
    ASSERT_EQ(gcdLoad(path.c_str()), 0);
    EXPECT_EQ(std::string(critterGetName(gDude)), std::string(31, 'x'));
}

// The 31-character name goes in first so that its tail could still lie behind the short one.
// Without clearing, the file would hold "Al", a zero and then leftover y's.
TEST_F(CritterTest, CharacterFileNameIsPaddedWithZeros)
{
    dudeSetName(std::string(31, 'y').c_str());
    dudeSetName("Al");
    std::string path = mDir.file("short.gcd");
    ASSERT_EQ(gcdSave(path.c_str()), 0);
    std::vector<unsigned char> bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 432u);
    // The name field starts at byte 372, right after the 93 words of the critter record, and is 32
    // bytes long: 2 letters and 30 zeros.
    EXPECT_EQ(std::string(bytes.begin() + 372, bytes.begin() + 404),
        std::string("Al") + std::string(30, '\0'));
}

// Tests both sides of the limits: trait 16 and skill 18 are one past the end, -7 is a negative
// other than the usual -1, and skill 17 is the last valid one. A bad slot becomes empty and the
// rest of the file still loads.
TEST_F(CritterTest, CharacterFileSlotsOutsideTheTablesAreEmpty)
{
    GcdFixture fixture = characterFixture();
    fixture.traits[0] = 16;
    fixture.traits[1] = -7;
    fixture.taggedSkills[0] = 18;
    fixture.taggedSkills[3] = 17;
    std::string path = mDir.write("odd.gcd", gcdFixtureBytes(fixture));
    ASSERT_EQ(gcdLoad(path.c_str()), 0);
    int first;
    int second;
    traitsGetSelected(&first, &second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(tagged(0), -1);
    EXPECT_EQ(tagged(3), 17);
}

// The cuts fall at an empty file, inside the critter record, just before the name, and one byte
// short of the full 432. Even the last must leave the player as it was, so nothing may be applied
// until the whole file has been read.
TEST_F(CritterTest, TruncatedOrMissingCharacterFileFailsAndChangesNothing)
{
    std::vector<unsigned char> bytes = gcdFixtureBytes(characterFixture());
    for (size_t size : { (size_t)0, (size_t)100, (size_t)372, (size_t)431 }) {
        SCOPED_TRACE(size);
        std::string path =
            mDir.write("cut.gcd", std::vector<unsigned char>(bytes.begin(), bytes.begin() + size));
        DebugCapture capture;
        EXPECT_EQ(gcdLoad(path.c_str()), -1);
        EXPECT_TRUE(capture.contains("truncated"));
        // Strength 5 and the name "None" are the fixture's starting values; the file would have
        // given 3 and "Ranger".
        EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 5);
        EXPECT_STREQ(critterGetName(gDude), "None");
        EXPECT_FALSE(traitIsSelected(TRAIT_PRODIGY));
    }
    // A file that cannot be opened gives the same -1 as one that is cut short.
    EXPECT_EQ(gcdLoad(mDir.file("missing.gcd").c_str()), -1);
}

// The name is passed with a backslash while the file was written under a forward slash, so
// start-up has to convert the separator to find it.
TEST_F(CritterTest, PlayerStartUpFromACharacterFile)
{
    mDir.write("premade/player.gcd", gcdFixtureBytes(characterFixture()));
    EXPECT_EQ(_proto_dude_init("premade\\player.gcd"), 0);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 3);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_DAMAGE_RESISTANCE + 5), 100);
    EXPECT_EQ(critterGetExp(gDude), 0);
    // The stored kill type 5 is replaced by 0, read here from the proto because the getter works
    // the player's kill type out from gender.
    EXPECT_EQ(gDudeProto.data.killType, 0);
    EXPECT_STREQ(critterGetName(gDude), "Ranger");
}

// Saves the critter record and the kill counters one after the other into one stream; loading must
// read them in the same order.
TEST_F(CritterTest, PlayerRecordAndKillsSaveAndLoad)
{
    std::string path = mDir.file("slots.sav");
    setBase(gDude, STAT_STRENGTH, 8);
    killsIncByType(4);
    killsIncByType(4);
    killsIncByType(18);
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(critterSave(stream), 0);
    EXPECT_EQ(killsSave(stream), 0);
    fileClose(stream);
    // 4 bytes ahead of the record, the 372-byte critter record, and 19 kill counters of 4 bytes
    // each, 76 in all.
    EXPECT_EQ(readFileBytes(path).size(), 4u + 372u + 76u);

    // Strength and the counters are changed before loading, so the values checked afterwards can
    // only have come from the file.
    setBase(gDude, STAT_STRENGTH, 2);
    critterReset();
    stream = fileOpen(path.c_str(), "rb");
    EXPECT_EQ(critterLoad(stream), 0);
    EXPECT_EQ(killsLoad(stream), 0);
    EXPECT_EQ(killsLoad(stream), -1);  // nothing left: the counters stay
    fileClose(stream);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 8);
    EXPECT_EQ(killsGetByType(4), 2);
    EXPECT_EQ(killsGetByType(18), 1);
}

TEST_F(CritterTest, KillCountersAndKillTypes)
{
    // Valid kill types run from 0 to 18. Outside them an increment fails, a count reads 0, and the
    // texts are empty strings rather than null.
    for (int bad : { -2, -1, 19 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(killsIncByType(bad), -1);
        EXPECT_EQ(killsGetByType(bad), 0);
        EXPECT_STREQ(killTypeGetName(bad), "");
        EXPECT_STREQ(killTypeGetDescription(bad), "");
    }
    EXPECT_STREQ(killTypeGetName(3), "Kind 3");
    EXPECT_EQ(killsIncByType(0), 0);
    EXPECT_EQ(killsGetByType(0), 1);
    // A counter stops where a saved game's record still loads.
    while (killsIncByType(0) == 0) { }
    // The loop above ends only because an increment at the limit fails. It must also leave the
    // counter at the limit.
    EXPECT_EQ(killsGetByType(0), KILLS_MAX);

    // The player's kill type follows gender, 0 or 1, whereas another critter's comes from its
    // proto, 7 in the case below. Null gives -1.
    EXPECT_EQ(critterGetKillType(gDude), 0);
    setBase(gDude, STAT_GENDER, 1);
    EXPECT_EQ(critterGetKillType(gDude), 1);
    EXPECT_EQ(critterGetKillType(placeCritter(addCritterProto(0, 7))), 7);
    EXPECT_EQ(critterGetKillType(nullptr), -1);
}

// Unlike a name read from a character file, which is cut, a name of 32 characters set directly is
// refused and the old one stays.
TEST_F(CritterTest, PlayerNameKeepsAtMost31Characters)
{
    EXPECT_STREQ(critterGetName(gDude), "None");
    EXPECT_EQ(dudeSetName(std::string(31, 'a').c_str()), 0);
    EXPECT_EQ(dudeSetName(std::string(32, 'b').c_str()), -1);
    EXPECT_EQ(std::string(critterGetName(gDude)), std::string(31, 'a'));
    dudeResetName();
    EXPECT_STREQ(critterGetName(gDude), "None");
}

// The message number is 101 plus the script index, so index 1 reads message 102. A critter whose
// message is empty, or that has no script index set, falls back to its proto's name.
TEST_F(CritterTest, CritterNamesComeFromTheScriptsListRow)
{
    int pid = addCritterProto();
    Object *named = placeCritter(pid);
    named->scriptIndex = 1;  // message 102
    EXPECT_STREQ(critterGetName(named), "Sentry Bob");
    Object *empty = placeCritter(pid, 20102);
    empty->scriptIndex = 0;  // message 101 is empty
    EXPECT_STREQ(critterGetName(empty), "Guard");
    EXPECT_STREQ(critterGetName(placeCritter(pid, 20104)), "Guard");
}

// Only a gain is cut by resistance. With 20 percent, a dose of 10 adds 10 - 2 = 8 to the 10
// already there, making 18; the later -8 is taken in full, back to 10.
TEST_F(CritterTest, PoisonGainIsCutByResistance)
{
    setBase(gDude, STAT_ENDURANCE, 4);  // poison resistance 20
    gDude->data.critter.poison = 10;
    EXPECT_EQ(critterAdjustPoison(gDude, 10), 0);
    EXPECT_EQ(critterGetPoison(gDude), 18);
    // The delay shrinks as the level rises and fits 10 * (505 - 5 * level): at 18 that is 10 * 415
    // = 4150.
    EXPECT_EQ(nextEventDelay(), 4150u);
    EXPECT_TRUE(monitorShows("You are poisoned"));

    // One event at a time: a new dose replaces the pending one.
    EXPECT_EQ(critterAdjustPoison(gDude, -8), 0);
    EXPECT_EQ(critterGetPoison(gDude), 10);
    EXPECT_EQ(countEvents(EVENT_TYPE_POISON), 1);
    EXPECT_TRUE(monitorShows("Poison fades"));

    // More cure than poison stops at 0 instead of going negative.
    EXPECT_EQ(critterAdjustPoison(gDude, -30), 0);
    EXPECT_EQ(critterGetPoison(gDude), 0);
    EXPECT_TRUE(monitorShows("You feel better"));

    // Poison and radiation are kept for the player alone; for another critter both calls fail and
    // change nothing.
    Object *critter = placeCritter(addCritterProto());
    EXPECT_EQ(critterAdjustPoison(critter, 10), -1);
    EXPECT_EQ(critterAdjustRadiation(critter, 10), -1);
    EXPECT_EQ(critterGetPoison(critter), 0);
}

// A tick takes 2 off the level, not below 0, and 1 hit point, even when the level is already 0. It
// queues another only while poison remains: 10 becomes 8, due in 10 * (505 - 40) = 4650, while 2
// becomes 0 and nothing follows.
TEST_F(CritterTest, PoisonTicks)
{
    struct Case {
        int poison;
        int after;
        bool queued;
        unsigned int delay;
    };

    for (Case c : { Case { 2, 0, false, 0 }, Case { 1, 0, false, 0 }, Case { 10, 8, true, 4650 },
             Case { 150, 148, true, 0 }, Case { 0, 0, false, 0 } }) {
        SCOPED_TRACE(c.poison);
        // Drops the event queued by the previous case, which would otherwise be counted too. The
        // level is then set directly, so neither resistance nor the queueing done by an adjustment
        // plays a part.
        queueExit();
        gDude->data.critter.poison = c.poison;
        int hitPoints = critterGetHitPoints(gDude);
        EXPECT_EQ(poisonEventProcess(gDude, nullptr), 0);
        EXPECT_EQ(critterGetPoison(gDude), c.after);
        EXPECT_EQ(critterGetHitPoints(gDude), hitPoints - 1);
        EXPECT_EQ(countEvents(EVENT_TYPE_POISON), c.queued ? 1 : 0);
        if (c.queued) {
            // Above level 100 the next tick is due at once.
            EXPECT_EQ(nextEventDelay(), c.delay);
        }
    }
    EXPECT_TRUE(monitorShows("Poison hurts"));

    // Low hit points stop the run, and the next dose waits a tick however high the level: due
    // at once, the ticker would run doses for ever.
    for (int poison : { 150, INT_MAX }) {
        SCOPED_TRACE(poison);
        queueExit();
        // The tick brings 6 hit points down to 5, which is low enough for the result to be 1, the
        // value that stops the run. At level 150 the usual delay would be 0; here it has to be 1.
        gDude->data.critter.hitPoints = 6;
        gDude->data.critter.poison = poison;
        EXPECT_EQ(poisonEventProcess(gDude, nullptr), 1);
        EXPECT_EQ(countEvents(EVENT_TYPE_POISON), 1);
        EXPECT_EQ(nextEventDelay(), 1u);
    }
}

// Endurance 5 gives 10 percent resistance, so 100 adds 90. The dose also sets the irradiated
// state, which the later radiation check clears; a negative amount is not cut and stops at 0.
TEST_F(CritterTest, RadiationDoseIsCutByResistanceAndMarksThePlayer)
{
    setBase(gDude, STAT_ENDURANCE, 5);  // radiation resistance 10
    EXPECT_EQ(critterAdjustRadiation(gDude, 100), 0);
    EXPECT_EQ(critterGetRadiation(gDude), 90);
    EXPECT_TRUE(dudeHasState(DUDE_STATE_IRRADIATED));
    EXPECT_TRUE(monitorShows("A big dose"));
    EXPECT_EQ(critterAdjustRadiation(gDude, -200), 0);
    EXPECT_EQ(critterGetRadiation(gDude), 0);
}

// Scripts reach these with any value: the sums hold at the int range rather than wrap.
TEST_F(CritterTest, ExtremeAdjustmentsSaturate)
{
    setBase(gDude, STAT_ENDURANCE, 5);
    // After resistance the first dose is about nine tenths of INT_MAX, so it fits. The second
    // would pass the limit and has to be held there.
    EXPECT_EQ(critterAdjustRadiation(gDude, INT_MAX), 0);
    EXPECT_EQ(critterAdjustRadiation(gDude, INT_MAX), 0);
    EXPECT_EQ(critterGetRadiation(gDude), INT_MAX);
    EXPECT_EQ(critterAdjustRadiation(gDude, INT_MIN), 0);
    EXPECT_EQ(critterGetRadiation(gDude), 0);

    EXPECT_EQ(critterAdjustPoison(gDude, INT_MAX), 0);
    // Only the sign is checked for poison, as a wrapped sum would come out negative.
    EXPECT_GT(critterGetPoison(gDude), 0);
    EXPECT_EQ(critterAdjustPoison(gDude, INT_MAX), 0);
    EXPECT_GT(critterGetPoison(gDude), 0);
    EXPECT_EQ(critterAdjustPoison(gDude, INT_MIN), 0);
    EXPECT_EQ(critterGetPoison(gDude), 0);

    Object *critter = placeCritter(addCritterProto());
    // Hit points have no floor at 0. The second change reaches a critter that is already dead and
    // still ends at INT_MIN, not at a wrapped positive number.
    EXPECT_EQ(critterAdjustHitPoints(critter, INT_MIN), 0);
    EXPECT_TRUE(critterIsDead(critter));
    EXPECT_EQ(critterAdjustHitPoints(critter, INT_MIN), 0);
    EXPECT_EQ(critterGetHitPoints(critter), INT_MIN);
}

// The radiation level sets a base effect and an endurance roll decides whether it rises by one:
// radiation 100 gives 1, or 2 on a failed roll. The effect is queued only if it is worse than one
// already pending.
TEST_F(CritterTest, RadiationCheckQueuesOnlyAWorseEffect)
{
    struct Level {
        int level;
        unsigned int delay;
    };

    // Makes one check from a clean queue and returns the queued effect with its delay, or zeros if
    // nothing was queued. Emptying the queue matters, since an earlier pending effect would block
    // an equal or milder one.
    auto check = [&](int endurance, int radiation) {
        queueExit();
        setBase(gDude, STAT_ENDURANCE, endurance);
        gDude->data.critter.radiation = radiation;
        dudeEnableState(DUDE_STATE_IRRADIATED);
        EXPECT_EQ(_critter_check_rads(gDude), 0);
        EXPECT_FALSE(dudeHasState(DUDE_STATE_IRRADIATED));
        RadiationEvent *event = (RadiationEvent *)queueFindFirstEvent(gDude, EVENT_TYPE_RADIATION);
        return event != nullptr ? Level { event->radiationLevel, nextEventDelay() } : Level {};
    };

    // Endurance 10 passes every roll at dose 1; endurance 1 fails all rolls but a 1.
    std::set<int> seen;
    for (int seed = 1; seed <= 40; seed++) {
        randomSeedPrerandom(seed);
        EXPECT_EQ(check(10, 100).level, 1);
        // The same seed again, so both endurance values face the same random sequence.
        randomSeedPrerandom(seed);
        Level level = check(1, 100);
        EXPECT_TRUE(level.level == 1 || level.level == 2);
        // The effect arrives after 4 to 18 times 36000 ticks, that is 144000 to 648000.
        EXPECT_GE(level.delay, 36000u * 4);
        EXPECT_LE(level.delay, 36000u * 18);
        seen.insert(level.level);
    }
    // Either level is accepted for a single seed, so this makes sure that a failed roll did turn
    // up among the 40.
    EXPECT_TRUE(seen.count(2) == 1);
    // At dose 5 the endurance modifier -8 fails every roll of endurance 5.
    EXPECT_EQ(check(5, 1000).level, 6);

    // A pending effect 2 and the same dose with a failed roll: nothing more is queued.
    queueExit();
    // Allocated with internal_malloc because it is handed to the queue; the test does not free it
    // afterwards.
    RadiationEvent *pending = (RadiationEvent *)internal_malloc(sizeof(RadiationEvent));
    *pending = { 2, 0 };
    ASSERT_EQ(queueAddEvent(100, gDude, pending, EVENT_TYPE_RADIATION), 0);
    setBase(gDude, STAT_ENDURANCE, 1);
    gDude->data.critter.radiation = 100;
    dudeEnableState(DUDE_STATE_IRRADIATED);
    // No seed is needed here: the roll can give only effect 1 or 2, and neither is worse than the
    // pending 2.
    EXPECT_EQ(_critter_check_rads(gDude), 0);
    EXPECT_EQ(queueFindFirstEvent(gDude, EVENT_TYPE_RADIATION), pending);
    EXPECT_EQ(queueFindNextEvent(gDude, EVENT_TYPE_RADIATION), nullptr);
}

// An arriving effect lowers hit points and stats at once and queues its own recovery, an event of
// the same level marked as healing. Processing that event adds the same amounts back.
TEST_F(CritterTest, RadiationEffectAndItsRecovery)
{
    int hitPoints = critterGetHitPoints(gDude);
    RadiationEvent arrival = { 4, 0 };
    EXPECT_EQ(radiationEventProcess(gDude, &arrival), 1);
    EXPECT_EQ(critterGetHitPoints(gDude), hitPoints - 5);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), -2);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), -2);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_HEALING_RATE), -5);
    EXPECT_TRUE(monitorShows("Rad effect 4"));

    RadiationEvent *recovery = (RadiationEvent *)queueFindFirstEvent(gDude, EVENT_TYPE_RADIATION);
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->radiationLevel, 4);
    EXPECT_EQ(recovery->isHealing, 1);
    // 168 times 36000 ticks.
    EXPECT_EQ(nextEventDelay(), 6048000u);

    // Copied before the queue is emptied, because the event's data belongs to the queue and must
    // not be used once it is gone.
    RadiationEvent healing = *recovery;
    queueExit();
    EXPECT_EQ(radiationEventProcess(gDude, &healing), 1);
    EXPECT_EQ(critterGetHitPoints(gDude), hitPoints);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), 0);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_HEALING_RATE), 0);
    // A recovery queues nothing further, so the cycle ends here.
    EXPECT_TRUE(queueIsEmpty());
}

// Effects do not add up. Level 2 takes 1 from strength; when level 3 arrives that point is given
// back before its own is taken, so strength stays at -1 instead of reaching -2, and only the
// recovery of level 3 remains queued.
TEST_F(CritterTest, ANewEffectTakesBackThePendingOne)
{
    RadiationEvent first = { 2, 0 };
    radiationEventProcess(gDude, &first);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), -1);
    RadiationEvent second = { 3, 0 };
    radiationEventProcess(gDude, &second);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), -1);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), -1);
    RadiationEvent *recovery = (RadiationEvent *)queueFindFirstEvent(gDude, EVENT_TYPE_RADIATION);
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->radiationLevel, 3);
    EXPECT_EQ(queueFindNextEvent(gDude, EVENT_TYPE_RADIATION), nullptr);
}

// Effect 6 kills a player of strength 5. The capture has to exist before the event is processed,
// since the death text is written during that call. The value 2 in the quit flag marks the
// player's death.
TEST_F(CritterTest, ASevereEffectCanKill)
{
    setBase(gDude, STAT_STRENGTH, 5);
    RadiationEvent arrival = { 6, 0 };
    DebugCapture capture;
    radiationEventProcess(gDude, &arrival);
    EXPECT_TRUE(capture.contains("Rads killed you"));  // the death dialog's text
    EXPECT_TRUE(critterIsDead(gDude));
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

TEST_F(CritterTest, RadiationEventRecordsRefuseUnknownLevels)
{
    struct Case {
        std::vector<unsigned char> bytes;
        int result;
    };

    // A record is two big-endian ints, the level and the healing flag. Level 6 is the highest
    // accepted; 7, -1 and a record that ends inside its second int are refused.
    const Case cases[] = {
        { { 0, 0, 0, 6, 0, 0, 0, 1 }, 0 },
        { { 0, 0, 0, 7, 0, 0, 0, 1 }, -1 },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }, -1 },
        { { 0, 0, 0, 1, 0, 0 }, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        std::string path = mDir.write("event.sav", c.bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        void *data = nullptr;
        EXPECT_EQ(radiationEventRead(stream, &data), c.result);
        fileClose(stream);
        // A record that was read must be written back byte for byte. The reader allocated it, so
        // the test frees it.
        if (c.result == 0) {
            std::string out = mDir.file("event.out");
            stream = fileOpen(out.c_str(), "wb");
            EXPECT_EQ(radiationEventWrite(stream, data), 0);
            fileClose(stream);
            EXPECT_EQ(readFileBytes(out), c.bytes);
            internal_free(data);
        }
    }
}

// With a death animation of -1 the body's art follows from its current animation; otherwise the
// requested one is used if the art exists. Lying flat and no longer blocking go together, and the
// proto flag against flattening prevents both.
TEST_F(CritterTest, KillChoosesTheDeathArtAndLaysTheBodyDown)
{
    struct Case {
        const char *name;
        int flags;
        int animation;
        int results;
        int deathAnimation;
        int violence;
        int expected;
        bool flat;
    };

    // Falls 20 and 21 both end in 48 here, the second because art 49 is missing. For a missing
    // death art the substitute depends on the violence setting: 62 at level 3, 48 at level 0.
    const Case cases[] = {
        { "fall 21 without art 49", 0, 21, 0, -1, 3, 48, true },
        { "upright body", CRITTER_FLAG_NO_FLATTEN, 21, 0, -1, 3, 48, false },
        { "fall 20", 0, 20, 0, -1, 3, 48, true },
        { "knocked down keeps its art", 0, 0, CRITTER_RESULT_KNOCKED_DOWN, -1, 3, 0, true },
        { "already dead", 0, 50, 0, -1, 3, 50, true },
        { "no art for the death", 0, 0, 0, 55, 3, 62, true },
        { "no art, low violence", 0, 0, 0, 55, 0, 48, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.preferences.violence_level = c.violence;
        Object *critter = placeCritter(addCritterProto(c.flags));
        critter->fid = buildFid(OBJ_TYPE_CRITTER, 1, c.animation, 0, 0);
        critter->data.critter.results = c.results;
        // A frame other than 0, so that the reset by the kill can be seen.
        critter->frame = 3;
        critterKill(critter, c.deathAnimation, true);
        EXPECT_EQ(animationOf(critter->fid), c.expected);
        EXPECT_EQ(critter->frame, 0);
        EXPECT_EQ((critter->flags & OBJECT_FLAT) != 0, c.flat);
        EXPECT_EQ((critter->flags & OBJECT_NO_BLOCK) != 0, c.flat);
        EXPECT_TRUE(critterIsDead(critter));
        EXPECT_EQ(critter->data.critter.hitPoints, 0);
        // The death of another critter must not end the game; only the player's, at the end of
        // this test, sets the flag to 2.
        EXPECT_EQ(_game_user_wants_to_quit, 0);
    }

    DebugCapture capture;
    critterKill(placeCritter(addCritterProto()), 70, false);
    EXPECT_TRUE(capture.contains("death_frame out of range"));

    critterKill(gDude, -1, false);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

// Of the two item kinds carried, the stack of two hidden items is destroyed and the three rocks
// stay for looting, leaving one inventory entry. Events of type 0 go with the critter, but the
// knockout event stays queued.
TEST_F(CritterTest, KillDropsHiddenItemsDrugEventsAndTheScript)
{
    Object *critter = placeCritter(addCritterProto());
    int rock = addItemProto(ITEM_TYPE_MISC, 1);
    ProFixture hidden;
    hidden.messageId = 100;
    hidden.subtype = ITEM_TYPE_MISC;
    hidden.extendedFlags = 0x08000000;  // a hidden item
    give(critter, addProto(PROTO_TYPE_ITEM, hidden), 2);
    give(critter, rock, 3);
    ASSERT_EQ(queueAddEvent(10, critter, nullptr, 0), 0);
    ASSERT_EQ(queueAddEvent(10, critter, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    critter->sid = 0x4000001;
    critterKill(critter, -1, false);
    EXPECT_EQ(critter->data.inventory.length, 1);
    EXPECT_EQ(critter->data.inventory.items[0].quantity, 3);
    EXPECT_EQ(critter->sid, -1);
    EXPECT_EQ(countEvents(0), 0);
    EXPECT_EQ(countEvents(EVENT_TYPE_KNOCKOUT), 1);

    // Items, scenery and the rest are not critters.
    Object *item = give(gDude, rock);
    critterKill(item, -1, false);
    EXPECT_FALSE(critterIsDead(item));
}

// A gain stops at the maximum, and losing exactly that many points brings the critter to 0, which
// kills it through the same call. An object that is not a critter is refused and reads as 0 hit
// points.
TEST_F(CritterTest, HitPointsAreCappedAndZeroKills)
{
    Object *critter = placeCritter(addCritterProto());
    int maximum = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    EXPECT_EQ(critterAdjustHitPoints(critter, 100), 0);
    EXPECT_EQ(critterGetHitPoints(critter), maximum);
    EXPECT_EQ(critterAdjustHitPoints(critter, -maximum), 0);
    EXPECT_TRUE(critterIsDead(critter));
    EXPECT_NE(critter->data.critter.results & CRITTER_RESULT_DEAD, 0);
    Object *item = give(gDude, addItemProto(ITEM_TYPE_MISC, 1));
    EXPECT_EQ(critterAdjustHitPoints(item, 5), -1);
    EXPECT_EQ(critterGetHitPoints(item), 0);
}

TEST_F(CritterTest, Predicates)
{
    Object *critter = placeCritter(addCritterProto(0x20));
    EXPECT_TRUE(critterIsActive(critter));
    EXPECT_FALSE(critterIsCrippled(critter));
    EXPECT_FALSE(_critter_is_prone(critter));
    EXPECT_TRUE(_critter_flag_check(critter->pid, 0x20));
    EXPECT_FALSE(_critter_flag_check(critter->pid, 0x800));
    EXPECT_FALSE(_critter_flag_check(-1, 0x20));

    struct Case {
        int results;
        int cost;
    };

    // One crippled leg multiplies the cost by 4 and two by 8: a base of 2 becomes 8, then 16.
    for (Case c : { Case { 0, 2 }, Case { CRITTER_RESULT_CRIPPLED_LEFT_LEG, 8 },
             Case { CRITTER_RESULT_CRIPPLED_RIGHT_LEG, 8 },
             Case { CRITTER_RESULT_CRIPPLED_LEFT_LEG | CRITTER_RESULT_CRIPPLED_RIGHT_LEG, 16 } }) {
        SCOPED_TRACE(c.results);
        critter->data.critter.results = c.results;
        EXPECT_EQ(critterGetMovementPointCostAdjustedForCrippledLegs(critter, 2), c.cost);
        EXPECT_EQ(critterIsCrippled(critter), c.results != 0);
    }

    critter->data.critter.results = CRITTER_RESULT_KNOCKED_OUT;
    EXPECT_FALSE(critterIsActive(critter));
    EXPECT_TRUE(_critter_is_prone(critter));
    critter->data.critter.results = 0;
    // The result bits are clear now, so it is the art alone, a body in animation 49, that makes
    // the critter count as prone.
    critter->fid = buildFid(OBJ_TYPE_CRITTER, 1, 49, 0, 0);
    EXPECT_TRUE(_critter_is_prone(critter));

    critter->data.critter.maneuver = 0x04;
    EXPECT_TRUE(critterIsFleeing(critter));
    EXPECT_FALSE(critterIsFleeing(nullptr));

    DebugCapture capture;
    EXPECT_EQ(critterGetBodyType(nullptr), 0);
    EXPECT_TRUE(capture.contains("pobj was NULL"));
}

// Outside combat a knocked-out critter gets up immediately. During combat the event only sets bit
// 0x01 of the maneuver, and the critter stays down until _critter_wake_clear runs.
TEST_F(CritterTest, KnockoutEndsInAStandUpOrWaitsForTheTurn)
{
    Object *critter = placeCritter(addCritterProto());
    critter->data.critter.results = CRITTER_RESULT_KNOCKED_OUT;
    EXPECT_EQ(knockoutEventProcess(critter, nullptr), 0);
    // Outside combat it stands up at once, and standing up clears the knocked-down bit.
    EXPECT_EQ(critter->data.critter.results, 0);
    EXPECT_EQ(critter->data.critter.maneuver, 0);

    critter->data.critter.results = CRITTER_RESULT_KNOCKED_OUT;
    gCombatState = 0x03;
    EXPECT_EQ(knockoutEventProcess(critter, nullptr), 0);
    EXPECT_EQ(critter->data.critter.maneuver & 0x01, 0x01);

    // A lying critter with 2 in bits 12 to 15 of its art id. Waking it must change only the
    // animation, back to standing, and keep that field.
    critter->fid = buildFid(OBJ_TYPE_CRITTER, 1, 20, 2, 0);
    EXPECT_EQ(_critter_wake_clear(critter, nullptr), 0);
    EXPECT_EQ(critter->data.critter.results & 0x03, 0);
    EXPECT_EQ(animationOf(critter->fid), 0);
    EXPECT_EQ((critter->fid & 0xF000) >> 12, 2);
}

TEST_F(CritterTest, HealingByHoursAndResting)
{
    Object *critter = placeCritter(addCritterProto());
    int maximum = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    critter->data.critter.hitPoints = 1;
    critter->data.critter.maneuver = 0x04;
    // Four hours add 14 points, from 1 to 15, and healing also ends fleeing. The 300 hours below
    // would go far past the maximum and stop there.
    EXPECT_EQ(_critter_heal_hours(critter, 4), 0);
    EXPECT_EQ(critterGetHitPoints(critter), 15);
    EXPECT_FALSE(critterIsFleeing(critter));
    EXPECT_EQ(_critter_heal_hours(critter, 300), 0);
    EXPECT_EQ(critterGetHitPoints(critter), maximum);

    EXPECT_TRUE(_critter_can_obj_dude_rest());
    // A living critter that was last hit by the player keeps the player from resting.
    critter->data.critter.whoHitMe = gDude;
    EXPECT_FALSE(_critter_can_obj_dude_rest());
    critter->data.critter.hitPoints = 0;  // the dead do not count
    EXPECT_TRUE(_critter_can_obj_dude_rest());
}

// The victim must be a critter, and so must the attacker unless it is null, which clears the
// record. A refused call returns -1.
TEST_F(CritterTest, WhoHitMe)
{
    Object *victim = placeCritter(addCritterProto());
    Object *attacker = placeCritter(addCritterProto(), 20102);
    attacker->data.critter.team = 1;
    Object *rock = give(gDude, addItemProto(ITEM_TYPE_MISC, 1));
    EXPECT_EQ(_critter_set_who_hit_me(nullptr, attacker), -1);
    EXPECT_EQ(_critter_set_who_hit_me(victim, rock), -1);
    EXPECT_EQ(_critter_set_who_hit_me(victim, attacker), 0);
    EXPECT_EQ(victim->data.critter.whoHitMe, attacker);
    EXPECT_EQ(_critter_set_who_hit_me(victim, nullptr), 0);
    EXPECT_EQ(victim->data.critter.whoHitMe, nullptr);
}

// A successful roll holds for 600 ticks whatever the skill. After a failure the next check comes
// sooner the higher the skill, from 600 ticks at 80 or less down to 100 above 250.
TEST_F(CritterTest, SneakChecksComeSoonerAfterAFailureWithMoreSkill)
{
    static int sRoll;
    // The probe replaces the skill roll with a fixed result. It captures nothing, so the result is
    // passed through a static.
    skillsSetRollProbe([](Object *, int, int, int *) { return sRoll; });

    struct Case {
        int skill;
        int roll;
        unsigned int delay;
        bool working;
    };

    // The failing cases lie at the edges of the bands: 250 and 201 share a delay of 120 while 251
    // gets 100, and 81 gets 400 while 80 gets 600.
    const Case cases[] = {
        { 300, ROLL_SUCCESS, 600, true },
        { 10, ROLL_CRITICAL_SUCCESS, 600, true },
        { 251, ROLL_FAILURE, 100, false },
        { 250, ROLL_FAILURE, 120, false },
        { 201, ROLL_FAILURE, 120, false },
        { 171, ROLL_CRITICAL_FAILURE, 150, false },
        { 136, ROLL_FAILURE, 200, false },
        { 101, ROLL_FAILURE, 300, false },
        { 81, ROLL_FAILURE, 400, false },
        { 80, ROLL_FAILURE, 600, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skill);
        // Leaves sneaking from the previous case, which also removes its queued check; otherwise
        // the toggle below would switch sneaking off.
        dudeDisableState(DUDE_STATE_SNEAKING);
        EXPECT_TRUE(queueIsEmpty());
        // The stored points that give the case's skill value.
        gDudeProto.data.skills[SKILL_SNEAK] = 0;
        // With no stored points the skill value is what the stats alone give, so the difference is
        // what must be stored. If the stats gave 25, skill 80 would need 55; low cases may need a
        // negative number.
        gDudeProto.data.skills[SKILL_SNEAK] = c.skill - skillGetValue(gDude, SKILL_SNEAK);
        sRoll = c.roll;
        EXPECT_EQ(dudeToggleState(DUDE_STATE_SNEAKING), 0);
        EXPECT_TRUE(dudeHasState(DUDE_STATE_SNEAKING));
        // Sneaking can be switched on and yet not be working: the state stays set after a failed
        // roll, and only this result tells them apart.
        EXPECT_EQ(dudeIsSneaking(), c.working);
        EXPECT_EQ(nextEventDelay(), c.delay);
    }

    sRoll = ROLL_SUCCESS;
    queueExit();
    EXPECT_EQ(sneakEventProcess(gDude, nullptr), 0);
    EXPECT_TRUE(dudeIsSneaking());
    // Ends sneaking altogether: the state, the working flag and the check queued by the event just
    // processed.
    EXPECT_EQ(_critter_sneak_clear(gDude, nullptr), 1);
    EXPECT_FALSE(dudeHasState(DUDE_STATE_SNEAKING));
    EXPECT_FALSE(dudeIsSneaking());
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(CritterTest, ResetMatchesAFreshStart)
{
    dudeSetName("Someone");
    killsIncByType(3);
    critterReset();
    EXPECT_STREQ(critterGetName(gDude), "None");
    for (int type = 0; type < KILL_TYPE_COUNT; type++) {
        EXPECT_EQ(killsGetByType(type), 0);
    }
    // Called twice because a second exit, with nothing left to release, has to be harmless.
    critterExit();
    critterExit();
}

}  // namespace

namespace {

// A character file or save may hold a bonus near the ends of an int: the effect's change and its
// recovery stop there rather than wrap.
TEST_F(CritterTest, RadiationChangesStopAtTheEndsOfAnInt)
{
    // Recovery from effect 4 gives 2 points of strength back. INT_MAX - 1 plus 2 would pass the
    // end by one, so the bonus is held at INT_MAX.
    critterSetBonusStat(gDude, STAT_STRENGTH, INT_MAX - 1);
    RadiationEvent recovery = { 4, 1 };
    radiationEventProcess(gDude, &recovery);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), INT_MAX);
    queueExit();
    RadiationEvent arrival = { 4, 0 };
    // The same at the other end: INT_MIN + 1 less 2 would wrap to a large positive bonus, so both
    // stats must stop at INT_MIN.
    critterSetBonusStat(gDude, STAT_STRENGTH, INT_MIN + 1);
    critterSetBonusStat(gDude, STAT_AGILITY, INT_MIN + 1);
    radiationEventProcess(gDude, &arrival);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), INT_MIN);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), INT_MIN);
    queueExit();
    // Puts the bonuses back to 0 so that the extreme values do not stay on the shared player.
    critterSetBonusStat(gDude, STAT_STRENGTH, 0);
    critterSetBonusStat(gDude, STAT_AGILITY, 0);
}

}  // namespace
