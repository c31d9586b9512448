// Small helpers shared by the test programs: where the loopback server and the sources are.
#pragma once
#include <windows.h>
#include <cstdlib>
#include <string>
#include "temp_dir.h"

namespace testenv {

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// http://127.0.0.1:PORT of the server that tools/wine-run.sh started (WITH_SERVER tests), or empty.
inline std::string ServerUrl() { return Env("KORVANE_TEST_URL"); }

// The folder that server serves, as a Windows path without a trailing backslash.
inline std::string ServedDir() { return Env("KORVANE_TEST_DIR"); }

// A file of the source tree, e.g. SourcePath("tests/update/fixtures/a.json").
inline std::string SourcePath(const std::string& rel) {
    std::string p = std::string(KORVANE_SOURCE_DIR) + "/" + rel;
    for (char& c : p) if (c == '/') c = '\\';
    return p;
}

}  // namespace testenv
