// Points the updater's installation folder (GetInstallDir) somewhere else for as long as it lives.
#pragma once
#include <windows.h>
#include <string>
#include "test_files.h"

namespace testenv {

class InstallDirOverride {
public:
    InstallDirOverride() = default;
    explicit InstallDirOverride(const std::string& dir) { Set(dir); }
    ~InstallDirOverride() { SetEnvironmentVariableW(L"KORVANE_INSTALL_DIR", nullptr); }
    InstallDirOverride(const InstallDirOverride&) = delete;
    InstallDirOverride& operator=(const InstallDirOverride&) = delete;

    void Set(const std::string& dir) { SetEnvironmentVariableW(L"KORVANE_INSTALL_DIR", Wide(dir).c_str()); }
};

}  // namespace testenv
