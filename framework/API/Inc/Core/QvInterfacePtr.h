#pragma once
// CInterfacePtr<T>: holds one reference to an interface T that derives
// virtually from IQVInterfaceBase.

#include "QvInterfaceBase.h"

namespace QvOrvane {

template <class T>
class CInterfacePtr {
public:
    CInterfacePtr() = default;
    CInterfacePtr(T* p) { Assign(p); }  // NOLINT: raw pointers convert like the held one
    CInterfacePtr(const CInterfacePtr& other) { Assign(other.m_p); }
    ~CInterfacePtr() { Assign(nullptr); }

    CInterfacePtr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }
    CInterfacePtr& operator=(const CInterfacePtr& other)
    {
        Assign(other.m_p);
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }

    bool operator==(const T* p) const { return m_p == p; }
    bool operator!=(const T* p) const { return m_p != p; }

private:
    // The new object gets its reference before the old one loses its own, so
    // that moving between two interfaces of one object never destroys it.
    void Assign(T* p)
    {
        if (p == m_p) {
            return;
        }
        if (p != nullptr) {
            static_cast<IQVInterfaceBase*>(p)->AddRef();
        }
        T* pOld = m_p;
        m_p = p;
        if (pOld != nullptr) {
            static_cast<IQVInterfaceBase*>(pOld)->Release();
        }
    }

    T* m_p = nullptr;
};

}  // namespace QvOrvane
