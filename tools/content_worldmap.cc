// The world map of the demo game: its tables ("data/city.txt", "data/worldmap.txt"), the walk
// masks, the four world tiles painted as one picture (Haven on its grass, the road over the river
// to Greywell, hills to the north-east, desert to the south-east, the sea along the south) and
// "worldmap.msg": the circles' names when unknown, the car's empty tank, the entrance names under
// the town map's markers, and what the encounters say.
#include <cmath>
#include <map>
#include <stdio.h>
#include <string>
#include <vector>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"
#include "worldmap.h"
#include "worldmap_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string format(const char *pattern, int value)
{
    char text[64];
    snprintf(text, sizeof(text), pattern, value);
    return text;
}

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = Bytes(text.begin(), text.end());
}

// ---- The world, in world pixels (2 x 2 tiles of 350 x 300) ----

constexpr int kTileWidth = WORLDMAP_TILE_WIDTH;
constexpr int kTileHeight = WORLDMAP_TILE_HEIGHT;
constexpr int kWorldWidth = 2 * kTileWidth;
constexpr int kWorldHeight = 2 * kTileHeight;

// Haven lies where a new game puts the party; a town's circle is centred on the party marker
// when its world_pos is the place less half the circle plus the marker's (22, 21).
constexpr int kHavenX = WORLDMAP_START_X;
constexpr int kHavenY = WORLDMAP_START_Y;
constexpr int kGreywellX = 340;
constexpr int kGreywellY = 215;

enum Ground {
    GROUND_GRASS,
    GROUND_HILLS,
    GROUND_DESERT,
    GROUND_SEA
};

struct TerrainName {
    const char *name;
    int difficulty;  // walking through it is this many times slower
};

constexpr TerrainName kTerrains[3] = { { "Grassland", 1 }, { "Hills", 2 }, { "Desert", 1 } };

unsigned grain(int x, int y, int seed)
{
    unsigned hash = (unsigned)x * 73856093u ^ (unsigned)y * 19349663u ^ (unsigned)seed * 83492791u;
    return (hash ^ (hash >> 13)) * 0x5bd1e995u >> 24;
}

int coastY(int x)
{
    return 574 + (int)(7 * std::sin(x / 37.0) + 3 * std::sin(x / 11.0));
}

// The hills fill the north-east, the desert the south-east; the rest is grass.
Ground groundAt(int x, int y)
{
    if (y >= coastY(x)) {
        return GROUND_SEA;
    }
    if (x > 470 + (int)(25 * std::sin(y / 40.0)) && y < 250 + (int)(20 * std::sin(x / 30.0))) {
        return GROUND_HILLS;
    }
    if (x + y > 800 + (int)(24 * std::sin((x - y) / 45.0))) {
        return GROUND_DESERT;
    }
    return GROUND_GRASS;
}

int riverX(int y)
{
    return 292 + (int)(22 * std::sin(y / 45.0)) + y / 12;
}

// The road from Haven to Greywell: a bend through the fields, over the river by a bridge.
void roadPoint(double t, int *x, int *y)
{
    double u = 1 - t;
    *x = (int)(u * u * kHavenX + 2 * u * t * 300 + t * t * kGreywellX);
    *y = (int)(u * u * kHavenY + 2 * u * t * 120 + t * t * kGreywellY);
}

void dot(KitImage &image, int cx, int cy, int radius, int color)
{
    for (int y = -radius; y <= radius; y++) {
        for (int x = -radius; x <= radius; x++) {
            if (x * x + y * y <= radius * radius) {
                kitPut(image, cx + x, cy + y, color);
            }
        }
    }
}

void paintGround(KitImage &world)
{
    for (int y = 0; y < kWorldHeight; y++) {
        for (int x = 0; x < kWorldWidth; x++) {
            int noise = (int)grain(x, y, 7) % 100;
            int patch = (int)(40 * std::sin(x / 29.0) * std::sin(y / 23.0));  // light and dark
            int color;
            switch (groundAt(x, y)) {
                case GROUND_SEA: {
                    int depth = y - coastY(x);
                    color = depth < 3 ? kitColor(KIT_SAND, 5)
                        : depth < 8   ? kitColor(KIT_WATER, 4)
                                      : kitColor(KIT_WATER, noise < 10 ? 3 : 2);
                    break;
                }
                case GROUND_HILLS:
                    color = kitColor(KIT_EARTH, noise + patch < 40 ? 2 : 3);
                    break;
                case GROUND_DESERT: {
                    // Dunes: bands of lighter sand running across.
                    int dune = (int)(50 * std::sin((x * 0.7 + y) / 14.0));
                    color = kitColor(KIT_SAND, noise + dune < 30 ? 3 : 4);
                    break;
                }
                default:
                    // Kept dark, so that the circles' bright green names read over it.
                    color = kitColor(KIT_GRASS, noise + patch < 30 ? 1 : 2 + (noise + patch >= 90));
                    break;
            }
            world.at(x, y) = (unsigned char)color;
        }
    }
}

void paintHills(KitImage &world)
{
    for (int row = 0; row < 7; row++) {
        for (int column = 0; column < 9; column++) {
            int px = 470 + column * 28 + (row % 2) * 14 + (int)(grain(column, row, 3) % 10);
            int py = 20 + row * 34 + (int)(grain(column, row, 5) % 10);
            if (groundAt(px, py + 16) != GROUND_HILLS || groundAt(px, py) != GROUND_HILLS) {
                continue;
            }
            // A peak lit from the left: light and shaded faces, snow on the highest.
            for (int line = 0; line < 16; line++) {
                kitFill(world, px - line, py + line, line + 1, 1,
                    kitColor(KIT_STONE, line < 4 && row < 3 ? 5 : 4));
                kitFill(world, px + 1, py + line, line, 1, kitColor(KIT_STONE, 2));
            }
        }
    }
}

void paintTrees(KitImage &world)
{
    // Woods on the grass north of the road and round the hills' foot.
    const int woods[4][3] = { { 80, 60, 34 }, { 420, 120, 40 }, { 130, 330, 36 },
        { 240, 470, 30 } };
    for (const auto &wood : woods) {
        for (int tree = 0; tree < 40; tree++) {
            int x = wood[0] + (int)(grain(tree, wood[1], 11) % (2 * wood[2])) - wood[2];
            int y = wood[1] + (int)(grain(tree, wood[0], 13) % (2 * wood[2])) - wood[2];
            if (groundAt(x, y) != GROUND_GRASS) {
                continue;
            }
            dot(world, x + 1, y + 1, 3, kitBlack());
            dot(world, x, y, 3, kitColor(KIT_GRASS, 0));
            kitPut(world, x - 1, y - 1, kitColor(KIT_GRASS, 3));
        }
    }
    // Rocks over the desert.
    for (int rock = 0; rock < 60; rock++) {
        int x = 420 + (int)(grain(rock, 1, 17) % 280);
        int y = 300 + (int)(grain(rock, 2, 19) % 280);
        if (groundAt(x, y) == GROUND_DESERT) {
            kitFill(world, x, y, 3 + rock % 3, 2, kitColor(KIT_STONE, 2 + rock % 2));
        }
    }
}

void paintRiver(KitImage &world)
{
    for (int y = 0; y < kWorldHeight; y++) {
        int x = riverX(y);
        if (groundAt(x, y) == GROUND_SEA) {
            break;
        }
        kitFill(world, x - 5, y, 11, 1, kitColor(KIT_EARTH, 1));  // its banks
        kitFill(world, x - 4, y, 9, 1, kitColor(KIT_WATER, 2));
        kitFill(world, x - 2, y, 4, 1, kitColor(KIT_WATER, 3));
    }
}

void paintRoads(KitImage &world)
{
    auto road = [&](int x, int y) {
        dot(world, x, y, 3, kitColor(KIT_EARTH, 2));
        dot(world, x, y, 2, kitColor(KIT_EARTH, 4));
    };
    int bridgeX = -1;
    int bridgeY = -1;
    for (int step = 0; step <= 400; step++) {
        int x;
        int y;
        roadPoint(step / 400.0, &x, &y);
        road(x, y);
        if (bridgeX == -1 && std::abs(x - riverX(y)) <= 1) {
            bridgeX = x;
            bridgeY = y;
        }
    }
    // The road out of Haven to the west edge, and from Greywell east into the desert.
    for (int x = 0; x <= kHavenX; x++) {
        road(x, kHavenY + (int)(8 * std::sin((x - kHavenX) / 30.0)));
    }
    for (int x = kGreywellX; x < kWorldWidth; x++) {
        road(x, kGreywellY + (x - kGreywellX) / 4 + (int)(6 * std::sin(x / 25.0)));
    }
    // The bridge: planks across the river.
    if (bridgeX != -1) {
        kitFill(world, bridgeX - 9, bridgeY - 4, 19, 9, kitColor(KIT_WOOD, 2));
        for (int plank = 0; plank < 19; plank += 3) {
            kitFill(world, bridgeX - 9 + plank, bridgeY - 3, 2, 7, kitColor(KIT_WOOD, 4));
        }
    }
}

// A town seen from far: roofs round a square, a wall when it has one.
void paintTown(KitImage &world, int cx, int cy, int houses, bool walled)
{
    if (walled) {
        kitFill(world, cx - 14, cy - 12, 29, 25, kitColor(KIT_STONE, 4));
        kitFill(world, cx - 12, cy - 10, 25, 21, kitColor(KIT_EARTH, 3));
        kitFill(world, cx - 2, cy + 11, 5, 2, kitColor(KIT_EARTH, 4));  // the gate
    }
    const int places[6][2] = { { -9, -7 }, { 2, -8 }, { -8, 2 }, { 4, 3 }, { -2, -2 }, { 8, -3 } };
    for (int house = 0; house < houses; house++) {
        int x = cx + places[house][0];
        int y = cy + places[house][1];
        kitFill(world, x, y + 3, 6, 3, kitColor(KIT_WOOD, 3));
        kitFill(world, x, y, 6, 3, kitColor(house % 2 == 0 ? KIT_RED : KIT_WOOD, 3));
        kitFill(world, x, y, 3, 3, kitColor(house % 2 == 0 ? KIT_RED : KIT_WOOD, 4));
    }
}

// A dark plate on the ground under a town's circle, where the world map writes its name in
// green: on the grass the name would not read.
void namePlate(KitImage &world, int cx, int top, int width)
{
    kitFill(world, cx - width / 2 - 1, top - 1, width + 2, 14, kitColor(KIT_EARTH, 0));
    kitFill(world, cx - width / 2, top, width, 12, kitBlack());
}

// A town's tab in the world map's list of known places: its name on a wooden plate.
KitImage tabLabel(const std::string &name)
{
    KitImage image = kitImage(84, 22);
    kitPanel(image, 0, 0, 84, 22, KIT_WOOD, false, 2);
    kitFill(image, 2, 2, 80, 18, kitColor(KIT_WOOD, 1));
    kitTextCentred(image, 42, 7, name, kitColor(KIT_GOLD, 5), 1, true);
    return image;
}

KitImage worldPicture()
{
    KitImage world = kitImage(kWorldWidth, kWorldHeight);
    paintGround(world);
    paintHills(world);
    paintTrees(world);
    paintRiver(world);
    paintRoads(world);
    paintTown(world, kHavenX, kHavenY, 5, true);
    paintTown(world, kGreywellX, kGreywellY, 3, false);
    // Under the medium circle (40 pixels) of Haven and the small one (24) of Greywell.
    namePlate(world, kHavenX, kHavenY + 22, 48);
    namePlate(world, kGreywellX, kGreywellY + 14, 64);
    dot(world, kGreywellX + 6, kGreywellY + 6, 2, kitColor(KIT_STONE, 4));  // the old well
    return world;
}

KitImage tileOf(const KitImage &world, int tile)
{
    KitImage image = kitImage(kTileWidth, kTileHeight);
    int left = tile % 2 * kTileWidth;
    int top = tile / 2 * kTileHeight;
    for (int y = 0; y < kTileHeight; y++) {
        for (int x = 0; x < kTileWidth; x++) {
            image.at(x, y) = world.pixels[(size_t)(top + y) * kWorldWidth + left + x];
        }
    }
    return image;
}

int tileArt(int tile)
{
    return tile == 0 ? CONTENT_ART_WORLD_TILE : CONTENT_ART_WORLD_TILE_MORE + tile - 1;
}

// ---- Tables ----

std::string cityTable()
{
    std::string text;
    for (int area = 0; area < CONTENT_AREA_COUNT; area++) {
        text += format("[Area %02d]\n", area);
        if (area == CONTENT_AREA_HAVEN) {
            // A medium circle (40 x 40) on the start; the cellar is Haven's too, so a jump into
            // it finds the area, and its town map shows the way down from the start.
            text += format("townmap_art_idx=%d\n", CONTENT_ART_TOWN_MAP);
            text += format("townmap_label_art_idx=%d\n", CONTENT_ART_LABEL_HAVEN);
            text += "area_name=Haven\n";
            text += format("world_pos=%d,", kHavenX + 22 - 20);
            text += format("%d\nstart_state=on\nlock_state=off\n", kHavenY + 21 - 20);
            text += "size=medium\nentrance_0=on, 320, 200, Haven, 0, 20100, 0\n";
            text +=
                format("entrance_1=on, 290, 230, Cellar, 0, %d, 0\n\n", CONTENT_CELLAR_START_TILE);
            continue;
        }
        if (area == CONTENT_AREA_GREYWELL) {
            text += format(
                "townmap_art_idx=-1\ntownmap_label_art_idx=%d\n", CONTENT_ART_LABEL_GREYWELL);
            text += "area_name=Greywell\n";
            text += format("world_pos=%d,", kGreywellX + 22 - 12);
            text +=
                format("%d\nstart_state=on\nlock_state=off\nsize=small\n", kGreywellY + 21 - 12);
            text += "entrance_0=on, 320, 200, Greywell, 0, 20100, 0\n\n";
            continue;
        }
        text += "townmap_art_idx=-1\ntownmap_label_art_idx=-1\n";
        text += format("area_name=Wilds %02d\n", area);
        text += format("world_pos=%d,", 20 + (area % 7) * 45);
        text += format("%d\nstart_state=off\nsize=small\n\n", 20 + (area / 7) * 40);
    }
    return text;
}

std::string worldTable()
{
    std::string text = "[data]\nnone=0\nrare=5\nuncommon=10\ncommon=20\nfrequent=40\nforced=100\n"
                       "terrain_types=";
    for (const TerrainName &terrain : kTerrains) {
        text += std::string(&terrain == kTerrains ? "" : ", ") + terrain.name
            + format(":%d", terrain.difficulty);
    }
    text += "\n\n";
    for (const TerrainName &terrain : kTerrains) {
        text += std::string("[Random Maps: ") + terrain.name + "]\nmap_00=Road\n\n";
    }
    text += "[Encounter Table 0]\nlookup_name=Wastes\nmaps=Road\n"
            "enc_00=chance:10, counter:-1, enc:(1-2) Raiders ambush player\n\n";
    text +=
        format("[Encounter: Raiders]\ntype_00=ratio:100, pid:%d, item:(1) ", CONTENT_PID_RAIDER);
    text += format("%d {wielded}\n", CONTENT_PID_PISTOL);
    text += format(
        "team_num=%d\nposition=surrounding, spacing:1, distance:8\n\n", CONTENT_TEAM_RAIDERS);
    text += "[Tile Data]\nnum_horizontal_tiles=2\n\n";
    static const char *const kFrequencies[3] = { "rare", "uncommon", "common" };
    for (int tile = 0; tile < 4; tile++) {
        text += format("[Tile %d]\n", tile);
        text += format("art_idx=%d\nencounter_difficulty=0\n", tileArt(tile));
        text += format("walk_mask_name=wrldmp%02d\n", tile);
        for (int x = 0; x < 7; x++) {
            for (int y = 0; y < 6; y++) {
                // Each sub-tile is of the ground at its middle; the sea's are the coast's.
                int middleX = tile % 2 * kTileWidth + x * 50 + 25;
                int middleY = tile / 2 * kTileHeight + y * 50 + 25;
                Ground ground = groundAt(middleX, middleY);
                const char *terrain = kTerrains[ground == GROUND_SEA ? 0 : ground].name;
                text += format("%d_", x) + format("%d=", y) + terrain + ", no_fill, ";
                text += std::string(kFrequencies[(x + y) % 3]) + ", "
                    + kFrequencies[(x + y + 1) % 3] + ", common, Wastes\n";
            }
        }
        text += "\n";
    }
    return text;
}

// The sea cannot be walked.
Bytes walkMask(int tile)
{
    std::vector<std::pair<int, int>> blocked;
    for (int y = 0; y < kTileHeight; y++) {
        for (int x = 0; x < kTileWidth; x++) {
            int worldX = tile % 2 * kTileWidth + x;
            int worldY = tile / 2 * kTileHeight + y;
            if (worldY >= coastY(worldX) + 4) {
                blocked.push_back({ x, y });
            }
        }
    }
    return worldmapFixtureWalkMask(blocked);
}

std::string worldmapMessages()
{
    std::map<int, std::string> texts;
    // The town map's entrance names: 200 + 10 * area + entrance.
    texts[200] = "Haven";
    texts[201] = "Cellar";
    texts[210] = "Greywell";
    texts[1004] = "Unknown";
    texts[1502] = "The car has run out of fuel.";
    texts[2998] = "You encounter:";
    texts[2999] = "Random encounter";
    texts[3000] = "Raiders lying in wait on the road.";  // table 0, entry 0
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

}  // namespace

void contentAddWorldmap(ContentSet &content, ContentInterfaceArtMap &art)
{
    KitImage world = worldPicture();
    for (int tile = 0; tile < 4; tile++) {
        std::string name = tile == 0 ? "wrldtile.frm" : format("wrldtl%02d.frm", tile);
        art[tileArt(tile)] = { name,
            frmBuild(frmSingleDirection({ kitFrame(tileOf(world, tile)) })).bytes };
        content.files[format("data/wrldmp%02d.msk", tile)] = walkMask(tile);
    }
    art[CONTENT_ART_LABEL_HAVEN] = { "wmlbhavn.frm",
        frmBuild(frmSingleDirection({ kitFrame(tabLabel("HAVEN")) })).bytes };
    art[CONTENT_ART_LABEL_GREYWELL] = { "wmlbgrey.frm",
        frmBuild(frmSingleDirection({ kitFrame(tabLabel("GREYWELL")) })).bytes };
    put(content, "data/city.txt", cityTable());
    put(content, "data/worldmap.txt", worldTable());
    put(content, "text/english/game/worldmap.msg", worldmapMessages());
}
