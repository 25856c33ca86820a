/*
 * Draws pseudo-random integers and turns them into bounded values and percentile rolls. Seeding
 * fills a table from a multiplicative sequence; a draw hands out one table entry and puts the next
 * sequence value in its place. Ranges and rolls share this static state, so an added, dropped or
 * reordered draw shifts the results after it. Seed first: until then the state is zero and stays
 * zero.
 */
#include "random.h"

#include <stdint.h>
#include <stdlib.h>

#include "compat.h"
#include "config.h"
#include "debug.h"
#include "korva_config.h"
#include "scripts.h"

// Park-Miller by Schrage's factorisation: a = 16807, m = 2^31 - 1, q = m / a, r = m % a.
static constexpr int32_t RANDOM_A = 16807;
static constexpr int32_t RANDOM_M = 2147483647;
static constexpr int32_t RANDOM_Q = 127773;
static constexpr int32_t RANDOM_R = 2836;
static constexpr int RANDOM_TABLE_SIZE = 32;
static constexpr unsigned int RANDOM_FIRST_DAY_TICKS = 863999;

static int32_t _idum;                   // last value of the Park-Miller sequence
static int32_t _iy;                     // last output, picks the next table entry
static int32_t _iv[RANDOM_TABLE_SIZE];  // entry 0 is never seeded, only drawn into

static int32_t randomStep(int32_t x)
{
    // Equals a * x mod m, or that minus m, with both products inside 32 bits.
    return RANDOM_A * (x % RANDOM_Q) - RANDOM_R * (x / RANDOM_Q);
}

static void randomSeedWith(int32_t seed)
{
    int32_t s = seed > 0 ? seed : 1;
    // The first nine values are discarded; i = 31 down to 1 then fill the table.
    for (int i = 40; i > 0; i--) {
        s = randomStep(s);
        if (s < 0) {
            // Clearing the sign bit is one more than adding m; the seeded tables rely on it.
            s &= 0x7FFFFFFF;
        }
        if (i < RANDOM_TABLE_SIZE) {
            _iv[i] = s;
        }
    }
    _idum = s;
    // Reseeding leaves entry 0 as the last draw into it left it, so earlier draws still affect the
    // start.
    _iy = _iv[0];
}

static int32_t randomNext()
{
    _idum = randomStep(_idum);
    if (_idum < 0) {
        _idum += RANDOM_M;
    }
    // The previous output's low five bits pick the slot: 37 gives 5. The mask needs a power-of-two
    // table size.
    int j = _iy & (RANDOM_TABLE_SIZE - 1);
    _iy = _iv[j];
    _iv[j] = _idum;
    return _iy;
}

static void randomValidate()
{
    int counts[25] = { 0 };
    for (int i = 0; i < 100000; i++) {
        int value = randomBetween(1, 25);
        counts[value - 1]++;
    }

    double chiSquare = 0.0;
    for (int count : counts) {
        // 100000 draws over 25 values give 4000 expected for each.
        double delta = (double)count - 4000.0;
        chiSquare += delta * delta / 4000.0;
    }

    debugPrint("Chi squared is %f, P = %f at 0.05\n", chiSquare, 36.42);
    if (chiSquare < 36.42) {
        debugPrint("Sequence is random, 95%% confidence.\n");
    } else {
        debugPrint("Warning! Sequence is not random, 95%% confidence.\n");
    }
}

void randomInit()
{
    srand(compat_timeGetTime());
    randomSeedWith(rand());
    randomValidate();
}

// The sequence runs on across a reset.
void randomReset() { }

void randomExit() { }

int randomLoad(XFile *stream)
{
    (void)stream;
    return 0;
}

int randomSave(XFile *stream)
{
    (void)stream;
    return 0;
}

void randomSeedPrerandom(int seed)
{
    randomSeedWith(seed == -1 ? rand() : seed);
}

int randomBetween(int low, int high)
{
    int32_t draw = randomNext();

    // The span is taken in 64 bits: the full int range would overflow to a zero divisor.
    int64_t result;
    if (low <= high) {
        // For 1 to 6, a draw of 20 gives 1 + 20 % 6 = 3.
        result = (int64_t)low + draw % ((int64_t)high - low + 1);
    } else {
        result = (int64_t)high + draw % ((int64_t)low - high + 1);
    }

    if (result < low || result > high) {
        debugPrint("Random number %d is not in range %d to %d", (int)result, low, high);
        return low;
    }
    return (int)result;
}

static bool randomCriticalsPossible()
{
    bool noTimeLimits = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "RemoveCriticalTimelimits", &noTimeLimits);
    return noTimeLimits || gameTimeGetTime() > RANDOM_FIRST_DAY_TICKS;
}

int randomRoll(int chance, int criticalBonus, int *margin)
{
    int delta = chance - randomBetween(1, 100);
    bool criticalsPossible = randomCriticalsPossible();

    int roll;
    if (delta < 0) {
        roll = ROLL_FAILURE;
        // Chance 30 against a die of 75 gives delta -45, so a second die of 4 or less is critical.
        // A miss by under 10 never is; criticalBonus plays no part here.
        if (criticalsPossible && randomBetween(1, 100) <= -delta / 10) {
            roll = ROLL_CRITICAL_FAILURE;
        }
    } else {
        roll = ROLL_SUCCESS;
        if (criticalsPossible && randomBetween(1, 100) <= criticalBonus + delta / 10) {
            roll = ROLL_CRITICAL_SUCCESS;
        }
    }

    if (margin != nullptr) {
        *margin = delta;
    }
    return roll;
}
