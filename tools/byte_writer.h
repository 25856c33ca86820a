#pragma once
// Builds byte images of the engine's file formats for tests and fixture tools.
#include <stdint.h>
#include <string>
#include <vector>

class ByteWriter {
public:
    ByteWriter &u8(uint8_t value);
    ByteWriter &u16be(uint16_t value);
    ByteWriter &u32be(uint32_t value);
    ByteWriter &u16le(uint16_t value);
    ByteWriter &u32le(uint32_t value);
    ByteWriter &bytes(const void *data, size_t size);
    ByteWriter &bytes(const std::vector<unsigned char> &data);
    ByteWriter &text(const std::string &value);  // without a terminator
    ByteWriter &zeros(size_t count);

    // Overwrites 4 bytes at an earlier offset (for sizes known only at the end).
    void patchU32le(size_t offset, uint32_t value);
    void patchU32be(size_t offset, uint32_t value);

    size_t size() const
    {
        return mData.size();
    }

    const std::vector<unsigned char> &data() const
    {
        return mData;
    }

private:
    std::vector<unsigned char> mData;
};

// zlib-format (header + deflate) compression of a buffer.
std::vector<unsigned char> zlibCompress(const std::vector<unsigned char> &data, int level = 6);
