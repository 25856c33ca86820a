/*
 * Runs the trade inside a conversation: goods are dragged between the two sides' lists and two
 * offer tables, and an offer either swaps the tables or is refused with a message.
 * inventoryOpenTrade starts the screen, then passes each frame's input code to the key handler and
 * afterwards to the mouse handling. Rows travel as codes, from 1000 for the player's list, 2000
 * for the merchant's, 2300 and 2400 for the tables. Goods withheld from sale are out of the
 * merchant's list until inventoryTradeScreenEnd, so a successful start needs that call. With a
 * party member, weight replaces price.
 */
#include "barter.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "art.h"
#include "button.h"
#include "color.h"
#include "debug.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_dialog.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "inventory.h"
#include "inventory_frame.h"
#include "item.h"
#include "keyboard.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "reaction.h"
#include "screen_kit.h"
#include "skill.h"
#include "stat.h"
#include "video.h"
#include "window_manager.h"

static constexpr int BARTER_SKILL = 15;
static constexpr int BARTER_PERK_PRICE_CUT = 17;
static constexpr int BARTER_OFFER = 'm';
static constexpr int BARTER_TALK = 't';
static constexpr int BARTER_OWN_UP = 328;
static constexpr int BARTER_OWN_DOWN = 336;
static constexpr int BARTER_MERCHANT_UP = 397;
static constexpr int BARTER_MERCHANT_DOWN = 401;
static constexpr int BARTER_PLAYER_TABLE_UP = 329;
static constexpr int BARTER_PLAYER_TABLE_DOWN = 337;
static constexpr int BARTER_MERCHANT_TABLE_UP = 388;
static constexpr int BARTER_MERCHANT_TABLE_DOWN = 374;
// Rows are painted at these columns, while the slot buttons and drop zones of the same tables
// begin four pixels further left, at 165 and 250.
static constexpr int BARTER_PLAYER_TABLE_X = 169;  // the tables' art boxes
static constexpr int BARTER_MERCHANT_TABLE_X = 254;
static constexpr int BARTER_TABLE_Y = 24;
static constexpr int BARTER_TOTAL_WIDTH = 80;    // pixels of a table's total line
static constexpr int BARTER_BACK_OFFSET_X = 80;  // of this window in the barter window

// The barter screen: the offer tables with their inventories and scroll offsets, the price
// modifier of the turn (percent points), the conversation's barter window, and the merchant's
// held-back armour, right-hand item and weapon (out of its list while the screen is open).
static Object *_ptable;
// Points into _ptable's own inventory data, so it has to be set and cleared together with _ptable.
static Inventory *_ptable_pud;
static int _ptable_offset;
static Object *_btable;
static Inventory *_btable_pud;
static int _btable_offset;
// The price formula reads this one, but the key handler reloads it from gBarterTurnModifier before
// acting on a code, so a lasting change has to be made there.
static int _barter_mod;
static int _barter_back_win = -1;
// Index 0 holds the worn item, 1 the right-hand item, 2 the weapon; null means nothing is waiting
// to be given back in that slot.
static Object *gBarterHeldBack[3];
static int gBarterTurnModifier;
// gInventoryBackground points at this buffer while the screen is open, so resizing it in that time
// would leave the pointer dangling.
static std::vector<unsigned char> gBarterBackground;  // the barter window's pixels under ours
static int gBarterBodyButtons[2] = { -1, -1 };        // in the conversation's barter window

// Codes of the other screens' lists answer null.
InventoryEntry *barterTableEntry(int code, Object **ownerPtr)
{
    // The offset and the visible row are passed on separately: code 2302 asks for row 2 of the
    // view as scrolled. The owner is written before the lookup, and stays untouched for a code of
    // another screen.
    if (code >= 2300 && code < 2306) {
        *ownerPtr = _ptable;
        return inventoryRowEntry(_ptable_pud, _ptable_offset, code - 2300);
    }
    if (code >= 2400 && code < 2406) {
        *ownerPtr = _btable;
        return inventoryRowEntry(_btable_pud, _btable_offset, code - 2400);
    }
    return nullptr;
}

void barterRenderTables()
{
    inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, _btable, -1);
}

// Drops the references this screen holds to the object, so that neither a later redraw nor the
// giving back at the end reaches a stale pointer. The held-back slots count too, because those
// items are out of the merchant's list.
void barterForgetObject(Object *object)
{
    for (Object **held :
        { &_ptable, &_btable, &gBarterHeldBack[0], &gBarterHeldBack[1], &gBarterHeldBack[2] }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
    // The inventory is part of the table object, so its pointer must not outlive it.
    if (_ptable == nullptr) {
        _ptable_pud = nullptr;
    }
    if (_btable == nullptr) {
        _btable_pud = nullptr;
    }
}

// The barter screen's body views lie in the conversation's barter window, over its panel art.
void barterRenderBody(int fid, int frameIndex, int rotation, int x)
{
    constexpr int y = 25;
    unsigned char *buffer = windowGetBuffer(_barter_back_win);
    int pitch = windowGetWidth(_barter_back_win);
    int rows = windowGetHeight(_barter_back_win);
    // The picture is drawn whole or not at all: its box has to fit inside the right and bottom
    // edges of the barter window.
    if (buffer == nullptr || x + INVENTORY_BODY_WIDTH > pitch || y + INVENTORY_BODY_HEIGHT > rows) {
        return;
    }
    CacheEntry *handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char *panel = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, gGameDialogSpeakerIsPartyMember ? 420 : 111, 0, 0, 0), &handle,
        &width, &height);
    // The panel's pixels go down first to wipe the body's previous frame, or successive pictures
    // would pile up. The art's width is the row step, so the box begins at panel + 25 * width + x.
    // Without usable art the body is still drawn, over what is there.
    if (panel != nullptr && x + INVENTORY_BODY_WIDTH <= width
        && y + INVENTORY_BODY_HEIGHT <= height) {
        inventoryBlit(_barter_back_win, panel + y * width + x, INVENTORY_BODY_WIDTH,
            INVENTORY_BODY_HEIGHT, width, x, y, false);
    }
    // The lock may go only after the blit, because panel points into the cached art.
    if (handle != nullptr) {
        artUnlock(handle);
    }
    inventoryBlitBodyPicture(_barter_back_win, fid, frameIndex, rotation, x, y);
}

static bool inventoryTradeOpen()
{
    return gInventoryWindow != -1 && gInventoryWindowKind == INVENTORY_WINDOW_BARTER;
}

// Nothing in an offer may have a timer running, however deep it lies.
static bool barterHoldsQueued(Object *table)
{
    Inventory *inventory = &(table->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        // One such item is enough to refuse the offer, since a table changes hands as a whole.
        if (itemIsQueued(inventory->items[index].item)) {
            return true;
        }
    }
    return false;
}

// Worked out in extended precision and cut toward zero: a cent more or less changes deals.
int _barter_compute_value(Object *buyer, Object *merchant)
{
    if (_btable == nullptr) {
        return 0;
    }
    // Between party members the figure is a weight, shown as the merchant table's total;
    // barterOffer does not use it as a price.
    if (gGameDialogSpeakerIsPartyMember) {
        return objectGetInventoryWeight(_btable);
    }
    int cost = objectGetCost(_btable);
    int caps = itemGetTotalCaps(_btable);
    // Any rank above zero takes off the same 25 points, and only when the buyer is gDude.
    int perk = buyer == gDude && perkGetRank(buyer, BARTER_PERK_PRICE_CUT) > 0 ? 25 : 0;
    long double modifier = ((long double)_barter_mod + 100 - perk) * 0.01;
    // A negative sum is lifted to about 0.01, which keeps the goods' share of the price from
    // changing sign.
    if (modifier < 0) {
        modifier = 0.0099999998;
    }
    // Without a merchant the skill counts as 0. The other side of the ratio is the best barter
    // skill in the party, not the buyer's own.
    int merchantSkill = merchant != nullptr ? skillGetValue(merchant, BARTER_SKILL) : 0;
    // A skill far below zero must not divide by zero or turn the price around.
    long double partySkill =
        std::max(1.0L, (long double)partyGetBestSkillValue(BARTER_SKILL) + 160);
    // Caps pass at face value and only the rest is marked up. With cost 1100 of which 100 are
    // caps, both skills 40 and modifier 1.0, this gives 200 / 200 * 2 * 1000 + 100 = 2100; the
    // perk cuts the modifier to 0.75 and the price to 1600.
    long double price =
        ((long double)merchantSkill + 160) / partySkill * 2 * ((long double)cost - caps) * modifier
        + caps;
    // Clamped before the cast, because converting a floating value outside the range of int is
    // undefined.
    price = std::clamp(price, (long double)INT_MIN, (long double)INT_MAX);
    return (int)price;
}

static void inventoryRenderOfferTable(
    Object *table, int offset, int draggedRow, int artX, int total)
{
    int lineHeight = fontGetLineHeight();
    int bottom = BARTER_TABLE_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    // Wiping begins at 20, four pixels above the first row, and the pixels come from the saved
    // background, so old rows vanish before the new ones are drawn.
    inventoryRestore(artX, 20, INVENTORY_SLOT_WIDTH, bottom - 20);
    // The total's whole line, as wide as it may be written: a shorter figure must not leave
    // rows or columns of the one before.
    inventoryRestore(artX, bottom, BARTER_TOTAL_WIDTH, lineHeight);
    inventoryRenderRows(&(table->data.inventory), offset, draggedRow, artX, BARTER_TABLE_Y);
    char text[80];
    if (gGameDialogSpeakerIsPartyMember) {
        const char *label = inventoryMessage(30);
        snprintf(text, sizeof(text), "%s %d", label != nullptr ? label : "", total);
    } else {
        snprintf(text, sizeof(text), "$%d", total);
    }
    inventoryDrawText(artX, bottom, BARTER_TOTAL_WIDTH, text, _colorTable[0x7FFF]);
    // The edges are inclusive, hence the - 1: the player's table ends at 169 + 80 - 1 = 248 unless
    // the window is narrower. Clipping keeps the refresh inside the window.
    Rect rect = { artX, 20,
        std::min(artX + BARTER_TOTAL_WIDTH, windowGetWidth(gInventoryWindow)) - 1,
        std::min(bottom + lineHeight, windowGetHeight(gInventoryWindow)) - 1 };
    windowRefreshRect(gInventoryWindow, &rect);
}

// The window's background already holds the barter window's pixels, so barterWindow only
// names where they come from.
void inventoryWindowRenderInnerInventories(
    int, Object *playerTable, Object *merchantTable, int draggedRow)
{
    // Makes the call harmless while another inventory window, or none, is open.
    if (!inventoryTradeOpen()) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    // A null table is skipped, which lets a scroll redraw just the table it moved.
    if (playerTable != nullptr) {
        int total = gGameDialogSpeakerIsPartyMember ? objectGetInventoryWeight(playerTable)
                                                    : objectGetCost(playerTable);
        inventoryRenderOfferTable(
            playerTable, _ptable_offset, draggedRow, BARTER_PLAYER_TABLE_X, total);
    }
    // The price is worked out from _btable, not from the table passed in, so the two have to be
    // the same for the figure to match the rows. Buyer and merchant are the bottom entries of
    // their stacks, whatever level is on view.
    if (merchantTable != nullptr) {
        inventoryRenderOfferTable(merchantTable, _btable_offset, draggedRow,
            BARTER_MERCHANT_TABLE_X, _barter_compute_value(_stack[0], _target_stack[0]));
    }
    fontSetCurrent(oldFont);
}

// Redraws both lists and both tables, since one move changes a list, a table and a total. The row
// -1 means that none is shown as lifted.
static void barterRedraw()
{
    _display_target_inventory(
        _target_stack_offset[_target_curr_stack], -1, _target_pud, INVENTORY_WINDOW_BARTER);
    _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_BARTER);
    inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, _btable, -1);
}

// A number without a text is passed over silently.
static void barterSay(int number)
{
    const char *text = inventoryMessage(number);
    if (text != nullptr) {
        gameDialogRenderSupplementaryMessage(text);
    }
}

// "m": the carry checks, then with a party member a swap, else the price test.
static void barterOffer()
{
    Object *player = _stack[0];
    Object *merchant = _target_stack[0];
    // Two empty tables end here without a word; an offer with one side filled goes on to the
    // checks.
    if (player == nullptr || merchant == nullptr || _ptable == nullptr || _btable == nullptr
        || (_ptable_pud->length == 0 && _btable_pud->length == 0)) {
        return;
    }
    // Goods on the player's table have already left the list, so they do not count against the
    // limit: with a limit of 200 and 150 still carried, 60 on the merchant's table exceeds the 50
    // left and brings message 31.
    int playerFree = critterGetStat(player, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(player);
    if (playerFree < objectGetInventoryWeight(_btable)) {
        barterSay(31);
        return;
    }
    // A party member is asked for room instead of payment, so a swap may be uneven or one-sided.
    if (gGameDialogSpeakerIsPartyMember) {
        int merchantFree =
            critterGetStat(merchant, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(merchant);
        if (merchantFree < objectGetInventoryWeight(_ptable)) {
            barterSay(32);
            return;
        }
    } else if (_ptable_pud->length == 0 || barterHoldsQueued(_ptable)
        || objectGetCost(_ptable) < _barter_compute_value(player, merchant)) {
        // Reached by an empty player table, by an item with a running timer, or by too low a
        // value. An offer equal to the price passes: at a price of 2100, goods worth 2099 are
        // refused and 2100 are taken.
        barterSay(28);
        return;
    }
    // Both moves wait until every test has passed, so a refused offer leaves the tables as they
    // were.
    itemMoveAll(_btable, player);
    itemMoveAll(_ptable, merchant);
    // The tables have been emptied, so scroll positions from their former contents no longer
    // apply.
    _ptable_offset = 0;
    _btable_offset = 0;
    barterRedraw();
    if (!gGameDialogSpeakerIsPartyMember) {
        barterSay(27);
    }
}

// Down only while a row is hidden below.
static void barterScroll(int *offset, int length, bool up)
{
    // With 10 entries and 3 visible rows the offset stops at 7, because 7 + 3 < 10 fails. A list
    // that fits its rows does not move.
    if (up && *offset > 0) {
        (*offset)--;
    } else if (!up && *offset + gInventorySlotsCount < length) {
        (*offset)++;
    }
}

// Returns true when the screen has to close and false when it goes on. Row codes match no case
// here and are left to the mouse handling in inventoryOpenTrade.
bool inventoryTradeScreenHandleKey(int code)
{
    if (!inventoryTradeOpen()) {
        return true;
    }
    // This may raise the quit request, so the flag is tested right after it and before the code is
    // acted on.
    screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT);
    if (_game_user_wants_to_quit != 0) {
        return true;
    }
    _barter_mod = gBarterTurnModifier;
    switch (code) {
        case KEY_ESCAPE:
            return true;
        case BARTER_OFFER:
            barterOffer();
            break;
        case BARTER_TALK:
            // Talking takes the open offer back, each table to its own side, before the
            // conversation resumes. Escape closes the screen without this step.
            if (_btable != nullptr && _target_stack[0] != nullptr) {
                itemMoveAll(_btable, _target_stack[0]);
            }
            if (_ptable != nullptr && _stack[0] != nullptr) {
                itemMoveAll(_ptable, _stack[0]);
            }
            _barter_end_to_talk_to();
            return true;
        case BARTER_OWN_UP:
        case BARTER_OWN_DOWN:
            if (_pud != nullptr) {
                // Each level of the stack keeps its own offset, so scrolling here leaves the other
                // levels where they were.
                barterScroll(&_stack_offset[_curr_stack], _pud->length, code == BARTER_OWN_UP);
                _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_BARTER);
            }
            break;
        case BARTER_MERCHANT_UP:
        case BARTER_MERCHANT_DOWN:
            if (_target_pud != nullptr) {
                int *offset = &_target_stack_offset[_target_curr_stack];
                barterScroll(offset, _target_pud->length, code == BARTER_MERCHANT_UP);
                _display_target_inventory(*offset, -1, _target_pud, INVENTORY_WINDOW_BARTER);
            }
            break;
        case BARTER_PLAYER_TABLE_UP:
        case BARTER_PLAYER_TABLE_DOWN:
            if (_ptable_pud != nullptr) {
                barterScroll(&_ptable_offset, _ptable_pud->length, code == BARTER_PLAYER_TABLE_UP);
                inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, nullptr, -1);
            }
            break;
        case BARTER_MERCHANT_TABLE_UP:
        case BARTER_MERCHANT_TABLE_DOWN:
            if (_btable_pud != nullptr) {
                barterScroll(
                    &_btable_offset, _btable_pud->length, code == BARTER_MERCHANT_TABLE_UP);
                inventoryWindowRenderInnerInventories(_barter_back_win, nullptr, _btable, -1);
            }
            break;
        // Sent by the two body buttons, 2500 by the left one and 2501 by the right one.
        case 2500:
        case 2501:
            _container_exit(code, INVENTORY_WINDOW_BARTER);
            break;
        default:
            break;
    }
    return false;
}

// A lifted row: a stack shows one unit less, a single unit leaves its block empty (the block
// the barter window gives for it, a few pixels off the cell).
static void barterLift(int code, int quantity)
{
    // The bases of the row codes are multiples of 100, so the remainder is the row: 2302 gives 2.
    int row = code % 100;
    if (quantity > 1) {
        if (code < 2000) {
            _display_inventory(_stack_offset[_curr_stack], row, INVENTORY_WINDOW_BARTER);
        } else if (code < 2300) {
            _display_target_inventory(_target_stack_offset[_target_curr_stack], row, _target_pud,
                INVENTORY_WINDOW_BARTER);
        } else {
            inventoryWindowRenderInnerInventories(_barter_back_win, code < 2400 ? _ptable : nullptr,
                code < 2400 ? nullptr : _btable, row);
        }
        return;
    }
    int x;
    int y;
    if (code < 2000) {
        x = 23;
        y = 34 + INVENTORY_SLOT_HEIGHT * row;
    } else if (code < 2300) {
        x = 395;
        y = 31 + INVENTORY_SLOT_HEIGHT * row;
    } else {
        x = code < 2400 ? BARTER_PLAYER_TABLE_X : BARTER_MERCHANT_TABLE_X;
        y = BARTER_TABLE_Y + INVENTORY_SLOT_HEIGHT * row;
    }
    // Only pixels are wiped. The item stays in its list until barterDrop moves it, and the next
    // redraw brings it back if the drop fails.
    inventoryRestore(x, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT);
    windowRefresh(gInventoryWindow);
}

// The units of a lifted stack let go at window point (x, y): moved (1, or the chosen quantity
// of a stack) when released over the column from left to left + 64. True when moved.
static bool barterDrop(
    Object *item, int quantity, Object *from, Object *to, int left, int failMessage, int x, int y)
{
    int bottom = 10 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    // The edges of the zone belong to it, and a release anywhere else changes nothing.
    if (from == nullptr || to == nullptr || x < left || x > left + INVENTORY_SLOT_WIDTH || y < 10
        || y > bottom) {
        return false;
    }
    int count = inventoryMoveQuantity(item, quantity);
    // No quantity was settled on, so the move is given up before anything has left its owner.
    if (count == -1) {
        return false;
    }
    // A refused transfer is reported on the display monitor rather than in the conversation, and
    // counts as not moved.
    if (itemMoveForce(from, to, item, count) != 0) {
        const char *text = inventoryMessage(failMessage);
        if (text != nullptr) {
            displayMonitorAddMessage(text);
        }
        return false;
    }
    return true;
}

// Where a row's stack comes from and goes to, by its code.
static bool barterDropAt(int code, Object *item, int quantity, int x, int y)
{
    // Goods travel only between a side's own list and its own table. Code 2301 released at x 30
    // returns to the player; released at x 260, over the merchant's table, it misses its zone and
    // stays put.
    Object *merchant = _target_stack[_target_curr_stack];
    if (code < 2000) {
        return barterDrop(item, quantity, _inven_dude, _ptable, 165, 26, x, y);
    }
    if (code < 2300) {
        return barterDrop(item, quantity, merchant, _btable, 250, 25, x, y);
    }
    if (code < 2400) {
        return barterDrop(item, quantity, _ptable, _inven_dude, 0, 26, x, y);
    }
    return barterDrop(item, quantity, _btable, merchant, 395, 25, x, y);
}

// Only the visible rows count: with three slots 2302 is a row code and 2303 is not.
static bool barterIsRowCode(int code)
{
    int slots = gInventorySlotsCount;
    for (int base : { 1000, 2000, 2300, 2400 }) {
        if (code >= base && code < base + slots) {
            return true;
        }
    }
    return false;
}

// Carries an item from a list to its table: the row is drawn as lifted, the mouse gives the
// release point, and barterDrop decides. The caller has to redraw afterwards, since the lifted
// look remains on the screen. For the player's goods merchant is not used.
void _barter_move_inventory(Object *item, int quantity, int row, int offset, Object *merchant,
    Object *table, bool fromPlayer)
{
    if (item == nullptr || table == nullptr) {
        return;
    }
    if (quantity > 1) {
        if (fromPlayer) {
            _display_inventory(offset, row, INVENTORY_WINDOW_BARTER);
        } else {
            _display_target_inventory(offset, row, _target_pud, INVENTORY_WINDOW_BARTER);
        }
    } else {
        barterLift((fromPlayer ? 1000 : 2000) + row, 1);
    }
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_BARTER, &x, &y);
    if (fromPlayer) {
        barterDrop(item, quantity, _inven_dude, table, 165, 26, x, y);
    } else {
        barterDrop(item, quantity, merchant, table, 250, 25, x, y);
    }
    inventorySetCursor(0);
}

// The way back, from a table to the list it belongs to. As with _barter_move_inventory, the redraw
// is left to the caller.
void _barter_move_from_table_inventory(
    Object *item, int quantity, int row, Object *merchant, Object *table, bool isPlayerTable)
{
    if (item == nullptr || table == nullptr) {
        return;
    }
    barterLift((isPlayerTable ? 2300 : 2400) + row, quantity);
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_BARTER, &x, &y);
    if (isPlayerTable) {
        barterDrop(item, quantity, table, _inven_dude, 0, 26, x, y);
    } else {
        barterDrop(item, quantity, table, merchant, 395, 25, x, y);
    }
    inventorySetCursor(0);
}

// The same move as a mouse drag, but with the release point passed in and the outcome returned. It
// redraws even when the drop is refused, so that the lifted row reappears.
bool inventoryTradeMoveAt(int code, int x, int y)
{
    Object *item = nullptr;
    if (!inventoryTradeOpen() || !barterIsRowCode(code)) {
        return false;
    }
    int quantity = _inven_from_button(code, &item, nullptr, nullptr);
    // An empty row yields no item, and nothing has been drawn yet that would need undoing.
    if (quantity == 0 || item == nullptr) {
        return false;
    }
    barterLift(code, quantity);
    bool moved = barterDropAt(code, item, quantity, x, y);
    barterRedraw();
    return moved;
}

// The merchant's armour, right-hand item and (with nothing in that hand, unless it is in the
// party) first weapon are not for sale: one unit of each leaves its list, keeping its flags.
static void barterHoldBack(Object *merchant)
{
    Object *found[3] = { nullptr, nullptr, nullptr };
    Inventory *inventory = &(merchant->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        // The first item with the flag wins; later ones stay for sale.
        if (found[0] == nullptr && (item->flags & OBJECT_WORN) != 0) {
            found[0] = item;
        }
        if (found[1] == nullptr && (item->flags & OBJECT_IN_RIGHT_HAND) != 0) {
            found[1] = item;
        }
    }
    // This has to wait for the end of the loop, because a right-hand item may be the last in the
    // list.
    if (found[1] == nullptr && !gGameDialogSpeakerIsPartyMember) {
        found[2] = _inven_find_type(merchant, ITEM_TYPE_WEAPON, nullptr);
    }
    // Items are taken out only after the search, as removing them earlier could shift the list
    // under the loop's index.
    for (int index = 0; index < 3; index++) {
        gBarterHeldBack[index] = nullptr;
        Object *item = found[index];
        if (item == nullptr) {
            continue;
        }
        // The flags are noted before the removal and put back after it, so the item still carries
        // its equipped marks when it is given back.
        unsigned int flags = item->flags & INVENTORY_EQUIPPED_FLAGS;
        // An item that cannot be removed stays in the list and its slot stays null, so it will not
        // be given back a second time.
        if (itemRemove(merchant, item, 1) == 0) {
            item->flags |= flags;
            gBarterHeldBack[index] = item;
        }
    }
}

// The window over the barter panel, its background the panel's pixels under it.
static int inventoryTradeWindowCreate(int barterWindow)
{
    const InventoryWindowDescription *description =
        &(gInventoryWindowDescriptions[INVENTORY_WINDOW_BARTER]);
    int width = description->width;
    int height = description->height;
    // The description's position is relative to a 640 x 480 area centred on the screen; at 800 x
    // 600 that adds 80 and 60.
    int x = (screenGetWidth() - 640) / 2 + description->x;
    int y = (screenGetHeight() - 480) / 2 + description->y;
    gInventoryWindow = windowCreate(x, y, width, height, WINDOW_COLOR_DEFAULT_1, 0);
    if (gInventoryWindow == -1) {
        return -1;
    }
    gInventoryWindowKind = INVENTORY_WINDOW_BARTER;
    gInventoryWindowMaxX = x + width;
    gInventoryWindowMaxY = y + height;

    // Filled with zeros first, so the pixels are defined even where the copy below brings none.
    gBarterBackground.assign((size_t)width * height, 0);
    unsigned char *from = windowGetBuffer(barterWindow);
    int pitch = windowGetWidth(barterWindow);
    if (from != nullptr) {
        // Reading starts 80 pixels into each row, so 80 fewer columns remain, while the step from
        // row to row is still the full pitch.
        screenKitBlit(from + BARTER_BACK_OFFSET_X, pitch - BARTER_BACK_OFFSET_X,
            windowGetHeight(barterWindow), pitch, gBarterBackground.data(), width,
            Rect { 0, 0, width - 1, height - 1 }, 0, 0, false);
    }
    // The background is our own buffer and not locked art, so there is no handle to release.
    gInventoryBackgroundHandle = nullptr;
    gInventoryBackground = gBarterBackground.data();
    gInventoryBackgroundWidth = width;
    gInventoryBackgroundHeight = height;
    inventoryRestore(0, 0, width, height);
    gInventoryPrintItemDescriptionHandler = gameDialogRenderSupplementaryMessage;
    return 0;
}

// An arrow of the screen: never disabled, red-button sounds.
static void barterArrowCreate(int x, int y, int width, int height, int upArt, int downArt, int code)
{
    unsigned char *up = inventoryLockButtonArt(upArt);
    unsigned char *down = inventoryLockButtonArt(downArt);
    // Without its art an arrow is left out, but the wheel still scrolls its list.
    if (up == nullptr || down == nullptr) {
        return;
    }
    int button =
        buttonCreate(gInventoryWindow, x, y, width, height, -1, -1, code, -1, up, down, nullptr, 0);
    if (button != -1) {
        buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    }
}

static void barterButtonsCreate()
{
    // A button sends the base of its column plus the row, so row 1 of the merchant's list sends
    // 2001. The tables' buttons sit ten pixels higher than those of the lists.
    for (int row = 0; row < gInventorySlotsCount; row++) {
        int y = 30 + INVENTORY_SLOT_HEIGHT * row;
        inventoryCreateSlotButton(29, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 1000 + row);
        inventoryCreateSlotButton(388, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2000 + row);
        inventoryCreateSlotButton(
            165, y - 10, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2300 + row);
        inventoryCreateSlotButton(
            250, y - 10, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2400 + row);
    }
    barterArrowCreate(109, 56, 23, 24, 100, 101, BARTER_OWN_UP);
    barterArrowCreate(109, 82, 24, 25, 93, 94, BARTER_OWN_DOWN);
    barterArrowCreate(342, 56, 23, 24, 100, 101, BARTER_MERCHANT_UP);
    barterArrowCreate(342, 82, 24, 25, 93, 94, BARTER_MERCHANT_DOWN);
    barterArrowCreate(128, 113, 22, 23, 49, 50, BARTER_PLAYER_TABLE_UP);
    barterArrowCreate(128, 136, 22, 23, 51, 52, BARTER_PLAYER_TABLE_DOWN);
    barterArrowCreate(333, 113, 22, 23, 49, 50, BARTER_MERCHANT_TABLE_UP);
    barterArrowCreate(333, 136, 22, 23, 51, 52, BARTER_MERCHANT_TABLE_DOWN);
    // Each pair is a left edge and a code. The buttons have no art of their own, since
    // barterRenderBody paints the pictures under them, and they outlive our window unless
    // destroyed separately.
    static const int kBodies[2][2] = { { 15, 2500 }, { 560, 2501 } };
    for (int body = 0; body < 2; body++) {
        gBarterBodyButtons[body] =
            buttonCreate(_barter_back_win, kBodies[body][0], 25, INVENTORY_BODY_WIDTH,
                INVENTORY_BODY_HEIGHT, -1, -1, kBodies[body][1], -1, nullptr, nullptr, nullptr, 0);
    }
}

int inventoryTradeScreenStart(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier)
{
    // Without the panel there is nothing to trade over; the game goes on.
    if (barterWindow == -1 || merchant == nullptr || playerTable == nullptr
        || merchantTable == nullptr) {
        debugPrint("\nError: barter: no barter window, merchant or table!");
        return -1;
    }
    _barter_mod = modifier;
    if (inventoryScreenEnter(GAME_MODE_BARTER) == -1) {
        return -1;
    }
    if (_inven_dude == nullptr) {
        _inven_dude = gDude;
    }
    inventoryStartTargetStack(merchant);
    // Has to come before the merchant's list is first drawn, or the withheld goods would appear
    // for sale.
    barterHoldBack(merchant);
    _ptable = playerTable;
    _ptable_pud = &(playerTable->data.inventory);
    _ptable_offset = 0;
    _btable = merchantTable;
    _btable_pud = &(merchantTable->data.inventory);
    _btable_offset = 0;
    inventoryStartOwnStack(_inven_dude, 3);
    _barter_back_win = barterWindow;
    if (inventoryTradeWindowCreate(barterWindow) == -1) {
        // Undoes the half-finished start, above all by giving the withheld items back; the body
        // buttons are still -1 and are skipped.
        inventoryTradeScreenEnd();
        return -1;
    }
    barterButtonsCreate();
    inventoryTakeHandsOut(_stack[0]);
    _adjust_fid();
    _gmouse_disable(0);

    _display_target_inventory(0, -1, _target_pud, INVENTORY_WINDOW_BARTER);
    _display_inventory(0, -1, INVENTORY_WINDOW_BARTER);
    inventoryDrawBodyNow(merchant->fid, INVENTORY_WINDOW_BARTER);
    windowRefresh(barterWindow);
    inventoryWindowRenderInnerInventories(barterWindow, _ptable, _btable, -1);
    inventorySetCursor(0);

    static const int kReactionTerms[3] = { 25, 0, -15 };
    int reaction = reactionTranslateValue(reactionGetValue(merchant));
    // Reaction 0 adds 25 points, 1 adds none and 2 takes off 15, so a modifier of 10 becomes 35,
    // 10 or -5. The result reaches _barter_mod with the next code handled.
    gBarterTurnModifier = modifier + kReactionTerms[std::clamp(reaction, 0, 2)];
    return 0;
}

// Also serves as the cleanup of a failed start, so the window, the buttons and the common data are
// each tested before they are released. The table objects remain the caller's; only the pointers
// to them are dropped.
void inventoryTradeScreenEnd()
{
    // Comes first, while _target_stack[0] still names the merchant who owns these items.
    inventoryGiveBackHeld(gBarterHeldBack, 3, _target_stack[0]);
    for (int &button : gBarterBodyButtons) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    if (gInventoryWindow != -1) {
        _exit_inventory();
    }
    if (_inven_is_initialized) {
        inventoryCommonFree();
    }
    // Emptied only after the window is gone, because the window's background pointed into it.
    gBarterBackground.clear();
    _ptable = nullptr;
    _ptable_pud = nullptr;
    _btable = nullptr;
    _btable_pud = nullptr;
    _barter_back_win = -1;
    gInventorySlotsCount = 6;
}

// The wheel scrolls the list or table under the mouse.
static void barterWheel()
{
    int wheelX;
    int wheelY;
    mouseGetWheel(&wheelX, &wheelY);
    if (wheelY == 0) {
        return;
    }
    int bottom = 10 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    static const int kAreas[4][3] = { { 0, BARTER_OWN_UP, BARTER_OWN_DOWN },
        { 165, BARTER_PLAYER_TABLE_UP, BARTER_PLAYER_TABLE_DOWN },
        { 395, BARTER_MERCHANT_UP, BARTER_MERCHANT_DOWN },
        { 250, BARTER_MERCHANT_TABLE_UP, BARTER_MERCHANT_TABLE_DOWN } };
    // The columns do not overlap, as 165 + 64 = 229 lies left of 250, so their order does not
    // matter and the first hit ends the search.
    for (const auto &area : kAreas) {
        if (mouseHitTestInWindow(
                gInventoryWindow, area[0], 10, area[0] + INVENTORY_SLOT_WIDTH, bottom)) {
            // The wheel is turned into the matching arrow's code, so both obey the same scroll
            // limits.
            inventoryTradeScreenHandleKey(wheelY > 0 ? area[1] : area[2]);
            return;
        }
    }
}

// A left press on a row: the action menu in the action mode, else the stack is carried.
static void barterPress(int code)
{
    if (gInventoryCursor == 1) {
        inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_BARTER);
        return;
    }
    Object *item = nullptr;
    int quantity = _inven_from_button(code, &item, nullptr, nullptr);
    if (quantity == 0 || item == nullptr) {
        return;
    }
    int row = code % 100;
    Object *merchant = _target_stack[_target_curr_stack];
    if (code < 2000) {
        _barter_move_inventory(
            item, quantity, row, _stack_offset[_curr_stack], merchant, _ptable, true);
    } else if (code < 2300) {
        _barter_move_inventory(item, quantity, row, _target_stack_offset[_target_curr_stack],
            merchant, _btable, false);
    } else {
        _barter_move_from_table_inventory(
            item, quantity, row, merchant, code < 2400 ? _ptable : _btable, code < 2400);
    }
    // Needed after a failed drop as well, because the row is still drawn as lifted.
    barterRedraw();
}

void inventoryOpenTrade(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier)
{
    // A failed start has already cleaned up after itself, so the end must not be run here.
    if (inventoryTradeScreenStart(barterWindow, merchant, playerTable, merchantTable, modifier)
        == -1) {
        return;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        int code = inputGetInput();
        // The same code serves twice in a pass: a row code does nothing here and is then taken up
        // below if the left button went down.
        if (inventoryTradeScreenHandleKey(code)) {
            break;
        }
        int event = mouseGetEvent();
        if (inventoryRightClickTurnsCursor(event)) {
            // The one action of a right press.
        } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
            barterWheel();
        } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && barterIsRowCode(code)) {
            barterPress(code);
        }
        screenKitEndFrame();
    }
    // Every way out of the loop comes through here, so the withheld goods return however the trade
    // was closed.
    inventoryTradeScreenEnd();
}
