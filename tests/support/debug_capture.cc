/*
 * Gathers debug output in one string shared by every DebugCapture, so keep one alive at a time.
 */
#include "debug_capture.h"

#include "debug.h"

static std::string gCaptured;

static int captureOutput(char *text)
{
    // Adds no separator, so contains() can match across two calls.
    gCaptured += text;
    return 0;
}

DebugCapture::DebugCapture()
{
    gCaptured.clear();
    _debug_register_func(captureOutput);
}

DebugCapture::~DebugCapture()
{
    _debug_register_func(nullptr);
    gCaptured.clear();
}

const std::string &DebugCapture::text() const
{
    return gCaptured;
}

bool DebugCapture::contains(const std::string &fragment) const
{
    // An empty fragment matches even with nothing captured.
    return gCaptured.find(fragment) != std::string::npos;
}

void DebugCapture::clear()
{
    gCaptured.clear();
}
