#pragma once
// The game shell: start-up, the main loop and the quit request.

extern int _game_user_wants_to_quit;  // 0 none; the game loops end when it is non-zero

// Non-zero for yes (which requests the quit), 0 for no, -1 when the question is missing.
int showQuitConfirmationDialog();
