// Hook lists on controls: ordered, owned delegates; the first that answers false stops the call.
#pragma once
#include <windows.h>

#include "core/UIArrays.h"

namespace SkinUI {

// Holds an untyped object pointer; subclasses supply Copy, so a list can keep its own copy, and
// Equals, so it can find duplicates and entries to remove.
class CDelegateBase {
public:
    explicit CDelegateBase(void* object) : m_pObject(object) {}
    virtual ~CDelegateBase() = default;

    bool operator()(void* param) { return Invoke(param); }
    virtual bool Equals(const CDelegateBase& rhs) const = 0;
    virtual CDelegateBase* Copy() const = 0;

protected:
    void* GetObject() const { return m_pObject; }
    virtual bool Invoke(void* param) = 0;

private:
    void* m_pObject;
};

class CDelegateStatic : public CDelegateBase {
    typedef bool (*Fn)(void*);

public:
    // No object: equality rests only on the function pointer.
    explicit CDelegateStatic(Fn fn) : CDelegateBase(nullptr), m_pFn(fn) {}
    CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }
    bool Equals(const CDelegateBase& rhs) const override {
        // A delegate of any other type never compares equal.
        const CDelegateStatic* other = dynamic_cast<const CDelegateStatic*>(&rhs);
        return other && other->m_pFn == m_pFn;
    }

protected:
    bool Invoke(void* param) override { return m_pFn(param); }

private:
    Fn m_pFn;
};

// Binds an object to a member function of T; two are equal only for the same object and the same
// member.
template <class O, class T>
class CDelegate : public CDelegateBase {
    typedef bool (T::*Fn)(void*);

public:
    CDelegate(O* object, Fn fn) : CDelegateBase(object), m_pFn(fn) {}
    CDelegateBase* Copy() const override { return new CDelegate(*this); }
    bool Equals(const CDelegateBase& rhs) const override {
        const CDelegate* other = dynamic_cast<const CDelegate*>(&rhs);
        return other && other->GetObject() == GetObject() && other->m_pFn == m_pFn;
    }

protected:
    // The stored pointer is cast back to O and the member is called on it.
    bool Invoke(void* param) override { return (static_cast<O*>(GetObject())->*m_pFn)(param); }

private:
    Fn m_pFn;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* object, bool (T::*fn)(void*)) {
    return CDelegate<O, T>(object, fn);
}

inline CDelegateStatic MakeDelegate(bool (*fn)(void*)) { return CDelegateStatic(fn); }

// Not copyable, because it owns the delegate copies; a copy would delete them a second time.
class CEventSource {
    typedef bool (*FnType)(void*);

public:
    CEventSource() = default;
    CEventSource(const CEventSource&) = delete;
    CEventSource& operator=(const CEventSource&) = delete;
    ~CEventSource();

    // True when at least one delegate is registered.
    operator bool() const;
    void operator+=(const CDelegateBase& d);
    void operator+=(FnType fn);
    void operator-=(const CDelegateBase& d);
    void operator-=(FnType fn);
    bool operator()(void* param);

protected:
    CStdPtrArray m_aDelegates;
};

}  // namespace SkinUI
