#pragma once
// Writes object records, the objects block of a map and the player's record of a save game from
// their byte layout: big-endian words, 18 fixed ones, the inventory words, the type's words,
// then each inventory entry's quantity and record, depth first.
#include <optional>
#include <vector>

struct ObjectRecordFixture {
    int id = 1;
    int tile = -1;
    int x = 0;
    int y = 0;
    int sx = 0;
    int sy = 0;
    int frame = 0;
    int rotation = 0;
    int fid = 0;
    unsigned int flags = 0;
    int elevation = 0;
    int pid = -1;
    int cid = -1;
    int lightDistance = 0;
    int lightIntensity = 0;
    unsigned int outline = 0;
    int sid = -1;
    int scriptIndex = -1;
    std::optional<int> inventoryLength;    // none: the number of contents
    std::optional<int> inventoryCapacity;  // none: the length rounded up to a multiple of 10
    // The words after the inventory words, as the type stores them: critters 11, items, scenery
    // and misc objects the flags word and their type's words.
    std::vector<int> typeWords;
    std::vector<int> quantities;  // one per entry of contents; missing ones are 1
    std::vector<ObjectRecordFixture> contents;
};

// The record and, depth first, its contents. Contents beyond inventoryLength are written too,
// so that a test can declare fewer or more entries than the file holds.
void objectRecordAppend(std::vector<unsigned char> &bytes, const ObjectRecordFixture &object);
std::vector<unsigned char> objectRecordBytes(const ObjectRecordFixture &object);
// The total, then per elevation 0-2 the count and the records of that elevation, in order.
std::vector<unsigned char> objectsBlockBytes(const std::vector<ObjectRecordFixture> &objects);
// The player's record with its inventory, then the view centre hex.
std::vector<unsigned char> dudeRecordBytes(const ObjectRecordFixture &dude, int centerTile);
