#include "export.h"

// Filled in when the export tables land.

void _initExport() { }

void externalVariablesClear() { }
