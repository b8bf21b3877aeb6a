#pragma once
// CScpiManagerPart: a part of an SCPI manager held as a member. The part's
// interfaces answer look-ups, references and deletion through the manager
// that owns it, so that every interface of the manager reaches every other
// one as the component surface promises.
//
// Threading: as the part's own; the look-up takes no lock.

#include <cstdint>
#include <utility>

#include "QvInterfaceBase.h"

namespace QvOrvane {

template <class TPart>
class CScpiManagerPart : public TPart {
public:
    // The manager must outlive the part; nothing is asked of it while both
    // are built.
    template <class... TArgs>
    explicit CScpiManagerPart(IQVInterfaceBase& manager, TArgs&&... args)
        : TPart(std::forward<TArgs>(args)...), m_Manager(manager)
    {
    }
    ~CScpiManagerPart() override = default;

    void* ForwardGetInterface(int32_t id) override { return m_Manager.GetInterface(id); }
    void* GetInterface(int32_t id) override { return m_Manager.GetInterface(id); }
    uint32_t AddRef() override { return m_Manager.AddRef(); }
    uint32_t Release() override { return m_Manager.Release(); }
    bool IsReferenceCounted() override { return m_Manager.IsReferenceCounted(); }
    void ObjectFactoryDelete() override { m_Manager.ObjectFactoryDelete(); }

private:
    IQVInterfaceBase& m_Manager;
};

}  // namespace QvOrvane
