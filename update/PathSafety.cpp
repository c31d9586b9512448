#include "PathSafety.h"

#include <cctype>

// Windows drops trailing dots and spaces from a name, so ".. " or "..." may still climb a level.
static bool ClimbsUp(const std::string& part) {
    if (part.find("..") == std::string::npos) return false;
    return part.find_first_not_of(". ") == std::string::npos;
}

// CON, NUL, COM1 and the like name devices in every folder, with any extension.
static bool NamesDevice(const std::string& part) {
    std::string base = part.substr(0, part.find('.'));
    size_t end = base.find_last_not_of(' ');
    base.erase(end == std::string::npos ? 0 : end + 1);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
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
        std::string part = path.substr(start, end - start);
        if (ClimbsUp(part) || NamesDevice(part)) return false;
        start = end + 1;
    }
    return true;
}
