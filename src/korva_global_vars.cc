/*
 * Keeps integers under 64-bit keys and writes them to and reads them from a save stream. A key
 * comes from an eight-byte name or from a number, and both kinds share one map. Init must come
 * before a store or a non-empty load; without the map, fetches find nothing and stores are
 * dropped. Load and check share one reader, which collects all records before the map is touched,
 * so a cut file changes no variable.
 */
#include "korva_global_vars.h"

#include <algorithm>
#include <new>
#include <stdint.h>
#include <string.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db.h"
#include "debug.h"

// "korvagv.sav", little-endian unlike the game's other files:
//   uint32 count
//   count times, by ascending key: uint64 key, int32 value, 4 bytes padding (0)
static constexpr int KORVA_GLOBAL_VARS_NAME_LENGTH = 8;
static constexpr long KORVA_GLOBAL_VARS_RECORD_SIZE = 16;

typedef std::unordered_map<uint64_t, int> KorvaGlobalVars;

static KorvaGlobalVars *gKorvaGlobalVars;  // null before init and after exit

static bool korvaGlobalVarsKeyFromName(const char *name, uint64_t *keyPtr)
{
    if (name == nullptr || strlen(name) != KORVA_GLOBAL_VARS_NAME_LENGTH) {
        return false;
    }
    uint64_t key = 0;
    // The first character ends in the lowest byte: ABCDEFGH gives 0x4847464544434241, which the
    // little-endian file shows in reading order. The unsigned cast keeps bytes of 0x80 and up from
    // setting higher bits.
    for (int index = KORVA_GLOBAL_VARS_NAME_LENGTH - 1; index >= 0; index--) {
        key = (key << 8) | (unsigned char)name[index];
    }
    *keyPtr = key;
    return true;
}

static uint64_t korvaGlobalVarsKeyFromNumber(int number)
{
    // Sign extension makes -1 the key 0xFFFFFFFFFFFFFFFF. A number from 0 up has four zero bytes
    // at the top, which no name can have, so it never meets a name's key.
    return (uint64_t)(int64_t)number;
}

static bool korvaGlobalVarsFetch(uint64_t key, int &value)
{
    if (gKorvaGlobalVars == nullptr) {
        return false;
    }
    auto found = gKorvaGlobalVars->find(key);
    if (found == gKorvaGlobalVars->end()) {
        return false;
    }
    value = found->second;
    return true;
}

static void korvaGlobalVarsStore(uint64_t key, int value)
{
    if (gKorvaGlobalVars == nullptr) {
        return;
    }
    auto found = gKorvaGlobalVars->find(key);
    if (found == gKorvaGlobalVars->end()) {
        try {
            gKorvaGlobalVars->emplace(key, value);
        } catch (const std::bad_alloc &) {
            debugPrint("\nkorva: out of memory for global variable %llx", (unsigned long long)key);
        }
    } else if (value != 0) {
        found->second = value;
    } else {
        // Writing 0 to a known key removes it; a later fetch returns false and leaves the caller's
        // variable as it was.
        gKorvaGlobalVars->erase(found);
    }
}

bool korva_gl_vars_init()
{
    // An existing map is kept with its contents.
    if (gKorvaGlobalVars == nullptr) {
        gKorvaGlobalVars = new (std::nothrow) KorvaGlobalVars();
    }
    return gKorvaGlobalVars != nullptr;
}

void korva_gl_vars_reset()
{
    if (gKorvaGlobalVars != nullptr) {
        gKorvaGlobalVars->clear();
    }
}

void korva_gl_vars_exit()
{
    delete gKorvaGlobalVars;
    gKorvaGlobalVars = nullptr;
}

bool korva_gl_vars_fetch(const char *name, int &value)
{
    uint64_t key;
    return korvaGlobalVarsKeyFromName(name, &key) && korvaGlobalVarsFetch(key, value);
}

bool korva_gl_vars_fetch(int key, int &value)
{
    return korvaGlobalVarsFetch(korvaGlobalVarsKeyFromNumber(key), value);
}

bool korva_gl_vars_store(const char *name, int value)
{
    uint64_t key;
    if (!korvaGlobalVarsKeyFromName(name, &key)) {
        return false;
    }
    // The true below means that the name had eight bytes, not that the value was kept.
    korvaGlobalVarsStore(key, value);
    return true;
}

bool korva_gl_vars_store(int key, int value)
{
    korvaGlobalVarsStore(korvaGlobalVarsKeyFromNumber(key), value);
    return true;
}

static void korvaGlobalVarsPutLittleEndian(unsigned char *bytes, uint64_t value, int size)
{
    for (int index = 0; index < size; index++) {
        bytes[index] = (unsigned char)(value >> (8 * index));
    }
}

static uint64_t korvaGlobalVarsGetLittleEndian(const unsigned char *bytes, int size)
{
    uint64_t value = 0;
    for (int index = size - 1; index >= 0; index--) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

static bool korvaGlobalVarsWrite(XFile *stream, uint64_t value, int size)
{
    unsigned char bytes[8];
    korvaGlobalVarsPutLittleEndian(bytes, value, size);
    return fileWrite(bytes, (size_t)size, 1, stream) == 1;
}

bool korva_gl_vars_save(XFile *stream)
{
    size_t count = gKorvaGlobalVars != nullptr ? gKorvaGlobalVars->size() : 0;
    // A count of 0 is written even without a map, so the result still loads as an empty set.
    if (!korvaGlobalVarsWrite(stream, (uint32_t)count, 4)) {
        return false;
    }
    if (gKorvaGlobalVars == nullptr) {
        return true;
    }
    // In key order: the map's own order changes as a load inserts the records again, and a save
    // after a load must write the same file.
    std::vector<std::pair<uint64_t, int>> sorted;
    try {
        sorted.assign(gKorvaGlobalVars->begin(), gKorvaGlobalVars->end());
    } catch (const std::bad_alloc &) {
        debugPrint("\nkorva: out of memory saving %zu global variables", count);
        return false;
    }
    // Pairs compare by key first, and the map's keys are unique, so values never decide the order.
    std::sort(sorted.begin(), sorted.end());
    for (const auto &variable : sorted) {
        // A negative value passes through uint32_t and comes back by the reverse cast: -1 is
        // stored as FF FF FF FF. The last zero fills the record to 16 bytes.
        if (!korvaGlobalVarsWrite(stream, variable.first, 8)
            || !korvaGlobalVarsWrite(stream, (uint32_t)variable.second, 4)
            || !korvaGlobalVarsWrite(stream, 0, 4)) {
            return false;
        }
    }
    return true;
}

// The whole record, or false with nothing read: a save is applied whole or not at all.
static bool korvaGlobalVarsRead(XFile *stream, std::vector<std::pair<uint64_t, int>> &variables)
{
    unsigned char bytes[KORVA_GLOBAL_VARS_RECORD_SIZE];
    if (fileRead(bytes, 4, 1, stream) != 1) {
        return false;
    }
    uint32_t count = (uint32_t)korvaGlobalVarsGetLittleEndian(bytes, 4);
    // Tested before the map, so an empty set loads without an init.
    if (count == 0) {
        return true;
    }
    if (gKorvaGlobalVars == nullptr) {
        debugPrint("\nkorva: global variables loaded before init");
        return false;
    }

    // The count comes from the file: it must fit the bytes left before anything is reserved.
    long left = fileGetSize(stream) - fileTell(stream);
    // A negative size is caught before the cast would make it huge. The room is divided because
    // count times 16 could overflow: with 96 bytes left, up to 6 records pass.
    if (left < 0 || count > (uint64_t)left / KORVA_GLOBAL_VARS_RECORD_SIZE) {
        debugPrint("\nkorva: %s holds %u variables but room for %ld", KORVA_GLOBAL_VARS_FILE_NAME,
            count, left > 0 ? left / KORVA_GLOBAL_VARS_RECORD_SIZE : 0);
        return false;
    }
    try {
        variables.reserve(count);
    } catch (const std::bad_alloc &) {
        debugPrint("\nkorva: out of memory for %u global variables", count);
        return false;
    }
    for (uint32_t index = 0; index < count; index++) {
        if (fileRead(bytes, KORVA_GLOBAL_VARS_RECORD_SIZE, 1, stream) != 1) {
            debugPrint("\nkorva: %s ends after %u of %u variables", KORVA_GLOBAL_VARS_FILE_NAME,
                index, count);
            return false;
        }
        variables.emplace_back(korvaGlobalVarsGetLittleEndian(bytes, 8),
            (int)(uint32_t)korvaGlobalVarsGetLittleEndian(bytes + 8, 4));
    }
    return true;
}

bool korva_gl_vars_load(XFile *stream)
{
    std::vector<std::pair<uint64_t, int>> variables;
    if (!korvaGlobalVarsRead(stream, variables)) {
        return false;
    }
    try {
        // Records replace variables of the same key and leave the others, so a caller that wants
        // only the saved ones resets first. An empty list never touches the map, which may then be
        // null.
        for (const auto &variable : variables) {
            (*gKorvaGlobalVars)[variable.first] = variable.second;
        }
    } catch (const std::bad_alloc &) {
        debugPrint("\nkorva: out of memory for the global variables");
        return false;
    }
    return true;
}

bool korva_gl_vars_check(XFile *stream)
{
    // Read as for a load, then thrown away. The stream has moved on, so it must be put back before
    // a load from it.
    std::vector<std::pair<uint64_t, int>> variables;
    return korvaGlobalVarsRead(stream, variables);
}
