#pragma once
// Collects everything debugPrint emits while alive; unregisters the output at destruction.
#include <string>

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    const std::string &text() const;
    bool contains(const std::string &fragment) const;
    void clear();
};
