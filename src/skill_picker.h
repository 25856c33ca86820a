#pragma once
// The skill picker: the small window above the interface bar's right end that lists the eight
// skills used on objects with the player's values, and answers the one chosen.

// 1 to 8 for the chosen skill (in the picker's button order: sneak, lockpick, steal, traps,
// first aid, doctor, science, repair), 0 when the player closed it, -1 when it cannot be built.
int mervaneOpen();
// Builds the picker's window; 0, or -1 with everything it took given back.
int mervaneWindowInit();
