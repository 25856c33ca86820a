#pragma once
// The in-game options menu (save, load, preferences, quit, back to the game) and the pause
// window that greys the map view until a key is pressed.

int _init_options_menu();  // start-up and every reset: the preferences and the grey table; 0

// The options menu: 1 when a game was saved or loaded, 0 when closed otherwise, -1 when its
// window cannot be built (logged; the game goes on).
int showOptions();
int optionsWindowInit();  // 0, or -1 with nothing held
// The pause window over the greyed map view; any key or button closes it. 0, or -1 when its art,
// texts or window are missing, with the map view, colour cycling and cursor objects restored.
int showPause(bool);
// For tests: sees each click sample the menu plays itself; null unhooks.
typedef void(OptionsSoundProbe)(const char *name);
void optionsSetSoundProbe(OptionsSoundProbe *probe);
