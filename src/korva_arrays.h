#pragma once
// Script arrays of the korva extension: lists and associative arrays known to scripts by id,
// temporary arrays that live until the frame's request handling, and the operations the array
// opcodes call.
#include <stdint.h>
#include <vector>

#include "interpreter.h"

static constexpr int ARRAY_MAX_SIZE =
    100000;  // elements of a list, entries of an associative array
static constexpr int ARRAY_MAX_STRING_LENGTH = 254;  // stored strings are cut to this

enum : unsigned int {
    ARRAY_FLAG_ASSOC = 0x01,
    ARRAY_FLAG_CONSTVAL = 0x02,  // an associative array keeps the values of its existing keys
};

enum ArrayElementType : uint32_t {
    ARRAY_ELEMENT_INT = 0,
    ARRAY_ELEMENT_FLOAT = 1,
    ARRAY_ELEMENT_STRING = 2,
    ARRAY_ELEMENT_POINTER = 3,
};

// Resize modes below -1.
enum : int {
    ARRAY_ACTION_SORT = -2,
    ARRAY_ACTION_RSORT = -3,
    ARRAY_ACTION_REVERSE = -4,
    ARRAY_ACTION_SHUFFLE = -5,
    ARRAY_ACTION_SORT_BY_VALUE = -6,  // associative arrays only
    ARRAY_ACTION_RSORT_BY_VALUE = -7,
};

typedef uint32_t ArrayId;

// A value kept in an array. The payload is pointer-wide, so object pointers keep their full
// address. A string is the element's own copy (malloc), moved and never copied.
struct ArrayElement {
    ArrayElementType type;
    uint32_t serial;  // a pointer's object serial, as in a script value

    union {
        int integerValue;
        float floatValue;
        char *stringValue;
        void *pointerValue;
    };

    ArrayElement();
    ArrayElement(ArrayElement &&other) noexcept;
    ArrayElement &operator=(ArrayElement &&other) noexcept;
    ArrayElement(const ArrayElement &) = delete;
    ArrayElement &operator=(const ArrayElement &) = delete;
    ~ArrayElement();

    // Reads a script value; strings are copied from the program and cut to 254 characters.
    ArrayElement(const ProgramValue &value, Program *program);
    static ArrayElement fromInt(int value);
    static ArrayElement fromFloat(float value);
    static ArrayElement fromString(const char *text, size_t length);  // cut to 254

    // A string is interned into the program's string heap.
    ProgramValue toValue(Program *program) const;

    bool operator==(const ArrayElement &other) const;  // never across types
    bool operator<(const ArrayElement &other) const;   // by type, then by value
};

struct KeyValuePair {
    ArrayElement key;
    ArrayElement value;
};

class KorvaArray {
public:
    explicit KorvaArray(unsigned int flags);
    virtual ~KorvaArray();

    virtual ProgramValue GetArrayKey(int index, Program *program) = 0;
    virtual ProgramValue GetArray(const ProgramValue &key, Program *program) = 0;
    virtual void SetArray(
        const ProgramValue &key, const ProgramValue &value, bool allowUnset, Program *program) = 0;
    virtual void SetArray(const ProgramValue &key, ArrayElement &&element, bool allowUnset) = 0;
    virtual void ResizeArray(int size) = 0;
    virtual ProgramValue ScanArray(const ProgramValue &value, Program *program) = 0;
    virtual int size() = 0;

    unsigned int flags;
};

class KorvaArrayList : public KorvaArray {
public:
    KorvaArrayList(unsigned int flags, int size);

    ProgramValue GetArrayKey(int index, Program *program) override;
    ProgramValue GetArray(const ProgramValue &key, Program *program) override;
    void SetArray(const ProgramValue &key, const ProgramValue &value, bool allowUnset,
        Program *program) override;
    void SetArray(const ProgramValue &key, ArrayElement &&element, bool allowUnset) override;
    void ResizeArray(int size) override;
    ProgramValue ScanArray(const ProgramValue &value, Program *program) override;
    int size() override;

private:
    std::vector<ArrayElement> mElements;
};

struct KorvaArrayAssocIndex;

// Entries stay in insertion order; a hash index of the keys beside them spares the linear
// searches by key.
class KorvaArrayAssoc : public KorvaArray {
public:
    explicit KorvaArrayAssoc(unsigned int flags);
    ~KorvaArrayAssoc() override;

    ProgramValue GetArrayKey(int index, Program *program) override;
    ProgramValue GetArray(const ProgramValue &key, Program *program) override;
    void SetArray(const ProgramValue &key, const ProgramValue &value, bool allowUnset,
        Program *program) override;
    void SetArray(const ProgramValue &key, ArrayElement &&element, bool allowUnset) override;
    void ResizeArray(int size) override;
    ProgramValue ScanArray(const ProgramValue &value, Program *program) override;
    int size() override;

private:
    int find(const ArrayElement &key) const;  // entry position, or -1
    void MapSort(int mode);
    void rebuildIndex();

    std::vector<KeyValuePair> mEntries;
    KorvaArrayAssocIndex *mIndex;
};

// One 32-bit seed for each shuffle. Null restores the platform's nondeterministic device; tests
// and recorded-input playback install a fixed source.
typedef uint32_t(KorvaArraysSeedFunc)();
void korvaArraysSetSeedFunc(KorvaArraysSeedFunc *func);

bool korvaArraysInit();
void korvaArraysReset();  // deletes every array; ids restart at 1
void korvaArraysExit();   // safe after a failed init, safe twice

// Unknown ids are ignored or give the defaults of each operation.
ArrayId CreateArray(
    int size, unsigned int flags);  // negative size: associative; 0 without a registry
ArrayId CreateTempArray(int size, unsigned int flags);
void FixArray(ArrayId id);
void FreeArray(ArrayId id);
void DeleteAllTempArrays();
KorvaArray *get_array_by_id(ArrayId id);
int LenArray(ArrayId id);  // -1 for an unknown id
ProgramValue GetArray(ArrayId id, const ProgramValue &key, Program *program);
void SetArray(ArrayId id, const ProgramValue &key, const ProgramValue &value, bool allowUnset,
    Program *program);
ProgramValue GetArrayKey(ArrayId id, int index, Program *program);
ProgramValue ScanArray(ArrayId id, const ProgramValue &value, Program *program);  // -1 unknown
void ResizeArray(ArrayId id, int size);
int StackArray(const ProgramValue &key, const ProgramValue &value, Program *program);
ArrayId StringSplit(const char *text, const char *separator);  // a new temporary list
