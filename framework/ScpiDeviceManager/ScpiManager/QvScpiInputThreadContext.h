#pragma once
// IScpiInputThreadContext: what the input-thread part of an SCPI manager
// (CScpiManager) asks of the manager beyond IScpiManagerPartsContext: a
// shared hold on the whole manager for the running thread, the priority
// queue it pops, whether a device manager owns the manager, and the hand-back
// of the manager to that device manager after the last connection closed.
// The sibling parts the thread drives are given to CScpiManager itself
// (SScpiManagerParts). The manager implements it; every operation is pure
// virtual, since only the manager can answer them.
//
// Threading: ShareInputThreadPart is called by the thread that starts the
// input thread; the rest on the input thread, with no lock of the manager
// held.

#include <memory>

#include "QvScpiManagerContext.h"

namespace QvOrvane {

class CPriorityQueue;
class CScpiManager;

class IScpiInputThreadContext : public IScpiManagerPartsContext {
public:
    // The input-thread part, held through the shared ownership of the whole
    // manager: the manager lives while the thread holds it.
    virtual std::shared_ptr<CScpiManager> ShareInputThreadPart() = 0;
    virtual CPriorityQueue& GetPriorityQueue() = 0;
    virtual bool HasDeviceManager() = 0;
    // The device manager's manager list takes the manager back.
    virtual void ReturnToDeviceManager() = 0;
};

}  // namespace QvOrvane
