/*
 * Finds where two saved games differ, at three depths: one pair of SAVE.DAT images byte by byte,
 * the other files of two slot folders by name and content, and the objects block inside each map
 * copy. The log's record sizes are read first, since they are what splits a SAVE.DAT image into
 * records. The folder comparisons list a slot's files through one helper and unpack gzip files
 * before counting offsets. Each comparison returns its findings as strings and keeps no state
 * between calls.
 */
#include "save_compare.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include <zlib.h>

#include "loadsave.h"
#include "map.h"
#include "scripts.h"
#include "tile.h"

std::vector<unsigned char> slotFileBytes(const std::string &path)
{
    std::vector<unsigned char> bytes = saveFileBytes(path);
    // 1F 8B is gzip's magic number. A missing file has no bytes, so it leaves here as an empty
    // vector.
    if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) {
        return bytes;
    }
    std::vector<unsigned char> plain;
    gzFile in = gzopen(path.c_str(), "rb");
    unsigned char buffer[16384];
    int got;
    // gzread gives 0 at the end and -1 on an error; both end the loop, and what was unpacked until
    // then is kept.
    while (in != nullptr && (got = gzread(in, buffer, sizeof(buffer))) > 0) {
        plain.insert(plain.end(), buffer, buffer + got);
    }
    if (in != nullptr) {
        gzclose(in);
    }
    return plain;
}

namespace {

// The header's real date and time of saving: day, month, year, hour and minute.
constexpr size_t kRealDateOffset = 91;
// Exclusive: bytes 91 to 100 are skipped and byte 101 is compared again.
constexpr size_t kRealDateEnd = 101;

// The folder's map copies, or its other files but SAVE.DAT, by their path in it.
std::map<std::string, std::vector<unsigned char>> slotFiles(const std::string &folder, bool maps)
{
    std::map<std::string, std::vector<unsigned char>> files;
    std::filesystem::path root = folder;
    // Appending an empty path adds the closing separator, so cutting the prefix leaves
    // "maps/A.SAV" and not "/maps/A.SAV".
    std::string prefix = (root / "").string();
    // Throws filesystem_error when the folder can't be opened, since no error code is passed.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = entry.path().string().substr(prefix.size());
        // The length test keeps the subtraction from wrapping round on short names. AUTOMAP.SAV is
        // left out by its whole relative path, so only the one directly in the folder.
        bool map = name.size() > 4 && name.compare(name.size() - 4, 4, ".SAV") == 0
            && name != "AUTOMAP.SAV";
        if (entry.is_regular_file() && name != "SAVE.DAT" && map == maps) {
            files[name] = saveFileBytes(entry.path().string());
        }
    }
    return files;
}

}  // namespace

std::vector<unsigned char> saveFileBytes(const std::string &path)
{
    // Opened at its end, so that tellg gives the size; a file that doesn't open counts as size 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? (std::streamoff)in.tellg() : 0;
    std::vector<unsigned char> bytes(size > 0 ? (size_t)size : 0);
    in.seekg(0);
    if (!bytes.empty() && !in.read((char *)bytes.data(), (std::streamsize)bytes.size())) {
        // A short read keeps only the bytes that arrived, without a tail of zeros.
        bytes.resize((size_t)in.gcount());
    }
    return bytes;
}

std::vector<int> saveHandlerSizes(const std::string &log, const char *verb)
{
    std::vector<int> sizes;
    std::string marker = std::string(" data size ") + verb + ": ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        // stoi stops at the first character after the digits, and throws when no number follows
        // the marker.
        sizes.push_back(std::stoi(log.substr(at + marker.size())));
    }
    return sizes;
}

std::vector<std::string> saveDifferences(const std::vector<unsigned char> &one,
    const std::vector<unsigned char> &two, const std::vector<int> &sizes)
{
    std::vector<std::string> differences;
    // Only the common length is compared byte by byte; a longer tail shows up as "length".
    size_t size = one.size() < two.size() ? one.size() : two.size();
    bool picture = false;
    for (size_t index = 0; index < size && index < (size_t)LSG_HEADER_SIZE; index++) {
        if (one[index] == two[index] || (index >= kRealDateOffset && index < kRealDateEnd)) {
            continue;
        }
        if (index >= (size_t)LSG_THUMBNAIL_OFFSET
            && index < (size_t)(LSG_THUMBNAIL_OFFSET + LSG_THUMBNAIL_SIZE)) {
            if (!picture) {
                differences.push_back("picture");
            }
            picture = true;
        } else {
            differences.push_back("header+" + std::to_string(index));
        }
    }
    size_t record = LSG_HEADER_SIZE;
    for (size_t handler = 0; handler < sizes.size(); handler++) {
        // With sizes 4 and 8, a difference 6 bytes past the header lies beyond record 0 and is
        // reported as "1+2".
        for (int offset = 0; offset < sizes[handler] && record + offset < size; offset++) {
            if (one[record + offset] != two[record + offset]) {
                differences.push_back(std::to_string(handler) + "+" + std::to_string(offset));
            }
        }
        record += sizes[handler];
    }
    // Also catches two equally long files whose end isn't where the header and the given sizes put
    // it, as with sizes from another save.
    if (record != one.size() || record != two.size()) {
        differences.push_back("length");
    }
    return differences;
}

std::vector<std::string> slotFileDifferences(
    const std::string &one, const std::string &two, bool maps)
{
    std::vector<std::string> differences;
    std::map<std::string, std::vector<unsigned char>> first = slotFiles(one, maps);
    std::map<std::string, std::vector<unsigned char>> second = slotFiles(two, maps);
    for (const auto &[name, bytes] : first) {
        auto other = second.find(name);
        if (other == second.end()) {
            differences.push_back(name + ":missing");
        } else if (other->second != bytes) {
            // The same bytes compress the same: only files that differ are read uncompressed.
            std::vector<unsigned char> plain = slotFileBytes(one + "/" + name);
            std::vector<unsigned char> otherPlain = slotFileBytes(two + "/" + name);
            size_t at = 0;
            // Stops at the shorter length when one file begins with all of the other: 10 and 14
            // bytes that agree so far give "from+10".
            while (at < plain.size() && at < otherPlain.size() && plain[at] == otherPlain[at]) {
                at++;
            }
            differences.push_back(name + ":from+" + std::to_string(at));
        }
    }
    // Names in both folders were handled above, so this pass adds only the second's own.
    for (const auto &[name, bytes] : second) {
        if (first.count(name) == 0) {
            differences.push_back(name + ":added");
        }
    }
    return differences;
}

namespace {

// A script slot's words but the spatial script's place and the timed script's time.
constexpr long kScriptSlotWords = 16;

long bigEndianWord(const std::vector<unsigned char> &bytes, long at)
{
    // Each byte is widened to unsigned before its shift, and the sum is then read as signed: FF FF
    // FF FF gives -1.
    return (long)(int32_t)((uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16
        | (uint32_t)bytes[at + 2] << 8 | (uint32_t)bytes[at + 3]);
}

// Where a map copy's objects block starts in its bytes before compression (past the header, the
// variables, the squares and the scripts block); -1 when the bytes end before it.
long mapObjectsOffset(const std::vector<unsigned char> &map)
{
    const long size = (long)map.size();
    // A word outside the bytes reads as -1, so the checks for negative values below also catch a
    // file that ends early.
    auto word = [&](long at) { return at >= 0 && at + 4 <= size ? bigEndianWord(map, at) : -1; };
    // The header's counts of local and global variables and its flags.
    long localCount = word(32);
    long flags = word(40);
    long globalCount = word(48);
    if (localCount < 0 || globalCount < 0 || flags < 0) {
        return -1;
    }
    long at = MAP_HEADER_SIZE + 4 * (globalCount + localCount);
    for (int elevation = 0; elevation < 3; elevation++) {
        // A set bit means that this elevation has no squares stored, so nothing is skipped for it.
        if ((flags & (MAP_NO_SQUARES << elevation)) == 0) {
            at += 4L * SQUARE_GRID_SIZE;
        }
    }
    // Each type's count, then its extents of 16 slots, each slot laid out by its own id's type,
    // and the extent's count and link.
    for (int type = 0; type < SCRIPT_TYPE_COUNT; type++) {
        long count = word(at);
        if (count < 0) {
            return -1;
        }
        at += 4;
        // Rounded up to whole extents: 17 scripts take two, none take none. Unused slots are
        // stored too, so all of an extent's slots are walked.
        for (long extent = 0;
             extent < (count + SCRIPT_LIST_EXTENT_SIZE - 1) / SCRIPT_LIST_EXTENT_SIZE; extent++) {
            for (int slot = 0; slot < SCRIPT_LIST_EXTENT_SIZE; slot++) {
                if (at + 4 > size) {
                    return -1;
                }
                // The slot's first word is its id, whose high byte, first in big-endian order,
                // holds the type.
                int slotType = map[at];
                // 64 bytes for a plain slot, 72 for a spatial script and 68 for a timed one; a
                // wrong size would misplace every later read.
                at += 4
                    * (kScriptSlotWords + (slotType == SCRIPT_TYPE_SPATIAL ? 2 : 0)
                        + (slotType == SCRIPT_TYPE_TIMED ? 1 : 0));
            }
            at += 8;
        }
    }
    return at <= size ? at : -1;
}

}  // namespace

std::vector<std::string> slotMapObjectDifferences(const std::string &one, const std::string &two)
{
    std::vector<std::string> differences;
    // Goes by the first folder's copies: one that only the second has isn't reported here, but as
    // "added" by slotFileDifferences.
    for (const auto &[name, bytes] : slotFiles(one, true)) {
        std::vector<unsigned char> first = slotFileBytes(one + "/" + name);
        // When the second lacks the copy this is empty, its offset becomes -1 and the copy is
        // reported as missing.
        std::vector<unsigned char> second = slotFileBytes(two + "/" + name);
        long firstAt = mapObjectsOffset(first);
        long secondAt = mapObjectsOffset(second);
        if (firstAt == -1 || secondAt == -1) {
            differences.push_back(name + ":missing");
            continue;
        }
        long at = 0;
        // Counted from each block's own start, because the variables and scripts before it may
        // differ in length.
        while (firstAt + at < (long)first.size() && secondAt + at < (long)second.size()
            && first[firstAt + at] == second[secondAt + at]) {
            at++;
        }
        if (firstAt + at != (long)first.size() || secondAt + at != (long)second.size()) {
            differences.push_back(name + ":objects+" + std::to_string(at));
        }
    }
    return differences;
}
