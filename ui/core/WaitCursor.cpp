/*
 * Swaps in the wait cursor at construction and restores the previous one at destruction.
 */
#include "WaitCursor.h"

namespace SkinUI {

CWaitCursor::CWaitCursor() : m_hOrigCursor(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}

CWaitCursor::~CWaitCursor() { ::SetCursor(m_hOrigCursor); }

}  // namespace SkinUI
