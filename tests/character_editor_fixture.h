#pragma once
// The generated content set as the game ships it (the editor's own art, not the mouse tests'
// list), the world started on the test clock and HAVEN.MAP loaded.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "content_writer.h"
#include "map.h"
#include "mouse_world_fixture.h"
#include "temp_dir.h"
#include "video.h"

class CharacterEditorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mScreen = _scr_size;
        _scr_size = { 0, 0, 639, 479 };
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content(), path));
        compatUseTestClock(1000);
        mView.assign((size_t)640 * 480, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    }

    void TearDown() override
    {
        if (mStarted) {
            contentWorldStop();
        }
        compatSetTimeProc(nullptr);
        _scr_size = mScreen;
        mChdir.reset();
    }

    static const ContentSet &content()
    {
        static const ContentSet built = contentBuild();
        return built;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    Rect mScreen {};
    bool mStarted = false;
};
