#pragma once
// Variables and procedures that programs export to each other by name.

void _initExport();
void externalVariablesClear();  // frees the owners' names and string values at shutdown
