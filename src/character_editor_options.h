#pragma once
// The character editor's options: the menu that saves, loads, prints and erases the character.

// Creation mode: the menu to save, load, print and erase the character; level-up mode: print.
// 0, or -1 when the menu cannot be built or the load picker cannot be shown.
int characterEditorShowOptions();
