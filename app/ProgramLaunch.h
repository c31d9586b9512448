// Starting the installer and the game.
#pragma once
#include <string>

// "<dir>vostInstall.exe" /SILENT /DIR="<dir>": the program path quoted, so a folder with a blank
// can never start another program. installDir is UTF-8 and ends in a backslash.
std::wstring BuildInstallerCommandLine(const std::string& installDir);

// "<dir>Game.exe" <launchParam>; the launch parameter is in the ANSI code page, as the updater got it.
std::wstring BuildGameCommandLine(const std::string& installDir, const std::string& launchParam);

// True only for a file whose Authenticode signature verifies (WinVerifyTrust): the installer runs
// with the updater's administrator rights. With signerThumbprint (40 hex digits, any case) the
// certificate that signed the file must also be that one: a build without release keys otherwise runs
// an installer signed by anyone Windows trusts.
bool IsTrustedProgram(const std::string& path, const std::string& signerThumbprint = std::string());

// The SHA-1 thumbprint (upper-case hex) of the certificate whose signature WinVerifyTrust verified on
// the file; empty when the signature does not verify.
std::string VerifiedSignerThumbprint(const std::string& path);

// CreateProcessW with program as the application name (UTF-8); workingDir empty keeps ours.
// The new process's handles are closed; nothing waits for it.
bool StartProgram(const std::string& program, const std::wstring& commandLine, const std::string& workingDir);
