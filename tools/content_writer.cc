#include "content_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "draw_kit.h"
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
    OP_CREATE_OBJECT = 0x80B7,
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
    OP_GIVE_EXP_POINTS = 0x80A1,
    OP_MARK_AREA_KNOWN = 0x80B2,
    OP_OBJ_NAME = 0x80A4,
    OP_GET_PC_STAT = 0x80A6,
    OP_HAS_SKILL = 0x80AA,
    OP_GET_CRITTER_STAT = 0x80CA,
    OP_ATTACK_COMPLEX = 0x80D0,
    OP_TILE_DISTANCE_OBJS = 0x80D3,
    OP_TILE_NUM = 0x80D4,
    OP_ADD_OBJ_TO_INVEN = 0x80D8,
    OP_WIELD_OBJ_CRITTER = 0x80DA,
    OP_CRITTER_HEAL = 0x80E8,
    OP_SET_LIGHT_LEVEL = 0x80E9,
    OP_GAME_TIME_HOUR = 0x80F6,
    OP_OBJ_CARRYING_PID_OBJ = 0x810D,
    OP_GDIALOG_BARTER = 0x8129,
    OP_ITEM_CAPS_TOTAL = 0x8138,
    OP_ENDGAME_SLIDESHOW = 0x8146,
    OP_PLAY_GMOVIE = 0x8115,
    OP_DEBUG_MSG = 0x8154,
    OP_ADD_TIMER_EVENT = 0x80F0,
    OP_FLOAT_MSG = 0x810A,
    OP_GET_MESSAGE_STRING = 0x8105,
    OP_START_GDIALOG = 0x80DE,
    OP_END_DIALOGUE = 0x80DF,
    OP_GSAY_START = 0x811C,
    OP_GSAY_END = 0x811D,
    OP_GSAY_REPLY = 0x811E,
    OP_GSAY_OPTION = 0x811F,
    OP_PLAY_SFX = 0x80A3,
    OP_COMBAT_IS_INITIALIZED = 0x8128,
    OP_ITEM_CAPS_ADJUST = 0x8139,
    OP_KORVA_SET_GLOBAL = 0x819D,
    OP_KORVA_GET_GLOBAL = 0x819E,
    OP_IN_WORLD_MAP = 0x8170,
};

// Scripts list rows.
constexpr int kRowHaven = 1;  // row 0 is the player's own script
constexpr int kRowCellar = 2;
constexpr int kRowDoor = 3;
constexpr int kRowGuard = 4;
constexpr int kRowRaider = 5;
constexpr int kRowTrader = 6;
constexpr int kRowDoctor = 7;
constexpr int kRowRat = 8;
constexpr int kRowGreywell = 9;
constexpr int kRowRoadOut = 10;

constexpr int kLightOn = 0x20;  // an object flag: the lamp's light is spread at night

constexpr int kFloorArt = 2;  // tiles 0 and 1 are the engine's blank entries
constexpr int kRoofArt = 4;
constexpr int kWallAlongARow = 0x08000000;  // a wall prototype's orientation, of its extended flags
constexpr int kFadeOnlyInFront = 0x10000000;  // an object flag: the wall fade's exception
constexpr int kCellarFloorArt = 3;
constexpr int kEarthFloorArt = 5;

// Critter animations: all that need no weapon, and the pistol's own.
constexpr int kWeaponAnimations[] = { 0, 1, 13, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47 };

constexpr int kStatCurrentHitPoints = 35;

void put(ContentSet &content, const std::string &path, const Bytes &bytes)
{
    content.files[path] = bytes;
}

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = Bytes(text.begin(), text.end());
}

// The isometric diamond of a floor: its mask is the one the floors and the goldens were laid
// out with, so that neighbours join without gaps or overlaps.
bool inDiamond(int width, int height, int x, int y)
{
    return std::abs(2 * x - width + 1) * height + std::abs(2 * y - height + 1) * width
        <= width * height;
}

unsigned grain(int x, int y, int seed)
{
    unsigned hash = (unsigned)x * 73856093u ^ (unsigned)y * 19349663u ^ (unsigned)seed * 83492791u;
    return (hash ^ (hash >> 13)) * 0x5bd1e995u;
}

enum FloorKind {
    FLOOR_GRASS,
    FLOOR_STONE,  // flagstones of a cellar or a house
    FLOOR_ROOF,   // shingles
    FLOOR_EARTH,
};

// Where a pixel of an 80 x 36 floor frame lies on its square: the square is the parallelogram
// from (0, 12) spanned by the grid's column step (48, -12) and row step (32, 24), so a and b run
// 0 to 1 across it. A little past the edges, so that neighbours overlap rather than leave gaps.
bool onSquare(int x, int y, double *a, double *b)
{
    double px = x + 0.5;
    double py = y + 0.5 - 12;
    *a = (px * 24 - py * 32) / 1536;
    *b = (py * 48 + px * 12) / 1536;
    return *a > -0.015 && *a < 1.015 && *b > -0.02 && *b < 1.02;
}

// A floor of one material. No rim: the grain is the only thing that tells one square from the
// next, so a field of them reads as one ground.
FrmFrame floorFrame(int width, int height, FloorKind kind, int seed)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, 0);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double a;
            double b;
            if (!onSquare(x, y, &a, &b)) {
                continue;
            }
            unsigned noise = grain(x, y, seed) >> 24;
            int color;
            switch (kind) {
                case FLOOR_GRASS: {
                    // Tufts: a few dark and light blades over a middle green.
                    int shade = noise < 40 ? 1 : (noise > 230 ? 4 : (noise > 150 ? 3 : 2));
                    color = kitColor(KIT_GRASS, shade);
                    break;
                }
                case FLOOR_STONE: {
                    // Four slabs a square, with dark joints along the grid's axes.
                    double u = (a + 1) * 2;
                    double v = (b + 1) * 2;
                    bool joint = u - (int)u < 0.05 || v - (int)v < 0.07;
                    color = joint ? kitColor(KIT_STONE, 0)
                                  : kitColor(KIT_STONE, noise < 60 ? 2 : (noise > 220 ? 4 : 3));
                    break;
                }
                case FLOOR_ROOF: {
                    // Rows of red shingles, each row's lower edge in shadow.
                    double row = (b + 1) * 6;
                    color = kitColor(KIT_RED, row - (int)row > 0.8 ? 0 : (noise > 200 ? 3 : 2));
                    break;
                }
                default:
                    color = kitColor(KIT_EARTH, noise < 50 ? 1 : (noise > 210 ? 3 : 2));
                    break;
            }
            frame.pixels[(size_t)y * width + x] = (unsigned char)color;
        }
    }
    return frame;
}

// A rock: a grey boulder lit from the top left, outlined.
FrmFrame rockFrame(int width, int height)
{
    KitImage image = kitImage(width, height);
    double rx = width / 2.0 - 1;
    double ry = height / 2.0 - 1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double dx = (x + 0.5 - width / 2.0) / rx;
            double dy = (y + 0.5 - height / 2.0) / ry;
            if (dx * dx + dy * dy <= 1) {
                int light = (int)(3 - 2 * (dx + dy));
                if ((grain(x, y, 5) >> 28) == 0) {
                    light--;
                }
                image.at(x, y) = (unsigned char)kitColor(KIT_STONE, light);
            }
        }
    }
    kitOutline(image);
    return kitFrame(image);
}

// A piece of stone wall: a lit top, courses of blocks with dark joints, the right end in shade.
FrmFrame wallFrame(int width, int height)
{
    KitImage image = kitImage(width, height);
    kitTexture(image, 0, 0, width, height, KIT_STONE, 7);
    kitFill(image, 0, 0, width, 5, kitColor(KIT_STONE, 5));
    kitFill(image, 0, 5, width, 1, kitColor(KIT_STONE, 1));
    for (int course = 0; 6 + course * 7 < height; course++) {
        int top = 6 + course * 7;
        kitFill(image, 0, top + 6, width, 1, kitColor(KIT_STONE, 0));
        for (int x = (course % 2) * 5; x < width; x += 10) {
            kitFill(image, x, top, 1, 6, kitColor(KIT_STONE, 0));
        }
    }
    for (int y = 5; y < height; y++) {
        for (int x = width - 6; x < width; x++) {
            int shade = image.at(x, y) == kitColor(KIT_STONE, 0) ? 0 : 1;
            image.at(x, y) = (unsigned char)kitColor(KIT_STONE, shade);
        }
    }
    return kitFrame(image);
}

// The door: closed, swinging, and open (seen on its edge).
std::vector<FrmFrame> doorFrames()
{
    std::vector<FrmFrame> frames;
    for (int stage = 0; stage < 2; stage++) {
        KitImage image = kitImage(30, 40);
        kitPanel(image, 0, 0, 30, 40, KIT_STONE, false, 2);  // the frame in the wall
        int inner = stage == 0 ? 24 : 16;                    // swinging, it narrows
        kitFill(image, 3, 3, 24, 37, kitBlack());
        kitTexture(image, 3, 3, inner, 37, KIT_WOOD, 11 + stage);
        for (int x = 3 + 6; x < 3 + inner; x += 6) {
            kitFill(image, x, 3, 1, 37, kitColor(KIT_WOOD, 0));  // planks
        }
        kitFill(image, 3, 12, inner, 2, kitColor(KIT_METAL, 1));  // iron bands
        kitFill(image, 3, 30, inner, 2, kitColor(KIT_METAL, 1));
        kitFill(image, 3 + inner - 5, 21, 2, 3, kitColor(KIT_GOLD, 4));  // the handle
        frames.push_back(kitFrame(image));
    }
    KitImage open = kitImage(12, 40);
    kitFill(open, 0, 0, 12, 40, kitBlack());
    kitTexture(open, 2, 0, 8, 40, KIT_WOOD, 13);
    kitFill(open, 2, 12, 8, 2, kitColor(KIT_METAL, 1));
    kitFill(open, 2, 30, 8, 2, kitColor(KIT_METAL, 1));
    frames.push_back(kitFrame(open));
    return frames;
}

// A lamp post with its lit glass.
FrmFrame lampFrame(int width, int height)
{
    KitImage image = kitImage(width, height);
    kitFill(image, width / 2 - 1, 6, 2, height - 6, kitColor(KIT_METAL, 1));
    kitFill(image, width / 2 - 2, height - 2, 4, 2, kitColor(KIT_METAL, 0));
    kitFill(image, 1, 0, width - 2, 7, kitColor(KIT_METAL, 0));
    kitFill(image, 2, 1, width - 4, 5, kitColor(KIT_GOLD, 5));
    kitOutline(image);
    return kitFrame(image);
}

// An item as it lies on the ground or sits in an inventory slot.
FrmFrame itemFrame(int width, int height, const std::string &name)
{
    KitImage image = kitImage(width, height);
    int size = std::min(width, height);
    int x = (width - size) / 2;
    int y = (height - size) / 2;
    if (name == "pistol.frm") {
        kitItem(image, x, y, size, KIT_ITEM_PISTOL);
    } else if (name == "ammo.frm") {
        kitItem(image, x, y, size, KIT_ITEM_BOX);
    } else if (name == "drug.frm") {
        kitItem(image, x, y, size, KIT_ITEM_FLASK);
    } else if (name == "knife.frm") {
        kitItem(image, x, y, size, KIT_ITEM_KNIFE);
    } else if (name == "money.frm") {
        kitItem(image, x, y, size, KIT_ITEM_COINS);
    } else {
        // Armour: a leather jacket with a collar.
        int w = width * 3 / 4;
        int left = (width - w) / 2;
        kitFill(image, left, height / 5, w, height * 3 / 5, kitColor(KIT_EARTH, 2));
        kitFill(image, left - 1, height / 5, 2, height * 2 / 5, kitColor(KIT_EARTH, 1));
        kitFill(image, left + w - 1, height / 5, 2, height * 2 / 5, kitColor(KIT_EARTH, 1));
        kitFill(image, width / 2, height / 5, 1, height * 3 / 5, kitColor(KIT_EARTH, 0));
        kitFill(image, left + 1, height / 5, w - 2, 1, kitColor(KIT_EARTH, 4));
    }
    kitOutline(image);
    return kitFrame(image);
}

// A wooden chest: closed, the lid half up, open with its dark inside.
std::vector<FrmFrame> chestFrames()
{
    std::vector<FrmFrame> frames;
    for (int stage = 0; stage < 3; stage++) {
        int height = 20 + 2 * stage;
        KitImage image = kitImage(28, height);
        int lid = 2 * stage + 2;  // the lid rises above the box
        kitTexture(image, 1, lid + 6, 26, height - lid - 7, KIT_WOOD, 60);
        kitFill(image, 1, lid + 11, 26, 2, kitColor(KIT_METAL, 1));
        if (stage == 0) {
            kitTexture(image, 1, 2, 26, 6, KIT_WOOD, 61);
            kitFill(image, 12, 7, 4, 4, kitColor(KIT_GOLD, 4));  // the lock
        } else {
            kitFill(image, 2, lid + 6, 24, 3, kitBlack());       // the dark inside
            kitTexture(image, 1, 0, 26, lid + 5, KIT_WOOD, 62);  // the raised lid
            kitFill(image, 1, lid + 4, 26, 1, kitColor(KIT_WOOD, 0));
        }
        kitOutline(image);
        frames.push_back(kitFrame(image));
    }
    return frames;
}

enum FigurePose {
    POSE_STAND,
    POSE_WALK,
    POSE_STRIKE,  // an arm thrust out: punches, swings, thrusts, throws
    POSE_AIM,     // a pistol held out
    POSE_FIRE,    // a pistol held out with its flash
    POSE_HIT,
    POSE_DODGE,
    POSE_CROUCH,  // on the way down or up
    POSE_LYING,
    POSE_DEAD,  // lying in blood
};

enum FigureGear {
    GEAR_NONE,
    GEAR_PACK,   // a trader's pack of goods on the back
    GEAR_CROSS,  // a doctor's red cross on the chest
};

struct FigureColors {
    KitRamp clothing;
    KitRamp hair;
    KitRamp legs;
    FigureGear gear = GEAR_NONE;
};

// A critter of 12 x 24 pixels: head, body, arms and legs, outlined, its face or back turned by
// direction (0 north-east round to 5 north-west), the legs stepping through the walk.
FrmFrame figureFrame(
    int width, int height, int direction, FigurePose pose, int step, const FigureColors &colors)
{
    KitImage image = kitImage(width, height);
    bool east = direction <= 2;
    bool away = direction == 0 || direction == 5;
    int cx = width / 2;
    int skin = kitColor(KIT_SKIN, 3);
    int cloth = kitColor(colors.clothing, 3);
    int clothDark = kitColor(colors.clothing, 1);
    int legs = kitColor(colors.legs, 1);
    int boots = kitColor(KIT_WOOD, 0);

    if (pose == POSE_LYING || pose == POSE_DEAD) {
        int y = height - 6;
        if (pose == POSE_DEAD) {
            for (int x = 0; x < width; x++) {
                kitFill(image, x, height - 2 - (x % 3 == 0), 1, 2, kitColor(KIT_RED, 1));
            }
        }
        int head = east ? width - 3 : 0;
        kitFill(image, east ? 3 : 3, y + 1, width - 6, 3, cloth);  // the body along the ground
        kitFill(image, east ? 0 : width - 3, y + 1, 3, 2, legs);
        kitFill(image, head, y, 3, 3, skin);
        kitFill(image, head, y, 3, 1, kitColor(colors.hair, 1));
        kitOutline(image);
        return kitFrame(image);
    }

    int drop = pose == POSE_CROUCH ? 6 : (pose == POSE_DODGE ? 3 : 0);
    int lean = pose == POSE_HIT ? (east ? -1 : 1) : 0;
    int top = 1 + drop;
    // Head and hair; from behind the hair covers it.
    kitFill(image, cx - 2 + lean, top, 4, 5, skin);
    kitFill(image, cx - 2 + lean, top, 4, away ? 5 : 2, kitColor(colors.hair, 1));
    if (!away) {
        int eye = kitBlack();
        if (direction == 2 || direction == 3) {
            kitPut(image, cx - 1 + lean, top + 3, eye);
            kitPut(image, cx + lean, top + 3, eye);
        } else {
            kitPut(image, east ? cx + 1 + lean : cx - 2 + lean, top + 3, eye);
        }
    }
    // Body.
    int shoulders = top + 5;
    int hips = shoulders + 8 - drop / 2;
    kitFill(image, cx - 3 + lean, shoulders, 6, hips - shoulders, cloth);
    kitFill(image, cx - 3 + lean, shoulders, 1, hips - shoulders, kitColor(colors.clothing, 4));
    if (colors.gear == GEAR_CROSS && !away) {
        kitFill(image, cx - 1 + lean, shoulders + 1, 2, 5, kitColor(KIT_RED, 3));
        kitFill(image, cx - 2 + lean, shoulders + 3, 4, 1, kitColor(KIT_RED, 3));
    }
    if (colors.gear == GEAR_PACK) {
        // Seen from behind the pack covers the back; from the side it sticks out behind.
        int packX = away ? cx - 3 : (east ? cx - 5 : cx + 2);
        int packWidth = away ? 6 : 3;
        kitFill(image, packX + lean, shoulders - 1, packWidth, 7, kitColor(KIT_WOOD, 2));
        kitFill(image, packX + lean, shoulders + 2, packWidth, 1, kitColor(KIT_WOOD, 0));
    }
    // Arms: the near one thrust out when striking or aiming.
    bool reach = pose == POSE_STRIKE || pose == POSE_AIM || pose == POSE_FIRE;
    int armY = shoulders + 1;
    if (reach) {
        int from = east ? cx + 3 : 0;
        kitFill(image, from, armY, cx - 3, 2, clothDark);
        kitFill(image, east ? width - 2 : 0, armY, 2, 2, skin);
        if (pose != POSE_STRIKE) {
            kitFill(image, east ? width - 3 : 0, armY - 1, 3, 1, kitColor(KIT_METAL, 0));
        }
        if (pose == POSE_FIRE) {
            kitPut(image, east ? width - 1 : 0, armY - 2, kitColor(KIT_GOLD, 5));
        }
        kitFill(image, east ? cx - 4 + lean : cx + 3 + lean, armY, 1, hips - armY, clothDark);
    } else {
        kitFill(image, cx - 4 + lean, armY, 1, hips - armY, clothDark);
        kitFill(image, cx + 3 + lean, armY, 1, hips - armY, clothDark);
        kitPut(image, cx - 4 + lean, hips, skin);
        kitPut(image, cx + 3 + lean, hips, skin);
    }
    // Legs: apart and together through the four steps of a walk.
    int feet = height - 1;
    int stride = pose == POSE_WALK ? (step == 1 ? 1 : (step == 3 ? -1 : 0)) : 0;
    kitFill(image, cx - 2 - stride, hips, 2, feet - hips - 1, legs);
    kitFill(image, cx + stride, hips, 2, feet - hips - 1, legs);
    kitFill(image, cx - 2 - stride, feet - 1, 2, 2, boots);
    kitFill(image, cx + stride, feet - 1, 2, 2, boots);
    kitOutline(image);
    return kitFrame(image);
}

// The pose of a critter animation's frame, by the animation's number.
FigurePose figurePose(int animation, int frame, int weaponCode)
{
    if (animation == 1 || animation == 19) {
        return POSE_WALK;
    }
    if (animation == 13) {
        return POSE_DODGE;
    }
    if (animation == 14 || animation == 15) {
        return POSE_HIT;
    }
    if ((animation >= 20 && animation <= 35)) {
        return frame == 0 ? POSE_CROUCH
                          : (animation == 20 || animation == 21 ? POSE_LYING : POSE_DEAD);
    }
    if (animation == 36 || animation == 37) {
        return frame == 0 ? POSE_LYING : POSE_CROUCH;
    }
    if (animation == 48 || animation == 49) {
        return POSE_LYING;
    }
    if (animation >= 50 && animation <= 63) {
        return POSE_DEAD;
    }
    if (animation >= 45 && animation <= 47) {
        return frame == 0 ? POSE_AIM : POSE_FIRE;
    }
    if (animation == 43 || (weaponCode != 0 && (animation == 0 || animation == 44))) {
        return POSE_AIM;
    }
    if (animation == 16 || animation == 17 || animation == 18
        || (animation >= 40 && animation <= 42)) {
        return frame == 0 ? POSE_STAND : POSE_STRIKE;
    }
    return POSE_STAND;
}

// count frames per direction drawn by draw(direction, pose, frame). The engine adds a critter
// art's direction offsets to the figure's own offset whenever its animation or armed stance
// changes, so the art has none and the figures' feet stay on their hex. A walk's frames together
// cross one hex: a walker enters each hex at the end of a cycle, on its middle, at 15 frames a
// second 120 pixels a second across.
template <typename Draw>
FrmSpec animationFrames(int animation, int weaponCode, int count, Draw draw)
{
    static constexpr int kHexStepX[6] = { 16, 32, 16, -16, -32, -16 };
    static constexpr int kHexStepY[6] = { -12, 0, 12, 12, 0, -12 };
    bool walking = animation == 1 || animation == 19;
    FrmSpec spec;
    spec.framesPerSecond = walking ? 15 : 10;
    spec.actionFrame = count > 1 ? 1 : 0;
    for (int direction = 0; direction < 6; direction++) {
        for (int index = 0; index < count; index++) {
            FrmFrame frame = draw(direction, figurePose(animation, index, weaponCode), index);
            if (walking) {
                frame.x = kHexStepX[direction] / count;
                frame.y = kHexStepY[direction] / count;
            }
            spec.directions[direction].push_back(frame);
        }
    }
    return spec;
}

FrmSpec critterFrames(int animation, int weaponCode, int count, const FigureColors &colors)
{
    return animationFrames(
        animation, weaponCode, count, [&](int direction, FigurePose pose, int index) {
            return figureFrame(12, 24, direction, pose, index, colors);
        });
}

// A rat of 20 x 12 pixels seen from the side or, turned away or towards the viewer, a little
// from the back or front: body, head with ear and eye, tail and four legs, outlined.
FrmFrame ratFrame(int direction, FigurePose pose, int step)
{
    const int width = 20;
    const int height = 12;
    KitImage image = kitImage(width, height);
    bool east = direction <= 2;
    int fur = kitColor(KIT_EARTH, 1);
    int furLight = kitColor(KIT_EARTH, 2);
    int pink = kitColor(KIT_SKIN, 2);
    // x measured from the tail end, mirrored for the rats that face west.
    auto put = [&](int x, int y, int w, int h, int color) {
        kitFill(image, east ? x : width - x - w, y, w, h, color);
    };
    if (pose == POSE_LYING || pose == POSE_DEAD) {
        if (pose == POSE_DEAD) {
            put(2, height - 2, 16, 2, kitColor(KIT_RED, 1));
        }
        put(5, height - 5, 10, 3, fur);  // on its back, the legs up
        put(6, height - 7, 1, 2, pink);
        put(12, height - 7, 1, 2, pink);
        put(14, height - 5, 4, 3, furLight);
        put(0, height - 3, 5, 1, pink);
        kitOutline(image);
        return kitFrame(image);
    }
    int rise = pose == POSE_STRIKE ? 2 : 0;  // a bite: the head lunges up and forward
    int lunge = pose == POSE_STRIKE ? 1 : (pose == POSE_HIT ? -1 : 0);
    int body = height - 7;
    put(4 + lunge, body, 10, 4, fur);
    put(5 + lunge, body - 1, 7, 1, fur);
    put(5 + lunge, body + 3, 8, 1, furLight);      // the lighter belly
    put(13 + lunge, body - rise, 4, 3, fur);       // head
    put(17 + lunge, body + 1 - rise, 2, 1, pink);  // snout
    put(14 + lunge, body - 2 - rise, 2, 2, pink);  // ear
    if (direction != 0 && direction != 5) {
        put(15 + lunge, body - rise, 1, 1, kitColor(KIT_RED, 4));  // eye
    }
    // The tail curls away; the four legs step in pairs.
    put(0, body + 1, 4, 1, pink);
    put(0, body, 1, 1, pink);
    int stride = pose == POSE_WALK ? (step % 2 == 0 ? 1 : -1) : 0;
    int feet = height - 3;
    for (int leg = 0; leg < 4; leg++) {
        int x = (leg < 2 ? 5 : 11) + (leg % 2) * 2 + lunge + ((leg % 2) == 0 ? stride : -stride);
        put(x, feet, 1, 2, pink);
    }
    kitOutline(image);
    return kitFrame(image);
}

FrmSpec ratFrames(int animation, int count)
{
    return animationFrames(animation, 0, count, ratFrame);
}

// The called-shot window's picture of a person: standing tall, facing the viewer.
KitImage calledShotFigure()
{
    KitImage image = kitImage(170, 225);
    kitFigure(image, 85, 8, 210, KIT_CLOTH, KIT_EARTH);
    kitOutline(image);
    return image;
}

// The called-shot window's picture of a rat, seen from the side, large: the head, the forelegs,
// the body, the hind legs and the tail are where a shot would find them.
KitImage calledShotRat()
{
    KitImage image = kitImage(170, 225);
    int fur = kitColor(KIT_EARTH, 1);
    int furLight = kitColor(KIT_EARTH, 2);
    int pink = kitColor(KIT_SKIN, 2);
    auto ellipse = [&](double cx, double cy, double rx, double ry, int color) {
        for (int y = (int)(cy - ry); y <= (int)(cy + ry); y++) {
            for (int x = (int)(cx - rx); x <= (int)(cx + rx); x++) {
                double dx = (x + 0.5 - cx) / rx;
                double dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1) {
                    kitPut(image, x, y, color);
                }
            }
        }
    };
    // The tail curls down from the rump.
    for (int step = 0; step < 60; step++) {
        double t = step / 59.0;
        ellipse(30 - 20 * std::sin(t * 2.5), 120 + 80 * t, 3 - 1.5 * t, 3 - 1.5 * t, pink);
    }
    // Hind legs, the body with its lighter belly, forelegs.
    ellipse(48, 150, 14, 24, fur);
    kitFill(image, 40, 168, 10, 30, fur);
    kitFill(image, 36, 196, 18, 5, pink);
    ellipse(80, 120, 52, 34, fur);
    ellipse(82, 136, 40, 14, furLight);
    kitFill(image, 108, 140, 8, 56, fur);
    kitFill(image, 104, 194, 16, 5, pink);
    // The head with its ear, eye, snout and teeth.
    ellipse(132, 96, 26, 20, fur);
    ellipse(155, 104, 12, 8, fur);
    ellipse(164, 104, 4, 4, pink);
    ellipse(124, 74, 9, 11, pink);
    ellipse(140, 90, 4, 4, kitColor(KIT_RED, 4));
    kitFill(image, 152, 112, 3, 5, kitColor(KIT_STONE, 5));
    kitOutline(image);
    return image;
}

// Frames at most 16 rows high, in all six directions, each with its middle row on its hex's: the
// engine puts a frame's bottom row on the hex's middle row, 7 above the hex's last. A frame of 16
// rows covers the hex's 16.
FrmSpec lyingOnItsHex(const std::vector<FrmFrame> &frames)
{
    FrmSpec spec = frmSingleDirection(frames);
    std::fill(std::begin(spec.yShifts), std::end(spec.yShifts), frames.front().height / 2 - 1);
    return spec;
}

// A wall's base on its hex's last row that no neighbour shares, 3 below the middle, so that the
// wall covers the hex it blocks; the rows above it cover the hexes behind.
FrmSpec standingOnItsHex(const std::vector<FrmFrame> &frames)
{
    FrmSpec spec = frmSingleDirection(frames);
    std::fill(std::begin(spec.yShifts), std::end(spec.yShifts), 3);
    return spec;
}

void addArt(ContentSet &content, std::vector<std::string> (&lists)[11])
{
    // Tiles: two blank entries the engine reserves, two floors, a roof and the road's earth.
    lists[OBJ_TYPE_TILE] = { "blank.frm", "grid000.frm", "floor1.frm", "floor2.frm", "roof1.frm",
        "dirt1.frm" };
    const FloorKind floors[6] = { FLOOR_EARTH, FLOOR_EARTH, FLOOR_GRASS, FLOOR_STONE, FLOOR_ROOF,
        FLOOR_EARTH };
    for (int index = 0; index < 6; index++) {
        put(content, "art/tiles/" + lists[OBJ_TYPE_TILE][index],
            frmBuild(frmSingleDirection({ floorFrame(80, 36, floors[index], index) })).bytes);
    }

    lists[OBJ_TYPE_WALL] = { "wall1.frm", "wall2.frm" };
    // The tall wall's top lies 60 rows above its base, where the storehouse's roof rests.
    put(content, "art/walls/wall1.frm", frmBuild(standingOnItsHex({ wallFrame(32, 63) })).bytes);
    // The storehouse's front walls are low: the view looks over them into the building.
    put(content, "art/walls/wall2.frm", frmBuild(standingOnItsHex({ wallFrame(32, 13) })).bytes);

    // Scenery: the door opens through three frames, in the wall's line.
    lists[OBJ_TYPE_SCENERY] = { "door1.frm", "rock1.frm", "lamp1.frm" };
    put(content, "art/scenery/door1.frm", frmBuild(standingOnItsHex(doorFrames())).bytes);
    // The stone lies on its hex, as an exit grid's marker does: at the end of a grid's fence it
    // hides none of the grid behind it.
    put(content, "art/scenery/rock1.frm", frmBuild(lyingOnItsHex({ rockFrame(24, 16) })).bytes);
    put(content, "art/scenery/lamp1.frm", frmBuild(frmSingleDirection({ lampFrame(8, 30) })).bytes);

    lists[OBJ_TYPE_ITEM] = { "pistol.frm", "ammo.frm", "armor.frm", "drug.frm", "chest.frm",
        "money.frm", "knife.frm" };
    for (size_t index = 0; index < lists[OBJ_TYPE_ITEM].size(); index++) {
        const std::string &name = lists[OBJ_TYPE_ITEM][index];
        // Things on the ground lie on their hex; the chest stands on it, as a figure does.
        FrmSpec ground = name == "chest.frm" ? frmSingleDirection(chestFrames())
                                             : lyingOnItsHex({ itemFrame(16, 10, name) });
        put(content, "art/items/" + name, frmBuild(ground).bytes);
        put(content, "art/inven/i" + name,
            frmBuild(frmSingleDirection({ itemFrame(20, 20, name) })).bytes);
        lists[OBJ_TYPE_INVENTORY].push_back("i" + name);
    }

    // The exit grid's marker and a blood pool. The marker is a diamond lying on its hex, which
    // comes to a point of one pixel at the top: 31 pixels wide, with one point each at top and
    // bottom, it covers that hex and no other.
    lists[OBJ_TYPE_MISC] = { "exitgrid.frm", "blood.frm" };
    constexpr int kMarkerWidth = 31;
    constexpr int kMarkerHeight = 16;
    KitImage marker = kitImage(kMarkerWidth, kMarkerHeight);
    auto inMarker = [&](int x, int y) { return inDiamond(kMarkerWidth, kMarkerHeight, x, y); };
    for (int y = 0; y < kMarkerHeight; y++) {
        for (int x = 0; x < kMarkerWidth; x++) {
            bool edge = inMarker(x, y)
                && !(inMarker(x - 2, y) && inMarker(x + 2, y) && inMarker(x, y - 1)
                    && inMarker(x, y + 1));
            if (edge) {
                marker.at(x, y) = (unsigned char)kitColor(KIT_GOLD, 5);
            }
        }
    }
    put(content, "art/misc/exitgrid.frm", frmBuild(lyingOnItsHex({ kitFrame(marker) })).bytes);
    // A body left to rot becomes a pool of one of ten frames, the ones the map's aging picks
    // from; the first is the pool saved maps show.
    std::vector<FrmFrame> pools;
    for (int pool = 0; pool < 10; pool++) {
        KitImage blood = kitImage(20, 10);
        for (int y = 0; y < 10; y++) {
            for (int x = 0; x < 20; x++) {
                if (inDiamond(20, 10, x, y) && (grain(x, y, 81 + 2 * pool) >> 29) != 0) {
                    blood.at(x, y) = (unsigned char)kitColor(
                        KIT_RED, (grain(x, y, 82 + 2 * pool) >> 31) ? 0 : 1);
                }
            }
        }
        pools.push_back(kitFrame(blood));
    }
    put(content, "art/misc/blood.frm", frmBuild(lyingOnItsHex(pools)).bytes);
    // A grid out to the world map draws misc art 16 on (its own index + 16): a patch of road
    // in the gold rim with an arrow pointing out, so that the way out reads as one. Saves made
    // before a saved copy kept its grid's art hold 32 or 48: they show the same road.
    for (int index : { 16, 32, 48 }) {
        lists[OBJ_TYPE_MISC].resize(index, "exitgrid.frm");
        lists[OBJ_TYPE_MISC].push_back("roadexit.frm");
    }
    KitImage road = marker;
    for (int y = 0; y < kMarkerHeight; y++) {
        for (int x = 0; x < kMarkerWidth; x++) {
            if (inMarker(x, y) && road.at(x, y) == 0) {
                road.at(x, y) = (unsigned char)kitColor(KIT_SAND, (grain(x, y, 83) >> 30) + 1);
            }
        }
    }
    for (int dy = -4; dy <= 4; dy++) {
        kitFill(road, 17 - std::abs(dy) - 4, 8 + dy, 3, 1, kitColor(KIT_EARTH, 0));
        kitFill(road, 17 - std::abs(dy) + 2, 8 + dy, 3, 1, kitColor(KIT_EARTH, 0));
    }
    put(content, "art/misc/roadexit.frm", frmBuild(lyingOnItsHex({ kitFrame(road) })).bytes);

    // The player in blue, the guard in steel, the raider in red, the trader in a gold coat with
    // his pack, the doctor in a pale coat with a red cross; then the rat.
    lists[OBJ_TYPE_CRITTER] = { "hero", "guard", "raider", "trader", "doctor", "rat" };
    // The rat is its own base model: its called-shot picture and body parts are a rat's.
    std::vector<std::string> critterLines = lists[OBJ_TYPE_CRITTER];
    critterLines[CONTENT_ART_RAT] += "," + std::to_string(CONTENT_ART_RAT);
    const FigureColors figureColors[5] = { { KIT_CLOTH, KIT_EARTH, KIT_EARTH },
        { KIT_METAL, KIT_STONE, KIT_CLOTH }, { KIT_RED, KIT_WOOD, KIT_EARTH },
        { KIT_GOLD, KIT_STONE, KIT_WOOD, GEAR_PACK },
        { KIT_SAND, KIT_WOOD, KIT_STONE, GEAR_CROSS } };
    for (size_t art = 0; art < lists[OBJ_TYPE_CRITTER].size(); art++) {
        if ((int)art == CONTENT_ART_RAT) {
            for (int animation = 0; animation < 64; animation++) {
                char first;
                char second;
                if (_art_get_code(animation, 0, &first, &second) == 0) {
                    int count = animation == 1 || animation == 19 ? 4 : (animation == 0 ? 1 : 2);
                    put(content, std::string("art/critters/rat") + first + second + ".frm",
                        frmBuild(ratFrames(animation, count)).bytes);
                }
            }
            continue;
        }
        auto write = [&](int animation, int weaponCode) {
            char first;
            char second;
            if (_art_get_code(animation, weaponCode, &first, &second) != 0) {
                return;
            }
            bool walking = animation == 1 || animation == 19;
            int count = walking ? 4 : (animation == 0 ? 1 : 2);
            put(content, "art/critters/" + lists[OBJ_TYPE_CRITTER][art] + first + second + ".frm",
                frmBuild(critterFrames(animation, weaponCode, count, figureColors[art])).bytes);
        };
        for (int animation = 0; animation < 64; animation++) {
            write(animation, 0);
        }
        for (int animation : kWeaponAnimations) {
            write(animation, CONTENT_WEAPON_CODE_PISTOL);
            write(animation, CONTENT_WEAPON_CODE_KNIFE);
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

    // The called-shot window's pictures of the two base models, 170 x 225.
    put(content, "art/critters/herona.frm",
        frmBuild(frmSingleDirection({ kitFrame(calledShotFigure()) })).bytes);
    put(content, "art/critters/ratna.frm",
        frmBuild(frmSingleDirection({ kitFrame(calledShotRat()) })).bytes);
    lists[OBJ_TYPE_CRITTER] = critterLines;

    contentAddHeads(content, lists);
    lists[OBJ_TYPE_INTERFACE] = contentAddShell(content);
    for (int type = 0; type < 11; type++) {
        // The shell may bring a list of its own (the editor's card pictures).
        std::string list =
            std::string("art/") + kArtFolders[type] + "/" + kArtFolders[type] + ".lst";
        if (content.files.count(list) != 0) {
            continue;
        }
        put(content, list, artListBuild(lists[type]));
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

// The carry weight goes with the strength as the engine derives it: a prototype's carry weight
// is what its critters can hold, and 0 lets nothing be planted on them.
void critterStrength(ProFixture &proto, int strength)
{
    proto.dataWords[1 + 0] = strength;
    proto.dataWords[1 + 12] = 25 + 25 * strength;
}

ProFixture critterProto(
    int pid, int art, int hitPoints, int team, int killType, int experience = 50)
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
    critterStrength(proto, 5);
    proto.dataWords[1 + 7] = hitPoints;  // maximum hit points
    proto.dataWords[1 + 8] = 8;          // action points
    proto.dataWords[1 + 13] = 5;         // sequence
    proto.dataWords[71 + 3] = 60;        // unarmed
    proto.dataWords[90] = experience;    // for the kill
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
    pistol.extendedFlags = 6;      // primary attack: a single shot
    pistol.weaponSoundCode = 'P';  // its sounds: "W?P1..."
    protos.push_back({ 0, pistol });
    protos.push_back({ 0, itemProto(CONTENT_PID_AMMO, 4, 1, 1, 20, { 1, 24, 0, 0, 1, 1 }) });
    std::vector<int> armor(18, 0);
    armor[0] = 10;
    armor[1] = 20;
    // Pid 3 is one of the engine's half-weight armours: 30 in the prototype weighs 15.
    protos.push_back({ 0, itemProto(CONTENT_PID_ARMOR, 0, 2, 30, 300, armor) });
    std::vector<int> drug(17, 0);
    // Heals a random 8 to 15 hit points: slot 0's marker makes slot 1's amount a range from
    // slot 0's amount to its own.
    drug[0] = -2;
    drug[1] = kStatCurrentHitPoints;
    drug[2] = -1;
    drug[3] = 8;
    drug[4] = 15;
    protos.push_back({ 0, itemProto(CONTENT_PID_DRUG, 2, 3, 0, 50, drug) });
    ProFixture chest = itemProto(CONTENT_PID_CHEST, 1, 4, 20, 0, { 100, 0 });
    chest.soundId = 'A';  // "I?CNTNRA" as it opens and shuts
    protos.push_back({ 0, chest });
    // A knife: thrust, or swing as its second mode; no ammunition.
    int knifeWords[16] = { CONTENT_WEAPON_CODE_KNIFE, 1, 6, 0, 1, 1, -1, 2, 3, 3, 0, -1, 0, 0, -1,
        0 };
    ProFixture knife =
        itemProto(CONTENT_PID_KNIFE, 3, 6, 1, 40, std::vector<int>(knifeWords, knifeWords + 16));
    knife.extendedFlags = 0x34;
    knife.weaponSoundCode = 'K';
    protos.push_back({ 0, knife });
    // Rows up to the money prototype are plain odds and ends.
    for (int pid = CONTENT_PID_KNIFE + 1; pid < CONTENT_PID_MONEY; pid++) {
        protos.push_back({ 0, itemProto(pid, 5, 5, 1, 1, { -1, 0, 0 }) });
    }
    protos.push_back({ 0, itemProto(CONTENT_PID_MONEY, 5, 5, 0, 1, { -1, 0, 0 }) });

    protos.push_back(
        { 1, critterProto(CONTENT_PID_GUARD, CONTENT_ART_GUARD, 30, CONTENT_TEAM_PLAYER, 0) });
    protos.push_back(
        { 1, critterProto(CONTENT_PID_RAIDER, CONTENT_ART_RAIDER, 12, CONTENT_TEAM_RAIDERS, 0) });
    ProFixture trader =
        critterProto(CONTENT_PID_TRADER, CONTENT_ART_TRADER, 25, CONTENT_TEAM_MARKET, 0);
    trader.dataWords[0] = 0x02;      // barters
    trader.dataWords[1 + 3] = 8;     // charisma
    trader.dataWords[71 + 15] = 80;  // barter
    protos.push_back({ 1, trader });
    protos.push_back(
        { 1, critterProto(CONTENT_PID_DOCTOR, CONTENT_ART_DOCTOR, 25, CONTENT_TEAM_MARKET, 0) });
    // A rat: weak, quick, biting; a handful of them make a fight, not a slaughter.
    ProFixture rat = critterProto(CONTENT_PID_RAT, CONTENT_ART_RAT, 4, CONTENT_TEAM_RATS, 1, 100);
    critterStrength(rat, 2);
    rat.dataWords[1 + 5] = 6;  // agility
    rat.dataWords[1 + 8] = 6;  // action points
    rat.dataWords[71 + 3] = 30;
    rat.aiPacket = 2;  // "[Rat]" of ai.txt
    protos.push_back({ 1, rat });

    const int sceneryArt[3][3] = { { CONTENT_PID_DOOR, 0, 0 }, { CONTENT_PID_ROCK, 1, 5 },
        { CONTENT_PID_LAMP, 2, 5 } };
    for (const auto &row : sceneryArt) {
        ProFixture scenery;
        scenery.pid = row[0];
        scenery.messageId = 100 * (row[0] & 0xFFFFFF);
        scenery.fid = buildFid(OBJ_TYPE_SCENERY, row[1], 0, 0, 0);
        scenery.subtype = row[2];
        scenery.soundId = 'A';  // a door's "S?DOORSA"
        scenery.dataWords = row[2] == 0 ? std::vector<int> { 0, 0 } : std::vector<int> { 0 };
        if (row[2] == 0) {
            scenery.extendedFlags = PROTO_EXT_CAN_USE;  // the action menu offers a door's use
        }
        if (row[0] == CONTENT_PID_LAMP) {
            scenery.lightDistance = 6;
            scenery.lightIntensity = 0x10000;
        }
        protos.push_back({ 2, scenery });
    }

    // Walls fade around the player only where he stands behind them: a row's wall by its line,
    // in front of whoever stands above it; a column's has no orientation, and its pieces carry
    // the fade's exception instead (putMap).
    for (int pid : { CONTENT_PID_WALL, CONTENT_PID_WALL_COLUMN }) {
        ProFixture wall;
        wall.pid = pid;
        wall.messageId = 100;
        wall.fid = buildFid(OBJ_TYPE_WALL, 0, 0, 0, 0);
        wall.extendedFlags = pid == CONTENT_PID_WALL ? kWallAlongARow : 0;
        protos.push_back({ 3, wall });
    }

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
        messages({ { 100, "Pistol" }, { 101, "A small handgun." }, { 200, "9mm Rounds" },
            { 201, "A box of twenty-four 9mm rounds, the pistol's load." },
            { 300, "Leather armour" }, { 301, "Hardened leather, light for the blows it stops." },
            { 400, "Healing Shot" },
            { 401, "A shot that closes wounds: it heals 8 to 15 hit points." }, { 500, "Chest" },
            { 501, "A heavy wooden chest bound with iron." }, { 600, "Knife" },
            { 601, "A short blade with a worn leather grip." }, { 4100, "Money" },
            { 4101, "Coins, good at any market in the wastes." } }));
    put(content, game + "pro_crit.msg",
        messages({ { 100, "Guard" }, { 101, "A bored guard." }, { 200, "Raider" },
            { 201, "A raider, lean and sunburnt, with hungry eyes." }, { 300, "Trader" },
            { 301, "A trader bent under a heavy pack of goods." }, { 400, "Doctor" },
            { 401, "Haven's doctor, in a stained pale coat." }, { 500, "Rat" },
            { 501, "A big, mangy cellar rat with yellow teeth." } }));
    put(content, game + "pro_scen.msg",
        messages({ { 100, "Door" }, { 101, "A door of heavy planks on iron hinges." },
            { 200, "Rock" }, { 201, "A weathered stone, too heavy to move." }, { 300, "Lamp" },
            { 301, "An oil lamp on a post, lit against the dark." } }));
    put(content, game + "pro_wall.msg",
        messages({ { 100, "Wall" }, { 101, "Rough stone, mortared and patched many times." } }));
    put(content, game + "pro_tile.msg", messages({ { 100, "Floor" } }));
    put(content, game + "pro_misc.msg", messages({ { 100, "Exit" } }));
    put(content, game + "proto.msg",
        messages({ { 10, "nothing special" }, { 100, "You see: %s." },
            { 621, "%s You gain %d experience points." },
            // Said before the experience a won fight brings; 626 only to one left unhurt.
            { 622, "Well done." }, { 623, "Good work." }, { 624, "Nicely done." },
            { 625, "The fight is yours." },
            // Using scenery and containers: a plain use, a chest opened, shut or locked, a
            // door that something stands in, too few action points in a fight.
            { 480, "You use the %s." }, { 485, "You open the %s." }, { 486, "You close the %s." },
            { 487, "It is locked." }, { 597, "Something is in the way." },
            { 700, "You don't have enough action points." }, { 490, "You see %s." },
            { 491, "You see a dead %s." }, { 492, "You see the body of %s." },
            { 540, "It weighs %d pounds." }, { 541, "It weighs %d pound." },
            { 626, "Not a scratch on you." }, { 650, "[Done]" }, { 655, "Huh?" },
            { 660, "You can't get there." }, { 661, "Too far away." }, { 670, "Got it." },
            { 671, "Right away." }, { 672, "Sure thing." }, { 673, "If you say so." },
            { 674, "Okay, boss." }, { 675, "All set." }, { 676, "Done." }, { 677, "Affirmative." },
            { 678, "Command accepted." }, { 582, "That does nothing." },
            // Examining: a thing with no description of its own; how a critter is (the health
            // words go into the sentences); with the perk for it, hit points and the weapon in
            // hand (a calibre adds the load), appended to the sentence; a crippled limb after
            // either; a gun's load and a box of rounds' modifiers; the car.
            { 493, "You see nothing out of the ordinary." }, { 500, "dead" },
            { 501, "almost dead" }, { 502, "badly wounded" }, { 503, "wounded" }, { 504, "unhurt" },
            { 518, "You are %s and crippled." }, { 520, "You are %s." }, { 522, "He is %s." },
            { 523, "She is %s." }, { 535, "He has %d of %d hit points" },
            { 536, "She has %d of %d hit points" }, { 537, "It has %d of %d hit points" },
            { 544, " and is crippled." }, { 545, "." }, { 546, ". Weapon: %s." },
            { 547, ". Weapon: %s, loaded with %d of %d rounds (%s)." },
            { 530, " A crippled limb will not heal by itself." },
            { 531, " A crippled limb will not heal by itself." },
            { 532, " Your crippled limb will not heal by itself." },
            { 533, " Your crippled limb will not heal by itself." },
            { 526, "Loaded with %d of %d rounds (%s)." }, { 510, "Armour class modifier: %d" },
            { 511, "Resistance modifier: %d" }, { 512, "Damage multiplier: %d/%d" },
            { 548, "An old car. Without fuel it goes nowhere." },
            { 549, "The car's fuel gauge reads %d percent." },
            { 550, "Error: hit points above their maximum, or a maximum of 0." },
            // Using things: a drug given to someone, or wasted on the dead; a flare, an
            // explosive's timer, fuel for the car; a book and what it taught (the engine's own
            // books: Science, Repair, First Aid, Firearms, Survival); a healing kit used up.
            { 581, "You use the %s on %s." }, { 583, "It is too late for that." },
            { 584, "The dead need no medicine." }, { 585, "That cannot help the dead." },
            { 586, "Save it for the living." }, { 588, "You light the flare." },
            { 589, "You set the timer. Time to get clear." },
            { 590, "The timer is already running." }, { 595, "You fill the car's tank." },
            { 596, "The car's tank is already full." }, { 800, "You read the book." },
            { 801, "It teaches you nothing you did not know." },
            { 802, "Your Science skill improves." }, { 803, "Your Repair skill improves." },
            { 804, "Your First Aid skill improves." }, { 805, "Your Firearms skill improves." },
            { 806, "Your Survival skill improves." }, { 900, "The doctor's bag is used up." },
            { 901, "The first aid kit is used up." },
            { 910, "The field surgeon's kit is used up." },
            { 911, "The field medic's kit is used up." }, { 902, "You cannot do that in combat." },
            { 903, "I don't trade." },
            { 905, "You cannot pick that up. You are carrying too much." },
            // A unit that could not leave its stack: no object id was left for it.
            { 906, "Too many things exist: it cannot leave its stack." },
            { 913, "What I carry is yours anyway. No need to trade." }, { 1450, "Men" },
            { 1451, "Rats" } }));
    // Names from 100, value words from 301: the character screens show them.
    // The stats the screens seldom show are named all the same: a script, a drug or a card may
    // name any of them. Damage thresholds from 117, resistances from 124, by damage type.
    std::vector<std::pair<int, std::string>> stats;
    const char *const damageTypes[7] = { "Normal", "Laser", "Fire", "Plasma", "Electrical", "EMP",
        "Explosion" };
    for (int type = 0; type < 7; type++) {
        std::string kind = damageTypes[type];
        stats.push_back({ 117 + type, "DT " + kind });
        stats.push_back({ 124 + type, "DR " + kind });
        std::transform(kind.begin(), kind.end(), kind.begin(), ::tolower);
        stats.push_back({ 217 + type,
            "Damage threshold against " + kind
                + " damage: so much of each hit is stopped before the resistance counts." });
        stats.push_back({ 224 + type,
            "Damage resistance against " + kind
                + " damage: the share of each hit you shrug off." });
    }
    stats.insert(stats.end(),
        { { 110, "Unused" }, { 116, "Better Criticals" }, { 131, "Radiation Resistance" },
            { 132, "Poison Resistance" }, { 133, "Age" }, { 134, "Gender" },
            { 136, "Poison Level" }, { 137, "Radiation Level" },
            { 210, "A stat no rule of the game uses." },
            { 216, "How much worse your critical hits are than another's." },
            { 231, "How much of a radiation dose your body shrugs off." },
            { 232, "How much of a poison your body shrugs off." },
            { 233, "How many years you have lived." }, { 234, "Man or woman." },
            { 235, "How much damage you can still take before you die." },
            { 236, "How much poison is in your blood: it costs hit points until it fades." },
            { 237, "How much radiation your body holds: enough makes you sick, and worse." },
            // The player's own stats.
            { 400, "Skill Points" }, { 401, "Level" }, { 402, "Experience" }, { 403, "Reputation" },
            { 404, "Fame" }, { 500, "Points to spend on your skills." },
            { 501, "How far you have come: each level brings hit points and skill points." },
            { 502, "What you have learned from what you did: enough brings a level." },
            { 503, "What the people of the wastes think of you." },
            { 504, "How widely your name is known." } });
    stats.insert(stats.end(),
        { { 100, "Strength" }, { 101, "Perception" }, { 102, "Endurance" }, { 103, "Charisma" },
            { 104, "Intelligence" }, { 105, "Agility" }, { 106, "Luck" }, { 107, "Hit Points" },
            { 108, "Action Points" }, { 109, "Armor Class" }, { 111, "Melee Damage" },
            { 112, "Carry Weight" }, { 113, "Sequence" }, { 114, "Healing Rate" },
            { 115, "Critical Chance" }, { 135, "hit points" },
            // What each stat's card says.
            { 200, "Raw physical power: how much you carry and how hard you hit." },
            { 201, "Sight, hearing and awareness: how far you shoot and what you notice." },
            { 202, "Toughness: your hit points, and how you stand poison and radiation." },
            { 203, "Looks and charm: how people react to you, and your prices." },
            { 204, "Wits and memory: your skill points each level and what you can say." },
            { 205, "Speed and dexterity: your action points and most combat skills." },
            { 206, "Fate's favour: critical hits, and a little of everything." },
            { 207, "How much damage you can take before you die." },
            { 208, "What you can do in a turn of combat: each action costs some." },
            { 209, "How hard you are to hit." },
            { 211, "Extra damage from your fists and hand weapons." },
            { 212, "How many pounds you can carry." },
            { 213, "Who acts first when combat starts: the highest goes first." },
            { 214, "Hit points healed each day of rest." },
            { 215, "The chance that a hit finds a weak spot and does more damage." },
            // The same words as the character editor's (editor.msg 200 to 209).
            { 301, "Awful" }, { 302, "V.Bad" }, { 303, "Bad" }, { 304, "Poor" }, { 305, "Fair" },
            { 306, "Avrg" }, { 307, "Good" }, { 308, "V.Good" }, { 309, "Great" }, { 310, "Super" },
            { 600, "You gained a level." } });
    put(content, game + "stat.msg", messages(stats));
    put(content, game + "skill.msg",
        messages({ { 100, "Firearms" }, { 101, "Heavy Arms" }, { 102, "Beam Arms" },
            { 103, "Unarmed" }, { 104, "Melee" }, { 105, "Throwing" }, { 106, "First Aid" },
            { 107, "Doctor" }, { 108, "Sneak" }, { 109, "Lockpick" }, { 110, "Steal" },
            { 111, "Traps" }, { 112, "Science" }, { 113, "Repair" }, { 114, "Speech" },
            { 115, "Barter" }, { 116, "Wagering" }, { 117, "Survival" },
            // What each skill's card says.
            { 200, "Pistols, rifles and shotguns: aiming and firing them." },
            { 201, "Big guns too heavy for most to carry, fired from the hip." },
            { 202, "Weapons that fire light or charged bolts instead of bullets." },
            { 203, "Fighting with fists and feet." },
            { 204, "Knives, clubs and spears: weapons held in the hand." },
            { 205, "Thrown knives, spears and grenades." },
            { 206, "Bandages and quick care: heals a few hit points. Three times a day." },
            { 207, "Real medicine: heals many hit points and mends crippled limbs." },
            { 208, "Moving unseen. While sneaking, others notice you later." },
            { 209, "Opening locks without their key." },
            { 210, "Taking things from others' pockets, or putting things in, unseen." },
            { 211, "Finding and disarming traps, and setting explosives." },
            { 212, "Computers, machines and learning: using what the old world left." },
            { 213, "Fixing machines and broken things." },
            { 214, "Talking people into things, and out of them." },
            { 215, "Trading: better prices when you buy and sell." },
            { 216, "Games of chance, cards and dice." },
            { 217, "Living off the land: finding food, water and the way." },
            // What each skill adds to its default value, from the stats it grows with; the
            // editor's card writes the default before it ("Default: 5% + 4 x AG").
            { 300, "+ 4 x AG" }, { 301, "+ 2 x AG" }, { 302, "+ 2 x AG" },
            { 303, "+ 2 x (AG + ST)" }, { 304, "+ 2 x (AG + ST)" }, { 305, "+ 4 x AG" },
            { 306, "+ 2 x (PE + IN)" }, { 307, "+ PE + IN" }, { 308, "+ 3 x AG" },
            { 309, "+ PE + AG" }, { 310, "+ 3 x AG" }, { 311, "+ PE + AG" }, { 312, "+ 4 x IN" },
            { 313, "+ 3 x IN" }, { 314, "+ 5 x CH" }, { 315, "+ 4 x CH" }, { 316, "+ 5 x LK" },
            { 317, "+ 2 x (EN + IN)" },
            // Using a skill on something: what came of it, or that nothing did.
            { 500, "You heal %d hit points." }, { 501, "You are not hurt." },
            { 502, "%s is not hurt." }, { 503, "The treatment fails by %d." },
            { 504, "%s cannot be treated that way." },
            { 505, "You gain %d experience points for the skill." },
            { 510, "That skill does nothing here." }, { 512, "Nothing can help the dead." },
            { 513, "Too late: there is no one left to treat." },
            { 514, "The dead need no bandages." }, { 520, "You mend your %s." },
            { 521, "You mend the %s." }, { 525, "You fail to mend your %s." },
            { 526, "You fail to mend the %s." }, { 530, "blinded eyes" },
            { 531, "crippled left arm" }, { 532, "crippled right arm" },
            { 533, "crippled right leg" }, { 534, "crippled left leg" },
            { 551, "You find no traps here." }, { 552, "You learn nothing from that." },
            { 553, "There is nothing there that you can repair." },
            { 590, "You have done all you can for now." },
            { 591, "Give it time: you cannot do more today." },
            { 592, "Rest first; there is nothing more you can do today." },
            { 570, "You are caught stealing %s." }, { 571, "You steal %s." },
            { 572, "You are caught planting %s." }, { 573, "You plant %s." },
            { 1000, "I'll handle it." }, { 1001, "Leave it to me." }, { 1002, "I can do that." },
            { 1003, "Let me." }, { 1004, "Stand back." }, { 1005, "I'm on it." },
            { 1100, "You do it; you're closer." }, { 1101, "That is beyond repair." },
            { 1102, "Go ahead, you're right there." }, { 1103, "Your turn." },
            { 1104, "You're closer: you try." } }));
    put(content, game + "trait.msg",
        messages({ { 100, "Quick Mender" }, { 101, "Brawny" }, { 102, "Nimble" },
            { 103, "Single Grip" }, { 104, "Precise" }, { 105, "Reckless" }, { 106, "Haymaker" },
            { 107, "Snap Shooter" }, { 108, "Grisly" }, { 109, "Ill Omen" }, { 110, "Gentle Soul" },
            { 111, "Craving" }, { 112, "Clean Blood" }, { 113, "Charmer" }, { 114, "Studious" },
            { 115, "Prodigy" },
            // What the character editor's card says of each, by what the rules give and take.
            { 200, "You heal faster, but you have no resistance to radiation or poison." },
            { 201, "Strength +2, but you have 2 action points fewer each turn." },
            { 202, "Agility +1, but you can carry much less." },
            { 203, "You are better with one-handed weapons and worse with two-handed ones." },
            { 204, "Your attacks score more critical hits, but do less damage." },
            { 205, "You act sooner in combat, but you have no natural armour class." },
            { 206, "Melee damage +4, but your critical hits are weaker." },
            { 207, "Ranged attacks cost 1 action point less, but cannot be aimed." },
            { 208, "Whoever you kill dies in the most violent way there is." },
            { 209, "Failures, yours and everyone else's, more often turn critical." },
            { 210, "First Aid, Doctor, Speech and Barter +15; the combat skills -10." },
            { 211, "You get hooked on drugs easily, but get over them fast." },
            { 212, "Drugs last only half as long on you, and hook you half as often." },
            { 213, "People of the other sex like you better; your own, less." },
            { 214, "More skill points each level, but a perk comes later." },
            { 215, "Every primary stat +1, but every skill -10 and fewer skill points." } }));
    put(content, game + "perk.msg", messages({ { 101, "Observant" } }));
    // The lines a drug's use shows: a stat's rise and fall, the end of a withdrawal, no effect.
    // A weapon's charge from the light needs the light of day (500); a drug that kills someone
    // else than the player says so (600).
    put(content, game + "item.msg",
        messages(
            { { 1, "You gain %d %s." }, { 2, "You lose %d %s." }, { 3, "Your withdrawal is over." },
                { 10, "That had no effect." }, { 50, "You have had enough of that for now." },
                { 100, "Nothing" }, { 500, "It is too dark here to charge it from the light." },
                { 600, "%s dies of the drug." } }));
    // 0 the quit question, 3 and 8 a screenshot taken or not, 4 and 5 the quick load's and
    // save's notes, 7 a screen refused in a fight (the wrist computer); 9 to 14: the main menu's
    // button labels; 15 and 16 the selector's labels; 20 the menu's notice; 2000 a use that could
    // not reach its target, 2001 a jammed lock; 5000 to 5002 what others do with their hands in a
    // fight ("Raider reloads Pistol."); 8000 and 8001 a run refused for the load; 8500 an encounter
    // spotted on the world map, which the box after it offers to enter.
    put(content, game + "misc.msg",
        messages({ { 0, "Do you really want to quit?" }, { 3, "Screenshot taken." },
            { 4, "Quick load done." }, { 5, "Quick save done." },
            { 7, "You cannot do that in combat." }, { 8, "The screenshot could not be saved." },
            { 9, "INTRO" }, { 10, "NEW GAME" }, { 11, "LOAD GAME" }, { 12, "OPTIONS" },
            { 13, "CREDITS" }, { 14, "EXIT" }, { 15, "Action Points" }, { 16, "Hit Points" },
            { 20, "A generated world for the engine" },
            { 30, "Your story is told. Do you want to keep playing?" },
            { 17, "You need a motion sensor to scan." },
            { 18, "The motion sensor has no charge left." },
            // Radiation sickness by how far it has gone (1000 to 1005), a death of it (in the
            // death box), a large dose and the counter's clicks; poison, and the relief when
            // poison or sickness passes; a timed explosive set wrong; a companion's level.
            { 1000, "You feel a little sick to your stomach." },
            { 1001, "You feel weak and sick: the radiation is getting to you." },
            { 1002, "Your hair comes out in clumps and you cannot keep food down." },
            { 1003, "Your skin blisters and your strength drains away: radiation sickness." },
            { 1004, "You can barely stand. The radiation is killing you." },
            { 1005, "Your body is failing. Without help the radiation will finish you." },
            { 1006, "The radiation has killed you." },
            { 1007, "You have taken a heavy dose of radiation." },
            { 1008, "The radiation counter clicks." },
            { 1009, "The radiation counter clicks wildly." }, { 3000, "You have been poisoned." },
            { 3001, "The poison burns in your veins." }, { 3002, "The poison is weakening." },
            { 3003, "You feel better." },
            { 4000, "The timer slips: the explosive goes off early!" },
            { 9000, "%s gained a level." }, { 2000, "You are too far away." },
            { 2001, "The lock is jammed." }, { 5000, "uses" }, { 5001, "is out of ammo for" },
            { 5002, "reloads" }, { 7000, "Your wrist computer is not set up yet." },
            { 8000, "You are carrying too much to run." },
            { 8001, "%s is carrying too much to run." },
            { 8500,
                "You spot trouble ahead before it spots you. You gain %d experience points." } }));
    // Combat texts: the player's from 500 (550 for a woman), others' from 600 (700), what befell
    // them from 200 (250) and 300 (400). The player's refused attacks say why (100 to 106). The
    // combat line ends its sentences itself, 107 among them: those texts have no full stop.
    std::vector<std::pair<int, std::string>> combat = { { 100, "You need %d action points." },
        { 101, "Out of ammo." }, { 102, "Target out of range." }, { 103, "Not everyone agrees." },
        { 104, "Your aim is blocked." }, { 105, "You cannot attack with both arms crippled." },
        { 106, "You cannot use a two-handed weapon with a crippled arm." },
        { 107, "You are not strong enough to use this weapon well" }, { 108, "and" } };
    // The called-shot window's body parts, 1000 + 10 x the base model + the location: a
    // person's, then the rat's.
    const char *const parts[2][9] = { { "the head", "the left arm", "the right arm", "the torso",
                                          "the right leg", "the left leg", "the eyes", "the groin",
                                          "the body" },
        { "the head", "the left paw", "the right paw", "the body", "the right haunch",
            "the left haunch", "the eyes", "the tail", "the body" } };
    for (int location = 0; location < 9; location++) {
        combat.push_back({ 1000 + location, parts[0][location] });
        combat.push_back({ 1000 + 10 * CONTENT_ART_RAT + location, parts[1][location] });
    }
    // The texts do not change with the subject's sex, only their numbers do.
    for (int subject = 0; subject < 4; subject++) {
        bool player = subject < 2;
        int base = (player ? 500 : 600) + (subject % 2) * (player ? 50 : 100);
        std::string verb = player ? "were" : "was";
        if (player) {
            combat.push_back({ base + 6, "You" });
        }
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
        // What befell the subject, after "and": every result bit but hit (8) and critical (9).
        int effects = (player ? 200 : 300) + (subject % 2) * (player ? 50 : 100);
        combat.insert(combat.end(),
            { { effects, "knocked out" }, { effects + 1, "knocked down" },
                { effects + 2, "crippled in the left leg" },
                { effects + 3, "crippled in the right leg" },
                { effects + 4, "crippled in the left arm" },
                { effects + 5, "crippled in the right arm" }, { effects + 6, "blinded" },
                { effects + 7, player ? "died" : "dies" }, { effects + 10, "set on fire" },
                { effects + 11, "hit through the armour" }, { effects + 12, "the weapon blew up" },
                { effects + 13, "the weapon broke" }, { effects + 14, "the weapon was dropped" },
                { effects + 15, "the next turn was lost" },
                { effects + 16, player ? "hit yourself" : "hit itself" },
                { effects + 17, "the ammunition was lost" }, { effects + 18, "the shot was a dud" },
                { effects + 19, player ? "hurt yourself" : "hurt itself" },
                { effects + 20, "hit another target" }, { effects + 21, "a limb was crippled" },
                { effects + 22, "caught in the blast" }, { effects + 23, "shaken" } });
    }
    put(content, game + "combat.msg", messages(combat));
    put(content, game + "combatai.msg",
        messages({ { 100, "Run!" }, { 101, "Here I come" }, { 200, "Take this" } }));
    // Map names are 200 + 3 x the map's index + the elevation; area names from 1500; 100 the
    // box over a map that could not be loaded.
    std::vector<std::pair<int, std::string>> maps = { { 100, "This map could not be loaded:" },
        { 200, "Nowhere" }, { 200 + 3 * CONTENT_MAP_HAVEN, "Haven" },
        { 201 + 3 * CONTENT_MAP_HAVEN, "Haven, upstairs" },
        { 200 + 3 * CONTENT_MAP_CELLAR, "Haven, cellar" },
        { 200 + 3 * CONTENT_MAP_GREYWELL, "Greywell" },
        { 200 + 3 * CONTENT_MAP_ROAD, "Wasteland road" }, { 1500, "Haven" },
        { 1500 + CONTENT_AREA_GREYWELL, "Greywell" } };
    for (int area = CONTENT_AREA_GREYWELL + 1; area < CONTENT_AREA_COUNT; area++) {
        maps.push_back({ 1500 + area, "Wilds " + std::to_string(area) });
    }
    put(content, game + "map.msg", messages(maps));
    put(content, game + "scrname.msg", messages({ { 101, "Guard" }, { 102, "Raider" } }));
    put(content, game + "script.msg", messages({ { 100, "You see %s." } }));
    put(content, "text/english/dialog/guard.msg",
        messages({ { 100, "Keep moving, stranger." }, { 101, "The raiders come at night." },
            { 102, "Any trouble around here?" }, { 103, "Who are you?" },
            { 104, "Nothing. Goodbye." },
            { 105, "I keep the gate of Haven. Nobody passes without my say." },
            { 106, "Is there any work in Haven?" },
            { 107,
                "There is. Rats have taken the cellar under the town, big ones, and they get "
                "bolder every night. Clear them out and Haven will pay you." },
            { 108, "I'll do it." },
            { 109, "[Speech] Rats that size bite. Make it worth my while." },
            { 110, "Not my problem." },
            { 111,
                "Fine, double pay when the last one is dead. The way down is just south of the "
                "gate. And look behind the storehouse door: it has stood shut since the raid." },
            { 112,
                "Then get to it. The way down is just south of the gate. And look behind the "
                "storehouse door: it has stood shut since the raid." },
            { 113, "The rats are still down there. I can hear them from here." },
            { 114, "The cellar is quiet at last? Then Haven owes you. Here is your pay." },
            { 115, "Glad to help." }, { 116, "Safe roads, friend. Haven will remember you." },
            { 117, "On my way." },
            { 118,
                "Brakk? Back at the gate after all this time! Haven's guard has missed a "
                "steady hand." } }));
    put(content, "text/english/dialog/trader.msg",
        messages({ { 100, "Goods from the coast, fair prices. Care to look?" },
            { 101, "Show me your goods." }, { 102, "What news?" }, { 103, "Goodbye." },
            { 105, "Anything else?" },
            { 110,
                "Rats in the cellar and raiders on the road: business is slow, friend. And "
                "don't go looking for buyers in Greywell over the river: the farmstead stands "
                "empty." },
            { 111,
                "They say you killed the raider: the road feels safer already. Now if only "
                "someone would clear the rats out of the cellar." },
            { 112,
                "The cellar is quiet since you cleared out the rats, they say. The raiders are "
                "still about on the road, though, and business stays slow." },
            { 113,
                "Rats gone, the raider dead: Haven sleeps easier, and so does my purse. "
                "Thanks to you, friend." } }));
    put(content, "text/english/dialog/doctor.msg",
        messages({ { 100, "You look pale. Let me see to you." },
            { 101, "Patch me up. Here are 30 coins." },
            { 102, "The guard says I cleared the cellar." }, { 103, "Goodbye." },
            { 104, "There, all stitched. Try to keep your blood inside you out there." },
            { 105, "No money, no stitches. Come back when you can pay." },
            { 106, "For the one who cleared the rats, it is free. Hold still." },
            { 107, "You are not hurt. Keep your coins and come back when you are." },
            { 108, "Not a scratch on you. Good: come back if that changes." } }));

    put(content, "data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(0x1000000) + "\n");
    // The story's fighters stand to the last: one who ran at his last hit points kept the town in
    // a fight the player could not end, seen from afar and never agreeing to stop.
    std::string ai = "[Raider]\n";
    const char *keys[] = { "packet_num=1", "max_dist=20", "min_to_hit=0", "min_hp=0",
        "aggression=80", "secondary_freq=4", "called_freq=6", "font=0", "color=0",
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
    // Rats bite to the last: a hurt rat that ran would keep the cellar from ever being clear.
    std::string rat = ai.substr(ai.find('\n') + 1);
    rat.replace(rat.find("packet_num=1"), 12, "packet_num=2");
    // A frequency is one chance in so many (0 would be an empty range); rats seldom aim a bite.
    rat.replace(rat.find("called_freq=6"), 13, "called_freq=20");
    ai += "[Rat]\n" + rat;
    put(content, "data/ai.txt", ai);
    GcdFixture player;
    player.name = "Hero";
    for (int stat = 0; stat < 7; stat++) {
        player.critterWords[GcdFixture::baseStatWord(stat)] = 6;
    }
    player.critterWords[GcdFixture::baseStatWord(7)] = 40;   // maximum hit points
    player.critterWords[GcdFixture::baseStatWord(8)] = 8;    // action points
    player.critterWords[GcdFixture::baseStatWord(33)] = 25;  // age
    put(content, "premade/player.gcd", gcdFixtureBytes(player));
    put(content, "color.pal",
        paletteFileBytes(paletteFixtureCmap(),
            paletteNearestColorTable(paletteFixtureCmap(), KIT_FIRST_ANIMATED_SLOT)));
}

// The guard's dialogue messages: the scripts-list row + 1.
constexpr int kGuardMessages = kRowGuard + 1;

constexpr int kTraderMessages = kRowTrader + 1;
constexpr int kDoctorMessages = kRowDoctor + 1;
constexpr int kSkillSpeech = 14;
constexpr int kStatMaximumHitPoints = 7;
constexpr int kPcStatLevel = 1;
constexpr int kSpeechNeeded = 40;  // for the guard's haggling answer

// An answer of a conversation: its procedure runs when it is chosen; none ends the talk.
void option(IntAssembler &a, int list, int message, const char *procedure)
{
    a.push(list).push(message);
    if (procedure != nullptr) {
        a.pushProcedure(procedure);
    } else {
        a.push(0);
    }
    a.push(50).op(OP_GSAY_OPTION);
}

// The guard's answers, the last ending the talk.
void guardAnswers(IntAssembler &a)
{
    const std::pair<int, const char *> answers[] = { { 102, "guard_warn" }, { 103, "guard_who" },
        { 106, "guard_work" }, { 104, nullptr } };
    for (const auto &[message, procedure] : answers) {
        option(a, kGuardMessages, message, procedure);
    }
}

// Pushes whether the quest's state is the value.
void questIs(IntAssembler &a, int state)
{
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST }).op(OP_EQUAL, { state });
}

// Gives one of the quests kept as not given, given, done: done at once, and untold, when what
// ends it (a non-zero variable, -1 none) happened before; its line tells a new one.
void questGive(IntAssembler &a, int quest, int endedBy, const char *line)
{
    IntAssembler::Label known = a.newLabel();
    IntAssembler::Label open = a.newLabel();
    a.op(OP_GLOBAL_VAR, { quest }).op(OP_NOT);
    a.jumpIfEmpty(known);
    if (endedBy != -1) {
        a.op(OP_GLOBAL_VAR, { endedBy }).op(OP_NOT);
        a.jumpIfEmpty(open);
    }
    a.op(OP_SET_GLOBAL_VAR, { quest, CONTENT_QUEST_GIVEN });
    a.op(OP_DISPLAY_MSG, { line });
    a.jump(known);
    a.bind(open);
    a.op(OP_SET_GLOBAL_VAR, { quest, CONTENT_QUEST_FINISHED });
    a.bind(known);
}

// Ends a given quest of those three with its line; one never given stays so.
void questFinish(IntAssembler &a, int quest, const char *line)
{
    IntAssembler::Label notGiven = a.newLabel();
    a.op(OP_GLOBAL_VAR, { quest }).op(OP_EQUAL, { CONTENT_QUEST_GIVEN });
    a.jumpIfEmpty(notGiven);
    a.op(OP_SET_GLOBAL_VAR, { quest, CONTENT_QUEST_FINISHED });
    a.op(OP_DISPLAY_MSG, { line });
    a.bind(notGiven);
}

// Haven thinks better of the player by the amount.
void raiseHavensOpinion(IntAssembler &a, int amount)
{
    a.push(CONTENT_GVAR_HAVEN_REPUTATION);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_HAVEN_REPUTATION }).op(OP_ADD, { amount });
    a.op(OP_SET_GLOBAL_VAR);
}

// Sets one of those three quests from the story so far: given once what gives it is pushed
// true, done once what ends it is too.
void questFromStory(IntAssembler &a, int quest, const std::function<void(IntAssembler &)> &given,
    const std::function<void(IntAssembler &)> &ended)
{
    IntAssembler::Label untold = a.newLabel();
    given(a);
    a.jumpIfEmpty(untold);
    a.push(quest);
    ended(a);
    a.op(OP_NOT).op(OP_NOT).op(OP_ADD, { CONTENT_QUEST_GIVEN });
    a.op(OP_SET_GLOBAL_VAR);
    a.bind(untold);
}

// A game saved before the quests of the door, the raiders and the way back were kept holds them
// at 0, given or not: the first map entry after its load (the entry runs at every load) sets them
// from what the save holds, untold, as the story would have. A new game's first entry comes before
// anything is given and only marks them kept, so this never runs in it.
void questsOfAnOlderSave(IntAssembler &a)
{
    auto global = [](int variable) {
        return [variable](IntAssembler &a) { a.op(OP_GLOBAL_VAR, { variable }); };
    };
    auto cameBackOnce = [](IntAssembler &a) {
        a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_VISITS }).op(OP_GREATER_EQUAL, { 2 });
    };
    IntAssembler::Label kept = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_QUESTS_KEPT }).op(OP_NOT);
    a.jumpIfEmpty(kept);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_QUESTS_KEPT, 1 });
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_KIT_GIVEN });
    a.jumpIfEmpty(kept);
    questFromStory(
        a, CONTENT_GVAR_DOOR_QUEST, global(CONTENT_GVAR_RAT_QUEST), global(CONTENT_GVAR_DOOR_USED));
    questFromStory(a, CONTENT_GVAR_RAIDER_QUEST, global(CONTENT_GVAR_GUARD_WARNED),
        global(CONTENT_GVAR_RAIDER_DEAD));
    // Haven left by the road and not come back to yet, or come back to.
    questFromStory(
        a, CONTENT_GVAR_RETURN_QUEST,
        [&](IntAssembler &a) {
            cameBackOnce(a);
            a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_LEFT_BY_ROAD }).op(OP_ADD);
        },
        cameBackOnce);
    // Haven's opinion rose with the same deeds, which an older save never counted.
    IntAssembler::Label ratsAlive = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST })
        .op(OP_GREATER_EQUAL, { CONTENT_QUEST_RATS_DEAD });
    a.jumpIfEmpty(ratsAlive);
    raiseHavensOpinion(a, CONTENT_REPUTATION_CELLAR);
    a.bind(ratsAlive);
    IntAssembler::Label raiderAlive = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAIDER_DEAD });
    a.jumpIfEmpty(raiderAlive);
    raiseHavensOpinion(a, CONTENT_REPUTATION_RAIDER);
    a.bind(raiderAlive);
    a.op(OP_DEBUG_MSG, { "story: the quests of an older save are set." });
    a.bind(kept);
}

// The start of a talk with the script's own critter, and its end.
void talkStart(IntAssembler &a)
{
    a.push(0).op(OP_SELF_OBJ).push(4).push(-1).push(-1);
    a.op(OP_START_GDIALOG);
    a.op(OP_GSAY_START);
}

void talkEnd(IntAssembler &a)
{
    a.op(OP_GSAY_END);
    a.op(OP_END_DIALOGUE);
    a.op(OP_SCRIPT_OVERRIDES);
}

// The guard's first words follow the rat quest: the offer, the reminder, the pay, the thanks.
void guardTalk(IntAssembler &a)
{
    talkStart(a);
    IntAssembler::Label notNew = a.newLabel();
    IntAssembler::Label notGiven = a.newLabel();
    IntAssembler::Label notCleared = a.newLabel();
    IntAssembler::Label end = a.newLabel();
    questIs(a, 0);
    a.jumpIfEmpty(notNew);
    // A stranger is told to move on; the premade who served in the guard is known at the gate.
    a.push(kGuardMessages).op(OP_DUDE_OBJ).op(OP_OBJ_NAME).push(CONTENT_VETERAN_NAME);
    a.op(OP_EQUAL).op(OP_MULTIPLY, { 118 - 100 }).op(OP_ADD, { 100 });
    a.op(OP_GSAY_REPLY);
    guardAnswers(a);
    a.jump(end);
    a.bind(notNew);
    questIs(a, CONTENT_QUEST_GIVEN);
    a.jumpIfEmpty(notGiven);
    a.op(OP_GSAY_REPLY, { kGuardMessages, 113 });
    option(a, kGuardMessages, 117, nullptr);
    a.jump(end);
    a.bind(notGiven);
    questIs(a, CONTENT_QUEST_RATS_DEAD);
    a.jumpIfEmpty(notCleared);
    a.op(OP_GSAY_REPLY, { kGuardMessages, 114 });
    option(a, kGuardMessages, 115, "guard_reward");
    a.jump(end);
    a.bind(notCleared);
    a.op(OP_GSAY_REPLY, { kGuardMessages, 116 });
    option(a, kGuardMessages, 104, nullptr);
    a.bind(end);
    talkEnd(a);
}

// The offer: a plain yes, a haggle that only a good talker thinks of, or no.
void guardWork(IntAssembler &a)
{
    IntAssembler::Label noHaggle = a.newLabel();
    a.op(OP_GSAY_REPLY, { kGuardMessages, 107 });
    option(a, kGuardMessages, 108, "guard_accept");
    a.op(OP_DUDE_OBJ).push(kSkillSpeech).op(OP_HAS_SKILL);
    a.op(OP_GREATER_EQUAL, { kSpeechNeeded });
    a.jumpIfEmpty(noHaggle);
    option(a, kGuardMessages, 109, "guard_haggle");
    a.bind(noHaggle);
    option(a, kGuardMessages, 110, nullptr);
}

// The rats' quest, and the door's that the guard's answer adds.
void guardGivesWork(IntAssembler &a)
{
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_GIVEN });
    a.op(OP_DISPLAY_MSG, { "New quest: clear the rats from the cellar under Haven." });
    questGive(a, CONTENT_GVAR_DOOR_QUEST, CONTENT_GVAR_DOOR_USED,
        "New quest: look behind the door of the storehouse.");
}

void guardAccept(IntAssembler &a)
{
    guardGivesWork(a);
    a.op(OP_GSAY_REPLY, { kGuardMessages, 112 });
    option(a, kGuardMessages, 117, nullptr);
}

void guardHaggle(IntAssembler &a)
{
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAT_BONUS, 1 });
    guardGivesWork(a);
    a.op(OP_GSAY_REPLY, { kGuardMessages, 111 });
    option(a, kGuardMessages, 117, nullptr);
}

// The pay: experience enough for a level with a perk, and money, doubled when haggled for.
void guardReward(IntAssembler &a)
{
    IntAssembler::Label single = a.newLabel();
    IntAssembler::Label paid = a.newLabel();
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_DONE });
    a.op(OP_DISPLAY_MSG, { "Quest complete: the cellar is clear." });
    a.op(OP_GIVE_EXP_POINTS, { CONTENT_QUEST_EXPERIENCE });
    IntAssembler::Label low = a.newLabel();
    a.op(OP_GET_PC_STAT, { kPcStatLevel }).op(OP_GREATER_EQUAL, { 3 });
    a.jumpIfEmpty(low);
    a.op(OP_DEBUG_MSG, { "story: level 3, a perk to choose." });
    a.bind(low);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAT_BONUS });
    a.jumpIfEmpty(single);
    a.op(OP_DUDE_OBJ).push(2 * CONTENT_QUEST_MONEY).op(OP_ITEM_CAPS_ADJUST).op(OP_POP);
    a.op(OP_DISPLAY_MSG, { "The guard pays you 200 coins." });
    a.jump(paid);
    a.bind(single);
    a.op(OP_DUDE_OBJ).push(CONTENT_QUEST_MONEY).op(OP_ITEM_CAPS_ADJUST).op(OP_POP);
    a.op(OP_DISPLAY_MSG, { "The guard pays you 100 coins." });
    a.bind(paid);
}

// The news follows the story: 110, + 2 once the rats are dead, + 1 once the raider is.
void traderNews(IntAssembler &a)
{
    a.push(kTraderMessages).push(110);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST })
        .op(OP_GREATER_EQUAL, { CONTENT_QUEST_RATS_DEAD });
    a.op(OP_MULTIPLY, { 2 }).op(OP_ADD);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAIDER_DEAD }).op(OP_NOT).op(OP_NOT).op(OP_ADD);
    a.op(OP_GSAY_REPLY);
}

void traderAnswers(IntAssembler &a)
{
    option(a, kTraderMessages, 101, "trader_barter");
    option(a, kTraderMessages, 102, "trader_news");
    option(a, kTraderMessages, 103, nullptr);
}

// Pushes whether the player is below his maximum hit points.
void dudeHurt(IntAssembler &a)
{
    a.op(OP_DUDE_OBJ).push(kStatCurrentHitPoints).op(OP_GET_CRITTER_STAT);
    a.op(OP_DUDE_OBJ).push(kStatMaximumHitPoints).op(OP_GET_CRITTER_STAT);
    a.op(OP_LESS);
}

// A player with all his hit points is told so and keeps his coins: the reply, then on to done.
void doctorSendAwayUnhurt(IntAssembler &a, IntAssembler::Label done)
{
    IntAssembler::Label hurt = a.newLabel();
    dudeHurt(a);
    a.op(OP_NOT);
    a.jumpIfEmpty(hurt);
    a.op(OP_GSAY_REPLY, { kDoctorMessages, 107 });
    a.jump(done);
    a.bind(hurt);
}

void doctorHeal(IntAssembler &a)
{
    a.op(OP_DUDE_OBJ).op(OP_DUDE_OBJ).push(kStatMaximumHitPoints).op(OP_GET_CRITTER_STAT);
    a.op(OP_CRITTER_HEAL).op(OP_POP);
}

// With the guard dead no one pays for a clear cellar: the quest ends unpaid, and the road out
// opens all the same.
void closeUnpaid(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_GUARD_DEAD });
    a.jumpIfEmpty(done);
    questIs(a, CONTENT_QUEST_RATS_DEAD);
    a.jumpIfEmpty(done);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_DONE });
    a.op(OP_DISPLAY_MSG, { "The guard is dead: no one will pay you for the cellar." });
    a.bind(done);
}

// Shot by the player or by a raider, before or after the cellar.
void guardDestroy(IntAssembler &a)
{
    a.op(OP_DEBUG_MSG, { "story: the guard is dead." });
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_GUARD_DEAD, 1 });
    closeUnpaid(a);
}

// Rats bite whoever comes near: the first to see the player starts the fight.
void ratCritter(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_COMBAT_IS_INITIALIZED).op(OP_NOT);
    a.jumpIfEmpty(done);
    a.op(OP_SELF_OBJ).op(OP_DUDE_OBJ).op(OP_TILE_DISTANCE_OBJS).op(OP_LESS_EQUAL, { 6 });
    a.jumpIfEmpty(done);
    a.op(OP_DISPLAY_MSG, { "A rat squeals and leaps at you!" });
    a.op(OP_DUDE_OBJ);
    for (int argument : { 0, 1, 0, 0, 30000, 0, 0 }) {
        a.push(argument);
    }
    a.op(OP_ATTACK_COMPLEX);
    a.bind(done);
}

// Each dead rat counts; the last one clears the cellar, asked to or not.
void ratDestroy(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_DEBUG_MSG, { "story: a rat is dead." });
    a.push(CONTENT_GVAR_RATS_KILLED).op(OP_GLOBAL_VAR, { CONTENT_GVAR_RATS_KILLED });
    a.op(OP_ADD, { 1 }).op(OP_SET_GLOBAL_VAR);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RATS_KILLED }).op(OP_GREATER_EQUAL, { CONTENT_RAT_COUNT });
    a.jumpIfEmpty(done);
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST }).op(OP_LESS, { CONTENT_QUEST_RATS_DEAD });
    a.jumpIfEmpty(done);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_RATS_DEAD });
    a.op(OP_DISPLAY_MSG, { "The last rat lies still. The cellar is clear." });
    raiseHavensOpinion(a, CONTENT_REPUTATION_CELLAR);
    closeUnpaid(a);
    a.bind(done);
}

// The outdoor maps' light by the clock, on entering and at every map update: full by day, half
// at dawn and dusk, dim at night, when the lamps light the streets.
void daylight(IntAssembler &a)
{
    // Hours x 100 + minutes: the first band that holds the time gives the level.
    const struct {
        int from;
        int to;
        int level;
    } bands[] = { { 700, 1800, 100 }, { 500, 2000, 50 } };

    IntAssembler::Label set = a.newLabel();
    for (const auto &band : bands) {
        IntAssembler::Label next = a.newLabel();
        a.op(OP_GAME_TIME_HOUR).op(OP_GREATER_EQUAL, { band.from });
        a.jumpIfEmpty(next);
        a.op(OP_GAME_TIME_HOUR).op(OP_LESS, { band.to });
        a.jumpIfEmpty(next);
        a.push(band.level).jump(set);
        a.bind(next);
    }
    a.push(40);
    a.bind(set);
    a.op(OP_SET_LIGHT_LEVEL);
}

// Runs once the map is left, by any way out: the world map has opened by then when the player
// takes the road, and has not when he goes down into the cellar.
void havenExit(IntAssembler &a)
{
    a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_PLAYER_HERE, 0 });
    a.push(CONTENT_GVAR_LEFT_BY_ROAD).op(OP_IN_WORLD_MAP).op(OP_SET_GLOBAL_VAR);
    a.op(OP_DISPLAY_MSG, { "You leave Haven." });
    IntAssembler::Label below = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_LEFT_BY_ROAD });
    a.jumpIfEmpty(below);
    questGive(a, CONTENT_GVAR_RETURN_QUEST, -1, "New quest: come back to Haven from the road.");
    a.bind(below);
}

// The raid the door's noise wakes, once; its timer is lost when the player leaves Haven first,
// so an arrival with the door opened brings it too.
void raidComes(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_MAP_VAR, { CONTENT_MVAR_TIMER_FIRED }).op(OP_NOT);
    a.jumpIfEmpty(done);
    a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_TIMER_FIRED, 1 });
    a.op(OP_DISPLAY_MSG, { "Footsteps outside." });
    a.op(OP_PLAY_SFX, { "steps1" });
    a.bind(done);
}

// Greywell is marked on the world map from the start, and the first arrival says where it lies.
void pointToGreywell(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_MARK_AREA_KNOWN, { 0, CONTENT_AREA_GREYWELL, 1 });
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_VISITS }).op(OP_EQUAL, { 1 });
    a.jumpIfEmpty(done);
    a.op(OP_DISPLAY_MSG,
        { "Greywell, a farmstead, lies south-east of Haven over the river: the east road out of "
          "town leads there." });
    a.bind(done);
}

// The arrival after the road out ends the quest of coming back.
void cameBack(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_RETURN_QUEST }).op(OP_EQUAL, { CONTENT_QUEST_GIVEN });
    a.jumpIfEmpty(done);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RETURN_QUEST, CONTENT_QUEST_FINISHED });
    a.op(OP_DISPLAY_MSG, { "Quest complete: you came back to Haven." });
    a.op(OP_GIVE_EXP_POINTS, { CONTENT_RETURN_EXPERIENCE });
    a.bind(done);
}

// The map-enter procedure also runs when a game saved in Haven is loaded: the map variable, saved
// with the map and cleared only by leaving, tells that from an arrival. A visit is an arrival from
// the world map, by Haven's entrance or by the cellar's and then the climb up: neither a load nor
// the climb up from a cellar entered from Haven comes back to Haven for the player, though the
// raid the door woke meets him either way.
void havenArrive(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    IntAssembler::Label notVisit = a.newLabel();
    a.op(OP_MAP_VAR, { CONTENT_MVAR_PLAYER_HERE }).op(OP_NOT);
    a.jumpIfEmpty(done);
    a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_PLAYER_HERE, 1 });
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_FROM_CELLAR }).op(OP_NOT);
    a.jumpIfEmpty(notVisit);
    a.push(CONTENT_GVAR_VISITS).op(OP_GLOBAL_VAR, { CONTENT_GVAR_VISITS });
    a.op(OP_ADD, { 1 }).op(OP_SET_GLOBAL_VAR);
    // The korva globals (named by 8 characters) keep their own count.
    a.push("visitors").op(OP_KORVA_GET_GLOBAL, { "visitors" }).op(OP_ADD, { 1 });
    a.op(OP_KORVA_SET_GLOBAL);
    a.op(OP_DISPLAY_MSG, { "You arrive at Haven." });
    pointToGreywell(a);
    cameBack(a);
    a.bind(notVisit);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_FROM_CELLAR, 0 });
    IntAssembler::Label calm = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_DOOR_USED });
    a.jumpIfEmpty(calm);
    raidComes(a);
    a.bind(calm);
    a.bind(done);
}

// Stepping onto the road out with the quest done ends the story: a spatial script over the
// road's grid, whose request the game loop carries out before the world map opens.
void roadOut(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    questIs(a, CONTENT_QUEST_DONE);
    a.jumpIfEmpty(done);
    // Told once: a player who keeps playing walks the road like any other.
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_ENDING_PLAYED }).op(OP_NOT);
    a.jumpIfEmpty(done);
    // The grid's hexes run down one column, a row (200 hexes) apart.
    a.op(OP_DUDE_OBJ).op(OP_TILE_NUM).op(OP_GREATER_EQUAL, { CONTENT_WORLD_EXIT_TILE - 200 });
    a.jumpIfEmpty(done);
    a.op(OP_DUDE_OBJ).op(OP_TILE_NUM).op(OP_LESS_EQUAL, { CONTENT_WORLD_EXIT_TILE + 200 });
    a.jumpIfEmpty(done);
    a.op(OP_DUDE_OBJ).op(OP_TILE_NUM).op(OP_MODULO, { 200 });
    a.op(OP_EQUAL, { CONTENT_WORLD_EXIT_TILE % 200 });
    a.jumpIfEmpty(done);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_ENDING_PLAYED, 1 });
    a.op(OP_DISPLAY_MSG, { "With the cellar clear, you take the road out of Haven." });
    a.op(OP_ENDGAME_SLIDESHOW);
    a.bind(done);
}

// A new game's first entry plays the arrival at the gate (movie 3: seen, it turns the wrist
// computer on) and gives the player a knife, a pistol, a box of its ammunition and money; the
// global keeps a later entry or a loaded game from doing it again.
void giveStartKit(IntAssembler &a)
{
    IntAssembler::Label done = a.newLabel();
    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_KIT_GIVEN }).op(OP_NOT);
    a.jumpIfEmpty(done);
    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_KIT_GIVEN, 1 });
    a.op(OP_PLAY_GMOVIE, { CONTENT_ARRIVAL_MOVIE });
    for (int pid : { CONTENT_PID_KNIFE, CONTENT_PID_PISTOL, CONTENT_PID_AMMO }) {
        a.op(OP_DUDE_OBJ).op(OP_CREATE_OBJECT, { pid, 0, 0, -1 }).op(OP_ADD_OBJ_TO_INVEN);
    }
    // The pistol in hand, ready; held, it also never joins a stack of other pistols.
    a.op(OP_DUDE_OBJ).op(OP_DUDE_OBJ).push(CONTENT_PID_PISTOL).op(OP_OBJ_CARRYING_PID_OBJ);
    a.op(OP_WIELD_OBJ_CRITTER);
    a.op(OP_DUDE_OBJ).push(CONTENT_START_MONEY).op(OP_ITEM_CAPS_ADJUST).op(OP_POP);
    a.op(OP_DEBUG_MSG, { "story: start kit given." });
    a.bind(done);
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
        "raider.int ; raider      # local_vars=1\n"
        "trader.int ; trader      # local_vars=0\n"
        "doctor.int ; doctor      # local_vars=0\n"
        "rat.int ; rat            # local_vars=0\n"
        "greywell.int ; map       # local_vars=0\n"
        "roadout.int ; spatial    # local_vars=0\n");

    put(content, "scripts/player.int", program({}));
    put(content, "scripts/haven.int",
        program({ { "map_enter_p_proc",
                      [](IntAssembler &a) {
                          // Before the arrival, whose return ends a quest it sets.
                          questsOfAnOlderSave(a);
                          daylight(a);
                          giveStartKit(a);
                          a.op(OP_SET_MAP_VAR, { CONTENT_MVAR_ENTERED, 1 });
                          havenArrive(a);
                      } },
            { "map_update_p_proc", daylight }, { "map_exit_p_proc", havenExit } }));

    put(content, "scripts/roadout.int", program({ { "spatial_p_proc", roadOut } }));

    // The cellar's one way out leads up into Haven; a player who came down from Haven goes back
    // to where he was, one who came from the road arrives.
    put(content, "scripts/cellar.int",
        program({ { "map_enter_p_proc",
                      [](IntAssembler &a) {
                          questsOfAnOlderSave(a);
                          a.op(OP_DISPLAY_MSG, { "The cellar is cold." });
                      } },
            { "map_exit_p_proc", [](IntAssembler &a) {
                 a.push(CONTENT_GVAR_FROM_CELLAR).op(OP_GLOBAL_VAR, { CONTENT_GVAR_LEFT_BY_ROAD });
                 a.op(OP_NOT).op(OP_SET_GLOBAL_VAR);
             } } }));

    put(content, "scripts/door.int",
        program({ { "use_p_proc",
                      [](IntAssembler &a) {
                          a.op(OP_DISPLAY_MSG, { "The door creaks open." });
                          // Its opening ends the guard's quest of looking behind it.
                          questFinish(a, CONTENT_GVAR_DOOR_QUEST,
                              "Quest complete: the storehouse door is open.");
                          a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_DOOR_USED, 1 });
                          a.op(OP_SET_LOCAL_VAR, { 0, 1 });
                          // The door's timer wakes the raiders.
                          a.op(OP_SELF_OBJ).push(CONTENT_TIMER_DELAY).push(1);
                          a.op(OP_ADD_TIMER_EVENT);
                      } },
            { "timed_event_p_proc", raidComes } }));

    // The guard talks: a reply and four answers. Asking after trouble marks the warning and
    // ends the talk, his answer said over his head; asking who he is gets a second node; asking for
    // work gives the rat quest; the farewell ends it. Once the quest is given his first words
    // follow it.
    put(content, "scripts/guard.int",
        program({ { "talk_p_proc", guardTalk }, { "guard_work", guardWork },
            { "guard_accept", guardAccept }, { "guard_haggle", guardHaggle },
            { "guard_reward", guardReward }, { "destroy_p_proc", guardDestroy },
            { "guard_warn",
                [](IntAssembler &a) {
                    IntAssembler::Label done = a.newLabel();
                    a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_GUARD_WARNED, 1 });
                    a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_GUARD_WARNED });
                    a.jumpIfEmpty(done);
                    a.op(OP_DISPLAY_MSG, { "The guard warns you: the raiders come at night." });
                    a.bind(done);
                    questGive(a, CONTENT_GVAR_RAIDER_QUEST, CONTENT_GVAR_RAIDER_DEAD,
                        "New quest: find out who attacks Haven.");
                    a.op(OP_SELF_OBJ).push(kGuardMessages).push(101);
                    a.op(OP_GET_MESSAGE_STRING).push(0).op(OP_FLOAT_MSG);
                } },
            { "guard_who",
                [](IntAssembler &a) {
                    a.op(OP_GSAY_REPLY, { kGuardMessages, 105 });
                    guardAnswers(a);
                } },
            { "map_enter_p_proc", [](IntAssembler &a) {
                 a.op(OP_SET_LOCAL_VAR, { 0, 1 });
             } } }));

    // The trader's goods open in the barter screen, and the talk goes on after it.
    put(content, "scripts/trader.int",
        program({ { "talk_p_proc",
                      [](IntAssembler &a) {
                          talkStart(a);
                          a.op(OP_GSAY_REPLY, { kTraderMessages, 100 });
                          traderAnswers(a);
                          talkEnd(a);
                      } },
            { "trader_barter",
                [](IntAssembler &a) {
                    a.op(OP_DEBUG_MSG, { "story: the trader opens his pack." });
                    a.op(OP_GDIALOG_BARTER, { 0 });
                    a.op(OP_GSAY_REPLY, { kTraderMessages, 105 });
                    traderAnswers(a);
                } },
            { "trader_news", [](IntAssembler &a) {
                 traderNews(a);
                 traderAnswers(a);
             } } }));

    // The doctor heals a hurt player for money, or for nothing once the cellar is clear; an
    // unhurt one is greeted as such and offered no treatment, and sent away with his coins
    // should he come to ask for one all the same.
    put(content, "scripts/doctor.int",
        program({ { "talk_p_proc",
                      [](IntAssembler &a) {
                          IntAssembler::Label whole = a.newLabel();
                          IntAssembler::Label noThanks = a.newLabel();
                          talkStart(a);
                          dudeHurt(a);
                          a.jumpIfEmpty(whole);
                          a.op(OP_GSAY_REPLY, { kDoctorMessages, 100 });
                          option(a, kDoctorMessages, 101, "doctor_paid");
                          // "The guard says": only once he has paid, which he did when the
                          // quest is done and he lives (a dead guard closes it unpaid).
                          questIs(a, CONTENT_QUEST_DONE);
                          a.jumpIfEmpty(noThanks);
                          a.op(OP_GLOBAL_VAR, { CONTENT_GVAR_GUARD_DEAD }).op(OP_NOT);
                          a.jumpIfEmpty(noThanks);
                          option(a, kDoctorMessages, 102, "doctor_free");
                          a.jump(noThanks);
                          a.bind(whole);
                          a.op(OP_GSAY_REPLY, { kDoctorMessages, 108 });
                          a.bind(noThanks);
                          option(a, kDoctorMessages, 103, nullptr);
                          talkEnd(a);
                      } },
            { "doctor_paid",
                [](IntAssembler &a) {
                    IntAssembler::Label poor = a.newLabel();
                    IntAssembler::Label done = a.newLabel();
                    doctorSendAwayUnhurt(a, done);
                    a.op(OP_DUDE_OBJ).op(OP_ITEM_CAPS_TOTAL);
                    a.op(OP_GREATER_EQUAL, { CONTENT_HEAL_PRICE });
                    a.jumpIfEmpty(poor);
                    a.op(OP_DUDE_OBJ).push(-CONTENT_HEAL_PRICE).op(OP_ITEM_CAPS_ADJUST).op(OP_POP);
                    doctorHeal(a);
                    a.op(OP_GSAY_REPLY, { kDoctorMessages, 104 });
                    a.jump(done);
                    a.bind(poor);
                    a.op(OP_GSAY_REPLY, { kDoctorMessages, 105 });
                    a.bind(done);
                    option(a, kDoctorMessages, 103, nullptr);
                } },
            { "doctor_free", [](IntAssembler &a) {
                 IntAssembler::Label done = a.newLabel();
                 doctorSendAwayUnhurt(a, done);
                 doctorHeal(a);
                 a.op(OP_GSAY_REPLY, { kDoctorMessages, 106 });
                 a.bind(done);
                 option(a, kDoctorMessages, 103, nullptr);
             } } }));

    put(content, "scripts/rat.int",
        program({ { "critter_p_proc", ratCritter }, { "destroy_p_proc", ratDestroy },
            { "damage_p_proc", [](IntAssembler &a) {
                 a.op(OP_SELF_OBJ).push("Squeak!").push(0);
                 a.op(OP_FLOAT_MSG);
             } } }));

    put(content, "scripts/greywell.int",
        program({ { "map_enter_p_proc",
                      [](IntAssembler &a) {
                          questsOfAnOlderSave(a);
                          daylight(a);
                          a.op(OP_DISPLAY_MSG,
                              { "You reach Greywell, a quiet farmstead around an old well." });
                      } },
            { "map_update_p_proc", daylight } }));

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
            { "damage_p_proc",
                [](IntAssembler &a) {
                    a.op(OP_SELF_OBJ).push("Argh!").push(0);
                    a.op(OP_FLOAT_MSG);
                } },
            // His death tells who attacks Haven.
            { "destroy_p_proc", [](IntAssembler &a) {
                 a.op(OP_DEBUG_MSG, { "story: the raider is dead." });
                 a.op(OP_SET_GLOBAL_VAR, { CONTENT_GVAR_RAIDER_DEAD, 1 });
                 a.op(OP_DISPLAY_MSG,
                     { "The raider is dead. His band will think twice before it comes to Haven." });
                 questFinish(a, CONTENT_GVAR_RAIDER_QUEST,
                     "Quest complete: you know now who attacks Haven.");
                 raiseHavensOpinion(a, CONTENT_REPUTATION_RAIDER);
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

enum WallLine {
    WALL_ALONG_A_ROW,
    WALL_ALONG_A_COLUMN,
};

ObjectRecordFixture wallPiece(int &nextId, int tile, WallLine line, int art = 0)
{
    int pid = line == WALL_ALONG_A_ROW ? CONTENT_PID_WALL : CONTENT_PID_WALL_COLUMN;
    ObjectRecordFixture wall = record(nextId++, pid, buildFid(OBJ_TYPE_WALL, art, 0, 0, 0), tile);
    wall.typeWords = { 0 };
    return wall;
}

// A way out that no walk to another hex passes over: the grid's hexes (count, the middle one
// given) run down one column, a row apart, so that each hex beside them touches at most two
// grid hexes that are neighbours themselves; a wall east of them and a wall piece at each end
// leave the west side, the town's, as the only way onto them. The end in front is a stone, low
// enough not to hide the grid.
void fenceExit(std::vector<ObjectRecordFixture> &objects, int &nextId, int middle, int count)
{
    int first = middle - count / 2 * 200;
    int last = middle + count / 2 * 200;
    std::vector<int> tiles = { first - 200 };
    for (int tile = first - 200; tile <= last + 200; tile += 200) {
        tiles.push_back(tile - 1);
    }
    for (int tile : tiles) {
        objects.push_back(wallPiece(nextId, tile, WALL_ALONG_A_COLUMN));
    }
    ObjectRecordFixture stone =
        record(nextId++, CONTENT_PID_ROCK, buildFid(OBJ_TYPE_SCENERY, 1, 0, 0, 0), last + 200);
    stone.typeWords = { 0 };
    objects.push_back(stone);
}

ObjectRecordFixture item(int id, int pid, int art, int tile, std::vector<int> words = { 0 })
{
    ObjectRecordFixture object = record(id, pid, buildFid(OBJ_TYPE_ITEM, art, 0, 0, 0), tile);
    object.typeWords = words;
    return object;
}

// Haven's town wall, in hex rows and columns (column 0 lies east): clear of every street,
// doorway and way out of the town.
constexpr int kTownWallNorth = 84;
constexpr int kTownWallSouth = 115;
constexpr int kTownWallEast = 82;
constexpr int kTownWallWest = 128;

// The storehouse's walls, in hex rows and columns. The view looks from the south-west of the
// grid: the south and west walls stand in front of the floor, so they are low and the tall north
// and east walls do not hide it. East of the door the south wall runs one row further south, so
// that the doorway's wall pieces flank it on both sides and leave it open to shots from in front
// and from inside, not only along one edge.
constexpr int kStoreNorth = 87;
constexpr int kStoreSouth = 96;  // the door's row
constexpr int kStoreEast = 95;
constexpr int kStoreWest = 106;
constexpr int kLowWallArt = 1;

// Column walls and scenery have no orientation, and the fade's rule for that opens them round a
// player who stands to their right, in front of them or beside them as well as behind: the
// exception on each keeps them whole unless they stand below him, where they can cover him.
void putMap(ContentSet &content, MapFixture &map)
{
    for (ObjectRecordFixture &object : map.objects) {
        if (object.pid == CONTENT_PID_WALL_COLUMN || (object.pid >> 24) == OBJ_TYPE_SCENERY) {
            object.flags |= kFadeOnlyInFront;
        }
    }
    put(content, "maps/" + map.name, mapFileBytes(map));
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
    // The storehouse: flagstones inside, and a roof over them. A roof is drawn 96 pixels up, two
    // square rows higher than the tall walls stand: its squares run on to the rows in front, so
    // that it rests on the walls, and no further east than the east wall's, so that it hangs
    // over no one outside. Inside, or at the door, the player is under it and it hides.
    for (int row = kStoreNorth / 2 + 1; row <= (kStoreSouth + 3) / 2; row++) {
        for (int column = kStoreEast / 2 + 1; column <= kStoreWest / 2; column++) {
            bool inside = row < kStoreSouth / 2 && column < kStoreWest / 2;
            haven.squares[0][row * 100 + column] =
                mapSquare(inside ? kCellarFloorArt : kFloorArt, kRoofArt);
        }
    }

    std::vector<ScriptsBlockRecord> scripts[5];
    int nextId = 200;
    for (int column = kStoreEast; column <= kStoreWest; column++) {
        haven.objects.push_back(wallPiece(nextId, kStoreNorth * 200 + column, WALL_ALONG_A_ROW));
        int row = column < CONTENT_DOOR_TILE % 200 ? kStoreSouth + 1 : kStoreSouth;
        if (row * 200 + column != CONTENT_DOOR_TILE) {
            haven.objects.push_back(
                wallPiece(nextId, row * 200 + column, WALL_ALONG_A_ROW, kLowWallArt));
        }
    }
    for (int row = kStoreNorth + 1; row <= kStoreSouth; row++) {
        haven.objects.push_back(wallPiece(nextId, row * 200 + kStoreEast, WALL_ALONG_A_COLUMN));
        if (row < kStoreSouth) {
            haven.objects.push_back(
                wallPiece(nextId, row * 200 + kStoreWest, WALL_ALONG_A_COLUMN, kLowWallArt));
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

    // The market: the trader with his goods and money, the doctor beside him under a lamp.
    ObjectRecordFixture trader = critterRecord(CONTENT_ID_TRADER, CONTENT_PID_TRADER,
        CONTENT_ART_TRADER, CONTENT_TRADER_TILE, 25, CONTENT_TEAM_MARKET);
    trader.sid = sid(4, 3);
    scripts[4].push_back({ trader.sid, 0, 0, 0, 0, kRowTrader, CONTENT_ID_TRADER, -1, 0, 0 });
    trader.contents = { item(nextId++, CONTENT_PID_ARMOR, 2, -1),
        item(nextId++, CONTENT_PID_DRUG, 3, -1), item(nextId++, CONTENT_PID_AMMO, 1, -1, { 0, 24 }),
        item(nextId++, CONTENT_PID_MONEY, 5, -1, { 0, 0 }) };
    trader.quantities = { 1, 3, 2, 300 };
    haven.objects.push_back(trader);
    ObjectRecordFixture doctor = critterRecord(CONTENT_ID_DOCTOR, CONTENT_PID_DOCTOR,
        CONTENT_ART_DOCTOR, CONTENT_DOCTOR_TILE, 25, CONTENT_TEAM_MARKET);
    doctor.sid = sid(4, 4);
    scripts[4].push_back({ doctor.sid, 0, 0, 0, 0, kRowDoctor, CONTENT_ID_DOCTOR, -1, 0, 0 });
    haven.objects.push_back(doctor);
    ObjectRecordFixture marketLamp = record(nextId++, CONTENT_PID_LAMP,
        buildFid(OBJ_TYPE_SCENERY, 2, 0, 0, 0), CONTENT_TRADER_TILE + 202);
    marketLamp.lightDistance = 6;
    marketLamp.lightIntensity = 0x10000;
    marketLamp.flags = kLightOn;
    marketLamp.typeWords = { 0 };
    haven.objects.push_back(marketLamp);

    // The street lamp stands north of the road's fence, not behind it, where it is seen.
    ObjectRecordFixture lamp = record(nextId++, CONTENT_PID_LAMP,
        buildFid(OBJ_TYPE_SCENERY, 2, 0, 0, 0), CONTENT_START_TILE - 204);
    lamp.lightDistance = 6;
    lamp.lightIntensity = 0x10000;
    lamp.flags = kLightOn;
    lamp.typeWords = { 0 };
    haven.objects.push_back(lamp);
    ObjectRecordFixture rock = record(nextId++, CONTENT_PID_ROCK,
        buildFid(OBJ_TYPE_SCENERY, 1, 0, 0, 0), CONTENT_START_TILE + 3, 1);
    rock.typeWords = { 0 };
    haven.objects.push_back(rock);
    for (int offset = -200; offset <= 200; offset += 200) {
        haven.objects.push_back(exitGrid(nextId++, CONTENT_EXIT_TILE + offset, 0,
            CONTENT_MAP_CELLAR, CONTENT_CELLAR_START_TILE));
    }
    fenceExit(haven.objects, nextId, CONTENT_EXIT_TILE, 3);
    // The road out: map 0 of an exit grid opens the world map.
    for (int offset = 0; offset < 3; offset++) {
        haven.objects.push_back(exitGrid(
            CONTENT_ID_WORLD_EXIT + offset, CONTENT_WORLD_EXIT_TILE + (offset - 1) * 200, 0, 0, 0));
    }
    fenceExit(haven.objects, nextId, CONTENT_WORLD_EXIT_TILE, 3);
    // The town wall the story speaks of, round the streets. All but its west side lie in the
    // band around the start that the automap shows from the first step, so the town has a shape
    // there at once.
    for (int column = kTownWallEast; column <= kTownWallWest; column++) {
        haven.objects.push_back(wallPiece(nextId, kTownWallNorth * 200 + column, WALL_ALONG_A_ROW));
        haven.objects.push_back(wallPiece(nextId, kTownWallSouth * 200 + column, WALL_ALONG_A_ROW));
    }
    for (int row = kTownWallNorth + 1; row < kTownWallSouth; row++) {
        haven.objects.push_back(wallPiece(nextId, row * 200 + kTownWallEast, WALL_ALONG_A_COLUMN));
        haven.objects.push_back(wallPiece(nextId, row * 200 + kTownWallWest, WALL_ALONG_A_COLUMN));
    }
    // The roof, drawn 96 pixels up, hangs over the ground between the storehouse and the town
    // wall and over three columns east of the storehouse: a low fence closes that yard, so that
    // no one stands and nothing lies under the roof without being inside.
    constexpr int kYardEast = kStoreEast - 3;
    for (int row = kTownWallNorth + 1; row <= kStoreSouth; row++) {
        haven.objects.push_back(
            wallPiece(nextId, row * 200 + kYardEast, WALL_ALONG_A_COLUMN, kLowWallArt));
    }
    for (int column = kYardEast + 1; column < kStoreEast; column++) {
        haven.objects.push_back(
            wallPiece(nextId, kStoreSouth * 200 + column, WALL_ALONG_A_ROW, kLowWallArt));
    }
    for (int row = kTownWallNorth + 1; row < kStoreNorth; row++) {
        haven.objects.push_back(
            wallPiece(nextId, row * 200 + kStoreWest, WALL_ALONG_A_COLUMN, kLowWallArt));
    }
    // Its middle hex and the hexes next to it: the whole grid.
    scripts[SCRIPT_TYPE_SPATIAL].push_back({ sid(SCRIPT_TYPE_SPATIAL, 0),
        builtTileCreate(CONTENT_WORLD_EXIT_TILE, 0), 1, 0, 0, kRowRoadOut, -1, -1, 0, 0 });
    haven.scriptsBlock = scriptsBlockBytes(scripts);
    putMap(content, haven);

    MapFixture cellar;
    cellar.name = CONTENT_CELLAR_FILE;
    cellar.enteringTile = CONTENT_CELLAR_START_TILE;
    cellar.scriptIndex = kRowCellar + 1;
    cellar.index = CONTENT_MAP_CELLAR;
    cellar.flags = 0x0C;
    cellar.globals = { 0 };
    cellar.squares[0].assign(10000, mapSquare(kCellarFloorArt, 1));
    nextId = CONTENT_ID_RAT + CONTENT_RAT_COUNT;
    for (int column = 90; column <= 102; column++) {
        cellar.objects.push_back(wallPiece(nextId, 99 * 200 + column, WALL_ALONG_A_ROW));
    }
    cellar.objects.push_back(
        exitGrid(nextId++, CONTENT_CELLAR_EXIT_TILE, 0, CONTENT_MAP_HAVEN, CONTENT_START_TILE));
    fenceExit(cellar.objects, nextId, CONTENT_CELLAR_EXIT_TILE, 1);
    // The rats, hostile; the biggest carries what it dragged down here: coins and a healing shot.
    std::vector<ScriptsBlockRecord> cellarScripts[5];
    for (int rat = 0; rat < CONTENT_RAT_COUNT; rat++) {
        ObjectRecordFixture critter = critterRecord(CONTENT_ID_RAT + rat, CONTENT_PID_RAT,
            CONTENT_ART_RAT, CONTENT_RAT_TILES[rat], 4, CONTENT_TEAM_RATS);
        critter.typeWords[5] = 2;       // the AI packet "[Rat]"
        critter.sid = sid(4, 1 + rat);  // critter script 0 is the player's
        cellarScripts[4].push_back(
            { critter.sid, 0, 0, 0, 0, kRowRat, CONTENT_ID_RAT + rat, -1, 0, 0 });
        if (rat == 0) {
            critter.contents = { item(nextId++, CONTENT_PID_MONEY, 5, -1, { 0, 0 }),
                item(nextId++, CONTENT_PID_DRUG, 3, -1) };
            critter.quantities = { 40, 1 };
        }
        cellar.objects.push_back(critter);
    }
    cellar.scriptsBlock = scriptsBlockBytes(cellarScripts);
    putMap(content, cellar);

    // Greywell: a farmstead on the grass, its old well ringed with stones, a lamp, and the road
    // back to the world map.
    MapFixture greywell;
    greywell.name = CONTENT_GREYWELL_FILE;
    greywell.enteringTile = CONTENT_GREYWELL_START_TILE;
    greywell.scriptIndex = kRowGreywell + 1;
    greywell.index = CONTENT_MAP_GREYWELL;
    greywell.flags = 0x0C;
    greywell.globals = { 0 };
    greywell.squares[0].assign(10000, mapSquare(kFloorArt, 1));
    for (int offset : { -203, -201, -199, -2, 2, 199, 201, 203 }) {
        ObjectRecordFixture stone = record(nextId++, CONTENT_PID_ROCK,
            buildFid(OBJ_TYPE_SCENERY, 1, 0, 0, 0), CONTENT_GREYWELL_START_TILE - 1200 + offset);
        stone.typeWords = { 0 };
        greywell.objects.push_back(stone);
    }
    ObjectRecordFixture wellLamp = record(nextId++, CONTENT_PID_LAMP,
        buildFid(OBJ_TYPE_SCENERY, 2, 0, 0, 0), CONTENT_GREYWELL_START_TILE - 204);
    wellLamp.lightDistance = 6;
    wellLamp.lightIntensity = 0x10000;
    wellLamp.flags = kLightOn;
    wellLamp.typeWords = { 0 };
    greywell.objects.push_back(wellLamp);
    for (int offset = -200; offset <= 200; offset += 200) {
        greywell.objects.push_back(
            exitGrid(nextId++, CONTENT_GREYWELL_EXIT_TILE + offset, 0, 0, 0));
    }
    fenceExit(greywell.objects, nextId, CONTENT_GREYWELL_EXIT_TILE, 3);
    putMap(content, greywell);

    // The road of the world map's ambush: a dirt track through the grass, boulders beside it,
    // and the way back onto the world map. The encounter brings its raiders.
    MapFixture road;
    road.name = CONTENT_ROAD_FILE;
    road.enteringTile = CONTENT_ROAD_START_TILE;
    road.index = CONTENT_MAP_ROAD;
    road.flags = 0x0C;
    road.globals = { 0 };
    road.squares[0].assign(10000, mapSquare(kFloorArt, 1));
    for (int row = 0; row < 100; row++) {
        for (int column = 48; column <= 51; column++) {
            road.squares[0][row * 100 + column] = mapSquare(kEarthFloorArt, 1);
        }
    }
    for (int offset : { -1006, -611, -196, 412, 817, 1221, 1594 }) {
        ObjectRecordFixture boulder = record(nextId++, CONTENT_PID_ROCK,
            buildFid(OBJ_TYPE_SCENERY, 1, 0, 0, 0), CONTENT_ROAD_START_TILE + offset);
        boulder.typeWords = { 0 };
        road.objects.push_back(boulder);
    }
    for (int offset = -200; offset <= 200; offset += 200) {
        road.objects.push_back(exitGrid(nextId++, CONTENT_ROAD_EXIT_TILE + offset, 0, 0, 0));
    }
    fenceExit(road.objects, nextId, CONTENT_ROAD_EXIT_TILE, 3);
    putMap(content, road);
}

}  // namespace

ContentSet contentBuild()
{
    ContentSet content;
    std::vector<std::string> artLists[11];
    addArt(content, artLists);
    addProtos(content);
    addTexts(content);
    contentAddEditorFoldersTexts(content);
    addScripts(content);
    addMaps(content);
    contentAddSounds(content);
    return content;
}

const std::vector<std::string> &contentMapNames()
{
    static const std::vector<std::string> names = { "NOWHERE.MAP", "NOWHERE1.MAP", "NOWHERE2.MAP",
        CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE };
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
    ContentSet loose;
    for (const auto &[path, bytes] : content.files) {
        bool music = packed && path.rfind(CONTENT_MUSIC_FOLDER, 0) == 0;
        (isConfigFile(path) ? configuration : music ? loose : game).files[path] = bytes;
    }
    if (packed) {
        std::string text = contentMainConfig("master.dat");
        configuration.files["ashvale2.cfg"] = std::vector<unsigned char>(text.begin(), text.end());
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "data", error);
    return contentWriteFolder(configuration, folder)
        && contentWriteFolder(loose, (std::filesystem::path(folder) / "data").string())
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
