#pragma once
// The generated set, written once per build into a cache folder and found there by every later
// process of that build. Building the set takes half a minute under the sanitizers; the test
// shards and fuzzing jobs of one build would each build it again.
#include <functional>
#include <string>

#include "content_writer.h"

// ROOT/NAME, NAME being "KIND-BUILD", written by WRITE (given a folder to fill) when no earlier
// process has written it. One process writes while the others wait on a lock in ROOT, and the
// folder is written aside and renamed, so a process that finds it finds it whole; the KIND's
// folders of other builds are removed then. Empty when it could not be written.
std::string contentCacheFolder(const std::string &root, const std::string &name,
    const std::function<bool(const std::string &)> &write);

// The set read back from a folder contentWriteFolder wrote. False when it cannot be read.
bool contentReadFolder(const std::string &folder, ContentSet *content);
