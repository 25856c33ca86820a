#pragma once
// Writes character files (.gcd) for tests, fuzz seeds and benchmarks, from the byte layout
// alone: big-endian, 93 critter words, a 32-byte name, four tag slots, two trait slots and the
// remaining character points (432 bytes).
#include <string>
#include <vector>

static constexpr int GCD_FIXTURE_CRITTER_WORDS = 93;
static constexpr int GCD_FIXTURE_SIZE = 432;

struct GcdFixture {
    // The critter record in file order: flags, 35 base stats, 35 bonus stats, 18 skills, body
    // type, experience value, kill type, damage type.
    std::vector<int> critterWords = std::vector<int>(GCD_FIXTURE_CRITTER_WORDS, 0);
    std::string name = "None";  // up to 32 bytes; shorter names are padded with NULs
    int taggedSkills[4] = { -1, -1, -1, -1 };
    int traits[2] = { -1, -1 };
    int remainingCharacterPoints = 0;

    // Word indexes of the critter record.
    static int baseStatWord(int stat)
    {
        return 1 + stat;
    }

    static int bonusStatWord(int stat)
    {
        return 36 + stat;
    }
};

std::vector<unsigned char> gcdFixtureBytes(const GcdFixture &fixture);
