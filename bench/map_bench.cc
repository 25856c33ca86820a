/*
 * Times loading and saving a large generated map, each next to a baseline that moves the same
 * number of 32-bit words through the file API. Each benchmark builds a MapBenchWorld, which writes
 * art, prototypes, messages and the map into a temporary folder, makes that the working directory
 * and starts the game systems there. A second load benchmark piles the objects on one hex to show
 * what crowding costs. Between loads the map and the queue are emptied with the clock stopped.
 */
#include "map.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "db.h"
#include "frm_writer.h"
#include "map_writer.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "scripts.h"
#include "settings.h"
#include "tile.h"

static constexpr int BENCH_OBJECT_COUNT = 5000;
static constexpr int BENCH_ONE_HEX = 20100;

static void benchWrite(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// A large map: squares on all three elevations, 5,000 objects (armour on the ground and doors,
// spread over the elevations), no scripts. Built in a temp folder for each benchmark and taken
// down after it, so the benchmarks that follow start on a store of their own.
class MapBenchWorld {
public:
    std::string mapPath;
    int fileWords = 0;

    // Shuts the systems down in the reverse of the order in which the constructor started them.
    // The working directory is put back before the folder is removed, and remove_all takes an
    // error code so that a failed clean-up does not throw from a destructor.
    ~MapBenchWorld()
    {
        _map_exit();
        protoExit();
        objectsExit();
        tileExit();
        artExit();
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    // oneHex: every object on one hex and elevation, as a script that makes thousands leaves them.
    explicit MapBenchWorld(bool oneHex = false)
    {
        if (getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr) {
            abort();
        }
        // mkdtemp replaces the X's in place, so this has to be a writable array. The result is an
        // absolute path, which stays valid after the directory changes.
        char pattern[] = "/tmp/map-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
            abort();
        }
        std::string folder = pattern;
        mFolder = folder;
        settings.system.language = "english";
        settings.system.master_patches = "patches";

        const char *artFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
            "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        std::vector<unsigned char> frame =
            frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes;
        // Every type gets a list file, even an empty one. The critter entry is a bare base name,
        // "c0", while its picture is stored as c0aa.frm; items and scenery list the whole file
        // name.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> lines;
            if (type == OBJ_TYPE_CRITTER) {
                lines = { "c0" };
                benchWrite(folder + "/art/critters/c0aa.frm", frame);
            } else if (type == OBJ_TYPE_ITEM || type == OBJ_TYPE_SCENERY) {
                lines = { "a0.frm" };
                benchWrite(folder + "/art/" + artFolders[type] + "/a0.frm", frame);
            }
            benchWrite(folder + "/art/" + artFolders[type] + "/" + artFolders[type] + ".lst",
                artListBuild(lines));
        }
        const char *protoFolders[PROTO_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc" };
        for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
            std::string list;
            if (type == PROTO_TYPE_ITEM || type == PROTO_TYPE_SCENERY) {
                ProFixture fixture;
                // The type sits in the top byte and the number below it: items give 0x0000001 and
                // scenery 0x2000001. The objects placed further down use these two pids, so the
                // numbers must change together.
                fixture.pid = type << 24 | 1;
                fixture.subtype =
                    type == PROTO_TYPE_ITEM ? (int)ITEM_TYPE_ARMOR : (int)SCENERY_TYPE_DOOR;
                benchWrite(
                    folder + "/proto/" + protoFolders[type] + "/p1.pro", proFixtureBytes(fixture));
                list = "p1.pro\n";
            }
            benchWrite(folder + "/proto/" + protoFolders[type] + "/" + protoFolders[type] + ".lst",
                std::vector<unsigned char>(list.begin(), list.end()));
        }
        std::string messages = "{10}{}{x}\n{100}{}{x}\n";
        for (const char *name :
            { "pro_item", "pro_crit", "pro_scen", "pro_wall", "pro_tile", "pro_misc", "proto" }) {
            benchWrite(folder + "/text/english/game/" + name + ".msg",
                std::vector<unsigned char>(messages.begin(), messages.end()));
        }

        MapFixture map;
        map.name = "BIG.MAP";
        map.globals.assign(50, 7);
        for (int elevation = 0; elevation < 3; elevation++) {
            map.squares[elevation].resize(SQUARE_GRID_SIZE);
            for (int index = 0; index < SQUARE_GRID_SIZE; index++) {
                // The first value cycles through 2 to 51 and the second through 1 to 3, so the
                // squares vary without any random data.
                map.squares[elevation][index] = mapSquare(2 + index % 50, 1 + index % 3);
            }
        }
        for (int index = 0; index < BENCH_OBJECT_COUNT; index++) {
            ObjectRecordFixture object;
            object.id = index + 1;
            // Spread out, objects stand 7 hexes apart: index 10 lands on hex 70, elevation 1,
            // rotation 4, and is an item because its index is even.
            object.tile = oneHex ? BENCH_ONE_HEX : (index * 7) % HEX_GRID_SIZE;
            object.elevation = oneHex ? 0 : index % 3;
            object.rotation = index % 6;
            if (index % 2 == 0) {
                object.pid = 0x0000001;
                object.fid = buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0);
                object.typeWords = { 0 };
            } else {
                object.pid = 0x2000001;
                object.fid = buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0);
                object.typeWords = { 0, 0 };
            }
            map.objects.push_back(object);
        }
        std::vector<unsigned char> bytes = mapFileBytes(map);
        benchWrite(folder + "/MAPS/BIG.MAP", bytes);
        mapPath = "MAPS\\BIG.MAP";
        // The length in 4-byte words sets how much the two baselines read and write, so they
        // follow the map when its contents change.
        fileWords = (int)(bytes.size() / 4);

        // Static, so the pixels outlive the world that passes them to the tile and object systems;
        // successive worlds share the one buffer.
        static unsigned char window[640 * 380];
        if (artInit() != 0) {
            abort();
        }
        tileInit(_square, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            window, 640, 380, 640, nullptr);
        if (objectsInit(window, 640, 380, 640) != 0 || protoInit() != 0) {
            abort();
        }
        // Points the player at the single critter picture written above.
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
        mapMakeMapsDirectory();
        _scr_remove_all_force();
        _map_init();
    }

private:
    std::string mFolder;
    char mSavedFolder[4096];
};

// Opens, loads and closes the map, so all three are part of the measured time. A file that cannot
// be opened means the set-up is broken and ends the program, while a failed load is returned to
// the caller.
static int benchLoad(const MapBenchWorld &world)
{
    XFile *stream = fileOpen(world.mapPath.c_str(), "rb");
    if (stream == nullptr) {
        abort();
    }
    int rc = mapLoad(stream);
    fileClose(stream);
    return rc;
}

static void benchMapLoads(benchmark::State &state, bool oneHex)
{
    MapBenchWorld world(oneHex);
    for (auto _ : state) {
        if (benchLoad(world) != 0) {
            state.SkipWithError("the map did not load");
            break;
        }
        state.PauseTiming();
        // The next pass must start without the objects and queue entries of this one, or they
        // would pile up from load to load.
        mapNewMap();
        queueExit();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * world.fileWords * 4);
}

static void BM_MapLoad(benchmark::State &state)
{
    benchMapLoads(state, false);
}

BENCHMARK(BM_MapLoad)->Unit(benchmark::kMillisecond);

static void BM_MapLoadOneHex(benchmark::State &state)
{
    benchMapLoads(state, true);
}

BENCHMARK(BM_MapLoadOneHex)->Unit(benchmark::kMillisecond);

// The baseline: every word of the same file read through the file API.
static void BM_MapLoadBaselineReadWords(benchmark::State &state)
{
    MapBenchWorld world;
    for (auto _ : state) {
        XFile *stream = fileOpen(world.mapPath.c_str(), "rb");
        // Unsigned, so the sum may wrap without undefined behaviour; it keeps the reads from being
        // optimized away.
        unsigned int sum = 0;
        for (int index = 0; index < world.fileWords; index++) {
            int value;
            fileReadInt32(stream, &value);
            sum += (unsigned int)value;
        }
        fileClose(stream);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * world.fileWords * 4);
}

BENCHMARK(BM_MapLoadBaselineReadWords)->Unit(benchmark::kMillisecond);

// The saved copy: written to a temporary file and renamed over the last one.
static void BM_MapSave(benchmark::State &state)
{
    MapBenchWorld world;
    // Loaded once before the loop, so each pass saves the same map and the timing leaves the load
    // out.
    if (benchLoad(world) != 0) {
        state.SkipWithError("the map did not load");
        return;
    }
    for (auto _ : state) {
        if (_map_save_in_game(false) != 0) {
            state.SkipWithError("the map was not saved");
            break;
        }
    }
    // Empties the map and the queue before the world's destructor shuts the systems down.
    mapNewMap();
    queueExit();
}

BENCHMARK(BM_MapSave)->Unit(benchmark::kMillisecond);

// The baseline: as many words written through the file API into one file.
static void BM_MapSaveBaselineWriteWords(benchmark::State &state)
{
    MapBenchWorld world;
    for (auto _ : state) {
        XFile *stream = fileOpen("patches/MAPS/BASELINE.SAV", "wb");
        // The values written are just the indexes; what matters is that their number equals the
        // words in the map file.
        for (int index = 0; index < world.fileWords; index++) {
            fileWriteInt32(stream, index);
        }
        fileClose(stream);
    }
}

BENCHMARK(BM_MapSaveBaselineWriteWords)->Unit(benchmark::kMillisecond);
