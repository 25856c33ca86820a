/*
 * Round-trips data through graphCompress and graphDecompress and cross-checks both against a
 * separate reference coder. Seeded generators build the inputs, so a run can be repeated exactly,
 * and two wrappers size the buffers and turn a failure code into an empty optional. The other
 * tests pin the bytes of known streams, the point where decoding ends, the refusal of cut-off
 * streams and bad arguments, and the palette lookup HighRGB.
 */
#include "lzss.h"

#include <optional>
#include <random>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "debug_capture.h"
#include "lzss_reference.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes fromText(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

Bytes randomBytes(size_t size, unsigned seed)
{
    // The C++ standard fixes the output of mt19937 for a given seed, so a failing input comes back
    // on the next run. The cast below keeps the low 8 bits; a standard distribution could give
    // different bytes with another library.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char &byte : bytes) {
        byte = (unsigned char)random();
    }
    return bytes;
}

// Words from a small vocabulary: text-like, compressible, with matches all over the window.
Bytes wordSoup(size_t size, unsigned seed)
{
    const char *words[] = { "the ", "wasteland ", "vault ", "water ", "chip ", "of ", "and ",
        "radiation ", "ghoul ", "caravan ", "\n", "brahmin ", "1234 " };
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
    }
    // The last word may run past the end, so it is cut to give exactly size bytes.
    text.resize(size);
    return fromText(text);
}

// A 100 x 100 map image: runs of a few colours with some scattered pixels.
Bytes automapImage()
{
    std::mt19937 random(5);
    Bytes image(10000);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) {
            // Blocks 13 wide and 7 high, one diagonal in three being 0: x 13, y 0 gives 1 and so
            // 0xE4, while x 26, y 7 gives 2 + 1 = 3 and so 0.
            unsigned char value = (unsigned char)(((x / 13) + (y / 7)) % 3 == 0 ? 0 : 0xE4);
            if (random() % 40 == 0) {
                value = (unsigned char)random();
            }
            image[y * 100 + x] = value;
        }
    }
    return image;
}

// The base is random, so the only long repeats lie whole periods back. That makes period the
// distance a match has to span. It must not be 0, as it is used as a divisor.
Bytes periodic(size_t size, size_t period)
{
    Bytes base = randomBytes(period, (unsigned)period);
    Bytes bytes(size);
    for (size_t index = 0; index < size; index++) {
        bytes[index] = base[index % period];
    }
    return bytes;
}

// -1, or the compressed bytes (the output buffer is exactly `length` bytes, as callers give it).
std::optional<Bytes> compress(const Bytes &input)
{
    // There is no spare room, so input that would grow is refused: 10000 literals would need
    // another 1250 flag bytes, one for each 8 items.
    Bytes output(input.size());
    int size = graphCompress(input.data(), output.data(), (int)input.size());
    if (size < 0) {
        return std::nullopt;
    }
    output.resize((size_t)size);
    return output;
}

std::optional<Bytes> decompress(const Bytes &stream, size_t size)
{
    // On failure the partly filled output is dropped, so a caller sees either all size bytes or
    // nothing.
    Bytes output(size);
    if (graphDecompress(stream.data(), (int)stream.size(), output.data(), (int)size) != 0) {
        return std::nullopt;
    }
    return output;
}

TEST(LzssTest, RoundTripsAgainstAnIndependentCoder)
{
    Bytes allValues;
    for (int repeat = 0; repeat < 40; repeat++) {
        for (int value = 0; value < 256; value++) {
            allValues.push_back((unsigned char)value);
        }
    }

    struct Case {
        const char *name;
        Bytes input;
        bool compresses;
    };

    // The last field says whether the result fits in the input's own size. "aaa" would need a flag
    // byte and 3 literals, 4 bytes for 3, while 18 equal bytes take a flag byte, one literal and a
    // 17-byte match, also 4.
    const Case cases[] = {
        { "zeros", Bytes(10000, 0), true },
        { "automap image", automapImage(), true },
        { "word soup", wordSoup(20000, 1), true },
        { "all byte values", allValues, true },
        { "period 4000", periodic(12000, 4000), true },
        { "period 4095", periodic(12000, 4095), false },  // beyond the reach of a match
        { "period 4097", periodic(12000, 4097), false },
        { "spaces first", fromText(std::string(40, ' ') + "then text, then text, then text"),
            true },
        { "18 same", Bytes(18, 'x'), true },
        { "random", randomBytes(10000, 2), false },
        { "one byte", fromText("a"), false },
        { "three bytes", fromText("aaa"), false },
        { "seventeen", fromText("abcdefghijklmnopq"), false },
        { "nineteen", fromText("abababababababababa"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Bytes> packed = compress(c.input);
        ASSERT_EQ(packed.has_value(), c.compresses);
        if (packed) {
            EXPECT_LE(packed->size(), c.input.size());
            EXPECT_EQ(decompress(*packed, c.input.size()), c.input);
            EXPECT_EQ(lzssReferenceDecode(*packed, c.input.size()), c.input);
        }

        // The reference stream may be longer than the input, so the decoder is also exercised on
        // the cases that graphCompress refuses.
        Bytes reference = lzssReferenceEncode(c.input);
        EXPECT_EQ(decompress(reference, c.input.size()), c.input);
        EXPECT_EQ(lzssReferenceDecode(reference, c.input.size()), c.input);
    }
}

TEST(LzssTest, ZerosBecomeOneLiteralAndFullMatches)
{
    std::optional<Bytes> packed = compress(Bytes(10000, 0));
    ASSERT_TRUE(packed);
    // 1 literal, 555 matches of 18 and one of 9: 557 items in 70 groups.
    EXPECT_EQ(packed->size(), 70u + 1 + 556 * 2);
    EXPECT_EQ((*packed)[0], 0x01);  // only the first item is a literal
    EXPECT_EQ((*packed)[1], 0x00);
    // A match is two bytes: the first holds the low 8 bits of the position, the high half of the
    // second its top 4 bits, giving 0xFEE = 4078, where the first literal went. The low half of
    // the second is the length less 3, so 15 means 18.
    EXPECT_EQ((*packed)[2], 0xEE);  // position 4078 ...
    EXPECT_EQ((*packed)[3], 0xFF);  // ... length 18
}

TEST(LzssTest, LeadingSpacesMatchTheInitialRing)
{
    Bytes input = fromText("                    spaces first");
    std::optional<Bytes> packed = compress(input);
    ASSERT_TRUE(packed);
    // Nothing has been output yet, so this match can only copy the spaces the ring starts with.
    // Coder and decoder must agree on that fill, or such a stream decodes to other bytes.
    EXPECT_EQ((*packed)[0] & 1, 0) << "the first item is a match";
    int length = ((*packed)[2] & 0x0F) + 3;
    EXPECT_EQ(length, 18);
    EXPECT_EQ(decompress(*packed, input.size()), input);
}

TEST(LzssTest, DecoderStopsExactlyAtTheAskedSize)
{
    // A literal 'a', then 18 bytes copied from where it went: 19 of them in all.
    const Bytes stream = { 0x01, 'a', 0xEE, 0xFF };
    // Size 5 takes the literal and only 4 of the 18 matched bytes, so the decoder has to be able
    // to stop inside a match.
    for (size_t size : { 0, 1, 5, 19 }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(decompress(stream, size), Bytes(size, 'a'));
    }
    DebugCapture capture;
    // The 20th byte would need another item, but the stream is used up after 19.
    EXPECT_EQ(decompress(stream, 20), std::nullopt);
    EXPECT_TRUE(capture.contains("GRAPHLIB"));
}

TEST(LzssTest, TruncatedInputIsRefused)
{
    Bytes input = wordSoup(3000, 9);
    std::optional<Bytes> packed = compress(input);
    ASSERT_TRUE(packed);
    DebugCapture capture;
    for (size_t cut = 0; cut < packed->size(); cut++) {
        SCOPED_TRACE(cut);
        // Each shorter prefix must fail, the empty one included, which also shows that the
        // compressor adds no spare bytes at the end.
        Bytes prefix(packed->begin(), packed->begin() + (long)cut);
        ASSERT_EQ(decompress(prefix, input.size()), std::nullopt);
    }
    EXPECT_TRUE(capture.contains("\nGRAPHLIB: Compressed data ends"));
}

TEST(LzssTest, BadArgumentsAreRefused)
{
    unsigned char buffer[16] = {};
    EXPECT_EQ(graphCompress(nullptr, buffer, 4), -1);
    EXPECT_EQ(graphCompress(buffer, nullptr, 4), -1);
    // The 8-byte offset keeps input and output apart, so the length is the only thing wrong with
    // the call.
    EXPECT_EQ(graphCompress(buffer, buffer + 8, -1), -1);
    EXPECT_EQ(graphCompress(buffer, buffer + 8, 0), 0);
    EXPECT_EQ(graphDecompress(nullptr, 4, buffer, 4), -1);
    EXPECT_EQ(graphDecompress(buffer, 4, nullptr, 4), -1);
    EXPECT_EQ(graphDecompress(buffer, -1, buffer + 8, 4), -1);
    EXPECT_EQ(graphDecompress(buffer, 4, buffer + 8, -1), -1);
}

TEST(GraphicsUtilityTest, HighRgbIsTheLargestComponent)
{
    unsigned char saved[6];
    memcpy(saved, _cmap + 3 * 40, sizeof(saved));
    // 6-bit palette components 6, 34, 18 are the 5-bit components 3, 17, 9.
    const unsigned char colours[] = { 6, 34, 18, 63, 0, 0 };
    // Six bytes cover the two entries 40 and 41. Halving the largest component gives 34 / 2 = 17
    // and 63 / 2 = 31, rounded down; indexes outside 0 to 255 give 0.
    memcpy(_cmap + 3 * 40, colours, sizeof(colours));
    EXPECT_EQ(HighRGB(40), 17);
    EXPECT_EQ(HighRGB(41), 31);
    EXPECT_EQ(HighRGB(-1), 0);
    EXPECT_EQ(HighRGB(256), 0);
    // The palette is global, so the old entries go back for later tests. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when one fails.
    memcpy(_cmap + 3 * 40, saved, sizeof(saved));
}

}  // namespace
