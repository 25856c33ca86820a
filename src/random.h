#pragma once
// The game's one random generator (minimal standard Park-Miller with a 32-entry shuffle
// table) and the percentile rolls built on it. The draw order is part of the game: recorded
// demos replay against it.

struct XFile;

// Seed of demo recording and playback; as a signed seed it is negative, so it acts as 1.
static constexpr int RANDOM_DEMO_SEED = (int)0xBEEFFEED;

enum Roll {
    ROLL_CRITICAL_FAILURE = 0,
    ROLL_FAILURE = 1,
    ROLL_SUCCESS = 2,
    ROLL_CRITICAL_SUCCESS = 3,
};

// Seeds from the clock and logs a chi-square check of 100000 draws.
void randomInit();
void randomReset();
void randomExit();

// The generator is not part of a save: both do nothing and return 0.
int randomLoad(XFile *stream);
int randomSave(XFile *stream);

// -1 takes the seed from the runtime's rand(); a seed not above 0 acts as 1.
void randomSeedPrerandom(int seed);

// low..high inclusive; always draws once. With low > high the draw is logged and low returned.
int randomBetween(int low, int high);

// A Roll. margin (may be null) receives chance minus the first die (1..100). A second die is
// drawn only when criticals are possible: after the first game day, or with the korva setting
// RemoveCriticalTimelimits.
int randomRoll(int chance, int criticalBonus, int *margin);
