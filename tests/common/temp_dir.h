// Test folders under the Windows temp folder that go away with their owner, also when a case fails:
// a test run must leave the developer's disk as it found it.
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "test_files.h"

namespace testenv {

class TempDir {
public:
    // A fresh, empty folder named after tag; Path() is empty when none could be made.
    explicit TempDir(const std::string& tag = "t") {
        wchar_t base[MAX_PATH + 1] = L"";
        if (!GetTempPathW(MAX_PATH + 1, base)) return;
        static unsigned counter = 0;
        for (;;) {
            const std::wstring dir = std::wstring(base) + L"korvane-" + Wide(tag) + L"-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
            if (CreateDirectoryW(dir.c_str(), nullptr)) {
                wide_ = dir;
                break;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide_.c_str(), -1, nullptr, 0, nullptr, nullptr);
        path_.resize(static_cast<size_t>(n > 0 ? n : 1));
        WideCharToMultiByte(CP_UTF8, 0, wide_.c_str(), -1, &path_[0], n, nullptr, nullptr);
        path_.resize(path_.size() - 1);
    }
    ~TempDir() {
        if (!wide_.empty()) RemoveTree(wide_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // UTF-8, without a trailing backslash.
    const std::string& Path() const { return path_; }
    // A path inside the folder: Sub("a\\b.txt").
    std::string Sub(const std::string& rel) const { return path_ + "\\" + rel; }

private:
    std::wstring wide_;
    std::string path_;
};

// A fresh folder that lives until the test program ends, for helpers without an owner to hold a TempDir.
inline std::string MakeTempDir(const std::string& tag) {
    static std::vector<std::unique_ptr<TempDir>> kept;
    kept.push_back(std::make_unique<TempDir>(tag));
    return kept.back()->Path();
}

}  // namespace testenv
