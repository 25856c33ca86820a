#include "automap.h"

void automapShow(bool, bool) { }

int automapSaveCurrent()
{
    return 0;
}
