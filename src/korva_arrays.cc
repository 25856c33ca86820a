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
    ArrayId nextArrayId = 1;
};

static KorvaArraysState *_state;                   // null outside init .. exit
static KorvaArraysSeedFunc *gKorvaArraysSeedFunc;  // null: the platform's random device

// ---- Elements

static char *arrayStringCopy(const char *text, size_t length)
{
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
    , pointerValue(nullptr)
{
}

ArrayElement::ArrayElement(ArrayElement &&other) noexcept
    : type(other.type)
    , pointerValue(other.pointerValue)
{
    other.type = ARRAY_ELEMENT_INT;
    other.pointerValue = nullptr;
}

ArrayElement &ArrayElement::operator=(ArrayElement &&other) noexcept
{
    if (this != &other) {
        if (type == ARRAY_ELEMENT_STRING) {
            free(stringValue);
        }
        type = other.type;
        pointerValue = other.pointerValue;
        other.type = ARRAY_ELEMENT_INT;
        other.pointerValue = nullptr;
    }
    return *this;
}

ArrayElement::~ArrayElement()
{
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

ArrayElement ArrayElement::fromPointer(void *value)
{
    ArrayElement element;
    element.type = ARRAY_ELEMENT_POINTER;
    element.pointerValue = value;
    return element;
}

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
        case ARRAY_ELEMENT_INT:
            value.integerValue = integerValue;
            break;
        case ARRAY_ELEMENT_FLOAT:
            value.opcode = VALUE_TYPE_FLOAT;
            value.floatValue = floatValue;
            break;
        case ARRAY_ELEMENT_STRING:
            value.opcode = VALUE_TYPE_DYNAMIC_STRING;
            value.integerValue = programPushString(program, stringValue);
            break;
        case ARRAY_ELEMENT_POINTER:
            value.opcode = VALUE_TYPE_PTR;
            value.pointerValue = pointerValue;
            break;
    }
    return value;
}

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
            return pointerValue == other.pointerValue;
    }
    return false;
}

// NaNs sort after every other float: a comparison that called them neither smaller nor larger
// than anything would not be a strict weak order, and the sort could then run off the range.
bool ArrayElement::operator<(const ArrayElement &other) const
{
    if (type != other.type) {
        return type < other.type;
    }

    switch (type) {
        case ARRAY_ELEMENT_INT:
            return integerValue < other.integerValue;
        case ARRAY_ELEMENT_FLOAT:
            if (isnan(floatValue) || isnan(other.floatValue)) {
                return !isnan(floatValue);
            }
            return floatValue < other.floatValue;
        case ARRAY_ELEMENT_STRING:
            return strcmp(stringValue, other.stringValue) < 0;
        case ARRAY_ELEMENT_POINTER:
            return (uintptr_t)pointerValue < (uintptr_t)other.pointerValue;
    }
    return false;
}

// ---- Sorting

static uint32_t arraysSeed()
{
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
    if (key.opcode != VALUE_TYPE_INT) {
        return;
    }
    if (key.integerValue >= 0 && key.integerValue < size()) {
        mElements[key.integerValue] = std::move(element);
    }
}

void KorvaArrayList::ResizeArray(int newSize)
{
    if (newSize == -1 || newSize == size()) {
        return;
    }

    if (newSize >= 0) {
        mElements.resize(std::min(newSize, ARRAY_MAX_SIZE));
        return;
    }

    ListSort(mElements, newSize, std::less<ArrayElement>());
}

ProgramValue KorvaArrayList::ScanArray(const ProgramValue &value, Program *program)
{
    const ArrayElement element(value, program);
    for (size_t index = 0; index < mElements.size(); index++) {
        if (mElements[index] == element) {
            return ProgramValue((int)index);
        }
    }
    return ProgramValue(-1);
}

// A stored key as the index sees it: its bits, with a string's pointer to the entry's own copy,
// which stays put while the entry moves within the vector.
struct ArrayKeyView {
    ArrayElementType type;

    union {
        int integerValue;
        float floatValue;
        const char *stringValue;
        const void *pointerValue;
    };

    explicit ArrayKeyView(const ArrayElement &element)
        : type(element.type)
        , pointerValue(element.pointerValue)
    {
    }
};

struct ArrayKeyHash {
    size_t operator()(const ArrayKeyView &key) const
    {
        size_t hash = 0;
        switch (key.type) {
            case ARRAY_ELEMENT_INT:
                hash = std::hash<int>()(key.integerValue);
                break;
            case ARRAY_ELEMENT_FLOAT:
                // 0.0 and -0.0 are equal keys and must meet in one bucket.
                hash = key.floatValue == 0.0f ? 0 : std::hash<float>()(key.floatValue);
                break;
            case ARRAY_ELEMENT_STRING:
                hash = std::hash<std::string_view>()(key.stringValue);
                break;
            case ARRAY_ELEMENT_POINTER:
                hash = std::hash<const void *>()(key.pointerValue);
                break;
        }
        return hash ^ ((size_t)key.type * (size_t)0x9E3779B97F4A7C15ull);
    }
};

struct ArrayKeyEqual {
    bool operator()(const ArrayKeyView &a, const ArrayKeyView &b) const
    {
        if (a.type != b.type) {
            return false;
        }
        switch (a.type) {
            case ARRAY_ELEMENT_INT:
                return a.integerValue == b.integerValue;
            case ARRAY_ELEMENT_FLOAT:
                return a.floatValue == b.floatValue;
            case ARRAY_ELEMENT_STRING:
                return strcmp(a.stringValue, b.stringValue) == 0;
            case ARRAY_ELEMENT_POINTER:
                return a.pointerValue == b.pointerValue;
        }
        return false;
    }
};

// Maps each key to the position its entry had when it was indexed. Removals move later entries
// up without touching the index, so an entry sits at most `removals` places before its recorded
// position; past a few removals the index is rebuilt.
struct KorvaArrayAssocIndex {
    std::unordered_map<ArrayKeyView, int, ArrayKeyHash, ArrayKeyEqual> positions;
    int removals = 0;
};

static constexpr int ARRAY_INDEX_MAX_REMOVALS = 32;

// A NaN key equals nothing, itself included: it is stored but never found.
static bool arrayKeyIndexable(const ArrayElement &key)
{
    return key.type != ARRAY_ELEMENT_FLOAT || !isnan(key.floatValue);
}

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
    mIndex->positions.clear();
    mIndex->positions.reserve(mEntries.size());
    mIndex->removals = 0;
    for (size_t index = 0; index < mEntries.size(); index++) {
        if (arrayKeyIndexable(mEntries[index].key)) {
            mIndex->positions.emplace(ArrayKeyView(mEntries[index].key), (int)index);
        }
    }
}

int KorvaArrayAssoc::find(const ArrayElement &key) const
{
    if (!arrayKeyIndexable(key)) {
        return -1;
    }
    auto it = mIndex->positions.find(ArrayKeyView(key));
    if (it == mIndex->positions.end()) {
        return -1;
    }

    const int last = std::min(it->second, (int)mEntries.size() - 1);
    const int first = std::max(it->second - mIndex->removals, 0);
    for (int position = last; position >= first; position--) {
        if (mEntries[position].key.pointerValue == it->first.pointerValue
            && mEntries[position].key.type == it->first.type) {
            return position;
        }
    }
    return -1;
}

// -1 says "associative" with 1.
ProgramValue KorvaArrayAssoc::GetArrayKey(int index, Program *program)
{
    if (index == -1) {
        return ProgramValue(1);
    }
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
    const bool unsets = allowUnset && value.opcode == VALUE_TYPE_INT && value.integerValue == 0;
    const int position = find(keyElement);

    if (position != -1) {
        if ((flags & ARRAY_FLAG_CONSTVAL) != 0) {
            return;
        }

        if (unsets) {
            mIndex->positions.erase(ArrayKeyView(mEntries[position].key));
            mEntries.erase(mEntries.begin() + position);
            if (++mIndex->removals > ARRAY_INDEX_MAX_REMOVALS) {
                rebuildIndex();
            }
            return;
        }

        mEntries[position].value = ArrayElement(value, program);
        return;
    }

    if (unsets && (flags & ARRAY_FLAG_CONSTVAL) == 0) {
        return;
    }

    if (size() >= ARRAY_MAX_SIZE) {
        return;
    }

    mEntries.push_back(KeyValuePair { std::move(keyElement), ArrayElement(value, program) });
    if (arrayKeyIndexable(mEntries.back().key)) {
        mIndex->positions.emplace(ArrayKeyView(mEntries.back().key), size() - 1);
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
        if (newSize < size()) {
            for (size_t index = newSize; index < mEntries.size(); index++) {
                mIndex->positions.erase(ArrayKeyView(mEntries[index].key));
            }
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
            ListSort(mEntries, mode,
                [](const KeyValuePair &a, const KeyValuePair &b) { return a.key < b.key; });
            break;
        case ARRAY_ACTION_SORT_BY_VALUE:
        case ARRAY_ACTION_RSORT_BY_VALUE:
            ListSort(mEntries,
                mode == ARRAY_ACTION_SORT_BY_VALUE ? ARRAY_ACTION_SORT : ARRAY_ACTION_RSORT,
                [](const KeyValuePair &a, const KeyValuePair &b) { return a.value < b.value; });
            break;
        default:
            return;
    }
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
    if (_state != nullptr) {
        _state->temporaryArrayIds.erase(id);
    }
}

void FreeArray(ArrayId id)
{
    if (_state != nullptr) {
        _state->arrays.erase(id);
    }
}

void DeleteAllTempArrays()
{
    if (_state == nullptr) {
        return;
    }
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
    return it != _state->arrays.end() ? it->second.get() : nullptr;
}

int LenArray(ArrayId id)
{
    KorvaArray *array = get_array_by_id(id);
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

    KorvaArray *array = get_array_by_id(_state->nextArrayId - 1);
    if (array == nullptr) {
        return 0;
    }

    const int size = array->size();
    if (size >= ARRAY_MAX_SIZE) {
        return 0;
    }
    if (key.asInt() >= size) {
        array->ResizeArray(size + 1);
    }
    array->SetArray(key, value, false, program);
    return 0;
}

ArrayId StringSplit(const char *text, const char *separator)
{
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
    if (separatorLength == 0) {
        const int count = (int)std::min(textLength, (size_t)ARRAY_MAX_SIZE);
        array->ResizeArray(count);
        for (int index = 0; index < count; index++) {
            array->SetArray(ProgramValue(index), ArrayElement::fromString(text + index, 1), false);
        }
        return id;
    }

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
        if (next == nullptr || index + 1 >= ARRAY_MAX_SIZE) {
            break;
        }
        piece = next + separatorLength;
    }
    return id;
}
