#pragma once
// Writes prototype files (.pro) and prototype lists for tests, fuzz seeds and benchmarks, from
// the byte layout alone: big-endian, the head, then the fields of the PID's type in file order.
#include <string>
#include <vector>

struct ProFixture {
    int pid = 0;
    int messageId = -1;
    int fid = 0;
    int lightDistance = 0;
    int lightIntensity = 0;
    int flags = 0;
    int extendedFlags = 0;
    int sid = -1;             // items, critters, scenery, walls
    int subtype = 0;          // item type or scenery type
    int material = 0;         // items, scenery, walls
    int size = 0;             // items
    int weight = 0;           // items
    int cost = 0;             // items
    int inventoryFid = -1;    // items
    int soundId = 0;          // items and scenery: one byte
    int weaponSoundCode = 0;  // weapons: the byte after the block
    int headFid = -1;         // critters
    int aiPacket = 0;         // critters
    int team = 0;             // critters
    // Item subtype block, scenery subtype words or the 93 critter words, in file order. Missing
    // words are written as 0 up to the count of the layout; extra words are written too.
    std::vector<int> dataWords;
};

// Words of the item subtype block (armour 18, container 2, drug 17, weapon 16, ammo 6, misc 3,
// type 6 one); 0 for other types.
int proFixtureItemBlockWords(int itemType);
// Scenery subtype words: doors, stairs and elevators 2, ladders and generic 1, others 0.
int proFixtureSceneryWords(int sceneryType);
static constexpr int PRO_FIXTURE_CRITTER_WORDS = 93;

std::vector<unsigned char> proFixtureBytes(const ProFixture &proto);

// A prototype list: one name per line, each with an optional comment after a blank.
std::string proFixtureList(const std::vector<std::string> &lines);
