#include "lip_sync.h"

int lipsFree()
{
    return 0;
}
