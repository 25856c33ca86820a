/*
 * Serialises one prototype: seven head words that every type shares, then a body chosen by the top
 * byte of the PID. Bodies with a variable part go through writeWords, which takes its minimum
 * length from the subtype tables. Nothing is validated, so odd subtypes and word counts can be
 * written deliberately.
 */
#include "pro_writer.h"

#include "byte_writer.h"

int proFixtureItemBlockWords(int itemType)
{
    static const int kWords[] = { 18, 2, 17, 16, 6, 3, 1 };
    // A type outside the table yields 0, which makes writeWords emit just the words supplied.
    return itemType >= 0 && itemType < 7 ? kWords[itemType] : 0;
}

int proFixtureSceneryWords(int sceneryType)
{
    static const int kWords[] = { 2, 2, 2, 1, 1, 1 };
    return sceneryType >= 0 && sceneryType < 6 ? kWords[sceneryType] : 0;
}

static void writeWords(ByteWriter &writer, const std::vector<int> &words, size_t count)
{
    // Runs to the larger of the two sizes: for ammo (6 words), 2 given words are followed by 4
    // zeros, while 8 given words are all written.
    for (size_t index = 0; index < words.size() || index < count; index++) {
        writer.u32be((uint32_t)(index < words.size() ? words[index] : 0));
    }
}

std::vector<unsigned char> proFixtureBytes(const ProFixture &proto)
{
    ByteWriter writer;
    for (int value : { proto.pid, proto.messageId, proto.fid, proto.lightDistance,
             proto.lightIntensity, proto.flags, proto.extendedFlags }) {
        writer.u32be((uint32_t)value);
    }

    // The unsigned cast keeps the shift from copying the sign bit: a PID of -1 gives 255, matches
    // no case and leaves only the head.
    switch ((unsigned)proto.pid >> 24) {
        case 0:
            for (int value : { proto.sid, proto.subtype, proto.material, proto.size, proto.weight,
                     proto.cost, proto.inventoryFid }) {
                writer.u32be((uint32_t)value);
            }
            writer.u8((uint8_t)proto.soundId);
            writeWords(writer, proto.dataWords, (size_t)proFixtureItemBlockWords(proto.subtype));
            if (proto.subtype == 3) {
                writer.u8((uint8_t)proto.weaponSoundCode);
            }
            break;
        case 1:
            for (int value : { proto.sid, proto.headFid, proto.aiPacket, proto.team }) {
                writer.u32be((uint32_t)value);
            }
            writeWords(writer, proto.dataWords, PRO_FIXTURE_CRITTER_WORDS);
            break;
        case 2:
            for (int value : { proto.sid, proto.subtype, proto.material }) {
                writer.u32be((uint32_t)value);
            }
            writer.u8((uint8_t)proto.soundId);
            writeWords(writer, proto.dataWords, (size_t)proFixtureSceneryWords(proto.subtype));
            break;
        case 3:
            writer.u32be((uint32_t)proto.sid).u32be((uint32_t)proto.material);
            break;
    }
    return writer.data();
}

std::string proFixtureList(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}
