// Writes the generated content set into a folder as the program finds it, so that the game can
// be started without its data:
//     ashvale_content [--pack] FOLDER
//     ashvale_content --update FOLDER
// --pack puts everything but the three configuration files into FOLDER/master.dat.
// --update is the run script's content step: it writes the set only when FOLDER does not hold
// this generator's set yet, judged by a digest of the set kept in FOLDER/content.stamp. A folder
// with an older stamp is emptied first (its saves went with the older set); a folder that is
// not empty and has no stamp was not written here and is left alone.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "content_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kStampName = "content.stamp";

// FNV-1a over every file's name and bytes: any change of the generator's output changes it.
std::string contentDigest(const ContentSet &content)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](const unsigned char *bytes, size_t size) {
        for (size_t index = 0; index < size; index++) {
            hash = (hash ^ bytes[index]) * 0x100000001b3ull;
        }
    };
    for (const auto &[name, bytes] : content.files) {
        uint64_t size = bytes.size();
        add((const unsigned char *)name.c_str(), name.size() + 1);
        add((const unsigned char *)&size, sizeof(size));
        add(bytes.data(), bytes.size());
    }
    char text[17];
    snprintf(text, sizeof(text), "%016llx", (unsigned long long)hash);
    return text;
}

std::string readStamp(const fs::path &folder)
{
    std::ifstream stream(folder / kStampName);
    std::string stamp;
    std::getline(stream, stamp);
    return stamp;
}

// A folder the content step may write: missing, empty or stamped.
bool mayUpdate(const char *program, const fs::path &folder)
{
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
        fprintf(stderr, "%s: %s is not a folder; not changed\n", program, folder.c_str());
        return false;
    }
    if (fs::exists(folder, error) && readStamp(folder).empty() && !fs::is_empty(folder, error)) {
        fprintf(stderr, "%s: %s holds no generated set (no %s); not changed\n", program,
            folder.c_str(), kStampName);
        return false;
    }
    return true;
}

int update(const char *program, const ContentSet &content, const fs::path &folder)
{
    std::string digest = contentDigest(content);
    if (readStamp(folder) == digest) {
        printf("%s: %s is up to date\n", program, folder.c_str());
        return 0;
    }
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        fprintf(
            stderr, "%s: cannot empty %s: %s\n", program, folder.c_str(), error.message().c_str());
        return 1;
    }
    // The stamp goes last: an interrupted write is written again at the next run.
    if (!contentWriteGame(content, folder.string(), false)
        || !(std::ofstream(folder / kStampName) << digest << "\n")) {
        fprintf(stderr, "%s: could not write the content set into %s\n", program, folder.c_str());
        return 1;
    }
    printf("%s: wrote %zu files into %s\n", program, content.files.size(), folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    bool packed = false;
    bool updating = false;
    const char *folder = nullptr;
    for (int index = 1; index < argc; index++) {
        if (strcmp(argv[index], "--pack") == 0) {
            packed = true;
        } else if (strcmp(argv[index], "--update") == 0) {
            updating = true;
        } else if (folder == nullptr && argv[index][0] != '-') {
            folder = argv[index];
        } else {
            folder = nullptr;
            break;
        }
    }
    if (folder == nullptr || (packed && updating)) {
        fprintf(stderr, "usage: %s [--pack] FOLDER\n       %s --update FOLDER\n", argv[0], argv[0]);
        return 2;
    }

    if (updating && !mayUpdate(argv[0], folder)) {
        return 1;
    }
    ContentSet content = contentBuild();
    if (updating) {
        return update(argv[0], content, folder);
    }
    if (!contentWriteGame(content, folder, packed)) {
        fprintf(stderr, "%s: could not write the content set into %s\n", argv[0], folder);
        return 1;
    }
    printf("%s: wrote %zu files %s %s\n", argv[0], content.files.size(),
        packed ? "(packed into master.dat) into" : "into", folder);
    return 0;
}
