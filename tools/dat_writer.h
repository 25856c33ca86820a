#pragma once
// Writes .dat archives from their byte layout: member data, then the little-endian directory
// (count, entries sorted in compat_stricmp order unless asked otherwise), then the directory and
// archive sizes.
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

struct DatMember {
    std::string name;  // backslash separators, as stored
    std::vector<unsigned char> data;
    bool compressed = false;  // stored as a zlib stream
};

// The image with the offsets of its fields, so tests can damage one on purpose.
struct DatImage {
    std::vector<unsigned char> bytes;
    size_t directoryOffset = 0;        // the entry-count word
    std::vector<size_t> entryOffsets;  // each entry's name-length word, in directory order
    size_t trailerOffset = 0;          // directory size, then archive size
};

// Entry field offsets from the start of an entry with a name of nameLength bytes.
static constexpr size_t DAT_ENTRY_FLAG = 4;  // + nameLength
static constexpr size_t DAT_ENTRY_UNPACKED_SIZE = 5;
static constexpr size_t DAT_ENTRY_STORED_SIZE = 9;
static constexpr size_t DAT_ENTRY_OFFSET = 13;

enum DatOrder {
    DAT_ORDER_SORTED,
    DAT_ORDER_AS_GIVEN,  // as a modding tool may leave it
};

// leadingBytes of filler come before the archive proper (as when it is appended to a program).
DatImage datBuild(const std::vector<DatMember> &members, size_t leadingBytes = 0,
    DatOrder order = DAT_ORDER_SORTED);
bool datWrite(const std::string &path, const std::vector<unsigned char> &bytes);
bool datWrite(
    const std::string &path, const std::vector<DatMember> &members, size_t leadingBytes = 0);

void datPatchU32le(std::vector<unsigned char> &bytes, size_t offset, uint32_t value);
