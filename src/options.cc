#include "options.h"

#include "preferences.h"

int _init_options_menu()
{
    return preferencesInit();
}

int showOptions()
{
    return 0;
}

int showPause(bool)
{
    return 0;
}
