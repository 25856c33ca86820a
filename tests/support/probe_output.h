#pragma once
// The reports of a probe program (the real program with a look inside it), each on a line of
// its own since the engine's progress lines end without one, and a test's reading of them.
#include <sstream>
#include <stdarg.h>
#include <stdio.h>
#include <string>
#include <vector>

inline void probeReport(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline void probeReport(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    putchar('\n');
    vprintf(format, args);
    putchar('\n');
    va_end(args);
    fflush(stdout);
}

// The lines of the output that start with prefix, without it, in order.
inline std::vector<std::string> probeReports(const std::string &output, const std::string &prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line.substr(prefix.size()));
        }
    }
    return lines;
}
