// The generated set's media and the texts a player met missing: the effects list agrees with its
// files, the names the engine builds for the set's buttons, doors, weapons and critters are
// there, the real program finds and plays the music and the effects (from a folder and from a
// packed archive); the road out of town has its marker, every map its name, and the party
// panels and barter their replies; the ending's slides, the cellar's music and its entrance on
// the town map.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "automap.h"
#include "compat.h"
#include "content_writer.h"
#include "font_manager.h"
#include "game_sound.h"
#include "harness.h"
#include "loadsave.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "proto.h"
#include "sound_decoder.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "window_manager_fixture.h"
#include "worldmap.h"
#include "worldmap_data.h"
#include "worldmap_internal.h"

namespace {

struct Reader {
    const std::vector<unsigned char> *bytes;
    size_t at = 0;
};

int readBytes(void *data, void *buffer, unsigned int size)
{
    Reader *reader = (Reader *)data;
    size_t count = std::min((size_t)size, reader->bytes->size() - reader->at);
    memcpy(buffer, reader->bytes->data() + reader->at, count);
    reader->at += count;
    return (int)count;
}

// The decoded samples of an ACM file; empty when the decoder refuses it.
std::vector<int16_t> decode(const std::vector<unsigned char> &bytes, int *ratePtr)
{
    Reader reader = { &bytes };
    int channels;
    int samples;
    SoundDecoder *decoder = soundDecoderInit(readBytes, &reader, &channels, ratePtr, &samples);
    std::vector<int16_t> pcm;
    if (decoder != nullptr && channels == 1 && samples > 0) {
        pcm.resize((size_t)samples + 1);  // one more: the decoder must stop at the count
        size_t got = soundDecoderDecode(decoder, pcm.data(), pcm.size() * 2);
        pcm.resize(got / 2);
    }
    soundDecoderFree(decoder);
    return pcm;
}

std::string text(const std::vector<unsigned char> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string lower(std::string name)
{
    std::transform(
        name.begin(), name.end(), name.begin(), [](unsigned char c) { return tolower(c); });
    return name;
}

class ContentMediaTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gContent = new ContentSet(harnessContentSet());
    }

    static void TearDownTestSuite()
    {
        delete gContent;
        gContent = nullptr;
    }

    // The world writes into the patches folder of the working folder: a scratch one.
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mWorking.path());
    }

    void TearDown() override
    {
        mChdir.reset();
    }

    static bool hasEffect(const std::string &name)
    {
        return gContent->files.count("sound/sfx/" + lower(name) + ".acm") != 0;
    }

    static inline ContentSet *gContent = nullptr;
    TempDir mWorking;
    std::unique_ptr<ScopedChdir> mChdir;
};

// The list is what the engine reads instead of measuring the folder: every entry's sizes must be
// the file's, in the order its binary search relies on, and each effect must sound.
TEST_F(ContentMediaTest, TheEffectsListAgreesWithItsFiles)
{
    std::istringstream list(text(gContent->at("sound/sfx/sndlist.lst")));
    int count = 0;
    list >> count;
    std::vector<std::string> names;
    for (int entry = 0; entry < count; entry++) {
        std::string name;
        long dataSize = -1;
        long fileSize = -1;
        int unused = -1;
        ASSERT_TRUE(list >> name >> dataSize >> fileSize >> unused) << "entry " << entry;
        SCOPED_TRACE(name);
        names.push_back(name);
        auto file = gContent->files.find("sound/sfx/" + name);
        ASSERT_NE(file, gContent->files.end());
        EXPECT_EQ(fileSize, (long)file->second.size());
        int rate = 0;
        std::vector<int16_t> pcm = decode(file->second, &rate);
        EXPECT_EQ(dataSize, (long)(2 * pcm.size()));
        EXPECT_TRUE(rate == 22050 || rate == 11025) << rate;
        int peak = 0;
        for (int16_t sample : pcm) {
            peak = std::max(peak, abs((int)sample));
        }
        EXPECT_GT(peak, 3000) << "too quiet to hear";
    }
    std::string rest;
    EXPECT_FALSE(list >> rest) << "more lines than entries: " << rest;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
        [](const auto &a, const auto &b) { return compat_stricmp(a.c_str(), b.c_str()) < 0; }));
    size_t effects = 0;
    for (const auto &[path, bytes] : gContent->files) {
        effects += path.rfind("sound/sfx/", 0) == 0 && path.size() > 4
            && path.compare(path.size() - 4, 4, ".acm") == 0;
    }
    EXPECT_EQ(effects, names.size()) << "an effect the list does not name is never played";
}

// The names come from the engine's own builders over the set's prototypes and art, so that a
// renamed critter or a weapon without its sound code shows here.
TEST_F(ContentMediaTest, TheSetHasTheSoundsTheEngineAsksFor)
{
    for (const char *name :
        { "ib1p1xx1", "ib1lu1x1", "ib2p1xx1", "ib2lu1x1", "ib3p1xx1", "ib3lu1x1", "toggle",
            "iisxxxx1", "nmselec0", "nmselec1", "ipickup1", "iputdown", "levelup", "steps1" }) {
        EXPECT_TRUE(hasEffect(name)) << name;
    }

    TempDir dir;
    ASSERT_TRUE(contentWriteFolder(*gContent, dir.path()));
    std::vector<unsigned char> view(640 * 380);
    ASSERT_EQ(contentWorldStart(dir.path().c_str(), view.data(), 640, 380), 0);
    Object *pistol = nullptr;
    Object *knife = nullptr;
    Object *door = nullptr;
    Object *chest = nullptr;
    Object *guard = nullptr;
    ASSERT_EQ(objectCreateWithPid(&pistol, CONTENT_PID_PISTOL), 0);
    ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
    ASSERT_EQ(objectCreateWithPid(&door, CONTENT_PID_DOOR), 0);
    ASSERT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
    ASSERT_EQ(objectCreateWithPid(&guard, CONTENT_PID_GUARD), 0);
    for (Object *weapon : { pistol, knife }) {
        for (int action : { 0, 1, 4 }) {
            std::string name = sfxBuildWeaponName(action, weapon, 0, guard);
            EXPECT_TRUE(hasEffect(name)) << name;
        }
    }
    for (Object *object : { door, chest }) {
        for (int action : { 0, 1 }) {
            std::string name = sfxBuildOpenName(object, action);
            EXPECT_TRUE(hasEffect(name)) << name;
        }
    }
    // Every critter's death cries, flinches and landed blows.
    std::istringstream list(text(gContent->at("art/critters/critters.lst")));
    std::string line;
    for (int art = 0; std::getline(list, line) && !line.empty(); art++) {
        guard->fid = buildFid(OBJ_TYPE_CRITTER, art, 0, 0, 0);
        const std::pair<int, int> kinds[] = { { 20, 3 }, { 21, 3 }, { 14, 0 }, { 15, 0 }, { 16, 4 },
            { 17, 4 } };
        for (const auto &[animation, variant] : kinds) {
            std::string name = sfxBuildCharName(guard, animation, variant);
            EXPECT_TRUE(hasEffect(name)) << name;
        }
    }
    contentWorldStop();
}

// With the default preferences (no subtitles) the death screen's only message is its narration:
// each one the death table can pick must be in the speech folder, audible and seconds long.
TEST_F(ContentMediaTest, EveryDeathEndingHasItsNarration)
{
    std::istringstream table(text(gContent->at("data/enddeath.txt")));
    std::string line;
    int records = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string name = line.substr(line.find_last_of(", ") + 1);
        SCOPED_TRACE(name);
        records++;
        auto file = gContent->files.find("sound/speech/narrator/" + name + ".acm");
        ASSERT_NE(file, gContent->files.end());
        int rate = 0;
        std::vector<int16_t> pcm = decode(file->second, &rate);
        ASSERT_GT(rate, 0);
        double seconds = (double)pcm.size() / rate;
        EXPECT_GT(seconds, 3.0);
        EXPECT_LT(seconds, 15.0);
        int peak = 0;
        for (int16_t sample : pcm) {
            peak = std::max(peak, abs((int)sample));
        }
        EXPECT_GT(peak, 3000) << "too quiet to hear";
    }
    EXPECT_EQ(records, CONTENT_DEATH_ENDINGS);
}

// Each was missing from the set once: the grid out to the world map drew no marker (its art is
// the misc list's 16, not its own), map.msg named Haven as map 0, proto.msg lacked what the party
// panels and the barter refusals show, and misc.msg the refusal of "P" in a fight.
TEST_F(ContentMediaTest, ThePlayerSeesTheRoadOutTheMapNamesAndTheReplies)
{
    TempDir dir;
    ASSERT_TRUE(contentWriteFolder(*gContent, dir.path()));
    std::vector<unsigned char> view(640 * 380);
    ASSERT_EQ(contentWorldStart(dir.path().c_str(), view.data(), 640, 380), 0);
    char grid[16];
    char road[16];
    ASSERT_EQ(artCopyFileName(OBJ_TYPE_MISC, 0, grid), 0);
    ASSERT_EQ(artCopyFileName(OBJ_TYPE_MISC, 16, road), 0);
    EXPECT_STRNE(grid, road) << "the road out looks like the way down";
    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_MISC, 16, 0, 0, 0), &handle);
    ASSERT_NE(art, nullptr);
    EXPECT_GT(artGetWidth(art, 0, 0), 0);
    artUnlock(handle);

    const std::pair<int, const char *> names[] = { { CONTENT_MAP_HAVEN, "Haven" },
        { CONTENT_MAP_CELLAR, "Haven, cellar" } };
    for (const auto &[map, name] : names) {
        EXPECT_STREQ(mapGetName(map, 0), name) << map;
    }
    // Every map of the table has a name of its own.
    std::set<std::string> seen = { mapGetName(0, 0) };
    for (int map = CONTENT_MAP_HAVEN; map < (int)contentMapNames().size(); map++) {
        EXPECT_TRUE(seen.insert(mapGetName(map, 0)).second) << map << " " << mapGetName(map, 0);
    }
    for (int message : { 670, 671, 672, 673, 674, 675, 676, 677, 678, 903, 913 }) {
        MessageListItem item;
        item.number = message;
        EXPECT_TRUE(messageListGetItem(&gProtoMessageList, &item)) << message;
    }
    // The game keys' boxes and lines: the quit question, the quick load and save, and the wrist
    // computer refused in a fight, which without its text was refused without a word.
    MessageList misc;
    ASSERT_TRUE(messageListInit(&misc));
    EXPECT_TRUE(messageListLoad(&misc, "game\\misc.msg"));
    for (int message : { 0, 4, 5, 7 }) {
        MessageListItem item;
        item.number = message;
        EXPECT_TRUE(messageListGetItem(&misc, &item)) << message;
    }
    messageListFree(&misc);
    contentWorldStop();
}

// What the automap draws with its font: each text and the row of the window it starts on.
std::vector<std::pair<std::string, int>> gDrawnRows;
unsigned char *gDrawnWindow;

void rowRecordingDraw(unsigned char *buffer, const char *string, int, int pitch, int)
{
    gDrawnRows.push_back({ string, (int)((buffer - gDrawnWindow) / pitch) });
}

void noFont(int) { }

int tenPixels()
{
    return 10;
}

int sixPixelsEach(const char *string)
{
    return 6 * (int)strlen(string);
}

int sixPixels(int)
{
    return 6;
}

int noSpacing()
{
    return 0;
}

int noBuffer(const char *)
{
    return 0;
}

// Where a save was made, as the save and load screens and the automap name it: a town's own map
// by the town's name once, a map of a town by both, and the road, which no area holds, by its
// own name; never "Error". In this copy Greywell's map has a name of its own, which names the
// town apart: on a row of its own over the map's on the automap, with a space between the two
// in the save screen's box.
TEST_F(ContentMediaTest, EveryPlaceIsNamedOnce)
{
    TempDir dir;
    std::string root = dir.file("set");
    ASSERT_TRUE(contentWriteFolder(*gContent, root));
    std::string names = root + "/text/english/game/map.msg";
    std::string table = text(readFileBytes(names));
    size_t greywell = table.find("{215}{}\n{Greywell}");
    ASSERT_NE(greywell, std::string::npos);
    table.replace(greywell, strlen("{215}{}\n{Greywell}"), "{215}{}\n{Old well}");
    dir.write("set/text/english/game/map.msg", table);
    std::vector<unsigned char> view(640 * 380);
    ASSERT_EQ(contentWorldStart(root.c_str(), view.data(), 640, 380), 0);
    wmSetSeamMaps(nullptr, 0);
    ASSERT_EQ(wmWorldMap_init(), 0);
    int screenWidth = gTestScreenWidth;
    int screenHeight = gTestScreenHeight;
    gTestScreenWidth = 640;
    gTestScreenHeight = 480;
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
    fontManagerReset();
    FontManager font = { 101, 101, noFont, rowRecordingDraw, tenPixels, sixPixelsEach, sixPixels,
        sixPixelsEach, noSpacing, noBuffer, tenPixels };
    ASSERT_EQ(fontManagerAdd(&font), 0);
    fontSetCurrent(101);
    int window = windowCreate(0, 0, 519, 480, 0, 0);
    ASSERT_NE(window, -1);
    gDrawnWindow = windowGetBuffer(window);

    struct Case {
        int map;
        const char *city;  // what the map's name is shown after; "" for nothing
        const char *name;
        const char *saved;  // the save screen's line
    };

    const Case cases[] = {
        { CONTENT_MAP_HAVEN, "", "Haven", "Haven" },
        { CONTENT_MAP_CELLAR, "", "Haven, cellar", "Haven, cellar" },
        { CONTENT_MAP_GREYWELL, "Greywell", "Old well", "Greywell Old well" },
        { CONTENT_MAP_ROAD, "", "Wasteland road", "Wasteland road" },
    };
    int mapShown = gMapHeader.index;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const char *city = mapGetDistinctCityName(test.map, 0);
        EXPECT_STREQ(city != nullptr ? city : "", test.city);
        EXPECT_STREQ(mapGetName(test.map, 0), test.name);
        char line[256];
        lsgPlaceText(test.map, 0, line, sizeof(line));
        EXPECT_STREQ(line, test.saved);

        std::vector<std::pair<std::string, int>> rows = { { test.name, 380 } };
        if (test.city[0] != '\0') {
            rows = { { test.city, 380 }, { test.name, 396 } };
        }
        gMapHeader.index = test.map;
        gDrawnRows.clear();
        automapRenderInMapWindow(window, 0, nullptr, AUTOMAP_IN_GAME);
        EXPECT_EQ(gDrawnRows, rows);
    }
    gMapHeader.index = mapShown;
    windowDestroy(window);
    windowManagerExit();
    gTestScreenWidth = screenWidth;
    gTestScreenHeight = screenHeight;
    wmWorldMap_exit();
    contentWorldStop();
}

// The ending's slides as the road out picks them: by the guard's fate alone, a pair for each,
// four pictures of their own.
TEST_F(ContentMediaTest, TheEndingSlidesFollowTheGuardsFate)
{
    std::istringstream table(text(gContent->at("data/endgame.txt")));
    std::string list = text(gContent->at("art/intrface/intrface.lst"));
    std::vector<std::string> names;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find_first_of(" ,;\r")));
    }
    std::map<int, int> slidesByFate;
    std::set<std::string> pictures;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        SCOPED_TRACE(line);
        int variable = -1;
        int value = -1;
        int art = -1;
        ASSERT_EQ(sscanf(line.c_str(), "%d, %d, %d", &variable, &value, &art), 3);
        EXPECT_EQ(variable, CONTENT_GVAR_GUARD_DEAD);
        slidesByFate[value]++;
        ASSERT_GE(art, 0);
        ASSERT_LT(art, (int)names.size());
        auto picture = gContent->files.find("art/intrface/" + names[(size_t)art]);
        ASSERT_NE(picture, gContent->files.end());
        EXPECT_TRUE(pictures.insert(text(picture->second)).second) << "the same picture twice";
    }
    EXPECT_EQ(slidesByFate, (std::map<int, int> { { 0, 2 }, { 1, 2 } }));
}

// What the story program hears and opens under Haven: every map's music is in the set and plays
// (the cellar's too), and Haven's town map offers the cellar as a labelled entrance.
TEST_F(ContentMediaTest, TheCellarHasItsMusicAndItsEntranceOnTheTownMap)
{
    TempDir dir;
    std::string root = dir.file("set");
    ASSERT_TRUE(contentWriteFolder(*gContent, root));
    std::vector<unsigned char> view(640 * 380);
    ASSERT_EQ(contentWorldStart(root.c_str(), view.data(), 640, 380), 0);
    wmSetSeamMaps(nullptr, 0);
    ASSERT_EQ(wmWorldMap_init(), 0);

    ASSERT_GT(wmMaxMapNum, CONTENT_MAP_CELLAR);
    EXPECT_STRNE(wmMapInfoList[CONTENT_MAP_CELLAR].music, "");
    for (int map = CONTENT_MAP_HAVEN; map < wmMaxMapNum; map++) {
        const char *music = wmMapInfoList[map].music;
        if (music[0] == '\0') {
            continue;
        }
        SCOPED_TRACE(std::string(wmMapInfoList[map].lookupName) + ": " + music);
        auto file = gContent->files.find("sound/music/" + lower(music) + ".acm");
        ASSERT_NE(file, gContent->files.end());
        Reader reader = { &file->second };
        int channels = 0;
        int rate = 0;
        int samples = 0;
        SoundDecoder *decoder = soundDecoderInit(readBytes, &reader, &channels, &rate, &samples);
        EXPECT_GT(samples, rate) << "not a second long";
        soundDecoderFree(decoder);
    }

    const AreaInfo &haven = wmAreaInfoList[CONTENT_AREA_HAVEN];
    EXPECT_NE(haven.mapFid, -1) << "no town map";
    int cellar = -1;
    for (int entrance = 0; entrance < haven.entrancesLength; entrance++) {
        if (haven.entrances[entrance].map == CONTENT_MAP_CELLAR) {
            cellar = entrance;
        }
    }
    ASSERT_NE(cellar, -1);
    const EntranceInfo &entrance = haven.entrances[cellar];
    EXPECT_EQ(entrance.state, 1);
    EXPECT_GE(entrance.x, 0);
    EXPECT_GE(entrance.y, 0);
    MessageListItem label;
    label.number = 200 + 10 * CONTENT_AREA_HAVEN + cellar;
    ASSERT_TRUE(messageListGetItem(&gWmMessageList, &label));
    EXPECT_STREQ(label.text, "Cellar");
    wmWorldMap_exit();
    contentWorldStop();
}

// The real program, with the sound log on: the menu's music and its click, a new game, and the
// quit; laid out as a folder and packed, where the music must stay a loose file.
TEST_F(ContentMediaTest, TheProgramPlaysTheMusicAndTheEffects)
{
    for (bool packed : { false, true }) {
        SCOPED_TRACE(packed ? "packed" : "folder");
        TempDir dir;
        std::string game = dir.file("game");
        ASSERT_TRUE(contentWriteGame(*gContent, game, packed));
        std::vector<unsigned char> config = readFileBytes(game + "/ashvale2.cfg");
        dir.write("game/ashvale2.cfg", text(config) + "\n[sound]\ndebug=1\n");

        HarnessRun run;
        run.content = game;
        run.window = true;
        run.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) };
        for (int frame = 100; frame < 300; frame += 40) {
            run.input.push_back(harnessKey(frame, SDL_SCANCODE_F10));
            run.input.push_back(harnessKey(frame + 15, SDL_SCANCODE_Y));
        }
        for (int frame = 300; frame < 500; frame += 20) {
            run.input.push_back(harnessKey(frame, SDL_SCANCODE_E));
        }
        TempDir scratch;
        HarnessResult result = harnessRun(run, scratch.path());
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
        const std::string &out = result.output;
        EXPECT_NE(out.find("Loading background sound file 07desert.acm... finding background "
                           "sound  playing succeeded."),
            std::string::npos)
            << out;
        EXPECT_NE(out.find("Loading sound file nmselec1.ACM...succeeded."), std::string::npos)
            << out;
        // Every load the game made found its file: the effects, the music and the map's wind.
        int loads = 0;
        for (const char *what : { "Loading sound file ", "Loading background sound file " }) {
            for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) {
                std::string line = out.substr(at, out.find('\n', at) - at);
                EXPECT_NE(line.find("succeeded"), std::string::npos) << line;
                loads++;
            }
        }
        EXPECT_GE(loads, 6);
    }
}

}  // namespace
