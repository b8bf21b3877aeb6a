#pragma once
// CScpiTraceConfiguration: the registered trace sinks, one distribution list
// per trace category (1 to 14), and the process-wide trace switches published
// from them, so that senders build a record only when some sink wants it.
//
// Thread-safe. The trace lock (the device manager's settings lock, handed in
// and outliving this object) guards m_Registered, m_aLists and m_aSwitches.
// Lock order: the senders' own locks (instrument locking, remote control),
// then the trace lock. A sink's GetScpiTraceConfiguration is called with the
// trace lock held. Sinks are not counted: their owner unregisters them first.
//
// The IQVInterfaceBase slots belong to the object that embeds this part.

#include <array>
#include <cstdint>
#include <vector>

#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

class CScpiTraceConfiguration : public IQVScpiTraceConfiguration, public CObjectDataReference {
public:
    using Switches = std::array<uint8_t, QvTraceCategoryCount>;

    // One receiver of a category.
    struct SDistributionEntry {
        IQVScpiTraceNotificationSink* m_pSink = nullptr;
        uint32_t m_nCookie = 0;
    };
    using DistributionList = std::vector<SDistributionEntry>;

    explicit CScpiTraceConfiguration(CCritSection* pTraceLock);
    ~CScpiTraceConfiguration() override;
    CScpiTraceConfiguration(const CScpiTraceConfiguration&) = delete;
    CScpiTraceConfiguration& operator=(const CScpiTraceConfiguration&) = delete;

    bool RegisterTraceSink(IQVScpiTraceNotificationSink* pSink, uint32_t cookie) override;
    bool UnregisterTraceSink(IQVScpiTraceNotificationSink* pSink) override;
    bool UpdateTraceSink(IQVScpiTraceNotificationSink* pSink) override;

    // Empties the registered list and publishes all switches off (the device
    // manager's Connect and Disconnect steps).
    void RemoveAllTraceSinks();

    // A copy of the list of category 1 to 14 (empty for any other); the caller
    // holds the trace lock while it delivers from it.
    DistributionList CopyDistributionList(uint32_t category) const;
    // The switch block as last published.
    Switches GetSwitches() const;
    CCritSection* GetTraceLock() const { return m_pTraceLock; }

private:
    struct SRegisteredSink {
        IQVScpiTraceNotificationSink* m_pSink = nullptr;
        uint32_t m_nCookie = 0;
        uint8_t m_aConfiguration[QvTraceCategoryCount] = {};
    };

    // Both need the trace lock.
    void ReadConfiguration(SRegisteredSink& entry);
    void RebuildAndPublish();

    CCritSection* m_pTraceLock;
    std::vector<SRegisteredSink> m_Registered;                    // in registration order
    std::array<DistributionList, QvTraceCategoryCount> m_aLists;  // index 0 unused
    Switches m_aSwitches{};
};

}  // namespace QvOrvane
