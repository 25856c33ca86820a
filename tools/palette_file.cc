/*
 * Builds palette data and stands in for the disk when it is loaded. The builders are pure
 * functions whose results can be chained: a colour map, the lookup table searched from it, then
 * the bytes of both joined. The rest is an in-memory file system held in static maps, one from
 * path to bytes and one from handle to a read position. Install hooks it into the colour
 * component, after which opens, reads and closes arrive through the three callbacks until
 * uninstall.
 */
#include "palette_file.h"

#include <algorithm>
#include <map>
#include <string.h>

#include "byte_writer.h"
#include "color.h"

struct MemoryFile {
    // Stays valid while files are added, since a std::map does not move its elements, and
    // replacing a file assigns into the same vector.
    const std::vector<unsigned char> *bytes;  // owned by gFiles
    size_t position;
};

static std::map<std::string, std::vector<unsigned char>> gFiles;
static std::map<int, MemoryFile> gOpenFiles;
static int gNextHandle = 1;
static int gOpenCount;
static size_t gReadChunk;

std::vector<unsigned char> paletteFixtureCmap()
{
    static const unsigned char levels[6] = { 0, 12, 25, 38, 50, 63 };
    static const unsigned char extras[16][3] = { { 63, 0, 0 }, { 0, 63, 0 }, { 0, 0, 63 },
        { 63, 63, 0 }, { 63, 0, 63 }, { 0, 63, 63 }, { 31, 7, 3 }, { 5, 40, 20 }, { 60, 30, 10 },
        { 10, 20, 62 }, { 44, 44, 20 }, { 1, 1, 1 }, { 62, 62, 62 }, { 33, 17, 50 }, { 20, 50, 33 },
        { 50, 33, 17 } };

    std::vector<unsigned char> cmap;
    for (int r = 0; r < 6; r++) {
        for (int g = 0; g < 6; g++) {
            for (int b = 0; b < 6; b++) {
                cmap.push_back(levels[r]);
                cmap.push_back(levels[g]);
                cmap.push_back(levels[b]);
            }
        }
    }
    for (int i = 0; i < 24; i++) {
        // Truncating division spans the full range: step 0 gives 0, step 1 gives 63 / 23 = 2 and
        // step 23 gives 63.
        unsigned char grey = (unsigned char)(i * 63 / 23);
        cmap.insert(cmap.end(), { grey, grey, grey });
    }
    for (const auto &extra : extras) {
        cmap.insert(cmap.end(), { extra[0], extra[1], extra[2] });
    }
    return cmap;
}

std::vector<unsigned char> paletteNearestColorTable(
    const std::vector<unsigned char> &cmap, int firstCycled)
{
    std::vector<unsigned char> table(32768);
    for (int rgb = 0; rgb < 32768; rgb++) {
        int r = (rgb >> 10) & 31;
        int g = (rgb >> 5) & 31;
        int b = rgb & 31;
        int best = 0;
        // Larger than any real distance, which is at most 3 * 31 * 31 = 2883, so the first usable
        // entry always replaces it. With no usable entry the result stays index 0.
        int bestDistance = 1 << 30;
        for (int index = 0; index < std::min(firstCycled, 256); index++) {
            const unsigned char *entry = &cmap[index * 3];
            if (entry[0] > 63 || entry[1] > 63 || entry[2] > 63) {
                continue;
            }
            // Halving brings the 6-bit components to the 5-bit scale of the table index, so 63
            // becomes 31.
            int dr = (entry[0] >> 1) - r;
            int dg = (entry[1] >> 1) - g;
            int db = (entry[2] >> 1) - b;
            int distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the earlier index when distances are equal.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = index;
            }
        }
        table[rgb] = (unsigned char)best;
    }
    return table;
}

std::vector<unsigned char> paletteFileBytes(const std::vector<unsigned char> &cmap,
    const std::vector<unsigned char> &colorTable, const std::vector<unsigned char> *tables)
{
    ByteWriter writer;
    writer.bytes(cmap).bytes(colorTable);
    if (tables != nullptr) {
        writer.u32le(COLOR_TABLES_TAG).bytes(*tables);
    }
    return writer.data();
}

static int memoryOpen(const char *path, int flags)
{
    (void)flags;
    auto found = gFiles.find(path);
    if (found == gFiles.end()) {
        return -1;
    }
    int handle = gNextHandle++;
    gOpenFiles[handle] = MemoryFile { &found->second, 0 };
    // Reached only after the path was found, so failed opens are not counted.
    gOpenCount++;
    return handle;
}

static int memoryRead(int fd, void *buffer, size_t size)
{
    auto found = gOpenFiles.find(fd);
    if (found == gOpenFiles.end()) {
        return -1;
    }
    MemoryFile &file = found->second;
    // A file replaced while open may have shrunk under the position.
    size_t count = file.position < file.bytes->size() ? file.bytes->size() - file.position : 0;
    if (count > size) {
        count = size;
    }
    // Forces short reads: with 10 bytes left, 8 asked for and a chunk of 3, the caller gets 3 and
    // has to ask again.
    if (gReadChunk != 0 && count > gReadChunk) {
        count = gReadChunk;
    }
    if (count != 0) {
        memcpy(buffer, file.bytes->data() + file.position, count);
    }
    file.position += count;
    return (int)count;
}

static int memoryClose(int fd)
{
    // erase returns how many handles it removed, so closing an unknown or already closed one gives
    // -1.
    return gOpenFiles.erase(fd) == 1 ? 0 : -1;
}

void paletteMemoryFilesInstall(size_t readChunk)
{
    gReadChunk = readChunk;
    gOpenCount = 0;
    colorPaletteSetFileIO(memoryOpen, memoryRead, memoryClose);
}

void paletteMemoryFilesUninstall()
{
    colorPaletteSetFileIO(nullptr, nullptr, nullptr);
    // Both maps go together because open handles point into gFiles. The open count is left alone
    // and can still be read afterwards.
    gFiles.clear();
    gOpenFiles.clear();
}

void paletteMemoryFileAdd(const std::string &path, const std::vector<unsigned char> &bytes)
{
    gFiles[path] = bytes;
}

int paletteMemoryFileOpenCount()
{
    return gOpenCount;
}

int paletteMemoryFileOpenHandles()
{
    return (int)gOpenFiles.size();
}
