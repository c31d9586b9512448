// A text or a resource id, the way the platform passes integer resource names.
#pragma once
#include <windows.h>

namespace SkinUI {

class STRINGorID {
public:
    STRINGorID(const char* text) : m_lpstr(text) {}
    STRINGorID(UINT id) : m_lpstr(MAKEINTRESOURCEA(id)) {}

    // An id has its high 16 bits clear (null counts as id 0).
    bool IsResourceId() const { return IS_INTRESOURCE(m_lpstr); }
    UINT GetResourceId() const { return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(m_lpstr) & 0xFFFF); }

    const char* m_lpstr;
};

}  // namespace SkinUI
