// Feeds the fuzz target named first the empty input, as libFuzzer does, then every file of the
// folders (or files) named on the command line, once each:
//   fuzz_replay TARGET FOLDER_OR_FILE...
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

// Every target's libFuzzer entry points, renamed per target by the build. The start-up is
// defined by the targets with one of their own; it runs once before the first input, as
// libFuzzer does.
#define FUZZ_TARGET(name)                                                                          \
    extern "C" int name##_fuzzTestOneInput(const uint8_t *data, size_t size);                      \
    extern "C" __attribute__((weak)) int name##_fuzzInitialize(int *argc, char ***argv);
#include "replay_targets.inc"
#undef FUZZ_TARGET

struct FuzzTarget {
    const char *name;
    int (*testOneInput)(const uint8_t *data, size_t size);
    int (*initialize)(int *argc, char ***argv);
};

static const FuzzTarget kFuzzTargets[] = {
#define FUZZ_TARGET(name) { #name, name##_fuzzTestOneInput, name##_fuzzInitialize },
#include "replay_targets.inc"
#undef FUZZ_TARGET
};

// As libFuzzer passes it: never a null pointer, even for an empty input.
static void replayBytes(const FuzzTarget &target, const std::vector<uint8_t> &bytes)
{
    static const uint8_t kNothing = 0;
    target.testOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
}

static int replayFile(const FuzzTarget &target, const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return -1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    replayBytes(target, bytes);
    return 0;
}

int main(int argc, char **argv)
{
    const FuzzTarget *target = nullptr;
    for (const FuzzTarget &candidate : kFuzzTargets) {
        if (argc > 1 && strcmp(argv[1], candidate.name) == 0) {
            target = &candidate;
        }
    }
    if (target == nullptr) {
        fprintf(
            stderr, "usage: %s TARGET FOLDER_OR_FILE..., with one of these targets:\n", argv[0]);
        for (const FuzzTarget &candidate : kFuzzTargets) {
            fprintf(stderr, "  %s\n", candidate.name);
        }
        return 2;
    }
    // Before the start-up, which may change the working folder.
    std::vector<std::filesystem::path> paths;
    for (int i = 2; i < argc; i++) {
        if (argv[i][0] != '-') {
            paths.push_back(std::filesystem::absolute(argv[i]));
        }
    }
    if (target->initialize != nullptr) {
        target->initialize(&argc, &argv);
    }
    // libFuzzer tries the empty input before any other.
    replayBytes(*target, {});
    int count = 0;
    int unread = 0;
    auto replay = [&](const std::filesystem::path &path) {
        if (replayFile(*target, path) == 0) {
            count++;
        } else {
            unread++;
        }
    };
    for (const std::filesystem::path &path : paths) {
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    replay(entry.path());
                }
            }
        } else {
            replay(path);
        }
    }
    printf("replayed %d inputs\n", count);
    return count > 0 && unread == 0 ? 0 : 1;
}
