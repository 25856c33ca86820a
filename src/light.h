#pragma once
// Light: the ambient level, the level of every hex, and the spreading of object lights into
// them. Until the light issue only what the object store calls exists, and nothing is lit.
struct Object;
struct Rect;

int lightInit();  // 0
void lightReset();
void lightExit();

// remove 0 adds the object's light, anything else takes it back. -1 when there is nothing to
// spread; else 0 with the touched screen area in rect (may be null). Seam: always -1.
int _obj_adjust_light(Object *object, int remove, Rect *rect);
