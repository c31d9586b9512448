// The download thread: every planned file from the chosen mirror, each checked against the manifest
// before it takes the place of the old one.
#include <windows.h>
#include <cstring>
#include "DebugTrace.h"
#include "FileUtils.h"
#include "HttpDownload.h"
#include "LocalFiles.h"
#include "PathSafety.h"
#include "Sha256.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"

namespace {

const size_t kLocalPathSize = 260;
const size_t kFolderBufferSize = 4096;
// Beside the target, so putting it in place is a rename on the same volume.
const char kStagingSuffix[] = ".korvane-new";

// Hex digits in capitals name the same digest; refusing them would fail every transfer of the file.
std::string LowerHex(std::string digest) {
    for (char& c : digest)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return digest;
}

bool MatchesManifest(const DownloadTask& task, const std::string& path) {
    if (task.len >= 0 && FileSize64(path) != task.len) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: size %lld, expected %lld\n", task.name.c_str(),
                   static_cast<long long>(FileSize64(path)), static_cast<long long>(task.len));
        return false;
    }
    if (!task.md5.empty() && Md5OfFile(path) != LowerHex(task.md5)) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: digest differs from %s\n", task.name.c_str(),
                   task.md5.c_str());
        return false;
    }
    // MD5 only catches transport damage; the signed SHA-256 is what ties the file to the game team.
    if (!task.sha256.empty() && !SameSha256(task.sha256, Sha256OfFile(path))) {
        DebugTrace("CMainDlg::DownloadThreadProc %s: SHA-256 differs from %s\n", task.name.c_str(),
                   task.sha256.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool UpdateWorkflow::CreateParentDirectories(std::string name) {
    std::string full = ReplaceAll(GetInstallDir() + name, "/", "\\");
    if (full.size() >= kFolderBufferSize) return false;
    // Byte-wise on purpose: the path is UTF-8, which the ANSI path functions would read as GBK and
    // could take a trail byte for a separator.
    const size_t cut = full.rfind('\\');
    if (cut == std::string::npos) return true;
    const std::string folder = full.substr(0, cut);
    size_t at = folder.find('\\');
    if (at == std::string::npos) return true;
    while (at != std::string::npos) {
        size_t next = folder.find('\\', at + 1);
        const std::string current = folder.substr(0, next);
        if (next != at + 1) MakeDirectory(current);
        at = next;
    }
    return true;
}

bool UpdateWorkflow::FetchVerified(const DownloadTask& task, const std::string& base, const std::string& remote,
                                   const std::string& localPath, int64_t& length) {
    const std::string staging = localPath + kStagingSuffix;
    length = 0;
    bool ok = HttpDownload(base, remote, staging, MyDownloadCallback, &length) == 0 &&
              MatchesManifest(task, staging) && SignedAsPublished(task, base, staging) &&
              ReplaceFileWith(staging, localPath);
    if (!ok) {
        RemoveFile(staging);
        return false;
    }
    if (length < 0) length = FileSize64(localPath);  // the server sent no length
    return true;
}

bool UpdateWorkflow::SignedAsPublished(const DownloadTask& task, const std::string& base, const std::string& staging) {
    // Game files are covered by the signed manifest's digests; the installer carries its own signature.
    if (task.name != kInstallerName) return true;
    return release.CheckFetched(base, kInstallerName, staging, ReadAcceptedSequence(GetInstallDir()));
}

bool UpdateWorkflow::FetchTask(DownloadTask& task, const std::string& installDir) {
    const std::string localPath = installDir + task.name;
    // Staging files may pass these limits (the file calls take the extended-length form), but the
    // game opens its files with plain paths: a file it could never open is no update.
    if (localPath.size() >= kLocalPathSize || !FitsPlainPathLimits(localPath)) {
        DebugTrace("CMainDlg::DownloadThreadProc path too long: %s\n", task.name.c_str());
        return false;
    }
    if (!IsSafeRelativePath(task.name)) {
        DebugTrace("CMainDlg::DownloadThreadProc unsafe path refused: %s\n", task.name.c_str());
        return false;
    }
    const std::string remote = EncodeRemoteName(task.name);
    const std::string base = ReplaceAll(mirrorUrl, "\\", "/");
    if (!CreateParentDirectories(task.name)) return false;
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        int64_t length = 0;
        if (FetchVerified(task, base, remote, ReplaceAll(localPath, "/", "\\"), length)) {
            completedBytes += length;
            return true;
        }
    }
    return false;
}

void UpdateWorkflow::RunDownloads() {
    lastSpeedTick = 0;
    completedBytes = 0;
    display.SetSpeed("0 B/s");
    const std::string installDir = GetInstallDir();
    for (DownloadTask& task : tasks) {
        if (task.state != Pending) continue;
        task.state = Running;
        const bool ok = !installDir.empty() && FetchTask(task, installDir);
        ++finishedCount;
        task.state = ok ? Done : Failed;
        if (!ok) break;
    }
    for (const DownloadTask& task : tasks) {
        if (task.state != Done) allSucceeded = false;
    }
    if (finishedCount != taskCount || !allSucceeded) {
        EndWithMessage(kDownloadFailedText, kDownloadErrorCaption);
        return;
    }
    release.RecordAcceptedRelease(installDir);
    const bool installerOnly = tasks.size() == 1 && tasks[0].name == kInstallerName;
    HandOver(installerOnly ? WM_RUN_INSTALLER : WM_UPDATE_COMPLETE);
}

DWORD WINAPI DownloadThreadProc(LPVOID dialog) {
    static_cast<UpdateWorkflow*>(dialog)->RunDownloads();
    return 0;
}
