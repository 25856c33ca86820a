/*
 * Stores a critter's reaction as a number in its script's local variables, reads it back and sorts
 * it into three classes: 10 is still class 1, while -10 is already class 0.
 */
#include "reaction.h"

#include "interpreter.h"
#include "object.h"
#include "scripts.h"

static constexpr int REACTION_LOCAL_VAR = 0;

int reactionSetValue(Object *critter, int value)
{
    ProgramValue programValue(value);
    scriptSetLocalVar(critter->sid, REACTION_LOCAL_VAR, programValue);
    return 0;
}

int reactionGetValue(Object *critter)
{
    ProgramValue programValue;
    if (scriptGetLocalVar(critter->sid, REACTION_LOCAL_VAR, programValue) == -1) {
        return -1;
    }
    return programValue.asInt();
}

int reactionTranslateValue(int value)
{
    if (value > 10) {
        return 2;
    }
    return value > -10 ? 1 : 0;
}

int _reaction_influence_()
{
    return 0;
}
