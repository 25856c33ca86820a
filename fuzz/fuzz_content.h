#pragma once
// The generated content set for targets that run a game on it. Writing it takes half a minute or
// more on a loaded machine, longer than a fuzzing run gives one input: with ASHVALE_FUZZ_CACHE
// naming a folder, each build of a target writes it there once and every later process of that
// build (libFuzzer's fork jobs) finds it there.
#include <algorithm>
#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "content_cache.h"
#include "content_writer.h"
#include "direct_draw.h"
#include "fuzz_scratch.h"
#include "video.h"

// The content folder's absolute path; empty when it could not be written. Call it before the
// target leaves the folder it started in.
inline std::string fuzzContentFolder()
{
    const char *cache = getenv("ASHVALE_FUZZ_CACHE");
    if (cache == nullptr || *cache == '\0') {
        std::string folder = fuzzScratchFolder() + "/content";
        return contentWriteFolder(contentBuild(), folder) ? folder : std::string();
    }
    struct stat self;
    if (stat("/proc/self/exe", &self) != 0) {
        return std::string();
    }
    std::error_code error;
    std::string target = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    std::replace(target.begin(), target.end(), '-', '_');
    return contentCacheFolder(cache,
        target + "-" + std::to_string((long long)self.st_size) + "-"
            + std::to_string((long long)self.st_mtime),
        [](const std::string &folder) { return contentWriteFolder(contentBuild(), folder); });
}

// A 640x480 screen that draws nowhere, for a game run without a window.
inline void fuzzIgnoreBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

inline int fuzzHeadlessVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, 639, 479 };
    _scr_blit = fuzzIgnoreBlit;
    _mouse_blit = fuzzIgnoreBlit;
    _mouse_blit_trans = nullptr;
    return 0;
}

inline void fuzzIgnoreMessageBox(const char *) { }
