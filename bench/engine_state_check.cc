// Every benchmark leaves the engine as it found it: one that kept a stand-in screen blit or clock
// would make the benchmarks after it measure nothing. Checked once, as the program ends; a hook
// left changed fails the run.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>

#include "combat.h"
#include "compat.h"
#include "debug.h"
#include "search_path_scope.h"
#include "video.h"

namespace {

std::string currentFolder()
{
    char folder[PATH_MAX];
    return getcwd(folder, sizeof(folder)) != nullptr ? folder : "";
}

// A debug output left registered would format and write every message of the benchmarks after
// it (the AI prints a few lines each critter's turn); none answers -1.
bool debugOutputRegistered()
{
    return debugPrint("%s", "") != -1;
}

class EngineStateCheck {
public:
    EngineStateCheck()
        : mBlit(_scr_blit)
        , mMouseBlit(_mouse_blit)
        , mMouseBlitTrans(_mouse_blit_trans)
        , mZeroMem(_zero_mem)
        , mClockReplaced(compatTimeIsReplaced())
        , mCombatState(gCombatState)
        , mDebugOutput(debugOutputRegistered())
        , mFolder(currentFolder())
        , mSearchPath(searchPathText())
    {
    }

    ~EngineStateCheck()
    {
        const struct {
            const char *name;
            bool kept;
        } hooks[] = {
            { "the screen blit", _scr_blit == mBlit },
            { "the mouse blit", _mouse_blit == mMouseBlit },
            { "the mouse's transparent blit", _mouse_blit_trans == mMouseBlitTrans },
            { "the screen clear", _zero_mem == mZeroMem },
            { "the clock", compatTimeIsReplaced() == mClockReplaced },
            { "the combat state", gCombatState == mCombatState },
            { "the debug output", debugOutputRegistered() == mDebugOutput },
            { "the working folder", currentFolder() == mFolder },
            { "the search path", searchPathText() == mSearchPath },
        };

        bool restored = true;
        for (const auto &hook : hooks) {
            if (!hook.kept) {
                fprintf(stderr, "engine_bench: a benchmark left %s changed\n", hook.name);
                restored = false;
            }
        }
        if (!restored) {
            fflush(stderr);
            _exit(1);
        }
    }

private:
    ScreenBlitFunc *mBlit;
    ScreenBlitFunc *mMouseBlit;
    ScreenTransBlitFunc *mMouseBlitTrans;
    ZeroMemFunc *mZeroMem;
    bool mClockReplaced;
    int mCombatState;
    bool mDebugOutput;
    std::string mFolder;
    std::string mSearchPath;
};

EngineStateCheck gEngineStateCheck;

}  // namespace
