#pragma once
// A fresh folder under the test temp folder, removed with everything in it at destruction.
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const
    {
        return mPath;
    }

    // Joins a '/'-separated relative path onto the folder.
    std::string file(const std::string &relativePath) const;

    // Creates missing folders on the way; returns the full path.
    std::string write(
        const std::string &relativePath, const std::vector<unsigned char> &bytes) const;
    std::string write(const std::string &relativePath, const std::string &text) const;

private:
    std::string mPath;
};

std::vector<unsigned char> readFileBytes(const std::string &path);  // empty when missing
bool fileExists(const std::string &path);

// Runs a shell command with the folder as working folder; returns its exit status.
int runInFolder(const std::string &folder, const std::string &command);

// Changes the working folder for the lifetime of the object.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string &folder);
    ~ScopedChdir();

private:
    std::string mPrevious;
};
