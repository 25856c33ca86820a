#pragma once
// The scratch folder laid out as a small world for targets that load maps and objects.
#include <initializer_list>
#include <map>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "art.h"
#include "frm_writer.h"
#include "fuzz_scratch.h"
#include "object.h"
#include "settings.h"

// Works in the scratch folder, in english, with the smallest art cache; the folder's path.
inline const std::string &fuzzWorldEnter()
{
    const std::string &folder = fuzzEnterScratchFolder();
    settings.system.language = "english";
    settings.system.art_cache_size = 1;
    return folder;
}

// The art list of every object type (a type without lines gets an empty one), and a 4 x 4 frame
// at each path under art/ in frames.
inline void fuzzWorldWriteArt(
    const std::map<int, std::vector<std::string>> &lines, const std::vector<std::string> &frames)
{
    const std::string &folder = fuzzScratchFolder();
    std::vector<unsigned char> frame =
        frmBuild(frmSingleDirection({ frmPatternFrame(4, 4) })).bytes;
    for (const std::string &path : frames) {
        fuzzWriteFile(folder + "/art/" + path, frame);
    }
    for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
        auto found = lines.find(type);
        std::string name = artGetObjectTypeName(type);
        fuzzWriteFile(folder + "/art/" + name + "/" + name + ".lst",
            artListBuild(found != lines.end() ? found->second : std::vector<std::string>()));
    }
}

// The prototype message files, and the further message lists named.
inline void fuzzWorldWriteProtoMessages(std::initializer_list<const char *> further = {})
{
    std::vector<const char *> names = { "pro_item", "pro_crit", "pro_scen", "pro_wall", "pro_tile",
        "pro_misc", "proto" };
    names.insert(names.end(), further);
    for (const char *name : names) {
        fuzzWriteFile(
            fuzzScratchFolder() + "/text/english/game/" + name + ".msg", "{10}{}{x}\n{100}{}{x}\n");
    }
}
