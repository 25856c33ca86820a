#pragma once
// Seeds the game's random generator so that its next draws are the ones a test needs.
#include <vector>

struct RandomDraw {
    int low;
    int high;
    int value;
};

// Seeding leaves one entry of the generator's table as earlier draws left it, so a seed gives
// the same draws again only once a run of them has left that entry alone. A seed counts when
// three runs from it in a row agree and give the draws; the generator is left seeded with it.
// The seed, or 1 (with a test failure) when none up to the limit does.
int randomSeedForDraws(const std::vector<RandomDraw> &draws);
