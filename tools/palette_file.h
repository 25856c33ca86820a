#pragma once
// Palette files ("color.pal" and the others) built from their byte layout, the tables a
// palette implies computed the slow, obvious way, and palette files served from memory
// through the colour component's file procedures.
#include <string>
#include <vector>

// 768 bytes: a 6x6x6 colour cube (entries 0..215), a grey ramp (216..239) and a few
// saturated colours (240..255). Every component lies in 0..63.
std::vector<unsigned char> paletteFixtureCmap();

// 32768 bytes: for each RGB555 value the index of the nearest palette entry (squared distance
// of the halved components), the lowest index on ties; entries marked unused never win, nor
// entries from firstCycled on (the ones colour cycling animates: text drawn in them would flicker
// through the cycle's colours).
std::vector<unsigned char> paletteNearestColorTable(
    const std::vector<unsigned char> &cmap, int firstCycled = 256);

// The bytes of a palette file. With tables (3 x 65536 bytes: intensity, additive, multiplicative
// mix) the file carries the tag and them; without, it ends after the colour table.
std::vector<unsigned char> paletteFileBytes(const std::vector<unsigned char> &cmap,
    const std::vector<unsigned char> &colorTable,
    const std::vector<unsigned char> *tables = nullptr);

// Serves files from memory through colorPaletteSetFileIO; reads return at most readChunk bytes
// at a time (0: all that is asked) so that callers that assume whole reads show up.
void paletteMemoryFilesInstall(size_t readChunk = 0);
void paletteMemoryFilesUninstall();  // also forgets every file
void paletteMemoryFileAdd(const std::string &path, const std::vector<unsigned char> &bytes);
int paletteMemoryFileOpenCount();    // successful opens since install
int paletteMemoryFileOpenHandles();  // opened and not yet closed
