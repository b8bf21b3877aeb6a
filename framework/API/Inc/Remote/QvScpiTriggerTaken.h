#pragma once
// IQVScpiTriggerTaken: a channel that reads no further while its trigger
// (IQVScpiChannelServiceProvider::PostTrigger) waits in the manager's queue
// hears here that the manager's turn has taken it, and may read on. The
// manager asks the channel for it (GetInterface) and calls it on its input
// thread just before the trigger runs; a channel without it is not told.
// This is the one way a channel learns it: the manager answers no question
// about its queue, and the channel keeps its own flag of a waiting trigger.

#include <cstdint>

namespace QvOrvane {

// Framework-internal, below the ids of Core/QvInterfaceIds.h.
inline constexpr int32_t QvIID_IQVScpiTriggerTaken = -20920;

class IQVScpiTriggerTaken {
public:
    virtual void TriggerTaken() = 0;

protected:
    ~IQVScpiTriggerTaken() = default;
};

}  // namespace QvOrvane
