/*
 * Keeps each hook list as an array of heap copies of delegates, all owned by the list. Adding
 * copies the given delegate unless an equal one is already there, removing deletes the first equal
 * copy, and the destructor deletes the ones left. Calling the list runs the delegates in the order
 * they were added and stops at the first that returns false.
 */
#include "controls/EventSource.h"

namespace SkinUI {

CEventSource::~CEventSource() {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i) delete static_cast<CDelegateBase*>(m_aDelegates[i]);
}

CEventSource::operator bool() const { return m_aDelegates.GetSize() > 0; }

void CEventSource::operator+=(const CDelegateBase& d) {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i)
        if (static_cast<CDelegateBase*>(m_aDelegates[i])->Equals(d)) return;
    CDelegateBase* copy = d.Copy();
    // If the array cannot take the copy, it is deleted here so it does not leak.
    if (!m_aDelegates.Add(copy)) delete copy;
}

// Wraps a plain function; a function that is already in the list is not added twice.
void CEventSource::operator+=(FnType fn) { (*this) += MakeDelegate(fn); }

void CEventSource::operator-=(const CDelegateBase& d) {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i) {
        CDelegateBase* item = static_cast<CDelegateBase*>(m_aDelegates[i]);
        if (item->Equals(d)) {
            delete item;
            m_aDelegates.Remove(i);
            return;
        }
    }
}

void CEventSource::operator-=(FnType fn) { (*this) -= MakeDelegate(fn); }

bool CEventSource::operator()(void* param) {
    for (int i = 0; i < m_aDelegates.GetSize(); ++i)
        if (!(*static_cast<CDelegateBase*>(m_aDelegates[i]))(param)) return false;
    // An empty list, or one where every delegate says true, answers true.
    return true;
}

}  // namespace SkinUI
