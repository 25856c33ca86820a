// Drugs: immediate and delayed changes, dose limits, addiction, withdrawals, the cure, what
// leaving a map does to the events, and their save records.
#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "critter.h"
#include "db.h"
#include "debug_capture.h"
#include "item_world_fixture.h"
#include "memory.h"
#include "queue.h"
#include "random_draws.h"

namespace {

constexpr int kPidLimited = 87;    // row 1: variable 22, at most 4 doses pending
constexpr int kPidFirstRow = 106;  // row 0: variable 21
constexpr int kPidCured = 259;     // variable 296
constexpr int kPidCure = 260;
constexpr int kPidPlain = 140;  // no row
// A container stands for an owner that is not a critter.
constexpr int kPidBox = 141;
constexpr int kGvarLimited = 22;
constexpr int kGvarFirstRow = 21;
constexpr int kGvarCured = 296;
constexpr int kStateAddicted = 4;
constexpr int kWithdrawalPerk = 55;  // rankless: intelligence -3, agility -2
constexpr int kCuredPerk = 70;       // rankless: strength and perception -1
constexpr int kAddictionProneTrait = 11;
constexpr int kDrugResistantTrait = 12;
constexpr int kResistancePerk = 42;

// A drug prototype's 17 words.
struct DrugWords {
    // The three slots of stats and amounts run in parallel, and -1 marks an unused slot. A first
    // stat of -2 makes the first two amounts the bounds of a random amount for the second stat.
    std::vector<int> stats = { -1, -1, -1 };
    std::vector<int> amounts = { 0, 0, 0 };
    // Delays and the onset are in minutes, at 600 ticks each. Both delays count from the moment
    // the drug is taken.
    int delay1 = 0;
    std::vector<int> amounts1 = { 0, 0, 0 };
    int delay2 = 0;
    std::vector<int> amounts2 = { 0, 0, 0 };
    // A percentage, rolled against 1 to 100. The default of 0 keeps addiction out of the tests
    // that are not about it.
    int chance = 0;
    int perk = kWithdrawalPerk;
    int onset = 60;

    // The order here is the order in the prototype, so it must not change: 3 stats, 3 amounts, a
    // delay, 3 amounts, a delay, 3 amounts, then chance, perk and onset, which makes 17.
    std::vector<int> words() const
    {
        std::vector<int> all = stats;
        all.insert(all.end(), amounts.begin(), amounts.end());
        all.push_back(delay1);
        all.insert(all.end(), amounts1.begin(), amounts1.end());
        all.push_back(delay2);
        all.insert(all.end(), amounts2.begin(), amounts2.end());
        all.insert(all.end(), { chance, perk, onset });
        return all;
    }
};

// A dose passes through _item_d_take_drug, which changes stats at once and queues the later
// changes and any withdrawal as events. Tests either let time pass so the queue runs those events
// or hand an event straight to its process function. The player's bonus stats, drug variables,
// traits and queue are shared, so steps that build on each other clear what the last one left.
class ItemDrugTest : public ItemWorldFixture {
protected:
    void SetUp() override
    {
        ItemWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writeItem(kPidBox, ITEM_TYPE_CONTAINER, 1, { 10 });
        mCritter = placeCritter(addCritterProto());
    }

    // Only writes the prototype; a copy that is already loaded does not change.
    void writeDrug(int pid, const DrugWords &drug)
    {
        writeItem(pid, ITEM_TYPE_DRUG, 1, drug.words());
    }

    // A drug of the pid, with its prototype written anew.
    Object *drug(int pid, const DrugWords &words)
    {
        writeDrug(pid, words);
        // Loaded prototypes are dropped between writing and making the object. Without this, a
        // loop that reuses one pid with new words would go on reading the first case's drug.
        protoExit();
        EXPECT_EQ(protoInit(), 0);
        return make(pid);
    }

    // A seed whose first randomBetween(low, high) gives the value.
    static int seedDrawing(int low, int high, int value)
    {
        // The callers ignore the returned seed and rely on this call to leave the generator ready,
        // so nothing else may draw before the step under test.
        return randomSeedForDraws({ { low, high, value } });
    }

    static unsigned int nextEventDelay()
    {
        // Measures from now to the earliest event of any owner, so it says something about one
        // critter only while no other has an earlier event. The queue must not be empty.
        return queueGetNextEventTime() - gameTimeGetTime();
    }

    static AddictionEvent *firstWithdrawal(Object *owner)
    {
        // Gives null when none is pending. The event still belongs to the queue, so the pointer is
        // good only until that event runs or is removed.
        return (AddictionEvent *)queueFindFirstEvent(owner, EVENT_TYPE_WITHDRAWAL);
    }

    Object *mCritter = nullptr;
};

TEST_F(ItemDrugTest, ImmediateChangesAreShownToThePlayer)
{
    struct Case {
        const char *name;
        int amount;
        const char *message;
    };

    const Case cases[] = {
        { "rise", 2, "You gained 2 Strength." },
        { "fall", -1, "You lost 1 Strength." },
        { "nothing", 0, "Nothing happens." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrugWords words;
        words.stats = { STAT_STRENGTH, -1, -1 };
        words.amounts = { c.amount, 0, 0 };
        Object *item = drug(kPidPlain, words);
        // Doses add to the bonus, so each case has to start from zero for the bonus to equal its
        // own amount.
        gDudeProto.data.bonusStats[STAT_STRENGTH] = 0;
        displayMonitorReset();
        EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
        EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), c.amount);
        EXPECT_TRUE(monitorShows(c.message));
        // With no later amounts there is nothing to wait for, and the drug must leave no empty
        // event behind.
        EXPECT_TRUE(queueIsEmpty());
        objectDestroy(item, nullptr);
    }
    gDudeProto.data.bonusStats[STAT_STRENGTH] = 0;
}

TEST_F(ItemDrugTest, ARandomFirstAmountLiesBetweenTheTwoAmounts)
{
    DrugWords words;
    words.stats = { -2, STAT_LUCK, -1 };
    words.amounts = { 3, 8, 0 };
    Object *item = drug(kPidPlain, words);
    for (int value : { 3, 5, 8 }) {
        SCOPED_TRACE(value);
        // The critter's bonus lives in its prototype and adds up over doses. Without clearing it,
        // the dose of 5 after the dose of 3 would read as 8.
        mCritter->data.critter.results = 0;
        Proto *proto;
        ASSERT_EQ(protoGetProto(mCritter->pid, &proto), 0);
        proto->critter.data.bonusStats[STAT_LUCK] = 0;
        // The values 3 and 8 are the bounds themselves, so both ends must be reachable.
        seedDrawing(3, 8, value);
        EXPECT_EQ(_item_d_take_drug(mCritter, item), 1);
        EXPECT_EQ(critterGetBonusStat(mCritter, STAT_LUCK), value);
    }
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, LaterChangesComeAfterTheirDelays)
{
    DrugWords words;
    words.stats = { STAT_AGILITY, STAT_LUCK, -1 };
    words.amounts = { 2, 1, 0 };
    words.delay1 = 10;
    words.amounts1 = { -1, 0, 0 };
    words.delay2 = 20;
    words.amounts2 = { -1, -1, 0 };
    Object *item = drug(kPidPlain, words);
    EXPECT_EQ(_item_d_take_drug(mCritter, item), 1);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_AGILITY), 2);
    // One event for each delayed set of amounts, whatever the number of stats in the set.
    EXPECT_EQ(countEvents(mCritter, EVENT_TYPE_DRUG_EFFECT), 2);
    // Ten minutes are 10 * 600 = 6000 ticks.
    EXPECT_EQ(nextEventDelay(), 6000u);
    advance(6000);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_AGILITY), 1);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_LUCK), 1);
    // The second delay of 20 minutes runs from the dose, so only 6000 more ticks are needed.
    // Agility goes 2, 1, 0, while luck stays at 1 through the first change and falls to 0 with the
    // second.
    advance(6000);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_AGILITY), 0);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_LUCK), 0);
    EXPECT_TRUE(queueIsEmpty());

    // Trait 12 halves the player's delays.
    traitsSetSelected(kDrugResistantTrait, -1);
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_EQ(nextEventDelay(), 3000u);
    // The pending changes go before the bonuses are cleared, so that none of them can alter the
    // stats later.
    queueRemoveEvents(gDude);
    gDudeProto.data.bonusStats[STAT_AGILITY] = 0;
    gDudeProto.data.bonusStats[STAT_LUCK] = 0;
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, TheDoseLimitStopsTheEffectButNotTheAddiction)
{
    DrugWords words;
    words.stats = { STAT_AGILITY, -1, -1 };
    words.amounts = { 1, 0, 0 };
    words.delay1 = 10;
    words.amounts1 = { -1, 0, 0 };
    words.delay2 = 20;
    words.amounts2 = { 1, 0, 0 };
    Object *item = drug(kPidLimited, words);
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    // The limit is held against pending events, and each dose queues two, so two doses already
    // reach 4.
    ASSERT_EQ(countEvents(gDude, EVENT_TYPE_DRUG_EFFECT), 4);
    EXPECT_EQ(mGlobalVars[kGvarLimited], 0);

    // Changes the loaded prototype in place, so the next dose is certain to addict while the item
    // and its pending events stay as they are.
    itemData(kPidLimited).drug.addictionChance = 100;
    displayMonitorReset();
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_TRUE(monitorShows("Too many doses."));
    EXPECT_FALSE(monitorShows("You gained"));
    // The two accepted doses gave 1 each; the refused one adds neither a bonus nor events.
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), 2);
    EXPECT_EQ(countEvents(gDude, EVENT_TYPE_DRUG_EFFECT), 4);
    EXPECT_EQ(mGlobalVars[kGvarLimited], 1);
    EXPECT_TRUE(dudeHasState(kStateAddicted));
    ASSERT_NE(firstWithdrawal(gDude), nullptr);
    // A start of 1 marks the event that begins the withdrawal, and 0 the one that ends it.
    EXPECT_EQ(firstWithdrawal(gDude)->start, 1);
    EXPECT_EQ(firstWithdrawal(gDude)->drugPid, kPidLimited);
    EXPECT_EQ(firstWithdrawal(gDude)->perk, kWithdrawalPerk);

    // Doses read back from a save carry no pid and count toward no limit.
    queueRemoveEvents(gDude);
    for (int dose = 0; dose < 4; dose++) {
        // The queue takes over the event's memory, so it is allocated rather than placed on the
        // stack.
        DrugDoseEvent *loaded = (DrugDoseEvent *)internal_malloc(sizeof(*loaded));
        *loaded = { -1, { STAT_AGILITY, -1, -1 }, { 0, 0, 0 } };
        ASSERT_EQ(queueAddEvent(100, gDude, loaded, EVENT_TYPE_DRUG_EFFECT), 0);
    }
    // Four events without a pid do not block the dose: agility rises from 2 to 3, and its two new
    // events bring the count to 6.
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), 3);
    EXPECT_EQ(countEvents(gDude, EVENT_TYPE_DRUG_EFFECT), 6);
    queueRemoveEvents(gDude);
    gDudeProto.data.bonusStats[STAT_AGILITY] = 0;
    dudeDisableState(kStateAddicted);
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, TraitsAndPerkScaleThePlayersAddictionChance)
{
    struct Case {
        const char *name;
        int first;
        int second;
        bool perk;
        int chance;
        int scaled;
    };

    // Trait 11 doubles the chance, and trait 12 and the perk each halve it, rounding down. So 30
    // becomes 60, then 30, then 15, and in the last case 5 becomes 2 and then 1.
    const Case cases[] = {
        { "plain", -1, -1, false, 30, 30 },
        { "trait 11", kAddictionProneTrait, -1, false, 30, 60 },
        { "traits 11 and 12", kAddictionProneTrait, kDrugResistantTrait, false, 30, 30 },
        { "traits and perk", kAddictionProneTrait, kDrugResistantTrait, true, 30, 15 },
        { "trait 12 and perk", kDrugResistantTrait, -1, true, 5, 1 },
    };
    for (const Case &c : cases) {
        DrugWords words;
        words.chance = c.chance;
        Object *item = drug(kPidLimited, words);
        traitsSetSelected(c.first, c.second);
        perkSetSeamRank(kResistancePerk, c.perk ? 1 : 0);
        // The roll equal to the scaled chance must addict and the next one must not, which pins
        // the chance exactly.
        for (int roll : { c.scaled, c.scaled + 1 }) {
            SCOPED_TRACE(std::string(c.name) + ", roll " + std::to_string(roll));
            // A variable or withdrawal left from the previous roll would count as this one's
            // result, so both are cleared.
            mGlobalVars[kGvarLimited] = 0;
            queueRemoveEvents(gDude);
            // The drug changes no stat and draws no random amount, so the first draw is the
            // addiction roll.
            seedDrawing(1, 100, roll);
            EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
            bool addicted = roll <= c.scaled;
            EXPECT_EQ(mGlobalVars[kGvarLimited], addicted ? 1 : 0);
            EXPECT_EQ(countEvents(gDude, EVENT_TYPE_WITHDRAWAL), addicted ? 1 : 0);
        }
        objectDestroy(item, nullptr);
    }
    // Another critter takes the chance as it is, and no variable marks it.
    DrugWords words;
    words.chance = 30;
    Object *item = drug(kPidLimited, words);
    mGlobalVars[kGvarLimited] = 0;
    // Trait 12 and the perk from the last case are still set. They would cut the player's 30 to 7,
    // so addiction on a roll of 30 shows that the critter's chance was left unscaled.
    seedDrawing(1, 100, 30);
    EXPECT_EQ(_item_d_take_drug(mCritter, item), 1);
    EXPECT_EQ(countEvents(mCritter, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(mGlobalVars[kGvarLimited], 0);
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, AWithdrawalStartsItsEndAfterAWeekOrLess)
{
    struct Case {
        const char *name;
        int trait;
        bool perk;
        unsigned int length;
    };

    // A week is 7 * 24 * 3600 seconds at 10 ticks each, or 6048000. Trait 11 halves it and the
    // perk halves it again, to 1512000.
    const Case cases[] = {
        { "plain", -1, false, 6048000 },
        { "trait 11", kAddictionProneTrait, false, 3024000 },
        { "trait 11 and perk 42", kAddictionProneTrait, true, 1512000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        traitsSetSelected(c.trait, -1);
        perkSetSeamRank(kResistancePerk, c.perk ? 1 : 0);
        displayMonitorReset();
        // This event is handed straight to the process function and never enters the queue, so it
        // can live on the stack.
        AddictionEvent start = { 1, kPidLimited, kWithdrawalPerk };
        EXPECT_EQ(withdrawalEventProcess(gDude, &start), 1);
        EXPECT_EQ(critterGetBonusStat(gDude, STAT_INTELLIGENCE), -3);
        EXPECT_EQ(nextEventDelay(), c.length);
        // The start queues its own successor, with start at 0, for the same drug and perk.
        AddictionEvent *end = firstWithdrawal(gDude);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->start, 0);

        // The end takes the perk off and, for the player, the addiction.
        mGlobalVars[kGvarLimited] = 1;
        dudeEnableState(kStateAddicted);
        advance((int)c.length);
        EXPECT_EQ(critterGetBonusStat(gDude, STAT_INTELLIGENCE), 0);
        EXPECT_TRUE(monitorShows("The withdrawal is over."));
        EXPECT_EQ(mGlobalVars[kGvarLimited], 0);
        EXPECT_FALSE(dudeHasState(kStateAddicted));
        EXPECT_TRUE(queueIsEmpty());
    }

    // Others take a week whatever the player's traits; a non-critter only logs.
    AddictionEvent start = { 1, kPidLimited, kWithdrawalPerk };
    // The last case leaves trait 11 and the perk set, which would make it 1512000 for the player;
    // the full week shows they do not count here. The result is also 0, where the player's start
    // gives 1.
    EXPECT_EQ(withdrawalEventProcess(mCritter, &start), 0);
    EXPECT_EQ(nextEventDelay(), 6048000u);
    // With an owner that is not a critter, both halves log, return 0 and queue nothing.
    Object *box = make(kPidBox);
    DebugCapture capture;
    EXPECT_EQ(withdrawalEventProcess(box, &start), 0);
    EXPECT_TRUE(capture.contains("\nERROR: perform_withdrawal_start: Was called on non-critter!"));
    AddictionEvent end = { 0, kPidLimited, kWithdrawalPerk };
    EXPECT_EQ(withdrawalEventProcess(box, &end), 0);
    EXPECT_TRUE(capture.contains("\nERROR: perform_withdrawal_end: Was called on non-critter!"));
    EXPECT_EQ(countEvents(box, EVENT_TYPE_WITHDRAWAL), 0);
    objectDestroy(box, nullptr);
}

TEST_F(ItemDrugTest, AddictedStateLastsWhileAnyDrugVariableIsSet)
{
    // Each drug has its own variable, but the state is one flag for all of them, so ending one
    // addiction must look at the others before clearing it.
    mGlobalVars[kGvarFirstRow] = 1;
    mGlobalVars[kGvarLimited] = 1;
    dudeEnableState(kStateAddicted);
    AddictionEvent first = { 0, kPidFirstRow, kWithdrawalPerk };
    EXPECT_EQ(withdrawalEventProcess(gDude, &first), 1);
    EXPECT_EQ(mGlobalVars[kGvarFirstRow], 0);
    EXPECT_TRUE(dudeHasState(kStateAddicted)) << "still addicted to pid 87";
    AddictionEvent second = { 0, kPidLimited, kWithdrawalPerk };
    EXPECT_EQ(withdrawalEventProcess(gDude, &second), 1);
    EXPECT_EQ(mGlobalVars[kGvarLimited], 0);
    EXPECT_FALSE(dudeHasState(kStateAddicted));
    // No start put the perk on before these two ends took it off, so what that leaves in its two
    // stats is cleared.
    gDudeProto.data.bonusStats[STAT_INTELLIGENCE] = 0;
    gDudeProto.data.bonusStats[STAT_AGILITY] = 0;
}

TEST_F(ItemDrugTest, ADoseDuringTheWithdrawalStartsTheDelayAnew)
{
    DrugWords words;
    words.onset = 30;
    Object *item = drug(kPidLimited, words);
    // Together these steps build a withdrawal halfway through: the variable is set, the perk is
    // on, and the event that ends it is pending.
    mGlobalVars[kGvarLimited] = 1;
    perkAddEffect(gDude, kWithdrawalPerk);
    AddictionEvent *end = (AddictionEvent *)internal_malloc(sizeof(*end));
    *end = { 0, kPidLimited, kWithdrawalPerk };
    ASSERT_EQ(queueAddEvent(5000, gDude, end, EVENT_TYPE_WITHDRAWAL), 0);

    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_INTELLIGENCE), 0);
    EXPECT_TRUE(monitorShows("The withdrawal is over."));
    // The pending end is replaced, not joined by a second event. If it stayed, it would end the
    // addiction while the new withdrawal was still to come.
    ASSERT_EQ(countEvents(gDude, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(firstWithdrawal(gDude)->start, 1);
    EXPECT_EQ(firstWithdrawal(gDude)->perk, kWithdrawalPerk);
    // The new start waits for the drug's own onset of 30 minutes, 18000 ticks, instead of the 5000
    // that were left.
    EXPECT_EQ(nextEventDelay(), 30u * 600);
    EXPECT_EQ(mGlobalVars[kGvarLimited], 1) << "still addicted";

    // Another drug's withdrawal, or another critter's, stays as it was.
    queueRemoveEvents(gDude);
    // A withdrawal has to match in both drug and owner to be restarted. One event here has the
    // right owner but another drug, the other the right drug but another owner.
    AddictionEvent *other = (AddictionEvent *)internal_malloc(sizeof(*other));
    *other = { 1, kPidFirstRow, kWithdrawalPerk };
    ASSERT_EQ(queueAddEvent(5000, gDude, other, EVENT_TYPE_WITHDRAWAL), 0);
    AddictionEvent *theirs = (AddictionEvent *)internal_malloc(sizeof(*theirs));
    *theirs = { 1, kPidLimited, kWithdrawalPerk };
    ASSERT_EQ(queueAddEvent(5000, mCritter, theirs, EVENT_TYPE_WITHDRAWAL), 0);
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    // A restart of either event would show in the delay or the counts.
    EXPECT_EQ(nextEventDelay(), 5000u);
    EXPECT_EQ(countEvents(gDude, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(countEvents(mCritter, EVENT_TYPE_WITHDRAWAL), 1);
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, TheCureWorksOnlyOnItsAddiction)
{
    DrugWords words;
    // The luck bonus tells the two outcomes apart: a cure that finds its addiction gives 0 luck,
    // and one that does not acts as an ordinary drug and gives 1.
    words.stats = { STAT_LUCK, -1, -1 };
    words.amounts = { 1, 0, 0 };
    Object *cure = drug(kPidCure, words);

    struct Case {
        const char *name;
        bool addicted;
        int luck;
    };

    const Case cases[] = {
        { "addicted to 259", true, 0 },
        { "not addicted", false, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gDudeProto.data.bonusStats[STAT_LUCK] = 0;
        mGlobalVars[kGvarCured] = c.addicted ? 1 : 0;
        if (c.addicted) {
            // Puts on the perk as a running withdrawal would, so that strength back at 0 proves
            // the cure took it off.
            perkAddEffect(gDude, kCuredPerk);
            dudeEnableState(kStateAddicted);
        }
        displayMonitorReset();
        EXPECT_EQ(_item_d_take_drug(gDude, cure), 1);
        EXPECT_EQ(critterGetBonusStat(gDude, STAT_LUCK), c.luck);
        EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), 0);
        EXPECT_EQ(monitorShows("The withdrawal is over."), c.addicted);
        EXPECT_EQ(mGlobalVars[kGvarCured], 0);
        // No other drug variable is set, so the state goes together with the last addiction.
        EXPECT_FALSE(dudeHasState(kStateAddicted));
    }

    // The end of that withdrawal waits for the cure.
    perkAddEffect(gDude, kCuredPerk);
    AddictionEvent end = { 0, kPidCured, kCuredPerk };
    // The end returns 0 and leaves the perk on, seen in strength still at -1, so the test has to
    // take the perk off itself.
    EXPECT_EQ(withdrawalEventProcess(gDude, &end), 0);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), -1);
    perkRemoveEffect(gDude, kCuredPerk);
    gDudeProto.data.bonusStats[STAT_LUCK] = 0;
    objectDestroy(cure, nullptr);
}

TEST_F(ItemDrugTest, AKillingHitPointAmountKillsOthersWithAMessage)
{
    DrugWords words;
    words.stats = { STAT_CURRENT_HIT_POINTS, -1, -1 };
    words.amounts = { -10, 0, 0 };
    Object *item = drug(kPidPlain, words);
    // The amount equals the hit points, so the critter lands on exactly 0, which already kills.
    mCritter->data.critter.hitPoints = 10;
    // The bit is set beforehand so that its clearing at death can be seen.
    mCritter->data.critter.maneuver = 0x04;
    // The dose that kills still counts as taken and returns 1; only the next one is refused.
    EXPECT_EQ(_item_d_take_drug(mCritter, item), 1);
    EXPECT_TRUE(critterIsDead(mCritter));
    EXPECT_TRUE(monitorShows("Guard dies of it."));
    EXPECT_EQ(mCritter->data.critter.maneuver & 0x04, 0);
    EXPECT_EQ(_item_d_take_drug(mCritter, item), -1) << "the dead take nothing";

    // The player's hit points just drop.
    int hitPoints = critterGetHitPoints(gDude);
    // With 10 hit points or fewer the same dose would bring the player to 0 or below, and the
    // plain drop could not be checked.
    ASSERT_GT(hitPoints, 10);
    displayMonitorReset();
    EXPECT_EQ(_item_d_take_drug(gDude, item), 1);
    EXPECT_EQ(critterGetHitPoints(gDude), hitPoints - 10);
    EXPECT_FALSE(monitorShows("dies of it"));
    EXPECT_TRUE(monitorShows("You lost 10"));

    // A delayed change that kills stops the queue's run.
    Object *other = placeCritter(addCritterProto(), 20104);
    // The delayed amount of -10 against 5 hit points kills. The result of 1 is what tells the
    // queue to stop; without an owner there is nothing to do and the result is 0.
    other->data.critter.hitPoints = 5;
    DrugDoseEvent dose = { kPidPlain, { STAT_CURRENT_HIT_POINTS, -1, -1 }, { -10, 0, 0 } };
    EXPECT_EQ(drugEffectEventProcess(other, &dose), 1);
    EXPECT_EQ(drugEffectEventProcess(nullptr, &dose), 0);
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, RobotsAndTheDeadTakeNoDrugs)
{
    Object *item = drug(kPidPlain, DrugWords());
    Proto *proto;
    ASSERT_EQ(protoGetProto(mCritter->pid, &proto), 0);
    // The body type is read from the critter's prototype, so changing it there is enough to have
    // the critter refused.
    proto->critter.data.bodyType = 2;
    EXPECT_EQ(_item_d_take_drug(mCritter, item), -1);
    EXPECT_EQ(_item_d_take_drug(nullptr, item), -1);
    EXPECT_EQ(_item_d_take_drug(gDude, nullptr), -1);
    objectDestroy(item, nullptr);
}

TEST_F(ItemDrugTest, LeavingAMapSettlesOtherCrittersEvents)
{
    Object *withdrawing = placeCritter(addCritterProto(), 20104);
    Object *box = make(kPidBox);
    // This critter is already in withdrawal, so its pending event is the end and has a penalty to
    // take off.
    perkAddEffect(withdrawing, kWithdrawalPerk);

    struct Pending {
        Object *owner;
        int type;
        void *data;
    };

    // These allocate because each event passes to the queue, which keeps it until it is run or
    // removed.
    auto dose = [](int amount) {
        auto *event = (DrugDoseEvent *)internal_malloc(sizeof(DrugDoseEvent));
        *event = { kPidPlain, { STAT_LUCK, -1, -1 }, { amount, 0, 0 } };
        return (void *)event;
    };
    auto withdrawal = [](int start) {
        auto *event = (AddictionEvent *)internal_malloc(sizeof(AddictionEvent));
        *event = { start, kPidLimited, kWithdrawalPerk };
        return (void *)event;
    };
    // Each row has its own fate on leaving: the player's two stay pending, another critter's dose
    // is applied early, its start is dropped, its end is carried out, and the box's dose is
    // dropped.
    const Pending pending[] = {
        { gDude, EVENT_TYPE_DRUG_EFFECT, dose(2) },
        { gDude, EVENT_TYPE_WITHDRAWAL, withdrawal(0) },
        { mCritter, EVENT_TYPE_DRUG_EFFECT, dose(3) },
        { mCritter, EVENT_TYPE_WITHDRAWAL, withdrawal(1) },
        { withdrawing, EVENT_TYPE_WITHDRAWAL, withdrawal(0) },
        { box, EVENT_TYPE_DRUG_EFFECT, dose(4) },
    };
    for (const Pending &event : pending) {
        ASSERT_EQ(queueAddEvent(1000, event.owner, event.data, event.type), 0);
    }

    _queue_leaving_map();
    EXPECT_EQ(countEvents(gDude, EVENT_TYPE_DRUG_EFFECT), 1);
    EXPECT_EQ(countEvents(gDude, EVENT_TYPE_WITHDRAWAL), 1);
    // The event is kept and not run early, so the 2 luck has not arrived yet.
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_LUCK), 0);
    EXPECT_EQ(countEvents(mCritter, EVENT_TYPE_DRUG_EFFECT), 0);
    EXPECT_EQ(countEvents(mCritter, EVENT_TYPE_WITHDRAWAL), 0);
    // The 3 comes at once, although the event was due 1000 ticks later.
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_LUCK), 3);
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_INTELLIGENCE), 0) << "a start just goes";
    EXPECT_EQ(countEvents(withdrawing, EVENT_TYPE_WITHDRAWAL), 0);
    // Running the end takes back the -3 that the perk gave above.
    EXPECT_EQ(critterGetBonusStat(withdrawing, STAT_INTELLIGENCE), 0);
    EXPECT_EQ(countEvents(box, EVENT_TYPE_DRUG_EFFECT), 0);
    queueRemoveEvents(gDude);
    objectDestroy(box, nullptr);
}

TEST_F(ItemDrugTest, RecordsRoundTripBigEndian)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        int (*read)(XFile *, void **);
        int (*write)(XFile *, void *);
    };

    // Each record is a row of 4-byte words. The dose holds three stats, 5, -2 and -1, then three
    // amounts, 3, 256 and the lowest int; the negative and extreme values show that signs survive.
    const Case cases[] = {
        { "dose",
            { 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0, 1, 0,
                0x80, 0, 0, 0 },
            drugEffectEventRead, drugEffectEventWrite },
        { "withdrawal", { 0, 0, 0, 1, 0, 0, 0, 87, 0, 0, 0, 55 }, withdrawalEventRead,
            withdrawalEventWrite },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = mDir.write("event.sav", c.bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        void *data = nullptr;
        // The reader allocates the event and hands it over through the pointer, so the test frees
        // it further down.
        ASSERT_EQ(c.read(stream, &data), 0);
        fileClose(stream);
        std::string out = mDir.file("event.out");
        stream = fileOpen(out.c_str(), "wb");
        EXPECT_EQ(c.write(stream, data), 0);
        fileClose(stream);
        EXPECT_EQ(readFileBytes(out), c.bytes);
        if (c.read == drugEffectEventRead) {
            const DrugDoseEvent *dose = (const DrugDoseEvent *)data;
            // The record has no word for the pid, so the reader fills in -1, which is why a loaded
            // dose counts toward no limit.
            EXPECT_EQ(dose->drugPid, -1);
            EXPECT_EQ(dose->stat[1], -2);
            EXPECT_EQ(dose->amount[2], INT_MIN);
        } else {
            const AddictionEvent *event = (const AddictionEvent *)data;
            EXPECT_EQ(event->start, 1);
            EXPECT_EQ(event->drugPid, 87);
            EXPECT_EQ(event->perk, 55);
        }
        internal_free(data);

        // Every shorter record fails and keeps nothing.
        for (size_t length = 0; length < c.bytes.size(); length += 3) {
            SCOPED_TRACE(length);
            std::vector<unsigned char> cut(c.bytes.begin(), c.bytes.begin() + length);
            path = mDir.write("short.sav", cut);
            stream = fileOpen(path.c_str(), "rb");
            data = nullptr;
            EXPECT_EQ(c.read(stream, &data), -1);
            // The pointer stays null on failure, so a caller has nothing to free.
            EXPECT_EQ(data, nullptr);
            fileClose(stream);
        }
    }
}

}  // namespace

namespace {

// The drug's prototype can leave the cache while it is taken: the critter it kills gives up its
// hidden items, and looking at the carried item loads a prototype that evicts the oldest block.
// What is read of the drug after that must be a copy.
TEST_F(ItemDrugTest, TakingADrugReadsNoEvictedPrototype)
{
    // The new pids start right after the existing list, and there are exactly PROTO_CACHE_MAX
    // fillers before the carried item's pid.
    constexpr int kFirstFiller = kItemListLength + 1;
    const int carriedPid = kFirstFiller + PROTO_CACHE_MAX;
    for (int pid = kFirstFiller; pid <= carriedPid; pid++) {
        // A pid finds its file by its place in the list, so the names have to be appended in pid
        // order.
        mLists[PROTO_TYPE_ITEM].push_back("i" + std::to_string(pid) + ".pro");
        writeItem(pid, ITEM_TYPE_MISC, 1);
    }
    writeList(PROTO_TYPE_ITEM);

    DrugWords words;
    words.stats = { STAT_CURRENT_HIT_POINTS, -1, -1 };
    // Far more than the critter's hit points, so the dose is sure to kill it while the later
    // amounts are still to be queued.
    words.amounts = { -1000, 0, 0 };
    words.delay1 = 60;
    words.amounts1 = { 1, 0, 0 };
    Object *item = drug(kPidPlain, words);
    Object *carried = make(carriedPid);
    ASSERT_EQ(itemAdd(mCritter, carried, 1), 0);

    // The drug heads the cache, which then holds as many as it keeps; the carried item's is out.
    protoExit();
    ASSERT_EQ(protoInit(), 0);
    Proto *proto;
    // Loaded first into an empty cache, the drug's prototype is the oldest block and the next to
    // be evicted once the fillers have come in.
    ASSERT_EQ(protoGetProto(kPidPlain, &proto), 0);
    for (int pid = kFirstFiller; pid < carriedPid; pid++) {
        ASSERT_EQ(protoGetProto(pid, &proto), 0);
    }

    EXPECT_EQ(_item_d_take_drug(mCritter, item), 1);
    EXPECT_TRUE(critterIsDead(mCritter));
    DrugDoseEvent *event = (DrugDoseEvent *)queueFindFirstEvent(mCritter, EVENT_TYPE_DRUG_EFFECT);
    ASSERT_NE(event, nullptr);
    // The amount and the delay are needed after the kill, so they must come from a copy; had they
    // been read from the evicted block, neither value could be relied on.
    EXPECT_EQ(event->amount[0], 1);
    EXPECT_EQ(nextEventDelay(), 60u * 600);  // 60 minutes
    objectDestroy(item, nullptr);
}

}  // namespace
