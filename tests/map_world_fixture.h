#pragma once
// A small world on disk for the object records and map view tests: art lists and frame files,
// prototypes and their messages in a temp folder, with art, prototypes, the grid and the object
// store started over it.
#include <map>
#include <memory>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "color.h"
#include "frm_writer.h"
#include "light.h"
#include "map.h"
#include "memory.h"
#include "object.h"
#include "pcx.h"
#include "pcx_writer.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "temp_dir.h"
#include "tile.h"

// Colour tables that make drawn frames easy to read: level l of colour c is c * l / 128, an
// additive mix is the capped sum, and the blend tables and grey maps are plain formulas.
class TestPalette {
public:
    TestPalette()
    {
        memcpy(mIntensity, intensityColorTable, sizeof(mIntensity));
        memcpy(mMix, colorMixAddTable, sizeof(mMix));
        memcpy(mCommonGray, _commonGrayTable, sizeof(mCommonGray));
        memcpy(mGlassGray, _glassGrayTable, sizeof(mGlassGray));
        memcpy(mColors, _colorTable, sizeof(mColors));
        for (int color = 0; color < 256; color++) {
            for (int level = 0; level < 256; level++) {
                int lit = color * level / 128;
                intensityColorTable[color][level] = (unsigned char)(lit > 255 ? 255 : lit);
                int sum = color + level;
                colorMixAddTable[color][level] = (unsigned char)(sum > 255 ? 255 : sum);
            }
        }
        // The outline colours: red, grey, yellow and magenta.
        _colorTable[31 << 10] = 200;
        _colorTable[(15 << 10) | (15 << 5) | 15] = 201;
        _colorTable[(29 << 10) | (29 << 5) | 8] = 202;
        _colorTable[(31 << 10) | 31] = 203;
    }

    ~TestPalette()
    {
        memcpy(intensityColorTable, mIntensity, sizeof(mIntensity));
        memcpy(colorMixAddTable, mMix, sizeof(mMix));
        memcpy(_commonGrayTable, mCommonGray, sizeof(mCommonGray));
        memcpy(_glassGrayTable, mGlassGray, sizeof(mGlassGray));
        memcpy(_colorTable, mColors, sizeof(mColors));
    }

    // Over the tables objectsInit made (call after it, and restoreStore before objectsExit): the
    // grey maps are c % 8 and c % 4, blend table k gives grey g over d (d / 2 + 10g + 40k) % 256.
    void applyToStore()
    {
        for (int color = 0; color < 256; color++) {
            _commonGrayTable[color] = (unsigned char)(color % 8);
            _glassGrayTable[color] = (unsigned char)(color % 4);
        }
        unsigned char **tables[5] = { &_wallBlendTable, &_glassBlendTable, &_steamBlendTable,
            &_energyBlendTable, &_redBlendTable };
        for (int k = 0; k < 5; k++) {
            mStoreTables[k] = *tables[k];
            *tables[k] = mBlend[k];
            for (int gray = 0; gray < 16; gray++) {
                for (int dest = 0; dest < 256; dest++) {
                    mBlend[k][gray * 256 + dest] =
                        (unsigned char)((dest / 2 + 10 * gray + 40 * k) % 256);
                }
            }
        }
        mApplied = true;
    }

    void restoreStore()
    {
        if (!mApplied) {
            return;
        }
        unsigned char **tables[5] = { &_wallBlendTable, &_glassBlendTable, &_steamBlendTable,
            &_energyBlendTable, &_redBlendTable };
        for (int k = 0; k < 5; k++) {
            *tables[k] = mStoreTables[k];
        }
        mApplied = false;
    }

    TestPalette(const TestPalette &) = delete;
    TestPalette &operator=(const TestPalette &) = delete;

private:
    unsigned char mIntensity[256][256];
    unsigned char mMix[256][256];
    unsigned char mCommonGray[256];
    unsigned char mGlassGray[256];
    unsigned char mColors[COLOR_TABLE_SIZE];
    unsigned char mBlend[5][16 * 256];
    unsigned char *mStoreTables[5] = {};
    bool mApplied = false;
};

// Drawn frames are kept as PCX files under tests/golden, which any image viewer opens: index i
// shows as a grey of level i, with a few hues for the colours the tests give meaning, or in the
// colours of the palette the art was drawn for (cmap: 768 components of 0 to 63). Only the
// indexes are compared. Set ASHVALE_UPDATE_GOLDENS=1 to write them again from what the code draws.
inline void expectGolden(const std::string &name, const unsigned char *pixels, int width,
    int height, int pitch, const std::vector<unsigned char> *cmap = nullptr)
{
    std::vector<unsigned char> frame;
    for (int y = 0; y < height; y++) {
        frame.insert(frame.end(), pixels + pitch * y, pixels + pitch * y + width);
    }

    std::string path = std::string(ASHVALE_GOLDEN_DIR) + "/" + name + ".pcx";
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::vector<unsigned char> palette(768);
        for (int index = 0; index < 256; index++) {
            palette[3 * index] = (unsigned char)index;
            palette[3 * index + 1] = (unsigned char)index;
            palette[3 * index + 2] = (unsigned char)index;
        }
        const unsigned char hues[][4] = { { 61, 0, 200, 0 }, { 200, 255, 0, 0 }, { 201, 0, 0, 255 },
            { 202, 255, 255, 0 }, { 203, 255, 0, 255 } };
        for (const unsigned char *hue : hues) {
            memcpy(&palette[3 * hue[0]], hue + 1, 3);
        }
        for (size_t index = 0; cmap != nullptr && index < palette.size(); index++) {
            palette[index] = (unsigned char)((*cmap)[index] * 255 / 63);
        }
        std::vector<unsigned char> bytes = pcxFileBytes(width, height, frame, palette);
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return;
    }

    int goldenWidth = 0;
    int goldenHeight = 0;
    unsigned char palette[PCX_PALETTE_SIZE];
    unsigned char *golden = pcxRead(path.c_str(), &goldenWidth, &goldenHeight, palette);
    ASSERT_NE(golden, nullptr) << "missing golden " << path;
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    int differences = 0;
    int first = -1;
    for (int index = 0; index < width * height; index++) {
        if (golden[index] != frame[index]) {
            differences++;
            first = first == -1 ? index : first;
        }
    }
    internal_free(golden);
    EXPECT_EQ(differences, 0) << name << ": first at x " << first % width << ", y "
                              << first / width;
}

class MapWorldFixture : public testing::Test {
protected:
    static constexpr const char *kArtFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery",
        "walls", "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
    static constexpr const char *kProtoFolders[PROTO_TYPE_COUNT] = { "items", "critters", "scenery",
        "walls", "tiles", "misc" };

    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mSystem = settings.system;
        mPreferences = settings.preferences;
        mMapper = settings.mapper;
        mMapHeader = gMapHeader;
        settings.system.language = "english";
        settings.system.art_cache_size = 1;
        gMapHeader.flags = MAP_SAVED;
        gElevation = 0;

        mDir.write("text/english/game/pro_item.msg", "{100}{}{Thing}\n");
        mDir.write("text/english/game/pro_crit.msg", "{100}{}{Guard}\n");
        mDir.write("text/english/game/pro_scen.msg", "{100}{}{Door}\n");
        mDir.write("text/english/game/pro_wall.msg", "{100}{}{Wall}\n");
        mDir.write("text/english/game/pro_tile.msg", "{100}{}{Tile}\n");
        mDir.write("text/english/game/pro_misc.msg", "{100}{}{Exit}\n");
        mDir.write("text/english/game/proto.msg", "{10}{}{nothing special}\n");
    }

    void TearDown() override
    {
        if (mStarted) {
            objectsExit();
            protoExit();
            artExit();
        }
        settings.system = mSystem;
        settings.preferences = mPreferences;
        settings.mapper = mMapper;
        gMapHeader = mMapHeader;
        mChdir.reset();
    }

    // An art entry of the type whose frame 0 (all six directions) is frame; its index.
    int addArt(int type, const FrmFrame &frame, int xShift = 0, int yShift = 0)
    {
        std::vector<std::string> &lines = mArtLists[type];
        std::string name = "a" + std::to_string(lines.size()) + ".frm";
        lines.push_back(name);
        FrmSpec spec = frmSingleDirection({ frame });
        for (int direction = 0; direction < 6; direction++) {
            spec.xShifts[direction] = xShift;
            spec.yShifts[direction] = yShift;
        }
        mDir.write(std::string("art/") + kArtFolders[type] + "/" + name, frmBuild(spec).bytes);
        return (int)lines.size() - 1;
    }

    // A critter whose standing animation (art code "aa") is frame.
    int addCritterArt(const FrmFrame &frame)
    {
        std::vector<std::string> &lines = mArtLists[OBJ_TYPE_CRITTER];
        std::string name = "c" + std::to_string(lines.size());
        lines.push_back(name);
        mDir.write(
            "art/critters/" + name + "aa.frm", frmBuild(frmSingleDirection({ frame })).bytes);
        return (int)lines.size() - 1;
    }

    // An entry of the list whose file does not exist.
    int addMissingArt(int type)
    {
        mArtLists[type].push_back("none" + std::to_string(mArtLists[type].size()) + ".frm");
        return (int)mArtLists[type].size() - 1;
    }

    int addProto(int type, ProFixture fixture)
    {
        std::vector<std::string> &lines = mProtoLists[type];
        int pid = (type << 24) | (int)(lines.size() + 1);
        fixture.pid = pid;
        std::string name = "p" + std::to_string(lines.size() + 1) + ".pro";
        lines.push_back(name);
        mDir.write(
            std::string("proto/") + kProtoFolders[type] + "/" + name, proFixtureBytes(fixture));
        return pid;
    }

    static ProFixture subtypeProto(int subtype, std::vector<int> words = {})
    {
        ProFixture fixture;
        fixture.subtype = subtype;
        fixture.dataWords = words;
        return fixture;
    }

    // Writes the lists and starts art, prototypes, the grid and the store over a view.
    void start(unsigned char *buffer, int width, int height, TileData **squares = nullptr,
        TileWindowRefreshProc *refreshProc = nullptr)
    {
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            mDir.write(std::string("art/") + kArtFolders[type] + "/" + kArtFolders[type] + ".lst",
                artListBuild(mArtLists[type]));
        }
        for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
            std::string text;
            for (const std::string &line : mProtoLists[type]) {
                text += line + "\n";
            }
            mDir.write(
                std::string("proto/") + kProtoFolders[type] + "/" + kProtoFolders[type] + ".lst",
                text);
        }
        ASSERT_EQ(artInit(), 0);
        tileInit(squares, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            buffer, width, height, width, refreshProc);
        ASSERT_EQ(objectsInit(buffer, width, height, width), 0);
        mStarted = true;
        // The player's prototype set-up works on the player object.
        ASSERT_EQ(protoInit(), 0);
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<std::string> mArtLists[OBJ_TYPE_COUNT];
    std::vector<std::string> mProtoLists[PROTO_TYPE_COUNT];
    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    MapperSettings mMapper;
    MapHeader mMapHeader;
    bool mStarted = false;
};
