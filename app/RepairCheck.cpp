#include "RepairCheck.h"

#include <windows.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameFolded(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// The line without the program's path (quoted or up to the first blank).
std::string AfterProgram(const std::string& line) {
    size_t at = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        return close == std::string::npos ? std::string() : line.substr(close + 1);
    }
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(at);
}

}  // namespace

bool RepairRequested(const std::string& commandLine, const char* variable) {
    if (variable && *variable && std::string(variable) != "0") return true;
    std::string rest = AfterProgram(commandLine);
    const size_t open = rest.find('{');
    const size_t close = rest.rfind('}');
    if (open != std::string::npos && close != std::string::npos && close > open)
        rest.replace(open, close - open + 1, " ");
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && IsBlank(rest[at])) ++at;
        size_t end = at;
        while (end < rest.size() && !IsBlank(rest[end])) ++end;
        if (end > at && SameFolded(rest.substr(at, end - at), kRepairSwitch)) return true;
        at = end;
    }
    return false;
}

bool RepairRequestedHere() {
    char value[16] = "";
    const DWORD n = GetEnvironmentVariableA(kRepairVariable, value, sizeof value);
    // A value too long for the buffer is still a value.
    return RepairRequested(GetCommandLineA(), n >= sizeof value ? "1" : value);
}
