/*
 * Splits a command line into the words after the program's path, with the launch parameter's
 * braces cut out. It also tests whether a word starts with a lower-case prefix, ignoring ASCII
 * case.
 */
#include "CommandSwitches.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line without the program's path (quoted or up to the first blank).
std::string AfterProgram(const std::string& line) {
    size_t at = 0;
    // A quoted path ends at its closing quote; with no closing quote nothing is left, so no switch
    // is found.
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        return close == std::string::npos ? std::string() : line.substr(close + 1);
    }
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(at);
}

}  // namespace

std::vector<std::string> SwitchesOutsideBraces(const std::string& commandLine) {
    std::string rest = AfterProgram(commandLine);
    const size_t open = rest.find('{');
    const size_t close = rest.rfind('}');
    // Everything from the first "{" to the last "}" becomes one blank, so "a{x}b" splits into "a"
    // and "b". A "}" that stands only before the first "{" leaves the line unchanged.
    if (open != std::string::npos && close != std::string::npos && close > open)
        rest.replace(open, close - open + 1, " ");
    std::vector<std::string> words;
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && IsBlank(rest[at])) ++at;
        size_t end = at;
        while (end < rest.size() && !IsBlank(rest[end])) ++end;
        if (end > at) words.push_back(rest.substr(at, end - at));
        at = end;
    }
    return words;
}

bool StartsWithFolded(const std::string& word, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= word.size()) return false;
        unsigned char x = static_cast<unsigned char>(word[i]);
        // Only the word is folded; prefix is compared as given, so an upper-case prefix never
        // matches a letter.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (x != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}
