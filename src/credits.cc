#include "credits.h"

void creditsOpen(const char *, int, bool) { }
