// The update engine keeps paths as UTF-8 bytes and opens them through the wide system calls.
#pragma once
#include <cstddef>
#include <string>

// Paths are converted into at most kWidePathChars wide characters, terminator included.
constexpr size_t kWidePathChars = 512;

// What Windows opens without the extended-length form, counted in UTF-16 units without the terminator:
// a path of up to MAX_PATH - 1 characters, a folder that CreateDirectory still makes (it keeps room for
// an 8.3 name below it), and one name within a path.
constexpr size_t kMaxPlainPathChars = 259;
constexpr size_t kMaxPlainFolderChars = 247;
constexpr size_t kMaxNameChars = 255;

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool IsValidUtf8(const std::string& text);

// The UTF-16 units the text takes, as Windows counts path lengths; npos for text that is not valid UTF-8.
size_t Utf16Length(const std::string& utf8);

// False (and wide left empty) for text that is not valid UTF-8, holds a zero byte or does not fit.
// A path too long for some plain call comes back in the extended-length form ("\\?\C:\..." or
// "\\?\UNC\..."), made absolute and normalised as Windows reads a plain path, so a staging or resume
// name longer than the final name still opens wherever the final name does. Shorter paths stay as
// given, which every call (and every program they are handed to) accepts.
bool Utf8ToWidePath(const std::string& utf8, std::wstring& wide);

// The plain conversion, for text that is not a path opened here (keys, values).
bool Utf8ToWide(const std::string& utf8, std::wstring& wide);

std::string WideToUtf8(const std::wstring& wide);
