// Runs the updater for the soak, one run per command read from standard input, and ends it when told
// to as a crash would: TerminateProcess runs none of its code (no handlers, no destructors, no
// flushes of its own), which is what a killed process or a power cut leaves of it. Files a player's
// running program would hold are held open meanwhile, readable and renamable but not replaceable, as
// Windows treats a loaded DLL or a running program.
//
// Commands, one a line, fields separated by tabs (paths in UTF-8):
//   run <killAfterMs> <program> [<held file>...]   killAfterMs < 0: let it finish (answering boxes)
//   quit
// Answers, one a line: "box\t<caption>\t<text>" for every message box answered, then
// "killed <ms> <pid>", "exited <code> <ms> <pid>" or "timeout <ms> <pid>", or "failed <error>" when
// it did not start. The held files are let go before the answer, as the player's program would end.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>
#include "Utf8Path.h"
#include "message_boxes.h"

namespace {

const DWORD kFinishWithinMs = 180000;
const DWORD kPollMs = 50;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Open for reading with delete sharing: the holder keeps its bytes, the name can move.
std::vector<HANDLE> Hold(const std::vector<std::string>& paths) {
    std::vector<HANDLE> held;
    for (const std::string& path : paths) {
        std::wstring wide;
        if (!Utf8ToWide(path, wide)) continue;
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h != INVALID_HANDLE_VALUE) held.push_back(h);
    }
    return held;
}

std::string Folder(const std::string& program) {
    const size_t cut = program.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : program.substr(0, cut);
}

void Answer(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the script waits for each line
}

void Run(long killAfterMs, const std::string& program, const std::vector<std::string>& holdPaths) {
    std::vector<HANDLE> held = Hold(holdPaths);
    std::string answer;
    std::wstring line, folder;
    Utf8ToWide("\"" + program + "\"", line);
    Utf8ToWide(Folder(program), folder);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const DWORD start = GetTickCount();
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        answer = "failed " + std::to_string(GetLastError());
    } else {
        CloseHandle(info.hThread);
        std::set<HWND> answered;
        const DWORD limit = killAfterMs < 0 ? kFinishWithinMs : static_cast<DWORD>(killAfterMs);
        DWORD waited = 0;
        bool ended = false;
        // A killed run answers no box: a box waiting for the player is one more moment to be killed in.
        while (!(ended = WaitForSingleObject(info.hProcess, killAfterMs < 0 ? kPollMs : limit) == WAIT_OBJECT_0)) {
            waited = GetTickCount() - start;
            if (killAfterMs >= 0 || waited >= limit) break;
            for (const apptest::MessageBoxText& box : apptest::AnswerMessageBoxes(info.dwProcessId, answered))
                Answer("box\t" + box.caption + "\t" + box.text);
        }
        const std::string elapsed = std::to_string(GetTickCount() - start) + " " + std::to_string(info.dwProcessId);
        if (ended) {
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            answer = "exited " + std::to_string(code) + " " + elapsed;
        } else {
            TerminateProcess(info.hProcess, 9);
            WaitForSingleObject(info.hProcess, INFINITE);
            answer = (killAfterMs >= 0 ? "killed " : "timeout ") + elapsed;
        }
        CloseHandle(info.hProcess);
    }
    for (HANDLE h : held) CloseHandle(h);
    Answer(answer);
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = Fields(line);
        if (fields[0] == "quit") break;
        if (fields[0] != "run" || fields.size() < 3) {
            Answer("failed unknown command");
            continue;
        }
        Run(std::strtol(fields[1].c_str(), nullptr, 10), fields[2],
            std::vector<std::string>(fields.begin() + 3, fields.end()));
    }
    return 0;
}
