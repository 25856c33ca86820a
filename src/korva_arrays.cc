/*
 * Keeps script arrays in a registry that maps numeric ids to list or associative arrays, and runs
 * their lookups, writes, sorts and searches. A ProgramValue coming in becomes an ArrayElement that
 * owns a copy of its text; going out, toValue pushes that text back into the program. The free
 * functions at the end find the array by id and forward to it, or answer with a default when the
 * id is unknown. An associative array is a vector of entries plus a hash index of their positions,
 * so a change to the entries' order or number has to reach the index as well. korvaArraysInit must
 * run first, since the ids, the arrays and the set of temporary ids share one state object.
 */
#include "korva_arrays.h"

#include <algorithm>
#include <functional>
#include <math.h>
#include <memory>
#include <new>
#include <random>
#include <stdlib.h>
#include <string.h>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct KorvaArraysState {
    std::unordered_map<ArrayId, std::unique_ptr<KorvaArray>> arrays;
    std::unordered_set<ArrayId> temporaryArrayIds;
    // Counting from 1 leaves 0 free to mean "no array", which is what CreateArray returns without
    // a state.
    ArrayId nextArrayId = 1;
};

static KorvaArraysState *_state;                   // null outside init .. exit
static KorvaArraysSeedFunc *gKorvaArraysSeedFunc;  // null: the platform's random device

// ---- Elements

static char *arrayStringCopy(const char *text, size_t length)
{
    // Longer text is cut, not refused. The source needs no terminator at length, which lets
    // StringSplit pass pieces from the middle of a text.
    if (length > (size_t)ARRAY_MAX_STRING_LENGTH) {
        length = ARRAY_MAX_STRING_LENGTH;
    }
    char *copy = (char *)malloc(length + 1);
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

ArrayElement::ArrayElement()
    : type(ARRAY_ELEMENT_INT)
    , serial(0)
    , pointerValue(nullptr)
{
}

// Copying pointerValue alone relies on it covering the storage of the other value members. The
// source becomes the integer 0, so its destructor does not free a string that now belongs here.
ArrayElement::ArrayElement(ArrayElement &&other) noexcept
    : type(other.type)
    , serial(other.serial)
    , pointerValue(other.pointerValue)
{
    other.type = ARRAY_ELEMENT_INT;
    other.serial = 0;
    other.pointerValue = nullptr;
}

ArrayElement &ArrayElement::operator=(ArrayElement &&other) noexcept
{
    // Without this test a string moved onto itself would be freed and its dead pointer taken back.
    if (this != &other) {
        if (type == ARRAY_ELEMENT_STRING) {
            free(stringValue);
        }
        type = other.type;
        serial = other.serial;
        pointerValue = other.pointerValue;
        other.type = ARRAY_ELEMENT_INT;
        other.serial = 0;
        other.pointerValue = nullptr;
    }
    return *this;
}

ArrayElement::~ArrayElement()
{
    // The type tag decides ownership: string text belongs to the element, while a stored pointer
    // is left to whoever made it.
    if (type == ARRAY_ELEMENT_STRING) {
        free(stringValue);
    }
}

ArrayElement ArrayElement::fromInt(int value)
{
    ArrayElement element;
    element.integerValue = value;
    return element;
}

ArrayElement ArrayElement::fromFloat(float value)
{
    ArrayElement element;
    element.type = ARRAY_ELEMENT_FLOAT;
    element.floatValue = value;
    return element;
}

// Without memory for the copy the element stays the integer 0.
ArrayElement ArrayElement::fromString(const char *text, size_t length)
{
    ArrayElement element;
    char *copy = arrayStringCopy(text != nullptr ? text : "", text != nullptr ? length : 0);
    if (copy != nullptr) {
        element.type = ARRAY_ELEMENT_STRING;
        element.stringValue = copy;
    }
    return element;
}

// Starts as the integer 0 through the default constructor, so an opcode not listed here ends up as
// 0.
ArrayElement::ArrayElement(const ProgramValue &value, Program *program)
    : ArrayElement()
{
    switch (value.opcode) {
        case VALUE_TYPE_INT:
            integerValue = value.integerValue;
            break;
        case VALUE_TYPE_FLOAT:
            type = ARRAY_ELEMENT_FLOAT;
            floatValue = value.floatValue;
            break;
        case VALUE_TYPE_STRING:
        case VALUE_TYPE_DYNAMIC_STRING: {
            // With no program, or no text found, an empty string is stored. The length scan below
            // stops one past the limit, enough for the copy to know it must cut.
            const char *text = program != nullptr
                ? programGetString(program, value.opcode, value.integerValue)
                : nullptr;
            if (text == nullptr) {
                text = "";
            }
            *this = fromString(text, strnlen(text, ARRAY_MAX_STRING_LENGTH + 1));
            break;
        }
        case VALUE_TYPE_PTR:
            type = ARRAY_ELEMENT_POINTER;
            serial = value.serial;
            pointerValue = value.pointerValue;
            break;
        default:
            break;
    }
}

ProgramValue ArrayElement::toValue(Program *program) const
{
    ProgramValue value;
    switch (type) {
        // The opcode is not set here, so this relies on a new ProgramValue already being an
        // integer.
        case ARRAY_ELEMENT_INT:
            value.integerValue = integerValue;
            break;
        case ARRAY_ELEMENT_FLOAT:
            value.opcode = VALUE_TYPE_FLOAT;
            value.floatValue = floatValue;
            break;
        case ARRAY_ELEMENT_STRING:
            value.opcode = VALUE_TYPE_DYNAMIC_STRING;
            // The element keeps its own text and no program offset, so each read of a string
            // pushes it again.
            value.integerValue = programPushString(program, stringValue);
            break;
        case ARRAY_ELEMENT_POINTER:
            value.opcode = VALUE_TYPE_PTR;
            value.serial = serial;
            value.pointerValue = pointerValue;
            break;
    }
    return value;
}

// Types must match before values are compared: the integer 1 and the float 1.0 are different keys
// and do not find each other in ScanArray. arrayKeyHash has to agree with this, giving equal
// elements equal hashes.
bool ArrayElement::operator==(const ArrayElement &other) const
{
    if (type != other.type) {
        return false;
    }

    switch (type) {
        case ARRAY_ELEMENT_INT:
            return integerValue == other.integerValue;
        case ARRAY_ELEMENT_FLOAT:
            return floatValue == other.floatValue;
        case ARRAY_ELEMENT_STRING:
            return strcmp(stringValue, other.stringValue) == 0;
        case ARRAY_ELEMENT_POINTER:
            return pointerValue == other.pointerValue && serial == other.serial;
    }
    return false;
}

// NaNs sort after every other float: a comparison that called them neither smaller nor larger
// than anything would not be a strict weak order, and the sort could then run off the range.
bool ArrayElement::operator<(const ArrayElement &other) const
{
    // Mixed arrays are grouped by type first, in the order of the type constants, and compared by
    // value within a group.
    if (type != other.type) {
        return type < other.type;
    }

    switch (type) {
        case ARRAY_ELEMENT_INT:
            return integerValue < other.integerValue;
        case ARRAY_ELEMENT_FLOAT:
            if (isnan(floatValue) || isnan(other.floatValue)) {
                // 1.0 < NaN gives true, NaN < 1.0 gives false, and NaN < NaN gives false, so all
                // NaNs count as equivalent.
                return !isnan(floatValue);
            }
            return floatValue < other.floatValue;
        case ARRAY_ELEMENT_STRING:
            return strcmp(stringValue, other.stringValue) < 0;
        case ARRAY_ELEMENT_POINTER:
            if (pointerValue != other.pointerValue) {
                return (uintptr_t)pointerValue < (uintptr_t)other.pointerValue;
            }
            return serial < other.serial;
    }
    return false;
}

// ---- Sorting

static uint32_t arraysSeed()
{
    // A function that returns the same seed makes ARRAY_ACTION_SHUFFLE give the same order for the
    // same number of elements.
    if (gKorvaArraysSeedFunc != nullptr) {
        return gKorvaArraysSeedFunc();
    }
    std::random_device device("default");
    return (uint32_t)device();
}

template <typename T, typename Less>
static void ListSort(std::vector<T> &elements, int mode, Less less)
{
    switch (mode) {
        case ARRAY_ACTION_SORT:
            std::sort(elements.begin(), elements.end(), less);
            break;
        case ARRAY_ACTION_RSORT:
            // Sorting ascending from the back leaves the largest in front: 1, 3, 2 becomes 3, 2,
            // 1. Negating the comparison instead would call equal elements smaller than each
            // other, which std::sort does not allow.
            std::sort(elements.rbegin(), elements.rend(), less);
            break;
        case ARRAY_ACTION_REVERSE:
            std::reverse(elements.begin(), elements.end());
            break;
        case ARRAY_ACTION_SHUFFLE: {
            std::mt19937 generator(arraysSeed());
            std::shuffle(elements.begin(), elements.end(), generator);
            break;
        }
        default:
            break;
    }
}

// ---- Arrays

KorvaArray::KorvaArray(unsigned int flags)
    : flags(flags)
{
}

KorvaArray::~KorvaArray() { }

KorvaArrayList::KorvaArrayList(unsigned int flags, int size)
    : KorvaArray(flags)
{
    // A negative size gives an empty list; new elements are the integer 0.
    mElements.resize(std::clamp(size, 0, ARRAY_MAX_SIZE));
}

int KorvaArrayList::size()
{
    return (int)mElements.size();
}

// The index itself up to one past the end; -1 says "a list" with 0.
ProgramValue KorvaArrayList::GetArrayKey(int index, Program *program)
{
    (void)program;
    if (index >= 0 && index <= size()) {
        return ProgramValue(index);
    }
    return ProgramValue(0);
}

ProgramValue KorvaArrayList::GetArray(const ProgramValue &key, Program *program)
{
    const int index = key.asInt();
    if (index >= 0 && index < size()) {
        return mElements[index].toValue(program);
    }
    return ProgramValue(0);
}

void KorvaArrayList::SetArray(
    const ProgramValue &key, const ProgramValue &value, bool allowUnset, Program *program)
{
    SetArray(key, ArrayElement(value, program), allowUnset);
}

void KorvaArrayList::SetArray(const ProgramValue &key, ArrayElement &&element, bool allowUnset)
{
    (void)allowUnset;
    // Writing is stricter than GetArray, which converts the key with asInt: here a key that is not
    // an integer is ignored.
    if (key.opcode != VALUE_TYPE_INT) {
        return;
    }
    // A write outside the list is dropped and does not grow it, so StackArray and StringSplit
    // resize first.
    if (key.integerValue >= 0 && key.integerValue < size()) {
        mElements[key.integerValue] = std::move(element);
    }
}

void KorvaArrayList::ResizeArray(int newSize)
{
    // -1 is no request at all. Values below it are not sizes but action codes, which go to
    // ListSort at the end.
    if (newSize == -1 || newSize == size()) {
        return;
    }

    if (newSize >= 0) {
        // Growing appends integer zeros; shrinking destroys the tail together with its strings.
        mElements.resize(std::min(newSize, ARRAY_MAX_SIZE));
        return;
    }

    ListSort(mElements, newSize, std::less<ArrayElement>());
}

ProgramValue KorvaArrayList::ScanArray(const ProgramValue &value, Program *program)
{
    // The wanted value is converted once, before the loop, so a string is fetched and copied a
    // single time. The first match wins.
    const ArrayElement element(value, program);
    for (size_t index = 0; index < mElements.size(); index++) {
        if (mElements[index] == element) {
            return ProgramValue((int)index);
        }
    }
    return ProgramValue(-1);
}

// Slots are picked by the low bits of the hash, so the high bits, where arrayKeyHash puts the
// type, have to be folded down into them.
static uint32_t arrayHashMix(uint64_t bits)
{
    bits ^= bits >> 33;
    bits *= 0xFF51AFD7ED558CCDull;
    bits ^= bits >> 33;
    return (uint32_t)bits;
}

// Equal keys hash alike: 0.0 and -0.0 meet, strings hash by their text.
static uint32_t arrayKeyHash(const ArrayElement &key)
{
    uint64_t bits = 0;
    switch (key.type) {
        case ARRAY_ELEMENT_INT:
            // Going through uint32_t stops a negative key from spreading its sign into the upper
            // half: -1 becomes 0xFFFFFFFF and leaves the top byte to the type.
            bits = (uint32_t)key.integerValue;
            break;
        case ARRAY_ELEMENT_FLOAT: {
            const float value = key.floatValue == 0.0f ? 0.0f : key.floatValue;
            uint32_t floatBits;
            memcpy(&floatBits, &value, sizeof(floatBits));
            bits = floatBits;
            break;
        }
        case ARRAY_ELEMENT_STRING:
            bits = std::hash<std::string_view>()(key.stringValue);
            break;
        case ARRAY_ELEMENT_POINTER:
            // The serial is left out, which is allowed: pointers differing just in serial share a
            // hash and are told apart by the key comparison.
            bits = (uint64_t)(uintptr_t)key.pointerValue;
            break;
    }
    // Adding the type separates keys with the same bits, such as the integer 0 and the float 0.0.
    return arrayHashMix(bits + ((uint64_t)key.type << 56));
}

// A NaN key equals nothing, itself included: it is stored but never found.
static bool arrayKeyIndexable(const ArrayElement &key)
{
    return key.type != ARRAY_ELEMENT_FLOAT || !isnan(key.floatValue);
}

// Open addressing over the entries' positions, with each key's hash kept beside its position so
// that growing never hashes a string again. A removal moves the later entries up one place and
// the positions after it down by one, in one pass over the slots.
struct KorvaArrayAssocIndex {
    // A search stops at an empty slot but walks past a removed one, because keys placed further
    // along may have skipped it while it was live. Both marks are negative, so position >= 0 means
    // live.
    static constexpr int32_t EMPTY = -1;
    static constexpr int32_t REMOVED = -2;

    struct Slot {
        int32_t position;
        uint32_t hash;
    };

    std::vector<Slot> slots;  // a power of two long, or empty
    // Removed slots count too, since they lengthen searches like live ones. erase therefore leaves
    // this number alone, and resize brings it back down.
    size_t occupied = 0;      // live and removed slots

    size_t mask() const
    {
        // With 16 slots the mask is 15, so hash 35 starts at slot 3, and the step after slot 15
        // wraps to 0. The table must not be empty here.
        return slots.size() - 1;
    }

    int find(const std::vector<KeyValuePair> &entries, const ArrayElement &key, uint32_t hash) const
    {
        if (slots.empty()) {
            return -1;
        }
        // The loop ends because insert keeps at least a quarter of the slots empty.
        for (size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot &slot = slots[at];
            if (slot.position == EMPTY) {
                return -1;
            }
            // The sign is tested first, as a mark cannot index entries. Comparing hashes next
            // avoids most full key comparisons.
            if (slot.position >= 0 && slot.hash == hash && entries[slot.position].key == key) {
                return slot.position;
            }
        }
    }

    // Takes the first slot that is not live and does not look for duplicates: the caller must know
    // that the key is absent and that the table has room.
    void place(int32_t position, uint32_t hash)
    {
        size_t at = hash & mask();
        while (slots[at].position >= 0) {
            at = (at + 1) & mask();
        }
        // A reused removed slot was already counted when it was first filled.
        if (slots[at].position == EMPTY) {
            occupied++;
        }
        slots[at] = Slot { position, hash };
    }

    // Keeps the live slots; sized for `live` of them at most half full.
    void resize(size_t live)
    {
        // For 9 live entries 16 is less than 18, so the table gets 32 slots. Removed marks are not
        // carried over.
        size_t capacity = 16;
        while (capacity < live * 2) {
            capacity *= 2;
        }
        std::vector<Slot> old = std::move(slots);
        slots.assign(capacity, Slot { EMPTY, 0 });
        occupied = 0;
        for (const Slot &slot : old) {
            if (slot.position >= 0) {
                place(slot.position, slot.hash);
            }
        }
    }

    void insert(int32_t position, uint32_t hash)
    {
        // With 16 slots the thirteenth occupied one triggers this: 13 * 4 = 52 exceeds 48. A table
        // without slots also lands here on its first insert. The new entry is the last, so
        // position + 1 bounds the live count.
        if ((occupied + 1) * 4 > slots.size() * 3) {
            resize((size_t)position + 1);
        }
        place(position, hash);
    }

    void erase(int32_t position, uint32_t hash)
    {
        // There is no exit on an empty slot, so position must be one that find returned for this
        // same hash, or the loop would not end.
        for (size_t at = hash & mask();; at = (at + 1) & mask()) {
            if (slots[at].position == position) {
                slots[at].position = REMOVED;
                break;
            }
        }
        // Follows the shift that erasing from the vector causes: after removing position 2,
        // positions 3 and 4 become 2 and 3. The slots stay put, as the hashes have not changed.
        for (Slot &slot : slots) {
            if (slot.position > position) {
                slot.position--;
            }
        }
    }

    void truncate(int32_t size)
    {
        for (Slot &slot : slots) {
            if (slot.position >= size) {
                slot.position = REMOVED;
            }
        }
        // Drops the marks just made and shrinks the table where it can, using the stored hashes.
        resize((size_t)size);
    }

    void rebuild(const std::vector<KeyValuePair> &entries)
    {
        // Clearing first leaves resize nothing to carry over, since the old positions no longer
        // match the entries.
        slots.clear();
        resize(entries.size());
        for (size_t index = 0; index < entries.size(); index++) {
            if (arrayKeyIndexable(entries[index].key)) {
                place((int32_t)index, arrayKeyHash(entries[index].key));
            }
        }
    }
};

// The index starts without slots; the first insert allocates them.
KorvaArrayAssoc::KorvaArrayAssoc(unsigned int flags)
    : KorvaArray(flags)
    , mIndex(new KorvaArrayAssocIndex())
{
}

KorvaArrayAssoc::~KorvaArrayAssoc()
{
    delete mIndex;
}

int KorvaArrayAssoc::size()
{
    return (int)mEntries.size();
}

void KorvaArrayAssoc::rebuildIndex()
{
    mIndex->rebuild(mEntries);
}

int KorvaArrayAssoc::find(const ArrayElement &key) const
{
    // NaN is turned away before hashing, so index searches deal just with keys that equal
    // themselves.
    if (!arrayKeyIndexable(key)) {
        return -1;
    }
    return mIndex->find(mEntries, key, arrayKeyHash(key));
}

// -1 says "associative" with 1.
ProgramValue KorvaArrayAssoc::GetArrayKey(int index, Program *program)
{
    if (index == -1) {
        return ProgramValue(1);
    }
    // Unlike in a list, an index equal to the size gives 0, as there is no entry to take a key
    // from.
    if (index >= 0 && index < size()) {
        return mEntries[index].key.toValue(program);
    }
    return ProgramValue(0);
}

ProgramValue KorvaArrayAssoc::GetArray(const ProgramValue &key, Program *program)
{
    const int position = find(ArrayElement(key, program));
    if (position == -1) {
        return ProgramValue(0);
    }
    return mEntries[position].value.toValue(program);
}

void KorvaArrayAssoc::SetArray(
    const ProgramValue &key, const ProgramValue &value, bool allowUnset, Program *program)
{
    ArrayElement keyElement(key, program);
    // Just the integer 0 unsets; a float 0.0 is stored like other values.
    const bool unsets = allowUnset && value.opcode == VALUE_TYPE_INT && value.integerValue == 0;
    const bool indexable = arrayKeyIndexable(keyElement);
    // Hashed once, while keyElement still holds the key: the lookup, the erase and the insert all
    // use this number, and the key is moved away before the insert.
    const uint32_t hash = indexable ? arrayKeyHash(keyElement) : 0;
    const int position = indexable ? mIndex->find(mEntries, keyElement, hash) : -1;

    if (position != -1) {
        // With ARRAY_FLAG_CONSTVAL the first value written for a key stays, and later writes or
        // unsets of it are ignored.
        if ((flags & ARRAY_FLAG_CONSTVAL) != 0) {
            return;
        }

        if (unsets) {
            // Index and entries must lose the entry together, otherwise the later positions would
            // point one entry too far.
            mIndex->erase(position, hash);
            mEntries.erase(mEntries.begin() + position);
            return;
        }

        mEntries[position].value = ArrayElement(value, program);
        return;
    }

    // Unsetting an absent key does nothing, but a constant array stores the 0, which then becomes
    // that key's lasting value.
    if (unsets && (flags & ARRAY_FLAG_CONSTVAL) == 0) {
        return;
    }

    // Reached by new keys alone, so a full array can still replace or unset the entries it has.
    if (size() >= ARRAY_MAX_SIZE) {
        return;
    }

    mEntries.push_back(KeyValuePair { std::move(keyElement), ArrayElement(value, program) });
    // An entry with a NaN key still takes up a position and counts in the size, though no slot
    // points to it.
    if (indexable) {
        mIndex->insert(size() - 1, hash);
    }
}

void KorvaArrayAssoc::SetArray(const ProgramValue &key, ArrayElement &&element, bool allowUnset)
{
    (void)key;
    (void)element;
    (void)allowUnset;
}

void KorvaArrayAssoc::ResizeArray(int newSize)
{
    if (newSize == -1 || newSize == size()) {
        return;
    }

    if (newSize >= 0) {
        // A larger size has no effect, because new entries would need keys. A smaller one keeps
        // the entries at the front.
        if (newSize < size()) {
            mIndex->truncate(newSize);
            mEntries.erase(mEntries.begin() + newSize, mEntries.end());
        }
        return;
    }

    MapSort(newSize);
}

void KorvaArrayAssoc::MapSort(int mode)
{
    switch (mode) {
        case ARRAY_ACTION_SORT:
        case ARRAY_ACTION_RSORT:
        case ARRAY_ACTION_REVERSE:
        case ARRAY_ACTION_SHUFFLE:
            // Sorts by key; reversing and shuffling go through the same call and ignore the
            // comparison.
            ListSort(mEntries, mode,
                [](const KeyValuePair &a, const KeyValuePair &b) { return a.key < b.key; });
            break;
        case ARRAY_ACTION_SORT_BY_VALUE:
        case ARRAY_ACTION_RSORT_BY_VALUE:
            // ListSort knows no by-value modes, so they are turned into the plain ones with a
            // comparison of the values.
            ListSort(mEntries,
                mode == ARRAY_ACTION_SORT_BY_VALUE ? ARRAY_ACTION_SORT : ARRAY_ACTION_RSORT,
                [](const KeyValuePair &a, const KeyValuePair &b) { return a.value < b.value; });
            break;
        default:
            return;
    }
    // The entries have moved, so the stored positions are stale. An unknown mode returns above,
    // before anything has changed.
    rebuildIndex();
}

ProgramValue KorvaArrayAssoc::ScanArray(const ProgramValue &value, Program *program)
{
    const ArrayElement element(value, program);
    for (const KeyValuePair &entry : mEntries) {
        if (entry.value == element) {
            return entry.key.toValue(program);
        }
    }
    return ProgramValue(-1);
}

// ---- Registry

void korvaArraysSetSeedFunc(KorvaArraysSeedFunc *func)
{
    gKorvaArraysSeedFunc = func;
}

bool korvaArraysInit()
{
    // A second call keeps the arrays already there.
    if (_state != nullptr) {
        return true;
    }
    _state = new (std::nothrow) KorvaArraysState();
    return _state != nullptr;
}

void korvaArraysReset()
{
    if (_state == nullptr) {
        return;
    }
    _state->arrays.clear();
    _state->temporaryArrayIds.clear();
    // Ids start over, so one kept from before the reset may name a new, unrelated array.
    _state->nextArrayId = 1;
}

void korvaArraysExit()
{
    if (_state == nullptr) {
        return;
    }
    _state->temporaryArrayIds.clear();
    _state->arrays.clear();
    delete _state;
    _state = nullptr;
}

ArrayId CreateArray(int size, unsigned int flags)
{
    if (_state == nullptr) {
        return 0;
    }

    const ArrayId id = _state->nextArrayId++;
    std::unique_ptr<KorvaArray> array;
    // The size picks the kind and the flag is made to match: -1 sets ARRAY_FLAG_ASSOC even if the
    // caller left it out, and 3 clears it even if the caller passed it.
    if (size < 0) {
        array = std::make_unique<KorvaArrayAssoc>(flags | ARRAY_FLAG_ASSOC);
    } else {
        array = std::make_unique<KorvaArrayList>(flags & ~ARRAY_FLAG_ASSOC, size);
    }
    _state->arrays.emplace(id, std::move(array));
    return id;
}

ArrayId CreateTempArray(int size, unsigned int flags)
{
    const ArrayId id = CreateArray(size, flags);
    if (_state != nullptr) {
        _state->temporaryArrayIds.insert(id);
    }
    return id;
}

void FixArray(ArrayId id)
{
    // The array itself is untouched; it now lasts until FreeArray, a reset or the exit.
    if (_state != nullptr) {
        _state->temporaryArrayIds.erase(id);
    }
}

void FreeArray(ArrayId id)
{
    if (_state != nullptr) {
        // A temporary id stays in its set after this. DeleteAllTempArrays later erases an id that
        // is no longer there, which does nothing.
        _state->arrays.erase(id);
    }
}

void DeleteAllTempArrays()
{
    if (_state == nullptr) {
        return;
    }
    // The loop changes just the arrays, not the set it walks over, which is emptied afterwards.
    for (ArrayId id : _state->temporaryArrayIds) {
        _state->arrays.erase(id);
    }
    _state->temporaryArrayIds.clear();
}

KorvaArray *get_array_by_id(ArrayId id)
{
    if (_state == nullptr) {
        return nullptr;
    }
    auto it = _state->arrays.find(id);
    // The map holds pointers, so creating more arrays does not move this one; the result is valid
    // until the array is freed.
    return it != _state->arrays.end() ? it->second.get() : nullptr;
}

int LenArray(ArrayId id)
{
    KorvaArray *array = get_array_by_id(id);
    // -1 tells a missing array from an empty one, which gives 0.
    return array != nullptr ? array->size() : -1;
}

ProgramValue GetArray(ArrayId id, const ProgramValue &key, Program *program)
{
    KorvaArray *array = get_array_by_id(id);
    return array != nullptr ? array->GetArray(key, program) : ProgramValue(0);
}

void SetArray(ArrayId id, const ProgramValue &key, const ProgramValue &value, bool allowUnset,
    Program *program)
{
    KorvaArray *array = get_array_by_id(id);
    if (array != nullptr) {
        array->SetArray(key, value, allowUnset, program);
    }
}

ProgramValue GetArrayKey(ArrayId id, int index, Program *program)
{
    KorvaArray *array = get_array_by_id(id);
    return array != nullptr ? array->GetArrayKey(index, program) : ProgramValue(0);
}

ProgramValue ScanArray(ArrayId id, const ProgramValue &value, Program *program)
{
    KorvaArray *array = get_array_by_id(id);
    return array != nullptr ? array->ScanArray(value, program) : ProgramValue(-1);
}

void ResizeArray(ArrayId id, int size)
{
    KorvaArray *array = get_array_by_id(id);
    if (array != nullptr) {
        array->ResizeArray(size);
    }
}

// Works on the array made last.
int StackArray(const ProgramValue &key, const ProgramValue &value, Program *program)
{
    if (_state == nullptr) {
        return 0;
    }

    // Right after the start this looks up id 0 and finds nothing. If the newest array has been
    // freed, the call does nothing instead of falling back to an older one.
    KorvaArray *array = get_array_by_id(_state->nextArrayId - 1);
    if (array == nullptr) {
        return 0;
    }

    const int size = array->size();
    if (size >= ARRAY_MAX_SIZE) {
        return 0;
    }
    // Grows by one place however large the key is. In a list of 2, key 2 makes it 3 long and is
    // stored, while key 5 also makes it 3 long but its value is dropped. An associative array
    // ignores the resize and adds the key in SetArray.
    if (key.asInt() >= size) {
        array->ResizeArray(size + 1);
    }
    array->SetArray(key, value, false, program);
    return 0;
}

ArrayId StringSplit(const char *text, const char *separator)
{
    // The result is temporary: DeleteAllTempArrays removes it unless FixArray is called on its id.
    const ArrayId id = CreateTempArray(0, 0);
    KorvaArray *array = get_array_by_id(id);
    if (array == nullptr) {
        return id;
    }

    if (text == nullptr) {
        text = "";
    }
    if (separator == nullptr) {
        separator = "";
    }

    const size_t textLength = strlen(text);
    const size_t separatorLength = strlen(separator);
    // strstr finds an empty separator at once without moving on, so this case is split apart here,
    // one byte per element: "abc" gives three, and an empty text gives none.
    if (separatorLength == 0) {
        const int count = (int)std::min(textLength, (size_t)ARRAY_MAX_SIZE);
        array->ResizeArray(count);
        for (int index = 0; index < count; index++) {
            array->SetArray(ProgramValue(index), ArrayElement::fromString(text + index, 1), false);
        }
        return id;
    }

    // Counting first lets the list be sized once. "a,b,,c" has 3 commas and so 4 pieces, the third
    // of them empty. Matches do not overlap: "aaa" split at "aa" gives an empty piece and "a".
    size_t count = 0;
    for (const char *at = strstr(text, separator); at != nullptr;
         at = strstr(at + separatorLength, separator)) {
        count++;
    }
    array->ResizeArray((int)std::min(count + 1, (size_t)ARRAY_MAX_SIZE));

    const char *piece = text;
    for (int index = 0;; index++) {
        const char *next = strstr(piece, separator);
        const size_t length = next != nullptr ? (size_t)(next - piece) : strlen(piece);
        array->SetArray(ProgramValue(index), ArrayElement::fromString(piece, length), false);
        // The last piece runs to the end of the text. At the size limit the loop stops as well,
        // and the remaining text is left out.
        if (next == nullptr || index + 1 >= ARRAY_MAX_SIZE) {
            break;
        }
        piece = next + separatorLength;
    }
    return id;
}
