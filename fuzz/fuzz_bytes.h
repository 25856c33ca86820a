#pragma once
// An input read a byte, a big-endian half word or word at a time; past its end it reads zeros.
#include <stddef.h>
#include <stdint.h>

struct ByteReader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool done() const
    {
        return at >= size;
    }

    uint8_t byte()
    {
        return at < size ? data[at++] : 0;
    }

    // The high byte first, in its own statement: the operands of a | are read in an order the
    // compiler picks, and a seed must decode the same in every build.
    uint16_t half()
    {
        uint16_t high = byte();
        return (uint16_t)(high << 8 | byte());
    }

    uint32_t word()
    {
        uint32_t value = 0;
        for (int index = 0; index < 4; index++) {
            value = value << 8 | byte();
        }
        return value;
    }
};
