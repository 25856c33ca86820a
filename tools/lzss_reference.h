#pragma once
// A second LZSS coder, written plainly from the stream layout, to check the engine's against.
// Stream: flag byte (bit 0 first, 1 = literal) and up to eight items; a match is b1 b2 with
// ring position b1 | (b2 & 0xF0) << 4 and length (b2 & 0x0F) + 3; the 4096-byte ring starts
// as spaces with writing at 4078.
#include <optional>
#include <vector>

// Greedy encoding over a few recent candidates per byte value; slower and a little weaker than
// the engine's trees, and never refuses to grow.
std::vector<unsigned char> lzssReferenceEncode(const std::vector<unsigned char> &input);

// Nothing when the stream ends before `size` bytes are produced.
std::optional<std::vector<unsigned char>> lzssReferenceDecode(
    const std::vector<unsigned char> &stream, size_t size);
