#include "FileReplacement.h"

#include <windows.h>
#include <atomic>
#include <cstdio>
#include "DebugTrace.h"
#include "Leftovers.h"
#include "LocalFiles.h"
#include "ScratchNames.h"
#include "Utf8Path.h"
#include "WinByteFile.h"

namespace {

// Unique within the folder: process id and a counter, so two updaters or two replacements of the
// same file never pick the same name.
std::string SetAsideName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    char unique[32];
    snprintf(unique, sizeof unique, ".%lx-%x", static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
    return target + unique + kSetAsideSuffix;
}

const DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

bool IsInUseRefusal(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

bool PutInPlace(const std::string& staging, const std::string& target) {
    std::wstring from, to, aside;
    if (!Utf8ToWidePath(staging, from) || !Utf8ToWidePath(target, to) || from.empty() || to.empty()) return false;
    // The rename is journalled, the bytes are not: unflushed, a power cut could leave the real name
    // on a file of zeros, which the digest cache might even vouch for afterwards.
    if (!FlushToDisk(staging)) {
        DebugTrace("PutInPlace %s could not be flushed (%lu)\n", staging.c_str(), static_cast<unsigned long>(GetLastError()));
        return false;
    }
    if (MoveFileExW(from.c_str(), to.c_str(), kReplace)) return true;
    const DWORD error = GetLastError();
    if (!IsInUseRefusal(error)) return false;
    // A read-only file refuses the same way. Its flag is cleared only now: asking every time costs
    // each replacement three more trips through the system.
    if (SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL) && MoveFileExW(from.c_str(), to.c_str(), kReplace))
        return true;

    const std::string asideName = SetAsideName(target);
    if (!Utf8ToWidePath(asideName, aside) || aside.empty()) return false;
    // Between these two renames the file is missing: the next start puts the old copy back should
    // the run end here (RemoveSetAsideFiles), and each rename is on the disk before the next begins.
    if (!MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DebugTrace("PutInPlace %s is in use and cannot be renamed (%lu, %lu)\n", target.c_str(),
                   static_cast<unsigned long>(error), static_cast<unsigned long>(GetLastError()));
        return false;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        // The old file goes back under its name; were that refused too, the next run fetches it again.
        if (!MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            DebugTrace("PutInPlace %s could not be restored from %s (%lu)\n", target.c_str(), asideName.c_str(),
                       static_cast<unsigned long>(GetLastError()));
        DebugTrace("PutInPlace %s: the new file could not be moved in (%lu)\n", target.c_str(),
                   static_cast<unsigned long>(moveError));
        return false;
    }
    if (DeleteFileW(aside.c_str()))
        DebugTrace("PutInPlace %s was in use; replaced\n", target.c_str());
    else
        DebugTrace("PutInPlace %s was in use; the old copy %s goes at the next start\n", target.c_str(),
                   asideName.c_str());
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string staging = StagingPath(path);
    bool written = false;
    {
        WinByteFile file(staging, WinByteFile::CreateNew);
        written = file.IsOpen() && file.WriteAt(0, bytes.data(), bytes.size());
        written = file.Close() && written;
    }
    if (written && ReplaceDurably(staging, path)) return true;
    RemoveFile(staging);
    return false;
}
