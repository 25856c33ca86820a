#include "text_object.h"

int textObjectsInit(unsigned char *windowBuffer, int width, int height)
{
    (void)windowBuffer;
    (void)width;
    (void)height;
    return 0;
}

int textObjectsReset()
{
    return 0;
}

void textObjectsFree() { }

void textObjectsEnable() { }

void textObjectsDisable() { }

void textObjectsRenderInRect(Rect *rect)
{
    (void)rect;
}
