#pragma once
// Small graphics utilities: an in-memory LZSS coder for small images (a 4096-byte ring, matches of
// 3 to 18 bytes).
//
// Stream: groups of a flag byte and up to eight items, bit 0 of the flag describing the first.
// Flag bit 1: one literal byte. Flag bit 0: two bytes b1 b2, ring position
// b1 | ((b2 & 0xF0) << 4), length (b2 & 0x0F) + 3. The ring starts as 4078 spaces with writing
// at 4078; every output byte also goes into the ring. The stream carries no length.

// Gives the compressed size, or -1 when it would exceed `length` bytes (store the data as it is
// then) or work memory runs out. `output` must hold `length` bytes.
int graphCompress(const unsigned char *input, unsigned char *output, int length);

// Writes exactly `size` bytes to `output`; -1 when the `inputLength` bytes of input end before
// that many are produced, or work memory runs out.
int graphDecompress(const unsigned char *input, int inputLength, unsigned char *output, int size);

// The largest of the red, green and blue 5-bit components of a palette colour; 0 for an index
// outside 0..255.
int HighRGB(int colorIndex);
