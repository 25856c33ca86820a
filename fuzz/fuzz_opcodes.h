#pragma once
// The game and korva opcodes a fuzzed script can call: those of the two tables whose handler the
// interpreter has registered, each slot taken by its first entry.
#include <vector>

#include "interpreter.h"
#include "interpreter_extra.h"
#include "korva_opcodes.h"

inline void fuzzCollectGameOpcodes(
    const GameOpcode *entries[OPCODE_MAX_COUNT], std::vector<const GameOpcode *> &callable)
{
    const GameOpcode *tables[] = { intExtraGetOpcodes(), korvaOpcodesGetTable() };
    const int counts[] = { GAME_OPCODE_COUNT, KORVA_OPCODE_COUNT };
    for (int table = 0; table < 2; table++) {
        for (int index = 0; index < counts[table]; index++) {
            const GameOpcode *entry = &tables[table][index];
            int slot = entry->opcode & 0x3FF;
            if (entry->handler != nullptr && interpreterGetOpcodeHandler(entry->opcode) != nullptr
                && entries[slot] == nullptr) {
                entries[slot] = entry;
                callable.push_back(entry);
            }
        }
    }
}
