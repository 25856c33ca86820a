#pragma once
// The korva opcode library, registered after the game opcodes: mixed integer and float
// arithmetic, strings, the korva arrays, object lists, global variables and scripts, ini
// settings, input and screen queries, raw prototype words and a few game-state queries.
#include <string>
#include <vector>

#include "interpreter_extra.h"

static constexpr int KORVA_OPCODE_FIRST = 0x8156;
static constexpr int KORVA_OPCODE_LAST = 0x827F;
static constexpr int KORVA_OPCODE_COUNT = 70;  // sparse within the range

// The version the extension reports.
static constexpr int KORVA_VERSION_MAJOR = 4;
static constexpr int KORVA_VERSION_MINOR = 3;
static constexpr int KORVA_VERSION_PATCH = 4;

// The one address opReadByte answers: the combat target-highlight setting.
static constexpr int KORVA_READ_BYTE_TARGET_HIGHLIGHT = 0x56D38C;

// Registers the table in its order; the last registration's result (0).
int korvaOpcodesInit();
void korvaOpcodesExit();  // nothing to free

// The table in opcode order, KORVA_OPCODE_COUNT entries, in the game library's entry format.
const GameOpcode *korvaOpcodesGetTable();
const GameOpcode *korvaOpcodesFind(int opcode);  // null for an opcode that is not in the table

// The message window's text: the title before the first newline, then up to four body lines;
// the fourth keeps any further newlines.
struct KorvaMessageWindowText {
    std::string title;
    std::vector<std::string> lines;
};

KorvaMessageWindowText korvaMessageWindowSplit(const char *text);
