#include "character_selector.h"

#include "proto.h"

int premadeCharactersInit()
{
    return 0;
}

void premadeCharactersExit() { }

int characterSelectorOpen()
{
    _proto_dude_init("premade\\combat.gcd");
    return CHARACTER_SELECTOR_TAKEN;
}
