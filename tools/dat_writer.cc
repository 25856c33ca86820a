#include "dat_writer.h"

#include <algorithm>
#include <stdio.h>

#include "byte_writer.h"
#include "compat.h"

DatImage datBuild(const std::vector<DatMember> &members, size_t leadingBytes, DatOrder order)
{
    std::vector<const DatMember *> sorted;
    for (const DatMember &member : members) {
        sorted.push_back(&member);
    }
    if (order == DAT_ORDER_SORTED) {
        std::stable_sort(sorted.begin(), sorted.end(), [](const DatMember *a, const DatMember *b) {
            return compat_stricmp(a->name.c_str(), b->name.c_str()) < 0;
        });
    }

    ByteWriter writer;
    for (size_t index = 0; index < leadingBytes; index++) {
        writer.u8((uint8_t)(0xA5 ^ index));
    }

    std::vector<uint32_t> offsets;
    std::vector<uint32_t> storedSizes;
    for (const DatMember *member : sorted) {
        offsets.push_back((uint32_t)(writer.size() - leadingBytes));
        if (member->compressed) {
            std::vector<unsigned char> packed = zlibCompress(member->data);
            writer.bytes(packed);
            storedSizes.push_back((uint32_t)packed.size());
        } else {
            writer.bytes(member->data);
            storedSizes.push_back((uint32_t)member->data.size());
        }
    }

    DatImage image;
    image.directoryOffset = writer.size();
    writer.u32le((uint32_t)sorted.size());
    for (size_t index = 0; index < sorted.size(); index++) {
        const DatMember *member = sorted[index];
        image.entryOffsets.push_back(writer.size());
        writer.u32le((uint32_t)member->name.size());
        writer.text(member->name);
        writer.u8(member->compressed ? 1 : 0);
        writer.u32le((uint32_t)member->data.size());
        writer.u32le(storedSizes[index]);
        writer.u32le(offsets[index]);
    }

    image.trailerOffset = writer.size();
    writer.u32le((uint32_t)(image.trailerOffset - image.directoryOffset));
    writer.u32le((uint32_t)(writer.size() + 4 - leadingBytes));
    image.bytes = writer.data();
    return image;
}

bool datWrite(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    bool ok = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, stream) == 1;
    return fclose(stream) == 0 && ok;
}

bool datWrite(const std::string &path, const std::vector<DatMember> &members, size_t leadingBytes)
{
    return datWrite(path, datBuild(members, leadingBytes).bytes);
}

void datPatchU32le(std::vector<unsigned char> &bytes, size_t offset, uint32_t value)
{
    for (int index = 0; index < 4; index++) {
        bytes.at(offset + index) = (unsigned char)(value >> (8 * index));
    }
}
