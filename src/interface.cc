#include "interface.h"

bool gInterfaceBarMode = false;
int gInterfaceBarWidth = -1;
int gInterfaceSidePanelsImageId = 2;
bool gInterfaceSidePanelsExtendFromScreenEdge = false;
