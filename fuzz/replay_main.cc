// Feeds every file of the folders (or files) named on the command line to the fuzz target once.
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdio.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Defined by the targets with a start-up of their own; run once before the first input, as
// libFuzzer does.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static int replayFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

int main(int argc, char **argv)
{
    // Before the start-up, which may change the working folder.
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
            paths.push_back(std::filesystem::absolute(argv[i]));
        }
    }
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    int count = 0;
    for (const std::filesystem::path &path : paths) {
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    count += replayFile(entry.path());
                }
            }
        } else {
            count += replayFile(path);
        }
    }
    printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
