#include "loadsave.h"

#include <algorithm>
#include <climits>
#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <math.h>
#include <optional>
#include <set>
#include <signal.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "automap.h"
#include "character_editor.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "config.h"
#include "content_writer.h"
#include "critter.h"
#include "db.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "file_utils.h"
#include "game.h"
#include "game_mouse.h"
#include "harness.h"
#include "input.h"
#include "int_assembler.h"
#include "interface.h"
#include "interface_test_bar.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "korva_global_vars.h"
#include "map.h"
#include "object.h"
#include "party_fixture.h"
#include "party_member.h"
#include "perk.h"
#include "preferences.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "root_permissions.h"
#include "save_compare.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "tabrix.h"
#include "temp_dir.h"
#include "tile.h"
#include "worldmap.h"
#include "worldmap_internal.h"

namespace {

// Whether the player was told, since the last call, that a unit stays in its stack for want of
// an id.
bool toldUnitStays()
{
    bool told = false;
    for (char *line : gDisplayMonitorLines) {
        told = told || strstr(line, "Too many things") != nullptr;
        line[0] = '\0';
    }
    return told;
}

int be32(const std::vector<unsigned char> &bytes, size_t at)
{
    return (int)((unsigned)bytes[at] << 24 | (unsigned)bytes[at + 1] << 16
        | (unsigned)bytes[at + 2] << 8 | bytes[at + 3]);
}

class LoadSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        mPatches = settings.system.master_patches;
        settings.system.master_patches = mDir.file("patches");
    }

    void TearDown() override
    {
        settings.system.master_patches = mPatches;
    }

    TempDir mDir;
    std::string mPatches;
};

TEST_F(LoadSaveTest, MapDirEraseFileRemovesASavedMap)
{
    std::string saved = mDir.write("patches/MAPS/ARROYO.SAV", "map");
    EXPECT_EQ(_MapDirEraseFile_("MAPS\\", "ARROYO.SAV"), 0);
    EXPECT_FALSE(fileExists(saved));
    EXPECT_EQ(_MapDirEraseFile_("MAPS\\", "ARROYO.SAV"), -1);

    // Folder and name are matched without regard to case, as the data expects.
    saved = mDir.write("patches/MAPS/den.sav", "map");
    EXPECT_EQ(_MapDirEraseFile_("maps\\", "DEN.SAV"), 0);
    EXPECT_FALSE(fileExists(saved));
}

TEST_F(LoadSaveTest, MapDirEraseFileRefusesNamesThatLeaveTheFolder)
{
    // Every target exists, so a refusal is not a missing file.
    const std::string outside[] = {
        mDir.write("secret.txt", "keep"),
        mDir.write("patches/secret.txt", "keep"),
        mDir.write("patches/MAPS/sub/x.sav", "keep"),
    };
    const std::string absolute = mDir.file("secret.txt");

    struct Case {
        const char *folder;
        const char *name;
    };

    const Case cases[] = {
        { "MAPS\\", "..\\secret.txt" },
        { "MAPS\\", "../secret.txt" },
        { "MAPS\\", "..\\..\\secret.txt" },
        { "MAPS\\", "sub\\x.sav" },
        { "MAPS\\", "sub/x.sav" },
        { "MAPS\\", absolute.c_str() },
        { "MAPS\\", "\\secret.txt" },
        { "MAPS\\", "c:secret.txt" },
        { "MAPS\\", "c:\\secret.txt" },
        { "MAPS\\", ".." },
        { "MAPS\\", "." },
        { "MAPS\\", "" },
        { "..\\", "secret.txt" },
        { "MAPS\\..\\", "secret.txt" },
        { "\\tmp\\", "secret.txt" },
        { "c:\\", "secret.txt" },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        DebugCapture capture;
        EXPECT_EQ(_MapDirEraseFile_(c.folder, c.name), -1);
        EXPECT_TRUE(capture.contains("refused")) << capture.text();
    }
    EXPECT_EQ(_MapDirEraseFile_(nullptr, "x.sav"), -1);
    EXPECT_EQ(_MapDirEraseFile_("MAPS\\", nullptr), -1);

    for (const std::string &path : outside) {
        EXPECT_TRUE(fileExists(path)) << path;
    }
}

TEST_F(LoadSaveTest, MapDirEraseRemovesEveryListedFileOfTheExtension)
{
    std::string patches = mDir.file("patches");
    ASSERT_EQ(dbOpen(nullptr, 0, patches.c_str(), 0), 0);
    std::string a = mDir.write("patches/MAPS/A.BAK", "a");
    std::string b = mDir.write("patches/MAPS/B.BAK", "b");
    std::string kept = mDir.write("patches/MAPS/C.SAV", "c");
    EXPECT_EQ(_MapDirErase("MAPS\\", "BAK"), 0);
    dbExit();
    EXPECT_FALSE(fileExists(a));
    EXPECT_FALSE(fileExists(b));
    EXPECT_TRUE(fileExists(kept));
}

// The game's folder may be spelled "maps": the saved maps in it are still found.
TEST_F(LoadSaveTest, MapDirEraseFindsTheFolderInAnyCase)
{
    std::string saved = mDir.write("patches/maps/HAVEN.SAV", "map");
    std::string kept = mDir.write("patches/maps/HAVEN.MAP", "map");
    EXPECT_EQ(_MapDirErase("MAPS\\", "SAV"), 0);
    EXPECT_FALSE(fileExists(saved));
    EXPECT_TRUE(fileExists(kept));
}

// Every handler record back to back, the header in front, the slot folders swapped in whole.
class SaveGameTest : public PartyFixture {
protected:
    using Tree = std::map<std::string, std::vector<unsigned char>>;  // "dir/" entries are folders

    void SetUp() override
    {
        PartyFixture::SetUp();
        mPatches = settings.system.master_patches;
        settings.system.master_patches = ".";
        memcpy(mSaveList, _master_save_list, sizeof(mSaveList));
        ASSERT_TRUE(korva_gl_vars_init());
        mDir.write("text/english/game/LSGAME.MSG", "{140}{}{Game saved.}\n");
        lsgSetClock(fixedClock);
        _slot_cursor = 0;
        for (int index = 0; index < LSG_THUMBNAIL_SIZE; index++) {
            gLoadSaveThumbnail[index] = (unsigned char)(index % 251);
        }
        strcpy(_LSData[0].description, "Before the gate");
        ASSERT_EQ(dudeSetName("Mara"), 0);
        gCountedFailAt = 0;
        gCountedSteps = 0;
    }

    void TearDown() override
    {
        lsgSetFailureProbe(nullptr);
        fileSetSyncProc(nullptr);
        lsgSetClock(nullptr);
        memcpy(_master_save_list, mSaveList, sizeof(mSaveList));
        gMapHeader.name[0] = '\0';
        gElevation = 0;
        dudeResetName();
        korva_gl_vars_exit();
        settings.system.master_patches = mPatches;
        PartyFixture::TearDown();
    }

    static bool fixedClock(struct tm *out)
    {
        *out = {};
        out->tm_mday = 15;
        out->tm_mon = 11;
        out->tm_year = 2026 - 1900;
        out->tm_hour = 23;
        out->tm_min = 59;
        return true;
    }

    // Fails the gCountedFailAt-th step (1-based); 0 fails none.
    static inline int gCountedFailAt;
    static inline int gCountedSteps;
    static inline LoadSaveStep gFailedStep;
    static inline std::vector<LoadSaveStep> gStepLog;

    // The steps of a save that fails none.
    std::vector<LoadSaveStep> stepsOfASave()
    {
        gStepLog.clear();
        gCountedFailAt = 0;
        lsgSetFailureProbe(countedProbe);
        EXPECT_EQ(lsgPerformSaveGame(), 0);
        lsgSetFailureProbe(nullptr);
        return gStepLog;
    }

    static bool countedProbe(LoadSaveStep step)
    {
        gStepLog.push_back(step);
        gCountedSteps++;
        if (gCountedSteps == gCountedFailAt) {
            gFailedStep = step;
            return true;
        }
        return false;
    }

    // Every handler but the map list writes its number, so records and order show in the file.
    template <int N> static int numberedHandler(XFile *stream)
    {
        gCallLog.push_back(N);
        return fileWriteInt32(stream, 1000 + N);
    }

    static int failingHandler(XFile *)
    {
        return -1;
    }

    template <int... N> void useNumberedHandlers(std::integer_sequence<int, N...>)
    {
        SaveLoadHandler *handlers[] = { numberedHandler<N>... };
        for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
            _master_save_list[index] = handlers[index];
        }
    }

    void useNumberedHandlers(bool withMapList)
    {
        useNumberedHandlers(std::make_integer_sequence<int, LSG_HANDLER_COUNT>());
        if (withMapList) {
            _master_save_list[3] = _GameMap2Slot;
        }
        gCallLog.clear();
    }

    // The working folder of a game with four visited maps and a changed companion prototype.
    void writeWorkingFiles(const std::string &tag)
    {
        const char *maps[] = { "ARROYO.SAV", "DEN.SAV", "KLAMATH.SAV", "VCITY.SAV" };
        for (const char *map : maps) {
            mDir.write(std::string("MAPS/") + map, std::string(map) + " state " + tag);
        }
        mDir.write("MAPS/AUTOMAP.DB", "automap " + tag);
        mDir.write("proto/critters/p1.pro", "companion " + tag);
        ASSERT_TRUE(korva_gl_vars_store("SAVETAG_", (int)tag.size()));
    }

    std::string slotFile(const char *name, LoadSaveFolder folder = LSG_FOLDER_SLOT)
    {
        char path[COMPAT_MAX_PATH];
        EXPECT_EQ(lsgBuildSlotPath(path, sizeof(path), 0, folder, name), 0);
        compat_windows_path_to_native(path);
        return path;
    }

    Tree snapshot()
    {
        Tree tree;
        std::filesystem::path root = mDir.file("SAVEGAME");
        if (!std::filesystem::exists(root)) {
            return tree;
        }
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string relative = std::filesystem::relative(entry.path(), root).string();
            if (entry.is_directory()) {
                tree[relative + "/"] = {};
            } else {
                tree[relative] = readFileBytes(entry.path().string());
            }
        }
        return tree;
    }

    void restore(const Tree &tree)
    {
        std::filesystem::remove_all(mDir.file("SAVEGAME"));
        std::filesystem::create_directories(mDir.file("SAVEGAME"));
        for (const auto &[relative, bytes] : tree) {
            if (relative.back() == '/') {
                std::filesystem::create_directories(mDir.file("SAVEGAME/" + relative));
            } else {
                mDir.write("SAVEGAME/" + relative, bytes);
            }
        }
    }

    static std::vector<unsigned char> gunzip(const std::string &path)
    {
        std::string plain = path + ".plain";
        EXPECT_EQ(fileCopyDecompressed(path.c_str(), plain.c_str()), 0);
        std::vector<unsigned char> bytes = readFileBytes(plain);
        std::filesystem::remove(plain);
        return bytes;
    }

    static int be16(const std::vector<unsigned char> &bytes, size_t at)
    {
        return (short)(bytes[at] << 8 | bytes[at + 1]);
    }

    static inline std::vector<int> gCallLog;
    std::string mPatches;
    SaveLoadHandler *mSaveList[LSG_HANDLER_COUNT];
};

TEST_F(SaveGameTest, TablesHoldTheHandlersInRecordOrder)
{
    SaveLoadHandler *const save[LSG_HANDLER_COUNT] = { _DummyFunc, _SaveObjDudeCid,
        scriptsSaveGameGlobalVars, _GameMap2Slot, scriptsSaveGameGlobalVars, _obj_save_dude,
        critterSave, killsSave, skillsSave, randomSave, perksSave, combatSave, aiSave, statsSave,
        itemsSave, traitsSave, automapSave, preferencesSave, characterEditorSave, wmWorldMap_save,
        tabrixSave, gameMoviesSave, skillsUsageSave, partyMembersSave, queueSave, interfaceSave,
        _DummyFunc };
    SaveLoadHandler *const load[LSG_HANDLER_COUNT] = { _PrepLoad, _LoadObjDudeCid,
        scriptsLoadGameGlobalVars, _SlotMap2Game, scriptsSkipGameGlobalVars, _obj_load_dude,
        critterLoad, killsLoad, skillsLoad, randomLoad, perksLoad, combatLoad, aiLoad, statsLoad,
        itemsLoad, traitsLoad, automapLoad, preferencesLoad, characterEditorLoad, wmWorldMap_load,
        tabrixLoad, gameMoviesLoad, skillsUsageLoad, partyMembersLoad, queueLoad, interfaceLoad,
        _EndLoad };
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(_master_save_list[index], save[index]);
        EXPECT_EQ(_master_load_list[index], load[index]);
    }
}

TEST_F(SaveGameTest, SaveCallsEveryHandlerOnceInOrderAfterTheHeader)
{
    writeWorkingFiles("a");
    useNumberedHandlers(false);
    ASSERT_EQ(lsgPerformSaveGame(), 0);

    std::vector<int> expected;
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        expected.push_back(index);
    }
    EXPECT_EQ(gCallLog, expected);

    std::vector<unsigned char> bytes = readFileBytes(slotFile("SAVE.DAT"));
    ASSERT_EQ(bytes.size(), (size_t)LSG_HEADER_SIZE + 4 * LSG_HANDLER_COUNT);
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        EXPECT_EQ(be32(bytes, LSG_HEADER_SIZE + 4 * index), 1000 + index);
    }
}

TEST_F(SaveGameTest, HeaderHoldsTheStateAndTheClock)
{
    for (SaveLoadHandler *&handler : _master_save_list) {
        handler = _DummyFunc;
    }
    strcpy(gMapHeader.name, "ABCDEF.MAP");
    gElevation = 2;
    ASSERT_EQ(dudeSetName("Abcdefghijklmnopqrstuvwxyz01234"), 0);  // the longest name, 31
    memset(_LSData[0].description, 'd', LSG_DESCRIPTION_SIZE);
    _LSData[0].description[LSG_DESCRIPTION_SIZE] = '\0';

    ASSERT_EQ(lsgPerformSaveGame(), 0);
    std::vector<unsigned char> bytes = readFileBytes(slotFile("SAVE.DAT"));
    ASSERT_EQ(bytes.size(), (size_t)LSG_HEADER_SIZE);

    const unsigned char signature[24] = { 'A', 'S', 'H', 'V', 'A', 'L', 'E', ' ', 'S', 'A', 'V',
        'E', ' ', 'F', 'I', 'L', 'E' };
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 24),
        std::vector<unsigned char>(signature, signature + 24));
    EXPECT_EQ(be16(bytes, 24), 1);
    EXPECT_EQ(be16(bytes, 26), 2);
    EXPECT_EQ(bytes[28], 'R');
    EXPECT_EQ(std::string((const char *)&bytes[29], 32),
        std::string("Abcdefghijklmnopqrstuvwxyz01234\0", 32));
    EXPECT_EQ(std::string((const char *)&bytes[61], 30), std::string(29, 'd') + '\0');
    EXPECT_EQ(be16(bytes, 91), 15);
    EXPECT_EQ(be16(bytes, 93), 12);
    EXPECT_EQ(be16(bytes, 95), 2026);
    EXPECT_EQ(be32(bytes, 97), 82);  // 23:59 is hour plus minute
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    EXPECT_EQ(be16(bytes, 101), month);
    EXPECT_EQ(be16(bytes, 103), day);
    EXPECT_EQ(be16(bytes, 105), year);
    EXPECT_EQ((unsigned)be32(bytes, 107), gameTimeGetTime());
    EXPECT_EQ(be16(bytes, 111), 2);
    EXPECT_EQ(be16(bytes, 113), mapGetCurrentMap());
    EXPECT_EQ(
        std::string((const char *)&bytes[115], 16), std::string("ABCDEF.SAV\0\0\0\0\0\0", 16));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + LSG_THUMBNAIL_OFFSET,
                  bytes.begin() + LSG_THUMBNAIL_OFFSET + LSG_THUMBNAIL_SIZE),
        std::vector<unsigned char>(gLoadSaveThumbnail, gLoadSaveThumbnail + LSG_THUMBNAIL_SIZE));
    EXPECT_EQ(be32(bytes, 29923), scriptsGetLastObjectId());
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 29927, bytes.end()),
        std::vector<unsigned char>(124, 0));

    // Read back as the screens read it.
    memset(&_LSData[0], 0x7F, sizeof(_LSData[0]));
    ASSERT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
    EXPECT_STREQ(_LSData[0].characterName, "Abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(std::string(_LSData[0].description), std::string(29, 'd'));
    EXPECT_STREQ(_LSData[0].fileName, "ABCDEF.SAV");
    EXPECT_EQ(_LSData[0].fileTime, 82);
    EXPECT_EQ(_LSData[0].elevation, 2);
    EXPECT_EQ(_LSData[0].fileYear, 2026);
}

TEST_F(SaveGameTest, SlotStatusFollowsTheHeader)
{
    for (SaveLoadHandler *&handler : _master_save_list) {
        handler = _DummyFunc;
    }
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    const std::vector<unsigned char> valid = readFileBytes(slotFile("SAVE.DAT"));
    ASSERT_EQ(valid.size(), (size_t)LSG_HEADER_SIZE);

    std::vector<unsigned char> name32 = valid;
    memset(&name32[29], 'n', 32);
    std::vector<unsigned char> notNul = valid;
    notNul[17] = 'X';
    std::vector<unsigned char> release = valid;
    release[28] = 'S';
    std::vector<unsigned char> minor = valid;
    minor[27] = 1;
    // Past the game's end too: the ticker's steps and a rest go on beyond it.
    auto atGameTime = [&](unsigned int time) {
        std::vector<unsigned char> bytes = valid;
        for (int index = 0; index < 4; index++) {
            bytes[107 + index] = (unsigned char)(time >> (24 - 8 * index));
        }
        return bytes;
    };
    auto withIdCounter = [&](int id) {
        std::vector<unsigned char> bytes = valid;
        for (int index = 0; index < 4; index++) {
            bytes[29923 + index] = (unsigned char)((unsigned)id >> (24 - 8 * index));
        }
        return bytes;
    };

    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool present;
        int status;
    };

    const Case cases[] = {
        { "no file", {}, false, LSG_SLOT_EMPTY },
        { "valid", valid, true, LSG_SLOT_VALID },
        { "32-character name", name32, true, LSG_SLOT_VALID },
        { "18th byte not NUL", notNul, true, LSG_SLOT_CORRUPT },
        { "empty", {}, true, LSG_SLOT_CORRUPT },
        { "cut in the fields", std::vector<unsigned char>(valid.begin(), valid.begin() + 100), true,
            LSG_SLOT_CORRUPT },
        { "cut in the thumbnail", std::vector<unsigned char>(valid.begin(), valid.begin() + 20000),
            true, LSG_SLOT_CORRUPT },
        { "cut in the reserved bytes", std::vector<unsigned char>(valid.begin(), valid.end() - 1),
            true, LSG_SLOT_CORRUPT },
        { "release S", release, true, LSG_SLOT_OLDER_VERSION },
        { "version 1.1", minor, true, LSG_SLOT_OLDER_VERSION },
        { "game time at the end", atGameTime(GAME_TIME_END), true, LSG_SLOT_VALID },
        { "game time past the end", atGameTime(GAME_TIME_END + 1), true, LSG_SLOT_VALID },
        { "game time at the clock's last tick", atGameTime(UINT_MAX), true, LSG_SLOT_VALID },
        // The object id counter: none in older saves, else what a save may write.
        { "no id counter", withIdCounter(0), true, LSG_SLOT_VALID },
        { "id counter at its start", withIdCounter(4), true, LSG_SLOT_VALID },
        { "id counter one short of its end", withIdCounter(0xFFFFFE), true, LSG_SLOT_VALID },
        { "id counter at its end", withIdCounter(0xFFFFFF), true, LSG_SLOT_VALID },
        { "id counter below its start", withIdCounter(3), true, LSG_SLOT_CORRUPT },
        { "id counter past its end", withIdCounter(0x1000000), true, LSG_SLOT_CORRUPT },
        { "negative id counter", withIdCounter(-1), true, LSG_SLOT_CORRUPT },
    };
    for (int slot = 0; slot < (int)(sizeof(cases) / sizeof(cases[0])); slot++) {
        const Case &c = cases[slot];
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mDir.file("SAVEGAME"));
        if (c.present) {
            mDir.write("SAVEGAME/SLOT02/SAVE.DAT", c.bytes);
        }
        EXPECT_EQ(lsgReadSlotStatus(1), c.status);
        if (c.status == LSG_SLOT_VALID) {
            EXPECT_EQ(_LSData[1].characterName[LSG_CHARACTER_NAME_SIZE], '\0');
        }
    }

    std::filesystem::remove_all(mDir.file("SAVEGAME"));
    mDir.write("SAVEGAME/SLOT03/SAVE.DAT", valid);
    EXPECT_EQ(_GetSlotList(), LSG_SLOT_COUNT);
    for (int slot = 0; slot < LSG_SLOT_COUNT; slot++) {
        EXPECT_EQ(_LSstatus[slot], slot == 2 ? LSG_SLOT_VALID : LSG_SLOT_EMPTY) << slot;
    }
}

TEST_F(SaveGameTest, PlayerCombatIdRecord)
{
    gDude->cid = 0x01020304;
    std::vector<unsigned char> bytes = saveBytes("cid.bin", _SaveObjDudeCid);
    EXPECT_EQ(bytes, (std::vector<unsigned char> { 1, 2, 3, 4 }));

    EXPECT_EQ(loadBytes("cid2.bin", { 0, 0, 0x30, 0x39 }, _LoadObjDudeCid), 0);
    EXPECT_EQ(gDude->cid, 12345);
    EXPECT_EQ(loadBytes("cid3.bin", { 0, 0, 1 }, _LoadObjDudeCid), -1);
    EXPECT_EQ(gDude->cid, 12345);
}

TEST_F(SaveGameTest, MapListRecordAndCopies)
{
    mDir.write("MAPS/KLAMATH.SAV", "klamath");
    mDir.write("MAPS/ARROYO.SAV", "arroyo");
    mDir.write("MAPS/AUTOMAP.DB", "12345");
    mDir.write("proto/critters/p1.pro", "companion");
    mDir.write("MAPS/NOTES.TXT", "not a map");
    std::filesystem::create_directories(slotFile("proto/critters", LSG_FOLDER_TEMP));

    std::vector<unsigned char> bytes = saveBytes("maps.bin", _GameMap2Slot);
    std::string names("ARROYO.SAV\0KLAMATH.SAV\0", 23);
    std::vector<unsigned char> expected = { 0, 0, 0, 2 };
    expected.insert(expected.end(), names.begin(), names.end());
    expected.insert(expected.end(), { 0, 0, 0, 5 });
    EXPECT_EQ(bytes, expected);

    std::vector<unsigned char> copy = readFileBytes(slotFile("ARROYO.SAV", LSG_FOLDER_TEMP));
    ASSERT_GE(copy.size(), 2u);
    EXPECT_EQ(copy[0], 0x1F) << "stored gzip-compressed";
    EXPECT_EQ(gunzip(slotFile("ARROYO.SAV", LSG_FOLDER_TEMP)),
        (std::vector<unsigned char> { 'a', 'r', 'r', 'o', 'y', 'o' }));
    EXPECT_EQ(gunzip(slotFile("AUTOMAP.SAV", LSG_FOLDER_TEMP)),
        (std::vector<unsigned char> { '1', '2', '3', '4', '5' }));
    EXPECT_EQ(gunzip(slotFile("proto/critters/p1.pro", LSG_FOLDER_TEMP)),
        (std::vector<unsigned char> { 'c', 'o', 'm', 'p', 'a', 'n', 'i', 'o', 'n' }));

    std::filesystem::remove(mDir.file("MAPS/ARROYO.SAV"));
    std::filesystem::remove(mDir.file("MAPS/KLAMATH.SAV"));
    XFile *stream = fileOpen(mDir.file("none.bin").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_GameMap2Slot(stream), -1) << "no visited map";
    fileClose(stream);
}

TEST_F(SaveGameTest, SaveWritesTheSlotAndShowsTheMessage)
{
    writeWorkingFiles("first");
    useNumberedHandlers(true);
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    EXPECT_TRUE(monitorShows("Game saved."));

    Tree tree = snapshot();
    std::vector<std::string> names;
    for (const auto &entry : tree) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "SLOT01/", "SLOT01/ARROYO.SAV", "SLOT01/AUTOMAP.SAV",
            "SLOT01/DEN.SAV", "SLOT01/KLAMATH.SAV", "SLOT01/SAVE.DAT", "SLOT01/VCITY.SAV",
            "SLOT01/korvagv.sav", "SLOT01/proto/", "SLOT01/proto/critters/",
            "SLOT01/proto/critters/p1.pro", "SLOT01/proto/items/" }));

    // korvagv.sav: the variables, then eight zero words.
    std::vector<unsigned char> korva = tree["SLOT01/korvagv.sav"];
    ASSERT_EQ(korva.size(), 4u + 16u + 32u);
    EXPECT_EQ(korva[0], 1);
    EXPECT_EQ(std::vector<unsigned char>(korva.end() - 32, korva.end()),
        std::vector<unsigned char>(32, 0));
    EXPECT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
    EXPECT_STREQ(_LSData[0].description, "Before the gate");
}

// Whatever single step fails, the slot is left byte for byte as it was and no other folder stays,
// and the party is given back its flags, which the map list's record takes away.
TEST_F(SaveGameTest, FailedSaveLeavesTheSlotAsItWas)
{
    Object *companion = placeCritter(mCompanionPid);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    for (bool used : { false, true }) {
        SCOPED_TRACE(used ? "used slot" : "empty slot");
        std::filesystem::remove_all(mDir.file("SAVEGAME"));
        useNumberedHandlers(true);
        if (used) {
            writeWorkingFiles("before");
            ASSERT_EQ(lsgPerformSaveGame(), 0);
        }
        writeWorkingFiles("after and longer");
        const Tree before = snapshot();
        const std::vector<LoadSaveStep> steps = stepsOfASave();
        const int lastRename =
            (int)(std::find(steps.rbegin(), steps.rend(), LSG_STEP_RENAME).base() - steps.begin());
        restore(before);

        lsgSetFailureProbe(countedProbe);
        int failures = 0;
        for (gCountedFailAt = 1;; gCountedFailAt++) {
            SCOPED_TRACE(gCountedFailAt);
            gCountedSteps = 0;
            int rc = lsgPerformSaveGame();
            if (gCountedSteps < gCountedFailAt) {
                EXPECT_EQ(rc, 0) << "nothing failed";
                break;
            }
            failures++;
            if (rc == 0) {
                // Only what comes after the commit may fail without failing the save.
                EXPECT_TRUE(gFailedStep == LSG_STEP_REMOVE || gFailedStep == LSG_STEP_MKDIR
                    || (gFailedStep == LSG_STEP_SYNC && gCountedFailAt > lastRename))
                    << gFailedStep;
                ASSERT_EQ(lsgRecoverSlot(0), 0);
                EXPECT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
                EXPECT_EQ(snapshot().count("SLOT01.OLD/"), 0u);
            } else {
                EXPECT_EQ(snapshot(), before) << "failed step " << gFailedStep;
            }
            EXPECT_EQ(companion->flags & PARTY_MEMBER_OBJECT_FLAGS, PARTY_MEMBER_OBJECT_FLAGS);
            restore(before);
        }
        lsgSetFailureProbe(nullptr);
        EXPECT_GT(failures, 40);

        for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
            SCOPED_TRACE(index);
            restore(before);
            useNumberedHandlers(true);
            _master_save_list[index] = failingHandler;
            DebugCapture capture;
            EXPECT_EQ(lsgPerformSaveGame(), -1);
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(capture.contains("Error writing save function #" + std::to_string(index)));
        }
    }
}

// A power cut may keep a rename and lose the bytes it names: every file and folder of the new save,
// and the folder that holds it, are flushed after the last byte is written and before the swap,
// and that folder again after it.
TEST_F(SaveGameTest, SaveFlushesTheNewSaveBeforeTheSwap)
{
    useNumberedHandlers(true);
    for (const char *tag : { "into an empty slot", "over a save" }) {
        SCOPED_TRACE(tag);
        writeWorkingFiles(tag);
        std::vector<LoadSaveStep> steps = stepsOfASave();
        auto last = [&](LoadSaveStep step) {
            return (int)(std::find(steps.rbegin(), steps.rend(), step).base() - steps.begin()) - 1;
        };
        int firstRename =
            (int)(std::find(steps.begin(), steps.end(), LSG_STEP_RENAME) - steps.begin());
        int lastWrite =
            std::max({ last(LSG_STEP_WRITE), last(LSG_STEP_CLOSE), last(LSG_STEP_COPY) });
        ASSERT_LT(firstRename, (int)steps.size());
        EXPECT_EQ(
            std::count(steps.begin() + lastWrite + 1, steps.begin() + firstRename, LSG_STEP_SYNC),
            (long)snapshot().size() + 1)
            << "each file and folder of the slot, and SAVEGAME";
        EXPECT_EQ(std::count(steps.begin(), steps.begin() + lastWrite, LSG_STEP_SYNC), 0);
        EXPECT_EQ(std::count(steps.begin() + last(LSG_STEP_RENAME), steps.end(), LSG_STEP_SYNC), 1);
    }
}

// A file system that cannot flush folders at all (EINVAL, ENOTSUP) only costs a warning; a
// folder that fails otherwise, or a file whose bytes miss the disk, fails the save.
TEST_F(SaveGameTest, FolderFlushesTheFileSystemLacksOnlyWarn)
{
    struct Case {
        bool folder;  // what fails to flush: the folders, or the files
        int error;
        bool saves;
    };

    static Case current;
    const Case cases[] = {
        { true, EINVAL, true },
        { true, ENOTSUP, true },
        { true, EIO, false },
        { false, EINVAL, false },
        { false, ENOTSUP, false },
        { false, EIO, false },
    };
    useNumberedHandlers(true);
    writeWorkingFiles("before");
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    writeWorkingFiles("after");
    const Tree before = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder ? "folders, " : "files, ") + strerror(c.error));
        current = c;
        fileSetSyncProc([](int fd) {
            struct stat info;
            if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) == current.folder) {
                errno = current.error;
                return -1;
            }
            return fsync(fd);
        });
        DebugCapture capture;
        EXPECT_EQ(lsgPerformSaveGame(), c.saves ? 0 : -1);
        fileSetSyncProc(nullptr);
        EXPECT_EQ(capture.contains("can't flush the folder"), c.saves) << capture.text();
        if (c.saves) {
            EXPECT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
            EXPECT_NE(snapshot(), before);
        } else {
            EXPECT_EQ(snapshot(), before);
        }
        restore(before);
    }
}

// A clock past the game's end, up to its last tick, saves and reads: the ticker's steps and a
// rest go on past the end, and such a game must not be one that can neither end nor be saved.
TEST_F(SaveGameTest, AClockPastTheGamesEndSavesAndReads)
{
    useNumberedHandlers(true);
    writeWorkingFiles("before");
    const unsigned int was = gameTimeGetTime();
    for (unsigned int time : { GAME_TIME_END + 1, UINT_MAX }) {
        SCOPED_TRACE(time);
        gameTimeSetTime(time);
        EXPECT_EQ(lsgPerformSaveGame(), 0);
        EXPECT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
        EXPECT_EQ(_LSData[0].gameTime, time);
    }
    gameTimeSetTime(was);
}

// A program that stops anywhere in the swap leaves folders that the next look at the slot puts
// in order: the former save or the new one, whole, and nothing beside it.
TEST_F(SaveGameTest, InterruptedSwapIsRecovered)
{
    useNumberedHandlers(true);
    writeWorkingFiles("former");
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    const Tree former = snapshot();
    writeWorkingFiles("the new one");
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    const Tree fresh = snapshot();
    ASSERT_NE(former, fresh);

    auto as = [](const Tree &tree, const std::string &folder) {
        Tree out;
        for (const auto &[relative, bytes] : tree) {
            out[folder + relative.substr(strlen("SLOT01"))] = bytes;
        }
        return out;
    };
    auto join = [](Tree a, const Tree &b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    Tree partialOld = as(former, "SLOT01.OLD");
    partialOld.erase("SLOT01.OLD/SAVE.DAT");
    Tree partialNew = as(fresh, "SLOT01.NEW");
    partialNew.erase("SLOT01.NEW/korvagv.sav");

    struct Case {
        const char *when;
        Tree state;
        Tree expected;
    };

    const Case cases[] = {
        { "writing the new folder", join(former, partialNew), former },
        { "new folder complete", join(former, as(fresh, "SLOT01.NEW")), former },
        { "former set aside", join(as(former, "SLOT01.OLD"), as(fresh, "SLOT01.NEW")), former },
        { "new one in place", join(fresh, as(former, "SLOT01.OLD")), fresh },
        { "removing the former", join(fresh, partialOld), fresh },
        { "first save, writing", as(fresh, "SLOT01.NEW"), Tree {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        restore(c.state);
        EXPECT_EQ(lsgReadSlotStatus(0), c.expected.empty() ? LSG_SLOT_EMPTY : LSG_SLOT_VALID);
        EXPECT_EQ(snapshot(), c.expected);
    }
}

// The generated content's world: the player on HAVEN.MAP after a visit to CELLAR.MAP, saved
// through every real handler and loaded back in the same process.
class LoadGameWorldTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mSystem = settings.system;
        mPreferences = settings.preferences;
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(harnessContentSet(), path));
        // As a fresh process has them: other fixtures leave the player's art numbers set.
        memset(_art_obrin_person_nums, 0, sizeof(_art_obrin_person_nums));
        _art_obrin_guy_num = 0;
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
        // Start-up takes the working preferences from the settings; the world set-up does not.
        ASSERT_EQ(preferencesInit(), 0);
        ASSERT_EQ(mBar.start(), 0);
        memcpy(mLoadList, _master_load_list, sizeof(mLoadList));
        lsgSetClock(clock);
        _slot_cursor = 0;
        strcpy(_LSData[0].description, "At the haven");
        ASSERT_EQ(dudeSetName("Mara"), 0);
        ASSERT_EQ(automapReset(), 0);
    }

    void TearDown() override
    {
        memcpy(_master_load_list, mLoadList, sizeof(mLoadList));
        lsgSetClock(nullptr);
        dudeResetName();
        gCombatState = 0x02;
        mBar.stop();
        if (mStarted) {
            contentWorldStop();
        }
        settings.system = mSystem;
        settings.preferences = mPreferences;
        mChdir.reset();
    }

    static bool clock(struct tm *out)
    {
        *out = {};
        out->tm_mday = 1;
        out->tm_mon = 0;
        out->tm_year = 2027 - 1900;
        out->tm_hour = gClockHour;
        return true;
    }

    // The game to save: the clock moved on from the start, both maps visited, the player back
    // on the first at a known hex, a global changed, an event queued, the first map's automap
    // stored.
    // The colours of the view's top rows, which only the map's drawing fills: one when nothing
    // drew over what the test filled it with.
    size_t mapColours() const
    {
        return std::set<unsigned char>(mView.begin(), mView.begin() + 640 * 100).size();
    }

    void playAndSave(int slot = 0)
    {
        gameTimeSetTime(gameTimeGetTime() + 3 * 36000 + 1234);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile, 0, nullptr), 0);
        ASSERT_EQ(gameSetGlobalVar(kGlobal, 4321), 0);
        ASSERT_EQ(queueAddEvent(600, gDude, nullptr, EVENT_TYPE_KNOCKOUT), 0);
        ASSERT_EQ(korva_gl_vars_store("LOADTEST", 77), true);
        _slot_cursor = slot;
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        mSavedMapIndex = mapGetCurrentMap();
        mSavedTime = gameTimeGetTime();
    }

    // The running game moved away from the save.
    void moveOn()
    {
        ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
        ASSERT_EQ(gameSetGlobalVar(kGlobal, 1), 0);
        queueClear();
        gameTimeSetTime(mSavedTime + 50000);
    }

    std::vector<std::string> workingFiles()
    {
        std::vector<std::string> names;
        std::filesystem::path root = mDir.file("patches");
        for (const char *folder : { "MAPS", "proto" }) {
            if (!std::filesystem::exists(root / folder)) {
                continue;
            }
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root / folder)) {
                if (entry.is_regular_file()) {
                    names.push_back(std::filesystem::relative(entry.path(), root).string());
                }
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string slotFile(int slot, const char *name)
    {
        char path[COMPAT_MAX_PATH];
        EXPECT_EQ(lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, name), 0);
        compat_windows_path_to_native(path);
        return path;
    }

    // The handler sizes from a save's or a load's log lines, in order.
    static std::vector<std::string> handlerSizes(const std::string &log, const char *verb)
    {
        std::vector<std::string> sizes;
        std::string marker = std::string(" data size ") + verb + ": ";
        for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
            size_t end = log.find(" bytes", at);
            sizes.push_back(log.substr(at + marker.size(), end - at - marker.size()));
        }
        return sizes;
    }

    InterfaceTestBar mBar;
    static inline int gClockHour = 10;
    static inline bool gLoadingSeen[LSG_HANDLER_COUNT];
    static inline SaveLoadHandler *gRealHandlers[LSG_HANDLER_COUNT];

    template <int N> static int watchedHandler(XFile *stream)
    {
        gLoadingSeen[N] = _isLoadingGame();
        return gRealHandlers[N](stream);
    }

    template <int... N> void watchHandlers(std::integer_sequence<int, N...>)
    {
        memcpy(gRealHandlers, _master_load_list, sizeof(gRealHandlers));
        SaveLoadHandler *handlers[] = { watchedHandler<N>... };
        memcpy(_master_load_list, handlers, sizeof(handlers));
        memset(gLoadingSeen, 0, sizeof(gLoadingSeen));
    }

    static int failingHandler(XFile *)
    {
        return -1;
    }

    static inline std::string gKorvaPath;

    int loadBytes(const std::vector<unsigned char> &bytes, int (*load)(XFile *))
    {
        std::string path = mDir.write("record.bin", bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return -2;
        }
        int rc = load(stream);
        fileClose(stream);
        return rc;
    }

    // Into combat through its own record: every critter of the level takes part, the player shown
    // as the shell shows it. Combat ids go by place in the hex lists, turned round so that the
    // player has playerCid when one is given.
    void startCombat(int playerCid = -1)
    {
        objectShow(gDude, nullptr);
        Object **critters = nullptr;
        int count = objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, &critters);
        ASSERT_GT(count, 1);
        int shift = 0;
        for (int index = 0; index < count && playerCid != -1; index++) {
            if (critters[index] == gDude) {
                shift = (playerCid - index + count) % count;
            }
        }
        std::vector<int> words = { 0x03, 0, 0, 0, count, 0, count, -1 };
        for (int index = 0; index < count; index++) {
            int cid = (index + shift) % count;
            critters[index]->data.critter.whoHitMe = nullptr;
            critters[index]->cid = cid;
            if (critters[index] == gDude) {
                words[7] = cid;
            }
            words.push_back(cid);
        }
        for (int index = 0; index < count; index++) {
            words.insert(words.end(), { -1, -1, -1, 0 });
        }
        objectListFree(critters);
        std::vector<unsigned char> bytes;
        for (int word : words) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back((unsigned char)((unsigned)word >> shift));
            }
        }
        ASSERT_EQ(loadBytes(bytes, combatLoad), 0);
    }

    // Runs body as the talk procedure of a new script acting for self, its program listed after
    // the content's own. Not its start: a load runs every script's start again.
    // The body as the procedure of a new script of self's, which runs it at once when it is the
    // talk procedure.
    void runScript(Object *self, const std::function<void(IntAssembler &)> &body,
        const char *procedure = "talk_p_proc")
    {
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("start").endProcedure();
        a.beginProcedure(procedure);
        body(a);
        a.endProcedure();
        std::vector<unsigned char> list = readFileBytes(mDir.file("content/scripts/scripts.lst"));
        int row = (int)std::count(list.begin(), list.end(), '\n');
        std::string added = "extremes.int ; test # local_vars=0\n";
        list.insert(list.end(), added.begin(), added.end());
        mDir.write("patches/scripts/scripts.lst", list);
        mDir.write("patches/scripts/extremes.int", a.build());
        ASSERT_EQ(scriptsLoadScriptsList(), 0);

        int sid = -1;
        ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_ITEM), 0);
        Script *script;
        ASSERT_EQ(scriptGetScript(sid, &script), 0);
        script->index = row;
        script->self = self;
        script->ownerId = self->id;
        self->sid = sid;
        self->scriptIndex = row;
        if (strcmp(procedure, "talk_p_proc") == 0) {
            ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
        }
    }

    // Writes the id counter into the slot's SAVE.DAT where the header keeps it (0: a save from
    // before the header carried it).
    void writeSavedIdCounter(int slot, int counter)
    {
        std::vector<unsigned char> bytes = readFileBytes(slotFile(slot, "SAVE.DAT"));
        const size_t at = LSG_THUMBNAIL_OFFSET + LSG_THUMBNAIL_SIZE;
        for (int shift = 24, index = 0; shift >= 0; shift -= 8, index++) {
            bytes[at + index] = (unsigned char)((unsigned)counter >> shift);
        }
        mDir.write(
            std::filesystem::relative(slotFile(slot, "SAVE.DAT"), mDir.path()).string(), bytes);
    }

    // No two objects share an id: on hexes, off the map, held at any depth.
    static void expectIdsAreOwn()
    {
        std::map<int, int> holders;
        objectVisitEveryObject([&](Object *object) { holders[object->id]++; });
        for (const auto &[id, count] : holders) {
            EXPECT_EQ(count, 1) << "id " << id;
        }
    }

    // A chest in the player's hands, made now: chests never stack, so it stays an object of its
    // own.
    static Object *carryChest()
    {
        Object *chest = nullptr;
        EXPECT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
        if (chest != nullptr) {
            EXPECT_EQ(_obj_disconnect(chest, nullptr), 0);
            EXPECT_EQ(itemAdd(gDude, chest, 1), 0);
        }
        return chest;
    }

    // The guard in the party table after the player: the game writes his prototype into every
    // save and a load puts it back.
    void listGuardAsPartyMember()
    {
        mDir.write("patches/data/party.txt",
            "[Party Member 0]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID)
                + "\n[Party Member 1]\nparty_member_pid=" + std::to_string(CONTENT_PID_GUARD)
                + "\n");
        perksExit();
        ASSERT_EQ(partyMembersInit(), 0);
        ASSERT_EQ(perksInit(), 0);
        ASSERT_EQ(gPartyMemberDescriptionsLength, 2);
    }

    static constexpr int kSavedTile = 20302;
    static constexpr int kGlobal = 3;

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    std::vector<unsigned char> mView = std::vector<unsigned char>(640 * 480);
    bool mStarted = false;
    SaveLoadHandler *mLoadList[LSG_HANDLER_COUNT];
    int mSavedMapIndex = -1;
    unsigned int mSavedTime = 0;
};

TEST_F(LoadGameWorldTest, LoadRestoresTheSavedGame)
{
    playAndSave();
    std::vector<std::string> saved = workingFiles();
    moveOn();
    mDir.write("patches/MAPS/STALE.SAV", "a map of an abandoned game");

    watchHandlers(std::make_integer_sequence<int, LSG_HANDLER_COUNT>());
    DebugCapture capture;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << capture.text();
    EXPECT_FALSE(_isLoadingGame());
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        EXPECT_TRUE(gLoadingSeen[index]) << index;
    }
    EXPECT_TRUE(capture.contains("LOADSAVE: Load name: At the haven"));
    EXPECT_TRUE(capture.contains("LOADSAVE: Total load data read:"));

    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
    EXPECT_EQ(mapGetCurrentMap(), mSavedMapIndex);
    EXPECT_EQ(gDude->tile, kSavedTile);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 4321);
    EXPECT_EQ(gameTimeGetTime(), mSavedTime);
    EXPECT_FALSE(queueIsEmpty());
    EXPECT_EQ(queueGetNextEventTime(), mSavedTime + 600);
    EXPECT_STREQ(critterGetName(gDude), "Mara");
    int korva = 0;
    EXPECT_TRUE(korva_gl_vars_fetch("LOADTEST", korva));
    EXPECT_EQ(korva, 77);
    // Exactly the slot's maps and database: the stale map went.
    EXPECT_EQ(workingFiles(), saved);
    EXPECT_EQ(automapGetHeader(nullptr), 0);
}

// The slot asked for is the one loaded, wherever the cursor stands: its clock, maps and name.
TEST_F(LoadGameWorldTest, LoadTakesEverythingFromTheSlotAsked)
{
    playAndSave(2);
    ASSERT_EQ(dudeSetName("Other"), 0);
    moveOn();
    _slot_cursor = 0;
    strcpy(_LSData[0].description, "In the cellar");
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    gameTimeSetTime(mSavedTime + 90000);

    ASSERT_EQ(lsgLoadGameInSlot(2), 0);
    EXPECT_EQ(_slot_cursor, 0);
    EXPECT_EQ(gameTimeGetTime(), mSavedTime);
    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
    EXPECT_EQ(gDude->tile, kSavedTile);
    EXPECT_STREQ(critterGetName(gDude), "Mara");
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 4321);
}

// The ids a loaded game hands out are the slot's own: the same however many objects the game
// made before the load.
TEST_F(LoadGameWorldTest, NewObjectIdsAfterALoadDoNotDependOnThePlayBeforeIt)
{
    playAndSave();
    std::vector<int> rounds[2];
    for (std::vector<int> &ids : rounds) {
        ASSERT_EQ(lsgLoadGameInSlot(0), 0);
        for (int count = 0; count < 3; count++) {
            Object *knife = nullptr;
            ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
            ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
            ids.push_back(knife->id);
        }
    }
    EXPECT_EQ(rounds[1], rounds[0]);
}

// A save from before the header carried the id counter loads, and the objects made after it take
// no id that it holds, a carried one included.
TEST_F(LoadGameWorldTest, SaveWithoutTheIdCounterLoadsWithIdsOfItsOwn)
{
    playAndSave();
    // Carried on this map only: the party's scripted items get ids of their own at a map change.
    Object *carried = nullptr;
    ASSERT_EQ(objectCreateWithPid(&carried, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(_obj_disconnect(carried, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, carried, 1), 0);
    const int carriedId = carried->id;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    writeSavedIdCounter(0, 0);
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    ASSERT_EQ(_LSData[0].lastObjectId, 0) << "the load read a counter";
    ASSERT_NE(_inven_find_id(gDude, carriedId), nullptr);

    std::function<int(Object *, int)> holders = [&](Object *object, int id) {
        int count = object->id == id ? 1 : 0;
        for (int index = 0; index < object->data.inventory.length; index++) {
            count += holders(object->data.inventory.items[index].item, id);
        }
        return count;
    };
    for (int made = 0; made < 1000; made++) {
        Object *knife = nullptr;
        ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
        ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
        int count = 0;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            count += holders(object, knife->id);
        }
        ASSERT_EQ(count, 1) << "id " << knife->id;
        if (knife->id >= carriedId) {
            break;
        }
    }
}

// A save whose counter lies below an id the game holds (a damaged one, or one a tool wrote): the
// ids handed out after the load pass every id the loaded game holds, and a chest dropped on the
// town and one carried back into it from the cellar never share one.
TEST_F(LoadGameWorldTest, IdsAfterALoadPassTheIdsTheLoadedGameHolds)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *carried = carryChest();
    ASSERT_NE(carried, nullptr);
    const int carriedId = carried->id;
    _slot_cursor = 0;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    writeSavedIdCounter(0, carriedId - 10);
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    ASSERT_EQ(_LSData[0].lastObjectId, carriedId - 10);
    EXPECT_GE(scriptsGetLastObjectId(), carriedId);

    carried = _inven_find_id(gDude, carriedId);
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(_obj_drop(gDude, carried), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    for (int made = 0; made < 12; made++) {
        ASSERT_NE(carryChest(), nullptr);
    }
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    expectIdsAreOwn();
}

// The player holds his own id in every game and after every load, whatever id the save gave him:
// a game that gave him the counter's first named his timers and his script by that one.
TEST_F(LoadGameWorldTest, ThePlayerHoldsHisIdAndHisTimersThroughEveryLoad)
{
    EXPECT_EQ(gDude->id, OBJECT_ID_PLAYER);

    struct Row {
        const char *name;
        bool counterId;  // the save gives him an id the counter handed out
    };

    const Row rows[] = {
        { "a save that gives him his own id", false },
        { "a save that gives him one of the counter's", true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile, 0, nullptr), 0);
        queueClear();
        ASSERT_EQ(queueAddEvent(600, gDude, nullptr, EVENT_TYPE_POISON), 0);
        ASSERT_EQ(queueAddEvent(900, gDude, nullptr, EVENT_TYPE_KNOCKOUT), 0);
        if (row.counterId) {
            objectSetId(gDude, scriptsNewObjectId());
        }
        _slot_cursor = 0;
        ASSERT_EQ(lsgPerformSaveGame(), 0);

        // Loaded, and the game saved then loaded again.
        for (int load = 0; load < 2; load++) {
            SCOPED_TRACE(load);
            DebugCapture log;
            ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
            EXPECT_FALSE(log.contains("lost its owner")) << log.text();
            EXPECT_EQ(gDude->id, OBJECT_ID_PLAYER);
            EXPECT_TRUE(queueHasEvent(gDude, EVENT_TYPE_POISON));
            EXPECT_TRUE(queueHasEvent(gDude, EVENT_TYPE_KNOCKOUT));
            Script *script;
            ASSERT_EQ(scriptGetScript(gDude->sid, &script), 0);
            EXPECT_EQ(script->ownerId, OBJECT_ID_PLAYER);
            expectIdsAreOwn();
            ASSERT_EQ(lsgPerformSaveGame(), 0);
        }
    }
}

// Saves written before every id and script number was one object's: the ids and numbers such a
// save gave twice, made here by hand in the running game. Each loads, and saved again loads
// again, with one holder of every id and every script number, each holder with its own timers,
// its place in the fight and its script, and the party the member the party record names.
TEST_F(LoadGameWorldTest, OlderSavesLoadWithEachIdAndScriptNumberHeldOnce)
{
    constexpr int kMemberId = PARTY_MEMBER_ID_BASE + (CONTENT_PID_GUARD & 0xFFFFFF);
    constexpr int kSecondTile = kSavedTile + 2;
    constexpr int kMemberTile = kSavedTile + 4;
    constexpr int kKnivesTile = kSavedTile + 8;
    constexpr int kMoneyTile = kSavedTile + 12;
    constexpr int kFlareTile = kSavedTile + 14;
    constexpr int kOwnerlessTile = kSavedTile + 16;
    auto placed = [](int pid, int tile) {
        for (Object *object = objectFindFirstAtLocation(0, tile); object != nullptr;
             object = objectFindNextAtLocation()) {
            if (object->pid == pid) {
                return object;
            }
        }
        return (Object *)nullptr;
    };
    auto held = [](int pid) {
        const Inventory &inventory = gDude->data.inventory;
        for (int index = 0; index < inventory.length; index++) {
            if (inventory.items[index].item->pid == pid) {
                return inventory.items[index].item;
            }
        }
        return (Object *)nullptr;
    };

    auto scriptedKnife = [](int tile, int row) {
        Object *knife = nullptr;
        EXPECT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
        EXPECT_EQ(objectSetLocation(knife, tile, 0, nullptr), 0);
        EXPECT_EQ(_obj_new_sid_inst(knife, SCRIPT_TYPE_ITEM, row), 0);
        return knife;
    };
    // A stand-in for a lit flare (a knife with the flare's timer) that has a money stack's id.
    auto moneyAndFlare = [&](bool inHands) {
        Object *money = nullptr;
        ASSERT_EQ(objectCreateWithPid(&money, CONTENT_PID_MONEY), 0);
        ASSERT_EQ(objectSetLocation(money, kMoneyTile, 0, nullptr), 0);
        Object *flare = nullptr;
        ASSERT_EQ(objectCreateWithPid(&flare, CONTENT_PID_KNIFE), 0);
        if (inHands) {
            ASSERT_EQ(_obj_disconnect(flare, nullptr), 0);
            ASSERT_EQ(itemAdd(gDude, flare, 1), 0);
        } else {
            ASSERT_EQ(objectSetLocation(flare, kFlareTile, 0, nullptr), 0);
        }
        objectSetId(flare, money->id);
        ASSERT_EQ(queueAddEvent(900, flare, nullptr, EVENT_TYPE_FLARE), 0);
    };
    auto expectTheFlareBurns = [&](bool inHands) {
        Object *money = placed(CONTENT_PID_MONEY, kMoneyTile);
        Object *flare = inHands ? held(CONTENT_PID_KNIFE) : placed(CONTENT_PID_KNIFE, kFlareTile);
        ASSERT_NE(money, nullptr);
        ASSERT_NE(flare, nullptr);
        EXPECT_TRUE(queueHasEvent(flare, EVENT_TYPE_FLARE));
        EXPECT_FALSE(queueHasEvent(money, EVENT_TYPE_FLARE));
    };

    struct Row {
        const char *name;
        std::function<void()> play;
        std::function<void()> loaded;
    };

    const Row rows[] = {
        { "the player's id held by a knife on the ground, each with a timer",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSecondTile, 0, nullptr), 0);
                const int id = scriptsNewObjectId();
                objectSetId(gDude, id);
                objectSetId(knife, id);
                ASSERT_EQ(queueAddEvent(600, gDude, nullptr, EVENT_TYPE_POISON), 0);
                ASSERT_EQ(queueAddEvent(900, knife, nullptr, EVENT_TYPE_FLARE), 0);
            },
            [&] {
                Object *knife = placed(CONTENT_PID_KNIFE, kSecondTile);
                ASSERT_NE(knife, nullptr);
                EXPECT_TRUE(queueHasEvent(knife, EVENT_TYPE_FLARE));
                EXPECT_FALSE(queueHasEvent(gDude, EVENT_TYPE_FLARE));
                EXPECT_TRUE(queueHasEvent(gDude, EVENT_TYPE_POISON));
            } },
        { "three scripted knives, two of one id and two of one script number, each with a timer",
            [&] {
                Object *knives[3];
                for (int index = 0; index < 3; index++) {
                    knives[index] = scriptedKnife(kKnivesTile + 2 * index, 0);
                    ASSERT_EQ(scriptAddTimerEvent(knives[index]->sid, 600, index), 0);
                }
                objectSetId(knives[1], knives[0]->id);
                scriptsSetOwnerId(knives[1]->sid, knives[0]->id);
                // The third's record and timer under the first's number.
                Script *script;
                ASSERT_EQ(scriptGetScript(knives[2]->sid, &script), 0);
                auto *event = (ScriptEvent *)queueFindFirstEvent(knives[2], EVENT_TYPE_SCRIPT);
                ASSERT_NE(event, nullptr);
                event->sid = knives[0]->sid;
                script->sid = knives[0]->sid;
                knives[2]->sid = knives[0]->sid;
            },
            [&] {
                for (int index = 0; index < 3; index++) {
                    Object *knife = placed(CONTENT_PID_KNIFE, kKnivesTile + 2 * index);
                    ASSERT_NE(knife, nullptr);
                    auto *event = (ScriptEvent *)queueFindFirstEvent(knife, EVENT_TYPE_SCRIPT);
                    ASSERT_NE(event, nullptr) << index;
                    EXPECT_EQ(event->fixedParam, index);
                    EXPECT_EQ(event->sid, knife->sid) << index;
                }
            } },
        { "made in a fight, the player on one of the counter's ids",
            [&] {
                objectSetId(gDude, scriptsNewObjectId());
                startCombat(1);
            },
            [&] {
                ASSERT_NE(gCombatState & 0x01, 0);
                Object **critters = nullptr;
                int count = objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, &critters);
                for (int index = 0; index < count; index++) {
                    if (critters[index] != gDude) {
                        EXPECT_NE(critters[index]->cid, gDude->cid)
                            << "the player not in the fight";
                    }
                }
                objectListFree(critters);
            } },
        { "a money stack on the ground and a drug in the player's hands, one id both",
            [&] {
                Object *money = nullptr;
                ASSERT_EQ(objectCreateWithPid(&money, CONTENT_PID_MONEY), 0);
                ASSERT_EQ(objectSetLocation(money, kSecondTile, 0, nullptr), 0);
                Object *drug = nullptr;
                ASSERT_EQ(objectCreateWithPid(&drug, CONTENT_PID_DRUG), 0);
                ASSERT_EQ(_obj_disconnect(drug, nullptr), 0);
                ASSERT_EQ(itemAdd(gDude, drug, 1), 0);
                objectSetId(drug, money->id);
            },
            [&] {
                EXPECT_NE(placed(CONTENT_PID_MONEY, kSecondTile), nullptr);
                EXPECT_NE(held(CONTENT_PID_DRUG), nullptr);
            } },
        { "a drug on another map's floor and a money stack in the player's hands, one id both",
            [&] {
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                Object *drug = nullptr;
                ASSERT_EQ(objectCreateWithPid(&drug, CONTENT_PID_DRUG), 0);
                ASSERT_EQ(objectSetLocation(drug, CONTENT_CELLAR_START_TILE + 2, 0, nullptr), 0);
                const int id = drug->id;
                ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
                Object *money = nullptr;
                ASSERT_EQ(objectCreateWithPid(&money, CONTENT_PID_MONEY), 0);
                ASSERT_EQ(_obj_disconnect(money, nullptr), 0);
                ASSERT_EQ(itemAdd(gDude, money, 1), 0);
                objectSetId(money, id);
            },
            [&] {
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                EXPECT_NE(placed(CONTENT_PID_DRUG, CONTENT_CELLAR_START_TILE + 2), nullptr);
                EXPECT_NE(held(CONTENT_PID_MONEY), nullptr);
                expectIdsAreOwn();
                ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
            } },
        // The flare's end destroys what it names: the money must not burn out in its place.
        { "money and a lit flare on the ground, one id both, the flare the later",
            [&] { moneyAndFlare(false); }, [&] { expectTheFlareBurns(false); } },
        { "money on the ground and a lit flare in the player's hands, one id both",
            [&] { moneyAndFlare(true); }, [&] { expectTheFlareBurns(true); } },
        // The later knife's record names an id no object holds: it is that knife's all the same,
        // and the first keeps its own.
        { "two scripted knives of one script number, the later's record naming no one",
            [&] {
                Object *knives[2];
                for (int index = 0; index < 2; index++) {
                    knives[index] = scriptedKnife(kOwnerlessTile + 2 * index, index);
                }
                Script *script;
                ASSERT_EQ(scriptGetScript(knives[1]->sid, &script), 0);
                script->sid = knives[0]->sid;
                script->ownerId = knives[1]->id + 1000;
                knives[1]->sid = knives[0]->sid;
            },
            [&] {
                for (int index = 0; index < 2; index++) {
                    Object *knife = placed(CONTENT_PID_KNIFE, kOwnerlessTile + 2 * index);
                    ASSERT_NE(knife, nullptr);
                    Script *script;
                    ASSERT_EQ(scriptGetScript(knife->sid, &script), 0) << index;
                    EXPECT_EQ(script->index, index);
                }
            } },
        // Last: the guard's party section stays. The guard who left the party kept its id and
        // script number, which a guard who joined after him was given too; the first of them on
        // the map is the one who left.
        { "a guard who left the party and one who joined after him, one id and script both",
            [&] {
                listGuardAsPartyMember();
                Object *leaver = objectFindById(CONTENT_ID_GUARD);
                ASSERT_NE(leaver, nullptr);
                ASSERT_LT(leaver->tile, kMemberTile);
                Script *script;
                ASSERT_EQ(scriptGetScript(leaver->sid, &script), 0);
                Object *member = nullptr;
                ASSERT_EQ(objectCreateWithPid(&member, CONTENT_PID_GUARD), 0);
                ASSERT_EQ(objectSetLocation(member, kMemberTile, 0, nullptr), 0);
                if (member->sid == -1) {
                    ASSERT_EQ(_obj_new_sid_inst(member, SCRIPT_TYPE_CRITTER, script->index), 0);
                }
                ASSERT_EQ(partyMemberAdd(member), 0);
                objectSetId(member, kMemberId);
                scriptsSetOwnerId(member->sid, kMemberId);
                script->sid = member->sid;
                script->ownerId = kMemberId;
                leaver->sid = member->sid;
                objectSetId(leaver, kMemberId);
                critterSetTeam(leaver, CONTENT_TEAM_RAIDERS);
            },
            [&] {
                Object *member = partyMemberFindByPid(CONTENT_PID_GUARD);
                ASSERT_NE(member, nullptr);
                EXPECT_EQ(member->tile, kMemberTile);
                Script *script;
                ASSERT_EQ(scriptGetScript(member->sid, &script), 0);
                EXPECT_EQ(script->self, member);
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile, 0, nullptr), 0);
        queueClear();
        row.play();
        _slot_cursor = 0;
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        for (int load = 0; load < 2; load++) {
            SCOPED_TRACE(load);
            DebugCapture log;
            ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
            EXPECT_EQ(gDude->id, OBJECT_ID_PLAYER);
            row.loaded();
            expectIdsAreOwn();
            std::map<int, int> holders;
            objectVisitEveryObject([&](Object *object) {
                Script *script;
                if (object->sid != -1 && scriptGetScript(object->sid, &script) == 0) {
                    holders[object->sid]++;
                    EXPECT_EQ(script->ownerId, object->id) << "pid " << object->pid;
                }
            });
            for (const auto &[sid, count] : holders) {
                EXPECT_EQ(count, 1) << "script " << sid;
            }
            ASSERT_EQ(lsgPerformSaveGame(), 0);
        }
        if ((gCombatState & 0x01) != 0) {
            _combat_over_from_load();
        }
        gCombatState = 0x02;
    }
    // A member still in the party when the world stops is never freed.
    gameReset();
}

// A load runs the map's scripts before it reads the player's record: an object made then (the
// marker a spatial script's self is) takes an id after the slot's counter, past what the player
// carries, whatever ids of 18000 and up the map holds.
TEST_F(LoadGameWorldTest, ObjectsMadeDuringALoadTakeIdsAfterTheSlots)
{
    constexpr uint16_t kSelf = 0x80BC;
    constexpr int kSpatialTile = kSavedTile + 6;
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *old = nullptr;
    ASSERT_EQ(objectCreateWithPid(&old, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(objectSetLocation(old, kSavedTile + 4, 0, nullptr), 0);
    objectSetId(old, PARTY_ITEM_ID_BASE + 1);
    // A spatial script whose map-enter procedure asks for its self.
    Object *knife = nullptr;
    ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
    runScript(
        knife, [&](IntAssembler &a) { a.op(kSelf).op(OP_POP); }, "map_enter_p_proc");
    Script *script;
    ASSERT_EQ(scriptGetScript(knife->sid, &script), 0);
    const int row = script->index;
    int sid = -1;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SPATIAL), 0);
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    script->index = row;
    script->builtTile = builtTileCreate(kSpatialTile, 0);
    script->radius = 1;
    // Made last: the slot's counter is the last one's id, past every id of the map.
    std::vector<int> carried;
    for (int made = 0; made < 3; made++) {
        Object *item = carryChest();
        ASSERT_NE(item, nullptr);
        carried.push_back(item->id);
    }
    _slot_cursor = 0;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    ASSERT_EQ(_LSData[0].lastObjectId, carried.back());

    DebugCapture log;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    Object *marker = script->self;
    ASSERT_NE(marker, nullptr) << "the spatial script's map-enter procedure did not run";
    EXPECT_GT(marker->id, carried.back());
    EXPECT_LT(marker->id, carried.back() + 8) << "the counter went on from elsewhere";
    for (int id : carried) {
        EXPECT_NE(_inven_find_id(gDude, id), nullptr) << id;
    }
    expectIdsAreOwn();
}

// No id is left: the object is refused with a line, never given an id another holds.
TEST_F(LoadGameWorldTest, NewObjectsAreRefusedWhenNoIdIsLeft)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    scriptsRestoreLastObjectId(0xFFFFFE);
    Object *last = carryChest();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, 0xFFFFFF);
    DebugCapture log;
    Object *refused = nullptr;
    EXPECT_EQ(objectCreateWithPid(&refused, CONTENT_PID_KNIFE), -1);
    EXPECT_EQ(_obj_copy(&refused, last), -1);
    EXPECT_TRUE(log.contains("every object id is taken")) << log.text();
    expectIdsAreOwn();
}

// The counter at its end, or one short of it: a game saves, and its save loads and goes on; a
// map load takes no id of its own.
TEST_F(LoadGameWorldTest, GameWithNoIdLeftSavesAndLoads)
{
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    for (int counter : { 0xFFFFFE, 0xFFFFFF }) {
        SCOPED_TRACE(counter);
        scriptsRestoreLastObjectId(counter);
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        EXPECT_EQ(_LSData[0].lastObjectId, counter);
        DebugCapture log;
        ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
        EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
        Script *mapScript;
        ASSERT_EQ(scriptGetScript(gMapSid, &mapScript), 0);
        EXPECT_NE(mapScript->self, nullptr);
        ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0) << log.text();
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0) << log.text();
        expectIdsAreOwn();
    }
}

// A first visit gives the map's own objects fresh ids: with none left, every way onto the map is
// refused before anything of the map the player is on goes, and he stays there with all it held,
// told so.
TEST_F(LoadGameWorldTest, EveryWayOntoAMapWithNoIdLeftLeavesThePlayerWhereHeWas)
{
    constexpr uint16_t OP_LOAD_MAP = 0x80E4;

    const struct {
        const char *way;
        std::function<int()> go;
    } ways[] = {
        { "an exit grid",
            [] {
                objectSetLocation(gDude, CONTENT_EXIT_TILE, 0, nullptr);
                return mapHandleTransition();
            } },
        { "a script's map change",
            [this] {
                Object *self = objectFindFirst();
                while (self == gDude || self->sid != -1) {
                    self = objectFindNext();
                }
                runScript(self,
                    [](IntAssembler &a) { a.push(CONTENT_MAP_GREYWELL).push(0).op(OP_LOAD_MAP); });
                return mapHandleTransition();
            } },
        { "the world map or an encounter", [] { return wmEnterMap(CONTENT_MAP_GREYWELL); } },
    };

    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    scriptsRestoreLastObjectId(0xFFFFFF);
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // The very records stay: the map is not rebuilt from its saved copy.
        std::set<unsigned int> serials;
        objectVisitEveryObject([&](Object *object) { serials.insert(objectGetSerial(object)); });
        const int tile = gDude->tile;
        const int held = gDude->data.inventory.length;
        DebugCapture log;
        enqueueInputEvent(KEY_RETURN);  // for the notice that the map could not be loaded
        EXPECT_EQ(way.go(), -1);
        EXPECT_TRUE(log.contains("not as many are left")) << log.text();
        EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE) << log.text();
        std::set<unsigned int> after;
        objectVisitEveryObject([&](Object *object) { after.insert(objectGetSerial(object)); });
        EXPECT_EQ(after, serials);
        EXPECT_EQ(gDude->data.inventory.length, held);
        if (strcmp(way.way, "an exit grid") != 0) {
            EXPECT_EQ(gDude->tile, tile);
        }
    }
}

// However many ids are left, a way onto a map is refused with the map the player is on as it was
// (but for what its exit procedures made), or taken whole: the load counts every id it takes, the
// map's file's, the encounter's chosen on the world map, those the exit procedures took, those of
// a saved copy's objects whose ids are held already, those of a six-day body's full chests.
class IdsLeftTest : public LoadGameWorldTest, public testing::WithParamInterface<int> { };

TEST_P(IdsLeftTest, AMapIsEnteredWholeOrRefusedWithAnyNumberOfIdsLeft)
{
    constexpr uint16_t OP_CREATE_OBJECT = 0x80B7;
    constexpr int kChestTile = kSavedTile + 4;
    const auto travel = [](int map) {
        MapTransition request = { map, 0, -1, 0 };
        EXPECT_EQ(mapSetTransition(&request), 0);
        return mapHandleTransition();
    };
    const auto countOf = [](int pid) {
        int count = 0;
        objectVisitEveryObject([&](Object *object) { count += object->pid == pid ? 1 : 0; });
        return count;
    };
    // A script on an object of the map whose procedure makes an object of the pid.
    const auto scriptMaking = [this](int pid, const char *procedure) {
        Object *self = objectFindFirst();
        while (self == gDude || self->sid != -1) {
            self = objectFindNext();
        }
        runScript(
            self,
            [pid](IntAssembler &a) {
                a.op(OP_CREATE_OBJECT, { pid, kSavedTile + 2, 0, -1 }).op(OP_POP);
            },
            procedure);
        // Run once, for its procedures to be known.
        ASSERT_EQ(scriptExecProc(self->sid, SCRIPT_PROC_START), 0);
    };
    int cellarId = -1;

    struct WorldmapTables {
        bool on = false;

        ~WorldmapTables()
        {
            if (on) {
                wmWorldMap_exit();
            }
        }
    } tables;

    const struct {
        const char *name;
        const char *from;  // where the way starts, once arranged from Haven
        std::function<void()> arrange;
        std::function<int()> go;
        const char *to;
        std::function<void()> entered;
    } rows[] = {
        { "what the exit procedures make", CONTENT_HAVEN_FILE,
            [&] {
                // The guard in the party: his script is put aside on the way out.
                listGuardAsPartyMember();
                Object *guard = objectFindById(CONTENT_ID_GUARD);
                ASSERT_NE(guard, nullptr);
                ASSERT_EQ(partyMemberAdd(guard), 0);
                scriptMaking(CONTENT_PID_KNIFE, "map_exit_p_proc");
            },
            [&] { return travel(CONTENT_MAP_GREYWELL); }, CONTENT_GREYWELL_FILE,
            [] {
                Object *guard = partyMemberFindByPid(CONTENT_PID_GUARD);
                ASSERT_NE(guard, nullptr);
                EXPECT_EQ(partyMemberRemove(guard), 0);
            } },
        { "a saved copy's object whose id the player holds", CONTENT_HAVEN_FILE,
            [&] {
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                Object *object = objectFindFirst();
                while (object == gDude || !scriptsIsCounterId(object->id)) {
                    object = objectFindNext();
                }
                cellarId = object->id;
                ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
                objectSetId(knife, cellarId);
                ASSERT_EQ(itemAdd(gDude, knife, 1), 0);
            },
            [&] { return travel(CONTENT_MAP_CELLAR); }, CONTENT_CELLAR_FILE,
            [&] { EXPECT_NE(_inven_find_id(gDude, cellarId), nullptr); } },
        { "a six-day body's stack of full chests", CONTENT_CELLAR_FILE,
            [&] {
                Object *raider = objectFindById(CONTENT_ID_RAIDER);
                ASSERT_NE(raider, nullptr);
                Object *chest = nullptr;
                ASSERT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
                ASSERT_EQ(_obj_disconnect(chest, nullptr), 0);
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
                ASSERT_EQ(itemAdd(chest, knife, 1), 0);
                ASSERT_EQ(itemAdd(raider, chest, 3), 0);
                ASSERT_EQ(objectSetLocation(raider, kChestTile, 0, nullptr), 0);
                raider->data.critter.hitPoints = 0;
                raider->data.critter.results |= CRITTER_RESULT_DEAD;
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                gameTimeAddTicks(7 * 864000);
            },
            [&] { return travel(CONTENT_MAP_HAVEN); }, CONTENT_HAVEN_FILE,
            [&] {
                EXPECT_EQ(objectFindById(CONTENT_ID_RAIDER), nullptr);
                int chests = 0;
                for (Object *object = objectFindFirstAtLocation(0, kChestTile); object != nullptr;
                     object = objectFindNextAtLocation()) {
                    if (object->pid == CONTENT_PID_CHEST) {
                        chests++;
                        EXPECT_EQ(object->data.inventory.length, 1);
                    }
                }
                EXPECT_EQ(chests, 3);
            } },
        { "a six-day body whose last unit finds no id", CONTENT_CELLAR_FILE,
            [&] {
                Object *raider = objectFindById(CONTENT_ID_RAIDER);
                ASSERT_NE(raider, nullptr);
                Inventory &held = raider->data.inventory;
                while (held.length > 0) {
                    Object *item = held.items[0].item;
                    ASSERT_EQ(itemRemove(raider, item, held.items[0].quantity), 0);
                    ASSERT_EQ(objectDestroy(item, nullptr), 0);
                }
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
                ASSERT_EQ(itemAdd(raider, knife, 3), 0);
                ASSERT_EQ(objectSetLocation(raider, kChestTile, 0, nullptr), 0);
                raider->data.critter.hitPoints = 0;
                raider->data.critter.results |= CRITTER_RESULT_DEAD;
                // The map's enter procedure makes a chest: an id the count could not know of,
                // taken before the dead turn.
                scriptMaking(CONTENT_PID_CHEST, "map_enter_p_proc");
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                gameTimeAddTicks(7 * 864000);
            },
            [&] { return travel(CONTENT_MAP_HAVEN); }, CONTENT_HAVEN_FILE,
            [&] {
                // Every knife is on the ground or still on the body, which stays while it holds
                // one.
                int knives = 0;
                for (Object *object = objectFindFirstAtLocation(0, kChestTile); object != nullptr;
                     object = objectFindNextAtLocation()) {
                    knives += object->pid == CONTENT_PID_KNIFE ? 1 : 0;
                }
                Object *raider = objectFindById(CONTENT_ID_RAIDER);
                if (raider != nullptr) {
                    knives += itemGetQuantity(
                        raider, objectGetCarriedObjectByPid(raider, CONTENT_PID_KNIFE));
                }
                EXPECT_EQ(knives, 3);
                if (raider != nullptr) {
                    EXPECT_GT(raider->data.inventory.length, 0);
                }
            } },
        { "a random encounter's critters", CONTENT_HAVEN_FILE,
            [&] {
                // The encounter tables, for the rest of the test.
                ASSERT_EQ(wmWorldMap_init(), 0);
                tables.on = true;
                wmGenData.encounterMapId = CONTENT_MAP_ROAD;
                wmGenData.encounterTableId = 0;
                wmGenData.encounterEntryId = 0;
                EncounterEntry &entry = wmEncounterTableList[0].entries[0];
                entry.groupsLength = 1;
                entry.groups[0] = { 2, 2, 0, 0 };
            },
            [] { return wmEnterMap(CONTENT_MAP_ROAD); }, CONTENT_ROAD_FILE,
            [&] {
                EXPECT_EQ(countOf(CONTENT_PID_RAIDER), 2);
                wmGenData.encounterMapId = -1;
            } },
    };

    {
        const auto &row = rows[GetParam()];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        row.arrange();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_STREQ(gMapHeader.name, row.from);
        for (int left = 0;; left++) {
            ASSERT_LT(left, 300) << "never entered";
            std::set<unsigned int> serials;
            objectVisitEveryObject(
                [&](Object *object) { serials.insert(objectGetSerial(object)); });
            const int tile = gDude->tile;
            const int held = gDude->data.inventory.length;
            scriptsSettleLastObjectId(0xFFFFFF - left);
            ASSERT_EQ(scriptsGetLastObjectId(), 0xFFFFFF - left);
            DebugCapture log;
            enqueueInputEvent(KEY_RETURN);  // for the notice that the map could not be loaded
            int rc = row.go();
            inputEventQueueReset();
            ASSERT_FALSE(log.contains("while loading map")) << left << " ids left: " << log.text();
            if (rc == 0) {
                EXPECT_STREQ(gMapHeader.name, row.to);
                row.entered();
                expectIdsAreOwn();
                break;
            }
            ASSERT_STREQ(gMapHeader.name, row.from) << log.text();
            EXPECT_TRUE(log.contains("not as many are left")) << log.text();
            std::vector<Object *> made;
            objectVisitEveryObject([&](Object *object) {
                EXPECT_TRUE(
                    serials.count(objectGetSerial(object)) != 0 || object->pid == CONTENT_PID_KNIFE)
                    << "pid " << object->pid;
                if (serials.erase(objectGetSerial(object)) == 0) {
                    made.push_back(object);
                }
            });
            EXPECT_TRUE(serials.empty());
            // What the exit procedures made goes, for the counter to stand where the next try puts
            // it.
            for (Object *object : made) {
                ASSERT_EQ(objectDestroy(object, nullptr), 0);
            }
            EXPECT_EQ(gDude->tile, tile);
            EXPECT_EQ(gDude->data.inventory.length, held);
            // The party's scripts, put aside for the way out, are back.
            objectVisitEveryObject([](Object *object) {
                Script *script;
                if (objectIsPartyMember(object)) {
                    ASSERT_EQ(scriptGetScript(object->sid, &script), 0) << "pid " << object->pid;
                    EXPECT_EQ(script->self, object);
                }
            });
        }
    }
}

// The exit procedures' objects, a saved copy's id the player holds, a six-day body's chests, a
// six-day body whose units the enter procedure leaves no id for, an encounter's critters.
INSTANTIATE_TEST_SUITE_P(EveryWay, IdsLeftTest, testing::Range(0, 5));

// Back after six days, the dead turn to blood and drop what they held unit by unit, each pool and
// each unit taking an id: one id short, the way back is refused before the map left behind goes;
// with them all, the map is entered and the dead have turned.
TEST_F(LoadGameWorldTest, AReturnToDeadOfSixDaysTakesTheIdsTheyNeedOrIsRefused)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *raider = objectFindById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    Object *knife = nullptr;
    ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
    ASSERT_EQ(itemAdd(raider, knife, 3), 0);
    raider->data.critter.hitPoints = 0;
    raider->data.critter.results |= CRITTER_RESULT_DEAD;
    // A pool for the body and a copy for every unit but the last of each stack.
    int needed = 1;
    int knives = 0;
    const Inventory &held = raider->data.inventory;
    for (int index = 0; index < held.length; index++) {
        needed += held.items[index].quantity - 1;
        knives += held.items[index].item->pid == CONTENT_PID_KNIFE ? held.items[index].quantity : 0;
    }
    const int tile = raider->tile;
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    gameTimeAddTicks(7 * 864000);

    for (bool enough : { false, true }) {
        SCOPED_TRACE(enough ? "enough ids" : "one id short");
        scriptsSettleLastObjectId(0xFFFFFF - needed + (enough ? 0 : 1));
        MapTransition request = { CONTENT_MAP_HAVEN, 0, -1, 0 };
        ASSERT_EQ(mapSetTransition(&request), 0);
        DebugCapture log;
        if (!enough) {
            enqueueInputEvent(KEY_RETURN);  // for the notice
        }
        EXPECT_EQ(mapHandleTransition(), enough ? 0 : -1) << log.text();
        EXPECT_STREQ(gMapHeader.name, enough ? CONTENT_HAVEN_FILE : CONTENT_CELLAR_FILE);
    }
    EXPECT_EQ(objectFindById(CONTENT_ID_RAIDER), nullptr);
    int pools = 0;
    for (Object *object = objectFindFirstAtLocation(0, tile); object != nullptr;
         object = objectFindNextAtLocation()) {
        knives -= object->pid == CONTENT_PID_KNIFE ? 1 : 0;
        pools += object->pid == 0x5000004 ? 1 : 0;
    }
    EXPECT_EQ(knives, 0);
    EXPECT_EQ(pools, 1);
    expectIdsAreOwn();
}

// With no id left, a unit of an explosive stack cannot leave it to be armed: the whole stack stays
// as it was, nothing ticks in the pack, and the player is told.
TEST_F(LoadGameWorldTest, AnExplosiveOfAStackWithNoIdLeftIsNotArmed)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    // The knife stands for an explosive, the pistol for its armed kind.
    explosiveAdd(CONTENT_PID_KNIFE, CONTENT_PID_PISTOL, 1, 2);
    Object *stack = nullptr;
    ASSERT_EQ(objectCreateWithPid(&stack, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(_obj_disconnect(stack, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, stack, 3), 0);
    const int held = itemGetQuantity(gDude, stack);  // with any knife of the player's kit
    scriptsRestoreLastObjectId(0xFFFFFF);
    toldUnitStays();
    enqueueInputEvent(KEY_RETURN);  // for the timer's window, were it opened

    _protinst_use_item(gDude, stack);

    inputEventQueueReset();
    EXPECT_EQ(stack->pid, CONTENT_PID_KNIFE);
    EXPECT_EQ(itemGetQuantity(gDude, stack), held);
    EXPECT_EQ(queueFindFirstEvent(stack, EVENT_TYPE_EXPLOSION), nullptr);
    EXPECT_EQ(queueFindFirstEvent(stack, EVENT_TYPE_EXPLOSION_FAILURE), nullptr);
    EXPECT_TRUE(toldUnitStays());
    itemsReset();
}

// With no id left for a copy to stand for the rest, a held stack that loses units keeps its own
// object for the rest; nothing held is freed, and the game saves and loads with the rest.
struct SpentStackCase {
    const char *what;
    int pid;
    void (*useProc)(IntAssembler &a);  // the stack's own script, or null
    void (*act)(Object *stack);
    int left;
};

class SpentStackTest : public LoadGameWorldTest,
                       public testing::WithParamInterface<SpentStackCase> { };

TEST_P(SpentStackTest, TheRestStaysHeld)
{
    const SpentStackCase &c = GetParam();
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    // The player's kit out of the way: the stack is the only one of its kind.
    Inventory &inventory = gDude->data.inventory;
    while (inventory.length > 0) {
        Object *item = inventory.items[0].item;
        ASSERT_EQ(itemRemove(gDude, item, inventory.items[0].quantity), 0);
        ASSERT_EQ(objectDestroy(item, nullptr), 0);
    }
    ASSERT_EQ(objectSetFid(gDude, gDude->fid & ~0xF000, nullptr), 0);
    Object *stack = nullptr;
    ASSERT_EQ(objectCreateWithPid(&stack, c.pid), 0);
    ASSERT_EQ(_obj_disconnect(stack, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, stack, 3), 0);
    if (c.pid == CONTENT_PID_AMMO) {
        // One round in the top box, for an empty pistol in the player's hand.
        Object *pistol = nullptr;
        ASSERT_EQ(objectCreateWithPid(&pistol, CONTENT_PID_PISTOL), 0);
        ASSERT_EQ(_obj_disconnect(pistol, nullptr), 0);
        pistol->data.item.ammoQuantity = 0;
        ASSERT_EQ(itemAdd(gDude, pistol, 1), 0);
        pistol->flags |= OBJECT_IN_RIGHT_HAND;
        stack->data.item.ammoQuantity = 1;
    }
    int fid = gDude->fid;
    if (c.pid == CONTENT_PID_KNIFE) {
        // Wielded: the art that shows it stays while the rest of the stack does.
        stack->flags |= OBJECT_IN_LEFT_HAND;
        fid = (gDude->fid & ~0xF000) | (weaponGetAnimationCode(stack) << 12);
        ASSERT_NE(fid, gDude->fid);
        ASSERT_EQ(objectSetFid(gDude, fid, nullptr), 0);
    }
    if (c.useProc != nullptr) {
        runScript(stack, c.useProc, "use_p_proc");
    }
    scriptsRestoreLastObjectId(0xFFFFFF);

    c.act(stack);
    EXPECT_EQ(stack->owner, gDude);
    EXPECT_EQ(itemGetQuantity(gDude, stack), c.left);
    EXPECT_EQ(gDude->fid, fid);
    if (c.pid == CONTENT_PID_AMMO) {
        EXPECT_EQ(ammoGetQuantity(critterGetItem2(gDude)), 1);
        EXPECT_EQ(stack->data.item.ammoQuantity, ammoGetCapacity(stack));
    }
    expectIdsAreOwn();
    DebugCapture log;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << log.text();
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
    auto entry = std::find_if(inventory.items, inventory.items + inventory.length,
        [&](const InventoryEntry &each) { return each.item->pid == c.pid; });
    ASSERT_NE(entry, inventory.items + inventory.length);
    EXPECT_EQ(entry->quantity, c.left);
}

INSTANTIATE_TEST_SUITE_P(NoIdLeft, SpentStackTest,
    testing::Values(SpentStackCase { "a_held_unit_destroyed", CONTENT_PID_KNIFE, nullptr,
                        [](Object *stack) { EXPECT_EQ(_obj_destroy(stack), 0); }, 2 },
        SpentStackCase { "a_held_unit_dropped", CONTENT_PID_KNIFE, nullptr,
            [](Object *stack) {
                toldUnitStays();
                EXPECT_EQ(_obj_drop(gDude, stack), -1);
                EXPECT_TRUE(toldUnitStays());
            },
            3 },
        SpentStackCase { "a_drug_used_on_the_player", CONTENT_PID_DRUG, nullptr,
            [](Object *stack) { EXPECT_EQ(_obj_use_item_on(gDude, gDude, stack), 0); }, 2 },
        SpentStackCase { "a_script_destroying_two_of_its_held_self", CONTENT_PID_ARMOR,
            [](IntAssembler &a) {
                constexpr uint16_t kSelf = 0x80BC;
                constexpr uint16_t kDestroyMultipleObjects = 0x8144;
                a.op(kSelf).push(2).op(kDestroyMultipleObjects).op(OP_POP);
            },
            [](Object *stack) { EXPECT_EQ(scriptExecProc(stack->sid, SCRIPT_PROC_USE), 0); }, 1 },
        SpentStackCase { "a_box_emptied_by_a_reload", CONTENT_PID_AMMO, nullptr,
            [](Object *) { aiAttemptWeaponReload(gDude, false); }, 2 }),
    [](const testing::TestParamInfo<SpentStackCase> &info) {
        return std::string(info.param.what);
    });

// Hidden items go unit by unit: the last id gone, the stack only gets smaller until its last.
TEST_F(LoadGameWorldTest, HiddenStacksGoWhenNoIdIsLeft)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *stack = nullptr;
    ASSERT_EQ(objectCreateWithPid(&stack, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(_obj_disconnect(stack, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, stack, 3), 0);
    int stacks = gDude->data.inventory.length;
    Proto *proto;
    ASSERT_EQ(protoGetProto(CONTENT_PID_KNIFE, &proto), 0);
    constexpr int kHidden = 0x08000000;  // the prototype's extended flag
    int flags = proto->item.extendedFlags;
    proto->item.extendedFlags |= kHidden;
    scriptsRestoreLastObjectId(0xFFFFFF);

    EXPECT_EQ(itemDestroyAllHidden(gDude), 0);
    proto->item.extendedFlags = flags;
    EXPECT_EQ(gDude->data.inventory.length, stacks - 1);
    expectIdsAreOwn();
    DebugCapture log;
    EXPECT_EQ(lsgPerformSaveGame(), 0) << log.text();
}

// A companion's level-up takes his armour off and puts it on again: worn armour that no id is
// left to take off its stack stays worn, in one entry.
TEST_F(LoadGameWorldTest, LevelUpKeepsWornArmourWhenNoIdIsLeft)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    std::string guardPid = std::to_string(CONTENT_PID_GUARD);
    mDir.write("patches/data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID)
            + "\n[Party Member 1]\nparty_member_pid=" + guardPid
            + "\nlevel_up_every=1\nlevel_pids=" + guardPid + "," + guardPid + "\n");
    perksExit();
    ASSERT_EQ(partyMembersInit(), 0);
    ASSERT_EQ(perksInit(), 0);
    Object *guard = nullptr;
    ASSERT_EQ(objectCreateWithPid(&guard, CONTENT_PID_GUARD), 0);
    ASSERT_EQ(objectSetLocation(guard, kSavedTile + 2, 0, nullptr), 0);
    ASSERT_EQ(partyMemberAdd(guard), 0);
    Object *armor = nullptr;
    ASSERT_EQ(objectCreateWithPid(&armor, CONTENT_PID_ARMOR), 0);
    ASSERT_EQ(_obj_disconnect(armor, nullptr), 0);
    ASSERT_EQ(itemAdd(guard, armor, 2), 0);
    armor->flags |= OBJECT_WORN;
    int stacks = guard->data.inventory.length;
    guard->data.critter.hitPoints = 1;
    scriptsRestoreLastObjectId(0xFFFFFF);

    ASSERT_EQ(_partyMemberIncLevels(), 0);
    EXPECT_EQ(critterGetHitPoints(guard), critterGetStat(guard, STAT_MAXIMUM_HIT_POINTS))
        << "no level-up";
    EXPECT_EQ(guard->data.inventory.length, stacks);
    EXPECT_EQ(itemGetQuantity(guard, armor), 2);
    EXPECT_EQ(critterGetArmor(guard), armor);
    expectIdsAreOwn();
    // Back on the map alone, he goes with it.
    EXPECT_EQ(partyMemberRemove(guard), 0);
}

// A map's objects may carry ids the counter never gave: its own file's, or those of a save from
// before the header carried the counter. New ids pass them, held at any depth.
TEST_F(LoadGameWorldTest, NewIdsPassTheIdsALoadedMapHolds)
{
    constexpr int kHeldId = 9000;
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *chest = nullptr;
    Object *inner = nullptr;
    Object *knife = nullptr;
    ASSERT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
    ASSERT_EQ(objectSetLocation(chest, kSavedTile + 2, 0, nullptr), 0);
    ASSERT_EQ(objectCreateWithPid(&inner, CONTENT_PID_CHEST), 0);
    ASSERT_EQ(_obj_disconnect(inner, nullptr), 0);
    ASSERT_EQ(itemAdd(chest, inner, 1), 0);
    ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
    ASSERT_EQ(itemAdd(inner, knife, 1), 0);
    objectSetId(knife, kHeldId);
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);

    Object *made = nullptr;
    ASSERT_EQ(objectCreateWithPid(&made, CONTENT_PID_KNIFE), 0);
    EXPECT_GT(made->id, kHeldId);
}

// The record layout: saved, loaded and saved again gives the same SAVE.DAT but for the real date
// and time, and the per-handler sizes of the save and the load logs agree.
TEST_F(LoadGameWorldTest, SaveLoadSaveGivesTheSameFile)
{
    DebugCapture saveLog;
    gClockHour = 10;
    playAndSave(0);
    std::string saving = saveLog.text();
    moveOn();

    DebugCapture loadLog;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    std::string loading = loadLog.text();
    std::vector<std::string> written = handlerSizes(saving, "written");
    std::vector<std::string> read = handlerSizes(loading, "read");
    ASSERT_EQ(written.size(), (size_t)LSG_HANDLER_COUNT);
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        EXPECT_EQ(read.at(index), written[index]) << "record #" << index;
    }

    gClockHour = 12;
    _slot_cursor = 1;
    _LSData[1] = _LSData[0];
    DebugCapture againLog;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    EXPECT_EQ(handlerSizes(againLog.text(), "written"), written);
    std::vector<unsigned char> first = readFileBytes(slotFile(0, "SAVE.DAT"));
    std::vector<unsigned char> second = readFileBytes(slotFile(1, "SAVE.DAT"));
    ASSERT_EQ(first.size(), second.size());
    std::vector<size_t> differing;
    for (size_t at = 0; at < first.size(); at++) {
        if (first[at] != second[at]) {
            differing.push_back(at);
        }
    }
    // Only the real hour (bytes 97 to 100): a load is no entry into the map, so the content's
    // count of visits stays as it was saved.
    for (size_t at : differing) {
        size_t start = LSG_HEADER_SIZE;
        int owner = 0;
        while (owner < LSG_HANDLER_COUNT - 1 && at >= start + std::stoul(written[owner])) {
            start += std::stoul(written[owner++]);
        }
        EXPECT_TRUE(at >= 97 && at < 101)
            << "byte " << at << " of record #" << owner << " at " << at - start;
    }
    EXPECT_FALSE(differing.empty());
}

// A death still to be played when the save starts: its script (the story's mark) runs before the
// first record, so both records of the globals hold the mark and the load keeps it.
TEST_F(LoadGameWorldTest, PendingDeathRunsBeforeTheSave)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *raider = objectFindById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    actionDamage(raider->tile, raider->elevation, 99999, 99999, 0, true, false);
    ASSERT_EQ(animationIsBusy(raider), -1) << "the death waits for the ticker";
    ASSERT_EQ(gameGetGlobalVar(CONTENT_GVAR_RAIDER_DEAD), 0);

    DebugCapture log;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << log.text();
    EXPECT_EQ(gameGetGlobalVar(CONTENT_GVAR_RAIDER_DEAD), 1);
    std::vector<std::string> sizes = handlerSizes(log.text(), "written");
    ASSERT_EQ(sizes.size(), (size_t)LSG_HANDLER_COUNT);
    std::vector<unsigned char> bytes = readFileBytes(slotFile(0, "SAVE.DAT"));
    size_t record = LSG_HEADER_SIZE;
    size_t records[LSG_HANDLER_COUNT];
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        records[index] = record;
        record += std::stoul(sizes[index]);
    }
    const size_t mark = 4 * (size_t)CONTENT_GVAR_RAIDER_DEAD;
    EXPECT_EQ(be32(bytes, records[2] + mark), 1);
    EXPECT_EQ(be32(bytes, records[4] + mark), 1);

    ASSERT_EQ(gameSetGlobalVar(CONTENT_GVAR_RAIDER_DEAD, 0), 0);
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_EQ(gameGetGlobalVar(CONTENT_GVAR_RAIDER_DEAD), 1);
    raider = objectFindById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    EXPECT_TRUE(critterIsDead(raider));
}

// The same world with the set's own world map in place of the start's stand-in for it.
class LoadGameWorldMapTest : public LoadGameWorldTest {
protected:
    void SetUp() override
    {
        LoadGameWorldTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        wmSetSeamMaps(nullptr, 0);
        ASSERT_EQ(wmWorldMap_init(), 0);
    }

    void TearDown() override
    {
        wmWorldMap_exit();
        LoadGameWorldTest::TearDown();
    }

    // Saves the running game in slot 0, loads it, runs loaded, saves it in slot 1 and compares
    // the two saves; then out of any fight and back to a new game. They differ only where the
    // format cannot agree: the real hour of saving in the header, and the player's offsets in
    // his hex and on the screen (record 5, bytes 8 to 23), which his animations and the view
    // move from frame to frame. The maps agree byte for byte, or with wholeMaps unset in their
    // object records.
    void expectSaveLoadsAndSavesAgainTheSame(
        const std::function<void()> &loaded = [] {}, bool wholeMaps = true)
    {
        // As a running game has it: the view drawn, which places the objects on the screen.
        tileWindowRefresh();
        _slot_cursor = 0;
        DebugCapture saveLog;
        ASSERT_EQ(lsgPerformSaveGame(), 0) << saveLog.text();
        std::vector<int> written = saveHandlerSizes(saveLog.text(), "written");
        ASSERT_EQ(written.size(), (size_t)LSG_HANDLER_COUNT);

        DebugCapture loadLog;
        ASSERT_EQ(lsgLoadGameInSlot(0), 0) << loadLog.text();
        loaded();
        _slot_cursor = 1;
        _LSData[1] = _LSData[0];
        DebugCapture againLog;
        ASSERT_EQ(lsgPerformSaveGame(), 0) << againLog.text();

        std::vector<std::string> differences =
            saveDifferences(readFileBytes(slotFile(0, "SAVE.DAT")),
                readFileBytes(slotFile(1, "SAVE.DAT")), written);
        std::erase_if(differences, [](const std::string &difference) {
            return difference.rfind("5+", 0) == 0 && std::stoi(difference.substr(2)) >= 8
                && std::stoi(difference.substr(2)) < 24;
        });
        EXPECT_EQ(differences, std::vector<std::string> {});
        // The maps too: the load draws the map, places the player, hooks the objects to their
        // scripts and runs the scripts' start and entering procedures, and every record keeps
        // what it was saved with, in its place.
        EXPECT_EQ(slotMapObjectDifferences(slotFile(0, ""), slotFile(1, "")),
            std::vector<std::string> {});
        if (wholeMaps) {
            EXPECT_EQ(slotFileDifferences(slotFile(0, ""), slotFile(1, ""), true),
                std::vector<std::string> {});
        }

        // The maps saved after one load and after a second agree byte for byte.
        ASSERT_EQ(lsgLoadGameInSlot(1), 0);
        _slot_cursor = 2;
        _LSData[2] = _LSData[1];
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        EXPECT_EQ(slotFileDifferences(slotFile(1, ""), slotFile(2, ""), true),
            std::vector<std::string> {});

        if ((gCombatState & 0x01) != 0) {
            _combat_over_from_load();
        }
        gCombatState = 0x02;
        gameReset();
    }
};

// Every save the engine writes loads again, and a save right after that load writes the same
// bytes.
TEST_F(LoadGameWorldMapTest, EveryOwnSaveLoadsAndSavesAgainTheSame)
{
    constexpr uint16_t kMarkAreaKnown = 0x80B2;
    constexpr uint16_t kSetMapVar = 0x80C4;
    constexpr uint16_t kSetGlobalVar = 0x80C6;
    constexpr uint16_t kMetarule3 = 0x80E1;
    constexpr uint16_t kSetObjectVisibility = 0x80E3;
    constexpr uint16_t kAddTimerEvent = 0x80F0;
    constexpr uint16_t kSelf = 0x80BC;
    constexpr uint16_t kDudeObject = 0x80BF;
    constexpr uint16_t kCreateObject = 0x80B7;
    constexpr uint16_t kAddObjectToInventory = 0x80D8;
    constexpr int kSetArtIndex = 107;
    constexpr int kPistolArt = 0;
    constexpr uint16_t kSetWorldMapPos = 0x8172;
    constexpr uint16_t kSetCarCurrentTown = 0x81B6;
    constexpr uint16_t kSetProtoData = 0x8205;
    constexpr uint16_t kSetMapStart = 0x80A8;
    constexpr int kMapEntranceState = 104;
    constexpr int kItemTypeOffset = 32;
    constexpr int kArtOffset = 8;
    constexpr int kMadeTile = 100;  // before the player's hex in hex order

    struct Row {
        const char *name;
        std::function<void()> play;
        std::function<void()> loaded = [] {};  // checks of the loaded game
        bool wholeMaps = true;
    };

    auto critterOfCid = [](int cid) {
        Object *found = nullptr;
        Object **critters = nullptr;
        int count = objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, &critters);
        for (int index = 0; index < count; index++) {
            if (critters[index]->cid == cid) {
                found = critters[index];
            }
        }
        objectListFree(critters);
        return found;
    };

    // The events past the clock's range stay so through the load: none falls due at its last tick.
    auto nothingFallsDue = [] {
        EXPECT_EQ(gameTimeGetTime(), UINT_MAX);
        EXPECT_FALSE(queueIsEmpty());
        EXPECT_FALSE(queueHasEventDueBy(UINT_MAX));
    };

    auto dropInCellar = [](Object *item) {
        ASSERT_EQ(_obj_drop(gDude, item), 0);
        ASSERT_EQ(objectSetLocation(item, CONTENT_CELLAR_START_TILE + 4, 0, nullptr), 0);
    };
    auto carriedWithTimer = [](int type) {
        Inventory *inventory = &(gDude->data.inventory);
        for (int index = 0; index < inventory->length; index++) {
            Object *item = inventory->items[index].item;
            if (queueHasEvent(item, type)) {
                return item;
            }
        }
        return (Object *)nullptr;
    };
    // The ids counted from the cellar's rats: its own file's first wall holds the one after.
    constexpr int kCellarWallId = CONTENT_ID_RAT + CONTENT_RAT_COUNT + 2;

    // What each critter's script was last handed, by the critter's id.
    auto fixedParams = [] {
        std::map<int, int> params;
        objectVisitEveryObject([&](Object *object) {
            Script *script;
            if (object != gDude && pidGetType(object->pid) == PROTO_TYPE_CRITTER
                && scriptGetScript(object->sid, &script) == 0) {
                params[object->id] = script->fixedParam;
            }
        });
        return params;
    };
    std::map<int, int> handed;

    const Row rows[] = {
        // The load enters the map again, handing its scripts the parameter of a saved copy's
        // entering; the loaded game keeps the slot's, which came with a fresh map's.
        { "a new game",
            [&] {
                handed = fixedParams();
                EXPECT_NE(std::count_if(handed.begin(), handed.end(),
                              [](const auto &entry) { return entry.second == 1; }),
                    0);
            },
            [&] { EXPECT_EQ(fixedParams(), handed); } },
        // A long stay in the town moves the counter past the cellar's first own ids, as the
        // generated maps' one sequence of ids once put the kit's among them: at its first visit
        // the cellar's wall gives up the id, and the timer stays with the item after a load.
        { "an item with a timer carried into the cellar's first visit, its id one of the cellar's "
          "own",
            [&] {
                scriptsRestoreLastObjectId(kCellarWallId - 1);
                Object *item = carryChest();
                ASSERT_NE(item, nullptr);
                ASSERT_EQ(item->id, kCellarWallId);
                ASSERT_EQ(queueAddEvent(600, item, nullptr, EVENT_TYPE_POISON), 0);
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                EXPECT_EQ(item->id, kCellarWallId);
                expectIdsAreOwn();
            },
            [&] {
                ASSERT_STREQ(gMapHeader.name, CONTENT_CELLAR_FILE);
                Object *item = carriedWithTimer(EVENT_TYPE_POISON);
                ASSERT_NE(item, nullptr) << "the timer left the carried item";
                EXPECT_EQ(item->id, kCellarWallId);
                expectIdsAreOwn();
            } },
        // The item keeps its id through map changes; a second run of the program starts its
        // counter over and a load restores the slot's.
        { "a scripted item dropped in the cellar, and after a load another carried there",
            [&] {
                Object *first = carryChest();
                ASSERT_NE(first, nullptr);
                runScript(first, [](IntAssembler &) {});
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                dropInCellar(first);
                const int firstId = first->id;
                ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
                _slot_cursor = 3;
                ASSERT_EQ(lsgPerformSaveGame(), 0);
                ASSERT_EQ(lsgLoadGameInSlot(3), 0);
                Object *second = carryChest();
                ASSERT_NE(second, nullptr);
                runScript(second, [](IntAssembler &) {});
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                EXPECT_NE(second->id, firstId);
                expectIdsAreOwn();
            },
            [] { expectIdsAreOwn(); } },
        // The counter's first range ends below the player's id; the ids older games gave the
        // party and its items from 18000 up are skipped.
        { "the counter at the end of its first range",
            [&] {
                scriptsRestoreLastObjectId(17997);
                std::vector<int> ids;
                for (int made = 0; made < 4; made++) {
                    Object *knife = carryChest();
                    ASSERT_NE(knife, nullptr);
                    ids.push_back(knife->id);
                }
                EXPECT_EQ(ids, (std::vector<int> { 17998, 17999, 0x100000, 0x100001 }));
            },
            [] {
                EXPECT_EQ(scriptsGetLastObjectId(), 0x100001);
                expectIdsAreOwn();
            } },
        // An id from 18000 up is never the counter's: the slot's counter comes back as it was.
        { "an item of an older game carried with an id of the party's old range",
            [&] {
                Object *knife = carryChest();
                ASSERT_NE(knife, nullptr);
                objectSetId(knife, PARTY_ITEM_ID_BASE + 1);
            },
            [] {
                EXPECT_LT(scriptsGetLastObjectId(), 18000);
                expectIdsAreOwn();
            } },
        // The save says nothing of the ids the cellar's copy holds: new ones must pass them all.
        { "a save without the counter, an item made before it lying in the cellar's copy",
            [&] {
                Object *dropped = carryChest();
                ASSERT_NE(dropped, nullptr);
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                dropInCellar(dropped);
                ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
                _slot_cursor = 3;
                ASSERT_EQ(lsgPerformSaveGame(), 0);
                writeSavedIdCounter(3, 0);
                ASSERT_EQ(lsgLoadGameInSlot(3), 0);
                ASSERT_EQ(_LSData[3].lastObjectId, 0) << "the load read a counter";
                for (int made = 0; made < 3; made++) {
                    ASSERT_NE(carryChest(), nullptr);
                }
                ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
                expectIdsAreOwn();
            },
            [] { expectIdsAreOwn(); } },
        { "after a script stored each value it can at its extremes",
            [&] {
                // Late enough that the timer of INT_MAX ticks falls past the clock's range.
                gameTimeSetTime(GAME_TIME_END);
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                runScript(knife, [&](IntAssembler &a) {
                    a.op(kSetGlobalVar, { CONTENT_GLOBAL_VAR_COUNT - 1, INT_MAX });
                    a.op(kSetGlobalVar, { CONTENT_GLOBAL_VAR_COUNT - 2, INT_MIN });
                    a.op(kSetMapVar, { CONTENT_MVAR_TIMER_FIRED, INT_MIN });
                    // The states the record holds, and those it would refuse.
                    int area = 10;
                    for (int state : { 0, 1, 2, 3, -1, INT_MIN, INT_MAX }) {
                        a.op(kMarkAreaKnown, { 0, area++, state });
                    }
                    a.op(kMarkAreaKnown, { 0, CONTENT_AREA_GREYWELL, -66 });
                    for (int state : { 0, 1, 2, -1, INT_MAX }) {
                        a.op(kMetarule3, { kMapEntranceState, CONTENT_MAP_CELLAR, 0, state });
                        a.op(OP_POP);
                    }
                    a.op(kSetCarCurrentTown, { CONTENT_AREA_COUNT - 1 });
                    a.op(kSetCarCurrentTown, { INT_MAX });
                    a.op(kSetWorldMapPos, { INT_MIN, INT_MAX });
                    a.op(kSelf).push(1).op(kSetObjectVisibility);
                    a.op(kSelf).push(INT_MAX).push(INT_MIN).op(kAddTimerEvent);
                });
                EXPECT_EQ(gameGetGlobalVar(CONTENT_GLOBAL_VAR_COUNT - 1), INT_MAX);
                EXPECT_EQ(wmAreaInfoList[11].visitedState, 1);
                EXPECT_EQ(wmAreaInfoList[13].visitedState, 0);
                EXPECT_EQ(wmCarCurrentArea(), CONTENT_AREA_COUNT - 1);
                EXPECT_NE(knife->flags & OBJECT_HIDDEN, 0u);
                EXPECT_FALSE(queueIsEmpty());
            } },
        { "mid-fight", [&] { startCombat(); } },
        // The loaded player still knows the attacker of combat id 0.
        { "mid-fight, combat id 0 the player's attacker",
            [&] {
                startCombat(1);
                gDude->data.critter.whoHitMe = critterOfCid(0);
                ASSERT_NE(gDude->data.critter.whoHitMe, nullptr);
            },
            [&] {
                ASSERT_NE(gDude->data.critter.whoHitMe, nullptr);
                EXPECT_EQ(gDude->data.critter.whoHitMe->cid, 0);
            } },
        { "after a script set art indexes without art on the player and a knife he carries",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                int playerFid = gDude->fid;
                DebugCapture log;
                runScript(knife, [&](IntAssembler &a) {
                    a.push(kSetArtIndex).op(kDudeObject).push(9999).push(0).op(kMetarule3);
                    a.op(OP_POP);
                    a.op(kCreateObject, { CONTENT_PID_KNIFE, -1, 0, -1 }).op(OP_DUP);
                    a.op(kDudeObject).op(OP_SWAP).op(kAddObjectToInventory);
                    a.op(OP_DUP).push(kSetArtIndex).op(OP_SWAP).push(9999).push(0);
                    a.op(kMetarule3).op(OP_POP);
                    // An index with art is taken.
                    a.push(kSetArtIndex).op(OP_SWAP).push(kPistolArt).push(0).op(kMetarule3);
                    a.op(OP_POP);
                });
                EXPECT_TRUE(log.contains("art index 9999")) << log.text();
                EXPECT_EQ(gDude->fid, playerFid);
                Inventory *inventory = &(gDude->data.inventory);
                int knives = 0;
                for (int index = 0; index < inventory->length; index++) {
                    Object *carried = inventory->items[index].item;
                    if (carried->pid == CONTENT_PID_KNIFE) {
                        knives++;
                        EXPECT_EQ(carried->fid, buildFid(OBJ_TYPE_ITEM, kPistolArt, 0, 0, 0));
                    }
                }
                EXPECT_EQ(knives, 1);
            } },
        { "a player still posed with a weapon his hands no longer hold, as a put-away cut short "
          "leaves him",
            [] {
                int hand = interfaceGetCurrentHand();
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(_obj_disconnect(knife, nullptr), 0);
                ASSERT_EQ(itemAdd(gDude, knife, 1), 0);
                ASSERT_EQ(_invenWieldFunc(gDude, knife, hand, false), 0);
                ASSERT_EQ(_inven_unwield(gDude, hand), 0);
                reg_anim_clear(gDude);
                ASSERT_EQ(critterGetItem1(gDude), nullptr);
                ASSERT_EQ(critterGetItem2(gDude), nullptr);
                ASSERT_NE(gDude->fid & 0xF000, 0);
            } },
        // His inventory's memory keeps room for eleven entries (chests never stack); the load
        // gives it room for what it holds.
        { "a player who carried eleven chests and gave them away",
            [] {
                int before = gDude->data.inventory.length;
                std::vector<Object *> chests;
                for (int index = 0; index < 11; index++) {
                    Object *chest = nullptr;
                    ASSERT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
                    ASSERT_EQ(_obj_disconnect(chest, nullptr), 0);
                    ASSERT_EQ(itemAdd(gDude, chest, 1), 0);
                    chests.push_back(chest);
                }
                ASSERT_GE(gDude->data.inventory.capacity, 20);
                for (Object *chest : chests) {
                    ASSERT_EQ(itemRemove(gDude, chest, 1), 0);
                    objectDestroy(chest, nullptr);
                }
                ASSERT_EQ(gDude->data.inventory.length, before);
            } },
        // An object made after a load must not take the id of one the player carries: the next
        // load gives a timer to the first object in hex order with its owner's id.
        { "a carried item owning a timer, and objects made after a load past its id",
            [&] {
                Object *flare = nullptr;
                ASSERT_EQ(objectCreateWithPid(&flare, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(_obj_disconnect(flare, nullptr), 0);
                ASSERT_EQ(itemAdd(gDude, flare, 1), 0);
                ASSERT_EQ(queueAddEvent(600, flare, nullptr, EVENT_TYPE_FLARE), 0);
                int carriedId = flare->id;
                _slot_cursor = 3;
                ASSERT_EQ(lsgPerformSaveGame(), 0);
                ASSERT_EQ(lsgLoadGameInSlot(3), 0);
                for (int made = 0; made < 1000; made++) {
                    Object *knife = nullptr;
                    ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                    ASSERT_EQ(objectSetLocation(knife, kMadeTile, 0, nullptr), 0);
                    if (knife->id >= carriedId) {
                        break;
                    }
                }
            },
            [] {
                Object *carried = nullptr;
                Inventory *inventory = &(gDude->data.inventory);
                for (int index = 0; index < inventory->length; index++) {
                    Object *item = inventory->items[index].item;
                    carried = queueHasEvent(item, EVENT_TYPE_FLARE) ? item : carried;
                }
                ASSERT_NE(carried, nullptr) << "the timer left the carried item";
                for (Object *object = objectFindFirstAtLocation(0, kMadeTile); object != nullptr;
                     object = objectFindNextAtLocation()) {
                    EXPECT_NE(object->id, carried->id);
                }
            } },
        { "after a script tried to change the pistol's item type and art, with one carried",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                int noArt = buildFid(OBJ_TYPE_ITEM, FID_INDEX_MASK, 0, 0, 0);
                runScript(knife, [&](IntAssembler &a) {
                    a.op(kCreateObject, { CONTENT_PID_PISTOL, -1, 0, -1 });
                    a.op(kDudeObject).op(OP_SWAP).op(kAddObjectToInventory);
                    a.op(kSetProtoData, { CONTENT_PID_PISTOL, kItemTypeOffset, ITEM_TYPE_MISC });
                    a.op(kSetProtoData, { CONTENT_PID_PISTOL, kArtOffset, noArt });
                    a.op(kCreateObject, { CONTENT_PID_PISTOL, kSavedTile + 3, 0, -1 });
                    a.op(OP_POP);
                });
            } },
        // Each holds the row of the script it was given, as a load gives it: a knife given one
        // as a prototype's is, and a knife and a guard a script made with a script of their own.
        { "after scripts were given to a knife, and a script made a knife and a guard with scripts "
          "of their own",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                Object *given = nullptr;
                ASSERT_EQ(objectCreateWithPid(&given, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(given, kSavedTile + 8, 0, nullptr), 0);
                ASSERT_EQ(_obj_new_sid_inst(given, SCRIPT_TYPE_ITEM, 0), 0);
                runScript(knife, [&](IntAssembler &a) {
                    // Rows count from 1: the player's script, which does nothing.
                    a.op(kCreateObject, { CONTENT_PID_KNIFE, kSavedTile + 4, 0, 1 }).op(OP_POP);
                    a.op(kCreateObject, { CONTENT_PID_GUARD, kSavedTile + 6, 0, 1 }).op(OP_POP);
                });
            } },
        { "with a map object whose art has gone",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                knife->fid = buildFid(OBJ_TYPE_ITEM, FID_INDEX_MASK, 0, 0, 0);
            },
            [] {
                for (Object *object = objectFindFirstAtLocation(0, kSavedTile + 2);
                     object != nullptr; object = objectFindNextAtLocation()) {
                    EXPECT_NE(object->pid, CONTENT_PID_KNIFE);
                }
            } },
        // The view is on the map's start, the player where he stood: the load shows the same.
        { "after a script set the map's start on another elevation than the player's",
            [&] {
                Object *knife = nullptr;
                ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
                ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
                runScript(knife, [&](IntAssembler &a) {
                    a.op(kSetMapStart, { (kSavedTile + 2) % 200, (kSavedTile + 2) / 200, 1, 0 });
                });
                ASSERT_EQ(gElevation, 1);
                ASSERT_EQ(gDude->elevation, 0);
            },
            [] {
                EXPECT_EQ(gElevation, 1);
                EXPECT_EQ(gDude->elevation, 0);
                EXPECT_EQ(gCenterTile, kSavedTile + 2);
            } },
        { "a dead player",
            [] {
                critterKill(gDude, -1, false);
                _game_user_wants_to_quit = 0;
            } },
        { "after travel on the world map",
            [] {
                wmGenData.isInCar = true;
                wmCarSetCurrentArea(CONTENT_AREA_GREYWELL);
                wmCarUseGas(5000);
                wmSetPartyWorldPos(420, 310);
                wmSubTileMarkRadiusVisited(420, 310, 2);
                wmAreaMarkVisited(CONTENT_AREA_GREYWELL);
                ASSERT_GT(wmMaxEncounterInfoTables, 0);
                wmEncounterTableList[0].entries[0].counter = 2;
                gameTimeAddTicks(36000 * 30);
            } },
        { "with the clock past the game's end, as the ticker's steps leave it",
            [] { gameTimeSetTime(GAME_TIME_END + 36000); } },
        { "at the clock's last tick, its midnight and map update past it",
            [] {
                gameTimeSetTime(UINT_MAX);
                queueClear();
                ASSERT_EQ(gameTimeScheduleUpdateEvent(), 0);
            },
            nothingFallsDue },
        // Last: the guard's party section stays for the rows after. The one who left gives up the
        // party's script number of the pid; each keeps its id and its own script.
        { "join, leave and join of two critters of one kind",
            [&] {
                listGuardAsPartyMember();
                Object *guard = objectFindById(CONTENT_ID_GUARD);
                ASSERT_NE(guard, nullptr);
                Script *script;
                ASSERT_EQ(scriptGetScript(guard->sid, &script), 0);
                const int row = script->index;
                Object *twin = nullptr;
                ASSERT_EQ(objectCreateWithPid(&twin, CONTENT_PID_GUARD), 0);
                ASSERT_EQ(objectSetLocation(twin, kSavedTile + 4, 0, nullptr), 0);
                if (twin->sid == -1) {
                    ASSERT_EQ(_obj_new_sid_inst(twin, SCRIPT_TYPE_CRITTER, row), 0);
                }
                ASSERT_EQ(partyMemberAdd(guard), 0);
                ASSERT_EQ(partyMemberRemove(guard), 0);
                ASSERT_EQ(partyMemberAdd(twin), 0);
                EXPECT_NE(guard->id, twin->id);
                EXPECT_NE(guard->sid, twin->sid);
                for (Object *object : { guard, twin }) {
                    ASSERT_EQ(scriptGetScript(object->sid, &script), 0);
                    EXPECT_EQ(script->ownerId, object->id) << "a script of the other guard's";
                }
                expectIdsAreOwn();
                // The next load or map change destroys a critter of a member's kind outside the
                // party; the one who left goes now.
                ASSERT_EQ(scriptRemove(guard->sid), 0);
                guard->sid = -1;
                ASSERT_EQ(objectDestroy(guard, nullptr), 0);
            },
            [] {
                Object *twin = partyMemberFindByPid(CONTENT_PID_GUARD);
                ASSERT_NE(twin, nullptr);
                Script *script;
                ASSERT_EQ(scriptGetScript(twin->sid, &script), 0);
                EXPECT_EQ(script->self, twin);
                EXPECT_EQ(script->ownerId, twin->id);
                expectIdsAreOwn();
            },
            // The party's own record of the member takes the place of the map's, with local
            // variables of its own.
            false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        row.play();
        expectSaveLoadsAndSavesAgainTheSame(row.loaded, row.wholeMaps);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A load starts the prototypes again from the files and reads the objects' records by them. A
// script may store a word of an item's prototype at either extreme while the player carries an
// item of it: either the word is refused with a line, or the game saves, loads and saves again
// the same. The player carries an item of each type the set has, and each word is stored in all
// their prototypes at once.
TEST_F(LoadGameWorldMapTest, ItemProtoWordsAtTheirExtremesLeaveTheGameSaveable)
{
    constexpr uint16_t kCreateObject = 0x80B7;
    constexpr uint16_t kDudeObject = 0x80BF;
    constexpr uint16_t kAddObjectToInventory = 0x80D8;
    constexpr uint16_t kSetProtoData = 0x8205;
    const int pids[] = { CONTENT_PID_PISTOL, CONTENT_PID_AMMO, CONTENT_PID_ARMOR, CONTENT_PID_DRUG,
        CONTENT_PID_CHEST, CONTENT_PID_MONEY };
    for (int offset = 12; offset <= 116; offset += 4) {
        for (int value : { INT_MIN, INT_MAX }) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << value);
            ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
            std::vector<int> carried;
            for (int pid : pids) {
                carried.push_back(objectGetCarriedQuantityByPid(gDude, pid));
            }
            Object *knife = nullptr;
            ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
            ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
            DebugCapture log;
            runScript(knife, [&](IntAssembler &a) {
                for (int pid : pids) {
                    a.op(kCreateObject, { pid, -1, 0, -1 });
                    a.op(kDudeObject).op(OP_SWAP).op(kAddObjectToInventory);
                }
                for (int pid : pids) {
                    a.op(kSetProtoData, { pid, offset, value });
                }
            });
            for (size_t index = 0; index < std::size(pids); index++) {
                ASSERT_EQ(objectGetCarriedQuantityByPid(gDude, pids[index]), carried[index] + 1);
            }
            for (int pid : pids) {
                Proto *proto;
                ASSERT_EQ(protoGetProto(pid, &proto), 0);
                int stored;
                memcpy(&stored, (unsigned char *)proto + offset, sizeof(stored));
                bool refused =
                    log.contains("op_set_proto_data: proto " + std::to_string(pid) + ": refused");
                EXPECT_EQ(stored == value, !refused) << pid << "\n" << log.text();
            }
            expectSaveLoadsAndSavesAgainTheSame();
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// A script's timer names it by its id: after a load the timer still reaches the same script,
// whether the script goes with the player or was attached in play.
TEST_F(LoadGameWorldMapTest, ScriptTimersFindTheirScriptsAfterALoad)
{
    constexpr int kParam = 77;

    struct Row {
        const char *name;
        std::function<Object *()> owner;  // the timer's owner, before and after the load
    };

    const Row rows[] = {
        { "the player's script", [] { return gDude; } },
        { "a script attached in play",
            [] {
                for (Object *object = objectFindFirstAtLocation(0, kSavedTile + 2);
                     object != nullptr; object = objectFindNextAtLocation()) {
                    if (object->pid == CONTENT_PID_KNIFE) {
                        return object;
                    }
                }
                return (Object *)nullptr;
            } },
        { "the map's script",
            [] {
                Script *script = nullptr;
                return scriptGetScript(gMapSid, &script) == 0 ? script->self : nullptr;
            } },
    };
    auto queueBytes = [this] {
        std::string path = mDir.file("queue.bin");
        XFile *stream = fileOpen(path.c_str(), "wb");
        if (stream == nullptr) {
            return std::vector<unsigned char>();
        }
        int rc = queueSave(stream);
        fileClose(stream);
        return rc == 0 ? readFileBytes(path) : std::vector<unsigned char>();
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        Object *knife = nullptr;
        ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
        ASSERT_EQ(objectSetLocation(knife, kSavedTile + 2, 0, nullptr), 0);
        runScript(knife, [](IntAssembler &) {});
        Object *owner = row.owner();
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(owner->sid, -1);
        ASSERT_EQ(scriptAddTimerEvent(owner->sid, 5000, kParam), 0);

        _slot_cursor = 0;
        DebugCapture log;
        std::vector<unsigned char> queued = queueBytes();
        ASSERT_FALSE(queued.empty());
        ASSERT_EQ(lsgPerformSaveGame(), 0) << log.text();
        ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
        EXPECT_EQ(queueBytes(), queued) << "the next save writes the timers otherwise";

        owner = row.owner();
        ASSERT_NE(owner, nullptr);
        ScriptEvent *event = (ScriptEvent *)queueFindFirstEvent(owner, EVENT_TYPE_SCRIPT);
        while (event != nullptr && event->fixedParam != kParam) {
            event = (ScriptEvent *)queueFindNextEvent(owner, EVENT_TYPE_SCRIPT);
        }
        Script *script = nullptr;
        EXPECT_NE(event, nullptr) << "the timer is lost";
        if (event != nullptr) {
            EXPECT_EQ(event->sid, owner->sid);
            EXPECT_EQ(scriptGetScript(event->sid, &script), 0) << "its script is gone";
            EXPECT_EQ(script != nullptr ? script->self : nullptr, owner);
        }
        gameReset();
    }
}

// The map's script's self carries an id of its own, whatever ids the map's objects carry, and a
// save written while it carried 1 still loads with its timer.
TEST_F(LoadGameWorldMapTest, MapScriptSelfHasAnIdNoObjectCarries)
{
    constexpr int kParam = 78;
    auto self = [] {
        Script *script = nullptr;
        return scriptGetScript(gMapSid, &script) == 0 ? script->self : nullptr;
    };
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *own = nullptr;
    for (Object *object = objectFindFirst(); object != nullptr && own == nullptr;
         object = objectFindNext()) {
        if (object != gDude && object != self() && (object->flags & OBJECT_NOT_SAVED) == 0) {
            own = object;
        }
    }
    ASSERT_NE(own, nullptr);
    own->id = 1;
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_NE(objectFindById(1), nullptr) << "the map's saved copy keeps its object's id";

    Object *map = self();
    ASSERT_NE(map, nullptr);
    int carriers = 0;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        carriers += object->id == map->id ? 1 : 0;
    }
    EXPECT_EQ(carriers, 1);

    // The save as it was written while the self carried 1: its timer's owner is 1.
    ASSERT_EQ(scriptAddTimerEvent(gMapSid, 5000, kParam), 0);
    _slot_cursor = 0;
    DebugCapture log;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << log.text();
    std::vector<unsigned char> bytes = readFileBytes(slotFile(0, "SAVE.DAT"));
    std::vector<unsigned char> timer;
    for (int word : { (int)EVENT_TYPE_SCRIPT, map->id, gMapSid, kParam }) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            timer.push_back((unsigned char)((unsigned)word >> shift));
        }
    }
    auto at = std::search(bytes.begin(), bytes.end(), timer.begin(), timer.end());
    ASSERT_NE(at, bytes.end());
    at[7] = 1;
    at[4] = at[5] = at[6] = 0;
    mDir.write(std::filesystem::relative(slotFile(0, "SAVE.DAT"), mDir.path()).string(), bytes);

    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << log.text();
    ScriptEvent *event = nullptr;
    for (Object *owner : { self(), objectFindById(1), (Object *)nullptr }) {
        for (event = (ScriptEvent *)queueFindFirstEvent(owner, EVENT_TYPE_SCRIPT);
             event != nullptr && event->fixedParam != kParam;
             event = (ScriptEvent *)queueFindNextEvent(owner, EVENT_TYPE_SCRIPT)) { }
        if (event != nullptr) {
            break;
        }
    }
    ASSERT_NE(event, nullptr) << "the timer is lost";
    EXPECT_EQ(event->sid, gMapSid);
}

// A save its own load would refuse is never written: the player's art set to none at all fails the
// save with a line naming his record, the slot keeps the save it held, and the game goes on.
TEST_F(LoadGameWorldTest, SaveThatItsLoadWouldRefuseKeepsTheSlot)
{
    playAndSave(0);
    std::vector<unsigned char> before = readFileBytes(slotFile(0, "SAVE.DAT"));
    int fid = gDude->fid;
    int noArt = buildFid(OBJ_TYPE_CRITTER, FID_INDEX_MASK, 0, 0, 0);
    gDude->fid = noArt;
    DebugCapture capture;
    EXPECT_EQ(lsgPerformSaveGame(), -1);
    EXPECT_TRUE(capture.contains("object: record " + std::to_string(gDude->id) + " (pid 0x"))
        << capture.text();
    EXPECT_TRUE(capture.contains("art fid " + std::to_string(noArt) + " has no art"));
    EXPECT_EQ(readFileBytes(slotFile(0, "SAVE.DAT")), before);
    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
    EXPECT_EQ(gDude->tile, kSavedTile);

    gDude->fid = fid;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_EQ(gDude->fid, fid);
}

// The way out to the world map takes its road art when the map is first entered; the map's saved
// copy keeps that art through every save and load after.
TEST_F(LoadGameWorldTest, WorldExitKeepsItsArtThroughSavesAndLoads)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *grid = objectFindById(CONTENT_ID_WORLD_EXIT);
    ASSERT_NE(grid, nullptr);
    int fid = grid->fid;
    EXPECT_EQ(fid & FID_INDEX_MASK, 16);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(objectSetLocation(gDude, kSavedTile, 0, nullptr), 0);
        _slot_cursor = 0;
        ASSERT_EQ(lsgPerformSaveGame(), 0);
        ASSERT_EQ(lsgLoadGameInSlot(0), 0);
        grid = objectFindById(CONTENT_ID_WORLD_EXIT);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->fid, fid);
    }
}

// A word of a handler's record that later bounds a loop, indexes a table or counts: out of its
// range, the handler refuses the record and the game keeps what it had.
TEST_F(LoadGameWorldTest, HandlersRefuseWordsOutOfRange)
{
    typedef int(RecordProc)(XFile * stream);

    struct Row {
        const char *name;
        RecordProc *load;
        RecordProc *save;
        int word;  // counted from the end when negative
        int value;
    };

    // The AI packets' modes, by their places in the record: area attack, best weapon, distance,
    // attack who, chem use, run away.
    const Row rows[] = {
        { "kills below 0", killsLoad, killsSave, 0, -1 },
        { "kills past the counter", killsLoad, killsSave, 18, KILLS_MAX + 1 },
        { "perk rank below 0", perksLoad, perksSave, 0, -1 },
        { "perk 0 past its one rank", perksLoad, perksSave, 0, 2 },
        { "perk 2 past its three ranks", perksLoad, perksSave, 2, 4 },
        { "level 0", statsLoad, statsSave, PC_STAT_LEVEL, 0 },
        { "level 100", statsLoad, statsSave, PC_STAT_LEVEL, PC_LEVEL_MAX + 1 },
        { "level -2000000000", statsLoad, statsSave, PC_STAT_LEVEL, -2000000000 },
        { "negative experience", statsLoad, statsSave, PC_STAT_EXPERIENCE, -1 },
        { "reputation 21", statsLoad, statsSave, 3, 21 },
        { "editor's last level 0", characterEditorLoad, characterEditorSave, 0, 0 },
        { "editor's last level INT_MAX", characterEditorLoad, characterEditorSave, 0, INT_MAX },
        { "fuel 90000", wmWorldMap_load, wmWorldMap_save, 10, 90000 },
        { "event count -1", queueLoad, queueSave, 0, -1 },
        { "party item script number below the base", partyMembersLoad, partyMembersSave, 1,
            PARTY_ITEM_ID_BASE - 1 },
        { "party item script number in the type bits", partyMembersLoad, partyMembersSave, 1,
            0x1000000 },
        { "companion level-ups done below 0", partyMembersLoad, partyMembersSave, -3, -1 },
        { "companion level-ups done past the level pids", partyMembersLoad, partyMembersSave, -3,
            7 },
        { "player level-ups counted INT_MAX", partyMembersLoad, partyMembersSave, -2, INT_MAX },
        { "early level-up 2", partyMembersLoad, partyMembersSave, -1, 2 },
        { "area attack mode 5", aiLoad, aiSave, 36, 5 },
        { "best weapon -2", aiLoad, aiSave, 37, -2 },
        { "distance 5", aiLoad, aiSave, 38, 5 },
        { "attack who 5", aiLoad, aiSave, 39, 5 },
        { "chem use 6", aiLoad, aiSave, 40, 6 },
        { "run away mode 6", aiLoad, aiSave, 41, 6 },
        { "active hand 2", interfaceLoad, interfaceSave, 2, 2 },
    };

    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    // A companion section, so the party's record has level-up states and the AI's one packet.
    mDir.write("patches/data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID)
            + "\n[Party Member 1]\nparty_member_pid=" + std::to_string(CONTENT_PID_GUARD) + "\n");
    perksExit();
    ASSERT_EQ(partyMembersInit(), 0);
    ASSERT_EQ(perksInit(), 0);
    Object *guard = nullptr;
    ASSERT_EQ(objectCreateWithPid(&guard, CONTENT_PID_GUARD), 0);
    aiGetPacket(guard)->disposition = 0;
    objectDestroy(guard, nullptr);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = mDir.file("record.bin");
        XFile *stream = fileOpen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(row.save(stream), 0);
        fileClose(stream);
        std::vector<unsigned char> saved = readFileBytes(path);
        int words = (int)(saved.size() / 4);
        int word = row.word < 0 ? words + row.word : row.word;
        ASSERT_TRUE(word >= 0 && word < words) << "the record has " << words << " words";

        std::vector<unsigned char> damaged = saved;
        for (int byte = 0; byte < 4; byte++) {
            damaged[word * 4 + byte] = (unsigned char)((unsigned int)row.value >> (24 - 8 * byte));
        }
        DebugCapture capture;
        EXPECT_EQ(loadBytes(damaged, row.load), -1);
        EXPECT_FALSE(capture.text().empty()) << "the refusal is logged";
        stream = fileOpen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(row.save(stream), 0);
        fileClose(stream);
        EXPECT_EQ(readFileBytes(path), saved) << "nothing was taken";
        ASSERT_EQ(loadBytes(saved, row.load), 0) << "the game's own record loads";
    }
}

// Open and header failures, and damage that shows before the game is reset (the map list and the
// records before it, the slot's copies, the extension's file), leave the running game as it was,
// fight and working folder included.
TEST_F(LoadGameWorldTest, DamagedSlotLeavesTheGameRunning)
{
    playAndSave();
    const std::filesystem::path slot = std::filesystem::path(slotFile(0, "")).parent_path();
    const std::filesystem::path sound = mDir.file("sound-slot");
    std::filesystem::copy(slot, sound, std::filesystem::copy_options::recursive);
    const std::vector<unsigned char> valid = readFileBytes(slotFile(0, "SAVE.DAT"));
    moveOn();
    ASSERT_TRUE(korva_gl_vars_store("LOADTEST", 5));
    const int tile = gDude->tile;
    const std::string mapName = gMapHeader.name;
    const std::vector<std::string> working = workingFiles();

    // The map list follows the player's combat id and the globals.
    const size_t mapList = LSG_HEADER_SIZE + 4 + 4 * (size_t)gGameGlobalVarsLength;
    std::vector<std::string> maps;
    size_t at = mapList + 4;
    for (int index = 0; index < be32(valid, mapList); index++) {
        maps.emplace_back((const char *)&valid[at]);
        at += maps.back().size() + 1;
    }
    ASSERT_EQ(maps.size(), 2u);
    const size_t secondGlobals = at + 4;

    auto write = [&](const std::string &path, const std::vector<unsigned char> &bytes) {
        mDir.write(std::filesystem::relative(path, mDir.path()).string(), bytes);
    };
    auto cut = [&](const char *name, size_t size) {
        std::vector<unsigned char> bytes = readFileBytes(slotFile(0, name));
        ASSERT_GT(bytes.size(), size);
        bytes.resize(size);
        write(slotFile(0, name), bytes);
    };

    struct Case {
        const char *what;
        std::function<void()> damage;
        const char *logged;
    };

    const char *opening = "Error opening load game file for reading!";
    const char *header = "Error reading save  game header!";
    const char *records = "The map list or the records before it are damaged!";
    const Case cases[] = {
        { "deleted", [&] { std::filesystem::remove(slotFile(0, "SAVE.DAT")); }, opening },
        { "bad signature",
            [&] {
                std::vector<unsigned char> bytes = valid;
                bytes[0] = 'X';
                write(slotFile(0, "SAVE.DAT"), bytes);
            },
            header },
        { "cut header", [&] { cut("SAVE.DAT", 200); }, header },
        { "cut in the globals", [&] { cut("SAVE.DAT", mapList - 2); }, records },
        { "cut in the map list", [&] { cut("SAVE.DAT", mapList + 9); }, records },
        { "cut in the second globals", [&] { cut("SAVE.DAT", secondGlobals + 2); }, records },
        { "saved map not listed",
            [&] {
                std::vector<unsigned char> bytes = valid;
                memcpy(&bytes[115], "NOWHERE.SAV\0", 12);
                write(slotFile(0, "SAVE.DAT"), bytes);
            },
            "The saved map NOWHERE.SAV is not in the list!" },
        // Only a game saved between maps names none, with no map index.
        { "map name's first byte cleared",
            [&] {
                std::vector<unsigned char> bytes = valid;
                bytes[115] = 0;
                write(slotFile(0, "SAVE.DAT"), bytes);
            },
            "The save names no map but was not made between maps!" },
        { "map name cleared on a map",
            [&] {
                std::vector<unsigned char> bytes = valid;
                std::fill(bytes.begin() + 115, bytes.begin() + 131, 0);
                write(slotFile(0, "SAVE.DAT"), bytes);
            },
            "The save names no map but was not made between maps!" },
        { "listed map missing", [&] { std::filesystem::remove(slotFile(0, maps[1].c_str())); },
            "The slot's copy of" },
        { "map copy cut", [&] { cut(maps[0].c_str(), 30); }, "The slot's copy of" },
        { "automap copy cut", [&] { cut("AUTOMAP.SAV", 30); }, "The slot's copy of AUTOMAP.SAV" },
        { "extension file cut", [&] { cut(KORVA_GLOBAL_VARS_FILE_NAME, 4 + 8); },
            "LOADSAVE (KORVA): ** Error loading global vars **" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(slot);
        std::filesystem::copy(sound, slot, std::filesystem::copy_options::recursive);
        c.damage();
        gCombatState = 0x03;
        DebugCapture capture;
        EXPECT_EQ(lsgLoadGameInSlot(0), -1);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_NE(_ls_error_code, LSG_ERROR_GAME_RESET);
        EXPECT_FALSE(_isLoadingGame());
        EXPECT_EQ(gCombatState, 0x03) << "the fight goes on";
        EXPECT_EQ(gMapHeader.name, mapName);
        EXPECT_EQ(gDude->tile, tile);
        EXPECT_EQ(gameGetGlobalVar(kGlobal), 1);
        int korva = 0;
        EXPECT_TRUE(korva_gl_vars_fetch("LOADTEST", korva));
        EXPECT_EQ(korva, 5);
        EXPECT_EQ(workingFiles(), working);
        gCombatState = 0x02;
    }

    std::filesystem::remove_all(slot);
    std::filesystem::copy(sound, slot, std::filesystem::copy_options::recursive);
    EXPECT_EQ(lsgLoadGameInSlot(0), 0) << "the slot itself is sound";
}

// From the first record on, a failure resets the game: no map, no half-loaded state.
TEST_F(LoadGameWorldTest, FailedRecordResetsTheGame)
{
    playAndSave();
    moveOn();
    for (int index = 0; index < LSG_HANDLER_COUNT; index++) {
        SCOPED_TRACE(index);
        memcpy(_master_load_list, mLoadList, sizeof(mLoadList));
        _master_load_list[index] = failingHandler;
        DebugCapture capture;
        EXPECT_EQ(lsgLoadGameInSlot(0), -1);
        EXPECT_TRUE(capture.contains("Error reading load function #" + std::to_string(index)));
        EXPECT_EQ(_ls_error_code, LSG_ERROR_GAME_RESET);
        EXPECT_FALSE(_isLoadingGame());
        EXPECT_EQ(gMapHeader.name[0], '\0');
        EXPECT_EQ(gameGetGlobalVar(kGlobal), 0);
        EXPECT_TRUE(queueIsEmpty());
        if (index == 0) {
            // The load held the view's drawing for its records: a map loaded now draws it.
            std::fill(mView.begin(), mView.end(), 0xAB);
            ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
            EXPECT_GT(mapColours(), 1u);
        }
    }

    // The extension's file, sound when checked, cut while the records are read: the load fails
    // as a record's would and keeps none of its variables.
    memcpy(_master_load_list, mLoadList, sizeof(mLoadList));
    std::vector<unsigned char> korva = readFileBytes(slotFile(0, KORVA_GLOBAL_VARS_FILE_NAME));
    gKorvaPath = slotFile(0, KORVA_GLOBAL_VARS_FILE_NAME);
    _master_load_list[LSG_HANDLER_COUNT - 1] = [](XFile *stream) {
        std::vector<unsigned char> bytes = readFileBytes(gKorvaPath);
        bytes.resize(4 + 8);
        FILE *out = fopen(gKorvaPath.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
        return _EndLoad(stream);
    };
    DebugCapture capture;
    EXPECT_EQ(lsgLoadGameInSlot(0), -1);
    EXPECT_TRUE(capture.contains("LOADSAVE (KORVA): ** Error loading global vars **"));
    EXPECT_EQ(_ls_error_code, LSG_ERROR_GAME_RESET);
    EXPECT_EQ(gMapHeader.name[0], '\0');
    int value = 0;
    EXPECT_FALSE(korva_gl_vars_fetch("LOADTEST", value));

    memcpy(_master_load_list, mLoadList, sizeof(mLoadList));
    mDir.write(std::filesystem::relative(gKorvaPath, mDir.path()).string(), korva);
    std::fill(mView.begin(), mView.end(), 0xAB);
    EXPECT_EQ(lsgLoadGameInSlot(0), 0) << "the slot itself is sound";
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 4321);
    // Drawn once, at the end, the view shows the loaded game.
    const std::vector<unsigned char> shown = mView;
    EXPECT_GT(mapColours(), 1u);
    tileWindowRefresh();
    EXPECT_EQ(mView, shown);
}

// A disk or a folder that refuses the load's working files refuses the load before the game is
// given up: the running game, its objects and its working files stay as they were.
TEST_F(LoadGameWorldTest, RefusedWritesLeaveTheGameRunning)
{
    listGuardAsPartyMember();
    playAndSave();
    char guard[COMPAT_MAX_PATH];
    ASSERT_EQ(_proto_list_str(CONTENT_PID_GUARD, guard), 0);
    ASSERT_TRUE(
        std::filesystem::exists(slotFile(0, (std::string("proto\\critters\\") + guard).c_str())))
        << "the slot holds the party's prototype";
    moveOn();
    ASSERT_TRUE(korva_gl_vars_store("LOADTEST", 5));
    auto objects = [] {
        std::vector<std::vector<int>> found;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            found.push_back({ object->id, object->pid, object->tile, object->elevation });
        }
        return found;
    };
    const std::vector<std::vector<int>> running = objects();
    const std::string mapName = gMapHeader.name;
    const std::vector<std::string> working = workingFiles();
    const std::string maps = mDir.file("patches/MAPS");
    const std::string protos = mDir.file("patches/proto/critters");

    struct Case {
        const char *what;
        std::function<bool()> refuse;  // false: the fault cannot be made here
        std::function<void()> undo;
    };
    struct rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    std::optional<ScopedPermissionsHoldForRoot> hold;
    auto readOnly = [&](const std::string &folder) {
        hold.emplace();
        int fd = chmod(folder.c_str(), 0555) == 0 ? creat((folder + "/PROBE").c_str(), 0644) : 0;
        if (fd != -1) {
            close(fd);
            unlink((folder + "/PROBE").c_str());
        }
        return hold->held() && fd == -1;
    };
    auto writable = [&](const std::string &folder) {
        hold.reset();
        chmod(folder.c_str(), 0755);
    };
    const Case cases[] = {
        { "a file-size limit",
            [&] {
                // As the program's start-up has it: the write fails instead of ending the game.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit small = limit;
                small.rlim_cur = 1024;
                return setrlimit(RLIMIT_FSIZE, &small) == 0;
            },
            [&] {
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_DFL);
            } },
        { "a read-only maps folder", [&] { return readOnly(maps); }, [&] { writable(maps); } },
        { "a read-only party prototype folder", [&] { return readOnly(protos); },
            [&] { writable(protos); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool refused = c.refuse();
        DebugCapture capture;
        int rc = lsgLoadGameInSlot(0);
        c.undo();
        ASSERT_TRUE(refused) << "the fault could not be made: the test would check nothing";
        EXPECT_EQ(rc, -1);
        EXPECT_TRUE(capture.contains("Can't write the slot's maps")) << capture.text();
        EXPECT_NE(_ls_error_code, LSG_ERROR_GAME_RESET);
        EXPECT_FALSE(_isLoadingGame());
        EXPECT_EQ(gMapHeader.name, mapName);
        EXPECT_EQ(objects(), running);
        EXPECT_EQ(gameGetGlobalVar(kGlobal), 1);
        EXPECT_EQ(gameTimeGetTime(), mSavedTime + 50000);
        int korva = 0;
        EXPECT_TRUE(korva_gl_vars_fetch("LOADTEST", korva));
        EXPECT_EQ(korva, 5);
        EXPECT_EQ(workingFiles(), working);
    }

    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << "the slot itself is sound";
    EXPECT_EQ(gDude->tile, kSavedTile);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 4321);
    EXPECT_TRUE(std::filesystem::exists(protos + "/" + guard));
}

// A game saved between maps, with maps visited before, loads again between maps.
TEST_F(LoadGameWorldTest, SaveWithNoMapLoadsAgain)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_EQ(gameSetGlobalVar(kGlobal, 4321), 0);
    ASSERT_EQ(_map_save_in_game(true), 0);
    ASSERT_EQ(gMapHeader.name[0], '\0');
    DebugCapture capture;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << capture.text();
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(gameSetGlobalVar(kGlobal, 1), 0);

    ASSERT_EQ(lsgReadSlotStatus(0), LSG_SLOT_VALID);
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << capture.text();
    EXPECT_EQ(gMapHeader.name[0], '\0');
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 4321);
    EXPECT_EQ(objectFindById(gDude->id), gDude);
}

// A player who died has no script, and is loaded without one.
TEST_F(LoadGameWorldTest, DeadPlayerLoadsWithoutAScript)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_NE(gDude->sid, -1);
    critterKill(gDude, -1, false);
    ASSERT_EQ(gDude->sid, -1);
    _game_user_wants_to_quit = 0;
    DebugCapture capture;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << capture.text();
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << capture.text();
    EXPECT_TRUE(critterIsDead(gDude));
    EXPECT_EQ(gDude->sid, -1);
}

// A script's input lock (game_ui_disable) ends with its game: a load, and the reset on every
// way back to the menu (a death, the ending's "No", a quit), leave input as a new game has it.
TEST_F(LoadGameWorldTest, InputLockEndsWithTheGame)
{
    playAndSave();

    const struct {
        const char *name;
        void (*end)();
    } ways[] = {
        { "a load", [] { EXPECT_EQ(lsgLoadGameInSlot(0), 0); } },
        { "the reset on the way to the menu", [] { gameReset(); } },
    };

    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        gameUiDisable(0);
        ASSERT_TRUE(keyboardIsDisabled());
        way.end();
        EXPECT_FALSE(gameUiIsDisabled());
        EXPECT_FALSE(keyboardIsDisabled()) << "keys reach the menu";
        EXPECT_TRUE(interfaceBarEnabled());
        EXPECT_TRUE(gmouse_scrolling_is_enabled());
    }
}

// Saves are traded: every name of the map list is a plain "NAME.SAV" of at most 15 characters
// ending in its NUL, or nothing is copied or loaded.
TEST_F(LoadGameWorldTest, MapListNamesAreConfinedToTheMapsFolder)
{
    playAndSave();
    // Sources that a copy through an escaping name would find.
    mDir.write("patches/x.SAV", "outside");
    mDir.write("patches/SAVEGAME/x.SAV", "outside");
    char haven[COMPAT_MAX_PATH];
    ASSERT_EQ(lsgBuildSlotPath(haven, sizeof(haven), 0, LSG_FOLDER_SLOT, "HAVEN.SAV"), 0);
    compat_windows_path_to_native(haven);
    std::filesystem::copy_file(haven, slotFile(0, "ABCDEFGHI.SAV"));

    auto record = [](const std::string &names, int count) {
        std::string text =
            std::string({ 0, 0, 0, (char)count }) + names + std::string({ 0, 0, 0, 9 });
        std::vector<unsigned char> bytes(text.begin(), text.end());
        return bytes;
    };
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(mDir.path())) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };

    struct Case {
        const char *what;
        std::string names;
        int count;
    };

    const Case cases[] = {
        { "no NUL within 16 bytes", std::string("ABCDEFGHIJKL.SAVX\0", 18), 1 },
        { "16 characters", std::string("ABCDEFGHIJKL.SAV\0", 17), 1 },
        { "parent folders", std::string("..\\..\\x.SAV\0", 12), 1 },
        { "drive", std::string("C:X.SAV\0", 8), 1 },
        { "slash", std::string("HAVEN.SAV\0a/x.SAV\0", 18), 2 },
        { "backslash", std::string("a\\x.SAV\0", 8), 1 },
        { "not a saved map", std::string("AUTOMAP.DB\0", 11), 1 },
        { "empty name", std::string("\0", 1), 1 },
        { "count 0", std::string(), 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        _LSData[0].fileName[0] = '\0';
        strcpy(_LSData[0].fileName, "HAVEN.SAV");
        std::vector<std::string> before = files();
        DebugCapture capture;
        EXPECT_EQ(loadBytes(record(c.names, c.count), _SlotMap2Game), -1);
        EXPECT_TRUE(capture.contains("LOADSAVE: returning")) << capture.text();
        for (const std::string &name : files()) {
            EXPECT_TRUE(std::binary_search(before.begin(), before.end(), name)
                || name.find("/patches/MAPS/") != std::string::npos
                || name == mDir.file("record.bin"))
                << name;
        }
    }

    // The header's name is checked as well.
    strcpy(_LSData[0].fileName, "..\\HAVEN.SAV");
    EXPECT_EQ(loadBytes(record(std::string("HAVEN.SAV\0", 10), 1), _SlotMap2Game), -1);

    // Thirteen characters, the longest the saver writes after the folder part, read whole.
    strcpy(_LSData[0].fileName, "HAVEN.SAV");
    EXPECT_EQ(
        loadBytes(record(std::string("HAVEN.SAV\0ABCDEFGHI.SAV\0", 24), 2), _SlotMap2Game), 0);
    EXPECT_TRUE(std::filesystem::exists(mDir.file("patches/MAPS/ABCDEFGHI.SAV")));
    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
}

// Only what the game writes goes: saved maps, the automap database, party prototypes.
TEST_F(LoadGameWorldTest, StartUpResetAndLoadKeepLoosePrototypes)
{
    playAndSave();
    const std::string loose = mDir.write("patches/proto/items/00000099.pro", "a mod's item");
    const std::string notes = mDir.write("patches/MAPS/NOTES.TXT", "kept");

    lsgInit();
    EXPECT_FALSE(std::filesystem::exists(mDir.file("patches/MAPS/HAVEN.SAV")));
    EXPECT_TRUE(std::filesystem::exists(mDir.file("patches/MAPS/AUTOMAP.DB")));

    mDir.write("patches/MAPS/HAVEN.SAV", "x");
    _ResetLoadSave();
    EXPECT_FALSE(std::filesystem::exists(mDir.file("patches/MAPS/HAVEN.SAV")));
    EXPECT_FALSE(std::filesystem::exists(mDir.file("patches/MAPS/AUTOMAP.DB")));

    mDir.write("patches/MAPS/HAVEN.SAV", "x");
    _quick_done = true;
    _slot_cursor = 4;
    _InitLoadSave();
    EXPECT_FALSE(std::filesystem::exists(mDir.file("patches/MAPS/HAVEN.SAV")));
    EXPECT_FALSE(_quick_done);
    EXPECT_EQ(_slot_cursor, 0);

    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_TRUE(std::filesystem::exists(loose));
    EXPECT_TRUE(std::filesystem::exists(notes));
}

// A load or a save cut short leaves files under the game's own names, which start-up removes. A
// folder under such a name is none of the game's: it stays, and refuses only the loads that need
// its name, before the running game is given up.
TEST_F(LoadGameWorldTest, StartUpRemovesOnlyTheGamesLeftovers)
{
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    _slot_cursor = 1;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << "a save of the cellar alone";
    playAndSave(0);

    const char *leftovers[] = { "MAPS/CELLAR.SAV.LOAD", "MAPS/AUTOMAP.DB.LOAD",
        "proto/critters/00000002.pro.LOAD", "proto/items/00000001.pro.LOAD", "MAPS/HAVEN.SAV.tmp",
        "MAPS/AUTOMAP.TMP", "proto/critters/00000002.pro.tmp" };
    const char *kept[] = { "MAPS/NOTES.tmp", "proto/items/00000099.pro",
        "MAPS/HAVEN.SAV.LOAD/notes.txt" };
    for (const char *name : leftovers) {
        mDir.write(std::string("patches/") + name, "left");
    }
    for (const char *name : kept) {
        mDir.write(std::string("patches/") + name, "kept");
    }
    _InitLoadSave();
    for (const char *name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(mDir.file(std::string("patches/") + name))) << name;
    }
    for (const char *name : kept) {
        EXPECT_TRUE(std::filesystem::exists(mDir.file(std::string("patches/") + name))) << name;
    }

    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_EQ(gameSetGlobalVar(kGlobal, 1), 0);
    DebugCapture capture;
    EXPECT_EQ(lsgLoadGameInSlot(0), -1);
    EXPECT_TRUE(capture.contains("HAVEN.SAV.LOAD is in the way of the load!")) << capture.text();
    EXPECT_NE(_ls_error_code, LSG_ERROR_GAME_RESET);
    EXPECT_EQ(gameGetGlobalVar(kGlobal), 1);
    EXPECT_TRUE(std::filesystem::exists(mDir.file("patches/MAPS/HAVEN.SAV.LOAD/notes.txt")));

    EXPECT_EQ(lsgLoadGameInSlot(1), 0) << "a load that needs no such name";
}

// A save writes the map's copy with the party's records in it; a map loaded from that copy keeps
// one record of the player's script, the party's, whose next map change frees it.
TEST_F(LoadGameWorldTest, AMapCopyWrittenByASaveKeepsOnePlayerScript)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    _slot_cursor = 1;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);

    const int sid = gDude->sid;
    Script *first;
    ASSERT_EQ(scriptGetScript(sid, &first), 0);
    first->sid = sid + 1;
    Script *second;
    EXPECT_EQ(scriptGetScript(sid, &second), -1) << "the player's script twice";
    first->sid = sid;
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    EXPECT_EQ(scriptGetScript(sid, &first), 0);
}

TEST_F(LoadGameWorldTest, QuickSaveSlotsComeFromTheKorvaConfiguration)
{
    struct Case {
        const char *value;
        int slots;
        bool rotating;
    };

    const Case cases[] = { { nullptr, 0, false }, { "1", 1, true }, { "10", 10, true },
        { "11", 11, false }, { "0", 0, false }, { "-3", -3, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        configFree(&gKorvaConfig);
        ASSERT_TRUE(configInit(&gKorvaConfig));
        if (c.value != nullptr) {
            ASSERT_TRUE(configSetString(&gKorvaConfig, "Misc", "AutoQuickSave", c.value));
        }
        bool initialized = gKorvaConfigInitialized;
        gKorvaConfigInitialized = true;
        _InitLoadSave();
        gKorvaConfigInitialized = initialized;
        EXPECT_EQ(quickSaveSlots, c.slots);
        EXPECT_EQ(autoQuickSaveSlots, c.rotating);
    }
}

// The fight of the saved game comes back from the combat record and is requested again.
TEST_F(LoadGameWorldTest, SaveMadeInCombatResumesCombat)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    startCombat();
    ASSERT_NE(gCombatState & 0x01, 0);
    ASSERT_EQ(lsgPerformSaveGame(), 0);

    gScriptsRequests = 0;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_NE(gCombatState & 0x01, 0);
    EXPECT_NE(gScriptsRequests & SCRIPT_REQUEST_COMBAT, 0);

    // A save outside combat requests none.
    _combat_over_from_load();
    gCombatState = 0x02;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    gScriptsRequests = 0;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_EQ(gCombatState & 0x01, 0);
    EXPECT_EQ(gScriptsRequests & SCRIPT_REQUEST_COMBAT, 0);
}

// A game quick-loaded in the player's turn of a fight, by its key: the lights of the player's
// next turn after the load are read. The clock tells the loaded game from the one before it.
constexpr int kQuickLoadKey = 321;  // F7
int gLoadStep;
int gLightsAfterLoad[2];
unsigned int gSavedTime;

void loadInTheTurn()
{
    if ((gCombatState & 0x03) != 0x03 || _combat_turn_obj != gDude) {
        return;
    }
    if (gLoadStep == 0) {
        gLoadStep = 1;
        enqueueInputEvent(kQuickLoadKey);
    } else if (gLoadStep == 1 && gameTimeGetTime() == gSavedTime) {
        gLoadStep = 2;
        interfaceGetShownActionPoints(&gLightsAfterLoad[0], &gLightsAfterLoad[1]);
        _game_user_wants_to_quit = 3;
    }
}

// A fight saved in the player's turn with points spent and loaded from a turn of it: the fight
// resumes and the bar's action-point lights show what they showed at the save.
TEST_F(LoadGameWorldTest, LoadMidFightLightsThePlayersPointsAgain)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    startCombat();
    gDude->data.critter.ap = 5;
    interfaceRenderActionPoints(5, 0);
    int saved[2];
    interfaceGetShownActionPoints(&saved[0], &saved[1]);
    _slot_cursor = 0;
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    gSavedTime = gameTimeGetTime();
    gameTimeSetTime(gSavedTime + 100);
    _quick_done = true;

    gLoadStep = 0;
    gLightsAfterLoad[0] = gLightsAfterLoad[1] = -2;
    tickersAdd(loadInTheTurn);
    _combat(nullptr);
    // The game loop's next frame carries out the load's request to resume the fight.
    scriptsHandleRequests();
    tickersRemove(loadInTheTurn);
    _game_user_wants_to_quit = 0;
    _quick_done = false;
    ASSERT_EQ(gLoadStep, 2);
    EXPECT_EQ(gLightsAfterLoad[0], saved[0]);
    EXPECT_EQ(gLightsAfterLoad[1], saved[1]);
}

// The bar's ten action-point lights, 90 x 5 pixels, row by row.
std::vector<unsigned char> actionPointLights()
{
    std::vector<unsigned char> strip;
    unsigned char *buffer = windowGetBuffer(gInterfaceBarWindow);
    int pitch = windowGetWidth(gInterfaceBarWindow);
    for (int y = 14; y < 19; y++) {
        const unsigned char *row = buffer + y * pitch + gInterfaceBarContentOffset + 316;
        strip.insert(strip.end(), row, row + 90);
    }
    return strip;
}

// A quick load asked for in the player's turn of a fight, once.
void quickLoadInTheTurn()
{
    if (gLoadStep == 0 && (gCombatState & 0x03) == 0x03 && _combat_turn_obj == gDude) {
        gLoadStep = 1;
        enqueueInputEvent(kQuickLoadKey);
    }
}

// A fight's red lights outlive neither a quick load from the player's turn of a game saved
// outside a fight nor the reset on the way to the main menu: the strip is unlit, as the bar
// was built.
TEST_F(LoadGameWorldTest, FightsRedLightsEndWithALoadOrAReset)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    const std::vector<unsigned char> unlit = actionPointLights();
    _slot_cursor = 0;
    ASSERT_EQ(lsgPerformSaveGame(), 0);

    const struct {
        const char *name;
        std::function<void()> fightAndLeave;
    } ways[] = {
        { "a quick load in the player's turn",
            [] {
                _quick_done = true;
                gLoadStep = 0;
                tickersAdd(quickLoadInTheTurn);
                _combat(nullptr);
                tickersRemove(quickLoadInTheTurn);
                _quick_done = false;
                EXPECT_EQ(gLoadStep, 1);
                EXPECT_EQ(gCombatState & 0x01, 0) << "the loaded game has no fight";
            } },
        { "the reset on the way to the menu",
            [&] {
                interfaceRenderActionPoints(-1, -1);
                ASSERT_NE(actionPointLights(), unlit) << "the others' turn lights all red";
                gameReset();
            } },
    };

    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        startCombat();
        way.fightAndLeave();
        EXPECT_EQ(actionPointLights(), unlit);
        gCombatState = 0x02;
    }
}

// The extension's variables are optional: a slot without the file loads.
TEST_F(LoadGameWorldTest, KorvaVariablesFileMayBeMissing)
{
    playAndSave();
    std::filesystem::remove(slotFile(0, KORVA_GLOBAL_VARS_FILE_NAME));
    moveOn();
    DebugCapture capture;
    EXPECT_EQ(lsgLoadGameInSlot(0), 0);
    EXPECT_TRUE(capture.contains("LOADSAVE (KORVA): ** No global vars to load **"))
        << capture.text();
    EXPECT_EQ(gDude->tile, kSavedTile);
    int korva = 0;
    EXPECT_FALSE(korva_gl_vars_fetch("LOADTEST", korva));
}

}  // namespace
