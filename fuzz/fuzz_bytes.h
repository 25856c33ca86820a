#pragma once
// An input read a byte or a big-endian word at a time; past its end it reads zeros.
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

    uint32_t word()
    {
        uint32_t value = 0;
        for (int index = 0; index < 4; index++) {
            value = value << 8 | byte();
        }
        return value;
    }
};
