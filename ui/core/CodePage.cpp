/*
 * Implements the code-page helpers. A table of lead bytes, built once from the ANSI code page,
 * drives CharSize and CharCode, and these let the prefix, copy and comparison routines step one
 * whole character at a time. WideToCodePage first measures the output and then converts into a
 * block of exactly that size.
 */
#include "CodePage.h"

#include <windows.h>
#include <cstdlib>
#include <cstring>

namespace SkinUI {

namespace {

struct LeadByteTable {
    bool lead[256] = {};
    LeadByteTable() {
        CPINFO info;
        // If the query fails, the table stays all false and every byte counts as a single-byte
        // character.
        if (!GetCPInfo(CP_ACP, &info)) return;
        // LeadByte holds pairs of range bounds, ended by a zero byte.
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
            for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) lead[b] = true;
        }
    }
};

unsigned FoldCase(unsigned code, bool ignoreCase) {
    return (ignoreCase && code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

}  // namespace

bool IsLeadByte(unsigned char byte) {
    // Built on the first call and reused afterwards.
    static const LeadByteTable table;
    return table.lead[byte];
}

int WholeCharPrefix(const char* text, int maxBytes) {
    int pos = 0;
    while (pos < maxBytes && text[pos] != '\0') {
        int size = CharSize(text + pos);
        // A character that would cross the limit is left out: a two-byte character at offsets 4
        // and 5 with maxBytes 5 gives a prefix of 4.
        if (pos + size > maxBytes) break;
        pos += size;
    }
    return pos;
}

void CopyWholeChars(char* buffer, size_t size, const char* source) {
    if (!buffer || size == 0) return;
    // The byte count is capped to the int range that WholeCharPrefix takes, leaving one byte for
    // the terminator.
    int limit = size - 1 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size - 1);
    int length = source ? WholeCharPrefix(source, limit) : 0;
    if (length > 0) memcpy(buffer, source, length);
    buffer[length] = '\0';
}

int CompareChars(const char* a, const char* b, bool ignoreCase) {
    for (;;) {
        unsigned ca = FoldCase(CharCode(a), ignoreCase);
        unsigned cb = FoldCase(CharCode(b), ignoreCase);
        // Codes are compared as numbers, so every double-byte character sorts after every single
        // byte.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
        a += CharSize(a);
        b += CharSize(b);
    }
}

char* WideToCodePage(const wchar_t* wide, int count, unsigned codePage, int* length) {
    *length = 0;
    if (count < 0) count = lstrlenW(wide);
    int needed = 0;
    if (count > 0) {
        needed = WideCharToMultiByte(codePage, 0, wide, count, nullptr, 0, nullptr, nullptr);
        // A zero count skips the measuring call and yields an empty, terminated block.
        if (needed <= 0) return nullptr;
    }
    char* text = static_cast<char*>(malloc(static_cast<size_t>(needed) + 1));
    if (!text) return nullptr;
    if (needed > 0 && WideCharToMultiByte(codePage, 0, wide, count, text, needed, nullptr, nullptr) != needed) {
        free(text);
        return nullptr;
    }
    text[needed] = '\0';
    *length = needed;
    return text;
}

}  // namespace SkinUI
