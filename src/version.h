#pragma once
// The game's version line.
#include <stddef.h>

static constexpr int VERSION_MAJOR = 1;
static constexpr int VERSION_MINOR = 2;
static constexpr int VERSION_MAX = 32;  // a buffer this size holds the whole line

// "ASHVALE II 1.02", cut to fit size (terminated whenever size is not 0).
void versionGetVersion(char *buffer, size_t size);
