#include "UpdateServer.h"

#include <windows.h>

#ifndef KORVANE_UPDATE_SERVER_BASE
#error "the build sets KORVANE_UPDATE_SERVER_BASE"
#endif

namespace {

// Leaves room for the version folder below it in the 260-byte URL buffer.
const size_t kMaxBaseLength = 160;

}  // namespace

std::string UpdateServerBase() {
    std::string base = KORVANE_UPDATE_SERVER_BASE;
    char buffer[kMaxBaseLength + 1];
    DWORD n = GetEnvironmentVariableA("KORVANE_UPDATE_SERVER", buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer && IsHttpAddress(std::string(buffer, n))) base.assign(buffer, n);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}
