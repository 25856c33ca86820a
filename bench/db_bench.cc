// Member reads against a plain file read and zlib's own inflate of the same bytes; member opens
// in a large archive; misses across a long search path.
#include "db.h"

#include <filesystem>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "byte_writer.h"
#include "dat_writer.h"
#include "dfile.h"
#include "xfile.h"

namespace {

// 4 << 20 is 4,194,304 bytes, or 4 MiB.
constexpr size_t MEMBER_SIZE = 4 << 20;
constexpr int MANY_MEMBERS = 10000;
constexpr int PATH_FOLDERS = 8;
constexpr int PATH_PATCHES = 8;

// Art-like data: runs of a few colours with noise, about 4:1 under zlib.
std::vector<unsigned char> memberBytes()
{
    std::vector<unsigned char> bytes(MEMBER_SIZE);
    // The fixed seed gives the same bytes on every run, so timings compare like with like.
    std::mt19937 random(7);
    for (size_t index = 0; index < bytes.size();) {
        // Runs are 1 to 24 bytes in one of 16 colours, and about one byte in eight is replaced by
        // noise. The inner loop also checks the end of the buffer, so the last run may be cut
        // short.
        size_t run = 1 + random() % 24;
        unsigned char colour = (unsigned char)(random() % 16);
        for (size_t step = 0; step < run && index < bytes.size(); step++, index++) {
            bytes[index] = (random() % 8 == 0) ? (unsigned char)random() : colour;
        }
    }
    return bytes;
}

bool changeFolder(const char *path)
{
    return chdir(path) == 0;
}

std::string manyName(int index)
{
    char name[64];
    // Zero padding gives names of equal length: 42 becomes ART\CRITTERS\HMJMPS_00042.FRM.
    snprintf(name, sizeof(name), "ART\\CRITTERS\\HMJMPS_%05d.FRM", index);
    return name;
}

// Built once in a fresh folder.
struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/ashvale-db-bench-XXXXXX";
        folder = mkdtemp(pattern);
        char previous[4096];
        if (getcwd(previous, sizeof(previous)) == nullptr || !changeFolder(folder.c_str())) {
            return;
        }

        data = memberBytes();
        packed = zlibCompress(data);
        // Both members hold the same bytes, so the difference between their read times comes from
        // how they are stored.
        datWrite("big.dat",
            {
                { "stored.bin", data, false },
                { "packed.bin", data, true },
            });
        FILE *stream = fopen("plain.bin", "wb");
        fwrite(data.data(), 1, data.size(), stream);
        fclose(stream);

        std::vector<DatMember> many;
        for (int index = 0; index < MANY_MEMBERS; index++) {
            // Even members are compressed and odd ones stored. The first byte is the index modulo
            // 256, so member 300 starts with 44.
            many.push_back({ manyName(index), { (unsigned char)index, 1, 2, 3 }, index % 2 == 0 });
        }
        datWrite("many.dat", many);

        for (int index = 0; index < PATH_PATCHES; index++) {
            std::vector<DatMember> patch;
            for (int member = 0; member < 200; member++) {
                // Patch 3 holds names 3000 to 3199, which many.dat holds too.
                patch.push_back({ manyName(index * 1000 + member), { 1 }, false });
            }
            datWrite("patch" + std::to_string(index) + ".dat", patch);
        }
        for (int index = 0; index < PATH_FOLDERS; index++) {
            std::filesystem::create_directories("folder" + std::to_string(index) + "/art/critters");
        }
        // FixtureScope changes folder itself, so building the fixture must leave the working
        // folder as it was.
        changeFolder(previous);
    }

    ~Fixture()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string folder;
    std::vector<unsigned char> data;
    std::vector<unsigned char> packed;
};

Fixture &fixture()
{
    // Built on the first call and shared by the benchmarks after that; the folder is removed when
    // the program ends.
    static Fixture instance;
    return instance;
}

// The fixture folder is the working folder while a benchmark runs; relative search paths
// resolve against it, as the game's do against its own folder.
class FixtureScope {
public:
    explicit FixtureScope(const char *paths)
    {
        if (getcwd(mPrevious, sizeof(mPrevious)) == nullptr) {
            mPrevious[0] = '\0';
        }
        // The folder must change before the search path is opened, since its entries are relative.
        // An empty mPrevious tells the destructor that there is no folder to return to.
        changeFolder(fixture().folder.c_str());
        xbaseReopenAll(paths);
    }

    ~FixtureScope()
    {
        // The search path is closed while its relative entries still resolve, before the folder
        // changes back.
        xbaseReopenAll(nullptr);
        if (mPrevious[0] != '\0') {
            changeFolder(mPrevious);
        }
    }

private:
    char mPrevious[4096];
};

void BM_DbPlainFileRead(benchmark::State &state)
{
    Fixture &f = fixture();
    FixtureScope scope(nullptr);
    std::vector<unsigned char> buffer(f.data.size());
    for (auto _ : state) {
        // Opening and closing are timed here as well, to match readMember.
        FILE *stream = fopen("plain.bin", "rb");
        size_t got = fread(buffer.data(), 1, buffer.size(), stream);
        fclose(stream);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.data.size());
}

BENCHMARK(BM_DbPlainFileRead);

void BM_DbZlibInflate(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<unsigned char> buffer(f.data.size());
    for (auto _ : state) {
        // uncompress takes the buffer's capacity in size and overwrites it with the output length,
        // so it is set again on each pass.
        uLongf size = (uLongf)buffer.size();
        int rc = uncompress(buffer.data(), &size, f.packed.data(), (uLong)f.packed.size());
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.data.size());
}

BENCHMARK(BM_DbZlibInflate);

void readMember(benchmark::State &state, const char *name)
{
    // Only big.dat is on the path, so no other entry adds to the lookup time.
    FixtureScope scope("big.dat");
    std::vector<unsigned char> buffer(fixture().data.size());
    for (auto _ : state) {
        XFile *stream = fileOpen(name, "rb");
        size_t got = fileRead(buffer.data(), 1, buffer.size(), stream);
        fileClose(stream);
        if (got != buffer.size()) {
            state.SkipWithError("short member read");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buffer.size());
}

void BM_DbStoredMemberRead(benchmark::State &state)
{
    readMember(state, "stored.bin");
}

BENCHMARK(BM_DbStoredMemberRead);

void BM_DbCompressedMemberRead(benchmark::State &state)
{
    readMember(state, "packed.bin");
}

BENCHMARK(BM_DbCompressedMemberRead);

void BM_DbMemberOpenIn10000(benchmark::State &state)
{
    FixtureScope scope("many.dat");
    std::vector<std::string> names;
    // Every 97th member gives 104 names spread over the archive, half compressed and half stored
    // because 97 is odd.
    for (int index = 0; index < MANY_MEMBERS; index += 97) {
        names.push_back(manyName(index));
    }
    size_t next = 0;
    for (auto _ : state) {
        XFile *stream = fileOpen(names[next].c_str(), "rb");
        if (stream == nullptr) {
            state.SkipWithError("member not found");
            break;
        }
        fileClose(stream);
        // Moving on each time keeps the benchmark from opening one member repeatedly.
        next = (next + 1) % names.size();
    }
}

BENCHMARK(BM_DbMemberOpenIn10000);

void BM_DbMissAcrossSearchPath(benchmark::State &state)
{
    // Builds one list separated by semicolons: many.dat, then patch0.dat to patch7.dat, then
    // folder0 to folder7.
    std::string paths = "many.dat";
    for (int index = 0; index < PATH_PATCHES; index++) {
        paths += ";patch" + std::to_string(index) + ".dat";
    }
    for (int index = 0; index < PATH_FOLDERS; index++) {
        paths += ";folder" + std::to_string(index);
    }
    FixtureScope scope(paths.c_str());
    for (auto _ : state) {
        // The archives hold only HMJMPS names and the folders are empty, so the lookup has to try
        // all 17 entries and there is no stream to close.
        XFile *stream = fileOpen("art\\critters\\missing.frm", "rb");
        benchmark::DoNotOptimize(stream);
    }
    state.counters["nodes"] = PATH_FOLDERS + PATH_PATCHES + 1;
}

BENCHMARK(BM_DbMissAcrossSearchPath);

}  // namespace
