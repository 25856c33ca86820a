#include "korva_global_scripts.h"

// Filled in when the korva global scripts land.

void korva_gl_scr_update(int burstSize)
{
    (void)burstSize;
}
