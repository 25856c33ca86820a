/*
 * Checks what happens when the player attacks a target and how targets are outlined, by driving
 * the combat code through a prepared fixture. Some tests write gCombatState by hand to try a
 * single attack inside a fight, while others call _combat_attack_this outside combat and let it
 * run a whole fight to its end. During such a fight the AI hooks hand each critter's turn to a
 * callback set by the test, and a ticker counts frames so that a stuck fight still ends. The start
 * probe copies the data of a requested fight for inspection. The callback, the copies and the
 * frame count are shared by the tests, so SetUp resets them before each one.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "combat_damage_fixture.h"
#include "debug_capture.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"

namespace {

// Tests store lambdas here that capture their locals by reference, so it must be emptied before
// those locals could be used again; SetUp and TearDown both do so.
std::function<void(Object *)> gOnAiTurn;
std::vector<CombatStartData> gStarts;
int gFrames;
constexpr int kFrameLimit = 3000;  // a fight that runs away is ended by a quit request

// With no callback set the critter simply does nothing on its turn. The test for emptiness is
// needed because calling an empty std::function throws.
void aiTurn(Object *critter, Object *)
{
    if (gOnAiTurn) {
        gOnAiTurn(critter);
    }
}

bool neverJoins(Object *)
{
    return false;
}

bool alwaysStops(Object *)
{
    return true;
}

// The two constant answers keep a fight from depending on AI decisions. The table has static
// lifetime because combatSetAiHooks is given its address.
const CombatAiHooks kHooks = { aiTurn, neverJoins, alwaysStops };

// Stores a copy rather than the pointer, so a test can look at the values after the attack call
// has returned.
void recordStart(CombatStartData *data)
{
    gStarts.push_back(*data);
}

// The equality makes the quit request once, on call 3000. Counting goes on after that, so gFrames
// stays at or above the limit and TearDown can report the fight.
void watchFrames()
{
    if (++gFrames == kFrameLimit) {
        _game_user_wants_to_quit = 3;
    }
}

}  // namespace

class CombatAttackTest : public CombatDamageFixture {
protected:
    static constexpr int kPlayerTeam = 0;
    static constexpr int kHostileTeam = 1;
    static constexpr int kWeaponCost = 4;  // the fixture weapon's action points, unaimed

    // Searching backwards from position 0 can only match at position 0, so this is a prefix test:
    // "You need 4 action points." matches "You need ". The prefixes must agree with the texts
    // SetUp writes for messages 100 to 106; a new check message needs an entry here or the tests
    // will not see it.
    static bool isCheckMessage(const std::string &line)
    {
        for (const char *start :
            { "You need ", "Out of ammo", "Target out", "Your aim", "You cannot", "A crippled" }) {
            if (line.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for
        // here before going on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The player is the runner holding a weapon (code 1) that it swings (42); targets flinch
        // and dodge, the dodge taking two frames before its action frame.
        artExit();
        // The art files are written between artExit and artInit, so that the art system starts up
        // with them already in place.
        FrmSpec frames = frmSingleDirection(
            { frmPatternFrame(8, 8, 0), frmPatternFrame(8, 8, 1), frmPatternFrame(8, 8, 2) });
        for (int animation : { 14, 15 }) {
            mDir.write(critterArtName(animation), frmBuild(frames).bytes);
        }
        mDir.write(critterArtName(42, 1), frmBuild(frames).bytes);
        // Set only now because the same spec is reused: the files above are already built, so the
        // later action frame goes into animation 13 alone.
        frames.actionFrame = 2;
        mDir.write(critterArtName(13), frmBuild(frames).bytes);
        ASSERT_EQ(artInit(), 0);
        // Taken before the next line gives the player the armed look; TearDown puts it back.
        mDudeFid = gDude->fid;
        gDude->fid = critterFid(kRunnerArt, 1);
        // The %d takes the cost of the attack, which gives "You need 4 action points." for the
        // fixture weapon and 5 when aiming.
        writeCombatMessages(std::string(kDefaultCombatMessages)
            + "{100}{}{You need %d action points.}\n{101}{}{Out of ammo.}\n"
              "{102}{}{Target out of range.}\n{104}{}{Your aim is blocked.}\n"
              "{105}{}{You cannot use two crippled arms.}\n"
              "{106}{}{A crippled arm cannot hold that weapon.}\n");
        combatReset();
        aiInit();  // without ai.txt: the built-in packet an attack's taunt asks for
        combatSetAiHooks(&kHooks);
        gOnAiTurn = nullptr;
        gStarts.clear();
        gFrames = 0;
        tickersAdd(watchFrames);
        tickersAdd(_object_animate);  // the fights wait for their attacks' animations
        inputEventQueueReset();
        interfaceResetSeam();
        // The highlight preference and the player's flags are global state that outlasts a test,
        // so they are saved before being changed and restored in TearDown.
        mHighlight = settings.preferences.target_highlight;
        gDude->data.critter.team = kPlayerTeam;
        gDude->data.critter.results = 0;
        mDudeFlags = gDude->flags;
        gDude->flags &= ~OBJECT_HIDDEN;
        // The outline tests rely on this value: their distances of 25 and 12 hexes hold for
        // perception 5. Derived stats are recomputed after the base stat changes.
        critterSetBaseStat(gDude, STAT_PERCEPTION, 5);
        critterUpdateDerivedStats(gDude);
        // The player stands on the tile from which tileAt measures, so a distance given to tileAt
        // is also the distance from the player.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        displayMonitorReset();
    }

    void TearDown() override
    {
        tickersRemove(watchFrames);
        tickersRemove(_object_animate);
        tickersExecute();
        animationStop();
        combatSetAiHooks(nullptr);
        combatSetCombatProbe(nullptr);
        inputEventQueueReset();
        interfaceResetSeam();
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
        gOnAiTurn = nullptr;
        // The ticker is already removed, so the count is final. A fight ended by the quit request
        // fails here even if the test's own checks passed.
        EXPECT_LT(gFrames, kFrameLimit) << "a fight did not end by itself";
        combatReset();
        aiExit();
        settings.preferences.target_highlight = mHighlight;
        gDude->flags = mDudeFlags;
        gDude->fid = mDudeFid;
        CombatDamageFixture::TearDown();
    }

    // With the default rotation, targets and walls share one line from the player: a wall at
    // tileAt(3) stands between the player and a target at tileAt(6).
    static int tileAt(int distance, int rotation = 2)
    {
        return tileGetTileInDirection(kMiddle, rotation, distance);
    }

    // Passing kPlayerTeam makes a friend instead, which the outline tests use for kind 8.
    Object *hostile(int tile, int team = kHostileTeam)
    {
        Object *critter = critterAt(tile);
        critter->data.critter.team = team;
        return critter;
    }

    // The player with a swung weapon of reach 10, damage 1 and a magazine of 10 loaded with 5,
    // the bar set to it.
    Object *armPlayer(bool aiming = false)
    {
        DamageWeaponSpec spec;
        spec.primaryMode = 3;
        spec.damage = 1;  // nobody dies
        spec.capacity = 10;
        Object *weapon = arm(gDude, spec, 5);
        interfaceSetSeamCurrentHitMode(HIT_MODE_RIGHT_WEAPON_PRIMARY, aiming);
        // Enough for one attack of either sort: 6 points remain after an unaimed one and 5 after
        // an aimed one.
        gDude->data.critter.ap = 10;
        return weapon;
    }

    // The flag goes on the prototype, not on the object, so it holds for whatever shares this pid.
    // The function returns void because ASSERT_EQ cannot be used in one that returns a value.
    static void makeTwoHanded(Object *weapon)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(weapon->pid, &proto), 0);
        proto->item.extendedFlags |= WEAPON_EXT_TWO_HANDED;
    }

    // The two letters from _art_get_code complete the file name, so the files written in SetUp
    // carry the names that belong to these animation and weapon codes. A failure is reported with
    // EXPECT_EQ, since a function returning a value cannot use ASSERT_EQ.
    static std::string critterArtName(int animation, int weaponCode = 0)
    {
        char first;
        char second;
        EXPECT_EQ(_art_get_code(animation, weaponCode, &first, &second), 0);
        return std::string("art/critters/runner") + first + second + ".frm";
    }

    int mHighlight = 2;
    unsigned int mDudeFlags = 0;
    int mDudeFid = 0;
};

// Player attacks

TEST_F(CombatAttackTest, ChecksComeInTheirOrderWithTheirMessages)
{
    // Cases with one obstacle pin its message; cases with two pin the order, since only the
    // earlier check may speak. Together they fix the sequence arms, action points, range,
    // ammunition, line of fire. The last three cases are refused without any text.
    struct Case {
        const char *name;
        std::function<void(Object *target, Object *weapon)> setup;
        const char *message;  // null: none
        int spent;            // action points the attack took
    };

    const std::vector<Case> cases = {
        { "possible", [](Object *, Object *) {}, nullptr, kWeaponCost },
        { "both arms", [](Object *, Object *) { gDude->data.critter.results |= 0x30; },
            "You cannot use two crippled arms.", 0 },
        { "one arm, two hands",
            [](Object *, Object *weapon) {
                // Only one of the two bits in 0x30 is set, so the both-arms check passes and the
                // two-handed weapon is what causes the refusal.
                gDude->data.critter.results |= 0x10;
                makeTwoHanded(weapon);
            },
            "A crippled arm cannot hold that weapon.", 0 },
        { "action points", [](Object *, Object *) { gDude->data.critter.ap = 3; },
            "You need 4 action points.", 0 },
        // Aiming costs one more: the message names the bar's cost.
        { "action points, aiming",
            [](Object *, Object *) {
                // Four points would pay for an unaimed attack but fall one short of the aimed cost
                // of 4 + 1 = 5.
                interfaceSetSeamCurrentHitMode(HIT_MODE_RIGHT_WEAPON_PRIMARY, true);
                gDude->data.critter.ap = 4;
            },
            "You need 5 action points.", 0 },
        { "range",
            [](Object *target, Object *) {
                // Twelve hexes is beyond the weapon's reach of 10.
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            "Target out of range.", 0 },
        { "ammunition", [](Object *, Object *weapon) { weapon->data.item.ammoQuantity = 0; },
            "Out of ammo.", 0 },
        { "blocked", [this](Object *, Object *) { wallAt(tileAt(3)); }, "Your aim is blocked.", 0 },
        { "arms before action points",
            [](Object *, Object *) {
                gDude->data.critter.results |= 0x30;
                gDude->data.critter.ap = 0;
            },
            "You cannot use two crippled arms.", 0 },
        { "action points before range",
            [](Object *target, Object *) {
                // Both checks would fail here, with 1 point against a cost of 4 and 12 hexes
                // against a reach of 10; only the points may be named.
                gDude->data.critter.ap = 1;
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            "You need 4 action points.", 0 },
        { "range before ammunition",
            [](Object *target, Object *weapon) {
                weapon->data.item.ammoQuantity = 0;
                ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
            },
            "Target out of range.", 0 },
        { "ammunition before the line",
            [this](Object *, Object *weapon) {
                // The wall at 3 blocks the way to the target at 6, yet the empty magazine must be
                // reported first.
                weapon->data.item.ammoQuantity = 0;
                wallAt(tileAt(3));
            },
            "Out of ammo.", 0 },
        { "dead target",
            [](Object *target, Object *) { target->data.critter.results |= CRITTER_RESULT_DEAD; },
            nullptr, 0 },
        { "no hit mode on the bar",
            [](Object *, Object *) { interfaceSetSeamCurrentHitMode(-1, false); }, nullptr, 0 },
        { "not the player's turn", [](Object *, Object *) { gCombatState = 0x01; }, nullptr, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *target = hostile(tileAt(6));
        Object *weapon = armPlayer();
        gDude->data.critter.results = 0;
        // Set before the case's setup runs, so that the last case can replace it with 0x01.
        gCombatState = 0x03;  // in a fight, the player's turn
        displayMonitorReset();
        c.setup(target, weapon);
        // Read after the setup, which may have lowered the points, so the difference counts only
        // what the attack took.
        int before = gDude->data.critter.ap;

        // The result is 0 whether the attack is made or refused, so the messages and the points
        // spent have to tell the two apart.
        EXPECT_EQ(_combat_attack_this(target), 0);
        animationStop();

        // An attack made shows its own lines; only the checks' texts count here.
        std::vector<std::string> shown;
        for (const std::string &line : monitorMessages()) {
            if (isCheckMessage(line)) {
                shown.push_back(line);
            }
        }
        EXPECT_EQ(shown,
            c.message != nullptr ? std::vector<std::string> { c.message }
                                 : std::vector<std::string> {});
        EXPECT_EQ(before - gDude->data.critter.ap, c.spent);

        gCombatState = 0x02;
        gDude->data.critter.results = 0;
        // The weapon leaves the inventory before it is destroyed, so the player does not keep a
        // pointer to a dead object, and the next case arms the player afresh.
        itemRemove(gDude, weapon, 1);
        objectDestroy(weapon, nullptr);
        // Twelve tiles cover whatever a case may have left on the line: the target at 6 or 12 and
        // a wall at 3. A leftover would block or alter the next case.
        for (int distance = 1; distance <= 12; distance++) {
            // Collected first and destroyed afterwards, because destroying an object during the
            // walk would change the list that objectFindNextAtLocation is stepping through.
            std::vector<Object *> doomed;
            for (Object *object = objectFindFirstAtLocation(0, tileAt(distance)); object != nullptr;
                 object = objectFindNextAtLocation()) {
                doomed.push_back(object);
            }
            for (Object *object : doomed) {
                objectDestroy(object, nullptr);
            }
        }
    }
}

TEST_F(CombatAttackTest, OutOfAmmunitionPlaysTheWeaponsEmptySound)
{
    SoundSettings saved = settings.sound;
    settings.sound.initialize = true;
    // The test recognises a sound by the loading line in the debug output, so debug output must be
    // on.
    settings.sound.debug = true;
    settings.sound.sounds = true;
    settings.sound.music = false;
    settings.sound.speech = false;
    settings.sound.cache_size = 448;
    ASSERT_EQ(gameSoundInit(), 0);

    Object *target = hostile(tileAt(6));
    Object *weapon = armPlayer();
    weapon->data.item.ammoQuantity = 0;
    gCombatState = 0x03;
    std::string name = sfxBuildWeaponName(2, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr);
    {
        // Each capture has its own block, so the second one does not contain the loading line from
        // the attack with the empty magazine.
        DebugCapture capture;
        _combat_attack_this(target);
        EXPECT_TRUE(capture.contains("Loading sound file " + name + ".ACM")) << capture.text();
    }
    // With ammunition nothing is played for the empty weapon.
    weapon->data.item.ammoQuantity = 5;
    {
        DebugCapture capture;
        _combat_attack_this(target);
        animationStop();
        EXPECT_FALSE(capture.contains("Loading sound file " + name + ".ACM"));
    }
    gCombatState = 0x02;
    gameSoundExit();
    settings.sound = saved;
}

TEST_F(CombatAttackTest, ClickOutsideCombatStartsAFightWhoseFirstTurnAttacks)
{
    Object *target = hostile(tileAt(6));
    armPlayer();

    // The request: the player against the target, nothing added, the damage left unbounded.
    combatSetCombatProbe(recordStart);
    _combat_attack_this(target);
    ASSERT_EQ(gStarts.size(), 1u);
    const CombatStartData &data = gStarts[0];
    EXPECT_EQ(data.attacker, gDude);
    EXPECT_EQ(data.defender, target);
    EXPECT_EQ(data.actionPointsBonus, 0);
    EXPECT_EQ(data.accuracyBonus, 0);
    EXPECT_EQ(data.damageBonus, 0);
    EXPECT_EQ(data.minDamage, 0);
    EXPECT_EQ(data.maxDamage, 2147483647);
    EXPECT_EQ(data.overrideAttackResults, 0);
    EXPECT_TRUE(monitorMessages().empty());

    // A refused click starts nothing.
    ASSERT_EQ(objectSetLocation(target, tileAt(12), 0, nullptr), 0);
    // The target now stands at 12, out of reach. The count of recorded starts stays at 1, so the
    // checks also come before a fight is requested.
    _combat_attack_this(target);
    EXPECT_EQ(gStarts.size(), 1u);
    EXPECT_EQ(monitorMessages(), std::vector<std::string> { "Target out of range." });
    ASSERT_EQ(objectSetLocation(target, tileAt(6), 0, nullptr), 0);
    combatSetCombatProbe(nullptr);

    // The real fight: the player's first turn spends the attack's points before the target acts.
    int apAtTargetsTurn = -1;
    // Keeps only the player's points at the target's first turn; the -1 marks that no such turn
    // has come yet, and later turns would show other values.
    gOnAiTurn = [&](Object *critter) {
        if (critter == target && apAtTargetsTurn == -1) {
            apAtTargetsTurn = gDude->data.critter.ap;
        }
    };
    // The keys are queued beforehand because the attack call below does not return until the fight
    // is over, so there is no later moment to press them.
    enqueueInputEvent(KEY_SPACE);
    enqueueInputEvent(KEY_RETURN);
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_ACTION_POINTS);
    _combat_attack_this(target);
    // With a maximum of 8, for example, the target would see 4. Had the target never had a turn,
    // the value would still be -1.
    EXPECT_EQ(apAtTargetsTurn, maximum - kWeaponCost);
    EXPECT_EQ(gCombatState, 0x02);  // the fight is over
}

TEST_F(CombatAttackTest, AimingAtAnObjectAttacksUncalledAndAFailedWindowAttacksNothing)
{
    armPlayer(true);
    gCombatState = 0x03;

    // A door has no body: no window, the uncalled location, the aimed cost.
    Object *door = doorAt(tileAt(4), false, false);
    _combat_attack_this(door);
    animationStop();
    EXPECT_EQ(gDude->data.critter.ap, 10 - (kWeaponCost + 1));

    // A critter asks for the window, which needs the window manager: without it, no attack.
    Object *target = hostile(tileAt(6, 3));
    // The attack on the door left 5 points, so they are refilled to make an unwanted attack
    // visible as a drop from 10.
    gDude->data.critter.ap = 10;
    _combat_attack_this(target);
    animationStop();
    EXPECT_EQ(gDude->data.critter.ap, 10);
    EXPECT_EQ(calledShotSelectHitLocation(target, nullptr, HIT_MODE_RIGHT_WEAPON_PRIMARY), -1);
    // A value that differs from the failure result of -1, so the last check can show that the
    // failed call leaves the caller's variable alone.
    int location = -5;
    EXPECT_EQ(calledShotSelectHitLocation(target, &location, HIT_MODE_RIGHT_WEAPON_PRIMARY), -1);
    EXPECT_EQ(location, -5);
    gCombatState = 0x02;
}

// Target outlines

TEST_F(CombatAttackTest, OutlinesFollowTheLineOfFireTeamAndPerception)
{
    // Kind 1 marks a hostile in clear view, 8 a friend and 32 a critter behind an obstacle. In
    // clear view an existing 1 or 8 wins over the team, while 32 is worked out again. The pairs 25
    // and 26, then 12 and 13, sit on either side of the two reaches; 12 is half of 25 rounded
    // down.
    struct Case {
        const char *name;
        int distance;  // of the critter, along rotation 2
        int wall;      // a wall this far on the line; 0 none
        int team;
        unsigned int outlineBefore;
        unsigned int flags;
        int kind;  // afterwards; 0 none
    };

    // Perception 5: obstructed critters are outlined up to 25 hexes away, 12 with flag 0x20000.
    const std::vector<Case> cases = {
        { "clear, hostile", 8, 0, kHostileTeam, 0, 0, 1 },
        { "clear, friend", 8, 0, kPlayerTeam, 0, 0, 8 },
        { "clear keeps friendly kind", 8, 0, kHostileTeam, 8, 0, 8 },
        { "clear keeps hostile kind", 8, 0, kPlayerTeam, 1, 0, 1 },
        { "clear rebuilds other kinds", 8, 0, kHostileTeam, 32, 0, 1 },
        { "wall, near", 10, 5, kHostileTeam, 1, 0, 32 },
        { "wall, at the reach", 25, 5, kHostileTeam, 0, 0, 32 },
        { "wall, beyond", 26, 5, kHostileTeam, 1, 0, 0 },
        { "wall, beyond keeps its kind 32", 26, 5, kHostileTeam, 32, 0, 32 },
        { "wall, flagged, beyond half", 13, 5, kHostileTeam, 0, OBJECT_TRANS_GLASS, 0 },
        { "wall, flagged, within half", 12, 5, kHostileTeam, 0, OBJECT_TRANS_GLASS, 32 },
    };
    // Showing and hiding must settle on the same kind; they differ only in the disabled bit.
    for (bool show : { true, false }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (show ? ", shown" : ", hidden"));
            Object *critter = hostile(tileAt(c.distance), c.team);
            critter->outline = c.outlineBefore;
            critter->flags |= c.flags;
            Object *wall = c.wall != 0 ? wallAt(tileAt(c.wall)) : nullptr;

            _combat_update_critter_outline_for_los(critter, show);

            EXPECT_EQ(critter->outline & OUTLINE_TYPE_MASK, (unsigned int)c.kind);
            // Without an outline there is nothing to show or hide, so the disabled bit is not
            // checked.
            if (c.kind != 0) {
                EXPECT_EQ((critter->outline & OUTLINE_DISABLED) == 0, show);
            }
            // Each round uses the same line of tiles. A wall left at 5 would block the clear cases
            // at 8 when the list is run again with show false.
            objectDestroy(critter, nullptr);
            if (wall != nullptr) {
                objectDestroy(wall, nullptr);
            }
        }
    }
}

TEST_F(CombatAttackTest, LineOfFirePassesCrittersAndSkipsThePlayerAndTheDead)
{
    Object *critter = hostile(tileAt(10));
    Object *between = hostile(tileAt(3));
    Object *big = hostile(tileAt(6));
    // One ordinary and one multi-hex critter stand in the way, so both sorts are shown not to
    // obstruct the line.
    big->flags |= OBJECT_MULTI_HEX;
    _combat_update_critter_outline_for_los(critter, true);
    EXPECT_EQ(critter->outline, 1u);
    // The critters passed are not the ones outlined.
    EXPECT_EQ(between->outline, 0u);

    // A wall behind the passed critters still blocks.
    critter->outline = 0;
    // The wall at 8 lies beyond both passed critters but before the target at 10, so a search that
    // stopped at the first critter would miss it. Ten hexes is within the reach of 25, hence kind
    // 32.
    wallAt(tileAt(8));
    _combat_update_critter_outline_for_los(critter, true);
    EXPECT_EQ(critter->outline, 32u);

    Object *dead = hostile(tileAt(2, 0));
    dead->data.critter.results |= CRITTER_RESULT_DEAD;
    _combat_update_critter_outline_for_los(dead, true);
    EXPECT_EQ(dead->outline, 0u);
    _combat_update_critter_outline_for_los(gDude, true);
    EXPECT_EQ(gDude->outline, 0u);
    // There is no result to compare; the call only has to accept a null critter and return.
    _combat_update_critter_outline_for_los(nullptr, true);
}

TEST_F(CombatAttackTest, OutlinesOnAndOffOutsideCombat)
{
    // The three critters stand in different directions from the player, so none is in the line to
    // another, and no walls are placed: the outlines depend on team, death and the settings alone.
    Object *foe = hostile(tileAt(4));
    Object *friendly = hostile(tileAt(4, 0), kPlayerTeam);
    Object *dead = hostile(tileAt(4, 4));
    dead->data.critter.results |= CRITTER_RESULT_DEAD;

    struct Case {
        const char *name;
        int preference;
        int mode;
        bool outlined;
    };

    const std::vector<Case> cases = {
        { "highlight off", 0, GAME_MOUSE_MODE_CROSSHAIR, false },
        { "not aiming", 2, GAME_MOUSE_MODE_MOVE, false },
        { "on and aiming", 2, GAME_MOUSE_MODE_CROSSHAIR, true },
        { "targeting only", 1, GAME_MOUSE_MODE_CROSSHAIR, true },
    };
    // Outlines need both a preference other than 0 and the crosshair mode; the first two cases
    // each take one of these away.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.preferences.target_highlight = c.preference;
        gameMouseSetMode(c.mode);
        _combat_outline_on();
        EXPECT_EQ(foe->outline, c.outlined ? 1u : 0u);
        EXPECT_EQ(friendly->outline, c.outlined ? 8u : 0u);
        EXPECT_EQ(dead->outline, 0u);
        EXPECT_EQ(gDude->outline, 0u);

        // Outside a fight this clears the outline to 0. During a fight it keeps the kind and sets
        // the disabled bit, as the next test records.
        _combat_outline_off();
        EXPECT_EQ(foe->outline, 0u);
        EXPECT_EQ(friendly->outline, 0u);
    }
}

TEST_F(CombatAttackTest, HighlightFollowsThePreferenceDuringAFight)
{
    Object *target = hostile(tileAt(6));
    armPlayer();
    gameMouseSetMode(GAME_MOUSE_MODE_CROSSHAIR);
    settings.preferences.target_highlight = 2;

    // The outlines are noted during the target's turn, because the whole fight runs inside the
    // attack call and the state can no longer be seen afterwards.
    std::vector<unsigned int> seen;
    gOnAiTurn = [&](Object *critter) {
        // Only the first turn of the target is used; a second pass would add further entries and
        // change the preference again.
        if (critter != target || !seen.empty()) {
            return;
        }
        EXPECT_EQ(combatGetTargetHighlight(), 2);
        _combat_outline_on();
        seen.push_back(target->outline);
        // Turned off: hidden, the kind kept; the same value again changes nothing.
        settings.preferences.target_highlight = 0;
        _combat_highlight_change();
        seen.push_back(target->outline);
        _combat_highlight_change();
        seen.push_back(target->outline);
        EXPECT_EQ(combatGetTargetHighlight(), 0);
        // Turned on from 0 while aiming: shown again.
        settings.preferences.target_highlight = 1;
        _combat_highlight_change();
        seen.push_back(target->outline);
        EXPECT_EQ(combatGetTargetHighlight(), 1);
        _combat_outline_off();
        seen.push_back(target->outline);
    };
    enqueueInputEvent(KEY_SPACE);
    enqueueInputEvent(KEY_RETURN);
    _combat_attack_this(target);
    // In order: outlined, hidden by preference 0, unchanged on the repeated call, shown again by
    // preference 1, and hidden by switching the outlines off. Kind 1 survives every step.
    EXPECT_EQ(seen,
        (std::vector<unsigned int> {
            1u, 1u | OUTLINE_DISABLED, 1u | OUTLINE_DISABLED, 1u, 1u | OUTLINE_DISABLED }));

    // Outside a fight the preference is only taken.
    settings.preferences.target_highlight = 0;
    // Set by hand to a visible outline, so that any hiding done outside a fight would show up in
    // the last check.
    target->outline = 1;
    _combat_highlight_change();
    EXPECT_EQ(combatGetTargetHighlight(), 0);
    EXPECT_EQ(target->outline, 1u);
}
