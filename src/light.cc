#include "light.h"

int lightInit()
{
    return 0;
}

void lightReset() { }

void lightExit() { }

int _obj_adjust_light(Object *object, int remove, Rect *rect)
{
    (void)object;
    (void)remove;
    (void)rect;
    return -1;
}
