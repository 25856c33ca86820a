#pragma once

// The main menu between games: six buttons, the notice and the version line. It returns the
// player's choice; the main loop acts on it.

enum MainMenuOption {
    MAIN_MENU_INTRO = 0,
    MAIN_MENU_NEW_GAME = 1,
    MAIN_MENU_LOAD_GAME = 2,
    MAIN_MENU_SELFRUN = 3,
    MAIN_MENU_TIMEOUT = 4,
    MAIN_MENU_CREDITS = 5,
    MAIN_MENU_QUOTES = 6,
    MAIN_MENU_EXIT = 7,
    MAIN_MENU_RECORD_SELFRUN = 8,
    MAIN_MENU_OPTIONS = 9,
};

// Builds the menu hidden; 0 also when it is already built, -1 on failure.
int mainMenuWindowInit();
void mainMenuWindowFree();
void mainMenuWindowHide(bool animate);    // with animate, fades to black first
void mainMenuWindowUnhide(bool animate);  // with animate, fades "color.pal" in
// Waits for a choice and returns its MainMenuOption; MAIN_MENU_TIMEOUT after 120 seconds.
int mainMenuWindowHandleEvents();
bool _main_menu_is_enabled();

// For tests: sees the name of each sound the menu plays; null unhooks.
typedef void(MainMenuSoundProbe)(const char *name);
void mainMenuSetSoundProbe(MainMenuSoundProbe *probe);
