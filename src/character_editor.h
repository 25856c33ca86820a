#pragma once
// The character editor's state that the rest of the game reads, and the file-name helper of the
// saving code.

extern int gCharacterEditorRemainingCharacterPoints;  // unspent points; kept in character files
extern int gCharacterEditorLastLevel;

void characterEditorReset();  // a new character: 5 points, last level 1

// Copies name up to its first '.' (the whole name without one), then '.' and ext, into dst;
// returns dst, which must hold them.
char *_strmfe(char *dst, const char *name, const char *ext);
