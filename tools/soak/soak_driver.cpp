// Runs the updater for the soak, one run per command read from standard input, and ends it when told
// to as a crash would: TerminateProcess runs none of its code (no handlers, no destructors, no
// flushes of its own), which is what a killed process or a power cut leaves of it. Files a player's
// running program would hold are held open meanwhile, readable and renamable but not replaceable, as
// Windows treats a loaded DLL or a running program.
//
// Commands, one a line, fields separated by tabs (paths in UTF-8):
//   run <killAfterMs> <program> [<held file>...]   killAfterMs < 0: let it finish (answering boxes)
//   watch <afterMs> <program> [<held file>...]      killed as soon as a file takes a real name by a
//                                                   rename in the program's folder tree after afterMs
//   quit
// Answers, one a line: "box\t<caption>\t<text>" for every message box answered, then
// "killed <ms> <pid>", "exited <code> <ms> <pid>" or "timeout <ms> <pid>", or "failed <error>" when
// it did not start. The held files are let go before the answer, as the player's program would end.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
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

bool EndsWith(const std::wstring& text, const wchar_t* end) {
    const size_t n = wcslen(end);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, end) == 0;
}

// A name the updater only writes for a while: a rename to any other puts a file in its place.
bool IsScratchName(const std::wstring& name) {
    for (const wchar_t* end : {L".korvane-new", L".korvane-delta", L".korvane-index", L".korvane-old", L".part"})
        if (EndsWith(name, end)) return true;
    return false;
}

// Waits until a file takes a real name below folder by a rename (a file, a record or an old copy put in
// place), or until the process ends. A kill then lands right after one of the updater's replacing steps,
// instants a clock rarely hits.
void WaitForPutInPlace(HANDLE process, const std::wstring& folder) {
    HANDLE dir = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    alignas(DWORD) char buffer[16384];
    for (bool placed = false; !placed && event;) {
        OVERLAPPED wait = {};
        wait.hEvent = event;
        ResetEvent(event);
        if (!ReadDirectoryChangesW(dir, buffer, sizeof buffer, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &wait,
                                   nullptr))
            break;
        const HANDLE both[2] = {event, process};
        DWORD got = 0;
        if (WaitForMultipleObjects(2, both, FALSE, kFinishWithinMs) != WAIT_OBJECT_0 ||
            !GetOverlappedResult(dir, &wait, &got, FALSE)) {
            CancelIo(dir);
            break;
        }
        for (size_t at = 0; got > 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= got;) {
            const FILE_NOTIFY_INFORMATION* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            const std::wstring name(change->FileName, change->FileNameLength / sizeof(wchar_t));
            placed = placed || (change->Action == FILE_ACTION_RENAMED_NEW_NAME && !IsScratchName(name));
            if (!change->NextEntryOffset) break;
            at += change->NextEntryOffset;
        }
    }
    if (event) CloseHandle(event);
    CloseHandle(dir);
}

void Run(long killAfterMs, bool atChange, const std::string& program, const std::vector<std::string>& holdPaths) {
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
        if (!ended && atChange) {
            WaitForPutInPlace(info.hProcess, folder);
            ended = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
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
        if ((fields[0] != "run" && fields[0] != "watch") || fields.size() < 3) {
            Answer("failed unknown command");
            continue;
        }
        Run(std::strtol(fields[1].c_str(), nullptr, 10), fields[0] == "watch", fields[2],
            std::vector<std::string>(fields.begin() + 3, fields.end()));
    }
    return 0;
}
