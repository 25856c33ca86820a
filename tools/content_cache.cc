/*
 * Keeps one built content set on disk and loads it back into memory. The cache half returns a
 * folder path, building the folder under a file lock if it is absent; the reading half turns such
 * a folder into a ContentSet. They share no state but the files.
 */
#include "content_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

std::string contentCacheFolder(const std::string &root, const std::string &name,
    const std::function<bool(const std::string &)> &write)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // An absolute root keeps the returned path valid if the working directory changes later.
    fs::path base = fs::absolute(root, error);
    fs::create_directories(base, error);
    std::string folder = (base / name).string();
    std::string lockPath = (base / "lock").string();
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock == -1) {
        return std::string();
    }
    // The lock goes with the descriptor, also when the writer dies.
    int locked;
    while ((locked = flock(lock, LOCK_EX)) == -1 && errno == EINTR) { }
    if (locked == -1) {
        close(lock);
        return std::string();
    }
    // Checked only under the lock, so a process that waited finds the finished folder and skips
    // the build.
    if (!fs::exists(folder, error)) {
        std::string aside = folder + ".part" + std::to_string((long)getpid());
        fs::remove_all(aside, error);
        if (write(aside) && rename(aside.c_str(), folder.c_str()) == 0) {
            // The same kind of set from earlier builds is of no more use.
            std::string kind = name.substr(0, name.find('-') + 1);
            // For "game-12" the kind is "game-": "game-11" goes, and so does a "game-11.part345"
            // left by a dead writer.
            for (const fs::directory_entry &entry : fs::directory_iterator(base, error)) {
                std::string other = entry.path().filename().string();
                if (other != name && other.rfind(kind, 0) == 0) {
                    fs::remove_all(entry.path(), error);
                }
            }
        } else {
            fs::remove_all(aside, error);
        }
    }
    bool found = fs::exists(folder, error);
    close(lock);
    return found ? folder : std::string();
}

bool contentReadFolder(const std::string &folder, ContentSet *content)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    if (error) {
        return false;
    }
    for (const fs::directory_entry &entry : it) {
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::ifstream stream(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes(
            (std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (stream.bad()) {
            return false;
        }
        // Keys are relative with forward slashes, like "text/english/credits.txt"; an entry
        // already under that key is replaced.
        content->files[fs::relative(entry.path(), folder, error).generic_string()] =
            std::move(bytes);
    }
    return !error;
}
