/*
 * Appends numbers, text and raw bytes to one growing buffer in a chosen byte order, whatever the
 * host's own order is. The wider writers build on u8, and each append returns the writer so calls
 * can be chained.
 */
#include "byte_writer.h"

#include <string.h>

#include <zlib.h>

ByteWriter &ByteWriter::u8(uint8_t value)
{
    mData.push_back(value);
    return *this;
}

ByteWriter &ByteWriter::u16be(uint16_t value)
{
    return u8((uint8_t)(value >> 8)).u8((uint8_t)value);
}

ByteWriter &ByteWriter::u32be(uint32_t value)
{
    return u16be((uint16_t)(value >> 16)).u16be((uint16_t)value);
}

ByteWriter &ByteWriter::u16le(uint16_t value)
{
    return u8((uint8_t)value).u8((uint8_t)(value >> 8));
}

ByteWriter &ByteWriter::u32le(uint32_t value)
{
    return u16le((uint16_t)value).u16le((uint16_t)(value >> 16));
}

// The source must not lie inside mData, since the insert can move that storage.
ByteWriter &ByteWriter::bytes(const void *data, size_t size)
{
    const unsigned char *start = (const unsigned char *)data;
    mData.insert(mData.end(), start, start + size);
    return *this;
}

ByteWriter &ByteWriter::bytes(const std::vector<unsigned char> &data)
{
    return bytes(data.data(), data.size());
}

ByteWriter &ByteWriter::text(const std::string &value)
{
    return bytes(value.data(), value.size());
}

ByteWriter &ByteWriter::zeros(size_t count)
{
    mData.insert(mData.end(), count, 0);
    return *this;
}

void ByteWriter::patchU32le(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        // at() throws when the offset is past the end, so a patch never grows the buffer.
        mData.at(offset + i) = (unsigned char)(value >> (8 * i));
    }
}

void ByteWriter::patchU32be(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        mData.at(offset + i) = (unsigned char)(value >> (8 * (3 - i)));
    }
}

std::vector<unsigned char> zlibCompress(const std::vector<unsigned char> &data, int level)
{
    uLongf size = compressBound((uLong)data.size());
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, data.data(), (uLong)data.size(), level);
    // compress2 has replaced the worst-case bound in size with the real length.
    out.resize(size);
    return out;
}
