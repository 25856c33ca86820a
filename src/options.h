#pragma once
// The in-game options menu and the pause window. Until they land nothing is shown.

int _init_options_menu();  // start-up and every reset; 0

// The options menu: 1 when a game was saved or loaded, 0 when closed otherwise, -1 when its
// window cannot be built. Until it lands it closes at once with 0.
int showOptions();
int showPause(bool);  // the pause window; 0, or -1. Until it lands it closes at once.
