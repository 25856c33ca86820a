// Input: a whole .dat archive. Opens it, then reads every member whole, by lines in text mode,
// and after a few seeks.
#include "dfile.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

// Each input becomes an archive on disk, and readMember runs for every entry in its table, first
// in binary and then in text mode. A member that fails to open is skipped and the walk goes on. A
// wildcard search over the same entries follows before the archive is closed and deleted.
static void readMember(DBase *dbase, const char *name)
{
    DFile *stream = dfileOpen(dbase, name, "rb");
    if (stream == nullptr) {
        return;
    }
    long size = dfileGetSize(stream);
    // The extra byte keeps the buffer from being empty for a member of size zero.
    std::vector<unsigned char> buffer((size_t)size + 1);
    dfileRead(buffer.data(), 1, (size_t)size, stream);
    dfileSeek(stream, size / 2, SEEK_SET);
    dfileReadChar(stream);
    // From one byte before the end, two items of four bytes are requested, so the read meets the
    // end inside its first item.
    dfileSeek(stream, -1, SEEK_END);
    dfileRead(buffer.data(), 4, 2, stream);
    dfileSeek(stream, 1, SEEK_SET);
    dfileRewind(stream);
    dfileRead(buffer.data(), 1, (size_t)size, stream);
    dfileClose(stream);

    stream = dfileOpen(dbase, name, "rt");
    if (stream == nullptr) {
        return;
    }
    char line[64];
    while (dfileReadString(line, sizeof(line), stream) != nullptr) { }
    dfileSeek(stream, size / 3, SEEK_SET);
    dfileReadChar(stream);
    dfileClose(stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The process id keeps fuzzers running side by side from overwriting each other's archive.
    static std::string path = "/tmp/dfile_fuzz_" + std::to_string(getpid()) + ".dat";
    FILE *stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    DBase *dbase = dbaseOpen(path.c_str());
    if (dbase != nullptr) {
        for (int index = 0; index < dbase->entriesLength; index++) {
            readMember(dbase, dbase->entries[index].path);
        }
        DFileFindData findData;
        if (dbaseFindFirstEntry(dbase, &findData, "*")) {
            while (dbaseFindNextEntry(dbase, &findData)) { }
        }
        dbaseClose(dbase);
    }
    remove(path.c_str());
    return 0;
}
