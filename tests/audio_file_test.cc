#include "audio_file.h"

#include <string>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "temp_dir.h"

// The behaviour shared with the archive handles is in audio_test.cc; these are the plain-file
// component's own.
namespace {

class AudioFileTest : public testing::Test {
protected:
    void TearDown() override
    {
        audioFileExit();
    }

    TempDir mDir;
};

TEST_F(AudioFileTest, OpensFilesOutsideTheSearchPathByFullName)
{
    ASSERT_EQ(audioFileInit([](char *) { return false; }), 0);
    std::string path = mDir.write("Music/Track.raw", std::string("0123456789"));
    int rate;
    // Folders and names match without regard to case, as everywhere in the file layer.
    std::string asked = mDir.path() + "/MUSIC/track.RAW";
    int handle = audioFileOpen(asked.c_str(), &rate);
    ASSERT_EQ(handle, 1);
    EXPECT_EQ(audioFileGetSize(handle), 10);
    EXPECT_EQ(audioFileSeek(handle, -3, SEEK_END), 7);
    char bytes[8] = {};
    EXPECT_EQ(audioFileRead(handle, bytes, sizeof(bytes)), 3);
    EXPECT_STREQ(bytes, "789");
}

TEST_F(AudioFileTest, NamesThatDoNotFitAPathAreRefused)
{
    int rate;
    ASSERT_EQ(audioFileInit(nullptr), 0);
    for (size_t length : { (size_t)259, (size_t)260, (size_t)5000 }) {
        SCOPED_TRACE(length);
        // The default query turns the last extension into "raw", which may not grow past the
        // path buffer either.
        std::string name = mDir.path() + "/";
        name += std::string(length - name.size() - 2, 'x') + ".a";
        DebugCapture capture;
        EXPECT_EQ(audioFileOpen(name.c_str(), &rate), -1);
        if (name.size() >= 260) {
            EXPECT_TRUE(capture.contains("AudiofOpen: name too long"));
        }
    }
}

}  // namespace
