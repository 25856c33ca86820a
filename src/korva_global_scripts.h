#pragma once
// Korva global scripts: programs that run beside the map's scripts.

void korva_gl_scr_update(int burstSize);  // a slice of burstSize steps for each global script
// Runs procedure proc (a standard procedure number) of each global script that has it.
void korva_gl_scr_exec_map_update_scripts(int proc);
