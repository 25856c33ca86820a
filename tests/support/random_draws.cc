/*
 * Finds a seed whose first draws are the wanted ones by trying seeds from 1 up, and leaves the
 * generator seeded with it.
 */
#include "random_draws.h"

#include <gtest/gtest.h>

#include "random.h"

static std::vector<int> randomDrawsFrom(int seed, const std::vector<RandomDraw> &draws)
{
    randomSeedPrerandom(seed);
    std::vector<int> values;
    for (const RandomDraw &draw : draws) {
        values.push_back(randomBetween(draw.low, draw.high));
    }
    return values;
}

int randomSeedForDraws(const std::vector<RandomDraw> &draws)
{
    std::vector<int> wanted;
    for (const RandomDraw &draw : draws) {
        wanted.push_back(draw.value);
    }
    for (int seed = 1; seed < 5000000; seed++) {
        // A seed must give the draws on three fresh seedings in a row.
        if (randomDrawsFrom(seed, draws) != wanted || randomDrawsFrom(seed, draws) != wanted
            || randomDrawsFrom(seed, draws) != wanted) {
            continue;
        }
        // The trials used the draws up, so seed afresh.
        randomSeedPrerandom(seed);
        return seed;
    }
    ADD_FAILURE() << "no seed gives those draws";
    return 1;
}
