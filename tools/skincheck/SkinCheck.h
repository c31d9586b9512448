// Checks a skin folder before it is compiled into the updater: the layout parses and builds, the
// four controls the updater binds are there, and every picture it names is one of the folder's
// listed resources and decodes. A bad skin should stop the build, not a player's start.
#pragma once
#include <string>
#include <vector>

namespace skincheck {

// One picture the program carries: resources.txt line "<number> <type> <file>".
struct SkinResource {
    unsigned number = 0;
    std::string type;
    std::string file;
    int line = 0;
};

// Reads resources.txt; problems are added to `errors` as "<path>:<line>: <text>".
std::vector<SkinResource> ReadResourceList(const std::string& path, std::vector<std::string>& errors);

// Checks the skin folder `dir` (skin.xml and resources.txt); true when there is nothing to report.
bool CheckSkinFolder(const std::string& dir, std::vector<std::string>& errors);

}  // namespace skincheck
