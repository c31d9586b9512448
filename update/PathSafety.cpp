#include "PathSafety.h"

// Windows drops trailing dots and spaces from a name, so ".. " or "..." may still climb a level.
static bool ClimbsUp(const std::string& part) {
    if (part.find("..") == std::string::npos) return false;
    return part.find_first_not_of(". ") == std::string::npos;
}

bool IsSafeRelativePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return false;  // rooted, or a UNC path
    if (path.find(':') != std::string::npos) return false;  // drive letters and alternate streams
    if (path.find('\0') != std::string::npos) return false;  // the system would see a shorter name
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (ClimbsUp(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}
