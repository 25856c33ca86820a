#include "interpreter.h"

// .int image (big-endian; offsets from the first byte):
//   0          42      head code; execution starts at 0, outside calls return to 20/24/28/32
//   42         4       procedure count n
//   46         24n     procedures: name, flags, time, condition, body, argument count (u32 each)
//   46+24n     4       identifier table length L; identifier offset o is the text at 46+24n+o
//   50+24n     L       identifiers
//   50+24n+L   rest    static strings (offset o is the text at 50+24n+L+4+o), then code
//
// Dynamic string heap (host order, never written to a file):
//   u32 used length, then entries {i16 size, u16 count, size bytes of text}, then the end marker
//   {-32768, 1}. A negative size marks a free entry. Value payloads are entry offsets.

#include <algorithm>
#include <limits.h>
#include <map>
#include <math.h>
#include <set>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "export.h"
#include "fatal.h"
#include "input.h"
#include "interpreter_lib.h"
#include "korva_global_scripts.h"
#include "memory.h"
#include "object.h"

namespace {

// Unwinds the running slice to its _interpret frame.
struct ProgramFatalErrorException { };

struct StringViewHash {
    using is_transparent = void;

    size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view> {}(text);
    }
};

}  // namespace

// Mirrors of the heap that keep interning from walking it: entries in use whose size is the
// natural size of their text, by text; and the free entries in heap order.
struct ProgramStringIndex {
    std::unordered_map<std::string, std::set<int>, StringViewHash, std::equal_to<>> texts;
    std::map<int, int> freeEntries;  // offset -> size in bytes
};

static constexpr int HEAP_HEADER_SIZE = 4;
static constexpr int HEAP_ENTRY_HEADER_SIZE = 4;
static constexpr int16_t HEAP_END_MARKER = -32768;
static constexpr int HEAP_MERGE_LIMIT = 32765;
static constexpr int HEAP_INITIAL_CAPACITY = 256;
static constexpr int STACK_INITIAL_CAPACITY = 64;
static constexpr int OPCODE_TABLE_SIZE = 1024;  // every 10-bit slot; 768 and up stay empty
static constexpr int CORE_OPCODE_COUNT = 76;    // 0x8000..0x804B
static constexpr int CHECK_WAIT_FUNC_MAX_COUNT = 16;

// Sanitized builds check every access instead, and forcing the inlining there cost the compiler
// minutes on this file (four times the plain inline's time under clang's fuzzing build).
#if defined(__SANITIZE_ADDRESS__)
#define INTERPRETER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INTERPRETER_SANITIZED 1
#endif
#endif
#ifdef INTERPRETER_SANITIZED
#define INTERPRETER_INLINE inline
#else
#define INTERPRETER_INLINE inline __attribute__((always_inline))
#endif

// The fast paths of the dispatch, laid out straight.
#define INTERPRETER_LIKELY(condition) __builtin_expect(!!(condition), 1)

// Fatal errors leave the slice; keep them off the hot paths.
void programFatalError(const char *format, ...) __attribute__((cold));

static unsigned int _defaultTimerFunc();
static int _outputStr(char *text);

Program *gInterpreterCurrentProgram = nullptr;
static OpcodeHandler *gInterpreterOpcodeHandlers[OPCODE_TABLE_SIZE];
static bool _busy = false;    // a wait check runs; no slice starts
static bool _Enabled = true;  // slices run only while set
static InterpretTimerFunc *_timerFunc = _defaultTimerFunc;
static InterpretOutputFunc *_outputFunc = _outputStr;
static unsigned int gInterpreterTimerLast = 0;  // last hook value, ms
static uint64_t gInterpreterTimerEpoch = 0;     // 2^32 ms per wrap of the hook
static char gInterpreterEmptyString[1] = "";
ProgramListNode *gInterpreterProgramListHead = nullptr;
static ProgramListNode *gProgramListWalkNext = nullptr;  // the scheduler's next node
static std::unordered_set<Program *> gLivePrograms;      // every loaded program not yet freed
static InterpretCheckWaitFunc *gInterpreterCheckWaitFuncs[CHECK_WAIT_FUNC_MAX_COUNT] = {
    _checkWait
};
static int gInterpreterCheckWaitFuncCount = 1;
static uint64_t gInterpreterHandlerEpoch = 1;       // bumped by every registration
static bool gInterpreterReferenceDispatch = false;  // plain decoding, for tests

static uint32_t readBigEndian32(const unsigned char *data)
{
    return ((uint32_t)data[0] << 24) | ((uint32_t)data[1] << 16) | ((uint32_t)data[2] << 8)
        | (uint32_t)data[3];
}

static void writeBigEndian32(unsigned char *data, uint32_t value)
{
    data[0] = (unsigned char)(value >> 24);
    data[1] = (unsigned char)(value >> 16);
    data[2] = (unsigned char)(value >> 8);
    data[3] = (unsigned char)value;
}

// The procedures pointer is at the count; the entries follow it.
static unsigned char *procedureEntry(Program *program, int index)
{
    return program->procedures + 4 + PROCEDURE_ENTRY_SIZE * index;
}

static void programMemoryFree(void *ptr)
{
    if (ptr != nullptr) {
        internal_free_safe(ptr, __FILE__, __LINE__);
    }
}

void ProgramBlockFree::operator()(void *block) const
{
    internal_free(block);
}

static void programRelease(Program *program);
static void programTranslationKeep(Program *program);
static void programTranslationFree(Program *program);
static void keptTranslationsClear();
static void programTranslationTouch(Program *program, unsigned int offset, unsigned int size);
static void programTranslationProcedureWrite(
    Program *program, ProcedureField field, uint32_t before, uint32_t after);
static void programSetProcedureField(
    Program *program, int index, ProcedureField field, uint32_t value);

static bool interpretSlice(Program *program, int count);

// Ends one hold of a program (see ProgramHold); false when that freed it.
static inline bool programLetGo(Program *program)
{
    if (--program->holdCount == 0 && program->freed) {
        programRelease(program);
        return false;
    }
    return true;
}

// Keeps a program in memory while a slice of it runs, or while code here still reads it after
// running it: a handler may free any program, and programFree then only detaches it. The last
// hold to go frees a detached program.
class ProgramHold {
public:
    explicit ProgramHold(Program *program)
        : mProgram(program)
    {
        mProgram->holdCount++;
    }

    ~ProgramHold()
    {
        programLetGo(mProgram);
    }

    ProgramHold(const ProgramHold &) = delete;
    ProgramHold &operator=(const ProgramHold &) = delete;

private:
    Program *mProgram;
};

// ---- Values

bool ProgramValue::isInt() const
{
    return opcode == VALUE_TYPE_INT;
}

bool ProgramValue::isFloat() const
{
    return opcode == VALUE_TYPE_FLOAT;
}

bool ProgramValue::isString() const
{
    return (opcode & ~VALUE_TYPE_DYNAMIC_BIT) == VALUE_TYPE_STRING;
}

bool ProgramValue::isPointer() const
{
    return opcode == VALUE_TYPE_PTR;
}

int ProgramValue::asInt() const
{
    switch (opcode) {
        case VALUE_TYPE_INT:
            return integerValue;
        case VALUE_TYPE_FLOAT:
            // A plain cast of a NaN or an out-of-range float is undefined.
            if (isnan(floatValue)) {
                return 0;
            }
            if (floatValue >= 2147483647.0f) {
                return INT_MAX;
            }
            if (floatValue <= -2147483648.0f) {
                return INT_MIN;
            }
            return (int)floatValue;
        default:
            return 0;
    }
}

float ProgramValue::asFloat() const
{
    switch (opcode) {
        case VALUE_TYPE_INT:
            return (float)integerValue;
        case VALUE_TYPE_FLOAT:
            return floatValue;
        default:
            return 0.0f;
    }
}

// A reference the opcodes refuse reads as the null object wherever a script compares or tests
// it, or a destroyed object would still match the new one at its address. A pointer with no
// serial that names no record is the interpreter's own (a program, a wait check) or forged: its
// address stands.
static void *valuePointer(const ProgramValue &value)
{
    void *pointer = value.pointerValue;
    if (pointer == nullptr || programValueObject(value) != nullptr) {
        return pointer;
    }
    return value.serial != 0 || objectIsLive((Object *)pointer) ? nullptr : pointer;
}

bool ProgramValue::isEmpty() const
{
    switch (opcode) {
        case VALUE_TYPE_INT:
        case VALUE_TYPE_STRING:
            return integerValue == 0;
        case VALUE_TYPE_FLOAT:
            return floatValue == 0.0f;
        case VALUE_TYPE_PTR:
            return valuePointer(*this) == nullptr;
        default:
            return true;
    }
}

// ---- Dynamic string heap

static int16_t heapEntrySize(const unsigned char *heap, int offset)
{
    int16_t size;
    memcpy(&size, heap + offset, sizeof(size));
    return size;
}

static void heapSetEntrySize(unsigned char *heap, int offset, int size)
{
    int16_t value = (int16_t)size;
    memcpy(heap + offset, &value, sizeof(value));
}

static uint16_t heapEntryCount(const unsigned char *heap, int offset)
{
    uint16_t count;
    memcpy(&count, heap + offset + 2, sizeof(count));
    return count;
}

static void heapSetEntryCount(unsigned char *heap, int offset, uint16_t count)
{
    memcpy(heap + offset + 2, &count, sizeof(count));
}

static int heapUsed(const unsigned char *heap)
{
    uint32_t used;
    memcpy(&used, heap, sizeof(used));
    return (int)used;
}

static void heapSetUsed(unsigned char *heap, int used)
{
    uint32_t value = (uint32_t)used;
    memcpy(heap, &value, sizeof(value));
}

static int stringEntrySize(size_t length)
{
    return (int)((length + 2) & ~(size_t)1);
}

// The entry of a dynamic string payload, or null when the offset lies outside the entries.
static unsigned char *programDynamicEntry(Program *program, int offset)
{
    unsigned char *heap = program->dynamicStrings;
    if (heap == nullptr || offset < HEAP_HEADER_SIZE
        || offset > HEAP_HEADER_SIZE + heapUsed(heap) - HEAP_ENTRY_HEADER_SIZE - 2) {
        return nullptr;
    }
    return heap + offset;
}

static void programStringAddReference(Program *program, int offset)
{
    unsigned char *entry = programDynamicEntry(program, offset);
    if (entry != nullptr) {
        heapSetEntryCount(entry, 0, (uint16_t)(heapEntryCount(entry, 0) + 1));
    }
}

static void programStringRelease(Program *program, int offset)
{
    unsigned char *entry = programDynamicEntry(program, offset);
    if (entry == nullptr) {
        return;
    }

    uint16_t count = heapEntryCount(entry, 0);
    if (count == 0) {
        debugPrint("Reference count zero for %s!\n", (char *)entry + HEAP_ENTRY_HEADER_SIZE);
        return;
    }

    count--;
    heapSetEntryCount(entry, 0, count);
    if (count == 0) {
        program->dynamicStringsSettled = false;
    }
    if ((count & 0x8000) != 0) {
        debugPrint("String ref went negative, this shouldn't ever happen\n");
    }
}

static void programStringHeapCreate(Program *program)
{
    int capacity = HEAP_INITIAL_CAPACITY;
    unsigned char *heap = (unsigned char *)internal_malloc_safe(capacity, __FILE__, __LINE__);
    heapSetUsed(heap, 0);
    heapSetEntrySize(heap, HEAP_HEADER_SIZE, HEAP_END_MARKER);
    heapSetEntryCount(heap, HEAP_HEADER_SIZE, 1);
    program->dynamicStrings = heap;
    program->dynamicStringsCapacity = capacity;
    program->dynamicStringIndex = new ProgramStringIndex();
}

static void programStringHeapReserve(Program *program, int needed)
{
    if (needed <= program->dynamicStringsCapacity) {
        return;
    }

    // Geometric growth: growing by exactly one entry makes interning many strings quadratic.
    int capacity = program->dynamicStringsCapacity;
    while (capacity < needed) {
        capacity = capacity > INT_MAX / 2 ? needed : capacity * 2;
    }
    program->dynamicStrings = (unsigned char *)internal_realloc_safe(
        program->dynamicStrings, capacity, __FILE__, __LINE__);
    program->dynamicStringsCapacity = capacity;
}

static void programStringIndexAdd(Program *program, std::string_view text, int offset)
{
    auto &texts = program->dynamicStringIndex->texts;
    auto it = texts.find(text);
    if (it == texts.end()) {
        it = texts.emplace(std::string(text), std::set<int>()).first;
    }
    it->second.insert(offset);
}

static void programStringIndexRemove(Program *program, std::string_view text, int offset)
{
    auto &texts = program->dynamicStringIndex->texts;
    auto it = texts.find(text);
    if (it != texts.end()) {
        it->second.erase(offset);
        if (it->second.empty()) {
            texts.erase(it);
        }
    }
}

int programPushString(Program *program, const char *string)
{
    if (program == nullptr) {
        return 0;
    }

    // A text from this very heap moves when the heap grows, so work on a copy.
    std::string copy;
    size_t length = strlen(string);
    if (length > (size_t)PROGRAM_STRING_MAX_LENGTH) {
        length = PROGRAM_STRING_MAX_LENGTH;
    }
    const unsigned char *heap = program->dynamicStrings;
    if (heap != nullptr && (const unsigned char *)string >= heap
        && (const unsigned char *)string < heap + program->dynamicStringsCapacity) {
        copy.assign(string, length);
        string = copy.c_str();
    }
    std::string_view text(string, length);

    int size = stringEntrySize(length);
    if (program->dynamicStrings == nullptr) {
        programStringHeapCreate(program);
    }
    program->dynamicStringsSettled = false;
    ProgramStringIndex *index = program->dynamicStringIndex;

    // The first entry in heap order that fits either way: an equal text of the same size, or a
    // free entry larger than needed.
    int equalOffset = INT_MAX;
    auto equal = index->texts.find(text);
    if (equal != index->texts.end()) {
        equalOffset = *equal->second.begin();
    }

    int freeOffset = INT_MAX;
    int freeSize = 0;
    for (const auto &[offset, entrySize] : index->freeEntries) {
        if (offset > equalOffset) {
            break;
        }
        if (entrySize > size) {
            freeOffset = offset;
            freeSize = entrySize;
            break;
        }
    }

    if (freeOffset < equalOffset) {
        unsigned char *entries = program->dynamicStrings;
        index->freeEntries.erase(freeOffset);
        int entrySize = freeSize;
        if (freeSize - size > HEAP_ENTRY_HEADER_SIZE) {
            entrySize = size;
            int restOffset = freeOffset + HEAP_ENTRY_HEADER_SIZE + size;
            int restSize = freeSize - size - HEAP_ENTRY_HEADER_SIZE;
            heapSetEntrySize(entries, restOffset, -restSize);
            heapSetEntryCount(entries, restOffset, 0);
            index->freeEntries[restOffset] = restSize;
        }
        heapSetEntrySize(entries, freeOffset, entrySize);
        heapSetEntryCount(entries, freeOffset, 0);
        memcpy(entries + freeOffset + HEAP_ENTRY_HEADER_SIZE, text.data(), length);
        entries[freeOffset + HEAP_ENTRY_HEADER_SIZE + length] = '\0';
        entries[freeOffset + HEAP_ENTRY_HEADER_SIZE + size - 1] = '\0';
        if (entrySize == size) {
            programStringIndexAdd(program, text, freeOffset);
        }
        return freeOffset;
    }

    if (equalOffset != INT_MAX) {
        return equalOffset;
    }

    int used = heapUsed(program->dynamicStrings);
    int offset = HEAP_HEADER_SIZE + used;
    programStringHeapReserve(
        program, offset + HEAP_ENTRY_HEADER_SIZE + size + HEAP_ENTRY_HEADER_SIZE);
    unsigned char *entries = program->dynamicStrings;
    if (heapEntrySize(entries, offset) != HEAP_END_MARKER) {
        programFatalError("Internal consistancy error, string table mangled");
        return 0;
    }

    heapSetEntrySize(entries, offset, size);
    heapSetEntryCount(entries, offset, 0);
    memcpy(entries + offset + HEAP_ENTRY_HEADER_SIZE, text.data(), length);
    entries[offset + HEAP_ENTRY_HEADER_SIZE + length] = '\0';
    entries[offset + HEAP_ENTRY_HEADER_SIZE + size - 1] = '\0';
    int end = offset + HEAP_ENTRY_HEADER_SIZE + size;
    heapSetEntrySize(entries, end, HEAP_END_MARKER);
    heapSetEntryCount(entries, end, 1);
    heapSetUsed(entries, used + HEAP_ENTRY_HEADER_SIZE + size);
    programStringIndexAdd(program, text, offset);
    return offset;
}

// One pass: unreferenced entries become free, a free entry merges with one free successor.
static void programStringHeapSweep(Program *program)
{
    // A pass over a heap that the last pass left unchanged, with no interning and no reference
    // dropping to 0 since, would change nothing again.
    unsigned char *heap = program->dynamicStrings;
    if (heap == nullptr || program->dynamicStringsSettled) {
        return;
    }
    bool changed = false;

    ProgramStringIndex *index = program->dynamicStringIndex;
    index->freeEntries.clear();
    int end = HEAP_HEADER_SIZE + heapUsed(heap);
    int offset = HEAP_HEADER_SIZE;
    while (offset < end) {
        int size = heapEntrySize(heap, offset);
        if (size >= 0) {
            if (heapEntryCount(heap, offset) == 0) {
                programStringIndexRemove(
                    program, (const char *)heap + offset + HEAP_ENTRY_HEADER_SIZE, offset);
                heapSetEntrySize(heap, offset, -size);
                index->freeEntries[offset] = size;
                changed = true;
            }
            offset += HEAP_ENTRY_HEADER_SIZE + size;
            continue;
        }

        int freeSize = -size;
        int next = offset + HEAP_ENTRY_HEADER_SIZE + freeSize;
        int nextSize = next < end ? heapEntrySize(heap, next) : 0;
        if (nextSize < 0 && nextSize != HEAP_END_MARKER) {
            int merged = freeSize + -nextSize + HEAP_ENTRY_HEADER_SIZE;
            if (merged <= HEAP_MERGE_LIMIT) {
                heapSetEntrySize(heap, offset, -merged);
                index->freeEntries[offset] = merged;
                changed = true;
                offset += HEAP_ENTRY_HEADER_SIZE + merged;
                continue;
            }
            debugPrint("merged string would be too long, size %d %d\n",
                -nextSize + HEAP_ENTRY_HEADER_SIZE, freeSize);
            changed = true;  // logged again by every pass
        }
        index->freeEntries[offset] = freeSize;
        offset = next;
    }

    program->dynamicStringsSettled = !changed;
}

static void programStringHeapFree(Program *program)
{
    programMemoryFree(program->dynamicStrings);
    delete program->dynamicStringIndex;
    program->dynamicStrings = nullptr;
    program->dynamicStringIndex = nullptr;
    program->dynamicStringsCapacity = 0;
}

// The text of an identifier lying wholly inside the identifier table, or null.
static char *programIdentifierText(Program *program, int offset)
{
    if (offset < 0 || offset >= program->identifiersSize) {
        return nullptr;
    }
    unsigned char *text = program->identifiers + offset;
    if (memchr(text, '\0', program->identifiersSize - offset) == nullptr) {
        return nullptr;
    }
    return (char *)text;
}

char *programGetString(Program *program, uint16_t opcode, int offset)
{
    if ((opcode & VALUE_TYPE_DYNAMIC_BIT) != 0) {
        unsigned char *entry = programDynamicEntry(program, offset);
        if (entry == nullptr) {
            programFatalError("Bad string offset %x.", offset);
            return gInterpreterEmptyString;
        }
        return (char *)entry + HEAP_ENTRY_HEADER_SIZE;
    }

    if ((opcode & VALUE_TYPE_STRING_BIT) != 0) {
        int64_t position = (int64_t)(program->staticStrings - program->data) + 4 + offset;
        if (offset < 0 || position >= program->dataSize
            || memchr(program->data + position, '\0', program->dataSize - position) == nullptr) {
            programFatalError("Bad string offset %x.", offset);
            return gInterpreterEmptyString;
        }
        return (char *)program->data + position;
    }

    return nullptr;
}

char *programGetIdentifier(Program *program, int offset)
{
    char *text = programIdentifierText(program, offset);
    if (text == nullptr) {
        programFatalError("Bad identifier offset %x.", offset);
        return gInterpreterEmptyString;
    }
    return text;
}

void _interpretDecStringRef(Program *program, uint16_t opcode, int offset)
{
    if (opcode == VALUE_TYPE_DYNAMIC_STRING) {
        programStringRelease(program, offset);
    }
}

// ---- Stacks

static void programStackFree(ProgramStack *stack)
{
    programMemoryFree(stack->values);
    stack->values = nullptr;
    stack->count = 0;
    stack->capacity = 0;
}

// Stacks write and copy a value as two 8-byte words, the tag with its padding and the
// payload, so that a read of a value just written is served from the writes still in flight: a
// 16-byte read of a value written in smaller parts would wait until they reached the cache.
static_assert(sizeof(ProgramValue) == 16 && offsetof(ProgramValue, integerValue) == 8,
    "a value is a tag word and a payload word");

static INTERPRETER_INLINE void fastSetWords(ProgramValue *slot, uint64_t tag, uint64_t payload)
{
    // Kept in general registers: the compiler would otherwise join the words into one 16-byte
    // move, the very access this avoids.
    __asm__("" : "+r"(tag), "+r"(payload));
    memcpy((void *)slot, &tag, sizeof(tag));
    memcpy((char *)(void *)slot + sizeof(tag), &payload, sizeof(payload));
}

static INTERPRETER_INLINE void fastCopy(ProgramValue *to, const ProgramValue *from)
{
    uint64_t tag;
    uint64_t payload;
    memcpy(&tag, (const void *)from, sizeof(tag));
    memcpy(&payload, (const char *)(const void *)from + sizeof(tag), sizeof(payload));
    fastSetWords(to, tag, payload);
}

static INTERPRETER_INLINE void fastSwap(ProgramValue *a, ProgramValue *b)
{
    ProgramValue saved;
    fastCopy(&saved, a);
    fastCopy(a, b);
    fastCopy(b, &saved);
}

__attribute__((noinline)) static void programStackAppendSlow(
    Program *program, ProgramStack *stack, const ProgramValue &value, const char *overflow)
{
    if (stack->count > PROGRAM_STACK_LIMIT) {
        programFatalError("%s", overflow);
        return;
    }

    int capacity = stack->capacity == 0 ? STACK_INITIAL_CAPACITY : stack->capacity * 2;
    if (capacity > PROGRAM_STACK_LIMIT + 1) {
        capacity = PROGRAM_STACK_LIMIT + 1;
    }
    stack->values = (ProgramValue *)internal_realloc_safe(
        stack->values, sizeof(ProgramValue) * capacity, __FILE__, __LINE__);
    stack->capacity = capacity;

    stack->values[stack->count++] = value;
    if (value.opcode == VALUE_TYPE_DYNAMIC_STRING) {
        programStringAddReference(program, value.integerValue);
    }
}

// The capacity never exceeds the limit + 1, so room left also means the limit is not reached.
static INTERPRETER_INLINE void programStackAppend(
    Program *program, ProgramStack *stack, const ProgramValue &value, const char *overflow)
{
    if (stack->count < stack->capacity) {
        fastCopy(&stack->values[stack->count++], &value);
        if (value.opcode == VALUE_TYPE_DYNAMIC_STRING) {
            programStringAddReference(program, value.integerValue);
        }
        return;
    }
    programStackAppendSlow(program, stack, value, overflow);
}

static INTERPRETER_INLINE bool programStackRemove(
    Program *program, ProgramStack *stack, ProgramValue *value, const char *underflow)
{
    if (stack->count == 0) {
        programFatalError("%s", underflow);
        *value = ProgramValue();
        return false;
    }

    fastCopy(value, &stack->values[--stack->count]);
    if (value->opcode == VALUE_TYPE_DYNAMIC_STRING) {
        programStringRelease(program, value->integerValue);
    }
    return true;
}

void programStackPushValue(Program *program, const ProgramValue &programValue)
{
    programStackAppend(
        program, &program->stack, programValue, "programStackPushValue: Stack overflow.");
}

void programStackPushInteger(Program *program, int value)
{
    programStackPushValue(program, ProgramValue(value));
}

void programStackPushFloat(Program *program, float value)
{
    ProgramValue programValue;
    programValue.opcode = VALUE_TYPE_FLOAT;
    programValue.floatValue = value;
    programStackPushValue(program, programValue);
}

void programStackPushString(Program *program, const char *string)
{
    ProgramValue programValue;
    programValue.opcode = VALUE_TYPE_DYNAMIC_STRING;
    programValue.integerValue = programPushString(program, string);
    programStackPushValue(program, programValue);
}

ProgramValue::ProgramValue(Object *object)
    : opcode(VALUE_TYPE_PTR)
    , serial(objectGetSerial(object))
    , pointerValue(object)
{
}

void programStackPushObject(Program *program, Object *object)
{
    programStackPushValue(program, ProgramValue(object));
}

Object *programValueObject(const ProgramValue &value)
{
    Object *object = (Object *)value.pointerValue;
    if (value.opcode != VALUE_TYPE_PTR || !objectIsLiveWithSerial(object, value.serial)) {
        return nullptr;
    }
    return object;
}

void programStackPushPointer(Program *program, void *value)
{
    programStackPushValue(program, ProgramValue((Object *)value));
}

// The frame's own pointers (programs, wait checks) name no object and so carry no serial: only
// the call machinery pushes them.
static ProgramValue framePointer(void *value)
{
    ProgramValue programValue;
    programValue.opcode = VALUE_TYPE_PTR;
    programValue.pointerValue = value;
    return programValue;
}

ProgramValue programStackPopValue(Program *program)
{
    ProgramValue value;
    programStackRemove(program, &program->stack, &value, "programStackPopValue: Stack underflow.");
    return value;
}

int programStackPopInteger(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode != VALUE_TYPE_INT) {
        programFatalError("integer expected, got %x", value.opcode);
        return 0;
    }
    return value.integerValue;
}

float programStackPopFloat(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode != VALUE_TYPE_FLOAT) {
        programFatalError("float expected, got %x", value.opcode);
        return 0.0f;
    }
    return value.floatValue;
}

char *programStackPopString(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (!value.isString()) {
        programFatalError("string expected, got %x", value.opcode);
        return gInterpreterEmptyString;
    }
    return programGetString(program, value.opcode, value.integerValue);
}

void programReturnStackPushValue(Program *program, const ProgramValue &programValue)
{
    programStackAppend(program, &program->returnStack, programValue,
        "programReturnStackPushValue: Stack overflow.");
}

void programReturnStackPushInteger(Program *program, int value)
{
    programReturnStackPushValue(program, ProgramValue(value));
}

ProgramValue programReturnStackPopValue(Program *program)
{
    ProgramValue value;
    programStackRemove(
        program, &program->returnStack, &value, "programReturnStackPopValue: Stack underflow.");
    return value;
}

int programReturnStackPopInteger(Program *program)
{
    return programReturnStackPopValue(program).integerValue;
}

// ---- Loader

// Finds the tables; false with a reason when they do not lie inside the image.
static bool programImageLayout(const unsigned char *image, int size, int *countPtr,
    int *identifiersLengthPtr, const char **reason)
{
    // The head, the procedure count and the identifier table length at the least.
    if (size < PROGRAM_HEAD_SIZE + 8) {
        *reason = "too short for its head";
        return false;
    }

    uint32_t count = readBigEndian32(image + PROGRAM_HEAD_SIZE);
    if (count > (uint32_t)(size - PROGRAM_HEAD_SIZE - 8) / PROCEDURE_ENTRY_SIZE) {
        *reason = "procedure table past the end";
        return false;
    }

    int identifiersOffset = PROGRAM_HEAD_SIZE + 4 + PROCEDURE_ENTRY_SIZE * (int)count;
    uint32_t identifiersLength = readBigEndian32(image + identifiersOffset);
    if (identifiersLength > (uint32_t)(size - identifiersOffset - 4)) {
        *reason = "identifier table past the end";
        return false;
    }

    *countPtr = (int)count;
    *identifiersLengthPtr = (int)identifiersLength;
    return true;
}

Program *programCreateFromMemory(const char *name, const unsigned char *image, int size)
{
    int count;
    int identifiersLength;
    const char *reason;
    if (image == nullptr || !programImageLayout(image, size, &count, &identifiersLength, &reason)) {
        debugPrint(
            "\nError: program %s is malformed: %s\n", name, image != nullptr ? reason : "no data");
        return nullptr;
    }

    Program *program = (Program *)internal_malloc_safe(sizeof(*program), __FILE__, __LINE__);
    memset(program, 0, sizeof(*program));
    program->data = (unsigned char *)internal_malloc_safe(size, __FILE__, __LINE__);
    memcpy(program->data, image, size);
    program->dataSize = size;
    program->procedureCount = count;
    program->procedures = program->data + PROGRAM_HEAD_SIZE;
    program->identifiers = program->data + PROGRAM_HEAD_SIZE + 4 + PROCEDURE_ENTRY_SIZE * count;
    program->identifiersSize = 4 + identifiersLength;
    program->staticStrings = program->identifiers + program->identifiersSize;
    program->name = strdup_safe(name, __FILE__, __LINE__);
    program->parent = nullptr;
    program->child = nullptr;
    program->firstRunTime = -1;
    program->frameBase = -1;
    program->globalBase = -1;
    program->exited = false;
    program->instructionPointer = 0;
    program->flags = 0;

    // Names are read whenever a procedure is looked up; bodies are where calls jump.
    for (int index = 0; index < count; index++) {
        const unsigned char *entry = procedureEntry(program, index);
        uint32_t nameOffset = readBigEndian32(entry);
        uint32_t flags = readBigEndian32(entry + 4);
        uint32_t condition = readBigEndian32(entry + 12);
        uint32_t body = readBigEndian32(entry + 16);
        if (nameOffset > INT_MAX || programIdentifierText(program, (int)nameOffset) == nullptr) {
            reason = "procedure name outside the identifier table";
        } else if ((flags & PROCEDURE_FLAG_IMPORTED) == 0 && body > (uint32_t)size - 2) {
            reason = "procedure body past the end";
        } else if ((flags & PROCEDURE_FLAG_CONDITIONAL) != 0 && condition > (uint32_t)size - 2) {
            reason = "procedure condition past the end";
        } else {
            continue;
        }
        debugPrint("\nError: program %s is malformed: %s\n", name, reason);
        programMemoryFree(program->name);
        programMemoryFree(program->data);
        programMemoryFree(program);
        return nullptr;
    }

    program->dynamicStringsSettled = true;
    gLivePrograms.insert(program);
    return program;
}

Program *programCreateByPath(const char *path)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        char err[260];
        snprintf(err, sizeof(err), "Couldn't open %s for read\n", path);
        programFatalError("%s", err);
        return nullptr;
    }
    return programCreateFromStream(path, stream);
}

Program *programCreateFromStream(const char *path, XFile *stream)
{
    long size = fileGetSize(stream);
    if (size <= 0 || size > INT_MAX) {
        fileClose(stream);
        debugPrint("\nError: program %s is malformed: %s\n", path, "bad size");
        return nullptr;
    }

    unsigned char *image = (unsigned char *)internal_malloc_safe(size, __FILE__, __LINE__);
    size_t read = fileRead(image, 1, size, stream);
    fileClose(stream);

    Program *program = nullptr;
    if (read == (size_t)size) {
        program = programCreateFromMemory(path, image, (int)size);
    } else {
        debugPrint("\nError: program %s is malformed: %s\n", path, "short read");
    }
    programMemoryFree(image);
    return program;
}

int programFindProcedure(Program *program, const char *name)
{
    for (int index = 0; index < program->procedureCount; index++) {
        const unsigned char *entry = procedureEntry(program, index);
        char *text = programIdentifierText(program, (int)readBigEndian32(entry));
        if (text != nullptr && compat_stricmp(text, name) == 0) {
            return index;
        }
    }
    return -1;
}

static void programListUnlink(ProgramListNode *node);

void programFree(Program *program)
{
    // Set first: the reference removal below runs listeners that may free it again.
    if (program == nullptr || program->freed) {
        return;
    }
    program->freed = true;

    // Freed by the scheduler, or behind its back: no node may outlive the program.
    for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;) {
        ProgramListNode *next = node->next;
        if (node->program == program) {
            programListUnlink(node);
        }
        node = next;
    }
    gLivePrograms.erase(program);

    Program *parent = program->parent;
    if (parent != nullptr) {
        parent->flags &= ~(PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING);
        if (parent->child == program) {
            parent->child = nullptr;
        }
    }

    // The scheduler frees the children as exited programs.
    Program *child = program->child;
    while (child != nullptr) {
        Program *next = child->child;
        if (!child->exited) {
            intLibRemoveProgramReferences(child);
            child->exited = true;
        }
        child->parent = nullptr;
        child->child = nullptr;
        child = next;
    }

    // A detached child keeps its parent link, and an exec'd program's child its parent: no link
    // may outlive the program it names. An exporter still running a call of this program keeps
    // it on its return stack: it becomes null there, so that the return restores no one, even
    // a new program loaded at the same address.
    for (Program *other : gLivePrograms) {
        if (other->parent == program) {
            other->parent = nullptr;
        }
        if (other->child == program) {
            other->child = nullptr;
        }
        ProgramStack *returnStack = &other->returnStack;
        for (int index = 0; index < returnStack->count; index++) {
            ProgramValue *value = &returnStack->values[index];
            if (value->opcode == VALUE_TYPE_PTR && value->pointerValue == program) {
                value->pointerValue = nullptr;
            }
        }
    }

    if (!program->exited) {
        intLibRemoveProgramReferences(program);
        program->exited = true;
    }
    program->parent = nullptr;
    program->child = nullptr;

    if (program->holdCount == 0) {
        programRelease(program);
    }
}

static void programRelease(Program *program)
{
    programTranslationKeep(program);
    programTranslationFree(program);
    programStringHeapFree(program);
    programMemoryFree(program->data);
    programMemoryFree(program->name);
    programStackFree(&program->stack);
    programStackFree(&program->returnStack);
    programMemoryFree(program);
}

char *_defaultFilename_(char *name)
{
    return name;
}

char *_interpretMangleName(char *name)
{
    return name;
}

uint32_t programProcedureGetField(Program *program, int index, ProcedureField field)
{
    if (index < 0 || index >= program->procedureCount) {
        programFatalError("Invalid procedure index %d.", index);
        return 0;
    }
    return readBigEndian32(procedureEntry(program, index) + 4 * field);
}

void programProcedureSetField(Program *program, int index, ProcedureField field, uint32_t value)
{
    if (index < 0 || index >= program->procedureCount) {
        programFatalError("Invalid procedure index %d.", index);
        return;
    }
    programSetProcedureField(program, index, field, value);
}

// ---- Time and output

static unsigned int _defaultTimerFunc()
{
    return getTicks();
}

uint64_t interpreterGetTime()
{
    unsigned int now = _timerFunc();
    if (now < gInterpreterTimerLast && gInterpreterTimerLast - now > 0x80000000u) {
        gInterpreterTimerEpoch += 0x100000000ull;
    }
    gInterpreterTimerLast = now;
    return gInterpreterTimerEpoch + now;
}

void interpreterSetTimerFunc(InterpretTimerFunc *func)
{
    _timerFunc = func != nullptr ? func : _defaultTimerFunc;
    gInterpreterTimerLast = 0;
    gInterpreterTimerEpoch = 0;
}

int _checkWait(Program *program)
{
    return interpreterGetTime() <= program->waitEnd ? 1 : 0;
}

static int _outputStr(char *text)
{
    (void)text;
    return 1;
}

int _interpretOutput(const char *format, ...)
{
    if (_outputFunc == nullptr) {
        return 0;
    }

    char string[260];
    va_list args;
    va_start(args, format);
    vsnprintf(string, sizeof(string), format, args);
    va_end(args);

    debugPrint("%s", string);
    return (int)strlen(string);
}

void _interpretOutputFunc(InterpretOutputFunc *func)
{
    _outputFunc = func;
}

void _interpretClose()
{
    keptTranslationsClear();
    externalVariablesClear();
    intLibExit();
}

// ---- Fatal errors

// The procedure whose body holds the address; the last one past the last body start.
static const char *programProcedureNameAt(Program *program, int address)
{
    int count = program->procedureCount;
    if (count == 0 || (int64_t)readBigEndian32(procedureEntry(program, 0) + 16) > address) {
        return nullptr;
    }

    int index = 0;
    while (index < count - 1) {
        const unsigned char *next = procedureEntry(program, index + 1);
        if ((int64_t)readBigEndian32(next + 16) > address) {
            break;
        }
        index++;
    }
    return programIdentifierText(program, (int)readBigEndian32(procedureEntry(program, index)));
}

void programFatalError(const char *format, ...)
{
    char string[260];
    va_list args;
    va_start(args, format);
    vsnprintf(string, sizeof(string), format, args);
    va_end(args);

    debugPrint("\nError during execution: %s\n", string);

    Program *program = gInterpreterCurrentProgram;
    if (program == nullptr) {
        debugPrint("No current script");
        return;
    }

    const char *procedureName = programProcedureNameAt(program, program->instructionPointer);
    debugPrint("Current script: %s, procedure %s", program->name,
        procedureName != nullptr ? procedureName : "<couldn't find proc>");

    throw ProgramFatalErrorException();
}

// ---- Guards for values that code hands back to the interpreter

bool interpreterFileNameAllowed(const char *opcodeName, const char *fileName)
{
    if (compat_path_is_confined(fileName)) {
        return true;
    }
    debugPrint("\n%s: refused file name outside the game's folders: %s\n", opcodeName, fileName);
    return false;
}

// Messages that carry an exported name or a script path are cut to 256 bytes.
static void programFatalErrorWithName(const char *format, const char *name)
{
    char string[256];
    snprintf(string, sizeof(string), format, name);
    programFatalError("%s", string);
}

// Calls a setup step with the program current, so that a failing push or pop is a fatal error
// of that program rather than of whichever slice happens to be running. False when it failed.
template <typename Body> static bool programRunGuarded(Program *program, Body &&body)
{
    Program *previous = gInterpreterCurrentProgram;
    gInterpreterCurrentProgram = program;
    try {
        body();
    } catch (const ProgramFatalErrorException &) {
        program->flags |= PROGRAM_FLAG_EXITED | PROGRAM_FLAG_ERROR;
        gInterpreterCurrentProgram = previous;
        return false;
    }
    gInterpreterCurrentProgram = previous;
    return true;
}

// Only check functions that were saved from a program's own field may come back from a stack:
// any other pointer would be called as code.
static void interpreterRememberCheckWaitFunc(InterpretCheckWaitFunc *func)
{
    if (func == nullptr) {
        return;
    }
    for (int index = 0; index < gInterpreterCheckWaitFuncCount; index++) {
        if (gInterpreterCheckWaitFuncs[index] == func) {
            return;
        }
    }
    if (gInterpreterCheckWaitFuncCount < CHECK_WAIT_FUNC_MAX_COUNT) {
        gInterpreterCheckWaitFuncs[gInterpreterCheckWaitFuncCount++] = func;
    }
}

static InterpretCheckWaitFunc *programCheckWaitFuncFromValue(const ProgramValue &value)
{
    if (value.pointerValue == nullptr) {
        return nullptr;
    }
    for (int index = 0; index < gInterpreterCheckWaitFuncCount; index++) {
        if ((void *)gInterpreterCheckWaitFuncs[index] == value.pointerValue) {
            return gInterpreterCheckWaitFuncs[index];
        }
    }
    programFatalError("Bad wait check %p.", value.pointerValue);
    return nullptr;
}

// A program pointer taken from a return stack must name a program that still exists.
static Program *programFromValue(const ProgramValue &value)
{
    Program *program = (Program *)value.pointerValue;
    if (gLivePrograms.find(program) == gLivePrograms.end()) {
        programFatalError("Bad calling program %p.", value.pointerValue);
        return nullptr;
    }
    return program;
}

static void programCheckProcedureIndex(Program *program, int index)
{
    if (index < 0 || index >= program->procedureCount) {
        programFatalError("Invalid procedure index %d.", index);
    }
}

static uint32_t programProcedureField(Program *program, int index, ProcedureField field)
{
    return readBigEndian32(procedureEntry(program, index) + 4 * field);
}

static void programSetProcedureField(
    Program *program, int index, ProcedureField field, uint32_t value)
{
    unsigned char *word = procedureEntry(program, index) + 4 * field;
    programTranslationTouch(program, (unsigned int)(word - program->data), 4);
    programTranslationProcedureWrite(program, field, readBigEndian32(word), value);
    writeBigEndian32(word, value);
}

static const char *programProcedureName(Program *program, int index)
{
    const char *name = programIdentifierText(
        program, (int)programProcedureField(program, index, PROCEDURE_FIELD_NAME));
    return name != nullptr ? name : "";
}

// ---- Core opcodes

static void opNoop(Program *program)
{
    (void)program;
}

static bool opcodeIsLiteral(unsigned int opcode)
{
    return opcode == VALUE_TYPE_INT || opcode == VALUE_TYPE_FLOAT || opcode == VALUE_TYPE_STRING;
}

// Only int, float and static-string literals come from the code: a dynamic string offset or an
// address taken from the image would reach memory the program does not own, and a value of any
// other tag would be a value of no type.
static void opPush(Program *program)
{
    uint16_t opcode = (uint16_t)((unsigned int)program->flags >> 16);
    int ip = program->instructionPointer;
    if ((unsigned int)ip > (unsigned int)(program->dataSize - 4)) {
        programFatalError("Instruction pointer %x outside the program.", ip);
        return;
    }
    if (!opcodeIsLiteral(opcode)) {
        programFatalError("Bad literal %x.", opcode);
        return;
    }

    ProgramValue value;
    value.opcode = opcode;
    value.integerValue = (int)readBigEndian32(program->data + ip);
    program->instructionPointer = ip + 4;
    programStackPushValue(program, value);
}

static void opEnterCriticalSection(Program *program)
{
    program->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
}

static void opLeaveCriticalSection(Program *program)
{
    program->flags &= ~PROGRAM_FLAG_CRITICAL_SECTION;
}

static void opJump(Program *program)
{
    program->instructionPointer = programStackPopInteger(program);
}

// The frame, the argument count and the return address are the compiled code's business.
// An imported procedure is reached through the export table, not from here.
static void opCall(Program *program)
{
    int index = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);

    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    if ((flags & PROCEDURE_FLAG_IMPORTED) != 0) {
        return;
    }
    program->instructionPointer = (int)programProcedureField(program, index, PROCEDURE_FIELD_BODY);
    if ((flags & PROCEDURE_FLAG_CRITICAL) != 0) {
        program->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
    }
}

// The table's time is 32 bits: the scheduler compares it with the clock wrap-safely, which holds
// for delays below 2^31 ms, so longer ones are cut to that.
static void opDelayedCall(Program *program)
{
    int index = programStackPopInteger(program);
    int delay = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);

    int64_t milliseconds = (int64_t)delay * 1000;
    if (milliseconds > INT_MAX) {
        milliseconds = INT_MAX;
    } else if (milliseconds < -INT_MAX) {
        milliseconds = -INT_MAX;
    }
    uint32_t time = (uint32_t)(interpreterGetTime() + (uint64_t)milliseconds);
    programSetProcedureField(program, index, PROCEDURE_FIELD_TIME, time);
    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    programSetProcedureField(program, index, PROCEDURE_FIELD_FLAGS, flags | PROCEDURE_FLAG_TIMED);
}

static void opConditionalCall(Program *program)
{
    int index = programStackPopInteger(program);
    int address = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);

    programSetProcedureField(program, index, PROCEDURE_FIELD_CONDITION, (uint32_t)address);
    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    programSetProcedureField(
        program, index, PROCEDURE_FIELD_FLAGS, flags | PROCEDURE_FLAG_CONDITIONAL);
}

enum ScriptPathUse {
    SCRIPT_PATH_FORK,   // fork and exec
    SCRIPT_PATH_CHILD,  // call start and spawn
};

static void programScriptPathFailed(ScriptPathUse use, const char *path)
{
    if (use == SCRIPT_PATH_FORK) {
        programFatalErrorWithName("couldn't fork script '%s'", path);
    } else {
        programFatalError("Error spawning child %s", path);
    }
}

// The file name of a spawning opcode, passed through the name hook. A name longer than the path
// buffer is refused, never cut: a cut name can load another file.
static bool programPopScriptPath(
    Program *program, char (&path)[COMPAT_MAX_PATH], const char *opcodeName, ScriptPathUse use)
{
    const char *text = programStackPopString(program);
    if (strlen(text) >= sizeof(path) || !interpreterFileNameAllowed(opcodeName, text)) {
        programScriptPathFailed(use, text);
        return false;
    }
    strcpy(path, text);
    _defaultFilename_(path);
    return true;
}

// Fork and exec: a new independent program with a first slice, in this program's window. Null
// when it failed, or when its first slice freed it.
static Program *programFork(Program *program, const char *opcodeName)
{
    char path[COMPAT_MAX_PATH];
    if (!programPopScriptPath(program, path, opcodeName, SCRIPT_PATH_FORK)) {
        return nullptr;
    }

    Program *forked = programCreateByPath(path);
    if (forked == nullptr) {
        programScriptPathFailed(SCRIPT_PATH_FORK, path);
        return nullptr;
    }

    runProgram(forked);
    if (!interpretSlice(forked, 24)) {
        return nullptr;
    }
    forked->windowId = program->windowId;
    return forked;
}

static void opFork(Program *program)
{
    programFork(program, "fork");
}

// The new program takes this one's place under its parent; this one ends.
static void opExec(Program *program)
{
    Program *forked = programFork(program, "exec");
    if (forked == nullptr) {
        return;
    }

    Program *parent = program->parent;
    if (parent != nullptr) {
        forked->parent = parent;
        parent->child = forked;
    }
    forked->child = nullptr;

    program->flags |= PROGRAM_FLAG_EXITED;
    program->parent = nullptr;
    if (!program->exited) {
        intLibRemoveProgramReferences(program);
        program->exited = true;
    }
}

// Call start and spawn: a child with a first slice; the caller waits with the given bit. Null
// when it failed, or when the first slice freed the child or the caller.
static Program *programStartChild(Program *program, int waitFlag, const char *opcodeName)
{
    char path[COMPAT_MAX_PATH];
    if (!programPopScriptPath(program, path, opcodeName, SCRIPT_PATH_CHILD)) {
        return nullptr;
    }

    if (program->child != nullptr) {
        programFatalError("Error, already have a child process\n");
        return nullptr;
    }

    program->flags |= waitFlag;
    Program *child = programCreateByPath(path);
    if (child == nullptr) {
        program->child = nullptr;
        programScriptPathFailed(SCRIPT_PATH_CHILD, path);
        return nullptr;
    }

    runProgram(child);
    // No link may name a freed program; a child freed this early releases its caller as a freed
    // child does.
    if (!interpretSlice(child, 24)) {
        program->flags &= ~waitFlag;
        return nullptr;
    }
    if (program->freed) {
        return nullptr;
    }
    program->child = child;
    child->parent = program;
    child->windowId = program->windowId;
    return child;
}

static void opCallStart(Program *program)
{
    programStartChild(program, PROGRAM_FLAG_CALL_WAITING, "callstart");
}

static void opSpawn(Program *program)
{
    Program *child = programStartChild(program, PROGRAM_FLAG_SPAWN_WAITING, "spawn");
    if (child != nullptr && (program->flags & PROGRAM_FLAG_CRITICAL_SECTION) != 0) {
        child->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
        _interpret(child, -1);
    }
}

static void opExit(Program *program)
{
    program->flags |= PROGRAM_FLAG_EXITED;

    Program *parent = program->parent;
    if (parent != nullptr && (parent->flags & PROGRAM_FLAG_SPAWN_WAITING) != 0) {
        parent->flags &= ~PROGRAM_FLAG_SPAWN_WAITING;
    }

    if (!program->exited) {
        intLibRemoveProgramReferences(program);
        program->exited = true;
    }
}

static void opDetach(Program *program)
{
    Program *parent = program->parent;
    if (parent == nullptr) {
        return;
    }
    parent->flags &= ~(PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING);
    if (parent->child == program) {
        parent->child = nullptr;
    }
}

static void opExitProgram(Program *program)
{
    program->flags |= PROGRAM_FLAG_EXITED;
}

static void opStopProgram(Program *program)
{
    program->flags |= PROGRAM_FLAG_STOPPED;
}

// Variables are stack slots: globals from globalBase, locals from frameBase.
static ProgramValue *programVariable(Program *program, int base, int index, const char *kind)
{
    int64_t position = (int64_t)base + index;
    if (position < 0 || position >= program->stack.count) {
        programFatalError("%s variable %d outside the stack.", kind, index);
        return nullptr;
    }
    return &program->stack.values[position];
}

static void programFetchVariable(Program *program, int base, const char *kind)
{
    int index = programStackPopInteger(program);
    // A copy: the push may move the stack.
    ProgramValue value = *programVariable(program, base, index, kind);
    programStackPushValue(program, value);
}

static void programStoreVariable(Program *program, int base, const char *kind)
{
    int index = programStackPopInteger(program);
    ProgramValue value = programStackPopValue(program);
    ProgramValue *slot = programVariable(program, base, index, kind);
    if (value.opcode == VALUE_TYPE_DYNAMIC_STRING) {
        programStringAddReference(program, value.integerValue);
    }
    if (slot->opcode == VALUE_TYPE_DYNAMIC_STRING) {
        programStringRelease(program, slot->integerValue);
    }
    *slot = value;
}

static void opFetchGlobalVariable(Program *program)
{
    programFetchVariable(program, program->globalBase, "Global");
}

static void opStoreGlobalVariable(Program *program)
{
    programStoreVariable(program, program->globalBase, "Global");
}

static void opFetch(Program *program)
{
    programFetchVariable(program, program->frameBase, "Local");
}

static void opStore(Program *program)
{
    programStoreVariable(program, program->frameBase, "Local");
}

// Names of exports are identifiers, whatever the tag of the value that carries the offset.
static const char *programPopIdentifier(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    return programGetIdentifier(program, value.integerValue);
}

static void opFetchExternalVariable(Program *program)
{
    const char *name = programPopIdentifier(program);
    ProgramValue value;
    if (externalVariableGetValue(program, name, value) != 0) {
        programFatalErrorWithName("External variable %s does not exist\n", name);
        return;
    }
    programStackPushValue(program, value);
}

static void opStoreExternalVariable(Program *program)
{
    const char *name = programPopIdentifier(program);
    ProgramValue value = programStackPopValue(program);
    if (externalVariableSetValue(program, name, value) != 0) {
        programFatalErrorWithName("External variable %s does not exist\n", name);
    }
}

static void opExportVariable(Program *program)
{
    const char *name = programPopIdentifier(program);
    if (externalVariableCreate(program, name) != 0) {
        programFatalErrorWithName("External variable %s already exists", name);
    }
}

static void opExportProcedure(Program *program)
{
    int index = programStackPopInteger(program);
    int argumentCount = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);

    const char *name = programProcedureName(program, index);
    int body = (int)programProcedureField(program, index, PROCEDURE_FIELD_BODY);
    if (externalProcedureCreate(program, name, body, argumentCount) != 0) {
        programFatalErrorWithName("Error exporting procedure %s", name);
    }
}

static void opSwapStack(Program *program)
{
    ProgramValue b = programStackPopValue(program);
    ProgramValue a = programStackPopValue(program);
    programStackPushValue(program, b);
    programStackPushValue(program, a);
}

static void opSwapReturnStack(Program *program)
{
    ProgramValue b = programReturnStackPopValue(program);
    ProgramValue a = programReturnStackPopValue(program);
    programReturnStackPushValue(program, b);
    programReturnStackPushValue(program, a);
}

static void opPop(Program *program)
{
    programStackPopValue(program);
}

static void opDuplicate(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    programStackPushValue(program, value);
    programStackPushValue(program, value);
}

static void opPopReturn(Program *program)
{
    program->instructionPointer = programReturnStackPopInteger(program);
}

static void opPopExit(Program *program)
{
    program->instructionPointer = programReturnStackPopInteger(program);
    program->flags |= PROGRAM_FLAG_LEAVE_SLICE;
}

static void opPopAddress(Program *program)
{
    programReturnStackPopValue(program);
}

// The inverse of the three values an outside call saves on the value stack.
static void opPopFlags(Program *program)
{
    program->windowId = programStackPopInteger(program);

    ProgramValue check = programStackPopValue(program);
    if (check.opcode == VALUE_TYPE_PTR) {
        program->checkWaitFunc = programCheckWaitFuncFromValue(check);
    } else if (check.opcode == VALUE_TYPE_INT && check.integerValue == 0) {
        program->checkWaitFunc = nullptr;
    } else {
        programFatalError("pointer expected, got %x", check.opcode);
        return;
    }

    program->flags = programStackPopInteger(program) & 0xFFFF;
}

static void opPopFlagsReturn(Program *program)
{
    opPopFlags(program);
    program->instructionPointer = programReturnStackPopInteger(program);
}

static void opPopFlagsExit(Program *program)
{
    opPopFlagsReturn(program);
    program->flags |= PROGRAM_FLAG_LEAVE_SLICE;
}

// The caller's saved state from this program's return stack; the caller's whole flags word comes
// back, which ends its wait for the call. Null when the caller was freed during the call.
static Program *programRestoreCaller(Program *program)
{
    ProgramValue callerValue = programReturnStackPopValue(program);
    bool gone = callerValue.opcode == VALUE_TYPE_PTR && callerValue.pointerValue == nullptr;
    Program *caller = gone ? nullptr : programFromValue(callerValue);
    InterpretCheckWaitFunc *check =
        programCheckWaitFuncFromValue(programReturnStackPopValue(program));
    int flags = programReturnStackPopInteger(program);
    if (caller != nullptr) {
        caller->checkWaitFunc = check;
        caller->flags = flags;
    }
    return caller;
}

static void opPopFlagsReturnExtern(Program *program)
{
    opPopFlags(program);
    programRestoreCaller(program);
    program->instructionPointer = programReturnStackPopInteger(program);
}

static void opPopFlagsExitExtern(Program *program)
{
    opPopFlagsReturnExtern(program);
    program->flags |= PROGRAM_FLAG_LEAVE_SLICE;
}

static void opPopFlagsReturnValExtern(Program *program)
{
    ProgramValue result = programStackPopValue(program);
    opPopFlags(program);
    Program *caller = programRestoreCaller(program);
    if (caller == nullptr) {
        program->instructionPointer = programReturnStackPopInteger(program);
        return;
    }

    if (result.isString()) {
        // The text lives in this program; the caller gets its own copy.
        std::string text = programGetString(program, result.opcode, result.integerValue);
        programStackPushString(caller, text.c_str());
    } else {
        programStackPushValue(caller, result);
    }

    if ((caller->flags & PROGRAM_FLAG_CRITICAL_SECTION) != 0) {
        program->flags &= ~PROGRAM_FLAG_CRITICAL_SECTION;
    }
    program->instructionPointer = programReturnStackPopInteger(program);
    caller->instructionPointer = programReturnStackPopInteger(caller);
}

static void opPopFlagsReturnValExit(Program *program)
{
    ProgramValue result = programStackPopValue(program);
    opPopFlagsExit(program);
    programStackPushValue(program, result);
}

static void opPopFlagsReturnValExitExtern(Program *program)
{
    ProgramValue result = programStackPopValue(program);
    opPopFlagsExitExtern(program);
    programStackPushValue(program, result);
}

static void opCheckProcedureArgumentCount(Program *program)
{
    int count = programStackPopInteger(program);
    int index = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);

    if ((int)programProcedureField(program, index, PROCEDURE_FIELD_ARGUMENT_COUNT) != count) {
        programFatalError(
            "Wrong number of args to procedure %s\n", programProcedureName(program, index));
    }
}

// Procedure 0 is never found.
static void opLookupStringProc(Program *program)
{
    const char *name = programStackPopString(program);
    for (int index = 1; index < program->procedureCount; index++) {
        if (compat_stricmp(programProcedureName(program, index), name) == 0) {
            programStackPushInteger(program, index);
            return;
        }
    }
    programFatalError("Couldn't find string procedure %s\n", name);
}

static void opPopBase(Program *program)
{
    program->frameBase = programReturnStackPopInteger(program);
}

// A frame base above the stack pops until the stack underflows.
static void opPopToBase(Program *program)
{
    while (program->stack.count != program->frameBase) {
        programStackPopValue(program);
    }
}

static void opPushBase(Program *program)
{
    int count = programStackPopInteger(program);
    programReturnStackPushInteger(program, program->frameBase);
    // The count is the script's: wrap as the machine would rather than overflow; every use of
    // the base is checked against the stack.
    program->frameBase = (int)((unsigned int)program->stack.count - (unsigned int)count);
}

static void opSetGlobal(Program *program)
{
    program->globalBase = program->stack.count;
}

static void opFetchProcedureAddress(Program *program)
{
    int index = programStackPopInteger(program);
    programCheckProcedureIndex(program, index);
    programStackPushInteger(
        program, (int)programProcedureField(program, index, PROCEDURE_FIELD_BODY));
}

static void opDump(Program *program)
{
    int count = programStackPopInteger(program);
    for (int index = 0; index < count; index++) {
        programStackPopValue(program);
    }
}

static void opIf(Program *program)
{
    ProgramValue condition = programStackPopValue(program);
    ProgramValue address = programStackPopValue(program);
    if (condition.isEmpty()) {
        if (address.opcode != VALUE_TYPE_INT) {
            programFatalError("integer expected, got %x", address.opcode);
            return;
        }
        program->instructionPointer = address.integerValue;
    }
}

static void opWhile(Program *program)
{
    ProgramValue condition = programStackPopValue(program);
    if (condition.isEmpty()) {
        program->instructionPointer = programStackPopInteger(program);
    }
}

// The program waits while _checkWait answers 1, that is until the time passes waitEnd.
static void opWait(Program *program)
{
    int delay = programStackPopInteger(program);
    uint64_t now = interpreterGetTime();
    int64_t end = (int64_t)now + delay;
    program->waitStart = now;
    program->waitEnd = end < 0 ? 0 : (uint64_t)end;
    program->checkWaitFunc = _checkWait;
    program->flags |= PROGRAM_FLAG_WAITING;
}

static void programCancelProcedure(Program *program, int index)
{
    programSetProcedureField(program, index, PROCEDURE_FIELD_FLAGS, 0);
    programSetProcedureField(program, index, PROCEDURE_FIELD_TIME, 0);
    programSetProcedureField(program, index, PROCEDURE_FIELD_CONDITION, 0);
}

static void opCancel(Program *program)
{
    int index = programStackPopInteger(program);
    if (index < 0 || index >= program->procedureCount) {
        programFatalError("Invalid procedure offset given to cancel");
        return;
    }
    programCancelProcedure(program, index);
}

static void opCancelAll(Program *program)
{
    for (int index = 0; index < program->procedureCount; index++) {
        programCancelProcedure(program, index);
    }
}

// ---- Operators

static void opAtoD(Program *program)
{
    programStackPushValue(program, programReturnStackPopValue(program));
}

static void opDtoA(Program *program)
{
    programReturnStackPushValue(program, programStackPopValue(program));
}

// Mixed and float arithmetic is done in double and stored as a float.
static void programPushDouble(Program *program, double value)
{
    programStackPushFloat(program, (float)value);
}

static bool valueIsNumber(const ProgramValue &value)
{
    return value.opcode == VALUE_TYPE_INT || value.opcode == VALUE_TYPE_FLOAT;
}

// The raw payload of an operand taken as an integer.
static int valueRaw(const ProgramValue &value)
{
    return value.opcode == VALUE_TYPE_PTR ? (int)(uintptr_t)value.pointerValue : value.integerValue;
}

// Floats as they take part in bitwise operators; anything else gives its raw payload.
static int valueTruncated(const ProgramValue &value)
{
    return value.opcode == VALUE_TYPE_FLOAT ? value.asInt() : valueRaw(value);
}

static bool valueIsTrue(const ProgramValue &value)
{
    switch (value.opcode) {
        case VALUE_TYPE_FLOAT: {
            uint32_t bits;
            memcpy(&bits, &value.floatValue, sizeof(bits));
            return (bits & 0x7FFFFFFF) != 0;
        }
        case VALUE_TYPE_STRING:
        case VALUE_TYPE_DYNAMIC_STRING:
            return true;
        case VALUE_TYPE_PTR:
            return valuePointer(value) != nullptr;
        default:
            return value.integerValue != 0;
    }
}

// A number as text: "%d", "%.5f" or "%p".
static void valueFormat(const ProgramValue &value, char *buffer, size_t size)
{
    switch (value.opcode) {
        case VALUE_TYPE_FLOAT:
            snprintf(buffer, size, "%.5f", (double)value.floatValue);
            break;
        case VALUE_TYPE_PTR:
            snprintf(buffer, size, "%p", value.pointerValue);
            break;
        default:
            snprintf(buffer, size, "%d", value.integerValue);
            break;
    }
}

// The pairs an operator has no result for end the program rather than leave the stack short.
static void programBadOperands(const ProgramValue &left, const ProgramValue &right, const char *op)
{
    programFatalError("Invalid operand types %x and %x for %s", left.opcode, right.opcode, op);
}

static void opAdd(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    if (left.isString() || right.isString()) {
        if (left.opcode == VALUE_TYPE_PTR && !right.isString()) {
            programBadOperands(left, right, "+");
            return;
        }
        if (right.opcode == VALUE_TYPE_PTR && !left.isString()) {
            programBadOperands(left, right, "+");
            return;
        }
        // Both texts are copied before the result is interned, which may move the heap.
        std::string text;
        char number[80];
        if (left.isString()) {
            text = programGetString(program, left.opcode, left.integerValue);
        } else {
            valueFormat(left, number, sizeof(number));
            text = number;
        }
        if (right.isString()) {
            text += programGetString(program, right.opcode, right.integerValue);
        } else {
            valueFormat(right, number, sizeof(number));
            text += number;
        }
        programStackPushString(program, text.c_str());
        return;
    }

    if (!valueIsNumber(left) || !valueIsNumber(right)) {
        programBadOperands(left, right, "+");
        return;
    }

    if (left.opcode == VALUE_TYPE_INT && right.opcode == VALUE_TYPE_INT) {
        int a = left.integerValue;
        int b = right.integerValue;
        // Sums that reach INT_MAX or pass INT_MIN become floats.
        if ((b > 0 && a >= INT_MAX - b) || (b < 0 && a < INT_MIN - b)) {
            programPushDouble(program, (double)a + (double)b);
        } else {
            programStackPushInteger(program, a + b);
        }
        return;
    }

    programPushDouble(program, (double)left.asFloat() + (double)right.asFloat());
}

static void opSubtract(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    if (left.opcode == VALUE_TYPE_INT) {
        if (right.opcode == VALUE_TYPE_FLOAT) {
            programPushDouble(program, (double)left.integerValue - (double)right.floatValue);
        } else {
            programStackPushInteger(
                program, (int)((uint32_t)left.integerValue - (uint32_t)valueRaw(right)));
        }
    } else if (left.opcode == VALUE_TYPE_FLOAT) {
        double b =
            right.opcode == VALUE_TYPE_FLOAT ? (double)right.floatValue : (double)valueRaw(right);
        programPushDouble(program, (double)left.floatValue - b);
    } else {
        programBadOperands(left, right, "-");
    }
}

static void opMultiply(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    if (left.opcode == VALUE_TYPE_INT) {
        if (right.opcode == VALUE_TYPE_FLOAT) {
            programPushDouble(program, (double)left.integerValue * (double)right.floatValue);
        } else {
            programStackPushInteger(
                program, (int)((uint32_t)left.integerValue * (uint32_t)valueRaw(right)));
        }
    } else if (left.opcode == VALUE_TYPE_FLOAT) {
        double b =
            right.opcode == VALUE_TYPE_FLOAT ? (double)right.floatValue : (double)valueRaw(right);
        programPushDouble(program, (double)left.floatValue * b);
    } else {
        programBadOperands(left, right, "*");
    }
}

static void opDivide(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    if (left.opcode == VALUE_TYPE_INT) {
        if (right.opcode == VALUE_TYPE_FLOAT) {
            if (right.floatValue == 0.0f) {
                programFatalError("Division (DIV) by zero");
                return;
            }
            programPushDouble(program, (double)left.integerValue / (double)right.floatValue);
            return;
        }
        int a = left.integerValue;
        int b = valueRaw(right);
        if (b == 0) {
            programFatalError("Division (DIV) by zero");
            return;
        }
        // INT_MIN / -1 traps in hardware; its wrapped quotient is INT_MIN.
        programStackPushInteger(program, b == -1 ? (int)(0u - (uint32_t)a) : a / b);
    } else if (left.opcode == VALUE_TYPE_FLOAT) {
        double b =
            right.opcode == VALUE_TYPE_FLOAT ? (double)right.floatValue : (double)valueRaw(right);
        if (b == 0.0) {
            programFatalError("Division (DIV) by zero");
            return;
        }
        programPushDouble(program, (double)left.floatValue / b);
    } else {
        programBadOperands(left, right, "/");
    }
}

static void opModulo(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    if (left.opcode == VALUE_TYPE_FLOAT) {
        programFatalError("Trying to MOD a float");
        return;
    }
    if (left.opcode != VALUE_TYPE_INT) {
        programBadOperands(left, right, "%");
        return;
    }
    if (right.opcode == VALUE_TYPE_FLOAT) {
        programFatalError("Trying to MOD with a float");
        return;
    }
    int b = valueRaw(right);
    if (b == 0) {
        programFatalError("Division (MOD) by zero");
        return;
    }
    programStackPushInteger(program, b == -1 ? 0 : left.integerValue % b);
}

enum BitwiseOperator {
    BITWISE_AND,
    BITWISE_OR,
    BITWISE_XOR,
};

static void programBitwise(Program *program, BitwiseOperator op)
{
    static const char *const names[] = { "&", "|", "^" };
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);
    if (!valueIsNumber(left)) {
        programBadOperands(left, right, names[op]);
        return;
    }

    int a = valueTruncated(left);
    int b = valueTruncated(right);
    switch (op) {
        case BITWISE_AND:
            programStackPushInteger(program, a & b);
            break;
        case BITWISE_OR:
            programStackPushInteger(program, a | b);
            break;
        case BITWISE_XOR:
            programStackPushInteger(program, a ^ b);
            break;
    }
}

static void opBitwiseOperatorAnd(Program *program)
{
    programBitwise(program, BITWISE_AND);
}

static void opBitwiseOperatorOr(Program *program)
{
    programBitwise(program, BITWISE_OR);
}

static void opBitwiseOperatorXor(Program *program)
{
    programBitwise(program, BITWISE_XOR);
}

static void opBitwiseOperatorNot(Program *program)
{
    programStackPushInteger(program, ~programStackPopInteger(program));
}

static void opLogicalOperatorAnd(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);
    programStackPushInteger(program, valueIsTrue(left) && valueIsTrue(right) ? 1 : 0);
}

static void opLogicalOperatorOr(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);
    programStackPushInteger(program, valueIsTrue(left) || valueIsTrue(right) ? 1 : 0);
}

// The payload, whatever the tag: a float -0.0 is not 0.
static void opLogicalOperatorNot(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    bool zero =
        value.opcode == VALUE_TYPE_PTR ? valuePointer(value) == nullptr : value.integerValue == 0;
    programStackPushInteger(program, zero ? 1 : 0);
}

static void opFloor(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode == VALUE_TYPE_FLOAT) {
        programStackPushInteger(program, value.asInt());
    } else if (value.opcode == VALUE_TYPE_STRING) {
        programFatalError("Invalid arg given to floor()");
    } else {
        programStackPushValue(program, value);
    }
}

static void opUnaryMinus(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode == VALUE_TYPE_INT) {
        programStackPushInteger(program, (int)(0u - (uint32_t)value.integerValue));
    } else if (value.opcode == VALUE_TYPE_FLOAT) {
        programStackPushFloat(program, -value.floatValue);
    } else {
        programFatalError("Invalid arg given to NEG");
    }
}

enum CompareOperator {
    COMPARE_EQUAL,
    COMPARE_NOT_EQUAL,
    COMPARE_LESS_EQUAL,
    COMPARE_GREATER_EQUAL,
    COMPARE_LESS,
    COMPARE_GREATER,
};

// order: negative, zero or positive; unordered pairs (a NaN, or a pointer against a float or a
// string) answer 0 to everything but !=.
static int compareResult(CompareOperator op, int order, bool unordered)
{
    if (unordered) {
        return op == COMPARE_NOT_EQUAL ? 1 : 0;
    }
    switch (op) {
        case COMPARE_EQUAL:
            return order == 0;
        case COMPARE_NOT_EQUAL:
            return order != 0;
        case COMPARE_LESS_EQUAL:
            return order <= 0;
        case COMPARE_GREATER_EQUAL:
            return order >= 0;
        case COMPARE_LESS:
            return order < 0;
        case COMPARE_GREATER:
            return order > 0;
    }
    return 0;
}

template <typename T> static int compareOrder(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Pointers and ints compare as unsigned payloads, the int's 32 bits zero-extended.
static uintptr_t valueAddress(const ProgramValue &value)
{
    return value.opcode == VALUE_TYPE_PTR ? (uintptr_t)valuePointer(value)
                                          : (uintptr_t)(uint32_t)value.integerValue;
}

static void programCompare(Program *program, CompareOperator op)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);

    int order = 0;
    bool unordered = false;
    if (left.opcode == VALUE_TYPE_INT && right.opcode == VALUE_TYPE_INT) {
        order = compareOrder(left.integerValue, right.integerValue);
    } else if (valueIsNumber(left) && valueIsNumber(right)) {
        // Doubles hold every int and float exactly.
        double a =
            left.opcode == VALUE_TYPE_INT ? (double)left.integerValue : (double)left.floatValue;
        double b =
            right.opcode == VALUE_TYPE_INT ? (double)right.integerValue : (double)right.floatValue;
        unordered = isnan(a) || isnan(b);
        order = compareOrder(a, b);
    } else if ((left.isString() || valueIsNumber(left))
        && (right.isString() || valueIsNumber(right))) {
        char leftNumber[80];
        char rightNumber[80];
        const char *a = leftNumber;
        const char *b = rightNumber;
        if (left.isString()) {
            a = programGetString(program, left.opcode, left.integerValue);
        } else {
            valueFormat(left, leftNumber, sizeof(leftNumber));
        }
        if (right.isString()) {
            b = programGetString(program, right.opcode, right.integerValue);
        } else {
            valueFormat(right, rightNumber, sizeof(rightNumber));
        }
        order = strcmp(a, b);
    } else if ((left.opcode == VALUE_TYPE_PTR || left.opcode == VALUE_TYPE_INT)
        && (right.opcode == VALUE_TYPE_PTR || right.opcode == VALUE_TYPE_INT)) {
        order = compareOrder(valueAddress(left), valueAddress(right));
    } else {
        unordered = true;
    }

    programStackPushInteger(program, compareResult(op, order, unordered));
}

static void opConditionalOperatorEqual(Program *program)
{
    programCompare(program, COMPARE_EQUAL);
}

static void opConditionalOperatorNotEqual(Program *program)
{
    programCompare(program, COMPARE_NOT_EQUAL);
}

static void opConditionalOperatorLessThanEquals(Program *program)
{
    programCompare(program, COMPARE_LESS_EQUAL);
}

static void opConditionalOperatorGreaterThanEquals(Program *program)
{
    programCompare(program, COMPARE_GREATER_EQUAL);
}

static void opConditionalOperatorLessThan(Program *program)
{
    programCompare(program, COMPARE_LESS);
}

static void opConditionalOperatorGreaterThan(Program *program)
{
    programCompare(program, COMPARE_GREATER);
}

// ---- Execution

static void interpreterUpdateFastCase(int slot, OpcodeHandler *handler);

void interpreterRegisterOpcode(int opcode, OpcodeHandler *handler)
{
    int index = opcode & 0x3FFF;
    if (index >= OPCODE_MAX_COUNT) {
        printf("Too many opcodes!\n");
        fflush(stdout);
        fatalExit(1, "Too many opcodes!");
    }
    gInterpreterOpcodeHandlers[index] = handler;
    interpreterUpdateFastCase(index, handler);
    gInterpreterHandlerEpoch++;
    keptTranslationsClear();  // none would match again
}

OpcodeHandler *interpreterGetOpcodeHandler(int opcode)
{
    return gInterpreterOpcodeHandlers[opcode & 0x3FF];
}

// ---- Dispatch
//
// Most steps run in a burst that keeps the instruction pointer, the flags word and the top of
// the value stack in locals. The commonest core opcodes are done right there for as long as
// their slots hold the core handlers, on values that hold no string reference; everything else
// goes to the registered handler with the program's state written back first, and the burst
// ends whenever a handler changes the low half of the flags or ends the program, so that the
// slice loop deals with stops, waits and critical sections exactly as for a single step.

enum FastCase : uint8_t {
    FAST_NONE,
    FAST_NOOP,
    FAST_PUSH,
    FAST_JUMP,
    FAST_SWAP,
    FAST_POP,
    FAST_DUPLICATE,
    FAST_IF,
    FAST_WHILE,
    FAST_STORE,
    FAST_FETCH,
    FAST_STORE_GLOBAL,
    FAST_FETCH_GLOBAL,
    FAST_EQUAL,
    FAST_NOT_EQUAL,
    FAST_LESS_EQUAL,
    FAST_GREATER_EQUAL,
    FAST_LESS,
    FAST_GREATER,
    FAST_ADD,
    FAST_SUBTRACT,
    FAST_MULTIPLY,
    FAST_PUSH_BASE,
    FAST_POP_BASE,
    FAST_POP_RETURN,
    FAST_D_TO_A,
    FAST_A_TO_D,
    FAST_CALL,
    FAST_SWAP_RETURN,
    FAST_POP_TO_BASE,
    FAST_CASE_COUNT,
};

static OpcodeHandler *gCoreOpcodeHandlers[CORE_OPCODE_COUNT];
// By whole opcode, so that the dispatch needs no masking: the 32 opcodes of a slot share its
// case, and opcodes without the top bit stay FAST_NONE for the handler path to refuse.
static uint8_t gInterpreterFastCases[0x10000];

static FastCase interpreterFastCaseOf(int slot)
{
    switch (slot) {
        case 0x00:
            return FAST_NOOP;
        case 0x01:
            return FAST_PUSH;
        case 0x04:
            return FAST_JUMP;
        case 0x12:
            return FAST_FETCH_GLOBAL;
        case 0x13:
            return FAST_STORE_GLOBAL;
        case 0x18:
            return FAST_SWAP;
        case 0x1A:
            return FAST_POP;
        case 0x1B:
            return FAST_DUPLICATE;
        case 0x2F:
            return FAST_IF;
        case 0x30:
            return FAST_WHILE;
        case 0x31:
            return FAST_STORE;
        case 0x32:
            return FAST_FETCH;
        case 0x33:
            return FAST_EQUAL;
        case 0x34:
            return FAST_NOT_EQUAL;
        case 0x35:
            return FAST_LESS_EQUAL;
        case 0x36:
            return FAST_GREATER_EQUAL;
        case 0x37:
            return FAST_LESS;
        case 0x38:
            return FAST_GREATER;
        case 0x39:
            return FAST_ADD;
        case 0x3A:
            return FAST_SUBTRACT;
        case 0x3B:
            return FAST_MULTIPLY;
        case 0x2B:
            return FAST_PUSH_BASE;
        case 0x29:
            return FAST_POP_BASE;
        case 0x1C:
            return FAST_POP_RETURN;
        case 0x0D:
            return FAST_D_TO_A;
        case 0x0C:
            return FAST_A_TO_D;
        case 0x05:
            return FAST_CALL;
        case 0x19:
            return FAST_SWAP_RETURN;
        case 0x2A:
            return FAST_POP_TO_BASE;
        default:
            return FAST_NONE;
    }
}

static void interpreterUpdateFastCase(int slot, OpcodeHandler *handler)
{
    bool core =
        slot < CORE_OPCODE_COUNT && handler != nullptr && handler == gCoreOpcodeHandlers[slot];
    FastCase fastCase = core ? interpreterFastCaseOf(slot) : FAST_NONE;
    for (unsigned int opcode = 0x8000 | slot; opcode <= 0xFFFF; opcode += 0x400) {
        // The other opcodes of the push slot go to the handler, which refuses them.
        bool refused = fastCase == FAST_PUSH && !opcodeIsLiteral(opcode);
        gInterpreterFastCases[opcode] = refused ? FAST_NONE : fastCase;
    }
}

// The machine state a burst keeps in locals.
// The frame base and the return stack are among them: a call and its return would otherwise
// pass them through memory, one after the other.
struct InterpretRegisters {
    unsigned int ip;
    unsigned int flags;
    ProgramValue *values;
    int count;
    int capacity;
    int frameBase;
    ProgramValue *returnValues;
    int returnCount;
    int returnCapacity;
};

static INTERPRETER_INLINE void interpretLoad(Program *program, InterpretRegisters &r)
{
    r.ip = (unsigned int)program->instructionPointer;
    r.flags = (unsigned int)program->flags;
    r.values = program->stack.values;
    r.count = program->stack.count;
    r.capacity = program->stack.capacity;
    r.frameBase = program->frameBase;
    r.returnValues = program->returnStack.values;
    r.returnCount = program->returnStack.count;
    r.returnCapacity = program->returnStack.capacity;
}

static INTERPRETER_INLINE void interpretStore(Program *program, const InterpretRegisters &r)
{
    program->instructionPointer = (int)r.ip;
    program->flags = (int)r.flags;
    program->stack.count = r.count;
    program->frameBase = r.frameBase;
    program->returnStack.count = r.returnCount;
}

static INTERPRETER_INLINE bool fastIsInt(const InterpretRegisters &r, int depth)
{
    return r.values[r.count - depth].opcode == VALUE_TYPE_INT;
}

// ProgramValue(value).
static INTERPRETER_INLINE void fastSetInt(ProgramValue *slot, int value)
{
    fastSetWords(slot, VALUE_TYPE_INT, (uint32_t)value);
}

// A new value for a slot that holds an int.
static INTERPRETER_INLINE void fastSetIntValue(ProgramValue *slot, int value)
{
    uint64_t payload = (uint32_t)value;
    memcpy((char *)(void *)slot + sizeof(uint64_t), &payload, sizeof(payload));
}

static INTERPRETER_INLINE bool fastIsPlain(const ProgramValue &value)
{
    return value.opcode != VALUE_TYPE_DYNAMIC_STRING;
}

// Sums that reach INT_MAX or pass INT_MIN become floats in the handler.
static INTERPRETER_INLINE bool fastAdd(int a, int b, int *result)
{
    if ((b > 0 && a >= INT_MAX - b) || (b < 0 && a < INT_MIN - b)) {
        return false;
    }
    *result = a + b;
    return true;
}

// The int form of the fast binary operators; false leaves the pair to the handler.
static INTERPRETER_INLINE bool fastBinary(FastCase op, int a, int b, int *result)
{
    switch (op) {
        case FAST_ADD:
            return fastAdd(a, b, result);
        case FAST_SUBTRACT:
            *result = (int)((uint32_t)a - (uint32_t)b);
            return true;
        case FAST_MULTIPLY:
            *result = (int)((uint32_t)a * (uint32_t)b);
            return true;
        case FAST_EQUAL:
            *result = a == b;
            return true;
        case FAST_NOT_EQUAL:
            *result = a != b;
            return true;
        case FAST_LESS_EQUAL:
            *result = a <= b;
            return true;
        case FAST_GREATER_EQUAL:
            *result = a >= b;
            return true;
        case FAST_LESS:
            *result = a < b;
            return true;
        case FAST_GREATER:
            *result = a > b;
            return true;
        default:
            return false;
    }
}

static bool fastIsBinary(int fastCase)
{
    return fastCase >= FAST_EQUAL && fastCase <= FAST_MULTIPLY;
}

// Int pairs, the result in the left operand's slot. False leaves everything to the handler.
static INTERPRETER_INLINE bool fastIntPair(InterpretRegisters &r, FastCase op)
{
    if (r.count < 2 || !fastIsInt(r, 1) || !fastIsInt(r, 2)) {
        return false;
    }
    ProgramValue *left = &r.values[r.count - 2];
    int result;
    if (!fastBinary(op, left->integerValue, r.values[r.count - 1].integerValue, &result)) {
        return false;
    }
    fastSetIntValue(left, result);
    r.count--;
    return true;
}

// Copies a variable over the index on top of the stack.
static INTERPRETER_INLINE bool fastFetch(InterpretRegisters &r, int base)
{
    if (r.count < 1 || !fastIsInt(r, 1)) {
        return false;
    }
    int64_t position = (int64_t)base + r.values[r.count - 1].integerValue;
    if (position < 0 || position >= r.count - 1 || !fastIsPlain(r.values[position])) {
        return false;
    }
    fastCopy(&r.values[r.count - 1], &r.values[position]);
    return true;
}

static INTERPRETER_INLINE bool fastStore(InterpretRegisters &r, int base)
{
    if (r.count < 2 || !fastIsInt(r, 1) || !fastIsPlain(r.values[r.count - 2])) {
        return false;
    }
    int64_t position = (int64_t)base + r.values[r.count - 1].integerValue;
    if (position < 0 || position >= r.count - 2 || !fastIsPlain(r.values[position])) {
        return false;
    }
    fastCopy(&r.values[position], &r.values[r.count - 2]);
    r.count -= 2;
    return true;
}

// The frame from frameBase to the top holds no string reference, so it can go in one step.
static INTERPRETER_INLINE bool fastFrameIsPlain(const InterpretRegisters &r, int frameBase)
{
    if ((unsigned int)frameBase > (unsigned int)r.count) {
        return false;
    }
    for (int index = frameBase; index < r.count; index++) {
        if (!fastIsPlain(r.values[index])) {
            return false;
        }
    }
    return true;
}

// The frame base to the return stack (which has room), and the new frame holding the arguments.
static INTERPRETER_INLINE void fastPushBase(InterpretRegisters &r, int arguments)
{
    fastSetInt(&r.returnValues[r.returnCount++], r.frameBase);
    r.frameBase = (int)((unsigned int)r.count - (unsigned int)arguments);
}

// A local procedure that a call enters directly: neither imported nor critical.
static INTERPRETER_INLINE bool fastCallEnters(Program *program, int index)
{
    if (index < 0 || index >= program->procedureCount) {
        return false;
    }
    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    return (flags & (PROCEDURE_FLAG_IMPORTED | PROCEDURE_FLAG_CRITICAL)) == 0;
}

// ---- Translated code
//
// A program's code is translated lazily, at the first step at each offset, into ops that the
// burst runs without decoding: literals read, the core cases resolved, and common groups of
// instructions fused into one op. Ops are found by their .int offset, so a jump into the middle
// of a group finds the op translated there. A group runs whole only when the slice's budget
// covers all its parts and its operands take the fast path; otherwise its first instruction runs
// alone, exactly as the plain decoder would run it. Registering a handler drops every
// translation (the core cases may no longer hold), and so does writing over translated bytes.

enum TranslatedKind : uint8_t {
    // Below TRANSLATED_FIRST_GROUP the kinds are the FastCase of one instruction.
    TRANSLATED_LITERAL = FAST_CASE_COUNT,  // a push whose literal is read already
    TRANSLATED_FIRST_GROUP,
    // [address] a b operator [sink]: one kind per operand and sink form (see expressionKind)
    TRANSLATED_EXPRESSION = TRANSLATED_FIRST_GROUP,
    TRANSLATED_FETCH_VARIABLE = TRANSLATED_EXPRESSION + 3 * 3 * 7,  // push index, fetch
    TRANSLATED_STORE_VARIABLE,                                      // push index, store
    TRANSLATED_JUMP,                                                // push address, jump
    TRANSLATED_POP_JUMP,                                            // pop, push address, jump
    TRANSLATED_CONSTANT_OPERATOR,                                   // push int, operator
    TRANSLATED_INCREMENT,      // a variable plus or minus a constant, stored back into it
    TRANSLATED_CALL,           // push count, push index, call
    TRANSLATED_SAVE_AND_CALL,  // push address, value to return stack, then a call as above
    // the same with the arguments pushed before the count: kinds apart, so that the calls
    // without any keep the registers of the dispatch
    TRANSLATED_CALL_ARGUMENTS,
    TRANSLATED_SAVE_AND_CALL_ARGUMENTS,
    TRANSLATED_PUSH_RETURN,  // push address, value to return stack
    TRANSLATED_RETURN,       // pop to base, pop base, pop return
    // [a value] value to return stack, pop to base, swap, pop base, back, return
    TRANSLATED_RETURN_VALUE,
    // x = f(...), a saving call linked to a body that only returns a value of its arguments and
    // constants, and to the store after it: see leafStoreFits
    TRANSLATED_LEAF_STORE,
    // an expression with an indexed operand: one kind per sink, the operands' forms read as it runs
    TRANSLATED_EXPRESSION_ANY,
    TRANSLATED_EXPRESSION_ANY_END = TRANSLATED_EXPRESSION_ANY + 6,
    // A loop's back edge (a jump to a constant address, [popping the top first]) and the test of
    // the while loop there, in one of the two forms below (see loopKind): per operand form of the
    // test, then latches (an increment before the back edge) per form of the variable too, then
    // counters (a latch whose test compares its own variable, the way a counted loop is
    // compiled) per form of the variable and of the bound and per comparison (see counterKind).
    TRANSLATED_LOOP,
    TRANSLATED_KIND_COUNT = TRANSLATED_LOOP + 2 * (3 * 3 + 2 * 3 * 3 + 2 * 3 * 6),
};

// How a loop's turn keeps its exit address: pushed by the test and popped by the back edge, or
// pushed once before the loop and left on the stack by both.
enum LoopForm : uint8_t {
    LOOP_FORM_EXIT_AT_TEST,
    LOOP_FORM_EXIT_ON_STACK,
};

static constexpr int LOOP_FORM_KINDS = 3 * 3 + 2 * 3 * 3 + 2 * 3 * 6;

enum TranslatedOperand : uint8_t {
    OPERAND_CONSTANT,
    OPERAND_LOCAL,
    OPERAND_GLOBAL,
    OPERAND_INDEXED_LOCAL,  // push k, fetch, fetch: the local whose index local k holds
    OPERAND_ANY,            // of a kind: the forms are the op's own
};

enum TranslatedSink : uint8_t {
    SINK_PUSH,
    SINK_STORE_LOCAL,
    SINK_STORE_GLOBAL,
    SINK_IF,
    SINK_WHILE,
    // the branch's address already on the stack, below the operands
    SINK_IF_STACK,
    SINK_WHILE_STACK,
    SINK_COUNT,
};

static_assert(TRANSLATED_EXPRESSION_ANY_END - TRANSLATED_EXPRESSION_ANY + 1 == SINK_COUNT);

// The answers of a comparison operator by order, so that a fused comparison needs no branch.
static uint8_t comparisonOrders(int fastCase)
{
    switch (fastCase) {
        case FAST_EQUAL:
            return 0b010;
        case FAST_NOT_EQUAL:
            return 0b101;
        case FAST_LESS_EQUAL:
            return 0b011;
        case FAST_GREATER_EQUAL:
            return 0b110;
        case FAST_LESS:
            return 0b001;
        case FAST_GREATER:
            return 0b100;
        default:
            return 0;
    }
}

static constexpr uint8_t expressionKind(int aOperand, int bOperand, int sink)
{
    if (aOperand > OPERAND_GLOBAL || bOperand > OPERAND_GLOBAL) {
        return (uint8_t)(TRANSLATED_EXPRESSION_ANY + sink);
    }
    return (uint8_t)(TRANSLATED_EXPRESSION + (aOperand * 3 + bOperand) * SINK_COUNT + sink);
}

// A latch's variable is a local or a global; a plain back edge has none.
static constexpr uint8_t loopKind(int form, bool latch, int eOperand, int aOperand, int bOperand)
{
    return (uint8_t)(TRANSLATED_LOOP + form * LOOP_FORM_KINDS
        + (latch ? 3 * 3 + ((eOperand - 1) * 3 + aOperand) * 3 + bOperand
                 : aOperand * 3 + bOperand));
}

// The variable is a local or a global; the comparison is the FastCase of one.
static constexpr uint8_t counterKind(int form, int eOperand, int bOperand, int comparison)
{
    return (uint8_t)(TRANSLATED_LOOP + form * LOOP_FORM_KINDS + 3 * 3 + 2 * 3 * 3
        + ((eOperand - 1) * 3 + bOperand) * 6 + (comparison - FAST_EQUAL));
}

// How a call op enters its body, known once its target is linked.
enum EntryForm : uint8_t {
    ENTRY_DISPATCHED,   // the body's first op runs by itself
    ENTRY_TAKES_FRAME,  // the body starts by taking its frame, which the call does
    // and then returns at once: the call runs the return too, knowing what it has just pushed
    ENTRY_RETURNS,
    ENTRY_RETURNS_VALUE,
};

struct TranslatedOp {
    uint8_t kind;
    uint8_t parts;        // instructions of the program it stands for
    uint16_t lastOpcode;  // what the flags' high half holds after it
    uint32_t next;        // the offset after it
    uint32_t single;      // its first instruction alone (itself when it is one instruction)
    int32_t a;            // operands: a literal, a variable index or an address
    int32_t b;
    int32_t c;
    int32_t d;
    uint8_t aOperand;
    uint8_t bOperand;
    uint8_t op;  // the FastCase of an operator
    uint8_t sink;
    uint8_t orders;    // a comparison's answers for less, equal and greater, bits 0-2
    uint8_t adjacent;  // the op at next is the one after this
    // A call's arguments pushed before its count (their values in e, high and delta, their forms
    // in aOperand, bOperand and eOperand); a returned value's source: 0 the top, 1 the operand a,
    // 2 the expression a b op, 3 the top two values combined by op.
    uint8_t arguments;
    uint8_t form;       // a loop's LoopForm; a call's CALL_ARGUMENT_EXPRESSION
    uint32_t nextOp;    // the op at next, 0 until first used
    uint32_t targetOp;  // the op at a constant branch's target, 0 until first used
    // An increment: the variable, in place, when it lies in [low, high]; the sum wraps.
    int32_t e;
    int32_t low;
    int32_t high;
    int32_t delta;
    uint8_t eOperand;
    uint8_t nextIsSelf;       // a loop whose body is its own back edge: the next op needs no load
    uint8_t entryTakesFrame;  // a call whose targetOp is its body's push base: an EntryForm
    uint8_t padding;
};

static_assert(sizeof(TranslatedOp) == 64, "an index becomes an address by a shift");
static_assert(TRANSLATED_KIND_COUNT <= 256, "a kind is a byte");

struct ProgramTranslation {
    uint32_t *index;  // by offset: its op, 0 when not translated yet
    std::vector<TranslatedOp> ops;
    uint64_t epoch;
    unsigned int low;  // the bytes the ops were read from
    unsigned int high;
    // The ranges decoded into ops within them, which the procedure table between the head and the
    // rest of the code is usually not.
    std::vector<std::pair<unsigned int, unsigned int>> read;
    // Changes whenever a procedure's body or the flags that keep a call from entering it do; a
    // call op that read them under the same value (in its low) need not read them again.
    uint32_t calls;
};

static INTERPRETER_INLINE bool fastOperator(const TranslatedOp *op, int a, int b, int *result)
{
    if (op->orders != 0) {
        int order = (a > b) - (a < b);
        *result = (op->orders >> (order + 1)) & 1;
        return true;
    }
    // Branches rather than a jump table: each fused op keeps to one operator.
    if (op->op == FAST_ADD) {
        return fastAdd(a, b, result);
    }
    if (op->op == FAST_SUBTRACT) {
        *result = (int)((uint32_t)a - (uint32_t)b);
    } else {
        *result = (int)((uint32_t)a * (uint32_t)b);
    }
    return true;
}

void interpreterSetReferenceDispatch(bool reference)
{
    gInterpreterReferenceDispatch = reference;
}

static void programTranslationFree(Program *program)
{
    ProgramTranslation *translation = program->translation;
    if (translation != nullptr) {
        free(translation->index);
        delete translation;
        program->translation = nullptr;
    }
}

// Ops read only the program's code, so writes elsewhere in the image keep them.
static void programTranslationTouch(Program *program, unsigned int offset, unsigned int size)
{
    ProgramTranslation *translation = program->translation;
    if (translation != nullptr && offset < translation->high && offset + size > translation->low) {
        programTranslationFree(program);
    }
}

static void programTranslationProcedureWrite(
    Program *program, ProcedureField field, uint32_t before, uint32_t after)
{
    ProgramTranslation *translation = program->translation;
    uint32_t watched = field == PROCEDURE_FIELD_BODY ? UINT32_MAX
        : field == PROCEDURE_FIELD_FLAGS
        ? (uint32_t)(PROCEDURE_FLAG_IMPORTED | PROCEDURE_FLAG_CRITICAL)
        : 0;
    if (translation != nullptr && ((before ^ after) & watched) != 0) {
        // 0 is never current, so that an op not yet run reads the table.
        translation->calls = translation->calls == UINT32_MAX ? 1 : translation->calls + 1;
    }
}

static void translationRead(ProgramTranslation *translation, unsigned int from, unsigned int to)
{
    translation->low = std::min(translation->low, from);
    translation->high = std::max(translation->high, to);
    std::vector<std::pair<unsigned int, unsigned int>> &read = translation->read;
    if (!read.empty() && read.back().second == from) {
        read.back().second = to;
    } else {
        read.emplace_back(from, to);
    }
}

// A load frees every program and creates them again from the same files, whose start procedures
// then run once: a freed program's translation is kept by its name for the next program of that
// name whose code bytes are the same.
struct KeptTranslation {
    std::string name;
    std::vector<std::pair<unsigned int, unsigned int>> read;  // the translation's, in order
    std::vector<unsigned char> code;                          // their bytes, one after another
    std::vector<std::pair<uint32_t, uint32_t>> offsets;       // the index's entries: offset, op
    std::vector<TranslatedOp> ops;
    uint64_t epoch;
    int dataSize;
    unsigned int low;
    unsigned int high;
    uint32_t calls;
};

// Bounds against a huge or hostile set of scripts; the oldest go first.
static constexpr size_t MAX_KEPT_TRANSLATIONS = 256;
static constexpr size_t MAX_KEPT_TRANSLATION_BYTES = 16u << 20;

static std::vector<KeptTranslation> gKeptTranslations;  // oldest first
static size_t gKeptTranslationBytes = 0;  // of the entries, up to MAX_KEPT_TRANSLATION_BYTES

static size_t keptTranslationBytes(const KeptTranslation &kept)
{
    return sizeof(kept) + kept.name.size() + kept.code.size()
        + kept.read.size() * sizeof(kept.read[0]) + kept.offsets.size() * sizeof(kept.offsets[0])
        + kept.ops.size() * sizeof(TranslatedOp);
}

static void keptTranslationsErase(size_t at)
{
    gKeptTranslationBytes -= keptTranslationBytes(gKeptTranslations[at]);
    gKeptTranslations.erase(gKeptTranslations.begin() + (ptrdiff_t)at);
}

static void keptTranslationsClear()
{
    gKeptTranslations.clear();
    gKeptTranslations.shrink_to_fit();
    gKeptTranslationBytes = 0;
}

static KeptTranslation *keptTranslationNamed(const char *name, size_t *at)
{
    for (size_t index = 0; index < gKeptTranslations.size(); index++) {
        if (gKeptTranslations[index].name == name) {
            *at = index;
            return &gKeptTranslations[index];
        }
    }
    return nullptr;
}

// Takes the translation of a program about to be freed.
static void programTranslationKeep(Program *program)
{
    ProgramTranslation *translation = program->translation;
    if (translation == nullptr || translation->epoch != gInterpreterHandlerEpoch
        || translation->low >= translation->high || program->name == nullptr) {
        return;
    }
    size_t at;
    if (keptTranslationNamed(program->name, &at) != nullptr) {
        keptTranslationsErase(at);
    }

    KeptTranslation kept;
    kept.name = program->name;
    kept.read = std::move(translation->read);
    std::sort(kept.read.begin(), kept.read.end());
    size_t merged = 0;
    for (const std::pair<unsigned int, unsigned int> &range : kept.read) {
        if (merged > 0 && range.first <= kept.read[merged - 1].second) {
            kept.read[merged - 1].second = std::max(kept.read[merged - 1].second, range.second);
        } else {
            kept.read[merged++] = range;
        }
    }
    kept.read.resize(merged);
    for (const std::pair<unsigned int, unsigned int> &range : kept.read) {
        kept.code.insert(
            kept.code.end(), program->data + range.first, program->data + range.second);
    }
    for (unsigned int offset = translation->low; offset < translation->high; offset++) {
        if (translation->index[offset] != 0) {
            kept.offsets.emplace_back(offset, translation->index[offset]);
        }
    }
    kept.ops = std::move(translation->ops);
    kept.epoch = translation->epoch;
    kept.dataSize = program->dataSize;
    kept.low = translation->low;
    kept.high = translation->high;
    kept.calls = translation->calls;
    size_t bytes = keptTranslationBytes(kept);
    if (bytes > MAX_KEPT_TRANSLATION_BYTES / 4) {
        return;
    }
    while (!gKeptTranslations.empty()
        && (gKeptTranslations.size() >= MAX_KEPT_TRANSLATIONS
            || gKeptTranslationBytes + bytes > MAX_KEPT_TRANSLATION_BYTES)) {
        keptTranslationsErase(0);
    }
    gKeptTranslations.push_back(std::move(kept));
    gKeptTranslationBytes += bytes;
}

// A calls value after the kept one that no op holds in its low, so that every call op reads the
// procedure table again: the new program's may differ from the one the links were made under.
static uint32_t keptTranslationFreshCalls(const KeptTranslation &kept)
{
    // Of the next ops.size() + 2 values one is neither held nor 0.
    uint32_t start = kept.calls + 1;
    std::vector<bool> held(kept.ops.size() + 2, false);
    for (const TranslatedOp &op : kept.ops) {
        uint32_t distance = (uint32_t)op.low - start;
        if (distance < held.size()) {
            held[distance] = true;
        }
    }
    for (size_t distance = 0;; distance++) {
        uint32_t calls = start + (uint32_t)distance;
        if (!held[distance] && calls != 0) {
            return calls;
        }
    }
}

// A copy of the kept translation of a program of this name, when it was read from the same bytes
// under the same handlers.
static ProgramTranslation *programTranslationReuse(Program *program)
{
    size_t at;
    const KeptTranslation *kept =
        program->name != nullptr ? keptTranslationNamed(program->name, &at) : nullptr;
    if (kept == nullptr || kept->epoch != gInterpreterHandlerEpoch
        || kept->dataSize != program->dataSize) {
        return nullptr;
    }
    const unsigned char *code = kept->code.data();
    for (const std::pair<unsigned int, unsigned int> &range : kept->read) {
        if (memcmp(program->data + range.first, code, range.second - range.first) != 0) {
            return nullptr;
        }
        code += range.second - range.first;
    }
    uint32_t *index = (uint32_t *)calloc((size_t)program->dataSize, sizeof(uint32_t));
    if (index == nullptr) {
        return nullptr;
    }
    for (const std::pair<uint32_t, uint32_t> &entry : kept->offsets) {
        index[entry.first] = entry.second;
    }
    ProgramTranslation *translation = new ProgramTranslation();
    translation->index = index;
    translation->ops = kept->ops;
    translation->epoch = kept->epoch;
    translation->low = kept->low;
    translation->high = kept->high;
    translation->read = kept->read;
    translation->calls = keptTranslationFreshCalls(*kept);
    return translation;
}

int programTranslatedOps(Program *program)
{
    return program->translation != nullptr ? (int)program->translation->ops.size() - 1 : 0;
}

static ProgramTranslation *programTranslationFor(Program *program)
{
    ProgramTranslation *translation = program->translation;
    if (translation != nullptr && translation->epoch == gInterpreterHandlerEpoch) {
        return translation;
    }
    programTranslationFree(program);

    translation = programTranslationReuse(program);
    if (translation != nullptr) {
        program->translation = translation;
        return translation;
    }
    translation = new ProgramTranslation();
    // Pages of the index that no step reaches are never touched.
    translation->index = (uint32_t *)calloc((size_t)program->dataSize, sizeof(uint32_t));
    if (translation->index == nullptr) {
        delete translation;
        return nullptr;
    }
    translation->ops.reserve(64);
    translation->ops.push_back(TranslatedOp {});
    translation->epoch = gInterpreterHandlerEpoch;
    translation->low = UINT_MAX;
    translation->high = 0;
    translation->calls = 1;
    program->translation = translation;
    return translation;
}

// One decoded instruction of the code.
struct DecodedInstruction {
    unsigned int offset;
    unsigned int next;
    uint16_t opcode;
    uint8_t fastCase;
    bool literal;  // a literal push that the fast case takes
    int value;
};

static bool decodeInstruction(Program *program, unsigned int offset, DecodedInstruction *decoded)
{
    if (offset > (unsigned int)(program->dataSize - 2)) {
        return false;
    }
    const unsigned char *data = program->data;
    decoded->offset = offset;
    decoded->opcode = (uint16_t)((data[offset] << 8) | data[offset + 1]);
    decoded->fastCase = gInterpreterFastCases[decoded->opcode];
    decoded->next = offset + 2;
    decoded->literal = false;
    decoded->value = 0;
    if (decoded->fastCase == FAST_PUSH) {
        if (offset + 2 > (unsigned int)(program->dataSize - 4)) {
            // Too close to the end: the handler refuses it.
            decoded->fastCase = FAST_NONE;
        } else {
            decoded->literal = true;
            decoded->value = (int)readBigEndian32(data + offset + 2);
            decoded->next = offset + 6;
        }
    }
    return true;
}

static bool decodedIsIntLiteral(const DecodedInstruction &decoded)
{
    return decoded.literal && decoded.opcode == VALUE_TYPE_INT;
}

// A variable read (push index, fetch) or an int literal at position p; its length in parts.
// An indexed local only where the caller takes it.
static int matchOperand(const DecodedInstruction *decoded, int count, int p, uint8_t *kind,
    int32_t *value, bool indexed = false)
{
    if (p >= count || !decodedIsIntLiteral(decoded[p])) {
        return 0;
    }
    *value = decoded[p].value;
    if (p + 1 < count && decoded[p + 1].fastCase == FAST_FETCH) {
        if (indexed && p + 2 < count && decoded[p + 2].fastCase == FAST_FETCH) {
            *kind = OPERAND_INDEXED_LOCAL;
            return 3;
        }
        *kind = OPERAND_LOCAL;
        return 2;
    }
    if (p + 1 < count && decoded[p + 1].fastCase == FAST_FETCH_GLOBAL) {
        *kind = OPERAND_GLOBAL;
        return 2;
    }
    *kind = OPERAND_CONSTANT;
    return 1;
}

static constexpr int RETURN_VALUE_PARTS = 6;

// The return of a value at position p: to the return stack, pop to base, swap, pop base, back,
// return.
static bool matchReturnValue(const DecodedInstruction *decoded, int count, int p)
{
    static const uint8_t parts[RETURN_VALUE_PARTS] = { FAST_D_TO_A, FAST_POP_TO_BASE,
        FAST_SWAP_RETURN, FAST_POP_BASE, FAST_A_TO_D, FAST_POP_RETURN };
    if (p + RETURN_VALUE_PARTS > count) {
        return false;
    }
    for (int index = 0; index < RETURN_VALUE_PARTS; index++) {
        if (decoded[p + index].fastCase != parts[index]) {
            return false;
        }
    }
    return true;
}

static constexpr int CALL_MAX_ARGUMENTS = 3;
static constexpr uint8_t CALL_ARGUMENT_EXPRESSION = 1;  // a call's form: see matchCall

// [push address, value to return stack] [up to three operands] push count, push index, call; its
// part count, 0 when the code is not of that shape. The operands are pushes of the arguments:
// the count and the index that follow them are literals too, so each number of operands is tried.
static int matchCall(const DecodedInstruction *decoded, int count, TranslatedOp *op)
{
    bool save = count >= 2 && decodedIsIntLiteral(decoded[0]) && decoded[1].fastCase == FAST_D_TO_A;
    int ends[CALL_MAX_ARGUMENTS + 1];
    ends[0] = save ? 2 : 0;
    int32_t *values[CALL_MAX_ARGUMENTS] = { &op->e, &op->high, &op->delta };
    uint8_t *forms[CALL_MAX_ARGUMENTS] = { &op->aOperand, &op->bOperand, &op->eOperand };
    int operands = 0;
    while (operands < CALL_MAX_ARGUMENTS) {
        int length =
            matchOperand(decoded, count, ends[operands], forms[operands], values[operands]);
        if (length == 0) {
            break;
        }
        ends[operands + 1] = ends[operands] + length;
        operands++;
    }
    // One argument that is an expression of two operands, as in f(n - 1): its operands where the
    // first two arguments' would be, its operator in op.
    if (operands >= 2) {
        int p = ends[2];
        if (p + 3 < count && fastIsBinary(decoded[p].fastCase)
            && decodedIsIntLiteral(decoded[p + 1]) && decodedIsIntLiteral(decoded[p + 2])
            && decoded[p + 3].fastCase == FAST_CALL) {
            op->kind = save ? TRANSLATED_SAVE_AND_CALL_ARGUMENTS : TRANSLATED_CALL_ARGUMENTS;
            op->d = save ? decoded[0].value : 0;
            op->arguments = 1;
            op->form = CALL_ARGUMENT_EXPRESSION;
            op->op = decoded[p].fastCase;
            op->orders = comparisonOrders(op->op);
            op->a = decoded[p + 1].value;
            op->b = decoded[p + 2].value;
            return p + 4;
        }
    }
    for (int arguments = operands; arguments >= 0; arguments--) {
        int p = ends[arguments];
        if (p + 2 < count && decodedIsIntLiteral(decoded[p]) && decodedIsIntLiteral(decoded[p + 1])
            && decoded[p + 2].fastCase == FAST_CALL) {
            op->kind = save
                ? (arguments != 0 ? TRANSLATED_SAVE_AND_CALL_ARGUMENTS : TRANSLATED_SAVE_AND_CALL)
                : (arguments != 0 ? TRANSLATED_CALL_ARGUMENTS : TRANSLATED_CALL);
            op->d = save ? decoded[0].value : 0;
            op->arguments = (uint8_t)arguments;
            op->a = decoded[p].value;
            op->b = decoded[p + 1].value;
            return p + 3;
        }
    }
    return 0;
}

// i = i + k in place: the values of i whose sum the fast add takes (see fastAdd), and the change,
// which wraps; a subtraction always wraps.
static void translateIncrement(TranslatedOp *op, int variable, uint8_t operand, int fastCase, int k)
{
    op->e = variable;
    op->eOperand = operand;
    op->low = INT_MIN;
    op->high = INT_MAX;
    if (fastCase == FAST_ADD) {
        op->delta = k;
        if (k > 0) {
            op->high = INT_MAX - k - 1;
        } else if (k < 0) {
            op->low = INT_MIN - k;
        }
    } else {
        op->delta = (int32_t)(0u - (uint32_t)k);
    }
}

// The longest group at the start of decoded; its part count, 0 when none.
static int matchGroup(const DecodedInstruction *decoded, int count, TranslatedOp *op)
{
    // [push address] a b operator [push index, store | if | while]
    {
        int p = 0;
        bool address = false;
        if (decodedIsIntLiteral(decoded[0])) {
            // Only a branch sink takes a leading address; try with it first.
            address = true;
            p = 1;
        }
        for (int attempt = 0; attempt < 2; attempt++) {
            int at = p;
            int aLength = matchOperand(decoded, count, at, &op->aOperand, &op->a, true);
            at += aLength;
            int bLength =
                aLength != 0 ? matchOperand(decoded, count, at, &op->bOperand, &op->b, true) : 0;
            at += bLength;
            if (bLength != 0 && at < count && fastIsBinary(decoded[at].fastCase)) {
                op->op = decoded[at].fastCase;
                op->orders = comparisonOrders(op->op);
                at++;
                if (address) {
                    if (at < count
                        && (decoded[at].fastCase == FAST_IF
                            || decoded[at].fastCase == FAST_WHILE)) {
                        op->sink = decoded[at].fastCase == FAST_IF ? SINK_IF : SINK_WHILE;
                        op->c = decoded[0].value;
                        op->kind = expressionKind(op->aOperand, op->bOperand, op->sink);
                        return at + 1;
                    }
                } else if (at < count
                    && (decoded[at].fastCase == FAST_IF || decoded[at].fastCase == FAST_WHILE)) {
                    // The address was pushed earlier, wherever that was.
                    op->sink = decoded[at].fastCase == FAST_IF ? SINK_IF_STACK : SINK_WHILE_STACK;
                    op->kind = expressionKind(op->aOperand, op->bOperand, op->sink);
                    return at + 1;
                } else if (matchReturnValue(decoded, count, at)) {
                    op->kind = TRANSLATED_RETURN_VALUE;
                    op->arguments = 2;
                    return at + RETURN_VALUE_PARTS;
                } else {
                    op->sink = SINK_PUSH;
                    if (at + 1 < count && decodedIsIntLiteral(decoded[at])
                        && (decoded[at + 1].fastCase == FAST_STORE
                            || decoded[at + 1].fastCase == FAST_STORE_GLOBAL)) {
                        op->sink = decoded[at + 1].fastCase == FAST_STORE ? SINK_STORE_LOCAL
                                                                          : SINK_STORE_GLOBAL;
                        op->c = decoded[at].value;
                        at += 2;
                    }
                    op->kind = expressionKind(op->aOperand, op->bOperand, op->sink);
                    // A variable changed by a constant in place: i = i + k.
                    bool sameVariable =
                        (op->aOperand == OPERAND_LOCAL && op->sink == SINK_STORE_LOCAL)
                        || (op->aOperand == OPERAND_GLOBAL && op->sink == SINK_STORE_GLOBAL);
                    if (sameVariable && op->a == op->c && op->bOperand == OPERAND_CONSTANT
                        && (op->op == FAST_ADD || op->op == FAST_SUBTRACT)) {
                        op->kind = TRANSLATED_INCREMENT;
                        translateIncrement(op, op->a, op->aOperand, op->op, op->b);
                    }
                    return at;
                }
            }
            if (!address) {
                break;
            }
            address = false;
            p = 0;
        }
    }

    int call = matchCall(decoded, count, op);
    if (call != 0) {
        return call;
    }
    // The top two values combined, then returned: return a + b.
    if (fastIsBinary(decoded[0].fastCase) && matchReturnValue(decoded, count, 1)) {
        op->kind = TRANSLATED_RETURN_VALUE;
        op->arguments = 3;
        op->op = decoded[0].fastCase;
        op->orders = comparisonOrders(op->op);
        return 1 + RETURN_VALUE_PARTS;
    }
    // A value returned: the top, or an operand pushed for it.
    for (int p = 0; p <= 1; p++) {
        int length = p == 0 ? 0 : matchOperand(decoded, count, 0, &op->aOperand, &op->a);
        if ((p == 0 || length != 0) && matchReturnValue(decoded, count, length)) {
            op->kind = TRANSLATED_RETURN_VALUE;
            op->arguments = (uint8_t)p;
            return length + RETURN_VALUE_PARTS;
        }
    }
    const DecodedInstruction &first = decoded[0];
    if (first.fastCase == FAST_POP && count >= 3 && decodedIsIntLiteral(decoded[1])
        && decoded[2].fastCase == FAST_JUMP) {
        op->kind = TRANSLATED_POP_JUMP;
        op->a = decoded[1].value;
        return 3;
    }
    if (first.fastCase == FAST_POP_TO_BASE && count >= 3 && decoded[1].fastCase == FAST_POP_BASE
        && decoded[2].fastCase == FAST_POP_RETURN) {
        op->kind = TRANSLATED_RETURN;
        return 3;
    }
    if (!decodedIsIntLiteral(first) || count < 2) {
        return 0;
    }
    op->a = first.value;
    const DecodedInstruction &second = decoded[1];
    switch (second.fastCase) {
        case FAST_FETCH:
        case FAST_FETCH_GLOBAL:
            op->kind = TRANSLATED_FETCH_VARIABLE;
            op->aOperand = second.fastCase == FAST_FETCH ? OPERAND_LOCAL : OPERAND_GLOBAL;
            return 2;
        case FAST_STORE:
        case FAST_STORE_GLOBAL:
            op->kind = TRANSLATED_STORE_VARIABLE;
            op->sink = second.fastCase == FAST_STORE ? SINK_STORE_LOCAL : SINK_STORE_GLOBAL;
            return 2;
        case FAST_JUMP:
            op->kind = TRANSLATED_JUMP;
            return 2;
        case FAST_D_TO_A:
            op->kind = TRANSLATED_PUSH_RETURN;
            return 2;
        default:
            if (fastIsBinary(second.fastCase)) {
                op->kind = TRANSLATED_CONSTANT_OPERATOR;
                op->op = second.fastCase;
                return 2;
            }
            return 0;
    }
}

static constexpr int TRANSLATE_WINDOW = 12;  // the longest group has 11 instructions

// Decodes up to TRANSLATE_WINDOW instructions from offset; how many.
static int decodeWindow(Program *program, unsigned int offset, DecodedInstruction *decoded)
{
    int count = 0;
    while (count < TRANSLATE_WINDOW && decodeInstruction(program, offset, &decoded[count])) {
        offset = decoded[count].next;
        count++;
    }
    return count;
}

// The window at offset, keeping what a window decoded before it already holds from there on: a
// run's windows overlap but for the op between them.
static int slideWindow(
    Program *program, unsigned int offset, DecodedInstruction *decoded, int count)
{
    int kept = 0;
    while (kept < count && decoded[kept].offset != offset) {
        kept++;
    }
    if (kept == count) {
        return decodeWindow(program, offset, decoded);
    }
    count -= kept;
    std::copy(decoded + kept, decoded + kept + count, decoded);
    while (count < TRANSLATE_WINDOW
        && decodeInstruction(program, decoded[count - 1].next, &decoded[count])) {
        count++;
    }
    return count;
}

// The back edge of a while loop at offset ([pop,] push top, jump) and the loop's test at top, a
// comparison and a while: the test goes into op, which goes on at the body or leaves at the exit.
// A back edge that pops goes with a test that pushes the exit address; one that does not, with a
// test that finds it on the stack. The parts it adds from offset on; 0 when the code is not of
// one of those shapes.
static int matchLoop(
    Program *program, ProgramTranslation *translation, unsigned int offset, TranslatedOp *op)
{
    DecodedInstruction edge[TRANSLATE_WINDOW];
    int edgeCount = decodeWindow(program, offset, edge);
    int pops = edgeCount >= 1 && edge[0].fastCase == FAST_POP ? 1 : 0;
    if (edgeCount < pops + 2 || !decodedIsIntLiteral(edge[pops])
        || edge[pops + 1].fastCase != FAST_JUMP) {
        return 0;
    }
    unsigned int top = (unsigned int)edge[pops].value;
    DecodedInstruction decoded[TRANSLATE_WINDOW];
    int count = decodeWindow(program, top, decoded);
    TranslatedOp test {};
    int parts = count > 0 ? matchGroup(decoded, count, &test) : 0;
    uint8_t sink = pops != 0 ? SINK_WHILE : SINK_WHILE_STACK;
    if (parts < 2 || test.kind < TRANSLATED_EXPRESSION || test.kind >= TRANSLATED_FETCH_VARIABLE
        || test.sink != sink || test.orders == 0) {
        return 0;
    }
    op->form = pops != 0 ? LOOP_FORM_EXIT_AT_TEST : LOOP_FORM_EXIT_ON_STACK;
    op->a = test.a;
    op->b = test.b;
    op->c = test.c;
    op->aOperand = test.aOperand;
    op->bOperand = test.bOperand;
    op->op = test.op;
    op->orders = test.orders;
    op->sink = sink;
    op->lastOpcode = decoded[parts - 1].opcode;
    op->next = decoded[parts - 1].next;
    // Its bytes lie in two places; writing over either must drop it.
    translationRead(translation, offset, edge[pops + 1].next);
    translationRead(translation, top, op->next);
    return pops + 2 + parts;
}

// The comparison with its operands swapped.
static uint8_t comparisonMirrored(uint8_t fastCase)
{
    switch (fastCase) {
        case FAST_LESS:
            return FAST_GREATER;
        case FAST_GREATER:
            return FAST_LESS;
        case FAST_LESS_EQUAL:
            return FAST_GREATER_EQUAL;
        case FAST_GREATER_EQUAL:
            return FAST_LESS_EQUAL;
        default:
            return fastCase;
    }
}

// A latch whose test reads its variable on one side only becomes a counter, the variable on the
// left; its bound goes in b and the increment's range in low and d.
static void translateCounter(TranslatedOp *loop)
{
    bool left = loop->aOperand == loop->eOperand && loop->a == loop->e;
    bool right = loop->bOperand == loop->eOperand && loop->b == loop->e;
    if (left == right) {
        return;
    }
    if (right) {
        std::swap(loop->a, loop->b);
        std::swap(loop->aOperand, loop->bOperand);
        loop->op = comparisonMirrored(loop->op);
        loop->orders = comparisonOrders(loop->op);
    }
    loop->d = (int32_t)((uint32_t)loop->high - (uint32_t)loop->low);
    loop->kind = counterKind(loop->form, loop->eOperand, loop->bOperand, loop->op);
}

// Whether straight-line code goes on after the op: not after a jump, a call or a return.
static bool translatedFallsThrough(uint8_t kind)
{
    switch (kind) {
        case TRANSLATED_JUMP:
        case TRANSLATED_POP_JUMP:
        case TRANSLATED_CALL:
        case TRANSLATED_SAVE_AND_CALL:
        case TRANSLATED_CALL_ARGUMENTS:
        case TRANSLATED_SAVE_AND_CALL_ARGUMENTS:
        case TRANSLATED_RETURN:
        case TRANSLATED_RETURN_VALUE:
        case TRANSLATED_LEAF_STORE:
        case FAST_JUMP:
        case FAST_CALL:
        case FAST_POP_RETURN:
            return false;
        default:
            return kind < TRANSLATED_LOOP || kind >= TRANSLATED_KIND_COUNT;
    }
}

static constexpr int TRANSLATE_RUN = 64;  // ops translated at once, in code order

// Translates the straight-line code from offset (in the code: the caller checked) up to a jump,
// a return or code translated before, and returns the first op's index. The run's ops lie side
// by side, so that each one's successor is the op after it; the ops of their first instructions
// alone come after the run.
static uint32_t translateAt(Program *program, ProgramTranslation *translation, unsigned int offset)
{
    std::vector<TranslatedOp> &ops = translation->ops;
    std::vector<TranslatedOp> singles;
    uint32_t first = (uint32_t)ops.size();
    unsigned int at = offset;
    DecodedInstruction decoded[TRANSLATE_WINDOW];
    int count = 0;
    for (int run = 0; run < TRANSLATE_RUN; run++) {
        count = slideWindow(program, at, decoded, count);

        TranslatedOp single {};
        const DecodedInstruction &head = decoded[0];
        single.kind = head.literal ? (uint8_t)TRANSLATED_LITERAL : head.fastCase;
        single.parts = 1;
        single.lastOpcode = head.opcode;
        single.next = head.next;
        single.a = head.value;

        uint32_t index = (uint32_t)ops.size();
        TranslatedOp group {};
        int parts = matchGroup(decoded, count, &group);
        if (parts > 1) {
            group.parts = (uint8_t)parts;
            group.lastOpcode = decoded[parts - 1].opcode;
            group.next = decoded[parts - 1].next;
            if (group.kind == TRANSLATED_INCREMENT || group.kind == TRANSLATED_POP_JUMP
                || group.kind == TRANSLATED_JUMP) {
                bool latch = group.kind == TRANSLATED_INCREMENT;
                TranslatedOp loop = group;
                int loopParts = matchLoop(program, translation, latch ? group.next : at, &loop);
                if (loopParts != 0) {
                    loop.kind =
                        loopKind(loop.form, latch, group.eOperand, loop.aOperand, loop.bOperand);
                    loop.parts = (uint8_t)((latch ? parts : 0) + loopParts);
                    if (latch) {
                        translateCounter(&loop);
                    }
                    group = loop;
                }
            }
            // Its single op's index is known once the run is done.
            group.single = (uint32_t)singles.size();
            singles.push_back(single);
            ops.push_back(group);
        } else {
            single.single = index;
            ops.push_back(single);
        }
        translation->index[at] = index;
        // A loop read the rest of its bytes itself.
        translationRead(translation, at, parts > 1 ? decoded[parts - 1].next : head.next);

        // The next op is laid right after this one only when the run goes on to translate it.
        unsigned int next = ops.back().next;
        if (run + 1 == TRANSLATE_RUN || !translatedFallsThrough(ops.back().kind)
            || next > (unsigned int)(program->dataSize - 2) || translation->index[next] != 0) {
            break;
        }
        ops.back().adjacent = 1;
        at = next;
    }

    uint32_t singlesBase = (uint32_t)ops.size();
    for (uint32_t index = first; index < singlesBase; index++) {
        if (ops[index].parts > 1) {
            uint32_t single = singlesBase + ops[index].single;
            ops[index].single = single;
        }
    }
    for (TranslatedOp &single : singles) {
        single.single = (uint32_t)ops.size();
        ops.push_back(single);
    }
    return first;
}

// The int slot of a variable operand below limit; null when there is none.
static INTERPRETER_INLINE ProgramValue *operandSlot(
    const InterpretRegisters &r, const Program *program, uint8_t kind, int32_t operand, int limit)
{
    int base = kind == OPERAND_LOCAL ? r.frameBase : program->globalBase;
    // Variables at or above limit are the group's own temporaries: the parts run one by one.
    int64_t position = (int64_t)base + operand;
    if ((uint64_t)position >= (uint64_t)(int64_t)limit
        || r.values[position].opcode != VALUE_TYPE_INT) {
        return nullptr;
    }
    return &r.values[position];
}

static INTERPRETER_INLINE bool operandValue(const InterpretRegisters &r, const Program *program,
    uint8_t kind, int32_t operand, int limit, int *value)
{
    if (kind == OPERAND_CONSTANT) {
        *value = operand;
        return true;
    }
    const ProgramValue *slot = operandSlot(r, program, kind, operand, limit);
    if (slot == nullptr) {
        return false;
    }
    *value = slot->integerValue;
    return true;
}

// As operandValue, for any form.
static INTERPRETER_INLINE bool operandValueAny(const InterpretRegisters &r, const Program *program,
    uint8_t kind, int32_t operand, int limit, int *value)
{
    if (kind == OPERAND_INDEXED_LOCAL) {
        const ProgramValue *index = operandSlot(r, program, OPERAND_LOCAL, operand, limit);
        return index != nullptr
            && operandValue(r, program, OPERAND_LOCAL, index->integerValue, limit, value);
    }
    return operandValue(r, program, kind, operand, limit, value);
}

// The slot of an increment's variable when the increment takes the fast path; null otherwise.
static INTERPRETER_INLINE ProgramValue *incrementSlot(
    const InterpretRegisters &r, const Program *program, const TranslatedOp *op, uint8_t kind)
{
    ProgramValue *slot = operandSlot(r, program, kind, op->e, r.count);
    if (slot == nullptr
        || (uint32_t)slot->integerValue - (uint32_t)op->low
            > (uint32_t)op->high - (uint32_t)op->low) {
        return nullptr;
    }
    return slot;
}

static INTERPRETER_INLINE int incrementRun(ProgramValue *slot, const TranslatedOp *op)
{
    int updated = (int)((uint32_t)slot->integerValue + (uint32_t)op->delta);
    fastSetIntValue(slot, updated);
    return updated;
}

// One of a call's arguments to its place above the top.
static INTERPRETER_INLINE bool callArgument(
    const InterpretRegisters &r, const Program *program, uint8_t form, int32_t value, int index)
{
    ProgramValue *to = &r.values[r.count + index];
    if (form == OPERAND_CONSTANT) {
        fastSetInt(to, value);
        return true;
    }
    int base = form == OPERAND_LOCAL ? r.frameBase : program->globalBase;
    int64_t position = (int64_t)base + value;
    if ((uint64_t)position >= (uint64_t)(int64_t)r.count || !fastIsPlain(r.values[position])) {
        return false;
    }
    fastCopy(to, &r.values[position]);
    return true;
}

// Writes a call's arguments above the top (which has room for them), where the call then pushes
// them; false when one is not a plain value below the top, which the parts then read themselves.
static INTERPRETER_INLINE bool callArguments(
    const InterpretRegisters &r, const Program *program, const TranslatedOp *op)
{
    if (op->form == CALL_ARGUMENT_EXPRESSION) {
        int a;
        int b;
        int result;
        if (!operandValue(r, program, op->aOperand, op->e, r.count, &a)
            || !operandValue(r, program, op->bOperand, op->high, r.count, &b)
            || !fastOperator(op, a, b, &result)) {
            return false;
        }
        fastSetInt(&r.values[r.count], result);
        return true;
    }
    // Unrolled, so that the forms and values stay in registers.
    return op->arguments < 1
        || (callArgument(r, program, op->aOperand, op->e, 0)
            && (op->arguments < 2
                || (callArgument(r, program, op->bOperand, op->high, 1)
                    && (op->arguments < 3
                        || callArgument(r, program, op->eOperand, op->delta, 2)))));
}

// The value a return op hands back: the top, an operand, or an expression's result; false when
// it is not taken fast, or when the frame does not hold the stack's top as the parts need it.
static INTERPRETER_INLINE bool returnedValue(const InterpretRegisters &r, const Program *program,
    const TranslatedOp *op, ProgramValue *value)
{
    int frameBase = r.frameBase;
    if (op->arguments == 3) {
        // The frame holds both operands, which the operator takes as ints.
        int result;
        if (frameBase < 0 || frameBase > r.count - 2 || !fastIsInt(r, 1) || !fastIsInt(r, 2)
            || !fastOperator(op, r.values[r.count - 2].integerValue,
                r.values[r.count - 1].integerValue, &result)) {
            return false;
        }
        fastSetInt(value, result);
        return true;
    }
    if (op->arguments == 0) {
        // The frame holds at least the value.
        if (frameBase >= r.count || frameBase < 0) {
            return false;
        }
        fastCopy(value, &r.values[r.count - 1]);
        return true;
    }
    // The value is pushed first; the operands of an expression too.
    if (frameBase > r.count || frameBase < 0 || r.count + op->arguments > r.capacity) {
        return false;
    }
    if (op->arguments == 1) {
        if (op->aOperand == OPERAND_CONSTANT) {
            fastSetInt(value, op->a);
            return true;
        }
        int base = op->aOperand == OPERAND_LOCAL ? frameBase : program->globalBase;
        int64_t position = (int64_t)base + op->a;
        if ((uint64_t)position >= (uint64_t)(int64_t)r.count || !fastIsPlain(r.values[position])) {
            return false;
        }
        fastCopy(value, &r.values[position]);
        return true;
    }
    int a;
    int b;
    int result;
    if (!operandValueAny(r, program, op->aOperand, op->a, r.count, &a)
        || !operandValueAny(r, program, op->bOperand, op->b, r.count, &b)
        || !fastOperator(op, a, b, &result)) {
        return false;
    }
    fastSetInt(value, result);
    return true;
}

// As returnedValue, for a return run by the call that took its frame, whose frame is known to lie
// in the stack and to hold no string reference: a constant or a local of it needs no checks.
static INTERPRETER_INLINE bool leafReturnedValue(InterpretRegisters &r, const Program *program,
    const TranslatedOp *back, int frameBase, ProgramValue *value)
{
    if (back->arguments == 1) {
        if (back->aOperand == OPERAND_CONSTANT) {
            fastSetInt(value, back->a);
            return true;
        }
        if (back->aOperand == OPERAND_LOCAL
            && (uint32_t)back->a < (uint32_t)(r.count - frameBase)) {
            fastCopy(value, &r.values[frameBase + back->a]);
            return true;
        }
    }
    int callerBase = r.frameBase;
    r.frameBase = frameBase;
    bool taken = returnedValue(r, program, back, value);
    r.frameBase = callerBase;
    return taken;
}

// Whether a call (its links made) runs as one step that stores what its body returns: the
// call saves its return address, its frame is just its arguments, the body takes the frame and
// returns a constant, an argument or an expression of those, and the op it returns to is a
// store. All of it is fixed while the call stays linked to that body.
static bool leafStoreFits(const TranslatedOp *ops, const TranslatedOp *call)
{
    if ((call->kind != TRANSLATED_SAVE_AND_CALL && call->kind != TRANSLATED_SAVE_AND_CALL_ARGUMENTS)
        || call->entryTakesFrame != ENTRY_RETURNS_VALUE || call->targetOp == 0 || call->nextOp == 0
        || call->a != (int32_t)call->arguments
        || ops[call->nextOp].kind != TRANSLATED_STORE_VARIABLE) {
        return false;
    }
    const TranslatedOp *back = &ops[call->targetOp + 1];
    auto ofFrame = [call](uint8_t form, int32_t local) {
        return form == OPERAND_CONSTANT
            || (form == OPERAND_LOCAL && (uint32_t)local < call->arguments);
    };
    return (back->arguments == 1 && ofFrame(back->aOperand, back->a))
        || (back->arguments == 2 && ofFrame(back->aOperand, back->a)
            && ofFrame(back->bOperand, back->b));
}

static void leafStoreUpgrade(TranslatedOp *ops, uint32_t call)
{
    if (leafStoreFits(ops, &ops[call])) {
        ops[call].kind = TRANSLATED_LEAF_STORE;
    }
}

// The value a leafStoreFits body returns, its frame being the arguments just written above the
// top: the checks are the return's own.
static INTERPRETER_INLINE bool leafFrameValue(
    const InterpretRegisters &r, const TranslatedOp *back, ProgramValue *value)
{
    const ProgramValue *frame = &r.values[r.count];
    if (back->arguments == 1) {
        if (back->aOperand == OPERAND_CONSTANT) {
            fastSetInt(value, back->a);
        } else {
            fastCopy(value, &frame[back->a]);
        }
        return true;
    }
    int a = back->a;
    int b = back->b;
    if (back->aOperand == OPERAND_LOCAL) {
        if (frame[a].opcode != VALUE_TYPE_INT) {
            return false;
        }
        a = frame[a].integerValue;
    }
    if (back->bOperand == OPERAND_LOCAL) {
        if (frame[b].opcode != VALUE_TYPE_INT) {
            return false;
        }
        b = frame[b].integerValue;
    }
    int result;
    if (!fastOperator(back, a, b, &result)) {
        return false;
    }
    fastSetInt(value, result);
    return true;
}

// [address] a b operator [sink]; false leaves it to the parts.
struct TranslatedOp;
static INTERPRETER_INLINE bool fastOperator(const TranslatedOp *op, int a, int b, int *result);

enum ExpressionResult {
    EXPRESSION_FAILED,  // the parts run one by one
    EXPRESSION_NEXT,
    EXPRESSION_TAKEN,   // a branch to the constant address
    EXPRESSION_JUMPED,  // a branch to an address from the stack
};

template <int kA, int kB, int kSink>
static INTERPRETER_INLINE ExpressionResult runExpression(
    InterpretRegisters &r, const Program *program, const TranslatedOp *op)
{
    constexpr bool branch = kSink == SINK_IF || kSink == SINK_WHILE;
    int base = r.count;
    // The operands' pushes, after the address's.
    if (base + (branch ? 1 : 0) + 2 > r.capacity) {
        return EXPRESSION_FAILED;
    }
    int a;
    int b;
    int result;
    // Of the kinds whose forms are the op's own, the forms are read as it runs.
    uint8_t aForm = kA == OPERAND_ANY ? op->aOperand : (uint8_t)kA;
    uint8_t bForm = kB == OPERAND_ANY ? op->bOperand : (uint8_t)kB;
    if (!operandValueAny(r, program, aForm, op->a, base, &a)
        || !operandValueAny(r, program, bForm, op->b, base, &b)
        || !fastOperator(op, a, b, &result)) {
        return EXPRESSION_FAILED;
    }
    if constexpr (kSink == SINK_PUSH) {
        fastSetInt(&r.values[r.count++], result);
        r.ip = op->next;
    } else if constexpr (kSink == SINK_STORE_LOCAL || kSink == SINK_STORE_GLOBAL) {
        int variableBase = kSink == SINK_STORE_LOCAL ? r.frameBase : program->globalBase;
        int64_t position = (int64_t)variableBase + op->c;
        if (position < 0 || position >= base || !fastIsPlain(r.values[position])) {
            return EXPRESSION_FAILED;
        }
        fastSetInt(&r.values[position], result);
        r.ip = op->next;
    } else if constexpr (kSink == SINK_IF_STACK || kSink == SINK_WHILE_STACK) {
        // An if pops the address either way, a while only when it leaves.
        if (kSink == SINK_WHILE_STACK && result != 0) {
            r.ip = op->next;
            return EXPRESSION_NEXT;
        }
        if (base < 1 || r.values[base - 1].opcode != VALUE_TYPE_INT) {
            return EXPRESSION_FAILED;
        }
        r.count = base - 1;
        if (result == 0) {
            r.ip = (unsigned int)r.values[base - 1].integerValue;
            return EXPRESSION_JUMPED;
        }
        r.ip = op->next;
    } else {
        if (result == 0) {
            r.ip = (unsigned int)op->c;
            return EXPRESSION_TAKEN;
        }
        if constexpr (kSink == SINK_WHILE) {
            fastSetInt(&r.values[r.count++], op->c);
        }
        r.ip = op->next;
    }
    return EXPRESSION_NEXT;
}

// A back edge that pops finds a top that holds no string reference, and the test pushes two values
// more; without the pop, the exit address lies on top.
template <int kForm>
static INTERPRETER_INLINE bool loopHasRoom(const InterpretRegisters &r, int base)
{
    if constexpr (kForm == LOOP_FORM_EXIT_AT_TEST) {
        return base >= 1 && base + 2 <= r.capacity && fastIsPlain(r.values[base - 1]);
    }
    return base >= 1 && base + 2 <= r.capacity;
}

// An exit address from the stack must be an int when the loop leaves; an increment's variable
// there will be one.
template <int kForm>
static INTERPRETER_INLINE bool loopExitIsInt(
    const InterpretRegisters &r, int base, const ProgramValue *variable)
{
    return kForm == LOOP_FORM_EXIT_AT_TEST || r.values[base - 1].opcode == VALUE_TYPE_INT
        || &r.values[base - 1] == variable;
}

// The test's answer: leave at the exit, or go on into the body.
template <int kForm>
static INTERPRETER_INLINE ExpressionResult loopAnswer(
    InterpretRegisters &r, const TranslatedOp *op, int base, bool goOn)
{
    if constexpr (kForm == LOOP_FORM_EXIT_ON_STACK) {
        if (!goOn) {
            r.count = base - 1;
            r.ip = (unsigned int)r.values[base - 1].integerValue;
            return EXPRESSION_JUMPED;
        }
        r.ip = op->next;
        return EXPRESSION_NEXT;
    }
    if (!goOn) {
        r.count = base - 1;
        r.ip = (unsigned int)op->c;
        return EXPRESSION_TAKEN;
    }
    // The popped top becomes the test's exit address, which stays for the body's end. Written as
    // tag and payload apart: what reads it next is the loop's own check of the tag alone, and
    // that read is quicker from a write of its own size.
    ProgramValue *top = &r.values[base - 1];
    top->opcode = VALUE_TYPE_INT;
    top->pointerValue = (void *)(uintptr_t)(uint32_t)op->c;
    r.ip = op->next;
    return EXPRESSION_NEXT;
}

// [increment] [pop,] push top, jump, then the test at top; every check is made before anything
// changes, so that a failure leaves it all to the parts.
template <int kForm, bool kLatch, int kE, int kA, int kB>
static INTERPRETER_INLINE ExpressionResult runLoop(
    InterpretRegisters &r, const Program *program, const TranslatedOp *op)
{
    int base = r.count;
    if (!loopHasRoom<kForm>(r, base)) {
        return EXPRESSION_FAILED;
    }
    ProgramValue *variable = nullptr;
    if constexpr (kLatch) {
        variable = incrementSlot(r, program, op, kE);
        if (variable == nullptr) {
            return EXPRESSION_FAILED;
        }
    }
    if (!loopExitIsInt<kForm>(r, base, variable)) {
        return EXPRESSION_FAILED;
    }
    // The test's operands lie below the stack as the test starts, the popped slot gone.
    int below = kForm == LOOP_FORM_EXIT_AT_TEST ? base - 1 : base;
    const ProgramValue *aSlot = nullptr;
    const ProgramValue *bSlot = nullptr;
    if constexpr (kA != OPERAND_CONSTANT) {
        aSlot = operandSlot(r, program, kA, op->a, below);
        if (aSlot == nullptr) {
            return EXPRESSION_FAILED;
        }
    }
    if constexpr (kB != OPERAND_CONSTANT) {
        bSlot = operandSlot(r, program, kB, op->b, below);
        if (bSlot == nullptr) {
            return EXPRESSION_FAILED;
        }
    }
    // Read before the increment's store, so that a test of its variable need not wait for it.
    int a = kA != OPERAND_CONSTANT ? aSlot->integerValue : op->a;
    int b = kB != OPERAND_CONSTANT ? bSlot->integerValue : op->b;
    if constexpr (kLatch) {
        int updated = incrementRun(variable, op);
        a = aSlot == variable ? updated : a;
        b = bSlot == variable ? updated : b;
    }
    int order = (a > b) - (a < b);
    return loopAnswer<kForm>(r, op, base, ((op->orders >> (order + 1)) & 1) != 0);
}

template <int kComparison> static INTERPRETER_INLINE bool compareInts(int a, int b)
{
    switch (kComparison) {
        case FAST_EQUAL:
            return a == b;
        case FAST_NOT_EQUAL:
            return a != b;
        case FAST_LESS_EQUAL:
            return a <= b;
        case FAST_GREATER_EQUAL:
            return a >= b;
        case FAST_LESS:
            return a < b;
        default:
            return a > b;
    }
}

// A latch and a test of its own variable, as runLoop with aSlot the variable.
template <int kForm, int kE, int kB, int kComparison>
static INTERPRETER_INLINE ExpressionResult runCounter(
    InterpretRegisters &r, const Program *program, const TranslatedOp *op)
{
    int base = r.count;
    if (!loopHasRoom<kForm>(r, base)) {
        return EXPRESSION_FAILED;
    }
    // As the test's operand the variable lies below the stack as the test starts.
    int below = kForm == LOOP_FORM_EXIT_AT_TEST ? base - 1 : base;
    ProgramValue *variable = operandSlot(r, program, kE, op->e, below);
    if (variable == nullptr
        || (uint32_t)variable->integerValue - (uint32_t)op->low > (uint32_t)op->d
        || !loopExitIsInt<kForm>(r, base, variable)) {
        return EXPRESSION_FAILED;
    }
    const ProgramValue *bSlot = nullptr;
    if constexpr (kB != OPERAND_CONSTANT) {
        bSlot = operandSlot(r, program, kB, op->b, below);
        if (bSlot == nullptr) {
            return EXPRESSION_FAILED;
        }
    }
    int updated = incrementRun(variable, op);
    // Read after the store: a local and a global can be the same slot.
    int b = kB != OPERAND_CONSTANT ? bSlot->integerValue : op->b;
    return loopAnswer<kForm>(r, op, base, compareInts<kComparison>(updated, b));
}

// The plain decoder: one instruction through its registered handler, nothing fast. Kept as the
// reference that the translated form is checked against.
static bool interpretReferenceStep(Program *program)
{
    unsigned int ip = (unsigned int)program->instructionPointer;
    if (ip > (unsigned int)(program->dataSize - 2)) {
        programFatalError("Instruction pointer %x outside the program.", ip);
        return false;
    }
    unsigned int opcode = (unsigned int)((program->data[ip] << 8) | program->data[ip + 1]);
    program->instructionPointer = (int)(ip + 2);
    program->flags = (int)(((unsigned int)program->flags & 0xFFFF) | (opcode << 16));
    if ((opcode & 0x8000) == 0) {
        programFatalError("Bad opcode %x %c %d.", opcode, opcode, opcode);
        return false;
    }
    OpcodeHandler *handler = gInterpreterOpcodeHandlers[opcode & 0x3FF];
    if (handler == nullptr) {
        programFatalError("Undefined opcode %x.", opcode);
        return false;
    }
    handler(program);
    return false;
}

// Every loop kind, for the dispatch table and the labels: plain back edges, then latches.
#define LOOP_CASES_FOR_B(CASE, F, L, E, A)                                                         \
    CASE(F, L, E, A, OPERAND_CONSTANT)                                                             \
    CASE(F, L, E, A, OPERAND_LOCAL) CASE(F, L, E, A, OPERAND_GLOBAL)
#define LOOP_CASES_FOR_A(CASE, F, L, E)                                                            \
    LOOP_CASES_FOR_B(CASE, F, L, E, OPERAND_CONSTANT)                                              \
    LOOP_CASES_FOR_B(CASE, F, L, E, OPERAND_LOCAL)                                                 \
    LOOP_CASES_FOR_B(CASE, F, L, E, OPERAND_GLOBAL)
#define LOOP_CASES_FOR_F(CASE, F)                                                                  \
    LOOP_CASES_FOR_A(CASE, F, false, OPERAND_LOCAL)                                                \
    LOOP_CASES_FOR_A(CASE, F, true, OPERAND_LOCAL)                                                 \
    LOOP_CASES_FOR_A(CASE, F, true, OPERAND_GLOBAL)
#define LOOP_CASES(CASE)                                                                           \
    LOOP_CASES_FOR_F(CASE, LOOP_FORM_EXIT_AT_TEST) LOOP_CASES_FOR_F(CASE, LOOP_FORM_EXIT_ON_STACK)
// Every counter kind.
#define COUNTER_CASES_FOR_B(CASE, F, E, B)                                                         \
    CASE(F, E, B, FAST_EQUAL)                                                                      \
    CASE(F, E, B, FAST_NOT_EQUAL)                                                                  \
    CASE(F, E, B, FAST_LESS_EQUAL)                                                                 \
    CASE(F, E, B, FAST_GREATER_EQUAL) CASE(F, E, B, FAST_LESS) CASE(F, E, B, FAST_GREATER)
#define COUNTER_CASES_FOR_E(CASE, F, E)                                                            \
    COUNTER_CASES_FOR_B(CASE, F, E, OPERAND_CONSTANT)                                              \
    COUNTER_CASES_FOR_B(CASE, F, E, OPERAND_LOCAL)                                                 \
    COUNTER_CASES_FOR_B(CASE, F, E, OPERAND_GLOBAL)
#define COUNTER_CASES_FOR_F(CASE, F)                                                               \
    COUNTER_CASES_FOR_E(CASE, F, OPERAND_LOCAL) COUNTER_CASES_FOR_E(CASE, F, OPERAND_GLOBAL)
#define COUNTER_CASES(CASE)                                                                        \
    COUNTER_CASES_FOR_F(CASE, LOOP_FORM_EXIT_AT_TEST)                                              \
    COUNTER_CASES_FOR_F(CASE, LOOP_FORM_EXIT_ON_STACK)

// The burst over translated code; counted steps use the slice's budget up.
template <bool counted>
static bool interpretTranslated(Program *program, ProgramTranslation *translation, int &count)
{
    const unsigned int codeLimit = (unsigned int)(program->dataSize - 2);
    InterpretRegisters r;
    interpretLoad(program, r);

    // The first step was counted by the caller; uncounted steps never use the budget up.
    int budget = counted ? count + 1 : 1;
    constexpr int cost = counted ? 1 : 0;
    const uint32_t *offsets = translation->index;
    TranslatedOp *ops = translation->ops.data();
    uint32_t linkFrom = 0;  // an op whose link waits for the op that slow_next finds
    const TranslatedOp *returnHintCall = nullptr;  // the last saving call
    uint32_t TranslatedOp::*linkField = nullptr;
    // The opcode goes into the flags' high half only when the state is written back.
    unsigned int opcode = r.flags >> 16;
    // Threaded dispatch: each op jumps to the next itself, so that the branch predictor keeps a
    // history per op kind.
    static const void *dispatchTable[TRANSLATED_KIND_COUNT];
    if (dispatchTable[0] == nullptr) {
        for (const void *&entry : dispatchTable) {
            entry = &&op_handler;
        }
        dispatchTable[TRANSLATED_FETCH_VARIABLE] = &&op_TRANSLATED_FETCH_VARIABLE;
        dispatchTable[TRANSLATED_STORE_VARIABLE] = &&op_TRANSLATED_STORE_VARIABLE;
        dispatchTable[TRANSLATED_JUMP] = &&op_TRANSLATED_JUMP;
        dispatchTable[TRANSLATED_POP_JUMP] = &&op_TRANSLATED_POP_JUMP;
        dispatchTable[TRANSLATED_CONSTANT_OPERATOR] = &&op_TRANSLATED_CONSTANT_OPERATOR;
        dispatchTable[TRANSLATED_INCREMENT] = &&op_TRANSLATED_INCREMENT;
        dispatchTable[TRANSLATED_CALL] = &&op_TRANSLATED_CALL;
        dispatchTable[TRANSLATED_SAVE_AND_CALL] = &&op_TRANSLATED_SAVE_AND_CALL;
        dispatchTable[TRANSLATED_CALL_ARGUMENTS] = &&op_TRANSLATED_CALL_ARGUMENTS;
        dispatchTable[TRANSLATED_SAVE_AND_CALL_ARGUMENTS] = &&op_TRANSLATED_SAVE_AND_CALL_ARGUMENTS;
        dispatchTable[TRANSLATED_PUSH_RETURN] = &&op_TRANSLATED_PUSH_RETURN;
        dispatchTable[TRANSLATED_RETURN] = &&op_TRANSLATED_RETURN;
        dispatchTable[TRANSLATED_RETURN_VALUE] = &&op_TRANSLATED_RETURN_VALUE;
        dispatchTable[TRANSLATED_LEAF_STORE] = &&op_TRANSLATED_LEAF_STORE;
#define LOOP_CASE(F, L, E, A, B)                                                                   \
    dispatchTable[loopKind(F, L, E, A, B)] = &&op_loop_##F##_##L##_##E##_##A##_##B;
        LOOP_CASES(LOOP_CASE)
#undef LOOP_CASE
#define COUNTER_CASE(F, E, B, C)                                                                   \
    dispatchTable[counterKind(F, E, B, C)] = &&op_counter_##F##_##E##_##B##_##C;
        COUNTER_CASES(COUNTER_CASE)
#undef COUNTER_CASE
        dispatchTable[TRANSLATED_LITERAL] = &&op_TRANSLATED_LITERAL;
        dispatchTable[FAST_NOOP] = &&op_FAST_NOOP;
        dispatchTable[FAST_JUMP] = &&op_FAST_JUMP;
        dispatchTable[FAST_SWAP] = &&op_FAST_SWAP;
        dispatchTable[FAST_POP] = &&op_FAST_POP;
        dispatchTable[FAST_DUPLICATE] = &&op_FAST_DUPLICATE;
        dispatchTable[FAST_IF] = &&op_FAST_IF;
        dispatchTable[FAST_WHILE] = &&op_FAST_WHILE;
        dispatchTable[FAST_STORE] = &&op_FAST_STORE;
        dispatchTable[FAST_FETCH] = &&op_FAST_FETCH;
        dispatchTable[FAST_STORE_GLOBAL] = &&op_FAST_STORE_GLOBAL;
        dispatchTable[FAST_FETCH_GLOBAL] = &&op_FAST_FETCH_GLOBAL;
        dispatchTable[FAST_EQUAL] = &&op_FAST_EQUAL;
        dispatchTable[FAST_NOT_EQUAL] = &&op_FAST_NOT_EQUAL;
        dispatchTable[FAST_LESS_EQUAL] = &&op_FAST_LESS_EQUAL;
        dispatchTable[FAST_GREATER_EQUAL] = &&op_FAST_GREATER_EQUAL;
        dispatchTable[FAST_LESS] = &&op_FAST_LESS;
        dispatchTable[FAST_GREATER] = &&op_FAST_GREATER;
        dispatchTable[FAST_ADD] = &&op_FAST_ADD;
        dispatchTable[FAST_SUBTRACT] = &&op_FAST_SUBTRACT;
        dispatchTable[FAST_MULTIPLY] = &&op_FAST_MULTIPLY;
        dispatchTable[FAST_PUSH_BASE] = &&op_FAST_PUSH_BASE;
        dispatchTable[FAST_POP_BASE] = &&op_FAST_POP_BASE;
        dispatchTable[FAST_POP_RETURN] = &&op_FAST_POP_RETURN;
        dispatchTable[FAST_D_TO_A] = &&op_FAST_D_TO_A;
        dispatchTable[FAST_A_TO_D] = &&op_FAST_A_TO_D;
        dispatchTable[FAST_SWAP_RETURN] = &&op_FAST_SWAP_RETURN;
        dispatchTable[FAST_POP_TO_BASE] = &&op_FAST_POP_TO_BASE;
        dispatchTable[FAST_CALL] = &&op_FAST_CALL;
#define EXPRESSION_CASE(A, B, S)                                                                   \
    dispatchTable[expressionKind(A, B, S)] = &&op_expression_##A##_##B##_##S;
#define EXPRESSION_CASES_FOR(A, B)                                                                 \
    EXPRESSION_CASE(A, B, SINK_PUSH)                                                               \
    EXPRESSION_CASE(A, B, SINK_STORE_LOCAL)                                                        \
    EXPRESSION_CASE(A, B, SINK_STORE_GLOBAL)                                                       \
    EXPRESSION_CASE(A, B, SINK_IF)                                                                 \
    EXPRESSION_CASE(A, B, SINK_WHILE)                                                              \
    EXPRESSION_CASE(A, B, SINK_IF_STACK)                                                           \
    EXPRESSION_CASE(A, B, SINK_WHILE_STACK)
#define EXPRESSION_CASES_FOR_A(A)                                                                  \
    EXPRESSION_CASES_FOR(A, OPERAND_CONSTANT)                                                      \
    EXPRESSION_CASES_FOR(A, OPERAND_LOCAL)                                                         \
    EXPRESSION_CASES_FOR(A, OPERAND_GLOBAL)
        EXPRESSION_CASES_FOR_A(OPERAND_CONSTANT)
        EXPRESSION_CASES_FOR_A(OPERAND_LOCAL)
        EXPRESSION_CASES_FOR_A(OPERAND_GLOBAL)
        EXPRESSION_CASES_FOR(OPERAND_ANY, OPERAND_ANY)
#undef EXPRESSION_CASES_FOR_A
#undef EXPRESSION_CASES_FOR
#undef EXPRESSION_CASE
    }
    const TranslatedOp *op;
    const TranslatedOp *last = nullptr;  // the op run last; its opcode is wanted only on leaving
    goto slow_next;

// Ops keep links to the ops that follow them (made on first use), so that the next op is one
// load away rather than found through its offset.
#define NEXT_LINK(field, adjacentCheck, selfCheck)                                                 \
    do {                                                                                           \
        COUNT_STEP();                                                                              \
        if (adjacentCheck && op->adjacent) {                                                       \
            op++;                                                                                  \
        } else if (selfCheck && op->nextIsSelf) {                                                  \
            /* a branch rather than a load, so that the next turn need not wait for one */         \
        } else {                                                                                   \
            uint32_t link = op->field;                                                             \
            if (link == 0) {                                                                       \
                linkFrom = (uint32_t)(op - ops);                                                   \
                linkField = &TranslatedOp::field;                                                  \
                goto slow_next;                                                                    \
            }                                                                                      \
            op = &ops[link];                                                                       \
        }                                                                                          \
        ENTER_OP();                                                                                \
    } while (0)
// The op just run is counted; then the next one runs if the budget covers it, or its first part.
#define COUNT_STEP()                                                                               \
    do {                                                                                           \
        if (counted) {                                                                             \
            budget -= op->parts;                                                                   \
        }                                                                                          \
        last = op;                                                                                 \
    } while (0)
#define ENTER_OP()                                                                                 \
    do {                                                                                           \
        if (counted && budget < 1) {                                                               \
            goto slow_next;                                                                        \
        }                                                                                          \
        if (counted && op->parts > budget) {                                                       \
            op = &ops[op->single];                                                                 \
        }                                                                                          \
        DISPATCH();                                                                                \
    } while (0)
#define NEXT_OP()     NEXT_LINK(nextOp, true, false)
#define NEXT_TARGET() NEXT_LINK(targetOp, false, false)
// The next op is wherever the instruction pointer went.
#define NEXT_IP()                                                                                  \
    do {                                                                                           \
        COUNT_STEP();                                                                              \
        if (r.ip <= codeLimit && offsets[r.ip] != 0 && (!counted || budget >= 1)) {                \
            op = &ops[offsets[r.ip]];                                                              \
            if (counted && op->parts > budget) {                                                   \
                op = &ops[op->single];                                                             \
            }                                                                                      \
            DISPATCH();                                                                            \
        }                                                                                          \
        goto slow_next;                                                                            \
    } while (0)
#define DISPATCH() goto *dispatchTable[op->kind]
// A return to where the last saving call said it would return.
#define NEXT_RETURN()                                                                              \
    do {                                                                                           \
        if (returnHintCall != nullptr && r.ip == (unsigned int)returnHintCall->d) {                \
            uint32_t link = returnHintCall->nextOp;                                                \
            if (link != 0) {                                                                       \
                COUNT_STEP();                                                                      \
                op = &ops[link];                                                                   \
                ENTER_OP();                                                                        \
            }                                                                                      \
            if (r.ip <= codeLimit) {                                                               \
                ops[returnHintCall - ops].nextOp = offsets[r.ip];                                  \
                leafStoreUpgrade(ops, (uint32_t)(returnHintCall - ops));                           \
            }                                                                                      \
        }                                                                                          \
        NEXT_IP();                                                                                 \
    } while (0)

slow_next:
    if (last != nullptr) {
        opcode = last->lastOpcode;
        last = nullptr;
    }
    if (budget < cost) {
        count = -1;
        r.flags = (r.flags & 0xFFFF) | (opcode << 16);
        interpretStore(program, r);
        return true;
    }
    if (r.ip > codeLimit) {
        r.flags = (r.flags & 0xFFFF) | (opcode << 16);
        interpretStore(program, r);
        programFatalError("Instruction pointer %x outside the program.", r.ip);
        return false;
    }
    {
        uint32_t at = offsets[r.ip];
        if (at == 0) {
            at = translateAt(program, translation, r.ip);
            ops = translation->ops.data();
            returnHintCall = nullptr;  // the ops may have moved
        }
        if (linkField != nullptr) {
            ops[linkFrom].*linkField = at;
            if (at == linkFrom && linkField == &TranslatedOp::nextOp) {
                ops[at].nextIsSelf = 1;
            }
            if (linkField == &TranslatedOp::targetOp && ops[at].kind == FAST_PUSH_BASE
                && ((ops[linkFrom].kind >= TRANSLATED_CALL
                        && ops[linkFrom].kind <= TRANSLATED_SAVE_AND_CALL_ARGUMENTS)
                    || ops[linkFrom].kind == TRANSLATED_LEAF_STORE)) {
                // The op after an adjacent one is fixed for the translation's life.
                uint8_t returns = ops[at].adjacent ? ops[at + 1].kind : 0;
                ops[linkFrom].entryTakesFrame = returns == TRANSLATED_RETURN ? ENTRY_RETURNS
                    : returns == TRANSLATED_RETURN_VALUE                     ? ENTRY_RETURNS_VALUE
                                                                             : ENTRY_TAKES_FRAME;
            }
            leafStoreUpgrade(ops, linkFrom);
            linkField = nullptr;
        }
        op = &ops[at];
        if (counted && op->parts > budget) {
            op = &ops[op->single];
        }
    }
    DISPATCH();

// A fused op that goes on, branches to its constant target, or leaves it to its first part.
#define FUSED_CASE(label, result, adjacentCheck)                                                   \
    label:                                                                                         \
    switch (result) {                                                                              \
        case EXPRESSION_NEXT:                                                                      \
            NEXT_LINK(nextOp, adjacentCheck, !adjacentCheck);                                      \
        case EXPRESSION_TAKEN:                                                                     \
            NEXT_TARGET();                                                                         \
        case EXPRESSION_JUMPED:                                                                    \
            NEXT_IP();                                                                             \
        default:                                                                                   \
            break;                                                                                 \
    }                                                                                              \
    op = &ops[op->single];                                                                         \
    DISPATCH();
#define EXPRESSION_CASE(A, B, S)                                                                   \
    FUSED_CASE(op_expression_##A##_##B##_##S, (runExpression<A, B, S>(r, program, op)), true)
#define EXPRESSION_CASES_FOR(A, B)                                                                 \
    EXPRESSION_CASE(A, B, SINK_PUSH)                                                               \
    EXPRESSION_CASE(A, B, SINK_STORE_LOCAL)                                                        \
    EXPRESSION_CASE(A, B, SINK_STORE_GLOBAL)                                                       \
    EXPRESSION_CASE(A, B, SINK_IF)                                                                 \
    EXPRESSION_CASE(A, B, SINK_WHILE)                                                              \
    EXPRESSION_CASE(A, B, SINK_IF_STACK)                                                           \
    EXPRESSION_CASE(A, B, SINK_WHILE_STACK)
#define EXPRESSION_CASES_FOR_A(A)                                                                  \
    EXPRESSION_CASES_FOR(A, OPERAND_CONSTANT)                                                      \
    EXPRESSION_CASES_FOR(A, OPERAND_LOCAL)                                                         \
    EXPRESSION_CASES_FOR(A, OPERAND_GLOBAL)
    EXPRESSION_CASES_FOR_A(OPERAND_CONSTANT)
    EXPRESSION_CASES_FOR_A(OPERAND_LOCAL)
    EXPRESSION_CASES_FOR_A(OPERAND_GLOBAL)
    EXPRESSION_CASES_FOR(OPERAND_ANY, OPERAND_ANY)
#undef EXPRESSION_CASES_FOR_A
#undef EXPRESSION_CASES_FOR
#undef EXPRESSION_CASE
op_TRANSLATED_FETCH_VARIABLE : {
    int base = op->aOperand == OPERAND_LOCAL ? r.frameBase : program->globalBase;
    int64_t position = (int64_t)base + op->a;
    if (r.count < r.capacity && position >= 0 && position < r.count
        && fastIsPlain(r.values[position])) {
        fastCopy(&r.values[r.count], &r.values[position]);
        r.count++;
        r.ip = op->next;
        NEXT_OP();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_STORE_VARIABLE : {
    int base = op->sink == SINK_STORE_LOCAL ? r.frameBase : program->globalBase;
    int64_t position = (int64_t)base + op->a;
    if (r.count >= 1 && r.count < r.capacity && fastIsPlain(r.values[r.count - 1]) && position >= 0
        && position < r.count - 1 && fastIsPlain(r.values[position])) {
        fastCopy(&r.values[position], &r.values[r.count - 1]);
        r.count--;
        r.ip = op->next;
        NEXT_OP();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_JUMP:
    if (r.count < r.capacity) {
        r.ip = (unsigned int)op->a;
        NEXT_TARGET();
    }
    op = &ops[op->single];
    DISPATCH();
op_TRANSLATED_POP_JUMP:
    if (r.count >= 1 && r.count <= r.capacity && fastIsPlain(r.values[r.count - 1])) {
        r.count--;
        r.ip = (unsigned int)op->a;
        NEXT_TARGET();
    }
    op = &ops[op->single];
    DISPATCH();
op_TRANSLATED_CONSTANT_OPERATOR : {
    int result;
    if (r.count >= 1 && r.count < r.capacity && fastIsInt(r, 1)
        && fastBinary((FastCase)op->op, r.values[r.count - 1].integerValue, op->a, &result)) {
        fastSetIntValue(&r.values[r.count - 1], result);
        r.ip = op->next;
        NEXT_OP();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_INCREMENT : {
    ProgramValue *slot = incrementSlot(r, program, op, op->eOperand);
    if (slot != nullptr && r.count + 2 <= r.capacity) {
        incrementRun(slot, op);
        r.ip = op->next;
        NEXT_OP();
    }
    op = &ops[op->single];
    DISPATCH();
}
// A loop's ops never lie next to their body's.
#define LOOP_CASE(F, L, E, A, B)                                                                   \
    FUSED_CASE(op_loop_##F##_##L##_##E##_##A##_##B, (runLoop<F, L, E, A, B>(r, program, op)), false)
    LOOP_CASES(LOOP_CASE)
#undef LOOP_CASE
#define COUNTER_CASE(F, E, B, C)                                                                   \
    FUSED_CASE(op_counter_##F##_##E##_##B##_##C, (runCounter<F, E, B, C>(r, program, op)), false)
    COUNTER_CASES(COUNTER_CASE)
#undef COUNTER_CASE
#undef FUSED_CASE
// x = f(...): the store that the call site goes on with takes the value returned to it (op the
// return, frame the frame base it left) here, as it would from the top, when the budget covers it
// too.
#define STORE_RETURNED(call, callerBase, frame, value)                                             \
    do {                                                                                           \
        uint32_t storeLink = (call)->nextOp;                                                       \
        if (storeLink != 0) {                                                                      \
            const TranslatedOp *after = &ops[storeLink];                                           \
            if (INTERPRETER_LIKELY(after->kind == TRANSLATED_STORE_VARIABLE                        \
                    && (!counted || budget >= op->parts + after->parts)                            \
                    && (frame) + 1 < r.capacity)) {                                                \
                int base = after->sink == SINK_STORE_LOCAL ? (callerBase) : program->globalBase;   \
                int64_t position = (int64_t)base + after->a;                                       \
                if (INTERPRETER_LIKELY(                                                            \
                        position >= 0 && position < (frame) && fastIsPlain(r.values[position]))) { \
                    fastCopy(&r.values[position], &(value));                                       \
                    r.count = (frame);                                                             \
                    if (counted) {                                                                 \
                        budget -= op->parts;                                                       \
                    }                                                                              \
                    op = after;                                                                    \
                    r.ip = op->next;                                                               \
                    NEXT_OP();                                                                     \
                }                                                                                  \
            }                                                                                      \
        }                                                                                          \
    } while (0)
// Back at a call's return address: its nextOp is the op there.
#define NEXT_AFTER_CALL(call)                                                                      \
    do {                                                                                           \
        COUNT_STEP();                                                                              \
        uint32_t link = (call)->nextOp;                                                            \
        if (link == 0) {                                                                           \
            linkFrom = (uint32_t)((call)-ops);                                                     \
            linkField = &TranslatedOp::nextOp;                                                     \
            goto slow_next;                                                                        \
        }                                                                                          \
        op = &ops[link];                                                                           \
        ENTER_OP();                                                                                \
    } while (0)
// A call (op, its arguments written) of a body that takes its frame and returns at once runs the
// return too. What the call would push onto the return stack the return pops again, so it is
// pushed only when the return cannot run here, and the return's checks of it hold already.
#define LEAF_CALL(save)                                                                            \
    {                                                                                              \
        const TranslatedOp *call = op;                                                             \
        const TranslatedOp *body = &ops[call->targetOp];                                           \
        const TranslatedOp *back = body + 1;                                                       \
        bool value = call->entryTakesFrame == ENTRY_RETURNS_VALUE;                                 \
        int callerBase = r.frameBase;                                                              \
        int frameBase = (int)((unsigned int)r.count - (unsigned int)call->a);                      \
        /* The return finds the return address (the call's or one pushed before) and the           \
           caller's frame base; a value goes on top of them for a moment. A frame of the           \
           arguments just written holds no string reference. */                                    \
        bool ownFrame = (uint32_t)call->a <= call->arguments;                                      \
        bool whole = (!counted || budget >= body->parts + back->parts)                             \
            && (save || (saved >= 1 && fastIsPlain(r.returnValues[saved - 1])))                    \
            && (!value || saved + (save ? 1 : 0) + 1 < r.returnCapacity)                           \
            && (ownFrame || fastFrameIsPlain(r, frameBase));                                       \
        ProgramValue returning;                                                                    \
        if (whole && value) {                                                                      \
            whole = leafReturnedValue(r, program, back, frameBase, &returning);                    \
        }                                                                                          \
        if (INTERPRETER_LIKELY(whole)) {                                                           \
            if (counted) {                                                                         \
                budget -= body->parts;                                                             \
            }                                                                                      \
            op = back;                                                                             \
            if (save) {                                                                            \
                r.ip = (unsigned int)call->d;                                                      \
            } else {                                                                               \
                r.ip = (unsigned int)r.returnValues[--r.returnCount].integerValue;                 \
            }                                                                                      \
            if (value) {                                                                           \
                if (save) {                                                                        \
                    STORE_RETURNED(call, callerBase, frameBase, returning);                        \
                }                                                                                  \
                fastCopy(&r.values[frameBase], &returning);                                        \
                r.count = frameBase + 1;                                                           \
            } else {                                                                               \
                r.count = frameBase;                                                               \
            }                                                                                      \
            if (save) {                                                                            \
                NEXT_AFTER_CALL(call);                                                             \
            }                                                                                      \
            NEXT_RETURN();                                                                         \
        }                                                                                          \
    }
// A saving call is noted, so that a return to where it said needs no look-up: the op there is
// its nextOp (no op follows a call), linked at the first such return.
#define CALL_CASE(label, save, withArguments)                                                      \
    label : {                                                                                      \
        int saved = r.returnCount;                                                                 \
        /* Compiled code: a known body that starts by taking its frame, which it takes here        \
           without a dispatch of its own. */                                                       \
        if (INTERPRETER_LIKELY(op->entryTakesFrame && (uint32_t)op->low == translation->calls      \
                && r.count + (withArguments ? op->arguments : 0) + 1 < r.capacity                  \
                && saved + (save ? 1 : 0) < r.returnCapacity && (!counted || budget > op->parts)   \
                && (!withArguments || callArguments(r, program, op)))) {                           \
            if (counted) {                                                                         \
                budget -= op->parts;                                                               \
            }                                                                                      \
            if (withArguments) {                                                                   \
                r.count += op->arguments;                                                          \
            }                                                                                      \
            if (op->entryTakesFrame >= ENTRY_RETURNS) {                                            \
                LEAF_CALL(save);                                                                   \
            }                                                                                      \
            if (save) {                                                                            \
                fastSetInt(&r.returnValues[saved++], op->d);                                       \
                returnHintCall = op;                                                               \
            }                                                                                      \
            r.returnCount = saved;                                                                 \
            /* The count stays for the callee's frame. */                                          \
            fastPushBase(r, op->a);                                                                \
            op = &ops[op->targetOp];                                                               \
            r.ip = op->next;                                                                       \
            NEXT_OP();                                                                             \
        }                                                                                          \
        bool known = (uint32_t)op->low == translation->calls;                                      \
        if (r.count + (withArguments ? op->arguments : 0) + 1 < r.capacity                         \
            && (!save || saved < r.returnCapacity) && (known || fastCallEnters(program, op->b))    \
            && (!withArguments || callArguments(r, program, op))) {                                \
            if (!known) {                                                                          \
                unsigned int body = programProcedureField(program, op->b, PROCEDURE_FIELD_BODY);   \
                /* The link holds while the table names the same body. */                          \
                if ((unsigned int)op->c != body) {                                                 \
                    ops[op - ops].c = (int)body;                                                   \
                    ops[op - ops].targetOp = 0;                                                    \
                    ops[op - ops].entryTakesFrame = ENTRY_DISPATCHED;                              \
                }                                                                                  \
                ops[op - ops].low = (int32_t)translation->calls;                                   \
            }                                                                                      \
            if (save) {                                                                            \
                fastSetInt(&r.returnValues[r.returnCount++], op->d);                               \
                returnHintCall = op;                                                               \
            }                                                                                      \
            /* The count stays for the callee's frame; the index goes to the call. */              \
            if (withArguments) {                                                                   \
                r.count += op->arguments;                                                          \
            }                                                                                      \
            fastSetInt(&r.values[r.count++], op->a);                                               \
            r.ip = (unsigned int)op->c;                                                            \
            NEXT_TARGET();                                                                         \
        }                                                                                          \
        op = &ops[op->single];                                                                     \
        DISPATCH();                                                                                \
    }
    CALL_CASE(op_TRANSLATED_CALL, false, false)
    CALL_CASE(op_TRANSLATED_SAVE_AND_CALL, true, false)
    CALL_CASE(op_TRANSLATED_CALL_ARGUMENTS, false, true)
    CALL_CASE(op_TRANSLATED_SAVE_AND_CALL_ARGUMENTS, true, true)
#undef CALL_CASE
#undef LEAF_CALL
#undef NEXT_AFTER_CALL
// What the call, its body's two ops and the store would do, but for the stack above the top and
// the return stack above its top, which only held what they popped again.
op_TRANSLATED_LEAF_STORE : {
    if ((uint32_t)op->low != translation->calls || op->entryTakesFrame != ENTRY_RETURNS_VALUE) {
        // The call links again, to whatever body the table names now.
        ops[op - ops].kind =
            op->arguments != 0 ? TRANSLATED_SAVE_AND_CALL_ARGUMENTS : TRANSLATED_SAVE_AND_CALL;
        DISPATCH();
    }
    {
        const TranslatedOp *body = &ops[op->targetOp];
        const TranslatedOp *back = body + 1;
        const TranslatedOp *after = &ops[op->nextOp];
        ProgramValue returning;
        // Room as the call, the return and the store each check it, with some to spare.
        if (INTERPRETER_LIKELY(r.count + CALL_MAX_ARGUMENTS + 3 < r.capacity
                && r.returnCount + 3 < r.returnCapacity
                && (!counted || budget > op->parts + body->parts + back->parts + after->parts)
                && callArguments(r, program, op) && leafFrameValue(r, back, &returning))) {
            int base = after->sink == SINK_STORE_LOCAL ? r.frameBase : program->globalBase;
            int64_t position = (int64_t)base + after->a;
            if (INTERPRETER_LIKELY(
                    position >= 0 && position < r.count && fastIsPlain(r.values[position]))) {
                fastCopy(&r.values[position], &returning);
                if (counted) {
                    budget -= op->parts + body->parts + back->parts;
                }
                op = after;
                r.ip = op->next;
                NEXT_OP();
            }
        }
    }
    if (op->arguments != 0) {
        goto op_TRANSLATED_SAVE_AND_CALL_ARGUMENTS;
    }
    goto op_TRANSLATED_SAVE_AND_CALL;
}
op_TRANSLATED_PUSH_RETURN : {
    if (r.count < r.capacity && r.returnCount < r.returnCapacity) {
        fastSetInt(&r.returnValues[r.returnCount++], op->a);
        r.ip = op->next;
        NEXT_OP();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_RETURN : {
    int frameBase = r.frameBase;
    if (r.returnCount >= 2 && fastIsPlain(r.returnValues[r.returnCount - 1])
        && fastIsPlain(r.returnValues[r.returnCount - 2]) && fastFrameIsPlain(r, frameBase)) {
        r.count = frameBase;
        r.frameBase = r.returnValues[--r.returnCount].integerValue;
        r.ip = (unsigned int)r.returnValues[--r.returnCount].integerValue;
        NEXT_RETURN();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_RETURN_VALUE : {
    int frameBase = r.frameBase;
    ProgramValue value;
    if (r.returnCount >= 2 && r.returnCount < r.returnCapacity
        && fastIsPlain(r.returnValues[r.returnCount - 1])
        && fastIsPlain(r.returnValues[r.returnCount - 2]) && returnedValue(r, program, op, &value)
        && fastFrameIsPlain(r, frameBase)) {
        int callerBase = r.returnValues[r.returnCount - 1].integerValue;
        r.ip = (unsigned int)r.returnValues[r.returnCount - 2].integerValue;
        r.returnCount -= 2;
        r.frameBase = callerBase;
        if (returnHintCall != nullptr && r.ip == (unsigned int)returnHintCall->d) {
            STORE_RETURNED(returnHintCall, callerBase, frameBase, value);
        }
        fastCopy(&r.values[frameBase], &value);
        r.count = frameBase + 1;
        NEXT_RETURN();
    }
    op = &ops[op->single];
    DISPATCH();
}
op_TRANSLATED_LITERAL:
    if (r.count < r.capacity) {
        fastSetWords(&r.values[r.count++], op->lastOpcode, (uint32_t)op->a);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_NOOP:
    r.ip = op->next;
    NEXT_OP();
op_FAST_JUMP:
    if (r.count >= 1 && fastIsInt(r, 1)) {
        r.ip = (unsigned int)r.values[--r.count].integerValue;
        NEXT_IP();
    }
    goto handler;
op_FAST_SWAP:
    if (r.count >= 2 && fastIsPlain(r.values[r.count - 1]) && fastIsPlain(r.values[r.count - 2])) {
        fastSwap(&r.values[r.count - 1], &r.values[r.count - 2]);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_POP:
    if (r.count >= 1 && fastIsPlain(r.values[r.count - 1])) {
        r.count--;
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_DUPLICATE:
    if (r.count >= 1 && r.count < r.capacity && fastIsPlain(r.values[r.count - 1])) {
        fastCopy(&r.values[r.count], &r.values[r.count - 1]);
        r.count++;
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_IF:
    // The condition on top, the address below it.
    if (r.count >= 2 && fastIsInt(r, 1) && fastIsInt(r, 2)) {
        r.count -= 2;
        if (r.values[r.count + 1].integerValue == 0) {
            r.ip = (unsigned int)r.values[r.count].integerValue;
            NEXT_IP();
        }
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_WHILE:
    if (r.count >= 2 && fastIsInt(r, 1) && fastIsInt(r, 2)) {
        if (r.values[r.count - 1].integerValue == 0) {
            r.ip = (unsigned int)r.values[r.count - 2].integerValue;
            r.count -= 2;
            NEXT_IP();
        }
        r.count--;
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_STORE:
    if (fastStore(r, r.frameBase)) {
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_FETCH:
    if (fastFetch(r, r.frameBase)) {
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_STORE_GLOBAL:
    if (fastStore(r, program->globalBase)) {
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_FETCH_GLOBAL:
    if (fastFetch(r, program->globalBase)) {
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_EQUAL:
op_FAST_NOT_EQUAL:
op_FAST_LESS_EQUAL:
op_FAST_GREATER_EQUAL:
op_FAST_LESS:
op_FAST_GREATER:
op_FAST_ADD:
op_FAST_SUBTRACT:
op_FAST_MULTIPLY:
    if (fastIntPair(r, (FastCase)op->kind)) {
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_PUSH_BASE:
    if (r.count >= 1 && fastIsInt(r, 1) && r.returnCount < r.returnCapacity) {
        int arguments = r.values[--r.count].integerValue;
        fastPushBase(r, arguments);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_POP_BASE:
    if (r.returnCount >= 1 && fastIsPlain(r.returnValues[r.returnCount - 1])) {
        r.frameBase = r.returnValues[--r.returnCount].integerValue;
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_POP_RETURN:
    if (r.returnCount >= 1 && fastIsPlain(r.returnValues[r.returnCount - 1])) {
        r.ip = (unsigned int)r.returnValues[--r.returnCount].integerValue;
        NEXT_IP();
    }
    goto handler;
op_FAST_D_TO_A:
    if (r.count >= 1 && fastIsPlain(r.values[r.count - 1]) && r.returnCount < r.returnCapacity) {
        r.count--;
        fastCopy(&r.returnValues[r.returnCount++], &r.values[r.count]);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_A_TO_D:
    if (r.returnCount >= 1 && fastIsPlain(r.returnValues[r.returnCount - 1])
        && r.count < r.capacity) {
        r.returnCount--;
        fastCopy(&r.values[r.count++], &r.returnValues[r.returnCount]);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
op_FAST_SWAP_RETURN : {
    if (r.returnCount >= 2 && fastIsPlain(r.returnValues[r.returnCount - 1])
        && fastIsPlain(r.returnValues[r.returnCount - 2])) {
        fastSwap(&r.returnValues[r.returnCount - 1], &r.returnValues[r.returnCount - 2]);
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
}
op_FAST_POP_TO_BASE : {
    int frameBase = r.frameBase;
    if (fastFrameIsPlain(r, frameBase)) {
        r.count = frameBase;
        r.ip = op->next;
        NEXT_OP();
    }
    goto handler;
}
op_FAST_CALL:
    if (r.count >= 1 && fastIsInt(r, 1)) {
        int index = r.values[r.count - 1].integerValue;
        if (fastCallEnters(program, index)) {
            r.count--;
            r.ip = programProcedureField(program, index, PROCEDURE_FIELD_BODY);
            NEXT_IP();
        }
    }
    goto handler;
op_handler:
handler:
    // One instruction through its registered handler, the state written back first.
    budget -= cost;
    opcode = op->lastOpcode;
    last = nullptr;
    r.ip += 2;
    r.flags = (r.flags & 0xFFFF) | (opcode << 16);
    interpretStore(program, r);
    if ((opcode & 0x8000) == 0) {
        programFatalError("Bad opcode %x %c %d.", opcode, opcode, opcode);
        return false;
    }
    OpcodeHandler *handler = gInterpreterOpcodeHandlers[opcode & 0x3FF];
    if (handler == nullptr) {
        programFatalError("Undefined opcode %x.", opcode);
        return false;
    }
    handler(program);

    if ((((unsigned int)program->flags ^ r.flags) & 0xFFFF) != 0 || program->exited) {
        if (counted) {
            count = budget;
        }
        return false;
    }
    // The handler may have registered handlers or written over translated code.
    translation = programTranslationFor(program);
    if (translation == nullptr) {
        if (counted) {
            count = budget;
        }
        return false;
    }
    offsets = translation->index;
    ops = translation->ops.data();
    returnHintCall = nullptr;  // the translation may be another
    interpretLoad(program, r);
    opcode = r.flags >> 16;
    goto slow_next;
#undef DISPATCH
#undef ENTER_OP
#undef COUNT_STEP
#undef NEXT_RETURN
#undef NEXT_IP
#undef NEXT_TARGET
#undef NEXT_OP
#undef NEXT_LINK
#undef STORE_RETURNED
}

// One step that is already counted, then as many as stay clear of stops, waits and flag
// changes. True when the slice's count ran out inside the burst.
static bool interpretBurst(Program *program, int &count, bool counted)
{
    ProgramTranslation *translation =
        gInterpreterReferenceDispatch ? nullptr : programTranslationFor(program);
    if (translation == nullptr) {
        return interpretReferenceStep(program);
    }
    return counted ? interpretTranslated<true>(program, translation, count)
                   : interpretTranslated<false>(program, translation, count);
}

// One slice; false when a handler freed the program, which is then gone.
static bool interpretSlice(Program *program, int count)
{
    if (!_Enabled || _busy || program->exited
        || (program->flags & PROGRAM_FLAGS_BLOCKED_MASK) != 0) {
        return true;
    }

    // A handler that frees this program leaves it detached and marked exited: every loop below
    // stops at that mark, and the outermost slice of it frees it when it ends. Counted by hand:
    // this is the one hold on every slice's path.
    program->holdCount++;
    Program *previous = gInterpreterCurrentProgram;
    if (program->firstRunTime == -1) {
        program->firstRunTime = (int64_t)interpreterGetTime();
    }
    gInterpreterCurrentProgram = program;

    try {
        if ((program->flags & PROGRAM_FLAG_CRITICAL_SECTION) != 0 && count < 3) {
            count = 3;
        }
        bool toEnd = count < 0;

        for (;;) {
            if ((program->flags & PROGRAM_FLAG_CRITICAL_SECTION) == 0 && !toEnd) {
                if (--count == -1) {
                    break;
                }
            }

            if ((program->flags & PROGRAM_FLAGS_STOP_MASK) != 0 || program->exited) {
                break;
            }

            if ((program->flags & PROGRAM_FLAG_WAITING) != 0) {
                int answer = 0;
                if (program->checkWaitFunc != nullptr) {
                    _busy = true;
                    answer = program->checkWaitFunc(program);
                    _busy = false;
                }
                if (answer != 0) {
                    // A step that is not counted must not spin on the wait: the program goes on
                    // waiting in its later slices.
                    if (toEnd || (program->flags & PROGRAM_FLAG_CRITICAL_SECTION) != 0) {
                        break;
                    }
                    continue;
                }
                program->checkWaitFunc = nullptr;
                program->flags &= ~PROGRAM_FLAG_WAITING;
            }

            bool counted = (program->flags & PROGRAM_FLAG_CRITICAL_SECTION) == 0 && !toEnd;
            if (interpretBurst(program, count, counted)) {
                break;
            }
        }
    } catch (const ProgramFatalErrorException &) {
        _busy = false;
        program->flags |= PROGRAM_FLAG_EXITED | PROGRAM_FLAG_ERROR;
        gInterpreterCurrentProgram = previous;
        return programLetGo(program);
    }

    Program *parent = program->parent;
    if ((program->flags & PROGRAM_FLAG_EXITED) != 0 && parent != nullptr
        && (parent->flags & PROGRAM_FLAG_CALL_WAITING) != 0) {
        parent->flags &= ~PROGRAM_FLAG_CALL_WAITING;
        parent->child = nullptr;
        program->parent = nullptr;
    }

    program->flags &= ~PROGRAM_FLAG_LEAVE_SLICE;
    gInterpreterCurrentProgram = previous;
    programStringHeapSweep(program);
    return programLetGo(program);
}

void _interpret(Program *program, int count)
{
    interpretSlice(program, count);
}

void interpreterRegisterOpcodeHandlers()
{
    _Enabled = true;

    static OpcodeHandler *const coreHandlers[] = {
        opNoop,  // 0x8000
        opPush,
        opEnterCriticalSection,
        opLeaveCriticalSection,
        opJump,
        opCall,
        opDelayedCall,
        opConditionalCall,
        opCallStart,  // 0x8008
        opExec,
        opSpawn,
        opFork,
        opAtoD,
        opDtoA,
        opExit,
        opDetach,
        opExitProgram,  // 0x8010
        opStopProgram,
        opFetchGlobalVariable,
        opStoreGlobalVariable,
        opFetchExternalVariable,
        opStoreExternalVariable,
        opExportVariable,
        opExportProcedure,
        opSwapStack,  // 0x8018
        opSwapReturnStack,
        opPop,
        opDuplicate,
        opPopReturn,
        opPopExit,
        opPopAddress,
        opPopFlags,
        opPopFlagsReturn,  // 0x8020
        opPopFlagsExit,
        opPopFlagsReturnExtern,
        opPopFlagsExitExtern,
        opPopFlagsReturnValExtern,
        opPopFlagsReturnValExit,
        opPopFlagsReturnValExitExtern,
        opCheckProcedureArgumentCount,
        opLookupStringProc,  // 0x8028
        opPopBase,
        opPopToBase,
        opPushBase,
        opSetGlobal,
        opFetchProcedureAddress,
        opDump,
        opIf,
        opWhile,  // 0x8030
        opStore,
        opFetch,
        opConditionalOperatorEqual,
        opConditionalOperatorNotEqual,
        opConditionalOperatorLessThanEquals,
        opConditionalOperatorGreaterThanEquals,
        opConditionalOperatorLessThan,
        opConditionalOperatorGreaterThan,  // 0x8038
        opAdd,
        opSubtract,
        opMultiply,
        opDivide,
        opModulo,
        opLogicalOperatorAnd,
        opLogicalOperatorOr,
        opBitwiseOperatorAnd,  // 0x8040
        opBitwiseOperatorOr,
        opBitwiseOperatorXor,
        opBitwiseOperatorNot,
        opFloor,
        opLogicalOperatorNot,
        opUnaryMinus,
        opWait,
        opCancel,  // 0x8048
        opCancelAll,
        opEnterCriticalSection,
        opLeaveCriticalSection,
    };
    static_assert(sizeof(coreHandlers) / sizeof(coreHandlers[0]) == CORE_OPCODE_COUNT);

    for (int index = 0; index < CORE_OPCODE_COUNT; index++) {
        gCoreOpcodeHandlers[index] = coreHandlers[index];
        interpreterRegisterOpcode(0x8000 + index, coreHandlers[index]);
    }

    intLibInit();
    _initExport();
}

// ---- Program list

static ProgramListNode *programListLink(Program *program)
{
    ProgramListNode *node =
        (ProgramListNode *)internal_malloc_safe(sizeof(*node), __FILE__, __LINE__);
    node->program = program;
    node->prev = nullptr;
    node->next = gInterpreterProgramListHead;
    if (gInterpreterProgramListHead != nullptr) {
        gInterpreterProgramListHead->prev = node;
    }
    gInterpreterProgramListHead = node;
    return node;
}

static void programListUnlink(ProgramListNode *node)
{
    // A program freed from inside a slice must not leave the scheduler's walk on a dead node.
    if (node == gProgramListWalkNext) {
        gProgramListWalkNext = node->next;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        gInterpreterProgramListHead = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    programMemoryFree(node);
}

void runProgram(Program *program)
{
    program->flags |= PROGRAM_FLAG_RUNNING;
    programListLink(program);
}

ProgramListNode *programListNodeCreate(Program *program)
{
    return programListLink(program);
}

Program *runScript(char *name)
{
    Program *program = programCreateByPath(_defaultFilename_(name));
    if (program == nullptr) {
        return nullptr;
    }
    runProgram(program);
    return interpretSlice(program, 24) ? program : nullptr;
}

void programListFree()
{
    while (gInterpreterProgramListHead != nullptr) {
        ProgramListNode *node = gInterpreterProgramListHead;
        Program *program = node->program;
        programListUnlink(node);
        programFree(program);
    }
}

// ---- Outside calls

// Return stack: ip, return address. Value stack: flags, check, window, then the argument count 0.
static void programPushLocalFrame(Program *program, int index, int returnAddress)
{
    int body = (int)programProcedureField(program, index, PROCEDURE_FIELD_BODY);
    interpreterRememberCheckWaitFunc(program->checkWaitFunc);

    // With room for the whole frame (the capacity never passes the limit), no push can fail:
    // write it in one go.
    ProgramStack *returnStack = &program->returnStack;
    ProgramStack *stack = &program->stack;
    if (returnStack->count + 2 <= returnStack->capacity && stack->count + 4 <= stack->capacity) {
        ProgramValue *ret = returnStack->values + returnStack->count;
        ret[0] = ProgramValue(program->instructionPointer);
        ret[1] = ProgramValue(returnAddress);
        returnStack->count += 2;

        ProgramValue *values = stack->values + stack->count;
        values[0] = ProgramValue(program->flags & 0xFFFF);
        values[1] = framePointer((void *)program->checkWaitFunc);
        values[2] = ProgramValue(program->windowId);
        values[3] = ProgramValue(0);
        stack->count += 4;
        program->flags &= ~0xFFFF;
        program->instructionPointer = body;
        return;
    }

    programReturnStackPushInteger(program, program->instructionPointer);
    programReturnStackPushInteger(program, returnAddress);
    programStackPushInteger(program, program->flags & 0xFFFF);
    programStackPushValue(program, framePointer((void *)program->checkWaitFunc));
    programStackPushInteger(program, program->windowId);
    program->flags &= ~0xFFFF;
    program->instructionPointer = body;
    programStackPushInteger(program, 0);
}

// The caller's state goes on the exporter's return stack, the exporter's own on its value stack;
// the caller waits for the call.
static void programPushImportedFrame(
    Program *caller, Program *exporter, int address, int returnAddress)
{
    interpreterRememberCheckWaitFunc(caller->checkWaitFunc);
    interpreterRememberCheckWaitFunc(exporter->checkWaitFunc);
    programReturnStackPushInteger(exporter, exporter->instructionPointer);
    programReturnStackPushInteger(exporter, caller->flags & 0xFFFF);
    programReturnStackPushValue(exporter, framePointer((void *)caller->checkWaitFunc));
    programReturnStackPushValue(exporter, framePointer(caller));
    programReturnStackPushInteger(exporter, returnAddress);
    programStackPushInteger(exporter, exporter->flags & 0xFFFF);
    programStackPushValue(exporter, framePointer((void *)exporter->checkWaitFunc));
    programStackPushInteger(exporter, exporter->windowId);
    exporter->flags &= ~0xFFFF;
    exporter->windowId = caller->windowId;
    exporter->instructionPointer = address;
    caller->flags |= PROGRAM_FLAG_CALL_WAITING;
    programStackPushInteger(exporter, 0);
}

// The exporter of an imported procedure, or null when the call cannot be set up at all.
static Program *programFindExporter(Program *program, int index, int *addressPtr, bool sliced)
{
    const char *name = programProcedureName(program, index);
    int argumentCount = 0;
    Program *exporter = externalProcedureGetProgram(name, addressPtr, &argumentCount);
    if (exporter == nullptr) {
        char err[256];
        snprintf(err, sizeof(err), "External procedure %s not found\n", name);
        _interpretOutput("%s", err);
        return nullptr;
    }
    if (argumentCount != 0) {
        _interpretOutput("External procedure cannot take arguments in interrupt context");
        if (!sliced) {
            return nullptr;
        }
    }
    return exporter;
}

static bool programProcedureIndexIsValid(Program *program, int index)
{
    if (program == nullptr || index < 0 || index >= program->procedureCount) {
        debugPrint("\nError: no procedure %d to call in %s\n", index,
            program != nullptr ? program->name : "(null)");
        return false;
    }
    return true;
}

void _executeProcedure(Program *program, int index)
{
    if (!programProcedureIndexIsValid(program, index)) {
        return;
    }

    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    if ((flags & PROCEDURE_FLAG_IMPORTED) == 0) {
        if (programRunGuarded(program,
                [&] { programPushLocalFrame(program, index, PROGRAM_RETURN_LOCAL_TO_END); })) {
            _interpret(program, -1);
        }
        return;
    }

    int address = 0;
    Program *exporter = programFindExporter(program, index, &address, false);
    if (exporter == nullptr) {
        return;
    }
    if (programRunGuarded(exporter, [&] {
            programPushImportedFrame(program, exporter, address, PROGRAM_RETURN_IMPORTED_TO_END);
        })) {
        _interpret(exporter, -1);
    }
}

void _executeProc(Program *program, int index)
{
    if (!programProcedureIndexIsValid(program, index)) {
        return;
    }

    uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
    if ((flags & PROCEDURE_FLAG_IMPORTED) == 0) {
        bool pushed = programRunGuarded(
            program, [&] { programPushLocalFrame(program, index, PROGRAM_RETURN_LOCAL_SLICED); });
        if (pushed && (flags & PROCEDURE_FLAG_CRITICAL) != 0) {
            program->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
            _interpret(program, 0);
        }
        return;
    }

    int address = 0;
    Program *exporter = programFindExporter(program, index, &address, true);
    if (exporter == nullptr) {
        return;
    }
    if (!programRunGuarded(exporter, [&] {
            programPushImportedFrame(program, exporter, address, PROGRAM_RETURN_IMPORTED_SLICED);
        })) {
        return;
    }

    // The critical flag is the exporter's entry of the same index.
    if (index < exporter->procedureCount
        && (programProcedureField(exporter, index, PROCEDURE_FIELD_FLAGS) & PROCEDURE_FLAG_CRITICAL)
            != 0) {
        exporter->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
        _interpret(exporter, 0);
    }
}

// ---- Scheduler

// Runs the condition of procedure `index`; true when it holds. A condition that fails leaves
// the program dead. The caller holds the program, which the condition may free (false).
static bool programConditionHolds(Program *program, int index)
{
    int savedFlags = program->flags;
    int savedInstructionPointer = program->instructionPointer;
    program->flags = 0;
    program->instructionPointer =
        (int)programProcedureField(program, index, PROCEDURE_FIELD_CONDITION);
    _interpret(program, -1);
    if (program->freed || (program->flags & PROGRAM_FLAG_ERROR) != 0) {
        return false;
    }

    int value = 0;
    if (!programRunGuarded(program, [&] { value = programStackPopInteger(program); })) {
        return false;
    }
    program->flags = savedFlags;
    program->instructionPointer = savedInstructionPointer;
    return value != 0;
}

// Due timed procedures and holding conditions are called once and unscheduled.
static void programRunScheduledProcedures(Program *program, uint32_t now)
{
    for (int index = 0; index < program->procedureCount; index++) {
        // A program that died or ended is not asked again.
        if (program->exited || (program->flags & PROGRAM_FLAG_ERROR) != 0) {
            return;
        }

        uint32_t flags = programProcedureField(program, index, PROCEDURE_FIELD_FLAGS);
        bool conditional = (flags & PROCEDURE_FLAG_CONDITIONAL) != 0;
        if (!conditional) {
            // Wrap-safe: the clock is 64 bits, the table's time 32.
            uint32_t time = programProcedureField(program, index, PROCEDURE_FIELD_TIME);
            if ((flags & PROCEDURE_FLAG_TIMED) == 0 || (int32_t)(now - time) <= 0) {
                continue;
            }
        }

        // The condition and the call run code that may free the program: it is held, and
        // nothing reads it once it is freed.
        ProgramHold hold(program);
        if (conditional && !programConditionHolds(program, index)) {
            if (program->freed) {
                return;
            }
            continue;
        }
        programSetProcedureField(program, index, PROCEDURE_FIELD_FLAGS, 0);
        _executeProc(program, index);
        if (program->freed) {
            return;
        }
    }
}

void _updatePrograms()
{
    korva_gl_scr_update(10);

    ProgramListNode *savedWalkNext = gProgramListWalkNext;
    for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;
         node = gProgramListWalkNext) {
        gProgramListWalkNext = node->next;
        Program *program = node->program;
        if (program != nullptr && interpretSlice(program, 10) && program->exited) {
            programFree(program);  // unlinks the node
        }
    }

    uint32_t now = (uint32_t)interpreterGetTime();
    for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;
         node = gProgramListWalkNext) {
        gProgramListWalkNext = node->next;
        if (node->program != nullptr) {
            programRunScheduledProcedures(node->program, now);
        }
    }
    gProgramListWalkNext = savedWalkNext;

    intLibUpdate();
}
