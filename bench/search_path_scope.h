#pragma once
// Benchmarks put their fixture folders in front of the search path; the path as it stood comes
// back when the scope ends, so that later benchmarks do not read a removed folder's files.
#include <string>

#include "xfile.h"

// The search path, oldest folder first, ';' between folders: what xbaseReopenAll takes.
inline std::string searchPathText()
{
    std::string text;
    for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
        text = text.empty() ? std::string(node->path) : std::string(node->path) + ";" + text;
    }
    return text;
}

class SearchPathScope {
public:
    SearchPathScope()
        : mSaved(searchPathText())
    {
    }

    ~SearchPathScope()
    {
        if (searchPathText() != mSaved) {
            xbaseReopenAll(mSaved.empty() ? nullptr : mSaved.c_str());
        }
    }

    SearchPathScope(const SearchPathScope &) = delete;
    SearchPathScope &operator=(const SearchPathScope &) = delete;

private:
    std::string mSaved;
};
