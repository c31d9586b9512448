#include "Utf8Path.h"

#include <windows.h>

namespace {

// The length of the well-formed sequence starting at text[at], or 0.
size_t SequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.compare(0, wcslen(prefix), prefix) == 0; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A drive path or a UNC path: one that does not depend on the current folder or drive.
bool IsFullyQualified(const std::wstring& path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    return path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
}

bool ToExtendedLength(std::wstring& wide) {
    wchar_t full[kWidePathChars];
    const DWORD n = GetFullPathNameW(wide.c_str(), kWidePathChars, full, nullptr);
    if (n == 0 || n >= kWidePathChars) return false;
    std::wstring result(full, n);
    if (result.size() <= kMaxPlainFolderChars) return true;  // short once resolved: the plain form serves
    // A device name resolves into the system's own namespace, which needs no prefix.
    const bool inNamespace = StartsWith(result, L"\\\\?\\") || StartsWith(result, L"\\\\.\\");
    if (!inNamespace)
        result = StartsWith(result, L"\\\\") ? L"\\\\?\\UNC\\" + result.substr(2) : L"\\\\?\\" + result;
    if (result.size() >= kWidePathChars) return false;
    wide = result;
    return true;
}

}  // namespace

bool IsValidUtf8(const std::string& text) { return Utf16Length(text) != std::string::npos; }

size_t Utf16Length(const std::string& utf8) {
    size_t units = 0;
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = SequenceLength(utf8, at);
        if (length == 0) return std::string::npos;
        units += length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        at += length;
    }
    return units;
}

bool Utf8ToWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    if (utf8.size() >= 0x7fffffff) return false;
    if (utf8.find('\0') != std::string::npos) return false;  // the system would stop reading there
    if (!IsValidUtf8(utf8)) return false;
    wchar_t buffer[kWidePathChars];
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), buffer,
                                static_cast<int>(kWidePathChars - 1));
    if (n <= 0) return false;  // longer than the buffer
    wide.assign(buffer, static_cast<size_t>(n));
    return true;
}

bool Utf8ToWidePath(const std::string& utf8, std::wstring& wide) {
    if (!Utf8ToWide(utf8, wide)) return false;
    if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return true;
    // A relative path is as long as the folder it resolves against makes it.
    if (IsFullyQualified(wide) && wide.size() <= kMaxPlainFolderChars) return true;
    if (ToExtendedLength(wide)) return true;
    wide.clear();
    return false;
}

std::string WideToUtf8(const std::wstring& wide) {
    if (wide.empty() || wide.size() >= 0x7fffffff) return std::string();
    int len = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, &out[0], n, nullptr, nullptr);
    return out;
}
