#pragma once
// The game's opcode library: its registration and its hooks in the script library.

struct Program;

int _initIntExtra();  // registers the game opcodes; 0
void _intExtraClose_();
void intExtraRemoveProgramReferences(Program *program);
