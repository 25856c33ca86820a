#pragma once
// The world-map window's interface art and world tiles, drawn with the drawing kit: the window
// frame, area circles, party and encounter markers, the town tab strip and its frame, the
// day-and-night dial, the car and its panels, the buttons, month names and digits.
#include <map>
#include <string>
#include <vector>

struct WorldmapArtPiece {
    std::string name;  // the file in art\intrface
    std::vector<unsigned char> bytes;
};

// By interface art number. withShared adds the pieces other screens also use (the red buttons 8
// and 9, the digits 82), for sets that have no such art of their own.
std::map<int, WorldmapArtPiece> worldmapInterfaceArt(bool withShared);

enum WorldmapTerrainArt {
    WORLDMAP_TERRAIN_DESERT,
    WORLDMAP_TERRAIN_MOUNTAINS,
    WORLDMAP_TERRAIN_GRASS,
};

// A 350 x 300 world tile of a terrain; seed varies rivers, roads and rocks.
WorldmapArtPiece worldmapTileArt(const std::string &name, int terrain, int seed);
// A town tab's label (about 80 x 22): the name on a brass plate.
WorldmapArtPiece worldmapLabelArt(const std::string &name, const std::string &text);
// A town map (450 x 443, the view's size): the walled town with its streets, fields round it and
// its name above.
WorldmapArtPiece worldmapTownMapArt(const std::string &name, const std::string &town, int seed);
