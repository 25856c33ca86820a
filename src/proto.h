#pragma once
// Prototypes: the PID layout, the prototype lists, the .pro files, the cache of loaded protos,
// the texts and data members that scripts read, and the type data of objects made from them.
// The player's own proto lives here too; it is never loaded and never cached.
#include <stddef.h>

struct MessageList;
struct Object;
struct XFile;

// A PID: the object type in the top byte, the 1-based line of the type's prototype list in the
// low 24 bits; -1 for none. The types share their numbers and list names with the art types.
enum ProtoType {
    PROTO_TYPE_ITEM = 0,
    PROTO_TYPE_CRITTER = 1,
    PROTO_TYPE_SCENERY = 2,
    PROTO_TYPE_WALL = 3,
    PROTO_TYPE_TILE = 4,
    PROTO_TYPE_MISC = 5,
    PROTO_TYPE_COUNT = 6,
};

static constexpr int PROTO_DUDE_PID = 0x1000000;  // the player's, in memory only
static constexpr int PROTO_CACHE_BLOCK_SIZE = 16;
static constexpr int PROTO_CACHE_MAX = 512;  // protos of one type before the oldest block goes

inline int pidGetType(int pid)
{
    return (int)((unsigned)pid >> 24);
}

inline int pidGetIndex(int pid)
{
    return pid & 0xFFFFFF;
}

enum ItemType {
    ITEM_TYPE_ARMOR = 0,
    ITEM_TYPE_CONTAINER = 1,
    ITEM_TYPE_DRUG = 2,
    ITEM_TYPE_WEAPON = 3,
    ITEM_TYPE_AMMO = 4,
    ITEM_TYPE_MISC = 5,
    ITEM_TYPE_KEY = 6,
    ITEM_TYPE_COUNT = 7,
};

enum SceneryType {
    SCENERY_TYPE_DOOR = 0,
    SCENERY_TYPE_STAIRS = 1,
    SCENERY_TYPE_ELEVATOR = 2,
    SCENERY_TYPE_LADDER_UP = 3,
    SCENERY_TYPE_LADDER_DOWN = 4,
    SCENERY_TYPE_GENERIC = 5,
    SCENERY_TYPE_COUNT = 6,
};

static constexpr int DAMAGE_TYPE_COUNT = 7;
static constexpr int PROTO_SAVEABLE_STAT_COUNT = 35;  // stats 0..34 live in the proto
static constexpr int PROTO_SKILL_COUNT = 18;
static constexpr int PROTO_CRITTER_DATA_WORDS = 93;
static constexpr int PROTO_STAT_NAME_COUNT = 38;
static constexpr int PROTO_PERK_NAME_COUNT = 119;

// Extended flags that the action predicates test.
static constexpr int PROTO_EXT_CAN_USE = 0x800;
static constexpr int PROTO_EXT_CAN_USE_ON = 0x1000;
static constexpr int PROTO_EXT_CAN_TALK_TO = 0x4000;
static constexpr int PROTO_EXT_CAN_PICKUP = 0x8000;

// The same 93 words in memory and in files.
struct CritterProtoData {
    int flags;
    int baseStats[PROTO_SAVEABLE_STAT_COUNT];
    int bonusStats[PROTO_SAVEABLE_STAT_COUNT];
    int skills[PROTO_SKILL_COUNT];
    int bodyType;
    int experience;
    int killType;
    int damageType;
};

struct ArmorProtoData {
    int armorClass;
    int damageResistance[DAMAGE_TYPE_COUNT];
    int damageThreshold[DAMAGE_TYPE_COUNT];
    int perk;
    int maleFid;
    int femaleFid;
};

struct ContainerProtoData {
    int maxSize;
    int openFlags;
};

struct DrugProtoData {
    int stat[3];
    int amount[3];
    int duration1;
    int amount1[3];
    int duration2;
    int amount2[3];
    int addictionChance;
    int withdrawalEffect;
    int withdrawalOnset;
};

struct WeaponProtoData {
    int animationCode;
    int minDamage;
    int maxDamage;
    int damageType;
    int maxRange1;
    int maxRange2;
    int projectilePid;
    int minStrength;
    int actionPointCost1;
    int actionPointCost2;
    int criticalFailureType;
    int perk;
    int rounds;
    int caliber;
    int ammoTypePid;
    int ammoCapacity;
    unsigned char soundCode;
};

struct AmmoProtoData {
    int caliber;
    int quantity;
    int armorClassModifier;
    int damageResistanceModifier;
    int damageMultiplier;
    int damageDivisor;
};

struct MiscProtoData {
    int powerTypePid;
    int powerType;
    int charges;
};

struct KeyProtoData {
    int keyCode;
};

// The subtype block: 18 words at offset 36 whatever the item type.
union ItemProtoData {
    ArmorProtoData armor;
    ContainerProtoData container;
    DrugProtoData drug;
    WeaponProtoData weapon;
    AmmoProtoData ammo;
    MiscProtoData misc;
    KeyProtoData key;
    int words[18];
};

// Every record opens with the same seven words; scripts address fields by byte offset, so the
// layouts below are fixed (proto.cc pins them).
#define PROTO_HEAD                                                                                 \
    int pid;                                                                                       \
    int messageId;                                                                                 \
    int fid;                                                                                       \
    int lightDistance;                                                                             \
    int lightIntensity;                                                                            \
    int flags;                                                                                     \
    int extendedFlags

struct ItemProto {
    PROTO_HEAD;
    int sid;
    int type;  // ItemType
    ItemProtoData data;
    int material;
    int size;
    int weight;
    int cost;
    int inventoryFid;
    unsigned char soundId;
};

struct CritterProto {
    PROTO_HEAD;
    int sid;
    CritterProtoData data;
    int headFid;
    int aiPacket;
    int team;
};

struct DoorSceneryData {
    int openFlags;  // 0x04: can be walked through
    int keyCode;
};

struct StairsSceneryData {
    int destination;  // hex | rotation << 26 | elevation << 29
    int destinationMap;
};

struct ElevatorSceneryData {
    int type;
    int level;
};

struct LadderSceneryData {
    int destination;
};

struct GenericSceneryData {
    int field_0;
};

union SceneryProtoData {
    DoorSceneryData door;
    StairsSceneryData stairs;
    ElevatorSceneryData elevator;
    LadderSceneryData ladder;
    GenericSceneryData generic;
};

struct SceneryProto {
    PROTO_HEAD;
    int sid;
    int type;  // SceneryType
    SceneryProtoData data;
    int material;
    int field_34;  // nothing reads or writes it
    unsigned char soundId;
};

struct WallProto {
    PROTO_HEAD;
    int sid;
    int material;
};

struct TileProto {
    PROTO_HEAD;
};

struct MiscProto {
    PROTO_HEAD;
};

union Proto {
    struct {
        PROTO_HEAD;
    };

    ItemProto item;
    CritterProto critter;
    SceneryProto scenery;
    WallProto wall;
    TileProto tile;
    MiscProto misc;
};

#undef PROTO_HEAD

// What protoGetDataMember hands back: kind 1 an integer, kind 2 a string owned by a message
// list.
union ProtoDataMemberValue {
    int integerValue;
    char *stringValue;
};

enum ProtoDataMemberType {
    PROTO_DATA_MEMBER_TYPE_INT = 1,
    PROTO_DATA_MEMBER_TYPE_STRING = 2,
};

extern CritterProto gDudeProto;
extern char *_proto_none_str;  // message 10 of proto.msg once loaded

int protoInit();  // 0, or -1 (already logged)
void protoReset();
void protoExit();  // safe after a failed init, safe twice

// 0 with *out set; -1 with *out null. The pointer lives until the next lookup that may load a
// proto of the same type: callers fetch again by PID instead of keeping it.
int protoGetProto(int pid, Proto **out);
int _proto_load_pid(int pid, Proto **out);
int _proto_list_str(int pid, char *out);  // out holds 256 bytes
// Scripts may store any word of a cached proto; the change lasts while the proto stays cached,
// and a load starts again from the files. Objects made meanwhile are saved with records read by
// the protos the load finds, so the words those records hang on keep what the files say: the
// pid, an item's or scenery's type (its instance words), art words only for art that exists.
// The word's name when value may not be stored at the byte offset (a multiple of 4 within
// proto_size), else null.
const char *protoWordRefusal(const Proto *proto, int offset, int value);
int _proto_save_pid(int pid);
void _proto_remove_all();
size_t proto_size(int type);

char *protoGetName(int pid);
char *protoGetDescription(int pid);
char *protoGetMessage(int pid, int n);
extern MessageList gProtoMessageList;  // proto.msg: messages shared by every prototype list
// 1 (integer) or 2 (string) as the member's kind; -1 when the proto cannot be had.
int protoGetDataMember(int pid, int member, ProtoDataMemberValue *value);

int _proto_action_can_use(int pid);
int _proto_action_can_use_on(int pid);
int _proto_action_can_talk_to(int pid);
int _proto_action_can_pickup(int pid);

// Object files of version 19 keep one ladder word (the destination, the map word reads as 0);
// the map loader names the version of the file it reads. Version 20 is always written.
static constexpr int OBJECT_DATA_VERSION = 20;
static constexpr int OBJECT_DATA_VERSION_ONE_LADDER_WORD = 19;
void objectDataSetReadVersion(int version);
int objectDataRead(Object *obj, XFile *stream);
int objectDataWrite(Object *obj, XFile *stream);
int objectDataReset(Object *obj);
int _proto_update_init(Object *obj);

// The player's proto.
int _proto_dude_init(const char *path);  // always 0; a failure is logged
int protoDudeInitResult();               // 0, or -1 when the last one failed to load its file
int _ResetPlayer();
// The base art of the player's sex, which his look returns to, without touching his own art.
void protoDudeSetBaseArt();
int _proto_dude_update_gender();
