/*
 * Checks the rules for weapons and ammo (action point cost, range, reloading, unloading, blast
 * radius, skill, animation, damage) against prototypes that the tests write themselves. The
 * fixture writes one file per item, starts the item code, and places a second critter beside the
 * player. Most tests then walk a table of cases: an item is created from its pid, often put into a
 * holder's hand, and the result of a call is compared with the row. Traits, perks, ambient light
 * and explosion radii are global state, so rows set what they depend on and TearDown puts most of
 * it back.
 */
#include <algorithm>
#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "inventory.h"
#include "item.h"
#include "light.h"
#include "party_member.h"
#include "perk.h"
#include "proto_instance.h"
#include "rules_fixture.h"

namespace {

// A pid here is also a line number in the item list, so pid 100 is read from i100.pro. New pids
// must stay within kItemListLength and keep clear of the block that starts at 250, which the gun
// skill test fills.
constexpr int kPidRock = 100;
constexpr int kPidAmmo = 101;       // caliber 1, boxes of 20
constexpr int kPidOtherAmmo = 102;  // caliber 1, boxes of 30
constexpr int kPidWideAmmo = 103;   // caliber 2
constexpr int kPidOddAmmo = 104;    // caliber 1, box size 0 in its prototype
constexpr int kPidGun = 110;        // primary single shot (range 3, 5 AP), secondary burst
constexpr int kPidShortGun = 111;   // the same at range 2
constexpr int kPidKnife = 112;      // melee, 1 AP
constexpr int kPidSpear = 113;      // melee primary, thrown secondary (range 40)
constexpr int kPidQuickLoader = 114;
constexpr int kPidOddModes = 115;  // attack modes 12 and 12
constexpr int kPidRocket = 116;
constexpr int kPidBurstBlast = 117;
constexpr int kPidGrenade = 118;
constexpr int kPidFireBomb = 119;
constexpr int kPidHeavyGun = 120;
constexpr int kPidBeamGun = 121;
constexpr int kPidShockRod = 122;
constexpr int kPidMagazine40 = 123;
// This pid and the two below are ones the rules treat specially by number. Their prototypes are
// copies of the plain gun, apart from a larger magazine here, so the different results come from
// the pid alone.
constexpr int kPidLightGun = 390;
constexpr int kPidDoubleA = 399;
constexpr int kPidDoubleB = 407;
// Covers the highest pid used, 407. It also leaves listed pids without a file, such as 405, which
// the tests use as a loaded pid that makes no item.
constexpr int kItemListLength = 410;

// The weapon block in file order; attack modes go to the extended flags.
struct WeaponSpec {
    // The two modes are nibbles, 0 to 15, packed by writeWeapon into the low byte of the extended
    // flags. Zero means no attack, as with the knife's secondary.
    int primaryMode = 0;
    int secondaryMode = 0;
    int extendedFlags = 0;
    int damageType = 0;
    int minDamage = 2;
    int maxDamage = 6;
    int range1 = 1;
    int range2 = 1;
    int cost1 = 5;
    int cost2 = 6;
    // -1 stands for none here, and likewise for ammoPid and projectilePid.
    int perk = -1;
    int caliber = 0;
    int ammoPid = -1;
    int capacity = 0;
    int animationCode = 0;
    int minStrength = 3;
    int projectilePid = -1;
    int criticalFailure = 0;
    int burstRounds = 0;
    int soundId = 0;
};

// Lets a table row name its critter; holderOf turns the name into the object once SetUp has placed
// it.
enum Holder {
    HOLDER_NONE,
    HOLDER_PLAYER,
    HOLDER_OTHER,
};

// Supplies prototypes, a second critter and helpers for making items. Whatever make returns
// belongs to the test, which destroys it or hands it to an inventory.
class WeaponTest : public RulesFixture {
protected:
    void SetUp() override
    {
        // Item pids are list lines: a list long enough for the fixed pids the rules know.
        for (int index = 1; index <= kItemListLength; index++) {
            // Counting starts at 1 so that entry N is iN.pro, the same name that writeItem and
            // writeWeapon build from the pid.
            mLists[PROTO_TYPE_ITEM].push_back("i" + std::to_string(index) + ".pro");
        }
        RulesFixture::SetUp();
        // The text the light gun test looks for on the monitor when charging is refused.
        mDir.write("text/english/game/item.msg", "{500}{}{Too dark to recharge}\n");
        writeItem(kPidRock, ITEM_TYPE_MISC, 0, {});
        // Ammo words are caliber, box size, armor class modifier, damage resistance modifier,
        // damage multiplier and damage divisor. The -5, 10, 2 and 3 here come back in the modifier
        // test, and differ from the defaults 0, 0, 1 and 1.
        writeItem(kPidAmmo, ITEM_TYPE_AMMO, 0, { 1, 20, -5, 10, 2, 3 });
        writeItem(kPidOtherAmmo, ITEM_TYPE_AMMO, 0, { 1, 30, 0, 0, 1, 1 });
        writeItem(kPidWideAmmo, ITEM_TYPE_AMMO, 0, { 2, 20, 0, 0, 1, 1 });
        writeItem(kPidOddAmmo, ITEM_TYPE_AMMO, 0, { 1, 0, 0, 0, 1, 1 });

        // Base for the other guns: each copy changes one or two fields, so a different result can
        // be traced to them. Changing a value here shifts the expected numbers of several tests at
        // once.
        WeaponSpec gun;
        gun.primaryMode = 6;
        gun.secondaryMode = 7;
        gun.range1 = 3;
        gun.range2 = 3;
        gun.caliber = 1;
        gun.ammoPid = kPidAmmo;
        gun.capacity = 10;
        gun.animationCode = 5;
        gun.minStrength = 4;
        gun.projectilePid = 0x5000001;
        gun.criticalFailure = 2;
        gun.burstRounds = 3;
        gun.soundId = 'G';
        writeWeapon(kPidGun, gun);
        WeaponSpec shortGun = gun;
        shortGun.range1 = 2;
        writeWeapon(kPidShortGun, shortGun);
        WeaponSpec heavy = gun;
        // One prototype serves two tests: the heavy flag selects the skill, the two-handed flag
        // decides what a single crippled arm does.
        heavy.extendedFlags = WEAPON_EXT_HEAVY | WEAPON_EXT_TWO_HANDED;
        writeWeapon(kPidHeavyGun, heavy);
        WeaponSpec beam = gun;
        beam.damageType = 1;
        writeWeapon(kPidBeamGun, beam);
        WeaponSpec quick = gun;
        // This perk value on the weapon brings the reload cost down from 2 action points to 1.
        quick.perk = 65;
        writeWeapon(kPidQuickLoader, quick);
        WeaponSpec magazine40 = gun;
        // Twice the size of a kPidAmmo box, so that unloading needs more than one box.
        magazine40.capacity = 40;
        writeWeapon(kPidMagazine40, magazine40);
        WeaponSpec light = gun;
        light.capacity = 20;
        writeWeapon(kPidLightGun, light);
        writeWeapon(kPidDoubleA, gun);
        writeWeapon(kPidDoubleB, gun);

        // Starts from the defaults instead of the gun: no ammo, no secondary attack, range 1.
        WeaponSpec knife;
        knife.primaryMode = 3;
        knife.cost1 = 1;
        knife.minDamage = 4;
        knife.maxDamage = 9;
        writeWeapon(kPidKnife, knife);
        WeaponSpec spear = knife;
        spear.secondaryMode = 5;
        // Far above what the Strengths under test allow for a throw, so the limit from Strength
        // shows in the result.
        spear.range2 = 40;
        spear.cost1 = 4;
        writeWeapon(kPidSpear, spear);
        WeaponSpec odd;
        // 12 fits in a nibble but matches no attack type, so lookups have to answer with "none"
        // for both attacks.
        odd.primaryMode = 12;
        odd.secondaryMode = 12;
        writeWeapon(kPidOddModes, odd);

        WeaponSpec rocket;
        rocket.primaryMode = 6;
        rocket.secondaryMode = 6;
        // Damage type 6 together with the single shot mode 6 is what gives the rocket its blast
        // radius; the burst copy below differs in its primary mode and gets none.
        rocket.damageType = 6;
        writeWeapon(kPidRocket, rocket);
        WeaponSpec burstBlast = rocket;
        burstBlast.primaryMode = 7;
        writeWeapon(kPidBurstBlast, burstBlast);
        WeaponSpec grenade;
        grenade.primaryMode = 5;
        grenade.damageType = 6;
        writeWeapon(kPidGrenade, grenade);
        WeaponSpec fireBomb = grenade;
        fireBomb.damageType = 3;
        writeWeapon(kPidFireBomb, fireBomb);
        WeaponSpec shock = knife;
        shock.damageType = 2;
        writeWeapon(kPidShockRod, shock);

        // The prototype files above are in place before the item code starts. If this assertion
        // fails, googletest skips the test body but still runs TearDown.
        ASSERT_EQ(itemsInit(), 0);
        mCritter = placeCritter(addCritterProto());
        mSavedAmbient = lightGetAmbientIntensity();
    }

    void TearDown() override
    {
        // These settings outlive a test, so they are put back here; otherwise a trait, a perk rank
        // or a crippled arm would leak into the next one.
        lightSetAmbientIntensity(mSavedAmbient, false);
        gExplosionRadius = -1;
        gDude->data.critter.results = 0;
        perksReset();
        traitsSetSelected(-1, -1);
        itemsExit();
        RulesFixture::TearDown();
    }

    // The meaning of the words depends on the item type; a plain item takes an empty list.
    void writeItem(int pid, int type, int extendedFlags, std::vector<int> words)
    {
        ProFixture fixture;
        fixture.pid = pid;
        fixture.messageId = 100;
        fixture.subtype = type;
        fixture.extendedFlags = extendedFlags;
        fixture.dataWords = words;
        mDir.write("proto/items/i" + std::to_string(pid) + ".pro", proFixtureBytes(fixture));
    }

    // Also usable from within a test, provided the file is written before the first item of that
    // pid is made.
    void writeWeapon(int pid, const WeaponSpec &spec)
    {
        ProFixture fixture;
        fixture.pid = pid;
        fixture.messageId = 100;
        fixture.subtype = ITEM_TYPE_WEAPON;
        // The primary mode takes bits 0 to 3 and the secondary bits 4 to 7. The spear, with modes
        // 3 and 5, gives 0x53; the gun, with 6 and 7, gives 0x76. Flags passed in extendedFlags
        // must therefore stay out of the low byte.
        fixture.extendedFlags = spec.extendedFlags | spec.primaryMode | (spec.secondaryMode << 4);
        // Position decides the meaning of each word. The order differs from that of the WeaponSpec
        // fields, so reordering the struct is harmless while reordering this list changes every
        // weapon.
        fixture.dataWords = { spec.animationCode, spec.minDamage, spec.maxDamage, spec.damageType,
            spec.range1, spec.range2, spec.projectilePid, spec.minStrength, spec.cost1, spec.cost2,
            spec.criticalFailure, spec.perk, spec.burstRounds, spec.caliber, spec.ammoPid,
            spec.capacity };
        fixture.weaponSoundCode = spec.soundId;
        mDir.write("proto/items/i" + std::to_string(pid) + ".pro", proFixtureBytes(fixture));
    }

    // A fresh item off the map; rounds and the loaded pid set when given.
    static Object *make(int pid, int rounds = -1, int loadedPid = -2)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        // Takes the new object off the map, so that it can be added to an inventory or tested on
        // its own.
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        // -1 leaves the quantity that creation gave the item.
        if (rounds != -1) {
            item->data.item.ammoQuantity = rounds;
        }
        // The marker for "not given" is -2 because -1 is a real value of this field: a weapon with
        // no ammo type loaded.
        if (loadedPid != -2) {
            item->data.item.ammoTypePid = loadedPid;
        }
        return item;
    }

    // Puts a fresh item of pid into the holder's right hand; null for pid 0.
    static Object *wield(Object *holder, int pid, unsigned int hand = OBJECT_IN_RIGHT_HAND)
    {
        // Lets a row ask for an empty hand with pid 0; drop accepts the null that comes back.
        if (pid == 0) {
            return nullptr;
        }
        Object *item = make(pid);
        // The hand is a flag on the item, and the lookup by hit mode depends on it. Being in the
        // inventory is not enough to be wielded.
        item->flags |= hand;
        EXPECT_EQ(itemAdd(holder, item, 1), 0);
        return item;
    }

    // Rows share the same two holders, so the item of one row has to be gone before the next
    // wields its own. The item is destroyed, not put on the map.
    static void drop(Object *holder, Object *item)
    {
        if (item != nullptr) {
            EXPECT_EQ(_obj_destroy(item), 0);
        }
        (void)holder;
    }

    Object *holderOf(Holder holder)
    {
        switch (holder) {
            case HOLDER_PLAYER:
                return gDude;
            case HOLDER_OTHER:
                return mCritter;
            // HOLDER_NONE ends here and tests how the rules answer a null critter.
            default:
                return nullptr;
        }
    }

    Object *mCritter = nullptr;
    // The default is a valid intensity, so TearDown can restore it even when SetUp stopped before
    // reading the real one.
    int mSavedAmbient = LIGHT_INTENSITY_MAX;
};

TEST_F(WeaponTest, ActionPointCostsFollowTheHandTheTraitAndThePerks)
{
    struct Case {
        const char *name;
        Holder holder;
        int pid;  // in the right hand; 0 empty
        // Modes 2 and 3 are the primary and secondary attack of the right hand and 7 is its
        // reload; 6 is the left hand's reload. 4 is a punch, 5 a kick, and 15 a further kick. 25
        // lies beyond the known modes and is priced as a punch.
        int hitMode;
        bool aimed;
        // Takes 1 off the player's cost when the weapon's range is above 2. The gun with range 3
        // goes from 5 to 4, and to 5 when aimed; the gun with range 2 stays at 5, or 6 aimed.
        bool trait;      // trait 7
        // Takes 1 off the player's unarmed and melee attacks, so a punch goes from 3 to 2. Rows
        // with another critter and a rank set here show that the perk is ignored for them.
        int quickBlows;  // perk 1
        int quickFire;   // perk 5
        int cost;
    };

    // The lower bound of 1 applies after both the perk and the aiming point. The knife costs 1:
    // with perk 1 that is 0, raised to 1; aimed it is 1 - 1 + 1 = 1. Raising it before adding the
    // aiming point would give 2. Reloads start at 2, ignore aiming, and drop to 1 for the quick
    // loader and 0 for the light gun. A held item that is not a weapon costs 2 for hand modes,
    // aimed or not, and leaves the punch alone.
    const Case cases[] = {
        { "trait at range 3", HOLDER_PLAYER, kPidGun, 2, false, true, 0, 0, 4 },
        { "trait at range 3 aimed", HOLDER_PLAYER, kPidGun, 2, true, true, 0, 0, 5 },
        { "trait at range 2", HOLDER_PLAYER, kPidShortGun, 2, false, true, 0, 0, 5 },
        { "trait at range 2 aimed", HOLDER_PLAYER, kPidShortGun, 2, true, true, 0, 0, 6 },
        { "trait spares others", HOLDER_OTHER, kPidGun, 2, false, true, 0, 0, 5 },
        { "secondary cost", HOLDER_PLAYER, kPidGun, 3, false, false, 0, 0, 6 },
        { "quick fire on a gun", HOLDER_PLAYER, kPidGun, 2, false, false, 0, 1, 4 },
        { "quick fire not on a knife", HOLDER_PLAYER, kPidKnife, 2, false, false, 0, 1, 1 },
        { "other, empty hand", HOLDER_OTHER, 0, 2, false, false, 0, 0, 3 },
        { "other, empty hand aimed", HOLDER_OTHER, 0, 2, true, false, 0, 0, 4 },
        { "other ignores perk 1", HOLDER_OTHER, 0, 2, false, false, 1, 0, 3 },
        { "player, empty hand", HOLDER_PLAYER, 0, 2, false, false, 0, 0, 3 },
        { "player, empty hand, perk 1", HOLDER_PLAYER, 0, 2, false, false, 1, 0, 2 },
        { "player, empty hand, perk 1 aimed", HOLDER_PLAYER, 0, 2, true, false, 1, 0, 3 },
        { "melee cost 1 with perk 1", HOLDER_PLAYER, kPidKnife, 2, false, false, 1, 0, 1 },
        { "melee cost 1 with perk 1 aimed", HOLDER_PLAYER, kPidKnife, 2, true, false, 1, 0, 1 },
        { "melee with perk 1", HOLDER_PLAYER, kPidSpear, 2, false, false, 1, 0, 3 },
        { "punch", HOLDER_PLAYER, kPidGun, 4, false, false, 0, 0, 3 },
        { "punch with perk 1", HOLDER_PLAYER, 0, 4, false, false, 1, 0, 2 },
        { "kick aimed", HOLDER_OTHER, 0, 5, true, false, 0, 0, 4 },
        { "further kick", HOLDER_OTHER, 0, 15, false, false, 0, 0, 4 },
        { "beyond the hit modes, player", HOLDER_PLAYER, 0, 25, false, false, 1, 0, 2 },
        { "beyond the hit modes, other", HOLDER_OTHER, kPidGun, 25, true, false, 0, 0, 4 },
        { "reload a quick loader", HOLDER_PLAYER, kPidQuickLoader, 7, false, false, 0, 0, 1 },
        { "reload the light gun", HOLDER_PLAYER, kPidLightGun, 7, true, false, 0, 0, 0 },
        { "reload a gun, aimed adds nothing", HOLDER_OTHER, kPidGun, 7, true, false, 0, 0, 2 },
        { "reload an empty hand", HOLDER_OTHER, 0, 7, false, false, 0, 0, 2 },
        { "reload the other hand", HOLDER_OTHER, kPidQuickLoader, 6, false, false, 0, 0, 2 },
        { "a rock, primary", HOLDER_PLAYER, kPidRock, 2, true, false, 0, 0, 2 },
        { "a rock, secondary", HOLDER_OTHER, kPidRock, 3, false, false, 0, 0, 2 },
        { "a rock, reload", HOLDER_OTHER, kPidRock, 7, false, false, 0, 0, 2 },
        { "a rock does not hinder a punch", HOLDER_OTHER, kPidRock, 4, true, false, 0, 0, 4 },
        { "no critter", HOLDER_NONE, 0, 2, true, false, 0, 0, 0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *holder = holderOf(test.holder);
        Object *item = holder != nullptr ? wield(holder, test.pid) : nullptr;
        // Set on every row, with -1 clearing the trait, so that no row inherits what the one
        // before selected.
        traitsSetSelected(test.trait ? 7 : -1, -1);
        perkSetSeamRank(1, test.quickBlows);
        perkSetSeamRank(5, test.quickFire);
        EXPECT_EQ(itemGetActionPointCost(holder, test.hitMode, test.aimed), test.cost);
        drop(holder, item);
    }
}

// A thrown weapon reaches three times the Strength, up to the range in its prototype. Strength 4
// gives 12 and 9 gives 27, both below the spear's 40; other attacks ignore Strength.
TEST_F(WeaponTest, RangeOfThrownWeaponsFollowsStrength)
{
    struct Case {
        const char *name;
        Holder holder;
        int pid;
        int hitMode;
        int strength;
        // Counts for the player alone. At Strength 9 two ranks give 30, the range of Strength 10,
        // while the same ranks leave another critter at 12.
        int strongThrow;  // perk 35
        int range;
    };

    const Case cases[] = {
        { "thrown, Strength 4", HOLDER_OTHER, kPidSpear, 3, 4, 0, 12 },
        { "thrown, player Strength 9, two ranks", HOLDER_PLAYER, kPidSpear, 3, 9, 2, 30 },
        { "thrown, player Strength 9", HOLDER_PLAYER, kPidSpear, 3, 9, 0, 27 },
        { "the perk is the player's", HOLDER_OTHER, kPidSpear, 3, 4, 2, 12 },
        { "the same spear in melee", HOLDER_OTHER, kPidSpear, 2, 4, 0, 1 },
        { "a gun keeps its range", HOLDER_OTHER, kPidGun, 2, 1, 0, 3 },
        { "empty hand", HOLDER_OTHER, 0, 2, 4, 0, 1 },
        { "kick", HOLDER_PLAYER, kPidGun, 5, 4, 0, 1 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *holder = holderOf(test.holder);
        setBase(holder, STAT_STRENGTH, test.strength);
        perkSetSeamRank(35, test.strongThrow);
        Object *item = wield(holder, test.pid);
        EXPECT_EQ(weaponGetRange(holder, test.hitMode), test.range);
        drop(holder, item);
    }

    // The same unarmed attack reaches 2 instead of 1 for a critter whose prototype is made with
    // 0x2000. Without any critter the range falls back to 1.
    Object *reacher = placeCritter(addCritterProto(0x2000), 20300);
    EXPECT_EQ(weaponGetRange(reacher, 4), 2);
    EXPECT_EQ(weaponGetRange(nullptr, 2), 1);
}

// A reload moves as many rounds as fit and returns what stays in the box, or -1 if refused. With 4
// of 10 loaded and a box of 20, 6 rounds move and 14 is returned; a box of 5 gives 9 loaded and
// returns 0. A full magazine is no refusal: nothing moves and the count of 7 comes back.
TEST_F(WeaponTest, ReloadingFillsTheMagazineFromTheBox)
{
    struct Case {
        const char *name;
        int weaponPid;
        int rounds;
        int loadedPid;
        int ammoPid;
        int boxRounds;
        int result;
        int weaponAfter;
        int boxAfter;
        // Changes when another kind goes into an empty gun. With rounds still loaded the kinds
        // must match, and a refused reload leaves weapon and box as they were.
        int loadedAfter;
    };

    const Case cases[] = {
        { "a full box", kPidGun, 4, kPidAmmo, kPidAmmo, 20, 14, 10, 14, kPidAmmo },
        { "a box of 5", kPidGun, 4, kPidAmmo, kPidAmmo, 5, 0, 9, 0, kPidAmmo },
        { "another kind into an empty gun", kPidGun, 0, kPidAmmo, kPidOtherAmmo, 30, 20, 10, 20,
            kPidOtherAmmo },
        { "another kind onto rounds", kPidGun, 4, kPidAmmo, kPidOtherAmmo, 30, -1, 4, 30,
            kPidAmmo },
        { "another caliber", kPidGun, 0, kPidAmmo, kPidWideAmmo, 20, -1, 0, 20, kPidAmmo },
        { "already full", kPidGun, 10, kPidAmmo, kPidAmmo, 7, 7, 10, 7, kPidAmmo },
        { "not a weapon", kPidRock, 0, -1, kPidAmmo, 20, -1, 0, 20, -1 },
        { "not ammo", kPidGun, 0, kPidAmmo, kPidKnife, 0, -1, 0, 0, kPidAmmo },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *weapon = make(test.weaponPid, test.rounds, test.loadedPid);
        Object *ammo = make(test.ammoPid, test.boxRounds);
        // The check and the reload have to agree: -1 from weaponReload goes with false here, and 0
        // is a success that used up the box.
        EXPECT_EQ(weaponCanBeReloadedWith(weapon, ammo), test.result != -1);
        EXPECT_EQ(weaponReload(weapon, ammo), test.result);
        EXPECT_EQ(ammoGetQuantity(weapon), test.weaponAfter);
        EXPECT_EQ(ammoGetQuantity(ammo), test.boxAfter);
        EXPECT_EQ(weapon->data.item.ammoTypePid, test.loadedAfter);
        _obj_destroy(weapon);
        // Still the test's to destroy, even at 0 rounds: weaponReload does not delete an emptied
        // box.
        _obj_destroy(ammo);
    }

    Object *gun = make(kPidGun, 0);
    // For an ordinary gun, null ammo is a refusal. The light gun gives the same call a meaning, to
    // charge from light.
    EXPECT_FALSE(weaponCanBeReloadedWith(gun, nullptr));
    EXPECT_EQ(weaponReload(gun, nullptr), -1);
    EXPECT_EQ(weaponReload(nullptr, gun), -1);
    _obj_destroy(gun);
}

TEST_F(WeaponTest, ReloadingFromTheInventoryPrefersTheLoadedKindAndUsesUpBoxes)
{
    Object *gun = make(kPidGun, 4, kPidAmmo);
    // Added before the matching box on purpose: taking the first box that fits the caliber would
    // pick the wrong one.
    Object *other = make(kPidOtherAmmo, 0);
    other->data.item.ammoQuantity = 30;
    ASSERT_EQ(itemAdd(mCritter, other, 1), 0);
    Object *box = make(kPidAmmo, 5);
    ASSERT_EQ(itemAdd(mCritter, box, 1), 0);

    // Returns 0 for success, not the rounds left over as weaponReload does. The box's 5 rounds
    // bring the gun from 4 to 9.
    EXPECT_EQ(weaponAttemptReload(mCritter, gun), 0);
    EXPECT_EQ(ammoGetQuantity(gun), 9);
    // The emptied box has left the inventory, which is why the test does not touch it again.
    // Checking the length first makes reading items[0] valid.
    ASSERT_EQ(mCritter->data.inventory.length, 1);
    EXPECT_EQ(mCritter->data.inventory.items[0].item, other);

    // Only the other kind is left, and it does not go onto rounds of another kind.
    EXPECT_EQ(weaponAttemptReload(mCritter, gun), -1);
    // With no rounds loaded the kinds no longer need to match. The gun then takes 10 of the 30 and
    // switches its loaded pid to the new kind.
    gun->data.item.ammoQuantity = 0;
    EXPECT_EQ(weaponAttemptReload(mCritter, gun), 0);
    EXPECT_EQ(ammoGetQuantity(gun), 10);
    EXPECT_EQ(gun->data.item.ammoTypePid, kPidOtherAmmo);
    EXPECT_EQ(ammoGetQuantity(other), 20);

    // Unlike weaponReload, which accepts a full magazine, this call reports -1 when there is
    // nothing to fill, although a matching box of 20 is at hand.
    EXPECT_EQ(weaponAttemptReload(mCritter, gun), -1);  // full
    EXPECT_EQ(weaponAttemptReload(mCritter, nullptr), -1);
    _obj_destroy(gun);
}

// Each call returns a new box holding at most one box size of rounds. From 30 rounds with boxes of
// 20, the first call takes 20 and leaves 10, the second takes 10 and leaves none, and a third
// returns null.
TEST_F(WeaponTest, UnloadingTakesABoxAtATime)
{
    Object *gun = make(kPidMagazine40, 30, kPidAmmo);
    EXPECT_TRUE(weaponCanBeUnloaded(gun));
    Object *first = weaponUnload(gun);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pid, kPidAmmo);
    // The new box is not on the map and belongs to the caller, who has to store or destroy it.
    EXPECT_EQ(first->tile, -1);
    EXPECT_EQ(ammoGetQuantity(first), 20);
    EXPECT_EQ(ammoGetQuantity(gun), 10);
    Object *second = weaponUnload(gun);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ammoGetQuantity(second), 10);
    EXPECT_EQ(ammoGetQuantity(gun), 0);
    EXPECT_FALSE(weaponCanBeUnloaded(gun));
    EXPECT_EQ(weaponUnload(gun), nullptr);
    for (Object *item : { gun, first, second }) {
        _obj_destroy(item);
    }

    struct Case {
        const char *name;
        int pid;
        int rounds;
        int loadedPid;
    };

    // Each row has rounds, so the refusal comes from something else: the pid, the loaded type or
    // the kind of item. 405 is on the item list but has no prototype file.
    const Case refused[] = {
        { "the light gun", kPidLightGun, 5, kPidAmmo },
        { "no loaded pid", kPidGun, 5, -1 },
        { "not a weapon", kPidRock, 5, kPidAmmo },
        { "a loaded pid that makes nothing", kPidGun, 5, 405 },
    };
    for (const Case &test : refused) {
        SCOPED_TRACE(test.name);
        Object *weapon = make(test.pid, test.rounds, test.loadedPid);
        EXPECT_EQ(weaponUnload(weapon), nullptr);
        _obj_destroy(weapon);
    }
    EXPECT_FALSE(weaponCanBeUnloaded(nullptr));

    // A box size of 0 from prototype data still empties the weapon, one round at a time.
    Object *odd = make(kPidGun, 3, kPidOddAmmo);
    // Expected counts are 2, 1 and 0. Taking at least one round per call matters to a caller that
    // unloads until weaponCanBeUnloaded says no; with zero rounds taken, such a loop would not
    // end.
    for (int unload = 0; unload < 3; unload++) {
        Object *out = weaponUnload(odd);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(ammoGetQuantity(odd), 2 - unload);
        _obj_destroy(out);
    }
    EXPECT_FALSE(weaponCanBeUnloaded(odd));
    _obj_destroy(odd);
}

// Null in place of ammo means charging from ambient light, which fills the magazine from 3 to its
// capacity of 20 at once.
TEST_F(WeaponTest, TheLightGunChargesOnlyInFullLight)
{
    struct Case {
        int ambient;
        bool charges;
    };

    // The two middle values are neighbors and pin the limit exactly: 62259 is still too dark,
    // 62260 is enough.
    const Case cases[] = { { LIGHT_AMBIENT_MIN, false }, { 62259, false }, { 62260, true },
        { LIGHT_INTENSITY_MAX, true } };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.ambient);
        // Clears the message of an earlier dark row, which would otherwise make a lit row look
        // refused.
        displayMonitorReset();
        lightSetAmbientIntensity(test.ambient, false);
        Object *gun = make(kPidLightGun, 3, kPidAmmo);
        EXPECT_EQ(weaponCanBeReloadedWith(gun, nullptr), test.charges);
        EXPECT_EQ(weaponReload(gun, nullptr), test.charges ? 0 : -1);
        EXPECT_EQ(ammoGetQuantity(gun), test.charges ? 20 : 3);
        EXPECT_EQ(monitorShows("Too dark to recharge"), !test.charges);
        // A lit row has just filled the magazine, and a full gun might be refused, so the count
        // goes back to 3. Nothing was added to the critter's inventory, so the reload below can
        // draw on light alone.
        gun->data.item.ammoQuantity = 3;
        EXPECT_EQ(weaponAttemptReload(mCritter, gun), test.charges ? 0 : -1);
        _obj_destroy(gun);
    }
}

// The count passed in is the rounds a shot would use, and the call rewrites it in place: 3 becomes
// 6 for the two special pids and stays 3 for the gun with the same prototype. A null count returns
// -1.
TEST_F(WeaponTest, TwoWeaponsSpendTwoRoundsAShot)
{
    struct Case {
        int pid;
        int rounds;
    };

    const Case cases[] = { { kPidDoubleA, 6 }, { kPidDoubleB, 6 }, { kPidGun, 3 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.pid);
        Object *weapon = make(test.pid);
        // Set anew for each row, since the call overwrites it.
        int rounds = 3;
        EXPECT_EQ(_item_w_compute_ammo_cost(weapon, &rounds), 0);
        EXPECT_EQ(rounds, test.rounds);
        EXPECT_EQ(_item_w_compute_ammo_cost(weapon, nullptr), -1);
        _obj_destroy(weapon);
    }
}

TEST_F(WeaponTest, AmmoModifiersHaveTheirDefaults)
{
    Object *loaded = make(kPidGun, 5, kPidAmmo);
    Object *unloaded = make(kPidGun, 0, -1);
    // Has a valid ammo pid in its field but is not a weapon, which shows that the item type is
    // checked before the field is used.
    Object *rock = make(kPidRock, 0, kPidAmmo);
    Object *box = make(kPidAmmo, 20);

    struct Case {
        const char *name;
        Object *weapon;
        int ac;
        int dr;
        int multiplier;
        int divisor;
    };

    // Without usable ammo the modifiers are 0 and the factor is 1/1, so they leave an attack
    // unchanged and the divisor can be used directly.
    const Case weapons[] = {
        { "loaded", loaded, -5, 10, 2, 3 },
        { "no loaded pid", unloaded, 0, 0, 1, 1 },
        { "not a weapon", rock, 0, 0, 1, 1 },
        { "no item", nullptr, 0, 0, 1, 1 },
    };
    for (const Case &test : weapons) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(weaponGetAmmoArmorClassModifier(test.weapon), test.ac);
        EXPECT_EQ(weaponGetAmmoDamageResistanceModifier(test.weapon), test.dr);
        EXPECT_EQ(weaponGetAmmoDamageMultiplier(test.weapon), test.multiplier);
        EXPECT_EQ(weaponGetAmmoDamageDivisor(test.weapon), test.divisor);
    }
    // Read from the ammo item itself, null gives 0 for the multiplier and the divisor too, not 1.
    // Callers need a real item before dividing by the result.
    const Case ammo[] = {
        { "a box", box, -5, 10, 2, 3 },
        { "no item", nullptr, 0, 0, 0, 0 },
    };
    for (const Case &test : ammo) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ammoGetArmorClassModifier(test.weapon), test.ac);
        EXPECT_EQ(ammoGetDamageResistanceModifier(test.weapon), test.dr);
        EXPECT_EQ(ammoGetDamageMultiplier(test.weapon), test.multiplier);
        EXPECT_EQ(ammoGetDamageDivisor(test.weapon), test.divisor);
    }
    for (Object *item : { loaded, unloaded, rock, box }) {
        _obj_destroy(item);
    }
}

TEST_F(WeaponTest, AmmoAccessorsReadBoxesAndMagazines)
{
    // Holds ammo of caliber 2 although the gun's own caliber is 1, so the caliber test below can
    // tell which of the two is read.
    Object *gun = make(kPidGun, 4, kPidWideAmmo);
    Object *box = make(kPidAmmo, 7);
    Object *rock = make(kPidRock, 0, -1);

    EXPECT_EQ(ammoGetCapacity(gun), 10);
    EXPECT_EQ(ammoGetCapacity(box), 20);
    EXPECT_EQ(ammoGetCapacity(nullptr), 0);
    EXPECT_EQ(ammoGetQuantity(box), 7);
    EXPECT_EQ(ammoGetQuantity(nullptr), 0);
    // Above the box size of 20, so the count is cut down to 20 instead of stored as given.
    ammoSetQuantity(box, 25);
    EXPECT_EQ(ammoGetQuantity(box), 20);
    ammoSetQuantity(gun, 6);
    EXPECT_EQ(ammoGetQuantity(gun), 6);
    ammoSetQuantity(nullptr, 6);
    EXPECT_EQ(ammoGetCaliber(box), 1);
    EXPECT_EQ(ammoGetCaliber(gun), 2);  // of what it holds
    // The loaded pid now resolves to no item, so the caliber is 0 with no fallback to the gun's
    // own 1. weaponGetAmmoTypePid still returns the raw 405.
    gun->data.item.ammoTypePid = 405;   // a pid that makes nothing
    EXPECT_EQ(ammoGetCaliber(gun), 0);
    EXPECT_EQ(ammoGetCaliber(nullptr), 0);
    EXPECT_EQ(weaponGetAmmoTypePid(gun), 405);
    EXPECT_EQ(weaponGetAmmoTypePid(box), -1);
    EXPECT_EQ(weaponGetAmmoTypePid(nullptr), -1);
    for (Object *item : { gun, box, rock }) {
        _obj_destroy(item);
    }
}

// These calls take the weapon directly, so the hand does not matter: modes 0 and 2 read the low
// nibble, 1, 3, 5 and 7 the high one. The spear's 0x53 gives melee for 3 and a throw for 5.
TEST_F(WeaponTest, AttackModesComeFromTheNibbleOfTheHitMode)
{
    struct Case {
        int pid;
        int hitMode;
        int attackType;
        int skill;
        int animation;
    };

    // Skills are 0 for guns, 1 for heavy guns, 2 for energy weapons, 3 unarmed, 4 melee and 5
    // throwing. With mode 5 the spear still reports a throw, yet its animation is the kick's 17:
    // the animation of unarmed modes does not depend on the weapon. An unknown nibble or a
    // non-weapon gives skill -1 and animation 0, while null counts as unarmed.
    const Case cases[] = {
        { kPidSpear, 2, ATTACK_TYPE_MELEE, 4, 42 },
        { kPidSpear, 3, ATTACK_TYPE_THROW, 5, 18 },
        { kPidSpear, 0, ATTACK_TYPE_MELEE, 4, 42 },
        { kPidSpear, 1, ATTACK_TYPE_THROW, 5, 18 },
        { kPidSpear, 7, ATTACK_TYPE_THROW, 5, 18 },
        { kPidSpear, 5, ATTACK_TYPE_THROW, 5, 17 },
        { kPidGun, 2, ATTACK_TYPE_RANGED, 0, 45 },
        { kPidGun, 3, ATTACK_TYPE_RANGED, 0, 46 },
        { kPidHeavyGun, 2, ATTACK_TYPE_RANGED, 1, 45 },
        { kPidBeamGun, 2, ATTACK_TYPE_RANGED, 2, 45 },
        { kPidFireBomb, 2, ATTACK_TYPE_THROW, 5, 18 },
        { kPidOddModes, 2, ATTACK_TYPE_NONE, -1, 0 },
        { kPidOddModes, 3, ATTACK_TYPE_NONE, -1, 0 },
        { kPidRock, 2, ATTACK_TYPE_NONE, -1, 0 },
        { 0, 2, ATTACK_TYPE_UNARMED, 3, 16 },
        { 0, 15, ATTACK_TYPE_UNARMED, 3, 17 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.pid << " mode " << test.hitMode);
        Object *weapon = test.pid != 0 ? make(test.pid) : nullptr;
        EXPECT_EQ(weaponGetAttackTypeForHitMode(weapon, test.hitMode), test.attackType);
        EXPECT_EQ(weaponGetSkillForHitMode(weapon, test.hitMode), test.skill);
        EXPECT_EQ(weaponGetAnimationForHitMode(weapon, test.hitMode), test.animation);
        if (weapon != nullptr) {
            _obj_destroy(weapon);
        }
    }
}

// Guns' skill by damage type, with and without the heavy flag: the energy types (laser, fire,
// plasma) use the beam arms skill even on a heavy weapon.
TEST_F(WeaponTest, GunSkillByDamageTypeAndHeavyFlag)
{
    constexpr int kFirstPid = 250;
    for (int damageType = 0; damageType < DAMAGE_TYPE_COUNT; damageType++) {
        for (bool heavy : { false, true }) {
            SCOPED_TRACE(testing::Message() << "damage type " << damageType << " heavy " << heavy);
            WeaponSpec spec;
            spec.primaryMode = 6;
            spec.damageType = damageType;
            spec.extendedFlags = heavy ? WEAPON_EXT_HEAVY : 0;
            // Each combination gets a pid of its own, so one prototype cannot stand in for
            // another. Damage type 3 with the heavy flag gives 250 + 6 + 1 = 257.
            int pid = kFirstPid + damageType * 2 + (heavy ? 1 : 0);
            writeWeapon(pid, spec);
            Object *weapon = make(pid);
            bool energy = damageType == 1 || damageType == 3 || damageType == 4;
            // The damage type is asked first, so it wins over the heavy flag; the flag decides
            // between the two remaining skills.
            int expected = energy ? SKILL_ENERGY_GUN : heavy ? SKILL_HEAVY_GUN : SKILL_GUN;
            EXPECT_EQ(weaponGetSkillForHitMode(weapon, 2), expected);
            _obj_destroy(weapon);
        }
    }
}

// Here the hit mode also picks the hand: 0, 1 and 6 the left, 2, 3 and 7 the right. Unarmed and
// unknown modes find no weapon although both hands are full, and fall back to punch or kick.
TEST_F(WeaponTest, TheHandAndTheHitModeGiveTheAnimationAndSkillValue)
{
    Object *left = wield(mCritter, kPidKnife, OBJECT_IN_LEFT_HAND);
    Object *right = wield(mCritter, kPidGun, OBJECT_IN_RIGHT_HAND);

    struct Case {
        int hitMode;
        Object *weapon;
        int animation;
        int skill;
    };

    // Finding a weapon does not mean it has that attack. For modes 1 and 6 the knife is returned,
    // but its secondary nibble is 0, so the animation is 0 and the skill -1.
    const Case cases[] = {
        { 0, left, 42, 4 },
        { 1, left, 0, -1 },  // the knife has no secondary attack
        { 6, left, 0, -1 },
        { 2, right, 45, 0 },
        { 3, right, 46, 0 },
        { 7, right, 46, 0 },
        { 4, nullptr, 16, 3 },
        { 5, nullptr, 17, 3 },
        { 9, nullptr, 16, 3 },
        { 19, nullptr, 17, 3 },
        { 25, nullptr, 16, 3 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.hitMode);
        EXPECT_EQ(critterGetWeaponForHitMode(mCritter, test.hitMode), test.weapon);
        EXPECT_EQ(critterGetAnimationForHitMode(mCritter, test.hitMode), test.animation);
        // Compared with skillGetValue instead of a fixed number, so the critter's stats can change
        // without touching the table.
        EXPECT_EQ(weaponGetSkillValue(mCritter, test.hitMode), skillGetValue(mCritter, test.skill));
    }
    EXPECT_EQ(weaponGetSkillValue(nullptr, 2), 0);
    EXPECT_EQ(critterGetWeaponForHitMode(nullptr, 2), nullptr);
}

// A single shot with damage type 6 has radius 3; a throw with type 6 or 3 has radius 2. Bursts,
// other damage types and unarmed modes have none, even when the weapon passed in is a rocket
// launcher.
TEST_F(WeaponTest, BlastRadiusOfRocketsAndThrownGrenades)
{
    struct Case {
        const char *name;
        int pid;
        int hitMode;
        int radius;
    };

    const Case cases[] = {
        { "rocket", kPidRocket, 2, 3 },
        { "rocket, secondary", kPidRocket, 3, 3 },
        { "rocket read for a kick", kPidRocket, 5, 0 },
        { "rocket read for a further kick", kPidRocket, 16, 0 },
        { "burst of explosions", kPidBurstBlast, 2, 0 },
        { "thrown grenade", kPidGrenade, 2, 2 },
        { "thrown fire", kPidFireBomb, 2, 2 },
        { "thrown spear", kPidSpear, 3, 0 },
        { "ordinary gun", kPidGun, 2, 0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *weapon = make(test.pid);
        EXPECT_EQ(weaponGetDamageRadius(weapon, test.hitMode), test.radius);
        _obj_destroy(weapon);
    }
    EXPECT_EQ(weaponGetDamageRadius(nullptr, 2), 0);

    Object *rocket = make(kPidRocket);
    Object *grenade = make(kPidGrenade);
    // When not -1, this overrides the radius of both kinds, so the usual 3 and 2 become 5.
    gExplosionRadius = 5;
    EXPECT_EQ(weaponGetDamageRadius(rocket, 2), 5);
    EXPECT_EQ(weaponGetDamageRadius(grenade, 2), 5);
    gExplosionRadius = -1;
    gRocketExplosionRadius = 4;
    EXPECT_EQ(weaponGetRocketExplosionRadius(nullptr), 4);
    // Put back by hand because TearDown does not reset this one; the rocket rows above rely on 3.
    gRocketExplosionRadius = 3;
    EXPECT_TRUE(weaponIsGrenade(grenade));
    // True for the rocket as well: being thrown is not a condition.
    EXPECT_TRUE(weaponIsGrenade(rocket));
    EXPECT_FALSE(weaponIsGrenade(nullptr));
    _obj_destroy(rocket);
    _obj_destroy(grenade);
}

// A burst rules out aiming, and so do the damage types 2, 3 and 6, whatever the attack. Trait 7
// rules it out for the player alone. Without a critter the answer is true.
TEST_F(WeaponTest, AimingDependsOnTheAnimationAndDamageType)
{
    struct Case {
        const char *name;
        Holder holder;
        int pid;
        int hitMode;
        bool trait;
        bool canAim;
    };

    const Case cases[] = {
        { "a single shot", HOLDER_OTHER, kPidGun, 2, false, true },
        { "a burst", HOLDER_OTHER, kPidGun, 3, false, false },
        { "the player with trait 7", HOLDER_PLAYER, kPidGun, 2, true, false },
        { "trait 7 is the player's", HOLDER_OTHER, kPidGun, 2, true, true },
        { "shock", HOLDER_OTHER, kPidShockRod, 2, false, false },
        { "explosion", HOLDER_OTHER, kPidRocket, 2, false, false },
        { "thrown fire", HOLDER_OTHER, kPidFireBomb, 2, false, false },
        { "a punch", HOLDER_OTHER, 0, 4, false, true },
        { "no critter", HOLDER_NONE, 0, 2, false, true },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *holder = holderOf(test.holder);
        Object *item = holder != nullptr ? wield(holder, test.pid) : nullptr;
        traitsSetSelected(test.trait ? 7 : -1, -1);
        EXPECT_EQ(critterCanAim(holder, test.hitMode), test.canAim);
        drop(holder, item);
    }
}

// Over many rolls a melee weapon reaches exactly its maximum plus the melee-damage bonus, and
// never more.
TEST_F(WeaponTest, HighestMeleeRollIsTheMaximumPlusTheBonus)
{
    setBase(gDude, STAT_STRENGTH, 8);
    int bonus = critterGetStat(gDude, STAT_MELEE_DAMAGE);
    // With a bonus of 0 the test could not tell whether it was added at all.
    ASSERT_GT(bonus, 0);
    perkSetSeamRank(2, 0);
    Object *knife = wield(gDude, kPidKnife);
    int highest = INT_MIN;
    // One roll per seed keeps the run repeatable. Comparing the highest for equality catches both
    // a roll above the limit and a top value that is never reached.
    for (int seed = 1; seed <= 400; seed++) {
        randomSeedPrerandom(seed);
        highest = std::max(highest, weaponGetDamage(gDude, 2));
    }
    EXPECT_EQ(highest, 9 + bonus);
    drop(gDude, knife);
}

// The melee bonus raises the upper bound and perk 2 the lower one, by 2 per rank: the knife's 4 to
// 9 becomes 8 to 9 + bonus with two ranks. Guns use neither, so theirs stays 2 to 6.
TEST_F(WeaponTest, DamageRollsBetweenTheWeaponsBounds)
{
    setBase(gDude, STAT_STRENGTH, 8);
    int bonus = critterGetStat(gDude, STAT_MELEE_DAMAGE);
    // Also keeps the last row valid: its lower bound is 3 and its upper 2 + bonus, which needs a
    // bonus of at least 1.
    ASSERT_GT(bonus, 0);

    struct Case {
        const char *name;
        int pid;
        int hitMode;
        int heavyBlows;  // perk 2
        int low;
        int high;
    };

    const Case cases[] = {
        { "a gun", kPidGun, 2, 1, 2, 6 },
        { "a knife", kPidKnife, 2, 0, 4, 9 + bonus },
        { "a knife with perk 2", kPidKnife, 2, 2, 8, 9 + bonus },
        { "a punch", 0, 4, 0, 1, 2 + bonus },
        { "a punch with perk 2", 0, 4, 1, 3, 2 + bonus },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        perkSetSeamRank(2, test.heavyBlows);
        Object *item = wield(gDude, test.pid);
        // The same seed is set before each draw, so an equal result requires weaponGetDamage to
        // use the same bounds and to draw nothing else first. An extra random call in there would
        // break the comparison.
        randomSeedPrerandom(77);
        int expected = randomBetween(test.low, test.high);
        randomSeedPrerandom(77);
        EXPECT_EQ(weaponGetDamage(gDude, test.hitMode), expected);
        drop(gDude, item);
    }
    EXPECT_EQ(weaponGetDamage(nullptr, 2), 0);

    int minDamage = -1;
    int maxDamage = -1;
    Object *knife = make(kPidKnife);
    // Either output may be null when the caller wants just one bound; a null weapon returns -1.
    EXPECT_EQ(weaponGetDamageMinMax(knife, &minDamage, nullptr), 0);
    EXPECT_EQ(minDamage, 4);
    EXPECT_EQ(weaponGetDamageMinMax(knife, nullptr, &maxDamage), 0);
    EXPECT_EQ(maxDamage, 9);
    EXPECT_EQ(weaponGetDamageMinMax(nullptr, &minDamage, &maxDamage), -1);
    _obj_destroy(knife);
}

TEST_F(WeaponTest, CrippledArmsOfThePlayerDisableWeapons)
{
    struct Case {
        int results;
        bool oneHanded;
        bool twoHanded;
    };

    // Bits 0x10 and 0x20 are the two arms. One of them is enough to disable a two-handed weapon,
    // while a one-handed one needs both, 0x30. The last row sets the four lower bits, which have
    // no effect.
    const Case cases[] = {
        { 0, false, false },
        { 0x10, false, true },
        { 0x20, false, true },
        { 0x30, true, true },
        { 0x0F, false, false },
    };
    Object *knife = wield(mCritter, kPidKnife);
    Object *heavy = make(kPidHeavyGun);
    Object *rock = make(kPidRock);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.results);
        // The held knife belongs to another critter whose arms are sound.
        gDude->data.critter.results = test.results;
        EXPECT_EQ(dudeIsWeaponDisabled(knife), test.oneHanded);
        EXPECT_EQ(dudeIsWeaponDisabled(heavy), test.twoHanded);
        EXPECT_FALSE(dudeIsWeaponDisabled(rock));
        EXPECT_FALSE(dudeIsWeaponDisabled(nullptr));
    }
    EXPECT_TRUE(weaponIsTwoHanded(heavy));
    EXPECT_FALSE(weaponIsTwoHanded(knife));
    EXPECT_FALSE(weaponIsTwoHanded(nullptr));
    _obj_destroy(heavy);
    _obj_destroy(rock);
}

TEST_F(WeaponTest, FixedAttributesAndTheirDefaults)
{
    Object *gun = make(kPidGun);

    struct Case {
        const char *name;
        int (*read)(Object *);
        int value;
        int none;
    };

    // Plain accessors are passed as function pointers. The lambdas adapt the two that do not fit
    // the signature: one returns another type, the other takes an attacker first. Both of these
    // answer 0 without a weapon, the rest -1.
    const Case cases[] = {
        { "minimum strength", weaponGetMinStrengthRequired, 4, -1 },
        { "critical failure", weaponGetCriticalFailureType, 2, -1 },
        { "perk", weaponGetPerk, -1, -1 },
        { "burst rounds", weaponGetBurstRounds, 3, -1 },
        { "animation code", weaponGetAnimationCode, 5, -1 },
        { "projectile", weaponGetProjectilePid, 0x5000001, -1 },
        { "primary cost", weaponGetPrimaryActionPointCost, 5, -1 },
        { "secondary cost", weaponGetSecondaryActionPointCost, 6, -1 },
        { "sound id", [](Object *weapon) { return (int)weaponGetSoundId(weapon); }, 'G', 0 },
        { "damage type", [](Object *weapon) { return weaponGetDamageType(nullptr, weapon); }, 0,
            0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.read(gun), test.value);
        EXPECT_EQ(test.read(nullptr), test.none);
    }
    _obj_destroy(gun);

    // Without a weapon the attacker's own damage type.
    Proto *proto;
    ASSERT_EQ(protoGetProto(mCritter->pid, &proto), 0);
    // Writes into the prototype itself, not the critter, because that is where the attacker's own
    // damage type is read. A weapon, when given, takes precedence, so the rocket's 6 wins over
    // this 4.
    proto->critter.data.damageType = 4;
    Object *rocket = make(kPidRocket);
    EXPECT_EQ(weaponGetDamageType(mCritter, nullptr), 4);
    EXPECT_EQ(weaponGetDamageType(mCritter, rocket), 6);
    _obj_destroy(rocket);
}

}  // namespace
