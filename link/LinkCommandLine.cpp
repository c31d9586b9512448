#include "LinkCommandLine.h"

#include <cstdlib>
#include <cstring>

std::string CommandTail(const std::string& commandLine) {
    const size_t at = commandLine.find(".exe");
    return at == std::string::npos ? std::string() : commandLine.substr(at + 4);
}

namespace {

// Cuts from the front until the text begins with one of `first`, then from the end until it ends with
// one of `last`; a text without them is cut away entirely.
std::string Trim(const std::string& text, const char* first, const char* last) {
    const size_t from = text.find_first_of(first);
    if (from == std::string::npos) return std::string();
    const size_t to = text.find_last_of(last);
    if (to == std::string::npos || to < from) return std::string();
    return text.substr(from, to - from + 1);
}

}  // namespace

std::string BraceParameter(const std::string& tail) { return Trim(tail, "{", "}"); }

bool IsLoginParameter(const std::string& tail) {
    const std::string pair = Trim(tail, "0123456789", "0123456789");
    const size_t dash = pair.find('-');
    if (dash == std::string::npos) return false;
    // strtol rather than atol: the same reading, and defined when the digits overflow.
    const long left = std::strtol(pair.substr(0, dash).c_str(), nullptr, 10);
    const long right = std::strtol(pair.substr(dash + 1).c_str(), nullptr, 10);
    return left != 0 && right != 0;
}
