// The barter screen and its round trip from the conversation: the price of the merchant's table
// to the cent, the acceptance of an offer, the merchant's gear that is not for sale, the moves
// onto and off the tables, and every stack back with its owner however the trade ends.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "debug_capture.h"
#include "game_dialog.h"
#include "inventory_screen_fixture.h"
#include "party_member.h"
#include "queue.h"
#include "reaction.h"
#include "skill.h"

namespace {

constexpr int kBarterSkill = 15;
constexpr unsigned int kBarterFlag = 0x02;
constexpr int kMerchantScriptRow = 5;  // raider.int: one local variable, the reaction
constexpr int kPerkMasterTrader = 17;

uint32_t gBarterNow;

// Every read moves the clock on, so that the panel slides' busy waits end.
uint32_t barterClock()
{
    return gBarterNow++;
}

// Points of the barter window: the player's table, the merchant's table, the own and the
// merchant's list columns, and a point over none of them.
constexpr int kPlayerTableX = 197;
constexpr int kMerchantTableX = 282;
constexpr int kOwnListX = 32;
constexpr int kMerchantListX = 427;
constexpr int kDropY = 60;
constexpr int kNowhereX = 140;

class InventoryBarterTest : public InventoryScreenFixture {
protected:
    void SetUp() override
    {
        InventoryScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gBarterNow = 5000;
        compatSetTimeProc(barterClock);
        ASSERT_EQ(objectCreateWithPid(&mMerchant, CONTENT_PID_RAIDER), 0);
        ASSERT_EQ(objectSetLocation(mMerchant, CONTENT_START_TILE + 2, 0, nullptr), 0);
        attachScript(mMerchant, kMerchantScriptRow, SCRIPT_TYPE_CRITTER);
        proto(CONTENT_PID_RAIDER)->critter.data.flags |= kBarterFlag;
        // The player heads the party and stands on the map, as in a game under way.
        gDude->flags &= ~OBJECT_HIDDEN;
        ASSERT_EQ(partyMemberAdd(gDude), 0);
        setBarterSkill(gDude, 100);
        setBarterSkill(mMerchant, 100);
        ASSERT_EQ(partyGetBestSkillValue(kBarterSkill), 100);
        gGameDialogSpeaker = mMerchant;
        gGameDialogSpeakerIsPartyMember = false;
        mReply = windowCreate(135, 225, 379, 58, 256, 4);
        ASSERT_NE(mReply, -1);
        gGameDialogReplyWindow = mReply;
        // The conversation's font, which its reply area writes in.
        fontSetCurrent(101);
        // Goods of one unit each, cost 100 and weight 10 unless a test says otherwise.
        for (int n = 0; n < 4; n++) {
            proto(goodsPid(n))->item.cost = 100;
            proto(goodsPid(n))->item.weight = 10;
        }
    }

    void TearDown() override
    {
        if (GameMode::isInGameMode(GAME_MODE_BARTER)) {
            inventoryTradeScreenEnd();
        }
        _gdialog_barter_destroy_win();
        _gdialog_window_destroy();
        gameDialogBackgroundWindowDestroy();
        for (Object *table : mTables) {
            objectDestroy(table, nullptr);
        }
        if (mBarterWindow != -1) {
            windowDestroy(mBarterWindow);
        }
        windowDestroy(mReply);
        gGameDialogReplyWindow = -1;
        gGameDialogSpeaker = nullptr;
        gGameDialogSpeakerIsPartyMember = false;
        gGameDialogBarterModifier = 0;
        _dialog_state_fix = 0;
        _dialogue_state = 0;
        _dialogue_switch_mode = 0;
        GameMode::currentGameMode = 0;
        _game_user_wants_to_quit = 0;
        InventoryScreenFixture::TearDown();
    }

    // Plain goods, each pid stacking only with itself.
    static int goodsPid(int n)
    {
        return CONTENT_PID_KNIFE + 1 + n;
    }

    static void setBarterSkill(Object *critter, int value)
    {
        Proto *owner = proto(critter->pid);
        owner->critter.data.skills[kBarterSkill] += value - skillGetValue(critter, kBarterSkill);
        ASSERT_EQ(skillGetValue(critter, kBarterSkill), value);
    }

    Object *table()
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, -1, -1), 0);
        mTables.push_back(object);
        return object;
    }

    // The screen over a barter window of the panel's size, as the conversation opens it.
    void openTrade(int modifier)
    {
        if (mBarterWindow != -1) {
            windowDestroy(mBarterWindow);
        }
        mBarterWindow = windowCreate(0, 290, 640, 190, 256, 2);
        ASSERT_NE(mBarterWindow, -1);
        mPlayerTable = table();
        mMerchantTable = table();
        ASSERT_EQ(inventoryTradeScreenStart(
                      mBarterWindow, mMerchant, mPlayerTable, mMerchantTable, modifier),
            0);
        // The modifier of a turn holds the reaction.
        inventoryTradeScreenHandleKey(-1);
    }

    int price()
    {
        return _barter_compute_value(gDude, mMerchant);
    }

    // Whether the conversation's reply area shows the text.
    static bool replied(const std::string &text)
    {
        std::string all;
        for (const std::string &drawn : gInventoryOtherTexts) {
            all += drawn + " ";
        }
        return all.find(text) != std::string::npos;
    }

    static std::set<Object *> merchantListItems()
    {
        std::set<Object *> shown;
        for (int code = 2000; code < 2000 + gInventorySlotsCount; code++) {
            Object *item = nullptr;
            if (_inven_from_button(code, &item, nullptr, nullptr) != 0) {
                shown.insert(item);
            }
        }
        return shown;
    }

    static int units(Object *owner, int pid)
    {
        return owner != nullptr ? objectGetCarriedQuantityByPid(owner, pid) : 0;
    }

    static constexpr const char *kDeal = "It's a deal.";
    static constexpr const char *kNoDeal = "No, that is not a fair trade.";
    static constexpr const char *kCannotCarry = "You cannot carry that much.";
    static constexpr const char *kTheyCannotCarry = "They cannot carry that much.";

    Object *mMerchant = nullptr;
    Object *mPlayerTable = nullptr;
    Object *mMerchantTable = nullptr;
    std::vector<Object *> mTables;
    int mBarterWindow = -1;
    int mReply = -1;
};

// Merchant and party both barter 100; goods of cost 100. The modifier of a turn is the
// caller's plus the reaction's term, and money on the table is never priced below itself.
TEST_F(InventoryBarterTest, PriceToTheCent)
{
    const struct {
        const char *name;
        int modifier;
        int reaction;  // the merchant's reaction variable
        bool perk;     // the player has perk 17
        int goods;     // units of cost 100
        int caps;
        int expected;
    } cases[] = {
        { "neutral", 0, 0, false, 1, 0, 200 },
        { "perk 17", 0, 0, true, 1, 0, 150 },
        { "good reaction", 0, 20, false, 1, 0, 170 },
        { "bad reaction", 0, -20, false, 1, 0, 250 },
        { "modifier -150", -150, 0, false, 1, 0, 1 },
        { "money is worth itself", 0, 0, false, 1, 50, 250 },
        { "money below zero M", -150, 0, false, 1, 50, 51 },
        { "money alone", -150, 0, false, 0, 70, 70 },
        { "modifier 33", 33, 0, false, 3, 0, 798 },
        { "nothing", 0, 0, false, 0, 0, 0 },
    };

    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        reactionSetValue(mMerchant, each.reaction);
        if (each.perk) {
            ASSERT_EQ(perkAddForce(gDude, kPerkMasterTrader), 0);
        }
        openTrade(each.modifier);
        if (each.goods > 0) {
            give(mMerchantTable, goodsPid(0), each.goods);
        }
        if (each.caps > 0) {
            give(mMerchantTable, CONTENT_PID_MONEY, each.caps);
        }
        EXPECT_EQ(price(), each.expected);
        gInventoryTexts.clear();
        inventoryWindowRenderInnerInventories(mBarterWindow, mPlayerTable, mMerchantTable, -1);
        std::vector<InventoryText> totals = textsAt(24 + 48 * 3);
        ASSERT_EQ(totals.size(), 2u);
        EXPECT_EQ(totals[1].x, 254);
        EXPECT_EQ(totals[1].text, "$" + std::to_string(each.expected));
        inventoryTradeScreenEnd();
        itemMoveAll(mMerchantTable, mMerchant);
        if (each.perk) {
            perkRemove(gDude, kPerkMasterTrader);
        }
    }
}

// With a party member the merchant's table is priced by its weight and both totals show
// weights.
TEST_F(InventoryBarterTest, PartyMemberTotalsAreWeights)
{
    gGameDialogSpeakerIsPartyMember = true;
    openTrade(0);
    give(mMerchantTable, goodsPid(0), 3);
    give(mPlayerTable, goodsPid(1), 2);
    EXPECT_EQ(price(), 30);
    gInventoryTexts.clear();
    inventoryWindowRenderInnerInventories(mBarterWindow, mPlayerTable, mMerchantTable, -1);
    ASSERT_NE(findText("Wt: 20"), nullptr);
    EXPECT_EQ(findText("Wt: 20")->x, 169);
    ASSERT_NE(findText("Wt: 30"), nullptr);
    EXPECT_EQ(findText("Wt: 30")->x, 254);
}

// Paints each text as a solid block of its colour, 7 pixels a character and 10 rows high, so
// that what a later draw fails to cover shows in the window.
void paintingTextDraw(unsigned char *buffer, const char *text, int width, int pitch, int color)
{
    int drawn = std::min(7 * (int)strlen(text), width);
    for (int y = 0; y < inventoryTextLineHeight(); y++) {
        std::fill_n(buffer + y * pitch, drawn, (unsigned char)color);
    }
}

// A total over a longer one leaves nothing of it: the table's background is put back under the
// whole of the total line, its full height and width, before the new figure is written.
TEST_F(InventoryBarterTest, ShorterTotalLeavesNothingOfTheLonger)
{
    fontManagerReset();
    FontManager painting = { 100, 104, inventoryTextSetCurrent, paintingTextDraw,
        inventoryTextLineHeight, inventoryTextWidth, inventoryTextCharacterWidth,
        inventoryTextWidth, inventoryTextZero, inventoryTextZeroFor, inventoryTextZero };
    ASSERT_EQ(fontManagerAdd(&painting), 0);
    openTrade(0);
    give(mPlayerTable, goodsPid(0), 1);
    Window *window = windowGetWindow(gInventoryWindow);
    ASSERT_NE(window, nullptr);
    auto shown = [&](int cost) {
        proto(goodsPid(0))->item.cost = cost;
        inventoryWindowRenderInnerInventories(mBarterWindow, mPlayerTable, nullptr, -1);
        return std::vector<unsigned char>(
            window->buffer, window->buffer + window->width * window->height);
    };
    auto differing = [](const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
        int count = 0;
        for (size_t at = 0; at < a.size(); at++) {
            count += a[at] != b[at];
        }
        return count;
    };
    std::vector<unsigned char> shortOnly = shown(5);
    // "$123456789" runs past the 64 pixels of the table above it.
    EXPECT_GT(differing(shown(123456789), shortOnly), 0);
    EXPECT_EQ(differing(shown(5), shortOnly), 0) << "pixels of the longer figure left";
}

// "m": what moves and what the merchant says, by what lies on the tables.
TEST_F(InventoryBarterTest, OfferAcceptance)
{
    const struct {
        const char *name;
        bool partyMember;
        int offered;  // units of cost 100 on the player's table
        int asked;    // units on the merchant's table
        bool queued;  // the offer holds an item with a timer running
        int playerFree;
        int merchantFree;
        bool traded;
        const char *said;  // null: nothing
    } cases[] = {
        { "nothing for something", false, 0, 1, false, 500, 500, false, kNoDeal },
        { "something for nothing", false, 1, 0, false, 500, 500, true, kDeal },
        { "too little", false, 1, 1, false, 500, 500, false, kNoDeal },
        { "enough", false, 2, 1, false, 500, 500, true, kDeal },
        { "queued however rich", false, 3, 0, true, 500, 500, false, kNoDeal },
        { "player cannot carry", false, 3, 1, false, 5, 500, false, kCannotCarry },
        { "party both carry", true, 1, 2, false, 500, 500, true, nullptr },
        { "party member cannot carry", true, 2, 1, false, 500, 5, false, kTheyCannotCarry },
        { "party player cannot carry", true, 1, 2, false, 15, 500, false, kCannotCarry },
    };

    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        gGameDialogSpeakerIsPartyMember = each.partyMember;
        openTrade(0);
        Object *offered = nullptr;
        if (each.offered > 0) {
            offered = give(mPlayerTable, goodsPid(1), each.offered);
        }
        if (each.asked > 0) {
            give(mMerchantTable, goodsPid(2), each.asked);
        }
        if (each.queued) {
            ASSERT_EQ(queueAddEvent(100, offered, nullptr, EVENT_TYPE_EXPLOSION), 0);
        }
        critterSetBonusStat(gDude, STAT_CARRY_WEIGHT, 0);
        critterSetBonusStat(mMerchant, STAT_CARRY_WEIGHT, 0);
        critterSetBonusStat(gDude, STAT_CARRY_WEIGHT,
            each.playerFree - critterGetStat(gDude, STAT_CARRY_WEIGHT)
                + objectGetInventoryWeight(gDude));
        critterSetBonusStat(mMerchant, STAT_CARRY_WEIGHT,
            each.merchantFree - critterGetStat(mMerchant, STAT_CARRY_WEIGHT)
                + objectGetInventoryWeight(mMerchant));
        int playerBefore = units(gDude, goodsPid(2));
        int merchantBefore = units(mMerchant, goodsPid(1));
        gInventoryOtherTexts.clear();

        EXPECT_FALSE(inventoryTradeScreenHandleKey('m'));
        if (each.traded) {
            EXPECT_EQ(units(gDude, goodsPid(2)), playerBefore + each.asked);
            EXPECT_EQ(units(mMerchant, goodsPid(1)), merchantBefore + each.offered);
            EXPECT_EQ(mPlayerTable->data.inventory.length, 0);
            EXPECT_EQ(mMerchantTable->data.inventory.length, 0);
        } else {
            EXPECT_EQ(units(mPlayerTable, goodsPid(1)), each.offered);
            EXPECT_EQ(units(mMerchantTable, goodsPid(2)), each.asked);
        }
        for (const char *line : { kDeal, kNoDeal, kCannotCarry, kTheyCannotCarry }) {
            EXPECT_EQ(replied(line), each.said != nullptr && strcmp(each.said, line) == 0) << line;
        }
        if (each.queued) {
            queueRemoveEvents(offered);
        }
        inventoryTradeScreenEnd();
        itemMoveAll(mPlayerTable, gDude);
        itemMoveAll(mMerchantTable, mMerchant);
    }
}

// Armour, the right-hand item and, with nothing in that hand, the first weapon stay out of the
// merchant's list while the screen is open and come back with their flags; a party member
// keeps only its armour and right hand back.
TEST_F(InventoryBarterTest, MerchantGearIsNotForSale)
{
    const struct {
        const char *name;
        bool rightHand;  // the pistol is held in the right hand
        unsigned int knifeFlags;
        bool partyMember;
        bool knifeShown;
        bool pistolShown;
    } cases[] = {
        { "right hand held back", true, 0, false, true, false },
        { "first weapon held back", false, 0, false, false, true },
        // The weapon comes back as it was held: its left-hand flag is not lost.
        { "first weapon in the left hand", false, 0x01000000, false, false, true },
        { "party member's weapons stay", false, 0, true, true, true },
    };

    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Object *merchant = nullptr;
        ASSERT_EQ(objectCreateWithPid(&merchant, CONTENT_PID_RAIDER), 0);
        mMerchant = merchant;
        gGameDialogSpeakerIsPartyMember = each.partyMember;
        // Newest last: the knife is the first weapon of the list.
        Object *knife = give(merchant, CONTENT_PID_KNIFE, 1, each.knifeFlags);
        Object *pistol = give(merchant, CONTENT_PID_PISTOL, 1, each.rightHand ? 0x02000000 : 0);
        Object *armor = give(merchant, CONTENT_PID_ARMOR, 1, 0x04000000);
        Object *goods = give(merchant, goodsPid(0), 2);
        openTrade(0);
        std::set<Object *> shown = merchantListItems();
        EXPECT_FALSE(shown.count(armor));
        EXPECT_TRUE(shown.count(goods));
        EXPECT_EQ(shown.count(knife) == 1, each.knifeShown);
        EXPECT_EQ(shown.count(pistol) == 1, each.pistolShown);
        inventoryTradeScreenEnd();

        EXPECT_EQ(merchant->data.inventory.length, 4);
        EXPECT_EQ(critterGetArmor(merchant), armor);
        EXPECT_EQ(armor->flags & 0x07000000, 0x04000000u);
        EXPECT_EQ(pistol->flags & 0x07000000, each.rightHand ? 0x02000000u : 0u);
        EXPECT_EQ(knife->flags & 0x07000000, each.knifeFlags);
        EXPECT_EQ(units(merchant, goodsPid(0)), 2);
    }
}

// Single units dragged onto a table and back, by the drop points of each; a drop elsewhere
// leaves them where they were. The lists and the tables scroll by one within their length.
TEST_F(InventoryBarterTest, MovesAndScrolling)
{
    Object *mine = give(gDude, goodsPid(0));
    Object *theirs = give(mMerchant, goodsPid(1));
    openTrade(0);

    EXPECT_FALSE(inventoryTradeMoveAt(rowCode(mine), kNowhereX, kDropY));
    EXPECT_FALSE(inventoryTradeMoveAt(rowCode(mine), kMerchantTableX, kDropY)) << "not its table";
    EXPECT_EQ(units(gDude, goodsPid(0)), 1);
    EXPECT_TRUE(inventoryTradeMoveAt(rowCode(mine), kPlayerTableX, kDropY));
    EXPECT_EQ(units(mPlayerTable, goodsPid(0)), 1);
    EXPECT_EQ(units(gDude, goodsPid(0)), 0);

    int merchantRow = -1;
    for (int code = 2000; code < 2003; code++) {
        Object *item = nullptr;
        if (_inven_from_button(code, &item, nullptr, nullptr) != 0 && item == theirs) {
            merchantRow = code;
        }
    }
    ASSERT_NE(merchantRow, -1);
    EXPECT_TRUE(inventoryTradeMoveAt(merchantRow, kMerchantTableX, kDropY));
    EXPECT_EQ(units(mMerchantTable, goodsPid(1)), 1);

    Object *onTable = nullptr;
    ASSERT_EQ(_inven_from_button(2300, &onTable, nullptr, nullptr), 1);
    EXPECT_EQ(onTable->pid, goodsPid(0));
    EXPECT_FALSE(inventoryTradeMoveAt(2300, kMerchantListX, kDropY)) << "not its owner";
    EXPECT_TRUE(inventoryTradeMoveAt(2300, kOwnListX, kDropY));
    EXPECT_EQ(units(gDude, goodsPid(0)), 1);
    EXPECT_TRUE(inventoryTradeMoveAt(2400, kMerchantListX, kDropY));
    EXPECT_EQ(units(mMerchant, goodsPid(1)), 1);
    EXPECT_EQ(mPlayerTable->data.inventory.length + mMerchantTable->data.inventory.length, 0);

    // Five stacks on the player's table: it scrolls down to offset 2 and no further.
    for (int n = 0; n < 5; n++) {
        give(mPlayerTable, goodsPid(10 + n));
    }
    Object *top = nullptr;
    _inven_from_button(2300, &top, nullptr, nullptr);
    for (int step = 0; step < 4; step++) {
        inventoryTradeScreenHandleKey(337);
    }
    Object *scrolled = nullptr;
    _inven_from_button(2300, &scrolled, nullptr, nullptr);
    EXPECT_EQ(scrolled, mPlayerTable->data.inventory.items[2].item);
    EXPECT_EQ(_inven_from_button(2303, nullptr, nullptr, nullptr), 0);
    for (int step = 0; step < 4; step++) {
        inventoryTradeScreenHandleKey(329);
    }
    _inven_from_button(2300, &scrolled, nullptr, nullptr);
    EXPECT_EQ(scrolled, top);
    itemMoveAll(mPlayerTable, gDude);
}

// The lists let go of an inventory whose owner is freed after the screen: the merchant's list
// reads as empty, not from freed memory.
TEST_F(InventoryBarterTest, FreedMerchantsListIsNotReadAgain)
{
    give(mMerchant, goodsPid(0));
    openTrade(0);
    EXPECT_EQ(_inven_from_button(2000, nullptr, nullptr, nullptr), 1);
    inventoryTradeScreenEnd();
    objectDestroy(mMerchant, nullptr);
    mMerchant = nullptr;
    gGameDialogSpeaker = nullptr;
    EXPECT_EQ(_inven_from_button(2000, nullptr, nullptr, nullptr), 0);
}

TEST_F(InventoryBarterTest, NoBarterWindowRefusesWithoutEndingTheGame)
{
    DebugCapture capture;
    inventoryOpenTrade(-1, mMerchant, table(), table(), 0);
    EXPECT_TRUE(capture.contains("barter"));
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_BARTER));
    EXPECT_EQ(gInventoryWindow, -1);
}

// ---- The conversation's side ----

class GameDialogBarterTest : public InventoryBarterTest {
protected:
    // A conversation under way with its panel up, as a talk procedure leaves it.
    void talking()
    {
        _dialog_state_fix = 1;
        _dialogue_state = 1;
        _dialogue_just_started = 1;
        ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
        ASSERT_EQ(_gdialog_window_create(), 0);
    }

    // Back to the conversation panel, as the dialogue ticker does on its next run.
    static void expectConversationBack()
    {
        EXPECT_EQ(_dialogue_switch_mode, 1);
        EXPECT_EQ(_dialogue_state, 1);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG_PANEL_CHANGE));
        EXPECT_EQ(_peon_table_obj, nullptr);
        EXPECT_EQ(_barterer_table_obj, nullptr);
        EXPECT_EQ(_barterer_temp_obj, nullptr);
        gameDialogTicker();
        EXPECT_EQ(_dialogue_switch_mode, 0);
        EXPECT_NE(gGameDialogWindow, -1);
    }
};

// The barter button: with the barter flag the panel is asked for; without it the merchant
// says why not (913 for a party member) and the conversation goes on. The scripts' request
// opens the panel in every case, but only while a talk procedure runs.
TEST_F(GameDialogBarterTest, Entry)
{
    const struct {
        const char *name;
        bool flag;
        bool partyMember;
        bool byScript;
        const char *said;
        int mode;
    } cases[] = {
        { "button, trader", true, false, false, nullptr, 2 },
        { "button, no trader", false, false, false, "I don't trade.", 0 },
        { "button, party member", false, true, false, "No need to trade.", 0 },
        { "script, no trader", false, false, true, "I don't trade.", 2 },
        { "script, trader", true, false, true, nullptr, 2 },
    };

    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Proto *merchant = proto(CONTENT_PID_RAIDER);
        merchant->critter.data.flags = each.flag ? merchant->critter.data.flags | kBarterFlag
                                                 : merchant->critter.data.flags & ~kBarterFlag;
        gGameDialogSpeakerIsPartyMember = each.partyMember;
        _dialog_state_fix = 1;
        _dialogue_state = 1;
        _dialogue_switch_mode = 0;
        gInventoryOtherTexts.clear();
        if (each.byScript) {
            EXPECT_EQ(gameDialogBarter(-20), 0);
            EXPECT_EQ(gGameDialogBarterModifier, -20);
        } else {
            gameDialogBarterButtonUpMouseUp();
        }
        EXPECT_EQ(_dialogue_switch_mode, each.mode);
        EXPECT_EQ(_dialogue_state, each.mode == 2 ? 4 : 1);
        EXPECT_EQ(replied("I don't trade."), each.said != nullptr && each.said[0] == 'I');
        EXPECT_EQ(replied("No need to trade."), each.said != nullptr && each.said[0] == 'N');
    }
    _dialog_state_fix = 0;
    _dialogue_switch_mode = 0;
    EXPECT_EQ(gameDialogBarter(0), -1) << "no talk procedure";
    EXPECT_EQ(_dialogue_switch_mode, 0);
}

// However the trade ends, every stack left on the tables and in the proxy is back with its
// owner, the merchant's gear is back in place, the conversation panel comes back and the
// panel-change mode is left.
TEST_F(GameDialogBarterTest, EveryStackComesHome)
{
    const struct {
        const char *name;
        std::vector<int> keys;
        bool quit;
        int offered;  // of the player's four goods of cost 100, for one of the merchant's
        bool heavy;   // the merchant's goods weigh more than the player can carry
        bool traded;
    } cases[] = {
        { "talk button", { 't' }, false, 3, false, false },
        { "escape", { 27 }, false, 3, false, false },
        { "quit request", {}, true, 3, false, false },
        { "refused, then escape", { 'm', 27 }, false, 1, false, false },
        { "carry refusal, then talk", { 'm', 't' }, false, 3, true, false },
        { "accepted", { 'm', 't' }, false, 3, false, true },
    };

    const int mine = goodsPid(3);
    const int theirs = goodsPid(2);
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Object *merchant = nullptr;
        ASSERT_EQ(objectCreateWithPid(&merchant, CONTENT_PID_RAIDER), 0);
        ASSERT_EQ(objectSetLocation(merchant, CONTENT_START_TILE + 3, 0, nullptr), 0);
        attachScript(merchant, kMerchantScriptRow, SCRIPT_TYPE_CRITTER);
        mMerchant = merchant;
        gGameDialogSpeaker = merchant;
        Object *armor = give(merchant, CONTENT_PID_ARMOR, 1, 0x04000000);
        Object *pistol = give(merchant, CONTENT_PID_PISTOL, 1, 0x02000000);
        give(merchant, theirs, 3);
        give(merchant, CONTENT_PID_MONEY, 50);
        give(gDude, mine, 4);
        proto(theirs)->item.weight = each.heavy ? 5000 : 10;
        critterSetBonusStat(gDude, STAT_CARRY_WEIGHT, 0);
        critterSetBonusStat(gDude, STAT_CARRY_WEIGHT,
            500 - critterGetStat(gDude, STAT_CARRY_WEIGHT) + objectGetInventoryWeight(gDude));
        int playerMine = units(gDude, mine);
        int playerTheirs = units(gDude, theirs);
        int playerMoney = units(gDude, CONTENT_PID_MONEY);

        talking();
        gameDialogBarterButtonUpMouseUp();
        ASSERT_EQ(_dialogue_switch_mode, 2);
        gameDialogTicker();
        ASSERT_EQ(_dialogue_switch_mode, 3);
        ASSERT_TRUE(GameMode::isInGameMode(GAME_MODE_DIALOG_PANEL_CHANGE));
        ASSERT_NE(_peon_table_obj, nullptr);
        ASSERT_NE(_barterer_table_obj, nullptr);
        ASSERT_NE(_barterer_temp_obj, nullptr);
        ASSERT_EQ(itemMoveForce(gDude, _peon_table_obj, objectGetCarriedObjectByPid(gDude, mine),
                      each.offered),
            0);
        ASSERT_EQ(itemMoveForce(merchant, _barterer_table_obj,
                      objectGetCarriedObjectByPid(merchant, theirs), 1),
            0);
        ASSERT_EQ(itemMoveForce(merchant, _barterer_temp_obj,
                      objectGetCarriedObjectByPid(merchant, CONTENT_PID_MONEY), 20),
            0);

        inputEventQueueReset();
        for (int key : each.keys) {
            enqueueInputEvent(key);
        }
        _game_user_wants_to_quit = each.quit ? 2 : 0;
        gameDialogBarterRun();
        _game_user_wants_to_quit = 0;
        expectConversationBack();

        int moved = each.traded ? each.offered : 0;
        EXPECT_EQ(units(gDude, mine), playerMine - moved);
        EXPECT_EQ(units(merchant, mine), moved);
        EXPECT_EQ(units(gDude, theirs), playerTheirs + (each.traded ? 1 : 0));
        EXPECT_EQ(units(merchant, theirs), each.traded ? 2 : 3);
        EXPECT_EQ(units(merchant, CONTENT_PID_MONEY), 50);
        EXPECT_EQ(units(gDude, CONTENT_PID_MONEY), playerMoney);
        EXPECT_EQ(critterGetArmor(merchant), armor);
        EXPECT_EQ(critterGetItem2(merchant), pistol);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_BARTER));

        _gdialog_window_destroy();
        gameDialogBackgroundWindowDestroy();
    }
}

// A barter panel whose window cannot be made (every window slot taken) refuses the barter:
// nothing is kept, the failure is logged and the conversation panel comes back.
TEST_F(GameDialogBarterTest, PanelThatCannotBeMadeReturnsToTheConversation)
{
    _dialog_state_fix = 1;
    _dialogue_state = 1;
    ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
    std::vector<int> fillers;
    for (int window; (window = windowCreate(0, 0, 1, 1, 256, 0)) != -1;) {
        fillers.push_back(window);
    }
    ASSERT_FALSE(fillers.empty());
    _dialogue_switch_mode = 2;
    _dialogue_state = 4;
    DebugCapture capture;
    EXPECT_EQ(_gdialog_barter_create_win(), -1);
    EXPECT_TRUE(capture.contains("barter panel could not be made"));
    EXPECT_EQ(gGameDialogWindow, -1);
    for (int window : fillers) {
        windowDestroy(window);
    }
    expectConversationBack();
}

// The town's trader through the real conversation loop: its "barter" answer asks for barter
// from its script; the panel slides in and the screen runs, the talk button brings the
// conversation back with the trader's next reply, and the last answer ends the talk.
std::function<void()> gOnTick;

void barterTicker()
{
    if (gOnTick) {
        gOnTick();
    }
}

TEST_F(GameDialogBarterTest, TheTownTraderBartersFromItsScript)
{
    Object *trader = nullptr;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->pid == CONTENT_PID_TRADER) {
            trader = object;
        }
    }
    ASSERT_NE(trader, nullptr);
    ASSERT_NE(trader->sid, -1);
    ASSERT_EQ(objectSetLocation(gDude, trader->tile + 2, trader->elevation, nullptr), 0);
    ASSERT_EQ(gameDialogInit(), 0);
    gGameDialogSpeaker = nullptr;

    int ticks = 0;
    int barterTurns = 0;
    std::vector<int> keys;
    gOnTick = [&] {
        ticks++;
        if (ticks > 5000) {
            _game_user_wants_to_quit = 2;
            return;
        }
        if (ticks % 4 != 0) {
            return;
        }
        if (GameMode::isInGameMode(GAME_MODE_BARTER)) {
            if (barterTurns++ == 2) {
                keys.push_back('t');
                enqueueInputEvent('t');
            }
        } else if (_gdialog_state == 1 && _dialogue_switch_mode == 0 && _dialogue_state == 1
            && gGameDialogOptionEntriesLength > 0) {
            int key = barterTurns == 0 ? '1' : '3';
            if (keys.empty() || keys.back() != key) {
                keys.push_back(key);
                enqueueInputEvent(key);
            }
        }
    };
    tickersAdd(barterTicker);
    int traderStacks = trader->data.inventory.length;
    int playerStacks = gDude->data.inventory.length;
    gameDialogEnter(trader, 0);
    tickersRemove(barterTicker);
    gOnTick = nullptr;

    EXPECT_EQ(_game_user_wants_to_quit, 0) << "the talk did not end";
    EXPECT_GT(barterTurns, 2);
    EXPECT_EQ(keys, (std::vector<int> { '1', 't', '3' }));
    EXPECT_EQ(_dialog_state_fix, 0);
    EXPECT_EQ(_gdialog_state, 0);
    EXPECT_EQ(_dialogue_switch_mode, 0);
    EXPECT_EQ(GameMode::currentGameMode & (GAME_MODE_DIALOG | GAME_MODE_BARTER), 0);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG_PANEL_CHANGE));
    EXPECT_EQ(_peon_table_obj, nullptr);
    EXPECT_EQ(trader->data.inventory.length, traderStacks);
    EXPECT_EQ(gDude->data.inventory.length, playerStacks);
    gameDialogExit();
}

}  // namespace
