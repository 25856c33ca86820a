/*
 * Serialises a map fixture section by section: mapFileBytes starts from mapHeaderBytes and appends
 * the variables, squares, scripts and objects in file order, with nothing between them.
 */
#include "map_writer.h"

#include "byte_writer.h"

static constexpr int kSquareCount = 10000;

std::vector<unsigned char> mapHeaderBytes(const MapFixture &map)
{
    ByteWriter writer;
    writer.u32be((uint32_t)map.version);
    std::string name = map.name.substr(0, 16);
    writer.text(name).zeros(16 - name.size());
    // The order is the header's layout; a count given by the fixture may differ from the number of
    // variables really written.
    const int words[] = { map.enteringTile, map.enteringElevation, map.enteringRotation,
        map.localCount.value_or((int)map.locals.size()), map.scriptIndex, map.flags, map.darkness,
        map.globalCount.value_or((int)map.globals.size()), map.index, (int)map.lastVisitTime };
    for (int word : words) {
        writer.u32be((uint32_t)word);
    }
    // Fills the header up: 4 + 16 + 40 + 176 bytes make 236.
    writer.zeros(44 * 4);
    return writer.data();
}

std::vector<unsigned char> emptyScriptsBlockBytes()
{
    return std::vector<unsigned char>(5 * 4, 0);
}

std::vector<unsigned char> mapFileBytes(const MapFixture &map)
{
    ByteWriter writer;
    writer.bytes(mapHeaderBytes(map));
    for (int word : map.globals) {
        writer.u32be((uint32_t)word);
    }
    for (int word : map.locals) {
        writer.u32be((uint32_t)word);
    }
    for (int elevation = 0; elevation < 3; elevation++) {
        // Flags 4 skips elevation 1 alone, as 2 << 1 is 4.
        if ((map.flags & (2 << elevation)) != 0) {
            continue;
        }
        for (int index = 0; index < kSquareCount; index++) {
            const std::vector<int> &squares = map.squares[elevation];
            // A non-empty list with fewer than 10000 words makes at() throw; words beyond that are
            // ignored.
            writer.u32be((uint32_t)(squares.empty() ? mapSquare(1, 1) : squares.at((size_t)index)));
        }
    }
    writer.bytes(map.scriptsBlock.value_or(emptyScriptsBlockBytes()));
    writer.bytes(objectsBlockBytes(map.objects));
    return writer.data();
}
