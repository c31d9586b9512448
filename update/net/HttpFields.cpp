/*
 * Trims header text, compares prefixes without regard to case, and reads a Content-Range value,
 * leaving all number reading to ParseCount.
 */
#include "HttpFields.h"

#include <cstring>

std::string TrimBlanks(const std::string& text) {
    // Only spaces and tabs are trimmed from the front, while the end also loses CR and LF, so a
    // raw header line's terminator goes.
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = strlen(prefix);
    return text.size() >= n && _strnicmp(text.c_str(), prefix, n) == 0;
}

bool ParseContentRange(const std::string& text, ContentRange& range) {
    // The range is reset first, so every false return leaves all three fields at -1.
    range = ContentRange();
    if (!StartsWithNoCase(text, "bytes ")) return false;
    // The 6 skipped characters are "bytes ".
    const std::string rest = TrimBlanks(text.substr(6));
    const size_t dash = rest.find('-'), slash = rest.find('/');
    // A slash before the dash, as in "0/5-9", is rejected.
    if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
    int64_t first = 0, last = 0, total = -1;
    if (!ParseCount(rest.substr(0, dash), first) || !ParseCount(rest.substr(dash + 1, slash - dash - 1), last) ||
        last < first)
        return false;
    const std::string whole = rest.substr(slash + 1);
    if (whole != "*" && (!ParseCount(whole, total) || total <= last)) return false;
    range.first = first;
    range.last = last;
    range.total = total;
    return true;
}
