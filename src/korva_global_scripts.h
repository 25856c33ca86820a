#pragma once
// Korva global scripts: programs that run beside the map's scripts.

void korva_gl_scr_update(int burstSize);  // a slice of burstSize steps for each global script
