#include "content_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string.h>

#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "critter.h"
#include "dat_writer.h"
#include "db.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "frm_writer.h"
#include "game.h"
#include "gcd_writer.h"
#include "input.h"
#include "int_assembler.h"
#include "interpreter_extra.h"
#include "item.h"
#include "korva_config.h"
#include "korva_global_vars.h"
#include "map.h"
#include "map_writer.h"
#include "message.h"
#include "message_writer.h"
#include "object.h"
#include "palette_file.h"
#include "party_member.h"
#include "perk.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "scripts.h"
#include "scripts_block_writer.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"
#include "window_manager.h"
#include "worldmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char *kArtFolders[11] = { "items", "critters", "scenery", "walls", "tiles", "misc",
    "intrface", "inven", "heads", "backgrnd", "mervane" };
constexpr const char *kProtoFolders[6] = { "items", "critters", "scenery", "walls", "tiles",
    "misc" };

// Game opcodes the programs use.
enum : uint16_t {
    OP_DISPLAY_MSG = 0x80B8,
    OP_SCRIPT_OVERRIDES = 0x80B9,
    OP_SELF_OBJ = 0x80BC,
    OP_DUDE_OBJ = 0x80BF,
    OP_LOCAL_VAR = 0x80C1,
    OP_SET_LOCAL_VAR = 0x80C2,
    OP_MAP_VAR = 0x80C3,
    OP_SET_MAP_VAR = 0x80C4,
    OP_GLOBAL_VAR = 0x80C5,
    OP_SET_GLOBAL_VAR = 0x80C6,
    OP_ATTACK_COMPLEX = 0x80D0,
    OP_ADD_TIMER_EVENT = 0x80F0,
    OP_FLOAT_MSG = 0x810A,
    OP_COMBAT_IS_INITIALIZED = 0x8128,
    OP_KORVA_SET_GLOBAL = 0x819D,
    OP_KORVA_GET_GLOBAL = 0x819E,
};

// Scripts list rows.
constexpr int kRowHaven = 1;  // row 0 is the player's own script
constexpr int kRowCellar = 2;
constexpr int kRowDoor = 3;
constexpr int kRowGuard = 4;
constexpr int kRowRaider = 5;

constexpr int kFloorArt = 2;  // tiles 0 and 1 are the engine's blank entries
constexpr int kRoofArt = 4;
constexpr int kCellarFloorArt = 3;

// Critter animations: all that need no weapon, and the pistol's own.
constexpr int kWeaponAnimations[] = { 0, 1, 13, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47 };

void put(ContentSet &content, const std::string &path, const Bytes &bytes)
{
    content.files[path] = bytes;
}

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = Bytes(text.begin(), text.end());
}

// A flat shade with a darker rim inside the isometric diamond, transparent outside, so that a
// drawn view reads as floors and things.
FrmFrame diamondFrame(int width, int height, int seed)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, 0);
    int fill = 60 + seed % 100;
    int rim = fill + 80;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int distance =
                std::abs(2 * x - width + 1) * height + std::abs(2 * y - height + 1) * width;
            if (distance <= width * height) {
                bool edge = distance > width * height - 2 * (width + height);
                frame.pixels[y * width + x] = (unsigned char)(edge ? rim : fill);
            }
        }
    }
    return frame;
}

// count frames per direction, each direction its own pixels and step.
FrmSpec sixDirections(int width, int height, int count, int seed, bool walking)
{
    static constexpr int kStepX[6] = { 6, 12, 6, -6, -12, -6 };
    static constexpr int kStepY[6] = { -4, 0, 4, 4, 0, -4 };
    FrmSpec spec;
    spec.framesPerSecond = 10;
    spec.actionFrame = count > 1 ? 1 : 0;
    for (int direction = 0; direction < 6; direction++) {
        spec.yShifts[direction] = -height / 2;
        for (int index = 0; index < count; index++) {
            FrmFrame frame = frmPatternFrame(width, height, seed + direction * 16 + index);
            if (walking) {
                frame.x = kStepX[direction];
                frame.y = kStepY[direction];
            }
            spec.directions[direction].push_back(frame);
        }
    }
    return spec;
}

void addArt(ContentSet &content, std::vector<std::string> (&lists)[11])
{
    // Tiles: two blank entries the engine reserves, two floors and a roof.
    lists[OBJ_TYPE_TILE] = { "blank.frm", "grid000.frm", "floor1.frm", "floor2.frm", "roof1.frm" };
    for (int index = 0; index < 5; index++) {
        put(content, "art/tiles/" + lists[OBJ_TYPE_TILE][index],
            frmBuild(frmSingleDirection({ diamondFrame(80, 36, 40 * index) })).bytes);
    }

    lists[OBJ_TYPE_WALL] = { "wall1.frm" };
    FrmSpec wall = frmSingleDirection({ frmPatternFrame(32, 48, 7) });
    wall.yShifts[0] = -12;
    put(content, "art/walls/wall1.frm", frmBuild(wall).bytes);

    // Scenery: the door opens through three frames.
    lists[OBJ_TYPE_SCENERY] = { "door1.frm", "rock1.frm", "lamp1.frm" };
    put(content, "art/scenery/door1.frm",
        frmBuild(frmSingleDirection({ frmPatternFrame(30, 40, 11), frmPatternFrame(30, 40, 12),
                     frmPatternFrame(12, 40, 13) }))
            .bytes);
    put(content, "art/scenery/rock1.frm",
        frmBuild(frmSingleDirection({ diamondFrame(24, 16, 21) })).bytes);
    put(content, "art/scenery/lamp1.frm",
        frmBuild(frmSingleDirection({ frmPatternFrame(8, 30, 31) })).bytes);

    lists[OBJ_TYPE_ITEM] = { "pistol.frm", "ammo.frm", "armor.frm", "drug.frm", "chest.frm",
        "money.frm" };
    for (size_t index = 0; index < lists[OBJ_TYPE_ITEM].size(); index++) {
        std::vector<FrmFrame> frames = { frmPatternFrame(16, 10, 50 + (int)index) };
        if (lists[OBJ_TYPE_ITEM][index] == "chest.frm") {
            frames = { frmPatternFrame(28, 20, 60), frmPatternFrame(28, 22, 61),
                frmPatternFrame(28, 24, 62) };
        }
        put(content, "art/items/" + lists[OBJ_TYPE_ITEM][index],
            frmBuild(frmSingleDirection(frames)).bytes);
        put(content, "art/inven/i" + lists[OBJ_TYPE_ITEM][index],
            frmBuild(frmSingleDirection({ frmPatternFrame(20, 20, 70 + (int)index) })).bytes);
        lists[OBJ_TYPE_INVENTORY].push_back("i" + lists[OBJ_TYPE_ITEM][index]);
    }

    // The exit grid's marker and a blood pool.
    lists[OBJ_TYPE_MISC] = { "exitgrid.frm", "blood.frm" };
    put(content, "art/misc/exitgrid.frm",
        frmBuild(frmSingleDirection({ diamondFrame(32, 16, 80) })).bytes);
    put(content, "art/misc/blood.frm",
        frmBuild(frmSingleDirection({ diamondFrame(20, 10, 81) })).bytes);

    lists[OBJ_TYPE_CRITTER] = { "hero", "guard", "raider" };
    for (size_t art = 0; art < lists[OBJ_TYPE_CRITTER].size(); art++) {
        int seed = 100 + 60 * (int)art;
        auto write = [&](int animation, int weaponCode) {
            char first;
            char second;
            if (_art_get_code(animation, weaponCode, &first, &second) != 0) {
                return;
            }
            bool walking = animation == 1 || animation == 19;
            int count = walking ? 4 : (animation == 0 ? 1 : 2);
            put(content, "art/critters/" + lists[OBJ_TYPE_CRITTER][art] + first + second + ".frm",
                frmBuild(sixDirections(12, 24, count, seed + animation, walking)).bytes);
        };
        for (int animation = 0; animation <= 64; animation++) {
            write(animation, 0);
        }
        for (int animation : kWeaponAnimations) {
            write(animation, CONTENT_WEAPON_CODE_PISTOL);
        }
    }

    // The interface, heads, backgrounds and the last type carry one image each.
    // The interface's art is the shell's (contentAddShell).
    const char *singles[][2] = { { "heads", "guardhd.frm" }, { "backgrnd", "sky.frm" },
        { "mervane", "blank.frm" } };
    for (const auto &single : singles) {
        int type = 0;
        while (std::string(kArtFolders[type]) != single[0]) {
            type++;
        }
        lists[type] = { single[1] };
        put(content, std::string("art/") + single[0] + "/" + single[1],
            frmBuild(frmSingleDirection({ frmPatternFrame(8, 8, 90 + type) })).bytes);
    }

    lists[OBJ_TYPE_INTERFACE] = contentAddShell(content);
    for (int type = 0; type < 11; type++) {
        put(content, std::string("art/") + kArtFolders[type] + "/" + kArtFolders[type] + ".lst",
            artListBuild(lists[type]));
    }
}

ProFixture itemProto(int pid, int type, int art, int weight, int cost, std::vector<int> words)
{
    ProFixture proto;
    proto.pid = pid;
    proto.messageId = 100 * (pid & 0xFFFFFF);
    proto.fid = buildFid(OBJ_TYPE_ITEM, art, 0, 0, 0);
    proto.subtype = type;
    proto.weight = weight;
    proto.cost = cost;
    proto.size = 1;
    proto.inventoryFid = buildFid(OBJ_TYPE_INVENTORY, art, 0, 0, 0);
    proto.dataWords = words;
    return proto;
}

ProFixture critterProto(int pid, int art, int hitPoints, int team, int killType)
{
    ProFixture proto;
    proto.pid = pid;
    proto.messageId = 100 * (pid & 0xFFFFFF);
    proto.fid = buildFid(OBJ_TYPE_CRITTER, art, 0, 0, 0);
    proto.headFid = -1;
    proto.aiPacket = 1;
    proto.team = team;
    proto.dataWords.assign(PRO_FIXTURE_CRITTER_WORDS, 0);
    for (int stat = 0; stat < 7; stat++) {
        proto.dataWords[1 + stat] = 5;
    }
    proto.dataWords[1 + 7] = hitPoints;  // maximum hit points
    proto.dataWords[1 + 8] = 8;          // action points
    proto.dataWords[1 + 13] = 5;         // sequence
    proto.dataWords[71 + 3] = 60;        // unarmed
    proto.dataWords[90] = 50;            // experience for the kill
    proto.dataWords[91] = killType;
    return proto;
}

void addProtos(ContentSet &content)
{
    std::vector<std::pair<int, ProFixture>> protos;
    int pistolWords[16] = { CONTENT_WEAPON_CODE_PISTOL, 3, 6, 0, 12, 12, -1, 3, 4, 4, 0, -1, 0, 1,
        CONTENT_PID_AMMO, 6 };
    ProFixture pistol = itemProto(
        CONTENT_PID_PISTOL, 3, 0, 3, 250, std::vector<int>(pistolWords, pistolWords + 16));
    pistol.extendedFlags = 6;  // primary attack: a single shot
    protos.push_back({ 0, pistol });
    protos.push_back({ 0, itemProto(CONTENT_PID_AMMO, 4, 1, 1, 20, { 1, 24, 0, 0, 1, 1 }) });
    std::vector<int> armor(18, 0);
    armor[0] = 10;
    armor[1] = 20;
    protos.push_back({ 0, itemProto(CONTENT_PID_ARMOR, 0, 2, 15, 300, armor) });
    std::vector<int> drug(17, 0);
    drug[0] = -2;  // heals
    drug[1] = -1;
    drug[2] = -1;
    drug[3] = 10;
    protos.push_back({ 0, itemProto(CONTENT_PID_DRUG, 2, 3, 0, 50, drug) });
    protos.push_back({ 0, itemProto(CONTENT_PID_CHEST, 1, 4, 20, 0, { 100, 0 }) });
    // Rows up to the money prototype are plain odds and ends.
    for (int pid = CONTENT_PID_CHEST + 1; pid < CONTENT_PID_MONEY; pid++) {
        protos.push_back({ 0, itemProto(pid, 5, 5, 1, 1, { -1, 0, 0 }) });
    }
    protos.push_back({ 0, itemProto(CONTENT_PID_MONEY, 5, 5, 0, 1, { -1, 0, 0 }) });

    protos.push_back(
        { 1, critterProto(CONTENT_PID_GUARD, CONTENT_ART_GUARD, 30, CONTENT_TEAM_PLAYER, 0) });
    protos.push_back(
        { 1, critterProto(CONTENT_PID_RAIDER, CONTENT_ART_RAIDER, 12, CONTENT_TEAM_RAIDERS, 0) });

    const int sceneryArt[3][3] = { { CONTENT_PID_DOOR, 0, 0 }, { CONTENT_PID_ROCK, 1, 5 },
        { CONTENT_PID_LAMP, 2, 5 } };
    for (const auto &row : sceneryArt) {
        ProFixture scenery;
        scenery.pid = row[0];
        scenery.messageId = 100 * (row[0] & 0xFFFFFF);
        scenery.fid = buildFid(OBJ_TYPE_SCENERY, row[1], 0, 0, 0);
        scenery.subtype = row[2];
        scenery.dataWords = row[2] == 0 ? std::vector<int> { 0, 0 } : std::vector<int> { 0 };
        if (row[0] == CONTENT_PID_LAMP) {
            scenery.lightDistance = 6;
            scenery.lightIntensity = 0x10000;
        }
        protos.push_back({ 2, scenery });
    }

    ProFixture wall;
    wall.pid = CONTENT_PID_WALL;
    wall.messageId = 100;
    wall.fid = buildFid(OBJ_TYPE_WALL, 0, 0, 0, 0);
    protos.push_back({ 3, wall });

    for (int art = 0; art < 5; art++) {
        ProFixture tile;
        tile.pid = (4 << 24) | (art + 1);
        tile.messageId = 100;
        tile.fid = buildFid(OBJ_TYPE_TILE, art, 0, 0, 0);
        protos.push_back({ 4, tile });
    }

    // Misc: a blood pool, padding up to the exit grids, then the grids themselves.
    for (int index = 1; index <= (CONTENT_PID_EXIT_GRID & 0xFFFFFF) + 7; index++) {
        ProFixture misc;
        misc.pid = (5 << 24) | index;
        misc.messageId = 100;
        misc.fid = buildFid(OBJ_TYPE_MISC, index >= 16 ? 0 : 1, 0, 0, 0);
        protos.push_back({ 5, misc });
    }

    std::vector<std::string> lists[6];
    for (const auto &[type, proto] : protos) {
        std::string name = std::to_string(proto.pid & 0xFFFFFF);
        name.insert(0, 8 - name.size(), '0');
        lists[type].push_back(name + ".pro");
        put(content, std::string("proto/") + kProtoFolders[type] + "/" + name + ".pro",
            proFixtureBytes(proto));
    }
    for (int type = 0; type < 6; type++) {
        put(content,
            std::string("proto/") + kProtoFolders[type] + "/" + kProtoFolders[type] + ".lst",
            proFixtureList(lists[type]));
    }
}

std::string messages(const std::vector<std::pair<int, std::string>> &entries)
{
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : entries) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

void addTexts(ContentSet &content)
{
    const std::string game = "text/english/game/";
    put(content, game + "pro_item.msg",
        messages({ { 100, "Pistol" }, { 101, "A small handgun." }, { 200, "Ammunition" },
            { 300, "Leather armour" }, { 400, "Stimpak" }, { 500, "Chest" }, { 4100, "Money" } }));
    put(content, game + "pro_crit.msg",
        messages({ { 100, "Guard" }, { 101, "A bored guard." }, { 200, "Raider" } }));
    put(content, game + "pro_scen.msg",
        messages({ { 100, "Door" }, { 200, "Rock" }, { 300, "Lamp" } }));
    put(content, game + "pro_wall.msg", messages({ { 100, "Wall" } }));
    put(content, game + "pro_tile.msg", messages({ { 100, "Floor" } }));
    put(content, game + "pro_misc.msg", messages({ { 100, "Exit" } }));
    put(content, game + "proto.msg",
        messages({ { 10, "nothing special" }, { 100, "You see: %s." }, { 621, "%s %d XP." },
            { 622, "Good." }, { 623, "Fine." }, { 624, "Done." }, { 625, "Well." },
            { 626, "Flawless." }, { 1450, "Men" } }));
    put(content, game + "stat.msg",
        messages({ { 100, "Strength" }, { 101, "Perception" }, { 107, "Hit Points" },
            { 200, "Raw power." }, { 600, "You gained a level" } }));
    put(content, game + "skill.msg",
        messages({ { 100, "Small Guns" }, { 103, "Unarmed" }, { 200, "Guns." } }));
    put(content, game + "trait.msg", messages({ { 100, "Fast Metabolism" } }));
    put(content, game + "perk.msg", messages({ { 101, "Awareness" } }));
    put(content, game + "item.msg", messages({ { 100, "Nothing" } }));
    // 9 to 14: the main menu's button labels; 20 its notice.
    put(content, game + "misc.msg",
        messages({ { 9, "INTRO" }, { 10, "NEW GAME" }, { 11, "LOAD GAME" }, { 12, "OPTIONS" },
            { 13, "CREDITS" }, { 14, "EXIT" }, { 20, "A generated world for the engine" },
            { 1000, "Rad effect 1" } }));
    // Combat texts: the player's from 500, others' from 600, damage effects from 200 and 300.
    std::vector<std::pair<int, std::string>> combat = { { 100, "You need %d action points." },
        { 103, "Not everyone agrees." }, { 108, "and" }, { 506, "You" }, { 1003, "the torso" } };
    const char *verbs[2] = { "were", "was" };
    for (int side = 0; side < 2; side++) {
        int base = 500 + 100 * side;
        std::string verb = verbs[side];
        combat.insert(combat.end(),
            { { base + 8, "%s " + verb + " hit instead" },
                { base + 9, "%s " + verb + " hit instead of %s" },
                { base + 11, "%s " + verb + " critically hit in %s for %d hit points" },
                { base + 12, "%s " + verb + " hit in %s for %d hit points" },
                { base + 13, "%s " + verb + " hit for %d hit points" },
                { base + 14, "%s critically missed" }, { base + 15, "%s missed" },
                { base + 20, "%s " + verb + " critically hit for %d hit points" },
                { base + 21, "%s " + verb + " critically hit in %s for 1 hit point" },
                { base + 22, "%s " + verb + " hit in %s for 1 hit point" },
                { base + 23, "%s " + verb + " hit for 1 hit point" },
                { base + 24, "%s " + verb + " critically hit for 1 hit point" },
                { base + 25, "%s " + verb + " critically hit in %s, unhurt" },
                { base + 26, "%s " + verb + " hit in %s, unhurt" },
                { base + 27, "%s " + verb + " not hurt" },
                { base + 28, "%s " + verb + " critically hit, unhurt" },
                { base + 33, "%s critically missed and took 1 hit point" },
                { base + 34, "%s critically missed and took %d hit points" } });
        int effects = 200 + 100 * side;
        combat.insert(combat.end(),
            { { effects, "knocked out" }, { effects + 1, "knocked down" },
                { effects + 2, "crippled" }, { effects + 7, side == 0 ? "died" : "dies" } });
    }
    put(content, game + "combat.msg", messages(combat));
    put(content, game + "combatai.msg",
        messages({ { 100, "Run!" }, { 101, "Here I come" }, { 200, "Take this" } }));
    // From 1500 the world map's area names.
    std::vector<std::pair<int, std::string>> maps = { { 200, "Haven, ground" },
        { 201, "Haven, cellar" }, { 210, "Cellar" }, { 1500, "Haven" } };
    for (int area = 1; area < CONTENT_AREA_COUNT; area++) {
        maps.push_back({ 1500 + area, "Wilds " + std::to_string(area) });
    }
    put(content, game + "map.msg", messages(maps));
    put(content, game + "scrname.msg", messages({ { 101, "Guard" }, { 102, "Raider" } }));
    put(content, game + "script.msg", messages({ { 100, "You see %s." } }));
    put(content, "text/english/dialog/guard.msg",
        messages({ { 100, "Keep moving, stranger." }, { 101, "The raiders come at night." } }));

    put(content, "data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(0x1000000) + "\n");
    std::string ai = "[Raider]\n";
    const char *keys[] = { "packet_num=1", "max_dist=20", "min_to_hit=0", "min_hp=2",
        "aggression=80", "secondary_freq=0", "called_freq=0", "font=0", "color=0",
        "outline_color=0", "chance=0", "run_start=100", "run_end=100", "move_start=101",
        "move_end=101", "attack_start=200", "attack_end=200", "miss_start=0", "miss_end=0",
        "hit_head_start=0", "hit_head_end=0", "hit_left_arm_start=0", "hit_left_arm_end=0",
        "hit_right_arm_start=0", "hit_right_arm_end=0", "hit_torso_start=0", "hit_torso_end=0",
        "hit_right_leg_start=0", "hit_right_leg_end=0", "hit_left_leg_start=0",
        "hit_left_leg_end=0", "hit_eyes_start=0", "hit_eyes_end=0", "hit_groin_start=0",
        "hit_groin_end=0" };
    for (const char *key : keys) {
        ai += std::string(key) + "\n";
    }
    put(content, "data/ai.txt", ai);
    GcdFixture player;
    player.name = "Hero";
    for (int stat = 0; stat < 7; stat++) {
        player.critterWords[GcdFixture::baseStatWord(stat)] = 6;
    }
    player.critterWords[GcdFixture::baseStatWord(7)] = 40;  // maximum hit points
    player.critterWords[GcdFixture::baseStatWord(8)] = 8;   // action points
    put(content, "premade/player.gcd", gcdFixtureBytes(player));
    put(content, "color.pal",
        paletteFileBytes(paletteFixtureCmap(), paletteNearestColorTable(paletteFixtureCmap())));
}

// A program: "start" first, then each procedure's body.
Bytes program(const std::vector<std::pair<std::string, void (*)(IntAssembler &)>> &procedures)
{
    IntAssembler a;
    a.entry().op(OP_STOP_PROGRAM);
    // Procedure 0 reads as "absent" in a script's procedure table.
    a.beginProcedure("placeholder").endProcedure();
    a.beginProcedure("start").endProcedure();
    for (const auto &[name, body] : procedures) {
        a.beginProcedure(name);
        body(a);
        a.endProcedure();
    }
    return a.build();
}

void addScripts(ContentSet &content)
{
    put(content, "scripts/scripts.lst",
        "player.int ; the player  # local_vars=0\n"
        "haven.int ; map          # local_vars=0\n"
        "cellar.int ; map         # local_vars=0\n"
        "door.int ; door          # local_vars=1\n"
        "guard.int ; guard        # local_vars=1\n"
        "raider.int ; raider      # local_vars=1\n");

    put(content, "scripts/player.int", program({}));
    put(content, "scripts/haven.int",
        program(
            { { "map_enter_p_proc",
                  [](IntAssembler &a) {
                      a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_ENTERED, 1 });
                      a.push(CONTENT_GVAR_VISITS).op(OP_GLOBAL_VAR, { CONTENT_GVAR_VISITS });
                      a.op(OP_ADD, { 1 }).op(OP_SET_GLOBAL_VAR);
                      // The korva globals (named by 8 characters) keep their own count.
                      a.push("visitors").op(OP_KORVA_GET_GLOBAL, { "visitors" }).op(OP_ADD, { 1 });
                      a.op(OP_KORVA_SET_GLOBAL);
                      a.op(OP_DISPLAY_MSG, { "You arrive at Haven." });
                  } },
                { "map_exit_p_proc",
                    [](IntAssembler &a) { a.op(OP_DISPLAY_MSG, { "You leave Haven." }); } } }));

    put(content, "scripts/cellar.int",
        program({ { "map_enter_p_proc",
            [](IntAssembler &a) { a.op(OP_DISPLAY_MSG, { "The cellar is cold." }); } } }));

    put(content, "scripts/door.int",
        program({ { "use_p_proc",
                      [](IntAssembler &a) {
                          a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_DOOR_USED, 1 });
                          a.op(OP_SET_LOCAL_VAR, { 0, 1 });
                          a.op(OP_DISPLAY_MSG, { "The door creaks open." });
                          // The door's timer wakes the raiders.
                          a.op(OP_SELF_OBJ).push(CONTENT_TIMER_DELAY).push(1);
                          a.op(OP_ADD_TIMER_EVENT);
                      } },
            { "timed_event_p_proc", [](IntAssembler &a) {
                 a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_TIMER_FIRED, 1 });
                 a.op(OP_DISPLAY_MSG, { "Footsteps outside." });
             } } }));

    put(content, "scripts/guard.int",
        program({ { "talk_p_proc",
                      [](IntAssembler &a) {
                          a.op(OP_SELF_OBJ).push("Keep moving, stranger.").push(0);
                          a.op(OP_FLOAT_MSG);
                          a.op(OP_SCRIPT_OVERRIDES);
                      } },
            { "map_enter_p_proc", [](IntAssembler &a) {
                 a.op(OP_SET_LOCAL_VAR, { 0, 1 });
             } } }));

    put(content, "scripts/raider.int",
        program({ { "critter_p_proc",
                      [](IntAssembler &a) {
                          IntAssembler::Label done = a.newLabel();
                          a.op(OP_MAP_VAR, { CONTENT_MVAR_TIMER_FIRED });
                          a.jumpIfEmpty(done);
                          a.op(OP_COMBAT_IS_INITIALIZED).op(OP_NOT);
                          a.jumpIfEmpty(done);
                          a.op(OP_DISPLAY_MSG, { "The raider attacks!" });
                          a.op(OP_DUDE_OBJ);
                          for (int argument : { 0, 1, 0, 0, 30000, 0, 0 }) {
                              a.push(argument);
                          }
                          a.op(OP_ATTACK_COMPLEX);
                          a.bind(done);
                      } },
            { "combat_p_proc",
                [](IntAssembler &a) {
                    a.op(OP_LOCAL_VAR, { 0 }).op(OP_ADD, { 1 });
                    a.push(0).op(OP_SWAP).op(OP_SET_LOCAL_VAR);
                } },
            { "damage_p_proc", [](IntAssembler &a) {
                 a.op(OP_SELF_OBJ).push("Argh!").push(0);
                 a.op(OP_FLOAT_MSG);
             } } }));
}

ObjectRecordFixture record(int id, int pid, int fid, int tile, int elevation = 0)
{
    ObjectRecordFixture object;
    object.id = id;
    object.pid = pid;
    object.fid = fid;
    object.tile = tile;
    object.elevation = elevation;
    return object;
}

ObjectRecordFixture critterRecord(int id, int pid, int art, int tile, int hitPoints, int team)
{
    ObjectRecordFixture critter = record(id, pid, buildFid(OBJ_TYPE_CRITTER, art, 0, 0, 3), tile);
    critter.rotation = 3;
    critter.typeWords = { 0, 0, 0, 0, 0, 1, team, -1, hitPoints, 0, 0 };
    return critter;
}

ObjectRecordFixture exitGrid(int id, int tile, int elevation, int map, int destination)
{
    ObjectRecordFixture grid =
        record(id, CONTENT_PID_EXIT_GRID, buildFid(OBJ_TYPE_MISC, 0, 0, 0, 0), tile, elevation);
    grid.flags = 0x08;  // flat
    grid.typeWords = { 0, map, destination, 0, 0 };
    return grid;
}

ObjectRecordFixture item(int id, int pid, int art, int tile, std::vector<int> words = { 0 })
{
    ObjectRecordFixture object = record(id, pid, buildFid(OBJ_TYPE_ITEM, art, 0, 0, 0), tile);
    object.typeWords = words;
    return object;
}

constexpr int sid(int type, int index)
{
    return type << 24 | index;
}

void addMaps(ContentSet &content)
{
    MapFixture haven;
    haven.name = CONTENT_HAVEN_FILE;
    haven.enteringTile = CONTENT_START_TILE;
    haven.scriptIndex = kRowHaven + 1;
    haven.index = CONTENT_MAP_HAVEN;
    haven.flags = 0x08;  // elevation 2 has no squares
    haven.globals = { 0, 0, 0, 0 };
    for (int elevation = 0; elevation < 2; elevation++) {
        haven.squares[elevation].assign(10000, mapSquare(kFloorArt + elevation, 1));
    }
    // A roof over the north-east corner of the ground floor.
    for (int row = 40; row < 46; row++) {
        for (int column = 40; column < 46; column++) {
            haven.squares[0][row * 100 + column] = mapSquare(kFloorArt, kRoofArt);
        }
    }

    std::vector<ScriptsBlockRecord> scripts[5];
    int nextId = 200;
    for (int column = 94; column <= 106; column++) {
        if (column != 100) {
            ObjectRecordFixture wall = record(
                nextId++, CONTENT_PID_WALL, buildFid(OBJ_TYPE_WALL, 0, 0, 0, 0), 96 * 200 + column);
            wall.typeWords = { 0 };
            haven.objects.push_back(wall);
        }
    }
    ObjectRecordFixture door = record(CONTENT_ID_DOOR, CONTENT_PID_DOOR,
        buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0), CONTENT_DOOR_TILE);
    door.typeWords = { 0, 0 };
    door.sid = sid(3, 0);
    scripts[3].push_back({ door.sid, 0, 0, 0, 0, kRowDoor, CONTENT_ID_DOOR, -1, 0, 0 });
    haven.objects.push_back(door);

    ObjectRecordFixture pistol =
        item(CONTENT_ID_PISTOL, CONTENT_PID_PISTOL, 0, -1, { 0, 6, CONTENT_PID_AMMO });
    ObjectRecordFixture ammo = item(CONTENT_ID_AMMO, CONTENT_PID_AMMO, 1, -1, { 0, 24 });
    ObjectRecordFixture money = item(CONTENT_ID_MONEY, CONTENT_PID_MONEY, 5, -1, { 0, 0 });
    ObjectRecordFixture chest = item(CONTENT_ID_CHEST, CONTENT_PID_CHEST, 4, CONTENT_CHEST_TILE);
    chest.contents = { pistol, ammo, money };
    chest.quantities = { 1, 1, 25 };
    haven.objects.push_back(chest);
    haven.objects.push_back(item(nextId++, CONTENT_PID_ARMOR, 2, CONTENT_START_TILE + 4));
    haven.objects.push_back(item(nextId++, CONTENT_PID_DRUG, 3, CONTENT_START_TILE + 202));

    ObjectRecordFixture guard = critterRecord(CONTENT_ID_GUARD, CONTENT_PID_GUARD,
        CONTENT_ART_GUARD, CONTENT_GUARD_TILE, 30, CONTENT_TEAM_PLAYER);
    guard.sid = sid(4, 1);  // critter script 0 is the player's
    scripts[4].push_back({ guard.sid, 0, 0, 0, 0, kRowGuard, CONTENT_ID_GUARD, -1, 0, 0 });
    haven.objects.push_back(guard);
    ObjectRecordFixture raider = critterRecord(CONTENT_ID_RAIDER, CONTENT_PID_RAIDER,
        CONTENT_ART_RAIDER, CONTENT_RAIDER_TILE, 12, CONTENT_TEAM_RAIDERS);
    raider.sid = sid(4, 2);
    scripts[4].push_back({ raider.sid, 0, 0, 0, 0, kRowRaider, CONTENT_ID_RAIDER, -1, 0, 0 });
    haven.objects.push_back(raider);

    ObjectRecordFixture lamp = record(
        nextId++, CONTENT_PID_LAMP, buildFid(OBJ_TYPE_SCENERY, 2, 0, 0, 0), CONTENT_START_TILE - 6);
    lamp.lightDistance = 6;
    lamp.lightIntensity = 0x10000;
    lamp.typeWords = { 0 };
    haven.objects.push_back(lamp);
    ObjectRecordFixture rock = record(nextId++, CONTENT_PID_ROCK,
        buildFid(OBJ_TYPE_SCENERY, 1, 0, 0, 0), CONTENT_START_TILE + 3, 1);
    rock.typeWords = { 0 };
    haven.objects.push_back(rock);
    for (int offset = 0; offset < 3; offset++) {
        haven.objects.push_back(exitGrid(nextId++, CONTENT_EXIT_TILE + offset, 0,
            CONTENT_MAP_CELLAR, CONTENT_CELLAR_START_TILE));
    }
    haven.scriptsBlock = scriptsBlockBytes(scripts);
    put(content, std::string("maps/") + CONTENT_HAVEN_FILE, mapFileBytes(haven));

    MapFixture cellar;
    cellar.name = CONTENT_CELLAR_FILE;
    cellar.enteringTile = CONTENT_CELLAR_START_TILE;
    cellar.scriptIndex = kRowCellar + 1;
    cellar.index = CONTENT_MAP_CELLAR;
    cellar.flags = 0x0C;
    cellar.globals = { 0 };
    cellar.squares[0].assign(10000, mapSquare(kCellarFloorArt, 1));
    for (int column = 90; column <= 102; column++) {
        ObjectRecordFixture wall = record(
            nextId++, CONTENT_PID_WALL, buildFid(OBJ_TYPE_WALL, 0, 0, 0, 0), 99 * 200 + column);
        wall.typeWords = { 0 };
        cellar.objects.push_back(wall);
    }
    cellar.objects.push_back(
        exitGrid(nextId++, CONTENT_CELLAR_EXIT_TILE, 0, CONTENT_MAP_HAVEN, CONTENT_START_TILE));
    put(content, std::string("maps/") + CONTENT_CELLAR_FILE, mapFileBytes(cellar));
}

}  // namespace

ContentSet contentBuild()
{
    ContentSet content;
    std::vector<std::string> artLists[11];
    addArt(content, artLists);
    addProtos(content);
    addTexts(content);
    addScripts(content);
    addMaps(content);
    return content;
}

const std::vector<std::string> &contentMapNames()
{
    static const std::vector<std::string> names = { "NOWHERE.MAP", CONTENT_HAVEN_FILE,
        CONTENT_CELLAR_FILE };
    return names;
}

bool contentWriteFolder(const ContentSet &content, const std::string &folder)
{
    for (const auto &[path, bytes] : content.files) {
        std::filesystem::path full = std::filesystem::path(folder) / path;
        std::error_code error;
        std::filesystem::create_directories(full.parent_path(), error);
        std::ofstream stream(full, std::ios::binary);
        stream.write((const char *)bytes.data(), (std::streamsize)bytes.size());
        if (!stream) {
            return false;
        }
    }
    return true;
}

static bool isConfigFile(const std::string &path)
{
    const std::vector<std::string> &names = contentConfigFiles();
    return std::find(names.begin(), names.end(), path) != names.end();
}

bool contentWriteGame(const ContentSet &content, const std::string &folder, bool packed)
{
    ContentSet configuration;
    ContentSet game;
    for (const auto &[path, bytes] : content.files) {
        (isConfigFile(path) ? configuration : game).files[path] = bytes;
    }
    if (packed) {
        std::string text = contentMainConfig("master.dat");
        configuration.files["ashvale2.cfg"] = std::vector<unsigned char>(text.begin(), text.end());
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "data", error);
    return contentWriteFolder(configuration, folder)
        && (packed ? contentWriteDat(game, (std::filesystem::path(folder) / "master.dat").string())
                   : contentWriteFolder(game, (std::filesystem::path(folder) / "data").string()));
}

bool contentWriteDat(const ContentSet &content, const std::string &path)
{
    std::vector<DatMember> members;
    for (const auto &[name, bytes] : content.files) {
        DatMember member;
        member.name = name;
        for (char &c : member.name) {
            c = c == '/' ? '\\' : c;
        }
        member.data = bytes;
        member.compressed = bytes.size() > 1024;
        members.push_back(member);
    }
    return datWrite(path, members);
}

namespace {

// What contentWorldStart got to, so that the stop undoes exactly that.
enum WorldStage {
    STAGE_NONE,
    STAGE_DB,
    STAGE_MONITOR,
    STAGE_ART,
    STAGE_OBJECTS,
    STAGE_PROTO,
    STAGE_RULES,
    STAGE_ITEMS,
    STAGE_COMBAT,
    STAGE_SCRIPTS,
    STAGE_MAP,
};

WorldStage gStage = STAGE_NONE;
bool gKorvaStarted = false;
std::vector<WorldmapSeamMap> gMapTable;

void silentFont(int) { }

void silentDraw(unsigned char *, const char *, int, int, int) { }

int lineHeight()
{
    return 10;
}

int textWidth(const char *text)
{
    return 7 * (int)strlen(text);
}

int characterWidth(int)
{
    return 7;
}

int zero()
{
    return 0;
}

int zeroForText(const char *)
{
    return 0;
}

bool reached(WorldStage stage)
{
    gStage = stage;
    return true;
}

}  // namespace

int contentWorldStart(const char *mainPath, unsigned char *buffer, int width, int height)
{
    settings.system.language = "english";
    settings.system.master_patches = "patches";
    if (dbOpen(mainPath, 0, "patches", 0) != 0 || !reached(STAGE_DB)) {
        return -1;
    }

    FontManager font = { DISPLAY_MONITOR_FONT, DISPLAY_MONITOR_FONT, silentFont, silentDraw,
        lineHeight, textWidth, characterWidth, textWidth, zero, zeroForText, zero };
    if (fontManagerAdd(&font) != 0 || displayMonitorInit() != 0 || !reached(STAGE_MONITOR)) {
        return -1;
    }
    // The palette comes through the search path, as the window manager reads it.
    colorPaletteSetFileIO(paletteOpenFileImpl, paletteReadFileImpl, paletteCloseFileImpl);
    if (!colorPaletteLoad("color.pal")) {
        return -1;
    }
    gKorvaStarted = !gKorvaConfigInitialized;
    if (gKorvaStarted && !configInit(&gKorvaConfig)) {
        return -1;
    }

    gElevation = 0;
    if (artInit() != 0 || !reached(STAGE_ART)) {
        return -1;
    }
    if (tileInit(_square, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            buffer, width, height, width, nullptr)
            != 0
        || objectsInit(buffer, width, height, width) != 0 || !reached(STAGE_OBJECTS)) {
        return -1;
    }
    if (protoInit() != 0 || !reached(STAGE_PROTO)) {
        return -1;
    }
    if (!messageListInit(&gMiscMessageList) || !messageListLoad(&gMiscMessageList, "game\\misc.msg")
        || statsInit() != 0 || traitsInit() != 1 || skillsInit() != 0 || critterInit() != 0
        || !reached(STAGE_RULES)) {
        return -1;
    }
    if (itemsInit() != 0 || perksInit() != 0 || partyMembersInit() != 0 || !reached(STAGE_ITEMS)) {
        return -1;
    }
    queueInit();
    if (animationInit() != 0 || combatInit() != 0 || aiInit() != 0 || !reached(STAGE_COMBAT)) {
        return -1;
    }
    combatRulesInit();
    if (gameLoadGlobalVars() != 0 || !korva_gl_vars_init() || scriptsInit() != 0
        || _initIntExtra() != 0 || _scr_game_init() != 0 || !reached(STAGE_SCRIPTS)) {
        return -1;
    }

    gMapTable.clear();
    for (const std::string &name : contentMapNames()) {
        gMapTable.push_back({ name.c_str(), -1, true, true });
    }
    wmSetSeamMaps(gMapTable.data(), (int)gMapTable.size());
    gMapHeader = MapHeader();
    gMapSid = -1;
    _map_init();
    reached(STAGE_MAP);
    return 0;
}

void contentWorldStop()
{
    if (gStage >= STAGE_MAP) {
        // The map view's tickers (object animation, the player's fidgets) go with it.
        isoDisable();
        tickersRemove(_dude_fidget);
        mapNewMap();
        _map_exit();
        wmSetSeamMaps(nullptr, 0);
        gMapTransition = MapTransition {};
        mapSetEnteringLocation(-1, -1, -1);
    }
    if (gStage >= STAGE_SCRIPTS) {
        _scr_game_exit();
        _intExtraClose_();
    }
    // Each stop is safe after a failed or missing start.
    scriptsExit();
    korva_gl_vars_exit();
    gameFreeGlobalVars();
    combatRulesExit();
    aiExit();
    combatExit();
    animationExit();
    queueExit();
    partyMembersExit();
    perksExit();
    itemsExit();
    critterExit();
    skillsExit();
    traitsExit();
    statsExit();
    messageListFree(&gMiscMessageList);
    protoExit();
    if (gStage >= STAGE_OBJECTS) {
        objectsExit();
        tileExit();
    }
    artExit();
    if (gKorvaStarted) {
        configFree(&gKorvaConfig);
        gKorvaStarted = false;
    }
    colorPaletteSetFileIO(nullptr, nullptr, nullptr);
    displayMonitorExit();
    fontManagerReset();
    if (gStage >= STAGE_DB) {
        dbExit();
    }
    gStage = STAGE_NONE;
}
