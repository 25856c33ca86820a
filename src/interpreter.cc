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

#include <limits.h>
#include <map>
#include <math.h>
#include <set>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "export.h"
#include "fatal.h"
#include "input.h"
#include "interpreter_lib.h"
#include "memory.h"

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

bool ProgramValue::isEmpty() const
{
    switch (opcode) {
        case VALUE_TYPE_INT:
        case VALUE_TYPE_STRING:
            return integerValue == 0;
        case VALUE_TYPE_FLOAT:
            return floatValue == 0.0f;
        case VALUE_TYPE_PTR:
            return pointerValue == nullptr;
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
    unsigned char *heap = program->dynamicStrings;
    if (heap == nullptr) {
        return;
    }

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
                offset += HEAP_ENTRY_HEADER_SIZE + merged;
                continue;
            }
            debugPrint("merged string would be too long, size %d %d\n",
                -nextSize + HEAP_ENTRY_HEADER_SIZE, freeSize);
        }
        index->freeEntries[offset] = freeSize;
        offset = next;
    }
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

static void programStackAppendSlow(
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
static inline void programStackAppend(
    Program *program, ProgramStack *stack, const ProgramValue &value, const char *overflow)
{
    if (stack->count < stack->capacity) {
        stack->values[stack->count++] = value;
        if (value.opcode == VALUE_TYPE_DYNAMIC_STRING) {
            programStringAddReference(program, value.integerValue);
        }
        return;
    }
    programStackAppendSlow(program, stack, value, overflow);
}

static inline bool programStackRemove(
    Program *program, ProgramStack *stack, ProgramValue *value, const char *underflow)
{
    if (stack->count == 0) {
        programFatalError("%s", underflow);
        *value = ProgramValue();
        return false;
    }

    *value = stack->values[--stack->count];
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

void programStackPushPointer(Program *program, void *value)
{
    ProgramValue programValue;
    programValue.opcode = VALUE_TYPE_PTR;
    programValue.pointerValue = value;
    programStackPushValue(program, programValue);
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

void *programStackPopPointer(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode == VALUE_TYPE_PTR) {
        return value.pointerValue;
    }
    if (value.opcode != VALUE_TYPE_INT || value.integerValue != 0) {
        programFatalError("pointer expected, got %x", value.opcode);
    }
    return nullptr;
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

void programReturnStackPushPointer(Program *program, void *value)
{
    ProgramValue programValue;
    programValue.opcode = VALUE_TYPE_PTR;
    programValue.pointerValue = value;
    programReturnStackPushValue(program, programValue);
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

void *programReturnStackPopPointer(Program *program)
{
    return programReturnStackPopValue(program).pointerValue;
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

void programFree(Program *program)
{
    if (program == nullptr) {
        return;
    }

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

    if (!program->exited) {
        intLibRemoveProgramReferences(program);
        program->exited = true;
    }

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
    writeBigEndian32(procedureEntry(program, index) + 4 * field, value);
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

// ---- Core opcodes needed by the loop itself

static void opNoop(Program *program)
{
    (void)program;
}

// Only int, float and static-string literals come from the code: a dynamic string offset or an
// address taken from the image would reach memory the program does not own.
static void opPush(Program *program)
{
    uint16_t opcode = (uint16_t)((unsigned int)program->flags >> 16);
    int ip = program->instructionPointer;
    if ((unsigned int)ip > (unsigned int)(program->dataSize - 4)) {
        programFatalError("Instruction pointer %x outside the program.", ip);
        return;
    }
    if ((opcode & VALUE_TYPE_DYNAMIC_BIT) != 0 || opcode == VALUE_TYPE_PTR) {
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

static void opExitProgram(Program *program)
{
    program->flags |= PROGRAM_FLAG_EXITED;
}

static void opStopProgram(Program *program)
{
    program->flags |= PROGRAM_FLAG_STOPPED;
}

static void opSwapStack(Program *program)
{
    ProgramValue b = programStackPopValue(program);
    ProgramValue a = programStackPopValue(program);
    programStackPushValue(program, b);
    programStackPushValue(program, a);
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

// ---- Execution

void interpreterRegisterOpcode(int opcode, OpcodeHandler *handler)
{
    int index = opcode & 0x3FFF;
    if (index >= OPCODE_MAX_COUNT) {
        printf("Too many opcodes!\n");
        fflush(stdout);
        fatalExit(1);
    }
    gInterpreterOpcodeHandlers[index] = handler;
}

OpcodeHandler *interpreterGetOpcodeHandler(int opcode)
{
    return gInterpreterOpcodeHandlers[opcode & 0x3FF];
}

void interpreterRegisterOpcodeHandlers()
{
    _Enabled = true;

    interpreterRegisterOpcode(0x8000, opNoop);
    interpreterRegisterOpcode(0x8001, opPush);
    interpreterRegisterOpcode(0x8002, opEnterCriticalSection);
    interpreterRegisterOpcode(0x8003, opLeaveCriticalSection);
    interpreterRegisterOpcode(0x8004, opJump);
    interpreterRegisterOpcode(0x800E, opExit);
    interpreterRegisterOpcode(0x8010, opExitProgram);
    interpreterRegisterOpcode(0x8011, opStopProgram);
    interpreterRegisterOpcode(0x8018, opSwapStack);
    interpreterRegisterOpcode(0x801A, opPop);
    interpreterRegisterOpcode(0x801B, opDuplicate);
    interpreterRegisterOpcode(0x802F, opIf);
    interpreterRegisterOpcode(0x8047, opWait);
    interpreterRegisterOpcode(0x804A, opEnterCriticalSection);
    interpreterRegisterOpcode(0x804B, opLeaveCriticalSection);

    intLibInit();
    _initExport();
}

// One fetch and dispatch.
static inline void interpretStep(Program *program)
{
    unsigned int ip = (unsigned int)program->instructionPointer;
    if (ip > (unsigned int)(program->dataSize - 2)) {
        programFatalError("Instruction pointer %x outside the program.", ip);
        return;
    }

    const unsigned char *code = program->data + ip;
    unsigned int opcode = ((unsigned int)code[0] << 8) | code[1];
    program->instructionPointer = (int)(ip + 2);
    program->flags = (int)(((unsigned int)program->flags & 0xFFFF) | (opcode << 16));

    if ((opcode & 0x8000) == 0) {
        programFatalError("Bad opcode %x %c %d.", opcode, opcode, opcode);
        return;
    }

    OpcodeHandler *handler = gInterpreterOpcodeHandlers[opcode & 0x3FF];
    if (handler == nullptr) {
        programFatalError("Undefined opcode %x.", opcode);
        return;
    }
    handler(program);
}

void _interpret(Program *program, int count)
{
    if (!_Enabled || _busy || program->exited
        || (program->flags & PROGRAM_FLAGS_BLOCKED_MASK) != 0) {
        return;
    }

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

            interpretStep(program);
        }
    } catch (const ProgramFatalErrorException &) {
        _busy = false;
        program->flags |= PROGRAM_FLAG_EXITED | PROGRAM_FLAG_ERROR;
        gInterpreterCurrentProgram = previous;
        return;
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
}
