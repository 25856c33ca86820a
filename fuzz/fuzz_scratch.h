#pragma once
// Shared by fuzz targets that feed the engine through files: one scratch folder per process,
// removed at exit, and the parts of an input written into it.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "settings.h"

inline std::string &fuzzScratchPath()
{
    static std::string folder;
    return folder;
}

inline void fuzzScratchRemove()
{
    std::error_code error;
    std::filesystem::remove_all(fuzzScratchPath(), error);
}

// Made at the first call. Its removal is registered with atexit then, so a target's own exit
// handler registered afterwards (closing the files it holds there) runs before it.
inline const std::string &fuzzScratchFolder()
{
    std::string &folder = fuzzScratchPath();
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            abort();
        }
        folder = pattern;
        atexit(fuzzScratchRemove);
    }
    return folder;
}

// The scratch folder as the working folder, so the engine's relative paths land in it.
inline const std::string &fuzzEnterScratchFolder()
{
    const std::string &folder = fuzzScratchFolder();
    if (chdir(folder.c_str()) != 0) {
        abort();
    }
    return folder;
}

// name is relative to the scratch folder; its folders must exist.
inline void fuzzScratchWrite(const std::string &name, const void *data, size_t size)
{
    std::ofstream out(fuzzScratchFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    if (size != 0) {
        out.write((const char *)data, (std::streamsize)size);
    }
}

// Any path: its folders are made first.
inline void fuzzWriteFile(const std::string &path, const void *data, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size != 0) {
        out.write((const char *)data, (std::streamsize)size);
    }
}

inline void fuzzWriteFile(const std::string &path, const std::string &text)
{
    fuzzWriteFile(path, text.data(), text.size());
}

inline void fuzzWriteFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
    fuzzWriteFile(path, bytes.data(), bytes.size());
}

// The scratch folder as the working folder and the game's patches folder, with the file at
// relative (its folders made) where the game writes it. Once per process.
inline void fuzzScratchAsPatches(const std::string &relative)
{
    const std::string &folder = fuzzEnterScratchFolder();
    settings.system.master_patches = ".";
    fuzzWriteFile(folder + "/" + relative, std::string());
}

// Inputs of two files: the first ends at the first NUL (or is the whole input), the second
// follows it.
inline size_t fuzzFirstPartSize(const uint8_t *data, size_t size)
{
    const void *nul = size != 0 ? memchr(data, 0, size) : nullptr;
    return nul != nullptr ? (size_t)((const uint8_t *)nul - data) : size;
}

inline std::string fuzzSecondPart(const uint8_t *data, size_t size)
{
    size_t first = fuzzFirstPartSize(data, size);
    return first < size ? std::string((const char *)data + first + 1, size - first - 1) : "";
}
