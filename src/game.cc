#include "game.h"

int _game_user_wants_to_quit = 0;

// Filled in when the game shell lands: without its message list there is no question to ask.
int showQuitConfirmationDialog()
{
    return -1;
}
