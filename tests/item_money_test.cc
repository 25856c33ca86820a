// Money in inventories and containers, the books table and its file, explosives and the next
// explosion's settings with their korva keys.
#include <limits.h>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "item_world_fixture.h"
#include "korva_config.h"

namespace {

constexpr int kPidBag = 130;  // maximum size 100
constexpr int kPidBox = 131;
constexpr int kPidRock = 132;
constexpr int kPidDynamite = 51;
constexpr int kPidPlastic = 85;

// Korva [Misc] keys for one test; they go again at the end, and so does a configuration this
// object had to start.
class ScopedKorvaKeys {
public:
    // Whether the configuration was already running is noted before configInit runs. The
    // destructor relies on this to know if the configuration is its own to free.
    ScopedKorvaKeys()
        : mStarted(!gKorvaConfigInitialized)
    {
        if (mStarted) {
            configInit(&gKorvaConfig);
        }
    }

    // A configuration started here is freed whole, and the test's keys go with it. One that was
    // already running stays up and loses just the keys recorded by set(), so its other settings
    // survive. A key is removed rather than put back to an earlier value.
    ~ScopedKorvaKeys()
    {
        if (mStarted) {
            configFree(&gKorvaConfig);
            return;
        }
        int index = dictionaryGetIndexByKey(&gKorvaConfig, KORVA_CONFIG_MISC_KEY);
        if (index != -1) {
            auto *section = (ConfigSection *)gKorvaConfig.entries[index].value;
            for (const std::string &key : mKeys) {
                dictionaryRemoveValue(section, key.c_str());
            }
        }
    }

    // Setting a key does not reach the item component by itself. The test must call restartItems()
    // or itemsReset() afterwards, whichever of the two reads that key.
    void set(const std::string &key, const std::string &value)
    {
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key.c_str(), value.c_str());
        mKeys.push_back(key);
    }

private:
    bool mStarted;
    std::vector<std::string> mKeys;
};

class ItemMoneyTest : public ItemWorldFixture {
protected:
    void SetUp() override
    {
        ItemWorldFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the prototypes are written.
        if (HasFatalFailure()) {
            return;
        }
        // Coins have weight 0 and size 0 here, so the number of coins has no bearing on what a bag
        // can hold or a critter can carry.
        writeItem(PROTO_ID_MONEY, ITEM_TYPE_MISC, 0, {}, 0);
        writeItem(kPidBag, ITEM_TYPE_CONTAINER, 1, { 100 });
        writeItem(kPidBox, ITEM_TYPE_CONTAINER, 1, { 100 });
        writeItem(kPidRock, ITEM_TYPE_MISC, 1);
        mCritter = placeCritter(addCritterProto());
    }

    // Hands the owner a new container and returns it for later checks. The coins are a money stack
    // whose quantity is the amount, and with 0 coins the container stays empty. Failures are
    // reported with EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    Object *container(Object *owner, int pid, int coins)
    {
        Object *bag = make(pid);
        if (coins > 0) {
            EXPECT_EQ(itemAdd(bag, make(PROTO_ID_MONEY, 0), coins), 0);
        }
        EXPECT_EQ(itemAdd(owner, bag, 1), 0);
        return bag;
    }

    // The coin stacks of the owner's own entries, in order.
    static std::vector<int> stacks(Object *owner)
    {
        // Coins inside a bag are not seen from its owner; call this on the bag for those. An empty
        // result means that there is no money entry at all, which is different from a stack left
        // at 0.
        std::vector<int> quantities;
        Inventory *inventory = &(owner->data.inventory);
        for (int index = 0; index < inventory->length; index++) {
            if (inventory->items[index].item->pid == PROTO_ID_MONEY) {
                quantities.push_back(inventory->items[index].quantity);
            }
        }
        return quantities;
    }

    // Restarts the item component so that it reads the korva keys and files again.
    void restartItems()
    {
        // The exit has to come first so that the start-up builds its tables afresh. A failed
        // ASSERT here leaves this helper but not the calling test.
        itemsExit();
        ASSERT_EQ(itemsInit(), 0);
    }

    Object *mCritter = nullptr;
};

TEST_F(ItemMoneyTest, TakingEmptiesStacksFirstThenContainersInOrder)
{
    // A stack of 100 and a bag of 80: the stack goes, the bag keeps 30.
    ASSERT_EQ(itemAdd(mCritter, make(PROTO_ID_MONEY, 0), 100), 0);
    Object *bag = container(mCritter, kPidBag, 80);
    ASSERT_EQ(itemAdd(mCritter, make(kPidRock), 1), 0);
    EXPECT_EQ(itemGetTotalCaps(mCritter), 180);
    // The stack pays 100 of the 150 and the bag the other 50, so 80 - 50 = 30 coins remain.
    EXPECT_EQ(itemCapsAdjust(mCritter, -150), 0);
    EXPECT_EQ(stacks(mCritter), std::vector<int>());
    EXPECT_EQ(stacks(bag), std::vector<int>({ 30 }));
    // The emptied stack gives up its entry. What is left is the bag and the rock, which was added
    // after the bag and must not disturb the search.
    EXPECT_EQ(mCritter->data.inventory.length, 2);

    // Only a bag of 100 and a box of 100: the bag is emptied, the box keeps 50.
    Object *other = placeCritter(addCritterProto(), 20102);
    Object *first = container(other, kPidBag, 100);
    Object *second = container(other, kPidBox, 100);
    EXPECT_EQ(itemCapsAdjust(other, -150), 0);
    // Length 0 shows that the bag lost its money entry too, rather than keeping a stack of 0
    // coins.
    EXPECT_EQ(first->data.inventory.length, 0);
    EXPECT_EQ(stacks(second), std::vector<int>({ 50 }));
    EXPECT_EQ(itemGetTotalCaps(other), 50);

    // More than is held changes nothing.
    EXPECT_EQ(itemCapsAdjust(other, -51), -1);
    EXPECT_EQ(stacks(second), std::vector<int>({ 50 }));
    EXPECT_EQ(itemCapsAdjust(other, -50), 0);
    EXPECT_EQ(itemGetTotalCaps(other), 0);
    // Without an owner a change fails with -1, while the total simply reads as 0.
    EXPECT_EQ(itemCapsAdjust(nullptr, 1), -1);
    EXPECT_EQ(itemGetTotalCaps(nullptr), 0);
}

TEST_F(ItemMoneyTest, AddingFindsTheMoneyAlreadyHeld)
{
    // Only money in a bag: the coins join it.
    Object *bag = container(mCritter, kPidBag, 5);
    EXPECT_EQ(itemCapsAdjust(mCritter, 20), 0);
    EXPECT_EQ(stacks(mCritter), std::vector<int>());
    EXPECT_EQ(stacks(bag), std::vector<int>({ 25 }));

    // No money anywhere: one new stack (an empty bag is passed over).
    Object *other = placeCritter(addCritterProto(), 20102);
    Object *empty = container(other, kPidBag, 0);
    EXPECT_EQ(itemCapsAdjust(other, 20), 0);
    EXPECT_EQ(stacks(other), std::vector<int>({ 20 }));
    EXPECT_EQ(empty->data.inventory.length, 0);

    // An own stack takes the coins before any container.
    ASSERT_EQ(itemAdd(mCritter, make(PROTO_ID_MONEY, 0), 3), 0);
    // The critter now has 3 loose coins and 25 in the bag. The 7 go to the loose stack, giving 10,
    // and the bag is left alone.
    EXPECT_EQ(itemCapsAdjust(mCritter, 7), 0);
    EXPECT_EQ(stacks(mCritter), std::vector<int>({ 10 }));
    EXPECT_EQ(stacks(bag), std::vector<int>({ 25 }));
    EXPECT_EQ(itemCapsAdjust(mCritter, 0), 0);
    EXPECT_EQ(itemGetTotalCaps(mCritter), 35);

    // A stack holds an int: more coins than that are refused whole.
    EXPECT_EQ(itemCapsAdjust(mCritter, INT_MAX), -1);
    EXPECT_EQ(itemGetTotalCaps(mCritter), 35);
}

// A loose coin object carries its amount in itself, unlike money in an inventory, where the
// stack's quantity counts. Setting or reading the amount of a rock or of null gives -1.
TEST_F(ItemMoneyTest, ACoinObjectHoldsItsAmount)
{
    Object *coins = make(PROTO_ID_MONEY, 0);
    Object *rock = make(kPidRock, 0);
    EXPECT_EQ(itemSetMoney(coins, 75), 0);
    EXPECT_EQ(itemGetMoney(coins), 75);
    EXPECT_EQ(itemSetMoney(rock, 75), -1);
    EXPECT_EQ(itemGetMoney(rock), -1);
    EXPECT_EQ(itemGetMoney(nullptr), -1);
    EXPECT_EQ(itemSetMoney(nullptr, 1), -1);
    // Neither object was given to an owner, so the test has to destroy both.
    objectDestroy(coins, nullptr);
    objectDestroy(rock, nullptr);
}

TEST_F(ItemMoneyTest, TheBooksFileAddsOrReplacesRows)
{
    int messageId = 0;
    int skill = 0;
    ASSERT_TRUE(booksGetInfo(73, &messageId, &skill));
    EXPECT_EQ(std::make_pair(messageId, skill), std::make_pair(802, 12));
    ASSERT_TRUE(booksGetInfo(86, &messageId, &skill));
    EXPECT_EQ(std::make_pair(messageId, skill), std::make_pair(806, 17));
    EXPECT_FALSE(booksGetInfo(74, &messageId, &skill));

    // Sections 1..60 with all three keys but 7, which lacks its skill; count 60 reads as 50.
    // Section 2 names a built-in book: the first row of a pid wins.
    std::string sections;
    for (int number = 1; number <= 60; number++) {
        // Section n describes pid 500 + n with text 900 + n and skill n % 18, so a result can be
        // traced back to its section. Section 2 takes pid 73 instead.
        int pid = number == 2 ? 73 : 500 + number;
        sections += "[" + std::to_string(number) + "]\nPID=" + std::to_string(pid)
            + "\nTextID=" + std::to_string(900 + number) + "\n";
        if (number != 7) {
            sections += "Skill=" + std::to_string(number % 18) + "\n";
        }
    }

    // One variant of the file's main section, with the message and skill expected for pid 73.
    // Built-in rows come before the file's rows, so 73 keeps 802 and 12 unless the built-in rows
    // are dropped.
    struct Case {
        const char *name;
        const char *mainLines;
        std::pair<int, int> book73;
    };

    const Case cases[] = {
        { "override", "overrideVanilla=1\ncount=60\n", { 902, 2 } },
        { "added", "count=60\n", { 802, 12 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mDir.write("books.ini", std::string("[main]\n") + c.mainLines + sections);
        // Declared inside the loop so that the key is gone before the next case writes its own
        // file and restarts.
        ScopedKorvaKeys keys;
        keys.set("BooksFile", "books.ini");
        restartItems();
        ASSERT_TRUE(booksGetInfo(73, &messageId, &skill));
        EXPECT_EQ(std::make_pair(messageId, skill), c.book73);
        // Pid 76 is a built-in book that the file does not name. It is found when the file adds to
        // the built-in rows and missing when it replaces them.
        EXPECT_EQ(booksGetInfo(76, &messageId, &skill), c.book73.first == 802);
        ASSERT_TRUE(booksGetInfo(501, &messageId, &skill));
        EXPECT_EQ(std::make_pair(messageId, skill), std::make_pair(901, 1));
        // Section 50 is the last one read, with skill 50 % 18 = 14. Pid 551 from section 51 is
        // beyond the limit, and pid 507 is dropped for its missing skill.
        ASSERT_TRUE(booksGetInfo(550, &messageId, &skill));
        EXPECT_EQ(std::make_pair(messageId, skill), std::make_pair(950, 50 % 18));
        EXPECT_FALSE(booksGetInfo(507, &messageId, &skill));
        EXPECT_FALSE(booksGetInfo(551, &messageId, &skill));
    }

    // A file that cannot be read leaves the built-in rows.
    ScopedKorvaKeys keys;
    keys.set("BooksFile", "missing.ini");
    // The capture has to exist before the restart, since the line naming the file is written
    // during start-up.
    DebugCapture capture;
    restartItems();
    EXPECT_TRUE(capture.contains("missing.ini"));
    EXPECT_TRUE(booksGetInfo(73, &messageId, &skill));

    // A reset keeps the books; the exit empties the list.
    itemsReset();
    EXPECT_TRUE(booksGetInfo(73, &messageId, &skill));
    itemsExit();
    EXPECT_FALSE(booksGetInfo(73, &messageId, &skill));
}

TEST_F(ItemMoneyTest, DamageKeysAreClamped)
{
    // The keys to set, the explosive to ask about and the damage range expected after clamping. A
    // maximum is held within 0 to 9999 and a minimum within 0 to the clamped maximum.
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> keys;
        int pid;
        int minDamage;
        int maxDamage;
    };

    // Keys that are not given keep their defaults. A dynamite minimum of 60 meets the default
    // maximum of 50 and becomes 50. A plastic maximum of -1 becomes 0, which then pulls the
    // minimum of 3 down to 0 as well.
    const Case cases[] = {
        { "defaults", {}, kPidDynamite, 30, 50 },
        { "plastic defaults", {}, kPidPlastic, 40, 80 },
        { "huge maximum", { { "Dynamite_DmgMax", "10000" } }, kPidDynamite, 30, 9999 },
        { "minimum above the maximum", { { "Dynamite_DmgMin", "60" } }, kPidDynamite, 50, 50 },
        { "negative minimum", { { "PlasticExplosive_DmgMin", "-5" } }, kPidPlastic, 0, 80 },
        { "negative maximum",
            { { "PlasticExplosive_DmgMax", "-1" }, { "PlasticExplosive_DmgMin", "3" } },
            kPidPlastic, 0, 0 },
        { "both", { { "Dynamite_DmgMin", "5" }, { "Dynamite_DmgMax", "7" } }, kPidDynamite, 5, 7 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The keys of one case are removed at the end of its pass; otherwise they would change the
        // defaults that later cases count on.
        ScopedKorvaKeys keys;
        for (const auto &[key, value] : c.keys) {
            keys.set(key, value);
        }
        // The reset reads the damage keys, so it has to follow set(). A full restart is not needed
        // for them.
        itemsReset();
        int minDamage = -1;
        int maxDamage = -1;
        ASSERT_TRUE(explosiveGetDamage(c.pid, &minDamage, &maxDamage));
        EXPECT_EQ(minDamage, c.minDamage);
        EXPECT_EQ(maxDamage, c.maxDamage);
    }
}

TEST_F(ItemMoneyTest, ExplosivesArmAndTellTheirDamage)
{
    int minDamage = -1;
    int maxDamage = -1;
    // Pid 206 is what dynamite becomes when armed. Damage can be looked up by the armed pid as
    // well as the unarmed one.
    ASSERT_TRUE(explosiveGetDamage(206, &minDamage, &maxDamage));
    EXPECT_EQ(std::make_pair(minDamage, maxDamage), std::make_pair(30, 50));
    // The change is made through the unarmed pid and seen through the armed pid 209. Setting it
    // through an armed pid, as tried with 206 below, is refused.
    EXPECT_TRUE(explosiveSetDamage(kPidPlastic, 1, 2));
    ASSERT_TRUE(explosiveGetDamage(209, &minDamage, &maxDamage));
    EXPECT_EQ(std::make_pair(minDamage, maxDamage), std::make_pair(1, 2));
    EXPECT_FALSE(explosiveSetDamage(206, 1, 2));

    // Rows: the first one of a pid wins every lookup.
    explosiveAdd(300, 301, 10, 20);
    explosiveAdd(300, 302, 11, 21);
    // Damage of an added row is fixed by explosiveAdd; explosiveSetDamage does not change it, so
    // 300 still has 10 to 20 in the table below.
    EXPECT_FALSE(explosiveSetDamage(300, 1, 1));

    struct Case {
        int pid;
        bool explosive;
        bool active;
        int armed;  // -1: not armed by explosiveActivate
        int minDamage;
        int maxDamage;  // -1: no damage known
    };

    // Pid 300 arms to 301 because its first row wins. The second row still counts for its own
    // armed pid, so 302 is active and has 11 to 21. Pid 303 is in no row.
    const Case cases[] = {
        { 51, true, false, 206, 30, 50 },
        { 85, true, false, 209, 1, 2 },
        { 206, false, true, -1, 30, 50 },
        { 300, true, false, 301, 10, 20 },
        { 301, false, true, -1, 10, 20 },
        { 302, false, true, -1, 11, 21 },
        { 303, false, false, -1, -1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(explosiveIsExplosive(c.pid), c.explosive);
        EXPECT_EQ(explosiveIsActiveExplosive(c.pid), c.active);
        // explosiveActivate writes the armed pid through its argument, so it gets a copy. When it
        // refuses, the copy must be unchanged.
        int pid = c.pid;
        EXPECT_EQ(explosiveActivate(&pid), c.armed != -1);
        EXPECT_EQ(pid, c.armed != -1 ? c.armed : c.pid);
        // The -7 is a marker that no row contains. Finding it afterwards proves that a failed
        // lookup leaves both outputs untouched.
        minDamage = -7;
        maxDamage = -7;
        EXPECT_EQ(explosiveGetDamage(c.pid, &minDamage, &maxDamage), c.maxDamage != -1);
        EXPECT_EQ(minDamage, c.maxDamage != -1 ? c.minDamage : -7);
        EXPECT_EQ(maxDamage, c.maxDamage != -1 ? c.maxDamage : -7);
    }

    // A reset forgets the rows and the changed damage.
    itemsReset();
    EXPECT_FALSE(explosiveIsExplosive(300));
    ASSERT_TRUE(explosiveGetDamage(85, &minDamage, &maxDamage));
    EXPECT_EQ(std::make_pair(minDamage, maxDamage), std::make_pair(40, 80));
}

TEST_F(ItemMoneyTest, ExplosionSettingsLastUntilTheReset)
{
    weaponSetGrenadeExplosionRadius(4);
    weaponSetRocketExplosionRadius(5);
    EXPECT_EQ(weaponGetGrenadeExplosionRadius(nullptr), 4);
    EXPECT_EQ(weaponGetRocketExplosionRadius(nullptr), 5);
    // The radius for the next explosion stands in front of both weapon radii without overwriting
    // them. That is why the grenade radius reads 4 again after explosionSettingsReset.
    explosionSetRadius(9);
    EXPECT_EQ(weaponGetGrenadeExplosionRadius(nullptr), 9);
    EXPECT_EQ(weaponGetRocketExplosionRadius(nullptr), 9);
    explosionSetPattern(2, 4);
    explosionSetFrm(12);
    EXPECT_EQ(explosionSetDamageType(3), 0);
    EXPECT_EQ(explosionSetMaxTargets(0), 0);

    // Values that would index past the 7 damage types or the 6 extras of an attack.
    DebugCapture capture;
    // Both settings accept 0 to 6. The refused values must leave the earlier 3 and 0 in place,
    // which is checked after the loop.
    for (int value : { -1, 7, 100 }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(explosionSetDamageType(value), -1);
        EXPECT_EQ(explosionSetMaxTargets(value), -1);
    }
    EXPECT_TRUE(capture.contains("refused"));
    int start = -1;
    int end = -1;
    explosionGetPattern(&start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 4));
    EXPECT_EQ(explosionGetFrm(), 12);
    EXPECT_EQ(explosionGetDamageType(), 3);
    EXPECT_EQ(explosionGetMaxTargets(), 0);

    explosionSettingsReset();
    explosionGetPattern(&start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 6));
    EXPECT_EQ(explosionGetFrm(), -1);
    EXPECT_EQ(explosionGetDamageType(), 6);
    EXPECT_EQ(explosionGetMaxTargets(), 6);
    EXPECT_EQ(weaponGetGrenadeExplosionRadius(nullptr), 4) << "the radii wait for itemsReset";
    // The two resets differ in scope: explosionSettingsReset clears the next explosion's settings,
    // while itemsReset also returns the weapon radii to 2 and 3.
    itemsReset();
    EXPECT_EQ(weaponGetGrenadeExplosionRadius(nullptr), 2);
    EXPECT_EQ(weaponGetRocketExplosionRadius(nullptr), 3);
}

TEST_F(ItemMoneyTest, ExplosionsEmitLightFromTheKorvaKey)
{
    EXPECT_FALSE(explosionEmitsLight());
    ScopedKorvaKeys keys;
    keys.set("ExplosionsEmitLight", "1");
    // The key is read at start-up, so setting it has no effect until the component is restarted.
    restartItems();
    EXPECT_TRUE(explosionEmitsLight());
    itemsReset();
    EXPECT_TRUE(explosionEmitsLight()) << "only the start-up reads it";
}

}  // namespace
