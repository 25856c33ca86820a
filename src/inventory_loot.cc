/*
 * Runs the screen that moves items between a looter and a container, body or live victim.
 * inventoryOpenStealing sets the steal state around inventoryOpenLooting, which starts the screen,
 * feeds it keys and mouse events, and ends it. Meanwhile the target's hidden items, and in a steal
 * its hand and armour items, are kept out of its list; inventoryLootScreenEnd puts them back, so a
 * successful start must be paired with it. A move goes from the lifted slot through the drop test,
 * the quantity and the steal roll to itemMove, and its result marks the thief caught or adds
 * experience paid at the end.
 */
#include "inventory_loot.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "art.h"
#include "button.h"
#include "color.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "inventory.h"
#include "inventory_frame.h"
#include "item.h"
#include "keyboard.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "screen_kit.h"
#include "scripts.h"
#include "skill.h"
#include "stat.h"
#include "window_manager.h"

static constexpr int INVENTORY_PID_HIDDEN_HOLDER = 467;
static constexpr int INVENTORY_CRITTER_NO_LOOT = 0x20;
static constexpr int INVENTORY_TAKE_ALL = 'A';
// Scroll codes of the target's list; the looter's own list scrolls on the plain arrow keys, so the
// two sides need different codes.
static constexpr int INVENTORY_OTHER_UP = 397;
static constexpr int INVENTORY_OTHER_DOWN = 401;
// Window positions of the two lists. The slot buttons, the drop test and the wheel's hit test
// share them, so a changed value moves them together.
static constexpr int INVENTORY_LOOT_OWN_X = 180;
static constexpr int INVENTORY_LOOT_OTHER_X = 297;
static constexpr int INVENTORY_LOOT_LIST_Y = 37;

// In the order of the gStealHeldBack slots: the item found by flag 0 waits in slot 0, and so on.
static const unsigned int kStealHeldBackFlags[3] = { OBJECT_IN_LEFT_HAND, OBJECT_IN_RIGHT_HAND,
    OBJECT_WORN };

// The steal state, read by the steal roll, and what the open loot screen holds.
int _gIsSteal = 0;
// Raised before a move is tried, so it also counts drops that miss the other list and cancelled
// quantities.
int _gStealCount = 0;
int _gStealSize = 0;
static Object *gLootLooter;
static Object *gLootTarget;
static Object *gLootHiddenHolder;          // the target's hidden items wait in it
static Object *gLootHiddenFrom;            // the object they go back to
static Object *gStealHeldBack[3];          // the victim's left hand, right hand and armour
// Empty unless at least two such critters share the hex, which is what switches paging between
// bodies on.
static std::vector<Object *> gLootBodies;  // dead or knocked out critters on the target's hex
static int gLootBodyIndex;
// The step starts at 10 and grows by 10 with a successful move, so three moves earn 10 + 20 + 30 =
// 60.
static int gLootExperience;
static int gLootExperienceStep;
static bool gLootCaught;

// What the loot screen holds lets go of a freed object; a freed target ends the screen.
void inventoryLootForgetObject(Object *object)
{
    // The entry is nulled, not erased, so gLootBodyIndex and the count stay valid;
    // inventoryLootTurnBody steps over the gap.
    for (Object *&body : gLootBodies) {
        if (body == object) {
            body = nullptr;
        }
    }
    for (Object *&held : gStealHeldBack) {
        if (held == object) {
            held = nullptr;
        }
    }
    if (gLootHiddenHolder == object) {
        gLootHiddenHolder = nullptr;
    }
    if (gLootHiddenFrom == object) {
        gLootHiddenFrom = nullptr;
    }
    if (gLootTarget == object) {
        gLootTarget = nullptr;
    }
    if (gLootLooter == object) {
        gLootLooter = nullptr;
    }
    // The pointers above are cleared even with no window; the stacks below matter only while a
    // screen is open.
    if (gInventoryWindow == -1) {
        return;
    }
    // A freed container of either side closes with the depths above it.
    for (int depth = 0; depth <= _target_curr_stack && depth < INVENTORY_STACK_SIZE; depth++) {
        // A null entry counts as freed too, so the loop also works when the stack entry was
        // cleared before this call.
        if (_target_stack[depth] == nullptr || _target_stack[depth] == object) {
            // With depths 0 to 2 open, a container freed at depth 1 leaves depth 0 showing. A
            // freed depth 0 has no parent: the depth stays 0 and _target_pud becomes null, which
            // the drawing and scrolling code tests for.
            _target_curr_stack = std::max(0, depth - 1);
            Object *parent = depth > 0 ? _target_stack[depth - 1] : nullptr;
            _target_pud = parent != nullptr ? &(parent->data.inventory) : nullptr;
            break;
        }
    }
    // Starts at 1 because depth 0 is the owner itself, not a container opened in the screen.
    // _inven_dude follows the depth, since moves take from and add to it.
    for (int depth = 1; depth <= _curr_stack && depth < INVENTORY_STACK_SIZE; depth++) {
        if (_stack[depth] == nullptr || _stack[depth] == object) {
            _curr_stack = depth - 1;
            _inven_dude = _stack[_curr_stack];
            _pud = _inven_dude != nullptr ? &(_inven_dude->data.inventory) : nullptr;
            break;
        }
    }
}

// The window variable is shared with the other inventory screens, so the kind has to match as
// well.
static bool inventoryLootOpen()
{
    return gInventoryWindow != -1 && gInventoryWindowKind == INVENTORY_WINDOW_LOOT;
}

// Draws both lists at their current depth and scroll offset. The target's list is skipped once its
// owner is freed; -1 means that no row is being dragged.
static void inventoryLootRedraw()
{
    if (_target_pud != nullptr) {
        _display_target_inventory(
            _target_stack_offset[_target_curr_stack], -1, _target_pud, INVENTORY_WINDOW_LOOT);
    }
    _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_LOOT);
}

// Shows whatever is open at the current depth, so inside a container the view is the container's
// picture, not the body's.
static void inventoryLootDrawOtherBody()
{
    Object *other = _target_stack[_target_curr_stack];
    if (other != nullptr) {
        inventoryDrawBodyNow(other->fid, INVENTORY_WINDOW_LOOT);
    }
}

// A closed container with opening frames stays shut.
static bool inventoryIsClosedContainer(Object *target)
{
    // The type test comes first, so itemGetType is asked about items only.
    if (pidGetType(target->pid) != PROTO_TYPE_ITEM || itemGetType(target) != ITEM_TYPE_CONTAINER) {
        return false;
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(target->fid, &handle);
    int frames = art != nullptr ? artGetFrameCount(art) : 0;
    if (handle != nullptr) {
        artUnlock(handle);
    }
    // Frame 0 of several is the shut picture. A container with one frame, or without art (0
    // frames), cannot show a shut state and counts as open.
    return frames > 1 && target->frame == 0;
}

// Runs the object's "pickup_p_proc" with the source; whether the script overrides.
static bool inventoryRunPickup(Object *object, Object *source)
{
    if (object == nullptr || object->sid == -1) {
        return false;
    }
    scriptSetObjects(object->sid, source, nullptr);
    scriptExecProc(object->sid, SCRIPT_PROC_PICKUP);
    Script *script = nullptr;
    // The override flag is read after the procedure has run, because the script sets it while
    // running. An object without a script overrides nothing.
    return scriptGetScript(object->sid, &script) == 0 && script != nullptr
        && script->overrides != 0;
}

// The victim's hands and armour leave its list while stealing, one unit each.
static void inventoryStealHoldBack(Object *victim)
{
    for (int index = 0; index < 3; index++) {
        gStealHeldBack[index] = nullptr;
        Inventory *inventory = &(victim->data.inventory);
        for (int entry = 0; entry < inventory->length; entry++) {
            Object *item = inventory->items[entry].item;
            if ((item->flags & kStealHeldBackFlags[index]) != 0) {
                // The flags are saved before the removal and set again after it, so the held item
                // still tells which slot it belongs to when it is given back.
                unsigned int flags = item->flags & INVENTORY_EQUIPPED_FLAGS;
                if (itemRemove(victim, item, 1) == 0) {
                    item->flags |= flags;
                    gStealHeldBack[index] = item;
                }
                // The walk must stop here: the removal may have changed the list it is going
                // through. One item per flag is taken.
                break;
            }
        }
    }
}

static void inventoryStealGiveBack(Object *victim)
{
    inventoryGiveBackHeld(gStealHeldBack, 3, victim);
}

// Collects the bodies that Page Up and Page Down turn through and makes their buttons. It needs
// the open window, so the start calls it after inventoryWindowCreate. A steal, or a target that is
// not a critter, leaves the list empty.
static void inventoryLootListBodies(Object *target)
{
    gLootBodies.clear();
    gLootBodyIndex = 0;
    if (_gIsSteal || pidGetType(target->pid) != PROTO_TYPE_CRITTER) {
        return;
    }
    Object **list = nullptr;
    int count = objectListCreate(target->tile, target->elevation, OBJ_TYPE_CRITTER, &list);
    for (int index = 0; index < count; index++) {
        // Either bit of the mask is enough for a critter to be listed.
        if ((list[index]->data.critter.results & 0x81) != 0) {
            gLootBodies.push_back(list[index]);
        }
    }
    if (count > 0) {
        objectListFree(list);
    }
    // A lone body has nothing to turn to; the empty list also makes the page keys do nothing.
    if (gLootBodies.size() < 2) {
        gLootBodies.clear();
        return;
    }
    // Paging goes on from the body already shown, wherever it stands in the list.
    for (size_t index = 0; index < gLootBodies.size(); index++) {
        if (gLootBodies[index] == target) {
            gLootBodyIndex = (int)index;
        }
    }
    static const int kArt[2][2] = { { 122, 123 }, { 124, 125 } };
    static const int kCodes[2] = { KEY_PAGE_UP, KEY_PAGE_DOWN };
    for (int button = 0; button < 2; button++) {
        unsigned char *up = inventoryLockButtonArt(kArt[button][0]);
        unsigned char *down = inventoryLockButtonArt(kArt[button][1]);
        // Missing art costs just that button; the key itself still works.
        if (up == nullptr || down == nullptr) {
            continue;
        }
        int id = buttonCreate(gInventoryWindow, 436 + 20 * button, 162, 20, 18, -1, -1,
            kCodes[button], -1, up, down, nullptr, 0);
        if (id != -1) {
            buttonSetCallbacks(id, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }
}

// Sets the screen up without its loop: 0, or -1 with the game mode left again. Refusals come
// first, before anything is moved. The hidden and held back items then leave the target before its
// list is first drawn, and the looter's hand and armour items leave his before the same redraw.
int inventoryLootScreenStart(Object *looter, Object *target)
{
    if (looter == nullptr || target == nullptr || looter != _inven_dude) {
        return -1;
    }
    GameMode::enterGameMode(GAME_MODE_LOOT);
    // Serves the exits before the hidden holder exists; after that inventoryLootScreenEnd has to
    // do the undoing.
    auto leave = [&]() {
        GameMode::exitGameMode(GAME_MODE_LOOT);
        return -1;
    };
    if (pidGetType(target->pid) == PROTO_TYPE_CRITTER
        && _critter_flag_check(target->pid, INVENTORY_CRITTER_NO_LOOT)) {
        // The common set-up has not run yet, so this message comes from a list loaded and freed on
        // the spot.
        MessageList messages;
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "inventry.msg");
        if (messageListInit(&messages)) {
            MessageListItem message;
            message.number = 50;
            if (messageListLoad(&messages, path) && messageListGetItem(&messages, &message)) {
                displayMonitorAddMessage(message.text);
            }
            messageListFree(&messages);
        }
        return leave();
    }
    if (inventoryIsClosedContainer(target)) {
        return leave();
    }
    // In a steal the pickup script is held over: inventoryLootScreenEnd runs it if the thief is
    // caught.
    if (!_gIsSteal && inventoryRunPickup(target, looter)) {
        return leave();
    }
    if (inventoryCommonInit() == -1) {
        return leave();
    }

    gLootLooter = looter;
    gLootTarget = target;
    gLootCaught = false;
    gLootExperience = 0;
    gLootExperienceStep = 10;
    inventoryStartTargetStack(target);
    if (objectCreateWithFidPid(&gLootHiddenHolder, 0, INVENTORY_PID_HIDDEN_HOLDER) != 0) {
        gLootHiddenHolder = nullptr;
        inventoryCommonFree();
        return leave();
    }
    // Kept apart from gLootTarget, which changes when the player pages to another body.
    gLootHiddenFrom = target;
    itemMoveAllHidden(target, gLootHiddenHolder);
    if (_gIsSteal) {
        inventoryStealHoldBack(target);
    }

    inventoryStartOwnStack(looter, 6);
    if (inventoryWindowCreate(INVENTORY_WINDOW_LOOT) == -1) {
        // The end also copes with a half-made screen: it returns the items, skips the window that
        // was not made and leaves the game mode, so leave() must not be called as well.
        inventoryLootScreenEnd();
        return -1;
    }
    for (int row = 0; row < gInventorySlotsCount; row++) {
        // With 6 rows the cells start at y 37, 85 and so on to 277, and the list ends at 325. Code
        // 2000 + row tells the target's slots from the looter's 1000 + row.
        inventoryCreateSlotButton(INVENTORY_LOOT_OTHER_X,
            INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT, 2000 + row);
    }
    inventoryCreateOwnSide(INVENTORY_LOOT_OWN_X, INVENTORY_LOOT_LIST_Y, 476, 331, 44, 35);
    inventoryCreateScrollButtons(379, 39, 62, &gSecondaryInventoryScrollUpButton,
        &gSecondaryInventoryScrollDownButton, INVENTORY_OTHER_UP, INVENTORY_OTHER_DOWN);
    // A button without a picture over the target's body view; a click steps out of an opened
    // container.
    buttonCreate(gInventoryWindow, 422, 35, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT, -1, -1,
        2501, -1, nullptr, nullptr, nullptr, 0);
    // Taking everything would get round the steal roll, so a steal has no such button, and the key
    // handler refuses the key too.
    if (!_gIsSteal) {
        unsigned char *up = inventoryLockButtonArt(436);
        unsigned char *down = inventoryLockButtonArt(437);
        if (up != nullptr && down != nullptr) {
            int id = buttonCreate(gInventoryWindow, 432, 204, 39, 41, -1, -1, INVENTORY_TAKE_ALL,
                -1, up, down, nullptr, 0);
            if (id != -1) {
                buttonSetCallbacks(id, _gsound_red_butt_press, _gsound_red_butt_release);
            }
        }
    }
    inventoryTakeHandsOut(looter);
    _adjust_fid();
    _gmouse_disable(0);
    inventoryLootListBodies(target);
    inventoryLootRedraw();
    inventoryLootDrawOtherBody();
    inventorySetCursor(0);
    return 0;
}

// Everything or nothing: the looter's free carry weight against the target's whole load.
static void inventoryLootTakeAll()
{
    // The weight is checked against the critter at depth 0, since a container opened in the screen
    // has no carry weight of its own. The items themselves go to _inven_dude, the container if one
    // is open.
    Object *target = _target_stack[_target_curr_stack];
    Object *looter = _stack[0];
    if (target == nullptr || looter == nullptr) {
        return;
    }
    int free = critterGetStat(looter, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(looter);
    // With 50 free, a load of 50 is taken and one of 51 is refused whole.
    if (free < objectGetInventoryWeight(target)) {
        const char *line = inventoryMessage(31);
        if (line != nullptr) {
            showDialogBox(
                line, nullptr, 0, 169, 117, _colorTable[32328], nullptr, _colorTable[32328], 0);
        }
        return;
    }
    // Read before the move; afterwards the right hand is checked to see whether the weapon in the
    // picture has really gone.
    bool armed = pidGetType(target->pid) == PROTO_TYPE_CRITTER && (target->fid & 0xF000) != 0;
    itemMoveAll(target, _inven_dude);
    if (armed && critterGetItem2(target) == nullptr) {
        // The body no longer holds the weapon its picture showed.
        int fid = buildFid(OBJ_TYPE_CRITTER, target->fid & 0xFFF, (target->fid & 0xFF0000) >> 16, 0,
            target->rotation + 1);
        objectSetFid(target, fid, nullptr);
        inventoryLootDrawOtherBody();
    }
    inventoryLootRedraw();
}

// Shows the next listed body in the step's direction, as a new target stack at depth 0. Hidden
// items stay tied to the first target through gLootHiddenFrom.
static void inventoryLootTurnBody(int step)
{
    int count = (int)gLootBodies.size();
    if (count < 2) {
        return;
    }
    // Bounded by the count, so a list whose bodies have all been freed ends the search without a
    // change.
    for (int tries = 0; tries < count; tries++) {
        // Adding count keeps the index from going negative: from 0, step -1 with 3 bodies gives (0
        // - 1 + 3) % 3 = 2.
        gLootBodyIndex = (gLootBodyIndex + step + count) % count;
        Object *body = gLootBodies[gLootBodyIndex];
        if (body == nullptr) {
            continue;
        }
        inventoryStartTargetStack(body);
        gLootTarget = body;
        inventoryLootRedraw();
        inventoryLootDrawOtherBody();
        return;
    }
}

// Also called by the loop for the mouse wheel, with the matching scroll code. Escape is not
// handled here; the loop tests for it.
void inventoryLootScreenHandleKey(int code)
{
    if (!inventoryLootOpen()) {
        return;
    }
    if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
        return;
    }
    int slots = gInventorySlotsCount;
    switch (code) {
        case INVENTORY_TAKE_ALL:
            if (!_gIsSteal) {
                inventoryLootTakeAll();
            }
            break;
        case KEY_ARROW_UP:
        case KEY_ARROW_DOWN: {
            int *offset = &(_stack_offset[_curr_stack]);
            // The last scroll position shows the final full page: 8 entries in 6 slots stop at
            // offset 2.
            if (code == KEY_ARROW_UP && *offset > 0) {
                (*offset)--;
            } else if (code == KEY_ARROW_DOWN && _pud != nullptr
                && *offset + slots < _pud->length) {
                (*offset)++;
            }
            _display_inventory(*offset, -1, INVENTORY_WINDOW_LOOT);
            break;
        }
        case INVENTORY_OTHER_UP:
        case INVENTORY_OTHER_DOWN: {
            if (_target_pud == nullptr) {
                break;
            }
            int *offset = &(_target_stack_offset[_target_curr_stack]);
            if (code == INVENTORY_OTHER_UP && *offset > 0) {
                (*offset)--;
            } else if (code == INVENTORY_OTHER_DOWN && *offset + slots < _target_pud->length) {
                (*offset)++;
            }
            _display_target_inventory(*offset, -1, _target_pud, INVENTORY_WINDOW_LOOT);
            break;
        }
        case KEY_PAGE_UP:
            inventoryLootTurnBody(-1);
            break;
        case KEY_PAGE_DOWN:
            inventoryLootTurnBody(1);
            break;
        case 2500:
            _container_exit(2500, INVENTORY_WINDOW_LOOT);
            break;
        case 2501:
            _container_exit(2501, INVENTORY_WINDOW_LOOT);
            // The depth may have changed, and with it the object whose picture belongs in the
            // view.
            inventoryLootDrawOtherBody();
            break;
        default:
            break;
    }
}

// The move of a lifted stack released at window point (x, y): 0 nothing moved, 1 caught,
// 2 moved. A refused add leaves the units where they were.
static int inventoryMoveStackTo(
    Object *item, int count, Object *other, bool fromPlayer, int x, int y)
{
    // The drop must land on the opposite list, edges included: with 6 rows, x 297 to 361 from the
    // player or 180 to 244 from the target, and y 37 to 325.
    int listBottom = INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    int dropX = fromPlayer ? INVENTORY_LOOT_OTHER_X : INVENTORY_LOOT_OWN_X;
    if (other == nullptr || x < dropX || x > dropX + INVENTORY_SLOT_WIDTH
        || y < INVENTORY_LOOT_LIST_Y || y > listBottom) {
        return 0;
    }
    // Asked before the steal roll, so a cancelled choice cannot get the thief caught.
    int quantity = inventoryMoveQuantity(item, count);
    if (quantity == -1) {
        return 0;
    }
    // The roll applies in both directions, to planting an item as well as taking one. Failure
    // returns before anything moves.
    if (_gIsSteal && skillsPerformStealing(_inven_dude, other, item, fromPlayer) == 0) {
        return 1;
    }
    if (fromPlayer) {
        if (itemMove(_inven_dude, other, item, quantity) != 0) {
            const char *message = inventoryMessage(26);
            if (message != nullptr) {
                displayMonitorAddMessage(message);
            }
            return 0;
        }
        return 2;
    }
    // Read before the move, which may change the item's flags.
    bool rightHand = (item->flags & OBJECT_IN_RIGHT_HAND) != 0;
    if (itemMove(other, _inven_dude, item, quantity) != 0) {
        const char *message = inventoryMessage(25);
        if (message != nullptr) {
            displayMonitorAddMessage(message);
        }
        return 0;
    }
    // The weapon part of the picture is set to 0, so the critter no longer appears to hold what
    // was taken from its right hand.
    if (rightHand && pidGetType(other->pid) == PROTO_TYPE_CRITTER) {
        int fid = buildFid((other->fid & 0xF000000) >> 24, other->fid & 0xFFF,
            (other->fid & 0xFF0000) >> 16, 0, other->rotation + 1);
        objectSetFid(other, fid, nullptr);
    }
    return 2;
}

// Lifts the row's stack off the screen: its label one less, or its cell emptied.
static void inventoryLootLift(int row, int count, bool fromPlayer)
{
    // A change on the screen only: the inventories are untouched, and the redraw in
    // inventoryLootCountMove shows the real state again.
    if (count > 1) {
        if (fromPlayer) {
            _display_inventory(_stack_offset[_curr_stack], row, INVENTORY_WINDOW_LOOT);
        } else if (_target_pud != nullptr) {
            _display_target_inventory(
                _target_stack_offset[_target_curr_stack], row, _target_pud, INVENTORY_WINDOW_LOOT);
        }
    } else {
        inventoryRestore(fromPlayer ? INVENTORY_LOOT_OWN_X : INVENTORY_LOOT_OTHER_X,
            INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT);
        windowRefresh(gInventoryWindow);
    }
}

// Carries a row's item with the mouse until the button is let go, then tries the move at that
// point. The item must be the one the row shows, or 0 comes back with nothing lifted. The caller
// raises _gStealCount first and passes the result to inventoryLootCountMove.
int _move_inventory(Object *item, int row, Object *other, bool fromPlayer)
{
    Object *shown = nullptr;
    int count = _inven_from_button((fromPlayer ? 1000 : 2000) + row, &shown, nullptr, nullptr);
    if (item == nullptr || shown != item || count == 0) {
        return 0;
    }
    inventoryLootLift(row, count, fromPlayer);
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_LOOT, &x, &y);
    return inventoryMoveStackTo(item, count, other, fromPlayer, x, y);
}

// One attempt: counted for the steal roll, then the experience of a successful steal.
static int inventoryLootCountMove(int result)
{
    if (result == 1) {
        gLootCaught = true;
    } else if (result == 2) {
        // Added up in plain looting too, but the end pays it out for a steal only.
        gLootExperience += gLootExperienceStep;
        gLootExperienceStep += 10;
    }
    // Even a move that failed needs the redraw, to put the lifted item back in its cell.
    if (inventoryLootOpen()) {
        inventoryLootRedraw();
    }
    return result;
}

// The same attempt as a mouse drag, with the release point given instead of waited for. Code 1003
// is row 3 of the looter's list and 2003 row 3 of the target's; codes outside the visible rows
// give 0 and are not counted.
int inventoryLootMoveAt(int code, int x, int y)
{
    bool fromPlayer = code >= 1000 && code < 1000 + gInventorySlotsCount;
    if (!inventoryLootOpen()
        || (!fromPlayer && (code < 2000 || code >= 2000 + gInventorySlotsCount))) {
        return 0;
    }
    Object *item = nullptr;
    int count = _inven_from_button(code, &item, nullptr, nullptr);
    if (count == 0 || item == nullptr) {
        return 0;
    }
    _gStealCount++;
    inventoryLootLift(code % 1000, count, fromPlayer);
    return inventoryLootCountMove(
        inventoryMoveStackTo(item, count, _target_stack[_target_curr_stack], fromPlayer, x, y));
}

bool inventoryLootScreenCaught()
{
    return gLootCaught;
}

// Undoes the start in an order that matters: items return to the target first, experience is paid
// while the messages are still loaded, then the window and the common set-up go. A caught thief's
// script runs last, with the inventories whole again. _gIsSteal must still hold its value here, so
// inventoryOpenStealing clears it afterwards.
void inventoryLootScreenEnd()
{
    Object *victim = gLootTarget;
    gLootBodies.clear();
    if (_gIsSteal) {
        inventoryStealGiveBack(victim);
    }
    if (gLootHiddenHolder != nullptr) {
        Object *holder = gLootHiddenHolder;
        // Cleared before the holder is destroyed, so no pointer to it remains here.
        gLootHiddenHolder = nullptr;
        // Back to their owner, whichever body the screen shows now; with the owner gone they
        // go with the holder.
        if (gLootHiddenFrom != nullptr) {
            itemMoveAll(holder, gLootHiddenFrom);
        }
        gLootHiddenFrom = nullptr;
        objectDestroy(holder, nullptr);
    }

    if (_gIsSteal && !gLootCaught && gLootExperience > 0 && victim != nullptr
        && !objectIsPartyMember(victim) && gLootLooter != nullptr) {
        // The higher the skill, the lower the ceiling: at skill 250 the limit is 50, so 60 earned
        // pays 50.
        int limit = 300 - skillGetValue(gLootLooter, SKILL_STEAL);
        debugPrint("\n[[[%d]]]", limit);
        // A steal skill above 300 gives nothing rather than take experience away.
        int experience = std::max(0, std::min(gLootExperience, limit));
        if (experience > 0) {
            int gained = 0;
            pcAddExperience(experience, &gained);
            const char *format = inventoryMessage(29);
            if (format != nullptr) {
                // Shows the amount pcAddExperience reports back, which need not be the amount
                // asked for, in a line cut to 199 characters.
                std::string text = inventoryFormatNumber(format, gained).substr(0, 199);
                displayMonitorAddMessage(text.c_str());
            }
        }
    }

    // The start also comes here when the window could not be made, so the window and the set-up
    // are tested separately.
    if (gInventoryWindow != -1) {
        _exit_inventory();
    }
    if (_inven_is_initialized) {
        inventoryCommonFree();
    }
    if (_gIsSteal && gLootCaught && _gStealCount > 0 && victim != nullptr) {
        inventoryRunPickup(victim, gLootLooter);
    }
    gLootTarget = nullptr;
    gLootLooter = nullptr;
    GameMode::exitGameMode(GAME_MODE_LOOT);
}

// Opens the screen and runs it to its end. The result is 0 even when the screen does not open, so
// a caller cannot tell the two apart by it.
int inventoryOpenLooting(Object *looter, Object *target)
{
    if (looter == nullptr || looter != _inven_dude) {
        return 0;
    }
    if (inventoryLootScreenStart(looter, target) == -1) {
        return 0;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // A target whose stack entry has been cleared ends the screen here, before its lists are
        // used again.
        if (_game_user_wants_to_quit != 0 || gLootCaught || _target_stack[0] == nullptr) {
            break;
        }
        inventoryLootScreenHandleKey(code);
        // The key just handled may have been a quit request, so it is tested again before the
        // mouse is looked at.
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        int event = mouseGetEvent();
        if (inventoryRightClickTurnsCursor(event)) {
            // The one action of a right press.
        } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
            int wheelX;
            int wheelY;
            mouseGetWheel(&wheelX, &wheelY);
            int bottom = INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
            if (wheelY != 0) {
                if (mouseHitTestInWindow(gInventoryWindow, INVENTORY_LOOT_OWN_X,
                        INVENTORY_LOOT_LIST_Y, INVENTORY_LOOT_OWN_X + INVENTORY_SLOT_WIDTH,
                        bottom)) {
                    inventoryLootScreenHandleKey(wheelY > 0 ? KEY_ARROW_UP : KEY_ARROW_DOWN);
                } else if (mouseHitTestInWindow(gInventoryWindow, INVENTORY_LOOT_OTHER_X,
                               INVENTORY_LOOT_LIST_Y, INVENTORY_LOOT_OTHER_X + INVENTORY_SLOT_WIDTH,
                               bottom)) {
                    inventoryLootScreenHandleKey(
                        wheelY > 0 ? INVENTORY_OTHER_UP : INVENTORY_OTHER_DOWN);
                }
            }
        } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0
            && ((code >= 1000 && code < 1000 + gInventorySlotsCount)
                || (code >= 2000 && code < 2000 + gInventorySlotsCount))) {
            // In the action cursor mode a press opens the item menu; otherwise it starts a drag.
            // Codes below 2000 are the looter's own rows.
            if (gInventoryCursor == 1) {
                inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_LOOT);
            } else {
                Object *item = nullptr;
                if (_inven_from_button(code, &item, nullptr, nullptr) != 0 && item != nullptr) {
                    // Counted before the roll inside the move, which reads the steal state.
                    _gStealCount++;
                    inventoryLootCountMove(_move_inventory(
                        item, code % 1000, _target_stack[_target_curr_stack], code < 2000));
                }
            }
        }
        // A caught thief leaves at once, without another frame being shown.
        if (code == KEY_ESCAPE || gLootCaught) {
            break;
        }
        screenKitEndFrame();
    }
    inventoryLootScreenEnd();
    return 0;
}

// Runs the loot screen as a steal and resets the steal state afterwards, so that a later plain
// looting is not rolled for. Stealing from oneself gives -1.
int inventoryOpenStealing(Object *thief, Object *victim)
{
    if (thief == victim) {
        return -1;
    }
    // A victim that is not active cannot notice a theft, so the flag stays 0 and the screen works
    // as plain looting, with no rolls and with the take-all button.
    _gIsSteal =
        thief != nullptr && pidGetType(thief->pid) == PROTO_TYPE_CRITTER && critterIsActive(victim);
    _gStealCount = 0;
    _gStealSize = 0;
    int rc = inventoryOpenLooting(thief, victim);
    _gIsSteal = 0;
    _gStealCount = 0;
    _gStealSize = 0;
    return rc;
}
