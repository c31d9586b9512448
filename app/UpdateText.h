// Texts the updater builds from server answers and numbers: trimmed versions and byte counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Without leading and trailing white space (isspace under the current locale, bytes taken as unsigned,
// so GBK lead bytes are never mistaken for spaces).
std::string TrimSpace(const std::string& text);

// "%.1f %s" with the largest unit of B, KB, MB, GB, TB that keeps the number below 1024 (TB at most).
std::string FormatByteSize(int64_t bytes);

// Copies text and its end zero into buffer; false (and an empty buffer) when it does not fit.
bool CopyBounded(char* buffer, size_t size, const std::string& text);
