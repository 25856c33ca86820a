#include "loadsave.h"

#include <string>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "settings.h"
#include "temp_dir.h"

namespace {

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

TEST_F(LoadSaveTest, NoGameIsBeingLoaded)
{
    EXPECT_FALSE(_isLoadingGame());
}

}  // namespace
