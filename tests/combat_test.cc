#include "combat.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_damage_fixture.h"
#include "db.h"
#include "debug_capture.h"
#include "input.h"
#include "keyboard.h"
#include "light.h"
#include "scripts.h"

namespace {

// What the fight's observers saw: each turn with its round and the action points it began with.
struct Turn {
    // Copied from `_combatNumTurns`, so the first round is 0 and a round called "two" in the tests
    // is index 1.
    int round;
    Object *critter;
    int actionPoints;
};

// In the order the turns were taken. Tests that play several fights clear it between them, since
// the round numbers of a new fight would mix with those of the last.
std::vector<Turn> gTurns;
std::vector<Object *> gJoiners;   // bystanders that want to join
std::vector<Object *> gRefusers;  // hostiles that do not agree to stop
// Runs inside a critter's turn, after the turn is recorded. It is not called for the player, whose
// turn comes from key presses.
std::function<void(Object *)> gOnTurn;
// Counts ticker runs for a whole test, not for one fight: a test that loops over several fights
// spends them from the same limit.
int gFrames;
constexpr int kFrameLimit = 3000;  // a fight that runs away is ended by a quit request
constexpr int kQuickRecovery = 102;

// Compares pointers, so two critters with equal stats are still told apart.
bool listed(const std::vector<Object *> &list, Object *critter)
{
    return std::find(list.begin(), list.end(), critter) != list.end();
}

// Reads the action points at the moment of the call, so it has to run before the critter spends or
// changes them.
void recordTurn(Object *critter)
{
    gTurns.push_back({ _combatNumTurns, critter, critter->data.critter.ap });
}

// The whole AI of these tests: the critter neither moves nor attacks, it only leaves a record.
// Recording comes before `gOnTurn`, so whatever the callback does to the critter does not show in
// the recorded action points.
void aiTurn(Object *critter, Object *)
{
    recordTurn(critter);
    if (gOnTurn) {
        gOnTurn(critter);
    }
}

// The list is read afresh on each call, so a callback can let a bystander in, or stop one from
// joining again, in the middle of a fight. With an empty list no bystander joins.
bool wantsToJoin(Object *critter)
{
    return listed(gJoiners, critter);
}

// Agreement is the default: only critters put in `gRefusers` hold the player in the fight.
bool wantsToStop(Object *critter)
{
    return !listed(gRefusers, critter);
}

// A ticker: notes the player's turn once per round and guards against a fight that never ends.
void watchFrames()
{
    // The equality raises the quit request once, at frame 3000. The count goes on from there, and
    // the strict comparison in `TearDown` then fails the test instead of letting it hang.
    if (++gFrames == kFrameLimit) {
        _game_user_wants_to_quit = 3;
    }
    // The player has no AI hook, so the turn is found by polling. Many frames pass in one turn;
    // the turn is added only if the last record is another critter's or from another round. If the
    // player closes round 0 and opens round 1, the differing round number still gives two records.
    // The empty test must come first, as `back()` needs an element.
    if ((gCombatState & 0x01) != 0 && _combat_turn_obj == gDude
        && (gTurns.empty() || gTurns.back().critter != gDude
            || gTurns.back().round != _combatNumTurns)) {
        recordTurn(gDude);
    }
}

// The order of the functions is that of the struct's members: take a turn, join, stop. Being a
// namespace constant, it outlives each fixture that passes its address on.
const CombatAiHooks kHooks = { aiTurn, wantsToJoin, wantsToStop };

// The combat list as the saved-game record gives it: the counts and the combat ids in order.
struct ListSnapshot {
    // The -1 tells a snapshot that was never taken from one of an empty list.
    int combatants = -1;
    int bystanders = -1;
    std::vector<int> cids;
};

// Reads the list through the save format, as the test has no direct access to it. It must be
// called during a fight: outside combat the save is a single integer, and the read of eight words
// would fail. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
ListSnapshot snapshotList()
{
    ListSnapshot snapshot;
    XFile *stream = fileOpen("list.sav", "wb");
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(combatSave(stream), 0);
    fileClose(stream);
    stream = fileOpen("list.sav", "rb");
    int words[8];
    EXPECT_EQ(fileReadInt32List(stream, words, 8), 0);
    snapshot.combatants = words[4];
    snapshot.bystanders = words[5];
    // Word 6 is the total, which can exceed combatants plus bystanders: the dead are listed after
    // both. Two combatants, two bystanders and one dead critter give five ids.
    snapshot.cids.resize(words[6]);
    EXPECT_EQ(fileReadInt32List(stream, snapshot.cids.data(), words[6]), 0);
    fileClose(stream);
    return snapshot;
}

}  // namespace

// Tests change the player's prototype, flags and position and the ambient light, which outlive a
// single test. The fixture keeps the prototype, flags and light in its fields and puts them back
// afterwards.
class CombatTest : public CombatDamageFixture {
protected:
    static constexpr int kPlayerTeam = 0;
    static constexpr int kHostileTeam = 1;

    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        // A failed ASSERT in the base set-up returns only from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        // Copied by value before `setPlayer` below changes the player's Perception; a copy taken
        // later would preserve the test's value.
        mDudeProto = gDudeProto;
        mAmbient = lightGetAmbientIntensity();
        // Message 103 is the text shown when the player asks to end the fight and someone refuses;
        // the Enter tests search the monitor for it.
        writeCombatMessages("{103}{}{Not everyone agrees.}\n");
        combatReset();
        gTurns.clear();
        gJoiners.clear();
        gRefusers.clear();
        gOnTurn = nullptr;
        gFrames = 0;
        // A key left over from an earlier fight would otherwise be taken as the player's first
        // command in this one.
        inputEventQueueReset();
        combatSetAiHooks(&kHooks);
        tickersAdd(watchFrames);
        gDude->data.critter.team = kPlayerTeam;
        gDude->data.critter.results = 0;
        // Perception 5 gives the player Sequence 10, the figure the tests below weigh their
        // critters against unless they set another.
        setPlayer(STAT_PERCEPTION, 5);
        // The player stands visible off the lines the tests shoot along.
        mDudeFlags = gDude->flags;
        gDude->flags &= ~OBJECT_HIDDEN;
        ASSERT_EQ(objectSetLocation(gDude, kDudeHome, 0, nullptr), 0);
        // Full light keeps darkness out of the player's hit chances; the cases that want a penalty
        // lower it themselves.
        lightSetAmbientIntensity(LIGHT_INTENSITY_MAX, false);
    }

    void TearDown() override
    {
        tickersRemove(watchFrames);
        tickersExecute();
        combatSetAiHooks(nullptr);
        inputEventQueueReset();
        gOnTurn = nullptr;
        // Checked while the count of this test is still there. Reaching the limit exactly counts
        // as failure, because that is the frame at which the quit request was raised.
        EXPECT_LT(gFrames, kFrameLimit) << "a fight did not end by itself";
        combatReset();
        lightSetAmbientIntensity(mAmbient, false);
        // The prototype goes back first and the derived stats are computed from it next; the other
        // way round they would keep the values of the test.
        gDudeProto = mDudeProto;
        critterUpdateDerivedStats(gDude);
        gDude->flags = mDudeFlags;
        CombatDamageFixture::TearDown();
    }

    // Sequence and the other derived stats follow from the base ones, so they are recomputed at
    // once; otherwise a new Perception would leave the old turn order in force.
    static void setPlayer(int stat, int value)
    {
        critterSetBaseStat(gDude, stat, value);
        critterUpdateDerivedStats(gDude);
    }

    // A critter of its own prototype; Sequence is twice its Perception.
    Object *fighter(int tile, int perception, int luck, int team = kHostileTeam)
    {
        Object *critter = critterAt(tile);
        setBase(critter, STAT_PERCEPTION, perception);
        setBase(critter, STAT_LUCK, luck);
        critter->data.critter.team = team;
        return critter;
    }

    // The fight takes the keys in the order given: Space ends the player's turn, Return asks to
    // end the fight. A fight that goes on by itself needs a Return at the end of the list, or it
    // waits for input until the frame limit.
    static void press(std::initializer_list<int> keys)
    {
        for (int key : keys) {
            enqueueInputEvent(key);
        }
    }

    // Lists the critters in the order they acted, the player included. A round that was never
    // played gives an empty list.
    static std::vector<Object *> turnsOf(int round)
    {
        std::vector<Object *> critters;
        for (const Turn &turn : gTurns) {
            if (turn.round == round) {
                critters.push_back(turn.critter);
            }
        }
        return critters;
    }

    // Relies on records being added in round order, so the last one carries the highest number: a
    // last record in round 2 means three rounds. A round counts as soon as one turn in it began.
    static int roundsPlayed()
    {
        return gTurns.empty() ? 0 : gTurns.back().round + 1;
    }

    // Returns the first match, or null if the critter had no turn in that round. The pointer goes
    // into `gTurns`, so it is good only until the vector is cleared or grows.
    static const Turn *turnOf(Object *critter, int round)
    {
        for (const Turn &turn : gTurns) {
            if (turn.round == round && turn.critter == critter) {
                return &turn;
            }
        }
        return nullptr;
    }

    static int maxActionPoints(Object *critter)
    {
        return critterGetStat(critter, STAT_MAXIMUM_ACTION_POINTS);
    }

    // The braces zero the fields that are not set here. `maxDamage` gets the largest 32-bit signed
    // value, so it sets no lower ceiling on damage.
    static CombatStartData startData(Object *attacker, Object *defender, int actionPointsBonus = 0)
    {
        CombatStartData data {};
        data.attacker = attacker;
        data.defender = defender;
        data.actionPointsBonus = actionPointsBonus;
        data.maxDamage = 2147483647;
        return data;
    }

    // With the default rotation the tiles lie on one straight line from the middle, so a critter
    // at distance 3 stands between the middle and one at distance 6.
    static int tileAt(int distance, int rotation = 2)
    {
        return tileGetTileInDirection(kMiddle, rotation, distance);
    }

    // Every object on the hexes from..count steps along rotation, the player spared.
    static void clearLine(int from, int rotation, int count)
    {
        // Both ends are included: a count of 10 clears eleven hexes, among them the starting one
        // where the shooter stands.
        for (int distance = 0; distance <= count; distance++) {
            int tile = tileGetTileInDirection(from, rotation, distance);
            // The objects are gathered first and destroyed after the walk, because the search for
            // the next object continues from the state of the last and must not have the list
            // changed under it.
            std::vector<Object *> doomed;
            for (Object *object = objectFindFirstAtLocation(0, tile); object != nullptr;
                 object = objectFindNextAtLocation()) {
                if (object != gDude) {
                    doomed.push_back(object);
                }
            }
            for (Object *object : doomed) {
                objectDestroy(object, nullptr);
            }
        }
    }

    // Four rows of the grid away from the middle, which keeps the player off the line that
    // `tileAt` follows by default.
    static constexpr int kDudeHome = kMiddle - 4 * HEX_GRID_WIDTH;

    CritterProto mDudeProto {};
    int mAmbient = 0;
    unsigned int mDudeFlags = 0;
};

// Loop

TEST_F(CombatTest, DatalessStartPlacesThePlayerFirstThenOrdersBySequenceAndLuck)
{
    setPlayer(STAT_PERCEPTION, 7);  // Sequence 14
    Object *fast = fighter(tileAt(2), 9, 5);
    Object *luckyA = fighter(tileAt(3), 6, 9);
    Object *luckyB = fighter(tileAt(4), 6, 9);
    Object *slow = fighter(tileAt(5), 6, 3);
    Object *idle = fighter(tileAt(6), 10, 10);
    gJoiners = { fast, luckyA, luckyB, slow };
    // The two Spaces end the player's turns in rounds one and two; the Return ends the fight in
    // round three.
    press({ KEY_SPACE, KEY_SPACE, KEY_RETURN });
    unsigned int start = gameTimeGetTime();

    EXPECT_EQ(_combat(nullptr), 0);

    // Round one: the player alone, then each joiner at once, in list order.
    std::vector<Object *> first = turnsOf(0);
    // Five turns are the player and the four in `gJoiners`. The idle critter has Sequence 20, the
    // highest here, and still gets no turn, since joining depends on the hook and not on speed.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], gDude);
    // The order in which bystanders join is that of the combat list, which the test does not fix.
    // Both sides are therefore sorted by pointer, so only membership is compared.
    std::vector<Object *> joined(first.begin() + 1, first.end());
    std::vector<Object *> sortedJoiners = joined;
    std::sort(sortedJoiners.begin(), sortedJoiners.end());
    std::vector<Object *> expectedJoiners = gJoiners;
    std::sort(expectedJoiners.begin(), expectedJoiners.end());
    EXPECT_EQ(sortedJoiners, expectedJoiners);
    for (Object *critter : joined) {
        EXPECT_EQ(turnOf(critter, 0)->actionPoints, maxActionPoints(critter));
    }
    EXPECT_FALSE(listed(turnsOf(0), idle));

    // Round two: Sequence, then Luck; equal ones keep the order they joined in.
    bool aFirst = std::find(joined.begin(), joined.end(), luckyA)
        < std::find(joined.begin(), joined.end(), luckyB);
    // Sequence is 18 for the fast one, 14 for the player and 12 for the other three, of which Luck
    // 9 goes before Luck 3. The two lucky ones tie on both, so their expected order is taken from
    // round one.
    std::vector<Object *> expected = { fast, gDude, aFirst ? luckyA : luckyB,
        aFirst ? luckyB : luckyA, slow };
    EXPECT_EQ(turnsOf(1), expected);
    // Round three ended at the player's Enter, before its clock step.
    EXPECT_EQ(roundsPlayed(), 3);
    // A completed round adds 50 to the game time. Two were completed, so the difference is 100.
    EXPECT_EQ(gameTimeGetTime() - start, 2u * 50u);
    EXPECT_EQ(gCombatState, 0x02);
}

// The Sequences are 4 for the attacker, 6 for the defender and 10 for the player, the reverse of
// the order expected in round one. That round must therefore follow the start data and not
// Sequence.
TEST_F(CombatTest, StartDataPlacesAttackerDefenderAndPlayerAndItsBonusLastsOneRound)
{
    Object *attacker = fighter(tileAt(2), 2, 1);
    Object *defender = fighter(tileAt(3), 3, 1, kPlayerTeam);
    Object *bystander = fighter(tileAt(4), 10, 10);
    CombatStartData data = startData(attacker, defender, 2);
    press({ KEY_SPACE, KEY_RETURN });
    unsigned int start = gameTimeGetTime();

    _combat(&data);

    EXPECT_EQ(turnsOf(0), (std::vector<Object *> { attacker, defender, gDude }));
    EXPECT_EQ(turnOf(attacker, 0)->actionPoints, maxActionPoints(attacker) + 2);
    EXPECT_EQ(turnOf(defender, 0)->actionPoints, maxActionPoints(defender) + 2);
    EXPECT_EQ(turnsOf(1).front(), gDude);  // Sequence 10 against 4 and 6
    // In the second round the player is now first and presses Return, so the fight is over before
    // the attacker's turn. This is why the bonus needs a second fight to be checked.
    EXPECT_EQ(turnOf(attacker, 1), nullptr);
    EXPECT_FALSE(listed(turnsOf(0), bystander));
    EXPECT_EQ(gameTimeGetTime() - start, 50u);

    // A second fight, for the bonus in the round after the first.
    gTurns.clear();
    data = startData(attacker, defender, 2);
    // One more Space than before: the player passes in the second round as well, so the attacker
    // gets a turn there and its action points can be compared with the plain maximum.
    press({ KEY_SPACE, KEY_SPACE, KEY_RETURN });
    _combat(&data);
    ASSERT_NE(turnOf(attacker, 1), nullptr);
    EXPECT_EQ(turnOf(attacker, 1)->actionPoints, maxActionPoints(attacker));
}

TEST_F(CombatTest, AttackerAndDefenderRememberEachOther)
{
    Object *attacker = fighter(tileAt(2), 5, 5);
    Object *defender = fighter(tileAt(3), 5, 5, kPlayerTeam);
    CombatStartData data = startData(attacker, defender);
    // The links are looked at during the attacker's turn, before the end of the fight can touch
    // them. The attacker acts before the player, so the Return cannot end the fight first.
    gOnTurn = [&](Object *critter) {
        if (critter == attacker) {
            EXPECT_EQ(attacker->data.critter.whoHitMe, defender);
            EXPECT_EQ(defender->data.critter.whoHitMe, attacker);
        }
    };
    press({ KEY_RETURN });
    _combat(&data);
    // The expectations in the callback count only if it ran; without this check a fight with no
    // attacker turn would pass unnoticed.
    EXPECT_NE(turnOf(attacker, 0), nullptr);
}

TEST_F(CombatTest, LostTurnSkipsExactlyOneTurn)
{
    Object *attacker = fighter(tileAt(2), 5, 5);
    Object *skipper = fighter(tileAt(3), 5, 5);
    // This result bit costs the critter its next turn. As defender it would act second in round
    // one; the bit is used up there, so it acts in round two and the bit is gone at the end.
    skipper->data.critter.results |= 0x8000;
    CombatStartData data = startData(attacker, skipper);
    press({ KEY_SPACE, KEY_SPACE, KEY_RETURN });

    _combat(&data);

    EXPECT_EQ(turnOf(skipper, 0), nullptr);
    EXPECT_NE(turnOf(skipper, 1), nullptr);
    EXPECT_EQ(skipper->data.critter.results & 0x8000, 0);
}

TEST_F(CombatTest, PlayerStandingUpPaysActionPoints)
{
    struct Case {
        const char *name;
        int actionPoints;
        bool quickRecovery;
        int left;
    };

    // Standing up costs 3 points, or 1 with the perk, and never takes the total below zero: 5
    // leaves 2, and 2 leaves 0; with the perk 2 leaves 1, and 0 stays 0.
    const Case cases[] = {
        { "two points, no perk", 2, false, 0 },
        { "five points, no perk", 5, false, 2 },
        { "two points, quick stand", 2, true, 1 },
        { "no points, quick stand", 0, true, 0 },
    };
    Object *hostile = fighter(tileAt(2), 1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gTurns.clear();
        // Removes the perk a previous row may have added, so that each row decides for itself.
        perksReset();
        if (c.quickRecovery) {
            ASSERT_EQ(perkAddForce(gDude, kQuickRecovery), 0);
        }
        gDude->data.critter.results |= CRITTER_RESULT_KNOCKED_DOWN;
        // The bonus is the difference to the player's maximum, often a negative number, so the
        // turn starts with exactly the points of the row whatever that maximum is.
        CombatStartData data = startData(gDude, hostile, c.actionPoints - maxActionPoints(gDude));
        press({ KEY_SPACE, KEY_RETURN });
        _combat(&data);
        // The ticker sees the player only once the turn is under way, so the recorded points are
        // those left after standing up.
        const Turn *turn = turnOf(gDude, 0);
        ASSERT_NE(turn, nullptr);
        EXPECT_EQ(turn->actionPoints, c.left);
        EXPECT_EQ(gDude->data.critter.results & CRITTER_RESULT_KNOCKED_DOWN, 0);
        inputEventQueueReset();
    }
}

TEST_F(CombatTest, DeadMoveBehindTheBystandersAndTheDisengagingStepOut)
{
    Object *attacker = fighter(tileAt(2), 6, 5);
    Object *victim = fighter(tileAt(3), 5, 5);
    Object *leaver = fighter(tileAt(4), 4, 5);
    Object *bystander = fighter(tileAt(5), 3, 5);
    gJoiners = { leaver };
    ListSnapshot snapshot;
    gOnTurn = [&](Object *critter) {
        // The attacker acts first in round one and marks the victim dead before its turn, hence no
        // turn for the victim. The leaver joins, takes one turn and asks to disengage; the joiners
        // are cleared so that it is not let in again. The snapshot is taken in round two, after
        // the list was rearranged.
        if (critter == attacker && _combatNumTurns == 0) {
            victim->data.critter.results |= CRITTER_RESULT_DEAD;
        } else if (critter == leaver && _combatNumTurns == 0) {
            leaver->data.critter.maneuver = CRITTER_MANEUVER_DISENGAGING;
            gJoiners.clear();
        } else if (critter == attacker && _combatNumTurns == 1) {
            snapshot = snapshotList();
        }
    };
    CombatStartData data = startData(attacker, victim);
    press({ KEY_SPACE, KEY_RETURN });

    _combat(&data);

    // Also fails if the callback never reached the snapshot, and keeps the indexing below within
    // the vector.
    ASSERT_EQ(snapshot.cids.size(), 5u);
    EXPECT_EQ(snapshot.combatants, 2);
    EXPECT_EQ(snapshot.bystanders, 2);
    EXPECT_EQ(snapshot.cids[0], attacker->cid);  // Sequence 12 against the player's 10
    EXPECT_EQ(snapshot.cids[1], gDude->cid);
    // The order among bystanders is not part of the rule, so the two ids are sorted before
    // comparing. The dead critter's place, after them, is.
    std::vector<int> bystanders = { snapshot.cids[2], snapshot.cids[3] };
    std::sort(bystanders.begin(), bystanders.end());
    std::vector<int> expected = { leaver->cid, bystander->cid };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bystanders, expected);
    EXPECT_EQ(snapshot.cids[4], victim->cid);
    EXPECT_EQ(turnOf(victim, 0), nullptr);
    EXPECT_EQ(turnOf(leaver, 1), nullptr);
}

TEST_F(CombatTest, FightGoesOnOnlyWithTheThePlayerAndAHostile)
{
    struct Case {
        const char *name;
        int team;
        bool hitByFriend;  // who-hit-me kept on the player's team
        bool dies;
        int rounds;
    };

    // Two rounds mean the fight went on until the player's Return; one means it ended by itself
    // after the first. A critter on the player's own team keeps it going only while its who-hit-me
    // points at someone on that team.
    const Case cases[] = {
        { "hostile team", kHostileTeam, false, false, 2 },
        { "friend hit by a friend", kPlayerTeam, true, false, 2 },
        { "friend at peace", kPlayerTeam, false, false, 1 },
        { "hostile dies", kHostileTeam, false, true, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gTurns.clear();
        Object *other = fighter(tileAt(2), 8, 5, c.team);
        gOnTurn = [&](Object *critter) {
            // The start of the fight makes attacker and defender remember each other. Both links
            // are overwritten here, since otherwise the friend at peace would still count the
            // player as its attacker.
            critter->data.critter.whoHitMe = c.hitByFriend ? gDude : nullptr;
            gDude->data.critter.whoHitMe = nullptr;
            if (c.dies) {
                critter->data.critter.results |= CRITTER_RESULT_DEAD;
            }
        };
        CombatStartData data = startData(other, gDude);
        press({ KEY_SPACE, KEY_RETURN });
        _combat(&data);
        EXPECT_EQ(roundsPlayed(), c.rounds);
        EXPECT_EQ(gCombatState, 0x02);
        // Where the fight ended after one round the Return is still queued and would end the next
        // case's fight too early.
        inputEventQueueReset();
        objectDestroy(other, nullptr);
    }
}

TEST_F(CombatTest, QuitRequestsEndTheFight)
{
    // A request of 1 is used up by the fight and becomes 0, while 2 and 3 remain set for the
    // caller to act on.
    struct Case {
        int request;
        int after;
    };

    for (const Case &c : { Case { 1, 0 }, Case { 2, 2 }, Case { 3, 3 } }) {
        SCOPED_TRACE(c.request);
        gTurns.clear();
        Object *hostile = fighter(tileAt(2), 8, 5);
        int request = c.request;
        // The hostile is the attacker and acts first, so the request stands from the first turn.
        // The request is captured by value, which keeps the callback independent of the loop
        // variable.
        gOnTurn = [request](Object *) { _game_user_wants_to_quit = request; };
        CombatStartData data = startData(hostile, gDude);
        // Two Spaces are enough for a second round, so a fight that ignored the request would show
        // up as more than one round.
        press({ KEY_SPACE, KEY_SPACE });
        _combat(&data);
        EXPECT_EQ(roundsPlayed(), 1);
        EXPECT_EQ(_game_user_wants_to_quit, c.after);
        EXPECT_EQ(gCombatState, 0x02);
        // A 2 or 3 left standing would end the next case's fight as well.
        _game_user_wants_to_quit = 0;
        inputEventQueueReset();
        objectDestroy(hostile, nullptr);
    }
}

TEST_F(CombatTest, EnterNeedsEveryHostileToAgree)
{
    struct Case {
        const char *name;
        bool bystanderJoins;  // else a combatant refuses
    };

    for (const Case &c :
        { Case { "combatant refuses", false }, Case { "bystander joins", true } }) {
        SCOPED_TRACE(c.name);
        gTurns.clear();
        displayMonitorReset();
        Object *attacker = fighter(tileAt(2), 8, 5);
        Object *bystander = fighter(tileAt(3), 8, 5);
        if (c.bystanderJoins) {
            gJoiners = { bystander };
        } else {
            gRefusers = { attacker };
        }
        // The attacker has Sequence 16 against the player's 10, so in round two the lists are
        // emptied before the player presses Return again, and the fight can end.
        gOnTurn = [](Object *) {
            if (_combatNumTurns >= 1) {
                gRefusers.clear();
                gJoiners.clear();
            }
        };
        CombatStartData data = startData(attacker, gDude);
        // Refused: the turn goes on to the Space; agreed in the next round.
        press({ KEY_RETURN, KEY_SPACE, KEY_RETURN });
        _combat(&data);
        EXPECT_TRUE(monitorShows("Not everyone agrees."));
        EXPECT_EQ(roundsPlayed(), 2);
        inputEventQueueReset();
        objectDestroy(attacker, nullptr);
        objectDestroy(bystander, nullptr);
    }
}

TEST_F(CombatTest, EnterOnAnotherElevationNeedsNoAgreement)
{
    Object *attacker = fighter(tileAt(2), 8, 5);
    gRefusers = { attacker };
    CombatStartData data = startData(attacker, gDude);
    // The player is moved during the attacker's turn, after the fight has begun, because elevation
    // is also looked at when a fight starts. The attacker still refuses, yet the Return is
    // accepted.
    gOnTurn = [](Object *) { gDude->elevation = 1; };
    press({ KEY_RETURN });
    _combat(&data);
    // Only the field was changed, not the player's place on the map, so setting it back is enough
    // for the steps of `TearDown`.
    gDude->elevation = 0;
    EXPECT_FALSE(monitorShows("Not everyone agrees."));
    EXPECT_EQ(gCombatState, 0x02);
}

TEST_F(CombatTest, StartIsRefusedWhenBothSidesAreElsewhere)
{
    Object *attacker = fighter(tileAt(2), 8, 5);
    Object *defender = fighter(tileAt(3), 8, 5);
    // Both stand on elevation 1 and the player on 0. No keys are queued: if the fight did start,
    // the player's turn would wait until the frame limit ended it and failed the test.
    attacker->elevation = 1;
    defender->elevation = 1;
    CombatStartData data = startData(attacker, defender);
    _combat(&data);
    attacker->elevation = 0;
    defender->elevation = 0;
    EXPECT_TRUE(gTurns.empty());
    EXPECT_EQ(gCombatState, 0x02);
}

TEST_F(CombatTest, CompareFasterOrdersBySequenceThenLuck)
{
    struct Case {
        int perceptionA;
        int luckA;
        int perceptionB;
        int luckB;
        int sign;
    };

    // Sequence decides first: Perception 6 gives 12 against 10, so Luck 1 beats Luck 9. Luck
    // counts only on a tie. A negative result puts the first critter earlier, as a sorting
    // callback expects.
    const Case cases[] = {
        { 6, 1, 5, 9, -1 },
        { 5, 9, 6, 1, 1 },
        { 5, 6, 5, 4, -1 },
        { 5, 4, 5, 6, 1 },
        { 5, 5, 5, 5, 0 },
    };
    Object *a = fighter(tileAt(2), 5, 5);
    Object *b = fighter(tileAt(3), 5, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.perceptionA << "/" << c.luckA << " against " << c.perceptionB << "/" << c.luckB);
        setBase(a, STAT_PERCEPTION, c.perceptionA);
        setBase(a, STAT_LUCK, c.luckA);
        setBase(b, STAT_PERCEPTION, c.perceptionB);
        setBase(b, STAT_LUCK, c.luckB);
        // The function takes pointers to the list's entries, not the critters themselves, hence
        // the addresses of the local pointers.
        int result = _compare_faster(&a, &b);
        // Reduces the result to -1, 0 or 1, since only its sign carries meaning.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST_F(CombatTest, AnimationCountNeverGoesBelowZero)
{
    // Outside combat the call has no count to lower and returns 0.
    EXPECT_EQ(_combat_anim_finished(), 0);
    // With the combat bit set the calls do count: 1, 0, still 0, 1, 0. If the second finish had
    // gone to -1, the later begin and finish would not come out even.
    gCombatState |= 0x01;
    _combat_anim_begin();
    _combat_anim_finished();
    _combat_anim_finished();
    _combat_anim_begin();
    _combat_anim_finished();
    _combat_turn_run();  // returns at once: nothing runs
    gCombatState = 0x02;
}

TEST_F(CombatTest, ExperienceIsAwardedWithAPraise)
{
    mDir.write("text/english/game/proto.msg",
        "{10}{}{nothing special}\n{621}{}{%s You earn %d points.}\n{622}{}{Fine.}\n"
        "{623}{}{Good.}\n{624}{}{Great.}\n{625}{}{Superb.}\n{626}{}{Flawless!}\n");
    // The list is freed before it is set up anew, so the texts loaded earlier are released and the
    // ones written above take their place.
    messageListFree(&gProtoMessageList);
    ASSERT_TRUE(messageListInit(&gProtoMessageList));
    ASSERT_TRUE(messageListLoad(&gProtoMessageList, "game\\proto.msg"));

    struct Case {
        const char *name;
        bool fullHealth;
        std::vector<Draw> draws;
        const char *text;
    };

    // At full health a first draw from 0 to 100 decides: 66 gives the top praise, 65 does not.
    // Then, or when hurt, a draw from 0 to 3 picks a message counting from 622, so 2 gives 624,
    // "Great.", and 1 gives 623, "Good."
    const std::vector<Case> cases = {
        { "full health, lucky", true, { { 0, 100, 66 } }, "Flawless! You earn 50 points." },
        { "full health, unlucky", true, { { 0, 100, 65 }, { 0, 3, 2 } },
            "Great. You earn 50 points." },
        { "hurt", false, { { 0, 3, 1 } }, "Good. You earn 50 points." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        displayMonitorReset();
        int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
        gDude->data.critter.hitPoints = c.fullHealth ? maximum : maximum - 1;
        int before = pcGetStat(PC_STAT_EXPERIENCE);
        // Seeded right before the call: another random draw in between would shift the sequence
        // and change the praise.
        seedFor(c.draws);
        _combat_give_exps(50);
        EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), before + 50);
        EXPECT_EQ(monitorMessages(), std::vector<std::string> { c.text });
    }

    displayMonitorReset();
    int before = pcGetStat(PC_STAT_EXPERIENCE);
    // Three calls that must change nothing: no points, negative points, and a dead player. Neither
    // the experience nor the monitor may show them.
    _combat_give_exps(0);
    _combat_give_exps(-5);
    gDude->data.critter.results |= CRITTER_RESULT_DEAD;
    _combat_give_exps(50);
    gDude->data.critter.results = 0;
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), before);
    EXPECT_TRUE(monitorMessages().empty());
}

TEST_F(CombatTest, KillingOutsideCombatSparesThePlayer)
{
    Object *critter = fighter(tileAt(2), 5, 5);
    char message[] = "The guard falls.";
    // For the player the call has no effect at all: no death and no message. The same text is then
    // used on a critter, where both must appear.
    _combatKillCritterOutsideCombat(gDude, message);
    EXPECT_FALSE(critterIsDead(gDude));
    EXPECT_FALSE(monitorShows("The guard falls."));
    _combatKillCritterOutsideCombat(critter, message);
    EXPECT_TRUE(critterIsDead(critter));
    EXPECT_TRUE(monitorShows("The guard falls."));
}

// Set-up

TEST_F(CombatTest, InitLoadsCombatMessagesAndResetMatchesAFreshInit)
{
    // The fixture has already set combat up, so it is closed first. With the message file removed
    // the set-up must then report failure, and closing after that failure must work too.
    combatExit();
    std::filesystem::remove("text/english/game/combat.msg");
    EXPECT_EQ(combatInit(), -1);
    combatExit();

    mDir.write("text/english/game/combat.msg", "{103}{}{Not everyone agrees.}\n");
    // The state and the action points are spoiled on purpose, so the checks below show that the
    // set-up writes them and does not just find good values.
    gCombatState = 0x0B;
    gDude->data.critter.ap = 0;
    ASSERT_EQ(combatInit(), 0);
    EXPECT_EQ(gCombatState, 0x02);
    EXPECT_EQ(gDude->data.critter.ap, maxActionPoints(gDude));
    MessageListItem item;
    item.number = 103;
    ASSERT_TRUE(messageListGetItem(&gCombatMessageList, &item));
    EXPECT_STREQ(item.text, "Not everyone agrees.");
    std::vector<int> fresh;
    // The values after a fresh set-up serve as the reference; the reset is compared with them
    // after one penalty has been changed to 12.
    for (int location = 0; location < HIT_LOCATION_COUNT; location++) {
        fresh.push_back(combat_get_hit_location_penalty(location));
    }

    combat_set_hit_location_penalty(0, 12);
    gCombatState = 0x03;
    _combatNumTurns = 7;
    _combat_free_move = 4;
    combatReset();
    std::vector<int> reset;
    for (int location = 0; location < HIT_LOCATION_COUNT; location++) {
        reset.push_back(combat_get_hit_location_penalty(location));
    }
    EXPECT_EQ(reset, fresh);
    EXPECT_EQ(gCombatState, 0x02);
    EXPECT_EQ(_combatNumTurns, 0);
    EXPECT_EQ(_combat_free_move, 0);
    EXPECT_EQ(_combat_player_knocked_out_by(), -1);
    // Closing twice in a row is allowed; the second call finds everything already released.
    combatExit();
    combatExit();
    writeCombatMessages("{103}{}{Not everyone agrees.}\n");
}

TEST_F(CombatTest, HitLocationPenalties)
{
    const int defaults[HIT_LOCATION_COUNT] = { -40, -30, -30, 0, -20, -20, -60, -30, 0 };
    for (int location = 0; location < HIT_LOCATION_COUNT; location++) {
        EXPECT_EQ(combat_get_hit_location_penalty(location), defaults[location]) << location;
    }
    // Valid locations are 0 to 8, so -1 and 9 are the nearest values outside. Setting them is
    // ignored and reading them gives 0, not the 55.
    for (int outside : { -1, 9, 1000 }) {
        combat_set_hit_location_penalty(outside, 55);
        EXPECT_EQ(combat_get_hit_location_penalty(outside), 0);
    }
    combat_set_hit_location_penalty(6, -5);
    EXPECT_EQ(combat_get_hit_location_penalty(6), -5);
    combat_reset_hit_location_penalty();
    EXPECT_EQ(combat_get_hit_location_penalty(6), -60);
}

// To-hit

class ToHitTest : public CombatTest {
protected:
    // The skill comes from the game's own functions, so the expected chances follow the attacker's
    // stats and the weapon instead of fixed numbers. A punch has no weapon to ask and uses
    // Unarmed.
    int skillOf(Object *attacker, int hitMode)
    {
        return hitMode == HIT_MODE_PUNCH ? skillGetValue(attacker, SKILL_UNARMED)
                                         : weaponGetSkillValue(attacker, hitMode);
    }

    // A negative armour class counts as zero, so it never adds to the chance.
    static int armorOf(Object *target)
    {
        int armorClass = critterGetStat(target, STAT_ARMOR_CLASS);
        return armorClass > 0 ? armorClass : 0;
    }
};

TEST_F(ToHitTest, ChanceFollowsTheRules)
{
    // Selects which of the two functions a row checks; the one without range leaves out the
    // distance between the two critters.
    enum Call {
        RANGE,
        NO_RANGE,
    };

    struct Case {
        const char *name;
        bool player;
        int perception;
        int weaponMode;  // 6 single shot, 3 swing
        int weaponPerk;
        int distance;
        Call call;
        int location;
        int delta;  // on top of skill less armour class
        std::function<void(Object *attacker, Object *target)> setup;
    };

    auto none = [](Object *, Object *) {};
    // The plain ranged rows fit 4 points for each hex beyond twice the Perception: Perception 3 at
    // 10 hexes leaves 4, so -16, and Perception 5 leaves none. The player's Perception counts 2
    // less: 8 at 20 hexes leaves 20 - 12 = 8, so -32, and 5 hexes give +28. Blindness raises the 4
    // to 12 and takes 25 more. Called shots cost the full location penalty at range and half of it
    // in melee: the head is -40 or -20.
    const std::vector<Case> cases = {
        { "scope, 3 hexes", false, 5, 6, 64, 3, RANGE, 8, -44, none },
        { "scope, without range", false, 5, 6, 64, 3, NO_RANGE, 8, 0, none },
        { "player, 20 hexes", true, 8, 6, 66, 20, RANGE, 8, -32, none },
        { "player, 5 hexes", true, 8, 6, 66, 5, RANGE, 8, 28, none },
        { "perception floor", false, 10, 6, -1, 3, NO_RANGE, 8, 80, none },
        // Blindness takes 5 off Perception: 3 here.
        { "blind, far", false, 8, 6, -1, 10, RANGE, 8, -48 - 25,
            [](Object *attacker, Object *) {
                attacker->data.critter.results |= CRITTER_RESULT_BLINDED;
            } },
        { "seeing, far", false, 3, 6, -1, 10, RANGE, 8, -16, none },
        { "long range", false, 3, 6, 58, 13, RANGE, 8, -4, none },
        { "uncalled", false, 5, 6, -1, 10, RANGE, 8, 0, none },
        { "head, ranged", false, 5, 6, -1, 10, RANGE, 0, -40, none },
        { "head, melee", false, 5, 3, -1, 1, RANGE, 0, -20, none },
        { "eyes, melee", false, 5, 3, -1, 1, RANGE, 6, -30, none },
        { "accurate", false, 5, 6, 59, 10, RANGE, 8, 20, none },
        { "multi-hex target", false, 5, 6, -1, 11, RANGE, 8, 15,
            [](Object *, Object *target) { target->flags |= OBJECT_MULTI_HEX; } },
        { "knocked-down target", false, 5, 6, -1, 10, RANGE, 8, 40,
            [](Object *, Object *target) {
                target->data.critter.results |= CRITTER_RESULT_KNOCKED_DOWN;
            } },
        { "easy, hostile attacker", false, 5, 6, -1, 10, RANGE, 8, -20,
            [](Object *, Object *) { settings.preferences.combat_difficulty = 0; } },
        { "easy, friendly attacker", false, 5, 6, -1, 10, RANGE, 8, 0,
            [](Object *attacker, Object *) {
                settings.preferences.combat_difficulty = 0;
                // On the player's team the attacker is not hostile, and the low difficulty takes
                // nothing from its chance.
                attacker->data.critter.team = kPlayerTeam;
            } },
        { "hard, hostile attacker", false, 5, 6, -1, 10, RANGE, 8, 20,
            [](Object *, Object *) { settings.preferences.combat_difficulty = 2; } },
        { "player, dark", true, 5, 6, -1, 6, RANGE, 8, -40,
            [](Object *, Object *) { lightSetAmbientIntensity(26214, false); } },
        { "player, dim", true, 5, 6, -1, 6, RANGE, 8, -25,
            [](Object *, Object *) { lightSetAmbientIntensity(39321, false); } },
        { "player, shade", true, 5, 6, -1, 6, RANGE, 8, -10,
            [](Object *, Object *) { lightSetAmbientIntensity(52428, false); } },
        { "player, light", true, 5, 6, -1, 6, RANGE, 8, 0,
            [](Object *, Object *) { lightSetAmbientIntensity(52429, false); } },
        { "player, dark, night sight", true, 5, 6, 66, 6, RANGE, 8, 0,
            [](Object *, Object *) { lightSetAmbientIntensity(0, false); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous row's setup may have done to the difficulty and the light.
        settings.preferences.combat_difficulty = 1;
        lightSetAmbientIntensity(LIGHT_INTENSITY_MAX, false);
        Object *attacker = gDude;
        if (c.player) {
            setPlayer(STAT_PERCEPTION, c.perception);
        } else {
            attacker = fighter(kMiddle, c.perception, 5);
        }
        if (c.player) {
            ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        }
        Object *target = fighter(tileAt(c.distance), 5, 5);
        DamageWeaponSpec spec;
        spec.primaryMode = c.weaponMode;
        spec.perk = c.weaponPerk;
        Object *weapon = arm(attacker, spec);
        // Runs after the weapon is in hand and before the expected value is worked out, so skill
        // and armour class are read in the state the row creates.
        c.setup(attacker, target);
        // Guards the table itself: with another distance on the map the range part of the delta
        // would be wrong and the failure hard to read.
        ASSERT_EQ(tileDistanceBetween(attacker->tile, target->tile), c.distance);

        int hitMode = HIT_MODE_RIGHT_WEAPON_PRIMARY;
        int expected = skillOf(attacker, hitMode) - armorOf(target) + c.delta;
        int chance = c.call == RANGE
            ? _determine_to_hit(attacker, target, c.location, hitMode)
            : _determine_to_hit_no_range(attacker, target, c.location, hitMode, nullptr);
        // A chance never exceeds 95, so a row whose sum is higher expects the cap.
        EXPECT_EQ(chance, std::min(expected, 95));
        // Shooting from the attacker's own tile must agree with the ranged chance. Rows that
        // checked the rangeless function compute that chance here for the comparison.
        EXPECT_EQ(
            _determine_to_hit_from_tile(attacker, attacker->tile, target, c.location, hitMode),
            c.call == RANGE ? chance : _determine_to_hit(attacker, target, c.location, hitMode));

        itemRemove(attacker, weapon, 1);
        objectDestroy(weapon, nullptr);
        objectDestroy(target, nullptr);
        if (attacker != gDude) {
            objectDestroy(attacker, nullptr);
        } else {
            // The player cannot be destroyed like the other attackers and goes back home, leaving
            // the middle free for the next one.
            ASSERT_EQ(objectSetLocation(gDude, kDudeHome, 0, nullptr), 0);
        }
    }
    settings.preferences.combat_difficulty = 1;
}

TEST_F(ToHitTest, ChanceIsCappedAndWildValuesAreOnlyLogged)
{
    Object *attacker = fighter(kMiddle, 10, 5);
    Object *target = fighter(tileAt(3), 5, 5);
    DamageWeaponSpec spec;
    Object *weapon = arm(attacker, spec);
    target->data.critter.results |= CRITTER_RESULT_KNOCKED_OUT;
    int hitMode = HIT_MODE_RIGHT_WEAPON_PRIMARY;
    // With range left out, Perception 10 alone brings 80 points and the knocked-out target adds
    // more, which takes the sum over the cap.
    EXPECT_EQ(_determine_to_hit_no_range(attacker, target, 8, hitMode, nullptr), 95);

    itemRemove(attacker, weapon, 1);
    objectDestroy(weapon, nullptr);
    spec.minStrength = 30;  // 25 points short: -500
    weapon = arm(attacker, spec);
    target->data.critter.results = 0;
    // The 80 is the rangeless bonus for Perception 10. The sum is returned as it is, far below
    // zero: there is an upper limit but no lower one, just a line in the debug log.
    int expected = skillOf(attacker, hitMode) - armorOf(target) - 500 + 80;
    DebugCapture capture;
    EXPECT_EQ(_determine_to_hit_no_range(attacker, target, 8, hitMode, nullptr), expected);
    EXPECT_TRUE(capture.contains("Whoa! Bad skill value in determine_to_hit!\n"));
}

TEST_F(ToHitTest, CrittersInTheLineOfFire)
{
    struct Case {
        const char *name;
        std::function<void(int from, int to)> place;
        int count;
    };

    // Stands the critters with average stats; the cases then change their results or flags through
    // the returned pointer.
    auto critterOn = [this](int tile) { return fighter(tile, 5, 5); };
    const std::vector<Case> cases = {
        { "clear line", [](int, int) {}, 0 },
        { "two standing",
            [&](int from, int) {
                critterOn(tileGetTileInDirection(from, 2, 3));
                critterOn(tileGetTileInDirection(from, 2, 6));
            },
            2 },
        { "knocked down and knocked out",
            [&](int from, int) {
                critterOn(tileGetTileInDirection(from, 2, 3))->data.critter.results |=
                    CRITTER_RESULT_KNOCKED_DOWN;
                critterOn(tileGetTileInDirection(from, 2, 6))->data.critter.results |=
                    CRITTER_RESULT_KNOCKED_OUT;
            },
            0 },
        { "dead",
            [&](int from, int) {
                critterOn(tileGetTileInDirection(from, 2, 3))->data.critter.results |=
                    CRITTER_RESULT_DEAD;
            },
            0 },
        { "multi-hex",
            [&](int from, int) {
                critterOn(tileGetTileInDirection(from, 2, 4))->flags |= OBJECT_MULTI_HEX;
            },
            2 },
        { "two on one hex",
            [&](int from, int) {
                critterOn(tileGetTileInDirection(from, 2, 4));
                critterOn(tileGetTileInDirection(from, 2, 4));
            },
            2 },
    };
    int from = kMiddle;
    // Ten hexes are twice the shooter's Perception, so range adds and takes nothing and only the
    // critters in between change the chance.
    int to = tileGetTileInDirection(from, 2, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *shooter = fighter(from, 5, 5);
        Object *target = fighter(to, 5, 5);
        c.place(from, to);
        // Starts at -1 so that a clear line has to write the 0; an untouched counter would fail.
        // Shooter and target themselves are not counted.
        int count = -1;
        EXPECT_FALSE(_combat_is_shot_blocked(shooter, from, to, target, &count));
        EXPECT_EQ(count, c.count);

        // Each one costs 10 points of a ranged chance.
        DamageWeaponSpec spec;
        arm(shooter, spec);
        int hitMode = HIT_MODE_RIGHT_WEAPON_PRIMARY;
        // For example, a multi-hex critter counts as two and costs 20 points, while one lying down
        // or dead costs none.
        int clear = skillOf(shooter, hitMode) - armorOf(target);
        EXPECT_EQ(
            _determine_to_hit(shooter, target, 8, hitMode), std::min(95, clear - 10 * c.count));
        EXPECT_EQ(_determine_to_hit_no_range(shooter, target, 8, hitMode, nullptr),
            std::min(95, clear + 40));

        // Removes shooter, target and whatever stood between them, so the next case starts with an
        // empty line.
        clearLine(from, 2, 10);
    }
}

TEST_F(ToHitTest, WallsBlockAndOnlyTheTargetEndsTheWalk)
{
    int from = kMiddle;
    int to = tileGetTileInDirection(from, 2, 8);
    Object *shooter = fighter(from, 5, 5);
    Object *target = fighter(to, 5, 5);
    int count = -1;
    // Both the counter and the shooter may be null: the first call asks only whether the line is
    // blocked, the second has no shooter to leave out.
    EXPECT_FALSE(_combat_is_shot_blocked(shooter, from, to, target, nullptr));
    EXPECT_FALSE(_combat_is_shot_blocked(nullptr, from, to, target, &count));
    EXPECT_EQ(count, 0);

    fighter(tileGetTileInDirection(from, 2, 2), 5, 5);
    Object *wall = wallAt(tileGetTileInDirection(from, 2, 5));
    EXPECT_TRUE(_combat_is_shot_blocked(shooter, from, to, target, &count));
    // The critter on hex 2 was passed before the wall on hex 5 stopped the walk, so the count
    // covers the part up to the obstacle.
    EXPECT_EQ(count, 1);
    wall->flags |= OBJECT_SHOOT_THROUGH;
    EXPECT_FALSE(_combat_is_shot_blocked(shooter, from, to, target, nullptr));
    wall->flags &= ~OBJECT_SHOOT_THROUGH;
    // The wall is the target: nothing else stops the shot.
    EXPECT_FALSE(_combat_is_shot_blocked(shooter, from, wall->tile, wall, nullptr));
    // The line ends before the wall.
    EXPECT_FALSE(_combat_is_shot_blocked(
        shooter, from, tileGetTileInDirection(from, 2, 4), nullptr, nullptr));
}

TEST_F(ToHitTest, BadShotCodesComeInTheirOrder)
{
    struct Case {
        const char *name;
        std::function<void(Object *attacker, Object *target, Object *weapon)> setup;
        int code;
    };

    // Sets the flag on the weapon's prototype, which is where the handedness is kept, not on the
    // object. The ASSERT leaves only the lambda.
    auto twoHanded = [](Object *weapon) {
        Proto *proto;
        ASSERT_EQ(protoGetProto(weapon->pid, &proto), 0);
        proto->item.extendedFlags |= WEAPON_EXT_TWO_HANDED;
    };
    // The later rows break two rules at once to fix which code wins. Together they give the order:
    // dead target (4), arms (6 or 7), action points (3), range (2), ammunition (1), blocked line
    // (5).
    const std::vector<Case> cases = {
        { "possible", [](Object *, Object *, Object *) {}, 0 },
        { "no ammunition",
            [](Object *, Object *, Object *weapon) { weapon->data.item.ammoQuantity = 0; }, 1 },
        { "out of range",
            [this](Object *, Object *target, Object *) {
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            2 },
        { "action points",
            [](Object *attacker, Object *, Object *) { attacker->data.critter.ap = 3; }, 3 },
        { "dead target",
            [](Object *, Object *target, Object *) {
                target->data.critter.results |= CRITTER_RESULT_DEAD;
            },
            4 },
        { "blocked", [this](Object *, Object *, Object *) { wallAt(tileAt(3)); }, 5 },
        { "one arm, two hands",
            [&](Object *attacker, Object *, Object *weapon) {
                // The bits 0x10 and 0x20 each stand for one crippled arm, 0x30 for both. One is
                // enough to rule out a two-handed weapon, but not a one-handed one.
                attacker->data.critter.results |= 0x10;
                twoHanded(weapon);
            },
            6 },
        { "one arm, one hand",
            [](Object *attacker, Object *, Object *) { attacker->data.critter.results |= 0x20; },
            0 },
        { "both arms",
            [](Object *attacker, Object *, Object *) { attacker->data.critter.results |= 0x30; },
            7 },
        { "dead before arms",
            [](Object *attacker, Object *target, Object *) {
                target->data.critter.results |= CRITTER_RESULT_DEAD;
                attacker->data.critter.results |= 0x30;
            },
            4 },
        { "arms before action points",
            [](Object *attacker, Object *, Object *) {
                attacker->data.critter.results |= 0x30;
                attacker->data.critter.ap = 0;
            },
            7 },
        { "action points before range",
            [this](Object *attacker, Object *target, Object *) {
                attacker->data.critter.ap = 0;
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            3 },
        { "range before ammunition",
            [this](Object *, Object *target, Object *weapon) {
                weapon->data.item.ammoQuantity = 0;
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            2 },
        { "ammunition before the line",
            [this](Object *, Object *, Object *weapon) {
                weapon->data.item.ammoQuantity = 0;
                wallAt(tileAt(3));
            },
            1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *attacker = fighter(kMiddle, 5, 5);
        Object *target = fighter(tileAt(6), 5, 5);
        DamageWeaponSpec spec;
        spec.range = 10;
        spec.capacity = 10;
        Object *weapon = arm(attacker, spec, 5);
        // Given before the row's setup, which may lower it; with 10 points, 5 rounds and a target
        // at 6 of 10 hexes the shot is possible until a row changes something.
        attacker->data.critter.ap = 10;
        c.setup(attacker, target, weapon);
        EXPECT_EQ(
            _combat_check_bad_shot(attacker, target, HIT_MODE_RIGHT_WEAPON_PRIMARY, false), c.code);
        // Twelve steps, not six, because some rows move the target out to hex 12.
        clearLine(kMiddle, 2, 12);
    }
}

TEST_F(ToHitTest, BulletStartsNextToTheAttacker)
{
    Object *attacker = fighter(kMiddle, 5, 5);
    // Goes through the six hex directions; a target five hexes away must give the neighbouring hex
    // on its side.
    for (int rotation = 0; rotation < 6; rotation++) {
        SCOPED_TRACE(rotation);
        Object *target = fighter(tileGetTileInDirection(kMiddle, rotation, 5), 5, 5);
        EXPECT_EQ(
            _combat_bullet_start(attacker, target), tileGetTileInDirection(kMiddle, rotation, 1));
        objectDestroy(target, nullptr);
    }
}

TEST_F(ToHitTest, AttackInitTakesTheWeaponOfTheHitMode)
{
    Object *attacker = fighter(kMiddle, 5, 5);
    Object *target = fighter(tileAt(4), 5, 5);
    DamageWeaponSpec spec;
    Object *weapon = arm(attacker, spec);
    Attack attack;
    // Filled with a pattern first, so a field that the call leaves unwritten cannot pass by
    // happening to be zero.
    memset(&attack, 0x5A, sizeof(attack));
    attackInit(&attack, attacker, target, HIT_MODE_RIGHT_WEAPON_PRIMARY, 0);
    EXPECT_EQ(attack.attacker, attacker);
    EXPECT_EQ(attack.weapon, weapon);
    // The location passed in is the defender's; the attacker's own is set to 3 whatever the
    // argument.
    EXPECT_EQ(attack.attackerHitLocation, 3);
    EXPECT_EQ(attack.criticalMessageId, -1);
    EXPECT_EQ(attack.tile, target->tile);
    EXPECT_EQ(attack.defenderHitLocation, 0);
    EXPECT_EQ(attack.oops, target);
    EXPECT_EQ(attack.ammoQuantity, 0);
    EXPECT_EQ(attack.extrasLength, 0);

    // Without a defender the tile becomes -1 and `oops` null. The attacker still holds the weapon,
    // but a punch does not use it, so the weapon is null as well.
    attackInit(&attack, attacker, nullptr, HIT_MODE_PUNCH, 3);
    EXPECT_EQ(attack.weapon, nullptr);
    EXPECT_EQ(attack.tile, -1);
    EXPECT_EQ(attack.oops, nullptr);
}

TEST_F(ToHitTest, PlayerChanceNeedsTheBarsHitMode)
{
    Object *target = fighter(tileAt(4), 5, 5);
    // An arbitrary mark: when the function returns false it must leave the caller's value alone.
    int accuracy = -7;
    EXPECT_FALSE(_combat_to_hit(target, &accuracy));  // without the bar there is no hit mode
    EXPECT_EQ(accuracy, -7);
}
