/*
 * Holds the rules for items: how they join, leave and move between inventories, what they weigh
 * and cost, and how weapons, ammo, armor, devices, coins, explosives and drugs behave. An
 * inventory is an array of entries, and one object in an entry stands for a whole quantity of like
 * units. itemAdd merges into that array and itemRemove splits from it; moving, dropping and
 * replacing are built on the pair. Prototype data comes mostly through itemProtoOf, whose null
 * turns into a neutral answer such as 0 or -1. Devices, drug doses and withdrawals run on queue
 * events, where a handler does one step and may queue the next. itemsInit comes first, itemsReset
 * restores the settings that setters change during play, and itemsExit gives the tables and the
 * message list back.
 */
#include "item.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "art.h"
#include "automap.h"
#include "combat.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "interface.h"
#include "inventory.h"
#include "korva_config.h"
#include "light.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "random.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"

// Entries added when the array is full: 0, 10, 20 and so on, so a run of adds asks for new memory
// once in ten.
static constexpr int INVENTORY_GROWTH = 10;
static constexpr int PID_DYNAMITE = 51;
static constexpr int PID_PLASTIC_EXPLOSIVE = 85;
static constexpr int PID_ACTIVE_DYNAMITE = 206;
static constexpr int PID_ACTIVE_PLASTIC_EXPLOSIVE = 209;
static constexpr int PID_ITEM_TYPE_MISC = 383;  // a misc item whatever its proto says
static constexpr unsigned int ITEM_IN_HAND = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
// An item with one of these flags fills a slot of its holder. itemsAreIdentical keeps it out of
// stacks while a flag is set, and itemRemove clears them all.
static constexpr unsigned int ITEM_EQUIPPED = ITEM_IN_HAND | OBJECT_WORN;
static constexpr int ITEM_PROTO_HIDDEN = 0x08000000;  // extended flag
static constexpr int CRITTER_PROTO_HOLDS_ITEMS = 0x02;
static constexpr int HEALING_ITEM_COUNT = 3;
static constexpr int BOOKS_FILE_MAX_COUNT = 50;
static constexpr int EXPLOSIVE_DAMAGE_MAX = 9999;
static const int kHalfWeightArmorPids[] = { 3, 232, 348, 349 };
// Index for index the keys of the tweaks file for the pids below: the default at position 0 is
// replaced by the value of the key at position 0.
static const char *const kHealingItemKeys[HEALING_ITEM_COUNT] = { "HEALKIT", "SUPER_HEALKIT",
    "HEALING_POWDER" };
static const int kDefaultHealingItemPids[HEALING_ITEM_COUNT] = { 40, 144, 273 };

// A row of gBooks, found by pid. booksGetInfo takes the first match and the rows of the books file
// go behind the built-in ones, so a file row for a built-in pid counts only when overrideVanilla
// has emptied the table first.
struct BookDescription {
    int pid;
    int messageId;
    int skill;  // SkillId
};

// One explosive under two pids, before and after arming. explosiveActivate turns the first into
// the second, and the damage lookup accepts either.
struct ExplosiveDescription {
    int pid;
    int armedPid;
    int minDamage;
    int maxDamage;
};

// A drug's addiction row: the global variable that marks the player addicted, and how many doses
// may be pending (0: any number).
struct AddictiveDrug {
    int drugPid;
    int gvar;
    int doseLimit;
};

static MessageList gItemsMessageList;  // "item.msg"
// True between a successful itemsInit and itemsExit. The message readers test it before they touch
// the list, and a second itemsExit stops on it before freeing the list again.
static bool gItemsMessageListLoaded;
static int gHealingItemPids[HEALING_ITEM_COUNT];  // from the tweaks file
static bool gExplosionEmitsLight;
int gGrenadeExplosionRadius = 2;  // hexes
int gRocketExplosionRadius = 3;
// While it is not -1 it takes the place of both radii above, for grenades and rockets alike.
int gExplosionRadius = -1;  // -1: none
static std::vector<BookDescription> gBooks;
static std::vector<ExplosiveDescription> gExplosives;  // added by scripts; the first row wins
static int gDynamiteMinDamage = 30;
static int gDynamiteMaxDamage = 50;
static int gPlasticExplosiveMinDamage = 40;
static int gPlasticExplosiveMaxDamage = 80;
static int gExplosionStartRotation = 0;  // 0..6
static int gExplosionEndRotation = 6;    // exclusive
static int gExplosionFrm = -1;           // -1: the art of the damage type
static int gExplosionDamageType = 6;     // 0..6
static int gExplosionMaxTargets = 6;     // 0..6
// One re-queueing pass over the withdrawals (_item_wd_clear_all): the critter (null once the
// first match is handled), its drug's variable number (-1 none), the delay in game minutes.
static Object *_wd_obj;
static int _wd_gvar;
static int _wd_onset;

static const BookDescription kBuiltInBooks[] = { { 73, 802, 12 }, { 76, 803, 13 }, { 80, 804, 6 },
    { 102, 805, 0 }, { 86, 806, 17 } };
// Pids 124 and 125 share variable 26, so an addiction to one is an addiction to the other: setting
// or clearing it acts on both rows.
static const AddictiveDrug gDrugDescriptions[] = { { 106, 21, 0 }, { 87, 22, 4 }, { 53, 23, 4 },
    { 110, 24, 4 }, { 48, 25, 0 }, { 124, 26, 0 }, { 125, 26, 0 }, { 259, 296, 4 },
    { 304, 295, 0 } };

static int fidGetObjectType(int fid)
{
    // The type sits in bits 24 to 27. The mask drops the rotation in the bits above it: 0x21000010
    // gives type 1.
    return (fid & 0xF000000) >> 24;
}

// Null for none, for a non-item pid and for a proto that cannot be had.
static Proto *itemProtoOf(Object *item)
{
    Proto *proto;
    // The kind of pid is tested before the load, because the callers read the item part of the
    // prototype, which a critter's or another kind's record does not have.
    if (item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM
        || protoGetProto(item->pid, &proto) == -1) {
        return nullptr;
    }
    return proto;
}

// Prototype data gives the box size: anything below 1 counts as 1, so no rule divides by 0.
static int ammoBoxSize(const Proto *ammoProto)
{
    int size = ammoProto->item.data.ammo.quantity;
    return size > 0 ? size : 1;
}

static int ammoGetBoxSize(Object *ammo)
{
    // Answers 1 when the prototype cannot be had, so callers may divide by the result or compare
    // with it unchecked.
    Proto *proto = itemProtoOf(ammo);
    return proto != nullptr ? ammoBoxSize(proto) : 1;
}

// The books file names up to 50 numbered sections; one lacking a key adds no row.
static void booksReadFile()
{
    char *path = nullptr;
    if (!configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "BooksFile", &path)
        || path == nullptr || path[0] == '\0') {
        return;
    }
    Config books;
    if (!configInit(&books)) {
        return;
    }
    if (!configRead(&books, path, false)) {
        debugPrint("\nitems: cannot read the books file %s", path);
        configFree(&books);
        return;
    }
    bool overrideVanilla = false;
    configGetBool(&books, "main", "overrideVanilla", &overrideVanilla);
    // Has to come before the sections are read: clearing afterwards would throw away the file's
    // own rows too.
    if (overrideVanilla) {
        gBooks.clear();
    }
    int count = 0;
    configGetInt(&books, "main", "count", &count);
    // A count of 80 reads sections 1 to 50, a negative one reads none. The limit also keeps the
    // section name well inside its buffer.
    count = std::clamp(count, 0, BOOKS_FILE_MAX_COUNT);
    for (int number = 1; number <= count; number++) {
        char section[16];
        snprintf(section, sizeof(section), "%d", number);
        BookDescription book;
        if (configGetInt(&books, section, "PID", &book.pid)
            && configGetInt(&books, section, "TextID", &book.messageId)
            && configGetInt(&books, section, "Skill", &book.skill)) {
            gBooks.push_back(book);
        }
    }
    configFree(&books);
}

// Each key only when present: the maximum within 0..9999, the minimum within 0..maximum.
static void explosivesReadDamageKeys(
    const char *minKey, const char *maxKey, int *minDamagePtr, int *maxDamagePtr)
{
    int value;
    // The maximum is settled first because the minimum is clamped against it: keys of 60 for the
    // maximum and 90 for the minimum give 60 to 60.
    if (configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, maxKey, &value)) {
        *maxDamagePtr = std::clamp(value, 0, EXPLOSIVE_DAMAGE_MAX);
    }
    if (configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, minKey, &value)) {
        *minDamagePtr = std::clamp(value, 0, *maxDamagePtr);
    }
}

// Fails with -1 only over the message list. The books file, the light switch and the tweaks file
// are optional: without them the built-in rows, no light and the default pids stand. The books are
// filled before itemsReset, which leaves them alone.
int itemsInit()
{
    if (!messageListInit(&gItemsMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "item.msg");
    if (!messageListLoad(&gItemsMessageList, path)) {
        messageListFree(&gItemsMessageList);
        return -1;
    }
    gItemsMessageListLoaded = true;
    // The list is shared by address from here on, so it has to stay loaded until itemsExit
    // withdraws it.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_ITEMS, &gItemsMessageList);

    gBooks.assign(std::begin(kBuiltInBooks), std::end(kBuiltInBooks));
    booksReadFile();
    gExplosionEmitsLight = false;
    configGetBool(
        &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExplosionsEmitLight", &gExplosionEmitsLight);
    itemsReset();

    // The defaults go in before the tweaks file is looked at, so they hold when no file is named
    // or it cannot be read.
    memcpy(gHealingItemPids, kDefaultHealingItemPids, sizeof(gHealingItemPids));
    char *tweaksFile = nullptr;
    if (configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "TweaksFile", &tweaksFile)
        && tweaksFile != nullptr && tweaksFile[0] != '\0') {
        Config tweaks;
        if (configInit(&tweaks)) {
            if (configRead(&tweaks, tweaksFile, false)) {
                for (int index = 0; index < HEALING_ITEM_COUNT; index++) {
                    configGetInt(
                        &tweaks, "Items", kHealingItemKeys[index], &(gHealingItemPids[index]), 0);
                }
            }
            configFree(&tweaks);
        }
    }
    return 0;
}

// The books and the healing pids stay.
void itemsReset()
{
    gGrenadeExplosionRadius = 2;
    gRocketExplosionRadius = 3;
    gDynamiteMinDamage = 30;
    gDynamiteMaxDamage = 50;
    gPlasticExplosiveMinDamage = 40;
    gPlasticExplosiveMaxDamage = 80;
    // Runs after the built-in numbers are restored, so damage set through explosiveSetDamage does
    // not outlive a reset, while a key of the configuration is applied anew.
    explosivesReadDamageKeys(
        "Dynamite_DmgMin", "Dynamite_DmgMax", &gDynamiteMinDamage, &gDynamiteMaxDamage);
    explosivesReadDamageKeys("PlasticExplosive_DmgMin", "PlasticExplosive_DmgMax",
        &gPlasticExplosiveMinDamage, &gPlasticExplosiveMaxDamage);
    explosionSettingsReset();
    gExplosives.clear();
}

void itemsExit()
{
    gBooks.clear();
    gExplosives.clear();
    if (!gItemsMessageListLoaded) {
        return;
    }
    // Withdrawn before it is freed, so that the repository is not left pointing at a freed list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_ITEMS, nullptr);
    messageListFree(&gItemsMessageList);
    gItemsMessageListLoaded = false;
}

// Reads nothing because itemsSave writes nothing. The two must change together: a word written by
// one and not read by the other would shift whatever follows in the stream.
int itemsLoad(XFile *stream)
{
    (void)stream;
    return 0;
}

int itemsSave(XFile *stream)
{
    (void)stream;
    return 0;
}

// Compares with the pids that itemsInit settled, so the items named in the tweaks file count here
// instead of the defaults they replace.
bool itemIsHealing(int pid)
{
    for (int healingPid : gHealingItemPids) {
        if (pid == healingPid) {
            return true;
        }
    }
    return false;
}

bool explosionEmitsLight()
{
    return gExplosionEmitsLight;
}

// The record's words are compared field by field: the entries are a pointer.
static bool itemDataEqual(const Object *a, const Object *b)
{
    const Inventory &ia = a->data.inventory;
    const Inventory &ib = b->data.inventory;
    const ItemObjectData &da = a->data.item;
    const ItemObjectData &db = b->data.item;
    // Entries are compared by address, so two empty items match while neither has an array.
    // itemRemove does not free the array, so an item that once held something keeps it and no
    // longer matches a fresh one.
    return ia.length == ib.length && ia.capacity == ib.capacity && ia.items == ib.items
        && da.updated_flags == db.updated_flags && da.ammoQuantity == db.ammoQuantity
        && da.ammoTypePid == db.ammoTypePid;
}

// Whether added may join the stack that stacked stands for.
static bool itemsAreIdentical(Object *stacked, Object *added)
{
    // A different script id keeps two items of one pid apart: a merge destroys one of the two
    // objects and would take its script identity with it.
    if (stacked->pid != added->pid || stacked->sid != added->sid) {
        return false;
    }
    // Worn, held and queued items are particular objects that a slot or a queue event refers to.
    // Merging would destroy one of them or make a whole stack worn.
    unsigned int unstackable = ITEM_EQUIPPED | OBJECT_QUEUED;
    if ((stacked->flags & unstackable) != 0 || (added->flags & unstackable) != 0) {
        return false;
    }
    // One type lookup serves both, as the pids are equal by now. Containers do not stack even when
    // empty, because units of a stack could not hold different things later.
    int type = itemGetType(stacked);
    if (type == ITEM_TYPE_CONTAINER || stacked->data.inventory.length != 0
        || added->data.inventory.length != 0) {
        return false;
    }
    // Rounds and amounts never keep units apart.
    if (type == ITEM_TYPE_AMMO || stacked->pid == PROTO_ID_MONEY) {
        // The count is evened out on a copy, so neither real object changes and the other words of
        // the record still have to match.
        Object copy = *added;
        copy.data.item.ammoQuantity = stacked->data.item.ammoQuantity;
        return itemDataEqual(stacked, &copy);
    }
    return itemDataEqual(stacked, added);
}

// Whether object is item or lies inside it at any depth.
static bool itemHolds(Object *item, Object *object)
{
    if (item == object) {
        return true;
    }
    // The walk down ends because itemAdd, which asks this very question, refuses to let an item
    // end up inside itself.
    Inventory *inventory = &(item->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (itemHolds(inventory->items[index].item, object)) {
            return true;
        }
    }
    return false;
}

// Levels of non-empty inventories from item down: 0 when it holds nothing.
static int itemNestingHeight(Object *item)
{
    Inventory *inventory = &(item->data.inventory);
    int height = 0;
    for (int index = 0; index < inventory->length; index++) {
        // Coins in a box in a bag: the coins give 0, the box 1 and the bag 2. The tallest branch
        // counts, not the sum of the branches.
        int below = 1 + itemNestingHeight(inventory->items[index].item);
        height = below > height ? below : height;
    }
    return height;
}

// Everything saved must load again: the loader takes no inventory deeper than its limit.
static bool itemNestingFits(Object *owner, Object *item)
{
    // Counts the holders above owner. For a bag carried by a critter depth is 1; a box with coins
    // put into the bag has height 1, so 1 + 1 + 1 = 3 levels must fit under the limit. The height
    // of the item matters as much as the place it goes to.
    int depth = 0;
    for (Object *holder = owner->owner; holder != nullptr; holder = holder->owner) {
        depth++;
    }
    return depth + 1 + itemNestingHeight(item) <= INVENTORY_DEPTH_MAX;
}

static void objectRefreshRect(Object *object)
{
    Rect rect;
    objectGetRect(object, &rect);
    tileWindowRefreshRect(&rect, object->elevation);
}

// Puts quantity units of item into owner, in the first stack that matches or in a new entry at the
// end. In a merge the added object becomes the stack's object and the old one is destroyed: the
// caller's pointer stays good, pointers to the old stack object do not. With -1 the inventory is
// unchanged and the item still belongs to the caller. Room and weight are not looked at here;
// itemAttemptAdd does that.
int itemAdd(Object *owner, Object *item, int quantity)
{
    // What the save would refuse is never stored: a script's reference to a destroyed self.
    if (objectCheckInventoryEntry(owner, quantity, item) == -1) {
        return -1;
    }
    // A cycle would send every recursive walk of inventories round for ever.
    if (itemHolds(item, owner)) {
        debugPrint("\nError: item_add: an item cannot hold itself");
        return -1;
    }
    if (!itemNestingFits(owner, item)) {
        debugPrint("\nError: item_add: inventories nested deeper than %d", INVENTORY_DEPTH_MAX);
        return -1;
    }

    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (index < inventory->length && !itemsAreIdentical(inventory->items[index].item, item)) {
        index++;
    }

    if (index == inventory->length) {
        // A null array is treated as full whatever its capacity says, so the entry is never
        // written through null.
        if (inventory->length == inventory->capacity || inventory->items == nullptr) {
            int capacity = inventory->capacity + INVENTORY_GROWTH;
            InventoryEntry *items =
                (InventoryEntry *)internal_realloc(inventory->items, sizeof(*items) * capacity);
            // The inventory still has its old array and capacity here. Writing the result straight
            // into the inventory would lose the entries on failure.
            if (items == nullptr) {
                return -1;
            }
            inventory->items = items;
            inventory->capacity = capacity;
        }
        inventory->items[inventory->length].item = item;
        inventory->items[inventory->length].quantity = quantity;
        inventory->length++;
        // A device that is on and arrives with a hand flag makes its holder translucent. The check
        // stands in this branch alone because an item with a hand flag matches no stack and so
        // gets an entry of its own. itemTranslucencyOff is the way back.
        if (item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON && (item->flags & ITEM_IN_HAND) != 0
            && (owner->flags & OBJECT_TRANS_GLASS) == 0) {
            owner->flags |= OBJECT_TRANS_GLASS;
            objectRefreshRect(owner);
        }
        item->owner = owner;
        return 0;
    }

    InventoryEntry *entry = &(inventory->items[index]);
    // The object already is the stack. This must be caught before the merge below, which would
    // destroy the object it then stores. The quantity is not added, yet the answer is 0.
    if (entry->item == item) {
        debugPrint("Warning! Attempt to add same item twice in item_add()\n");
        return 0;
    }
    // A stack's count is an int: an add past it is refused whole.
    if (entry->quantity > INT_MAX - quantity) {
        debugPrint(
            "\nError: item_add: a stack of %d cannot take %d more", entry->quantity, quantity);
        return -1;
    }

    // In an ammo stack just the object's own box may be short; the other units count as full
    // boxes. Two stacks meeting therefore have two short boxes to combine into one.
    if (itemGetType(item) == ITEM_TYPE_AMMO) {
        // Scripts set any box size and a saved box may hold more than its size: two boxes'
        // rounds may pass INT_MAX, what either box keeps may not.
        long long total =
            (long long)entry->item->data.item.ammoQuantity + item->data.item.ammoQuantity;
        int capacity = ammoGetBoxSize(item);
        // With boxes of 50, a stack of 3 whose top box has 30 meets one box of 40: 70 rounds fill
        // a box and leave 20, so the stack becomes 4 with 20 on top, 170 rounds before and after.
        // With 20 and 25 the 45 rounds fit one box and the count stays 3.
        if (total > capacity) {
            long long rest = total - capacity;
            item->data.item.ammoQuantity = rest < capacity ? (int)rest : capacity;
            entry->quantity++;
        } else {
            item->data.item.ammoQuantity = (int)total;
        }
        // One less than quantity, as the top box of the added stack was dealt with just above; the
        // boxes under it are full and simply count.
        entry->quantity += quantity - 1;
    } else {
        entry->quantity += quantity;
    }

    // The old object is cut loose from its owner before it is destroyed, so it goes as an item
    // that nobody holds. The entry takes the new object right after, and the array does not move
    // in between.
    entry->item->owner = nullptr;
    objectDestroy(entry->item, nullptr);
    entry->item = item;
    item->owner = owner;
    return 0;
}

// itemAdd behind the limits of play. A container limits size, and weight too when a critter holds
// it; a misc item takes just the pid it runs on; other items hold nothing; a critter needs a
// fitting body and free carry weight. An owner that is neither item nor critter meets no such
// limit. The error codes tell too heavy or too full from a wrong body, and -1 covers the rest.
int itemAttemptAdd(Object *owner, Object *item, int quantity)
{
    if (quantity < 1) {
        return -1;
    }

    // A container at the nesting limit is as full as one without room.
    if (!itemNestingFits(owner, item)) {
        return ITEM_ADD_TOO_HEAVY;
    }

    int ownerType = fidGetObjectType(owner->fid);
    if (ownerType == OBJ_TYPE_ITEM) {
        switch (itemGetType(owner)) {
            case ITEM_TYPE_CONTAINER: {
                long long size =
                    (long long)itemGetSize(item) * quantity + containerGetTotalSize(owner);
                // The maximum itself cannot be reached: with a maximum of 100 and 90 inside, an
                // item of size 9 goes in and one of size 10 is refused.
                if (size >= containerGetMaxSize(owner)) {
                    return ITEM_ADD_TOO_HEAVY;
                }
                Object *holder = objectGetOwner(owner);
                // What lies in a carried container weighs on the critter, so filling a bag must
                // not be a way past the carry weight.
                if (holder != nullptr && fidGetObjectType(holder->fid) == OBJ_TYPE_CRITTER
                    && objectGetInventoryWeight(holder) + (long long)itemGetWeight(item) * quantity
                        > critterGetStat(holder, STAT_CARRY_WEIGHT)) {
                    return ITEM_ADD_TOO_HEAVY;
                }
                break;
            }
            case ITEM_TYPE_MISC:
                if (item->pid != miscItemGetPowerTypePid(owner)) {
                    return -1;
                }
                break;
            default:
                return -1;
        }
    } else if (ownerType == OBJ_TYPE_CRITTER) {
        // Body type 0 may hold items without further ado; any other needs the flag in its
        // prototype.
        if (critterGetBodyType(owner) != 0) {
            Proto *proto;
            if (protoGetProto(owner->pid, &proto) == -1
                || (proto->critter.flags & CRITTER_PROTO_HOLDS_ITEMS) == 0) {
                return ITEM_ADD_WRONG_BODY;
            }
        }
        // The product is taken wide: a large quantity times a weight could pass the range of an
        // int, turn negative and slip under the limit.
        if (objectGetInventoryWeight(owner) + (long long)itemGetWeight(item) * quantity
            > critterGetStat(owner, STAT_CARRY_WEIGHT)) {
            return ITEM_ADD_TOO_HEAVY;
        }
    }

    return itemAdd(owner, item, quantity);
}

// The holder of a translucency device taken out of a hand is drawn solid again, unless its
// other hand holds a second one that is on.
static void itemTranslucencyOff(Object *holder, Object *device)
{
    Object *hands[2] = { critterGetItem1(holder), critterGetItem2(holder) };
    for (Object *hand : hands) {
        // The device being switched off or taken away may still be found in its hand at this
        // point, so it is left out by address and not by pid.
        if (hand != nullptr && hand != device && hand->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON) {
            return;
        }
    }
    if ((holder->flags & OBJECT_TRANS_GLASS) != 0) {
        holder->flags &= ~OBJECT_TRANS_GLASS;
        objectRefreshRect(holder);
    }
}

// The entry of the stack item stands for, depth first through containers; null when not held.
static InventoryEntry *itemFindEntry(Object *owner, Object *item)
{
    // The pointer handed back leads into an inventory array. It is good until the next add or
    // removal, which may move the array or shift its entries.
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (entry->item == item) {
            return entry;
        }
        if (itemGetType(entry->item) == ITEM_TYPE_CONTAINER) {
            InventoryEntry *inner = itemFindEntry(entry->item, item);
            if (inner != nullptr && inner->quantity > 0) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Takes quantity units of item out of owner or out of a container inside it. The object passed in
// is the one that leaves, with no owner and no slot flags; when units remain, a fresh copy stands
// for them in the entry. Callers that go on with the rest of a stack must therefore read the entry
// again. With -1, for an item not held, too few units or a failed copy, the inventory is as
// before.
int itemRemove(Object *owner, Object *item, int quantity)
{
    // Read before the list changes, since afterwards the item may no longer be found in a hand and
    // the translucency test below would miss it.
    Object *leftHand = critterGetItem1(owner);
    Object *rightHand = critterGetItem2(owner);

    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    for (; index < inventory->length; index++) {
        Object *held = inventory->items[index].item;
        if (held == item) {
            break;
        }
        // Containers passed on the way are searched in depth, and a success there ends the call. A
        // container that is itself the item wanted has already stopped the loop.
        if (itemGetType(held) == ITEM_TYPE_CONTAINER && itemRemove(held, item, quantity) == 0) {
            return 0;
        }
    }
    if (index == inventory->length || inventory->items[index].quantity < quantity) {
        return -1;
    }

    InventoryEntry *entry = &(inventory->items[index]);
    if (entry->quantity == quantity) {
        // The length drops first, so length minus index is just the number of entries behind the
        // gap: of 5 entries with index 1 removed, 3 move down.
        inventory->length--;
        memmove(entry, entry + 1, sizeof(*entry) * (inventory->length - index));
    } else {
        Object *copy;
        // The copy is made before the entry changes, so a failure leaves the stack whole.
        if (_obj_copy(&copy, item) == -1) {
            return -1;
        }
        // The copy is to live in the inventory, so it is taken off the map.
        _obj_disconnect(copy, nullptr);
        entry->item = copy;
        entry->quantity -= quantity;
        // The short box leaves with the object and the units left are full: from 3 boxes of 50
        // with 20 on top, taking one takes the 20 rounds and leaves 2 boxes, 100 rounds.
        if (itemGetType(item) == ITEM_TYPE_AMMO) {
            copy->data.item.ammoQuantity = ammoGetBoxSize(item);
        }
    }

    if ((item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_OFF
            || item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON)
        && (item == leftHand || item == rightHand)) {
        // Has to run before the owner is cleared below, which is where the holder is found.
        Object *holder = objectGetOwner(item);
        if (holder != nullptr) {
            itemTranslucencyOff(holder, item);
        }
    }

    item->flags &= ~ITEM_EQUIPPED;
    item->owner = nullptr;
    return 0;
}

// Three answers with different duties for the caller. 0: the object is loose and the caller has to
// destroy it. ITEM_SPENT_IN_PLACE: the stack shrank, the object still stands for the rest and must
// not be destroyed. -1: nothing was taken.
int itemRemoveSpent(Object *owner, Object *item, int quantity)
{
    if (itemRemove(owner, item, quantity) == 0) {
        return 0;
    }
    // Units that leave the world need no object of their own: the stack only gets smaller, and
    // the units left of an ammo stack are full boxes, as the copy would have been.
    InventoryEntry *entry = itemFindEntry(owner, item);
    // Shrinking in place works only while a unit remains. Taking the last one would leave an entry
    // of quantity 0, so that is refused.
    if (entry == nullptr || quantity < 1 || entry->quantity <= quantity) {
        return -1;
    }
    entry->quantity -= quantity;
    if (itemGetType(item) == ITEM_TYPE_AMMO) {
        item->data.item.ammoQuantity = ammoGetBoxSize(item);
    }
    return ITEM_SPENT_IN_PLACE;
}

// Removes first and adds second, since an object can be in one inventory at a time. A refused add
// puts the units back into from, where they may merge or land at the end of the list, so the order
// of from can change even on failure. -1 says that to did not get them, not that they are where
// they were.
static int itemMoveUnits(Object *from, Object *to, Object *item, int quantity, bool force)
{
    if (itemRemove(from, item, quantity) == -1) {
        return -1;
    }

    int rc = force ? itemAdd(to, item, quantity) : itemAttemptAdd(to, item, quantity);
    if (rc == 0) {
        item->owner = to;
        return 0;
    }

    // Last resort when even the way back fails: the item is laid on the map under whoever holds
    // from, so that it does not simply vanish. A holder off the map, with tile -1, has no place
    // for it.
    if (itemAdd(from, item, quantity) != 0) {
        Object *holder = objectGetOwner(from);
        if (holder == nullptr) {
            holder = from;
        }
        if (holder->tile != -1) {
            Rect rect;
            if (_obj_connect(item, holder->tile, holder->elevation, &rect) == 0) {
                tileWindowRefreshRect(&rect, gElevation);
            }
        }
    }
    return -1;
}

// Goes through itemAttemptAdd, so size, weight and body limits can refuse the move.
int itemMove(Object *from, Object *to, Object *item, int quantity)
{
    return itemMoveUnits(from, to, item, quantity, false);
}

// Skips the limits of play. The checks of itemAdd on cycles, nesting and stack size still apply,
// so it can fail as well.
int itemMoveForce(Object *from, Object *to, Object *item, int quantity)
{
    return itemMoveUnits(from, to, item, quantity, true);
}

// Each stack is tried once: a refused one goes back to the end of from, and trying it again
// would never end.
static void itemMoveStacks(Object *from, Object *to, bool hiddenOnly)
{
    Inventory *inventory = &(from->data.inventory);
    int index = 0;
    // The index stands still after a move because the next entry slides into its place. From A, B,
    // C with B refused: A goes, B returns to the end, C goes, and the three tries are used up with
    // B left. The count is fixed at the start so that B is not tried again.
    for (int tries = inventory->length; tries > 0 && index < inventory->length; tries--) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (hiddenOnly && !itemIsHidden(entry->item)) {
            index++;
            continue;
        }
        itemMoveUnits(from, to, entry->item, entry->quantity, true);
    }
}

// Answers 0 even when stacks were refused; what could not be moved is still in from.
int itemMoveAll(Object *from, Object *to)
{
    itemMoveStacks(from, to, false);
    return 0;
}

// As itemMoveAll, but entries that are not hidden keep their places and are stepped over. The
// answer is 0 here too.
int itemMoveAllHidden(Object *from, Object *to)
{
    itemMoveStacks(from, to, true);
    return 0;
}

// Destroys hidden items one unit at a time, at the top level of owner only. The item is read anew
// in each pass because a removal may have left a copy as the stack, and the index stays put until
// the stack is used up and the next entry takes its place.
int itemDestroyAllHidden(Object *owner)
{
    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (index < inventory->length) {
        Object *item = inventory->items[index].item;
        if (!itemIsHidden(item)) {
            index++;
            continue;
        }
        int spent = itemRemoveSpent(owner, item, 1);
        if (spent == -1) {
            return 0;
        }
        // Only an object that came loose is destroyed. After ITEM_SPENT_IN_PLACE it still stands
        // for the units left in the list.
        if (spent == 0) {
            _obj_destroy(item);
        }
    }
    return 0;
}

// One unit that went to the floor comes back when it cannot be placed, or goes.
static void itemTakeBack(Object *critter, Object *item, int quantity)
{
    if (itemAdd(critter, item, quantity) != 0) {
        _obj_destroy(item);
    }
}

// Empties the inventory onto a tile at the critter's elevation, with one object for each unit
// except for coins. It stops with -1 at the first failure: what already lies on the floor stays
// there, and the critter's art is not rebuilt.
int itemDropAll(Object *critter, int tile)
{
    bool rebuildArt = false;
    int artIndex = critter->fid & 0xFFF;
    Inventory *inventory = &(critter->data.inventory);
    while (inventory->length > 0) {
        Object *item = inventory->items[0].item;
        int quantity = inventory->items[0].quantity;
        if (item->pid == PROTO_ID_MONEY) {
            if (itemRemove(critter, item, quantity) != 0) {
                return -1;
            }
            if (_obj_connect(item, tile, critter->elevation, nullptr) != 0) {
                // The whole stack goes back: the object stands for every coin.
                itemTakeBack(critter, item, quantity);
                return -1;
            }
            // On the floor a coin object carries its amount itself, while in an inventory the
            // entry's quantity does. It is set after the connection succeeded, so a stack that
            // goes back keeps its old word.
            item->data.item.ammoQuantity = quantity;
            continue;
        }

        if ((item->flags & ITEM_EQUIPPED) != 0) {
            rebuildArt = true;
            if ((item->flags & OBJECT_WORN) != 0) {
                Proto *proto;
                if (protoGetProto(critter->pid, &proto) == -1) {
                    return -1;
                }
                // Without the armor the figure goes back to the art of the critter's own
                // prototype. The index is kept for the rebuild after the loop.
                artIndex = proto->fid & 0xFFF;
                _adjust_ac(critter, item, nullptr);
            }
        }
        for (int unit = 0; unit < quantity; unit++) {
            // Read again for each unit: itemRemove hands out this object and leaves a copy in the
            // entry.
            Object *one = inventory->items[0].item;
            if (itemRemove(critter, one, 1) != 0) {
                return -1;
            }
            if (_obj_connect(one, tile, critter->elevation, nullptr) != 0) {
                itemTakeBack(critter, one, 1);
                return -1;
            }
        }
    }

    // Needed when something worn or held has gone, as the figure would still show it. Animation
    // (bits 16 to 23) and rotation (bits 28 to 30) are carried over from the old fid; the art
    // index in the low 12 bits may be the new one.
    if (rebuildArt) {
        int animation = (critter->fid & 0xFF0000) >> 16;
        int rotation = (critter->fid & 0x70000000) >> 28;
        Rect rect;
        objectSetFid(critter, buildFid(OBJ_TYPE_CRITTER, artIndex, animation, 0, rotation), &rect);
        if (animation == 0) {
            tileWindowRefreshRect(&rect, gElevation);
        }
    }
    return 0;
}

// Finds a stack of units like item, in owner or in a container inside it, and sets flags on a
// single unit of it. The unit is taken out, flagged and added again; with a slot flag it no longer
// matches its old stack and gets its own entry. Returns that unit, or null when there is none or
// it could not be placed.
Object *itemReplace(Object *owner, Object *item, int flags)
{
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *held = inventory->items[index].item;
        if (itemsAreIdentical(held, item)) {
            if (itemRemove(owner, held, 1) != 0) {
                return nullptr;
            }
            // The order matters: itemRemove clears slot flags, so setting them earlier would be
            // undone, and itemAdd would merge the unit straight back if they were set later.
            held->flags |= flags;
            if (itemAdd(owner, held, 1) == 0) {
                return held;
            }
            // The flags come off again so that the unit can rejoin the stack it was taken from.
            held->flags &= ~flags;
            itemTakeBack(owner, held, 1);
            return nullptr;
        }
        if (itemGetType(held) == ITEM_TYPE_CONTAINER) {
            Object *found = itemReplace(held, item, flags);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

int itemGetQuantity(Object *owner, Object *item)
{
    InventoryEntry *entry = itemFindEntry(owner, item);
    return entry != nullptr ? entry->quantity : 0;
}

// Also true for something that merely contains a queued item, at any depth. A container can thus
// count as queued with no event of its own.
bool itemIsQueued(Object *item)
{
    if (item == nullptr) {
        return false;
    }
    if ((item->flags & OBJECT_QUEUED) != 0) {
        return true;
    }
    Inventory *inventory = &(item->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (itemIsQueued(inventory->items[index].item)) {
            return true;
        }
    }
    return false;
}

bool itemIsHidden(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr && (proto->item.extendedFlags & ITEM_PROTO_HIDDEN) != 0;
}

// Null, a pid of another kind and a missing prototype all read as misc, so callers can switch on
// the type without testing the object first. A misc answer is therefore no proof that a prototype
// can be read.
int itemGetType(Object *item)
{
    Proto *proto;
    if (item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM
        || item->pid == PID_ITEM_TYPE_MISC || protoGetProto(item->pid, &proto) == -1) {
        return ITEM_TYPE_MISC;
    }
    return proto->item.type;
}

char *itemGetName(Object *item)
{
    return protoGetName(item->pid);
}

char *itemGetDescription(Object *item)
{
    return protoGetDescription(item->pid);
}

int itemGetMaterial(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.material : 0;
}

int itemGetSize(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.size : 0;
}

int itemGetInventoryFid(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.inventoryFid : -1;
}

// The loaded rounds' proto of a weapon holding some; null otherwise.
static Proto *weaponLoadedAmmoProto(Object *weapon, const Proto *proto)
{
    Proto *ammo;
    if (proto->item.type != ITEM_TYPE_WEAPON || weapon->data.item.ammoQuantity <= 0
        || weapon->data.item.ammoTypePid == -1
        || protoGetProto(weapon->data.item.ammoTypePid, &ammo) == -1) {
        return nullptr;
    }
    return ammo;
}

// Sums over stacks are taken wide: a stack may hold up to INT_MAX units.
static int itemClampSum(long long sum)
{
    return (int)std::clamp<long long>(sum, INT_MIN, INT_MAX);
}

// The weight of one unit with what it contains: the contents of a container, or the boxes needed
// for the rounds in a weapon. A hidden item counts 0 for itself, but the contents of a hidden
// container still weigh.
int itemGetWeight(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    // The hidden test of itemIsHidden, on the proto already at hand.
    int weight = (proto->item.extendedFlags & ITEM_PROTO_HIDDEN) != 0 ? 0 : proto->item.weight;
    switch (proto->item.type) {
        case ITEM_TYPE_ARMOR:
            // Halved in whole numbers, rounding down: 45 counts as 22.
            for (int pid : kHalfWeightArmorPids) {
                if (item->pid == pid) {
                    return weight / 2;
                }
            }
            break;
        case ITEM_TYPE_CONTAINER:
            weight = itemClampSum((long long)weight + objectGetInventoryWeight(item));
            break;
        case ITEM_TYPE_WEAPON: {
            // Every box the rounds need, the last one rounded up.
            Proto *ammo = weaponLoadedAmmoProto(item, proto);
            if (ammo != nullptr) {
                // With boxes of 24, 30 rounds give 29 / 24 + 1 = 2 boxes and 24 rounds give 23 /
                // 24 + 1 = 1. The formula needs at least one round, which weaponLoadedAmmoProto
                // has made sure of.
                int rounds = item->data.item.ammoQuantity;
                weight += ((rounds - 1) / ammoBoxSize(ammo) + 1) * ammo->item.weight;
            }
            break;
        }
    }
    return weight;
}

// What the inventory screen holds outside the list while it is open counts once more.
static long long critterOutsideItemsSum(Object *critter, int (*measure)(Object *))
{
    // Other objects have no hands and wear nothing, so their list is the whole sum.
    if (fidGetObjectType(critter->fid) != OBJ_TYPE_CRITTER) {
        return 0;
    }

    struct {
        Object *item;
        unsigned int flag;
    } slots[3] = { { critterGetItem2(critter), OBJECT_IN_RIGHT_HAND },
        { critterGetItem1(critter), OBJECT_IN_LEFT_HAND },
        { critterGetArmor(critter), OBJECT_WORN } };

    long long sum = 0;
    for (const auto &slot : slots) {
        // An item with its slot flag is an entry of the list and was summed there. Without this
        // test held and worn things would count twice.
        if (slot.item != nullptr && (slot.item->flags & slot.flag) == 0) {
            sum += measure(slot.item);
        }
    }
    return sum;
}

// Calls itemGetWeight, which calls back here for a container, so the sum reaches any depth. That
// ends because itemAdd lets no inventory contain itself.
int objectGetInventoryWeight(Object *object)
{
    if (object == nullptr) {
        return 0;
    }
    Inventory *inventory = &(object->data.inventory);
    long long weight = 0;
    for (int index = 0; index < inventory->length; index++) {
        weight += (long long)itemGetWeight(inventory->items[index].item)
            * inventory->items[index].quantity;
    }
    return itemClampSum(weight + critterOutsideItemsSum(object, itemGetWeight));
}

// The cost of one unit with its contents. Unlike weight, rounds are charged by their share of a
// box and not by whole boxes.
int itemGetCost(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    int cost = proto->item.cost;
    switch (proto->item.type) {
        case ITEM_TYPE_CONTAINER:
            cost = itemClampSum((long long)cost + objectGetCost(item));
            break;
        case ITEM_TYPE_WEAPON: {
            Proto *ammo = weaponLoadedAmmoProto(item, proto);
            if (ammo != nullptr) {
                // Multiplied before the division so that a part of a box keeps its price: 30
                // rounds at 100 for a box of 24 cost 3000 / 24 = 125.
                cost += item->data.item.ammoQuantity * ammo->item.cost / ammoBoxSize(ammo);
            }
            break;
        }
        case ITEM_TYPE_AMMO:
            // The object's own box is priced by its rounds: 12 of 24 at 100 cost 50. The full
            // boxes under it are the business of objectGetCost.
            cost = cost * item->data.item.ammoQuantity / ammoBoxSize(proto);
            break;
    }
    return cost;
}

int objectGetCost(Object *object)
{
    if (object == nullptr) {
        return 0;
    }
    Inventory *inventory = &(object->data.inventory);
    long long cost = 0;
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (itemGetType(entry->item) == ITEM_TYPE_AMMO) {
            // Only the top box may be short of rounds.
            Proto *proto = itemProtoOf(entry->item);
            int boxCost = proto != nullptr ? proto->item.cost : 0;
            // Three boxes at 100 with 12 of 24 rounds on top cost 2 * 100 + 50 = 250. Multiplying
            // the top box by the quantity would charge 150.
            cost += (long long)boxCost * (entry->quantity - 1) + itemGetCost(entry->item);
        } else {
            cost += (long long)itemGetCost(entry->item) * entry->quantity;
        }
    }
    return itemClampSum(cost + critterOutsideItemsSum(object, itemGetCost));
}

int containerGetMaxSize(Object *container)
{
    Proto *proto = itemProtoOf(container);
    return proto != nullptr ? proto->item.data.container.maxSize : 0;
}

// Adds up the entries directly inside. A container in the container counts with its own prototype
// size, whatever it holds, so this does not go deeper.
int containerGetTotalSize(Object *container)
{
    if (container == nullptr) {
        return 0;
    }
    Inventory *inventory = &(container->data.inventory);
    long long size = 0;
    for (int index = 0; index < inventory->length; index++) {
        size +=
            (long long)itemGetSize(inventory->items[index].item) * inventory->items[index].quantity;
    }
    return itemClampSum(size);
}

int weaponGetAnimationCode(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? proto->item.data.weapon.animationCode : -1;
}

char weaponGetSoundId(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? (char)proto->item.data.weapon.soundCode : 0;
}

// The weapon decides when it has a prototype. The attacker's own type is the fallback for bare
// hands, and 0 the answer when there is neither.
int weaponGetDamageType(Object *attacker, Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    if (proto != nullptr) {
        return proto->item.data.weapon.damageType;
    }
    return attacker != nullptr ? critterGetDamageType(attacker) : 0;
}

// Using a held item that is not a weapon costs a flat 2. Weapons and empty hands go on to
// weaponGetActionPointCost, where perks and aiming count.
int itemGetActionPointCost(Object *critter, int hitMode, bool aiming)
{
    if (critter == nullptr) {
        return 0;
    }
    Object *item = critterGetWeaponForHitMode(critter, hitMode);
    if (item != nullptr && itemGetType(item) != ITEM_TYPE_WEAPON) {
        return 2;
    }
    return weaponGetActionPointCost(critter, hitMode, aiming);
}

static constexpr int ATTACK_MODE_COUNT = 9;
static constexpr int PID_DOUBLE_ROUNDS_1 = 399;  // spend two rounds per shot
static constexpr int PID_DOUBLE_ROUNDS_2 = 407;
static constexpr int MESSAGE_TOO_DARK_TO_RECHARGE = 500;
static constexpr int WEAPON_PERK_FAST_RELOAD = 65;
static constexpr int PERK_QUICK_BLOWS = 1;
static constexpr int PERK_HEAVY_BLOWS = 2;
static constexpr int PERK_QUICK_FIRE = 5;
static constexpr int PERK_STRONG_THROW = 35;
static constexpr int TRAIT_NO_AIMED_SHOTS = 7;
static constexpr int CRITTER_FLAG_LONG_REACH = 0x2000;
static constexpr int CRITTER_RESULT_CRIPPLED_LEFT_ARM = 0x10;
static constexpr int CRITTER_RESULT_CRIPPLED_RIGHT_ARM = 0x20;
static constexpr int ANIM_PUNCH = 16;
static constexpr int ANIM_KICK = 17;
static constexpr int ANIM_THROW = 18;
static constexpr int ANIM_FIRE_SINGLE = 45;
static constexpr int ANIM_FIRE_BURST = 46;
static constexpr int ANIM_FIRE_CONTINUOUS = 47;
static constexpr int DAMAGE_TYPE_BEAM = 1;
static constexpr int DAMAGE_TYPE_FIRE = 3;
static constexpr int DAMAGE_TYPE_PLASMA = 4;
static constexpr int DAMAGE_TYPE_SHOCK = 2;
static constexpr int DAMAGE_TYPE_PULSE = 5;
static constexpr int DAMAGE_TYPE_EXPLOSION = 6;

// This table and the two below share one index, the attack mode from weaponGetAttackMode, and must
// stay in step. Mode 5 reads as a throw in all three: type, animation and skill.
static const int _attack_subtype[ATTACK_MODE_COUNT] = { ATTACK_TYPE_NONE, ATTACK_TYPE_UNARMED,
    ATTACK_TYPE_UNARMED, ATTACK_TYPE_MELEE, ATTACK_TYPE_MELEE, ATTACK_TYPE_THROW,
    ATTACK_TYPE_RANGED, ATTACK_TYPE_RANGED, ATTACK_TYPE_RANGED };
static const int _attack_anim[ATTACK_MODE_COUNT] = { 0, ANIM_PUNCH, ANIM_KICK, 42, 41, ANIM_THROW,
    ANIM_FIRE_SINGLE, ANIM_FIRE_BURST, ANIM_FIRE_CONTINUOUS };
static const int _attack_skill[ATTACK_MODE_COUNT] = { -1, SKILL_UNARMED, SKILL_UNARMED, SKILL_MELEE,
    SKILL_MELEE, SKILL_THROWING, SKILL_GUN, SKILL_GUN, SKILL_GUN };

static bool hitModeIsPrimary(int hitMode)
{
    // Callers treat a mode that is neither of these two as the secondary one, the reload modes
    // included.
    return hitMode == HIT_MODE_LEFT_WEAPON_PRIMARY || hitMode == HIT_MODE_RIGHT_WEAPON_PRIMARY;
}

static bool hitModeIsKick(int hitMode)
{
    return hitMode == HIT_MODE_KICK || (hitMode >= HIT_MODE_FIRST_KICK && hitMode < HIT_MODE_COUNT);
}

// The weapon's attack mode for the hit mode; the flags hold 4 bits, so a mode above 8 that
// prototype data may carry reads as none instead of indexing past the tables.
static int weaponGetAttackMode(Object *weapon, int hitMode)
{
    Proto *proto = itemProtoOf(weapon);
    if (proto == nullptr) {
        return 0;
    }
    int flags = proto->item.extendedFlags;
    // The low four bits hold the primary mode and the next four the secondary: a low byte of 0x76
    // means mode 6, a single shot, and mode 7, a burst.
    int mode = hitModeIsPrimary(hitMode) ? flags & 0xF : (flags & 0xF0) >> 4;
    return mode < ATTACK_MODE_COUNT ? mode : 0;
}

// The weapon fields of the item's prototype; null for none.
static WeaponProtoData *weaponGetData(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? &(proto->item.data.weapon) : nullptr;
}

// Reads one weapon field by member pointer, -1 without a prototype. The item type is not checked,
// so the caller has to know that it holds a weapon; -1 may also be a value of the field itself.
static int weaponGetField(Object *weapon, int WeaponProtoData::*field)
{
    WeaponProtoData *data = weaponGetData(weapon);
    return data != nullptr ? data->*field : -1;
}

// Item 1 is the left hand and item 2 the right. Punches, kicks and any other mode give null even
// when the hands are full, which is how callers tell an unarmed attack. What comes back is
// whatever the hand holds and need not be a weapon.
Object *critterGetWeaponForHitMode(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return nullptr;
    }
    switch (hitMode) {
        case HIT_MODE_LEFT_WEAPON_PRIMARY:
        case HIT_MODE_LEFT_WEAPON_SECONDARY:
        case HIT_MODE_LEFT_WEAPON_RELOAD:
            return critterGetItem1(critter);
        case HIT_MODE_RIGHT_WEAPON_PRIMARY:
        case HIT_MODE_RIGHT_WEAPON_SECONDARY:
        case HIT_MODE_RIGHT_WEAPON_RELOAD:
            return critterGetItem2(critter);
        default:
            return nullptr;
    }
}

int weaponGetAttackTypeForHitMode(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return ATTACK_TYPE_UNARMED;
    }
    return _attack_subtype[weaponGetAttackMode(weapon, hitMode)];
}

// Non-gun modes take the skill from the table. For guns the damage type is asked before the heavy
// flag, so a heavy weapon that does beam, fire or plasma damage counts as an energy gun.
int weaponGetSkillForHitMode(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return SKILL_UNARMED;
    }
    int skill = _attack_skill[weaponGetAttackMode(weapon, hitMode)];
    if (skill != SKILL_GUN) {
        return skill;
    }
    int damageType = weaponGetDamageType(nullptr, weapon);
    if (damageType == DAMAGE_TYPE_BEAM || damageType == DAMAGE_TYPE_FIRE
        || damageType == DAMAGE_TYPE_PLASMA) {
        return SKILL_ENERGY_GUN;
    }
    Proto *proto = itemProtoOf(weapon);
    if (proto != nullptr && (proto->item.extendedFlags & WEAPON_EXT_HEAVY) != 0) {
        return SKILL_HEAVY_GUN;
    }
    return SKILL_GUN;
}

int weaponGetSkillValue(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return 0;
    }
    int skill = SKILL_UNARMED;
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        skill = weaponGetSkillForHitMode(weapon, hitMode);
    }
    return skillGetValue(critter, skill);
}

int critterGetAnimationForHitMode(Object *critter, int hitMode)
{
    // The modes after the right-hand reload are unarmed ones, so the hands are not looked at for
    // them.
    if (hitMode > HIT_MODE_RIGHT_WEAPON_RELOAD) {
        return hitModeIsKick(hitMode) ? ANIM_KICK : ANIM_PUNCH;
    }
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        return _attack_anim[weaponGetAttackMode(weapon, hitMode)];
    }
    return hitMode == HIT_MODE_KICK ? ANIM_KICK : ANIM_PUNCH;
}

// Tests for a kick before the weapon, since a kick uses the foot whatever the weapon given.
int weaponGetAnimationForHitMode(Object *weapon, int hitMode)
{
    if (hitModeIsKick(hitMode)) {
        return ANIM_KICK;
    }
    if (weapon == nullptr) {
        return ANIM_PUNCH;
    }
    return _attack_anim[weaponGetAttackMode(weapon, hitMode)];
}

bool weaponIsTwoHanded(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr && (proto->item.extendedFlags & WEAPON_EXT_TWO_HANDED) != 0;
}

// Judges by the player's arms, whoever holds the weapon. Two crippled arms rule out any weapon,
// one rules out those that need two hands.
bool dudeIsWeaponDisabled(Object *weapon)
{
    if (weapon == nullptr || gDude == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return false;
    }
    int crippled = gDude->data.critter.results
        & (CRITTER_RESULT_CRIPPLED_LEFT_ARM | CRITTER_RESULT_CRIPPLED_RIGHT_ARM);
    if (crippled == (CRITTER_RESULT_CRIPPLED_LEFT_ARM | CRITTER_RESULT_CRIPPLED_RIGHT_ARM)) {
        return true;
    }
    return crippled != 0 && weaponIsTwoHanded(weapon);
}

// Either pointer may be null when just one end is wanted. With -1 both numbers are left as they
// were, so callers should set them beforehand.
int weaponGetDamageMinMax(Object *weapon, int *minDamagePtr, int *maxDamagePtr)
{
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr) {
        return -1;
    }
    if (minDamagePtr != nullptr) {
        *minDamagePtr = data->minDamage;
    }
    if (maxDamagePtr != nullptr) {
        *maxDamagePtr = data->maxDamage;
    }
    return 0;
}

// Prototype data may hold any number: sums are taken wide and kept within an int.
static int weaponClampToInt(long long value)
{
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// The player's hand-to-hand perk raises the low end of melee and unarmed blows.
static int weaponMinDamageBonus(Object *critter)
{
    if (critter != gDude || !damageModGetBonusHthDamageFix()) {
        return 0;
    }
    return 2 * perkGetRank(critter, PERK_HEAVY_BLOWS);
}

// Rolls one hit. Thrown and ranged weapons use their own range of damage; blows add melee damage
// to the high end and the perk bonus to the low end. A weapon of 4 to 10, melee damage 3 and one
// perk rank with the damage fix on roll 6 to 13.
int weaponGetDamage(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return 0;
    }
    int minDamage = 0;
    int maxDamage = 0;
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        weaponGetDamageMinMax(weapon, &minDamage, &maxDamage);
        int type = weaponGetAttackTypeForHitMode(weapon, hitMode);
        if (type != ATTACK_TYPE_UNARMED && type != ATTACK_TYPE_MELEE) {
            return randomBetween(minDamage, maxDamage);
        }
        long long bonus = critterGetStat(critter, STAT_MELEE_DAMAGE);
        return randomBetween(weaponClampToInt((long long)minDamage + weaponMinDamageBonus(critter)),
            weaponClampToInt(bonus + maxDamage));
    }
    // Bare hands take their range from the hit mode, and the extra damage it returns is added at
    // both ends.
    long long extra = unarmedGetDamage(hitMode, &minDamage, &maxDamage);
    long long bonus = critterGetStat(critter, STAT_MELEE_DAMAGE);
    return randomBetween(weaponClampToInt(minDamage + weaponMinDamageBonus(critter) + extra),
        weaponClampToInt(extra + bonus + maxDamage));
}

int weaponGetRange(Object *critter, int hitMode)
{
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon == nullptr) {
        if (critter != nullptr && _critter_flag_check(critter->pid, CRITTER_FLAG_LONG_REACH)) {
            return 2;
        }
        return 1;
    }
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr) {
        return 0;
    }
    int range = hitModeIsPrimary(hitMode) ? data->maxRange1 : data->maxRange2;
    if (weaponGetAttackTypeForHitMode(weapon, hitMode) == ATTACK_TYPE_THROW) {
        // A throw reaches 3 hexes per point of strength, with strength counted up to 10 and the
        // weapon's range as a ceiling. Strength 6 gives 18, which a weapon range of 15 cuts to 15.
        // The perk is added before the cap: 9 + 2 counts as 10 and gives 30.
        long long strength = critterGetStat(critter, STAT_STRENGTH);
        if (critter == gDude) {
            strength += 2 * perkGetRank(critter, PERK_STRONG_THROW);
        }
        range = weaponClampToInt(std::min<long long>(range, 3 * std::min<long long>(strength, 10)));
    }
    return range;
}

// Reloading has its own small table. An attack takes a base cost from the unarmed mode or the
// weapon, subtracts the player's perks and trait, adds one for aiming and ends at 1 or more.
int weaponGetActionPointCost(Object *critter, int hitMode, bool aiming)
{
    bool isDude = critter != nullptr && critter == gDude;
    // Returns before the perks, the aiming point and the floor of 1, which is why a reload may
    // cost 0.
    if (hitMode == HIT_MODE_LEFT_WEAPON_RELOAD || hitMode == HIT_MODE_RIGHT_WEAPON_RELOAD) {
        Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
        if (weapon == nullptr) {
            return 2;
        }
        if (weaponGetPerk(weapon) == WEAPON_PERK_FAST_RELOAD) {
            return 1;
        }
        return weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON ? 0 : 2;
    }

    long long cost;
    bool hthPerk = isDude && perkGetRank(critter, PERK_QUICK_BLOWS) > 0;
    if (hitMode == HIT_MODE_PUNCH || hitMode == HIT_MODE_KICK
        || (hitMode > HIT_MODE_RIGHT_WEAPON_RELOAD && hitMode < HIT_MODE_COUNT)) {
        cost = unarmedGetActionPointCost(hitMode);
        if (hthPerk) {
            cost -= 1;
        }
    } else {
        Object *weapon = hitMode >= 0 && hitMode <= HIT_MODE_RIGHT_WEAPON_SECONDARY
            ? critterGetWeaponForHitMode(critter, hitMode)
            : nullptr;
        if (weapon == nullptr) {
            // Other critters leave here at once with a fixed 3, or 4 when aiming. The player goes
            // on to the shared aiming and minimum rules.
            if (!isDude) {
                return aiming ? 4 : 3;
            }
            cost = hthPerk ? 2 : 3;
        } else {
            cost = hitModeIsPrimary(hitMode) ? weaponGetPrimaryActionPointCost(weapon)
                                             : weaponGetSecondaryActionPointCost(weapon);
            if (isDude) {
                // The range test keeps the trait's discount away from weapons that reach no
                // further than 2 hexes.
                if (traitIsSelected(TRAIT_NO_AIMED_SHOTS) && weaponGetRange(critter, hitMode) > 2) {
                    cost -= 1;
                }
                int type = weaponGetAttackTypeForHitMode(weapon, hitMode);
                if (hthPerk && (type == ATTACK_TYPE_UNARMED || type == ATTACK_TYPE_MELEE)) {
                    cost -= 1;
                }
                if (type == ATTACK_TYPE_RANGED && perkGetRank(critter, PERK_QUICK_FIRE) > 0) {
                    cost -= 1;
                }
            }
        }
    }
    if (aiming) {
        cost += 1;
    }
    // Several discounts can meet: a weapon cost of 2 less the trait and the quick fire perk is 0,
    // and the attack still costs 1.
    return cost < 1 ? 1 : weaponClampToInt(cost);
}

// Three things rule out aiming: the player's trait, a burst or continuous animation, and a damage
// type that strikes more than one spot. Without a critter just the animation for the bare hit mode
// is judged.
bool critterCanAim(Object *critter, int hitMode)
{
    if (critter != nullptr && critter == gDude && traitIsSelected(TRAIT_NO_AIMED_SHOTS)) {
        return false;
    }
    int animation = critterGetAnimationForHitMode(critter, hitMode);
    if (animation == ANIM_FIRE_BURST || animation == ANIM_FIRE_CONTINUOUS) {
        return false;
    }
    if (critter == nullptr) {
        return true;
    }
    int damageType = weaponGetDamageType(critter, critterGetWeaponForHitMode(critter, hitMode));
    switch (damageType) {
        case DAMAGE_TYPE_SHOCK:
        case DAMAGE_TYPE_PULSE:
        case DAMAGE_TYPE_EXPLOSION:
            return false;
        case DAMAGE_TYPE_FIRE:
            // Fire is the one type that depends on how it is delivered: thrown it cannot be aimed,
            // otherwise it can.
            return animation != ANIM_THROW;
        default:
            return true;
    }
}

int weaponGetMinStrengthRequired(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::minStrength);
}

int weaponGetCriticalFailureType(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::criticalFailureType);
}

int weaponGetPerk(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::perk);
}

int weaponGetBurstRounds(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::rounds);
}

int weaponGetProjectilePid(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::projectilePid);
}

int weaponGetPrimaryActionPointCost(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::actionPointCost1);
}

int weaponGetSecondaryActionPointCost(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::actionPointCost2);
}

// Two meanings by type: the size of a box for ammo, the magazine for other items, whose weapon
// part is read unasked. Unlike ammoBoxSize this passes prototype data on as it is, 0 included, so
// it is not a number to divide by.
int ammoGetCapacity(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    if (proto->item.type == ITEM_TYPE_AMMO) {
        return proto->item.data.ammo.quantity;
    }
    return proto->item.data.weapon.ammoCapacity;
}

int ammoGetQuantity(Object *item)
{
    return item != nullptr ? item->data.item.ammoQuantity : 0;
}

void ammoSetQuantity(Object *item, int quantity)
{
    if (item == nullptr) {
        return;
    }
    int capacity = ammoGetCapacity(item);
    // Caps the upper end only, so a caller that subtracts must keep the count from going below 0
    // itself.
    item->data.item.ammoQuantity = quantity < capacity ? quantity : capacity;
}

// The ammo prototype of a pid; null when it names no item or cannot be had.
static AmmoProtoData *ammoGetDataOfPid(int pid)
{
    Proto *proto;
    if (pid == -1 || pidGetType(pid) != PROTO_TYPE_ITEM || protoGetProto(pid, &proto) == -1) {
        return nullptr;
    }
    return &(proto->item.data.ammo);
}

// For a weapon this is the caliber of the rounds in it, not the one its prototype asks for;
// weaponTakesAmmo reads that one from the weapon data.
int ammoGetCaliber(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    if (proto->item.type == ITEM_TYPE_AMMO) {
        return proto->item.data.ammo.caliber;
    }
    AmmoProtoData *loaded = ammoGetDataOfPid(item->data.item.ammoTypePid);
    return loaded != nullptr ? loaded->caliber : 0;
}

int weaponGetAmmoTypePid(Object *weapon)
{
    if (weapon == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return -1;
    }
    return weapon->data.item.ammoTypePid;
}

// Light-powered weapons recharge in at least 95 per cent of full light only.
static bool weaponLightIsEnough()
{
    // Multiplied across to stay in whole numbers. If full light were 100, 96 would pass (1920
    // against 1900) and 95 would not. A refusal also prints a message, so asking has a visible
    // effect.
    if (lightGetAmbientIntensity() * 20 > LIGHT_INTENSITY_MAX * 19) {
        return true;
    }
    MessageListItem message;
    message.number = MESSAGE_TOO_DARK_TO_RECHARGE;
    if (gItemsMessageListLoaded && messageListGetItem(&gItemsMessageList, &message)) {
        displayMonitorAddMessage(message.text);
    }
    return false;
}

// The ammo check without the light rule.
static bool weaponTakesAmmo(Object *weapon, Object *ammo)
{
    if (ammo == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON
        || itemGetType(ammo) != ITEM_TYPE_AMMO) {
        return false;
    }
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr || ammoGetCaliber(ammo) != data->caliber) {
        return false;
    }
    // A weapon remembers one ammo pid for all its rounds. Only an empty one may change kind;
    // otherwise the rounds already loaded would turn into the new sort.
    return ammoGetQuantity(weapon) == 0 || ammo->pid == weapon->data.item.ammoTypePid;
}

// A light-powered weapon is judged by the light alone and ammo may be null for it.
bool weaponCanBeReloadedWith(Object *weapon, Object *ammo)
{
    if (weapon == nullptr) {
        return false;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        return weaponLightIsEnough();
    }
    return weaponTakesAmmo(weapon, ammo);
}

// Moves rounds from the ammo object into the weapon and returns how many the box has left, or -1
// when they do not go together. 0 means the box is empty and that the caller should get rid of it;
// this method does not. A light-powered weapon is filled up without any ammo.
int weaponReload(Object *weapon, Object *ammo)
{
    if (weapon == nullptr) {
        return -1;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        if (!weaponLightIsEnough()) {
            return -1;
        }
        ammoSetQuantity(weapon, ammoGetCapacity(weapon));
        return 0;
    }
    if (!weaponTakesAmmo(weapon, ammo)) {
        return -1;
    }

    int rounds = ammoGetQuantity(weapon);
    int capacity = ammoGetCapacity(weapon);
    if (rounds >= capacity) {
        return ammoGetQuantity(ammo);
    }
    // Both counts come from object data: the sum must not overflow.
    long long total = (long long)rounds + ammoGetQuantity(ammo);
    // With a magazine of 24, 10 rounds loaded and a box of 20, the total is 30: the weapon gets 24
    // and the box keeps 6. With a box of 8 the weapon has 18 and 0 are left.
    int left = total > capacity ? (int)(total - capacity) : 0;
    weapon->data.item.ammoTypePid = ammo->pid;
    ammoSetQuantity(ammo, left);
    ammoSetQuantity(weapon, total < capacity ? weaponClampToInt(total) : capacity);
    return left;
}

// The first of the critter's ammo items that passes the check, of the loaded kind if asked.
static Object *weaponFindAmmo(Object *critter, Object *weapon, bool loadedKindOnly)
{
    if (critter == nullptr) {
        return nullptr;
    }
    int index = -1;
    Object *ammo;
    // The index carries the position from one call to the next and starts at -1, before the first
    // item.
    while ((ammo = _inven_find_type(critter, ITEM_TYPE_AMMO, &index)) != nullptr) {
        if ((!loadedKindOnly || ammo->pid == weapon->data.item.ammoTypePid)
            && weaponCanBeReloadedWith(weapon, ammo)) {
            return ammo;
        }
    }
    return nullptr;
}

// Looks for a box of the loaded kind first and then for any that fits. The second search can
// succeed only for an empty weapon, since weaponTakesAmmo allows no mixing. One call uses one box,
// so the weapon may still not be full after a 0. A weapon that is already full gives -1.
int weaponAttemptReload(Object *critter, Object *weapon)
{
    if (weapon == nullptr || ammoGetQuantity(weapon) == ammoGetCapacity(weapon)) {
        return -1;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        return weaponReload(weapon, nullptr) == 0 ? 0 : -1;
    }
    Object *ammo = weaponFindAmmo(critter, weapon, true);
    if (ammo == nullptr) {
        ammo = weaponFindAmmo(critter, weapon, false);
    }
    if (ammo == nullptr) {
        return -1;
    }
    int left = weaponReload(weapon, ammo);
    if (left == -1) {
        return -1;
    }
    // The last round went into the weapon, so the empty box goes.
    if (left == 0) {
        _obj_destroy(ammo);
    }
    return 0;
}

bool weaponCanBeUnloaded(Object *weapon)
{
    return weapon != nullptr && itemGetType(weapon) == ITEM_TYPE_WEAPON
        && ammoGetCapacity(weapon) > 0 && ammoGetQuantity(weapon) > 0
        && weapon->pid != PROTO_ID_LIGHT_POWERED_WEAPON && weapon->data.item.ammoTypePid != -1;
}

// Takes at most one box of rounds out per call and returns it as a new object that lies neither on
// the map nor in an inventory, so the caller must place or destroy it. With 30 rounds and boxes of
// 24, the first call gives 24 and the second 6. Null means that nothing was taken.
Object *weaponUnload(Object *weapon)
{
    if (!weaponCanBeUnloaded(weapon)) {
        return nullptr;
    }
    Object *ammo;
    if (objectCreateWithPid(&ammo, weapon->data.item.ammoTypePid) == -1) {
        return nullptr;
    }
    _obj_disconnect(ammo, nullptr);

    // A box of no rounds would leave the weapon loaded for ever: it holds at least one.
    int box = ammoGetBoxSize(ammo);
    int rounds = ammoGetQuantity(weapon);
    if (rounds > box) {
        ammoSetQuantity(ammo, box);
        ammoSetQuantity(weapon, rounds - box);
    } else {
        ammoSetQuantity(ammo, rounds);
        ammoSetQuantity(weapon, 0);
    }
    return ammo;
}

// Changes the count in place: 3 rounds become 6 for the two weapons that spend double, and stay 3
// for any other weapon or none.
int _item_w_compute_ammo_cost(Object *weapon, int *roundsPtr)
{
    if (roundsPtr == nullptr) {
        return -1;
    }
    if (weapon != nullptr
        && (weapon->pid == PID_DOUBLE_ROUNDS_1 || weapon->pid == PID_DOUBLE_ROUNDS_2)) {
        *roundsPtr = weaponClampToInt(2LL * *roundsPtr);
    }
    return 0;
}

// The loaded ammo of a weapon; null when there is none to read.
static AmmoProtoData *weaponGetLoadedAmmoData(Object *weapon)
{
    if (weapon == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return nullptr;
    }
    return ammoGetDataOfPid(weapon->data.item.ammoTypePid);
}

// The caller names the value that changes nothing in its formula: 0 for the modifiers that are
// added, 1 for the multiplier and the divisor.
static int weaponGetAmmoField(Object *weapon, int AmmoProtoData::*field, int none)
{
    AmmoProtoData *data = weaponGetLoadedAmmoData(weapon);
    return data != nullptr ? data->*field : none;
}

static int ammoGetField(Object *ammo, int AmmoProtoData::*field)
{
    Proto *proto = itemProtoOf(ammo);
    return proto != nullptr ? proto->item.data.ammo.*field : 0;
}

int weaponGetAmmoArmorClassModifier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::armorClassModifier, 0);
}

int weaponGetAmmoDamageResistanceModifier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageResistanceModifier, 0);
}

int weaponGetAmmoDamageMultiplier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageMultiplier, 1);
}

int weaponGetAmmoDamageDivisor(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageDivisor, 1);
}

int ammoGetArmorClassModifier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::armorClassModifier);
}

int ammoGetDamageResistanceModifier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageResistanceModifier);
}

int ammoGetDamageMultiplier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageMultiplier);
}

int ammoGetDamageDivisor(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageDivisor);
}

static bool damageTypeIsBlast(int damageType)
{
    return damageType == DAMAGE_TYPE_FIRE || damageType == DAMAGE_TYPE_PULSE
        || damageType == DAMAGE_TYPE_EXPLOSION;
}

bool weaponIsGrenade(Object *weapon)
{
    // The test is the damage type alone; whether the weapon is thrown is not looked at.
    // weaponGetDamageRadius checks that as well.
    return weapon != nullptr && damageTypeIsBlast(weaponGetDamageType(nullptr, weapon));
}

// 0 means that one target is hit. A ranged weapon has a radius only for a single shot with
// explosion damage, while a throw has one for fire and pulse damage too.
int weaponGetDamageRadius(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return 0;
    }
    int mode = weaponGetAttackMode(weapon, hitMode);
    int damageType = weaponGetDamageType(nullptr, weapon);
    switch (_attack_subtype[mode]) {
        case ATTACK_TYPE_RANGED:
            if (!hitModeIsKick(hitMode) && _attack_anim[mode] == ANIM_FIRE_SINGLE
                && damageType == DAMAGE_TYPE_EXPLOSION) {
                return weaponGetRocketExplosionRadius(weapon);
            }
            return 0;
        case ATTACK_TYPE_THROW:
            return damageTypeIsBlast(damageType) ? weaponGetGrenadeExplosionRadius(weapon) : 0;
        default:
            return 0;
    }
}

int weaponGetGrenadeExplosionRadius(Object *weapon)
{
    (void)weapon;
    // The temporary radius wins while it is set, and -1 brings the weapon class's own radius back.
    return gExplosionRadius != -1 ? gExplosionRadius : gGrenadeExplosionRadius;
}

int weaponGetRocketExplosionRadius(Object *weapon)
{
    (void)weapon;
    return gExplosionRadius != -1 ? gExplosionRadius : gRocketExplosionRadius;
}

static constexpr int EXPLOSION_MAX_TARGETS = 6;
static constexpr int PID_DEVICE_OFF = 52;
static constexpr int PID_DEVICE_ON = 207;
static constexpr int PID_AUTOMAP_DEVICE = 59;
static constexpr int TRICKLE_DELAY_TRANSLUCENCY = 600;  // ticks: one game minute
static constexpr int TRICKLE_DELAY_OTHER = 3000;
static constexpr int MESSAGE_NO_CHARGE = 5;
static constexpr int MESSAGE_DEVICE_ON = 6;
static constexpr int MESSAGE_DEVICE_OFF = 7;
static constexpr int MESSAGE_RADIATION_LEVEL = 8;
static constexpr int MESSAGE_NOT_HELD = 9;
static constexpr int DEVICE_MESSAGE_SIZE = 80;

// The text of an item.msg message; null when it is not there.
static char *itemMessageText(int messageId)
{
    MessageListItem message;
    message.number = messageId;
    if (!gItemsMessageListLoaded || !messageListGetItem(&gItemsMessageList, &message)) {
        return nullptr;
    }
    return message.text;
}

// Shows an item.msg text formatted with the arguments into at most size - 1 characters.
template <size_t size, typename... Args>
static void itemShowMessage(int messageId, const Args &...args)
{
    char *format = itemMessageText(messageId);
    if (format == nullptr) {
        return;
    }
    char text[size];
    messageFormat(text, sizeof(text), format, args...);
    displayMonitorAddMessage(text);
}

// Sums of prototype and script numbers are kept within an int.
static int itemClampToInt(long long value)
{
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// Reads the armor part of any item's prototype without asking for its type, so the caller must
// know that the item is armor.
static ArmorProtoData *armorGetData(Object *armor)
{
    Proto *proto = itemProtoOf(armor);
    return proto != nullptr ? &(proto->item.data.armor) : nullptr;
}

int armorGetArmorClass(Object *armor)
{
    ArmorProtoData *data = armorGetData(armor);
    return data != nullptr ? data->armorClass : 0;
}

// The damage type indexes 7-entry tables: any other number reads as 0.
int armorGetDamageResistance(Object *armor, int damageType)
{
    ArmorProtoData *data = armorGetData(armor);
    if (data == nullptr || damageType < 0 || damageType >= DAMAGE_TYPE_COUNT) {
        return 0;
    }
    return data->damageResistance[damageType];
}

int armorGetDamageThreshold(Object *armor, int damageType)
{
    ArmorProtoData *data = armorGetData(armor);
    if (data == nullptr || damageType < 0 || damageType >= DAMAGE_TYPE_COUNT) {
        return 0;
    }
    return data->damageThreshold[damageType];
}

int armorGetPerk(Object *armor)
{
    ArmorProtoData *data = armorGetData(armor);
    return data != nullptr ? data->perk : -1;
}

int armorGetMaleFid(Object *armor)
{
    ArmorProtoData *data = armorGetData(armor);
    return data != nullptr ? data->maleFid : -1;
}

int armorGetFemaleFid(Object *armor)
{
    ArmorProtoData *data = armorGetData(armor);
    return data != nullptr ? data->femaleFid : -1;
}

static MiscProtoData *miscItemGetData(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? &(proto->item.data.misc) : nullptr;
}

int miscItemGetMaxCharges(Object *item)
{
    MiscProtoData *data = miscItemGetData(item);
    return data != nullptr ? data->charges : 0;
}

// Charges share the word that holds the rounds of a weapon or a box and the amount of loose coins.
// What it means depends on the kind of item.
int miscItemGetCharges(Object *item)
{
    return item != nullptr ? item->data.item.ammoQuantity : 0;
}

// Limits the charges from above by the prototype. A negative number is stored as given.
int miscItemSetCharges(Object *item, int charges)
{
    if (item == nullptr) {
        return -1;
    }
    item->data.item.ammoQuantity = std::min(charges, miscItemGetMaxCharges(item));
    return 0;
}

int miscItemGetPowerType(Object *item)
{
    MiscProtoData *data = miscItemGetData(item);
    return data != nullptr ? data->powerType : 0;
}

int miscItemGetPowerTypePid(Object *item)
{
    MiscProtoData *data = miscItemGetData(item);
    return data != nullptr ? data->powerTypePid : -1;
}

// Goes by the prototype's maximum, not by the charges left: an empty device is still one.
bool miscItemIsConsumable(Object *item)
{
    return miscItemGetMaxCharges(item) != 0;
}

static void miscItemSpendCharge(Object *item)
{
    // Spends one and brings an overfull count back to the maximum: with a maximum of 100, 150
    // becomes 100 and 100 becomes 99. Callers check that a charge is left, as the subtraction
    // would otherwise go below 0.
    item->data.item.ammoQuantity =
        std::min(miscItemGetMaxCharges(item), item->data.item.ammoQuantity - 1);
}

int miscItemConsumeCharge(Object *item)
{
    if (item == nullptr || item->data.item.ammoQuantity <= 0) {
        return -1;
    }
    miscItemSpendCharge(item);
    return 0;
}

// A device is on while its trickle event waits in the queue. The pid changes along with that but
// is not asked here.
bool miscItemIsOn(Object *item)
{
    return item != nullptr && miscItemIsConsumable(item)
        && queueHasEvent(item, EVENT_TYPE_ITEM_TRICKLE);
}

static bool deviceIsTranslucency(Object *item)
{
    return item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_OFF
        || item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON;
}

// Queues one event for the next charge. The handler has to call this again each time, or the
// device would stop using charges.
static void deviceQueueTrickle(Object *item)
{
    int delay = deviceIsTranslucency(item) ? TRICKLE_DELAY_TRANSLUCENCY : TRICKLE_DELAY_OTHER;
    queueAddEvent(delay, item, nullptr, EVENT_TYPE_ITEM_TRICKLE);
}

// Needs a holder and at least one charge. The first charge is spent at once, and the item takes
// the pid of its switched-on form, from which its name is read afterwards. A pid that is not a
// translucency device becomes PID_DEVICE_ON, so this is meant for the two kinds of device that
// _item_m_use_charged_item lets through.
int miscItemTurnOn(Object *item)
{
    if (item == nullptr) {
        return -1;
    }
    Object *holder = objectGetOwner(item);
    if (holder == nullptr) {
        itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_NOT_HELD);
        return -1;
    }
    if (item->data.item.ammoQuantity <= 0) {
        if (holder == gDude) {
            itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_NO_CHARGE, itemGetName(item));
        }
        return -1;
    }

    miscItemSpendCharge(item);
    deviceQueueTrickle(item);
    if (deviceIsTranslucency(item)) {
        item->pid = PROTO_ID_TRANSLUCENCY_DEVICE_ON;
        if ((holder->flags & OBJECT_TRANS_GLASS) == 0) {
            holder->flags |= OBJECT_TRANS_GLASS;
            objectRefreshRect(holder);
        }
    } else {
        item->pid = PID_DEVICE_ON;
    }
    if (holder == gDude) {
        itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_DEVICE_ON, itemGetName(item));
        if (item->pid == PID_DEVICE_ON) {
            itemShowMessage<DEVICE_MESSAGE_SIZE>(
                MESSAGE_RADIATION_LEVEL, critterGetRadiation(gDude));
        }
    }
    return 0;
}

// Undoes miscItemTurnOn: the waiting event goes, the holder becomes solid again and the pid
// returns to the switched-off form. Charges already spent stay spent.
int miscItemTurnOff(Object *item)
{
    if (item == nullptr) {
        return -1;
    }
    queueRemoveEventsByType(item, EVENT_TYPE_ITEM_TRICKLE);
    Object *holder = objectGetOwner(item);
    // Tested before the pid changes, because the switched-on pid is the sign that the holder may
    // have been made translucent.
    if (holder != nullptr && item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON) {
        itemTranslucencyOff(holder, item);
    }
    item->pid = deviceIsTranslucency(item) ? PROTO_ID_TRANSLUCENCY_DEVICE_OFF : PID_DEVICE_OFF;
    if (holder == gDude) {
        interfaceUpdateItems(false, -1, -1);
        itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_DEVICE_OFF, itemGetName(item));
    }
    return 0;
}

// A switch for the two devices and a use-up for the automap, which opens only when a charge could
// be paid. Other pids do nothing, and the answer is 0 in all cases.
int _item_m_use_charged_item(Object *critter, Object *item)
{
    (void)critter;
    if (item == nullptr) {
        return 0;
    }
    switch (item->pid) {
        case PID_DEVICE_OFF:
        case PID_DEVICE_ON:
        case PROTO_ID_TRANSLUCENCY_DEVICE_OFF:
        case PROTO_ID_TRANSLUCENCY_DEVICE_ON:
            if (miscItemIsOn(item)) {
                miscItemTurnOff(item);
            } else {
                miscItemTurnOn(item);
            }
            break;
        case PID_AUTOMAP_DEVICE:
            if (miscItemConsumeCharge(item) == 0) {
                automapShow(true, true);
            } else {
                itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_NO_CHARGE, itemGetName(item));
            }
            break;
    }
    return 0;
}

// Pays for the next interval or switches off. A device with 3 charges has 2 after switching on,
// then 1, then 0, and goes off at the third event, so it runs one interval per charge.
int miscItemTrickleEventProcess(Object *item, void *data)
{
    (void)data;
    if (item == nullptr) {
        return 0;
    }
    if (item->data.item.ammoQuantity > 0) {
        miscItemSpendCharge(item);
        deviceQueueTrickle(item);
        return 0;
    }
    if (objectGetOwner(item) == gDude) {
        itemShowMessage<DEVICE_MESSAGE_SIZE>(MESSAGE_NO_CHARGE, itemGetName(item));
    }
    miscItemTurnOff(item);
    return 0;
}

// Unlike miscItemTrickleEventProcess this switches off whatever charge is left, and it answers 1
// instead of 0.
int _item_m_turn_off_from_queue(Object *item, void *data)
{
    (void)data;
    miscItemTurnOff(item);
    return 1;
}

static bool itemIsMoney(Object *item)
{
    return item != nullptr && item->pid == PROTO_ID_MONEY;
}

// Wide: stacks of any size may be added up.
static long long itemSumCaps(Object *owner)
{
    long long total = 0;
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (itemIsMoney(entry->item)) {
            // In an inventory the entry's quantity is the amount. The coin object's own word
            // matters when it lies loose.
            total += entry->quantity;
        } else if (itemGetType(entry->item) == ITEM_TYPE_CONTAINER) {
            total += itemSumCaps(entry->item);
        }
    }
    return total;
}

int itemGetTotalCaps(Object *owner)
{
    if (owner == nullptr) {
        return 0;
    }
    return (int)std::min<long long>(itemSumCaps(owner), INT_MAX);
}

// Step 3 of the adjustment, on the owner's own stacks: what is still to add or owe.
static long long itemCapsAdjustStacks(Object *owner, long long amount)
{
    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (amount != 0 && index < inventory->length) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (!itemIsMoney(entry->item)) {
            index++;
            continue;
        }
        // The first stack takes the whole sum. The cast and the addition fit an int because
        // itemCapsAdjust has checked the total beforehand.
        if (amount > 0) {
            entry->quantity += (int)amount;
            return 0;
        }
        // Paying 70 from stacks of 50 and 40 uses up the first and owes 20, which leaves 20 in the
        // second. A stack that matches the debt exactly is removed, so no entry of quantity 0
        // stays behind.
        if (-amount < entry->quantity) {
            entry->quantity += (int)amount;
            return 0;
        }
        Object *coins = entry->item;
        amount += entry->quantity;
        if (itemRemove(owner, coins, entry->quantity) != 0) {
            return amount;
        }
        objectDestroy(coins, nullptr);
        // The removal shifted the entries, so the search starts over.
        index = 0;
    }
    return amount;
}

// Adds or, with a negative amount, takes coins, counting those in containers at any depth. A sum
// that cannot be paid or would overflow is refused with -1 before anything changes. An owner
// without a coin gets a new stack; otherwise his own stacks come first and then the containers in
// list order.
int itemCapsAdjust(Object *owner, int amount)
{
    if (owner == nullptr) {
        return -1;
    }
    long long total = itemSumCaps(owner);
    // Widened before the sign is turned, as the smallest int has no positive counterpart.
    if (amount < 0 && total < -(long long)amount) {
        return -1;
    }
    // A stack holds an int: more than it can take is refused whole.
    if (amount > 0 && total + amount > INT_MAX) {
        debugPrint("\nitems: %d coins more would overflow a stack", amount);
        return -1;
    }

    if (amount > 0 && total == 0) {
        Object *coins;
        if (objectCreateWithPid(&coins, PROTO_ID_MONEY) == -1) {
            return -1;
        }
        // Taken off the map, since the coins go straight into an inventory.
        _obj_disconnect(coins, nullptr);
        if (itemAdd(owner, coins, amount) != 0) {
            objectDestroy(coins, nullptr);
            return -1;
        }
        return 0;
    }

    long long rest = itemCapsAdjustStacks(owner, amount);
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; rest != 0 && index < inventory->length; index++) {
        Object *container = inventory->items[index].item;
        if (itemGetType(container) != ITEM_TYPE_CONTAINER) {
            continue;
        }
        long long held = itemSumCaps(container);
        if (held <= 0) {
            continue;
        }
        // Coins left to add here mean that the owner has no stack of his own, so they join the
        // first container that already has some.
        if (rest > 0) {
            if (itemCapsAdjust(container, (int)rest) == 0) {
                rest = 0;
            }
        } else if (held >= -rest) {
            if (itemCapsAdjust(container, (int)rest) == 0) {
                rest = 0;
            }
        } else if (itemCapsAdjust(container, (int)-held) == 0) {
            rest += held;
        }
    }
    return 0;
}

// Reads the amount off the coin object itself. For a stack in an inventory use the entry's
// quantity, as itemSumCaps does.
int itemGetMoney(Object *coin)
{
    return itemIsMoney(coin) ? coin->data.item.ammoQuantity : -1;
}

int itemSetMoney(Object *coin, int amount)
{
    if (!itemIsMoney(coin)) {
        return -1;
    }
    coin->data.item.ammoQuantity = amount;
    return 0;
}

// The two outputs are written only when a row is found.
bool booksGetInfo(int pid, int *messageIdPtr, int *skillPtr)
{
    for (const BookDescription &book : gBooks) {
        if (book.pid == pid) {
            *messageIdPtr = book.messageId;
            *skillPtr = book.skill;
            return true;
        }
    }
    return false;
}

// Duplicates are not looked for. The lookups test the built-in explosives first, so a row for one
// of their pids does not change how it arms or what damage it does. The rows last until itemsReset
// or itemsExit.
void explosiveAdd(int pid, int armedPid, int minDamage, int maxDamage)
{
    gExplosives.push_back({ pid, armedPid, minDamage, maxDamage });
}

bool explosiveIsExplosive(int pid)
{
    if (pid == PID_DYNAMITE || pid == PID_PLASTIC_EXPLOSIVE) {
        return true;
    }
    for (const ExplosiveDescription &explosive : gExplosives) {
        if (explosive.pid == pid) {
            return true;
        }
    }
    return false;
}

bool explosiveIsActiveExplosive(int pid)
{
    if (pid == PID_ACTIVE_DYNAMITE || pid == PID_ACTIVE_PLASTIC_EXPLOSIVE) {
        return true;
    }
    for (const ExplosiveDescription &explosive : gExplosives) {
        if (explosive.armedPid == pid) {
            return true;
        }
    }
    return false;
}

// Rewrites the pid in place with its armed form. With false it is unchanged, which also holds for
// a built-in pid that is armed already, unless an added row names it.
bool explosiveActivate(int *pidPtr)
{
    if (*pidPtr == PID_DYNAMITE) {
        *pidPtr = PID_ACTIVE_DYNAMITE;
        return true;
    }
    if (*pidPtr == PID_PLASTIC_EXPLOSIVE) {
        *pidPtr = PID_ACTIVE_PLASTIC_EXPLOSIVE;
        return true;
    }
    for (const ExplosiveDescription &explosive : gExplosives) {
        if (explosive.pid == *pidPtr) {
            *pidPtr = explosive.armedPid;
            return true;
        }
    }
    return false;
}

// Covers the two built-in explosives by their unarmed pids. Added rows keep the damage given to
// explosiveAdd, and asking for one of them answers false.
bool explosiveSetDamage(int pid, int minDamage, int maxDamage)
{
    if (pid == PID_DYNAMITE) {
        gDynamiteMinDamage = minDamage;
        gDynamiteMaxDamage = maxDamage;
        return true;
    }
    if (pid == PID_PLASTIC_EXPLOSIVE) {
        gPlasticExplosiveMinDamage = minDamage;
        gPlasticExplosiveMaxDamage = maxDamage;
        return true;
    }
    return false;
}

// Takes the armed or the unarmed pid, so damage can be asked before and after arming. With false
// the outputs are not written.
bool explosiveGetDamage(int pid, int *minDamagePtr, int *maxDamagePtr)
{
    if (pid == PID_DYNAMITE || pid == PID_ACTIVE_DYNAMITE) {
        *minDamagePtr = gDynamiteMinDamage;
        *maxDamagePtr = gDynamiteMaxDamage;
        return true;
    }
    if (pid == PID_PLASTIC_EXPLOSIVE || pid == PID_ACTIVE_PLASTIC_EXPLOSIVE) {
        *minDamagePtr = gPlasticExplosiveMinDamage;
        *maxDamagePtr = gPlasticExplosiveMaxDamage;
        return true;
    }
    for (const ExplosiveDescription &explosive : gExplosives) {
        if (explosive.pid == pid || explosive.armedPid == pid) {
            *minDamagePtr = explosive.minDamage;
            *maxDamagePtr = explosive.maxDamage;
            return true;
        }
    }
    return false;
}

void weaponSetGrenadeExplosionRadius(int radius)
{
    gGrenadeExplosionRadius = radius;
}

void weaponSetRocketExplosionRadius(int radius)
{
    gRocketExplosionRadius = radius;
}

void explosionGetPattern(int *startPtr, int *endPtr)
{
    *startPtr = gExplosionStartRotation;
    *endPtr = gExplosionEndRotation;
}

void explosionSetPattern(int start, int end)
{
    gExplosionStartRotation = start;
    gExplosionEndRotation = end;
}

int explosionGetFrm()
{
    return gExplosionFrm;
}

void explosionSetFrm(int fid)
{
    gExplosionFrm = fid;
}

// Overrides the grenade and rocket radii together; -1 lets each count for itself again.
void explosionSetRadius(int radius)
{
    gExplosionRadius = radius;
}

int explosionGetDamageType()
{
    return gExplosionDamageType;
}

// The type indexes 7-entry tables of resistances and thresholds.
int explosionSetDamageType(int damageType)
{
    if (damageType < 0 || damageType >= DAMAGE_TYPE_COUNT) {
        debugPrint("\nitems: explosion damage type %d refused", damageType);
        return -1;
    }
    gExplosionDamageType = damageType;
    return 0;
}

int explosionGetMaxTargets()
{
    return gExplosionMaxTargets;
}

// An attack has room for six extras.
int explosionSetMaxTargets(int count)
{
    if (count < 0 || count > EXPLOSION_MAX_TARGETS) {
        debugPrint("\nitems: explosion target count %d refused", count);
        return -1;
    }
    gExplosionMaxTargets = count;
    return 0;
}

// Restores the settings of the explosion itself. The grenade and rocket radii are not among them
// and are put back by itemsReset.
void explosionSettingsReset()
{
    gExplosionStartRotation = 0;
    gExplosionEndRotation = 6;
    gExplosionFrm = -1;
    gExplosionRadius = -1;
    gExplosionDamageType = DAMAGE_TYPE_EXPLOSION;
    gExplosionMaxTargets = EXPLOSION_MAX_TARGETS;
}

static constexpr int DRUG_SLOTS = 3;
static constexpr int DRUG_RANDOM_FIRST_AMOUNT = -2;  // stat slot 0
static constexpr int PID_CURE_DRUG = 260;            // cures the addiction to 259
static constexpr int PID_CURED_DRUG = 259;
static constexpr int PERK_CURED_WITHDRAWAL = 70;  // its end event waits for the cure
static constexpr int PERK_ADDICTION_RESISTANT = 42;
static constexpr int TRAIT_ADDICTION_PRONE = 11;
static constexpr int TRAIT_DRUG_RESISTANT = 12;
static constexpr int DUDE_STATE_ADDICTED = 4;
static constexpr int BODY_TYPE_ROBOTIC = 2;
static constexpr int MANEUVER_FLEEING = 0x04;
static constexpr int TICKS_PER_GAME_MINUTE = 600;
static constexpr int WITHDRAWAL_LENGTH = 6048000;  // ticks: one game week
static constexpr int MESSAGE_STAT_RISE = 1;
static constexpr int MESSAGE_STAT_FALL = 2;
static constexpr int MESSAGE_WITHDRAWAL_OVER = 3;
static constexpr int MESSAGE_NO_EFFECT = 10;
static constexpr int MESSAGE_DOSE_LIMIT = 50;
static constexpr int MESSAGE_KILLED_BY_DRUG = 600;
static constexpr int DRUG_MESSAGE_SIZE = 92;  // 91 characters

static bool critterIsPartyMember(Object *object)
{
    return object == gDude || objectIsPartyMember(object);
}

static bool objectIsCritter(Object *object)
{
    return object != nullptr && pidGetType(object->pid) == PROTO_TYPE_CRITTER;
}

// The first row of the pid; null without one.
static const AddictiveDrug *drugGetRow(int pid)
{
    for (const AddictiveDrug &row : gDrugDescriptions) {
        if (row.drugPid == pid) {
            return &row;
        }
    }
    return nullptr;
}

static int drugGetGvar(int pid)
{
    const AddictiveDrug *row = drugGetRow(pid);
    return row != nullptr ? row->gvar : -1;
}

// Guards the variable number too: -1, a drug without a row, reads as not addicted and is not
// looked up.
static bool drugGvarIsSet(int gvar)
{
    return gvar != -1 && gameGetGlobalVar(gvar) != 0;
}

// The player stays marked addicted while any row's variable says so.
static void dudeUpdateAddictedState()
{
    for (const AddictiveDrug &row : gDrugDescriptions) {
        if (drugGvarIsSet(row.gvar)) {
            return;
        }
    }
    dudeDisableState(DUDE_STATE_ADDICTED);
}

// Game minutes from prototype data as a queue delay: never negative, never past an int.
static int drugDelay(long long ticks)
{
    return (int)std::clamp<long long>(ticks, 0, INT_MAX);
}

// Expects two different values. The difference is shown as a positive number and the message gives
// the direction: 5 to 3 is a fall of 2.
static void drugShowStatChange(int stat, int before, int after)
{
    if (after < before) {
        itemShowMessage<DRUG_MESSAGE_SIZE>(
            MESSAGE_STAT_FALL, itemClampToInt((long long)before - after), statGetName(stat));
    } else {
        itemShowMessage<DRUG_MESSAGE_SIZE>(
            MESSAGE_STAT_RISE, itemClampToInt((long long)after - before), statGetName(stat));
    }
}

// Slot 0 of -2 makes slot 1's amount random, between slot 0's amount and its own.
static void _perform_drug_effect(
    Object *critter, const int *stats, const int *amounts, bool immediate)
{
    int first = 0;
    bool random = false;
    // With slot 0 at -2, amounts of 1 and 4 in slots 0 and 1 give the stat of slot 1 a change of 1
    // to 4. Slot 0 then names no stat and is skipped.
    if (stats[0] == DRUG_RANDOM_FIRST_AMOUNT) {
        first = 1;
        random = true;
    }

    bool shown = false;
    for (int slot = first; slot < DRUG_SLOTS; slot++) {
        int stat = stats[slot];
        if (stat == -1) {
            continue;
        }
        // A drug that touches hit points stops the critter from fleeing, whether it heals or
        // harms.
        if (stat == STAT_CURRENT_HIT_POINTS) {
            critter->data.critter.maneuver &= ~MANEUVER_FLEEING;
        }
        int before = critter == gDude ? critterGetStat(critter, stat) : 0;
        int amount = random ? randomBetween(amounts[slot - 1], amounts[slot]) : amounts[slot];
        // The random range covers one slot; the slots after it use their plain amounts.
        random = false;

        // Checked before the change is applied, so that a critter other than the player whose hit
        // points would reach 0 is properly killed. The message stays empty when its text is
        // missing.
        if (stat == STAT_CURRENT_HIT_POINTS && critter != gDude) {
            long long hitPoints =
                (long long)critterGetBaseStatWithTraitModifier(critter, stat) + amount;
            if (hitPoints <= 0) {
                char *format = itemMessageText(MESSAGE_KILLED_BY_DRUG);
                char text[DRUG_MESSAGE_SIZE] = "";
                if (format != nullptr) {
                    messageFormat(text, sizeof(text), format, critterGetName(critter));
                }
                _combatKillCritterOutsideCombat(critter, text);
            }
        }
        // The change goes onto the bonus and not the base value, so a later record with the
        // opposite amount cancels it.
        critterSetBonusStat(
            critter, stat, itemClampToInt((long long)critterGetBonusStat(critter, stat) + amount));

        if (critter == gDude) {
            if (stat == STAT_CURRENT_HIT_POINTS) {
                interfaceRenderHitPoints(true);
            }
            int after = critterGetStat(critter, stat);
            if (after != before) {
                drugShowStatChange(stat, before, after);
                shown = true;
            }
        }
    }

    // Said just for the dose as it is taken. Later effects that change nothing visible pass in
    // silence, and so does a player without hit points left.
    if (critter == gDude && critterGetHitPoints(critter) > 0 && !shown && immediate) {
        itemShowMessage<DRUG_MESSAGE_SIZE>(MESSAGE_NO_EFFECT);
    }
}

// A record that cannot be had or queued is dropped with the change it would carry.
static void _insert_drug_effect(
    Object *critter, int pid, int minutes, const int *stats, const int *amounts)
{
    // A change of nothing queues no event, and so does not count in drugCountPendingDoses either.
    if (amounts[0] == 0 && amounts[1] == 0 && amounts[2] == 0) {
        return;
    }
    DrugDoseEvent *event = (DrugDoseEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return;
    }
    event->drugPid = pid;
    memcpy(event->stat, stats, sizeof(event->stat));
    memcpy(event->amount, amounts, sizeof(event->amount));

    // 300 minutes are 180000 ticks, or 90000 for a player with the trait, whose drugs wear off in
    // half the time.
    long long ticks = (long long)minutes * TICKS_PER_GAME_MINUTE;
    if (critter == gDude && traitIsSelected(TRAIT_DRUG_RESISTANT)) {
        ticks /= 2;
    }
    // Once queued the record belongs to the queue. Freeing it here is right only when the queue
    // did not take it.
    if (queueAddEvent(drugDelay(ticks), critter, event, EVENT_TYPE_DRUG_EFFECT) == -1) {
        internal_free(event);
    }
}

// Queues one end of a withdrawal: start 1 is a record that will begin it, 0 one that will end it.
// As with doses, the queue owns the record unless it refuses it.
static void drugQueueWithdrawal(Object *critter, int start, int pid, int perk, int delay)
{
    AddictionEvent *event = (AddictionEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return;
    }
    event->start = start;
    event->drugPid = pid;
    event->perk = perk;
    if (queueAddEvent(delay, critter, event, EVENT_TYPE_WITHDRAWAL) == -1) {
        internal_free(event);
    }
}

// The perk carries the symptoms, so beginning a withdrawal is adding its effect, and withdrawalEnd
// takes the same effect away. The perk is passed along in the event record so that both ends name
// the same one.
static void withdrawalStart(Object *critter, int perk)
{
    if (!objectIsCritter(critter)) {
        debugPrint("\nERROR: perform_withdrawal_start: Was called on non-critter!");
        return;
    }
    perkAddEffect(critter, perk);
    if (critter == gDude) {
        char *description = perkGetDescription(perk);
        if (description != nullptr) {
            displayMonitorAddMessage(description);
        }
    }
}

static void withdrawalEnd(Object *critter, int perk)
{
    if (!objectIsCritter(critter)) {
        debugPrint("\nERROR: perform_withdrawal_end: Was called on non-critter!");
        return;
    }
    perkRemoveEffect(critter, perk);
    if (critter == gDude) {
        itemShowMessage<DRUG_MESSAGE_SIZE>(MESSAGE_WITHDRAWAL_OVER);
    }
}

// The player is no longer addicted to the drug of the variable.
static void dudeClearAddiction(int gvar)
{
    if (gvar != -1) {
        gameSetGlobalVar(gvar, 0);
    }
    dudeUpdateAddictedState();
}

// Only the first matching withdrawal of the critter restarts its delay.
static int _item_wd_clear_all(Object *owner, void *data)
{
    AddictionEvent *event = (AddictionEvent *)data;
    if (_wd_obj == nullptr || owner != _wd_obj || event == nullptr
        || drugGetGvar(event->drugPid) != _wd_gvar) {
        return 0;
    }
    // A record with start 0 is waiting to end a withdrawal that has already begun. The new dose
    // relieves it, so the perk effect comes off before the delay starts again.
    if (event->start == 0) {
        withdrawalEnd(owner, event->perk);
    }
    drugQueueWithdrawal(owner, 1, event->drugPid, event->perk,
        drugDelay((long long)_wd_onset * TICKS_PER_GAME_MINUTE));
    // With the critter cleared, the first test fails for the rest of the pass. That also keeps the
    // record queued just above from being taken for another match.
    _wd_obj = nullptr;
    return 1;
}

// Counts queued records, not doses taken: one dose can queue two, so a limit of 4 may be reached
// by two doses. Records loaded from a save carry pid -1 and are not counted.
static int drugCountPendingDoses(Object *critter, int pid)
{
    int count = 0;
    for (void *data = queueFindFirstEvent(critter, EVENT_TYPE_DRUG_EFFECT); data != nullptr;
         data = queueFindNextEvent(critter, EVENT_TYPE_DRUG_EFFECT)) {
        if (((DrugDoseEvent *)data)->drugPid == pid) {
            count++;
        }
    }
    return count;
}

// Trait and perks bear on the player alone. A chance of 60 doubles to 120 for the prone trait, is
// halved to 60 by the resistant one and to 30 by the perk. Doubling comes first, so less is lost
// to rounding.
static int drugAddictionChance(Object *critter, int chance)
{
    if (critter != gDude) {
        return chance;
    }
    if (traitIsSelected(TRAIT_ADDICTION_PRONE)) {
        chance = itemClampToInt(2LL * chance);
    }
    if (traitIsSelected(TRAIT_DRUG_RESISTANT)) {
        chance /= 2;
    }
    if (perkGetRank(critter, PERK_ADDICTION_RESISTANT) > 0) {
        chance /= 2;
    }
    return chance;
}

// Gives 1 when the drug was taken and -1 for a dead or robotic critter or a missing prototype. The
// item is not used up here; that is left to the caller. In order: the cure, the restart of a
// running withdrawal, the effects now and later, and the roll for addiction.
int _item_d_take_drug(Object *critter, Object *item)
{
    if (critter == nullptr || item == nullptr || critterIsDead(critter)
        || critterGetBodyType(critter) == BODY_TYPE_ROBOTIC) {
        return -1;
    }

    // The cure pid works this way only while the variable of the drug it cures is set, and then it
    // has no other effect. Without that addiction it goes on below like any drug.
    if (item->pid == PID_CURE_DRUG && drugGvarIsSet(drugGetGvar(PID_CURED_DRUG))) {
        if (objectIsCritter(critter)) {
            withdrawalEnd(critter, PERK_CURED_WITHDRAWAL);
        }
        if (critter == gDude) {
            dudeClearAddiction(drugGetGvar(PID_CURED_DRUG));
        }
        return 1;
    }

    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        debugPrint("\nitems: take_drug: no prototype for %d", item->pid);
        return -1;
    }
    // A copy: the calls below may load other prototypes, and a load can free this cache entry.
    const DrugProtoData drugData = proto->item.data.drug;
    const DrugProtoData *drug = &drugData;

    // The callback receives just the owner and the record, so the rest of what it compares is
    // handed over in these statics. They must be set before the pass.
    _wd_obj = critter;
    _wd_gvar = drugGetGvar(item->pid);
    _wd_onset = drug->withdrawalOnset;
    _queue_clear_type(EVENT_TYPE_WITHDRAWAL, _item_wd_clear_all);
    // Cleared again in case nothing matched, so no pointer to the critter outlives the pass.
    _wd_obj = nullptr;

    // Over the limit the effects are withheld, but the roll for addiction below still takes place.
    const AddictiveDrug *row = drugGetRow(item->pid);
    if (row != nullptr && row->doseLimit > 0
        && drugCountPendingDoses(critter, item->pid) >= row->doseLimit) {
        if (critter == gDude) {
            itemShowMessage<DRUG_MESSAGE_SIZE>(MESSAGE_DOSE_LIMIT);
        }
    } else {
        // One dose has up to three parts: the change now and two later ones, with their own delays
        // and amounts, on the same three stats.
        _perform_drug_effect(critter, drug->stat, drug->amount, true);
        _insert_drug_effect(critter, item->pid, drug->duration1, drug->stat, drug->amount1);
        _insert_drug_effect(critter, item->pid, drug->duration2, drug->stat, drug->amount2);
    }

    // Someone already marked addicted gets no second withdrawal on top of the first.
    if (row != nullptr && drugGvarIsSet(row->gvar)) {
        return 1;
    }
    // The roll is 1 to 100, so a chance of 0 never addicts, 25 does so in 25 cases of 100, and 100
    // or more does so every time.
    if (drugAddictionChance(critter, drug->addictionChance) >= randomBetween(1, 100)) {
        drugQueueWithdrawal(critter, 1, item->pid, drug->withdrawalEffect,
            drugDelay((long long)drug->withdrawalOnset * TICKS_PER_GAME_MINUTE));
        if (critter == gDude) {
            if (row != nullptr && row->gvar != -1) {
                gameSetGlobalVar(row->gvar, 1);
            }
            dudeEnableState(DUDE_STATE_ADDICTED);
        }
    }
    return 1;
}

// The delayed part of a dose. It applies the stored amounts without the message for no effect, and
// answers 1 when the critter is dead afterwards, as the effect may have killed it.
int drugEffectEventProcess(Object *critter, void *data)
{
    DrugDoseEvent *event = (DrugDoseEvent *)data;
    if (!objectIsCritter(critter) || event == nullptr) {
        return 0;
    }
    _perform_drug_effect(critter, event->stat, event->amount, false);
    return (critter->data.critter.results & CRITTER_RESULT_DEAD) != 0 ? 1 : 0;
}

// Runs either end of a withdrawal. A start record adds the perk and queues the matching end; an
// end record removes the perk and clears the player's addiction. The drug pid travels through both
// records so that the end finds the right variable.
int withdrawalEventProcess(Object *critter, void *data)
{
    AddictionEvent *event = (AddictionEvent *)data;
    if (event == nullptr) {
        return 0;
    }
    if (event->start != 0) {
        withdrawalStart(critter, event->perk);
        if (!objectIsCritter(critter)) {
            return 0;
        }
        // The player's trait and perk each halve the week: 6048000 ticks become 3024000, and
        // 1512000 with both.
        int length = WITHDRAWAL_LENGTH;
        if (critter == gDude) {
            if (traitIsSelected(TRAIT_ADDICTION_PRONE)) {
                length /= 2;
            }
            if (perkGetRank(critter, PERK_ADDICTION_RESISTANT) > 0) {
                length /= 2;
            }
        }
        drugQueueWithdrawal(critter, 0, event->drugPid, event->perk, length);
    } else {
        // This withdrawal does not pass with time: its end event changes nothing, and the perk
        // stays until _item_d_take_drug handles the cure.
        if (event->perk == PERK_CURED_WITHDRAWAL) {
            return 0;
        }
        withdrawalEnd(critter, event->perk);
        if (critter == gDude) {
            dudeClearAddiction(drugGetGvar(event->drugPid));
        }
    }
    return critter == gDude ? 1 : 0;
}

// Settles a pending dose ahead of its time. The player and party members keep theirs, with answer
// 0; for another critter the stored change is applied at once, so that a drug's after-effect is
// not lost with the record.
int _item_d_clear(Object *critter, void *data)
{
    if (critterIsPartyMember(critter)) {
        return 0;
    }
    DrugDoseEvent *event = (DrugDoseEvent *)data;
    if (objectIsCritter(critter) && event != nullptr) {
        _perform_drug_effect(critter, event->stat, event->amount, false);
    }
    return 1;
}

// The same for withdrawals. A critter outside the party loses the perk if its withdrawal has
// begun; one that has not begun has nothing to undo, and its record is simply done with.
int _item_wd_clear(Object *critter, void *data)
{
    if (critterIsPartyMember(critter)) {
        return 0;
    }
    AddictionEvent *event = (AddictionEvent *)data;
    if (event != nullptr && event->start == 0) {
        withdrawalEnd(critter, event->perk);
    }
    return 1;
}

// Dose record, big-endian: int32 stat[3], int32 amount[3]. Withdrawal record: int32 start,
// int32 drug pid, int32 perk.
int drugEffectEventRead(XFile *stream, void **dataPtr)
{
    DrugDoseEvent *event = (DrugDoseEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return -1;
    }
    // The three stats come before the three amounts, as drugEffectEventWrite puts them out. On a
    // failed read the half-filled record is freed and the caller's pointer stays untouched.
    if (fileReadInt32List(stream, event->stat, DRUG_SLOTS) == -1
        || fileReadInt32List(stream, event->amount, DRUG_SLOTS) == -1) {
        internal_free(event);
        return -1;
    }
    // Not in the record: a loaded dose counts toward no dose limit.
    event->drugPid = -1;
    *dataPtr = event;
    return 0;
}

// The drug pid is not written. Adding it would change the length of the record, and
// drugEffectEventRead would have to follow.
int drugEffectEventWrite(XFile *stream, void *data)
{
    DrugDoseEvent *event = (DrugDoseEvent *)data;
    if (fileWriteInt32List(stream, event->stat, DRUG_SLOTS) == -1
        || fileWriteInt32List(stream, event->amount, DRUG_SLOTS) == -1) {
        return -1;
    }
    return 0;
}

// Hands over a record allocated here, which the caller then owns. With -1 nothing is handed over
// and the memory is already freed.
int withdrawalEventRead(XFile *stream, void **dataPtr)
{
    AddictionEvent *event = (AddictionEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return -1;
    }
    if (fileReadInt32(stream, &(event->start)) == -1
        || fileReadInt32(stream, &(event->drugPid)) == -1
        || fileReadInt32(stream, &(event->perk)) == -1) {
        internal_free(event);
        return -1;
    }
    *dataPtr = event;
    return 0;
}

// The order of the three words is the one withdrawalEventRead expects; swapping two of them would
// still load, with the wrong meaning.
int withdrawalEventWrite(XFile *stream, void *data)
{
    AddictionEvent *event = (AddictionEvent *)data;
    if (fileWriteInt32(stream, event->start) == -1 || fileWriteInt32(stream, event->drugPid) == -1
        || fileWriteInt32(stream, event->perk) == -1) {
        return -1;
    }
    return 0;
}
