// Input: one record of a saved game for one of the components' load handlers, read in a running
// game (the generated content set with its first map loaded and the interface bar up). The first
// byte picks the handler (modulo the table below), the rest is its record. A record that loads
// must save again; then the handler loads the record the game wrote at start, which must load,
// so each round starts from the game's own state.
// With ASHVALE_FUZZ_SEEDS set to a folder, the start records are written there as seeds.
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "automap.h"
#include "character_editor.h"
#include "combat.h"
#include "combat_ai.h"
#include "content_writer.h"
#include "critter.h"
#include "db.h"
#include "direct_draw.h"
#include "fuzz_content.h"
#include "fuzz_scratch.h"
#include "game_movie.h"
#include "interface.h"
#include "item.h"
#include "loadsave.h"
#include "map.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "preferences.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "skill.h"
#include "stat.h"
#include "tabrix.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"

typedef int(RecordProc)(XFile *stream);

struct Handler {
    const char *name;
    RecordProc *load;
    RecordProc *save;
};

// Save handlers 1, 2 and 4 to 25; 0, 3 and 26 are the load's own steps around the records.
static const Handler kHandlers[] = {
    { "dude_cid", _LoadObjDudeCid, _SaveObjDudeCid },
    { "global_vars", scriptsLoadGameGlobalVars, scriptsSaveGameGlobalVars },
    { "global_vars_again", scriptsSkipGameGlobalVars, scriptsSaveGameGlobalVars },
    { "dude", _obj_load_dude, _obj_save_dude },
    { "critter", critterLoad, critterSave },
    { "kills", killsLoad, killsSave },
    { "skills", skillsLoad, skillsSave },
    { "random", randomLoad, randomSave },
    { "perks", perksLoad, perksSave },
    { "combat", combatLoad, combatSave },
    { "ai", aiLoad, aiSave },
    { "stats", statsLoad, statsSave },
    { "items", itemsLoad, itemsSave },
    { "traits", traitsLoad, traitsSave },
    { "automap", automapLoad, automapSave },
    { "preferences", preferencesLoad, preferencesSave },
    { "character_editor", characterEditorLoad, characterEditorSave },
    { "worldmap", wmWorldMap_load, wmWorldMap_save },
    { "tabrix", tabrixLoad, tabrixSave },
    { "movies", gameMoviesLoad, gameMoviesSave },
    { "skills_usage", skillsUsageLoad, skillsUsageSave },
    { "party", partyMembersLoad, partyMembersSave },
    { "queue", queueLoad, queueSave },
    { "interface", interfaceLoad, interfaceSave },
};

static constexpr size_t HANDLER_COUNT = sizeof(kHandlers) / sizeof(kHandlers[0]);

static int runOn(const char *path, const char *mode, RecordProc *proc)
{
    XFile *stream = fileOpen(path, mode);
    if (stream == nullptr) {
        abort();
    }
    int rc = proc(stream);
    fileClose(stream);
    return rc;
}

static std::string startRecord(size_t handler)
{
    return "start" + std::to_string(handler) + ".rec";
}

static void writeSeeds(const char *folder)
{
    for (size_t handler = 0; handler < HANDLER_COUNT; handler++) {
        std::vector<unsigned char> seed(1, (unsigned char)handler);
        XFile *stream = fileOpen(startRecord(handler).c_str(), "rb");
        int ch;
        while (stream != nullptr && (ch = fileReadChar(stream)) != -1) {
            seed.push_back((unsigned char)ch);
        }
        if (stream != nullptr) {
            fileClose(stream);
        }
        fuzzWriteFile(std::string(folder) + "/" + kHandlers[handler].name, seed);
    }
}

// Before the first input, so that the timeout of one input does not cover writing the content.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string content = fuzzContentFolder();
    const std::string &folder = fuzzEnterScratchFolder();
    static std::vector<unsigned char> view(640 * 480);
    // A companion, so that the party's record has level-up states and the AI's a packet.
    fuzzWriteFile(folder + "/patches/data/party.txt",
        "[Party Member 0]\nparty_member_pid=" + std::to_string(PROTO_DUDE_PID)
            + "\n[Party Member 1]\nparty_member_pid=" + std::to_string(CONTENT_PID_GUARD) + "\n");
    Object *guard = nullptr;
    if (content.empty() || contentWorldStart(content.c_str(), view.data(), 640, 480) != 0) {
        abort();
    }
    // The content world takes the perks before the party: their rows follow the party anew.
    perksExit();
    if (perksInit() != 0 || preferencesInit() != 0
        || windowManagerInit(fuzzHeadlessVideoInit, directDrawFree, 0) != 0 || interfaceInit() != 0
        || mapLoadByName(CONTENT_HAVEN_FILE) != 0
        || objectCreateWithPid(&guard, CONTENT_PID_GUARD) != 0) {
        abort();
    }
    aiGetPacket(guard)->disposition = 0;
    objectDestroy(guard, nullptr);
    windowManagerSetMessageBoxProc(fuzzIgnoreMessageBox);
    for (size_t handler = 0; handler < HANDLER_COUNT; handler++) {
        if (runOn(startRecord(handler).c_str(), "wb", kHandlers[handler].save) != 0) {
            abort();
        }
    }
    const char *seeds = getenv("ASHVALE_FUZZ_SEEDS");
    if (seeds != nullptr) {
        writeSeeds(seeds);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t index = data[0] % HANDLER_COUNT;
    const Handler &handler = kHandlers[index];
    fuzzScratchWrite("record.rec", data + 1, size - 1);
    if (runOn("record.rec", "rb", handler.load) == 0
        && runOn("saved.rec", "wb", handler.save) != 0) {
        abort();
    }

    // The queue's load adds to the events already queued.
    if (handler.load == queueLoad) {
        queueClear();
    }
    if (runOn(startRecord(index).c_str(), "rb", handler.load) != 0) {
        abort();
    }
    return 0;
}
