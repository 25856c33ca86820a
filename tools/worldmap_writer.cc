/*
 * Builds the world map's INI-style tables in memory, turns them into text files, and packs two
 * binary forms. worldmapFixtureDefault() makes a set whose sections refer to each other by name;
 * the edit functions can then change sections and keys before worldmapFixtureWrite() saves the
 * result. Sections and keys live in vectors, so their order is the order of the text and
 * duplicates are possible. The walk mask and the record are independent of the tables and are
 * returned as bytes.
 */
#include "worldmap_writer.h"

#include <filesystem>
#include <fstream>
#include <stdio.h>

// The pattern must hold a single int conversion. snprintf cuts the result at 63 characters, so
// patterns have to stay short.
static std::string format(const char *pattern, int value)
{
    char buffer[64];
    snprintf(buffer, sizeof(buffer), pattern, value);
    return buffer;
}

// The area loop picks a name with area % 7 and numbers the repeats with area / 7, so a change in
// length must change both.
static const char *kAreaNames[] = { "Ashvale", "Red Gulch", "Stonebridge", "Dry Wells",
    "Hollow Pines", "Cinder Flats", "Old Quarry" };

// size.maps should be at least 1, because every area's entrance and every encounter table name
// Town0.
WorldmapFixture worldmapFixtureDefault(const WorldmapFixtureSize &size)
{
    WorldmapFixture fixture;

    for (int map = 0; map < size.maps; map++) {
        std::string town = "Town" + std::to_string(map);
        fixture.maps.push_back({ format("Map %03d", map),
            {
                { "lookup_name", town },
                { "map_name", "town" + std::to_string(map) },
                { "music", "03wrldmp" },
                { "ambient_sfx", "wind1:20, wind2:10" },
                { "saved", map % 2 == 0 ? "Yes" : "No" },
                { "random_start_point_0", "elev:0, tile_num:20100" },
            } });
    }

    for (int area = 0; area < 49; area++) {
        std::string name = kAreaNames[area % 7];
        if (area >= 7) {
            name += " " + std::to_string(area / 7 + 1);
        }
        // The areas form a 7 by 7 grid, 90 apart across and 70 down. Area 10 is column 3 of row 1,
        // so it becomes "Dry Wells 2" at 370,150. The first three start On and get town map art
        // 150 to 152; the others have -1.
        fixture.cities.push_back({ format("Area %02d", area),
            {
                { "area_name", name },
                { "world_pos",
                    std::to_string(100 + (area % 7) * 90) + ","
                        + std::to_string(80 + (area / 7) * 70) },
                { "start_state", area < 3 ? "On" : "Off" },
                { "size", area % 3 == 0 ? "Small" : "Large" },
                { "townmap_art_idx", std::to_string(area < 3 ? 150 + area : -1) },
                { "townmap_label_art_idx", "-1" },
                { "entrance_0", "On,100,200,Town0,0,20100,2" },
            } });
    }

    fixture.world.push_back({ "data",
        {
            { "none", "0" },
            { "rare", "5" },
            { "uncommon", "10" },
            { "common", "20" },
            { "frequent", "40" },
            { "forced", "100" },
            { "terrain_types", "Desert:1, Mountains:3" },
        } });
    // These names have to match the ones in terrain_types above and in the tiles' squares below.
    for (const char *terrain : { "Desert", "Mountains" }) {
        WorldmapFixtureSection randomMaps { std::string("Random Maps: ") + terrain, {} };
        for (int map = 0; map < size.maps && map < 2; map++) {
            randomMaps.keys.push_back({ format("map_%02d", map), "Town" + std::to_string(map) });
        }
        fixture.world.push_back(randomMaps);
    }

    for (int table = 0; table < size.tables; table++) {
        WorldmapFixtureSection section { format("Encounter Table %d", table),
            { { "lookup_name", "Table" + std::to_string(table) }, { "maps", "Town0" } } };
        for (int entry = 0; entry < size.entriesPerTable; entry++) {
            // The numbers vary so that entries can be told apart: entry 4 gives Chance:9%,
            // Enc:(2-4) and Global(1) > 4. Raiders refers to the "Encounter: Raiders" section
            // added below.
            section.keys.push_back({ format("enc_%02d", entry),
                "Chance:" + std::to_string(5 + entry) + "%,Counter:-1,Enc:(2-"
                    + std::to_string(3 + entry % 3)
                    + ") Raiders AMBUSH Player,Scenery:Light,If(Global(1) > "
                    + std::to_string(entry) + ")" });
        }
        fixture.world.push_back(section);
    }

    fixture.world.push_back({ "Encounter: Raiders",
        {
            { "type_00", "ratio:60, pid:16777218, Item:(10-20) 41, Item:1 (wielded)" },
            { "type_01",
                "ratio:40, pid:16777218, distance:4, Item:(1-3) 2, If(Player(Level) > 2)" },
            { "team_num", "5" },
            { "position", "Wedge, spacing:2" },
        } });

    fixture.world.push_back(
        { "Tile Data", { { "num_horizontal_tiles", std::to_string(size.tilesPerRow) } } });
    int tables = size.tables > 0 ? size.tables : 1;
    for (int tile = 0; tile < size.tiles; tile++) {
        WorldmapFixtureSection section { format("Tile %d", tile),
            { { "art_idx", std::to_string(200 + tile) },
                { "encounter_difficulty", std::to_string(tile % 3) },
                { "walk_mask_name", tile == 0 ? "wrldmp00" : "" } } };
        const char *terrain = tile % 2 == 0 ? "Desert" : "Mountains";
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < 7; x++) {
                // The table advances with both tile and column: with two tables, tile 1 names
                // Table1 at key 0_0 and Table0 at 1_0. Keys put the column before the row.
                std::string table =
                    size.tables > 0 ? "Table" + std::to_string((tile + x) % tables) : "";
                section.keys.push_back({ std::to_string(x) + "_" + std::to_string(y),
                    std::string(terrain) + "," + (y == 0 ? "Fill_N" : "No_Fill")
                        + ",Common,Rare,Uncommon," + table });
            }
        }
        fixture.world.push_back(section);
    }
    return fixture;
}

std::string worldmapFixtureText(const WorldmapFixtureFile &file)
{
    std::string text = "; generated\n";
    for (const WorldmapFixtureSection &section : file) {
        text += "[" + section.name + "]\n";
        for (const auto &key : section.keys) {
            text += key.first + "=" + key.second + "\n";
        }
        text += "\n";
    }
    return text;
}

// Finds the first exact match. The reference points into the vector, so adding or removing
// sections can leave it dangling; finish with it before the next such change.
WorldmapFixtureSection &worldmapFixtureSection(WorldmapFixtureFile &file, const std::string &name)
{
    for (WorldmapFixtureSection &section : file) {
        if (section.name == name) {
            return section;
        }
    }
    file.push_back({ name, {} });
    return file.back();
}

void worldmapFixtureSet(WorldmapFixtureFile &file, const std::string &section,
    const std::string &key, const std::string &value)
{
    WorldmapFixtureSection &found = worldmapFixtureSection(file, section);
    for (auto &pair : found.keys) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    found.keys.push_back({ key, value });
}

// Looks the section up through worldmapFixtureSection(), so a missing one is created empty and its
// heading then appears in the text. Drops every pair with the key, whereas worldmapFixtureSet()
// changes the first.
void worldmapFixtureRemoveKey(
    WorldmapFixtureFile &file, const std::string &section, const std::string &key)
{
    WorldmapFixtureSection &found = worldmapFixtureSection(file, section);
    std::erase_if(found.keys, [&](const auto &pair) { return pair.first == key; });
}

void worldmapFixtureRemoveSection(WorldmapFixtureFile &file, const std::string &section)
{
    std::erase_if(file, [&](const WorldmapFixtureSection &found) { return found.name == section; });
}

static void writeText(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as a bare newline on Windows too, so the bytes don't depend on
    // the platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// When the table is empty, a file already in the folder stays as it was.
static void writeFile(const std::filesystem::path &path, const WorldmapFixtureFile &file)
{
    if (!file.empty()) {
        writeText(path, worldmapFixtureText(file));
    }
}

void worldmapFixtureWrite(const std::string &folder, const WorldmapFixture &fixture)
{
    std::filesystem::path root(folder);
    writeFile(root / "data" / "maps.txt", fixture.maps);
    writeFile(root / "data" / "city.txt", fixture.cities);
    writeFile(root / "data" / "worldmap.txt", fixture.world);
    writeText(root / "text" / "english" / "game" / "worldmap.msg",
        "{1000}{}{You encounter: }\n{1001}{}{Day}\n{1002}{}{Night}\n{1004}{}{Unknown}\n"
        "{1502}{}{The car has no fuel left.}\n{200}{}{Main Gate}\n{201}{}{Old Mill}\n"
        "{220}{}{North Gate}\n{222}{}{Market}\n"
        "{2998}{}{You encounter:}\n{2999}{}{Random encounter}\n{3000}{}{Raiders on the road.}\n");
}

std::vector<unsigned char> worldmapFixtureWalkMask(const std::vector<std::pair<int, int>> &blocked)
{
    std::vector<unsigned char> mask(44 * 300, 0);
    for (const auto &pixel : blocked) {
        // x must be 0 to 351, or the bit lands in a later row, and y 0 to 299. The lowest bit is
        // the leftmost pixel of its byte: (10, 2) sets bit 2 of byte 2 * 44 + 1 = 89. Or-ing keeps
        // neighbouring pixels and makes repeats harmless.
        mask[(size_t)pixel.second * 44 + (size_t)pixel.first / 8] |=
            (unsigned char)(1 << (pixel.first % 8));
    }
    return mask;
}

std::vector<unsigned char> worldmapRecordBytes(const std::vector<int> &values)
{
    std::vector<unsigned char> bytes;
    for (int value : values) {
        // Shifting the unsigned form gives the two's complement bytes of negative values: -1
        // becomes four 0xFF bytes, and 258 becomes 00 00 01 02.
        unsigned int bits = (unsigned int)value;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back((unsigned char)(bits >> shift));
        }
    }
    return bytes;
}
