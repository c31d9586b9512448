// Reading the few header values a transfer acts on; every number in them is read by ParseCount.
#pragma once
#include <cstdint>
#include <string>

#include "DecimalCount.h"

// Without the blanks (and line ends) at either end.
std::string TrimBlanks(const std::string& text);

// Whether text starts with prefix, letter case aside.
bool StartsWithNoCase(const std::string& text, const char* prefix);

// A Content-Range value "bytes FIRST-LAST/TOTAL"; total is -1 for "*" (not told).
struct ContentRange {
    int64_t first = -1;
    int64_t last = -1;
    int64_t total = -1;
};
bool ParseContentRange(const std::string& text, ContentRange& range);
