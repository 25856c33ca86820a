#pragma once
// The character editor's state that the rest of the game reads, and the file-name helper of the
// saving code.

extern int gCharacterEditorRemainingCharacterPoints;  // unspent points; kept in character files
extern int gCharacterEditorLastLevel;

void characterEditorReset();  // a new character: 5 points, last level 1
void characterEditorInit();   // at start-up and every reset: a new character
// 0 done, 1 cancelled, -1 no window. Until the editor lands it closes at once with 1.
int characterEditorShow(bool isCreationMode);

// Copies name up to its first '.' (the whole name without one), then '.' and ext, into dst;
// returns dst, which must hold them.
char *_strmfe(char *dst, const char *name, const char *ext);

struct XFile;
// Save handler 18, the level and free-perk state. Until it lands nothing is written or read.
int characterEditorSave(XFile *stream);
int characterEditorLoad(XFile *stream);
