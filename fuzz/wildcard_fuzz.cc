// Input: a pattern, a NUL byte, then a name.
#include "wildcard.h"

#include <stdint.h>
#include <string.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Matching takes pattern length x name length steps; longer input only slows the run.
    if (size > 4096) {
        return 0;
    }
    std::string input((const char *)data, size);
    size_t split = input.find('\0');
    std::string pattern = input.substr(0, split);
    std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);
    fpattern_match(pattern.c_str(), name.c_str());
    fpattern_isvalid(pattern.c_str());
    return 0;
}
