#include "korva_global_scripts.h"

// Filled in when the korva global scripts land.

void korva_gl_scr_update(int burstSize)
{
    (void)burstSize;
}

void korva_gl_scr_exec_map_update_scripts(int proc)
{
    (void)proc;
}
