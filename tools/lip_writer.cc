/*
 * Builds a lip-sync file in memory from a fixture: the version word, a header in one of two
 * layouts, then the phoneme bytes and the markers as pairs of words. Any version other than 1 gets
 * the shorter header.
 */
#include "lip_writer.h"

#include "byte_writer.h"

std::vector<unsigned char> lipFileBytes(const LipFixture &lip, int version)
{
    // A count set by the fixture changes only the header, so it can disagree with the data that
    // follows.
    int phonemes = lip.phonemeCount != -1 ? lip.phonemeCount : (int)lip.phonemes.size();
    int markers = lip.markerCount != -1 ? lip.markerCount : (int)lip.markers.size();
    std::string name = lip.speechName.substr(0, 8);
    name.resize(8, '\0');

    ByteWriter w;
    w.u32be(version);
    if (version == 1) {
        // Header word, flags, then words up to the start offset, the counts and the rest.
        w.u32be(0x1234).u32be(lip.flags).u32be(0).u32be(7).u32be(0).u32be(0).u32be(9);
        w.u32be(0).u32be(phonemes).u32be(11).u32be(markers).u32be(0);
        for (int word = 0; word < 7; word++) {
            w.u32be(100 + word);
        }
        // The length 4 takes in the literal's terminating zero, which fills the four-byte field.
        w.text(name).text(std::string("ACM", 4)).text(std::string("TXT", 4));
        w.text(std::string("LIP", 4));
        std::string path = "C:\\SPEECH\\" + lip.speechName + ".ACM";
        path.resize(260, '\0');
        w.text(path);
    } else {
        w.u32be(0x1234).u32be(lip.flags).u32be(0).u32be(0).u32be(phonemes).u32be(0);
        w.u32be(markers).text(name).text(std::string("ACM", 4));
    }
    w.bytes(lip.phonemes);
    for (const auto &[type, position] : lip.markers) {
        w.u32be(type).u32be(position);
    }
    return w.data();
}
