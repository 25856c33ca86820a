#pragma once
// The character selector of a new game and the list of premade characters: one premade shown at
// a time (face, name, stats, derived values, tags, traits and biography), paged, taken, modified
// or replaced by a new character in the editor.
#include <vector>

enum CharacterSelectorResult {
    CHARACTER_SELECTOR_QUIT = 0,
    CHARACTER_SELECTOR_TAKEN = 2,
    CHARACTER_SELECTOR_BACK = 3,
};

static constexpr int PREMADE_PATH_MAX = 11;  // a longer configured path is left out of the list

struct PremadeCharacterDescription {
    char fileName[20];  // "premade\<name>"; ".gcd" the character, ".bio" the biography
    int face;           // interface art number
    char id[20];        // empty for configured rows; not shown
};

extern const PremadeCharacterDescription gPremadeCharacterDescriptions[3];
extern std::vector<PremadeCharacterDescription> gCustomPremadeCharacterDescriptions;
extern int gPremadeCharacterCount;
extern int gCurrentPremadeCharacter;
extern int gCharacterSelectorWindow;  // -1 while closed

// "PremadePaths" and "PremadeFIDs" of the korva section "Misc", or the three built-in rows.
int premadeCharactersInit();  // the number of rows
void premadeCharactersExit();

// A CharacterSelectorResult; the player's object then holds the chosen character.
int characterSelectorOpen();
// Loads the current row into the player and redraws; false when its file or face failed, after
// which take and modify do nothing until a row loads.
bool characterSelectorWindowRefresh();
void characterSelectorWindowFree();
