#include "PathSafety.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Utf8Path.h"

// The names between separators; both '/' and '\\' separate on Windows.
static std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Windows drops trailing dots and spaces from a name, so ".. " or "..." may still climb a level.
static bool ClimbsUp(const std::string& part) {
    if (part.find("..") == std::string::npos) return false;
    return part.find_first_not_of(". ") == std::string::npos;
}

// CON, NUL, COM1 and the like name devices in every folder, with any extension; Windows counts the
// superscript digits 1 to 3 as port numbers too.
static bool NamesDevice(const std::string& part) {
    // Most names are longer than any device's (CONOUT$, or COM and two bytes of a superscript): a
    // manifest of 100,000 files is judged without copying each name.
    size_t length = std::min(part.find('.'), part.size());
    while (length > 0 && part[length - 1] == ' ') --length;
    if (length < 3 || length > 7) return false;
    std::string base = part.substr(0, length);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
    const std::string number = base.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
}

bool IsSafeRelativePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return false;  // rooted, or a UNC path
    if (path.find(':') != std::string::npos) return false;  // drive letters and alternate streams
    if (path.find('\0') != std::string::npos) return false;  // the system would see a shorter name
    if (!IsValidUtf8(path)) return false;  // it could not be opened, and would fail only at download
    std::string part;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        part.assign(path, start, end - start);
        if (ClimbsUp(part) || NamesDevice(part)) return false;
        start = end + 1;
    }
    return true;
}

bool FitsPlainPathLimits(const std::string& fullPath) {
    if (Utf16Length(fullPath) > kMaxPlainPathChars) return false;  // also text that is not UTF-8
    const size_t cut = fullPath.find_last_of("/\\");
    if (cut != std::string::npos && Utf16Length(fullPath.substr(0, cut)) > kMaxPlainFolderChars) return false;
    for (const std::string& name : Names(fullPath))
        if (Utf16Length(name) > kMaxNameChars) return false;
    return true;
}
