/*
 * Gives tests scratch folders, small file helpers, a shell runner and a scoped change of the
 * working folder. A TempDir makes its folder with mkdtemp and enters it in a process-wide list;
 * its destructor deletes the folder and drops the entry, and an exit handler deletes what is still
 * listed. A folder that can't be made or entered is reported as a test failure without throwing,
 * so the code after it still runs.
 */
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct LiveTempDir {
    std::string path;
    pid_t owner;
};

// The folders of the TempDirs alive now. A death test's child leaves through exit() inside the
// test, past every destructor, so they are removed at exit too; only by the process that made them.
std::vector<LiveTempDir> &liveTempDirs()
{
    // Allocated once and not freed, so the list is still there when the exit handler runs,
    // whatever static destructors ran before it.
    static auto *live = new std::vector<LiveTempDir>();
    return *live;
}

void removeLiveTempDirs()
{
    for (const LiveTempDir &dir : liveTempDirs()) {
        // A forked child inherits the parent's entries, which carry the parent's pid, so its exit
        // leaves those folders in place.
        if (dir.owner == getpid()) {
            std::error_code error;
            std::filesystem::remove_all(dir.path, error);
        }
    }
}

}  // namespace

TempDir::TempDir()
{
    static bool registered = atexit(removeLiveTempDirs) == 0;
    (void)registered;
    std::string pattern = testing::TempDir() + "ashvale-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    mPath = buffer.data();
    liveTempDirs().push_back({ mPath, getpid() });
}

TempDir::~TempDir()
{
    std::error_code error;
    std::filesystem::remove_all(mPath, error);
    std::vector<LiveTempDir> &live = liveTempDirs();
    for (size_t index = 0; index < live.size(); index++) {
        if (live[index].path == mPath) {
            live.erase(live.begin() + (ptrdiff_t)index);
            break;
        }
    }
}

std::string TempDir::file(const std::string &relativePath) const
{
    return mPath + "/" + relativePath;
}

std::string TempDir::write(
    const std::string &relativePath, const std::vector<unsigned char> &bytes) const
{
    std::string fullPath = file(relativePath);
    std::filesystem::create_directories(std::filesystem::path(fullPath).parent_path());
    std::ofstream out(fullPath, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return fullPath;
}

std::string TempDir::write(const std::string &relativePath, const std::string &text) const
{
    return write(relativePath, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> readFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

int runInFolder(const std::string &folder, const std::string &command)
{
    std::string line = "cd '" + folder + "' && " + command;
    int status = system(line.c_str());
    // A shell ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedChdir::ScopedChdir(const std::string &folder)
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) != nullptr) {
        mPrevious = buffer;
    }
    if (chdir(folder.c_str()) != 0) {
        ADD_FAILURE() << "chdir failed for " << folder;
    }
}

ScopedChdir::~ScopedChdir()
{
    if (!mPrevious.empty() && chdir(mPrevious.c_str()) != 0) {
        ADD_FAILURE() << "chdir back failed";
    }
}
