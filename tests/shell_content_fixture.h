#pragma once
// The shell's test screen with the generated content set's interface art and "options.msg"
// in place of the solid fixture art: the screens are drawn from the art the game ships, while
// the fonts stay the fixture's block fonts, whose widths the tests can count.
#include <string>
#include <vector>

#include "content_writer.h"
#include "frm_writer.h"
#include "shell_screen_fixture.h"

class ShellContentFixture : public ShellScreenFixture {
protected:
    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        artExit();
        mArt = false;
        const ContentSet &content = shellContent();
        for (const auto &[path, bytes] : content.files) {
            if (path.rfind("art/intrface/", 0) == 0 || path == "text/english/game/options.msg") {
                mDir.write(path, bytes);
            }
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(shellArtList()));
        ASSERT_EQ(artInit(), 0);
        mArt = true;
    }

    // Built once: drawing the art takes a while.
    static const ContentSet &shellContent()
    {
        static ContentSet content;
        static bool built = false;
        if (!built) {
            shellArtList() = contentAddShell(content);
            built = true;
        }
        return content;
    }

    static std::vector<std::string> &shellArtList()
    {
        static std::vector<std::string> list;
        return list;
    }
};
