// Input: big-endian words, missing ones 0: the weapon prototype's extended flags, its 16 data
// words and its sound byte; the ammo prototype's 6 words; the weapon's rounds and loaded pid
// (0 and 1 name the two prototypes, anything else is used as it is), the box's rounds and the
// player's combat result flags. The player holds the weapon in its right hand while every
// weapon and ammunition rule reads it for every hit mode.
#include <stdint.h>
#include <stdlib.h>

#include "fuzz_object.h"
#include "fuzz_scratch.h"
#include "item.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "xfile.h"

static constexpr int WEAPON_PID = 1;
static constexpr int AMMO_PID = 2;
static constexpr int WORD_COUNT = 29;

static Object gFuzzDude;
static Object gWeapon;
static Object gAmmo;
// The player's inventory points at this array, so it has to outlive the call; one entry is enough
// for the single weapon.
static InventoryEntry gHands[1];

static void setUp()
{
    const std::string &folder = fuzzScratchFolder();
    const char *const types[PROTO_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
        "misc" };
    for (const char *type : types) {
        std::filesystem::create_directories(folder + "/proto/" + type);
        std::string list = std::string("proto/") + type + "/" + type + ".lst";
        // Only the item list has entries, and their order matches WEAPON_PID 1 and AMMO_PID 2; the
        // other lists are written empty.
        std::string lines =
            type == std::string("items") ? proFixtureList({ "w.pro", "a.pro" }) : "";
        fuzzScratchWrite(list, lines.data(), lines.size());
    }
    if (!xbaseOpen(folder.c_str())) {
        abort();
    }
}

static void writeProto(const char *name, const ProFixture &fixture)
{
    std::vector<unsigned char> bytes = proFixtureBytes(fixture);
    fuzzScratchWrite(std::string("proto/items/") + name, bytes.data(), bytes.size());
}

// Results are thrown away: the point is that each rule can be asked without a crash. The calls
// that change ammunition come last, after the plain reads.
static void readEverything()
{
    // Runs from -1 to past HIT_MODE_COUNT, so the rules also meet hit modes outside their range at
    // both ends.
    for (int hitMode = -1; hitMode <= HIT_MODE_COUNT + 1; hitMode++) {
        for (bool aiming : { false, true }) {
            itemGetActionPointCost(&gFuzzDude, hitMode, aiming);
        }
        weaponGetRange(&gFuzzDude, hitMode);
        weaponGetDamage(&gFuzzDude, hitMode);
        critterCanAim(&gFuzzDude, hitMode);
        critterGetAnimationForHitMode(&gFuzzDude, hitMode);
        weaponGetSkillValue(&gFuzzDude, hitMode);
        weaponGetAttackTypeForHitMode(&gWeapon, hitMode);
        weaponGetSkillForHitMode(&gWeapon, hitMode);
        weaponGetAnimationForHitMode(&gWeapon, hitMode);
        weaponGetDamageRadius(&gWeapon, hitMode);
    }
    dudeIsWeaponDisabled(&gWeapon);
    int minDamage;
    int maxDamage;
    weaponGetDamageMinMax(&gWeapon, &minDamage, &maxDamage);
    int (*const reads[])(Object *) = { weaponGetMinStrengthRequired, weaponGetCriticalFailureType,
        weaponGetPerk, weaponGetBurstRounds, weaponGetProjectilePid, weaponGetAnimationCode,
        weaponGetPrimaryActionPointCost, weaponGetSecondaryActionPointCost, ammoGetCapacity,
        ammoGetQuantity, ammoGetCaliber, weaponGetAmmoTypePid, weaponGetAmmoArmorClassModifier,
        weaponGetAmmoDamageResistanceModifier, weaponGetAmmoDamageMultiplier,
        weaponGetAmmoDamageDivisor, ammoGetArmorClassModifier, ammoGetDamageResistanceModifier,
        ammoGetDamageMultiplier, ammoGetDamageDivisor };
    // Each getter is asked about both objects, so weapon rules also meet an ammo box and
    // ammunition rules a weapon.
    for (auto read : reads) {
        read(&gWeapon);
        read(&gAmmo);
    }
    weaponGetSoundId(&gWeapon);
    weaponIsGrenade(&gWeapon);
    // Works on a copy, so the cost calculation can write to it without touching the weapon; the
    // result later becomes the box's quantity.
    int rounds = gWeapon.data.item.ammoQuantity;
    _item_w_compute_ammo_cost(&gWeapon, &rounds);
    weaponCanBeUnloaded(&gWeapon);
    weaponCanBeReloadedWith(&gWeapon, &gAmmo);
    weaponReload(&gWeapon, &gAmmo);
    weaponAttemptReload(&gFuzzDude, &gWeapon);
    ammoSetQuantity(&gAmmo, rounds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    int words[WORD_COUNT] = {};
    // Takes whole words only: 10 bytes fill words 0 and 1, the last 2 bytes are ignored and the
    // remaining words stay 0.
    for (size_t index = 0; index < WORD_COUNT && index * 4 + 4 <= size; index++) {
        const uint8_t *at = data + index * 4;
        // The high bytes are widened to unsigned before the shift, since a byte of 0x80 or more
        // shifted by 24 does not fit an int. Bytes 00 00 01 02 give 258.
        words[index] = (int)((uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | at[2] << 8 | at[3]);
    }

    ProFixture weapon;
    weapon.pid = WEAPON_PID;
    weapon.subtype = ITEM_TYPE_WEAPON;
    weapon.extendedFlags = words[0];
    // The end pointer is exclusive: words 1 to 16 go in here, and 18 to 23 into the ammo
    // prototype.
    weapon.dataWords.assign(words + 1, words + 17);
    weapon.weaponSoundCode = words[17] & 0xFF;
    writeProto("w.pro", weapon);
    ProFixture ammo;
    ammo.pid = AMMO_PID;
    ammo.subtype = ITEM_TYPE_AMMO;
    ammo.dataWords.assign(words + 18, words + 24);
    writeProto("a.pro", ammo);
    // Drops the prototypes cached from the last input; without this the new files would not be
    // read.
    _proto_remove_all();

    // The objects are static, so they are reset before any field is set; otherwise the last
    // input's rounds and flags would leak into this one.
    fuzzObjectReset(&gFuzzDude, PROTO_DUDE_PID);
    fuzzObjectReset(&gWeapon, WEAPON_PID);
    fuzzObjectReset(&gAmmo, AMMO_PID);
    gDude = &gFuzzDude;
    gWeapon.flags = OBJECT_IN_RIGHT_HAND;
    gWeapon.data.item.ammoQuantity = words[24];
    // Word 0 loads the weapon with the ammo prototype and 1 with the weapon's own pid; any other
    // value, such as 7 or -1, is passed through unchanged.
    gWeapon.data.item.ammoTypePid = words[25] == 0 ? AMMO_PID
        : words[25] == 1                           ? WEAPON_PID
                                                   : words[25];
    gAmmo.data.item.ammoQuantity = words[26];
    gFuzzDude.data.critter.results = words[27];
    // Links both ways: the inventory entry names the weapon, and the weapon's owner names the
    // player.
    gHands[0].item = &gWeapon;
    gHands[0].quantity = 1;
    gFuzzDude.data.inventory.items = gHands;
    gFuzzDude.data.inventory.length = 1;
    gFuzzDude.data.inventory.capacity = 1;
    gWeapon.owner = &gFuzzDude;

    readEverything();
    return 0;
}
