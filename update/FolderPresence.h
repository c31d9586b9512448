// Which files a folder holds, listed once per folder: a manifest that lists many files which are
// not there (a fresh or partial installation) then costs one system call per folder, not per file.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>

class FolderPresence {
public:
    // True only when the file is certainly not there: its folder is missing, or was listed and holds
    // no entry of that name. Names with other than plain ASCII characters, or ending in a dot or a
    // blank (which the system strips), are never judged here: false, and the caller asks the file.
    bool CertainlyAbsent(const std::string& path);

private:
    struct Listing {
        bool usable = false;
        std::unordered_set<std::string> names;  // ASCII letters folded
    };
    std::unordered_map<std::string, Listing> folders_;
};
