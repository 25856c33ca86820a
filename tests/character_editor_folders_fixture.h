#pragma once
// The editor in level-up mode over the generated content, headless: every frame of its loop and
// of the perk dialog's loops reaches the test, which hears what the seam probe reports (folder
// lines, sounds). The content folder is the test's own copy, so a test may change its files.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_fixture.h"
#include "critter.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "korva_config.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "stat.h"
#include "trait.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

// Frames count every input poll: the editor's and the dialog's. inDialog tells them apart.
inline std::function<void(int frame, bool inDialog)> gFoldersAct;
inline int gFoldersFrame = 0;
inline std::vector<std::string> gFoldersHeard;

inline bool foldersPerkDialogOnTop()
{
    Window *top = windowGetByZOrder(windowGetCount() - 1);
    return top != nullptr && top->width == 573 && top->height == 230;
}

inline void foldersTicker()
{
    if (gFoldersAct) {
        gFoldersAct(gFoldersFrame, foldersPerkDialogOnTop());
    }
    gFoldersFrame++;
    if (gFoldersFrame > 2000) {
        enqueueInputEvent(KEY_ESCAPE);  // a loop that ignores its input still ends
    }
}

inline int foldersSeamProbe(const char *seam)
{
    gFoldersHeard.push_back(seam);
    return 0;
}

inline int foldersDialogProbe(const char *, const char **, int, int)
{
    return 1;
}

class CharacterEditorFoldersFixture : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The world's configuration (made by the world start) stands for the korva one.
        mKorva = !gKorvaConfigInitialized;
        gKorvaConfigInitialized = true;
        tickersAdd(foldersTicker);
        gFoldersAct = nullptr;
        gFoldersFrame = 0;
        gFoldersHeard.clear();
        characterEditorSetSeamProbe(foldersSeamProbe);
        characterEditorSetDialogProbe(foldersDialogProbe);
        characterEditorInit();
        ASSERT_EQ(dudeSetName("Ada"), 0);
    }

    void TearDown() override
    {
        characterEditorSetSeamProbe(nullptr);
        characterEditorSetDialogProbe(nullptr);
        tickersRemove(foldersTicker);
        gFoldersAct = nullptr;
        characterEditorInit();
        perksReset();
        traitsSetSelected(-1, -1);
        if (mKorva) {
            gKorvaConfigInitialized = false;
        }
        CharacterEditorScreenFixture::TearDown();
    }

    // Opens the editor in level-up mode; act runs on every frame from frame 0.
    int open(std::function<void(int frame, bool inDialog)> act)
    {
        gFoldersFrame = 0;
        gFoldersAct = std::move(act);
        int rc = characterEditorShow(false);
        gFoldersAct = nullptr;
        inputEventQueueReset();
        return rc;
    }

    // The folder lines heard since the last call, without the "folder " prefix.
    static std::vector<std::string> takeFolderLines()
    {
        std::vector<std::string> lines;
        for (const std::string &seam : gFoldersHeard) {
            if (seam.rfind("folder ", 0) == 0) {
                lines.push_back(seam.substr(7));
            }
        }
        gFoldersHeard.clear();
        return lines;
    }

    static int soundsHeard(const std::string &name)
    {
        int count = 0;
        for (const std::string &seam : gFoldersHeard) {
            count += seam == "sound " + name ? 1 : 0;
        }
        return count;
    }

    static CritterProtoData &dudeData()
    {
        Proto *proto = nullptr;
        EXPECT_EQ(protoGetProto(gDude->pid, &proto), 0);
        return proto->critter.data;
    }

    std::string contentFile(const std::string &relative)
    {
        return mDir.file("content/" + relative);
    }

    bool mKorva = false;
};
