// Prototype lists are text: line N names the .pro file of PID index N; the name ends at the
// first blank. A .pro file is big-endian; offsets in the file:
//   all      0 pid, 4 message id, 8 FID, 12 light radius, 16 light intensity, 20 flags,
//            24 extended flags
//   item     28 script id, 32 item type, 36 material, 40 size, 44 weight, 48 cost,
//            52 inventory FID, 56 sound id (1 byte), 57 the subtype block (words of
//            kItemDataWords; a weapon adds its sound byte); no block for types above 6
//   critter  28 script id, 32 head FID, 36 AI packet, 40 team, 44 critter data (93 words)
//   scenery  28 script id, 32 scenery type, 36 material, 40 sound id (1 byte), 41 the subtype
//            words (kSceneryDataWords)
//   wall     28 script id, 32 material
//   tile, misc: the head alone
// Items, scenery and critters keep those trailing fields after the subtype data in memory.
//
// Object type data in object files, big-endian words: inventory length, capacity, 0; then
// critters: word 0, damage last turn, maneuver, action points, results, AI packet, team,
// who hit me (combat id), hit points, radiation, poison; others: the flags word and the words
// of their type (objectDataRead).
#include "proto.h"

#include <initializer_list>
#include <limits.h>
#include <new>
#include <stdio.h>
#include <string.h>
#include <unordered_map>

#include "art.h"
#include "character_editor.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "game_movie.h"
#include "inventory.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "perk.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "trait.h"
#include "xfile.h"

// Turns a PID into its prototype record, keeps the records read so far in a cache per type, writes
// them back, and moves the type data of placed objects to and from object files. A look-up tries
// the recent slots, then the index, then the blocks, and at last the file, whose record joins the
// cache. The player's record is a static one outside the cache, so whoever may meet the player's
// PID asks protoGetProto. Pointers handed out are borrowed: a later look-up that misses may free
// the oldest block, so fetch again after calls that can look up other protos.
static_assert(sizeof(ItemProto) == 132);
static_assert(sizeof(CritterProto) == 416);
static_assert(sizeof(SceneryProto) == 56);
static_assert(sizeof(WallProto) == 36);
static_assert(sizeof(TileProto) == 28);
static_assert(sizeof(MiscProto) == 28);
static_assert(sizeof(CritterProtoData) == PROTO_CRITTER_DATA_WORDS * 4);
// 72 bytes are 18 words, as many as the longest entry of kItemDataWords. The subtype block is read
// straight into data.words, so an entry longer than the union would write over the material and
// the fields after it.
static_assert(sizeof(ItemProtoData) == 72);
static_assert(sizeof(SceneryProtoData) == 8);

// Scripts address these by byte offset.
static_assert(offsetof(Proto, pid) == 0);
static_assert(offsetof(Proto, messageId) == 4);
static_assert(offsetof(Proto, fid) == 8);
static_assert(offsetof(Proto, lightDistance) == 12);
static_assert(offsetof(Proto, lightIntensity) == 16);
static_assert(offsetof(Proto, flags) == 20);
static_assert(offsetof(Proto, extendedFlags) == 24);
static_assert(offsetof(ItemProto, sid) == 28);
static_assert(offsetof(ItemProto, type) == 32);
static_assert(offsetof(ItemProto, data) == 36);
static_assert(offsetof(ItemProto, material) == 108);
static_assert(offsetof(ItemProto, size) == 112);
static_assert(offsetof(ItemProto, weight) == 116);
static_assert(offsetof(ItemProto, cost) == 120);
static_assert(offsetof(ItemProto, inventoryFid) == 124);
static_assert(offsetof(ItemProto, soundId) == 128);
static_assert(offsetof(ItemProto, data.armor.damageResistance) == 40);
static_assert(offsetof(ItemProto, data.armor.damageThreshold) == 68);
static_assert(offsetof(ItemProto, data.armor.femaleFid) == 104);
static_assert(offsetof(ItemProto, data.drug.withdrawalOnset) == 100);
static_assert(offsetof(ItemProto, data.weapon.minDamage) == 40);
static_assert(offsetof(ItemProto, data.weapon.maxRange1) == 52);
static_assert(offsetof(ItemProto, data.weapon.ammoCapacity) == 96);
// The weapon's block is 16 words, and 36 + 16 * 4 = 100: the sound code lies just behind the
// words, so reading the words leaves it alone and it has to be read by itself.
static_assert(offsetof(ItemProto, data.weapon.soundCode) == 100);
static_assert(offsetof(ItemProto, data.ammo.damageDivisor) == 56);
static_assert(offsetof(ItemProto, data.misc.charges) == 44);
static_assert(offsetof(ItemProto, data.key.keyCode) == 36);
static_assert(offsetof(CritterProto, sid) == 28);
static_assert(offsetof(CritterProto, data) == 32);
static_assert(offsetof(CritterProto, data.baseStats) == 36);
static_assert(offsetof(CritterProto, data.bonusStats) == 176);
static_assert(offsetof(CritterProto, data.skills) == 316);
static_assert(offsetof(CritterProto, data.bodyType) == 388);
static_assert(offsetof(CritterProto, data.damageType) == 400);
// The critter data starts at 32 and takes 93 words, and 32 + 93 * 4 = 404, so these fields follow
// it without a gap. In the file they come before the data instead, so the record cannot be read as
// one run of words.
static_assert(offsetof(CritterProto, headFid) == 404);
static_assert(offsetof(CritterProto, aiPacket) == 408);
static_assert(offsetof(CritterProto, team) == 412);
static_assert(offsetof(SceneryProto, sid) == 28);
static_assert(offsetof(SceneryProto, type) == 32);
static_assert(offsetof(SceneryProto, data) == 36);
static_assert(offsetof(SceneryProto, data.stairs.destinationMap) == 40);
static_assert(offsetof(SceneryProto, material) == 44);
static_assert(offsetof(SceneryProto, field_34) == 48);
static_assert(offsetof(SceneryProto, soundId) == 52);
static_assert(offsetof(WallProto, sid) == 28);
static_assert(offsetof(WallProto, material) == 32);

// Up to 16 protos; blocks are appended, and the oldest block is the first to go.
struct ProtoListExtent {
    // Owned by the block: _proto_load_pid allocates each one and protoListFreeHead frees it along
    // with the block.
    Proto *proto[PROTO_CACHE_BLOCK_SIZE];
    int key[PROTO_CACHE_BLOCK_SIZE];  // each proto's pid when it was cached
    int length;                       // slots used
    ProtoListExtent *next;
};

// A few of the index's answers by the pid's low bits: screens ask for the same items' protos
// many times a frame, and the hash look-up cost more than drawing their labels. Holds only
// what the index gave, so it answers as the index would; emptied whenever the index may change.
static constexpr int PROTO_RECENT_SIZE = 64;

// A null proto marks an empty slot, so clearing the table to zeros empties it whatever pid the
// slots held.
struct ProtoRecent {
    int pid;
    Proto *proto;
};

// The blocks are the cache; the index only spares a hit the walk over them. Scripts may write a
// cached proto's pid, so a hit through the index counts only when the proto still has that pid.
struct ProtoList {
    // Head and tail are both null in an empty list. Blocks join at the tail and leave at the head,
    // so each block before the tail is full; the count in protoLookup relies on that.
    ProtoListExtent *head;
    ProtoListExtent *tail;
    int length;  // blocks
    // Null until the first add, and again when memory for it runs out. Nothing depends on it being
    // there or being complete, since a miss goes on to the walk over the blocks.
    std::unordered_map<int, Proto *> *index;
    ProtoRecent recent[PROTO_RECENT_SIZE];
};

// Words of the item subtype block by item type; a weapon's sound byte follows its words.
static constexpr int kItemDataWords[ITEM_TYPE_COUNT] = { 18, 2, 17, 16, 6, 3, 1 };
// Words of the scenery subtype data by scenery type.
static constexpr int kSceneryDataWords[SCENERY_TYPE_COUNT] = { 2, 2, 2, 1, 1, 1 };

static constexpr unsigned int OBJECT_TRANS_MASK = OBJECT_TRANS_RED | OBJECT_TRANS_NONE
    | OBJECT_TRANS_WALL | OBJECT_TRANS_GLASS | OBJECT_TRANS_STEAM | OBJECT_TRANS_ENERGY;
// A flags word with this value in an object file is taken as 0 by objectDataRead.
static constexpr unsigned int OBJECT_DATA_UNSET = 0xCCCCCCCC;
static constexpr int PROTO_NONE_MESSAGE = 10;
static constexpr int PROTO_LIST_LINE_SIZE = 256;

// Record sizes by object type, used for allocation, so they must agree with the sizes asserted
// above. A 0 means the type has no prototypes, and _proto_load_pid then refuses to load one.
static const size_t _proto_sizes[OBJ_TYPE_COUNT] = { 132, 416, 56, 36, 28, 28, 0, 0, 0, 0, 0 };
static ProtoList _protoLists[PROTO_TYPE_COUNT];
static MessageList _proto_msg_files[PROTO_TYPE_COUNT];
MessageList gProtoMessageList;
static char gProtoNoneFallback[] = "";                // until proto.msg is loaded
static char *gProtoStatNames[PROTO_STAT_NAME_COUNT];  // borrowed from the stats component
static char *gProtoPerkNames[PROTO_PERK_NAME_COUNT];  // borrowed from the perks component
static bool gProtoInitialized;                        // set once the first init has reset the cache
static bool _init_true;  // _proto_dude_init has run: the player's inventory is ours
static int _retval;      // -1 when the last character file failed to load

// Returned wherever a prototype has no text, so callers get a string rather than null. After init
// it holds the text from proto.msg, and protoExit turns it back to the fallback because that list
// is freed.
char *_proto_none_str = gProtoNoneFallback;

// The player's proto at program start; exit puts it back so a later init starts afresh.
static const CritterProto kDudeProtoStart = {
    PROTO_DUDE_PID,
    -1,
    0x1000001,
    0,
    0,
    0x20000000,
    0,
    -1,
    {},
    -1,
    0,
    0,
};

// Static storage, never put in the cache: _proto_remove_all leaves it alone and a pointer to it
// stays good through any look-up.
CritterProto gDudeProto = kDudeProtoStart;

static void protoResetDudeProto();
static void protoListFree(ProtoList *list);
static int protoLookup(int pid, Proto **out);
static bool protoBuildPath(int pid, char *path, size_t size);
static int protoRead(Proto *proto, int type, XFile *stream);
static int protoWrite(Proto *proto, int type, XFile *stream);

int protoInit()
{
    const char *patches = settings.system.master_patches.c_str();
    // Written protos land here; a missing patches folder is made too.
    const char *folders[] = { "%s", "%s\\proto", "%s\\proto\\critters", "%s\\proto\\items" };
    // Parents stand before their subfolders, as a folder can be made only inside one that exists.
    // The result is not looked at, so a folder that is already there does not stop the init.
    for (const char *format : folders) {
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), format, patches);
        compat_mkdir(path);
    }

    // On a first init, or the first after protoExit, the record still holds kDudeProtoStart. A
    // repeated init without an exit finds the last character in it and has to clear that first.
    if (gProtoInitialized) {
        protoResetDudeProto();
    }
    gDudeProto.pid = PROTO_DUDE_PID;
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
    if (gDude != nullptr) {
        gDude->pid = PROTO_DUDE_PID;
        gDude->sid = 1;
    }

    _proto_remove_all();
    // Must be set before _proto_dude_init: that calls _proto_update_init, which refuses to set up
    // an object while this is false.
    gProtoInitialized = true;
    _proto_dude_init("premade\\player.gcd");

    // The lists are all initialised before the first is loaded, so a load that fails half way
    // leaves no list uninitialised behind it.
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        if (!messageListInit(&(_proto_msg_files[type]))) {
            debugPrint("\nError: Initing proto message files!");
            return -1;
        }
    }
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        char path[COMPAT_MAX_PATH];
        // The precision in %.4s keeps at most four letters of the type name, so a name like
        // "scenery" gives game\pro_scen.msg.
        snprintf(path, sizeof(path), "%spro_%.4s%s", "game\\", artGetObjectTypeName(type), ".msg");
        if (!messageListLoad(&(_proto_msg_files[type]), path)) {
            debugPrint("\nError: Loading proto message files!");
            return -1;
        }
    }
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        // The repository is given the address of the list, not a new list, which is why protoExit
        // has to withdraw it before freeing.
        messageListRepositorySetProtoMessageList(type, &(_proto_msg_files[type]));
    }

    // The names are asked for once and kept as pointers. A null name fails the init, so the stats
    // and perks components must have their names ready before this runs.
    for (int stat = 0; stat < PROTO_STAT_NAME_COUNT; stat++) {
        gProtoStatNames[stat] = statGetName(stat);
        if (gProtoStatNames[stat] == nullptr) {
            debugPrint("\nError: Finding stat names!");
            return -1;
        }
    }
    for (int perk = 0; perk < PROTO_PERK_NAME_COUNT; perk++) {
        gProtoPerkNames[perk] = perkGetName(perk);
        if (gProtoPerkNames[perk] == nullptr) {
            debugPrint("\nError: Finding perk names!");
            return -1;
        }
    }

    if (!messageListInit(&gProtoMessageList)) {
        debugPrint("\nError: Initing main proto message file!");
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%sproto.msg", "game\\");
    if (!messageListLoad(&gProtoMessageList, path)) {
        debugPrint("\nError: Loading main proto message file!");
        return -1;
    }
    MessageListItem item;
    _proto_none_str = getmsg(&gProtoMessageList, &item, PROTO_NONE_MESSAGE);
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PROTO, &gProtoMessageList);
    return 0;
}

// Puts the player and the cache back for a new game, in the same order as protoInit: the record
// first, then the empty cache, then the character. The message lists and the stat and perk names
// stay loaded. The player's object also loses its transparency bits here and gets script id -1.
void protoReset()
{
    protoResetDudeProto();
    gDudeProto.pid = PROTO_DUDE_PID;
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
    if (gDude != nullptr) {
        gDude->flags &= ~OBJECT_TRANS_MASK;
        gDude->pid = PROTO_DUDE_PID;
        gDude->sid = -1;
    }
    _proto_remove_all();
    gProtoInitialized = true;
    _proto_dude_init("premade\\player.gcd");
}

void protoExit()
{
    _proto_remove_all();
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        // Withdrawn before the list is freed, so the repository is at no time left with a pointer
        // to a freed list.
        messageListRepositorySetProtoMessageList(type, nullptr);
        messageListFree(&(_proto_msg_files[type]));
    }
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PROTO, nullptr);
    messageListFree(&gProtoMessageList);
    _proto_none_str = gProtoNoneFallback;
    gDudeProto = kDudeProtoStart;
    gProtoInitialized = false;
    // Cleared so that the first _proto_dude_init after a new init does not try to free an
    // inventory from before the exit.
    _init_true = false;
    _retval = 0;
}

// 0 for a type outside the table, so a caller must take 0 as "no such record" and not as a size to
// allocate.
size_t proto_size(int type)
{
    return type >= 0 && type < OBJ_TYPE_COUNT ? _proto_sizes[type] : 0;
}

// Has to run before a proto is freed or the index changes. protoLookup reads the pid through the
// slot's pointer, so a slot that outlived its proto would make it read freed memory.
static void protoListForgetRecent(ProtoList *list)
{
    memset(list->recent, 0, sizeof(list->recent));
}

// Frees the oldest block with its protos; the list must not be empty. Pointers that callers still
// hold to those protos are dead afterwards.
static void protoListFreeHead(ProtoList *list)
{
    protoListForgetRecent(list);
    ProtoListExtent *extent = list->head;
    for (int index = 0; index < extent->length; index++) {
        if (list->index != nullptr) {
            // Searched by the key kept at caching time, not by the proto's present pid. If a
            // script changed a pid from 10 to 20, the entry is still under 10, and looking under
            // 20 would leave an entry pointing at freed memory.
            auto it = list->index->find(extent->key[index]);
            // The entry may by now belong to another proto with the same key, cached later in
            // another block. That one lives on, so its entry must stay.
            if (it != list->index->end() && it->second == extent->proto[index]) {
                list->index->erase(it);
            }
        }
        internal_free(extent->proto[index]);
    }
    list->head = extent->next;
    // With the last block gone the tail would point at freed memory; null makes the next add start
    // a new block.
    if (list->head == nullptr) {
        list->tail = nullptr;
    }
    list->length--;
    internal_free(extent);
}

static void protoListFree(ProtoList *list)
{
    while (list->head != nullptr) {
        protoListFreeHead(list);
    }
    // Deleted after the blocks, since protoListFreeHead still takes entries out of it. Both it and
    // the blocks are made again on demand, so the list can be used at once.
    delete list->index;
    list->index = nullptr;
    protoListForgetRecent(list);
}

// Takes over the proto on 0. On -1, when a new block cannot be allocated, the proto still belongs
// to the caller, who has to free it.
static int protoListAdd(ProtoList *list, Proto *proto)
{
    // The index may take a new answer for this pid.
    protoListForgetRecent(list);
    // Only the tail is ever filled. With 16 protos in it, the seventeenth opens a second block,
    // and the first is not touched again until it is freed.
    if (list->tail == nullptr || list->tail->length == PROTO_CACHE_BLOCK_SIZE) {
        ProtoListExtent *extent = (ProtoListExtent *)internal_malloc(sizeof(*extent));
        if (extent == nullptr) {
            return -1;
        }
        extent->length = 0;
        extent->next = nullptr;
        if (list->tail != nullptr) {
            list->tail->next = extent;
        } else {
            list->head = extent;
        }
        list->tail = extent;
        list->length++;
    }
    if (list->index == nullptr) {
        list->index = new (std::nothrow) std::unordered_map<int, Proto *>();
    }
    if (list->index != nullptr) {
        try {
            // The walk finds the first of equal pids: an entry already made stays while valid.
            auto [it, added] = list->index->try_emplace(proto->pid, proto);
            // The entry that is already there points at a proto whose pid was changed since. It
            // can no longer answer for this key, so the new proto takes its place.
            if (!added && it->second->pid != proto->pid) {
                it->second = proto;
            }
        } catch (const std::bad_alloc &) {
            // Out of memory for an entry costs speed, not the proto: look-ups walk the blocks
            // instead. The next add may start a new index without the older protos, and the walk
            // still finds those.
            delete list->index;
            list->index = nullptr;
        }
    }
    // The key is taken now, while it equals the one the index was given. The length goes up only
    // on the next line, once both arrays hold the new entry.
    list->tail->key[list->tail->length] = proto->pid;
    list->tail->proto[list->tail->length++] = proto;
    return 0;
}

// Frees the cached protos of every type. Any pointer got from a look-up before this is dead,
// except the one to the player's record.
void _proto_remove_all()
{
    for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
        protoListFree(&(_protoLists[type]));
    }
}

// The cache and the files; the player's PID has no list line, so it is never found here.
static int protoLookup(int pid, Proto **out)
{
    *out = nullptr;
    int type = pidGetType(pid);
    if (pid == -1 || type >= PROTO_TYPE_COUNT) {
        return -1;
    }

    ProtoList *list = &(_protoLists[type]);
    // The low six bits choose the slot: pids with indexes 5 and 69 both fall on slot 5, and the
    // later answer pushes out the earlier. The pid is kept in the slot to tell the two apart. Each
    // type has its own table, so types do not compete.
    ProtoRecent *recent = &(list->recent[pid & (PROTO_RECENT_SIZE - 1)]);
    // The slot's pid shows that the answer was for this question; the proto's own pid shows that
    // it still holds. A changed pid fails the second test and the search goes on.
    if (recent->proto != nullptr && recent->pid == pid && recent->proto->pid == pid) {
        *out = recent->proto;
        return 0;
    }
    if (list->index != nullptr) {
        auto it = list->index->find(pid);
        if (it != list->index->end() && it->second->pid == pid) {
            *out = it->second;
            *recent = { pid, it->second };
            return 0;
        }
    }
    // Reached without an index, or when the index has no valid entry. A proto whose pid was
    // changed from 10 to 20 is found here under 20; asking for 10 finds nothing and reads the file
    // again.
    for (ProtoListExtent *extent = list->head; extent != nullptr; extent = extent->next) {
        for (int index = 0; index < extent->length; index++) {
            if (extent->proto[index]->pid == pid) {
                *out = extent->proto[index];
                return 0;
            }
        }
    }

    // Blocks before the tail are full, so three blocks with 5 protos in the last hold 2 * 16 + 5 =
    // 37. Trimming comes before the load, so the new proto cannot be among those freed; one block
    // goes at a time, and only on a miss.
    if (list->tail != nullptr
        && (list->length - 1) * PROTO_CACHE_BLOCK_SIZE + list->tail->length > PROTO_CACHE_MAX) {
        protoListFreeHead(list);
    }
    return _proto_load_pid(pid, out);
}

int protoGetProto(int pid, Proto **out)
{
    // The player's record is a CritterProto behind a Proto pointer, so only the common head and
    // the critter fields may be used through it.
    if (pid == PROTO_DUDE_PID) {
        *out = (Proto *)&gDudeProto;
        return 0;
    }
    return protoLookup(pid, out);
}

// A worn armour's art number becomes its wearer's art; -1 leaves the wearer's own.
static bool protoArmorArtExists(int number)
{
    // The range is tested before the FID is built: a number above FID_INDEX_MASK does not fit the
    // index part of a FID, so it could not name the art it was meant for.
    return number == -1
        || (number >= 0 && number <= FID_INDEX_MASK
            && objectFidHasArt(buildFid(OBJ_TYPE_CRITTER, number, 0, 0, 0)));
}

// Null when the word at the offset may take the value, else a short name for what is refused. It
// only judges and writes nothing. The four bytes at the offset must lie inside the record, whose
// size depends on its type.
const char *protoWordRefusal(const Proto *proto, int offset, int value)
{
    int current;
    memcpy(&current, (const unsigned char *)proto + offset, sizeof(current));
    // Writing back the same value changes nothing, so it passes even for the fields refused below,
    // including an FID whose art is missing.
    if (value == current) {
        return nullptr;
    }

    int type = pidGetType(proto->pid);
    if (offset == (int)offsetof(Proto, pid)) {
        return "pid";
    }
    if (offset == (int)offsetof(Proto, fid)) {
        return objectFidHasArt(value) ? nullptr : "art";
    }
    if (type == PROTO_TYPE_ITEM) {
        // The item type tells which subtype the data block is read as. Changed alone, it would
        // leave, say, armour words to be taken as weapon words.
        if (offset == (int)offsetof(ItemProto, type)) {
            return "item type";
        }
        // The subtypes share the same bytes, so these offsets are armour art only in an armour
        // record; for other item types the same words carry something else and are not tested
        // here.
        bool armorArt = offset == (int)offsetof(ItemProto, data.armor.maleFid)
            || offset == (int)offsetof(ItemProto, data.armor.femaleFid);
        if (armorArt && proto->item.type == ITEM_TYPE_ARMOR && !protoArmorArtExists(value)) {
            return "armour art";
        }
    }
    if (type == PROTO_TYPE_SCENERY && offset == (int)offsetof(SceneryProto, type)) {
        return "scenery type";
    }
    return nullptr;
}

// Finds the file name for a PID by reading the list from its start. The out buffer must have room
// for PROTO_LIST_LINE_SIZE characters, as the name is copied without a length. On -1 it is left as
// it was.
int _proto_list_str(int pid, char *out)
{
    int type = pidGetType(pid);
    if (pid == -1 || out == nullptr || type >= PROTO_TYPE_COUNT) {
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%sproto\\%s\\%s.lst", _cd_path_base, artGetObjectTypeName(type),
        artGetObjectTypeName(type));
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return -1;
    }

    int wanted = pidGetIndex(pid);
    // Lines count from 1, like the indexes: index 3 takes the third line. Index 0 matches no line,
    // so the loop runs to the end of the file and the answer is -1.
    int line = 1;
    char buffer[PROTO_LIST_LINE_SIZE];
    bool found = false;
    while (fileReadString(buffer, sizeof(buffer), stream) != nullptr) {
        if (line == wanted) {
            found = true;
            break;
        }
        line++;
    }
    fileClose(stream);
    if (!found) {
        return -1;
    }

    // A line like "a.pro  note" is cut to "a.pro". A name with no blank after it still has its
    // line end, which the second cut removes; left in, it would become part of the path.
    buffer[strcspn(buffer, " ")] = '\0';
    buffer[strcspn(buffer, "\r\n")] = '\0';
    strcpy(out, buffer);
    return 0;
}

// "proto\<type>\<list entry>"; false when the entry is missing or would leave the folder.
static bool protoBuildPath(int pid, char *path, size_t size)
{
    char name[PROTO_LIST_LINE_SIZE];
    if (_proto_list_str(pid, name) == -1) {
        return false;
    }
    if (!compat_path_is_confined(name)) {
        debugPrint("\nError: proto list entry \"%s\" leaves its folder!\n", name);
        return false;
    }
    int length = snprintf(
        path, size, "%sproto\\%s\\%s", _cd_path_base, artGetObjectTypeName(pidGetType(pid)), name);
    // snprintf reports the length it wanted, so a path that did not fit is seen here. A cut path
    // must not be used, since it could name a different file.
    return length >= 0 && (size_t)length < size;
}

// Reads the file without looking in the cache first; protoLookup does that before it calls. Called
// directly for a cached pid, it adds a second copy. The cache owns the result, so the caller must
// not free it.
int _proto_load_pid(int pid, Proto **out)
{
    *out = nullptr;
    char path[COMPAT_MAX_PATH];
    if (pid == -1 || !protoBuildPath(pid, path, sizeof(path))) {
        return -1;
    }

    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("\nError: Can't fopen proto!\n");
        return -1;
    }

    int type = pidGetType(pid);
    size_t size = proto_size(type);
    // Allocated at the size of its type, not of the whole union: a tile gets 28 bytes where a
    // critter gets 416. Touching another type's fields through the pointer would go past the end.
    Proto *proto = size != 0 ? (Proto *)internal_malloc(size) : nullptr;
    if (proto == nullptr) {
        fileClose(stream);
        return -1;
    }
    // A record whose subtype has no block keeps zeros there.
    memset(proto, 0, size);

    // A half-read record must not be cached: the next lookup would take it as valid.
    int rc = protoRead(proto, type, stream);
    fileClose(stream);
    if (rc == -1) {
        debugPrint("\nError: Can't read proto file %s!\n", path);
        internal_free(proto);
        return -1;
    }

    if (protoListAdd(&(_protoLists[type]), proto) == -1) {
        internal_free(proto);
        return -1;
    }
    *out = proto;
    return 0;
}

// Where a write of the path landed: in the first folder of the search path holding it (writes
// go to the first folder that takes them), else the path as given. False when it is nowhere.
static bool protoFindWrittenFile(const char *path, char *found, size_t size)
{
    for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
        if (node->isDbase) {
            continue;
        }
        // An empty folder path stands for the path as given. Joining it with a separator would put
        // a backslash in front and make the path start at the root.
        int length = node->path[0] == '\0' ? snprintf(found, size, "%s", path)
                                           : snprintf(found, size, "%s\\%s", node->path, path);
        if (length >= 0 && (size_t)length < size && compat_access(found, 0) == 0) {
            return true;
        }
    }
    int length = snprintf(found, size, "%s", path);
    return length >= 0 && (size_t)length < size && compat_access(found, 0) == 0;
}

// The record goes to a temporary file beside the prototype's, which takes its place only once
// it is whole: a failed write leaves the last good file, never a cut one.
int _proto_save_pid(int pid)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    char temporaryPath[COMPAT_MAX_PATH];
    if (!protoBuildPath(pid, path, sizeof(path))
        || snprintf(temporaryPath, sizeof(temporaryPath), "%s.tmp", path)
            >= (int)sizeof(temporaryPath)) {
        return -1;
    }
    XFile *stream = fileOpen(temporaryPath, "wb");
    if (stream == nullptr) {
        debugPrint("\nError: proto_save_pid: can't open %s to write", temporaryPath);
        return -1;
    }
    bool written = protoWrite(proto, pidGetType(pid), stream) == 0;
    // The close stands first so that it runs even after a failed write; the other way round, the
    // short circuit would leave the stream open. A failed close counts too, since buffered data
    // may be written only then.
    written = fileClose(stream) == 0 && written;

    char temporaryFile[COMPAT_MAX_PATH];
    // Looked for even when the write failed, because the cut temporary file must be found to be
    // removed.
    if (!protoFindWrittenFile(temporaryPath, temporaryFile, sizeof(temporaryFile))) {
        debugPrint("\nError: proto_save_pid: %s written nowhere", temporaryPath);
        return -1;
    }
    // The prototype's file sits where its temporary file landed.
    char file[COMPAT_MAX_PATH];
    // The found file is a folder prefix plus the temporary path, so the difference in length is
    // the prefix with its separator. For the folder "data" that is 5, and "data\" goes in front of
    // the prototype's path; without a prefix it is 0.
    size_t folderLength = strlen(temporaryFile) - strlen(temporaryPath);
    bool placed = written
        && snprintf(file, sizeof(file), "%.*s%s", (int)folderLength, temporaryFile, path)
            < (int)sizeof(file)
        && compat_rename(temporaryFile, file) == 0;
    if (!placed) {
        compat_remove(temporaryFile);
        debugPrint("\nError: proto_save_pid: %s not written, the last file kept", path);
        return -1;
    }
    return 0;
}

// Reads in the order of the list and stops at the first failure: the fields before it are already
// changed, the later ones are not. A caller must treat the whole record as unusable after -1.
static int protoReadWords(XFile *stream, std::initializer_list<int *> fields)
{
    for (int *field : fields) {
        if (fileReadInt32(stream, field) == -1) {
            return -1;
        }
    }
    return 0;
}

static int protoWriteWords(XFile *stream, std::initializer_list<int> values)
{
    for (int value : values) {
        if (fileWriteInt32(stream, value) == -1) {
            return -1;
        }
    }
    return 0;
}

// Seven words, 28 bytes, the same for each type. protoWriteHead lists the same fields and the two
// orders must stay alike, or saved files would read back with their fields swapped.
static int protoReadHead(Proto *proto, XFile *stream)
{
    return protoReadWords(stream,
        { &(proto->pid), &(proto->messageId), &(proto->fid), &(proto->lightDistance),
            &(proto->lightIntensity), &(proto->flags), &(proto->extendedFlags) });
}

static int protoWriteHead(Proto *proto, XFile *stream)
{
    return protoWriteWords(stream,
        { proto->pid, proto->messageId, proto->fid, proto->lightDistance, proto->lightIntensity,
            proto->flags, proto->extendedFlags });
}

// The type may come straight from a file, so it is checked before it indexes the table. An unknown
// type gives 0 words, and the record is then read without a subtype block and not refused.
static int protoItemDataWords(int type)
{
    return type >= 0 && type < ITEM_TYPE_COUNT ? kItemDataWords[type] : 0;
}

static int protoSceneryDataWords(int type)
{
    return type >= 0 && type < SCENERY_TYPE_COUNT ? kSceneryDataWords[type] : 0;
}

// The layout follows the type passed in, taken from the PID that was asked for, not from the pid
// just read from the file. On -1 the record is partly filled and the caller discards it.
static int protoRead(Proto *proto, int type, XFile *stream)
{
    if (protoReadHead(proto, stream) == -1) {
        return -1;
    }

    switch (type) {
        case PROTO_TYPE_ITEM: {
            ItemProto *item = &(proto->item);
            // The order of the conditions matters: the first read fills item->type, and only then
            // does the last one use it to find the length of the block. Put before it, the block's
            // length would come from the zeroed record.
            if (protoReadWords(stream,
                    { &(item->sid), &(item->type), &(item->material), &(item->size),
                        &(item->weight), &(item->cost), &(item->inventoryFid) })
                    == -1
                || fileReadUInt8(stream, &(item->soundId)) == -1
                || fileReadInt32List(stream, item->data.words, protoItemDataWords(item->type))
                    == -1) {
                return -1;
            }
            if (item->type == ITEM_TYPE_WEAPON) {
                return fileReadUInt8(stream, &(item->data.weapon.soundCode));
            }
            return 0;
        }
        case PROTO_TYPE_CRITTER: {
            CritterProto *critter = &(proto->critter);
            if (protoReadWords(stream,
                    { &(critter->sid), &(critter->headFid), &(critter->aiPacket),
                        &(critter->team) })
                == -1) {
                return -1;
            }
            return protoCritterDataRead(stream, &(critter->data));
        }
        case PROTO_TYPE_SCENERY: {
            SceneryProto *scenery = &(proto->scenery);
            // Scenery types with one word leave the second at 0, so the unused half of the subtype
            // data is zero in memory.
            int words[2] = { 0, 0 };
            if (protoReadWords(stream, { &(scenery->sid), &(scenery->type), &(scenery->material) })
                    == -1
                || fileReadUInt8(stream, &(scenery->soundId)) == -1
                || fileReadInt32List(stream, words, protoSceneryDataWords(scenery->type)) == -1) {
                return -1;
            }
            // The two stairs fields span the whole 8-byte subtype data, so both words are stored
            // through them whatever the scenery type is. Other types get at the same bytes by
            // their own names.
            scenery->data.stairs.destination = words[0];
            scenery->data.stairs.destinationMap = words[1];
            return 0;
        }
        case PROTO_TYPE_WALL:
            return protoReadWords(stream, { &(proto->wall.sid), &(proto->wall.material) });
        case PROTO_TYPE_TILE:
        case PROTO_TYPE_MISC:
            return 0;
    }
    return -1;
}

// The mirror of protoRead: same fields, same order, same lengths from the same tables. A change to
// one needs the same change in the other, or saved files no longer load.
static int protoWrite(Proto *proto, int type, XFile *stream)
{
    if (protoWriteHead(proto, stream) == -1) {
        return -1;
    }

    switch (type) {
        case PROTO_TYPE_ITEM: {
            ItemProto *item = &(proto->item);
            if (protoWriteWords(stream,
                    { item->sid, item->type, item->material, item->size, item->weight, item->cost,
                        item->inventoryFid })
                    == -1
                || fileWriteUInt8(stream, item->soundId) == -1
                || fileWriteInt32List(stream, item->data.words, protoItemDataWords(item->type))
                    == -1) {
                return -1;
            }
            if (item->type == ITEM_TYPE_WEAPON) {
                return fileWriteUInt8(stream, item->data.weapon.soundCode);
            }
            return 0;
        }
        case PROTO_TYPE_CRITTER: {
            CritterProto *critter = &(proto->critter);
            if (protoWriteWords(
                    stream, { critter->sid, critter->headFid, critter->aiPacket, critter->team })
                == -1) {
                return -1;
            }
            return protoCritterDataWrite(stream, &(critter->data));
        }
        case PROTO_TYPE_SCENERY: {
            SceneryProto *scenery = &(proto->scenery);
            int words[2] = { scenery->data.stairs.destination,
                scenery->data.stairs.destinationMap };
            if (protoWriteWords(stream, { scenery->sid, scenery->type, scenery->material }) == -1
                || fileWriteUInt8(stream, scenery->soundId) == -1
                || fileWriteInt32List(stream, words, protoSceneryDataWords(scenery->type)) == -1) {
                return -1;
            }
            return 0;
        }
        case PROTO_TYPE_WALL:
            return protoWriteWords(stream, { proto->wall.sid, proto->wall.material });
        case PROTO_TYPE_TILE:
        case PROTO_TYPE_MISC:
            return 0;
    }
    return -1;
}

// Message (message id + offset) of the type's message file.
static char *protoGetText(int pid, int offset, bool playerCase)
{
    Proto *proto;
    // With playerCase false the player's PID finds nothing and the answer is the "none" text.
    // protoGetMessage passes true; protoGetDescription does not, so the player has no description
    // here.
    int rc = playerCase ? protoGetProto(pid, &proto) : protoLookup(pid, &proto);
    // The message id comes from the file: an id at the top of the range has no texts.
    if (rc == -1 || proto->messageId == -1 || proto->messageId > INT_MAX - offset) {
        return _proto_none_str;
    }
    MessageListItem item;
    item.number = proto->messageId + offset;
    if (!messageListGetItem(&(_proto_msg_files[pidGetType(pid)]), &item)) {
        return _proto_none_str;
    }
    return item.text;
}

// The player's name comes from the character and not from a message file, so it is caught before
// the prototype is looked up.
char *protoGetName(int pid)
{
    if (pid == PROTO_DUDE_PID) {
        return critterGetName(gDude);
    }
    return protoGetText(pid, 0, false);
}

char *protoGetDescription(int pid)
{
    return protoGetText(pid, 1, false);
}

char *protoGetMessage(int pid, int n)
{
    return protoGetText(pid, n, true);
}

// Members 0..7, which every type but tiles has; false for any other member.
static bool protoGetHeadMember(
    Proto *proto, int pid, int member, ProtoDataMemberValue *value, int *kind)
{
    *kind = PROTO_DATA_MEMBER_TYPE_INT;
    switch (member) {
        case 0:
            value->integerValue = proto->pid;
            return true;
        case 1:
            // Asked by pid and not taken from the record, so the player's PID gives the
            // character's name.
            value->stringValue = protoGetName(pid);
            *kind = PROTO_DATA_MEMBER_TYPE_STRING;
            return true;
        case 2:
            value->stringValue = protoGetDescription(pid);
            *kind = PROTO_DATA_MEMBER_TYPE_STRING;
            return true;
        case 3:
            value->integerValue = proto->fid;
            return true;
        case 4:
            value->integerValue = proto->lightDistance;
            return true;
        case 5:
            value->integerValue = proto->lightIntensity;
            return true;
        case 6:
            value->integerValue = proto->flags;
            return true;
        case 7:
            value->integerValue = proto->extendedFlags;
            return true;
    }
    return false;
}

// The members of each type after the head; null entries are not members.
static const int *protoTypeMember(Proto *proto, int type, int member)
{
    // The numbers differ between types and have gaps: 11 is the material of items and scenery but
    // the body type of critters, and a wall's material is 9. A gap, such as 10 for items, gives
    // null, and so do tiles and misc.
    switch (type) {
        case PROTO_TYPE_ITEM:
            switch (member) {
                case 8:
                    return &(proto->item.sid);
                case 9:
                    return &(proto->item.type);
                case 11:
                    return &(proto->item.material);
                case 12:
                    return &(proto->item.size);
                case 13:
                    return &(proto->item.weight);
                case 14:
                    return &(proto->item.cost);
                case 15:
                    return &(proto->item.inventoryFid);
            }
            return nullptr;
        case PROTO_TYPE_CRITTER:
            switch (member) {
                case 8:
                    return &(proto->critter.sid);
                case 10:
                    return &(proto->critter.headFid);
                case 11:
                    return &(proto->critter.data.bodyType);
            }
            return nullptr;
        case PROTO_TYPE_SCENERY:
            switch (member) {
                case 8:
                    return &(proto->scenery.sid);
                case 9:
                    return &(proto->scenery.type);
                case 11:
                    return &(proto->scenery.material);
            }
            return nullptr;
        case PROTO_TYPE_WALL:
            switch (member) {
                case 8:
                    return &(proto->wall.sid);
                case 9:
                    return &(proto->wall.material);
            }
            return nullptr;
    }
    return nullptr;
}

// Returns the kind of the value, which tells the caller which field of it to read, or -1 when
// there is no prototype. An unknown member is reported but still answers as an integer and leaves
// value untouched, so set it before the call.
int protoGetDataMember(int pid, int member, ProtoDataMemberValue *value)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return -1;
    }

    int type = pidGetType(pid);
    int kind;
    // Tiles skip the head members, so even member 0 of a tile ends up as an unknown member below.
    if (type != PROTO_TYPE_TILE && protoGetHeadMember(proto, pid, member, value, &kind)) {
        return kind;
    }

    // A non-weapon keeps the caller's value: scripts ask every item for its range.
    if (type == PROTO_TYPE_ITEM && member == 555) {
        if (proto->item.type == ITEM_TYPE_WEAPON) {
            value->integerValue = proto->item.data.weapon.maxRange1;
        }
        return PROTO_DATA_MEMBER_TYPE_INT;
    }

    const int *field = protoTypeMember(proto, type, member);
    if (field == nullptr) {
        debugPrint("\n\tError: Unimp'd data member in member in proto_data_member!");
        return PROTO_DATA_MEMBER_TYPE_INT;
    }
    value->integerValue = *field;
    return PROTO_DATA_MEMBER_TYPE_INT;
}

// The flag allows it for any type; containers can be used without it. A missing prototype answers
// 0.
int _proto_action_can_use(int pid)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return 0;
    }
    if ((proto->extendedFlags & PROTO_EXT_CAN_USE) != 0) {
        return 1;
    }
    return pidGetType(pid) == PROTO_TYPE_ITEM && proto->item.type == ITEM_TYPE_CONTAINER;
}

// As above with its own flag, and with drugs as the item type that needs none.
int _proto_action_can_use_on(int pid)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return 0;
    }
    if ((proto->extendedFlags & PROTO_EXT_CAN_USE_ON) != 0) {
        return 1;
    }
    return pidGetType(pid) == PROTO_TYPE_ITEM && proto->item.type == ITEM_TYPE_DRUG;
}

int _proto_action_can_talk_to(int pid)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return 0;
    }
    if (pidGetType(pid) == PROTO_TYPE_CRITTER) {
        return 1;
    }
    return (proto->extendedFlags & PROTO_EXT_CAN_TALK_TO) != 0;
}

// Only items can be picked up. Containers need the flag, since some are fixed in place; other
// items go without it.
int _proto_action_can_pickup(int pid)
{
    if (pidGetType(pid) != PROTO_TYPE_ITEM) {
        return 0;
    }
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return 0;
    }
    if (proto->item.type == ITEM_TYPE_CONTAINER) {
        return (proto->extendedFlags & PROTO_EXT_CAN_PICKUP) != 0;
    }
    return 1;
}

static bool objectIsExitGrid(Object *obj)
{
    return obj->pid >= OBJECT_PID_EXIT_GRID_FIRST && obj->pid <= OBJECT_PID_EXIT_GRID_LAST;
}

// Clears the inventory fields as well, without freeing what they hold. An object with items must
// have its inventory freed first, as _proto_dude_init does.
int objectDataReset(Object *obj)
{
    memset(&(obj->data), 0, sizeof(obj->data));
    return 0;
}

// Gives a new object the starting values of its prototype. The data is cleared before the look-up,
// so on a missing prototype the object stays zeroed. Types without a case, such as armour or
// walls, keep just the zeros.
int _proto_update_init(Object *obj)
{
    if (!gProtoInitialized || obj == nullptr || obj->pid == -1) {
        return -1;
    }

    objectDataReset(obj);

    Proto *proto;
    if (protoGetProto(obj->pid, &proto) == -1) {
        return -1;
    }

    switch (pidGetType(obj->pid)) {
        case PROTO_TYPE_CRITTER: {
            CritterObjectData *critter = &(obj->data.critter);
            _combat_data_init(obj);
            critter->hitPoints = critterGetStat(obj, STAT_MAXIMUM_HIT_POINTS);
            critter->ap = critterGetStat(obj, STAT_MAXIMUM_ACTION_POINTS);
            critterUpdateDerivedStats(obj);
            critter->whoHitMe = nullptr;
            // The derived stats may have moved the proto: fetch it again.
            if (protoGetProto(obj->pid, &proto) == 0) {
                critter->aiPacket = proto->critter.aiPacket;
                critter->team = proto->critter.team;
            }
            break;
        }
        case PROTO_TYPE_ITEM: {
            ItemObjectData *item = &(obj->data.item);
            switch (proto->item.type) {
                case ITEM_TYPE_WEAPON:
                    item->ammoQuantity = proto->item.data.weapon.ammoCapacity;
                    item->ammoTypePid = proto->item.data.weapon.ammoTypePid;
                    break;
                case ITEM_TYPE_AMMO:
                    item->ammoQuantity = proto->item.data.ammo.quantity;
                    break;
                case ITEM_TYPE_MISC:
                    item->charges = proto->item.data.misc.charges;
                    break;
                case ITEM_TYPE_KEY:
                    item->keyCode = proto->item.data.key.keyCode;
                    break;
            }
            break;
        }
        case PROTO_TYPE_SCENERY: {
            SceneryObjectData *scenery = &(obj->data.scenery);
            switch (proto->scenery.type) {
                case SCENERY_TYPE_DOOR:
                    scenery->doorFlags = proto->scenery.data.door.openFlags;
                    break;
                case SCENERY_TYPE_STAIRS:
                    scenery->destinationBuiltTile = proto->scenery.data.stairs.destination;
                    scenery->destinationMap = proto->scenery.data.stairs.destinationMap;
                    break;
                case SCENERY_TYPE_ELEVATOR:
                    scenery->elevatorType = proto->scenery.data.elevator.type;
                    scenery->elevatorLevel = proto->scenery.data.elevator.level;
                    break;
                case SCENERY_TYPE_LADDER_UP:
                case SCENERY_TYPE_LADDER_DOWN:
                    scenery->destinationMap = proto->scenery.data.ladder.destination;
                    break;
            }
            break;
        }
        case PROTO_TYPE_MISC:
            // Other misc objects keep zeros. For an exit grid 0 could be a real map or tile, so -1
            // marks both as not set.
            if (objectIsExitGrid(obj)) {
                obj->data.misc.destinationMap = -1;
                obj->data.misc.destinationTile = -1;
                obj->data.misc.destinationElevation = 0;
                obj->data.misc.destinationRotation = 0;
            }
            break;
    }
    return 0;
}

// The object-file version that objectDataRead follows; see objectDataSetReadVersion.
static int gObjectDataReadVersion = OBJECT_DATA_VERSION;

// Holds for each objectDataRead from now on until it is set again, so whoever reads an object file
// must set it first. objectDataWrite ignores it and writes in the form of OBJECT_DATA_VERSION.
void objectDataSetReadVersion(int version)
{
    gObjectDataReadVersion = version;
}

// The words after the flags word, by type and file version; false when the proto they depend
// on is missing. At most five words; *count of them are filled.
static bool objectDataTypeWords(Object *obj, int version, int **words, int *count)
{
    *count = 0;
    Proto *proto;
    switch (pidGetType(obj->pid)) {
        case PROTO_TYPE_ITEM:
            // An object file does not say which kind of item this is, so the number of words that
            // follow comes from the prototype. Without it the reader could not tell where the next
            // object begins, hence the failure.
            if (protoGetProto(obj->pid, &proto) == -1) {
                return false;
            }
            switch (proto->item.type) {
                case ITEM_TYPE_WEAPON:
                    words[(*count)++] = &(obj->data.item.ammoQuantity);
                    words[(*count)++] = &(obj->data.item.ammoTypePid);
                    break;
                case ITEM_TYPE_AMMO:
                case ITEM_TYPE_MISC:
                case ITEM_TYPE_KEY:
                    words[(*count)++] = &(obj->data.item.ammoQuantity);
                    break;
            }
            return true;
        case PROTO_TYPE_SCENERY:
            if (protoGetProto(obj->pid, &proto) == -1) {
                return false;
            }
            switch (proto->scenery.type) {
                case SCENERY_TYPE_DOOR:
                    words[(*count)++] = &(obj->data.scenery.doorFlags);
                    break;
                case SCENERY_TYPE_STAIRS:
                    words[(*count)++] = &(obj->data.scenery.destinationBuiltTile);
                    words[(*count)++] = &(obj->data.scenery.destinationMap);
                    break;
                case SCENERY_TYPE_ELEVATOR:
                    words[(*count)++] = &(obj->data.scenery.elevatorType);
                    words[(*count)++] = &(obj->data.scenery.elevatorLevel);
                    break;
                case SCENERY_TYPE_LADDER_UP:
                case SCENERY_TYPE_LADDER_DOWN:
                    if (version == OBJECT_DATA_VERSION_ONE_LADDER_WORD) {
                        // No map word: the ladder leads to a hex of its own map.
                        obj->data.scenery.destinationMap = 0;
                    } else {
                        words[(*count)++] = &(obj->data.scenery.destinationMap);
                    }
                    words[(*count)++] = &(obj->data.scenery.destinationBuiltTile);
                    break;
            }
            return true;
        case PROTO_TYPE_MISC:
            if (objectIsExitGrid(obj)) {
                words[(*count)++] = &(obj->data.misc.destinationMap);
                words[(*count)++] = &(obj->data.misc.destinationTile);
                words[(*count)++] = &(obj->data.misc.destinationElevation);
                words[(*count)++] = &(obj->data.misc.destinationRotation);
            }
            return true;
    }
    return true;
}

int objectDataRead(Object *obj, XFile *stream)
{
    Inventory *inventory = &(obj->data.inventory);
    // Written as 0 and thrown away on reading; it is read only to move the stream past it. The
    // inventory gets its length and capacity here, but not its entries.
    int entriesPointer;
    if (protoReadWords(stream, { &(inventory->length), &(inventory->capacity), &entriesPointer })
        == -1) {
        return -1;
    }

    // Critters have no flags word and need no prototype, so they are finished here and do not
    // reach objectDataTypeWords.
    if (pidGetType(obj->pid) == PROTO_TYPE_CRITTER) {
        CritterObjectData *critter = &(obj->data.critter);
        int whoHitMe;
        if (protoReadWords(stream,
                { &(critter->critterWord0), &(critter->damageLastTurn), &(critter->maneuver),
                    &(critter->ap), &(critter->results), &(critter->aiPacket), &(critter->team),
                    &whoHitMe, &(critter->hitPoints), &(critter->radiation), &(critter->poison) })
            == -1) {
            return -1;
        }
        // Files keep the attacker's combat id; combat turns it back into an object after loading.
        critter->whoHitMe = objectAttackerWordFromCid(whoHitMe);
        return 0;
    }

    if (fileReadInt32(stream, &(obj->data.item.updated_flags)) == -1) {
        return -1;
    }
    if ((unsigned int)obj->data.item.updated_flags == OBJECT_DATA_UNSET) {
        debugPrint("\nNote: Reading pud: updated_flags was un-Set!");
        obj->data.item.updated_flags = 0;
    }

    int *words[5];
    int count;
    if (!objectDataTypeWords(obj, gObjectDataReadVersion, words, &count)) {
        return -1;
    }
    for (int index = 0; index < count; index++) {
        if (fileReadInt32(stream, words[index]) == -1) {
            return -1;
        }
    }
    return 0;
}

int objectDataWrite(Object *obj, XFile *stream)
{
    Inventory *inventory = &(obj->data.inventory);
    if (protoWriteWords(stream, { inventory->length, objectInventoryCapacityKept(inventory), 0 })
        == -1) {
        return -1;
    }

    if (pidGetType(obj->pid) == PROTO_TYPE_CRITTER) {
        CritterObjectData *critter = &(obj->data.critter);
        // Whoever writes critters has put the attacker's combat id in place of the pointer.
        return protoWriteWords(stream,
            { critter->critterWord0, critter->damageLastTurn, critter->maneuver, critter->ap,
                critter->results, critter->aiPacket, critter->team,
                objectAttackerCidFromWord(critter->whoHitMe), critter->hitPoints,
                critter->radiation, critter->poison });
    }

    if (fileWriteInt32(stream, obj->data.item.updated_flags) == -1) {
        return -1;
    }
    int *words[5];
    int count;
    // The same function gives the words for reading and for writing, which keeps the two orders
    // equal. A missing prototype fails only after the inventory and flags words are written, so
    // the output is incomplete on -1.
    if (!objectDataTypeWords(obj, OBJECT_DATA_VERSION, words, &count)) {
        return -1;
    }
    for (int index = 0; index < count; index++) {
        if (fileWriteInt32(stream, *words[index]) == -1) {
            return -1;
        }
    }
    return 0;
}

static void protoResetDudeProto()
{
    gDudeProto.pid = -1;
    gDudeProto.messageId = 0;
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
    gDudeProto.lightDistance = 0;
    gDudeProto.lightIntensity = 0;
    gDudeProto.flags = 0x20000000;
    gDudeProto.extendedFlags = 0x6000;
    gDudeProto.sid = -1;
    gDudeProto.data.flags = 0;
    gDudeProto.data.bodyType = 0;
    gDudeProto.headFid = -1;
    gDudeProto.aiPacket = 1;
    gDudeProto.data.experience = 60;
    gDudeProto.data.killType = 0;
    gDudeProto.data.damageType = 0;
    protoCritterDataResetStats(&(gDudeProto.data));
    protoCritterDataResetSkills(&(gDudeProto.data));
    gDudeProto.pid = PROTO_DUDE_PID;
}

// Step 4 of the player's reset: every rule component back to a new character.
static void protoResetPlayerRules(CritterProtoData *data)
{
    pcStatsReset();
    protoCritterDataResetStats(data);
    // Set after the stats are reset, so the reset cannot undo it. _proto_dude_init sets it once
    // more after the character file.
    data->baseStats[STAT_DAMAGE_RESISTANCE + 5] = 100;
    critterReset();
    characterEditorReset();
    protoCritterDataResetSkills(data);
    skillsReset();
    perksReset();
    traitsReset();
    // Last, so that the derived stats are worked out from the values, perks and traits as the
    // resets left them.
    critterUpdateDerivedStats(gDude);
}

// Builds the player from a character file. The answer is 0 even when that file fails: the player
// is then set up from the reset rules alone, and protoDudeInitResult gives the failure.
int _proto_dude_init(const char *path)
{
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, 0, 0, 0);

    // The old items must go before _proto_update_init clears the object's data, or the last
    // pointer to them would be lost. On the first call there are none of ours to free.
    if (_init_true) {
        _obj_inven_free(&(gDude->data.inventory));
    }
    _init_true = true;
    _retval = 0;

    _proto_update_init(gDude);
    // _proto_update_init has just copied these from the record, where a reset leaves AI packet 1,
    // so the zeros must come after it.
    gDude->data.critter.aiPacket = 0;
    gDude->data.critter.team = 0;

    protoResetPlayerRules(&(gDudeProto.data));

    if (gcdLoad(path) == -1) {
        _retval = -1;
    }

    // Set after the character file is loaded, so these hold whatever that file brought.
    gDudeProto.data.baseStats[STAT_DAMAGE_RESISTANCE + 5] = 100;
    gDudeProto.data.bodyType = 0;
    gDudeProto.data.experience = 0;
    gDudeProto.data.killType = 0;
    gDudeProto.data.damageType = 0;

    // The gender comes with the character file, so the art can be chosen only now; the FID set at
    // the start was built from the previous choice.
    _proto_dude_update_gender();
    _inven_reset_dude();

    // _obj_toggle_flat turns the state over, so it may be called only when the flag is set;
    // otherwise it would make the player flat.
    if ((gDude->flags & OBJECT_FLAT) != 0) {
        _obj_toggle_flat(gDude, nullptr);
    }
    gDude->flags &= ~OBJECT_NO_BLOCK;

    critterUpdateDerivedStats(gDude);
    critterAdjustHitPoints(gDude, 10000);

    if (_retval != 0) {
        debugPrint("\n ** Error in proto_dude_init()! **\n");
    }
    return 0;
}

int protoDudeInitResult()
{
    return _retval;
}

// Resets the rules alone: the inventory, the look and the AI packet stay, and no character file is
// loaded.
int _ResetPlayer()
{
    Proto *proto;
    if (protoGetProto(gDude->pid, &proto) == 0) {
        protoResetPlayerRules(&(proto->critter.data));
    }
    return 0;
}

void protoDudeSetBaseArt()
{
    int pair = gameMovieIsSeen(3) ? 1 : 0;
    int female = critterGetStat(gDude, STAT_GENDER) != 0 ? 1 : 0;
    // The table holds two pairs, male first in each. Movie 3 unseen with a male player gives 0 * 2
    // + 0 = 0; seen with a female player gives 1 * 2 + 1 = 3.
    _art_obrin_guy_num = _art_obrin_person_nums[pair * 2 + female];
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, 0, 0, 0);
}

int _proto_dude_update_gender()
{
    protoDudeSetBaseArt();
    // With armour on, the shown look is the armour's, so only the base art is updated and the
    // object keeps its FID.
    if (critterGetArmor(gDude) == nullptr) {
        int weaponCode = 0;
        // The weapon code is kept only while a hand holds something. It sits in bits 12 to 15 of
        // the FID, so 0x01003001 gives 3; with empty hands it becomes 0.
        if (critterGetItem1(gDude) != nullptr || critterGetItem2(gDude) != nullptr) {
            weaponCode = (gDude->fid & 0xF000) >> 12;
        }
        // Only the look changes: a player lying dead or knocked out stays lying.
        int fid = buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, (gDude->fid >> 16) & 0xFF,
            weaponCode, (gDude->fid >> 28) & 0x7);
        // The new body may lack art for the present animation. Falling back to animation 0 keeps
        // the player visible at the cost of the pose.
        if (!artExists(fid)) {
            fid = buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, 0, weaponCode, 0);
        }
        objectSetFid(gDude, fid, nullptr);
    }
    return 0;
}
