// The update engine keeps paths as UTF-8 bytes and opens them through the wide system calls.
#pragma once
#include <string>

// Paths are converted into at most kWidePathChars wide characters, terminator included.
constexpr size_t kWidePathChars = 512;

// False (and wide left empty) for text that is not valid UTF-8, holds a zero byte or does not fit.
bool Utf8ToWidePath(const std::string& utf8, std::wstring& wide);

std::string WideToUtf8(const std::wstring& wide);
