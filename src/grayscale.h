#pragma once
// Greys of the palette: a remap from every palette index to the index of its grey.

extern unsigned char _GreyTable[256];

// Entries first..last; nothing unless 0 <= first <= last <= 255.
void grayscalePaletteUpdate(int first, int last);
// Replaces every pixel p of the rectangle with _GreyTable[p].
void grayscalePaletteApply(unsigned char *buffer, int width, int height, int pitch);
