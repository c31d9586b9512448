/*
 * Converts paths between the UTF-8 bytes the updater keeps and the wide strings the Windows calls
 * take.
 */
#include "Utf8Path.h"

#include <windows.h>

bool Utf8ToWidePath(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    // Empty input gives empty output and counts as success.
    if (utf8.empty()) return true;
    // Keeps the size within the int that the conversion call takes.
    if (utf8.size() >= 0x7fffffff) return false;
    if (utf8.find('\0') != std::string::npos) return false;  // the system would stop reading there
    wchar_t buffer[kWidePathChars];
    // One slot of the buffer is kept back for a terminator; a longer path makes the call fail
    // rather than get cut.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), buffer,
                                static_cast<int>(kWidePathChars - 1));
    if (n <= 0) return false;  // invalid bytes, or longer than the buffer
    wide.assign(buffer, static_cast<size_t>(n));
    return true;
}

std::string WideToUtf8(const std::wstring& wide) {
    // Empty is returned both for empty input and on failure.
    if (wide.empty() || wide.size() >= 0x7fffffff) return std::string();
    int len = static_cast<int>(wide.size());
    // The first call, with no buffer, only measures the output; the second fills it.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, &out[0], n, nullptr, nullptr);
    return out;
}
