#pragma once
// IScpiInputThreadContext: what the input-thread part of an SCPI manager
// (CScpiManager) asks of the manager: a shared hold on the whole manager for
// the running thread, the language and multichannel values, the device
// manager's notices of each message, whether a device manager owns the
// manager, and the hand-back of the manager to that device manager after the
// last connection closed. The sibling parts the thread drives, the priority
// queue and the device-clear and trigger machines among them, are given to
// CScpiManager itself, each through its own narrow interface
// (SInputThreadParts). The manager implements it.
//
// Threading: ShareInputThreadPart is called by the thread that starts the
// input thread; the rest on the input thread, with no lock of the manager
// held.

#include <cstdint>
#include <memory>

namespace QvOrvane {

class CScpiManager;
class IQVScpiChannel;

class IScpiInputThreadContext {
public:
    // The input-thread part, held through the shared ownership of the whole
    // manager: the manager lives while the thread holds it.
    virtual std::shared_ptr<CScpiManager> ShareInputThreadPart() = 0;
    virtual bool HasDeviceManager() = 0;
    // The device manager's manager list takes the manager back.
    virtual void ReturnToDeviceManager() = 0;

    virtual bool IsScpi() = 0;
    virtual bool IsMultichannelMode() = 0;
    // Option l: an undefined header is tried again with a shorter header path.
    virtual bool GetOptionL() = 0;
    // A program message has begun, has been processed (bFallback: by the
    // fallback parser); the language handler hears of its end.
    virtual void SignalMessageReceived(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void SignalMessageProcessed(uint32_t remotePath, uint32_t instrument, bool bFallback) = 0;
    virtual void NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument) = 0;

protected:
    ~IScpiInputThreadContext() = default;
};

}  // namespace QvOrvane
