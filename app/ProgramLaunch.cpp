/*
 * Builds the installer's and the game's command lines, verifies a program's Authenticode signature
 * and reads its signer's SHA-1 thumbprint, and starts processes with CreateProcessW.
 * VerifyAuthenticode keeps WinVerifyTrust's state open only long enough for SignerFromState to
 * read the signer, then closes it. IsTrustedProgram adds a case-insensitive thumbprint match when
 * an expected signer is given. StartCheckedProgram opens the program with read-only sharing first,
 * then runs the caller's check, then starts the process while that open handle is still alive.
 */
#include "ProgramLaunch.h"

#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#include <cctype>
#include <vector>
#include "DebugTrace.h"
#include "ReadOnlyFile.h"
#include "Utf8Path.h"
#include "UpdateTypes.h"

namespace {

// The installer's line is built in a 1024-byte buffer; a longer one cannot be started.
const size_t kInstallerLineSize = 1024;

// Converts in two passes: the first call passes no buffer and only measures the wide length, the
// second fills a string of that length. Empty input or a failed conversion yields an empty string,
// which StartProgram treats as a refusal.
std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace

std::wstring BuildInstallerCommandLine(const std::string& installDir) {
    const std::string line = "\"" + installDir + kInstallerName + "\" /SILENT /DIR=\"" + installDir + "\"";
    // The limit is >= rather than > because the buffer also needs room for the terminator: a line
    // of exactly 1024 characters is rejected, and its empty result stops StartProgram.
    if (line.size() >= kInstallerLineSize) return std::wstring();
    return Widen(line, CP_UTF8);
}

std::wstring BuildGameCommandLine(const std::string& installDir, const std::string& launchParam) {
    // The two halves come from different code pages and are joined after conversion. An empty
    // launchParam widens to nothing, so the line ends in the blank.
    return Widen("\"" + installDir + kGameName + "\" ", CP_UTF8) + Widen(launchParam, CP_ACP);
}

namespace {

// Each byte gives two digits, high nibble first: 0x3A becomes "3A", so a 20-byte hash becomes 40
// characters.
std::string HexUpper(const BYTE* bytes, DWORD size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// The signing certificate's thumbprint, read from the verification's own state: the certificate whose
// signature was checked, not whichever one the file lists first.
std::string SignerFromState(HANDLE state) {
    // Signer 0, not a counter-signer; pasCertChain[0] is that signer's own certificate at the
    // start of its chain.
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return std::string();
    // A SHA-1 hash is 20 bytes; any other reported size gives an empty thumbprint rather than a
    // short one.
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(signer->pasCertChain[0].pCert, CERT_SHA1_HASH_PROP_ID, hash, &size) ||
        size != sizeof hash)
        return std::string();
    return HexUpper(hash, size);
}

// WinVerifyTrust on the file; on success the signer's thumbprint (empty when it cannot be read).
bool VerifyAuthenticode(const std::string& path, std::string& thumbprint) {
    // Cleared first, so a failed verification never leaves a thumbprint behind from an earlier
    // call.
    thumbprint.clear();
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = wide.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // VERIFY keeps the state data open for SignerFromState. The CLOSE call below releases it after
    // the thumbprint is read, and it runs whatever the result was.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result == ERROR_SUCCESS) thumbprint = SignerFromState(data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result != ERROR_SUCCESS) DebugTrace("WinVerifyTrust %s: 0x%08lx\n", path.c_str(), static_cast<unsigned long>(result));
    return result == ERROR_SUCCESS;
}

bool SameThumbprint(const std::string& a, const std::string& b) {
    // Exactly 40 characters are required on both sides, so an empty or unreadable thumbprint never
    // matches.
    if (a.size() != 40 || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::string VerifiedSignerThumbprint(const std::string& path) {
    std::string thumbprint;
    return VerifyAuthenticode(path, thumbprint) ? thumbprint : std::string();
}

bool IsTrustedProgram(const std::string& path, const std::string& signerThumbprint) {
    std::string thumbprint;
    if (!VerifyAuthenticode(path, thumbprint)) return false;
    // With no expected signer, any signature that verifies is accepted.
    if (signerThumbprint.empty()) return true;
    if (SameThumbprint(thumbprint, signerThumbprint)) return true;
    DebugTrace("WinVerifyTrust %s: signed by %s, not by the built-in signer %s\n", path.c_str(),
               thumbprint.empty() ? "an unreadable certificate" : thumbprint.c_str(), signerThumbprint.c_str());
    return false;
}

bool StartProgram(const std::string& program, const std::wstring& commandLine, const std::string& workingDir) {
    std::wstring application, folder;
    if (!Utf8ToWidePath(program, application) || application.empty() || commandLine.empty()) return false;
    // An empty workingDir means the child inherits ours. A non-empty one must convert, or nothing
    // starts.
    if (!workingDir.empty() && (!Utf8ToWidePath(workingDir, folder) || folder.empty())) return false;
    // CreateProcessW may write into its command-line buffer, so it gets a writable, terminated
    // copy instead of the const string.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        DebugTrace("CreateProcess %s failed (%d)\n", program.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    // The support log tells every program the updater started, so a run's story is complete.
    DebugTrace("CreateProcess %s: process %lu started\n", program.c_str(), static_cast<unsigned long>(process.dwProcessId));
    // Both handles are closed at once; the process keeps running and nothing waits on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

LaunchResult StartCheckedProgram(const std::string& program, const std::wstring& commandLine,
                                 const std::string& workingDir, const std::function<bool()>& check) {
    // Read sharing only: starting the program reads it, writing, renaming and deleting wait for us.
    const ReadOnlyFile held(program, FILE_SHARE_READ);
    // Opening fails when the file is missing or another open handle conflicts with read-only
    // sharing. The check then never runs.
    if (!held.IsOpen()) {
        DebugTrace("StartCheckedProgram %s cannot be held (%d)\n", program.c_str(), static_cast<int>(GetLastError()));
        return LaunchResult::Refused;
    }
    // held stays in scope through StartProgram, so the file remains open from before the check
    // until CreateProcessW returns.
    if (!check()) return LaunchResult::Refused;
    // NotStarted separates a program that passed its check but could not be started from one that
    // was refused.
    return StartProgram(program, commandLine, workingDir) ? LaunchResult::Started : LaunchResult::NotStarted;
}
