/*
 * Holds text in the inline m_szBuffer until its length reaches MAX_LOCAL_STRING_LEN, then in a
 * malloc block; m_pstr points at one or the other, and IsInline tells which. Assign and AppendRun
 * do the writing, and the assignment, concatenation, Replace and formatting operations go through
 * them. Both copy the source out first when it lies inside the string's own text. Allocation
 * failures are silent and leave the text as it was. Searching and case changes step through the
 * text with CharSize, so they stay on multi-byte character boundaries.
 */
#include "UIString.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"

namespace SkinUI {

namespace {

// A negative length means up to the terminator, and the result is capped at INT32_MAX.
int BoundedLength(const char* text, int length) {
    size_t limit = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
    size_t n = strnlen(text, limit);
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

}  // namespace

CUIString::CUIString() : m_pstr(m_szBuffer) { m_szBuffer[0] = '\0'; }

CUIString::CUIString(const char ch) : m_pstr(m_szBuffer) {
    m_szBuffer[0] = ch;
    m_szBuffer[1] = '\0';
}

CUIString::CUIString(const CUIString& src) : m_pstr(m_szBuffer) {
    m_szBuffer[0] = '\0';
    Assign(src.m_pstr);
}

CUIString::CUIString(const char* text, int length) : m_pstr(m_szBuffer) {
    m_szBuffer[0] = '\0';
    Assign(text, length);
}

CUIString::~CUIString() { ReleaseHeap(); }

bool CUIString::Overlaps(const char* text) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(m_pstr);
    // The range includes the terminator, so a pointer to this string's own end also counts as
    // overlapping.
    return p >= begin && p <= begin + strlen(m_pstr);
}

void CUIString::ReleaseHeap() {
    // Returns to the inline buffer without clearing it; each caller writes the buffer afterwards.
    if (!IsInline()) free(m_pstr);
    m_pstr = m_szBuffer;
}

void CUIString::Empty() {
    ReleaseHeap();
    m_szBuffer[0] = '\0';
}

int CUIString::GetLength() const { return static_cast<int>(strlen(m_pstr)); }

bool CUIString::IsEmpty() const { return m_pstr[0] == '\0'; }

char CUIString::GetAt(int index) const { return m_pstr[index]; }

void CUIString::SetAt(int index, char ch) { m_pstr[index] = ch; }

const char* CUIString::GetData() const { return m_pstr; }

CUIString::operator const char*() const { return m_pstr; }

char CUIString::operator[](int index) const { return m_pstr[index]; }

void CUIString::Assign(const char* text, int length) {
    if (!text) text = "";
    // Never read past the source's terminator, whatever length the caller claims.
    length = BoundedLength(text, length);
    // Without the copy, s.Assign(s.GetData() + 2) could read from a block that is freed or
    // reallocated below.
    if (Overlaps(text)) {
        // Our own text (or a part of it) would be freed or moved below: copy it out first.
        CUIString copy(text, length);
        Assign(copy.m_pstr, length);
        return;
    }
    if (length >= MAX_LOCAL_STRING_LEN) {
        // Capacity is never stored, so an existing heap block is reused only when its current text
        // is at least as long as the new text.
        if (IsInline() || static_cast<int>(strlen(m_pstr)) < length) {
            size_t bytes = static_cast<size_t>(length) + 1;
            char* block = static_cast<char*>(IsInline() ? malloc(bytes) : realloc(m_pstr, bytes));
            // A failed malloc or realloc leaves the old block and text as they were.
            if (!block) return;
            m_pstr = block;
        }
    } else {
        // Texts short enough for the inline buffer go back there, and any heap block is freed.
        ReleaseHeap();
    }
    memcpy(m_pstr, text, length);
    m_pstr[length] = '\0';
}

void CUIString::Append(const char* text) {
    if (!text) return;
    AppendRun(text, BoundedLength(text, -1));
}

void CUIString::AppendRun(const char* text, int length) {
    if (length <= 0) return;
    if (Overlaps(text)) {
        CUIString copy(text, length);
        AppendRun(copy.m_pstr, length);
        return;
    }
    int current = GetLength();
    // Refuses an append whose total length plus terminator would overflow int.
    if (length > INT32_MAX - 1 - current) return;
    int total = current + length;
    if (total >= MAX_LOCAL_STRING_LEN) {
        size_t bytes = static_cast<size_t>(total) + 1;
        if (IsInline()) {
            char* block = static_cast<char*>(malloc(bytes));
            if (!block) return;
            // Moves the current inline text, including its terminator, into the new block.
            memcpy(block, m_szBuffer, current + 1);
            m_pstr = block;
        } else {
            char* block = static_cast<char*>(realloc(m_pstr, bytes));
            if (!block) return;
            m_pstr = block;
        }
    }
    // A heap text shorter than the inline limit still sits in a block of at least 64 bytes.
    memcpy(m_pstr + current, text, length);
    m_pstr[total] = '\0';
}

const CUIString& CUIString::operator=(const CUIString& src) {
    Assign(src.m_pstr);
    return *this;
}

const CUIString& CUIString::operator=(const char* text) {
    Assign(text);
    return *this;
}

const CUIString& CUIString::operator=(const wchar_t* text) {
    Empty();
    // Converts through the wide append, using the process ANSI code page.
    return *this += text;
}

const CUIString& CUIString::operator=(const char ch) {
    Empty();
    // Assigning '\0' leaves an empty string.
    m_szBuffer[0] = ch;
    m_szBuffer[1] = '\0';
    return *this;
}

CUIString CUIString::operator+(const CUIString& src) const {
    CUIString result(*this);
    result.Append(src.m_pstr);
    return result;
}

CUIString CUIString::operator+(const char* text) const {
    CUIString result(*this);
    result.Append(text);
    return result;
}

const CUIString& CUIString::operator+=(const CUIString& src) {
    Append(src.m_pstr);
    return *this;
}

const CUIString& CUIString::operator+=(const char* text) {
    Append(text);
    return *this;
}

const CUIString& CUIString::operator+=(const wchar_t* text) {
    if (!text) return *this;
    int length = 0;
    // The converted text is appended using the length the conversion reports, then freed with
    // free.
    char* converted = WideToCodePage(text, -1, GetACP(), &length);
    if (converted) {
        AppendRun(converted, length);
        free(converted);
    }
    return *this;
}

const CUIString& CUIString::operator+=(const char ch) {
    // Appending '\0' changes nothing.
    AppendRun(&ch, ch == '\0' ? 0 : 1);
    return *this;
}

bool CUIString::operator==(const char* text) const { return Compare(text) == 0; }
bool CUIString::operator!=(const char* text) const { return Compare(text) != 0; }
bool CUIString::operator<(const char* text) const { return Compare(text) < 0; }
bool CUIString::operator<=(const char* text) const { return Compare(text) <= 0; }
bool CUIString::operator>(const char* text) const { return Compare(text) > 0; }
bool CUIString::operator>=(const char* text) const { return Compare(text) >= 0; }

// A null argument compares as the empty string.
int CUIString::Compare(const char* text) const { return CompareChars(m_pstr, text ? text : "", false); }

int CUIString::CompareNoCase(const char* text) const { return CompareChars(m_pstr, text ? text : "", true); }

void CUIString::MakeUpper() {
    // Steps over whole characters, so the trail byte of a multi-byte character is never altered
    // even if it falls in 'a' to 'z'.
    for (char* p = m_pstr; *p; p += CharSize(p)) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
    }
}

void CUIString::MakeLower() {
    for (char* p = m_pstr; *p; p += CharSize(p)) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
    }
}

// Clamps the length to the text: on "abc", Left(-3) gives "" and Left(100) gives "abc".
CUIString CUIString::Left(int length) const {
    int total = GetLength();
    if (length < 0) length = 0;
    if (length > total) length = total;
    return CUIString(m_pstr, length);
}

CUIString CUIString::Mid(int start, int length) const {
    int total = GetLength();
    if (start < 0) start = 0;
    if (start > total) start = total;
    // A negative or too long length means up to the end: on "hello", Mid(1, -1) gives "ello" and
    // Mid(3, 10) gives "lo".
    if (length < 0 || length > total - start) length = total - start;
    if (length <= 0) return CUIString();
    return CUIString(m_pstr + start, length);
}

CUIString CUIString::Right(int length) const {
    int total = GetLength();
    if (length < 0) length = 0;
    if (length > total) length = total;
    // On "hello", Right(2) gives "lo".
    return CUIString(m_pstr + total - length, length);
}

int CUIString::Find(char ch, int start) const {
    int total = GetLength();
    // A start of 0 is always accepted, even on empty text; any other start must lie inside the
    // text.
    if (start != 0 && (start < 0 || start >= total)) return -1;
    // Walking from 0 rather than from start keeps positions on character boundaries, so a start
    // inside a multi-byte character resumes at the next boundary.
    for (int pos = 0; pos < total; pos += CharSize(m_pstr + pos)) {
        // Only single-byte characters match, so a trail byte equal to ch is never reported.
        if (pos >= start && m_pstr[pos] == ch && CharSize(m_pstr + pos) == 1) return pos;
    }
    return -1;
}

int CUIString::Find(const char* text, int start) const {
    int total = GetLength();
    if (!text || start < 0 || start > total) return -1;
    size_t wanted = strlen(text);
    // Position total is tried too, so an empty pattern is found there: on "abc", Find("", 3)
    // returns 3.
    for (int pos = 0; pos <= total; pos += CharSize(m_pstr + pos)) {
        if (pos >= start && strncmp(m_pstr + pos, text, wanted) == 0) return pos;
        if (pos == total) break;
    }
    return -1;
}

int CUIString::ReverseFind(char ch) const {
    int found = -1;
    // Keeps the last single-byte match seen in a full forward walk.
    for (int pos = 0; m_pstr[pos]; pos += CharSize(m_pstr + pos)) {
        if (m_pstr[pos] == ch && CharSize(m_pstr + pos) == 1) found = pos;
    }
    return found;
}

int CUIString::Replace(const char* from, const char* to) {
    // An empty pattern would match everywhere, so nothing is replaced.
    if (!from || !*from) return 0;
    if (!to) to = "";
    size_t fromLength = strlen(from);
    CUIString result;
    int count = 0;
    const char* run = m_pstr;
    const char* p = m_pstr;
    // Matches do not overlap: replacing "aa" with "b" in "aaa" gives "ba" and a count of 1.
    while (*p) {
        if (strncmp(p, from, fromLength) == 0) {
            result.AppendRun(run, static_cast<int>(p - run));
            result.Append(to);
            p += fromLength;
            run = p;
            ++count;
        } else {
            p += CharSize(p);
        }
    }
    if (count > 0) {
        result.Append(run);
        // With no match, the string is left untouched.
        Assign(result.m_pstr);
    }
    return count;
}

int __cdecl CUIString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first pass only measures the result; the length excludes the terminator.
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        Empty();
        return 0;
    }
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    // If allocation fails, the old text stays and 0 is returned.
    if (!text) return 0;
    // The arguments are started again, because a va_list cannot be reused after vsnprintf has
    // consumed it.
    va_start(args, format);
    vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    Assign(text, length);
    free(text);
    return length;
}

int __cdecl CUIString::SmallFormat(const char* format, ...) {
    // The cut result is at most MAX_LOCAL_STRING_LEN bytes long.
    char text[MAX_LOCAL_STRING_LEN + 1];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0) {
        Empty();
        return 0;
    }
    if (length >= static_cast<int>(sizeof(text))) {
        // A longer result is cut to what fits; a lead byte left last lost its trail byte to the cut.
        length = MAX_LOCAL_STRING_LEN;
        int last = 0;
        // Finds where the last whole character before the cut begins.
        for (int pos = 0; pos < length; pos += CharSize(text + pos)) last = pos;
        if (last == length - 1 && IsLeadByte(static_cast<unsigned char>(text[last]))) --length;
    }
    Assign(text, length);
    return length;
}

}  // namespace SkinUI
