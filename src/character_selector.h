#pragma once

// The character selector of a new game and the list of premade characters. Until the selector
// lands it takes the combat premade at once.

enum CharacterSelectorResult {
    CHARACTER_SELECTOR_QUIT = 0,
    CHARACTER_SELECTOR_TAKEN = 2,
    CHARACTER_SELECTOR_BACK = 3,
};

int premadeCharactersInit();  // the number of rows
void premadeCharactersExit();

// A CharacterSelectorResult; the player's object then holds the chosen character.
int characterSelectorOpen();
