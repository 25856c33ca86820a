#pragma once
// Korva global variables: script integers kept by an 8-character name or a number, created on
// first store, erased by storing 0 again, saved with the game in "korvagv.sav".
struct XFile;

static constexpr const char *KORVA_GLOBAL_VARS_FILE_NAME = "korvagv.sav";

bool korva_gl_vars_init();  // false (and no map) without memory
void korva_gl_vars_reset();
void korva_gl_vars_exit();  // safe without a map and twice

// A name counts only with exactly 8 characters; its bytes, first lowest, are the key. A number
// is sign-extended to the 64-bit key. Fetch leaves value untouched when it answers false.
bool korva_gl_vars_fetch(const char *name, int &value);
bool korva_gl_vars_fetch(int key, int &value);
// A present key: non-zero replaces, 0 erases. An absent key is created, with 0 too. False only
// for a name that is not 8 characters long.
bool korva_gl_vars_store(const char *name, int value);
bool korva_gl_vars_store(int key, int value);

// Little-endian: count (uint32), then key (uint64), value (int32), 4 zero bytes per variable.
// Loading merges into the variables present, all of the record or, when it is cut or its count
// does not fit the file, none. False at the first failed write or read. Checking reads the record
// as loading does and keeps nothing.
bool korva_gl_vars_save(XFile *stream);
bool korva_gl_vars_load(XFile *stream);
bool korva_gl_vars_check(XFile *stream);
