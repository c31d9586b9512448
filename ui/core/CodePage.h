// Walking 8-bit text of the ANSI code page one whole character at a time.
// A double-byte character is a lead byte followed by a trail byte; every trail byte of the
// double-byte code pages Windows ships is 0x40 or above, so a lead byte followed by anything
// lower (the terminator, a quote, "<", ">") is taken as a lone byte: a lead byte at the end of
// a text can never swallow its terminator or the markup that follows it.
#pragma once
#include <cstddef>

namespace SkinUI {

bool IsLeadByte(unsigned char byte);

// Bytes taken by the character at text (1 or 2; 1 at the terminator).
inline int CharSize(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    return (IsLeadByte(p[0]) && p[1] >= 0x40) ? 2 : 1;
}

// The character at text as one value: the byte, or lead * 256 + trail.
inline unsigned CharCode(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    return CharSize(text) == 2 ? (p[0] << 8 | p[1]) : p[0];
}

// Length of the longest prefix of text, at most maxBytes long, that ends on a character boundary.
int WholeCharPrefix(const char* text, int maxBytes);

// Character-wise comparison; with ignoreCase, single-byte ASCII letters compare without case.
int CompareChars(const char* a, const char* b, bool ignoreCase);

// Copies as much of source as fits into a buffer of size bytes, on whole characters, always
// terminated (nothing is written when size is 0).
void CopyWholeChars(char* buffer, size_t size, const char* source);

// Converts count UTF-16 units (or up to the terminator when count < 0) to the code page into a
// malloc'ed, zero-terminated block sized for the real output; null when the conversion fails.
char* WideToCodePage(const wchar_t* wide, int count, unsigned codePage, int* length);

}  // namespace SkinUI
