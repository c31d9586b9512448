// Shows the wait cursor for the lifetime of the object.
#pragma once
#include <windows.h>

namespace SkinUI {

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

protected:
    HCURSOR m_hOrigCursor;
};

}  // namespace SkinUI
