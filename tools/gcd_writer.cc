/*
 * Serialises a character fixture field by field, writing as many critter words as the vector
 * holds.
 */
#include "gcd_writer.h"

#include "byte_writer.h"

std::vector<unsigned char> gcdFixtureBytes(const GcdFixture &fixture)
{
    ByteWriter writer;
    for (int word : fixture.critterWords) {
        writer.u32be((uint32_t)word);
    }
    // The cut keeps the padding count from going below zero; a 32-byte name gets no terminator.
    std::string name = fixture.name.substr(0, 32);
    writer.text(name).zeros(32 - name.size());
    for (int slot : fixture.taggedSkills) {
        writer.u32be((uint32_t)slot);
    }
    for (int slot : fixture.traits) {
        writer.u32be((uint32_t)slot);
    }
    writer.u32be((uint32_t)fixture.remainingCharacterPoints);
    return writer.data();
}
