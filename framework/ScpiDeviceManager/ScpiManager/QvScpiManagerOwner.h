#pragma once
// CScpiManagerOwner: what an SCPI manager asks of the device manager that owns
// it: the observer list, the instrument locking's lock-out check, the
// parser-language values, the error texts, the multichannel mode and
// functionality, and the manager list's take-back of a closed manager.
// CQVScpiDeviceManager implements it; tests fake it.
//
// Threading: every operation may be called from any thread (the managers'
// input threads, channel threads) and must not wait for an SCPI manager lock.
// The error queue and the status registers call IsScpi, FindErrorText, the
// observer list and the global operations with their own locks held (they
// come before the observer list's lock); the rest is called with none of
// the manager's locks held.

#include <cstdint>
#include <memory>
#include <string>

namespace QvOrvane {

class CObserverList;
class CQVScpiManager;
class IQVScpiChannel;

class CScpiManagerOwner {
public:
    virtual ~CScpiManagerOwner() = default;

    virtual CObserverList& GetObserverList() = 0;

    // "MutlichannelMode": one manager per connection.
    virtual bool IsMultichannelMode() = 0;
    // The instrument locking: whether the channel (lock source type 255) is
    // locked out of the instrument.
    virtual bool IsLockedOut(uint32_t instrument, IQVScpiChannel* pSource) = 0;

    // Parser-language values.
    virtual bool IsScpi() = 0;
    virtual bool GetSeparateReplies() = 0;
    // The derived query-interrupted detection flag.
    virtual bool IsQueryInterruptedDetectionActive() = 0;
    // Option l: an undefined header is tried again with a shorter header path.
    virtual bool GetOptionL() = 0;
    // Passes a completed program message to the language handler, if any.
    virtual void NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument) = 0;

    // The registered or standard text of an SCPI error and the code it is
    // queued under; false when neither knows the code.
    virtual bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) = 0;

    // The multichannel functionality.
    virtual std::string GetSortedOptions() = 0;
    virtual uint64_t AddGlobalOperation() = 0;
    virtual void RemoveGlobalOperation(uint64_t token) = 0;

    // The manager list takes back the manager whose last connection closed.
    virtual void RemoveManager(const std::shared_ptr<CQVScpiManager>& pManager) = 0;
};

}  // namespace QvOrvane
