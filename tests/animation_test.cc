#include "animation.h"

#include <gtest/gtest.h>

#include "action_world_fixture.h"
