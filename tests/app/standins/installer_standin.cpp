// Stands in for the full installer "vostInstall.exe": with "/SILENT /DIR=<folder>" it writes a sample
// game folder (enough files to count as an installation) and a VERSION file into <folder>.
#include <string>
#include "run_record.h"

namespace {

const int kSampleFiles = 30;

// The folder follows "/DIR=" up to the end of the line; the quotes around it and a final
// backslash are dropped (the updater ends the folder in a backslash right before the quote).
std::wstring TargetFolder(const std::wstring& commandLine) {
    size_t at = commandLine.find(L"/DIR=");
    if (at == std::wstring::npos) return std::wstring();
    std::wstring dir = commandLine.substr(at + 5);
    while (!dir.empty() && (dir.back() == L' ' || dir.back() == L'"')) dir.pop_back();
    if (!dir.empty() && dir.front() == L'"') dir.erase(0, 1);
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    return dir;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    standin::RecordStart();
    std::wstring commandLine = GetCommandLineW();
    if (commandLine.find(L"/SILENT") == std::wstring::npos) return 2;
    std::wstring dir = TargetFolder(commandLine);
    if (dir.empty()) return 3;
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring data = dir + L"\\data";
    CreateDirectoryW(data.c_str(), nullptr);
    for (int i = 0; i < kSampleFiles; ++i) {
        std::wstring name = data + L"\\sample" + std::to_wstring(i) + L".dat";
        if (!standin::WriteAll(name, "sample game file " + std::to_string(i) + "\n", false)) return 4;
    }
    if (!standin::WriteAll(dir + L"\\VERSION", "1.0.0.9\n", false)) return 4;
    return 0;
}
