// Starting the installer and the game.
#pragma once
#include <functional>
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

enum class LaunchResult { Started, Refused, NotStarted };

// StartProgram, only when check() passes. The program file is held from before the check until the
// process exists, so that nobody can write to it, rename it or put another file in its place: what
// was checked is what runs, also in a folder that other users can write to. A file that cannot be
// held (missing, or someone is writing to it) is refused unchecked. The hold ends before this returns,
// so a refused file can be deleted.
LaunchResult StartCheckedProgram(const std::string& program, const std::wstring& commandLine,
                                 const std::string& workingDir, const std::function<bool()>& check);
