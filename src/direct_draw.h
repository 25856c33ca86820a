#pragma once
// The 8-bit screen surface and its palette: surface (re)creation and the palette calls that
// recolour the whole screen.

// (Re)creates the 8-bit surface; the palette of an earlier surface carries over. 0 or -1.
int directDrawInit(int width, int height, int depth);
void directDrawFree();  // nothing when there is no surface
// 256 RGB triples of 6-bit components; every pixel is converted again at once.
void directDrawSetPalette(const unsigned char *palette);
// Entries start .. start + count - 1 from entries[0 .. 3 * count - 1].
void directDrawSetPaletteInRange(const unsigned char *entries, int start, int count);
// 768 bytes, 6-bit components; refreshed from the surface when there is one. Not to be freed.
unsigned char *directDrawGetPalette();
