#pragma once
// Items and inventories: stacks of identical units, the checked and unchecked adds, removal and
// moves with their hand and translucency rules, the floor drops, the item queries, weight and
// cost, and the item component's life cycle (item.msg, the healing-item pids). Then armour, misc
// items and their powered devices, money, books, explosives with the next explosion's settings,
// and drugs with their delayed effects and withdrawals.
struct Object;
struct XFile;

// Fixed pids the item rules know.
static constexpr int PROTO_ID_MONEY = 41;
static constexpr int PROTO_ID_TRANSLUCENCY_DEVICE_OFF = 54;
static constexpr int PROTO_ID_TRANSLUCENCY_DEVICE_ON = 210;

// itemAttemptAdd answers these besides 0 and -1.
static constexpr int ITEM_ADD_WRONG_BODY = -5;  // a critter of that body type holds nothing
static constexpr int ITEM_ADD_TOO_HEAVY = -6;   // too big for the container, or too heavy
static constexpr int ITEM_SPENT_IN_PLACE = 1;   // itemRemoveSpent: the item stays for the rest

// item.msg, the books (built-in rows, then the korva "BooksFile"), the explosion light switch,
// the reset below and the healing pids. 0, or -1 when item.msg cannot be had.
int itemsInit();
// Radii, explosive damage with the korva overrides, explosion settings, no added explosives.
void itemsReset();
void itemsExit();              // safe after a failed init, safe twice
int itemsLoad(XFile *stream);  // nothing is kept in saves: 0
int itemsSave(XFile *stream);

// Stacks item onto the first identical stack, or appends it; no size or weight checks. 0, or -1
// for a quantity below 1, for an item that is the owner or holds it at any depth, or without
// memory. On a merge the stack's former object is destroyed and item stands for the stack.
int itemAdd(Object *owner, Object *item, int quantity);
// The add with the container size, power cell, body type and carry weight checks: 0, -1,
// ITEM_ADD_WRONG_BODY or ITEM_ADD_TOO_HEAVY.
int itemAttemptAdd(Object *owner, Object *item, int quantity);
// Takes quantity units of the stack item stands for, searching containers first; item is the
// object that leaves (a copy stays for the rest of a stack). 0, or -1.
int itemRemove(Object *owner, Object *item, int quantity);
// Units that leave the world (used up or destroyed) from the stack item stands for. 0: item left
// as itemRemove takes it, and the caller destroys it. ITEM_SPENT_IN_PLACE: no id was left for the
// copy that stands for the rest, so the stack only lost the units and item stays held for the
// rest (the caller keeps it). -1: not held there in that number.
int itemRemoveSpent(Object *owner, Object *item, int quantity);
// A refused add puts the units back into from, or onto the floor under from's holder; -1 then.
int itemMove(Object *from, Object *to, Object *item, int quantity);
int itemMoveForce(Object *from, Object *to, Object *item, int quantity);
int itemMoveAll(Object *from, Object *to);        // 0
int itemMoveAllHidden(Object *from, Object *to);  // 0
int itemDestroyAllHidden(Object *owner);          // 0
// Every unit onto the hex at the critter's elevation, rebuilding its art when it held or wore
// something. 0, or -1 at the first failure (the units dropped so far stay on the floor).
int itemDropAll(Object *critter, int tile);
// One unit of the first stack identical to item, re-added with flags set; null when none.
Object *itemReplace(Object *owner, Object *item, int flags);

int itemGetQuantity(Object *owner, Object *item);  // 0 when not held at any depth
bool itemIsQueued(Object *item);
bool itemIsHidden(Object *item);
// The prototype's item type; ITEM_TYPE_MISC for none, for non-item pids and for pid 383.
int itemGetType(Object *item);
int itemGetMaterial(Object *item);
int itemGetSize(Object *item);          // 0 for none
int itemGetInventoryFid(Object *item);  // -1 for none
char *itemGetName(Object *item);        // the prototype's name
char *itemGetDescription(Object *item);
int itemGetWeight(Object *item);
int objectGetInventoryWeight(Object *object);
int itemGetCost(Object *item);
int objectGetCost(Object *object);  // the contents' worth
bool itemIsHealing(int pid);

int containerGetMaxSize(Object *container);    // 0 for none
int containerGetTotalSize(Object *container);  // the contents' summed size

// The prototype's weapon code for the holder's art; -1 without a weapon.
int weaponGetAnimationCode(Object *weapon);

// The prototype's one-byte sound id; 0 without a weapon.
char weaponGetSoundId(Object *weapon);
// The weapon's damage type, else the attacker's own; 0 without either.
int weaponGetDamageType(Object *attacker, Object *weapon);

// 0 for no critter; 2 for any hand mode of a hand holding something other than a weapon.
int itemGetActionPointCost(Object *critter, int hitMode, bool aiming);

// Armour: the prototype's values; 0 (-1 for the perk and art) for none and for a damage type
// outside 0..6.
int armorGetArmorClass(Object *armor);
int armorGetDamageResistance(Object *armor, int damageType);
int armorGetDamageThreshold(Object *armor, int damageType);
int armorGetPerk(Object *armor);
int armorGetMaleFid(Object *armor);
int armorGetFemaleFid(Object *armor);

// Misc items. Charges live in word 1; a prototype maximum of 0 means no charges. Pids 52/207
// and 54/210 are the two switchable devices (off/on), which spend a charge per trickle (queue
// type 9) while on; 210 makes its holder translucent. Pid 59 opens the automap for a charge.
int miscItemGetMaxCharges(Object *item);            // 0 for none
int miscItemGetCharges(Object *item);               // 0 for none
int miscItemSetCharges(Object *item, int charges);  // capped at the maximum; 0, or -1 for none
int miscItemGetPowerType(Object *item);             // 0 for none
int miscItemGetPowerTypePid(Object *item);          // the power cell's pid, -1 for none
bool miscItemIsConsumable(Object *item);            // the prototype has charges
int miscItemConsumeCharge(Object *item);            // 0, or -1 for none or no charge left
bool miscItemIsOn(Object *item);                    // has charges and a queued trickle
// Must be held (item.msg 9 otherwise) and charged (item.msg 5 for the player); 0 or -1.
int miscItemTurnOn(Object *item);
int miscItemTurnOff(Object *item);  // 0, or -1 for none
// Switches a device on or off, or opens the automap; 0 in every case. The user is not read.
int _item_m_use_charged_item(Object *critter, Object *item);
int miscItemTrickleEventProcess(Object *item, void *data);  // queue type 9; 0
int _item_m_turn_off_from_queue(Object *item, void *data);  // on leaving a map: off, 1

// Money: coin stacks count by quantity; a coin object outside an inventory holds word 1.
int itemGetTotalCaps(Object *owner);  // own stacks and those in containers at any depth
// Adds to the first stack (or a container already holding money, or a new stack), or takes
// from the stacks and then the containers. 0, or -1 when too little is held.
int itemCapsAdjust(Object *owner, int amount);
int itemGetMoney(Object *coin);              // -1 for anything but money
int itemSetMoney(Object *coin, int amount);  // 0, or -1 for anything but money

// The first book row with the pid fills both; false when none has it.
bool booksGetInfo(int pid, int *messageIdPtr, int *skillPtr);

// Explosives: 51 and 85 (armed 206 and 209), then the rows scripts add; the first row wins.
void explosiveAdd(int pid, int armedPid, int minDamage, int maxDamage);
bool explosiveIsExplosive(int pid);
bool explosiveIsActiveExplosive(int pid);
bool explosiveActivate(int *pidPtr);  // the armed pid in place; false (unchanged) otherwise
bool explosiveSetDamage(int pid, int minDamage, int maxDamage);  // 51 and 85 only
// Of an explosive, armed or not; false with the outputs untouched for other pids.
bool explosiveGetDamage(int pid, int *minDamagePtr, int *maxDamagePtr);

// The next explosion's settings, until explosionSettingsReset. The art -1 and the radius -1
// mean no override; the ring is drawn from start up to end (exclusive) within 0..6.
void weaponSetGrenadeExplosionRadius(int radius);
void weaponSetRocketExplosionRadius(int radius);
void explosionGetPattern(int *startPtr, int *endPtr);
void explosionSetPattern(int start, int end);
int explosionGetFrm();
void explosionSetFrm(int fid);
void explosionSetRadius(int radius);
int explosionGetDamageType();
int explosionSetDamageType(int damageType);  // 0, or -1 outside 0..6 (kept)
int explosionGetMaxTargets();
int explosionSetMaxTargets(int count);  // 0, or -1 outside 0..6 (kept)
void explosionSettingsReset();
bool explosionEmitsLight();

// Drugs. The data of a queue event of type 0: the later change of one dose. Its save record
// holds stat and amount (24 bytes), so a loaded event's drug pid is -1.
struct DrugDoseEvent {
    int drugPid;
    int stat[3];  // -1 empty; -2 in slot 0: slot 1's amount is random from slot 0's to its own
    int amount[3];
};

// The data of a queue event of type 2; its save record is the three words (12 bytes).
struct AddictionEvent {
    int start;  // 1 the withdrawal begins, 0 it ends
    int drugPid;
    int perk;
};

// One unit on the critter (what becomes of the unit is the caller's): 1, or -1 for a dead
// critter or one of body type 2.
int _item_d_take_drug(Object *critter, Object *item);
int drugEffectEventProcess(Object *critter, void *data);  // 1 when it left the critter dead
int withdrawalEventProcess(Object *critter, void *data);  // 1 for the player's
// Leaving a map: party members keep theirs; others' changes apply now, their withdrawals end.
int _item_d_clear(Object *critter, void *data);
int _item_wd_clear(Object *critter, void *data);
// The save records, big-endian; 0, or -1 with nothing kept.
int drugEffectEventRead(XFile *stream, void **dataPtr);
int drugEffectEventWrite(XFile *stream, void *data);
int withdrawalEventRead(XFile *stream, void **dataPtr);
int withdrawalEventWrite(XFile *stream, void *data);

// Weapons and ammunition. Hit modes: 0 and 1 the left-hand item's primary and secondary attack,
// 2 and 3 the right-hand item's, 4 punch, 5 kick, 6 and 7 reload the left or right item, 8 to 13
// the further punches and 14 to 19 the further kicks. A primary attack reads the low four bits
// of the weapon prototype's extended flags, every other one the next four: an attack mode 0..8.
enum HitMode {
    HIT_MODE_LEFT_WEAPON_PRIMARY = 0,
    HIT_MODE_LEFT_WEAPON_SECONDARY = 1,
    HIT_MODE_RIGHT_WEAPON_PRIMARY = 2,
    HIT_MODE_RIGHT_WEAPON_SECONDARY = 3,
    HIT_MODE_PUNCH = 4,
    HIT_MODE_KICK = 5,
    HIT_MODE_LEFT_WEAPON_RELOAD = 6,
    HIT_MODE_RIGHT_WEAPON_RELOAD = 7,
    HIT_MODE_FIRST_KICK = 14,  // 14..19; 8..13 are punches
    HIT_MODE_COUNT = 20,
};

enum AttackType {
    ATTACK_TYPE_NONE = 0,
    ATTACK_TYPE_UNARMED = 1,
    ATTACK_TYPE_MELEE = 2,
    ATTACK_TYPE_THROW = 3,
    ATTACK_TYPE_RANGED = 4,
};

static constexpr int PROTO_ID_LIGHT_POWERED_WEAPON = 390;  // recharges from light, takes no ammo
static constexpr int WEAPON_EXT_HEAVY = 0x100;
static constexpr int WEAPON_EXT_TWO_HANDED = 0x200;

// Read by the blast rules. -1: no override for the next blast.
extern int gGrenadeExplosionRadius;
extern int gRocketExplosionRadius;
extern int gExplosionRadius;

Object *critterGetWeaponForHitMode(Object *critter, int hitMode);  // null outside 0..3, 6, 7
int weaponGetAttackTypeForHitMode(Object *weapon, int hitMode);    // unarmed without a weapon
// A SkillId: 3 without a weapon, -1 for attack mode 0; guns by damage type and weight.
int weaponGetSkillForHitMode(Object *weapon, int hitMode);
int weaponGetSkillValue(Object *critter, int hitMode);  // 0 for no critter
int critterGetAnimationForHitMode(Object *critter, int hitMode);
int weaponGetAnimationForHitMode(Object *weapon, int hitMode);
bool weaponIsTwoHanded(Object *weapon);
// The player's crippled arms decide, whoever holds the weapon.
bool dudeIsWeaponDisabled(Object *weapon);

int weaponGetDamageMinMax(Object *weapon, int *minDamagePtr, int *maxDamagePtr);  // 0, or -1
int weaponGetDamage(Object *critter, int hitMode);  // rolls once; 0 for no critter
int weaponGetRange(Object *critter, int hitMode);   // hexes
int weaponGetActionPointCost(Object *critter, int hitMode, bool aiming);  // at least 1 but reloads
bool critterCanAim(Object *critter, int hitMode);

// The prototype's fields; -1 without a weapon.
int weaponGetMinStrengthRequired(Object *weapon);
int weaponGetCriticalFailureType(Object *weapon);
int weaponGetPerk(Object *weapon);
int weaponGetBurstRounds(Object *weapon);
int weaponGetProjectilePid(Object *weapon);
int weaponGetPrimaryActionPointCost(Object *weapon);
int weaponGetSecondaryActionPointCost(Object *weapon);

// An ammo item's box size, any other item's magazine capacity; 0 for none.
int ammoGetCapacity(Object *item);
int ammoGetQuantity(Object *item);                 // rounds; 0 for none
void ammoSetQuantity(Object *item, int quantity);  // capped at the capacity
int ammoGetCaliber(Object *item);                  // of the loaded ammo for a weapon; 0 for none
int weaponGetAmmoTypePid(Object *weapon);          // -1 for none and for other items
// Pid 390 asks for light instead of ammo, showing item.msg 500 when it is too dark.
bool weaponCanBeReloadedWith(Object *weapon, Object *ammo);
int weaponReload(Object *weapon, Object *ammo);  // the rounds left in ammo, or -1
// From the critter's own ammo, the loaded kind first; an emptied box is destroyed. 0, or -1.
int weaponAttemptReload(Object *critter, Object *weapon);
bool weaponCanBeUnloaded(Object *weapon);
// A new off-map object with up to a box of the rounds, or null; the caller places it.
Object *weaponUnload(Object *weapon);
int _item_w_compute_ammo_cost(Object *weapon, int *roundsPtr);  // 0, or -1 for null rounds

// Of the loaded ammo: 0, 0, 1 and 1 without any.
int weaponGetAmmoArmorClassModifier(Object *weapon);
int weaponGetAmmoDamageResistanceModifier(Object *weapon);
int weaponGetAmmoDamageMultiplier(Object *weapon);
int weaponGetAmmoDamageDivisor(Object *weapon);
// Of an ammo item itself: 0 for none.
int ammoGetArmorClassModifier(Object *ammo);
int ammoGetDamageResistanceModifier(Object *ammo);
int ammoGetDamageMultiplier(Object *ammo);
int ammoGetDamageDivisor(Object *ammo);

bool weaponIsGrenade(Object *weapon);
int weaponGetDamageRadius(Object *weapon, int hitMode);  // hexes; 0 for no blast
int weaponGetGrenadeExplosionRadius(Object *weapon);
int weaponGetRocketExplosionRadius(Object *weapon);
