// A save of a game with 40 visited maps of 100 KB against gzip-copying the same files with the
// file copier alone: what the save adds (the header, the records, the swap of the folders).
#include "loadsave.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "file_utils.h"
#include "korva_global_vars.h"
#include "settings.h"

namespace {

constexpr int MAP_COUNT = 40;
constexpr size_t MAP_SIZE = 100 * 1024;

// Map-like data: long runs of a few tile and object words with some noise.
std::vector<unsigned char> mapBytes(unsigned seed)
{
    std::vector<unsigned char> bytes(MAP_SIZE);
    std::mt19937 random(seed);
    for (size_t index = 0; index < bytes.size();) {
        size_t run = 4 + random() % 60;
        unsigned char value = (unsigned char)(random() % 32);
        for (size_t step = 0; step < run && index < bytes.size(); step++, index++) {
            bytes[index] = (random() % 16 == 0) ? (unsigned char)random() : value;
        }
    }
    return bytes;
}

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/ashvale-loadsave-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/MAPS");
        std::filesystem::create_directories(folder + "/copies");
        for (int index = 0; index < MAP_COUNT; index++) {
            char name[32];
            snprintf(name, sizeof(name), "MAP%03d.SAV", index);
            names.push_back(name);
            std::vector<unsigned char> bytes = mapBytes(index);
            FILE *stream = fopen((folder + "/MAPS/" + name).c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), stream);
            fclose(stream);
        }
        FILE *stream = fopen((folder + "/MAPS/AUTOMAP.DB").c_str(), "wb");
        std::vector<unsigned char> automap = mapBytes(99);
        fwrite(automap.data(), 1, 20 * 1024, stream);
        fclose(stream);
    }

    ~Fixture()
    {
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::vector<std::string> names;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_LoadSavePerformSaveGame(benchmark::State &state)
{
    Fixture &f = fixture();
    std::string patches = settings.system.master_patches;
    settings.system.master_patches = f.folder;
    SaveLoadHandler *saved[LSG_HANDLER_COUNT];
    memcpy(saved, _master_save_list, sizeof(saved));
    // Only the map list: the other records are small and need a running world.
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        if (index != 3) {
            _master_save_list[index] = _DummyFunc;
        }
    }
    korva_gl_vars_init();
    int slot = _slot_cursor;
    _slot_cursor = 0;

    for (auto _ : state) {
        if (lsgPerformSaveGame() != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(MAP_COUNT * MAP_SIZE));

    _slot_cursor = slot;
    korva_gl_vars_exit();
    memcpy(_master_save_list, saved, sizeof(saved));
    settings.system.master_patches = patches;
}

BENCHMARK(BM_LoadSavePerformSaveGame)->Unit(benchmark::kMillisecond);

// The yardstick: the same maps and automap gzip-copied, nothing else.
void BM_LoadSaveGzipCopyBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (const std::string &name : f.names) {
            std::string from = f.folder + "/MAPS/" + name;
            std::string to = f.folder + "/copies/" + name;
            benchmark::DoNotOptimize(fileCopyCompressed(from.c_str(), to.c_str()));
        }
        std::string automap = f.folder + "/MAPS/AUTOMAP.DB";
        std::string copy = f.folder + "/copies/AUTOMAP.SAV";
        benchmark::DoNotOptimize(fileCopyCompressed(automap.c_str(), copy.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(MAP_COUNT * MAP_SIZE));
}

BENCHMARK(BM_LoadSaveGzipCopyBaseline)->Unit(benchmark::kMillisecond);

// The save screen's thumbnail of the map view's 640 x 380 centre, timed in the same run as one
// memcpy of that source; "ratio" is thumbnail time over copy time (aim: within 3).
void BM_LoadSaveThumbnail(benchmark::State &state)
{
    std::vector<unsigned char> view(640 * 480);
    for (size_t index = 0; index < view.size(); index++) {
        view[index] = (unsigned char)(index * 7 + index / 640);
    }
    std::vector<unsigned char> copy(640 * 380);
    std::vector<unsigned char> thumbnail(LSG_THUMBNAIL_SIZE);
    const unsigned char *source = view.data() + 640 * 50;
    double thumbnailSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        lsgScaleThumbnail(source, 640, 380, 640, thumbnail.data());
        benchmark::DoNotOptimize(thumbnail.data());
        auto middle = std::chrono::steady_clock::now();
        memcpy(copy.data(), source, copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto end = std::chrono::steady_clock::now();
        thumbnailSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = copySeconds > 0 ? thumbnailSeconds / copySeconds : 0;
}

BENCHMARK(BM_LoadSaveThumbnail)->Unit(benchmark::kMicrosecond);

}  // namespace
