// The engine's text value: 8-bit text in the ANSI code page, kept inline while it is short.
#pragma once
#include <windows.h>

namespace SkinUI {

// Text value whose characters live either in the inline m_szBuffer or in storage that m_pstr
// points to elsewhere; IsInline tells the two apart by comparing the pointers.
class CUIString {
public:
    // Texts shorter than this live in the inline buffer and never touch the heap.
    enum { MAX_LOCAL_STRING_LEN = 63 };

    CUIString();
    CUIString(const char ch);
    CUIString(const CUIString& src);
    CUIString(const char* text, int length = -1);
    ~CUIString();

    void Empty();
    int GetLength() const;
    bool IsEmpty() const;
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    void Append(const char* text);
    void Assign(const char* text, int length = -1);
    const char* GetData() const;
    // Converts implicitly, so a CUIString can be passed wherever a const char* is taken, including
    // the comparison operators here and ANSI Win32 calls.
    operator const char*() const;
    char operator[](int index) const;

    const CUIString& operator=(const CUIString& src);
    const CUIString& operator=(const char* text);
    const CUIString& operator=(const wchar_t* text);
    const CUIString& operator=(const char ch);

    CUIString operator+(const CUIString& src) const;
    CUIString operator+(const char* text) const;

    const CUIString& operator+=(const CUIString& src);
    const CUIString& operator+=(const char* text);
    const CUIString& operator+=(const wchar_t* text);
    const CUIString& operator+=(const char ch);

    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;
    bool operator<(const char* text) const;
    bool operator<=(const char* text) const;
    bool operator>(const char* text) const;
    bool operator>=(const char* text) const;

    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    void MakeUpper();
    void MakeLower();

    CUIString Left(int length) const;
    CUIString Mid(int start, int length = -1) const;
    CUIString Right(int length) const;

    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char ch) const;
    int Replace(const char* from, const char* to);

    // __cdecl is required for a variadic member, because only the caller knows how many arguments
    // it pushed and so must pop them.
    int __cdecl Format(const char* format, ...);
    int __cdecl SmallFormat(const char* format, ...);

protected:
    bool IsInline() const { return m_pstr == m_szBuffer; }
    bool Overlaps(const char* text) const;
    void ReleaseHeap();
    void AppendRun(const char* text, int length);

    // Points at m_szBuffer while the text is inline. Because IsInline compares addresses, a copied
    // object has to aim it at its own buffer, never at the source's.
    char* m_pstr;
    // MAX_LOCAL_STRING_LEN + 1 bytes, 64 in all, one more than the inline limit.
    char m_szBuffer[MAX_LOCAL_STRING_LEN + 1];
};

}  // namespace SkinUI
