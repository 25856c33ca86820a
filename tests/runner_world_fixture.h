#pragma once
// The action world with art that moves: walks of 8 frames per direction whose offsets cross a
// hex in 3 frames, a 4-frame standing animation, draw-weapon frames with offsets, stand-up art
// for the runner only, and a critter art whose name begins with M. The ticker's clock is a fake
// one, advanced by the tests; the map view is centred on kMiddle.
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_world_fixture.h"
#include "animation.h"
#include "art.h"
#include "combat.h"
#include "compat.h"
#include "frm_writer.h"
#include "settings.h"
#include "tile.h"
#include "video.h"

namespace runner_world {

inline uint32_t gNow;

inline uint32_t fakeNow()
{
    return gNow;
}

}  // namespace runner_world

class RunnerWorldFixture : public ActionWorldFixture {
protected:
    static constexpr int kMArt = 2;  // "mrunner"
    static constexpr int kStandFrames = 4;
    static constexpr int kWalkFramesPerSecond = 10;
    static constexpr int kStandFramesPerSecond = 5;
    // What a walk frame moves, by direction: 3/8 of a hex step.
    static constexpr int kWalkX[ROTATION_COUNT] = { 6, 12, 6, -6, -12, -6 };
    static constexpr int kWalkY[ROTATION_COUNT] = { -4, 0, 4, 4, 0, -4 };
    // Draw-weapon frames of weapon code 1 and the standing art's own shift.
    static constexpr int kTakeOutX[3] = { 2, 3, -1 };
    static constexpr int kTakeOutY[3] = { 1, 0, 4 };
    static constexpr int kStandShiftX = 1;
    static constexpr int kStandShiftY = 2;

    void SetUp() override
    {
        ActionWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        artExit();
        writeMovingArt();
        ASSERT_EQ(artInit(), 0);

        mScreen = _scr_size;
        _scr_size = { 0, 0, 639, 379 };
        mPreferences = settings.preferences;
        settings.preferences.combat_speed = 0;
        settings.preferences.player_speed = false;
        runner_world::gNow = 1000;
        compatSetTimeProc(runner_world::fakeNow);
        ASSERT_EQ(tileSetCenter(kMiddle, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
        _combat_free_move = 0;
    }

    void TearDown() override
    {
        animationStop();
        compatSetTimeProc(nullptr);
        settings.preferences = mPreferences;
        _scr_size = mScreen;
        gCombatState = 0x02;
        _combat_free_move = 0;
        ActionWorldFixture::TearDown();
    }

    // One ticker pass after the clock moved on.
    static void tick(int ms = 100)
    {
        runner_world::gNow += (uint32_t)ms;
        _object_animate();
    }

    // Ticks until no timed animation is left; false when that takes more than `limit` passes.
    static bool runUntilIdle(int limit = 400)
    {
        for (int pass = 0; pass < limit; pass++) {
            if (animationGetSadCount() == 0) {
                return true;
            }
            tick();
        }
        return animationGetSadCount() == 0;
    }

    static bool slotRuns(int slot)
    {
        return animationGetSequence(slot)->nextStep != ANIMATION_SEQUENCE_FREE;
    }

    static bool inTileList(Object *object, int tile)
    {
        for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
            if (node->obj == object) {
                return true;
            }
        }
        return false;
    }

    // The art file name of a critter animation.
    static std::string critterArtName(const std::string &base, int animation, int weaponCode = 0)
    {
        char first;
        char second;
        EXPECT_EQ(_art_get_code(animation, weaponCode, &first, &second), 0);
        return "art/critters/" + base + first + second + ".frm";
    }

private:
    static FrmSpec frames(int count, int framesPerSecond, int x, int y)
    {
        std::vector<FrmFrame> list;
        for (int index = 0; index < count; index++) {
            FrmFrame frame = frmPatternFrame(8, 8, index);
            frame.x = x;
            frame.y = y;
            list.push_back(frame);
        }
        FrmSpec spec = frmSingleDirection(list);
        spec.framesPerSecond = framesPerSecond;
        return spec;
    }

    static FrmSpec walkFrames()
    {
        FrmSpec spec;
        spec.framesPerSecond = kWalkFramesPerSecond;
        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            for (int index = 0; index < 8; index++) {
                FrmFrame frame = frmPatternFrame(8, 8, index);
                frame.x = kWalkX[rotation];
                frame.y = kWalkY[rotation];
                spec.directions[rotation].push_back(frame);
            }
        }
        return spec;
    }

    void writeSpec(const std::string &path, const FrmSpec &spec)
    {
        mDir.write(path, frmBuild(spec).bytes);
    }

    void writeMovingArt()
    {
        mDir.write("art/critters/critters.lst", artListBuild({ "runner", "walker", "mrunner" }));
        for (const char *base : { "runner", "walker", "mrunner" }) {
            FrmSpec stand = frames(kStandFrames, kStandFramesPerSecond, 0, 0);
            for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
                stand.xShifts[rotation] = kStandShiftX;
                stand.yShifts[rotation] = kStandShiftY;
            }
            writeSpec(critterArtName(base, 0), stand);
            writeSpec(critterArtName(base, 1), walkFrames());
        }
        writeSpec(critterArtName("runner", 19), walkFrames());
        writeSpec(critterArtName("runner", 0, 1), frames(1, 10, 0, 0));
        writeSpec(critterArtName("runner", 1, 1), walkFrames());
        FrmSpec takeOut;
        for (int index = 0; index < 3; index++) {
            FrmFrame frame = frmPatternFrame(8, 8, index);
            frame.x = kTakeOutX[index];
            frame.y = kTakeOutY[index];
            takeOut.directions[0].push_back(frame);
        }
        writeSpec(critterArtName("runner", 38, 1), takeOut);
        writeSpec(critterArtName("runner", 36), frames(2, 10, 0, 0));
        writeSpec(critterArtName("runner", 37), frames(2, 10, 0, 0));
    }

    Rect mScreen;
    PreferencesSettings mPreferences;
};
