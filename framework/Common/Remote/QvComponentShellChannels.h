#pragma once
// The component shell of the channel components (HiSLIP, raw socket):
// CComponentShellBase that also answers the channel class (-107), the
// listening channel (-904) and the scalar property access (-901) of the
// component class, and calls its OnShellConstructed once the identity record
// is in place (for property tables whose rows live in the object data).
//
//   class CMyChannel : public CEComponentManagement, public CBChannelClassComponent,
//                      public CMyListeningChannel, public CBScalarPropertyAccess {
//       void OnShellConstructed();
//       bool OnAssignInstrument(uint32_t n) override;
//   };
//   using CQVMyChannel = CComponentShellBaseChannels<CMyChannel, &sCoClassData_My>;
//
// CBChannelClassComponent gives the component its own SetAssignedInstrument
// of IQVChannelClass, which it could not declare itself: IQVScpiChannel has
// an operation of the same name and arguments with another result.
// Threading: as CComponentShellBase.

#include <cstdint>

#include "Common/Remote/QvBChannelClass.h"
#include "QvComponentServiceInterfaces.h"
#include "QvComponentShell.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

class CBChannelClassComponent : public CBChannelClass {
public:
    bool SetAssignedInstrument(uint32_t instrument) override { return OnAssignInstrument(instrument); }
    // One component per instrument: the embedding creates one for each.
    uint32_t GetInstrumentCapacity() override { return 0xFFFFFFFFu; }

protected:
    ~CBChannelClassComponent() override = default;
    // The component's assignment; it calls AssignInstrumentOnce first.
    virtual bool OnAssignInstrument(uint32_t instrument) = 0;
    // The base rule: false once an instrument is assigned.
    bool AssignInstrumentOnce(uint32_t instrument) { return CBChannelClass::SetAssignedInstrument(instrument); }
};

template <class TComponent, CCoClassData* pClassData>
class CComponentShellBaseChannels : public CComponentShellBase<TComponent, pClassData> {
public:
    explicit CComponentShellBaseChannels(IQVInterfaceBase* pOuter = nullptr)
        : CComponentShellBase<TComponent, pClassData>(pOuter)
    {
        this->OnShellConstructed();
    }

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        case QvIID_IQVChannelClass: return static_cast<IQVChannelClass*>(this);
        case QvIID_IQVScpiChannel: return static_cast<IQVScpiChannel*>(this);
        case QvIID_IQVScalarPropertyAccess: return static_cast<IQVScalarPropertyAccess*>(this);
        default: return CComponentShellBase<TComponent, pClassData>::GetInterface(id);
        }
    }
};

}  // namespace QvOrvane
