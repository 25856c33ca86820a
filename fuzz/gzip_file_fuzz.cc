// Input: a loose file in a search-path folder, read through the file layer (a gzip file when it
// starts with the gzip magic). When its size can be counted, every way of reading it must give
// the same bytes: whole, in odd pieces with a progress handler, after seeks, as numbers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "db.h"
#include "fuzz_scratch.h"

// A gzip bomb must not make the target allocate without bound.
static constexpr int FUZZ_MAX_CONTENT = 1 << 26;

static void setUp()
{
    if (dbOpen(fuzzScratchFolder().c_str(), 0, nullptr, 0) != 0) {
        abort();
    }
    atexit(dbExit);
}

static void countProgress() { }

static void expectSame(const unsigned char *a, const unsigned char *b, size_t size)
{
    if (size != 0 && memcmp(a, b, size) != 0) {
        __builtin_trap();
    }
}

// Reads to the end in pieces of the given sizes, over and over.
static std::vector<unsigned char> readInPieces(XFile *stream, const std::vector<size_t> &pieces)
{
    std::vector<unsigned char> all;
    std::vector<unsigned char> buffer(256);
    for (size_t turn = 0;; turn++) {
        size_t piece = pieces[turn % pieces.size()];
        size_t got = fileRead(buffer.data(), 1, piece, stream);
        all.insert(all.end(), buffer.begin(), buffer.begin() + (long)got);
        if (got < piece || all.size() > (size_t)FUZZ_MAX_CONTENT) {
            return all;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    fuzzScratchWrite("loose.bin", data, size);

    int contentSize = -1;
    if (dbGetFileSize("loose.bin", &contentSize) != 0) {
        // Still read what can be read: the layer must stop cleanly on a damaged stream.
        XFile *stream = fileOpen("loose.bin", "rb");
        if (stream != nullptr) {
            readInPieces(stream, { 7, 200 });
            fileClose(stream);
        }
        return 0;
    }
    if (contentSize < 0) {
        __builtin_trap();
    }
    if (contentSize > FUZZ_MAX_CONTENT) {
        return 0;
    }

    std::vector<unsigned char> whole((size_t)contentSize + 1);
    if (dbGetFileContents("loose.bin", whole.data()) != 0) {
        __builtin_trap();
    }
    whole.resize((size_t)contentSize);

    // The last input byte picks the piece sizes and the progress chunk.
    int pick = size != 0 ? data[size - 1] : 0;
    fileSetReadProgressHandler(countProgress, 1 + pick % 97);
    XFile *stream = fileOpen("loose.bin", "rb");
    if (stream == nullptr) {
        __builtin_trap();
    }
    if (fileGetSize(stream) != contentSize) {
        __builtin_trap();
    }
    std::vector<unsigned char> pieces = readInPieces(stream, { 1, (size_t)pick % 13 + 2, 255 });
    if (pieces.size() != whole.size()) {
        __builtin_trap();
    }
    expectSame(pieces.data(), whole.data(), whole.size());
    fileSetReadProgressHandler(nullptr, 0);

    long middle = contentSize / 2;
    if (fileSeek(stream, middle, SEEK_SET) != 0 || fileTell(stream) != middle) {
        __builtin_trap();
    }
    std::vector<unsigned char> tail = readInPieces(stream, { 64 });
    if (tail.size() != whole.size() - (size_t)middle) {
        __builtin_trap();
    }
    expectSame(tail.data(), whole.data() + middle, tail.size());

    fileRewind(stream);
    unsigned int number = 0;
    if (fileReadUInt32(stream, &number) == 0) {
        if (contentSize < 4
            || number
                != ((unsigned int)whole[0] << 24 | (unsigned int)whole[1] << 16
                    | (unsigned int)whole[2] << 8 | whole[3])) {
            __builtin_trap();
        }
    } else if (contentSize >= 4) {
        __builtin_trap();
    }
    fileClose(stream);

    // Text mode reads lines of any length without running past its buffer.
    stream = fileOpen("loose.bin", "rt");
    if (stream != nullptr) {
        char line[40];
        while (fileReadString(line, sizeof(line), stream) != nullptr) {
            if (strlen(line) >= sizeof(line)) {
                __builtin_trap();
            }
        }
        fileEof(stream);
        fileClose(stream);
    }
    return 0;
}
