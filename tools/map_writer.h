#pragma once
// Writes map files (.map and saved copies) from their byte layout: the 236-byte header, the
// global and local variables, the squares of each elevation whose no-squares flag is clear, then
// the scripts block and the objects block. Big-endian words throughout.
#include <optional>
#include <string>
#include <vector>

#include "objects_writer.h"

struct MapFixture {
    int version = 20;
    std::string name = "TEST.MAP";  // cut to 16 bytes, zero-padded
    int enteringTile = 20100;
    int enteringElevation = 0;
    int enteringRotation = 0;
    std::optional<int> localCount;   // none: the number of locals
    std::optional<int> globalCount;  // none: the number of globals
    int scriptIndex = 0;
    int flags = 0;  // bit 0 saved copy; bits 1-3: elevation 0-2 has no squares (none written)
    int darkness = 1;
    int index = 0;
    unsigned int lastVisitTime = 0;
    std::vector<int> globals;
    std::vector<int> locals;
    // 10000 words for each elevation that is written; an empty one writes floor and roof 1.
    std::vector<int> squares[3];
    std::optional<std::vector<unsigned char>> scriptsBlock;  // none: no script of any type
    std::vector<ObjectRecordFixture> objects;
};

// A square word: floor art index in bits 0-11, roof art index in bits 16-27.
inline int mapSquare(int floor, int roof)
{
    return roof << 16 | floor;
}

std::vector<unsigned char> mapHeaderBytes(const MapFixture &map);
std::vector<unsigned char> mapFileBytes(const MapFixture &map);
// A scripts block with no record of any of the five types.
std::vector<unsigned char> emptyScriptsBlockBytes();
