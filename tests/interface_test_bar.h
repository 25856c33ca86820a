#pragma once
// The interface bar on a 640 x 480 test screen, for tests whose world saves and loads games:
// the bar's record is one of a saved game's, and a game is never saved without the bar.
#include "interface.h"
#include "window_manager_fixture.h"

class InterfaceTestBar {
public:
    InterfaceTestBar() = default;
    InterfaceTestBar(const InterfaceTestBar &) = delete;
    InterfaceTestBar &operator=(const InterfaceTestBar &) = delete;

    ~InterfaceTestBar()
    {
        stop();
    }

    // 0 when the window manager and the bar stand.
    int start()
    {
        mScreen = _scr_size;
        mBlit = _scr_blit;
        mMouseBlit = _mouse_blit;
        mMouseBlitTrans = _mouse_blit_trans;
        mWidth = gTestScreenWidth;
        mHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        mStarted = true;
        if (windowManagerInit(testVideoInit, testVideoExit, 0) != 0) {
            return -1;
        }
        mWindows = true;
        return interfaceInit();
    }

    void stop()
    {
        if (!mStarted) {
            return;
        }
        interfaceFree();
        if (mWindows) {
            windowManagerExit();
            textFontsExit();
        }
        gTestScreenWidth = mWidth;
        gTestScreenHeight = mHeight;
        _scr_size = mScreen;
        _scr_blit = mBlit;
        _mouse_blit = mMouseBlit;
        _mouse_blit_trans = mMouseBlitTrans;
        mStarted = false;
        mWindows = false;
    }

private:
    bool mStarted = false;
    bool mWindows = false;
    Rect mScreen {};
    ScreenBlitFunc *mBlit = nullptr;
    ScreenBlitFunc *mMouseBlit = nullptr;
    ScreenTransBlitFunc *mMouseBlitTrans = nullptr;
    int mWidth = 0;
    int mHeight = 0;
};
