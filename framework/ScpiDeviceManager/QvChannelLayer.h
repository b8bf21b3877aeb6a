#pragma once
// CChannelLayer: the external channels (channel components) registered at the
// device manager, in registration order, each held by a counted reference.
// They are opened as a group when remote operation starts and closed, in
// reverse order, when it stops.
//
// Threading: safe from any thread. m_Lock guards m_Channels and is held
// across the calls to Open and Close; a channel must not call back into the
// channel layer from them.

#include <vector>

#include "QvCritSection.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

class CChannelLayer {
public:
    using Channels = std::vector<CInterfacePtr<IQVScpiChannel>>;

    CChannelLayer();
    ~CChannelLayer();
    CChannelLayer(const CChannelLayer&) = delete;
    CChannelLayer& operator=(const CChannelLayer&) = delete;

    // A null channel is fatal; one already listed is left alone. Opened when bOpen.
    void AddChannel(IQVScpiChannel* pChannel, bool bOpen);
    // Closed first when bClose (listed or not); then every entry of it removed.
    void RemoveChannel(IQVScpiChannel* pChannel, bool bClose);
    void GetChannels(Channels& channels);
    void OpenAll();
    void CloseAll();
    CCritSection& GetLock() QV_RETURN_CAPABILITY(m_Lock) { return m_Lock; }

private:
    CCritSection m_Lock;
    Channels m_Channels QV_GUARDED_BY(m_Lock);
};

}  // namespace QvOrvane
