#pragma once
// Floating text over objects on the map. Until the floating-text issue only the life cycle the
// object store drives exists.

int textObjectsInit(unsigned char *windowBuffer, int width, int height);  // 0
int textObjectsReset();                                                   // 0
void textObjectsFree();
// Seams until the floating-text issue: there is no ticker to switch yet.
void textObjectsEnable();
void textObjectsDisable();

struct Rect;

// Draws the floating texts that meet rect into the map window. Seam until the floating-text
// issue: there are none.
void textObjectsRenderInRect(Rect *rect);
