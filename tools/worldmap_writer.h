#pragma once
// Writes the world map's text tables ("data\maps.txt", "data\city.txt", "data\worldmap.txt"),
// its message file and its walk masks, for tests, fuzz seeds, benchmarks and the content set.
#include <string>
#include <utility>
#include <vector>

struct WorldmapFixtureSection {
    std::string name;                                       // without the brackets
    std::vector<std::pair<std::string, std::string>> keys;  // written in this order
};

typedef std::vector<WorldmapFixtureSection> WorldmapFixtureFile;

struct WorldmapFixture {
    WorldmapFixtureFile maps;    // data\maps.txt
    WorldmapFixtureFile cities;  // data\city.txt
    WorldmapFixtureFile world;   // data\worldmap.txt
};

struct WorldmapFixtureSize {
    int maps = 4;
    int tables = 2;
    int entriesPerTable = 3;  // up to 40
    int tiles = 4;
    int tilesPerRow = 2;
};

// A set that loads: maps "Map %03d" with lookup names "Town%d" (files "town%d"), 49 areas with
// an entrance to map 0, the terrains "desert:1" and "mountains:3" with random maps, encounter
// tables "Table%d" whose entries bring the critter group "raiders" (two critter kinds), and
// tiles alternating between the terrains.
WorldmapFixture worldmapFixtureDefault(const WorldmapFixtureSize &size = WorldmapFixtureSize());

// "[name]" lines followed by "key=value" lines, section after section.
std::string worldmapFixtureText(const WorldmapFixtureFile &file);

// The named section, appended empty when missing.
WorldmapFixtureSection &worldmapFixtureSection(WorldmapFixtureFile &file, const std::string &name);
// Replaces the key's value, or appends the key.
void worldmapFixtureSet(WorldmapFixtureFile &file, const std::string &section,
    const std::string &key, const std::string &value);
void worldmapFixtureRemoveKey(
    WorldmapFixtureFile &file, const std::string &section, const std::string &key);
void worldmapFixtureRemoveSection(WorldmapFixtureFile &file, const std::string &section);

// data/maps.txt, data/city.txt, data/worldmap.txt and text/english/game/worldmap.msg under
// the folder (made when missing). A file without sections is not written.
void worldmapFixtureWrite(const std::string &folder, const WorldmapFixture &fixture);

// A walk mask of 300 rows of 44 bytes with the given (x, y) pixels blocked.
std::vector<unsigned char> worldmapFixtureWalkMask(const std::vector<std::pair<int, int>> &blocked);

// The world map's saved record: each value as a 4-byte big-endian integer, in the given order.
std::vector<unsigned char> worldmapRecordBytes(const std::vector<int> &values);
