#pragma once
// .LIP lip-sync files in both layouts: version 2 (a 44-byte header) and the older version 1 (a
// 360-byte header), all integers big-endian.
#include <string>
#include <utility>
#include <vector>

struct LipFixture {
    int flags = 0;           // bit 0 loops the speech
    std::string speechName;  // written into its 8-byte field, cut to 8
    std::vector<unsigned char> phonemes;
    std::vector<std::pair<int, int>> markers;  // type, position
    int phonemeCount = -1;                     // the counts the header gives; -1: the real ones
    int markerCount = -1;
};

std::vector<unsigned char> lipFileBytes(const LipFixture &lip, int version);
