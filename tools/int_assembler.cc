/*
 * Assembles a program image from chained calls. Names, texts and procedures collect in tables
 * while code grows in a buffer of its own, in call order, with labels kept as positions in that
 * buffer. The tables precede the code in the image, so an absolute address is settled only once
 * they stop growing; a pushed label therefore leaves a zero and a fixup, which build() fills in.
 * Building changes no member, so it can be repeated as more is added. Misused labels abort the
 * process.
 */
#include "int_assembler.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Image layout written here (big-endian):
//   0    42     head: push int entry, OP_JUMP, no-ops, return stubs at 20/24/28/32 (+ no-op)
//   42   4      procedure count n, then n entries of six u32
//   ..   4 + L  identifier table: length L, then zero-terminated names
//   ..   4 + S  static strings: length S, then zero-terminated texts
//   ..          code

static void assemblerFail(const char *message, const std::string &detail)
{
    fprintf(stderr, "IntAssembler: %s %s\n", message, detail.c_str());
    abort();
}

static void appendU16(std::vector<unsigned char> &out, uint16_t value)
{
    out.push_back((unsigned char)(value >> 8));
    out.push_back((unsigned char)value);
}

static void appendU32(std::vector<unsigned char> &out, uint32_t value)
{
    out.push_back((unsigned char)(value >> 24));
    out.push_back((unsigned char)(value >> 16));
    out.push_back((unsigned char)(value >> 8));
    out.push_back((unsigned char)value);
}

IntAssembler::Arg::Arg(int value)
    : kind(INT)
    , integer(value)
{
}

IntAssembler::Arg::Arg(float value)
    : kind(FLOAT)
    , real(value)
{
}

// Narrowed to float because a literal's payload is 32 bits.
IntAssembler::Arg::Arg(double value)
    : kind(FLOAT)
    , real((float)value)
{
}

IntAssembler::Arg::Arg(const char *value)
    : kind(STRING)
    , text(value)
{
}

IntAssembler::Arg::Arg(const std::string &value)
    : kind(STRING)
    , text(value)
{
}

IntAssembler::Arg::Arg(Label value)
    : kind(ADDRESS)
    , label(value)
{
}

// The order of the stubs is that of their addresses: 20, 24, 28 and 32.
IntAssembler::IntAssembler()
    : mStubs { OP_POP_FLAGS_RETURN, OP_POP_FLAGS_EXIT, OP_POP_FLAGS_RETURN_EXTERN,
        OP_POP_FLAGS_EXIT_EXTERN }
{
}

int IntAssembler::identifier(const std::string &name)
{
    for (size_t index = 0; index < mIdentifierTexts.size(); index++) {
        if (mIdentifierTexts[index] == name) {
            return mIdentifierOffsets[index];
        }
    }
    // mIdentifiers leaves out the length field, hence the 4: if "start" comes first it gets 4, and
    // the next name gets 10.
    int offset = 4 + (int)mIdentifiers.size();
    mIdentifiers.insert(mIdentifiers.end(), name.begin(), name.end());
    mIdentifiers.push_back('\0');
    mIdentifierTexts.push_back(name);
    mIdentifierOffsets.push_back(offset);
    return offset;
}

int IntAssembler::string(const std::string &text)
{
    for (size_t index = 0; index < mStringTexts.size(); index++) {
        if (mStringTexts[index] == text) {
            return mStringOffsets[index];
        }
    }
    // Unlike identifier(), this counts from the first text, past the length field: after "ab" the
    // next string is at 3.
    int offset = (int)mStrings.size();
    mStrings.insert(mStrings.end(), text.begin(), text.end());
    mStrings.push_back('\0');
    mStringTexts.push_back(text);
    mStringOffsets.push_back(offset);
    return offset;
}

int IntAssembler::findProcedure(const std::string &name) const
{
    for (size_t index = 0; index < mProcedures.size(); index++) {
        if (mProcedures[index].text == name) {
            return (int)index;
        }
    }
    return -1;
}

int IntAssembler::procedure(const std::string &name, uint32_t flags, int argumentCount)
{
    int index = findProcedure(name);
    // A known procedure is returned unchanged and the flags and argument count passed here are
    // ignored. beginProcedure relies on setting them itself.
    if (index != -1) {
        return index;
    }
    Procedure procedure;
    procedure.text = name;
    procedure.name = identifier(name);
    procedure.flags = flags;
    procedure.argumentCount = argumentCount;
    // The label stays unbound until bindProcedure or beginProcedure, so a procedure can be called
    // before its body is written. Its body can be bound only once.
    procedure.body = newLabel();
    procedure.condition = Label();
    mProcedures.push_back(procedure);
    return (int)mProcedures.size() - 1;
}

IntAssembler &IntAssembler::bindProcedure(const std::string &name)
{
    int index = findProcedure(name);
    if (index == -1) {
        index = procedure(name);
    }
    return bind(mProcedures[index].body);
}

IntAssembler &IntAssembler::beginProcedure(
    const std::string &name, uint32_t flags, int argumentCount)
{
    int index = findProcedure(name);
    if (index == -1) {
        index = procedure(name, flags, argumentCount);
    } else {
        // An earlier call() or pushProcedure() may have declared the procedure with default
        // values; these replace them.
        mProcedures[index].flags = flags;
        mProcedures[index].argumentCount = argumentCount;
    }
    bind(mProcedures[index].body);
    return op(OP_PUSH_BASE);
}

IntAssembler &IntAssembler::endProcedure()
{
    return op(OP_POP_TO_BASE).op(OP_POP_BASE).op(OP_POP_RETURN);
}

IntAssembler &IntAssembler::returnValue()
{
    // The result waits on the return stack while the frame goes.
    return op(OP_D_TO_A)
        .op(OP_POP_TO_BASE)
        .op(OP_SWAP_RETURN)
        .op(OP_POP_BASE)
        .op(OP_A_TO_D)
        .op(OP_POP_RETURN);
}

void IntAssembler::setProcedureCondition(int index, Label label)
{
    mProcedures.at(index).condition = label;
}

void IntAssembler::setProcedureField(int index, ProcedureField field, uint32_t value)
{
    // Only recorded here. build() applies overrides in call order, so the last one for a field
    // wins, and an index that matches no procedure has no effect.
    mOverrides.push_back({ index, field, value });
}

IntAssembler &IntAssembler::entry()
{
    // A second call moves the entry to the new position.
    mEntry = here();
    return *this;
}

void IntAssembler::setReturnStub(int returnAddress, uint16_t opcode)
{
    if (returnAddress < 20 || returnAddress > 32 || returnAddress % 4 != 0) {
        assemblerFail("no return stub at", std::to_string(returnAddress));
    }
    // Four bytes a stub: address 28 is slot 2.
    mStubs[(returnAddress - 20) / 4] = opcode;
}

IntAssembler::Label IntAssembler::newLabel()
{
    // The label's id is its index in mLabels, and -1 marks it unbound.
    mLabels.push_back(-1);
    return Label { (int)mLabels.size() - 1 };
}

IntAssembler &IntAssembler::bind(Label label)
{
    if (label.id < 0 || label.id >= (int)mLabels.size()) {
        assemblerFail("unknown label", std::to_string(label.id));
    }
    if (mLabels[label.id] != -1) {
        assemblerFail("label bound twice:", std::to_string(label.id));
    }
    // Relative to the start of the code; address() adds codeBase(), which can still move.
    mLabels[label.id] = (int)mCode.size();
    return *this;
}

IntAssembler::Label IntAssembler::here()
{
    Label label = newLabel();
    bind(label);
    return label;
}

IntAssembler &IntAssembler::op(uint16_t opcode)
{
    appendU16(mCode, opcode);
    return *this;
}

IntAssembler &IntAssembler::op(uint16_t opcode, std::initializer_list<Arg> args)
{
    // Arguments are pushed in list order, so {1, 2} leaves 2 on top.
    for (const Arg &arg : args) {
        push(arg);
    }
    return op(opcode);
}

IntAssembler &IntAssembler::push(const Arg &arg)
{
    switch (arg.kind) {
        case Arg::INT:
            return literal(VALUE_TYPE_INT, (uint32_t)arg.integer);
        case Arg::FLOAT: {
            uint32_t bits;
            // Copies the bit pattern, not the number: 1.0f becomes 0x3F800000.
            memcpy(&bits, &arg.real, sizeof(bits));
            return literal(VALUE_TYPE_FLOAT, bits);
        }
        case Arg::STRING:
            return literal(VALUE_TYPE_STRING, (uint32_t)string(arg.text));
        case Arg::ADDRESS:
            // Written out rather than through literal() because the fixup needs the position of
            // the payload, after the two-byte tag: with 10 bytes of code so far, it records 12.
            appendU16(mCode, VALUE_TYPE_INT);
            mFixups.push_back({ mCode.size(), arg.label });
            appendU32(mCode, 0);
            return *this;
    }
    return *this;
}

IntAssembler &IntAssembler::pushProcedure(const std::string &name)
{
    // Pushes the table index, not an address, so it needs no fixup. An unknown name is declared
    // here, which also enlarges the procedure table.
    return literal(VALUE_TYPE_INT, (uint32_t)procedure(name));
}

IntAssembler &IntAssembler::literal(uint16_t tag, uint32_t payload)
{
    appendU16(mCode, tag);
    appendU32(mCode, payload);
    return *this;
}

IntAssembler &IntAssembler::jump(Label target)
{
    return push(target).op(OP_JUMP);
}

IntAssembler &IntAssembler::jumpIfEmpty(Label target)
{
    // OP_IF wants the address under the condition.
    return push(target).op(OP_SWAP).op(OP_IF);
}

IntAssembler &IntAssembler::call(const std::string &name, std::initializer_list<Arg> args)
{
    // The label is bound just after OP_CALL, so execution resumes at whatever is emitted next. Its
    // address must leave the value stack before the arguments are pushed, or it would lie beneath
    // them.
    Label back = newLabel();
    push(back).op(OP_D_TO_A);
    for (const Arg &arg : args) {
        push(arg);
    }
    // The cast picks the int constructor of Arg; a size_t would be ambiguous between the numeric
    // ones.
    push((int)args.size()).pushProcedure(name).op(OP_CALL);
    return bind(back);
}

IntAssembler &IntAssembler::word16(uint16_t value)
{
    appendU16(mCode, value);
    return *this;
}

IntAssembler &IntAssembler::word32(uint32_t value)
{
    appendU32(mCode, value);
    return *this;
}

int IntAssembler::identifiersOffset() const
{
    return PROGRAM_HEAD_SIZE + 4 + PROCEDURE_ENTRY_SIZE * (int)mProcedures.size();
}

int IntAssembler::staticStringsOffset() const
{
    return identifiersOffset() + 4 + (int)mIdentifiers.size();
}

int IntAssembler::codeBase() const
{
    // The three offsets build on each other. With a single procedure "start" and no strings, the
    // identifier table is at 42 + 4 + 24 = 70, the static strings at 70 + 4 + 6 = 80 and the code
    // at 84.
    return staticStringsOffset() + 4 + (int)mStrings.size();
}

int IntAssembler::address(Label label) const
{
    if (label.id < 0 || label.id >= (int)mLabels.size() || mLabels[label.id] == -1) {
        assemblerFail("unbound label", std::to_string(label.id));
    }
    // Holds only while the tables stay as they are: declaring the new string "ab" afterwards moves
    // the code by 3 bytes.
    return codeBase() + mLabels[label.id];
}

std::vector<unsigned char> IntAssembler::build() const
{
    std::vector<unsigned char> image;
    int base = codeBase();

    // Head.
    appendU16(image, VALUE_TYPE_INT);
    appendU32(image, mEntry.id == -1 ? (uint32_t)base : (uint32_t)address(mEntry));
    appendU16(image, OP_JUMP);
    // The jump takes 8 bytes, so six no-ops bring the first stub to offset 20.
    while (image.size() < 20) {
        appendU16(image, OP_NOOP);
    }
    for (uint16_t stub : mStubs) {
        appendU16(image, stub);
        appendU16(image, OP_NOOP);
    }
    // The stubs end at 36; three more no-ops fill the 42-byte head.
    while (image.size() < (size_t)PROGRAM_HEAD_SIZE) {
        appendU16(image, OP_NOOP);
    }

    appendU32(image, (uint32_t)mProcedures.size());
    for (size_t index = 0; index < mProcedures.size(); index++) {
        const Procedure &procedure = mProcedures[index];
        // A procedure without a body gets address 0, whereas a condition label that was set but
        // not bound aborts in address().
        bool bound = mLabels[procedure.body.id] != -1;
        bool hasCondition = procedure.condition.id != -1;
        uint32_t fields[6] = {
            (uint32_t)procedure.name,
            procedure.flags,
            0,
            hasCondition ? (uint32_t)address(procedure.condition) : 0,
            bound ? (uint32_t)address(procedure.body) : 0,
            (uint32_t)procedure.argumentCount,
        };
        // Applied after the computed values, so an override can replace any of the six fields,
        // addresses included.
        for (const Override &entry : mOverrides) {
            if (entry.index == (int)index) {
                fields[entry.field] = entry.value;
            }
        }
        for (uint32_t field : fields) {
            appendU32(image, field);
        }
    }

    // Neither table's length counts its own four bytes.
    appendU32(image, (uint32_t)mIdentifiers.size());
    image.insert(image.end(), mIdentifiers.begin(), mIdentifiers.end());
    appendU32(image, (uint32_t)mStrings.size());
    image.insert(image.end(), mStrings.begin(), mStrings.end());

    size_t codeStart = image.size();
    image.insert(image.end(), mCode.begin(), mCode.end());
    // Fixup positions count from the start of mCode, so codeStart is added. The patch goes into
    // the image only; mCode keeps its zeros, and a later build() can fill in different addresses.
    for (const auto &[position, label] : mFixups) {
        patchU32(image, codeStart + position, (uint32_t)address(label));
    }
    return image;
}

Program *IntAssembler::load(const char *name) const
{
    std::vector<unsigned char> image = build();
    return programCreateFromMemory(name, image.data(), (int)image.size());
}

void IntAssembler::patchU32(std::vector<unsigned char> &image, size_t offset, uint32_t value)
{
    // The checked at() throws when the offset lies outside the image, instead of writing past its
    // end.
    image.at(offset) = (unsigned char)(value >> 24);
    image.at(offset + 1) = (unsigned char)(value >> 16);
    image.at(offset + 2) = (unsigned char)(value >> 8);
    image.at(offset + 3) = (unsigned char)value;
}
