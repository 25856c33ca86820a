#pragma once
// Per-movie palette effects: an effect file beside the movie names frames where the movie's
// palette fades in from a colour or out to one; while a fade runs it owns the screen palette.

int movieEffectsInit();  // -1 when already initialised
void movieEffectsReset();
void movieEffectsExit();
int _moviefx_stop();  // unloads the effects of the movie that ended; 0

// Reads the effect file of the movie at path (".cfg" in place of its extension) through the
// archives and installs the palette procedures. 0 when at least one effect was installed.
int movieEffectsLoad(const char *path);

// The movie player's procedures while effects are loaded. palette points at entry first.
void _moviefx_palette_func(const unsigned char *palette, int first, int last);
void _moviefx_callback_func(int frame);
