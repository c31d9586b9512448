/*
 * Keeps two one-line records in the installation folder: a random install id and a rollout release
 * name. Both are read through ReadRecordLine, which trims trailing line ends, so the newline each
 * writer appends is dropped again on read.
 */
#include "InstallRecords.h"

#include <sodium/core.h>
#include <sodium/randombytes.h>
#include <sodium/utils.h>

#include "DebugTrace.h"
#include "FileReplacement.h"
#include "FileUtils.h"
#include "LocalFiles.h"
#include "Rollout.h"

const char kInstallIdFile[] = "installId.dat";
const char kRolloutRecordFile[] = "rolloutRelease.dat";

namespace {

const size_t kIdBytes = 16;
const int64_t kRecordCap = 256;

bool IsIdText(const std::string& text) {
    // kIdBytes is 16, so a valid id is exactly 32 characters; upper-case digits are refused, as
    // sodium_bin2hex writes lower case.
    if (text.size() != kIdBytes * 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The file's one line, without its line end; empty when missing, too large or unreadable.
std::string ReadRecordLine(const std::string& path) {
    std::string bytes;
    if (!FileExists(path) || !ReadBoundedFile(path, kRecordCap, bytes)) return std::string();
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    return bytes;
}

std::string NewId() {
    unsigned char raw[kIdBytes];
    // When the library cannot start, the id is empty; InstallId then returns it without writing
    // anything.
    if (sodium_init() < 0) return std::string();
    randombytes_buf(raw, sizeof raw);
    // Two hex digits per byte plus the terminator: 16 bytes need 33 chars.
    char hex[kIdBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

}  // namespace

std::string InstallId(const std::string& installDir) {
    // The folder is joined as given, so it has to end in a separator already.
    const std::string path = installDir + kInstallIdFile;
    std::string id = ReadRecordLine(path);
    if (IsIdText(id)) return id;
    if (FileExists(path)) DebugTrace("CMainDlg %s is damaged: a new install id is made\n", kInstallIdFile);
    id = NewId();
    if (!id.empty() && !WriteFileAtomically(path, id + "\n"))
        DebugTrace("CMainDlg %s cannot be written: the install id holds for this run only\n", kInstallIdFile);
    return id;
}

std::string ReadRolloutRecord(const std::string& installDir) {
    // A damaged record names no release.
    const std::string release = ReadRecordLine(installDir + kRolloutRecordFile);
    return IsMirrorFolderName(release) ? release : std::string();
}

bool WriteRolloutRecord(const std::string& installDir, const std::string& release) {
    const std::string path = installDir + kRolloutRecordFile;
    if (release.empty()) {
        RemoveFile(path);
        // Success means no record is left afterwards, so a record that was already absent also
        // counts as success.
        return !FileExists(path);
    }
    return WriteFileAtomically(path, release + "\n");
}
