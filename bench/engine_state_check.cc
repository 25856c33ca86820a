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
#include "search_path_scope.h"
#include "video.h"

namespace {

std::string currentFolder()
{
    char folder[PATH_MAX];
    return getcwd(folder, sizeof(folder)) != nullptr ? folder : "";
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
    std::string mFolder;
    std::string mSearchPath;
};

EngineStateCheck gEngineStateCheck;

}  // namespace
