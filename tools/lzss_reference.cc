/*
 * Encodes bytes as LZSS and decodes them again, with each direction keeping its own ring of recent
 * bytes. The encoder searches remembered ring positions for the longest match, emits a literal
 * when none is long enough, and puts every consumed byte into its ring. The decoder does the same
 * with each byte it produces, so a position means the same on both sides.
 */
#include "lzss_reference.h"

#include <array>

namespace {

constexpr int kRing = 4096;
constexpr int kStart = 4096 - 18;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr size_t kCandidates = 48;

struct Ring {
    std::array<unsigned char, kRing> bytes;
    int pos = kStart;

    Ring()
    {
        bytes.fill(0);
        for (int i = 0; i < kStart; i++) {
            bytes[i] = ' ';
        }
    }

    void put(unsigned char byte)
    {
        bytes[pos] = byte;
        pos = (pos + 1) % kRing;
    }
};

// Length of the match at ring position `from` for the input at `at`. A match may read ring
// bytes it has just written itself; those are the input bytes already matched.
int matchLength(const Ring &ring, int from, const std::vector<unsigned char> &input, size_t at)
{
    int length = 0;
    while (length < kMaxMatch && at + length < input.size()) {
        int source = (from + length) % kRing;
        // How far the source lies past the write position; below length, the match itself has
        // already produced that byte. With from one behind pos and length 3, written is 2, so
        // input[at + 2] is read and a run can match itself.
        int written = (source - ring.pos + kRing) % kRing;
        unsigned char byte = written < length ? input[at + written] : ring.bytes[source];
        if (byte != input[at + length]) {
            break;
        }
        length++;
    }
    return length;
}

}  // namespace

std::vector<unsigned char> lzssReferenceEncode(const std::vector<unsigned char> &input)
{
    std::vector<unsigned char> out;
    Ring ring;
    std::array<std::vector<int>, 256> recent;  // ring positions where each byte value was put
    // The ring's initial spaces count as candidates, so leading spaces in the input can match at
    // once.
    for (int i = kStart - kCandidates; i < kStart; i++) {
        recent[' '].push_back(i);
    }

    size_t flagAt = 0;
    // Starting full makes the first pass open a flag byte; empty input gives empty output.
    int items = 8;
    size_t at = 0;
    while (at < input.size()) {
        if (items == 8) {
            flagAt = out.size();
            out.push_back(0);
            items = 0;
        }

        int bestLength = 0;
        int bestFrom = 0;
        const std::vector<int> &candidates = recent[input[at]];
        // Newest first, and only a longer match replaces the best, so ties go to the newest
        // position. A listed position may have been overwritten since, but matchLength compares
        // the ring's present bytes.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            int length = matchLength(ring, *it, input, at);
            if (length > bestLength) {
                bestLength = length;
                bestFrom = *it;
            }
        }

        int taken;
        if (bestLength >= kMinMatch) {
            out.push_back((unsigned char)(bestFrom & 0xFF));
            // Position 4078 (0xFEE) with length 5 gives the bytes 0xEE 0xF2.
            out.push_back((unsigned char)(((bestFrom >> 8) << 4) | (bestLength - kMinMatch)));
            taken = bestLength;
        } else {
            out[flagAt] |= (unsigned char)(1 << items);
            out.push_back(input[at]);
            taken = 1;
        }
        items++;

        for (int i = 0; i < taken; i++) {
            std::vector<int> &list = recent[input[at]];
            // Recorded before put advances pos, so the entry is where this byte lands.
            list.push_back(ring.pos);
            if (list.size() > kCandidates) {
                list.erase(list.begin());
            }
            ring.put(input[at]);
            at++;
        }
    }
    return out;
}

std::optional<std::vector<unsigned char>> lzssReferenceDecode(
    const std::vector<unsigned char> &stream, size_t size)
{
    std::vector<unsigned char> out;
    Ring ring;
    size_t at = 0;
    while (out.size() < size) {
        if (at >= stream.size()) {
            return std::nullopt;
        }
        unsigned char flags = stream[at++];
        for (int item = 0; item < 8 && out.size() < size; item++) {
            if (flags & (1 << item)) {
                if (at >= stream.size()) {
                    return std::nullopt;
                }
                out.push_back(stream[at]);
                ring.put(stream[at]);
                at++;
                continue;
            }
            if (at + 2 > stream.size()) {
                return std::nullopt;
            }
            int from = stream[at] | ((stream[at + 1] & 0xF0) << 4);
            int length = (stream[at + 1] & 0x0F) + kMinMatch;
            at += 2;
            // Reading and putting one byte at a time lets a match repeat bytes it has just
            // produced; size may cut the last match short.
            for (int i = 0; i < length && out.size() < size; i++) {
                unsigned char byte = ring.bytes[(from + i) % kRing];
                out.push_back(byte);
                ring.put(byte);
            }
        }
    }
    return out;
}
